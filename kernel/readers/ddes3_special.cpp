// DDES3 special rules: segments of the codes 16 to 18 (the outline of a
// rule's teeth or profile) and 109 to 111 (the rule's path) are held back
// while they arrive, the kind of rule and its dimensions are recognised from
// their geometry, and only the path stays, typed with a special rule type.
// Geometry that is not recognised stays as plain segments.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/segment.h"
#include "kernel/readers/ddes3_read.h"

namespace {

// Tolerance for lengths, offsets and joins, in the unit of the segment coordinates. Angles have
// limits of their own: arc sweeps are compared within 1e-4 radians and a full circle within 1e-5.
constexpr float TOL = 0.005f;
constexpr float TWO_PI = 6.28318531f;

bool special(const zitem* it)
{
    // While an item is routed its type still holds the DDES3 code; the end of a capture replaces
    // that with an attribute code. A null item, which the router uses as its end signal, is simply
    // not special.
    return it != nullptr && it->kind == TLINE &&
           ((it->type >= 16 && it->type <= 18) || (it->type >= 109 && it->type <= 111));
}

// Pairs each outline code with its path code: 16 and 109 give 0, 17 and 110 give 1, 18 and 111
// give 2. Other codes give numbers outside the capture array, so special() must have accepted the
// item first.
int family_of(int code) { return code <= 18 ? code - 16 : code - 109; }

int active_family(const zddes3reader* r)
{
    // At most one flag is set at a time, because the router ends a capture before it starts
    // another.
    for (int f = 0; f < 3; ++f)
        if (r->capture[f])
            return f;
    return -1;
}

void append(zitem* it, zitem** head, zitem** tail)
{
    // The item still points at its successor in the incoming list. Without this cut the join would
    // take the rest of that list along.
    it->link = nullptr;
    itemlist_join_tail(it, head, tail);
}

const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }
// The sign of the radius tells the shapes apart: negative for a straight line, zero or more for an
// arc.
bool straight(const zitem* it) { return it->kind == TLINE && seg_of(it).radius < 0.0f; }
bool arc(const zitem* it) { return it->kind == TLINE && seg_of(it).radius >= 0.0f; }

float dist(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }
float cross(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.y - a.y * b.x; }

std::vector<zitem*> items_of(zitem* list)
{
    std::vector<zitem*> v;
    for (zitem* it = list; it != nullptr; it = it->link)
        v.push_back(it);
    return v;
}

// The values a recognised rule gives its rule type.
struct special_values {
    // Stays 0 until a recogniser sets it. Values that a kind does not use stay 0 and are copied to
    // the rule type as 0.
    int kind = 0;
    float first = 0, second = 0, width = 0, run = 0, base = 0, land = 0, blend = 0, offset = 0, nick = 0;
    // A flag of 0 or 1, not a factor of -1 or 1.
    int width_sign = 0;
};

// Along-distance and signed offset (left positive) of a point against the
// reference line.
struct reference {
    // Borrowed from an item of the path, so that item must outlive the measurements made through
    // it.
    const zgeomline_tag* line;
    void measure(const zcoord_tag& p, float* along, float* offset) const
    {
        zcoord_tag foot{};
        seg_project_point(line, &p, &foot, along, offset);
    }
    float along(const zcoord_tag& p) const
    {
        float a = 0, o = 0;
        measure(p, &a, &o);
        return a;
    }
    float offset(const zcoord_tag& p) const
    {
        float a = 0, o = 0;
        measure(p, &a, &o);
        return o;
    }
};

// ---- Slotted and perforated rules (kinds 6, 7, 8)

bool recognise_slot(zitem* side1, zitem* side2, special_values* v)
{
    std::vector<zitem*> path = items_of(side2);
    for (const zitem* it : path)
        if (!straight(it))
            return false;
    std::vector<zitem*> p = items_of(side1);
    if (p.size() < 2)
        return false;
    // Only the last path segment serves as the reference; the whole outline is measured against
    // it.
    const reference R{&seg_of(path.back())};
    auto so = [&](size_t k) { return R.offset(seg_of(p[k]).start); };
    auto eo = [&](size_t k) { return R.offset(seg_of(p[k]).end); };
    const bool sevens = straight(p[0]);
    if (sevens) {
        const float len = seg_of(p[0]).length;
        for (size_t k = 0; k < p.size(); ++k) {
            if (!straight(p[k]))
                return false;
            // The last stroke is exempt from the length test; the end check further down still
            // bounds where it stops.
            if (k + 1 < p.size() && std::fabs(seg_of(p[k]).length - len) > TOL)
                return false;
        }
        // The first stroke must run parallel to the path and each later one must mirror the
        // offsets of the one before. Offsets of 1.5, -1.5, 1.5 pass, while 1.5, -1.5, -1.5 fail.
        if (std::fabs(so(0) - eo(0)) > TOL)
            return false;
        for (size_t k = 1; k < p.size(); ++k)
            if (std::fabs(so(k) + so(k - 1)) > TOL || std::fabs(eo(k) + eo(k - 1)) > TOL)
                return false;
        v->kind = 7;
        v->second = len;
    } else {
        const float sweep0 = seg_of(p[0]).sweep;
        for (size_t k = 0; k < p.size(); ++k) {
            const zgeomline_tag& g = seg_of(p[k]);
            if (!arc(p[k]) || g.radius <= TOL)
                return false;
            // Even pieces must turn the same way as piece 0 and odd pieces the other way, so
            // sweeps of 1.2, -1.2, 1.2 pass and two equal signs in a row fail.
            const bool against = (k % 2) == 1;
            if (((g.sweep > 0) == (sweep0 > 0)) == against)
                return false;
            if (std::fabs(std::fabs(g.sweep) - std::fabs(sweep0)) > 1e-4f)
                return false;
        }
        const float covered = std::fabs(R.along(seg_of(p[1]).end) - R.along(seg_of(p[1]).start));
        if (dist(seg_of(p[1]).start, seg_of(p[0]).end) > TOL || std::fabs(eo(1) + so(0)) > TOL)
            return false;
        for (size_t k = 2; k < p.size(); ++k) {
            if (std::fabs(so(k) + so(k - 1)) > TOL || std::fabs(eo(k) + eo(k - 1)) > TOL)
                return false;
            // Arcs go in joined pairs, 1 to 0, 3 to 2 and so on. The odd piece must touch its
            // predecessor and cover the same length along the path as piece 1; an even piece may
            // follow a gap.
            if (k % 2 == 1) {
                const float c = std::fabs(R.along(seg_of(p[k]).end) - R.along(seg_of(p[k]).start));
                if (std::fabs(c - covered) > TOL || dist(seg_of(p[k]).start, seg_of(p[k - 1]).end) > TOL)
                    return false;
            }
        }
        v->kind = 6;
        v->second = covered;
    }
    // One period spans two pieces, from the start of piece 0 to the start of piece 2: starts at 0,
    // 5 and 10 give 10. With only two pieces it is 0, so the checks below then want the outline to
    // begin and end level with the path.
    const float first = p.size() > 2 ? dist(seg_of(p[0]).start, seg_of(p[2]).start) : 0.0f;
    for (size_t k = 3; k < p.size(); ++k)
        if (std::fabs(dist(seg_of(p[k]).start, seg_of(p[k - 2]).start) - first) > TOL)
            return false;
    if (std::fabs(R.along(seg_of(p[0]).start)) > first / 2.0f)
        return false;
    const float end_along = R.along(seg_of(p.back()).end);
    const float rl = R.line->length;
    // The outline may stop up to one period short of the path's end but not run past it. For a
    // path of 100 and a period of 10 the last end must lie between 89.995 and 100.005.
    if (end_along < rl - first - TOL || end_along > rl + TOL)
        return false;
    v->first = first;
    // Signed. The offsets were checked to mirror each other, so this is minus twice the starting
    // offset: an outline that starts 1.5 to the left gives -3.
    v->width = eo(1) - so(0);
    return true;
}

// Accepts straight strokes of equal length at a steady spacing, all with the same start and end
// offsets, the first beginning level with the start of the path. The values and the path are
// changed only after the last check, so a failure leaves both as they were for the next
// recogniser.
bool recognise_perf_profile(zitem* side1, zitem** side2, special_values* v)
{
    std::vector<zitem*> path = items_of(*side2);
    std::vector<zitem*> p = items_of(side1);
    for (const zitem* it : path)
        if (!straight(it))
            return false;
    for (const zitem* it : p)
        if (!straight(it))
            return false;
    if (p.size() < 2)
        return false;
    const reference R{&seg_of(path.back())};
    const zgeomline_tag& g0 = seg_of(p[0]);
    if (std::fabs(R.along(g0.start)) > TOL)
        return false;
    special_values s;
    s.kind = 8;
    s.second = g0.length;
    s.width = R.along(g0.end) - R.along(g0.start);
    const float o1 = R.offset(g0.start), o2 = R.offset(g0.end);
    // Strokes that are not centred on the path get the middle of their two offsets as offset,
    // negated when the stroke runs from left to right. From -1 to 3 the offset is 1 and the sign
    // flag 0; from 3 to -1 they are -1 and 1.
    if (std::fabs(o1 + o2) > TOL) {
        s.offset = o1 < o2 ? (o1 + o2) / 2.0f : -(o1 + o2) / 2.0f;
        s.width_sign = o1 - (o1 + o2) / 2.0f > 0.0f ? 1 : 0;
    } else {
        s.width_sign = o1 > 0.0f ? 1 : 0;
    }
    s.first = dist(g0.start, seg_of(p[1]).start);
    for (size_t k = 1; k < p.size(); ++k) {
        const zgeomline_tag& a = seg_of(p[k - 1]);
        const zgeomline_tag& b = seg_of(p[k]);
        if (std::fabs(b.length - s.second) > TOL)
            return false;
        if (std::fabs(R.offset(b.start) - R.offset(a.start)) > TOL || std::fabs(R.offset(b.end) - R.offset(a.end)) > TOL)
            return false;
        if (std::fabs(dist(a.start, b.start) - s.first) > TOL || std::fabs(dist(a.end, b.end) - s.first) > TOL)
            return false;
    }
    const float end_along = R.along(seg_of(p.back()).end);
    const float rl = R.line->length;
    if (rl - end_along > s.first + TOL || end_along - rl > TOL)
        return false;
    *v = s;
    // Only the first line of the path stays.
    zitem* rest = (*side2)->link;
    (*side2)->link = nullptr;
    // R may point into the items freed here, so no measurement can follow this call.
    itemlist_free(&rest);
    return true;
}

// ---- Side bevel (kind 12)

bool full_circle(const zitem* it)
{
    return arc(it) && std::fabs(std::fabs(seg_of(it).sweep) - TWO_PI) <= 1e-5f;
}

// Takes lists made up of full circles only and compares the last circle of each, which must share
// a centre. The width is the path's radius minus the outline's: 10 against 9.5 gives 0.5, and an
// outline outside the path gives a negative width.
bool recognise_bevel(zitem* side1, zitem* side2, special_values* v)
{
    const zitem* last1 = nullptr;
    const zitem* last2 = nullptr;
    for (const zitem* it = side1; it != nullptr; it = it->link) {
        if (!full_circle(it))
            return false;
        last1 = it;
    }
    for (const zitem* it = side2; it != nullptr; it = it->link) {
        if (!full_circle(it))
            return false;
        last2 = it;
    }
    if (last1 == nullptr || last2 == nullptr || dist(seg_of(last1).centre, seg_of(last2).centre) > TOL)
        return false;
    v->kind = 12;
    v->width = seg_of(last2).radius - seg_of(last1).radius;
    return true;
}

// ---- Chains of the zipper and wave recognisers

struct chain {
    // Borrowed items in list order, each starting where the one before ends. The items stay owned
    // by the reader's side lists.
    std::vector<zitem*> pieces;
    float length() const
    {
        float l = 0;
        for (const zitem* it : pieces)
            l += seg_of(it).length;
        return l;
    }
    // Along-distance from the chain's start and signed offset of a point
    // against the chain's nearest segment.
    void measure(const zcoord_tag& p, float* along, float* offset) const
    {
        float best = -1.0f, before = 0.0f;
        for (const zitem* it : pieces) {
            const zgeomline_tag& g = seg_of(it);
            zcoord_tag foot{};
            float a = 0, o = 0;
            seg_project_point(&g, &p, &foot, &a, &o);
            // Clamping only serves to find the nearest segment. The unclamped distance is what
            // goes out, so a point lying before the chain can get a negative along-distance and
            // one beyond it more than length().
            const float clamped = std::min(std::max(a, 0.0f), g.length);
            zcoord_tag at{};
            seg_point_at(&g, clamped, &at);
            const float d = dist(at, p);
            if (best < 0.0f || d < best) {
                best = d;
                *along = before + a;
                *offset = o;
            }
            before += g.length;
        }
    }
    zcoord_tag point_at(float d) const
    {
        zcoord_tag out{};
        for (const zitem* it : pieces) {
            const zgeomline_tag& g = seg_of(it);
            // Distances past the end are clipped to the last piece: 12 on pieces of 4 and 5 gives
            // the end of the second.
            if (d <= g.length || it == pieces.back()) {
                seg_point_at(&g, std::min(d, g.length), &out);
                return out;
            }
            d -= g.length;
        }
        return out;
    }
};

std::vector<chain> chains_split(zitem* list)
{
    std::vector<chain> out;
    const zitem* prev = nullptr;
    for (zitem* it = list; it != nullptr; it = it->link) {
        // Only the item just before counts. A segment that touches some earlier chain still opens
        // a new one, so the result depends on the order of arrival.
        if (prev == nullptr || dist(seg_of(it).start, seg_of(prev).end) > TOL)
            out.emplace_back();
        out.back().pieces.push_back(it);
        prev = it;
    }
    return out;
}

// The first-side chains each path chain receives: each goes to the path
// chain nearest to its middle point. False when a path chain gets none.
bool chains_pair(const std::vector<chain>& paths, const std::vector<chain>& profile,
                 std::vector<std::vector<const chain*>>* out)
{
    // The result holds pointers into profile, so that vector must stay alive and unchanged while
    // the result is in use.
    out->assign(paths.size(), {});
    for (const chain& c : profile) {
        const zcoord_tag mid = c.point_at(c.length() / 2.0f);
        size_t best = 0;
        float best_d = -1.0f;
        for (size_t i = 0; i < paths.size(); ++i) {
            float a = 0, o = 0;
            paths[i].measure(mid, &a, &o);
            // Sideways offsets are compared, not full distances, and on a tie the earlier path
            // chain keeps the piece.
            if (best_d < 0.0f || std::fabs(o) < best_d) {
                best_d = std::fabs(o);
                best = i;
            }
        }
        (*out)[best].push_back(&c);
    }
    for (const auto& got : *out)
        if (got.empty())
            return false;
    return true;
}

float spread(const std::vector<float>& v)
{
    if (v.empty())
        return 0.0f;
    auto mm = std::minmax_element(v.begin(), v.end());
    return *mm.second - *mm.first;
}

// Halfway between the extremes rather than the average: 1, 2 and 6 give 3.5, where mean() gives 3.
float mid_range(const std::vector<float>& v)
{
    if (v.empty())
        return 0.0f;
    auto mm = std::minmax_element(v.begin(), v.end());
    return (*mm.first + *mm.second) / 2.0f;
}

float mean(const std::vector<float>& v)
{
    if (v.empty())
        return 0.0f;
    float s = 0;
    for (float x : v)
        s += x;
    return s / static_cast<float>(v.size());
}

// ---- Zipper (kind 3)

struct tooth_measure {
    // Left false when the tooth cannot be measured; the other fields mean nothing then, and the
    // zipper is given up.
    bool ok = false;
    bool side = false;
    float depth = 0, width1 = 0, width2 = 0, blend = 0, end_along = 0;
};

// Measures a tooth from the corner where the tangents at its two ends meet, so rounding between
// the ends does not alter depth or widths. Fails when both ends lie equally far from the path or
// when the tangents are nearly parallel.
tooth_measure piece_depth(const chain& path, const chain& tooth)
{
    tooth_measure m;
    zcoord_tag s = seg_of(tooth.pieces.front()).start;
    zcoord_tag e = seg_of(tooth.pieces.back()).end;
    float as = 0, os = 0, ae = 0, oe = 0;
    path.measure(s, &as, &os);
    path.measure(e, &ae, &oe);
    if (std::fabs(os - oe) < TOL)
        return m;
    zcoord_tag t0{}, t1{};
    // The tooth is always read from the end nearer the path to the farther one. When it was drawn
    // the other way, the ends are swapped and the directions both swapped and negated, since it is
    // now walked backwards.
    const bool reversed = std::fabs(os) > std::fabs(oe);
    if (!reversed) {
        seg_start_dir(&seg_of(tooth.pieces.front()), &t0);
        seg_end_dir(&seg_of(tooth.pieces.back()), &t1);
    } else {
        std::swap(s, e);
        std::swap(as, ae);
        seg_end_dir(&seg_of(tooth.pieces.back()), &t0);
        seg_start_dir(&seg_of(tooth.pieces.front()), &t1);
        t0 = zcoord_tag{-t0.x, -t0.y};
        t1 = zcoord_tag{-t1.x, -t1.y};
    }
    const zcoord_tag c{e.x - s.x, e.y - s.y};
    const float f = cross(t0, c);
    const float h = cross(t0, t1);
    if (std::fabs(h) < 0.05f)
        return m;
    m.side = f > 0.0f;
    m.depth = std::fabs(f);
    // Steps back from the far end along its tangent to the corner. With s (0,0), t0 (1,0), e (4,3)
    // and t1 (0.6,0.8), f is 3 and h 0.8, so the step is 3.75 and the corner (1.75,0). On a path
    // along x that gives depth 3, width1 2.25 and width2 1.75.
    const zcoord_tag k{e.x - (f / h) * t1.x, e.y - (f / h) * t1.y};
    float ak = 0, ok = 0;
    path.measure(k, &ak, &ok);
    m.width1 = std::fabs(ae - ak);
    m.width2 = std::fabs(ak - as);
    const float turn = std::atan2(h, t0.x * t1.x + t0.y * t1.y);
    const float half = std::fabs(turn) / 2.0f;
    // The radius of an arc that touches both tangents and reaches the far end. Only smaller arcs
    // count as rounding of the corner. In the example above the step is 3.75 and the cotangent of
    // half the turn 2, so the limit is 7.5.
    const float limit = std::sin(half) > 1e-6f ? std::fabs(std::cos(half) * (f / h) / std::sin(half)) : 0.0f;
    // The pieces after the first in the tooth's own order.
    const size_t n = tooth.pieces.size();
    for (size_t i = 1; i < n; ++i) {
        const zitem* it = tooth.pieces[reversed ? n - 1 - i : i];
        if (arc(it) && seg_of(it).radius < limit)
            m.blend = std::max(m.blend, seg_of(it).radius);
    }
    m.end_along = ae;
    m.ok = true;
    return m;
}

// Splits both sides into chains, gives each tooth to a path chain and compares the teeth. The
// values are midpoints between the extremes found, accepted only if the teeth differ little
// enough.
bool recognise_zipper(zitem* side1, zitem** side2, special_values* v)
{
    const std::vector<chain> paths = chains_split(*side2);
    const std::vector<chain> profile = chains_split(side1);
    std::vector<std::vector<const chain*>> got;
    if (!chains_pair(paths, profile, &got))
        return false;
    std::vector<float> depth, w1, w2, blend, offset, spacing;
    bool have_side = false, side = false, backwards = false;
    float lead_in = 0.0f;
    bool have_lead = false;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::vector<const chain*> teeth = got[i];
        bool back = false;
        if (teeth.size() >= 2) {
            float a0 = 0, a1 = 0, o = 0;
            paths[i].measure(seg_of(teeth[0]->pieces.front()).start, &a0, &o);
            paths[i].measure(seg_of(teeth[1]->pieces.front()).start, &a1, &o);
            // Teeth arriving from the far end of the path are put in path order first, so that the
            // leading tooth and the spacings come out right.
            back = a0 > a1;
        }
        backwards = backwards || back;
        if (back)
            std::reverse(teeth.begin(), teeth.end());
        bool first = true;
        float prev_end = 0.0f;
        for (const chain* t : teeth) {
            const tooth_measure m = piece_depth(paths[i], *t);
            if (!m.ok)
                return false;
            // The first tooth of each path chain only marks where the spacing starts; its depth
            // and widths are not compared. The lead-in comes from the first path chain alone. Far
            // ends at 3, 13 and 23 give a lead-in of 3 and spacings of 10 and 10.
            if (first) {
                if (!have_lead) {
                    lead_in = m.end_along;
                    have_lead = true;
                }
                prev_end = m.end_along;
                first = false;
                continue;
            }
            if (!have_side) {
                side = m.side;
                have_side = true;
            } else if (m.side != side) {
                return false;
            }
            depth.push_back(m.depth);
            w1.push_back(m.width1);
            w2.push_back(m.width2);
            blend.push_back(m.blend);
            offset.push_back(0.0f);
            spacing.push_back(std::fabs(m.end_along - prev_end));
            prev_end = m.end_along;
        }
    }
    // No path chain had two teeth, so there is no spacing to derive a rule from.
    if (spacing.empty())
        return false;
    special_values s;
    s.kind = 3;
    s.first = mid_range(spacing);
    s.width = mid_range(depth);
    s.run = mid_range(w1);
    s.base = mid_range(w2);
    s.blend = mid_range(blend);
    s.offset = 0.0f;
    // A lead-in of 3 with a base of 2 leaves a land of 1.
    s.land = lead_in - s.base;
    s.width_sign = side ? 1 : 0;
    // The limits scale with the spacing: at 10 the depths, widths and blends may each vary by 1,
    // and no spacing may be under 8.
    const float tenth = s.first / 10.0f;
    if (spread(depth) > tenth || spread(w1) > tenth || spread(w2) > tenth || spread(blend) > tenth ||
        spread(offset) > tenth)
        return false;
    if (*std::min_element(spacing.begin(), spacing.end()) < 0.8f * s.first)
        return false;
    // The chains above point into this list, so it is turned only after the last measurement, and
    // only once the rule is accepted.
    if (backwards)
        chain_reverse(side2);
    *v = s;
    return true;
}

// ---- Wave, zigzag and scallop (kinds 4, 5, 9)

// The point of a piece farthest to one side of the path: the best of 19
// points at twentieths of the piece by signed offset (negated for a trough).
float profile_farthest(const chain& path, const zgeomline_tag& g, bool trough, zcoord_tag* at)
{
    float best = 0.0f, best_d = 0.0f;
    bool have = false;
    // The two ends are left out because the caller records them as points anyway.
    for (int k = 1; k <= 19; ++k) {
        zcoord_tag p{};
        seg_point_at(&g, g.length * static_cast<float>(k) / 20.0f, &p);
        float a = 0, o = 0;
        path.measure(p, &a, &o);
        const float score = trough ? -o : o;
        if (!have || score > best) {
            best = score;
            best_d = g.length * static_cast<float>(k) / 20.0f;
            *at = p;
            have = true;
        }
    }
    return best_d;
}

// One corner or extreme of the profile against the path, with the radii of the pieces that meet
// there. A straight piece counts as radius -1; at a point inside a piece both radii are the same.
struct profile_node {
    float along;
    float offset;
    float radius_before;
    float radius_after;
};

// Reduces the profile to a row of points, picks out crests and troughs, and tells the kinds apart
// by the radii found there. The values are written only on success.
bool recognise_wave(zitem* side1, zitem* side2, special_values* v)
{
    const std::vector<chain> paths = chains_split(side2);
    const std::vector<chain> profile = chains_split(side1);
    std::vector<std::vector<const chain*>> got;
    if (!chains_pair(paths, profile, &got))
        return false;
    std::vector<float> pitch, crest_off, trough_off, crest_r, trough_r, gaps;
    int extremes = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const chain& path = paths[i];
        // The profile as points: the ends of its pieces, and the farthest
        // point of a piece whose middle stands out from both its ends.
        std::vector<profile_node> nodes;
        const zitem* prev = nullptr;
        for (const chain* c : got[i])
            for (const zitem* it : c->pieces) {
                const zgeomline_tag& g = seg_of(it);
                const float radius = arc(it) ? g.radius : -1.0f;
                float as = 0, os = 0, am = 0, om = 0, ae = 0, oe = 0;
                zcoord_tag mid{};
                seg_point_at(&g, g.length / 2.0f, &mid);
                path.measure(g.start, &as, &os);
                path.measure(mid, &am, &om);
                path.measure(g.end, &ae, &oe);
                const bool joins = prev != nullptr && dist(seg_of(prev).end, g.start) <= TOL;
                if (prev != nullptr && !joins) {
                    float ap = 0, op = 0;
                    path.measure(seg_of(prev).end, &ap, &op);
                    // A break in the profile is measured as the step in offset between its two
                    // sides, not as the distance between them. The average of these becomes the
                    // nick.
                    gaps.push_back(std::fabs(os - op));
                }
                // A joined piece shares its first point with the end of the one before, so only
                // the outgoing radius is filled in. A second point with the same offset would hide
                // the extreme from the strict comparison below.
                if (joins && !nodes.empty())
                    nodes.back().radius_after = radius;
                else
                    nodes.push_back(profile_node{as, os, radius, radius});
                // A piece that bulges beyond both its ends has its extreme inside, where no end
                // point would show it.
                if (om < std::min(os, oe) - TOL || om > std::max(os, oe) + TOL) {
                    zcoord_tag far{};
                    profile_farthest(path, g, om < std::min(os, oe), &far);
                    float af = 0, of = 0;
                    path.measure(far, &af, &of);
                    nodes.push_back(profile_node{af, of, radius, radius});
                }
                nodes.push_back(profile_node{ae, oe, radius, radius});
                prev = it;
            }
        bool have_last = false;
        float last_along = 0.0f;
        // The first and last points have a neighbour on one side only and cannot be judged, so
        // they are skipped.
        for (size_t k = 1; k + 1 < nodes.size(); ++k) {
            const profile_node& n = nodes[k];
            const float lo = nodes[k - 1].offset, hi = nodes[k + 1].offset;
            const bool crest = n.offset > lo && n.offset > hi;
            const bool trough = n.offset < lo && n.offset < hi;
            if (!crest && !trough)
                continue;
            ++extremes;
            if (have_last)
                pitch.push_back(std::fabs(n.along - last_along));
            have_last = true;
            last_along = n.along;
            (crest ? crest_off : trough_off).push_back(n.offset);
            (crest ? crest_r : trough_r).push_back(n.radius_before);
            (crest ? crest_r : trough_r).push_back(n.radius_after);
        }
    }
    if (extremes < 2 || pitch.empty() || crest_off.empty() || trough_off.empty())
        return false;
    auto pm = std::minmax_element(pitch.begin(), pitch.end());
    // Neighbouring extremes are half a period apart, so shortest plus longest gives the full
    // period: 4.9 and 5.1 make 10. At that period gaps and radii may vary by 1 and the half
    // periods by 2.5.
    const float p = *pm.first + *pm.second;
    if (spread(gaps) > p / 10.0f || spread(crest_r) > p / 10.0f || spread(trough_r) > p / 10.0f ||
        spread(pitch) > p / 4.0f)
        return false;
    // The spread test alone could let a straight piece pass among small arcs: at a period of 20,
    // radii of -1 and 0.5 differ by only 1.5, under the limit of 2. Mixed signs are therefore
    // refused separately.
    auto sign_split = [](const std::vector<float>& r) {
        auto mm = std::minmax_element(r.begin(), r.end());
        return (*mm.first < 0.0f) != (*mm.second < 0.0f);
    };
    if (sign_split(crest_r) || sign_split(trough_r))
        return false;
    special_values s;
    s.first = p;
    const float mc = mean(crest_off), mt = mean(trough_off);
    s.width = std::fabs(mc - mt);
    s.width_sign = mc > mt ? 1 : 0;
    s.nick = mean(gaps);
    const float rc = mean(crest_r), rt = mean(trough_r);
    // Radii of 2 and 4 differ by 2, more than a fifth of their sum, 1.2, so they give kind 9 with
    // the smaller radius as blend. Radii of 3 and 3.5 are averaged instead.
    if (std::fabs(rc - rt) > (rc + rt) / 5.0f) {
        s.kind = 9;
        s.blend = std::min(rc, rt);
    } else {
        s.blend = (rc + rt) / 2.0f;
        const float w = s.width;
        // The radius of a wave made of arcs alone, each half wave having a chord of p/2 and a rise
        // of w/2. Width 2 and period 8 give 2.5; a measured radius from 2.125 up is then kind 4
        // and takes 2.5, a smaller one is kind 5 and keeps its own value.
        const float round_r = w > 0.0f ? (w * w / 4.0f + p * p / 16.0f) / w : 0.0f;
        if (s.blend >= 0.85f * round_r) {
            s.kind = 4;
            s.blend = round_r;
        } else {
            s.kind = 5;
        }
    }
    *v = s;
    return true;
}

// Ends the active capture: the path typed as a special rule when it is
// recognised, else both sides as plain segments.
void capture_end(zddes3reader* r, zitem** list, zitem** tail)
{
    // On success the rule type holds the dimensions, so the outline is freed and only the path
    // goes on to the list.
    if (ddes3_special_recognise(r)) {
        itemlist_free(&r->side1);
        if (r->side2 != nullptr)
            itemlist_join_tail(r->side2, list, tail);
    } else {
        // Both calls are made even for an empty side, since each takes one slot from the ring: the
        // first for side1, the second for side2.
        ddes3_special_flush_plain(r, r->side1);
        ddes3_special_flush_plain(r, r->side2);
        if (r->side1 != nullptr)
            itemlist_join_tail(r->side1, list, tail);
        if (r->side2 != nullptr)
            itemlist_join_tail(r->side2, list, tail);
    }
    // The tails go with the heads because a recogniser may have cut or turned side2, leaving its
    // old tail out of date.
    r->side1 = r->side1_tail = r->side2 = r->side2_tail = nullptr;
    r->capture[0] = r->capture[1] = r->capture[2] = 0;
}

}  // namespace

void ddes3_ring_push(zddes3reader* r, int type_index, float pointage, const char* tool)
{
    // ring_write is the slot to fill next. There are two slots, so a third push without a pop
    // overwrites the oldest.
    zddes3ringslot& s = r->ring[r->ring_write];
    s.type_index = static_cast<int16_t>(type_index);
    s.pointage = pointage;
    std::snprintf(s.tool, sizeof s.tool, "%s", tool != nullptr ? tool : "");
    r->ring_write = (r->ring_write + 1) % 2;
}

void ddes3_ring_pop(zddes3reader* r, int* type_index, float* pointage, char* tool)
{
    // ring_read names the slot read last, so it moves on before the read, the reverse of the order
    // in a push.
    r->ring_read = (r->ring_read + 1) % 2;
    const zddes3ringslot& s = r->ring[r->ring_read];
    *type_index = s.type_index;
    *pointage = s.pointage;
    std::memcpy(tool, s.tool, sizeof s.tool);
}

void ddes3_special_flush_plain(zddes3reader* r, zitem* list)
{
    int index = 0;
    float pointage = 0.0f;
    char tool[sizeof r->ring[0].tool];
    // The slot is taken before the test for an empty list, which keeps the ring in step. Only the
    // tool is used from it; the pointage comes from the first item of the list.
    ddes3_ring_pop(r, &index, &pointage, tool);
    if (list == nullptr)
        return;
    const int first_pointage = list->pointage;
    for (zitem* it = list; it != nullptr; it = it->link) {
        int code = it->type;
        int no_type = 0;
        // Set afresh for each item, because the call below gets its address and may change it.
        int points = first_pointage;
        if (r->tune != nullptr)
            ddes3_tune_attr_add(r, code, &no_type, &points, nullptr, tool);
        it->type = static_cast<int16_t>(ddes3_attr_code(r, code, points, 0, tool, true, false));
    }
}

bool ddes3_special_recognise(zddes3reader* r)
{
    // On any failure the ring is not read and both sides stay as they were, which the plain flush
    // relies on.
    if (r->side1 == nullptr || r->side2 == nullptr)
        return false;
    const int family = active_family(r);
    special_values v;
    bool ok = false;
    switch (family) {
    case 0:
        // Tried in this order until one accepts. Those that can alter side2 do so only when they
        // succeed, so the next one sees the path untouched.
        ok = recognise_slot(r->side1, r->side2, &v) || recognise_perf_profile(r->side1, &r->side2, &v) ||
             recognise_zipper(r->side1, &r->side2, &v);
        break;
    case 1: ok = recognise_wave(r->side1, r->side2, &v); break;
    case 2: ok = recognise_bevel(r->side1, r->side2, &v); break;
    default: break;
    }
    if (!ok)
        return false;
    int index = 0;
    float pointage = 0.0f;
    char tool[sizeof r->ring[0].tool];
    ddes3_ring_pop(r, &index, &pointage, tool);
    const int code = 109 + family;
    zddes3ruletype* t = ddes3_ruletype_at(r->ruletypes, index);
    // Without a type in the slot a nameless one is made. It is the newest, so its index equals the
    // count.
    if (t == nullptr) {
        t = ddes3_ruletype_new("", code, r);
        index = r->ruletype_count;
    }
    t->special_kind = v.kind;
    t->first = v.first;
    t->second = v.second;
    t->width = v.width;
    t->run = v.run;
    t->base = v.base;
    t->zip_land = v.land;
    t->blend = v.blend;
    t->offset = v.offset;
    t->nick_width = v.nick;
    t->width_sign = v.width_sign;
    if (v.kind == 12)
        t->side_bevel = 1;
    // Rounds to the nearest whole point, halves upwards: 1.4 gives 1 and 2.5 gives 3.
    int points = static_cast<int>(std::floor(pointage + 0.5f));
    if (r->tune != nullptr) {
        ddes3_ruletype_assign_slot(t, r, true);
        // Index and points go in by address, so the usage note, the attribute code and the items
        // below must use the values as they stand after this call.
        ddes3_tune_attr_add(r, code, &index, &points, nullptr, tool);
    }
    if (r->first_pass)
        ddes3_type_usage_note(index, code, r);
    const int type = ddes3_attr_code(r, code, points, index, tool, true, false);
    for (zitem* it = r->side2; it != nullptr; it = it->link) {
        it->type = static_cast<int16_t>(type);
        it->pointage = static_cast<int16_t>(points);
    }
    return true;
}

void ddes3_item_route(zitem* items, zitem** list, zitem** tail, zddes3reader* r)
{
    auto one = [&](zitem* it) {
        const bool sp = special(it);
        bool restart = false;
        if (sp) {
            const int c = it->type;
            // The two codes of a family differ by 93. Going back to a side that already has items
            // starts a new rule: in 16, 16, 109, 109, 16 the last item does so. The same holds
            // with the path first, as in 109, 16, 109.
            if (c <= 18)
                restart = r->last_special == c + 93 && r->side1 != nullptr;
            else
                restart = r->last_special == c - 93 && r->side2 != nullptr;
            r->last_special = static_cast<int16_t>(c);
        }
        const int active = active_family(r);
        // Held items are passed on before the current one is placed, so the list keeps the order
        // of arrival.
        if (active >= 0 && (it == nullptr || !sp || family_of(it->type) != active || restart))
            capture_end(r, list, tail);
        if (it == nullptr)
            return;
        if (sp && active_family(r) < 0) {
            r->capture[family_of(it->type)] = 1;
            r->side1 = r->side1_tail = r->side2 = r->side2_tail = nullptr;
        }
        // A capture still active here means that the item is special and of its family, so the
        // code alone decides the side.
        if (active_family(r) >= 0) {
            if (it->type <= 18)
                append(it, &r->side1, &r->side1_tail);
            else
                append(it, &r->side2, &r->side2_tail);
        } else {
            append(it, list, tail);
        }
    };
    // A null list is the end signal: it closes a pending capture, whose items would otherwise stay
    // held in the reader.
    if (items == nullptr) {
        one(nullptr);
        return;
    }
    zitem* it = items;
    while (it != nullptr) {
        // Read before routing, which clears the link when the item moves to another list.
        zitem* next = it->link;
        one(it);
        it = next;
    }
}

void ddes3_capture_free(zddes3reader* r)
{
    // Discards held items without passing them on. To keep them, call ddes3_item_route with a null
    // list first.
    itemlist_free(&r->side1);
    itemlist_free(&r->side2);
    r->side1_tail = r->side2_tail = nullptr;
    r->capture[0] = r->capture[1] = r->capture[2] = 0;
}
