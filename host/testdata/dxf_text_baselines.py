# "write FILE WANT": writes a DXF drawing (text height 5) with a TEXT of
# every justification and a one-line MTEXT of every attachment, each its own
# name, and into WANT the baseline each must have: the placement point minus
# the cap height for a top row, minus half of it for a middle row, plus a
# third of it (the descent) for TEXT's bottom row, the point itself for a
# baseline or MTEXT's bottom row; then a two-line top-left MTEXT and, at the
# line that would follow it, a top-left TEXT "NEXT".
# "check FILE WANT": for each such text that FILE holds as a TEXT, prints the
# name and how far its baseline lies from the one wanted; then whether the
# second MTEXT line stays clear of NEXT (its descent above NEXT's capitals).
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment as A

H = 5.0

if sys.argv[1] == "write":
    d = ezdxf.new("R2010")
    m = d.modelspace()
    m.add_line((0, 0), (300, 0))
    want = []
    rows = [("TOP_LEFT", 1), ("TOP_CENTER", 1), ("TOP_RIGHT", 1),
            ("MIDDLE_LEFT", .5), ("MIDDLE_CENTER", .5), ("MIDDLE_RIGHT", .5),
            ("BOTTOM_LEFT", -1 / 3), ("BOTTOM_CENTER", -1 / 3), ("BOTTOM_RIGHT", -1 / 3),
            ("LEFT", 0), ("CENTER", 0), ("RIGHT", 0), ("MIDDLE", .5)]
    for i, (name, down) in enumerate(rows):
        y = 300 - 12 * i
        m.add_text(name, height=H).set_placement((100, y), align=getattr(A, name))
        want.append((name, y - down * H))
    for a in range(1, 10):
        y = 300 - 12 * (a + len(rows))
        m.add_mtext("ATTACH%d" % a, dxfattribs={"char_height": H, "insert": (100, y), "attachment_point": a})
        want.append(("ATTACH%d" % a, y - [1, .5, 0][(a - 1) // 3] * H))
    m.add_mtext("FIRST\\PSECOND", dxfattribs={"char_height": H, "insert": (10, 100), "attachment_point": 1})
    m.add_text("NEXT", height=H).set_placement((10, 100 - 2 * H * 5 / 3), align=A.TOP_LEFT)
    d.saveas(sys.argv[2])
    with open(sys.argv[3], "w") as f:
        for name, base in want:
            f.write("%s %.3f\n" % (name, base))
else:
    want = dict(line.split() for line in open(sys.argv[3]))
    seen = {}
    for e in ezdxf.readfile(sys.argv[2]).modelspace():
        if e.dxftype() == "TEXT":
            seen[e.dxf.text] = e.dxf.insert.y
    for name in want:
        print("%s %s" % (name, "missing" if name not in seen else "%.2f" % (seen[name] - float(want[name]))))
    if "SECOND" in seen and "NEXT" in seen:
        print("SECOND clear of NEXT" if seen["SECOND"] - H / 3 > seen["NEXT"] + H else "SECOND over NEXT")
    else:
        print("lines missing")
