// Conversion of older stripping-board sections into the current layout.

#include "kernel/tooling/strip_convert.h"
#include "kernel/core/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/current_context.h"
#include "kernel/model/document.h"
#include "kernel/model/undo_pools.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/model/section_build.h"
#include "kernel/tooling/board_pieces.h"
#include "kernel/tooling/tool_repeat.h"
#include "kernel/tooling/tool_sections.h"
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

// A conversion works on its document as the current one, and every change
// it makes goes into one undo step when the document records undo steps and
// no step is open yet; a step that ends without a change is dropped again.
// The previous document and view come back at the end.
class convert_scope {
public:
    explicit convert_scope(zdoc_tag* doc) : doc_(doc)
    {
        zview_tag* view = current_view_get();
        context_push(doc, view != nullptr && view->cur.doc == doc ? view : nullptr);
        zundojournal& j = doc->journal;
        recording_ = j.recording;
        if (j.step_open || j.step_limit < 1 || !j.enabled)
            return;
        undo_step_ensure(doc);
        opened_ = j.step_open != 0 && j.undo != nullptr;
    }
    ~convert_scope()
    {
        zundojournal& j = doc_->journal;
        if (opened_) {
            zundostep* step = j.undo;
            const zundoline* e = step != nullptr ? step->entries : nullptr;
            if (e != nullptr && e->next == nullptr && e->text == nullptr && !e->saved_value &&
                e->new_ranges == nullptr && e->old_ranges == nullptr)
                undoline_list_free(doc_, &step->entries);
            undo_step_end(doc_, false);
            j.recording = recording_;
        }
        context_pop();
    }
    convert_scope(const convert_scope&) = delete;
    convert_scope& operator=(const convert_scope&) = delete;

private:
    zdoc_tag* doc_;
    uint8_t recording_ = 0;
    bool opened_ = false;
};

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


// Whether the section's blank-padded name is the word.
bool section_name_is(const zitemtree* n, const char* word)
{
    char padded[SECTION_NAME_LEN + 1];
    std::snprintf(padded, sizeof padded, "%-10.10s", word);
    return std::memcmp(n->header->name, padded, SECTION_NAME_LEN) == 0;
}

// Removes a section from its parent, noted as a change.
void section_drop(zdoc_tag* doc, zitemtree* node)
{
    change_note_old_node(doc, node);
    itemtree_unlink(node);
    itemtree_free(&node);
}

// The section's own curve items of the rule type (directly in it).
bool holds_type_directly(zitemtree* section, int16_t a, int16_t b)
{
    bool found = false;
    section_entries_each(section, [&](zitemtree* n) {
        if (!n->header && n->item && is_curve(n->item) && (n->item->type == a || n->item->type == b)) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

// Every section below the node with its depth (the node's children at 1),
// parents before their children.
void sections_below(zitemtree* node, int depth, std::vector<std::pair<zitemtree*, int>>* out)
{
    section_entries_each(node, [&](zitemtree* n) {
        if (n->header && n->kind != TREE_PLACED) {
            out->push_back({n, depth});
            sections_below(n, depth + 1, out);
        }
        return true;
    });
}

bool is_below(const zitemtree* node, const zitemtree* ancestor)
{
    if (!ancestor)
        return false;
    for (const zitemtree* n = node; n; n = n->parent)
        if (n == ancestor)
            return true;
    return false;
}

bool boxes_meet(const zsize_tag& a, const zsize_tag& b, float tol)
{
    return a.xmin <= b.xmax + tol && b.xmin <= a.xmax + tol && a.ymin <= b.ymax + tol && b.ymin <= a.ymax + tol;
}

struct BoardLoop {
    Loop loop;
    char letter;   // 'F' frame, 'H' hole
    bool done;
};

// Whether the old section is the section of the loop: in its place (the
// fixed edge in "STRIPOUT:DIE", holes in "STRIPIN"), of its rule type, and
// with the loop's items where they are.
bool fstrip_loop_match(zdoc_tag* doc, zitemtree* old, const BoardLoop& l, const zsize_tag& fixed_box)
{
    const zsize_tag ob = old->extent;
    if (!boxes_meet(ob, l.loop.box, 0.005f))
        return false;
    const bool edge = l.letter == 'F' && reaches(l.loop.box, fixed_box, false);
    zitemtree* home = resolve(doc, edge ? ":FSTRIP:STRIPOUT:DIE" : ":FSTRIP:STRIPIN");
    const int16_t type = edge ? 175 : 176;
    if (!home || old->header->parent != home)
        return false;
    const bool in_geom = is_below(old, resolve(doc, ":FSTRIP:GEOM"));
    zitem* items = section_curve_list(old);
    zitem* typed = nullptr;
    bool only_type = true;
    while (items) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        if (it->kind == TLINE && it->type == type) {
            itemlist_append(&typed, it);
        } else {
            only_type = false;
            item_free(&it);
        }
    }
    bool ok = (only_type || in_geom) && typed != nullptr;
    if (ok) {
        ok = chain_match_xform(typed, &xform_identity, l.loop.items) &&
             chain_match_xform(l.loop.items, &xform_identity, typed);
    }
    itemlist_free(&typed);
    return ok;
}

// The "FSTRIP:GEOM" section, made at the board's last line plus 100 when
// missing; null when the lines run out.
zitemtree* fstrip_geom(zdoc_tag* doc, zitemtree* fstrip)
{
    if (zitemtree* g = resolve(doc, ":FSTRIP:GEOM"))
        return g;
    const int line = itemtree_last_line(fstrip) + 100;
    return line <= kLastLine ? section_add(doc, fstrip, "GEOM", line, 0) : nullptr;
}

// Copies the items into a new section "<prefix><n>" after the last line of
// GEOM's current "U%d" (n: that line / 100 + 1); nothing when no line is left.
void geom_u_keep(zdoc_tag* doc, zitemtree* geom, const char* prefix, const zitem* items)
{
    zitemtree* u = geom ? geom_u_section(doc, geom) : nullptr;
    if (!u)
        return;
    const int last = itemtree_last_line(u);
    if (last + 100 > kLastLine)
        return;
    char name[16];
    std::snprintf(name, sizeof name, "%s%d", prefix, (last + 100) / 100);
    items_put(doc, section_add(doc, u, name, last + 100, 0), items, 0);
}

// Keeps the items in "FSTRIP:GEOM"'s current "U%d" as a new "NL%d".
void fstrip_geom_keep(zdoc_tag* doc, zitemtree* fstrip, const zitem* items)
{
    geom_u_keep(doc, fstrip_geom(doc, fstrip), "NL", items);
}

// A new "H%d" of "FSTRIP:STRIPIN" holding the loop as rule type 176.
void stripin_hole_file(zdoc_tag* doc, zitemtree* stripin, const zitem* loop)
{
    char name[16];
    const int line = next_numbered_line(stripin, 'H', name, sizeof name);
    if (line <= kLastLine)
        items_put(doc, section_add(doc, stripin, name, line, 0), loop, 176);
}

// Rebuilds "FSTRIP:STRIPOUT:DIE" round a new fixed edge: its "MOD", "GEOM",
// "NAM", "RHOLE" and "HAN" stay, everything else goes.
void fixed_edge_rebuild(zdoc_tag* doc, zitemtree* fstrip, const zitem* loop)
{
    zitemtree* stripout = resolve(doc, ":FSTRIP:STRIPOUT");
    if (!stripout)
        stripout = section_add(doc, fstrip, "STRIPOUT", 100, 0);
    zitemtree* die = resolve(doc, ":FSTRIP:STRIPOUT:DIE");
    if (!die)
        die = section_add(doc, stripout, "DIE", 100, 0);
    std::vector<zitemtree*> entries;
    section_entries(die, true, &entries);
    for (zitemtree* n : entries) {
        if (n->header) {
            bool kept = false;
            for (const char* keep : {"MOD", "GEOM", "NAM", "RHOLE", "HAN"})
                kept = kept || section_name_is(n, keep);
            if (kept)
                continue;
        }
        section_drop(doc, n);
    }
    if (!section_find_line(die, 300))
        items_put(doc, section_add(doc, die, "FIXED", 300, 0), loop, 175);
}

// Modifier lines (rule type 180) kept in "FSTRIP:GEOM" are taken out: loose
// ones, and the tool sections (classes 700..799) that hold nothing but
// them, pusher clearances and alignment lines; other sections are searched
// inside.
void fgeom_modifiers_take(zdoc_tag* doc, zitemtree* section, zitem** taken)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* n : entries) {
        if (n->header) {
            if (n->kind == TREE_PLACED)
                continue;
            const int16_t c = n->header->sclass;
            if (c < 700 || c > 799) {
                fgeom_modifiers_take(doc, n, taken);
                continue;
            }
            zitem* items = section_curve_list(n);
            bool only = items != nullptr, any = false;
            for (const zitem* it = items; it; it = it->link) {
                only = only && (it->type == 190 || it->type == 203 || it->type == 180);
                any = any || it->type == 180;
            }
            if (only && any) {
                itemlist_concat(itemlist_extract_type(180, &items), taken);
                section_drop(doc, n);
            }
            itemlist_free(&items);
            continue;
        }
        if (n->item && n->item->kind == TLINE && n->item->type == 180) {
            zitem* c = item_copy(n->item);
            c->link = nullptr;
            itemlist_append(taken, c);
            section_drop(doc, n);
        }
    }
}

// One "M%d" section of class 1000 in "FSTRIP:MOD" per connected chain.
void fmod_sections_make(zdoc_tag* doc, zitem* lines)
{
    if (!lines)
        return;
    zitemtree* mod = fstrip_mod_section(doc);
    msgcode_clear();
    for (zitem* chain : items_follow_chains(lines)) {
        if (mod) {
            const int last = itemtree_last_line(mod);
            const int line = last >= 99 && last <= 32766 ? last + 1 : 100;
            if (line <= kLastLine) {
                char name[16];
                std::snprintf(name, sizeof name, "M%d", line);
                items_put(doc, section_add(doc, mod, name, line, 1000), chain, 0);
            }
        }
        itemlist_free(&chain);
    }
}

// The modifier step of both boards: "FSTRIP:GEOM"'s modifier lines become
// "FSTRIP:MOD" sections.
void fgeom_modifiers_file(zdoc_tag* doc)
{
    zitemtree* geom = resolve(doc, ":FSTRIP:GEOM");
    if (!geom)
        return;
    zitem* taken = nullptr;
    fgeom_modifiers_take(doc, geom, &taken);
    fmod_sections_make(doc, taken);
}

// A board that already has "STRIPIN": the sections of its edge and hole
// loops are kept where they match a loop of the board's rules; the others
// are removed and the loops left over are filed anew. True when a section
// had to go.
bool fstrip_loops_refile(zdoc_tag* doc, zitemtree* fstrip)
{
    zitem* all = nullptr;
    section_item_list(fstrip, &all);
    zitem* rules = nullptr;
    for (zitem* it = all; it; it = it->link) {
        if (is_curve(it) && (it->type == 175 || it->type == 176)) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append(&rules, c);
        }
    }
    while (all) {
        zitem* next = all->link;
        all->link = nullptr;
        all = next;
    }
    if (!rules)
        return false;
    itemlist_beziers_to_arcs(doc, &rules);
    zitem* open = nullptr;
    std::vector<BoardLoop> loops;
    for (Loop& l : board_loops(rules, &open))
        loops.push_back({l, l.frame ? 'F' : 'H', false});
    zsize_tag loops_box{};
    extent_init(&loops_box);
    for (const BoardLoop& l : loops)
        extent_union(&l.loop.box, &loops_box);
    zsize_tag fixed_box = loops_box;
    if (zitemtree* f = resolve(doc, ":FSTRIP:STRIPOUT:DIE:FIXED"))
        fixed_box = f->extent;
    else if (zitemtree* d = resolve(doc, ":FSTRIP:STRIPOUT:DIE"))
        fixed_box = d->extent;

    std::vector<std::pair<zitemtree*, int>> sections;
    sections_below(fstrip, 1, &sections);
    std::vector<zitemtree*> doomed;
    zitem* other = open;
    for (auto& [sec, depth] : sections) {
        if (!holds_type_directly(sec, 175, 176))
            continue;
        bool matched = false;
        for (BoardLoop& l : loops) {
            if (!l.done && fstrip_loop_match(doc, sec, l, fixed_box)) {
                l.done = true;
                matched = true;
                break;
            }
        }
        if (matched || depth == 1 || (depth == 2 && std::strncmp(sec->header->name, "STRIP", 5) == 0))
            continue;
        if (std::any_of(doomed.begin(), doomed.end(), [s = sec](zitemtree* d) { return is_below(s, d); }))
            continue;
        doomed.push_back(sec);
        zitem* items = section_curve_list(sec);
        itemlist_delete_type(175, &items);
        itemlist_delete_type(176, &items);
        itemlist_concat(items, &other);
    }
    const bool changed = !doomed.empty();
    if (changed) {
        for (zitemtree* d : doomed)
            section_drop(doc, d);
        zitemtree* stripin = resolve(doc, ":FSTRIP:STRIPIN");
        for (BoardLoop& l : loops) {
            if (l.done)
                continue;
            if (l.letter == 'F' && reaches(l.loop.box, loops_box, false))
                fixed_edge_rebuild(doc, fstrip, l.loop.items);
            else if (stripin)
                stripin_hole_file(doc, stripin, l.loop.items);
        }
        if (other)
            fstrip_geom_keep(doc, fstrip, other);
    }
    itemlist_free(&other);
    for (BoardLoop& l : loops)
        itemlist_free(&l.loop.items);
    return changed;
}
}  // namespace

bool fstrip_convert(zdoc_tag* doc)
{
    zitemtree* fstrip = resolve(doc, ":FSTRIP");
    if (!fstrip || !lines_in_range(fstrip))
        return false;
    convert_scope scope(doc);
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
        if (!resolve(doc, ":FSTRIP:STRIPOUT"))
            section_add(doc, fstrip, "STRIPOUT", 100, 0);
        const bool changed = fstrip_loops_refile(doc, fstrip);
        fgeom_modifiers_file(doc);
        return changed;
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
        geom_u_keep(doc, section_add(doc, fstrip, "GEOM", 300, 0), "NL", other);
        itemlist_free(&other);
    }
    fgeom_modifiers_file(doc);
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
        // The length the hole's loops keep of the items when they are
        // clipped to them.
        zitem* loops = section_curve_list(hole);
        zitem* kept = itemlist_copy(items);
        items_clip_by_chain_regions(loops, 0, 0, &kept);
        msgcode_clear();
        const float inside = itemlist_length(kept);
        itemlist_free(&kept);
        itemlist_free(&loops);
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

// Kinds of the units that move on the male board.
enum unit_kind : int {
    UNIT_NONE = 0,
    UNIT_BLOCK_ITEM = 3,
    UNIT_RULE_ITEM = 4,
    UNIT_TOOL_ITEM = 5,
    UNIT_AIR_ITEM = 6,
    UNIT_TOOL = 7,
    UNIT_BLOCK = 8,
    UNIT_BLOCK_PIN = 9,
    UNIT_PIN = 10,
    UNIT_RULE = 11,
};

// Homes of the walk.
enum { HOME_STRIPIN = 1, HOME_GUL = 2, HOME_AIRH = 3, HOME_GEOM = 4, HOME_GEOM_OTHER = 5 };

bool name_begins(const zitemtree* n, const char* word)
{
    return std::strncmp(n->header->name, word, std::strlen(word)) == 0;
}

// The unit kind of a section on an item's path, UNIT_NONE for no tool.
int section_unit_kind(const zitemtree* n)
{
    const int16_t c = n->header->sclass;
    if (name_begins(n, "BLK") || c == 950)
        return UNIT_BLOCK;
    if (c == 951)
        return UNIT_PIN;
    if (c == 952)
        return UNIT_BLOCK_PIN;
    // Rule sections of the current layout carry class 1000: they are units
    // too, so that a converted board stays as it is.
    if (c == 1000 && name_begins(n, "RULE"))
        return UNIT_RULE;
    if (c >= 700 && c <= 799) {
        if (name_begins(n, "PIN"))
            return UNIT_PIN;
        if (name_begins(n, "RULE"))
            return UNIT_RULE;
        return UNIT_TOOL;
    }
    return UNIT_NONE;
}

int item_unit_kind(const zitem* it)
{
    switch (it->type) {
    case 186: return UNIT_RULE_ITEM;
    case 184: return UNIT_BLOCK_ITEM;
    case 180:
    case 181:
    case 187: return UNIT_TOOL_ITEM;
    case 191: return UNIT_AIR_ITEM;
    default: return UNIT_NONE;
    }
}

struct SectionUnit {
    zitemtree* node;
    int kind;
};

struct ItemUnit {
    zitemtree* leaf;
    int kind;
    int home;
};

struct MaleWalk {
    std::vector<SectionUnit> sections;
    std::vector<ItemUnit> items;
};

// Walks the board depth first; path holds the sections entered since the
// home.
void male_walk(zitemtree* node, int level, int home, std::vector<zitemtree*>* path, MaleWalk* out)
{
    if (level > kWalkLevels)
        return;
    section_entries_each(node, [&](zitemtree* n) {
        if (n->header) {
            if (n->kind == TREE_PLACED)
                return true;
            int h = home;
            bool entered = false;
            if (home == 0) {
                if (section_name_is(n, "STRIPIN"))
                    h = HOME_STRIPIN;
                else if (section_name_is(n, "GUL"))
                    h = HOME_GUL;
                else if (section_name_is(n, "AIRH"))
                    h = HOME_AIRH;
                else if (section_name_is(n, "GEOM"))
                    h = HOME_GEOM;
                else if (name_begins(n, "GEOM"))
                    h = HOME_GEOM_OTHER;
                entered = h != 0;
            }
            if (!entered && h != 0)
                path->push_back(n);
            male_walk(n, level + 1, h, path, out);
            if (!entered && h != 0)
                path->pop_back();
            return true;
        }
        if (home == 0 || !n->item || n->item->kind != TLINE)
            return true;
        for (zitemtree* s : *path) {
            const int k = section_unit_kind(s);
            if (k == UNIT_NONE)
                continue;
            if (std::none_of(out->sections.begin(), out->sections.end(),
                             [s](const SectionUnit& u) { return u.node == s; }))
                out->sections.push_back({s, k});
            return true;
        }
        const int k = item_unit_kind(n->item);
        if (k != UNIT_NONE)
            out->items.push_back({n, k, home});
        return true;
    });
}

// Open block and air-hole chains are where the conversion files them when
// they already lie in a "GEOM" home: such items stay (marked in keep), so
// that a converted board is left as it is. The chains are followed among
// the home's items of each kind.
void geom_open_chains_keep(const std::vector<ItemUnit>& items, std::vector<bool>* keep)
{
    keep->assign(items.size(), false);
    auto same_ends = [](const zitem* a, const zitem* b) {
        zcoord_tag as{}, ae{}, bs{}, be{};
        item_end_points(a, &as, &ae);
        item_end_points(b, &bs, &be);
        auto near = [](const zcoord_tag& p, const zcoord_tag& q) { return std::hypot(p.x - q.x, p.y - q.y) <= 1e-4f; };
        return (near(as, bs) && near(ae, be)) || (near(as, be) && near(ae, bs));
    };
    for (int kind : {UNIT_BLOCK_ITEM, UNIT_AIR_ITEM}) {
        std::vector<size_t> units;
        zitem* copies = nullptr;
        for (size_t i = 0; i < items.size(); ++i) {
            const ItemUnit& u = items[i];
            if (u.kind != kind || (u.home != HOME_GEOM && u.home != HOME_GEOM_OTHER))
                continue;
            zitem* c = item_copy(u.leaf->item);
            c->link = nullptr;
            itemlist_append(&copies, c);
            units.push_back(i);
        }
        for (zitem* chain : items_follow_chains(copies)) {
            if (!chain_closed(chain)) {
                for (size_t i : units)
                    for (const zitem* it = chain; it && !(*keep)[i]; it = it->link)
                        (*keep)[i] = same_ends(items[i].leaf->item, it);
            }
            itemlist_free(&chain);
        }
    }
}

// The line and number of a new section under the parent: its last line plus
// 1 while that lies in 99..32766, else 100.
int next_section_line(zitemtree* parent)
{
    const int last = itemtree_last_line(parent);
    return last >= 99 && last <= 32766 ? last + 1 : 100;
}

// The lower stripping hole holding the outline of a unit.
bool unit_in_hole(zdoc_tag* doc, const zitem* outline, int mode)
{
    return outline && stripin_hole_holding(doc, outline, mode) != nullptr;
}

// Class-1000 sub-sections of a block become its pins: "PIN<line>" of class
// 952 at the same line.
void blk_pins_rename(zdoc_tag* doc, zitemtree* block)
{
    std::vector<zitemtree*> entries;
    section_entries(block, true, &entries);
    for (zitemtree* n : entries) {
        if (!n->header || n->kind == TREE_PLACED || n->header->sclass != 1000)
            continue;
        change_note_old_node(doc, n);
        char name[SECTION_NAME_LEN + 1];
        std::snprintf(name, sizeof name, "PIN%d", static_cast<int>(n->first));
        char padded[SECTION_NAME_LEN + 1];
        std::snprintf(padded, sizeof padded, "%-10.10s", name);
        std::memcpy(n->header->name, padded, SECTION_NAME_LEN);
        n->header->sclass = 952;
        change_note_new_node(doc, n);
    }
}

// Moves a section unit under the target with the name of its kind.
void section_unit_move(zdoc_tag* doc, zitemtree* n, int kind, zitemtree* target)
{
    const int line = next_section_line(target);
    if (line > kLastLine)
        return;
    static const char* const prefixes[] = {"GT", "BLK", "BPIN", "PIN", "RULE"};
    char name[SECTION_NAME_LEN + 1];
    text_format(name, sizeof name, "%s%d", prefixes[kind - UNIT_TOOL], line);
    change_note_old_node(doc, n);
    itemtree_unlink(n);
    int16_t cls = n->header->sclass;
    if (cls == 0)
        cls = 1000;
    else if (cls == 951)
        cls = 700;
    else if (cls == 950) {
        cls = 1000;
        std::vector<zitemtree*> entries;
        section_entries(n, true, &entries);
        for (zitemtree* c : entries)
            if (c->header && section_name_is(c, "G"))
                c->header->sclass = 950;
    }
    section_name_insert(n, name, line, target);
    n->header->sclass = cls;
    change_note_new_node(doc, n);
}

// Files the chains of the items (consumed) under the parent: sections named
// by the prefix and class, blocks and air holes closed and turned
// counter-clockwise (a block inside a "BLK" at line 100), open ones handed
// back; tool lines whose outline lies in no hole go to "GUL" instead.
void mstrip_sections_file(zdoc_tag* doc, zitem* items, zitemtree* parent, int kind, zitemtree* gul, zitem** open)
{
    for (zitem* chain : items_follow_chains(items)) {
        const bool closing = kind == UNIT_BLOCK_ITEM || kind == UNIT_AIR_ITEM;
        if (closing && !chain_closed(chain)) {
            itemlist_concat(chain, open);
            continue;
        }
        if (closing && path_signed_area(chain) < 0.0)
            chain_reverse(&chain);
        zitemtree* home = parent;
        if (kind == UNIT_TOOL_ITEM) {
            zitem* outline = chain_stadium(chain, 0.1f);
            if (!unit_in_hole(doc, outline ? outline : chain, 5) && gul)
                home = gul;
            itemlist_free(&outline);
        }
        const int line = kind == UNIT_AIR_ITEM ? 0 : next_section_line(home);
        char name[16];
        if (kind == UNIT_AIR_ITEM) {
            const int at = next_numbered_line(home, 'H', name, sizeof name);
            if (at <= kLastLine)
                items_put(doc, section_add(doc, home, name, at, 953), chain, 0);
        } else if (line <= kLastLine) {
            const char* prefix = kind == UNIT_BLOCK_ITEM ? "BLK" : kind == UNIT_RULE_ITEM ? "RULE" : "GT";
            std::snprintf(name, sizeof name, "%s%d", prefix, line);
            zitemtree* s = section_add(doc, home, name, line, kind == UNIT_TOOL_ITEM ? 700 : 1000);
            if (kind == UNIT_BLOCK_ITEM)
                s = section_add(doc, s, "BLK", 100, 950);
            items_put(doc, s, chain, 0);
        }
        itemlist_free(&chain);
    }
}

// Block pins (class 952) at the top of the section go into the block whose
// outline holds their box's centre, as "PIN<n>".
void pins_into_blocks(zdoc_tag* doc, zitemtree* section)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* pin : entries) {
        if (!pin->header || pin->kind == TREE_PLACED || pin->header->sclass != 952)
            continue;
        const zcoord_tag c{(pin->extent.xmin + pin->extent.xmax) / 2, (pin->extent.ymin + pin->extent.ymax) / 2};
        for (zitemtree* blk : entries) {
            if (blk == pin || !blk->header || !name_begins(blk, "BLK"))
                continue;
            zitem* outline = section_curves_kept(blk, [](const zitem* it) { return it->type == 184; });
            const zsize_tag b = list_box(outline);
            bool inside = outline && c.x > b.xmin && c.x < b.xmax && c.y > b.ymin && c.y < b.ymax;
            if (inside) {
                zitemtree* tree = nullptr;
                section_build(doc, outline, 0, &tree);
                outline = nullptr;
                msgcode_clear();
                inside = tree && itemtree_locate_point_tol(&c, tree, 0.005f) == LOCATE_INSIDE;
                itemtree_free(&tree);
            }
            itemlist_free(&outline);
            if (!inside)
                continue;
            const int line = itemtree_last_line(blk) + 1;
            if (line > kLastLine)
                break;
            char name[16];
            std::snprintf(name, sizeof name, "PIN%d", line);
            change_note_old_node(doc, pin);
            itemtree_unlink(pin);
            section_name_insert(pin, name, line, blk);
            pin->header->sclass = 952;
            change_note_new_node(doc, pin);
            break;
        }
    }
}

// Deletes the sub-sections of the section whose trees hold nothing.
void sections_drop_empty(zdoc_tag* doc, zitemtree* section)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* n : entries) {
        if (!n->header || n->kind == TREE_PLACED)
            continue;
        zitem* items = nullptr;
        section_item_list(n, &items);
        bool empty = true;
        for (zitem* it = items; it; it = it->link)
            empty = empty && it->kind == TSECTION;
        while (items) {
            zitem* next = items->link;
            items->link = nullptr;
            items = next;
        }
        if (empty)
            section_drop(doc, n);
    }
}

}  // namespace

bool mstrip_convert(zdoc_tag* doc)
{
    zitemtree* mstrip = resolve(doc, ":MSTRIP");
    if (!mstrip || !lines_in_range(mstrip) || section_depth(mstrip) > kWalkLevels + 1)
        return false;
    convert_scope scope(doc);
    zitemtree* stripout = home_section(doc, mstrip, "STRIPOUT");
    zitemtree* gul = stripout ? home_section(doc, stripout, "GUL") : nullptr;
    zitemtree* stripin = home_section(doc, mstrip, "STRIPIN");
    zitemtree* geom = home_section(doc, mstrip, "GEOM");
    zitemtree* airh = home_section(doc, mstrip, "AIRH");
    if (!gul || !stripin || !airh)
        return false;
    sections_drop_empty(doc, stripin);
    sections_drop_empty(doc, gul);

    // Every unit that may move, found before anything moves.
    MaleWalk walk;
    std::vector<zitemtree*> path;
    male_walk(mstrip, 1, 0, &path, &walk);

    bool moved = false;
    for (const SectionUnit& u : walk.sections) {
        zitem* items = section_curve_list(u.node);
        zitem* outline = tool_outline(items, 0.1f, 0.0f);
        const bool in_hole = unit_in_hole(doc, outline ? outline : items, u.kind);
        itemlist_free(&outline);
        itemlist_free(&items);
        zitemtree* target = in_hole ? stripin : gul;
        if (u.node->header->parent == target) {
            if (u.kind == UNIT_BLOCK)
                blk_pins_rename(doc, u.node);
            continue;
        }
        section_unit_move(doc, u.node, u.kind, target);
        moved = true;
    }
    // Single items: rules and blocks by home, tool items, air holes.
    zitem* rules[2] = {nullptr, nullptr};
    zitem* blocks[2] = {nullptr, nullptr};
    zitem* tools = nullptr;
    zitem* air = nullptr;
    std::vector<bool> keep;
    geom_open_chains_keep(walk.items, &keep);
    for (size_t i = 0; i < walk.items.size(); ++i) {
        const ItemUnit& u = walk.items[i];
        if (keep[i])
            continue;
        zitem* c = item_copy(u.leaf->item);
        c->link = nullptr;
        if (u.kind == UNIT_AIR_ITEM) {
            // Air holes already under "AIRH" (loose or in their "H%d") stay.
            if (is_below(u.leaf, airh)) {
                item_free(&c);
                continue;
            }
            itemlist_append(&air, c);
        } else {
            zitem* outline = chain_stadium(c, 0.1f);
            const int h = unit_in_hole(doc, outline ? outline : c, u.kind) ? 0 : 1;
            itemlist_free(&outline);
            if (u.kind == UNIT_RULE_ITEM)
                itemlist_append(&rules[h], c);
            else if (u.kind == UNIT_BLOCK_ITEM)
                itemlist_append(&blocks[h], c);
            else
                itemlist_append(&tools, c);
        }
        zitemtree* leaf = u.leaf;
        section_drop(doc, leaf);
        moved = true;
    }
    sections_drop_empty(doc, stripin);
    sections_drop_empty(doc, gul);
    zitem* open = nullptr;
    zitemtree* homes[2] = {stripin, gul};
    for (int h = 0; h < 2; ++h) {
        mstrip_sections_file(doc, rules[h], homes[h], UNIT_RULE_ITEM, gul, &open);
        mstrip_sections_file(doc, blocks[h], homes[h], UNIT_BLOCK_ITEM, gul, &open);
    }
    fmod_sections_make(doc, itemlist_extract_type(180, &tools));
    mstrip_sections_file(doc, tools, stripin, UNIT_TOOL_ITEM, gul, &open);
    mstrip_sections_file(doc, air, airh, UNIT_AIR_ITEM, gul, &open);
    if (open && geom)
        geom_u_keep(doc, geom, "G", open);
    itemlist_free(&open);
    pins_into_blocks(doc, stripin);
    pins_into_blocks(doc, gul);
    return moved;
}
