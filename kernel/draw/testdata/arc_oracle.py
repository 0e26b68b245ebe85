#!/usr/bin/python3
# Oracle of the arc-between-ends tests: reads "x0 y0 x1 y1 r long" a line
# and answers "cx cy", the centre sympy finds as the crossing of the two
# circles of radius |r| about the chord's ends that lies left of the chord
# (seen from start to end) when LONG is given exactly when r < 0, else right.
import sys

import sympy as sp

x, y = sp.symbols("x y", real=True)
for line in sys.stdin:
    f = line.split()
    if len(f) != 6:
        continue
    x0, y0, x1, y1, r = (sp.Rational(v) for v in f[:5])
    long_way = f[5] == "1"
    sols = sp.solve([(x - x0) ** 2 + (y - y0) ** 2 - r ** 2, (x - x1) ** 2 + (y - y1) ** 2 - r ** 2], [x, y],
                    dict=True)
    left = long_way == (r < 0)
    answer = "none"
    for s in sols:
        cross = (x1 - x0) * (s[y] - y0) - (y1 - y0) * (s[x] - x0)
        if (cross > 0) == left:
            answer = f"{float(s[x]):.6f} {float(s[y]):.6f}"
            break
    print(answer)
