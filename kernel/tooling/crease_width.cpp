// The dominant crease width and the grain test of rule items.

#include "kernel/tooling/crease_width.h"

#include <array>
#include <cmath>

#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/var_access.h"

// Adds up rule lengths per pointage in two tables, one for items along the grain and one for items
// across it, and turns the pointage with the greatest total into a width. The grain test decides
// which table an item's whole length goes to; it looks at the tangents at both ends, so an arc
// that starts along the grain but turns away from it counts as across.
int item_across_grain(zdoc_tag* doc, const zitem* item, float angle)
{
    const bool had_code = !msgcode_ok();
    // Reading the grain may leave a message code; it is cleared only if none was set before, so an
    // earlier one survives.
    const int grain = doc_grain_get(doc);
    if (!had_code)
        msgcode_clear();
    const float ax = grain == 1 ? 0.0f : 1.0f;
    const float ay = grain == 1 ? 1.0f : 0.0f;
    zcoord_tag t0{}, t1{};
    item_dir_at_param(item, 0.0f, &t0);
    item_dir_at_param(item, 1.0f, &t1);
    const float c = std::cos(angle);
    const float d0 = std::fabs(t0.x * ax + t0.y * ay);
    const float d1 = std::fabs(t1.x * ax + t1.y * ay);
    return d0 < c || d1 < c ? 1 : 0;
}

namespace {

// The pointage of the greatest total (the smallest of equals); 0 when all are 0.
int total_winner(const std::array<double, 256>& totals)
{
    int best = 0;
    for (int p = 1; p <= 255; ++p)
        if (totals[static_cast<size_t>(p)] > 0.0 &&
            (best == 0 || totals[static_cast<size_t>(p)] > totals[static_cast<size_t>(best)]))
            best = p;
    return best;
}

}  // namespace

float crease_width_dominant(int across, zcreasewinners* winners)
{
    msgcode_clear();
    if (winners != nullptr)
        *winners = zcreasewinners{};
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr)
        return 0.0f;
    const float angle = zstate->follow_angle != 0.0f ? zstate->follow_angle : crease_grain_angle_default;

    std::array<double, 256> with{};
    std::array<double, 256> cross{};
    zseldata filter{};
    filter_from_texts("0..2,100..", "2,8,223..224", &filter);
    zitemref ref{};
    itemref_copy(&doc->pos, &ref);
    // A current position without a section falls back to the document's root.
    if (ref.section == nullptr)
        itemref_init(doc, doc->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, &filter, 0, xform_identity, 0, &scan);
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        if (item->kind == TSECTION || item->kind == TNULL) {
            item_free(&item);  // the scan's markers belong to the caller
            continue;
        }
        if (!item_is_curve(item))
            continue;
        const int p = item->pointage;
        // Keeps the table index in range and leaves slot 0 empty, so that 0 can mean no winner.
        if (p < 1 || p > 255)
            continue;
        const float len = item_length(item);
        if (len <= 0.005f)
            continue;
        if (item_across_grain(doc, item, angle) == 0)
            with[static_cast<size_t>(p)] += len;
        else
            cross[static_cast<size_t>(p)] += len;
    }
    filter_reset(&filter);
    msgcode_clear();

    const int w = total_winner(with);
    const int x = total_winner(cross);
    int h;
    if (across != 0)
        h = x != 0 ? x : w;
    else
        h = w != 0 ? w : x;
    if (winners != nullptr) {
        winners->with_grain = w;
        winners->across_grain = x;
        double best = 0.0;
        for (int p = 1; p <= 255; ++p) {
            if (p == w || p == x)
                continue;
            // The two directions compete separately and are not summed: 40 with and 30 across lose
            // to another pointage's 50 with.
            for (double t : {with[static_cast<size_t>(p)], cross[static_cast<size_t>(p)]})
                if (t > best) {
                    best = t;
                    winners->third = p;
                }
        }
    }
    if (h == 0)
        return 0.0f;
    // Pointage 255 stands for one and a half points, which the whole-number index cannot express.
    const float points = h == 255 ? 1.5f : static_cast<float>(h);
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    // A point is 0.014 inch: pointage 2 gives 0.7112 mm, or 0.028 when the document's unit is
    // 25.4.
    return points * 0.014f * 25.4f / unit;
}
