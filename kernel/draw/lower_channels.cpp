// Lower stripping board channels: the gap measure between two contours.

#include "kernel/draw/lower_channels.h"

#include <cmath>

#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item.h"

namespace {

constexpr float SAME = 0.005f;
constexpr float QUARTERS_FROM = 15.0f;

void point_along(const zitem* it, float fraction, zcoord_tag* out)
{
    if (it->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        seg_point_at(&s, fraction * s.length, out);
        return;
    }
    zpcurve f{};
    item_to_pcurve(it, &f);
    pcurve_point_at(&f, fraction, out);
}

}  // namespace

void dist_histogram_add(float distance, bool far, float* values, int16_t* counts, int* count)
{
    if (far && distance > CHANNEL_GAP_MAX)
        return;
    int n = *count;
    int at = 0;
    while (at < n && values[at] < distance - SAME)
        ++at;
    if (at < n && std::fabs(values[at] - distance) <= SAME) {
        ++counts[at];
        return;
    }
    if (n >= DIST_HISTOGRAM_MAX) {
        int best = 0;
        for (int i = 1; i < n; ++i) {
            if (std::fabs(values[i] - distance) < std::fabs(values[best] - distance))
                best = i;
        }
        ++counts[best];
        return;
    }
    for (int i = n; i > at; --i) {
        values[i] = values[i - 1];
        counts[i] = counts[i - 1];
    }
    values[at] = distance;
    counts[at] = 1;
    *count = n + 1;
}

bool chain_gap_width(const zitem* a, const zitem* b, bool far, float* width)
{
    float values[DIST_HISTOGRAM_MAX];
    int16_t counts[DIST_HISTOGRAM_MAX];
    int n = 0;
    *width = 0.0f;
    auto measure = [&](const zcoord_tag& p) {
        float along = 0.0f;
        zcoord_tag foot{};
        if (chain_nearest_seg_point(b, &p, &along, &foot))
            dist_histogram_add(std::hypot(p.x - foot.x, p.y - foot.y), far, values, counts, &n);
    };
    zcoord_tag p{};
    if (a) {
        point_along(a, 0.0f, &p);
        measure(p);
    }
    for (const zitem* it = a; it; it = it->link) {
        if (it->kind != TLINE && it->kind != TBEZIER)
            continue;
        float fractions[4] = {0.5f, 1.0f, 0.25f, 0.75f};
        int used = item_length(it) > QUARTERS_FROM ? 4 : 2;
        for (int k = 0; k < used; ++k) {
            point_along(it, fractions[k], &p);
            measure(p);
        }
    }
    if (n == 0)
        return false;
    int best = 0;
    for (int i = 1; i < n; ++i) {
        if (counts[i] > counts[best])
            best = i;
    }
    *width = values[best];
    return values[n - 1] <= CHANNEL_GAP_MAX && values[n - 1] - values[0] <= CHANNEL_GAP_MAX;
}
