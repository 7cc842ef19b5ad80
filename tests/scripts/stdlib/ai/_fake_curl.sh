# Stands in for curl: records its arguments one per line, keeps copies of
# the header and body files it was handed, and prints a canned reply.
out="$ZEVO_FAKE_CURL_DIR"
: > "$out/argv.txt"
prev=""
for a in "$@"; do
  printf '%s\n' "$a" >> "$out/argv.txt"
  case "$prev" in
    -H) case "$a" in @*) cp "${a#@}" "$out/headers.txt" ;; esac ;;
    --data-binary) cp "${a#@}" "$out/body.json" ;;
  esac
  prev="$a"
done
printf '%s' "$ZEVO_FAKE_CURL_REPLY"
