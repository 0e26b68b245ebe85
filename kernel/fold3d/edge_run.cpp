// Edge runs: the crease profile and band of every run, the band vertices
// put opposite the fold-stretch vertices, and the merges that drop runs too
// short, off every fold, blocked by the next fold stretch, or in faces too
// narrow for their bands.

#include "kernel/fold3d/edge_run.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/chain_extend.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_outline.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

// Fold stretches lose an end item shorter than this before they are offset.
constexpr float tiny_end = 0.02f;
constexpr float preset_min = 1e-5f;

// A negative distance moves the chain to the inner side, left of its direction of travel. The
// chain can come back empty when the offset leaves nothing, so callers test it afterwards.
void offset_inward(float w, zitem** chain)
{
    if (*chain)
        chain_offset_core(-w, 1, false, chain);
}

void free_band_and_joints(zedgerun& r)
{
    itemlist_free(&r.band);
    itemlist_free(&r.band_ext);
    itemlist_free(&r.joint_end);
    itemlist_free(&r.joint_next);
}

// Only the middle of the stretch is measured, so a stretch whose middle lies 0.05 from a fold line
// counts as on it even if its ends stray. With no folds at all the answer is true.
bool off_every_fold(const zfolddesign* design, const zitem* stretch)
{
    const zcoord_tag m = chain_half_point(stretch);
    for (const zfold* f = design->folds; f; f = f->next)
        if (chain_point_dist(f->line_item, &m) < 0.1f)
            return false;
    return true;
}

// Whether the straight line p -> q crosses an item of the chain away from
// the line's own ends.
bool line_crosses(const zcoord_tag& p, const zcoord_tag& q, const zitem* chain)
{
    zgeomline_tag l{};
    seg_set_line(&l, &p, &q);
    // A line this short has no point more than geom_tol from both of its ends, so no crossing on
    // it could count.
    if (!(l.length > 2 * geom_tol))
        return false;
    for (const zitem* it = chain; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        int16_t count = 0;
        zcoord_tag p1{};
        zcoord_tag p2{};
        seg_intersect(&l, &item_as_line(it)->seg, &count, &p1, &p2);
        if (count < 1)
            continue;
        // Measured from p, so a touch within geom_tol of either end is ignored. Chains that merely
        // share a corner with the line are not crossings.
        const float d = point_gap(p, p1);
        if (d > geom_tol && d < l.length - geom_tol)
            return true;
    }
    return false;
}

}  // namespace

void edgeruns_free_lists(zedgerun* runs, int n)
{
    for (int i = 0; i < n; ++i) {
        itemlist_free(&runs[i].fold_items);
        itemlist_free(&runs[i].cut_items);
        free_band_and_joints(runs[i]);
    }
}

void edgeruns_merge_into_previous(zedgerun* runs, int i, int* n)
{
    if (*n <= 1) {
        edgeruns_free_lists(runs, *n);
        *n = 0;
        return;
    }
    zedgerun& r = runs[i];
    // The index wraps: with three runs, run 0 merges into run 2, because the runs form a closed
    // outline.
    zedgerun& p = runs[(i + *n - 1) % *n];
    itemlist_fill_type(r.fold_items, 1);
    // Fold items go first and cut items second, which keeps the predecessor's cut stretch in
    // outline order.
    itemlist_concat(r.fold_items, &p.cut_items);
    itemlist_concat(r.cut_items, &p.cut_items);
    r.fold_items = nullptr;
    r.cut_items = nullptr;
    // Must happen before the runs move down, since the move overwrites this slot and its list
    // pointers would be lost.
    free_band_and_joints(r);
    for (int k = i; k + 1 < *n; ++k)
        runs[k] = runs[k + 1];
    // After the move the last slot holds the same pointers as the one before it. Clearing it
    // leaves each list with one owner; otherwise the lists would be freed twice.
    runs[*n - 1] = zedgerun{};
    --*n;
}

void itemlist_drop_short_ends(float limit, zitem** list)
{
    if (itemlist_count(*list) >= 2 && item_length(*list) < limit)
        itemlist_free_first(list);
    // Counted again because the first removal may have left a single item, which has to stay
    // however short it is.
    if (itemlist_count(*list) >= 2 && item_length(chain_last(*list)) < limit)
        itemlist_drop_last(list);
}

void edgerun_band_offset(zedgerun* run, float w, zitem* items)
{
    itemlist_free(&run->band);
    itemlist_free(&run->band_ext);
    zitem* off = nullptr;
    if (items) {
        // Cut-like items are kept and become the run's fold stretch; other items serve only to
        // make the band and are freed below. Either way the caller must not use them afterwards.
        const bool cutlike = items->type == 1 || items->type == 105 || run->fixed_band;
        off = itemlist_copy(items);
        offset_inward(w, &off);
        if (cutlike) {
            wall_items_split(0, items, off);
            wall_items_split(1, nullptr, items);
            itemlist_free(&run->fold_items);
            run->fold_items = items;
        }
        // The offset left nothing, so it is tried once more from a fresh copy without end items
        // shorter than 0.1.
        if (!off) {
            off = itemlist_copy(items);
            itemlist_drop_short_ends(0.1f, &off);
            offset_inward(w, &off);
        }
        if (!cutlike)
            itemlist_free(&items);
    } else {
        // Works on a copy, so joining and trimming change only the band and the run's own fold
        // stretch keeps its vertices.
        off = itemlist_copy(run->fold_items);
        if (off) {
            chain_join_tangent(off, geom_tol, false);
            itemlist_drop_short_ends(tiny_end, &off);
        }
        offset_inward(w, &off);
    }
    zitem* ext = itemlist_copy(off);
    // Each end grows by 1.8 times the width: a band 1 deep ends up 3.6 longer than the plain one.
    if (ext)
        chain_extend_ends(1.8f * w, ext);
    run->band = off;
    run->band_ext = ext;
}

void edgeruns_set_profiles(const zfolddesign* design, zedgerun* runs, int n, float* x, float* u)
{
    int32_t corrugated = 0;
    const bool thick = board_is_corrugated(design, &corrugated);
    float widthmax = 0.0f;
    bool have_edge = false;
    zcreaseprofile edge{};
    bool have_fold = false;
    int16_t fold_type = 0;
    zcreaseprofile fold_profile{};
    *x = 0.0f;
    for (int i = 0; i < n; ++i) {
        zedgerun& r = runs[i];
        zitem* items = itemlist_copy(r.fold_items);
        // A run without fold items keeps its fields as they were and does not change x.
        if (!items)
            continue;
        if (!r.fixed_band)
            chain_join_tangent(items, geom_tol, false);
        itemlist_drop_short_ends(tiny_end, &items);
        // Read after the short ends are dropped, so a tiny leading item does not decide the type
        // of the run.
        const int16_t t = items->type;
        const bool cutlike = t == 1 || t == 105 || r.fixed_band;
        const bool crease206 = t == 206 || t == 101;
        const bool tear = t == 108 || t == 109;
        float preset = 0.0f;
        zfold* fold = nullptr;
        bool use_edge = t == 4 || t == 9 || t == 103;
        // On corrugated board these types also take the edge profile, unless has_edge_folds is 1
        // and the nearest fold has a preset that is not practically zero.
        if (!use_edge && thick && !crease206 && !tear) {
            if (design->has_edge_folds == 1)
                preset = fold_nearest_preset(design, items, &fold);
            use_edge = !(std::fabs(preset) > preset_min);
        }
        zcreaseprofile profile{};
        if (use_edge) {
            // Computed once, with the type of the first run that needs it, and shared by all later
            // edge-profile runs whatever their type.
            if (!have_edge) {
                crease_profile_offsets(design, t, nullptr, &edge);
                have_edge = true;
                widthmax = std::max(widthmax, edge.w);
            }
            // The last fold profile can be reused only where it depends on the type alone. With
            // edge folds or tear types it also depends on the nearest fold, so it is computed anew
            // for each run.
            profile = edge;
        } else if (have_fold && fold_type == t && design->has_edge_folds != 1 && !tear) {
            profile = fold_profile;
        } else {
            fold = nullptr;
            preset = 0.0f;
            if (design->has_edge_folds == 1 || tear)
                preset = fold_nearest_preset(design, items, &fold);
            crease_profile_offsets(design, t, fold, &fold_profile);
            have_fold = true;
            fold_type = t;
            widthmax = std::max(widthmax, fold_profile.w);
            profile = fold_profile;
        }
        // Cut-like and fixed-band runs replace only the band width; the stored profile keeps its
        // own. The largest width returned in u is therefore taken from profiles, not from these
        // bands.
        float w = profile.w;
        if (r.fixed_band)
            w = crease_band_width(design, t);
        else if (cutlike)
            w = crease_band_width(design, 1);
        // Hands over ownership of the items, so they must not be touched after this call.
        edgerun_band_offset(&r, w, items);
        r.profile = profile;
        r.preset = preset;
        *x = w;
    }
    *u = widthmax;
}

void edgerun_align_band_vertices(const zfolddesign* design, zedgerun* run)
{
    if (!run->fold_items || !run->band_ext)
        return;
    const int16_t t = run->fold_items->type;
    if (t == 1 || t == 261) {
        const float w = crease_band_width(design, 1);
        band_vertices_match(run->fold_items, run->band_ext, w, 0.15f);
        band_vertices_match(run->band_ext, run->fold_items, w, 0.15f);
        return;
    }
    // The feet are found on the band's items as they are, then each item is
    // split at its feet in order along it (the pieces partition the item).
    // Items of type code 0 on the band edge take no part.
    zitemgrid grid;
    itemgrid_build(&grid, run->band_ext, 0, true);
    std::unordered_map<zitem*, std::vector<std::pair<float, zcoord_tag>>> feet;
    std::vector<zitem*> order;
    // Starts at the second item: the start points from there on are the inner vertices, and the
    // two ends of the stretch are left out.
    for (const zitem* it = run->fold_items->link; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        float dist = 0.0f;
        zcoord_tag foot{};
        zitem* b = itemgrid_nearest(&grid, s, 1e10f, &foot, &dist);
        if (!b || b->kind != TLINE)
            continue;
        float along = 0.0f;
        item_nearest_point(&s, b, &foot, &along, &dist);
        auto& list = feet[b];
        // Remembers the items in the order first met, so the splitting does not follow the
        // arbitrary order of the hash map.
        if (list.empty())
            order.push_back(b);
        list.push_back({along, foot});
    }
    for (zitem* b : order) {
        auto& list = feet[b];
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        zitem* cur = b;
        for (const auto& [along, foot] : list) {
            const zcoord_tag bs = item_start_point_val(cur);
            const zcoord_tag be = item_end_point_val(cur);
            // Feet within 0.15 of an end of the current piece make no split. With feet at 4 and
            // 4.1 on an item 10 long, the first splits it at 4 and the second, 0.1 past the new
            // start, is skipped.
            if (point_gap(foot, bs) > 0.15f && point_gap(foot, be) > 0.15f) {
                item_split_at(cur, &foot);
                // The next foot lies further along, so it belongs to the second piece.
                cur = cur->link;
            }
        }
    }
}

void edgeruns_merge_short(const zfolddesign* design, float caliper, float stretch, zedgerun* runs, int* n)
{
    // For a long enough stretch, caliper 0.5 gives 0.55, raised to 1.5; caliper 2 gives 2.2;
    // caliper 6 gives 6.6, cut to 5.
    float limit = 1.1f * std::max(caliper, 0.2f);
    limit = limit > 1.5f ? std::min(limit, 5.0f) : 1.5f;
    // Keeps the limit just below the given stretch, so a run of that full length is never too
    // short by length alone.
    if (limit > stretch - geom_tol)
        limit = stretch - geom_tol;
    while (*n > 0) {
        int victim = -1;
        // The search starts again from the last run after each merge, since merging shifts the
        // indices and lowers the count.
        for (int i = *n - 1; i >= 0 && victim < 0; --i) {
            const float len = itemlist_length(runs[i].fold_items);
            if (len < limit || (len < 3.0f && off_every_fold(design, runs[i].fold_items)))
                victim = i;
        }
        if (victim < 0)
            return;
        edgeruns_merge_into_previous(runs, victim, n);
    }
}

int edgeruns_merge_blocked(const zfolddesign* design, zedgerun* runs, int* n)
{
    const float a = std::max(design->caliper, 0.2f);
    // Caliper 0.5 gives 4; calipers under 0.2 count as 0.2 and give 3.4.
    const float limit = 2.0f * a + 3.0f;
    int merges = 0;
    while (*n > 0) {
        int victim = -1;
        for (int i = 0; i < *n && victim < 0; ++i) {
            zedgerun& r = runs[i];
            // A run lacking either joint is merged at once, before any crossing is looked at and
            // even if it is marked blocked.
            if (!r.joint_end || !r.joint_next) {
                victim = i;
                break;
            }
            if (r.joint_mode != 0)
                continue;
            const int j = (i + 1) % *n;
            int c = -1;
            int other = -1;
            // The following run is the first candidate and this run the second, so when both are
            // short only the following one is tested in this step.
            if (itemlist_length(runs[j].band_ext) < limit) {
                c = j;
                other = i;
            } else if (itemlist_length(r.band_ext) < limit) {
                c = i;
                other = j;
            }
            if (c < 0 || runs[c].blocked)
                continue;
            zedgerun& cr = runs[c];
            // A candidate without a band gets a shallow trial band, 0.15 deep for caliper 0.5, so
            // there is something to test.
            if (!cr.band_ext)
                edgerun_band_offset(&cr, 0.3f * a, nullptr);
            if (!cr.band_ext)
                continue;
            const zcoord_tag s = chain_first_point(cr.fold_items);
            const zcoord_tag e = chain_last_point(cr.fold_items);
            const zcoord_tag s2 = chain_first_point(cr.band_ext);
            const zcoord_tag e2 = chain_last_point(cr.band_ext);
            const zitem* across = runs[other].fold_items;
            // Tests the outline of the band as three straight lines: up one side, along the band
            // from end to end, and back down the other side.
            if (line_crosses(s, s2, across) || line_crosses(s2, e2, across) || line_crosses(e2, e, across)) {
                victim = c;
                // The surviving neighbour can no longer be picked as a crossing candidate itself,
                // which stops one merge from setting off another back across the same corner.
                if (runs[other].band_ext)
                    runs[other].blocked = 1;
            }
        }
        if (victim < 0)
            return merges;
        if (*n == 1)
            edgeruns_free_lists(runs, 1);
        edgeruns_merge_into_previous(runs, victim, n);
        ++merges;
    }
    return merges;
}

bool edgeruns_fit_two_bands(zedgerun* runs)
{
    float b[2] = {0.0f, 0.0f};
    float chords = 0.0f;
    float lengths = 0.0f;
    for (int i = 0; i < 2; ++i) {
        const zcoord_tag m = chain_half_point(runs[i].band_ext);
        // The depth is measured from the band as built, not taken from the width asked for.
        b[i] = runs[i].band_ext ? chain_point_dist(runs[i].fold_items, &m) : 0.0f;
        chords += point_gap(chain_first_point(runs[i].fold_items), chain_last_point(runs[i].fold_items));
        lengths += itemlist_length(runs[i].fold_items);
    }
    const zcoord_tag m0 = chain_half_point(runs[0].fold_items);
    const float gap = chain_point_dist(runs[1].fold_items, &m0);
    const float depth = b[0] + b[1];
    // Touching allows for the tolerance but narrowing does not: depths adding up to 3.996 across a
    // gap of 4 touch, yet both bands stay as they are.
    const bool touch = depth >= gap - geom_tol;
    if (depth > gap) {
        // Shares the gap in proportion to the depths: two bands 2.5 deep across a gap of 4 give
        // 0.8, so each becomes 2 deep and they just meet.
        float k = gap / depth;
        // Stretches noticeably longer than their chords are bent, and the gap was measured at one
        // point only, so the bands are narrowed by a further quarter.
        if (lengths > 0.0f && chords / lengths < 0.998f)
            k *= 0.75f;
        for (int i = 0; i < 2; ++i)
            edgerun_band_offset(&runs[i], b[i] * k, nullptr);
    }
    return touch;
}

void edgerun_fit_band_depth(zedgerun* run, float w)
{
    float depth = 0.0f;
    // The depth of the face is the largest distance from the fold stretch to an end point of a cut
    // item; a bulge between end points is not counted.
    for (const zitem* it = run->cut_items; it; it = it->link) {
        const zcoord_tag e = item_end_point_val(it);
        depth = std::max(depth, chain_point_dist(run->fold_items, &e));
    }
    // A band exactly as wide as the depth is left alone. With depth 3, a width of 5 leads to a
    // band 2.1 deep.
    if (w > depth)
        edgerun_band_offset(run, 0.7f * depth, nullptr);
}
