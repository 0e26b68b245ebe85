// The display feedback that folders below kernel/draw ask for: a point marked
// in the current document, the view cursor redrawn after it moved, the
// highlight reset, and the display list cleared or started for a refresh.
// The calls go through the hooks, which kernel/draw fills (draw_hooks_install,
// from kernel_hooks_install); a program that never starts the kernel leaves
// them unset and shows nothing.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdisplay_hooks {
    void (*mark_point)(int16_t type, const zcoord_tag* point);
    void (*cursor_update)();
    void (*highlight_reset)(int flag);
    void (*list_clear)();
    void (*list_begin)();
};
extern zdisplay_hooks display_hooks;

// Appends a mark of the type at the point to the current document's marks.
void display_mark_point(int16_t type, const zcoord_tag* point);
// Redraws the current view's cursor mark when the cursor moved.
void display_cursor_update();
// Clears the current document's highlight (with flag, its selected items too).
void display_highlight_reset(int flag);
// Empties the display lists.
void display_list_clear();
// Starts a refresh of the shown view: display lists emptied, refresh box cleared.
void display_list_begin();
