#!/usr/bin/python3
# A model of the CFF2 reader's call resolution, written from the file format
# and nothing of the C++ reader: it reads a die file and its parameter file
# and prints the main block with every call replaced by the called block's
# records, one line per item in chain order:
#   L x1 y1 x2 y2                   a straight line
#   A sx sy ex ey cx cy r s         an arc (s: +1 or -1, the direction)
#   C name a b c d tx ty            a call left after the last level
# Usage: cff2_model.py DIEFILE PARFILE
import math
import sys

DEG = 0.01745329
LEVELS = 10


def file_lines(path):
    with open(path, "rb") as f:
        data = f.read().decode("latin-1")
    out = []
    for raw in data.split("\n"):
        out.append(raw.split("\r", 1)[0])
    if data.endswith("\n"):
        out.pop()   # no line after the last line end
    return out


def body_start(lines):
    """Index of the first line after the header, or None without "$BOF"."""
    i = 0
    while i < len(lines) and not lines[i].startswith("$BOF"):
        i += 1
    if i == len(lines):
        return None
    i += 1
    while i < len(lines):
        l = lines[i]
        i += 1
        if (len(l) >= 2 and l[0] in "Vv" and l[1] in "12") or l.startswith("END"):
            break
    return i


def numbers(text, count):
    """count numbers each after a comma, or None."""
    vals = []
    p = text
    for _ in range(count):
        if not p.startswith(","):
            return None
        p = p[1:]
        j = 0
        while j < len(p) and p[j] not in ", \t":
            j += 1
        try:
            v = float(p[:j])
        except ValueError:
            return None
        if not math.isfinite(v):
            return None
        vals.append(v)
        p = p[j:].lstrip(" \t")
    return vals


def parfile_order(path):
    with open(path) as f:
        for l in f.read().split("\n"):
            if l.strip():
                toks = l.split()
                if len(toks) >= 7:
                    return int(toks[6][:9])
                return 0
    return 0


def mat_mul(m2, m1):
    """m1 applied first, then m2; each (a, b, c, d, tx, ty)."""
    a1, b1, c1, d1, x1, y1 = m1
    a2, b2, c2, d2, x2, y2 = m2
    return (a2 * a1 + b2 * c1, a2 * b1 + b2 * d1, c2 * a1 + d2 * c1, c2 * b1 + d2 * d1,
            a2 * x1 + b2 * y1 + x2, c2 * x1 + d2 * y1 + y2)


def apply(m, p):
    a, b, c, d, tx, ty = m
    return (a * p[0] + b * p[1] + tx, c * p[0] + d * p[1] + ty)


def bisector_centre(s, e, c):
    """The centre moved along the chord onto the bisector of the arc's ends."""
    d = math.hypot(e[0] - s[0], e[1] - s[1])
    if d == 0:
        return c
    u = ((e[0] - s[0]) / d, (e[1] - s[1]) / d)
    shift = 0.5 * ((s[0] - c[0]) * u[0] + (s[1] - c[1]) * u[1] + (e[0] - c[0]) * u[0] + (e[1] - c[1]) * u[1])
    return (c[0] + shift * u[0], c[1] + shift * u[1])


def read_block(lines, i, units, order):
    """Records from line i to the block's END, as model items."""
    items = []
    while i < len(lines):
        l = lines[i]
        i += 1
        if l.startswith("END"):
            break
        if l == "UI":
            units = 25.4
        elif l == "UM":
            units = 1.0
        elif l.startswith("L,"):
            v = numbers(l[1:], 9)
            if v:
                items.append(["L", (v[3] * units, v[4] * units), (v[5] * units, v[6] * units)])
        elif l.startswith("A,"):
            v = numbers(l[1:], 12)
            if v:
                s, e = (v[3] * units, v[4] * units), (v[5] * units, v[6] * units)
                items.append(["A", s, e, bisector_centre(s, e, (v[7] * units, v[8] * units)),
                              1.0 if v[9] > 0 else -1.0])
        elif l.startswith("C,"):
            name, comma, rest = l[2:].partition(",")
            v = numbers("," + rest, 5) if comma else None
            if name and v:
                a = v[2] * DEG
                rot = (math.cos(a), -math.sin(a), math.sin(a), math.cos(a), 0.0, 0.0)
                scale = (v[3], 0.0, 0.0, v[4], 0.0, 0.0)
                m = mat_mul(scale, rot) if order == 0 else mat_mul(rot, scale)
                items.append(["C", name, m[:4] + (v[0] * units, v[1] * units)])
    return items


def find_block(lines, start, name):
    """(line after the block's header, units there) or None."""
    units = 1.0
    in_main = False
    near = None
    for i in range(start, len(lines)):
        l = lines[i]
        if l.startswith("SUB,"):
            cand = l[4:]
            if not cand:
                continue
            if cand == name or name == "":
                return (i + 1, units)
            n = min(len(cand), len(name))
            if near is None and cand[:n] == name[:n]:
                near = (i + 1, units)
        elif l.startswith("MAIN"):
            in_main = True
        elif l.startswith("END"):
            in_main = False
        elif in_main and l == "UI":
            units = 25.4
    return near


def place(m, item):
    if item[0] == "L":
        return ["L", apply(m, item[1]), apply(m, item[2])]
    if item[0] == "A":
        det = m[0] * m[3] - m[1] * m[2]
        return ["A", apply(m, item[1]), apply(m, item[2]), apply(m, item[3]),
                -item[4] if det < 0 else item[4]]
    return ["C", item[1], mat_mul(m, item[2])]


def main():
    lines = file_lines(sys.argv[1])
    order = parfile_order(sys.argv[2])
    start = body_start(lines)
    main_at = next(i for i in range(start, len(lines)) if lines[i].startswith("MAIN"))
    items = read_block(lines, main_at + 1, 1.0, order)
    blocks = {}
    for _ in range(LEVELS):
        if not any(it[0] == "C" for it in items):
            break
        out = []
        for it in items:
            if it[0] != "C":
                out.append(it)
                continue
            name = it[1].strip()
            if name not in blocks:
                at = find_block(lines, start, name)
                blocks[name] = read_block(lines, at[0], at[1], order) if at else []
            out.extend(place(it[2], b) for b in blocks[name])
        items = out
    for it in items:
        if it[0] == "L":
            print("L %r %r %r %r" % (it[1] + it[2]))
        elif it[0] == "A":
            r = math.hypot(it[3][0] - it[1][0], it[3][1] - it[1][1])
            print("A %r %r %r %r %r %r %r %r" % (it[1] + it[2] + it[3] + (r, it[4])))
        else:
            print("C %s %r %r %r %r %r %r" % ((it[1],) + it[2]))


main()
