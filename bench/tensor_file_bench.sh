# Sourced by the tensor file comparisons (run from the project root).
# tensor_file_bench PROGRAM VARIABLE SAVE LOAD builds the release PROGRAM,
# runs it three times over a temporary file (named to it by VARIABLE,
# removed on exit) and sets file, save and load: the file and the median
# MB/s of the benchmarks SAVE and LOAD.
tensor_file_bench() {
  local program=$1 variable=$2 build=${ZEVO_BUILD_DIR:-build/release} out
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" --target "$program" >/dev/null
  file=$(mktemp "/tmp/zevo_${program}_XXXXXX")
  trap 'rm -f "$file"' EXIT
  out=$(env "$variable=$file" "$build/bin/$program" --benchmark_repetitions=3 --benchmark_format=csv 2>/dev/null)
  save=$(tensor_file_rate "$3" <<<"$out")
  load=$(tensor_file_rate "$4" <<<"$out")
}

tensor_file_rate() {
  awk -F, -v name="$1" '$1 ~ "\"" name "/real_time_median\"" {printf "%.1f", $6/1e6}'
}
