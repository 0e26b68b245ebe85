// OKNIFE: the options read into one pass record of the double-line pass,
// with the run state of the knife searches, and the include check run on it.

#include "kernel/tooling/include_overlap.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "kernel/contour/doubles.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/tooling/knife_paths.h"
#include "kernel/tooling/knife_records.h"

namespace {

constexpr int16_t line_to_end = 30001;
constexpr float range_to_end = 300.0f;   // an ITEms "to" value above it runs to the end

int16_t item_line(float v)
{
    const float l = std::floor(v * 100.0f + 0.1f);
    if (l < 0.0f)
        return 0;
    if (l > static_cast<float>(line_to_end))
        return line_to_end;
    return static_cast<int16_t>(l);
}

}   // namespace

int oknife_ranges_collect(int16_t* from, int16_t* to)
{
    int count = 0;
    if (opt_given(kwno::K_ITEMS)) {
        const int n = opt_value_count(kwno::K_ITEMS);
        const int v = opt_first_value(kwno::K_ITEMS);
        for (int k = 0; k + 1 < n + 1 && count < oknife_ranges_max; k += 2) {
            const float a = optval(v + k);
            const float b = k + 1 < n ? optval(v + k + 1) : a;
            from[count] = item_line(a);
            to[count] = b > range_to_end ? line_to_end : item_line(b);
            ++count;
        }
        return count;
    }
    if (!opt_given(kwno::K_LAYERS))
        return 0;
    zdoc_tag* doc = current_doc_get();
    const int n = opt_text_count(kwno::K_LAYERS);
    const int t = opt_first_text(kwno::K_LAYERS);
    for (int k = 0; k < n && count < oknife_ranges_max; ++k) {
        int len = 0;
        const char* text = optstr_ptr(t + k, &len);
        zitemref found{};
        section_path_find(text, len, &doc->pos, &found);
        if (!msgcode_ok() || found.section == nullptr) {
            msgcode_clear();
            continue;
        }
        from[count] = to[count] = found.section->first;
        ++count;
    }
    return count;
}

void oknife_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    auto r = std::make_unique<zdoublespass>();
    // 1. Flags. STYle and SELection count only with the document's style
    // flag, which no document of this library sets.
    const bool sn = opt_given(kwno::K_SN);
    const bool layers = opt_given(kwno::K_LAYERS);
    const bool whole = layers || (sn && !opt_given(kwno::K_SECTION));
    const bool variable = opt_given(kwno::K_VARIABLE) && zstate->stmt_name_count >= 1;
    zview_tag* view = current_view_get();
    const zitemref position = sn || layers || view == nullptr ? doc->pos : view->cur;
    // 2. The item filter with the section classes.
    filter_reset(&seldata_global);
    opt_filter_classes(doc_unit_factor());
    // 3. Line ranges of the includes compared.
    const int ranges = oknife_ranges_collect(r->range_lo.data(), r->range_hi.data());
    r->range_count = static_cast<int16_t>(ranges);
    r->ranges_given = ranges > 0 ? 1 : 0;
    // 4., 5. The run state shared with KNIfe.
    zitemref work{};
    knife_options(false, nullptr, &work);
    knife_run.build = opt_given(kwno::K_DELETE) || !variable;
    if (whole)
        work = position;
    if (msgcode_ok()) {
        // 6. GAP; the near distance is the tolerance + 0.005 in every case.
        float tolerance = knife_run.tolerance;
        if (opt_given(kwno::K_GAP)) {
            tolerance = opt_get_length(kwno::K_GAP, doc_unit_factor());
        }
        knife_tolerance_set(tolerance, tolerance + knife_near_step);
        // 7. OVERview, KEEp and OLD.
        knife_run.overview = opt_given(kwno::K_OVERVIEW);
        r->keep_items = opt_given(kwno::K_KEEP) ? 1 : 0;
    }
    if (msgcode_ok()) {
        // 8. The check itself.
        r->doc = doc;
        r->ref_a = work;
        r->ref_b = work;
        r->ref_ctx = position;
        filter_copy(&knife_run.filter, &r->filter);
        r->filter_all = filter_accepts_all_kinds(&r->filter) && r->filter.criteria == nullptr ? 1 : 0;
        r->report = 1;
        r->set_variable = variable ? 1 : 0;
        r->end_crossings = opt_given(kwno::K_EXTEND) ? 1 : 0;
        const uint8_t delete_was = doubles_delete_on;
        const uint8_t crossing_was = doubles_crossing_mode;
        doubles_delete_on = knife_run.build ? 1 : 0;
        doubles_crossing_mode = 1;
        check_includes_overlap(false, r.get());
        doubles_delete_on = delete_was;
        doubles_crossing_mode = crossing_was;
        itemlist_free(&r->marks);
        filter_reset(&r->filter);
    }
    itemref_release_doc(&work);
    filter_reset(&seldata_global);
    knife_run_end();
}
