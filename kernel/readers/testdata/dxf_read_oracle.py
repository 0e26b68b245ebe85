# Writes the DXF fixtures of the reader's oracle test with ezdxf, in the
# versions that have each kind (R12 and R2000), checks each with audit(), and
# prints what the reader must give, from ezdxf's own maths:
#   FILE <path>
#   SEG sx sy ex ey            a straight segment, in the reader's item order
#   ARC sx sy ex ey cx cy r    an arc segment
#   BEZ x0 y0 x1 y1 x2 y2 x3 y3
#   INC a b c d tx ty          the placement of an include
#   ELL n x y ...              points of an ellipse that arc pieces must follow
#   BRLINE sx sy ex ey         a line of an exploded insert
# Reals in full precision.
import math
import random
import sys

import ezdxf
from ezdxf.math import OCS, BSpline, ConstructionEllipse, Vec3, bulge_to_arc

out_dir = sys.argv[1]


def r(v):
    return repr(float(v))


def pts(*ps):
    return " ".join("%s %s" % (r(p[0]), r(p[1])) for p in ps)


def save(doc, name, expected):
    auditor = doc.audit()
    if auditor.has_errors:
        raise SystemExit("audit failed: " + name)
    path = "%s/%s" % (out_dir, name)
    doc.saveas(path)
    print("FILE", path)
    for line in expected:
        print(line)


def arc_expect(e):
    # ezdxf's points of the arc in WCS; the centre through the OCS.
    ocs = OCS(e.dxf.extrusion)
    s = e.start_point
    t = e.end_point
    c = ocs.to_wcs(e.dxf.center)
    return "ARC %s %s %s" % (pts(s, t), pts(c), r(abs(e.dxf.radius)))


def circle_expect(e):
    ocs = OCS(e.dxf.extrusion)
    c = ocs.to_wcs(e.dxf.center)
    rad = e.dxf.radius
    bottom = ocs.to_wcs(Vec3(e.dxf.center) + Vec3(0, -rad, 0))
    return "ARC %s %s %s" % (pts(bottom, bottom), pts(c), r(rad))


def bulge_segments(vertices, closed):
    out = []
    n = len(vertices)
    pairs = [(i, i + 1) for i in range(n - 1)]
    if closed:
        pairs.append((n - 1, 0))
    for i, j in pairs:
        p, q, b = vertices[i][:2], vertices[j][:2], vertices[i][2]
        if b == 0:
            out.append("SEG " + pts(p, q))
        else:
            c, a0, a1, rad = bulge_to_arc(p, q, b)
            out.append("ARC %s %s %s" % (pts(p, q), pts(c), r(rad)))
    return out


def basics(version):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    exp = []
    e = msp.add_arc((0, 0), 5, 350, 10)
    exp.append(arc_expect(e))
    e = msp.add_arc((2, 3), 4, 30, 200)
    exp.append(arc_expect(e))
    e = msp.add_circle((5, 0), 2, dxfattribs={"extrusion": (0, 0, -1)})
    exp.append(circle_expect(e))
    e = msp.add_arc((5, 1), 3, 10, 100, dxfattribs={"extrusion": (0, 0, -1)})
    exp.append(arc_expect(e))
    e = msp.add_line((1, 2), (7, -3))
    exp.append("SEG " + pts(e.dxf.start, e.dxf.end))
    verts = [(0, 0, 1.0), (10, 0, 0.0), (10, 5, -0.5), (3, 6, 0.0)]
    if version == "R12":
        msp.add_polyline2d(verts, format="xyb", close=True)
    else:
        msp.add_lwpolyline(verts, format="xyb", close=True)
    exp.extend(bulge_segments(verts, True))
    msp.add_solid([(0, 0), (4, 0), (0, 3), (0, 3)])
    exp.extend(["SEG " + pts((0, 0), (4, 0)), "SEG " + pts((4, 0), (0, 3)), "SEG " + pts((0, 3), (0, 0))])
    save(doc, "basics_%s.dxf" % version, exp)


def curves():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    exp = []
    ctrl = [(0, 0), (1, 2), (3, 2), (4, 0), (6, -1), (8, 1)]
    e = msp.add_open_spline(ctrl, degree=3)
    spl = e.construction_tool()
    knots = spl.knots()
    beziers = []
    for i in range(len(ctrl) - 3):
        t0, t1 = knots[3 + i], knots[4 + i]
        p = [spl.point(t0 + (t1 - t0) * k / 3.0) for k in range(4)]
        c1 = [-5 / 6 * p[0][j] + 3 * p[1][j] - 1.5 * p[2][j] + p[3][j] / 3 for j in range(2)]
        c2 = [p[0][j] / 3 - 1.5 * p[1][j] + 3 * p[2][j] - 5 / 6 * p[3][j] for j in range(2)]
        beziers.append("BEZ " + pts(p[0], c1, c2, p[3]))
    exp.extend(reversed(beziers))     # the last span comes first
    e = msp.add_ellipse((2, 1), major_axis=(6, 3), ratio=0.4, start_param=5.0, end_param=1.0)
    ce = e.construction_tool()
    n = 400
    sweep = (1.0 - 5.0) + 2 * math.pi
    v = list(ce.vertices([5.0 + sweep * k / n for k in range(n + 1)]))
    exp.append("ELL %d %s" % (len(v), pts(*v)))
    save(doc, "curves_R2000.dxf", exp)


def tilted():
    # An arc in a tilted plane: its image in the drawing plane is a piece of an ellipse.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    e = msp.add_arc((3, 2), 5, 20, 250, dxfattribs={"extrusion": (0.3, 0.4, 0.866)})
    n = 400
    angles = [20 + 230 * k / n for k in range(n + 1)]
    v = list(e.vertices(angles))
    save(doc, "tilted_R2000.dxf", ["ELL %d %s" % (len(v), pts(*v))])


def inserts(version):
    doc = ezdxf.new(version)
    blk = doc.blocks.new("SHAPE", base_point=(1, 1))
    blk.add_line((1, 1), (4, 1))
    blk.add_line((4, 1), (4, 3))
    blk.add_circle((2, 2), 0.5)
    msp = doc.modelspace()
    exp = []
    ins = msp.add_blockref("SHAPE", (10, 5), dxfattribs={"xscale": 2, "yscale": 2, "rotation": 30})
    m = ins.matrix44()
    # the block's base point is moved to the origin inside the block design
    o = m.transform((1, 1, 0))
    ux = m.transform_direction((1, 0, 0))
    uy = m.transform_direction((0, 1, 0))
    exp.append("INC %s %s %s %s %s %s" % (r(ux.x), r(uy.x), r(ux.y), r(uy.y), r(o.x), r(o.y)))
    ins = msp.add_blockref("SHAPE", (20, 5), dxfattribs={"xscale": 2, "yscale": 1, "rotation": 15})
    for v in ins.virtual_entities():
        if v.dxftype() == "LINE":
            exp.append("BRLINE " + pts(v.dxf.start, v.dxf.end))
    ins = msp.add_blockref("SHAPE", (30, 5), dxfattribs={"xscale": 1, "yscale": -1})
    m = ins.matrix44()
    o = m.transform((1, 1, 0))
    ux = m.transform_direction((1, 0, 0))
    uy = m.transform_direction((0, 1, 0))
    exp.append("INC %s %s %s %s %s %s" % (r(ux.x), r(uy.x), r(ux.y), r(uy.y), r(o.x), r(o.y)))
    save(doc, "inserts_%s.dxf" % version, exp)


def random_entities(version, seed):
    rng = random.Random(seed)
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    exp = []
    for _ in range(60):
        k = rng.randrange(3)
        c = (rng.uniform(-500, 500), rng.uniform(-500, 500))
        if k == 0:
            e = msp.add_line(c, (rng.uniform(-500, 500), rng.uniform(-500, 500)))
            exp.append("SEG " + pts(e.dxf.start, e.dxf.end))
        elif k == 1:
            e = msp.add_arc(c, rng.uniform(0.5, 200), rng.uniform(0, 360), rng.uniform(0, 360))
            exp.append(arc_expect(e))
        else:
            e = msp.add_circle(c, rng.uniform(0.5, 200))
            exp.append(circle_expect(e))
    save(doc, "random_%s.dxf" % version, exp)


for ver in ("R12", "R2000"):
    basics(ver)
    inserts(ver)
    random_entities(ver, 109 if ver == "R12" else 2000)
curves()
tilted()
