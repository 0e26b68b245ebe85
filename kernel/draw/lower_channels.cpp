// Lower stripping board channels: the gap measure between two contours.

#include "kernel/draw/lower_channels.h"

#include <cmath>

#include "kernel/contour/contour.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_trim.h"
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

void chain_mark_along(const zitem* a, zitem* b, float tolerance, int16_t code)
{
    for (const zitem* p = a; p; p = p->link) {
        if (p->kind != TLINE)
            continue;
        const zgeomline_tag& ps = item_as_line(p)->seg;
        for (zitem* s = b; s; s = s->link) {
            if (s->kind != TLINE)
                continue;
            zgeomline_tag& ss = item_as_line(s)->seg;
            zcoord_tag foot{};
            float a0 = 0.0f, a1 = 0.0f, o0 = 0.0f, o1 = 0.0f;
            seg_project_point(&ss, &ps.start, &foot, &a0, &o0);
            seg_project_point(&ss, &ps.end, &foot, &a1, &o1);
            if (std::fabs(o0) >= tolerance || std::fabs(o1) >= tolerance)
                continue;
            if (ps.radius < 0.0f && ss.radius < 0.0f) {
                s->type = code;
                continue;
            }
            float top = ss.length - SAME;
            float lo = std::fmin(std::fmax(std::fmin(a0, a1), 0.0f), top);
            float hi = std::fmin(std::fmax(std::fmax(a0, a1), 0.0f), top);
            if (hi - lo <= SAME || lo >= ss.length)
                continue;
            zitem* middle = s;
            if (lo > SAME) {
                zcoord_tag at{};
                seg_point_at(&ss, lo, &at);
                item_split_at(s, &at);
                middle = s->link;
                hi -= lo;
            }
            zgeomline_tag& ms = item_as_line(middle)->seg;
            if (hi < ms.length - SAME) {
                zcoord_tag at{};
                seg_point_at(&ms, hi, &at);
                item_split_at(middle, &at);
            }
            middle->type = code;
            s = middle;
        }
    }
    chain_join_tangent_ex(b, 0.1f, 0);
}

zcontour* contourlist_take_longest(int16_t type, zcontour** list)
{
    zcontour* best = nullptr;
    double best_len = -1.0;
    for (zcontour* c = *list; c; c = c->next) {
        if (c->type != type)
            continue;
        double len = 0.0;
        for (const zitem* it = c->items; it; it = it->link)
            len += it->kind == TLINE || it->kind == TBEZIER ? item_length(it) : 0.0f;
        if (len > best_len) {
            best_len = len;
            best = c;
        }
    }
    if (best)
        contourlist_unlink(best, list);
    return best;
}

zcontour* contourlist_take_type(int16_t type, zcontour** list)
{
    zcontour* out = nullptr;
    zcontour** link = list;
    while (*link) {
        zcontour* c = *link;
        if (c->type == type) {
            *link = c->next;
            c->next = nullptr;
            contourlist_append(c, &out);
        } else {
            link = &c->next;
        }
    }
    return out;
}
