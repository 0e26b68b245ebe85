// Stripping tool sections of a layout.

#include "kernel/tooling/tool_sections.h"

#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr float HOLE_NEAR = 0.5f;

}  // namespace

zitemtree* layout_root_section(zdoc_tag* doc, const char* name)
{
    if (!doc || !doc->root)
        return nullptr;
    zitemtree* s = section_find_child(doc, doc->root, name);
    msgcode_clear();
    return s;
}

zitemtree* stripin_hole_at_point(zdoc_tag* doc, const zcoord_tag* point)
{
    zitemref stripin{};
    if (!doc || !doc_path_resolve(doc, ":FSTRIP:STRIPIN", &stripin) || !stripin.section) {
        msgcode_clear();
        return nullptr;
    }
    std::vector<zitemtree*> entries;
    section_entries(stripin.section, true, &entries);
    zitemtree* found = nullptr;
    for (zitemtree* e : entries) {
        if (!e->header)
            continue;
        const zsize_tag& b = e->extent;
        if (point->x < b.xmin - HOLE_NEAR || point->x > b.xmax + HOLE_NEAR || point->y < b.ymin - HOLE_NEAR
            || point->y > b.ymax + HOLE_NEAR)
            continue;
        const int16_t where = itemtree_locate_point_tol(point, e, HOLE_NEAR);
        if (where == LOCATE_INSIDE || where == LOCATE_ON)
            found = e;
    }
    msgcode_clear();
    return found;
}
