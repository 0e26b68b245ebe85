// Extra fold lines of a flat design from its notch rules. Side lines (notch
// rules that belong to one side of a panel) find the faces beside them with
// the face walk of the fold model on a design of their own, move into their
// panel, and are trimmed and joined to the cut lines so that the walk of the
// real build sees closed panels.

#include "kernel/foldgeom/fold_line_collect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold/crease_cleanup.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_setup.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/pcurve.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"

namespace {

// Section classes whose lines the collection takes.
constexpr int16_t DROP_TYPE = 99;
// Compared with the longer of the two overhangs at a crossing; at 0.1 or less both lines keep
// their ends.
constexpr float CORNER_OVERHANG = 0.1f;
// Reach of the link from a free side-line end to a cut line.
constexpr float FREE_END_REACH = 2.0f;

// A side line on its way through the steps. The leaf stays null until a step is about to change
// the line's ends, and also when the region has no matching item; it points into the region's
// tree, while the line ends up in the list that fold_lines_collect returns.
struct zsideline {
    zitem* line;          // the collected copy (straight)
    zitemtree* leaf;      // the region's item under it, when it coincides
    const zruletype* rt;
};

zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

// A radius of zero or below marks a straight line; arcs carry a positive one.
bool straight(const zitem* it)
{
    return it && it->kind == TLINE && item_as_line(it)->seg.radius <= 0;
}

// Distance from p to the segment; *t its parameter (0..1) at the foot.
double seg_dist(const zgeomline_tag& s, zcoord_tag p, double* t, zcoord_tag* foot)
{
    // The foot is clamped to the segment, so beyond an end the distance is to that end. For
    // (0,0)-(10,0) and p (12,3), u is 1.2, clamped to 1, the foot is (10,0) and the distance about
    // 3.61. A segment without length gives u = 0 and the distance to its start.
    const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y, l2 = dx * dx + dy * dy;
    double u = l2 > 0 ? ((p.x - s.start.x) * dx + (p.y - s.start.y) * dy) / l2 : 0;
    u = std::clamp(u, 0.0, 1.0);
    const double fx = s.start.x + u * dx, fy = s.start.y + u * dy;
    if (t)
        *t = u;
    if (foot)
        *foot = zcoord_tag{static_cast<float>(fx), static_cast<float>(fy)};
    return std::hypot(p.x - fx, p.y - fy);
}

// The distance from p to the carrier line of s.
double carrier_dist(const zgeomline_tag& s, zcoord_tag p)
{
    // Unlike seg_dist this does not stop at the ends: for (0,0)-(10,0) and p (12,3) the cross
    // product 30 over the length 10 gives 3. A segment without length has no direction, so the
    // distance to its start is used.
    const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y, l = std::hypot(dx, dy);
    if (l <= 0)
        return std::hypot(p.x - s.start.x, p.y - s.start.y);
    return std::fabs((p.x - s.start.x) * dy - (p.y - s.start.y) * dx) / l;
}

// Where the two segments cross (parameters within both, 0..1); false for
// parallel ones.
bool seg_cross(const zgeomline_tag& a, const zgeomline_tag& b, double* ta, double* tb, zcoord_tag* at)
{
    // Solves a.start + u*a = b.start + v*b by cross products. For a (0,0)-(10,0) and b
    // (4,-5)-(4,5), den is 100, u is 40/100 = 0.4 and v is 50/100 = 0.5, which puts the crossing
    // at (4,0).
    const double ax = a.end.x - a.start.x, ay = a.end.y - a.start.y;
    const double bx = b.end.x - b.start.x, by = b.end.y - b.start.y;
    const double den = ax * by - ay * bx;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // den is la * lb times the sine of the angle between the segments, so scaling the limit by
    // both lengths makes it a test of the angle alone, the same for short and long lines.
    if (la <= 0 || lb <= 0 || std::fabs(den) <= 1e-9 * la * lb)
        return false;
    const double cx = b.start.x - a.start.x, cy = b.start.y - a.start.y;
    const double u = (cx * by - cy * bx) / den, v = (cx * ay - cy * ax) / den;
    // The distance tolerance turned into a parameter of each segment. Ends that just fail to meet
    // still count as crossing, so the parameters handed back can lie slightly below 0 or above 1.
    const double eu = geom_tol / la, ev = geom_tol / lb;
    if (u < -eu || u > 1 + eu || v < -ev || v > 1 + ev)
        return false;
    *ta = u;
    *tb = v;
    *at = zcoord_tag{static_cast<float>(a.start.x + u * ax), static_cast<float>(a.start.y + u * ay)};
    return true;
}

zcoord_tag seg_mid(const zgeomline_tag& s)
{
    return point_mid(s.start, s.end);
}

// The design item of a side line: the region's straight line of the same
// rule type with the same two ends (either way round). This is not the
// look-up of the cut line lying under a fold (line_under_fold, face_items):
// that one takes cut lines only, and a side line never is one.
zitemtree* side_line_design_item(zitemtree* node, const zitem* line)
{
    // Placed subtrees are not entered, so the item found is one held by the region's own tree and
    // can be edited in place.
    if (!node || node->kind == TREE_PLACED)
        return nullptr;
    const zgeomline_tag& s = item_as_line(line)->seg;
    zcoord_tag m = seg_mid(s);
    // A match has the same two ends and so the same middle; a node whose extent misses that middle
    // cannot hold it, and its whole subtree is skipped.
    if (!node->noextent && !box_contains_point(&m, &node->extent, geom_tol))
        return nullptr;
    if (node->kind == TREE_LEAF) {
        const zitem* it = node->item;
        if (!straight(it) || it->type != line->type)
            return nullptr;
        const zgeomline_tag& t = item_as_line(it)->seg;
        // Both orders of the ends are accepted, so the item may run against the line; leaf_follow
        // has to allow for that.
        const bool same = (point_same(&t.start, &s.start) && point_same(&t.end, &s.end)) ||
                          (point_same(&t.start, &s.end) && point_same(&t.end, &s.start));
        return same ? node : nullptr;
    }
    if (zitemtree* l = side_line_design_item(node->left, line))
        return l;
    return side_line_design_item(node->right, line);
}

// The region's item takes the line's new ends.
void leaf_follow(zsideline& sl)
{
    // Without a design item only the collected copy changes, which is the case for instance for
    // the pieces of a split line, whose ends match no whole item of the region.
    if (!sl.leaf)
        return;
    zgeomline_tag& t = seg_of(sl.leaf->item);
    const zgeomline_tag& s = seg_of(sl.line);
    // The item keeps its own direction: its start takes whichever new end is nearer. An item
    // (10,0)-(0,0) whose line is now (0,2)-(10,2) has its start 10.2 from the line's start and 2
    // from its end, so it is reversed and becomes (10,2)-(0,2).
    const bool reversed = point_dist(t.start.x, t.start.y, s.start.x, s.start.y) >
                          point_dist(t.start.x, t.start.y, s.end.x, s.end.y);
    t.start = reversed ? s.end : s.start;
    t.end = reversed ? s.start : s.end;
    t.length = point_dist(t.start.x, t.start.y, t.end.x, t.end.y);
    // The leaf's box must be renewed before the boxes above it. With stale boxes, searches that
    // prune by extent, such as side_line_design_item, would miss the moved item.
    item_extent(sl.leaf->item, &sl.leaf->extent);
    itemtree_update_up(sl.leaf);
}

// Sets both ends and the stored length together, because sides_trim_corners reads the length to
// measure overhangs. The radius is left alone, so this suits straight lines only.
void seg_set(zitem* it, zcoord_tag a, zcoord_tag b)
{
    zgeomline_tag& s = seg_of(it);
    s.start = a;
    s.end = b;
    s.length = point_dist(a.x, a.y, b.x, b.y);
}

// Step 1 and 2: the scan of the flat design inside the region's extent.
void lines_scan(zdoc_tag* doc, zitemtree* region, zitem** cuts, std::vector<zsideline>* sides, zitem** result)
{
    // A region without an extent gives no window to search, so nothing is collected and the three
    // lists stay as they were.
    if (!doc || !doc->root || !region || region->noextent)
        return;
    ztransform_tag side;
    side_mirror_transform(doc, &side);
    zsize_tag box;
    extent_init(&box);
    const zsize_tag& e = region->extent;
    // The side transform can swap left and right, so the two mapped corners are gathered into a
    // fresh box instead of being taken as its minimum and maximum.
    for (zcoord_tag c : {zcoord_tag{e.xmin, e.ymin}, zcoord_tag{e.xmax, e.ymax}}) {
        zcoord_tag m;
        xform_apply_point(c.x, c.y, &side, &m);
        extent_add_point(&m, &box);
    }
    extent_grow(&box, geom_tol, &box);
    zseldata filter;
    foldsetup_section_filter(doc, printitem_current(doc), 0, &filter);
    filter.windows = criterion_node_alloc();
    filter.windows->key = CK_WINDOW;
    filter.windows->next = nullptr;
    filter.windows->next_range = nullptr;
    filter.windows->v.box = box;
    zitemref ref;
    itemref_init(doc, doc->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, &filter, 1, xform_identity, 1, &scan);
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        const zruletype* rt = nullptr;
        // Only types 41 to 79 are looked up as rules, and only notch rules count. A line of
        // another type, or of a rule of another kind, is freed below unless it is a cut (type 1).
        if (it->kind == TLINE && it->type >= 41 && it->type <= 79) {
            rt = rule_type_find(doc, it->type);
            if (rt && rt->kind != RTK_NOTCH)
                rt = nullptr;
        }
        if (it->kind != TLINE || (it->type != 1 && !rt)) {
            item_free(&it);
            continue;
        }
        // Sorts the line into one of three lists: cuts of type 1, straight lines of rules with a
        // side (p3.half[0] not zero), and the remaining notch lines, which go to the result
        // unchanged. A curved line of a sided rule lands in the result too, since the later steps
        // compute with straight segments.
        itemlist_clear_bridges(it);
        if (it->type == 1)
            itemlist_append(cuts, it);
        else if (rt->p3.half[0] != 0 && straight(it))
            sides->push_back({it, nullptr, rt});
        else
            itemlist_append(result, it);
    }
    criteria_release(&filter.criteria);
    criteria_release(&filter.windows);
    msgcode_clear();
}

// Step 4: side lines cut where a cut line ends on them.
void sides_split_at_cut_ends(const zitem* cuts, std::vector<zsideline>* sides)
{
    std::vector<zsideline> out;
    for (zsideline& sl : *sides) {
        std::vector<double> at;
        // A copy, not a reference: seg_set below shortens the line itself, while the parameters in
        // `at` refer to its full length.
        const zgeomline_tag s = seg_of(sl.line);
        const double len = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
        for (const zitem* c = cuts; c; c = c->link)
            for (zcoord_tag p : {item_start_point_val(c), item_end_point_val(c)}) {
                double t = 0;
                // An end that touches the line at one of its own ends splits nothing, as it would
                // leave a piece without length.
                if (seg_dist(s, p, &t, nullptr) <= geom_tol && t * len > geom_tol && (1 - t) * len > geom_tol)
                    at.push_back(t);
            }
        std::stable_sort(at.begin(), at.end());
        zitem* piece = sl.line;
        out.push_back(sl);
        double done = 0;
        for (double t : at) {
            // Two cuts that end at the same place give the same parameter twice. With a line of
            // length 10 and parameters 0.4, 0.4 and 0.7 the second 0.4 is passed over and the
            // pieces run 0-4, 4-7 and 7-10.
            if ((t - done) * len <= geom_tol)
                continue;
            zcoord_tag p{static_cast<float>(s.start.x + t * (s.end.x - s.start.x)),
                         static_cast<float>(s.start.y + t * (s.end.y - s.start.y))};
            // The remainder is copied before the piece is shortened, because it takes its far end
            // from the piece. It then becomes the piece that the next parameter cuts.
            zitem* rest = item_copy(piece);
            seg_set(rest, p, seg_of(piece).end);
            seg_set(piece, seg_of(piece).start, p);
            out.push_back({rest, nullptr, sl.rt});
            piece = rest;
            done = t;
        }
    }
    *sides = out;
}

// The negative "SIDE" flips the side a side line belongs to.
bool doc_side_negative(zdoc_tag* doc)
{
    // A design without the variable counts as not negative; the message a failed look-up may leave
    // is cleared so that it does not reach the caller.
    float v = 0;
    const bool neg = var_get_real(doc, "SIDE", &v) && v < 0;
    msgcode_clear();
    return neg;
}

// True when the other segment lies on the carrier's line and shares more than a touching point
// with it. On a carrier from 0 to 10, another from 8 to 14 overlaps by 2 and counts; one from 10
// to 14 only touches its end and does not.
bool lies_along(const zgeomline_tag& carrier, const zgeomline_tag& other)
{
    if (carrier_dist(carrier, other.start) > geom_tol || carrier_dist(carrier, other.end) > geom_tol)
        return false;
    const double dx = carrier.end.x - carrier.start.x, dy = carrier.end.y - carrier.start.y;
    const double l = std::hypot(dx, dy);
    if (l <= 0)
        return false;
    auto along = [&](zcoord_tag p) { return ((p.x - carrier.start.x) * dx + (p.y - carrier.start.y) * dy) / l; };
    double a = along(other.start), b = along(other.end);
    if (a > b)
        std::swap(a, b);
    return std::min(b, l) - std::max(a, 0.0) > geom_tol;
}

// Tells whether a move from one point to another crosses a straight cut or ends on one. The
// separate distance test is needed where seg_cross gives false, that is for a move without length
// or one parallel to the cut. Curved cuts are not looked at.
bool touches_cut(const zitem* cuts, zcoord_tag from, zcoord_tag to)
{
    zgeomline_tag move{};
    move.start = from;
    move.end = to;
    move.radius = -1;
    for (const zitem* c = cuts; c; c = c->link) {
        if (!straight(c))
            continue;
        const zgeomline_tag& s = item_as_line(c)->seg;
        double ta, tb;
        zcoord_tag at;
        if (seg_cross(move, s, &ta, &tb, &at) || seg_dist(s, to, nullptr, nullptr) <= geom_tol)
            return true;
    }
    return false;
}

// Step 5: each side line with a face on one side only moves into it.
void sides_place(zdoc_tag* doc, const zgaprec* gap, zitemtree* region, const zitem* cuts,
                 std::vector<zsideline>* sides)
{
    // The faces are walked on copies of the cuts and side lines. Moving a collected line below
    // thus leaves the walked design as it was, and the faces of later lines are still found at the
    // original positions.
    zitem* walk_items = itemlist_copy(cuts);
    for (zsideline& sl : *sides)
        itemlist_append(&walk_items, item_copy(sl.line));
    zitemtree* tree = nullptr;
    section_build(doc, walk_items, 0, &tree);
    msgcode_clear();
    if (!tree)
        return;
    zfolddesign* probe = folddesign_new();
    const bool side_neg = doc_side_negative(doc);
    for (size_t i = 0; i < sides->size(); i++) {
        zsideline& sl = (*sides)[i];
        const zgeomline_tag s = seg_of(sl.line);
        const zcoord_tag m = seg_mid(s);
        int32_t failures = 0;
        zitem* lost = nullptr;
        // One walk runs along the line and one against it, both from its middle, so that each
        // finds the face on its own left: the first the left face of the line, the second the
        // right one.
        zface* left = face_walk_from_fold(nullptr, doc, gap, nullptr, tree, probe, nullptr, s.start, s.end, &m, 0,
                                          &failures, &lost);
        zface* right = face_walk_from_fold(nullptr, doc, gap, nullptr, tree, probe, nullptr, s.end, s.start, &m, 0,
                                           &failures, &lost);
        itemlist_free(&lost);
        // A walk that only found the loop round the outside finds no panel.
        const bool has_left = left && !left->outer_taken;
        const bool has_right = right && !right->outer_taken;
        // With a panel on both sides, or on neither, the side is not decided and the line stays
        // where it is.
        if (has_left == has_right)
            continue;
        // +1: the rule belongs to the left of its line.
        int want = sl.rt->p2.half[1] != 0 ? -1 : 1;
        if (side_neg)
            want = -want;
        // The one panel found must be on the side the rule asks for, after the flip by \"SIDE\";
        // otherwise the line is left unmoved.
        if ((has_left ? 1 : -1) != want)
            continue;
        bool doubled = false;
        // Lines already dropped are not counted, so one of a coincident pair survives: the first
        // sees the second and is dropped, then the second no longer sees the first and goes on to
        // move.
        for (size_t j = 0; j < sides->size() && !doubled; j++)
            doubled = j != i && (*sides)[j].line->type != DROP_TYPE && lies_along(s, seg_of((*sides)[j].line));
        if (doubled) {
            sl.line->type = DROP_TYPE;
            continue;
        }
        const double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y, l = std::hypot(dx, dy);
        if (l <= 0)
            continue;
        // (-dy, dx) / l points to the left of the line, and a negative offset turns it to the
        // right. For (0,0)-(10,0) and a width of 2, want = 1 moves the line to y = 2 and want = -1
        // to y = -2.
        const float off = want * sl.rt->width;
        const float nx = static_cast<float>(-dy / l * off), ny = static_cast<float>(dx / l * off);
        const zcoord_tag to{m.x + nx, m.y + ny};
        // Only the path of the middle point is tested. A line that would run over a cut or come to
        // lie on one is dropped instead of moved.
        if (touches_cut(cuts, m, to)) {
            sl.line->type = DROP_TYPE;
            continue;
        }
        // The look-up compares end points with the region's items, so it must come before the line
        // is moved; afterwards nothing would match.
        sl.leaf = side_line_design_item(region, sl.line);
        seg_set(sl.line, zcoord_tag{s.start.x + nx, s.start.y + ny}, zcoord_tag{s.end.x + nx, s.end.y + ny});
        // extra_line_crease_type later compares this value with the rule's p3.half[0] to choose
        // between crease types 2 and 8.
        sl.line->pointage = 1;
        leaf_follow(sl);
    }
    // The items of the faces are released while the probe still lists the faces, then the probe
    // itself. Its next pointer is cleared so that the list free covers this one design.
    for (zface* f = probe->faces; f; f = f->next)
        face_items_free(f);
    probe->next = nullptr;
    folddesignlist_free(&probe, 0);
    itemtree_free(&tree);
    // Dropped lines are removed only after the loop, which walks the vector by index and needs the
    // drop mark to tell them from live lines.
    sides->erase(std::remove_if(sides->begin(), sides->end(),
                                [](zsideline& sl) {
                                    if (sl.line->type != DROP_TYPE)
                                        return false;
                                    item_free(&sl.line);
                                    return true;
                                }),
                 sides->end());
}

// The nearest end of a plain extra line to p, closer than reach.
bool nearest_result_end(const zitem* result, zcoord_tag p, float reach, zcoord_tag* end)
{
    // Starting from the reach with a strict comparison means an end exactly at the reach is not
    // taken. The output is written only when an end is found.
    float best = reach;
    bool found = false;
    for (const zitem* r = result; r; r = r->link)
        for (zcoord_tag q : {item_start_point_val(r), item_end_point_val(r)}) {
            const float d = point_dist(p.x, p.y, q.x, q.y);
            if (d < best) {
                best = d;
                *end = q;
                found = true;
            }
        }
    return found;
}

// Step 7: crossing side lines overhanging by more than 0.1 are trimmed.
void sides_trim_corners(zitemtree* region, std::vector<zsideline>* sides, const zitem* result, zitem** joins)
{
    // Takes each pair once. Trimming changes the segments in place, so later pairs are tested
    // against the lines as already shortened.
    for (size_t i = 0; i < sides->size(); i++)
        for (size_t j = i + 1; j < sides->size(); j++) {
            zsideline& a = (*sides)[i];
            zsideline& b = (*sides)[j];
            double ta, tb;
            zcoord_tag x;
            if (!seg_cross(seg_of(a.line), seg_of(b.line), &ta, &tb, &x))
                continue;
            // The overhang is the shorter part beyond the crossing. Two lines of length 10 crossed
            // at parameters 0.02 and 0.995 overhang by 0.2 and 0.05; the larger, 0.2, exceeds 0.1,
            // so both are cut back to the crossing, the first at its start and the second at its
            // end.
            const float la = seg_of(a.line).length, lb = seg_of(b.line).length;
            const float oa = static_cast<float>(std::min(ta, 1 - ta)) * la;
            const float ob = static_cast<float>(std::min(tb, 1 - tb)) * lb;
            const float over = std::max(oa, ob);
            if (over <= CORNER_OVERHANG)
                continue;
            for (zsideline* sl : {&a, &b}) {
                const double t = sl == &a ? ta : tb;
                const zgeomline_tag s = seg_of(sl->line);
                // A line that sides_place did not move has no leaf yet. It is looked up here,
                // while the ends still match the region's item.
                if (!sl->leaf)
                    sl->leaf = side_line_design_item(region, sl->line);
                // The longer part stays.
                if (t < 0.5)
                    seg_set(sl->line, x, s.end);
                else
                    seg_set(sl->line, s.start, x);
                leaf_follow(*sl);
            }
            // A plain extra line may have ended on the part just cut away. When one of its ends is
            // nearer to the corner than the larger overhang, a short line ties it to the corner;
            // if it already lies there, none is needed.
            zcoord_tag end;
            if (nearest_result_end(result, x, over, &end) && !point_same(&end, &x))
                itemlist_append(joins, item_new_line_typed(&end, &x, 1, 0));
        }
}

// An end counts as joined when it lies on another side line, a straight cut or a straight extra
// line. The line's own index is left out because its end always lies on itself, and no end would
// ever be free.
bool end_is_joined(zcoord_tag p, const std::vector<zsideline>& sides, size_t self, const zitem* cuts,
                   const zitem* result)
{
    for (size_t k = 0; k < sides.size(); k++)
        if (k != self && seg_dist(seg_of(sides[k].line), p, nullptr, nullptr) <= geom_tol)
            return true;
    for (const zitem* lists : {cuts, result})
        for (const zitem* c = lists; c; c = c->link)
            if (straight(c) && seg_dist(item_as_line(c)->seg, p, nullptr, nullptr) <= geom_tol)
                return true;
    return false;
}

// Step 8: free side-line ends get a cut line to the nearest cut within 2.
void sides_link_free_ends(const std::vector<zsideline>& sides, const zitem* cuts, const zitem* result,
                          zitem** joins)
{
    // For a free end at (5,1) with long cuts along y = 0 and y = 2.5, the distances are 1 and 1.5,
    // so the link runs from (5,1) to (5,0). An end with no straight cut nearer than 2 stays free.
    for (size_t i = 0; i < sides.size(); i++) {
        const zgeomline_tag& s = seg_of(sides[i].line);
        for (zcoord_tag p : {s.start, s.end}) {
            if (end_is_joined(p, sides, i, cuts, result))
                continue;
            float best = FREE_END_REACH;
            zcoord_tag to{};
            bool found = false;
            for (const zitem* c = cuts; c; c = c->link) {
                if (!straight(c))
                    continue;
                zcoord_tag foot;
                const float d = static_cast<float>(seg_dist(item_as_line(c)->seg, p, nullptr, &foot));
                if (d < best && d >= geom_tol) {
                    best = d;
                    to = foot;
                    found = true;
                }
            }
            if (found)
                itemlist_append(joins, item_new_line_typed(&p, &to, 1, 0));
        }
    }
}

// Reach of an extra chain's end to the crease chain it continues, and the
// room about the joint that no other line may enter.
constexpr float EXTRA_JOIN = 0.1f;
constexpr float EXTRA_JUNCTION = 0.25f;
// Offset within which a copy counts as lying along a crease chain.
constexpr float EXTRA_ALONG = 0.02f;

zcoord_tag chain_first_point(const zitem* c)
{
    return item_start_point_val(c);
}

zcoord_tag chain_last_point(zitem* c)
{
    return item_end_point_val(chain_last(c));
}

// The first item's type decides for the whole chain; a chain without items is no crease.
bool is_crease_chain(const zcontour* c)
{
    return c->items && ruletype_is_fold_or_tear(c->items->type);
}

// The crease type of an extra line: 8 when its rule's angle, negated unless
// the rule's side is the line's pointage, is negative; 2 otherwise.
int16_t extra_line_crease_type(zdoc_tag* doc, const zitem* it)
{
    // A rule angle of 90 with side 1 gives 2 on a line of pointage 1, and -90 and so 8 on one of
    // pointage 0. A rule with side 0 is never negated, and a line without a notch rule is type 2.
    const zruletype* rt = doc ? rule_type_find(doc, it->type) : nullptr;
    msgcode_clear();
    if (!rt || rt->kind != RTK_NOTCH)
        return 2;
    float degrees = rt->p1.real;
    const int16_t side = rt->p3.half[0];
    if (side != 0 && side != it->pointage)
        degrees = -degrees;
    return degrees < 0 ? 8 : 2;
}

// Start, middle and end must all lie along the same chain. The middle rules out an arc that merely
// has both ends on a crease, and asking for one chain rules out a line that only bridges two of
// them.
bool lies_along_crease(const zcontour* chains, const zitem* it)
{
    zcoord_tag pts[3] = {item_start_point_val(it), {}, item_end_point_val(it)};
    item_mid_point(it, &pts[1]);
    for (const zcontour* c = chains; c; c = c->next) {
        if (!is_crease_chain(c))
            continue;
        bool along = true;
        for (const zcoord_tag& p : pts)
            along = along && itemlist_min_dist(&p, c->items) <= EXTRA_ALONG;
        if (along)
            return true;
    }
    return false;
}

// Tells whether a chain other than the two given comes within 0.25 of the joint. There the lines
// branch, and it would be arbitrary which of them continues the crease.
bool junction_near(const zcontour* chains, const zcontour* a, const zcontour* b, zcoord_tag p)
{
    for (const zcontour* c = chains; c; c = c->next)
        if (c != a && c != b && c->items && itemlist_min_dist(&p, c->items) <= EXTRA_JUNCTION)
            return true;
    return false;
}

// Joins the extra chain e to the crease chain it continues; false when none.
bool extra_chain_join(zcontour* chains, zcontour* added, zcontour* e, float cosa)
{
    // Tries both ends of each crease chain against both ends of e and takes the first pair that
    // passes. Until then e is not changed, so after false the caller can still use it as it was.
    for (zcontour* c = chains; c; c = c->next) {
        if (!is_crease_chain(c))
            continue;
        for (bool c_end : {true, false})
            for (bool e_start : {true, false}) {
                const zcoord_tag cp = c_end ? chain_last_point(c->items) : chain_first_point(c->items);
                const zcoord_tag ep = e_start ? chain_first_point(e->items) : chain_last_point(e->items);
                if (point_dist(cp.x, cp.y, ep.x, ep.y) > EXTRA_JOIN)
                    continue;
                // The directions going on through the joint, c's way.
                zcoord_tag dc, de;
                // Both directions are made to point from c through the joint into e, whichever
                // ends meet. A straight continuation then has dc and de alike and a product near
                // 1, and a fold straight back gives one near -1.
                item_dir_at_param(c_end ? chain_last(c->items) : c->items, c_end ? 1.0f : 0.0f, &dc);
                item_dir_at_param(e_start ? e->items : chain_last(e->items), e_start ? 0.0f : 1.0f, &de);
                if (!c_end)
                    dc = zcoord_tag{-dc.x, -dc.y};
                if (!e_start)
                    de = zcoord_tag{-de.x, -de.y};
                if (dc.x * de.x + dc.y * de.y < cosa)
                    continue;
                if (junction_near(chains, c, nullptr, cp) || junction_near(added, e, nullptr, cp))
                    continue;
                // After this e runs the same way as c: it starts at the joint when it follows c,
                // and ends there when it goes in front.
                if (c_end != e_start)
                    chain_reverse(&e->items);
                zitem* items = e->items;
                e->items = nullptr;
                if (c_end) {
                    // The ends may be up to 0.1 apart, so e's end is set exactly onto c's and the
                    // joined chain has no gap. The crease keeps its own point.
                    item_set_start(&cp, items);
                    itemlist_concat(items, &c->items);
                } else {
                    // Here e comes before c: its last item is made to end on c's first point, c's
                    // items are hung behind it, and the head of the chain changes to e's first
                    // item.
                    zitem* last = chain_last(items);
                    const zcoord_tag s = item_start_point_val(last);
                    item_set_ends(&s, &cp, last);
                    itemlist_concat(c->items, &items);
                    c->items = items;
                }
                return true;
            }
    }
    return false;
}

// Tear tapes: how far the two lines of a tape may lie apart, how long
// they must be, and how close their lengths.
constexpr float TAPE_REACH = 12.71f;
// Both the tear line and the side line must be longer than this.
constexpr float TAPE_MIN_LENGTH = 5.0f;
// Each length must exceed 0.6 of the other: 10 against 16 passes, as 10 > 9.6, but 10 against 17
// fails, as 10 < 10.2.
constexpr float TAPE_LENGTH_RATIO = 0.6f;
constexpr int16_t TAPE_TYPE = 107;
constexpr int16_t TAPE_CONNECTOR = 205;

// The line items of the type taken out of *items (copied when `copy`).
zitem* lines_of_type(zitem** items, int16_t type, bool copy)
{
    // The list is taken apart and rebuilt from the items that stay. With `copy` the originals all
    // stay and only duplicates are handed out, so the caller may change or free those without
    // touching *items.
    zitem* out = nullptr;
    zitem* keep = nullptr;
    while (*items) {
        zitem* it = *items;
        *items = it->link;
        it->link = nullptr;
        const bool take = it->kind == TLINE && it->type == type;
        if (take && copy) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append(&out, c);
        }
        itemlist_append(take && !copy ? &out : &keep, it);
    }
    *items = keep;
    return out;
}

// Every item's start, middle and end within the reach of the other chain.
bool chain_stays_near(const zitem* chain, const zitem* other)
{
    // tear_tape_pairs asks this in both directions, because a short chain can stay near a long one
    // whose far end runs well out of reach.
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag pts[3] = {item_start_point_val(it), {}, item_end_point_val(it)};
        item_mid_point(it, &pts[1]);
        for (const zcoord_tag& p : pts)
            if (itemlist_min_dist(&p, other) >= TAPE_REACH)
                return false;
    }
    return true;
}

// The vector from the first point to the last, not scaled to unit length; only the sign of a
// product of two of these is used. For a closed chain it is zero, and the chain is then not
// turned.
zcoord_tag chain_dir(zitem* chain)
{
    const zcoord_tag a = chain_first_point(chain), b = chain_last_point(chain);
    return zcoord_tag{b.x - a.x, b.y - a.y};
}

// The type-205 item of *items joining p and q (either way), taken out and
// turned to run from p to q; null when there is none.
zitem* connector_take(zitem** items, zcoord_tag p, zcoord_tag q)
{
    for (zitem* it = *items; it; it = it->link) {
        if (it->kind != TLINE || it->type != TAPE_CONNECTOR)
            continue;
        zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        const bool forward = point_same(&s, &p) && point_same(&e, &q);
        const bool backward = point_same(&s, &q) && point_same(&e, &p);
        if (!forward && !backward)
            continue;
        // The connector leaves the list and belongs to the caller, so no second tape can take it.
        itemlist_unlink(it, items);
        it->link = nullptr;
        if (backward)
            item_reverse(it);
        return it;
    }
    return nullptr;
}

}  // namespace

zitem* fold_lines_collect(zdoc_tag* ws, zdoc_tag* doc, const zgaprec* gap, zitemtree* region, zitem** markers)
{
    (void)ws;
    zitem* cuts = nullptr;
    zitem* result = nullptr;
    std::vector<zsideline> sides;
    // The steps build on each other: lines are split first so that each piece has its own faces,
    // then moved into their panels, then trimmed where the moved lines cross. Linking comes last,
    // since an end trimmed to a corner already counts as joined there.
    lines_scan(doc, region, &cuts, &sides, &result);
    if (sides.empty()) {
        itemlist_free(&cuts);
        return result;
    }
    sides_split_at_cut_ends(cuts, &sides);
    sides_place(doc, gap, region, cuts, &sides);
    zitem* joins = nullptr;
    sides_trim_corners(region, &sides, result, &joins);
    sides_link_free_ends(sides, cuts, result, &joins);
    itemlist_free(&cuts);
    // The joins go after the region's last line; a region numbered up to
    // the end takes none, and nothing is marked for them.
    const int line = region ? itemtree_last_line(region) + 1 : LINE_LAST + 1;
    if (joins && line <= LINE_LAST) {
        // The size of the marker circles comes from the region's own lines, so it is measured
        // before the joins are added to the region.
        zitem* lines = section_curve_list(region);
        const float size = section_size_tolerance(lines);
        itemlist_free(&lines);
        // The markers are made while the joins are still a plain list; section_build takes that
        // list over next, which is why the pointer is cleared after it.
        for (zitem* j = joins; j; j = j->link) {
            const zcoord_tag m = seg_mid(seg_of(j));
            if (markers)
                itemlist_append(markers, item_new_circle(1, m.x, m.y, 2 * size));
        }
        zitemtree* sec = nullptr;
        section_build(doc, joins, 0, &sec);
        joins = nullptr;
        msgcode_clear();
        if (sec)
            section_name_insert(sec, "JOIN", line, region);
    }
    // Still holds lines only when the region could not take them; otherwise the pointer is null
    // here.
    itemlist_free(&joins);
    for (zsideline& sl : sides)
        itemlist_append(&result, sl.line);
    return result;
}

void fold_chains_add_extra(zdoc_tag* doc, const zitem* extra, float angle, zcontour** chains)
{
    zitem* copies = nullptr;
    for (const zitem* it = extra; it; it = it->link) {
        // Lines of pointage 2 and lines already covered by a crease chain are passed over, so the
        // same crease is not added twice.
        if (it->kind != TLINE || it->pointage == 2 || lies_along_crease(*chains, it))
            continue;
        zitem* c = item_copy(it);
        c->link = nullptr;
        c->type = extra_line_crease_type(doc, it);
        itemlist_append(&copies, c);
    }
    if (!copies)
        return;
    zcontour* added = chain_follow(doc, copies, CHAIN_SAME_ATTRS_BEND, angle, geom_tol);
    // The cosine falls as the angle grows from 0 to pi, so a product of directions not below it
    // means a turn of at most `angle`.
    const float cosa = std::cos(angle);
    while (added) {
        zcontour* e = added;
        added = e->next;
        e->next = nullptr;
        // A join moves the items into the crease chain and leaves e empty, so only its shell is
        // released. A chain that joins nothing is appended, and the chains after it are tried
        // against the grown list.
        if (e->items && extra_chain_join(*chains, added, e, cosa))
            contour_release(&e);
        else
            contourlist_append(e, chains);
    }
}

zcontour* tear_tape_pairs(zitem** items)
{
    if (!items || !*items)
        return nullptr;
    // The type-9 lines are moved out of *items, since those that become tapes must not stay there.
    // The type-4 lines are only copied: they serve as the side to measure against, and the
    // originals remain in the list.
    zitem* nines = lines_of_type(items, 9, false);
    zitem* fours = lines_of_type(items, 4, true);
    if (!nines || !fours) {
        // Without both kinds there can be no pair, so the type-9 lines go back and *items again
        // holds all it came with.
        itemlist_concat(nines, items);
        itemlist_free(&fours);
        return nullptr;
    }
    for (zitem* it = fours; it; it = it->link)
        it->pointage = 0;
    zcontour* tears = chain_follow(nullptr, nines, CHAIN_ANY, 0, geom_tol);
    zcontour* sides = chain_follow(nullptr, fours, CHAIN_ANY, 0, geom_tol);
    zcontour* tapes = nullptr;
    while (tears) {
        zcontour* t = tears;
        tears = contourlist_unlink(t, &tears);
        // The side chain is chosen by its distance from the halfway point of the tear chain, which
        // must be below 12.71. It is not taken out of the list, so several tears can run beside
        // the same side line.
        const float lt = itemlist_length(t->items);
        zcoord_tag m{};
        chain_point_at(t->items, lt / 2, &m);
        zcontour* near = nullptr;
        float best = TAPE_REACH;
        for (zcontour* c = sides; c; c = c->next) {
            const float d = itemlist_min_dist(&m, c->items);
            if (d < best) {
                best = d;
                near = c;
            }
        }
        bool stands = false;
        if (near) {
            // Besides the length limits, the tear must be longer than its distance from the side.
            // With a tear of 20 at distance 12, a side of 15 passes (20 > 9 and 15 > 12), while a
            // side of 11 fails because it is not above 12.
            const float ls = itemlist_length(near->items);
            stands = lt > TAPE_MIN_LENGTH && ls > TAPE_MIN_LENGTH && lt > best && lt > TAPE_LENGTH_RATIO * ls &&
                     ls > TAPE_LENGTH_RATIO * lt;
        }
        if (stands) {
            // Both chains are made to run the same way, so that first point belongs to first point
            // and last to last when the connectors are looked up below.
            const zcoord_tag dt = chain_dir(t->items), ds = chain_dir(near->items);
            if (dt.x * ds.x + dt.y * ds.y < 0)
                chain_reverse(&near->items);
            stands = chain_stays_near(t->items, near->items) && chain_stays_near(near->items, t->items);
        }
        if (!stands) {
            // The lines of a tear without a side return to *items. The chain is emptied before its
            // release so that it no longer refers to them.
            itemlist_concat(t->items, items);
            t->items = nullptr;
            contour_release(&t);
            continue;
        }
        // The connectors closing the ends lead from the side line into the
        // tear line and out of it again.
        if (zitem* c = connector_take(items, chain_first_point(near->items), chain_first_point(t->items))) {
            // Put in front of the tear line: connector_take has turned it to run from the side's
            // first point to the tear's first point.
            c->link = t->items;
            t->items = c;
        }
        if (zitem* c = connector_take(items, chain_last_point(t->items), chain_last_point(near->items)))
            itemlist_append(&t->items, c);
        // The connectors take the tape type as well, so the whole chain carries one type. The box
        // is renewed afterwards because the connectors can reach beyond the tear line.
        for (zitem* it = t->items; it; it = it->link)
            it->type = TAPE_TYPE;
        t->type = TAPE_TYPE;
        contour_box_update(t);
        contourlist_append(t, &tapes);
    }
    contourlist_free(&sides);
    return tapes;
}

namespace {

// Bridges of a rule become gap items this much wider than the bridge.
constexpr float GAP_ITEM_EXTRA = 0.3f;
// The type given to each gap item.
constexpr int16_t GAP_ITEM_TYPE = 206;

}  // namespace

zitem* bridge_gap_items(const zcontour* contours)
{
    zitem* out = nullptr;
    for (const zcontour* c = contours; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link) {
            // Lines without bridges give no gap items.
            if (it->kind != TLINE || !item_as_line(const_cast<zitem*>(it))->bridges)
                continue;
            zbridgework work{};
            bridge_work_explicit(it, &work);
            const float len = item_length(it);
            for (int i = 0; i < work.count && i < bridge_max; i++) {
                const float w = work.per_width ? work.widths[i] : work.width;
                // Half of the bridge plus 0.3, laid off on both sides of the bridge position. A
                // bridge 1.0 wide at 10 on a line of 50 gives h = 0.65 and a piece from 9.35 to
                // 10.65; at position 0.5 the start of -0.15 is held at 0.
                const float h = (w + GAP_ITEM_EXTRA) * 0.5f;
                const float a0 = std::max(work.pos[i] - h, 0.0f), a1 = std::min(work.pos[i] + h, len);
                if (a1 - a0 <= geom_tol)
                    continue;
                // The piece starts as a copy, which keeps the shape and attributes of the line,
                // and loses its bridge pattern so that the gap item has no bridges of its own.
                zitem* piece = item_copy(it);
                piece->link = nullptr;
                item_bridge_pattern_set(nullptr, piece);
                zpcurvepoint p0{}, p1{};
                // Both points are read from the uncut line, where the lengths a0 and a1 are
                // measured, and not from the piece, whose ends are about to change.
                item_eval_at_length(nullptr, it, a0, &p0);
                item_eval_at_length(nullptr, it, a1, &p1);
                zgeomline_tag& g = item_as_line(piece)->seg;
                // An end is moved only where the piece stops short of the line; at the line's own
                // end the exact point is kept. The length is worked out again once both ends are
                // set.
                if (a1 < len)
                    seg_move_end(1, &p1.point, &g);
                if (a0 > 0)
                    seg_move_end(0, &p0.point, &g);
                g.length = item_length(piece);
                piece->type = GAP_ITEM_TYPE;
                piece->pointage = 0;
                itemlist_append(&out, piece);
            }
        }
    return out;
}

zitem* line_nearest_cut(zdoc_tag* doc, zitemtree* region, zitem* items, const zitem* item, zcoord_tag point,
                        zcoord_tag* nearest)
{
    if (!item)
        return nullptr;
    const zruletype* rt = doc ? rule_type_find(doc, item->type) : nullptr;
    msgcode_clear();
    // The width of the item's rule, without its sign, is how far a cut may lie from the point.
    // With no rule, or a width of zero, there is no reach and no cut is found.
    const float reach = rt ? std::fabs(rt->width) : 0.0f;
    if (reach <= 0)
        return nullptr;
    float best = 1e10f;
    zitem* found = nullptr;
    // Skips the item itself and anything item_same finds equal to it, so a copy met in the scan is
    // not taken for a neighbour. `nearest` is written only together with a new best, and a cut
    // exactly at the reach is refused.
    auto consider = [&](zitem* c) {
        if (c == item || c->kind != TLINE || c->type != 1 || item_same(c, item))
            return;
        zcoord_tag foot{};
        float along = 0, d = 0;
        item_nearest_point(&point, c, &foot, &along, &d);
        if (d < best && d < reach) {
            best = d;
            found = c;
            *nearest = foot;
        }
    };
    if (region) {
        zscandata* scan = nullptr;
        scan_start_section(doc, region, item, reach, xform_identity, &scan);
        zitem* it = nullptr;
        while (scan && scan_next(&scan, &it)) {
            if (!it)
                continue;
            if (it->kind == TSECTION || it->kind == TNULL) {
                item_free(&it);
                continue;
            }
            consider(it);
        }
        if (scan)
            scan_end(&scan);
        msgcode_clear();
    }
    // Looked at after the region and against the same best distance, so an item of this list wins
    // only when it is strictly nearer than the cut found there.
    for (zitem* it = items; it; it = it->link)
        consider(it);
    return found;
}
