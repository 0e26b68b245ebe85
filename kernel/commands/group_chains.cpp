// Splitting a group into chains of continuing lines.

#include "kernel/commands/group_chains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr float CHAIN_TOL = 0.005f;
constexpr float CHAIN_BEND = 0.317561f;    // radians
constexpr float CONTINUE_DOT = 0.95f;
constexpr float RULE_TOL = 0.005f;
constexpr int SUB_FIRST = 100;
constexpr int SUB_LAST = 29900;
constexpr int16_t CLASS_GROUP = 1000;

zitem* chain_last(zitem* chain)
{
    while (chain != nullptr && chain->link != nullptr)
        chain = chain->link;
    return chain;
}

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

// The first later chain that A meets; *how is the pairing (1 start-start,
// 2 end-start, 3 start-end, 4 end-end).
zcontour* chain_partner(zdoc_tag* doc, zcontour* a, int* how)
{
    zitem* a_first = a->items;
    zitem* a_last = chain_last(a->items);
    zcoord_tag as{}, ae{};
    item_start_point(a_first, &as);
    item_end_point(a_last, &ae);
    for (zcontour* b = a->next; b != nullptr; b = b->next) {
        if (b->items == nullptr || b->items->type == a_first->type)
            continue;
        zitem* b_first = b->items;
        zitem* b_last = chain_last(b->items);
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
        const bool a_at_end = k == 2 || k == 4;
        const bool b_at_end = k == 3 || k == 4;
        zitem* a_item = a_at_end ? a_last : a_first;
        zitem* b_item = b_at_end ? b_last : b_first;
        zcoord_tag ta{}, tb{};
        item_dir_at_param(a_item, a_at_end ? 1.0f : 0.0f, &ta);
        item_dir_at_param(b_item, b_at_end ? 1.0f : 0.0f, &tb);
        const float d = ta.x * tb.x + ta.y * tb.y;
        const bool continues = (k == 2 || k == 3) ? d > CONTINUE_DOT : -d > CONTINUE_DOT;
        if (!continues || !rule_types_match(doc, a_item->type, b_item->type))
            continue;
        *how = k;
        return b;
    }
    return nullptr;
}

}  // namespace

int chains_join_matching(zdoc_tag* doc, zcontour** list)
{
    int joins = 0;
    for (zcontour* a = list ? *list : nullptr; a != nullptr; a = a->next) {
        if (a->items == nullptr)
            continue;
        int how = 0;
        zcontour* b = nullptr;
        while ((b = chain_partner(doc, a, &how)) != nullptr) {
            if (how == 1 || how == 3)
                chain_reverse(&a->items);
            if (how == 3 || how == 4)
                chain_reverse(&b->items);
            chain_last(a->items)->link = b->items;
            const int16_t type = std::min(b->items->type, a->items->type);
            b->items = nullptr;
            itemlist_fill_type(a->items, type);
            contourlist_unlink(b, list);
            contour_release(&b);
            ++joins;
        }
    }
    return joins;
}

int group_split_chains(zdoc_tag* doc, zitemtree* group, bool reverse, bool exact)
{
    zitem* threaded = nullptr;
    section_item_list(group, &threaded);
    if (threaded == nullptr)
        return 0;
    zitem* all = itemlist_copy(threaded);
    itemtree_clear(group);
    zitem* lines = nullptr;
    zitem* lines_tail = nullptr;
    zitem* others = nullptr;
    zitem* others_tail = nullptr;
    while (all != nullptr) {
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
        c->items = nullptr;
        if (reverse)
            chain_reverse(&items);
        add_sub(items);
    }
    contourlist_free(&chains);
    if (others != nullptr && msgcode_ok())
        add_sub(others);
    else
        itemlist_free(&others);
    return count;
}
