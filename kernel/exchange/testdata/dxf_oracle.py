# Reads a DXF file with ezdxf and prints what the export tests compare: the
# layer names, then one line per entity with its layer, colour and the values
# that matter, reals in full precision.
import sys

import ezdxf


def pt(p):
    return "%r %r" % (float(p[0]), float(p[1]))


doc = ezdxf.readfile(sys.argv[1])
for layer in doc.layers:
    print("LAYER", layer.dxf.name)
for e in doc.modelspace():
    kind = e.dxftype()
    head = "%s %s %d" % (kind, e.dxf.layer, e.dxf.color)
    if kind == "LINE":
        print(head, pt(e.dxf.start), pt(e.dxf.end))
    elif kind == "POINT":
        print(head, pt(e.dxf.location))
    elif kind == "CIRCLE":
        print(head, pt(e.dxf.center), repr(float(e.dxf.radius)))
    elif kind == "ARC":
        print(head, pt(e.dxf.center), repr(float(e.dxf.radius)), repr(float(e.dxf.start_angle)),
              repr(float(e.dxf.end_angle)))
    elif kind == "TEXT":
        print(head, pt(e.dxf.insert), repr(float(e.dxf.height)), e.dxf.text)
    elif kind == "DIMENSION":
        print(head, e.dxf.geometry, e.dxf.dimstyle, int(e.dxf.dimtype), pt(e.dxf.defpoint), pt(e.dxf.text_midpoint))
    else:
        print(head)
