#!/usr/bin/env python3
# Answers the crease-band and board-edge tests from GEOS (shapely), one line
# of output for each line of input:
#   "A w x0 y0 x1 y1 ..."       the area of the polyline buffered by w with flat ends
#   "I x0 y0 ... | x0 y0 ..."   "1" when the first polygon is valid and lies inside
#                               the second (within 0.005, the kernel's point
#                               tolerance), else "0"
import sys

from shapely.geometry import LineString, Polygon


def points(v):
    return list(zip(v[0::2], v[1::2]))


for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == "A":
        w = float(f[1])
        path = LineString(points([float(x) for x in f[2:]]))
        print("%.9f" % path.buffer(w, cap_style=2, resolution=64).area)
    elif f[0] == "I":
        k = f.index("|")
        inner = Polygon(points([float(x) for x in f[1:k]]))
        outer = Polygon(points([float(x) for x in f[k + 1:]]))
        print("1" if inner.is_valid and outer.buffer(0.005).contains(inner) else "0")
