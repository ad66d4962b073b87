#!/usr/bin/env bash
# Installs what the build, the program and the tests need, when it is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev gir1.2-webkit2-4.1 webkit2gtk-driver
  libayatana-appindicator3-dev
  xvfb xauth libpng-dev dbus-daemon
  openbox x11-utils xdotool
  libcurl4-openssl-dev libssl-dev libsodium-dev libzip-dev libbrotli-dev
  rapidjson-dev nlohmann-json3-dev libspdlog-dev libasio-dev libutfcpp-dev
  minisign file dpkg-dev curl poppler-utils
  clang libclang-rt-14-dev clang-format clang-tidy
)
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

# Front-end packages, reinstalled when the lock file changed.
cd "$here/web"
stamp=node_modules/.orvane-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
