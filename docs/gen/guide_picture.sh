#!/bin/sh
# Renders a blank of the guide to PNG: writes the guide's command files (the
# blocks fenced as "kvd file=NAME") to a temporary folder, runs the one named
# with the console host, exports the design as EPS and renders it with
# Ghostscript. The page is the drawing's own extent with a margin, found by
# Ghostscript's bbox device on a far-shifted page, so drawing at negative
# coordinates is shifted onto the page rather than cut off.
#
#   guide_picture.sh KVDHOST GUIDE.md COMMANDFILE OUT.png
set -eu
if [ $# -ne 4 ]; then
    echo "usage: guide_picture.sh KVDHOST GUIDE.md COMMANDFILE OUT.png" >&2
    exit 2
fi
host=$1
guide=$2
cmdfile=$3
png=$4
command -v gs >/dev/null || { echo "guide_picture.sh: Ghostscript (gs) is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v dir="$work" '
    /^```kvd file=/ { out = dir "/" substr($0, 13); printf "" > out; next }
    /^```/          { out = ""; next }
    out != ""       { print > out }' "$guide"
[ -f "$work/$cmdfile" ] || { echo "guide_picture.sh: $guide has no command file $cmdfile" >&2; exit 1; }
(cd "$work" && "$host" --quiet --new --run "$cmdfile" --save blank.eps 2>"$work/host.err") ||
    { cat "$work/host.err" >&2; exit 1; }

gsopts="-q -dSAFER -dBATCH -dNOPAUSE"
shift_pt=20000
box=$(gs $gsopts -sDEVICE=bbox -dDEVICEWIDTHPOINTS=40000 -dDEVICEHEIGHTPOINTS=40000 -dFIXEDMEDIA \
        -c "$shift_pt $shift_pt translate" -f "$work/blank.eps" 2>&1 | sed -n 's/^%%HiResBoundingBox: //p')
[ -n "$box" ] || { echo "guide_picture.sh: Ghostscript found no drawing in the export" >&2; exit 1; }
# Page size and shift in points: the drawing plus 12 points on every side.
set -- $(echo "$box" | awk -v s="$shift_pt" -v m=12 '{
    printf "%d %d %.3f %.3f\n", $3 - $1 + 2 * m + 0.5, $4 - $2 + 2 * m + 0.5, m - ($1 - s), m - ($2 - s) }')
[ "$1" -gt 0 ] && [ "$2" -gt 0 ] || { echo "guide_picture.sh: empty drawing" >&2; exit 1; }
mkdir -p "$(dirname "$png")"
gs $gsopts -sDEVICE=png16m -r48 -dGraphicsAlphaBits=4 -dTextAlphaBits=4 \
    -dDEVICEWIDTHPOINTS="$1" -dDEVICEHEIGHTPOINTS="$2" -dFIXEDMEDIA \
    -sOutputFile="$png.tmp" -c "$3 $4 translate" -f "$work/blank.eps"
mv "$png.tmp" "$png"
