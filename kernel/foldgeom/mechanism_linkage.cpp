// Two-arm glue mechanisms. Each arm is a planar linkage: a base line of half
// length L1, a standing panel L2, a span L3 whose chord (set by the arm's
// fifth fold) closes the linkage, and a top flap L4. Lengths are solved in
// double precision; points and angles are stored in f32.

#include "kernel/foldgeom/mechanism_linkage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/fold_housekeeping.h"
#include "kernel/foldgeom/glue_mechanisms.h"
#include "kernel/foldgeom/mechanism_place.h"
#include "kernel/foldgeom/mechanism_string.h"
#include "kernel/geom/point.h"
#include "kernel/model/document.h"

namespace {

constexpr float half_pi = 1.5707964f;
// An arm or flap length at most this leaves the linkage flat.
constexpr double linkage_length_min = 0.005;
// An arm whose glue span is at most this carries no string.
constexpr float string_span_min = 0.005f;

// A slot without a fold reads as angle 0. In linkage_solve a missing slot 5 therefore gives a
// chord of 0, the same as an arm folded shut.
float angle_of(const zfold* f) { return f ? f->bend_angle : 0.0f; }

// Does nothing on a null fold, so callers can set whole ranges of slots without testing which ones
// the arm has.
void angle_set(zfold* f, float a)
{
    if (f) f->bend_angle = a;
}

// Square root that gives 0 for zero and negative input. Rounding or lengths that cannot close
// would otherwise put a NaN into the points.
double root_of(double v) { return v > 0 ? std::sqrt(v) : 0.0; }

zcoord3 mid3(const zcoord3& a, const zcoord3& b)
{
    zcoord3 m;
    vec3_lerp(&a, &b, 0.5f, &m);
    return m;
}

// Length of the fold in the flat design, from its 2D ends; the fold must not be null.
float fold_length(const zfold* f)
{
    return static_cast<float>(std::hypot(static_cast<double>(f->end2.x) - f->end1.x,
                                         static_cast<double>(f->end2.y) - f->end1.y));
}

// Lays a fold's strip from p to q, given in mechanism coordinates; frame carries them into 3D.
// Empty slots are skipped, which lets arm_place run one sequence for arms with different folds.
void place(zfold* f, float angle, const zcoord3& p, const zcoord3& q, const ztransform3d& frame)
{
    if (f) fold_strip_place(f, angle, &p, &q, &frame);
}

void link(zfold* a, zfold* b)
{
    if (a && b) bend_strips_link(a, b);
}

// The face of w that its companion also has, else w's second face.
zface* companion_face(const zfold* w, const zfold* c)
{
    // w must not be null, but c may be: without a companion the answer is the second face, which
    // can itself be null, so the caller tests the result.
    if (c && w->face1 && (w->face1 == c->face1 || w->face1 == c->face2)) return w->face1;
    return w->face2;
}

// The mechanism frame of kinds 2 and 3: from the base folds of both arms.
void raised_frame(const zmechanism* m, ztransform3d* out)
{
    // The identity is the result whenever a base fold or a face is missing or the directions below
    // span no plane, so out is filled on each return.
    matrix3x4_identity(out);
    const zfold* w = m->arms[0].folds[12];
    const zfold* t = m->arms[1].folds[12];
    if (!w || !t) return;
    const zface* r = companion_face(w, m->arms[0].folds[17]);
    const zface* q = companion_face(t, m->arms[1].folds[18]);
    if (!r || !q) return;
    zcoord3 a, b, k, x, o, z, y;
    matrix3x4_apply_flat_point(&w->end1, &r->frame, &a);
    matrix3x4_apply_flat_point(&w->end2, &r->frame, &b);
    matrix3x4_apply_flat_point(&t->end1, &q->frame, &k);
    vec3_unit_between(&a, &b, &x);
    vec3_unit_between(&a, &k, &o);
    // Negating both directions leaves their cross product z unchanged but reverses x and y: the
    // frame is turned half round about z. This goes with the mirrored y of the kind 3 points.
    if (m->kind == 3) {
        vec3_negate(&x);
        vec3_negate(&o);
    }
    // x and o are unit vectors, so their cross product is small when they are nearly parallel; the
    // z axis would then be ill-defined and the identity is kept.
    if (vec3_cross_unit(&x, &o, &z) <= 0.05f) return;
    vec3_cross_unit(&z, &x, &y);
    out->X = x;
    out->Y = y;
    out->Z = z;
    // The origin is the middle of arm 1's base fold, matching linkage_solve, which puts the base
    // ends at x = +L1 and -L1 around 0.
    out->T = mid3(a, b);
}

// The mechanism frame of kind 1: through the driving fold's face.
void driven_frame(zdoc_tag* doc, zfolddesign* design, zmechanism* m, ztransform3d* out)
{
    (void)doc;
    matrix3x4_identity(out);
    zfold* d = m->solve_cache;
    if (!d) return;
    ztransform3d id;
    matrix3x4_identity(&id);
    // The driving fold's angle is brought up to date first, because the rotation built from
    // bend_angle below depends on it.
    mechanism_fold_angle_step(m, &id, m->points, d);
    zface* r = d->face1;
    // Faces shared by the mechanism receive their frame from face_frame_from_hinges, so reading
    // one here would feed the last result back in. The fold's other face is taken instead, as the
    // fixed side.
    if (mechanism_face_shared(design, m, r)) r = d->face2;
    if (!r) return;
    zcoord3 a, b, x, z, y;
    const zcoord3 down{0, 0, -1};
    matrix3x4_apply_flat_point(&d->end1, &r->frame, &a);
    matrix3x4_apply_flat_point(&d->end2, &r->frame, &b);
    vec3_unit_between(&a, &b, &x);
    matrix3x4_apply_vector(&down, &r->frame, &z);
    vec3_cross_unit(&z, &x, &y);
    // Frame of the driving fold in 3D: x along the fold, z the face's downward normal, origin at
    // the fold's first end.
    const ztransform3d g{x, y, z, a};
    int slot = -1;
    for (int k = 0; k <= 18; k++)
        if (m->arms[0].folds[k] == d) slot = k;
    ztransform3d h, hinv, rot, step;
    mechanism_fold_frame(m, slot, nullptr, nullptr, &h);
    matrix3x4_invert_rigid(&h, &hinv);
    const float c = std::cos(d->bend_angle), s = std::sin(d->bend_angle);
    rot = ztransform3d{{1, 0, 0}, {0, c, s}, {0, -s, c}, {0, 0, 0}};
    // Three steps chained: hinv takes mechanism coordinates into the fold's own frame, rot turns
    // them about the fold by its bend angle, and g sets them into 3D. Changing the order would
    // turn the mechanism about another axis.
    matrix3x4_multiply(&hinv, &rot, &step);
    matrix3x4_multiply(&step, &g, out);
}

// Lays the strips of one arm between its eight solved points and then links neighbouring strips.
// Arm 2 uses points 8 to 15 with the same local numbering. An arm without slot 0 has no top folds,
// so slots 0 to 4 and their links are left out.
void arm_place(zmechanism* m, int arm, const ztransform3d& frame)
{
    zfold* const* s = m->arms[arm].folds;
    const zcoord3* p = m->points + (arm == 0 ? 0 : 8);
    const float f = m->kind == 3 ? -half_pi : half_pi;
    if (s[0]) {
        place(s[0], f, p[4], p[1], frame);
        place(s[1], f, p[3], p[0], frame);
        place(s[2], f, p[5], p[2], frame);
        place(s[3], geom_pi, p[4], p[3], frame);
        place(s[4], 0, p[4], p[5], frame);
    }
    place(s[5], -1.5f * f, p[4], p[6], frame);
    place(s[6], -0.5f * f, p[4], p[7], frame);
    place(s[7], f, p[6], p[3], frame);
    place(s[8], f, p[7], p[5], frame);
    place(s[12], 0, p[6], p[7], frame);
    if (s[0]) {
        link(s[0], s[1]);
        link(s[0], s[2]);
        link(s[3], s[5]);
        link(s[4], s[6]);
    }
    link(s[5], s[7]);
    link(s[6], s[8]);
    link(s[5], s[6]);
    // Slots 9 and 11 are not laid in this function; for arm 1 face_frame_from_hinges has placed
    // them before the call, so they can be linked here.
    if (s[1]) link(s[9], s[1]);
    link(s[11], s[7]);
    if (s[16] && s[10]) {
        const double l4 = m->arms[arm].flap;
        // The flat distance between slots 16 and 10 as a share of the flap length: 2 apart on a
        // flap of 8 gives 0.25, a quarter of the way from the top point down to the flap's foot.
        // The same share is used on the other arm, so the strip runs level between both. A flap of
        // almost no length gives 0 and avoids the division.
        const float q = l4 > linkage_length_min ? static_cast<float>((s[16]->mid.y - s[10]->mid.y) / l4) : 0.0f;
        const zcoord3* o = m->points + (arm == 0 ? 8 : 0);
        zcoord3 d1, d2;
        vec3_lerp(&p[2], &p[5], q, &d1);
        vec3_lerp(&o[0], &o[3], q, &d2);
        place(s[16], 0, d1, d2, frame);
        link(s[10], s[16]);
    }
}

// A crossing fold of arm 2 laid from the far point to a point along an edge.
void crossing_place(zmechanism* m, zfold* fold, float ratio, const zcoord3& a, const zcoord3& b,
                    const ztransform3d& frame)
{
    // Mirroring measures the share from the other end, so 0.25 becomes 0.75, and the strip then
    // runs to a instead of starting at b.
    if (m->mirrored) ratio = 1 - ratio;
    zcoord3 d;
    vec3_lerp(&a, &b, ratio, &d);
    // The half unit in x keeps the strip from shrinking to a point when d falls on the far end, as
    // it does for an unmirrored ratio of 1.
    d.x -= 0.5f;
    if (m->mirrored)
        place(fold, 0, d, a, frame);
    else
        place(fold, 0, b, d, frame);
}

// Reads the angles back from the solved points into the folds. The base folds are measured in
// either state; the rest follow only when the design's state_flag is set. Folds that are symmetric
// in an arm, such as slots 3 and 4, get one measured value.
void fold_angles_measure(zfolddesign* design, zmechanism* m, const ztransform3d& frame)
{
    zfold* const* s1 = m->arms[0].folds;
    zfold* const* s2 = m->arms[1].folds;
    const zcoord3* p = m->points;
    if (m->kind == 1) {
        zfold* const measured[4] = {s1[11], s1[12], s1[13], s2[12]};
        for (zfold* f : measured)
            if (f) mechanism_fold_angle_step(m, &frame, p, f);
    } else {
        angle_set(s1[11], half_pi - dihedral_angle(&p[15], &p[6], &p[3], &p[7]));
        angle_set(s1[12], half_pi - dihedral_angle(&p[6], &p[7], &p[4], &p[14]));
        angle_set(s1[13], half_pi - dihedral_angle(&p[7], &p[14], &p[5], &p[15]));
        angle_set(s2[12], half_pi - dihedral_angle(&p[14], &p[15], &p[12], &p[6]));
    }
    if (!design->state_flag) return;
    if (s1[3]) {
        float a = dihedral_angle(&p[3], &p[4], &p[0], &p[6]);
        angle_set(s1[3], a);
        angle_set(s1[4], a);
        a = dihedral_angle(&p[11], &p[12], &p[8], &p[14]);
        angle_set(s2[3], a);
        angle_set(s2[4], a);
        // These edges run from one arm to the other, so each side is represented by the midpoint
        // of a matching pair of points, one from each arm.
        zcoord3 c = mid3(p[10], p[0]), d = mid3(p[15], p[6]);
        a = dihedral_angle(&p[13], &p[3], &c, &d);
        angle_set(s1[9], a);
        angle_set(s2[14], a);
        c = mid3(p[2], p[8]);
        d = mid3(p[7], p[14]);
        angle_set(s1[10], dihedral_angle(&p[5], &p[11], &c, &d));
    }
    float a = dihedral_angle(&p[3], &p[6], &p[13], &p[4]);
    angle_set(s1[7], a);
    angle_set(s1[8], a);
    a = dihedral_angle(&p[11], &p[14], &p[5], &p[12]);
    angle_set(s2[7], a);
    angle_set(s2[8], a);
    float b1, b2;
    if (m->kind == 1) {
        // For kind 1 the slot 0 angles are input that linkage_solve has already used; for the
        // other kinds they result from the solved points and are measured.
        b1 = angle_of(s1[0]);
        b2 = angle_of(s2[0]);
    } else {
        if (!s1[0]) return;
        b1 = dihedral_angle(&p[1], &p[4], &p[0], &p[2]);
        b2 = dihedral_angle(&p[9], &p[12], &p[8], &p[10]);
        angle_set(s1[0], b1);
        angle_set(s2[0], b2);
    }
    if (s1[0]) {
        // Half the top angle with opposite sign makes 2 x slot 1 + slot 0 zero, the closure that
        // mechanism_state_update tests for kind 1: an angle of 1.0 gives -0.5 on both sides.
        angle_set(s1[1], -b1 / 2);
        angle_set(s1[2], -b1 / 2);
        angle_set(s2[1], -b2 / 2);
        angle_set(s2[2], -b2 / 2);
    }
}

// True when the fold is one of the glue folds of a design of the model.
bool glue_fold_held(const zfoldmodel* model, const zfold* fold)
{
    for (const zfolddesign* d = model->designs; d; d = d->next)
        for (const zfold* f = d->glue_folds; f; f = f->next)
            if (f == fold) return true;
    return false;
}

// Undoes the joints of the mechanism's attached glue areas (their glue folds
// and fold groups go, the source designs are rebuilt) and places the strings
// of the design's erected mechanism again. A fold-all step may be walking the
// model's link list meanwhile: its entries naming a glue fold that went are
// cleared (an entry without a fold is passed over), so the rest of the step
// reads no freed fold.
void glue_joints_undo(zdoc_tag* doc, zfolddesign* design, zmechanism* m)
{
    zfoldmodel* model = doc ? doc->fold : nullptr;
    // Entries naming glue folds are collected before the release, since afterwards such a fold is
    // in no list and looks like an ordinary one. Testing all entries later would also clear the
    // links of ordinary folds. Without a model the collection stays empty.
    std::vector<zlinknode*> glue_links;
    for (zlinknode* d = model ? model->links : nullptr; d; d = d->next)
        for (zlinknode* n = d; n; n = n->next_fold)
            if (n->fold && glue_fold_held(model, n->fold)) glue_links.push_back(n);
    for (zgluearea* a : {m->glue_area1, m->glue_area2})
        if (a && a->attached) glue_joint_release(doc, a, nullptr);
    for (zlinknode* n : glue_links)
        if (!glue_fold_held(model, n->fold)) n->fold = nullptr;
    mechanism_strings_place(design, 0);
}

}  // namespace

// Solves one arm in its own axes, with the base along x and its middle at the origin. Points 0 to
// 2 are the top edge, 3 to 5 the foot of the flap with 4 as the apex, 6 and 7 the base ends. For
// kind 1 with L1 = L2 = L3 = 10 and slot 5 at pi, the chord is 10, mc 0.5, the height 8.66 and t
// 5; point 3 is (5, 0, 8.66) and point 4 (0, -8.66, 8.66).
void linkage_solve(zmechanism* m, int arm, zcoord3 pts[8])
{
    zmechanismarm& s = m->arms[arm];
    const double b = angle_of(s.folds[0]);
    const double c = angle_of(s.folds[5]);
    const bool raised = m->kind >= 2;
    const double l1 = s.base_half, l2 = s.arm_length, l3 = s.span, l4 = s.flap;
    const double chord = std::fabs(std::sin(c / 2)) * l3;
    // The law of cosines is kept within [-1, 1] so that every point stays
    // finite: a chord longer than both panels together gives -1 (the arm
    // stretched out with no height), a base or panel of no length leaves
    // the arm flat (1).
    double mc = 1;
    if (l1 > linkage_length_min && l2 > linkage_length_min)
        mc = std::clamp((l2 * l2 + l1 * l1 - chord * chord) / (2 * l1 * l2), -1.0, 1.0);
    const double r = root_of(1 - mc * mc) * l2;
    const double t = (1 - mc) * l1;
    s.height = static_cast<float>(r);
    s.rise = static_cast<float>(t);
    double d;
    double u = 0;
    if (raised) {
        // Height at which the apex is L2 from the base centre and L1 from point 3. With both
        // lengths 10, r = 8.66 and t = 5 it is 100 / 17.32 = 5.77. An almost flat arm would divide
        // by nearly zero and starts from 0.
        u = r < 0.005 ? 0 : (t * t - l1 * l1 + r * r + l2 * l2) / (2 * r);
        // Keeps the apex at least 0.3 below points 3 and 5; a flat arm with r = 0 therefore gets
        // an apex height of -0.3.
        if (u > r - 0.3) u = r - 0.3;
        s.apex_height = static_cast<float>(u);
        d = l2 * l2 - u * u;
    } else {
        s.apex_height = static_cast<float>(r);
        d = l1 * l1 - t * t;
    }
    double depth = root_of(d);
    // The sign of slot 5 decides to which side of the arm's plane the apex moves: a positive angle
    // sends it to negative y, before the mirroring of kind 3.
    if (c > 0) depth = -depth;
    s.apex_depth = static_cast<float>(depth);
    double v = 1;
    if (raised) {
        s.top_x = static_cast<float>(t);
        s.top_y = static_cast<float>(depth);
    } else {
        const double tx = std::fabs(std::sin(b / 2)) * l1;
        double ty = std::cos(b / 2) * l1;
        if (b > 0) ty = -ty;
        s.top_x = static_cast<float>(tx);
        s.top_y = static_cast<float>(ty);
        // q is the sideways lean of the flap per unit of its length and v what is left for its
        // height: L4 = 5, t = 5 and tx = 1 give q = 0.8 and v = 0.6, so the top stands 3 above the
        // foot. A flap of no length takes q = 1 and adds no height; a lean beyond the flap's
        // length also ends at v = 0.
        const double q = l4 > linkage_length_min ? (t - tx) / l4 : 1.0;
        v = root_of(1 - q * q);
    }
    const float a = static_cast<float>(l4 * v + r);
    const float fr = static_cast<float>(r), ft = static_cast<float>(t), fl1 = static_cast<float>(l1);
    pts[0] = {s.top_x, 0, a};
    pts[1] = {0, s.top_y, raised ? static_cast<float>(l4 + u) : a};
    pts[2] = {-s.top_x, 0, a};
    pts[3] = {ft, 0, fr};
    pts[4] = {0, s.apex_depth, s.apex_height};
    pts[5] = {-ft, 0, fr};
    pts[6] = {fl1, 0, 0};
    pts[7] = {-fl1, 0, 0};
    if (m->kind == 3)
        for (int k = 0; k < 8; k++) pts[k].y = -pts[k].y;
}

// Both arms are solved before anything is placed, because many strips run from a point of one arm
// to a point of the other.
void mechanism_solve(zdoc_tag* doc, zfolddesign* design, zmechanism* m)
{
    linkage_solve(m, 0, m->points);
    linkage_solve(m, 1, m->points + 8);
    const float shift = m->kind == 3 ? -m->width : m->width;
    for (int k = 8; k < 16; k++) {
        // Arm 2 is given a half turn about z and moved by the mechanism's width, so its numbering
        // runs the other way: with L1 = 10 and width 40, point 6 is (10, 0, 0) and the point
        // facing it is 15 at (10, 40, 0).
        m->points[k].x = -m->points[k].x;
        m->points[k].y = -m->points[k].y + shift;
    }
    face_frame_from_hinges(doc, design, m);
}

// Places all strips of the mechanism from m->points, which must be solved already, then hands the
// frame to its shared faces and measures the folds. Returns 1.
int face_frame_from_hinges(zdoc_tag* doc, zfolddesign* design, zmechanism* m)
{
    ztransform3d frame;
    if (m->kind == 1)
        driven_frame(doc, design, m, &frame);
    else
        raised_frame(m, &frame);
    const zcoord3* p = m->points;
    zfold* const* s1 = m->arms[0].folds;
    zfold* const* s2 = m->arms[1].folds;
    const float f = m->kind == 3 ? -half_pi : half_pi;
    // The strips that span both arms come first, because arm_place links slots 9 and 11 to the
    // arm's own strips.
    place(s1[11], geom_pi, p[6], p[15], frame);
    place(s1[13], 0, p[7], p[14], frame);
    if (s1[9]) {
        place(s1[9], geom_pi, p[3], p[13], frame);
        place(s1[10], 0, p[5], p[11], frame);
    }
    if (m->glue_area1) place(m->glue_area1->hinge, f, p[13], p[10], frame);
    if (m->glue_area2) place(m->glue_area2->hinge, f, p[15], p[13], frame);
    arm_place(m, 0, frame);
    arm_place(m, 1, frame);
    if (s2[10] && s2[14]) {
        // The flat length of slot 14 relative to slot 10 tells how far along the edge the crossing
        // fold reaches; a zero length of slot 10 gives 0 instead of a division by zero.
        const float l10 = fold_length(s2[10]);
        crossing_place(m, s2[14], l10 > 0 ? fold_length(s2[14]) / l10 : 0.0f, p[3], p[13], frame);
    }
    if (s2[15] && s1[11]) {
        const float l11 = fold_length(s1[11]);
        crossing_place(m, s2[15], l11 > 0 ? fold_length(s2[15]) / l11 : 0.0f, p[6], p[15], frame);
    }
    link(s1[8], s2[7]);
    link(s2[8], s1[7]);
    // Copied after the strips are linked, so that the glue hinge takes over the vertices as
    // linking left them. Mirroring picks the matching fold on arm 1 instead of arm 2.
    if (m->glue_area1 && m->glue_area1->hinge)
        fold_strip_normals_copy(m->mirrored ? s1[1] : s2[2], m->glue_area1->hinge);
    if (m->glue_area2 && m->glue_area2->hinge)
        fold_strip_normals_copy(m->mirrored ? s1[7] : s2[8], m->glue_area2->hinge);
    // Bend profiles whose side normals went short are rebuilt about the
    // direction across the mechanism: P1 to P9 for the standing panels and
    // the base (slots 0 to 8 and 12), P0 to P2 across the top for the rest.
    zcoord3 across, top;
    vec3_unit_between(&p[1], &p[9], &across);
    vec3_unit_between(&p[0], &p[2], &top);
    for (const zmechanismarm& arm : m->arms)
        for (int k = 0; k <= 15; k++) bend_normals_repair(k <= 8 || k == 12 ? across : top, arm.folds[k]);
    // Must come before the strings below: it can fill in the arms' glue measures, and
    // glue_half_span decides there whether an arm gets a string.
    if (design->state_flag && doc && doc->fold && doc->fold->glue_attached && !m->arms[0].glue_area)
        glue_areas_build(doc, design, m);
    // Done after driven_frame has read its fixed face, and before the angles are measured.
    for (zface* face = design->faces; face; face = face->next)
        if (mechanism_face_shared(design, m, face)) face->frame = frame;
    if (m->solve_cache) fold_angles_measure(design, m, frame);
    // The strings hang on the arms only in the folded state with glue on.
    if (design->state_flag && doc && doc->fold && doc->fold->glue_attached)
        for (int arm = 1; arm <= 2; arm++)
            if (m->arms[arm - 1].glue_half_span > string_span_min) mechanism_string_build(doc, design, m, arm);
    m->solved = 1;
    return 1;
}

// Signed angle about the line a to b from the side holding c to the side holding d, between -pi
// and pi. With b on the x axis from a, c on y and d on z, the result is -pi/2. It is 0 when c and
// d lie on the same side and pi when they lie flat on opposite sides. A point on the line itself
// has no side; its zero cross product leads to atan2(0, 0), which is 0.
float dihedral_angle(const zcoord3* a, const zcoord3* b, const zcoord3* c, const zcoord3* d)
{
    auto unit = [](double v[3]) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l > 1e-7)
            for (int i = 0; i < 3; i++) v[i] /= l;
    };
    auto cross = [](const double u[3], const double v[3], double out[3]) {
        out[0] = u[1] * v[2] - u[2] * v[1];
        out[1] = u[2] * v[0] - u[0] * v[2];
        out[2] = u[0] * v[1] - u[1] * v[0];
    };
    double e[3] = {static_cast<double>(b->x) - a->x, static_cast<double>(b->y) - a->y,
                   static_cast<double>(b->z) - a->z};
    const double ca[3] = {static_cast<double>(c->x) - a->x, static_cast<double>(c->y) - a->y,
                          static_cast<double>(c->z) - a->z};
    const double da[3] = {static_cast<double>(d->x) - a->x, static_cast<double>(d->y) - a->y,
                          static_cast<double>(d->z) - a->z};
    unit(e);
    double q[3], r[3], n[3];
    cross(e, ca, q);
    unit(q);
    cross(e, da, r);
    unit(r);
    const double x = q[0] * r[0] + q[1] * r[1] + q[2] * r[2];
    cross(q, r, n);
    const double s = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double along = s > 0 ? (n[0] * e[0] + n[1] * e[1] + n[2] * e[2]) / s : 0.0;
    return static_cast<float>(std::atan2(along > 0 ? -s : s, x));
}

// Sets the folds to their starting angles. For kind 2 slots 11 to 13 are reset too; the other
// kinds keep theirs. Slots 1 and 2 are overwritten after the loop, with a flag taking the present
// angles of slots 17 and 18, where a missing fold counts as 0.
void mechanism_angles_init(zmechanism* m, int flag)
{
    const int n = m->kind == 2 ? 14 : 11;
    for (zmechanismarm& arm : m->arms) {
        for (int k = 0; k < n; k++) angle_set(arm.folds[k], geom_pi);
        angle_set(arm.folds[1], flag ? angle_of(arm.folds[17]) : half_pi);
        angle_set(arm.folds[2], flag ? angle_of(arm.folds[18]) : half_pi);
    }
    angle_set(m->arms[1].folds[14], geom_pi);
    angle_set(m->arms[1].folds[15], geom_pi);
}

// Applies angle x to each fold of the list that belongs to the mechanism. The result is 0 when
// nothing applied, 1 when dependent folds were moved too, 2 when just the fold's own angle was
// stored, and 3 when a paired fold of a locked mechanism already stood at x.
uint8_t mechanism_fold_set(zdoc_tag* doc, zlinknode* list, zmechanism* m, float x)
{
    if (!list || !m) return 0;
    zfolddesign* design = list->design;
    uint8_t status = 0;
    bool moved = false, closed_mark = false;
    for (zlinknode* node = list; node; node = node->next_fold) {
        zfold* g = node->fold;
        if (!g) continue;
        int slot = -1, arm = 0;
        bool alias = false;
        for (int a = 0; a < 2; a++) {
            for (int j = 0; j <= 13; j++)
                if (m->arms[a].folds[j] == g) {
                    slot = j;
                    arm = a;
                }
            if (m->arms[a].folds[17] == g || m->arms[a].folds[18] == g) {
                slot = m->arms[a].folds[17] == g ? 1 : 2;
                arm = a;
                alias = true;
            }
        }
        if (slot < 0) continue;
        zfold* const* s = m->arms[arm].folds;
        const bool paired = slot == 1 || slot == 2 || slot == 7 || slot == 8;
        uint8_t st = 0;
        if (m->active) {
            if (slot == 0) {
                g->bend_angle = x;
                // Slots 1 and 2 follow so that the arm stays closed: x = 1 gives pi - 0.5 = 2.64,
                // and 2 x 2.64 + 1 is a full turn. A negative result is moved up by pi, which
                // changes the doubled angle by a full turn.
                float e = angle_norm_pi(static_cast<double>(geom_pi) - x / 2);
                if (e < 0) e += geom_pi;
                angle_set(s[1], e);
                angle_set(s[2], e);
                st = 1;
            } else if (slot >= 3 && slot <= 6) {
                // linkage_solve reads slot 5, so turning any of slots 3 to 6 is passed on as the
                // angle of slots 5 and 6, and the solve at the end moves the rest.
                angle_set(s[5], x);
                angle_set(s[6], x);
                st = 1;
            } else if (!paired) {
                if (slot >= 11 && slot <= 13) {
                    g->bend_angle = x;
                    st = 2;
                }
            } else {
                const bool first = slot == 1 || slot == 7;
                zfold* target = alias ? s[first ? 17 : 18] : s[first ? 1 : 2];
                if (target && std::fabs(target->bend_angle - x) > 0.001f) {
                    // Turning a paired fold by more than 0.001 breaks the lock. The target's new
                    // angle is stored before mechanism_angles_init, which reads slots 17 and 18 to
                    // set slots 1 and 2. The state update at the end decides whether the mechanism
                    // locks again.
                    m->active = 0;
                    target->bend_angle = x;
                    mechanism_pair_angle_set(m, slot, x);
                    mechanism_angles_init(m, 1);
                    st = 1;
                } else {
                    st = 3;
                }
            }
        } else {
            g->bend_angle = x;
            if (paired) {
                const bool first = slot == 1 || slot == 7;
                angle_set(s[first ? 1 : 2], x);
                angle_set(s[first ? 7 : 8], x);
                st = 1;
            } else if (slot == 3 || slot == 4 || slot == 9 || slot == 10) {
                // An unlocked mechanism keeps these slots equal on both arms, so one turned fold
                // sets all that exist.
                for (zmechanismarm& a : m->arms)
                    for (int k : {3, 4, 9, 10}) angle_set(a.folds[k], x);
                mechanism_state_update(doc, design, m, false);
                st = 1;
            } else {
                st = 2;
            }
        }
        if (slot >= 11 && slot <= 13) closed_mark = true;
        if (st) {
            // The smallest nonzero status wins: a list that gives 3 and then 1 reports 1.
            status = status ? std::min(status, st) : st;
            moved = moved || st == 1;
        }
    }
    if (moved || closed_mark) {
        mechanism_state_update(doc, design, m, closed_mark);
        // The state update may have just unlocked the mechanism; its points are then not solved
        // again.
        if (m->active) mechanism_solve(doc, design, m);
    }
    return status;
}

// Tests whether the folds close the mechanism, attaches or undoes its glue joints to match, and
// stores active and closed. With keep_closed set, closed is written either way; without it, closed
// can be set to 1 but is not cleared.
void mechanism_state_update(zdoc_tag* doc, zfolddesign* design, zmechanism* m, bool keep_closed)
{
    bool test = true, keep = true, ok = true;
    double sum = 0;
    for (zmechanismarm& arm : m->arms) {
        const bool before = test;
        // Each arm must earn the result anew, and before carries arm 1's outcome into arm 2, so
        // one failing arm fails the mechanism.
        test = false;
        zfold* const* s = arm.folds;
        if (m->kind == 1) {
            if (s[1] && s[2] && std::fabs(s[1]->bend_angle - s[2]->bend_angle) <= 0.001f) {
                test = before;
                if (test) {
                    const double e = angle_norm_pi(2.0 * s[1]->bend_angle + angle_of(s[0]));
                    // Each arm may be off by up to 0.25, but the two errors must cancel to within
                    // 0.001: 0.1 and -0.1 pass, 0.1 and 0.1 do not.
                    test = std::fabs(e) < 0.25;
                    keep = ok;
                    sum += e;
                }
            }
            for (const zfold* f : {s[11], s[12]})
                if (f && (f->bend_angle < -1e-5f || f->bend_angle > 1.5708064f)) {
                    keep = false;
                    ok = false;
                }
        } else if (s[17] && s[18] && std::fabs(s[17]->bend_angle - half_pi) <= 0.008726645f &&
                   std::fabs(s[18]->bend_angle - half_pi) <= 0.008726645f) {
            test = before;
        }
    }
    if (m->kind == 1 && test) test = std::fabs(sum) < 0.001;
    zgluearea* g = m->glue_area1 ? m->glue_area1 : m->glue_area2;
    bool e = keep;
    if (design && design->state_flag && g) {
        if (test && !g->attached) {
            // active still holds the previous state here, so the angles are reset just when the
            // mechanism goes from unlocked to locked; it is overwritten further down.
            if (!m->active) mechanism_angles_init(m, 0);
            for (zgluearea* a : {m->glue_area1, m->glue_area2})
                if (a && !a->attached) glue_area_attach(doc, a, 1, 2);
            e = ok;
        } else if (!test && g->attached) {
            glue_joints_undo(doc, design, m);
            e = ok;
        }
    }
    m->active = test ? 1 : 0;
    if (keep_closed)
        m->closed = e ? 1 : 0;
    else if (e)
        m->closed = 1;
}

void fold_strip_normals_copy(const zfold* source, zfold* target)
{
    if (!source || !target || !source->mechanism || !target->mechanism) return;
    const zcurvedpath& s = source->mechanism->path[0];
    zcurvedpath& t = target->mechanism->path[0];
    if (!s.vertices || !t.vertices) return;
    // Bounded by the shorter path; further vertices of the target keep their values. Positions are
    // copied along with the two rulings.
    const int n = std::min(s.count, t.count);
    for (int k = 0; k < n; k++) {
        t.vertices[k].position = s.vertices[k].position;
        t.vertices[k].ruling1_3d = s.vertices[k].ruling1_3d;
        t.vertices[k].ruling2_3d = s.vertices[k].ruling2_3d;
    }
}
