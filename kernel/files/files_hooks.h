// The hooks that kernel/files fills for the folders below it: the font files
// and drawings that kernel/ruletypes reads.

#pragma once

// Fills ruletype_file_hooks (kernel/ruletypes/ruletype_files.h). Called by
// kernel_hooks_install; tests that read fonts or drawings without the
// start-up call it themselves.
void files_hooks_install();
// Fills files_calls (kernel/model/upper_calls.h): the command log's stored lines
// and the variables of a workspace file; also called by test fixtures.
void files_calls_install();
