// The layout subsystem's answers to calls from lower folders. A scan through a
// placed design hands out only the top-level sections that the placing
// section's print item overlays, except while a workspace is saved whole.

#include "kernel/layout/oneup_place.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/layout/layout_hooks.h"
#include "kernel/layout/layout_vars.h"

#include "kernel/core/zstate.h"
#include "kernel/lang/command_tables.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/scan.h"
#include "kernel/runtime/option_access.h"
#include "kernel/layout/adjacent_designs.h"
#include "kernel/layout/oneup_copies.h"
#include "kernel/layout/overlays.h"
#include "kernel/layout/ruletypes_paste.h"
#include "kernel/model/upper_calls.h"

namespace {

// Joins the layout code to lower folders through function pointers: one install call sets the
// scan's include hook, then fills the layout_calls table. When the scan calls the hook, the answer
// comes back through the order array and its count, where 0 means that no section is held back.
// Nothing here runs a scan or keeps state of its own.
constexpr int CMD_SAVE = 306;

} // namespace

void printitem_include_orders(zdoc_tag* doc, int cls, int16_t* orders, int16_t* count)
{
    *count = 0;
    if (zstate != nullptr && zstate->command == CMD_SAVE) {
        // The index is checked against the table before opt_given takes it. An unknown EPSF counts
        // as not given, so the count of 0 set above stands and the save walks the hidden overlays
        // too.
        const int k = keyword_find_cstr("EPSF");
        if (k < 0 || k >= KW_COUNT || !opt_given(k))
            return;
    }
    // The orders are written straight into the scan level's array, so a larger print item limit
    // would overrun it.
    static_assert(PRINTITEM_ORDERS_MAX <= SCAN_ORDER_MAX, "a scan level holds every order value");
    printitem_overlay_orders(doc, cls, orders, count);
}

void layout_hooks_install()
{
    scan_include_orders = printitem_include_orders;
    // Installing the scan hook therefore also fills the table; a caller needs no second call.
    layout_runtime_hooks_install();
}

void layout_runtime_hooks_install()
{
    layout_calls.ruletypes_map_pasted = ruletypes_map_pasted;
    layout_calls.overlay_section_path = overlay_section_path;
    layout_calls.set_add_copies = itemref_set_add_copies;
    layout_calls.overlay_current_check = overlay_current_check;
    layout_calls.adjacent_designs_refresh = adjacent_designs_refresh;
    layout_calls.printitem_count_get = printitem_count_get;
    layout_calls.printitem_overlay_orders = printitem_overlay_orders;
    layout_calls.overlay_count = overlay_count;
    layout_calls.overlays_used_get = overlays_used_get;
    layout_calls.mfg_layer_class_count = mfg_layer_class_count;
    layout_calls.section_layer_class = section_layer_class;
    layout_calls.placed_design_side = placed_design_side;
    layout_calls.file_vars_write = layout_file_vars_write;
}
