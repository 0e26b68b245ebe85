// The design outline for folding. Cut-like lines of the section are chained
// into closed loops at 0.005; an item lies on the outline when its middle
// point lies on a loop item; fold lines and cut lines on the outline bound
// the faces of the folded design.

#include "kernel/fold3d/design_outline.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/core/zstate.h"

namespace {

// Turns a section's cut lines into closed loops and answers where other items lie against them.
// design_outline_build collects copies of the lines, chains them and hands the closed chains to
// the caller, who frees them. item_on_loops and line_bounds_faces measure against the loop items
// directly. item_outline_class instead reads straight pieces sorted into bands, so
// outline_regions_prepare must have run on the same loops first. TINY is the one distance
// tolerance shared by chaining, the closing test and both on-outline tests.
constexpr float TINY = 0.005f;
constexpr int16_t USER_FIRST = 41;
constexpr int16_t USER_LAST = 79;
constexpr int16_t TYPE_NO_ENTRY = 13;

bool is_user(int16_t t)
{
    return t >= USER_FIRST && t <= USER_LAST;
}

}  // namespace

void outline_regions_prepare(zdoc_tag* doc, const zcontour* loops, zoutlineregions* out)
{
    (void)doc;
    // Classing only tests this pointer for null; the geometry it measures against comes from the
    // copied pieces.
    out->loops = loops;
    out->bands.clear();
    std::vector<zoutlineregions::zpiece> pieces;
    float ylo = 1e30f, yhi = -1e30f;
    auto add = [&](zcoord_tag a, zcoord_tag b) {
        pieces.push_back({a.x, a.y, b.x, b.y});
        ylo = std::fmin(ylo, std::fmin(a.y, b.y));
        yhi = std::fmax(yhi, std::fmax(a.y, b.y));
    };
    for (const zcontour* c = loops; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link) {
            zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            const zgeomline_tag* g = it->kind == TLINE ? &item_as_line(const_cast<zitem*>(it))->seg : nullptr;
            if (!g || g->radius <= 0) {
                add(s, e);
                continue;
            }
            // Chords whose sagitta stays below a thousandth.
            double step = 2.0 * std::acos(std::fmax(-1.0, 1.0 - 0.001 / g->radius));
            // The angle step shrinks as the radius grows. A full circle of radius 5 has a step of
            // about 0.04 radians and so gets 158 chords.
            int n = static_cast<int>(std::ceil(std::fabs(g->sweep) / std::fmax(step, 1e-3)));
            // At least one chord is needed so that the arc's end is reached even with no sweep.
            // The cap of 720 wins over the sagitta limit, for a full circle above a radius of
            // roughly 105.
            n = n < 1 ? 1 : (n > 720 ? 720 : n);
            double a0 = std::atan2(s.y - g->centre.y, s.x - g->centre.x);
            zcoord_tag prev = s;
            for (int k = 1; k <= n; k++) {
                double an = a0 + g->sweep * k / n;
                // The last chord ends on the item's own end point, not on a computed one, so
                // rounding opens no gap before the next piece that a ray could slip through.
                zcoord_tag q = k == n ? e
                                      : zcoord_tag{static_cast<float>(g->centre.x + g->radius * std::cos(an)),
                                                   static_cast<float>(g->centre.y + g->radius * std::sin(an))};
                add(prev, q);
                prev = q;
            }
        }
    // The bands stay empty here, so band_of finds nothing at any height and item_outline_class
    // calls every item outside, provided the loops pointer is not null.
    if (pieces.empty())
        return;
    const size_t nb = std::min<size_t>(4096, std::max<size_t>(1, pieces.size() / 4));
    out->ymin = ylo - TINY;
    // The bands cover the loops plus TINY below and above: a 100 x 50 box of four lines gets one
    // band 50.01 high. The floor of 0.001 matters when many bands share a low outline; they then
    // reach past its top.
    out->band_h = std::fmax((yhi - ylo + 2 * TINY) / static_cast<float>(nb), 1e-3f);
    out->bands.assign(nb, {});
    for (const auto& p : pieces) {
        // Each piece is widened by TINY and entered in every band it touches. A lookup reads a
        // single band, so without this a point just across a band border would miss a piece within
        // tolerance.
        int b0 = static_cast<int>((std::fmin(p.y0, p.y1) - TINY - out->ymin) / out->band_h);
        int b1 = static_cast<int>((std::fmax(p.y0, p.y1) + TINY - out->ymin) / out->band_h);
        b0 = std::max(b0, 0);
        // The widened top of the highest piece falls on the end of the last band, which would give
        // the index nb.
        b1 = std::min(b1, static_cast<int>(nb) - 1);
        for (int b = b0; b <= b1; b++)
            out->bands[b].push_back(p);
    }
}

namespace {

const std::vector<zoutlineregions::zpiece>* band_of(const zoutlineregions& o, float y)
{
    if (o.bands.empty())
        return nullptr;
    float f = (y - o.ymin) / o.band_h;
    // The range is tested before the cast, since truncation would turn -0.5 into band 0.
    if (f < 0 || f >= static_cast<float>(o.bands.size()))
        return nullptr;
    return &o.bands[static_cast<size_t>(f)];
}

// The point lies within 0.005 of a loop's edge.
bool on_loops(const zoutlineregions& o, zcoord_tag p)
{
    const auto* band = band_of(o, p.y);
    if (!band)
        return false;
    for (const auto& s : *band) {
        double dx = s.x1 - s.x0, dy = s.y1 - s.y0, l2 = dx * dx + dy * dy;
        // The parameter of the nearest point on the piece, clamped below to its ends; a piece of
        // no length is measured from its start.
        double t = l2 > 0 ? ((p.x - s.x0) * dx + (p.y - s.y0) * dy) / l2 : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        double ex = s.x0 + t * dx - p.x, ey = s.y0 + t * dy - p.y;
        if (ex * ex + ey * ey <= double(TINY) * TINY)
            return true;
    }
    return false;
}

// The point lies inside the loops: an odd number of their edges cross the
// ray to its right.
bool inside_loops(const zoutlineregions& o, zcoord_tag p)
{
    const auto* band = band_of(o, p.y);
    if (!band)
        return false;
    // Counting all loops together makes a window in the design count as outside. From (75, 25),
    // the centre of a window of radius 5 in the 100 x 50 box, the ray crosses at x = 80 and x =
    // 100, which is even.
    bool in = false;
    // An end exactly at the point's height counts as below it, so a corner the outline passes
    // through is counted once. Level pieces never pass this test, which also keeps the division
    // below from dividing by zero.
    for (const auto& s : *band)
        if ((s.y0 > p.y) != (s.y1 > p.y)) {
            double x = s.x0 + (double(p.y) - s.y0) * (s.x1 - s.x0) / (double(s.y1) - s.y0);
            if (x > p.x)
                in = !in;
        }
    return in;
}

}  // namespace

// The on-loop test comes first because the crossing count is unreliable for a point on an edge.
// The ends are consulted only once the middle is outside: in the 100 x 50 box a line from (90, 10)
// to (130, 10) is partly inside, but one from (10, 10) to (110, 10) counts as inside.
int16_t item_outline_class(const zoutlineregions& o, const zitem* item)
{
    if (!o.loops || !item)
        return OUTLINE_CLASS_INSIDE;
    zcoord_tag mid{};
    item_mid_point(item, &mid);
    if (on_loops(o, mid))
        return OUTLINE_CLASS_ON;
    if (inside_loops(o, mid))
        return OUTLINE_CLASS_INSIDE;
    if (inside_loops(o, item_start_point_val(item)) || inside_loops(o, item_end_point_val(item)))
        return OUTLINE_CLASS_PARTLY;
    return OUTLINE_CLASS_OUTSIDE;
}

uint8_t ruletype_is_cut(zdoc_tag* doc, int16_t type)
{
    if (type == 1)
        return 1;
    if (!is_user(type) || !doc)
        return 0;
    const zruletype* rt = rule_type_find(doc, type);
    return rt && (rt->gentp == 1 || rt->kind == RTK_SIDE_BEVEL || rt->kind == RTK_EDGE_BAND) ? 1 : 0;
}

// Every item the scan delivers is either moved to the returned list, which the caller must free,
// or freed here.
zitem* cut_lines_collect(zdoc_tag* doc, zitemtree* section, const ztransform_tag& transform, const zseldata* filter,
                         zrefset* set, uint8_t* foreign)
{
    *foreign = 0;
    if (!doc || !section)
        return nullptr;
    zseldata f;
    filter_init(&f);
    if (filter)
        filter_copy(filter, &f);
    zitemref ref{};
    itemref_init(doc, section, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &f, set, 1, transform, nullptr, set ? 3 : 0, &s);
    zitem* out = nullptr;
    zitem* tail = nullptr;
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        it->link = nullptr;
        if ((it->kind == TLINE || it->kind == TBEZIER) && ruletype_is_cut(doc, it->type)) {
            itemlist_append_tail(it, &out, &tail);
            continue;
        }
        // Lines and beziers of other types, such as creases, are dropped without counting as
        // foreign.
        bool other = it->kind != TNULL && it->kind != TSECTION && it->kind != TLINE && it->kind != TBEZIER;
        item_free(&it);
        if (other) {
            *foreign = 1;
            // One foreign item already settles the answer for a set, so the rest need not be read.
            // The scan is then still open and is ended after the loop.
            if (set)
                break;
        }
    }
    if (s)
        scan_end(&s);
    filter_reset(&f);
    msgcode_clear();
    return out;
}

uint8_t item_on_loops(const zcontour* loops, const zitem* item)
{
    zsize_tag box;
    item_extent(const_cast<zitem*>(item), &box);
    // The margin keeps the box test from skipping a loop that the middle point misses by no more
    // than TINY.
    box.xmin -= TINY;
    box.xmax += TINY;
    box.ymin -= TINY;
    box.ymax += TINY;
    zcoord_tag mid{};
    item_mid_point(item, &mid);
    for (const zcontour* c = loops; c; c = c->next) {
        if (!extent_overlap(&c->box, &box))
            continue;
        float best = 1e30f;
        for (const zitem* it = c->items; it; it = it->link) {
            zcoord_tag foot;
            float along = 0, d = 0;
            item_nearest_point(&mid, it, &foot, &along, &d);
            best = d < best ? d : best;
        }
        if (best <= TINY)
            return 1;
    }
    return 0;
}

uint8_t design_outline_build(zdoc_tag* doc, zitemtree* section, const ztransform_tag& transform,
                             const zseldata* filter, zrefset* set, zcontour** loops)
{
    if (loops)
        *loops = nullptr;
    if (!doc || doc->kind == DOC_LAYOUT)
        return 0;
    uint8_t foreign = 0;
    zitem* lines = cut_lines_collect(doc, section, transform, filter, set, &foreign);
    if (set && foreign) {
        itemlist_free(&lines);
        return 0;
    }
    zitem* referenced = nullptr;
    if (set) {
        referenced = lines;
        // The first pass gave only the referenced cut lines, which need not close by themselves,
        // so the loops are built from a second pass over the whole section. Foreign items found in
        // this pass are ignored.
        lines = cut_lines_collect(doc, section, transform, filter, nullptr, &foreign);
    }
    itemlist_fill_type_pointage(lines, 1, 0);
    // Cut lines are drawn either way round and carry no bridges, so they are
    // chained with reversal allowed (the bridged mode seeds only at bridged
    // lines and would find no loop); only the closed chains are loops.
    zcontour* found = chain_follow(doc, lines, CHAIN_SAME_ATTRS, 0.0f, TINY);
    zcontour* closed = nullptr;
    while (found) {
        zcontour* c = found;
        found = contourlist_unlink(c, &found);
        zcoord_tag s{}, e{};
        if (c->items)
            chain_end_points(c->items, &s, &e);
        // Without the items test an empty chain would pass as closed, since both end points would
        // still be (0, 0).
        if (c->items && point_dist(s.x, s.y, e.x, e.y) <= TINY) {
            contourlist_append(c, &closed);
        } else {
            itemlist_free(&c->items);
            contour_release(&c);
        }
    }
    uint8_t result = closed ? 1 : 0;
    // For a set holding a box side and the slit from (20, 20) to (30, 20), the slit's middle is 20
    // away from the nearest side, so the result drops to 0 and the loops are freed below.
    for (const zitem* it = referenced; it && result; it = it->link)
        if (!item_on_loops(closed, it))
            result = 0;
    itemlist_free(&referenced);
    if (loops && result)
        *loops = closed;
    else
        contourlist_free(&closed);
    return result;
}

uint8_t line_bounds_faces(zdoc_tag* doc, const zcontour* loops, const zitem* item, int16_t* type,
                          const zruletype** entry)
{
    *type = 0;
    *entry = nullptr;
    if (!item || (item->kind != TLINE && item->kind != TBEZIER))
        return 0;
    int16_t t = item->type;
    const zruletype* rt = nullptr;
    if (is_user(t)) {
        rt = doc ? rule_type_find(doc, t) : nullptr;
        t = rt ? rt->gentp : TYPE_NO_ENTRY;
    }
    *type = t;
    *entry = rt;
    if (ruletype_is_fold(t))
        return 1;
    // These classes bound faces wherever they lie; only the cut lines below must also be on the
    // outline.
    if (rt && rt->kind >= 1 && rt->kind <= 9)
        return 1;
    // A user type with base type 1 arrives here as 1 too. Without loops no cut line passes.
    return t == 1 && item_on_loops(loops, item) ? 1 : 0;
}
