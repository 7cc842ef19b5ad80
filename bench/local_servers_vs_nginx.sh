#!/usr/bin/env bash
# ab requests per second of the local server runners (Node.js static files,
# the Python fallback) beside nginx serving the same 4 KiB file from the same
# folder, all on 127.0.0.1: 5,000 requests at concurrency 50, with and
# without kept connections; the best of RUNS (3) runs counts. The servers
# are started by the release engine. Needs ab (apache2-utils) and nginx
# (nginx-light or nginx), which it does not install.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --target ZevoFinal >/dev/null
engine="$build/bin/ZevoFinal"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
scratch=$(mktemp -d /tmp/zevo_serve_bench_XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir "$scratch/site" "$scratch/bin" "$scratch/nginx"
head -c 4096 /dev/urandom >"$scratch/site/file.bin"
ln -s /usr/bin/python3 "$scratch/bin/python3"
read -r p1 p2 p3 < <(python3 -c '
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))')

start() {
  printf 'print(http_serve_static("%s", %s).pid)\n' "$scratch/site" "$2" >"$scratch/start.zevo"
  env TMPDIR="$scratch" PATH="$1" "$engine" "$scratch/start.zevo"
}
pids+=("$(start "$PATH" "$p1")")
pids+=("$(start "$scratch/bin" "$p2")")
cat >"$scratch/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $scratch/nginx;
  proxy_temp_path $scratch/nginx;
  fastcgi_temp_path $scratch/nginx;
  uwsgi_temp_path $scratch/nginx;
  scgi_temp_path $scratch/nginx;
  server {
    listen 127.0.0.1:$p3;
    root $scratch/site;
    default_type application/octet-stream;
  }
}
CONF
setsid "$nginx" -e "$scratch/nginx/error.log" -c "$scratch/nginx/nginx.conf" -p "$scratch/nginx" </dev/null >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$p3/file.bin" && break; sleep 0.05; done

rate() {
  local best=0 r
  for _ in $(seq "${RUNS:-3}"); do
    # A run with a failed request (or none finished) counts as 0.
    r=$( (ab -q "$@" 2>&1 || true) | awk '/^Failed requests:/ { f = $3; seen = 1 } /^Requests per second:/ { r = $4 } END { print (seen && f == 0 ? r : 0) }')
    best=$(awk -v a="$best" -v b="$r" 'BEGIN { print (b > a ? b : a) }')
  done
  echo "$best"
}
printf '%-14s %14s %14s\n' server "req/s close" "req/s kept"
for row in "node:$p1" "python:$p2" "nginx:$p3"; do
  name=${row%%:*} port=${row##*:}
  url="http://127.0.0.1:$port/file.bin"
  printf '%-14s %14s %14s\n' "$name" "$(rate -n 5000 -c 50 "$url")" "$(rate -k -n 5000 -c 50 "$url")"
done
