// Bridge layout along rules: gap positions on a segment and the re-layout
// of a line's bridges and nicks after its length changed, keeping the
// spacing rules of the notch shapes. Lasting effects go through interning.

#include "kernel/geom/bridge_layout.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Lengths that differ by no more than this count as equal. It also lets a bridge or nick overshoot
// the line's ends slightly before it is treated as off the line.
constexpr float tol = 0.005f;

// Centre of bridge i (1-based) of n on a line of length L.
float bridge_centre(const zbridgework* w, int i, float len)
{
    int n = w->count;
    if (w->kind == 3)
        return w->pos[i - 1];
    // Kind 2 uses only pos[0], the distance of the outer bridges from both ends. With length 100,
    // distance 10 and 5 bridges the centres are 10, 30, 50, 70 and 90. The early return for i == 1
    // also keeps a count of 1 from dividing by zero.
    if (w->kind == 2) {
        float f = w->pos[0];
        if (i == 1)
            return f;
        if (i == n)
            return len - f;
        return f + (len - 2.0f * f) * static_cast<float>(i - 1) / static_cast<float>(n - 1);
    }
    // Otherwise the line is split into n equal cells with a bridge in the middle of each: 4
    // bridges on length 100 sit at 12.5, 37.5, 62.5 and 87.5.
    return (static_cast<float>(i) - 0.5f) * len / static_cast<float>(n);
}

// Clamps the gap to the segment and returns its centre. With snap, a gap that touches an end of
// the segment returns its inner edge instead: centre 2 and half width 3 give 5. The start is
// tested first, so it wins when the gap covers the whole segment.
float gap_ends(const zgeomline_tag* seg, float c, float half, zcoord_tag* gs, zcoord_tag* ge,
               bool snap)
{
    float len = seg->length;
    if (c - half < 0.0f)
        *gs = seg->start;
    else
        seg_point_at(seg, c - half, gs);
    if (c + half > len)
        *ge = seg->end;
    else
        seg_point_at(seg, c + half, ge);
    if (!snap)
        return c;
    if (point_same(gs, &seg->start))
        return c + half;
    if (point_same(ge, &seg->end))
        return c - half;
    return c;
}

// The index is 0-based here, unlike in the endpoint functions. Positions and widths must move
// together, or the remaining bridges would take each other's widths. The caller ensures that the
// list isn't empty.
void remove_bridge(zbridgework* w, int i)
{
    for (int k = i; k + 1 < w->count; ++k) {
        w->pos[k] = w->pos[k + 1];
        w->widths[k] = w->widths[k + 1];
    }
    --w->count;
}

void remove_nick(zbridgework* w, int i)
{
    for (int k = i; k + 1 < w->value_count; ++k) {
        w->values[k] = w->values[k + 1];
        w->value_widths[k] = w->value_widths[k + 1];
    }
    --w->value_count;
}

}  // namespace

// Index 0 and indexes past the last bridge give an empty gap at the start or end of the segment,
// so a loop from 0 to count + 1 also gets both line ends. These checks also keep the array indexes
// below within bounds.
float bridge_gap_endpoints(const zgeomline_tag* seg, const zbridgework* w, int i,
                           zcoord_tag* gs, zcoord_tag* ge, bool snap)
{
    if (i <= 0) {
        *gs = seg->start;
        *ge = seg->start;
        return 0.0f;
    }
    if (i > w->count || i > bridge_max) {
        *gs = seg->end;
        *ge = seg->end;
        return seg->length;
    }
    float c = bridge_centre(w, i, seg->length);
    float h = (w->per_width ? w->widths[i - 1] : w->width) * 0.5f;
    return gap_ends(seg, c, h, gs, ge, snap);
}

// Nick positions are stored explicitly whatever the bridge kind is, so no pattern has to be
// evaluated. A result of -1 means that an argument was null.
float nick_gap_endpoints(const zgeomline_tag* seg, const zbridgework* w, int i,
                         zcoord_tag* gs, zcoord_tag* ge, bool snap)
{
    if (w == nullptr || gs == nullptr || ge == nullptr)
        return -1.0f;
    if (i <= 0) {
        *gs = seg->start;
        *ge = seg->start;
        return 0.0f;
    }
    if (i > w->value_count || i > nick_max) {
        *gs = seg->end;
        *ge = seg->end;
        return seg->length;
    }
    float c = w->values[i - 1];
    float h = (w->per_width ? w->value_widths[i - 1] : w->width2) * 0.5f;
    return gap_ends(seg, c, h, gs, ge, snap);
}

// Type 2 adds w * tan(30°) on both sides, about 2.155 * w in total. Type 3 and types above 4 share
// the factor 3.
float bridge_gap_width(int type, float w)
{
    if (type <= 1)
        return w;
    if (type == 2)
        return w + 2.0f * w * std::tan(30.0f * geom_pi / 180.0f);
    if (type == 4)
        return w * 1.8229166f;
    return 3.0f * w;
}

void bridge_pattern_distribute(float len, zbridgework* w)
{
    if (w->kind == 3)
        return;
    if (w->kind == 0 || w->kind >= 4 || w->count <= 0) {
        w->count = 0;
        return;
    }
    int n = w->count > bridge_max ? bridge_max : w->count;
    // A single bridge goes to the middle for kind 2 as well, which keeps n - 1 below from being
    // zero.
    if (n == 1) {
        w->pos[0] = len / 2.0f;
    } else if (w->kind == 1) {
        for (int i = 0; i < n; ++i)
            w->pos[i] = (static_cast<float>(i) + 0.5f) * len / static_cast<float>(n);
    } else {
        // The end distance must be read first, because the loop overwrites pos[0].
        float f = w->pos[0];
        for (int i = 0; i < n; ++i)
            w->pos[i] = f + static_cast<float>(i) * (len - 2.0f * f) / static_cast<float>(n - 1);
    }
    for (int i = 0; i < n; ++i)
        w->widths[i] = w->width;
    w->count = static_cast<int16_t>(n);
    w->kind = 3;
}

// Removes at most one bridge per call, searching from the end, and returns 1 if it did. Only
// neighbours are compared, so positions must be in ascending order.
int bridge_positions_drop_duplicate(zbridgework* w)
{
    if (w->kind != 3 || w->count < 2)
        return 0;
    for (int i = w->count - 1; i >= 1; --i) {
        if (std::fabs(w->pos[i] - w->pos[i - 1]) <= tol) {
            remove_bridge(w, i);
            return 1;
        }
    }
    return 0;
}

// Here lo is the old length, while the item's segment must already have the new one. Modes 1 and 6
// scale positions, 2 and 4 cut at the end, 3 and 5 cut at the start. All work happens on a local
// copy, which reaches the item only through the interning at the end.
void bridge_layout(int mode, float lo, zitem* item)
{
    if (item == nullptr || item->kind != TLINE)
        return;
    zlineitem* l = item_as_line(item);
    if (l->bridges == nullptr)
        return;
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    bridge_pattern_of_item(item, &w);
    bool has_bridges = w.count > 0 && w.kind >= 1 && w.kind <= 3;
    if (!has_bridges && w.value_count <= 0)
        return;
    int mp = (mode == 6) ? 1 : mode;
    float ln = l->seg.length;
    // Also protects the divisions by lo further down.
    if (ln < tol || lo < tol) {
        item_bridge_pattern_set(nullptr, item);
        return;
    }
    bool changed = bridge_positions_drop_duplicate(&w) != 0;
    float bw = w.width;
    int shape = w.side;
    // Smallest centre distance between two neighbouring bridges. For width 4 it is 5, 9 or 13
    // depending on the shape, plus 24 when a shape is set and mode is above 0.
    float s_adj = shape <= 1 ? 1.25f * bw : (shape == 2 ? 2.25f * bw : 3.25f * bw);
    if (shape > 0 && mode > 0)
        s_adj += 6.0f * bw;
    float a_avg;
    if (mp <= 1 || shape > 0)
        a_avg = s_adj;
    else
        a_avg = w.kind == 3 ? 1.25f * bw : 3.0f * bw;
    float nick_clear = mode == 6 ? 0.0f : 1.25f * w.width2;
    bool length_changed = std::fabs(ln - lo) > tol;

    // Step 6 adjusts the count to the cut, 7 thins kind 2, 8 thins kind 1, and 9 means nothing is
    // left to do.
    int step = 6;  // next step of the bridge part
    if (w.kind == 3 && w.count > 0) {
        bool moved = false;
        if (length_changed) {
            if (mp == 1) {
                for (int i = 0; i < w.count; ++i)
                    w.pos[i] *= ln / lo;
                moved = true;
            } else if (mp == 2 || mp == 4) {
                // Cut at the end: the bridges beyond the new end go. The
                // pattern counts as changed even when none went, so that
                // explicit bridges never reach the proportional count: that
                // count keeps the first k positions, and on a piece that
                // still holds every bridge it would drop ones lying on the
                // piece (bridges at 10, 20 and 30 on a line of 100 cut at 60
                // would lose the one at 30, and the rest 60..100 holds
                // none). Explicit positions already say which bridges each
                // piece keeps.
                for (int i = 0; i < w.count; ++i) {
                    // A bridge goes only when its near edge reaches the new end: with width 4 and
                    // length 60, one at 61 stays and one at 62 goes. Positions ascend, so
                    // everything after the first hit goes too.
                    if (w.pos[i] >= ln + bw / 2.0f) {
                        w.count = static_cast<int16_t>(i);
                        break;
                    }
                }
                moved = true;
            } else if (mp == 3 || mp == 5) {
                // Positions count from the start, which has moved: when 100 is cut to 60, a bridge
                // at 50 moves to 10 and one at 30 to -10, where it is removed.
                for (int i = 0; i < w.count; ++i)
                    w.pos[i] += ln - lo;
                while (w.count > 0 && w.pos[0] < -bw / 2.0f)
                    remove_bridge(&w, 0);
                moved = true;
            }
        }
        changed |= moved;
        int n = w.count;
        bool fail = false;
        if (n > 0) {
            if (w.pos[0] < -bw / 2.0f - tol || w.pos[n - 1] > ln + bw / 2.0f + tol)
                fail = true;
            if (n >= 2 && (w.pos[n - 1] - w.pos[0]) / static_cast<float>(n - 1) < a_avg)
                fail = true;
            for (int i = 1; i < n && !fail; ++i)
                if (w.pos[i] - w.pos[i - 1] < s_adj)
                    fail = true;
        }
        // Explicit positions that break the spacing rules are given up for even spacing with one
        // common width. Step 8 then lowers the count until it fits.
        if (fail) {
            w.kind = 1;
            w.per_width = 0;
            changed = true;
            step = 8;
        } else {
            step = moved ? 7 : 6;
        }
    }
    if (step == 6) {
        if (w.count <= 0 || w.kind == 0) {
            if (w.kind != 0 && w.count <= 0) {
                w.kind = 0;
                changed = true;
            }
        }
        if ((mp == 4 || mp == 5) && w.count >= 2) {
            int n = w.count;
            // This piece's share of the bridges, rounded to nearest: 5 bridges on 100 cut to 60
            // give 3, and the other piece gets 2 by the same sum. If both shares together fell
            // short of n, this one is rounded up instead.
            float r = static_cast<float>(n) * (ln + tol) / lo;
            int k = static_cast<int>(r + 0.5f);
            int other = static_cast<int>(static_cast<float>(n) * (lo - ln + tol) / lo + 0.5f);
            if (k + other < n)
                k = static_cast<int>(r + 1.0f);
            if (k < n) {
                w.count = static_cast<int16_t>(k);
                changed = true;
            }
        }
        step = 7;
    }
    if (step == 7) {
        if (w.kind == 2) {
            float f = w.pos[0];
            // With width 4, length 60 and end distance 10, 5 bridges are 10 apart, less than the
            // required 12, so 4 remain. A last single bridge becomes kind 1, which centres it.
            while (w.count > 1 && 3.0f * bw > (ln - 2.0f * f) / static_cast<float>(w.count - 1)) {
                --w.count;
                changed = true;
            }
            if (w.count == 1) {
                w.kind = 1;
                changed = true;
            }
        }
        step = (w.kind == 1) ? 8 : 9;
    }
    if (step == 8 && w.kind == 1) {
        while (w.count > 0) {
            bool drop;
            if (w.count == 1) {
                drop = shape > 0 ? a_avg > ln : bw > 0.8f * ln;
            } else {
                float s = ln / static_cast<float>(w.count);
                // The limit is written out here because a_avg may still hold the smaller value
                // chosen for explicit positions before they were given up.
                drop = (shape <= 0 && mp > 1) ? 3.0f * bw > s : a_avg > s;
            }
            if (!drop)
                break;
            --w.count;
            changed = true;
        }
        if (w.count == 0) {
            w.kind = 0;
            w.side = 0;
            w.width = 0.0f;
        }
    }
    // Nicks.
    if (w.value_count > 0) {
        float w2 = w.width2;
        if (length_changed) {
            if (mp == 1) {
                for (int i = 0; i < w.value_count; ++i)
                    w.values[i] *= ln / lo;
                changed = true;
            } else if (mp == 2 || mp == 4) {
                for (int i = 0; i < w.value_count; ++i) {
                    // Stricter than for bridges: a nick must lie wholly inside the new end, so
                    // with width 2 and length 60 one at 59 already goes.
                    if (w.values[i] >= ln - w2 / 2.0f) {
                        w.value_count = static_cast<int16_t>(i);
                        break;
                    }
                }
                changed = true;
            } else if (mp == 3 || mp == 5) {
                for (int i = 0; i < w.value_count; ++i)
                    w.values[i] += ln - lo;
                while (w.value_count > 0 && w.values[0] < w2 / 2.0f)
                    remove_nick(&w, 0);
                changed = true;
            }
        }
        if (mode != 6) {
            if (w.value_count > 0 && w.values[0] < -tol) {
                remove_nick(&w, 0);
                changed = true;
            }
            if (w.value_count > 0 && w.values[w.value_count - 1] > ln + tol) {
                --w.value_count;
                changed = true;
            }
            int i = 1;
            while (i < w.value_count) {
                // Nicks that are too close merge at their midpoint, keeping the left one's width.
                // The index stays, so the merged nick is checked against the next: 10, 12 and 13
                // with clearance 2.5 become 11 and 13, then 12.
                if (w.values[i] - w.values[i - 1] < nick_clear) {
                    w.values[i - 1] = (w.values[i - 1] + w.values[i]) / 2.0f;
                    remove_nick(&w, i);
                    changed = true;
                } else {
                    ++i;
                }
            }
        }
    }
    if (changed)
        bridge_pattern_intern(&w, item);
}

void bridge_work_explicit(const zitem* item, zbridgework* w)
{
    bridge_pattern_of_item(item, w);
    if (w->kind != 1 && w->kind != 2)
        return;
    const zgeomline_tag* seg = &item_as_line(item)->seg;
    int n = w->count > bridge_max ? bridge_max : w->count;
    // The loop overwrites w->pos while kind 2 still needs the original pos[0], so positions are
    // computed from a copy. As it is static, calls must not overlap.
    static zbridgework pattern;
    pattern = *w;
    zcoord_tag gs, ge;
    for (int i = 1; i <= n; ++i) {
        w->pos[i - 1] = bridge_gap_endpoints(seg, &pattern, i, &gs, &ge, false);
        w->widths[i - 1] = w->width;
    }
    w->count = static_cast<int16_t>(n);
    w->kind = 3;
}

void itemlist_bridges_explicit(zitem* list)
{
    static zbridgework w;
    for (zitem* it = list; it != nullptr; it = it->link) {
        if (it->kind != TLINE || item_as_line(it)->bridges == nullptr)
            continue;
        if (it->relayout != 1 && it->relayout != 2)
            continue;
        bridge_work_explicit(it, &w);
        w.per_width = 0;
        bridge_pattern_intern(&w, it);
    }
}

// Passes the current length as the old one, so nothing is scaled or cut and only the duplicate,
// spacing and nick rules apply.
void itemlist_bridges_relayout(zitem* list)
{
    for (zitem* it = list; it != nullptr; it = it->link)
        if (it->kind == TLINE)
            bridge_layout(1, item_as_line(it)->seg.length, it);
}
