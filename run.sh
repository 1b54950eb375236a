#!/usr/bin/env bash
# Builds Marovi and runs it against the bundled reference vendor service.
# Without a display it runs under Xvfb (screen MAROVI_SCREEN, default
# 1280x800x24), saves build/screenshot-start.png and build/screenshot.png, and
# ends. QT_SCALE_FACTOR=2 shows the window at 200 %.
set -euo pipefail
cd "$(dirname "$0")"
# Only what runs here: the client, the reference service and the screenshot
# taker (./test.sh builds everything).
bash scripts/build.sh marovi vendor-service screenshot

port=8417
service_pid=""
stop_service() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi
}
trap stop_service EXIT

if [ -x build/vendor-service ]; then
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "A service already answers on 127.0.0.1:$port; using it."
  else
    build/vendor-service --port "$port" --data build/service-data &
    service_pid=$!
    for _ in $(seq 50); do
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
      sleep 0.1
    done
  fi
fi

if [ -n "${DISPLAY:-}" ]; then
  build/marovi
  exit 0
fi

# No display: run on a virtual screen, take pictures of it, and end.
xvfb-run -a -s "-screen 0 ${MAROVI_SCREEN:-1280x800x24}" bash -c '
  build/marovi &
  client=$!
  # As soon as the window is up: the status line over the hidden page.
  for _ in $(seq 600); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"Marovi" && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  build/screenshot build/screenshot-start.png
  # A few seconds later: the plan page.
  sleep "${MAROVI_SHOT_DELAY:-6}"
  build/screenshot build/screenshot.png
  kill -TERM "$client" 2>/dev/null
  wait "$client" 2>/dev/null || true
'
echo "No display: the window ran under Xvfb. Screenshots:"
echo "  $PWD/build/screenshot-start.png (just after start)"
echo "  $PWD/build/screenshot.png (a few seconds later)"
