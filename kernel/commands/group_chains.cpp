// Splitting a group into chains of continuing lines.

#include "kernel/commands/group_chains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

// Takes a group apart into runs of lines that continue one another and puts each run back as a
// section of its own. group_split_chains copies the items out, empties the group, lets
// chain_follow turn the TLINE and TBEZIER items into contours and hands these to
// chains_join_matching, which ties together chains of different but equivalent rule types. The
// joining builds one chain_index at the start and asks chain_partner for a match until none is
// left. Whether a split succeeded shows in the global message code, not in the returned count.
constexpr float CHAIN_TOL = 0.005f;
constexpr float CHAIN_BEND = 0.317561f;    // radians
constexpr float CONTINUE_DOT = 0.95f;
constexpr float RULE_TOL = 0.005f;
constexpr int SUB_FIRST = 100;
constexpr int SUB_LAST = 29900;
constexpr int16_t CLASS_GROUP = 1000;

// Walks the whole chain, so the cost grows with its length; null gives null.
zitem* chain_last(zitem* chain)
{
    while (chain != nullptr && chain->link != nullptr)
        chain = chain->link;
    return chain;
}

// A type that is not in the table matches nothing. Lengths may differ by up to RULE_TOL, and
// p1.real counts only for RTK_PLAIN: 0.500 and 0.503 pass, 0.500 and 0.506 do not.
bool rule_types_match(zdoc_tag* doc, int16_t a, int16_t b)
{
    const zruletype* ra = rule_type_find(doc, a);
    const zruletype* rb = rule_type_find(doc, b);
    if (ra == nullptr || rb == nullptr)
        return false;
    if (ra->kind != rb->kind || ra->gentp != rb->gentp)
        return false;
    if (std::fabs(ra->pattern_length - rb->pattern_length) > RULE_TOL)
        return false;
    return ra->kind != RTK_PLAIN || std::fabs(ra->p1.real - rb->p1.real) <= RULE_TOL;
}

// The chains of the list with their last items, their order and the index
// of their end points: a grid of cells of twice the point tolerance, so that
// the chains meeting an end are found among the 3 x 3 cells around it.
struct chain_index {
    struct entry {
        zcontour* c;
        zitem* last;
        // True from the start for a chain without items, which has no end points to index.
        bool gone;
        bool merged;   // joined onto an earlier chain: its record goes
    };
    std::vector<entry> chains;
    // Sorted once and not updated by joins. That is enough because a join changes only the chain
    // being grown and the one it swallows: the first is looked up by its current ends, the second
    // is marked gone, and near() returns only later chains, which still have their original ends.
    std::vector<std::pair<int64_t, int>> cells;   // (cell, chain) sorted

    // The cast of cy to 32 bits keeps a negative value out of the upper half: cy = -1 fills only
    // the low 32 bits. Two cells that shared a key would merely add candidates, since
    // chain_partner compares the points themselves.
    static int64_t cell_key(int64_t cx, int64_t cy)
    {
        return static_cast<int64_t>((static_cast<uint64_t>(cx) << 32) ^ static_cast<uint32_t>(cy));
    }
    // Cells are 0.01 wide. floor, not truncation, keeps them equal around zero: 0.004 falls in
    // cell 0 and -0.004 in cell -1.
    static int64_t cell_of(float v) { return static_cast<int64_t>(std::floor(v / (2 * CHAIN_TOL))); }
    void add_point(const zcoord_tag& p, int i) { cells.push_back({cell_key(cell_of(p.x), cell_of(p.y)), i}); }

    explicit chain_index(zcontour* list)
    {
        for (zcontour* c = list; c != nullptr; c = c->next) {
            const int i = static_cast<int>(chains.size());
            // Empty chains get an entry too, so that the rebuilt list in chains_join_matching
            // keeps their records.
            chains.push_back({c, chain_last(c->items), c->items == nullptr, false});
            if (c->items == nullptr)
                continue;
            zcoord_tag s{}, e{};
            item_start_point(c->items, &s);
            item_end_point(chains.back().last, &e);
            add_point(s, i);
            add_point(e, i);
        }
        std::sort(cells.begin(), cells.end());
    }
    // Chains after position `after` with an end near p, added to out.
    void near(const zcoord_tag& p, int after, std::vector<int>* out) const
    {
        const int64_t cx = cell_of(p.x), cy = cell_of(p.y);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                const int64_t key = cell_key(cx + dx, cy + dy);
                // The index -1 sorts before every real chain index, so the search lands on the
                // first entry of the cell.
                auto at = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, -1));
                for (; at != cells.end() && at->first == key; ++at)
                    if (at->second > after && !chains[at->second].gone)
                        out->push_back(at->second);
            }
    }
};

// The first later chain (in list order) that chain a meets; *how is the
// pairing (1 start-start, 2 end-start, 3 start-end, 4 end-end).
int chain_partner(zdoc_tag* doc, const chain_index& index, int a, int* how)
{
    const chain_index::entry& ea = index.chains[a];
    zitem* a_first = ea.c->items;
    zitem* a_last = ea.last;
    zcoord_tag as{}, ae{};
    item_start_point(a_first, &as);
    item_end_point(a_last, &ae);
    std::vector<int> candidates;
    // A chain can turn up several times, through both of its ends or both of a's. Sorting and
    // removing repeats also brings the candidates back into list order, which makes the earliest
    // later chain win.
    index.near(as, a, &candidates);
    index.near(ae, a, &candidates);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (int bi : candidates) {
        const chain_index::entry& eb = index.chains[bi];
        // Chains whose first items share a type are left apart even where they touch.
        if (eb.c->items == nullptr || eb.c->items->type == a_first->type)
            continue;
        zitem* b_first = eb.c->items;
        zitem* b_last = eb.last;
        zcoord_tag bs{}, be{};
        item_start_point(b_first, &bs);
        item_end_point(b_last, &be);
        int k = 0;
        if (point_same(&as, &bs))
            k = 1;
        else if (point_same(&ae, &bs))
            k = 2;
        else if (point_same(&as, &be))
            k = 3;
        else if (point_same(&ae, &be))
            k = 4;
        if (k == 0)
            continue;
        // Only the two items at the shared point are compared for direction and rule type, each at
        // its own touching end: parameter 1 for an end, 0 for a start.
        const bool a_at_end = k == 2 || k == 4;
        const bool b_at_end = k == 3 || k == 4;
        zitem* a_item = a_at_end ? a_last : a_first;
        zitem* b_item = b_at_end ? b_last : b_first;
        zcoord_tag ta{}, tb{};
        item_dir_at_param(a_item, a_at_end ? 1.0f : 0.0f, &ta);
        item_dir_at_param(b_item, b_at_end ? 1.0f : 0.0f, &tb);
        const float d = ta.x * tb.x + ta.y * tb.y;
        // End to start, both directions run on the same way, so d is near 1. Start to start or end
        // to end, one chain runs against the other, so a straight continuation gives d near -1 and
        // the sign is turned.
        const bool continues = (k == 2 || k == 3) ? d > CONTINUE_DOT : -d > CONTINUE_DOT;
        if (!continues || !rule_types_match(doc, a_item->type, b_item->type))
            continue;
        *how = k;
        return bi;
    }
    return -1;
}

}  // namespace

int chains_join_matching(zdoc_tag* doc, zcontour** list)
{
    if (list == nullptr || *list == nullptr)
        return 0;
    chain_index index(*list);
    int joins = 0;
    for (int a = 0; a < static_cast<int>(index.chains.size()); ++a) {
        // References into chains stay valid through the loop because the vector no longer grows
        // after the constructor.
        chain_index::entry& ea = index.chains[a];
        if (ea.gone || ea.c->items == nullptr)
            continue;
        int how = 0;
        int bi = -1;
        // Each join gives the chain a new end, so the search starts again from its current ends
        // until nothing fits.
        while ((bi = chain_partner(doc, index, a, &how)) >= 0) {
            chain_index::entry& eb = index.chains[bi];
            zcontour* b = eb.c;
            // Afterwards a must end, and b must start, at the shared point. Pairing 1 reverses a,
            // 4 reverses b, 3 reverses both and 2 neither; the old first item becomes the last of
            // a reversed chain.
            if (how == 1 || how == 3) {
                zitem* first = ea.c->items;
                chain_reverse(&ea.c->items);
                ea.last = first;
            }
            if (how == 3 || how == 4) {
                zitem* first = b->items;
                chain_reverse(&b->items);
                eb.last = first;
            }
            ea.last->link = b->items;
            ea.last = eb.last;
            // The whole joined chain takes the lower type number: 7 joined to 3 becomes 3
            // throughout. The next search compares against this new type.
            const int16_t type = std::min(b->items->type, ea.c->items->type);
            // The items now hang in a's chain, so b's record must let go of them before it is
            // released below.
            b->items = nullptr;
            itemlist_fill_type(ea.c->items, type);
            eb.gone = true;
            eb.merged = true;
            ++joins;
        }
    }
    // The joined-away records leave the list in one pass.
    if (joins > 0) {
        zcontour** slot = list;
        for (const chain_index::entry& e : index.chains) {
            zcontour* c = e.c;
            // Tests merged, not gone: a chain that was empty from the start keeps its place in the
            // list.
            if (e.merged) {
                c->next = nullptr;
                contour_release(&c);
                continue;
            }
            *slot = c;
            slot = &c->next;
        }
        *slot = nullptr;
    }
    return joins;
}

int group_split_chains(zdoc_tag* doc, zitemtree* group, bool reverse, bool exact)
{
    zitem* threaded = nullptr;
    section_item_list(group, &threaded);
    if (threaded == nullptr)
        return 0;
    // The copy has to be made before the group is cleared, as everything below works on it alone.
    zitem* all = itemlist_copy(threaded);
    itemtree_clear(group);
    zitem* lines = nullptr;
    zitem* lines_tail = nullptr;
    zitem* others = nullptr;
    zitem* others_tail = nullptr;
    while (all != nullptr) {
        // The link is saved and cut first, so each item moves alone; both lists keep the original
        // order.
        zitem* next = all->link;
        all->link = nullptr;
        if (all->kind == TLINE || all->kind == TBEZIER)
            itemlist_append_tail(all, &lines, &lines_tail);
        else
            itemlist_append_tail(all, &others, &others_tail);
        all = next;
    }
    zcontour* chains = nullptr;
    int count = 0;
    if (lines != nullptr) {
        chains = chain_follow(doc, lines, exact ? CHAIN_SAME_ATTRS : CHAIN_SAME_ATTRS_BEND,
                              exact ? 0.0f : CHAIN_BEND, CHAIN_TOL);
        chains_join_matching(doc, &chains);
        count = contourlist_count(chains);
    }
    if (others != nullptr)
        ++count;
    // One means either a single chain without other items, or other items without a chain. In the
    // second case there is no tail and the others become the whole list, not reversed.
    if (count == 1) {
        zitem* one = contourlist_join_chains(&chains);
        if (reverse)
            chain_reverse(&one);
        zitem* tail = chain_last(one);
        if (tail != nullptr)
            tail->link = others;
        else
            one = others;
        section_append_items(doc, one, group, SUB_LAST);
        return 1;
    }
    int16_t step = 0;
    line_step_choose(SUB_FIRST - 1, SUB_LAST + 1, count, view_line_step(), &step);
    if (!msgcode_ok() || step <= 0) {
        if (msgcode_ok())
            msgcode_set("UILSPA");
        contourlist_free(&chains);
        itemlist_free(&others);
        return count;
    }
    int line = SUB_FIRST;
    int number = 0;
    // Number and line advance only when a node was built, so names and lines stay without gaps:
    // with step 10, G1 is at 100 and G2 at 110.
    auto add_sub = [&](zitem* items) {
        zitemtree* node = nullptr;
        section_build_cur(items, 0, &node);
        if (node == nullptr)
            return;
        char name[16];
        std::snprintf(name, sizeof name, "G%d", ++number);
        section_name_insert(node, name, line, group);
        node->header->sclass = CLASS_GROUP;
        line += step;
    };
    for (zcontour* c = chains; c != nullptr && msgcode_ok(); c = c->next) {
        zitem* items = c->items;
        // The record gives up its items before they go into a section, because contourlist_free
        // later runs over every record, used or not.
        c->items = nullptr;
        if (reverse)
            chain_reverse(&items);
        add_sub(items);
    }
    // If a message code stopped the loop early, the remaining records still hold their items and
    // are freed with them.
    contourlist_free(&chains);
    if (others != nullptr && msgcode_ok())
        add_sub(others);
    else
        itemlist_free(&others);
    return count;
}
