// Glue areas and what they are glued to: the nearest plain panel found by
// distance in 3D to the triangles of its face mesh, frames of other designs seen from a glue area, and the congruence
// test that pairs two glue outlines by shape.

#include "kernel/fold3d/glue_attach.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"

namespace {

// Measures glue points against designs and turns the winner into a placement, and separately
// searches for the rigid motion that lays one outline on another. Attaching asks for each design's
// distance, which brings the point into that design's own frame and takes the minimum over its
// triangles. Distances above the search radius r may be rough, because they can no longer win. The
// value 1e10 stands for nothing measured, so it loses every minimum and fails the radius test.
// Placements are stored as one frame seen from the glue area's tangent frame.
constexpr float far_away = 1e10f;
constexpr int attach_points_max = 20;

// v over its length; v itself when the length is below min_len (at most
// min_len when at_most is set).
zcoord3 unit_or_raw(const zcoord3& v, float min_len, bool at_most = false)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const bool raw = at_most ? l <= min_len : l < min_len;
    // A zero vector comes back as zero instead of being divided by its length.
    return !raw && l > 0 ? zcoord3{v.x / l, v.y / l, v.z / l} : v;
}

zcoord3 cross(const zcoord3& a, const zcoord3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const zcoord3& a, const zcoord3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

zcoord3 minus(const zcoord3& a, const zcoord3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// m seen from l: l^-1 after m.
void seen_from(const ztransform3d& l, const ztransform3d& m, ztransform3d* out)
{
    ztransform3d inv;
    matrix3x4_invert_rigid(&l, &inv);
    // The first operand is applied first: m takes a point to design space, then inv takes it into
    // l. For a glue area at height 3.5 over a sheet at 0 the result has T.z = -3.5.
    matrix3x4_multiply(&m, &inv, out);
}

// The distance from the point to the 3D object a design was made from: the distance
// beyond its bounding sphere when that exceeds r, else the smallest
// distance to the triangles of its quads (corners 0, 1, 2 and 0, 2, 3) in
// the design's frame.
float solid_distance_to_point(const zfolddesign* design, const zcoord3* p, float r)
{
    // The caller must have checked that the design has a solid; there is no null test here.
    const zsolid* s = design->solids;
    const zcoord3 c{s->centre[0], s->centre[1], s->centre[2]};
    zcoord3 wc;
    matrix3x4_apply_point(&c, &design->frame, &wc);
    const float beyond = vec3_distance(p, &wc) - s->radius;
    // Inside the sphere the value is negative, so the quads are measured. With centre (5, 5, 5),
    // radius 7.07 and r = 4, a point at (105, 5, 5) returns 92.93 without visiting a mesh.
    if (beyond > r) return beyond;
    ztransform3d inv;
    matrix3x4_invert_rigid(&design->frame, &inv);
    zcoord3 lp;
    // Moving the one point into the design's frame saves moving every vertex, and a rigid
    // transform leaves distances unchanged.
    matrix3x4_apply_point(p, &inv, &lp);
    float best = far_away;
    for (const zsolidmesh* m = s->meshes; m; m = m->next) {
        if (!m->vertices || !m->quads) continue;
        auto at = [&](int32_t i) { return zcoord3{m->vertices[3 * i], m->vertices[3 * i + 1], m->vertices[3 * i + 2]}; };
        auto ok = [&](int32_t i) { return i >= 0 && i < m->nvertices; };
        for (int q = 0; q < m->nquads; q++) {
            const int32_t* k = m->quads + 4 * q;
            if (!ok(k[0]) || !ok(k[1]) || !ok(k[2])) continue;
            const zcoord3 a = at(k[0]), b = at(k[1]), cc = at(k[2]);
            best = std::min(best, triangle_point_distance(&lp, &a, &b, &cc, r));
            // A fourth corner that is out of range or repeats corner 2 or 0 adds no second
            // triangle, so such a quad counts as the triangle 0, 1, 2.
            if (ok(k[3]) && k[3] != k[2] && k[3] != k[0]) {
                const zcoord3 d = at(k[3]);
                best = std::min(best, triangle_point_distance(&lp, &a, &cc, &d, r));
            }
        }
    }
    return best;
}

}  // namespace

float triangle_point_distance(const zcoord3* p, const zcoord3* v0, const zcoord3* v1, const zcoord3* v2, float r)
{
    const zcoord3 u = unit_or_raw(minus(*v1, *v0), 1e-6f);
    const zcoord3 w = unit_or_raw(minus(*v2, *v0), 1e-6f);
    // Both edges have unit length, so the length of this product is the sine of the angle at v0
    // and does not depend on the triangle's size. At 1e-7 or less it stays unscaled, and the
    // height g shrinks with it.
    const zcoord3 n = unit_or_raw(cross(u, w), 1e-7f, true);
    const float g = dot(minus(*p, *v0), n);
    // The comparison is strict: a height of exactly r still goes on to the edge distances.
    if (std::fabs(g) > r) return std::fabs(g);
    const zcoord3 v = unit_or_raw(cross(u, n), 1e-7f, true);
    // Coordinates in the triangle's plane, with v0 as origin and u and v as axes.
    auto flat = [&](const zcoord3& q) {
        const zcoord3 d = minus(q, *v0);
        return zcoord_tag{dot(d, u), dot(d, v)};
    };
    const zcoord3 pp{p->x - g * n.x, p->y - g * n.y, p->z - g * n.z};
    const zcoord_tag a = flat(*v0), b = flat(*v1), c = flat(*v2), q = flat(pp);
    auto edge = [&](const zcoord_tag& s, const zcoord_tag& e) {
        float dx = e.x - s.x, dy = e.y - s.y;
        const float l = std::hypot(dx, dy);
        // An edge of no length keeps a zero direction, so its distance is 0 and not a division by
        // zero.
        if (l > 0) dx /= l, dy /= l;
        return dx * (q.y - s.y) - dy * (q.x - s.x);
    };
    float d0 = edge(a, b), d1 = edge(b, c), d2 = edge(c, a);
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // Since v is u x n, a triangle with a proper normal turns clockwise in these coordinates, and
    // the signs are flipped to make inside positive. For (0,0,0), (10,0,0), (0,10,0) the third
    // corner becomes (0, -10) and area -100. The point (5, -4, 3) then has d0 = -4, so out = 4 and
    // the result is sqrt(16 + 9) = 5.
    if (area < 0) d0 = -d0, d1 = -d1, d2 = -d2;
    // Inside the triangle the three distances are all positive: it runs
    // counter-clockwise and an outside point lies on the right of an edge.
    // So the distance outside is the largest of the three negated (zero
    // inside); the largest of the signed three would put every inside point
    // off the triangle.
    float out = std::max({-d0, -d1, -d2});
    if (out < 0) out = 0;
    return std::sqrt(out * out + g * g);
}

float folddesign_distance_to_point(zdoc_tag* doc, const zcoord3* p, float r, zfolddesign* design)
{
    if (!design) return far_away;
    // The solid takes precedence: the faces of such a design are neither meshed nor measured.
    if (design->use_base_transform && design->solids) return solid_distance_to_point(design, p, r);
    zface* face = design->faces;
    if (!face) return far_away;
    // Must run before mesh and vertices are read, as it may be what creates them.
    face_mesh_build_thick(doc, design, face);
    const zfacemesh* m = face->mesh;
    const zfacevertices* v = face->vertices;
    if (!m || !v || !v->positions || !m->triangles) return far_away;
    ztransform3d inv;
    matrix3x4_invert_rigid(&face->frame, &inv);
    zcoord3 lp;
    matrix3x4_apply_point(p, &inv, &lp);
    float best = far_away;
    // Indices are held to the smaller of the two counts, so no triangle reads past the positions
    // array; triangles using other vertices are skipped.
    const int nv = std::min(m->nflat, v->capacity);
    auto at = [&](int i) { return zcoord3{v->positions[3 * i], v->positions[3 * i + 1], v->positions[3 * i + 2]}; };
    for (int t = 0; t < m->ntriangles; t++) {
        const int32_t* k = m->triangles + 3 * t;
        if (k[0] < 0 || k[1] < 0 || k[2] < 0 || k[0] >= nv || k[1] >= nv || k[2] >= nv) continue;
        const zcoord3 a = at(k[0]), b = at(k[1]), c = at(k[2]);
        best = std::min(best, triangle_point_distance(&lp, &a, &b, &c, r));
    }
    return best;
}

int glue_area_attach_nearest(zdoc_tag* doc, bool widen, zgluearea* area)
{
    if (!doc || !doc->fold || !area || !area->face || !area->design) return 0;
    zfolddesign* own = area->design;
    std::vector<zcoord3> points;
    zcoord3 p, n;
    face_point_to_world(own, area->face, &area->interior_point, &p, &n);
    points.push_back(p);
    // The interior point already takes one of the 20 places, leaving 19 for item ends. Items that
    // are not curves are passed over without using a place.
    for (const zitem* it = area->outline; it && points.size() < attach_points_max; it = it->link) {
        if (!item_is_curve(it)) continue;
        zcoord_tag e;
        item_end_point(it, &e);
        face_point_to_world(own, area->face, &e, &p, &n);
        points.push_back(p);
    }
    // A caliper of 0.5 gives a radius of 4, or 14 when widened.
    const float r = 2.0f * own->caliper + 3.0f + (widen ? 10.0f : 0.0f);
    zfolddesign* best_design = nullptr;
    float best = far_away;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        // The glue area's own design is never its target, even as a plain
        // panel whose chain does not list the area: it would lie at distance 0.
        if (d == own || d->folds || d->nfolds > 0 || d->glue_areas) continue;
        for (const zcoord3& q : points) {
            const float dist = folddesign_distance_to_point(doc, &q, r, d);
            // Strict, so on equal distances the design earlier in the list is kept.
            if (dist < best) {
                best = dist;
                best_design = d;
            }
        }
    }
    // A panel at exactly r is not attached. Every return of 0 leaves the area's fields as they
    // were.
    if (!best_design || !(best < r)) return 0;
    ztransform3d l;
    face_tangent_frame(own, area->face, &area->interior_point, &l);
    // The panel's first face frame is used because its mesh was measured there; a design without
    // faces falls back on its own frame.
    const ztransform3d& h = best_design->faces ? best_design->faces->frame : best_design->frame;
    seen_from(l, h, &area->placement);
    area->state = 2;
    area->partner_design = best_design;
    // The target is a design and not another glue area, so a partner left from before is cleared.
    area->partner = nullptr;
    area->attached = 0;
    return 1;
}

void glue_area_relative_frame(zfolddesign* design, zfolddesign* other, zgluearea* area)
{
    if (!design || !other || !area || !area->face) return;
    ztransform3d l;
    face_tangent_frame(design, area->face, &area->interior_point, &l);
    // Uses the other design's base frame, where glue_area_attach_nearest prefers its first face's
    // frame.
    seen_from(l, other->frame, &area->placement);
}

zfolddesign* glue_attach_place(zfolddesign* design, zfolddesign* placed, zgluearea* area)
{
    // If that call returns early on a missing argument or face, the placement stays unchanged and
    // placed is still returned.
    glue_area_relative_frame(design, placed, area);
    return placed;
}

bool chains_align_try(const zcoord_tag* pb, const zcoord_tag* db, const zcoord_tag* pa, const zcoord_tag* da,
                      bool mirror, const zitem* a, const zitem* b, ztransform_tag* out)
{
    zcoord_tag bp = *pb, bd = *db;
    // Reflecting b's point and direction first leaves a plain rotation to solve for; the
    // reflection is put back after it below.
    if (mirror) {
        bp.y = -bp.y;
        bd.y = -bd.y;
    }
    // Cosine and sine of the turn from da to bd, valid only for unit directions. From (1, 0) to
    // (0, -1) they are 0 and -1; with pa = (0, 0) and pb = (16, 15) this gives x' = y + 16, y' =
    // 15 - x.
    const float c = da->x * bd.x + da->y * bd.y;
    const float s = da->x * bd.y - da->y * bd.x;
    ztransform_tag t{};
    t.a = c;
    t.b = -s;
    t.c = s;
    t.d = c;
    t.tx = bp.x - (c * pa->x - s * pa->y);
    t.ty = bp.y - (s * pa->x + c * pa->y);
    if (mirror) {
        ztransform_tag m{};
        m.a = 1;
        m.d = -1;
        // Applies t, then the flip of y. A shift onto the reflected point (10, -10) becomes x' = x
        // + 10, y' = 10 - y.
        xform_compose(t, m, &t);
    }
    *out = t;
    // One point and direction fix the motion, but only this comparison shows whether the whole
    // chains agree. By now out is overwritten, even when the answer is false.
    return chain_match_xform(a, out, b);
}

bool chains_congruent_xform(const zitem* a, const zitem* b, bool mirror, ztransform_tag* out)
{
    // These cheap tests reject most unequal chains before any motion is tried, and leave out
    // untouched.
    if (!a || !b || itemlist_count(a) != itemlist_count(b)) return false;
    if (std::fabs(itemlist_length(a) - itemlist_length(b)) > 0.005f) return false;
    auto start_of = [](const zitem* it, zcoord_tag* p, zcoord_tag* d) {
        item_start_point(it, p);
        item_dir_at_param(it, 0.0f, d);
    };
    // The direction is reversed to point into the item, as at a start, so either end can be paired
    // with either end.
    auto end_of = [](const zitem* it, zcoord_tag* p, zcoord_tag* d) {
        item_end_point(it, p);
        item_dir_at_param(it, 1.0f, d);
        d->x = -d->x;
        d->y = -d->y;
    };
    zcoord_tag pa, da, pb, db;
    start_of(a, &pa, &da);
    start_of(b, &pb, &db);
    // Chains listed from the same corner are settled here, without the search.
    if (chains_align_try(&pb, &db, &pa, &da, mirror, a, b, out)) return true;
    float longest = 0;
    for (const zitem* it = a; it; it = it->link) longest = std::max(longest, item_length(it));
    // Only items about as long as a's longest serve as anchors, which keeps the pairs few. For a
    // 10 by 4 rectangle the limit is 9.995, leaving two sides in each chain and at most 16 tries.
    const float m = longest - 0.005f;
    for (const zitem* ia = a; ia; ia = ia->link) {
        if (item_length(ia) < m) continue;
        for (int ea = 0; ea < 2; ea++) {
            if (ea == 0) start_of(ia, &pa, &da); else end_of(ia, &pa, &da);
            for (const zitem* ib = b; ib; ib = ib->link) {
                if (item_length(ib) < m) continue;
                for (int eb = 0; eb < 2; eb++) {
                    if (eb == 0) start_of(ib, &pb, &db); else end_of(ib, &pb, &db);
                    // The first motion that fits is returned, so for a symmetric outline the order
                    // of the items decides which one.
                    if (chains_align_try(&pb, &db, &pa, &da, mirror, a, b, out)) return true;
                }
            }
        }
    }
    return false;
}

zgluearea* glue_area_nearest(const zfolddesign* design, const zgluearea* area)
{
    if (!design || !area) return nullptr;
    zgluearea* best = nullptr;
    float bd = 0;
    for (zgluearea* g = design->glue_areas; g; g = g->next) {
        const float d = std::hypot(g->interior_point.x - area->interior_point.x,
                                   g->interior_point.y - area->interior_point.y);
        // Taking the first area unconditionally makes the initial bd irrelevant, and the strict
        // test keeps the earlier one on ties. If the given area is itself in the list, it competes
        // at distance 0.
        if (!best || d < bd) {
            best = g;
            bd = d;
        }
    }
    return best;
}
