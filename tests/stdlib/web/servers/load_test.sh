#!/usr/bin/env bash
# Bounded load on each local server runner (Node.js static files, Node.js
# routes, the Python fallback for static files), driven by ab on loopback:
# 3,000 small requests on kept connections at concurrency 50 with no failed
# request, then 60 downloads of an 8 MiB file at concurrency 50, through
# which the server's peak memory may grow by at most 100 MiB (a server
# holding whole files would need 400 MiB). Every server is killed at the
# end.
# Arguments: the engine binary.
set -u
engine="$1"
scratch="$(mktemp -d /tmp/zevo_load_XXXXXX)"
mkdir "$scratch/tmp" "$scratch/bin" "$scratch/site"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT

head -c 4096 /dev/urandom >"$scratch/site/small.bin"
head -c $((8 << 20)) /dev/urandom >"$scratch/site/big.bin"
ln -s /usr/bin/python3 "$scratch/bin/python3"

read -r p1 p2 p3 < <(/usr/bin/python3 -c '
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
')

# Starts a server with the engine and prints its pid; the start returns
# once the server listens.
start() {
    local path="$1" code="$2"
    printf '%s\n' "$code" >"$scratch/start.zevo"
    env TMPDIR="$scratch/tmp" PATH="$path" "$engine" "$scratch/start.zevo"
}

peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

status=0
check() {
    local name="$1" pid="$2" port="$3" small="$4" big="$5"
    local out
    out="$(ab -q -k -s 10 -n 3000 -c 50 "http://127.0.0.1:$port/$small" 2>&1)"
    local complete failed non2xx rate
    complete="$(awk '/^Complete requests:/ { print $3 }' <<<"$out")"
    failed="$(awk '/^Failed requests:/ { print $3 }' <<<"$out")"
    non2xx="$(awk '/^Non-2xx responses:/ { print $3 }' <<<"$out")"
    rate="$(awk '/^Requests per second:/ { print $4 }' <<<"$out")"
    echo "$name: $complete complete, ${failed:-?} failed, ${non2xx:-0} non-2xx, $rate requests/s"
    if [ "$complete" != 3000 ] || [ "$failed" != 0 ] || [ -n "$non2xx" ]; then
        echo "$out"
        status=1
    fi
    [ -n "$big" ] || return 0
    local before after
    before="$(peak_kib "$pid")"
    out="$(ab -q -s 30 -n 60 -c 50 "http://127.0.0.1:$port/$big" 2>&1)"
    after="$(peak_kib "$pid")"
    complete="$(awk '/^Complete requests:/ { print $3 }' <<<"$out")"
    failed="$(awk '/^Failed requests:/ { print $3 }' <<<"$out")"
    echo "$name: 8 MiB x 60: $complete complete, ${failed:-?} failed, peak memory $((before / 1024)) -> $((after / 1024)) MiB"
    if [ "$complete" != 60 ] || [ "$failed" != 0 ] || [ $((after - before)) -gt $((100 * 1024)) ]; then
        echo "$out"
        status=1
    fi
}

node_static="$(start "$PATH" "print(http_serve_static(\"$scratch/site\", $p1).pid)")" || exit 1
pids+=("$node_static")
routes="$(start "$PATH" "print(http_serve_routes({\"*\": \"pong\"}, $p2).pid)")" || exit 1
pids+=("$routes")
python_static="$(start "$scratch/bin" "print(http_serve_static(\"$scratch/site\", $p3).pid)")" || exit 1
pids+=("$python_static")

check "node static" "$node_static" "$p1" small.bin big.bin
check "node routes" "$routes" "$p2" ping ""
check "python static" "$python_static" "$p3" small.bin big.bin
exit "$status"
