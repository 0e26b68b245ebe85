# Reads a DXF file with ezdxf and prints, for every colour its entities use,
# the colour, the number of entities and their total length (lines, arcs and
# circles), one colour a line in ascending order.
import math
import sys

import ezdxf

totals = {}
for e in ezdxf.readfile(sys.argv[1]).modelspace():
    kind = e.dxftype()
    if kind == "LINE":
        s, t = e.dxf.start, e.dxf.end
        length = math.hypot(t[0] - s[0], t[1] - s[1])
    elif kind == "ARC":
        sweep = (e.dxf.end_angle - e.dxf.start_angle) % 360.0
        length = math.radians(sweep) * e.dxf.radius
    elif kind == "CIRCLE":
        length = 2 * math.pi * e.dxf.radius
    else:
        continue
    n, total = totals.get(e.dxf.color, (0, 0.0))
    totals[e.dxf.color] = (n + 1, total + length)
for colour in sorted(totals):
    n, total = totals[colour]
    print(colour, n, repr(total))
