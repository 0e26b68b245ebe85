// Crease joins of the sample table. Every join works on the crease's carrier
// (its line, or the circle of an arc): positions along it and distances off
// it decide whether two creases are one. Pairs are looked up through point
// and box grids instead of comparing every crease with every other.

#include "kernel/output/sample_crease_joins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"

namespace {

constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
// Largest distance off a carrier for members of one run, and also the length up to which an item
// is left out of the runs. The two joint tests against the cut tree use it as their reach.
constexpr float RUN_TOL = 0.1f;
// Tighter than the run tolerance: how far off a carrier a crease or a cut may lie and still count
// as lying along it.
constexpr float OVER_TOL = 0.0254f;
// Gap up to which overcrease_join joins two creases without looking at the cut tree.
constexpr float ALWAYS_JOIN = 0.0762f;
// Cosine of 15 degrees. Two unit directions whose dot product is smaller in size differ by more
// than that angle.
constexpr float COS_15 = 0.96592583f;

using items = std::vector<zitem*>;

zcoord_tag sp(const zitem* it) { return item_start_point_val(it); }
zcoord_tag ep(const zitem* it) { return item_end_point_val(it); }
float dist(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }
bool same(const zcoord_tag& a, const zcoord_tag& b) { return point_same(&a, &b); }
float len(const zitem* it) { return item_length(it); }
// Covers straight lines and arcs alike, as both have kind TLINE and differ in the radius, which is
// negative for a straight line. Items must pass this test, or an equal one, before seg_of is used
// on them.
bool is_seg(const zitem* it) { return it != nullptr && it->kind == TLINE; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }


// The carrier of a line or arc: positions along it from the item's start.
struct carrier {
    bool arc = false;
    zcoord_tag o{};   // line: start; arc: centre
    zcoord_tag u{};   // line: unit direction
    // Radius, start angle, turning sense and length of the item. Position s on an arc lies at
    // angle a0 + sgn * s / r, so the item covers 0 to L whether it turns left or right.
    float r = 0.0f, a0 = 0.0f, sgn = 1.0f, L = 0.0f;
};

// Takes copies of the values, so a carrier keeps describing the old geometry while the item itself
// is being rewritten. The length is the stored one, which must therefore agree with the ends.
carrier carrier_of(const zitem* it)
{
    carrier c;
    const zgeomline_tag& s = seg_of(it);
    c.L = s.length;
    if (s.radius >= 0.0f) {
        c.arc = true;
        c.o = s.centre;
        c.r = s.radius;
        c.a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
        c.sgn = s.sweep >= 0.0f ? 1.0f : -1.0f;
    } else {
        c.o = s.start;
        const float l = dist(s.start, s.end);
        // A line without length has no direction; it gets the x axis so that nothing is divided by
        // zero.
        c.u = l > 0.0f ? zcoord_tag{(s.end.x - s.start.x) / l, (s.end.y - s.start.y) / l} : zcoord_tag{1, 0};
    }
    return c;
}

// Signed distance off the carrier (left of a line, outside a circle).
float lateral(const carrier& c, const zcoord_tag& p)
{
    // For a line from 0,0 to 10,0 the point 3,2 gives +2 and 3,-2 gives -2. For a circle of radius
    // 5 a point 7 from the centre gives +2.
    if (c.arc)
        return dist(p, c.o) - c.r;
    return c.u.x * (p.y - c.o.y) - c.u.y * (p.x - c.o.x);
}

// Position along the carrier; on a circle wrapped round the item's middle.
float along(const carrier& c, const zcoord_tag& p)
{
    if (!c.arc)
        return c.u.x * (p.x - c.o.x) + c.u.y * (p.y - c.o.y);
    // The result is kept within half a turn of the item's middle, so points just before the start
    // come out negative instead of nearly a full turn on. For a quarter arc of radius 10 the range
    // is about -23.6 to 39.3; a point 10 degrees before the start reads -1.75, not 61.1.
    const float full = 2.0f * geom_pi * c.r;
    float a = (std::atan2(p.y - c.o.y, p.x - c.o.x) - c.a0) * c.sgn * c.r;
    const float mid = c.L / 2.0f;
    while (a < mid - full / 2.0f)
        a += full;
    while (a >= mid + full / 2.0f)
        a -= full;
    return a;
}

// The reverse of along for points on the carrier. Positions below 0 or above L are allowed and lie
// on the carrier's continuation.
zcoord_tag point_at(const carrier& c, float s)
{
    if (!c.arc)
        return {c.o.x + c.u.x * s, c.o.y + c.u.y * s};
    const float a = c.a0 + c.sgn * s / c.r;
    return {c.o.x + c.r * std::cos(a), c.o.y + c.r * std::sin(a)};
}

// The item made to run from s0 to s1 along the carrier.
void item_span_set(zitem* it, const carrier& c, float s0, float s1)
{
    // s0 becomes the start and s1 the end, so s0 > s1 makes the item run against the carrier's
    // direction.
    zgeomline_tag& g = item_as_line(it)->seg;
    const zcoord_tag a = point_at(c, s0), b = point_at(c, s1);
    if (!c.arc) {
        seg_set_line(&g, &a, &b);
        return;
    }
    // Ends, centre, radius, sweep and length are written together because carrier_of later reads
    // them as one consistent set. The sweep keeps the carrier's sense: radius 10, sgn -1 and
    // positions 0 to 15.7 give a sweep of -1.57 and a length of 15.7.
    g.start = a;
    g.end = b;
    g.centre = c.o;
    g.radius = c.r;
    g.sweep = c.sgn * (s1 - s0) / c.r;
    g.length = std::fabs(s1 - s0);
}

// Says nothing about where along the carrier the point lies. Callers test an item's middle as well
// as its ends, since an arc can have both ends on a line and still bulge away from it.
bool on_carrier(const carrier& c, const zcoord_tag& p, float x) { return std::fabs(lateral(c, p)) <= x; }

zcoord_tag mid_of(const zitem* it)
{
    zcoord_tag m{};
    item_mid_point(it, &m);
    return m;
}

// The subtype is not compared, so a merged crease keeps that of the item that survives.
bool same_attrs(const zitem* a, const zitem* b) { return a->type == b->type && a->pointage == b->pointage; }

// The shorter item's far end and middle lie on the longer's carrier within
// x, the far end beyond the longer's span; the span of the two together.
bool continues(const zitem* longer, const zitem* shorter, const zcoord_tag& far, float x, float* s0, float* s1)
{
    // The near end needs no test here, as the callers pass items that share it. With the longer at
    // 0 to 10, a far end at 14 gives the span 0 to 14 and one at -3 gives -3 to 10. On false, s0
    // and s1 are left untouched.
    const carrier c = carrier_of(longer);
    if (!on_carrier(c, far, x) || !on_carrier(c, mid_of(shorter), x))
        return false;
    // Two arcs that together close the circle stay apart: a single arc could not tell its start
    // from its end, and positions would wrap.
    if (c.arc && len(longer) + len(shorter) >= 2.0f * geom_pi * c.r - geom_tol)
        return false;
    const float f = along(c, far);
    // A far end within the longer's own span means that the shorter folds back over it instead of
    // carrying it on.
    if (f >= -geom_tol && f <= c.L + geom_tol)
        return false;
    *s0 = std::min(0.0f, f);
    *s1 = std::max(c.L, f);
    return true;
}

// Point grid: items by their end points.
struct point_grid {
    // Side of a cell, and so the distance within which near is sure to find a point. The exact
    // comparison is left to the caller.
    float cell = 0.02f;
    std::unordered_map<int64_t, std::vector<int>> cells;
    int64_t key(int64_t i, int64_t j) const
    {
        // i takes the upper half and j the lower. j is masked because a negative value would
        // otherwise set the upper bits too and disturb i; i = 1, j = -1 gives 0x00000001ffffffff.
        return static_cast<int64_t>((static_cast<uint64_t>(i) << 32) ^ (static_cast<uint64_t>(j) & 0xffffffffu));
    }
    // Entries are not taken out again. An item whose ends move is added once more, and its old
    // entries stay, so callers must check the item's present ends.
    void add(const zcoord_tag& p, int id)
    {
        cells[key(static_cast<int64_t>(std::floor(p.x / cell)), static_cast<int64_t>(std::floor(p.y / cell)))]
            .push_back(id);
    }
    void near(const zcoord_tag& p, std::vector<int>* out) const
    {
        const int64_t i = static_cast<int64_t>(std::floor(p.x / cell)), j = static_cast<int64_t>(std::floor(p.y / cell));
        // The neighbouring cells are searched too, since two close points can fall on either side
        // of a border: 0.0199 lies in cell 0 and 0.0201 in cell 1. Ids are appended to what out
        // already holds and can repeat.
        for (int64_t di = -1; di <= 1; ++di)
            for (int64_t dj = -1; dj <= 1; ++dj) {
                const auto f = cells.find(key(i + di, j + dj));
                if (f != cells.end())
                    out->insert(out->end(), f->second.begin(), f->second.end());
            }
    }
};

// Box grid: items by the cells their boxes cover.
struct box_grid {
    float cell = 10.0f;
    std::unordered_map<int64_t, std::vector<int>> cells;
    int64_t key(int64_t i, int64_t j) const
    {
        return static_cast<int64_t>((static_cast<uint64_t>(i) << 32) ^ (static_cast<uint64_t>(j) & 0xffffffffu));
    }
    template <class F>
    void each(const zsize_tag& b, F f) const
    {
        // Both border cells are included, so a box without width or height still covers a cell.
        const int64_t i0 = static_cast<int64_t>(std::floor(b.xmin / cell)), i1 = static_cast<int64_t>(std::floor(b.xmax / cell));
        const int64_t j0 = static_cast<int64_t>(std::floor(b.ymin / cell)), j1 = static_cast<int64_t>(std::floor(b.ymax / cell));
        for (int64_t i = i0; i <= i1; ++i)
            for (int64_t j = j0; j <= j1; ++j)
                f(key(i, j));
    }
    void add(const zsize_tag& b, int id)
    {
        each(b, [&](int64_t k) { cells[k].push_back(id); });
    }
    // Looks at no neighbours beyond the box itself. Whoever wants items within some distance must
    // grow the box by it first, and an id comes back once for every shared cell.
    void near(const zsize_tag& b, std::vector<int>* out) const
    {
        each(b, [&](int64_t k) {
            const auto f = cells.find(k);
            if (f != cells.end())
                out->insert(out->end(), f->second.begin(), f->second.end());
        });
    }
};

zsize_tag box_of(const zitem* it, float grow)
{
    zsize_tag b{}, g{};
    item_extent(const_cast<zitem*>(it), &b);
    extent_grow(&b, grow, &g);
    return g;
}

// Besides dropping repeats this puts the ids in list order, so that the first fitting candidate
// does not depend on the order in which the cells were read.
void unique_sorted(std::vector<int>* v)
{
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
}

// The items of a tree whose boxes meet the box, by a walk that passes over
// the nodes outside it.
void tree_items_in(zitemtree* t, const zsize_tag& box, std::vector<const zitem*>* out)
{
    if (t == nullptr)
        return;
    if (t->kind == TREE_LEAF) {
        if (t->item != nullptr && t->item->kind == TLINE) {
            zsize_tag b{};
            item_extent(t->item, &b);
            if (extent_overlap(&b, &box))
                out->push_back(t->item);
        }
        return;
    }
    // A node is passed over only when it has a valid extent that misses the box. With an empty
    // extent or noextent set the box proves nothing, so its branches are walked.
    if (!extent_is_empty(&t->extent) && !extent_overlap(&t->extent, &box) && t->noextent == 0)
        return;
    tree_items_in(t->left, box, out);
    tree_items_in(t->right, box, out);
}

// The named sections directly below the node.
void sections_named(zitemtree* t, const char* name, bool top, std::vector<zitemtree*>* out)
{
    if (t == nullptr || t->kind == TREE_LEAF)
        return;
    // The starting node's own header is ignored. Below it the walk stops at the first header on
    // each branch, matching or not, so deeper sections of the same name are not found.
    if (!top && t->header != nullptr) {
        const size_t n = std::strlen(name);
        // The stored name has to end where the wanted one does, with a blank or at the full field
        // length. Without this "INSIDE" would also match a longer name that begins with it.
        if (std::strncmp(t->header->name, name, n) == 0 && (t->header->name[n] == ' ' || n >= SECTION_NAME_LEN))
            out->push_back(t);
        return;
    }
    sections_named(t->left, name, false, out);
    sections_named(t->right, name, false, out);
}

float seg_point_dist(const zcoord_tag& p, const zcoord_tag& a, const zcoord_tag& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float l2 = dx * dx + dy * dy;
    float t = l2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0f;
    // Held to the segment's ends: for a segment from 0,0 to 10,0 the point 12,0 has t = 1.2, is
    // measured from the end, and gives 2. A segment without length is measured from a.
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

// Makes the arc that goes the shorter way round from start to end, so a sweep beyond half a turn
// cannot be asked for. The radius is taken from the start; the end is expected at the same
// distance from the centre. The new item passes to the list.
void arc_item_add(int16_t code, const zcoord_tag& start, const zcoord_tag& end, const zcoord_tag& centre,
                  zitem** list)
{
    zitem* it = item_new_line_typed(&start, &end, code, 0);
    zgeomline_tag& g = item_as_line(it)->seg;
    g.centre = centre;
    g.radius = dist(start, centre);
    const float a0 = std::atan2(start.y - centre.y, start.x - centre.x);
    float sw = std::atan2(end.y - centre.y, end.x - centre.x) - a0;
    // Brings the angle difference into half a turn either way. From 170 to -170 degrees the raw
    // difference is -340, which becomes +20.
    while (sw > geom_pi)
        sw -= 2.0f * geom_pi;
    while (sw < -geom_pi)
        sw += 2.0f * geom_pi;
    g.sweep = sw;
    g.length = std::fabs(sw) * g.radius;
    itemlist_append(list, it);
}

// A positive d shortens the crease and a negative one lengthens it along its carrier, arcs
// included. On a crease of length 10, d = 2 leaves 2 to 10 at the start or 0 to 8 at the end. Null
// and items of other kinds are left alone.
void crease_end_move(zitem* crease, bool at_start, float d)
{
    if (!is_seg(crease))
        return;
    const carrier c = carrier_of(crease);
    if (at_start)
        item_span_set(crease, c, d, c.L);
    else
        item_span_set(crease, c, 0.0f, c.L - d);
}

// Merges creases of equal code and pointage that share an end, in whatever direction each runs.
// Items are handled by their index in the vector, so grid entries stay valid while items are
// freed, and the survivors keep their order in the list.
void crease_overlap_merge(float x, zitem** list)
{
    items v = itemlist_unlink_to_vector(*list);
    std::vector<bool> dead(v.size(), false);
    point_grid grid;
    for (size_t i = 0; i < v.size(); ++i)
        if (is_seg(v[i])) {
            grid.add(sp(v[i]), static_cast<int>(i));
            grid.add(ep(v[i]), static_cast<int>(i));
        }
    for (size_t a = 0; a < v.size(); ++a) {
        if (dead[a] || !is_seg(v[a]))
            continue;
        // The search moves on past every partner tried, merged or refused. This ends the loop, and
        // it means that A is not compared again with an earlier partner after it has grown.
        int last = static_cast<int>(a);
        for (;;) {
            // The next later item sharing an end with A.
            std::vector<int> cand;
            // Looked up afresh on each round, because a merge may have moved A's ends.
            grid.near(sp(v[a]), &cand);
            grid.near(ep(v[a]), &cand);
            unique_sorted(&cand);
            int b = -1;
            for (int k : cand)
                if (k > last && !dead[static_cast<size_t>(k)] && same_attrs(v[a], v[static_cast<size_t>(k)])) {
                    const zitem* B = v[static_cast<size_t>(k)];
                    // The grid gives merely close or outdated entries, so the ends are compared as
                    // they are now.
                    if (same(ep(v[a]), sp(B)) || same(ep(v[a]), ep(B)) || same(sp(v[a]), sp(B)) ||
                        same(ep(B), sp(v[a]))) {
                        b = k;
                        break;
                    }
                }
            if (b < 0)
                break;
            last = b;
            zitem* A = v[a];
            zitem* B = v[static_cast<size_t>(b)];
            // The shared point and the two far ends, in the order of the ways.
            zcoord_tag far_a{}, far_b{};
            // Picks the ends that do not touch. For A from 0 to 4 and B from 10 to 4 the shared
            // point is 4 and the far ends are 0 and 10.
            if (same(ep(A), sp(B))) {
                far_a = sp(A);
                far_b = ep(B);
            } else if (same(ep(A), ep(B))) {
                far_a = sp(A);
                far_b = sp(B);
            } else if (same(sp(A), sp(B))) {
                far_a = ep(A);
                far_b = ep(B);
            } else {
                far_a = ep(A);
                far_b = sp(B);
            }
            // The longer item supplies the carrier and survives with its own direction; A wins a
            // tie. In the example of A from 0 to 4 and B from 10 to 4, B becomes 10 to 0.
            const bool a_longer = len(A) >= len(B);
            zitem* longer = a_longer ? A : B;
            zitem* shorter = a_longer ? B : A;
            float s0 = 0.0f, s1 = 0.0f;
            if (!continues(longer, shorter, a_longer ? far_b : far_a, x, &s0, &s1))
                continue;
            item_span_set(longer, carrier_of(longer), s0, s1);
            // The survivor is entered under its new ends so that later lookups from there find it.
            grid.add(sp(longer), a_longer ? static_cast<int>(a) : b);
            grid.add(ep(longer), a_longer ? static_cast<int>(a) : b);
            const size_t gone = a_longer ? static_cast<size_t>(b) : a;
            dead[gone] = true;
            item_free(&v[gone]);
            // A has been taken into B and is gone. B stands later in the list and gets its own
            // turn in the outer loop.
            if (!a_longer)
                break;
        }
    }
    items kept;
    for (size_t i = 0; i < v.size(); ++i)
        if (!dead[i])
            kept.push_back(v[i]);
    *list = itemlist_from_vector(kept);
}

// Besides P and Q themselves, two kinds of line never block: lines of code 0
// (the section's own creases, copied into the crease list and dropped later)
// and lines lying along P's or Q's carrier (another copy of the same crease,
// split or joined elsewhere). Either would otherwise block every joint it
// runs through, as it meets P's end.
bool joint_blocked(const zitemref* ref, const zitem* p, const zitem* q, float d)
{
    // Without a section there is nothing to scan, and the joint counts as free.
    if (ref == nullptr || ref->section == nullptr)
        return false;
    const zcoord_tag pe = ep(p), qs = sp(q);
    zsize_tag box{};
    extent_of_points(&pe, &qs, &box);
    zsize_tag grown{};
    extent_grow(&box, d, &grown);
    const carrier cp = carrier_of(p), cq = carrier_of(q);
    zscandata* scan = nullptr;
    scan_start(ref, nullptr, geom_tol, nullptr, 0, identity_xform, 1, &scan);
    if (scan != nullptr)
        scan_clip_box(grown, scan);
    bool blocked = false;
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        // The scanned items are freed in this loop, so P and Q are recognised by item_same and not
        // by their address.
        if (!blocked && it->kind == TLINE && it->type != 0 && !item_same(it, p) && !item_same(it, q)) {
            const zcoord_tag s = sp(it), e = ep(it), m = mid_of(it);
            auto along_carrier = [&](const carrier& c) {
                return on_carrier(c, s, OVER_TOL) && on_carrier(c, e, OVER_TOL) && on_carrier(c, m, OVER_TOL);
            };
            if (!along_carrier(cp) && !along_carrier(cq)) {
                // A line that merely ends near P's end blocks, even if it crosses neither crease.
                if (dist(s, pe) <= d || dist(e, pe) <= d)
                    blocked = true;
                for (const zitem* other : {p, q}) {
                    int16_t count = 0;
                    zcoord_tag x1{}, x2{};
                    seg_intersect(&seg_of(it), &seg_of(other), &count, &x1, &x2);
                    // An intersection counts only near the joint: within d of P's end when it lies
                    // on P, within d of Q's start when it lies on Q.
                    const zcoord_tag at = other == p ? pe : qs;
                    if ((count >= 1 && dist(x1, at) <= d) || (count >= 2 && dist(x2, at) <= d))
                        blocked = true;
                }
            }
        }
        // Reached for blocked joints as well. The scan runs to its end so that each item it hands
        // out is freed; blocked only saves the tests.
        item_free(&it);
    }
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();
    return blocked;
}

// Compares direct neighbours in the list, the end of one with the start of the next, and reorders
// nothing. After a merge P stays in place and is tried with its new neighbour, so 0 to 5, 5 to 9
// and 9 to 12 become one crease. P is the survivor even when shorter, so the head of the list does
// not change.
void crease_joints_merge(int /*mode*/, float x, const zitemref* ref, zitem** list)
{
    for (zitem* p = *list; p != nullptr;) {
        zitem* q = p->link;
        if (q == nullptr)
            break;
        bool merged = false;
        if (is_seg(p) && is_seg(q) && same_attrs(p, q) && same(ep(p), sp(q))) {
            const bool p_longer = len(p) >= len(q);
            const zitem* longer = p_longer ? p : q;
            const zitem* shorter = p_longer ? q : p;
            float s0 = 0.0f, s1 = 0.0f;
            // The geometry is tested first, as the blocking test scans the section for each pair
            // that gets that far.
            if (continues(longer, shorter, p_longer ? ep(q) : sp(p), x, &s0, &s1) &&
                !joint_blocked(ref, p, q, 2.0f)) {
                // Both outer ends are read before P is rewritten. If Q is the longer, positions
                // count from Q's start: P from 0 to 4 and Q from 4 to 10 give t0 = -4 and t1 = 6,
                // and P then runs from 0 to 10.
                const zcoord_tag a = sp(p), b = ep(q);
                const carrier c = carrier_of(longer);
                float t0 = along(c, a), t1 = along(c, b);
                item_span_set(p, c, t0, t1);
                if (!p_longer && c.arc) {
                    // P takes the longer's curve.
                    zgeomline_tag& g = item_as_line(p)->seg;
                    g.centre = c.o;
                    g.radius = c.r;
                }
                p->link = q->link;
                q->link = nullptr;
                item_free(&q);
                merged = true;
            }
        }
        if (!merged)
            p = p->link;
    }
    msgcode_clear();
}

// Brings items on one carrier together, ordered along it. A run takes the place of its first item
// in the list. Items that are no line or arc, or no longer than 0.1, stay as runs of their own.
void crease_runs_sort(zitem** list)
{
    items v = itemlist_unlink_to_vector(*list);
    const size_t n = v.size();
    if (n < 2) {
        *list = itemlist_from_vector(v);
        return;
    }
    // Lines longer than 0.1 by the grid cell of their mid point; arcs apart.
    zsize_tag ext{};
    // Spanned by the mid points and not the full boxes, because the items are sorted into cells by
    // their mid points.
    extent_init(&ext);
    for (zitem* it : v) {
        const zcoord_tag m = mid_of(it);
        extent_add_point(&m, &ext);
    }
    const float w = std::max(ext.xmax - ext.xmin, ext.ymax - ext.ymin);
    // About as many cells as items, with a side of at least 1. For 100 items spread over 500 this
    // gives g = 10 and a cell of 50.
    const int g = std::max(1, static_cast<int>(std::sqrt(static_cast<float>(n))));
    const float cell = std::max(w / static_cast<float>(g), 1.0f);
    auto cx = [&](float x) { return static_cast<int>(std::floor((x - ext.xmin) / cell)); };
    auto cy = [&](float y) { return static_cast<int>(std::floor((y - ext.ymin) / cell)); };
    // One more than the highest index, so that a mid point exactly on the upper border has a cell.
    const int nx = cx(ext.xmax) + 1, ny = cy(ext.ymax) + 1;
    std::vector<std::vector<int>> cells(static_cast<size_t>(nx) * static_cast<size_t>(ny));
    std::vector<int> arcs;
    std::vector<bool> member(n, false);
    for (size_t i = 0; i < n; ++i) {
        if (!is_seg(v[i]) || len(v[i]) <= RUN_TOL)
            continue;
        if (seg_of(v[i]).radius >= 0.0f) {
            // An arc can have both ends near a line while its middle lies far from it, so its mid
            // point cell would not find it. Arcs are therefore candidates for every run.
            arcs.push_back(static_cast<int>(i));
            continue;
        }
        const zcoord_tag m = mid_of(v[i]);
        cells[static_cast<size_t>(cy(m.y)) * static_cast<size_t>(nx) + static_cast<size_t>(cx(m.x))].push_back(
            static_cast<int>(i));
    }
    items out;
    std::vector<bool> taken(n, false);
    for (size_t f = 0; f < n; ++f) {
        if (taken[f])
            continue;
        taken[f] = true;
        std::vector<int> run{static_cast<int>(f)};
        if (is_seg(v[f]) && len(v[f]) > RUN_TOL) {
            const carrier c = carrier_of(v[f]);
            std::vector<int> cand(arcs.begin(), arcs.end());
            if (!c.arc) {
                // The cells within 0.1 of the carrier line.
                const bool by_x = std::fabs(c.u.x) >= std::fabs(c.u.y);
                const int count = by_x ? nx : ny;
                for (int k = 0; k < count; ++k) {
                    const float lo = (by_x ? ext.xmin : ext.ymin) + cell * static_cast<float>(k);
                    const float hi = lo + cell;
                    const float ua = by_x ? c.u.x : c.u.y, ub = by_x ? c.u.y : c.u.x;
                    const float oa = by_x ? c.o.x : c.o.y, ob = by_x ? c.o.y : c.o.x;
                    // Where the line enters and leaves this column or row of cells, measured on
                    // the other axis. Looking up mid points is enough for straight items: with
                    // both ends within 0.1 of the line, the middle is too.
                    const float b0 = ob + (lo - oa) * ub / ua, b1 = ob + (hi - oa) * ub / ua;
                    // A distance of 0.1 square to the line is longer when measured along the axis;
                    // at 45 degrees it is about 0.141.
                    const float pad = RUN_TOL / std::fabs(ua) + geom_tol;
                    const float bmin = std::min(b0, b1) - pad, bmax = std::max(b0, b1) + pad;
                    const int m0 = std::max(0, by_x ? cy(bmin) : cx(bmin));
                    const int m1 = std::min((by_x ? ny : nx) - 1, by_x ? cy(bmax) : cx(bmax));
                    for (int m = m0; m <= m1; ++m) {
                        const size_t ix = by_x ? static_cast<size_t>(k) : static_cast<size_t>(m);
                        const size_t iy = by_x ? static_cast<size_t>(m) : static_cast<size_t>(k);
                        const auto& cellv = cells[iy * static_cast<size_t>(nx) + ix];
                        cand.insert(cand.end(), cellv.begin(), cellv.end());
                    }
                }
            } else {
                // For a circle no cells are singled out; all straight items are tried.
                for (const auto& cellv : cells)
                    cand.insert(cand.end(), cellv.begin(), cellv.end());
            }
            unique_sorted(&cand);
            for (int k : cand) {
                const size_t r = static_cast<size_t>(k);
                if (r <= f || taken[r])
                    continue;
                const float d1 = lateral(c, sp(v[r])), d2 = lateral(c, ep(v[r]));
                // The last condition limits the slant against the carrier to about one in ten.
                // Offsets of 0.05 and -0.06 are refused for an item of length 1, since 0.11 is not
                // below 0.1, but pass for one of length 2.
                if (std::fabs(d1) <= RUN_TOL && std::fabs(d2) <= RUN_TOL && std::fabs(d1 - d2) < len(v[r]) / 10.0f) {
                    taken[r] = true;
                    run.push_back(k);
                }
            }
            // Sorted along the carrier by the mid points.
            std::vector<float> pos;
            for (int k : run)
                pos.push_back(along(c, mid_of(v[static_cast<size_t>(k)])));
            // Swaps neighbours until none is out of order by more than geom_tol, so items with
            // almost the same middle keep their list order. A comparison with such a tolerance is
            // no strict ordering, which std::sort would need.
            for (bool swapped = true; swapped;) {
                swapped = false;
                for (size_t i = 0; i + 1 < run.size(); ++i)
                    if (pos[i + 1] < pos[i] - geom_tol) {
                        std::swap(pos[i], pos[i + 1]);
                        std::swap(run[i], run[i + 1]);
                        swapped = true;
                    }
            }
        }
        for (int k : run)
            out.push_back(v[static_cast<size_t>(k)]);
    }
    (void)member;
    *list = itemlist_from_vector(out);
}

// True when the point is in no loop of an OUTSIDE section, or in a loop of an INSIDE section. A
// tree without OUTSIDE sections therefore makes every point waste, while no tree at all gives
// false.
bool point_in_waste(const zcoord_tag& p, zitemtree* cuts)
{
    if (cuts == nullptr)
        return false;
    std::vector<zitemtree*> outside, inside;
    sections_named(cuts, "OUTSIDE", true, &outside);
    sections_named(cuts, "INSIDE", true, &inside);
    auto in_loop_of = [&](const std::vector<zitemtree*>& groups) {
        for (zitemtree* g : groups) {
            std::vector<zitemtree*> loops;
            auto walk = [&](auto&& self, zitemtree* t, bool top) -> void {
                if (t == nullptr || t->kind == TREE_LEAF)
                    return;
                // The first node with a header on each branch below the group is taken as one loop
                // and not entered further.
                if (!top && t->header != nullptr) {
                    loops.push_back(t);
                    return;
                }
                self(self, t->left, false);
                self(self, t->right, false);
            };
            walk(walk, g, true);
            for (zitemtree* l : loops) {
                // A quick rejection by the box. Loops with an empty extent are still located, as
                // their box cannot rule anything out.
                if (!extent_is_empty(&l->extent) &&
                    (p.x < l->extent.xmin - geom_tol || p.x > l->extent.xmax + geom_tol ||
                     p.y < l->extent.ymin - geom_tol || p.y > l->extent.ymax + geom_tol))
                    continue;
                // Any answer other than LOCATE_INSIDE counts as not being in this loop.
                if (itemtree_locate_point_tol(&p, l, geom_tol) == LOCATE_INSIDE)
                    return true;
            }
        }
        return false;
    };
    const bool in_part = in_loop_of(outside);
    msgcode_clear();
    if (!in_part)
        return true;
    const bool in_hole = in_loop_of(inside);
    msgcode_clear();
    return in_hole;
}

// Tells whether a cut passes within 0.1 of either end of a joint whose ends are at most 0.1 apart.
// Wider gaps give false without a look at the tree.
bool crease_joint_cut_test(zitemtree* tree, const zcoord_tag& p, const zcoord_tag& q)
{
    if (tree == nullptr || dist(p, q) > RUN_TOL)
        return false;
    zsize_tag box{}, grown{};
    extent_of_points(&p, &q, &box);
    extent_grow(&box, RUN_TOL, &grown);
    std::vector<const zitem*> near;
    tree_items_in(tree, grown, &near);
    for (const zitem* it : near)
        if (item_abs_dist(&p, it) <= RUN_TOL || item_abs_dist(&q, it) <= RUN_TOL)
            return true;
    return false;
}

// Tells whether a line of the tree near the gap's middle meets the crease at more than 15 degrees.
// Gaps wider than twice the cutback, or a cutback of practically zero, give false.
bool crease_joint_angle_test(zitemtree* tree, float cutback, const zitem* item, const zcoord_tag& p,
                             const zcoord_tag& q)
{
    const float d = dist(p, q);
    if (tree == nullptr || cutback < geom_tol || d > 2.0f * cutback + geom_tol)
        return false;
    const zcoord_tag m{(p.x + q.x) / 2.0f, (p.y + q.y) / 2.0f};
    // Half the gap plus 0.1, so that lines beside either end of the gap are still within reach of
    // its middle.
    const float reach = d / 2.0f + RUN_TOL;
    zsize_tag box{}, grown{};
    extent_of_points(&p, &q, &box);
    extent_grow(&box, reach, &grown);
    zcoord_tag dir{};
    item_dir_at_param(item, 1.0f, &dir);
    std::vector<const zitem*> near;
    tree_items_in(tree, grown, &near);
    for (const zitem* it : near) {
        if (it == item || item_same(it, item))
            continue;
        zcoord_tag foot{}, d2{};
        float at = 0.0f, off = 0.0f;
        item_nearest_point(&m, it, &foot, &at, &off);
        if (off > reach)
            continue;
        seg_dir_at(&seg_of(it), &foot, &d2);
        // The absolute value makes the running direction irrelevant. An angle of 10 degrees gives
        // 0.985 and does not count; 20 degrees gives 0.940 and does. The tree line's direction is
        // taken at its nearest point, which matters for arcs.
        if (std::fabs(dir.x * d2.x + dir.y * d2.y) < COS_15)
            return true;
    }
    return false;
}

namespace {

// Two separate findings about a gap: cuts lying along it reach across its middle, or a cut crosses
// it away from its ends. Both can hold at once.
struct gap_look {
    bool covered = false;
    bool crossing = false;
};

// What the cut tree holds in the gap from a to b of a crease carrier.
gap_look gap_examine(zitemtree* tree, const carrier& c, const zcoord_tag& a, const zcoord_tag& b)
{
    gap_look r;
    if (tree == nullptr)
        return r;
    const float h = dist(a, b);
    zsize_tag box{}, grown{};
    extent_of_points(&a, &b, &box);
    extent_grow(&box, OVER_TOL, &grown);
    std::vector<const zitem*> near;
    tree_items_in(tree, grown, &near);
    // Needs a gap of some length. overcrease_join looks at gaps only when they exceed ALWAYS_JOIN.
    const zcoord_tag u{(b.x - a.x) / h, (b.y - a.y) / h};
    auto on_gap = [&](const zcoord_tag& p) {
        // Accepts points by the straight gap or by the carrier, because on an arc the two run
        // apart between a and b.
        return seg_point_dist(p, a, b) <= OVER_TOL || on_carrier(c, p, OVER_TOL);
    };
    std::vector<std::pair<float, float>> spans;
    zgeomline_tag gap{};
    seg_set_line(&gap, &a, &b);
    for (const zitem* it : near) {
        const zcoord_tag s = sp(it), e = ep(it), m = mid_of(it);
        if (on_gap(s) && on_gap(e) && on_gap(m)) {
            // Positions count from a towards b and may lie outside 0 to h when the cut is longer
            // than the gap. A cut lying along the gap is not also counted as crossing it.
            float t0 = (s.x - a.x) * u.x + (s.y - a.y) * u.y, t1 = (e.x - a.x) * u.x + (e.y - a.y) * u.y;
            if (t0 > t1)
                std::swap(t0, t1);
            spans.emplace_back(t0, t1);
            continue;
        }
        int16_t count = 0;
        zcoord_tag x1{}, x2{};
        seg_intersect(&gap, &seg_of(it), &count, &x1, &x2);
        for (int k = 0; k < count && k < 2; ++k) {
            const zcoord_tag& x = k == 0 ? x1 : x2;
            const float t = (x.x - a.x) * u.x + (x.y - a.y) * u.y;
            // A crossing close to either end touches the crease itself and does not count as lying
            // in the gap.
            if (t > OVER_TOL && t < h - OVER_TOL)
                r.crossing = true;
        }
    }
    msgcode_clear();
    // The pieces cover the gap's middle beyond the tolerance on both sides.
    std::sort(spans.begin(), spans.end());
    float reach = -1.0f;
    const float lo = h / 2.0f - OVER_TOL, hi = h / 2.0f + OVER_TOL;
    for (const auto& s : spans) {
        // Only a narrow strip about the middle has to be covered without a break. With h = 1 it
        // runs from 0.4746 to 0.5254: spans 0 to 0.45 and 0.47 to 1 cover it, while 0.1 to 0.5
        // alone does not.
        if (s.first > (reach < lo ? lo : reach) + geom_tol)
            break;
        if (s.first <= std::max(reach, lo) + geom_tol)
            reach = std::max(reach, s.second);
    }
    r.covered = reach >= hi;
    return r;
}

}  // namespace

// Joins creases on one carrier across gaps. Up to a, the gap must be covered by cuts lying along
// it; up to b, it must be crossed by a cut with h at most 2c, or have its middle in waste. With no
// cut tree, just gaps up to ALWAYS_JOIN are closed.
void overcrease_join(bool check, float a, float b, float c, zitemtree* cuts, zitem** list)
{
    // The sorting must come first: each crease takes in only items later in the list, so the
    // pieces of one carrier should follow one another along it.
    crease_runs_sort(list);
    items v = itemlist_unlink_to_vector(*list);
    // The widest gap that can be joined plus tolerances. The search box is grown by it, as the box
    // grid does not look beyond the box.
    const float reach = std::max(a, b) + OVER_TOL + geom_tol;
    box_grid grid;
    grid.cell = std::max(reach * 2.0f, 5.0f);
    for (size_t i = 0; i < v.size(); ++i)
        if (is_seg(v[i]))
            grid.add(box_of(v[i], 0.0f), static_cast<int>(i));
    std::vector<bool> dead(v.size(), false);
    for (size_t qi = 0; qi < v.size(); ++qi) {
        zitem* Q = v[qi];
        if (dead[qi] || !is_seg(Q) || len(Q) <= geom_tol)
            continue;
        int last = static_cast<int>(qi);
        for (;;) {
            std::vector<int> cand;
            // Taken from Q's present box on each round, since Q grows with the joins and can then
            // reach further items.
            grid.near(box_of(Q, reach), &cand);
            unique_sorted(&cand);
            int found = -1;
            const carrier cq = carrier_of(Q);
            for (int k : cand) {
                const size_t ri = static_cast<size_t>(k);
                if (k <= last || dead[ri] || !is_seg(v[ri]) || len(v[ri]) <= geom_tol)
                    continue;
                const zitem* R = v[ri];
                // Without check, creases of different pointage may join and Q's pointage stays.
                // The rule codes are not compared here.
                if (check && R->pointage != Q->pointage)
                    continue;
                if (!on_carrier(cq, sp(R), OVER_TOL) || !on_carrier(cq, ep(R), OVER_TOL) ||
                    !on_carrier(cq, mid_of(R), OVER_TOL))
                    continue;
                found = k;
                break;
            }
            if (found < 0)
                break;
            last = found;
            zitem* R = v[static_cast<size_t>(found)];
            // R's span along Q (a copy turned round when it runs backwards).
            const float m = along(cq, mid_of(R));
            float r0 = along(cq, sp(R)), r1 = along(cq, ep(R));
            if (cq.arc) {
                // Each end was wrapped round Q's middle and may have landed a full turn from R's
                // own middle. On a circle of radius 10 with R from 36 to 41, the end 41 can read
                // -21.8; adding 62.8 brings it back next to the middle at 38.5.
                const float full = 2.0f * geom_pi * cq.r;
                while (r0 > m + full / 2.0f)
                    r0 -= full;
                while (r0 < m - full / 2.0f)
                    r0 += full;
                while (r1 > m + full / 2.0f)
                    r1 -= full;
                while (r1 < m - full / 2.0f)
                    r1 += full;
            }
            if (r0 > r1)
                std::swap(r0, r1);
            const bool before = m < cq.L / 2.0f;
            // Negative where the two overlap. With Q at 0 to 10, R at 12 to 15 gives h = 2, and R
            // at -4 to -1 gives h = 1.
            const float h = before ? 0.0f - r1 : r0 - cq.L;
            if (h > std::max(a, b))
                continue;
            bool join = h <= ALWAYS_JOIN;
            if (!join) {
                const zcoord_tag ga = before ? point_at(cq, r1) : point_at(cq, cq.L);
                const zcoord_tag gb = before ? point_at(cq, 0.0f) : point_at(cq, r0);
                const gap_look look = gap_examine(cuts, cq, ga, gb);
                // The order of the tests matters. With a = 3, b = 5 and c = 1, a covered gap of
                // 2.5 joins at once; a crossed gap of 1.5 joins because it is below 2c; a crossed
                // gap of 4 is left to the waste test.
                if (look.covered && h <= a)
                    join = true;
                else if (b < h || b <= geom_tol)
                    join = false;
                else if (look.crossing && 2.0f * c + geom_tol >= h)
                    join = true;
                else
                    join = point_in_waste({(ga.x + gb.x) / 2.0f, (ga.y + gb.y) / 2.0f}, cuts);
            }
            if (!join)
                continue;
            // If R lies within Q's span it is simply dropped; otherwise Q is stretched to cover
            // both, including the gap.
            if (!(r0 >= -geom_tol && r1 <= cq.L + geom_tol)) {
                item_span_set(Q, cq, std::min(0.0f, r0), std::max(cq.L, r1));
                grid.add(box_of(Q, 0.0f), static_cast<int>(qi));
            }
            // Only marked here. The item is freed after all the joins, when the list is put
            // together again.
            dead[static_cast<size_t>(found)] = true;
        }
    }
    items kept;
    for (size_t i = 0; i < v.size(); ++i) {
        if (dead[i])
            item_free(&v[i]);
        else
            kept.push_back(v[i]);
    }
    zitem* out = itemlist_from_vector(kept);
    int16_t count = 0;
    itemlist_drop_tiny_n(&out, &count);
    *list = out;
}
