#!/usr/bin/env bash
# Runs one local-server script test (a .zevo with its .expect, through the
# script runner) and makes sure no server outlives it.
#
# The script gets three distinct free loopback ports (ZEVO_TEST_PORT_1..3,
# the first also as PORT, which the route server example reads),
# a private TMPDIR, where every runner file and served folder lives, and the
# pid of an unrelated process it may name (ZEVO_TEST_OTHER_PID). Scripts
# under no_node/ run with a PATH that holds only links to Debian's python3
# and to curl.
# Afterwards every process whose arguments name the private folder is killed
# with its group; finding one fails the test, since each script must stop
# every server it started.
set -u
runner="$1"
engine="$2"
script="$3"

scratch="$(mktemp -d /tmp/zevo_servers_XXXXXX)"
mkdir "$scratch/tmp" "$scratch/bin"
sleep 600 </dev/null >/dev/null 2>&1 &
other=$!

sweep() {
    /usr/bin/python3 - "$scratch" <<'PY'
import os, signal, sys
mark, me, found = sys.argv[1], os.getpid(), 0
for name in os.listdir("/proc"):
    if not name.isdigit() or int(name) == me:
        continue
    try:
        with open(f"/proc/{name}/cmdline", "rb") as f:
            args = f.read().decode("utf-8", "replace")
    except OSError:
        continue
    if mark in args:
        found += 1
        pid = int(name)
        print(f"left running: {args.replace(chr(0), ' ')}")
        try:
            os.killpg(pid, signal.SIGKILL)
        except OSError:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
sys.exit(1 if found else 0)
PY
}
cleanup() {
    sweep >/dev/null 2>&1
    kill -KILL "$other" 2>/dev/null
    wait "$other" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

read -r p1 p2 p3 < <(/usr/bin/python3 -c '
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
')

path="$PATH"
case "$script" in
*/no_node/*)
    ln -s /usr/bin/python3 "$scratch/bin/python3"
    ln -s "$(command -v curl)" "$scratch/bin/curl"
    path="$scratch/bin"
    ;;
esac

status=0
env TMPDIR="$scratch/tmp" ZEVO_TEST_PORT_1="$p1" PORT="$p1" ZEVO_TEST_PORT_2="$p2" ZEVO_TEST_PORT_3="$p3" \
    ZEVO_TEST_OTHER_PID="$other" NO_PROXY=127.0.0.1 no_proxy=127.0.0.1 PATH="$path" \
    "$runner" "$engine" "$script" || status=$?
if ! sweep; then
    echo "a server outlived the script"
    status=1
fi
exit "$status"
