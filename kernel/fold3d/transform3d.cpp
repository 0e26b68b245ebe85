// 3D vectors and rigid transforms of the folded model. All arithmetic is in
// float as the frames are stored; square roots, sines and cosines are taken
// in double and rounded back, so results agree on every machine.

#include "kernel/fold3d/transform3d.h"

#include <cmath>
#include <utility>

ztransform3d* matrix3x4_identity(ztransform3d* m)
{
    *m = ztransform3d{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    return m;
}

void matrix3x4_apply_vector(const zcoord3* v, const ztransform3d* m, zcoord3* out)
{
    out->x = v->x * m->X.x + v->y * m->Y.x + v->z * m->Z.x;
    out->y = v->x * m->X.y + v->y * m->Y.y + v->z * m->Z.y;
    out->z = v->x * m->X.z + v->y * m->Y.z + v->z * m->Z.z;
}

void matrix3x4_apply_point(const zcoord3* p, const ztransform3d* m, zcoord3* out)
{
    matrix3x4_apply_vector(p, m, out);
    out->x += m->T.x;
    out->y += m->T.y;
    out->z += m->T.z;
}

void matrix3x4_apply_flat_point(const zcoord_tag* q, const ztransform3d* m, zcoord3* out)
{
    out->x = q->x * m->X.x + q->y * m->Y.x + m->T.x;
    out->y = q->x * m->X.y + q->y * m->Y.y + m->T.y;
    out->z = q->x * m->X.z + q->y * m->Y.z + m->T.z;
}

void matrix3x4_multiply(const ztransform3d* a, const ztransform3d* b, ztransform3d* out)
{
    matrix3x4_apply_vector(&a->X, b, &out->X);
    matrix3x4_apply_vector(&a->Y, b, &out->Y);
    matrix3x4_apply_vector(&a->Z, b, &out->Z);
    matrix3x4_apply_point(&a->T, b, &out->T);
}

void matrix3x4_invert_rigid(const ztransform3d* m, ztransform3d* out)
{
    out->X = {m->X.x, m->Y.x, m->Z.x};
    out->Y = {m->X.y, m->Y.y, m->Z.y};
    out->Z = {m->X.z, m->Y.z, m->Z.z};
    out->T = {-vec3_dot(&m->X, &m->T), -vec3_dot(&m->Y, &m->T), -vec3_dot(&m->Z, &m->T)};
}

// R = u u^T - cos(theta) (P P^T + Q Q^T) + sin(theta) (Q P^T - P Q^T), with P
// horizontal and perpendicular to u and Q = P x u: for a unit u this is the
// turn by theta - pi about u (cos(theta - pi) = -cos(theta), and P Q^T - Q P^T
// is the cross-product matrix of u, which sin(theta - pi) = -sin(theta) turns).
void matrix3x4_hinge_rotation(const zcoord3* u, float theta, ztransform3d* out)
{
    const float ux = u->x, uy = u->y, uz = u->z;
    const float c = static_cast<float>(std::sqrt(static_cast<double>(ux * ux + uz * uz)));
    zcoord3 p{1, 0, 0};
    if (c >= hinge_vertical_min) p = {-uz / c, 0, ux / c};
    const zcoord3 q{-uy * p.z, c, uy * p.x};
    const float co = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float si = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float uu[3] = {ux, uy, uz};
    const float pp[3] = {p.x, p.y, p.z};
    const float qq[3] = {q.x, q.y, q.z};
    float r[3][3];   // r[row][column]
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[i][j] = uu[i] * uu[j] - co * (pp[i] * pp[j] + qq[i] * qq[j]) + si * (qq[i] * pp[j] - pp[i] * qq[j]);
    out->X = {r[0][0], r[1][0], r[2][0]};
    out->Y = {r[0][1], r[1][1], r[2][1]};
    out->Z = {r[0][2], r[1][2], r[2][2]};
    out->T = {0, 0, 0};
}

void matrix3x4_hinge_rotation_at(const zcoord3* u, float theta, const zcoord3* p, ztransform3d* out)
{
    matrix3x4_hinge_rotation(u, theta, out);
    zcoord3 rp;
    matrix3x4_apply_vector(p, out, &rp);
    out->T = {p->x - rp.x, p->y - rp.y, p->z - rp.z};
}

void matrix3x4_rotation_between(const zcoord3* a, const zcoord3* b, ztransform3d* out)
{
    zcoord3 n;
    vec3_cross(a, b, &n);
    const double s = std::sqrt(static_cast<double>(vec3_dot(&n, &n)));
    const double c = vec3_dot(a, b);
    double angle = 0;
    if (s < 1e-5) {
        if (c >= 0) {
            matrix3x4_identity(out);
            return;
        }
        const zcoord3 ex{1, 0, 0}, ey{0, 1, 0};
        if (vec3_cross_unit(&ex, a, &n) < 1e-5f) vec3_cross_unit(&ey, a, &n);
        angle = geom_pi_d;
    } else {
        n = {static_cast<float>(n.x / s), static_cast<float>(n.y / s), static_cast<float>(n.z / s)};
        angle = std::atan2(s, c);
    }
    // The hinge turn is by theta - pi, so theta = pi + angle turns a onto b;
    // a dihedral angle of pi - angle would turn a away from b by the angle.
    matrix3x4_hinge_rotation(&n, static_cast<float>(geom_pi_d + angle), out);
}

void matrix3x4_rotate_columns(int mode, ztransform3d* m)
{
    const zcoord3 x = m->X, y = m->Y, z = m->Z;
    if (mode == 1) {
        m->X = y;
        m->Y = z;
        m->Z = x;
    } else if (mode == 2) {
        m->X = z;
        m->Y = x;
        m->Z = y;
    }
}

// The axis with the smallest first component is turned to the third place, so
// that the first row's length t in the first two places stays near 0.8 or
// more and the rebuild of the second and third rows never divides by a small
// number; the turn is undone at the end.
void matrix3x4_orthonormalize(ztransform3d* m)
{
    const float ax = std::fabs(m->X.x), ay = std::fabs(m->Y.x), az = std::fabs(m->Z.x);
    const float row = static_cast<float>(std::sqrt(static_cast<double>(m->X.x * m->X.x + m->Y.x * m->Y.x + m->Z.x * m->Z.x)));
    if (!(row > 0)) return;   // no direction to keep: leave the frame (no NaN)
    int turned = 0;
    if (ay > ax && ax < az)
        turned = 1;
    else if (ay <= ax && ay < az)
        turned = 2;
    matrix3x4_rotate_columns(turned, m);

    m->X.x /= row;
    m->Y.x /= row;
    m->Z.x /= row;
    const float t = static_cast<float>(std::sqrt(static_cast<double>(m->X.x * m->X.x + m->Y.x * m->Y.x)));
    const float yz = static_cast<float>(std::sqrt(static_cast<double>(m->Z.y * m->Z.y + m->Z.z * m->Z.z)));
    if (yz > 0) {
        m->Z.y = m->Z.y * t / yz;
        m->Z.z = m->Z.z * t / yz;
    } else {
        m->Z.y = t;   // Z lay along the x axis: any (y, z) direction will do
        m->Z.z = 0;
    }
    if (t > 0) {
        const float p = m->X.x / t, q = m->Y.x / t, s = m->Z.y / t, w = m->Z.z / t, r = m->Z.x;
        m->X.y = -s * r * p - w * q;
        m->Y.y = w * p - s * r * q;
        m->X.z = s * q - w * r * p;
        m->Y.z = -w * r * q - s * p;
    }
    matrix3x4_rotate_columns(turned == 1 ? 2 : turned == 2 ? 1 : 0, m);
}

void xform_apply_vector(const zcoord_tag* v, const ztransform_tag* t, zcoord_tag* out)
{
    out->x = t->a * v->x + t->b * v->y;
    out->y = t->c * v->x + t->d * v->y;
}

float vec3_dot(const zcoord3* a, const zcoord3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void vec3_cross(const zcoord3* a, const zcoord3* b, zcoord3* out)
{
    out->x = a->y * b->z - a->z * b->y;
    out->y = a->z * b->x - a->x * b->z;
    out->z = a->x * b->y - a->y * b->x;
}

float vec3_normalize(zcoord3* v)
{
    const float len = static_cast<float>(std::sqrt(static_cast<double>(vec3_dot(v, v))));
    if (len > vec3_unit_min) {
        v->x /= len;
        v->y /= len;
        v->z /= len;
    }
    return len;
}

float vec3_cross_unit(const zcoord3* a, const zcoord3* b, zcoord3* out)
{
    vec3_cross(a, b, out);
    return vec3_normalize(out);
}

void vec3_between(const zcoord3* a, const zcoord3* b, zcoord3* out)
{
    out->x = b->x - a->x;
    out->y = b->y - a->y;
    out->z = b->z - a->z;
}

float vec3_unit_between(const zcoord3* a, const zcoord3* b, zcoord3* out)
{
    vec3_between(a, b, out);
    const float len = static_cast<float>(std::sqrt(static_cast<double>(vec3_dot(out, out))));
    if (len >= vec3_between_unit_min) {
        out->x /= len;
        out->y /= len;
        out->z /= len;
    }
    return len;
}

float vec3_distance(const zcoord3* a, const zcoord3* b)
{
    zcoord3 d;
    vec3_between(a, b, &d);
    return static_cast<float>(std::sqrt(static_cast<double>(vec3_dot(&d, &d))));
}

zcoord3* vec3_negate(zcoord3* v)
{
    v->x = -v->x;
    v->y = -v->y;
    v->z = -v->z;
    return v;
}

void vec3_lerp(const zcoord3* a, const zcoord3* b, float t, zcoord3* out)
{
    const float s = 1 - t;
    out->x = t * a->x + s * b->x;
    out->y = t * a->y + s * b->y;
    out->z = t * a->z + s * b->z;
}

void vec3_add_scaled(const zcoord3* p, const zcoord3* v, float s, zcoord3* out)
{
    out->x = p->x + s * v->x;
    out->y = p->y + s * v->y;
    out->z = p->z + s * v->z;
}

void vec3_add_scaled2(const zcoord3* p, const zcoord3* v, const zcoord3* w, float s, float t, zcoord3* out)
{
    out->x = p->x + s * v->x + t * w->x;
    out->y = p->y + s * v->y + t * w->y;
    out->z = p->z + s * v->z + t * w->z;
}
