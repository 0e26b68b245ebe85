// The dispatcher's table of command handlers (one case per command number)
// and its install into the dispatcher of kernel/runtime. docs/gen reads the
// table to write the command reference.

#pragma once

#include "kernel/runtime/dispatcher.h"

// One case per command number 0..375 (375 is the keyword statement).
extern const zdispatch_case dispatch_table[DISPATCH_CASE_COUNT];

// Points the dispatcher's `dispatch_cases` at dispatch_table. Called by
// kernel_hooks_install.
void command_table_install();
