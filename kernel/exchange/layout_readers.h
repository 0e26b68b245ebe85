// The DDES, DDES3 and CFF2 readers and the flattening of a layout's chain handed to the
// restore of layout files (kernel/files' layout_reader_hooks).

#pragma once

// Fills layout_reader_hooks; called from exchange_hooks_install.
void layout_readers_install();
