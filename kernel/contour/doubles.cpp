// The double-line pass and its tests. The walk descends at every node pair
// into the node with the larger smaller side, pruning pairs whose boxes stay
// apart; two leaves of line or arc items are decided by doubles_pair and the
// item to be cut is shortened, cut or marked through its leaf. Marked items
// go at the end in one walk of the cut tree.

#include "kernel/model/upper_calls.h"
#include "kernel/contour/doubles.h"

#include <cmath>
#include <cstring>

#include "kernel/contour/chain_geom.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/item_cut.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/console.h"
#include "kernel/core/zstate.h"

// Finds stretches where a line or arc of tree B runs along one of tree A, and cuts them out or
// just records them. doubles_pass_run fills a zdoublespass; check_includes_overlap turns its two
// references into a start level and a transform from B's coordinates to A's, then drives
// doubles_walk down both trees to leaves_compare. The pair tests share the tolerances t1 and t2,
// which must be set before a walk. They raise doubles_overlapped and doubles_crossed without
// clearing them, so a new run resets both first. Cuts change the trees during the walk, and
// itemtree_cut_rebuilt tells the recursion to unwind without using its nodes again.
uint8_t doubles_overlapped = 0;
uint8_t doubles_crossed = 0;
// When 0, pairs are still found and recorded but nothing is cut, and doubles_pair ignores a pair
// with a member shorter than geom_tol.
uint8_t doubles_delete_on = 1;
// When set, leaves_compare also treats a plain crossing as a hit and splits lines there, using
// doubles_pair_or_cross.
uint8_t doubles_crossing_mode = 0;
uint8_t tooling_pass_flag = 0;

namespace {

// t1 decides whether two segments are doubles; t2 is the wider margin used to prune boxes and for
// the second try in segs_overlap. With t2 below t1 the box test could drop pairs that t1 would
// accept.
float t1 = geom_tol;              // inner tolerance
float t2 = geom_tol + geom_tol;   // outer tolerance: inner + 0.005
// The largest int16_t. Deletion goes by this type alone, so a line that carries it for another
// reason is removed as well.
constexpr int16_t pass_mark_type = 32767;
constexpr float shared_end_factor = 0.1f;   // offsets at a shared end stay within this share of the shorter length
constexpr float same_position_tol = 1e-5f;
constexpr int doubles_walks_max = 10000;   // walks of one pass restarted after rubber sections were rebuilt

// Width or height, whichever is less: a 10 by 2 box gives 2 and a 5 by 3 box gives 3, so
// doubles_walk would descend into the second one first.
float smaller_side(const zsize_tag& b)
{
    return std::fmin(b.xmax - b.xmin, b.ymax - b.ymin);
}

// The filter's answer for the item, found once per item and generation.
bool accepts(zdoublespass* r, const zitem* item)
{
    // Without a filter there is nothing to look up, so the map stays empty.
    if (r->filter_all) return true;
    const auto found = r->accepted.try_emplace(item, 0u);
    // An entry packs the generation above the lowest bit and the answer in that bit: generation 3
    // with a match is stored as 7. Raising accept_generation makes the stored answers stale at
    // once, without clearing the map.
    uint32_t& entry = found.first->second;
    // A newly inserted entry holds 0, which would read as a refusal in generation 0, so
    // found.second has to rule it out.
    if (!found.second && entry >> 1 == r->accept_generation) return (entry & 1u) != 0;
    const bool ok = item_filter_match(r->doc, r->filter, item);
    entry = r->accept_generation << 1 | (ok ? 1u : 0u);
    return ok;
}

// A placement without a document, or whose document has no root, does not count; such a node is
// walked as an ordinary section.
bool is_placing(const zitemtree* n)
{
    return n->header != nullptr && n->header->placement != nullptr && n->header->placement->doc != nullptr &&
           n->header->placement->doc->root != nullptr;
}

static_assert(PRINTITEM_ORDERS_MAX <= doubles_orders_max, "the pass keeps every order value of a side");

// The overlay order values the placed design of the placing node prints on
// for the class of the placing section; false with "UILSPA" when they do
// not fit the pass table.
bool orders_of_placement(const zitemtree* placing, std::array<int16_t, doubles_orders_max>* orders, int16_t* count)
{
    *count = 0;
    // A count of 0 means no restriction: section_compared then skips its order test.
    if (placing == nullptr || !is_placing(placing)) return true;
    int16_t n = 0;
    layout_calls.printitem_overlay_orders(placing->header->placement->doc, placing->header->sclass, orders->data(), &n);
    if (n < 0 || n > doubles_orders_max) {
        msgcode_set("UILSPA");
        return false;
    }
    *count = n;
    return true;
}

// Whether a named section of one side is compared at all.
bool section_compared(const zitemtree* n, int depth, const int16_t* orders, int order_count, bool ranges_apply,
                      const zdoublespass* r)
{
    const zsection_header* h = n->header;
    if (!r->filter_all && !filter_section_class_ok(&r->filter, n)) return false;
    // Sections of classes 1000 to 1999 are left out when they have a positive stroke; with stroke
    // 0 they are compared like others.
    if (h->sclass >= 1000 && h->sclass <= 1999 && h->stroke > 0) return false;
    if (r->skip_classes && (h->sclass == 11 || h->sclass == 99 || h->sclass == 991)) return false;
    const zitemtree* parent_section = h->parent;
    // The order test covers sections nested in another named section. One directly under the
    // placing node, or with no parent section, passes whatever its number is.
    if (order_count > 0 && parent_section != nullptr && !is_placing(parent_section)) {
        bool found = false;
        for (int i = 0; i < order_count && !found; ++i) found = orders[i] == n->first;
        if (!found) return false;
    }
    // A line list in the filter names the first-level sections compared.
    if (depth == 1 && !r->filter_all && parent_section != nullptr &&
        (parent_section == r->ref_a.section || parent_section == r->ref_b.section) &&
        !filter_has_line(&r->filter, n->first))
        return false;
    // Ranges limit the first level only. A includes them just when both sides are the same tree,
    // because ranges_apply is passed as true for B but as same_tree_copy for A.
    if (depth == 1 && ranges_apply && r->range_count > 0 &&
        !value_in_ranges(n->first, r->range_lo.data(), r->range_hi.data(), r->range_count))
        return false;
    return true;
}

// The point on the segment of the projection of p.
float along_on(const zgeomline_tag* s, const zcoord_tag* p, zcoord_tag* foot, float* offset)
{
    float along = 0.0f;
    seg_project_point(s, p, foot, &along, offset);
    return along;
}

// Tells whether y lies on x along nearly its whole length: both ends close to x, both feet within
// x give or take geom_tol, and the feet far enough apart. For y of length 0.1 the feet must be
// more than 0.09 - geom_tol apart, which rejects a short y standing across x.
bool projection_double(const zgeomline_tag* x, const zgeomline_tag* y, float offset_tol)
{
    zcoord_tag f;
    float o1 = 0, o2 = 0;
    const float d1 = along_on(x, &y->start, &f, &o1);
    const float d2 = along_on(x, &y->end, &f, &o2);
    // Written as a negated "less than" so that a NaN offset is refused too.
    if (!(std::fabs(o1) < offset_tol && std::fabs(o2) < offset_tol)) return false;
    const float lo = -geom_tol, hi = x->length + geom_tol;
    if (d1 < lo || d1 > hi || d2 < lo || d2 > hi) return false;
    return std::fabs(d1 - d2) > 0.9f * y->length - geom_tol;
}

bool seg_ends_shared(const zgeomline_tag* x, const zgeomline_tag* y)
{
    return point_same(&x->start, &y->start) || point_same(&x->start, &y->end) || point_same(&x->end, &y->start) ||
           point_same(&x->end, &y->end);
}

// Deletes the marked leaves below n; returns what takes n's place (n, its
// only child, or null when nothing is left of an unnamed node).
zitemtree* prune_marked(zitemtree* n)
{
    if (n == nullptr) return nullptr;
    if (n->kind == TREE_LEAF) {
        // Leaves that stay are returned untouched; their parent links are set by the node that
        // keeps them.
        const zitem* it = n->item;
        if (it != nullptr && it->kind == TLINE && it->type == pass_mark_type) {
            itemtree_node_free(&n);
            return nullptr;
        }
        return n;
    }
    // The tree behind a placement belongs to the placed design, so pruning stops here and leaves
    // that design as it is.
    if (is_placing(n)) return n;
    zitemtree* l = prune_marked(n->left);
    zitemtree* r = prune_marked(n->right);
    // An unnamed node exists just to join two children. With one left, the child moves up in its
    // place; with none, null goes up and the parent shrinks in turn. A named section stays even
    // when empty.
    if (n->header == nullptr) {
        if (l == nullptr || r == nullptr) {
            zitemtree* keep = l != nullptr ? l : r;
            // The links are cleared before recycling so that the node given back no longer names
            // the child that moves up.
            n->left = n->right = nullptr;
            itemtree_node_recycle(&n);
            return keep;
        }
    } else if (l == nullptr) {
        // A section with one child keeps it on the left, so right is filled only when left is.
        l = r;
        r = nullptr;
    }
    n->left = l;
    n->right = r;
    if (l != nullptr) l->parent = n;
    if (r != nullptr) r->parent = n;
    // Extent, noextent, range and kind are rebuilt from the children, which is why the recursion
    // has to finish both sides first.
    extent_init(&n->extent);
    n->noextent = 0;
    if (l != nullptr) {
        extent_union(&l->extent, &n->extent);
        n->noextent = l->noextent;
    }
    if (r != nullptr) {
        extent_union(&r->extent, &n->extent);
        n->noextent = static_cast<uint8_t>(n->noextent | r->noextent);
    }
    if (n->header == nullptr) {
        // Both children exist here, since an unnamed node short of one has returned above.
        n->first = l->first;
        n->last = r->last;
        n->kind = (l->kind >= TREE_SECTIONS || r->kind >= TREE_SECTIONS) ? TREE_SECTIONS : TREE_ITEMS;
    }
    return n;
}

void report_results(const zdoublespass* r)
{
    if (r->same_position) {
        console_write_text("Two includes in the same position");
        // The comma leaves the console line open for one of the overlap texts below; without an
        // overlap or crossing the line is closed right here.
        if (doubles_overlapped || doubles_crossed) console_write_text(", ");
        else console_end_line();
    }
    if (doubles_overlapped && doubles_crossed) console_write_line("Overlapped and crossed");
    else if (doubles_crossed) console_write_line("Crossed");
    else if (doubles_overlapped) console_write_line("Overlapped");
    else if (!r->same_position) console_write_line("No overlap");
}

// Cuts the leaf's item by the pair's code and drops the filter answers the
// cut may have made stale.
void cut_and_forget(const zitemref* context, zdoc_tag* doc, zitemtree* leaf, int16_t code, const zcoord_tag* p1,
                    const zcoord_tag* p2, zdoublespass* r)
{
    // Pair codes are translated to cut modes: 1 (whole item) to 1, 2 (one stretch remains) to 0, 3
    // (a stretch taken out of the middle) to 3.
    const int mode = code == 1 ? 1 : code == 2 ? 0 : 3;
    // The pointer is taken before the cut, as the leaf may hold something else afterwards; it is
    // then used as a map key and not read through.
    const zitem* item = leaf->item;
    // When the cut returns true, dropping this one answer is enough. Otherwise the generation goes
    // up and every remembered answer is asked for again.
    if (itemtree_cut_item_between(context, doc, leaf, mode, p1, p2)) r->accepted.erase(item);
    else ++r->accept_generation;
}

// Two leaves; depth_a is A's include depth, above 1 once the walk has
// entered a placement on A's side.
void leaves_compare(const zitemref* context, zdoc_tag* doc, zitemtree* nb, zitemtree* na, int depth_a, int level,
                    zdoublespass* r)
{
    zitem* ib = nb->item;
    zitem* ia = na->item;
    if (ib == nullptr || ia == nullptr || ib->kind != TLINE || ia->kind != TLINE) return;
    // An item is not its own double, yet a placed copy of it can be when the transform moves it,
    // so at deeper levels the identity of the transform decides.
    if (ib == ia && (level == 0 || xform_is_identity(&r->transforms[level]))) return;
    // A line already marked for deletion must not cause another cut. Otherwise, of two equal lines
    // in one tree, the marked one could take the survivor with it when the pair comes up in the
    // other order.
    if (ib->type == doubles_mark_type) return;
    if (!accepts(r, ib) || !accepts(r, ia)) return;
    zgeomline_tag x, y;
    zitemtree* cut_leaf = na;
    zitemtree* other_leaf = nb;
    if (level > 0) {
        // B's segment is copied and brought into A's coordinates, so x and y can be compared
        // directly. At these levels the A side is the one to cut.
        x = item_as_line(ib)->seg;
        xform_apply_seg(&r->transforms[level], &x);
        y = item_as_line(ia)->seg;
    } else {
        if (r->collect_marks && r->mark_count > doubles_marks_max) return;
        // Within one tree the item with the higher type gives way: with B of type 5 and A of type
        // 2, B is cut. Equal types cut A. Between different trees cut_second decides.
        bool cut_b = r->same_tree ? ib->type > ia->type : r->cut_second != 0;
        if (cut_b) {
            cut_leaf = nb;
            other_leaf = na;
        }
        if (cut_leaf->item->type == doubles_mark_type) return;
        // From here on y is the item to be cut and x the one that stays, the argument order
        // doubles_pair expects.
        y = item_as_line(cut_leaf->item)->seg;
        x = item_as_line(other_leaf->item)->seg;
    }
    int16_t code = 0;
    zcoord_tag p1, p2;
    if (doubles_crossing_mode) doubles_pair_or_cross(&x, &y, r->end_crossings != 0, &code, &p1, &p2);
    else doubles_pair(&x, &y, &code, &p1, &p2);
    if (code <= 0) return;
    // Recording comes before the delete test, so marks and display also work when cutting is
    // switched off.
    if (r->collect_marks || r->mark_doc || r->show_pairs)
        doubles_record_overlap(other_leaf->item, cut_leaf->item, &p1, &p2, code, r);
    if (!doubles_delete_on) return;
    // A line of a placed design is compared but never cut: the placed
    // design is not written from the design that places it (nor does its
    // undo step hold the placed design's lines).
    if (level > 0 && (depth_a > 1 || r->ref_a.placed_count > 0)) return;
    // Code 3 with equal points is a crossing rather than an overlap, and then both lines are to be
    // split at it.
    const bool second_too = doubles_crossing_mode && level == 0 && code == 3 && point_same(&p1, &p2);
    cut_and_forget(context, doc, cut_leaf, code, &p1, &p2, r);
    if (itemtree_cut_rebuilt) return;   // the other leaf may be gone with its section
    if (second_too && other_leaf->kind == TREE_LEAF) {
        int16_t n = 0;
        zcoord_tag q1, q2;
        // The crossing is worked out again with the roles swapped. x and y are copies taken before
        // the first cut, so that cut does not disturb this test.
        seg_crossings_inside(&y, &x, false, &n, &q1, &q2);
        if (n > 0) cut_and_forget(context, doc, other_leaf, 3, &q1, &q1, r);
    }
}

}  // namespace

// ---- Tests and recorders

void doubles_set_tolerance(float x)
{
    t1 = x;
    t2 = x + geom_tol;
}

void doubles_set_tolerances(float tolerance, float near)
{
    t1 = tolerance;
    t2 = near;
}

float doubles_near()
{
    return t2;
}

float doubles_tolerance()
{
    return t1;
}

bool extent_overlap_doubles(const zsize_tag* a, const zsize_tag* b)
{
    // The boxes are widened by t2, since a horizontal or vertical line has a box without height or
    // width and parallel ones would otherwise not meet. With t2 at 0.01, a gap of 0.008 still
    // passes and one of 0.01 does not.
    return a->xmax > b->xmin - t2 && a->xmin < b->xmax + t2 && a->ymax > b->ymin - t2 && a->ymin < b->ymax + t2;
}

// Gives the intersections that lie at least t1 inside both segments, so lines that merely meet at
// their ends do not count. With extend, a's range grows to t1 beyond its ends, while b must still
// be hit in its interior. p1 and p2 are written only as far as count says.
void seg_crossings_inside(const zgeomline_tag* a, const zgeomline_tag* b, bool extend, int16_t* count,
                          zcoord_tag* p1, zcoord_tag* p2)
{
    *count = 0;
    int16_t n = 0;
    zcoord_tag q1, q2;
    seg_intersect_tol(a, b, geom_tol, &n, &q1, &q2);
    if (n <= 0) return;
    // A single intersection is dropped as soon as one of the two is an arc; just pairs of hits are
    // examined for arcs.
    if ((a->radius > 0.0f || b->radius > 0.0f) && n == 1) return;
    // The positions along a and b come from the shared work area of the intersection call, so they
    // have to be read before another intersection is computed.
    const float ta[2] = {zisectwork.ta1, zisectwork.ta2};
    const float tb[2] = {zisectwork.tb1, zisectwork.tb2};
    const float alo = extend ? -t1 : t1;
    const float ahi = extend ? a->length + t1 : a->length - t1;
    auto inside = [&](int i) {
        return ta[i] >= alo && ta[i] <= ahi && tb[i] >= t1 && tb[i] <= b->length - t1;
    };
    const zcoord_tag pts[2] = {q1, q2};
    int kept = 0;
    zcoord_tag out[2];
    for (int i = 0; i < n && i < 2; ++i)
        if (inside(i)) out[kept++] = pts[i];
    *count = static_cast<int16_t>(kept);
    if (kept > 0) *p1 = out[0];
    if (kept > 1) *p2 = out[1];
}

// Projects a onto b and stores the larger offset and the projected length in rec, also when the
// answer is false. Overlap needs a common stretch reaching more than t1 into b and a small angle
// between the lines.
bool lines_overlap(float tolerance, zlineoverlap* rec)
{
    zcoord_tag f;
    float o1 = 0, o2 = 0;
    const float s1 = along_on(&rec->b, &rec->a.start, &f, &o1);
    const float s2 = along_on(&rec->b, &rec->a.end, &f, &o2);
    rec->max_offset = std::fmax(std::fabs(o1), std::fabs(o2));
    rec->projected = std::fabs(s1 - s2);
    if (!(rec->max_offset < tolerance)) return false;
    const float hi = std::fmax(s1, s2), lo = std::fmin(s1, s2);
    // The factor 50 limits the slope: offsets of 0.001 and 0.004 differ by 0.003, so the projected
    // length must exceed 0.15.
    return hi > t1 && lo < rec->b.length - t1 && rec->projected > 50.0f * std::fabs(std::fabs(o1) - std::fabs(o2)) &&
           rec->projected > geom_tol;
}

// Tries the inner tolerance first and sets exact when that succeeds; a hit with the outer one
// alone leaves exact false and may give a distance in near. A negative radius stands for a
// straight line, and a line and an arc are not compared.
bool segs_overlap(const zgeomline_tag* a, const zgeomline_tag* b, bool* exact, float* near)
{
    *near = 0.0f;
    *exact = false;
    const bool la = a->radius < 0.0f, lb = b->radius < 0.0f;
    if (la != lb) return false;
    if (!la) {
        zsegpair pair{*a, *b, 0.0f};
        if (seg_overlap_within(t1, &pair)) {
            *exact = true;
            return true;
        }
        // The outer try starts from a fresh copy, because the first call was given a pointer to
        // its pair and may have changed it.
        zsegpair wide{*a, *b, 0.0f};
        if (!seg_overlap_within(t2, &wide)) return false;
        *near = wide.distance;
        return true;
    }
    zlineoverlap rec{*a, *b, 0.0f, 0.0f};
    if (lines_overlap(t1, &rec)) {
        *exact = true;
        return true;
    }
    if (!lines_overlap(t2, &rec)) return false;
    if (rec.projected > rec.max_offset) *near = rec.max_offset;
    return true;
}

// Both limits belong to the range, and an empty list contains no value.
bool value_in_ranges(int value, const int16_t* lows, const int16_t* highs, int count)
{
    for (int i = 0; i < count; ++i)
        if (lows[i] <= value && value <= highs[i]) return true;
    return false;
}

// Decides how much of y is covered by x. Code 0 is nothing and 1 the whole of y. For code 2 the
// points bound the stretch of y that remains; for code 3 they bound the covered stretch inside y,
// the point nearer y's start first. With y of length 10, x from 4 to 12 gives code 2 with points
// at 0 and 4, and x from 3 to 7, in either direction, gives code 3 with points at 3 and 7.
void doubles_pair(const zgeomline_tag* x, const zgeomline_tag* y, int16_t* code, zcoord_tag* p1, zcoord_tag* p2)
{
    *code = 0;
    *p1 = y->start;
    *p2 = y->end;
    const float lx = x->length, ly = y->length;
    const float t = t1;
    // Segments shorter than the tolerance cannot go through the interval test below, as both ends
    // would count as start and end at once. They are either a whole double or none.
    if (lx < t || ly < t) {
        if (!doubles_delete_on && (lx < geom_tol || ly < geom_tol)) return;
        // A short x is no reason to cut a long y; the pair can still count with the roles swapped.
        if (ly >= t) return;
        bool dbl = false;
        if (lx < t) {
            const bool same = point_same(&x->start, &y->start) && point_same(&x->end, &y->end);
            const bool reversed = point_same(&x->start, &y->end) && point_same(&x->end, &y->start);
            dbl = same || reversed || (lx > geom_tol && ly > geom_tol && projection_double(x, y, t));
        } else {
            dbl = projection_double(x, y, geom_tol);
        }
        if (dbl) {
            *code = 1;
            doubles_overlapped = 1;
        }
        return;
    }
    bool exact = false;
    float near = 0.0f;
    // This test may succeed with the wider t2, so the offsets of x's ends are held against t again
    // below.
    if (!segs_overlap(x, y, &exact, &near)) return;
    zcoord_tag f1, f2;
    float o1 = 0, o2 = 0;
    float a1 = along_on(y, &x->start, &f1, &o1);
    float a2 = along_on(y, &x->end, &f2, &o2);
    if (!(std::fabs(o1) < t && std::fabs(o2) < t)) return;
    if (seg_ends_shared(x, y)) {
        // Two short lines leaving one point at an angle stay close together without being doubles.
        // With t at 0.1 and a shorter length of 0.5 the limit is about 0.055, so an offset of 0.08
        // is refused here although it is below t.
        const float lim = shared_end_factor * std::fmin(lx, ly) + geom_tol;
        if (std::fabs(o1) > lim || std::fabs(o2) > lim) return;
    }
    if (y->radius > 0.0f) {
        // Both ends of X on Y's ends: X is Y, Y reversed, or the rest of the
        // circle. Only its middle tells; the rest of the circle is no double.
        const bool end1 = a1 < t || a1 > ly - t, end2 = a2 < t || a2 > ly - t;
        if (end1 && end2) {
            zcoord_tag mid, fm;
            seg_point_at(x, 0.5f * lx, &mid);
            float om = 0;
            const float am = along_on(y, &mid, &fm, &om);
            if (!(std::fabs(om) < t && am > t && am < ly - t)) return;
        }
        // The signed length of x as travelled along y: negative when the two arcs turn in opposite
        // directions.
        const float s = (x->sweep > 0.0f) == (y->sweep > 0.0f) ? lx : -lx;
        // On a circle an end beyond y may be measured the other way round. Say y is 10 long on a
        // circle of 40, and x runs 8 from position 5: its end at 13 may come out as -27. The
        // difference then does not match s, and a2 is set to 5 + 8 = 13.
        if (std::fabs(s - a2 + a1) > 2.0f * t && std::fabs(s + a2 - a1) > 2.0f * t) {
            if ((s - a2 + a1 > 0.0f) == (ly - t < a1)) a1 = a2 - s;
            else a2 = s + a1;
        }
    }
    // Positions within t of y's ends count as the ends themselves, so no remainder shorter than t
    // is left over.
    const float e = ly - t;
    if (a1 < t) {
        if (a2 > e) *code = 1;
        else if (a2 < t) *code = 0;
        else {
            *code = 2;
            *p1 = f2;
            *p2 = y->end;
        }
    } else if (a1 <= e) {
        // x runs against y here, so its end a2 is the one nearer y's start.
        if (a2 <= a1) {
            if (a2 <= t) {
                *code = 2;
                *p1 = f1;
                *p2 = y->end;
            } else {
                *code = 3;
                *p1 = f2;
                *p2 = f1;
            }
        } else if (a2 < e) {
            *code = 3;
            *p1 = f1;
            *p2 = f2;
        } else {
            *code = 2;
            *p1 = y->start;
            *p2 = f1;
        }
    } else {
        if (a2 < t) *code = 1;
        else if (a2 > e) *code = 0;
        else {
            *code = 2;
            *p1 = y->start;
            *p2 = f2;
        }
    }
    if (*code > 0) doubles_overlapped = 1;
}

// An overlap takes precedence; crossings are looked for when doubles_pair gives no code. The first
// crossing is returned as code 3 with both points equal, which is how leaves_compare tells it from
// a covered stretch. end_flag lets x also count when it just reaches y with an end.
void doubles_pair_or_cross(const zgeomline_tag* x, const zgeomline_tag* y, bool end_flag, int16_t* code,
                           zcoord_tag* p1, zcoord_tag* p2)
{
    doubles_pair(x, y, code, p1, p2);
    if (*code > 0) return;
    int16_t n = 0;
    zcoord_tag q1, q2;
    seg_crossings_inside(x, y, end_flag, &n, &q1, &q2);
    if (n <= 0) return;
    *code = 3;
    *p1 = q1;
    *p2 = q1;
    doubles_crossed = 1;
}

namespace {

// True when doubles_pair(x, y) is sure to give no code: both long enough for
// its main test, and an end of X off Y by the tolerance or more. The same
// projections as there, so the answer is the same to the last bit.
bool pair_ends_off(const zgeomline_tag* x, const zgeomline_tag* y)
{
    const float t = t1;
    // Short segments take the other branch of doubles_pair, where the offsets of x's ends do not
    // settle the answer.
    if (x->length < t || y->length < t) return false;
    zcoord_tag f;
    float o = 0.0f;
    along_on(y, &x->start, &f, &o);
    if (!(std::fabs(o) < t)) return true;
    along_on(y, &x->end, &f, &o);
    return !(std::fabs(o) < t);
}

bool pair_code_found(const zgeomline_tag* x, const zgeomline_tag* y)
{
    if (pair_ends_off(x, y)) return false;
    int16_t code = 0;
    zcoord_tag p1, p2;
    doubles_pair(x, y, &code, &p1, &p2);
    return code > 0;
}

}  // namespace

// The test depends on which segment is y, so both orders are tried: with t1 at 0.1, a piece of
// 0.05 on a line of 5 is found only when the piece is y. Neither pointer may be null, and a hit
// leaves doubles_overlapped raised.
bool doubles_pair_either(const zitem* a, const zitem* b)
{
    if (a == b || a->kind != TLINE || b->kind != TLINE) return false;
    const zgeomline_tag& sa = item_as_line(a)->seg;
    const zgeomline_tag& sb = item_as_line(b)->seg;
    return pair_code_found(&sa, &sb) || pair_code_found(&sb, &sa);
}

// Keeps a copy of the overlapping piece as a mark, or shows the two items when no marks are
// wanted. a is the item that stays and b the one to be cut; neither is changed.
void doubles_record_overlap(const zitem* a, const zitem* b, const zcoord_tag* p1, const zcoord_tag* p2, int mode,
                            zdoublespass* r)
{
    if (r->mark_doc || r->collect_marks) {
        const zgeomline_tag& sa = item_as_line(a)->seg;
        const zgeomline_tag& sb = item_as_line(b)->seg;
        // For mode 2 the points were measured on b and describe its remainder, so b has to be
        // copied. In the other modes the longer item serves, b when they are equal.
        zitem* copy = item_copy(mode != 2 && sa.length > sb.length ? a : b);
        zgeomline_tag& s = item_as_line(copy)->seg;
        // An item no longer than geom_tol is kept whole instead of being trimmed.
        if (s.length > geom_tol) {
            zcoord_tag fa, fb;
            float oa = 0, ob = 0;
            const float da = along_on(&s, p1, &fa, &oa);
            const float db = along_on(&s, p2, &fb, &ob);
            const zcoord_tag f = da <= db ? fa : fb;
            const zcoord_tag sec = da <= db ? fb : fa;
            const float df = std::fmin(da, db);
            zcoord_tag from = f, to = sec;
            // Mode 2 hands over what remains, so the mark is the complement. On a length of 10, a
            // remainder from 0 to 4 gives the mark 4 to 10, and a remainder from 6 to 10 gives 0
            // to 6.
            if (mode == 2) {
                if (df < geom_tol) {
                    from = sec;
                    to = s.end;
                } else {
                    from = s.start;
                    to = f;
                }
            }
            zgeomline_tag piece = s;
            if (s.radius > 0.0f) {
                piece.start = from;
                piece.end = to;
                // The sweep has to be set for the new ends first, because the length is derived
                // from it.
                arc_set_sweep(&piece, s.sweep);
                piece.length = std::fabs(piece.sweep) * piece.radius;
            } else {
                seg_set_line(&piece, &from, &to);
            }
            s = piece;
        }
        zdoc_tag* doc = r->doc != nullptr ? r->doc : current_doc_get();
        // Marks of the document outlive the pass; those in r->marks are freed with the next check
        // or at the end of doubles_pass_run. Without a document, r->marks takes the copy.
        if (r->mark_doc && doc != nullptr) {
            itemlist_append(&doc->marks, copy);
            doc->marks_flag = 1;
        } else {
            itemlist_append(&r->marks, copy);
        }
        ++r->mark_count;
        return;
    }
    if (r->show_pairs) {
        doubles_show_item(a, r->view);
        doubles_show_item(b, r->view);
    }
}

void doubles_show_item(const zitem* item, zview_tag* view)
{
    if (view == nullptr || item == nullptr) return;
    ui_noop();
}

// ---- The pass

void doubles_same_position(zitemtree* root, zitemtree* other, const ztransform_tag* m, bool* same,
                           zdoublespass* r)
{
    *same = std::fabs(m->tx) <= t1 && std::fabs(m->ty) <= t1 && std::fabs(m->a - 1.0f) < same_position_tol &&
            std::fabs(m->d - 1.0f) < same_position_tol && std::fabs(m->b) < same_position_tol;
    if (*same) {
        const zitemtree* nb = r->names_b[r->depth_b];
        const zitemtree* na = r->names_a[r->depth_a];
        // When both sides were entered through the same placing node, same stays true and the walk
        // skips it, but nothing is reported. Different nodes count only if A's topmost node is the
        // root of the same design.
        if (nb != na) {
            const zitemtree* top = other;
            while (top != nullptr && top->parent != nullptr) top = top->parent;
            *same = top == root;
            if (*same) r->same_position = 1;
        }
    }
    r->include_same = *same ? 1 : 0;
}

void doubles_walk(const zitemref* context, zdoc_tag* doc, zitemtree* nb, zitemtree* na, int depth_b, int depth_a,
                  int level, zdoublespass* r)
{
    // Once an error message is set, the remaining recursion runs out here without comparing
    // anything more.
    if (nb == nullptr || na == nullptr || !msgcode_ok()) return;
    zsize_tag box_b = nb->extent;
    // B's box is brought into A's coordinates for the test; the extent in the tree keeps its own.
    if (level > 0) extent_transform(&r->transforms[level], &nb->extent, &box_b);
    if (!extent_overlap_doubles(&box_b, &na->extent)) return;
    const bool b_inner = nb->kind != TREE_LEAF;
    const bool a_inner = na->kind != TREE_LEAF;
    if (b_inner && (!a_inner || smaller_side(box_b) > smaller_side(na->extent))) {
        if (is_placing(nb)) {
            // The limit keeps the tables for transforms and names within bounds; placements nested
            // deeper are not compared.
            if (level + 1 >= doubles_levels || depth_b + 1 >= doubles_levels) return;
            const zplacement* p = nb->header->placement;
            // Goes from the placed design through its placement and then on to A, so the next
            // level again leads straight to A's coordinates.
            xform_compose(p->xform, r->transforms[level], &r->transforms[level + 1]);
            zitemtree* placed_root = p->doc->root;
            bool same = false;
            // The placement being entered is the one named at the new depth, so
            // that a placement met on both sides of one tree is not two includes.
            r->names_b[depth_b + 1] = nb;
            r->depth_b = static_cast<int16_t>(depth_b + 1);
            doubles_same_position(placed_root, na, &r->transforms[level + 1], &same, r);
            r->depth_b = static_cast<int16_t>(depth_b);
            if (same) return;
            if (!orders_of_placement(nb, &r->orders_b, &r->order_count_b)) return;
            r->names_b[depth_b + 1] = nb;
            r->current_placement = nb;
            r->depth_b = static_cast<int16_t>(depth_b + 1);
            doubles_walk(context, doc, placed_root, na, depth_b + 1, depth_a, level + 1, r);
            r->depth_b = static_cast<int16_t>(depth_b);
            r->order_count_b = 0;
            return;
        }
        if (nb->header != nullptr &&
            !section_compared(nb, depth_b, r->orders_b.data(), r->order_count_b, true, r))
            return;
        // The right child is read before the left side is walked, since cuts made there can change
        // this node.
        zitemtree* right = nb->right;
        doubles_walk(context, doc, nb->left, na, depth_b, depth_a, level, r);
        // After a rebuild neither nb nor right may be used any more; check_includes_overlap starts
        // a new walk.
        if (itemtree_cut_rebuilt) return;
        doubles_walk(context, doc, right, na, depth_b, depth_a, level, r);
        return;
    }
    if (a_inner) {
        if (is_placing(na)) {
            if (level + 1 >= doubles_levels || depth_a + 1 >= doubles_levels) return;
            const zplacement* p = na->header->placement;
            ztransform_tag inv;
            // Entering a placement on A's side changes the target coordinates: B's points go to
            // the old A and then back through the placement into the placed design.
            xform_invert(p->xform, &inv);
            xform_compose(r->transforms[level], inv, &r->transforms[level + 1]);
            if (!orders_of_placement(na, &r->orders_a, &r->order_count_a)) return;
            r->names_a[depth_a + 1] = na;
            r->current_placement = na;
            r->depth_a = static_cast<int16_t>(depth_a + 1);
            doubles_walk(context, doc, nb, p->doc->root, depth_b, depth_a + 1, level + 1, r);
            r->depth_a = static_cast<int16_t>(depth_a);
            r->order_count_a = 0;
            return;
        }
        if (na->header != nullptr &&
            !section_compared(na, depth_a, r->orders_a.data(), r->order_count_a, r->same_tree_copy != 0, r))
            return;
        zitemtree* right = na->right;
        doubles_walk(context, doc, nb, na->left, depth_b, depth_a, level, r);
        if (itemtree_cut_rebuilt) return;
        doubles_walk(context, doc, nb, right, depth_b, depth_a, level, r);
        return;
    }
    leaves_compare(context, doc, nb, na, depth_a, level, r);
}

// The caller goes on using this node as the root, so the result must end up at the same address
// whatever was deleted below it. A root that is itself a marked leaf becomes an empty items node.
void doubles_delete_marked(zitemtree* tree)
{
    if (tree == nullptr) return;
    if (tree->kind == TREE_LEAF) {
        zitem* it = tree->item;
        if (it != nullptr && it->kind == TLINE && it->type == pass_mark_type) {
            item_free(&tree->item);
            tree->kind = TREE_ITEMS;
            extent_init(&tree->extent);
            itemtree_update_up(tree);
        }
        return;
    }
    zitemtree* parent = tree->parent;
    tree->parent = nullptr;
    zitemtree* keep = prune_marked(tree);
    if (keep != tree) {
        // An unnamed root lost all but one child, or everything.
        if (keep != nullptr) {
            zitemtree* saved = keep;
            *tree = *saved;
            // After the structure is copied, the children still name the old node as their parent.
            if (tree->left != nullptr) tree->left->parent = tree;
            if (tree->right != nullptr) tree->right->parent = tree;
            // Cleared so that the recycled node no longer names the children that now hang below
            // tree.
            std::memset(static_cast<void*>(saved), 0, sizeof *saved);
            itemtree_node_recycle(&saved);
        } else {
            zitemtree* fresh = itemtree_node_new();
            fresh->kind = TREE_ITEMS;
            *tree = *fresh;
            itemtree_node_recycle(&fresh);
        }
    }
    // The copies above overwrite the parent link, so the saved one is put back before the update
    // runs upwards.
    tree->parent = parent;
    itemtree_update_up(tree);
}

void check_includes_overlap(bool use_line_ranges, zdoublespass* r)
{
    doubles_overlapped = 0;
    doubles_crossed = 0;
    r->same_position = 0;
    itemlist_free(&r->marks);
    r->mark_count = 0;
    r->accepted.clear();
    r->depth_a = r->depth_b = 1;
    int level = 0;
    // Level 0 means both sides share one coordinate system; the walk then applies no transform at
    // all.
    ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    r->transforms[0] = identity;
    if (msgcode_ok()) {
        r->same_tree = 0;
        const bool a_placed = r->ref_a.placed_count > 0 && r->ref_a.has_placement;
        const bool b_placed = r->ref_b.placed_count > 0 && r->ref_b.has_placement;
        // With both sides placed, B goes out through its placement and back in through A's
        // inverse. If A alone is placed, the inverse is enough, and if B alone is, its own
        // placement. The same tree is recognised only when neither is placed.
        if (a_placed) {
            ztransform_tag inv;
            xform_invert(r->ref_a.placement, &inv);
            if (b_placed) xform_compose(r->ref_b.placement, inv, &r->transforms[1]);
            else r->transforms[1] = inv;
            level = 1;
        } else if (b_placed) {
            r->transforms[1] = r->ref_b.placement;
            level = 1;
        } else {
            r->same_tree = itemref_equal(&r->ref_a, &r->ref_b) ? 1 : 0;
        }
        r->same_tree_copy = r->same_tree;
        if (r->ref_b.placed_count > 0) {
            r->names_b[1] = r->ref_b.placed[r->ref_b.placed_count - 1];
            r->current_placement = r->names_b[1];
            orders_of_placement(r->names_b[1], &r->orders_b, &r->order_count_b);
        }
        if (r->ref_a.placed_count > 0) {
            r->names_a[1] = r->ref_a.placed[r->ref_a.placed_count - 1];
            orders_of_placement(r->names_a[1], &r->orders_a, &r->order_count_a);
        }
        if (!r->ranges_given) r->range_count = 0;
        if (!a_placed && use_line_ranges && !r->ranges_given && r->ref_b.section != nullptr) {
            // One range per first-level section of B.
            bool full = false;
            // Collects named sections from left to right without looking below them, so each one
            // gives a range holding just its first number. The starting section itself is passed
            // over, as it would otherwise end the search at once.
            auto add = [&](const zitemtree* n, auto&& self) -> void {
                if (n == nullptr || full) return;
                if (n->header != nullptr && n != r->ref_b.section) {
                    if (r->range_count >= doubles_ranges_max) {
                        msgcode_set("UILSPA");
                        full = true;
                        return;
                    }
                    r->range_lo[r->range_count] = n->first;
                    r->range_hi[r->range_count] = n->first;
                    ++r->range_count;
                    return;
                }
                if (n->kind == TREE_LEAF) return;
                self(n->left, self);
                self(n->right, self);
            };
            add(r->ref_b.section, add);
            // A count of 0 would switch the range test off and let everything through, so an empty
            // result becomes the single range 0 to 0.
            if (r->range_count == 0) {
                r->range_lo[0] = r->range_hi[0] = 0;
                r->range_count = 1;
            }
        }
    }
    if (msgcode_ok()) {
        // A cut that rebuilds a rubber section frees the nodes the walk
        // stands on: the walk lets go and starts again from the roots (the
        // stretches cut already no longer count as double).
        int walks = 0;
        // The flag is cleared before each walk, and an error ends the repetition. The limit stops
        // a document whose cuts keep rebuilding sections.
        do {
            itemtree_cut_rebuilt = false;
            doubles_walk(&r->ref_ctx, r->doc, r->ref_b.section, r->ref_a.section, 1, 1, level, r);
        } while (itemtree_cut_rebuilt && msgcode_ok() && ++walks < doubles_walks_max);
        itemtree_cut_rebuilt = false;
        // Marked lines are removed after the last walk, so no node disappears under the recursion
        // for that reason. A run that found just crossings has nothing to delete.
        if (doubles_overlapped && doubles_delete_on && !r->keep_items)
            doubles_delete_marked(r->cut_second ? r->ref_b.section : r->ref_a.section);
    }
    if (r->set_variable && r->doc != nullptr && msgcode_ok()) {
        // 1 overlapped, 2 crossed, 4 two includes in the same position.
        const int code = (doubles_overlapped ? 1 : 0) + (doubles_crossed ? 2 : 0) + (r->same_position ? 4 : 0);
        // The names must be declared before the value is stored. An overlap together with two
        // includes in the same position gives 1 + 4 = 5.
        vars_declare_listed(r->doc);
        if (msgcode_ok()) var_set_real_packed(r->doc, &zstate->stmt_names[1], true, static_cast<float>(code));
    }
    if (r->report) report_results(r);
}

// Runs one complete pass with cutting on and crossings off. A null filter accepts every item, and
// a null context is replaced by the reference to a. The tolerance, the mark type and the other
// global settings stay as set here after the return, and doubles_overlapped holds the result.
void doubles_pass_run(const zitemref* context, zdoc_tag* doc, zitemtree* a, zitemtree* b, const zseldata* filter,
                      float tolerance, bool skip_classes)
{
    zdoublespass* r = new zdoublespass{};
    r->same_tree = a == b ? 1 : 0;
    if (filter != nullptr) r->filter = *filter;
    else filter_init(&r->filter);
    r->filter_all = filter == nullptr ? 1 : 0;
    r->skip_classes = skip_classes ? 1 : 0;
    r->doc = doc;
    doubles_set_tolerance(tolerance);
    doubles_delete_on = 1;
    doubles_crossing_mode = 0;
    doubles_mark_type = pass_mark_type;
    tooling_pass_flag = 1;
    itemref_init(doc, a, &r->ref_a);
    itemref_init(doc, b, &r->ref_b);
    if (context != nullptr) itemref_copy(context, &r->ref_ctx);
    else r->ref_ctx = r->ref_a;
    check_includes_overlap(false, r);
    // The list holds item copies made during the pass, so it is freed before the structure that
    // carries it.
    itemlist_free(&r->marks);
    delete r;
}

// Leaves the global settings and result flags as a doubles_pass_run without a hit would, but walks
// no tree.
void doubles_pass_settings_nothing_found(float tolerance)
{
    doubles_set_tolerance(tolerance);
    doubles_delete_on = 1;
    doubles_crossing_mode = 0;
    doubles_mark_type = pass_mark_type;
    tooling_pass_flag = 1;
    doubles_overlapped = 0;
    doubles_crossed = 0;
}

void itemtree_remove_doubles(zitemtree* a, zitemtree* b, float tolerance)
{
    zdoc_tag* doc = current_doc_get();
    uint8_t recording = 0;
    if (doc != nullptr) {
        // The previous value is saved rather than assumed to be 1, so a caller that had already
        // switched recording off finds it still off afterwards.
        recording = doc->journal.recording;
        doc->journal.recording = 0;
    }
    doubles_pass_run(nullptr, nullptr, a, b, nullptr, tolerance, true);
    if (doc != nullptr) doc->journal.recording = recording;
}
