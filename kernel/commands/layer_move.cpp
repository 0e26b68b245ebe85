// MOVELAYER: the items of each positional reference are cut out (one entry
// each), optionally retyped and mapped out of a placed design, and added to a
// new labelled line "ML": in the view's section, or in the design named by
// OUTput, mapped by the inverse of its first one-up placement in the layout
// (when no one-up places that design, the layout's one-ups are laid out anew).
// Everything that can refuse the move (the OUTput design, the ITEMREF
// position of the new line, the references, room for the entries) is settled
// before anything is cut, so a refused move leaves the items where they were.

#include "kernel/commands/layer_move.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/commands/paste_copy.h"
#include "kernel/files/load_refs.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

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
    std::vector<zargholder> holders(static_cast<size_t>(texts) + 2);
    int count = 0;
    opt_get_positional_refs(false, 0, &xform, holders.data(), static_cast<int>(holders.size()), &count);
    if (!msgcode_ok())
        return entries;
    if (texts == 0) {
        entries.push_back(zcopyentry{0, holders[0].items, holders[0].first, holders[0].last});
        return entries;
    }
    for (int i = 1; i <= count; ++i) {
        const zargholder& h = holders[static_cast<size_t>(i)];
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

// One range the move cuts: lines first..last of a section.
struct cut_range {
    zitemtree* section;
    int16_t first;
    int16_t last;
};

// The ranges of the positional references (the view's whole section without
// any), each resolved without cutting; false with the code of the first that
// does not resolve.
bool cut_ranges_resolve(zview_tag* v, std::vector<cut_range>* out)
{
    int texts = opt_item_ref_count(OPTARG_POSITIONAL);
    if (texts < 0)
        return msgcode_ok();
    for (int n = texts == 0 ? 0 : 1; n <= texts; ++n) {
        cut_range r{};
        optarg_line_range(n, &r.first, &r.last);
        if (n == 0) {
            r.section = v->cur.section;
        } else {
            zitemref ref{};
            opt_section_by_path_up(opt_item_ref_text(OPTARG_POSITIONAL, n), &ref);
            if (!msgcode_ok())
                return false;
            r.section = ref.section;
        }
        if (r.section == nullptr) {
            msgcode_set("USNNOT");
            return false;
        }
        out->push_back(r);
    }
    return true;
}

// The named section holding node as one of its entries, or null.
zitemtree* named_parent(zitemtree* node)
{
    for (zitemtree* p = node->parent; p != nullptr; p = p->parent)
        if (p->header != nullptr)
            return p;
    return nullptr;
}

// Whether the section lies inside an entry that the cut takes.
bool section_cut_away(zitemtree* section, const std::vector<cut_range>& cuts)
{
    for (zitemtree* n = section; n != nullptr;) {
        zitemtree* p = named_parent(n);
        if (p == nullptr)
            return false;
        for (const cut_range& c : cuts)
            if (c.section == p && n->first >= c.first && n->first <= c.last)
                return true;
        n = p;
    }
    return false;
}

// Whether the line of the section is free once the cut is done.
bool line_free_after_cut(zitemtree* section, int16_t line, const std::vector<cut_range>& cuts)
{
    if (line_find_from(section, line) != line)
        return true;
    for (const cut_range& c : cuts)
        if (c.section == section && line >= c.first && line <= c.last)
            return true;
    return false;
}

// Resolves the ITEMREF position of the new line into the view (as a new
// labelled line would) and checks it against the cut: "UIDVAL" when the cut
// would take its section, "UILEXT" when its line stays taken.
bool ml_target_resolve(zdoc_tag* doc, zview_tag* v, const std::vector<cut_range>& cuts, int16_t* line)
{
    int16_t r = 0;
    itemref_option_resolve(doc, &v->cur, &r);
    if (!msgcode_ok())
        return false;
    if (v->cur.section == nullptr) {
        msgcode_set("USNNOT");
        return false;
    }
    if (section_cut_away(v->cur.section, cuts)) {
        msgcode_set("UIDVAL");
        return false;
    }
    if (!line_free_after_cut(v->cur.section, r, cuts)) {
        msgcode_set("UILEXT");
        return false;
    }
    *line = r;
    return true;
}

// A new "ML" line at `line` of the view's section receiving the entries; the
// view's position is kept.
zitemtree* ml_line_add(zview_tag* v, int16_t line, std::vector<zcopyentry>& entries)
{
    zitemtree* parent = v->cur.section;
    char name[32];
    std::snprintf(name, sizeof name, "%.8s%d", MOVE_LABEL, line / 100);
    name[10] = '\0';
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name, line, parent);
    zitemref back = v->cur;
    section_add_entries(node, entries.data(), static_cast<int>(entries.size()), 1);
    entries.clear();
    v->cur = back;
    v->cur_line = static_cast<int16_t>(line + 100);
    return parent;
}

void entries_free(std::vector<zcopyentry>& entries)
{
    for (zcopyentry& e : entries)
        itemlist_free(&e.items);
    entries.clear();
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
    int16_t type = opt_given(KW_TYPE) ? opt_get_int(KW_TYPE) : -1;
    int16_t poi = opt_given(KW_POINTAGE) ? opt_get_pointage() : -1;
    if (!msgcode_ok())
        return;
    std::vector<cut_range> cuts;
    if (!cut_ranges_resolve(v, &cuts))
        return;
    if (cuts.size() > 1) {
        int16_t step = 0;
        line_step_choose(100, 29900, static_cast<int>(cuts.size()), v->line_step, &step);
        if (!msgcode_ok())
            return;
        if (step <= 0) {
            msgcode_set("UILSPA");
            return;
        }
    }

    // The position of the new line, in the view or in a fresh view of the
    // OUTput design.
    zview_tag dv{};
    zview_tag* target_view = v;
    int16_t ml_line = 0;
    if (design != nullptr) {
        // view_init makes the fresh view current: the command's view comes back.
        view_init(&dv);
        current_view_set(v);
        itemref_init(design, design->root, &dv.cur);
        document_cursor_to_end(design, &dv);
        target_view = &dv;
        context_push(design, &dv);
        bool ok = ml_target_resolve(design, &dv, cuts, &ml_line);
        context_pop();
        if (!ok) {
            view_reset(&dv);
            return;
        }
    } else {
        zitemref before = v->cur;
        if (!ml_target_resolve(doc, v, cuts, &ml_line)) {
            v->cur = before;
            return;
        }
    }
    zitemref target = target_view->cur;

    std::vector<zcopyentry> entries = entries_collect(xform);
    // A warning (a reference inside a placed design) lets the move go on.
    zmsgcode warning = zstate->msgcode;
    if (!msgcode_ok() && zstate->msgcode[0] != 'W') {
        entries_free(entries);
        if (design != nullptr)
            view_reset(&dv);
        return;
    }
    msgcode_clear();
    target_view->cur = target;

    ztransform_tag t = xform_identity;
    if (!entries.empty() && opt_text_count(KW_ITEMREF) > 0) {
        zitemref ref{};
        opt_section_by_path_up(opt_first_text(KW_ITEMREF), &ref);
        if (msgcode_ok() && ref.has_placement)
            t = ref.placement;
        msgcode_clear();
    }
    if (type >= 0 || poi >= 0) {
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
        bool placed = false;
        if (l1_count_design_refs(doc, name, 0) > 0) {
            zitemtree* first = first_placement(doc, design);
            if (first != nullptr) {
                placed = true;
                ztransform_tag inv{};
                xform_invert(first->header->placement->xform, &inv);
                entries_map(entries, inv);
            }
        }
        msgcode_clear();
        context_push(design, &dv);
        filter_reset(&dv.filter);
        ml_line_add(&dv, ml_line, entries);
        context_pop();
        view_reset(&dv);
        // No one-up shows the design: the layout's one-ups are laid out anew.
        if (!placed && l1_section(doc) != nullptr)
            layout_step_repeat(doc);
        msgcode_clear();
        zitemtree* l1 = l1_section(doc);
        msgcode_clear();
        if (l1 != nullptr)
            itemtree_refresh_embed_boxes(l1);
    } else {
        zitemtree* parent = ml_line_add(v, ml_line, entries);
        v->cur_line = static_cast<int16_t>(line_find_before(parent, LINE_LAST) + v->line_step);
        change_note_new_node_range(doc, parent, ml_line, ml_line);
    }
    entries_free(entries);
    if (msgcode_ok() && warning[0] == 'W')
        zstate->msgcode = warning;
}
