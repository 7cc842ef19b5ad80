"""Runs a language server between an editor and two log files: every byte
the editor sends is written to CLIENT_LOG before the server gets it, every
byte the server answers to SERVER_LOG before the editor gets it. Ends with
the server's own exit status as soon as the server has ended and its output
is passed on, so the editor sees the server's exit as it happens.
Usage: record_session.py CLIENT_LOG SERVER_LOG SERVER [ARGS...]"""
import os
import subprocess
import sys
import threading


def pump(source, sink, log):
    while True:
        chunk = os.read(source, 65536)
        if not chunk:
            return
        log.write(chunk)
        log.flush()
        view = memoryview(chunk)
        while view:
            try:
                view = view[os.write(sink, view):]
            except BrokenPipeError:
                return


def main():
    client_log, server_log, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    with open(client_log, "wb") as sent, open(server_log, "wb") as answered:
        def forward():
            try:
                pump(0, server.stdin.fileno(), sent)
            except OSError:
                pass
            try:
                server.stdin.close()
            except OSError:
                pass
        threading.Thread(target=forward, daemon=True).start()
        pump(server.stdout.fileno(), 1, answered)
        status = server.wait()
    os._exit(status)


if __name__ == "__main__":
    main()
