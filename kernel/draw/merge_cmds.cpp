// Merge commands. Every check (points, radius, item kind) runs on a copy of
// the ITEMREF item before the referenced lines are taken out, so a refusal
// leaves the design as it was; the referenced lines leave once, through the
// evaluation of the positional references, and the new item takes the place
// ITEMREF names.

#include "kernel/draw/merge_cmds.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/contour/isect_pick.h"
#include "kernel/draw/adjust_cmds.h"
#include "kernel/draw/cmd_itemrefs.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/refset.h"
#include "kernel/draw/rubber_piece_edit.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/draw/cmd_result.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// A copy of the ITEMREF item; "UIDMIS" without ITEMREF, "UILINV" for a value
// that is no line number, "UILNEX" when the line holds nothing.
zitem* itemref_item_copy()
{
    if (!opt_given(KW_ITEMREF) || opt_value_count(KW_ITEMREF) < 1) {
        msgcode_set("UIDMIS");
        return nullptr;
    }
    zitem* item = nullptr;
    optval_get_line_ref(opt_first_value(KW_ITEMREF), opt_text_or_none(KW_ITEMREF), &item);
    if (!msgcode_ok() && item)
        item_free(&item);
    else if (msgcode_ok() && !item)
        msgcode_set("UILNEX");
    return item;
}

// FROm and TO in document units; false with "UIDMIS" when one is missing.
bool from_to(zcoord_tag* from, zcoord_tag* to)
{
    const float f = doc_unit_factor();
    return opt_point_required(KW_FROM, f, from) && opt_point_required(KW_TO, f, to);
}

// Takes the referenced lines out, then puts the merged item at ITEMREF's
// place. A code of the evaluation (other than a warning) stops before the
// insertion; the item is freed then.
void merge_finish(zdoc_tag* doc, zitem* item)
{
    // The references are checked as cmd_itemrefs_check takes them before
    // their lines are noted: one it refuses left a step for a failed statement.
    if (!positional_refs_takeable()) {
        item_free(&item);
        return;
    }
    if (!rubber_piece_edit_pending())
        change_note_old_refs(doc);
    cmd_itemrefs_check();
    if (!msgcode_ok() && zstate->msgcode[0] != 'W') {
        item_free(&item);
        return;
    }
    zmsgcode warning = zstate->msgcode;
    msgcode_clear();
    itemrefs_replace_by_item(item);
    if (msgcode_ok())
        zstate->msgcode = warning;
}

bool merge_start(zdoc_tag** doc, zitem** item, zcoord_tag* from, zcoord_tag* to)
{
    zview_tag* view = nullptr;
    if (!current_doc_view(doc, &view))
        return false;
    // The ITEMREF item is fetched first: its failure ends the command before
    // FROm and TO are asked for.
    *item = itemref_item_copy();
    if (*item == nullptr)
        return false;
    // The item references are judged next (without taking their lines out
    // yet), so a bad reference is reported before a missing FROm or TO and
    // before the command's own options are looked at.
    if (!positional_refs_takeable() || !from_to(from, to)) {
        item_free(item);
        return false;
    }
    return true;
}

}  // namespace

void mergearc_cmd()
{
    const zrubberpieceedit rubber(current_doc_get(), {"mergearc"});
    zdoc_tag* doc = nullptr;
    zitem* item = nullptr;
    zcoord_tag from{}, to{};
    if (!merge_start(&doc, &item, &from, &to))
        return;
    zcoord_tag tp{};
    float r = 0.0f;
    // A radius goes first; THRough serves when no radius is given.
    const bool through = !opt_given(KW_RADIUS) && opt_given(KW_THROUGH);
    if (opt_given(KW_RADIUS))
        r = opt_get_length(KW_RADIUS, doc_unit_factor());   // out of range: "UILSIZ"
    else if (through)
        opt_get_point(KW_THROUGH, doc_unit_factor(), &tp);
    else
        msgcode_set("UIDMIS");
    // Only a line/arc or a bezier can become the arc: an item of another
    // kind (a text, a dimension) has no segment to reshape and is refused
    // with "UILDAT", as MERGEBEZ refuses it, instead of being read as a line.
    if (msgcode_ok() && item->kind != TLINE && item->kind != TBEZIER)
        msgcode_set("UILDAT");
    if (!msgcode_ok()) {
        item_free(&item);
        return;
    }
    item_bezier_to_chord(&item);
    zgeomline_tag& s = item_as_line(item)->seg;
    const float old_length = s.length;
    s.start = from;
    s.end = to;
    if (!seg_arc_between_ends(&s, through, tp, r, opt_given(KW_LONG))) {
        item_free(&item);
        return;
    }
    bridge_layout(1, old_length, item);
    merge_finish(doc, item);
}

void mergebez_cmd()
{
    const zrubberpieceedit rubber(current_doc_get(), {"mergebez"});
    zdoc_tag* doc = nullptr;
    zitem* item = nullptr;
    zcoord_tag from{}, to{};
    if (!merge_start(&doc, &item, &from, &to))
        return;
    const float f = doc_unit_factor();
    zcoord_tag c1{}, c2{};
    if (item->kind != TLINE && item->kind != TBEZIER)
        msgcode_set("UILDAT");
    else if (opt_point_required(KW_CONTROL1, f, &c1))
        opt_point_required(KW_CONTROL2, f, &c2);
    if (!msgcode_ok()) {
        item_free(&item);
        return;
    }
    if (item->kind == TLINE) {
        zitem* bz = nullptr;
        item_new(&bz, TBEZIER);
        item_seg_to_bezier(item_as_line(item), item_as_bezier(bz));
        item_free(&item);
        item = bz;
    }
    zbezier* b = item_as_bezier(item);
    b->start = from;
    b->control1 = c1;
    b->control2 = c2;
    b->end = to;
    merge_finish(doc, item);
}

void mergeline_cmd()
{
    const zrubberpieceedit rubber(current_doc_get(), {"mergeline"});
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    // The insertion state is kept so that a merge given a place of its own
    // leaves the view's numbering as it was. The place (ITEm) is taken
    // first, then the items that choose the attributes are read, and FROm
    // and TO are asked for last: a bad place or line is reported before a
    // missing point.
    // Only a merge with an ITEMREF has a place to take: without one the
    // state is neither saved nor put back, and the missing ITEMREF is what
    // is reported (not a missing current line or a bad ITEm).
    const bool placed = opt_given(KW_ITEMREF);
    int16_t line = 0, step = 0;
    zcoord_tag point{};
    float direction = 0.0f;
    if (placed) {
        view_line_item_begin(&line, &step, &point, &direction);
        if (!msgcode_ok())
            return;
    }
    zitem* item = itemref_item_copy();
    if (item == nullptr) {
        if (placed)
            view_line_state_set(line, step, point.x, point.y, direction);
        return;
    }
    // The longest of the ITEMREF item and the items at the first two
    // positional lines gives the type code and pointage (the first on a tie).
    float longest = item_length(item);
    int16_t type = item->type, pointage = item->pointage;
    // Each positional reference holds two values, its first and last line:
    // with two or more references their first lines are the two values given,
    // with one (a range) its first and last line.
    const int values = opt_values_given(KW_POSITIONAL);
    const int refs = values > 0 ? opt_item_ref_count(KW_POSITIONAL) : 0;
    const int text = opt_text_or_none(KW_POSITIONAL);
    const int stride = refs >= 2 ? 2 : 1;
    for (int k = 0; k < 2 && k * stride < values && msgcode_ok(); k++) {
        zitem* other = nullptr;
        optval_get_line_ref(opt_first_value(KW_POSITIONAL) + k * stride, text, &other);
        if (other && item_length(other) > longest) {
            longest = item_length(other);
            type = other->type;
            pointage = other->pointage;
        }
        if (other)
            item_free(&other);
    }
    zcoord_tag from{}, to{};
    // Then the references are judged, before FROm and TO are asked for.
    if (msgcode_ok() && positional_refs_takeable())
        from_to(&from, &to);
    // As in MERGEARC, only a line/arc or a bezier can become the straight
    // line: an ITEMREF naming an item of another kind (a section, a text) is
    // refused with "UILDAT" instead of having line fields written into a
    // record of another kind, which then replaced the references with a
    // broken item and read freed memory.
    if (msgcode_ok() && item->kind != TLINE && item->kind != TBEZIER)
        msgcode_set("UILDAT");
    if (!msgcode_ok()) {
        item_free(&item);
        view_line_state_set(line, step, point.x, point.y, direction);
        return;
    }
    item_bezier_to_chord(&item);
    item->type = type;
    item->pointage = pointage;
    zgeomline_tag& s = item_as_line(item)->seg;
    const float old_length = s.length;
    s.start = from;
    s.end = to;
    s.radius = -1.0f;
    s.sweep = 0.0f;
    s.length = point_dist(from.x, from.y, to.x, to.y);
    bridge_layout(1, old_length, item);
    merge_finish(doc, item);
    if (view && view->line_mode == 0)
        view_line_state_set(line, step, point.x, point.y, direction);
}

void mergesect_cmd()
{
    const zrubberpieceedit rubber(current_doc_get(), {"mergesect"});
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    zcoord_tag from{};
    if (!opt_point_required(KW_FROM, doc_unit_factor(), &from))
        return;
    int next = 0;
    zrefset* set = opt_get_item_refs(KW_POSITIONAL, 0, &doc->pos, &next);
    if (!msgcode_ok()) {
        itemref_set_free(&set);
        return;
    }
    std::vector<char> start_path(ITEMREF_PATH_MAX), end_path(ITEMREF_PATH_MAX);
    zitem* chain = chain_from_point_ends(from, set, start_path.data(), end_path.data());
    itemref_set_free(&set);
    if (!chain) {
        msgcode_set("UFKEND");
        return;
    }
    if (!chain->link) {
        itemlist_free(&chain);
        return;
    }
    zitem* last = nullptr;
    itemlist_tail(chain, &last);
    zitem* a = item_copy(chain);
    zitem* b = item_copy(last);
    itemlist_free(&chain);
    a->link = b->link = nullptr;
    items_join_picked(zpickpair{&a, &b});
    // Both sections are found before anything leaves the design. The chain's
    // section paths are relative to the document's current position, so they
    // are looked up from there: looked up from the root, a design whose
    // position is a sub-section would find no section or the wrong one.
    zitemref ra{}, rb{};
    if (msgcode_ok())
        section_path_find(start_path.data(), static_cast<int>(std::strlen(start_path.data())), &doc->pos, &ra);
    if (msgcode_ok())
        section_path_find(end_path.data(), static_cast<int>(std::strlen(end_path.data())), &doc->pos, &rb);
    if (msgcode_ok() && (!ra.section || !rb.section))
        msgcode_set("USNNOT");
    if (!msgcode_ok()) {
        item_free(&a);
        item_free(&b);
        return;
    }
    if (!positional_refs_takeable()) {
        item_free(&a);
        item_free(&b);
        return;
    }
    const bool notes = !rubber_piece_edit_pending();
    if (notes)
        change_note_old_refs(doc);
    cmd_itemrefs_check();
    if (!msgcode_ok() && zstate->msgcode[0] != 'W') {
        item_free(&a);
        item_free(&b);
        return;
    }
    zitem* keep_a = a;
    zitem* keep_b = b;
    itemtree_add_item_cur(&a, ra.section);
    if (notes)
        change_note_new_item_host(doc, ra.section, keep_a);
    itemtree_add_item_cur(&b, rb.section);
    if (notes)
        change_note_new_item_host(doc, rb.section, keep_b);
}
