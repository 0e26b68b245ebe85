// The kernel's run mode, one process-wide word.

#include "kernel/core/run_mode.h"

namespace {

int32_t run_mode = 0;

} // namespace

int32_t kernel_run_mode()
{
    return run_mode;
}

void kernel_run_mode_set(int32_t mode)
{
    run_mode = mode;
}
