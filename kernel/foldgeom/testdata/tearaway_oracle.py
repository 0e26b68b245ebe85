#!/usr/bin/env python3
# Answers the tear-away region tests from GEOS (shapely): each request line is
#   "x0 y0 x1 y1 ... | a0 b0 a1 b1 ... | ..."   a face outline (its corners in
# order) and the tear lines over it (each a polyline), and the answer line is
#   "<count> <area> ... <perimeter>"
# with the count and the areas (largest first) of the polygons that the face
# outline and the tear lines cut the face into, and the perimeter of the
# face. The tear lines are noded with the outline whole and the polygons
# outside the face left out: clipping them first could leave their ends a
# rounding off the outline, and polygonize would drop them as dangles.
import sys

from shapely.geometry import LineString, Polygon
from shapely.ops import polygonize, unary_union


def pairs(text):
    v = [float(x) for x in text.split()]
    return list(zip(v[0::2], v[1::2]))


for line in sys.stdin:
    if not line.strip():
        continue
    parts = line.split("|")
    face = Polygon(pairs(parts[0]))
    lines = [face.exterior] + [LineString(pairs(t)) for t in parts[1:]]
    inside = [p for p in polygonize(unary_union(lines)) if face.contains(p.representative_point())]
    areas = sorted((p.area for p in inside), reverse=True)
    print(len(areas), " ".join("%.6f" % a for a in areas), "%.6f" % face.length)
