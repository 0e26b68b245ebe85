#!/usr/bin/env python3
# Answers the line-span tests from GEOS (shapely): reads polygons and lines,
#   "P x0 y0 x1 y1 ..."  a polygon (its corners in order); the lines after it cross it
#   "L x0 y0 x1 y1"      a straight line
# and prints for each line the piece of its intersection with the polygon
# nearest to its start, "x0 y0 x1 y1" in the line's direction, or "NONE".
import sys

from shapely.geometry import LineString, Point, Polygon

poly = None
for row in sys.stdin:
    f = row.split()
    if not f:
        continue
    v = [float(x) for x in f[1:]]
    if f[0] == "P":
        poly = Polygon(list(zip(v[0::2], v[1::2])))
        continue
    line = LineString([(v[0], v[1]), (v[2], v[3])])
    cut = line.intersection(poly)
    pieces = [g for g in getattr(cut, "geoms", [cut]) if g.geom_type == "LineString" and not g.is_empty]
    if not pieces:
        print("NONE")
        continue
    def ends(g):
        a, b = g.coords[0], g.coords[-1]
        ta, tb = line.project(Point(a)), line.project(Point(b))
        return (ta, a, b) if ta <= tb else (tb, b, a)
    t, a, b = min(ends(g) for g in pieces)
    print("%.6f %.6f %.6f %.6f" % (a[0], a[1], b[0], b[1]))
