#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with MinGW-w64 and runs the tests under
# wine, in build-windows/ with a wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

. scripts/wine-env.sh

cmake --preset windows
cmake --build --preset windows

# The Win32 dialog's tests draw real windows: an X server of their own
# (display :97 unless TAVOLIX_TEST_DISPLAY names another), stopped with the
# wineserver however this script ends.
start_xvfb "${TAVOLIX_TEST_DISPLAY:-:97}"

prepare_wine_prefix
trap 'wineserver -k || true; kill "$xvfb" 2>/dev/null || true' EXIT
# The VXI-11 test runs tavolixd-demo.exe in a network namespace with a
# wineserver of its own, which it cannot have while this prefix's server
# stays up outside: it runs first, alone (as ctest would run it, without
# ctest, which would start every test program to list its tests).
TAVOLIXD="$build/server/tavolixd-demo.exe" TAVOLIXD_EMULATOR=/usr/lib/wine/wine64 \
  /usr/bin/python3 tests/server/vxi11_test.py
wineserver -k || true

# One wineserver for all other test processes. Only the server of this prefix is touched.
wineserver -p
# wine's background services, started with no pipe attached: started by the
# first test instead, they would inherit its output and ctest would wait on them.
/usr/lib/wine/wine64 cmd /c exit 0 </dev/null >/dev/null 2>&1
# The desktop, which every window needs (message-only ones too), started once
# here: the first window of a test would otherwise wait for it, and under
# load that wait can run out. Then a window that keeps it open: wine closes a
# desktop a second after its last user, and a test starting in that moment
# would get no window.
/usr/lib/wine/wine64 rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
/usr/lib/wine/wine64 "$build/tests/wine/wine_desktop_keeper.exe" </dev/null >/dev/null 2>&1 &

ctest --preset windows -E '^tavolixd_exe_vxi11$'
