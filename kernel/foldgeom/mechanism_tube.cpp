// Tube mechanisms: corner solving, the stepping of a corner's inputs towards
// a target apex angle, and the placing of the four corners.

#include "kernel/foldgeom/mechanism_tube.h"

#include <cmath>
#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/mechanism_place.h"
#include "kernel/geom/point.h"

namespace {

constexpr float half_pi = 1.5707964f;
constexpr int corner_rounds_max = 20;
// Denominators below these leave the corner on its axis instead of dividing.
constexpr double corner_cos_min = 1e-9;
constexpr double corner_quad_min = 1e-18;

struct dvec {
    double x, y, z;
};

dvec sub(const dvec& a, const dvec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The angle at b between b->a and b->c as the length of the cross product
// and the dot product of the two directions: (sin, cos) scaled alike.
void angle_parts(const dvec& a, const dvec& b, const dvec& c, double* cross, double* dot)
{
    const dvec u = sub(a, b), v = sub(c, b);
    const dvec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    *cross = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    *dot = u.x * v.x + u.y * v.y + u.z * v.z;
}

// atan2 of the cross and dot products does not change when either vector is
// scaled, so the directions need no normalising.
double angle_at(const dvec& a, const dvec& b, const dvec& c)
{
    double cross = 0, dot = 0;
    angle_parts(a, b, c, &cross, &dot);
    return std::atan2(cross, dot);
}

dvec dv(const zcoord3& p) { return {p.x, p.y, p.z}; }
zcoord3 fv(const dvec& p) { return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}; }

float angle_of(const zfold* f) { return f ? f->bend_angle : 0.0f; }

void angle_set(zfold* f, float a)
{
    if (f) f->bend_angle = a;
}

// The corner's results written into its folds; f2 takes the mean of the
// inputs either side of it, turned by the given rule.
void corners_write(zmechanism* m, bool from_pi)
{
    for (int k = 0; k < 4; k++) {
        zmechanismcorner& c = m->corners[k];
        const zmechanismcorner& next = m->corners[(k + 1) % 4];
        const float mean = (next.alpha + c.beta) / 2;
        angle_set(c.folds[2], from_pi ? geom_pi - mean : mean + half_pi);
        angle_set(c.folds[0], c.apex_angle);
        angle_set(c.folds[1], c.edge_angle2);
        angle_set(c.folds[3], c.edge_angle1);
    }
}

}  // namespace

float angle_at_vertex(const zcoord3* a, const zcoord3* b, const zcoord3* c)
{
    return static_cast<float>(angle_at(dv(*a), dv(*b), dv(*c)));
}

namespace {

// The corner quadratic: sines and cosines of the inputs, the two edge
// directions and the apex direction.
struct cornerfit {
    double sa, ca, sb, cb;
    dvec edge1, edge2, apex;
};

// The corner quadratic's middle coefficient, leading coefficient and the
// root of its discriminant, for inputs whose sines and cosines are known.
struct cornerquad {
    double l, mq, o;
};

[[gnu::always_inline]] inline cornerquad corner_quad(const cornerfit& c)
{
    const double e = c.ca * c.ca, h = c.cb * c.cb;
    const double l = -2 * (e * c.sb + h * c.sa);
    const double mq = c.sb * c.sb * e + h;
    const double disc = l * l - 4 * mq * (h + e - 2 * e * h);
    const double o = disc > 0 ? std::sqrt(disc) : 0.0;
    return {l, mq, o};
}

// The edge and apex directions from the quadratic's root.
void corner_fit_place(cornerfit* fit, const cornerquad& q)
{
    cornerfit& c = *fit;
    // Both inputs at right angles: the apex stands on the corner's axis.
    const double z = q.mq > corner_quad_min ? (q.o - q.l) / (2 * q.mq) : c.sa;
    const double x = std::fabs(c.cb) > corner_cos_min ? (1 - z * c.sa) / c.cb : 0.0;
    const double y = std::fabs(c.ca) > corner_cos_min ? (1 - z * c.sb) / c.ca : 0.0;
    c.edge1 = {c.ca, 0, c.sa};
    c.edge2 = {0, c.cb, c.sb};
    c.apex = {x, y, z};
}

// The corner quadratic solved for inputs whose sines and cosines are known.
void corner_fit_solve(cornerfit* fit)
{
    corner_fit_place(fit, corner_quad(*fit));
}

// The cross and dot products of the apex angle without the divisions of the
// fit: both directions scaled alike by 4 mq ca cb, which atan2 of the two
// does not see. False (nothing set) where the fit would divide by a small
// number or stop on its axis: the caller fits in full there.
constexpr double scaled_cos_min = 1e-3;
constexpr double scaled_quad_min = 1e-9;

// The quadratic's root is left in q for a full fit of the same inputs.
[[gnu::always_inline]] inline bool corner_parts_scaled(const cornerfit& c, double* cross, double* dot, cornerquad* q)
{
    if (!(std::fabs(c.ca) > scaled_cos_min) || !(std::fabs(c.cb) > scaled_cos_min))
        return false;
    *q = corner_quad(c);
    if (!(q->mq > scaled_quad_min))
        return false;
    const double l = q->l, mq = q->mq, o = q->o;
    // z = zn / m; x = (m - zn sa) / (m cb); y = (m - zn sb) / (m ca).
    const double m = 2 * mq, zn = o - l;
    const double px = c.ca * (m - zn * c.sa), py = c.cb * (m - zn * c.sb), pz = c.ca * c.cb * zn;
    const double w = 2 * m * c.ca * c.cb;
    const dvec u{w * c.ca - px, -py, w * c.sa - pz};
    const dvec v{-px, w * c.cb - py, w * c.sb - pz};
    const dvec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    *cross = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    *dot = u.x * v.x + u.y * v.y + u.z * v.z;
    return true;
}

cornerfit corner_fit(float alpha, float beta)
{
    cornerfit c;
    c.sa = std::sin(static_cast<double>(alpha));
    c.ca = std::cos(static_cast<double>(alpha));
    c.sb = std::sin(static_cast<double>(beta));
    c.cb = std::cos(static_cast<double>(beta));
    corner_fit_solve(&c);
    return c;
}

// The sine and cosine of an input moved by a step, by turning the known ones
// through the step. The step is the exact difference of the two inputs; it
// differs from the nominal step of the round (the limited error times the
// step factor) only by the rounding of the input, so the nominal step's sine
// and cosine, from their series (less than 1e-20 off up to 0.35) and kept
// while the nominal step repeats, are turned on by that small rest. A sine
// or cosine that comes out small is computed afresh, so that it keeps its
// relative precision where the corner divides by it; so is a step that
// strays from the nominal one.
constexpr double turn_step_max = 0.35;
constexpr double turn_rest_max = 1e-4;
constexpr double turn_small = 1e-3;

// The two inputs are turned side by side, one in each lane: each lane's
// arithmetic is the scalar one, operation for operation.
typedef double dpair __attribute__((vector_size(16)));
typedef long long lanemask __attribute__((vector_size(16)));

constexpr dpair pair_of(double v) { return dpair{v, v}; }

inline dpair pair_abs(dpair v)
{
    return reinterpret_cast<dpair>(reinterpret_cast<lanemask>(v) & lanemask{INT64_MAX, INT64_MAX});
}

struct zturn {
    dpair step = pair_of(0);   // the nominal steps whose sines and cosines are held
    dpair s = pair_of(0), c = pair_of(1);
};

[[gnu::always_inline]] inline void step_sincos(dpair d, dpair* s, dpair* c)
{
    const dpair d2 = d * d;
    *s = d * (pair_of(1) + d2 * (pair_of(-1.0 / 6) + d2 * (pair_of(1.0 / 120) + d2 * (pair_of(-1.0 / 5040) +
        d2 * (pair_of(1.0 / 362880) + d2 * (pair_of(-1.0 / 39916800) + d2 * pair_of(1.0 / 6227020800.0)))))));
    *c = pair_of(1) + d2 * (pair_of(-0.5) + d2 * (pair_of(1.0 / 24) + d2 * (pair_of(-1.0 / 720) +
        d2 * (pair_of(1.0 / 40320) + d2 * (pair_of(-1.0 / 3628800) + d2 * (pair_of(1.0 / 479001600.0) +
        d2 * pair_of(-1.0 / 87178291200.0)))))));
}

// Lanes: 0 the first input (sine sa, cosine ca), 1 the second (sb, cb).
[[gnu::always_inline]] inline void input_turn(float from_a, float from_b, float to_a, float to_b, float nominal_a,
                                              float nominal_b, zturn* held, cornerfit* fit)
{
    const dpair to{to_a, to_b};
    const dpair d = to - dpair{from_a, from_b};
    const dpair x = -dpair{nominal_a, nominal_b};
    const dpair rest = d - x;
    const lanemask changed = x != held->step;
    if (changed[0] | changed[1]) {
        step_sincos(x, &held->s, &held->c);
        held->step = x;
    }
    const dpair r2 = rest * rest;
    const dpair sr = rest * (pair_of(1) - r2 * pair_of(1.0 / 6));
    const dpair cr = pair_of(1) - r2 * pair_of(0.5) + r2 * r2 * pair_of(1.0 / 24);
    const dpair sd = held->s * cr + held->c * sr;
    const dpair cd = held->c * cr - held->s * sr;
    const dpair s{fit->sa, fit->sb}, c{fit->ca, fit->cb};
    const dpair ns = s * cd + c * sd;
    const dpair nc = c * cd - s * sd;
    double out_s[2] = {ns[0], ns[1]}, out_c[2] = {nc[0], nc[1]};
    // A lane takes its sine and cosine afresh where its step strays or a
    // result comes out small.
    const lanemask kept = (pair_abs(x) <= pair_of(turn_step_max)) & (pair_abs(rest) <= pair_of(turn_rest_max)) &
                          ~(pair_abs(ns) < pair_of(turn_small)) & ~(pair_abs(nc) < pair_of(turn_small));
    if (__builtin_expect(!(kept[0] & kept[1]), 0)) {
        for (int i = 0; i < 2; i++) {
            if (!kept[i]) {
                out_s[i] = std::sin(to[i]);
                out_c[i] = std::cos(to[i]);
            }
        }
    }
    fit->sa = out_s[0];
    fit->ca = out_c[0];
    fit->sb = out_s[1];
    fit->cb = out_c[1];
}

dvec apex_mid(const cornerfit& c) { return {c.apex.x / 2, c.apex.y / 2, c.apex.z / 2}; }

float apex_angle_of(const cornerfit& c)
{
    return static_cast<float>(-angle_at(c.edge1, apex_mid(c), c.edge2));
}

// angle_norm_pi, with an angle within one turn taken without the division.
float angle_wrap(double a)
{
    const double two_pi = geom_2pi, pi = geom_pi;
    if (!(std::fabs(a) < two_pi)) return angle_norm_pi(a);
    if (a <= -pi)
        a += two_pi;
    else if (a > pi)
        a -= two_pi;
    return static_cast<float>(a);
}

// The apex direction's turn away from a target angle, for the stepping
// rounds: the target's sine and cosine and a bound a little past the step
// limit. A round whose apex lies beyond the bound either way takes the
// limit itself and needs no angle.
struct cornertarget {
    double cos_t, sin_t;
    double tan_bound;
};

constexpr float corner_step_max = 0.5f;

cornertarget corner_target(float target)
{
    const double t = target;
    // tan(0.5) with room for the single-precision rounding of the angle.
    return {std::cos(t), std::sin(t), 0.54630248984379051 * (1 + 1e-5)};
}

// Whether the apex angle, minus atan2(cross, dot), lies farther than the
// step limit from the target (either way round).
bool apex_beyond_step(double cross, double dot, const cornertarget& k)
{
    // The apex direction (dot, -cross) turned back by the target.
    const double rx = dot * k.cos_t - cross * k.sin_t;
    const double ry = -cross * k.cos_t - dot * k.sin_t;
    return rx <= 0 || std::fabs(ry) > k.tan_bound * rx;
}

}  // namespace

namespace {

// The corner's record from its fit.
void corner_fill(float alpha, float beta, const cornerfit& c, zmechanismcorner* k)
{
    k->alpha = alpha;
    k->beta = beta;
    k->sin_alpha = static_cast<float>(c.sa);
    k->cos_alpha = static_cast<float>(c.ca);
    k->sin_beta = static_cast<float>(c.sb);
    k->cos_beta = static_cast<float>(c.cb);
    k->edge1 = fv(c.edge1);
    k->edge2 = fv(c.edge2);
    k->apex = fv(c.apex);
    k->apex_angle = apex_angle_of(c);
    k->edge_angle1 = static_cast<float>(angle_at({c.ca, -1, c.sa}, c.edge1, c.apex));
    k->edge_angle2 = static_cast<float>(angle_at({-1, c.cb, c.sb}, c.edge2, c.apex));
}

}  // namespace

void corner_solve(float alpha, float beta, zmechanismcorner* k)
{
    corner_fill(alpha, beta, corner_fit(alpha, beta), k);
}

void corner_solve_to(float alpha, float beta, float target, zmechanismcorner* k)
{
    // Only the first apex angle is read before the rounds; the corner is
    // filled in full from the last round's fit.
    cornerfit fit = corner_fit(alpha, beta);
    k->alpha = alpha;
    k->beta = beta;
    const float da = half_pi - alpha, db = half_pi - beta;
    const float s = std::fabs(da) + std::fabs(db);
    if (s < 1e-5f) {
        corner_solve(half_pi, half_pi, k);
        return;
    }
    float ka = 0.6f, kb = 0.6f;
    // The apex angle is minus the atan2 of a length, never above zero: a
    // target at or above the window's width cannot lie within it, and the
    // first angle is not needed.
    if (target < 0.15f && std::fabs(target - apex_angle_of(fit)) < 0.15f) {
        ka = 0.6f * da / s;
        kb = 0.6f * db / s;
    }
    // The rounds need only the apex angle; the corner is solved in full once
    // for the inputs of the last round, and keeps the inputs stepped after it.
    float h = 1;
    float solved_a = k->alpha, solved_b = k->beta;
    // The inputs of the last round and the steps taken from them.
    float prev_a = solved_a, prev_b = solved_b;
    float step_a = 0, step_b = 0;
    zturn turn;
    bool fitted = true;   // the fit's apex belongs to its sines and cosines
    bool stepped = false;
    const cornertarget aim = corner_target(target);
    for (int round = 0; round < corner_rounds_max && std::fabs(h) > 1e-5f; round++) {
        solved_a = k->alpha;
        solved_b = k->beta;
        stepped = true;
        // The first round's inputs are the ones just solved.
        if (round > 0) {
            input_turn(prev_a, prev_b, solved_a, solved_b, step_a, step_b, &turn, &fit);
            fitted = false;
        }
        prev_a = solved_a;
        prev_b = solved_b;
        double cross = 0, dot = 0;
        // A round whose apex lies beyond the step limit needs no fit: the
        // scaled products tell it (a fit nearer the limit than their rounding
        // would give the limit too).
        bool beyond = false;
        bool quad_known = false;
        cornerquad quad;
        if (target != 0 && !fitted && corner_parts_scaled(fit, &cross, &dot, &quad)) {
            quad_known = true;
            beyond = apex_beyond_step(cross, dot, aim);
        }
        if (!beyond) {
            if (!fitted) {
                if (quad_known)
                    corner_fit_place(&fit, quad);
                else
                    corner_fit_solve(&fit);
                fitted = true;
            }
            angle_parts(fit.edge1, apex_mid(fit), fit.edge2, &cross, &dot);
            beyond = target != 0 && apex_beyond_step(cross, dot, aim);
        }
        if (beyond) {
            // The step is at its limit, turned by the target's sign.
            h = target < 0 ? -corner_step_max : corner_step_max;
        } else {
            const float apex = static_cast<float>(-std::atan2(cross, dot));
            const float t = angle_wrap(static_cast<double>(apex) - target);
            // The error turns with the target's sign; a zero target has no
            // sign to turn by and takes the error as it stands.
            h = t * target < 0 ? -t : t;
            if (h > corner_step_max) h = corner_step_max;
            if (h < -corner_step_max) h = -corner_step_max;
        }
        step_a = h * ka;
        step_b = h * kb;
        k->alpha = half_pi - (half_pi - solved_a + step_a);
        k->beta = half_pi - (half_pi - solved_b + step_b);
    }
    if (!stepped) return;
    if (!fitted)
        corner_fit_solve(&fit);
    const float next_a = k->alpha, next_b = k->beta;
    corner_fill(solved_a, solved_b, fit, k);
    k->alpha = next_a;
    k->beta = next_b;
}

void tube_mechanism_solve(zfolddesign* design, zmechanism* m)
{
    for (zmechanismcorner& c : m->corners)
        corner_solve_to(geom_pi - angle_of(c.folds[3]), geom_pi - angle_of(c.folds[2]), angle_of(c.folds[0]), &c);
    corners_write(m, false);
    tube_mechanism_place(design, m);
}

int tube_fold_set(zlinknode* list, zmechanism* m, float value)
{
    int result = 0;
    for (zmechanismcorner& c : m->corners) {
        bool input = false, changed = false;
        for (zlinknode* n = list; n; n = n->next_fold)
            for (int i = 0; i < 5; i++)
                if (n->fold && c.folds[i] == n->fold) {
                    n->fold->bend_angle = value;
                    if (i == 2 || i == 3)
                        input = true;
                    else
                        changed = true;
                }
        const float a = geom_pi - angle_of(c.folds[3]), b = geom_pi - angle_of(c.folds[2]);
        if (input)
            corner_solve(a, b, &c);
        else if (changed)
            corner_solve_to(a, b, angle_of(c.folds[0]), &c);
        if (input || changed) result = 1;
    }
    if (result) {
        corners_write(m, true);
        tube_mechanism_place(nullptr, m);
    }
    return result;
}

int tube_mechanism_place(zfolddesign* design, zmechanism* m)
{
    (void)design;
    ztransform3d frame, rframe;
    matrix3x4_identity(&frame);
    matrix3x4_identity(&rframe);
    const zfold* f2 = m->corners[0].folds[2];
    const zfold* f3 = m->corners[0].folds[3];
    if (f2) {
        const zface* r = f3 && f2->face1 && (f2->face1 == f3->face1 || f2->face1 == f3->face2) ? f2->face1 : f2->face2;
        if (r) rframe = r->frame;
    }
    for (int k = 0; k < 4; k++) {
        const zmechanismcorner& c = m->corners[k];
        zcoord3* q = m->points + 4 * k;
        const float d = c.length;
        const zcoord3 e1{d * c.edge1.x, d * c.edge1.y, d * c.edge1.z};
        const zcoord3 ap{d * c.apex.x, d * c.apex.y, d * c.apex.z};
        const zcoord3 e2{d * c.edge2.x, d * c.edge2.y, d * c.edge2.z};
        matrix3x4_apply_flat_point(&c.base, &rframe, &q[0]);
        matrix3x4_apply_point(&e1, &rframe, &q[1]);
        matrix3x4_apply_point(&ap, &rframe, &q[2]);
        matrix3x4_apply_point(&e2, &rframe, &q[3]);
    }
    for (int k = 0; k < 4; k++) {
        zfold* const* f = m->corners[k].folds;
        const zcoord3* q = m->points + 4 * k;
        const zcoord3* next = m->points + 4 * ((k + 1) % 4);
        const float theta = static_cast<float>(k) * half_pi;
        if (f[4]) fold_strip_place(f[4], theta, &q[0], &q[1], &frame);
        if (f[0]) fold_strip_place(f[0], theta + 0.785398f, &q[0], &q[2], &frame);
        if (f[1]) fold_strip_place(f[1], theta + half_pi, &q[0], &q[3], &frame);
        if (f[2]) fold_strip_place(f[2], static_cast<float>((k + 2) % 4) * half_pi, &q[0], &next[0], &frame);
    }
    for (int k = 0; k < 4; k++) {
        zfold* const* f = m->corners[k].folds;
        zfold* next4 = m->corners[(k + 1) % 4].folds[4];
        if (f[0] && f[1]) bend_strips_link(f[0], f[1]);
        if (f[0] && f[4]) bend_strips_link(f[0], f[4]);
        if (f[1] && next4) bend_strips_link(f[1], next4);
    }
    m->solved = 1;
    return 1;
}
