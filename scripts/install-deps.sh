#!/usr/bin/env bash
# Installs the Debian packages that building, testing and packaging need.
# Does nothing when all of them are already there.
# Usage: scripts/install-deps.sh [linux|windows]
#   linux (default): the native build; windows: the MinGW-w64 cross build,
#   wine to run its tests, the GoogleTest sources to build for it, and NSIS
#   for its installer (pefile: its test reads its resources; xdotool: for
#   drawing the installer's picture).
set -euo pipefail

case "${1:-linux}" in
  linux)
    packages=(
      build-essential cmake pkg-config clang libclang-rt-14-dev clang-tidy
      qt6-base-dev qt6-base-dev-tools
      libhidapi-dev libudev-dev libasio-dev
      umockdev libumockdev-dev gir1.2-umockdev-1.0
      libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
      fonts-dejavu-core
      desktop-file-utils appstream dpkg-dev file lintian
      python3-pyvisa python3-pyvisa-py lxi-tools rpcbind
    )
    ;;
  windows)
    packages=(
      cmake g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
      wine wine64 fonts-wine googletest nlohmann-json3-dev libasio-dev xvfb imagemagick
      python3-pyvisa python3-pyvisa-py nsis python3-pefile xdotool lxi-tools
    )
    ;;
  *)
    echo "usage: $0 [linux|windows]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
else
  sudo=""
fi
echo "Installing: ${missing[*]}"
# rpcbind is for the tests, which start it inside a network namespace of
# their own: installing it must not start it on this machine, nor enable it
# for the next boot. policy-rc.d keeps services from starting during the
# install (unless the machine has its own already).
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  trap '$sudo rm -f "$policy"' EXIT
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
if [[ " ${missing[*]} " == *" rpcbind "* ]] && [ -d /run/systemd/system ]; then
  $sudo systemctl disable --now rpcbind.socket rpcbind.service >/dev/null 2>&1 || true
fi
