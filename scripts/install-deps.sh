#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages; with --fuzz
# also clang and its libFuzzer runtime, for scripts/fuzz.sh.
# Non-interactive; does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  ccache                                   # compiles shared between build folders and clones
  ninja-build mold                         # a quicker build tool and linker
  qt6-base-dev libgl1-mesa-dev            # Qt 6 Widgets and PrintSupport
  libgtest-dev libgmock-dev                # unit tests
  libfftw3-dev                             # the FFT benchmark only
  xvfb xauth x11-apps imagemagick          # running the window without a display, screenshots
  fonts-wqy-microhei fonts-dejavu-core     # CJK texts must render
  mbpoll                                   # a third-party Modbus master for the simulator's tests
  python3-pymodbus                         # a third-party Modbus slave for the recorder's tests
  poppler-utils                            # looking at printed PDFs
  locales                                  # de_DE built by localedef: the decimal-comma tests
  dpkg-dev file                            # the Debian package: dpkg-shlibdeps finds its dependencies
  help2man                                 # the simulator's manual page, made from its --help
  libmosquitto-dev mosquitto mosquitto-clients  # publishing to MQTT; a real broker for its tests
)

case "${1:-}" in
  --fuzz) packages+=(clang libclang-rt-14-dev) ;;
  '') ;;
  -h|--help) echo "usage: scripts/install-deps.sh [--fuzz]"; exit 0 ;;
  *) echo "scripts/install-deps.sh: unknown option \"$1\"" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
