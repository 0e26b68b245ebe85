// Tool-4 connections between score ends: offsets of the two corners from
// the relief angles and the depth, the clearances of the cuts in a search box
// of the connection's frame, and the shape (a notch, a straight middle, or a
// corridor along the outline or around the cuts) with its fillets.

#include "kernel/output/tool4_connect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_offset.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_clip.h"
#include "kernel/model/scan.h"
#include "kernel/output/score_ends.h"
#include "kernel/output/stage_cc4.h"

namespace {

constexpr float margin_cut = 1.5875f;        // least distance kept from a cut
constexpr float corner_min = 3.175f;         // least fillet radius
// Used in three places: to drop end pieces close to a score end, to tell whether a piece is long
// enough to carry a corner, and as the band near the lowest cross-position where tool4_hull draws
// no edge.
constexpr float trim_reach = 6.25f;
constexpr float angle_165 = 2.879778f;
constexpr float angle_15 = 0.261798f;
constexpr float long_gap = 19.05f;
constexpr float crossing_limit = 12.7f;
constexpr float join_most = 0.05f;          // widest tangent join of a connection
// Start values for running minima and maxima. A search that finds nothing leaves a least at 1e11
// and a greatest at -1e11, so tests such as h > type1_least fail without a separate flag.
constexpr float none_low = -1e11f, none_high = 1e11f;

// Gives a reference into the item, so writing through it changes the item itself; copy the result
// into a value first where the item must stay as it is.
zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

zitem* chain_last(zitem* chain)
{
    while (chain != nullptr && chain->link != nullptr) chain = chain->link;
    return chain;
}

zcoord_tag at(const zcoord_tag& p, float s, const zcoord_tag& v)
{
    return zcoord_tag{p.x + s * v.x, p.y + s * v.y};
}

}  // namespace

// Puts both corners on the rays that leave the ends at their relief angles, at depth |h|. It reads
// h on entry and replaces it at the end, so a second call starts from the result of the first.
void tool4_offsets(ztool4conn* c, int pass, bool k)
{
    const float hh = std::fabs(c->h);
    // A positive angle puts the corner on the negative side of n. The along offset works out as
    // |h| / tan|a|: with |h| = 4 an angle of 45 degrees gives 4 and one of 90 degrees gives 0. A
    // sine near zero would blow up the quotient, so along is then 0.
    auto base = [&](float a, float s, float co, float* along, float* cross) {
        *cross = a > 0.0f ? -hh : hh;
        *along = std::fabs(s) > 1e-12f ? -(co / s) * *cross : 0.0f;
    };
    base(c->a0, c->sin0, c->cos0, &c->along0, &c->cross0);
    base(c->a1, c->sin1, c->cos1, &c->along1, &c->cross1);
    // A shallow angle throws the corner far along the connection, so the first pass pulls it back.
    // With dist 20 and |h| = 4, half is 8; at a = 0.2 the along offset is about 19.7, beyond 8,
    // and is taken again. Pass 1 skips this and keeps the depth it was given.
    if (k && pass == 0) {
        const float half = (c->dist - hh) * 0.5f;
        const float d = hh > half || !c->same_side ? hh : half;
        auto retake = [&](float s, float co, float* along, float* cross) {
            // Corners on the same side keep their offsets while they fit in half the free length;
            // corners on opposite sides are both taken again.
            if (c->same_side && !(std::fabs(*along) > half)) return;
            if (half > c->st->channel_gap && std::fabs(co) > 0.5f) {
                *along = d;
                *cross = -s * d / co;
            } else {
                *along = co * d;
                *cross = -s * d;
            }
        };
        retake(c->sin0, c->cos0, &c->along0, &c->cross0);
        retake(c->sin1, c->cos1, &c->along1, &c->cross1);
    }
    // The result is signed: it is negative when both corners lie on the negative side of n, which
    // is why later code takes |h| where it needs a depth.
    c->h = std::max(c->cross0, c->cross1);
}

// Needs the offsets of tool4_offsets and must run again after they change. The second end mirrors
// the first, so its along offset is taken back from p1 towards p0.
void tool4_corners(ztool4conn* c, bool k)
{
    c->c0 = at(at(c->p0, c->along0, c->u), c->cross0, c->n);
    c->c1 = at(at(c->p1, -c->along1, c->u), c->cross1, c->n);
    const float hh = std::fabs(c->h);
    const float w = c->st->tool4_width;
    // A notch replaces the two corners when there is little room for a middle: a short distance
    // (below 7 for a width of 2), or a same-side connection under four depths long whose corners
    // have passed each other, or whose angles nearly match while the middle is longer than 0.6 of
    // the depth.
    c->notch = k && std::fabs(c->a0 + c->a1) < angle_165 &&
               (c->dist < 3.5f * w ||
                (c->same_side && c->dist < 4.0f * hh &&
                 (c->dist < c->along0 + c->along1 ||
                  (std::fabs(c->a0 - c->a1) < angle_15 && c->dist > 0.6f * hh + c->along0 + c->along1))));
}

namespace {

// The cuts of the cut section whose mapped segments touch the frame box,
// mapped into the frame, with their mapped and their own input types.
template <class F>
void cuts_in_box(zdoc_tag* doc, zchannelstage* st, const ztransform_tag& frame, const zsize_tag& fb, F take)
{
    if (st->cuts == nullptr) return;
    // Written as a negated test so that a NaN bound is turned away along with an inverted box.
    if (!(fb.xmin <= fb.xmax && fb.ymin <= fb.ymax)) return;
    // The drawing box around the frame box, as a mask the scan clips with.
    zsize_tag db;
    // The frame is usually rotated against the drawing, so the upright box around it covers more
    // than fb. The scan can therefore give cuts outside fb, and the callbacks test against fb
    // again.
    extent_untransform(&frame, &fb, &db);
    zitem* mask = nullptr;
    item_new(&mask, TMASK);
    zmaskitem* m = item_as_mask(mask);
    m->origin = zcoord_tag{(db.xmin + db.xmax) * 0.5f, (db.ymin + db.ymax) * 0.5f};
    m->direction = zcoord_tag{1, 0};
    m->length1 = db.xmax - db.xmin;
    m->length2 = db.ymax - db.ymin;
    zscandata* scan = nullptr;
    scan_start_section(doc, st->cuts, mask, geom_tol, xform_identity, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr) continue;
        if (it->kind != TLINE) {
            if (it->kind == TSECTION || it->kind == TNULL) item_free(&it);
            continue;
        }
        // Maps a copy, so the scanned item keeps its drawing coordinates.
        zgeomline_tag g = seg_of(it);
        xform_apply_seg(&frame, &g);
        // A callback that returns false ends the scan early; the scan and the mask are still
        // released below.
        if (!take(channel_input_type(st, it->type), it->type, g, fb)) break;
    }
    if (scan != nullptr) scan_end(&scan);
    item_free(&mask);
}

}  // namespace

// Measures how close the cuts come, in frame coordinates where x is the cross-position and y the
// position along the connection. The box is built from the current offsets, so tool4_offsets has
// to run first.
void tool4_clearance(ztool4conn* c, bool concave)
{
    const float reach = 0.7f * c->st->tool4_width + margin_cut;
    const float hh = std::fabs(c->h);
    if (concave) {
        c->box_cross_lo = margin_cut;
        c->box_cross_hi = hh + margin_cut;
    } else {
        c->box_cross_lo = std::min(c->cross0, c->cross1) - reach;
        c->box_cross_hi = std::max(c->cross0, c->cross1);
    }
    // Keeps the search between the two corners and at least margin_cut away from both ends.
    c->box_along_lo = std::max(c->along0, margin_cut);
    c->box_along_hi = c->along1 < margin_cut ? c->dist - margin_cut : c->dist - c->along1;
    // If less than 0.3 of the distance is left, the middle 30 percent is searched instead. With
    // dist 20 and both along offsets 8, the span 8 to 12 is under 6 long and becomes 7 to 13.
    if (c->box_along_lo > c->box_along_hi - 0.3f * c->dist) {
        c->box_along_lo = 0.35f * c->dist;
        c->box_along_hi = 0.65f * c->dist;
    }
    c->type1_least = c->other_least = none_high;
    c->type1_greatest = c->other_greatest = none_low;
    c->near10 = c->far10 = none_low;
    c->type10 = false;
    const zsize_tag box{c->box_cross_lo, c->box_cross_hi, c->box_along_lo, c->box_along_hi};
    cuts_in_box(c->doc, c->st, c->frame, box, [&](int16_t type, int16_t, const zgeomline_tag& g, const zsize_tag& fb) {
        zitem* piece = nullptr;
        item_new(&piece, TLINE);
        seg_of(piece) = g;
        zitem* clipped = nullptr;
        item_clip_to_box(piece, &fb, &clipped);
        // Nothing of the cut lies in the box itself; returning true goes on to the next cut.
        if (clipped == nullptr) return true;
        zsize_tag e;
        // Types up to 1 count just with their part inside the box, while higher types count with
        // their whole length, even where it leaves the box.
        if (type <= 1) seg_extent(&seg_of(clipped), &e);
        else seg_extent(&g, &e);
        itemlist_free(&clipped);
        if (type == 10) {
            c->type10 = true;
            const float v = e.xmax + reach;
            // The two ranges overlap in the middle, so a central cut bounds both corners. With
            // dist 20, near takes cuts starting before 13 and far takes cuts reaching past 7; a
            // cut from 8 to 10 sets both.
            if (e.ymin < 0.65f * c->dist) c->near10 = std::max(c->near10, v);
            if (e.ymax > 0.35f * c->dist) c->far10 = std::max(c->far10, v);
        } else if (type == 1) {
            c->type1_least = std::min(c->type1_least, e.xmin);
            c->type1_greatest = std::max(c->type1_greatest, e.xmax);
        } else {
            c->other_least = std::min(c->other_least, e.xmin);
            c->other_greatest = std::max(c->other_greatest, e.xmax);
        }
        // Type 10 does not set this flag, which later makes tool4_shape take half the depth as
        // fillet radius instead of half the middle's length.
        c->clearance_found = c->clearance_found || type != 10;
        return true;
    });
    // One limit above -1.5875 resets both ends: near -5 and far 0 both become -1.5875, so the two
    // corners share one limit.
    if (!concave && c->type10 && c->same_side && (c->near10 > -margin_cut || c->far10 > -margin_cut))
        c->near10 = c->far10 = -margin_cut;
}

namespace {

float type10_limit(const ztool4conn* c)
{
    return std::max(c->near10, c->far10);
}

}  // namespace

// Gives pointers to the outline's own items from p's base to q's base, not copies, so callers must
// neither free nor relink them. The result is empty if a base is missing or not on the outline, or
// if the trimming below uses up the range.
std::vector<zitem*> tool4_corridor_range(ztool4conn* c)
{
    std::vector<zitem*> range;
    zitem* outline = c->st->outline;
    if (outline == nullptr || c->p->base == nullptr || c->q->base == nullptr) return range;
    const int count = itemlist_count(outline);
    zitem* it = c->p->base;
    if (!itemlist_contains(it, outline) || !itemlist_contains(c->q->base, outline)) return range;
    // The walk wraps from the last item to the head, since q's base may come before p's in the
    // list. The count bounds the loop.
    for (int i = 0; i <= count; ++i) {
        range.push_back(it);
        if (it == c->q->base) break;
        it = it->link != nullptr ? it->link : outline;
    }
    // Pieces that end close to p's near point, and below those that start close to q's, are too
    // near the score ends to guide a path.
    while (!range.empty()) {
        const zcoord_tag e = item_end_point_val(range.front());
        if (!point_within(&e, &c->p->near1, corner_min)) break;
        range.erase(range.begin());
    }
    while (!range.empty()) {
        const zcoord_tag s = item_start_point_val(range.back());
        if (!point_within(&s, &c->q->near2, corner_min)) break;
        range.pop_back();
    }
    return range;
}

namespace {

float foot_along(const zgeomline_tag& g, const zcoord_tag& p)
{
    zcoord_tag foot;
    float along = 0, off = 0;
    seg_project_point(&g, &p, &foot, &along, &off);
    return along;
}

}  // namespace

// Trims the list near both ends, offsets it by g and places the corners on its first and last
// pieces. On true the list is the offset path and c0 and c1 are new; on false the list is empty
// and the corners are untouched.
bool tool4_corridor_trim(float g, zitem** corridor, ztool4conn* c)
{
    itemlist_fill_type_pointage(*corridor, 0, 0);
    while (*corridor != nullptr) {
        const zcoord_tag e = item_end_point_val(*corridor);
        // The test looks at the far end of the piece: one that starts near p0 but reaches beyond
        // 6.25 stays.
        if (!point_within(&e, &c->p0, trim_reach)) break;
        itemlist_free_first(corridor);
    }
    while (*corridor != nullptr) {
        zitem* last = chain_last(*corridor);
        const zcoord_tag s = item_start_point_val(last);
        if (!point_within(&s, &c->p1, trim_reach)) break;
        itemlist_drop_last(corridor);
    }
    if (*corridor == nullptr) return false;
    chain_offset_core(g, 0, false, corridor);
    if (!msgcode_ok() || *corridor == nullptr) {
        // A failed offset is an expected outcome here, so its message code is cleared before it
        // can look like an error to later calls.
        msgcode_clear();
        itemlist_free(corridor);
        return false;
    }
    // The corner lies this far past the foot of the score end, less the offset: 3.96875 for g =
    // 0.79375, and 6.35 for g = -1.5875.
    const float cpos = 4.7625f - g;
    const zgeomline_tag& f = seg_of(*corridor);
    // A first piece this short has no room for a corner. With the corner on p0 itself, the end
    // fillet in tool4_shape collapses and the path starts straight on this piece.
    if (f.length < trim_reach) {
        c->c0 = c->p0;
    } else {
        float pos = std::max(foot_along(f, c->p0) + cpos, 0.0f);
        if (pos > f.length - trim_reach) pos = std::min(pos, f.length);
        seg_point_at(&f, pos, &c->c0);
    }
    const zgeomline_tag& l = seg_of(chain_last(*corridor));
    if (l.length < trim_reach) {
        c->c1 = c->p1;
    } else {
        float pos = std::min(foot_along(l, c->p1) - cpos, l.length);
        if (pos < trim_reach) pos = 0.0f;
        seg_point_at(&l, pos, &c->c1);
    }
    return true;
}

// Replaces the connection's corridor with an offset copy of the outline range. If the range is
// empty or the trim fails, the corridor stays null and tool4_shape draws a straight middle, but
// the radius set here still applies.
void tool4_corridor(float radius, ztool4conn* c)
{
    c->notch = false;
    c->radius = radius;
    itemlist_free(&c->corridor);
    for (zitem* it : tool4_corridor_range(c)) {
        zitem* copy = item_copy(it);
        // Cuts the copy loose from its neighbours, so that appending it adds this single piece.
        copy->link = nullptr;
        itemlist_append(&c->corridor, copy);
    }
    if (c->corridor != nullptr && !tool4_corridor_trim(-radius, &c->corridor, c)) itemlist_free(&c->corridor);
}

// Tells whether the straight line from a to b meets a type 10 cut. The scan is narrowed to the
// line's own box and stops at the first hit.
bool tool4_probe_line(ztool4conn* c, const zcoord_tag& a, const zcoord_tag& b)
{
    zgeomline_tag probe;
    seg_set_line(&probe, &a, &b);
    probe.centre = zcoord_tag{0, 0};
    probe.sweep = 0;
    bool hit = false;
    zsize_tag box;
    extent_of_points(&a, &b, &box);
    zitem* mask = nullptr;
    item_new(&mask, TMASK);
    zmaskitem* m = item_as_mask(mask);
    m->origin = zcoord_tag{(box.xmin + box.xmax) * 0.5f, (box.ymin + box.ymax) * 0.5f};
    m->direction = zcoord_tag{1, 0};
    m->length1 = box.xmax - box.xmin;
    m->length2 = box.ymax - box.ymin;
    zscandata* scan = nullptr;
    scan_start_section(c->doc, c->st->cuts, mask, geom_tol, xform_identity, &scan);
    zitem* it = nullptr;
    while (!hit && scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr) continue;
        if (it->kind != TLINE) {
            if (it->kind == TSECTION || it->kind == TNULL) item_free(&it);
            continue;
        }
        if (channel_input_type(c->st, it->type) != 10) continue;
        int16_t count = 0;
        zcoord_tag q1, q2;
        seg_intersect(&probe, &seg_of(it), &count, &q1, &q2);
        hit = count > 0;
    }
    if (scan != nullptr) scan_end(&scan);
    item_free(&mask);
    return hit;
}

// Sweeps a line inwards from the corners, c0 moving forward in the outline's start direction and
// c1 backward in its end direction, and reports whether some position meets a type 10 cut. The
// line through the corners themselves is not tested, as k starts at 1.
bool tool4_probe(float step, ztool4conn* c)
{
    std::vector<zitem*> range = tool4_corridor_range(c);
    if (range.empty()) return false;
    zcoord_tag d0, d1;
    seg_start_dir(&seg_of(range.front()), &d0);
    seg_end_dir(&seg_of(range.back()), &d1);
    // Only where the outline turns left from one end to the other (the cross
    // product itself, not its size, at least 0.1).
    if (vec_cross(&d0, &d1) < 0.1f) return false;
    const float reach = std::min(point_dist(c->c0.x, c->c0.y, c->p0.x, c->p0.y) + c->dist * 0.5f,
                                 point_dist(c->c1.x, c->c1.y, c->p1.x, c->p1.y) + c->dist * 0.5f) -
                        c->st->channel_gap;
    // With a step of 4.7625 and a reach of 12, positions 4.7625 and 9.525 are probed and 14.2875
    // is not. The fixed bound ends the loop when the step is tiny against the reach.
    for (int k = 1; k * step < reach && k < 10000; ++k) {
        const zcoord_tag a = at(c->c0, k * step, d0);
        const zcoord_tag b = at(c->c1, -k * step, d1);
        if (tool4_probe_line(c, a, b)) return true;
    }
    return false;
}

// Tests the straight middle and a copy shifted by margin along n against the outline, and reports
// a crossing only if the stretch of outline between the first and last hit is long enough to
// matter.
bool tool4_crossing(float margin, ztool4conn* c)
{
    zgeomline_tag mid;
    seg_set_line(&mid, &c->c0, &c->c1);
    mid.centre = zcoord_tag{0, 0};
    mid.sweep = 0;
    zsize_tag box;
    extent_of_points(&c->c0, &c->c1, &box);
    zcoord_tag side{c->n.x * margin, c->n.y * margin};
    zgeomline_tag shifted = mid;
    seg_translate(&shifted, side);
    int first = -1, last = -1, index = 0;
    for (zitem* it = c->st->outline; it != nullptr; it = it->link, ++index) {
        if (!seg_box_overlap(&seg_of(it), &box, margin, true)) continue;
        int16_t n1 = 0, n2 = 0;
        zcoord_tag q1, q2;
        seg_intersect(&mid, &seg_of(it), &n1, &q1, &q2);
        seg_intersect(&shifted, &seg_of(it), &n2, &q1, &q2);
        if (n1 > 0 || n2 > 0) {
            if (first < 0) first = index;
            last = index;
        }
    }
    if (first < 0) return false;
    float length = 0;
    index = 0;
    // Pieces between the first and last hit count even if they were not hit themselves: hits on
    // the first and last of four pieces of 3, 4, 4 and 3 give 14, which is over 12.7.
    for (zitem* it = c->st->outline; it != nullptr; it = it->link, ++index)
        if (index >= first && index <= last) length += seg_of(it).length;
    return length > crossing_limit && c->dist >= long_gap;
}

// Compares the pieces pair by pair and stops at the first intersection. An empty list crosses
// nothing, so a missing corridor does not reject a hull.
bool tool4_lists_cross(const zitem* a, const zitem* b)
{
    for (const zitem* x = a; x != nullptr; x = x->link)
        for (const zitem* y = b; y != nullptr; y = y->link) {
            int16_t n = 0;
            zcoord_tag q1, q2;
            seg_intersect(&item_as_line(x)->seg, &item_as_line(y)->seg, &n, &q1, &q2);
            if (n > 0) return true;
        }
    return false;
}

// Tries to lead the connection round the cuts. It first builds the corridor along the outline,
// then replaces it with a hull of the cuts where one can be built and trimmed without crossing
// that corridor.
void tool4_around(ztool4conn* c)
{
    const zcoord_tag saved0 = c->c0, saved1 = c->c1;
    tool4_corridor(margin_cut, c);
    // The caller comes here only when other_least is below twice the depth, so a cut was found and
    // these bounds are real positions, not the 1e11 start values.
    const zsize_tag fb{std::min(c->type1_least, c->other_least), c->other_greatest, margin_cut, c->dist - margin_cut};
    std::vector<zcoord_tag> points;
    tool4_around_points(c->doc, c->st, c->frame, fb, &points);
    if (points.size() < 2) return;
    zitem* hull = nullptr;
    // Without a usable hull the outline corridor and the corners that belong to it stay in force.
    if (!tool4_hull(points.data(), static_cast<int>(points.size()), c->st->tool4_width, &hull)) return;
    // The hull was built in frame coordinates, while the trim and the crossing test work with p0,
    // p1 and the corridor in drawing coordinates.
    for (zitem* it = hull; it != nullptr; it = it->link) xform_unapply_seg(&c->frame, &seg_of(it));
    const float g = 0.79375f;
    if (!tool4_corridor_trim(g, &hull, c) || tool4_lists_cross(hull, c->corridor)) {
        itemlist_free(&hull);
        c->c0 = saved0;
        c->c1 = saved1;
        return;
    }
    // A trim sets the corners for the path it gives; when a further trim
    // crosses the corridor it is dropped, and its corners with it, so that
    // the hull kept is joined at its own corners (taken from the dropped one,
    // the end fillets left the kept path off its line, a kink at its first
    // and last pieces).
    for (int i = 0; i < 3; ++i) {
        const zcoord_tag kept0 = c->c0, kept1 = c->c1;
        // Works on a copy, because the trim changes or empties the list it gets. With the first
        // trim, up to four offsets of 0.79375 are applied, 3.175 in total.
        zitem* again = itemlist_copy(hull);
        if (!tool4_corridor_trim(g, &again, c) || tool4_lists_cross(again, c->corridor)) {
            itemlist_free(&again);
            c->c0 = kept0;
            c->c1 = kept1;
            break;
        }
        itemlist_free(&hull);
        hull = again;
    }
    // The connection takes over the hull and the outline corridor is released. Its radius of
    // 1.5875 stays in c->radius and later rounds the hull's corners.
    itemlist_free(&c->corridor);
    c->corridor = hull;
}

namespace {

// Builds two lines that meet at a tip and rounds the tip with one arc, sized from the circle
// through both ends at depth b.
void tool4_shape_notch(ztool4conn* c, zitem** out)
{
    const float a = c->dist * 0.5f, b = std::fabs(c->h);
    if (b < 1e-6f) {
        tool4_line_add(out, c->p0, c->p1);
        return;
    }
    // This is the radius of the arc with chord 2a and height b: a = 10 and b = 4 give 116 / 8 =
    // 14.5. For a deep notch it is reduced: a = b = 10 gives 8 instead of 10.
    float d = (b * b + a * a) / (2.0f * b);
    if (b > 0.8f * a) d = 0.8f * a * d / b;
    const float e = (b - d) / a;
    const float cc = (b - d) * (b - d) + a * a - d * d;
    const float f = cc > 0.005f ? d / std::sqrt(cc) : 1e7f;
    const float denom = 1.0f - f * e;
    // l is the slope of the tangent from an end to that circle, by the tangent-of-a-sum formula
    // with e for the direction to the centre and f for the angle from there. With the end on the
    // circle f stands in for a right angle; a = 10, b = 4 gives about 0.952.
    float l = std::fabs(denom) > 1e-12f ? (f + e) / denom : 1e7f;
    const float o = c->sin0 + c->sin1 < 0.0f ? 0.8f : 0.1f;
    // Keeps the side of the notch from getting much steeper than the relief angle at that end. For
    // a0 at -30 degrees and o = 0.8 the cap is 1.5 * 0.577, or about 0.87; the next line does the
    // same for the other end.
    if (std::fabs(c->cos0) > 1e-12f) l = std::min(l, (o * std::fabs(c->sin0) + 1.1f) * std::fabs(c->sin0) / c->cos0);
    if (std::fabs(c->cos1) > 1e-12f) l = std::min(l, (o * std::fabs(c->sin1) + 1.1f) * std::fabs(c->sin1) / c->cos1);
    const zcoord_tag mid = point_mid(c->c0, c->c1);
    // The midpoint of the corners already lies at depth b, so the tip needs only the rest to reach
    // a * l. The sign moves it to the side the corners are on.
    float shift = a * l - b;
    if (c->sin0 + c->sin1 > 0.0f) shift = -shift;
    const zcoord_tag m = at(mid, shift, c->n);
    zcoord_tag t1, t2, k;
    tool4_fillet_points(c->p0, m, c->p1, l * d, &t1, &t2, &k);
    tool4_line_add(out, c->p0, t1);
    if (point_dist(t1.x, t1.y, t2.x, t2.y) > geom_tol) tool4_arc_add(out, t1, t2, k);
    tool4_line_add(out, t2, c->p1);
}

}  // namespace

// Turns the prepared connection into a chain from p0 to p1 and appends it to out. Corners,
// corridor, radius and the notch flag must be final by now.
void tool4_shape(ztool4conn* c, zitem** out)
{
    if (c->notch) {
        tool4_shape_notch(c, out);
        return;
    }
    // Takes the corridor away from the connection, as its pieces become part of the output;
    // otherwise the caller's final free would destroy them.
    zitem* middle = c->corridor;
    c->corridor = nullptr;
    // tool4_line_add adds nothing for coinciding corners, so middle can still be null afterwards.
    if (middle == nullptr) tool4_line_add(&middle, c->c0, c->c1);
    float radius = 0.0f;
    if (c->radius != 0.0f) radius = std::fabs(c->radius);
    else if (c->clearance_found) radius = std::fabs(c->h) * 0.5f;
    else radius = point_dist(c->c0.x, c->c0.y, c->c1.x, c->c1.y) * 0.5f;
    radius = std::max(radius, corner_min);
    zitem* chain = nullptr;
    if (middle == nullptr) {
        // The corners coincide: one corner between the two ends.
        zcoord_tag t1, t2, k;
        tool4_fillet_points(c->p0, c->c0, c->p1, radius, &t1, &t2, &k);
        tool4_line_add(&chain, c->p0, t1);
        if (point_dist(t1.x, t1.y, t2.x, t2.y) > geom_tol) tool4_arc_add(&chain, t1, t2, k);
        tool4_line_add(&chain, t2, c->p1);
    } else {
        zitem* last = chain_last(middle);
        zcoord_tag t1, t2, k0, t3, t4, k1;
        tool4_fillet_points(c->p0, c->c0, item_end_point_val(middle), radius, &t1, &t2, &k0);
        // This fillet is worked out from p1 backwards, so its tangent points come out swapped: t4
        // lies on the line to p1 and t3 on the middle.
        tool4_fillet_points(c->p1, c->c1, item_start_point_val(last), radius, &t4, &t3, &k1);
        const zcoord_tag d{t3.x - t2.x, t3.y - t2.y};
        // The two fillets overlap when the middle is too short for both. If t2 lies at 11 and t3
        // at 9 along u, both move to 10, so the path does not run back on itself.
        if (vec_dot(d, c->u) < 0.0f) t2 = t3 = point_mid(t2, t3);
        tool4_line_add(&chain, c->p0, t1);
        if (point_dist(t1.x, t1.y, t2.x, t2.y) > geom_tol) tool4_arc_add(&chain, t1, t2, k0);
        seg_move_end(0, &t2, &seg_of(middle));
        seg_move_end(1, &t3, &seg_of(last));
        // The moved ends leave the stored values of the pieces out of date, so they are derived
        // again before the joins use them.
        for (zitem* it = middle; it != nullptr; it = it->link) item_seg_recompute(it);
        itemlist_concat(middle, &chain);
        if (point_dist(t3.x, t3.y, t4.x, t4.y) > geom_tol) tool4_arc_add(&chain, t3, t4, k1);
        tool4_line_add(&chain, t4, c->p1);
    }
    // The corners of the middle are rounded with the corridor's own radius (a
    // path around cuts keeps 1.5875 from them), not with the fillet radius of
    // the two end corners, which is at least 3.175; a straight middle has no
    // corridor radius and keeps its corners.
    tool4_round_corners(&chain, std::fabs(c->radius));
    // The trim set type and pointage of corridor pieces to 0, so the whole chain gets its output
    // values here, after the rounding has added its arcs.
    itemlist_fill_type_pointage(chain, 4, 40);
    // Tangent neighbours are joined within a twentieth of the distance, but
    // never further than join_most: the join fits one arc through both
    // pieces, and at a wide tolerance it folded a line, its fillet and the
    // straight middle into one flat arc that left the ends far from their
    // relief angles and cut across the depth (at a distance of 120, the whole
    // connection became one arc). Pieces that truly continue each other
    // (collinear lines, arcs on one circle) still join.
    if (chain != nullptr) chain_join_tangent(chain, std::min(0.05f * c->dist, join_most), false);
    itemlist_concat(chain, out);
}

// Collects the ends of cuts whose own type is 3, whatever type they map to, in frame coordinates.
// Start and end go in side by side, and tool4_hull relies on that pairing. The result counts cuts,
// not points.
int tool4_around_points(zdoc_tag* doc, zchannelstage* stage, const ztransform_tag& frame, const zsize_tag& box,
                        std::vector<zcoord_tag>* points)
{
    int cuts = 0;
    cuts_in_box(doc, stage, frame, box, [&](int16_t, int16_t raw, const zgeomline_tag& g, const zsize_tag& fb) {
        if (raw != 3 || !seg_in_box(&g, &fb)) return true;
        // A fixed number of cuts is taken; the rest are ignored.
        if (cuts >= TOOL4_AROUND_MAX) return false;
        ++cuts;
        points->push_back(g.start);
        points->push_back(g.end);
        return true;
    });
    return cuts;
}

// Finds where an arc of radius r touches the two arms of the corner m. If there is nothing to
// round, all three results equal m, and callers detect this by comparing the points.
void tool4_fillet_points(const zcoord_tag& p, const zcoord_tag& m, const zcoord_tag& q, float r, zcoord_tag* t1,
                         zcoord_tag* t2, zcoord_tag* centre)
{
    *t1 = *t2 = *centre = m;
    float lp = 0, lq = 0;
    zcoord_tag up, uq;
    point_unit_dir(&m, &p, &up, &lp);
    point_unit_dir(&m, &q, &uq, &lq);
    if (lp < geom_tol || lq < geom_tol) return;
    const float cosang = std::max(-1.0f, std::min(1.0f, vec_dot(up, uq)));
    const float ang = std::acos(cosang);          // the angle at the corner
    const float turn = geom_pi - ang;
    // Skips corners that turn by less than about one degree and arms that fold back on each other;
    // the bisector or the tangent would degenerate there.
    if (turn < 0.0174532f || ang < 1e-6f) return;
    float t = r / std::tan(ang * 0.5f);
    // The arc may not reach past the shorter arm, so the radius shrinks with it: at a right angle
    // with r = 3 and a shorter arm of 2, t and the radius both become 2.
    t = std::min(t, std::min(lp, lq));
    const float radius = t * std::tan(ang * 0.5f);
    *t1 = at(m, t, up);
    *t2 = at(m, t, uq);
    const zcoord_tag origin{0, 0}, bis{up.x + uq.x, up.y + uq.y};
    float bl = 0;
    zcoord_tag ub;
    point_unit_dir(&origin, &bis, &ub, &bl);
    // The centre lies on the bisector at radius / sin(half angle), about 2.83 from m for a radius
    // of 2 at a right angle.
    const float dc = radius / std::sin(ang * 0.5f);
    *centre = at(m, dc, ub);
}

// Appends a straight piece, or nothing if the points lie within tolerance, so callers can pass
// collapsed stretches without a check.
void tool4_line_add(zitem** list, const zcoord_tag& a, const zcoord_tag& b)
{
    if (!(point_dist(a.x, a.y, b.x, b.y) > geom_tol)) return;
    zitem* l = item_new_line_typed(&a, &b, 40, 4);
    item_as_line(l)->seg.centre = zcoord_tag{0, 0};
    item_as_line(l)->seg.sweep = 0;
    l->line = 0;
    itemlist_append(list, l);
}

void tool4_arc_add(zitem** list, const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& centre)
{
    if (!(point_dist(a.x, a.y, centre.x, centre.y) > geom_tol)) return;
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 40;
    it->pointage = 4;
    zgeomline_tag& g = seg_of(it);
    g.start = a;
    g.end = b;
    g.centre = centre;
    g.radius = point_dist(centre.x, centre.y, b.x, b.y);
    // The difference of the two directions can pass a full half turn, so it is normalised below:
    // from 170 to -170 degrees the raw -340 becomes 20, the short way round.
    const double s = std::atan2(static_cast<double>(b.y) - centre.y, static_cast<double>(b.x) - centre.x) -
                     std::atan2(static_cast<double>(a.y) - centre.y, static_cast<double>(a.x) - centre.x);
    g.sweep = angle_norm_pi(s);
    if (std::fabs(g.sweep) < geom_angle_tol) {
        // A sweep too small for an arc is stored as a straight piece; a negative radius marks it
        // as such, and tool4_round_corners relies on that mark.
        g.radius = -1.0f;
        g.sweep = 0;
        g.length = point_dist(a.x, a.y, b.x, b.y);
    } else {
        g.length = std::fabs(g.sweep) * g.radius;
        arc_recompute(&g);
    }
    itemlist_append(list, it);
}

// Rounds the corners between neighbouring straight pieces in place. The chain's head may change,
// since a piece of no length can be removed at the front.
void tool4_round_corners(zitem** chain, float x)
{
    // Items whose ends coincide go first.
    for (zitem** pp = chain; *pp != nullptr;) {
        zitem* it = *pp;
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        if (point_same(&s, &e)) {
            *pp = it->link;
            it->link = nullptr;
            item_free(&it);
            continue;
        }
        pp = &it->link;
    }
    for (zitem* a = *chain; a != nullptr && a->link != nullptr; a = a->link) {
        zitem* b = a->link;
        zgeomline_tag& ga = seg_of(a);
        zgeomline_tag& gb = seg_of(b);
        // Arcs are skipped, as are neighbours whose ends do not meet.
        if (ga.radius >= 0.0f || gb.radius >= 0.0f || !point_same(&ga.end, &gb.start)) continue;
        float r = x;
        // A short piece with a successor gets a smaller radius, leaving room for the corner at its
        // other end: with x = 1.5875 and a length of 2, r is 1, which uses half the piece at a
        // right angle.
        if (gb.length * 0.5f < x && b->link != nullptr) r = gb.length * 0.5f;
        zcoord_tag t1, t2, k;
        tool4_fillet_points(ga.start, ga.end, gb.end, r, &t1, &t2, &k);
        if (point_same(&t1, &ga.end) && point_same(&t2, &gb.start)) continue;
        ga.end = t1;
        seg_recompute(&ga);
        gb.start = t2;
        seg_recompute(&gb);
        zitem* arc = nullptr;
        tool4_arc_add(&arc, t1, t2, k);
        if (arc != nullptr) {
            arc->link = b;
            a->link = arc;
            // Steps onto the new arc, so the loop goes on with b, already shortened, against its
            // own follower.
            a = arc;
        }
    }
}

// Walks the convex hull of the points counter-clockwise and keeps the part away from the low cross
// side as an open path. It returns true with a path the caller owns, or false with an empty one.
bool tool4_hull(const zcoord_tag* points, int count, float width, zitem** path)
{
    *path = nullptr;
    if (count < 2) return false;
    std::vector<zcoord_tag> pts(points, points + count);
    float x0 = pts[0].x;
    int start = 0;
    for (int i = 0; i < count; ++i)
        if (pts[i].x <= x0) {
            x0 = pts[i].x;
            start = i;
        }
    // The two extra points over the pairs (each cut's two ends).
    float e = none_low, d = none_high, ex = x0, dx = x0;
    for (int i = 0; i + 1 < count; i += 2) {
        // The cap keeps the extra points within trim_reach of x0, and a mean of two positions is
        // never below x0, so the start found above stays the lowest.
        const float mx = std::min((pts[i].x + pts[i + 1].x) * 0.5f, x0 + trim_reach);
        const float hi = std::max(pts[i].y, pts[i + 1].y), lo = std::min(pts[i].y, pts[i + 1].y);
        if (hi > e) {
            e = hi;
            ex = mx;
        }
        if (lo < d) {
            d = lo;
            dx = mx;
        }
    }
    pts.push_back(zcoord_tag{ex, 0.6f * e + 0.4f * width});
    pts.push_back(zcoord_tag{dx, 0.6f * d});
    const zcoord_tag first = pts[static_cast<size_t>(start)];
    zcoord_tag cur = first;
    // Starting downwards from the point with the lowest x makes the walk follow low y first, so
    // the path runs from p0's end towards p1's.
    float dir = -geom_half_pi;
    const int n = static_cast<int>(pts.size());
    for (int steps = 0; steps <= n; ++steps) {
        int best = -1;
        float best_turn = 1e30f;
        for (int i = 0; i < n; ++i) {
            const float dist = point_dist(cur.x, cur.y, pts[i].x, pts[i].y);
            if (dist < geom_tol) continue;
            float turn = angle_norm_pi(std::atan2(pts[i].y - cur.y, pts[i].x - cur.x) - dir);
            // A slightly negative turn is rounding, equal to a sideways miss of 0.01 at that
            // distance (0.001 at a distance of 10), and is kept; a larger one means nearly a full
            // turn.
            if (turn < -0.01f / dist) turn += geom_2pi;
            const bool is_start = point_same(&pts[i], &first);
            if (is_start ? turn < best_turn - 0.01f / dist : turn < best_turn) {
                best_turn = turn;
                // The start point wins near ties, so the walk closes there instead of passing it
                // by a rounding error.
                best = i;
            } else if (is_start && turn < best_turn + 0.01f / dist) {
                best_turn = turn;
                best = i;
            }
        }
        if (best < 0) break;
        const zcoord_tag next = pts[static_cast<size_t>(best)];
        // Edges with both ends within 6.25 of x0 are walked but not drawn, which leaves the hull
        // open on that side.
        if (point_dist(cur.x, cur.y, next.x, next.y) > geom_tol && (cur.x > x0 + trim_reach || next.x > x0 + trim_reach))
            tool4_line_add(path, cur, next);
        dir += best_turn;
        cur = next;
        if (point_same(&cur, &first)) {
            if (*path == nullptr) return false;
            chain_join_tangent(*path, 0.1f, false);
            return true;
        }
    }
    // The walk did not return to its start within the step limit, so the partial path is thrown
    // away.
    itemlist_free(path);
    return false;
}

// Sets up the frame, settles depth and corners against the cuts, then picks the shape. The order
// is fixed: offsets, clearance, corners, then corridor, since each step reads what the one before
// has set.
void tool4_connect(zdoc_tag* doc, zchannelstage* stage, zscoreend* p, zscoreend* q, float a0, float a1, float h,
                   bool k)
{
    ztool4conn c{};
    c.doc = doc;
    c.st = stage;
    c.p = p;
    c.q = q;
    c.p0 = p->end;
    c.p1 = q->start;
    point_unit_dir(&c.p0, &c.p1, &c.u, &c.dist);
    c.dist = point_dist(c.p0.x, c.p0.y, c.p1.x, c.p1.y);
    // u turned a quarter to the right, so positive cross-positions lie to the right of the way
    // from p0 to p1.
    c.n = zcoord_tag{c.u.y, -c.u.x};
    c.paired = p->partner != nullptr || q->partner != nullptr;
    c.a0 = angle_norm_pi(a0);
    c.a1 = angle_norm_pi(a1);
    c.sin0 = std::sin(c.a0);
    c.cos0 = std::cos(c.a0);
    c.sin1 = std::sin(c.a1);
    c.cos1 = std::cos(c.a1);
    c.same_side = (c.sin0 > 0.0f) == (c.sin1 > 0.0f);
    c.h = h;
    c.type1_least = c.other_least = none_high;
    c.type1_greatest = c.other_greatest = none_low;
    c.near10 = c.far10 = none_low;
    // The connection's frame: cross-position along n, along-position along u.
    c.frame = ztransform_tag{-(c.p0.x * c.n.x + c.p0.y * c.n.y), -(c.p0.x * c.u.x + c.p0.y * c.u.y), c.n.x, c.n.y,
                             c.u.x, c.u.y};
    const bool concave = c.a0 < -0.2f && c.a1 < -0.2f;
    bool built = false;
    if (concave) {
        tool4_offsets(&c, 0, k);
        bool around = false;
        if (k) {
            tool4_clearance(&c, true);
            const float limit = type10_limit(&c);
            // A type 10 limit beyond the depth moves both corners out to it, with the along
            // offsets taken again so that they stay on their rays.
            if (c.type10 && limit > c.h) {
                const float size = std::fabs(limit);
                c.cross0 = c.a0 > 0.0f ? -size : size;
                c.cross1 = c.a1 > 0.0f ? -size : size;
                c.along0 = std::fabs(c.sin0) > 1e-12f ? -(c.cos0 / c.sin0) * c.cross0 : 0.0f;
                c.along1 = std::fabs(c.sin1) > 1e-12f ? -(c.cos1 / c.sin1) * c.cross1 : 0.0f;
                c.h = std::max(c.cross0, c.cross1);
            } else if (2.0f * std::fabs(c.h) > c.other_least) {
                around = true;
            } else if (c.h / 0.85f > c.type1_least && c.type1_least > std::fabs(c.h) / 4.0f) {
                c.h = 0.85f * c.type1_least;
                tool4_offsets(&c, 1, k);
            }
        }
        tool4_corners(&c, k);
        if (around) {
            tool4_around(&c);
        } else if (c.a0 > -0.3f && c.a1 > -0.3f && !c.paired && k && tool4_probe(4.7625f, &c)) {
            tool4_corridor(c.st->channel_gap - 0.79375f, &c);
        }
    } else {
        tool4_offsets(&c, 0, k);
        tool4_clearance(&c, false);
        tool4_corners(&c, k);
        // A type 1 cut lies short of the deeper corner. Connections with a partner at either end
        // keep their plain shape here.
        if (c.h > c.type1_least && !c.paired) {
            bool move_out = !k;
            if (k) {
                if (tool4_crossing(margin_cut, &c) && c.dist >= long_gap) {
                    tool4_corridor(corner_min, &c);
                    built = true;
                } else if (tool4_probe(4.7625f, &c)) {
                    tool4_corridor(c.st->channel_gap - 0.79375f, &c);
                } else {
                    move_out = true;
                }
            }
            if (move_out && c.type10) {
                // Moves each corner along n as far as its own limit, and not back when it is
                // already beyond it.
                if (c.near10 > c.cross0) c.c0 = at(c.c0, c.near10 - c.cross0, c.n);
                if (c.far10 > c.cross1) c.c1 = at(c.c1, c.far10 - c.cross1, c.n);
            }
        }
    }
    (void)built;
    tool4_shape(&c, &stage->tool4);
    // tool4_shape has already taken a corridor it used, so this frees just what a notch would have
    // left behind.
    itemlist_free(&c.corridor);
}
