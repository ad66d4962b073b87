#!/usr/bin/env bash
# The Debian package that `cpack -G DEB` makes from the build: its file name,
# control fields and files, read with dpkg-deb, and lintian's verdict: no
# error, and no direct use of dpkg's database. Nothing is installed.
# Usage: deb_package_test.sh <build folder> <version>
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb="$out/orvane_${version}_${arch}.deb"
[ -f "$deb" ] || { ls -l "$out"; fail "no orvane_${version}_${arch}.deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "Maintainer without an address: $(field Maintainer)"
[[ "$(field Description)" == "desktop edition of the Orvane business suite"* ]] || fail "Description: $(field Description)"
# Native update needs a handler for the downloaded package; one is recommended.
for handler in gdebi gnome-software plasma-discover; do
  [[ " $(field Recommends) |" == *" $handler |"* ]] || fail "Recommends lacks $handler: $(field Recommends)"
done
depends=$(field Depends)
for library in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libglib2.0-0 libcurl4 libsodium23 libzip4 libbrotli1; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends lacks $library: $depends"
done

files=$(dpkg-deb -c "$deb")
expect_file() {
  echo "$files" | grep -Eq "^$1 .* \\./$2\$" || { echo "$files" >&2; fail "no $2 with mode $1"; }
}
expect_file '-rwxr-xr-x' usr/bin/orvane
expect_file '-rw-r--r--' usr/share/applications/orvane.desktop
expect_file '-rw-r--r--' usr/share/icons/hicolor/256x256/apps/orvane.png
expect_file '-rw-r--r--' usr/share/doc/orvane/copyright
expect_file '-rw-r--r--' usr/share/doc/orvane/changelog.gz
expect_file '-rw-r--r--' usr/share/man/man1/orvane.1.gz
! echo "$files" | grep -q 'orvane-test' || fail "the test build is in the package"

dpkg-deb -x "$deb" "$out/root"
entry="$out/root/usr/share/applications/orvane.desktop"
grep -qx 'Exec=orvane' "$entry" || fail "the .desktop entry does not start orvane"
grep -qx 'Icon=orvane' "$entry" || fail "the .desktop entry does not name the icon"
grep -qx 'Type=Application' "$entry" || fail "the .desktop entry is not an application"
file -b "$out/root/usr/share/icons/hicolor/256x256/apps/orvane.png" | grep -q '^PNG image data, 256 x 256' || fail "icon"
file -b "$out/root/usr/bin/orvane" | grep -q 'ELF .* executable\|ELF .* pie executable' || fail "executable"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$out/root/usr/share/doc/orvane/copyright" || fail "the copyright file is not machine-readable"

# Errors fail; so does reading dpkg's database behind dpkg-query's back.
command -v lintian >/dev/null || fail "lintian is missing: bash scripts/deps.sh --tests"
lintian --no-cfg --fail-on error "$deb" >"$out/lintian.log" 2>&1 ||
  { cat "$out/lintian.log"; fail "lintian found errors"; }
! grep -q 'uses-dpkg-database-directly' "$out/lintian.log" || { cat "$out/lintian.log"; fail "lintian"; }
cat "$out/lintian.log"
echo "ok: $(basename "$deb")"
