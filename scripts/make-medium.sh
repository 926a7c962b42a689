#!/usr/bin/env bash
# Makes the installation medium in a folder: builds the programs and the manual,
# packages them, and lays the files out as the launcher expects them.
#   scripts/make-medium.sh OUTDIR [BUILD_DIR]
#
#   OUTDIR/setup                                          the launcher
#   OUTDIR/Applications/TQX4870_PLUS Power analyzer.deb   the software package
#   OUTDIR/Drivers/60-vexlo-tqx4870.rules                 the instrument's port rule
#   OUTDIR/Manual.pdf                                     the user manual
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: make-medium.sh OUTDIR [BUILD_DIR]}"
build="${2:-$root/build-medium}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPA_BUILD_TESTS=OFF -DPA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -B "$build/packages" >/dev/null
debs=("$build"/packages/power-analyzer_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "make-medium: the package was not made" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out/Applications" "$out/Drivers"
cp "${debs[0]}" "$out/Applications/TQX4870_PLUS Power analyzer.deb"
cp "$root/packaging/60-vexlo-tqx4870.rules" "$out/Drivers/60-vexlo-tqx4870.rules"
cp "$build/Manual.pdf" "$out/Manual.pdf"
install -m 755 -s "$build/bin/setup" "$out/setup"
echo "make-medium: $out ($(basename "${debs[0]}") as Applications/TQX4870_PLUS Power analyzer.deb)"
