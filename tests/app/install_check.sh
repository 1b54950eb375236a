#!/bin/sh
# Installs the build under a fresh prefix and checks the layout: the
# application folder with the program, the reference vendor service, cfg/ and
# the icon, the command bin/marovi, the desktop entry pointing at that
# program, the icon in the icon theme, the AppStream metainfo, the manual
# page and the documents of both packages; and that installing wrote nothing
# into the build folder but CMake's own record of what it installed.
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
[ -s "$prefix/share/metainfo/org.marovi.marovi.metainfo.xml" ] || fail "no metainfo"
[ "$(readlink "$prefix/bin/marovi")" = ../lib/marovi/marovi ] ||
    fail "bin/marovi is not a link to ../lib/marovi/marovi"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$prefix/bin/marovi" --version) ||
    fail "bin/marovi --version failed"
echo "$version" | grep -q '^marovi [0-9]' || fail "bin/marovi --version says: $version"
man=$(gzip -dc "$prefix/share/man/man1/marovi.1.gz") || fail "the manual page is not gzip"
echo "$man" | grep -q '^\.TH MAROVI 1' || fail "the manual page has no .TH MAROVI 1"
# Nothing else was installed; the distributor's file in /etc belongs to the
# Debian package's layout only.
(cd "$prefix" && find . ! -type d ! -name .started | sort) >"$prefix/.found"
sort >"$prefix/.expected" <<'LIST'
./bin/marovi
./lib/marovi/marovi
./lib/marovi/marovi.png
./lib/marovi/vendor-service
./share/applications/marovi.desktop
./share/doc/marovi-vendor-service/changelog.Debian.gz
./share/doc/marovi-vendor-service/copyright
./share/doc/marovi/changelog.Debian.gz
./share/doc/marovi/copyright
./share/icons/hicolor/256x256/apps/marovi.png
./share/man/man1/marovi.1.gz
./share/metainfo/org.marovi.marovi.metainfo.xml
LIST
grep -v '^\./\.\(found\|expected\)$' "$prefix/.found" | diff "$prefix/.expected" - >&2 ||
    fail "the installed files differ"
written=$(find "$build" -maxdepth 1 -type f -newer "$prefix/.started" ! -name install_manifest.txt)
[ -z "$written" ] || fail "installing wrote into the build folder: $written"
echo "installed layout is complete"
