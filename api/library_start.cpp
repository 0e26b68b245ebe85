// The shared library's first act as it loads: the small zero-filled variables
// that a console start writes lie together between two marks of the start-up
// layout the optimised build writes (tools/startup_layout.py), and their pages
// are mapped in one call before the library's constructors write the first of
// them, instead of a fault for each. Builds without the layout (tests,
// sanitizers) have no marks and skip it.

#include "kernel/core/record_memory.h"

extern "C" {
extern char kvd_start_vars_begin __attribute__((weak, visibility("hidden")));
extern char kvd_start_vars_end __attribute__((weak, visibility("hidden")));
}

namespace {

__attribute__((constructor(101))) void start_vars_map()
{
    char* begin = &kvd_start_vars_begin;
    char* end = &kvd_start_vars_end;
    if (begin != nullptr && end > begin)
        pages_populate(begin, static_cast<size_t>(end - begin));
}

}  // namespace
