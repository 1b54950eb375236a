#!/bin/sh
# Runs a command as a client of its own headless Wayland compositor (weston),
# with a runtime folder of its own: WAYLAND_DISPLAY names the compositor and
# no X server is reachable.
# Usage: wayland_run.sh command [arguments...]
set -eu
runtime="$(mktemp -d)"
chmod 700 "$runtime"
compositor=""
cleanup() {
    if [ -n "$compositor" ]; then
        kill "$compositor" 2>/dev/null || true
        wait "$compositor" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$runtime"
unset DISPLAY
weston --backend=headless-backend.so --shell=kiosk-shell.so --socket=wayland-test \
    --idle-time=0 --width=1280 --height=1024 >"$runtime/weston.log" 2>&1 &
compositor=$!
tries=0
until [ -S "$runtime/wayland-test" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$compositor" 2>/dev/null; then
        cat "$runtime/weston.log" >&2
        echo "wayland: the compositor did not start" >&2
        exit 1
    fi
    sleep 0.1
done
export WAYLAND_DISPLAY=wayland-test
status=0
"$@" || status=$?
exit "$status"
