#!/usr/bin/env bash
# Screenshots of the recorder's settings window (register columns, mixed types) and
# port window (a TCP device) under Xvfb: scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
# Needs the tests built (scripts/build.sh); writes channel-settings.png and
# port-window-tcp.png into OUT_DIR (default docs/screenshots).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs/screenshots}"
display="${DISPLAY_NUMBER:-:81}"
mkdir -p "$out"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
# The server takes a moment to accept clients: try until the windows come up.
for try in $(seq 20); do
  sleep 0.5
  if DISPLAY="$display" XAUTHORITY=/dev/null QT_QPA_PLATFORM=xcb PA_SCREENSHOT_DIR="$out" \
       "$build/bin/recorder_tests" --gtest_filter='ChannelsWindow.*' >/dev/null 2>&1; then
    break
  fi
  [ "$try" -lt 20 ] || { echo "screenshots.sh: the windows did not come up on $display" >&2; exit 1; }
done
ls -l "$out"/channel-settings.png "$out"/port-window-tcp.png
