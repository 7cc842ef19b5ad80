#!/usr/bin/env bash
# The package audit over one 100,000-line source (pkg_audit_bench, release
# build: every line through all twelve audit patterns) beside `grep -P -c`
# run once per pattern over the very same text. Target: the audit at most
# twice the total of the twelve greps.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZEVO_BUILD_DIR:-build/release}
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j3 --target pkg_audit_bench >/dev/null
work=$(mktemp -d /tmp/zevo_audit_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
text="$work/main.zevo"

audit_ms=$(ZEVO_AUDIT_BENCH_FILE="$text" "$build"/bin/pkg_audit_bench --benchmark_repetitions=5 \
  --benchmark_format=csv 2>/dev/null | awk -F, '/_median"?,/ {printf "%.1f", $3}')

# The source rules, then the plugin and tool patterns, as the audit uses them.
cat >"$work/patterns" <<'PATTERNS'
\b(async_cmd|cmd_run(?:_checked)?|task)\s*\(|\b(os\.run(?:_checked)?|os\.cmd|async\.cmd)\s*\(
(http_(get|json|post|request(_retry_json_checked|_json_checked|_retry_json|_full|_retry|_json)?|serve_static|serve_routes)|http\.(get|json|post|request(_retry_json_checked|_json_checked|_retry_json|_full|_retry|_json)?|serve_static|serve_routes))\s*\(
(file_delete|file_remove_tree|remove_tree)\s*\(|fs\.(delete|remove|remove_tree|delete_tree)\s*\(
python_
ffi_|ffi\.|plugin_|plugin\.|c_call|load_library
(^|[^A-Za-z])[A-Za-z]:\\[A-Za-z0-9_./\\-]
\b(plugin_load_manifest|plugin_call|plugin_info|plugin_unload)\s*\(|\bplugin\.(load_manifest|call|info|unload)\s*\(
\bplugin_load\s*\(|\bplugin\.load\s*\(
\b(?:plugin_load_manifest|plugin\.load_manifest)\s*\(\s*["']([^"']+)["']
\b(?:plugin_call|plugin\.call)\s*\([^,]+,\s*["']([^"']+)["']
\btool_call\s*\(|\btool\.call\s*\(|\btool\s*\(|\btool\s+(http_get|http_request|shell)\b
\btool_call_policy\s*\(|\btool\.call_policy\s*\(
PATTERNS

best=0
for _ in $(seq 1 "${RUNS:-5}"); do
  t0=$(date +%s%N)
  while IFS= read -r pattern; do
    LC_ALL=C grep -P -c -- "$pattern" "$text" >/dev/null || true
  done <"$work/patterns"
  t1=$(date +%s%N)
  ns=$((t1 - t0))
  if ((best == 0 || ns < best)); then best=$ns; fi
done
grep_ms=$(awk -v ns="$best" 'BEGIN {printf "%.1f", ns / 1e6}')

printf '%-40s %10s\n' "100,000 lines, 12 patterns" "ms"
printf '%-40s %10s\n' "audit_package_findings (median of 5)" "$audit_ms"
printf '%-40s %10s\n' "grep -P -c, once per pattern (best of ${RUNS:-5})" "$grep_ms"
awk -v a="$audit_ms" -v g="$grep_ms" 'BEGIN {printf "%-40s %10.2f\n", "ratio (target at most 2)", a / g}'
