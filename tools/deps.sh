# Debian packages the two README commands need, and the step that installs what is missing.
# Sourced by run.sh and test.sh.

ORVANE_BUILD_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libzip-dev libbenchmark-dev fonts-liberation desktop-file-utils libical-dev"
ORVANE_RUN_PACKAGES="xvfb xauth x11-utils imagemagick openbox"

# ensure_packages PKG...: installs the missing ones when root, else prints the line to run and exits.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}
