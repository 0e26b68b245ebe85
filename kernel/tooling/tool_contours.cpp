// Tool contours of the tooling outputs: grouping, chaining and joining of
// holes and board edges, hole modifiers, bridge transfer, and the small
// contour routines around them.

#include "kernel/tooling/tool_contours.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/geom/chain_split.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/doubles.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/tooling/lower_channels.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/contour/output_paths.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/core/zstate.h"

namespace {

// Distance within which two points count as the same joint: closed chains, gaps, chain following
// and bridge transfer in this source all rest on it.
constexpr float SAME = 0.005f;
constexpr int16_t FILL_STROKE = 20;   // stroke code of the fill part of a filled group
constexpr int16_t LOWER_EDGE = 175;
constexpr int16_t LOWER_HOLE = 176;
constexpr int16_t UPPER_EDGE = 183;
constexpr int16_t MOD_INSIDE = 180;
constexpr int16_t MOD_OUTSIDE = 181;
constexpr int16_t SIZE_ONLY = 215;
constexpr int16_t RUBBER = 221;
// Highest rule code that may be a hole or edge rule. The per-code vectors in
// itemlist_join_hole_edge_chains are sized from it, so the range test in rule_code_is_hole_or_edge
// also keeps their index valid.
constexpr int16_t CODE_LAST_FIXED = 272;
constexpr int CROSSINGS_MAX = 1000;
constexpr int BRIDGE_TARGETS_MAX = 100;
constexpr int32_t UNTOUCHED_MODIFIER_GROUP = 21;
constexpr float HOLE_SIZE_MAX = 16.0f;
// Largest box side that may remain once an outline has been shrunk. A 4 by 10 slot loses the same
// amount on both sides and ends as a sliver about 6 long, so it is not taken for a circle.
constexpr float CIRCLE_SPAN_MAX = 0.5f;
constexpr float SHRINK_STOP = 0.025f;
// Bound on the shrinking loop. The smaller side halves each round, so a hole 8 wide needs only 9
// rounds to fall below SHRINK_STOP.
constexpr int SHRINK_ROUNDS_MAX = 64;
constexpr const char* FIXED_FRAME_PATH = "FSTRIP:STRIPOUT:DIE:FIXED";

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

zitem* chain_tail(zitem* chain)
{
    while (chain && chain->link)
        chain = chain->link;
    return chain;
}

// Start of the first item and end of the last, which may be the same item. The chain must not be
// empty; the const is cast away only to reuse chain_tail, and nothing is written.
void chain_ends(const zitem* chain, zcoord_tag* s, zcoord_tag* e)
{
    zcoord_tag dummy{};
    item_end_points(chain, s, &dummy);
    item_end_points(chain_tail(const_cast<zitem*>(chain)), &dummy, e);
}

// Compares only the two outer ends, so a single full circle counts as closed and a break between
// inner items goes unnoticed; chain_has_gap looks for those.
bool chain_closed(const zitem* chain)
{
    if (!chain)
        return false;
    zcoord_tag s{}, e{};
    chain_ends(chain, &s, &e);
    return dist(s, e) <= SAME;
}

// Expects the items to run head to tail: an item drawn against the direction of its neighbours
// shows up as a gap. A chain of one item has none.
bool chain_has_gap(const zitem* chain)
{
    for (const zitem* it = chain; it && it->link; it = it->link) {
        zcoord_tag s{}, e{}, ns{}, ne{};
        item_end_points(it, &s, &e);
        item_end_points(it->link, &ns, &ne);
        if (dist(e, ns) > SAME)
            return true;
    }
    return false;
}

// Takes the type from the first item, so it has to run again after a chain is rotated, replaced or
// retyped. An empty contour gets a fresh box and keeps its former type.
void contour_box(zcontour* c)
{
    extent_init(&c->box);
    if (c->items) {
        itemlist_extent(c->items, &c->box);
        c->type = c->items->type;
    }
}

// The contour takes over the chain itself, not a copy. State 0 later tells
// contours_apply_hole_modifiers that a modifier has not been used.
zcontour* contour_of(zitem* chain)
{
    zcontour* c = contour_new();
    c->items = chain;
    c->state = 0;
    contour_box(c);
    return c;
}

void contours_types_from_items(zcontour* list)
{
    for (zcontour* c = list; c; c = c->next)
        contour_box(c);
}

// Splits both chains at their mutual crossings (at most the limit); the
// number of crossings.
int chains_split_crossings(zitem** a, zitem** b)
{
    zitemtree* ta = nullptr;
    zitemtree* tb = nullptr;
    chain_to_temp_tree(*a, &ta);
    chain_to_temp_tree(*b, &tb);
    // The pieces are linked into their chains behind the items they come from.
    int n = itemtree_split_crossings_max(CROSSINGS_MAX, ta, tb);
    // Only the tree nodes are released: the items, split pieces included, still belong to the two
    // chains.
    itemtree_free_nodes(&ta);
    itemtree_free_nodes(&tb);
    chain_unmark_types(*a);
    chain_unmark_types(*b);
    return n;
}

// Works on a copy because the tree is freed together with its items, and the caller's chain has to
// survive the test.
int16_t locate_in_chain(const zcoord_tag& p, const zitem* chain)
{
    zitemtree* t = loop_work_tree(itemlist_copy(chain));
    int16_t where = itemtree_locate_point_tol(&p, t, SAME);
    itemtree_free(&t);
    return where;
}

// Extent of the fixed stripping frame's section. False without a document, when the path does not
// resolve (the code is then not blank) or when the section is empty; in that last case box has
// been written all the same.
bool fixed_frame_box(zdoc_tag* doc, zsize_tag* box)
{
    if (!doc || !doc->root)
        return false;
    zitemref root{};
    itemref_init(doc, doc->root, &root);
    zitemref out{};
    char code[7] = "      ";
    section_path_parse(FIXED_FRAME_PATH, static_cast<int>(std::strlen(FIXED_FRAME_PATH)), &root, &out, code);
    if (code[0] != ' ' || !out.section)
        return false;
    *box = out.section->extent;
    return !extent_is_empty(box);
}

void chain_drop_bridges(zitem* chain)
{
    for (zitem* it = chain; it; it = it->link)
        if (it->kind == TLINE)
            item_bridge_pattern_set(nullptr, it);
}

// A pattern can have a kind and still hold no bridge, so both the kind and the count are tested.
bool item_has_bridges(const zitem* it)
{
    if (it->kind != TLINE)
        return false;
    zbridgework w{};
    bridge_pattern_of_item(it, &w);
    return w.kind != 0 && w.count > 0;
}

// The contours made of the items (consumed): followed into chains when asked.
void group_to_contours(zdoc_tag* doc, zitem* chain, bool follow, zcontour** out)
{
    if (!chain)
        return;
    // Following yields one contour for each connected run. Without it the whole group becomes a
    // single contour, even where its items do not touch.
    if (follow) {
        zcontour* runs = chain_follow(doc, chain, CHAIN_SAME_ATTRS, 0.0f, SAME);
        contours_types_from_items(runs);
        contourlist_append(runs, out);
    } else {
        contourlist_append(contour_of(chain), out);
    }
}

// The contours of every path (the paths released): a path's items are
// followed into chains when follow is set or they are of a hole or edge rule.
void outpaths_to_contours(zdoc_tag* doc, zoutpath* paths, bool follow, zcontour** out)
{
    while (paths) {
        zoutpath* p = paths;
        paths = p->next;
        // The path is cut off from its successor and its items before it is released, since both
        // are still needed.
        p->next = nullptr;
        zitem* items = p->chain;
        p->chain = nullptr;
        outpath_release(&p);
        group_to_contours(doc, items, follow || (items && rule_code_is_hole_or_edge(items->type)), out);
    }
}

}  // namespace

bool rule_code_is_hole_or_edge(int16_t code)
{
    if (code < 0 || code > CODE_LAST_FIXED)
        return false;
    int cls = rule_type_class_mfg(code);
    return cls == 3 || cls == 4;
}

// Sorts the items into one bucket per hole or edge code, then follows each bucket into chains. The
// other items come first in their old order, and the joined chains follow by ascending code: an
// input of codes 176, 1, 175, with 1 neither hole nor edge, leaves as 1, 175, 176.
void itemlist_join_hole_edge_chains(zitem** list)
{
    zitem* others = nullptr;
    zitem* tail = nullptr;
    std::vector<zitem*> by_code(CODE_LAST_FIXED + 1, nullptr);
    std::vector<zitem*> by_code_tail(CODE_LAST_FIXED + 1, nullptr);
    while (*list) {
        zitem* it = *list;
        *list = it->link;
        // The link is cleared before the item is appended, otherwise the rest of the input would
        // hang behind it in the bucket.
        it->link = nullptr;
        if (rule_code_is_hole_or_edge(it->type))
            itemlist_append_tail(it, &by_code[it->type], &by_code_tail[it->type]);
        else
            itemlist_append_tail(it, &others, &tail);
    }
    for (int code = 0; code <= CODE_LAST_FIXED; ++code) {
        if (!by_code[code])
            continue;
        zcontour* chains = chain_follow(nullptr, by_code[code], CHAIN_SAME_ATTRS, 0.0f, SAME);
        zitem* joined = contourlist_join_chains(&chains);
        itemlist_join_tail(joined, &others, &tail);
    }
    *list = others;
}

// Sorts the items into paths and consumes the list. Hole and edge items are gathered by type
// wherever they stand. Others need equal type and pointage, and subtype when asked; without
// all_groups they join only the newest path, so a run A, B, A makes three paths instead of two.
zoutpath* itemlist_group_outpaths(bool all_groups, bool subtype, zitem* items)
{
    struct group {
        zoutpath* path;
        zitem* tail;
    };
    std::vector<group> groups;
    zoutpath* out = nullptr;
    auto same = [&](const zitem* a, const zitem* b) {
        return a->type == b->type && a->pointage == b->pointage && (!subtype || a->subtype == b->subtype);
    };
    while (items) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        group* into = nullptr;
        if (rule_code_is_hole_or_edge(it->type)) {
            // Pointage plays no part for holes and edges. Zeroing it in the item lets pieces drawn
            // with different pointages land in one path.
            it->pointage = 0;
            for (group& g : groups)
                if (g.path->chain->type == it->type && g.path->chain->pointage == 0) {
                    into = &g;
                    break;
                }
        } else if (all_groups) {
            for (group& g : groups)
                if (same(g.path->chain, it)) {
                    into = &g;
                    break;
                }
        } else if (!groups.empty() && same(groups.back().path->chain, it)) {
            into = &groups.back();
        }
        if (into) {
            into->tail->link = it;
            into->tail = it;
        } else {
            // Each path starts with one item, and the group remembers its tail, so later items are
            // appended without walking the chain.
            zoutpath* p = outpath_from_chain(it);
            outpathlist_append(p, &out);
            groups.push_back(group{p, it});
        }
    }
    return out;
}

// The order of steps matters: items are grouped and followed into contours, board edges are
// joined, and only then do the modifiers act, so that they meet whole edges and not fragments.
// Channels come last and need options. The list is consumed and left null; the caller owns the
// contours returned.
zcontour* tool_contours_build(zdoc_tag* doc, const zoutoptions* options, bool chain, bool modifiers, bool subtype,
                              int board_mode, zitem** list, zcodegroups* groups)
{
    if (chain)
        itemlist_join_hole_edge_chains(list);
    zoutpath* paths = itemlist_group_outpaths(chain, subtype, *list);
    *list = nullptr;
    zcontour* contours = nullptr;
    outpaths_to_contours(doc, paths, chain, &contours);
    contourlist_drop_empty(&contours);
    if (board_mode == TOOL_BOARD_LOWER)
        board_edges_join(LOWER_EDGE, &contours);
    else if (board_mode == TOOL_BOARD_UPPER)
        board_edges_join(UPPER_EDGE, &contours);
    if (modifiers) {
        contours_apply_hole_modifiers(doc, &contours, 0, 0.0f, groups);
        // Modifiers can leave a contour without items, so empties are dropped a second time before
        // the channels are made.
        contourlist_drop_empty(&contours);
    }
    if (board_mode == TOOL_BOARD_LOWER && options)
        lower_board_channels(doc, options, &contours);
    return contours;
}

// Same steps as tool_contours_build, with the contours flattened back into one item list that
// replaces the input.
void tool_contours_chain(zdoc_tag* doc, const zoutoptions* options, bool chain, bool modifiers, bool subtype,
                         int board_mode, zitem** list, zcodegroups* groups)
{
    zcontour* contours = tool_contours_build(doc, options, chain, modifiers, subtype, board_mode, list, groups);
    *list = contourlist_take_items(&contours);
}

// Pulls out the contours whose first item is of the edge code or size-only, chains them afresh as
// one set and appends the result behind the contours that stayed.
void board_edges_join(int16_t edge_code, zcontour** list)
{
    zcontour* taken = nullptr;
    zcontour** link = list;
    while (*link) {
        zcontour* c = *link;
        int16_t first = c->items ? c->items->type : 0;
        if (first != edge_code && first != SIZE_ONLY) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        c->next = nullptr;
        // Size-only pieces pose as edge pieces while the chains are followed, so they can link up
        // with the edge. The value 215 in the subtype marks them for turning back, and it is
        // therefore reserved on edge items here.
        if (first == SIZE_ONLY)
            chain_set_attrs(c->items, 0, edge_code, static_cast<uint8_t>(SIZE_ONLY));
        contourlist_append(c, &taken);
    }
    if (!taken)
        return;
    zitem* all = contourlist_join_chains(&taken);
    // With the pointage zeroed, a difference in it cannot separate pieces of one edge while chains
    // are followed by equal attributes.
    for (zitem* it = all; it; it = it->link)
        it->pointage = 0;
    zcontour* chains = chain_follow(nullptr, all, CHAIN_SAME_ATTRS, 0.0f, SAME);
    for (zcontour* c = chains; c; c = c->next) {
        for (zitem* it = c->items; it; it = it->link)
            if (it->subtype == static_cast<uint8_t>(SIZE_ONLY)) {
                it->type = SIZE_ONLY;
                it->subtype = 0;
            }
        // Runs after the size-only types are restored, so that only true edge items count towards
        // the longest run. The box call comes after it because the first item, and with it the
        // contour's type, may have changed.
        chain_rotate_to_longest_run(edge_code, &c->items);
        contour_box(c);
    }
    contourlist_append(chains, list);
}

// Turns an open modifier into a ring: clips it to one side of the contour, then adds the shorter
// stretch of the contour from the piece's end back to its start. When nothing is left of it, or an
// end finds no nearest point, the modifier stays as it was.
void modifier_close_on_contour(const zitem* contour, int mode, zitem** modifier)
{
    if (!*modifier || !contour)
        return;
    // True for a lower edge, or for mode 2. An inside modifier on an edge then keeps its part
    // outside the contour, and on a hole the part inside; an outside modifier does the reverse.
    // This matches the union or difference chosen later in contours_apply_hole_modifiers.
    const bool side = mode > 0 ? mode == 2 : contour->type == LOWER_EDGE;
    const bool keep_inside = ((*modifier)->type == MOD_INSIDE) != side;
    auto clip = [&](bool inside) {
        zitem* piece = itemlist_copy(*modifier);
        zitem* region = itemlist_copy(contour);
        items_clip_by_region(region, nullptr, inside ? 0 : 1, 0, 0, &piece);
        itemlist_free(&region);
        return piece;
    };
    zitem* piece = clip(keep_inside);
    // A clip that is empty or falls into several parts cannot be closed with a single stretch of
    // contour, so the other side is tried.
    if (!piece || chain_has_gap(piece)) {
        itemlist_free(&piece);
        piece = clip(!keep_inside);
    }
    if (!piece)
        return;
    zcoord_tag s{}, e{}, fs{}, fe{};
    chain_ends(piece, &s, &e);
    float along = 0.0f;
    if (!chain_nearest_seg_point(contour, &s, &along, &fs) || !chain_nearest_seg_point(contour, &e, &along, &fe)) {
        itemlist_free(&piece);
        return;
    }
    // Both ways lead from the piece's end to its start: the second is taken from start to end and
    // then reversed. On a closed contour 100 long with the ends 30 apart, the ways measure 30 and
    // 70 and the 30 is used.
    zitem* forward = chain_between_points(contour, &fe, &fs);
    zitem* backward = chain_between_points(contour, &fs, &fe);
    if (backward)
        chain_reverse(&backward);
    zitem* way = forward;
    if (!forward || (backward && itemlist_length(backward) < itemlist_length(forward)))
        way = backward;
    zitem* other = way == forward ? backward : forward;
    itemlist_free(&other);
    if (way) {
        // The stretch is a copy of the contour and would bring the contour's bridges into the
        // modifier; type and pointage are likewise replaced by the modifier's own.
        chain_drop_bridges(way);
        for (zitem* it = way; it; it = it->link) {
            it->type = piece->type;
            it->pointage = piece->pointage;
        }
        itemlist_concat(way, &piece);
    }
    if (path_signed_area(piece) < 0.0)
        chain_reverse(&piece);
    itemlist_free(modifier);
    *modifier = piece;
}

// Adds one bridge to a line, keeping the positions in ascending order. A target that is no line,
// or whose pattern is full, stays unchanged.
void bridge_add_at(const zitem* source, float position, float width, int mode, zitem* target)
{
    if (!target || target->kind != TLINE)
        return;
    const float len = item_as_line(target)->seg.length;
    float w = std::fmin(1.5f * width, len / 2.0f);
    float pos = std::fmin(std::fmax(position, w / 2.0f), len - w / 2.0f);
    zbridgework src{};
    bridge_pattern_of_item(source, &src);
    zbridgework work{};
    bridge_pattern_of_item(target, &work);
    // A pattern of another kind is not converted: it gives way to an empty one with explicit
    // positions, which takes its side from the source.
    if (work.kind != 3) {
        work = zbridgework{};
        work.kind = 3;
        work.side = src.side;
    }
    // The mode replaces the tens digit and leaves the units: side 23 becomes 13 in mode 1. Sides
    // outside 10 to 29 are kept.
    if (mode > 0 && work.side >= 10 && work.side <= 29)
        work.side = static_cast<int16_t>(work.side % 10 + 10 * mode);
    if (work.count >= bridge_max)
        return;
    work.width = w;
    int at = 0;
    while (at < work.count && work.pos[at] < pos)
        ++at;
    // Shifts from the back so that no entry is overwritten before it has moved. The test against
    // bridge_max above guarantees room for the extra one. Adding 5 to positions 2 and 8 moves only
    // the 8.
    for (int i = work.count; i > at; --i) {
        work.pos[i] = work.pos[i - 1];
        work.widths[i] = work.widths[i - 1];
    }
    work.pos[at] = pos;
    work.widths[at] = w;
    ++work.count;
    item_bridge_pattern_set(&work, target);
}

// Carries the bridges of each source item to the target lines lying along it. Source and target
// must be separate chains: target patterns are cleared before the source pattern is read, so a
// chain passed as both would lose its bridges.
void bridges_transfer(const zitem* source, zitem* target, int mode, float tolerance)
{
    const float near = 2.0f * tolerance;
    // How far a bridge may stick out past the end of its chosen line. With a mode only the
    // tolerance is allowed; otherwise up to 15, because bridge_add_at shifts the bridge back onto
    // the line.
    const float overhang_max = mode > 0 ? tolerance : 15.0f;
    for (const zitem* s = source; s; s = s->link) {
        if (!item_has_bridges(s))
            continue;
        const zgeomline_tag& ss = item_as_line(s)->seg;
        const bool source_arc = ss.radius > 0.0f;
        std::vector<zitem*> targets;
        for (zitem* t = target; t && static_cast<int>(targets.size()) < BRIDGE_TARGETS_MAX; t = t->link) {
            if (t->kind != TLINE || t->type == 1)
                continue;
            if (item_as_line(t)->seg.radius > 0.0f && !source_arc)
                continue;
            zcoord_tag ts{}, te{}, tm{};
            item_end_points(t, &ts, &te);
            item_mid_point(t, &tm);
            // Start, end and middle must all be near the source item. The ends alone would also
            // accept an arc that bows away between them.
            if (item_abs_dist(&ts, s) >= near || item_abs_dist(&te, s) >= near || item_abs_dist(&tm, s) >= near)
                continue;
            item_bridge_pattern_set(nullptr, t);
            targets.push_back(t);
        }
        if (targets.empty())
            continue;
        zbridgework work{};
        bridge_pattern_of_item(s, &work);
        for (int i = 1; i <= work.count; ++i) {
            // Bridges are counted from 1 in bridge_gap_endpoints but from 0 in the width array,
            // hence i - 1 below.
            zcoord_tag gs{}, ge{};
            float centre = bridge_gap_endpoints(&ss, &work, i, &gs, &ge, false);
            float width = work.per_width ? work.widths[i - 1] : work.width;
            zcoord_tag c{};
            seg_point_at(&ss, centre, &c);
            zitem* best = nullptr;
            float best_cost = 1e30f, best_along = 0.0f, best_overhang = 0.0f;
            for (zitem* t : targets) {
                zcoord_tag foot{};
                float along = 0.0f, d = 0.0f;
                item_nearest_point(&c, t, &foot, &along, &d);
                const float len = item_length(t);
                if (d >= near || len <= width)
                    continue;
                float overhang = std::fmax(0.0f, width / 2.0f - along) + std::fmax(0.0f, along + width / 2.0f - len);
                if (d + overhang < best_cost) {
                    best_cost = d + overhang;
                    best = t;
                    best_along = along;
                    best_overhang = overhang;
                }
            }
            if (best && best_overhang < overhang_max)
                bridge_add_at(s, best_along, width, mode, best);
        }
    }
}

// Takes the modifiers and targets out of the list, combines each target in turn with the modifiers
// that cross it, and appends the targets behind the contours left alone. A modifier is used up by
// the first target it is combined with, and all modifiers are released at the end. Mode 0 changes
// lower edges and lower holes only; a higher mode takes every contour that is no modifier.
void contours_apply_hole_modifiers(zdoc_tag* doc, zcontour** list, int mode, float offset, zcodegroups* groups)
{
    zsize_tag frame{};
    const bool has_frame = fixed_frame_box(doc, &frame);
    zcontour* mods = nullptr;
    zcontour* targets = nullptr;
    zcontour** link = list;
    while (*link) {
        zcontour* c = *link;
        int16_t code = c->items ? c->items->type : 0;
        bool is_mod = code == MOD_INSIDE || code == MOD_OUTSIDE;
        bool is_target = !is_mod && (mode > 0 || code == LOWER_EDGE || code == LOWER_HOLE);
        if (!is_mod && !is_target) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        c->next = nullptr;
        contourlist_append(c, is_mod ? &mods : &targets);
    }
    if (mods && targets) {
        for (zcontour* q = mods; q; q = q->next) {
            zsize_tag b{};
            itemlist_extent(q->items, &b);
            // The box is grown by the tolerance so that a modifier only just touching a target is
            // not ruled out by the box test.
            extent_grow(&b, SAME, &q->box);
            q->state = 0;
        }
        for (zcontour* p = targets; p; p = p->next) {
            if (!p->items)
                continue;
            const int16_t p_code = p->items->type;
            const uint8_t p_subtype = p->items->subtype;
            // Copied before the splitting and turning below, as this copy is the source from which
            // the bridges are put back.
            zitem* before = itemlist_copy(p->items);
            bool changed = false;
            for (zcontour* q = mods; q; q = q->next) {
                if (!q->items || !p->items)
                    continue;
                zsize_tag pb{};
                itemlist_extent(p->items, &pb);
                if (!extent_overlap(&pb, &q->box))
                    continue;
                const bool q_closed = chain_closed(q->items);
                const int crossings = chains_split_crossings(&p->items, &q->items);
                // A modifier lying wholly inside or outside the target has no effect on it and
                // stays available for the next target.
                if (crossings == 0)
                    continue;
                if (!q_closed) {
                    zcoord_tag s{}, e{};
                    chain_ends(q->items, &s, &e);
                    int16_t ls = locate_in_chain(s, p->items), le = locate_in_chain(e, p->items);
                    // An open modifier with one end inside and the other outside does not cut off
                    // an area of its own, so it is passed over for this target.
                    if ((ls == LOCATE_INSIDE && le == LOCATE_OUTSIDE) || (ls == LOCATE_OUTSIDE && le == LOCATE_INSIDE))
                        continue;
                    modifier_close_on_contour(p->items, mode, &q->items);
                    if (!q->items)
                        continue;
                }
                if (mode > 0) {
                    chain_offset_core(offset, OFFSET_CORNER_EXTEND, true, &q->items);
                    if (!q->items)
                        continue;
                }
                bool flag;
                // A target that nearly fills the fixed frame is treated like an edge whatever its
                // code. For a frame of 0 to 1000 by 0 to 700, its box must begin left of 90 and
                // below 30, and reach beyond 910 and 699.9.
                if (has_frame && pb.xmin < frame.xmin + 90.0f && pb.xmax > frame.xmax - 90.0f
                    && pb.ymin < frame.ymin + 30.0f && pb.ymax > frame.ymax - 0.1f)
                    flag = false;
                else
                    flag = mode > 0 ? mode == 1 : p_code == LOWER_HOLE;
                // For an edge (flag false) an inside modifier is added and an outside one
                // subtracted; for a hole (flag true) an inside modifier is subtracted and an
                // outside one added.
                const int16_t op = flag != (q->items->type == MOD_INSIDE) ? REGION_OR : REGION_A_MINUS_B;
                // P is turned counter-clockwise in place: reversing a second
                // pointer to its chain left P holding only its last item, so
                // a clockwise hole leaked the rest and kept one item when the
                // combination had no result. Without a result P is turned
                // back and stays as it was.
                const bool p_reversed = path_signed_area(p->items) < 0.0;
                if (p_reversed)
                    chain_reverse(&p->items);
                if (path_signed_area(q->items) < 0.0)
                    chain_reverse(&q->items);
                zloop* loops = nullptr;
                region_boolean(p->items, q->items, nullptr, op, &loops);
                // The modifier is spent whether or not a result follows. The null chain makes
                // later targets skip it, and state 1 keeps it out of the untouched group.
                q->items = nullptr;
                q->state = 1;
                // Only the loop of largest area becomes the new contour. If a cut leaves parts of
                // 30 and 8, the 8 is dropped; loops without area do not count as a result.
                zloop* largest = nullptr;
                double largest_area = 0.0;
                for (zloop* l = loops; l; l = l->next) {
                    double area = l->items ? std::fabs(path_signed_area(l->items)) : 0.0;
                    if (area > largest_area) {
                        largest_area = area;
                        largest = l;
                    }
                }
                if (!largest) {
                    if (p_reversed)
                        chain_reverse(&p->items);
                    looplist_free(&loops);
                    break;
                }
                // The tree nodes are released on their own and the items detached from the loop,
                // so that looplist_free cannot take the chain the target now owns.
                if (largest->tree)
                    itemtree_free_nodes(&largest->tree);
                itemlist_free(&p->items);
                p->items = largest->items;
                largest->items = nullptr;
                looplist_free(&loops);
                changed = true;
            }
            // Only a contour that a modifier changed takes its first item's
            // code and has its bridges carried over: carried onto itself, an
            // untouched contour's bridges would come back half as wide again.
            if (changed && mode == 0) {
                for (zitem* it = p->items; it; it = it->link) {
                    // Size-only pieces keep their own type inside a joined edge; all other items,
                    // including those that came from the modifier, take the target's code and
                    // subtype.
                    if (it->type == SIZE_ONLY) {
                        it->subtype = 0;
                    } else {
                        it->type = p_code;
                        it->subtype = p_subtype;
                    }
                    it->pointage = 0;
                }
            }
            if (changed)
                bridges_transfer(before, p->items, 0, SAME);
            itemlist_free(&before);
            contour_box(p);
        }
    }
    // Modifiers that no target used are reported only when an offset is given, and only if longer
    // than 0.1. They are copied, because the list itself is freed next.
    if (groups && offset != 0.0f)
        for (zcontour* q = mods; q; q = q->next)
            if (q->items && q->state == 0 && itemlist_length(q->items) > 0.1f)
                codegroups_add_chain(UNTOUCHED_MODIFIER_GROUP, itemlist_copy(q->items), groups);
    contourlist_free(&mods);
    contourlist_append(targets, list);
}

// Consumes the modifier items and combines them with the contour in mode 1. Contours among the
// items that are no modifiers count as targets too and come back in the contour's chain. Returns
// true when the resulting chain runs clockwise, false when it is empty.
bool contour_modify_by_items(zdoc_tag* doc, zitem* modifiers, float offset, zcontour* contour)
{
    // The combination can leave the chain counter-clockwise, so the direction is noted first and
    // restored afterwards.
    const bool was_ccw = path_signed_area(contour->items) >= 0.0;
    itemlist_join_hole_edge_chains(&modifiers);
    zcontour* list = nullptr;
    outpaths_to_contours(doc, itemlist_group_outpaths(true, false, modifiers), true, &list);
    zcontour* own = contour_of(contour->items);
    contour->items = nullptr;
    contourlist_append(own, &list);
    contours_apply_hole_modifiers(doc, &list, 1, offset, nullptr);
    contour->items = contourlist_take_items(&list);
    if (contour->items && (path_signed_area(contour->items) >= 0.0) != was_ccw)
        chain_reverse(&contour->items);
    contour_box(contour);
    return contour->items && path_signed_area(contour->items) < 0.0;
}

// Works on a copy of the modifiers, so one list can serve several contours. Mode 0 means that a
// contour whose code is neither lower edge nor lower hole passes through uncombined.
void contour_apply_modifiers(zdoc_tag* doc, const zcontour* modifiers, zcontour* contour)
{
    const bool was_ccw = path_signed_area(contour->items) >= 0.0;
    zcontour* list = contourlist_copy(modifiers);
    zcontour* own = contour_of(contour->items);
    contour->items = nullptr;
    contourlist_append(own, &list);
    contours_apply_hole_modifiers(doc, &list, 0, 0.0f, nullptr);
    contour->items = contourlist_take_items(&list);
    if (contour->items && (path_signed_area(contour->items) >= 0.0) != was_ccw)
        chain_reverse(&contour->items);
    contour_box(contour);
}

zitem* contourlist_take_items(zcontour** list)
{
    zitem* out = nullptr;
    zitem* tail = nullptr;
    while (*list) {
        zcontour* c = *list;
        *list = c->next;
        c->next = nullptr;
        itemlist_join_tail(c->items, &out, &tail);
        // The items now belong to the output, so the contour lets go of them before it is
        // released.
        c->items = nullptr;
        contour_release(&c);
    }
    return out;
}

// Finds only neighbours in the list: two rubber lines with negative radius that run the same
// stretch in opposite directions. The first moves to the returned list, the second is freed, and
// the link stays put so that the item after the pair is tested next.
zitem* itemlist_take_doubled_rubber(zitem** list)
{
    zitem* out = nullptr;
    zitem** link = list;
    while (*link && (*link)->link) {
        zitem* a = *link;
        zitem* b = a->link;
        bool doubled = a->kind == TLINE && b->kind == TLINE && a->type == RUBBER && b->type == RUBBER
                       && item_as_line(a)->seg.radius < 0.0f && item_as_line(b)->seg.radius < 0.0f
                       && point_same(&item_as_line(a)->seg.end, &item_as_line(b)->seg.start)
                       && point_same(&item_as_line(a)->seg.start, &item_as_line(b)->seg.end);
        if (!doubled) {
            link = &a->link;
            continue;
        }
        *link = b->link;
        item_free(&b);
        a->link = nullptr;
        itemlist_append(&out, a);
    }
    return out;
}

// The list is split against itself through a temporary tree. The tree's nodes are dropped
// afterwards, while the items and their new pieces remain in the list.
void itemlist_split_self(zitem** list, float tolerance)
{
    if (!*list)
        return;
    zitemtree* t = nullptr;
    chain_to_temp_tree(*list, &t);
    itemtree_split_crossings_tol(t, t, tolerance);
    itemtree_free_nodes(&t);
    chain_unmark_types(*list);
}

void section_unite_groups(zitemtree* section)
{
    if (!section)
        return;
    zregionnode* regions = nullptr;
    section_regions_collect(section, 1, &regions);
    if (!regions)
        return;
    // The regions hold copies of the group items: the content goes.
    itemtree_node_clear(section);
    zloop* loops = nullptr;
    int16_t count = 0;
    regionlist_union(&regions, false, true, true, false, 0, &loops, &count);
    if (loops)
        classify_loops(section, FILL_STROKE, 0, 0, false, &loops, count);
}

// Enough of the chain is inside when more than 1.0 or more than 30 percent of it remains after
// clipping. A chain 2 long needs over 0.6; above a length of about 3.3 the fixed 1.0 decides, so
// 1.5 inside is enough for a chain 100 long.
bool chain_mostly_inside(const zitem* chain, zitemtree* section)
{
    if (!chain || !section)
        return false;
    zitem* regions = section_curve_list(section);
    zitem* piece = itemlist_copy(chain);
    items_clip_by_chain_regions(regions, 0, 0, &piece);
    const float kept = itemlist_length(piece);
    itemlist_free(&piece);
    itemlist_free(&regions);
    return kept > 1.0f || kept > 0.3f * itemlist_length(chain);
}

// Consumes the items. What loops_build hands back as rest is freed, so pieces that end up in no
// loop are lost to the caller.
zloop* loops_of_items(zitem* items, float tolerance, bool doubles)
{
    if (!items)
        return nullptr;
    zitemtree* tree = loop_work_tree(items);
    if (doubles)
        itemtree_remove_doubles(tree, tree, tolerance);
    zitem* rest = nullptr;
    float a = 0.0f, b = 0.0f;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(7, tolerance, &tree, &rest, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    itemtree_free(&tree);
    return loops;
}

void itemlist_loops_tol(float tolerance, zitem** list)
{
    if (!*list)
        return;
    // Splitting comes first so that a loop can turn off at a crossing and not only at the drawn
    // ends.
    itemlist_split_self(list, tolerance);
    zloop* loops = loops_of_items(*list, tolerance, false);
    *list = nullptr;
    for (zloop* l = loops; l; l = l->next) {
        if (l->tree)
            itemtree_free_nodes(&l->tree);
        itemlist_concat(l->items, list);
        l->items = nullptr;
    }
    looplist_free(&loops);
}

// The item is cut by chain_split_at_item_point, whose rule for arc pieces
// holds here too: a piece becomes a straight line only when it is longer than
// the whole arc plus its radius (a piece gone round the wrong way). Replacing
// a piece longer than the radius plus the other piece, as is said of this
// cut elsewhere, would turn most of a nearly closed arc into its chord.
void chain_cut_at_point(const zcoord_tag* p, zitem** chain)
{
    if (!*chain)
        return;
    float fraction = 0.0f;
    zcoord_tag foot{};
    zitem* item = itemlist_nearest_item(*chain, p, &fraction, &foot);
    if (!item)
        return;
    zcoord_tag s{}, e{};
    chain_ends(*chain, &s, &e);
    // The chain already starts at this point, and cutting there would only split off a tiny piece.
    if (dist(foot, s) <= SAME)
        return;
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(*chain, &foot, item, fraction, &first, &second);
    itemlist_free(chain);
    // Puts the part behind the cut first: A, B, C cut within B becomes the rest of B, C, A, the
    // beginning of B. On an open chain this leaves a jump from the old end to the old start.
    itemlist_concat(first, &second);
    *chain = second;
}

// Copies the chain, makes it start at p and keeps what comes before q; the caller owns the result.
// On an open chain from 0 to 100 with p at 70 and q at 20, the result is 70 to 100 followed by 0
// to 20.
zitem* chain_between_points(const zitem* chain, const zcoord_tag* p, const zcoord_tag* q)
{
    if (!chain)
        return nullptr;
    zitem* copy = itemlist_copy(chain);
    if (chain_closed(copy))
        chain_restart_at_point(p, &copy);
    else
        chain_cut_at_point(p, &copy);
    float fraction = 0.0f;
    zcoord_tag foot{};
    zitem* item = itemlist_nearest_item(copy, q, &fraction, &foot);
    if (!item)
        return copy;
    zitem* first = nullptr;
    zitem* second = nullptr;
    chain_split_at_item_point(copy, &foot, item, fraction, &first, &second);
    itemlist_free(&copy);
    itemlist_free(&second);
    return first;
}

// Replaces a small, nearly round outline by one full circle, found by shrinking the outline until
// almost nothing is left: the distance shrunk is the radius and the remnant marks the centre. The
// input is consumed, so an outline rejected as too large or too long leaves the list empty.
void outline_to_circle(zitem** list)
{
    itemlist_drop_tiny(list);
    if (!*list)
        return;
    zitemtree* tree = loop_work_tree(*list);
    *list = nullptr;
    zitem* rest = nullptr;
    float a = 0.0f, b = 0.0f;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(0, 0.1f, &tree, &rest, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    itemtree_free(&tree);
    zitem* outline = nullptr;
    double best = -1.0;
    for (zloop* l = loops; l; l = l->next) {
        double area = l->items ? std::fabs(path_signed_area(l->items)) : -1.0;
        if (area > best) {
            best = area;
            outline = l->items;
        }
    }
    // Copied out because the loops, which own the items, are freed next.
    outline = itemlist_copy(outline);
    looplist_free(&loops);
    if (!outline)
        return;
    chain_join_tangent(outline, SAME, false);
    zsize_tag box{};
    itemlist_extent(outline, &box);
    if (box.xmax - box.xmin > HOLE_SIZE_MAX || box.ymax - box.ymin > HOLE_SIZE_MAX) {
        itemlist_free(&outline);
        return;
    }
    // The sign of the offset depends on the direction of travel: negative shrinks a
    // counter-clockwise outline, positive a clockwise one.
    const float inward = path_signed_area(outline) >= 0.0 ? -1.0f : 1.0f;
    float total = 0.0f;
    zitem* cur = itemlist_copy(outline);
    for (int round = 0; round < SHRINK_ROUNDS_MAX; ++round) {
        float smaller = std::fmin(box.xmax - box.xmin, box.ymax - box.ymin);
        if (smaller < SHRINK_STOP)
            break;
        zitem* next = nullptr;
        // Moving in by a quarter of the smaller side on both flanks halves that side, so the
        // outline is approached in ever smaller steps and not overshot. A circle 8 wide goes 8, 4,
        // 2 and so on, and total grows 2, 3, 3.5 towards 4.
        chain_offset_joined(inward * smaller / 4.0f, false, false, true, cur, &next);
        if (!next) {
            // The joined offset gives up on some whole circles; the closed
            // chain offset takes them.
            next = itemlist_copy(cur);
            chain_offset_closed(inward * smaller / 4.0f, OFFSET_CORNER_EXTEND, &next);
        }
        if (!next)
            break;
        itemlist_free(&cur);
        cur = next;
        total += smaller / 4.0f;
        itemlist_extent(cur, &box);
    }
    if (box.xmax - box.xmin > CIRCLE_SPAN_MAX || box.ymax - box.ymin > CIRCLE_SPAN_MAX) {
        itemlist_free(&cur);
        itemlist_free(&outline);
        return;
    }
    zcoord_tag centre{0.0f, 0.0f};
    int n = 0;
    for (const zitem* it = cur; it; it = it->link) {
        zcoord_tag s{}, e{};
        item_end_points(it, &s, &e);
        // The centre is the mean of the item start points. Its error is bounded by the remnant's
        // size, which the span test above has limited.
        centre.x += s.x;
        centre.y += s.y;
        ++n;
    }
    itemlist_free(&cur);
    if (n > 0) {
        centre.x /= static_cast<float>(n);
        centre.y /= static_cast<float>(n);
    }
    const float radius = total + zstate->offset.extra;
    zitem* circle = outline;
    // The first outline item is kept as carrier of the type and pointage, and the rest is freed.
    // If it is no line, a new line item takes over both values, since the circle is stored as an
    // arc in a line item.
    itemlist_free(&circle->link);
    if (circle->kind != TLINE) {
        zitem* line = nullptr;
        item_new(&line, TLINE);
        line->type = circle->type;
        line->pointage = circle->pointage;
        item_free(&circle);
        circle = line;
    }
    // Bridge positions measured along the old, shorter item mean nothing on the full circle.
    item_bridge_pattern_set(nullptr, circle);
    zgeomline_tag& g = item_as_line(circle)->seg;
    g.centre = centre;
    g.radius = radius;
    // A full circle starts and ends at the same point, here to the right of the centre, so only
    // the sweep and length show that it goes all the way round. A radius of 4 gives a length of
    // about 25.13.
    g.start = zcoord_tag{centre.x + radius, centre.y};
    g.end = g.start;
    g.sweep = static_cast<float>(2.0 * M_PI);
    g.length = static_cast<float>(2.0 * M_PI) * radius;
    *list = circle;
}
