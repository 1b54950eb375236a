#!/bin/sh
# Builds the Debian packages into a temporary folder and checks them.
#   contents  the two packages, marovi (the client) and marovi-vendor-service
#             (the reference vendor service): the files each holds, the
#             configuration file, that every shared library a program links
#             comes from a package its own package depends on and that the
#             client depends on nothing only the service links; then that
#             the programs start from an unpacked copy, the command
#             /usr/bin/marovi included;
#   lintian   Debian's package checker finds nothing on either package: no
#             error, warning or info tag (overrides, with their reasons,
#             are in packaging/lintian/).
# Usage: package_check.sh <build folder> contents|lintian
set -eu
build="$(cd "$1" && pwd)"
mode="${2:-contents}"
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
debs=$(cd "$work" && ls ./*.deb | sed 's|^\./||' | sed 's/_.*//' | sort | tr '\n' ' ')
[ "$debs" = "marovi marovi-vendor-service " ] ||
    fail "expected the packages marovi and marovi-vendor-service, found: $debs"
clientDeb=$(ls "$work"/marovi_*.deb)
serviceDeb=$(ls "$work"/marovi-vendor-service_*.deb)

if [ "$mode" = lintian ]; then
    command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh)"
    status=0
    lintian -I "$clientDeb" "$serviceDeb" >"$work/lintian.log" 2>"$work/lintian.err" ||
        status=$?
    if [ "$status" -ne 0 ] || grep -q '^[EWI]:' "$work/lintian.log"; then
        cat "$work/lintian.log" "$work/lintian.err" >&2
        fail "lintian reports tags (exit status $status)"
    fi
    echo "lintian finds nothing on the packages"
    exit 0
fi
[ "$mode" = contents ] || fail "unknown check: $mode"

# Contents: each package's files, links and nothing else.
listing() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 ($7 == "->" ? " -> " $8 : "") }' | sort
}
listing "$clientDeb" >"$work/client.contents"
sort >"$work/client.expected" <<'LIST'
./etc/marovi/cfg.ini
./usr/bin/marovi -> ../lib/marovi/marovi
./usr/lib/marovi/marovi
./usr/lib/marovi/marovi.png
./usr/share/applications/marovi.desktop
./usr/share/doc/marovi/changelog.Debian.gz
./usr/share/doc/marovi/copyright
./usr/share/icons/hicolor/256x256/apps/marovi.png
./usr/share/lintian/overrides/marovi
./usr/share/man/man1/marovi.1.gz
./usr/share/metainfo/org.marovi.marovi.metainfo.xml
LIST
diff "$work/client.expected" "$work/client.contents" >&2 || fail "the client's files differ"
listing "$serviceDeb" >"$work/service.contents"
sort >"$work/service.expected" <<'LIST'
./usr/lib/marovi/vendor-service
./usr/share/doc/marovi-vendor-service/changelog.Debian.gz
./usr/share/doc/marovi-vendor-service/copyright
./usr/share/lintian/overrides/marovi-vendor-service
LIST
diff "$work/service.expected" "$work/service.contents" >&2 || fail "the service's files differ"

# The distributor's settings are a configuration file, which dpkg keeps
# over upgrades when edited.
dpkg-deb -e "$clientDeb" "$work/control"
[ "$(cat "$work/control/conffiles")" = /etc/marovi/cfg.ini ] ||
    fail "conffiles is not /etc/marovi/cfg.ini: $(cat "$work/control/conffiles" 2>&1)"

# Dependencies: each library that a program links is in a package its own
# package names in Depends, so that installing the package pulls it in.
dependsOf() {
    dpkg-deb -f "$1" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/:.*//; s/ //g' | sed '/^$/d'
}
dependsOf "$clientDeb" >"$work/client.depends"
dependsOf "$serviceDeb" >"$work/service.depends"
[ -s "$work/client.depends" ] || fail "the client has no Depends"
for package in libqt6webenginecore6-bin qt6-qpa-plugins qt6-wayland; do
    grep -qx "$package" "$work/client.depends" || fail "the client's Depends lacks $package"
done
# The package of each shared library that a program links directly.
linkedPackages() {
    ldd "$1" >"$work/ldd"
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | while read -r soname; do
        library=$(awk -v name="$soname" '$1 == name && $2 == "=>" { print $3 }' "$work/ldd")
        [ -n "$library" ] || fail "$(basename "$1") finds no $soname"
        owner=$(dpkg-query -S "$library" 2>/dev/null ||
            dpkg-query -S "$(readlink -f "$library")" 2>/dev/null) ||
            fail "no package holds $library"
        echo "$owner" | head -n1 | sed 's/:.*//'
    done >"$work/owners"
    sort -u "$work/owners"
}
dpkg-deb -x "$clientDeb" "$work/root"
dpkg-deb -x "$serviceDeb" "$work/root"
app="$work/root/usr/lib/marovi"
linkedPackages "$app/marovi" >"$work/client.links"
linkedPackages "$app/vendor-service" >"$work/service.links"
for side in client service; do
    while read -r package; do
        grep -qx "$package" "$work/$side.depends" ||
            fail "the $side links a library of $package, which its Depends lacks"
    done <"$work/$side.links"
done
# What only the service links stays out of the client's Depends.
comm -23 "$work/service.links" "$work/client.links" | while read -r package; do
    if grep -qx "$package" "$work/client.depends"; then
        fail "the client depends on $package, which only the service links"
    fi
done

# The desktop entry starts the installed program.
grep -qx 'Exec="/usr/lib/marovi/marovi"' "$work/root/usr/share/applications/marovi.desktop" ||
    fail "the desktop entry does not start /usr/lib/marovi/marovi"

# The programs start from the unpacked copy; the command answers without a
# display.
"$app/vendor-service" --help >/dev/null || fail "vendor-service --help failed"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$work/root/usr/bin/marovi" --version) ||
    fail "marovi --version failed"
[ "$version" = "marovi $(dpkg-deb -f "$clientDeb" Version | sed 's/-[^-]*$//')" ] ||
    fail "marovi --version says: $version"
QT_QPA_PLATFORM=offscreen "$app/marovi" >"$work/client.log" 2>&1 &
client=$!
sleep 2
kill -0 "$client" 2>/dev/null || { cat "$work/client.log" >&2; fail "the client ended at once"; }
echo "the packages are complete"
