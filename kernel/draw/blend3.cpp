// Three-line blend: the corners of three consecutive lines P (first and
// middle) and Q (middle and last) are found on the extended carriers, the
// three are trimmed to them and offset towards the inside as one chain; a
// secant search on the offset distance finds where the middle piece
// vanishes, which gives the radius and centre of the arc touching all three.

#include "kernel/draw/blend3.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/geom/intersect.h"
#include "kernel/draw/displist.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/section_edit.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_POSITIONAL = 290;
constexpr double kTol = 0.005;
constexpr double kPi = 3.14159265358979323846;
constexpr float kMaxSearchSweep = 1.3962632f;   // 80 degrees
constexpr float kFirstStepMax = 0.015f;
constexpr float kStepMin = 0.018f;
constexpr int kSearchRounds = 200;

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }

double dist(zcoord_tag a, zcoord_tag b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

// How far a point lies beyond the segment's half length from its middle.
double beyond(const zgeomline_tag& s, zcoord_tag p)
{
    zcoord_tag mid{};
    seg_point_at(&s, s.length * 0.5f, &mid);
    return std::max(0.0, dist(p, mid) - s.length * 0.5);
}

// Carrier of a segment: a whole line (point and unit direction) or a whole circle.
struct zcarrier {
    bool circle;
    double px, py;   // a point of the line, or the centre
    double ux, uy;   // unit direction of the line
    double r;
};

bool carrier_of(const zgeomline_tag& s, zcarrier* c)
{
    if (s.radius > 0) {
        *c = {true, s.centre.x, s.centre.y, 0, 0, s.radius};
        return true;
    }
    const double dx = double(s.end.x) - s.start.x, dy = double(s.end.y) - s.start.y;
    const double len = std::hypot(dx, dy);
    if (len < kTol) return false;
    *c = {false, s.start.x, s.start.y, dx / len, dy / len, 0};
    return true;
}

// Intersections of the whole carriers (tangents within 0.005 count once).
int carrier_points(const zcarrier& a, const zcarrier& b, zcoord_tag out[2])
{
    auto put = [](double x, double y) { return zcoord_tag{float(x), float(y)}; };
    if (!a.circle && !b.circle) {
        const double cross = a.ux * b.uy - a.uy * b.ux;
        if (std::fabs(cross) < 1e-9) return 0;
        const double t = ((b.px - a.px) * b.uy - (b.py - a.py) * b.ux) / cross;
        out[0] = put(a.px + t * a.ux, a.py + t * a.uy);
        return 1;
    }
    if (a.circle != b.circle) {
        const zcarrier& l = a.circle ? b : a;
        const zcarrier& c = a.circle ? a : b;
        const double t = (c.px - l.px) * l.ux + (c.py - l.py) * l.uy;
        const double fx = l.px + t * l.ux, fy = l.py + t * l.uy;
        const double d = std::hypot(c.px - fx, c.py - fy);
        if (d > c.r + kTol) return 0;
        if (d >= c.r - 1e-7) {
            out[0] = put(fx, fy);
            return 1;
        }
        const double h = std::sqrt(c.r * c.r - d * d);
        out[0] = put(fx - h * l.ux, fy - h * l.uy);
        out[1] = put(fx + h * l.ux, fy + h * l.uy);
        return 2;
    }
    const double dx = b.px - a.px, dy = b.py - a.py;
    const double d = std::hypot(dx, dy);
    if (d < 1e-9 || d > a.r + b.r + kTol || d < std::fabs(a.r - b.r) - kTol) return 0;
    const double along = (a.r * a.r - b.r * b.r + d * d) / (2 * d);
    const double h2 = a.r * a.r - along * along;
    const double mx = a.px + along * dx / d, my = a.py + along * dy / d;
    if (h2 <= 0) {
        out[0] = put(mx, my);
        return 1;
    }
    const double h = std::sqrt(h2);
    out[0] = put(mx - h * dy / d, my + h * dx / d);
    out[1] = put(mx + h * dy / d, my - h * dx / d);
    return 2;
}

// The corner of two segments on their extended carriers: of two candidates
// the one less far beyond the two segments.
bool corner_of(const zgeomline_tag& a, const zgeomline_tag& b, zcoord_tag* out)
{
    zcarrier ca{}, cb{};
    if (!carrier_of(a, &ca) || !carrier_of(b, &cb)) return false;
    zcoord_tag pts[2];
    const int n = carrier_points(ca, cb, pts);
    if (n == 0) return false;
    *out = pts[0];
    if (n == 2 && beyond(a, pts[1]) + beyond(b, pts[1]) < beyond(a, pts[0]) + beyond(b, pts[0])) *out = pts[1];
    return true;
}

float along_of(const zgeomline_tag& s, zcoord_tag p)
{
    zcoord_tag foot{};
    float along = 0, off = 0;
    seg_project_point(&s, &p, &foot, &along, &off);
    return along;
}

// The offset of the three as one chain; the count of its pieces.
zitem* offset3(const zitem* chain, float d, int* pieces)
{
    zitem* off = chain_offset(d, OFFSET_CORNER_EXTEND, false, chain);
    if (!msgcode_ok()) msgcode_clear();
    *pieces = itemlist_count(off);
    return off;
}

// The piece whose start is nearest to `near`.
const zitem* middle_piece(const zitem* chain, zcoord_tag near)
{
    const zitem* best = nullptr;
    double best_d = 0;
    for (const zitem* it = chain; it; it = it->link) {
        const double d = dist(item_start_point_val(it), near);
        if (!best || d < best_d) {
            best = it;
            best_d = d;
        }
    }
    return best;
}

// One intersection of the full circle with the segment within its extent
// (the middle of two).
bool touch_point(zcoord_tag c, float r, const zgeomline_tag& s, zcoord_tag* out)
{
    zgeomline_tag circle{};
    seg_full_circle(&circle, c.x, c.y, r);
    int16_t n = 0;
    zcoord_tag p1{}, p2{};
    seg_intersect_tol(&circle, &s, float(kTol), &n, &p1, &p2);
    if (n <= 0) return false;
    *out = n == 1 ? p1 : point_mid(p1, p2);
    return true;
}

}  // namespace

bool blend3_arc(zitem* items[3])
{
    zgeomline_tag* s[3] = {&seg_of(items[0]), &seg_of(items[1]), &seg_of(items[2])};
    zcoord_tag p{}, q{};
    if (!corner_of(*s[0], *s[1], &p) || !corner_of(*s[1], *s[2], &q)) return false;
    const float tp = along_of(*s[1], p), tq = along_of(*s[1], q);
    if (std::fabs(tp - tq) < kTol) return false;
    if (tp > tq) lineitem_reverse(items[1]);
    if (along_of(*s[0], p) < s[0]->length * 0.5f) lineitem_reverse(items[0]);
    if (along_of(*s[2], q) > s[2]->length * 0.5f) lineitem_reverse(items[2]);
    const zcoord_tag start1 = s[0]->start, end3 = s[2]->end;
    item_set_ends(&start1, &p, items[0]);
    item_set_ends(&p, &q, items[1]);
    item_set_ends(&q, &end3, items[2]);
    if (s[1]->length < kTol) return false;

    // Long arcs of the outer two take part only with their 80 degrees next
    // to the corner.
    zitem* chain[3] = {item_copy(items[0]), item_copy(items[1]), item_copy(items[2])};
    zgeomline_tag& c0 = seg_of(chain[0]);
    zgeomline_tag& c2 = seg_of(chain[2]);
    if (c0.radius > 0 && std::fabs(c0.sweep) > kMaxSearchSweep) {
        zcoord_tag from{};
        seg_point_at(&c0, c0.length - c0.radius * kMaxSearchSweep, &from);
        item_set_ends(&from, &c0.end, chain[0]);
    }
    if (c2.radius > 0 && std::fabs(c2.sweep) > kMaxSearchSweep) {
        zcoord_tag to{};
        seg_point_at(&c2, c2.radius * kMaxSearchSweep, &to);
        item_set_ends(&c2.start, &to, chain[2]);
    }
    chain[0]->link = chain[1];
    chain[1]->link = chain[2];
    chain[2]->link = nullptr;
    zitem* three = chain[0];

    // The inside: the side whose offset keeps three pieces (the shorter
    // middle piece when both do).
    const float len2 = s[1]->length;
    const float h = std::min(0.1f * len2, kFirstStepMax);
    int n_plus = 0, n_minus = 0;
    zitem* off_plus = offset3(three, h, &n_plus);
    zitem* off_minus = offset3(three, -h, &n_minus);
    float side = 0;
    if (n_plus == 3 && n_minus == 3) {
        const float dp = item_length(middle_piece(off_plus, p));
        const float dm = item_length(middle_piece(off_minus, p));
        side = dp <= dm ? 1.0f : -1.0f;
    } else if (n_plus == 3) {
        side = 1.0f;
    } else if (n_minus == 3) {
        side = -1.0f;
    }
    zitem* cur = side > 0 ? off_plus : off_minus;
    itemlist_free(side > 0 ? &off_minus : &off_plus);
    if (side == 0) {
        itemlist_free(&cur);
        itemlist_free(&three);
        return false;
    }

    // Secant search on the offset distance until the middle piece vanishes.
    double hprev = 0, dprev = len2, hcur = h;
    zcoord_tag sprev = p;
    const zitem* mid = middle_piece(cur, p);
    double dcur = item_length(mid);
    zcoord_tag scur = item_start_point_val(mid);
    bool ok = true;
    for (int round = 0;; ++round) {
        if (round >= kSearchRounds || dprev - dcur <= 1e-9) {
            ok = round < kSearchRounds && dcur < kTol;
            break;
        }
        const double k = dcur < 0.4 ? 0.5 : 0.8;
        double hnext = (hcur - hprev) * k * dcur / (dprev - dcur) + hcur;
        hnext = std::min(hnext, 8 * hcur);
        int pieces = 0;
        zitem* next = offset3(three, float(side * hnext), &pieces);
        if (pieces != 3) {
            itemlist_free(&next);
            hnext = (hcur + hnext) * 0.5;
            next = offset3(three, float(side * hnext), &pieces);
        }
        if (pieces != 3) {
            itemlist_free(&next);
            break;
        }
        const zitem* nm = middle_piece(next, scur);
        hprev = hcur;
        dprev = dcur;
        sprev = scur;
        hcur = hnext;
        dcur = item_length(nm);
        scur = item_start_point_val(nm);
        itemlist_free(&cur);
        cur = next;
        if (!(hcur > hprev + kStepMin)) break;
    }
    itemlist_free(&cur);
    itemlist_free(&three);
    if (!ok) return false;

    // Radius and centre extrapolated to a vanished middle piece.
    double radius = hcur;
    if (dprev - dcur > 1e-12) radius = hcur + (hcur - hprev) * dcur / (dprev - dcur);
    zcoord_tag centre = scur;
    if (dist(scur, sprev) > 1e-4 && hcur - hprev > 1e-12) {
        const double f = (radius - hcur) / (hcur - hprev);
        centre = {float(scur.x + (double(scur.x) - sprev.x) * f), float(scur.y + (double(scur.y) - sprev.y) * f)};
    }
    if (!(radius > 0)) return false;
    zcoord_tag t1{}, t3{};
    if (!touch_point(centre, float(radius), *s[0], &t1) || !touch_point(centre, float(radius), *s[2], &t3))
        return false;
    item_set_ends(&start1, &t1, items[0]);
    item_set_ends(&t3, &end3, items[2]);
    zgeomline_tag& arc = *s[1];
    arc.start = t1;
    arc.end = t3;
    arc.centre = centre;
    arc.radius = float(radius);
    double a0 = std::atan2(double(t1.y) - centre.y, double(t1.x) - centre.x);
    double a1 = std::atan2(double(t3.y) - centre.y, double(t3.x) - centre.x);
    double sweep = a1 - a0;
    // Counter-clockwise when the inside is the minus (left) side.
    if (side < 0) {
        while (sweep <= 0) sweep += 2 * kPi;
    } else {
        while (sweep >= 0) sweep -= 2 * kPi;
    }
    arc.sweep = float(sweep);
    arc.length = float(std::fabs(sweep) * radius);
    return true;
}

void blend3_cmd()
{
    zitem* items[3] = {nullptr, nullptr, nullptr};
    zitemref refs[3]{};
    const int v0 = opt_first_value(KW_POSITIONAL);
    const int t0 = opt_first_text(KW_POSITIONAL);
    if (opt_value_count(KW_POSITIONAL) < 3) msgcode_set("UIDMIS");
    for (int i = 0; i < 3 && msgcode_ok(); ++i)
        opt_get_tline_node(v0 + i, opt_text_count(KW_POSITIONAL) > i ? t0 + i : 0, true, &items[i], &refs[i]);
    float old_length[3] = {};
    if (msgcode_ok()) {
        for (int i = 0; i < 3; ++i) old_length[i] = seg_of(items[i]).length;
        if (!blend3_arc(items)) msgcode_set("UILCON");
    }
    if (!msgcode_ok()) {
        for (zitem*& it : items) item_free(&it);
        return;
    }
    zdoc_tag* doc = current_doc_get();
    for (int i = 0; i < 3; ++i) {
        bridge_layout(i == 1 ? 1 : 0, old_length[i], items[i]);
        change_note_old_line(doc, &refs[i], items[i]->line);
        item_display(&refs[i], items[i]);
        itemref_replace_item(items[i], &refs[i]);
        items[i] = nullptr;
    }
}
