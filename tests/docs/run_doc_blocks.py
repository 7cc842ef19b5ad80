#!/usr/bin/python3
"""Runs the examples of a Markdown page with the real programs.

A ```zevo block is a program; the fenced block right after it, ```output,
is what running it prints (standard output, then standard error). A
```console block holds commands after "$ " with their output below them;
each runs with /bin/sh in the page's work folder, with the build's bin
folder first on PATH and a free loopback port in PORT. Every block of a page shares one fresh temporary
folder (HOME too), so later blocks see the files earlier ones wrote.

An HTML comment right before a block steers it:
  <!-- doc: file NAME -->     write the block to NAME instead of running it
  <!-- doc: name NAME -->     run the program as NAME (default example.zevo)
  <!-- doc: args A B -->      extra engine arguments, before the file
  <!-- doc: status N -->      expected exit status (default 0)
  <!-- doc: display -->       run under a virtual X display (xvfb-run)
  <!-- doc: check REASON -->  cannot run here (REASON); only --check it
In expected output a line "..." stands for any number of lines and "[...]"
for any text within a line.

Commands the prose shows (an inline `ZevoFinal ...` or `zevopkg ...` span,
or an indented command line) are checked too: every ZevoFinal option must
be one `ZevoFinal --help` lists, every zevopkg command one `zevopkg help`
lists, and every option given to it one its usage line names. Blocks of other languages (configuration, C,
JSON) are not run here; editor_config.py tries the editor set-up.
"""

import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\w*)\s*$")
DIRECTIVE = re.compile(r"^<!--\s*doc:\s*(\w+)\s*(.*?)\s*-->\s*$")
ANSI = re.compile(r"\x1b\[[0-9;]*m")
TIMEOUT = 60


def parse(path):
    """Yields (kind, body, directives, line) for every fenced block."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    pending = {}
    i = 0
    while i < len(lines):
        m = DIRECTIVE.match(lines[i])
        if m:
            pending[m.group(1)] = m.group(2)
            i += 1
            continue
        m = FENCE.match(lines[i])
        if m:
            start = i + 1
            j = start
            while j < len(lines) and lines[j].rstrip() != "```":
                j += 1
            if j == len(lines):
                raise SystemExit(f"{path}:{start}: unclosed code block")
            body = "".join(text + "\n" for text in lines[start:j])
            yield m.group(1), body, pending, start
            pending = {}
            i = j + 1
            continue
        if lines[i].strip():
            pending = {}
        i += 1


def matches(expected, actual):
    pattern = []
    for line in expected.split("\n"):
        if line == "...":
            pattern.append(r"(?:[^\n]*\n)*?")
            continue
        pieces = [re.escape(p) for p in line.split("[...]")]
        pattern.append("[^\n]*".join(pieces) + "\n")
    # Expected text ends with a newline, so the split leaves one empty
    # piece, which would demand an extra line.
    regex = "".join(pattern[:-1]) if pattern and pattern[-1] == "\n" else "".join(pattern)
    return re.fullmatch(regex, actual, re.S) is not None


INLINE = re.compile(r"`((?:ZevoFinal|zevopkg) [^`]*)`")
INDENTED = re.compile(r"^(?: {4}|\t)((?:ZevoFinal|zevopkg) .*)$")
OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z0-9-]*)")
# Options every program takes that its usage text does not repeat per line.
COMMON_OPTIONS = {"--", "--help", "-h"}


def shown_commands(path):
    """Yields (line number, command text) for each command the prose shows."""
    in_fence = False
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            if FENCE.match(text) or text.rstrip() == "```":
                in_fence = not in_fence
                continue
            if in_fence:
                continue
            m = INDENTED.match(text.rstrip("\n"))
            if m:
                # A usage table: the command, then two or more spaces and a description.
                yield number, re.split(r"\s{2,}", m.group(1))[0]
                continue
            for m in INLINE.finditer(text):
                yield number, m.group(1)


def check_shown_commands(page, bin_dir, env):
    """Failures for options and commands the page shows that do not exist."""
    engine_help = run([os.path.join(bin_dir, "ZevoFinal"), "--help"], bin_dir, env)[1]
    engine_options = set(OPTION.findall(engine_help)) | COMMON_OPTIONS | {"-o", "--version"}
    pkg_help = run([os.path.join(bin_dir, "zevopkg"), "help"], bin_dir, env)[1]
    usage = {}
    for text in pkg_help.split("\n"):
        words = text.split()
        if len(words) >= 2 and words[0] == "zevopkg":
            usage.setdefault(words[1], set()).update(OPTION.findall(text))
    failures = []
    for number, command in shown_commands(page):
        # Shell pieces after the command are not its options.
        command = re.split(r"\s(?:&&|\||;|>|2>)", command)[0]
        words = command.split()
        where = f"{page}:{number}"
        if words[0] == "ZevoFinal":
            for option in OPTION.findall(" ".join(words[1:])):
                if option not in engine_options:
                    failures.append(f"{where}: `{command}`: ZevoFinal has no option {option}")
        elif len(words) > 1 and not words[1].startswith("-"):
            if words[1] not in usage and words[1] != "help":
                failures.append(f"{where}: `{command}`: zevopkg has no command {words[1]}")
                continue
            for option in OPTION.findall(" ".join(words[2:])):
                if option not in usage.get(words[1], set()) | COMMON_OPTIONS:
                    failures.append(f"{where}: `{command}`: zevopkg {words[1]} takes no option {option}")
    return failures


def free_port():
    """A loopback port nothing listens on, for the server examples."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(cmd, cwd, env, shell=False):
    p = subprocess.run(cmd, cwd=cwd, env=env, shell=shell, stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    out = p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")
    # Error reports are coloured even into a pipe; the page shows plain text.
    return p.returncode, ANSI.sub("", out)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: run_doc_blocks.py BIN_DIR PAGE.md")
    bin_dir, page = os.path.abspath(sys.argv[1]), sys.argv[2]
    engine = os.path.join(bin_dir, "ZevoFinal")
    blocks = list(parse(page))
    work = tempfile.mkdtemp(prefix="zevo_doc_")
    env = dict(os.environ, HOME=work, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
               PORT=str(free_port()))
    env.pop("XDG_CONFIG_HOME", None)  # the user's key store lives under HOME too
    failures = check_shown_commands(page, bin_dir, env)
    ran = checked = 0
    try:
        i = 0
        while i < len(blocks):
            kind, body, opts, line = blocks[i]
            i += 1
            where = f"{page}:{line}"
            if "file" in opts:
                target = os.path.join(work, opts["file"])
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w", encoding="utf-8") as f:
                    f.write(body)
                continue
            if kind == "zevo":
                name = opts.get("name", "example.zevo")
                with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                    f.write(body)
                if "check" in opts:
                    status, out = run([engine, "--check", name], work, env)
                    checked += 1
                    if status != 0:
                        failures.append(f"{where}: --check failed:\n{out}")
                    if i < len(blocks) and blocks[i][0] == "output":
                        i += 1
                    continue
                if i >= len(blocks) or blocks[i][0] != "output":
                    failures.append(f"{where}: program without an output block after it")
                    continue
                expected = blocks[i][1]
                i += 1
                args = shlex.split(opts.get("args", ""))
                prefix = []
                if "display" in opts:
                    xvfb = shutil.which("xvfb-run")
                    if not xvfb:
                        failures.append(f"{where}: needs xvfb-run (tools/setup installs it)")
                        continue
                    prefix = [xvfb, "-a"]
                status, out = run([*prefix, engine, *args, name], work, env)
                ran += 1
                want = int(opts.get("status", "0"))
                if status != want or not matches(expected, out):
                    failures.append(f"{where}: exit {status} (want {want}); output:\n{out}"
                                    f"--- expected:\n{expected}")
            elif kind == "console":
                if "check" in opts:
                    continue
                commands = []
                for text in body.split("\n")[:-1]:
                    if text.startswith("$ "):
                        commands.append([text[2:], ""])
                    elif commands:
                        commands[-1][1] += text + "\n"
                for cmd, expected in commands:
                    status, out = run(cmd, work, env, shell=True)
                    # A terminal shows the next prompt on its own line anyway.
                    if out and not out.endswith("\n"):
                        out += "\n"
                    ran += 1
                    want = int(opts.get("status", "0"))
                    if status != want or not matches(expected, out):
                        failures.append(f"{where}: `{cmd}` exit {status} (want {want}); output:\n{out}"
                                        f"--- expected:\n{expected}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if ran == 0:
        failures.append(f"{page}: no example was run; are the blocks marked zevo/output/console?")
    for f in failures:
        print(f, file=sys.stderr)
    print(f"{page}: {ran} run, {checked} only checked, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
