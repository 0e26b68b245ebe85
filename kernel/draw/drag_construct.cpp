// Plane constructions of the drag tool and the chains of connected lines.
// Angles are radians in [0, 2 pi); two angles are the same within 1e-5 also
// across a full turn. Tangent constructions refuse lengths below 1.0.

#include "kernel/draw/drag_construct.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/intersect.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/dim_text.h"

namespace {

// Shared by every construction here that can fail. It is sticky: a later success does not reset
// it, so after several calls a set flag says that at least one failed, not which one.
uint8_t construct_fail_flag = 0;

constexpr double kPi = geom_pi_d;
constexpr double kTwoPi = geom_2pi_d;
constexpr float kThreeHalfPi = static_cast<float>(1.5 * geom_pi_d);
constexpr ztransform_tag kIdentity{0, 0, 1, 0, 0, 1};

void fail()
{
    construct_fail_flag = 1;
}

// True when a and b name the same direction or opposite ones... only the
// same: the difference brought into [0, 2 pi) lies within 1e-5 of 0 or 2 pi.
bool angle_same(double a, double b)
{
    // fmod keeps the sign of its first operand, so a negative remainder is lifted by a full turn
    // before the test. For a = 0.000001 and b = 2 pi - 0.000001 the remainder becomes 0.000002,
    // and the two count as the same direction.
    double d = std::fmod(a - b, kTwoPi);
    if (d < 0) d += kTwoPi;
    return d < geom_angle_tol || d > kTwoPi - geom_angle_tol;
}

bool angle_parallel(double a, double b)
{
    return angle_same(a, b) || angle_same(a, b + kPi);
}

bool angle_vertical(double a)
{
    return angle_parallel(a, kPi / 2);
}

bool angle_horizontal(double a)
{
    return angle_parallel(a, 0.0);
}

zcoord_tag mid(zcoord_tag a, zcoord_tag b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

float dist(zcoord_tag a, zcoord_tag b)
{
    return point_dist(a.x, a.y, b.x, b.y);
}

// The side of arc_radius_through: +1 near the line, else by the sign of the
// offset of the point from the centre across the direction.
float side_of(float angle, zcoord_tag f, zcoord_tag x)
{
    // With angle 0 this is x.y - f.y: a centre 6.25 above the foot gives 6.25 and so -1, a centre
    // below gives +1. Radii bending to the left of the direction therefore come out negative.
    double v = std::sin(angle) * (double(f.x) - x.x) - std::cos(angle) * (double(f.y) - x.y);
    if (std::fabs(v) < 0.5) return 1.0f;
    return v < 0 ? 1.0f : -1.0f;
}

// Numbers the grid row by row from the top. The corners come as bottom-left, top-left,
// bottom-right, top-right, and only midpoints are taken, so the grid turns with a rotated box.
zcoord_tag grid_point(const zcoord_tag& c1, const zcoord_tag& c2, const zcoord_tag& c3,
                      const zcoord_tag& c4, int kind)
{
    switch (kind) {
    case 0: return c2;
    case 1: return mid(c2, c4);
    case 2: return c4;
    case 3: return mid(c1, c2);
    case 4: return mid(mid(c1, c3), mid(c2, c4));
    case 5: return mid(c3, c4);
    case 6: return c1;
    case 7: return mid(c1, c3);
    case 8: return c3;
    default: return c2;
    }
}

void box_corners(const zsize_tag& b, zcoord_tag* c1, zcoord_tag* c2, zcoord_tag* c3, zcoord_tag* c4)
{
    *c1 = {b.xmin, b.ymin};
    *c2 = {b.xmin, b.ymax};
    *c3 = {b.xmax, b.ymin};
    *c4 = {b.xmax, b.ymax};
}

ztextplace place_of_text(const zplottext* t)
{
    return ztextplace{t->size, t->angle, t->slant, t->pos, t->width, t->height};
}

// A section include of class 992 directly in the section, or null.
const zitemtree* frame_include(const zitemtree* section)
{
    if (!section) return nullptr;
    for (int16_t line = line_find_from(section, LINE_FIRST); line < LINE_NONE_AFTER && line > 0;
         line = line_next(section, line)) {
        // The cast only satisfies the signature of section_find_line; the result is handed out as
        // const again. The first match in the walk wins, and nested sections are not entered.
        const zitemtree* e = section_find_line(const_cast<zitemtree*>(section), line);
        if (e && e->header && e->header->sclass == 992) return e;
    }
    return nullptr;
}

}  // namespace

bool construct_failed()
{
    return construct_fail_flag != 0;
}

void construct_failed_clear()
{
    construct_fail_flag = 0;
}

float direction_angle(zcoord_tag a, zcoord_tag b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    float ax = std::fabs(dx), ay = std::fabs(dy);
    // The test is relative to the other extent, so nearly vertical pairs give the exact constant.
    // Coincident points also end here, with a.y > b.y false, and yield pi/2.
    if (ax <= (ay + geom_tol) * 1e-6f) return a.y > b.y ? kThreeHalfPi : geom_half_pi;
    if (ay <= (ax + geom_tol) * 1e-6f) return a.x > b.x ? geom_pi : 0.0f;
    // The arctangent of the absolute extents lies in the first quadrant and is then mirrored into
    // the real one: for the offset (-1, 1) it is pi/4, which becomes 3 pi/4.
    double t = std::atan(double(ay) / double(ax));
    if (dx < 0 && dy > 0) t = kPi - t;
    else if (dx < 0 && dy < 0) t = kPi + t;
    else if (dx > 0 && dy < 0) t = kTwoPi - t;
    float r = static_cast<float>(t);
    // Rounding to float can lift an angle just below a full turn up to 2 pi itself; returning 0
    // keeps the range half open.
    return r >= geom_2pi ? 0.0f : r;
}

zcoord_tag tangent_point(zcoord_tag p, zcoord_tag c, float r)
{
    double dx = double(c.x) - p.x, dy = double(c.y) - p.y;
    double d = std::sqrt(dx * dx + dy * dy);
    double ar = std::fabs(double(r));
    // This comes before the small-radius case, so a point closer than the minimum fails even when
    // the circle is tiny.
    if (d < CONSTRUCT_MIN_LENGTH || ar > d + CONSTRUCT_MIN_LENGTH) {
        fail();
        return p;
    }
    if (ar < CONSTRUCT_MIN_LENGTH) return c;
    double ux = dx / d, uy = dy / d;
    double nx = uy, ny = -ux;   // u turned clockwise
    // Within one unit either side of the circle, h is taken as 0, which avoids the root of a
    // negative number. The result then lies on the line from p to c: for d = 20 and r = 19.5 it is
    // 19.0125 from the centre.
    double h = ar <= d - CONSTRUCT_MIN_LENGTH ? std::sqrt(d * d - ar * ar) : 0.0;
    double s = r < 0 ? -1.0 : 1.0;
    // k is the distance from the centre back towards p to the chord joining the two touching
    // points, m the signed half of that chord. For p = (0, 0), c = (20, 0), r = 5: k = 1.25, h =
    // 19.365, m = 4.841, giving (18.75, -4.841).
    double k = ar * ar / d, m = s * ar * h / d;
    return {static_cast<float>(c.x - k * ux + m * nx), static_cast<float>(c.y - k * uy + m * ny)};
}

zcoord_tag tangent_point_for(zcoord_tag p, zcoord_tag c, float r, zcoord_tag* out)
{
    *out = tangent_point(p, c, r);
    return *out;
}

zcoord_tag tangent_arc_centre(zcoord_tag p, float angle, zcoord_tag q)
{
    // The angle is that of the radius at p, not of the tangent. The centre lies on that line and
    // on the perpendicular bisector of p and q. If q lies on the tangent through p, the two are
    // parallel: the flag is set and p comes back.
    return lines_intersect(p, angle, mid(p, q), direction_angle(p, q) + geom_half_pi);
}

zcoord_tag line_project(zcoord_tag a, zcoord_tag b, zcoord_tag q, float* along, float* offset)
{
    float len = 0;
    zcoord_tag u = point_unit_dir_xy(a.x, a.y, b.x, b.y, &len);
    // Two points closer than the construction minimum give no direction: the foot is a itself.
    if (len < CONSTRUCT_MIN_LENGTH) u = {0.0f, 0.0f};
    zcoord_tag w{q.x - a.x, q.y - a.y};
    // The distance is not clamped, so the foot may lie before a or past b. With the zeroed
    // direction, distance and offset both become 0.
    float s = vec_dot(w, u);
    *along = s;
    *offset = vec_cross(&u, &w);
    return {a.x + s * u.x, a.y + s * u.y};
}

zcoord_tag lines_intersect(zcoord_tag p, float angle_p, zcoord_tag q, float angle_q)
{
    // Must come first: equal slopes would make the divisor tq - tp below zero.
    if (angle_parallel(angle_p, angle_q)) {
        fail();
        return p;
    }
    // A vertical line has no usable tangent, so its x is taken directly and only the other line is
    // evaluated there.
    if (angle_vertical(angle_p)) {
        double tq = std::tan(double(angle_q));
        return {p.x, static_cast<float>(tq * (double(p.x) - q.x) + q.y)};
    }
    if (angle_vertical(angle_q)) {
        double tp = std::tan(double(angle_p));
        return {q.x, static_cast<float>(tp * (double(q.x) - p.x) + p.y)};
    }
    // Equates y = tp (x - p.x) + p.y with the same form for q and solves for x. For p = (0, 1) at
    // angle 0 and q = (0, 0) at 45 degrees, tp = 0 and tq = 1 give (1, 1).
    double tp = std::tan(double(angle_p)), tq = std::tan(double(angle_q));
    double x = (double(p.y) - q.y - tp * p.x + tq * q.x) / (tq - tp);
    double y = tp * x + p.y - tp * p.x;
    return {static_cast<float>(x), static_cast<float>(y)};
}

zcoord_tag line_foot(zcoord_tag q, zcoord_tag p, float angle)
{
    // Axis-parallel lines copy coordinates, so their feet carry no rounding error from tangents.
    // The remaining case crosses two perpendicular lines, which cannot trip the parallel test.
    if (angle_horizontal(angle)) return {q.x, p.y};
    if (angle_vertical(angle)) return {p.x, q.y};
    return lines_intersect(p, angle, q, angle + geom_half_pi);
}

void text_box(const ztextplace* place, int just, zcoord_tag* centre, zcoord_tag corners[4])
{
    // The justification counts a 3 x 3 grid by rows from the top: j % 3 is the column, j / 3 the
    // row. The factors lead from the anchor to the centre, so a left anchor moves half the width
    // forward and a top anchor half the height down.
    static constexpr float along_k[3] = {0.5f, 0.0f, -0.5f};
    static constexpr float across_k[3] = {-0.5f, 0.0f, 0.5f};
    // A justification outside 0..8 (a damaged item) is taken as 6, the
    // bottom-left one, instead of reading past the tables.
    int j = just < 0 || just > 8 ? 6 : just;
    double ca = std::cos(double(place->angle)), sa = std::sin(double(place->angle));
    double w = place->width, h = place->height;
    // A text 20 wide and 4 high with justification 6 gives a = 10 and c = 2, the offset of the
    // centre before the rotation.
    double a = w * along_k[j % 3], c = h * across_k[j / 3];
    double cx = place->pos.x + a * ca - c * sa;
    double cy = place->pos.y + a * sa + c * ca;
    *centre = {static_cast<float>(cx), static_cast<float>(cy)};
    double hw = w / 2, hh = h / 2;
    auto corner = [&](double sw, double sh) {
        return zcoord_tag{static_cast<float>(cx + sw * hw * ca - sh * hh * sa),
                          static_cast<float>(cy + sw * hw * sa + sh * hh * ca)};
    };
    corners[0] = corner(-1, -1);
    corners[1] = corner(-1, 1);
    corners[2] = corner(1, -1);
    corners[3] = corner(1, 1);
}

void item_corners(const zitem* item, zcoord_tag* c1, zcoord_tag* c2, zcoord_tag* c3, zcoord_tag* c4)
{
    if (!item) return;
    zcoord_tag centre, k[4];
    switch (item->kind) {
    case TSECTION:
        box_corners(item_as_section(item)->extent, c1, c2, c3, c4);
        return;
    case TPLOTTEXT: {
        ztextplace pl = place_of_text(item_as_text(item));
        text_box(&pl, item->just, &centre, k);
        break;
    }
    case TDISTANCE: case TANGLE: case TRADIUS: case TDIAMETER:
        // Justification 4 has zero offsets, so the stored position of a dimension text is the
        // centre of its box.
        text_box(&item_as_dim(item)->place, 4, &centre, k);
        break;
    case TMASK: {
        const zmaskitem* m = item_as_mask(item);
        // The origin is the centre of the mask, with length1 along the direction and length2
        // across it. A direction too short for unit_vector gives a zero vector, and all four
        // corners fall on the origin.
        zcoord_tag u = unit_vector(m->direction);
        zcoord_tag n{-u.y, u.x};
        float a = m->length1 / 2, b = m->length2 / 2;
        auto at = [&](float sa, float sb) {
            return zcoord_tag{m->origin.x + sa * a * u.x + sb * b * n.x,
                              m->origin.y + sa * a * u.y + sb * b * n.y};
        };
        k[0] = at(-1, -1);
        k[1] = at(-1, 1);
        k[2] = at(1, -1);
        k[3] = at(1, 1);
        break;
    }
    case TIMAGE: {
        const zimageitem* p = item_as_image(item);
        // The image keeps its second and third corners in the opposite order to c1..c4, hence the
        // crossed indices.
        k[0] = p->corners[0];
        k[2] = p->corners[1];
        k[1] = p->corners[2];
        k[3] = p->corners[3];
        break;
    }
    case TFILEWIN: {
        // The two window points may be given in any order; sorting each coordinate keeps c1 at the
        // smallest x and y.
        const zwinbox& w = item_as_filewin(item)->window;
        zsize_tag b{std::fmin(w.x0, w.x1), std::fmax(w.x0, w.x1), std::fmin(w.y0, w.y1),
                    std::fmax(w.y0, w.y1)};
        box_corners(b, c1, c2, c3, c4);
        return;
    }
    default:
        return;
    }
    *c1 = k[0];
    *c2 = k[1];
    *c3 = k[2];
    *c4 = k[3];
}

zcoord_tag item_snap_point(const zitem* item, int kind)
{
    // The corners start at zero because item_corners may leave them untouched: a null item or a
    // kind without corners gives (0, 0) for every grid position.
    zcoord_tag c1{}, c2{}, c3{}, c4{};
    item_corners(item, &c1, &c2, &c3, &c4);
    return grid_point(c1, c2, c3, c4, kind);
}

zcoord_tag item_snap_point_framed(const zitem* item, const zitemref* ref, int kind)
{
    // When a frame is found the item is not read at all; without a reference or a frame its own
    // corners are used.
    const zitemtree* frame = ref ? frame_include(ref->section) : nullptr;
    if (!frame) return item_snap_point(item, kind);
    zcoord_tag c1, c2, c3, c4;
    box_corners(frame->extent, &c1, &c2, &c3, &c4);
    return grid_point(c1, c2, c3, c4, kind);
}

zcoord_tag circle_quadrant_point(const zgeomline_tag* seg, int k)
{
    static constexpr float cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    float r = std::fabs(seg->radius);
    // Wraps any k, negative ones included: -1 becomes 3, the lowest point. The count runs
    // counter-clockwise from the rightmost point.
    int q = ((k % 4) + 4) % 4;
    return {seg->centre.x + r * cs[q][0], seg->centre.y + r * cs[q][1]};
}

zcoord_tag unit_vector(zcoord_tag v)
{
    double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
    // Shorter vectors give no reliable direction and become zero, which also prevents a division
    // by zero.
    if (len <= geom_tol) return {0, 0};
    return {static_cast<float>(v.x / len), static_cast<float>(v.y / len)};
}

int segments_intersect(const zgeomline_tag* s1, const zgeomline_tag* s2, zcoord_tag* p1,
                       zcoord_tag* p2)
{
    // Input and results live in the shared work area, and isect_side_left later reads its
    // parameters. No other intersection may run between the two calls.
    zisectwork.seg_a = *s1;
    zisectwork.seg_b = *s2;
    zisectwork.tolerance = geom_tol;
    zisectwork.a_unbounded = 0;
    zisectwork.b_unbounded = 0;
    isect_compute();
    // A negative count is treated as no crossing. p1 and p2 may be null, and each is written only
    // when its crossing exists.
    int n = zisectwork.count < 0 ? 0 : zisectwork.count;
    if (n > 2) n = 2;
    if (n >= 1 && p1) *p1 = zisectwork.a1;
    if (n >= 2 && p2) *p2 = zisectwork.a2;
    return n;
}

bool isect_side_left(const zgeomline_tag* s1, const zgeomline_tag* s2, int s)
{
    // A negative radius marks a straight segment.
    const bool line1 = s1->radius < 0, line2 = s2->radius < 0;
    const bool second = s != 0;
    if (line1 && line2) return true;
    // Here and in the two cases below, changing s inverts the result, so the two crossings of a
    // pair have opposite sides. Two counter-clockwise arcs, for example, give false for the first
    // and true for the second.
    if (line1) return (s2->sweep < 0) == ((zisectwork.ta1 > zisectwork.ta2) == second);
    if (line2) return (s1->sweep > 0) == ((zisectwork.tb1 > zisectwork.tb2) == second);
    return ((s1->sweep > 0) == (s2->sweep > 0)) == second;
}

int trim_intersection(const zgeomline_tag* s1, const zgeomline_tag* s2, bool keep_side,
                      zcoord_tag a, zcoord_tag b, zcoord_tag* taken, bool* side, bool* beyond)
{
    zcoord_tag p1{}, p2{};
    int n = segments_intersect(s1, s2, &p1, &p2);
    *beyond = false;
    // Without a crossing, taken and side keep the caller's values; only beyond is written.
    if (n == 0) return 0;
    if (n == 1) {
        *taken = p1;
        *side = true;
    } else {
        // With two crossings the one nearer the midpoint of a and b is taken, the second on a tie.
        // Its side is the inverse of the first one's, so one call to isect_side_left is enough.
        zcoord_tag m = mid(a, b);
        bool take_second = dist(p2, m) <= dist(p1, m);
        bool left = isect_side_left(s1, s2, 0);
        *taken = take_second ? p2 : p1;
        *side = take_second ? !left : left;
    }
    zcoord_tag foot;
    float at = 0, aa = 0, off = 0;
    seg_project_point(s1, taken, &foot, &at, &off);
    seg_project_point(s1, &a, &foot, &aa, &off);
    // The position of a is held within the segment, a tolerance from either end, before it is
    // compared with the crossing. On a first arc of radius 10, (5, 9) lies at 10.64 and a crossing
    // at 60 degrees at 10.47, so a is beyond.
    float hi = s1->length - geom_tol;
    if (aa > hi) aa = hi;
    if (aa < geom_tol) aa = geom_tol;
    *beyond = aa > at;
    if (*beyond && !keep_side) *side = !*side;
    return n;
}

bool common_tangent_normal(float r1, zcoord_tag c1, float r2, zcoord_tag c2, int which,
                           zcoord_tag* out)
{
    double dx = double(c2.x) - c1.x, dy = double(c2.y) - c1.y;
    double d = std::sqrt(dx * dx + dy * dy);
    if (d < geom_tol) return false;
    double ux = dx / d, uy = dy / d;
    int aw = which < 0 ? -which : which;
    // Selectors 2 and 3 of either sign work with the sum of the radii, for tangents crossing
    // between the circles; the others work with the difference. A sum larger than the centre
    // distance means overlapping circles and no such tangent.
    double e = (aw == 2 || aw == 3) ? double(r1) + r2 : double(r2) - r1;
    if (e > d + geom_tol) return false;
    double f;
    if (e < geom_tol) {
        e = 0;
        f = 1;
    } else if (e > d - geom_tol) {
        // The circles just touch: the normal lies along the line of centres, and the root below is
        // not needed.
        f = 0;
    } else {
        // Splits e into a part along the line of centres and a part f across it. For radii 2 and 4
        // at distance 10, e = 2 gives 0.4 and 1.96; selector 1 then yields the normal (-0.2,
        // -0.98).
        double e2 = e * e / d;
        f = std::sqrt(e * e - e2 * e2);
        e = e2;
    }
    // The sign of f chooses between the two mirrored tangents. Negating the selector flips it, so
    // 1 and -4 give the same normal, as do 2 and -3.
    if (which == 1 || which == 2 || which == -3 || which == -4) f = -f;
    if (aw == 2 || aw == 3) e = -e;
    double norm = std::sqrt(e * e + f * f);
    double mx = uy, my = -ux;   // u turned clockwise
    *out = {static_cast<float>(-(e * ux + f * mx) / norm), static_cast<float>(-(e * uy + f * my) / norm)};
    return true;
}

float tangent_direction(zcoord_tag p, float* r, zcoord_tag q)
{
    *r = -*r;
    float ar = std::fabs(*r);
    float d = dist(p, q);
    zcoord_tag t;
    // A point inside the circle has no tangent, and tangent_point could fail there. The point of
    // the circle nearest q on the line through the centre stands in for the touching point.
    if (d < ar) {
        zcoord_tag u = unit_vector({q.x - p.x, q.y - p.y});
        zcoord_tag plus{p.x + ar * u.x, p.y + ar * u.y};
        zcoord_tag minus{p.x - ar * u.x, p.y - ar * u.y};
        t = dist(plus, q) < dist(minus, q) ? plus : minus;
    } else {
        // Here q is the outside point and p the centre. For p = (0, 0), q = (10, 0) and a radius
        // of 5, negated to -5, the touching point is (2.5, -4.33) and the direction 30 degrees.
        t = tangent_point(q, p, *r);
    }
    return direction_angle(t, q);
}

zcoord_tag tangent_arc_through(zcoord_tag a, zcoord_tag b, float r, float angle, zcoord_tag* centre)
{
    double ar = std::fabs(double(r));
    // A radius this small counts as no arc: b serves as both touching point and centre, and the
    // flag stays as it was.
    if (ar < CONSTRUCT_MIN_LENGTH) {
        *centre = b;
        return b;
    }
    double dx = std::cos(double(angle)), dy = std::sin(double(angle));
    // The centre lies to the right of the direction for a positive radius and to the left for a
    // negative one, matching side_of.
    double s = r > 0 ? -1.0 : 1.0;
    double nx = -s * dy, ny = s * dx;
    double vx = double(b.x) - a.x, vy = double(b.y) - a.y;
    double l = vx * dx + vy * dy, m = vx * vx + vy * vy, k = vx * nx + vy * ny;
    // The touching point a + u d must put the centre at distance ar from b, which gives u = l -+
    // sqrt(w). For a = (0, 0), b = (10, 10), r = -10 along +x: l = 10, w = 100, u = 0, centre (0,
    // 10).
    double w = l * l - m + 2 * ar * k;
    double u;
    if (w <= -1) {
        fail();
        u = 0;
    } else if (w >= 1) {
        // The smaller root is the touching point met first along the direction. Values of w
        // between -1 and 1 count as a double root at l.
        u = l - std::sqrt(w);
    } else {
        u = l;
    }
    // A touching point within one unit of a snaps to a; one further behind fails. Even then the
    // returned point and the centre are computed, so callers must look at the flag.
    if (u > -1 && u < 1) u = 0;
    else if (u <= -1) fail();
    zcoord_tag t{static_cast<float>(a.x + u * dx), static_cast<float>(a.y + u * dy)};
    *centre = {static_cast<float>(t.x + ar * nx), static_cast<float>(t.y + ar * ny)};
    return t;
}

// The fallback compares the size of the circle touching the line at a with
// the size of the first circle: the first radius carries the side as its
// sign, and comparing with the signed value would take the half chord
// whenever the arc bends to the left (above a line along +x, through (-10, 10)
// from the origin: -5 instead of the circle of radius 10 that passes there).
//
// The failure flag is cleared on entry, not just before the tangent arc is
// tried: a flag left by an earlier call would otherwise send a sound arc to
// the fallback, while a target straight ahead on the line (the centre of the
// first circle cannot be found, the flag is set) must reach the fallback and
// give radius 0, not the distance of the target from the drag foot.
float arc_radius_through(zcoord_tag a, zcoord_tag b, float angle, zcoord_tag d)
{
    construct_failed_clear();
    zcoord_tag f = line_foot(d, a, angle);
    // s1 is positive when the foot of b lies on a's side of f, s2 when the drag point lies on b's
    // side of a. Both together mean that the drag foot has passed the target.
    float s1 = 0, s2 = 0, off = 0;
    zcoord_tag g = line_project(f, a, b, &s1, &off);
    line_project(a, g, d, &s2, &off);
    // Centre of the circle touching the line at f and passing through b. For b = (10, 10) and f =
    // (5, 0) it is (5, 6.25), so the radius is -6.25.
    zcoord_tag x = lines_intersect(f, angle + geom_half_pi, mid(f, b),
                                   direction_angle(f, b) + geom_half_pi);
    float radius = side_of(angle, f, x) * dist(b, x);
    float half_chord = dist(line_foot(b, a, angle), b) / 2;
    if (s1 > 0 && s2 > 0) return side_of(angle, f, x) * half_chord;
    zcoord_tag centre;
    // Run only for its flag; the points are dropped. The flag also still carries a failure of the
    // intersection that gave x.
    tangent_arc_through(a, b, radius, angle, &centre);
    if (!construct_failed()) return radius;
    construct_failed_clear();
    // Falls back to the circle touching the line at a. For b on the line this fails too and
    // returns a, so rho and the radius are 0 and the flag is set on return.
    zcoord_tag x2 = tangent_arc_centre(a, angle + geom_half_pi, b);
    float rho = dist(a, x2);
    float sigma2 = side_of(angle, a, x2);
    if (std::fabs(rho) > std::fabs(radius)) return sigma2 * half_chord;
    return sigma2 * rho;
}

// ---- Chains

bool chain_has_gap(const zitem* chain)
{
    // Compares neighbours only; whether the last item leads back to the first is not tested.
    for (const zitem* it = chain; it && it->link; it = it->link) {
        zcoord_tag e = item_end_point_val(it);
        zcoord_tag s = item_start_point_val(it->link);
        if (!point_same(&e, &s)) return true;
    }
    return false;
}

namespace {

// A processed scan of the set's items from the view's position (the
// document's without a view); null when there is nothing to scan.
zscandata* referenced_scan(zrefset* set)
{
    const zview_tag* view = current_view_get();
    const zdoc_tag* doc = current_doc_get();
    if (!set || (!view && !doc)) return nullptr;
    zitemref pos = view ? view->cur : doc->pos;
    zscandata* scan = nullptr;
    proc_scan_setup(&pos, nullptr, set, 1, kIdentity, nullptr, 1, &scan);
    return scan;
}

// Copies of the referenced lines and beziers.
zitem* referenced_curves(zrefset* set)
{
    zitem* pool = nullptr;
    zscandata* scan = referenced_scan(set);
    zitem* it = nullptr;
    while (scan && proc_scan_next(&scan, &it)) {
        // The items handed out by the scan belong to this function: curves move into the pool, the
        // rest are freed. Clearing the pointer afterwards keeps the final check from freeing a
        // pooled curve.
        if (it && item_is_curve(it)) {
            it->link = nullptr;
            itemlist_append(&pool, it);
        } else if (it) {
            item_free(&it);
        }
        it = nullptr;
    }
    if (it) item_free(&it);
    if (scan) scan_end(&scan);
    return pool;
}

// Moves curves from the pool into the chain until the pool is empty. It does not backtrack: at a
// fork the first match is kept, even if the rest then cannot be joined. On failure the unused
// curves stay in the pool for the caller; an empty pool gives null.
zitem* chain_build(zcoord_tag point, zitem** pool)
{
    zitem* chain = nullptr;
    zitem* tail = nullptr;
    zcoord_tag at = point;
    while (*pool) {
        zitem* found = nullptr;
        bool reverse = false;
        for (zitem* it = *pool; it && !found; it = it->link) {
            zcoord_tag s = item_start_point_val(it);
            if (point_same(&s, &at)) found = it;
        }
        // Reversal is tried only when no curve in the whole pool starts at the current point.
        for (zitem* it = *pool; it && !found; it = it->link) {
            zcoord_tag e = item_end_point_val(it);
            if (point_same(&e, &at)) {
                found = it;
                reverse = true;
            }
        }
        if (!found) {
            itemlist_free(&chain);
            return nullptr;
        }
        itemlist_unlink(found, pool);
        found->link = nullptr;
        if (reverse) item_reverse_curve(found);
        // Read after the reversal, since the free end is then the curve's end point.
        at = item_end_point_val(found);
        itemlist_append_tail(found, &chain, &tail);
    }
    return chain;
}

}  // namespace

zitem* chain_from_point(zcoord_tag point, zrefset* set)
{
    zitem* pool = referenced_curves(set);
    zitem* chain = chain_build(point, &pool);
    // Frees what a failed build left behind; after a success the pool is already empty. The chain
    // belongs to the caller.
    itemlist_free(&pool);
    return chain;
}

zitem* chain_from_point_ends(zcoord_tag point, zrefset* set, char* start_path, char* end_path)
{
    // Emptied first, so a null result still leaves two valid strings.
    start_path[0] = '\0';
    end_path[0] = '\0';
    zitem* chain = chain_from_point(point, set);
    if (!chain) return nullptr;
    zcoord_tag first = item_start_point_val(chain);
    zitem* last = nullptr;
    itemlist_tail(chain, &last);
    zcoord_tag final = item_end_point_val(last);
    // The paths name the sections from the document's current position,
    // which the caller looks them up from; the scan itself runs from the
    // view's position, which may stand in another section.
    const zdoc_tag* doc = current_doc_get();
    zitemref base{};
    if (doc)
        itemref_copy(&doc->pos, &base);
    auto path_of = [&](const zscandata* s, char* dst) {
        int len = 0;
        if (doc)
            itemref_path_relative(&s->pos, &base, dst, &len, ITEMREF_PATH_MAX);
        else
            scan_path_relative(s, dst, &len, ITEMREF_PATH_MAX);
        dst[len < ITEMREF_PATH_MAX ? len : ITEMREF_PATH_MAX - 1] = '\0';
    };
    // A second scan is needed because the position of a curve is read from the running scan, not
    // from the chain.
    zscandata* scan = referenced_scan(set);
    zitem* it = nullptr;
    while (scan && proc_scan_next(&scan, &it)) {
        if (it && item_is_curve(it)) {
            zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            char* dst = nullptr;
            // Either end may match, as the chain may have reversed the curve. A curve touching
            // both ends of the chain writes both paths, and a later match overwrites an earlier
            // one.
            if (point_same(&s, &first) || point_same(&e, &first)) dst = start_path;
            if (point_same(&s, &final) || point_same(&e, &final)) {
                if (dst)
                    path_of(scan, start_path);
                dst = end_path;
            }
            if (dst)
                path_of(scan, dst);
        }
        if (it) item_free(&it);
    }
    if (it) item_free(&it);
    if (scan) scan_end(&scan);
    return chain;
}
