// Face point mapping of the folded model. A flat face is the plane z = 0 of
// its frame with the outward normal (0, 0, -1); glued flaps are carried onto
// the face they are glued to; curved faces map through their ruled strips,
// smoothed across the lines where two strips meet.

#include "kernel/fold3d/face_mapping.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_mapping.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

// Faces are looked up by id in the source design when there is one, so the face found may belong
// to another design than the one passed in.
const zfolddesign* source_of(const zfolddesign* design)
{
    return design->source_design ? design->source_design : design;
}

void flat_point(float x, float y, zcoord3* point, zcoord3* normal)
{
    *point = {x, y, 0.0f};
    *normal = {0.0f, 0.0f, -1.0f};
}

// The face-local point of a face without smoothing: a curved face through
// its ruled strips, a flat face on its plane.
void face_surface_point(zfolddesign* design, zface* face, float x, float y, zcoord3* point, zcoord3* normal)
{
    if (face && face->curved)
        curved_face_point(design, face, x, y, point, normal);
    else
        flat_point(x, y, point, normal);
}

// As face_surface_point, with smoothing across the strip joins of a curved face.
void face_smoothed_point(zfolddesign* design, zface* face, float x, float y, zcoord3* point, zcoord3* normal)
{
    if (face && face->curved)
        curved_face_point_smoothed(design, face, x, y, point, normal);
    else
        flat_point(x, y, point, normal);
}

// Points closer than vec3_unit_min give back their raw difference, not a unit vector, which avoids
// dividing by a length near zero.
zcoord_tag unit2(zcoord_tag a, zcoord_tag b)
{
    zcoord_tag d{b.x - a.x, b.y - a.y};
    const float l = static_cast<float>(std::hypot(static_cast<double>(d.x), static_cast<double>(d.y)));
    if (l > vec3_unit_min) {
        d.x /= l;
        d.y /= l;
    }
    return d;
}

}  // namespace

// Searches the source design's faces. face_glued_partner relies on this: a result different from
// the face it asked about means that the face is a counterpart in a derived design.
zface* folddesign_face_by_id(const zfolddesign* design, int32_t id)
{
    if (!design) return nullptr;
    for (zface* f = source_of(design)->faces; f; f = f->next)
        if (f->id == id) return f;
    return nullptr;
}

// Walks the links rather than the faces, so the head needs no special case. The face is detached
// but not freed; it stays with the caller. False means it was not in the chain.
bool facelist_unlink(zface* face, zface** chain)
{
    if (!face || !chain) return false;
    for (zface** at = chain; *at; at = &(*at)->next)
        if (*at == face) {
            *at = face->next;
            face->next = nullptr;
            return true;
        }
    return false;
}

bool fold_is_kind5_type101(const zfold* fold)
{
    return fold && fold->edge_kind == 5 && fold->line_item && fold->line_item->type == 101;
}

// Steps through both lists together, so it holds only while the two designs keep their faces in
// the same order: the third face of a gives the third of b. Null when b is shorter or the face is
// not in a.
zface* folddesign_face_at_same_position(const zfolddesign* a, const zfolddesign* b, const zface* face)
{
    if (!a || !b) return nullptr;
    zface* fb = b->faces;
    for (const zface* fa = a->faces; fa; fa = fa->next) {
        if (!fb) return nullptr;
        if (fa == face) return fb;
        fb = fb->next;
    }
    return nullptr;
}

// Goes from a kind-4 fold touching the face to the main fold nearest it, and takes the kind-3 face
// on either side of that fold. If several match, the last one found wins. Callers treat null as
// "use the face itself".
zface* face_kind4_partner(zfolddesign* design, const zface* face)
{
    if (!design || !face || face->kind != 4) return nullptr;
    zface* found = nullptr;
    for (zfold* f = design->folds; f; f = f->next) {
        if (f->fold_kind != 4 || (f->face1 != face && f->face2 != face)) continue;
        const zfold* m = fold_nearest_main(design, f);
        for (zface* q = design->faces; q; q = q->next)
            if (q->kind == 3 && (q == m->face1 || q == m->face2)) found = q;
    }
    return found;
}

// Callers must go by the return value, not by the out pointers: out_design can be set although the
// position lookup fails and the result is false.
bool face_glued_partner(zfolddesign* design, zface* face, zfolddesign** out_design, zface** out_face)
{
    *out_design = nullptr;
    *out_face = nullptr;
    if (!design || !face) return false;
    const zgluearea* g = face->glue_area;
    if (!g || g->attached != 1 || g->state != 1 || !g->hinge) return false;
    zface* source = folddesign_face_by_id(design, face->id);
    const zgluearea* sg = source ? source->glue_area : nullptr;
    // The mechanism is asked for a role just when the source face has no glue groups; with groups
    // present the face passes without it.
    if ((!sg || sg->ngroups <= 0) && glue_mechanism_role(design, 1, g->hinge) <= 0) return false;
    if (g->partner) {
        *out_design = g->partner->design;
        *out_face = g->partner->face;
        return true;
    }
    if (source && source != face) {
        // The source's partner is carried over by its position in the face list, which has meaning
        // only if both source faces lie in the same design.
        if (!sg || !sg->partner || sg->partner->design != sg->design) return false;
        *out_design = design;
        *out_face = folddesign_face_at_same_position(source_of(design), design, sg->partner->face);
        return *out_face != nullptr;
    }
    return false;
}

// Evaluates the partner's surface at the matching flat point, takes the result through world space
// into the flap's own frame, and lifts it off the partner by half of each caliper.
void glued_face_point(zfolddesign* design, zface* face, zface* source_face, zfolddesign* partner_design,
                      zface* partner_face, float x, float y, zcoord3* point, zcoord3* normal)
{
    const zgluearea* sg = source_face ? source_face->glue_area : nullptr;
    zcoord_tag q{x, y};
    // Without a source glue area the coordinates are used on the partner unchanged.
    if (sg) {
        const ztransform_tag& t = sg->to_partner;
        q = {t.a * x + t.b * y + t.tx, t.c * x + t.d * y + t.ty};
    }
    zcoord3 p, n;
    face_smoothed_point(partner_design, partner_face, q.x, q.y, &p, &n);
    // A curved partner may be a mechanism panel with dimples (asked of the
    // flap's design, whose mechanism glues it).
    if (partner_face->curved && mechanism_hooks.dimples_scatter && mechanism_hooks.dimples_apply &&
        mechanism_hooks.dimples_scatter(design, partner_face))
        mechanism_hooks.dimples_apply(design, partner_face, &q, &p, &n);
    // Into the flap's local space: P' = R^T (F_partner(P) - T), N' = R^T R_partner N.
    zcoord3 wp, wn;
    matrix3x4_apply_point(&p, &partner_face->frame, &wp);
    matrix3x4_apply_vector(&n, &partner_face->frame, &wn);
    ztransform3d inv;
    // The rigid inverse requires a frame of rotation and translation without scale.
    matrix3x4_invert_rigid(&face->frame, &inv);
    zcoord3 lp, ln;
    matrix3x4_apply_point(&wp, &inv, &lp);
    matrix3x4_apply_vector(&wn, &inv, &ln);
    const float partner_caliper = partner_design ? partner_design->caliper : design->caliper;
    // Calipers of 0.4 and 0.6 give an offset of 0.5, or -0.5 when the partner's glued side is 1.
    float s = (design->caliper + partner_caliper) / 2.0f;
    if (sg && sg->partner && sg->partner->side == 1) s = -s;
    vec3_add_scaled(&lp, &ln, s, point);
    *normal = ln;
    // The flip must come after the offset, which is measured along the partner's own normal;
    // flipping first would move the point to the wrong side.
    if (sg && sg->partner && sg->side == sg->partner->side) vec3_negate(normal);
}

// Maps without smoothing and without following glue. The same x, y are used on the kind-3 partner
// when a kind-4 face has one.
void face_point_to_local(zfolddesign* design, zface* face, float x, float y, zcoord3* point, zcoord3* normal)
{
    if (face && face->kind == 4) {
        zface* partner = face_kind4_partner(design, face);
        if (partner) face = partner;
    }
    face_surface_point(design, face, x, y, point, normal);
}

// The result is in face-local space; no branch applies the face's own frame to it. A kind-4 face
// is settled first, then a glued flap, then a plain or curved face. A null face maps to the flat
// plane.
void design_point_to_world(zfolddesign* design, zface* face, float x, float y, zcoord3* point, zcoord3* normal)
{
    if (face && face->kind == 4) {
        // A kind-4 face without a kind-3 partner maps as a plain face.
        zface* partner = face_kind4_partner(design, face);
        face_smoothed_point(design, partner ? partner : face, x, y, point, normal);
        return;
    }
    zfolddesign* pd = nullptr;
    zface* pf = nullptr;
    if (face && face_glued_partner(design, face, &pd, &pf)) {
        glued_face_point(design, face, folddesign_face_by_id(design, face->id), pd, pf, x, y, point, normal);
        return;
    }
    face_smoothed_point(design, face, x, y, point, normal);
}

// Needs a non-null face, as its frame is read. Glue is not consulted, so a glued flap lands where
// its own frame puts it.
void face_point_to_world(zfolddesign* design, zface* face, const zcoord_tag* p, zcoord3* point, zcoord3* normal)
{
    zcoord3 lp, ln;
    face_smoothed_point(design, face, p->x, p->y, &lp, &ln);
    matrix3x4_apply_point(&lp, &face->frame, point);
    matrix3x4_apply_vector(&ln, &face->frame, normal);
}

// Builds the transform that takes the flat point p to P, the flat direction d to D and the flat
// normal (0,0,-1) to N. Both directions and N must be of unit length, with D at right angles to N,
// for the axes to be orthonormal. With d = (1,0), D = (1,0,0) and N = (0,0,-1) the axes come out
// as the identity.
void matrix3x4_from_point_match(const zcoord_tag* p, const zcoord_tag* d, const zcoord3* P, const zcoord3* D,
                                const zcoord3* N, ztransform3d* out)
{
    zcoord3 mn{-N->x, -N->y, -N->z};
    zcoord3 s;
    vec3_cross(D, &mn, &s);
    out->X = {d->x * D->x + d->y * s.x, d->x * D->y + d->y * s.y, d->x * D->z + d->y * s.z};
    out->Y = {d->y * D->x - d->x * s.x, d->y * D->y - d->x * s.y, d->y * D->z - d->x * s.z};
    out->Z = mn;
    // Solves p.x * X + p.y * Y + T = P for T, so the axes must be set before it.
    out->T = {P->x - (p->x * out->X.x + p->y * out->Y.x), P->y - (p->x * out->X.y + p->y * out->Y.y),
              P->z - (p->x * out->X.z + p->y * out->Y.z)};
}

// A flat face has one frame everywhere. On a curved face the x axis follows the chord between the
// surface points one unit either side of p, and the normal is taken at p itself. The face must not
// be null.
void face_tangent_frame(zfolddesign* design, zface* face, const zcoord_tag* p, ztransform3d* out)
{
    if (face && face->kind == 4) {
        zface* partner = face_kind4_partner(design, face);
        if (partner) face = partner;
    }
    if (!face->curved) {
        *out = face->frame;
        return;
    }
    zcoord3 pm, p0, pp, n0, nx;
    face_surface_point(design, face, p->x - 1.0f, p->y, &pm, &nx);
    face_surface_point(design, face, p->x, p->y, &p0, &n0);
    face_surface_point(design, face, p->x + 1.0f, p->y, &pp, &nx);
    zcoord3 dd;
    vec3_unit_between(&pm, &pp, &dd);
    const zcoord_tag ux{1.0f, 0.0f};
    ztransform3d l;
    matrix3x4_from_point_match(p, &ux, &p0, &dd, &n0, &l);
    // The local frame is combined with face->frame, where face may by now be the kind-3 partner,
    // so the result belongs to that face's placement.
    matrix3x4_multiply(&l, &face->frame, out);
}

// Fits a frame to the fold from a midpoint, a direction through two points on the fold and a
// normal, in the local space used by face_point_to_local; face->frame is not applied. The stored
// mid and ends serve when the fold has no items.
void fold_frame_on_face(zfolddesign* design, zface* face, const zfold* fold, ztransform3d* out)
{
    const zitem* list = fold->items2 ? fold->items2 : fold->line_item;
    const float len = itemlist_length(list);
    zcoord_tag m{fold->mid}, a{fold->end1}, b{fold->end2};
    if (list) chain_point_at(list, len / 2.0f, &m);
    const bool type101 = list && list->type == 101;
    if (list) {
        if (type101) {
            chain_end_points(list, &a, &b);
        } else {
            // The direction is taken from the quarter points: a fold of length 80 uses 20 and 60,
            // with the midpoint at 40. Type 101 uses the chain's ends instead.
            chain_point_at(list, len * 0.25f, &a);
            chain_point_at(list, len * 0.75f, &b);
        }
    }
    if (fold->edge_kind == 4 && list) {
        for (zcoord_tag* s : {&a, &b}) {
            zcoord_tag foot;
            float along = 0.0f;
            // A sample point whose nearest item is of type 0 is moved to the point
            // chain_nearest_seg_point finds, and stays where it is if none is found.
            const zitem* near = chain_nearest_point(list, s, &foot, &along);
            if (near && near->type == 0) {
                zcoord_tag moved;
                if (chain_nearest_seg_point(list, s, &along, &moved)) *s = moved;
            }
        }
    }
    const zcoord_tag d = unit2(a, b);
    zcoord3 p1, n1, p2, n2;
    face_point_to_local(design, face, a.x, a.y, &p1, &n1);
    face_point_to_local(design, face, b.x, b.y, &p2, &n2);
    zcoord_tag flat_mid = m;
    zcoord3 mid3, normal;
    if (fold->edge_kind == 4 && list) {
        zcoord_tag foot;
        float pa = 0.0f, pb = 0.0f;
        chain_nearest_point(list, &a, &foot, &pa);
        chain_nearest_point(list, &b, &foot, &pb);
        // Weight of a that puts the midpoint at half the chain length, even after a or b was
        // moved. With length 80, a at 30 and b at 60 it is (40 - 60) / (30 - 60) = 0.667, and
        // 0.667 * 30 + 0.333 * 60 = 40. Sample points that coincide along the chain fall back to
        // 0.5.
        const float mm = std::fabs(pa - pb) > 1e-7f ? (len / 2.0f - pb) / (pa - pb) : 0.5f;
        flat_mid = {(1 - mm) * b.x + mm * a.x, (1 - mm) * b.y + mm * a.y};
        vec3_lerp(&p1, &p2, mm, &mid3);
        normal = {(n1.x + n2.x) / 2, (n1.y + n2.y) / 2, (n1.z + n2.z) / 2};
        vec3_normalize(&normal);
    } else {
        face_point_to_local(design, face, m.x, m.y, &mid3, &normal);
        if (type101) {
            // A sum is enough here, since the normalisation that follows makes halving
            // unnecessary.
            normal = {n1.x + n2.x, n1.y + n2.y, n1.z + n2.z};
            vec3_normalize(&normal);
        }
    }
    zcoord3 dd;
    vec3_unit_between(&p1, &p2, &dd);
    matrix3x4_from_point_match(&flat_mid, &d, &mid3, &dd, &normal, out);
}

// Near a line where two strips meet, replaces the surface by a straight blend between the points
// at distance d on either side of that line. At the edges of the band the blend equals the plain
// mapping, so the position does not jump there. Outside the band, or where a test below fails, the
// plain mapping is used.
void curved_face_point_smoothed(zfolddesign* design, zface* face, float x, float y, zcoord3* point,
                                zcoord3* normal)
{
    if (face && face->kind == 4) {
        zface* partner = face_kind4_partner(design, face);
        if (partner) face = partner;
    }
    const zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf) {
        flat_point(x, y, point, normal);
        return;
    }
    const zcoord_tag q{x, y};
    // Half-width of the band: a caliper of 0.5 gives 5, and calipers up to 0.2 give 2.
    const float r = 10.0f * std::fmax(design ? design->caliper : 0.0f, 0.2f);
    // The nearest division line within the band radius; ties keep the earlier.
    const zstripjoin* join = nullptr;
    zgeomline_tag line{};
    float e = 0.0f, along = 0.0f;
    const int njoins = std::min(cf->njoins, curvedface_max_joins);
    for (int j = 0; j < njoins; j++) {
        zgeomline_tag l{};
        seg_set_line(&l, &cf->joins[j].start, &cf->joins[j].end);
        // A join without length has no direction, and the code below divides by the length.
        if (l.length <= 0.0f) continue;
        zcoord_tag foot{};
        float t = 0.0f, o = 0.0f;
        seg_project_point(&l, &q, &foot, &t, &o);
        if (std::fabs(o) < r && (!join || std::fabs(o) < std::fabs(e))) {
            join = &cf->joins[j];
            line = l;
            e = o;
            along = t;
        }
    }
    if (join) {
        float t = along;
        int16_t contact = join->contact_start;
        // Picks the contact code of the nearer end and turns t into the distance from that end;
        // the exact middle counts for the end point.
        if (!(line.length / 2.0f > t)) {
            contact = join->contact_end;
            t = line.length - t;
        }
        float d = r;
        bool apply = true;
        // With contact 2 the band tapers towards that end. For r = 5 and t = 6, d becomes 3: a
        // point 2 off the line is still blended, one 4 off is not.
        if (contact == 2 && r > t / 2.0f) {
            d = t / 2.0f;
            apply = d > std::fabs(e);
        }
        if (apply && d > 0.0f) {
            const zcoord_tag u{(line.end.x - line.start.x) / line.length, (line.end.y - line.start.y) / line.length};
            const zcoord_tag w{-u.y, u.x};
            // e is the signed offset along w, so a lies at -d and b at +d from the line, whichever
            // side the point is on.
            const zcoord_tag a{x - (e + d) * w.x, y - (e + d) * w.y};
            const zcoord_tag b{x + (d - e) * w.x, y + (d - e) * w.y};
            // Weight of a, falling from 1 at e = -d to 0 at e = d; with d = 4 and e = 2 it is
            // 0.25.
            const float i = (d - e) / (2.0f * d);
            zcoord3 p1, n1, p2, n2, c;
            curved_face_point(design, face, a.x, a.y, &p1, &n1);
            curved_face_point(design, face, b.x, b.y, &p2, &n2);
            const float chord = vec3_unit_between(&p1, &p2, &c);
            // On a flat surface the two points would be 2d apart. A chord of a tenth of that or
            // less means the surface folds back sharply, and the blend is skipped.
            if (chord > 0.2f * d) {
                const float yy = vec3_dot(&n1, &c);
                // yy is the sine of the chord's angle to the tangent plane at a. The clamp keeps
                // the root real when rounding takes yy past 1. Below 0.02 radians, about 1.1
                // degrees, the strips are nearly level and the plain mapping stands.
                const float tilt = std::atan2(yy, std::sqrt(std::fmax(0.0f, 1.0f - yy * yy)));
                if (std::fabs(tilt) > 0.02f) {
                    vec3_lerp(&p1, &p2, i, point);
                    zcoord3 n{(1 - i) * n2.x + i * n1.x, (1 - i) * n2.y + i * n1.y, (1 - i) * n2.z + i * n1.z};
                    const float len = std::sqrt(vec3_dot(&n, &n));
                    if (len > 1e-7f) n = {n.x / len, n.y / len, n.z / len};
                    *normal = n;
                    return;
                }
            }
        }
    }
    curved_face_point(design, face, x, y, point, normal);
}
