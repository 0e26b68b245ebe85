// Loop lists written back into sections and reduced. Line numbers of the
// written loops are stepped (100, 10, 5, 2 or 1) so that count loops fit
// after the target's last line and below 29900.

#include "kernel/contour/loop_classify.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int line_room_top = 29900;   // written loops stay below this line

// The step for count entries in the room, or 0 when they do not fit.
int line_step_for(int room, int count)
{
    if (count <= 0) return 100;
    const int q = room / count;
    if (q >= 100) return 100;
    if (q >= 10) return 10;
    if (q >= 5) return 5;
    if (q >= 2) return 2;
    return q > 0 ? q : 0;
}

int section_content_last(const zitemtree* node)
{
    if (node == nullptr) return 0;
    int last = 0;
    if (node->left != nullptr) last = node->left->last;
    if (node->right != nullptr && node->right->last > last) last = node->right->last;
    return last;
}

// Kind of a loop by the sense of its chain: 1 counter-clockwise, else 2.
uint16_t kind_of_area(const zitem* chain)
{
    return path_signed_area(chain) > 0.0 ? LOOP_CCW : LOOP_CW;
}

void section_make(zitemtree* node, const char* name, int line, zitemtree* parent)
{
    section_name_insert(node, name, line, parent);
}

zitemtree* group_section_new(const char* name, int line, zitemtree* target)
{
    zitemtree* node = section_node_new(name);
    section_make(node, name, line, target);
    return node;
}

bool chain_closes(const zitem* chain)
{
    if (chain == nullptr) return false;
    zcoord_tag s, e;
    chain_end_points(chain, &s, &e);
    return point_same(&s, &e);
}

// Appends b's chain to a's (b first with before), merging the two items
// that meet at the joint when they continue each other.
void chains_join(zitem** a, zitem* b, bool before)
{
    zitem* first = before ? b : *a;
    zitem* second = before ? *a : b;
    zitem* joint = chain_last(first);
    zitem* rest = second->link;
    joint->link = second;
    second->link = nullptr;
    chain_join_tangent_ex(joint, geom_tol, 0);
    chain_last(joint)->link = rest;
    *a = first;
}

// The subtree over leaves [from, to) that inserting them one by one in line
// order builds when the lines are evenly spaced: an insert after the last
// line goes down the right side while the right child holds fewer leaves
// than the left and splits the node where they are equal, so every node's
// left child is the perfect tree of the largest power of two below its
// leaf count and its right child the rest, built the same way. The split
// that makes a node is the insert of the first leaf of its right side: that
// node is inner[that leaf]. The fields are those the upward refresh gives.
zitemtree* leaves_join(zitemtree* const* leaves, zitemtree* const* inner, size_t from, size_t to)
{
    const size_t count = to - from;
    if (count == 1) return leaves[from];
    const size_t half = size_t{1} << (63 - __builtin_clzll(static_cast<unsigned long long>(count - 1)));
    zitemtree* l = leaves_join(leaves, inner, from, from + half);
    zitemtree* r = leaves_join(leaves, inner, from + half, to);
    zitemtree* k = inner[from + half];
    k->kind = TREE_ITEMS;
    k->left = l;
    k->right = r;
    l->parent = k;
    r->parent = k;
    k->extent = r->extent;
    extent_union(&l->extent, &k->extent);
    k->first = l->first;
    k->last = r->last;
    k->noextent = (l->noextent || r->noextent) ? 1 : 0;
    return k;
}

// As section_header_parents_set, without going below the sections of the
// sorted list: their trees were built as they stand and each was inserted
// with its own parent links set.
void parents_set_except(zitemtree* node, zitemtree* section, const std::vector<const zitemtree*>& done)
{
    for (zitemtree* c : {node->left, node->right}) {
        if (c == nullptr) continue;
        c->parent = node;
        if (c->header != nullptr) {
            c->header->parent = section;
            if (!std::binary_search(done.begin(), done.end(), c)) parents_set_except(c, c, done);
        } else {
            parents_set_except(c, section, done);
        }
    }
}

}  // namespace

bool itemtree_fill_stepped(zitem* chain, int count, int step, zitemtree* section)
{
    if (section == nullptr || section->left != nullptr || section->header == nullptr || step < 1 ||
        static_cast<long>(count) * step > LINE_LAST)
        return false;
    for (const zitem* it = chain; it != nullptr; it = it->link)
        if (it->kind == TSECTION || it->kind == TIMAGE) return false;
    if (count == 0) return true;
    // The nodes are taken in the order the inserts take them (each leaf, then
    // the node its split makes), so that they come off the node pool alike.
    // A short chain keeps its node lists on the stack.
    constexpr size_t short_chain = 64;
    std::array<zitemtree*, short_chain> leaves_short;
    std::array<zitemtree*, short_chain> inner_short;
    std::vector<zitemtree*> leaves_long;
    std::vector<zitemtree*> inner_long;
    zitemtree** leaves = leaves_short.data();
    zitemtree** inner = inner_short.data();
    size_t room = short_chain;
    if (static_cast<size_t>(count) > short_chain) {
        room = static_cast<size_t>(count);
        leaves_long.resize(room);
        inner_long.resize(room);
        leaves = leaves_long.data();
        inner = inner_long.data();
    }
    size_t made = 0;
    int line = step;
    for (zitem* it = chain; it != nullptr; it = it->link) {
        if (made == room) {   // a chain longer than its count
            if (leaves_long.empty()) {
                leaves_long.assign(leaves, leaves + made);
                inner_long.assign(inner, inner + made);
            }
            room *= 2;
            leaves_long.resize(room);
            inner_long.resize(room);
            leaves = leaves_long.data();
            inner = inner_long.data();
        }
        it->line = static_cast<int16_t>(line);
        line += step;
        zitem* leaf = it;
        leaves[made] = itemtree_node_for_item(nullptr, &leaf);
        ++made;
        inner[made - 1] = made >= 3 ? itemtree_node_new() : nullptr;
    }
    if (made == 0) return true;
    zitemtree* first = leaves[0];
    section->left = first;
    first->parent = section;
    if (made == 1) {
        section->extent = first->extent;
        section->noextent = first->noextent;
        return true;
    }
    zitemtree* rest = leaves_join(leaves, inner, 1, made);
    section->right = rest;
    rest->parent = section;
    section->extent = rest->extent;
    extent_union(&first->extent, &section->extent);
    section->noextent = (first->noextent || rest->noextent) ? 1 : 0;
    section->kind = TREE_SECTIONS;
    return true;
}

zitemtree* loop_tree_build(zitem* chain)
{
    zitemtree* root = section_node_new("");
    const int count = itemlist_count(chain);
    const int step = line_step_for(line_room_top - 100, count);
    if (itemtree_fill_stepped(chain, count, step > 0 ? step : 1, root)) return root;
    int line = step > 0 ? step : 1;
    for (zitem* it = chain; it != nullptr; it = it->link) {
        it->line = static_cast<int16_t>(line < LINE_LAST ? line : LINE_LAST);
        line += step > 0 ? step : 1;
        zitem* leaf = it;
        itemtree_insert_item(nullptr, &leaf, root);
    }
    return root;
}

void classify_loops(zitemtree* target, int16_t stroke_flag, int16_t mode, int16_t variant, bool drop_untyped,
                    zloop** list, int16_t count)
{
    if (count == 0 || target == nullptr) return;
    const int last = section_content_last(target);
    const int step = line_step_for(line_room_top - (last + 10), count);
    const bool orienting = mode == 1 || mode == 8 || mode == 9;
    int groups = 0;
    if (orienting) {
        uint16_t prev = 0;
        for (const zloop* lp = *list; lp != nullptr; lp = lp->next) {
            const uint16_t k = lp->items != nullptr && (lp->kind == LOOP_CCW || lp->kind == LOOP_CW || lp->kind == LOOP_OPEN)
                                   ? lp->kind
                                   : prev;
            if (k != prev) ++groups;
            prev = k;
        }
    }
    if (step == 0 || last + 100 * groups > LINE_LAST) {
        msgcode_set("UILSPA");
        looplist_free(list);
        return;
    }
    const uint16_t outside_kind = mode == 9 ? LOOP_CW : LOOP_CCW;
    zitemtree* holder = target;
    int line = last;
    int running = 1;
    int group_line = last;
    uint16_t prev_kind = 0;
    zloop* lp = *list;
    *list = nullptr;
    std::vector<const zitemtree*> fresh;   // trees built here: their links are right
    while (lp != nullptr) {
        zloop* next = lp->next;
        line += step;
        if (lp->items != nullptr) {
            itemlist_bridges_relayout(lp->items);
            chain_unmark_types(lp->items);
            if (orienting && (lp->kind == LOOP_CCW || lp->kind == LOOP_CW)) {
                if ((variant < 2) == (mode == 9)) lp->kind = static_cast<uint16_t>(3 - lp->kind);
                if (lp->kind != kind_of_area(lp->items)) {
                    itemtree_free_nodes(&lp->tree);
                    chain_reverse(&lp->items);
                }
            }
            if (lp->tree == nullptr) {
                if (drop_untyped) itemlist_drop_untyped(true, &lp->items);
                if (lp->items != nullptr) {
                    lp->tree = loop_tree_build(lp->items);
                    fresh.push_back(lp->tree);
                }
            }
            if (lp->tree != nullptr) {
                if (orienting && lp->kind != prev_kind) {
                    const char* name = lp->kind == outside_kind ? (variant != 0 ? "OUTSIDEN" : "OUTSIDE")
                                       : lp->kind == LOOP_OPEN  ? "NONLOOPS"
                                                                : "INSIDE";
                    group_line += 100;
                    holder = group_section_new(name, group_line, target);
                    line = step;
                    running = 1;
                    prev_kind = lp->kind;
                }
                char name[16];
                const char letter = lp->kind == LOOP_CW ? 'H' : lp->kind == LOOP_OPEN ? 'N' : 'F';
                std::snprintf(name, sizeof name, "%c%d", letter, running);
                zitemtree* node = lp->tree;
                lp->tree = nullptr;
                lp->items = nullptr;
                section_make(node, name, line, holder);
                node->header->stroke = stroke_flag != 0 ? lp->stroke : 0;
                node->header->sclass = static_cast<int16_t>(lp->group != 0 ? 1000 + lp->group % 1000 : 0);
                ++running;
            }
        } else {
            itemtree_free(&lp->tree);
        }
        loop_release(&lp);
        lp = next;
    }
    std::sort(fresh.begin(), fresh.end());
    parents_set_except(target, target->header != nullptr ? target : nullptr, fresh);
    if (stroke_flag > 0 && stroke_flag != 10 && target->header != nullptr) {
        target->header->sclass = static_cast<int16_t>(target->header->sclass % 1000 + 1000);
        target->header->stroke = static_cast<int16_t>(target->header->stroke % 10 + 10);
    }
}

void looplist_join_groups(zloop* list)
{
    for (zloop* head = list; head != nullptr; head = head->next) {
        if (head->group <= 999) continue;
        itemtree_free_nodes(&head->tree);
        if (head->next == nullptr || head->next->group > 999) continue;
        // The members' chains go on at the end of the head's, kept by its tail.
        zitem** tail = &head->items;
        while (*tail != nullptr) tail = &(*tail)->link;
        while (head->next != nullptr && head->next->group <= 999) {
            zloop* member = head->next;
            head->next = member->next;
            member->next = nullptr;
            itemtree_free_nodes(&member->tree);
            *tail = member->items;
            while (*tail != nullptr) tail = &(*tail)->link;
            member->items = nullptr;
            loop_release(&member);
        }
    }
}

void looplist_regroup_classify(zitemtree* target, int16_t stroke, int16_t group, zloop** list, int16_t count)
{
    (void)count;
    looplist_join_groups(*list);
    int16_t n = 0;
    for (zloop* lp = *list; lp != nullptr; lp = lp->next) {
        lp->stroke = stroke;
        lp->group = group;
        ++n;
    }
    classify_loops(target, stroke, 0, 0, false, list, n);
}

void looplist_keep_largest(zloop** list)
{
    if (*list == nullptr || (*list)->next == nullptr) return;
    zloop* keep = looplist_largest(*list);
    if (keep == nullptr) keep = *list;
    looplist_unlink(keep, list);
    looplist_free(list);
    *list = keep;
}

zitem* looplist_take_largest(zloop** list)
{
    looplist_keep_largest(list);
    // The kept loop's tree holds the same items as its chain: only its
    // nodes go, so that freeing the record does not free the chain again.
    zitem* out = *list != nullptr ? loop_take_items(*list) : nullptr;
    looplist_free(list);
    return out;
}

bool chain_is_one_closed_loop(const zitem* chain)
{
    if (chain == nullptr) return false;
    zloop* loops = nullptr;
    chain_split_loops(itemlist_copy(chain), &loops);
    bool ok = loops != nullptr && loops->next == nullptr;
    if (ok) {
        const zitem* first = loops->items;
        const zitem* prev = chain_last(loops->items);
        for (const zitem* it = first; ok && it != nullptr; it = it->link) {
            const zcoord_tag e = item_end_point_val(prev);
            const zcoord_tag s = item_start_point_val(it);
            ok = point_same(&e, &s);
            prev = it;
        }
    }
    looplist_free(&loops);
    return ok;
}

void looplist_keep_closed(zloop** list)
{
    zloop* lp = *list;
    while (lp != nullptr) {
        zloop* next = lp->next;
        if (!chain_is_one_closed_loop(lp->items)) {
            looplist_unlink(lp, list);
            loop_free(&lp);
        }
        lp = next;
    }
}

void looplist_split_and_join(zloop** list, int16_t* count)
{
    for (zloop* lp = *list; lp != nullptr; lp = lp->next) {
        itemtree_free_nodes(&lp->tree);
        zitem* it = lp->items;
        if (it == nullptr) continue;
        zcoord_tag run_start = item_start_point_val(it);
        for (; it != nullptr; it = it->link) {
            const zcoord_tag e = item_end_point_val(it);
            if (it->link == nullptr) break;
            const zcoord_tag ns = item_start_point_val(it->link);
            if (!point_same(&e, &run_start) && point_same(&e, &ns)) continue;
            zloop* rest = nullptr;
            loop_new(&rest);
            zitem* rest_items = it->link;
            *rest = *lp;
            rest->tree = nullptr;
            rest->items = rest_items;
            it->link = nullptr;
            rest->next = lp->next;
            lp->next = rest;
            break;
        }
    }
    for (zloop* lp = *list; lp != nullptr; lp = lp->next) {
        bool joined = true;
        while (joined && lp->items != nullptr && !chain_closes(lp->items)) {
            joined = false;
            zcoord_tag s, e;
            chain_end_points(lp->items, &s, &e);
            for (zloop* other = lp->next; other != nullptr; other = other->next) {
                if (other->items == nullptr) continue;
                zcoord_tag os, oe;
                chain_end_points(other->items, &os, &oe);
                if (point_same(&os, &e)) chains_join(&lp->items, other->items, false);
                else if (point_same(&oe, &s)) chains_join(&lp->items, other->items, true);
                else continue;
                other->items = nullptr;
                joined = true;
                break;
            }
        }
    }
    int16_t n = 0;
    zloop* lp = *list;
    while (lp != nullptr) {
        zloop* next = lp->next;
        if (lp->items == nullptr) {
            looplist_unlink(lp, list);
            loop_release(&lp);
        } else {
            ++n;
        }
        lp = next;
    }
    *count = n;
}

void looplist_plain_lines(zloop* list)
{
    for (zloop* lp = list; lp != nullptr; lp = lp->next) {
        for (zitem* it = lp->items; it != nullptr; it = it->link) {
            if (it->type != 99) it->type = 14;
            it->pointage = 0;
            it->subtype = 0;
            if (it->kind == TLINE && item_as_line(it)->bridges != nullptr) {
                bridge_pattern_unref(item_as_line(it)->bridges);
                item_as_line(it)->bridges = nullptr;
            }
        }
    }
}
