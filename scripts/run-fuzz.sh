#!/bin/sh
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz, and runs each for a bounded time
# on its seeds (tests/fuzz/seeds/TARGET; the PDF target also on the small
# fixtures of scripts/make_fixtures.py). A crash, a sanitizer report, a leak,
# a hang or a mismatch fails the run; the input that caused it is kept in
# build-fuzz/fuzz-artifacts.
# Usage: scripts/run-fuzz.sh [seconds per target, default 30]
# The mutations start from a fixed seed ($QUIREPANE_FUZZ_SEED, default 1), so
# that a run is repeated as it was; set another seed to search further.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${QUIREPANE_FUZZ_BUILD:-"$root/build-fuzz"}
jobs=${QUIREPANE_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQUIREPANE_FUZZ=ON -DQUIREPANE_BUILD_TESTS=OFF \
    -DQUIREPANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

targets="supply_file pwg_line pdf_open"
names=""
for target in $targets; do
    names="$names fuzz_$target"
done
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $names

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# Seeds of the PDF target: the fixtures that open, draw and search quickly.
mkdir -p "$work/fixtures" "$work/pdf_seeds"
python3 "$root/scripts/make_fixtures.py" "$work/fixtures" >/dev/null
for fixture in "$work/fixtures"/*.pdf; do
    case "$(basename "$fixture")" in
        heavy-*|slow-*|unstoppable-*) ;;
        *) cp "$fixture" "$work/pdf_seeds/" ;;
    esac
done

asan="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

failed=0
for target in $targets; do
    options=$asan
    case "$target" in
        pwg_line) max_len=12289; extra="" ;;      # the repeat byte and 4096 pixels
        pdf_open) max_len=65536; extra="$work/pdf_seeds" ;;
        # Full stacks of allocations: the JSON parser's suppression names a
        # frame inside QtCore, which fast unwinding does not reach.
        *) max_len=4096; extra=""; options="$asan:fast_unwind_on_malloc=0" ;;
    esac
    # New inputs go to the first folder, a scratch one: the seeds stay as kept.
    mkdir -p "$work/corpus-$target"
    log="$work/$target.log"
    echo "run-fuzz: $target for $seconds s"
    # shellcheck disable=SC2086
    if ASAN_OPTIONS=$options "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -seed="${QUIREPANE_FUZZ_SEED:-1}" -timeout=20 -rss_limit_mb=2560 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
        "$work/corpus-$target" "$root/tests/fuzz/seeds/$target" $extra >"$log" 2>&1; then
        grep -E "^stat::number_of_executed_units|^Done" "$log" | sed "s/^/run-fuzz: $target: /"
    else
        failed=1
        echo "run-fuzz: $target FAILED; its input is in $artifacts" >&2
        tail -n 60 "$log" >&2
    fi
done
exit "$failed"
