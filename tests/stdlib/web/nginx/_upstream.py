# The upstream behind the nginx test peer, also asked directly. Prints
# nothing; listens on 127.0.0.1 on the port given, one thread per request,
# until it is killed. Routes:
#   /echo             JSON of the method, path, body length and every header
#                     line as received (empty values and their order kept)
#   /truncate         Content-Length 1000 and 100 bytes, then the socket closes
#   /chunked          a chunked body in three pieces
#   /slow?ms=N        the answer after N ms
#   /drip             Content-Length 204800, 2048 bytes every 20 ms
#   /flaky?key=K      the first request with a key truncates, later ones answer
#   /continue-close   "100 Continue", then the socket closes
import json
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

seen_keys = set()
seen_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    # HTTP/1.0 answers: no 100 Continue is ever sent on its own, as with
    # many servers, so a client that waits for one shows it.
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, status, data, ctype="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def cut(self, declared, data):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(declared))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()
        self.connection.shutdown(socket.SHUT_RDWR)
        self.close_connection = True

    def route(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        path = url.path
        if path == "/continue-close":
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
            return
        data = self.body()
        if path == "/echo":
            answer = {
                "method": self.command,
                "path": self.path,
                "length": len(data),
                "headers": [[k.lower(), v] for k, v in self.headers.items()],
            }
            self.send(200, json.dumps(answer).encode(), "application/json")
        elif path == "/truncate":
            self.cut(1000, b"t" * 100)
        elif path == "/chunked":
            self.protocol_version = "HTTP/1.1"
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            for piece in (b"first,", b"\x00second,", b"third"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
            self.close_connection = True
        elif path == "/slow":
            time.sleep(int(query.get("ms", ["1000"])[0]) / 1000)
            self.send(200, b"slow")
        elif path == "/drip":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "204800")
            self.end_headers()
            try:
                for _ in range(100):
                    self.wfile.write(b"d" * 2048)
                    self.wfile.flush()
                    time.sleep(0.02)
            except OSError:
                pass
        elif path == "/flaky":
            key = query.get("key", [""])[0]
            with seen_lock:
                first = key not in seen_keys
                seen_keys.add(key)
            if first:
                self.cut(1000, b"f" * 100)
            else:
                self.send(200, b'{"whole": true}', "application/json")
        else:
            self.send(404, b"no route")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = route

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", "4")
        self.end_headers()


ThreadingHTTPServer.daemon_threads = True
ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
