// Mechanism placements: bend strips laid on segments between solved points
// and joined at their shared faces, hinge frames of mechanism folds, and the
// angle of a mechanism fold measured from the points with the frame of the
// face it turns.

#include "kernel/foldgeom/mechanism_place.h"

#include <cmath>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/point.h"

namespace {

// The strip a fold's mechanism path holds, or null.
zcurvedpath* fold_strip(zfold* f)
{
    if (!f || !f->mechanism) return nullptr;
    zcurvedpath* p = &f->mechanism->path[0];
    // A strip counts only with an array and at least one vertex, so callers may index vertex 0 and
    // vertex count - 1 without further tests.
    return p->vertices && p->count > 0 ? p : nullptr;
}

float flat_distance(const zcoord_tag& a, const zcoord_tag& b)
{
    return static_cast<float>(std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y));
}

// The face two folds share: a's first face when b has it, else a's second.
zface* shared_face(const zfold* a, const zfold* b)
{
    // The null test keeps two missing first faces from matching each other. The fallback to the
    // second face is not checked against b, so the folds have to be neighbours, and the result can
    // be null.
    return a->face1 && (a->face1 == b->face1 || a->face1 == b->face2) ? a->face1 : a->face2;
}

}  // namespace

void fold_strip_place(zfold* f, float angle, const zcoord3* p, const zcoord3* q, const ztransform3d* frame)
{
    if (!f) return;
    if (zcurvedpath* s = fold_strip(f)) {
        f->mechanism->changed = 1;
        const zcoord_tag& first = s->vertices[0].point;
        const zcoord_tag& last = s->vertices[s->count - 1].point;
        const float len = flat_distance(first, last);
        float dx = last.x - first.x, dy = last.y - first.y;
        // With no length the direction stays (0, 0), the dot product below is 0 and reverse
        // becomes true, which gives every vertex the weight 0 and so the point Q.
        if (len > 0) {
            dx /= len;
            dy /= len;
        }
        // A strip running with the angle's direction starts on Q, one running against it starts on
        // P. For a strip from (0, 0) to (10, 0) and angle 0 the dot product is 1, so the first
        // vertex goes from t = 0 to t = 1 and is laid at weight 0, on Q.
        const bool reverse = dx * std::cos(angle) + dy * std::sin(angle) >= 0;
        for (int k = 0; k < s->count; k++) {
            // A strip of no length keeps all its vertices on Q.
            float t = len > 0 ? flat_distance(first, s->vertices[k].point) / len : 0.0f;
            if (reverse) t = 1 - t;
            vec3_lerp(q, p, 1 - t, &s->vertices[k].position);
        }
    }
    f->hinge_frame = *frame;
    fold_mark_changed(f);
}

// Reads the 3D positions of the strip ends, so both strips have to be laid by fold_strip_place
// beforehand.
void bend_strips_link(zfold* a, zfold* b)
{
    if (!a || !b) return;
    zface* r = shared_face(a, b);
    zcurvedpath* s1 = fold_strip(a);
    zcurvedpath* s2 = fold_strip(b);
    if (s1 && s2) {
        // Vertices are paired one to one up to the shorter count; surplus vertices of the longer
        // strip keep the rulings they had.
        const int n = s1->count < s2->count ? s1->count : s2->count;
        zcurvedvertex* v1 = s1->vertices;
        zcurvedvertex* v2 = s2->vertices;
        const int l1 = s1->count - 1, l2 = s2->count - 1;
        zcoord3 e1, e2;
        bool backwards = false;
        // The flat ends that coincide are the corner the strips share, and the opposite ends are
        // the free ones. When the corner is the start of one strip and the end of the other, the
        // second strip is walked from its last vertex.
        if (point_same(&v1[0].point, &v2[0].point)) {
            e1 = v1[l1].position;
            e2 = v2[l2].position;
        } else if (point_same(&v1[0].point, &v2[l2].point)) {
            e1 = v1[l1].position;
            e2 = v2[0].position;
            backwards = true;
        } else if (point_same(&v1[l1].point, &v2[0].point)) {
            e1 = v1[0].position;
            e2 = v2[l2].position;
            backwards = true;
        } else if (point_same(&v1[l1].point, &v2[l2].point)) {
            e1 = v1[0].position;
            e2 = v2[0].position;
        } else {
            e1 = v1[0].position;
            e2 = v2[0].position;
            const float d1x = v1[l1].point.x - v1[0].point.x, d1y = v1[l1].point.y - v1[0].point.y;
            const float d2x = v2[l2].point.x - v2[0].point.x, d2y = v2[l2].point.y - v2[0].point.y;
            // Without a common corner the flat directions decide the pairing. Strips (0, 0) to
            // (10, 0) and (10, 5) to (0, 5) give -100, so the start of the first is matched with
            // the end of the second, the one beside it.
            if (d1x * d2x + d1y * d2y < 0) {
                e2 = v2[l2].position;
                backwards = true;
            }
        }
        zcoord3 u12, u21;
        vec3_unit_between(&e1, &e2, &u12);
        vec3_unit_between(&e2, &e1, &u21);
        for (int k = 0; k < n; k++) {
            v1[k].ruling1_3d = u12;
            v2[backwards ? l2 - k : k].ruling2_3d = u21;
        }
    }
    // This stands outside the strip test, so the shared face's frame is reset even when one or
    // both folds have no strip.
    if (r) matrix3x4_identity(&r->frame);
}

void mechanism_fold_frame(const zmechanism* m, int slot, zcoord3* origin, zcoord3* axis, ztransform3d* frame)
{
    // The edge each base fold stands on and the raised panel point above it.
    int i = 14, j = 15, k = 12;
    if (slot == 11) {
        i = 6, j = 15, k = 3;
    } else if (slot == 12) {
        i = 6, j = 7, k = 4;
    } else if (slot == 13) {
        i = 7, j = 14, k = 5;
    }
    const zcoord3& a = m->points[i];
    const zcoord3& b = m->points[j];
    zcoord3 x, mid, across, z, y;
    vec3_unit_between(&a, &b, &x);
    vec3_lerp(&a, &b, 0.5f, &mid);
    vec3_between(&mid, &m->points[k], &across);
    // The raised point need not lie straight above the edge's middle: the two cross products drop
    // the part of across that runs along the edge. For an edge (0, 0, 0) to (2, 0, 0) and a raised
    // point (1.5, 3, 0), y comes out as (0, 1, 0).
    vec3_cross_unit(&x, &across, &z);
    vec3_cross(&z, &x, &y);
    frame->X = x;
    frame->Y = y;
    frame->Z = z;
    frame->T = a;
    if (origin) *origin = a;
    if (axis) *axis = x;
}

void mechanism_fold_angle_step(zmechanism* m, const ztransform3d* t, const zcoord3* points, zfold* f)
{
    int slot = -1;
    // Only arm 1 is searched. Any fold not found there keeps slot -1 and gets the default points
    // here and in mechanism_fold_frame.
    for (int k = 0; k <= 18; k++)
        if (m->arms[0].folds[k] == f) slot = k;
    int i = 12, j = 12;
    if (slot == 11) {
        i = 3, j = 13;
    } else if (slot == 12) {
        i = 4, j = 4;
    } else if (slot == 13) {
        i = 11, j = 5;
    }
    zcoord3 h, a;
    ztransform3d hinge;
    mechanism_fold_frame(m, slot, &h, &a, &hinge);
    // An open mechanism keeps the fold's present bend angle, and the face frame further down is
    // then built from that.
    if (m->closed) {
        zcoord3 mid, u, n, k, c;
        vec3_lerp(&points[i], &points[j], 0.5f, &mid);
        vec3_unit_between(&h, &mid, &u);
        vec3_cross_unit(&a, &u, &n);
        const zcoord3 down{0, 0, -1};
        vec3_cross_unit(&down, &a, &k);
        // The returned length is the unsigned sine between the two normals; the side of the axis
        // on which c falls gives it its sign. With the edge along x, a panel lying towards +y
        // gives atan2(0, 1) = 0 and one standing towards +z gives atan2(1, 0), a quarter turn.
        float len = vec3_cross_unit(&n, &k, &c);
        if (vec3_dot(&c, &a) < 0) len = -len;
        double angle = std::atan2(static_cast<double>(vec3_dot(&n, &k)), static_cast<double>(len));
        // Only folds measured to a single point take this correction. An arm length of 100 lowers
        // the angle by 0.005 radians, and the test avoids dividing by zero.
        if (i == j && m->arms[0].arm_length > 0) angle -= 0.5 / m->arms[0].arm_length;
        f->bend_angle = static_cast<float>(angle);
    }
    if (f == m->solve_cache || !f->face2) return;
    ztransform3d r, start, inv, step1, step2;
    matrix3x4_hinge_rotation_at(&a, static_cast<float>(geom_pi - f->bend_angle), &h, &r);
    // The frame has to be reset before the fold's ends are mapped through it, otherwise e and s
    // would carry the placement of the previous step.
    matrix3x4_identity(&f->face2->frame);
    zcoord3 e, s, v, w;
    matrix3x4_apply_flat_point(&f->end2, &f->face2->frame, &e);
    matrix3x4_apply_flat_point(&f->end1, &f->face2->frame, &s);
    vec3_unit_between(&e, &s, &v);
    const zcoord3 down{0, 0, -1};
    vec3_cross_unit(&down, &v, &w);
    start.X = v;
    start.Y = w;
    start.Z = down;
    start.T = e;
    // The order matters: the inverse takes the fold's edge to the origin, hinge lays it on the
    // mechanism's edge, r turns it there and t carries the result along.
    matrix3x4_invert_rigid(&start, &inv);
    matrix3x4_multiply(&inv, &hinge, &step1);
    matrix3x4_multiply(&step1, &r, &step2);
    matrix3x4_multiply(&step2, t, &f->face2->frame);
}

void mechanism_pair_angle_set(zmechanism* m, int kind, float angle)
{
    int a = -1, b = -1;
    if (kind == 1 || kind == 7) {
        a = 1, b = 7;
    } else if (kind == 2 || kind == 8) {
        a = 2, b = 8;
    }
    // Other kinds leave both indices at -1 and change no angle.
    if (a < 0) return;
    if (zfold* f = m->arms[0].folds[a]) f->bend_angle = angle;
    if (zfold* f = m->arms[0].folds[b]) f->bend_angle = angle;
}
