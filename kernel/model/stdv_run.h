// The run of a parametric design: the menu pass that accepts its parameter
// values, the stored command lines that rebuild it (its command log, read
// while the rebuild holds the old layers aside) and the closing pass that
// keeps the rebuilt design or puts the old one back. The geometry-tool
// commands drive a tool document through these in that order.

#pragma once

#include <cstdint>

#include "kernel/model/rebuild.h"

struct zdoc_tag;
struct zview_tag;

// The menu record of one run, owned by the caller.
struct zstdvrun {
    zrebuild rebuild;
    uint8_t begun;        // the rebuild has started; the closing pass ends it
    int32_t lines;        // stored lines given so far
};

// A host that shows the menus sets this; it gets the document, its view and
// the pass flag and returns 1 to go on, 0 or 2 to cancel. Without it there
// is no dialog and the values set before the pass stand.
extern int (*stdv_menu_hook)(zdoc_tag* doc, zview_tag* view, int flag);

// The menu pass: asks the host (when it shows menus), then starts the
// rebuild of the document so that its stored lines can be replayed. Returns
// the host's 0 or 2 for a cancelled run (nothing started), else 1. A layer
// section the rebuild cannot find leaves its code set (the run then counts
// as failed; the closing pass puts back what was moved).
int stdv_menu_pass(zdoc_tag* doc, zview_tag* view, zstdvrun* rec, int flag);
// The next stored command line into text (4,096 bytes); 1 when one was
// given, 0 when none is left.
int stdv_next_command(zstdvrun* rec, char* text);
// Closes the run: mode 0 keeps the rebuilt document, mode 1 puts the old
// layers and log back. Does nothing when the pass started nothing.
void stdv_menu_close(zdoc_tag* doc, zview_tag* view, int mode, zstdvrun* rec);
// Sets the variable of entry k of menu n back to its default: the value its
// formula gives in the document (a text entry without a formula keeps its
// text). 1 when set; no code is left.
int stdv_var_reset(zdoc_tag* doc, int n, int k);
