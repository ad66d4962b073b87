#!/usr/bin/env bash
# Builds the tree with AddressSanitizer + UndefinedBehaviorSanitizer into
# ./build-asan and with ThreadSanitizer into ./build-tsan, and runs the unit
# and window tests of each. Every report ends the process that made it with a
# failure status (undefined behaviour included), which fails its test: the
# tests check the status of every program they start. Reports that a runtime
# writes to its log_path, build-<name>/sanitizer-reports/, are printed and
# fail the run too. Exits non-zero when a test failed or a report was written.
#
# Usage: bash scripts/sanitize.sh [asan|tsan]   (both by default)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -gt 0 ] || set -- asan tsan

"$here/scripts/deps.sh" --tests

failed=0

run_variant() {
  local name="$1" flags="$2"
  local build="$here/build-$name"
  local reports="$build/sanitizer-reports"
  echo "== $name: building into $build"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_FUZZ_TARGETS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$build" -j "$(nproc)"
  rm -rf "$reports"
  mkdir -p "$reports"
  echo "== $name: running the unit and window tests"
  (
    cd "$build"
    export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$here/scripts/sanitize/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
    export TSAN_OPTIONS="log_path=$reports/tsan:halt_on_error=1:second_deadlock_stack=1"
    # GLib, GTK and WebKit are built without ThreadSanitizer and hand memory
    # between their threads through futexes and atomics it cannot see: the
    # memory calls they make are not checked (their locks still count).
    TSAN_OPTIONS+=":ignore_noninstrumented_modules=1"
    TSAN_OPTIONS+=":suppressions=$here/scripts/sanitize/tsan.supp:print_suppressions=0"
    # GLib's slice allocator hands blocks between threads out of sight of
    # ThreadSanitizer; plain malloc it can follow.
    if [ "$name" = tsan ]; then export G_SLICE=always-malloc; fi
    ctest -L 'unit|window' --output-on-failure -j "$(nproc)" --timeout 900
  ) || failed=1
  if compgen -G "$reports/*" >/dev/null; then
    failed=1
    for report in "$reports"/*; do
      echo "== sanitizer report $report"
      cat "$report"
    done
  else
    echo "== $name: no sanitizer report"
  fi
}

# A number converted to an integer it does not fit is checked too: GCC's
# "undefined" leaves that check out.
common="-fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow"
for variant in "$@"; do
  case "$variant" in
    asan) run_variant asan "-fsanitize=address,undefined,float-cast-overflow $common" ;;
    tsan) run_variant tsan "-fsanitize=thread,undefined,float-cast-overflow $common" ;;
    *) echo "unknown variant $variant (asan or tsan)" >&2; exit 2 ;;
  esac
done
exit "$failed"
