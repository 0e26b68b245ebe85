// Die splits of a ready-made die section: a scan of each split collects its
// lines into chains between section boundaries; chains under "EDGE"/"HOLE"
// sub-sections become board edges and edge holes, the others tool paths.

#include "kernel/output/die_splits.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/contour/output_paths.h"
#include "kernel/output/output_section.h"
#include "kernel/output/path_sections.h"

namespace {

// A table row holds its chain until edge_sections_make frees it or hands it to section_build;
// number is the value after the E in the section name.
struct edgeentry {
    zitem* chain;
    int16_t number;
};

struct edgetable {
    int count = 0;
    edgeentry entries[die_edges_max];
};

// The diameter of the last tool of the code; false when no tool has it.
bool tool_diameter(const zdietools* tools, int code, float* diameter)
{
    bool found = false;
    if (tools == nullptr)
        return false;
    for (int i = 0; i < tools->count && i < dietools_max; ++i)
        if (tools->tools[static_cast<size_t>(i)].code == code) {
            *diameter = tools->tools[static_cast<size_t>(i)].diameter;
            found = true;
        }
    return found;
}

// The kind is tested first, so the line cast is reached for TLINE items alone. Larger circles fit
// too: radius 3 passes for diameter 6 but not for 6.5.
bool circle_fits(const zitem* it, float diameter)
{
    return it->kind == TLINE && item_is_circle(it) && 2.0f * item_as_line(it)->seg.radius >= diameter - geom_tol;
}

// Working state of one split. collect_circles must run before collect_chains, because
// close_pending looks for start holes in circles while the chains are still being gathered.
struct split_run {
    zdoc_tag* doc;
    const zdietools* tools;
    zcodegroups* groups;
    zitem* circles = nullptr;       // copies of the split's tool rules
    zitem* pending = nullptr;
    zitem* pending_tail = nullptr;
    // Edge number of the section being scanned, or -1 when it is neither an edge nor a hole, which
    // sends its chains to paths.
    int edge_number = -1;
    bool edge_is_edge = false;
    zoutpath* paths = nullptr;
    edgetable edges{}, holes{};

    // Takes over the chain. A full table frees it and sets the message code, which also stops the
    // caller's loop before the next split.
    void table_add(edgetable* t, zitem* chain)
    {
        if (t->count >= die_edges_max) {
            msgcode_set("UILSPA");
            itemlist_free(&chain);
            return;
        }
        // The cast cannot overflow: after a four-letter prefix and one more character, at most
        // four digits fit in the name, so the number stays at or below 9999.
        t->entries[t->count++] = {chain, static_cast<int16_t>(edge_number)};
    }

    // Finishes the gathered chain: reads its tool data, turns it towards a start hole if its code
    // belongs to a tool, then files it as a path, an edge or a hole. With nothing pending it does
    // nothing, so consecutive boundaries are harmless.
    void close_pending()
    {
        zitem* chain = pending;
        pending = pending_tail = nullptr;
        if (chain == nullptr)
            return;
        // Tool, code and pointage come from the first item and stand for the whole chain; they
        // must be read before the loop below clears two of them.
        const int tool = chain->subtype;
        const int code = chain->type;
        const uint8_t zero = chain->pointage == 0 ? 1 : 0;
        for (zitem* it = chain; it != nullptr; it = it->link) {
            it->pointage = 0;
            it->subtype = 0;
        }
        uint8_t reversible = 0;
        float diameter = 0;
        if (tool_diameter(tools, code, &diameter)) {
            zcoord_tag s, e, centre;
            chain_end_points(chain, &s, &e);
            if (start_hole_at_point(s, diameter, circles)) {
                // The chain already begins at a hole. A second hole at its end means cutting may
                // start from either side.
                reversible = start_hole_at_point(e, diameter, circles) ? 1 : 0;
            } else if (start_hole_at_point(e, diameter, circles)) {
                chain_reverse(&chain);
            } else if (start_hole_on_chain(chain, diameter, circles, &centre)) {
                // The hole lies along the chain, so it is cut there and the first part reversed. A
                // rule from 0 to 20 with a hole at 8 becomes 8 to 0 followed by 8 to 20, both
                // parts starting at the hole.
                zitem* rest = nullptr;
                chain_split_at_nearest(&chain, centre, &rest);
                chain_reverse(&chain);
                itemlist_concat(rest, &chain);
            } else {
                // The group gets a copy because the chain itself still goes on to a path or a
                // table.
                codegroups_add_chain(11, itemlist_copy(chain), groups);
            }
        }
        if (edge_number == -1) {
            zoutpath* p = outpath_from_chain(chain);
            p->tool = tool;
            p->tool_value1 = 1;
            p->reversible = reversible;
            p->zero_pointage = zero;
            outpathlist_append(p, &paths);
            return;
        }
        table_add(edge_is_edge ? &edges : &holes, chain);
    }

    void collect_circles(zitemtree* split)
    {
        zitem* tail = nullptr;
        zscandata* scan = nullptr;
        scan_start_section(doc, split, nullptr, geom_tol, xform_identity, &scan);
        while (scan != nullptr) {
            zitem* item = nullptr;
            if (scan_next(&scan, &item) == nullptr || item == nullptr)
                break;
            float d = 0;
            // Straight rules with a tool code are gathered here as well; circle_fits drops them
            // when the holes are searched.
            if (item->kind == TLINE && tool_diameter(tools, item->type, &d))
                itemlist_append_tail(item_copy(item), &circles, &tail);
            if (item->kind == TSECTION || item->kind == TNULL)
                item_free(&item);
        }
        scan_end(&scan);
    }

    // Joins successive lines into one chain until a section or null item arrives. Items of other
    // kinds are skipped without breaking the chain.
    void collect_chains(zitemtree* split)
    {
        zscandata* scan = nullptr;
        scan_start_section(doc, split, nullptr, geom_tol, xform_identity, &scan);
        while (scan != nullptr) {
            zitem* item = nullptr;
            if (scan_next(&scan, &item) == nullptr || item == nullptr)
                break;
            if (item->kind == TSECTION || item->kind == TNULL) {
                // Close before reading the new name: the pending chain belongs to the section it
                // was gathered in and needs the old edge_number. A null item ends the chain but
                // leaves that number in force.
                close_pending();
                if (item->kind == TSECTION) {
                    const char* name = item_as_section(item)->name;
                    edge_number = section_name_number(name, "EDGE", 'E');
                    edge_is_edge = edge_number != -1;
                    if (edge_number == -1)
                        edge_number = section_name_number(name, "HOLE", 'E');
                }
                item_free(&item);
                continue;
            }
            if (item->kind == TLINE)
                itemlist_append_tail(item_copy(item), &pending, &pending_tail);
        }
        scan_end(&scan);
        // The last chain has no boundary after it, so it is closed here.
        close_pending();
    }
};

bool edge_kept(int number, bool split_flag, int32_t mask)
{
    if (split_flag || number == 0)
        return true;
    // Example: mask 5 is 4 + 1, so edges 1 and 4 stay while 3 and 5 go.
    const int bit = number == 1 ? 4 : number == 3 ? 8 : number == 4 ? 1 : 2;
    return (mask & bit) != 0;
}

// Empties the table into a container section. Names use the place in the table, while orders
// advance only for sections really made: if the second of three edges is masked out, the others
// are named EDGE1... and EDGE3... at 100 and 200.
void edge_sections_make(zdoc_tag* doc, edgetable* t, const char* container_name, const char* prefix, int line,
                        zitemtree* parent, bool split_flag, int32_t mask)
{
    zitemtree* container = section_node_new(container_name);
    int order = 100;
    for (int i = 0; i < t->count; ++i) {
        edgeentry& e = t->entries[i];
        if (!edge_kept(e.number, split_flag, mask) || order > LINE_LAST) {
            itemlist_free(&e.chain);
            continue;
        }
        zitemtree* node = nullptr;
        section_build(doc, e.chain, 0, &node);
        // The table gives up the chain here, whether or not a node came back.
        e.chain = nullptr;
        if (node == nullptr)
            continue;
        char name[24];
        std::snprintf(name, sizeof name, "%s%dE%d", prefix, i + 1, e.number);
        section_name_insert(node, name, order, container);
        node->header->sclass = e.number;
        order += 100;
    }
    t->count = 0;
    // The container is inserted even when the mask removed all its entries, leaving an empty
    // section.
    section_name_insert(container, container_name, line, parent);
}

}  // namespace

int section_name_number(const char* name10, const char* prefix, char letter)
{
    const size_t n = std::strlen(prefix);
    if (n >= 10 || std::strncmp(name10, prefix, n) != 0)
        return -1;
    int at = -1;
    // The search starts one past the character after the prefix, so the E inside EDGE or HOLE is
    // not taken. In "EDGE1E2" the letter is found at position 5 and the value is 2; a letter
    // without digits gives 0.
    for (size_t i = n + 1; i < 10; ++i)
        if (name10[i] == letter)
            at = static_cast<int>(i);
    if (at < 0)
        return -1;
    int value = 0;
    for (int i = at + 1; i < 10 && name10[i] >= '0' && name10[i] <= '9'; ++i)
        value = value * 10 + (name10[i] - '0');
    return value;
}

bool start_hole_at_point(const zcoord_tag& point, float diameter, const zitem* circles)
{
    for (const zitem* it = circles; it != nullptr; it = it->link) {
        if (!circle_fits(it, diameter))
            continue;
        zsize_tag box;
        item_extent(const_cast<zitem*>(it), &box);
        if (point.x < box.xmin - geom_tol || point.x > box.xmax + geom_tol || point.y < box.ymin - geom_tol ||
            point.y > box.ymax + geom_tol)
            continue;
        const zgeomline_tag& g = item_as_line(it)->seg;
        // For a radius of 3 the point must be nearer than 0.6 to the centre.
        if (point_dist(g.centre.x, g.centre.y, point.x, point.y) < 0.2f * g.radius)
            return true;
    }
    return false;
}

// The search runs on after a match, so a later circle replaces an earlier one. centre is left
// untouched when the result is false.
bool start_hole_on_chain(const zitem* chain, float diameter, const zitem* circles, zcoord_tag* centre)
{
    zsize_tag area;
    itemlist_extent(const_cast<zitem*>(chain), &area);
    bool found = false;
    for (const zitem* it = circles; it != nullptr; it = it->link) {
        if (!circle_fits(it, diameter))
            continue;
        zsize_tag box;
        item_extent(const_cast<zitem*>(it), &box);
        if (box.xmax < area.xmin || box.xmin > area.xmax || box.ymax < area.ymin || box.ymin > area.ymax)
            continue;
        const zgeomline_tag& g = item_as_line(it)->seg;
        if (itemlist_min_dist(&g.centre, chain) < 0.2f * g.radius) {
            *centre = g.centre;
            found = true;
        }
    }
    return found;
}

void chain_split_at_nearest(zitem** chain, const zcoord_tag& p, zitem** rest)
{
    *rest = nullptr;
    zitem* best = nullptr;
    zitem* before = nullptr;
    zitem* prev = nullptr;
    float best_dist = 1e10f, best_along = 0;
    for (zitem* it = *chain; it != nullptr; prev = it, it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 1e10f;
        item_nearest_point(&p, it, &foot, &along, &d);
        // The strict comparison keeps the earlier item on equal distances, so a point on a joint
        // normally cuts behind the first of the two items.
        if (d < best_dist) {
            best_dist = d;
            best_along = along;
            best = it;
            before = prev;
        }
    }
    if (best == nullptr)
        return;
    // A cut within the tolerance of an item's start or end goes between items, which avoids a
    // sliver of near zero length.
    if (best_along < geom_tol) {
        if (before == nullptr)
            return;
        before->link = nullptr;
        *rest = best;
        return;
    }
    if (best_along > item_length(best) - geom_tol) {
        *rest = best->link;
        best->link = nullptr;
        return;
    }
    // The item is doubled and each copy trimmed at p: best keeps the part before it, so *chain
    // stays the head, and second takes the part after it along with the following items.
    zitem* second = item_copy(best);
    item_trim_at_point(1, &p, best);
    item_trim_at_point(2, &p, second);
    second->link = best->link;
    best->link = nullptr;
    *rest = second;
}

void die_splits_from_section(const char* path, int32_t edge_mask, const zdietools* tools, zcodegroups* groups)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr || path == nullptr)
        return;
    zitemref die{};
    // The path may fill its 16 bytes without a terminator, hence the bounded length.
    section_path_find(path, static_cast<int>(strnlen(path, 16)), &doc->pos, &die);
    if (!msgcode_ok() || die.section == nullptr) {
        msgcode_clear();
        return;
    }
    char name[16];
    std::snprintf(name, sizeof name, "SPLIT%d", 1);
    // SPLIT1 alone decides the mode: without it the whole die is one piece, even if higher numbers
    // exist.
    const bool split_flag = section_find_child(doc, die.section, name) != nullptr;

    zitemtree* out = section_node_new("TEMPOUTPUT");
    section_name_insert(out, "TEMPOUTPUT", OUTPUT_SECTION_LINE, doc->root);
    out->header->sclass = OUTPUT_SECTION_CLASS;

    // Numbering must be unbroken: with SPLIT1, SPLIT2 and SPLIT4 the loop ends at 3. The line
    // limit keeps number * 100 a valid section line.
    for (int number = 1; number * 100 <= LINE_LAST && msgcode_ok(); ++number) {
        zitemtree* split = die.section;
        if (split_flag) {
            std::snprintf(name, sizeof name, "SPLIT%d", number);
            split = section_find_child(doc, die.section, name);
            if (split == nullptr)
                break;
        } else if (number > 1) {
            break;
        }
        split_run run{doc, tools, groups};
        run.collect_circles(split);
        run.collect_chains(split);
        itemlist_free(&run.circles);
        const char* node_name = split_flag ? name : "DIE";
        zitemtree* node = section_node_new(node_name);
        // Paths go in first, since the DIEEDGE line is the node's last line plus 10: 110 after a
        // single G1 at 100, or 10 with no paths. EDGEHOLES at 90 comes before G1.
        output_paths_to_sections(run.paths, node, PATHS_DIE);
        if (run.edges.count > 0)
            edge_sections_make(doc, &run.edges, "DIEEDGE", "EDGE", itemtree_last_line(node) + 10, node, split_flag,
                               edge_mask);
        if (run.holes.count > 0)
            edge_sections_make(doc, &run.holes, "EDGEHOLES", "HOLE", 90, node, split_flag, edge_mask);
        section_name_insert(node, node_name, number * 100, out);
    }
}
