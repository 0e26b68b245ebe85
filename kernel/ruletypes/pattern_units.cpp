// Pattern units of rule types: the geometry of one period of each kind of
// user rule type. Straight pieces have radius -1; arcs keep the sweep sign of
// the segment record (positive counter-clockwise). A negative width mirrors
// the one-sided kinds to negative y.

#include "kernel/ruletypes/pattern_units.h"

#include <cmath>
#include <cstdio>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/types_group.h"

namespace {

// Builds the items that make up one period of a rule type, running along x from 0 with offsets
// across the rule in y. ruletype_pattern_build picks a builder by the entry's kind; the builder
// appends pieces to a zunit, and the finished list passes to the entry. Most sizes come from the
// entry itself, but composites, notches and the RTK_RECOMP kind read members of the types record
// and write results back to the entry. Builders that can meet impossible sizes return false, and
// the entry is then left without a pattern. The small segment helpers at the top keep centre,
// sweep and length in step when pieces are trimmed or mirrored.
constexpr float DEG_TO_RAD = 0.01745329f;
constexpr float INCH_MM = 25.4f;
constexpr int COMPOSITE_PIECES_MAX = 999;   // LEN999 is the last name a member can take

// The unit being built: its items in order.
struct zunit {
    // The unit owns these items until the build hands them to the entry. Builders also read the
    // tail to start the next piece where the last one ended.
    zitem* head = nullptr;
    zitem* tail = nullptr;
};

zgeomline_tag& seg_of(zitem* it)
{
    // The item must be a line item. The reference points into the item itself, so writing through
    // it changes the unit.
    return item_as_line(it)->seg;
}

// A new unit item: the first one fresh (line 1, the code, pointage 0, flags
// 0), the others copies of tmpl; appended at the tail.
zitem* unit_add(zunit* u, const zitem* tmpl, int16_t code)
{
    // With a template the code argument is ignored and the copy keeps the template's type. It also
    // keeps the template's geometry, so callers set the segment afterwards.
    zitem* it = nullptr;
    if (tmpl != nullptr) {
        it = item_copy(tmpl);
    } else {
        item_new(&it, TLINE);
        it->line = 1;
        it->type = code;
    }
    itemlist_append_tail(it, &u->head, &u->tail);
    return it;
}

void set_line(zitem* it, float x1, float y1, float x2, float y2)
{
    // The coordinates arrive by value, so a caller may pass fields of the very segment that is
    // being rewritten.
    zcoord_tag p{x1, y1}, q{x2, y2};
    zgeomline_tag& s = seg_of(it);
    seg_set_line(&s, &p, &q);
    // Straight pieces get a centre and a zero sweep too, so the shift and mirror helpers can treat
    // lines and arcs alike.
    s.centre = point_mid(p, q);
    s.sweep = 0.0f;
}

void set_arc(zitem* it, zcoord_tag p, zcoord_tag q, zcoord_tag c, float radius, float sweep)
{
    // The caller must supply points that lie on the circle; nothing here adjusts them to the
    // radius.
    zgeomline_tag& s = seg_of(it);
    s.start = p;
    s.end = q;
    s.centre = c;
    s.radius = radius;
    s.sweep = sweep;
    s.length = std::fabs(sweep) * radius;
}

bool is_arc(const zgeomline_tag& s)
{
    return s.radius >= 0.0f;
}

// The same circle from p to q, in the sense of the original arc.
void arc_trim(zgeomline_tag* s, zcoord_tag p, zcoord_tag q)
{
    // The old sweep is kept for its sign, which tells arc_set_sweep which way round to go. The new
    // ends must be in place before that call.
    float sense = s->sweep;
    s->start = p;
    s->end = q;
    arc_set_sweep(s, sense);
    s->length = std::fabs(s->sweep) * s->radius;
}

// Moves a segment by dx along x and mirrors it across the x axis.
void seg_shift_mirror(zgeomline_tag* s, float dx)
{
    s->start = {s->start.x + dx, -s->start.y};
    s->end = {s->end.x + dx, -s->end.y};
    s->centre = {s->centre.x + dx, -s->centre.y};
    // Mirroring turns a counter-clockwise arc into a clockwise one, so the sweep changes sign;
    // radius and length stay as they are.
    s->sweep = -s->sweep;
}

void seg_mirror_y(zgeomline_tag* s)
{
    s->start.y = -s->start.y;
    s->end.y = -s->end.y;
    s->centre.y = -s->centre.y;
    s->sweep = -s->sweep;
}

// Whether a point of the circle lies on the arc (within a small angle).
bool arc_holds(const zgeomline_tag& s, zcoord_tag p)
{
    // The point's angle is measured from the arc's start and brought into one turn in the
    // direction of the sweep, then compared with the sweep. Radius is not checked, so the point
    // must already lie on the circle.
    double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y, static_cast<double>(s.start.x) - s.centre.x);
    double a = std::atan2(static_cast<double>(p.y) - s.centre.y, static_cast<double>(p.x) - s.centre.x);
    double rel = a - a0;
    if (s.sweep >= 0.0f) {
        while (rel < 0.0) rel += geom_2pi_d;
        while (rel >= geom_2pi_d) rel -= geom_2pi_d;
        // The second test catches a point a hair before the start, whose angle wraps to almost a
        // full turn: -0.000001 becomes 2 pi - 0.000001.
        return rel <= s.sweep + 1e-5 || rel >= geom_2pi_d - 1e-5;
    }
    while (rel > 0.0) rel -= geom_2pi_d;
    while (rel <= -geom_2pi_d) rel += geom_2pi_d;
    // The same test for a clockwise arc. With a sweep of -1, a point 0.5 counter-clockwise of the
    // start becomes about -5.78 and is refused.
    return rel >= s.sweep - 1e-5 || rel <= -geom_2pi_d + 1e-5;
}

// Crossings of a segment with the line x = c (vertical) or y = c: at most
// two points, ordered along the other coordinate; returns their number.
int seg_cross(const zgeomline_tag& s, bool vertical, float c, zcoord_tag out[2])
{
    int n = 0;
    if (!is_arc(s)) {
        float a0 = vertical ? s.start.x : s.start.y;
        float a1 = vertical ? s.end.x : s.end.y;
        // A segment parallel to the line gives no crossing, even if it lies on it. A positive
        // product means both ends are on one side; an end exactly on the line gives zero and
        // counts as a crossing.
        if (std::fabs(a1 - a0) < 1e-9f || (c - a0) * (c - a1) > 0.0f)
            return 0;
        float t = (c - a0) / (a1 - a0);
        float x = s.start.x + t * (s.end.x - s.start.x);
        float y = s.start.y + t * (s.end.y - s.start.y);
        // The coordinate asked for is returned as c itself, free of the rounding of the
        // interpolation.
        out[0] = vertical ? zcoord_tag{c, y} : zcoord_tag{x, c};
        return 1;
    }
    double off = vertical ? c - s.centre.x : c - s.centre.y;
    double r = s.radius;
    if (std::fabs(off) > r)
        return 0;
    // Half the chord that the line cuts from the circle. The lower crossing is tried first, which
    // gives the order of the results.
    double h = std::sqrt(r * r - off * off);
    for (int k = 0; k < 2; ++k) {
        double along = (vertical ? s.centre.y : s.centre.x) + (k == 0 ? -h : h);
        zcoord_tag p = vertical ? zcoord_tag{c, static_cast<float>(along)} : zcoord_tag{static_cast<float>(along), c};
        // Where the line just touches the circle both solutions coincide, and the second is
        // dropped so that callers can trust the count.
        if (arc_holds(s, p) && !(k == 1 && n == 1 && point_same(&out[0], &p)))
            out[n++] = p;
    }
    return n;
}

// The arc through three points (a line in the degenerate cases).
void arc_through(zitem* it, zcoord_tag p, zcoord_tag q, zcoord_tag through)
{
    itemseg_arc_3points_capped(&p, &q, &through, &seg_of(it));
}

// ---- Kinds

void unit_plain(zruletype* e, zunit* u)
{
    // The type drawn is a basic one: several entry codes map to 1, 4 or 9, so a gentp of 5 draws
    // pieces of type 1. Other codes are drawn as they are.
    int16_t code = e->gentp;
    switch (code) {
    case 3: case 5: case 6: case 254: code = 1; break;
    case 7: case 15: case 251: case 253: case 255: code = 4; break;
    case 252: case 256: code = 9; break;
    default: break;
    }
    const float cut = e->p1.real;
    zitem* piece = unit_add(u, nullptr, code);
    set_line(piece, 0.0f, 0.0f, cut, 0.0f);
    float end = cut;
    // A second piece follows the first if it has a type of its own. With p1 = 3 and p2 = 2 the
    // unit is 5 long, without it 3.
    if (e->p3.half[0] >= 1) {
        zitem* gap = unit_add(u, piece, e->p3.half[0]);
        // The copy came with the first piece's type, so the second type has to be set here.
        gap->type = e->p3.half[0];
        set_line(gap, cut, 0.0f, cut + e->p2.real, 0.0f);
        end = cut + e->p2.real;
    }
    e->pattern_length = end;
}

void unit_composite(zdoc_tag* doc, zvarindex* rec, zruletype* e, zunit* u)
{
    float v = 0.0f;
    types_member_real(doc, rec, types_key("MPERF"), &v);
    e->period = v;
    types_member_real(doc, rec, types_key("LAND"), &e->land);
    types_member_real(doc, rec, types_key("LANDL"), &e->p1.real);
    bool has1 = false, has2 = false, has4 = false, has8 = false, has9 = false, has223 = false;
    float x = 0.0f, end = 0.0f;
    bool drawn = false;
    // The pieces are numbered from 1, and the first number lacking its length or its type ends the
    // list.
    for (int d = 1; d <= COMPOSITE_PIECES_MAX; ++d) {
        char len_name[8], typ_name[8];
        std::snprintf(len_name, sizeof len_name, "LEN%d", d);
        std::snprintf(typ_name, sizeof typ_name, "TYP%d", d);
        float len = 0.0f, typ = 0.0f;
        if (!types_member_real(doc, rec, types_key(len_name), &len) ||
            !types_member_real(doc, rec, types_key(typ_name), &typ))
            break;
        int16_t t = ruletype_whole(typ);
        if (t == 0) {
            // Type 0 draws nothing and moves the start of the next piece on from the end of the
            // last drawn one. Lengths 5, 2 and 3 with types 1, 0 and 2 give pieces at 0 .. 5 and 7
            // .. 10.
            x = end + len;
            continue;
        }
        zitem* piece = item_new_line_xy(x, 0.0f, x + len, 0.0f);
        piece->type = t;
        itemlist_append_tail(piece, &u->head, &u->tail);
        x += len;
        end = x;
        drawn = true;
        has1 = has1 || t == 1;
        has2 = has2 || t == 2 || t == 224;
        has4 = has4 || t == 4;
        has8 = has8 || t == 8;
        has9 = has9 || t == 9;
        has223 = has223 || t == 223;
    }
    // A record without a drawn piece gets one piece of type 3, and a period of 10 to match it.
    if (!drawn) {
        e->period = 10.0f;
        zitem* piece = item_new_line_xy(0.0f, 0.0f, 10.0f, 0.0f);
        piece->type = 3;
        itemlist_append_tail(piece, &u->head, &u->tail);
    }
    // The length is the period and not the sum of the pieces, so blank space after the last piece
    // can belong to the unit.
    e->pattern_length = e->period;
    // The pieces decide the entry's general type, and the order of the tests sets the priority: 2
    // or 224 first, then 223, then 4. Types 2 and 4 give 15, adding type 1 makes it 5, and types 1
    // and 4 alone give 251.
    const bool partial = has4 && !has1;
    if (has2)
        e->gentp = partial ? 15 : 5;
    else if (has223)
        e->gentp = partial ? 255 : 254;
    else if (has4)
        e->gentp = 251;
    else if (has8 && has9)
        e->gentp = 256;
    else if (has8)
        e->gentp = 252;
    else
        e->gentp = 3;
}

// Side bevels, plain user types and notches: one 100-long piece.
bool unit_straight(zdoc_tag* doc, zvarindex* rec, zruletype* e, zunit* u)
{
    // A side bevel is drawn at its width beside the rule, a plain user type on the rule itself.
    // The other two kinds compute the offset below.
    float y = e->kind == RTK_SIDE_BEVEL ? e->width : 0.0f;
    if (e->kind == RTK_NOTCH || e->kind == RTK_RECOMP) {
        char units[4];
        types_member_string(doc, doc->vars.root, types_key("UNI$"), units, sizeof units);
        // CAL is stored in the document's own unit; the factor turns inches into millimetres.
        float factor = units[0] == 'I' ? INCH_MM : 1.0f;
        // The factor is also left in the document, a side effect that outlasts this build.
        doc->unit = factor;
        float cal = 0.0f;
        types_member_real(doc, doc->vars.root, types_key("CAL"), &cal);
        const float board = cal * factor;
        float vangle = 0.0f;
        types_member_real(doc, rec, types_key("VANGLE"), &vangle);
        if (e->kind == RTK_NOTCH) {
            float a = std::fabs(vangle) * DEG_TO_RAD;
            // Board thickness times the tangent of the angle: 0.5 at 45 degrees gives an offset of
            // 0.5. The sign of VANGLE plays no part.
            y = board * std::sin(a) / std::cos(a);
            float hnotch = 0.0f, width = 0.0f;
            types_member_real(doc, rec, types_key("HNOTCH"), &hnotch);
            types_member_real(doc, rec, types_key("WIDTH"), &width);
            // With a notch height the sign of WIDTH chooses the side, and the entry's width is the
            // negative of the drawn offset: an offset of 0.5 with a negative WIDTH draws at -0.5
            // and stores 0.5. Without a height both are the same.
            if (hnotch > 0.0f) {
                if (width < 0.0f)
                    y = -y;
                e->width = -y;
            } else {
                e->width = y;
            }
        } else {
            // A VANGLE near 1 would divide by almost zero below. The refusal comes before an item
            // has been added.
            if (std::fabs(1.0f - vangle) < geom_angle_tol)
                return false;
            // A board of 0.4 and a VANGLE of 0.5 give 0.4 x 1.5708 / 0.5, about 1.257.
            y = board * geom_half_pi / (1.0f - vangle);
            e->p1.real = vangle;
            e->width = y;
        }
    }
    zitem* piece = unit_add(u, nullptr, 1);
    set_line(piece, 0.0f, y, 100.0f, y);
    e->pattern_length = 100.0f;
    return true;
}

void unit_staggered(zruletype* e, zunit* u)
{
    // Each half period holds one cut of length p1, centred with a margin b on both sides. Period
    // 10, cut 3 and width 2 give b = 1, with cuts at 1 .. 4 on y = -1 and 6 .. 9 on y = 1. The
    // unit ends with the second cut, at 9.
    const float p = e->period, h = p / 2.0f, b = (h - e->p1.real) / 2.0f, w = e->width / 2.0f;
    zitem* first = unit_add(u, nullptr, 1);
    set_line(first, b, -w, h - b, -w);
    zitem* second = unit_add(u, first, 1);
    set_line(second, h + b, w, p - b, w);
    e->pattern_length = p - b;
}

bool unit_slanted(zruletype* e, zunit* u)
{
    const float width = e->width, cutlen = e->p1.real;
    // A cut shorter than the width it must span has no solution, and the square root below would
    // get a negative value.
    if (cutlen < std::fabs(width))
        return false;
    const float w = width / 2.0f;
    // Half the cut's extent in y, by Pythagoras. Cut length 5 and width 3 give c = 2, so with an
    // offset p2 of 1 the cut runs from (0, -1) to (3, 3).
    const float c = std::sqrt((cutlen / 2.0f) * (cutlen / 2.0f) - w * w);
    const float o = e->p2.real;
    float y0 = o - c, y1 = o + c;
    if (width < 0.0f) {
        y0 = -y0;
        y1 = -y1;
    }
    zitem* cut = unit_add(u, nullptr, 1);
    set_line(cut, 0.0f, y0, std::fabs(width), y1);
    e->pattern_length = std::fabs(width);
    return true;
}

bool unit_srule(zruletype* e, zunit* u)
{
    const double len = e->p3.real, w = e->width;
    // Two equal arcs form the S, each level at its outer end. Such an arc turns through twice the
    // angle of its chord, hence the factor 2.
    double t = 2.0 * std::atan2(w, len);
    while (t > geom_pi_d) t -= geom_2pi_d;
    while (t <= -geom_pi_d) t += geom_2pi_d;
    // A zero sine means the S is flat and its arcs would have no finite radius; a length near zero
    // leaves nothing to repeat.
    if (std::fabs(std::sin(t)) < 1e-6 || std::fabs(len) <= geom_tol)
        return false;
    // For length 8 and width 6, sin t is 0.96 and the radius about 4.167. The first centre then
    // lies at y = 1.167, equally far from (0, -3) and (4, 0). A negative width makes r negative
    // and puts the centre on the other side.
    const double r = (len / 2.0) / std::sin(t);
    const float rr = static_cast<float>(std::fabs(r));
    const float cy = static_cast<float>(r - w / 2.0);
    const float l = static_cast<float>(len), hw = static_cast<float>(w / 2.0), ft = static_cast<float>(t);
    zitem* first = unit_add(u, nullptr, 1);
    set_arc(first, {0.0f, -hw}, {l / 2.0f, 0.0f}, {0.0f, cy}, rr, ft);
    zitem* second = unit_add(u, first, 1);
    // The second arc is the first turned half round about the middle point (l / 2, 0), so its
    // centre and sweep take the opposite signs.
    set_arc(second, {l / 2.0f, 0.0f}, {l, hw}, {l, -cy}, rr, -ft);
    e->pattern_length = l;
    return true;
}

bool unit_scallop(zruletype* e, zunit* u)
{
    const double p = e->period, h = p / 2.0, a = std::fabs(e->width), b = e->blend;
    if (a <= geom_tol)
        return false;
    const bool neg = e->width < 0.0f;
    // Radius of the large top arc that touches both blend arcs and reaches the depth a. The
    // centres must be b + d apart: with period 8, depth 2 and blend 1, d is 4 and the centres (0,
    // 1) and (4, -2) are 5 apart.
    const double d = (h * h + a * a - 2.0 * b * a) / (2.0 * a);
    // The joint lies on the line between the two centres, at b / (b + d) of the way. In the same
    // example that is x = 0.8 and y1 = 1 - 0.6 = 0.4.
    const double ee = b * h / (b + d);
    const double f = b * b - ee * ee;
    double y1 = f < 0.0 ? b : b - std::sqrt(f);
    double s = std::atan(h / (b + d));
    const float sign = neg ? -1.0f : 1.0f;
    const float fy1 = static_cast<float>(neg ? -y1 : y1), fe = static_cast<float>(ee);
    const float fp = static_cast<float>(p), fb = static_cast<float>(b);
    const float s1 = static_cast<float>(neg ? -s : s);
    zitem* first = unit_add(u, nullptr, 1);
    set_arc(first, {0.0f, 0.0f}, {fe, fy1}, {0.0f, sign * fb}, fb, s1);
    seg_of(first).length = static_cast<float>(std::fabs(b * s));
    zitem* top = unit_add(u, first, 1);
    set_arc(top, {fe, fy1}, {fp - fe, fy1}, {static_cast<float>(h), sign * static_cast<float>(a - d)},
            static_cast<float>(d), -2.0f * s1);
    seg_of(top).length = static_cast<float>(2.0 * std::fabs(s) * d);
    zitem* last = unit_add(u, top, 1);
    set_arc(last, {fp - fe, fy1}, {fp, 0.0f}, {fp, sign * fb}, fb, s1);
    seg_of(last).length = static_cast<float>(std::fabs(b * s));
    e->pattern_length = fp;
    return true;
}

void unit_wave(zruletype* e, zunit* u)
{
    const float p = e->period, w = e->width;
    float nick = e->p4.real;
    // The sign of p4 picks the place of the nick: negative cuts a gap at the crest, positive at
    // the crossings of the axis. For a negative width the positive nick changes sign, so that its
    // height lies on the arc's side.
    const bool crest_nick = nick < -geom_tol;
    if (!crest_nick && w < 0.0f)
        nick = -nick;
    zitem* arc = unit_add(u, nullptr, 1);
    // Half a wave over p / 2. For a crest nick it is built upward whatever the sign of the width
    // and mirrored further down.
    arc_through(arc, {0.0f, 0.0f}, {p / 2.0f, 0.0f}, {p / 4.0f, crest_nick ? std::fabs(w / 2.0f) : w / 2.0f});
    // Taken before a crest nick is cut, so the second half of the wave stays whole at its crest.
    zgeomline_tag second_half = seg_of(arc);
    if (!crest_nick && std::fabs(nick) > geom_tol) {
        zcoord_tag cross[2];
        // The arc is kept between its two crossings of y = nick / 2. The next half starts at -nick
        // / 2, which leaves a gap of the nick's size across the axis. If the crest is lower than
        // that height, the arc stays whole.
        if (seg_cross(seg_of(arc), false, nick / 2.0f, cross) == 2) {
            if (cross[1].x < cross[0].x)
                std::swap(cross[0], cross[1]);
            if (is_arc(seg_of(arc)))
                arc_trim(&seg_of(arc), cross[0], cross[1]);
            else
                set_line(arc, cross[0].x, cross[0].y, cross[1].x, cross[1].y);
        }
        // An axis nick applies to both halves, so the copy is renewed from the trimmed arc.
        second_half = seg_of(arc);
    } else if (crest_nick) {
        // The gap lies evenly about the crest at p / 4: period 8 and a nick of -1 cut it from x =
        // 1.5 to 2.5.
        const float x0 = p / 4.0f - std::fabs(nick) / 2.0f;
        zcoord_tag a[2], b[2];
        if (seg_cross(seg_of(arc), true, x0, a) >= 1 && seg_cross(seg_of(arc), true, p / 2.0f - x0, b) >= 1) {
            // The copy must be made while the arc is still whole, since the right part is trimmed
            // from the far end of the full arc.
            zitem* right = unit_add(u, arc, 1);
            zgeomline_tag& l = seg_of(arc);
            zgeomline_tag& r = seg_of(right);
            zcoord_tag end = l.end;
            if (is_arc(l)) {
                arc_trim(&l, l.start, a[0]);
                arc_trim(&r, b[0], end);
            } else {
                set_line(arc, l.start.x, l.start.y, a[0].x, a[0].y);
                set_line(right, b[0].x, b[0].y, end.x, end.y);
            }
        }
        if (w < 0.0f) {
            // The list holds just the first half wave at this point; the saved second half is not
            // in it and needs its own mirroring.
            for (zitem* it = u->head; it != nullptr; it = it->link)
                seg_mirror_y(&seg_of(it));
            seg_mirror_y(&second_half);
        }
    }
    zitem* mirrored = unit_add(u, arc, 1);
    // The copy supplies the item's attributes, while its geometry is replaced by the saved half,
    // moved on by p / 2 and turned over.
    seg_of(mirrored) = second_half;
    seg_shift_mirror(&seg_of(mirrored), p / 2.0f);
    if (e->p5.half[0] > 0)
        for (zitem* it = u->head; it != nullptr; it = it->link)
            it->type = 4;
}

bool unit_zigzag(zruletype* e, zunit* u)
{
    const float p = e->period, width = e->width, b = e->blend, nick = e->p4.real;
    if (p <= geom_tol || std::fabs(width) <= geom_tol)
        return false;
    const float q = p / 4.0f, w = width / 2.0f;
    // The squared length of the tangent from the origin to the crest circle of radius b, whose
    // centre is (q, |w| - b). If it is not positive, the crests stay sharp.
    float rad = q * q - std::fabs(width) * b + w * w;
    const float g = rad > 0.0f ? std::sqrt(rad) : 0.0f;
    const bool crest_arcs = b > geom_tol && g > 0.0f;
    float x1 = q, y1 = w;
    if (crest_arcs) {
        // f is the slope of the line to the circle's centre and k the tangent of the angle between
        // that line and the side. The tangent sum formula gives the side's slope fd. With p = 16,
        // width 8 and blend 1, the side meets the arc at about (3.25, 3.66).
        const float f = (std::fabs(w) - b) / q, k = b / g, m = 1.0f - k * f;
        if (m > 1e-5f) {
            const float fd = (k + f) / m;
            x1 = g / std::sqrt(fd * fd + 1.0f);
            y1 = x1 * fd;
        } else {
            // The side stands upright here and its slope has no finite value, so the touching
            // point is given directly.
            x1 = 0.0f;
            y1 = std::fabs(w) - b;
        }
        if (width < 0.0f)
            y1 = -y1;
    }
    zitem* up = unit_add(u, nullptr, 1);
    set_line(up, 0.0f, 0.0f, x1, y1);
    zitem* crest = nullptr;
    if (crest_arcs) {
        crest = unit_add(u, up, 1);
        arc_through(crest, {x1, y1}, {p / 2.0f - x1, y1}, {q, w});
    }
    // The start must be read before unit_add, which makes the new piece the tail. The falling side
    // is symmetric about (p / 2, 0), so its end follows from its start.
    zcoord_tag from = seg_of(u->tail).end;
    zitem* down = unit_add(u, up, 1);
    set_line(down, from.x, from.y, p - from.x, -from.y);
    zitem* crest2 = nullptr;
    if (crest) {
        crest2 = unit_add(u, crest, 1);
        seg_of(crest2) = seg_of(crest);
        seg_shift_mirror(&seg_of(crest2), p / 2.0f);
    }
    from = seg_of(u->tail).end;
    zitem* last = unit_add(u, up, 1);
    set_line(last, from.x, from.y, p, 0.0f);

    if (std::fabs(nick) > geom_tol && nick < 0.0f) {
        const float xc = q - std::fabs(nick) / 2.0f;
        if (crest) {
            zgeomline_tag& cs = seg_of(crest);
            zcoord_tag a[2], m[2];
            int na = seg_cross(cs, true, xc, a);
            // The gap covers the whole arc when its edge misses the arc or falls on its start, so
            // the rounded crest goes altogether.
            if (na == 0 || point_within(&a[0], &cs.start, geom_tol)) {
                itemlist_delete(&u->head, &crest);
            } else if (seg_cross(cs, true, 2.0f * q - xc, m) >= 1) {
                // The right part is linked in directly behind the left one; unit_add would put it
                // at the end of the unit, out of order.
                zitem* right = item_copy(crest);
                right->link = crest->link;
                crest->link = right;
                zcoord_tag end = cs.end;
                if (is_arc(cs)) {
                    arc_trim(&cs, cs.start, a[0]);
                    arc_trim(&seg_of(right), m[0], end);
                } else {
                    set_line(crest, cs.start.x, cs.start.y, a[0].x, a[0].y);
                    set_line(right, m[0].x, m[0].y, end.x, end.y);
                }
            }
        } else {
            zcoord_tag a[2], m[2];
            // Both crossings must exist before either side is shortened. With p = 16, width 8 and
            // a nick of -1, the rising side ends at (3.5, 3.5) and the falling one starts at (4.5,
            // 3.5).
            if (seg_cross(seg_of(up), true, xc, a) == 1 && seg_cross(seg_of(down), true, 2.0f * q - xc, m) == 1) {
                set_line(up, 0.0f, 0.0f, a[0].x, a[0].y);
                zgeomline_tag& ds = seg_of(down);
                set_line(down, m[0].x, m[0].y, ds.end.x, ds.end.y);
            }
        }
    } else if (std::fabs(nick) > geom_tol) {
        // The height at which the sides stop short of the axis, on the side of the first crest.
        const float yc = width < 0.0f ? -nick / 2.0f : nick / 2.0f;
        zcoord_tag c[2];
        zgeomline_tag& ds = seg_of(down);
        // One crossing serves for all the gaps. With p = 16, width 8, sharp crests and a nick of
        // 2, it is (7, 1): the falling side breaks from (7, 1) to (9, -1), the first side starts
        // at (1, 1) and the last ends at (15, -1).
        if (seg_cross(ds, false, yc, c) == 1 && c[0].x >= 0.0f && c[0].x <= p / 2.0f) {
            const float x2 = c[0].x, y2 = c[0].y;
            // The far end is saved because the next line shortens the piece; the part after the
            // gap still has to reach it.
            zcoord_tag dend = ds.end;
            set_line(down, ds.start.x, ds.start.y, x2, y2);
            zitem* resume = item_copy(down);
            resume->link = down->link;
            down->link = resume;
            set_line(resume, p - x2, -y2, dend.x, dend.y);
            zgeomline_tag& us = seg_of(up);
            set_line(up, p / 2.0f - x2, y2, us.end.x, us.end.y);
            zgeomline_tag& ls = seg_of(last);
            set_line(last, ls.start.x, ls.start.y, p / 2.0f + x2, -y2);
        }
    }
    // Pieces may have been deleted or linked in by hand above, so the tail is found anew.
    itemlist_tail(u->head, &u->tail);
    e->pattern_length = p;
    return true;
}

}  // namespace

bool ruletype_pattern_build(zdoc_tag* doc, zvarindex* record, zruletype* e)
{
    // The old pattern goes first, so a failed build leaves the entry with none instead of an
    // outdated one.
    itemlist_free(&e->pattern);
    zunit u;
    bool ok = true;
    switch (e->kind) {
    case RTK_PLAIN: unit_plain(e, &u); break;
    case RTK_COMPOSITE: unit_composite(doc, record, e, &u); break;
    case RTK_SIDE_BEVEL:
    case RTK_USER:
    case RTK_NOTCH:
    case RTK_RECOMP: ok = unit_straight(doc, record, e, &u); break;
    case RTK_SPERF: unit_staggered(e, &u); break;
    case RTK_EPERF:
    case RTK_TEAR_TAPE:
    case RTK_EDGE_BAND: ok = unit_slanted(e, &u); break;
    case RTK_SRULE: ok = unit_srule(e, &u); break;
    case RTK_SCALLOP: ok = unit_scallop(e, &u); break;
    case RTK_WAVE: unit_wave(e, &u); break;
    case RTK_ZIGZAG: ok = unit_zigzag(e, &u); break;
    // A kind without a builder counts as success and gets an empty pattern.
    default: break;
    }
    if (!ok) {
        // Frees pieces made before the failure. Values already written to the entry or the
        // document, such as the unit factor, are not restored.
        itemlist_free(&u.head);
        return false;
    }
    // From here on the entry owns the items, and the next build frees them.
    e->pattern = u.head;
    return true;
}
