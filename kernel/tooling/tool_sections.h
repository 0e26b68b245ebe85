// Stripping tool sections of a layout: finding a section under the root by
// name, the curves of a section that pass a test, and the lower stripping
// hole section of the female board under a point.
#pragma once

#include "kernel/geom/geom_types.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"

struct zdoc_tag;
struct zitemtree;

// The section of the name (a path such as "FSTRIP:STRIPIN" too) under the
// document's root; null without the document, its root or the section. No
// message code is left set.
zitemtree* layout_root_section(zdoc_tag* doc, const char* name);

// Copies of the section's curves for which keep(item) is true, in order;
// the copies it refuses are freed. Null without the section.
template <typename Keep>
zitem* section_curves_kept(zitemtree* section, Keep keep)
{
    if (!section)
        return nullptr;
    zitem* all = section_curve_list(section);
    zitem* out = nullptr;
    while (all) {
        zitem* it = all;
        all = it->link;
        it->link = nullptr;
        if (keep(it))
            itemlist_append(&out, it);
        else
            item_free(&it);
    }
    return out;
}

// The last sub-section (in line order) of "FSTRIP:STRIPIN" whose box grown
// by 0.5 holds the point and whose items, as a closed path, have it inside
// or on them (tolerance 0.5). Null without "FSTRIP:STRIPIN" or such a
// section; no message code is left set.
zitemtree* stripin_hole_at_point(zdoc_tag* doc, const zcoord_tag* point);
