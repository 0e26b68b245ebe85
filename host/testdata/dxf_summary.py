# Reads a DXF file with ezdxf and prints what a newcomer's blank must hold:
# the number of entities of each kind and colour (the colour is the rule type
# the export gives), and the extent of the lines and arcs in millimetres.
import math
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
counts = {}
xs, ys = [], []
for e in doc.modelspace():
    kind = e.dxftype()
    key = "%s colour %d" % (kind, e.dxf.color)
    counts[key] = counts.get(key, 0) + 1
    if kind == "LINE":
        for p in (e.dxf.start, e.dxf.end):
            xs.append(p[0])
            ys.append(p[1])
    elif kind == "ARC":
        c, r = e.dxf.center, e.dxf.radius
        a0, a1 = e.dxf.start_angle, e.dxf.end_angle
        if a1 < a0:
            a1 += 360.0
        # The ends and every quarter the arc passes through.
        angles = [a0, a1] + [q for q in range(0, 720, 90) if a0 < q < a1]
        for a in angles:
            xs.append(c[0] + r * math.cos(math.radians(a)))
            ys.append(c[1] + r * math.sin(math.radians(a)))
for key in sorted(counts):
    print("%s: %d" % (key, counts[key]))
print("extent %.2f %.2f %.2f %.2f" % (min(xs) + 0.0, min(ys) + 0.0, max(xs) + 0.0, max(ys) + 0.0))
