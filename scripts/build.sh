#!/usr/bin/env bash
# Configures and builds into a build folder: scripts/build.sh [BUILD_DIR] [extra cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Absolute, since the compilers (and the cache's statistics log) run inside it.
build="$(realpath -m "${1:-$root/build}")"
shift || true
launcher=()
if command -v ccache >/dev/null; then
  # Paths under the source folder are hashed relative to it, so another clone of the
  # project on this machine reuses what this one compiled.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Ninja where it is installed, unless the folder was configured for another generator.
generator=()
if command -v ninja >/dev/null; then
  if [ ! -f "$build/CMakeCache.txt" ] || grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
    generator=(-G Ninja)
  fi
fi

# This build's cache hits and misses, from a log of its own (other builds on the machine
# do not count).
stats_log="$build/ccache-stats.log"
if [ ${#launcher[@]} -gt 0 ]; then
  mkdir -p "$build"
  rm -f "$stats_log"
  export CCACHE_STATSLOG="$stats_log"
fi

cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ ${#launcher[@]} -gt 0 ]; then
  hits=0 misses=0
  if [ -f "$stats_log" ]; then
    hits=$(grep -cE '^(direct|preprocessed)_cache_hit$' "$stats_log" || true)
    misses=$(grep -cx 'cache_miss' "$stats_log" || true)
  fi
  echo "ccache: $hits of $((hits + misses)) compiles came from the cache ($misses compiled)" >&2
fi
