#!/bin/sh
# Installs the build under a fresh prefix and checks the layout: the
# application folder with the program, cfg/ and the icon, the desktop entry
# pointing at that program, and the icon in the icon theme.
# Usage: install_check.sh <build folder>
set -eu
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
app="$prefix/lib/marovi"
fail() { echo "install: $*" >&2; exit 1; }
[ -x "$app/marovi" ] || fail "no program in $app"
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
# Nothing else was installed.
count=$(find "$prefix" -type f | wc -l)
[ "$count" -eq 4 ] || fail "expected 4 files, found $count: $(find "$prefix" -type f)"
echo "installed layout is complete"
