/*
 * Carries a complete Python file server as one string constant. The program resolves its root
 * folder, binds the port, reports one line and then serves each connection on its own thread. A
 * request path is cut and normalised, percent-decoded, joined to the root and tested as text, then
 * resolved through links and tested again, and the opened descriptor is tested a last time before
 * any byte is sent. The including header matters to the linker: its extern declaration gives the
 * constant external linkage, which a namespace-level const would not have by itself.
 */
#include "stdlib/web/server_runners.h"

namespace ZevoStd {

// The raw literal hands backslashes to Python as typed, and the text must not contain its closing
// delimiter. Dot segments are applied before decoding, so "/a/%2e%2e/b" becomes "/b", while
// "/..%2fx" decodes to "../x" and is stopped by inside() with 403. inside() compares with a
// separator added, so "/srv/www2" does not count as within "/srv/www". Binding comes before
// report('listening'), so a client may connect once the line is read. _started keeps a failure
// after the 200 header from writing a 404 into the body. __getattr__ must raise AttributeError for
// other names, or getattr's default for _started would not work.
const std::string_view kPythonStaticRunnerText = R"PY(import http.server
import os
import stat
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] else '.')
port = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else 8000
real_root = os.path.realpath(root)
HEX = b'0123456789abcdefABCDEF'
OPEN_FLAGS = os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | getattr(os, 'O_CLOEXEC', 0)


def report(line):
    # The one line the engine waits for; standard output then goes quiet.
    try:
        os.write(1, (line + '\n').encode())
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.close(null)
    except OSError:
        pass


def inside(base, p):
    if p == base:
        return True
    return p.startswith(base if base.endswith(os.sep) else base + os.sep)


def url_path(target):
    # The path as a URL parser sees it: an absolute-form target's path, no
    # query or fragment, backslashes as slashes, dot segments (also
    # percent-encoded ones) applied.
    low = target[:8].lower()
    if low.startswith('http://') or low.startswith('https://'):
        rest = target[target.index('//') + 2:]
        cuts = [i for i in (rest.find(c) for c in '/\\?#') if i >= 0]
        target = rest[min(cuts):] if cuts else ''
    for mark in '#?':
        if mark in target:
            target = target[:target.index(mark)]
    parts = target.replace('\\', '/').split('/')
    if parts and parts[0] == '':
        parts = parts[1:]
    out = []
    for i, seg in enumerate(parts):
        last = i == len(parts) - 1
        low = seg.lower()
        if low in ('.', '%2e'):
            if last:
                out.append('')
        elif low in ('..', '.%2e', '%2e.', '%2e%2e'):
            if out:
                out.pop()
            if last:
                out.append('')
        else:
            out.append(seg)
    return '/' + '/'.join(out)


def percent_decode(text):
    # Strict, as decodeURIComponent: a broken escape or bytes that are not
    # UTF-8 raise ValueError.
    raw = text.encode('latin-1')
    out = bytearray()
    i = 0
    while i < len(raw):
        if raw[i] != 0x25:
            out.append(raw[i])
            i += 1
            continue
        pair = raw[i + 1:i + 3]
        if len(pair) != 2 or not all(c in HEX for c in pair):
            raise ValueError('broken escape')
        out.append(int(pair, 16))
        i += 3
    return out.decode('utf-8')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    # Head and body go out as two writes: without this the body waits for
    # the client's delayed acknowledgement.
    disable_nagle_algorithm = True
    server_version = 'zevo'
    sys_version = ''

    def log_message(self, *args):
        pass

    def end_headers(self):
        # An HTTP/1.0 client that asked to keep the connection is told it
        # is kept.
        if self.request_version == 'HTTP/1.0' and not self.close_connection:
            self.send_header('Connection', 'keep-alive')
        super().end_headers()

    def plain(self, status, text):
        body = text.encode()
        self.send_response(status)
        self.send_header('Content-Type', 'text/plain; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def __getattr__(self, name):
        if name.startswith('do_'):
            return self.not_allowed
        raise AttributeError(name)

    def not_allowed(self):
        # The request's body is never read: the connection goes with it.
        self.close_connection = True
        self.plain(405, 'method not allowed')

    def do_GET(self):
        # No single request may end the server or leave it unanswered.
        try:
            self.serve()
        except (ConnectionError, TimeoutError):
            self.close_connection = True
        except Exception:
            self.close_connection = True
            if not getattr(self, '_started', False):
                self.plain(404, 'not found')

    do_HEAD = do_GET

    def serve(self):
        try:
            rel = percent_decode(url_path(self.path))
        except (ValueError, UnicodeError):
            return self.plain(400, 'bad request')
        rel = rel.lstrip('/') or 'index.html'
        if '\0' in rel:
            return self.plain(404, 'not found')
        file = os.path.normpath(os.path.join(root, rel))
        if not inside(root, file):
            return self.plain(403, 'forbidden')
        try:
            if stat.S_ISDIR(os.stat(file).st_mode):
                file = os.path.join(file, 'index.html')
            real = os.path.realpath(file)
            os.lstat(real)
        except (OSError, ValueError):
            return self.plain(404, 'not found')
        if not inside(real_root, real):
            return self.plain(403, 'forbidden')
        try:
            fd = os.open(real, OPEN_FLAGS)
        except OSError:
            return self.plain(404, 'not found')
        with os.fdopen(fd, 'rb') as f:
            # A folder on the way may have been swapped for a link since the
            # test above: what counts is where the opened descriptor lies.
            try:
                opened = os.readlink('/proc/self/fd/%d' % fd)
            except OSError:
                return self.plain(404, 'not found')
            if not inside(real_root, opened):
                return self.plain(403, 'forbidden')
            st = os.fstat(fd)
            if not stat.S_ISREG(st.st_mode):
                return self.plain(404, 'not found')
            os.set_blocking(fd, True)
            self._started = True
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Content-Length', str(st.st_size))
            self.end_headers()
            if self.command == 'HEAD' or st.st_size == 0:
                return
            # The file goes out in pieces (sendfile where it can); one that
            # shrank meanwhile cuts the connection.
            if self.connection.sendfile(f, 0, st.st_size) != st.st_size:
                self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def handle_error(self, request, client_address):
        pass


try:
    server = Server(('127.0.0.1', port), Handler)
except OSError as e:
    report('error: ' + (e.strerror or str(e)).lower())
    sys.exit(1)
report('listening')
server.serve_forever()
)PY";

}  // namespace ZevoStd
