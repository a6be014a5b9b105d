#!/usr/bin/env bash
# Regenerates viewer/res/WORLD_HDR.bin, WORLD_WIN.bin and WORLD_LIN.bin from GSHHG 2.3.7
# (shorelines, WDBII rivers and borders; LGPL-3) and the DCW outline of the United States,
# both as Debian's GMT packages ship them: apt-get install gmt gmt-common gmt-dcw.
# Nothing is downloaded. The viewer's build does not need GMT; only this script does.
#   tools/orvane-worldmap/generate.sh [OUTDIR]     (default viewer/res)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(cd "${1:-$top/viewer/res}" && pwd)

command -v gmt >/dev/null || { echo "needs GMT: apt-get install gmt gmt-common gmt-dcw" >&2; exit 1; }

# The encoder is part of the normal build.
if [ ! -f "$top/build/build.ninja" ]; then
  cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$top/build" --target orvane-worldmap >/dev/null
encoder="$top/build/tools/orvane-worldmap/orvane-worldmap"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" # GMT leaves its history file in the current folder

# -Rd: longitudes -180..180. -M: one segment per piece, pieces cut at GMT's bins.
# Resolutions: i = intermediate, h = high. -A<km2>/<level>/<level>: smallest area kept.
gmt coast -Rd -Di -W1/0 -M -A400/1/1 > land.txt      # shorelines, level 1: land
gmt coast -Rd -Di -W2/0 -M -A2000/2/2 > lakes.txt    # level 2: lakes (Caspian, Great Lakes ...)
gmt coast -Rd -Dh -I1 -M > rivers.txt                # permanent major rivers
gmt coast -Rd -Di -N1 -M > borders.txt               # national boundaries
gmt coast -Rd -Di -N2 -M > states.txt                # internal boundaries of the Americas and Australia
gmt coast -EUS -M > us.txt                           # DCW outline of the United States

# Tolerances in arc minutes (Douglas-Peucker in plain degrees); points are then rounded to
# whole minutes.
"$encoder" \
  --land land.txt --land-tolerance 1 \
  --lakes lakes.txt --lakes-tolerance 0.75 \
  --rivers rivers.txt --rivers-tolerance 0.35 --rivers-min-points 10 \
  --borders borders.txt --states states.txt --us-outline us.txt --borders-tolerance 0.75 \
  --out "$out"
