#!/usr/bin/env bash
# Checks the formatting, builds everything and runs every test suite; CTest's
# summary is printed last.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/deps.sh" --tests
bash "$here/scripts/lint.sh" format
"$here/scripts/build.sh"
cd "$here/build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
