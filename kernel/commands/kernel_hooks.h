// The start-up's calls into the folders above the runtime: the start of their
// subsystems, and the kernel's hooks (the function pointers through which a
// lower folder calls a higher one where the design calls upward).
// kernel_hooks_install fills them all at start-up, and one list names every
// hook so that the start-up can stop on one left unset instead of a null call
// later.

#pragma once

#include <cstddef>

// One hook: its name as written in code ("report_hooks.error_recover") and
// the pointer's own storage.
struct zkernel_hook {
    const char* name;
    void* slot;
    size_t size;
};

// Starts the subsystems above the interpreter runtime in their fixed order
// (rule-type classes, bridge patterns, overprint colours, the workspace-file
// writer, the menu state): later tables read earlier ones. Called by
// kernel_startup after the state records and the lower folders' tables.
void kernel_subsystems_start();

// Fills every hook of the lower folders by calling each higher folder's own
// install routine. Called by kernel_startup, once its subsystems' records exist.
void kernel_hooks_install();

// The list of every hook; count receives its length.
const zkernel_hook* kernel_hooks_list(int* count);

// The name of the first hook of the list still unset; nullptr when all are set.
const char* kernel_hooks_first_unset();

// Stops the process with a message naming the first unset hook; returns when
// every hook is set. An unset hook is a build fault (an install routine that
// was not called or forgot an entry), so it shows at start-up.
void kernel_hooks_verify();
