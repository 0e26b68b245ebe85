// Deleting a line range of a section, noted for undo.

#include "kernel/draw/section_range_delete.h"

#include <vector>

#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/zstate.h"

void section_range_delete(const zitemref* ref, int first, int last)
{
    if (!ref || !ref->section)
        return;
    zitemtree* section = ref->section;
    std::vector<zitemtree*> entries;
    section_entries_collect(section, first, last, &entries);
    if (!entries.empty())
        change_note_old_range_ref(ref, first, last);
    std::vector<int> lines;
    for (zitemtree* e : entries) {
        extent_union(&e->extent, &zstate->cmdwork.redraw_box);
        lines.push_back(e->first);
    }
    // Twins share a line: each delete takes the first one left.
    for (int line : lines)
        section_delete_line(section, line);
    zview_tag* v = current_view_get();
    if (v)
        v->cur_line = static_cast<int16_t>(line_last(section) + v->line_step);
}
