// Points, vectors and angles. The thresholds here (0.005 for points, 1e-5
// for directions and angles) are the kernel's; every geometric routine
// inherits them, so they are computed exactly as stated, in float.

#include "kernel/geom/point.h"

#include <cmath>

#include "kernel/core/item.h"

// Each axis is compared by itself, so the tolerance region is a square: points 0.004 apart in both
// x and y are the same although their distance is about 0.0057. The relation is not transitive, so
// a chain of same points can drift apart.
bool point_same(const zcoord_tag* p, const zcoord_tag* q)
{
    return std::fabs(p->x - q->x) < geom_tol && std::fabs(p->y - q->y) < geom_tol;
}

bool point_same_xy(float x1, float y1, float x2, float y2)
{
    return std::fabs(x1 - x2) < geom_tol && std::fabs(y1 - y2) < geom_tol;
}

// The comparison is strict, so a limit of 0 rejects even coincident points.
bool point_within(const zcoord_tag* p, const zcoord_tag* q, float limit)
{
    return point_dist(p->x, p->y, q->x, q->y) < limit;
}

// Axis-parallel distances are exact and take no square root.
float point_dist(float x1, float y1, float x2, float y2)
{
    float dx = std::fabs(x1 - x2);
    float dy = std::fabs(y1 - y2);
    // The smaller difference is dropped when it is about a millionth of the larger: at dy = 100 a
    // dx of 0.00005 is ignored. The added tolerance keeps the bound above zero, so that coincident
    // points return here with 0.
    if (dx <= (dy + geom_tol) * 1e-6f)
        return dy;
    if (dy <= (dx + geom_tol) * 1e-6f)
        return dx;
    // Squaring in double avoids the overflow and the loss of digits that float squares would
    // bring.
    double ddx = dx, ddy = dy;
    return static_cast<float>(std::sqrt(ddx * ddx + ddy * ddy));
}

void point_delta(const zcoord_tag* p, const zcoord_tag* q, zcoord_tag* out)
{
    out->x = q->x - p->x;
    out->y = q->y - p->y;
}

zcoord_tag point_mid(zcoord_tag p, zcoord_tag q)
{
    return zcoord_tag{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f};
}

// Points closer than geom_tol get the direction (0, 0), but dist still receives the measured
// distance. A caller that tests only for dist == 0 must therefore cope with a zero direction.
void point_unit_dir(const zcoord_tag* p, const zcoord_tag* q, zcoord_tag* unit, float* dist)
{
    float d = point_dist(p->x, p->y, q->x, q->y);
    *dist = d;
    if (d < geom_tol) {
        unit->x = 0.0f;
        unit->y = 0.0f;
        return;
    }
    unit->x = (q->x - p->x) / d;
    unit->y = (q->y - p->y) / d;
}

zcoord_tag point_unit_dir_xy(float x1, float y1, float x2, float y2, float* dist)
{
    float d = point_dist(x1, y1, x2, y2);
    *dist = d;
    // Only a true zero length has no direction: short distances keep theirs.
    // A threshold of one drawing unit would take the direction from short
    // segments and from the sums of unit normals that the region routines
    // pass (their length lies between 0 and 2), which they then divide by.
    if (!(d > 0.0f))
        return zcoord_tag{0.0f, 0.0f};
    return zcoord_tag{(x2 - x1) / d, (y2 - y1) / d};
}

// Direction angle in [0, 2*pi); pi/2 for a vector shorter than 1e-6.
static float polar_angle(double x, double y, double len)
{
    if (len < 1e-6)
        return geom_half_pi;
    double a = std::atan2(y, x);
    // atan2 returns values from -pi to pi, and the negative ones are moved up by a full turn.
    if (a < 0.0)
        a += geom_2pi_d;
    float f = static_cast<float>(a);
    // A tiny negative angle such as -1e-9 plus a full turn rounds to the float 2*pi, which would
    // fall outside the half-open range, so it becomes 0.
    if (f >= geom_2pi)
        f = 0.0f;
    return f;
}

void point_polar_to(const zcoord_tag* p, const zcoord_tag* q, float* dist, float* angle)
{
    float d = point_dist(p->x, p->y, q->x, q->y);
    *dist = d;
    *angle = polar_angle(static_cast<double>(q->x) - p->x, static_cast<double>(q->y) - p->y, d);
}

// The length is measured from float copies while the angle uses the double components. A zero
// vector yields length 0 and angle pi/2.
void vec_polar(double x, double y, float* length, float* angle)
{
    float d = point_dist(0.0f, 0.0f, static_cast<float>(x), static_cast<float>(y));
    *length = d;
    *angle = polar_angle(x, y, d);
}

void point_polar_offset(const zcoord_tag* p, float d, float a, zcoord_tag* out)
{
    out->x = p->x + d * std::cos(a);
    out->y = p->y + d * std::sin(a);
}

// Each coordinate is computed from its own input alone, so out may be the same point as p.
// Returning out lets the call be used inside an expression.
zcoord_tag* point_add_scaled(const zcoord_tag* p, float vx, float vy, float s, zcoord_tag* out)
{
    out->x = p->x + s * vx;
    out->y = p->y + s * vy;
    return out;
}

zcoord_tag vec_from_angle(float a)
{
    return zcoord_tag{std::cos(a), std::sin(a)};
}

zcoord_tag vec_add(zcoord_tag u, zcoord_tag v)
{
    return zcoord_tag{u.x + v.x, u.y + v.y};
}

zcoord_tag vec_scale(float s, zcoord_tag v)
{
    return zcoord_tag{s * v.x, s * v.y};
}

// A positive angle turns counter-clockwise: (1, 0) turned by pi/2 becomes (0, 1) within rounding.
zcoord_tag vec_rotate(zcoord_tag v, float a)
{
    float c = std::cos(a), s = std::sin(a);
    return zcoord_tag{v.x * c - v.y * s, v.y * c + v.x * s};
}

float vec_dot(zcoord_tag u, zcoord_tag v)
{
    return u.x * v.x + u.y * v.y;
}

// The result is positive when v lies counter-clockwise from u, and 0 when they are parallel.
float vec_cross(const zcoord_tag* u, const zcoord_tag* v)
{
    return u->x * v->y - u->y * v->x;
}

// The input should be a unit vector, since the other component is set to 1 or -1 to keep the
// length at 1. The x component is tested first, so (0, 0) turns into (0, 1).
void dir_snap_axis(float* x, float* y)
{
    if (std::fabs(*x) < geom_angle_tol) {
        *x = 0.0f;
        *y = (*y < 0.0f) ? -1.0f : 1.0f;
    } else if (std::fabs(*y) < geom_angle_tol) {
        *y = 0.0f;
        *x = (*x < 0.0f) ? -1.0f : 1.0f;
    }
}

// Reduced in double with the float constants pi and 2*pi, so that the float
// -pi maps onto pi.
float angle_norm_pi(double a)
{
    const double two_pi = geom_2pi;
    const double pi = geom_pi;
    // Removing whole turns leaves a remainder of less than one turn either way, so a single
    // correction is enough. For example -4 becomes about 2.283, and 7 becomes about 0.717.
    double r = a - std::trunc(a / two_pi) * two_pi;
    if (r <= -pi)
        r += two_pi;
    else if (r > pi)
        r -= two_pi;
    return static_cast<float>(r);
}

bool angle_same_mod2pi(float a, float b)
{
    float d = std::fabs(a - b);
    // The second test catches angles on either side of the wrap, such as 0 and 2*pi. Differences
    // of two or more turns are not reduced, so the inputs should lie within about one turn of each
    // other.
    return d < geom_angle_tol || std::fabs(d - geom_2pi) < geom_angle_tol;
}

int angle_quadrant(float degrees)
{
    // The half shifts the sectors so that they are centred on the axes: 44 degrees gives 0, 45
    // gives 1, and -90 gives -0.5, raised to 3.5 and cut to 3. The result is not wrapped, so 350
    // gives 4.
    float v = degrees / 90.0f + 0.5f;
    if (v < 0.0f)
        v += 4.0f;
    // Converting a float outside the int range is undefined, and the negated test also turns away
    // NaN.
    if (!(v > -2147483648.0f && v < 2147483647.0f))
        return 0;  // not a finite angle
    return static_cast<int>(v);
}

// Here a is the position along a span from 0 to length and c the offset across it. Beyond an end
// the distance is taken to that end: length 10, a = 13, c = 4 gives 5.
float span_point_dist(float length, float a, float c)
{
    if (a < -geom_tol)
        return std::sqrt(c * c + a * a);
    if (a > length + geom_tol) {
        float e = a - length;
        return std::sqrt(c * c + e * e);
    }
    return std::fabs(c);
}

float point_param_on_chord(const zcoord_tag* p, const zcoord_tag* q, const zcoord_tag* r)
{
    zcoord_tag u;
    float d;
    point_unit_dir(p, q, &u, &d);
    if (d == 0.0f)
        return 0.0f;
    zcoord_tag w{r->x - p->x, r->y - p->y};
    // The dot product is a distance along the chord, and dividing by d scales it to 0 at p and 1
    // at q, unclamped. A chord shorter than geom_tol has a zero direction and so gives 0.
    return vec_dot(w, u) / d;
}

int line_line_intersect(const zcoord_tag* p, const zcoord_tag* u, const zcoord_tag* q,
                        const zcoord_tag* v, zcoord_tag* out)
{
    float k = vec_cross(v, u);
    // The cross product scales with both lengths, so this parallel test is an angle test only for
    // unit directions. On a return of 0 out is left unwritten.
    if (std::fabs(k) < geom_angle_tol)
        return 0;
    zcoord_tag w{p->x - q->x, p->y - q->y};
    // Crossing q + c * v - p with u removes the unknown along the first line. For p = (0, 0), u =
    // (1, 0), q = (5, 5), v = (0, 1), k is -1 and c is -5, so the lines meet at (5, 0).
    float c = vec_cross(&w, u) / k;
    out->x = q->x + c * v->x;
    out->y = q->y + c * v->y;
    return 1;
}

bool point_in_rotated_box(const zcoord_tag* p, const zcoord_tag* m, float w, float h,
                          const zcoord_tag* u)
{
    zcoord_tag d{p->x - m->x, p->y - m->y};
    // The dot and cross products with the unit vector u are the offsets from the centre m along
    // the w side and the h side, so the point is tested without rotating the box.
    return std::fabs(vec_dot(*u, d)) < w * 0.5f + geom_tol &&
           std::fabs(vec_cross(u, &d)) < h * 0.5f + geom_tol;
}

bool box_contains_point(const zcoord_tag* p, const zsize_tag* box, float margin)
{
    // Both bounds are strict, so with margin 0 a point on the border is outside, and a negative
    // margin shrinks the box.
    return box->xmin - margin < p->x && p->x < box->xmax + margin &&
           box->ymin - margin < p->y && p->y < box->ymax + margin;
}

void angledim_vertex(const zdimitem* item, zcoord_tag* out)
{
    zcoord_tag u{item->p3.x - item->p1.x, item->p3.y - item->p1.y};
    zcoord_tag v{item->p4.x - item->p2.x, item->p4.y - item->p2.y};
    zcoord_tag w{item->p2.x - item->p1.x, item->p2.y - item->p1.y};
    float k = vec_cross(&u, &v);
    // The vertex is where the line p1-p3 meets the line p2-p4, and t is its position on the first,
    // unclamped. Nearly parallel lines have no usable crossing, so t = 0 makes p1 the vertex.
    float t = (std::fabs(k) <= 1e-10f) ? 0.0f : vec_cross(&w, &v) / k;
    out->x = item->p1.x + t * u.x;
    out->y = item->p1.y + t * u.y;
}
