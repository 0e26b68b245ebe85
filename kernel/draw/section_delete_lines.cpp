// Deleting a line range of a section, noted for undo.

#include "kernel/draw/section_delete_lines.h"
#include "kernel/draw/rubber_piece_edit.h"

#include <vector>

#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

void section_delete_lines(const zitemref* ref, int first, int last)
{
    if (!ref || !ref->section)
        return;
    zitemtree* section = ref->section;
    // A view inside the section keeps its place by its absolute path: the
    // deletion may free or move the section nodes on the way to it.
    zview_tag* v = current_view_get();
    const bool below = v && v->cur.section && v->cur.section != section && itemref_contains(ref, &v->cur);
    std::vector<char> path;
    int path_len = 0;
    if (below) {
        path.resize(ITEMREF_PATH_MAX);
        itemref_path(&v->cur, path.data(), &path_len, ITEMREF_PATH_MAX);
    }
    std::vector<zitemtree*> entries;
    section_entries_collect(section, first, last, &entries);
    if (!entries.empty() && !rubber_piece_edit_pending())
        change_note_old_range_ref(ref, first, last);
    std::vector<int> lines;
    for (zitemtree* e : entries) {
        extent_union(&e->extent, &zstate->cmdwork.redraw_box);
        lines.push_back(e->first);
    }
    // Twins share a line: each delete takes the first one left.
    for (int line : lines)
        section_delete_line(section, line);
    // Only a view that lay below the section moves: a view on the section
    // itself keeps its next line (GROUP puts its group there).
    if (!below)
        return;
    zdoc_tag* doc = v->cur.doc;
    zitemref root{};
    itemref_init(doc, doc ? doc->root : nullptr, &root);
    zitemref back{};
    const zmsgcode code = zstate->msgcode;
    section_path_find(path.data(), path_len, &root, &back);
    if (!msgcode_ok() || !back.section)
        back = root;
    zstate->msgcode = code;
    v->cur = back;
    if (back.section)
        v->cur_line = static_cast<int16_t>(line_last(back.section) + v->line_step);
}
