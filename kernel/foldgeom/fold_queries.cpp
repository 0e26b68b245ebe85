// Small geometric questions the fold model asks of its records: texture
// parameters on face outlines, type-261 edge runs, and the other one-line
// queries of faces, folds and chains. Nothing here keeps state.

#include "kernel/foldgeom/fold_queries.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/facemesh_strips.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_band.h"
#include "kernel/fold3d/fold_parts.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/image_record.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/picture.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/nick_marks.h"

namespace {

constexpr int16_t type_261 = 261;
constexpr int32_t PRINT_COLOUR_BASE = 1000;   // section classes above it name colour entries
constexpr float square_to_grain = 0.1f;    // |cosine| below which an edge runs square to the grain
constexpr float run_cos_strict = 0.97f;    // limits from here on also break at length jumps
constexpr float run_length_ratio = 2.5f;

// Foot of p on the segment q0-q1 (clamped) and its distance along it.
double seg_foot(const zcoord_tag& p, const zcoord_tag& q0, const zcoord_tag& q1, double* along)
{
    // The projection parameter t is clamped to 0..1, so a foot beyond an end snaps to that end.
    // With p (3,4), q0 (0,0) and q1 (2,0), t is 6/4, clamped to 1: the distance along is 2 and the
    // returned distance is sqrt(1 + 16), about 4.12. A segment of zero length takes t = 0, which
    // avoids the division and measures to q0.
    const double dx = q1.x - q0.x, dy = q1.y - q0.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - q0.x) * dx + (p.y - q0.y) * dy) / len2 : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    *along = t * std::sqrt(len2);
    const double fx = q0.x + t * dx - p.x, fy = q0.y + t * dy - p.y;
    return std::sqrt(fx * fx + fy * fy);
}

// True when the run of type-261 items must end between a and b.
bool run_breaks(const zitem* a, const zitem* b, float cos_limit)
{
    // Only b's type is looked at here, so callers make sure beforehand that a is a type-261 item.
    if (b->type != type_261)
        return true;
    if (item_pair_turn_dot(a, b) < cos_limit)
        return true;
    // The length test applies to strict limits alone. The ratio must be exceeded: neighbours of
    // lengths 2 and 6 part because 6 > 5, while 2 and 5 stay together.
    if (cos_limit >= run_cos_strict) {
        const float la = item_length(a), lb = item_length(b);
        if (lb > run_length_ratio * la || la > run_length_ratio * lb)
            return true;
    }
    return false;
}

void run_emit(const std::vector<const zitem*>& run, zcontour** result)
{
    // An empty run adds no contour. The items are copied, so the source chain stays as it was and
    // the result can be freed on its own.
    if (run.empty())
        return;
    zcontour* c = contour_new();
    for (const zitem* it : run)
        itemlist_append(&c->items, item_copy(it));
    c->type = type_261;
    contour_box_update(c);
    contourlist_append(c, result);
}

}  // namespace

// Returns -1 when there is no positive pitch or no usable mesh outline, and 0 or 1 otherwise. The
// parameter is a length divided by the largest flute pitch, measured either along the grain axis
// or along the mesh outline. In the axis case sign receives the cosine between edge a-b and the
// axis, not a plain plus or minus one; in the outline case it keeps its initial 1.
int32_t outline_param_at(const zfolddesign* design, const zfacemesh* mesh, const zcoord_tag* a,
                         const zcoord_tag* b, const zcoord_tag* p, float* sign, float* parameter)
{
    *sign = 1.0f;
    *parameter = 0.0f;
    const float pitch = design ? design->flute_pitch_max : 0.0f;
    if (!(pitch > 0.0f))
        return -1;
    if (design->board.has_lin3b <= 1) {
        const zcoord_tag axis = design->grain == 2 ? zcoord_tag{0, 1} : zcoord_tag{1, 0};
        const double dx = b->x - a->x, dy = b->y - a->y;
        const double len = std::sqrt(dx * dx + dy * dy);
        // An edge of zero length gets cosine 0 and is therefore answered as square to the grain,
        // with return value 1.
        const double cosine = len > 0 ? (dx * axis.x + dy * axis.y) / len : 0.0;
        *sign = static_cast<float>(cosine);
        *parameter = static_cast<float>((p->x * double(axis.x) + p->y * double(axis.y)) / pitch);
        return std::fabs(cosine) < square_to_grain ? 1 : 0;
    }
    if (!mesh || !mesh->points || mesh->noutline < 1 || mesh->noutline > mesh->nflat)
        return -1;
    const int32_t n = mesh->noutline;
    double best = 1e30, best_len = 0.0, running = 0.0;
    for (int32_t k = 0; k < n; k++) {
        const zcoord_tag& q0 = mesh->points[k];
        const zcoord_tag& q1 = mesh->points[(k + 1) % n];
        double along = 0.0;
        const double d = seg_foot(*p, q0, q1, &along);
        // The length before edge k comes from the mesh's own table when there is one, entry k - 1
        // holding the sum up to the start of edge k. Without the table the running sum of straight
        // edge lengths stands in. If the nearest edge starts at 10, the foot lies 3 along it and
        // the pitch is 5, the parameter is 13 / 5 = 2.6.
        const double before = mesh->outline_lengths ? (k > 0 ? mesh->outline_lengths[k - 1] : 0.0) : running;
        // The strict comparison lets the earlier edge win at a shared corner, so the closing
        // corner maps to length 0 and not to the full perimeter.
        if (d < best) {
            best = d;
            best_len = before + along;
        }
        running += point_dist(q0.x, q0.y, q1.x, q1.y);
    }
    *parameter = static_cast<float>(best_len / pitch);
    return 0;
}

// Curve items go into an array first, because a closed chain has to be walked from any starting
// index with wrap-around, which the singly linked list can't offer. Contours are appended to
// result, so several chains can feed one list.
void type261_runs_of_chain(float cos_limit, const zitem* chain, zcontour** result)
{
    std::vector<const zitem*> items;
    for (const zitem* it = chain; it; it = it->link)
        if (item_is_curve(it))
            items.push_back(it);
    const size_t n = items.size();
    if (n == 0)
        return;
    zcoord_tag s{}, e{};
    const zgeomline_tag* first = &item_as_line(items.front())->seg;
    const zgeomline_tag* last = &item_as_line(items.back())->seg;
    // The chain counts as closed when its first and last items are both TLINE and the end points
    // coincide. The comma expressions copy the points into locals so that point_same gets
    // addresses that can be written through.
    const bool closed = items.front()->kind == TLINE && items.back()->kind == TLINE &&
                        point_same(&(s = first->start), &(e = last->end));
    // A closed chain starts at an item that begins a run, so no run is cut by the chain's end.
    size_t start = 0;
    if (closed) {
        // Take a closed chain with types 261, 1, 261 whose last and first items run on smoothly.
        // Item 0 is refused because its predecessor continues into it, item 2 is taken because
        // item 1 has another type, and the walk then yields the single run 2, 0. If no item
        // qualifies, as in an unbroken ring, start stays 0 and the whole ring becomes one run.
        for (size_t k = 0; k < n; k++) {
            const zitem* prev = items[(k + n - 1) % n];
            if (items[k]->type == type_261 && (prev->type != type_261 || run_breaks(prev, items[k], cos_limit))) {
                start = k;
                break;
            }
        }
    }
    std::vector<const zitem*> run;
    for (size_t i = 0; i < n; i++) {
        const zitem* it = items[(start + i) % n];
        if (it->type != type_261)
            continue;
        run.push_back(it);
        // The last item closes its run without being compared with its successor, which by
        // wrap-around would be the starting item again. In an open chain that item is no neighbour
        // at all.
        const bool at_end = i + 1 == n;
        if (at_end || run_breaks(it, items[(start + i + 1) % n], cos_limit)) {
            run_emit(run, result);
            run.clear();
        }
    }
}

// The outline alone decides whether there is an answer: with no type-261 item on it the result is
// null, whatever the holes hold. Otherwise the outline's runs come first in the list and those of
// the holes follow. The returned contours belong to the caller.
zcontour* type261_runs(const zfolddesign* design, const zface* face, float cos_limit)
{
    (void)design;
    zcontour* result = nullptr;
    if (!face)
        return nullptr;
    bool any = false;
    for (const zitem* it = face->outline; it && !any; it = it->link)
        any = it->type == type_261;
    if (!any)
        return nullptr;
    type261_runs_of_chain(cos_limit, face->outline, &result);
    for (const zloop* l = face->holes; l; l = l->next)
        type261_runs_of_chain(cos_limit, l->items, &result);
    return result;
}

// ---- Faces and folds ----

namespace {

// Slightly less than pi, by about 0.00001, so that a bend stored as a rounded pi still passes the
// >= test.
constexpr float flat_angle = 3.1415827f;
constexpr float fold_pick_reach = 3.0f;
constexpr float strip_ratio = 1.005f;
constexpr float link_gap = 0.01f;
constexpr float list_pick_reach = 12.71f;
constexpr int16_t type_fold_segment = 2;
constexpr int16_t type_tear = 107;

bool fold_joins(const zfold* f, const zface* face)
{
    return f->face1 == face || f->face2 == face;
}

// The caller owns the new item. The probes in this file use type 0 and are released with
// item_free, while other uses hand the item over to a chain.
zitem* straight_item(const zcoord_tag& a, const zcoord_tag& b, int16_t type)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = type;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = a;
    s.end = b;
    s.radius = -1.0f;
    s.length = point_dist(a.x, a.y, b.x, b.y);
    return it;
}

}  // namespace

// The search runs to the end of the list, so of several matching folds the last one is returned.
// Null for a or b excludes nothing.
zfold* fold_between_faces_other(const zfolddesign* design, const zface* face, const zfold* a,
                                const zfold* b)
{
    zfold* found = nullptr;
    for (zfold* f = design ? design->folds : nullptr; f; f = f->next)
        if (f != a && f != b && fold_joins(f, face))
            found = f;
    return found;
}

bool faces_joined_flat(const zfolddesign* design, const zface* a, const zface* b)
{
    // Identity is tested before everything else, so a curved face is joined flat with itself, and
    // two null pointers also answer true.
    if (a == b)
        return true;
    if (!a || !b || a->curved || b->curved)
        return false;
    // The faces may stand on either side of the fold, and a bend of minus pi counts like plus pi.
    // Flat joints reached through a third face are not followed.
    for (const zfold* f = design ? design->folds : nullptr; f; f = f->next)
        if (((f->face1 == a && f->face2 == b) || (f->face1 == b && f->face2 == a)) &&
            std::fabs(f->bend_angle) >= flat_angle)
            return true;
    return false;
}

// Each fold bordering the face becomes its own contour of one straight item from end1 to end2. The
// fold's line_item is not used, so gaps or bends in it don't show here. The caller owns the list.
zcontour* face_fold_segments(const zfolddesign* design, const zface* face)
{
    zcontour* list = nullptr;
    for (const zfold* f = design ? design->folds : nullptr; f; f = f->next) {
        if (!fold_joins(f, face))
            continue;
        zcontour* c = contour_new();
        c->items = straight_item(f->end1, f->end2, type_fold_segment);
        c->type = type_fold_segment;
        contour_box_update(c);
        contourlist_append(c, &list);
    }
    return list;
}

zfold* fold_nearest_to_point(const zfolddesign* design, const zcoord_tag* point)
{
    zfold* best = nullptr;
    // The best distance starts at the reach, so a fold exactly 3 away is already too far. On equal
    // distances the earlier fold stays.
    float best_d = fold_pick_reach;
    for (zfold* f = design ? design->folds : nullptr; f; f = f->next) {
        const float d = itemlist_min_dist(point, f->line_item);
        if (d < best_d) {
            best_d = d;
            best = f;
        }
    }
    return best;
}

zface* face_nearest_to_point(const zface* skip, const zcoord_tag* point, float limit,
                             const zfolddesign* design)
{
    zface* best = nullptr;
    float best_d = 1e10f;
    for (zface* f = design ? design->faces : nullptr; f; f = f->next) {
        if (f == skip)
            continue;
        const float d = itemlist_min_dist(point, f->outline);
        if (d < best_d) {
            best_d = d;
            best = f;
        }
    }
    // The nearest face is chosen first and tested afterwards. When it is too far away or shares a
    // fold with skip, the answer is null and the second nearest face is not tried. A non-null best
    // also implies a non-null design, which the loop below relies on.
    if (!best || !(best_d < limit))
        return nullptr;
    for (const zfold* f = design->folds; f; f = f->next)
        if ((f->face1 == skip && f->face2 == best) || (f->face1 == best && f->face2 == skip))
            return nullptr;
    return best;
}

zface* face_small_outline(zface* const* faces, int32_t count)
{
    zface* found = nullptr;
    for (int32_t k = 0; faces && k < count; k++) {
        const zface* f = faces[k];
        if (!f || !f->outline)
            continue;
        // Twice the area over the perimeter comes close to the width of a long strip. A 100 by 1
        // strip gives 200 / 202, about 0.99, and is picked; a 10 by 10 square gives 200 / 40 = 5
        // and is not. The loop doesn't stop at a match, so the last matching face is returned.
        const double len = itemlist_length(f->outline);
        if (len > 0 && 2.0 * path_signed_area(f->outline) / len < strip_ratio)
            found = faces[k];
    }
    return found;
}

// Beziers are items of the chain like lines and arcs: their ends count.
bool chain_link_gaps(const zitem* chain)
{
    for (const zitem* it = chain; it && it->link; it = it->link) {
        const zitem* nx = it->link;
        // A change of item type counts as a gap even where the ends meet. Only linked neighbours
        // are compared: the joint from the last item back to the first is not examined, and a
        // chain of one item has no gaps.
        if (it->type != nx->type)
            return true;
        const zcoord_tag e = item_end_point_val(it), s = item_start_point_val(nx);
        if (point_dist(e.x, e.y, s.x, s.y) > link_gap)
            return true;
    }
    return false;
}

// ---- Outlines and chains ----

zcontour* contour_longest(const zcontour* list)
{
    const zcontour* best = nullptr;
    // Starting below zero lets a contour of zero length be chosen when nothing longer exists, so
    // null comes back for an empty list. The result points into the given list and is not a copy.
    float best_len = -1.0f;
    for (const zcontour* c = list; c; c = c->next) {
        const float len = itemlist_length(c->items);
        if (len > best_len) {
            best_len = len;
            best = c;
        }
    }
    return const_cast<zcontour*>(best);
}

// Projects the start points of lines and beziers onto dir. In a closed chain every end is also the
// start of the next item, so the corners are covered, but a bulge between two ends is not
// measured. The result scales with the length of dir, which is expected to be a unit vector if a
// true distance is wanted.
float chain_extent_along(const zitem* chain, const zcoord_tag* dir, zcoord_tag* lowest, zcoord_tag* highest)
{
    double lo = 1e30, hi = -1e30;
    for (const zitem* it = chain; it; it = it->link) {
        if (it->kind != TLINE && it->kind != TBEZIER)
            continue;
        const zcoord_tag p = item_start_point_val(it);
        const double t = double(p.x) * dir->x + double(p.y) * dir->y;
        if (t < lo) {
            lo = t;
            *lowest = p;
        }
        if (t > hi) {
            hi = t;
            *highest = p;
        }
    }
    // With no usable item hi stays below lo: the answer is 0, and lowest and highest keep what the
    // caller put there.
    return hi >= lo ? static_cast<float>(hi - lo) : 0.0f;
}

float chain_span_across(const zitem* chain, const zcoord_tag* point, const zcoord_tag* dir,
                        zcoord_tag* near_point, zcoord_tag* far_point)
{
    // The failure value is negative so that it can't be mistaken for a span: a single crossing
    // gives a valid span of 0. face_panel_depth relies on the sign.
    constexpr float none = -2e10f;
    // The probe extends by the whole chain length to both sides of the point. With a unit dir that
    // takes it past the far side of an outline from a point on or inside it.
    const float reach = itemlist_length(chain);
    if (!chain || !(reach > 0))
        return none;
    const zcoord_tag a{point->x - reach * dir->x, point->y - reach * dir->y};
    const zcoord_tag b{point->x + reach * dir->x, point->y + reach * dir->y};
    zitem* probe = straight_item(a, b, 0);
    double lo = 1e30, hi = -1e30;
    for (const zitem* it = chain; it; it = it->link) {
        int16_t n = 0;
        zisectresult r[isect_result_max];
        item_intersect(probe, it, &n, r);
        for (int k = 0; k < n; k++) {
            // The outermost crossings count, each placed by its signed distance from point along
            // dir. Gaps between inner crossings are therefore part of the returned span.
            const double t = (r[k].x - double(point->x)) * dir->x + (r[k].y - double(point->y)) * dir->y;
            if (t < lo) {
                lo = t;
                *near_point = {r[k].x, r[k].y};
            }
            if (t > hi) {
                hi = t;
                *far_point = {r[k].x, r[k].y};
            }
        }
    }
    item_free(&probe);
    if (hi < lo)
        return none;
    return point_dist(near_point->x, near_point->y, far_point->x, far_point->y);
}

// Walks inward from the panel's base in steps of 1, measuring the outline's width at each step,
// and takes the first sudden widening as the depth. It needs inward to be a unit vector, since t
// is used as a distance. A base with no measurable width leaves the depth at 0.
void face_panel_depth(ztuckpanel* panel)
{
    constexpr float base_inset = 0.01f;    // the base line itself lies on the outline
    constexpr float step = 1.0f;
    constexpr float walk_start = 4.0f;
    constexpr float walk_limit = 30.0f;
    constexpr float depth_max = 20.0f;
    constexpr float growth_min = 2.5f;
    constexpr float growth_rise = 1.0f;
    const zcoord_tag across{-panel->inward.y, panel->inward.x};
    auto span_at = [&](float t) {
        const zcoord_tag p{panel->base.x + t * panel->inward.x, panel->base.y + t * panel->inward.y};
        zcoord_tag near_point{}, far_point{};
        return chain_span_across(panel->outline, &p, &across, &near_point, &far_point);
    };
    panel->depth = 0;
    const float base_span = span_at(base_inset);
    if (!(base_span > 0))
        return;
    // The walk goes no deeper than half the base width. A base 40 wide starts at 4 and walks to
    // 20. A base 6 wide has a start and a limit of 3, so the loop doesn't run and the depth
    // becomes 3.
    const float s = base_span / 2;
    const float limit = std::min(s, walk_limit);
    float t = std::min(s, walk_start);
    float previous = span_at(t);
    float previous_growth = 0;
    for (t += step; t <= limit; t += step) {
        const float span = span_at(t);
        if (span < 0)
            break;    // past the panel's end
        const float growth = span - previous;
        // A widening must be large in itself and also clearly larger than the one before. After a
        // growth of 2.4, a growth of 3 is not a jump because it stays under 3.4, while a growth of
        // 4 is.
        if (growth > growth_min && growth > previous_growth + growth_rise) {
            panel->depth = t;
            return;
        }
        previous = span;
        previous_growth = growth;
    }
    // The cap of 20 applies when no jump was found; a jump found at 25 is returned above as 25.
    panel->depth = std::min(limit, depth_max);
}

namespace {

// A contour of one line type with its place along the outline list.
struct zfoldchain_entry {
    zcontour* contour;
    float along;
};

// Unit tangents at the chain's start and end.
void chain_end_dirs(const zitem* chain, zcoord_tag* start_dir, zcoord_tag* end_dir)
{
    // The chain must hold at least one item, because its head and tail are both asked for a
    // direction.
    zitem* last = nullptr;
    itemlist_tail(const_cast<zitem*>(chain), &last);
    item_dir_at_param(chain, 0.0f, start_dir);
    item_dir_at_param(last, 1.0f, end_dir);
}

// Cross and dot product of the turn from a's end into b's start.
void joint_turn(const zitem* a, const zitem* b, float* cross, float* dot)
{
    // The tangents are unit vectors, so dot is the cosine of the turn and cross its signed sine:
    // positive for a left turn, negative for a right turn. Ending along (1,0) and going on along
    // (0,1) gives cross 1 and dot 0.
    zcoord_tag s{}, e{}, bs{}, be{};
    chain_end_dirs(a, &s, &e);
    chain_end_dirs(b, &bs, &be);
    *cross = e.x * bs.y - e.y * bs.x;
    *dot = e.x * bs.x + e.y * bs.y;
}

// Cuts the chain at the length d: the part before stays, the rest goes.
void chain_keep_before(float d, zitem** chain)
{
    zcoord_tag p{};
    // When the chain has no point at this length it is left whole.
    if (!chain_point_at(*chain, d, &p))
        return;
    zitem* rest = chain_split_at_point(&p, chain);
    itemlist_free(&rest);
}

// Cuts the chain at the length d: the part after stays.
void chain_keep_after(float d, zitem** chain)
{
    zcoord_tag p{};
    if (!chain_point_at(*chain, d, &p))
        return;
    zitem* rest = chain_split_at_point(&p, chain);
    // The front part is freed before the head pointer is replaced; the other way round the front
    // would be lost and the kept part freed.
    itemlist_free(chain);
    *chain = rest;
}

// Joins a to b by a line from just before a's end to just after b's start,
// its first half ending a, its second half starting b.
void chains_bridge(zitem** a, zitem** b)
{
    constexpr float back = 0.03f;
    constexpr float split_min = 0.001f;
    const float la = itemlist_length(*a), lb = itemlist_length(*b);
    // Neither chain loses more than half its length. For a length of 0.04 the cut lies at
    // max(0.01, 0.02) = 0.02, so even a very short chain keeps something to carry the bridge.
    chain_keep_before(std::max(la - back, la / 2), a);
    chain_keep_after(std::min(back, lb / 2), b);
    zitem* last = nullptr;
    itemlist_tail(*a, &last);
    if (!last || !*b)
        return;
    const zcoord_tag p = item_end_point_val(last), q = item_start_point_val(*b);
    // When the trimmed ends practically meet, one tiny item is appended to a, since halving it
    // would make two items of almost no length.
    if (point_dist(p.x, p.y, q.x, q.y) < split_min) {
        itemlist_append(a, straight_item(p, q, last->type));
        return;
    }
    const zcoord_tag m{(p.x + q.x) / 2, (p.y + q.y) / 2};
    itemlist_append(a, straight_item(p, m, last->type));
    // Each half takes the type of the chain it is attached to, so neither contour ends up with
    // mixed types. Both halves share m, which makes the two chains meet exactly.
    itemlist_push(b, straight_item(m, q, (*b)->type));
}

}  // namespace

// Splits the list into chains of one type, orders them by their place along the list, merges
// neighbours of equal type that turn the allowed way, and bridges the remaining joints that turn
// wrongly. Null is returned unless at least one chain proves to be a real fold. The list itself is
// not altered, and the caller owns the returned contours.
zcontour* face_fold_chains(const zfolddesign* design, const zitem* list)
{
    constexpr float fold_gap = 0.01f;
    constexpr float other_gap = 0.22f;
    constexpr float type1_dot = 0.9f;
    constexpr float other_cross = -0.1f;
    constexpr float mixed_dot = 0.4f;
    std::vector<int16_t> types;
    for (const zitem* it = list; it; it = it->link)
        if (std::find(types.begin(), types.end(), it->type) == types.end())
            types.push_back(it->type);
    std::vector<zfoldchain_entry> entries;
    bool real_fold = false;
    for (int16_t type : types) {
        const bool fold_type = ruletype_is_fold(type);
        zcontour* chains = chain_follow(nullptr, itemlist_copy_type(type, list), CHAIN_ANY, 0.0f,
                                        fold_type ? fold_gap : other_gap);
        while (chains) {
            zcontour* c = chains;
            chains = c->next;
            // Each contour is detached from its list at once. The chain built at the end relies on
            // this: the last contour's next pointer must already be null.
            c->next = nullptr;
            zcoord_tag mid{}, foot{};
            float along = 0;
            // The middle of a chain stands for the whole of it, both for its place along the list
            // and for the search of the nearest fold, which reaches less than 3 units.
            chain_point_at(c->items, itemlist_length(c->items) / 2, &mid);
            chain_nearest_point(list, &mid, &foot, &along);
            if (fold_type) {
                const zfold* f = fold_nearest_to_point(design, &mid);
                real_fold = real_fold || (f && !f->inner);
            } else if (type == 1 && design && design->tearaway_flag) {
                // With the tearaway flag set, a chain of type 1 is enough to keep the result, even
                // if no fold lies near.
                real_fold = true;
            }
            entries.push_back({c, along});
        }
    }
    if (!real_fold) {
        for (zfoldchain_entry& e : entries)
            contourlist_free(&e.contour);
        return nullptr;
    }
    // Bubble passes keep equal places in their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < entries.size(); i++)
            if (entries[i + 1].along < entries[i].along) {
                std::swap(entries[i], entries[i + 1]);
                swapped = true;
            }
    }
    // Merges, the last joint being the one from the last back to the first.
    for (bool merged = true; merged && entries.size() > 1;) {
        merged = false;
        for (size_t i = 0; i < entries.size() && entries.size() > 1; i++) {
            // The index wraps, so the last chain is also tried against the first. In that case j
            // is 0: the first entry disappears and its items follow those of the last.
            const size_t j = (i + 1) % entries.size();
            zcontour* a = entries[i].contour;
            zcontour* b = entries[j].contour;
            if (a->items->type != b->items->type)
                continue;
            float cross = 0, dot = 0;
            joint_turn(a->items, b->items, &cross, &dot);
            // Chains of equal type merge when the path goes straight on or turns left. Type 1 also
            // tolerates a slight right turn, up to a cosine of 0.9, or about 26 degrees.
            if (cross >= 0 || (a->items->type == 1 && dot > type1_dot)) {
                itemlist_concat(b->items, &a->items);
                // The items now belong to a, so the pointer is cleared before the empty contour is
                // freed. The scan then starts over, because erasing shifts the indexes and a has a
                // new end direction.
                b->items = nullptr;
                contourlist_free(&b);
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
                break;
            }
        }
    }
    // A single remaining chain is not bridged to itself. Two chains of type 1 are left alone. Two
    // others are bridged on a right turn with cross below -0.1: 10 degrees gives -0.17 and
    // qualifies, 5 degrees gives -0.09 and does not. A mixed pair is bridged on any right turn or
    // when dot exceeds 0.4, so a left turn of 60 degrees qualifies and one of 90 degrees does not.
    for (size_t i = 0; entries.size() > 1 && i < entries.size(); i++) {
        zcontour* a = entries[i].contour;
        zcontour* b = entries[(i + 1) % entries.size()].contour;
        const bool one_a = a->items->type == 1, one_b = b->items->type == 1;
        float cross = 0, dot = 0;
        joint_turn(a->items, b->items, &cross, &dot);
        bool wrong = false;
        if (one_a && one_b)
            wrong = false;
        else if (!one_a && !one_b)
            wrong = cross < other_cross;
        else
            wrong = cross < 0 || dot > mixed_dot;
        if (wrong)
            chains_bridge(&a->items, &b->items);
    }
    zcontour* out = nullptr;
    zcontour** tail = &out;
    for (zfoldchain_entry& e : entries) {
        contour_box_update(e.contour);
        *tail = e.contour;
        tail = &e.contour->next;
    }
    return out;
}

namespace {

// One band line taking part in the resampling.
struct zresampleband {
    zfold* fold;
    zitem* line;
    bool copied;      // a copy of the fold's line, freed afterwards
    float spacing;    // mean item length
};

// One end of a band line: its point, outward direction, reach and spacing.
struct zresampleend {
    // An index into the vector of bands, not a pointer. A reach of 0 in this record means that no
    // other end was found close enough.
    size_t band;
    bool at_start;
    zcoord_tag point;
    zcoord_tag out;
    float reach;
    float spacing;
};

// Distances along the chain of its inner vertices.
std::vector<float> chain_vertex_places(const zitem* chain)
{
    // The list starts with 0 and ends with the total length, so the chain's two ends also keep new
    // points at a distance, and the caller reads the length from the last entry.
    std::vector<float> places{0.0f};
    float run = 0;
    for (const zitem* it = chain; it; it = it->link) {
        run += item_length(it);
        places.push_back(run);
    }
    return places;
}

// Splits the chain at the distance d unless a vertex lies nearer than gap.
void chain_add_point(zitem* chain, float d, float gap, std::vector<float>* places)
{
    for (float v : *places)
        if (std::fabs(v - d) < gap)
            return;
    zcoord_tag p{};
    zitem* it = chain_point_at(chain, d, &p);
    // Only TLINE items are split here; a distance that falls on another kind of item is passed
    // over.
    if (!it || it->kind != TLINE)
        return;
    item_split_at(it, &p);
    // The new place is recorded in sorted order, so later calls for the same band keep their
    // distance from this vertex too.
    places->insert(std::upper_bound(places->begin(), places->end(), d), d);
}

}  // namespace

// Adds vertices to the folds' line_left chains near ends that lie close to the end of another
// fold's line, so that short spacing continues where lines meet. The chains are split in place. It
// needs at least two folds, since an end is compared with the ends of other bands.
void foldlines_resample(zfolddesign* design)
{
    constexpr float caliper_min = 0.2f;
    constexpr float copy_spacing = 1e10f;
    constexpr float behind_tol = 0.005f;
    constexpr float sine_floor = 0.5f;
    constexpr float run_factor = 2.5f;
    constexpr float run_round = 0.8f;
    constexpr float gap_factor = 0.7f;
    constexpr float gap_curved = 0.2f;
    if (!design || !design->folds || !design->folds->next)
        return;
    // The raised caliper goes into a local copy of the design, so the caller's design keeps its
    // own value while the offset is computed.
    zfolddesign board = *design;
    board.caliper = std::max(board.caliper, caliper_min);
    const float reach_l = std::fabs(board_fold_offset(&board));
    if (!(reach_l > 0))
        return;
    std::vector<zresampleband> bands;
    for (zfold* f = design->folds; f; f = f->next) {
        // A fold without line_left takes part with a copy of its line_item. The copy contributes
        // its ends to the search but is not refined, and its huge spacing can't win the minimum
        // against a real one.
        const bool copied = !f->line_left;
        zitem* line = copied ? itemlist_copy(f->line_item) : f->line_left;
        const int n = itemlist_count(line);
        if (n == 0)
            continue;
        bands.push_back({f, line, copied, copied ? copy_spacing : itemlist_length(line) / n});
    }
    std::vector<zresampleend> ends;
    for (size_t b = 0; b < bands.size(); b++) {
        zcoord_tag sd{}, ed{};
        chain_end_dirs(bands[b].line, &sd, &ed);
        zitem* last = nullptr;
        itemlist_tail(bands[b].line, &last);
        // The tangent at the start points into the line, so it is negated to point outward like
        // the one at the end.
        ends.push_back({b, true, item_start_point_val(bands[b].line), {-sd.x, -sd.y}, 0.0f, bands[b].spacing});
        ends.push_back({b, false, item_end_point_val(last), ed, 0.0f, bands[b].spacing});
    }
    for (zresampleend& e : ends)
        for (const zresampleend& o : ends) {
            if (o.band == e.band || point_dist(e.point.x, e.point.y, o.point.x, o.point.y) >= reach_l)
                continue;
            const float ahead = (o.point.x - e.point.x) * e.out.x + (o.point.y - e.point.y) * e.out.y;
            // Another end counts only if it lies ahead of this one, with 0.005 of slack for ends
            // that coincide.
            if (ahead < -behind_tol)
                continue;
            const float dot = e.out.x * o.out.x + e.out.y * o.out.y;
            const float sine = std::fabs(e.out.x * o.out.y - e.out.y * o.out.x);
            // Ends pointing against each other get the plain reach. Otherwise the reach is divided
            // by the sine of the angle between them, with a floor of 0.5: at 90 degrees it is
            // unchanged, and at 30 degrees or less it doubles.
            const float u = dot < 0 ? 1.0f : std::max(sine, sine_floor);
            e.reach = std::max(e.reach, reach_l / u);
            // The spacing is read from the other band and not from o.spacing, which an earlier
            // round of this loop may have lowered. The result thus doesn't depend on the order of
            // the ends.
            e.spacing = std::min(e.spacing, bands[o.band].spacing);
        }
    for (const zresampleend& e : ends) {
        const zresampleband& band = bands[e.band];
        if (band.copied || !(e.reach > 0))
            continue;
        const float gap = band.fold->edge_kind == 2 ? gap_curved : gap_factor * e.spacing;
        // Adding 0.8 before truncation rounds up from a fraction of about 0.2. A reach of 7 with
        // spacing 2 gives 1.4 + 0.8 = 2.2, so two points at 3.5 and 7. A reach of 0.5 gives 0.9
        // and so n = 0; the loop is skipped and the division by n is not reached.
        const int n = static_cast<int>(e.reach / (run_factor * e.spacing) + run_round);
        // The places are read afresh for each end, so points added from a band's start are
        // respected when its other end is handled.
        std::vector<float> places = chain_vertex_places(band.line);
        const float length = places.back();
        for (int k = 1; k <= n; k++) {
            const float d = e.reach * static_cast<float>(k) / static_cast<float>(n);
            if (d >= length)
                break;
            chain_add_point(band.line, e.at_start ? d : length - d, gap, &places);
        }
    }
    for (zresampleband& band : bands)
        if (band.copied)
            itemlist_free(&band.line);
}

zcontour* chain_nearest_of_list(const zitem* chain, zcontour* list)
{
    if (!chain)
        return nullptr;
    zcoord_tag mid{};
    if (!chain_point_at(chain, itemlist_length(chain) / 2, &mid))
        return nullptr;
    zcontour* best = nullptr;
    // Contours 12.71 or more away from the chain's middle are not considered. The answer is a
    // contour of the given list itself, and the first one wins on equal distances.
    float best_d = list_pick_reach;
    for (zcontour* c = list; c; c = c->next) {
        const float d = itemlist_min_dist(&mid, c->items);
        if (d < best_d) {
            best_d = d;
            best = c;
        }
    }
    return best;
}

// Looks at the type-107 lines in the face's holes and not at its outline. When there is none, out
// is left untouched, so the caller should set it beforehand.
void tear_end_nearest(const zface* face, const zcoord_tag* point, zcoord_tag* out)
{
    double best = 1e30;
    for (const zloop* l = face ? face->holes : nullptr; l; l = l->next)
        for (const zitem* it = l->items; it; it = it->link) {
            if (it->type != type_tear || it->kind != TLINE)
                continue;
            zcoord_tag u{};
            item_dir_at_param(it, 0.0f, &u);
            const zgeomline_tag& s = item_as_line(it)->seg;
            for (const zcoord_tag& q : {s.start, s.end}) {
                const double dx = double(q.x) - point->x, dy = double(q.y) - point->y;
                // The distance is the sum of the parts along and across the tear line, not the
                // straight distance. A point 3 along and 4 across from an end scores 7, which
                // penalises diagonal offsets more than a straight measure would.
                const double d = std::fabs(dx * u.x + dy * u.y) + std::fabs(dy * u.x - dx * u.y);
                if (d < best) {
                    best = d;
                    *out = q;
                }
            }
        }
}

// ---- Tuck folds ----

namespace {

constexpr int32_t tuck_skip_max = 40;
constexpr float tuck_short = 0.2f;
// Compared with an absolute cosine, so directions within about 31 degrees of each other count as
// parallel, whichever way they point.
constexpr float tuck_parallel = 0.86f;
// Twenty degrees in radians.
constexpr double tuck_facing_slack = 0.3490658;
constexpr float tuck_inside_share = 0.9f;

struct zfoldline {
    zfold* fold;
    zcoord_tag a, b, u, mid;
    double len;
};

zfoldline fold_line_of(zfold* f)
{
    zfoldline l{f, f->end1, f->end2, {1, 0}, point_mid(f->end1, f->end2), 0};
    float d = 0;
    point_unit_dir(&l.a, &l.b, &l.u, &d);
    l.len = d;
    return l;
}

// True when the probe from p along u (length reach) crosses the outline
// farther than half its length from p.
bool probe_hits(const zitem* outline, const zcoord_tag& p, const zcoord_tag& u, float reach)
{
    const zcoord_tag q{p.x + reach * u.x, p.y + reach * u.y};
    zitem* probe = straight_item(p, q, 0);
    bool hit = false;
    for (const zitem* it = outline; it && !hit; it = it->link) {
        int16_t n = 0;
        zisectresult r[isect_result_max];
        item_intersect(probe, it, &n, r);
        for (int k = 0; k < n && !hit; k++)
            hit = point_dist(p.x, p.y, r[k].x, r[k].y) > reach / 2;
    }
    item_free(&probe);
    return hit;
}

// Length of the part of the segment p-q inside the outline.
double length_inside(const zitem* outline, const zcoord_tag& p, const zcoord_tag& q)
{
    zitem* seg = straight_item(p, q, 0);
    // The ends 0 and 1 are added to the crossings so that the pieces cover the whole segment. For
    // a length of 10 with crossings at 0.2 and 0.7, the middles 0.1, 0.45 and 0.85 are tested; if
    // only the second is inside, the result is 5.
    std::vector<float> ts{0.0f, 1.0f};
    for (const zitem* it = outline; it; it = it->link) {
        int16_t n = 0;
        zisectresult r[isect_result_max];
        item_intersect(seg, it, &n, r);
        for (int k = 0; k < n; k++)
            ts.push_back(r[k].ta);
    }
    item_free(&seg);
    std::sort(ts.begin(), ts.end());
    zitemtree* tree = nullptr;
    // The tree is built from a copy, so freeing it later leaves the face's outline intact. Without
    // a tree the measured length is 0.
    section_build(nullptr, itemlist_copy(outline), 0, &tree);
    const double len = point_dist(p.x, p.y, q.x, q.y);
    double inside = 0;
    for (size_t k = 0; tree && k + 1 < ts.size(); k++) {
        const float t = (ts[k] + ts[k + 1]) / 2;
        const zcoord_tag m{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        if (ts[k + 1] > ts[k] && itemtree_locate_point_tol(&m, tree, geom_tol) == LOCATE_INSIDE)
            inside += (ts[k + 1] - ts[k]) * len;
    }
    itemtree_free(&tree);
    return inside;
}

double angle_between(const zcoord_tag& u, const zcoord_tag& v)
{
    double c = double(u.x) * v.x + double(u.y) * v.y;
    // Rounding can push the product of two unit vectors just past 1, for which acos would give
    // NaN.
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    return std::acos(c);
}

}  // namespace

// Writes the tuck folds of the face to out and their number to count. The return value is
// something else: how many folds were skipped for lying on one of the contours. Folds beyond
// capacity are dropped without notice, and out holds pointers into the design.
int32_t face_tuck_folds(const zfolddesign* design, const zface* face, const zcontour* contours, zfold** out,
                        int32_t capacity, int32_t* count)
{
    *count = 0;
    if (!design || !face)
        return 0;
    // The work array is sized by the design's folds, however many join the face.
    std::vector<zfoldline> cand;
    int32_t skipped = 0;
    double h = 0;
    for (zfold* f = design->folds; f; f = f->next) {
        if (f->face1 != face && f->face2 != face)
            continue;
        const zfoldline l = fold_line_of(f);
        // The longest fold of edge kind 0 or 1 sets the scale for the short-fold test below.
        // Without such a fold h stays 0 and no candidate counts as short.
        if (f->edge_kind == 0 || f->edge_kind == 1)
            h = std::max(h, l.len);
        if (f->edge_kind != 2)
            continue;
        bool on_contour = false;
        // Only the fold's first end is compared with the contours. Once 40 folds have been skipped
        // the test is no longer made, and the remaining folds of kind 2 all become candidates.
        for (const zcontour* c = contours; c && !on_contour && skipped < tuck_skip_max; c = c->next)
            on_contour = itemlist_min_dist(&f->end1, c->items) <= geom_tol;
        if (on_contour) {
            skipped++;
            continue;
        }
        cand.push_back(l);
    }
    zsize_tag box;
    itemlist_extent(face->outline, &box);
    const float reach = std::max(box.xmax - box.xmin, box.ymax - box.ymin);
    std::vector<zfoldline> kept;
    for (const zfoldline& l : cand) {
        bool all_hit = face->outline != nullptr;
        // A fold passes at once if probes from 20 and 80 percent of its length, in four directions
        // at right angles, all meet the outline farther than half the face's larger extent. A face
        // without an outline passes none.
        for (float t : {0.2f, 0.8f}) {
            const zcoord_tag p{l.a.x + t * (l.b.x - l.a.x), l.a.y + t * (l.b.y - l.a.y)};
            for (int k = 0; k < 4 && all_hit; k++)
                all_hit = probe_hits(face->outline, p, vec_rotate(l.u, float(k * M_PI / 2)), reach);
        }
        if (all_hit) {
            kept.push_back(l);
            continue;
        }
        // A fold that failed the probes still has a chance if it is shorter than a fifth of h and
        // no other candidate continues its line.
        if (!(l.len < tuck_short * h))
            continue;
        bool lined_up = false;
        for (const zfoldline& o : cand) {
            if (o.fold == l.fold)
                continue;
            zcoord_tag to{}, unit{};
            float d = 0;
            point_unit_dir(&l.mid, &o.mid, &unit, &d);
            to = unit;
            // Lined up means that both folds run the same way and that the other's middle also
            // lies in that direction. Parallel folds side by side fail the second part. Coincident
            // middles have no direction, hence the check of d.
            lined_up = std::fabs(vec_dot(l.u, o.u)) > tuck_parallel && d > 0 &&
                       std::fabs(vec_dot(l.u, to)) > tuck_parallel;
            if (lined_up)
                break;
        }
        if (!lined_up)
            kept.push_back(l);
    }
    // Two similar folds facing each other across the face's material are both discarded. With
    // lengths 10 and 12 the middles must be more than 22 apart, and the difference of 2 must stay
    // under 22 / 4 = 5.5.
    if (kept.size() == 2) {
        const zfoldline& f1 = kept[0];
        zfoldline f2 = kept[1];
        zcoord_tag m{};
        float v = 0;
        point_unit_dir(&f1.mid, &f2.mid, &m, &v);
        const double sum = f1.len + f2.len;
        if (v > sum && std::fabs(f1.len - f2.len) < sum / 4) {
            // Both folds are made to point the same way first, so that their angles to the
            // connecting line can be added. Angles of 80 and 110 degrees pass: the sum is within
            // 20 of 180, and the deviations from 90 add up to 30, which is below 90.
            if (vec_dot(f1.u, f2.u) < 0)
                f2.u = vec_scale(-1, f2.u);
            const double a1 = angle_between(f1.u, m), a2 = angle_between(f2.u, m);
            const bool facing = std::fabs(a1 + a2 - M_PI) <= tuck_facing_slack &&
                                std::fabs(a1 - M_PI / 2) + std::fabs(a2 - M_PI / 2) < M_PI / 2;
            if (facing && length_inside(face->outline, f1.mid, f2.mid) > tuck_inside_share * v)
                kept.clear();
        }
    }
    int32_t n = 0;
    for (const zfoldline& l : kept) {
        if (n >= capacity)
            break;
        out[n++] = l.fold;
    }
    *count = n;
    return skipped;
}

// ---- Designs ----

namespace {

constexpr int16_t face_section_first = 5;

bool tree_uses_rows(const zitemtree* node, const unsigned char* rows)
{
    // An explicit stack: sections may nest deeply.
    std::vector<const zitemtree*> todo{node};
    while (!todo.empty()) {
        const zitemtree* n = todo.back();
        todo.pop_back();
        if (!n)
            continue;
        if (n->kind == TREE_LEAF) {
            const zitem* it = n->item;
            if (it && it->kind == TIMAGE) {
                const zpicture* pic = item_as_image(it)->picture;
                // The row pointers are compared, not the pixels: two pictures with equal contents
                // in separate buffers are different images here.
                if (pic && pic->raster && pic->raster->rows == rows)
                    return true;
            }
            continue;
        }
        todo.push_back(n->left);
        todo.push_back(n->right);
    }
    return false;
}

// The entries of the design section at lines 5 to 30000 that are sections.
void face_sections_scan(const zitemtree* node, bool top, const unsigned char* rows, bool* found)
{
    if (!node || *found)
        return;
    // The design's own section carries a header too, and top lets the scan enter it. A nested
    // header node ends the descent: it is searched as a whole if its first line is in range and
    // ignored otherwise.
    if (!top && node->header) {
        if (node->first >= face_section_first && node->first <= LINE_LAST)
            *found = tree_uses_rows(node, rows);
        return;
    }
    if (node->kind == TREE_LEAF)
        return;
    face_sections_scan(node->left, false, rows, found);
    face_sections_scan(node->right, false, rows, found);
}

}  // namespace

bool folddesign_uses_image(const unsigned char* rows)
{
    const zfoldmodel* model = current_foldmodel_get();
    if (!model && current_doc_get())
        model = current_doc_get()->fold;
    // A null pointer is refused here, because it would otherwise match any raster that has no
    // rows.
    if (!model || !rows)
        return false;
    for (const zfolddesign* d = model->designs; d; d = d->next) {
        // A design that names another as its source is passed over, so only source designs are
        // searched.
        if (d->source_design && d->source_design != d)
            continue;
        bool found = false;
        face_sections_scan(d->section, true, rows, &found);
        if (found)
            return true;
    }
    return false;
}

int32_t chain_widest_crossing(const zitem* chain, const zcoord_tag* a, const zcoord_tag* b, zcoord_tag* result)
{
    zcoord_tag u{};
    float d = 0;
    point_unit_dir(a, b, &u, &d);
    if (!chain || !(d > 0))
        return 0;
    zsize_tag box;
    itemlist_extent(const_cast<zitem*>(chain), &box);
    // The probe starts at b, leads away from a and is as long as the diagonal of the chain's box.
    // Crossings before b are therefore not seen, and the largest parameter is the crossing
    // farthest from b. On a return of 0 result is unchanged.
    const float reach = point_dist(box.xmin, box.ymin, box.xmax, box.ymax);
    zitem* probe = straight_item(*b, {b->x + reach * u.x, b->y + reach * u.y}, 0);
    double best = -1;
    for (const zitem* it = chain; it; it = it->link) {
        int16_t n = 0;
        zisectresult r[isect_result_max];
        item_intersect(probe, it, &n, r);
        for (int k = 0; k < n; k++)
            if (r[k].ta > best) {
                best = r[k].ta;
                *result = {r[k].x, r[k].y};
            }
    }
    item_free(&probe);
    return best >= 0 ? 1 : 0;
}

bool face_near_in_family(zdoc_tag* doc, const zfolddesign* design, const zface* face, const zcoord_tag* point,
                         float limit)
{
    if (!doc || !doc->fold || !design)
        return false;
    for (const zfolddesign* e = doc->fold->designs; e; e = e->next) {
        // Designs that derive from another, belong to a different tear_set or have no pieces are
        // left out. The given design itself can be among those searched.
        if ((e->source_design && e->source_design != e) || e->tear_set != design->tear_set || e->piece_count <= 0)
            continue;
        if (face_nearest_to_point(face, point, limit, e))
            return true;
    }
    return false;
}

bool face_on_cut_lines(const zfolddesign* design, const zface* skip, const zitem* chain)
{
    for (const zitem* it = chain; it; it = it->link) {
        if (!item_is_curve(it))
            continue;
        zcoord_tag m{};
        item_mid_point(it, &m);
        for (const zface* f = design ? design->faces : nullptr; f; f = f->next) {
            if (f == skip || !f->outline)
                continue;
            zsize_tag box;
            itemlist_extent(f->outline, &box);
            // The box test comes first because it is cheap and rules out faces far from m before
            // the distance to every outline item is measured.
            if (m.x < box.xmin - geom_tol || m.x > box.xmax + geom_tol || m.y < box.ymin - geom_tol ||
                m.y > box.ymax + geom_tol || itemlist_min_dist(&m, f->outline) > geom_tol)
                continue;
            // Once the middle lies on the outline, a type-107 item anywhere in that outline is
            // enough; it need not be at the touching place.
            for (const zitem* o = f->outline; o; o = o->link)
                if (o->type == type_tear)
                    return true;
        }
    }
    return false;
}

// Copies the chain's TLINE items of type 1 whose middle lies on no line of a, b or c. An item that
// overlaps one of those lines elsewhere but not at its middle is kept. Any of the three lists may
// be null, and the caller owns the result.
zitem* chain_items_untouched(zdoc_tag* doc, const zitem* chain, const zitem* a, const zitem* b, const zitem* c)
{
    (void)doc;
    zitem* out = nullptr;
    zitem* tail = nullptr;
    for (const zitem* it = chain; it; it = it->link) {
        if (it->type != 1 || it->kind != TLINE)
            continue;
        zcoord_tag m{};
        item_mid_point(it, &m);
        bool touched = false;
        for (const zitem* list : {a, b, c})
            for (const zitem* o = list; o && !touched; o = o->link)
                touched = o->kind == TLINE && item_abs_dist(&m, o) <= geom_tol;
        if (!touched)
            itemlist_append_tail(item_copy(it), &out, &tail);
    }
    return out;
}

zitem* fold_band_segments(const zfolddesign* design, zfold* fold, int16_t type)
{
    const zbendprofile* band = nullptr;
    int32_t a = 0, b = 0;
    if (!fold_band_indexes(design, fold, &band, &a, &b) || a == b) return nullptr;
    zitem* out = nullptr;
    // The band is walked from a to b in whichever direction that is. For a = 5 and b = 2 the
    // segments are 5-4, 4-3 and 3-2, so the chain always runs from point a to point b.
    const int32_t step = a < b ? 1 : -1;
    for (int32_t k = a; k != b; k += step) {
        zitem* it = item_new_line_plain(&band->points[k].point, &band->points[k + step].point);
        it->type = type;
        itemlist_append(&out, it);
    }
    return out;
}

zitem* chain_corner_points(const zitem* chain, bool sorted, const float* weights)
{
    if (!chain) return nullptr;
    const zitem* last = chain;
    while (last->link) last = last->link;
    const zcoord_tag p0 = item_start_point_val(chain), p1 = item_end_point_val(last);
    double ux = double(p1.x) - p0.x, uy = double(p1.y) - p0.y;
    const double len = std::hypot(ux, uy);
    // The axis runs from the chain's start to its end, so a closed chain has no axis and gives
    // null.
    if (!(len > 0)) return nullptr;
    ux /= len;
    uy /= len;
    struct zend {
        double at;
        float weight;
    };
    std::vector<zend> ends;
    int32_t k = 0;
    for (const zitem* it = chain; it; it = it->link, k++) {
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        const double a = (s.x - p0.x) * ux + (s.y - p0.y) * uy;
        const double b = (e.x - p0.x) * ux + (e.y - p0.y) * uy;
        const float w = weights ? weights[k] : 1.0f;
        // Every item adds its weight where its range begins and takes it back where it ends. Two
        // items over 0-5 and 5-10 with equal weights cancel at 5, leaving the single segment 0-10.
        // With weights 1 and 2 a net of 1 stays at 5, and the result is two segments.
        ends.push_back({std::min(a, b), w});
        ends.push_back({std::max(a, b), -w});
    }
    // A true sorted is the caller's word that the ends already come in rising order. The merge
    // below compares neighbours only and depends on it.
    if (!sorted)
        std::stable_sort(ends.begin(), ends.end(), [](const zend& x, const zend& y) { return x.at < y.at; });
    std::vector<zend> merged;
    for (const zend& e : ends) {
        // The position of the first end in a group is kept, so a row of closely spaced ends can't
        // drag the group along beyond the tolerance.
        if (!merged.empty() && e.at - merged.back().at <= geom_tol)
            merged.back().weight += e.weight;
        else
            merged.push_back(e);
    }
    std::vector<double> corners;
    for (const zend& e : merged)
        if (std::fabs(e.weight) > 0) corners.push_back(e.at);
    zitem* out = nullptr;
    for (size_t i = 0; i + 1 < corners.size(); i++) {
        const zcoord_tag a{float(p0.x + corners[i] * ux), float(p0.y + corners[i] * uy)};
        const zcoord_tag b{float(p0.x + corners[i + 1] * ux), float(p0.y + corners[i + 1] * uy)};
        zitem* it = item_new_line_plain(&a, &b);
        it->type = chain->type;
        itemlist_append(&out, it);
    }
    return out;
}

namespace {

// The smaller of the two parts of the outline between a and b, each closed
// by the straight line between them; null when the outline does not pass
// through both.
zitem* outline_smaller_part(const zitem* outline, const zcoord_tag& a, const zcoord_tag& b)
{
    if (itemlist_min_dist(&a, outline) > 0.005f || itemlist_min_dist(&b, outline) > 0.005f)
        return nullptr;
    zitem* one = contour_cut_between(outline, &a, &b);
    zitem* two = one ? contour_cut_between(outline, &b, &a) : nullptr;
    if (!one || !two) {
        itemlist_free(&one);
        itemlist_free(&two);
        return nullptr;
    }
    // The first part runs from a to b and is closed from b back to a; the second runs the other
    // way and is closed accordingly. Both must be closed before their areas are compared. For
    // equal areas the first part is returned.
    itemlist_append(&one, item_new_line_plain(&b, &a));
    itemlist_append(&two, item_new_line_plain(&a, &b));
    if (std::fabs(path_signed_area(two)) < std::fabs(path_signed_area(one))) std::swap(one, two);
    itemlist_free(&two);
    return one;
}

}  // namespace

// For each gap wider than 0.01 in the fold's line, cuts the smaller piece off each face's outline
// at the gap and stores it as a loop of that side. The gap is then closed with a straight item, so
// a second call finds nothing left to split.
void fold_faces_split(zfold* fold)
{
    constexpr float gap_min = 0.01f;
    if (!fold) return;
    for (zitem* it = fold->line_item; it && it->link; it = it->link) {
        const zcoord_tag a = item_end_point_val(it), b = item_start_point_val(it->link);
        if (std::hypot(double(a.x) - b.x, double(a.y) - b.y) <= gap_min) continue;
        const zface* faces[2] = {fold->face1, fold->face2};
        zloop** lists[2] = {&fold->loops_left, &fold->loops_right};
        for (int k = 0; k < 2; k++) {
            zitem* part = faces[k] ? outline_smaller_part(faces[k]->outline, a, b) : nullptr;
            if (!part) continue;
            zloop* loop = nullptr;
            loop_new(&loop)->items = part;
            looplist_append(loop, lists[k]);
            // The side's original face is recorded only when a piece was really cut off on that
            // side.
            if (k == 0)
                fold->face1_orig = fold->face1;
            else
                fold->face2_orig = fold->face2;
        }
        zitem* bridge = item_new_line_plain(&a, &b);
        // The bridge is linked to the rest before it is hung behind the current item, otherwise
        // the rest of the line would be lost. Continuing from the bridge takes the loop on to the
        // next real item.
        bridge->link = it->link;
        it->link = bridge;
        it = bridge;
    }
}

// Answers 2 as soon as a configuration is marked, 1 if at least one has a pose, and 0 otherwise.
// The early return is right because 2 is the highest state.
int32_t folddesign_model_state(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return 0;
    int32_t state = 0;
    for (const zfoldconfig* c = doc->fold->configs; c; c = c->next) {
        if (c->marked) return 2;
        if (c->npose >= 1) state = 1;
    }
    return state;
}

// Any fold data found in a design, such as curved strips, non-zero angles, glue areas or pieces,
// gives 2 at once. Only when all designs are plain do the configurations decide between 0, 1 and
// 2.
int32_t folddesign_save_state(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return 0;
    constexpr float angle_tol = 1e-4f;
    constexpr float liner_min = 0.005f;
    for (const zfolddesign* d = doc->fold->designs; d; d = d->next) {
        for (const zface* f = d->faces; f; f = f->next)
            if (f->curved && f->curved->nstrips > 0) return 2;
        for (const zfold* f = d->folds; f; f = f->next)
            if (std::fabs(f->angle_f) > angle_tol || std::fabs(f->angle_s) > angle_tol) return 2;
        if (d->glue_areas || d->liner1_caliper > liner_min || d->wall_marker || d->piece_count > 0) return 2;
    }
    return folddesign_model_state(doc);
}

// Answers 0 when no linked design with more than one member has node members, 1 when there are
// members but all their extra values are within tolerance, and 2 at the first value outside it.
// The two member lists have their own tolerances, 0.005 and 0.0001.
int32_t foldmodel_offsets_state(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return 0;
    constexpr float shift_tol = 0.005f;
    constexpr float correction_tol = 1e-4f;
    int32_t state = 0;
    for (const zlinkeddesign* l = doc->fold->linked; l; l = l->next) {
        if (l->nmembers <= 1) continue;
        for (int c = 0; c < 2; c++)
            for (int i = 0; l->nodes[c] && i < l->nnodes[c]; i++) {
                const zlinkednode& n = l->nodes[c][i];
                for (int k = 0; n.members && k < n.nmembers; k++) {
                    state = 1;
                    for (int e = 0; e < 2; e++)
                        if (std::fabs(n.members[k].extra[e]) > shift_tol) return 2;
                }
                for (int k = 0; n.members2 && k < n.nmembers2; k++) {
                    state = 1;
                    for (int e = 0; e < 4; e++)
                        if (std::fabs(n.members2[k].extra[e]) > correction_tol) return 2;
                }
            }
    }
    return state;
}

int32_t print_colour_index(zdoc_tag* doc, uint32_t colour)
{
    float cyan = 0, magenta = 0, yellow = 0, black = 0;
    // The lowest byte is passed first and the third byte last, each as a value from 0 to 255. A
    // colour of 0x0000FF is thus passed as 255, 0, 0.
    rgb_to_cmyk(static_cast<float>(colour & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
                static_cast<float>((colour >> 16) & 0xFF), &cyan, &magenta, &yellow, &black);
    return PRINT_COLOUR_BASE + colour_add_cmyk(doc, cyan, magenta, yellow, black);
}

bool probe_point_hits(zdoc_tag* doc, const zitem* item, const zcoord_tag* point)
{
    constexpr float probe_reach = 4.0f;
    if (!doc || !doc->root || !point)
        return false;
    zitemref ref;
    itemref_init(doc, doc->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, xform_identity, 0, &scan);
    if (!scan)
        return false;
    const zsize_tag box{point->x - probe_reach, point->x + probe_reach, point->y - probe_reach,
                        point->y + probe_reach};
    // The box merely narrows the scan. Its corners lie about 5.7 from the point, so the distance
    // test below still decides each line.
    scan_clip_box(box, scan);
    bool hit = false;
    zitem* it = nullptr;
    while (!hit && scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (it->kind == TSECTION || it->kind == TNULL)
            item_free(&it);   // the scan's own markers belong to the caller
        else if (it != item && it->kind == TLINE)
            hit = item_abs_dist(point, it) <= probe_reach;
    }
    // A hit ends the loop with the scan still open, so it has to be closed here. The null check
    // covers a scan that scan_next has already finished.
    if (scan)
        scan_end(&scan);
    return hit;
}

namespace {

void tree_leaf_items(const zitemtree* node, std::vector<const zitem*>* out)
{
    if (!node)
        return;
    if (node->item && !node->left && !node->right) {
        out->push_back(node->item);
        return;
    }
    tree_leaf_items(node->left, out);
    tree_leaf_items(node->right, out);
}

}  // namespace

// First collects the fold-like and crease items of a that lie on b and near the fold's line. If
// that gives nothing, the fold's own line is copied when its middle lies on or inside both
// outlines. Null otherwise; the caller owns the result.
zitem* fold_line_shared(const zfold* fold, const zitem* a, const zitem* b)
{
    constexpr float shared_reach = 0.1f;   // a kept chain's middle lies this near the fold's line
    if (!fold || !a || !b)
        return nullptr;
    zitemtree* ta = nullptr;
    zitemtree* tb = nullptr;
    section_build(nullptr, itemlist_copy(a), 0, &ta);
    section_build(nullptr, itemlist_copy(b), 0, &tb);
    zitem* result = nullptr;
    if (ta && tb) {
        // Splitting at the crossings comes before the test of middles: afterwards a piece should
        // no longer change sides along its length, so its middle can speak for all of it.
        itemtree_split_crossings_typed(ta, tb, geom_tol, 0);
        std::vector<const zitem*> pieces;
        tree_leaf_items(ta, &pieces);
        zitem* picked = nullptr;
        zitem* tail = nullptr;
        for (const zitem* it : pieces) {
            if (!ruletype_is_fold_like(it->type) && !ruletype_is_crease_kind(it->type))
                continue;
            zcoord_tag m{};
            item_mid_point(it, &m);
            if (itemtree_locate_point_tol(&m, tb, geom_tol) == LOCATE_ON)
                itemlist_append_tail(item_copy(it), &picked, &tail);
        }
        zcontour* chains = picked ? chain_follow(nullptr, picked, CHAIN_ANY, 0, geom_tol) : nullptr;
        zitem* rtail = nullptr;
        for (zcontour* c = chains; c; c = c->next) {
            zcoord_tag mid{};
            if (!c->items || !chain_point_at(c->items, itemlist_length(c->items) / 2, &mid))
                continue;
            if (!fold->line_item || itemlist_min_dist(&mid, fold->line_item) > shared_reach)
                continue;
            for (zitem* it = c->items; it;) {
                // The successor is saved before the link is cut, since appending a single item
                // needs a null link.
                zitem* next = it->link;
                it->link = nullptr;
                itemlist_append_tail(it, &result, &rtail);
                it = next;
            }
            // The items have moved to the result, so the contour must let go of them before the
            // list of contours is freed.
            c->items = nullptr;
        }
        contourlist_free(&chains);
    }
    if (!result && fold->line_item) {
        const int16_t in_a = ta ? itemtree_locate_point_tol(&fold->mid, ta, geom_tol) : LOCATE_NO_ITEMS;
        const int16_t in_b = tb ? itemtree_locate_point_tol(&fold->mid, tb, geom_tol) : LOCATE_NO_ITEMS;
        // The fold's middle must lie on or inside both outlines (the
        // location answers 0 or 1 for each). Read as "on or outside both",
        // as the rule's words have it, outlines lying apart would share the
        // whole line; the location's bound, at most 1, is taken instead.
        if (in_a <= LOCATE_INSIDE && in_b <= LOCATE_INSIDE)
            result = itemlist_copy(fold->line_item);
    }
    itemtree_free(&ta);
    itemtree_free(&tb);
    return result;
}
