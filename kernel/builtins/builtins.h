// Builtin dispatch: the executor calls builtin_dispatch with a builtin number
// after the arguments have been pushed; the dispatcher runs the small builtins
// and operators itself (arithmetic, comparisons, logic, trigonometry,
// coordinate and text selectors) and hands the others to their handlers.
// Arguments and results travel on the value stacks of value_stack.h.

#pragma once

#include <cstdint>

// Runs builtin number (0..317); a larger number does nothing. The outcome is
// on the stacks and in the message code.
void builtin_dispatch(int32_t number);

// A handler of the dispatch table: receives the builtin number or the
// selector its table entry gives.
using builtin_handler = void (*)(int arg);

// Fills the hooks through which the executor and the workspace model call the
// builtins (builtin_hooks of kernel/runtime/executor.h, model_builtin_hooks of
// kernel/model/builtin_calls.h); called by kernel_hooks_install.
void builtin_hooks_install();
