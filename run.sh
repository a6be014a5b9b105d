#!/usr/bin/env bash
# Builds and starts the viewer (or, with "setup" / "uninstall", the installer or uninstaller).
# Without a display it runs the program under Xvfb, saves a screenshot and prints its path.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh

program=Orvane
case "${1:-}" in
  "") ;;
  setup) program=Orvane_Setup ;;
  uninstall) program=Orvane_UnInstall ;;
  *) echo "usage: ./run.sh [setup|uninstall]" >&2; exit 2 ;;
esac

headless=0
[ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && headless=1
if [ $headless -eq 1 ]; then
  ensure_packages $ORVANE_BUILD_PACKAGES $ORVANE_RUN_PACKAGES
else
  ensure_packages $ORVANE_BUILD_PACKAGES
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc 2>/dev/null || echo 2)"

# The viewer runs in a folder of its own: its data below it, its settings file beside it.
top=$(pwd)
run_dir="$top/build/run"
mkdir -p "$run_dir/data"
cp build/data/schframeset.dat build/data/schfrqset.dat build/data/orvaneset.dat "$run_dir/data/"
exe=$(find "$top/build" -type f -name "$program" -perm -u+x | head -n 1)
cd "$run_dir"

if [ $headless -eq 0 ]; then
  exec "$exe"
fi

# Headless: a private X server, the program, a screenshot once its window has painted.
# -displayfd lets the server pick a display number nobody else uses.
display_file=$(mktemp)
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
display_no=$(head -n 1 "$display_file")
rm -f "$display_file"
app_pid=
wm_pid=
trap 'kill $app_pid $wm_pid $xvfb_pid 2>/dev/null || true' EXIT
export DISPLAY=":$display_no"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & # a window manager, so that "maximised" means something
wm_pid=$!
# A window mapped while the window manager is still starting can stay unmapped: wait for it.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

"$exe" &
app_pid=$!
# Wait until the program's window is mapped (viewable), then give it time for its first paint.
shown=0
for _ in $(seq 300); do
  kill -0 $app_pid 2>/dev/null || { echo "$program ended before showing its window" >&2; exit 1; }
  for id in $(xwininfo -root -tree 2>/dev/null | grep 'Tarvik' | awk '{print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' && shown=1
  done
  [ $shown -eq 1 ] && break
  sleep 0.1
done
[ $shown -eq 1 ] || { echo "$program showed no window within 30 seconds" >&2; exit 1; }
# On a busy machine the window can be mapped before openbox has framed and sized it: wait for the
# frame the window manager gives it, then for the first paint.
for _ in $(seq 100); do
  framed=0
  for id in $(xwininfo -root -tree 2>/dev/null | grep 'Tarvik' | awk '{print $1}'); do
    xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && framed=1
  done
  [ $framed -eq 1 ] && break
  sleep 0.1
done
sleep 2
shot="$run_dir/screenshot-$program.png"
import -window root "$shot"
echo "Screenshot of $program: $shot"
