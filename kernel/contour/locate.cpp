// Point location against the outline of an item tree and interior points.
// A location sums the turning angle of the outline seen from the point, run
// by run where the outline breaks; subtrees whose boxes stay clear of the
// point's tolerance box are replaced by one chord, so only the items near the
// point are looked at closely. Interior points come from scan lines laid
// across the outline's box.

#include "kernel/contour/locate.h"

#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/zstate.h"

namespace {

// Decides where points, chains and loops lie relative to an outline, and finds points inside it. A
// single location walks the tree and splits it into runs as it goes; repeated ones first build a
// zlocateprep, use it for many points and then release it. Both ways feed one zlocatectx, end each
// run with locate_winding_end and let locate_finish turn the summed angle into a code. An unbroken
// outline is read from the caller's own tree, so that tree must stay alive and unchanged while a
// preparation is in use.
constexpr float ray_tolerance = 0.01f;          // scan and crossing tolerance of the ray to the right
constexpr float column_tolerance = 0.01f;       // scan tolerance of the vertical trial columns
constexpr int interior_columns_max = 30;        // trial columns of the interior-point search
constexpr float interior_clearance = 0.02f;     // wanted distance of an interior point from its chain

// Strict comparisons make a box that just touches the tolerance box count as near, so its items
// are still looked at one by one.
bool box_outside(const zsize_tag& b, const zlocatectx* ctx)
{
    return b.xmin > ctx->xmax || b.xmax < ctx->xmin || b.ymin > ctx->ymax || b.ymax < ctx->ymin;
}

const zitem* first_leaf_item(const zitemtree* node)
{
    while (node != nullptr && node->kind != TREE_LEAF) node = node->left;
    return node != nullptr ? node->item : nullptr;
}

// Unlike the walk to the first leaf, this one falls back to the left child, since a node may have
// its right slot empty.
const zitem* last_leaf_item(const zitemtree* node)
{
    while (node != nullptr && node->kind != TREE_LEAF) node = node->right != nullptr ? node->right : node->left;
    return node != nullptr ? node->item : nullptr;
}

// Walks the subtree into the context's winding run: far subtrees as one
// chord from their first start to their last end, near leaves' items read
// in place.
void locate_wind_near(const zitemtree* node, zlocatectx* ctx)
{
    if (node == nullptr) return;
    // A connected run inside a box that does not hold the point cannot turn around it, so its
    // angle depends on its two ends alone. This holds only without gaps, which is why broken
    // outlines are split into runs before they get here.
    if (box_outside(node->extent, ctx)) {
        const zitem* f = first_leaf_item(node);
        const zitem* l = last_leaf_item(node);
        if (f == nullptr || l == nullptr || !item_is_curve(f) || !item_is_curve(l)) return;
        const zcoord_tag s = item_start_point_val(f);
        const zcoord_tag e = item_end_point_val(l);
        // A far subtree that closes on itself adds no net turn.
        if (point_same(&s, &e)) return;
        locate_winding_chord(ctx, s, e);
        return;
    }
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr && item_is_curve(node->item)) locate_winding_item(ctx, node->item);
        return;
    }
    locate_wind_near(node->left, ctx);
    locate_wind_near(node->right, ctx);
}

// Ends of a curve item, lines and arcs read directly.
inline zcoord_tag start_of(const zitem* it)
{
    return it->kind == TLINE ? item_as_line(it)->seg.start : item_start_point_val(it);
}

inline zcoord_tag end_of(const zitem* it)
{
    return it->kind == TLINE ? item_as_line(it)->seg.end : item_end_point_val(it);
}

// Appends the curve items with running numbers from..to-1 (in line order).
void run_items(const zitemtree* node, int from, int to, int* index, zitem** head, zitem** tail)
{
    // The index counts curve items alone, just as runs_walk does, so the numbers of both walks
    // agree. With from 3 and to 5 the items numbered 3 and 4 are copied, and the walk stops after
    // them.
    if (node == nullptr || *index >= to) return;
    if (node->kind != TREE_LEAF) {
        run_items(node->left, from, to, index, head, tail);
        run_items(node->right, from, to, index, head, tail);
        return;
    }
    const zitem* it = node->item;
    if (it == nullptr || !item_is_curve(it)) return;
    if (*index >= from) itemlist_append_tail(item_copy(it), head, tail);
    ++*index;
}

// The winding of one run of items (copies gathered through a temporary tree).
void locate_run(const zitemtree* root, int from, int to, zlocatectx* ctx)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    int index = 0;
    run_items(root, from, to, &index, &head, &tail);
    zitemtree* tree = nullptr;
    // The copies pass into the temporary tree, and freeing that tree is the one release they get
    // here.
    chain_to_temp_tree(head, &tree);
    locate_wind_near(tree, ctx);
    itemtree_free(&tree);
    locate_winding_end(ctx);
}

// The walk that cuts the outline into runs: only the running numbers of the
// items where runs begin are kept, the items of a run are gathered again
// when it ends (outlines without breaks never copy anything).
struct zrunwalk {
    zlocatectx* ctx;
    const zitemtree* root;
    int count;          // curve items seen
    int run_start;      // running number of the current run's first item
    zcoord_tag prev_end;
    bool broken;
};

// Walks the leaves in line order cutting the outline into runs at its
// breaks; false once the point is found on an item.
bool runs_walk(const zitemtree* node, zrunwalk* w)
{
    if (node == nullptr) return true;
    // The short circuit ends the whole walk as soon as one side reports the point on an item.
    if (node->kind != TREE_LEAF) return runs_walk(node->left, w) && runs_walk(node->right, w);
    const zitem* it = node->item;
    if (it == nullptr || !item_is_curve(it)) return true;
    const zcoord_tag s = start_of(it);
    // The count exceeds the run's start only when the run already has an item, so the unset
    // previous end is not compared at the outline's first curve.
    if (w->count > w->run_start && !point_same(&w->prev_end, &s)) {
        w->broken = true;
        w->ctx->bridged = 1;
        // The finished run is located before the next one opens. With a gap before item 2, items 0
        // and 1 are located here, and the run starting at 2 is left for the caller to finish after
        // the walk.
        locate_run(w->root, w->run_start, w->count, w->ctx);
        w->run_start = w->count;
        if (w->ctx->on) return false;
    }
    ++w->count;
    w->prev_end = end_of(it);
    return true;
}

// Calls fn for every curve item of the tree whose box meets the box.
template <typename F>
void tree_items_in_box(zitemtree* node, const zsize_tag& box, F&& fn)
{
    if (node == nullptr || !extent_overlap(&node->extent, &box)) return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr && item_is_curve(node->item)) fn(node->item);
        return;
    }
    tree_items_in_box(node->left, box, fn);
    tree_items_in_box(node->right, box, fn);
}

// A scan line has a box without height or width, so the margin lets it meet items that lie along
// its edge.
zsize_tag grown_box(const zcoord_tag& p, const zcoord_tag& q, float margin)
{
    zsize_tag b;
    extent_of_points(&p, &q, &b);
    zsize_tag g;
    extent_grow(&b, margin, &g);
    return g;
}

// The rightmost point of one item: its start, its end, or an interior
// extreme of its parametric form.
void item_rightmost(const zitem* item, zcoord_tag* point, float* param)
{
    *point = item_start_point_val(item);
    *param = 0.0f;
    const zcoord_tag e = item_end_point_val(item);
    if (e.x > point->x) {
        *point = e;
        *param = 1.0f;
    }
    zpcurve form;
    item_to_pcurve(item, &form);
    float cand[4];
    int n = 0;
    if (form.kind == PCURVE_ARC && std::fabs(form.arc.s) > 1e-9f) {
        const double s = form.arc.s;
        for (int k = -2; k <= 2; ++k) {
            // The rightmost point of a circle is at angle 0 or a whole turn from it, so a0 + s * t
            // = 2 pi k is solved for t. An arc starting at -pi/2 with a sweep of pi gives t = 0.5
            // for k = 0. The ends were compared above, so values strictly between 0 and 1 are
            // enough.
            const double t = (geom_2pi_d * k - form.arc.a0) / s;
            if (t > 0.0 && t < 1.0 && n < 4) cand[n++] = static_cast<float>(t);
        }
    } else if (form.kind == PCURVE_CUBIC && item->kind == TBEZIER) {
        const zbezier* z = item_as_bezier(item);
        bezier_xmax_param(z->start.x, z->control1.x, z->control2.x, z->end.x, &cand[n++]);
    }
    for (int i = 0; i < n; ++i) {
        zcoord_tag q;
        pcurve_point_at(&form, cand[i], &q);
        if (q.x > point->x) {
            *point = q;
            *param = cand[i];
        }
    }
}

// Crossing x values of a horizontal line at y0 across the tree's box.
void row_crossings(zitemtree* tree, float y0, float* lo, float* hi, float x0)
{
    const zsize_tag& b = tree->extent;
    const zcoord_tag p{b.xmin, y0}, q{b.xmax, y0};
    zitem* row = item_new_line_plain(&p, &q);
    tree_items_in_box(tree, grown_box(p, q, geom_tol), [&](const zitem* it) {
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(row, it, &n, res);
        for (int i = 0; i < n; ++i) {
            // Just the outermost crossings are kept, measured from x0. Several items may add to
            // them, so the caller must set both limits beforehand.
            const float v = res[i].x - x0;
            *lo = std::fmin(*lo, v);
            *hi = std::fmax(*hi, v);
        }
    });
    item_free(&row);
}

void column_crossings(zitemtree* tree, float x, float y0, zcrossinglist* set)
{
    const zsize_tag& b = tree->extent;
    // The column reaches 0.1 past the box at both ends, so crossings on the top and bottom edges
    // do not fall on the column's own ends.
    const zcoord_tag p{x, b.ymin - 0.1f}, q{x, b.ymax + 0.1f};
    zitem* col = item_new_line_plain(&p, &q);
    tree_items_in_box(tree, grown_box(p, q, column_tolerance), [&](const zitem* it) {
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(col, it, &n, res);
        // Heights are stored relative to y0, and the caller adds it back. It reads the list as
        // ascending.
        for (int i = 0; i < n; ++i) crossing_list_insert(res[i].y - y0, set);
    });
    item_free(&col);
}

// The code of a finished location (the collected chain released).
int16_t locate_finish(zlocatectx* ctx, const float* angle, uint8_t* bridged)
{
    itemlist_free(&ctx->head);
    *bridged = ctx->bridged;
    if (ctx->on) return LOCATE_ON;
    // A full turn around the point sums to about 2 pi either way and no turn to about 0, so pi
    // separates the two. The sign is dropped because the outline may run in either direction. A
    // point on the outline is answered before this, as its angle says nothing.
    return std::fabs(*angle) > geom_pi ? LOCATE_INSIDE : LOCATE_OUTSIDE;
}

void chain_interior_point_once(const zitem* chain, zcoord_tag* point)
{
    // The temporary tree is freed with what it holds, so it gets a copy and the caller keeps the
    // chain.
    zitem* copy = itemlist_copy(chain);
    zitemtree* tree = nullptr;
    chain_to_temp_tree(copy, &tree);
    itemtree_interior_point(tree, point);
    itemtree_free(&tree);
}

}  // namespace

int16_t itemtree_locate_point_ex(const zcoord_tag* point, zitemtree* tree, float tolerance, float* angle,
                                 uint8_t* bridged)
{
    zlocatectx ctx;
    locate_ctx_init(&ctx, point, tolerance, angle);
    *bridged = 0;
    if (tree == nullptr) return LOCATE_NO_ITEMS;
    zrunwalk w{&ctx, tree, 0, 0, {0.0f, 0.0f}, false};
    const bool finished = runs_walk(tree, &w);
    // A walk that stopped early has found the point on an item, and the remaining runs no longer
    // matter.
    if (finished) {
        if (w.count == 0) {
            *bridged = ctx.bridged;
            return LOCATE_NO_ITEMS;
        }
        if (w.broken) {
            // The walk closes a run when the next one begins, so the last run is still open here.
            locate_run(tree, w.run_start, w.count, &ctx);
        } else {
            locate_wind_near(tree, &ctx);
            locate_winding_end(&ctx);
        }
    }
    return locate_finish(&ctx, angle, bridged);
}

void itemtree_locate_prepare(zitemtree* tree, zlocateprep* prep)
{
    prep->tree = tree;
    prep->count = 0;
    prep->broken = false;
    // This empties the list without freeing the trees in it. A preparation used before has to go
    // through locate_prep_release first.
    prep->runs.clear();
    // A look first: an outline whose curves run end to start in one piece is
    // located on the tree itself, with nothing copied.
    bool started = false;
    zcoord_tag prev_end{0.0f, 0.0f};
    // The lambda takes itself as an argument because it cannot name itself for the recursion. It
    // returns false at the first gap, which ends the look early.
    auto look = [&](const zitemtree* node, auto&& self) -> bool {
        if (node == nullptr) return true;
        if (node->kind != TREE_LEAF) return self(node->left, self) && self(node->right, self);
        const zitem* it = node->item;
        if (it == nullptr || !item_is_curve(it)) return true;
        const zcoord_tag s = start_of(it);
        if (started && !point_same(&prev_end, &s)) return false;
        started = true;
        ++prep->count;
        prev_end = end_of(it);
        return true;
    };
    if (look(tree, look)) return;
    // Broken: copies of each run, located run by run.
    prep->broken = true;
    // The look may have counted some curves before it met the gap, so the count starts again.
    prep->count = 0;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    auto close_run = [&]() {
        zitemtree* run = nullptr;
        chain_to_temp_tree(head, &run);
        prep->runs.push_back(run);
        head = tail = nullptr;
    };
    auto walk = [&](const zitemtree* node, auto&& self) -> void {
        if (node == nullptr) return;
        if (node->kind != TREE_LEAF) {
            self(node->left, self);
            self(node->right, self);
            return;
        }
        const zitem* it = node->item;
        if (it == nullptr || !item_is_curve(it)) return;
        const zcoord_tag s = start_of(it);
        // An empty head means that no run is open, so the first curve is not compared with an end
        // left over from the look.
        if (head != nullptr && !point_same(&prev_end, &s)) close_run();
        itemlist_append_tail(item_copy(it), &head, &tail);
        ++prep->count;
        prev_end = end_of(it);
    };
    walk(tree, walk);
    // A gap needs two curves, so at least one item is waiting in the last run at this point.
    close_run();
}

void locate_prep_release(zlocateprep* prep)
{
    // The run trees belong to the preparation and are freed, while the caller's tree is merely
    // forgotten. With the tree pointer null, a later location reports no items and a later loop
    // test prepares anew.
    for (zitemtree*& run : prep->runs) itemtree_free(&run);
    prep->runs.clear();
    prep->tree = nullptr;
    prep->count = 0;
    prep->broken = false;
}

int16_t itemtree_locate_point_prepared(const zcoord_tag* point, const zlocateprep* prep, float tolerance,
                                       float* angle, uint8_t* bridged)
{
    zlocatectx ctx;
    locate_ctx_init(&ctx, point, tolerance, angle);
    *bridged = 0;
    if (prep->tree == nullptr || prep->count == 0) return LOCATE_NO_ITEMS;
    if (!prep->broken) {
        locate_wind_near(prep->tree, &ctx);
        locate_winding_end(&ctx);
    } else {
        ctx.bridged = 1;
        // The runs share one context, so their angles add up to one answer. An outer square and a
        // separate hole are thus judged together.
        for (const zitemtree* run : prep->runs) {
            locate_wind_near(run, &ctx);
            locate_winding_end(&ctx);
            if (ctx.on) break;
        }
    }
    return locate_finish(&ctx, angle, bridged);
}

int16_t itemtree_locate_point_tol(const zcoord_tag* point, zitemtree* tree, float tolerance)
{
    float angle = 0.0f;
    uint8_t bridged = 0;
    return itemtree_locate_point_ex(point, tree, tolerance, &angle, &bridged);
}

int16_t itemtree_locate_point(const zcoord_tag* point, zitemtree* tree, float* angle, uint8_t* bridged)
{
    return itemtree_locate_point_ex(point, tree, geom_tol, angle, bridged);
}

int16_t chain_locate_against_tree(const zitem* chain, zitemtree* tree)
{
    zlocateprep prep;
    // One preparation serves the several points the chain may need, so a broken outline is copied
    // once and not for each point.
    itemtree_locate_prepare(tree, &prep);
    const int16_t result = chain_locate_prepared(chain, &prep);
    locate_prep_release(&prep);
    return result;
}

int16_t chain_locate_prepared(const zitem* chain, const zlocateprep* prep)
{
    auto at = [&](const zcoord_tag& p) {
        float angle = 0.0f;
        uint8_t bridged = 0;
        return itemtree_locate_point_prepared(&p, prep, geom_tol, &angle, &bridged);
    };
    // This is also the answer for a chain without curves or an outline without items, since
    // neither yields a clear inside or outside.
    int16_t result = LOCATE_ON;
    for (const zitem* it = chain; it != nullptr && result == LOCATE_ON; it = it->link) {
        if (!item_is_curve(it)) continue;
        zcoord_tag p = item_start_point_val(it);
        int16_t code = at(p);
        // A start on the outline decides nothing, so the item's middle is tried next. The first
        // clear answer ends the search.
        if (code != LOCATE_INSIDE && code != LOCATE_OUTSIDE) {
            zpcurve form;
            item_to_pcurve(it, &form);
            pcurve_point_at(&form, 0.5f, &p);
            code = at(p);
        }
        // The end is tried for the last link alone, because in a connected chain an item's end is
        // the start of the next one.
        if (code != LOCATE_INSIDE && code != LOCATE_OUTSIDE && it->link == nullptr) code = at(item_end_point_val(it));
        if (code == LOCATE_INSIDE || code == LOCATE_OUTSIDE) result = code;
    }
    return result;
}

namespace {

// The item loop A's location starts from, or null when A cannot lie inside B
// (no trees, or A's box not inside B's).
const zitem* inside_first_item(const zloop* a, const zloop* b)
{
    if (a == nullptr || b == nullptr || a->tree == nullptr || b->tree == nullptr) return nullptr;
    const zsize_tag& ba = a->tree->extent;
    const zsize_tag& bb = b->tree->extent;
    // The slack of geom_tol lets through loops whose boxes touch or coincide, and the point tests
    // settle those. A box clearly sticking out rules A out without a single location.
    if (!(ba.xmin > bb.xmin - geom_tol && ba.ymin > bb.ymin - geom_tol && ba.xmax < bb.xmax + geom_tol &&
          ba.ymax < bb.ymax + geom_tol))
        return nullptr;
    return a->items != nullptr ? a->items : first_leaf_item(a->tree);
}

// Loop A, starting at FIRST, located against B's prepared outline.
bool inside_decide(const zloop* a, const zitem* first, const zlocateprep* prep)
{
    auto at = [&](const zcoord_tag& p) {
        float angle = 0.0f;
        uint8_t bridged = 0;
        return itemtree_locate_point_prepared(&p, prep, geom_tol, &angle, &bridged);
    };
    zcoord_tag p = item_start_point_val(first);
    const int16_t start_code = at(p);
    // One point outside is enough to refuse, even though other parts of A may lie in B.
    if (start_code == LOCATE_OUTSIDE || start_code == LOCATE_NO_ITEMS) return false;
    zitem* right_item = nullptr;
    float param = 0.0f;
    // The rightmost point is a second witness and outranks the start: a loop starting inside B
    // whose right end is outside is refused. If it lies on B's outline, the start decides.
    itemtree_rightmost_point(a->tree, &p, &right_item, &param);
    if (right_item != nullptr) {
        const int16_t code = at(p);
        if (code == LOCATE_INSIDE) return true;
        if (code == LOCATE_OUTSIDE) return false;
    }
    if (start_code == LOCATE_INSIDE) return true;
    // Here both the start and the rightmost point gave no clear answer. The item ends are tried
    // until one is off the outline, and a loop lying on B's outline at all of them counts as not
    // inside.
    for (const zitem* it = first; it != nullptr; it = it->link) {
        if (!item_is_curve(it)) continue;
        const int16_t code = at(item_end_point_val(it));
        if (code != LOCATE_ON) return code == LOCATE_INSIDE;
    }
    return false;
}

}  // namespace

bool loop_inside_loop(const zloop* a, const zloop* b)
{
    const zitem* first = inside_first_item(a, b);
    if (first == nullptr) return false;
    zlocateprep prep;
    itemtree_locate_prepare(b->tree, &prep);
    const bool inside = inside_decide(a, first, &prep);
    locate_prep_release(&prep);
    return inside;
}

bool loop_inside_loop_prepared(const zloop* a, const zloop* b, zlocateprep* prep)
{
    const zitem* first = inside_first_item(a, b);
    if (first == nullptr) return false;
    // The outline is recognised by its tree pointer, so testing many loops against one B prepares
    // it once. After a change to that tree the caller has to release the preparation, and it also
    // releases the last one.
    if (prep->tree != b->tree) {
        locate_prep_release(prep);
        itemtree_locate_prepare(b->tree, prep);
    }
    return inside_decide(a, first, prep);
}

void itemtree_rightmost_point(const zitemtree* tree, zcoord_tag* point, zitem** item, float* param)
{
    *item = nullptr;
    const zitemtree* node = tree;
    // Follows the child whose box reaches further right, so one path is walked and not the whole
    // tree. Equal boxes lead to the right child.
    while (node != nullptr && node->kind != TREE_LEAF) {
        const zitemtree* l = node->left;
        const zitemtree* r = node->right;
        if (l == nullptr && r == nullptr) {
            msgcode_set("WILNON");
            return;
        }
        if (l == nullptr) node = r;
        else if (r == nullptr) node = l;
        else node = l->extent.xmax > r->extent.xmax ? l : r;
    }
    // The item stays null and the point unwritten in this case, so callers must test the item
    // before using the point.
    if (node == nullptr || node->item == nullptr || !item_is_curve(node->item)) return;
    *item = node->item;
    item_rightmost(node->item, point, param);
}

void looplist_pick_rightmost(zloop* list, zloop** choice)
{
    *choice = nullptr;
    float best = -1e30f;
    double best_area = 0.0;
    for (zloop* lp = list; lp != nullptr; lp = lp->next) {
        if (lp->tree == nullptr) continue;
        const zsize_tag& b = lp->tree->extent;
        // A loop that reaches clearly further right wins whatever its area.
        if (*choice == nullptr || b.xmax > best + geom_tol) {
            *choice = lp;
            best = b.xmax;
            best_area = path_signed_area(lp->items);
            continue;
        }
        if (std::fabs(b.xmax - best) > geom_tol) continue;
        const zsize_tag& c = (*choice)->tree->extent;
        const bool overlap = b.xmin < c.xmax && c.xmin < b.xmax && b.ymin < c.ymax && c.ymin < b.ymax;
        if (!overlap) continue;
        const double area = path_signed_area(lp->items);
        // Among overlapping loops that reach equally far right the larger signed area wins. The
        // sign counts: areas of 50 and 20 give the first, but -50 and 20 give the second.
        if (area > best_area) {
            *choice = lp;
            best_area = area;
            // The limit is not lowered when a tied loop reaches slightly less far, so small
            // differences cannot add up over a long list.
            best = std::fmax(best, b.xmax);
        }
    }
}

void itemtree_ray_right(zitemtree* tree, const zcoord_tag* point, bool* found, zcoord_tag* cross, zitem** item,
                        float* param)
{
    *found = false;
    *item = nullptr;
    *param = 0.0f;
    if (tree == nullptr) return;
    // The ray ends 1 beyond the box, so a crossing on the box's right edge lies well within it.
    const zcoord_tag end{tree->extent.xmax + 1.0f, point->y};
    zitem* ray = item_new_line_plain(point, &end);
    const zgeomline_tag& rs = item_as_line(ray)->seg;
    float best = 1e10f;
    zsize_tag best_box{};
    tree_items_in_box(tree, grown_box(*point, end, ray_tolerance), [&](const zitem* it) {
        zcoord_tag pts[isect_result_max];
        float params[isect_result_max];
        int n = 0;
        if (it->kind == TLINE) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            int16_t count = 0;
            zcoord_tag p1, p2;
            seg_intersect_tol(&s, &rs, ray_tolerance, &count, &p1, &p2);
            // The intersection leaves its distances along the first segment in the shared
            // zisectwork, so they are read before another call. Dividing by the length gives a
            // parameter from 0 to 1, and a zero-length line divides by 1 instead.
            const float len = s.length > 0.0f ? s.length : 1.0f;
            if (count >= 1) {
                pts[n] = p1;
                params[n++] = std::fmin(std::fmax(zisectwork.ta1 / len, 0.0f), 1.0f);
            }
            if (count >= 2) {
                pts[n] = p2;
                params[n++] = std::fmin(std::fmax(zisectwork.ta2 / len, 0.0f), 1.0f);
            }
        } else {
            int16_t count = 0;
            zisectresult res[isect_result_max];
            // The item is passed first so that ta is its own parameter and not the ray's.
            item_intersect(it, ray, &count, res);
            for (int i = 0; i < count; ++i) {
                pts[n] = zcoord_tag{res[i].x, res[i].y};
                params[n++] = res[i].ta;
            }
        }
        zsize_tag box;
        item_extent(const_cast<zitem*>(it), &box);
        for (int i = 0; i < n; ++i) {
            const float x = pts[i].x;
            if (!(x > point->x - geom_tol && x < best + geom_tol)) continue;
            const bool nearer = x < best - geom_tol;
            // Of crossings equally near, the item whose box reaches further left wins. If two
            // items meet at x = 5 and their boxes begin at 5 and 2, the second is chosen. The
            // first hit counts as nearer, so the empty best box is not consulted.
            if (!nearer && !(box.xmin < best_box.xmin)) continue;
            best = x;
            best_box = box;
            *found = true;
            *cross = pts[i];
            *item = const_cast<zitem*>(it);
            *param = params[i];
        }
    });
    item_free(&ray);
}

void itemtree_interior_point_ex(zitemtree* tree, bool weighted, zcoord_tag* point)
{
    *point = zcoord_tag{0.0f, 0.0f};
    if (tree == nullptr || extent_is_empty(&tree->extent)) return;
    const zsize_tag& b = tree->extent;
    const float x0 = weighted ? 0.7f * b.xmax + 0.3f * b.xmin : 0.5f * (b.xmin + b.xmax);
    const float y0 = weighted ? 0.7f * b.ymax + 0.3f * b.ymin : 0.5f * (b.ymin + b.ymax);
    // The limits start the wrong way round so that crossings replace both. For a box from 0 to 10,
    // x0 is 5 and they start at 5 and -5; crossings at 0 and 4 give -5 and -1, so x becomes 5 - 3
    // = 2, midway between them. Without a crossing the unweighted x stays in the middle.
    float lo = b.xmax - x0;
    float hi = b.xmin - x0;
    row_crossings(tree, y0, &lo, &hi, x0);
    float x = x0 + (lo + hi) * (weighted ? 0.35f : 0.5f);
    const float step = (b.xmax - b.xmin) * (weighted ? -0.01f : 0.01f);
    zcrossinglist set{};
    for (int round = 0; round < interior_columns_max; ++round) {
        set.count = 0;
        column_crossings(tree, x, y0, &set);
        // Two crossings at nearly the same height mean the column just grazes the outline, so the
        // next one is tried a hundredth of the width further on.
        if (set.count >= 2 && set.values[set.count - 1] - set.values[0] >= geom_tol) break;
        // No step follows the last round, so x still belongs to the crossings in the set.
        if (round + 1 < interior_columns_max) x += step;
    }
    if (set.count < 2) {
        *point = zcoord_tag{x0, y0};
        return;
    }
    float y = y0 + 0.5f * (set.values[0] + set.values[1]);
    // With three or more crossings a gap may lie in a hole or notch, so the middle of each is
    // located until one is inside. Heights -3, -1, 1 and 3 give trials at -2, 0 and 2. If none is
    // inside, the middle of the first gap stands.
    if (set.count >= 3) {
        zlocateprep prep;
        itemtree_locate_prepare(tree, &prep);
        for (int i = 0; i + 1 < set.count; ++i) {
            const zcoord_tag trial{x, y0 + 0.5f * (set.values[i] + set.values[i + 1])};
            float angle = 0.0f;
            uint8_t bridged = 0;
            if (itemtree_locate_point_prepared(&trial, &prep, geom_tol, &angle, &bridged) == LOCATE_INSIDE) {
                y = trial.y;
                break;
            }
        }
        locate_prep_release(&prep);
    }
    *point = zcoord_tag{x, y};
}

void itemtree_interior_point(zitemtree* tree, zcoord_tag* point)
{
    itemtree_interior_point_ex(tree, false, point);
}

void chain_interior_point(const zitem* chain, zcoord_tag* point)
{
    *point = zcoord_tag{0.0f, 0.0f};
    if (chain == nullptr) return;
    chain_interior_point_once(chain, point);
    zcoord_tag foot{};
    float along = 0.0f;
    // A point at least 0.02 from the chain is accepted as it is. One closer sits in a narrow
    // place, and a second search with the chain turned by a quarter may find more room.
    if (chain_nearest_point(chain, point, &foot, &along) == nullptr ||
        point_dist(point->x, point->y, foot.x, foot.y) >= interior_clearance)
        return;
    ztransform_tag turn;
    xform_rotation_d(geom_pi_d / 2.0, &turn);
    // A copy is turned, so the caller's chain keeps its position. The columns now cross the shape
    // in its other direction.
    zitem* turned = itemlist_copy(chain);
    itemlist_transform(&turn, turned);
    zcoord_tag q{};
    chain_interior_point_once(turned, &q);
    itemlist_free(&turned);
    // The new point is turned back into the chain's own position and replaces the first one
    // without another clearance test.
    xform_unapply_point(q.x, q.y, &turn, point);
}
