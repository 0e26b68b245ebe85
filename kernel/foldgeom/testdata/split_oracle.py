#!/usr/bin/env python3
# Answers the face-split tests from GEOS (shapely): each request line is
#   "x0 y0 x1 y1 ... | ax ay bx by"   a polygon (its corners in order) and a cut
# and the answer line is the number of pieces shapely.ops.split makes of the
# polygon along the cut (lengthened by a thousandth at both ends, so that it
# reaches through the outline), then the pieces' areas in ascending order; a
# cut that leaves the polygon on its way gives 0.
import sys

from shapely.geometry import LineString, Polygon
from shapely.ops import split

for line in sys.stdin:
    if not line.strip():
        continue
    poly_text, cut_text = line.split("|")
    v = [float(x) for x in poly_text.split()]
    ax, ay, bx, by = (float(x) for x in cut_text.split())
    poly = Polygon(list(zip(v[0::2], v[1::2])))
    dx, dy = (bx - ax) * 1e-3, (by - ay) * 1e-3
    cut = LineString([(ax - dx, ay - dy), (bx + dx, by + dy)])
    if not LineString([(ax, ay), (bx, by)]).within(poly.buffer(1e-4)):
        print(0)
        continue
    pieces = list(split(poly, cut).geoms)
    areas = sorted(p.area for p in pieces)
    print(len(pieces), " ".join("%.9g" % a for a in areas))
