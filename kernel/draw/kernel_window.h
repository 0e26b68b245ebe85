// The kernel's window: one box in document coordinates that the window
// commands put in force for the whole kernel and take away again. Stages that
// look at a part of a design only (automatic dimensioning) ask for it here.
#pragma once

#include "kernel/core/geom_types.h"

// Puts the box in force (corners in any order).
void kernel_window_set(const zsize_tag* box);
// Takes the window away.
void kernel_window_clear();
// True while a window is in force, with its box (minima first) in *box.
bool kernel_window_get(zsize_tag* box);
