#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the softphone need.
# Runs as root with no input; safe to run again.
set -euo pipefail

packages=(
  # build
  cmake
  ninja-build
  g++
  clang
  libclang-rt-14-dev
  lld
  pkg-config
  # test and benchmark frameworks
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  # parsers the message benchmark compares with, and its instruction counter
  libosip2-dev
  libsofia-sip-ua-dev
  valgrind
  # libraries
  libsqlite3-dev
  libtinyxml-dev
  zlib1g-dev
  libfreetype-dev
  libpng-dev
  libsdl2-dev
  libx11-dev
  libspeexdsp-dev
  libbcg729-dev
  # fonts the drawing layer pins
  fonts-nanum
  fonts-dejavu-core
  # real peers and reference tools used by tests
  sip-tester
  tshark
  sox
  imagemagick
  iproute2
  python3
  xvfb
  xdotool
  x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
