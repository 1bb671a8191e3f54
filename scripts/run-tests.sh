#!/bin/sh
# Installs the dependencies, builds the viewer with its tests and runs the
# whole suite. With --sanitize the suite is built with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

if [ "${1:-}" = "--sanitize" ]; then
    build="$root/build-sanitize"
    "$root/scripts/build.sh" "$build" -DQUIREPANE_SANITIZE=ON -DQUIREPANE_BUILD_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=Debug
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
else
    build="$root/build"
    "$root/scripts/build.sh" "$build"
fi
cd "$build"
ctest --output-on-failure -j "$(nproc)"
