// The kernel's run mode: 0 before the start-up, 1 (library mode) after it.
// Routines that draw or prompt only when a host draws its views itself read
// it; the start-up sets it.

#pragma once

#include <cstdint>

// 0 before the start-up, 1 (library mode) after it.
int32_t kernel_run_mode();
// Replaces the run mode: the start-up sets 1; tests use it to take the
// branches of a host that draws its views itself (mode 0).
void kernel_run_mode_set(int32_t mode);
