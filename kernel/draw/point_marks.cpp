// Point marks, highlights and the view cursor. Every hand-over to the host
// goes through one drawing routine, which counts what it hands on.

#include "kernel/draw/text_item.h"
#include "kernel/draw/item_explode.h"
#include "kernel/draw/point_marks.h"

#include <cmath>

#include "kernel/draw/displist.h"
#include "kernel/geom/segment.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/runtime/display_hooks.h"
#include "kernel/draw/draw_helpers.h"
#include "kernel/draw/section_delete_lines.h"
#include "kernel/model/upper_calls.h"

namespace {

// Builds point marks as zero-length line items, keeps them in the current document's mark list,
// and sends marks and highlight lines through one drawing routine that counts them. Cursor marks
// take another path: they are temporary items, drawn once and freed, and never enter the list. A
// view holds its cursor next to the copy last drawn, and a redraw is due only when the two differ.
// Functions that change marks or move the cursor look up the current document or view themselves,
// so these have to be set before the call.
constexpr float mark_size_factor = 0.023f;   // of the visible width
// Grows for the life of the process and is not reset here, so a reader has to compare two readings
// instead of expecting an absolute value.
int32_t draw_count = 0;

void mark_draw(const zitem*)
{
    ++draw_count;
    ui_noop();
}

zitem* mark_new(int16_t type, const zcoord_tag* point)
{
    // The new item belongs to the caller, which either appends it to a list or frees it.
    zitem* it = nullptr;
    item_new(&it, TLINE);
    seg_point(&item_as_line(it)->seg, point);
    it->pointage = mark_pointage;
    it->type = type;
    return it;
}

// The mark of a cursor: a zero-length line at its point.
zitem* cursor_mark(const zviewcursor* c)
{
    return mark_new(1, &c->point);
}

// A missing document or view counts as not shown, so callers may use both pointers once this
// returns true.
bool shown(const zdoc_tag* doc, const zview_tag* view)
{
    return doc != nullptr && view != nullptr && doc->displayed && view->displayed;
}

}  // namespace

void doc_mark_point(int16_t type, const zcoord_tag* point)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) return;
    itemlist_append(&doc->marks, mark_new(type, point));
    doc->marks_flag = 1;
}

void doc_mark_point_shown(const zcoord_tag* point)
{
    doc_mark_point(1, point);
    // The document is looked up again because doc_mark_point returns silently without one. With
    // one, the tail of the list is the mark just appended.
    zdoc_tag* doc = current_doc_get();
    if (doc != nullptr && doc->displayed) {
        zitem* last = nullptr;
        itemlist_tail(doc->marks, &last);
        mark_draw(last);
    }
}

void doc_mark_point2_shown(const zcoord_tag* point)
{
    doc_mark_point(2, point);
    zdoc_tag* doc = current_doc_get();
    if (doc != nullptr && doc->displayed) {
        zitem* last = nullptr;
        itemlist_tail(doc->marks, &last);
        mark_draw(last);
    }
}

void doc_mark_last_type_set(int16_t type)
{
    zdoc_tag* doc = current_doc_get();
    // An empty list has no tail, and the write through last below needs one.
    if (doc == nullptr || doc->marks == nullptr) return;
    zitem* last = nullptr;
    itemlist_tail(doc->marks, &last);
    last->type = type;
}

void doc_marks_redraw(int flag)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) return;
    zview_tag* view = current_view_get();
    zviewdisplay* display = view != nullptr ? &view->display : nullptr;
    for (const zitem* it = doc->marks; it != nullptr; it = it->link) {
        // The mode is switched around each single mark, so it is off again after the loop. Without
        // a current view the marks are still drawn, just without any switching.
        if (flag == 0 && display != nullptr) display_mode_set(display, true);
        mark_draw(it);
        if (flag == 0 && display != nullptr) display_mode_set(display, false);
    }
}

void highlight_add_line(zitem* line)
{
    if (line == nullptr) return;
    // Both ends are copied out before the line is handed over, so the marks below do not depend on
    // what the display list does with it.
    const zcoord_tag s = item_start_point_val(line);
    const zcoord_tag e = item_end_point_val(line);
    // Cuts the line from any chain it was in, so that only this one item is added and not its
    // followers.
    line->link = nullptr;
    displist_add_items(line);
    zdoc_tag* doc = current_doc_get();
    if (doc != nullptr && doc->displayed) mark_draw(line);
    doc_mark_point_shown(&s);
    doc_mark_point_shown(&e);
}

float view_mark_size(const zviewdisplay* display)
{
    if (display == nullptr || !display->active) return mark_size_max;
    if (!display->has_window) return 0.0f;
    // A visible width of 100 gives 0.023 * 100 = 2.3; a width of 200 gives 4.6, which the cap
    // below brings down to 2.6.
    const float size = mark_size_factor * (display->visible_xmax - display->visible_xmin);
    return std::fmin(size, mark_size_max);
}

void view_mark_redraw(const zviewcursor* old_cursor, const zviewcursor* new_cursor)
{
    zview_tag* view = current_view_get();
    zviewdisplay* display = view != nullptr ? &view->display : nullptr;
    zitem* old_mark = cursor_mark(old_cursor);
    zitem* new_mark = cursor_mark(new_cursor);
    // Draw mode covers the old mark only. It has to be off again before the new mark is drawn, or
    // both would be handled as wipes.
    if (display != nullptr) display_mode_set(display, true);
    mark_draw(old_mark);
    if (display != nullptr) display_mode_set(display, false);
    mark_draw(new_mark);
    item_free(&old_mark);
    item_free(&new_mark);
}

void view_cursor_update()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!shown(doc, view) || !view->mark_enabled) return;
    // The comparison is exact, without a tolerance: the smallest change of point or direction
    // leads to a redraw.
    const bool same = view->cur_point.x == view->mark_point.x && view->cur_point.y == view->mark_point.y &&
                      view->cur_dir == view->mark_dir;
    // Leaving here keeps the last drawn copy unchanged, so a later redraw still wipes the mark
    // where it was really drawn.
    if (same || view->mark_hidden) return;
    const zviewcursor old_cursor{view->mark_point, view->mark_dir};
    const zviewcursor new_cursor{view->cur_point, view->cur_dir};
    view_mark_redraw(&old_cursor, &new_cursor);
    view->mark_point = view->cur_point;
    view->mark_dir = view->cur_dir;
}

void view_cursor_follow_item(const zitem* line)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!shown(doc, view) || line == nullptr || line->kind != TLINE) return;
    const zgeomline_tag& s = item_as_line(line)->seg;
    // The cursor moves even when its mark is disabled or hidden; only the drawing in
    // view_cursor_update is skipped then. A line from (0, 0) to (0, 7) puts it at (0, 7) with a
    // direction of about 1.5708.
    view->cur_point = s.end;
    view->cur_dir = seg_end_angle(&s);
    view_cursor_update();
}

int32_t mark_draw_count()
{
    return draw_count;
}

void highlight_reset(int flag)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr)
        return;
    // The flag is cleared in either case, while the selected items survive a call with flag 0.
    doc->highlight = 0;
    if (flag != 0)
        itemlist_free(&doc->selected);
}

void draw_hooks_install()
{
    // These are plain pointer assignments, so a second call just stores the same functions again.
    display_hooks.mark_point = doc_mark_point;
    display_hooks.cursor_update = view_cursor_update;
    display_hooks.highlight_reset = highlight_reset;
    display_hooks.list_clear = displist_clear;
    display_hooks.list_begin = displist_begin;
    draw_calls.section_delete_lines = section_delete_lines;
    draw_calls.view_extent_cache = view_extent_cache;
    draw_calls.item_explode = item_explode;
    draw_calls.item_explode_grouped = item_explode_grouped;
    draw_calls.item_new_text = item_new_text;
}
