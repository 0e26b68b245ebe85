// Dimension layout: value, number format, font and sizes of a dimension, its
// display text and measure, the fit check of the text against the dimension
// line, the distance layout and the extension lines probed against the
// design. Angle, radius and diameter layouts are in dim_layout_radial.cpp.

#include "kernel/ruletypes/dim_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/geom/intersect.h"
#include "kernel/geom/chain_query.h"
#include "kernel/core/geom_types.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/core/run_mode.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/dim_layout_radial.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

constexpr int KW_EXTEND = 101;
constexpr int KW_EXTGAP = 102;
constexpr int KW_EXTLEN = 103;
constexpr int KW_FONT = 114;
constexpr int KW_FORMAT = 117;
constexpr int KW_FORMAT2 = 118;
constexpr int KW_HEADSIZE = 129;
constexpr int KW_HEADTYPE = 130;
constexpr int KW_ITEMREF = 140;
constexpr int KW_KEEP = 143;
constexpr int KW_ORIENT = 186;
constexpr int KW_PARALLEL = 192;
constexpr int KW_POSITION = 204;
constexpr int KW_POSTYPE = 205;
constexpr int KW_RDSUFFIX = 210;
constexpr int KW_REVERSE = 216;
constexpr int KW_SIZE = 228;
constexpr int KW_SLANT = 231;
constexpr int KW_SWIDTH = 249;
constexpr int KW_TEXT = 258;
constexpr int KW_UNITTYPE = 276;
constexpr int KW_UPDATE = 277;
constexpr int KW_AT = 6;
constexpr int KW_DIMROUND = 76;

// Sine of five degrees, the band around vertical in which dim_parallel_angle treats a direction as
// upright.
constexpr float SIN5 = 0.08715574f;
constexpr int16_t DETAIL_VIEW_CLASS = 905;
// Compared with DIM_ARROW times the arrow base in step 7 of dim_layout; a shorter arrow ends the
// layout with UICZER.
constexpr float ARROW_TOO_SHORT = 0.1f;

zcoord_tag sub(zcoord_tag a, zcoord_tag b) { return {a.x - b.x, a.y - b.y}; }
zcoord_tag add(zcoord_tag a, zcoord_tag b, float k = 1.0f) { return {a.x + k * b.x, a.y + k * b.y}; }
float len(zcoord_tag a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// A zero vector stays zero instead of being divided by its length, so dot products with the result
// give 0 and not NaN.
zcoord_tag unit_of(zcoord_tag a)
{
    float l = len(a);
    return l > 0.0f ? zcoord_tag{a.x / l, a.y / l} : zcoord_tag{0.0f, 0.0f};
}

// Factor that DIM_ARROW and DIM_ARROW_MIN are multiplied by. It depends on text size and head
// size, so it has to be read again after either of them changes, as dim_layout does after step 7.
float arrow_base(const zdimitem* d)
{
    return dimension_text_scale(d->place.size, d->head_size);
}

float first_value(int k)
{
    return optval(opt_first_value(k));
}

float doc_scale(const zdoc_tag* doc)
{
    if (doc == nullptr)
        return 1.0f;
    return doc->dim_scale_set ? doc->text_scale : doc->unit;
}

// Distance of a point along the segment from its start (arc length for arcs).
float seg_param(const zgeomline_tag* seg, const zcoord_tag* p)
{
    // A negative radius marks a straight segment; the distance is then the projection on its
    // direction and is negative for a point before the start.
    if (seg->radius < 0.0f) {
        zcoord_tag u = unit_of(sub(seg->end, seg->start));
        return vec_dot(u, sub(*p, seg->start));
    }
    double a0 = std::atan2(static_cast<double>(seg->start.y) - seg->centre.y,
                           static_cast<double>(seg->start.x) - seg->centre.x);
    double a = std::atan2(static_cast<double>(p->y) - seg->centre.y, static_cast<double>(p->x) - seg->centre.x);
    double d = a - a0;
    // The angle is unwound in the direction of the sweep. With a start at 170 degrees, a point at
    // -170 and a positive sweep, the difference of -340 becomes 20. The small tolerance keeps a
    // point that rounding puts just behind the start near 0 instead of almost a full turn.
    if (seg->sweep >= 0.0f) {
        while (d < -1e-6) d += geom_2pi_d;
    } else {
        while (d > 1e-6) d -= geom_2pi_d;
    }
    return static_cast<float>(std::fabs(d) * seg->radius);
}

// Crossings of the segment with the box (centre m, width w along u, height
// h), as distances along the segment, ascending; their count.
int box_crossings(const zgeomline_tag* seg, const zcoord_tag* m, float w, float h, const zcoord_tag* u, float* out)
{
    int count = 0;
    zgeomline_tag pieces[rect_split_outputs];
    seg_split_by_rect(seg, m, w, h, u, &count, pieces);
    const float total = seg->length;
    int n = 0;
    // The reported count may exceed the array, so only the pieces that fit in it are read.
    const int shown = std::min(count, rect_split_outputs);
    for (int i = 0; i < shown; ++i) {
        const zgeomline_tag& p = pieces[i];
        float s = seg_param(seg, &p.start);
        float e = s + p.length;
        // The ends of the pieces are crossings unless they are the segment's own ends. A segment
        // of length 100 left with the pieces 0 to 40 and 60 to 100 gives 40 and 60. The limit of 8
        // matches the arrays the callers pass.
        if (s > geom_tol && n < 8)
            out[n++] = s;
        if (e < total - geom_tol && n < 8)
            out[n++] = e;
    }
    if (count == 0) {
        // The box covers the whole segment: it is crossed nowhere.
        return 0;
    }
    // Callers take the first and last entries as the edges of the gap, so the order matters. A
    // segment the box does not touch also returns 0, like a covered one, and the caller has to
    // tell the two apart.
    std::sort(out, out + n);
    return n;
}

// Reduced text box of the fit check.
void reduced_box(const zdoc_tag* doc, const zdimitem* d, float* w, float* h)
{
    const float s = d->place.size;
    *w = d->place.width;
    *h = d->place.height;
    // The margins scale with the text size. For size 5 and a box of 20 by 5 this gives 16.8 by
    // 2.1, and position type 1 reduces it further to 15.3 by 0.6. The width is kept at 0.3 of the
    // size or more. In the other branch both width formulas give exactly one size at a width of
    // two sizes, so there is no jump.
    if (doc == nullptr || !doc->flag2) {
        *w -= 0.64f * s;
        *h -= 0.58f * s;
        if (d->postype == 1) {
            *w -= 0.3f * s;
            *h -= 0.3f * s;
        }
        *w = std::max(*w, 0.3f * s);
    } else {
        *w = *w <= 2.0f * s ? *w / 2.0f : *w - s;
        *h -= s;
    }
}

// When set, dim_layout_check accepts a text beyond an end however often the outside leg crosses
// its box.
bool try_flag(const zdoc_tag* doc) { return doc != nullptr && doc->flag2 != 0; }

// Recomputed value of UNITTYPE or UPDate (step 4 of the layout).
void value_recompute(const zdoc_tag* doc, zdimitem* d, float s, bool by_unittype)
{
    // An angle has no length unit, so the unit type is reset and the stored value is left as it
    // is.
    if (d->dim_kind == TANGLE) {
        d->unit_type = 0;
        return;
    }
    float dist;
    if (d->dim_kind == TDISTANCE)
        dist = point_dist(d->p1.x, d->p1.y, d->p2.x, d->p2.y);
    else
        dist = point_dist(d->p4.x, d->p4.y, d->p2.x, d->p2.y) * (d->dim_kind == TDIAMETER ? 2.0f : 1.0f);
    dist *= s;
    const float unit = doc ? doc->unit : 1.0f;
    if (by_unittype) {
        // Types 5 to 8 are folded onto 1 to 4, so 6 counts as 2. Odd types divide by 25.4 and even
        // ones keep the distance: 50.8 becomes 2 for type 1 or 5. Other types follow the document
        // scale.
        int u = d->unit_type;
        if (u > 4)
            u -= 4;
        if (u == 1 || u == 3)
            d->value = dist / 25.4f;
        else if (u == 2 || u == 4)
            d->value = dist;
        else
            d->value = doc_scale(doc) <= 1.0f ? dist : dist / 25.4f;
    } else {
        // Here the document decides and the unit type is set to match it: 2 for a unit of at most
        // 1, otherwise 1.
        d->value = dist / unit;
        d->unit_type = static_cast<int16_t>(unit <= 1.0f ? 2 : 1);
    }
}

} // namespace

// The layout functions ask this before reading options, so a quiet call ignores whatever the
// current command has given.
bool dim_options_apply(int c)
{
    return c != DIM_QUIET && !zstate->dim_no_options;
}

void dim_value_to_units(const zdoc_tag* doc, zdimitem* d, float scale)
{
    // Converts the stored value, where value_recompute measures the points afresh, so calling it
    // twice divides twice. Types 1 to 8 fix the divisor; others use the document scale.
    int u = d->unit_type;
    float unit;
    if (u == 1 || u == 3 || u == 5 || u == 7)
        unit = 25.4f;
    else if (u == 2 || u == 4 || u == 6 || u == 8)
        unit = 1.0f;
    else
        unit = doc_scale(doc);
    if (unit == 0.0f)
        unit = 1.0f;
    d->value = d->value * scale / unit;
}

float dim_parallel_angle(const zdimitem* d)
{
    zcoord_tag l;
    dim_line_dir(d, &l);
    // The direction is turned so that the text reads left to right, or upwards when the line is
    // within five degrees of vertical. A direction of (0.05, -0.999) becomes (-0.05, 0.999), about
    // 93 degrees, the same angle the line gives when its points are swapped.
    if (l.x < -SIN5 || (l.x < SIN5 && l.y < 0.0f))
        l = zcoord_tag{-l.x, -l.y};
    return static_cast<float>(std::atan2(l.y, l.x));
}

float dim_ext_gap(const zdoc_tag* doc, float size)
{
    const float f = doc_unit_factor();
    float g;
    // An explicit EXTGAP wins, then a given EXTLEN implies half the text size, then the document's
    // gap applies.
    if (opt_given(KW_EXTGAP))
        g = opt_get_length(KW_EXTGAP, f);
    else if (opt_given(KW_EXTLEN))
        g = size / 2.0f;
    else
        g = doc ? doc->ext_gap : 0.0f;
    // A gap of practically zero from whichever source also becomes half the text size;
    // dim_end_length would otherwise take it as a request for the short probe.
    if (g < geom_tol)
        g = size / 2.0f;
    return g;
}

void opt_get_number_format(char* letter, int* decimals)
{
    int code = static_cast<int>(first_value(KW_FORMAT));
    // This code yields the same pair, U and 99, that dim_layout starts from when no format is
    // given.
    if (code == 32767) {
        *letter = 'U';
        *decimals = 99;
        return;
    }
    int width = 0;
    numfmt_unpack(static_cast<uint16_t>(code), letter, &width, decimals);
    // The outputs are already filled when the message is set, so the caller must test the message
    // before using them.
    if (*decimals >= 7)
        msgcode_set("UIDINV");
}

void dim_host_number_format(const zdoc_tag* doc, char* letter, int* decimals, bool* zeros)
{
    // The document must not be null here; dim_layout checks that before the call.
    const zdimhost& h = doc->dim_host;
    *zeros = h.zeros != 0;
    // At scale 1 the metric decimals apply; at other scales the inch letter and inch decimals do.
    if (std::fabs(doc_scale(doc) - 1.0f) < geom_tol) {
        *letter = h.zeros ? '.' : 'D';
        *decimals = h.metric_decimals;
        return;
    }
    // The choice of letter itself carries the zeros setting, for example q with zeros and Q
    // without, so dim_layout can pass on the letter and ignore the separate flag.
    switch (h.inch_letter) {
    case 'F': *letter = h.zeros ? 'f' : 'F'; break;
    case 'Q': *letter = h.zeros ? 'q' : 'Q'; break;
    case 'S': *letter = h.zeros ? '\'' : '`'; break;
    default: *letter = h.zeros ? '.' : 'D'; break;
    }
    *decimals = h.inch_decimals;
}

zitemtree* detail_view_find(zitemtree* node)
{
    // The walk starts at the node itself and goes up, so with nested detail views the innermost
    // one is found.
    for (zitemtree* n = node; n != nullptr; n = n->parent) {
        if (n->header != nullptr && n->header->sclass == DETAIL_VIEW_CLASS)
            return n;
    }
    return nullptr;
}

float detail_view_scale(zdoc_tag* doc, zitemtree* view)
{
    zitemtree* c = section_find_child(doc, view, "C");
    zitemtree* d = section_find_child(doc, view, "D");
    if (c == nullptr || d == nullptr)
        return 1.0f;
    // Width plus height of each extent is compared, so a flat extent still gives a usable size.
    // With 40 by 20 for C and 80 by 40 for D the scale is 60 / 120 = 0.5.
    float sc = (c->extent.xmax - c->extent.xmin) + (c->extent.ymax - c->extent.ymin);
    float sd = (d->extent.xmax - d->extent.xmin) + (d->extent.ymax - d->extent.ymin);
    // Written as a negated comparison so that a NaN extent also ends in scale 1.
    if (sc < geom_tol || !(sd > 0.0f))
        return 1.0f;
    return sc / sd;
}

float dim_ref_scale(const zdoc_tag* doc)
{
    if (opt_given(KW_ITEMREF)) {
        int n = opt_first_text(KW_ITEMREF);
        int length = 0;
        optstr_ptr(n, &length);
        // An overlong reference is a real error and leaves its message set, unlike one that cannot
        // be found.
        if (length > 255) {
            msgcode_set("UITBUF");
            return 1.0f;
        }
        zitemref ref{};
        opt_section_by_path(n, &ref);
        // A reference that does not resolve is not an error: the message is cleared and the
        // document's scale is used, as it is for one that resolves outside a detail view.
        if (!msgcode_ok()) {
            msgcode_clear();
        } else if (zitemtree* v = detail_view_find(ref.section)) {
            return detail_view_scale(ref.doc, v);
        }
    }
    return doc && doc->dim_scale_set ? doc->text_scale : 1.0f;
}

int font_style_code_option(char* name)
{
    // The buffer needs room for seven bytes. It is filled even when no style matches, so a return
    // of 0 with a non-empty name means one short text was given that is not in the table.
    name[0] = '\0';
    if (!opt_given(KW_FONT) || opt_text_count(KW_FONT) != 1 || opt_value_count(KW_FONT) != 0)
        return 0;
    int length = 0;
    const char* t = optstr_ptr(opt_first_text(KW_FONT), &length);
    if (t == nullptr || length > 6)
        return 0;
    std::memcpy(name, t, static_cast<size_t>(length));
    name[length] = '\0';
    // The position in this table plus one is the style code returned, so the order must not
    // change.
    static const char* const styles[] = {"TTF R", "TTF B", "TTF I", "TTF BI"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, styles[i]) == 0)
            return i + 1;
    return 0;
}

float rotated_box_fit_scale(const zcoord_tag* v, float angle, float width, float height)
{
    zcoord_tag d = *v;
    if (std::fabs(d.x) + std::fabs(d.y) < 1e-5f)
        d = zcoord_tag{1.0f, 0.0f};
    zcoord_tag t{std::cos(angle), std::sin(angle)};
    zcoord_tag n{-t.y, t.x};
    // Each quotient says what share of the box one step along the direction uses up, and the
    // larger one limits it. The result is the length of the line through the box centre: for a
    // unit direction along a 20 by 5 box it is 20, at 45 degrees about 7.07.
    float a = width > 0.0f ? std::fabs(vec_dot(d, t)) / width : 0.0f;
    float b = height > 0.0f ? std::fabs(vec_dot(d, n)) / height : 0.0f;
    float m = std::max(a, b);
    return m > 0.0f ? 1.0f / m : 0.0f;
}

void dim_text_measure(zdoc_tag* doc, zfontdata* font, zdimitem* d)
{
    char text[DIM_DISPLAY_MAX];
    int16_t length = 0;
    dim_text_expand(d, text, &length);
    // With no font passed, the one belonging to the dimension's type code is looked up.
    if (font == nullptr && doc != nullptr)
        font = font_get_by_code(doc, d->type);
    // The size is handed over by address through a local, so the dimension's own text size stays
    // as it is whatever the measuring does to it.
    float size = d->place.size;
    float w = 0.0f, h = 0.0f;
    text_measure_lines(font, 0.0f, text, length, &size, true, &w, &h);
    d->place.width = w;
    d->place.height = h;
}

// Returns 0 when text and arrows fit and 1 on conflict, which may come without a message, so
// callers must test both. Results go to length1 and length2: positive values are arrow shafts
// inside the line, negative ones are arrows set outside. A negative r means a straight line; for
// an arc the centre must be given.
int dim_layout_check(zdoc_tag* doc, zdimitem* d, int c, const zcoord_tag* centre, float r, float angle1,
                     float angle2)
{
    const float a = arrow_base(d);
    // For position type 2 the text is not tested against the line, nor is it measured here.
    if (d->postype == 2) {
        d->length1 = d->length2 = DIM_ARROW * a;
        return 0;
    }
    const bool tried = try_flag(doc);
    dim_text_measure(doc, nullptr, d);
    if (!msgcode_ok())
        return 1;
    const float w0 = d->place.width, h0 = d->place.height;
    float w, h;
    reduced_box(doc, d, &w, &h);
    const zcoord_tag tu{std::cos(d->place.angle), std::sin(d->place.angle)};
    const zcoord_tag tp = d->place.pos;
    // A text lying on a measured point is refused, except in a quiet call, which has to end with
    // some layout.
    if (c != DIM_QUIET && (point_in_rotated_box(&d->p1, &tp, w, h, &tu) ||
                           point_in_rotated_box(&d->p2, &tp, w, h, &tu))) {
        msgcode_set("UITOVL");
        return 1;
    }
    // The dimension line: straight between the measured points, or the arc.
    zgeomline_tag line;
    float l, p;
    zcoord_tag u{};
    double sweep = 0.0;
    const bool arc = r >= 0.0f;
    if (!arc) {
        float dist;
        point_unit_dir(&d->p1, &d->p2, &u, &dist);
        l = dist;
        // The text's position is reduced to its distance along the line from the first point:
        // below 0 or above the length means it stands beyond an end.
        p = vec_dot(u, sub(tp, d->p1));
        seg_set_line(&line, &d->p1, &d->p2);
    } else {
        sweep = angle_norm_pi(static_cast<double>(angle2) - angle1);
        l = static_cast<float>(std::fabs(sweep) * r);
        double at = std::atan2(static_cast<double>(tp.y) - centre->y, static_cast<double>(tp.x) - centre->x);
        // The text angle is normalised around the middle of the arc, so the wrap falls on the
        // opposite side. For an arc from 170 degrees with sweep 40 and text at -170, the
        // difference to the middle is -360, hence 0, and the text sits 20 degrees along. The sign
        // is then flipped for a negative sweep, so p grows from the first end in both cases.
        double rel = angle_norm_pi(at - angle1 - sweep / 2.0) + sweep / 2.0;
        p = static_cast<float>((sweep >= 0.0 ? rel : -rel) * r);
        zcoord_tag s = add(*centre, zcoord_tag{std::cos(angle1), std::sin(angle1)}, r);
        zcoord_tag e = add(*centre, zcoord_tag{static_cast<float>(std::cos(angle2)),
                                                static_cast<float>(std::sin(angle2))}, r);
        arc_from_chord(&line, &s, &e, static_cast<float>(sweep));
    }
    if (p > l || p < 0.0f) {
        // The text stands beyond an end: the outside leg must reach it.
        const bool beyond_second = p > l;
        // The leg runs as far as the text's projection but at least one full arrow, so it can
        // still meet the box of a text close to the end. With l = 30, p = 42 and an arrow of 10 it
        // is 12 long.
        const float reach = std::max(beyond_second ? p - l : -p, DIM_ARROW * a);
        zgeomline_tag leg;
        const zcoord_tag from = beyond_second ? d->p2 : d->p1;
        if (!arc) {
            zcoord_tag to = add(from, u, beyond_second ? reach : -reach);
            seg_set_line(&leg, &from, &to);
        } else {
            // The leg continues the arc past the chosen end: its angle is length over radius,
            // along the sweep at the second end and against it at the first.
            double a0 = beyond_second ? angle1 + sweep : angle1;
            double da = reach / r * (sweep >= 0.0 ? 1.0 : -1.0) * (beyond_second ? 1.0 : -1.0);
            zcoord_tag to = add(*centre, zcoord_tag{static_cast<float>(std::cos(a0 + da)),
                                                     static_cast<float>(std::sin(a0 + da))}, r);
            arc_from_chord(&leg, &from, &to, static_cast<float>(da));
        }
        float cuts[8];
        int n = box_crossings(&leg, &tp, w, h, &tu, cuts);
        // One crossing means the leg enters the text box and ends in it, and that distance becomes
        // the outside arrow. Otherwise the leg misses the box or passes right through, which is
        // accepted only with the document flag or in a quiet call.
        if (n == 1 || tried || c == DIM_QUIET) {
            float t = n >= 1 ? cuts[0] : 0.0f;
            float outside = -std::max(t, DIM_ARROW_MIN * a);
            if (beyond_second) {
                d->length2 = outside;
                d->length1 = -DIM_ARROW * a;
            } else {
                d->length1 = outside;
                d->length2 = -DIM_ARROW * a;
            }
            // The lengths are already written at this point, so a caller that goes on after the
            // error must replace them.
            if (t < DIM_ARROW_MIN * a && !tried && c != DIM_QUIET) {
                msgcode_set("UIAOVL");
                return 1;
            }
            return 0;
        }
        msgcode_set("UITOVL");
        return 1;
    }
    // The text stands between the ends: the line is broken around it.
    float cuts[8];
    // The full box is tried first to leave clear space around the text. If it does not cut the
    // line on both sides, the smaller box may still do so.
    int n = box_crossings(&line, &tp, w0, h0, &tu, cuts);
    if (n < 2) {
        n = box_crossings(&line, &tp, w, h, &tu, cuts);
    }
    if (n == 0) {
        // Not crossed: either untouched (reaches the end) or wholly covered.
        zcoord_tag mid = arc ? zcoord_tag{} : add(d->p1, u, l / 2.0f);
        // No crossing at all is settled by the middle of the line: inside the box means covered, a
        // conflict. An arc is taken as untouched.
        bool covered = !arc && point_in_rotated_box(&mid, &tp, w, h, &tu);
        if (!covered) {
            // Two halves that meet in the middle draw the line unbroken.
            d->length1 = d->length2 = l / 2.0f;
            return 0;
        }
    }
    bool conflict = true;
    float e1 = 0.0f;
    if (n >= 2) {
        e1 = cuts[0];
        float e2 = l - cuts[n - 1];
        // Both remaining parts must hold a minimum arrow. With l = 50 and cuts at 18 and 32, each
        // part is 18.
        if (e1 >= DIM_ARROW_MIN * a && e2 >= DIM_ARROW_MIN * a) {
            d->length1 = e1;
            d->length2 = e2;
            // Position type 1 tolerates shorter gaps, as the line is then drawn through in two
            // halves instead of being broken, provided it is long enough for 1.4 minimum arrows.
            conflict = false;
        } else if (d->postype == 1 && e1 > 0.12f * a && e2 > 0.12f * a && l >= 1.4f * DIM_ARROW_MIN * a) {
            d->length1 = d->length2 = l / 2.0f;
            conflict = false;
        }
    }
    if (conflict) {
        // A quiet call keeps short arrows inside if the text leaves some line free at the first
        // end; otherwise the arrows go outside.
        if (c == DIM_QUIET && e1 > 0.0f) {
            d->length1 = d->length2 = DIM_ARROW_MIN * a;
        } else {
            d->length1 = d->length2 = -DIM_ARROW * a;
        }
        return 1;
    }
    return 0;
}

// The selection of the rules a probe may meet: in the root section, the
// view's criteria in run mode 1 when it has any, else every section class
// but 99 (run mode 1) or 999 (other modes); elsewhere everything. False
// when everything is accepted.
static bool probe_filter(const zdoc_tag* doc, zseldata* out)
{
    // The document is dereferenced unchecked, so the caller must test it first. A true result
    // leaves the caller owning a filled filter that needs filter_reset.
    if (doc->pos.section != doc->root)
        return false;
    const zview_tag* view = current_view_get();
    if (kernel_run_mode() == 1 && view != nullptr && view->filter.criteria != nullptr) {
        filter_copy(&view->filter, out);
        return true;
    }
    const int16_t skip = kernel_run_mode() == 1 ? 99 : 999;
    filter_init(out);
    filter_remove_value(CK_CLASS, skip, out);
    return true;
}

// Moves ext to one gap short of the nearest line found in its direction and returns the new
// distance from measured. The direction comes from the incoming ext, so the caller must set it to
// the wanted side beforehand.
float dim_ext_line_probe(zdoc_tag* doc, int mode, float size, float gap, bool /*flag*/, const zcoord_tag* measured,
                         zcoord_tag* ext)
{
    zcoord_tag dir;
    float dist;
    point_unit_dir(measured, ext, &dir, &dist);
    // Without a direction or a section there is nothing to probe, and ext stays where it is.
    if (dist < geom_tol || doc == nullptr || doc->pos.section == nullptr)
        return dist;
    // The catch width follows the text size but never exceeds the gap at this step; the exact
    // setting replaces it, and the lower limit comes last so that it holds for both.
    float tol = std::min(gap, 0.325f * size);
    if (doc->dim_host.exact_probe)
        tol = 0.01f;
    if (tol < geom_tol)
        tol = geom_tol;
    // Modes 1 and 3 search far, at least 500 units; the other mode looks no further than one gap.
    const float reach = (mode == 1 || mode == 3) ? std::max(50.0f * size, 500.0f) : gap;
    float best = 1e30f;
    zcoord_tag start = *ext;
    // The nearest hit is wanted: the probe is scanned in growing lengths
    // and stops at the first length that finds one (a hit found within a
    // length is nearer than any beyond it).
    zseldata filter{};
    const bool filtered = probe_filter(doc, &filter);
    const float first_length = std::min(reach, std::max(4.0f * size, 1.0f));
    // Passes 0 and 1 start at ext, first short and then with full reach; passes 2 and 3 repeat
    // this from one text size further back, to catch a line that ext already lies beyond. For size
    // 5 in mode 1 the lengths are 20 and 500.
    for (int pass = 0; pass < 4 && best >= 1e30f; ++pass) {
        if (pass == 2)
            start = add(*ext, dir, -size);
        const float reach_now = (pass % 2 == 0) ? first_length : reach;
        // The long pass is skipped when it would be no longer than the short one just made.
        if (pass % 2 == 1 && reach_now <= first_length)
            continue;
        zcoord_tag end = add(start, dir, reach_now);
        zitem* probe = nullptr;
        item_new(&probe, TLINE);
        zgeomline_tag* pseg = &item_as_line(probe)->seg;
        seg_set_line(pseg, &start, &end);
        zitemref ref;
        itemref_copy(&doc->pos, &ref);
        zscandata* scan = nullptr;
        scan_start(&ref, probe, tol, filtered ? &filter : nullptr, 0, xform_identity, 0, &scan);
        zitem* it = nullptr;
        while (scan != nullptr && scan_next(&scan, &it)) {
            if (it == nullptr || it->kind != TLINE)
                continue;
            const zgeomline_tag* rs = &item_as_line(it)->seg;
            if (rs->radius < 0.0f) {
                zcoord_tag rd = unit_of(sub(rs->end, rs->start));
                // Within about 2.6 degrees of parallel an intersection point is ill-defined, so
                // the ends of the line are tested instead and the intersection step is skipped.
                if (std::fabs(vec_dot(rd, dir)) > 0.999f) {
                    // Along the probe: its ends count when they lie on it.
                    for (const zcoord_tag* q : {&rs->start, &rs->end}) {
                        zcoord_tag w = sub(*q, start);
                        if (std::fabs(vec_cross(&dir, &w)) <= 0.05f) {
                            float t = vec_dot(dir, w);
                            if (t >= 0.0f && t <= reach_now)
                                best = std::min(best, t);
                        }
                    }
                    continue;
                }
            } else if (std::fabs(rs->sweep) < 0.9f * geom_pi) {
                // A flat arc that the probe narrowly misses or touches may give no intersection,
                // so its midpoint counts too when it lies within the catch width. The ordinary
                // intersection is still tried afterwards.
                zgeomline_tag mid_seg = *rs;
                zcoord_tag mid;
                seg_point_at(&mid_seg, rs->length / 2.0f, &mid);
                zcoord_tag w = sub(mid, start);
                float t = vec_dot(dir, w);
                if (std::fabs(vec_cross(&dir, &w)) <= tol && t >= 0.0f && t <= reach_now)
                    best = std::min(best, t);
            }
            int16_t k = 0;
            zcoord_tag x1, x2;
            seg_intersect(pseg, rs, &k, &x1, &x2);
            for (int i = 0; i < k && i < 2; ++i) {
                float t = vec_dot(dir, sub(i == 0 ? x1 : x2, start));
                // A hit a rounding error behind the start counts as distance 0.
                if (t >= -geom_tol && t <= reach_now + geom_tol)
                    best = std::min(best, std::max(t, 0.0f));
            }
        }
        scan_end(&scan);
        item_free(&probe);
    }
    if (filtered)
        filter_reset(&filter);
    // With nothing found the extension line gets the length of one gap.
    if (best >= 1e30f) {
        *ext = add(*measured, dir, gap);
        return gap;
    }
    // The start is still that of the pass that found the hit, which may lie behind the original
    // ext, so best must be measured from it.
    zcoord_tag hit = add(start, dir, best);
    zcoord_tag e = add(hit, dir, -gap);
    float length = vec_dot(dir, sub(e, *measured));
    // A hit closer to the measured point than the gap leaves no room; the line shrinks to nothing
    // instead of turning round.
    if (length < 0.0f) {
        length = 0.0f;
        e = *measured;
    }
    // EXTLEN (else the document's default length) caps the line.
    float cap = doc->ext_len;
    if (!zstate->dim_no_options && opt_given(KW_EXTLEN))
        cap = opt_get_length(KW_EXTLEN, doc_unit_factor());
    // The probe has no way to report failure, so a message raised on the way is dropped here.
    if (!msgcode_ok())
        msgcode_clear();
    // A cap of practically zero means no limit.
    if (cap > geom_tol && length > cap) {
        length = cap;
        e = add(*measured, dir, cap);
    }
    *ext = e;
    return length;
}

float dim_end_length(zdoc_tag* doc, zdimitem* d, float g, bool flag)
{
    const float size = d->place.size;
    const float h = size / 2.0f;
    // The sign of g selects the probe mode and must be read before g is replaced below: positive
    // gives 1, negative 3, about zero 2.
    int mode = g > geom_tol ? 1 : (g < 0.0f ? 3 : 2);
    if (g <= geom_tol) {
        g = doc ? doc->ext_gap : 0.0f;
        if (g < geom_tol)
            g = h;
    }
    float r1 = dim_ext_line_probe(doc, mode, size, g, flag, &d->p1, &d->p3);
    float r2 = dim_ext_line_probe(doc, mode, size, g, flag, &d->p2, &d->p4);
    // If both lines agree within a tenth of the text size, the shorter length is returned; a tiny
    // negative value tells the caller that they differ. For size 5 the limit is 0.5.
    float result = std::fabs(r1 - r2) <= 0.1f * size + geom_tol ? std::min(r1, r2) : -1e-6f;
    for (int i = 0; i < 2; ++i) {
        const zcoord_tag& m = i == 0 ? d->p1 : d->p2;
        zcoord_tag& e = i == 0 ? d->p3 : d->p4;
        zcoord_tag dir;
        float dist;
        point_unit_dir(&m, &e, &dir, &dist);
        // An extension line shorter than half the text size is stretched to that, from 1.2 to 2.5
        // for size 5. Coincident points have no direction and are left. The returned length is
        // still the probed one.
        if (dist >= geom_tol && dist < h)
            e = add(m, dir, h);
    }
    return result;
}

void distdim_layout_options(zdoc_tag* doc, const zcoord_tag* anchor, zdimitem* d, int c, bool k, bool first_end,
                            bool second_end)
{
    const bool opts = dim_options_apply(c);
    const float f = doc_unit_factor();
    const bool E = opts && opt_given(KW_EXTEND);
    const bool Q = opts && opt_given(KW_POSITION) && c <= DIM_QUIET;
    const bool rev = opts && opt_given(KW_REVERSE);
    const float doc_len = doc ? doc->ext_len : 0.0f;
    float x = opts && opt_given(KW_EXTLEN) ? opt_get_length(KW_EXTLEN, f) : doc_len;
    if (!msgcode_ok())
        return;
    // Here m says how the extension points are treated: 0 leaves them, 1 may shorten them, 2 sets
    // the length and probes, 3 probes without setting a length.
    int m = c == DIM_NEW ? 1 : (c == DIM_QUIET && !k ? 0 : 2);
    if (x == 0.0f)
        m = (opts && opt_given(KW_EXTGAP)) ? 3 : 0;
    const float a = arrow_base(d);

    zcoord_tag u;
    float l;
    point_unit_dir(&d->p1, &d->p2, &u, &l);
    zcoord_tag n{-u.y, u.x};
    // Coincident measured points give no normal, so the direction towards the first extension
    // point stands in for it.
    if (l < geom_tol) {
        float dist;
        point_unit_dir(&d->p1, &d->p3, &n, &dist);
    }
    if (E || Q) {
        // Both ends move by the anchor's offset along the normal, so the line passes through the
        // anchor and keeps its length. The offset is taken before p1 changes. With a given
        // position the text already stands there and must not be moved again.
        float o = vec_dot(sub(*anchor, d->p1), n);
        d->p1 = add(d->p1, n, o);
        d->p2 = add(d->p2, n, o);
        if (!Q)
            d->place.pos = add(d->place.pos, n, o);
    } else if (opts && opt_given(KW_POSTYPE)) {
        // A new position type invalidates the old text position, so the text is placed afresh.
        k = true;
    }
    if (k && c != DIM_QUIET)
        d->place.pos = d->postype == 2 ? d->p2 : point_mid(d->p1, d->p2);

    int conflict = dim_layout_check(doc, d, c, nullptr, -1.0f, 0.0f, 0.0f);
    // When the text does not fit it is moved outside the nearer end, but not if its position was
    // given explicitly: then an error stays set and ends the layout below.
    if ((!msgcode_ok() || conflict) && !Q) {
        msgcode_clear();
        int j = dim_text_justify(d);
        // The offset is half the box length along the line, so that the edge of the text, not its
        // centre, stands one arrow from the end. A text 20 wide on a level line gives 10. The
        // listed justifications need no offset.
        float off = (j == 0 || j == 2 || j == 6 || j == 8)
                        ? 0.0f
                        : rotated_box_fit_scale(&u, d->place.angle, d->place.width, d->place.height) / 2.0f;
        zcoord_tag ref = E ? *anchor : d->place.pos;
        zcoord_tag v = sub(ref, d->p1);
        if (rev)
            v = zcoord_tag{-v.x, -v.y};
        // A text exactly in the middle goes to the first end: with l = 30 a distance of 15 does
        // not pass the limit.
        if (vec_dot(v, u) >= l / 2.0f + geom_tol)
            d->place.pos = add(d->p2, u, off + DIM_ARROW * a);
        else
            d->place.pos = add(d->p1, u, -(off + DIM_ARROW * a));
        d->length1 = d->length2 = -DIM_ARROW * a;
    }
    if (!msgcode_ok())
        return;

    // Extension points.
    const float h = d->place.size / 2.0f;
    // The document's default length is not forced on the points, since the probe applies it as a
    // cap anyway.
    const bool is_default = x == doc_len && doc_len > geom_tol;
    for (int i = 0; i < 2; ++i) {
        const zcoord_tag& mp = i == 0 ? d->p1 : d->p2;
        zcoord_tag& ep = i == 0 ? d->p3 : d->p4;
        const bool flagged = i == 0 ? first_end : second_end;
        zcoord_tag dir;
        float present;
        point_unit_dir(&mp, &ep, &dir, &present);
        if (present < geom_tol)
            dir = zcoord_tag{-n.x, -n.y};
        if (flagged) {
            // A flagged end gets a fixed stub of half the text size along the normal, whatever
            // length is set.
            ep = add(mp, n, h);
        } else if ((m == 1 || m == 2) && !is_default && std::fabs(x) > geom_tol && (m == 2 || x < present)) {
            ep = add(mp, dir, x);
        }
    }
    if (m > 1 && x >= 0.0f)
        dim_end_length(doc, d, dim_ext_gap(doc, d->place.size), false);
}

// Steps run in dependency order: value and format shape the text, font and size give its measure,
// and the kind's layout needs that measure. The first message ends the work with earlier changes
// already stored in d, so a caller that must be able to go back has to keep a copy. A section
// given by the caller decides the scale alone; ITEMREF counts only without one.
void dim_layout(zdoc_tag* doc, zdimitem* d, int c, bool first_end, bool second_end, zitemtree* section,
                const char* face)
{
    const bool opts = dim_options_apply(c);
    const float f = doc_unit_factor();
    // 1. Scale of a detail view.
    float s = 1.0f;
    zitemtree* view = section ? detail_view_find(section) : nullptr;
    if (view != nullptr)
        s = detail_view_scale(doc, view);
    else if (section == nullptr && opts && opt_given(KW_ITEMREF) && c == DIM_NEW)
        s = dim_ref_scale(doc);
    if (!msgcode_ok())
        return;
    // 2, 3. Position type and keep flag.
    const bool was_placed = d->postype == 2;
    if (d->dim_kind != TDISTANCE && d->postype == 2)
        d->postype = 1;
    float a = arrow_base(d);
    bool k;
    if (opts && opt_given(KW_POSITION)) {
        k = false;
    } else if (was_placed || c >= 1) {
        k = true;
    } else if (opts && opt_given(KW_KEEP) && d->dim_kind == TDISTANCE) {
        k = false;
    } else if (d->dim_kind == TDISTANCE || d->dim_kind == TANGLE) {
        float lo = -(DIM_ARROW * a + geom_tol), hi = -(DIM_ARROW_MIN * a - geom_tol);
        // Both arrows outside at a length between minimum and standard indicate an automatic
        // placement, so the text may be placed afresh. A longer leg means the text was moved away,
        // and it stays.
        k = d->length1 >= lo && d->length1 <= hi && d->length2 >= lo && d->length2 <= hi;
    } else {
        k = false;
    }
    // 4. Value.
    if (opts && opt_given(KW_UNITTYPE)) {
        d->unit_type = opt_get_int(KW_UNITTYPE);
        if (!msgcode_ok())
            return;
        value_recompute(doc, d, s, true);
    } else if (opts && opt_given(KW_UPDATE)) {
        value_recompute(doc, d, s, false);
    }
    // 5. Number format.
    if (c == DIM_NEW || (opts && opt_given(KW_FORMAT))) {
        char letter = 'U';
        int decimals = 99;
        if (opts && opt_given(KW_FORMAT)) {
            opt_get_number_format(&letter, &decimals);
        } else if (doc != nullptr) {
            letter = static_cast<char>(doc->text_format);
            decimals = doc->text_decimals;
            // The host's format replaces the defaults only once a host has
            // handed its dimension settings to the document (the set flag):
            // the kernel always runs in host mode, and unset settings would
            // give every new dimension 0 decimals whatever BDEfault says.
            if (kernel_run_mode() != 0 && doc->dim_host.set) {
                bool zeros = false;
                dim_host_number_format(doc, &letter, &decimals, &zeros);
            }
        }
        if (!msgcode_ok())
            return;
        dim_number_format(doc, &letter, &decimals, d);
    }
    if (opts) {
        if (opt_given(KW_FORMAT2))
            d->numfmt2 = static_cast<uint16_t>(static_cast<int>(first_value(KW_FORMAT2)));
        if (opt_given(KW_DIMROUND)) {
            float r = first_value(KW_DIMROUND);
            // The upper limit keeps the number within 16 bits. A negative value asks for the
            // decimals to be fixed instead of setting a rounding.
            if (r >= 0.0f)
                d->rounding = static_cast<int16_t>(std::min(r, 30000.0f));
            else
                dim_format_fix_decimals(doc, d);
        }
        if (opt_given(KW_RDSUFFIX))
            d->suffix_mode = opt_get_signed_int(KW_RDSUFFIX, 1.0f);
    }
    if (!msgcode_ok())
        return;
    // 6. Font.
    zfontdata* font = nullptr;
    if (face != nullptr && face[0] != '\0' && doc != nullptr) {
        char style[8] = "";
        char current_face[52] = "";
        font = font_get_by_code(doc, d->type);
        font_names_get(font, current_face, style);
        int16_t code = d->type;
        zfontdata* named = font_data_by_name(doc, face, current_face, &code);
        // An unknown face name leaves both the type code and the current font in place.
        if (named != nullptr) {
            font = named;
            d->type = code;
        }
    } else if (opts && doc != nullptr) {
        int16_t code = d->type;
        font = font_style_from_options(doc, &code);
        d->type = code;
    } else if (doc != nullptr) {
        font = font_get_by_code(doc, d->type);
    }
    if (!msgcode_ok())
        return;
    // 7. Sizes.
    if (opts) {
        if (opt_given(KW_SIZE))
            d->place.size = opt_get_length(KW_SIZE, f);
        if (opt_given(KW_HEADSIZE))
            d->head_size = opt_get_signed_int(KW_HEADSIZE, 1.0f);
        if (!msgcode_ok())
            return;
    }
    // Size and head size may have just changed, so the arrow base is computed again before the
    // check and the later steps.
    a = arrow_base(d);
    if (DIM_ARROW * a < ARROW_TOO_SHORT) {
        msgcode_set("UICZER");
        return;
    }
    // 8. Text options.
    if (opts) {
        if (opt_given(KW_ORIENT))
            d->place.angle = opt_get_angle(KW_ORIENT, 1.0f);
        if (opt_given(KW_PARALLEL))
            d->place.angle = dim_parallel_angle(d);
        if (opt_given(KW_SLANT))
            d->place.slant = opt_get_angle(KW_SLANT, 1.0f);
        if (opt_given(KW_TEXT)) {
            char text[DIM_DISPLAY_MAX + 1];
            int length = 0;
            int n = opt_first_text(KW_TEXT);
            int given = 0;
            optstr_ptr(n, &given);
            // The length is tested before the copy, as the local buffer holds one byte more than
            // the limit. The stored text has no terminator; text_len bounds it.
            if (given > DIM_DISPLAY_MAX) {
                msgcode_set("UITBUF");
                return;
            }
            optstr_get(n, text, &length);
            d->text_len = static_cast<int16_t>(std::min(length, DIM_DISPLAY_MAX));
            std::memcpy(d->text, text, static_cast<size_t>(d->text_len));
        }
        if (opt_given(KW_POSTYPE))
            d->postype = opt_get_signed_int(KW_POSTYPE, 1.0f);
        if (opt_given(KW_RDSUFFIX))
            d->suffix_mode = opt_get_signed_int(KW_RDSUFFIX, 1.0f);
        if (!msgcode_ok())
            return;
    }
    // 9. Display text and its measure.
    dim_text_measure(doc, font, d);
    if (!msgcode_ok())
        return;
    // 10, 11. Text position and anchor.
    zcoord_tag pos{};
    const bool has_pos = opts && opt_given(KW_POSITION);
    if (has_pos) {
        opt_get_point(KW_POSITION, f, &pos);
        // For an edited dimension the point does not move the text here but still serves as anchor
        // below.
        if (c < DIM_EDITED)
            d->place.pos = pos;
    }
    // With no option the anchor is the first measured point, which gives an offset of 0 in the
    // distance layout.
    zcoord_tag anchor = d->p1;
    const bool radial = d->dim_kind == TRADIUS || d->dim_kind == TDIAMETER;
    if (radial && opts && opt_given(KW_AT)) {
        float at = opt_get_angle(KW_AT, 1.0f);
        // The anchor lies one arrow beyond the circle: with radius 20 and an arrow of 6 it is 26
        // from p4.
        float r = point_dist(d->p4.x, d->p4.y, d->p2.x, d->p2.y) + DIM_ARROW * a;
        anchor = add(d->p4, zcoord_tag{std::cos(at), std::sin(at)}, r);
    } else if (opts && opt_given(KW_EXTEND)) {
        opt_get_point(KW_EXTEND, f, &anchor);
    } else if (has_pos) {
        anchor = pos;
    }
    // 12. Arrow shaft and head.
    if (opts) {
        if (opt_given(KW_SWIDTH))
            d->length3 = opt_get_length(KW_SWIDTH, f);
        if (opt_given(KW_HEADTYPE))
            d->head_type = opt_get_signed_int(KW_HEADTYPE, 1.0f);
    }
    if (!msgcode_ok())
        return;
    // 13. The kind's layout.
    if (d->dim_kind == TDISTANCE)
        distdim_layout_options(doc, &anchor, d, c, k, first_end, second_end);
    else if (d->dim_kind == TANGLE)
        angledim_layout_options(doc, font, &anchor, d, c, k, first_end, second_end);
    else
        raddim_layout_options(doc, &anchor, c, d);
    // 14. Extension lines.
    if (!msgcode_ok() || radial)
        return;
    // A new dimension passes a positive gap and so probes far. An edited one passes 0, which
    // limits the probe to one gap and merely adjusts the existing lines; the options listed
    // suppress even that.
    if (c == DIM_NEW)
        dim_end_length(doc, d, dim_ext_gap(doc, d->place.size), first_end || second_end);
    else if (!(opts && (opt_given(KW_EXTEND) || opt_given(KW_POSITION) || opt_given(KW_SIZE))))
        dim_end_length(doc, d, 0.0f, false);
}

void dim_compute_value(zdoc_tag* doc, zdimitem* d)
{
    switch (d->dim_kind) {
    case TDISTANCE:
        d->value = point_dist(d->p1.x, d->p1.y, d->p2.x, d->p2.y);
        break;
    case TANGLE: {
        zcoord_tag v;
        angledim_vertex(d, &v);
        double a1 = std::atan2(static_cast<double>(d->p1.y) - v.y, static_cast<double>(d->p1.x) - v.x);
        double a2 = std::atan2(static_cast<double>(d->p2.y) - v.y, static_cast<double>(d->p2.x) - v.x);
        // The normalised difference gives the smaller angle between the legs: 170 and -170 degrees
        // yield 20, not 340.
        d->value = static_cast<float>(std::fabs(angle_norm_pi(a2 - a1)) / 0.01745329);
        break;
    }
    default:
        d->value = point_dist(d->p4.x, d->p4.y, d->p2.x, d->p2.y) * (d->dim_kind == TDIAMETER ? 2.0f : 1.0f);
        break;
    }
    // Lengths go into document units; an angle stays in degrees whatever
    // the document's unit (dividing it by an inch factor would be wrong).
    if (d->dim_kind != TANGLE)
        d->value /= doc ? doc->unit : 1.0f;
    // Defaults are filled in only when no text size is set, and angle and slant are then replaced
    // with it. Host settings come before the document's.
    if (d->place.size < geom_tol) {
        if (doc != nullptr && doc->dim_host.set) {
            d->place.size = doc->dim_host.text_size;
            d->place.angle = doc->dim_host.text_angle;
            d->place.slant = 0.0f;
        } else if (doc != nullptr) {
            d->place.size = doc->text_size;
            d->place.angle = doc->text_angle;
            d->place.slant = doc->text_slant;
        } else {
            d->place.size = 5.08f;
            d->place.angle = 0.0f;
            d->place.slant = 0.0f;
        }
    }
    dim_layout(doc, d, DIM_QUIET, false, false, nullptr, nullptr);
    // The value must be available even if the text does not fit, so a failed layout is replaced by
    // plain inside arrows and the message is dropped.
    if (!msgcode_ok()) {
        d->length1 = d->length2 = DIM_ARROW * d->place.size;
        msgcode_clear();
    }
}

void dimension_text_remeasure(zdoc_tag* doc, zitem* item)
{
    // Angles are left out: their value is not a length and must not pass through the unit
    // conversion.
    if (item == nullptr || (item->kind != TDISTANCE && item->kind != TRADIUS && item->kind != TDIAMETER))
        return;
    zdimitem* d = item_as_dim(item);
    if (item->kind == TDISTANCE)
        d->value = point_dist(d->p1.x, d->p1.y, d->p2.x, d->p2.y);
    else
        d->value = point_dist(d->p4.x, d->p4.y, d->p2.x, d->p2.y) * (item->kind == TDIAMETER ? 2.0f : 1.0f);
    dim_value_to_units(doc, d, 1.0f);
    char text[DIM_DISPLAY_MAX];
    int16_t length = 0;
    dim_text_expand(d, text, &length);
    zfontdata* font = doc != nullptr ? font_get_by_code(doc, item->type) : nullptr;
    float size = d->place.size;
    text_measure_lines(font, 0.0f, text, length, &size, false, &d->place.width, &d->place.height);
    // Sets the text width again and the arrow lengths. A message from the layout stays set for the
    // caller, unlike in dim_compute_value.
    dim_layout(doc, d, DIM_QUIET, false, false, nullptr, nullptr);
}

namespace {

// The direct entries of a section in lines first..last.
void section_range_leaves(zitemtree* node, const zitemtree* section, int first, int last,
                          std::vector<zitemtree*>* out)
{
    // Subtrees wholly outside the line range are skipped without being entered.
    if (node == nullptr || node->last < first || node->first > last)
        return;
    // A node with a header is a nested section; the walk stops there, so its entries are not
    // collected.
    if (node->kind == TREE_LEAF || (node->header != nullptr && node != section)) {
        if (node->kind == TREE_LEAF && node->item != nullptr)
            out->push_back(node);
        return;
    }
    section_range_leaves(node->left, section, first, last, out);
    section_range_leaves(node->right, section, first, last, out);
}

} // namespace

void dims_relayout_upright(zdoc_tag* doc, const ztransform_tag* placement, const zitemref* ref, int first, int last)
{
    if (ref == nullptr || ref->section == nullptr || placement == nullptr)
        return;
    const bool mirrored = xform_is_mirrored(placement);
    std::vector<zitemtree*> leaves;
    section_range_leaves(ref->section->left, ref->section, first, last, &leaves);
    section_range_leaves(ref->section->right, ref->section, first, last, &leaves);
    for (zitemtree* leaf : leaves) {
        if (!item_is_dimension(leaf->item))
            continue;
        zdimitem* d = item_as_dim(leaf->item);
        const float cx = std::cos(d->place.angle), cy = std::sin(d->place.angle);
        // The text direction is carried through the linear part of the placement to see how the
        // text will read once placed.
        const float x = placement->a * cx + placement->b * cy;
        const float y = placement->c * cx + placement->d * cy;
        const float len = std::hypot(x, y);
        if (len < geom_tol)
            continue;
        const float along = x / len;
        // Without mirroring, the texts handled are those that run within about 8 degrees of the
        // positive x axis after placement; with mirroring, those that run the opposite way. A
        // placement turned by 180 degrees sends angle 0 to -1, which is skipped.
        if (mirrored ? along >= -0.99f : along <= 0.99f)
            continue;
        const zdimitem before = *d;
        d->place.angle = 0.0f;
        dim_layout(doc, d, DIM_EDITED, false, false, ref->section, nullptr);
        if (!msgcode_ok()) {
            // A dimension that cannot be laid out again keeps its old layout.
            msgcode_clear();
            // The link is taken from the current state, not from the copy, so restoring the old
            // layout does not bring back an outdated pointer.
            zitem* link = d->link;
            *d = before;
            d->link = link;
        }
        // The extent is refreshed after a restore as well, and then passed up so that the
        // enclosing nodes match.
        item_extent(leaf->item, &leaf->extent);
        itemtree_update_up(leaf);
    }
}

// Gives other sources access to the file-local helper; out must have room for 8 values.
int dim_box_crossings(const zgeomline_tag* seg, const zcoord_tag* m, float w, float h, const zcoord_tag* u,
                      float* out)
{
    return box_crossings(seg, m, w, h, u, out);
}
