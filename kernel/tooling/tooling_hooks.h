// The hooks through which lower folders reach the tooling subsystem: rubber
// edits pending under a placed command result, the rubber piece the drawing
// commands edit, and the conversion of older stripping-board sections on
// restore.
#pragma once

// Fills the hooks above; called by kernel_hooks_install.
void tooling_hooks_install();
