// Item sequence commands: the view's insertion point, renumbering and
// reversing line ranges and the SEQUENCE chain. Lines are taken out of their section as whole entries (items and
// sub-sections alike), renumbered and put back, so sub-sections keep their
// contents.

#include "kernel/draw/item_sequence.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/draw/cmd_itemrefs.h"
#include "kernel/draw/cursor_print.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/refset.h"
#include "kernel/files/load_refs.h"
#include "kernel/geom/chain.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/model/line_queries.h"

namespace {

constexpr int KW_INITIAL = 137;
constexpr int KW_LAYOUT = 147;
constexpr int USER_TYPE_FIRST = 41;
constexpr int USER_TYPE_LAST = 79;
constexpr int LINE_UNIT = 100;           // stored line numbers per written line
constexpr float LINE_WHOLE_TOL = 0.02f;  // a written line number is whole within this
constexpr int LAYOUT_ORDINAL_MAX = 999;

// A line number of the command (written / 100); "UIDINV" outside 0.9..30000.1
// (times 100), "UILINV" when not whole. With allow_zero a 0 is taken as 0.
bool line_value(float v, bool allow_zero, int16_t* out)
{
    float b = v * 100.0f;
    if (allow_zero && b == 0.0f) {
        *out = 0;
        return true;
    }
    if (!(b >= 0.9f && b <= 30000.1f)) {
        msgcode_set("UIDINV");
        return false;
    }
    int32_t n = static_cast<int32_t>(std::floor(b + 0.5f));
    if (std::fabs(static_cast<float>(n) - b) > LINE_WHOLE_TOL) {
        msgcode_set("UILINV");
        return false;
    }
    *out = static_cast<int16_t>(n);
    return true;
}

// Positional numbers compile as item references: two values (first and last
// line) and a section path text each; "5" gives 5, 5 and an empty path.
int positional_refs()
{
    return opt_given(KW_POSITIONAL) ? opt_item_ref_count(KW_POSITIONAL) : 0;
}

// The first value of positional reference n (from 1).
float positional_number(int n)
{
    return optval(opt_first_value(KW_POSITIONAL) + 2 * (n - 1));
}

int16_t default_step(const zview_tag* view)
{
    return view->default_step > 0 ? view->default_step : LINE_UNIT;
}

// The view's display flag (its state byte) is cleared for the whole of every
// command while the kernel runs as a library, and put back after it, so a
// command can neither set it nor read it: these commands mark the view, and
// ask whether it shows a current line, through its line mode instead. Set,
// new items go in at the current line; cleared, they are refused until a
// current line is set again, so none is numbered from a line with no room.

// The current line after the last line of the view's section.
void line_after_last(zview_tag* view)
{
    int step = default_step(view);
    int last = line_last(view->cur.section);
    int next = last + step - last % step;
    view->line_step = static_cast<int16_t>(step);
    if (next > LINE_LAST) {
        view->line_mode = 0;
        msgcode_set("WILNUM");
        return;
    }
    view->cur_line = static_cast<int16_t>(next);
}

// Shared end of ITEm and LASt.
void insertion_point_done(zview_tag* view)
{
    view->line_mode = 1;
    if (opt_given(KW_CP))
        return;
    document_cp_update(view);
    cursor_position_print();
}

// The range and section of REOrder and REVerse: at most two positional
// numbers, first and last line, and a section path as a positional text.
struct zrange_args {
    int16_t first = 0;
    int16_t last = 0;
    bool path_given = false;
    zitemref ref{};
};

bool range_args_read(zview_tag* view, bool zero_first, zrange_args* a)
{
    int n = positional_refs();
    if (n < 0)
        return false;
    if (n > 2) {
        msgcode_set("UIDSUR");
        return false;
    }
    // "a b" names lines a..b, as does the range "(path,a)..(path,b)".
    float first = n >= 1 ? positional_number(1) : 0.0f;
    float last = n == 2 ? positional_number(2) : n == 1 ? optval(opt_first_value(KW_POSITIONAL) + 1) : 0.0f;
    if (!line_value(first, zero_first, &a->first))
        return false;
    if (!line_value(last, false, &a->last))
        return false;
    int path_len = 0;
    if (n >= 1)
        optstr_ptr(opt_item_ref_text(KW_POSITIONAL, 1), &path_len);
    if (path_len > 0) {
        a->path_given = true;
        opt_section_by_path_up(opt_item_ref_text(KW_POSITIONAL, 1), &a->ref);
        if (!msgcode_ok())
            return false;
        if (!a->ref.section) {
            msgcode_set("USNNOT");
            return false;
        }
    } else {
        itemref_copy(&view->cur, &a->ref);
    }
    if (!section_check_writable(&a->ref))
        return false;
    if (a->last < a->first) {
        msgcode_set("UIRERR");
        return false;
    }
    return true;
}

// Takes an entry out of its section and gives it a new line number.
void entry_renumber(zitemtree* entry, int16_t line)
{
    itemtree_unlink(entry);
    entry->first = entry->last = line;
    if (entry->kind == TREE_LEAF && entry->item)
        entry->item->line = line;
}

// The first line at or after `from` that lies outside first..last.
int16_t line_outside_from(const zitemtree* section, int from, int first, int last)
{
    int16_t l = line_find_from(section, from);
    if (l >= first && l <= last)
        l = line_find_from(section, last + 1);
    return l;
}

void reorder_lines(zdoc_tag* doc, zview_tag* view, const zrange_args& a)
{
    zitemtree* section = a.ref.section;
    // The new first line and increment are read before the range is counted,
    // so a bad value is refused even when the range is empty.
    int item_v = opt_first_value(KW_ITEM);
    int item_n = opt_value_count(KW_ITEM);
    int16_t new_first = 0;
    int16_t step = 0;
    if (!line_value(optval(item_v), false, &new_first))
        return;
    if (item_n > 1 && !line_value(optval(item_v + 1), false, &step))
        return;
    int count = 0;
    line_count_in_range(section, a.first, a.last, &count);
    if (count == 0) {
        msgcode_set("WILNON");
        return;
    }
    if (line_find_from(section, new_first) == new_first && (new_first < a.first || new_first > a.last)) {
        msgcode_set("UILEXT");
        return;
    }
    if (step <= 0)
        step = default_step(view);
    int16_t bound = line_outside_from(section, new_first, a.first, a.last);
    int16_t chosen = 0;
    line_step_choose(new_first, bound, count, step, &chosen);
    if (!msgcode_ok() || chosen <= 0) {
        msgcode_clear();
        msgcode_set("UIRNUM");
        return;
    }
    step = chosen;
    const int new_last = new_first + (count - 1) * step;

    // The saved range covers both the old and the new lines, so that undo
    // finds every moved entry in it.
    int lo = a.first < new_first ? a.first : new_first;
    int hi = a.last > new_last ? a.last : new_last;
    change_note_old_range(doc, &a.ref, lo, hi);
    std::vector<zitemtree*> entries;
    section_entries_collect(section, a.first, a.last, &entries);
    const bool own_section = a.ref.section == view->cur.section;
    const int old_line = view->cur_line;
    // Whether the current line is the old number of one of the moved lines
    // (a free line between them is not).
    bool current_moved = false;
    for (const zitemtree* e : entries)
        if (own_section && e->first == old_line)
            current_moved = true;
    int line = new_first;
    for (zitemtree* e : entries) {
        entry_renumber(e, static_cast<int16_t>(line));
        line += step;
    }
    for (zitemtree* e : entries)
        itemtree_insert(e, section);
    change_note_new_range(doc, &a.ref, new_first, new_last);

    const int follow = new_last + step;
    // A number after the last new one beyond 30000 is no line: the current
    // line is then treated as when it lies at or beyond it, so it never
    // takes a number outside 1..30000.
    if (old_line >= follow || a.path_given || !own_section || follow > LINE_LAST) {
        if (current_moved) {
            view->cur_line = 0;
            view->line_mode = 0;
        }
    } else {
        view->cur_line = static_cast<int16_t>(follow);
        view->line_step = step;
    }
}

// A reversed line of a user rule type drawn to one side widens the redraw
// region by the rule type's width.
void reversed_line_area(zdoc_tag* doc, const zitemtree* entry)
{
    const zitem* item = entry->item;
    if (item->kind != TLINE || item->type < USER_TYPE_FIRST || item->type > USER_TYPE_LAST)
        return;
    const zruletype* rt = rule_type_find(doc, item->type);
    if (!rt || (rt->kind != 12 && rt->kind != 14 && rt->kind != 17))
        return;
    zarearec* area = area_record_active();
    if (!area)
        return;
    zsize_tag box = entry->extent;
    box.xmin -= rt->width;
    box.ymin -= rt->width;
    box.xmax += rt->width;
    box.ymax += rt->width;
    area_add_box(area, &box);
}

void count_print(int count, const char* what, const char* done)
{
    char text[96];
    std::snprintf(text, sizeof text, "  %d %s%s %s", count, what, count == 1 ? "" : "s", done);
    console_write_line(text);
}

}  // namespace

void item_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    // Plain numbers: the line and the increment; "ITEm LASt" gives a 0.
    int n = opt_given(KW_POSITIONAL) ? opt_value_count(KW_POSITIONAL) : 0;
    int v = opt_first_value(KW_POSITIONAL);
    if (n >= 1 && optval(v) == 0.0f)
        n = 0;
    int16_t line = 0;
    int16_t step = 0;
    if (n >= 1 && !line_value(optval(v), false, &line))
        return;
    if (n >= 2 && !line_value(optval(v + 1), false, &step))
        return;
    if (opt_given(KW_INITIAL)) {
        if (n >= 1)
            doc->first_line = line;
        if (n >= 2)
            view->default_step = step;
        return;
    }
    if (!section_check_writable(&view->cur))
        return;
    if (n == 0) {
        line_after_last(view);
        if (!msgcode_ok())
            return;
    } else {
        if (section_find_line(view->cur.section, line)) {
            msgcode_set("UILEXT");
            return;
        }
        view->cur_line = line;
        view->line_step = step > 0 ? step : default_step(view);
    }
    insertion_point_done(view);
}

void last_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    if (!section_check_writable(&view->cur))
        return;
    line_after_last(view);
    if (!msgcode_ok())
        return;
    insertion_point_done(view);
}

void sections_renumber_layout(zitemtree* section, bool keep_line)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    std::vector<zitemtree*> entries;
    section_entries_collect(section, LINE_FIRST, LINE_LAST, &entries);
    std::vector<zitemtree*> subs;
    for (zitemtree* e : entries)
        if (e->header)
            subs.push_back(e);
    if (static_cast<int>(subs.size()) * LINE_UNIT > LINE_LAST ||
        static_cast<int>(subs.size()) > LAYOUT_ORDINAL_MAX) {
        msgcode_set("UIRNUM");
        return;
    }
    zitemref ref{};
    itemref_init(doc, section, &ref);
    if (!subs.empty())
        change_note_old_range_plain(doc, &ref, LINE_FIRST, LINE_LAST);
    int line = 0;
    int ordinal = 0;
    for (zitemtree* e : subs) {
        line += LINE_UNIT;
        ordinal++;
        entry_renumber(e, static_cast<int16_t>(line));
        char name[16];
        std::snprintf(name, sizeof name, "N%d", ordinal);
        std::memset(e->header->name, ' ', SECTION_NAME_LEN);
        std::memcpy(e->header->name, name, std::strlen(name));
    }
    for (zitemtree* e : subs)
        itemtree_insert(e, section);
    if (!subs.empty())
        change_note_new_range(doc, &ref, LINE_UNIT, line);
    if (!keep_line && view) {
        int next = line + default_step(view);
        if (next <= LINE_LAST)
            view->cur_line = static_cast<int16_t>(next);
    }
}

void reorder_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    zrange_args a;
    if (!range_args_read(view, false, &a))
        return;
    if (opt_given(KW_LAYOUT)) {
        sections_renumber_layout(a.ref.section, a.path_given);
        return;
    }
    if (!opt_given(KW_ITEM) || opt_value_count(KW_ITEM) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    reorder_lines(doc, view, a);
}

void reverse_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    zrange_args a;
    if (!range_args_read(view, true, &a))
        return;
    zitemtree* section = a.ref.section;
    std::vector<zitemtree*> entries;
    section_entries_collect(section, a.first, a.last, &entries);
    if (!entries.empty())
        change_note_old_range(doc, &a.ref, a.first, a.last);
    int items = 0;
    int sections = 0;
    // A range from line 0 (the section's beginning) turns about its first
    // entry's line, so that no entry is numbered 0.
    const int first = a.first >= LINE_FIRST ? a.first : entries.empty() ? LINE_FIRST : entries.front()->first;
    for (zitemtree* e : entries) {
        entry_renumber(e, static_cast<int16_t>(first + a.last - e->first));
        if (e->header) {
            sections++;
        } else if (e->item && (e->item->kind == TLINE || e->item->kind == TBEZIER)) {
            // Lines and beziers are turned end for end; other items (an
            // arrow among them) are only renumbered.
            item_reverse(e->item);
            reversed_line_area(doc, e);
        }
        items++;
    }
    for (zitemtree* e : entries)
        itemtree_insert(e, section);
    if (!entries.empty())
        change_note_new_range(doc, &a.ref, a.first, a.last);
    if (zstate->depth == 0) {
        count_print(items, "item", "reversed.");
        if (sections > 0)
            count_print(sections, "section", "renumbered.");
    }
    // "Displayed" is read from the line mode (see line_after_last).
    if (view->line_mode && section == view->cur.section && view->cur_line >= a.first &&
        view->cur_line <= a.last) {
        // The new current line is shown at every level, nested ones included;
        // only the counts above are kept quiet there.
        view->cur_line = static_cast<int16_t>(first + a.last - view->cur_line);
        console_write_text("  Current line number:");
        console_write_number(static_cast<float>(view->cur_line) / LINE_UNIT, 7, 2);
        console_end_line();
    }
    document_cp_update(view);
}

void sequence_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    zcoord_tag from{};
    if (!opt_point_required(KW_FROM, doc_unit_factor(), &from))
        return;
    int next = 0;
    zrefset* set = opt_get_item_refs(KW_POSITIONAL, 0, &view->cur, &next);
    if (!msgcode_ok()) {
        itemref_set_free(&set);
        return;
    }
    zitem* chain = chain_from_point(from, set);
    itemref_set_free(&set);
    if (!chain) {
        msgcode_set("UKFEND");
        return;
    }
    if (!positional_refs_takeable()) {
        itemlist_free(&chain);
        return;
    }
    change_note_old_refs(doc);
    cmd_itemrefs_check();
    if (!msgcode_ok() && zstate->msgcode[0] != 'W') {
        itemlist_free(&chain);
        return;
    }
    // The copies carry the lines they came from; the section holds them in
    // chain order.
    item_stream_number(chain, LINE_UNIT, LINE_UNIT);
    // A warning of the evaluation stands once the chain is in.
    zmsgcode warning = zstate->msgcode;
    msgcode_clear();
    line_insert_noted("SEQ", chain, 0, true);
    if (msgcode_ok())
        zstate->msgcode = warning;
}
