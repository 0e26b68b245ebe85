// OFFLINES: the referenced items are collected, their beziers turned into
// lines and arcs, and only when they make exactly one chain is a copy offset
// (closed when its ends meet). The referenced lines are taken out once the
// offset exists and its place is checked, never before, so a failed offset
// leaves the design as it was.

#include "kernel/commands/offlines.h"

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/draw/cmd_itemrefs.h"
#include "kernel/draw/item_contours.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/refset_records.h"
#include "kernel/model/section.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {
constexpr int KW_CP = 54;
constexpr int KW_EXTEND = 101;
constexpr int KW_ITEM = 139;
constexpr int KW_ITEMREF = 140;
constexpr int KW_OFFSET = 179;
constexpr float COLLECT_TOL = 0.005f;
constexpr float CLOSED_TOL = 0.005f;
const ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

// Line numbers for a new labelled line of count items, as a section built
// from a list numbers them: step 100 up to 299 items, 10 up to 2,999, else 1.
void number_chain(zitem* chain)
{
    int count = 0;
    for (const zitem* it = chain; it != nullptr; it = it->link)
        ++count;
    const int step = count < 300 ? 100 : count < 3000 ? 10 : 1;
    item_stream_number(chain, step, 100);
}

// True when one of the referenced ranges holds the section or a section
// around it: taking the lines out takes it too.
bool refs_take_section(const zrefset* refs, const zitemtree* section)
{
    for (const zitemtree* n = section; n != nullptr && n->header != nullptr; n = n->header->parent)
        for (const zrefset* set = refs; set != nullptr; set = set->next)
            if (set->ref.section == n->header->parent)
                for (const zlinerange* r = set->ranges; r != nullptr; r = r->next)
                    if (r->first <= n->first && n->first <= r->last)
                        return true;
    return false;
}

// Where the offset will go, checked before the referenced lines leave: a
// place refused only once they were out would have lost them. The codes are
// those the insertion sets (a bad ITEm or ITEMREF line, no current line, a
// section that cannot be written, an ITEm line taken). A line taken by one
// of the referenced lines is free by then, unless they stay (CP). Without
// ITEm or ITEMREF the taking-out moves the view's current line on (or the
// view to the root when its section goes), so only the line mode is checked;
// so too for ITEm when the view's section goes.
bool offset_place_check(const zview_tag* view, const zrefset* refs, bool keep)
{
    if (opt_given(KW_ITEMREF) && !opt_given(KW_ITEM)) {
        // Its path may name a labelled section still to be made. A line it
        // names that is taken is refused, unless a referenced line that
        // leaves holds it (the insertion found it taken only after the
        // referenced lines were out).
        zitemtree* taken = nullptr;
        int16_t line = 0;
        if (itemref_option_line_check(current_doc_get(), &taken, &line))
            return true;
        if (keep || !msgcode_is("UILEXT") || taken == nullptr)
            return false;
        bool freed = refs_take_section(refs, section_find_line(taken, line));
        for (const zrefset* set = refs; set != nullptr && !freed; set = set->next)
            if (set->ref.section == taken)
                for (const zlinerange* r = set->ranges; r != nullptr; r = r->next)
                    if (r->first <= line && line <= r->last)
                        freed = true;
        if (freed)
            msgcode_clear();
        return freed;
    }
    if (!opt_given(KW_ITEM)) {
        if (!view->line_mode)
            msgcode_set("UILCUR");
        return msgcode_ok();
    }
    int16_t line = 0;
    int16_t second = 0;
    opt_get_line_range(KW_ITEM, doc_unit_factor(), &line, &second);
    if (!msgcode_ok() || (!keep && refs_take_section(refs, view->cur.section)))
        return msgcode_ok();
    zitemref pos{};
    itemref_copy(&view->cur, &pos);
    section_check_writable(&pos);
    if (!msgcode_ok())
        return false;
    if (pos.section == nullptr || line_find_from(pos.section, line) != line)
        return true;
    if (!keep && refs_take_section(refs, section_find_line(pos.section, line)))
        return true;
    if (!keep)
        for (const zrefset* set = refs; set != nullptr; set = set->next)
            if (set->ref.section == pos.section)
                for (const zlinerange* r = set->ranges; r != nullptr; r = r->next)
                    if (r->first <= line && line <= r->last)
                        return true;
    msgcode_set("UILEXT");
    return false;
}
}  // namespace

zitem* refs_collect_items(const zrefset* refs)
{
    zitem* list = nullptr;
    zitem* tail = nullptr;
    for (const zrefset* set = refs; set != nullptr && msgcode_ok(); set = set->next) {
        for (const zlinerange* r = set->ranges; r != nullptr && msgcode_ok(); r = r->next) {
            zscandata* scan = nullptr;
            scan_start(&set->ref, nullptr, COLLECT_TOL, nullptr, 0,
                       set->ref.has_placement ? set->ref.placement : identity, 1, &scan);
            if (scan == nullptr)
                break;
            scan->line_count = 1;
            scan->line_lo[0] = r->first;
            scan->line_hi[0] = r->last;
            zitem* it = nullptr;
            while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
                if (it == nullptr)
                    continue;
                if (it->kind == TNULL || it->kind == TSECTION ||
                    (it->kind == TLINE && item_length(it) < COLLECT_TOL)) {
                    item_free(&it);
                    continue;
                }
                it->link = nullptr;
                itemlist_append_tail(it, &list, &tail);
                it = nullptr;
            }
            if (scan != nullptr)
                scan_end(&scan);
        }
    }
    return list;
}

int itemlist_chain_beziers_to_arcs(zdoc_tag* doc, zitem** list)
{
    zcontour* contours = contourlist_from_items(nullptr, CONTOURS_CONNECTED, *list);
    *list = nullptr;
    const int count = contourlist_count(contours);
    for (zcontour* c = contours; c != nullptr; c = c->next)
        itemlist_beziers_to_arcs(doc, &c->items);
    *list = contourlist_join_chains(&contours);
    return count == 0 ? 0 : count == 1 ? 1 : -1;
}

void offlines_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || view == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const float d = opt_given(KW_OFFSET) ? opt_get_length(KW_OFFSET, doc_unit_factor()) : 0.0f;
    const bool keep = opt_given(KW_CP);
    const int corner = opt_given(KW_EXTEND) ? 1 : 0;
    if (!msgcode_ok())
        return;
    zrefset* refs = opt_get_item_refs(OPTARG_POSITIONAL, 0, &view->cur, nullptr);
    if (!msgcode_ok()) {
        itemref_set_free(&refs);
        return;
    }
    zitem* items = refs_collect_items(refs);
    if (msgcode_ok())
        offset_place_check(view, refs, keep);
    itemref_set_free(&refs);
    if (!msgcode_ok()) {
        itemlist_free(&items);
        return;
    }
    zitem* offset = nullptr;
    if (itemlist_chain_beziers_to_arcs(doc, &items) == 1) {
        zcoord_tag start{};
        zcoord_tag end{};
        chain_end_points(items, &start, &end);
        const bool closed = point_dist(start.x, start.y, end.x, end.y) < CLOSED_TOL;
        offset = chain_offset_halves(d, corner, closed, items);
    }
    itemlist_free(&items);
    if (offset == nullptr)
        return;
    if (!keep) {
        // The references are checked as the cut below takes them before
        // their lines are noted: a reference that the cut refuses (USNNOT,
        // one inside another's range) left a step for a refused statement.
        if (!positional_refs_takeable()) {
            itemlist_free(&offset);
            return;
        }
        change_note_old_refs(doc);
        cmd_itemrefs_check();
        if (!msgcode_ok() && zstate->msgcode[0] != 'W') {
            itemlist_free(&offset);
            return;
        }
    }
    // A warning of the evaluation stands once the offset is in.
    const zmsgcode warning = zstate->msgcode;
    msgcode_clear();
    number_chain(offset);
    if (line_insert_noted("OFF", offset, 0, true) == nullptr || !msgcode_ok())
        return;
    zstate->msgcode = warning;
}
