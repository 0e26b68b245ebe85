// Kernel start-up: the start-up of every subsystem in its fixed order, the
// install and check of the hooks through which lower folders call higher
// ones, and the reset of the interpreter to level 0. The records it sets up
// and the interpreter's reset are in interp_state.h.

#pragma once

#include "kernel/runtime/interp_state.h"

// Runs the start-up once per process: kernel_startup then kernel_startup_late
// the first time, nothing afterwards. Called by the application object's
// constructor.
void kernel_start_once();

// First stage: run mode 1, the state records, the subsystems' tables, the
// hooks (filled, then checked: an unset hook stops the process).
void kernel_startup();
// Second stage: token tables, interpreter reset, default filter, colours.
void kernel_startup_late();
