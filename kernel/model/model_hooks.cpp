// Fills the hooks of lower folders that the workspace model serves: the
// value-span recorder of the language front end reads a tool file's length
// parameters through the standard-design menus.

#include "kernel/model/model_hooks.h"

#include "kernel/lang/valuespan.h"
#include "kernel/model/stdv_menus.h"

static_assert(STDV_NAMES_MAX == 100, "the value-span recorder passes 100 name slots");

void model_hooks_install()
{
    valuespan_tool_variables = stdv_file_real_variables;
}
