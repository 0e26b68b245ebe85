#!/bin/sh
# Renders a blank of the guide to PNG as the guide tells its reader to:
# writes the guide's command files (the blocks fenced as "kvd file=NAME") to a
# temporary folder, runs the one named with the console host, exports the
# design as EPS (tuck.eps) and runs the Ghostscript command that the guide
# shows (the line "gs ..." of its block fenced as "sh"), which writes
# tuck.png. Its words are handed to gs as they stand, through no shell.
#
#   guide_picture.sh KVDHOST GUIDE.md COMMANDFILE OUT.png
set -eu
if [ $# -ne 4 ]; then
    echo "usage: guide_picture.sh KVDHOST GUIDE.md COMMANDFILE OUT.png" >&2
    exit 2
fi
host=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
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
gsline=$(awk '/^```sh$/ { on = 1; next } /^```/ { on = 0 } on && /^gs / { print; exit }' "$guide")
[ -n "$gsline" ] || { echo "guide_picture.sh: $guide shows no gs command" >&2; exit 1; }
case "$gsline" in
    *-sOutputFile=tuck.png*tuck.eps) ;;
    *) echo "guide_picture.sh: the guide's gs command must render tuck.eps to tuck.png" >&2; exit 1 ;;
esac
(cd "$work" && "$host" --quiet --new --run "$cmdfile" --save tuck.eps 2>"$work/host.err") ||
    { cat "$work/host.err" >&2; exit 1; }
# The words of the line after "gs", one argument each (set -f: no patterns).
set -f
# shellcheck disable=SC2086
set -- ${gsline#gs }
set +f
(cd "$work" && gs -q "$@") || { echo "guide_picture.sh: gs failed" >&2; exit 1; }
mkdir -p "$(dirname "$png")"
mv "$work/tuck.png" "$png.tmp"
mv "$png.tmp" "$png"
