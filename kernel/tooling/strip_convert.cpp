// Conversion of older stripping-board sections into the current layout.

#include "kernel/tooling/strip_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/tool_repeat.h"
#include "kernel/tooling/waste_regions.h"

namespace {

constexpr int kLastLine = 30000;       // the largest line number a restored section may hold
constexpr int kWalkLevels = 29;        // levels of the male board's walk
constexpr float kLoopGap = 0.0254f;    // ends this close close a loop
constexpr float kFrameReach = 8.0f;    // a frame's box reaches this close to the board's

zitemtree* resolve(zdoc_tag* doc, const char* path)
{
    zitemref r{};
    zitemtree* s = doc_path_resolve(doc, path, &r) ? r.section : nullptr;
    msgcode_clear();
    return s;
}

bool is_curve(const zitem* it)
{
    return it->kind == TLINE || it->kind == TBEZIER;
}

zsize_tag list_box(const zitem* list)
{
    zsize_tag b{};
    extent_init(&b);
    if (list)
        itemlist_extent(const_cast<zitem*>(list), &b);
    return b;
}

// Deepest section level below the node (the node's own section counts 0).
int section_depth(const zitemtree* node)
{
    if (!node)
        return 0;
    const int below = std::max(section_depth(node->left), section_depth(node->right));
    return node->header ? below + 1 : below;
}

// A new section under the parent at the line, noted as a change.
zitemtree* section_add(zdoc_tag* doc, zitemtree* parent, const char* name, int line, int16_t sclass)
{
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name, line, parent);
    if (sclass != 0)
        node->header->sclass = sclass;
    change_note_new_node(doc, node);
    return node;
}

// Copies of the items into the section at lines 100, 110, ... (step 1 when
// the tens run past the last line), with the rule type and pointage given
// (type 0 keeps the item's own). False when they do not fit.
bool items_put(zdoc_tag* doc, zitemtree* section, const zitem* items, int16_t type)
{
    int count = 0;
    for (const zitem* it = items; it; it = it->link)
        ++count;
    const int step = 100 + 10 * count <= kLastLine ? 10 : 1;
    if (100 + step * count > kLastLine)
        return false;
    int line = 100;
    for (const zitem* it = items; it; it = it->link, line += step) {
        zitem* c = item_copy(it);
        c->link = nullptr;
        c->line = static_cast<int16_t>(line);
        if (type != 0) {
            c->type = type;
            c->pointage = 0;
        }
        itemtree_insert_item(doc, &c, section);
    }
    return true;
}

// The name (the letter and a number) and line of the next hole or modifier
// section under the parent: number (last - 80)/10 at line last + 10 while
// the last line lies in 90..32757, else number 1 at line 100.
int next_numbered_line(zitemtree* parent, char letter, char* name, size_t size)
{
    const int last = itemtree_last_line(parent);
    int number = 1, line = 100;
    if (last >= 90 && last <= 32757) {
        number = (last - 80) / 10;
        line = last + 10;
    }
    std::snprintf(name, size, "%c%d", letter, number);
    return line;
}

struct Loop {
    zitem* items;
    zsize_tag box;
    bool inside;   // lies within another loop's box
    bool frame;
};

bool box_within(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin >= b.xmin && a.xmax <= b.xmax && a.ymin >= b.ymin && a.ymax <= b.ymax &&
           (a.xmin > b.xmin || a.xmax < b.xmax || a.ymin > b.ymin || a.ymax < b.ymax);
}

bool reaches(const zsize_tag& a, const zsize_tag& b, bool all_sides)
{
    const bool lr = a.xmin - b.xmin <= kFrameReach && b.xmax - a.xmax <= kFrameReach;
    const bool tb = a.ymin - b.ymin <= kFrameReach && b.ymax - a.ymax <= kFrameReach;
    return all_sides ? lr && tb : lr;
}

bool chain_closed(const zitem* chain)
{
    zcoord_tag s{}, e{};
    chain_end_points(chain, &s, &e);
    return std::hypot(s.x - e.x, s.y - e.y) <= kLoopGap;
}

// Sorts the board rules into loops: closed chains (the others are handed back
// in *open), each marked as lying inside another or not, the outer ones
// reaching the largest outer loop's box on all sides being frames; every
// loop counter-clockwise.
std::vector<Loop> board_loops(zitem* rules, zitem** open)
{
    std::vector<Loop> loops;
    for (zitem* chain : items_follow_chains(rules)) {
        if (!chain_closed(chain)) {
            while (chain) {
                zitem* it = chain;
                chain = chain->link;
                it->link = nullptr;
                itemlist_append(open, it);
            }
            continue;
        }
        if (path_signed_area(chain) < 0.0)
            chain_reverse(&chain);
        loops.push_back(Loop{chain, list_box(chain), false, false});
    }
    for (Loop& a : loops)
        for (const Loop& b : loops)
            if (&a != &b && box_within(a.box, b.box))
                a.inside = true;
    const bool any_outer = std::any_of(loops.begin(), loops.end(), [](const Loop& l) { return !l.inside; });
    const Loop* largest = nullptr;
    for (const Loop& l : loops)
        if (l.inside != any_outer) {
            const float size = (l.box.xmax - l.box.xmin) + (l.box.ymax - l.box.ymin);
            if (!largest || size > (largest->box.xmax - largest->box.xmin) + (largest->box.ymax - largest->box.ymin))
                largest = &l;
        }
    if (largest) {
        const zsize_tag big = largest->box;
        for (Loop& l : loops)
            if (l.inside != any_outer)
                l.frame = reaches(l.box, big, true);
    }
    return loops;
}

// The "U%d" section of a "GEOM" section new sections go into: the last one
// while its own last line is at most 29499, else a new one numbered
// (last - 14800)/100 at line last + 100 (when the last line lies in
// 14900..32667; "U1" at 15000 otherwise). Null when the lines run out.
zitemtree* geom_u_section(zdoc_tag* doc, zitemtree* geom)
{
    std::vector<zitemtree*> entries;
    section_entries(geom, true, &entries);
    zitemtree* last_u = nullptr;
    for (zitemtree* n : entries)
        if (n->header && n->header->name[0] == 'U')
            last_u = n;
    if (last_u && itemtree_last_line(last_u) <= 29499)
        return last_u;
    const int last = itemtree_last_line(geom);
    int number = 1, line = 15000;
    if (last >= 14900 && last <= 32667) {
        number = (last - 14800) / 100;
        line = last + 100;
    }
    if (line > kLastLine)
        return nullptr;
    char name[16];
    std::snprintf(name, sizeof name, "U%d", number);
    return section_add(doc, geom, name, line, 0);
}

// True when no line number below the node passes the last line.
bool lines_in_range(const zitemtree* node)
{
    if (!node)
        return true;
    if (node->item && node->item->line > kLastLine)
        return false;
    return lines_in_range(node->left) && lines_in_range(node->right);
}

}  // namespace

bool fstrip_convert(zdoc_tag* doc)
{
    zitemtree* fstrip = resolve(doc, ":FSTRIP");
    if (!fstrip || !lines_in_range(fstrip))
        return false;
    if (resolve(doc, ":FSTRIP:STRIPIN")) {
        // Older boards kept the edge's modifier lines in "S" and "S2" below
        // the fixed edge; they belong in the board's "MOD".
        for (const char* path : {":FSTRIP:STRIPOUT:DIE:FIXED:S", ":FSTRIP:STRIPOUT:DIE:FIXED:S2"}) {
            zitemtree* old = resolve(doc, path);
            zitemtree* mod = old ? fstrip_mod_section(doc) : nullptr;
            msgcode_clear();
            if (!mod)
                continue;
            char name[16];
            const int line = next_numbered_line(mod, 'G', name, sizeof name);
            if (line > kLastLine)
                continue;
            change_note_old_node(doc, old);
            itemtree_unlink(old);
            section_name_insert(old, name, line, mod);
            old->header->sclass = 1000;
            change_note_new_node(doc, old);
        }
        return false;
    }

    // The board's edge and hole rules, and everything else it held.
    zitem* all = nullptr;
    section_item_list(fstrip, &all);
    zitem* rules = nullptr;
    zitem* other = nullptr;
    for (zitem* it = all; it; it = it->link) {
        if (it->kind == TSECTION)
            continue;
        zitem* c = item_copy(it);
        c->link = nullptr;
        itemlist_append(is_curve(it) && (it->type == 175 || it->type == 176) ? &rules : &other, c);
    }
    // section_item_list threads the tree's own items: unthread them.
    while (all) {
        zitem* next = all->link;
        all->link = nullptr;
        all = next;
    }
    if (rules)
        itemlist_beziers_to_arcs(doc, &rules);
    zitem* open = nullptr;
    std::vector<Loop> loops = board_loops(rules, &open);
    if (open)
        itemlist_append(&other, open);

    // The board is emptied and laid out anew.
    std::vector<zitemtree*> entries;
    section_entries(fstrip, true, &entries);
    for (zitemtree* n : entries) {
        change_note_old_node(doc, n);
        itemtree_unlink(n);
        itemtree_free(&n);
    }
    zitemtree* stripout = section_add(doc, fstrip, "STRIPOUT", 100, 0);
    zitemtree* stripin = section_add(doc, fstrip, "STRIPIN", 200, 0);
    zitemtree* die = section_add(doc, stripout, "DIE", 100, 0);

    zsize_tag board{};
    extent_init(&board);
    for (const Loop& l : loops)
        extent_union(&l.box, &board);
    bool fixed_made = false;
    for (Loop& l : loops) {
        if (l.frame && !fixed_made && reaches(l.box, board, false)) {
            zitemtree* fixed = section_add(doc, die, "FIXED", 300, 0);
            items_put(doc, fixed, l.items, 175);
            fixed_made = true;
        } else {
            char name[16];
            const int line = next_numbered_line(stripin, 'H', name, sizeof name);
            if (line <= kLastLine) {
                zitemtree* hole = section_add(doc, stripin, name, line, 0);
                items_put(doc, hole, l.items, 176);
            }
        }
        itemlist_free(&l.items);
    }
    // Items that were neither edge nor hole are kept in the board's "GEOM".
    if (other) {
        zitemtree* geom = section_add(doc, fstrip, "GEOM", 300, 0);
        zitemtree* u = geom_u_section(doc, geom);
        const int last = u ? itemtree_last_line(u) : kLastLine;
        if (last + 100 <= kLastLine) {
            char name[16];
            std::snprintf(name, sizeof name, "NL%d", (last + 100) / 100);
            items_put(doc, section_add(doc, u, name, last + 100, 0), other, 0);
        }
        itemlist_free(&other);
    }
    return true;
}

zitemtree* stripin_hole_holding(zdoc_tag* doc, const zitem* items, int mode)
{
    zitemtree* stripin = resolve(doc, ":FSTRIP:STRIPIN");
    if (!stripin || !items)
        return nullptr;
    const zsize_tag box = list_box(items);
    const float length = itemlist_length(items);
    zcoord_tag interior{};
    if (mode == 3)
        chain_interior_point(items, &interior);
    std::vector<zitemtree*> holes;
    section_entries(stripin, true, &holes);
    for (zitemtree* hole : holes) {
        if (!hole->header)
            continue;
        const zsize_tag& hb = hole->extent;
        if (hb.xmax < box.xmin || hb.xmin > box.xmax || hb.ymax < box.ymin || hb.ymin > box.ymax)
            continue;
        if ((hb.xmax - hb.xmin) * 1.5f < box.xmax - box.xmin || (hb.ymax - hb.ymin) * 1.5f < box.ymax - box.ymin)
            continue;
        if (mode == 3) {
            if (itemtree_locate_point_tol(&interior, hole, 0.005f) == LOCATE_INSIDE)
                return hole;
            continue;
        }
        // The length inside, from the middles of equal steps along the items.
        constexpr int steps = 200;
        int in = 0;
        for (int k = 0; k < steps; ++k) {
            zcoord_tag p{};
            chain_point_at(items, length * (k + 0.5f) / steps, &p);
            if (itemtree_locate_point_tol(&p, hole, 0.005f) == LOCATE_INSIDE)
                ++in;
        }
        const float inside = length * in / steps;
        if (inside > 0.3f * length || inside > 1.0f)
            return hole;
    }
    return nullptr;
}

namespace {

// The home section under the parent, made at its last line plus 100 when
// missing.
zitemtree* home_section(zdoc_tag* doc, zitemtree* parent, const char* name)
{
    if (zitemtree* s = section_find_child(doc, parent, name)) {
        msgcode_clear();
        return s;
    }
    msgcode_clear();
    const int line = itemtree_last_line(parent) + 100;
    if (line > kLastLine)
        return nullptr;
    return section_add(doc, parent, name, line, 0);
}

// True for a tool section: a block, pin, block pin or tool by its class, a
// block by its name, or a section of class 1000 (the class the rule, block
// and pin sections of the current layout carry).
bool is_tool_section(const zitemtree* n)
{
    const int16_t c = n->header->sclass;
    return (c >= 700 && c <= 799) || (c >= 950 && c <= 952) || c == 1000 ||
           std::strncmp(n->header->name, "BLK", 3) == 0;
}

// Takes the loose upper stripping rules lying in the section or in its
// sub-sections that are no tools.
void loose_rules_take(zdoc_tag* doc, zitemtree* section, zitem** taken)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* n : entries) {
        if (n->header) {
            if (n->kind != TREE_PLACED && !is_tool_section(n))
                loose_rules_take(doc, n, taken);
            continue;
        }
        if (!n->item || n->item->kind != TLINE || n->item->type != 186)
            continue;
        zitem* c = item_copy(n->item);
        c->link = nullptr;
        itemlist_append(taken, c);
        change_note_old_node(doc, n);
        itemtree_unlink(n);
        itemtree_free(&n);
    }
}

// A new "RULE%d" section for the chain under the parent: number and line
// the last line plus 1 while it lies in 99..32766, else 100.
void rule_section_file(zdoc_tag* doc, zitemtree* parent, const zitem* chain)
{
    const int last = itemtree_last_line(parent);
    const int line = last >= 99 && last <= 32766 ? last + 1 : 100;
    if (line > kLastLine)
        return;
    char name[16];
    std::snprintf(name, sizeof name, "RULE%d", line);
    zitemtree* s = section_add(doc, parent, name, line, 1000);
    items_put(doc, s, chain, 0);
}

}  // namespace

bool mstrip_convert(zdoc_tag* doc)
{
    zitemtree* mstrip = resolve(doc, ":MSTRIP");
    if (!mstrip || !lines_in_range(mstrip) || section_depth(mstrip) > kWalkLevels + 1)
        return false;
    zitemtree* stripout = home_section(doc, mstrip, "STRIPOUT");
    zitemtree* gul = stripout ? home_section(doc, stripout, "GUL") : nullptr;
    zitemtree* stripin = home_section(doc, mstrip, "STRIPIN");
    home_section(doc, mstrip, "GEOM");
    home_section(doc, mstrip, "AIRH");
    if (!gul || !stripin)
        return false;

    // Each loose rule gets a section of its own where its outline lies: in a
    // lower stripping hole in "STRIPIN", else in "GUL".
    bool moved = false;
    zitemtree* homes[2] = {stripin, gul};
    std::vector<zitem*> filed[2];
    for (zitemtree* home : homes) {
        zitem* rules = nullptr;
        loose_rules_take(doc, home, &rules);
        for (zitem* chain : items_follow_chains(rules)) {
            const int to = stripin_hole_holding(doc, chain, 4) ? 0 : 1;
            moved = true;
            filed[to].push_back(chain);
        }
    }
    for (int h = 0; h < 2; ++h)
        for (zitem* chain : filed[h]) {
            rule_section_file(doc, homes[h], chain);
            itemlist_free(&chain);
        }
    return moved;
}
