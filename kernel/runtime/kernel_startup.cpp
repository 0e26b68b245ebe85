// Kernel start-up. The state records and the tables made here live until the
// process ends; a later application object finds them in place. The order of
// the subsystems' initialisers is fixed: later tables read earlier ones.

#include "kernel/runtime/kernel_startup.h"

#include "kernel/commands/kernel_hooks.h"
#include "kernel/core/run_mode.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/labels.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/model/filter.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/interp_state.h"

namespace {

// Set after the first complete start-up. The kernel is single-threaded and the
// first application object is made before any other kernel call, so the flag
// is tested and set without a lock; two threads constructing the first
// application object at once are outside the kernel's contract.
int32_t started = 0;

} // namespace

void kernel_start_once()
{
    if (started)
        return;
    kernel_startup();
    kernel_startup_late();
    started = 1;
}

void kernel_startup()
{
    kernel_run_mode_set(1);
    state_alloc();
    // The rule-type classes come first after the state: they are constant and
    // read by no other start-up table, but every later one may rely on them.
    rule_type_class_init();
    block_files_start();
    xform_identity_init();
    labels_init();
    // The parser's set constants are constant tables (option_groups): nothing
    // to build. The tables of the higher subsystems, in their fixed order.
    kernel_subsystems_start();
    // Every hook through which a lower folder calls a higher one, filled and
    // then checked: an unset one stops here rather than as a null call later.
    kernel_hooks_install();
    kernel_hooks_verify();
}

void kernel_startup_late()
{
    tokentab_init();
    interp_reset();
    filter_global_reset();
    colour_roles_init();
}
