// The calls that lower folders make into the layout subsystem, filled at
// start-up: the order list a scan takes for the sections of a placed design.

#pragma once

#include <cstdint>

struct zdoc_tag;

// The order list of a scan's include level (scan_include_orders of
// kernel/model/scan.h): empty while SAVe without EPSF runs, otherwise the
// top-level sections that the print item of type cls of doc shows.
void printitem_include_orders(zdoc_tag* doc, int cls, int16_t* orders, int16_t* count);

// Fills the layout subsystem's hooks; called by kernel_hooks_install.
void layout_hooks_install();
// Fills the runtime's calls into this folder (layout_calls of
// kernel/model/upper_calls.h); called by layout_hooks_install.
void layout_runtime_hooks_install();
