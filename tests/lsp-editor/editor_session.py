"""Runs an editing session in a stock editor against the engine (headless
Neovim with neovim_session.lua, or Emacs in batch mode with eglot and
eglot_session.el), in a two-file workspace under a folder named in Korean
letters with a blank and a plus sign, then checks the recorded session's
framing.
Usage: editor_session.py neovim|eglot EDITOR ENGINE"""
import os
import pathlib
import subprocess
import sys
import tempfile

here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here))
import check_frames  # noqa: E402

MAIN = 'message is greet("you")\nprint(greet("me"))\nif message then\nprint(message)\n'
LIB = 'func greet(name) do\n  return "hi " + name\nend\nr is http_post(url, body)\n'


def main():
    kind, editor, engine = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="zevo_editor_") as tmp:
        home = pathlib.Path(tmp)
        root = home / "작업 공간 c++"
        root.mkdir()
        (root / "main.zevo").write_text(MAIN, encoding="utf-8")
        (root / "lib.zevo").write_text(LIB, encoding="utf-8")
        logs = home / "logs"
        logs.mkdir()
        env = dict(os.environ)
        env.update({
            "HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"), "XDG_DATA_HOME": str(home / "data"),
            "XDG_STATE_HOME": str(home / "state"), "XDG_CACHE_HOME": str(home / "cache"),
            "ZEVO_ENGINE": engine, "ZEVO_WORKSPACE": str(root), "ZEVO_SESSION_LOGS": str(logs),
            "ZEVO_RECORDER": str(here / "record_session.py"),
        })
        if kind == "neovim":
            command = [editor, "--headless", "--clean", "-n", "-c", f"luafile {here / 'neovim_session.lua'}"]
        else:
            command = [editor, "--batch", "-q", "-l", str(here / "eglot_session.el")]
        try:
            run = subprocess.run(command, cwd=root, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=90)
        except subprocess.TimeoutExpired as e:
            print(f"{kind} did not finish within 90 s")
            print((e.stdout or b"").decode(errors="replace"))
            return 1
        sys.stdout.write(run.stdout.decode(errors="replace"))
        sys.stdout.write(run.stderr.decode(errors="replace"))
        status = 0 if run.returncode == 0 and f"{kind} session: ok".encode() in run.stdout else 1
        problems, count = check_frames.check((logs / "in.log").read_bytes(), (logs / "out.log").read_bytes())
        for p in problems:
            print("frame check:", p)
        if problems:
            status = 1
        else:
            print(f"frame check: {count} requests, each answered once; no byte outside a frame")
        return status


if __name__ == "__main__":
    sys.exit(main())
