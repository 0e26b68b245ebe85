// Vertical gap between two outlines, walked from left to right.

#include "kernel/layout/outline_gap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/layout/layout_record.h"
#include "kernel/model/document.h"
#include "kernel/geom/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double overlap_min = 0.005;      // x overlap below which a pair is not compared
constexpr double slack_inch = 25.4;        // box slack and extent estimate with clearances
// Start value of the search. It lies above gap_limit, so a search that compared no pair can be
// told from one with a result.
constexpr double no_gap = 1e11;
constexpr double gap_limit = 1e10;
constexpr double same_slope = 1e-3;
constexpr double slope_cap = 2.0;
constexpr double sweep_tol = 1e-4;         // radians: a point this close to an arc's end is on it

// A negative radius marks a straight segment; the arc formulas below must not be used on it.
bool is_line(const zgeomline_tag& s) { return s.radius < 0.0f; }

double line_slope(const zgeomline_tag& s)
{
    const double dx = static_cast<double>(s.end.x) - s.start.x;
    // A vertical line has no finite slope; 0 stands in for it and avoids the division.
    if (std::fabs(dx) < 1e-12) return 0.0;
    return (static_cast<double>(s.end.y) - s.start.y) / dx;
}

// True when the polar angle lies on the arc (within sweep_tol of it).
bool angle_on_arc(const zgeomline_tag& s, double angle)
{
    const double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y,
                                 static_cast<double>(s.start.x) - s.centre.x);
    const double sw = s.sweep;
    double d = angle - a0;
    if (sw >= 0.0) {
        // fmod keeps the sign of its argument, so a negative remainder is moved up by a full turn
        // to lie in 0 to two_pi.
        d = std::fmod(d, two_pi);
        if (d < 0.0) d += two_pi;
        // The second test catches a point just before the arc's start, whose difference wraps to
        // nearly a full turn.
        return d <= sw + sweep_tol || d >= two_pi - sweep_tol;
    }
    // For a clockwise arc the angle is measured the other way round, so the same comparison works
    // with -sw.
    d = std::fmod(-d, two_pi);
    if (d < 0.0) d += two_pi;
    return d <= -sw + sweep_tol || d >= two_pi - sweep_tol;
}

// The highest (want_top) or lowest y of the segment at x.
double seg_y_at(const zgeomline_tag& s, double x, bool want_top)
{
    if (is_line(s)) {
        const double dx = static_cast<double>(s.end.x) - s.start.x;
        if (std::fabs(dx) < 1e-12)
            return want_top ? std::max(s.start.y, s.end.y) : std::min(s.start.y, s.end.y);
        // Clamping gives the y of the nearer end when x lies beyond the segment.
        const double t = std::clamp((x - s.start.x) / dx, 0.0, 1.0);
        return s.start.y + t * (static_cast<double>(s.end.y) - s.start.y);
    }
    const double r = s.radius;
    // Keeps rounding at the edge of the circle from producing the root of a negative number.
    const double dx = std::clamp(x - s.centre.x, -r, r);
    const double h = std::sqrt(std::max(0.0, r * r - dx * dx));
    // A vertical line at x meets the full circle in two points: radius 5 and dx 3 give h = 4, so 4
    // above and 4 below the centre. Either counts only if the arc passes through it.
    const bool top_on = angle_on_arc(s, std::atan2(h, dx));
    const bool bottom_on = angle_on_arc(s, std::atan2(-h, dx));
    const double top = s.centre.y + h, bottom = s.centre.y - h;
    if (top_on && bottom_on) return want_top ? top : bottom;
    if (top_on) return top;
    if (bottom_on) return bottom;
    // Only rounding keeps x off the arc: take the end nearer in x.
    const double ds = std::fabs(x - s.start.x), de = std::fabs(x - s.end.x);
    return ds <= de ? s.start.y : s.end.y;
}

// The arc's radius signed by the half of its circle it takes at x: positive
// on the upper half.
double signed_radius(const zgeomline_tag& s, double x, bool want_top)
{
    return seg_y_at(s, x, want_top) >= s.centre.y ? s.radius : -s.radius;
}

// Turns a copy of the segment to run from left to right and leaves the item as it is. The range
// comes from the segment's box, since an arc can bulge beyond its ends.
void gapseg_from_item(const zitem* it, zgapseg* out)
{
    out->seg = item_as_line(it)->seg;
    out->type = it->type;
    if (out->seg.end.x < out->seg.start.x) seg_reverse(&out->seg);
    zsize_tag box;
    seg_extent(&out->seg, &box);
    out->xmin = box.xmin;
    out->xmax = box.xmax;
}

// A leaf contributes its own line whatever its direction, while a section is scanned and
// contributes only segments that rise in x.
void collect_operand(zdoc_tag* doc, zitemtree* node, std::vector<zgapseg>* out)
{
    if (node == nullptr) return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr && node->item->kind == TLINE) {
            zgapseg g;
            gapseg_from_item(node->item, &g);
            out->push_back(g);
        }
        return;
    }
    // Copies, so that the items of placed designs come out where they are placed.
    zitemref ref;
    itemref_init(doc, node, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, nullptr, 0, xform_identity, 1, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && (it = scan_next_rising_seg(&scan)) != nullptr) {
        zgapseg g;
        gapseg_from_item(it, &g);
        out->push_back(g);
        // The segment was copied into the vector, so the scanned item can go at once.
        item_free(&it);
    }
    if (scan != nullptr) scan_end(&scan);
}

struct gap_walk {
    const zlayout* layout;   // null: no clearances
    double slack;
    double best = no_gap;

    double clearance_of(const zgapseg& lo, const zgapseg& up) const
    {
        if (layout == nullptr || lo.type < 0 || up.type < 0) return 0.0;
        double c = layout_clearance(layout, lo.type, up.type);
        if (c != 0.0 && is_line(lo.seg) && is_line(up.seg)) {
            const double kl = line_slope(lo.seg), ku = line_slope(up.seg);
            if (std::fabs(kl - ku) <= same_slope) {
                // Clearance is measured square to the lines but the gap is vertical, so it grows
                // by sqrt(k² + 1): slope 0.75 turns 2 into 2.5. The cap on the slope holds the
                // factor to about 2.24.
                const double k = std::clamp(kl, -slope_cap, slope_cap);
                c *= std::sqrt(k * k + 1.0);
            }
        }
        return c;
    }

    void eval(const zgapseg& lo, const zgapseg& up, double x, double clear)
    {
        const double g = vertical_gap_at_x(lo, up, x) - clear;
        if (g < best) best = g;
    }

    // Evaluates the gap where it can be smallest: at both ends of the common x range and, if an
    // arc takes part, where the two slopes are equal. Between two lines the gap changes linearly,
    // so the ends suffice.
    void pair(const zgapseg& lo, const zgapseg& up, const zsize_tag& lo_box, const zsize_tag& up_box)
    {
        const double x0 = std::max(lo.xmin, up.xmin);
        const double x1 = std::min(lo.xmax, up.xmax);
        if (x1 - x0 <= overlap_min) return;
        // The distance of the boxes less the slack is a lower bound of the pair's gap as long as
        // its clearance does not exceed the slack, so such a pair cannot improve best.
        if (static_cast<double>(up_box.ymin) - lo_box.ymax - slack >= best) return;
        const double clear = clearance_of(lo, up);
        eval(lo, up, x0, clear);
        eval(lo, up, x1, clear);
        const bool lo_arc = !is_line(lo.seg), up_arc = !is_line(up.seg);
        double xe = x0;
        bool have = false;
        const double mid = 0.5 * (x0 + x1);
        if (lo_arc && up_arc) {
            xe = vertical_gap_arcs(lo, up, mid);
            have = true;
        } else if (lo_arc || up_arc) {
            // Where the arc's slope equals the line's: c.x - s·k/sqrt(k² + 1).
            const zgapseg& arc = lo_arc ? lo : up;
            const zgapseg& line = lo_arc ? up : lo;
            const double k = line_slope(line.seg);
            const double s = signed_radius(arc.seg, mid, lo_arc);
            // For an upper half of radius 5 and a line of slope 0.75 this is 5 * 0.75 / 1.25 = 3
            // left of the centre, where the circle also has slope 0.75.
            xe = arc.seg.centre.x - s * k / std::sqrt(k * k + 1.0);
            have = true;
        }
        // A point outside the common range is ignored; the ends have been evaluated already.
        if (have && xe > x0 && xe < x1) eval(lo, up, xe, clear);
    }
};

}  // namespace

// Returns the next line item whose end lies strictly right of its start, and passes over vertical
// and falling ones. The caller disposes of the returned item.
zitem* scan_next_rising_seg(zscandata** scan)
{
    zitem* it = nullptr;
    while (*scan != nullptr && scan_next(scan, &it) != nullptr) {
        if (it == nullptr) continue;
        if (it->kind == TLINE && item_as_line(it)->seg.end.x > item_as_line(it)->seg.start.x) return it;
        // Null and section items, and the scan's copies, are the caller's to free.
        if (it->kind == TNULL || it->kind == TSECTION || (*scan)->copy_items) item_free(&it);
    }
    return nullptr;
}

// Takes the lowest point of the upper and the highest of the lower segment, so the result is the
// tightest gap at x; it is negative where they overlap.
double vertical_gap_at_x(const zgapseg& lower, const zgapseg& upper, double x)
{
    return seg_y_at(upper.seg, x, false) - seg_y_at(lower.seg, x, true);
}

double vertical_gap_arcs(const zgapseg& lower, const zgapseg& upper, double x_probe)
{
    const double s1 = signed_radius(lower.seg, x_probe, true);
    const double s2 = signed_radius(upper.seg, x_probe, false);
    const double c1 = lower.seg.centre.x, c2 = upper.seg.centre.x;
    // With nearly equal signed radii the divisor below approaches 0, so the midpoint of the
    // centres is used.
    if (std::fabs(s1 - s2) <= 0.005) return 0.5 * (c1 + c2);
    // Slopes agree where (x - c1) / s1 equals (x - c2) / s2. Signed radii 3 and -2 with centres at
    // 0 and 10 give 30 / 5 = 6.
    return (s1 * c2 - s2 * c1) / (s1 - s2);
}

// Compares each lower segment with the upper ones that share its x range and returns the smallest
// gap, which may be negative. Outlines that share no usable x range get an estimate from their
// boxes instead.
double outlines_vertical_gap(zdoc_tag* doc, zitemtree* lower, zitemtree* upper, bool clearance)
{
    if (lower == nullptr || upper == nullptr) return 0.0;
    const double slack = clearance ? slack_inch : 0.0;
    const zsize_tag& lb = lower->extent;
    const zsize_tag& ub = upper->extent;
    gap_walk walk{clearance && doc != nullptr ? doc->layout : nullptr, slack};
    if (std::max(lb.xmin, ub.xmin) < std::min(lb.xmax, ub.xmax)) {
        zdoc_tag* scan_doc = doc != nullptr ? doc : current_doc_get();
        std::vector<zgapseg> lo, up;
        collect_operand(scan_doc, lower, &lo);
        collect_operand(scan_doc, upper, &up);
        auto by_left = [](const zgapseg& a, const zgapseg& b) { return a.xmin < b.xmin; };
        // Both the binary search and reach depend on the upper list being sorted by left end.
        std::sort(lo.begin(), lo.end(), by_left);
        std::sort(up.begin(), up.end(), by_left);
        // reach[k]: the largest right end among the upper items 0..k, so the
        // backward run over candidates stops once none can reach back.
        std::vector<float> reach(up.size());
        // Right ends 50, 20, 80 give reach 50, 50, 80; the values do not fall with k.
        float m = -1e30f;
        for (size_t k = 0; k < up.size(); ++k)
            reach[k] = m = std::max(m, up[k].xmax);
        std::vector<zsize_tag> up_box(up.size());
        for (size_t k = 0; k < up.size(); ++k)
            seg_extent(&up[k].seg, &up_box[k]);
        for (const zgapseg& l : lo) {
            zsize_tag l_box;
            seg_extent(&l.seg, &l_box);
            // Upper items starting left of this item's right end.
            size_t k = static_cast<size_t>(
                std::lower_bound(up.begin(), up.end(), l.xmax,
                                 [](const zgapseg& a, float x) { return a.xmin < x; }) -
                up.begin());
            while (k-- > 0) {
                // No item at k or before it ends right of this one's left end, so the remaining
                // candidates can be skipped.
                if (reach[k] <= l.xmin) break;
                walk.pair(l, up[k], l_box, up_box[k]);
            }
        }
        if (walk.best <= gap_limit) return walk.best;
    }
    // Takes the smaller of the top-to-top and bottom-to-bottom distances. A lower box from 0 to 50
    // and an upper one from 20 to 60 give 10, or -15.4 with the slack for clearances.
    return std::min(static_cast<double>(ub.ymax) - lb.ymax, static_cast<double>(ub.ymin) - lb.ymin) - slack;
}
