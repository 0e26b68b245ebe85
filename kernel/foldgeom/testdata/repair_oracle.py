#!/usr/bin/env python3
# Answers the outline-repair tests from GEOS (shapely): each request line is
#   "x0 y0 x1 y1 ... | u0 v0 u1 v1 ..."   a repaired outline and its clean shape
# (the corners in order), and the answer line is
#   "<valid> <ccw> <area difference> <perimeter of the clean shape>"
# with valid 1 when the repaired outline makes a valid polygon and ccw 1 when
# it runs counter-clockwise.
import sys

from shapely.geometry import LinearRing, Polygon

for line in sys.stdin:
    if not line.strip():
        continue
    got_text, clean_text = line.split("|")
    g = [float(x) for x in got_text.split()]
    c = [float(x) for x in clean_text.split()]
    got_pts = list(zip(g[0::2], g[1::2]))
    clean = Polygon(list(zip(c[0::2], c[1::2])))
    if len(got_pts) < 3:
        print(0, 0, clean.area, clean.length)
        continue
    got = Polygon(got_pts)
    ccw = LinearRing(got_pts).is_ccw
    print(int(got.is_valid), int(ccw), "%.9g" % abs(got.area - clean.area), "%.9g" % clean.length)
