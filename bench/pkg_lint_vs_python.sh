#!/usr/bin/env bash
# Wall time of `zevopkg lint` over a generated 100,000-line package (release
# build) beside a Python 3 script that applies the same line rules with `re`
# to the same files and prints the same finding lines. Both run in
# alternating rounds and the best round of each counts; the two outputs are
# compared once, so both really do the same work. Target: zevopkg at most
# the Python script's time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j3 --target zevopkg >/dev/null
zevopkg=$(realpath "$build/bin/zevopkg")
work=$(mktemp -d /tmp/zevo_lint_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT

# 100 files of 1,000 lines: ordinary code with every rule family mixed in.
/usr/bin/python3 - "$work/pkg" <<'PY'
import os, sys
root = sys.argv[1]
body = [
    "func add{n}(a, b) do",
    "  total = a + b",
    "  if total > 10 then",
    "    print(\"big\", total)",
    "  end",
    "  return total",
    "end",
    "h{n} = headers_merge(base, extra)",
    "log.info(\"headers\", h{n})",
    "policy{n} = {{\"tools\": [\"http_get\"], \"allow_shell\": false}}",
    "tool_call_policy(agent, policy{n})",
    "for i in items do",
    "  data = http_get(url + str(i))",
    "  values = json_parse(data)",
    "end",
    "print \"legacy\"",
    "class Point{n}",
    "  x = 0",
    "end",
    "result{n} = add{n}(1, 2)",
]
for f in range(100):
    d = os.path.join(root, "src", "m%02d" % (f % 10))
    os.makedirs(d, exist_ok=True)
    lines = []
    n = 0
    while len(lines) < 1000:
        lines.extend(l.format(n="%d_%d" % (f, n)) for l in body)
        n += 1
    with open(os.path.join(d, "f%03d.zevo" % f), "w") as out:
        out.write("\n".join(lines[:1000]) + "\n")
PY

cat >"$work/lint.py" <<'PY'
import os, re, sys

# Bytes patterns: \s, \w and \b are ASCII, as in zevopkg.
C = lambda p, f=0: re.compile(p.encode(), f)
I = re.IGNORECASE
RISKY = [
    ("network access", C(r"(http_(get|post|json|request(_retry_json_checked|_json_checked|_retry_json|_full|_retry|_json)?|serve_static|serve_routes)|http\.(get|post|json|request(_retry_json_checked|_json_checked|_retry_json|_full|_retry|_json)?|serve_static|serve_routes))\s*\(")),
    ("file deletion", C(r"(file_delete|file_remove_tree|remove_tree)\s*\(|fs\.(delete|remove|remove_tree|delete_tree)\s*\(")),
    ("python bridge", C(r"python_[A-Za-z_]*\s*\(")),
    ("native ffi/plugin", C(r"(ffi_|plugin_|c_call|load_library)")),
    ("shell execution", C(r"\b(async_cmd|cmd_run(?:_checked)?|task)\s*\(|\b(os\.run(?:_checked)?|os\.cmd|async\.cmd)\s*\(")),
]
END = C(r"^\s*end\b")
OPENERS = [C(r"^\s*if\b.*\bthen\s*$"), C(r"^\s*(while|for|foreach|repeat)\b.*\bdo\s*$"),
           C(r"^\s*func\b.*\bdo\s*$"), C(r"^\s*(class|enum|try)\b")]
ASSIGN = C(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s+(?:is|=)\s*(.+)$")
SENSITIVE = C(r"\b(auth_bearer|auth_basic|headers_merge)\s*\(|\bhttp\.(auth_bearer|auth_basic|headers_merge)\s*\(|\b(authorization|proxy-authorization|cookie|set-cookie|x-api-key|api-key|x-auth-token|x-csrf-token|x-xsrf-token|token|secret|api[-_]?key)\b", I)
LOG = C(r"^\s*(print(?:_n)?\b|log_(debug|info|warn|error)\s*\(|log\.(debug|info|warn|error|event)\s*\()")
EMPTY = C(r"^\s*\{\s*\}\s*$")
DICT = C(r"^\s*\{[^\n]*\}\s*$")
TOOLS_HTTP = C(r"\btools\b[^\n}]*http_(get|request)|http_(get|request)[^\n}]*\btools\b", I)
POLICY = C(r"\b(tool_call_policy|tool\.call_policy)\s*\(.*?,\s*(\{[^\n]*\}|[A-Za-z_][A-Za-z0-9_]*)\s*\)")
LEGACY = C(r"^\s*(print|print_n|print_no_nl|assert|assert_eq|assert_ne|assert_neq|assert_type|assert_len|assert_between|assert_approx|input|exit|clock|type|random)\s+[^\s(]")

def mentions(text, names):
    return any(re.search(rb"\b" + n + rb"\b", text) for n in names)

def weak(text):
    return bool(DICT.fullmatch(text)) and (bool(EMPTY.fullmatch(text)) or
        (b"url_prefixes" not in text and bool(TOOLS_HTTP.search(text))))

def lint(path, out):
    shown = path
    data = open(path, "rb").read()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    depth, sensitive, weak_names, n = 0, set(), set(), 0
    for n, line in enumerate(lines, 1):
        at = "%s:%d" % (shown, n)
        if END.search(line):
            depth -= 1
            if depth < 0:
                out.append("[lint] error unmatched end at " + at)
                depth = 0
        for name, rx in RISKY:
            if rx.search(line):
                out.append("[lint] warning risky %s at %s" % (name, at))
        m = ASSIGN.fullmatch(line)
        if m:
            name, value = m.group(1), m.group(2)
            if b"headers_redact" in value:
                sensitive.discard(name)
            elif SENSITIVE.search(value) or mentions(value, sensitive):
                sensitive.add(name)
            if weak(value):
                weak_names.add(name)
            else:
                weak_names.discard(name)
        if b"headers_redact" not in line and LOG.search(line) and (SENSITIVE.search(line) or mentions(line, sensitive)):
            out.append("[lint] warning risky unredacted sensitive headers at %s (use headers_redact before logging)" % at)
        m = POLICY.search(line)
        if m and (weak(m.group(2)) or m.group(2) in weak_names):
            out.append("[lint] warning risky weak tool policy at %s (restrict tools, url_prefixes, http_methods, and allow_shell)" % at)
        if LEGACY.search(line):
            out.append("[lint] warning legacy command syntax at %s (use function-call syntax such as print(...))" % at)
        trimmed = line.strip(b" \t\r\n")
        if any(rx.search(trimmed) for rx in OPENERS):
            depth += 1
    if depth != 0:
        out.append("[lint] error unclosed block depth %d in %s" % (depth, shown))

files = []
for d, _, names in os.walk("src"):
    files += [os.path.join(d, f) for f in names if f.endswith(".zevo")]
out = []
for f in sorted(files):
    lint(f, out)
sys.stdout.write("".join(l + "\n" for l in out))
PY

cd "$work/pkg"
"$zevopkg" lint src | grep '^\[lint\]' >"$work/zevopkg.out" || true
/usr/bin/python3 "$work/lint.py" >"$work/python.out"
if ! cmp -s "$work/zevopkg.out" "$work/python.out"; then
  echo "the two linters disagree:" >&2
  diff "$work/zevopkg.out" "$work/python.out" | head -5 >&2
  exit 1
fi
best_pkg=0 best_py=0
for _ in $(seq 1 "${RUNS:-5}"); do
  t0=$(date +%s%N)
  "$zevopkg" lint src >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  /usr/bin/python3 "$work/lint.py" >/dev/null
  t2=$(date +%s%N)
  p=$((t1 - t0)) y=$((t2 - t1))
  if ((best_pkg == 0 || p < best_pkg)); then best_pkg=$p; fi
  if ((best_py == 0 || y < best_py)); then best_py=$y; fi
done
ms() { printf '%d.%03d' $(($1 / 1000000000)) $(($1 / 1000000 % 1000)); }
printf '%-34s %10s\n' "100,000 lines, $(wc -l <"$work/zevopkg.out") findings" "seconds"
printf '%-34s %10s\n' "zevopkg lint" "$(ms "$best_pkg")"
printf '%-34s %10s\n' "python3 re, same rules" "$(ms "$best_py")"
printf '%-34s %7d.%02d\n' "ratio" $((best_pkg / best_py)) $((best_pkg * 100 / best_py % 100))
