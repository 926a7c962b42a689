#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the analyzer. With no instrument
# attached it starts the instrument simulator on a pseudo-terminal and points the
# analyzer at it. Without a display the analyzer runs offscreen (it says so).
#   scripts/run.sh                 analyzer against the simulator
#   scripts/run.sh --port 7        analyzer on COM7 (a real instrument); any analyzer options
#   scripts/run.sh recorder        modbus-recorder against the simulator's Modbus bus
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build"
"$root/scripts/build.sh" "$build" -DPA_BUILD_TESTS=OFF
bin="$build/bin"

if [ "${1:-}" = "recorder" ]; then
  # The recorder against the simulator's Modbus bus, registered as COM7 (the recorder's
  # USB device), with the demonstration settings in a copy of their own.
  shift
  link="$(mktemp -u /tmp/bus-sim.XXXXXX)"
  settings="$(mktemp /tmp/recorder-demo.XXXXXX.ini)"
  cp "$root/recorder/data/demo-SysSet.ini" "$settings"
  "$bin/instrument-sim" --bus --link "$link" --baud 115200 --register 7 &
  sim=$!
  trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$settings"' EXIT
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  [ -e "$link" ] || { echo "run.sh: the bus simulator did not start" >&2; exit 1; }
  echo "run.sh: simulated Modbus bus (slaves 1-12) on $link, registered as COM7; settings in $settings"
  "$bin/modbus-recorder" --settings "$settings" "$@"
  exit $?
fi

if [ $# -gt 0 ]; then
  exec "$bin/power-analyzer" "$@"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display found; the analyzer runs offscreen (set DISPLAY, or use xvfb-run to watch it)."
fi

link="$(mktemp -u /tmp/instrument-sim.XXXXXX)"
# The simulator registers itself as COM7, the instrument's USB serial port, so the
# analyzer's port search finds it as it finds the real instrument.
"$bin/instrument-sim" --link "$link" --baud 115200 --register 7 &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
if [ ! -e "$link" ]; then
  echo "run.sh: the instrument simulator did not start" >&2
  exit 1
fi
echo "run.sh: simulated instrument on $link, registered as COM7"
"$bin/power-analyzer" --port 7 --baud 115200
