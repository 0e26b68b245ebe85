// Smoothing the free ends of merged rule runs.

#include "kernel/contour/region_smooth.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/region_clip.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

// Reshapes the free items that follow each stretch of region_type_follow items in an outline, so
// that the outline leaves the rule run by one straight item and one eased joint.
// region_outline_smooth_ends rotates the closed chain to start on a follow item, smooths the side
// where runs end, reverses the chain and repeats with flip, so one routine serves both ends of a
// run. region_outline_smooth_runs works on a vector of item pointers: it edits segments in place
// and drops items from the vector. The links are stale until relink rebuilds them at the end.
zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

float dist(const zcoord_tag& a, const zcoord_tag& b) { return point_dist(a.x, a.y, b.x, b.y); }

zcoord_tag unit(const zcoord_tag& a, const zcoord_tag& b)
{
    float d = 0.0f;
    return point_unit_dir_xy(a.x, a.y, b.x, b.y, &d);
}

// Rebuilds the links from the vector's order. The last item gets a null link, and an empty vector
// gives an empty list.
void relink(std::vector<zitem*>& v, zitem** list)
{
    for (size_t i = 0; i < v.size(); ++i)
        v[i]->link = i + 1 < v.size() ? v[i + 1] : nullptr;
    *list = v.empty() ? nullptr : v[0];
}

// Frees the half-open range [from, to) and closes the vector over it. Indices at or beyond to then
// stand for other items, so the caller has to lower its own by to - from.
void free_range(std::vector<zitem*>& v, size_t from, size_t to)
{
    for (size_t k = from; k < to; ++k) {
        v[k]->link = nullptr;
        item_free(&v[k]);
    }
    v.erase(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to));
}

// The joint between r and n rounded with equal legs d = the shorter length.
void round_joint(zitem* r, zitem* n, bool inside, bool turned_back)
{
    const float m = regionwork().M;
    zgeomline_tag& rs = seg_of(r);
    zgeomline_tag& ns = seg_of(n);
    // With the shorter length as leg, the join takes the whole place of the shorter item and the
    // longer one is only trimmed. No item has to be added.
    const float d = std::min(rs.length, ns.length);
    if (d < geom_tol)
        return;
    const zcoord_tag x = rs.end;
    zcoord_tag j, k;
    seg_point_at(&rs, rs.length - d, &j);
    seg_point_at(&ns, d, &k);
    const zcoord_tag u1 = unit(j, x), u2 = unit(x, k);
    const float cr = vec_cross(&u1, &u2);
    // A sine this small means the items run nearly straight on or nearly straight back. Neither
    // has a usable tangent circle, and the straight case would divide by a sine near zero below.
    if (std::fabs(cr) <= 0.01f)
        return;
    const float t = std::atan2(cr, vec_dot(u1, u2));
    // Signed radius of the circle touching both legs at distance d from the corner, positive for a
    // left turn. With d = 2 and a left turn of 90 degrees q is 2; from j = (0,0) heading along x
    // the centre is (0,2) and the arc ends at k = (2,2).
    const float q = std::cos(0.5f * t) * d / std::sin(0.5f * t);
    zgeomline_tag join{};
    // A shortcut inside the region is always rounded. Otherwise a slight turn, or a radius below
    // 1.5 * M on an item that did not turn back, is bevelled with a straight join.
    if (!inside && (std::fabs(t) < 0.1f || (!turned_back && std::fabs(q) < 1.5f * m))) {
        seg_set_line(&join, &j, &k);
    } else {
        join.start = j;
        join.end = k;
        join.centre = zcoord_tag{j.x - q * u1.y, j.y + q * u1.x};
        join.radius = std::fabs(q);
        join.sweep = t;
        join.length = std::fabs(t) * join.radius;
    }
    if (rs.length <= ns.length) {
        rs = join;
        seg_move_end(2, &k, &ns);
    } else {
        ns = join;
        seg_move_end(1, &j, &rs);
    }
}

}  // namespace

void region_outline_smooth_runs(const zitem* chain_region, bool flip, zitem** list)
{
    const zregionwork& w = regionwork();
    std::vector<zitem*> v;
    for (zitem* it = *list; it != nullptr; it = it->link)
        v.push_back(it);
    // The size is read again on each round because items are erased inside the loop. An item p
    // needs at least two items after it to be of interest.
    for (size_t pi = 0; pi + 2 < v.size(); ++pi) {
        if (v[pi]->type != region_type_follow || v[pi + 1]->type == region_type_follow)
            continue;
        size_t last = pi + 1;
        while (last + 1 < v.size() && v[last + 1]->type != region_type_follow)
            ++last;
        if (last == pi + 1)
            continue;
        const size_t ri = pi + 1;
        zitem* p = v[pi];
        zitem* r = v[ri];
        const zcoord_tag rstart = seg_of(r).start;
        float lt = 0.0f;
        for (size_t k = ri; k <= last; ++k)
            lt += seg_of(v[k]).length;
        const float lc = dist(rstart, seg_of(v[last]).end);
        // How near to r's start an item must end for its successor to become the cut item. With a
        // chord of 10 and R = 4 this is min(4, 1) = 1.
        const float h = std::min(0.4f * lc, 0.25f * w.R);
        // The cut item, the first item beyond p's end and the last item ending near r's start.
        size_t li = 0, beyond = 0, near = 0;
        bool beyond_at_l = false;
        float walked = 0.0f;
        const zgeomline_tag& ps = seg_of(p);
        // The walk covers at most 0.7 of the stretch's length, and only 0.5 once a candidate is
        // known. Index 0 can mean "none" because every candidate index is at least ri, which is 1
        // or more.
        for (size_t k = ri; k <= last; ++k) {
            const float limit = (li != 0 || beyond != 0) ? 0.5f * lt : 0.7f * lt;
            if (walked >= limit)
                break;
            if (k > ri && beyond == 0) {
                zcoord_tag foot;
                float along = 0.0f, off = 0.0f;
                seg_project_point(&ps, &seg_of(v[k]).start, &foot, &along, &off);
                if (along > ps.length + geom_tol)
                    beyond = k;
            }
            const float de = dist(seg_of(v[k]).end, rstart);
            // A later match replaces an earlier one, so the cut item follows the last item that
            // comes back near r's start. beyond_at_l notes whether the stretch had already passed
            // p's end by then.
            if (de <= h && k + 1 < v.size()) {
                li = k + 1;
                beyond_at_l = beyond != 0;
            }
            if (de <= 0.25f * lc)
                near = k;
            walked += seg_of(v[k]).length;
            if (beyond != 0) {
                zcoord_tag foot;
                float along = 0.0f, off = 0.0f;
                seg_project_point(&ps, &seg_of(v[beyond]).start, &foot, &along, &off);
                if (along > ps.length + 0.8f * w.M)
                    break;
            }
        }
        // A cut item chosen before the stretch passed p's end gives way to the first item that
        // starts beyond it.
        if (!beyond_at_l && beyond != 0)
            li = beyond;
        if (li <= ri || li >= v.size())
            continue;
        // Is the shortcut from r's start to the cut item's end inside the chain's region?
        zitem* probe = item_new_line_plain(&rstart, &seg_of(v[li]).end);
        // Without a region the probe stays whole, so the shortcut then counts as inside.
        if (chain_region != nullptr)
            items_clip_by_region(const_cast<zitem*>(chain_region), nullptr, 0, 0, 0, &probe);
        float kept = 0.0f;
        for (const zitem* it = probe; it != nullptr; it = it->link)
            kept += seg_of(it).length;
        itemlist_free(&probe);
        const bool inside = kept > geom_tol;
        const bool beyond_noted = beyond != 0;
        const size_t gone = li - (ri + 1);
        // Items strictly between r and the cut item go, and the indices follow. With ri = 3, li =
        // 6, last = 8 and near = 7, items 4 and 5 are freed, leaving li = 4, last = 6 and near =
        // 5.
        free_range(v, ri + 1, li);
        last -= gone;
        near = near >= li ? near - gone : 0;
        li = ri + 1;
        zitem* l = v[li];
        {
            const zcoord_tag ls = seg_of(l).start;
            seg_set_line(&seg_of(r), &rstart, &ls);
        }
        zcoord_tag a;
        seg_end_dir(&ps, &a);
        const zcoord_tag n{-a.y, a.x};
        const float lr = seg_of(r).length;
        zcoord_tag rd;
        seg_start_dir(&seg_of(r), &rd);
        const bool turned_back = vec_dot(rd, a) < 0.0f;
        bool moved = false;
        zcoord_tag ne{};
        if (inside) {
            const float side = flip ? -0.35f : 0.35f;
            // The new end lies ahead by r's length and aside by 0.35 of it: for lr = 2 along x
            // without flip, at (2, 0.7) from r's start. The side changes sign with flip because
            // the chain then runs reversed.
            ne = zcoord_tag{rstart.x + lr * a.x + side * lr * n.x, rstart.y + lr * a.y + side * lr * n.y};
            moved = true;
        } else if (turned_back) {
            // When no item started beyond p's end, the items before the one at near go as well, so
            // that item becomes the one r leads to.
            if (!beyond_noted && near > li && near <= last) {
                free_range(v, li, near);
                last -= near - li;
                l = v[li];
            }
            // The square item is at least half of R long and points to the side of p on which l
            // ends. A tie goes to the left.
            const float s = std::max(lr, 0.5f * w.R);
            const zcoord_tag le = seg_of(l).end;
            const float sd = (le.x - rstart.x) * n.x + (le.y - rstart.y) * n.y;
            const float sign = sd >= 0.0f ? 1.0f : -1.0f;
            ne = zcoord_tag{rstart.x + sign * s * n.x, rstart.y + sign * s * n.y};
            moved = true;
        }
        if (moved) {
            seg_set_line(&seg_of(r), &rstart, &ne);
            // l's start follows r's moved end, otherwise the chain would have a gap here.
            seg_move_end(2, &ne, &seg_of(l));
        }
        round_joint(r, l, inside, turned_back);
        pi = ri;
    }
    relink(v, list);
}

void region_outline_smooth_ends(const zitem* chain_region, zitem** list)
{
    for (int pass = 0; pass < 2 && *list != nullptr; ++pass) {
        zitem head{};
        // A stack item serves as list head, so the rotation can change which item comes first.
        head.link = *list;
        bool found = false;
        chain_rotate_to_type(region_type_follow, &head, 0, &found);
        *list = head.link;
        // This leaves before any reversal, so an outline without follow items keeps its sense.
        if (!found)
            return;
        if (pass == 1) {
            region_outline_smooth_runs(chain_region, true, list);
            chain_reverse(list);
        } else {
            region_outline_smooth_runs(chain_region, false, list);
            chain_reverse(list);
        }
    }
}
