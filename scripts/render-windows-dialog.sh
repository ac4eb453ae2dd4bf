#!/usr/bin/env bash
# Draws docs/windows-dialog.png: the main dialog as tavolix.exe shows it
# (the Win32 build, on two emulated switches, the first connected), under
# wine on an X server of its own, cropped to the dialog's window. With
# "demo", draws docs/windows-demo.png instead: tavolix-demo.exe as it starts,
# cropped to its two windows. With "installer", draws
# docs/windows-installer.png: the installer's components page, the pointer on
# the service so the page describes it.
# Usage: scripts/render-windows-dialog.sh [demo|installer] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
demo="" picture=dialog target=tavolix-render-win32
installer=""
if [ "${1:-}" = demo ]; then demo=1 picture=demo target=tavolix-demo; shift; fi
if [ "${1:-}" = installer ]; then installer=1 picture=installer target=tavolix_installer; shift; fi
out="${1:-docs/windows-$picture.png}"

scripts/install-deps.sh windows
command -v import >/dev/null || { echo "ImageMagick's import is needed (package imagemagick)" >&2; exit 1; }

. scripts/wine-env.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target "$target"

display="${TAVOLIX_RENDER_DISPLAY:-:96}"
start_xvfb "$display"
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
prepare_wine_prefix

if [ -n "$installer" ]; then
  command -v xdotool >/dev/null || { echo "xdotool is needed (package xdotool)" >&2; exit 1; }
  # The Start menu's entries would become Linux menu entries: no menu builder.
  export WINEDLLOVERRIDES=winemenubuilder.exe=d
  /usr/lib/wine/wine64 "$build"/tavolix-*-setup.exe >/dev/null 2>&1 &
  program=$!
  sleep 5
  # Where the page is on wine's desktop, then the pointer on the service's
  # entry, 270 and 233 pixels into the window.
  read -r x y < <(import -display "$display" -window root png:- | convert png:- -trim \
                    -format '%X %Y\n' info:)
  xdotool mousemove $((x + 270)) $((y + 233))
  sleep 1
  mkdir -p "$(dirname "$out")"
  import -display "$display" -window root -trim +repage "$out"
  echo "wrote $out"
  exit 0
fi

if [ -n "$demo" ]; then
  # Both windows on wine's desktop, cut out of its plain background.
  /usr/lib/wine/wine64 "$build/app/demo/tavolix-demo.exe" >/dev/null 2>&1 &
  program=$!
  sleep 5
  mkdir -p "$(dirname "$out")"
  import -display "$display" -window root -trim +repage "$out"
  echo "wrote $out"
  exit 0
fi

where="$(mktemp)"
/usr/lib/wine/wine64 "$build/tests/win32/tavolix-render-win32.exe" >"$where" 2>/dev/null &
program=$!
for _ in $(seq 100); do
  if [ -s "$where" ]; then break; fi
  sleep 0.1
done
read -r x y w h <"$where" || { echo "the dialog did not come up" >&2; exit 1; }
rm -f "$where"
sleep 2   # let it paint
mkdir -p "$(dirname "$out")"
import -display "$display" -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
echo "wrote $out (${w}x${h})"
