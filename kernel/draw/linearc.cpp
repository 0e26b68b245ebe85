// The keyword statement: reads the start and end of a line, arc or tangent
// pair from the options, counts the conditions given, solves the geometry and
// inserts the new items; with MOVe only the view's current position moves.
// A statement that fails changes nothing in the document.

#include "kernel/draw/linearc.h"

#include <cmath>
#include <utility>

#include "kernel/draw/displist.h"
#include "kernel/draw/new_items.h"
#include "kernel/geom/construct.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr double TOL = 0.005;
constexpr double COORD_MAX = 1e6;
constexpr double PAIR_EPS = 2.5e-5;

struct zarcdef {
    int centre_state = 0;     // 0 none, 1 x, 2 y, 3 known
    int count = 0;
    double radius = 0.0;
    double dir = 0.0;         // +1 ccw, -1 cw, 0 undecided
    double a = 0.0;           // start angle
    double f = 0.0;           // finish angle
    zcoord_tag centre{};
    zcoord_tag through{};
    zarcend s{};
    zarcend e{};
    bool radius_known = false;
    bool at = false;
    bool fin = false;
    bool through_given = false;
    bool full = false;
    bool fallback = false;
    bool relaxed = false;
};

double angle_reduce(double a)
{
    a = std::fmod(a, geom_2pi_d);
    if (a < 0.0)
        a += geom_2pi_d;
    return a;
}

double angle_pi(double a)
{
    a = angle_reduce(a);
    if (a > geom_pi_d)
        a -= geom_2pi_d;
    return a;
}

double read_angle(int k)
{
    return angle_reduce(opt_get_angle(k, 1.0f));
}

zcoord_tag xy(double x, double y)
{
    return zcoord_tag{static_cast<float>(x), static_cast<float>(y)};
}

zcoord_tag ctr(const zarcend& e) { return e.on_circle ? e.centre : e.point; }
double rho(const zarcend& e) { return e.on_circle ? e.radius : 0.0; }
double sig(const zarcend& e) { return e.on_circle ? e.sense : 1.0; }
bool known(const zarcend& e) { return e.state == 3; }
double dist(const zcoord_tag& p, const zcoord_tag& q) { return std::hypot(double(q.x) - p.x, double(q.y) - p.y); }

// The point of an end's circle where its tangent has direction a.
void circle_point_at(zarcend* e, double a)
{
    e->point = xy(e->centre.x + e->sense * e->radius * std::sin(a),
                  e->centre.y - e->sense * e->radius * std::cos(a));
    e->state = 3;
}

bool doc_trying()
{
    zdoc_tag* doc = current_doc_get();
    return doc && doc->flag2 != 0;
}

// An end touching the circle of an item (FCN, TCN): the item at the option's
// line, or at or before the view's current line without values.
void arcend_item(zarcend* e, int k, bool is_start)
{
    zitem* item = nullptr;
    zitemref ref{};
    zview_tag* v = current_view_get();
    if (opt_values_given(k) == 0) {
        int16_t line = 0;
        if (v)
            view_line_find_before(v->cur_line, &line);
        if (!v || line <= 0) {
            msgcode_set("UIDLIN");
            return;
        }
        itemref_copy(&v->cur, &ref);
        section_line_item_get(&ref, line, &item);
    } else {
        opt_get_line_node(opt_first_value(k), opt_text_or_none(k), false, &item, &ref);
    }
    if (!msgcode_ok() || !item) {
        if (msgcode_ok())
            msgcode_set("UILNEX");
        item_free(&item);
        return;
    }
    if ((item->kind != TLINE && item->kind != TCONLINE) || (!is_start && item->kind == TCONLINE)) {
        msgcode_set("UILDAT");
    } else if (item->kind == TLINE) {
        const zgeomline_tag& g = item_as_line(item)->seg;
        if (g.radius < 0.0f) {
            msgcode_set("UILCIR");
        } else {
            e->centre = g.centre;
            e->radius = g.radius;
            e->sense = g.sweep > 0.0f ? 1 : -1;
        }
    } else {
        const zconline* c = item_as_conline(item);
        if (c->mode == 0) {
            msgcode_set("UILCIR");
        } else {
            e->centre = c->point;
            e->radius = static_cast<float>(std::hypot(c->vector.x, c->vector.y));
            e->sense = c->mode == 1 ? 1 : -1;
        }
    }
    if (msgcode_ok()) {
        e->on_circle = 1;
        e->state = 0;
        e->line = item->line;
        itemref_copy(&ref, &e->section);
    }
    item_free(&item);
}

// A circle given by values x y r (FCC, TCC).
void arcend_values(zarcend* e, int k)
{
    float f = doc_unit_factor();
    int v = opt_first_value(k);
    float x = optval_get_length(v, f);
    float y = optval_get_length(v + 1, f);
    float r = optval_get_length(v + 2, f);
    if (!msgcode_ok())
        return;
    e->centre = zcoord_tag{x, y};
    e->radius = std::fabs(r);
    e->sense = r > 0.0f ? 1 : -1;
    e->on_circle = 1;
    e->state = 0;
    e->line = 0;
}

void read_start(zarcend* s)
{
    *s = zarcend{};
    bool from = opt_given(KW_FROM), fcc = opt_given(KW_FCC), fcn = opt_given(KW_FCN);
    if ((from && (fcc || fcn)) || (fcc && fcn)) {
        msgcode_set("UILDEF");
        return;
    }
    if (from) {
        opt_get_point(KW_FROM, doc_unit_factor(), &s->point);
        s->state = 3;
    } else if (fcc) {
        arcend_values(s, KW_FCC);
    } else if (fcn) {
        arcend_item(s, KW_FCN, true);
        if (msgcode_ok() && opt_given(KW_REVERSE))
            s->sense = static_cast<int16_t>(-s->sense);
    } else {
        zview_tag* v = current_view_get();
        s->point = v ? v->cur_point : zcoord_tag{0.0f, 0.0f};
        s->state = 3;
    }
}

// Reads the end options; adds to *count what they give.
void read_end(zarcend* e, const zarcend* s, int* count)
{
    *e = zarcend{};
    float f = doc_unit_factor();
    int n = 0;
    bool point_kind = false;
    zcoord_tag p{};
    for (int k : {KW_TO, KW_TO2}) {
        if (opt_given(k)) {
            opt_get_point(k, f, &e->point);
            e->state = 3;
            ++n;
            point_kind = true;
        }
    }
    if (opt_given(KW_BY)) {
        opt_get_point(KW_BY, f, &p);
        e->point = xy(double(s->point.x) + p.x, double(s->point.y) + p.y);
        e->state = 3;
        ++n;
        point_kind = true;
    }
    if (opt_given(KW_TOX) || opt_given(KW_BYX)) {
        bool to = opt_given(KW_TOX);
        float x = opt_get_length(to ? KW_TOX : KW_BYX, f);
        e->point.x = to ? x : s->point.x + x;
        if (e->state != 3)
            e->state = 1;
        n += (opt_given(KW_TOX) && opt_given(KW_BYX)) ? 2 : 1;
        point_kind = true;
    }
    if (opt_given(KW_TOY) || opt_given(KW_BYY)) {
        bool to = opt_given(KW_TOY);
        float y = opt_get_length(to ? KW_TOY : KW_BYY, f);
        e->point.y = to ? y : s->point.y + y;
        e->state = e->state == 1 || e->state == 3 ? 3 : 2;
        n += (opt_given(KW_TOY) && opt_given(KW_BYY)) ? 2 : 1;
        point_kind = true;
    }
    if (!msgcode_ok())
        return;
    if (opt_given(KW_TOLINE) && e->state == 3)
        ++n;
    int add = 0;
    if (opt_given(KW_TCC)) {
        arcend_values(e, KW_TCC);
        if (opt_given(KW_REVERSE))
            e->sense = static_cast<int16_t>(-e->sense);
        add += 2;
        ++n;
    }
    if (opt_given(KW_TCN) && msgcode_ok()) {
        arcend_item(e, KW_TCN, false);
        add += 2;
        ++n;
    }
    if (point_kind && n == 1)
        add += e->state == 3 ? 2 : 1;
    if (n >= 2)
        add += 10;
    *count += add;
}

bool coord_too_big(const zcoord_tag& p)
{
    return std::fabs(p.x) > COORD_MAX || std::fabs(p.y) > COORD_MAX;
}

// An end on a circle whose point is still open gets the tangent point of the
// line between the two ends' circles.
bool ends_tangent(zarcend* s, zarcend* e)
{
    zcoord_tag t1{}, t2{};
    zcoord_tag c1 = ctr(*s), c2 = ctr(*e);
    if (!circles_common_tangent(&c1, sig(*s) * rho(*s), &c2, sig(*e) * rho(*e), &t1, &t2))
        return false;
    if (s->on_circle && s->state != 3) {
        s->point = t1;
        s->state = 3;
    }
    if (e->on_circle && e->state != 3) {
        e->point = t2;
        e->state = 3;
    }
    return true;
}

void swap_ends(zarcend* s, zarcend* e)
{
    std::swap(*s, *e);
    if (s->on_circle && s->line == 0)
        s->sense = static_cast<int16_t>(-s->sense);
    if (e->on_circle && e->line == 0)
        e->sense = static_cast<int16_t>(-e->sense);
}

// Start and end exchanged to solve a pair travelled backwards: every circle,
// a circle item's too, is then met from the other side, so each sense is
// negated (a second call restores them).
void turn_ends(zarcend* s, zarcend* e)
{
    std::swap(*s, *e);
    for (zarcend* x : {s, e})
        if (x->on_circle)
            x->sense = static_cast<int16_t>(-x->sense);
}

// The view's current position and direction; its last length too when
// length is not negative. MOVe along an arc or a tangent pair sets only the
// position and the direction, so those pass -1 and the last length stays.
void view_move(const zcoord_tag& p, double dir, double length)
{
    zview_tag* v = current_view_get();
    if (!v)
        return;
    v->cur_point = p;
    v->cur_dir = static_cast<float>(angle_reduce(dir));
    if (length >= 0.0)
        v->cur_size = static_cast<float>(length);
}

// ---- Line form

void line_form()
{
    zarcend s{}, e{};
    int count = 0;
    float f = doc_unit_factor();
    read_start(&s);
    if (msgcode_ok())
        read_end(&e, &s, &count);
    if (!msgcode_ok())
        return;
    bool move = opt_given(KW_MOVE);
    if (!move)
        lines_room_check(1 + s.on_circle + e.on_circle);
    if (!msgcode_ok())
        return;
    double a = 0.0;
    bool at = opt_given(KW_AT);
    if (at) {
        a = read_angle(KW_AT);
        if (!msgcode_ok())
            return;
        if (s.on_circle && s.state != 3)
            circle_point_at(&s, a);
        ++count;
    }
    double len = 0.0;
    bool has_len = opt_given(KW_LENGTH);
    if (has_len) {
        len = opt_get_length(KW_LENGTH, f);
        ++count;
    }
    if (opt_given(KW_FINISH))
        count += 10;
    if (opt_given(KW_TOLINE)) {
        if (!at) {
            msgcode_set("UILUND");
            return;
        }
        ++count;
    }
    if (!msgcode_ok())
        return;
    if (count > 2) {
        msgcode_set("UILLDF");
        return;
    }
    bool start_ok = known(s) || s.on_circle;
    if (start_ok && ((e.on_circle && !(known(s) && known(e))) || (known(e) && !e.on_circle && s.on_circle))) {
        if (!ends_tangent(&s, &e))
            return;
    }
    // With option 143 the end options are taken again after the tangent
    // step: an end given by TO or BY stays as it is, and an end that was a
    // tangent point on a circle keeps that point but is no longer on the
    // circle, so no circle is made or trimmed there.
    if (opt_given(KW_KEEP) && e.on_circle && known(e))
        e.on_circle = 0;
    if (at && known(s) && !e.on_circle && (e.state == 1 || e.state == 2)) {
        if (e.state == 1) {
            if (std::fabs(std::cos(a)) < TOL) {
                msgcode_set("UILCON");
                return;
            }
            e.point.y = static_cast<float>(s.point.y + std::tan(a) * (double(e.point.x) - s.point.x));
        } else {
            if (std::fabs(std::sin(a)) < TOL) {
                msgcode_set("UILCON");
                return;
            }
            e.point.x = static_cast<float>(s.point.x + (double(e.point.y) - s.point.y) * std::cos(a) / std::sin(a));
        }
        e.state = 3;
    }
    if (opt_given(KW_TOLINE) && known(s)) {
        zgeomline_tag g{};
        bool construction = false;
        zitemref ref{};
        opt_get_line_item(opt_first_value(KW_TOLINE), opt_text_or_none(KW_TOLINE), true, &g, &construction,
                          &ref);
        if (!msgcode_ok())
            return;
        double ray = opt_given(KW_LONG) ? a - geom_pi_d : a;
        ray_hit_seg(&s.point, static_cast<float>(ray), &g, construction, doc_trying(), &e.point);
        if (!msgcode_ok())
            return;
        e.state = 3;
        e.on_circle = 0;
    }
    if (at && has_len && !known(e)) {
        if (!known(s)) {
            msgcode_set("UILUND");
            return;
        }
        e.point = xy(s.point.x + len * std::cos(a), s.point.y + len * std::sin(a));
        e.state = 3;
    }
    if (!known(s) || !known(e)) {
        msgcode_set("UILUND");
        return;
    }
    if (coord_too_big(s.point) || coord_too_big(e.point)) {
        msgcode_set("UILSIZ");
        return;
    }
    if (move) {
        move_options_check();
        if (!msgcode_ok())
            return;
        float d = 0.0f, ang = 0.0f;
        point_polar_to(&s.point, &e.point, &d, &ang);
        if (opt_given(KW_REVERSE))
            view_move(s.point, ang + geom_pi_d, d);
        else
            view_move(e.point, ang, d);
        return;
    }
    if (opt_given(KW_REVERSE))
        swap_ends(&s, &e);
    arcend_circle_trim(&s, true);
    if (msgcode_ok())
        line_item_add(&s.point, &e.point);
    if (msgcode_ok())
        arcend_circle_trim(&e, false);
}

// ---- Arc form

// Degenerate tangent: "UILCON", and the straight-line fallback when both ends
// are points and the end lies ahead of the start along the tangent.
void degenerate_tangent(zarcdef* d, double ang)
{
    msgcode_set("UILCON");
    d->dir = 0.0;
    if (known(d->s) && known(d->e) && !d->s.on_circle && !d->e.on_circle) {
        double ahead = (double(d->e.point.x) - d->s.point.x) * std::cos(ang) +
                       (double(d->e.point.y) - d->s.point.y) * std::sin(ang);
        if (ahead > 0.0)
            d->fallback = true;
    }
}

// The tangent at the end is given (FINish) and the end is a point.
void end_tangent(zarcdef* d)
{
    zarcend& s = d->s;
    if (s.on_circle && !known(s)) {
        zarcend pe{};
        pe.point = d->e.point;
        pe.state = 3;
        zarcend ps = s;
        if (!ends_tangent(&ps, &pe))
            return;
        s.point = ps.point;
    }
    double nx = std::sin(d->f), ny = -std::cos(d->f);
    double ex = double(d->e.point.x) - s.point.x, ey = double(d->e.point.y) - s.point.y;
    double dn = ex * nx + ey * ny;
    double sd = 0.0;
    if (dn > TOL) {
        nx = -nx;
        ny = -ny;
        sd = 1.0;
    } else if (dn < -TOL) {
        sd = -1.0;
    } else {
        degenerate_tangent(d, d->f);
        return;
    }
    zcoord_tag sc = ctr(s);
    double r1 = rho(s), g1 = sig(s);
    double dx = double(d->e.point.x) - sc.x, dy = double(d->e.point.y) - sc.y;
    double dl = std::hypot(dx, dy);
    if (dl <= r1 + TOL) {
        msgcode_set("UILCON");
        return;
    }
    double r = (dl * dl - r1 * r1) / (2.0 * (-sd * g1 * r1 - (dx * nx + dy * ny)));
    zcoord_tag q = xy(d->e.point.x + r * nx, d->e.point.y + r * ny);
    double k = sd * g1 * r1 / (r - sd * g1 * r1);
    s.point = xy(sc.x - (double(q.x) - sc.x) * k, sc.y - (double(q.y) - sc.y) * k);
    s.state = 3;
    d->radius = std::fabs(r);
    d->dir = sd;
    d->radius_known = true;
    d->centre = q;
    d->centre_state = 3;
}

// The tangent at the start is given (AT) and the start is a point.
void start_tangent(zarcdef* d)
{
    zarcend& e = d->e;
    if (e.on_circle && !known(e)) {
        zarcend ps{};
        ps.point = d->s.point;
        ps.state = 3;
        zarcend pe = e;
        if (!ends_tangent(&ps, &pe))
            return;
        e.point = pe.point;
    }
    const zcoord_tag& sp = d->s.point;
    double nx = std::sin(d->a), ny = -std::cos(d->a);
    double dn = (double(e.point.x) - sp.x) * nx + (double(e.point.y) - sp.y) * ny;
    double sd = 0.0;
    if (dn < -TOL) {
        nx = -nx;
        ny = -ny;
        sd = 1.0;
    } else if (dn > TOL) {
        sd = -1.0;
    } else {
        degenerate_tangent(d, d->a);
        return;
    }
    zcoord_tag ec = ctr(e);
    double r2 = rho(e), g2 = sig(e);
    double dx = double(ec.x) - sp.x, dy = double(ec.y) - sp.y;
    double dl = std::hypot(dx, dy);
    if (dl <= r2 + TOL) {
        msgcode_set("UILCON");
        return;
    }
    double r = (dl * dl - r2 * r2) / (2.0 * ((dx * nx + dy * ny) - sd * g2 * r2));
    zcoord_tag q = xy(sp.x + r * nx, sp.y + r * ny);
    double k = sd * g2 * r2 / (r - sd * g2 * r2);
    e.point = xy(ec.x - (double(q.x) - ec.x) * k, ec.y - (double(q.y) - ec.y) * k);
    e.state = 3;
    d->radius = std::fabs(r);
    d->dir = sd;
    d->radius_known = true;
    d->centre = q;
    d->centre_state = 3;
}

// FINish with an end of which only x or only y is known.
// With AT the chord runs at the start angle plus half the turn (the turn from
// AT to FINish brought into (-pi, pi]). That is the plain mean of the two
// angles while they lie less than a half turn apart; the plain mean is not
// taken, since beyond a half turn (AT 0 FINish 270, or an AT of 360 read as
// just below a full turn) it points the chord backwards, which flips the sense
// of the radius and puts the centre where the end is off the arc's circle.
void finish_partial_end(zarcdef* d)
{
    zarcend& s = d->s;
    zarcend& e = d->e;
    bool xk = e.state == 1;
    if (d->at) {
        double m = d->a + angle_pi(d->f - d->a) / 2.0;
        double c = 0.0;
        if (xk) {
            if (std::fabs(std::cos(m)) < 1e-5) {
                msgcode_set("UILCON");
                return;
            }
            e.point.y = static_cast<float>(s.point.y + std::tan(m) * (double(e.point.x) - s.point.x));
            c = (double(e.point.x) - s.point.x) / std::cos(m);
        } else {
            if (std::fabs(std::sin(m)) < 1e-5) {
                msgcode_set("UILCON");
                return;
            }
            e.point.x = static_cast<float>(s.point.x + (double(e.point.y) - s.point.y) * std::cos(m) / std::sin(m));
            c = (double(e.point.y) - s.point.y) / std::sin(m);
        }
        double h = angle_pi(d->f - d->a) / 2.0;
        if (std::fabs(h) < 1e-5) {
            msgcode_set("UILCON");
            return;
        }
        double sr = c / (2.0 * std::sin(h));
        d->dir = sr > 0.0 ? 1.0 : -1.0;
        d->radius = std::fabs(sr);
        d->radius_known = true;
        e.state = 3;
        return;
    }
    if (!d->radius_known)
        return;
    double sd = d->dir, r = d->radius;
    zcoord_tag sc = ctr(s);
    double p = std::fabs(sd * r - sig(s) * rho(s));
    if (p < TOL) {
        msgcode_set("UILCON");
        return;
    }
    // The centre's known coordinate, and the known coordinate of S'.
    double qk = xk ? e.point.x - sd * r * std::sin(d->f) : e.point.y + sd * r * std::cos(d->f);
    double sk = xk ? sc.x : sc.y;
    double u = qk - sk;
    if (std::fabs(u) > p + TOL) {
        if (d->relaxed && !s.on_circle) {
            double moved = (xk ? s.point.x : s.point.y) + sd * r;
            if (xk)
                d->centre.x = static_cast<float>(moved);
            else
                d->centre.y = static_cast<float>(moved);
            return;
        }
        msgcode_set("UILCON");
        return;
    }
    double w = 0.0;
    if (std::fabs(std::fabs(u) - p) > TOL)
        w = std::sqrt(std::max(0.0, p * p - u * u));
    double ek = xk ? e.point.x - (s.on_circle ? sc.x : s.point.x) : e.point.y - (s.on_circle ? sc.y : s.point.y);
    int odd = (sd > 0.0) + (ek > 0.0) + (!xk);
    if (odd % 2 == 1)
        w = -w;
    zcoord_tag q{};
    if (xk) {
        q = xy(qk, sc.y + w);
        e.point.y = static_cast<float>(q.y - sd * r * std::cos(d->f));
    } else {
        q = xy(sc.x + w, qk);
        e.point.x = static_cast<float>(q.x + sd * r * std::sin(d->f));
    }
    e.state = 3;
    if (s.on_circle) {
        s.point = xy(q.x + (double(sc.x) - q.x) * r / p, q.y + (double(sc.y) - q.y) * r / p);
        s.state = 3;
    }
    d->centre = q;
    d->centre_state = 3;
}

// |sweep| from the start to a point about a centre in a direction.
double sweep_from(const zcoord_tag& sp, const zcoord_tag& ep, const zcoord_tag& q, double dir)
{
    double a0 = std::atan2(double(sp.y) - q.y, double(sp.x) - q.x);
    double a1 = std::atan2(double(ep.y) - q.y, double(ep.x) - q.x);
    double ccw = angle_reduce(a1 - a0);
    return dir > 0.0 ? ccw : (ccw == 0.0 ? 0.0 : geom_2pi_d - ccw);
}

// A centre given (or on a line), a radius and a start point: the end on the
// circle by FINish or by its one known coordinate.
void centre_end_search(zarcdef* d)
{
    zarcend& s = d->s;
    zarcend& e = d->e;
    double r = d->radius;
    zcoord_tag cands[2];
    int nc = 0;
    if (d->centre_state == 3) {
        cands[nc++] = d->centre;
    } else {
        bool xline = d->centre_state == 1;
        double k = xline ? d->centre.x - s.point.x : d->centre.y - s.point.y;
        double h2 = r * r - k * k;
        if (h2 < -TOL * TOL * 4.0 && std::fabs(std::fabs(k) - r) > TOL) {
            msgcode_set("UILCON");
            return;
        }
        double h = std::fabs(std::fabs(k) - r) <= TOL ? 0.0 : std::sqrt(std::max(0.0, h2));
        for (double sgn : {-1.0, 1.0}) {
            if (nc == 1 && h == 0.0)
                break;
            cands[nc++] = xline ? xy(d->centre.x, s.point.y + sgn * h) : xy(s.point.x + sgn * h, d->centre.y);
        }
    }
    double best_score = 1e30, best_dir = 0.0;
    zcoord_tag best_q{}, best_e{};
    bool found = false;
    for (int ci = 0; ci < nc; ++ci) {
        const zcoord_tag& q = cands[ci];
        zcoord_tag ends[2];
        int ne = 0;
        double dirs[2] = {d->dir, d->dir};
        if (d->fin) {
            if (std::fabs(d->dir) > 0.5) {
                ends[ne++] = xy(q.x + d->dir * r * std::sin(d->f), q.y - d->dir * r * std::cos(d->f));
            } else {
                for (double sd : {-1.0, 1.0}) {
                    dirs[ne] = sd;
                    ends[ne++] = xy(q.x + sd * r * std::sin(d->f), q.y - sd * r * std::cos(d->f));
                }
            }
        } else {
            bool xk = e.state == 1;
            double off = xk ? e.point.x - q.x : e.point.y - q.y;
            if (std::fabs(off) > r + TOL) {
                if (!d->relaxed) {
                    msgcode_set("UILCON");
                    return;
                }
                off = off > 0.0 ? r : -r;
            }
            double h = std::sqrt(std::max(0.0, r * r - off * off));
            for (double sgn : {-1.0, 1.0}) {
                if (ne == 1 && h <= TOL)
                    break;
                ends[ne++] = xk ? xy(q.x + off, q.y + sgn * h) : xy(q.x + sgn * h, q.y + off);
            }
        }
        double score[2] = {1e30, 1e30}, sdir[2] = {0.0, 0.0};
        for (int ei = 0; ei < ne; ++ei) {
            if (d->fin || std::fabs(d->dir) > 0.5) {
                double dd = d->fin && std::fabs(d->dir) <= 0.5 ? dirs[ei] : d->dir;
                score[ei] = sweep_from(s.point, ends[ei], q, dd);
                sdir[ei] = dd;
            } else {
                for (double dd : {-1.0, 1.0}) {
                    double sc = sweep_from(s.point, ends[ei], q, dd);
                    if (sc < score[ei]) {
                        score[ei] = sc;
                        sdir[ei] = dd;
                    }
                }
            }
        }
        int pick = 0;
        if (ne == 2 && score[1] < score[0])
            pick = 1;
        double pdir = sdir[pick];
        if (!d->fin && ne == 2 && opt_given(KW_LONG)) {
            pick = 1 - pick;
            pdir = -sdir[pick];
            score[pick] = sweep_from(s.point, ends[pick], q, pdir);
        }
        if (score[pick] <= best_score) {
            best_score = score[pick];
            best_dir = pdir;
            best_q = q;
            best_e = ends[pick];
            found = true;
        }
    }
    if (!found || best_score > geom_2pi_d) {
        msgcode_set("UILCON");
        return;
    }
    d->centre = best_q;
    d->centre_state = 3;
    d->dir = best_dir;
    e.point = best_e;
    e.state = 3;
}

// The circle through start, through point and end.
void three_points(zarcdef* d)
{
    const zcoord_tag& sp = d->s.point;
    const zcoord_tag& ep = d->e.point;
    const zcoord_tag& tp = d->through;
    double ex = double(ep.x) - sp.x, ey = double(ep.y) - sp.y;
    double tx = double(tp.x) - sp.x, ty = double(tp.y) - sp.y;
    double cross = ex * ty - ey * tx;
    bool same_x = std::fabs(tx) < TOL && std::fabs(ex) < TOL;
    bool same_y = std::fabs(ty) < TOL && std::fabs(ey) < TOL;
    if (same_x || same_y || std::fabs(cross) < TOL * std::hypot(ex + tx, ey + ty)) {
        msgcode_set("UILCON");
        bool points = !d->s.on_circle && !d->e.on_circle;
        if (points) {
            double chord = std::hypot(ex, ey);
            if (chord < TOL) {
                d->fallback = std::hypot(tx, ty) < TOL;
            } else {
                double foot = (tx * ex + ty * ey) / chord;
                d->fallback = foot >= -TOL && foot <= chord + TOL;
            }
        }
        return;
    }
    // Centre from the perpendicular bisectors.
    double det = 2.0 * (ex * ty - ey * tx);
    double e2 = ex * ex + ey * ey, t2 = tx * tx + ty * ty;
    double cx = (ty * e2 - ey * t2) / det;
    double cy = (ex * t2 - tx * e2) / det;
    d->centre = xy(sp.x + cx, sp.y + cy);
    d->centre_state = 3;
    d->radius = std::hypot(cx, cy);
    d->radius_known = true;
    d->dir = cross > 0.0 ? -1.0 : 1.0;
}

// The centres on the line x = c (y = c with swap) whose distances from c1
// and c2 differ by delta (|Q - c1| - |Q - c2| = delta); up to two.
int centres_on_axis(double c, const zcoord_tag& p1, const zcoord_tag& p2, bool swap, double delta, zcoord_tag* out)
{
    const double x1 = swap ? p1.y : p1.x, y1 = swap ? p1.x : p1.y;
    const double x2 = swap ? p2.y : p2.x, y2 = swap ? p2.x : p2.y;
    const double a2 = (c - x1) * (c - x1), b2 = (c - x2) * (c - x2);
    const double alpha = 2.0 * (y2 - y1);
    const double beta = a2 - b2 - delta * delta + y1 * y1 - y2 * y2;
    double roots[2];
    int n = 0;
    // Squared once: (alpha*y + beta)^2 = 4 delta^2 |Q - c2|^2.
    const double qa = alpha * alpha - 4.0 * delta * delta;
    const double qb = 2.0 * alpha * beta + 8.0 * delta * delta * y2;
    const double qc = beta * beta - 4.0 * delta * delta * (y2 * y2 + b2);
    if (std::fabs(delta) < 1e-12) {
        if (std::fabs(alpha) < 1e-12)
            return 0;
        roots[n++] = -beta / alpha;
    } else if (std::fabs(qa) < 1e-12) {
        if (std::fabs(qb) < 1e-12)
            return 0;
        roots[n++] = -qc / qb;
    } else {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc < -1e-9 * std::max(1.0, qb * qb))
            return 0;
        const double sq = std::sqrt(std::max(0.0, disc));
        roots[n++] = (-qb - sq) / (2.0 * qa);
        if (sq > 0.0)
            roots[n++] = (-qb + sq) / (2.0 * qa);
    }
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const zcoord_tag q = swap ? xy(roots[i], c) : xy(c, roots[i]);
        // Squaring let in the other branch: keep the roots of the equation itself.
        if (std::fabs(dist(q, p1) - dist(q, p2) - delta) <= 1e-3)
            out[kept++] = q;
    }
    return kept;
}

// Centre on an axis: both ends known points or on circles and only the
// centre's x (or y) given. For each direction (clockwise first) the centres
// on that line whose distances from the ends' circles fit one radius; the
// shortest arc wins.
void centre_on_axis(zarcdef* d)
{
    const zcoord_tag c1 = ctr(d->s), c2 = ctr(d->e);
    const double r1 = rho(d->s), r2 = rho(d->e), g1 = sig(d->s), g2 = sig(d->e);
    const bool swap = d->centre_state == 2;
    const double c = swap ? d->centre.y : d->centre.x;
    bool found = false;
    double best_len = 0.0, best_r = 0.0, best_dir = 0.0;
    zcoord_tag best_q{}, best_t1{}, best_t2{};
    for (double sd : {-1.0, 1.0}) {
        const double k1 = sd * g1 * r1, k2 = sd * g2 * r2;
        zcoord_tag qs[2];
        const int n = centres_on_axis(c, c1, c2, swap, k2 - k1, qs);
        for (int i = 0; i < n; ++i) {
            const double a = dist(qs[i], c1), b = dist(qs[i], c2);
            const double r = a + k1;
            if (r <= TOL || a < 1e-9 || b < 1e-9)
                continue;
            const zcoord_tag t1 = xy(c1.x + (double(c1.x) - qs[i].x) * k1 / a, c1.y + (double(c1.y) - qs[i].y) * k1 / a);
            const zcoord_tag t2 = xy(c2.x + (double(c2.x) - qs[i].x) * k2 / b, c2.y + (double(c2.y) - qs[i].y) * k2 / b);
            const double len = sweep_from(t1, t2, qs[i], sd) * r;
            if (!found || len < best_len) {
                found = true;
                best_len = len;
                best_r = r;
                best_dir = sd;
                best_q = qs[i];
                best_t1 = t1;
                best_t2 = t2;
            }
        }
    }
    if (!found) {
        msgcode_set("UILCON");
        return;
    }
    d->centre = best_q;
    d->centre_state = 3;
    d->radius = best_r;
    d->radius_known = true;
    d->dir = best_dir;
    d->s.point = best_t1;
    d->s.state = 3;
    d->e.point = best_t2;
    d->e.state = 3;
}

// The circle through p and t touching the circle (c, rho) of sense g: its
// centre on the bisector of p and t, from the quadratic of the two touching
// positions. Gives the centre, radius, the touching point and the direction;
// false when there is no real root ("UILCON" is the caller's).
bool circle_through_touching(const zcoord_tag& p, const zcoord_tag& t, const zcoord_tag& c, double rho, double g,
                             zcoord_tag* q, double* r, zcoord_tag* touch, double* dir)
{
    const double mx = (double(p.x) + t.x) / 2, my = (double(p.y) + t.y) / 2;
    const double hx = (double(t.x) - p.x) / 2, hy = (double(t.y) - p.y) / 2;
    const double h = std::hypot(hx, hy);
    if (h < 1e-9)
        return false;
    const double nx = -hy / h, ny = hx / h;   // left of the way from p to t
    const double dx = mx - c.x, dy = my - c.y;
    const double e0 = dx * dx + dy * dy - h * h - rho * rho, e1 = 2 * (nx * dx + ny * dy);
    const double qa = e1 * e1 - 4 * rho * rho, qb = 2 * e0 * e1, qc = e0 * e0 - 4 * rho * rho * h * h;
    if (std::fabs(qa) < TOL)
        return false;
    double disc = qb * qb - 4 * qa * qc;
    if (disc < 0 && (-disc < 5e-6 * std::fabs(qc) || std::fabs(disc) < 1e-6 * std::fabs(qb)))
        disc = 0;
    if (disc < 0)
        return false;
    const double sq = std::sqrt(disc);
    double roots[2] = {(-qb - sq) / (2 * qa), (-qb + sq) / (2 * qa)};
    if (roots[1] < roots[0])
        std::swap(roots[0], roots[1]);
    const bool positive = g > 0;
    for (int i = 0; i < 2; ++i) {
        const zcoord_tag cq = xy(mx + roots[i] * nx, my + roots[i] * ny);
        const double rr = std::hypot(h, roots[i]);
        const double cd = dist(cq, c);
        const bool inner = std::fabs(cd - std::fabs(rr - rho)) < std::fabs(cd - (rr + rho));
        // The touching point: on the line of centres at distance r from the centre.
        double ux = cd > 1e-12 ? (double(c.x) - cq.x) / cd : 1.0, uy = cd > 1e-12 ? (double(c.y) - cq.y) / cd : 0.0;
        if (inner && rho > rr) {
            ux = -ux;
            uy = -uy;
        }
        const zcoord_tag k = xy(cq.x + rr * ux, cq.y + rr * uy);
        const bool left = (double(t.x) - p.x) * (double(k.y) - p.y) - (double(t.y) - p.y) * (double(k.x) - p.x) > 0;
        const bool wanted = inner == positive;
        if (i == 0 && left != wanted)
            continue;
        *q = cq;
        *r = rr;
        *touch = k;
        *dir = wanted ? 1.0 : -1.0;
        return true;
    }
    return false;
}

// THRough with an end on a circle: the arc through the through point that
// touches the circle(s); with both ends on circles the touching point on the
// smaller one is refined, at most 11 passes.
// When the start's circle is the larger, the arc is sought from the end
// back to the start and its direction negated afterwards. Travelled
// backwards each circle is met from its other side, so its sense is negated
// for the search too; with the senses as given, a start circle of positive
// sense would end up on the arc's right (and the arc differ from the one
// drawn from the other end towards that circle).
void through_touching(zarcdef* d)
{
    bool swapped = std::fabs(sig(d->s) * rho(d->s)) > std::fabs(sig(d->e) * rho(d->e));
    zarcend& work = swapped ? d->s : d->e;
    zarcend& other = swapped ? d->e : d->s;
    const double turn = swapped ? -1.0 : 1.0;
    const zcoord_tag t = d->through;
    zcoord_tag p = other.point;
    if (other.on_circle) {
        const double dd = dist(other.centre, t);
        p = dd > 1e-9 ? xy(other.centre.x + (double(t.x) - other.centre.x) * other.radius / dd,
                           other.centre.y + (double(t.y) - other.centre.y) * other.radius / dd)
                      : other.centre;
    }
    zcoord_tag q{}, k{};
    double r = 0.0, dir = 0.0;
    for (int pass = 0; pass < 11; ++pass) {
        if (!circle_through_touching(p, t, work.centre, work.radius, turn * work.sense, &q, &r, &k, &dir)) {
            msgcode_set("UILCON");
            return;
        }
        if (!other.on_circle)
            break;
        // The smaller circle's point on the line of centres. The arc runs on
        // with the circle's sense only when it touches the circle from
        // inside (the circle within the arc's) exactly when the arc's
        // direction equals that sense, as with a radius given: so the far
        // side of the circle when they agree, else the near side. Taken from
        // the sense alone, an arc turning clockwise met the circle against
        // its sense, and the answer changed when the drawing was mirrored.
        const double cd = dist(q, other.centre);
        if (cd < 1e-9)
            break;
        double s = turn * other.sense * dir > 0 ? 1.0 : -1.0;
        const zcoord_tag np = xy(other.centre.x + s * (double(other.centre.x) - q.x) * other.radius / cd,
                                 other.centre.y + s * (double(other.centre.y) - q.y) * other.radius / cd);
        const double moved = dist(np, p);
        p = np;
        if (moved < TOL)
            break;
    }
    other.point = p;
    other.state = 3;
    work.point = k;
    work.state = 3;
    d->centre = q;
    d->centre_state = 3;
    d->radius = r;
    d->radius_known = true;
    d->dir = swapped ? -dir : dir;
}

// THROARC: the carrier of a given line or arc through both ends.
void through_arc(zarcdef* d)
{
    if (!known(d->e)) {
        msgcode_set("UILUND");
        return;
    }
    d->count += 1;
    zgeomline_tag g{};
    bool construction = false;
    zitemref ref{};
    opt_get_line_item(opt_first_value(KW_THROARC), opt_text_or_none(KW_THROARC), true, &g, &construction, &ref);
    if (!msgcode_ok())
        return;
    if (g.radius < 0.0f) {
        msgcode_set("UILCON");   // a straight carrier cannot hold an arc
        return;
    }
    double r = g.radius;
    if (std::fabs(dist(g.centre, d->s.point) - r) > TOL || std::fabs(dist(g.centre, d->e.point) - r) > TOL) {
        msgcode_set("UILCON");
        return;
    }
    double sense = g.sweep >= 0.0f ? 1.0 : -1.0;
    if (opt_given(KW_LEFT))
        sense = -sense;
    d->centre = g.centre;
    d->centre_state = 3;
    d->radius = r;
    d->radius_known = true;
    d->dir = sense;
}

// A radius and two ends (points or circles to touch).
void radius_two_ends(zarcdef* d)
{
    zcoord_tag c1 = ctr(d->s), c2 = ctr(d->e);
    double r1 = rho(d->s), r2 = rho(d->e), g1 = sig(d->s), g2 = sig(d->e);
    double sd = d->dir, r = d->radius;
    double x = dist(c1, c2);
    double d1 = r1 - sd * g1 * r, d2 = r2 - sd * g2 * r;
    bool trying = doc_trying();
    if (x < TOL && !(trying && r1 <= TOL && r2 <= TOL)) {
        msgcode_set("UILCON");
        return;
    }
    if ((r2 > r1 + x - TOL && g2 * sd < 0.0) || (r1 > r2 + x - TOL && g1 * sd < 0.0) ||
        x - TOL > std::fabs(d1) + std::fabs(d2) || (!trying && (std::fabs(d1) < TOL || std::fabs(d2) < TOL))) {
        msgcode_set("UILCON");
        return;
    }
    double ux = x > 0.0 ? (double(c2.x) - c1.x) / x : 1.0, uy = x > 0.0 ? (double(c2.y) - c1.y) / x : 0.0;
    double nx = -uy, ny = ux;
    bool lng = opt_given(KW_LONG);
    bool negate = false;
    if (x < r1 + r2 + TOL) {
        bool nested = r2 + TOL > x + r1 || r1 + TOL > x + r2;
        negate = nested ? sd > 0.0 : (lng != (g1 * g2 * sd < 0.0));
    } else {
        negate = lng != (sd < 0.0);
    }
    if (negate) {
        nx = -nx;
        ny = -ny;
    }
    double t = x > 0.0 ? (d1 * d1 + x * x - d2 * d2) / (2.0 * x) : 0.0;
    double h = 0.0;
    if (std::fabs(std::fabs(d1) - std::fabs(t)) > TOL) {
        if (std::fabs(d1) < std::fabs(t) - TOL) {
            msgcode_set("UILCON");
            return;
        }
        h = std::sqrt(std::max(0.0, d1 * d1 - t * t));
    }
    zcoord_tag q = xy(c1.x + t * ux + h * nx, c1.y + t * uy + h * ny);
    if (r1 >= TOL) {
        d->s.point = xy(c1.x + (double(q.x) - c1.x) * r1 / d1, c1.y + (double(q.y) - c1.y) * r1 / d1);
        d->s.state = 3;
    }
    if (r2 >= TOL) {
        d->e.point = xy(c2.x + (double(q.x) - c2.x) * r2 / d2, c2.y + (double(q.y) - c2.y) * r2 / d2);
        d->e.state = 3;
    }
    d->centre = q;
    d->centre_state = 3;
}

// Tangent direction at a point of an arc travelled in a direction.
double arc_tangent_dir(const zcoord_tag& q, const zcoord_tag& p, double dir)
{
    return std::atan2(double(p.y) - q.y, double(p.x) - q.x) + dir * geom_half_pi;
}

void arc_form(bool from_pair)
{
    zarcdef d;
    float f = doc_unit_factor();
    read_start(&d.s);
    if (msgcode_ok())
        read_end(&d.e, &d.s, &d.count);
    if (!msgcode_ok())
        return;
    zdoc_tag* doc = current_doc_get();
    d.relaxed = opt_given(KW_RELAX) || (doc && doc->flag2);
    bool move = opt_given(KW_MOVE);
    if (!move)
        lines_room_check(1 + d.s.on_circle + d.e.on_circle);
    if (!msgcode_ok())
        return;
    bool pair = opt_given(KW_SC) || opt_given(KW_CS);
    bool rad = opt_given(KW_RADIUS), dia = opt_given(KW_DIAMETER);
    if (rad || dia) {
        double v = rad ? opt_get_length(KW_RADIUS, f) : 0.5 * opt_get_length(KW_DIAMETER, f);
        if (!msgcode_ok())
            return;
        d.count = rad && dia ? 10 : d.count + 1;
        d.dir = v > 0.0 ? 1.0 : -1.0;
        d.radius = std::fabs(v);
        d.radius_known = true;
    }
    if (opt_given(KW_AT) && !pair) {
        d.a = read_angle(KW_AT);
        if (!msgcode_ok())
            return;
        d.at = true;
        if (d.s.on_circle && !known(d.s))
            circle_point_at(&d.s, d.a);
        d.count += 1;
    }
    if (opt_given(KW_FINISH) && !pair) {
        d.f = read_angle(KW_FINISH);
        if (!msgcode_ok())
            return;
        d.fin = true;
        if (d.e.on_circle && !known(d.e))
            circle_point_at(&d.e, d.f);
        d.count += 1;
    }
    bool centre_opt = opt_given(KW_CENTER) || opt_given(KW_CENTERX) || opt_given(KW_CENTERY);
    if (opt_given(KW_CIRCLE)) {
        d.count += 1;
        d.e = d.s;
        d.e.on_circle = 0;
        if (centre_opt)
            d.count = -10;
    }
    if (msgcode_ok() && (known(d.s) || d.s.on_circle) && known(d.e) && d.fin && !d.radius_known)
        end_tangent(&d);
    // The start may be a point or a circle still to be touched: with a radius
    // the arc's centre is found from the circle's centre and the start then
    // becomes the touching point.
    if (msgcode_ok() && d.fin && (d.e.state == 1 || d.e.state == 2) && (known(d.s) || d.s.on_circle))
        finish_partial_end(&d);
    // A start on a circle has its point from AT by now, so it starts the
    // tangent arc as a fixed point does (and is trimmed there afterwards).
    if (msgcode_ok() && known(d.s) && (known(d.e) || d.e.on_circle) && d.at && !d.radius_known)
        start_tangent(&d);
    if (msgcode_ok() && d.at && known(d.s) && d.radius_known && d.centre_state != 3) {
        double sd = std::fabs(d.dir) > 0.5 ? d.dir : 1.0;
        d.centre = xy(d.s.point.x - d.radius * sd * std::sin(d.a), d.s.point.y + d.radius * sd * std::cos(d.a));
        d.centre_state = 3;
    }
    if (msgcode_ok() && centre_opt) {
        zcoord_tag c{};
        if (opt_given(KW_CENTER)) {
            opt_get_point(KW_CENTER, f, &c);
            d.centre = c;
            d.centre_state = 3;
            d.count += 2;
            zcoord_tag sc = ctr(d.s);
            double dd = dist(sc, c) - rho(d.s);
            if (!d.radius_known) {
                d.radius = dd;
                d.radius_known = true;
            } else if (std::fabs(dd - d.radius) < TOL) {
                d.count -= 1;
            }
        } else if (opt_given(KW_CENTERX)) {
            d.centre.x = opt_get_length(KW_CENTERX, f);
            d.centre_state = 1;
            d.count += 1;
        } else {
            d.centre.y = opt_get_length(KW_CENTERY, f);
            d.centre_state = 2;
            d.count += 1;
        }
    }
    if (msgcode_ok() && opt_given(KW_THROUGH)) {
        opt_get_point(KW_THROUGH, f, &d.through);
        d.through_given = true;
        d.count += 1;
    }
    if (msgcode_ok() && d.centre_state != 0 && d.radius_known && known(d.s) && !known(d.e) &&
        (d.e.state == 1 || d.e.state == 2 || d.fin))
        centre_end_search(&d);
    bool ends_ok = (known(d.s) || d.s.on_circle) && (known(d.e) || d.e.on_circle);
    // The centre on an axis is sought whatever else is given (a radius or a
    // through point makes the statement over-determined, reported at the end,
    // or a construction that fails first).
    if (msgcode_ok() && (d.centre_state == 1 || d.centre_state == 2) && ends_ok)
        centre_on_axis(&d);
    // The circle through three points is sought only while no centre is
    // known: with a centre given as well the statement is over-determined,
    // and three points on one line would otherwise fall back to a straight
    // line with no code, passing by the count that refuses it.
    if (msgcode_ok() && d.through_given && known(d.s) && known(d.e) && d.centre_state != 3)
        three_points(&d);
    if (msgcode_ok() && d.centre_state != 3 && ends_ok) {
        if (opt_given(KW_THROARC))
            through_arc(&d);
        else if (d.through_given && (d.s.on_circle || d.e.on_circle))
            through_touching(&d);
        else if (d.radius_known && std::fabs(d.dir) > 0.5 && !d.through_given)
            radius_two_ends(&d);
    }
    if (msgcode_ok() && d.centre_state == 3 && d.e.state == 0 && !d.e.on_circle && d.radius_known && !d.fin) {
        double sd = std::fabs(d.dir) > 0.5 ? d.dir : 1.0;
        d.dir = sd;
        double a = d.at ? d.a : 0.0;
        d.s.point = xy(d.centre.x + sd * d.radius * std::sin(a), d.centre.y - sd * d.radius * std::cos(a));
        d.s.state = 3;
        d.e = d.s;
        d.e.on_circle = 0;
        d.full = true;
        d.count = opt_given(KW_FROM) ? 4 : 3;
    }
    if (d.fallback) {
        msgcode_clear();
        line_item_add(&d.s.point, &d.e.point);
        return;
    }
    if (!msgcode_ok())
        return;
    if (!d.radius_known || d.centre_state != 3 || !known(d.s) || !known(d.e) || d.count < 3) {
        msgcode_set("UILUND");
        return;
    }
    if (d.count > 3) {
        msgcode_set("UILDEF");
        return;
    }
    if (std::fabs(d.dir) < 0.5)
        d.dir = 1.0;
    if (coord_too_big(d.s.point) || coord_too_big(d.e.point) || coord_too_big(d.centre)) {
        msgcode_set("UILSIZ");
        return;
    }
    bool full = d.full || opt_given(KW_CIRCLE);
    if (move) {
        move_options_check();
        if (!msgcode_ok())
            return;
        if (opt_given(KW_REVERSE))
            view_move(d.s.point, arc_tangent_dir(d.centre, d.s.point, -d.dir), -1.0);
        else
            view_move(d.e.point, arc_tangent_dir(d.centre, d.e.point, d.dir), -1.0);
        // Option 54 (CP) moves on to the centre, as after a drawn arc.
        if (opt_given(KW_CP)) {
            zview_tag* v = current_view_get();
            if (v)
                v->cur_point = d.centre;
        }
        return;
    }
    if (opt_given(KW_REVERSE)) {
        swap_ends(&d.s, &d.e);
        d.dir = -d.dir;
    }
    arcend_circle_trim(&d.s, true);
    if (msgcode_ok())
        arc_item_add(&d.s.point, &d.e.point, &d.centre, static_cast<float>(d.radius),
                     static_cast<float>(d.dir), full, true);
    if (msgcode_ok())
        arcend_circle_trim(&d.e, false);
    // Option 54 (CP): the view's current position becomes the arc's centre.
    if (msgcode_ok() && opt_given(KW_CP)) {
        zview_tag* v = current_view_get();
        if (v)
            v->cur_point = d.centre;
    }
    (void)from_pair;
}

// ---- Tangent pair (SC: line then arc; CS: arc then line)

// Solves the pair as SC from s to e; false (and a code) when it fails.
// rerun is set when the final construction with a radius failed.
bool pair_solve(zarcdef* d, double m, bool has_radius, zcoord_tag* j, zcoord_tag* q, double* mm, bool* rerun)
{
    zarcend& s = d->s;
    zarcend& e = d->e;
    double r = d->radius;
    if (!has_radius) {
        double a = d->a, f = d->f;
        double vx = double(e.point.x) - s.point.x, vy = double(e.point.y) - s.point.y;
        if (d->relaxed && vx * std::cos(a) + vy * std::sin(a) < 0.0)
            a += geom_pi_d;
        double ux = std::cos(a), uy = std::sin(a), nx = -std::sin(a), ny = std::cos(a);
        double wx = std::cos(f), wy = std::sin(f);
        double k = std::sin(f - a);
        double vn = vx * nx + vy * ny, vu = vx * ux + vy * uy, vw = vx * wx + vy * wy;
        if (std::fabs(k) > PAIR_EPS) {
            double p = vn * std::cos(f - a) - k * vu;
            double qq = (vx * vx + vy * vy) * k - 2.0 * vn * vw;
            double disc = p * p - k * qq;
            double D = 0.0;
            if (disc > PAIR_EPS) {
                double sq = std::sqrt(disc);
                D = vn * (wx * nx + wy * ny) * k > 0.0 ? (-p - sq) / k : (sq - p) / k;
            } else if (disc >= -PAIR_EPS) {
                D = -p / k;
            } else {
                msgcode_set("UILCON");
                return false;
            }
            if (std::fabs(D) <= TOL)
                D = 0.0;
            else if (D < -TOL) {
                msgcode_set("UILCON");
                return false;
            }
            double rs = (vw - D * (ux * wx + uy * wy)) / k;
            if (rs > TOL)
                *mm = 1.0;
            else if (rs < -TOL)
                *mm = -1.0;
            else {
                msgcode_set("UILCON");
                return false;
            }
            d->radius = std::fabs(rs);
            *j = xy(s.point.x + D * ux, s.point.y + D * uy);
            *q = xy(j->x + rs * nx, j->y + rs * ny);
        } else if (ux * wx + uy * wy < 0.0) {
            double t = vu;
            if (std::fabs(t) < TOL)
                t = 0.0;
            *j = xy(s.point.x + t * ux, s.point.y + t * uy);
            *q = xy((double(j->x) + e.point.x) / 2.0, (double(j->y) + e.point.y) / 2.0);
            *mm = vn > 0.0 ? 1.0 : -1.0;
            d->radius = dist(*j, *q);
            if (t < 0.0 || d->radius < TOL) {
                msgcode_set("UILCON");
                return false;
            }
        } else {
            msgcode_set("UILCON");
            return false;
        }
        return true;
    }
    *mm = m;
    if (d->fin) {
        *q = xy(e.point.x - m * r * std::sin(d->f), e.point.y + m * r * std::cos(d->f));
        zcoord_tag sc = ctr(s), t1{}, t2{};
        if (!circles_common_tangent(&sc, sig(s) * rho(s), q, m * r, &t1, &t2)) {
            *rerun = true;
            return false;
        }
        if (s.on_circle && !known(s)) {
            s.point = t1;
            s.state = 3;
        }
        *j = t2;
        return true;
    }
    // A start angle: the line leaves the start along it.
    double a = d->a;
    double ux = std::cos(a), uy = std::sin(a);
    double nx = -m * std::sin(a), ny = m * std::cos(a);
    zcoord_tag ec = ctr(e);
    double ee = r - sig(e) * m * rho(e);
    bool ok = std::fabs(ee) >= TOL;
    double D = 0.0;
    if (ok) {
        double cx = double(ec.x) - s.point.x, cy = double(ec.y) - s.point.y;
        double cu = cx * ux + cy * uy, cn = cx * nx + cy * ny;
        double c0 = cx * cx + cy * cy + r * r - ee * ee - 2.0 * r * cn;
        double disc = cu * cu - c0;
        if (disc < -PAIR_EPS) {
            ok = false;
        } else {
            D = std::fabs(disc) <= PAIR_EPS ? cu : cu - std::sqrt(disc);
            if (D < -TOL)
                ok = false;
            else if (std::fabs(D) <= TOL)
                D = 0.0;
        }
    }
    if (ok) {
        *j = xy(s.point.x + D * ux, s.point.y + D * uy);
        *q = xy(j->x + r * nx, j->y + r * ny);
        if (e.on_circle && !known(e)) {
            double k = sig(e) * m * rho(e) / ee;
            e.point = xy(ec.x - (double(q->x) - ec.x) * k, ec.y - (double(q->y) - ec.y) * k);
            e.state = 3;
        }
        return true;
    }
    if (d->relaxed && known(e) && r <= dist(s.point, e.point) / 2.0) {
        zcoord_tag t1{}, t2{};
        if (circles_common_tangent(&s.point, 0.0, &e.point, m * 2.0 * r, &t1, &t2)) {
            *j = t2;
            *q = xy((double(j->x) + e.point.x) / 2.0, (double(j->y) + e.point.y) / 2.0);
            msgcode_clear();
            return true;
        }
        msgcode_clear();
    }
    msgcode_set("UILCON");
    *rerun = true;
    return false;
}

void pair_form(bool* rerun)
{
    *rerun = false;
    bool sc = opt_given(KW_SC), cs = opt_given(KW_CS);
    if ((sc && cs) || opt_given(KW_CENTER) || opt_given(KW_CENTERX) || opt_given(KW_CENTERY) ||
        opt_given(KW_CIRCLE) || opt_given(KW_DIAMETER)) {
        msgcode_set("UIFDEF");
        return;
    }
    zarcdef d;
    float f = doc_unit_factor();
    read_start(&d.s);
    if (msgcode_ok())
        read_end(&d.e, &d.s, &d.count);
    if (!msgcode_ok())
        return;
    if (d.e.state == 1 || d.e.state == 2) {
        msgcode_set("UILUND");
        return;
    }
    zdoc_tag* doc = current_doc_get();
    d.relaxed = opt_given(KW_RELAX) || (doc && doc->flag2);
    bool move = opt_given(KW_MOVE);
    if (!move)
        lines_room_check(2 + d.s.on_circle + d.e.on_circle);
    if (opt_given(KW_AT) && msgcode_ok()) {
        d.a = read_angle(KW_AT);
        d.at = true;
        if (d.s.on_circle && !known(d.s))
            circle_point_at(&d.s, d.a);
        d.count += 1;
    }
    if (opt_given(KW_FINISH) && msgcode_ok()) {
        d.f = read_angle(KW_FINISH);
        d.fin = true;
        if (d.e.on_circle && !known(d.e))
            circle_point_at(&d.e, d.f);
        d.count += 1;
    }
    double m = 0.0;
    bool has_radius = opt_given(KW_RADIUS);
    if (has_radius && msgcode_ok()) {
        double v = opt_get_length(KW_RADIUS, f);
        m = v > 0.0 ? 1.0 : -1.0;
        d.radius = std::fabs(v);
        d.count += 1;
    }
    if (!msgcode_ok())
        return;
    if (d.count < 4) {
        msgcode_set("UILUND");
        return;
    }
    if (d.count > 4) {
        msgcode_set("UILDEF");
        return;
    }
    if (cs) {
        turn_ends(&d.s, &d.e);
        m = -m;
        double a = d.a, fin = d.f;
        d.a = angle_reduce(fin + geom_pi_d);
        d.f = angle_reduce(a + geom_pi_d);
        std::swap(d.at, d.fin);
    }
    if (!has_radius && !(d.at && d.fin)) {
        msgcode_set("UILUND");
        return;
    }
    if (!(known(d.s) || d.s.on_circle) || !(known(d.e) || d.e.on_circle)) {
        msgcode_set("UILUND");
        return;
    }
    zcoord_tag j{}, q{};
    double mm = m;
    if (has_radius && !d.fin && d.s.on_circle && !known(d.s)) {
        msgcode_set("UILUND");
        return;
    }
    if (!pair_solve(&d, m, has_radius, &j, &q, &mm, rerun))
        return;
    if (!known(d.s) || !known(d.e)) {
        msgcode_set("UILUND");
        return;
    }
    if (coord_too_big(d.s.point) || coord_too_big(d.e.point)) {
        msgcode_set("UILSIZ");
        return;
    }
    // The pieces from p0 to p1: line first (SC order) or arc first.
    zarcend p0 = d.s, p1 = d.e;
    bool line_first = true;
    double dir = mm;
    if (cs) {
        turn_ends(&p0, &p1);
        line_first = false;
        dir = -dir;
    }
    if (move) {
        move_options_check();
        if (!msgcode_ok())
            return;
        if (opt_given(KW_REVERSE)) {
            float dd = 0.0f, ang = 0.0f;
            if (line_first)
                point_polar_to(&j, &p0.point, &dd, &ang);
            else
                ang = static_cast<float>(arc_tangent_dir(q, p0.point, -dir));
            view_move(p0.point, ang, -1.0);
        } else {
            float dd = 0.0f, ang = 0.0f;
            if (line_first)
                ang = static_cast<float>(arc_tangent_dir(q, p1.point, dir));
            else
                point_polar_to(&j, &p1.point, &dd, &ang);
            view_move(p1.point, ang, -1.0);
        }
        return;
    }
    if (opt_given(KW_REVERSE)) {
        swap_ends(&p0, &p1);
        line_first = !line_first;
        dir = -dir;
    }
    zgeomline_tag first{}, second{};
    float r = static_cast<float>(d.radius);
    if (line_first) {
        seg_set_line(&first, &p0.point, &j);
        arc_seg_make(&j, &p1.point, &q, r, static_cast<float>(dir), false, &second);
    } else {
        arc_seg_make(&p0.point, &j, &q, r, static_cast<float>(dir), false, &first);
        seg_set_line(&second, &j, &p1.point);
    }
    arcend_circle_trim(&p0, true);
    if (!msgcode_ok())
        return;
    zitem* items[2] = {nullptr, nullptr};
    const zgeomline_tag* segs[2] = {&first, &second};
    for (int i = 0; i < 2 && msgcode_ok(); ++i) {
        item_new(&items[i], TLINE);
        item_attrs_from_options(doc, items[i]);
        item_as_line(items[i])->seg = *segs[i];
        if (msgcode_ok() && segs[i]->radius < 0.0f)
            line_bridges_from_options(doc, items[i]);
    }
    if (!msgcode_ok()) {
        item_free(&items[0]);
        item_free(&items[1]);
        return;
    }
    if (opt_given(KW_ITEMREF)) {
        // The section keeps the lines its items carry: the two pieces take
        // lines 1 and 2 in drawing order, as the other labelled shapes do,
        // so that each can be named (a new item carries line 0, no line).
        items[0]->line = 100;
        items[1]->line = 200;
        items[0]->link = items[1];
        zitemtree* section = line_insert_noted("SC", items[0], 0, true);
        if (section && msgcode_ok())
            view_move(second.end, seg_end_angle(&second), second.length);
    } else {
        for (int i = 0; i < 2 && msgcode_ok(); ++i) {
            if (seg_item_insert(items[i], segs[i]) && msgcode_ok_or_warning())
                change_note_new_view_line(doc, items[i]->line);
        }
        item_free(&items[0]);
        item_free(&items[1]);
    }
    if (msgcode_ok())
        arcend_circle_trim(&p1, false);
}

}  // namespace

bool circles_common_tangent(const zcoord_tag* c1, double sr1, const zcoord_tag* c2, double sr2,
                            zcoord_tag* t1, zcoord_tag* t2)
{
    double dx = double(c2->x) - c1->x, dy = double(c2->y) - c1->y;
    double d = std::hypot(dx, dy);
    double dr = sr2 - sr1;
    if (d < TOL || std::fabs(dr) > d + TOL) {
        msgcode_set("UILCON");
        return false;
    }
    double ratio = std::max(-1.0, std::min(1.0, dr / d));
    double psi = std::atan2(dy, dx) + std::acos(ratio);
    double nx = std::cos(psi), ny = std::sin(psi);
    *t1 = xy(c1->x - sr1 * nx, c1->y - sr1 * ny);
    *t2 = xy(c2->x - sr2 * nx, c2->y - sr2 * ny);
    return true;
}

int arc_touching_two_circles(const zcoord_tag* c1, double sr1, const zcoord_tag* c2, double sr2,
                             const zcoord_tag* through, zgeomline_tag* seg)
{
    zarcdef d;
    zarcend* ends[2] = {&d.s, &d.e};
    const zcoord_tag* centres[2] = {c1, c2};
    const double radii[2] = {sr1, sr2};
    for (int i = 0; i < 2; ++i) {
        zarcend& e = *ends[i];
        e = zarcend{};
        e.centre = *centres[i];
        if (std::fabs(radii[i]) < TOL) {
            e.point = *centres[i];
            e.state = 3;
        } else {
            e.on_circle = 1;
            e.centre = *centres[i];
            e.radius = static_cast<float>(std::fabs(radii[i]));
            e.sense = radii[i] > 0.0 ? 1 : -1;
        }
    }
    d.through = *through;
    d.through_given = true;
    through_touching(&d);
    if (!msgcode_ok()) {
        msgcode_clear();
        return 0;
    }
    *seg = zgeomline_tag{};
    seg->start = d.s.point;
    seg->end = d.e.point;
    seg->centre = d.centre;
    seg->radius = static_cast<float>(d.radius);
    seg->sweep = static_cast<float>(geom_pi_d * (d.dir < 0.0 ? -1.0 : 1.0));
    arc_recompute(seg);
    seg->length = std::fabs(seg->sweep) * seg->radius;
    // Each circle is touched when the centre distance is the radius plus or
    // minus that circle's radius.
    for (int i = 0; i < 2; ++i) {
        const double cd = dist(seg->centre, *centres[i]);
        const double rr = seg->radius, ro = std::fabs(radii[i]);
        if (std::fabs(cd - (rr + ro)) > TOL && std::fabs(cd - std::fabs(rr - ro)) > TOL)
            return 0;
    }
    return 1;
}

void arcend_circle_trim(const zarcend* end, bool is_start)
{
    if (!end->on_circle)
        return;
    if (end->line == 0) {
        arc_item_add(&end->point, &end->point, &end->centre, end->radius, end->sense, true, false);
        return;
    }
    // Option 143 (KEEp) leaves a circle item as it is.
    if (opt_given(KW_KEEP))
        return;
    zitem* item = nullptr;
    section_line_item_get(&end->section, end->line, &item);
    if (!msgcode_ok() || !item) {
        item_free(&item);
        return;
    }
    if (item->kind != TLINE) {
        item_free(&item);   // a construction circle stays as it is
        return;
    }
    zdoc_tag* doc = current_doc_get();
    change_note_old_line(doc, &end->section, end->line);
    item_display(&end->section, item);
    zgeomline_tag& g = item_as_line(item)->seg;
    if (is_start)
        g.end = end->point;
    else
        g.start = end->point;
    if (point_same(&g.start, &g.end))
        g.sweep = 0.0f;
    else
        arc_set_sweep(&g, end->sense);
    g.length = std::fabs(g.sweep) * g.radius;
    itemref_replace_item(item, &end->section);
}

void linearc_statement()
{
    bool arc_kw = false;
    for (int k : {KW_ARC, KW_RADIUS, KW_DIAMETER, KW_CENTER, KW_CENTERX, KW_CENTERY, KW_CIRCLE, KW_THROUGH,
                  KW_THROARC, KW_SC, KW_CS})
        arc_kw = arc_kw || opt_given(k);
    if (!arc_kw) {
        // Every over-determination of the line form, a start given twice
        // (FROm with FCC or FCN, FCC with FCN) included, is reported as the
        // line form's own code.
        line_form();
        if (msgcode_is("UILDEF"))
            msgcode_set("UILLDF");
    } else if (opt_given(KW_LENGTH) || opt_given(KW_TOLINE)) {
        msgcode_set("UIKCON");
    } else if (!opt_given(KW_SC) && !opt_given(KW_CS)) {
        arc_form(false);
    } else {
        bool rerun = false;
        pair_form(&rerun);
        if (rerun) {
            msgcode_clear();
            arc_form(true);
        }
    }
    zdoc_tag* doc = current_doc_get();
    if (!msgcode_ok() && doc)
        doc->marks_flag = 0;
}
