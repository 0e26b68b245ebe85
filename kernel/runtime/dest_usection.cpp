// U-sections of a layer: the numbered sub-sections "U%d" into which items
// written without a section of their own go, one after the other as each
// fills up.

#include "kernel/runtime/dest_usection.h"

#include <cstdio>

#include "kernel/model/document.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"

zitemtree* dest_usection_find(zdoc_tag* doc, zitemtree* layer, int16_t* line)
{
    *line = 0;
    if (layer == nullptr)
        return nullptr;
    char name[16];
    zitemtree* last = nullptr;
    int k = 0;
    for (int i = 1; i <= USECTION_MAX; ++i) {
        std::snprintf(name, sizeof name, "U%d", i);
        zitemtree* found = section_find_child(doc, layer, name);
        if (found == nullptr)
            break;
        last = found;
        k = i;
    }
    if (last != nullptr && line_last(last) <= USECTION_LAST_LINE) {
        *line = static_cast<int16_t>(line_last(last) + 1);
        return last;
    }
    if (k + 1 > USECTION_MAX)
        return nullptr;
    std::snprintf(name, sizeof name, "U%d", k + 1);
    zitemtree* node = section_node_new(name);
    section_name_insert(node, name, USECTION_BASE_LINE + 100 * (k + 1), layer);
    *line = 1;
    return node;
}
