#!/bin/sh
# Installs the build under a fresh prefix and checks the layout: the
# application folder with the program, the reference vendor service, cfg/ and
# the icon, the desktop entry pointing at that program, the icon in the icon
# theme and the AppStream metainfo; and that installing wrote nothing into the
# build folder but CMake's own record of what it installed.
# Usage: install_check.sh <build folder>
set -eu
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
touch "$prefix/.started"
cmake --install "$build" --prefix "$prefix" >/dev/null
app="$prefix/lib/marovi"
fail() { echo "install: $*" >&2; exit 1; }
[ -x "$app/marovi" ] || fail "no program in $app"
[ -x "$app/vendor-service" ] || fail "no vendor service in $app"
[ -d "$app/cfg" ] || fail "no cfg/ in $app"
[ -s "$app/marovi.png" ] || fail "no icon in $app"
head -c 8 "$app/marovi.png" | od -An -c | grep -q 'P   N   G' || fail "the icon is not a PNG file"
[ -s "$prefix/share/icons/hicolor/256x256/apps/marovi.png" ] || fail "no icon in the theme"
entry="$prefix/share/applications/marovi.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx '\[Desktop Entry\]' "$entry" || fail "the entry has no [Desktop Entry] group"
grep -qx "Exec=\"$app/marovi\"" "$entry" || fail "Exec does not name the installed program"
grep -qx 'Icon=marovi' "$entry" || fail "Icon is not marovi"
grep -qx 'Type=Application' "$entry" || fail "Type is not Application"
[ -s "$prefix/share/metainfo/org.marovi.Marovi.metainfo.xml" ] || fail "no metainfo"
# Nothing else was installed.
count=$(find "$prefix" -type f ! -name .started | wc -l)
[ "$count" -eq 6 ] || fail "expected 6 files, found $count: $(find "$prefix" -type f)"
written=$(find "$build" -maxdepth 1 -type f -newer "$prefix/.started" ! -name install_manifest.txt)
[ -z "$written" ] || fail "installing wrote into the build folder: $written"
echo "installed layout is complete"
