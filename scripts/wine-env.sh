# Sourced by the scripts that run the Win32 build under wine, from the top of
# the tree: the cross build's folder and a wine prefix of its own in it, an X
# server for the windows, and the prefix's first-time set-up.

build="$PWD/build-windows"
export WINEPREFIX="$build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all

# start_xvfb DISPLAY: an X server on DISPLAY (its pid in $xvfb, stopped when
# the calling script ends unless that script sets a trap of its own), made the
# display of everything started from here on once it is up.
start_xvfb() {
  local display="$1"
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
  export DISPLAY="$display"
  for _ in $(seq 50); do
    if [ -e "/tmp/.X${display#:}-lock" ]; then break; fi
    sleep 0.1
  done
}

# prepare_wine_prefix: creates the prefix on first use, with wine's fonts.
prepare_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init
    wineserver -w
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # Every window in one virtual desktop: no window manager is needed, and
    # activation and focus behave as on Windows.
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f \
      >/dev/null 2>&1
    wineserver -w
  fi
}
