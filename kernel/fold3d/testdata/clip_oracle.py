#!/usr/bin/env python3
# Answers the distribution tests from GEOS (shapely): reads faces and lines,
#   "F x0 y0 x1 y1 ..."  a face polygon (its corners in order)
#   "L x0 y0 x1 y1"      a straight line
# and prints, one line each, the length of each line's intersection with the faces.
import sys

from shapely.geometry import LineString, Polygon

faces = []
lines = []
for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    v = [float(x) for x in f[1:]]
    if f[0] == "F":
        faces.append(Polygon(list(zip(v[0::2], v[1::2]))))
    elif f[0] == "L":
        lines.append(LineString([(v[0], v[1]), (v[2], v[3])]))
for ln in lines:
    print("%.6f" % sum(ln.intersection(face).length for face in faces))
