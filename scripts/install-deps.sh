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
      python3-pyvisa python3-pyvisa-py lxi-tools
    )
    ;;
  windows)
    packages=(
      cmake g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
      wine wine64 fonts-wine googletest nlohmann-json3-dev libasio-dev xvfb imagemagick
      python3-pyvisa python3-pyvisa-py nsis python3-pefile xdotool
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
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
