// Crease chains and face holes against the face outline: a crease is cut back
// where its band crosses the outline drawn 0.045 inside, creases meeting at a
// junction are shortened so that their bands do not overlap, and hole chains
// that merely trace the outline are dropped.

#include "kernel/foldgeom/crease_chains.h"
#include "kernel/foldgeom/chain_editing.h"
#include "kernel/foldgeom/face_select.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

// The face's hole loops are let go and the chains (freed) become its holes,
// one loop a chain.
void face_holes_from_chains(zface* face, zcontour* chains)
{
    // The old loops have to go first, since the new ones are appended to face->holes. A null chain
    // list therefore leaves the face with no holes at all.
    face_holes_release(face);
    for (zcontour* c = chains; c; c = c->next) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = c->items;
        // The items move to the loop and are not copied. Clearing the contour's pointer leaves the
        // loop as their one holder when the contour list is freed.
        c->items = nullptr;
        looplist_append(l, &face->holes);
    }
    contourlist_free(&chains);
}

// The sign matters: a negative offset runs inside the outline, so a band is already cut a little
// before it reaches the real edge.
constexpr float OUTLINE_INSET = -0.045f;        // the outline the bands are cut at
constexpr float PARAM_MERGE = 0.005f;           // crossings nearer along the chain are one
// Used as the starting value of a search for the smallest dot product, so a pair counts as
// straight only when its directions stand more than about 78 degrees apart.
constexpr float STRAIGHT_DOT = 0.2f;            // the straight pair turns back at least this much
constexpr float BAND_GROWTH = 1.04f;
// Floor for the sine of the angle between two creases. It bounds the junction cut: at 0.2 the
// angle is 11.5 degrees, the tangent of its half is 0.101, and the cut is at most about 9.9 band
// widths.
constexpr float SIN_MIN = 0.2f;
constexpr float CUT_EXTRA = 0.01f;
constexpr float HOLE_ON_OUTLINE = 0.2f;         // a hole item this near the outline traces it
constexpr float THROUGH_END = 0.5f;             // a contour is split at a chain end this far inside it
// A cosine: 0.95 allows a turn of about 18 degrees.
constexpr float THROUGH_DOT = 0.95f;            // the way on that continues a chain straight

zitem* last_of(zitem* list)
{
    while (list && list->link) list = list->link;
    return list;
}

// The crossings of the items with the outline's items (not code 14) as
// distances along the chain of their nearest points.
void crossings_along(const zitem* chain, const zitem* items, const zitem* outline, std::vector<float>* out)
{
    for (const zitem* a = items; a; a = a->link)
        for (const zitem* o = outline; o; o = o->link) {
            if (o->type == 14) continue;
            int16_t count = 0;
            zisectresult res[isect_result_max];
            item_intersect(a, o, &count, res);
            for (int k = 0; k < count; k++) {
                const zcoord_tag p{res[k].x, res[k].y};
                zcoord_tag foot;
                float along = 0.0f;
                // The distance is taken on chain even when the crossing item comes from an offset
                // band, so crossings of the centre line and of both band edges share one scale.
                // They are pushed unsorted.
                if (chain_nearest_point(chain, &p, &foot, &along)) out->push_back(along);
            }
        }
}

// The chain's item runs cut at the distance: the part before stays in the
// chain, the part after is returned.
zitem* chain_cut_at(float along, zitem** chain)
{
    // The split works on a point, so the distance is first turned into a point on the chain.
    zcoord_tag p{};
    chain_point_at(*chain, along, &p);
    return chain_split_at_point(&p, chain);
}

// One chain end: its contour, which end, the point and the unit direction
// leading from the end into the chain.
struct zcreaseend {
    // Borrowed pointer. The point and direction are taken once, so they describe the chain as it
    // was before any cut.
    zcontour* contour;
    bool at_start;
    zcoord_tag point;
    zcoord_tag dir;
};

zcoord_tag unit(zcoord_tag v)
{
    const float n = std::hypot(v.x, v.y);
    // A vector of no length gives zero instead of a division by zero; its dot product with any
    // direction is then 0.
    return n > 0.0f ? zcoord_tag{v.x / n, v.y / n} : zcoord_tag{0.0f, 0.0f};
}

std::vector<zcreaseend> chain_ends(zcontour* chains)
{
    // Contours with items give two entries, the start and then the end; empty ones give none.
    std::vector<zcreaseend> ends;
    for (zcontour* c = chains; c; c = c->next) {
        if (!c->items) continue;
        zitem* last = last_of(c->items);
        zcoord_tag d;
        item_dir_at_param(c->items, 0.0f, &d);
        ends.push_back({c, true, item_start_point_val(c->items), unit(d)});
        item_dir_at_param(last, 1.0f, &d);
        // The direction at parameter 1 leads out of the chain, so it is negated to lead inward
        // like the one at the start.
        ends.push_back({c, false, item_end_point_val(last), unit({-d.x, -d.y})});
    }
    return ends;
}

// Shortens the chain by the lengths at its two ends; false when nothing of
// it would be left.
bool chain_shorten(float at_start, float at_end, zitem** chain)
{
    const float len = itemlist_length(*chain);
    // Nothing is changed or freed on this path; the caller still holds the whole chain and decides
    // what becomes of it.
    if (at_start + at_end >= len) return false;
    // The far end is cut first because both distances are measured from the start. With length 10,
    // start 2 and end 3, the chain is cut at 7 and then at 2, which keeps the stretch from 2 to 7.
    // Cutting the start first would shift the second distance.
    if (at_end > 0.0f) {
        zitem* rest = chain_cut_at(len - at_end, chain);
        itemlist_free(&rest);
    }
    if (at_start > 0.0f) {
        // Here the part before the cut is the waste, so the chain is freed and replaced by the
        // part that was returned.
        zitem* rest = chain_cut_at(at_start, chain);
        itemlist_free(chain);
        *chain = rest;
    }
    return *chain != nullptr;
}

// The chains joined and followed again into contours (0.005).
void chains_refollow(zcontour** chains)
{
    zitem* all = contourlist_join_chains(chains);
    *chains = all ? chain_follow(nullptr, all, CHAIN_SAME_ATTRS, 0.0f, geom_tol) : nullptr;
}

}  // namespace

// Collects the distances at which the centre line or either band edge crosses the given outline,
// picks the innermost crossing in each half of the chain, and cuts away what lies beyond. Returns
// true only when something was cut, so that the caller knows the contour's box needs updating.
bool crease_chain_cut_at_band(const zfolddesign* design, const zitem* offset_outline, zcontour* chain)
{
    if (!chain || !chain->items || !offset_outline) return false;
    // One width serves the whole chain, taken from the type of its first item.
    const float w = crease_band_width(design, chain->items->type);
    std::vector<float> params;
    crossings_along(chain->items, chain->items, offset_outline, &params);
    // Both band edges are tested because a crease meeting the outline at a slant has one edge
    // crossing earlier than the centre line.
    for (float side : {-w, w}) {
        zitem* band = chain_offset(side, 0, true, chain->items);
        crossings_along(chain->items, band, offset_outline, &params);
        itemlist_free(&band);
    }
    std::stable_sort(params.begin(), params.end());
    // Each crossing is compared with the last one kept, not with its neighbour: from 2.000, 2.003
    // and 2.006 the second is dropped and the third stays. The list must be sorted for this.
    std::vector<float> merged;
    for (float p : params)
        if (merged.empty() || p - merged.back() >= PARAM_MERGE) merged.push_back(p);
    const float c = itemlist_length(chain->items);
    // e ends up as the last crossing in the first half and d as the first in the second half. With
    // length 10 and crossings at 0.3, 1.2, 8.9 and 9.6, e is 1.2 and d is 8.9. With no crossings
    // they stay at the two chain ends and nothing is cut.
    float e = 0.0f, d = c;
    for (float p : merged) {
        if (p < 0.5f * c) e = p;
        else if (d == c) d = p;
    }
    bool cut = false;
    // The far end is cut before the near one, since e is measured from the start and would no
    // longer fit after a cut there. A crossing within 0.005 of a chain end is ignored.
    if (d < c - PARAM_MERGE) {
        zitem* beyond = chain_cut_at(d, &chain->items);
        itemlist_free(&beyond);
        cut = true;
    }
    if (e > PARAM_MERGE) {
        zitem* rest = chain_cut_at(e, &chain->items);
        itemlist_free(&chain->items);
        chain->items = rest;
        cut = true;
    }
    return cut;
}

// Crease ends meet within r = 0.2 b + 0.005 of each other: b is 0.1 on
// corrugated board (a medium, or a kept flute name with a caliper above 0.1,
// as the board test says), else the solid crease width 0.19 caliper + 0.35,
// at most 0.8.
void crease_chains_trim_junctions(const zfolddesign* design, zcontour** chains)
{
    // Works in two passes: the cut lengths are first gathered for each junction, then applied to
    // the chains. Afterwards the list is followed again, so contour pointers a caller held into it
    // are no longer good.
    if (!design || !chains) return;
    int32_t corrugated = 0;
    board_is_corrugated(design, &corrugated);
    // With caliper 0.5 on solid board b is 0.445 and r is 0.089 + 0.005 = 0.094; on corrugated
    // board r is 0.025. The cap of 0.8 takes over from a caliper of about 2.37.
    const float b = corrugated ? 0.1f : std::min(0.19f * design->caliper + 0.35f, 0.8f);
    const float r = 0.2f * b + geom_tol;
    // The entries point into the contours, so no chain may be cut or freed until the last junction
    // has been worked out.
    std::vector<zcreaseend> ends = chain_ends(*chains);
    std::vector<bool> seen(ends.size(), false);
    std::vector<std::pair<zcontour*, std::pair<float, float>>> cuts;   // per contour: start, end
    // Finds or adds the entry of a contour. The reference holds only until the next entry is added
    // to cuts, so it is used at once.
    auto cuts_of = [&](zcontour* c) -> std::pair<float, float>& {
        for (auto& e : cuts)
            if (e.first == c) return e.second;
        cuts.push_back({c, {0.0f, 0.0f}});
        return cuts.back().second;
    };
    for (size_t i = 0; i < ends.size(); i++) {
        if (seen[i]) continue;
        // The group is gathered around end i alone: distances are measured to that end, not from
        // member to member. The other end of the same contour is left out, so a closed chain does
        // not meet itself.
        std::vector<size_t> group{i};
        for (size_t j = 0; j < ends.size(); j++)
            if (j != i && ends[j].contour != ends[i].contour && point_within(&ends[i].point, &ends[j].point, r))
                group.push_back(j);
        // Two ends that meet simply carry on into each other and are not shortened; a junction
        // needs at least three.
        if (group.size() < 3) continue;
        for (size_t g : group) seen[g] = true;
        // The straight pair: the two ends pointing most apart.
        size_t sa = group.size(), sb = group.size();
        // For directions (1,0), (-1,0) and (0,1) the first two give -1 and become the pair, which
        // runs through uncut. If no dot product falls below the limit, sa and sb stay past the end
        // of the group and every member is shortened.
        float best = STRAIGHT_DOT;
        for (size_t a = 0; a < group.size(); a++)
            for (size_t k = a + 1; k < group.size(); k++) {
                const float dot = vec_dot(ends[group[a]].dir, ends[group[k]].dir);
                if (dot < best) {
                    best = dot;
                    sa = a;
                    sb = k;
                }
            }
        for (size_t a = 0; a < group.size(); a++) {
            if (a == sa || a == sb) continue;
            const zcreaseend& ei = ends[group[a]];
            // The band edges lie this far to either side of the crease line, widened by 4 percent.
            const float h = BAND_GROWTH * crease_band_width(design, ei.contour->items->type);
            // q becomes the sine that belongs to the tightest neighbour. It starts at 1, the value
            // for a right angle.
            float q = 1.0f;
            for (size_t k = 0; k < group.size(); k++) {
                if (k == a) continue;
                const zcoord_tag dj = ends[group[k]].dir;
                const float dot = vec_dot(ei.dir, dj);
                // A neighbour pointing away by more than 90 degrees counts as a right angle; its
                // own sine would shrink again towards 180 degrees and ask for a long cut where the
                // bands hardly meet.
                const float s = dot < 0.0f ? 1.0f : std::fabs(vec_cross(&ei.dir, &dj));
                q = std::min(q, s);
            }
            // Two bands of half width h at angle t stop overlapping h / tan(t/2) from the
            // junction. At 90 degrees the tangent is 1 and the cut is h + 0.01; at 30 degrees q is
            // 0.5, the half angle 15 degrees, and the cut about 3.73 h + 0.01.
            const float cut = h / std::tan(std::asin(std::max(q, SIN_MIN)) / 2.0f) + CUT_EXTRA;
            // The length is only noted here, because groups still to come read the uncut chains.
            auto& c = cuts_of(ei.contour);
            (ei.at_start ? c.first : c.second) = cut;
        }
    }
    if (cuts.empty()) return;
    for (auto& e : cuts) {
        zcontour* c = e.first;
        // Only the larger of the two cuts enters the first length test; the sum of both is tested
        // inside chain_shorten.
        const float cut = std::max(e.second.first, e.second.second);
        const float len = itemlist_length(c->items);
        // A chain that would be nearly used up goes entirely. With a cut of 1.0 anything shorter
        // than 1.2 is dropped; a chain of 1.9 with 1.0 at both ends passes this test but fails in
        // chain_shorten, and is dropped too.
        if (len < 1.1f * cut + 0.1f || !chain_shorten(e.second.first, e.second.second, &c->items))
            itemlist_free(&c->items);
    }
    // The contours emptied above leave the list before the rest is joined and followed again.
    contourlist_drop_empty(chains);
    chains_refollow(chains);
}

void crease_chains_cut_to_outline(const zfolddesign* design, const zitem* outline, bool clip, zcontour** chains)
{
    // The junctions come first because this step may replace the whole list. The pointer is
    // therefore tested after it, and the loop below starts from the new head.
    crease_chains_trim_junctions(design, chains);
    if (!chains || !*chains) return;
    // The clip needs an outline with a signed area above zero. Otherwise only the clip is skipped;
    // the cut at the band still takes place.
    const double area = path_signed_area(outline);
    // Made once and shared by all contours. Without an outline it stays null, and
    // crease_chain_cut_at_band then returns without cutting.
    zitem* inset = outline ? chain_offset(OUTLINE_INSET, 0, false, outline) : nullptr;
    for (zcontour* c = *chains; c; c = c->next) {
        if (clip && area > 0) items_clip_by_chain_regions(outline, 0, 0, &c->items);
        // The clip may leave the contour without items, so they are tested again before the band
        // cut. The box is renewed only when that cut changed something.
        if (c->items && crease_chain_cut_at_band(design, inset, c)) contour_box_update(c);
    }
    itemlist_free(&inset);
    // Slot is the address of the link that leads to the contour, so removing the head needs no
    // case of its own.
    for (zcontour** slot = chains; *slot;) {
        if ((*slot)->items) {
            slot = &(*slot)->next;
            continue;
        }
        zcontour* gone = *slot;
        *slot = gone->next;
        // Unlinked before the release, so that the contour goes alone and the rest of the list
        // stays.
        gone->next = nullptr;
        contour_release(&gone);
    }
}

// Takes over the contours in chains and returns the creases as one item list for the caller to
// free. The result is null when nothing is left.
zitem* crease_chains_clip_and_cut(const zfolddesign* design, const zitem* outline, zcontour** chains)
{
    zitem* all = contourlist_join_chains(chains);
    // Clipped before following: a crease that the outline interrupts falls into separate runs, and
    // each run then gets its own cut at both ends instead of being treated as one chain.
    if (all && path_signed_area(outline) > 0) items_clip_by_chain_regions(outline, 0, 0, &all);
    zcontour* followed = all ? chain_follow(nullptr, all, CHAIN_SAME_ATTRS, 0.0f, geom_tol) : nullptr;
    crease_chains_cut_to_outline(design, outline, true, &followed);
    return contourlist_join_chains(&followed);
}

void face_holes_drop_on_outline(zface* face)
{
    if (!face || !face->holes) return;
    zitem* all = nullptr;
    // Copies are followed, so the face's own loops stay untouched until it is certain that
    // something is dropped.
    for (const zloop* l = face->holes; l; l = l->next) itemlist_concat(itemlist_copy(l->items), &all);
    zcontour* chains = all ? chain_follow(nullptr, all, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
    bool dropped = false;
    for (zcontour** slot = &chains; *slot;) {
        // The chain counts as tracing the outline until one item says otherwise. One mid point
        // further than 0.2 from the outline keeps the whole chain, even if its other items lie on
        // the edge.
        bool on = true;
        for (const zitem* it = (*slot)->items; it && on; it = it->link) {
            zcoord_tag m;
            item_mid_point(it, &m);
            on = itemlist_min_dist(&m, face->outline) <= HOLE_ON_OUTLINE;
        }
        if (!on) {
            slot = &(*slot)->next;
            continue;
        }
        zcontour* gone = *slot;
        *slot = gone->next;
        gone->next = nullptr;
        itemlist_free(&gone->items);
        contour_release(&gone);
        dropped = true;
    }
    // With nothing dropped the copies go and the face keeps its loops exactly as they were, not
    // regrouped by the following.
    if (!dropped) {
        contourlist_free(&chains);
        return;
    }
    face_holes_from_chains(face, chains);
}

namespace {

// The way on from p along the copy of the contour's items: one or two parts,
// each starting at p.
void ways_from(const zitem* items, const zcoord_tag& p, zitem** a, zitem** b)
{
    // Working on a copy lets the caller turn the result down without having touched the contour.
    zitem* copy = itemlist_copy(items);
    const zcoord_tag s = item_start_point_val(copy);
    const zcoord_tag e = item_end_point_val(last_of(copy));
    *a = *b = nullptr;
    // A contour from 0 to 10 with p at 4 gives two parts, one from 4 back to 0 and one from 4 to
    // 10. With p at 0.3 it is not split: the whole copy is returned as the one part, starting at
    // its end near p.
    if (point_dist(p.x, p.y, s.x, s.y) > THROUGH_END && point_dist(p.x, p.y, e.x, e.y) > THROUGH_END) {
        zitem* after = chain_split_at_point(&p, &copy);
        // The front part ended at p; reversed, it leads away from p like the other one.
        chain_reverse(&copy);
        *a = copy;
        *b = after;
        return;
    }
    // With p at the far end the copy is turned, so that its first item is the one beside p.
    if (point_dist(p.x, p.y, e.x, e.y) < point_dist(p.x, p.y, s.x, s.y)) chain_reverse(&copy);
    *a = copy;
}

float first_dot(const zitem* part, const zcoord_tag& dir)
{
    // Lower than any dot product of unit vectors, so a missing part loses to a real one and never
    // passes for straight.
    if (!part) return -2.0f;
    zcoord_tag d;
    item_dir_at_param(part, 0.0f, &d);
    return vec_dot(unit(d), dir);
}

// One end of the chain carried on through the list; true when it was.
bool chain_end_continue(zcontour* chain, bool at_start, zcontour** others)
{
    // The chain must have items; the caller checks this. At most one item is added per call.
    zitem* last = last_of(chain->items);
    const zitem* end_item = at_start ? chain->items : last;
    const zcoord_tag p = at_start ? item_start_point_val(chain->items) : item_end_point_val(last);
    zcoord_tag out;
    item_dir_at_param(end_item, at_start ? 0.0f : 1.0f, &out);
    // Turned to point out of the chain. The direction at the start leads inward, so it is negated
    // there.
    out = unit(at_start ? zcoord_tag{-out.x, -out.y} : out);
    zcontour* through = nullptr;
    for (zcontour* c = *others; c; c = c->next) {
        // The box rules out most contours before the costlier distance test. It works only while
        // boxes are kept current, which is why they are updated after each change below.
        if (c == chain || !c->items || !box_contains_point(&p, &c->box, geom_tol)) continue;
        // There is no stop at the first hit, so the last contour in the list that touches p is the
        // one used.
        if (itemlist_min_dist(&p, c->items) <= geom_tol) through = c;
    }
    if (!through) return false;
    zitem *a = nullptr, *b = nullptr;
    ways_from(through->items, p, &a, &b);
    float da = first_dot(a, out), db = first_dot(b, out);
    // After the swap a is the straighter way on, whichever side of the split it came from.
    if (db > da) {
        std::swap(a, b);
        std::swap(da, db);
    }
    // Exactly one way must go straight on. Dot products of 0.99 and -0.99 are accepted; 0.99 and
    // 0.97 are refused because the choice would be unclear, as are two that both turn off.
    if (!(da > THROUGH_DOT && db < THROUGH_DOT)) {
        itemlist_free(&a);
        itemlist_free(&b);
        return false;
    }
    // Only the first item of the way on joins the chain; the items after it become a contour of
    // their own further down.
    zitem* step = a;
    zitem* rest = a->link;
    step->link = nullptr;
    // The added item takes on the type and pointage of the chain's end item, so the chain stays
    // uniform.
    step->type = end_item->type;
    step->pointage = end_item->pointage;
    if (at_start) {
        // The step leads away from p. Placed before the chain it must end at p, so it is turned.
        item_reverse(step);
        step->link = chain->items;
        chain->items = step;
    } else {
        last->link = step;
    }
    contour_box_update(chain);
    itemlist_free(&through->items);
    // The contour keeps the part that was not followed. This may be null; the contour then stays
    // in the list without items, and the search above passes over it.
    through->items = b;
    contour_box_update(through);
    if (rest) {
        zcontour* more = contour_new();
        more->items = rest;
        more->type = through->type;
        contour_box_update(more);
        // Added to the same list, so ends handled later can still find and use the remainder.
        contourlist_append(more, others);
    }
    return true;
}

// The distance along the construction path to the point's foot.
float param_along(const zitem* path, const zcoord_tag& p)
{
    zcoord_tag foot;
    float along = 0.0f;
    chain_nearest_point(path, &p, &foot, &along);
    return along;
}

}  // namespace

void chains_continue_through(zcontour* chains, zcontour** others)
{
    for (zcontour* c = chains; c; c = c->next) {
        if (!c->items) continue;
        // The start goes first and may change the chain's head; the second call looks up the last
        // item afresh, so the order does no harm even for a chain of one item.
        chain_end_continue(c, true, others);
        chain_end_continue(c, false, others);
    }
}

// Works in two passes. The first empties chains, handing the items of each one to the contour
// whose type-13 path is nearest. The second takes the type-1 items out of each contour, turns them
// to run with that path, and puts them back sorted along it.
void chains_attach_nearest(zcontour* contours, zcontour** chains)
{
    while (chains && *chains) {
        zcontour* ch = *chains;
        *chains = ch->next;
        ch->next = nullptr;
        if (ch->items) {
            const float len = itemlist_length(ch->items);
            // The start, the end and the middle are measured, and the smallest of the distances
            // decides, so touching a path with one end is enough.
            const zcoord_tag pts[3] = {item_start_point_val(ch->items), item_end_point_val(last_of(ch->items)),
                                       [&] {
                                           zcoord_tag m{};
                                           chain_point_at(ch->items, 0.5f * len, &m);
                                           return m;
                                       }()};
            zcontour* best = nullptr;
            float best_d = 1e10f;
            for (zcontour* c = contours; c; c = c->next)
                for (const zitem* it = c->items; it; it = it->link) {
                    if (it->type != 13) continue;
                    for (const zcoord_tag& p : pts) {
                        const float d = item_abs_dist(&p, it);
                        // Strictly less, so on a tie the contour that comes first in the list
                        // wins.
                        if (d < best_d) {
                            best_d = d;
                            best = c;
                        }
                    }
                }
            // After the move the pointer is cleared and the free below has nothing to do. With no
            // type-13 item in any contour there is no best one, and the chain's items are freed
            // with it.
            if (best) {
                itemlist_concat(ch->items, &best->items);
                ch->items = nullptr;
            }
        }
        itemlist_free(&ch->items);
        contour_release(&ch);
    }
    for (zcontour* c = contours; c; c = c->next) {
        // This takes out the type-1 items the contour already had as well as those just attached,
        // so all of them are ordered together.
        zitem* cuts = itemlist_extract_type(1, &c->items);
        if (!cuts) continue;
        zitem* path = itemlist_copy_type(13, c->items);
        const float total = itemlist_length(path);
        // Without a type-13 path the cuts stand in, merely so that there is an item to read points
        // from; closed is then false.
        const zcoord_tag ps = item_start_point_val(path ? path : cuts);
        const zcoord_tag pe = item_end_point_val(last_of(path ? path : cuts));
        const bool closed = path && point_same(&ps, &pe);
        zcontour* pieces = chain_follow(nullptr, cuts, CHAIN_ANY, 0.0f, geom_tol);
        std::vector<std::pair<float, zitem*>> order;
        for (zcontour* k = pieces; k; k = k->next) {
            if (!k->items) continue;
            float a = param_along(path, item_start_point_val(k->items));
            float b = param_along(path, item_end_point_val(last_of(k->items)));
            // On a closed path the shorter way round counts. With total 100, a = 95 and b = 5, the
            // difference is -90 and becomes 10, so a piece running over the path's start is seen
            // as going forward and is not turned.
            float diff = b - a;
            if (closed && diff > 0.5f * total) diff -= total;
            if (closed && diff < -0.5f * total) diff += total;
            if (diff < 0.0f) chain_reverse(&k->items);
            zcoord_tag m{};
            chain_point_at(k->items, 0.5f * itemlist_length(k->items), &m);
            // Sorted by its middle, which does not depend on the direction and so is unaffected by
            // the turn above.
            order.push_back({param_along(path, m), k->items});
            // The items now belong to order, so freeing the pieces below does not touch them.
            k->items = nullptr;
        }
        contourlist_free(&pieces);
        itemlist_free(&path);
        std::stable_sort(order.begin(), order.end(),
                         [](const std::pair<float, zitem*>& x, const std::pair<float, zitem*>& y) { return x.first < y.first; });
        // The cuts are put back behind the items that stayed in the contour, in path order; equal
        // positions keep the order in which they were followed.
        for (auto& o : order) itemlist_concat(o.second, &c->items);
        contour_box_update(c);
    }
}

// Each crease is copied once for every face it overlaps and the copies are cut to those faces'
// outlines, then at the bands of the sections. The originals stay whole until all copies are done.
void crease_chains_cut_per_face(const zfolddesign* design, zface* faces, const zcontour* sections,
                                zcontour** chains)
{
    if (!chains) return;
    zcontour* result = nullptr;
    // Set once any crease overlaps a face. From then on the result replaces the whole list, and a
    // crease that overlaps no face is gone; if none does, the original list is kept.
    bool applied = false;
    for (zcontour* c = *chains; c; c = c->next) {
        if (!c->items) continue;
        zsize_tag cbox;
        itemlist_extent(c->items, &cbox);
        zcontour* pieces = nullptr;
        for (zface* f = faces; f; f = f->next) {
            if (f->remove_mark || !f->outline) continue;
            zsize_tag fbox;
            itemlist_extent(f->outline, &fbox);
            if (!extent_overlap(&cbox, &fbox)) continue;
            zcontour* copy = contour_new();
            copy->items = itemlist_copy(c->items);
            copy->type = c->type;
            contour_box_update(copy);
            crease_chains_cut_to_outline(design, f->outline, true, &copy);
            contourlist_append(copy, &pieces);
            applied = true;
        }
        // The pieces pass through the sections one after another, so a piece cut by one section is
        // tested again, in its shorter form, against the next.
        for (const zcontour* s = sections; s; s = s->next) {
            if (!s->items) continue;
            zsize_tag sbox, grown;
            itemlist_extent(s->items, &sbox);
            // Grown by the tolerance so that a piece which merely touches the section's box still
            // counts.
            extent_grow(&sbox, geom_tol, &grown);
            zcontour* kept = nullptr;
            while (pieces) {
                zcontour* p = pieces;
                pieces = p->next;
                // Unlinked, because the cut works on a whole list and only this piece is meant.
                // The cut may also leave p null.
                p->next = nullptr;
                zsize_tag pbox;
                itemlist_extent(p->items, &pbox);
                // Called without the clip: the piece is cut at the section's band but not limited
                // to the section's inside.
                if (extent_overlap(&pbox, &grown)) crease_chains_cut_to_outline(design, s->items, false, &p);
                contourlist_append(p, &kept);
            }
            pieces = kept;
        }
        // The faces are visited in list order, so the pieces are put back into the order of the
        // original crease, which must still exist here.
        contours_sort_along_chain(c->items, &pieces);
        contourlist_append(pieces, &result);
    }
    if (applied) {
        contourlist_free(chains);
        *chains = result;
    } else {
        contourlist_free(&result);
    }
    // Above, each copy was cut as a list of its own, where no other chain could form a junction
    // with it. Only in the full list can the ends of different creases meet.
    crease_chains_trim_junctions(design, chains);
}

namespace {

constexpr float TAPE_NEAR = 0.02f;        // a point this near lies on the tape or the outline
constexpr float TAPE_ITEM_MIN = 5.0f;     // shorter outline items are not replaced
constexpr float TAPE_USED_SHARE = 0.3f;   // an item longer than this share of the tape uses it up
// Upper bound on the passes of the walk, which goes on while the outline is being changed.
constexpr int TAPE_ROUNDS = 10000;

bool point_near_item(const zcoord_tag& p, const zitem* item, float limit)
{
    return item_abs_dist(&p, item) <= limit;
}

zcoord_tag mid_of(const zitem* item)
{
    zcoord_tag m;
    item_mid_point(item, &m);
    return m;
}

// Start, end and mid point of a lie within the limit of b.
bool item_along(const zitem* a, const zitem* b, float limit)
{
    // The two ends alone would also accept an arc whose chord lies along b; the mid point rules
    // that out.
    return point_near_item(item_start_point_val(a), b, limit) && point_near_item(item_end_point_val(a), b, limit) &&
           point_near_item(mid_of(a), b, limit);
}

// Runs of outline items lying along the perforation tape's first item are
// joined into one item each.
void outline_join_along(const zitem* tape_item, zitem** outline)
{
    zitem** slot = outline;
    while (*slot) {
        if (!item_along(*slot, tape_item, TAPE_NEAR)) {
            slot = &(*slot)->link;
            continue;
        }
        zitem* first = *slot;
        zitem* last = first;
        while (last->link && item_along(last->link, tape_item, TAPE_NEAR)) last = last->link;
        zitem* after = last->link;
        // The run is cut off from the rest, so that the joining cannot reach past its last item.
        last->link = nullptr;
        chain_join_tangent(first, geom_tol, false);
        // The tail is looked up again because last may have been merged away. The slot still
        // points to first, which must remain the head of the run.
        zitem* tail = first;
        while (tail->link) tail = tail->link;
        tail->link = after;
        slot = &tail->link;
    }
}

// The tape's first item T matches the outline item o.
bool tape_matches(const zitem* t, const zitem* o)
{
    // There are two ways to match: the tape lies on the outline item with its middle and at least
    // one end, or the outline item is the shorter one and lies wholly along the tape.
    const bool end_on = point_near_item(item_start_point_val(t), o, TAPE_NEAR) ||
                        point_near_item(item_end_point_val(t), o, TAPE_NEAR);
    if (end_on && point_near_item(mid_of(t), o, TAPE_NEAR)) return true;
    return item_length(o) < item_length(t) && item_along(o, t, TAPE_NEAR);
}

// The tape's cut items (its first item left out), copied and laid in order
// from a to b along the outline item: sorted by where their mid points fall
// along it, each turned to start at the end nearer the point reached.
zitem* tape_copy_along(const zcontour* tape, const zitem* o, zcoord_tag a)
{
    std::vector<std::pair<float, zitem*>> order;
    for (const zitem* it = tape->items->link; it; it = it->link) {
        if (it->type != 1) continue;
        zcoord_tag foot;
        float along = 0, off = 0;
        const zcoord_tag m = mid_of(it);
        item_project_point(&m, o, &foot, &along, &off);
        zitem* copy = item_copy(it);
        copy->link = nullptr;
        order.push_back({along, copy});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<float, zitem*>& x, const std::pair<float, zitem*>& y) { return x.first < y.first; });
    zitem* chain = nullptr;
    zcoord_tag at = a;
    for (auto& e : order) {
        const zcoord_tag s = item_start_point_val(e.second), t = item_end_point_val(e.second);
        // From the point (0,0), a cut from (3,0) to (1,0) is turned to run from 1 to 3, and the
        // next cut is then measured from (3,0).
        if (point_dist(at.x, at.y, t.x, t.y) < point_dist(at.x, at.y, s.x, s.y)) item_reverse(e.second);
        at = item_end_point_val(e.second);
        itemlist_append(&chain, e.second);
    }
    return chain;
}

zcoord_tag foot_on(const zitem* o, const zcoord_tag& p)
{
    zcoord_tag foot;
    float along = 0, d = 0;
    item_nearest_point(&p, o, &foot, &along, &d);
    return foot;
}

}  // namespace

// Walks the outline and replaces an item lying along a tape by three parts: the item up to the
// tape, the tape's cuts, and the item after it. Returns true when at least one item was replaced.
bool outline_merge_tapes(const zfolddesign* design, const zcontour* tapes, zitem** outline)
{
    (void)design;
    if (!outline || !*outline) return false;
    std::vector<const zcontour*> used;
    // Joined before the walk, so that an outline edge broken into pieces along a tape is matched
    // and replaced as one item.
    for (const zcontour* t = tapes; t; t = t->next)
        if (t->items && t->items->type == 3) outline_join_along(t->items, outline);

    bool replaced = false;
    zitem* walk = *outline;
    for (int round = 0; walk && round < TAPE_ROUNDS; round++) {
        zitem* o = walk;
        zitem* prev = nullptr;
        // The list is linked one way only, so the predecessor is searched for; it stays null when
        // o is the head.
        for (zitem* it = *outline; it && it != o; it = it->link) prev = it;
        // The outline is treated as closed: the last item is followed by the first, and the first
        // is preceded by the last.
        zitem* next = o->link ? o->link : *outline;
        zitem* before = prev ? prev : last_of(*outline);
        const bool between_connectors = (before->type == 102 || before->type == 105) && (next->type == 102 || next->type == 105);
        const zcontour* tape = nullptr;
        if ((o->type == 1 || o->type == 3) && item_length(o) > TAPE_ITEM_MIN && !between_connectors)
            for (const zcontour* t = tapes; t && !tape; t = t->next) {
                const zitem* ti = t->items;
                // The tape's first item is only its guide line and the cuts come after it, so a
                // tape with a single item has nothing to insert.
                if (!ti || ti->type == 0 || !ti->link || !(ti->pointage > 2 || ti->type == 205)) continue;
                if (tape_matches(ti, o)) tape = t;
            }
        // The search stops at the first matching tape. If that one is used up, the outline item is
        // left as it is.
        if (!tape || std::find(used.begin(), used.end(), tape) != used.end()) {
            walk = o->link;
            continue;
        }
        const zitem* ti = tape->items;
        // Against: the tape's direction at its mid point opposes the item's there.
        zcoord_tag dt, d_o, foot;
        item_dir_at_param(ti, 0.5f, &dt);
        float along = 0, dist = 0;
        const zcoord_tag tm = mid_of(ti);
        item_nearest_point(&tm, o, &foot, &along, &dist);
        // The distance is turned into a share of the item's length, as the direction is asked for
        // by parameter from 0 to 1; an item without length uses 0.
        item_dir_at_param(o, item_length(o) > 0 ? along / item_length(o) : 0.0f, &d_o);
        const bool against = vec_dot(dt, d_o) < 0.0f;
        zcoord_tag t1 = foot_on(o, item_start_point_val(ti)), t2 = foot_on(o, item_end_point_val(ti));
        // After this t1 is the foot met first when going along o, which the head and tail below
        // rely on.
        if (against) std::swap(t1, t2);
        zitem* copy = tape_copy_along(tape, o, t1);
        // No cuts, or a single cut equal to o, would change nothing, so the walk moves on.
        if (!copy || (!copy->link && item_same(copy, o))) {
            itemlist_free(&copy);
            walk = o->link;
            continue;
        }
        // Both tape ends fall on one point of o, so they mark no stretch. The first cut end lying
        // on o is used as the place where the item is opened.
        if (point_same(&t1, &t2)) {
            for (zitem* c = copy; c; c = c->link) {
                const zcoord_tag e[2] = {item_start_point_val(c), item_end_point_val(c)};
                const zcoord_tag* on = point_near_item(e[0], o, TAPE_NEAR) ? &e[0]
                                       : point_near_item(e[1], o, TAPE_NEAR) ? &e[1] : nullptr;
                if (on) {
                    t1 = t2 = *on;
                    break;
                }
            }
        }
        // With o running from 0 to 20 and feet at 6 and 14, the head keeps 0 to 6, the cuts
        // follow, and the tail keeps 14 to 20.
        zitem* head = item_copy(o);
        head->link = nullptr;
        item_trim_at_point(1, &t1, head);
        zitem* tail = item_copy(o);
        tail->link = nullptr;
        item_trim_at_point(2, &t2, tail);
        zitem* piece = head;
        itemlist_concat(copy, &piece);
        itemlist_append(&piece, tail);
        // A tape reaching an end of o leaves a head or tail of next to no length; these go here,
        // before the splice.
        itemlist_drop_tiny(&piece);
        // For a tape item of length 100, an outline item of 40 uses the tape up, while one of 20
        // leaves it free for further items.
        if (item_length(o) > TAPE_USED_SHARE * item_length(ti)) used.push_back(tape);
        // Splice the piece in place of o.
        zitem* after = o->link;
        if (prev) prev->link = piece;
        else *outline = piece;
        zitem* piece_last = last_of(piece);
        // If nothing survived in the piece, the neighbours are linked directly, or the outline
        // starts with the item after o.
        if (piece_last) piece_last->link = after;
        else if (prev) prev->link = after;
        else *outline = after;
        o->link = nullptr;
        item_free(&o);
        replaced = true;
        // The count is taken after the splice, so a difference afterwards can only come from the
        // clean-up steps.
        const int count = itemlist_count(*outline);
        chain_drop_backtracks(outline);
        const bool overlaps = chain_drop_overlaps(outline);
        walk = after;
        // The clean-up may have removed or merged items, and the walk pointer could then be stale.
        // The walk goes on only if the list is unchanged and still holds that item.
        if (overlaps || itemlist_count(*outline) != count || !itemlist_contains(walk, *outline)) break;
    }
    // Done last, because the walk above reads type 102 to recognise connectors.
    for (zitem* it = *outline; it; it = it->link)
        if (it->type == 102) it->type = 1;
    return replaced;
}

namespace {

constexpr float HOLE_MERGE_NEAR = 0.15f;   // a tear item this near a hole lies along it

// The open chain's end items lengthened straight on by d at both ends
// (lines only).
void chain_ends_extend(float d, zitem* chain)
{
    if (!chain) return;
    zitem* last = last_of(chain);
    const zcoord_tag s = item_start_point_val(chain), e = item_end_point_val(last);
    // A closed chain has no free ends to lengthen.
    if (point_same(&s, &e)) return;
    // For a line from (0,0) to (10,0) and d = 0.5 the start moves to (-0.5,0). If the chain is
    // this one line, the block below then moves its end to (10.5,0).
    if (chain->kind == TLINE && item_as_line(chain)->seg.radius < 0) {
        zgeomline_tag& g = item_as_line(chain)->seg;
        const zcoord_tag u = unit({g.end.x - g.start.x, g.end.y - g.start.y});
        const zcoord_tag p{g.start.x - d * u.x, g.start.y - d * u.y};
        seg_set_line(&g, &p, &g.end);
    }
    if (last->kind == TLINE && item_as_line(last)->seg.radius < 0) {
        zgeomline_tag& g = item_as_line(last)->seg;
        const zcoord_tag u = unit({g.end.x - g.start.x, g.end.y - g.start.y});
        const zcoord_tag p{g.end.x + d * u.x, g.end.y + d * u.y};
        seg_set_line(&g, &g.start, &p);
    }
}

// The tear items over the face: clipped, extended by w, clipped again and
// followed; one list.
zitem* face_tear_items(const zface* face, float w, const zcontour* tears)
{
    zsize_tag fbox;
    itemlist_extent(face->outline, &fbox);
    zitem* collected = nullptr;
    for (const zcontour* t = tears; t; t = t->next) {
        // The contour's own type counts first; without one, the type of its first item is used.
        const int16_t type = t->type ? t->type : (t->items ? t->items->type : 0);
        if (type <= 0 || type == 107 || !t->items) continue;
        zsize_tag tbox;
        itemlist_extent(t->items, &tbox);
        if (!extent_overlap(&tbox, &fbox)) continue;
        // If the contour has type-1 items, only those are taken. Otherwise everything is copied,
        // except from a contour of type 13, which then adds nothing.
        zitem* items = itemlist_copy_type(1, t->items);
        if (!items && type != 13) items = itemlist_copy(t->items);
        if (!items) continue;
        // Following comes after the first clip, so that the free ends of each run inside the face
        // are known and can be lengthened. Ends that already lay on the outline then stick out,
        // and the second clip takes the excess off.
        items_clip_by_chain_regions(face->outline, 0, 0, &items);
        zcontour* runs = items ? chain_follow(nullptr, items, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
        for (zcontour* r = runs; r; r = r->next) chain_ends_extend(w, r->items);
        items = contourlist_join_chains(&runs);
        if (items) items_clip_by_chain_regions(face->outline, 0, 0, &items);
        runs = items ? chain_follow(nullptr, items, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
        itemlist_concat(contourlist_join_chains(&runs), &collected);
    }
    return collected;
}

}  // namespace

void face_holes_from_tears(zdoc_tag* doc, zfolddesign* design, const zcontour* tears)
{
    if (!design || !tears) return;
    // A caliper of 0.4 lengthens the tear runs by 0.6 at either end.
    const float w = 1.5f * design->caliper;
    for (zface* face = design->faces; face; face = face->next) {
        if (!face->outline) continue;
        zitem* collected = face_tear_items(face, w, tears);
        // A face that no tear reaches keeps its holes and its inner section as they are.
        if (!collected) continue;
        zitem* holes = nullptr;
        for (const zloop* l = face->holes; l; l = l->next) itemlist_concat(itemlist_copy(l->items), &holes);
        if (holes) {
            // The tears are to be merged with the existing holes, so items that would run along a
            // hole edge a second time are taken out first.
            itemlist_drop_type(205, &collected);
            for (zitem* it = collected; it; it = it->link) {
                zcoord_tag m;
                item_mid_point(it, &m);
                // Type 0 serves only as a mark here; the items carrying it are dropped right after
                // the loop.
                if (itemlist_min_dist(&m, holes) <= HOLE_MERGE_NEAR) it->type = 0;
            }
            itemlist_drop_type(0, &collected);
            itemlist_concat(holes, &collected);
            zcontour* chains = collected ? chain_follow(nullptr, collected, CHAIN_ANY, 0.0f, geom_tol) : nullptr;
            // Tears and holes run together through junction trimming and the band cut; no clip is
            // asked for.
            crease_chains_cut_to_outline(design, face->outline, false, &chains);
            collected = contourlist_join_chains(&chains);
            // Needed a second time, since the hole items added after the first pass may bring type
            // 205 back in.
            itemlist_drop_type(205, &collected);
        }
        // The result as the face's hole loops, one a chain.
        zcontour* chains = collected ? chain_follow(nullptr, itemlist_copy(collected), CHAIN_ANY, 0.0f, geom_tol) : nullptr;
        // The holes are built from a copy, since the collected items themselves go into the inner
        // section below. If nothing is left of them, the face ends up with no holes.
        face_holes_from_chains(face, chains);
        if (face->inner_tree) {
            itemtree_clear(face->inner_tree);
            // The list is filled again from the tree just below, so here only the pointer is
            // reset.
            face->inner_items = nullptr;
            section_append_items(doc, collected, face->inner_tree, 29900);
            section_item_list(face->inner_tree, &face->inner_items);
            face_extra_propagate(doc, design, face);
        } else {
            itemlist_free(&face->inner_items);
            section_build(doc, collected, 0, &face->inner_tree);
            if (face->inner_tree) section_item_list(face->inner_tree, &face->inner_items);
        }
        // Comes last, when the face's loops and inner section are both in their new state.
        face_loops_propagate(doc, design, face);
    }
}

namespace {

constexpr float BAND_PAIR_REACH = 12.71f;  // a rule-4 chain this near a band belongs to it
constexpr float BAND_INSET = 0.5f;         // the strip reaches this far past the fold offset
constexpr float BAND_TOL = 0.01f;          // point tests of the band pass
constexpr int16_t BAND_TYPE = 107;
constexpr int16_t TEAR_SIDE_TYPE = 4;

zcoord_tag chain_middle(const zitem* chain)
{
    zcoord_tag m{};
    chain_point_at(chain, 0.5f * itemlist_length(chain), &m);
    return m;
}

// Location of the point against the closed chain at the band tolerance.
int16_t locate_in(const zitem* path, zcoord_tag p)
{
    // The tree is built from a copy and freed again on every call, so the path is not changed but
    // each point test costs a full build.
    zitemtree* tree = nullptr;
    section_build(nullptr, itemlist_copy(path), 0, &tree);
    // Clears any message left by the building, so that it is not taken for an error of the band
    // pass.
    msgcode_clear();
    const int16_t at = tree ? itemtree_locate_point_tol(&p, tree, BAND_TOL) : LOCATE_NO_ITEMS;
    itemtree_free(&tree);
    return at;
}

// The rule-4 chain beside the band: the one whose middle lies nearest to it,
// within the pairing reach of tear tapes.
const zcontour* band_side_chain(const zcontour* rule4, const zitem* band)
{
    const zcontour* best = nullptr;
    // Starting at the reach makes it the limit: a chain exactly 12.71 away is no longer taken.
    float d = BAND_PAIR_REACH;
    for (const zcontour* r = rule4; r; r = r->next) {
        if (!r->items) continue;
        const zcoord_tag m = chain_middle(r->items);
        const float e = itemlist_min_dist(&m, band);
        if (e < d) {
            d = e;
            best = r;
        }
    }
    return best;
}

// Joins the pieces of a clipped chain with straight lines of the type where
// they do not meet.
void chain_bridge_breaks(zitem* chain, int16_t type)
{
    for (zitem* it = chain; it && it->link; it = it->link) {
        const zcoord_tag e = item_end_point_val(it), s = item_start_point_val(it->link);
        if (point_same(&e, &s)) continue;
        zitem* gap = item_new_line_typed(&e, &s, type, 0);
        gap->link = it->link;
        it->link = gap;
        // Stepping onto the new line lets the loop go on with the piece behind it. The last piece
        // is not joined to the first.
        it = gap;
    }
}

// The loop of the band and its rule-4 part narrowed to the strip along the
// rule-4 part, or null when the band does not make one.
zitem* band_strip(const zfolddesign* design, const zitem* outline, const zitem* band, const zitem* side)
{
    // Builds a closed loop from the rule-4 part, a connector, the band part running back, and a
    // second connector. It is then narrowed to the strip beside the rule-4 part. The inputs are
    // only copied; the caller frees the result.
    zitem* part = itemlist_copy(band);
    items_clip_by_chain_regions(outline, 0, 0, &part);
    zitem* tear = itemlist_copy(side);
    items_clip_by_chain_regions(outline, 0, 0, &tear);
    if (!part || !tear) {
        itemlist_free(&part);
        itemlist_free(&tear);
        return nullptr;
    }
    const zcoord_tag a = item_start_point_val(tear), b = item_end_point_val(last_of(tear));
    zcoord_tag s = item_start_point_val(part), e = item_end_point_val(last_of(part));
    // A positive dot product means both parts run the same way. With the tear from (0,0) to (10,0)
    // and the band from (0,5) to (10,5), it is 100 and the band is turned, so the connectors run
    // from (10,0) to (10,5) and from (0,5) to (0,0) without crossing.
    if ((b.x - a.x) * (e.x - s.x) + (b.y - a.y) * (e.y - s.y) > 0) {
        chain_reverse(&part);
        s = item_start_point_val(part);
        e = item_end_point_val(last_of(part));
    }
    zitem* loop = tear;
    // The connectors get the band's type, so the side along the tear can still be told apart by
    // its type 4.
    itemlist_append(&loop, item_new_line_typed(&b, &s, BAND_TYPE, 0));
    itemlist_concat(part, &loop);
    itemlist_append(&loop, item_new_line_typed(&e, &a, BAND_TYPE, 0));
    itemlist_drop_tiny(&loop);
    // Which side a negative offset falls on depends on the direction, so the loop is given a
    // positive area before its type-4 part is offset inward.
    if (path_signed_area(loop) < 0) chain_reverse(&loop);
    zcoord_tag inner{};
    chain_interior_point(loop, &inner);
    // One point inside the loop is enough to turn away a loop that closes over the outer side of
    // the face.
    if (locate_in(outline, inner) != LOCATE_INSIDE) {
        itemlist_free(&loop);
        return nullptr;
    }
    // The strip between the rule-4 part and its inward offset.
    zitem* r4 = itemlist_copy_type(TEAR_SIDE_TYPE, loop);
    zitem* offset = r4 ? chain_offset(-(board_fold_offset(design) + BAND_INSET), 0, false, r4) : nullptr;
    msgcode_clear();
    itemlist_free(&r4);
    // Measured before the clip. If half or less of the offset lies within the loop, the band is
    // too narrow there: of 80, a rest of 40 is refused and 41 accepted. An offset without length
    // is refused as well.
    const float whole = itemlist_length(offset);
    if (offset) items_clip_by_chain_regions(loop, 0, 0, &offset);
    if (!offset || !(itemlist_length(offset) > 0.5f * whole)) {
        itemlist_free(&offset);
        itemlist_free(&loop);
        return nullptr;
    }
    // The clip may have left several pieces; they are bridged because the offset must serve as one
    // unbroken side of the strip.
    chain_bridge_breaks(offset, BAND_TYPE);
    for (zitem* it = offset; it; it = it->link) {
        it->type = BAND_TYPE;
        it->pointage = 0;
    }
    const zcoord_tag o1 = item_start_point_val(offset), o2 = item_end_point_val(last_of(offset));
    // With the loop starting at o1, one split at o2 gives exactly the two sides of the offset. The
    // side with type-4 items is kept.
    chain_restart_at_point(&o1, &loop);
    zitem* rest = chain_split_at_point(&o2, &loop);
    bool sided = false;
    for (const zitem* it = loop; it && !sided; it = it->link) sided = it->type == TEAR_SIDE_TYPE;
    if (!sided) std::swap(loop, rest);
    itemlist_free(&rest);
    if (!loop) {
        itemlist_free(&offset);
        return nullptr;
    }
    // Closed along the offset, back from where the kept part ends.
    const zcoord_tag end = item_end_point_val(last_of(loop));
    if (point_dist(end.x, end.y, o2.x, o2.y) < point_dist(end.x, end.y, o1.x, o1.y)) chain_reverse(&offset);
    itemlist_concat(offset, &loop);
    itemlist_drop_tiny(&loop);
    return loop;
}

// The strip cuts the region: it carries a rule-4 item of the strip on its
// path and holds every type-107 item of the strip.
bool region_takes_strip(const zregion* region, const zitem* strip)
{
    bool on_path = false;
    for (const zitem* it = strip; it; it = it->link) {
        zcoord_tag m{};
        item_mid_point(it, &m);
        if (it->type == TEAR_SIDE_TYPE && itemlist_min_dist(&m, region->path) <= BAND_TOL) on_path = true;
        // Only a mid point clearly outside rules the region out; one on the region's edge is
        // allowed.
        if (it->type == BAND_TYPE && locate_in(region->path, m) == LOCATE_OUTSIDE) return false;
    }
    return on_path;
}

zregion* region_with_path(const zregion* like, zitem* path)
{
    zregion* r = tearregion_new();
    r->face = like->face;
    r->group = like->group;
    // The region takes over the path, without a copy. Face and group are shared with the model
    // region; its extra items are not carried over.
    r->path = path;
    itemlist_extent(path, &r->extent);
    return r;
}

}  // namespace

// For each band with a rule-4 chain beside it, the strip is cut out of the regions that hold it.
// The first such region becomes the strip, its remainder follows as new regions, and further
// regions only lose the strip's area. Returns true when any region took a strip.
bool region_band_pass(const zfolddesign* design, const zitem* outline, const zcontour* rule4,
                      const zcontour* bands, zregion** regions)
{
    if (!outline || !bands || !regions) return false;
    zsize_tag face_box;
    itemlist_extent(const_cast<zitem*>(outline), &face_box);
    bool applied = false;
    for (const zcontour* band = bands; band; band = band->next) {
        if (!band->items) continue;
        zsize_tag box;
        itemlist_extent(band->items, &box);
        if (!extent_overlap(&box, &face_box)) continue;
        const zcontour* side = band_side_chain(rule4, band->items);
        if (!side) continue;
        zitem* strip = band_strip(design, outline, band->items, side->items);
        if (!strip) continue;
        zregion* first = nullptr;
        for (zregion** at = regions; *at;) {
            zregion* r = *at;
            if (!r->path || !region_takes_strip(r, strip)) {
                at = &r->next;
                continue;
            }
            // What is left of the region beside the strip follows it.
            zloop* left = nullptr;
            // The difference may consist of several loops, or of none when the strip covers the
            // region.
            region_boolean(r->path, itemlist_copy(strip), nullptr, REGION_A_MINUS_B, &left);
            zregion* pieces = nullptr;
            zregion* last = nullptr;
            for (zloop* l = left; l; l = l->next) {
                if (!l->items) continue;
                // The loop's tree holds its items: only its nodes go.
                if (l->tree) itemtree_free_nodes(&l->tree);
                zregion* p = region_with_path(r, l->items);
                // The items now belong to the new region, so freeing the loops leaves them alone.
                l->items = nullptr;
                if (last) last->next = p;
                else pieces = p;
                last = p;
            }
            looplist_free(&left);
            zregion* after = r->next;
            // The rest of the region list is hung behind the pieces before they are linked in.
            if (last) last->next = after;
            if (!first) {
                first = r;
                itemlist_free(&r->path);
                r->path = itemlist_copy(strip);
                itemlist_extent(r->path, &r->extent);
                // Band items whose middle lies within the strip are kept with the region as
                // copies, apart from its path.
                for (const zitem* it = band->items; it; it = it->link) {
                    zcoord_tag m{};
                    item_mid_point(it, &m);
                    if (locate_in(strip, m) == LOCATE_INSIDE) {
                        zitem* c = item_copy(it);
                        c->link = nullptr;
                        itemlist_append(&r->extra, c);
                    }
                }
                r->next = pieces ? pieces : after;
                // Steps past the new pieces, so that they are not tested against the strip they
                // were just cut from.
                at = last ? &last->next : &r->next;
            } else {
                *at = pieces ? pieces : after;
                // The region's remainder has taken its place in the list. It is unlinked before it
                // is freed, as its next pointer still leads into that list.
                r->next = nullptr;
                tearregion_free(&r);
                // Without pieces the slot already holds the region after the removed one, so it
                // must not move on.
                if (last) at = &last->next;
            }
        }
        itemlist_free(&strip);
        if (first) applied = true;
    }
    return applied;
}
