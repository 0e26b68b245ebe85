// Bend lines of curved faces: the rulings of a face's strips or the lines of
// a kind-4 face, clipped to the inner polygon, respaced for a simple face and
// tidied, and the face's bend-line step from its fold slots.

#include "kernel/fold3d/bend_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

// Location of p against the outline of a tree, or of the items when there is
// no tree (a tree over a copy is made for the call).
int16_t locate_in(zitemtree* tree, const zitem* items, const zcoord_tag& p)
{
    // Both branches use the same 0.005 tolerance, so the answer doesn't depend on whether the
    // caller has a tree.
    if (tree)
        return itemtree_locate_point_tol(&p, tree, 0.005f);
    if (!items)
        return LOCATE_NO_ITEMS;
    // The temporary tree is built over a copy, so the caller's list keeps its links. Only the tree
    // is freed afterwards; the copy has been handed to it.
    zitem* copy = itemlist_copy(items);
    zitemtree* temp = nullptr;
    chain_to_temp_tree(copy, &temp);
    const int16_t where = itemtree_locate_point_tol(&p, temp, 0.005f);
    itemtree_free(&temp);
    return where;
}

// Length of the part of the line a-b inside the closed region.
float length_inside(const zitem* region, const zcoord_tag& a, const zcoord_tag& b)
{
    if (!region)
        return 0.0f;
    zitem* piece = item_new_line(&a, &b);
    // Clipping works in place on the list behind piece and may leave it empty or in several parts,
    // so the length is summed over the whole list.
    items_clip_by_region(const_cast<zitem*>(region), nullptr, 0, 0, 0, &piece);
    const float len = itemlist_length(piece);
    itemlist_free(&piece);
    return len;
}

zcoord_tag mid_of(const zcoord_tag& a, const zcoord_tag& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// True when an item of the list has a and b as its ends, in either direction.
bool joins(const zitem* list, const zcoord_tag& a, const zcoord_tag& b)
{
    for (const zitem* it = list; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        const zcoord_tag e = item_end_point_val(it);
        if ((point_same(&s, &a) && point_same(&e, &b)) || (point_same(&s, &b) && point_same(&e, &a)))
            return true;
    }
    return false;
}

// The items of the list in order.
std::vector<zitem*> items_of(zitem* list)
{
    std::vector<zitem*> v;
    for (zitem* it = list; it; it = it->link)
        v.push_back(it);
    return v;
}

void set_line(zitem* it, const zcoord_tag& a, const zcoord_tag& b)
{
    seg_set_line(&seg_of(it), &a, &b);
}

// Snaps p to the nearer end of the polygon item it lies nearest to, when that
// end is nearer than x.
zcoord_tag snap_to_vertex(const zitem* inner, const zcoord_tag& p, float x)
{
    // The result is a point on the polygon, not p itself, even when no vertex is near; p comes
    // back unchanged only when no nearest item is found. Distances are taken from the foot: with x
    // = 1, a foot 0.4 from an end gives that end, and a foot 3 from both ends gives the foot.
    zcoord_tag foot = p;
    float along = 0.0f;
    const zitem* near = chain_nearest_point(inner, &p, &foot, &along);
    if (!near)
        return p;
    const zcoord_tag s = item_start_point_val(near);
    const zcoord_tag e = item_end_point_val(near);
    const zcoord_tag& v = point_gap(s, foot) < point_gap(e, foot) ? s : e;
    return point_gap(v, foot) < x ? v : foot;
}

}  // namespace

// A null design counts as having no groups.
int folddesign_group_count(const zfolddesign* design)
{
    int n = 0;
    for (const zfoldgroup* g = design ? design->fold_groups : nullptr; g; g = g->next)
        ++n;
    return n;
}

// Decides by the midpoint of a-b. On or inside its own strip keeps the line, strictly inside
// another strip drops it, and a midpoint in neither falls back on more than 0.5 of the line lying
// inside its own strip.
bool strip_line_keep(const zcurvedface* curved, const zcurvedstrip* strip, const zcoord_tag& a,
                     const zcoord_tag& b)
{
    if (curved->nstrips == 1)
        return true;
    const zcoord_tag m = mid_of(a, b);
    const int16_t own = locate_in(strip->tree, strip->items, m);
    if (own == LOCATE_ON || own == LOCATE_INSIDE)
        return true;
    for (int s = 0; s < curved->nstrips; ++s) {
        const zcurvedstrip* other = &curved->strips[s];
        // Only a strict inside counts here, so a midpoint on the border of a neighbouring strip
        // doesn't drop the line.
        if (other != strip && locate_in(other->tree, other->items, m) == LOCATE_INSIDE)
            return false;
    }
    return length_inside(strip->items, a, b) > 0.5f;
}

// Builds a new list of line items, strip by strip, and leaves the rulings' own segments untouched.
// Returns null for a face without curved data.
zitem* face_bend_lines(const zfolddesign* design, zface* face, const zitem* inner)
{
    if (!face)
        return nullptr;
    if (face->kind == 4)
        return kind4_face_bend_lines(design, face, inner);
    zcurvedface* curved = face->curved;
    if (!curved)
        return nullptr;
    const int nstrips = std::min(curved->nstrips, curvedface_max_strips);
    // One split strip is enough to have the rulings of all the strips tested by strip_line_keep.
    bool anysplit = false;
    for (int s = 0; s < nstrips; ++s)
        anysplit = anysplit || curved->strips[s].split;
    zitem* result = nullptr;
    bool clip = false;
    for (int s = 0; s < nstrips; ++s) {
        zcurvedstrip* strip = &curved->strips[s];
        // The cap is written back to the strip, so later readers see it too. With 9 rulings, 6
        // remain and the one at index 5 becomes the closing edge ruling.
        if (design && design->tear_set > 0 && strip->nrulings > 6)
            strip->nrulings = 6;
        zitem* list = nullptr;
        const int nr = strip->rulings ? strip->nrulings : 0;
        for (int j = 0; j < nr; ++j) {
            const zcoord_tag a = strip->rulings[j].line.start;
            const zcoord_tag b = strip->rulings[j].line.end;
            const bool edge = j == 0 || j == nr - 1;
            // Neighbouring strips can share an edge ruling, which must appear once. The strip's
            // own lines are still in list and not yet in result, so the test sees only lines of
            // earlier strips.
            if (edge && joins(result, a, b))
                continue;
            if (anysplit && !strip_line_keep(curved, strip, a, b))
                continue;
            zitem* line = item_new_line(&a, &b);
            line->pointage = edge ? 1 : 0;
            itemlist_append(&list, line);
        }
        itemlist_concat(list, &result);
        // A single strip without fold2 sends the whole result through the clip, including the
        // lines of the other strips.
        if (!strip->fold2)
            clip = true;
    }
    if (clip)
        bend_lines_clip_to_outline(inner, result);
    return result;
}

// Joins the inner joints of two merged main lines, pairwise. The two lines come from the mains
// nearest to the first two kind-4 folds that touch the face; without both of them there are no
// bend lines.
zitem* kind4_face_bend_lines(const zfolddesign* design, zface* face, const zitem* inner)
{
    if (!design || !face)
        return nullptr;
    const zitem* mains[2] = {nullptr, nullptr};
    int found = 0;
    for (zfold* f = design->folds; f && found < 2; f = f->next) {
        if (f->fold_kind != 4 || (f->face1 != face && f->face2 != face))
            continue;
        const zfold* m = fold_nearest_main(design, f);
        // A fold without a main still takes up one of the two places, so the search doesn't go on
        // to a third fold and the check below returns null.
        mains[found++] = m ? m->merged_line : nullptr;
    }
    if (found < 2 || !mains[0] || !mains[1])
        return nullptr;
    const zitem* l1 = mains[0];
    zcoord_tag s1, e1, s2, e2, d1, d2;
    float len = 0.0f;
    chain_end_points(l1, &s1, &e1);
    chain_end_points(mains[1], &s2, &e2);
    point_unit_dir(&s1, &e1, &d1, &len);
    point_unit_dir(&s2, &e2, &d2, &len);
    // The second line is copied because it may have to be reversed, and the fold's merged_line
    // must keep its direction. A negative dot product means the two run against each other;
    // pairing them unreversed would make the connecting lines cross.
    zitem* r = itemlist_copy(mains[1]);
    if (d1.x * d2.x + d1.y * d2.y < 0.0f)
        chain_reverse(&r);
    // Only the items both lines have are paired.
    const int n = std::min(itemlist_count(l1), itemlist_count(r));
    zitem* lines = nullptr;
    const zitem* p = l1;
    const zitem* q = r;
    // The end of the last paired item is left out, since it is an end of the line and not a joint:
    // 5 and 4 items give n = 4 and at most 3 lines.
    for (int k = 0; k + 1 < n; ++k, p = p->link, q = q->link) {
        const zcoord_tag a = item_end_point_val(p);
        const zcoord_tag b = item_end_point_val(q);
        const int16_t where = locate_in(face->tree, face->outline, mid_of(a, b));
        // The first test relies on the numeric order of the LOCATE_ codes. A line whose midpoint
        // fails it still counts when more than 0.5 of it runs inside the outline.
        if (where < LOCATE_OUTSIDE || length_inside(face->outline, a, b) > 0.5f)
            itemlist_append(&lines, item_new_line(&a, &b));
    }
    itemlist_free(&r);
    bend_lines_clip_to_outline(inner, lines);
    return lines;
}

// Keeps the start of each straight line and moves its end to the farthest crossing found with a
// straight item of the polygon. Crossings 3 and 12 away from the start give a line of length 12.
void bend_lines_clip_to_outline(const zitem* inner, zitem* lines)
{
    zsize_tag box;
    itemlist_extent(const_cast<zitem*>(inner), &box);
    for (zitem* line = lines; line; line = line->link) {
        if (line->kind != TLINE)
            continue;
        zgeomline_tag& seg = seg_of(line);
        float t_far = 0.0f;
        if (inner && seg_box_overlap(&seg, &box, geom_tol, false))
            for (const zitem* it = inner; it; it = it->link) {
                if (it->kind != TLINE)
                    continue;
                int16_t count = 0;
                zcoord_tag p1, p2;
                seg_intersect(&seg, &seg_of(it), &count, &p1, &p2);
                if (count > 0)
                    t_far = std::max(t_far, point_gap(seg.start, p1));
            }
        // With no crossing, or only one at the start itself, the line gets a fixed length of 5
        // instead of collapsing to a point.
        if (t_far < geom_tol)
            t_far = 5.0f;
        zcoord_tag end;
        seg_point_at(&seg, t_far, &end);
        seg.end = end;
        // The end was written directly, so the segment's derived values have to be renewed before
        // length or direction is read again.
        seg_recompute(&seg);
    }
}

// Lengthens each straight item by d at both ends; a line of length 10 with d = 2 runs from -2 to
// 12 along itself. Other kinds are left as they are.
void lines_extend_ends(float d, zitem* list)
{
    for (zitem* it = list; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        // A copy by value: both new ends are measured on the old segment, before the item is
        // changed.
        const zgeomline_tag seg = seg_of(it);
        zcoord_tag a, b;
        seg_point_at(&seg, -d, &a);
        seg_point_at(&seg, seg.length + d, &b);
        if (seg.radius < 0.0f) {
            set_line(it, a, b);
        } else {
            item_trim_at_point(2, &a, it);
            item_trim_at_point(1, &b, it);
        }
    }
}

// Replaces the lines by evenly spaced ones that run across from the first old line to the last. A
// false return means no new lines were made, but short end lines may already have been removed
// from the list.
bool bend_lines_respace(const zfolddesign* design, const zitem* inner, int nfirst, float* step, zitem** lines)
{
    if (!lines || !*lines || !step || *step <= 0.0f)
        return false;
    // An end line under 0.6 of its neighbour's length is dropped, such as 5 beside 10. The count
    // is checked anew before each end, so at least two lines remain of a longer list.
    if (itemlist_count(*lines) > 2 && item_length(*lines) < 0.6f * item_length((*lines)->link))
        itemlist_free_first(lines);
    if (itemlist_count(*lines) > 2) {
        zitem* before = *lines;
        while (before->link->link)
            before = before->link;
        if (item_length(before->link) < 0.6f * item_length(before))
            itemlist_drop_last(lines);
    }
    const int n = itemlist_count(*lines);
    const zitem* fl = *lines;
    const zitem* gl = fl;
    while (gl->link)
        gl = gl->link;
    if (fl->kind != TLINE || gl->kind != TLINE)
        return false;
    const zgeomline_tag fseg = seg_of(fl);
    const zgeomline_tag gseg = seg_of(gl);
    float e = fseg.length;
    float f = gseg.length;
    // Taken before e and f grow below; it only serves to lengthen the new lines ahead of the clip.
    const float ext = e + f;
    // Stretches the two measured lengths to the farthest polygon vertex projected on each line, so
    // the division covers the face beyond the ends of the old lines. Only the far ends grow; the
    // starts stay at zero.
    if (nfirst <= 1 && inner)
        for (const zitem* it = inner; it; it = it->link) {
            const zcoord_tag v = item_end_point_val(it);
            zcoord_tag foot;
            float along = 0.0f;
            float offset = 0.0f;
            seg_project_point(&fseg, &v, &foot, &along, &offset);
            e = std::max(e, along);
            seg_project_point(&gseg, &v, &foot, &along, &offset);
            f = std::max(f, along);
        }
    // Mean length over step, rounded down. With e = 30, f = 50 and a step of 8 the count is 5,
    // which gives 4 lines at the fifths; the minimum of 2 gives one line halfway.
    const int count = std::max(static_cast<int>((e + f) / 2.0f / *step), 2);
    // The old lines stay when they are already at least as dense, but only in a design with fold
    // groups and no tear set.
    if (n - 1 >= count && design && design->tear_set == 0 && folddesign_group_count(design) > 0)
        return false;
    zitem* fresh = nullptr;
    float m = 1e10f;
    for (int k = 1; k < count; ++k) {
        zcoord_tag a, b;
        seg_point_at(&fseg, static_cast<float>(k) * e / static_cast<float>(count), &a);
        seg_point_at(&gseg, static_cast<float>(k) * f / static_cast<float>(count), &b);
        // The shortest new line, measured before lengthening and clipping, is the narrowest
        // distance between the first and last old lines.
        m = std::min(m, point_gap(a, b));
        itemlist_append(&fresh, item_new_line(&a, &b));
    }
    // Lengthening first lets the lines reach past the polygon so that the clip can cut them at its
    // border. Without a polygon they keep the extra length.
    lines_extend_ends(ext, fresh);
    if (inner)
        items_clip_by_region(const_cast<zitem*>(inner), nullptr, 0, 0, 0, &fresh);
    // fl and gl point into this list and are invalid from here on; fseg and gseg are copies.
    itemlist_free(lines);
    *lines = fresh;
    // One line gives nothing to divide by: the step stays.
    if (n > 1)
        *step = m / static_cast<float>(n - 1);
    return true;
}

// Returns the first match by either end, of whatever kind, so callers that need a segment must
// check for TLINE.
zitem* lines_find_near_point(zitem* list, const zcoord_tag& p)
{
    for (zitem* it = list; it; it = it->link)
        if (point_gap(item_start_point_val(it), p) < 0.03f || point_gap(item_end_point_val(it), p) < 0.03f)
            return it;
    return nullptr;
}

// Works in three passes whose order matters: the joints in pass 2 are matched against line ends
// that pass 1 has snapped to the polygon, and the overlong lines added there are cut back by pass
// 3.
void bend_lines_tidy(const zitem* inner, float x, zitem** lines)
{
    if (!lines || !inner)
        return;
    // Pass 1: border lines at the ends of the list, snapping, short lines.
    for (zitem* line = *lines; line;) {
        // Read now, because line may be deleted below.
        zitem* next = line->link;
        bool drop = false;
        // After a deletion at the head the following line becomes the first and is tested as well,
        // so a run of border lines at the front goes entirely. At the back only the last line is
        // tested.
        if (line == *lines || !next) {
            zcoord_tag mid;
            item_mid_point(line, &mid);
            drop = chain_point_dist(inner, &mid) <= 0.1f;
        }
        if (!drop) {
            const zcoord_tag s = snap_to_vertex(inner, item_start_point_val(line), x);
            const zcoord_tag e = snap_to_vertex(inner, item_end_point_val(line), x);
            // Length is judged after snapping, since both ends may have moved together. Items that
            // aren't straight lines are dropped too.
            if (point_gap(s, e) >= 2.0f && line->kind == TLINE)
                set_line(line, s, e);
            else
                drop = true;
        }
        if (drop) {
            zitem* gone = line;
            itemlist_delete(lines, &gone);
        }
        line = next;
    }
    // Pass 2: joints of like-typed fold items get a line parallel to a
    // neighbouring one.
    const std::vector<zitem*> poly = items_of(const_cast<zitem*>(inner));
    for (size_t i = 0; i < poly.size(); ++i) {
        const zitem* p = poly[i];
        // The index wraps, so the joint between the last and the first item is covered.
        const zitem* q = poly[(i + 1) % poly.size()];
        if (p->type == 1 || p->type == 14 || q->type != p->type)
            continue;
        const zcoord_tag j = item_end_point_val(p);
        if (lines_find_near_point(*lines, j))
            continue;
        const zcoord_tag ps = item_start_point_val(p);
        const zcoord_tag qe = item_end_point_val(q);
        // Looks for a line at the far end of either item. The one at the start of p is preferred
        // as the model; ref is the vertex it stands on.
        zitem* e = lines_find_near_point(*lines, ps);
        zitem* f = lines_find_near_point(*lines, qe);
        if (!e && !f)
            continue;
        zitem* model = e ? e : f;
        const zcoord_tag ref = e ? ps : qe;
        if (model->kind != TLINE)
            continue;
        zitem* copy = item_copy(model);
        copy->link = nullptr;
        // The shift carries the model's vertex onto the joint: from (10, 0) to (14, 3) it is (4,
        // 3).
        seg_translate(&seg_of(copy), zcoord_tag{j.x - ref.x, j.y - ref.y});
        lines_extend_ends(20.0f, copy);
        bool keep = true;
        // Only when both neighbours exist can the copy of one run into the other. A crossing
        // strictly within f rejects the copy; one within geom_tol of f's ends is allowed.
        if (e && f && f->kind == TLINE) {
            int16_t count = 0;
            zcoord_tag p1, p2;
            seg_intersect(&seg_of(copy), &seg_of(f), &count, &p1, &p2);
            if (count > 0) {
                const float t = point_gap(seg_of(f).start, p1);
                keep = !(t > geom_tol && t < seg_of(f).length - geom_tol);
            }
        }
        if (keep)
            itemlist_append(lines, copy);
        else
            item_free(&copy);
    }
    // Pass 3: everything inside the polygon.
    if (*lines) {
        zclipargs args{};
        args.region = const_cast<zitem*>(inner);
        args.chain = lines;
        items_clip_by_region_ex(args);
    }
}

// Tells whether the folds lie simply enough on the face and collects them into groups on a common
// line. The early returns leave layout untouched, so the caller must have it initialised.
bool face_folds_simple_layout(const zfolddesign* design, const zface* face, zfold* const* folds, int n,
                              zfoldlayout* layout)
{
    if (n <= 2) {
        const float len = itemlist_length(face->outline);
        // Twice the area over the perimeter estimates the width: a 10 by 2 rectangle gives 40 /
        // 24, about 1.67. The area is signed, so an outline with negative area fails here, as does
        // one of zero length.
        const double w = len > 0.0f ? 2.0 * path_signed_area(face->outline) / len : 0.0;
        if (w < 1.005)
            return false;
        if (n == 2) {
            auto pleat = [](const zfold* f) {
                return f->edge_kind == 5 && f->line_item && f->line_item->type == 101;
            };
            if (pleat(folds[0]) != pleat(folds[1]) &&
                std::fabs(folds[0]->dir.x * folds[1]->dir.x + folds[0]->dir.y * folds[1]->dir.y) < 0.98f)
                return false;
        }
    }
    if (n < 2)
        return true;
    if (n > 4)
        return false;
    const float thr = design ? design->caliper + 1.5f : 1.5f;
    bool ok = true;
    struct group {
        zcoord_tag point;
        zcoord_tag dir;
        int members;
        zfold* rep;
    };
    std::vector<group> groups;
    // A failed test only clears ok and the loop goes on, so the groups are complete even when the
    // answer is false. curved_face_step relies on this, as it uses the layout and not the return
    // value.
    for (int i = 0; i < n; ++i) {
        const zfold* a = folds[i];
        for (int k = i + 1; k < n; ++k) {
            const zfold* b = folds[k];
            if (point_gap(a->end1, b->end1) < thr || point_gap(a->end1, b->end2) < thr ||
                point_gap(a->end2, b->end1) < thr || point_gap(a->end2, b->end2) < thr)
                ok = false;
        }
        zcoord_tag u;
        float len = 0.0f;
        point_unit_dir(&a->end1, &a->end2, &u, &len);
        group* found = nullptr;
        for (group& g : groups) {
            const float dot = u.x * g.dir.x + u.y * g.dir.y;
            // As g.dir has unit length, this is the distance of the fold's start from the group's
            // line. Together with the dot product it accepts folds on the same line in either
            // direction.
            const float cross = g.dir.x * (a->end1.y - g.point.y) - g.dir.y * (a->end1.x - g.point.x);
            if (std::fabs(dot) > 0.999f && std::fabs(cross) < 0.01f)
                found = &g;
        }
        if (found) {
            if (++found->members > 2)
                ok = false;
        } else {
            groups.push_back({a->end1, u, 1, folds[i]});
        }
    }
    if (groups.size() >= 3)
        ok = false;
    layout->ngroups = static_cast<int32_t>(std::min<size_t>(groups.size(), 4));
    for (int g = 0; g < layout->ngroups; ++g)
        layout->groups[g] = groups[static_cast<size_t>(g)].rep;
    return ok;
}

// Sets curved->bend_line_step: from the slots' glue mechanism or paths for a general face, from
// the extent across the folds for a simple one. The default stands wherever these give nothing
// positive.
void curved_face_step(const zfolddesign* design, zface* face)
{
    zcurvedface* curved = face ? face->curved : nullptr;
    if (!curved)
        return;
    std::vector<zfold*> slots;
    for (int i = 0; curved->slots && i <= curved->nslots; ++i)
        if (curved->slots[i])
            slots.push_back(curved->slots[i]);
    int a = 0;
    int g = 0;
    double d = 0.0;
    int v = 0;
    for (const zfold* f : slots) {
        if (f->line_item && f->line_item->type == 101)
            ++a;
        if (glue_mechanism_role(design, 0, f) > 0)
            ++g;
        // Sums over at most three paths per fold: d the straight distances from start to end, v
        // the intervals. The max keeps an empty path from lowering v.
        if (const zcurvedfold* cf = f->mechanism)
            for (int p = 0; p < std::min(cf->path_count, 3); ++p) {
                d += point_gap(cf->path[p].start, cf->path[p].end);
                v += std::max(cf->path[p].count - 1, 0);
            }
    }
    float step = bend_step_default;
    if (!curved->simple) {
        // Slots placed by a glue mechanism bend by the mechanism's own
        // measure; when neither of the face's first two folds lies in one,
        // the face measures by its paths as any other.
        const float glued = g > 0 && !(a == 1 && slots.size() == 2) ? mechanism_bend_radius(design, face) : 0.0f;
        // A face with two slots, one of them with a type 101 line, uses the whole path length
        // without dividing, and this comes before the other measures.
        if (a == 1 && slots.size() == 2)
            step = static_cast<float>(2.5 * d);
        else if (glued > 0.0f)
            step = glued;
        else if (v > 0)
            step = static_cast<float>(2.5 * d / v);
    } else if (!slots.empty()) {
        zfoldlayout layout{};
        face_folds_simple_layout(nullptr, face, slots.data(), static_cast<int>(slots.size()), &layout);
        float e = 0.0f;
        // With two groups the extent is the distance between the midpoints of their
        // representatives. Otherwise, also when the layout was left empty, it is the farthest
        // outline vertex from the line of the first fold.
        if (layout.ngroups == 2) {
            e = point_gap(layout.groups[0]->mid, layout.groups[1]->mid);
        } else {
            zgeomline_tag axis{};
            seg_set_line(&axis, &slots[0]->end1, &slots[0]->end2);
            for (const zitem* it = face->outline; it; it = it->link) {
                const zcoord_tag p = item_end_point_val(it);
                zcoord_tag foot;
                float along = 0.0f;
                float offset = 0.0f;
                seg_project_point(&axis, &p, &foot, &along, &offset);
                e = std::max(e, std::fabs(offset));
            }
        }
        const float h = 1.5707964f;
        // The divisor is a whole number of at least 1 that grows with the root of e, so wider
        // faces get more lines and also a larger step. For e = 25.13 the root is 4, 7.2 times h is
        // 11.3, and 25.13 / 12 gives about 2.09.
        if (e > 0.0f)
            step = e / static_cast<float>(static_cast<int>((1.3f * std::sqrt(e / h) + 2.0f) * h) + 1);
    }
    // Written as a negation so that a NaN falls back to the default as well as zero or a negative
    // step.
    if (!(step > 0.0f))
        step = bend_step_default;
    curved->bend_line_step = step;
}
