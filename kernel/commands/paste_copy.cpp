// COPYD and the routines it copies with: item references grouped by the
// one-up they lie in, each group's line ranges collected into entries, and
// the entries added to a section of the paste buffer.

#include "kernel/commands/paste_copy.h"
#include "kernel/commands/copy_refs.h"

#include <string>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/draw/refset.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/core/zstate.h"

namespace {

// Copies referenced items into a new paste buffer while the view ends where it began. copyd_cmd
// reads the references, itemrefs_group_by_oneup sorts its own copies of them by the number in
// their section path, and each group gets a section in the buffer that section_add_entries fills.
// The shared message code steers the run: once a step sets it, the later copying steps are
// skipped, but the lists are still freed and the view put back. Item lists change hands on the
// way, and a null pointer marks an entry already handed over.
constexpr int PATH_TEXT_MAX = 255;
constexpr int KW_ITEM = 139;
constexpr int ENTRY_LINE_LO = 100;
constexpr int ENTRY_LINE_HI = 29900;


// The reference's section path; "UITBUF" (and false) when it is longer than
// the 255 characters a path text holds here.
bool ref_path(const zitemref* ref, std::string* out)
{
    char text[ITEMREF_PATH_MAX];
    int len = 0;
    itemref_path(ref, text, &len, ITEMREF_PATH_MAX);
    if (len > PATH_TEXT_MAX) {
        msgcode_set("UITBUF");
        out->clear();
        return false;
    }
    out->assign(text, static_cast<size_t>(len));
    return true;
}

// The class of the top-level section that holds the reference's section.
int top_section_class(const zitemref* ref)
{
    // The climb stops at the node without a parent, so top is the last node below it. A reference
    // in the root itself leaves top null and gives class 0, unless a placement supplies the
    // section.
    zitemtree* n = ref->section;
    zitemtree* top = nullptr;
    while (n != nullptr && n->header != nullptr && n->header->parent != nullptr) {
        top = n;
        n = n->header->parent;
    }
    if (ref->placed_count > 0 && ref->placed[0] != nullptr)
        top = ref->placed[0];
    return top != nullptr && top->header != nullptr ? top->header->sclass : 0;
}

}  // namespace

int itemrefs_group_by_oneup(zdoc_tag*, int key, bool split, const zrefset* refs, zoneupgroups* out)
{
    *out = zoneupgroups{};
    for (const zrefset* r = refs; r != nullptr; r = r->next) {
        std::string path;
        if (!ref_path(&r->ref, &path)) {
            oneup_groups_free(out);
            return 0;
        }
        // Stays 0 for a path that does not start with ":O", so all items outside a one-up share
        // the number 0.
        int n = 0;
        if (path.compare(0, 2, ":O") == 0)
            std::sscanf(path.c_str() + 2, "%d", &n);
        bool copy = false;
        if (path.compare(0, 2, ":S") == 0)
            copy = path.compare(0, 6, ":S:U:C") == 0;
        else if (n > 0)
            copy = path.compare(0, (":O" + std::to_string(n) + ":C").size(), ":O" + std::to_string(n) + ":C") == 0;
        zrefset* node = itemref_node_copy(r);
        node->next = nullptr;
        if (copy) {
            refset_append(&out->copies, node);
            continue;
        }
        if (split && n != key) {
            int g = 0;
            while (g < out->count && out->numbers[g] != n)
                ++g;
            if (g == out->count) {
                if (out->count >= ONEUP_GROUPS_MAX) {
                    // No room for another one-up: nothing is grouped.
                    msgcode_set("UILSPA");
                    // This node is in no list yet, so oneup_groups_free would not reach it.
                    itemref_set_free(&node);
                    oneup_groups_free(out);
                    return 0;
                }
                out->numbers[out->count++] = static_cast<int16_t>(n);
            }
            refset_append(&out->groups[g], node);
            continue;
        }
        refset_append(&out->rest, node);
    }
    return out->count;
}

void oneup_groups_free(zoneupgroups* groups)
{
    itemref_set_free(&groups->rest);
    itemref_set_free(&groups->copies);
    for (int g = 0; g < groups->count; ++g)
        itemref_set_free(&groups->groups[g]);
    // copyd_cmd calls this again after a failed grouping; with the count at 0 the second call
    // visits no group.
    groups->count = 0;
}

void section_add_entries(zitemtree* section, zcopyentry* entries, int count, int filter_mode)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (view != nullptr && doc != nullptr)
        itemref_init(doc, section, &view->cur);
    for (int i = 0; i < count && filter_mode > 0; ++i) {
        entry_filter_renumber(&entries[i].items);
        if (filter_mode == 2)
            itemlist_drop_conlines(&entries[i].items);
    }
    int16_t step = 0;
    line_step_choose(ENTRY_LINE_LO, ENTRY_LINE_HI, count, view != nullptr ? view->line_step : 0, &step);
    if (!msgcode_ok() || step <= 0) {
        // The lists are consumed on failure too, so the caller never has to add or keep them.
        for (int i = 0; i < count; ++i)
            itemlist_free(&entries[i].items);
        return;
    }
    if (count < 2) {
        if (count == 1) {
            section_add_items(section, entries[0].items);
            // Cleared because copyd_cmd frees the list of each entry afterwards and would
            // otherwise free items the section has taken over.
            entries[0].items = nullptr;
        }
        return;
    }
    int line = step;
    for (int i = 0; i < count; ++i, line += step) {
        itemlist_wrap_section('I', i + 1, static_cast<int16_t>(line), &entries[i].items);
        section_add_items(section, entries[i].items);
        entries[i].items = nullptr;
    }
}

void copyd_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || view == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    // The view's place, found again by its path afterwards.
    std::string kept;
    // section_add_entries moves view->cur into the paste sections, so a place that cannot be kept
    // as a path stops the command before anything is copied.
    if (!ref_path(&view->cur, &kept))
        return;
    int16_t kept_line = view->cur_line;
    int next = 0;
    zrefset* refs = opt_get_item_refs(KW_NONE, 0, &doc->pos, &next);
    zoneupgroups groups{};
    if (msgcode_ok())
        itemrefs_group_by_oneup(doc, -1, true, refs, &groups);
    // The groups hold copies of the nodes, so the list that was read can go now.
    itemref_set_free(&refs);
    int n = msgcode_ok() ? opt_get_int(KW_ITEM) : 0;
    zitemtree* paste = msgcode_ok() ? paste_buffer_new(doc, n) : nullptr;
    if (paste == nullptr && msgcode_ok())
        msgcode_set("UIDVAL");
    const ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    for (int g = 0; g < groups.count && msgcode_ok(); ++g) {
        char name[24];
        // The class comes from the group's first reference alone. The longest text, a 6 character
        // number and an 11 character class, takes 22 bytes with its end mark.
        std::snprintf(name, sizeof name, "LYR%dC%d", groups.numbers[g], top_section_class(&groups.groups[g]->ref));
        std::vector<zcopyentry> entries;
        for (zrefset* r = groups.groups[g]; r != nullptr && msgcode_ok(); r = r->next) {
            for (zlinerange* range = r->ranges; range != nullptr && msgcode_ok(); range = range->next) {
                zitem* items = paste_range_collect(&r->ref, range->first, range->last, identity);
                entries.push_back(zcopyentry{0, items, range->first, range->last});
            }
        }
        zitemtree* section = section_node_new(name);
        section_name_insert(section, name, (g + 1) * 100, paste);
        if (msgcode_ok())
            section_add_entries(section, entries.data(), static_cast<int>(entries.size()), 0);
        // Frees what was collected but not handed over, as when a message stopped the loop before
        // section_add_entries ran.
        for (zcopyentry& e : entries)
            itemlist_free(&e.items);
    }
    oneup_groups_free(&groups);
    // Back to the view's place, whatever happened above.
    zmsgcode code = zstate->msgcode;
    // Resolving the path needs a clear message code; the code saved above is put back last, so the
    // command reports its own result and not that of the way back.
    msgcode_clear();
    zitemref back{};
    if (doc_path_resolve(doc, kept.empty() ? ":" : kept.c_str(), &back))
        itemref_copy(&back, &view->cur);
    msgcode_clear();
    view->cur_line = kept_line;
    zstate->msgcode = code;
}
