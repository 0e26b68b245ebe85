// Angle dimensions draw an arc of the leg radius between two legs that meet
// at a vertex; radius and diameter dimensions draw a leader between their
// text and the circle, inner (from the centre or the far side) or outer
// (coming in from an outer point). Both use the fit check and end-length
// convention of the distance layout. With the document's try flag several
// checks leave a marker point and go on instead of failing.

#include "kernel/ruletypes/dim_layout_radial.h"

#include <cmath>

#include "kernel/core/geom_types.h"
#include "kernel/geom/point.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/runtime/display_hooks.h"

namespace {

constexpr int KW_AT = 6;
constexpr int KW_EXTEND = 101;
constexpr int KW_EXTGAP = 102;
constexpr int KW_EXTLEN = 103;
constexpr int KW_POSITION = 204;

constexpr int16_t MARK_PROBLEM = 3;
constexpr float RADIUS_MIN = 0.1f;
// Radians per degree: angles are kept in radians, the dimension value in degrees.
constexpr double DEG = 0.01745329;
constexpr float FLIP_MARGIN = 0.5235987f;   // 30 degrees
// A hair above a right angle in radians, so that legs at exactly 90 degrees count as not obtuse in
// spite of rounding.
constexpr float QUARTER = 1.5708064f;

zcoord_tag sub(zcoord_tag a, zcoord_tag b) { return {a.x - b.x, a.y - b.y}; }
zcoord_tag add(zcoord_tag a, zcoord_tag b, float k = 1.0f) { return {a.x + k * b.x, a.y + k * b.y}; }
float len(zcoord_tag a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// A vector without length gives the zero vector instead of a division by zero, so adding it moves
// nothing.
zcoord_tag unit_of(zcoord_tag a)
{
    float l = len(a);
    return l > 0.0f ? zcoord_tag{a.x / l, a.y / l} : zcoord_tag{0.0f, 0.0f};
}
zcoord_tag neg(zcoord_tag a) { return {-a.x, -a.y}; }

bool try_flag(const zdoc_tag* doc) { return doc != nullptr && doc->flag2 != 0; }

float arrow_base(const zdimitem* d) { return dimension_text_scale(d->place.size, d->head_size); }

// Working record of the angle layout.
struct angle_work {
    // Vertex, leg radius, and for each leg its unit direction away from the vertex and the same
    // direction as an angle; turning a leg must change both forms together.
    zcoord_tag v;
    float r;
    zcoord_tag u1, u2;
    float a1, a2;
};

void angle_value_from_legs(zdimitem* d, const angle_work& w)
{
    d->value = static_cast<float>(std::fabs(angle_norm_pi(static_cast<double>(w.a2) - w.a1)) / DEG);
}

// Turns legs through the vertex so that the arc lies in the anchor's sector.
void angledim_flip_legs(zdoc_tag* doc, const zcoord_tag* p, zdimitem* d, angle_work* w)
{
    float e = angle_norm_pi(static_cast<double>(w->a2) - w->a1);
    // The sector the anchor is tested against is widened for acute legs and narrowed for obtuse
    // ones. Legs at 0 and 60 degrees: g = 30/6 + 30 = 35, so the sector runs from -35 to 95. Legs
    // 120 apart lose 35 at each side and keep 50, so neighbouring sectors meet without gap or
    // overlap.
    float g = std::fabs(geom_pi / 2.0f - std::fabs(e)) / 6.0f + FLIP_MARGIN;
    // The sign of g must follow the direction of the opening as well: with e = -60 degrees g
    // becomes -35, which again makes the sector 130 wide.
    if ((std::fabs(e) <= QUARTER) != (e >= 0.0f))
        g = -g;
    float s = w->a1 - g;
    float l = e + 2.0f * g;
    w->r = point_dist(p->x, p->y, w->v.x, w->v.y);
    float pa = angle_norm_pi(std::atan2(static_cast<double>(p->y) - w->v.y, static_cast<double>(p->x) - w->v.x) - s);
    // Clockwise openings are mirrored, so the tests below need just one orientation.
    if (l < 0.0f) {
        pa = -pa;
        l = -l;
    }
    // Traced for legs at 0 and 60 degrees (start -35, width 130): an anchor at 100 gives pa = 135
    // and turns the first leg, one at -40 gives -5 and turns the second, one at 240 gives -85,
    // beyond 180 - 130 = 50, and turns both.
    bool first = false, second = false;
    if (pa > 0.0f && pa < l) {
        // In the sector already.
    } else if (pa > 0.0f) {
        first = true;
    } else if (-pa > geom_pi - l) {
        first = second = true;
    } else {
        second = true;
    }
    if (first) {
        // Mirrors the measured point through the vertex; angle and unit vector turn with it to
        // stay in step.
        d->p1 = add(w->v, sub(w->v, d->p1));
        w->a1 = angle_norm_pi(static_cast<double>(w->a1) + geom_pi);
        w->u1 = neg(w->u1);
    }
    if (second) {
        d->p2 = add(w->v, sub(w->v, d->p2));
        w->a2 = angle_norm_pi(static_cast<double>(w->a2) + geom_pi);
        w->u2 = neg(w->u2);
    }
    // Turning one leg gives the supplement, 60 becoming 120, so the value and the text width the
    // fit check relies on must be taken again. Turning both leaves the opening as it was.
    if (first != second) {
        angle_value_from_legs(d, *w);
        dim_text_measure(doc, nullptr, d);
    }
}

// A flagged end gets an extension line of length h. Otherwise mode 1 only shortens a line longer
// than x (x = 5 cuts 12 to 5 but leaves 3), mode 2 sets it to x, and the other modes leave it.
void ext_point_fix(const zcoord_tag& m, const zcoord_tag& u, float x, int mode, bool flagged, float h,
                   zcoord_tag* e)
{
    if (flagged) {
        *e = add(m, u, h);
        return;
    }
    float present = point_dist(m.x, m.y, e->x, e->y);
    if ((mode == 1 || mode == 2) && (mode == 2 || x < present) && std::fabs(x) > geom_tol) {
        // Keeps the side on which the extension point already lies; when it coincides with the
        // measured point there is no direction to keep, so the leg's own is used.
        zcoord_tag dir = present >= geom_tol ? unit_of(sub(*e, m)) : u;
        *e = add(m, dir, x);
    }
}

void angledim_layout(zdoc_tag* doc, zfontdata* /*font*/, const zcoord_tag* p, zdimitem* d, int c, bool k, bool e1,
                     bool e2, int mode, float x, bool* q, bool* ext)
{
    const float a = arrow_base(d);
    const float h = d->place.size / 2.0f;
    const bool tried = try_flag(doc);
    angle_work w{};
    angledim_vertex(d, &w.v);
    w.u1 = unit_of(sub(d->p1, w.v));
    w.u2 = unit_of(sub(d->p2, w.v));
    w.r = point_dist(d->p2.x, d->p2.y, w.v.x, w.v.y);
    // An extension point within half a text size counts as none; placing the legs then gives it a
    // minimum distance again if the radius has not changed.
    if (point_dist(d->p3.x, d->p3.y, d->p1.x, d->p1.y) < h + geom_tol)
        d->p3 = d->p1;
    if (point_dist(d->p4.x, d->p4.y, d->p2.x, d->p2.y) < h + geom_tol)
        d->p4 = d->p2;
    if (*q || *ext)
        w.r = point_dist(p->x, p->y, w.v.x, w.v.y);
    // An arc this close to the vertex has no room for the shortest arrow; with a = 5 the limit is
    // 8. The quiet mode widens the radius without marker or code, a try leaves a marker, other
    // modes fail.
    if (w.r < DIM_ARROW_MIN * a) {
        if (tried) {
            display_mark_point(MARK_PROBLEM, p);
            *q = false;
            w.r = DIM_ARROW_MIN * a;
        } else if (c != DIM_QUIET) {
            msgcode_set("UIRCEN");
            return;
        } else {
            *q = false;
            w.r = DIM_ARROW_MIN * a;
        }
    }
    angledim_place_legs(d, &w.v, w.r, &w.u1, &w.u2, &w.a1, &w.a2);
    if (c == DIM_NEW || *q || *ext) {
        // Turning the legs takes the anchor's distance as the leg radius.
        // The measured points are laid on the legs again at that radius
        // (no shorter than the shortest arrow), rather than left where the
        // radius before the turn put them: the arc, its arrows and the text
        // placed on the bisector below then share one radius. A new
        // dimension anchored on its first measured point would otherwise
        // draw its arc through the second point and its text elsewhere.
        angledim_flip_legs(doc, p, d, &w);
        if (w.r < DIM_ARROW_MIN * a)
            w.r = DIM_ARROW_MIN * a;
        d->p1 = add(w.v, w.u1, w.r);
        d->p2 = add(w.v, w.u2, w.r);
        if (!msgcode_ok())
            return;
    }
    // Taken before the text moves to the bisector, because the fallback below picks the leg nearer
    // to this point.
    const zcoord_tag t = *ext ? *p : d->place.pos;
    if (k || *ext) {
        zcoord_tag b = unit_of(add(w.u1, w.u2));
        d->place.pos = add(w.v, b, w.r);
    }
    int conflict = dim_layout_check(doc, d, DIM_REBUILD, &w.v, w.r, w.a1, w.a2);
    if (!msgcode_ok() || conflict) {
        if (tried && *q) {
            display_mark_point(MARK_PROBLEM, &d->place.pos);
            *q = false;
        }
        // Without a requested position a failed fit is no error: the code is cleared and the text
        // goes outside the sector, beside the nearer leg.
        if (!*q) {
            msgcode_clear();
            float opening = angle_norm_pi(static_cast<double>(w.a2) - w.a1);
            // The angle an arrow's length covers on the arc: a = 5 and r = 22 give 11 / 22 = 0.5
            // radians. It takes the sign of the opening, so adding it to the second leg or
            // subtracting it from the first leads out of the sector.
            float step = DIM_ARROW * a / w.r;
            if (opening < 0.0f)
                step = -step;
            float at;
            // The second leg must be nearer by more than the tolerance; a tie goes to the first.
            if (point_dist(d->p2.x, d->p2.y, t.x, t.y) + geom_tol <= point_dist(d->p1.x, d->p1.y, t.x, t.y)) {
                at = w.a2 + step;
            } else {
                at = w.a1 - step;
                step = -step;
            }
            zcoord_tag tangent{-std::sin(at), std::cos(at)};
            int j = dim_text_justify(d);
            // For these four justifications the text position itself stands at the arrow's end;
            // otherwise the text moves on by half its extent along the tangent, so that its near
            // edge stands there.
            float shift = (j == 0 || j == 2 || j == 6 || j == 8)
                              ? 0.0f
                              : rotated_box_fit_scale(&tangent, d->place.angle, d->place.width, d->place.height) / 2.0f;
            if (step < 0.0f)
                shift = -shift;
            d->place.pos = add(add(w.v, zcoord_tag{std::cos(at), std::sin(at)}, w.r), tangent, shift);
            d->length1 = d->length2 = -DIM_ARROW * a;
        } else if (msgcode_ok()) {
            // A conflict without a code at a requested position keeps the result of the check and
            // skips the work on the extension lines.
            return;
        }
    }
    if (!msgcode_ok())
        return;
    ext_point_fix(d->p1, w.u1, x, mode, e1, h, &d->p3);
    ext_point_fix(d->p2, w.u2, x, mode, e2, h, &d->p4);
    // Called for its effect on the extension points; the agreed length it returns is not needed
    // here.
    if (mode == 2 || mode == 3)
        dim_end_length(doc, d, dim_ext_gap(doc, d->place.size), false);
}

// Works with p4 as centre, p2 as arc point, p3 as the leader's outer point and p1 as its end at
// the text. The leader is inner when p3 coincides with the centre. A request that cannot be met
// under a try is dropped through q or ext, and the later steps then lay out as if it had not been
// made.
void raddim_layout(zdoc_tag* doc, const zcoord_tag* p, zdimitem* d, bool* q, bool* ext)
{
    const float a = arrow_base(d);
    const bool tried = try_flag(doc);
    const zcoord_tag z = d->p4;
    zcoord_tag arc_point = d->p2;
    const float r = point_dist(arc_point.x, arc_point.y, z.x, z.y);
    zcoord_tag u = unit_of(sub(arc_point, z));
    zcoord_tag b = d->p3;
    zcoord_tag m = d->p1;
    bool inner = point_dist(b.x, b.y, z.x, z.y) < geom_tol;
    const zcoord_tag& t = d->place.pos;
    // Inside a circle smaller than one arrow the leader cannot be drawn; a try changes to the
    // outer form instead.
    if (inner && r < DIM_ARROW * a && point_dist(t.x, t.y, z.x, z.y) < r) {
        if (!tried) {
            msgcode_set("UIRSML");
            return;
        }
        display_mark_point(MARK_PROBLEM, &arc_point);
        inner = false;
    }
    // A requested text position far enough from the centre also lets the leader turn to the
    // anchor's direction.
    if (!*ext && inner && *q && point_dist(t.x, t.y, z.x, z.y) > DIM_ARROW_MIN * a)
        *ext = true;
    zcoord_tag v{};
    float leader = 0.0f;
    if (!inner) {
        leader = point_dist(m.x, m.y, b.x, b.y);
        v = leader > 0.0f ? unit_of(sub(m, b)) : u;
    }
    // Signed distance of the outer point from the centre along u: above r it lies outside the
    // circle, below 0 beyond the centre.
    float e = 0.0f;
    if (*ext) {
        zcoord_tag wdir = unit_of(sub(*p, z));
        e = point_dist(p->x, p->y, z.x, z.y);
        // An anchor on the centre gives the leader no direction.
        if (e < RADIUS_MIN) {
            if (!tried) {
                msgcode_set("UIRCEN");
                return;
            }
            display_mark_point(MARK_PROBLEM, p);
            e = DIM_ARROW_MIN * a;
            *ext = false;
            *q = false;
        }
        if (*ext) {
            // An anchor opposite the arc point keeps the arc point's side and makes the distance
            // negative: with centre 0, u = (1, 0) and the anchor at (-4, 0), u stays (1, 0) and e
            // is -4.
            if (!inner && vec_dot(wdir, u) < 0.0f) {
                u = neg(wdir);
                e = -e;
            } else {
                u = wdir;
            }
            arc_point = add(z, u, r);
            // The leader must run on away from the arc: along u from an outer point beyond the
            // circle, against u from one short of it.
            if (!inner && ((e < r) != (vec_dot(u, v) < 0.0f)))
                v = neg(v);
        }
    }
    if (!*ext) {
        if (inner) {
            e = 0.0f;
        } else {
            e = point_dist(b.x, b.y, z.x, z.y);
            if (vec_dot(sub(b, z), u) < 0.0f)
                e = -e;
        }
    }
    // Must be stored before the text is placed, since raddim_place_text measures from it.
    d->p2 = arc_point;
    if (inner) {
        raddim_place_text(d, &u, r);
        if (d->length1 >= DIM_ARROW_MIN * a && d->length2 >= DIM_ARROW_MIN * a)
            return;
        // One piece is too short for an arrow, so the inside leader is given up and the arrow
        // comes in from outside. Unless the position was requested, the text goes to the outer end
        // of that line.
        d->length1 = 0.0f;
        d->length2 = -DIM_ARROW * a;
        if (*q) {
            d->length2 = 0.0f;
            if (tried) {
                display_mark_point(MARK_PROBLEM, &d->place.pos);
                *q = false;
            } else {
                msgcode_set("UITOVL");
                return;
            }
        }
        if (!*q)
            d->place.pos = add(arc_point, u, DIM_ARROW * a);
        return;
    }
    if (*ext)
        b = *p;
    const bool placed_text = d->postype == 1;
    if (*q) {
        zcoord_tag dd = sub(t, arc_point);
        float cvu = vec_cross(&v, &u);
        // Where the line through the text along v meets the radial line, as a distance from the
        // arc point. With u = (1, 0), v = (0.6, 0.8) and the text at (10, 8) from the arc point, f
        // is 4, and from there the text lies 10 along v. Parallel lines give 1e20 for no crossing.
        float f = std::fabs(cvu) > geom_tol ? vec_cross(&v, &dd) / cvu : 1e20f;
        float vu = vec_dot(v, u);
        // The alternative outer point, from which the leader to the text runs at right angles to
        // v; it is taken when it leaves room for an arrow and is no farther out than f.
        float g = std::fabs(vu) > geom_tol ? vec_dot(v, dd) / vu : 1e20f;
        if (DIM_ARROW_MIN * a <= std::fabs(g) && std::fabs(g) <= std::fabs(f))
            f = g;
        if (std::fabs(f) >= 1e10f) {
            msgcode_set("UIAOVL");
            return;
        }
        if (std::fabs(f) < DIM_ARROW_MIN * a) {
            if (!tried) {
                msgcode_set("UIAOVL");
                return;
            }
            display_mark_point(MARK_PROBLEM, &t);
            f = DIM_ARROW_MIN * a;
            *q = false;
        }
        // f + r is the outer point's distance from the centre, where the radial direction would be
        // lost.
        if (std::fabs(f + r) < RADIUS_MIN) {
            if (!tried) {
                msgcode_set("UIRCEN");
                return;
            }
            display_mark_point(MARK_PROBLEM, &t);
            *q = false;
        }
        if (*q) {
            e = f + r;
            b = add(z, u, e);
            leader = point_dist(b.x, b.y, t.x, t.y);
            v = unit_of(sub(t, b));
            float fit = placed_text ? 0.0f
                                    : rotated_box_fit_scale(&v, d->place.angle, d->place.width, d->place.height) / 2.0f;
            if (fit > leader) {
                // t refers to the text position itself, so m must take it before the next line
                // pushes the text off the outer point it covers.
                m = t;
                d->place.pos = add(t, v, fit);
            } else {
                m = add(t, v, -fit);
            }
            // The leader runs from the outer point to the measured point
            // in front of the text, not into the text: its length is taken
            // again from there, as a relayout (M = B + L v) reads it back.
            leader = point_dist(b.x, b.y, m.x, m.y);
        }
    }
    if (!*q) {
        // An outer point too near the arc or the centre is moved one arrow from the arc, on its
        // own side. If that lands on the centre the shortest arrow is used: r = 11 and a = 5 give
        // 3 instead of 0. From the centre of a circle with r = 3 it goes to 3 - 11 = -8, beyond
        // the centre.
        if (std::fabs(e - r) < DIM_ARROW_MIN * a || e < RADIUS_MIN) {
            if (e > r)
                e = r + DIM_ARROW * a;
            else if (e > 0.0f)
                e = std::fabs(r - DIM_ARROW * a) < RADIUS_MIN ? r - DIM_ARROW_MIN * a : r - DIM_ARROW * a;
            else if (e > r - DIM_ARROW * a)
                e = r - DIM_ARROW * a;
            b = add(z, u, e);
        }
        float fit = placed_text ? 0.0f
                                : rotated_box_fit_scale(&v, d->place.angle, d->place.width, d->place.height) / 2.0f;
        m = add(b, v, leader);
        d->place.pos = add(m, v, fit);
    }
    d->p3 = b;
    d->p1 = m;
    d->length1 = leader;
    // Negative when the outer point lies on the centre's side of the arc.
    d->length2 = e - r;
}

} // namespace

void angledim_place_legs(zdimitem* d, const zcoord_tag* v, float r, const zcoord_tag* u1, const zcoord_tag* u2,
                         float* a1, float* a2)
{
    const float h = d->place.size / 2.0f;
    d->p1 = add(*v, *u1, r);
    d->p2 = add(*v, *u2, r);
    for (int i = 0; i < 2; ++i) {
        const zcoord_tag& m = i == 0 ? d->p1 : d->p2;
        const zcoord_tag& u = i == 0 ? *u1 : *u2;
        zcoord_tag& e = i == 0 ? d->p3 : d->p4;
        // Measured along the leg, so the sign tells whether the point lies outwards or towards the
        // vertex. That side is kept: with h = 2.5 an offset of -1 becomes -2.5, and 0 goes
        // outwards.
        float off = vec_dot(sub(e, m), u);
        if (std::fabs(off) < h)
            e = add(m, u, off < 0.0f ? -h : h);
    }
    *a1 = static_cast<float>(std::atan2(u1->y, u1->x));
    *a2 = static_cast<float>(std::atan2(u2->y, u2->x));
}

void angledim_from_normals(float size, const zcoord_tag* n1, const zcoord_tag* n2, bool f1, bool f2, bool f3,
                           zdimitem* d)
{
    if (!msgcode_ok())
        return;
    // A quarter turn makes leg directions of the normals, which must be of unit length because the
    // legs are later scaled by the radius alone.
    zcoord_tag d1{-n1->y, n1->x};
    zcoord_tag d2{-n2->y, n2->x};
    if (std::fabs(vec_cross(&d2, &d1)) < geom_tol) {
        msgcode_set("UIDZER");
        return;
    }
    zcoord_tag v{};
    line_line_intersect(&d->p1, &d1, &d->p2, &d2, &v);
    float t1 = vec_dot(sub(d->p1, v), d1);
    float t2 = vec_dot(sub(d->p2, v), d2);
    if (t1 < 0.0f) {
        t1 = -t1;
        d1 = neg(d1);
    }
    // With f3 the second leg is turned to make no more than a right angle with the first;
    // otherwise it points towards its own measured point.
    if (f3 ? vec_dot(d1, d2) < 0.0f : t2 < 0.0f) {
        t2 = -t2;
        d2 = neg(d2);
    }
    // The first point's distance sets the radius unless f2 alone is set.
    float radius = (f1 || !f2) ? t1 : t2;
    // Room for two arrows of 2.2 text sizes: size 5 gives at least 22. The extension lines then
    // start at the vertex, as the given points may lie well inside the arc.
    if (radius < 4.4f * size) {
        radius = 4.4f * size;
        d->p3 = v;
        d->p4 = v;
    }
    d->place.pos = add(v, unit_of(add(d1, d2)), radius);
    float a1 = 0.0f, a2 = 0.0f;
    angledim_place_legs(d, &v, radius, &d1, &d2, &a1, &a2);
    d->value = static_cast<float>(std::fabs(angle_norm_pi(static_cast<double>(a2) - a1)) / DEG);
    d->length1 = 0.0f;
}

void angledim_layout_options(zdoc_tag* doc, zfontdata* font, const zcoord_tag* anchor, zdimitem* d, int c,
                             bool keep, bool first_end, bool second_end)
{
    const bool opts = dim_options_apply(c);
    // A rebuild after an edit ignores a requested position.
    bool q = opts && opt_given(KW_POSITION) && c <= DIM_QUIET;
    bool e = opts && opt_given(KW_EXTEND);
    float x = opts && opt_given(KW_EXTLEN) ? opt_get_length(KW_EXTLEN, doc_unit_factor()) : (doc ? doc->ext_len : 0.0f);
    if (!msgcode_ok())
        return;
    // A new dimension has its extension lines only cut down to the length, a rebuild has them set
    // to it. Without a length, EXTGAP alone still asks for trimming to the design.
    int mode = c == DIM_NEW ? 1 : 2;
    if (x == 0.0f)
        mode = opts && opt_given(KW_EXTGAP) ? 3 : 0;
    angledim_layout(doc, font, anchor, d, c, keep, first_end, second_end, mode, x, &q, &e);
}

void raddim_place_text(zdimitem* d, const zcoord_tag* u, float r)
{
    const zcoord_tag& a = d->p2;
    // Position along u from the arc point, negative inside the circle; the sideways part is
    // dropped, which puts the text on the leader's line.
    float t = vec_dot(sub(d->place.pos, a), *u);
    d->place.pos = add(a, *u, t);
    float f = d->postype == 1 ? 0.0f
                              : rotated_box_fit_scale(u, d->place.angle, d->place.width, d->place.height) / 2.0f;
    float dd = d->dim_kind == TRADIUS ? r - d->place.size / 2.0f : 2.0f * r;
    d->p1 = add(a, *u, -dd);
    // With r = 50, size 5 and the text 30 inside the arc, the leader is 47.5 long and leaves 17.5
    // - f and 30 - f on the two sides of the text. A negative result means that the text overruns
    // that end.
    d->length1 = dd + t - f;
    d->length2 = -t - f;
}

void raddim_layout_options(zdoc_tag* doc, const zcoord_tag* anchor, int c, zdimitem* d)
{
    const bool opts = dim_options_apply(c);
    bool q = opts && opt_given(KW_POSITION) && c <= DIM_QUIET;
    bool e = opts && (opt_given(KW_EXTEND) || opt_given(KW_AT));
    raddim_layout(doc, anchor, d, &q, &e);
}

void dim_text_upright_check(zdoc_tag* doc, zdimitem* d)
{
    const float turn = d->place.angle;
    // A half turn leaves the text box covering the same area, so the fit need not be checked
    // again.
    if (std::fabs(turn - geom_pi) < 1e-5f || std::fabs(turn + geom_pi) < 1e-5f) {
        d->place.angle = 0.0f;
        return;
    }
    if (d->dim_kind == TRADIUS || d->dim_kind == TDIAMETER) {
        // A nearly square box takes about the same room either way: at size 5 a text of 8 by 5
        // loses its turn, one of 20 by 5 keeps it.
        if (d->place.size > std::fabs(d->place.width - d->place.height))
            d->place.angle = 0.0f;
        return;
    }
    // The check runs on a copy, so a failure leaves the dimension as it was; the copy is detached
    // from the item chain.
    zdimitem copy = *d;
    copy.link = nullptr;
    copy.place.angle = 0.0f;
    if (d->dim_kind == TANGLE) {
        zcoord_tag v;
        angledim_vertex(d, &v);
        float r = point_dist(v.x, v.y, d->p2.x, d->p2.y);
        float a1 = static_cast<float>(std::atan2(static_cast<double>(d->p1.y) - v.y, static_cast<double>(d->p1.x) - v.x));
        float a2 = static_cast<float>(std::atan2(static_cast<double>(d->p2.y) - v.y, static_cast<double>(d->p2.x) - v.x));
        dim_layout_check(doc, &copy, DIM_REBUILD, &v, r, a1, a2);
    } else {
        dim_layout_check(doc, &copy, DIM_REBUILD, nullptr, -1.0f, 0.0f, 0.0f);
    }
    // A failed fit just means that the text keeps its turn, so the code is not passed on.
    if (!msgcode_ok()) {
        msgcode_clear();
        return;
    }
    // Kind, points and end lengths come back from the copy; the text position remains the
    // dimension's own.
    d->place.angle = 0.0f;
    d->dim_kind = copy.dim_kind;
    d->p1 = copy.p1;
    d->p2 = copy.p2;
    d->p3 = copy.p3;
    d->p4 = copy.p4;
    d->length1 = copy.length1;
    d->length2 = copy.length2;
}
