#!/usr/bin/env bash
# Checks a built package: its contents list the programs, every data file, the desktop
# entries, icons, manual pages and the port rule; unpacked into a scratch root
# (dpkg-deb -x), the programs run from there, find their data in the unpacked share
# folder, measure the unpacked simulator and draw the measurement. Where lintian is
# installed, it must find nothing to warn about.
#   packaging/check-package.sh PACKAGE.deb
set -euo pipefail
root_src="$(cd "$(dirname "$0")/.." && pwd)"
deb="${1:?usage: check-package.sh PACKAGE.deb}"
command -v dpkg-deb >/dev/null || { echo "check-package: dpkg-deb is missing" >&2; exit 1; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok:   $*"; }

contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|')"
has() { grep -qx -- "$1" <<<"$contents"; }
need() { if has "$1"; then ok "contains $1"; else fail "missing $1"; fi; }

need /usr/bin/power-analyzer
need /usr/bin/instrument-sim
need /usr/share/applications/power-analyzer.desktop
need /usr/share/icons/hicolor/scalable/apps/power-analyzer.svg
need /usr/lib/udev/rules.d/60-vexlo-tqx4870.rules
need /usr/share/doc/power-analyzer/Manual.pdf
need /usr/share/man/man1/power-analyzer.1.gz
need /usr/share/man/man1/instrument-sim.1.gz
if has /usr/bin/setup; then fail "the medium's launcher is in the package"; else ok "no /usr/bin/setup"; fi
recorder=0
if has /usr/bin/modbus-recorder; then
  recorder=1
  need /usr/share/applications/modbus-recorder.desktop
  need /usr/share/icons/hicolor/scalable/apps/modbus-recorder.svg
  need /usr/share/man/man1/modbus-recorder.1.gz
  # The charts' pen images, drawn at build time.
  for pen in green red blue maroon yellow red2 olive teal purple lime aqua highlight; do
    need "/usr/share/modbus-recorder/PenData/$pen.dat"
  done
fi

# Every data file of the source tree is somewhere in the package.
cd "$root_src"
for f in SysSet.ini Language/*.ini Parameter.txt Unit.txt PenData/*; do
  [ -e "$f" ] || continue
  if grep -q -- "/$f\$" <<<"$contents"; then ok "data file $f"; else fail "data file $f is not in the package"; fi
done
cd - >/dev/null

scratch="$(mktemp -d /tmp/check-package.XXXXXX)"
sim=""
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$scratch/root"
bin="$scratch/root/usr/bin"
share="$scratch/root/usr/share/power-analyzer"
# A home of its own, so nothing of the user's settings is read or written.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

if out="$("$bin/power-analyzer" --version)"; then ok "power-analyzer --version: $out"; else fail "power-analyzer --version"; fi
help="$("$bin/power-analyzer" --help || true)"
grep -qF "Language files: $share/Language" <<<"$help" && ok "language files found in the unpacked share folder" ||
  fail "language files not taken from $share: $(grep 'Language files' <<<"$help")"
grep -qF "until then the settings of $share/SysSet.ini" <<<"$help" && ok "shipped settings found in the unpacked share folder" ||
  fail "shipped settings not taken from $share: $(grep 'Settings file' <<<"$help")"

"$bin/instrument-sim" --link "$scratch/instrument" --steady >/dev/null 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$scratch/instrument" ] && break; sleep 0.1; done
if "$bin/power-analyzer" measure --port "$scratch/instrument" --count 1 --out "$scratch/m.kqm3" >"$scratch/measure.txt" 2>&1; then
  ok "measured the unpacked simulator: $(tail -n 1 "$scratch/measure.txt")"
else
  fail "measure against the unpacked simulator: $(cat "$scratch/measure.txt")"
fi
if [ -s "$scratch/m.kqm3" ] && "$bin/power-analyzer" render "$scratch/m.kqm3" --out "$scratch/m.png" &&
   [ "$(stat -c %s "$scratch/m.png")" -gt 10000 ]; then
  ok "render drew the measurement ($(stat -c %s "$scratch/m.png") bytes)"
  [ -n "${PA_KEEP_RENDER:-}" ] && cp "$scratch/m.png" "$PA_KEEP_RENDER"
else
  fail "render"
fi

if [ "$recorder" = 1 ]; then
  if "$bin/modbus-recorder" --help >/dev/null; then ok "modbus-recorder --help"; else fail "modbus-recorder --help"; fi
fi

if command -v desktop-file-validate >/dev/null; then
  for f in "$scratch"/root/usr/share/applications/*.desktop; do
    desktop-file-validate "$f" && ok "valid $(basename "$f")" || fail "desktop entry $(basename "$f")"
  done
fi

if command -v lintian >/dev/null; then
  # Errors and warnings fail; notes given for information do not.
  if findings="$(lintian --fail-on error,warning "$deb" 2>&1)"; then
    ok "lintian: nothing to warn about"
  else
    fail "lintian: $findings"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "check-package: $failures check(s) failed" >&2
  exit 1
fi
echo "check-package: all checks passed"
