#!/usr/bin/env python3
"""Writes kernel/lang/strokefont_data.cpp, the built-in stroke font, from a
Hershey font file in James Hurt's format (Debian's hershey-fonts-data,
/usr/share/hershey-fonts/futural.jhf). The hyphen, the digit one and the
letter L keep their own strokes. See docs/THIRD_PARTY.md for the font's
acknowledgement."""
import sys

MOVE, LINE = 243, 244
SCALE = 7.3            # font bytes per Hershey unit
X_ORIGIN = 106         # byte of Hershey x 0
Y_BASE = 68            # byte of the baseline (Hershey y 9)
OWN = {
    ord('-'): [MOVE, 62, 133, LINE, 150, 133],
    ord('1'): [MOVE, 126, 76, LINE, 126, 233, 251, 117, 208, 109, 204, 85, 197],
    ord('L'): [MOVE, 157, 68, LINE, 54, 68, LINE, 54, 227],
}


def glyph_lines(path):
    text = open(path, encoding='ascii').read().splitlines()
    glyphs, pending = [], ''
    for raw in text:
        pending += raw
        count = int(pending[5:8])
        if len(pending) - 8 >= 2 * count:
            glyphs.append(pending[8:8 + 2 * count])
            pending = ''
    return glyphs


def strokes(pairs):
    out, pen_up = [], True
    for i in range(2, len(pairs), 2):
        a, b = pairs[i], pairs[i + 1]
        if a == ' ' and b == 'R':
            pen_up = True
            continue
        hx, hy = ord(a) - ord('R'), ord(b) - ord('R')
        x = round(X_ORIGIN + hx * SCALE)
        y = round(Y_BASE + (9 - hy) * SCALE)
        if not (0 <= x <= 255 and 0 <= y <= 255):
            sys.exit('coordinate out of range: %r' % pairs)
        out += [MOVE if pen_up else LINE, x, y]
        pen_up = False
    return out


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/hershey-fonts/futural.jhf'
    target = sys.argv[2] if len(sys.argv) > 2 else 'kernel/lang/strokefont_data.cpp'
    glyphs = glyph_lines(source)
    table, index = [], []
    for code in range(129):
        index.append(len(table))
        if code in OWN:
            table += OWN[code]
        elif 33 <= code <= 126:
            table += strokes(glyphs[code - 32])
    assert len(table) < 32767
    with open(target, 'w') as f:
        f.write('// The built-in stroke font: per character a stream of pen moves (243, x,\n'
                '// y), lines (244, x, y) and beziers (another byte, then three points),\n'
                '// one byte a coordinate. Written by scripts/strokefont_gen.py from the\n'
                '// Hershey fonts (see docs/THIRD_PARTY.md); do not edit by hand.\n\n'
                '#include "kernel/lang/strokefont.h"\n\n')
        f.write('const int16_t strokefont_index[STROKEFONT_INDEX_SIZE] = {\n')
        for i in range(0, len(index), 12):
            f.write('    ' + ', '.join(str(v) for v in index[i:i + 12]) + ',\n')
        f.write('};\n\nconst uint8_t strokefont_strokes[%d] = {\n' % len(table))
        for i in range(0, len(table), 18):
            f.write('    ' + ', '.join(str(v) for v in table[i:i + 18]) + ',\n')
        f.write('};\n\nconst int strokefont_stroke_bytes = %d;\n' % len(table))


main()
