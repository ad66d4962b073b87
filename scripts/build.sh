#!/usr/bin/env bash
# Configures and builds into ./build: everything (the program, the tests, the
# fuzz targets, the benchmarks); with --product only the program `orvane` and
# what it embeds.
#
# Usage: bash scripts/build.sh [--product]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
config=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}")
case "${1:-}" in
  "")
    cmake -S "$here" -B "$build" "${config[@]}" -DORVANE_BUILD_TESTS=ON >/dev/null
    cmake --build "$build" -j "$(nproc)"
    ;;
  --product)
    # A new build folder leaves the tests out; one that has them keeps them
    # configured, so that the next test run finds them.
    [ -f "$build/CMakeCache.txt" ] || config+=(-DORVANE_BUILD_TESTS=OFF)
    cmake -S "$here" -B "$build" "${config[@]}" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target orvane
    ;;
  *) echo "unknown option $1 (--product)" >&2; exit 2 ;;
esac
