#!/bin/sh
# Stands in for the engine in the isolated-task tests: it shows what it was
# started with, or writes what it is told, and exits with the status in
# FAKE_ENGINE_STATUS.
case "${FAKE_ENGINE_MODE:-args}" in
args)
    # Each argument, and the content of each that names a file.
    for a in "$@"; do
        printf '[%s]\n' "$a"
        if [ -f "$a" ]; then cat "$a"; echo; fi
    done
    printf 'child=%s\n' "$ZEVO_ASYNC_CHILD"
    ;;
text) printf '%b' "$FAKE_ENGINE_TEXT" ;;
bytes) head -c "$FAKE_ENGINE_BYTES" /dev/zero | tr '\0' x ;;
hang)
    echo $$ > "$FAKE_ENGINE_PIDFILE.tmp" && mv "$FAKE_ENGINE_PIDFILE.tmp" "$FAKE_ENGINE_PIDFILE"
    exec sleep 60
    ;;
esac
exit "${FAKE_ENGINE_STATUS:-0}"
