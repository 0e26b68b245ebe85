#!/usr/bin/python3
# Oracle of the section-region tests: reads one request a line and answers
# with the figures shapely gives for it.
#   HATCH angle spacing <polygon WKT>  -> "count length": the pieces of the
#       lines y = ymin + k*spacing (in the frame turned by -angle) inside the
#       polygon, counted and summed
#   UNION <WKT a> | <WKT b>            -> area of the union
#   DIFF <WKT a> | <WKT b>             -> area of a minus b
import math
import sys

from shapely import affinity, wkt
from shapely.geometry import LineString


def pieces(g):
    if g.is_empty:
        return []
    if g.geom_type == "LineString":
        return [g]
    return [p for p in getattr(g, "geoms", []) if p.geom_type == "LineString" and p.length > 1e-9]


for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    op, rest = line.split(" ", 1)
    if op == "HATCH":
        angle, spacing, text = rest.split(" ", 2)
        angle = float(angle)
        spacing = float(spacing)
        poly = affinity.rotate(wkt.loads(text), -angle, origin=(0, 0), use_radians=True)
        xmin, ymin, xmax, ymax = poly.bounds
        count, length = 0, 0.0
        k = 1
        while ymin + k * spacing < ymax:
            y = ymin + k * spacing
            for p in pieces(LineString([(xmin - 1, y), (xmax + 1, y)]).intersection(poly)):
                count += 1
                length += p.length
            k += 1
        print(count, "%.6f" % length)
    else:
        a, b = rest.split("|")
        a = wkt.loads(a)
        b = wkt.loads(b)
        g = a.union(b) if op == "UNION" else a.difference(b)
        print("%.6f" % g.area)
    sys.stdout.flush()
