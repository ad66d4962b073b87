#!/usr/bin/env bash
# Builds Orvane and opens its window; under Xvfb when there is no display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running Orvane under Xvfb (1920x1080)"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$here/build/orvane"
fi
exec "$here/build/orvane"
