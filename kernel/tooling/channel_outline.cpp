// Channel outlines around crease ends: the test that a chain is one, its
// widths from pairs of opposite sides, and the area and inside test of the
// closed chain that the clearance search uses.

#include "kernel/tooling/channel_outline.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

// Measures closed outlines made of line and arc items. The width search first checks item types
// and closure, then pairs the longer sides that face each other, gathers the pair distances into
// groups and picks the main and second width from them. The area and the inside test go another
// way: both turn the chain into a polygon, with arcs broken into short chords, and work on its
// points. Nothing is kept between calls and the chain is not changed.
constexpr float end_tol = 0.005f;

// Types allowed anywhere in the chain. The first item must be 100 or 101, and 99 and 215 are
// passed over when sides are collected.
bool channel_type(int type)
{
    return type == 99 || type == 100 || type == 101 || type == 215;
}

// Points along a line/arc item: its ends and, for an arc, points every few
// degrees, so that polygons made of them follow it within 0.001.
void item_points(const zitem* it, std::vector<zcoord_tag>* out)
{
    const zgeomline_tag& s = item_as_line(it)->seg;
    // The end point is left out, because the next item's start supplies it.
    out->push_back(s.start);
    if (s.radius > 0.0f && s.length > 0.0f) {
        // The angle whose chord strays 0.001 from the arc. For radius 50 it is about 0.0126, so a
        // half circle gets about 249 chords. The lower bound of -1 keeps acos defined for tiny
        // radii.
        const float step = 2.0f * std::acos(std::max(-1.0f, 1.0f - 0.001f / s.radius));
        const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(s.sweep) / std::max(step, 1e-3f))), 1, 720);
        for (int k = 1; k < n; ++k) {
            zcoord_tag p{};
            seg_point_at(&s, s.length * static_cast<float>(k) / static_cast<float>(n), &p);
            out->push_back(p);
        }
    }
}

// The polygon is closed by its users, which join the last point to the first; items of other kinds
// are skipped.
std::vector<zcoord_tag> chain_polygon(const zitem* chain)
{
    std::vector<zcoord_tag> pts;
    for (const zitem* it = chain; it != nullptr; it = it->link)
        if (it->kind == TLINE)
            item_points(it, &pts);
    return pts;
}

struct side {
    const zitem* item;
    float length;
    zcoord_tag mid;
};

// Offset of p from the side's carrier (absolute) and whether its foot lies
// strictly between the side's ends.
float offset_from(const zitem* t, const zcoord_tag& p, bool* inside)
{
    zcoord_tag foot{};
    float along = 0, off = 0;
    item_project_point(&p, t, &foot, &along, &off);
    const float len = item_as_line(t)->seg.length;
    if (inside != nullptr)
        *inside = along > 0.0f && along < len;
    return std::fabs(off);
}

// True when the sides run in opposite directions, as facing sides of an outline walked one way
// round do: one going right and one going left give -1.
bool runs_against(const side& s, const side& t)
{
    zcoord_tag ds{}, dt{}, foot{};
    float along = 0, off = 0;
    seg_dir_at(&item_as_line(s.item)->seg, &s.mid, &ds);
    item_project_point(&s.mid, t.item, &foot, &along, &off);
    seg_dir_at(&item_as_line(t.item)->seg, &foot, &dt);
    return vec_dot(ds, dt) < 0.0f;
}

}  // namespace

// False means the chain is no channel outline. True without any pair found leaves both outputs
// untouched, so the caller should set them beforehand; either pointer may be null.
bool channel_outline_width(const zitem* chain, float* main_width, float* second_width)
{
    if (chain == nullptr || chain->kind != TLINE || (chain->type != 100 && chain->type != 101))
        return false;
    const zitem* last = chain;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        if (it->kind != TLINE || !channel_type(it->type))
            return false;
        last = it;
    }
    const zcoord_tag a = item_start_point_val(chain), b = item_end_point_val(last);
    if (std::hypot(a.x - b.x, a.y - b.y) > end_tol)
        return false;

    std::vector<side> sides;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        if (it->type == 99 || it->type == 215)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        // Arcs of radius below 6 take no part as sides, while larger ones do.
        if (s.radius > 0.0f && s.radius < 6.0f)
            continue;
        side sd{it, s.length, {}};
        item_mid_point(it, &sd.mid);
        sides.push_back(sd);
    }
    struct group {
        float width;
        float total;
    };
    std::vector<group> groups;
    for (size_t i = 0; i < sides.size(); ++i) {
        const side& s = sides[i];
        float best = 1e10f, width = 0.0f;
        const side* partner = nullptr;
        for (size_t j = 0; j < sides.size(); ++j) {
            if (j == i)
                continue;
            const side& t = sides[j];
            bool inside = false;
            const float o = offset_from(t.item, s.mid, &inside);
            // A score is at most 1.1 times the offset, so a candidate goes on only if its worst
            // score would still win: with best at 3, an offset of 2.8 is dropped since 3.08 is
            // more.
            if (!inside || o <= end_tol || 1.1f * o >= best)
                continue;
            const zgeomline_tag& ss = item_as_line(s.item)->seg;
            if (std::fabs(offset_from(t.item, ss.start, nullptr) - o) > 0.05f ||
                std::fabs(offset_from(t.item, ss.end, nullptr) - o) > 0.05f)
                continue;
            if (!runs_against(s, t))
                continue;
            // Relative difference in length: 50 and 10 give 0.67, too unequal unless both sides
            // are longer than 0.6 of their distance.
            const float q = std::fabs(s.length - t.length) / (s.length + t.length);
            if (!(q < 0.6f || (s.length > 0.6f * o && t.length > 0.6f * o)))
                continue;
            // From the shorter side onto the longer one, both ends at the middle's offset.
            const side& sh = s.length <= t.length ? s : t;
            const side& lo = s.length <= t.length ? t : s;
            const zgeomline_tag& hs = item_as_line(sh.item)->seg;
            const float om = offset_from(lo.item, sh.mid, nullptr);
            if (std::fabs(offset_from(lo.item, hs.start, nullptr) - om) > 0.02f ||
                std::fabs(offset_from(lo.item, hs.end, nullptr) - om) > 0.02f)
                continue;
            // The nearest side wins, with up to a tenth added for unequal lengths: distance 2
            // scores 2.0 for equal sides and 2.13 for 50 against 10.
            const float score = (0.1f * q + 1.0f) * o;
            if (score < best) {
                best = score;
                width = o;
                partner = &t;
            }
        }
        if (partner == nullptr)
            continue;
        // Widths within 0.02 of a group's first width count as one. Two sides that choose each
        // other add their lengths twice, once from each.
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const group& x) { return std::fabs(x.width - width) <= 0.02f; });
        if (g == groups.end())
            groups.push_back({width, s.length + partner->length});
        else
            g->total += s.length + partner->length;
    }
    if (groups.empty())
        return true;
    // The main width has the most side length behind it; on a tie the earlier group stays.
    size_t mi = 0;
    for (size_t i = 1; i < groups.size(); ++i)
        if (groups[i].total > groups[mi].total)
            mi = i;
    float second = 0.0f;
    float second_total = -1.0f;
    for (size_t i = 0; i < groups.size(); ++i)
        if (i != mi && groups[i].total > second_total) {
            second_total = groups[i].total;
            second = groups[i].width;
        }
    // A second width over 1.6 times the main one is reported as 0: with a main width of 2, 3.1 is
    // kept and 3.3 is not.
    if (second > 1.6f * groups[mi].width)
        second = 0.0f;
    if (main_width != nullptr)
        *main_width = groups[mi].width;
    if (second_width != nullptr)
        *second_width = second;
    return true;
}

// Sums cross products in double and takes the absolute value, so the orientation does not matter;
// an empty chain gives 0.
float chain_enclosed_area(const zitem* chain)
{
    const std::vector<zcoord_tag> p = chain_polygon(chain);
    double a = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const zcoord_tag& u = p[i];
        const zcoord_tag& v = p[(i + 1) % p.size()];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return static_cast<float>(std::fabs(a) * 0.5);
}

bool chain_contains_point(const zitem* chain, float x, float y)
{
    const std::vector<zcoord_tag> p = chain_polygon(chain);
    if (p.size() < 3)
        return false;
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        // Counts edges crossed to the right of the point; an odd count is inside. The test on y
        // skips level edges, so the division is never by zero, and counts a shared corner once
        // where the outline passes through.
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    }
    return in;
}
