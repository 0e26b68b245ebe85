// Point marks, highlights and the view cursor: a document keeps a list of
// point marks, the interpreter state a highlight list of items, and a view
// its cursor with the copy of it that was last drawn. Drawing is the host's
// hook; these services decide what is handed to it and when.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zviewdisplay;

constexpr int16_t mark_pointage = 0x7FFF;   // the pointage of a point mark
constexpr float mark_size_max = 2.6f;       // size of a point mark on a display that is off
constexpr float cursor_no_direction = 1e10f;   // cursor angles from here on have no direction

// The cursor of a view: point and direction angle.
struct zviewcursor {
    zcoord_tag point;
    float dir;
};

// Appends a zero-length mark of the type at the point to the current
// document's mark list and sets its marks flag; nothing without a document.
void doc_mark_point(int16_t type, const zcoord_tag* point);
// A mark of type 1 (2) that is also drawn when the document is displayed.
void doc_mark_point_shown(const zcoord_tag* point);
void doc_mark_point2_shown(const zcoord_tag* point);
// The type code of the current document's last mark.
void doc_mark_last_type_set(int16_t type);
// Hands every mark to the drawing hook; with flag 0 each between the
// display's draw mode switched on and off.
void doc_marks_redraw(int flag);
// Appends the line (taken over) to the first highlight list, draws it when
// the document is displayed and marks its two ends.
void highlight_add_line(zitem* line);
// Size of a point mark on the display.
float view_mark_size(const zviewdisplay* display);
// Draws the old cursor mark in draw mode (wiping it) and the new one.
void view_mark_redraw(const zviewcursor* old_cursor, const zviewcursor* new_cursor);
// Redraws the cursor mark of the current view when the cursor moved since
// it was last drawn (displayed document and view, mark enabled, not hidden).
void view_cursor_update();
// Puts the current view's cursor at the item's end, facing along it, then
// view_cursor_update.
void view_cursor_follow_item(const zitem* line);
// Items and marks handed to the drawing hook so far (diagnostics and tests).
int32_t mark_draw_count();
// Resets the highlight display of the current document: the highlight flag
// is cleared (with flag, the selected-items list is freed as well).
void highlight_reset(int flag);

// Fills the display hooks of kernel/runtime (display_hooks.h) with the point
// marks, the view cursor, the highlight and the display list of this folder,
// and its draw hooks (upper_calls.h) with the line-range delete and the view
// extent; called by kernel_hooks_install.
void draw_hooks_install();
