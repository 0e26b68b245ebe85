// Gusset groups of the fold-all plan. A side fold's bend is to first order
// half the main fold's, measured from flat; the converse doubles it and
// wraps below -pi. Curved side folds are then bent and the angle the board
// really makes at the corner is measured to correct that first guess. Side
// folds that are straight doubled creases, or whose far face has no curved
// strips, carry no bent shape to measure and take the half rule as it is.

#include "kernel/fold3d/fold_gusset.h"

#include <cmath>
#include <initializer_list>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_folds.h"
#include "kernel/fold3d/strip_transforms.h"
#include "kernel/fold3d/transform3d.h"

#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_records.h"

namespace {

zface* far_face(const zfold* s, const zfold* t)
{
    zface* f = s->face1;
    if (f && t && (f == t->face1 || f == t->face2)) f = s->face2;
    return f;
}

// A side fold whose corner can be measured: a bent crease with vertices,
// and a far face with curved strips.
bool measurable(const zfold* s, const zfold* t)
{
    const zcurvedfold* c = s ? s->mechanism : nullptr;
    if (!c || c->path_count < 1 || c->path[0].count < 1 || !c->path[0].vertices) return false;
    const zface* f = far_face(s, t);
    return f && f->curved;
}

float distance_from_line(const zcoord3& r, const zcoord3& v, const zcoord3& x)
{
    zcoord3 d, c;
    vec3_between(&v, &x, &d);
    vec3_cross(&r, &d, &c);
    return std::sqrt(vec3_dot(&c, &c));
}

}  // namespace

float gusset_side_angle(zdoc_tag* doc, zfolddesign* design, zfold* s, float e, zfoldgroup* group)
{
    s->bend_angle = e;
    curvedfold_bend(design, s);
    const zfold* t = group->folds[1] == s ? group->folds[2] : group->folds[1];
    zface* F = far_face(s, t);
    const zcurvedfold* c = s->mechanism;
    if (!c || c->path_count < 1 || c->path[0].count < 1 || !c->path[0].vertices) return e;
    // The neighbouring fold across the first strip s bounds together with another fold.
    zfold* r = nullptr;
    const zcurvedface* cf = F ? F->curved : nullptr;
    for (int i = 0; cf && !r && i < cf->nstrips && i < curvedface_max_strips; i++) {
        const zcurvedstrip& st = cf->strips[i];
        if (st.fold1 == s && st.fold2 && st.fold2 != s) r = st.fold2;
        else if (st.fold2 == s && st.fold1 && st.fold1 != s) r = st.fold1;
    }
    const zcurvedpath& first = c->path[0];
    int last_path = 0;
    for (int k = 1; k < c->path_count && k < 3; k++)
        if (c->path[k].count > 0 && c->path[k].vertices) last_path = k;
    const zcurvedpath& last = c->path[last_path];
    const zcurvedvertex& vs = first.vertices[0];
    const zcurvedvertex& ve = last.vertices[last.count - 1];
    zcoord3 D;
    vec3_between(&vs.position, &ve.position, &D);
    const float dl = std::sqrt(vec3_dot(&D, &D));
    if (dl >= 1e-6f) D = {D.x / dl, D.y / dl, D.z / dl};
    const auto flat_d2 = [&](const zcurvedvertex& v) {
        const float dx = v.point.x - group->vertex.x, dy = v.point.y - group->vertex.y;
        return dx * dx + dy * dy;
    };
    const zcurvedvertex& V = flat_d2(ve) < flat_d2(vs) ? ve : vs;
    zcoord3 R1 = V.ruling1_3d, R2 = V.ruling2_3d;
    ztransform3d T;
    matrix3x4_identity(&T);
    const zcurvedfold* rc = r ? r->mechanism : nullptr;
    if (rc && rc->path_count > 0 && rc->path[0].count > 0 && rc->path[0].vertices) {
        strip_hinge_transform(doc, design, s, F, r, &T);
        int rl = 0;
        for (int k = 1; k < rc->path_count && k < 3; k++)
            if (rc->path[k].count > 0 && rc->path[k].vertices) rl = k;
        zcoord3 Q, P;
        matrix3x4_apply_point(&rc->path[0].vertices[0].position, &T, &Q);
        matrix3x4_apply_point(&rc->path[rl].vertices[rc->path[rl].count - 1].position, &T, &P);
        const float q1 = distance_from_line(R1, V.position, Q), q2 = distance_from_line(R2, V.position, Q);
        const float p1 = distance_from_line(R1, V.position, P), p2 = distance_from_line(R2, V.position, P);
        const bool to_p = !(std::fmin(q1, q2) < std::fmin(p1, p2));
        const zcoord3& target = to_p ? P : Q;
        const float t1 = to_p ? p1 : q1, t2 = to_p ? p2 : q2;
        zcoord3 dir;
        vec3_unit_between(&V.position, &target, &dir);
        if (t1 < t2) R1 = dir;
        else R2 = dir;
    }
    zcoord3 N1, N2;
    vec3_cross(&R1, &D, &N1);
    vec3_cross(&R2, &D, &N2);
    for (zcoord3* n : {&N1, &N2}) {
        const float l = std::sqrt(vec3_dot(n, n));
        if (l > 1e-7f) *n = {n->x / l, n->y / l, n->z / l};
    }
    const float x = vec3_dot(&N1, &N2);
    const float y = std::fabs(x) >= 1.0f ? 0.0f : std::sqrt(1.0f - x * x);
    const float angle = std::atan2(y, x);
    return e < 0 ? -angle : angle;
}

int foldgroup_solve_gusset(zdoc_tag* doc, zfolddesign* design, zfoldgroupentry* entry, float* out)
{
    zfoldgroup* group = entry ? entry->group : nullptr;
    if (!group || group->nfolds < 3) return 0;
    for (int i = 0; i < 3; i++)
        if (!entry->slots[i] || !group->folds[i]) return 0;
    for (int i = 0; i < 3; i++) out[i] = entry->slots[i]->target;
    float a = out[0];
    int known = 0, source = 0;
    for (int i = 0; i < 3; i++)
        if (entry->slots[i]->state != 0) {
            known++;
            if (i > 0) source = i;
        }
    if (known == 0 || known == 3) return 0;
    float e;
    if (source > 0) {
        e = out[source];
        a = 2.0f * e - geom_pi;
        if (a < -geom_pi) a += 2.0f * geom_pi;
    } else {
        e = fold_angle_half(a);
    }
    if (group->folds[0]->changed) {
        group->folds[1]->changed = 1;
        group->folds[2]->changed = 1;
    }
    float f = e;
    zfold* s1 = group->folds[1];
    zfold* s2 = group->folds[2];
    if (std::fabs(a) < 3.0f && std::fabs(e) < 3.0f && design && measurable(s1, s2) && measurable(s2, s1)) {
        const float h = gusset_side_angle(doc, design, s1, e, group);
        const float l = gusset_side_angle(doc, design, s2, e, group);
        if (source > 0) {
            a = l + h - geom_pi;
            if (a < -geom_pi) a += 2.0f * geom_pi;
        } else {
            s1->bend_angle = 2.0f * e - h;
            s2->bend_angle = 2.0f * e - l;
            f = 2.0f * e - l;
            e = 2.0f * e - h;
        }
    }
    out[0] = a;
    out[1] = e;
    out[2] = f;
    return 1;
}
