#!/usr/bin/python3
"""Starts a stock editor with the configuration the guide shows and checks
that the language server it starts reports a broken file's syntax error.

usage: editor_config.py neovim|eglot EDITOR BIN_DIR GUIDE.md

The configuration is the code block after "<!-- doc: editor NAME -->"; it
starts `ZevoFinal --lsp` by name, so the build's bin folder goes first on
PATH, as an installed engine would be.
"""

import os
import re
import subprocess
import sys
import tempfile

EXPECTED = "expected ')' but got"

# Emacs in batch mode runs no command loop, so eglot-ensure's deferred start
# never fires; the probe starts eglot for the buffer as the hook would.
EMACS_PROBE = r"""
(setq project-find-functions (list (lambda (_dir) (cons 'transient default-directory))))
(setq eglot-sync-connect t make-backup-files nil)
(find-file "broken.zevo")
(unless (eq major-mode 'zevo-mode) (princ "not in zevo-mode\n") (kill-emacs 1))
(apply #'eglot (eglot--guess-contact))
(let ((deadline (+ (float-time) 20)))
  (while (and (null (flymake-diagnostics)) (< (float-time) deadline))
    (accept-process-output nil 0.05)))
(dolist (d (flymake-diagnostics)) (princ (format "%s\n" (flymake-diagnostic-text d))))
(kill-emacs 0)
"""

NEOVIM_PROBE = ("lua vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 50); "
                "for _, d in ipairs(vim.diagnostic.get(0)) do io.stdout:write(d.message .. '\\n') end")


def config_block(page, name):
    text = open(page, encoding="utf-8").read()
    m = re.search(r"<!--\s*doc:\s*editor\s+" + re.escape(name) + r"\b.*?-->\s*\n```\w*\n(.*?)\n```", text, re.S)
    if not m:
        raise SystemExit(f"{page}: no configuration block for {name}")
    return m.group(1) + "\n"


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    name, editor, bin_dir, page = sys.argv[1:]
    config = config_block(page, name)
    with tempfile.TemporaryDirectory(prefix="zevo_doc_editor_") as work:
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
                   XDG_DATA_HOME=os.path.join(work, ".local/share"),
                   XDG_STATE_HOME=os.path.join(work, ".local/state"),
                   PATH=os.path.abspath(bin_dir) + os.pathsep + os.environ.get("PATH", ""))
        with open(os.path.join(work, "broken.zevo"), "w") as f:
            f.write("x is 1\nprint(x\n")
        if name == "neovim":
            init = os.path.join(work, "init.lua")
            command = [editor, "--headless", "-u", init, "broken.zevo", "-c", NEOVIM_PROBE, "-c", "qa!"]
        else:
            init = os.path.join(work, "init.el")
            probe = os.path.join(work, "probe.el")
            with open(probe, "w") as f:
                f.write(EMACS_PROBE)
            command = [editor, "--batch", "-q", "-l", init, "-l", probe]
        with open(init, "w") as f:
            f.write(config)
        p = subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=90)
        out = p.stdout.decode("utf-8", "replace")
    if p.returncode != 0 or EXPECTED not in out:
        print(f"{name}: no diagnostic from the server (exit {p.returncode}):\n{out}")
        return 1
    print(f"{name}: the guide's configuration gets the server's diagnostic")
    return 0


if __name__ == "__main__":
    sys.exit(main())
