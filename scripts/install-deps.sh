#!/bin/sh
# Installs what building, running and testing the viewer needs on Debian 12.
set -eu

packages="build-essential cmake pkg-config python3
qtbase5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev qt5-image-formats-plugins
libpoppler-qt5-dev libpoppler-private-dev poppler-utils poppler-data
libcups2-dev cups cups-daemon cups-client
fonts-dejavu-core fonts-urw-base35
xvfb xauth imagemagick
clang libclang-rt-14-dev
lprint cups-ipp-utils zbar-tools python3-reportlab
mupdf-tools ghostscript
mupdf libx11-dev libxtst-dev libxdamage-dev"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
