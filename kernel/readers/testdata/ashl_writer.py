#!/usr/bin/env python3
"""Test-only writer of ASHL drawings: encodes values (variable-length
integers, compact reals, escaped strings) and whole files (header, class,
layer, symbol, variable, long-length and plane sections, document body,
models, sheets and object records), for the reader's tests and fuzz seeds.

    ashl_writer.py OUTDIR     writes every fixture and the codec oracles
    ashl_writer.py --lines N FILE   writes a drawing of N lines
"""
import os
import random
import struct
import sys

# ---- values ----

def enc_long(v):
    v = int(v)
    if v >= 2**31 or v < -2**31:
        raise ValueError(v)
    if 0 <= v <= 63 or -64 <= v <= -1:
        return bytes([v & 0xFF])
    for more, pos_tag, neg_tag in ((1, 0x40, 0xB0), (2, 0x50, 0xA0), (3, 0x60, 0x90)):
        bits = 8 * more
        top = v >> bits            # the lead's nibble: 0..15 or -16..-1
        if 0 <= top <= 15:
            return bytes([pos_tag | top]) + (v & ((1 << bits) - 1)).to_bytes(more, 'big')
        if -16 <= top <= -1:
            return bytes([neg_tag | (top & 0x0F)]) + (v & ((1 << bits) - 1)).to_bytes(more, 'big')
    return bytes([0x70 if v >= 0 else 0x80]) + (v & 0xFFFFFFFF).to_bytes(4, 'big')


REAL_CONSTANTS = {0x0000000000000000: 0, 0x3FF0000000000000: 1, 0x4000000000000000: 2,
                  0x3FD0000000000000: 5, 0x3FE0000000000000: 6, 0x3FE8000000000000: 7,
                  0x8000000000000000: 8, 0xBFF0000000000000: 9, 0xC000000000000000: 10,
                  0xBFD0000000000000: 13, 0xBFE0000000000000: 14, 0xBFE8000000000000: 15}


def real_bits(d):
    return struct.unpack('>Q', struct.pack('>d', d))[0]


def enc_real_bits(bits):
    """The shortest form that decodes to exactly these 64 bits."""
    if bits in REAL_CONSTANTS:
        return bytes([REAL_CONSTANTS[bits]])
    sign = bits >> 63
    exponent = (bits >> 52) & 0x7FF
    fraction = bits & ((1 << 52) - 1)
    if 1016 <= exponent <= 1031 and fraction & ((1 << 44) - 1) == 0:
        return bytes([(sign << 7) | 0x10 | (exponent - 1016), fraction >> 44])
    if 896 <= exponent <= 1151:
        e = exponent - 896
        for n in range(2, 8):
            kept = 4 + 8 * (n - 1)
            if fraction & ((1 << (52 - kept)) - 1) == 0:
                out = bytes([(sign << 7) | (n << 4) | (e >> 4), ((e & 0x0F) << 4) | (fraction >> 48)])
                rest = fraction & ((1 << 48) - 1)
                for i in range(n - 1):
                    out += bytes([(rest >> (40 - 8 * i)) & 0xFF])
                return out
    return bytes([0x80]) + bits.to_bytes(8, 'big')


def enc_real(d):
    return enc_real_bits(real_bits(d))


def escape(data):
    """0xFF in text is written as the escape pair FF 01."""
    if isinstance(data, str):
        data = data.encode('latin-1')
    return data.replace(b'\xff', b'\xff\x01')


def enc_C(text):
    body = escape(text)
    return enc_long(len(body)) + body


def enc_S(text):
    if text is None:
        return enc_long(0)
    body = escape(text)
    return enc_long(len(body) + 1) + body


def enc_T(text):
    body = escape(text)
    return enc_long(len(body)) + body


def fmt(format, *values):
    """Encodes values by the reader's format letters (digits repeat the next
    letter, whose values then come as one sequence)."""
    out = b''
    it = iter(values)
    count = None
    for ch in format:
        if ch.isdigit():
            count = (count or 0) * 10 + int(ch)
            continue
        if ch == ' ':
            continue
        n = count if count is not None else 1
        count = None
        if ch in 'ilsb':
            vals = next(it) if n > 1 else [next(it)]
            out += b''.join(enc_long(v) for v in vals)
        elif ch in 'dRxEf':
            vals = next(it) if n > 1 else [next(it)]
            out += b''.join(enc_real(float(v)) for v in vals)
        elif ch == 'c':
            vals = next(it)
            out += bytes(vals) if not isinstance(vals, int) else bytes([vals])
        elif ch == 'C':
            out += enc_C(next(it))
        elif ch == 'S':
            out += enc_S(next(it))
        elif ch == 'T':
            out += enc_T(next(it))
        elif ch == '.':
            pass   # a flag: the next letter encodes it
        else:
            raise ValueError(ch)
    return out


def var_text(text):
    """A text of a document variable (format version 5 on): type 4, a length
    byte counting one more than the characters, the characters."""
    raw = text.encode('latin-1')
    return b'\x04' + bytes([len(raw) + 1]) + raw


def record(tag, body, long_index=None):
    length = len(body) if long_index is None else (long_index | 0x100000)
    return enc_long(tag) + enc_long(length) + body

# ---- files ----

TYPE_IDS = {'line': 1, 'point': 2, 'ellipse': 3, 'spline': 4, 'clump': 5, 'hatch': 6, 'fill': 7,
            'arc': 10, 'style': 24, 'textEd': 26, 'balloon': 27, 'ballon': 27}


class Drawing:
    """One drawing: class table (name, version), sections and body."""

    def __init__(self, classes, flavour=1, version=7, created=1000):
        self.classes = list(classes)
        self.flavour = flavour
        self.version = version
        self.created = created
        self.layers = []          # (name, value, refcount)
        self.symbols = None       # list of record bodies, first = last symbol
        self.var_records = []     # bodies of tag-0 records, "$END" added
        self.long_lengths = None
        self.planes = None
        self.body = b''
        self.section_offsets = {}   # forced offsets by slot name
        self.body_planes = b''      # the plane list of a body of class "file" 8

    def cls(self, name):
        for i, (n, _) in enumerate(self.classes):
            if n == name:
                return i
        raise KeyError(name)

    def ver(self, name):
        for n, v in self.classes:
            if n == name:
                return v
        return 0

    def name(self, text):
        if self.ver('file') >= 10:
            return enc_S(text)
        raw = text.encode('latin-1')[:64]
        return raw + bytes(64 - len(raw))

    def build(self):
        # The sections first, the data segment last, so that a body cut
        # short ends the file.
        data = bytearray(64)
        offsets = {}

        def section(slot, content):
            if content is None:
                return
            offsets[slot] = len(data)
            data.extend(content)
        section('class', enc_long(len(self.classes)) + b''.join(
            enc_C(n) + (enc_long(v) if self.version >= 1 else b'') for n, v in self.classes))
        if self.layers is not None:
            out = enc_long(len(self.layers))
            for name, value, refs in self.layers:
                out += enc_S(name) + enc_long(value) + enc_long(refs)
                if self.version >= 7:
                    out += fmt('sssd', 0, 0, 0, 0.0)
            section('layer', out)
        if self.symbols is not None:
            section('symbol', enc_long(len(self.symbols)) + b''.join(self.symbols))
        section('vars', b''.join(record(0, enc_C(n) + b) for n, b in self.var_records)
                + record(0, enc_C('$END')))
        if self.long_lengths is not None:
            section('long', fmt('ii', 0, len(self.long_lengths)) +
                    b''.join(enc_long(v) for v in self.long_lengths))
        if self.planes is not None:
            section('plane', fmt('i', 0) + self.planes)
        data_offset = len(data)
        data += self.body
        offsets.update(self.section_offsets)
        head = struct.pack('>IIIIIIIII', 0x00ABCDE0 | self.flavour, self.version, data_offset,
                           offsets.get('class', 0), offsets.get('layer', 0), offsets.get('symbol', 0),
                           offsets.get('vars', 0), offsets.get('long', 0), offsets.get('plane', 0))
        data[0:len(head)] = head
        data[60:64] = struct.pack('>I', self.created)
        return bytes(data)

    # -- objects --

    def header(self, style=1, width=2, color=3, layer=0, aux1=7, aux2=8, attrs=()):
        v = self.ver('gobject')
        if v >= 3:
            out = fmt('ssbbsil', style, width, color, 0, layer, aux1, aux2)
            if attrs:
                text = sum(len(n) + len(val) for n, val in attrs)
                out += fmt('iiss', 0, 0, len(attrs), text)
                out += b''.join(enc_C(n) + enc_C(val) for n, val in attrs)
            else:
                out += fmt('iiss', 0, 0, 0, 0)
            return out
        if v == 2:
            return fmt('ssbbsi', style, width, color, 0, layer, aux1)
        if v == 1:
            return fmt('ssbbs', style, width, color, 0, layer)
        return fmt('ss', style, width)

    def line(self, start, end, style=1, extra=b'', arrow=None, **kw):
        """arrow: (at start, at end, kind, size) of a line with arrowheads."""
        v = self.ver('line')
        body = self.header(style=style, **kw) + fmt('3d3d', start, end)
        if v >= 1 and style > 3:
            body += fmt('bb', 9, 9)
        if v >= 2:
            if arrow is None:
                body += fmt('ll', 0, 0)
            else:
                body += fmt('ll', arrow[0], arrow[1]) + fmt('bf', arrow[2], arrow[3])
        return record(self.cls('line'), body + extra)

    def arc(self, center, start, end, yaxis, full=0, **kw):
        v = self.ver('arc')
        body = self.header(**kw) + fmt('3d3d3d3d', center, start, end, yaxis)
        if v >= 2:
            body += fmt('3d', [0, 0, 0])
        if v >= 3:
            body += fmt('b', full)
        if v >= 4:
            body += fmt('ll', 0, 0)
        return record(self.cls('arc'), body)

    def style_char(self, height=2.5):
        body = fmt('ss', 0, 4) + enc_T('Std1') + fmt('ffsssTc', height, 1.0, 0, 0, 5, 'Arial', [0])
        return record(self.cls('style'), body)

    def objects(self, records):
        return enc_long(len(records)) + b''.join(records)

    def model(self, name, records):
        fv = self.ver('file')
        out = self.name(name)
        if fv >= 6:
            out += enc_long(0)
        if fv >= 10:
            out += fmt('ii', 0, 0)
        return out + self.objects(records)

    def view(self, name, model_index):
        fv = self.ver('file')
        out = self.name(name) + fmt('4d', [0, 0, 100, 100]) + enc_long(model_index)
        if fv >= 2:
            out += enc_long(0)
        if fv >= 12:
            out += fmt('s s 3d s 3d d d', 0, 0, [0, 0, 0], 0, [0, 0, 0], 0, 0)
        out += fmt('x 2d 3d 3d 3d', 1.0, [0, 0], [0, 1, 0], [1, 0, 0], [0, 0, 1])
        ident = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
        out += fmt('16d16d16d16d', ident, ident, ident, ident)
        return out

    def sheet(self, name, views, stored_scale=72.0):
        fv = self.ver('file')
        ident = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
        out = self.name(name) + fmt('cssss', [ord('A')], 0, 0, 10, 10) + enc_long(len(views)) + b''.join(views)
        out += fmt('3d ll', [0, 0, 0], 0, 0) + fmt('d 16d 16d', stored_scale, ident, ident)
        if fv >= 3:
            out += fmt('4d d', [0, 0, 1, 1], 1.0)
        if fv >= 11:
            out += fmt('ccc', [0, 0, 0])
        return out

    def set_body(self, name, models, sheets=None, truncate_models=False):
        """models: list of (name, records); sheets: list of sheet bodies."""
        fv = self.ver('file')
        out = self.name(name)
        if fv >= 4:
            out += fmt('ssss', 1, 2, 3, 4)
        if 5 <= fv <= 14:
            out += enc_long(3) + b'abc'
        if fv >= 1:
            out += enc_long(0)
        if fv == 8:
            out += self.body_planes
        out += enc_long(len(models)) + b''.join(self.model(n, r) for n, r in models)
        if truncate_models:
            self.body = out
            return
        sheets = sheets or []
        out += enc_long(len(sheets)) + b''.join(sheets)
        self.body = out

# ---- fixtures ----

BASE_CLASSES = [('file', 10), ('gobject', 3), ('line', 2), ('arc', 4), ('style', 3), ('hatch', 3),
                ('fill', 0), ('spline', 0), ('layrtbl', 1), ('symbmast', 2), ('clump', 2)]


def base(**kw):
    d = Drawing(BASE_CLASSES, **kw)
    d.layers = [('Cut', 0x01020304, 1), ('Crease', 5, 0)]
    return d


def sq_lines(d, **kw):
    return [d.line([0, 0, 0], [10, 0, 0], **kw), d.line([10, 0, 0], [10, 10, 0], **kw)]


def fixtures():
    out = {}

    # A plain drawing: two models, one sheet with a view of the second.
    d = base()
    d.var_records = [('$PENWEIGHTS', fmt('i', 20) + b''.join(enc_real(0.1 * i) for i in range(20))),
                     ('$COLORTBL', fmt('i', 2) + fmt('iS3s', 3, 'red', [255, 0, 0]) + fmt('iS3s', 16, 'x', [1, 2, 3])),
                     ('$PARAMS', fmt('iiss', 11, 12, 1, 4) + enc_C('ab') + enc_C('cd'))]
    d.set_body('Drawing 1', [('Model 1', sq_lines(d, attrs=[('.b', '7'), ('.linetype', '101'), ('Long', 'x' * 300)])),
                             ('Model 2', [d.line([0, 0, 0], [1, 1, 0])])],
               [d.sheet('Full-Current', [d.view('Front', 1), d.view('Lost', 5)])])
    out['plain.ashl'] = d.build()

    # Flavours and versions of the header.
    for name, flavour, version in (('inch_e0.ashl', 0, 7), ('inch_ef.ashl', 15, 7), ('version8.ashl', 1, 8)):
        d = base(flavour=flavour, version=version)
        d.set_body('D', [('Model 1', [])])
        out[name] = d.build()
    out['badmagic.ashl'] = bytes([0x00, 0xAB, 0xCD, 0x10]) + out['inch_e0.ashl'][4:]
    out['short.ashl'] = out['inch_e0.ashl'][:40]

    # A layer table past the end of the file.
    d = base()
    d.set_body('D', [('Model 1', [])])
    d.section_offsets['layer'] = 10 ** 6
    out['truncated.ashl'] = d.build()

    # "ballon" stands for the balloon; an unknown class and the in-memory
    # "#bezier" are skipped by their length;
    # a line with a tail its reader does not read.
    d = Drawing(BASE_CLASSES + [('ballon', 0), ('mystery', 1), ('#bezier', 0)])
    d.layers = []
    mystery = record(d.cls('mystery'), b'\x01\x02\x03\x04\x05')
    in_memory = record(d.cls('#bezier'), b'\x00' * 9)
    balloon_body = d.header() + fmt('3d3d3d', [0, 0, 0], [1, 0, 0], [0, 1, 0]) + fmt('ddd', 1, 2, 3)
    balloon_body += fmt('bb', 0, 0) + enc_S('a') + enc_S(None) + record(d.cls('line'), d.header() + fmt('3d3d', [0, 0, 0], [1, 0, 0]) + fmt('ll', 0, 0))
    tail_line = d.line([5, 5, 0], [6, 6, 0], extra=b'\x11\x22\x33')
    d.set_body('D', [('Model 1', [mystery, in_memory, tail_line, record(d.cls('ballon'), balloon_body), d.line([1, 2, 3], [4, 5, 6])])])
    out['classes.ashl'] = d.build()

    # Long lengths: index 2 of three entries is good, index 3 is out of range.
    for name, index in (('long_ok.ashl', 2), ('long_bad.ashl', 3)):
        d = base()
        body = d.header() + fmt('3d3d', [0, 0, 0], [2, 0, 0]) + fmt('ll', 0, 0)
        d.long_lengths = [99, 98, len(body)]
        d.set_body('D', [('Model 1', [record(d.cls('line'), body, long_index=index)])])
        out[name] = d.build()

    # Eleven records that fail to read (arcs of class version 0).
    d = Drawing([('file', 10), ('gobject', 3), ('arc', 0)])
    d.layers = []
    bad_arcs = [record(d.cls('arc'), d.header() + b'\x00' * 8) for _ in range(11)]
    d.set_body('D', [('Model 1', bad_arcs)])
    out['eleven_warnings.ashl'] = d.build()

    # No "file" class: 64-byte names, nothing before the models; no
    # "gobject": only style and width.
    d = Drawing([('line', 0), ('layrtbl', 0)])
    d.layers = [('L', 1, 0)]
    d.set_body('A name that fills all sixty-four bytes of its field, and more beyond them', [('M', [d.line([0, 0, 0], [3, 4, 0], style=5)])],
               [d.sheet('S', [d.view('V', 0)], stored_scale=72.0)])
    out['oldest.ashl'] = d.build()

    # Record lengths that no loop may follow: negative with bit 20 (a negative
    # long-length index), negative without it, past the end of the file, and a
    # long-length entry that is negative.
    for name, length, longs in (('len_minus5.ashl', -5, None), ('len_below.ashl', -(2 ** 20) - 1, None),
                                ('len_past_end.ashl', 100000, None), ('len_long_negative.ashl', 0x100000, [-7])):
        d = base()
        d.long_lengths = longs
        d.set_body('D', [('Model 1', [])], truncate_models=True)
        d.body = d.body[:-1] + enc_long(1) + enc_long(d.cls('line')) + enc_long(length) + b'\x00' * 40
        out[name] = d.build()

    # Three symbols: the first record is symbol 2.
    d = base()
    d.symbols = []
    for name in ('third', 'second', 'first'):
        d.symbols.append(enc_S(name) + enc_long(0) + enc_long(0) + fmt('3d', [0, 0, 0]) + enc_long(1))
    d.set_body('D', [('Model 1', [])])
    out['symbols.ashl'] = d.build()

    # The data ends in the middle of the third model.
    d = base()
    d.set_body('D', [('One', sq_lines(d)), ('Two', sq_lines(d)), ('Three', sq_lines(d) + sq_lines(d))],
               truncate_models=True)
    d.body = d.body[:len(d.body) - sum(len(r) for r in sq_lines(d))]
    out['eof_model.ashl'] = d.build()

    # A version-1 line of style 5 reads two more bytes; of style 3 it does not.
    d = Drawing([('file', 10), ('gobject', 3), ('line', 1)])
    d.layers = []
    d.set_body('D', [('M', [d.line([0, 0, 0], [1, 0, 0], style=5), d.line([0, 0, 0], [2, 0, 0], style=3)])])
    out['line_style.ashl'] = d.build()

    # A version-3 arc whose start is its end, flag 0.
    d = Drawing([('file', 10), ('gobject', 3), ('arc', 3)])
    d.layers = []
    d.set_body('D', [('M', [d.arc([0, 0, 0], [5, 0, 0], [5, 0, 0], [0, 5, 0], full=0),
                            d.arc([0, 0, 0], [5, 0, 0], [0, 5, 0], [0, 5, 0], full=0)])])
    out['arcs.ashl'] = d.build()

    # A hatch whose pattern is a new style (Q 0) and whose boundary line refers
    # back to it through a second hatch in the same scope: Q 1 is the same object.
    # Format version 4: no scope around the models, so the table empties
    # after the hatch.
    d = base(version=4)
    inner = d.header() + fmt('d', 1.5) + fmt('3d3d', [1, 0, 0], [0, 1, 0]) + enc_long(1) + d.objects([])
    hatch = d.header() + fmt('d', 2.0) + fmt('3d3d', [1, 0, 0], [0, 1, 0]) + enc_long(0) + d.style_char()
    hatch += d.objects([record(d.cls('hatch'), inner)])
    after = d.header() + fmt('d', 1.0) + fmt('3d3d', [1, 0, 0], [0, 1, 0]) + enc_long(1) + d.objects([])
    d.set_body('D', [('M', [record(d.cls('hatch'), hatch), record(d.cls('hatch'), after)])])
    out['hatch_refs.ashl'] = d.build()

    # A fill of two lines, the second drawn backwards.
    d = base()
    fill = d.header() + fmt('dd', 0, 0) + fmt('3d3d', [1, 0, 0], [0, 1, 0])
    fill += d.objects([d.line([0, 0, 0], [10, 0, 0]), d.line([10, 10, 0], [10, 0, 0])])
    d.set_body('D', [('M', [record(d.cls('fill'), fill)])])
    out['fill.ashl'] = d.build()

    # A Bezier spline of seven control points and one of four.
    d = base()
    def spline(n):
        body = d.header() + fmt('ss ii ss', 4, 3, n, n, 0, 2) + enc_long(0)
        for c in range(3):
            body += b''.join(enc_real(float(j * 10 + c)) for j in range(n))
        body += b''.join(enc_real(float(k)) for k in range(4 + n))
        return record(d.cls('spline'), body)
    d.set_body('D', [('M', [spline(7), spline(4)])])
    out['splines.ashl'] = d.build()

    # Splines whose point count is beyond their capacity, or negative, fail;
    # the line after them is read.
    d = base()
    def bad_spline(count, capacity):
        body = d.header() + fmt('ss ii ss', 4, 3, count, capacity, 0, 0) + enc_long(0)
        body += b'\x01' * 64
        return record(d.cls('spline'), body)
    d.set_body('D', [('M', [bad_spline(5, 3), bad_spline(-1, 3), d.line([0, 0, 0], [1, 0, 0])])])
    out['spline_bad.ashl'] = d.build()

    # A rational spline of dimension 3: four coordinate rows, then the knots.
    d = base()
    body = d.header() + fmt('ss ii ss', 2, 3, 2, 3, 0, 1) + enc_long(0)
    body += fmt('2d2d2d2d', [1, 2], [3, 4], [5, 6], [0.5, 0.25]) + fmt('4d', [0, 0, 1, 1])
    d.set_body('D', [('M', [record(d.cls('spline'), body), d.line([0, 0, 0], [1, 0, 0])])])
    out['spline_rational.ashl'] = d.build()

    # Class "file" 8: the plane list of the body goes ahead of section 6's.
    d = Drawing([('file', 8), ('gobject', 3)])
    d.layers = []
    def plane(name, x):
        return d.name(name) + fmt('s 3d 3d 3d', 1, [x, 0, 0], [1, 0, 0], [0, 1, 0])
    d.planes = enc_long(1) + plane('Section', 1)
    d.body_planes = enc_long(2) + plane('Body A', 2) + plane('Body B', 3)
    d.set_body('D', [('M', [])])
    out['planes8.ashl'] = d.build()

    # Groups nested seventy deep around a line.
    d = base()
    inner = d.line([0, 0, 0], [1, 0, 0])
    for _ in range(70):
        inner = record(d.cls('clump'), d.header() + d.objects([inner]) + fmt('12d', [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0]))
    d.set_body('D', [('M', [inner])])
    out['deep_groups.ashl'] = d.build()

    # Texts and dimensions: a text object with a new default style and a run
    # that refers back to it; a linear and a radial dimension, their text an
    # object record (class "dimen" 5) or held in place (class "dimen" 4).
    # The same with a layer table, the radial dimension on the second layer.
    for name, dimen, layered in (('dims.ashl', 5, False), ('dims_old.ashl', 4, False), ('dims_layers.ashl', 5, True)):
        d = Drawing([('file', 10), ('gobject', 3), ('textEd', 0), ('style', 3), ('dimen', dimen),
                     ('ldimen', dimen), ('rdimen', 4)])
        d.layers = [('A', 1, 1), ('B', 2, 1)] if layered else []
        def text_body():
            m = list(range(1, 17))   # stored transposed
            body = d.header() + fmt('16ddds3dli', m, 1.5, 2.5, 3, [7, 8, 9], 0, 1)
            body += enc_long(0) + d.style_char(2.5)                         # default style, number 1
            body += enc_long(1) + fmt('iiis', 4, 5, 1, 2) + enc_long(1) + enc_long(6) + enc_T('12.5')
            return body
        def text_record():
            return record(d.cls('textEd'), text_body())
        def base_part(layer=0):
            out = d.header(layer=layer) + enc_S('<>') + fmt('ffbbbbi', 1.0, 2.0, 1, 2, 3, 4, 1)
            return out + (text_record() if dimen >= 5 else text_body())
        lin = base_part()
        if dimen >= 5:
            lin += fmt('3d3d3d ffs', [0, 0, 0], [3, 4, 0], [0, 5, 0], 1.0, 2.0, 0)
            lin += fmt('c', [ord('x')]) + fmt('3ds', [0, 0, 1], 2)
            lin += fmt('3d3d3d', [0, 0, 0], [1, 0, 0], [0, 1, 0])
            lin += fmt('fb fs 6f', 0.5, 1, 0.75, 3, [1, 2, 3, 4, 5, 6])
            lin += fmt('bbbbffb', 1, 2, 3, 4, 3.5, 4.5, 5) + fmt('fSS', 6.5, 'tol+', None)
        else:
            lin += fmt('3d3d3d ffs', [0, 0, 0], [3, 4, 0], [0, 5, 0], 1.0, 2.0, 0)
            lin += fmt('c', [ord('x')]) + fmt('3ds', [0, 0, 1], 2)
            lin += fmt('3d3d3d', [0, 0, 0], [1, 0, 0], [0, 1, 0])
        rad = base_part(1 if layered else 0) + fmt('3d3d3d ff b 3d3d b', [0, 0, 0], [1, 0, 0], [2, 0, 0], 1.0, 2.0, 1,
                                [0, 0, 1], [1, 0, 0], 9)
        d.set_body('D', [('M', [text_record(), record(d.cls('ldimen'), lin), record(d.cls('rdimen'), rad)])])
        out[name] = d.build()

    # A layer count beyond the bytes of the file.
    d = base()
    d.layers = None
    d.set_body('D', [('M', [])])
    data = bytearray(d.build())
    layer_at = len(data)
    data += enc_long(2 ** 30)
    data[16:20] = struct.pack('>I', layer_at)
    out['count_huge.ashl'] = bytes(data)

    # Document variables: a design view flag, drawing information texts.
    for name, sections in (
            ('var_designview.ashl', [('gDesignView', b'\x01\x00')]),
            ('var_info_outside.ashl', [('aDrawingInfo', b'\x07' + enc_long(2) + var_text('size') + var_text('A')
                                        + var_text('designview') + var_text('Outside'))]),
            ('var_corr_x.ashl', [('aDrawingInfo', b'\x07' + enc_long(1) + var_text('corrdir') + var_text('x>'))]),
            ('var_corr_z.ashl', [('aDrawingInfo', b'\x07' + enc_long(1) + var_text('corrdir') + var_text('Z'))])):
        d = base()
        d.var_records = sections
        d.set_body('D', [('M', [])])
        out[name] = d.build()

    # Imports: a drawing of lines on two layers (inch or millimetre): a bridged
    # 10-unit line, a construction line, arrows on both layers, and a fold-up
    # model whose fold lines lie on the design's creases.
    for name, flavour in (('import_inch.ashl', 0), ('import_mm.ashl', 1)):
        d = base(flavour=flavour)
        d.layers = [('Cut', 1, 1), ('Notes', 2, 1), ('Foldup', 3, 1)]
        crease = [('.linetype', '102')]
        d.set_body('D', [('Model 1', [
            d.line([0, 0, 0], [10, 0, 0], attrs=[('.bridge', '!3;0.25'), ('.linetype', '101')]),
            d.line([0, 0, 0], [0, 10, 0], attrs=[('.linetype', '80')]),
            d.line([0, 2, 0], [5, 2, 0], layer=0, arrow=(0, 1, 1, 2.0)),
            d.line([0, 3, 0], [5, 3, 0], layer=1, arrow=(1, 0, 0, 2.0)),
            d.line([10, 0, 0], [10, 10, 0], attrs=crease),
            d.line([0, 10, 0], [10, 10, 0], attrs=crease),
            d.line([10, 0, 0], [10, 10, 0], layer=2, attrs=[('.linetype', '102'), ('FoldAngle', '0')]),
            d.line([0, 10, 0], [10, 10, 0], layer=2, attrs=[('.linetype', '103'), ('FoldAngle', '30 ; 90')])])])
        out[name] = d.build()
    # An import of a line, two points and a fill: points and fills make no
    # item and are passed over.
    d = Drawing(BASE_CLASSES + [('point', 0)])
    d.layers = [('Cut', 1, 1)]
    fill = d.header() + fmt('dd', 0, 0) + fmt('3d3d', [1, 0, 0], [0, 1, 0])
    fill += d.objects([d.line([0, 0, 0], [10, 0, 0]), d.line([10, 10, 0], [10, 0, 0])])
    d.set_body('D', [('Model 1', [
        d.line([0, 0, 0], [10, 0, 0], attrs=[('.linetype', '101')]),
        record(d.cls('point'), d.header() + fmt('3d', [1, 1, 0])),
        record(d.cls('point'), d.header() + fmt('3d', [2, 2, 0])),
        record(d.cls('fill'), fill)])])
    out['import_passed.ashl'] = d.build()
    for name, key, value in (('var_corr_y.ashl', 'corrdir', '^Y'), ('var_corr_gt.ashl', 'corrdir', '>X'),
                             ('var_info_inside.ashl', 'designview', 'Inside')):
        d = base()
        d.var_records = [('aDrawingInfo', b'\x07' + enc_long(1) + var_text(key) + var_text(value))]
        d.set_body('D', [('M', [])])
        out[name] = d.build()
    return out


def many_lines(count):
    """A millimetre drawing of count lines on one layer, for timing the import."""
    d = base()
    d.layers = [('Cut', 1, 1)]
    lines = [d.line([i % 1000, i // 1000, 0], [i % 1000 + 0.5, i // 1000 + 0.5, 0]) for i in range(count)]
    d.set_body('D', [('Model 1', lines)])
    return d.build()


def codec_oracle(rng):
    """Random int32 of every lead width and random finite doubles: the
    encoded stream and the expected values."""
    ints = []
    for bits in (6, 12, 20, 28, 32):
        for _ in range(200):
            lo, hi = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
            if bits == 32:
                lo, hi = -2**31, 2**31 - 1
            ints.append(rng.randint(lo, hi))
    ints += [0, 63, 64, -64, -65, 4095, 4096, -4096, -4097, 2**31 - 1, -2**31]
    reals = []
    while len(reals) < 2000:
        kind = rng.randrange(3)
        if kind == 0:
            bits = rng.getrandbits(64)
        elif kind == 1:   # in the compact exponent range, short fractions
            keep = rng.choice((4, 12, 20, 28, 36, 44, 52))
            frac = rng.getrandbits(keep) << (52 - keep)
            bits = (rng.getrandbits(1) << 63) | (rng.randint(896, 1151) << 52) | frac
        else:             # the two-byte range
            bits = (rng.getrandbits(1) << 63) | (rng.randint(1016, 1031) << 52) | (rng.getrandbits(8) << 44)
        if (bits >> 52) & 0x7FF == 0x7FF:
            continue
        reals.append(bits)
    for d in (0.0, 1.0, 2.0, 0.25, 0.5, 0.75, -0.0, -1.0, -2.0, -0.25, -0.5, -0.75, 3.0, 1.5):
        reals.append(real_bits(d))
    stream = b''.join(enc_long(v) for v in ints) + b''.join(enc_real_bits(b) for b in reals)
    expected = struct.pack('<II', len(ints), len(reals)) + struct.pack('<%di' % len(ints), *ints)
    expected += struct.pack('<%dQ' % len(reals), *reals)
    return stream, expected


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--lines':
        with open(sys.argv[3], 'wb') as f:
            f.write(many_lines(int(sys.argv[2])))
        return
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(data)
    stream, expected = codec_oracle(random.Random(117))
    with open(os.path.join(outdir, 'codec_stream.bin'), 'wb') as f:
        f.write(stream)
    with open(os.path.join(outdir, 'codec_expected.bin'), 'wb') as f:
        f.write(expected)


if __name__ == '__main__':
    main()
