#!/usr/bin/env bash
# Configures and builds into a build folder: scripts/build.sh [BUILD_DIR] [extra cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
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

# The cache's counters of hits and misses, summed.
cache_counts() {
  ccache --print-stats 2>/dev/null | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hit += $2 }
    $1 == "cache_miss" { miss += $2 }
    END { print hit + 0, miss + 0 }'
}
[ ${#launcher[@]} -gt 0 ] && read -r hits0 misses0 < <(cache_counts)

cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ ${#launcher[@]} -gt 0 ]; then
  read -r hits1 misses1 < <(cache_counts)
  hits=$((hits1 - hits0)) misses=$((misses1 - misses0))
  echo "ccache: $hits of $((hits + misses)) compiles came from the cache ($misses compiled)" >&2
fi
