#!/usr/bin/env python3
"""End-to-end checks of the drawing window and the key builtins.

Each case runs the real engine on a small script. Window cases run under
their own Xvfb (no window manager: the tests move focus and close windows
themselves), read the window back as pixels through x_probe and type keys
with xdotool. Usage: window_session.py ZEVO_ENGINE X_PROBE
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

ENGINE = X_PROBE = None


def script_file(text):
    f = tempfile.NamedTemporaryFile('w', suffix='.zevo', delete=False)
    f.write(text)
    f.close()
    return f.name


def run(text, env=None, stdin=b'', timeout=30):
    path = script_file(text)
    try:
        return subprocess.run([ENGINE, path], input=stdin, capture_output=True, env=env, timeout=timeout)
    finally:
        os.unlink(path)


def no_display_env():
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    return env


class Xvfb:
    def __enter__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', '640x480x24', '-nolisten', 'tcp'],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b''
        with os.fdopen(r, 'rb') as f:
            while not number.endswith(b'\n'):
                c = f.read(1)
                if not c:
                    raise RuntimeError('Xvfb did not start')
                number += c
        self.env = dict(os.environ, DISPLAY=':' + number.decode().strip())
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)

    def probe(self, command, title):
        # The probe is a test tool: what Xlib keeps until exit is no finding.
        env = dict(self.env, ASAN_OPTIONS='detect_leaks=0')
        return subprocess.run([X_PROBE, command, title], capture_output=True, text=True, env=env, timeout=10)

    def keys(self, title, *names, action='key'):
        subprocess.run(['xdotool', 'search', '--name', '^' + title + '$', action, '--window', '%1', *names],
                       check=True, env=self.env, timeout=30)

    def start(self, text):
        """Starts the engine on text; returns it once it printed "ready"."""
        path = script_file(text)
        proc = subprocess.Popen([ENGINE, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        proc.script_path = path
        proc.before_ready = b''
        while True:
            line = proc.stdout.readline()
            if line == b'ready\n':
                return proc
            if not line:
                proc.kill()
                raise AssertionError('no "ready": %r %r' % (proc.before_ready, proc.stderr.read()))
            proc.before_ready += line

    @staticmethod
    def finish(proc):
        try:
            out, err = proc.communicate(timeout=30)
        finally:
            os.unlink(proc.script_path)
        return (proc.before_ready + out).decode(), err.decode(), proc.returncode


# Prints each key until the window is closed (or ten seconds pass). The
# tests close the window only after the keys: a script that ended on a key
# would be gone before the key's release was sent.
KEY_LOOP = '''
n is 0
while win_poll() and n < 500 do
  k is readkey_timeout(20)
  if k != "" then
    print("key " + k)
  end
  n is n + 1
end
'''


class WithoutADisplay(unittest.TestCase):
    def test_builtins_are_safe(self):
        r = run('''
print(win_init(100, 80, "t"))
try
  win_line("a", nil, 1, 2, 3, 4, 5)
catch e
  print(e)
end
print(win_update())
print(win_poll())
print(win_focus())
print(win_close())
print(win_close())
print(mouse_pos())
print(key_down("a"))
''', env=no_display_env())
        self.assertEqual(r.stdout.decode(), 'false\nwin_line(): call win_init(width, height, title) first\n'
                         'false\nfalse\nfalse\nnil\nnil\n{"y": 0, "x": 0}\nfalse\n', r.stderr)
        self.assertEqual(r.returncode, 0)

    def test_console_keys_from_a_pipe(self):
        r = run('for i in array_range(0, 5) do\n  print("[" + readkey_timeout(100) + "]")\nend\n',
                env=no_display_env(), stdin=b'A\x1b[B\x1b[23~\x01')
        self.assertEqual(r.stdout.decode(), '[A]\n[down]\n[f11]\n[]\n[]\n', r.stderr)

    def test_stdout_filter_drops_only_the_anomaly_line(self):
        anomaly = '[0x1F3A] ANOMALY: use of REX.w is meaningless (default operand size is 64)'
        r = run('''
win_init(10, 10, "t")
print_n("a\\n[0x1F")
print_n("3A] ANOMALY: use of REX.w is meaningless (default operand size is 64)")
print_n("\\r\\n")
print(" ''' + anomaly + '''")
print("[0x12] kept")
print_n(string_repeat("x", 10485760))
''', env=no_display_env())
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.decode()
        self.assertEqual(out[:200], ('a\n ' + anomaly + '\n[0x12] kept\n' + 'x' * 200)[:200])
        self.assertEqual(len(out), len('a\n ' + anomaly + '\n[0x12] kept\n') + 10485760)
        self.assertTrue(out.endswith('x' * 1000))


class UnderXvfb(unittest.TestCase):
    def setUp(self):
        self.x = Xvfb().__enter__()

    def tearDown(self):
        self.x.__exit__()

    def pixels(self, title):
        p = self.x.probe('pixels', title)
        self.assertEqual(p.returncode, 0, p.stderr)
        return [row.split() for row in p.stdout.splitlines()]

    def test_the_window_shows_the_back_buffer(self):
        proc = self.x.start('''
print_n(win_init(40, 30, "frame"))
win_clear(0, 0, 10)
win_rect(2, 3, 4, 5, 300, -4, 127.5)
win_line(0, 0, 5, 0, 0, 255, 0)
win_circle(30, 20, -3, 255, 255, 255)
win_text("I", 20, 2, 255, 255, 0)
win_update()
print("")
print("ready")
console_flush()
''' + KEY_LOOP)
        rows = self.pixels('frame')
        self.assertEqual((len(rows[0]), len(rows)), (40, 30))
        self.assertEqual(rows[0][:6], ['00ff00'] * 5 + ['00000a'])
        for y in range(30):
            for x in range(40):
                inside = 2 <= x < 6 and 3 <= y < 8
                if inside:
                    self.assertEqual(rows[y][x], 'ff0080', (x, y))
                elif y == 0 and x < 5:
                    continue
                elif 20 <= x < 28 and 2 <= y < 18:
                    continue
                else:
                    self.assertEqual(rows[y][x], '00000a', (x, y))
        self.assertIn('ffff00', [rows[y][23] for y in range(2, 18)])
        try:
            self.x.keys('frame', 'shift', 'a')
            self.x.probe('close', 'frame')
        finally:
            out, err, code = self.x.finish(proc)
        self.assertEqual(out, 'true\nkey shift\nkey a\n', err)
        self.assertEqual(code, 0)

    def test_sizes_second_window_and_close(self):
        proc = self.x.start('''
win_init(10, 10, "first")
print_n(win_init(0, -5, "second"))
print("")
print("ready")
console_flush()
tries is 0
while win_poll() and tries < 1000 do
  wait(10)
  tries is tries + 1
end
print(win_update())
try
  win_clear(1, 2, 3)
catch e
  print(e)
end
''')
        self.assertNotEqual(self.x.probe('exists', 'first').returncode, 0)
        self.assertEqual(self.x.probe('size', 'second').stdout, '1 1\n')
        self.x.probe('close', 'second')
        out, err, code = self.x.finish(proc)
        self.assertEqual(out, 'true\nfalse\nwin_clear(): call win_init(width, height, title) first\n', err)
        self.assertEqual(code, 0)

    def test_the_queue_keeps_the_newest_128_keys(self):
        proc = self.x.start('''
win_init(20, 20, "keys")
print("ready")
console_flush()
tries is 0
while win_poll() and tries < 1000 do
  wait(10)
  tries is tries + 1
end
count is 0
first is readkey_timeout(0)
last is first
while last != "" do
  count is count + 1
  k is readkey_timeout(0)
  if k != "" then
    last_seen is k
  end
  last is k
end
print(count)
print(first)
print(last_seen)
''')
        letters = 'abcdefghijklmnopqrstuvwxyz0123456789'
        keys = [letters[i % len(letters)] for i in range(200)]
        self.x.keys('keys', *keys)
        self.x.probe('close', 'keys')
        out, err, code = self.x.finish(proc)
        self.assertEqual(out, '128\n%s\n%s\n' % (keys[72], keys[199]), err)

    def test_key_names_test_the_same_key(self):
        proc = self.x.start('''
win_init(20, 20, "held")
print("ready")
console_flush()
tries is 0
while not key_down("Page Up") and tries < 1000 do
  wait(10)
  tries is tries + 1
end
print(key_down("page_up"), key_down("PGUP"), key_down("pagedown"))
''')
        self.x.keys('held', 'Prior', action='keydown')
        out, err, code = self.x.finish(proc)
        self.assertEqual(out, 'truetruefalse\n', err)

    def test_the_ball_example(self):
        example = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'examples',
                               'window_ball.zevo')
        proc = subprocess.Popen([ENGINE, example], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.x.env)
        try:
            self.assertEqual(proc.stdout.readline(), b'window open: the arrow keys push the ball, q quits\n')
            # The ball (255, 200, 0) on the dark background, once a frame is drawn.
            deadline = time.monotonic() + 10
            seen = False
            while not seen and time.monotonic() < deadline:
                seen = any('ffc800' in row for row in self.pixels('zevo ball'))
            self.assertTrue(seen)
            self.assertIn('101830', self.pixels('zevo ball')[100])
            self.x.keys('zevo ball', 'Left', 'Up')
            self.x.probe('close', 'zevo ball')
            out, err = proc.communicate(timeout=30)
        finally:
            proc.kill()
        self.assertEqual((out, proc.returncode), (b'bye\n', 0), err)
        r = subprocess.run([ENGINE, example], capture_output=True, env=no_display_env(), timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b'no window: set DISPLAY to an X display', r.stdout + r.stderr)


if __name__ == '__main__':
    ENGINE, X_PROBE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
