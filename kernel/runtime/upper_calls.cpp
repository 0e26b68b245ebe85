// The runtime's hooks into the layout, drawing and rule-type subsystems,
// unset until their install routines fill them at start-up.

#include "kernel/runtime/upper_calls.h"

zruntime_layout_hooks runtime_layout_hooks{};
zruntime_draw_hooks runtime_draw_hooks{};
zruntime_ruletype_hooks runtime_ruletype_hooks{};
