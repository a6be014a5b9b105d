# Debian packages the two README commands need, and the step that installs what is missing.
# Sourced by run.sh and test.sh. Every library the build finds and every program the scripts
# and tests start comes from a package named here:
#   cmake ninja g++ pkg-config   build tools (pkg-config finds libzip and libical)
#   qt6-base-dev(-tools)         Qt Core, Gui, Widgets, Test, moc and rcc
#   libzip-dev libical-dev       the installer's archive, the planner's calendar files
#   libbenchmark-dev             bench/
#   libhamlib-dev                radio control for scheduled capture (rig model, port, dial, USB)
#   libsndfile1-dev              orvane-fax reads and writes sound files (WAV, FLAC, OGG, AIFF)
#   libfftw3-dev                 the fax decoder's spectrum and correlation work
#   libproj-dev libgeotiff-dev   placing received charts (PROJ projections) and their GeoTIFF export
#   libtiff-dev zlib1g-dev       the GeoTIFF's image, the PNG text tags of received charts
#   libsqlite3-dev               the catalogue of received charts kept beside the pictures, and the
#                                MBTiles export (a SQLite file of map tiles)
#   fonts-liberation             the dialog fonts' stand-ins
#   desktop-file-utils           desktop-file-validate in the install tests
#   appstream groff-base         appstreamcli and groff: the installed metainfo and manual pages tested
#   scdoc                        the manual pages, written in its plain source form (packaging/man)
#   qt6-svg-dev                  orvane-icon writes the scalable menu icon (QSvgGenerator)
#   dpkg-dev file                cpack -G DEB: dpkg-shlibdeps computes the package's dependencies
#   xvfb xauth x11-utils         Xvfb, xdpyinfo, xwininfo, xprop for a headless run.sh
#   imagemagick openbox          import for the screenshot, a window manager
#   chromium                     the tests render the capture service's page in a real browser
#   qt6-multimedia-dev           the receive window's sound input (QAudioSource)
#   pulseaudio pulseaudio-utils  a private sound server and paplay/pactl for the live reception test
#   libgdal-dev                  the tests read every KAP and MBTiles export back through GDAL's readers
#   libgps-dev                   my position from gpsd (its client library)
#   qt6-positioning-dev qt6-serialport-dev  my position from NMEA 0183 over TCP or a serial line
#   gpsd gpsd-clients            gpsfake (with the daemon it runs) plays an NMEA log in the position test
#   libsoapysdr-dev              software-defined radios: devices, their settings and IQ streams (SoapySDR 0.8)
#   libliquid-dev                the SSB path's polyphase and half-band decimators and its fax-band filter
#   libvolk2-dev                 the SSB path's spur-free mixer (VOLK's rotator)

ORVANE_BUILD_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libzip-dev libbenchmark-dev libhamlib-dev fonts-liberation desktop-file-utils libical-dev libsndfile1-dev libfftw3-dev libproj-dev libgeotiff-dev libtiff-dev zlib1g-dev chromium"
ORVANE_RUN_PACKAGES="xvfb xauth x11-utils imagemagick openbox"

ORVANE_BUILD_PACKAGES="$ORVANE_BUILD_PACKAGES qt6-multimedia-dev pulseaudio pulseaudio-utils"
ORVANE_BUILD_PACKAGES="$ORVANE_BUILD_PACKAGES appstream groff-base scdoc qt6-svg-dev dpkg-dev file"
ORVANE_BUILD_PACKAGES="$ORVANE_BUILD_PACKAGES libsqlite3-dev libgdal-dev"
ORVANE_BUILD_PACKAGES="$ORVANE_BUILD_PACKAGES libgps-dev qt6-positioning-dev qt6-serialport-dev gpsd gpsd-clients"
ORVANE_BUILD_PACKAGES="$ORVANE_BUILD_PACKAGES libsoapysdr-dev libliquid-dev libvolk2-dev"
# missing_packages PKG...: prints the ones not installed, one line.
missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[*]}"
}

# ensure_packages PKG...: installs the missing ones when root, else prints the line to run and
# exits. With everything installed it does no apt work at all.
ensure_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends $missing" >&2
    exit 1
  fi
  local log
  log=$(mktemp)
  # shellcheck disable=SC2086
  if ! { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing; } >"$log" 2>&1; then
    tail -n 5 "$log" >&2
    rm -f "$log"
    echo "Could not install the Debian packages: $(missing_packages $missing)" >&2
    echo "Check the network and the apt sources, then run:  apt-get install -y --no-install-recommends $missing" >&2
    exit 1
  fi
  rm -f "$log"
  missing=$(missing_packages $missing)
  if [ -n "$missing" ]; then
    echo "Could not install the Debian packages: $missing" >&2
    echo "Run:  apt-get install -y --no-install-recommends $missing" >&2
    exit 1
  fi
}
