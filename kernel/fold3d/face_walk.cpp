// The face walk. Loops are followed by kernel/contour's path follower over
// the walk tree (copies of the region's lines); a loop counts as a face when
// it runs counter-clockwise around the walk's start, is large enough for the
// tolerance that closed it and does not double back at a real junction.

#include "kernel/fold3d/face_walk.h"

#include <cmath>
#include <cstdio>
#include <cstdio>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/path_follow.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/ruletypes/ruletype_table.h"

// Turns a fold's middle point into a face by following connected lines back to that point, first
// with two small tolerances and then with a rising series. A loop that survives the area, closure
// and retrace tests is refined, joined at its seam and compared with the design's faces, and
// either merges into one of them or becomes a new face. Loops change hands through the walk
// record: whichever step drops or hands on a loop clears its pointer, and the next step tests for
// null. A box index shared by the file speeds up the comparison between its begin and end calls. A
// last pass gives fold sides still without a face to faces whose outline runs along them.
long face_walk_follow_count = 0;

namespace {

// The box index of the faces of the design being walked: faces by the unit
// cell of their extent's lower left corner. Two outlines that can be the same
// loop have corners within 0.5, so they lie in neighbouring cells.
struct zfaceindex {
    // The design the cells belong to. Null means no index is active, and face_find_same then goes
    // through the face chain.
    zfolddesign* design = nullptr;
    std::unordered_map<int64_t, std::vector<zface*>> cells;
    std::unordered_map<const zface*, long> seq;   // place in the face chain
};
// Holds bare face pointers, so it must be emptied before faces it lists are released.
zfaceindex face_index;

// Puts cx in the upper half and the low 32 bits of cy in the lower half. Without the mask the sign
// bits of a negative cy would spill into the cx half; cell (1, -1) gives 0x1ffffffff.
int64_t cell_key(int64_t cx, int64_t cy)
{
    return static_cast<int64_t>((static_cast<uint64_t>(cx) << 32) ^ (static_cast<uint64_t>(cy) & 0xffffffffULL));
}

// Rounds down, not toward zero, so all cells are one unit wide: -0.3 falls in cell -1 and 0.3 in
// cell 0.
int64_t cell_of(float v)
{
    return static_cast<int64_t>(std::floor(v));
}

// A face without a tree has no extent to file it under and is left out; face_same_loop would
// refuse it anyway.
void face_index_add(zface* f)
{
    if (!f->tree)
        return;
    // emplace leaves an existing entry alone, so a face that was removed and added again under a
    // new extent keeps its first place in the order.
    face_index.seq.emplace(f, static_cast<long>(face_index.seq.size()));
    face_index.cells[cell_key(cell_of(f->tree->extent.xmin), cell_of(f->tree->extent.ymin))].push_back(f);
}

// Finds the cell from the face's present extent, so it has to run before the tree is freed or
// rebuilt. The entry in seq stays for a later add.
void face_index_remove(zface* f)
{
    if (!f->tree)
        return;
    auto it = face_index.cells.find(cell_key(cell_of(f->tree->extent.xmin), cell_of(f->tree->extent.ymin)));
    if (it == face_index.cells.end())
        return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), f), v.end());
}

// Must stay in rising order: the ladder copies the steps as they stand, and the walk relies on
// trying narrow gaps before wide ones.
constexpr float LADDER[] = {0.79375f, 1.5875f, 2.0f, 2.5f, 3.0f};

zitem* last_item(zitem* chain)
{
    while (chain && chain->link)
        chain = chain->link;
    return chain;
}

// Compares just the first start with the last end; gaps between items inside the chain go
// unnoticed. An empty chain counts as open.
bool chain_closed(const zitem* chain)
{
    if (!chain)
        return false;
    zcoord_tag s, e;
    chain_end_points(chain, &s, &e);
    return point_same(&s, &e);
}

zcoord_tag dir_at_start(const zitem* it)
{
    zcoord_tag d{};
    item_dir_at_param(it, 0.0f, &d);
    return d;
}

zcoord_tag dir_at_end(const zitem* it)
{
    zcoord_tag d{};
    item_dir_at_param(it, 1.0f, &d);
    return d;
}

float dist_to_chain(const zitem* chain, zcoord_tag p)
{
    zcoord_tag foot;
    float along;
    // With no nearest point the distance is made huge, so a caller's "close enough" test fails
    // without a separate null check.
    if (!chain_nearest_point(chain, &p, &foot, &along))
        return 1e20f;
    return point_dist(p.x, p.y, foot.x, foot.y);
}

// Neighbouring retrace of k over j at j's end with another line of the loop
// ending near that joint: the loop doubles back at a real junction.
bool walk_joint_branches(const std::vector<zitem*>& v, size_t j, size_t k)
{
    zcoord_tag at = item_end_point_val(v[j]);
    // Items j and k and their list neighbours touch the joint by nature, so they can't count as a
    // branch. The first and last items are not treated as neighbours here.
    auto near_ix = [&](size_t m, size_t c) { return m == c || m + 1 == c || c + 1 == m; };
    for (size_t m = 0; m < v.size(); m++) {
        if (near_ix(m, j) || near_ix(m, k))
            continue;
        // Copies of the two items, or another run back over j, are the same line again and not a
        // third line meeting the joint.
        if (item_same(v[m], v[j]) || item_same(v[m], v[k]) || items_retrace(v[m], v[j]))
            continue;
        zcoord_tag e = item_end_point_val(v[m]);
        if (point_within(&e, &at, 1.5875f))
            return true;
    }
    return false;
}

// The second way to a loop: the closed path around the start point, kept
// only when it encloses the side of the start line the walk looks at.
zitem* fallback_loop(zfacewalk* w, zcoord_tag p, float t)
{
    zcoord_tag target = p;
    zitemref ref;
    itemref_init_cur(w->tree, &ref);
    face_walk_follow_count++;
    zitem* path = path_follow(ref, nullptr, p, w->dir, &target, PATH_KEEP_LEFT, PATH_TYPE_AROUND, t);
    if (!path)
        return nullptr;
    // A point 0.05 to the left of the walk direction. With a direction of 0 it lies straight above
    // p, at p.y + 0.05.
    zcoord_tag q{p.x - 0.05f * std::sin(w->dir), p.y + 0.05f * std::cos(w->dir)};
    zitemtree* probe = nullptr;
    // The section takes over the items it is given, so it gets a copy and the path itself survives
    // the freeing of the probe.
    section_build(w->doc, itemlist_copy(path), 0, &probe);
    bool inside = probe && itemtree_locate_point_tol(&q, probe, 0.005f) == 1;
    itemtree_free(&probe);
    if (!inside)
        itemlist_free(&path);
    return path;
}


// Follows the loop's own items from the start with a tolerance scaled to
// the loop's size; a clearly smaller inner loop replaces it.
// True when the closed loop is a simple polygon of straight lines whose
// items that do not follow one another keep their boxes, grown by the
// margin, apart: a walk round it with a gap below half the margin finds no
// way across and comes back round the loop itself.
bool loop_is_clean(const zitem* loop, float margin)
{
    std::vector<zsize_tag> boxes;
    for (const zitem* it = loop; it; it = it->link) {
        // The box test below speaks for straight lines; an arc (radius above 0) or another kind of
        // item sends the loop to the full walk.
        if (it->kind != TLINE || item_as_line(it)->seg.radius > 0)
            return false;
        if (it->link) {
            const zcoord_tag e = item_end_point_val(it), s = item_start_point_val(it->link);
            if (!point_same(&e, &s))
                return false;
        }
        zsize_tag b;
        item_extent(const_cast<zitem*>(it), &b);
        extent_grow(&b, margin, &b);
        boxes.push_back(b);
    }
    const size_t n = boxes.size();
    // The pair test grows with the square of the count, and 64 items keep it below two thousand
    // comparisons. Returning false for longer loops costs a walk but changes no result.
    if (n < 3 || n > 64)
        return false;
    const zcoord_tag s = item_start_point_val(loop), e = item_end_point_val(last_item(const_cast<zitem*>(loop)));
    if (!point_same(&s, &e))
        return false;
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 2; j < n; j++)
            if (!(i == 0 && j == n - 1) && extent_overlap(&boxes[i], &boxes[j]))
                return false;
    return true;
}

void face_loop_refine(zdoc_tag* doc, zcoord_tag start, float dir, zitem** loop)
{
    double a = path_signed_area(*loop);
    zsize_tag box;
    itemlist_extent(*loop, &box);
    // The tolerance is 2 percent of the box's width plus height, at most 0.7: a 10 by 5 box gives
    // 0.3.
    float b = std::fmin(0.02f * ((box.xmax - box.xmin) + (box.ymax - box.ymin)), 0.7f);
    float len = itemlist_length(*loop);
    // Skips loops too narrow for this tolerance. The 10 by 5 rectangle has area 50 and length 30,
    // so the limit is 50 / 120 = 0.417 and 0.3 passes; a 100 by 1 strip has 0.7 against 0.124 and
    // is left alone. A clockwise loop has a negative limit and is left as it is.
    if (len <= 0 || b > a / (4.0 * len))
        return;
    // The margin is a little over twice the walk's tolerance, which is what loop_is_clean needs to
    // rule out a shortcut.
    if (loop_is_clean(*loop, 2.0f * b + geom_tol))
        return;
    zitemtree* tree = nullptr;
    section_build(doc, itemlist_copy(*loop), 0, &tree);
    if (!tree)
        return;
    zcoord_tag target = start;
    face_walk_follow_count++;
    zitem* p = section_path_follow(tree, start, dir, &target, PATH_KEEP_LEFT, b);
    itemtree_free(&tree);
    if (p && chain_closed(p)) {
        double pa = path_signed_area(p);
        // An inner loop wins between 1 and 95 percent of the old area, so for an area of 50
        // between 0.5 and 47.5. Slivers, near copies and clockwise results are thrown away and the
        // old loop stays.
        if (pa > 0.01 * a && pa < 0.95 * a) {
            itemlist_free(loop);
            *loop = p;
            return;
        }
    }
    itemlist_free(&p);
}

// Merges the two halves of the start line that the walk split at its start.
void close_seam(zitem** loop)
{
    // One merge can bring another matching pair to the ends of the chain, so the test is repeated,
    // at most ten times.
    for (int round = 0; round < 10; round++) {
        zitem* first = *loop;
        // With fewer than three items a merge would leave no usable loop. It also means that last
        // has a predecessor below.
        if (!first || !first->link || !first->link->link)
            return;
        zitem* last = last_item(first);
        if (first->pointage != last->pointage)
            return;
        float along, off;
        zcoord_tag foot;
        auto on_carrier = [&](zcoord_tag p, const zitem* it) {
            item_project_point(&p, it, &foot, &along, &off);
            return std::fabs(off) <= geom_tol;
        };
        zcoord_tag ls = item_start_point_val(last), fe = item_end_point_val(first), lm;
        item_mid_point(last, &lm);
        // Checking the middle of the last item as well as its start tells a true continuation from
        // an arc that merely meets the other's carrier at its ends.
        if (first->kind == TLINE && last->kind == TLINE && first->type == last->type && on_carrier(ls, first) &&
            on_carrier(lm, first) && on_carrier(fe, last)) {
            zitem* longer = item_length(first) >= item_length(last) ? first : last;
            zgeomline_tag& s = item_as_line(longer)->seg;
            // The merged item runs from the last item's start to the first's end.
            if (longer == first)
                seg_move_end(2, &ls, &s);
            else
                seg_move_end(1, &fe, &s);
            // The last item is cut from the chain before either half is freed. If it is the one
            // kept, it becomes the new head and takes over the first item's successors.
            zitem* prev = list_find_prev(*loop, last);
            prev->link = nullptr;
            if (longer == last) {
                zitem* rest = first->link;
                first->link = nullptr;
                item_free(&first);
                last->link = rest;
                *loop = last;
            } else {
                item_free(&last);
            }
            continue;
        }
        // Fold lines of one type that run on across the seam within about 18 degrees are not
        // merged. The first is moved to the end of the chain, so that the loop no longer starts
        // inside that run of fold lines.
        if (ruletype_is_fold(first->type) && first->type == last->type &&
            vec_dot(dir_at_end(last), dir_at_start(first)) > 0.95f) {
            *loop = first->link;
            first->link = nullptr;
            last->link = first;
            continue;
        }
        return;
    }
}

bool chain_near_point(const zitem* chain, zcoord_tag p, float d)
{
    return dist_to_chain(chain, p) <= d;
}

// Compares length-weighted centres, which depend neither on the item a loop starts with nor on its
// direction. An arc counts by the middle of its chord, and a chain of zero length has its centre
// at the origin.
double mean_dist(const zitem* a, const zitem* b)
{
    auto mean = [](const zitem* c) {
        double sx = 0, sy = 0, sw = 0;
        for (const zitem* it = c; it; it = it->link) {
            double l = item_length(it);
            zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            sx += l * (s.x + e.x) / 2;
            sy += l * (s.y + e.y) / 2;
            sw += l;
        }
        return sw > 0 ? zcoord_tag{static_cast<float>(sx / sw), static_cast<float>(sy / sw)} : zcoord_tag{};
    };
    zcoord_tag p = mean(a), q = mean(b);
    return std::hypot(p.x - q.x, p.y - q.y);
}

// The direction of a line (item chain) at its point nearest to p.
bool line_dir_near(const zitem* line, const zcoord_tag* p, zcoord_tag* d)
{
    zcoord_tag foot;
    float along;
    zitem* near = chain_nearest_point(line, p, &foot, &along);
    if (!near)
        return false;
    float before = 0.0f;
    // along is measured from the start of the whole chain, so the lengths before the nearest item
    // are taken off. With items of 4 and 6 and along 7, the parameter is (7 - 4) / 6 = 0.5.
    for (const zitem* it = line; it != near; it = it->link)
        before += item_length(it);
    const float len = item_length(near);
    item_dir_at_param(near, len > 0 ? std::fmin(1.0f, std::fmax(0.0f, (along - before) / len)) : 0.5f, d);
    return true;
}

}  // namespace

// One walk with tolerance t; leaves a counter-clockwise loop in w->loop or
// a clockwise one in w->cw_loop / w->retrace_loop.
void face_loop_walk(zfacewalk* w, float t, int mode)
{
    // The target is the start itself, so the follower is asked for a way that comes back round.
    zcoord_tag target = *w->start;
    face_walk_follow_count++;
    zitem* path = section_path_follow(w->tree, *w->start, w->dir, &target, PATH_KEEP_LEFT, t);
    if (w->second_start) {
        zcoord_tag t2 = w->start2;
        face_walk_follow_count++;
        zitem* p2 = section_path_follow(w->tree, w->start2, w->dir, &t2, PATH_KEEP_LEFT, t);
        // The second path has to be longer by more than 0.1 to win; near ties stay with the path
        // from the first start.
        if (p2 && (!path || itemlist_length(p2) > itemlist_length(path) + 0.1f)) {
            itemlist_free(&path);
            path = p2;
        } else {
            itemlist_free(&p2);
        }
    }
    // A clockwise result at a small tolerance may mean the follower took the outside, so the path
    // around the start is tried and kept if it runs counter-clockwise.
    if (t < 1.0f && path && path_signed_area(path) < 0) {
        zitem* fb = fallback_loop(w, *w->start, t);
        if (fb && fb->link && fb->link->link) {
            zcoord_tag ls = item_start_point_val(last_item(fb)), fe = item_end_point_val(fb);
            // The last item starts where the first one ends, so the fallback goes out and back
            // over its own start line.
            if (point_same(&ls, &fe))
                itemlist_free(&fb);
        }
        if (fb && path_signed_area(fb) > 0) {
            itemlist_free(&path);
            path = fb;
            w->fallback = 1;
        } else {
            itemlist_free(&fb);
        }
    }
    if (!path && t < 0.25f) {
        path = fallback_loop(w, *w->start, t);
        if (path)
            w->fallback = 1;
    }
    // A single item encloses something only if it is an arc that nearly closes. It is kept for a
    // fold whose ends meet and a sweep above 1.5 pi.
    if (path && !path->link) {
        bool keep = w->degenerate && path->kind == TLINE && item_as_line(path)->seg.radius > 0 &&
                    std::fabs(item_as_line(path)->seg.sweep) > 4.712389f;
        if (!keep)
            itemlist_free(&path);
    }
    if (!path)
        return;
    if (!chain_closed(path)) {
        itemlist_free(&path);
        return;
    }
    double area = path_signed_area(path);
    w->clockwise = area < 0;
    if (mode == 1 && w->clockwise) {
        chain_reverse(&path);
        w->clockwise = 0;
    }
    zitem* last = last_item(path);
    // Drops loops too small for their tolerance (at 3.0, an area under 30), loops that arrive at
    // the start against the way they left, and loops whose last item runs back over the first. The
    // path != last test keeps a single arc from being compared with itself.
    if (10.0 * t > std::fabs(area) || vec_dot(dir_at_start(path), dir_at_end(last)) < 0 ||
        (path != last && items_retrace(path, last))) {
        itemlist_free(&path);
        return;
    }
    std::vector<zitem*> v = itemlist_to_vector(path);
    // Freeing path also frees the items v points to, so the inner loop breaks at once and the
    // outer one stops on the null path.
    for (size_t j = 0; j < v.size() && path; j++)
        for (size_t k = j + 1; k + 1 < v.size(); k++) {
            if (v[k]->kind != v[j]->kind || !items_retrace(v[j], v[k]))
                continue;
            // Tells face_walk_from_fold that this loop runs along both sides of a fold line, so
            // wider tolerances are worth trying even though a loop exists.
            if (ruletype_is_fold(v[j]->type) || ruletype_is_fold(v[k]->type))
                w->fold_retrace = 1;
            if (walk_joint_branches(v, j, k) || (j == 0 && walk_joint_branches(v, k, j))) {
                itemlist_free(&path);
                break;
            }
        }
    if (!path)
        return;
    if (w->clockwise) {
        // The first clockwise loop is kept and later ones are dropped, so the narrowest tolerance
        // that gave one decides.
        if (w->cw_loop) {
            itemlist_free(&path);
        } else {
            float before = itemlist_length(path);
            chain_remove_backtracks(path);
            // A loop that lost more than 0.1 by the clean-up is a weaker candidate. It is stored
            // apart and used when no plain clockwise loop turns up.
            if (before - itemlist_length(path) > 0.1f) {
                itemlist_free(&w->retrace_loop);
                w->retrace_loop = path;
            } else {
                w->cw_loop = path;
            }
        }
        return;
    }
    w->loop = path;
}

std::vector<float> face_walk_ladder(float g, float extra)
{
    std::vector<float> ladder;
    // The strict comparison keeps g from appearing twice. With g 1.5625 and extra 3.0 the result
    // is 0.79375, 1.5625, 3.0; with g 2.2 and extra 1.5 it is 0.79375, 1.5875, 2.0, 2.2.
    for (float v : LADDER)
        if (v < g)
            ladder.push_back(v);
    ladder.push_back(g);
    if (extra > g)
        ladder.push_back(extra);
    return ladder;
}

bool items_retrace(const zitem* a, const zitem* b)
{
    if (a->kind != b->kind || a->kind != TLINE)
        return false;
    const zgeomline_tag& s = item_as_line(a)->seg;
    const zgeomline_tag& t = item_as_line(b)->seg;
    if (!point_same(&s.start, &t.end) || !point_same(&s.end, &t.start))
        return false;
    // A radius above 0 marks an arc. An arc and its chord share both end points but enclose an
    // area, so they are no retrace.
    if ((s.radius > 0) != (t.radius > 0))
        return false;
    // The radius tolerance grows with the radius (0.005 at radius 50), while opposite sweeps must
    // cancel to within a fixed 1e-4.
    if (s.radius > 0)
        return std::fabs(s.radius - t.radius) <= 1e-4f * std::fmax(1.0f, s.radius) &&
               std::fabs(s.sweep + t.sweep) <= 1e-4f;
    return true;
}

void face_tree_rebuild(zdoc_tag* doc, zface* face)
{
    if (face->tree) {
        // Frees the nodes and not the items, because the outline's items are about to go into the
        // new tree.
        itemtree_free_nodes(&face->tree);
    }
    zitem* items = face->outline;
    // The section takes the items, so the old pointer is cleared first and the outline is read
    // back from the new tree. If no tree is built, the outline stays null.
    face->outline = nullptr;
    section_build(doc, items, 0, &face->tree);
    if (face->tree)
        section_item_list(face->tree, &face->outline);
}

void face_items_free(zface* face)
{
    // With a tree present the outline belongs to it, so one of the two is freed and never both.
    // The same holds for the inner items below.
    if (face->outline_shared) {
        // The source face's outline and section: its release frees them.
        face->tree = nullptr;
        face->outline_shared = 0;
    } else if (face->tree)
        itemtree_free(&face->tree);
    else
        itemlist_free(&face->outline);
    face->outline = nullptr;
    if (face->inner_tree)
        itemtree_free(&face->inner_tree);
    else
        itemlist_free(&face->inner_items);
    face->inner_items = nullptr;
}

// Works one way only: a short chain lying on part of b passes. An empty a passes too, so callers
// that may have emptied a chain check for that first.
bool chain_starts_near(const zitem* a, const zitem* b)
{
    for (const zitem* it = a; it; it = it->link)
        if (!chain_near_point(b, item_start_point_val(it), 0.025f))
            return false;
    return true;
}

void chain_remove_retraces(zitem** chain)
{
    bool again = true;
    // The scan starts again from the head after each removal, because taking out a pair makes new
    // neighbours: in A B B' A', removing B B' brings A and A' together. The last and first items
    // are not compared, and the chain can end up empty.
    for (int guard = 0; again && *chain && guard < 100000; guard++) {
        again = false;
        zitem* prev = nullptr;
        for (zitem* it = *chain; it && it->link; prev = it, it = it->link)
            if (items_retrace(it, it->link)) {
                zitem* a = it;
                zitem* b = it->link;
                zitem* after = b->link;
                if (prev)
                    prev->link = after;
                else
                    *chain = after;
                b->link = nullptr;
                a->link = nullptr;
                item_free(&a);
                item_free(&b);
                again = true;
                break;
            }
    }
}

// Works in two steps. For A B C D A', where B C D returns to A's end and A' runs back over A, the
// first step cuts out B C D and the second removes A with A'.
bool chain_remove_excursions(zitem** chain)
{
    bool removed = false;
    for (zitem* it = *chain; it; it = it->link) {
        zcoord_tag e = item_end_point_val(it);
        for (zitem* later = it->link; later && later->link; later = later->link) {
            zcoord_tag le = item_end_point_val(later);
            if (point_same(&le, &e) && items_retrace(it, later->link)) {
                zitem* cut = it->link;
                it->link = later->link;
                later->link = nullptr;
                itemlist_free(&cut);
                removed = true;
                break;
            }
        }
    }
    zitem* before = *chain;
    // Counted after the cuts, so a changed count shows that the second step removed something as
    // well.
    int n0 = itemlist_count(before);
    chain_remove_retraces(chain);
    return removed || itemlist_count(*chain) != n0;
}

bool loop_touches_itself(int mode, const zitem* loop)
{
    std::vector<zitem*> v = itemlist_to_vector(const_cast<zitem*>(loop));
    const double two_pi = 2 * geom_pi_d;
    auto ang = [&](zcoord_tag d, double base) {
        double a = std::atan2(d.y, d.x) - base;
        while (a < 0)
            a += two_pi;
        while (a >= two_pi)
            a -= two_pi;
        return a;
    };
    // Joints are compared pairwise. The joint where the loop closes is left out, since the chain's
    // two ends meet there in any closed loop.
    for (size_t i = 0; i + 1 < v.size(); i++) {
        zcoord_tag p = item_end_point_val(v[i]);
        for (size_t k = i + 1; k + 1 < v.size(); k++) {
            zcoord_tag q = item_end_point_val(v[k]);
            if (!point_same(&p, &q))
                continue;
            if (mode == 0)
                return true;
            zcoord_tag in1, out1, in2, out2;
            // Directions are taken a little before and after the joint, so a curve's own bend near
            // it is taken into account.
            item_dir_at_param(v[i], 0.95f, &in1);
            item_dir_at_param(v[i + 1], 0.05f, &out1);
            item_dir_at_param(v[k], 0.95f, &in2);
            item_dir_at_param(v[k + 1], 0.05f, &out2);
            // Angles are measured from the way the first pass came in, turned into the range from
            // 0 to two pi. The passes cross when the first pass's exit lies between the second's
            // two arms. For a first pass going east and a second going north, the exit is at pi
            // and the arms at pi/2 and 3 pi/2, so they cross.
            double base = std::atan2(-in1.y, -in1.x);
            double d1 = ang(out1, base);
            double d2 = ang(zcoord_tag{-in2.x, -in2.y}, base), d3 = ang(out2, base);
            if (d2 > d3)
                std::swap(d2, d3);
            if (d2 > 1e-5 && d1 > d2 + 1e-5 && d3 > d1 + 1e-5)
                return true;
        }
    }
    return false;
}

bool face_same_loop(const zface* face, const zitem* loop, const zsize_tag* ext)
{
    if (!face->tree || !face->outline)
        return false;
    const zsize_tag& fe = face->tree->extent;
    // Each side must agree within 0.5. The index searches one cell around the loop's corner, so
    // raising this limit above one unit would make it miss faces.
    if (std::fabs(fe.xmin - ext->xmin) >= 0.5f || std::fabs(fe.xmax - ext->xmax) >= 0.5f ||
        std::fabs(fe.ymin - ext->ymin) >= 0.5f || std::fabs(fe.ymax - ext->ymax) >= 0.5f)
        return false;
    // The tests run from cheap to costly, and the first that passes decides. The last one works on
    // copies because removing retraces changes the chains.
    bool pass = mean_dist(face->outline, loop) < 1.0;
    if (!pass)
        pass = chain_starts_near(face->outline, loop) || chain_starts_near(loop, face->outline);
    if (!pass) {
        zitem* a = itemlist_copy(face->outline);
        zitem* b = itemlist_copy(loop);
        chain_remove_retraces(&a);
        chain_remove_retraces(&b);
        pass = a && b && chain_starts_near(a, b);
        itemlist_free(&a);
        itemlist_free(&b);
    }
    if (!pass)
        return false;
    double fa = path_signed_area(face->outline);
    if (fa == 0)
        return false;
    // The areas may differ by a factor of up to four. Loops of opposite direction give a negative
    // ratio and do not match.
    double r = path_signed_area(loop) / fa;
    return r > 0.25 && r < 4.0;
}

// Adds the faces in chain order, so seq reflects their place in the chain. Anything left from an
// earlier design is dropped first.
void face_walk_index_begin(zfolddesign* design)
{
    face_index.cells.clear();
    face_index.seq.clear();
    face_index.design = design;
    for (zface* f = design->faces; f; f = f->next)
        face_index_add(f);
}

void face_walk_index_end()
{
    face_index.cells.clear();
    face_index.seq.clear();
    face_index.design = nullptr;
}

// Needs a loop in the walk. On a match the loop is used up, either as the face's new outline or
// freed, and walk->loop is null; with no match it stays with the walk.
zface* face_find_same(zfolddesign* design, zfacewalk* walk)
{
    zsize_tag ext;
    itemlist_extent(walk->loop, &ext);
    std::vector<zface*> near;
    const bool indexed = face_index.design == design;
    if (indexed) {
        // Faces in chain order among the neighbouring cells.
        const int64_t cx = cell_of(ext.xmin), cy = cell_of(ext.ymin);
        // Corners at 3.9 and 4.2 are close but fall in cells 3 and 4, so the cells on all sides
        // are searched too.
        for (int64_t i = cx - 1; i <= cx + 1; i++)
            for (int64_t j = cy - 1; j <= cy + 1; j++) {
                auto it = face_index.cells.find(cell_key(i, j));
                if (it != face_index.cells.end())
                    near.insert(near.end(), it->second.begin(), it->second.end());
            }
        // Restores chain order, so the first match is the one a search through the whole chain
        // would give.
        std::sort(near.begin(), near.end(),
                  [](const zface* a, const zface* b) { return face_index.seq[a] < face_index.seq[b]; });
    } else {
        for (zface* f = design->faces; f; f = f->next)
            near.push_back(f);
    }
    for (zface* f : near) {
        if (!face_same_loop(f, walk->loop, &ext))
            continue;
        float excess = itemlist_length(walk->loop) - itemlist_length(f->outline);
        // A fallback loop that is longer by 0.5 to 7 and comes back to one of its own vertices is
        // taken for the same face with a detour: it is dropped and the old outline stays.
        if (excess > 0.5f && walk->fallback && excess < 7.0f && loop_touches_itself(0, walk->loop))
            itemlist_free(&walk->loop);
        if (walk->loop && excess > 0.5f) {
            // Must come before the tree is freed, since the cell is worked out from the old
            // extent; the face goes back in once the new tree exists.
            if (indexed)
                face_index_remove(f);
            if (f->tree)
                itemtree_free(&f->tree);
            else
                itemlist_free(&f->outline);
            f->outline = walk->loop;
            walk->loop = nullptr;
            face_tree_rebuild(walk->doc, f);
            if (indexed)
                face_index_add(f);
        } else {
            itemlist_free(&walk->loop);
        }
        return f;
    }
    return nullptr;
}

// The caller owns neither the loop nor the face returned: the face is in the design's chain, new
// or found. A null result does not always raise the failure count: a loop too far from mid, or a
// fallback loop that crosses itself, is dropped without it.
zface* face_walk_from_fold(zdoc_tag* ws, zdoc_tag* doc, const zgaprec* gap, zitemtree* region, zitemtree* tree,
                           zfolddesign* design, zfold* fold, zcoord_tag from, zcoord_tag to, const zcoord_tag* mid,
                           int mode, int32_t* failures, zitem** unfoldable)
{
    (void)ws;
    (void)region;
    zfacewalk w{};
    w.doc = doc;
    w.tree = tree;
    w.start = mid;
    w.start2 = *mid;
    w.dir = std::atan2(to.y - from.y, to.x - from.x);
    w.degenerate = point_same(&from, &to) ? 1 : 0;
    w.reverse = mode == 1 ? 1 : 0;
    float extra = 0.0f;
    // This kind of fold gets a second start point on its line and takes its direction from the
    // line near mid, not from the straight way between its ends.
    if (fold && fold->edge_kind == 2 && fold->line_item) {
        const zitem* line = fold->line_item;
        if (!line->link)
            chain_point_at(line, 0.6f * item_length(line), &w.start2);
        else
            item_mid_point(line, &w.start2);
        zcoord_tag d;
        if (line_dir_near(line, mid, &d)) {
            w.dir = std::atan2(d.y, d.x);
            // The line's own direction may be opposite to the way asked for; starting from end2
            // means walking it backwards, so half a turn is added.
            if (point_same(&from, &fold->end2))
                w.dir += geom_pi;
        }
        w.second_start = 1;
        if (!line->link && line->kind == TLINE) {
            float r = item_as_line(line)->seg.radius;
            // A radius of 2000 gives 1.5 and one of 5000 gives 3.0. The ladder uses the value only
            // if it is above g.
            if (r > 1000.0f)
                extra = r > 3000.0f ? 3.0f : 1.5f;
        }
    }
    // A fold whose ends meet (the stand-in fold of a design cut as one full
    // circle) has no direction from end to end: the walk follows its line at
    // the mid point, the way round that keeps the enclosed face on its left.
    zcoord_tag ld;
    if (w.degenerate && fold && fold->edge_kind != 2 && fold->line_item && line_dir_near(fold->line_item, mid, &ld)) {
        if (path_signed_area(fold->line_item) < 0)
            ld = zcoord_tag{-ld.x, -ld.y};
        w.dir = std::atan2(ld.y, ld.x);
    }
    const float g = gap ? gap->fixed_gap : 1.5625f;
    // The coarser tolerance is tried first, and the ten times finer one if it gives no
    // counter-clockwise loop.
    face_loop_walk(&w, 0.127f, mode);
    if (!w.loop)
        face_loop_walk(&w, 0.0127f, mode);
    if (!design->no_folds) {
        for (float t : face_walk_ladder(g, extra)) {
            // A loop without a fold retrace is final, so the remaining steps are passed over. One
            // with a retrace is set aside while the wider tolerances look for a better loop.
            if (w.loop && !w.fold_retrace)
                continue;
            zitem* old = w.loop;
            w.loop = nullptr;
            face_loop_walk(&w, t, mode);
            if (old && w.loop) {
                // The new loop replaces the old one if it is smaller by about 1 percent or more:
                // against 100, an area of 98 wins and 99.5 loses.
                if (std::fabs(path_signed_area(w.loop)) * 1.01 < std::fabs(path_signed_area(old))) {
                    itemlist_free(&old);
                } else {
                    itemlist_free(&w.loop);
                    w.loop = old;
                }
            } else if (old) {
                w.loop = old;
            }
            // The step above g is a last resort and is reached only if no loop was found up to g.
            if (t >= g && w.loop)
                break;
        }
    }
    int16_t outer_taken = 0;
    if (!w.loop) {
        if (fold && fold->line_item) {
            if (fold->line_item->type != 206) {
                zitem* c = itemlist_copy(fold->line_item);
                itemlist_fill_pointage(c, 0);
                itemlist_concat(c, unfoldable);
            }
        } else {
            zitem* l = item_new_line_typed(&from, &to, 1, 0);
            itemlist_append(unfoldable, l);
        }
        // The clockwise candidates serve as a substitute, the plain one before the one shortened
        // by clean-up. They are accepted if from and to are more than 1.5 apart, and the face is
        // then marked with outer_taken.
        if (w.retrace_loop && !w.cw_loop) {
            w.cw_loop = w.retrace_loop;
            w.retrace_loop = nullptr;
        }
        if (w.cw_loop && point_dist(from.x, from.y, to.x, to.y) > 1.5f) {
            w.loop = w.cw_loop;
            w.cw_loop = nullptr;
            outer_taken = 1;
        }
    }
    itemlist_free(&w.cw_loop);
    itemlist_free(&w.retrace_loop);
    if (!w.loop) {
        (*failures)++;
        return nullptr;
    }
    // Refined from the second start point: for a curved fold a point of its
    // line apart from the mid point, for any other fold the mid point itself.
    face_loop_refine(doc, w.start2, w.dir, &w.loop);
    if (!w.loop) {
        (*failures)++;
        return nullptr;
    }
    close_seam(&w.loop);
    // Refining and joining can move the loop away from the fold it was meant to border; beyond 0.5
    // it is no face of this fold.
    if (dist_to_chain(w.loop, *mid) > 0.5f) {
        itemlist_free(&w.loop);
        return nullptr;
    }
    chain_remove_backtracks(w.loop);
    if (w.fallback && loop_touches_itself(1, w.loop))
        itemlist_free(&w.loop);
    if (!w.loop)
        return nullptr;
    itemlist_fill_pointage(w.loop, 0);
    // The loop now belongs to the face found or has been freed, so nothing is left to release.
    if (zface* same = face_find_same(design, &w))
        return same;
    zface* f = face_new();
    f->outline = w.loop;
    f->outer_taken = outer_taken;
    f->state = 1;
    matrix3x4_identity(&f->frame);
    face_append(f, &design->faces);
    chain_remove_excursions(&f->outline);
    face_tree_rebuild(doc, f);
    // Done after the rebuild, because the index needs the extent of the new tree.
    if (face_index.design == design)
        face_index_add(f);
    return f;
}

void folds_attach_faces(zdoc_tag* doc, zfolddesign* design, zfold** dropped, int32_t* failures, zitem** unfoldable)
{
    zcontour* contours = nullptr;
    bool made = false;
    for (zfold* f = design->folds; f;) {
        // Read up front, because a fold moved to the dropped chain has its next pointer changed.
        zfold* next = f->next;
        for (int side = 1; side <= 2; side++) {
            zface** slot = side == 1 ? &f->face1 : &f->face2;
            if (*slot)
                continue;
            // Side 2 looks along the opposite direction, so one outline passing the fold serves
            // the side whose direction it follows.
            zcoord_tag sd = side == 1 ? f->dir : zcoord_tag{-f->dir.x, -f->dir.y};
            zsize_tag box;
            extent_of_points(&f->mid, &f->mid, &box);
            extent_grow(&box, 0.1f, &box);
            zface* found = nullptr;
            for (zface* face = design->faces; face; face = face->next) {
                // A box of 0.1 around the fold's middle rules out distant faces before the
                // costlier nearest-point search.
                if (!face->tree || !extent_overlap(&face->tree->extent, &box))
                    continue;
                zcoord_tag foot;
                float along;
                zitem* it = chain_nearest_point(face->outline, &f->mid, &foot, &along);
                if (!it || point_dist(foot.x, foot.y, f->mid.x, f->mid.y) > 0.02f)
                    continue;
                zcoord_tag d;
                seg_dir_at(&item_as_line(it)->seg, &foot, &d);
                // The outline must run within about 37 degrees of the side's direction. The search
                // goes on after a hit, so the last matching face in the chain is used.
                if (it->kind == TLINE && vec_dot(d, sd) > 0.8f)
                    found = face;
            }
            if (!found)
                continue;
            *slot = found;
            // The unfoldable lines are grouped into chains once, when the first side is attached.
            // From then on the chains hold the lines, and both outputs are set again at the end.
            if (!made) {
                made = true;
                contours = chain_follow(doc, *unfoldable, CHAIN_ANY, 0.0f, geom_tol);
                *unfoldable = nullptr;
                *failures = 0;
            }
            zcontour* hit = nullptr;
            for (zcontour* c = contours; c; c = c->next)
                if (chain_near_point(c->items, f->mid, 0.025f))
                    hit = c;
            // A side that has found its face takes back the chain passing within 0.025 of the
            // fold's middle, so it no longer counts as a failure.
            if (hit) {
                contourlist_unlink(hit, &contours);
                itemlist_free(&hit->items);
                contour_release(&hit);
            }
        }
        if (!f->face1 && !f->face2) {
            zfold* cut = f;
            zfold** pp = &design->folds;
            while (*pp != cut)
                pp = &(*pp)->next;
            *pp = cut->next;
            cut->next = nullptr;
            fold_append(cut, dropped);
        }
        f = next;
    }
    design->fold_work = nullptr;
    int n = 0;
    // tail points at the link to be filled next, so an empty chain needs no special case. Dropped
    // folds follow the design's own in the work chain but are not counted in nfolds.
    zfold** tail = &design->fold_work;
    for (zfold* f = design->folds; f; f = f->next) {
        *tail = f;
        tail = &f->work_next;
        n++;
    }
    for (zfold* f = *dropped; f; f = f->next) {
        *tail = f;
        tail = &f->work_next;
    }
    *tail = nullptr;
    design->nfolds = static_cast<int16_t>(n);
    // If no side was attached, the lines were never grouped and both outputs keep the caller's
    // values. Otherwise the failures become the number of chains left.
    if (made) {
        *failures = contourlist_count(contours);
        *unfoldable = contourlist_join_chains(&contours);
    }
}
