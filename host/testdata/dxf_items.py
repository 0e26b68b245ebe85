# Reads a DXF file with ezdxf and prints its drawing entities one a line,
# sorted, in a form that two files of the same geometry print alike: the kind,
# the colour (the rule type the export gives), the geometry rounded to 0.01 mm
# (a line's ends in order, an arc's centre, radius and angles) and its length;
# then the extent of the lines, arcs and circles.
import math
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
rows = []
xs, ys = [], []


def r(v):
    return "%.2f" % (round(v, 2) + 0.0)


for e in doc.modelspace():
    kind = e.dxftype()
    colour = e.dxf.color
    if kind == "LINE":
        a, b = (e.dxf.start[0], e.dxf.start[1]), (e.dxf.end[0], e.dxf.end[1])
        a, b = sorted([a, b])
        xs += [a[0], b[0]]
        ys += [a[1], b[1]]
        rows.append("LINE %d %s %s %s %s length %s" % (colour, r(a[0]), r(a[1]), r(b[0]), r(b[1]),
                                                       r(math.dist(a, b))))
    elif kind == "ARC":
        c, rad = e.dxf.center, e.dxf.radius
        a0, a1 = e.dxf.start_angle % 360.0, e.dxf.end_angle % 360.0
        sweep = (a1 - a0) % 360.0
        for a in [a0, a0 + sweep] + [q for q in range(0, 720, 90) if a0 < q < a0 + sweep]:
            xs.append(c[0] + rad * math.cos(math.radians(a)))
            ys.append(c[1] + rad * math.sin(math.radians(a)))
        rows.append("ARC %d %s %s r %s from %s sweep %s length %s" % (
            colour, r(c[0]), r(c[1]), r(rad), r(a0), r(sweep), r(rad * math.radians(sweep))))
    elif kind == "CIRCLE":
        c, rad = e.dxf.center, e.dxf.radius
        xs += [c[0] - rad, c[0] + rad]
        ys += [c[1] - rad, c[1] + rad]
        rows.append("CIRCLE %d %s %s r %s" % (colour, r(c[0]), r(c[1]), r(rad)))
    else:
        rows.append("%s %d" % (kind, colour))
for row in sorted(rows):
    print(row)
if xs:
    print("extent %s %s %s %s" % (r(min(xs)), r(min(ys)), r(max(xs)), r(max(ys))))
