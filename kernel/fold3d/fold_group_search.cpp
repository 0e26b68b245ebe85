// The loop search of the fold-order walk and the group queries. Loops are
// found among the folds the walk has already processed: two faces joined by
// collinear folds, three faces around a crease drawn twice, tubes of four
// panels, and loops of six faces whose opposite folds only share angles.

#include "kernel/fold3d/fold_group_search.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/chain_geom.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_triangulate.h"
#include "kernel/fold3d/fold_linkage.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/plane_vectors.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

// Searches for closed rings of faces around a fold and records them as fold groups, or couples the
// angles of their folds. folddesign_loop_groups starts from the two faces of fold a and steps
// outwards on both sides until they meet, after two, three, four or six faces. Rings of four are
// first laid out as a linkage of bars, whose lengths and possible common vertex decide the kind of
// group. The lookups further down resolve strips and glued faces, so that a ring can pass across
// them; the counter here grows with the fold pairs compared.
int64_t foldloop_pair_tests = 0;

namespace {

constexpr float flat_tol = 1e-5f;

// One-sided: just +pi is flat for the functions of this search, and a fold at -pi counts as
// folded.
bool is_flat(const zfold* f)
{
    return std::fabs(f->bend_angle - geom_pi) <= flat_tol;
}

// The tolerance applies to x and y separately, so two points may be up to about 1.4 times tol
// apart.
bool same_point(zcoord_tag a, zcoord_tag b, float tol = 0.005f)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

bool in_list(zfold* const* list, int n, const zfold* f)
{
    for (int i = 0; i < n; i++)
        if (list[i] == f) return true;
    return false;
}

bool group_holds(const zfoldgroup* g, const zfold* f)
{
    for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++)
        if (g->folds[i] == f) return true;
    return false;
}

// Compares the faces stored in the folds, without resolving strips or glue. The shared face is
// written only on success, and the caller may pass null for it.
bool folds_share_face(const zfold* a, const zfold* b, zface** shared)
{
    zface* fa[2] = {a->face1, a->face2};
    zface* fb[2] = {b->face1, b->face2};
    for (zface* x : fa)
        for (zface* y : fb)
            if (x && x == y) {
                if (shared) *shared = x;
                return true;
            }
    return false;
}

// The circle through three points; false when they lie on one line.
bool circle_through(zcoord_tag a, zcoord_tag b, zcoord_tag c, zcoord_tag* centre, float* radius)
{
    const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const double span = std::max(point_distance(a, c), 1e-3f);
    // d is four times the signed area of the triangle, so the limit scales with the chord. For a
    // chord of 100 the limit is 1, and points whose middle lies less than 0.005 off the chord
    // count as a line.
    if (std::fabs(d) < 1e-4 * span * span) return false;
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    centre->x = static_cast<float>((a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d);
    centre->y = static_cast<float>((a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d);
    *radius = point_distance(*centre, a);
    return true;
}

// Absolute offset of p from the fold's curve (the line or arc through its
// end1, mid and end2).
float curve_offset(const zfold* f, zcoord_tag p)
{
    zcoord_tag c;
    float r;
    if (circle_through(f->end1, f->mid, f->end2, &c, &r)) return std::fabs(point_distance(p, c) - r);
    // The cross product with a unit vector is the distance from the endless line, so a point far
    // beyond the fold's ends can still have offset zero.
    const zcoord_tag u = vec_unit({f->end2.x - f->end1.x, f->end2.y - f->end1.y});
    return std::fabs((p.x - f->end1.x) * u.y - (p.y - f->end1.y) * u.x);
}

// Absolute offset of p from the carrier of one item (its line or circle).
float item_carrier_offset(const zitem* it, zcoord_tag p)
{
    // Items other than TLINE are measured with item_abs_dist, while lines and arcs are extended to
    // their full carrier; a radius above zero marks an arc.
    if (it->kind != TLINE) return item_abs_dist(&p, it);
    const zgeomline_tag& s = item_as_line(it)->seg;
    if (s.radius > 0) return std::fabs(point_distance(p, s.centre) - s.radius);
    const zcoord_tag u = vec_unit({s.end.x - s.start.x, s.end.y - s.start.y});
    return std::fabs((p.x - s.start.x) * u.y - (p.y - s.start.y) * u.x);
}

// The face across fold f as seen from known, after strips and glue have been resolved. If known is
// neither of the two faces, the first one is returned.
void face_pair_of(const zfolddesign* design, const zfold* f, const zface* known, zface** other)
{
    zface *r1 = nullptr, *r2 = nullptr;
    fold_faces_resolved(design, f, &r1, &r2);
    *other = r1 == known ? r2 : r1;
}

// Returns 1 when both folds end up in one kind-0 group for the two faces, either newly made or
// extended, and 0 when they are not collinear or do not fit.
int two_face_group(zfolddesign* design, zfold* a, zface* fa, zfold* x, zface* fb)
{
    // The floor of 0.2 serves thin board: caliper 0.1 gives 0.205, caliper 0.5 gives 0.505.
    const float tol = std::max(design->caliper, 0.2f) + 0.005f;
    if (!folds_collinear(a, x, tol)) return 0;
    zface* faces[2] = {fa, fb};
    zfoldgroup* g = fold_group_find_by_faces(design, faces, 2);
    if (!g) {
        zfold* folds[2] = {a, x};
        foldgroup_new(design, nullptr, 0, folds, faces, 2, 0);
        return 1;
    }
    const bool has_a = group_holds(g, a), has_x = group_holds(g, x);
    if (has_a && has_x) return 1;
    const int adding = (has_a ? 0 : 1) + (has_x ? 0 : 1);
    // Checked before anything is added, so a refusal leaves the group as it was.
    if (g->nfolds + adding > foldgroup_max_folds) return 0;
    // A fold that joins must be collinear with every member and not just with its partner;
    // otherwise small offsets could add up along a growing group.
    for (zfold* f : {a, x}) {
        if (group_holds(g, f)) continue;
        for (int i = 0; i < g->nfolds; i++)
            if (!folds_collinear(f, g->folds[i], tol)) return 0;
    }
    const int nfaces = g->nfaces;
    if (!has_a) g->folds[g->nfolds++] = a;
    if (!has_x) g->folds[g->nfolds++] = x;
    g->nfaces = nfaces;
    return 1;
}

bool ends_shared(const zfold* p, const zfold* q)
{
    return (same_point(p->end1, q->end1) && same_point(p->end2, q->end2)) ||
           (same_point(p->end1, q->end2) && same_point(p->end2, q->end1));
}

// Three faces close around a point when two of the three folds are the same crease drawn twice,
// that is, share both ends. The remaining odd fold belongs in slot 0, where
// foldgroups_copy_triangles replaces it.
int three_face_group(zfolddesign* design, zfold* a, zface* fa, zfold* x, zface* q, zfold* y, zface* fb)
{
    if (a == x || a == y || x == y || fa == q || fa == fb || q == fb) return 0;
    zface* faces[3] = {fa, q, fb};
    if (fold_group_find_by_faces(design, faces, 3)) return 1;
    // b names the coinciding pair by its first member in the cycle a, x, y: 0 for a and x, 1 for x
    // and y, 2 for y and a. If several pairs coincide, the last test that holds decides.
    int b = -1;
    if (ends_shared(a, x)) b = 0;
    if (ends_shared(a, y)) b = 2;
    if (ends_shared(x, y)) b = 1;
    if (b < 0) return 0;
    zfold* folds[3] = {a, x, y};
    // The start value is three minus the index of the odd fold, modulo 3: b = 0 leaves y (index 2)
    // and gives 1, b = 1 leaves a and gives 0, b = 2 leaves x and gives 2.
    zfoldgroup* g = foldgroup_new(design, nullptr, 5, folds, faces, 3, (3 - (b + 2) % 3) % 3);
    const zfold* f0 = g->folds[0];
    const zfold* f1 = g->folds[1];
    g->vertex = (same_point(f0->end1, f1->end1) || same_point(f0->end1, f1->end2)) ? f0->end1 : f0->end2;
    const zcoord_tag u1 = vec_unit({g->folds[1]->mid.x - g->vertex.x, g->folds[1]->mid.y - g->vertex.y});
    const zcoord_tag u2 = vec_unit({g->folds[2]->mid.x - g->vertex.x, g->folds[2]->mid.y - g->vertex.y});
    // A negative cross product means that folds 1 and 2 follow each other in the wrong turning
    // sense about the vertex. Swapping faces 0 and 2 along with them keeps folds and faces in
    // step.
    if (u1.x * u2.y - u1.y * u2.x < 0) {
        std::swap(g->folds[1], g->folds[2]);
        std::swap(g->faces[0], g->faces[2]);
    }
    g->folds[0]->edge_kind = 4;
    return 1;
}

// A fold's curve placed by its bar's plane: the line or the arc through its
// end1, mid and end2.
struct placed_curve {
    // Decides which fields hold values: centre and radius for an arc, dir for a line.
    bool arc;
    zcoord_tag mid;      // the curve's middle
    zcoord_tag dir;      // line: unit direction
    zcoord_tag centre;   // arc
    float radius;
};

// Moves the three defining points first and fits the curve to the moved points, so centre and
// direction are already in the common plane of the linkage.
placed_curve place_curve(const zfoldbar& bar)
{
    auto place = [&](zcoord_tag v) {
        const ztransform_tag& t = bar.plane;
        return zcoord_tag{t.a * v.x + t.b * v.y + t.tx, t.c * v.x + t.d * v.y + t.ty};
    };
    const zfold* f = bar.fold;
    const zcoord_tag e1 = place(f->end1), m = place(f->mid), e2 = place(f->end2);
    placed_curve c{};
    c.mid = m;
    c.arc = circle_through(e1, m, e2, &c.centre, &c.radius);
    if (!c.arc) c.dir = vec_unit({e2.x - e1.x, e2.y - e1.y});
    return c;
}

// Unit direction of the curve at a point on it.
zcoord_tag curve_dir_at(const placed_curve& c, zcoord_tag p)
{
    if (!c.arc) return c.dir;
    const zcoord_tag r = vec_unit({p.x - c.centre.x, p.y - c.centre.y});
    // The tangent is the radius turned by a quarter. Its sign carries no meaning; bars_cross takes
    // the absolute sine.
    return {-r.y, r.x};
}

// Distance along the curve from its middle to a point on it.
float curve_along_from_mid(const placed_curve& c, zcoord_tag p)
{
    if (!c.arc) return std::fabs((p.x - c.mid.x) * c.dir.x + (p.y - c.mid.y) * c.dir.y);
    const zcoord_tag a{c.mid.x - c.centre.x, c.mid.y - c.centre.y}, b{p.x - c.centre.x, p.y - c.centre.y};
    // Angle between the two radii times the radius: a quarter turn on radius 10 gives about 15.7.
    // The angle is at most pi, so the shorter way round is measured.
    return c.radius * std::fabs(std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y));
}

// The crossings of a line (point, unit direction) with a circle.
int line_circle(zcoord_tag p, zcoord_tag u, zcoord_tag c, float r, zcoord_tag out[2])
{
    const double fx = p.x - c.x, fy = p.y - c.y;
    // With u of length one, the crossings solve t*t + 2bt + cc = 0. From the origin along x, a
    // circle at (10,0) with radius 4 gives b = -10, cc = 84, q = 4 and crossings at 6 and 14. A
    // vector u of another length would give wrong distances.
    const double b = fx * u.x + fy * u.y, cc = fx * fx + fy * fy - static_cast<double>(r) * r;
    const double disc = b * b - cc;
    if (disc < 0) return 0;
    const double q = std::sqrt(disc);
    out[0] = {static_cast<float>(p.x + (-b - q) * u.x), static_cast<float>(p.y + (-b - q) * u.y)};
    out[1] = {static_cast<float>(p.x + (-b + q) * u.x), static_cast<float>(p.y + (-b + q) * u.y)};
    return q > 0 ? 2 : 1;
}

// The crossings of two curves (at most two).
int curves_cross(const placed_curve& a, const placed_curve& b, zcoord_tag out[2])
{
    if (!a.arc && !b.arc) {
        const float cr = a.dir.x * b.dir.y - a.dir.y * b.dir.x;
        // The sine of the angle between two unit directions; parallel lines have no crossing, and
        // the division below needs it to be non-zero.
        if (std::fabs(cr) < 1e-7f) return 0;
        const float t = ((b.mid.x - a.mid.x) * b.dir.y - (b.mid.y - a.mid.y) * b.dir.x) / cr;
        out[0] = {a.mid.x + t * a.dir.x, a.mid.y + t * a.dir.y};
        return 1;
    }
    if (!a.arc) return line_circle(a.mid, a.dir, b.centre, b.radius, out);
    if (!b.arc) return line_circle(b.mid, b.dir, a.centre, a.radius, out);
    const double dx = b.centre.x - a.centre.x, dy = b.centre.y - a.centre.y;
    const double d = std::hypot(dx, dy);
    // No crossing for circles with a common centre, too far apart, or one inside the other. The
    // first test also protects the division by d.
    if (d < 1e-9 || d > a.radius + b.radius || d < std::fabs(a.radius - b.radius)) return 0;
    // Distance from the centre of a to the chord through both crossings; h is half that chord. Two
    // radii of 5 with centres 6 apart give along = 3 and h = 4.
    const double along = (d * d + static_cast<double>(a.radius) * a.radius - static_cast<double>(b.radius) * b.radius) /
                         (2 * d);
    // Rounding can make the difference slightly negative when the circles just touch, hence the
    // clamp before the root.
    const double h = std::sqrt(std::max(0.0, static_cast<double>(a.radius) * a.radius - along * along));
    const double px = a.centre.x + along * dx / d, py = a.centre.y + along * dy / d;
    out[0] = {static_cast<float>(px - h * dy / d), static_cast<float>(py + h * dx / d)};
    out[1] = {static_cast<float>(px + h * dy / d), static_cast<float>(py - h * dx / d)};
    return h > 0 ? 2 : 1;
}

// The crossing of the two bars' fold curves placed by their planes (of two,
// the one nearer the middles of both curves), with |sin| of the angle between
// the curves there.
bool bars_cross(const zfoldbar& p, const zfoldbar& q, zcoord_tag* at, float* sine)
{
    const placed_curve a = place_curve(p), b = place_curve(q);
    zcoord_tag x[2];
    const int n = curves_cross(a, b, x);
    if (n == 0) return false;
    int pick = 0;
    // A line or circle can meet the other curve twice, and the full carriers are used here, so the
    // crossing closer to the drawn folds is the one meant.
    if (n == 2 && curve_along_from_mid(a, x[1]) + curve_along_from_mid(b, x[1]) <
                      curve_along_from_mid(a, x[0]) + curve_along_from_mid(b, x[0]))
        pick = 1;
    const zcoord_tag da = curve_dir_at(a, x[pick]), db = curve_dir_at(b, x[pick]);
    *sine = std::fabs(da.x * db.y - da.y * db.x);
    *at = x[pick];
    return true;
}

bool xform_invert(const ztransform_tag& t, ztransform_tag* out)
{
    const float det = t.a * t.d - t.b * t.c;
    if (std::fabs(det) < 1e-12f) return false;
    out->a = t.d / det;
    out->b = -t.b / det;
    out->c = -t.c / det;
    out->d = t.a / det;
    // The shift has to pass through the inverted matrix, which is why a to d are written before tx
    // and ty.
    out->tx = -(out->a * t.tx + out->b * t.ty);
    out->ty = -(out->c * t.tx + out->d * t.ty);
    return true;
}

// Whether the four bars' folds meet at one vertex (written to *out).
}  // namespace

// Takes the crossing of the two bars whose folds meet at the steepest angle and then tests that
// every bar's fold passes near it. On a false return *out may already have been overwritten.
bool foldlinkage_find_vertex(const zfolddesign* design, const zfoldlinkage* l, int n, zcoord_tag* out)
{
    float best = -1.0f;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            zcoord_tag at;
            float s;
            // The larger the sine, the less a small error in the folds shifts the crossing, so the
            // steepest pair gives the best estimate.
            if (bars_cross(l->bars[i], l->bars[j], &at, &s) && s > best) {
                best = s;
                *out = at;
            }
        }
    // Covers both no crossing at all (best is still -1) and folds that are parallel to within
    // about 0.3 degrees, as in a tube.
    if (best <= 0.005f) return false;
    // A caliper of 0.5 allows 1.35, which leaves room for folds shifted to make up for board
    // thickness.
    const float tol = design->caliper * 1.2f + 0.75f;
    for (int i = 0; i < n; i++) {
        ztransform_tag inv;
        if (!xform_invert(l->bars[i].plane, &inv)) return false;
        // The vertex is known in the plane of the linkage, while the fold's own points are in the
        // flat layout, so it is carried back through the inverse of the bar's plane.
        const zcoord_tag p{inv.a * out->x + inv.b * out->y + inv.tx, inv.c * out->x + inv.d * out->y + inv.ty};
        const zfold* f = l->bars[i].fold;
        float off;
        if (!f->line_item) {
            off = curve_offset(f, p);
        } else {
            const zitem* piece = f->line_item;
            // For a fold of several items, the end piece nearer to the vertex is measured, as its
            // carrier is the one that runs towards the vertex. The walk to the last link takes the
            // chain to run from end1 to end2.
            if (point_distance(p, f->end1) >= point_distance(p, f->end2))
                while (piece->link) piece = piece->link;
            off = item_carrier_offset(piece, p);
        }
        if (off > tol) return false;
    }
    return true;
}

namespace {

// A tube needs four parallel folds, and its panels must not be broken by a slanting fold that
// starts at one of them.
bool linkage_tube_ok(const zfoldlinkage* l)
{
    const zfold* f0 = l->bars[0].fold;
    for (int k = 0; k < 4; k++) {
        const zfold* f = l->bars[k].fold;
        // The absolute value lets folds run in opposite directions; 0.999 allows about 2.5
        // degrees.
        if (std::fabs(f->dir.x * f0->dir.x + f->dir.y * f0->dir.y) < 0.999f) return false;
    }
    for (int k = 0; k < 4; k++) {
        zface* panel = nullptr;
        if (!folds_share_face(l->bars[k].fold, l->bars[(k + 1) % 4].fold, &panel) || !panel) continue;
        const float total = itemlist_length(panel->outline);
        // Panels whose outline has many type 1 items are passed over: with a total of 400, a panel
        // is examined while those items add up to less than 123.
        if (!(total * 0.3f + 3.0f > itemlist_sum_by_type(panel->outline, 1))) continue;
        for (const zitem* it = panel->outline; it; it = it->link) {
            if (!ruletype_is_fold(it->type)) continue;
            zcoord_tag s, e;
            if (!item_end_points(it, &s, &e)) continue;
            zcoord_tag m;
            item_mid_point(it, &m);   // t = 0.5 of a bezier as well
            bool near_end = false, mid_near = false;
            for (int j = 0; j < 4; j++) {
                const zitem* items = l->bars[j].fold->line_item;
                if (itemlist_min_dist(&s, items) < 0.05f || itemlist_min_dist(&e, items) < 0.5f) near_end = true;
                if (itemlist_min_dist(&m, items) < 0.5f) mid_near = true;
            }
            zcoord_tag t;
            item_dir_at_param(it, 0.0f, &t);   // of a bezier too
            const float dot = std::fabs(t.x * f0->dir.x + t.y * f0->dir.y);
            // A fold line that ends at a tube fold, has its middle away from all four and departs
            // by more than about 11 degrees from their direction would stop the panel from moving
            // as one plate.
            if (near_end && !mid_near && dot < 0.98f) return false;
        }
    }
    return true;
}

// Sorts a ring of four faces into a group of kind 1, 2 or 3, or just couples angles when the folds
// meet at a vertex. Returns 1 when a group exists or was made, otherwise 0.
int four_face_group(zfolddesign* design, zfold* a, zface* fa, zfold* x, zface* q, zfold* z, zface* r, zfold* y,
                    zface* fb)
{
    // The arrays follow the ring: fold F[i] lies between faces G[i - 1] and G[i], with a between
    // fb and fa.
    zfold* F[4] = {a, x, z, y};
    zface* G[4] = {fa, q, r, fb};
    for (int i = 0; i < 4; i++) {
        if (F[i]->fold_kind == 2) return 0;
        for (int j = i + 1; j < 4; j++)
            if (F[i] == F[j] || G[i] == G[j]) return 0;
    }
    // Folds already tied together through other groups need no group of their own, so a ring found
    // again from another fold adds nothing.
    if (fold_group_find_by_faces(design, G, 4) || foldgroups_connected(design, F, 4)) return 1;
    zfoldlinkage link;
    if (!foldlinkage_from_folds(design, F, G, 4, &link)) return 0;
    zcoord_tag vertex{};
    const bool v = foldlinkage_find_vertex(design, &link, 4, &vertex);
    bool glued = false;
    zfolddesign* glued_design = nullptr;
    for (zface* face : G)
        for (zgluearea* g = design->glue_areas; g; g = g->next)
            if (g->state == 1 && g->face == face && g->partner && g->partner->face) {
                // Set when a face of the ring has an active glue area with a partner; glued_design
                // is filled just when that partner belongs to another design.
                glued = true;
                if (g->partner->design && g->partner->design != design) glued_design = g->partner->design;
            }
    bool curved = false;
    for (zfold* f : F)
        if (f->edge_kind == 2) curved = true;
    if (v) {
        if (curved) return 0;
        const float c02 = std::fabs(F[0]->dir.x * F[2]->dir.x + F[0]->dir.y * F[2]->dir.y);
        const float c13 = std::fabs(F[1]->dir.x * F[3]->dir.x + F[1]->dir.y * F[3]->dir.y);
        // Folds through one vertex do not form a tube, so no group is made. Angles are coupled if
        // the ring is glued or if opposite folds are less than about 72 degrees from parallel.
        if (glued || std::max(c02, c13) >= 0.3f) folds_couple_collinear(design, 1, F);
        return 0;
    }
    const float g0 = link.bars[0].length, g1 = link.bars[1].length, g2 = link.bars[2].length,
                g3 = link.bars[3].length;
    // Two opposite bars of nearly no length mean that the folds coincide in pairs. The start value
    // tells which two bars have collapsed, so that the pairs can land in slots 0/1 and 2/3.
    if ((g0 < 0.01f && g2 < 0.01f) || (g1 < 0.01f && g3 < 0.01f)) {
        if (curved) return 0;
        folds_couple_collinear(nullptr, 0, F);
        foldgroup_new(design, nullptr, 3, F, G, 4, (g0 < 0.01f && g2 < 0.01f) ? 0 : 1);
        return 1;
    }
    // Four bars can close when the longest is no more than the other three together, here with a
    // margin. Bars 100, 40, 60, 40 have half = 119.5 and close; 100, 30, 40, 29 have half = 99 and
    // do not. One bar under 0.5 is accepted without this test.
    const float half = (g0 + g1 + g2 + g3) / 2.0f - 0.5f;
    const bool closable =
        std::min(std::min(g0, g1), std::min(g2, g3)) < 0.5f || std::max(std::max(g0, g1), std::max(g2, g3)) <= half;
    int start = -1;
    static const int glue_start[4] = {2, 3, 0, 1};
    // The slot opposite the glued bar is taken as start, (k + 2) modulo 4; with several glued bars
    // the last one counts.
    for (int k = 0; k < 4; k++)
        if (link.bars[k].glue) start = glue_start[k];
    if (closable && start >= 0) {
        zfoldgroup* g = foldgroup_new(design, glued_design, 2, F, G, 4, start);
        for (int k = 0; k < 4; k++)
            if (zgluearea* area = link.bars[k].glue) {
                groups_add_unique(g, area);
                // Both sides of the joint record the group, so it can be reached from either glue
                // area.
                if (area->partner) groups_add_unique(g, area->partner);
            }
        return 1;
    }
    // Comes after the glue case, so a closable ring with a glued bar becomes kind 2 before the
    // tube test is reached. Curved folds are turned away here but accepted there.
    if (closable && linkage_tube_ok(&link)) {
        if (curved) return 0;
        folds_couple_collinear(nullptr, 0, F);
        foldgroup_new(design, nullptr, 1, F, G, 4, 0);
        return 1;
    }
    return 0;
}

bool near_line(const zfold* ref, zcoord_tag p)
{
    const zcoord_tag u = vec_unit({ref->end2.x - ref->end1.x, ref->end2.y - ref->end1.y});
    return std::fabs((p.x - ref->end1.x) * u.y - (p.y - ref->end1.y) * u.x) <= 0.02f;
}

// The ring runs a, x, z, u, w, y, and the pairs are mirror images in it: a and y meet on one face,
// z and u on the face across, x and w lie between.
void couple_six_loop(zfold* a, zfold* x, zfold* z, zfold* u, zfold* w, zfold* y)
{
    zfold* pairs[3][2] = {{a, y}, {x, w}, {z, u}};
    // All three pairs are tested before any angle is written, so a ring that fails on its last
    // pair is left unchanged.
    for (auto& p : pairs) {
        if (p[0]->edge_kind == 2 || p[1]->edge_kind == 2) return;
        if (!near_line(p[0], p[1]->end1) || !near_line(p[0], p[1]->end2)) return;
    }
    // A pair in which both folds have angles keeps them; just a flat fold takes over its
    // partner's.
    for (auto& p : pairs) {
        if (is_flat(p[0]))
            fold_take_angles(p[0], p[1]);
        else if (is_flat(p[1]))
            fold_take_angles(p[1], p[0]);
    }
}

}  // namespace

void fold_take_angles(zfold* dst, const zfold* src)
{
    dst->bend_angle = src->bend_angle;
    dst->angle_f = src->angle_f;
    dst->angle_s = src->angle_s;
}

// The order of the faces does not matter, and the last match on the chain wins. With n of zero or
// less the result is the last group of the chain; a null design gives null.
zfoldgroup* fold_group_find_by_faces(const zfolddesign* design, zface* const* faces, int n)
{
    zfoldgroup* found = nullptr;
    for (zfoldgroup* g = design ? design->fold_groups : nullptr; g; g = g->next) {
        if (n <= 0) {
            found = g;
            continue;
        }
        if (g->nfaces != n) continue;
        bool all = true;
        for (int i = 0; i < n && all; i++) {
            bool has = false;
            for (int k = 0; k < g->nfaces && k < foldgroup_max_faces; k++)
                if (g->faces[k] == faces[i]) has = true;
            all = has;
        }
        if (all) found = g;
    }
    return found;
}

void groups_add_unique(zfoldgroup* group, zgluearea* area)
{
    if (!area || !group) return;
    for (int i = 0; i < area->ngroups && i < 6; i++)
        if (area->groups[i] == group) return;
    // When the six slots are full the group is silently left out, so callers cannot count on the
    // area listing every group.
    if (area->ngroups < 0 || area->ngroups >= 6) return;   // six slots
    area->groups[area->ngroups++] = group;
}

// Looks at strip and triangle groups alone, and the last one holding the fold wins.
zfoldgroup* fold_group_find(const zfolddesign* design, const zfold* fold)
{
    zfoldgroup* found = nullptr;
    for (zfoldgroup* g = design ? design->fold_groups : nullptr; g; g = g->next)
        if ((g->kind == 4 || g->kind == 5) && group_holds(g, fold)) found = g;
    return found;
}

// Returns the other fold of a kind-4 strip, searching design before other. Without a strip the
// fold itself comes back, so callers test for a partner by comparing the result with what they
// passed in.
zfold* fold_group_partner(const zfolddesign* design, const zfolddesign* other, zfold* fold)
{
    for (const zfolddesign* d : {design, other}) {
        if (!d) continue;
        for (zfoldgroup* g = d->fold_groups; g; g = g->next) {
            if (g->kind != 4 || g->nfolds < 2) continue;
            if (g->folds[0] == fold) return g->folds[1];
            if (g->folds[1] == fold) return g->folds[0];
        }
    }
    return fold;
}

void fold_faces_resolved(const zfolddesign* design, const zfold* fold, zface** first, zface** second)
{
    // Both folds of a strip resolve to the faces outside it, which makes the strip act as one
    // crease between its neighbours.
    for (zfoldgroup* g = design->fold_groups; g; g = g->next)
        if (g->kind == 4 && g->nfolds >= 2 && (g->folds[0] == fold || g->folds[1] == fold)) {
            *first = g->faces[1];
            *second = g->faces[2];
            return;
        }
    zface* faces[2] = {fold->face1, fold->face2};
    for (zface*& face : faces) {
        if (!face) continue;
        zface* repl = face;
        for (zgluearea* g = design->glue_areas; g; g = g->next) {
            // A face is replaced by the one glued to it just when the glue area is active and
            // attached and this fold is the hinge of either side; other folds of the same face
            // keep it.
            if (g->face != face || g->state != 1 || !g->attached || !g->partner) continue;
            if (g->hinge == fold || g->partner->hinge == fold) repl = g->partner->face;
        }
        face = repl;
    }
    *first = faces[0];
    *second = faces[1];
}

// Grades how a fold touches a face: 1 directly, 2 through the other fold of its strip, 3 through
// an active glue joint, 0 not at all. The tests run in that order, so a direct contact hides the
// others.
int fold_face_relation(const zfolddesign* design, const zfold* fold, const zface* face)
{
    if (!face) return 0;
    if (fold->face1 == face || fold->face2 == face) return 1;
    const zfold* p = fold_group_partner(design, nullptr, const_cast<zfold*>(fold));
    if (p != fold && (p->face1 == face || p->face2 == face)) return 2;
    for (zgluearea* g = design->glue_areas; g; g = g->next)
        if (g->face == face && g->state == 1 && g->partner && g->partner->face &&
            (g->partner->face == fold->face1 || g->partner->face == fold->face2))
            return 3;
    return 0;
}

// Lists folds from the design's walk output first and then from the given chain. The list stops at
// folds_touching_max, the size that out must have.
int folds_touching_face(const zfolddesign* design, zfold* chain, const zface* face, const zfold* excluded,
                        bool partner, zfold** out)
{
    int n = 0;
    for (zfold* list : {design->walk_output, chain})
        for (zfold* f = list; f && n < folds_touching_max; f = f->next) {
            if (f == excluded || f->hinge_state == 1) continue;
            const int t = fold_face_relation(design, f, face);
            if (t == 1 || t == 3 || (t == 2 && partner)) out[n++] = f;
        }
    return n;
}

bool folds_collinear(const zfold* a, const zfold* b, float tolerance)
{
    // Two folds that both have a fold_kind of 1 or more pass without being measured.
    if (a->fold_kind >= 1 && b->fold_kind >= 1) return true;
    // The longer fold serves as reference, because its direction is less affected by small errors
    // in its end points. The other fold's middle is tested too, so that an arc is not matched to
    // its chord.
    const bool a_longer = point_distance(a->end1, a->end2) >= point_distance(b->end1, b->end2);
    const zfold* ref = a_longer ? a : b;
    const zfold* other = a_longer ? b : a;
    for (zcoord_tag p : {other->end1, other->mid, other->end2})
        if (!(curve_offset(ref, p) < tolerance)) return false;
    return true;
}

// Labels clusters of groups linked by common folds and tests whether all n folds carry one label.
// With groups {f1,f2}, {f2,f3} and {f4,f5}, the first three folds get 11 and the others 12, so f1
// and f3 are connected and f1 and f4 are not.
bool foldgroups_connected(zfolddesign* design, zfold* const* folds, int n)
{
    if (n <= 0) return false;
    if (n == 1) {
        for (zfoldgroup* g = design->fold_groups; g; g = g->next)
            if (group_holds(g, folds[0])) return true;
        return false;
    }
    // The changed field is borrowed as scratch, with 10 for not yet labelled. Values held there
    // before the call are lost, as the field is zero on both chains afterwards.
    for (zfold* f = design->fold_work; f; f = f->work_next) f->changed = 10;
    int16_t label = 10;
    for (;;) {
        zfoldgroup* seed = nullptr;
        for (zfoldgroup* g = design->fold_groups; g && !seed; g = g->next) {
            bool has10 = false, above = false;
            for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++) {
                if (g->folds[i]->changed == 10) has10 = true;
                if (g->folds[i]->changed > 10) above = true;
            }
            if (has10 && !above) seed = g;
        }
        if (!seed) break;
        label++;
        for (int i = 0; i < seed->nfolds && i < foldgroup_max_folds; i++) seed->folds[i]->changed = label;
        bool spread = true;
        // Repeats until no group is partly labelled, since a group early in the chain may be
        // reached just through a later one.
        while (spread) {
            spread = false;
            for (zfoldgroup* g = design->fold_groups; g; g = g->next) {
                bool has = false, other = false;
                for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++) {
                    if (g->folds[i]->changed == label)
                        has = true;
                    else
                        other = true;
                }
                if (!has || !other) continue;
                for (int i = 0; i < g->nfolds && i < foldgroup_max_folds; i++) g->folds[i]->changed = label;
                spread = true;
            }
        }
    }
    // A fold still at 10 is in no group, and two such folds must not count as connected merely
    // because their labels agree.
    bool connected = folds[0]->changed != 10 && folds[0]->changed > 10;
    for (int i = 1; i < n && connected; i++)
        if (folds[i]->changed != folds[0]->changed) connected = false;
    for (zfold* f = design->folds; f; f = f->next) f->changed = 0;
    for (zfold* f = design->fold_work; f; f = f->work_next) f->changed = 0;
    return connected;
}

void folds_couple_collinear(const zfolddesign* design, int locked, zfold* const* folds)
{
    (void)design;
    // A usable fold can hand on its angles: it is not flat and, when locked is set, has no_hinge
    // zero.
    auto usable = [&](const zfold* f) { return !is_flat(f) && (!locked || f->no_hinge == 0); };
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++) {
            zfold* fi = folds[i];
            zfold* fj = folds[j];
            if (std::fabs(fi->dir.x * fj->dir.x + fi->dir.y * fj->dir.y) <= 0.98f) continue;
            const zcoord_tag v{fj->end2.x - fi->end1.x, fj->end2.y - fi->end1.y};
            // Being parallel is not enough; the end of fj must also lie within 0.15 of the line
            // through fi, or two separate parallel folds would be coupled.
            if (!(std::fabs(v.x * fi->dir.y - v.y * fi->dir.x) < 0.15f)) continue;
            // Angles that cancel out, such as 1.2 and -1.2, are left as a deliberate pair of
            // opposite folds.
            if (std::fabs(fi->bend_angle + fj->bend_angle) <= 0.02f) continue;
            if (usable(fi)) {
                // With locked set, two usable folds both keep their own angles. Without it the
                // earlier fold in the list overwrites the later one.
                if (!usable(fj) || locked == 0) fold_take_angles(fj, fi);
            } else if (usable(fj)) {
                fold_take_angles(fi, fj);
            }
        }
}

// Tries fold a against the folds in walked and in the design's walk output, and returns 1 when it
// finds a ring that counts as grouped, otherwise 0. Six-face rings just couple angles and leave
// the result alone.
int folddesign_loop_groups(zfolddesign* design, zfold* a, zfold* walked)
{
    int result = 0;
    zface *fa = nullptr, *fb = nullptr;
    fold_faces_resolved(design, a, &fa, &fb);
    zfold* l1[folds_touching_max];
    zfold* l2[folds_touching_max];
    zfold* l3[folds_touching_max];
    zfold* l4[folds_touching_max];
    zfold* l5[folds_touching_max];
    const int n1 = folds_touching_face(design, walked, fa, a, true, l1);
    const int n2 = folds_touching_face(design, walked, fb, a, true, l2);
    foldloop_pair_tests += static_cast<int64_t>(n1) * n2;
    for (int i = 0; i < n1; i++)
        if (in_list(l2, n2, l1[i])) {
            two_face_group(design, a, fa, l1[i], fb);
            result = 1;
        }
    for (int i = 0; i < n1; i++) {
        zfold* x = l1[i];
        zface* q = nullptr;
        face_pair_of(design, x, fa, &q);
        const int n3 = folds_touching_face(design, walked, q, x, true, l3);
        for (int j = 0; j < n2; j++) {
            zfold* y = l2[j];
            foldloop_pair_tests++;
            zface* r = nullptr;
            face_pair_of(design, y, fb, &r);
            // The faces beyond x and y are the same, so the ring closes with three. The break ends
            // the search over y for this x.
            if (q == r) {
                if (three_face_group(design, a, fa, x, q, y, fb) == 1) result = 1;
                break;
            }
            const int n4 = folds_touching_face(design, walked, r, y, true, l4);
            for (int k = 0; k < n3; k++) {
                zfold* z = l3[k];
                foldloop_pair_tests += n4;
                // A fold common to the faces q and r closes a ring of four. The strip partner is
                // tried too, because the two sides may have reached different folds of one strip.
                if (in_list(l4, n4, z) || in_list(l4, n4, fold_group_partner(design, nullptr, z))) {
                    if (four_face_group(design, a, fa, x, q, z, r, y, fb) == 1) result = 1;
                    continue;
                }
                bool shares = false;
                // If z and a fold on r already meet at a face, the ring has five faces. No group
                // is made for it, and the longer search is skipped.
                for (int m = 0; m < n4 && !shares; m++) shares = folds_share_face(z, l4[m], nullptr);
                if (shares) continue;
                bool found = false;
                for (int m = 0; m < n4 && !found; m++) {
                    zfold* w = l4[m];
                    zface* p = nullptr;
                    face_pair_of(design, w, r, &p);
                    const int n5 = folds_touching_face(design, walked, p, w, true, l5);
                    for (int t = 0; t < n5 && !found; t++) {
                        zface* s = nullptr;
                        // u lies on the face beyond w and shares a face with z, which closes the
                        // ring at six. The first such pair is enough for this z.
                        if (folds_share_face(l5[t], z, &s)) {
                            couple_six_loop(a, x, z, l5[t], w, y);
                            found = true;
                        }
                    }
                }
            }
        }
    }
    return result;
}
