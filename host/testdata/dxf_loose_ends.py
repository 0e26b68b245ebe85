# "SOURCE EXPORT": the loose ends of EXPORT's lines and curves that SOURCE
# does not have. Every drawing entity of each file (blocks and polylines taken
# apart by ezdxf) is made a path; an end of a path that no other end meets
# (within 0.001) is loose. Prints "loose X Y" for each loose end of EXPORT with
# no loose end of SOURCE within 0.001, or two steps of a single-precision real
# where those are larger (the design keeps its points in single precision),
# then "ends N" with the number of path ends EXPORT holds.
import math
import sys

import ezdxf
from ezdxf import disassemble, path

KINDS = {"LINE", "ARC", "CIRCLE", "ELLIPSE", "LWPOLYLINE", "POLYLINE", "SPLINE", "SOLID", "TRACE", "3DFACE"}


def ends(file):
    doc = ezdxf.readfile(file)
    points = []
    for e in disassemble.recursive_decompose(doc.modelspace()):
        if e.dxftype() not in KINDS:
            continue
        try:
            p = path.make_path(e)
        except (TypeError, ValueError):
            continue
        for sub in p.sub_paths():
            if len(sub) == 0 or sub.start.isclose(sub.end, abs_tol=1e-4):
                continue
            points += [(sub.start.x, sub.start.y), (sub.end.x, sub.end.y)]
    return points


def loose(points):
    out = []
    for i, a in enumerate(points):
        if not any(j != i and math.dist(a, b) <= 0.001 for j, b in enumerate(points)):
            out.append(a)
    return out


source = loose(ends(sys.argv[1]))
exported = ends(sys.argv[2])
for a in loose(exported):
    near = max(0.001, 2.4e-7 * max(abs(a[0]), abs(a[1])))
    if not any(math.dist(a, b) <= near for b in source):
        print("loose %.4f %.4f" % a)
print("ends %d" % len(exported))
