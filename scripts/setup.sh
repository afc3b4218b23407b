#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run need. Idempotent; runs as root
# (or through sudo) on a fresh machine.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang
    qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev
    libqscintilla2-qt6-dev libtinyxml2-dev
    libhidapi-dev # the USB adapters, through hidraw
    desktop-file-utils appstream dpkg-dev # checks of the install tree and the Debian package
    libgtest-dev libgmock-dev libbenchmark-dev
    sdcc sdcc-ucsim
    d52 dis51 # only the disassembly bench runs them, as peers to time against
    xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
