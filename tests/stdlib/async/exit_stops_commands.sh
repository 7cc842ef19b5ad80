#!/usr/bin/env bash
# However a script ends (its last line, `exit`, an uncaught error) while a
# command task is still running, the engine exits at once and the command's
# process is gone with it.
set -euo pipefail
engine="$1"
dir="$(mktemp -d /tmp/zevo_exit_XXXXXX)"
trap 'rm -rf "$dir"' EXIT

fail=0
for ending in "" "exit()" "x is json_parse(\"[\")"; do
    rm -f "$dir/pid"
    cat > "$dir/run.zevo" <<ZEVO
id is async_cmd("echo \$\$ > '$dir/pid.tmp' && mv '$dir/pid.tmp' '$dir/pid' && exec sleep 30")
while not file_exists("$dir/pid") do
  sleep_ms(1)
end
$ending
ZEVO
    # The sleep outlives the limit: only an engine that stops it gets in time.
    status=0
    timeout 20 "$engine" "$dir/run.zevo" >/dev/null 2>&1 || status=$?
    if [ "$status" = 124 ]; then
        echo "ending '$ending': the engine waited for the command"
        fail=1
        continue
    fi
    pid="$(cat "$dir/pid")"
    if kill -0 "$pid" 2>/dev/null; then
        echo "ending '$ending': the command (pid $pid) outlived the engine"
        kill -KILL "$pid" || true
        fail=1
    fi
done
exit "$fail"
