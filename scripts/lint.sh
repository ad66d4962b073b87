#!/usr/bin/env bash
# Checks the C++ sources against .clang-format (no file is changed) and runs
# clang-tidy with .clang-tidy over every source file of the project in
# build/compile_commands.json (configured first when missing).
#
# Usage: bash scripts/lint.sh [format|tidy]   (both by default)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
[ $# -gt 0 ] || set -- format tidy

failed=0
for step in "$@"; do
  case "$step" in
    format)
      echo "== clang-format"
      git ls-files -z -- '*.cc' '*.h' | xargs -0 -r clang-format --dry-run --Werror || failed=1
      ;;
    tidy)
      echo "== clang-tidy"
      # A build folder that scripts/run.sh made holds the program alone.
      if [ ! -f build/compile_commands.json ] || grep -qx 'ORVANE_BUILD_TESTS:BOOL=OFF' build/CMakeCache.txt; then
        cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DORVANE_BUILD_TESTS=ON >/dev/null
        # Generated sources must exist before they can be analysed.
        cmake --build build -j "$(nproc)"
      fi
      # The project's own sources: not the generated tables in build/.
      run-clang-tidy -quiet -p build -j "$(nproc)" "^$here/(src|config|tools|tests|bench)/.*\.cc$" \
        >build/clang-tidy.log 2>&1 || true
      # run-clang-tidy always asks for colour: read the log without it.
      sed -i 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log
      if grep -E '(warning|error): .*\[[a-z0-9.,-]+\]$' build/clang-tidy.log; then
        failed=1
      fi
      ;;
    *) echo "unknown step $step (format or tidy)" >&2; exit 2 ;;
  esac
done
exit "$failed"
