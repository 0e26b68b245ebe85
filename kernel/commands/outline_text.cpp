// Outline text: a processed scan explodes the picked texts into their glyph
// outlines (each character a section of the stream); the outlines are filed
// per character into a new section "OT", as they are or as the tool paths of
// an etching tool.

#include "kernel/commands/outline_text.h"

#include <cstdio>
#include <vector>

#include "kernel/geom/item_attr_set.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/output/outline_strokes.h"
#include "kernel/output/tool_etch.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int16_t TYPE_OUTLINE = 14;
constexpr int16_t TYPE_BRIDGE_LINE = 99;
constexpr int16_t CLASS_GROUP = 1000;
constexpr int16_t EXPLODE_TEXT_OUTLINES = 5;
constexpr float ETCH_WIDTH_FACTOR = 0.08f;
constexpr int FIRST_LINE = 100;
constexpr int LAST_LINE = 29900;

const ztransform_tag identity{0, 0, 1, 0, 0, 1};

// One entry of the collected stream: an item, or a character marker.
struct collected {
    zitem* item;   // null for a marker
};

// The exploded references: lines, arcs and beziers (not type 99) retyped 14,
// and a marker for each section met at the top of the stream.
std::vector<collected> collect_outlines(int* markers)
{
    std::vector<collected> out;
    *markers = 0;
    const int16_t saved_host = zstate->flags.exported_scan;
    zstate->flags.exported_scan = 0;
    zview_tag* view = current_view_get();
    zscandata* scan = nullptr;
    proc_scan_start(&view->cur, nullptr, 1, identity, nullptr, 2, &scan);
    if (scan)
        scan->dimtext_mode = EXPLODE_TEXT_OUTLINES;
    zitem* it = nullptr;
    while (scan && proc_scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (it->kind == TSECTION) {
            // Each exploded character opens a section one level below the
            // scanned one.
            if (scan && scan->section_depth == 1) {
                out.push_back({nullptr});
                ++*markers;
            }
            item_free(&it);
        } else if (it->kind == TNULL) {
            item_free(&it);
        } else if ((it->kind == TLINE || it->kind == TBEZIER) && it->type != TYPE_BRIDGE_LINE) {
            it->link = nullptr;
            it->type = TYPE_OUTLINE;
            it->pointage = 0;
            it->subtype = 0;
            itemlist_clear_bridges(it);
            out.push_back({it});
        } else {
            item_free(&it);
        }
    }
    if (scan)
        scan_end(&scan);
    zstate->flags.exported_scan = saved_host;
    return out;
}

void collected_free(std::vector<collected>* list)
{
    for (collected& c : *list)
        if (c.item)
            item_free(&c.item);
    list->clear();
}

// The etch code and size of the texts among the references: the first code
// that is not the die's (the die's when all are), the last text's size.
void etch_settings(int16_t* code, float* size)
{
    *code = ETCH_DIE;
    *size = 0.0f;
    zview_tag* view = current_view_get();
    zscandata* scan = nullptr;
    proc_scan_start(&view->cur, nullptr, 1, identity, nullptr, 2, &scan);
    zitem* it = nullptr;
    bool found = false;
    while (scan && proc_scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (it->kind == TPLOTTEXT) {
            *size = item_as_text(it)->size;
            const int16_t c = tool_etch_code(&scan->pos);
            if (!found && c != ETCH_DIE) {
                *code = c;
                found = true;
            }
        }
        item_free(&it);
    }
    if (scan)
        scan_end(&scan);
}

zitem* link_items(const std::vector<zitem*>& v)
{
    for (size_t i = 0; i + 1 < v.size(); ++i)
        v[i]->link = v[i + 1];
    if (!v.empty())
        v.back()->link = nullptr;
    return v.empty() ? nullptr : v.front();
}

}  // namespace

void outlntext_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !doc->in_use || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    if (!opt_given(kwno::K_POSITIONAL) || !opt_given(kwno::K_ITEMREF)) {
        msgcode_set("UIDMIS");
        return;
    }
    const bool etch = opt_given(kwno::K_MIDPT);
    int markers = 0;
    std::vector<collected> list = collect_outlines(&markers);
    bool any_item = false;
    for (const collected& c : list)
        any_item = any_item || c.item;
    if (!msgcode_ok() || !any_item) {
        collected_free(&list);
        return;
    }
    int16_t etch_code = ETCH_DIE;
    float size = 0.0f;
    if (etch)
        etch_settings(&etch_code, &size);
    const float width = ETCH_WIDTH_FACTOR * size;
    if (!msgcode_ok()) {
        collected_free(&list);
        return;
    }
    view_new_labelled_line("OT");
    zitemtree* ot = msgcode_ok() ? section_find_line(view->cur.section, view->cur_line - 100) : nullptr;
    if (!ot || !ot->header) {
        if (msgcode_ok())
            msgcode_set("UILSPA");
        collected_free(&list);
        return;
    }
    ot->header->sclass = CLASS_GROUP;
    int16_t step = 0;
    line_step_choose(FIRST_LINE, LAST_LINE, markers, view_line_step(), &step);
    if (!msgcode_ok()) {
        collected_free(&list);
        return;
    }
    if (list.front().item) {
        // No characters: the items go into "OT" itself.
        std::vector<zitem*> items;
        for (collected& c : list)
            if (c.item)
                items.push_back(c.item);
        list.clear();
        section_renumber_append(doc, link_items(items), ot);
    } else {
        int number = 0;
        int line = FIRST_LINE - step;
        size_t i = 0;
        while (i < list.size() && msgcode_ok()) {
            // Consecutive markers count as one.
            while (i < list.size() && !list[i].item)
                ++i;
            std::vector<zitem*> group;
            while (i < list.size() && list[i].item) {
                group.push_back(list[i].item);
                list[i].item = nullptr;
                ++i;
            }
            if (group.empty())
                break;
            ++number;
            line += step;
            zitem* items = link_items(group);
            char name[16];
            if (etch) {
                zitem* paths = outline_items(width, items);
                itemlist_free(&items);
                for (zitem* p = paths; p; p = p->link) {
                    p->type = etch_code;
                    p->flags1 = 0;
                    p->flags2 = 0;
                }
                items = paths;
                std::snprintf(name, sizeof name, "ETCH%d", number);
            } else {
                std::snprintf(name, sizeof name, "CH%d", number);
            }
            if (!items)
                continue;
            zitemtree* node = nullptr;
            section_build(doc, items, 0, &node);
            if (!msgcode_ok() || !node)
                break;
            section_name_insert(node, name, line, ot);
            node->header->sclass = CLASS_GROUP;
        }
        collected_free(&list);
    }
    itemtree_update_up(ot);
    const zmsgcode code = zstate->msgcode;
    msgcode_clear();
    change_note_new_node(doc, ot);
    msgcode_clear();
    change_flag_set(doc);
    zstate->msgcode = code;
}
