"""Runs a command with files capped at BYTES (RLIMIT_FSIZE) and SIGXFSZ at
its default action, as a shell's `ulimit -f` leaves it (Python itself
ignores the signal, and an ignored signal would survive the exec).

  _file_limit.py BYTES CMD...
"""
import os
import resource
import signal
import sys

limit = int(sys.argv[1])
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
os.execvp(sys.argv[2], sys.argv[2:])
