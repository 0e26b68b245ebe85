// Group-section reset over a processed scan: section items open and close
// groups by their depth, and the headers of the group sections are
// rewritten as the scan meets them.

#include "kernel/contour/group_reset.h"

#include "kernel/model/refset_records.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Rewrites the class and stroke in the headers of group sections during one pass over a scan. A
// section item raises the depth and a TNULL item lowers it; the first qualifying section opens a
// group, whose level and class decide what the sections inside receive until the group's own end.
// The values tested come from the scanned items, the values written go to the document's nodes.
constexpr int CLASS_GROUP = 1000;
constexpr int CLASS_SKIPPED = 992;
constexpr int LEVEL_PLAIN = 10;
const ztransform_tag identity{0, 0, 1, 0, 0, 1};

}  // namespace

void section_groups_reset(zdoc_tag* doc, zrefset* set, int v, bool force)
{
    if (!doc || !doc->pos.section) {
        itemref_set_free(&set);
        return;
    }
    const bool noting = set != nullptr;
    zseldata f;
    filter_init(&f);
    zscandata* s = nullptr;
    proc_scan_setup(&doc->pos, &f, set, 1, identity, nullptr, set ? 2 : 0, &s);
    // The scan holds the set from here on; without a scan it has to be freed here, since the
    // caller has given it up.
    if (s)
        s->ref_set = set;
    else
        itemref_set_free(&set);
    int depth = 0;
    int group_depth = -1;
    int group_level = 0;
    int group_class = 0;
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        if (it->kind == TNULL) {
            // Tested before the depth drops: a group opened at depth 1 outlasts the end of a
            // section at depth 2 and closes at its own end.
            if (group_depth >= 0 && depth <= group_depth)
                group_depth = -1;
            depth--;
            item_free(&it);
            continue;
        }
        if (it->kind != TSECTION) {
            item_free(&it);
            continue;
        }
        depth++;
        // The values are copied out because the item is freed before they are used. An include
        // counts as class 0, so it adds to the depth but is not rewritten.
        const zsectitem* si = item_as_section(it);
        int cls = si->include ? 0 : si->sclass;
        int level = si->include ? 0 : si->stroke;
        const int line = it->line;
        zitemtree* parent = s->pos.section;
        zitemtree* node = parent && line > 0 ? section_find_line(parent, line) : nullptr;
        item_free(&it);
        if (cls == CLASS_SKIPPED) {
            scan_skip_section(s);
            continue;
        }
        if (!node || !node->header || cls <= CLASS_GROUP || cls > 1999 || level <= 0)
            continue;
        zsection_header* h = node->header;
        zitemref at{};
        itemref_init(doc, parent, &at);
        if (noting)
            change_note_old_range_ref(&at, line, line);
        if (group_depth < 0) {
            group_depth = depth;
            // A level from 1 to 9 also opens a group but changes no header, and the sections
            // inside then stay as they are too.
            if (level > 9) {
                if (!force) {
                    h->stroke = 0;
                    h->sclass = static_cast<int16_t>(level == LEVEL_PLAIN ? CLASS_GROUP : 0);
                } else if (level == LEVEL_PLAIN) {
                    h->sclass = static_cast<int16_t>(v);
                }
            }
            if (level > LEVEL_PLAIN)
                group_class = cls;
            group_level = level;
        } else if (level > 9 && group_level > 9) {
            if (force) {
                h->sclass = static_cast<int16_t>(v);
            } else if (group_level == LEVEL_PLAIN) {
                h->sclass = CLASS_GROUP;
                h->stroke = 0;
            } else {
                h->sclass = static_cast<int16_t>(group_class);
                // In a group of class 1006 and level 12, a section inside gets class 1006 and
                // stroke 12 - 10 = 2.
                h->stroke = static_cast<int16_t>(group_level - LEVEL_PLAIN);
            }
        }
        if (noting)
            change_note_new_range_ref(&at, line, line);
    }
    if (s)
        scan_end(&s);
    filter_reset(&f);
}
