// The dispatcher's table of command handlers (one case per command number)
// and its install into the dispatcher of kernel/runtime. docs/gen reads the
// table to write the command reference.

#pragma once

#include <array>

#include "kernel/runtime/dispatcher.h"

// One case per command number 0..375 (375 is the keyword statement).
extern const std::array<zdispatch_case, DISPATCH_CASE_COUNT> dispatch_table;

// Points the dispatcher's `dispatch_cases` at dispatch_table and its
// handlers. Called by kernel_hooks_install.
void command_table_install();
