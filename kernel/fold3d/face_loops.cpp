// Loops of a face beside its outline, made to share vertices with the band
// contours and the bend lines of the face.

#include "kernel/fold3d/face_loops.h"

#include <cstddef>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

// Wider than the test in fold_length: the four listed types also count as a crease when
// slot_crease_contours looks for a loop's single fold line, while duplicates are ranked by
// ruletype_is_fold alone.
bool fold_line(int16_t t)
{
    return ruletype_is_fold(t) || t == 101 || t == 103 || t == 108 || t == 109;
}

// The contour takes over the chain it is given without copying it, so the caller must neither free
// the items nor put them in another list. The box is measured once here and does not follow later
// edits.
zcontour* contour_with(zitem* items, int16_t role)
{
    zcontour* c = contour_new();
    c->items = items;
    c->kind = role;
    itemlist_extent(items, &c->box);
    return c;
}

float fold_length(const zloop* l)
{
    float len = 0.0f;
    for (const zitem* it = l->items; it; it = it->link)
        if (ruletype_is_fold(it->type))
            len += item_length(it);
    return len;
}

}  // namespace

// Lays a rectangle of width w along the crease a-b, on the side opposite its normal, and cuts it
// by two slanted joints from c and d to the far corners a2 and b2. With w = 2 and a crease from
// (0,0) to (10,0), inset is 0.5, so c = (0.5,0) and d = (9.5,0); with a normal of (0,1) the far
// corners are (0,-2) and (10,-2).
zcontour* slot_crease_contours(const zfolddesign* design, zloop** loops)
{
    zcontour* result = nullptr;
    // New bands are gathered apart and joined to the loop list after the walk, so the walk sees
    // just the loops that were passed in.
    zloop* added = nullptr;
    for (zloop* lp = *loops; lp; lp = lp->next) {
        int count = 0;
        zitem* r = nullptr;
        for (zitem* it = lp->items; it; it = it->link)
            if (fold_line(it->type)) {
                ++count;
                r = it;
            }
        // The count is tested first because r is still null when the loop holds no fold line. A
        // curved crease is skipped too, since the code below reads a line segment.
        if (count != 1 || r->kind != TLINE)
            continue;
        zcreaseprofile profile{};
        crease_profile_offsets(design, r->type, nullptr, &profile);
        const float w = profile.w;
        const float inset = w / 4.0f;
        const zgeomline_tag& seg = item_as_line(r)->seg;
        const zcoord_tag a = seg.start;
        const zcoord_tag b = seg.end;
        zcoord_tag nr{};
        seg_normal_at(&seg, &a, &nr);
        const zcoord_tag a2 = {a.x - w * nr.x, a.y - w * nr.y};
        const zcoord_tag b2 = {b.x - w * nr.x, b.y - w * nr.y};
        zcoord_tag c{};
        zcoord_tag d{};
        seg_point_at(&seg, inset, &c);
        seg_point_at(&seg, seg.length - inset, &d);
        const int16_t t = r->type;
        zitem* e = line_of_type(a, c, t);
        zitem* f = line_of_type(c, d, t);
        zitem* g = line_of_type(d, b, t);
        zitem* h = line_of_type(b, b2, 14);
        zitem* l = line_of_type(b2, a2, 14);
        zitem* m = line_of_type(a2, a, 14);
        zloop* band = nullptr;
        loop_new(&band);
        band->kind = LOOP_OPEN;
        // The band loop gets copies because the originals are linked into the three contours
        // below, and an item can sit in one chain at a time.
        for (zitem* it : {e, f, g, h, l, m})
            itemlist_append(&band->items, item_copy(it));
        looplist_append(band, &added);
        zitem* j1 = line_of_type(c, a2, 14);
        line_split_by_profile(&profile, 0, &j1);
        // Neighbouring contours share a joint but run along it in opposite directions, hence the
        // reversed copy. It is made after the profile split, so both sides carry the same
        // intermediate vertices.
        zitem* j1r = chain_reversed_copy(j1);
        zitem* j2 = line_of_type(d, b2, 14);
        line_split_by_profile(&profile, 0, &j2);
        zitem* j2r = chain_reversed_copy(j2);
        // The quad runs b2 to a2, up the joint to c, along the crease to d and down to b2. The
        // order of the concatenations is what closes the chain; the two triangles below are built
        // the same way.
        zitem* quad = l;
        itemlist_concat(j1r, &quad);
        itemlist_concat(f, &quad);
        itemlist_concat(j2, &quad);
        contourlist_append(contour_with(quad, 2), &result);
        zitem* start = m;
        itemlist_concat(e, &start);
        itemlist_concat(j1, &start);
        contourlist_append(contour_with(start, 1), &result);
        zitem* end = h;
        itemlist_concat(j2r, &end);
        itemlist_concat(g, &end);
        contourlist_append(contour_with(end, 1), &result);
    }
    looplist_append(added, loops);
    return result;
}

// Works on item ends: when one moves, the start of the following item moves with it, so the loop
// stays connected. Testing contour item ends alone still reaches each vertex of a closed contour.
void loops_snap_to_contours(const zcontour* contours, zloop* loops)
{
    for (zloop* lp = loops; lp; lp = lp->next)
        for (zitem* p = lp->items; p; p = p->link) {
            const zcoord_tag pe = item_end_point_val(p);
            // Reset for each loop vertex. The comparison is strict, so a vertex exactly 0.01 away
            // stays put and the first of two equally near targets wins.
            float best = 0.01f;
            zcoord_tag target{};
            bool found = false;
            for (const zcontour* c = contours; c; c = c->next)
                for (const zitem* it = c->items; it; it = it->link) {
                    const zcoord_tag v = item_end_point_val(it);
                    const float dist = point_gap(pe, v);
                    if (dist < best) {
                        best = dist;
                        target = v;
                        found = true;
                    }
                }
            if (!found)
                continue;
            // The last item is followed by the first. In a loop of one item next is p itself, and
            // the separate start update is skipped.
            zitem* next = p->link ? p->link : lp->items;
            const zcoord_tag ps = item_start_point_val(p);
            item_set_ends(&ps, &target, p);
            if (next != p)
                item_set_start(&target, next);
        }
}

// Compares loops pairwise and just marks the losers; unlinking and freeing wait until the
// comparisons are over, because marked loops are still read as partners.
void looplist_drop_duplicates(zloop** loops)
{
    std::vector<zloop*> v;
    for (zloop* l = *loops; l; l = l->next)
        v.push_back(l);
    std::vector<zsize_tag> box(v.size());
    std::vector<char> marked(v.size(), 0);
    for (std::size_t i = 0; i < v.size(); ++i)
        itemlist_extent(v[i]->items, &box[i]);
    for (std::size_t i = 0; i < v.size(); ++i)
        for (std::size_t j = i + 1; j < v.size(); ++j) {
            // Loops marked already are compared too: a loop that repeats a
            // dropped loop goes with it unless it has the more fold length.
            const zsize_tag& a = box[i];
            const zsize_tag& b = box[j];
            // Exact comparison of the boxes, a cheap filter before the point test. That test asks
            // whether the start points of the earlier loop lie within geom_tol of the later loop's
            // chain.
            if (a.xmin != b.xmin || a.xmax != b.xmax || a.ymin != b.ymin || a.ymax != b.ymax)
                continue;
            bool same = true;
            for (const zitem* it = v[i]->items; it && same; it = it->link) {
                const zcoord_tag s = item_start_point_val(it);
                same = chain_point_dist(v[j]->items, &s) <= geom_tol;
            }
            if (!same)
                continue;
            // Fold lengths 40 and 60 drop the earlier loop; 40 and 40 drop the later one.
            if (fold_length(v[j]) > fold_length(v[i]))
                marked[i] = 1;
            else
                marked[j] = 1;
        }
    for (std::size_t i = 0; i < v.size(); ++i)
        if (marked[i]) {
            looplist_unlink(v[i], loops);
            loop_free(&v[i]);
        }
}

void loops_split_at_bend_lines(const zitem* bends, zloop* holes, zloop* sideloops)
{
    if (!bends)
        return;
    zitemtree* bend_tree = nullptr;
    // The tree is built over a copy so that the caller's bend chain is left alone. The copy goes
    // with the tree in itemtree_free at the end, whereas the loop trees give up just their nodes,
    // as their items still belong to the loops.
    zitem* copy = itemlist_copy(bends);
    chain_to_temp_tree(copy, &bend_tree);
    for (zloop* list : {holes, sideloops})
        for (zloop* lp = list; lp; lp = lp->next) {
            if (!lp->items)
                continue;
            // A stored tree describes the items before the split, so it is dropped; it is not
            // rebuilt here.
            if (lp->tree)
                itemtree_free_nodes(&lp->tree);
            zitemtree* tree = nullptr;
            chain_to_temp_tree(lp->items, &tree);
            // The pieces follow the item they come from in the loop's chain.
            itemtree_split_crossings_tol(tree, bend_tree, 0.02f);
            itemtree_free_nodes(&tree);
        }
    itemtree_free(&bend_tree);
}
