// Items against the faces, loops and folds of a folded design: filters,
// look-ups and conversions by position, with the tolerances by which the
// fold model sorts items.

#include "kernel/foldgeom/face_items.h"

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/region.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section_build.h"

// Both the mid point and the end of each outline curve are measured, by squared distance, which
// ranks points the same as the distance itself. Start points are left out, because on a closed
// outline each one is the end of another item. Null comes back, with out unwritten, when no face
// other than skip has a curve.
zface* face_farthest_point(const zfolddesign* design, const zface* skip, const zcoord_tag* point,
                           zcoord_tag* out)
{
    zface* best = nullptr;
    double best_d = -1.0;
    auto consider = [&](zface* f, const zcoord_tag& q) {
        const double dx = double(q.x) - point->x, dy = double(q.y) - point->y;
        const double d = dx * dx + dy * dy;
        // The test is strict, so among equally far points the first met wins. Starting from -1
        // lets even a point at distance 0 be taken.
        if (d > best_d) {
            best_d = d;
            best = f;
            *out = q;
        }
    };
    for (zface* f = design ? design->faces : nullptr; f; f = f->next) {
        if (f == skip)
            continue;
        for (const zitem* it = f->outline; it; it = it->link) {
            if (!item_is_curve(it))
                continue;
            zcoord_tag m{};
            item_mid_point(it, &m);
            consider(f, m);
            consider(f, item_end_point_val(it));  // a bezier's end as a line's
        }
    }
    return best;
}

namespace {

// Inclusive limit for items_near_chain_remove, wider than the 0.005 coincidence on_chain asks for.
constexpr float near_chain = 0.02f;
constexpr float perf_reach = 0.1f;
constexpr int16_t code_cut = 1;
constexpr int16_t code_perf = 3;

// On the chain: the chain's nearest point coincides with p as points do,
// both coordinates strictly less than 0.005 apart (not a distance of at most
// 0.005: a point 0.005 straight off a line is not on it, one 0.004 off in x
// and in y of a slanted chain's nearest point is).
bool on_chain(const zitem* chain, const zcoord_tag& p)
{
    zcoord_tag foot{};
    float along = 0, dist = 0;
    return itemlist_nearest_foot(chain, &p, &foot, &along, &dist) && point_same(&foot, &p);
}

zcoord_tag mid_of(const zitem* it)
{
    zcoord_tag m{};
    item_mid_point(it, &m);
    return m;
}

// Deletes the items the test picks; returns whether any went.
template <class F>
bool list_delete_if(zitem** list, F pick)
{
    bool any = false;
    for (zitem* it = *list; it;) {
        // The link is read before the test, since the item may be deleted in the next step.
        zitem* next = it->link;
        if (pick(it)) {
            itemlist_delete(list, &it);
            any = true;
        }
        it = next;
    }
    return any;
}

}  // namespace

// An item is judged by its mid point alone and goes at the first loop, in list order, whose
// nearest point coincides with it. The list is not the only thing changed: the loop item that was
// hit is turned into a cut.
bool items_on_loops_remove(zloop* loops, zitem** list)
{
    return list_delete_if(list, [&](const zitem* it) {
        const zcoord_tag m = mid_of(it);
        for (zloop* l = loops; l; l = l->next) {
            zsize_tag box;
            itemlist_extent(l->items, &box);
            // The box, widened by geom_tol, spares the nearest-point search for loops that cannot
            // reach the mid point.
            if (m.x < box.xmin - geom_tol || m.x > box.xmax + geom_tol || m.y < box.ymin - geom_tol ||
                m.y > box.ymax + geom_tol)
                continue;
            zcoord_tag foot{};
            float along = 0, dist = 0;
            zitem* near = itemlist_nearest_foot(l->items, &m, &foot, &along, &dist);
            if (near && point_same(&foot, &m)) {
                // The loop's edge takes over from the deleted item, so it has to carry the cut
                // type from here on.
                near->type = code_cut;
                return true;
            }
        }
        return false;
    });
}

// The mid point alone decides: an item that starts on the chain but whose middle lies 0.03 away
// stays, while one with its middle 0.01 away goes whatever its length.
void items_near_chain_remove(const zitem* chain, zitem** list)
{
    list_delete_if(list, [&](const zitem* it) {
        const zcoord_tag m = mid_of(it);
        return itemlist_min_dist(&m, chain) <= near_chain;
    });
}

void items_touching_chain_remove(const zitem* chain, float length_limit, zitem** list)
{
    // Lines, arcs and beziers alike, by their own ends.
    list_delete_if(list, [&](const zitem* it) {
        if (!item_is_curve(it))
            return false;
        const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
        // At least one end has to lie on the chain; an item that merely crosses it between its
        // ends is kept, however short.
        if (!on_chain(chain, a) && !on_chain(chain, b))
            return false;
        // With a limit of 1, an item 0.8 long standing square on the chain goes, a 5 long one
        // standing there stays, and a 5 long one running along the chain goes because its mid
        // point is on it too.
        return item_length(it) <= length_limit || on_chain(chain, mid_of(it));
    });
}

// Stricter than items_touching_chain_remove: the item must be shorter than the limit, not equal to
// it, and both its ends and its mid point must lie on the chain.
void items_short_on_chain_remove(float length_limit, const zitem* chain, zitem** list)
{
    list_delete_if(list, [&](const zitem* it) {
        if (!item_is_curve(it) || !(item_length(it) < length_limit))
            return false;
        const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
        return on_chain(chain, mid_of(it)) && on_chain(chain, a) && on_chain(chain, b);
    });
}

// Moves the matching items out of the list into a new one in their old order; they then belong to
// the caller. Null means that nothing matched.
zitem* items_take_by_pointage(int16_t pointage, zitem** list)
{
    zitem* taken = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = *list; it;) {
        zitem* next = it->link;
        if (it->pointage == pointage) {
            itemlist_unlink(it, list);
            // The link is cleared so that the taken item does not drag its former successors into
            // the new list.
            it->link = nullptr;
            itemlist_append_tail(it, &taken, &tail);
        }
        it = next;
    }
    return taken;
}

zcontour* contours_take_by_pointage(int16_t pointage, zcontour** list)
{
    zcontour* taken = nullptr;
    for (zcontour* c = *list; c;) {
        zcontour* next = c->next;
        // A contour is judged by its first item alone, so the pointage of later items plays no
        // part. One without items stays in the list.
        if (c->items && c->items->pointage == pointage) {
            contourlist_unlink(c, list);
            contourlist_append(c, &taken);
        }
        c = next;
    }
    return taken;
}

// Ranks the face's folds by how far their mid points lie from the point along dir. The length of
// dir scales all values alike, so it need not be a unit vector.
zfold* fold_farthest_along(const zfolddesign* design, const zface* face, const zcoord_tag* point,
                           const zcoord_tag* dir)
{
    zfold* best = nullptr;
    // Starting from 0 restricts the choice to folds strictly ahead of the point. With mid points
    // at -3, 2 and 5 along dir the one at 5 is returned; with -3 alone the result is null.
    double best_t = 0.0;
    for (zfold* f = design ? design->folds : nullptr; f; f = f->next) {
        if (f->face1 != face && f->face2 != face)
            continue;
        const double t = (double(f->mid.x) - point->x) * dir->x + (double(f->mid.y) - point->y) * dir->y;
        if (t > best_t) {
            best_t = t;
            best = f;
        }
    }
    return best;
}

// A perforation item stays one while its mid point is within perf_reach of some fold line, the
// limit included. Without a design or folds nothing is near, so all perforation items in the list
// become cuts.
void items_perf_to_cut_far(const zfolddesign* design, zitem* list)
{
    for (zitem* it = list; it; it = it->link) {
        if (it->type != code_perf)
            continue;
        const zcoord_tag m = mid_of(it);
        bool near = false;
        for (const zfold* f = design ? design->folds : nullptr; f && !near; f = f->next)
            near = !(itemlist_min_dist(&m, f->line_item) > perf_reach);
        if (!near) {
            it->type = code_cut;
            // The pointage belonged to the item as a perforation and is cleared together with the
            // change of type.
            it->pointage = 0;
        }
    }
}

void faces_perf_to_cut_far(zfolddesign* design)
{
    for (zface* f = design ? design->faces : nullptr; f; f = f->next) {
        items_perf_to_cut_far(design, f->outline);
        items_perf_to_cut_far(design, f->inner_items);
        for (zloop* l = f->holes; l; l = l->next)
            items_perf_to_cut_far(design, l->items);
    }
}

// Lengthens a fold's line to the outline edge it lies on, where that edge runs past the fold's
// ends. Each face offers at most one range, and the shorter of the two is taken. The line is never
// shortened, because a range covers at least 0 to its present length.
void fold_line_extend(zfold* fold)
{
    zitem* line = fold ? fold->line_item : nullptr;
    // Works on a single straight line: a radius of 0 or more marks an arc here, and a chain of
    // several items has no single direction to extend along.
    if (!line || line->link || line->kind != TLINE || item_as_line(line)->seg.radius >= 0)
        return;
    zgeomline_tag& seg = item_as_line(line)->seg;
    const double len = seg.length;
    // A line without length has no direction, and the division below would fail.
    if (!(len > 0))
        return;
    const double ux = (double(seg.end.x) - seg.start.x) / len, uy = (double(seg.end.y) - seg.start.y) / len;
    const zcoord_tag mid = mid_of(line);
    // Position along the fold line from its start, and below it the distance square to the line.
    // Both read seg by reference, so they hold only until its start is overwritten further down.
    auto along = [&](const zcoord_tag& q) { return (double(q.x) - seg.start.x) * ux + (double(q.y) - seg.start.y) * uy; };
    auto off = [&](const zcoord_tag& q) { return std::fabs((double(q.y) - seg.start.y) * ux - (double(q.x) - seg.start.x) * uy); };
    bool found = false;
    double best_lo = 0, best_hi = len;
    for (const zface* face : {fold->face1, fold->face2}) {
        for (const zitem* it = face ? face->outline : nullptr; it; it = it->link) {
            // The edge is recognised by passing within geom_tol of the fold's mid point; the first
            // such straight item of a face is used and the rest are not looked at.
            if (it->kind != TLINE || item_as_line(it)->seg.radius >= 0 || item_abs_dist(&mid, it) > geom_tol)
                continue;
            const zgeomline_tag& s = item_as_line(it)->seg;
            // An item running the other way is taken turned, so its ends come in line order.
            zcoord_tag a = s.start, b = s.end;
            if (along(a) > along(b))
                std::swap(a, b);
            // An end counts only if it lies beyond the fold's end and on its line. An edge that
            // merely crosses the fold at its mid point therefore yields the unchanged range 0 to
            // len.
            double lo = 0, hi = len;
            if (along(a) < -geom_tol && off(a) < geom_tol)
                lo = along(a);
            if (along(b) > len + geom_tol && off(b) < geom_tol)
                hi = along(b);
            // Whole ranges are compared, not overlapped. For a fold 10 long with edges from -2 to
            // 10 and from 0 to 13, the lengths are 12 and 13, so -2 to 10 is taken.
            if (!found || hi - lo < best_hi - best_lo) {
                best_lo = lo;
                best_hi = hi;
            }
            found = true;
            break;
        }
    }
    if (!found)
        return;
    // The old start is kept aside, because seg.start is replaced before the new end is worked out
    // from it.
    const zcoord_tag s0 = seg.start;
    seg.start = {float(s0.x + best_lo * ux), float(s0.y + best_lo * uy)};
    seg.end = {float(s0.x + best_hi * ux), float(s0.y + best_hi * uy)};
    // The stored length and the fold's own ends, direction and mid point repeat what the line
    // says, so they must change together with it.
    seg.length = point_dist(seg.start.x, seg.start.y, seg.end.x, seg.end.y);
    fold->end1 = seg.start;
    fold->end2 = seg.end;
    fold->dir = {float(ux), float(uy)};
    fold->mid = point_mid(seg.start, seg.end);
}

namespace {

// Reach of the second, looser pass of face_best_match.
constexpr float match_near = 0.15f;

// Share of the outline's length in items whose mid point lies on the list
// (reach 0: its nearest point coincides with the mid point as points do) or
// within reach of it.
double outline_share_on(const zitem* outline, const zitem* list, float reach)
{
    double on = 0, all = 0;
    for (const zitem* it = outline; it; it = it->link) {
        const float len = item_length(it);
        all += len;
        const zcoord_tag m = mid_of(it);
        if (reach > 0 ? itemlist_min_dist(&m, list) <= reach : on_chain(list, m))
            on += len;
    }
    // A list running along one long side of a 10 by 20 outline gives 20 / 60, a third. An outline
    // without length gives 0 instead of a division by zero.
    return all > 0 ? on / all : 0.0;
}

// Only a point strictly inside counts; one on the edge within geom_tol does not. The box test
// comes first, as it saves building a tree for most faces that are far away.
bool list_holds(zitem* items, const zcoord_tag& p)
{
    zsize_tag box;
    itemlist_extent(items, &box);
    if (p.x < box.xmin || p.x > box.xmax || p.y < box.ymin || p.y > box.ymax)
        return false;
    zitemtree* tree = nullptr;
    // The tree is built from a copy, so freeing it leaves the face's own items alone.
    section_build(nullptr, itemlist_copy(items), 0, &tree);
    const bool in = tree && itemtree_locate_point_tol(&p, tree, geom_tol) == LOCATE_INSIDE;
    itemtree_free(&tree);
    return in;
}

// A face contains the point by its outline, or else by its further items.
bool face_holds(const zface* f, const zcoord_tag& p)
{
    return (f->outline && list_holds(f->outline, p)) || (f->outline2 && list_holds(f->outline2, p));
}

}  // namespace

// Faces that contain an interior point of the list come first, ranked by the share of their
// outline on it. If none does, the share within match_near decides over all faces, and failing
// that the first face is returned. Null therefore means a design without faces.
zface* face_best_match(const zfolddesign* design, const zitem* list)
{
    if (!design || !design->faces)
        return nullptr;
    zcoord_tag p{};
    chain_interior_point(list, &p);
    zface* best = nullptr;
    // Below zero, so that a face containing the point is accepted even when none of its outline
    // lies on the list. Equal shares leave the earlier face in place.
    double best_share = -1;
    for (zface* f = design->faces; f; f = f->next) {
        if (!face_holds(f, p))
            continue;
        const double share = outline_share_on(f->outline, list, 0);
        if (share > best_share) {
            best_share = share;
            best = f;
        }
    }
    if (best)
        return best;
    // Here the start is 0: without containment a face needs some of its outline near the list to
    // be chosen.
    best_share = 0;
    for (zface* f = design->faces; f; f = f->next) {
        const double share = outline_share_on(f->outline, list, match_near);
        if (share > best_share) {
            best_share = share;
            best = f;
        }
    }
    return best ? best : design->faces;
}

// The extremes are taken over both ends of every item, not over the start
// points alone as chain_extent_along takes them: on an open fold line the end
// of its last item would be left out, and the far cross point would fall
// short of the line (on a closed band both give the same points).
void crease_cross_points(const zitem* fold_line, zcoord_tag* p, zcoord_tag* q)
{
    // On entry p and q give the crease's direction; on return they are the middles of its two
    // ends. They stay as they were when they coincide or when the fold line holds no curve.
    zcoord_tag u{};
    float d = 0;
    point_unit_dir(p, q, &u, &d);
    if (!fold_line || !(d > 0))
        return;
    zcoord_tag lo[2]{}, hi[2]{};
    for (int k = 0; k < 2; k++) {
        // Looking 30 degrees to either side picks the two opposite corners of each band end. For a
        // band from (0, 0) to (100, 2) with u = (1, 0), the low corners are (0, 2) and (0, 0) and
        // the high ones (100, 0) and (100, 2), so the results are (0, 1) and (100, 1).
        const zcoord_tag v = vec_rotate(u, float((k == 0 ? -30.0 : 30.0) * M_PI / 180.0));
        double tmin = 1e30, tmax = -1e30;
        for (const zitem* it = fold_line; it; it = it->link) {
            if (!item_is_curve(it))  // lines, arcs and the beziers of a curved fold
                continue;
            for (const zcoord_tag& e : {item_start_point_val(it), item_end_point_val(it)}) {
                const double t = double(e.x) * v.x + double(e.y) * v.y;
                if (t < tmin) {
                    tmin = t;
                    lo[k] = e;
                }
                if (t > tmax) {
                    tmax = t;
                    hi[k] = e;
                }
            }
        }
        // Still the starting values: no curve was found, and lo and hi hold no points.
        if (tmax < tmin)
            return;
    }
    *p = point_mid(lo[0], lo[1]);
    *q = point_mid(hi[0], hi[1]);
}

// Removes items that a notch already covers: one end coincides with an end of the notch and the
// other lies within the notch's reach of it. With a width of 2 and a notch from (0, 0) to (0, 5),
// an item from (0, 0) to (1.5, 3) goes and one to (4, 3) stays.
void items_covered_remove(zdoc_tag* doc, const zitem* items, zitem** list, int32_t* count)
{
    // The notch items with their reach, looked up once a code.
    struct znotch {
        const zitem* item;
        float reach;
    };
    std::vector<znotch> notches;
    for (const zitem* o = items; o; o = o->link) {
        if (!item_is_curve(o))  // a notch drawn as a line, an arc or a bezier
            continue;
        const zruletype* rt = rule_type_find(doc, o->type);
        // An item whose type has no rule, or a rule of another kind, covers nothing.
        if (rt && rt->kind == RTK_NOTCH)
            notches.push_back({o, rt->width + geom_tol});
    }
    if (!notches.empty())
        list_delete_if(list, [&](const zitem* it) {
            // Any curve (line, arc or bezier) by its own ends.
            if (!item_is_curve(it))
                return false;
            const zcoord_tag s_start = item_start_point_val(it), s_end = item_end_point_val(it);
            for (const znotch& n : notches) {
                const zcoord_tag n_start = item_start_point_val(n.item), n_end = item_end_point_val(n.item);
                // Either end of the item may be the one attached to the notch, so both ways round
                // are tried.
                for (int k = 0; k < 2; k++) {
                    const zcoord_tag& end = k == 0 ? s_start : s_end;
                    const zcoord_tag& other = k == 0 ? s_end : s_start;
                    if ((point_same(&end, &n_start) || point_same(&end, &n_end)) &&
                        item_abs_dist(&other, n.item) <= n.reach)
                        return true;
                }
            }
            return false;
        });
    // The count is written only when the list ends up empty; otherwise the caller's value stands.
    if (count && !*list)
        *count = 0;
}

namespace {

constexpr int16_t edge_kind_curved = 2;
constexpr float on_fold_tol = 0.005f;
constexpr float hole_reach = 0.01f;
constexpr int prune_items_min = 100;

bool near_hole_loops(const zcoord_tag& p, const zloop* holes)
{
    for (const zloop* l = holes; l; l = l->next)
        if (itemlist_min_dist(&p, l->items) <= hole_reach)
            return true;
    return false;
}

}  // namespace

// Gives the position in links, not a number stored in the fold. The item's mid point is tested
// against each fold line that is not curved; where several match the lowest index wins, and -1
// means none.
int32_t fold_index_of_item(const zfoldlink* links, int32_t count, const zitem* item)
{
    if (!links || !item)
        return -1;
    zcoord_tag mid{};
    item_mid_point(item, &mid);
    for (int32_t i = 0; i < count; i++) {
        const zfold* f = links[i].fold;
        if (f && f->edge_kind != edge_kind_curved && f->line_item &&
            itemlist_min_dist(&mid, f->line_item) <= on_fold_tol)
            return i;
    }
    return -1;
}

// Thins out dense tear contours around holes, face by face. A record counts for the face1 of its
// fold, so no contour is collected for two faces.
void tear_hole_contours_prune(const zfolddesign* design, zfoldlink* links, int32_t count)
{
    if (!design || !links)
        return;
    for (const zface* face = design->faces; face; face = face->next) {
        std::vector<zfoldlink*> own;
        for (int32_t i = 0; i < count; i++)
            if (links[i].contours && links[i].fold && links[i].fold->face1 == face)
                own.push_back(&links[i]);
        // A face with a single such record keeps its contours, however many items they have.
        if (own.size() < 2)
            continue;
        // The tear contours of those records running along the face's holes.
        std::vector<std::pair<zfoldlink*, zcontour*>> along;
        int items = 0;
        for (zfoldlink* r : own)
            for (zcontour* c = r->contours; c; c = c->next) {
                if (c->kind != foldlink_contour_fold || !c->items)
                    continue;
                zcoord_tag mid{};
                // The point halfway along the chain's length stands for the whole contour when it
                // is tested against the holes.
                chain_point_at(c->items, 0.5f * itemlist_length(c->items), &mid);
                if (near_hole_loops(mid, face->holes)) {
                    along.emplace_back(r, c);
                    items += itemlist_count(c->items);
                }
            }
        // The total over the face decides, and then all collected contours go together: three of
        // 40 items make 120 and are removed, two make 80 and stay.
        if (items < prune_items_min)
            continue;
        for (auto& [r, c] : along) {
            // Removal waits until the walk is over, since unlinking inside it would disturb the
            // c->next chain being followed.
            contourlist_unlink(c, &r->contours);
            itemlist_free(&c->items);
            contour_release(&c);
        }
    }
}

namespace {

// Walks the tree and notes the cut item under the fold together with the nearest headed node above
// it. Placed subtrees are not entered.
void lines_under_fold(zitemtree* node, zitemtree* section, const zitem* fold_item, const zsize_tag& box,
                      zitem** found, zitemtree** found_in)
{
    if (!node || node->kind == TREE_PLACED)
        return;
    // A node marked as having no extent cannot be ruled out by its box, so its children are
    // visited.
    if (!node->noextent && (node->extent.xmin > box.xmax || node->extent.xmax < box.xmin ||
                            node->extent.ymin > box.ymax || node->extent.ymax < box.ymin))
        return;
    if (node->kind == TREE_LEAF) {
        zitem* it = node->item;
        // Cut items of every kind: lines, arcs and the beziers of a curved cut.
        if (it && item_is_curve(it) && it->type == code_cut) {
            zcoord_tag m{};
            item_mid_point(it, &m);
            // The search does not stop at a match; a later one in left to right order replaces it.
            if (itemlist_min_dist(&m, fold_item) <= geom_tol) {
                *found = it;
                *found_in = section;
            }
        }
        return;
    }
    // A headed node becomes the section reported for whatever is found beneath it.
    if (node->header && node != section) {
        lines_under_fold(node->left, node, fold_item, box, found, found_in);
        lines_under_fold(node->right, node, fold_item, box, found, found_in);
        return;
    }
    lines_under_fold(node->left, section, fold_item, box, found, found_in);
    lines_under_fold(node->right, section, fold_item, box, found, found_in);
}

}  // namespace

zitem* line_under_fold(zitemtree* section, const zitem* fold_item, zitemtree** found_in)
{
    zitem* found = nullptr;
    zitemtree* in = nullptr;
    if (section && fold_item) {
        zsize_tag box{};
        itemlist_extent(const_cast<zitem*>(fold_item), &box);
        // A level or upright fold has a box without height or width; widening it by geom_tol keeps
        // the box test from dropping items that the distance test would accept.
        box.xmin -= geom_tol;
        box.xmax += geom_tol;
        box.ymin -= geom_tol;
        box.ymax += geom_tol;
        lines_under_fold(section, section, fold_item, box, &found, &in);
    }
    if (found_in)
        *found_in = in;
    return found;
}

namespace {

// A single crossing is enough to tell.
constexpr int CLIP_CROSSINGS = 4;

bool loop_crosses(zitemtree* loop_tree, zitemtree* outline_tree)
{
    zcoord_tag points[CLIP_CROSSINGS]{};
    int n = 0;
    itemtree_crossing_points(CLIP_CROSSINGS, geom_tol, loop_tree, outline_tree, &n, points);
    return n > 0;
}

}  // namespace

// Cuts crossing loops out of a copy of the outline, drops loops outside it and leaves those inside
// in the list. Each loop meets the outline as earlier ones left it, so list order matters. The
// result belongs to the caller.
void region_clip_loops(const zitem* outline, zitem** result, zloop** loops)
{
    zitem* current = itemlist_copy(outline);
    for (zloop* l = loops ? *loops : nullptr; l;) {
        zloop* next = l->next;
        if (!l->tree && l->items)
            l->tree = loop_tree_build(l->items);
        zitemtree* outline_tree = nullptr;
        // Rebuilt for each loop, because an earlier one may have changed the current outline.
        section_build(nullptr, itemlist_copy(current), 0, &outline_tree);
        bool drop = false;
        if (l->tree && outline_tree && loop_crosses(l->tree, outline_tree)) {
            // The loop cuts into the outline's edge: the outline loses it.
            zloop* parts = nullptr;
            // An outline of 100 by 50 with a loop from (95, 20) to (105, 30) loses a 5 by 10 bite,
            // leaving an area of 4950.
            region_combine(l->items, l->tree, itemlist_copy(current), nullptr, REGION_B_MINUS_A, &parts);
            // If the cut splits the outline, the largest piece goes on and the others are freed.
            // If nothing comes back the outline stays as it was, though the loop is still dropped.
            if (zloop* largest = looplist_largest(parts)) {
                itemlist_free(&current);
                // The items are taken out of the piece first, so that freeing the parts does not
                // free the new outline.
                current = loop_take_items(largest);
            }
            looplist_free(&parts);
            drop = true;
        } else if (l->items && outline_tree) {
            // Without a crossing the loop's edge does not pass from one side to the other, so one
            // interior point decides for the whole loop.
            zcoord_tag p{};
            chain_interior_point(l->items, &p);
            drop = itemtree_locate_point_tol(&p, outline_tree, geom_tol) != LOCATE_INSIDE;
        }
        itemtree_free(&outline_tree);
        if (drop) {
            looplist_unlink(l, loops);
            loop_free(&l);
        }
        l = next;
    }
    *result = current;
}
