// Explosion of texts, arrows and dimensions into plain geometry. Texts are
// cut at their {NL} line ends and at brace groups (symbols, stacked
// fractions) into plain text pieces placed as the measure of the line has
// them; arrows become a shaft and head lines; dimensions their extension
// lines, dimension line pieces, arrowheads and exploded display text.
// Generated lines take the item's rule type when it is below 41, else 20.

#include "kernel/draw/item_explode.h"

#include <cmath>
#include <cstring>

#include "kernel/contour/doubles.h"
#include "kernel/draw/dim_arrange.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/draw/text_item.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/core/zstate.h"

namespace {

// One tolerance serves three uses: points closer than this coincide, the direction and position
// tests of extension lines pass within it, and a pen or blunt tip thinner than this counts as
// having no width.
constexpr float SAME = 0.005f;
constexpr int16_t TYPE_DIMENSIONS = 20;   // "Dimensions and text"
constexpr int16_t FIRST_USER_TYPE = 41;
constexpr float HEAD_BACK = 1.1f;          // arrowhead length in units of its size
constexpr float HEAD_WIDE = 0.42f;
constexpr float HEAD_NARROW = 0.24f;
constexpr float HEAD_SWEEP = -0.37753054f; // sweep of a circular side
constexpr float HEAD_MIN = 0.1f;           // smaller arrowheads are not drawn
constexpr float HEAD_PER_SHAFT = 1.6f;     // a head takes at most shaft / 1.6
constexpr float HEAD_DIR_BACK = 0.35f;     // the head follows the shaft this far before its end
constexpr float CROSS_ARM = 0.8f;          // centre cross of a radius dimension

struct vec {
    double x, y;
};

// How pieces are made: arrowheads as arrow items (keep), filled heads for
// the styles that have them, and the pen width of heads.
struct xmode {
    bool keep;
    bool filled;
    float pen;
};

vec v_of(const zcoord_tag& p)
{
    return vec{p.x, p.y};
}

zcoord_tag c_of(const vec& v)
{
    return zcoord_tag{static_cast<float>(v.x), static_cast<float>(v.y)};
}

vec add(vec a, vec b, double k = 1.0)
{
    return vec{a.x + k * b.x, a.y + k * b.y};
}

// The zero vector yields (1, 0) instead of a division by zero, so a dimension whose two measured
// points coincide still gets a usable direction.
vec unit(vec a)
{
    double l = std::hypot(a.x, a.y);
    return l > 0.0 ? vec{a.x / l, a.y / l} : vec{1.0, 0.0};
}

// Example: type 40 stays 40, while 41 and above become 20.
int16_t generated_type(int16_t type)
{
    return type < FIRST_USER_TYPE ? type : TYPE_DIMENSIONS;
}

// Appends item at the tail of *out.
void put(zitem** out, zitem* item)
{
    if (item != nullptr)
        itemlist_append(out, item);
}

// Null for an empty list. The dimension and arrow code calls this on a fresh head list, where the
// last piece is the base line if the style has one.
zitem* last_of(zitem* list)
{
    while (list != nullptr && list->link != nullptr)
        list = list->link;
    return list;
}

zitem* line_new(vec p, vec q, int16_t type, int16_t pointage)
{
    zcoord_tag a = c_of(p);
    zcoord_tag b = c_of(q);
    return item_new_line_typed(&a, &b, type, pointage);
}

zitem* arc_new(vec p, vec q, double sweep, int16_t type, int16_t pointage)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    if (it == nullptr)
        return nullptr;
    it->type = type;
    it->pointage = pointage;
    zcoord_tag a = c_of(p);
    zcoord_tag b = c_of(q);
    arc_from_chord(&item_as_line(it)->seg, &a, &b, static_cast<float>(sweep));
    return it;
}

// An arc about centre from angle a0 through sweep.
zitem* arc_about(vec centre, double r, double a0, double sweep, int16_t type)
{
    // Both ends are computed from the angles, so the sign of sweep gives the running direction
    // while the radius stays as passed and the length takes the magnitude.
    vec p = add(centre, vec{std::cos(a0), std::sin(a0)}, r);
    vec q = add(centre, vec{std::cos(a0 + sweep), std::sin(a0 + sweep)}, r);
    zitem* it = nullptr;
    item_new(&it, TLINE);
    if (it == nullptr)
        return nullptr;
    it->type = type;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = c_of(p);
    s.end = c_of(q);
    s.centre = c_of(centre);
    s.radius = static_cast<float>(r);
    s.sweep = static_cast<float>(sweep);
    s.length = static_cast<float>(std::fabs(sweep) * r);
    // A sweep this small is rewritten as a straight line between the ends just computed, so no
    // nearly flat arc with a meaningless bend leaves here.
    if (std::fabs(sweep) < 1e-5)
        seg_set_line(&s, &s.start, &s.end);
    return it;
}

// ---- Texts

struct textline {
    zdoc_tag* doc;
    zfontdata* font;
    int16_t font_code;
    float size;
    float angle;
    float slant;
    float spacing;
    float expansion;
    vec dir;      // along the text
    vec upp;      // up, sheared by the slant, times the size
};

// One plain piece of text[from..to) at advance p (units of size), scaled by
// factor and raised by raise (units of the sheared up vector).
void text_piece_place(const textline& t, vec origin, const char* text, int from, int to, double p, float factor,
                      double raise, float extra_slant, zitem** out)
{
    // Callers pass empty ranges freely, such as the missing whole part of {1/4}; those create no
    // item.
    if (to <= from)
        return;
    // The advance scales with size and expansion, the raise with the sheared up vector. At size
    // 10, expansion 1 and no slant, p = 2 and raise = 0.66 put the piece 20 along and 6.6 up from
    // the origin.
    vec at = add(add(origin, t.dir, t.size * t.expansion * p), t.upp, raise);
    zcoord_tag pos = c_of(at);
    const float size3[3] = {t.size * factor, t.angle, t.slant + extra_slant};
    zitem* it = nullptr;
    item_new_text(t.font, t.spacing, t.expansion, text + from, to - from, &pos, size3, t.font_code, &it);
    put(out, it);
}

// Without a font each character counts as one size wide, so three characters at size 0.64 measure
// 1.92. Calling it with size 1 gives an advance in the units that p is kept in.
float range_width(const textline& t, const char* text, int from, int to, float size)
{
    if (to <= from)
        return 0.0f;
    if (t.font != nullptr)
        return text_range_width(t.font, t.spacing, text, from, to, size);
    return static_cast<float>(to - from) * size;
}

// One row of a text from its origin, walked from brace group to brace group.
void text_explode_line(const textline& t, vec origin, const char* text, int start, int end, zitem** out)
{
    // These are the values for the built-in font. With a font, q becomes the width of its '0' in
    // units of the font size, and stays 1 when that size is zero; the fraction bar and digit
    // measures come from the font record.
    double q = 1.0, bar_left = 0.5, bar_right = 0.55, bar_angle = 0.0, d = 0.3;
    if (t.font != nullptr) {
        q = t.font->fsize > 0.0f ? t.font->w[static_cast<unsigned char>('0')] / t.font->fsize : 1.0;
        bar_left = t.font->frac_left;
        bar_right = t.font->frac_right;
        bar_angle = t.font->bar_angle;
        d = t.font->digit_ratio;
    }
    const double g = 0.64 * t.spacing;
    // p is the running advance in units of the text size. It must grow by the same amounts that
    // the measuring functions use, or pieces drift away from the width that text_explode_lines
    // justified the row by.
    double p = 0.0;
    int i = start;
    while (i < end) {
        int open = i;
        while (open < end && text[open] != '{')
            ++open;
        if (open > i) {
            text_piece_place(t, origin, text, i, open, p, 1.0f, 0.0, 0.0f, out);
            p += range_width(t, text, i, open, 1.0f);
        }
        if (open >= end)
            return;
        int close = open + 1;
        while (close < end && text[close] != '}')
            ++close;
        bool symbol = false;
        bool fraction = false;
        int sep = -1;
        int slash = -1;
        // A group is measured only when its closing brace was found before the row's end;
        // otherwise both widths stay zero and both flags false, which leads to the plain text
        // branch below.
        float sw = close < end ? text_symbol_width(text, open, close + 1, &symbol) : 0.0f;
        float fw = 0.0f;
        if (close < end && !symbol)
            fw = text_fraction_width(text, open, close, &fraction, &sep, &slash);
        // An unclosed or unrecognised group prints literally, brace included, together with the
        // whole remainder of the row. Later groups in that row are therefore not interpreted
        // either.
        if (close >= end || (!symbol && !fraction)) {
            text_piece_place(t, origin, text, open, end, p, 1.0f, 0.0, 0.0f, out);
            return;
        }
        if (symbol) {
            // The first character after the brace is the symbol and is the sole character drawn. R
            // is shrunk to 0.6 and raised by 0.82, the letters o, O and r to 0.5 and 0.92; other
            // symbols keep full size on the base line.
            unsigned char c = static_cast<unsigned char>(text[open + 1]);
            float factor = 1.0f;
            double raise = 0.0;
            if (c == 'R') {
                factor = 0.6f;
                raise = 0.82;
            } else if (c == 'o' || c == 'O' || c == 'r') {
                factor = 0.5f;
                raise = 0.92;
            }
            // The offset centres on the font's digit measures. With the built-in values q = 1 and
            // d = 0.3 it comes to 0.67 - 0.12 - 0.6 = -0.05, plus g.
            text_piece_place(t, origin, text, open + 1, open + 2, p + 0.67 - 0.4 * d - 0.6 * q + g, factor, raise,
                             0.0f, out);
            double w = sw + g;
            // With a font, the part of the width beyond 0.75 scales with the digit width and
            // spacing while 0.75 itself stays fixed. For w = 1.75, q = 0.5 and no spacing, p grows
            // by 1.0 x 0.5 + 0.75 = 1.25.
            p += t.font != nullptr ? (w - 0.75) * q * (t.spacing + 1.0) + 0.75 : w;
        } else {
            // Whole part, numerator, slash and denominator of {3-1/2}, {1/4}, {-1/2}.
            int whole_from = open + 1;
            int whole_to = open + 1;
            int num_from = open + 1;
            // For {3-1/2} with the brace at 0 and sep at 2, the whole part is [1, 2) and the
            // numerator starts at 3, so the dash is dropped. For {-1/2} sep is 1, right after the
            // brace: the whole part becomes the dash itself, kept as a minus sign.
            if (sep >= 0) {
                whole_to = sep == open + 1 ? sep + 1 : sep;
                num_from = sep + 1;
            }
            int num_to = slash;
            int den_from = slash + 1;
            int den_to = close;
            int whole_n = whole_to - whole_from;
            // This offset applies even when the whole part is empty: without a font and spacing,
            // the numerator of {1/4} starts at p - 0.09.
            double ww = t.font != nullptr ? range_width(t, text, whole_from, whole_to, 1.0f) + 0.2 * q - 0.45 * d + g
                                          : whole_n - 0.09 + g;
            text_piece_place(t, origin, text, whole_from, whole_to, p, 1.0f, 0.0, 0.0f, out);
            double wn = t.font != nullptr ? range_width(t, text, num_from, num_to, 0.64f) : 0.64 * (num_to - num_from);
            text_piece_place(t, origin, text, num_from, num_to, p + ww, 0.64f, 0.66, 0.0f, out);
            // The positions build on one another: numerator, then slash, then denominator. For
            // {1/4} at p = 0 with the built-in values and no spacing, the slash lands at -0.09 +
            // 0.64 + 0.01 - 0.06 - 0.32 = 0.18 and the denominator at 0.18 + 0.08 - 0.114 + 0.352
            // = 0.498.
            double at_slash = p + ww + wn + 0.01 * q - 0.2 * d - 0.64 * bar_left + g;
            text_piece_place(t, origin, text, slash, slash + 1, at_slash, 0.64f, 0.32,
                             static_cast<float>(bar_angle), out);
            double at_den = at_slash + 0.08 * q - 0.38 * d + 0.64 * bar_right + g;
            text_piece_place(t, origin, text, den_from, den_to, at_den, 0.64f, 0.06, 0.0f, out);
            // The advance past the group comes from the measured width fw and not from where the
            // denominator ended. The two corrections after it add the letter spacing of the whole
            // part and of the small digits.
            p += t.font != nullptr ? (fw - 0.75) * q * (t.spacing + 1.0) + 0.75 : fw;
            if (whole_n > 1)
                p += t.spacing * whole_n;
            if (num_to > num_from)
                p += ((num_to - num_from) + (den_to - den_from) + 1.1) * g - 0.3 * d;
        }
        i = close + 1;
    }
}

// Position of the next {NL} (either case) at or after from, or length.
int next_row_end(const char* text, int from, int length)
{
    // The bound keeps the four-character test inside the text. In "ab{NL}cd" of length 8 the
    // result is 2, and the caller resumes at 2 + 4 = 6.
    for (int i = from; i + 4 <= length; ++i)
        if (text[i] == '{' && (text[i + 1] == 'N' || text[i + 1] == 'n') &&
            (text[i + 2] == 'L' || text[i + 2] == 'l') && text[i + 3] == '}')
            return i;
    return length;
}

// ---- Arrows

// Moves the end of the shaft nearer to its one crossing with the base line
// onto it (styles 8 and above stop a fifth short).
void arrow_shaft_trim(zitem* shaft, const zitem* base, int k)
{
    if (shaft == nullptr || base == nullptr || shaft->kind != TLINE || base->kind != TLINE)
        return;
    // Styles below 8 without bit 1 have no base line, so their shaft runs on to the tip. This test
    // also matters because the last head piece passed as base is then a side, not a base.
    if (!(k >= 8 || (k & 2) != 0))
        return;
    zgeomline_tag& s = item_as_line(shaft)->seg;
    int16_t n = 0;
    zcoord_tag c1{}, c2{};
    seg_crossings_inside(&s, &item_as_line(base)->seg, false, &n, &c1, &c2);
    // No crossing means there is nothing to trim to, and with two it is unclear which one belongs
    // to the head; the shaft is left as it is in both cases.
    if (n != 1)
        return;
    bool at_end = point_dist(c1.x, c1.y, s.end.x, s.end.y) <= point_dist(c1.x, c1.y, s.start.x, s.start.y);
    zcoord_tag& e = at_end ? s.end : s.start;
    zcoord_tag moved = c1;
    // With the crossing at 10 and the shaft end at 11, the end moves to 0.8 x 10 + 0.2 x 11 =
    // 10.2, so the shaft still reaches a little into the head.
    if (k >= 8)
        moved = zcoord_tag{0.8f * c1.x + 0.2f * e.x, 0.8f * c1.y + 0.2f * e.y};
    e = moved;
    // Moving an end leaves the other fields of the segment stale, so they are rebuilt here. A
    // negative radius selects the straight form.
    if (s.radius < 0.0f)
        seg_set_line(&s, &s.start, &s.end);
    else
        arc_recompute(&s);
}

// Consumes the item on both paths. It is freed last because a points into it and the head style
// and pen are read from there until the pieces are built.
void arrow_explode(zitem* item, const xmode& m, zitem** out)
{
    zarrowitem* a = item_as_arrow(item);
    int16_t type = generated_type(item->type);
    zitem* shaft = std::fabs(a->sweep) < 1e-5f ? line_new(v_of(a->start), v_of(a->end), type, 0)
                                                : arc_new(v_of(a->start), v_of(a->end), a->sweep, type, 0);
    if (shaft == nullptr) {
        item_free(&item);
        return;
    }
    zgeomline_tag& s = item_as_line(shaft)->seg;
    float head = a->head_size;
    // A shaft of length 8 carries a head of at most 8 / 1.6 = 5. A shaft without length gives head
    // 0, which falls under HEAD_MIN below and draws no head.
    if (head > s.length / HEAD_PER_SHAFT)
        head = s.length / HEAD_PER_SHAFT;
    zitem* heads = nullptr;
    if (head > HEAD_MIN) {
        zcoord_tag before{};
        // The direction is taken a little before the end, so on a curved shaft the head lies along
        // the part of the arc it covers instead of along the tangent at the very tip.
        seg_point_at(&s, s.length - HEAD_DIR_BACK * head, &before);
        zcoord_tag u{};
        seg_dir_at(&s, &before, &u);
        // The head must be built before the trim below: its tip is the shaft's own end point,
        // which the trim moves back to the base line.
        arrowhead_lines(&s.end, &u, head, a->flags, type, m.filled, m.filled ? a->size2 : 0.0f, &heads);
        arrow_shaft_trim(shaft, last_of(heads), a->flags);
    }
    put(out, shaft);
    itemlist_concat(heads, out);
    item_free(&item);
}

// ---- Dimensions

void centre_cross_lines(vec z, float a, int16_t type, zitem** out)
{
    // With a = 10 the arms reach 0.5 x 0.8 x 10 = 4 to each side of the centre.
    double h = 0.5 * CROSS_ARM * a;
    put(out, line_new(vec{z.x - h, z.y}, vec{z.x + h, z.y}, type, 0));
    put(out, line_new(vec{z.x, z.y - h}, vec{z.x, z.y + h}, type, 0));
}

void head_at(vec tip, vec u, float c, int k, int16_t type, const xmode& m, bool first_end, zitem** out)
{
    zcoord_tag t = c_of(tip);
    zcoord_tag d = c_of(u);
    arrowhead_lines(&t, &d, c, k, type, m.filled, m.pen, out, first_end);
}

// A closed diamond about p whose corners lie 0.17 x |c| along the axes.
void diamond_mark_lines(vec p, float c, int16_t type, zitem** out)
{
    const double r = 0.17 * std::fabs(c);
    const vec corner[4] = {{p.x + r, p.y}, {p.x, p.y + r}, {p.x - r, p.y}, {p.x, p.y - r}};
    for (int i = 0; i < 4; ++i)
        put(out, line_new(corner[i], corner[(i + 1) % 4], type, 2));
}

// Imposes active overrides on a dimension being exploded and lays it out again.
void dim_overrides_for_output(zdoc_tag* doc, const zdimoverrides* ov, zdimitem* dim)
{
    if (ov == nullptr || !ov->active)
        return;
    const int16_t mode = zstate != nullptr ? zstate->flags.output_mode : 0;
    const bool on = zstate != nullptr && zstate->flags.dim_overrides_on != 0;
    // Distance dimensions take the overrides in output modes 1 and 4 to 6, the other kinds in mode
    // 1; the dim_overrides_on flag enables them in any mode. Without zstate they are not applied.
    const bool wanted = dim->dim_kind == TDISTANCE ? (mode == 1 || (mode >= 4 && mode <= 6) || on) : (mode == 1 || on);
    if (!wanted)
        return;
    dim_format_override_apply(doc, ov, dim);
    // A code raised by the new layout is dropped, since dim_text_lines would otherwise take it for
    // a failure of the text. A code already pending here is kept.
    const bool clear = msgcode_ok();
    dim_layout(doc, dim, DIM_QUIET, false, false, nullptr, nullptr);
    if (clear && !msgcode_ok())
        msgcode_clear();
}

// Keep-arrows mode: the piece (consumed) becomes an arrow item with the
// dimension's head style and shaft width. It runs from the piece's start to
// its end, or the other way when tip is the start. Head mode 0 gives no
// head, 1 a head of |size|, 2 two arrows from the middle to both ends.
void arrow_item_from_segment(zitem* piece, const vec* tip, int16_t type, int head_mode, int style, float size,
                             float pen, zitem** out)
{
    if (piece == nullptr)
        return;
    // The segment is copied because the piece is freed right away; the arrows below are built from
    // the copy.
    const zgeomline_tag s = item_as_line(piece)->seg;
    item_free(&piece);
    const float sweep = s.radius > 0.0f ? s.sweep : 0.0f;
    auto arrow = [&](zcoord_tag from, zcoord_tag to, float sw, float head) {
        zitem* it = nullptr;
        item_new(&it, TARROW);
        if (it == nullptr)
            return;
        zarrowitem* a = item_as_arrow(it);
        a->type = type;
        a->start = from;
        a->end = to;
        a->sweep = sw;
        a->head_size = head;
        a->size2 = pen;
        a->flags = style;
        put(out, it);
    };
    const float head = head_mode == 0 ? 0.0f : std::fabs(size);
    // Both arrows start in the middle, so the one towards the start runs against the piece and
    // takes the negated half of the sweep: a sweep of 1.0 gives -0.5 and 0.5.
    if (head_mode == 2) {
        zcoord_tag mid{};
        seg_point_at(&s, 0.5f * s.length, &mid);
        arrow(mid, s.start, -0.5f * sweep, head);
        arrow(mid, s.end, 0.5f * sweep, head);
        return;
    }
    // An arrow item carries its head at its end. Pieces drawn outwards from a measured point start
    // at the tip, so they are turned round and their sweep changes sign.
    bool reverse = tip != nullptr && point_dist(static_cast<float>(tip->x), static_cast<float>(tip->y), s.start.x,
                                                s.start.y) < SAME;
    if (reverse)
        arrow(s.end, s.start, -sweep, head);
    else
        arrow(s.start, s.end, sweep, head);
}

// The display text of a dimension, exploded; false when building it set a code.
bool dim_text_lines(zdoc_tag* doc, zdimitem* dim, zitem** out)
{
    char text[DIM_DISPLAY_MAX + 1] = {0};
    int16_t len = 0;
    dim_text_expand(dim, text, &len);
    if (!msgcode_ok())
        return false;
    // The dimension's own type serves as the font code here, not the generated type that its lines
    // get, so the text keeps its font even for types from 41 up.
    text_explode_lines(doc, text, len, dim->place.size, dim->place.angle, dim->place.slant, &dim->place.pos,
                       dim->place.height, dim_text_justify(dim), dim->type, 0.0f, 1.0f, out);
    return true;
}

// End-mark flags: bit 1 takes the arrowhead off the first measured point,
// bit 0 off the second; bit 3 puts a diamond on the first, bit 2 on the second.
void dim_distance_explode(zdoc_tag* doc, zdimitem* dim, const xmode& m, zitem** out)
{
    const bool keep = m.keep;
    int16_t type = generated_type(dim->type);
    int k = dim->head_type;
    float a = dimension_text_scale(dim->place.size, dim->head_size);
    vec m1 = v_of(dim->p1);
    vec m2 = v_of(dim->p2);
    vec u = unit(vec{m2.x - m1.x, m2.y - m1.y});
    const bool head1 = (dim->end_marks & 2) == 0;
    const bool head2 = (dim->end_marks & 1) == 0;
    const bool diamond1 = (dim->end_marks & 8) != 0;
    const bool diamond2 = (dim->end_marks & 4) != 0;
    float l1 = dim->length1;
    float l2 = dim->length2;
    // The sign of c puts the heads inside or outside the measured points. A positive l1 gives -a
    // at the first point, and since u points to the second, that head's body lies between the
    // points; otherwise both heads lie outside. The second head uses -c and mirrors this.
    float c = l1 > 0.0f ? -a : a;
    // Position type 2 draws no dimension line, heads or marks: it leaves the text and the
    // extension line of the second point.
    if (dim->postype != 2) {
        ext_line_add(doc, dim->postype, &dim->p1, &dim->p3, a, type, out);
        // The heads go to a list of their own so that last_of finds this head's base line for the
        // trim, and not a piece already in out.
        zitem* heads = nullptr;
        if (head1 && !keep)
            head_at(m1, u, c, k, type, m, true, &heads);
        zitem* piece = line_new(m1, add(m1, u, l1), type, 0);
        if (!keep)
            arrow_shaft_trim(piece, last_of(heads), k);
        itemlist_concat(heads, out);
        if (diamond1)
            diamond_mark_lines(m1, c, type, out);
        // For position type 1 with l1 not negative, the full line between the points drawn further
        // down already covers this piece. With the head taken off, the piece goes as well.
        if ((dim->postype == 1 && l1 >= 0.0f) || !head1)
            item_free(&piece);
        else if (keep)
            arrow_item_from_segment(piece, &m1, type, 1, k, a, dim->length3, out);
        else
            put(out, piece);
    }
    if (!dim_text_lines(doc, dim, out))
        return;
    if (dim->postype != 2) {
        zitem* heads = nullptr;
        if (head2 && !keep)
            head_at(m2, u, -c, k, type, m, false, &heads);
        if (diamond2)
            diamond_mark_lines(m2, c, type, out);
        zitem* piece = line_new(m2, add(m2, u, -l2), type, 0);
        if (!keep)
            arrow_shaft_trim(piece, last_of(heads), k);
        // The counterpart of the choice at the first point: the second piece stays for position
        // type 0, or for type 1 when the heads lie outside, provided its head is wanted. Otherwise
        // it is freed, as nothing else owns it.
        if ((dim->postype == 0 || (dim->postype == 1 && l1 < 0.0f)) && head2) {
            if (keep)
                arrow_item_from_segment(piece, &m2, type, 1, k, a, dim->length3, out);
            else
                put(out, piece);
        } else {
            item_free(&piece);
        }
        // Position type 1 has one unbroken line between the points. When arrows are kept and l1 is
        // not negative, it becomes two arrows from its middle; with a negative l1 the outer pieces
        // carry the heads and the line gets none.
        if (dim->postype == 1) {
            zitem* line = line_new(m1, m2, type, 0);
            if (!keep)
                put(out, line);
            else if (head2)
                arrow_item_from_segment(line, nullptr, type, l1 >= 0.0f ? 2 : 0, k, a, dim->length3, out);
            else
                // Without its second head the line still stands, as one
                // arrow item without heads.
                arrow_item_from_segment(line, nullptr, type, 0, k, a, dim->length3, out);
        }
        itemlist_concat(heads, out);
    }
    ext_line_add(doc, dim->postype, &dim->p2, &dim->p4, std::fabs(c), type, out);
}

void dim_angle_explode(zdoc_tag* doc, zdimitem* dim, const xmode& m, zitem** out)
{
    const bool keep = m.keep;
    int16_t type = generated_type(dim->type);
    int k = dim->head_type;
    float a = dimension_text_scale(dim->place.size, dim->head_size);
    zcoord_tag vc{};
    angledim_vertex(dim, &vc);
    vec v = v_of(vc);
    vec m1 = v_of(dim->p1);
    vec m2 = v_of(dim->p2);
    // With both points on the vertex there is no angle to draw, and the whole dimension yields
    // nothing, not even its text.
    if (point_dist(dim->p1.x, dim->p1.y, vc.x, vc.y) < SAME && point_dist(dim->p2.x, dim->p2.y, vc.x, vc.y) < SAME)
        return;
    double r = std::hypot(m2.x - v.x, m2.y - v.y);
    double a1 = std::atan2(m1.y - v.y, m1.x - v.x);
    double a2 = std::atan2(m2.y - v.y, m2.x - v.x);
    // The difference is brought into -pi to pi so that sigma gives the shorter way from the first
    // point to the second. For a1 = 3.0 and a2 = -3.0 the raw -6.0 becomes about 0.283, hence
    // sigma = 1.
    double diff = std::remainder(a2 - a1, 2.0 * M_PI);
    double sigma = diff > 0.0 ? 1.0 : -1.0;
    double l1 = dim->length1;
    double l2 = dim->length2;
    // Heads point along the tangent, a quarter turn from the radius, plus a small lean that
    // follows the curve: for text size 2.5 and radius 50 it is 0.4 x 2.5 / 50 = 0.02 radians. The
    // sign flips when the first arc runs clockwise, so head and arc agree.
    double delta = (r > 0.0 ? 0.4 * dim->place.size / r : 0.0) + M_PI / 2.0;
    if (sigma * l1 < 0.0)
        delta = -delta;
    ext_line_add(doc, 0, &dim->p1, &dim->p3, a, type, out);
    if (!keep)
        head_at(m1, vec{std::cos(a1 + delta), std::sin(a1 + delta)}, -a, k, type, m, true, out);
    if (r > 0.0) {
        // The lengths are arc lengths, so dividing by r gives the sweep: 10 on a radius of 50 is
        // 0.2 radians. A zero radius would divide by zero, hence the guard.
        zitem* first = arc_about(v, r, a1, sigma * l1 / r, type);
        if (keep)
            arrow_item_from_segment(first, &m1, type, 1, k, a, dim->length3, out);
        else
            put(out, first);
    }
    if (!dim_text_lines(doc, dim, out))
        return;
    if (r > 0.0) {
        // This arc starts l2 before the second point and ends on it, whereas the first one starts
        // on its point. In keep mode the first is therefore reversed and this one is not.
        zitem* second = arc_about(v, r, a2 - sigma * l2 / r, sigma * l2 / r, type);
        if (keep)
            arrow_item_from_segment(second, &m2, type, 1, k, a, dim->length3, out);
        else
            put(out, second);
    }
    if (!keep)
        head_at(m2, vec{std::cos(a2 - delta), std::sin(a2 - delta)}, -a, k, type, m, false, out);
    ext_line_add(doc, 0, &dim->p2, &dim->p4, a, type, out);
}

void dim_radius_explode(zdoc_tag* doc, zdimitem* dim, const xmode& m, zitem** out)
{
    const bool keep = m.keep;
    int16_t type = generated_type(dim->type);
    int k = dim->head_type;
    float a = dimension_text_scale(dim->place.size, dim->head_size);
    vec z = v_of(dim->p4);
    vec e1 = v_of(dim->p3);
    vec m1 = v_of(dim->p1);
    vec m2 = v_of(dim->p2);
    vec u = unit(vec{m2.x - z.x, m2.y - z.y});
    double l1 = dim->length1;
    double l2 = dim->length2;
    // The text is built before anything reaches out, so a failure leaves the output untouched. The
    // finished list is placed after the first line in the straight case and ahead of both lines in
    // the bent one.
    zitem* text = nullptr;
    if (!dim_text_lines(doc, dim, &text))
        return;
    // When p3 falls on the centre the leader is straight; otherwise it bends at p3 and is handled
    // after this block.
    if (point_dist(dim->p3.x, dim->p3.y, dim->p4.x, dim->p4.y) < SAME) {
        const bool diameter = dim->kind == TDIAMETER;
        if (!diameter)
            centre_cross_lines(z, a, type, out);
        else if (!keep)
            head_at(m1, u, -a, k, type, m, true, out);
        zitem* leader = line_new(m1, add(m1, u, l1), type, 0);
        zitem* last = line_new(add(m2, u, -l2), m2, type, 0);
        // Lengths of opposite sign, zero counting as positive, need other lines, so both are freed
        // and rebuilt to meet at m1. With m1 at 0, m2 at 10, l1 = -4 and l2 = 3 they run from 7 to
        // 0 and from 0 to -4.
        if ((l1 < 0.0) != (l2 < 0.0)) {
            item_free(&leader);
            item_free(&last);
            leader = line_new(add(m2, u, -l2), m1, type, 0);
            last = line_new(m1, add(m1, u, l1), type, 0);
        }
        if (keep)
            arrow_item_from_segment(leader, &m1, type, diameter ? 1 : 0, k, a, dim->length3, out);
        else
            put(out, leader);
        itemlist_concat(text, out);
        if (keep) {
            arrow_item_from_segment(last, &m2, type, 1, k, a, dim->length3, out);
            return;
        }
        put(out, last);
        head_at(m2, u, a, k, type, m, false, out);
        return;
    }
    itemlist_concat(text, out);
    // The part up to the bend stays a plain line even in keep mode; the part from the bend to m2
    // is the one that becomes an arrow.
    put(out, line_new(m1, e1, type, 0));
    zitem* last = line_new(e1, m2, type, 0);
    if (keep) {
        arrow_item_from_segment(last, &m2, type, 1, k, a, dim->length3, out);
        return;
    }
    put(out, last);
    // u points outwards from the centre, so -a lays the head's body beyond m2 and a lays it on the
    // centre's side. The sign of l2 decides, unlike in the straight case.
    head_at(m2, u, l2 > 0.0 ? -a : a, k, type, m, false, out);
}

} // namespace

void text_explode_lines(zdoc_tag* doc, const char* text, int length, float size, float angle, float slant,
                        const zcoord_tag* pos, float height, int just, int16_t font_code, float spacing,
                        float expansion, zitem** out)
{
    if (text == nullptr || length <= 0)
        return;
    textline t{};
    t.doc = doc;
    // A font table that cannot be read leaves the built-in font; a code the
    // caller already holds is not touched.
    const bool clear = msgcode_ok();
    t.font = doc != nullptr && font_code > 0 ? font_get_by_code(doc, font_code) : nullptr;
    if (clear)
        msgcode_clear();
    // These run before the font's slant, bar angle and digit measures are used, here for the shear
    // and later in text_explode_line.
    if (t.font != nullptr) {
        font_slant_measure(t.font);
        font_metrics_measure(t.font);
    }
    t.font_code = font_code;
    t.size = size;
    t.angle = angle;
    t.slant = slant;
    t.spacing = spacing;
    t.expansion = expansion;
    t.dir = vec{std::cos(angle), std::sin(angle)};
    vec up{-std::sin(angle), std::cos(angle)};
    double s = slant;
    if (t.font != nullptr)
        s += t.font->slant - 0.5 * t.font->bar_angle;
    // The shear adds tan(s) times the size along the row to the upright vector. At size 10 and a
    // total slant of 45 degrees, upp is 10 up and 10 along, so a raise of 0.5 shifts a piece by 5
    // both ways.
    t.upp = add(vec{up.x * size, up.y * size}, t.dir, std::tan(s) * size);
    const double h = TEXT_LINE_PITCH * size;
    // just packs two choices: 4 gives row 1 and column 1, the centre both ways. Columns 0, 1 and 2
    // shift a row back by none, half or all of its width.
    const int row = just / 3;
    const int column = just % 3;
    // y0 is the height above pos from which row k hangs k pitches down. With height 30 and pitch
    // 10, row 2 gives 30, so three rows sit at 20, 10 and 0; row 0 gives 0 and they sit at -10,
    // -20 and -30. The 0.3 lets a height slightly short of a full pitch still count.
    double y0 = (h > 0.0 ? static_cast<int>(height / h + 0.3) * h : 0.0) + (row - 2) * 0.5 * height;
    double f = -0.5 * column;
    vec p = v_of(*pos);
    int start = 0;
    // The bound includes length, so a text ending in {NL} gets a last empty row, which produces no
    // items and then ends the loop.
    for (int k = 1; start <= length; ++k) {
        int end = next_row_end(text, start, length);
        float w = 0.0f;
        text_line_measure(t.font, spacing, text, start, end, &size, &w);
        // The allowance contained in the measured width does not stretch: a width of 50 with an
        // allowance of 2 at expansion 1.5 becomes 48 x 1.5 + 2 = 74.
        w = (w - TEXT_ALLOWANCE_FONT * size) * expansion + TEXT_ALLOWANCE_FONT * size;
        // Rows are stacked along the upright vector, not the sheared one, so slanted text keeps
        // its rows aligned under each other.
        vec origin = add(add(p, t.dir, f * w), up, y0 - k * h);
        text_explode_line(t, origin, text, start, end, out);
        if (end >= length)
            break;
        start = end + 4;
    }
}

void arrowhead_lines(const zcoord_tag* tip, const zcoord_tag* dir, float c, int k, int16_t type, bool filled,
                     float pen, zitem** out, bool first_end)
{
    bool wide, base;
    int16_t pointage = 1;
    // Below 8 the style is a set of bits: 1 for straight sides, 2 for a base line, 4 for the wide
    // form, and such heads are not filled. From 8 up a base is always present, 10 and above are
    // wide, and odd numbers still mean straight sides.
    if (k < 8) {
        wide = (k & 4) != 0;
        base = (k & 2) != 0;
        filled = false;
    } else {
        wide = k > 9;
        base = true;
        pointage = filled ? 2 : 1;
    }
    const bool straight = (k & 1) != 0;
    vec t = v_of(*tip);
    vec u = unit(v_of(*dir));
    vec n{-u.y, u.x};
    double w = wide ? HEAD_WIDE : HEAD_NARROW;
    // The back corners lie 1.1 c behind the tip and w c to either side: for a narrow head with c =
    // 10, 11 back and 2.4 out. A negative c puts them ahead of the tip, which is how callers turn
    // a head round.
    vec bm = add(add(t, u, -HEAD_BACK * c), n, -w * c);
    vec bp = add(add(t, u, -HEAD_BACK * c), n, w * c);
    vec end1 = t;
    vec start2 = t;
    bool blunt = false;
    // Only a head of positive size has a blunt tip: turned round by a
    // negative size, its sides would end on the wrong side of the tip and
    // cross over each other.
    if (filled && !straight && 3.0f * c > SAME) {
        // Half the width of the blunt tip: with c = 10 and pen = 0.4 it is 0.8 / 4 = 0.2, an edge
        // 0.4 wide. The pen takes over once it exceeds 0.08 c.
        double s = std::fmax(0.08 * c, static_cast<double>(pen)) / 4.0;
        end1 = add(t, n, -s);
        start2 = add(t, n, s);
        blunt = true;
    }
    // A negative size turns the head half round, which keeps the sense of its sides.
    const double sweep = HEAD_SWEEP;
    zitem* side1 = straight ? line_new(bm, end1, type, pointage) : arc_new(bm, end1, sweep, type, pointage);
    zitem* side2 = straight ? line_new(start2, bp, type, pointage) : arc_new(start2, bp, sweep, type, pointage);
    // Output devices draw an unfilled head in one stroke: one side is turned.
    if (zstate != nullptr && zstate->flags.output_mode > 0 && !filled && pen < SAME) {
        zitem* turned = first_end ? side1 : side2;
        if (turned != nullptr)
            seg_reverse(&item_as_line(turned)->seg);
    }
    put(out, side1);
    if (blunt)
        put(out, line_new(end1, start2, type, pointage));
    put(out, side2);
    // The base closes the outline and must stay the last piece appended, because arrow_shaft_trim
    // receives it through last_of.
    if (base)
        put(out, line_new(bp, bm, type, pointage));
}

// A ring record counts as collinear when its direction is within 0.005 of u
// (its vector taken as a unit, so a long record is not held to a tighter
// angle than a short one) and its start lies within 0.005 of the new line.
// An overlapping record cuts the new line where the record's nearer end
// lies, whichever way the record runs: cut at the record's own start, one
// drawn the other way would leave the overlap drawn twice.
void ext_line_add(zdoc_tag* doc, int postype, const zcoord_tag* p, const zcoord_tag* q, float x, int16_t type,
                  zitem** out)
{
    vec pv = v_of(*p);
    vec d{q->x - pv.x, q->y - pv.y};
    double len = std::hypot(d.x, d.y);
    // Lines no longer than half the head size are skipped; at x = 10 the length must exceed 5.005.
    // For a head size that is not negative, this also keeps the division by len below away from
    // zero.
    if (len <= x / 2.0 + SAME)
        return;
    vec u{d.x / len, d.y / len};
    // The line overshoots the measured point by a quarter of x and ends at q. With p at 0, q at 20
    // and x = 8, it starts at -2 with a reach of 22. Position type 2 starts exactly on p.
    vec start = postype == 2 ? pv : add(pv, u, -x / 4.0);
    double reach = len + (postype == 2 ? 0.0 : x / 4.0);   // along u from start
    int walked = 0;
    zextline* first = doc != nullptr ? doc->ext_ring : nullptr;
    zextline* last = nullptr;
    for (zextline* e = first; e != nullptr && walked < EXTLINE_RING_MAX; ++walked) {
        vec es = v_of(e->start);
        vec ev = v_of(e->vector);
        double cross_dir = std::fabs(ev.x * u.y - ev.y * u.x) / std::fmax(std::hypot(ev.x, ev.y), 1e-12);
        double cross_pos = std::fabs((es.x - start.x) * u.y - (es.y - start.y) * u.x);
        if (cross_dir <= SAME && cross_pos <= SAME) {
            // t0 and t1 are the record's ends measured along the new line. With a reach of 22, a
            // record from 15 to 25 cuts the reach to 15; one that covers the start cuts it to 0
            // and the line is dropped below. Records that merely touch an end change nothing.
            double t0 = (es.x - start.x) * u.x + (es.y - start.y) * u.y;
            double t1 = t0 + ev.x * u.x + ev.y * u.y;
            double lo = std::fmin(t0, t1);
            double hi = std::fmax(t0, t1);
            if (lo < reach && hi > 0.0)
                reach = std::fmax(lo, 0.0);
        }
        last = e;
        e = e->next == first ? nullptr : e->next;
    }
    if (reach <= x / 2.0)
        return;
    vec end = add(start, u, reach);
    put(out, line_new(start, end, type, 0));
    if (doc == nullptr)
        return;
    // The ring stores lines as drawn, after cutting, so later ones are compared with what is
    // really there. doc->ext_ring points at the oldest record and last at the newest, so a new
    // record goes between them until the ring is full.
    zextline* rec = nullptr;
    if (first == nullptr) {
        rec = extline_new();
        rec->next = rec;
        doc->ext_ring = rec;
    } else if (walked < EXTLINE_RING_MAX) {
        rec = extline_new();
        rec->next = first;
        last->next = rec;
    } else {
        rec = first;   // the oldest gives way and becomes the newest
        doc->ext_ring = first->next;
    }
    rec->start = c_of(start);
    rec->vector = c_of(vec{end.x - start.x, end.y - start.y});
}

namespace {

// Consumes the item: it is freed, or handed back as *out when it needs no explosion. The result is
// 2 when arrows are kept and 0 otherwise, whatever the kind of item.
int explode_in_mode(zdoc_tag* doc, const zdimoverrides* ov, const xmode& m, zitem* item, zitem** out)
{
    *out = nullptr;
    const int result = m.keep ? 2 : 0;
    if (item == nullptr)
        return result;
    // The item is treated on its own; a caller walking a list must save the link before the call.
    item->link = nullptr;
    switch (item->kind) {
    case TPLOTTEXT: {
        zplottext* t = item_as_text(item);
        char buf[TEXT_MEASURE_MAX + 1];
        int16_t n = 0;
        textblk_get_max(t->text, buf, TEXT_MEASURE_MAX, &n);
        // The spacing of the rows comes from font_ref and the font code from the item's font
        // field.
        text_explode_lines(doc, buf, n, t->size, t->angle, t->slant, &t->pos, t->height, item->just, item->font,
                           t->font_ref, t->expansion, out);
        item_free(&item);
        return result;
    }
    case TARROW:
        if (m.keep)
            *out = item;
        else
            arrow_explode(item, m, out);
        return result;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: {
        zdimitem* d = item_as_dim(item);
        // A copy of the mode takes the pen of this dimension for the blunt tips of filled heads.
        xmode dm = m;
        if (m.filled)
            dm.pen = d->length3;
        // The overrides lay the dimension out anew, so they must be applied before the explode
        // functions read its points and lengths. Angle dimensions are left out.
        if (item->kind != TANGLE)
            dim_overrides_for_output(doc, ov, d);
        if (item->kind == TDISTANCE)
            dim_distance_explode(doc, d, dm, out);
        else if (item->kind == TANGLE)
            dim_angle_explode(doc, d, dm, out);
        else
            dim_radius_explode(doc, d, dm, out);
        item_free(&item);
        return result;
    }
    default:
        // This relies on the order of the kinds: those up to TBEZIER pass through unchanged, while
        // later ones without a case above are freed and yield nothing.
        if (item->kind > TBEZIER) {
            item_free(&item);
            return result;
        }
        *out = item;
        return result;
    }
}

void text_group_wrap(zitem** list);

// Runs of line items with one drawing attribute wrapped as group sections;
// in group mode 2 the runs of text items (a dimension's exploded display
// text) are wrapped into TEXTGROUP sections as well.
void explode_result_group(zitem** list, float pen, int cls, int group_mode)
{
    // Example: class 2005 becomes 1005, while a negative class or 991 becomes 1000.
    const int16_t group_class = static_cast<int16_t>(cls < 0 || cls == 991 ? 1000 : 1000 + cls % 1000);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* it = *list;
    *list = nullptr;
    auto stroke_of = [&](const zitem* x) -> int {
        // The stroke code decides both whether a line is wrapped and where a section ends; 0
        // leaves it bare. Filled pieces, with pointage above 1, are tested first so they are
        // wrapped even when the pen has no width.
        if (x->kind != TLINE)
            return 0;
        if (x->pointage > 1)
            return 10;
        if (pen > SAME)
            return x->pointage == 0 ? 1 : 5;
        return 0;
    };
    while (it != nullptr) {
        const int stroke = stroke_of(it);
        if (stroke == 0) {
            zitem* next = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, &head, &tail);
            it = next;
            continue;
        }
        zitem* sect = item_new_section();
        zsectitem* si = item_as_section(sect);
        si->sclass = group_class;
        si->stroke = static_cast<int16_t>(stroke);
        si->stroke_width = stroke == 10 ? 0.0f : pen;
        itemlist_append_tail(sect, &head, &tail);
        // Section, lines and end item follow one another in the same flat list. A change of stroke
        // closes the section, so a shaft with pointage 0 and its unfilled head with pointage 1
        // land in separate ones.
        while (it != nullptr && it->kind == TLINE && stroke_of(it) == stroke) {
            zitem* next = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, &head, &tail);
            it = next;
        }
        itemlist_append_tail(item_new_end(), &head, &tail);
    }
    *list = head;
    if (group_mode == 2)
        text_group_wrap(list);
}

// Runs of text items wrapped into sections named TEXTGROUP.
void text_group_wrap(zitem** list)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* it = *list;
    *list = nullptr;
    while (it != nullptr) {
        if (it->kind != TPLOTTEXT) {
            zitem* next = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, &head, &tail);
            it = next;
            continue;
        }
        zitem* sect = item_new_section();
        std::memcpy(item_as_section(sect)->name, "TEXTGROUP", 9);
        itemlist_append_tail(sect, &head, &tail);
        // Neighbouring texts share one section, so the rows and fraction pieces of a display text
        // stay together until an item of another kind intervenes.
        while (it != nullptr && it->kind == TPLOTTEXT) {
            zitem* next = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, &head, &tail);
            it = next;
        }
        zitem* close = item_new_end();
        close->line = 2999;
        itemlist_append_tail(close, &head, &tail);
    }
    *list = head;
}

} // namespace

int item_explode(zdoc_tag* doc, const zdimoverrides* ov, bool keep_arrows, zitem* item, zitem** out)
{
    // Heads are made unfilled and without a pen here; item_explode_grouped is the entry that asks
    // for filled ones.
    return explode_in_mode(doc, ov, xmode{keep_arrows, false, 0.0f}, item, out);
}

int item_explode(zdoc_tag* doc, bool keep_arrows, zitem* item, zitem** out)
{
    return item_explode(doc, nullptr, keep_arrows, item, out);
}

void item_explode_to_sequence(zdoc_tag* doc, const zdimoverrides* ov, zchainnode* seq, const zitem* item)
{
    if (seq == nullptr || item == nullptr)
        return;
    zitem* pieces = nullptr;
    // Exploding consumes its item, so a copy is passed and the caller's item stays intact.
    item_explode(doc, ov, false, item_copy(item), &pieces);
    itemseq_append_chain(seq, pieces);
}

void item_explode_grouped(zdoc_tag* doc, const zdimoverrides* ov, zitem* item, int group_mode, int cls, zitem** out)
{
    *out = nullptr;
    if (item == nullptr)
        return;
    // Texts have no pen or line strokes to group, so they skip the stroke sections and are wrapped
    // in group mode 2 alone.
    if (item->kind == TPLOTTEXT) {
        explode_in_mode(doc, ov, xmode{false, false, 0.0f}, item, out);
        if (group_mode == 2)
            text_group_wrap(out);
        return;
    }
    // The pen must be read before the explosion, which frees the item; it is needed afterwards as
    // the stroke width of the sections.
    float pen = 0.0f;
    if (item->kind == TARROW)
        pen = item_as_arrow(item)->size2;
    else if (item_is_dimension(item))
        pen = item_as_dim(item)->length3;
    explode_in_mode(doc, ov, xmode{false, true, pen}, item, out);
    if (group_mode != 0)
        explode_result_group(out, pen, cls, group_mode);
}
