// Every benchmark program links this file: before main it fills the kernel's
// hook tables, as the start-up does, so a benchmark that drives the kernel
// without starting it never calls through an empty hook.

#include "kernel/commands/kernel_hooks.h"

namespace {

struct bench_hooks {
    bench_hooks() { kernel_hooks_install(); }
};

const bench_hooks installed;

}  // namespace
