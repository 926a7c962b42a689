#!/usr/bin/env bash
# Installs the dependencies, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="$root/build-test"
"$root/scripts/build.sh" "$build" -DPA_SANITIZE=ON -DPA_BUILD_BENCH=OFF
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
cd "$build"
# Three tests per processor: many of them wait on real time (simulators over
# pseudo-terminals, brokers, timed recordings) rather than compute. The longest start
# first (their programs are marked LONG in the tests' CMakeLists.txt).
ctest --output-on-failure -j "$(( $(nproc) * 3 ))" --timeout 300
