#!/usr/bin/env bash
# A project made by `zevopkg embed`, built as its files say on Linux (the
# CMake project with Ninja; the build script's compiler line) against the
# embedding interface, and its host run on good and failing scripts.
#   $1 zevopkg   $2 libzevo.so   $3 the interface folder (ZEVO_ROOT)
#   $4 the sanitizer runtime the engine library needs preloaded, or OFF
set -euo pipefail
zevopkg=$1
library=$2
root=$3
sanitized=${4:-OFF}

work=$(mktemp -d "${TMPDIR:-/tmp}/zevo_embed_XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The host is built without sanitizers; a sanitized engine needs their
# runtime loaded first. Only the host runs get it, never the compilers.
preload=()
if [ "$sanitized" != OFF ]; then
  preload=(env "LD_PRELOAD=$sanitized")
fi

# expect LABEL STATUS STDOUT STDERR COMMAND...: runs the command in the
# project folder and compares exit status and both streams exactly.
expect() {
  local label=$1 status=$2 out=$3 err=$4
  shift 4
  local got=0
  (cd "$work/space_game" && "$@" >"$work/out" 2>"$work/err") || got=$?
  [ "$got" -eq "$status" ] || fail "$label: exit status $got, expected $status"
  [ "$(cat "$work/out")" = "$out" ] || fail "$label: standard output was: $(cat "$work/out")"
  [ "$(cat "$work/err")" = "$err" ] || fail "$label: standard error was: $(cat "$work/err")"
}

cd "$work"
"$zevopkg" embed space-game >/dev/null
cd space_game
pass=$'embed_template: PASS\nnext_x=104\nstate=arena:104\nscore=1047'

# The CMake project, with the interface's folder given as its message asks.
cmake -S . -B build-cmake -G Ninja -DZEVO_ROOT="$root" >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; exit 1; }
cmake --build build-cmake >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
export ZEVO_LIBRARY=$library
expect "cmake build" 0 "$pass" "" "${preload[@]}" ./build-cmake/space_game_host scripts/tick.zevo

# build.ps1's compiler line on Linux.
mkdir -p build
g++ -std=c++17 -O2 -I "$root" "$PWD/host/main.cpp" "$root/zevo_ffi.cpp" "$root/gc.cpp" \
  -o build/space_game_host -ldl
host=./build/space_game_host
expect "script build, default script" 0 "$pass" "" "${preload[@]}" "$host"

# What the script prints reaches the host's standard output in order.
{ echo 'print "from the script"'; cat scripts/tick.zevo; } >scripts/loud.zevo
expect "script output" 0 $'from the script\n'"$pass" "" "${preload[@]}" "$host" scripts/loud.zevo

# Every exit code of the host.
expect "missing script" 1 "" "failed to read script: scripts/none.zevo" "${preload[@]}" "$host" scripts/none.zevo
printf 'next_x is 1\nstate_label is undefined_thing + 1\nscore is 2\n' >scripts/fails.zevo
expect "runtime error" 4 "" "[Runtime Error] [E100] 정의되지 않은 변수: 'undefined_thing' (line 2)" \
  "${preload[@]}" "$host" scripts/fails.zevo
printf 'next_x is )\n' >scripts/broken.zevo
expect "syntax error" 4 "" "[Zevo Parse Error] line 1: expected expression but got ')'" \
  "${preload[@]}" "$host" scripts/broken.zevo
# `exit` ends the script, not the host, which then misses its globals.
printf 'next_x is 104\nexit()\nstate_label is "arena:104"\nscore is 1047\n' >scripts/leaves.zevo
expect "exit in the script" 5 "" "script did not publish expected globals" "${preload[@]}" "$host" scripts/leaves.zevo
sed 's/frame$/frame + 1/' scripts/tick.zevo >scripts/off.zevo
expect "wrong result" 6 "" "unexpected script result" "${preload[@]}" "$host" scripts/off.zevo

# No engine library where it is looked for.
ZEVO_LIBRARY=$work/missing/libzevo.so expect "no engine library" 2 "" \
  "[zevo] cannot load the Zevo engine library (build libzevo, or set ZEVO_LIBRARY to its path):
  $work/missing/libzevo.so: cannot open shared object file: No such file or directory
Zevo ABI version mismatch" "$host"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "embed template project: all checks passed"
