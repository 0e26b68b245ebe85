// Finding the tear-away pieces of a folded design: the tear lines are chained,
// each face is cut into regions by tracing closed paths through its outline
// and the tear chains inside it, regions that hold together along creases and
// folds are grouped, and the groups are ordered by area into pieces.

#include "kernel/foldgeom/tearaway_pieces.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/contour.h"
#include "kernel/foldgeom/chain_editing.h"
#include "kernel/foldgeom/crease_chains.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/core/item.h"
#include "kernel/foldgeom/face_items.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/foldgeom/tearaway_designs.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/point.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float tol = 0.005f;
constexpr float tear_chain_angle = 0.8726645f;   // 50 degrees
constexpr float gap_close_limit = 4.0f;
constexpr float merged_doubles_tol = 0.04f;  // holes and inner lines merged
constexpr float trace_gaps[] = {0.127f, 0.0127f, 0.79375f, 1.5875f};

float dist(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool extents_near(const zsize_tag& a, const zsize_tag& b, float margin)
{
    return a.xmin <= b.xmax + margin && b.xmin <= a.xmax + margin && a.ymin <= b.ymax + margin &&
           b.ymin <= a.ymax + margin;
}

zsize_tag extent_of(const zitem* list)
{
    zsize_tag box;
    itemlist_extent(const_cast<zitem*>(list), &box);
    return box;
}

zitem* last_item(zitem* c)
{
    while (c && c->link)
        c = c->link;
    return c;
}

bool chain_is_closed(const zitem* c)
{
    if (!c)
        return false;
    const zitem* l = c;
    while (l->link)
        l = l->link;
    return dist(item_start_point_val(c), item_end_point_val(l)) <= tol;
}

// Direction (radians) of travel along a line or arc at its middle.
float direction_at_mid(const zitem* it, zcoord_tag* mid)
{
    item_mid_point(it, mid);
    const zgeomline_tag& s = item_as_line(it)->seg;
    if (it->kind == TLINE && s.radius > 0) {
        const float a = std::atan2(mid->y - s.centre.y, mid->x - s.centre.x);
        return a + (s.sweep >= 0 ? geom_half_pi : -geom_half_pi);
    }
    const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
    return std::atan2(b.y - a.y, b.x - a.x);
}

float dist_to(const zitem* list, zcoord_tag p)
{
    return list ? itemlist_min_dist(&p, list) : 1e10f;
}

bool near_chains(const zcontour* chains, zcoord_tag p, float d)
{
    for (const zcontour* c = chains; c; c = c->next)
        if (dist_to(c->items, p) < d)
            return true;
    return false;
}

// Location of the point against a closed path (0 on it, 1 inside, 2 outside).
int16_t locate_in_path(const zitem* path, zcoord_tag p)
{
    zitemtree* tree = nullptr;
    section_build(nullptr, itemlist_copy(path), 0, &tree);
    const int16_t at = tree ? itemtree_locate_point_tol(&p, tree, tol) : LOCATE_NO_ITEMS;
    itemtree_free(&tree);
    return at;
}

// The length of the path's items whose middles lie within d of the other path.
float length_along(const zitem* path, const zitem* other, float d)
{
    float sum = 0;
    for (const zitem* it = path; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        if (dist_to(other, m) < d)
            sum += item_length(it);
    }
    return sum;
}

// The tear lines of step 2: copies of the tearing contours that reach the
// design. A construction contour (rule type 13) tears along its cut items,
// brought out to the face outline and bridged along it.
zitem* tear_lines_collect(const zfolddesign* design, const zcontour* contours, const zsize_tag& box)
{
    zitem* lines = nullptr;
    for (const zcontour* c = contours; c; c = c->next) {
        if (!c->items)
            continue;
        const int16_t m = c->items->type;
        const int16_t v = c->items->pointage;
        zsize_tag cb = extent_of(c->items);
        if (m < 1 || m == 107 || !extents_near(cb, box, 0))
            continue;
        if (!((v >= 3 && v <= 5) || m == 205))
            continue;
        if (m == 13) {
            zitem* cuts = itemlist_copy_type(1, c->items);
            zitem* reference = itemlist_copy_type(13, c->items);
            if (cuts) {
                tear_line_to_outline(design, c->items, &cuts);
                zitem* middles = chain_bridge_offset(&cuts, reference, 105);
                itemlist_free(&middles);
                for (zitem* it = cuts; it; it = it->link) {
                    it->pointage = 0;
                    it->subtype = 0;
                }
                itemlist_concat(cuts, &lines);
            }
            itemlist_free(&reference);
            continue;
        }
        // Every item of the contour tears, not its first alone: a contour that
        // starts on a crease and runs off it must tear along the part off the
        // crease too (the items after the first also go to that fold).
        zitem* copy = itemlist_copy(c->items);
        for (zitem* it = copy; it; it = it->link) {
            if (it->type != 4)
                it->type = 1;
            it->pointage = 0;
            it->subtype = 0;
        }
        itemlist_concat(copy, &lines);
    }
    return lines;
}

// True when the chain runs on without a break (0.01) or a change of rule type.
bool chain_smooth(const zitem* chain)
{
    for (const zitem* it = chain; it && it->link; it = it->link)
        if (it->type != it->link->type ||
            dist(item_end_point_val(it), item_start_point_val(it->link)) > 0.01f)
            return false;
    return true;
}

// The tearing contours whose first item lies on a fold line give the fold
// the rest of their items (when they break off or are a fold line
// themselves); true when any fold got one.
bool tear_contours_attach_to_folds(const zcontour* contours, const zsize_tag& box, std::vector<zfoldlink>& links)
{
    bool any = false;
    for (const zcontour* c = contours; c; c = c->next) {
        if (!c->items || !c->items->link)
            continue;
        const int16_t m = c->items->type;
        const int16_t v = c->items->pointage;
        if (m < 1 || m == 107 || !extents_near(extent_of(c->items), box, 0))
            continue;
        if (!((v >= 3 && v <= 5) || m == 205) || v == 3)
            continue;
        const int32_t k = fold_index_of_item(links.data(), static_cast<int32_t>(links.size()), c->items);
        if (k < 0)
            continue;
        zitem* rest = itemlist_copy(c->items->link);
        if (chain_smooth(rest) && !item_is_fold_line(rest)) {
            itemlist_free(&rest);
            continue;
        }
        if (rest->type == 251 || rest->type == 252) {
            const int16_t t = rest->type;
            for (zitem* it = rest; it; it = it->link)
                if (it->type == t)
                    it->type = 3;
        }
        zcontour* n = contour_new();
        n->items = rest;
        // A copy that begins with a folding rule of subtype 2 is marked: the
        // hole prune of the faces looks only at these.
        if (ruletype_is_fold(rest->type) && rest->pointage == 2)
            n->kind = foldlink_contour_fold;
        contour_box_update(n);
        contourlist_append(n, &links[static_cast<size_t>(k)].contours);
        if (m == 13)
            links[static_cast<size_t>(k)].flags |= foldlink_construction;
        any = true;
    }
    return any;
}

// The trace starts in the middle of an item: the two halves of that item,
// last and first on the closed path, become one again when they run on in
// one straight line (within 0.01).
void path_close_seam(zitem** path)
{
    zitem* first = *path;
    if (!first || !first->link || !first->link->link)
        return;
    zitem* last = last_item(first);
    if (first->kind != TLINE || last->kind != TLINE || first->type != last->type)
        return;
    zgeomline_tag& a = item_as_line(last)->seg;
    const zgeomline_tag& b = item_as_line(first)->seg;
    if (a.radius > 0 || b.radius > 0 || dist(a.end, b.start) > tol)
        return;
    const float len = dist(a.start, b.end);
    if (len <= tol)
        return;
    const float off = std::fabs((b.end.x - a.start.x) * (a.end.y - a.start.y) -
                                (b.end.y - a.start.y) * (a.end.x - a.start.x)) / len;
    if (off > 0.01f)
        return;
    a.end = b.end;
    a.length = len;
    *path = first->link;
    first->link = nullptr;
    item_free(&first);
}

// A traced path that the face keeps as a region: closed, of real area, back
// through its start and not a repeat of a region found before.
bool path_is_new_region(const zitem* path, zcoord_tag start, const zregion* found)
{
    if (!path || !chain_is_closed(path))
        return false;
    const float len = itemlist_length(path);
    if (path_signed_area(path) < 0.1 * len)
        return false;
    if (dist_to(path, start) > 0.02f)
        return false;
    const zsize_tag box = extent_of(path);
    for (const zregion* r = found; r; r = r->next) {
        const zsize_tag& e = r->extent;
        if (std::fabs(e.xmin - box.xmin) <= 1.2f && std::fabs(e.xmax - box.xmax) <= 1.2f &&
            std::fabs(e.ymin - box.ymin) <= 1.2f && std::fabs(e.ymax - box.ymax) <= 1.2f &&
            length_along(path, r->path, 0.05f) > 0.8f * len)
            return false;
    }
    return true;
}

zregion* region_make(zface* face, zitem* path)
{
    zregion* r = tearregion_new();
    r->face = face;
    r->path = path;
    r->extent = extent_of(path);
    return r;
}

// True when the start lies on the paths of two or more regions found so far.
bool start_already_bounded(zcoord_tag p, const zregion* found)
{
    int n = 0;
    for (const zregion* r = found; r; r = r->next)
        if (dist_to(r->path, p) <= tol)
            n++;
    return n >= 2;
}

// Flags of the items of a face's trace (kept in their subtype byte).
constexpr uint8_t trace_tear = 1;     // a tear chain
constexpr uint8_t trace_outline = 2;  // the face outline
constexpr uint8_t trace_inner = 3;    // a hole or a spare piece off the outline

// Drops the items running along a tear-away contour: their middle and their
// points at a quarter and at three quarters of their length all lie within
// 0.04 of it. An item a tear line only ends on (at its middle, say) stays.
// The test on the middle alone (items_drop_near_fold_lines) would drop the
// edge of a window that a tear line ends on, and no tear could be traced
// through the window to the far side.
void items_along_tears_drop(const zcontour* tears, zitem** list)
{
    zitem* kept = nullptr;
    zitem* tail = nullptr;
    while (*list) {
        zitem* it = *list;
        *list = it->link;
        it->link = nullptr;
        zcoord_tag m, q1, q3;
        item_mid_point(it, &m);
        const float len = item_length(it);
        chain_point_at(it, 0.25f * len, &q1);
        chain_point_at(it, 0.75f * len, &q3);
        bool along = false;
        for (const zcontour* t = tears; t && !along; t = t->next) {
            if (!t->items || t->items->type < 1)
                continue;
            if (!extents_near(extent_of(t->items), zsize_tag{m.x, m.x, m.y, m.y}, tol))
                continue;
            along = dist_to(t->items, m) < 0.04f && dist_to(t->items, q1) < 0.04f && dist_to(t->items, q3) < 0.04f;
        }
        if (along)
            item_free(&it);
        else
            itemlist_append_tail(it, &kept, &tail);
    }
    *list = kept;
}

// True when the chain leaves the outline: its points at a quarter and at
// three quarters of its length lie more than 0.1 off it.
bool chain_off_outline(const zitem* chain, const zitem* outline)
{
    const float len = itemlist_length(chain);
    zcoord_tag q1, q3;
    chain_point_at(chain, 0.25f * len, &q1);
    chain_point_at(chain, 0.75f * len, &q3);
    return dist_to(outline, q1) > 0.1f && dist_to(outline, q3) > 0.1f;
}

}  // namespace

zcontour* face_spare_pieces(zdoc_tag* doc, zitem* inner, const zitem* outline)
{
    zcontour* spare = inner ? chain_follow(doc, inner, CHAIN_SAME_ATTRS_BEND, tear_chain_angle, tol) : nullptr;
    for (zcontour* c = spare; c; c = c->next)
        if (c->items && chain_off_outline(c->items, outline))
            for (zitem* it = c->items; it; it = it->link)
                it->subtype = trace_inner;
    return spare;
}

// The face's holes and open inner cut lines as items of its trace. The inner
// lines are copied without the curves of pointage 6 and their doubles
// (0.005) go; items running along a tear-away contour go. The outline's cut
// lines that no hole or inner line runs along join the inner lines, so a
// tear chain ending there can be closed through them. The inner lines get
// pointage 0 and rule type 1 unless they crease; the hole items rule type 0,
// pointage 1 and the hole flag. Both sets are merged, their doubles within
// 0.04 removed and short items lying on a tear chain dropped.
zitem* face_inner_items(zdoc_tag* doc, const zface* face, const zcontour* tears, const zcontour* chains)
{
    zitem* loops = nullptr;
    for (const zloop* h = face->holes; h; h = h->next)
        itemlist_concat(itemlist_copy(h->items), &loops);
    zitem* inner = nullptr;
    zitem* inner_tail = nullptr;
    for (const zitem* it = face->inner_items; it; it = it->link) {
        if ((it->kind == TLINE || it->kind == TBEZIER) && it->pointage == 6)
            continue;
        zitem* copy = item_copy(it);
        if (copy)
            itemlist_append_tail(copy, &inner, &inner_tail);
    }
    chain_dedupe(tol, &inner);
    items_along_tears_drop(tears, &loops);
    items_along_tears_drop(tears, &inner);
    // The outline's cut lines that no inner item or hole runs along. A copy
    // of the outline is not handed in as a third list to test against: every
    // outline item would find its own copy under its middle and none would be
    // left. The lines found are chained and joined as they are, with no
    // clean-up or offset pass: they are the outline's own items, and moved
    // off it they would no longer meet the tear chains that end on it.
    if (zitem* untouched = chain_items_untouched(doc, face->outline, nullptr, inner, loops)) {
        zcontour* joined = chain_follow(doc, untouched, CHAIN_ANY, 0, tol);
        itemlist_concat(contourlist_copy_chains(joined), &inner);
        contourlist_free(&joined);
    }
    for (zitem* it = inner; it; it = it->link) {
        it->pointage = 0;
        it->subtype = 0;
        if (it->type != 2 && it->type != 8)
            it->type = 1;
    }
    for (zitem* it = loops; it; it = it->link) {
        it->type = 0;
        it->pointage = 1;
        it->subtype = trace_inner;
    }
    zitem* out = loops;
    itemlist_concat(inner, &out);
    chain_dedupe(merged_doubles_tol, &out);
    for (const zcontour* c = chains; c; c = c->next)
        items_short_on_chain_remove(0.1f, c->items, &out);
    return out;
}

namespace {

bool path_all_inner(const zitem* path)
{
    for (const zitem* it = path; it; it = it->link)
        if (it->subtype != trace_inner)
            return false;
    return path != nullptr;
}

// True when the two items lie on each other end to end, either way round
// (within 0.005 at their ends and middles).
bool item_repeats(const zitem* a, const zitem* b)
{
    if (a->kind != TLINE || b->kind != TLINE)
        return false;
    const zgeomline_tag& s = item_as_line(a)->seg;
    const zgeomline_tag& t = item_as_line(b)->seg;
    if ((s.radius > 0) != (t.radius > 0))
        return false;
    const bool same = dist(s.start, t.start) <= tol && dist(s.end, t.end) <= tol;
    const bool turned = dist(s.start, t.end) <= tol && dist(s.end, t.start) <= tol;
    if (!same && !turned)
        return false;
    if (s.radius <= 0)
        return true;
    zcoord_tag ma, mb;
    item_mid_point(a, &ma);
    item_mid_point(b, &mb);
    return dist(ma, mb) <= tol;
}

// A copy of the outline without the items that one of the others repeats,
// when the outline runs on without a gap; otherwise all of it (the walk's
// jumps over the gaps look at both copies).
zitem* outline_items_not_repeated(const zitem* outline, const zitem* others)
{
    bool gapless = chain_is_closed(outline);
    for (const zitem* it = outline; it && it->link && gapless; it = it->link)
        gapless = dist(item_end_point_val(it), item_start_point_val(it->link)) <= tol;
    if (!gapless)
        return itemlist_copy(outline);
    zitem* out = nullptr;
    zitem* tail = nullptr;
    for (const zitem* it = outline; it; it = it->link) {
        bool repeated = false;
        for (const zitem* o = others; o && !repeated; o = o->link)
            repeated = item_repeats(it, o);
        if (repeated)
            continue;
        zitem* copy = item_copy(it);
        copy->link = nullptr;
        itemlist_append_tail(copy, &out, &tail);
    }
    return out;
}

// Traces start in the middle of the end items of the chains: chains that
// cross one another are cut into separate chains at the crossings, so that
// every stretch between two crossings has a start of its own (a region
// bounded only by the inner stretches of crossing chains is found too) and
// no start lies on a crossing.
void chains_cut_at_crossings(zcontour** chains)
{
    for (zcontour* c = *chains; c; c = c->next)
        for (zitem* it = c->items; it;) {
            bool split = false;
            for (const zcontour* o = *chains; o && !split; o = o->next)
                split = o != c && fold_cross_split(o->items, it);
            if (!split)
                it = it->link;
        }
    for (zcontour* c = *chains; c; c = c->next)
        for (zitem* it = c->items; it && it->link; it = it->link) {
            const zcoord_tag p = item_end_point_val(it);
            bool crossing = false;
            for (const zcontour* o = *chains; o && !crossing; o = o->next)
                crossing = o != c && dist_to(o->items, p) <= tol;
            if (!crossing)
                continue;
            contour_split_after(c, it);
            break;
        }
}

// The regions of one face (step 5): the face cut by the tear chains reaching
// it, through its holes and inner cut lines where the chains end on them.
zregion* face_regions_find(zdoc_tag* doc, zface* face, const zcontour* tear_chains, const zcontour* tears,
                          const zcontour* bands)
{
    if (!face->outline)
        return nullptr;
    const zsize_tag fbox = extent_of(face->outline);
    // The chains near the face clipped to its outline together: the clip
    // cuts and sorts every item on its own.
    zitem* pieces = nullptr;
    for (const zcontour* c = tear_chains; c; c = c->next)
        if (c->items && extents_near(extent_of(c->items), fbox, tol))
            itemlist_concat(itemlist_copy(c->items), &pieces);
    if (pieces)
        items_clip_by_region(face->outline, nullptr, 0, 0, 0, &pieces);
    zcontour* chains = pieces ? chain_follow(doc, pieces, CHAIN_ANY, 0, tol) : nullptr;
    contourlist_drop_short(tol, &chains);
    if (!chains)
        return region_make(face, itemlist_copy(face->outline));
    for (zcontour* c = chains; c; c = c->next)
        for (zitem* it = c->items; it; it = it->link) {
            it->pointage = 0;
            it->subtype = trace_tear;
        }
    // The face's holes and inner cut lines join the chains: one set with
    // their doubles (0.04) removed, rechained at 50 degrees, so that a tear
    // chain running on into an inner cut line becomes one chain with it.
    if (zitem* inner = face_inner_items(doc, face, tears, chains)) {
        zitem* all = contourlist_copy_chains(chains);
        contourlist_free(&chains);
        itemlist_concat(inner, &all);
        chain_dedupe(merged_doubles_tol, &all);
        chains = chain_follow(doc, all, CHAIN_SAME_ATTRS_BEND, tear_chain_angle, tol);
    }
    // Gaps below 4 between the ends of the chains, the holes, the inner
    // lines and the outline are closed.
    zcontour* border = contour_new();
    border->items = itemlist_copy(face->outline);
    for (zitem* it = border->items; it; it = it->link)
        it->subtype = trace_outline;
    contour_box_update(border);
    contourlist_append(border, &chains);
    // A gap is left open where one of its ends comes near an end of a tear
    // band: the band's own pass finishes the region there. The records come
    // from the pool with the state of their last use; none of them is set
    // aside, so the second round of the gap closing takes them all.
    for (zcontour* c = chains; c; c = c->next)
        c->state = 0;
    contours_close_gaps(gap_close_limit, bands, &chains);
    // The chains holding a tear item stay. The others are spare pieces that
    // close the paths of tear chains ending on them; those leaving the
    // outline are flagged so that a path of them alone is no region. What is
    // left of the outline goes.
    zcontour* spare = nullptr;
    for (zcontour* c = chains; c;) {
        zcontour* next = c->next;
        bool tear = false;
        bool outline = false;
        for (const zitem* it = c->items; it; it = it->link) {
            tear = tear || it->subtype == trace_tear;
            outline = outline || it->subtype == trace_outline;
        }
        if (!tear) {
            contourlist_unlink(c, &chains);
            if (outline || !c->items) {
                itemlist_free(&c->items);
                contour_release(&c);
            } else {
                if (chain_off_outline(c->items, face->outline))
                    for (zitem* it = c->items; it; it = it->link)
                        it->subtype = trace_inner;
                contourlist_append(c, &spare);
            }
        }
        c = next;
    }
    if (!chains) {
        contourlist_free(&spare);
        return region_make(face, itemlist_copy(face->outline));
    }
    contours_close_paths(&spare, &chains);
    chains_cut_at_crossings(&chains);

    // The outline's items that a spare piece repeats item for item are left
    // out of the trace: the walk took the spare piece's copy of them anyway.
    zitem* spare_items = contourlist_copy_chains(spare);
    zitem* all = outline_items_not_repeated(face->outline, spare_items);
    itemlist_concat(contourlist_copy_chains(chains), &all);
    itemlist_concat(spare_items, &all);
    contourlist_free(&spare);
    zitemtree* tree = nullptr;
    section_build(doc, all, 0, &tree);
    if (tree)
        itemtree_split_crossings_typed(tree, tree, tol, 0);

    // The traces of one face walk the same unchanged tree: the candidates
    // cached about one walk serve the next.
    if (tree)
        path_cache_hold(tree);
    zregion* found = nullptr;
    for (const zcontour* c = chains; c && tree; c = c->next) {
        zitem* ends[2] = {c->items, last_item(c->items)};
        for (int e = 0; e < 2; e++) {
            if (e == 1 && ends[1] == ends[0])
                break;
            zcoord_tag start;
            const float dir = direction_at_mid(ends[e], &start);
            // A start already on the paths of two regions found has nothing
            // left to find.
            if (start_already_bounded(start, found))
                continue;
            for (float turn : {0.0f, geom_pi}) {
                zitem* path = nullptr;
                for (float gap : trace_gaps) {
                    zcoord_tag target = start;
                    path = section_path_follow(tree, start, dir + turn, &target, PATH_KEEP_LEFT, gap);
                    if (path)
                        break;
                }
                if (path)
                    path_close_seam(&path);
                if (path_is_new_region(path, start, found) && !path_all_inner(path)) {
                    for (zitem* it = path; it; it = it->link)
                        if (it->subtype == trace_tear || it->subtype == trace_inner)
                            it->subtype = 0;
                    zregion* r = region_make(face, path);
                    r->next = found;
                    found = r;
                } else {
                    itemlist_free(&path);
                }
            }
        }
    }
    if (tree)
        path_cache_release();
    itemtree_free(&tree);
    contourlist_free(&chains);

    // A tear loop lying wholly inside the face leaves the rest of the face a
    // region of its own, with the loops as holes.
    bool touches = false;
    for (const zregion* r = found; r && !touches; r = r->next)
        for (const zitem* it = r->path; it && !touches; it = it->link) {
            zcoord_tag m;
            item_mid_point(it, &m);
            touches = dist_to(face->outline, m) < 0.02f;
        }
    if (!touches) {
        zitem* path = itemlist_copy(face->outline);
        for (const zregion* r = found; r; r = r->next) {
            zitem* hole = itemlist_copy(r->path);
            chain_reverse(&hole);
            itemlist_concat(hole, &path);
        }
        zregion* r = region_make(face, path);
        r->next = found;
        found = r;
    }
    return found;
}

double region_area(const zregion* r)
{
    return r->path ? path_signed_area(r->path) : 0.0;
}

// Running number of the shared lines of one search, so that twins pair up.
int shared_line_count = 0;

zfold* fold_of_line(zitem* line, int16_t order)
{
    zfold* f = fold_new();
    f->line_item = line;
    f->end1 = item_start_point_val(line);
    f->end2 = item_end_point_val(last_item(line));
    const float len = dist(f->end1, f->end2);
    if (len > 0)
        f->dir = {(f->end2.x - f->end1.x) / len, (f->end2.y - f->end1.y) / len};
    f->mid = {(f->end1.x + f->end2.x) / 2, (f->end1.y + f->end2.y) / 2};
    f->order = order;
    f->bend_angle = geom_pi;
    return f;
}

void fold_push(zfold* f, zfold** chain)
{
    zfold** tail = chain;
    while (*tail)
        tail = &(*tail)->next;
    *tail = f;
}

}  // namespace

bool regions_connected(zfolddesign* design, const zcontour* tear_chains, zregion* a, zregion* b)
{
    if (!extents_near(a->extent, b->extent, tol))
        return false;
    const bool same = a->face == b->face;
    const float la = itemlist_length(a->path), lb = itemlist_length(b->path);
    float u = 7.0f;
    if (la > 0)
        u = std::fmin(u, static_cast<float>(region_area(a) / la));
    if (lb > 0)
        u = std::fmin(u, static_cast<float>(region_area(b) / lb));
    bool connected = false;
    zitem* shared = nullptr;
    for (const zitem* f = a->path; f && !connected; f = f->link) {
        const bool candidate = same ? (f->type == 2 || f->type == 8) : item_is_fold_line(f);
        if (!candidate || item_length(f) <= u || f->kind != TLINE)
            continue;
        if (!extents_near(extent_of(f), b->extent, tol))
            continue;
        float best = 0, best_from = 0;
        const float flen = item_length(f);
        for (const zitem* j = b->path; j; j = j->link) {
            if (j->type != f->type || j->kind != TLINE)
                continue;
            float from = 0, to = 0;
            if (!item_stretch_along(j, f, flen, tol, &from, &to))
                continue;
            if (to - from > u && to - from > best) {
                best = to - from;
                best_from = from;
                if (same) {
                    zitem* copy = item_copy(f);
                    copy->link = nullptr;
                    itemlist_append(&shared, copy);
                }
            }
        }
        if (best > 0) {
            zcoord_tag mid;
            chain_point_at(f, best_from + best / 2, &mid);
            connected = !near_chains(tear_chains, mid, 0.01f);
        }
    }
    if (!connected)
        for (const zfold* f = design->folds; f && !connected; f = f->next) {
            if (!((f->face1 == a->face && f->face2 == b->face) || (f->face1 == b->face && f->face2 == a->face)))
                continue;
            for (const zitem* it = f->line_item; it && !connected; it = it->link) {
                zcoord_tag m;
                item_mid_point(it, &m);
                const int16_t at = locate_in_path(a->path, m), bt = locate_in_path(b->path, m);
                if (at <= 1 && bt <= 1 && at + bt <= 1 && !near_chains(tear_chains, m, 0.01f))
                    connected = true;
            }
        }
    if (shared) {
        // Two items of B's path along one item of A's path each leave a copy
        // of it: the doubles go first, so that one shared line makes one
        // fold record in each region.
        chain_dedupe(tol, &shared);
        zcontour* chains = chain_follow(nullptr, shared, CHAIN_ANY, 0.1f, tol);
        for (zcontour* c = chains; c; c = c->next) {
            if (!c->items)
                continue;
            const int16_t order = static_cast<int16_t>(design->nfolds + 10 + shared_line_count++);
            fold_push(fold_of_line(itemlist_copy(c->items), order), &a->folds);
            fold_push(fold_of_line(itemlist_copy(c->items), order), &b->folds);
        }
        contourlist_free(&chains);
    }
    return connected;
}

void tear_contours_split_at_folds(zfolddesign* design, zcontour* contours)
{
    const float margin = 0.5f * design->caliper + 2.5f;
    for (const zfold* f = design->folds; f; f = f->next)
        for (const zcoord_tag& end : {f->end1, f->end2})
            for (zcontour* c = contours; c; c = c->next) {
                zitem* first = c->items;
                if (!first || first->kind != TLINE)
                    continue;
                zcoord_tag foot;
                float along = 0, off = 0;
                item_project_point(&end, first, &foot, &along, &off);
                const float len = item_length(first);
                if (std::fabs(off) >= tol || along <= margin || along >= len - margin)
                    continue;
                // The first item is cut at the fold's end; the part beyond the
                // cut and all the items after it make the new contour, so
                // both contours stay unbroken chains. Passing on only the
                // items whose middles project beyond the cut would leave a
                // contour that turns back with a gap where the others went.
                item_split_at(first, &foot);
                zcontour* rest = contour_new();
                rest->items = first->link;
                first->link = nullptr;
                rest->type = c->type;
                rest->code = c->code;
                contour_box_update(c);
                contour_box_update(rest);
                rest->next = c->next;
                c->next = rest;
                // The end may lie on further contours (tear lines crossing
                // there): they are cut too. The new contour starts at the
                // end, so it is passed over.
                c = rest;
            }
}

namespace {

// The point where the line through p along the unit direction d meets the
// item of the path nearest to p (crossings within 0.05); p itself when they
// do not meet.
zcoord_tag produced_onto_path(const zitem* path, zcoord_tag p, zcoord_tag d)
{
    const zitem* nearest = nullptr;
    float best = 1e10f;
    for (const zitem* it = path; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, off = 1e10f;
        item_nearest_point(&p, it, &foot, &along, &off);
        if (off < best) {
            best = off;
            nearest = it;
        }
    }
    if (!nearest || nearest->kind != TLINE)
        return p;
    constexpr float reach = 1.0f;
    zgeomline_tag ray{};
    ray.start = {p.x - reach * d.x, p.y - reach * d.y};
    ray.end = {p.x + reach * d.x, p.y + reach * d.y};
    ray.radius = -1.0f;
    ray.length = 2 * reach;
    int16_t count = 0;
    zcoord_tag x1{}, x2{};
    seg_intersect_tol(&ray, &item_as_line(nearest)->seg, 0.05f, &count, &x1, &x2);
    if (count <= 0)
        return p;
    if (count > 1 && dist(x2, p) < dist(x1, p))
        x1 = x2;
    return x1;
}

// The unit direction of the straight line from a to b; (0, 0) when they meet.
zcoord_tag unit_from(zcoord_tag a, zcoord_tag b)
{
    const float l = dist(a, b);
    return l > 0 ? zcoord_tag{(b.x - a.x) / l, (b.y - a.y) / l} : zcoord_tag{0, 0};
}

}  // namespace

void regions_split_by_inner_folds(const zfold* inner_folds, zregion** regions)
{
    int16_t count = 0;
    for (zregion* r = regions ? *regions : nullptr; r; r = r->next)
        for (const zfold* g = inner_folds; g; g = g->next) {
            zitem* line = g->line_item;
            if (!line || !r->path || !r->face)
                continue;
            const zsize_tag lbox = extent_of(line);
            const zsize_tag fbox = extent_of(r->face->outline);
            if (!extents_near(lbox, fbox, tol))
                continue;
            zcoord_tag p1 = item_start_point_val(line), p2 = item_end_point_val(last_item(line));
            zcoord_tag m;
            chain_point_at(line, itemlist_length(line) / 2, &m);
            if (dist_to(r->path, p1) > 0.04f || dist_to(r->path, p2) > 0.04f || dist_to(r->path, m) < 0.04f ||
                locate_in_path(r->path, m) != LOCATE_INSIDE)
                continue;
            // An end off the path is carried to where the fold line,
            // produced, meets the path; the line is made to run from the one
            // point to the other, so both new paths close.
            zitem* last = last_item(line);
            if (dist_to(r->path, p1) > tol)
                p1 = produced_onto_path(r->path, p1, unit_from(item_end_point_val(line), p1));
            if (dist_to(r->path, p2) > tol)
                p2 = produced_onto_path(r->path, p2, unit_from(item_start_point_val(last), p2));
            if (dist_to(r->path, p1) > tol || dist_to(r->path, p2) > tol)
                continue;
            zitem* keep = contour_cut_between(r->path, &p1, &p2);
            zitem* other = contour_cut_between(r->path, &p2, &p1);
            if (!keep || !other) {
                itemlist_free(&keep);
                itemlist_free(&other);
                continue;
            }
            zitem* along_line = itemlist_copy(line);
            item_set_start(&p1, along_line);
            zitem* along_last = last_item(along_line);
            const zcoord_tag last_start = item_start_point_val(along_last);
            item_set_ends(&last_start, &p2, along_last);
            zitem* back = itemlist_copy(along_line);
            chain_reverse(&back);
            itemlist_concat(back, &keep);
            itemlist_concat(along_line, &other);
            itemlist_free(&r->path);
            r->path = keep;
            r->extent = extent_of(keep);
            zregion* n = region_make(r->face, other);
            n->group = r->group;
            n->next = r->next;
            r->next = n;
            count++;
            fold_push(fold_of_line(itemlist_copy(along_line), count), &r->folds);
            fold_push(fold_of_line(itemlist_copy(along_line), count), &n->folds);
        }
}

namespace {

// The distance along the chain of its point nearest to p.
float along_chain(const zitem* chain, zcoord_tag p)
{
    zcoord_tag foot;
    float along = 0;
    chain_nearest_point(chain, &p, &foot, &along);
    return along;
}

// Unit direction of the item at its start.
zcoord_tag start_direction(const zitem* it)
{
    const zcoord_tag a = item_start_point_val(it);
    zcoord_tag b;
    chain_point_at(it, std::fmin(item_length(it), 0.01f), &b);
    const float d = dist(a, b);
    return d > 0 ? zcoord_tag{(b.x - a.x) / d, (b.y - a.y) / d} : zcoord_tag{0, 0};
}

void fold_line_take(zfold* f, zitem* item)
{
    const zcoord_tag u = start_direction(item);
    if (u.x * f->dir.x + u.y * f->dir.y < 0)
        item_reverse(item);
    f->line_item = item;
    f->end1 = item_start_point_val(item);
    f->end2 = item_end_point_val(item);
    item_mid_point(item, &f->mid);
}

}  // namespace

void fold_resplit_along_contour(zfolddesign* design, zfold* fold, zitem* new_items, zitem** chain)
{
    if (!design || !fold || !fold->face1 || !fold->face2 || !fold->face1->outline || !fold->face2->outline ||
        !new_items || !chain || !*chain || dist(fold->end1, fold->end2) <= tol) {
        itemlist_free(&new_items);
        return;
    }
    // Each face's outline opened along the fold: the longer part from the
    // fold's start to its end, or back, stays.
    zface* faces[2] = {fold->face1, fold->face2};
    zitem* kept[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; k++) {
        zitem* copy = itemlist_copy(faces[k]->outline);
        chain_restart_at_point(&fold->end1, &copy);
        const float total = itemlist_length(copy);
        const float at = along_chain(copy, fold->end2);
        zitem* a = chain_part_between(copy, 0, at);
        zitem* b = chain_part_between(copy, at, total);
        itemlist_free(&copy);
        if (itemlist_length(a) >= itemlist_length(b)) {
            kept[k] = a;
            itemlist_free(&b);
        } else {
            kept[k] = b;
            itemlist_free(&a);
        }
    }
    if (!kept[0] || !kept[1]) {
        itemlist_free(&kept[0]);
        itemlist_free(&kept[1]);
        itemlist_free(&new_items);
        return;
    }
    // The two parts make the outline of both faces together.
    zitem* joined = itemlist_copy(kept[0]);
    zitem* second = itemlist_copy(kept[1]);
    const zcoord_tag joint = item_end_point_val(last_item(joined));
    if (dist(joint, item_start_point_val(second)) > dist(joint, item_end_point_val(last_item(second))))
        chain_reverse(&second);
    itemlist_concat(second, &joined);
    const float len = dist(fold->end1, fold->end2);
    fold->dir = {(fold->end2.x - fold->end1.x) / len, (fold->end2.y - fold->end1.y) / len};
    chain_extend_to_outline(joined, fold->line_item, chain);
    itemlist_free(&joined);
    if (!*chain) {
        itemlist_free(&kept[0]);
        itemlist_free(&kept[1]);
        itemlist_free(&new_items);
        return;
    }
    // Each face is closed by the tear chain, turned to run on from the end
    // of its part.
    const zcoord_tag cs = item_start_point_val(*chain);
    const float a = dist(cs, item_start_point_val(kept[0]));
    const float w = dist(cs, item_end_point_val(last_item(kept[0])));
    for (int k = 0; k < 2; k++) {
        zitem* t = itemlist_copy(*chain);
        if (k == 0 ? w > a : a >= w)
            chain_reverse(&t);
        chains_corner_join(false, &t, &kept[k]);
        face_outline_replace(nullptr, faces[k], kept[k]);
        kept[k] = nullptr;
    }
    itemlist_free(chain);

    // The first new line is the fold's; every further one a fold of its own
    // between the same faces.
    itemlist_free(&fold->line_item);
    itemlist_free(&fold->line_left);
    zitem* rest = new_items->link;
    new_items->link = nullptr;
    fold_line_take(fold, new_items);
    zfold** tail = &design->folds;
    while (*tail)
        tail = &(*tail)->next;
    while (rest) {
        zitem* it = rest;
        rest = it->link;
        it->link = nullptr;
        zfold* f = fold_new();
        f->face1 = fold->face1;
        f->face2 = fold->face2;
        f->design = design;
        f->bend_angle = fold->bend_angle;
        f->angle_f = fold->angle_f;
        f->angle_s = fold->angle_s;
        f->reversed = fold->reversed;
        f->edge_kind = fold->edge_kind;
        f->dir = fold->dir;
        fold_line_take(f, it);
        *tail = f;
        tail = &f->next;
    }
    folddesign_worklist_reset(design);
}

void folds_of_piece_join(zfolddesign* design, zfoldlink* links, int32_t count)
{
    if (!design || !links)
        return;
    for (int32_t k = 0; k < count; k++) {
        zfold* fold = links[k].fold;
        if (!fold || !links[k].contours)
            continue;
        for (zcontour* c = links[k].contours; c; c = c->next) {
            if (!c->items || !fold->line_item)
                continue;
            // The chain runs the way of the fold.
            const zcoord_tag s = item_start_point_val(c->items), e = item_end_point_val(last_item(c->items));
            if ((e.x - s.x) * fold->dir.x + (e.y - s.y) * fold->dir.y < 0)
                chain_reverse(&c->items);
            // The fold's line cut where the chain leaves or meets it: its
            // pieces running along the chain are its new lines.
            zitem* line = itemlist_copy(fold->line_item);
            for (const zitem* ci = c->items; ci; ci = ci->link)
                for (const zcoord_tag p : {item_start_point_val(ci), item_end_point_val(ci)})
                    for (zitem* it = line; it; it = it->link) {
                        if (it->kind != TLINE)
                            continue;
                        zcoord_tag foot;
                        float along = 0, off = 0;
                        item_project_point(&p, it, &foot, &along, &off);
                        if (std::fabs(off) < tol && along > tol && along < item_length(it) - tol) {
                            item_split_at(it, &foot);
                            break;
                        }
                    }
            zitem* pieces = nullptr;
            for (zitem** at = &line; *at;) {
                zcoord_tag m;
                item_mid_point(*at, &m);
                const zcoord_tag a = item_start_point_val(*at), b = item_end_point_val(*at);
                if (dist_to(c->items, m) <= tol && dist_to(c->items, a) <= tol && dist_to(c->items, b) <= tol) {
                    zitem* it = *at;
                    *at = it->link;
                    it->link = nullptr;
                    itemlist_append(&pieces, it);
                } else {
                    at = &(*at)->link;
                }
            }
            itemlist_free(&line);
            links[k].flags |= foldlink_pending;
            if (!pieces)
                continue;
            zitem* chain = c->items;
            c->items = nullptr;
            fold_resplit_along_contour(design, fold, pieces, &chain);
            itemlist_free(&chain);
            contour_box_update(c);
        }
    }
}

int16_t region_groups_make_dense(zregion* regions)
{
    // Every number in use, however large, gets its place in ascending order.
    std::vector<int16_t> used;
    for (const zregion* r = regions; r; r = r->next)
        used.push_back(r->group);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (zregion* r = regions; r; r = r->next)
        r->group = static_cast<int16_t>(std::lower_bound(used.begin(), used.end(), r->group) - used.begin());
    return static_cast<int16_t>(std::min<size_t>(used.size(), INT16_MAX));
}

zfolddesign* tearaway_pieces_find(zdoc_tag* doc, const zcontour* contours, const zfold* inner_folds,
                                  zfolddesign* design)
{
    if (!contours || !design)
        return nullptr;
    shared_line_count = 0;
    folddesign_pieces_free(design);
    design->piece_count = 0;
    zsize_tag box;
    extent_init(&box);
    for (zface* f = design->faces; f; f = f->next)
        if (f->outline) {
            const zsize_tag fb = extent_of(f->outline);
            extent_union(&fb, &box);
        }
    // The caller keeps its contour list (it is read only): the contours are
    // cut at the fold ends on a copy, and that copy, as the pieces were found
    // from it, is what the design keeps as its tear contours.
    zcontour* tears = contourlist_copy(contours);
    if (design->folds) {
        tear_contours_split_at_folds(design, tears);
        // Tear contours running off a fold line re-cut the fold's faces.
        std::vector<zfoldlink> links;
        for (zfold* f = design->folds; f; f = f->next)
            links.push_back({f, nullptr, 0});
        if (tear_contours_attach_to_folds(tears, box, links)) {
            const int32_t n = static_cast<int32_t>(links.size());
            tear_hole_contours_prune(design, links.data(), n);
            folds_of_piece_join(design, links.data(), n);
            folddesign_counts_update(design);
        }
        for (zfoldlink& l : links)
            contourlist_free(&l.contours);
    }

    zitem* lines = tear_lines_collect(design, tears, box);
    zcontour* tear_chains = lines ? chain_follow(doc, lines, CHAIN_SAME_ATTRS_BEND, tear_chain_angle, tol) : nullptr;
    tear_chains_drop_on_curved_folds(design, &tear_chains);
    if (!tear_chains) {
        contourlist_free(&tears);
        return design;
    }

    // The tear bands (rule type 107) and the rule-4 lines beside them
    // finish each face's regions.
    zcontour* bands = nullptr;
    zitem* sides = nullptr;
    for (const zcontour* c = tears; c; c = c->next) {
        const int16_t m = c->items ? c->items->type : 0;
        if (m != 107 && m != 4)
            continue;
        zitem* copy = itemlist_copy(c->items);
        if (m == 4) {
            for (zitem* it = copy; it; it = it->link)
                it->pointage = 0;
            itemlist_concat(copy, &sides);
            continue;
        }
        zcontour* b = contour_new();
        b->items = copy;
        b->type = m;
        contour_box_update(b);
        contourlist_append(b, &bands);
    }
    zcontour* rule4 = sides ? chain_follow(doc, sides, CHAIN_SAME_ATTRS, 0, tol) : nullptr;

    zregion* all = nullptr;
    zregion** tail = &all;
    for (zface* f = design->faces; f; f = f->next) {
        zregion* found = face_regions_find(doc, f, tear_chains, tears, bands);
        if (bands && rule4)
            region_band_pass(design, f->outline, rule4, bands, &found);
        *tail = found;
        while (*tail)
            tail = &(*tail)->next;
    }

    // Regions holding together form one group: a union of sets in which the
    // merged group keeps the number of the earlier region's group.
    std::vector<zregion*> list;
    for (zregion* r = all; r; r = r->next)
        list.push_back(r);
    std::vector<size_t> parent(list.size());
    for (size_t i = 0; i < list.size(); i++)
        parent[i] = i;
    auto root = [&parent](size_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    for (size_t i = 0; i < list.size(); i++)
        for (size_t j = i + 1; j < list.size(); j++) {
            const size_t ri = root(i), rj = root(j);
            if (ri == rj)
                continue;
            if (regions_connected(design, tear_chains, list[i], list[j]))
                parent[rj] = ri;
        }
    // A set's group number is the number (1, 2, ...) of the region at its
    // root: a merge keeps the root of the earlier region's set, as the
    // earlier region's number is the one the merged group keeps.
    for (size_t i = 0; i < list.size(); i++)
        list[i]->group = static_cast<int16_t>(std::min<size_t>(root(i) + 1, INT16_MAX));
    const int16_t n = region_groups_make_dense(all);

    regions_split_by_inner_folds(inner_folds, &all);
    contourlist_free(&tear_chains);
    contourlist_free(&bands);
    contourlist_free(&rule4);

    if (n == 0) {
        tearregionlist_free(&all);
        contourlist_free(&tears);
        return design;
    }
    auto** pieces = static_cast<zregion**>(std::calloc(static_cast<size_t>(n), sizeof(zregion*)));
    std::vector<zregion**> tails(static_cast<size_t>(n));
    for (int k = 0; k < n; k++)
        tails[static_cast<size_t>(k)] = &pieces[k];
    for (zregion* r = all; r;) {
        zregion* next = r->next;
        r->next = nullptr;
        *tails[static_cast<size_t>(r->group)] = r;
        tails[static_cast<size_t>(r->group)] = &r->next;
        r = next;
    }
    if (n >= 2) {
        // Largest total area first; equal areas keep their order.
        std::vector<double> area(static_cast<size_t>(n), 0.0);
        std::vector<int> order(static_cast<size_t>(n));
        for (int k = 0; k < n; k++) {
            order[static_cast<size_t>(k)] = k;
            for (const zregion* r = pieces[k]; r; r = r->next)
                area[static_cast<size_t>(k)] += region_area(r);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&area](int a, int b) { return area[static_cast<size_t>(a)] > area[static_cast<size_t>(b)]; });
        std::vector<zregion*> sorted(static_cast<size_t>(n));
        for (int k = 0; k < n; k++)
            sorted[static_cast<size_t>(k)] = pieces[order[static_cast<size_t>(k)]];
        for (int k = 0; k < n; k++) {
            pieces[k] = sorted[static_cast<size_t>(k)];
            for (zregion* r = pieces[k]; r; r = r->next)
                r->group = static_cast<int16_t>(k);
        }
    }
    design->piece_regions = pieces;
    design->piece_count = n;
    design->tear_contours = tears;
    return design;
}

void folddesign_apply_contours(zdoc_tag* ws, zcontour* contours, zfold* dropped, zfolddesign* design)
{
    tearaway_pieces_find(ws, contours, dropped, design);
}

namespace {

// The unit left normal of the reference chain at the distance along it.
zcoord_tag left_normal_at(const zitem* reference, float along)
{
    const float len = itemlist_length(reference);
    zcoord_tag a, b;
    chain_point_at(reference, std::fmax(0.0f, along - 0.01f), &a);
    chain_point_at(reference, std::fmin(len, along + 0.01f), &b);
    const float d = dist(a, b);
    if (d <= 0)
        return {0, 0};
    return {-(b.y - a.y) / d, (b.x - a.x) / d};
}

zitem* straight(zcoord_tag a, zcoord_tag b, int16_t type)
{
    return item_new_line_typed(&a, &b, type, 0);
}

}  // namespace

zitem* chain_part_between(const zitem* chain, float d0, float d1)
{
    zitem* out = nullptr;
    float run = 0;
    for (const zitem* it = chain; it; it = it->link) {
        const float len = item_length(it);
        const float from = run, to = run + len;
        run = to;
        if (to <= d0 + tol || from >= d1 - tol)
            continue;
        zitem* c = item_copy(it);
        c->link = nullptr;
        if (d1 < to - tol) {
            zcoord_tag p;
            chain_point_at(it, d1 - from, &p);
            item_trim_at_point(1, &p, c);
        }
        if (d0 > from + tol) {
            zcoord_tag p;
            chain_point_at(it, d0 - from, &p);
            item_trim_at_point(2, &p, c);
        }
        itemlist_append(&out, c);
    }
    return out;
}

zitem* chain_bridge_offset(zitem** chain, const zitem* reference, int16_t code)
{
    if (!chain || !*chain)
        return nullptr;
    const bool single = !reference || reference->pointage == 3;
    zitem* middles = nullptr;
    std::vector<float> offsets;
    for (zitem* a = *chain; a && a->link; a = a->link) {
        zitem* b = a->link;
        zcoord_tag p = item_end_point_val(a), q = item_start_point_val(b);
        // A break is a pair whose ends do not coincide as points do (each
        // coordinate less than 0.005 apart), not one measured by distance.
        if (point_same(&p, &q))
            continue;
        zitem* bridge = nullptr;
        if (single) {
            bridge = straight(p, q, code);
            zitem* c = item_copy(bridge);
            c->link = nullptr;
            itemlist_append(&middles, c);
        } else {
            zcoord_tag fp, fq;
            float sp = 0, sq = 0;
            if (!chain_nearest_point(reference, &p, &fp, &sp) || !chain_nearest_point(reference, &q, &fq, &sq))
                continue;
            zcoord_tag np = left_normal_at(reference, sp), nq = left_normal_at(reference, sq);
            const float vp = (p.x - fp.x) * np.x + (p.y - fp.y) * np.y;
            const float vq = (q.x - fq.x) * nq.x + (q.y - fq.y) * nq.y;
            const float v = 0.5f * (vp + vq);
            if (std::fabs(sq - sp) < 1.0f) {
                // Too close along the reference: pushed apart to 1, the
                // break's ends following at their own offsets.
                const float shortage = 1.0f - std::fabs(sq - sp);
                const float dir = sq >= sp ? 1.0f : -1.0f;
                sp -= dir * shortage / 2;
                sq += dir * shortage / 2;
                chain_point_at_offset(reference, sp, vp, &p);
                chain_point_at_offset(reference, sq, vq, &q);
                // Arcs follow as lines do: an arc left at its old end would
                // leave a break before the bridge.
                if (a->kind == TLINE) {
                    item_end_point_set(a, p, false);
                    item_seg_recompute(a);
                }
                if (b->kind == TLINE) {
                    item_end_point_set(b, q, true);
                    item_seg_recompute(b);
                }
            }
            zcoord_tag pa, qa;
            chain_point_at_offset(reference, sp, v, &pa);
            chain_point_at_offset(reference, sq, v, &qa);
            if (dist(p, pa) > tol)
                itemlist_append(&bridge, straight(p, pa, 1));
            zitem* mid = straight(pa, qa, code);
            zitem* c = item_copy(mid);
            c->link = nullptr;
            itemlist_append(&middles, c);
            itemlist_append(&bridge, mid);
            if (dist(qa, q) > tol)
                itemlist_append(&bridge, straight(qa, q, 1));
            offsets.push_back(v);
        }
        zitem* last = bridge;
        while (last->link)
            last = last->link;
        last->link = b;
        a->link = bridge;
        a = last;
    }
    bool agree = itemlist_count(middles) >= 2;
    for (float v : offsets)
        agree = agree && std::fabs(v - offsets.front()) <= tol;
    if (!agree)
        itemlist_free(&middles);
    return middles;
}

void chain_extend_to_outline(const zitem* outline, const zitem* item, zitem** list)
{
    if (!outline || !item || !list || !*list)
        return;
    items_clip_by_region(const_cast<zitem*>(outline), nullptr, 0, 0, 0, list);
    if (!*list)
        return;
    const zcoord_tag s = item_start_point_val(item), e = item_end_point_val(item);
    if (dist_to(outline, s) > tol || dist_to(outline, e) > tol)
        return;
    // The points of the list nearest the outline in each half of it. Between
    // two straight items the nearest approach lies at an end of one of them:
    // the list's item ends, the feet of the outline's corners on the list and
    // the middle of the list are looked at, and stations along it for arcs.
    const float len = itemlist_length(*list);
    std::vector<float> stations;
    constexpr int steps = 64;
    for (int k = 0; k <= steps; k++)
        stations.push_back(len * k / steps);
    float run = 0;
    for (const zitem* it = *list; it; it = it->link) {
        run += item_length(it);
        stations.push_back(std::fmin(run, len));
    }
    for (const zitem* o = outline; o; o = o->link) {
        const zcoord_tag corner = item_start_point_val(o);
        zcoord_tag foot;
        float along = 0;
        if (chain_nearest_point(*list, &corner, &foot, &along))
            stations.push_back(std::fmax(0.0f, std::fmin(along, len)));
    }
    std::sort(stations.begin(), stations.end());
    float best[2] = {1e30f, 1e30f};
    float at[2] = {0, len};
    for (float d : stations) {
        zcoord_tag p;
        chain_point_at(*list, d, &p);
        const int half = d <= len / 2 ? 0 : 1;
        const float off = dist_to(outline, p);
        if (off < best[half]) {
            best[half] = off;
            at[half] = d;
        }
    }
    zitem* part = chain_part_between(*list, at[0], at[1]);
    if (!part)
        return;
    itemlist_free(list);
    *list = part;
    for (int end = 0; end < 2; end++) {
        zitem* last = *list;
        while (last->link)
            last = last->link;
        const zcoord_tag p = end == 0 ? item_start_point_val(*list) : item_end_point_val(last);
        zcoord_tag foot;
        float along = 0;
        if (!chain_nearest_point(outline, &p, &foot, &along) || dist(p, foot) <= tol)
            continue;
        if (end == 0) {
            zitem* l = straight(foot, p, 1);
            l->link = *list;
            *list = l;
        } else {
            last->link = straight(p, foot, 1);
        }
    }
}

void tear_line_to_outline(const zfolddesign* design, const zitem* item, zitem** list)
{
    if (!design || !item)
        return;
    zcoord_tag m;
    item_mid_point(item, &m);
    // The faces meeting at the item's middle, else the faces holding it.
    std::vector<const zface*> found;
    for (const zface* f = design->faces; f; f = f->next)
        if (f->outline && dist_to(f->outline, m) <= tol)
            found.push_back(f);
    for (const zface* f = design->faces; f && found.empty(); f = f->next)
        if (f->outline && extents_near(extent_of(f->outline), zsize_tag{m.x, m.x, m.y, m.y}, tol) &&
            locate_in_path(f->outline, m) == LOCATE_INSIDE)
            found.push_back(f);
    // Their outlines united bound the region: the lines the faces share
    // (the fold the item lies on) are no part of its outline.
    zitem* outline = nullptr;
    for (const zface* f : found) {
        if (!outline) {
            outline = itemlist_copy(f->outline);
            continue;
        }
        zloop* loops = nullptr;
        region_combine(outline, nullptr, itemlist_copy(f->outline), nullptr, REGION_OR, &loops);
        if (zitem* united = looplist_take_largest(&loops)) {
            itemlist_free(&outline);
            outline = united;
        }
    }
    if (outline)
        chain_extend_to_outline(outline, item, list);
    itemlist_free(&outline);
}

void tear_chains_drop_on_curved_folds(const zfolddesign* design, zcontour** chains)
{
    if (!design || !chains)
        return;
    for (zcontour* c = *chains; c;) {
        zcontour* next = c->next;
        bool drop = false;
        zcoord_tag mid{};
        if (c->items)
            chain_point_at(c->items, itemlist_length(c->items) / 2, &mid);
        for (const zfold* f = design->folds; f && !drop && c->items; f = f->next) {
            if (f->edge_kind != 2)
                continue;
            drop = dist_to(c->items, f->mid) < 0.25f;
            for (const zface* face : {f->face1, f->face2})
                if (!drop && face && face->outline)
                    drop = locate_in_path(face->outline, mid) == LOCATE_INSIDE;
        }
        if (drop) {
            contourlist_unlink(c, chains);
            itemlist_free(&c->items);
            contour_release(&c);
        }
        c = next;
    }
}

namespace {

zcoord_tag chain_start(const zitem* c)
{
    return item_start_point_val(c);
}

zcoord_tag chain_end(const zitem* c)
{
    const zitem* l = c;
    while (l->link)
        l = l->link;
    return item_end_point_val(l);
}

// The unit direction from p towards the point 1 along the chain, on its
// longer side of p.
bool direction_from(const zitem* chain, zcoord_tag p, zcoord_tag* dir)
{
    zcoord_tag foot;
    float along = 0;
    if (!chain || !chain_nearest_point(chain, &p, &foot, &along))
        return false;
    const float len = itemlist_length(chain);
    const float at = along > len - along ? along - 1.0f : along + 1.0f;
    zcoord_tag q;
    chain_point_at(chain, std::fmax(0.0f, std::fmin(len, at)), &q);
    const float d = dist(p, q);
    if (d <= 0)
        return false;
    *dir = {(q.x - p.x) / d, (q.y - p.y) / d};
    return true;
}

// Appends a straight connector of rule type 1 from a to b when they differ.
void connector_append(zitem** chain, zcoord_tag a, zcoord_tag b)
{
    if (dist(a, b) <= tol)
        return;
    zitem* l = item_new_line_typed(&a, &b, 1, 0);
    itemlist_append(chain, l);
}

}  // namespace

bool chains_turn_back(const zitem* r, const zitem* q, zcoord_tag p, float limit)
{
    zcoord_tag u{}, v{};
    if (!direction_from(r, p, &u) || !direction_from(q, p, &v))
        return false;
    return u.x * v.x + u.y * v.y < -limit;
}

zitem* contour_bridge(const zcontour* list, zcoord_tag a, zcoord_tag b)
{
    constexpr float reach = 2.0f;
    if (dist(a, b) < tol)
        return nullptr;
    std::vector<const zcontour*> pieces;
    for (const zcontour* c = list; c; c = c->next)
        if (c->items)
            pieces.push_back(c);
    std::vector<bool> used(pieces.size(), false), tried(pieces.size(), false);
    struct zstep {
        size_t piece;
        bool reversed;
        zcoord_tag from;
    };
    std::vector<zstep> path;
    zcoord_tag at = a;
    // Every piece is taken at most once and dropped at most once: the walk
    // ends after at most twice as many steps as there are pieces.
    for (size_t round = 0; round <= 2 * pieces.size() && dist(at, b) >= reach; round++) {
        size_t best = pieces.size();
        bool best_rev = false;
        float best_d = reach;
        for (size_t k = 0; k < pieces.size(); k++) {
            if (used[k] || tried[k])
                continue;
            const float ds = dist(at, chain_start(pieces[k]->items));
            const float de = dist(at, chain_end(pieces[k]->items));
            if (std::fmin(ds, de) < best_d) {
                best_d = std::fmin(ds, de);
                best = k;
                best_rev = de < ds;
            }
        }
        if (best == pieces.size()) {
            if (path.empty())
                return nullptr;
            used[path.back().piece] = false;
            tried[path.back().piece] = true;
            at = path.back().from;
            path.pop_back();
            continue;
        }
        used[best] = true;
        path.push_back({best, best_rev, at});
        at = best_rev ? chain_start(pieces[best]->items) : chain_end(pieces[best]->items);
    }
    if (dist(at, b) >= reach || path.empty())
        return nullptr;
    zitem* out = nullptr;
    zcoord_tag cur = a;
    for (const zstep& s : path) {
        zitem* piece = itemlist_copy(pieces[s.piece]->items);
        if (s.reversed)
            chain_reverse(&piece);
        connector_append(&out, cur, chain_start(piece));
        cur = chain_end(piece);
        itemlist_concat(piece, &out);
    }
    connector_append(&out, cur, b);
    return out;
}

void contours_close_paths(zcontour** spare, zcontour** contours)
{
    if (!contours)
        return;
    // Contours meeting end to end with nothing else there are joined where
    // they go straight on.
    bool joined = true;
    for (int pass = 0; joined && pass < 1000; pass++) {
        joined = false;
        for (zcontour* c = *contours; c && !joined; c = c->next) {
            if (!c->items || chain_is_closed(c->items))
                continue;
            for (int e = 0; e < 2 && !joined; e++) {
                const zcoord_tag p = e == 0 ? chain_start(c->items) : chain_end(c->items);
                zcontour* other = nullptr;
                int meeting = 0;
                for (zcontour* o = *contours; o; o = o->next)
                    if (o != c && o->items &&
                        (dist(p, chain_start(o->items)) <= tol || dist(p, chain_end(o->items)) <= tol)) {
                        meeting++;
                        other = o;
                    }
                if (meeting != 1 || chains_turn_back(c->items, other->items, p, 0.5f))
                    continue;
                zitem* tail = other->items;
                other->items = nullptr;
                // c runs to p, then the other chain from p on.
                if (e == 0)
                    chain_reverse(&c->items);
                if (dist(p, chain_start(tail)) > tol)
                    chain_reverse(&tail);
                itemlist_concat(tail, &c->items);
                contour_box_update(c);
                contourlist_remove(other, contours);
                contour_release(&other);
                joined = true;
            }
        }
    }
    // Gaps between contours are bridged through the spare pieces.
    std::vector<zcontour*> originals;
    for (zcontour* c = *contours; c; c = c->next)
        originals.push_back(c);
    for (zcontour* c : originals) {
        if (!c->items || chain_is_closed(c->items) || !spare || !*spare)
            continue;
        float best = 1e30f;
        zcoord_tag from{}, to{};
        for (zcontour* o : originals) {
            if (o == c || !o->items || chain_is_closed(o->items))
                continue;
            for (zcoord_tag p : {chain_start(c->items), chain_end(c->items)})
                for (zcoord_tag q : {chain_start(o->items), chain_end(o->items)})
                    if (dist(p, q) < best) {
                        best = dist(p, q);
                        from = p;
                        to = q;
                    }
        }
        if (best > 1e29f || best <= tol)
            continue;
        if (zitem* bridge = contour_bridge(*spare, from, to)) {
            zcontour* n = contour_new();
            n->items = bridge;
            contour_box_update(n);
            contourlist_append(n, contours);
        }
    }
    // Spare pieces whose both ends touch contour ends join the contours.
    for (zcontour* s = spare ? *spare : nullptr; s;) {
        zcontour* next = s->next;
        bool touch[2] = {false, false};
        if (s->items)
            for (const zcontour* c = *contours; c; c = c->next) {
                if (!c->items)
                    continue;
                for (int e = 0; e < 2; e++) {
                    const zcoord_tag p = e == 0 ? chain_start(s->items) : chain_end(s->items);
                    touch[e] = touch[e] || dist(p, chain_start(c->items)) <= tol || dist(p, chain_end(c->items)) <= tol;
                }
            }
        if (touch[0] && touch[1]) {
            contourlist_unlink(s, spare);
            contourlist_append(s, contours);
        }
        s = next;
    }
}

bool item_stretch_along(const zitem* j, const zitem* line, float len, float tol, float* from, float* to)
{
    const zcoord_tag js = item_start_point_val(j), je = item_end_point_val(j);
    zcoord_tag foot;
    float as = 0, ae = 0, os = 0, oe = 0;
    item_project_point(&js, line, &foot, &as, &os);
    item_project_point(&je, line, &foot, &ae, &oe);
    if (std::fabs(os) >= tol || std::fabs(oe) >= tol)
        return false;
    *from = std::fmax(0.0f, std::fmin(as, ae));
    *to = std::fmin(len, std::fmax(as, ae));
    return true;
}
