#!/bin/sh
# Configures and builds the project into a build folder.
# Usage: scripts/build.sh [build-folder] [extra cmake arguments...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
[ $# -gt 0 ] && shift
cmake -S "$root" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
