#!/usr/bin/env bash
# Installs what the build needs, builds, and starts the demo: the program
# with two emulated switches and a window to plug, unplug and watch them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target tavolix-demo
exec build/app/tavolix-demo "$@"
