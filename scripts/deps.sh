#!/usr/bin/env bash
# Installs what is missing: by default what building and running the program
# needs; with --tests also what the tests, the fuzz targets, the benchmarks
# and the checks add.
#
# Usage: bash scripts/deps.sh [--tests]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

tests=0
case "${1:-}" in
  "") ;;
  --tests) tests=1 ;;
  *) echo "unknown option $1 (--tests)" >&2; exit 2 ;;
esac

# The program: its compiler and libraries, the packager (dpkg-dev, file).
packages=(
  build-essential cmake pkg-config dpkg-dev file
  libgtk-3-dev libwebkit2gtk-4.1-dev gir1.2-webkit2-4.1
  libayatana-appindicator3-dev
  libcurl4-openssl-dev libidn2-dev libssl-dev libsodium-dev libzip-dev libbrotli-dev
  rapidjson-dev nlohmann-json3-dev libspdlog-dev libasio-dev libutfcpp-dev
)
# A window without a display opens under Xvfb.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  packages+=(xvfb xauth)
fi
if [ "$tests" -eq 1 ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    webkit2gtk-driver xvfb xauth libpng-dev dbus-daemon
    openbox x11-utils xdotool
    minisign curl poppler-utils lintian
    clang libclang-rt-14-dev clang-format clang-tidy
  )
fi
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi

# Front-end packages (the build runs Vite; the tests Vitest), reinstalled when
# the lock file changed.
cd "$here/web"
stamp=node_modules/.orvane-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
