#!/bin/sh
# Installs the build under a fresh prefix and validates what desktops read:
#   entry     the desktop entry, with Debian's desktop-file-validate (any
#             error, warning or hint fails);
#   metainfo  the AppStream metainfo, with appstreamcli, alone and together
#             with the entry and icon it names.
# Usage: desktop_check.sh <build folder> entry|metainfo
set -eu
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "desktop: $*" >&2; exit 1; }
case "$2" in
entry)
    entry="$prefix/share/applications/marovi.desktop"
    [ -f "$entry" ] || fail "no desktop entry"
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
    [ -z "$report" ] || fail "desktop-file-validate: $report"
    ;;
metainfo)
    metainfo="$prefix/share/metainfo/org.marovi.Marovi.metainfo.xml"
    [ -f "$metainfo" ] || fail "no metainfo"
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate failed"
    appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree failed"
    ;;
*)
    fail "unknown check: $2"
    ;;
esac
