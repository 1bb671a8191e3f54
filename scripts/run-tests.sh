#!/bin/sh
# Installs the dependencies, builds the viewer with its tests and runs the
# whole suite. With --sanitize the suite is built with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

if [ "${1:-}" = "--sanitize" ]; then
    build="$root/build-sanitize"
    "$root/scripts/build.sh" "$build" -DQUIREPANE_SANITIZE=ON -DQUIREPANE_BUILD_TESTS=ON \
        -DQUIREPANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
else
    build="$root/build"
    "$root/scripts/build.sh" "$build" -DQUIREPANE_SANITIZE=OFF -DQUIREPANE_BUILD_TESTS=ON \
        -DQUIREPANE_BUILD_BENCH=ON
fi
cd "$build"
ctest --output-on-failure --no-tests=error -j "$(nproc)"
