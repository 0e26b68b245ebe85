# "write FILE": a drawing of TEXTs of height 5, one of each justification
# (named by it), each with its alignment point at (100, y), and a left one
# on the baseline at (10, 100) turned by 30 degrees ("TURNED").
# "read FILE": each TEXT as ezdxf reads it: its text, the point that places
# it (the insertion point of a left text on the baseline, else the alignment
# point), its height and rotation.
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment as A

NAMES = ["LEFT", "CENTER", "RIGHT", "ALIGNED", "MIDDLE", "FIT", "BOTTOM_LEFT", "BOTTOM_CENTER", "BOTTOM_RIGHT",
         "MIDDLE_LEFT", "MIDDLE_CENTER", "MIDDLE_RIGHT", "TOP_LEFT", "TOP_CENTER", "TOP_RIGHT"]

if sys.argv[1] == "write":
    d = ezdxf.new("R2010")
    m = d.modelspace()
    for i, name in enumerate(NAMES):
        y = 300 - 12 * i
        second = (140, y) if name in ("ALIGNED", "FIT") else None
        m.add_text(name, height=5).set_placement((100, y), second, align=getattr(A, name))
    m.add_text("TURNED", height=5, rotation=30).set_placement((10, 100), align=A.LEFT)
    d.saveas(sys.argv[2])
else:
    for e in ezdxf.readfile(sys.argv[2]).modelspace().query("TEXT"):
        align, p1, p2 = e.get_placement()
        at = p1 if align in (A.LEFT, A.ALIGNED, A.FIT) or p2 is None else p2
        print("%s %.4f %.4f %.4f %.4f" % (e.dxf.text, at.x, at.y, e.dxf.height, e.dxf.rotation))
