# An approval command: records the approval variables it sees in $3,
# prints $1 (with \n escapes) and exits with status $2.
env | grep -E '^ZEVO_TOOL_APPROVAL_(TOOL|TARGET|MESSAGE|TOKEN_CONFIGURED|TOKEN)=' | sort > "$3"
printf '%b' "$1"
exit "$2"
