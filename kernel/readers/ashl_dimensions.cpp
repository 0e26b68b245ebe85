// ASHL import of dimensions: the points and value of angle, linear, radius
// and diameter dimensions, their text style and template, the placement of
// their text and lines, and the fit check of the text on the dimension line.

#include "kernel/readers/ashl_dimensions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/dim_geom.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/readers/ashl_annotations.h"
#include "kernel/readers/ashl_import.h"
#include "kernel/readers/ashl_objects.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_layout_radial.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

// Lengths below this count as zero. The radial placement also uses it on products of unit vectors
// to find parallel or perpendicular directions.
constexpr float TOL = 0.005f;
constexpr double PI = 3.14159265358979323846;

// Scales a point of the drawing by mm and narrows it to float; a third coordinate is ignored.
zcoord_tag pt(const double* p, double mm)
{
    return zcoord_tag{static_cast<float>(p[0] * mm), static_cast<float>(p[1] * mm)};
}
zcoord_tag operator-(zcoord_tag a, zcoord_tag b) { return {a.x - b.x, a.y - b.y}; }
zcoord_tag operator+(zcoord_tag a, zcoord_tag b) { return {a.x + b.x, a.y + b.y}; }
zcoord_tag operator*(float k, zcoord_tag a) { return {k * a.x, k * a.y}; }
float dot(zcoord_tag a, zcoord_tag b) { return a.x * b.x + a.y * b.y; }
float cross(zcoord_tag a, zcoord_tag b) { return a.x * b.y - a.y * b.x; }
float norm(zcoord_tag a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// A vector without length gives the zero vector, not a division by zero, so adding a multiple of
// the result moves nothing.
zcoord_tag unit(zcoord_tag a)
{
    const float n = norm(a);
    return n > 0.0f ? zcoord_tag{a.x / n, a.y / n} : zcoord_tag{0.0f, 0.0f};
}
// Falls back to 1 without a document or with a unit that is not positive, as dimension values are
// divided by this.
float doc_unit(const zdoc_tag* doc) { return doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f; }

float style_size(const zdimitem* d) { return dimension_text_scale(d->place.size, d->head_size); }

// Gives null when the dimension has no text or when the text is an object of another type, so
// callers test one pointer.
const vtlTextObj* text_of(const vtlObject* object)
{
    const vtlObject* t = static_cast<const vtlDimension*>(object)->text;
    return t != nullptr && t->type == VTL_TEXTED ? static_cast<const vtlTextObj*>(t) : nullptr;
}

void status_put(char* status, const char* code)
{
    // Copies six characters without a terminator, so the buffer must hold at least six.
    // ashl_dimension passes null, as it does not use the codes.
    if (status != nullptr)
        std::memcpy(status, code, 6);
}

// The template of a dimension text for the kind.
void template_set(zdimitem* d, const char* text)
{
    // A length of 0 stands for the default text of the kind. It is kept for an empty template and
    // for "#" alone on distances and angles. The usual radius and diameter forms become a suffix
    // mode, and other templates are stored with each # turned into {V}: "2x #" becomes "2x {V}".
    d->text_len = 0;
    if (text == nullptr || text[0] == '\0')
        return;
    const bool plain = d->dim_kind == TDISTANCE || d->dim_kind == TANGLE;
    if (plain && std::strcmp(text, "#") == 0)
        return;
    if (d->dim_kind == TRADIUS && std::strcmp(text, "R #") == 0) {
        d->suffix_mode = 2;
        return;
    }
    if (d->dim_kind == TDIAMETER && std::strcmp(text, "\xD8 #") == 0) {
        d->suffix_mode = 1;
        return;
    }
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '#')
            out += "{V}";
        else
            out += *p;
    }
    // Cut to the size of the fixed field. The text has no terminator there; text_len gives its
    // end.
    if (out.size() > static_cast<size_t>(dim_text_max))
        out.resize(dim_text_max);
    std::memcpy(d->text, out.data(), out.size());
    d->text_len = static_cast<int16_t>(out.size());
}

// Display text of the dimension (empty when its expansion fails).
int16_t display_text(const zdimitem* d, char* out)
{
    int16_t n = 0;
    dim_text_expand(d, out, &n);
    // A failed expansion leaves a message code set. It is cleared here so that it does not look
    // like a failure of the import, and the text counts as empty.
    if (!msgcode_ok()) {
        msgcode_clear();
        n = 0;
    }
    return n;
}

// The dimension line as a segment: straight p1-p2, or the arc about centre.
zgeomline_tag dim_line(const zdimitem* d, const zcoord_tag* centre, float radius, float a1, float sweep)
{
    // A negative radius means a straight line, in which case centre is not touched and may be
    // null.
    zgeomline_tag line{};
    if (radius < 0.0f) {
        seg_set_line(&line, &d->p1, &d->p2);
        return line;
    }
    // The sweep is signed, so the arc runs from a1 to a1 + sweep in either direction.
    const zcoord_tag s = *centre + radius * zcoord_tag{std::cos(a1), std::sin(a1)};
    const zcoord_tag e = *centre + radius * zcoord_tag{static_cast<float>(std::cos(a1 + sweep)),
                                                        static_cast<float>(std::sin(a1 + sweep))};
    arc_from_chord(&line, &s, &e, sweep);
    return line;
}

}  // namespace

// Gives the size a / b the sign of c. dim_text_fit turns an arc length into an angle with it:
// length 2 on radius 10 with a negative sweep gives -0.2.
float signed_ratio(float a, float b, float c)
{
    const float r = a / b;
    return c < 0.0f ? -r : r;
}

// Finds the point on the line through q and p that is level with the text, either at its x or at
// its y, and takes the one nearer to p. With p (0,0), q (10,10) and text (20,30) the candidates
// are (20,20) and (30,30), so the result is (20,20).
void dim_line_point(const zcoord_tag* q, const zcoord_tag* p, const zcoord_tag* text, zcoord_tag* out)
{
    zcoord_tag c1{text->x, q->y}, c2{q->x, text->y};
    // A line that is nearly vertical has no usable crossing at the text's x; c1 then keeps the y
    // of q and nothing is divided by a tiny difference. The test on y below does the same for c2.
    if (std::fabs(q->x - p->x) >= 6e-4f)
        c1.y = q->y + (text->x - q->x) * (p->y - q->y) / (p->x - q->x);
    if (std::fabs(q->y - p->y) >= 6e-4f)
        c2.x = q->x + (text->y - q->y) * (p->x - q->x) / (p->y - q->y);
    *out = norm(c1 - *p) <= norm(c2 - *p) ? c1 : c2;
}

// Needs d->dim_kind and, for the expanded text, a value set beforehand, as ashl_dimension does.
// The size, font, number format and template come first because the measurement at the end uses
// them.
void ashl_dim_text_style(const zashltuning* t, zdoc_tag* doc, zdimitem* d, const zcoord_tag* text_point,
                         const vtlObject* object, double mm)
{
    const vtlDimension* dim = static_cast<const vtlDimension*>(object);
    const vtlTextObj* text = text_of(object);
    d->place.pos = *text_point;
    d->place.size = text != nullptr ? static_cast<float>(text->textB * mm) : 0.0f;
    char font_name[200] = "";
    bool bold = false, italic = false;
    float height = 0.0f;
    // A character style found in the runs replaces the size taken from textB. With mm at 1, a
    // height of 10 gives a size of 7.2.
    if (text != nullptr && ashl_run_char_style(text->runs, &height, font_name, &bold, &italic))
        d->place.size = static_cast<float>(height * 0.72 * mm);
    d->place.angle = 0.0f;
    d->postype = 0;
    if (text != nullptr) {
        const double* m = text->matrix;
        float len = 0.0f, angle = 0.0f;
        vec_polar(m[0], m[1], &len, &angle);
        // A negative determinant means a mirrored matrix. The angle is then reflected about the
        // vertical, 30 degrees becoming 150.
        if (m[0] * m[5] - m[4] * m[1] < 0.0)
            angle = static_cast<float>(PI - angle);
        d->place.angle = angle_norm_pi(angle);
        // Just the low four bits of justify are compared; the others do not affect the position
        // type.
        d->postype = (text->justify & 0x0F) == 1 ? 1 : 0;
    }
    d->head_size = doc != nullptr && doc->dim_host.set != 0 ? doc->dim_host.head_size : 0;
    d->head_type = dim->dimB[2] == 0 ? 10 : dim->dimB[2] == 1 ? 11 : dim->dimB[2] == 2 ? 7 : 0;
    int16_t code = 0;
    zfontdata* font = ashl_font(t, doc, font_name, bold, italic, &code);
    d->type = code;
    char letter = 'U';
    int decimals = 99;
    dim_format_letter(doc, &letter, &decimals);
    dim_number_format(doc, &letter, &decimals, d);
    template_set(d, dim->dimText);
    char shown[DIM_DISPLAY_MAX];
    const int16_t n = display_text(d, shown);
    // Stays zero when there is nothing to show, so the placement code works with an empty box
    // rather than old values.
    d->place.width = d->place.height = 0.0f;
    if (n > 0)
        text_measure(font, 0.0f, shown, n, &d->place.size, &d->place.width, &d->place.height);
    // A message code left by the font or the measurement must not reach the caller.
    msgcode_clear();
}

// Returns 0 when the text fits and 1 when it does not. Positive length1 and length2 are the pieces
// of the line at its two ends, left free by the text; negative ones are for lines drawn outside
// the ends. Mode 2 accepts several positions that are otherwise refused. A negative radius means a
// straight line, and centre may then be null.
int dim_text_fit(zdoc_tag* doc, zdimitem* d, int mode, const zcoord_tag* centre, float radius, float angle1,
                 float angle2)
{
    const float ts = style_size(d), gap = DIM_ARROW * ts, least = DIM_ARROW_MIN * ts;
    if (d->postype == 2) {
        d->length1 = d->length2 = gap;
        return 0;
    }
    char shown[DIM_DISPLAY_MAX];
    const int16_t n = display_text(d, shown);
    float mw = 0.0f, mh = 0.0f;
    if (n > 0)
        text_measure_lines(doc != nullptr ? font_get_by_code(doc, d->type) : nullptr, 0.0f, shown, n,
                           &d->place.size, false, &mw, &mh);
    msgcode_clear();
    const float size = d->place.size;
    // A tighter box than the measured one. At size 10, a measured 40 by 15 gives 33.6 by 9.2, and
    // postype 1 takes off another 3 from both. The tight box decides whether the text covers a
    // line end; the measured one is tried first for the cuts.
    float w = mw - 0.64f * size, h = mh - 0.58f * size;
    if (d->postype == 1) {
        w -= 0.3f * size;
        h -= 0.3f * size;
    }
    w = std::max(w, 0.3f * size);
    h = std::max(h, 0.0f);
    const zcoord_tag tu{std::cos(d->place.angle), std::sin(d->place.angle)};
    const zcoord_tag tp = d->place.pos;
    const bool arc = radius >= 0.0f;
    const float sweep = arc ? angle_norm_pi(static_cast<double>(angle2) - angle1) : 0.0f;
    const zgeomline_tag line = dim_line(d, centre, radius, angle1, sweep);
    // Text that lies over an end of the line leaves no room for its arrow, so it does not fit
    // unless mode 2 insists.
    if (point_in_rotated_box(&line.start, &tp, w, h, &tu) || point_in_rotated_box(&line.end, &tp, w, h, &tu)) {
        if (mode != 2)
            return 1;
    }
    float len, p;
    zcoord_tag u{};
    if (!arc) {
        u = unit(d->p2 - d->p1);
        len = norm(d->p2 - d->p1);
        // The position of the text along the line, counted from p1: below 0 is before the line and
        // above len is behind it.
        p = dot(u, tp - d->p1);
    } else {
        len = std::fabs(sweep) * radius;
        const double at = std::atan2(static_cast<double>(tp.y) - centre->y, static_cast<double>(tp.x) - centre->x);
        // Measures the angle from the middle of the arc, so the jump of the normalised angle lies
        // opposite the arc. Text just before the start then gives a small negative p, not nearly a
        // full turn. A negative sweep flips the sign so that p still grows along the arc.
        const double rel = angle_norm_pi(at - angle1 - sweep / 2.0) + sweep / 2.0;
        p = static_cast<float>((sweep >= 0.0f ? rel : -rel) * radius);
    }
    float cuts[8];
    // Here the text stands beside the line. The nearer end is extended toward it, by at least the
    // gap, and the extension must enter the text box exactly once.
    if (p < 0.0f || p > len) {
        const bool second = p > len;
        const float e = std::max(second ? p - len : -p, gap);
        zgeomline_tag ext{};
        const zcoord_tag from = second ? line.end : line.start;
        if (!arc) {
            const zcoord_tag to = from + (second ? e : -e) * u;
            seg_set_line(&ext, &from, &to);
        } else {
            const float a0 = second ? angle1 + sweep : angle1;
            const float da = second ? signed_ratio(e, radius, sweep) : -signed_ratio(e, radius, sweep);
            const zcoord_tag to = *centre + radius * zcoord_tag{std::cos(a0 + da), std::sin(a0 + da)};
            arc_from_chord(&ext, &from, &to, da);
        }
        const int k = dim_box_crossings(&ext, &tp, mw, mh, &tu, cuts);
        if (k != 1 && mode != 2)
            return 1;
        // The distance from the line's end to the box. It is stored negative on the text's side,
        // with -gap on the other: text past p2 at distance 4 with a gap of 3 gives length2 = -4
        // and length1 = -3.
        float dist = k >= 1 ? cuts[0] : least;
        if (dist < least) {
            if (mode != 2)
                return 1;
            dist = least;
        }
        (second ? d->length2 : d->length1) = -dist;
        (second ? d->length1 : d->length2) = -gap;
        return 0;
    }
    int k = dim_box_crossings(&line, &tp, mw, mh, &tu, cuts);
    // The measured box missed the line, or cut it once well before its end. The tight box is then
    // tried before the case is decided.
    if (k == 0 || (k == 1 && cuts[0] < line.length - TOL))
        k = dim_box_crossings(&line, &tp, w, h, &tu, cuts);
    // One cut leaves one free piece, which is shared by both ends: a cut at 8 gives 4 and 4.
    if (k == 1) {
        d->length1 = d->length2 = cuts[0] / 2.0f;
        return 0;
    }
    if (k >= 2) {
        // The free pieces run up to the first cut and on from the last one used, the third at
        // most. A line of 20 with cuts at 6 and 13 gives 6 and 7.
        const float last = k >= 3 ? cuts[std::min(k - 1, 2)] : cuts[1];
        d->length1 = cuts[0];
        d->length2 = line.length - last;
        if (d->length1 >= least && d->length2 >= least)
            return 0;
        // With postype 1 shorter pieces are accepted if the line as a whole is long enough; both
        // lengths then become half of the line.
        if (d->postype == 1 && d->length1 > 0.12f * ts && d->length2 > 0.12f * ts && line.length >= 1.4f * least) {
            d->length1 = d->length2 = line.length / 2.0f;
            return 0;
        }
        d->length1 = d->length2 = -gap;
        return 1;
    }
    // The line does not meet the text box at all. Apart from mode 2 the lengths stay as the caller
    // left them.
    if (mode == 2 && d->length1 > 0.0f)
        d->length1 = d->length2 = least;
    return 1;
}

void ashl_angle_dim_place(zdoc_tag* doc, zdimitem* d)
{
    const float ts = style_size(d);
    const float shortest = ts / 2.0f + TOL;
    // A leg shorter than half the text scale is collapsed onto its origin. This comes before the
    // vertex is computed, which therefore sees the changed points.
    if (norm(d->p1 - d->p3) < shortest)
        d->p1 = d->p3;
    if (norm(d->p2 - d->p4) < shortest)
        d->p2 = d->p4;
    zcoord_tag v{};
    angledim_vertex(d, &v);
    const float r = norm(d->place.pos - v);
    // Written as a negation so that a radius that is not a number is turned away as well. The
    // lengths then keep their earlier values.
    if (!(r > DIM_ARROW_MIN * ts))
        return;
    // Takes the direction from the vertex to the farther point of the leg, because the nearer one
    // may lie on the vertex and give no direction.
    auto leg_dir = [&](zcoord_tag a, zcoord_tag b) { return unit(norm(a - v) >= norm(b - v) ? a - v : b - v); };
    const zcoord_tag u1 = leg_dir(d->p1, d->p3), u2 = leg_dir(d->p2, d->p4);
    float a1 = 0.0f, a2 = 0.0f;
    // The angles a1 and a2 filled in here bound the arc that the fit check below works on.
    angledim_place_legs(d, &v, r, &u1, &u2, &a1, &a2);
    dim_text_fit(doc, d, 0, &v, r, a1, a2);
}

void ashl_linear_dim_place(zdoc_tag* doc, zdimitem* d)
{
    const float ts = style_size(d), gap = DIM_ARROW * ts;
    const float len = norm(d->p2 - d->p1);
    const zcoord_tag u = unit(d->p2 - d->p1);
    // A line without length has no direction of its own. The normal then comes from the extension
    // origin p3, which ashl_dimension moves aside for this case.
    const zcoord_tag n = len < TOL ? unit(d->p3 - d->p1) : zcoord_tag{-u.y, u.x};
    // Shifts the line along its normal until it is level with the text. dim_text_fit then sets
    // both lengths to the gap without a check.
    if (d->postype == 2) {
        const float k = dot(n, d->place.pos - d->p1);
        d->p1 = d->p1 + k * n;
        d->p2 = d->p2 + k * n;
    }
    if (dim_text_fit(doc, d, 0, nullptr, -1.0f, 0.0f, 0.0f) != 1)
        return;
    float g = gap;
    const int j = dim_text_justify(d);
    // Other than for these four justifications, the distance grows by half the extent of the text
    // box in the direction of the line, so that the box and not its centre clears the end.
    if (j != 0 && j != 2 && j != 6 && j != 8)
        g += rotated_box_fit_scale(&u, d->place.angle, d->place.width, d->place.height) * 0.5f;
    const float proj = dot(d->place.pos - d->p1, u);
    // The text goes outside the end it is nearer to. On a line of 20, a projection of 8 moves it
    // before p1 and one of 15 behind p2; the middle itself counts for p1.
    d->place.pos = proj < len / 2.0f + TOL ? d->p1 - g * u : d->p2 + g * u;
    d->length1 = d->length2 = -gap;
}

// P is the centre, Q the point on the circle and R the radius. p3 equal to P marks text on the
// radius line; otherwise the line leaves the circle, bends at p3 and runs to the text. The status
// gets six blanks first, so blanks at the end mean that no case was refused.
void ashl_radial_dim_place(zdoc_tag* /*doc*/, zdimitem* d, char* status)
{
    status_put(status, "      ");
    const float ts = style_size(d), gap = DIM_ARROW * ts, least = DIM_ARROW_MIN * ts;
    const zcoord_tag P = d->p4;
    zcoord_tag Q = d->p2;
    const float R = norm(Q - P);
    zcoord_tag u = unit(Q - P);
    const zcoord_tag T = d->place.pos;
    if (point_same(&d->p3, &P)) {
        const float pt_dist = norm(T - P);
        if (R < gap && pt_dist < R) {
            status_put(status, "UIRSML");
            return;
        }
        // Text far enough from the centre turns the radius line toward itself, with Q staying on
        // the circle. With P (0,0), R 10 and text at (3,4), Q becomes (6,8).
        if (pt_dist > least) {
            if (pt_dist < 0.1f) {
                status_put(status, "UIRCEN");
                return;
            }
            u = unit(T - P);
            Q = P + R * u;
            d->p2 = Q;
        }
        raddim_place_text(d, &u, R);
        if (d->length1 >= least && d->length2 >= least)
            return;
        d->length1 = d->length2 = 0.0f;
        if (least > 0.0f)
            status_put(status, "UITOVL");
        return;
    }
    // The direction of the last leg as given by the caller. If its two points coincide it is zero,
    // both solutions below are then ruled out and the function reports UIAOVL.
    zcoord_tag w = norm(d->p1 - d->p3) < TOL ? zcoord_tag{0.0f, 0.0f} : unit(d->p1 - d->p3);
    const zcoord_tag dv = T - Q;
    const float wxu = cross(w, u), wdu = dot(w, u);
    // k is how far past Q the bend lies along u. k1 lets the last leg run along w, k2 at right
    // angles to it, and 1e20 marks a case without a solution. For u (0.6,0.8), w (1,0) and dv
    // (6,4), k1 is 4 / 0.8 = 5 and k2 is 6 / 0.6 = 10.
    const float k1 = std::fabs(wxu) <= TOL ? 1e20f : cross(w, dv) / wxu;
    const float k2 = std::fabs(wdu) <= TOL ? 1e20f : dot(w, dv) / wdu;
    // The perpendicular leg is taken when its bend is no farther away than the other and still
    // leaves room for an arrow; in the example 10 exceeds 5, so k is 5.
    const float k = (least <= std::fabs(k2) && std::fabs(k2) <= std::fabs(k1)) ? k2 : k1;
    // Refused before p3, p1 or the lengths are changed, so the dimension keeps the points it came
    // with.
    if (std::fabs(k) >= 1e10f || std::fabs(k) < least) {
        status_put(status, "UIAOVL");
        return;
    }
    d->p3 = P + (R + k) * u;
    const float L = norm(T - d->p3);
    w = unit(T - d->p3);
    const float h = d->postype == 1 ? 0.0f : rotated_box_fit_scale(&w, d->place.angle, d->place.width,
                                                                   d->place.height) * 0.5f;
    // The line must stop at the edge of the text box, h before its centre. If the leg is shorter,
    // it runs to T and the text moves on by h. With L 10 and h 4 the leg keeps 6; with L 3 and h 5
    // the text moves 5 past T.
    if (h > L) {
        d->p1 = T;
        d->place.pos = T + h * w;
    } else {
        d->p1 = T - h * w;
    }
    d->length1 = L;
    d->length2 = k;
}

// Fills the points and the value for the kind, then the text style, then the placement, which
// needs the size and box of the text. Returns null for a null object or one that is no dimension,
// before an item is created.
zitem* ashl_dimension(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, int line, double mm)
{
    if (object == nullptr)
        return nullptr;
    zitemtype kind;
    switch (object->type) {
    case VTL_ADIMEN: kind = TANGLE; break;
    case VTL_LDIMEN: kind = TDISTANCE; break;
    case VTL_RDIMEN: case VTL_RADDIMEN: kind = TRADIUS; break;
    case VTL_DIADIMEN: kind = TDIAMETER; break;
    default: return nullptr;
    }
    zitem* it = nullptr;
    item_new(&it, kind);
    zdimitem* d = item_as_dim(it);
    d->dim_kind = kind;
    // Defined values for the paths on which the placement returns without setting them.
    d->length1 = d->length2 = 0.0f;
    const float unit_mm = doc_unit(doc);
    const vtlTextObj* text = text_of(object);
    zcoord_tag tp{};
    if (kind == TANGLE) {
        const vtlAngDim* a = static_cast<const vtlAngDim*>(object);
        tp = pt(a->ap[0], mm);
        d->p3 = pt(a->ap[3], mm);
        d->p1 = pt(a->ap[1], mm);
        d->p4 = pt(a->ap[4], mm);
        d->p2 = pt(a->ap[2], mm);
        // Shortens both legs by g at the end away from their origin. A leg no longer than g is
        // left alone, as it would otherwise vanish or turn round.
        if (a->af[2] > 0.0f) {
            const float g = static_cast<float>(a->af[2] * mm);
            for (int i = 0; i < 2; ++i) {
                const zcoord_tag first = i == 0 ? d->p3 : d->p4;
                zcoord_tag& second = i == 0 ? d->p1 : d->p2;
                const float l = norm(second - first);
                if (l > g)
                    second = first + (l - g) * unit(second - first);
            }
        }
        float dist = 0.0f, b1 = 0.0f, b2 = 0.0f;
        point_polar_to(&d->p3, &d->p1, &dist, &b1);
        point_polar_to(&d->p4, &d->p2, &dist, &b2);
        // The difference is normalised first, so directions on both sides of the half turn give
        // the small angle between them; the division turns radians into degrees.
        d->value = std::fabs(angle_norm_pi(static_cast<double>(b1) - b2)) / 0.01745329f;
    } else if (kind == TDISTANCE) {
        const vtlLinDim* l = static_cast<const vtlLinDim*>(object);
        zcoord_tag o1 = pt(l->lp1, mm), o2 = pt(l->lp2, mm);
        tp = pt(l->lp3, mm);
        const zcoord_tag dir = unit(zcoord_tag{static_cast<float>(l->ldir[0]), static_cast<float>(l->ldir[1])});
        const zcoord_tag n{-dir.y, dir.x};
        // The signed distance between the origins along the dimension direction. For origins (0,0)
        // and (3,4) with direction (1,0) it is 3, and the line runs from (0,0) to (3,0).
        const float v = dot(o2 - o1, dir);
        const zcoord_tag origin = o1;
        zcoord_tag a = o1, b = o1 + v * dir;
        // Without length the line has no direction, so the first origin is moved along the normal
        // by 2.2 text sizes. The line's start a was copied before and stays in place.
        if (std::fabs(v) < TOL) {
            const float tb = text != nullptr ? static_cast<float>(text->textB) : 0.0f;
            o1 = o1 + static_cast<float>(2.2 * tb * mm) * n;
        }
        // The line, which starts at the first origin as the drawing gives it,
        // moves level with the text; the moved extension origin of a zero
        // length does not take it along.
        const float k = dot(n, tp - origin);
        a = a + k * n;
        b = b + k * n;
        // Cuts lx1 off the start of the extension lines, toward the dimension line. One that is
        // not longer than the cut stays whole.
        if (l->lx1 > 0.0f) {
            const float cut = static_cast<float>(l->lx1 * mm);
            if (norm(a - o1) > cut)
                o1 = o1 + cut * unit(a - o1);
            if (norm(b - o2) > cut)
                o2 = o2 + cut * unit(b - o2);
        }
        d->p1 = a;
        d->p2 = b;
        d->p3 = o1;
        d->p4 = o2;
        // The value is positive whichever origin comes first, and is given in units of the
        // document.
        d->value = std::fabs(v) / unit_mm;
    } else {
        const vtlRadDim* r = static_cast<const vtlRadDim*>(object);
        tp = text != nullptr ? pt(text->position, mm) : pt(r->rp3, mm);
        const zcoord_tag P = pt(r->rp1, mm), Q = pt(r->rp2, mm);
        d->p4 = P;
        d->p2 = Q;
        d->value = norm(Q - P) / unit_mm * (kind == TDIAMETER ? 2.0f : 1.0f);
        // Text beyond the circle needs a bend: p3 becomes the point of the radius line that is
        // level with the text.
        if (norm(tp - P) > norm(Q - P)) {
            d->p1 = tp;
            dim_line_point(&Q, &P, &tp, &d->p3);
        } else if (r->rb == 0 || r->rb == 2) {
            const zcoord_tag u = unit(Q - P);
            // The text is inside, but these kinds still get an outer leg: 2 past Q, then 2
            // sideways, away from the centre. For P (0,0) and Q (10,0) that is p3 (12,0) and p1
            // (14,0).
            d->p3 = Q + 2.0f * u;
            d->p1 = d->p3 + zcoord_tag{u.x < 0.0f ? -2.0f : 2.0f, 0.0f};
        } else {
            // Placing both points on the centre tells ashl_radial_dim_place that the text belongs
            // on the radius line.
            d->p1 = d->p3 = P;
        }
    }
    ashl_dim_text_style(t, doc, d, &tp, object, mm);
    // Must follow the text style, which sets postype itself, and precede the placement, which
    // treats 2 as a case of its own.
    if (kind == TDISTANCE && static_cast<const vtlLinDim*>(object)->lkind == 5)
        d->postype = 2;
    if (kind == TANGLE)
        ashl_angle_dim_place(doc, d);
    else if (kind == TDISTANCE)
        ashl_linear_dim_place(doc, d);
    else
        ashl_radial_dim_place(doc, d, nullptr);
    // Codes left by the geometry helpers are dropped, since a dimension that could not be fitted
    // is still imported.
    msgcode_clear();
    it->line = static_cast<int16_t>(line);
    return it;
}
