// Bundles of folds between the same two faces, and the small clean-ups of
// fold lines before the fold order is rebuilt. A bundle that is not aligned
// is locked: all its folds become non-hinges except the one kept.

#include "kernel/fold3d/fold_bundles.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_triangulate.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/collinear_sets.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/plane_vectors.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

// The two faces may come in either order, so a fold between A and B pairs with one between B and
// A.
bool same_pair(const zfold* a, const zfold* b)
{
    return (a->face1 == b->face1 && a->face2 == b->face2) || (a->face1 == b->face2 && a->face2 == b->face1);
}

// Falls back on the stored midpoint when the fold has no line; otherwise the point is measured at
// half the line's length, so on a bent line it lies on the line and not on the chord.
zcoord_tag half_point(const zfold* f)
{
    zcoord_tag p = f->mid;
    if (f->line_item) chain_point_at(f->line_item, itemlist_length(f->line_item) / 2.0f, &p);
    return p;
}

// The weight is plain length, except that an edge_kind 2 fold is marked down by the fourth power
// of chord over length and then halved. With length 10 and ends 8 apart, the ratio is 0.8 and the
// weight is 0.5 * 0.4096 * 10, about 2.05. A zero length returns before the division.
float fold_weight(const zfold* f)
{
    const float len = itemlist_length(f->line_item);
    if (f->edge_kind != 2 || len <= 0.0f) return len;
    const double q = point_distance(f->end1, f->end2) / len;
    return static_cast<float>(0.5 * q * q * q * q * len);
}

// A fold without a line gets type 0 here and so never counts as typed.
bool keeps_type(const zfold* f)
{
    const int t = f->line_item ? f->line_item->type : 0;
    return t == 2 || t == 8 || t == 223;
}

// Two tests with the signs dropped: c compares the directions of the two folds, d compares l's
// direction with the way from a, l's half point, to e's half point. Folds that are parallel but
// side by side pass the first and fail the second, so only folds lying roughly one behind the
// other count as aligned.
bool aligned(const zfold* l, const zfold* e, zcoord_tag a, zcoord_tag ul)
{
    const zcoord_tag ue = vec_unit({e->end2.x - e->end1.x, e->end2.y - e->end1.y});
    const zcoord_tag me = half_point(e);
    const zcoord_tag v = vec_unit({me.x - a.x, me.y - a.y});
    const float c = std::fabs(ul.x * ue.x + ul.y * ue.y);
    const float d = std::fabs(ul.x * v.x + ul.y * v.y);
    if (c < 0.707f || d < 0.84f) return false;
    // Between two folds neither of which is edge_kind 2, the limits tighten from about 45 and 33
    // degrees to about 18 and 11.
    if (l->edge_kind != 2 && e->edge_kind != 2 && (c < 0.95f || d < 0.98f)) return false;
    if (l->line_item && e->line_item && l->line_item->type == 3 && e->line_item->type == 3 && c < 0.9f) return false;
    return true;
}

// Clearing work_next after linking matters, because a fold put back may still carry a link from
// its earlier place in the list.
void worklist_append(zfolddesign* design, zfold* f)
{
    zfold** at = &design->fold_work;
    while (*at) at = &(*at)->work_next;
    *at = f;
    f->work_next = nullptr;
}

// A missing face counts as a sliver. A 10 by 0.2 strip has perimeter 20.4, and 2.04 exceeds its
// area of 2, so it is one; a 10 by 1 strip gives 2.2 against 10 and is not. The test depends on
// size too: a square with sides under 0.4 also qualifies.
bool face_is_sliver(const zface* f)
{
    if (!f) return true;
    return itemlist_length(f->outline) * 0.1 > std::fabs(path_signed_area(f->outline));
}

}  // namespace

// A typed fold wins outright only if it is the single one among first and the bundle. With none or
// several, the heaviest of all the folds is kept, typed or not, and on equal weight the earlier
// one stays because the comparison is strict.
zfold* foldbundle_keep(zfold* first, zfold* const* bundle, int n)
{
    int typed = keeps_type(first) ? 1 : 0;
    zfold* typed_fold = keeps_type(first) ? first : nullptr;
    for (int i = 0; i < n; i++)
        if (keeps_type(bundle[i])) {
            typed++;
            typed_fold = bundle[i];
        }
    if (typed == 1) return typed_fold;
    zfold* keep = first;
    float best = fold_weight(first);
    for (int i = 0; i < n; i++) {
        const float w = fold_weight(bundle[i]);
        if (w > best) {
            best = w;
            keep = bundle[i];
        }
    }
    return keep;
}

namespace {

zitem* last_item(zitem* c)
{
    while (c && c->link) c = c->link;
    return c;
}

// The tail is linked in, not copied, so the caller must not free it afterwards. An empty head
// simply becomes the tail.
void chain_join(zitem** head, zitem* tail)
{
    if (!tail) return;
    if (!*head)
        *head = tail;
    else
        last_item(*head)->link = tail;
}

zcoord_tag chain_first_point(const zitem* c) { return item_start_point_val(c); }
// The chain must not be empty, as the first link is read without a check.
zcoord_tag chain_last_point(const zitem* c)
{
    while (c->link) c = c->link;
    return item_end_point_val(c);
}

// Gives the position of the chain's point nearest to p, in the same measure that chain_point_at
// takes, so positions can be compared and turned back into points.
float along_of(const zitem* chain, zcoord_tag p)
{
    zcoord_tag foot{};
    float along = 0.0f;
    chain_nearest_point(chain, &p, &foot, &along);
    return along;
}

// The new loop takes over the items themselves; no copy is made.
zloop* loop_holding(zitem* items)
{
    zloop* lp = nullptr;
    loop_new(&lp);
    lp->items = items;
    return lp;
}

int fold_items_in(const zitem* c)
{
    int n = 0;
    for (; c; c = c->link)
        if (ruletype_is_fold(c->type)) n++;
    return n;
}

void move_item_end(zitem* it, zcoord_tag p, bool at_start)
{
    if (it->kind == TLINE)
        seg_move_end(at_start ? 0 : 1, &p, &item_as_line(it)->seg);
    else
        item_end_point_set(it, p, at_start);
}

zitem* straight_item(zcoord_tag a, zcoord_tag b, int16_t type)
{
    zitem* it = item_new_line(&a, &b);
    it->type = type;
    return it;
}

// The chain's stretch between two points on it (copies), running from the
// one nearer its start.
zitem* chain_stretch(const zitem* chain, zcoord_tag a, zcoord_tag b)
{
    // All cutting is done on a copy, so the caller's chain stays whole. The second cut searches
    // only what follows the first, hence a must come before b along the chain.
    zitem* copy = itemlist_copy(chain);
    zitem* rest = chain_split_at_point(&a, &copy);
    itemlist_free(&copy);
    zitem* after = chain_split_at_point(&b, &rest);
    itemlist_free(&after);
    return rest;
}

// A copy of the items replaces the chain's stretch between their ends.
void chain_replace_stretch(const zitem* items, zitem** chain)
{
    if (!items || !*chain) return;
    zitem* copy = itemlist_copy(items);
    zcoord_tag s = chain_first_point(copy), e = chain_last_point(copy);
    // Items whose ends are not both within 0.03 of the chain do not belong to it, and the chain is
    // left untouched.
    if (itemlist_min_dist(&s, *chain) > 0.03f || itemlist_min_dist(&e, *chain) > 0.03f) {
        itemlist_free(&copy);
        return;
    }
    // The copy must run the same way as the chain, or the cuts below would come in the wrong order
    // and the joined result would double back.
    if (along_of(*chain, s) > along_of(*chain, e)) {
        chain_reverse(&copy);
        std::swap(s, e);
    }
    // After the two cuts the chain holds only the part before s. The middle is dropped, and the
    // copy and the remainder are joined on behind. If nothing is left before s, the copy becomes
    // the new head.
    zitem* middle = chain_split_at_point(&s, chain);
    zitem* after = chain_split_at_point(&e, &middle);
    itemlist_free(&middle);
    chain_join(chain, copy);
    chain_join(chain, after);
}

// An empty list counts as matching.
bool items_all_type(const zloop* list, int16_t type)
{
    for (const zloop* lp = list; lp; lp = lp->next)
        for (const zitem* it = lp->items; it; it = it->link)
            if (it->type != type) return false;
    return true;
}

void looplist_join(zloop** list, zloop* more)
{
    zloop** at = list;
    while (*at) at = &(*at)->next;
    *at = more;
}

// Tries to merge the aligned bundle into l; false leaves every record as it was.
bool bundle_merge(zfolddesign* design, zfold* l, const std::vector<zfold*>& bundle)
{
    zface* f1 = l->face1;
    zface* f2 = l->face2;
    if (!f1->outline || !f2->outline || f1 == f2) return false;
    std::vector<zfold*> all{l};
    all.insert(all.end(), bundle.begin(), bundle.end());
    // Holes that touch the folds are taken out of both faces for the time being. On success they
    // move to l's side lists; on failure give_up hands them back.
    zloop* aside1 = loops_touching_folds(all.data(), static_cast<int>(all.size()), &f1->holes);
    zloop* aside2 = loops_touching_folds(all.data(), static_cast<int>(all.size()), &f2->holes);
    zitem* p1 = nullptr;
    zitem* p2 = nullptr;
    zloop* side1 = nullptr;
    zloop* side2 = nullptr;
    // Usable at any point before the folds are changed: it frees the working chains and side
    // pieces, whichever exist by then, and puts the holes set aside at the end of the faces' hole
    // lists.
    auto give_up = [&]() {
        itemlist_free(&p1);
        itemlist_free(&p2);
        looplist_free(&side1);
        looplist_free(&side2);
        looplist_join(&f1->holes, aside1);
        looplist_join(&f2->holes, aside2);
        return false;
    };
    const zcoord_tag a = half_point(l);
    if (itemlist_min_dist(&a, f1->outline) > 0.3f || itemlist_min_dist(&a, f2->outline) > 0.3f) return give_up();
    // The bundle's extreme ends along l.
    const zcoord_tag ul = vec_unit({l->end2.x - l->end1.x, l->end2.y - l->end1.y});
    // Each fold end is projected on l's direction, measured from l->end1, and the smallest and
    // largest positions win. With l from 0 to 10 and another fold from 12 to 20, j stays at 0 and
    // k becomes the end at 20. The start values of 0.005 either way keep j on l->end1 unless some
    // end lies clearly behind it.
    zcoord_tag j = l->end1, k = l->end1;
    float lo = -0.005f, hi = 0.005f;
    for (const zfold* f : all)
        for (zcoord_tag p : {f->end1, f->end2}) {
            const float t = (p.x - l->end1.x) * ul.x + (p.y - l->end1.y) * ul.y;
            if (t < lo) lo = t, j = p;
            if (t > hi) hi = t, k = p;
        }
    // No end lay more than the start margin ahead, so k is still l->end1 and would coincide with
    // the start; l's own far end is taken instead.
    if (hi < 0.005f + 1e-6f) k = l->end2;
    float fraction = 0.0f;
    zcoord_tag foot{};
    const zitem* nearest = itemlist_nearest_item(f1->outline, &a, &fraction, &foot);
    zcoord_tag d{};
    if (nearest) item_dir_at_param(nearest, fraction, &d);
    // Tells whether the first face's outline runs the same way as l near its half point. The cuts
    // below depend on it, because the stretch between two points of a closed outline differs with
    // the direction.
    const bool along1 = d.x * ul.x + d.y * ul.y >= 0.0f;
    // Both outlines must pass through both ends of the bundle.
    for (const zitem* o : {f1->outline, f2->outline})
        if (itemlist_min_dist(&j, o) > geom_tol || itemlist_min_dist(&k, o) > geom_tol) return give_up();
    // The second outline is cut the opposite way to the first, as the outlines of two faces
    // sharing an edge run against each other along it.
    p1 = along1 ? contour_cut_between(f1->outline, &j, &k) : contour_cut_between(f1->outline, &k, &j);
    p2 = along1 ? contour_cut_between(f2->outline, &k, &j) : contour_cut_between(f2->outline, &j, &k);
    if (!p1 || !p2) return give_up();
    // Once turned round, p2 runs between the same ends in the same sense as p1, which the item by
    // item comparison and the span positions rely on.
    chain_reverse(&p2);
    // Both chains get the folds' own items over their stretches, so where the folds lie the two
    // sides carry the same geometry.
    for (const zfold* f : all) {
        chain_splice_fold_items(f->line_item, &p1);
        chain_splice_fold_items(f->line_item, &p2);
    }
    bool departed = false;
    // The order matters: p1 is compared with p2 as cut, then p2 with the p1 that already has its
    // bridges.
    side1 = chain_bridge_departures(&p1, p2, &departed);
    side2 = chain_bridge_departures(&p2, p1, &departed);
    sidepieces_complete(&side1, p1, &side2);
    sidepieces_complete(&side2, p1, &side1);
    // A side piece holding two or more fold items stops the merge. This check has to stay ahead of
    // the releases below, since give_up cannot bring back a released fold.
    for (zloop* lists : {side1, side2})
        for (const zloop* lp = lists; lp; lp = lp->next)
            if (fold_items_in(lp->items) >= 2) return give_up();
    // The last chance to back out; from here on the fold records are changed. The points j and k
    // are copies, so they stay valid after the bundle's folds are released, and nothing below
    // reads those folds.
    if (!p1) return give_up();
    // Merged: the bundle's folds go, l takes the whole line.
    for (zfold* e : bundle) folddesign_fold_release(design, e);
    itemlist_free(&l->line_item);
    itemlist_free(&p2);
    chain_tidy(&p1);
    l->end1 = j;
    l->end2 = k;
    looplist_join(&side1, aside1);
    looplist_join(&side2, aside2);
    looplist_free(&l->side_list1);
    looplist_free(&l->side_list2);
    l->side_list1 = side1;
    l->side_list2 = side2;
    l->side_face1 = f1;
    l->side_face2 = f2;
    l->outline_first = 0;
    // Set only when the first outline runs against l, its side pieces are all of type 1 and the
    // merged line has no item of type 103. An empty side list passes the type test.
    if (!along1 && items_all_type(side1, 1) && !itemlist_has_type(p1, 103)) l->outline_first = 1;
    chain_trim_end_stubs(&p1);
    itemlist_flat_arcs_to_lines(p1);
    l->line_item = p1;
    l->dir = ul;
    fold_set_ends(l);
    const float len = itemlist_length(p1);
    chain_point_at(p1, len / 2.0f, &l->mid);
    // A line clearly longer than its chord is marked as edge_kind 2. For a chord of 100 the limit
    // is 100.02. A shorter line leaves the old value standing.
    if (len > point_distance(l->end1, l->end2) * 1.0001f + 0.01f) l->edge_kind = 2;
    return true;
}

// Rebuilds the design's main list and its count from the work list, in that order. A fold missing
// from the work list drops out of the main list, so the work list must be complete before the
// call.
void relink_folds_from_work(zfolddesign* design)
{
    zfold** at = &design->folds;
    int n = 0;
    for (zfold* f = design->fold_work; f; f = f->work_next, n++) {
        *at = f;
        at = &f->next;
    }
    *at = nullptr;
    design->nfolds = static_cast<int16_t>(n);
}

}  // namespace

// Moves loops from the given list to the returned one when their first point is within 0.01 of one
// of the folds. Only that point is tested, and loops without items stay where they are. The caller
// owns the returned loops.
zloop* loops_touching_folds(zfold* const* folds, int n, zloop** list)
{
    zloop* out = nullptr;
    for (zloop** at = list; *at;) {
        zloop* lp = *at;
        bool touches = false;
        if (lp->items) {
            const zcoord_tag s = chain_first_point(lp->items);
            for (int i = 0; i < n && !touches; i++) touches = itemlist_min_dist(&s, folds[i]->line_item) <= 0.01f;
        }
        if (!touches) {
            at = &lp->next;
            continue;
        }
        *at = lp->next;
        lp->next = nullptr;
        looplist_append(lp, &out);
    }
    return out;
}

void chain_splice_fold_items(const zitem* fold_items, zitem** chain)
{
    // Loops the hook takes out of the chain are kept apart while the stretch is replaced and put
    // back after it, since the replacement frees whatever lies in the stretch. Without a hook
    // there are none to put back.
    zloop* loops = fold_build_hooks.extract_loops ? fold_build_hooks.extract_loops(chain, true, true) : nullptr;
    chain_replace_stretch(fold_items, chain);
    chain_put_loops(&loops, chain);
}

// Finds the runs of items where the chain leaves the other one, cuts each run out as a loop of its
// own and closes the gap with a bridge item. Returns the loops, owned by the caller. The departed
// flag is only ever raised, so one flag can serve several calls but must start false.
zloop* chain_bridge_departures(zitem** chain, const zitem* other, bool* departed)
{
    itemlist_drop_type(99, chain);
    chain_join_collinear_lines(chain);
    if (!*chain) return nullptr;
    // Items of type 1 never count as shared, so an end item of that type would be taken for a
    // departure. Changing the end types to 2 lets them be judged by position.
    if ((*chain)->type == 1) (*chain)->type = 2;
    zitem* tail = last_item(*chain);
    if (tail->type == 1) tail->type = 2;
    // With a single item on either side there is nothing to compare, and the chain stays as it is.
    if (!(*chain)->link || !other || !other->link) return nullptr;
    // Only the midpoint is tested, since the ends of a departing item may still touch the other
    // chain.
    auto shared = [&](const zitem* it) {
        if (it->type == 1 || it->type == 261) return false;
        zcoord_tag m{};
        item_mid_point(it, &m);
        return itemlist_min_dist(&m, other) < 0.03f;
    };
    zloop* runs = nullptr;
    zitem* before = nullptr;
    for (zitem* it = *chain; it;) {
        if (shared(it)) {
            before = it;
            it = it->link;
            continue;
        }
        zitem* run_last = it;
        while (run_last->link && !shared(run_last->link)) run_last = run_last->link;
        zitem* after = run_last->link;
        // The bridge spans from the last shared item to the next one. At either end of the chain,
        // where there is no neighbour, the run's own outer end is used.
        const zcoord_tag p = before ? item_end_point_val(before) : item_start_point_val(it);
        const zcoord_tag q = after ? item_start_point_val(after) : item_end_point_val(run_last);
        zitem* bridge = nullptr;
        // If the neighbours already meet within 0.005, the run is taken out and nothing is put in
        // its place.
        if (point_distance(p, q) > 0.005f) {
            const zitem* model = before ? before : it;
            zgeomline_tag seg{};
            seg_set_line(&seg, &p, &q);
            if (before && after) {
                zitem* b1 = item_copy(before);
                zitem* a1 = item_copy(after);
                zgeomline_tag arc{};
                chains_bridge(b1, a1, &arc);
                // The arc that continues both neighbours is used unless it turns through more than
                // a quarter circle, in which case the straight segment stays.
                if (!(arc.radius > 0.0f && std::fabs(arc.sweep) > geom_pi / 2)) seg = arc;
                item_free(&b1);
                item_free(&a1);
            }
            // Copying a line item keeps its other attributes with the new segment. Any other kind
            // of item cannot take a segment, so only its type is carried over to a straight line.
            if (model->kind == TLINE) {
                bridge = item_copy(model);
                item_as_line(bridge)->seg = seg;
            } else {
                bridge = straight_item(p, q, model->type);
            }
            // For a run that starts with a fold item, the bridge gets type 0 and stores how many
            // lines the run breaks into, at most 50: a run of 14 lines stores 14, one of 70 stores
            // 50. The copy exists only for this count. Other runs store 255.
            if (ruletype_is_fold(it->type)) {
                zitem* copy = nullptr;
                for (const zitem* r = it; r != after; r = r->link) itemlist_append(&copy, item_copy(r));
                itemlist_arcs_to_lines_ex(&copy, 0.0f, 0.5f);
                int n = 0;
                for (const zitem* r = copy; r; r = r->link) n++;
                itemlist_free(&copy);
                bridge->type = 0;
                bridge->pointage = static_cast<int16_t>(n < 50 ? n : 50);
            } else {
                bridge->pointage = 255;
            }
        }
        // The run leaves the chain as a side piece; the bridge takes its place.
        run_last->link = nullptr;
        if (before)
            before->link = bridge ? bridge : after;
        else
            *chain = bridge ? bridge : after;
        if (bridge) bridge->link = after;
        looplist_append(loop_holding(it), &runs);
        *departed = true;
        before = bridge ? bridge : before;
        it = after;
    }
    return runs;
}

// Gives each open run on one side a counterpart on the other. If a run spans 10 to 14 along the
// merged line and the other side has one from 10.03 to 13.98, they match within 0.06. If it has
// only one from 11 to 12, a copy of the merged line from 10 to 14 is added there, with that run
// spliced in.
void sidepieces_complete(zloop** runs, const zitem* merged, zloop** other)
{
    if (!merged) return;
    // The other side's runs are noted before any are added, so pieces made in this call are not
    // mistaken for original runs.
    std::vector<std::pair<float, float>> spans_other;
    std::vector<zloop*> originals;
    for (zloop* q = *other; q; q = q->next) {
        if (!q->items) continue;
        const float a = along_of(merged, chain_first_point(q->items));
        const float b = along_of(merged, chain_last_point(q->items));
        spans_other.push_back({std::fmin(a, b), std::fmax(a, b)});
        originals.push_back(q);
    }
    for (const zloop* r = *runs; r; r = r->next) {
        if (!r->items) continue;
        const zcoord_tag rs = chain_first_point(r->items), re = chain_last_point(r->items);
        // A run that closes on itself spans nothing along the line and needs no counterpart.
        if (point_distance(rs, re) <= 0.005f) continue;
        const float a = along_of(merged, rs), b = along_of(merged, re);
        const float lo = std::fmin(a, b), hi = std::fmax(a, b);
        bool matched = false;
        for (const auto& sp : spans_other)
            matched = matched || (std::fabs(sp.first - lo) <= 0.06f && std::fabs(sp.second - hi) <= 0.06f);
        if (matched) continue;
        zcoord_tag p0{}, p1{};
        chain_point_at(merged, lo, &p0);
        chain_point_at(merged, hi, &p1);
        zitem* stretch = chain_stretch(merged, p0, p1);
        // The other side's runs inside the span, in order of position.
        std::vector<std::pair<float, const zitem*>> inside;
        for (size_t i = 0; i < originals.size(); i++)
            if (spans_other[i].first >= lo - 0.005f && spans_other[i].second <= hi + 0.005f)
                inside.push_back({spans_other[i].first, originals[i]->items});
        std::sort(inside.begin(), inside.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& in : inside) chain_replace_stretch(in.second, &stretch);
        if (stretch) looplist_append(loop_holding(stretch), other);
    }
}

void chain_trim_end_stubs(zitem** chain)
{
    // A stub is a type 1 or 261 item shorter than 0.5, of another type than its neighbour, whose
    // free end lies more than 0.01 off the neighbour's line. One that merely continues the
    // neighbour stays.
    auto stub = [](const zitem* it, const zitem* neighbour, zcoord_tag far) {
        if ((it->type != 1 && it->type != 261) || it->type == neighbour->type || item_length(it) >= 0.5f)
            return false;
        zcoord_tag foot{};
        float along = 0.0f, off = 0.0f;
        item_project_point(&far, neighbour, &foot, &along, &off);
        return std::fabs(off) > 0.01f;
    };
    zitem* first = *chain;
    if (first && first->link && stub(first, first->link, item_start_point_val(first))) {
        *chain = first->link;
        first->link = nullptr;
        item_free(&first);
    }
    // The search for the second last item starts from the possibly new head. A chain of one item
    // gives no prev, so the last item is never removed.
    zitem* prev = nullptr;
    for (zitem* it = *chain; it && it->link; it = it->link) prev = it;
    if (prev && stub(prev->link, prev, item_end_point_val(prev->link))) {
        zitem* last = prev->link;
        prev->link = nullptr;
        item_free(&last);
    }
}

// Replaces a five-item notch of fixed proportions by one straight line between its ends. Even when
// it returns false, tiny end items may already have been removed, but the piece stays a valid
// chain with the same end points.
bool sidepiece_notch_to_line(zitem** piece)
{
    std::vector<zitem*> v = itemlist_to_vector(*piece);
    if (v.size() < 5 || v.size() > 7) return false;
    if (item_length(v.front()) < 0.028f) {
        // The neighbour is stretched to the outer end before the tiny item goes, so the piece
        // keeps its end points.
        move_item_end(v[1], item_start_point_val(v[0]), true);
        item_free(&v[0]);
        v.erase(v.begin());
    }
    if (item_length(v.back()) < 0.028f) {
        move_item_end(v[v.size() - 2], item_end_point_val(v.back()), false);
        item_free(&v.back());
        v.pop_back();
    }
    *piece = itemlist_from_vector(v);
    if (v.size() != 5) return false;
    zcoord_tag pt[6];
    for (int i = 0; i < 5; i++) pt[i] = item_start_point_val(v[i]);
    pt[5] = item_end_point_val(v[4]);
    const float w = point_distance(pt[2], pt[1]);
    if (w <= 0.0f) return false;
    // The side from the second to the third point must stand square to the line joining the ends;
    // u1 and u2 then span the frame in which the expected corners are built.
    const zcoord_tag u1 = vec_unit({pt[5].x - pt[0].x, pt[5].y - pt[0].y});
    const zcoord_tag u2 = vec_unit({pt[2].x - pt[1].x, pt[2].y - pt[1].y});
    if (std::fabs(u1.x * u2.x + u1.y * u2.y) >= 0.001f) return false;
    // With w = 0.7, h is 0.3. For ends at (0,0) and (1,0) and u2 pointing up, the expected corners
    // are x = (-0.7, 0.3), y = (1.7, 0.3) and z = (1.7, 1.0). Each must match the real one within
    // 0.025.
    const float h = 0.3f / 0.7f * w;
    const zcoord_tag x{pt[0].x - w * u1.x + h * u2.x, pt[0].y - w * u1.y + h * u2.y};
    const zcoord_tag y{pt[5].x + w * u1.x + h * u2.x, pt[5].y + w * u1.y + h * u2.y};
    const zcoord_tag z{y.x + w * u2.x, y.y + w * u2.y};
    if (point_distance(x, pt[1]) > 0.025f || point_distance(y, pt[4]) > 0.025f || point_distance(z, pt[3]) > 0.025f)
        return false;
    // The type is read first because the next line frees the items.
    const int16_t type = v[0]->type;
    itemlist_free(piece);
    *piece = straight_item(pt[0], pt[5], type);
    return true;
}

// Looks for places where the piece comes back to within 0.05 of its own start or end, cuts there
// and keeps the longest part. A piece with no such place is tried as a notch instead. False means
// that the piece is empty or was not recognised.
bool sidepiece_simplify(zitem** piece)
{
    if (!*piece) return false;
    const float len = itemlist_length(*piece);
    const zcoord_tag st = chain_first_point(*piece), en = chain_last_point(*piece);
    struct Note {
        zcoord_tag p;
        int side;
        float d;
    };
    std::vector<Note> notes;
    float t = 0.0f;
    for (const zitem* it = *piece; it; it = it->link) {
        t += item_length(it);
        // Item ends within 1.0 of either end, measured along the piece, are naturally close to it
        // and are ignored. A piece no longer than 2.0 therefore never gets a note.
        if (!(t > 1.0f && t < len - 1.0f)) continue;
        const zcoord_tag p = item_end_point_val(it);
        for (int side : {1, 2}) {
            const float d = point_distance(p, side == 1 ? st : en);
            if (d > 0.05f) continue;
            // Successive notes for the same end are one visit, of which only the closest point is
            // kept.
            if (!notes.empty() && notes.back().side == side) {
                if (d < notes.back().d) notes.back() = {p, side, d};
            } else {
                notes.push_back({p, side, d});
            }
        }
    }
    if (notes.empty()) return sidepiece_notch_to_line(piece);
    // Cut at the noted points; the longest part stays, joined to both ends.
    std::vector<zitem*> parts;
    zitem* rest = *piece;
    *piece = nullptr;
    // The notes were taken in walking order, so each cut can work on the remainder of the one
    // before.
    for (Note& n : notes) {
        zitem* after = chain_split_at_point(&n.p, &rest);
        parts.push_back(rest);
        rest = after;
    }
    parts.push_back(rest);
    if (parts.size() < 2) {
        *piece = parts.empty() ? nullptr : parts[0];
        return true;
    }
    size_t best = 0;
    for (size_t i = 1; i < parts.size(); i++)
        if (itemlist_length(parts[i]) > itemlist_length(parts[best])) best = i;
    zitem* keep = parts[best];
    for (size_t i = 0; i < parts.size(); i++)
        if (i != best) itemlist_free(&parts[i]);
    if (keep) {
        // The kept part may run either way; it is turned so that its first point faces the piece's
        // start, otherwise the joining lines would cross over.
        if (point_distance(chain_first_point(keep), en) < point_distance(chain_first_point(keep), st))
            chain_reverse(&keep);
        const int16_t type = keep->type;
        const zcoord_tag ks = chain_first_point(keep), ke = chain_last_point(keep);
        // Short lines tie the kept part to the original ends, which must not move because the
        // piece is later fitted into the face outlines there. Where the ends already coincide, the
        // tiny line is dropped again.
        zitem* out = straight_item(st, ks, type);
        chain_join(&out, keep);
        chain_join(&out, straight_item(ke, en, type));
        itemlist_drop_tiny(&out);
        *piece = out;
    }
    return true;
}

void face_outline_insert_piece(zdoc_tag* doc, zfolddesign* design, const zitem* piece, zcoord_tag r, zcoord_tag s,
                               zface* face)
{
    (void)design;
    if (!piece || !face || !face->outline) return;
    const zitem* o = face->outline;
    const zcoord_tag ps = chain_first_point(piece), pe = chain_last_point(piece);
    // All four points must lie on this outline, or the face is left alone. That lets the caller
    // offer the same piece to both faces.
    for (zcoord_tag p : {r, s, ps, pe})
        if (itemlist_min_dist(&p, o) > 0.005f) return;
    // The outline from the piece's start round to it again, forwards or backwards.
    // The stretch to replace is the one from the piece's start to its end that
    // holds r and s, found by trying both ways round: choosing the direction by
    // which of the two ends comes first along the outline would depend on where
    // the closed outline happens to begin, and a stretch running over that
    // point would then never be found and the piece never inserted.
    zitem* rotated = contour_cut_between(o, &ps, &ps);
    if (!rotated) return;
    zitem* middle = nullptr;
    zitem* after = nullptr;
    bool reversed = false;
    for (int pass = 0; pass < 2 && !middle; pass++) {
        if (pass == 1) {
            chain_reverse(&rotated);
            reversed = true;
        }
        // Each pass cuts a fresh copy, because the split consumes it and the second pass needs the
        // whole outline again.
        zitem* before = itemlist_copy(rotated);
        zitem* rest = chain_split_at_point(&pe, &before);
        if (before && itemlist_min_dist(&r, before) <= 0.005f && itemlist_min_dist(&s, before) <= 0.005f) {
            middle = before;
            after = rest;
        } else {
            itemlist_free(&before);
            itemlist_free(&rest);
        }
    }
    itemlist_free(&rotated);
    if (!middle) return;
    // The old stretch served only to show that a direction was found; the piece takes its place.
    itemlist_free(&middle);
    zitem* loop = chain_cut_marked_loop(&after);
    // The outline gets a copy, so the side list still owns the piece.
    zitem* outline = itemlist_copy(piece);
    chain_join(&outline, after);
    chain_join(&outline, loop);
    // If the second pass succeeded, the new outline was built backwards and is turned to the
    // face's original direction.
    if (reversed) chain_reverse(&outline);
    face_outline_replace(doc, face, outline);
}

void fold_insert_side_pieces(zdoc_tag* doc, zfolddesign* design, zfold* fold, zloop* list)
{
    for (zloop* lp = list; lp; lp = lp->next) {
        if (!lp->items) continue;
        const float len = itemlist_length(lp->items);
        // The two points are taken before the piece is simplified. They lie on the old path, which
        // the face outlines still follow, and so tell which way round the outline is to be
        // replaced.
        zcoord_tag r{}, s{};
        chain_point_at(lp->items, 0.4f * len, &r);
        chain_point_at(lp->items, 0.6f * len, &s);
        if (!sidepiece_simplify(&lp->items)) continue;
        for (zface* face : {fold->face1, fold->face2})
            if (face) face_outline_insert_piece(doc, design, lp->items, r, s, face);
    }
}

void fold_settle_side_lists(zdoc_tag* doc, zfolddesign* design, zfold* fold)
{
    if (!fold->line_item) return;
    zsize_tag line_box{};
    itemlist_extent(fold->line_item, &line_box);
    for (zloop** list : {&fold->side_list1, &fold->side_list2}) {
        for (zloop** at = list; *at;) {
            zloop* lp = *at;
            bool keep = false;
            if (lp->items) {
                zsize_tag box{};
                itemlist_extent(lp->items, &box);
                const zcoord_tag s = chain_first_point(lp->items), e = chain_last_point(lp->items);
                const bool open = point_distance(s, e) > 0.005f;
                // A piece stays if its box meets the line's box within 0.02 and it is either open
                // or, when closed, starts on the line.
                keep = extent_overlap_tol(&box, &line_box, 0.02f) &&
                       (open || itemlist_min_dist(&s, fold->line_item) <= 0.02f);
            }
            if (keep) {
                at = &lp->next;
                continue;
            }
            *at = lp->next;
            lp->next = nullptr;
            loop_free(&lp);
        }
        // Joins pieces that meet end to start. No piece is reversed, so two starts or two ends
        // that meet stay apart, and each piece takes in at most one other on its turn. Loops with
        // a tree are left out.
        for (zloop* lp = *list; lp; lp = lp->next) {
            if (!lp->items || lp->tree) continue;
            for (zloop** at = &lp->next; *at; at = &(*at)->next) {
                zloop* q = *at;
                if (!q->items || q->tree) continue;
                const zcoord_tag ls = chain_first_point(lp->items), le = chain_last_point(lp->items);
                const zcoord_tag qs = chain_first_point(q->items), qe = chain_last_point(q->items);
                auto meet = [](zcoord_tag a, zcoord_tag b) {
                    return std::fabs(a.x - b.x) <= 0.005f && std::fabs(a.y - b.y) <= 0.005f;
                };
                if (meet(qs, le)) {
                    chain_join(&lp->items, q->items);
                } else if (meet(qe, ls)) {
                    chain_join(&q->items, lp->items);
                    lp->items = q->items;
                } else {
                    continue;
                }
                // The items now belong to lp, so q must let go of them before it is freed.
                q->items = nullptr;
                *at = q->next;
                q->next = nullptr;
                loop_free(&q);
                break;
            }
        }
        for (zloop* lp = *list; lp; lp = lp->next)
            if (lp->items && !lp->tree) itemlist_arcs_to_lines_ex(&lp->items, 0.0f, 0.5f);
        fold_insert_side_pieces(doc, design, fold, *list);
    }
}

// Takes each fold with its later partners between the same faces, then locks the bundle if it is
// not aligned or tries to merge it if it is. The main fold list is rebuilt from the work list only
// when a merge took place.
void folddesign_merge_parallel_folds(zdoc_tag* doc, zfolddesign* design)
{
    int n = 0;
    for (zfold* f = design->fold_work; f; f = f->work_next) n++;
    if (n < 2 || design->bend_meshes_on) return;
    bool merged_any = false;
    for (zfold* l = design->fold_work; l; l = l->work_next) {
        if (!l->face1 || !l->face2 || l->hinge_state == 1) continue;
        std::vector<zfold*> bundle;
        // Partners are unlinked from the work list while the bundle is handled. Folds before l
        // were dealt with on their own turn, so only those behind it are searched.
        for (zfold** at = &l->work_next; *at;) {
            zfold* f = *at;
            if (f->hinge_state != 1 && same_pair(l, f)) {
                *at = f->work_next;
                f->work_next = nullptr;
                bundle.push_back(f);
            } else {
                at = &f->work_next;
            }
        }
        if (bundle.empty()) continue;
        const zcoord_tag a = half_point(l);
        const zcoord_tag ul = vec_unit({l->end2.x - l->end1.x, l->end2.y - l->end1.y});
        bool all_aligned = true;
        for (zfold* e : bundle) all_aligned = all_aligned && aligned(l, e, a, ul);
        if (!all_aligned) {
            for (zfold* e : bundle) {
                e->hinge_state = 1;
                e->no_hinge = 1;
            }
            // Every fold is locked first and the chosen one is then released from the lock, which
            // works alike whether that is l or one of the bundle.
            l->hinge_state = 1;
            l->no_hinge = 1;
            zfold* keep = foldbundle_keep(l, bundle.data(), static_cast<int>(bundle.size()));
            keep->hinge_state = 0;
            keep->no_hinge = 0;
        } else if (bundle_merge(design, l, bundle)) {
            // The merged folds were released and must not go back on the work list.
            merged_any = true;
            continue;
        }
        // Locked or unmerged folds return at the end of the list. The outer loop reaches them
        // again, so folds left over from a failed merge can still be merged among themselves.
        for (zfold* e : bundle) worklist_append(design, e);
    }
    // Only a merge makes this necessary. The main list must match the work list before the folds
    // are straightened, and again after the sliver step, which can release more folds; the side
    // pieces are settled last, on the folds that remain.
    if (merged_any) {
        relink_folds_from_work(design);
        folds_straighten(design, 2);
        folddesign_worklist_reset(design);
        folddesign_drop_sliver_overlaps(design);
        relink_folds_from_work(design);
        for (zfold* f = design->fold_work; f; f = f->work_next) fold_settle_side_lists(doc, design, f);
    }
    folds_remove_kinks(design);
}

// For each pair of folds where the shorter one's midpoint is within 0.1 of the longer one's line,
// the shorter is released if any of the four faces is a sliver. On equal length the earlier fold
// counts as the shorter.
void folddesign_drop_sliver_overlaps(zfolddesign* design)
{
    std::vector<zfold*> marked;
    for (zfold* p = design->fold_work; p; p = p->work_next)
        for (zfold* r = p->work_next; r; r = r->work_next) {
            const bool p_shorter = itemlist_length(p->line_item) <= itemlist_length(r->line_item);
            zfold* s = p_shorter ? p : r;
            const zfold* l = p_shorter ? r : p;
            if (!(itemlist_min_dist(&s->mid, l->line_item) <= 0.1f)) continue;
            if (face_is_sliver(p->face1) || face_is_sliver(p->face2) || face_is_sliver(r->face1) ||
                face_is_sliver(r->face2)) {
                // One fold can be the shorter in several pairs, but may be released only once.
                // Releasing waits until the walk is over, as both loops still follow the folds'
                // links.
                bool seen = false;
                for (zfold* m : marked) seen = seen || m == s;
                if (!seen) marked.push_back(s);
            }
        }
    for (zfold* f : marked) folddesign_fold_release(design, f);
}

void folds_remove_kinks(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next) {
        if (!f->line_item || !f->line_item->link) continue;
        std::vector<zitem*> marks;
        for (zitem* a = f->line_item; a && a->link; a = a->link) {
            zitem* b = a->link;
            if (!(item_pair_turn_dot(a, b) < 0.7f)) continue;
            const float la = item_length(a), lb = item_length(b);
            // The item must be at most a third of the next one and short as well. Lengths 2 and 10
            // give min(6, 4) = 4 and mark it; 4 and 20 give min(12, 8) = 8 and leave it.
            if (3.0f * la <= lb && std::fmin(3.0f * la, 0.4f * lb) <= 5.0f) marks.push_back(a);
        }
        for (zitem* m : marks) {
            // The first item is never removed, since it has no predecessor to close the gap.
            if (m == f->line_item) continue;
            zitem* prev = f->line_item;
            while (prev && prev->link != m) prev = prev->link;
            if (!prev) continue;
            zitem* next = m->link;
            // Both neighbours are drawn to the middle of the removed item so the line stays
            // connected: if it ran from (10,0) to (10,1), they now meet at (10,0.5). The point
            // must be read before the item is freed.
            zcoord_tag at;
            if (next)
                item_mid_point(m, &at);
            else
                item_end_point(m, &at);
            // The item is bypassed and its own link cleared before the free, which would otherwise
            // take the rest of the line with it.
            prev->link = next;
            m->link = nullptr;
            itemlist_free(&m);
            // A bezier neighbour is moved to the joint as well.
            if (prev->kind == TLINE)
                seg_move_end(1, &at, &item_as_line(prev)->seg);
            else
                item_end_point_set(prev, at, false);
            if (next && next->kind == TLINE)
                seg_move_end(0, &at, &item_as_line(next)->seg);
            else if (next)
                item_end_point_set(next, at, true);
        }
    }
}
