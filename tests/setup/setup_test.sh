#!/usr/bin/env bash
# tools/setup against package lists whose state is known, with apt-get
# replaced by a recorder: it must call apt-get exactly when a package is
# missing, and then only for the missing ones; the test list and the npm
# packages only with --tests.
set -euo pipefail
setup="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/apt-get" <<'REC'
#!/bin/sh
echo "$*" >> "$APT_LOG"
REC
chmod +x "$tmp/apt-get"
export APT_LOG="$tmp/apt.log"
# Root needs no sudo; elsewhere put a sudo on PATH that just runs its command.
printf '#!/bin/sh\nexec "$@"\n' > "$tmp/sudo"
chmod +x "$tmp/sudo"
export PATH="$tmp:$PATH"
export ZEVO_APT_GET="$tmp/apt-get"
export ZEVO_NPM_PROJECTS=""

fail() { echo "FAIL: $*"; [ -f "$APT_LOG" ] && cat "$APT_LOG"; exit 1; }

# Everything present (packages every Debian system has), with comments and blanks.
printf '# base\ncoreutils\n\nbash   # the shell\n' > "$tmp/present"
: > "$APT_LOG"
ZEVO_PACKAGES="$tmp/present" "$setup" || fail "setup failed on a complete machine"
[ -s "$APT_LOG" ] && fail "apt-get was called although nothing is missing"

# One package missing: one update, one install of just that package.
printf 'coreutils\nzevo-no-such-package\n' > "$tmp/missing"
: > "$APT_LOG"
ZEVO_PACKAGES="$tmp/missing" "$setup" || fail "setup failed with a missing package"
expected=$'update\ninstall -y --no-install-recommends zevo-no-such-package'
[ "$(cat "$APT_LOG")" = "$expected" ] || fail "unexpected apt-get calls"

# The test list is read only with --tests, and together with the build list.
: > "$APT_LOG"
ZEVO_PACKAGES="$tmp/present" ZEVO_TEST_PACKAGES="$tmp/missing" "$setup" || fail "setup failed without --tests"
[ -s "$APT_LOG" ] && fail "a build-only set-up installed test packages"
printf 'zevo-no-such-build-package\n' > "$tmp/build-missing"
ZEVO_PACKAGES="$tmp/build-missing" ZEVO_TEST_PACKAGES="$tmp/missing" "$setup" --tests || fail "setup --tests failed"
expected=$'update\ninstall -y --no-install-recommends zevo-no-such-build-package zevo-no-such-package'
[ "$(cat "$APT_LOG")" = "$expected" ] || fail "unexpected apt-get calls with --tests"
if "$setup" --test 2>/dev/null; then fail "an unknown option was accepted"; fi

# Locked npm packages: installed once, again only when the lock file changes,
# and only for the tests.
cat > "$tmp/npm" <<'REC'
#!/bin/sh
echo "npm $*" >> "$APT_LOG"
mkdir -p "$3/node_modules"
REC
chmod +x "$tmp/npm"
mkdir -p "$tmp/client"
echo '{"lockfileVersion": 3}' > "$tmp/client/package-lock.json"
: > "$APT_LOG"
ZEVO_PACKAGES="$tmp/present" ZEVO_NPM_PROJECTS="$tmp/client" "$setup" >/dev/null || fail "setup failed with an npm project"
[ -s "$APT_LOG" ] && fail "npm ci ran for a build-only set-up"
ZEVO_PACKAGES="$tmp/present" ZEVO_TEST_PACKAGES="$tmp/present" ZEVO_NPM_PROJECTS="$tmp/client" "$setup" --tests >/dev/null || fail "setup failed with an npm project"
[ "$(cat "$APT_LOG")" = "npm ci --prefix $tmp/client --no-audit --no-fund" ] || fail "npm ci not run once"
: > "$APT_LOG"
ZEVO_PACKAGES="$tmp/present" ZEVO_TEST_PACKAGES="$tmp/present" ZEVO_NPM_PROJECTS="$tmp/client" "$setup" --tests >/dev/null || fail "setup failed on a second run"
[ -s "$APT_LOG" ] && fail "npm ci ran although the lock file is unchanged"
echo '{"lockfileVersion": 3, "changed": true}' > "$tmp/client/package-lock.json"
ZEVO_PACKAGES="$tmp/present" ZEVO_TEST_PACKAGES="$tmp/present" ZEVO_NPM_PROJECTS="$tmp/client" "$setup" --tests >/dev/null || fail "setup failed after a lock change"
[ -s "$APT_LOG" ] || fail "npm ci did not run after the lock file changed"

echo "setup: ok"
