// Interpreter state: the allocation and defaults of the interpreter state and
// the display-format record, the reset of the interpreter to level 0 and the
// display colours. The start-up (kernel_startup.h) calls these; a test that
// keeps its own state calls them too.

#pragma once

#include <cstdint>

#include "kernel/core/zstate.h"

// Allocates and fills zstate, zdispfmt and the seven-word record.
void state_alloc();
// Puts the interpreter back to level 0 with no options, trace or channels.
void interp_reset();
// Fills the 27-entry colour table and the 42 colour-role slots.
void colour_roles_init();
