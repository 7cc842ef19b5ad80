# One HTTP/1.0 request written by hand, for what curl would change or cannot
# show: a target sent exactly as given, and whether a HEAD answer carries
# body bytes. Prints the status line and the number of bytes after the
# header block. Arguments: port, method, target.
import socket
import sys

port, method, target = int(sys.argv[1]), sys.argv[2], sys.argv[3]
with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
    s.sendall(f"{method} {target} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode())
    data = b""
    while chunk := s.recv(65536):
        data += chunk
head, _, body = data.partition(b"\r\n\r\n")
print(head.split(b"\r\n")[0].decode(), len(body), end="")
