// MOVELAYER: the design named by OUTput is found before anything is cut, so
// a wrong name loses nothing. The items of each positional reference are cut
// out (one entry each), optionally retyped and mapped out of a placed
// design, and added to a new labelled line "ML": in the view's section, or
// at the end of the named design, mapped by the inverse of its first one-up
// placement in the layout.

#include "kernel/commands/layer_move.h"

#include <cstring>
#include <vector>

#include "kernel/commands/paste_copy.h"
#include "kernel/files/load_refs.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr int KW_ITEMREF = 140;
constexpr int KW_OUTPUT = 189;
constexpr int KW_POINTAGE = 200;
constexpr int KW_TYPE = 275;
constexpr int OUTPUT_NAME_MAX = 132;
constexpr const char* MOVE_LABEL = "ML";

// The design of the chain that OUTput names (surrounding double quotes
// dropped); null with "UIDVAL" when there is none.
zdoc_tag* output_design(zdoc_tag* doc, char* name)
{
    char text[4096];
    int len = 0;
    opt_get_text(KW_OUTPUT, text, &len);
    if (!msgcode_ok())
        return nullptr;
    int start = 0;
    if (len > 0 && text[0] == '"')
        start = 1;
    if (len > start && text[len - 1] == '"')
        --len;
    len -= start;
    if (len > OUTPUT_NAME_MAX) {
        msgcode_set("UITBUF");
        return nullptr;
    }
    std::memcpy(name, text + start, static_cast<size_t>(len));
    name[len] = '\0';
    zdoc_tag* d = len > 0 ? doc_find_by_name(doc, name) : nullptr;
    if (d == nullptr || d == doc || d->root == nullptr) {
        msgcode_clear();
        msgcode_set("UIDVAL");
        return nullptr;
    }
    return d;
}

std::vector<zcopyentry> entries_collect(const ztransform_tag& xform)
{
    std::vector<zcopyentry> entries;
    int texts = opt_item_ref_count(OPTARG_POSITIONAL);
    if (texts < 0)
        return entries;
    std::vector<zrefholder> holders(static_cast<size_t>(texts) + 2);
    int count = 0;
    opt_get_positional_refs(false, 0, &xform, holders.data(), static_cast<int>(holders.size()), &count);
    if (!msgcode_ok())
        return entries;
    if (texts == 0) {
        entries.push_back(zcopyentry{0, holders[0].items, holders[0].first, holders[0].last});
        return entries;
    }
    for (int i = 1; i <= count; ++i) {
        const zrefholder& h = holders[static_cast<size_t>(i)];
        entries.push_back(zcopyentry{0, h.items, h.first, h.last});
    }
    return entries;
}

void entries_map(std::vector<zcopyentry>& entries, const ztransform_tag& t)
{
    if (xform_is_identity(&t))
        return;
    for (zcopyentry& e : entries)
        itemlist_transform(&t, e.items);
}

// The first one-up node under "L1" that places the design, or null.
zitemtree* first_placement(zdoc_tag* layout, zdoc_tag* design)
{
    zitemtree* l1 = l1_section(layout);
    msgcode_clear();
    if (l1 == nullptr)
        return nullptr;
    zitemtree* found = nullptr;
    section_entries_each(l1, [&](zitemtree* n) {
        if (n->header != nullptr && n->header->placement != nullptr && n->header->placement->doc == design) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

// A new "ML" line in the view's section receiving the entries.
zitemtree* ml_line_add(zdoc_tag* doc, zview_tag* v, std::vector<zcopyentry>& entries)
{
    labelled_line_new(doc, v, MOVE_LABEL, nullptr);
    if (!msgcode_ok())
        return nullptr;
    zitemtree* parent = v->cur.section;
    int line = v->cur_line - 100;
    zitemtree* node = section_find_line(parent, line);
    if (node == nullptr)
        return nullptr;
    zitemref back = v->cur;
    section_add_entries(node, entries.data(), static_cast<int>(entries.size()), 1);
    entries.clear();
    v->cur = back;
    return parent;
}

}  // namespace

void movelayer_cmd()
{
    if (!opt_given(KW_ITEMREF)) {
        msgcode_set("UIDMIS");
        return;
    }
    zdoc_tag* doc = current_doc_get();
    zview_tag* v = current_view_get();
    if (doc == nullptr || v == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    char name[OUTPUT_NAME_MAX + 1] = {};
    zdoc_tag* design = nullptr;
    if (opt_given(KW_OUTPUT)) {
        design = output_design(doc, name);
        if (design == nullptr)
            return;
    }
    ztransform_tag xform = xform_identity;
    opt_get_transform_pos(&xform);
    if (!msgcode_ok())
        return;
    std::vector<zcopyentry> entries = entries_collect(xform);
    if (!msgcode_ok()) {
        for (zcopyentry& e : entries)
            itemlist_free(&e.items);
        return;
    }
    ztransform_tag t = xform_identity;
    if (!entries.empty() && opt_text_count(KW_ITEMREF) > 0) {
        zitemref ref{};
        opt_section_by_path_up(opt_first_text(KW_ITEMREF), &ref);
        if (msgcode_ok() && ref.has_placement)
            t = ref.placement;
        msgcode_clear();
    }
    if (opt_given(KW_TYPE) || opt_given(KW_POINTAGE)) {
        int16_t type = opt_given(KW_TYPE) ? opt_get_int(KW_TYPE) : -1;
        int16_t poi = opt_given(KW_POINTAGE) ? opt_get_pointage() : -1;
        if (!msgcode_ok()) {
            for (zcopyentry& e : entries)
                itemlist_free(&e.items);
            return;
        }
        for (zcopyentry& e : entries)
            for (zitem* it = e.items; it != nullptr; it = it->link)
                if (it->kind == TLINE || it->kind == TBEZIER) {
                    if (type >= 0)
                        it->type = type;
                    if (poi >= 0)
                        it->pointage = poi;
                }
        entries_map(entries, t);
    }
    if (design != nullptr) {
        if (l1_count_design_refs(doc, name, 0) > 0) {
            zitemtree* first = first_placement(doc, design);
            if (first != nullptr) {
                ztransform_tag inv{};
                xform_invert(first->header->placement->xform, &inv);
                entries_map(entries, inv);
            }
        }
        zview_tag dv{};
        view_init(&dv);
        itemref_init(design, design->root, &dv.cur);
        document_cursor_to_end(design, &dv);
        context_push(design, &dv);
        filter_reset(&dv.filter);
        zitemtree* parent = ml_line_add(design, &dv, entries);
        (void)parent;
        context_pop();
        view_reset(&dv);
        zitemtree* l1 = l1_section(doc);
        msgcode_clear();
        if (l1 != nullptr)
            itemtree_refresh_embed_boxes(l1);
    } else {
        zitemtree* parent = ml_line_add(doc, v, entries);
        if (parent != nullptr) {
            int line = v->cur_line - 100;
            v->cur_line = static_cast<int16_t>(line_find_before(parent, LINE_LAST) + v->line_step);
            change_note_new_node_range(doc, parent, line, line);
        }
    }
    for (zcopyentry& e : entries)
        itemlist_free(&e.items);
}
