// SHORTCRE: creases shortened at their ends.

#include "kernel/tooling/short_creases.h"

#include <vector>

#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"

namespace {

constexpr int crease_section_line = 200;
constexpr int others_section_line = 100;

bool entry_is_typed(const zitemtree* node, int type)
{
    return node->kind == TREE_LEAF && node->item != nullptr && item_is_curve(node->item) &&
           node->item->type == type;
}

}  // namespace

bool crease_section_split(const zitemref* ref, zitemtree** typed, zitemtree** others, int type,
                          const char* name)
{
    if (typed != nullptr)
        *typed = nullptr;
    if (others != nullptr)
        *others = nullptr;
    zitemtree* section = ref != nullptr ? ref->section : nullptr;
    if (section == nullptr)
        return false;
    std::vector<zitemtree*> entries;
    section_entries_each(section, [&](zitemtree* node) {
        entries.push_back(node);
        return true;
    });
    for (zitemtree* node : entries)
        itemtree_unlink(node);
    zitemtree* other_node = itemtree_node_new();
    section_name_insert(other_node, "OTHERS", others_section_line, section);
    zitemtree* typed_node = itemtree_node_new();
    section_name_insert(typed_node, name, crease_section_line, section);
    for (zitemtree* node : entries)
        itemtree_insert(node, entry_is_typed(node, type) ? typed_node : other_node);
    if (typed != nullptr)
        *typed = typed_node;
    if (others != nullptr)
        *others = other_node;
    return true;
}

void crease_trim_ends(zitem* item, float l)
{
    const float length = item_length(item);
    if (2.0f * l > length || length <= 0.0f)
        return;
    zpcurve form{};
    item_to_pcurve(item, &form);
    const float t = l / length;
    pcurve_piece_to_item(&form, t, 1.0f - t, item);
}

void shortcre_length(zdoc_tag* doc, const zitemref* ref, float l)
{
    zitemtree* creases = nullptr;
    if (!crease_section_split(ref, &creases, nullptr, 2, "CREASES")) {
        msgcode_set("USNDEF");
        return;
    }
    zitem* head = nullptr;
    zitem** tail = &head;
    section_entries_each(creases, [&](zitemtree* node) {
        if (node->kind == TREE_LEAF && node->item != nullptr && item_is_curve(node->item) &&
            (node->item->type == 2 || node->item->type == 223)) {
            zitem* copy = item_copy(node->item);
            copy->link = nullptr;
            crease_trim_ends(copy, l);
            *tail = copy;
            tail = &copy->link;
        }
        return true;
    });
    itemtree_clear(creases);
    itemtree_update_up(creases);
    if (head != nullptr)
        section_append_items(doc, head, creases, LINE_LAST);
}

void shortcre_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float f = doc_unit_factor();
    // A typed "LENgth" reads as "LENgths" (the keyword lookup prefers the
    // plural): alone, without widths or factors, it is the LENgth form too.
    const bool widths = opt_given(kwno::K_BRIWIDTH) || opt_given(kwno::K_NICKWIDTH);
    int length_kw = -1;
    if (opt_given(kwno::K_LENGTH) && !widths && !opt_given(kwno::K_LENGTHS))
        length_kw = kwno::K_LENGTH;
    else if (opt_given(kwno::K_LENGTHS) && !widths && !opt_given(kwno::K_TIMES) &&
             !opt_given(kwno::K_ITEMREF) && !opt_given(kwno::K_FROM))
        length_kw = kwno::K_LENGTHS;
    if (length_kw >= 0) {
        const float l = opt_get_length(length_kw, f);
        if (!msgcode_ok())
            return;
        zitemref ref{};
        opt_get_section(true, &ref);
        if (!msgcode_ok())
            return;
        shortcre_length(doc, &ref, l);
        itemref_release_doc(&ref);
        return;
    }
    // The document and picked forms are not available in this build.
    msgcode_set("UICSYS");
}
