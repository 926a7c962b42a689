#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer),
# generates their seed corpora and runs each target for SECONDS; prints each target's
# figures. Exit 0 when no target found anything, 1 when one did (the inputs are named),
# 2 for wrong arguments.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/fuzz.sh [SECONDS] [TARGET...]
       scripts/fuzz.sh --build-only
Builds the fuzz targets of fuzz/ into build-fuzz/ (installing clang and the libFuzzer
runtime when missing), writes the seed corpora, then runs every target (or the ones
named) for SECONDS each (default 60) and prints executions, executions per second and
coverage per target. --build-only builds every target and stops there. The corpus
grows in build-fuzz/corpus/<target>/ from run to run; crash inputs land in
build-fuzz/findings/<target>/: keep each under fuzz/regressions/<target>/ once mended,
where the test suite replays it.
Environment: FUZZ_JOBS targets at once (default 1), FUZZ_NICE their niceness (default
19), FUZZ_BUILD the build folder (default build-fuzz).
TEXT
}

seconds=60
build_only=0
if [ $# -gt 0 ]; then
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --build-only) build_only=1; shift ;;
    ''|*[!0-9]*) echo "scripts/fuzz.sh: SECONDS must be a whole number, not \"$1\"" >&2; usage >&2; exit 2 ;;
    *) seconds="$1"; shift ;;
  esac
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
all_targets=(analyzer_reply recorder_reply measurement_file record_file kqb_file settings_ini language_file sim_requests)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "scripts/fuzz.sh: no target \"$t\" (targets: ${all_targets[*]})" >&2; exit 2; }
done
jobs="${FUZZ_JOBS:-1}"
niceness="${FUZZ_NICE:-19}"

# Packages: what the build needs, with clang and its libFuzzer runtime.
"$root/scripts/install-deps.sh" --fuzz

build="${FUZZ_BUILD:-$root/build-fuzz}"
launcher=()
if command -v ccache >/dev/null; then
  # As in build.sh: paths hashed relative to the source folder, so another clone on this
  # machine reuses what this one compiled.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
echo "Building the fuzz targets in $build" >&2
mkdir -p "$build/logs"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPA_FUZZ=ON \
         -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" &&
       cmake --build "$build" -j "$(nproc)" --target fuzz-seeds $(printf 'fuzz-%s ' "${targets[@]}"); \
     } >"$build/logs/build.log" 2>&1; then
  tail -n 30 "$build/logs/build.log" >&2
  echo "scripts/fuzz.sh: the build failed (whole log: $build/logs/build.log)" >&2
  exit 1
fi

[ "$build_only" -eq 1 ] && exit 0

seeds="$build/seeds"
rm -rf "$seeds"
ASAN_OPTIONS=detect_leaks=0 "$build/bin/fuzz-seeds" "$root" "$seeds" >&2

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1"
# Findings of this run are the ones newer than this stamp; older ones were reported before.
stamp="$build/logs/.started"
touch "$stamp"
stopped=0
trap 'stopped=1' INT TERM

run_target() {
  local t="$1"
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  # A run longer than 25 s for one input counts as a hang.
  nice -n "$niceness" "$build/bin/fuzz-$t" -max_total_time="$seconds" -timeout=25 \
    -rss_limit_mb=3000 -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
    "$build/corpus/$t" "$seeds/$t" >"$build/logs/$t.log" 2>&1 || true
}

echo "Running ${#targets[@]} target(s) for $seconds s each, $jobs at once" >&2
running=0
for t in "${targets[@]}"; do
  [ "$stopped" -eq 1 ] && break
  echo "  $t" >&2
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

# Figures: libFuzzer's final statistics and its last coverage line.
status=0
printf '%-18s %12s %8s %7s %7s %8s %s\n' target executions exec/s cov ft corpus findings
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  [ -f "$log" ] || continue
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E ' cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  found=$(find "$build/findings/$t" -type f -newer "$stamp" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-18s %12s %8s %7s %7s %8s %s\n' "$t" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}" "${corp:--}" "$found"
  if [ "$found" -gt 0 ] || grep -qE '^==[0-9]+==ERROR|runtime error' "$log"; then
    status=1
    echo "$t: finding(s) in $build/findings/$t/, see $log" >&2
  fi
done
[ "$stopped" -eq 1 ] && echo "scripts/fuzz.sh: stopped; the figures above are what ran" >&2
exit "$status"
