// Classification and ordering of waste regions.

#include "kernel/tooling/waste_classify.h"

#include <cmath>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"
#include "kernel/tooling/tool_sections.h"
#include "kernel/tooling/waste_region.h"

namespace {

// Decides which waste regions are stripped and which stay with the frame, and puts them in working
// order. regions_order_states runs the whole process: it sets the edge owners, has regions fixed
// by tools, sheet edge or a single one-up, then spreads their states to neighbours across shared
// edge pieces, highest region first. Regions whose neighbours contradict them become conflicts,
// and regions_resolve_conflicts finally moves these and the corridors leading from them to the
// end. Regions pass between linked lists by relinking, so a region must be unlinked from one list
// before it is appended to another.
constexpr float SAME = 0.005f;
constexpr float HOLE_GAP = 0.0254f;
constexpr float HOLE_SHARE = 0.6f;
constexpr float SHARE_SLACK = 1e-4f;   // float noise on the share of the outline
// Both the limit on edge pieces looked at and the size of the neighbour arrays callers pass to
// region_neighbour_list.
constexpr int NEIGHBOUR_PIECES_MAX = 10;
constexpr int16_t LOWER_EDGE = 175;
constexpr int16_t LOWER_HOLE = 176;

// Used for the region that spreads its state. WASTE_FRAME, WASTE_CONFLICT, WASTE_ALTERNATE and
// WASTE_UNSET count as not stripped here, unlike in listed_stripped, where undecided regions do.
bool state_stripped(int32_t s)
{
    return s == WASTE_ENCLOSED || s == WASTE_LOWER_HOLE || s == WASTE_UPPER_TOOL || s == WASTE_EDGE;
}

// A region already in a list: undecided ones count as stripped too.
bool listed_stripped(int32_t s)
{
    return s < WASTE_FRAME || s == WASTE_EDGE;
}

zitem* region_outline(const zwasteregion* r)
{
    return wasteregion_outline_copy(r);
}

float length_inside(const zitem* region_chain, const zitem* chain)
{
    // Clipping cuts and drops items in place, so it works on a copy and the caller's chain stays
    // whole.
    zitem* piece = itemlist_copy(chain);
    items_clip_by_chain_regions(region_chain, 0, 0, &piece);
    const float kept = itemlist_length(piece);
    itemlist_free(&piece);
    return kept;
}

bool in_list(const zwasteregion* r, const zwasteregion* list)
{
    for (; list; list = list->next)
        if (list == r)
            return true;
    return false;
}

// The pieces of s whose partner lies in r.
std::vector<zregionedge*> shared_pieces(zwasteregion* s, const zwasteregion* r)
{
    std::vector<zregionedge*> out;
    // Depends on owner being set on the partner's edge, which regions_order_states does for all
    // regions before any sharing is looked up.
    for (zregionedge* e = s->edges; e; e = e->next)
        if (e->partner && e->partner->owner == r)
            out.push_back(e);
    return out;
}

// The region of the list with the largest ymax (the earliest on a tie).
zwasteregion* highest(zwasteregion* list)
{
    zwasteregion* best = nullptr;
    for (zwasteregion* r = list; r; r = r->next)
        if (!best || r->box.ymax > best->box.ymax)
            best = r;
    return best;
}

}  // namespace

// Changes the state only when a tool is found, so the caller sets its fallback state first and can
// compare with WASTE_UPPER_TOOL afterwards.
void region_test_upper_board(zitemtree* board, zwasteregion* region)
{
    if (!board || !region)
        return;
    zsize_tag rb{};
    extent_grow(&region->box, SAME, &rb);
    // The box test against the region grown by SAME is a cheap first filter. The curves are
    // copies, so the clipping below does not cut the board's own items.
    zitem* tools = section_curves_kept(board, [&rb](zitem* it) {
        const int16_t t = it->type;
        zsize_tag b{};
        extent_init(&b);
        item_extent(it, &b);
        const bool typed = t == 92 || t == 180 || t == 181 || (t >= 184 && t <= 189);
        return typed && extent_overlap(&b, &rb);
    });
    if (!tools)
        return;
    zitem* outline = region_outline(region);
    items_clip_by_chain_regions(outline, 0, 0, &tools);
    // A tool that only touches the outline leaves no more than SAME (0.005) inside and does not
    // count.
    if (tools && itemlist_length(tools) > SAME)
        region->state = WASTE_UPPER_TOOL;
    itemlist_free(&tools);
    itemlist_free(&outline);
}

// With fix false it only marks states of regions in lower holes and returns null. With fix true it
// also moves the decided regions out of the list: hole regions first in the result, then those at
// the outer edge.
zwasteregion* regions_classify_tools(zdoc_tag* doc, bool fix, zwasteregion** regions)
{
    zitemtree* lower = layout_root_section(doc, "FSTRIP");
    zitemtree* upper = layout_root_section(doc, "MSTRIP");
    zwasteregion* result = nullptr;
    bool any_upper = false;
    if (lower) {
        // Edges (175) and holes (176) are joined into loops together; below, only loops whose
        // first item is a hole curve are used.
        zitem* board = section_curves_kept(
            lower, [](const zitem* it) { return it->type == LOWER_EDGE || it->type == LOWER_HOLE; });
        if (board) {
            zitemtree* tree = loop_work_tree(board);
            zitem* rest = nullptr;
            float a = 0.0f, b = 0.0f;
            int32_t open = 0;
            zloop* loops = nullptr;
            int16_t count = 0, stroke = 0;
            loops_build(7, HOLE_GAP, &tree, &rest, &a, &b, &open, &loops, &count, &stroke);
            // Drops the code loop building may leave, so that it does not reach the caller.
            msgcode_clear();
            itemlist_free(&rest);
            itemtree_free(&tree);
            for (zloop* l = loops; l; l = l->next) {
                if (!l->items || l->items->type != LOWER_HOLE)
                    continue;
                zsize_tag lb{};
                extent_init(&lb);
                itemlist_extent(l->items, &lb);
                for (zwasteregion* r = *regions; r; r = r->next) {
                    if (!extent_overlap(&lb, &r->box))
                        continue;
                    zitem* outline = region_outline(r);
                    const float len = itemlist_length(outline);
                    const float kept = length_inside(l->items, outline);
                    itemlist_free(&outline);
                    // At least 60% of the outline must lie in the hole, less a little slack: for a
                    // length of 100 the limit is 60 - 0.01 = 59.99.
                    if (len <= 0.0f || kept < HOLE_SHARE * len - SHARE_SLACK * len)
                        continue;
                    // Set before the upper-board test, which replaces it when a tool of the upper
                    // board also reaches into the region.
                    r->state = WASTE_LOWER_HOLE;
                    if (upper)
                        region_test_upper_board(upper, r);
                    any_upper = any_upper || r->state == WASTE_UPPER_TOOL;
                    if (fix) {
                        r->fixed = 1;
                        wasteregion_unlink(r, regions);
                        wasteregion_append(r, &result);
                    }
                    // A loop claims one region at most. With fix the region has also left the
                    // list, so its next pointer must not be followed any more.
                    break;
                }
            }
            looplist_free(&loops);
        }
    }
    if (!fix)
        return nullptr;
    zsize_tag all{};
    extent_init(&all);
    // Only regions still in the list count: those taken by a hole above no longer widen the box
    // that defines the outer edge.
    for (zwasteregion* r = *regions; r; r = r->next)
        extent_union(&r->box, &all);
    zwasteregion* edge = nullptr;
    // Walks by the address of the link, so a region can be taken out without a pointer to its
    // predecessor; after a removal the link already points to the following region.
    for (zwasteregion** link = regions; *link;) {
        zwasteregion* r = *link;
        const bool at_edge = std::fabs(r->box.xmin - all.xmin) <= SAME || std::fabs(r->box.xmax - all.xmax) <= SAME
                             || std::fabs(r->box.ymin - all.ymin) <= SAME
                             || std::fabs(r->box.ymax - all.ymax) <= SAME;
        if (!at_edge) {
            link = &r->next;
            continue;
        }
        *link = r->next;
        // Cleared because append takes a whole chain, as it does with the edge list below;
        // otherwise the remaining regions would come along.
        r->next = nullptr;
        r->state = WASTE_FRAME;
        r->fixed = 1;
        if (upper)
            region_test_upper_board(upper, r);
        any_upper = any_upper || r->state == WASTE_UPPER_TOOL;
        wasteregion_append(r, &edge);
    }
    // Applies only when no region, hole regions included, met an upper tool. Edge regions touching
    // the lowest ymin then stay WASTE_FRAME and the others become WASTE_EDGE, which counts as
    // stripped. For a box starting at y = 0, a side region starting at y = 20 becomes WASTE_EDGE.
    if (!any_upper)
        for (zwasteregion* r = edge; r; r = r->next)
            r->state = std::fabs(r->box.ymin - all.ymin) <= SAME ? WASTE_FRAME : WASTE_EDGE;
    wasteregion_append(edge, &result);
    return result;
}

zwasteregion* regions_classify_fixed(zdoc_tag* doc, zwasteregion** regions)
{
    zwasteregion* result = regions_classify_tools(doc, true, regions);
    for (zwasteregion** link = regions; *link;) {
        zwasteregion* r = *link;
        const zwasteregion* oneup = nullptr;
        bool one = true, frame = false, any = false;
        for (zregionedge* e = r->edges; e; e = e->next) {
            if (e->kind == EDGE_FRAME)
                frame = true;
            if (e->kind == EDGE_ONEUP) {
                // The first one-up piece only sets the reference; a later piece of another one-up
                // rules the region out. Two pieces of the same one-up and a cut still qualify.
                if (any && e->oneup != oneup)
                    one = false;
                oneup = e->oneup;
                any = true;
            }
        }
        // Enclosed by one one-up: it takes at least one piece of a one-up
        // outline; a region bounded by stripping rules alone is left for
        // its neighbours to decide.
        if (!any || !one || frame) {
            link = &r->next;
            continue;
        }
        *link = r->next;
        r->next = nullptr;
        r->state = WASTE_ENCLOSED;
        r->fixed = 1;
        wasteregion_append(r, &result);
    }
    return result;
}

// With check true nothing is changed: it tells whether a neighbour in the list contradicts the
// region, and queue may be null. With check false the neighbours move from list to queue with the
// state that follows from the region, and the result is false.
bool region_neighbours_propagate(zwasteregion* region, bool check, zwasteregion** list, zwasteregion** queue)
{
    const bool stripped = state_stripped(region->state);
    for (zwasteregion* s = *list; s;) {
        // Saved first, because moving s to the queue rewrites its next pointer.
        zwasteregion* next = s->next;
        std::vector<zregionedge*> shared = shared_pieces(s, region);
        if (shared.empty() || s == region) {
            s = next;
            continue;
        }
        bool want = false;
        bool first = true;
        bool split = false;
        for (zregionedge* p : shared) {
            // Crossing a cut piece flips stripped to not stripped and back; any other piece
            // carries the state over. A stripped region thus wants WASTE_FRAME beyond a cut and
            // WASTE_ENCLOSED beyond another piece.
            const bool w = stripped != (p->kind == EDGE_CUT);
            // Two pieces shared with the same neighbour can ask for opposite states, such as one
            // cut and one not. The check reports that as a conflict; when spreading, the last
            // piece decides.
            if (!first && w != want)
                split = true;
            want = w;
            first = false;
        }
        if (check) {
            if (split)
                return true;
            // Conflicting and unset neighbours hold no decision to compare with, so they never
            // contradict.
            if (s->state != WASTE_CONFLICT && s->state != WASTE_UNSET && listed_stripped(s->state) != want)
                return true;
        } else {
            wasteregion_unlink(s, list);
            s->state = want ? WASTE_ENCLOSED : WASTE_FRAME;
            wasteregion_append(s, queue);
        }
        s = next;
    }
    return false;
}

void regions_order_states(zdoc_tag* doc, zwasteregion** regions)
{
    for (zwasteregion* r = *regions; r; r = r->next) {
        r->state = WASTE_UNSET;
        // Has to come before classification and spreading, since neighbours are found through the
        // partner's owner.
        for (zregionedge* e = r->edges; e; e = e->next)
            e->owner = r;
    }
    zwasteregion* queue = regions_classify_fixed(doc, regions);
    zwasteregion* ordered = nullptr;
    // Ends when the queue is empty or when every region has been reached, so either list may have
    // regions left over.
    while (queue && *regions) {
        zwasteregion* r = highest(queue);
        wasteregion_unlink(r, &queue);
        bool conflict = false;
        // Fixed regions keep their state whatever their neighbours say. The others are compared
        // with the regions still queued and those already ordered.
        if (!r->fixed)
            conflict = region_neighbours_propagate(r, true, &queue, nullptr)
                       || region_neighbours_propagate(r, true, &ordered, nullptr);
        wasteregion_append(r, &ordered);
        // A conflicting region does not spread its state, so the contradiction is not carried on
        // to undecided neighbours.
        if (conflict)
            r->state = WASTE_CONFLICT;
        else
            region_neighbours_propagate(r, false, regions, &queue);
    }
    wasteregion_append(queue, &ordered);
    // Regions appended straight from the queue were never checked, and others saw only part of the
    // list. Once a region is marked it no longer counts against later ones: of two enclosed
    // regions joined by one cut, the earlier becomes the conflict and the later can keep its
    // state.
    for (zwasteregion* r = ordered; r; r = r->next)
        if (r->state != WASTE_CONFLICT && !r->fixed && region_neighbours_propagate(r, true, &ordered, nullptr))
            r->state = WASTE_CONFLICT;
    // Regions that no spreading reached go last, undecided.
    for (zwasteregion* r = *regions; r; r = r->next)
        r->state = WASTE_UNSET;
    wasteregion_append(*regions, &ordered);
    *regions = ordered;
    regions_resolve_conflicts(regions);
}

// Fills neighbours and kinds, each with room for 10, with the distinct neighbours and the kind of
// the first piece met for each. The result counts pieces, not neighbours: two pieces shared with
// one region give 2 with *count 1.
int region_neighbour_list(zwasteregion* region, zwasteregion** neighbours, int* kinds, int* count)
{
    int pieces = 0;
    *count = 0;
    int looked = 0;
    // Pieces without a neighbour use up the limit too, so an eleventh piece is not seen whatever
    // the first ten were.
    for (zregionedge* e = region->edges; e && looked < NEIGHBOUR_PIECES_MAX; e = e->next, ++looked) {
        if (!e->partner || !e->partner->owner || e->partner->owner == region)
            continue;
        ++pieces;
        zwasteregion* o = e->partner->owner;
        bool seen = false;
        for (int i = 0; i < *count; ++i)
            seen = seen || neighbours[i] == o;
        if (!seen && *count < NEIGHBOUR_PIECES_MAX) {
            neighbours[*count] = o;
            kinds[*count] = e->kind;
            ++*count;
        }
    }
    return pieces;
}

// Follows a corridor of regions with one or two shared pieces, moving each from list to the
// result. It stops at a fixed region, at a junction with more pieces, or at a region no longer in
// the list.
zwasteregion* region_chain_alternate(zwasteregion* start, int kind, zwasteregion** list)
{
    zwasteregion* result = nullptr;
    int32_t state = kind > 0 ? WASTE_ALTERNATE : WASTE_CONFLICT;
    zwasteregion* cur = start;
    while (cur && !cur->fixed) {
        zwasteregion* nb[NEIGHBOUR_PIECES_MAX];
        int kinds[NEIGHBOUR_PIECES_MAX];
        int n = 0;
        const int pieces = region_neighbour_list(cur, nb, kinds, &n);
        // The unlink is both test and action. As cur leaves the list before its neighbours are
        // looked up, the walk cannot turn back, and a closed ring ends.
        if (pieces < 1 || pieces > 2 || !wasteregion_unlink(cur, list))
            break;
        cur->state = state;
        wasteregion_append(cur, &result);
        zwasteregion* next = nullptr;
        int next_kind = 0;
        for (int i = 0; i < n; ++i)
            if (in_list(nb[i], *list)) {
                next = nb[i];
                next_kind = kinds[i];
            }
        // Switches between WASTE_ALTERNATE and WASTE_CONFLICT, which works only while the two
        // values add up to 13. A piece of kind 0 or below keeps the state.
        if (next && next_kind > 0)
            state = 13 - state;
        cur = next;
    }
    return result;
}

void regions_resolve_conflicts(zwasteregion** regions)
{
    // Collected before anything moves, because the corridor walks below take regions out of the
    // list being read.
    std::vector<zwasteregion*> conflicts;
    for (zwasteregion* r = *regions; r; r = r->next)
        if (r->state == WASTE_CONFLICT)
            conflicts.push_back(r);
    zwasteregion* tail = nullptr;
    for (zwasteregion* r : conflicts) {
        if (!wasteregion_unlink(r, regions))
            continue;   // taken into an earlier corridor
        wasteregion_append(r, &tail);
        zwasteregion* nb[NEIGHBOUR_PIECES_MAX];
        int kinds[NEIGHBOUR_PIECES_MAX];
        int n = 0;
        const int pieces = region_neighbour_list(r, nb, kinds, &n);
        // At a junction the conflict itself still goes to the tail, but no corridor is started
        // from it.
        if (pieces > 2)
            continue;
        // Both sides are followed in turn. In a ring the first walk may already have taken the
        // second neighbour, whose own walk then adds nothing.
        for (int i = 0; i < n; ++i)
            wasteregion_append(region_chain_alternate(nb[i], kinds[i], regions), &tail);
    }
    wasteregion_append(tail, regions);
}
