// Output path records with their pool, lists sorted by tool, and the
// code-groups table of an output build with its chain markers.

#include "kernel/contour/output_paths.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

// Head of the free list, linked through the records' own next field. Released records wait here
// for outpath_new.
zoutpath* outpath_pool = nullptr;

constexpr int16_t marker_pointage = 101;

// Cuts the list into runs whose items meet end to start within 0.005.
zitem* run_cut(zitem** list)
{
    // The list must not be empty, since its first item is read at once. The run holds at least
    // that item, and the list head moves on to the item after the run.
    zitem* run = *list;
    zitem* cur = run;
    while (cur->link != nullptr) {
        zcoord_tag e = item_end_point_val(cur), s = item_start_point_val(cur->link);
        if (!point_same(&e, &s))
            break;
        cur = cur->link;
    }
    *list = cur->link;
    cur->link = nullptr;
    return run;
}

// The run replaced by its closed outline of the width; its line items go to
// the result.
void outline_to(zitem* run, float width, zitem** result)
{
    // Half the width goes to either side, so a width of 0.1 offsets the run by 0.05.
    chain_offset_band(0.5f * width, &run);
    while (run != nullptr) {
        zitem* it = run;
        run = it->link;
        // The item is detached first, so that joining it to the result does not carry the rest of
        // the run along.
        it->link = nullptr;
        if (it->kind == TLINE)
            itemlist_concat(it, result);
        else
            item_free(&it);
    }
}

}  // namespace

zoutpath* outpath_new()
{
    zoutpath* p = outpath_pool;
    if (p == nullptr)
        p = new zoutpath{};
    else
        outpath_pool = p->next;
    // A reused record still holds its old tool, values and sequencing fields: one released with
    // tool 7 comes back with tool 7. The builders below therefore set the tool fields and the
    // reversible flag themselves.
    p->chain = nullptr;
    p->zero_pointage = 0;
    p->next = nullptr;
    p->joined = nullptr;
    return p;
}

zoutpath* outpath_from_chain(zitem* chain)
{
    zoutpath* p = outpath_new();
    p->chain = chain;
    p->tool = 0;
    p->tool_value1 = 0;
    p->tool_value2 = 0;
    p->reversible = 0;
    p->zero_pointage = 0;
    return p;
}

zoutpath* outpath_from_items(const zouttooltable* tools, zitem* chain)
{
    zoutpath* p = outpath_new();
    p->chain = chain;
    p->reversible = 0;
    int32_t tool = 0;
    if (chain != nullptr && chain->kind == TLINE) {
        p->zero_pointage = chain->pointage == 0 ? 1 : 0;
        tool = chain->subtype;
    } else {
        p->zero_pointage = 1;
    }
    p->tool = tool;
    p->tool_value1 = 0;
    p->tool_value2 = 0;
    // Tool numbers count from 1, so tool 3 reads entry 2. Tool 0 and numbers above the count keep
    // both values at 0.
    if (tools != nullptr && tools->tools != nullptr && tool > 0 && tool <= tools->count) {
        p->tool_value1 = tools->tools[tool - 1].value1;
        p->tool_value2 = tools->tools[tool - 1].value2;
    }
    return p;
}

void outpath_append_items(const zouttooltable* tools, zitem** chain, zoutpath** list)
{
    // The record now owns the items, so the caller's pointer is cleared next. An empty chain still
    // adds a record, with tool 0 and zero pointage 1.
    outpathlist_append(outpath_from_items(tools, *chain), list);
    *chain = nullptr;
}

zoutpath* outpathlist_append(zoutpath* path, zoutpath** list)
{
    zoutpath** slot = list;
    while (*slot != nullptr)
        slot = &(*slot)->next;
    *slot = path;
    return path;
}

void outpath_release(zoutpath** path)
{
    if (*path == nullptr)
        return;
    (*path)->next = outpath_pool;
    outpath_pool = *path;
    *path = nullptr;
}

void outpathlist_free(zoutpath** list)
{
    while (*list != nullptr) {
        // The head must move on before the release, because the release reuses the next link for
        // the pool. The chain is freed here since the release does not do it.
        zoutpath* p = *list;
        *list = p->next;
        itemlist_free(&p->chain);
        outpath_release(&p);
    }
}

// Relinks neighbours until a pass makes no exchange. Tools 3, 1, 2 become 1, 3, 2 and then 1, 2, 3
// within the first pass; a second pass confirms it.
void outpathlist_sort_by_tool(zoutpath** list)
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (zoutpath** slot = list; *slot != nullptr && (*slot)->next != nullptr; slot = &(*slot)->next) {
            zoutpath* a = *slot;
            zoutpath* b = a->next;
            // The strict comparison keeps equal tools in order and lets the loop end; with <= two
            // equal tools would be exchanged for ever.
            if (b->tool < a->tool) {
                a->next = b->next;
                b->next = a;
                *slot = b;
                swapped = true;
            }
        }
    }
}

// Works on a copy, so the caller's chain stays as it is. The copy is cut into connected runs, and
// each is outlined by its own length and end gap. An empty chain gives null.
zitem* codegroup_marker(const zitem* chain, float width)
{
    zitem* copy = itemlist_copy(chain);
    zitem* result = nullptr;
    while (copy != nullptr) {
        zitem* run = run_cut(&copy);
        const float length = itemlist_length(run);
        zcoord_tag s, e;
        chain_end_points(run, &s, &e);
        const float gap = point_dist(s.x, s.y, e.x, e.y);
        for (zitem* it = run; it != nullptr; it = it->link)
            it->pointage = 0;
        // A run this short gives no usable direction to offset along. It gets a fixed square of
        // side 0.1 with a corner at its start, whatever the width, and its own line items are kept
        // beside the square.
        if (length < geom_tol) {
            const zcoord_tag p2{s.x, s.y + 0.1f}, p3{s.x + 0.1f, s.y + 0.1f}, p4{s.x + 0.1f, s.y};
            itemlist_concat(itemlist_new_quad(&s, &p2, &p3, &p4), &result);
            while (run != nullptr) {
                zitem* it = run;
                run = it->link;
                it->link = nullptr;
                if (it->kind == TLINE)
                    itemlist_concat(it, &result);
                else
                    item_free(&it);
            }
            continue;
        }
        // A closed or nearly closed run is split halfway and its two halves are outlined
        // separately. For a closed square of side 1 and width 0.1, the gap 0 is below both 1.6 and
        // 0.2.
        if (gap < 0.4f * length && gap < 2.0f * width) {
            zcoord_tag half;
            zitem* walk = run;
            float left = 0.5f * length;
            // Finds the item holding the halfway point, with left as the distance still to go on
            // it. In the square of side 1, left falls from 2 to 1 and the walk stops on the second
            // side, whose end is the split point.
            while (walk->link != nullptr && item_length(walk) < left) {
                left -= item_length(walk);
                walk = walk->link;
            }
            if (walk->kind == TLINE)
                seg_point_at(&item_as_line(walk)->seg, left, &half);
            else
                half = item_end_point_val(walk);
            zitem* second = chain_split_at_point(&half, &run);
            if (second != nullptr)
                outline_to(second, width, &result);
        }
        // Takes the first half after a split, or the whole run when it was not split.
        if (run != nullptr)
            outline_to(run, width, &result);
    }
    for (zitem* it = result; it != nullptr; it = it->link) {
        it->type = 0;
        it->pointage = marker_pointage;
        it->subtype = 0;
    }
    return result;
}

// Owns the chain from here on: it is either stored in the table or freed, so the caller must not
// use it afterwards.
void codegroups_add_chain(int32_t code, zitem* chain, zcodegroups* table)
{
    if (table == nullptr) {
        itemlist_free(&chain);
        return;
    }
    int found = -1;
    for (int i = 0; i < table->count; ++i)
        if (table->entries[static_cast<size_t>(i)].code == code)
            found = i;
    if (code != 38 && code != 39 && code != 40 && chain != nullptr) {
        // Size here means width plus height. An extent of 60 by 40 gives 100, so a closed chain
        // with a 12 by 7 box (19) gets a marker and one of 12 by 8 (20) does not. An extent below
        // 0.1 is replaced by 100.
        float ref = (table->extent.xmax - table->extent.xmin) + (table->extent.ymax - table->extent.ymin);
        if (ref < 0.1f)
            ref = 100.0f;
        zsize_tag box;
        itemlist_extent(chain, &box);
        const float size = (box.xmax - box.xmin) + (box.ymax - box.ymin);
        zcoord_tag s, e;
        chain_end_points(chain, &s, &e);
        if (size < 0.2f * ref || std::fabs(s.x - e.x) > geom_tol || std::fabs(s.y - e.y) > geom_tol) {
            zitem* marker = codegroup_marker(chain, 0.1f);
            if (marker == nullptr) {
                // Without a marker the chain's own items are restyled instead, with pointage 100
                // where marker items have 101.
                for (zitem* it = chain; it != nullptr; it = it->link) {
                    it->type = 0;
                    it->pointage = 100;
                    it->subtype = 0;
                }
            } else {
                itemlist_concat(marker, &chain);
            }
        }
    }
    // Handled before the capacity test, so a full table still accepts chains for the codes it
    // already holds.
    if (found >= 0) {
        itemlist_concat(chain, &table->entries[static_cast<size_t>(found)].chain);
        return;
    }
    if (table->count >= codegroups_max) {
        itemlist_free(&chain);
        return;
    }
    table->entries[static_cast<size_t>(table->count)] = {code, chain};
    ++table->count;
}

namespace {

// The first node of the section's own lines, in line order, that places the
// design (sub-sections are not entered).
const zitemtree* first_placement_of(const zitemtree* node, const zdoc_tag* design, bool top)
{
    if (node == nullptr || node->kind == TREE_LEAF)
        return nullptr;
    if (node->kind == TREE_PLACED)
        return node->header->placement != nullptr && node->header->placement->doc == design ? node : nullptr;
    // A header below the top marks a sub-section, which is skipped. The top node is exempt because
    // it is the section being searched.
    if (!top && node->header != nullptr)
        return nullptr;
    if (const zitemtree* hit = first_placement_of(node->left, design, false))
        return hit;
    return first_placement_of(node->right, design, false);
}

}  // namespace

void codegroups_add_placed(zdoc_tag* layout, zdoc_tag* doc, int32_t code, zitem* chain, zcodegroups* table)
{
    if (table == nullptr) {
        itemlist_free(&chain);
        return;
    }
    // A chain of the layout itself is already in its coordinates. If the layout has no "L1" or the
    // design is not placed there, the chain is added without being moved.
    if (layout != nullptr && doc != nullptr && layout != doc && layout->root != nullptr) {
        const zitemtree* l1 = section_find_child(layout, layout->root, "L1");
        const zitemtree* placed = first_placement_of(l1, doc, true);
        if (placed != nullptr)
            itemlist_transform(&placed->header->placement->xform, chain);
    }
    // Added after the transform, so that the size test and the 0.1 marker width are measured in
    // the layout's coordinates.
    codegroups_add_chain(code, chain, table);
}

void codegroups_free(zcodegroups* table)
{
    for (int i = 0; i < table->count; ++i)
        itemlist_free(&table->entries[static_cast<size_t>(i)].chain);
    table->count = 0;
}

void split_section_name(int number, char out[11])
{
    char text[16];
    std::snprintf(text, sizeof text, "SPLIT%d", number);
    std::memset(out, ' ', 10);
    // Copies at most 10 characters over the blanks: 12 gives "SPLIT12" and three blanks, while
    // 123456 is cut to "SPLIT12345".
    const size_t n = std::min<size_t>(std::strlen(text), 10);
    std::memcpy(out, text, n);
    out[10] = '\0';
}
