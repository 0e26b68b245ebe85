// Holes of a face outline taken out of the section tree its loops were
// written into. The tree's loop sections are found below the group sections
// ("INSIDE", "OUTSIDE", ...) that the loop classification makes.

#include "kernel/fold3d/outline_holes.h"

#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

// True when a named entry lies below the section.
bool has_sub_sections(zitemtree* section)
{
    bool found = false;
    section_entries_each(section, [&](zitemtree* n) {
        found = n->header != nullptr;
        return !found;
    });
    return found;
}

// The loop sections below the node, in line order: named sections without
// named sections of their own.
void loop_sections(zitemtree* node, std::vector<zitemtree*>* out)
{
    section_entries_each(node, [&](zitemtree* n) {
        if (n->header) {
            if (has_sub_sections(n))
                loop_sections(n, out);
            else
                out->push_back(n);
        }
        return true;
    });
}

float box_size(const zitemtree* n)
{
    return (n->extent.xmax - n->extent.xmin) + (n->extent.ymax - n->extent.ymin);
}

}  // namespace

void outline_holes_collect(zitemtree* tree, zloop** holes)
{
    if (!tree)
        return;
    std::vector<zitemtree*> sections;
    loop_sections(tree, &sections);
    zitemtree* outer = nullptr;
    for (zitemtree* n : sections)
        if (n->header->sclass == 1000 && (!outer || box_size(n) > box_size(outer)))
            outer = n;
    for (zitemtree* n : sections) {
        if (n == outer || n->header->name[0] == 'F')
            continue;
        zitem* items = nullptr;
        section_item_list(n, &items);
        zloop* hole = nullptr;
        loop_new(&hole);
        hole->items = itemlist_copy(items);
        hole->kind = LOOP_CW;
        looplist_append(hole, holes);
        itemtree_unlink(n);
        itemtree_free(&n);
    }
}
