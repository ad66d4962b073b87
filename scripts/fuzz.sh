#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60), as many at once as
# there are processors (FUZZ_JOBS overrides), and prints a table: target,
# executions, coverage, crashes. Exits non-zero when any target found a crash,
# a leak, a time-out (-timeout=10) or ran out of memory.
#
# Usage: bash scripts/fuzz.sh [SECONDS]
# Builds the fuzz targets and their seeds into ./build first (clang needed).
# What a target finds is kept in build/fuzz/artifacts/, its grown corpus in
# build/fuzz/corpus/<target>/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
jobs="${FUZZ_JOBS:-$(nproc)}"
build="$here/build"
fuzz="$build/fuzz"

"$here/scripts/deps.sh" --tests
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DORVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvane_fuzz fuzz_seeds_written
if [ ! -s "$fuzz/targets.txt" ]; then
  echo "no fuzz targets were configured (is clang with its fuzzer runtime installed?)" >&2
  exit 1
fi

logs="$fuzz/logs"
rm -rf "$logs"
mkdir -p "$logs" "$fuzz/artifacts"

run_target() {
  local name="$1" max_len="$2"
  shift 2
  local artifacts="$fuzz/artifacts/$name-"
  rm -f "$artifacts"*
  set +e
  "$fuzz/$name" -max_total_time="$seconds" -timeout=10 -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$@" >"$logs/$name.log" 2>&1
  echo $? >"$logs/$name.status"
}

while read -r name max_len folders; do
  [ -n "$name" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  # shellcheck disable=SC2086  # the folders are one word each
  run_target "$name" "$max_len" $folders &
done <"$fuzz/targets.txt"
wait

failed=0
printf '%-26s %14s %10s %8s\n' target executions coverage crashes
while read -r name _; do
  [ -n "$name" ] || continue
  log="$logs/$name.log"
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  crashes="$(find "$fuzz/artifacts" -maxdepth 1 -name "$name-*" | wc -l)"
  status="$(cat "$logs/$name.status")"
  if [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi
  [ "$crashes" -eq 0 ] || failed=1
  printf '%-26s %14s %10s %8s\n' "$name" "${executions:-?}" "${coverage:-?}" "$crashes"
done <"$fuzz/targets.txt"

if [ "$failed" -ne 0 ]; then
  echo "fuzzing found problems: see $logs/ and $fuzz/artifacts/" >&2
  exit 1
fi
