#!/usr/bin/env bash
# Builds the Debian package from a build tree whose programs are already built, then checks the
# files it holds, the packages it depends on and its desktop entry.
#   check-package.sh <build-dir>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, found ${#debs[@]}"
deb=${debs[0]}

# Exactly these files, nothing else (no headers, libraries, tests or build leftovers).
expected="./usr/bin/kelvara
./usr/bin/kelvara-cli
./usr/bin/km7240-sim
./usr/lib/udev/rules.d/70-kelvara.rules
./usr/share/applications/kelvara.desktop
./usr/share/icons/hicolor/128x128/apps/kelvara.png
./usr/share/icons/hicolor/256x256/apps/kelvara.png
./usr/share/icons/hicolor/48x48/apps/kelvara.png
./usr/share/icons/hicolor/64x64/apps/kelvara.png
./usr/share/icons/hicolor/scalable/apps/kelvara.svg"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
if [ "$files" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$files") >&2 || true
  fail "unexpected file list"
fi
awk '$1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" {bad=1} END {exit bad}' <<<"$listing" ||
  fail "a program is not executable"

# Runtime libraries only: what the programs link against, none of the development packages.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libftdi1-2 libusb-1.0-0 libqt6widgets6 libspdlog; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed"
done
if grep -Eq -- '-dev\b|-dev |cmake|gtest|benchmark' <<<"$depends"; then fail "Depends names a build-time package"; fi

# The maintainer scripts that reload udev's rules are there.
info=$(dpkg-deb -I "$deb")
grep -q ' postinst ' <<<"$info" || fail "no postinst"
grep -q ' postrm ' <<<"$info" || fail "no postrm"

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/kelvara.desktop" || fail "desktop entry rejected"
grep -qx 'Name=Kelvara' "$work/root/usr/share/applications/kelvara.desktop" || fail "desktop entry name"
grep -qx 'Categories=Science;Electronics;' "$work/root/usr/share/applications/kelvara.desktop" || fail "categories"
for size in 48 64 128 256; do
  kind=$(file "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/kelvara.png")
  grep -q "PNG image data, $size x $size" <<<"$kind" ||
    fail "icon $size is not a ${size}x${size} PNG"
done
echo "package check: $(basename "$deb") ok"
