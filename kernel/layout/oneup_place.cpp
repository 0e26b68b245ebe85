// One-ups of a layout: counting and walking the placing sections of "L1",
// and placing a design as a new one-up.

#include "kernel/layout/oneup_place.h"

#include <cstring>

#include "kernel/lang/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/zstate.h"

namespace layout_detail {
bool entry_is(const zitemtree* node, const zitemtree* section)
{
    return node != section && (node->kind == TREE_LEAF || node->header != nullptr);
}
}  // namespace layout_detail

namespace {
zitemtree* root_child(zdoc_tag* doc, const char* name)
{
    if (!doc || !doc->root) return nullptr;
    char want[SECTION_NAME_LEN + 1];
    str_copy_pad(want, name, SECTION_NAME_LEN, ' ');
    zitemtree* found = nullptr;
    section_entries_each(doc->root, [&](zitemtree* n) {
        if (n->header && std::memcmp(n->header->name, want, SECTION_NAME_LEN) == 0) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}
}  // namespace

zitemtree* l1_section(zdoc_tag* doc) { return root_child(doc, "L1"); }

int l1_count_design_refs(zdoc_tag* doc, const char* name, int cls)
{
    int count = 0;
    section_entries_each(l1_section(doc), [&](zitemtree* n) {
        if (n->first > L1_LINE_LIMIT) return false;
        if (!n->header || !n->header->placement || !n->header->placement->doc) return true;
        char have[DOC_NAME_LEN];
        std::memcpy(have, n->header->placement->doc->name, DOC_NAME_LEN);
        have[DOC_NAME_LEN - 1] = '\0';
        if (str_equal_nocase(have, name) && (cls == 0 || n->header->sclass == cls)) ++count;
        return true;
    });
    return count;
}

int l1_count_oneups(zdoc_tag* doc)
{
    int count = 0;
    section_entries_each(l1_section(doc), [&](zitemtree* n) {
        if (n->first > L1_LINE_LIMIT) return false;
        if (n->header && n->header->placement) ++count;
        return true;
    });
    return count;
}

void design_drop_paste_sections(zdoc_tag* doc)
{
    for (const char* name : {"PASTE", "REBUILD"}) {
        zitemtree* s = root_child(doc, name);
        if (s) section_delete_line(doc->root, s->first);
    }
}
