#!/usr/bin/env bash
# Builds the program (only `orvane` and what it embeds) and opens its window;
# under Xvfb when there is no display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" --product
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: Orvane runs on a virtual display (Xvfb, 1920x1080), its window cannot be seen; Ctrl+C ends it"
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$here/build/orvane"
fi
exec "$here/build/orvane"
