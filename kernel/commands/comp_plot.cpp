// COMPPLOT: the overlay is rebuilt from scratch on every run; the scan walks
// the command's references through the command's item filter.

#include "kernel/commands/comp_plot.h"

#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/core/zstate.h"

namespace {
constexpr int KW_OFFSET = 179;
constexpr int KW_OFFSET2 = 180;
constexpr int KW_SELECTION = 225;
constexpr int SCAN_MODE_REFS = 3;
}  // namespace

// Works in a fixed order: empty the overlay, read offsets, transform and references, then scan.
// Clearing comes before any option is checked, so a refused command leaves no overlay and zero
// offsets rather than the previous run's.
void compplot_cmd()
{
    zview_tag* v = current_view_get();
    zdoc_tag* doc = current_doc_get();
    if (v == nullptr || doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    itemlist_free(&v->plot_overlay);
    v->plot_overlay_dx = 0;
    v->plot_overlay_dy = 0;
    if (opt_given(KW_SELECTION))
        return;
    // OFFset wins when both keywords are given; 0 stands for neither.
    const int k = opt_given(KW_OFFSET) ? KW_OFFSET : opt_given(KW_OFFSET2) ? KW_OFFSET2 : 0;
    if (k != 0) {
        const int n = opt_first_value(k);
        const int count = opt_value_count(k);
        // A missing value counts as 0, so OFFset 5 alone gives 5 and 0.
        const int16_t dx = count >= 1 ? optval_get_signed_int(n) : 0;
        const int16_t dy = count >= 2 ? optval_get_signed_int(n + 1) : 0;
        // Both values are checked before either is stored, so a bad second one cannot leave half
        // an offset pair in the view.
        if (!msgcode_ok())
            return;
        v->plot_overlay_dx = dx;
        v->plot_overlay_dy = dy;
    }
    ztransform_tag xform = xform_identity;
    zcoord_tag from{};
    zcoord_tag about{};
    zcoord_tag disp{};
    zcoord_tag target{};
    // Only xform is used below; the four points just receive the other results.
    opt_get_transform(&xform, &from, &about, &disp, &target);
    if (!msgcode_ok())
        return;
    zitemref ref{};
    opt_get_section(false, &ref);
    if (!msgcode_ok()) {
        itemref_release_doc(&ref);
        return;
    }
    // There is no return from here on, so the filter reset and the reference release at the end
    // are reached even after an error.
    opt_item_filter_build(doc);
    zscandata* scan = nullptr;
    if (msgcode_ok())
        proc_scan_start(&ref, &seldata_global, 1, ref.has_placement ? ref.placement : xform_identity, nullptr,
                        SCAN_MODE_REFS, &scan);
    // Null matches the overlay emptied above; the tail is carried through the whole loop.
    zitem* tail = nullptr;
    while (scan != nullptr && msgcode_ok()) {
        zitem* it = nullptr;
        zscandata* s = proc_scan_next(&scan, &it);
        if (it != nullptr) {
            if (it->kind == TLINE || it->kind == TBEZIER) {
                zitem* copy = item_copy(it);
                if (copy != nullptr) {
                    // Cleared so that the copy cannot bring a link to the scanned item's
                    // neighbours into the overlay.
                    copy->link = nullptr;
                    xform_apply_item(&xform, copy);
                    itemlist_append_tail(copy, &v->plot_overlay, &tail);
                }
            }
            // Each scanned item is freed here, copied or not, which is why the overlay needs
            // copies of its own.
            item_free(&it);
        }
        // Tested only after the item is handled, so one delivered together with the null return is
        // not lost.
        if (s == nullptr)
            break;
    }
    // A scan can still be open here when an error stopped the loop.
    if (scan != nullptr)
        scan_end(&scan);
    filter_reset(&seldata_global);
    itemref_release_doc(&ref);
}
