// Waste regions of a layout sheet: the sheet region with its one-up
// outlines joined in, the stripping rules turned into boundary pieces, and
// the build that cuts, merges, classifies and closes the regions.

#include "kernel/tooling/waste_regions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/geom/chain_split.h"
#include "kernel/contour/clip_box.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/geom/path_area.h"
#include "kernel/tooling/strip_regions.h"
#include "kernel/tooling/tool_contours.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/zstate.h"
#include "kernel/contour/double_lines.h"
#include "kernel/tooling/waste_classify.h"
#include "kernel/tooling/tool_sections.h"
#include "kernel/tooling/waste_region.h"
#include "kernel/tooling/waste_split.h"
#include "kernel/tooling/waste_strips.h"

namespace {

// Coordinates this close count as equal throughout the build.
constexpr float SAME = 0.005f;
constexpr float TOUCH = 0.25f;             // a rule end this near an outline touches it
constexpr float STRETCH_REACH = 20.0f;     // free rule ends this near the frame are stretched
constexpr float STRETCH_COSINE = 0.9f;
constexpr float RULE_SPLIT_TOL = 0.0125f;
// The ray starts this far left of its point, so that a crossing at the point itself does not fall
// on the end of the ray.
constexpr float RAY_BACK = 10.0f;
constexpr float RULE_NEAR_JOIN = 0.1f;
constexpr float DEGENERATE = 0.01f;        // area below this times the length
constexpr int16_t TYPE_FRAME = 14;
constexpr int16_t TYPE_JOIN = 99;
constexpr int16_t TYPE_STRIP_RULE = 93;
constexpr int16_t TYPE_CARRIER = 94;
constexpr int16_t TYPE_SCRAP = 96;
constexpr float STRIP_LINE_MIN = 0.1f;

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

zsize_tag list_box(zitem* list)
{
    zsize_tag b{};
    extent_init(&b);
    if (list)
        itemlist_extent(list, &b);
    return b;
}

// The items of the section's curves of the type (copies), null without the section.
zitem* section_items_typed(zitemtree* section, bool (*keep)(int16_t))
{
    return section_curves_kept(section, [keep](const zitem* it) { return keep(it->type); });
}

// The nearest point of the rectangle's border to p (p inside or near it).
zcoord_tag box_border_nearest(const zsize_tag& b, const zcoord_tag& p)
{
    // On a sheet of 0..100 by 0..70 the point (3, 40) has the distances 3, 97, 40 and 30, so m is
    // 3 and the result is (0, 40). Equal distances are decided in the order left, right, bottom,
    // top.
    const float cx = std::clamp(p.x, b.xmin, b.xmax);
    const float cy = std::clamp(p.y, b.ymin, b.ymax);
    const float dl = cx - b.xmin, dr = b.xmax - cx, db = cy - b.ymin, dt = b.ymax - cy;
    const float m = std::min({dl, dr, db, dt});
    if (m == dl)
        return zcoord_tag{b.xmin, cy};
    if (m == dr)
        return zcoord_tag{b.xmax, cy};
    if (m == db)
        return zcoord_tag{cx, b.ymin};
    return zcoord_tag{cx, b.ymax};
}

zregionedge* edge_of(int32_t kind, zitem* chain)
{
    // The piece takes over the chain. Its box is set at once because ray_hit skips pieces by their
    // boxes.
    zregionedge* e = regionedge_new();
    e->kind = kind;
    e->chain = chain;
    regionedge_box_update(e);
    return e;
}

void edge_push(zregionedge* e, zregionedge** head)
{
    while (*head)
        head = &(*head)->next;
    *head = e;
}

// Cuts the item at the point nearest p: keeps the part after it (after true)
// or before it; the kept end is set onto `snap`. Null when nothing is left.
zitem* item_cut_snap(zitem* item, const zcoord_tag& p, bool after, const zcoord_tag& snap)
{
    float fraction = 0.0f;
    zcoord_tag foot{};
    // The nearest-point search and the split must see this item alone. The item is consumed: it is
    // freed below, and the result is a new one.
    item->link = nullptr;
    itemlist_nearest_item(item, &p, &fraction, &foot);
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(item, &foot, item, fraction, &first, &second);
    item_free(&item);
    zitem* keep = after ? second : first;
    itemlist_free(after ? &first : &second);
    if (!keep)
        return nullptr;
    // A rule that overshoots the outline has lost the excess by now. One that stops short of it,
    // by up to the touch tolerance, has its end pulled onto the outline here.
    item_end_point_set(keep, snap, after);
    return keep;
}

// The rule search of strip_chains_to_edges over the loose items.
struct zrulesearch {
    // The sheet box and the outlines are only borrowed. The rule items are owned, and each moves
    // from loose to the stack of a search and from there to a finished chain or to the leftovers.
    const zsize_tag* sheet;
    zwasteregion* outlines;
    std::vector<zitem*> loose;   // null where taken
    zitem* leftovers = nullptr;
};

bool touches(zrulesearch& s, const zcoord_tag& p, zoutlinehit* hit)
{
    return point_on_outline_or_border(s.sheet, s.outlines, &p, TOUCH, hit);
}

void to_leftovers(zrulesearch& s, zitem* chain)
{
    itemlist_concat(chain, &s.leftovers);
}

// Follows the rules from the item until an end touches an outline or the
// border; the chain on success, else null (the items tried go to the
// leftovers). Depth-first with a stack of its own, so that no run of rules
// can exhaust the call stack.
zitem* rule_chain_follow(zrulesearch& s, zitem* start, bool* on_outline)
{
    struct frame {
        zitem* item;
        std::vector<zitem*> candidates;
        size_t next = 0;
    };
    std::vector<frame> stack;
    stack.push_back(frame{start, {}, 0});
    // Set only after a push, so each frame tests its end and gathers its candidates once. A frame
    // that is reached again after a dead end just goes on to its next candidate.
    bool expand = true;
    while (!stack.empty()) {
        frame& top = stack.back();
        if (expand) {
            zcoord_tag e = item_end_point_val(top.item);
            zoutlinehit hit{};
            if (touches(s, e, &hit)) {
                // Without a region the end lies on the sheet border, where nothing has to be cut.
                if (hit.region) {
                    *on_outline = true;
                    zitem* cut = item_cut_snap(top.item, hit.point, false, hit.point);
                    top.item = cut;
                }
                // Success: the items of the stack in order; untried candidates are left over.
                zitem* chain = nullptr;
                // In each frame the candidate before next is the item of the following frame, so
                // only those from next on are still unused. If the cut left nothing of a lone
                // item, the chain stays null and the caller takes it as a failure.
                for (frame& f : stack) {
                    for (size_t k = f.next; k < f.candidates.size(); ++k)
                        to_leftovers(s, f.candidates[k]);
                    if (f.item) {
                        f.item->link = nullptr;
                        itemlist_append(&chain, f.item);
                    }
                }
                return chain;
            }
            // Candidates leave the loose list as soon as they are found. No item can then be on
            // the stack twice, so a closed loop of rules cannot keep the search running.
            for (zitem*& c : s.loose) {
                if (!c)
                    continue;
                zcoord_tag cs{}, ce{};
                item_end_points(c, &cs, &ce);
                const bool at_start = std::fabs(cs.x - e.x) <= TOUCH && std::fabs(cs.y - e.y) <= TOUCH;
                const bool at_end = !at_start && std::fabs(ce.x - e.x) <= TOUCH && std::fabs(ce.y - e.y) <= TOUCH;
                if (!at_start && !at_end)
                    continue;
                zitem* it = c;
                c = nullptr;
                it->link = nullptr;
                // Each candidate is turned to start at the open end e and its start is set exactly
                // onto it, which closes gaps of up to 0.25 in x and y.
                if (at_end)
                    chain_reverse(&it);
                item_end_point_set(it, e, true);
                top.candidates.push_back(it);
            }
            expand = false;
        }
        if (top.next < top.candidates.size()) {
            zitem* c = top.candidates[top.next++];
            stack.push_back(frame{c, {}, 0});
            expand = true;
            continue;
        }
        // A dead end goes to the leftovers and not back to the loose items, so later searches do
        // not try it again.
        to_leftovers(s, top.item);
        stack.pop_back();
    }
    return nullptr;
}

// Restarts a closed outline at the middle of its item with the largest
// start x (ties within 0.005 to the larger y of the start direction).
void outline_normalise_start(zitem** outline)
{
    zitem* best = nullptr;
    zcoord_tag bs{};
    float best_dy = 0.0f;
    float along = 0.0f, best_along = 0.0f;
    for (zitem* it = *outline; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        const float dy = std::sin(item_start_dir_angle(it));
        // With starts at x = 80.000 and 80.003 the two count as a tie, and the item that sets off
        // more steeply upwards wins.
        if (!best || s.x > bs.x + SAME || (std::fabs(s.x - bs.x) <= SAME && dy > best_dy)) {
            best = it;
            bs = s;
            best_dy = dy;
            best_along = along;
        }
        along += item_length(it);
    }
    if (!best)
        return;
    // With items of length 30 and 40 and the second one chosen, best_along is 30 and the new start
    // lies at 50 along the outline. Starting inside an item keeps the joining line away from a
    // corner.
    zcoord_tag mid{};
    chain_point_at(*outline, best_along + item_length(best) / 2.0f, &mid);
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(*outline, &mid, best, 0.5f, &first, &second);
    itemlist_free(outline);
    // The part before the new start goes behind the part after it, which closes the ring again at
    // the middle point.
    itemlist_concat(first, &second);
    *outline = second;
}

// The nearest crossing right of the point of a horizontal ray with the
// region's pieces: the piece, item, point and fraction.
bool ray_hit(const zsize_tag* sheet, zwasteregion* region, const zcoord_tag& p, float left_of, zedgehit* hit)
{
    // The far end lies 1 beyond the right side of the sheet box, so the ray also crosses a frame
    // piece on that side.
    const zcoord_tag a{p.x - RAY_BACK, p.y}, b{sheet->xmax + 1.0f, p.y};
    zitem* ray = item_new_line_plain(&a, &b);
    bool found = false;
    float best = 1e20f;
    for (zregionedge* e = region->edges; e; e = e->next) {
        // The boxes of the pieces must be up to date here, since a stale one would hide a
        // crossing.
        if (e->box.xmax <= p.x || p.y < e->box.ymin - SAME || p.y > e->box.ymax + SAME)
            continue;
        for (zitem* it = e->chain; it; it = it->link) {
            int16_t n = 0;
            zisectresult res[isect_result_max];
            item_intersect(it, ray, &n, res);
            for (int k = 0; k < n; ++k) {
                // For a point at x = 50 and crossings at 40, 80 and 120, the first is dropped, 80
                // sets best to 30, and 120 is farther away, so 80 is kept. A positive left_of also
                // admits crossings that little to the left.
                if (res[k].x <= p.x - left_of || res[k].x - p.x >= best)
                    continue;
                best = res[k].x - p.x;
                *hit = zedgehit{region, e, it, zcoord_tag{res[k].x, res[k].y}, res[k].ta};
                found = true;
            }
        }
    }
    item_free(&ray);
    return found;
}

// True when an item of the chain lies within 0.1 of either end of the
// segment or crosses it.
bool chain_touches_segment(const zitem* chain, const zcoord_tag& s, const zcoord_tag& h)
{
    zitem* seg = item_new_line_plain(&s, &h);
    bool touch = false;
    for (const zitem* it = chain; it && !touch; it = it->link) {
        // The ends are tested by distance because a rule that stops just short of one, or runs
        // past it in parallel, gives no crossing.
        if (item_abs_dist(&s, it) < RULE_NEAR_JOIN || item_abs_dist(&h, it) < RULE_NEAR_JOIN) {
            touch = true;
            break;
        }
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(it, seg, &n, res);
        touch = n > 0;
    }
    item_free(&seg);
    return touch;
}

// Splits the loose pieces where the line crosses them.
void pieces_split_by_line(const zitem* line, zregionedge* pieces)
{
    // The splitting works between boundary pieces, so the line is wrapped in a temporary one that
    // is freed afterwards.
    zregionedge* fake = regionedge_new();
    fake->chain = item_copy(line);
    regionedge_box_update(fake);
    edges_split_at_crossings(fake, pieces);
    regionedge_list_free(&fake);
}

zitem* join_line(const zcoord_tag& p, const zcoord_tag& q)
{
    zitem* it = item_new_line_typed(&p, &q, TYPE_JOIN, 0);
    return it;
}

// One one-up outline joined into the sheet region.
void sheet_region_add_outline(const zsize_tag* sheet, zwasteregion* region, zwasteregion* oneup,
                              zregionedge** pieces)
{
    // The outline becomes part of the one closed boundary: a line or cut leads from the boundary
    // to it, the boundary runs round it, and the same way leads back. A copy is used, since the
    // one-up's own outline is still needed.
    zitem* outline = itemlist_copy(oneup->outline);
    if (!outline)
        return;
    outline_normalise_start(&outline);
    zcoord_tag s = item_start_point_val(outline);
    zedgehit hit{};
    // The second try admits crossings up to 0.005 left of the start. If neither try finds one, the
    // outline is not joined and the region stays unchanged.
    if (!ray_hit(sheet, region, s, 0.0f, &hit) && !ray_hit(sheet, region, s, SAME, &hit)) {
        itemlist_free(&outline);
        return;
    }
    // A stripping rule along the way: the joining cut when it runs from the
    // outline to the sheet region's boundary.
    zregionedge* cut = nullptr;
    bool crossed = false;
    for (zregionedge** link = pieces; *link; link = &(*link)->next) {
        zregionedge* e = *link;
        if (!chain_touches_segment(e->chain, s, hit.point))
            continue;
        // Set for every rule that meets the way, even one that cannot serve as the cut, since it
        // decides the kind of the joining line below.
        crossed = true;
        zcoord_tag a{}, b{};
        chain_end_points(e->chain, &a, &b);
        const float da = itemlist_min_dist(&a, outline), db = itemlist_min_dist(&b, outline);
        // From here on a is the end nearer to the outline and b the one that has to lie on the
        // boundary of the region.
        if (db < da) {
            std::swap(a, b);
        }
        if (std::min(da, db) > SAME)
            continue;
        zedgehit far{};
        zwasteregion* rest = region->next;
        // The region is taken out of its list for the call, so that the search cannot go on to the
        // regions behind it.
        region->next = nullptr;
        const bool on = point_on_region_edge(region, &b, nullptr, SAME, false, &far);
        region->next = rest;
        if (!on)
            continue;
        if (db < da)
            chain_reverse(&e->chain);
        *link = e->next;
        e->next = nullptr;
        cut = e;
        hit = far;
        // The ring has to start where the cut leaves the outline, so the outline is split at a and
        // its front part is put behind the rest.
        zitem* restarted = chain_split_at_point(&a, &outline);
        itemlist_concat(outline, &restarted);
        outline = restarted;
        s = item_start_point_val(outline);
        break;
    }
    // The hit moves to the nearer end of its item when it lies off it.
    {
        float fraction = 0.0f;
        zcoord_tag foot{};
        zitem* single = item_copy(hit.item);
        itemlist_nearest_item(single, &hit.point, &fraction, &foot);
        // The split further down needs a point on the item itself, so a hit more than 0.005 off it
        // is replaced by the nearer end, with the fraction 0 or 1 to match.
        if (dist(foot, hit.point) > SAME) {
            zcoord_tag ha{}, hb{};
            item_end_points(hit.item, &ha, &hb);
            const bool to_start = dist(ha, hit.point) <= dist(hb, hit.point);
            hit.point = to_start ? ha : hb;
            hit.position = to_start ? 0.0f : 1.0f;
        }
        item_free(&single);
    }
    zregionedge* there = nullptr;   // H to S
    zregionedge* back = nullptr;    // S to H
    if (cut) {
        cut->kind = EDGE_CUT;
        // The end is set before the reversed copy is made, so that both sides of the cut have
        // exactly the same points.
        item_end_point_set(chain_last(cut->chain), hit.point, false);
        back = cut;
        zitem* rev = itemlist_copy(cut->chain);
        chain_reverse(&rev);
        there = edge_of(EDGE_CUT, rev);
    } else {
        const int32_t kind = crossed ? EDGE_JOIN_CROSSING : EDGE_JOIN;
        back = edge_of(kind, join_line(s, hit.point));
        there = edge_of(kind, join_line(hit.point, s));
        // The line may cross loose rules, which are split there so that they meet it at their
        // ends.
        if (crossed)
            pieces_split_by_line(back->chain, *pieces);
    }
    regionedge_box_update(back);
    // The classification finds the neighbour across a cut or joining line through these links, so
    // both directions are needed.
    there->partner = back;
    back->partner = there;
    // The ring is closed, so after the reversal it still starts and ends at s, where the line from
    // the boundary arrives and the one back begins.
    chain_reverse(&outline);
    zregionedge* ring = edge_of(EDGE_ONEUP, outline);
    ring->oneup = oneup;

    zregionedge *before = nullptr, *after = nullptr;
    // The boundary piece that was hit is split at the hit point, and the new pieces go between its
    // halves: to the outline, round it, and back. The hit's own piece must not be used after this.
    edge_split_at_point(hit.edge, hit.item, &hit.point, hit.position, &region->edges, &before, &after);
    before->next = there;
    there->next = ring;
    ring->next = back;
    back->next = after;
    // The next outline sends its ray against these pieces too, so their boxes and owners have to
    // be current.
    wasteregion_edges_update(region);
}

// The region's boundary pieces joined into its outline (counter-clockwise).
void region_close_outline(zwasteregion* r)
{
    // The outline is copied out of the pieces before they are freed. The tree was built over the
    // old outline, so it goes as well.
    if (r->edges) {
        itemlist_free(&r->outline);
        r->outline = wasteregion_outline_copy(r);
        regionedge_list_free(&r->edges);
        itemtree_free(&r->tree);
    }
    // A negative signed area means the chain runs clockwise.
    if (r->outline && path_signed_area(r->outline) < 0.0)
        chain_reverse(&r->outline);
    r->box = list_box(r->outline);
}

}  // namespace

std::vector<zitem*> items_follow_chains(zitem* items)
{
    std::vector<zitem*> out;
    if (!items)
        return out;
    // The items passed in are used up by this, so callers that still need them pass a copy.
    zcontour* cs = chain_follow(nullptr, items, CHAIN_ANY, SAME, 0.0f);
    for (zcontour* c = cs; c; c = c->next) {
        if (c->items)
            out.push_back(c->items);
        // The chain now belongs to the result. Without this the contour list would free it as
        // well.
        c->items = nullptr;
    }
    contourlist_free(&cs);
    return out;
}

bool sheet_box_get(zdoc_tag* doc, zsize_tag* box)
{
    extent_init(box);
    zitemtree* sheet = layout_root_section(doc, "SHEET");
    if (!sheet)
        return false;
    zitem* items = section_curve_list(sheet);
    *box = list_box(items);
    itemlist_free(&items);
    if (extent_is_empty(box))
        return false;
    zitemtree* usable = section_find_child(doc, sheet, "USABLE");
    // The usable area is optional, so a failed search for it must not leave a message behind.
    msgcode_clear();
    if (usable) {
        zitem* u = section_curve_list(usable);
        const zsize_tag ub = list_box(u);
        itemlist_free(&u);
        if (!extent_is_empty(&ub)) {
            // A side shared with the usable area is moved out by 1: with both left sides at x = 0
            // the box starts at -1. If the usable area starts at 10, the side stays at 0.
            if (std::fabs(ub.xmin - box->xmin) <= SAME)
                box->xmin -= 1.0f;
            if (std::fabs(ub.xmax - box->xmax) <= SAME)
                box->xmax += 1.0f;
            if (std::fabs(ub.ymin - box->ymin) <= SAME)
                box->ymin -= 1.0f;
            if (std::fabs(ub.ymax - box->ymax) <= SAME)
                box->ymax += 1.0f;
        }
    }
    return true;
}

zitem* strip_lines_in_outline(zdoc_tag* doc, zitemtree* outline, bool with_rules)
{
    zitem* out = section_curves_kept(layout_root_section(doc, "STRIP"), [&](zitem* it) {
        const bool typed = it->type == TYPE_CARRIER
                           || (with_rules && (it->type == TYPE_STRIP_RULE || it->type == TYPE_SCRAP));
        const float len = item_length(it);
        if (!typed || len <= STRIP_LINE_MIN)
            return false;
        // The middle alone decides, so a line that leaves the outline is kept whole if its middle
        // is inside and dropped whole if it is not.
        zcoord_tag mid{};
        chain_point_at(it, len / 2.0f, &mid);
        return itemtree_locate_point_tol(&mid, outline, SAME) == LOCATE_INSIDE;
    });
    if (out)
        chain_dedupe_all(SAME, &out);
    return out;
}

bool point_on_outline_or_border(const zsize_tag* sheet, zwasteregion* regions, const zcoord_tag* point,
                                float tolerance, zoutlinehit* hit)
{
    *hit = zoutlinehit{};
    // The border is tested with 0.005 and not with the tolerance given: with the left side at 0, x
    // = 0.004 counts and x = 0.1 does not. Points beyond the border count too. The hit stays
    // empty, which is how callers tell the border from an outline.
    if (point->x < sheet->xmin + SAME || point->x > sheet->xmax - SAME || point->y < sheet->ymin + SAME
        || point->y > sheet->ymax - SAME)
        return true;
    bool found = false;
    for (zwasteregion* r = regions; r; r = r->next) {
        if (point->x < r->box.xmin - tolerance || point->x > r->box.xmax + tolerance
            || point->y < r->box.ymin - tolerance || point->y > r->box.ymax + tolerance)
            continue;
        for (zitem* it = r->outline; it; it = it->link) {
            // The copy keeps the search on this one item instead of the rest of the outline.
            zitem* single = item_copy(it);
            float fraction = 0.0f;
            zcoord_tag foot{};
            itemlist_nearest_item(single, point, &fraction, &foot);
            item_free(&single);
            // A later match replaces an earlier one, so where outlines lie close together the last
            // in the list is reported and not the nearest.
            if (dist(foot, *point) < tolerance) {
                *hit = zoutlinehit{r, it, foot, fraction};
                found = true;
            }
        }
    }
    return found;
}

zregionedge* strip_chains_to_edges(const zsize_tag* sheet, zwasteregion* outlines, zitem** rules)
{
    // Rules are split where they cross, so that a chain can turn from one rule into another at the
    // crossing.
    itemlist_split_self(rules, RULE_SPLIT_TOL);
    // Free ends near the frame, pointing at it, are stretched to it.
    std::vector<zitem*> chains = items_follow_chains(*rules);
    *rules = nullptr;
    for (zitem* c : chains) {
        zcoord_tag a{}, b{};
        chain_end_points(c, &a, &b);
        zoutlinehit h{};
        const bool ta = point_on_outline_or_border(sheet, outlines, &a, TOUCH, &h);
        const bool tb = point_on_outline_or_border(sheet, outlines, &b, TOUCH, &h);
        // Only a chain with exactly one free end is stretched. It is turned so that a is the held
        // end and b the free one.
        if (ta != tb) {
            if (tb) {
                chain_reverse(&c);
                std::swap(a, b);
            }
            const zitem* last = chain_last(c);
            const zcoord_tag n = box_border_nearest(*sheet, b);
            const float d = dist(n, b);
            const float ang = item_end_dir_angle(last);
            const zcoord_tag dir{std::cos(ang), std::sin(ang)};
            // With the left side at 0, an end at (5, 50) and the direction (-0.96, 0.28), d is 5
            // and the cosine is 4.8 / 5 = 0.96, so the chain is stretched. The lower limit on d
            // also keeps the division from zero.
            if (d > SAME && d < STRETCH_REACH && ((n.x - b.x) * dir.x + (n.y - b.y) * dir.y) / d > STRETCH_COSINE) {
                const zcoord_tag off{n.x - b.x, n.y - b.y};
                // Only the first item changes its shape: its start stays on the outline or border
                // while its end takes the whole offset. The items behind it are shifted by the
                // same offset, so the chain stays joined and its free end lands on the border.
                zcoord_tag e1 = item_end_point_val(c);
                e1.x += off.x;
                e1.y += off.y;
                item_end_point_set(c, e1, false);
                ztransform_tag t = xform_identity;
                t.tx = off.x;
                t.ty = off.y;
                if (c->link)
                    itemlist_transform(&t, c->link);
            }
        }
        itemlist_concat(c, rules);
    }
    *rules = items_clip_to_box(*rules, sheet);

    // From here on the rules are searched as single items, so their links are cut and the vector
    // holds them.
    zrulesearch s{sheet, outlines, {}, nullptr};
    for (zitem* it = *rules; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        s.loose.push_back(it);
        it = next;
    }
    *rules = nullptr;
    zregionedge* pieces = nullptr;
    // Each pass takes one loose item with an end on an outline or the border and follows it to
    // another such end. The picked item never returns to the loose list, so the loop ends.
    for (;;) {
        size_t pick = s.loose.size();
        zoutlinehit hit{};
        for (size_t i = 0; i < s.loose.size() && pick == s.loose.size(); ++i) {
            zitem* it = s.loose[i];
            if (!it)
                continue;
            if (touches(s, item_start_point_val(it), &hit)) {
                pick = i;
            } else if (touches(s, item_end_point_val(it), &hit)) {
                chain_reverse(&s.loose[i]);
                pick = i;
            }
        }
        if (pick == s.loose.size())
            break;
        zitem* it = s.loose[pick];
        s.loose[pick] = nullptr;
        bool on_outline = hit.region != nullptr;
        // The part of the rule before the outline is cut off, and the search goes on from the
        // rest.
        if (hit.region) {
            it = item_cut_snap(it, hit.point, true, hit.point);
            if (!it)
                continue;
        }
        zitem* chain = rule_chain_follow(s, it, &on_outline);
        if (!chain)
            continue;
        // A chain that runs from border to border without touching an outline at either end is
        // dropped.
        if (on_outline)
            edge_push(edge_of(EDGE_JOIN, chain), &pieces);
        else
            itemlist_free(&chain);
    }
    // Rules that were tried without reaching an edge still become pieces, joined into chains as
    // far as they meet.
    for (zitem* c : items_follow_chains(s.leftovers))
        edge_push(edge_of(EDGE_JOIN, c), &pieces);
    // Rules that no search has reached go back to the caller, which may still use them to cut the
    // holes.
    for (zitem* it : s.loose)
        if (it)
            itemlist_append(rules, it);
    return pieces;
}

zwasteregion* sheet_region_build(const zsize_tag* sheet, zwasteregion* outlines, zregionedge** pieces)
{
    zwasteregion* region = wasteregion_new();
    region->edges = edge_of(EDGE_FRAME, chain_from_box(sheet, TYPE_FRAME));
    // A chain can meet the frame with its first or its last item, so the frame is split by these
    // two. For a chain of one item both calls use the same item.
    for (zregionedge* p = *pieces; p; p = p->next) {
        edges_split_by_item(p->chain, &region->edges);
        edges_split_by_item(chain_last(p->chain), &region->edges);
    }
    wasteregion_edges_update(region);
    // The order of the list matters: each outline is joined to the boundary as it stands, which
    // includes the outlines joined before it.
    for (zwasteregion* o = outlines; o; o = o->next)
        sheet_region_add_outline(sheet, region, o, pieces);
    wasteregion_edges_update(region);
    return region;
}

zwasteregion* region_build(zdoc_tag* doc, int mode, float width, int spare)
{
    (void)spare;
    zitemref l1{};
    zsize_tag sheet{};
    zitemref strip{};
    // The tests run in this order because each needs the one before it to have succeeded. Without
    // a document, the :L1 or :STRIP path or a sheet box, the result is null and no message is
    // left.
    if (!doc || !doc_path_resolve(doc, ":L1", &l1) || !sheet_box_get(doc, &sheet)
        || !doc_path_resolve(doc, ":STRIP", &strip)) {
        msgcode_clear();
        return nullptr;
    }
    auto rule_type = [](int16_t t) { return t == TYPE_STRIP_RULE; };
    zitem* rules = section_items_typed(strip.section, rule_type);
    itemlist_concat(section_items_typed(layout_root_section(doc, "DIE"), rule_type), &rules);
    // This compares mode values by size, so the order of the mode constants matters. The lines of
    // the rules lose their bridge pattern in the modes below rubber.
    if (mode < WASTE_BUILD_RUBBER)
        for (zitem* it = rules; it; it = it->link)
            if (it->kind == TLINE)
                item_bridge_pattern_set(nullptr, it);
    chain_join_tangent(rules, SAME, false);

    zwasteregion* holes = nullptr;
    zwasteregion* outlines = layout_strip_regions(&l1, &holes, mode == WASTE_BUILD_RUBBER);
    msgcode_clear();
    zregionedge* loose = strip_chains_to_edges(&sheet, outlines, &rules);
    // The rule pieces reaching the sheet's left or right side, for the frame strips.
    const bool strips = mode != WASTE_BUILD_RUBBER && width >= 0.0f;
    zregionedge* side = nullptr;
    // Copies are taken now because the build goes on to split the loose pieces and use them up,
    // while the frame strips are cut only after the regions are closed.
    if (strips)
        for (zregionedge* e = loose; e; e = e->next)
            if (e->box.xmin <= sheet.xmin + SAME || e->box.xmax >= sheet.xmax - SAME) {
                zregionedge* c = regionedge_new();
                c->kind = e->kind;
                c->chain = itemlist_copy(e->chain);
                c->box = e->box;
                c->next = side;
                side = c;
            }

    // Largest xmax first; equal values keep their order.
    std::vector<zwasteregion*> sorted;
    for (zwasteregion* o = outlines; o; o = o->next)
        sorted.push_back(o);
    // An outline is joined by a ray to its right, so those farther right have to be in the
    // boundary already. Of two outlines ending at x = 300 and x = 200, the first goes in first and
    // the second can then be joined to it.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const zwasteregion* a, const zwasteregion* b) { return a->box.xmax > b->box.xmax; });
    outlines = nullptr;
    for (zwasteregion* o : sorted) {
        o->next = nullptr;
        wasteregion_append(o, &outlines);
    }
    zwasteregion* regions = sheet_region_build(&sheet, outlines, &loose);
    // The one-up pieces keep a pointer to their outline region for the
    // classification; the outlines are freed after it.
    regions_split_by_strip_edges(&loose, &regions);
    regions_merge_virtual(&regions);
    regions_order_states(doc, &regions);
    regions_classify_tools(doc, false, &holes);

    if (mode == WASTE_BUILD_CHOP || mode == WASTE_BUILD_TOOLS) {
        // The holes are turned from closed outlines into boundary pieces, the form the splitting
        // works on. The outline is freed afterwards, and closing the region builds it again from
        // the pieces.
        for (zwasteregion* h = holes; h; h = h->next) {
            if (path_signed_area(h->outline) < 0.0)
                chain_reverse(&h->outline);
            for (zitem* c : items_follow_chains(itemlist_copy(h->outline)))
                edge_push(edge_of(EDGE_HOLE, c), &h->edges);
            itemlist_free(&h->outline);
            wasteregion_edges_update(h);
        }
        // The rules that no search reached join the cutting pieces here. In the other modes they
        // are freed unused.
        for (zitem* c : items_follow_chains(rules))
            edge_push(edge_of(EDGE_JOIN, c), &loose);
        rules = nullptr;
        regions_split_by_strip_edges(&loose, &holes);
    }
    itemlist_free(&rules);
    // The holes are added only after the regions have been put in order, so they stay behind them
    // in the list.
    wasteregion_append(holes, &regions);
    regionedge_list_free(&loose);

    for (zwasteregion* r = regions; r; r = r->next)
        region_close_outline(r);
    for (zwasteregion* r = regions; r; r = r->next)
        for (zregionedge* e = r->edges; e; e = e->next)
            e->oneup = nullptr;
    // The outlines can go now, because closing the regions has freed the pieces that pointed to
    // them.
    wasteregion_list_free(&outlines);
    if (strips)
        regions_cut_frame_strips(doc, mode, width, side, &regions);
    regionedge_list_free(&side);

    for (zwasteregion** link = &regions; *link;) {
        zwasteregion* r = *link;
        const double area = r->outline ? std::fabs(path_signed_area(r->outline)) : 0.0;
        // A sliver of 100 by 0.01 has the area 1 and the length 200.02, so it is below 2.0002 and
        // dropped. At 100 by 0.05 the area is 5 against about 2.001, and it stays.
        if (area < DEGENERATE * itemlist_length(r->outline)) {
            *link = r->next;
            wasteregion_free(&r);
            continue;
        }
        link = &r->next;
    }
    return regions;
}
