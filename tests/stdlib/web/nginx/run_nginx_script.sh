#!/usr/bin/env bash
# Runs one HTTP client script test (a .zevo with its .expect, through the
# script runner) against Debian's nginx and a small Python upstream behind
# it, both on free loopback ports, and stops both afterwards.
#
# nginx runs in the foreground of its own private folder with a generated
# configuration: its pid, logs and temporary files stay in that folder. It
# serves static files (one holding NUL bytes), a redirect chain, gzip, and
# proxies /up/ to the upstream (_upstream.py: truncating, slow, chunked and
# echoing answers). The script reads:
#   ZEVO_NGINX_URL     http://127.0.0.1:PORT (no trailing slash)
#   ZEVO_UPSTREAM_URL  the upstream itself, without nginx in between
#   ZEVO_NGINX_ROOT    the folder nginx serves
#   ZEVO_CLOSED_URL    a loopback URL on whose port nothing listens
set -u
runner="$1"
engine="$2"
script="$3"
here="$(cd "$(dirname "$0")" && pwd)"

nginx="$(command -v nginx || echo /usr/sbin/nginx)"
if [ ! -x "$nginx" ]; then
    echo "nginx is not installed (tools/setup --tests installs it)"
    exit 1
fi

scratch="$(mktemp -d /tmp/zevo_nginx_XXXXXX)"
mkdir "$scratch/site" "$scratch/tmp" "$scratch/logs"
nginx_pid=""
upstream_pid=""
cleanup() {
    for pid in $nginx_pid $upstream_pid; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in $nginx_pid $upstream_pid; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

read -r port up closed < <(/usr/bin/python3 -c '
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
')

printf 'hello from nginx\n' >"$scratch/site/hello.txt"
printf '<p>index</p>' >"$scratch/site/index.html"
/usr/bin/python3 -c '
import sys
data = bytes(range(256)) + b"\0\0\r\n\0end"
open(sys.argv[1], "wb").write(data)
open(sys.argv[2], "w").write("gzip me " * 4096)
' "$scratch/site/nul.bin" "$scratch/site/words.txt"

cat >"$scratch/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $scratch/nginx.pid;
error_log $scratch/logs/error.log;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path $scratch/tmp/body;
    proxy_temp_path $scratch/tmp/proxy;
    fastcgi_temp_path $scratch/tmp/fastcgi;
    uwsgi_temp_path $scratch/tmp/uwsgi;
    scgi_temp_path $scratch/tmp/scgi;
    client_max_body_size 8m;
    types { text/plain txt; text/html html; application/octet-stream bin; }
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$port;
        root $scratch/site;
        location = /r1 { return 302 /r2; }
        location = /r2 { return 301 /r3; }
        location = /r3 { return 307 /hello.txt; }
        location = /loop { return 302 /loop; }
        location = /empty { return 200 ""; }
        location = /to/301 { return 301 /up/echo; }
        location = /to/302 { return 302 /up/echo; }
        location = /to/303 { return 303 /up/echo; }
        location = /to/307 { return 307 /up/echo; }
        location = /to/308 { return 308 /up/echo; }
        location /gz/ {
            alias $scratch/site/;
            gzip on;
            gzip_types text/plain;
            gzip_min_length 1;
        }
        location /up/ {
            proxy_pass http://127.0.0.1:$up/;
            proxy_http_version 1.1;
            proxy_buffering off;
            proxy_read_timeout 30s;
        }
    }
}
EOF

/usr/bin/python3 "$here/_upstream.py" "$up" </dev/null >"$scratch/logs/upstream.log" 2>&1 &
upstream_pid=$!
"$nginx" -p "$scratch" -c "$scratch/nginx.conf" -e "$scratch/logs/error.log" </dev/null \
    >"$scratch/logs/nginx.out" 2>&1 &
nginx_pid=$!

# Both accept within a few seconds, or the test fails with their logs.
if ! /usr/bin/python3 - "$port" "$up" <<'PY'
import socket, sys, time
deadline = time.monotonic() + 10
for port in map(int, sys.argv[1:]):
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if time.monotonic() > deadline:
                sys.exit(1)
            time.sleep(0.02)
PY
then
    echo "the test peers did not start"
    cat "$scratch/logs/"* 2>/dev/null
    exit 1
fi

status=0
env ZEVO_NGINX_URL="http://127.0.0.1:$port" ZEVO_UPSTREAM_URL="http://127.0.0.1:$up" \
    ZEVO_NGINX_ROOT="$scratch/site" ZEVO_CLOSED_URL="http://127.0.0.1:$closed" \
    TMPDIR="$scratch/tmp" NO_PROXY=127.0.0.1 no_proxy=127.0.0.1 \
    http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= ALL_PROXY= all_proxy= \
    "$runner" "$engine" "$script" || status=$?
exit "$status"
