// The workspace model's and the runtime's tables of calls into the
// subsystems above them, unset until their install routines fill them at
// start-up.

#include "kernel/model/upper_calls.h"

zruntime_calls runtime_calls{};
zlayout_calls layout_calls{};
zdraw_calls draw_calls{};
zruletype_calls ruletype_calls{};
zoutput_calls output_calls{};
zfiles_calls files_calls{};
