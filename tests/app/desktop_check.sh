#!/bin/sh
# Installs the build under a fresh prefix and validates what desktops read:
#   entry     the desktop entry, with Debian's desktop-file-validate (any
#             error, warning or hint fails);
#   metainfo  the AppStream metainfo, with appstreamcli --pedantic (any
#             message fails), alone and together with the entry and icon it
#             names.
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
    metainfo="$prefix/share/metainfo/org.marovi.marovi.metainfo.xml"
    [ -f "$metainfo" ] || fail "no metainfo"
    report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) ||
        fail "appstreamcli validate: $report"
    echo "$report" | grep -q '^[EWIP]:' && fail "appstreamcli validate: $report"
    report=$(appstreamcli validate-tree --pedantic --no-net "$prefix" 2>&1) ||
        fail "appstreamcli validate-tree: $report"
    echo "$report" | grep -q '^[EWIP]:' && fail "appstreamcli validate-tree: $report"
    # The content rating, an https homepage and the launchable.
    grep -q '<content_attribute id="money-gambling">intense</content_attribute>' "$metainfo" ||
        fail "no money-gambling rating"
    grep -q '<url type="homepage">https://' "$metainfo" || fail "no https homepage"
    grep -q '<launchable type="desktop-id">marovi.desktop</launchable>' "$metainfo" ||
        fail "the launchable is not marovi.desktop"
    ;;
*)
    fail "unknown check: $2"
    ;;
esac
