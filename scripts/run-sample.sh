#!/bin/sh
# Installs the dependencies, builds the viewer and starts it on the bundled
# sample document. Without a display it runs under Xvfb and writes a
# screenshot (default build/screenshot.png) instead.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DQUIREPANE_BUILD_TESTS=OFF -DQUIREPANE_BUILD_BENCH=OFF

viewer="$root/build/bin/quirepane"
sample="$root/samples/sample.pdf"

# Printing: a sample label supply (a copy, so that editing it shows how the
# preview follows the printer) and a spool folder for the jobs, unless set
# already. build/bin/pwg2png turns a spooled job into PNG images.
if [ -z "${KV_SUPPLY_FILE:-}" ]; then
    mkdir -p "$root/build/printer"
    [ -f "$root/build/printer/supply.json" ] || cp "$root/samples/supply.json" "$root/build/printer/supply.json"
    KV_SUPPLY_FILE="$root/build/printer/supply.json"
fi
: "${KV_PRINT_SPOOL:=$root/build/spool}"
mkdir -p "$KV_PRINT_SPOOL"
export KV_SUPPLY_FILE KV_PRINT_SPOOL
echo "Supply file: $KV_SUPPLY_FILE; print jobs go to $KV_PRINT_SPOOL"
if [ -n "${DISPLAY:-}" ]; then
    exec "$viewer" "$sample"
fi

shot=${SCREENSHOT:-"$root/build/screenshot.png"}
export viewer sample shot
xvfb-run -a -s "-screen 0 1024x540x24" sh -c '
    "$viewer" "$sample" &
    pid=$!
    sleep 4
    import -window root "$shot"
    kill -TERM "$pid"
    wait "$pid"
'
echo "Screenshot written to $shot"
