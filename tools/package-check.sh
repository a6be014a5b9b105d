#!/usr/bin/env bash
# Proves the Debian package on a fresh Debian 12: in a minimal root (the base that
# ../shared/tools/fresh-machine-check makes and caches, made here the same way when missing) it
# installs the package with apt-get, which brings its dependencies, checks every program finds
# its libraries, starts the viewer as a user from the desktop entry's Exec line under Xvfb and
# takes a screenshot, runs `orvane-fax --help`, `man -w`, `systemd-analyze verify --user` on the
# unit, the validators on the menu entry and metainfo and lintian on the package file, then
# removes the package and checks that nothing of it is left outside the user's folder.
#
# Usage: tools/package-check.sh [--keep] [DEB]
#   DEB     the package (default: build/orvane_*.deb, made with cpack when missing)
#   --keep  keep the finished root for a look (it is printed); default: removed
# Needs root (chroot). The screenshot is copied to /tmp/package-check/screenshot.png.
# Exit status: 0 passed, 1 a check failed (its log is printed), 2 the check itself failed.
set -uo pipefail

keep=0; deb=
for a in "$@"; do
  case $a in
    --keep) keep=1 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) deb=$a ;;
  esac
done
[[ $(id -u) -eq 0 ]] || { echo "package-check: needs root (chroot)" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
t_start=$SECONDS

if [[ -z $deb ]]; then
  deb=$(ls "$top"/build/orvane_*.deb 2>/dev/null | head -n 1)
  if [[ -z $deb ]]; then
    echo "== making the package (cpack -G DEB in build/)"
    (cd "$top/build" && cpack -G DEB >/dev/null) || { echo "package-check: cpack failed in $top/build" >&2; exit 2; }
    deb=$(ls "$top"/build/orvane_*.deb | head -n 1)
  fi
fi
[[ -s $deb ]] || { echo "package-check: no package at $deb" >&2; exit 2; }
deb=$(readlink -f "$deb")

# The minimal Debian 12 root, shared with fresh-machine-check.
cache=/var/cache/fresh-machine-check
base=$cache/bookworm-base.tar
mkdir -p "$cache"
if [[ ! -s $base ]]; then
  command -v mmdebstrap >/dev/null || {
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null
  } || { echo "package-check: cannot install mmdebstrap" >&2; exit 2; }
  # This machine's own Debian sources (deb822 or one-line form), nothing else.
  src=$(ls /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  if [[ -n $src ]]; then
    sources=$(cat "$src")
  else
    sources=$(grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | grep -v -e cloud -e node)
  fi
  [[ -n $sources ]] || { echo "package-check: no Debian sources found on this machine" >&2; exit 2; }
  echo "== making a minimal Debian 12 root (once)"
  printf '%s\n' "$sources" | mmdebstrap --variant=apt --include=ca-certificates bookworm "$cache/partial.tar" - \
    >"$cache/mmdebstrap.log" 2>&1 || { tail -n 20 "$cache/mmdebstrap.log"; echo "package-check: mmdebstrap failed" >&2; exit 2; }
  mv "$cache/partial.tar" "$base"
fi

root=$(mktemp -d /tmp/package-check.XXXXXX)
mounted=()
cleanup() {
  local i
  for (( i=${#mounted[@]}-1; i>=0; i-- )); do umount -l "${mounted[$i]}" 2>/dev/null; done
  if [[ $keep -eq 0 ]]; then rm -rf --one-file-system "$root"; else echo "root kept: $root"; fi
}
trap cleanup EXIT
tar -xf "$base" -C "$root" 2>/dev/null || { echo "package-check: cannot unpack the base root" >&2; exit 2; }
for m in proc sys dev dev/pts; do
  mkdir -p "$root/$m"; mount --bind "/$m" "$root/$m" && mounted+=("$root/$m")
done
mkdir -p "$root/dev/shm"; mount -t tmpfs tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/root/"
pkg=/root/$(basename "$deb")
echo "== fresh root $root, package $(basename "$deb")"

status=0
step() { # NAME COMMAND: runs COMMAND in the root as root
  local log=$root/root/$1.log t0=$SECONDS
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive bash -c "$2" </dev/null >"$log" 2>&1
  local rc=$?
  if [[ $rc -ne 0 ]]; then
    echo "   $1: FAILED (exit $rc after $(( SECONDS - t0 )) s)"
    grep -v -e '^Get:' -e '^Selecting' -e '^Preparing' -e '^Unpacking' -e '^Setting up' -e '^(Reading' "$log" | tail -n 40
    status=1
    return 1
  fi
  echo "   $1: ok ($(( SECONDS - t0 )) s)"
}

# What is in the root outside the places every run changes, one path a line.
listing() {
  echo "find / -xdev \\( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /home \\
    -o -path /root -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \\
    -o -path /var/lib/systemd -o -path /var/tmp \\) -prune -o -print | sort > $1"
}

echo "== install"
step install "apt-get update -qq && apt-get install -y -q $pkg && dpkg -s orvane | grep -q '^Status: install ok installed'" || exit 1
# Every program and the module find their libraries with what the package brought, before any
# tool of this check is installed.
step libraries 'set -e; for f in $(dpkg -L orvane); do
    [ -f "$f" ] && head -c 4 "$f" | grep -q ELF || continue
    if ldd "$f" | grep "not found"; then echo "$f misses a library"; exit 1; fi
  done'

echo "== tools for the checks"
step tools "apt-get install -y -q --no-install-recommends xvfb xauth x11-utils imagemagick openbox man-db systemd \
  desktop-file-utils appstream lintian && useradd -m -s /bin/bash sailor && $(listing /root/before.txt)" || exit 1

echo "== checks"
step help 'orvane-fax --help | grep -q "orvane-fax decode" && orvane-plan --help >/dev/null && orvane-geo --help >/dev/null \
  && orvane-data --help >/dev/null'
step man 'mandb -q >/dev/null 2>&1; for p in orvane-fax orvane-plan orvane-geo orvane-data orvane Orvane; do
    w=$(man -w $p) || exit 1; echo "$p: $w"; done
  [ "$(man -w orvane-fax)" = /usr/share/man/man1/orvane-fax.1.gz ]
  MANWIDTH=80 man --warnings=w orvane-fax 2>&1 >/dev/null | tee /dev/stderr | grep -q . && exit 1; true'
# The unit as systemd reads it, and its command as the user runs it: with standard input as the
# sound input, at its end, the service starts on the user's folder and stops (status 1).
step unit 'runuser -l sailor -c "export XDG_RUNTIME_DIR=/tmp/sailor-run; mkdir -p -m 700 /tmp/sailor-run &&
    systemd-analyze verify --user /usr/lib/systemd/user/orvane-fax-watch.service" || exit 1
  cmd=$(sed -n "s/^ExecStart=//p" /usr/lib/systemd/user/orvane-fax-watch.service | tr -d "\"")
  echo "ExecStart: $cmd"
  runuser -l sailor -c "$cmd --device - --port 0 </dev/null" > /tmp/watch.out 2>&1; rc=$?
  cat /tmp/watch.out
  [ $rc -eq 1 ] && grep -q "started .* /home/sailor/.local/share/orvane/ORVANE.INI.* data /home/sailor/.local/share/orvane/data" /tmp/watch.out'
step validate 'desktop-file-validate /usr/share/applications/example.tarvik.Orvane.desktop \
  && appstreamcli validate --no-net /usr/share/metainfo/example.tarvik.Orvane.metainfo.xml'
# Debian's own checks of the package file: warnings are shown, errors fail.
step lintian "lintian --fail-on error $pkg"

# The viewer as the menu starts it, as a user whose watch list has an item switched on (so the
# receive module is loaded at start: its libraries must be there too).
cat >"$root/root/viewer.sh" <<'EOF'
set -u
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/example.tarvik.Orvane.desktop)
program=$(printf '%s' "$exec_line" | sed -e 's/^"\(.*\)"$/\1/')
echo "Exec line: $exec_line"
mkdir -p ~/.local/share/orvane
printf '[WATCHLIST]\n1\\kind=contents\n1\\station=NO SUCH STATION\n1\\enabled=1\nsize=1\n' > ~/.local/share/orvane/ORVANE.INI
Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:7 XDG_RUNTIME_DIR=/tmp/sailor-run
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
cd /
"$program" >/tmp/viewer.out 2>/tmp/viewer.err &
viewer=$!
shown=0
for _ in $(seq 300); do
  if xwininfo -root -tree 2>/dev/null | grep -q 'Tarvik Radio-Faximile Orvane'; then shown=1; break; fi
  kill -0 $viewer 2>/dev/null || break
  sleep 0.1
done
sleep 3 # its first paint, and the module loaded at start
import -window root /tmp/screenshot.png
alive=0; kill -0 $viewer 2>/dev/null && alive=1
kill $viewer $wm $xvfb 2>/dev/null
wait $viewer 2>/dev/null
cat /tmp/viewer.err
[ $shown -eq 1 ] || { echo "no viewer window"; exit 1; }
[ $alive -eq 1 ] || { echo "the viewer ended by itself"; exit 1; }
grep -q "receiving is not available" /tmp/viewer.err && { echo "the receive module did not load"; exit 1; }
[ -L ~/.local/share/orvane/data ] && [ "$(readlink ~/.local/share/orvane/data)" = /usr/share/orvane/data ] \
  || { echo "no data link in the working folder"; exit 1; }
ls -l ~/.local/share/orvane
exit 0
EOF
chmod 644 "$root/root/viewer.sh"
step viewer 'cp /root/viewer.sh /tmp/viewer.sh && chmod 755 /tmp/viewer.sh && runuser -l sailor -c "bash /tmp/viewer.sh"'
if [[ -s $root/tmp/screenshot.png ]]; then
  mkdir -p /tmp/package-check && cp "$root/tmp/screenshot.png" /tmp/package-check/screenshot.png
  echo "   screenshot: /tmp/package-check/screenshot.png"
fi
step user-files 'ls -lR /home/sailor/.local/share/orvane'

echo "== remove"
step remove "dpkg -L orvane > /root/owned.txt && apt-get remove -y -q orvane && ! dpkg -s orvane 2>/dev/null | grep -q '^Status: install' \
  && $(listing /root/after.txt)" || exit 1
# Nothing the package owned is left (folders that other packages share may stay), and nothing
# new appeared outside the user's folder and the places every run changes.
step leftovers 'left=0
  while read -r f; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    if [ -d "$f" ] && [ ! -L "$f" ]; then
      [ -z "$(ls -A "$f")" ] && { echo "empty folder left: $f"; left=1; }
      case $f in /usr/share/orvane*|/usr/share/doc/orvane*|/usr/lib/*/orvane*) echo "folder left: $f"; left=1 ;; esac
    else
      echo "file left: $f"; left=1
    fi
  done < /root/owned.txt
  new=$(comm -13 /root/before.txt /root/after.txt | grep -v -x -F -f /root/owned.txt)
  [ -z "$new" ] || { echo "new outside the user folder:"; echo "$new"; left=1; }
  exit $left'

echo "== $(( SECONDS - t_start )) s in all"
if [[ $status -eq 0 ]]; then echo "package check: passed"; else echo "package check: FAILED (see above)"; fi
exit $status
