// Crossing splits. A leaf whose item is cut becomes an inner node in place:
// its first child holds the item (trimmed to the first piece), the further
// pieces follow in line order with the item's own line number, so a walk in
// progress sees the pieces wherever it goes next.

#include "kernel/contour/crossing_split.h"

#include <cmath>

#include "kernel/contour/chain_geom.h"
#include "kernel/geom/chain_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Finds where the items of two trees cross and, depending on the mode, cuts them there, counts the
// crossings or collects the points. Each public tree call fills a zsplitwalk and starts one of two
// recursive walks, which prune by boxes and descend to pairs of leaves. leaf_pair then intersects
// the two items, cuts the first leaf, reorders the same records for the second and cuts that one.
// Cutting changes the trees while they are being walked, so the walks read a node's kind afresh at
// each call.
constexpr float short_marked = 0.1f;   // marked pairs both shorter than this are not cut again
constexpr float size_band = 0.001f;    // B must be this much bigger to be descended first

enum class zsplitmode { tol, max, overlap, typed, points, fold, count };

// The settings and results of one walk. type_mode counts only in typed mode, doc only in fold
// mode, points only in points mode. The counting walk takes its limit as an argument that shrinks
// on the way down; the field here bounds the points array.
struct zsplitwalk {
    zsplitmode mode;
    float tol;
    int type_mode;
    zdoc_tag* doc;
    int limit;
    int count;
    zcoord_tag* points;
};

float node_size(const zitemtree* n)
{
    return box_size(n->extent);
}

// Grows the boxes by x in total, not by x each: with x = 0.01 a box ending at 5 is close to one
// starting at 5.005 but not to one starting at 5.02.
bool boxes_close(const zitemtree* a, const zitemtree* b, float x)
{
    const zsize_tag& p = a->extent;
    const zsize_tag& q = b->extent;
    return p.xmax + x > q.xmin && q.xmax + x > p.xmin && p.ymax + x > q.ymin && q.ymax + x > p.ymin;
}

bool stroked_graphic(const zitemtree* n)
{
    const zsection_header* h = n->header;
    return h != nullptr && h->sclass >= 1000 && h->sclass <= 1999 && h->stroke > 0;
}

// The box comes from the item as it is now, so the item must already be trimmed to its piece.
zitemtree* leaf_for(zitem* item, zitemtree* parent, int16_t line)
{
    zitemtree* n = itemtree_node_new();
    n->kind = TREE_LEAF;
    n->item = item;
    n->first = n->last = line;
    n->parent = parent;
    item_extent(item, &n->extent);
    return n;
}

// Cuts the leaf's item into the pieces of the cut list and hangs the pieces
// below the node. Returns the number of pieces.
int leaf_cut(zitemtree* leaf, const zisectresult* rec, int count, bool carry_bridges, zitem** pieces_out)
{
    zitem* item = leaf->item;
    if (item == nullptr || !item_is_curve(item) || count <= 0) return 0;
    // Room for a cut at each record plus the start and the end of the item; the count is clamped
    // below to match.
    zcut cuts[isect_result_max + 2];
    const int n = crossing_cut_list(item, rec, count < isect_result_max ? count : isect_result_max, cuts);
    // Two cuts are just the start and the end, so there is nothing to split. The item, the leaf
    // and pieces_out stay untouched, and callers may use pieces_out only when the result is 2 or
    // more.
    if (n < 3) return n - 1;
    zpcurve form;
    item_to_pcurve(item, &form);
    const bool bridged = carry_bridges && item->kind == TLINE && item_as_line(item)->bridges != nullptr;
    // The item itself is trimmed further down, so its bridges have to be read from an untouched
    // copy, both for the further pieces and for the first one.
    zitem* original = bridged ? item_copy(item) : nullptr;
    zbridgework* work = nullptr;
    static zbridgework keep;
    if (bridged) {
        bridge_work_explicit(original, &keep);
        work = &keep;
    }
    zitem* tail_link = item->link;
    zitem* prev = item;
    const int16_t line = leaf->first;
    // The further pieces, cut from copies of the whole item.
    for (int k = 1; k + 1 < n; ++k) {
        // These copies are made before the item is trimmed, and the curve form was taken from the
        // whole item, so the cut parameters still refer to the full curve.
        zitem* piece = item_copy(original != nullptr ? original : item);
        pcurve_piece_to_item(&form, cuts[k].t, cuts[k + 1].t, piece);
        // The ends are set to the stored cut points rather than left as evaluated from the curve,
        // so neighbouring pieces meet in the same coordinates.
        item_end_point_set(piece, cuts[k].p, true);
        item_end_point_set(piece, cuts[k + 1].p, false);
        if (piece->kind == TLINE && work != nullptr) bridge_pattern_carry_to_piece(original, work, piece);
        else if (piece->kind == TLINE && item_as_line(piece)->bridges != nullptr && !carry_bridges) {
            // The copy holds its own reference to the pattern, which has to be given back before
            // the field is cleared.
            bridge_pattern_unref(item_as_line(piece)->bridges);
            item_as_line(piece)->bridges = nullptr;
        }
        piece->line = item->line;
        prev->link = piece;
        prev = piece;
    }
    // Whatever followed the item in its chain now follows the last piece, so a linked chain stays
    // whole and in order.
    prev->link = tail_link;
    pcurve_piece_to_item(&form, 0.0f, cuts[1].t, item);
    item_end_point_set(item, cuts[0].p, true);
    item_end_point_set(item, cuts[1].p, false);
    if (work != nullptr) bridge_pattern_carry_to_piece(original, work, item);
    if (original != nullptr) item_free(&original);
    // The leaf becomes an inner node: the item's leaf, then the pieces.
    const zsize_tag box = leaf->extent;
    // The item moves to a new leaf below; left here as well, it would hang on two nodes.
    leaf->item = nullptr;
    leaf->kind = TREE_ITEMS;
    zitemtree* node = leaf;
    zitem* it = item;
    for (int k = 0; k + 1 < n; ++k) {
        zitem* next = it->link;
        // Builds a chain of nodes leaning right. With n = 4 cuts there are 3 pieces: at k = 0 the
        // first goes left and a new inner node right, at k = 1 that node takes the second and
        // third piece and the loop ends. With 2 pieces the old leaf takes both directly.
        const bool last_two = k + 2 >= n - 1;
        node->left = leaf_for(it, node, line);
        if (last_two) {
            node->right = k + 2 < n ? leaf_for(next, node, line) : nullptr;
            break;
        }
        zitemtree* inner = itemtree_node_new();
        inner->kind = TREE_ITEMS;
        inner->parent = node;
        inner->first = inner->last = line;
        inner->extent = box;
        node->right = inner;
        node = inner;
        it = next;
    }
    // Boxes of the new inner nodes from their children.
    for (zitemtree* m = node; m != nullptr; m = m == leaf ? nullptr : m->parent) {
        extent_init(&m->extent);
        if (m->left != nullptr) extent_union(&m->left->extent, &m->extent);
        if (m->right != nullptr) extent_union(&m->right->extent, &m->extent);
    }
    *pieces_out = item;
    return n - 1;
}

// Marks all pieces but the last: of three pieces the first two get crossing_mark added to their
// type and the third keeps its own. A type that has already reached crossing_mark_below is left
// alone, so marks do not pile up.
void mark_pieces(zitem* first, int pieces)
{
    zitem* it = first;
    for (int k = 0; k + 1 < pieces && it != nullptr; ++k, it = it->link) {
        if (it->type < crossing_mark_below) it->type = static_cast<int16_t>(it->type + crossing_mark);
    }
}

bool is_marked_short(const zitem* it)
{
    return it->type >= crossing_mark && item_length(it) < short_marked;
}

// Both ends of B's item lie on A's carrier: A and B are cut at the ends of
// their common stretch.
int overlap_cut(zitemtree* la, zitemtree* lb)
{
    const zitem* a = la->item;
    const zitem* b = lb->item;
    if (a->kind != TLINE || b->kind != TLINE) return 0;
    const zgeomline_tag& sa = item_as_line(a)->seg;
    const zgeomline_tag& sb = item_as_line(b)->seg;
    // A negative radius stands for a straight line; a line and an arc cannot share a carrier. The
    // length is a divisor further down, hence the lower bound.
    if ((sa.radius < 0.0f) != (sb.radius < 0.0f) || sa.length < geom_tol) return 0;
    zcoord_tag f1, f2;
    float d1 = 0, d2 = 0, o1 = 0, o2 = 0;
    seg_project_point(&sa, &sb.start, &f1, &d1, &o1);
    seg_project_point(&sa, &sb.end, &f2, &d2, &o2);
    if (std::fabs(o1) > geom_tol || std::fabs(o2) > geom_tol) return 0;
    float lo = std::fmin(d1, d2), hi = std::fmax(d1, d2);
    // Clamps the stretch to A. If A runs from 0 to 10 and B from 4 to 14 on the same line, lo is 4
    // and hi is 10. Stretches that merely touch end up shorter than geom_tol and are not cut.
    lo = std::fmax(lo, 0.0f);
    hi = std::fmin(hi, sa.length);
    if (hi - lo < geom_tol) return 0;
    zisectresult ra[2], rb[2];
    const float ds[2] = {lo, hi};
    int n = 0;
    for (float d : ds) {
        zcoord_tag p;
        seg_point_at(&sa, d, &p);
        zcoord_tag fb;
        float db = 0, ob = 0;
        seg_project_point(&sb, &p, &fb, &db, &ob);
        // Each end of the stretch gets its parameter on both lines. In the example A has 0.4 and
        // 1, B has 0 and 0.6; the cut list later drops those at an item's own end, so each line is
        // cut once.
        ra[n] = zisectresult{p.x, p.y, d / sa.length, sb.length > 0 ? db / sb.length : 0.0f};
        rb[n] = zisectresult{p.x, p.y, ra[n].tb, ra[n].ta};
        ++n;
    }
    // When B runs against A its parameters come out falling, and the cut list accepts only rising
    // ones.
    if (rb[1].ta < rb[0].ta) {
        const zisectresult t = rb[0];
        rb[0] = rb[1];
        rb[1] = t;
    }
    zitem* first = nullptr;
    const int pa = leaf_cut(la, ra, n, true, &first);
    if (pa > 1) mark_pieces(first, pa);
    const int pb = leaf_cut(lb, rb, n, true, &first);
    if (pb > 1) mark_pieces(first, pb);
    return pa > 1 || pb > 1 ? 2 : 0;
}

bool share_end(const zitem* a, const zitem* b)
{
    zcoord_tag as, ae, bs, be;
    item_end_points(a, &as, &ae);
    item_end_points(b, &bs, &be);
    return point_same(&as, &bs) || point_same(&as, &be) || point_same(&ae, &bs) || point_same(&ae, &be);
}

// The decision for two leaves; returns the crossings counted.
int leaf_pair(zitemtree* la, zitemtree* lb, zsplitwalk* w)
{
    zitem* a = la->item;
    zitem* b = lb->item;
    // The same item can meet itself when a tree is walked against itself; it is not intersected
    // with itself.
    if (a == nullptr || b == nullptr || a == b || !item_is_curve(a) || !item_is_curve(b)) return 0;
    zisectresult res[isect_result_max];
    int16_t n = 0;
    switch (w->mode) {
    case zsplitmode::tol:
        item_intersect_tol(a, b, w->tol, &n, res);
        if (n <= 0) return 0;
        leaf_item_split_at_crossings(res, n, true, la);
        // The records still carry A's parameter in ta. Without this call B would be cut at A's
        // parameters and in A's order.
        crossings_sort_for_second(res, n);
        leaf_item_split_at_crossings(res, n, true, lb);
        return n;
    case zsplitmode::count:
        if (is_marked_short(a) && is_marked_short(b)) return 0;
        item_intersect(a, b, &n, res);
        return n > 0 ? n : 0;
    case zsplitmode::max:
    case zsplitmode::overlap:
        if (w->mode == zsplitmode::max && is_marked_short(a) && is_marked_short(b)) return 0;
        item_intersect(a, b, &n, res);
        // Parallel items on one carrier have no crossing point to report, so only this mode goes
        // on to look for a common stretch.
        if (n <= 0) return w->mode == zsplitmode::overlap ? overlap_cut(la, lb) : 0;
        leaf_item_split_at_crossings(res, n, true, la);
        crossings_sort_for_second(res, n);
        leaf_item_split_at_crossings(res, n, true, lb);
        return n;
    case zsplitmode::typed: {
        if (w->type_mode >= 1) {
            // Modes 1 and 2 accept only B items of type 1, modes 3 and above also type 14. Mode 0
            // takes any type and is the only one that cuts A too.
            const bool want = w->type_mode <= 2 ? b->type == 1 : (b->type == 1 || b->type == 14);
            if (!want) return 0;
        }
        item_intersect_tol(a, b, w->tol, &n, res);
        if (n <= 0) return 0;
        const bool pointage = w->type_mode == 2 || w->type_mode == 4;
        if (w->type_mode == 0) leaf_item_split_plain(res, n, pointage, la);
        crossings_sort_for_second(res, n);
        leaf_item_split_plain(res, n, pointage, lb);
        return n;
    }
    case zsplitmode::points:
        item_intersect_tol(a, b, w->tol, &n, res);
        // Advances w->count itself and returns 0, so the walk does not add the same points again.
        for (int i = 0; i < n && w->count < w->limit; ++i) w->points[w->count++] = zcoord_tag{res[i].x, res[i].y};
        return 0;
    case zsplitmode::fold:
        if (a->kind != TLINE || b->kind != TLINE) return 0;
        if (!ruletype_is_fold_item(w->doc, a) && !ruletype_is_fold_item(w->doc, b)) return 0;
        // Items that already meet end to end are skipped even if they also cross elsewhere.
        if (share_end(a, b)) return 0;
        item_intersect(a, b, &n, res);
        if (n <= 0) return 0;
        leaf_item_split_at_crossings(res, n, false, la);
        crossings_sort_for_second(res, n);
        leaf_item_split_at_crossings(res, n, false, lb);
        return n;
    }
    return 0;
}

// True when the leaf holds a straight line whose carrier passes the other
// node's box, grown by g, wholly on one side: no item below that node can
// come within the tolerance of the line. A long slanted line has a large box
// that meets many nodes its carrier never comes near.
bool line_clear_of_node(const zitemtree* leaf, const zitemtree* node, float g)
{
    if (leaf->kind != TREE_LEAF || leaf->item == nullptr) return false;
    return line_clear_of_box(leaf->item, node->extent, g);
}

// The walk of the tolerance splits and of the crossing points.
void walk_tol(zitemtree* a, zitemtree* b, zsplitwalk* w)
{
    if (a == nullptr || b == nullptr) return;
    // Stops descending once fewer than three places are free: with a limit of 10 the walk goes on
    // at 7 points and stops at 8.
    if (w->mode == zsplitmode::points && w->count > w->limit - 3) return;
    if (!boxes_close(a, b, w->tol)) return;
    // Margin beyond the tolerance for rounding in the crossing tests.
    const float clear = 2.0f * w->tol + 0.01f;
    // Only a leaf with a straight line can pass this test, so it is tried both ways round. It
    // prunes whole subtrees that the box test lets through.
    if (line_clear_of_node(a, b, clear) || line_clear_of_node(b, a, clear)) return;
    const bool a_inner = a->kind != TREE_LEAF;
    const bool b_inner = b->kind != TREE_LEAF;
    if (a_inner) {
        // Descends the larger box first, which separates the pair sooner. Sizes within size_band
        // count as equal, and then A goes first.
        if (b_inner && b != a && node_size(b) >= node_size(a) + size_band) {
            zitemtree* r = b->right;
            walk_tol(a, b->left, w);
            walk_tol(a, r, w);
        } else {
            zitemtree* r = a->right;
            walk_tol(a->left, b, w);
            walk_tol(r, b, w);
        }
        return;
    }
    if (b_inner) {
        zitemtree* r = b->right;
        walk_tol(a, b->left, w);
        // The call before may have cut leaf a. It is then an inner node, and this call descends
        // into its pieces instead of meeting the old whole item.
        walk_tol(a, r, w);
        return;
    }
    w->count += leaf_pair(a, b, w);
}

// The walk of the counting splits: returns the crossings counted below the limit.
int walk_count(zitemtree* a, zitemtree* b, int limit, zsplitwalk* w)
{
    if (a == nullptr || b == nullptr || limit <= 0) return 0;
    if (!boxes_close(a, b, geom_tol)) return 0;
    // Drops the whole branch below such a section, not just single items.
    if (w->mode == zsplitmode::fold && (stroked_graphic(a) || stroked_graphic(b))) return 0;
    const bool a_inner = a->kind != TREE_LEAF;
    const bool b_inner = b->kind != TREE_LEAF;
    if (a_inner && (!b_inner || node_size(b) <= node_size(a))) {
        zitemtree* r = a->right;
        int n = walk_count(a->left, b, limit, w);
        // The second half gets only what is left of the limit. The limit stops further pairs but
        // does not trim one: with a limit of 3, a left half giving 2 and then a pair with 2
        // crossings return 4.
        if (n < limit) n += walk_count(r, b, limit - n, w);
        return n;
    }
    if (b_inner) {
        zitemtree* r = b->right;
        int n = walk_count(a, b->left, limit, w);
        if (n < limit) n += walk_count(a, r, limit - n, w);
        return n;
    }
    return leaf_pair(a, b, w);
}

}  // namespace

// Builds the rising list of cuts, the item's start first and normally its end last. out needs room
// for count + 2 entries. The records must be sorted by ta: after 0.7 a record at 0.3 is skipped. A
// line of length 10 with records at 0 and 0.4 gives cuts at 0, 0.4 and 1, which is two pieces.
int crossing_cut_list(const zitem* item, const zisectresult* rec, int count, zcut* out)
{
    int n = 0;
    out[n++] = zcut{0.0f, item_start_point_val(item)};
    const bool seg = item->kind == TLINE;
    const float len = seg ? item_as_line(item)->seg.length : 0.0f;
    for (int i = 0; i <= count; ++i) {
        zcut c = i < count ? zcut{rec[i].ta, {rec[i].x, rec[i].y}} : zcut{1.0f, item_end_point_val(item)};
        if (i < count && seg) {
            // On lines and arcs the closeness to an end is measured as length, since the same
            // parameter step means more on a long item than on a short one.
            const float along = c.t * len;
            if (along < geom_tol || along > len - geom_tol) continue;
        }
        // Written as a negated test so that a parameter that is not a number is skipped as well.
        if (!(c.t > out[n - 1].t + 1e-6f && c.t <= 1.0f)) continue;
        if (point_same(&c.p, &out[n - 1].p)) {
            // Of two cuts at the same point in the second half the later one wins, so the true end
            // replaces a crossing right beside it. The start, at index 0, is never replaced.
            if (c.t > 0.5f && n > 1) out[n - 1] = c;
            continue;
        }
        out[n++] = c;
    }
    return n;
}

// Tells in advance what a split of this pair would do, without changing either leaf: 0 for no
// crossings to handle, -1 when at least one item would be cut, otherwise the number of crossings,
// all of which leave the items whole.
int leaf_pair_crossings_uncut(const zitemtree* la, const zitemtree* lb)
{
    if (!boxes_close(la, lb, geom_tol)) return 0;
    const zitem* a = la->item;
    const zitem* b = lb->item;
    if (a == nullptr || b == nullptr || a == b || !item_is_curve(a) || !item_is_curve(b)) return 0;
    if (is_marked_short(a) && is_marked_short(b)) return 0;
    zisectresult res[isect_result_max];
    int16_t n = 0;
    item_intersect(a, b, &n, res);
    if (n <= 0) return 0;
    // leaf_cut changes an item only when its cut list has a piece between
    // two crossings, that is three cuts or more.
    const int used = n < isect_result_max ? n : isect_result_max;
    zcut cuts[isect_result_max + 2];
    if (la->kind == TREE_LEAF && crossing_cut_list(a, res, used, cuts) >= 3) return -1;
    crossings_sort_for_second(res, n);
    // Uses the same cut list as the real split, so both agree on which crossings lie too near an
    // end to matter. The records have to be in B's order first.
    if (lb->kind == TREE_LEAF && crossing_cut_list(b, res, used, cuts) >= 3) return -1;
    return n;
}

bool line_clear_of_box(const zitem* item, const zsize_tag& b, float g)
{
    if (item->kind != TLINE) return false;
    const zgeomline_tag& s = item_as_line(item)->seg;
    if (s.radius >= 0.0f || !(s.length > geom_tol)) return false;
    // The unit normal of the line; the length check above keeps the division from blowing up.
    const double nx = -(static_cast<double>(s.end.y) - s.start.y) / s.length;
    const double ny = (static_cast<double>(s.end.x) - s.start.x) / s.length;
    double lo = 1e300, hi = -1e300;
    for (const double x : {static_cast<double>(b.xmin), static_cast<double>(b.xmax)})
        for (const double y : {static_cast<double>(b.ymin), static_cast<double>(b.ymax)}) {
            // The signed distance of a box corner from the carrier.
            const double d = (x - s.start.x) * nx + (y - s.start.y) * ny;
            // Plain comparisons: fmin and fmax are library calls here, and
            // a NaN leaves the bound as it is in both forms.
            if (d < lo) lo = d;
            if (d > hi) hi = d;
        }
    // Clear only if all four corners lie beyond g on the same side. For a line along y = 0 and g =
    // 1, a box with y from 3 to 5 is clear and one from 0.5 to 5 is not.
    return lo > g || hi < -g;
}

// Swaps the roles of the two items in the records, then sorts by the new ta. Pairs (0.2, 0.9) and
// (0.6, 0.1) become (0.9, 0.2) and (0.1, 0.6), then change places. Calling it twice gives back the
// first item's view, so it must run exactly once between the two cuts.
void crossings_sort_for_second(zisectresult* records, int count)
{
    for (int i = 0; i < count; ++i) {
        const float t = records[i].ta;
        records[i].ta = records[i].tb;
        records[i].tb = t;
    }
    for (int pass = 0; pass < count; ++pass) {
        bool swapped = false;
        for (int i = 0; i + 1 < count; ++i) {
            if (records[i + 1].ta < records[i].ta) {
                const zisectresult t = records[i];
                records[i] = records[i + 1];
                records[i + 1] = t;
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}

void leaf_item_split_at_crossings(const zisectresult* records, int count, bool mark, zitemtree* leaf)
{
    // A leaf cut earlier is an inner node by now and has no item of its own, so it is passed over.
    if (leaf == nullptr || leaf->kind != TREE_LEAF) return;
    zitem* first = nullptr;
    const int pieces = leaf_cut(leaf, records, count, true, &first);
    if (mark && pieces >= 2) mark_pieces(first, pieces);
}

void leaf_item_split_plain(const zisectresult* records, int count, bool pointage_flag, zitemtree* leaf)
{
    if (leaf == nullptr || leaf->kind != TREE_LEAF) return;
    zitem* first = nullptr;
    const int pieces = leaf_cut(leaf, records, count, false, &first);
    if (!pointage_flag || pieces < 2) return;
    zitem* it = first;
    // Like the marks of the other split, this leaves the last piece as it was.
    for (int k = 0; k + 1 < pieces && it != nullptr; ++k, it = it->link) it->pointage = 2;
}

void itemtree_split_crossings_tol(zitemtree* a, zitemtree* b, float tolerance)
{
    zsplitwalk w{zsplitmode::tol, tolerance, 0, nullptr, 0, 0, nullptr};
    walk_tol(a, b, &w);
}

void itemtree_split_crossings(zitemtree* a, zitemtree* b)
{
    itemtree_split_crossings_tol(a, b, geom_tol);
}

// Returns the crossings handled. A result at or above the limit means the walk stopped early and
// pairs may remain uncut.
int itemtree_split_crossings_max(int limit, zitemtree* a, zitemtree* b)
{
    zsplitwalk w{zsplitmode::max, geom_tol, 0, nullptr, limit, 0, nullptr};
    return walk_count(a, b, limit, &w);
}

// Skips marked short pairs just as the splitting call does, but leaves both trees as they are.
int itemtree_count_crossings_max(int limit, zitemtree* a, zitemtree* b)
{
    zsplitwalk w{zsplitmode::count, geom_tol, 0, nullptr, limit, 0, nullptr};
    return walk_count(a, b, limit, &w);
}

// Unlike the max variant it also cuts marked short pairs, and a pair sharing a stretch of carrier
// counts as 2.
int itemtree_split_crossings_overlap(int limit, zitemtree* a, zitemtree* b)
{
    zsplitwalk w{zsplitmode::overlap, geom_tol, 0, nullptr, limit, 0, nullptr};
    return walk_count(a, b, limit, &w);
}

void itemtree_split_crossings_typed(zitemtree* a, zitemtree* b, float tolerance, int type_mode)
{
    zsplitwalk w{zsplitmode::typed, tolerance, type_mode, nullptr, 0, 0, nullptr};
    walk_tol(a, b, &w);
}

void itemtree_crossing_points(int limit, float tolerance, zitemtree* a, zitemtree* b, int* count,
                              zcoord_tag* points)
{
    // Starts from the caller's count, so points from several calls gather in one array. limit is
    // the size of the whole array, not the number of new points.
    zsplitwalk w{zsplitmode::points, tolerance, 0, nullptr, limit, *count, points};
    walk_tol(a, b, &w);
    *count = w.count;
}

void itemtree_split_fold_crossings(zdoc_tag* doc, zitemtree* a, zitemtree* b)
{
    // The limit of 1 << 30 is there only because the counting walk needs one; it is meant to be
    // out of reach.
    zsplitwalk w{zsplitmode::fold, geom_tol, 0, doc, 1 << 30, 0, nullptr};
    walk_count(a, b, 1 << 30, &w);
}
