# Prints the texts of a DXF file's model space as ezdxf reads them, one a
# line, in the design's character set: MTEXT without its inline codes (a new
# line as {nl}), the escapes \U+hhhh decoded, then every character that
# Windows-1252 has as its byte and any other as the escape \U+HHHH.
import re
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])


def design(text):
    text = re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)
    out = b""
    for ch in text:
        try:
            out += ch.encode("cp1252")
        except UnicodeEncodeError:
            out += b"\\U+%04X" % ord(ch)
    return out


for e in doc.modelspace():
    if e.dxftype() == "TEXT":
        t = e.dxf.text
    elif e.dxftype() == "MTEXT":
        t = e.plain_text(split=False).replace("\n", "{nl}")
    else:
        continue
    sys.stdout.buffer.write(design(t) + b"\n")
