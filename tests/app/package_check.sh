#!/bin/sh
# Builds the Debian package into a temporary folder and checks it: the files
# it holds, that every shared library the programs link comes from a package
# it depends on, and that the programs start from an unpacked copy.
# Usage: package_check.sh <build folder>
set -eu
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
client=""
cleanup() {
    if [ -n "$client" ]; then
        kill "$client" 2>/dev/null || true
        wait "$client" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
set -- "$work"/marovi_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one marovi_*.deb, found: $*"
deb="$1"
[ "$(dpkg-deb -f "$deb" Package)" = marovi ] || fail "the package is not named marovi"

# Contents.
dpkg-deb -c "$deb" | awk '{ print $NF }' >"$work/contents"
for path in ./usr/lib/marovi/marovi ./usr/lib/marovi/vendor-service ./usr/lib/marovi/cfg/ \
    ./usr/lib/marovi/marovi.png ./usr/share/applications/marovi.desktop \
    ./usr/share/icons/hicolor/256x256/apps/marovi.png \
    ./usr/share/metainfo/org.marovi.Marovi.metainfo.xml; do
    grep -qx "$path" "$work/contents" || fail "no $path in the package"
done
files=$(dpkg-deb -c "$deb" | grep -c '^-') || true
[ "$files" -eq 6 ] || fail "expected 6 files, found $files: $(dpkg-deb -c "$deb" | grep '^-')"

# Dependencies: each library that the programs link is in a package named in
# Depends, so that installing the package pulls it in.
depends="$(dpkg-deb -f "$deb" Depends)"
[ -n "$depends" ] || fail "no Depends"
names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:.*//; s/ //g')
for package in libqt6webenginecore6-bin qt6-qpa-plugins qt6-wayland; do
    echo "$names" | grep -qx "$package" || fail "Depends lacks $package: $depends"
done
dpkg-deb -x "$deb" "$work/root"
app="$work/root/usr/lib/marovi"
for program in "$app/marovi" "$app/vendor-service"; do
    ldd "$program" >"$work/ldd"
    readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | while read -r soname; do
        library=$(awk -v name="$soname" '$1 == name && $2 == "=>" { print $3 }' "$work/ldd")
        [ -n "$library" ] || fail "$(basename "$program") finds no $soname"
        owner=$(dpkg-query -S "$library" 2>/dev/null ||
            dpkg-query -S "$(readlink -f "$library")" 2>/dev/null) ||
            fail "no package holds $library"
        owner=$(echo "$owner" | head -n1 | sed 's/:.*//')
        echo "$names" | grep -qx "$owner" ||
            fail "$(basename "$program") links $soname from $owner, which Depends lacks: $depends"
    done
done

# The desktop entry starts the installed program.
grep -qx 'Exec="/usr/lib/marovi/marovi"' "$app/../../share/applications/marovi.desktop" ||
    fail "the desktop entry does not start /usr/lib/marovi/marovi"

# The programs start from the unpacked copy.
"$app/vendor-service" --help >/dev/null || fail "vendor-service --help failed"
QT_QPA_PLATFORM=offscreen "$app/marovi" >"$work/client.log" 2>&1 &
client=$!
sleep 2
kill -0 "$client" 2>/dev/null || { cat "$work/client.log" >&2; fail "the client ended at once"; }
echo "the package is complete"
