# One HTTP/1.0 request written by hand that reads only the head of the
# answer: the status line, every Content-Type and Content-Length header line
# (so a doubled one shows), and the hex of at most n body bytes; then it
# hangs up. For what curl would merge or would have to download whole.
# Arguments: port, method, target, n.
import socket
import sys

port, method, target, want = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
    s.sendall(f"{method} {target} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode())
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    while len(body) < want:
        chunk = s.recv(65536)
        if not chunk:
            break
        body += chunk
lines = head.decode("latin-1").split("\r\n")
shown = [lines[0]] + [l for l in lines[1:] if l.split(":")[0].lower() in ("content-type", "content-length")]
print(" | ".join(shown), "|", body[:want].hex(), end="")
