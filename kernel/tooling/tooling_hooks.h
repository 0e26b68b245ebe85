// The hooks through which lower folders reach the tooling subsystem: the
// processor of the "RESEQ" stage of processed scans.
#pragma once

// Fills the stage hooks of kernel/model's pipelines; called by
// kernel_hooks_install.
void tooling_hooks_install();
