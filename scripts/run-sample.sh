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
