// Crease boxes and the splitting of lines at their stadiums, and the score
// ends of the CC4 stage: the pieces of cuts and outline within reach of a
// crease end, grouped, given their creases, widened and fitted to the tool.

#include "kernel/output/score_ends.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/path_follow.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/output/stage_cc4.h"
#include "kernel/runtime/console.h"

namespace {

constexpr float piece_min_length = 0.0127f;   // shorter pieces of a split are dropped
constexpr float full_turn = 6.283175f;          // a sweep this large is a whole circle

// Distance along the segment from its start to the point on it.
float seg_along(const zgeomline_tag& g, const zcoord_tag& p)
{
    // A negative radius marks a straight segment throughout this code. The distance is then the
    // projection on the unit direction, so it is negative for a point behind the start, and a
    // segment of no length answers 0 instead of dividing by it.
    if (g.radius < 0.0f) {
        if (g.length <= 0.0f) return 0.0f;
        const double ux = (static_cast<double>(g.end.x) - g.start.x) / g.length;
        const double uy = (static_cast<double>(g.end.y) - g.start.y) / g.length;
        return static_cast<float>((p.x - g.start.x) * ux + (p.y - g.start.y) * uy);
    }
    double a = std::atan2(static_cast<double>(p.y) - g.centre.y, static_cast<double>(p.x) - g.centre.x) -
               std::atan2(static_cast<double>(g.start.y) - g.centre.y, static_cast<double>(g.start.x) - g.centre.x);
    // The angle is counted in the direction of travel, so a clockwise arc flips the sign before
    // the wrap into 0 to 2 pi. With radius 10, sweep -1.57 and a point 0.5 rad clockwise of the
    // start, the result is 5.
    if (g.sweep < 0.0f) a = -a;
    while (a < 0.0) a += geom_2pi_d;
    while (a >= geom_2pi_d) a -= geom_2pi_d;
    // Rounding can put the start point a hair behind the start, which wraps to nearly 2 pi. Left
    // so, it would sort behind the other split points. On a whole circle the length itself is a
    // full turn, so the first test leaves such a point at the end.
    double along = a * g.radius;
    // A point at the start may come out a whole turn on.
    if (along > g.length + geom_tol && (geom_2pi_d - a) * g.radius < 2.0 * geom_tol) along = 0.0;
    return static_cast<float>(along);
}

// The piece of the item's segment from p to q.
zgeomline_tag seg_piece(const zgeomline_tag& g, const zcoord_tag& p, const zcoord_tag& q)
{
    zgeomline_tag s = g;
    s.start = p;
    s.end = q;
    // The copied radius stays negative for a line, so the length is the plain distance and centre
    // and sweep are left as they were in the source segment.
    if (g.radius < 0.0f) {
        s.length = point_dist(p.x, p.y, q.x, q.y);
        return s;
    }
    // Coinciding ends are ambiguous on an arc: an uncut full circle also starts and ends at one
    // point and must keep its sweep. On a shorter arc they mean an empty piece, whose length of 0
    // makes items_split_by_boxes drop it.
    if (point_dist(p.x, p.y, q.x, q.y) < geom_tol) {
        s.sweep = std::fabs(g.sweep) >= full_turn ? g.sweep : 0.0f;
    } else {
        double a = std::atan2(static_cast<double>(q.y) - g.centre.y, static_cast<double>(q.x) - g.centre.x) -
                   std::atan2(static_cast<double>(p.y) - g.centre.y, static_cast<double>(p.x) - g.centre.x);
        // The piece keeps the turning direction of its source: the sweep is brought into 0 to 2 pi
        // for a positive source and -2 pi to 0 for a negative one. From 170 to -170 degrees the
        // raw difference is -340, which becomes +20 on a counter-clockwise arc.
        if (g.sweep > 0.0f) {
            while (a <= 0.0) a += geom_2pi_d;
            while (a > geom_2pi_d) a -= geom_2pi_d;
        } else {
            while (a >= 0.0) a -= geom_2pi_d;
            while (a < -geom_2pi_d) a += geom_2pi_d;
        }
        s.sweep = static_cast<float>(a);
    }
    s.length = std::fabs(s.sweep) * s.radius;
    return s;
}

// An arc's middle is taken at half the sweep from the start angle, not at the middle of the chord,
// so the point lies on the arc itself.
zcoord_tag seg_middle(const zgeomline_tag& s)
{
    if (s.radius < 0.0f) return point_mid(s.start, s.end);
    const double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y, static_cast<double>(s.start.x) - s.centre.x);
    const double a = a0 + s.sweep * 0.5;
    return zcoord_tag{static_cast<float>(s.centre.x + s.radius * std::cos(a)),
                      static_cast<float>(s.centre.y + s.radius * std::sin(a))};
}

// The extents reject distant boxes cheaply before the point is mapped into a crease's frame, where
// the crease runs up the y axis from the origin. One box that holds the point is enough; with no
// boxes the answer is false.
bool box_piece_inside(const zcreasebox* boxes, float w, const zcoord_tag& m)
{
    for (const zcreasebox* b = boxes; b != nullptr; b = b->next) {
        if (!(m.x > b->extent.xmin && m.x < b->extent.xmax && m.y > b->extent.ymin && m.y < b->extent.ymax)) continue;
        zcoord_tag f;
        xform_apply_point(m.x, m.y, &b->frame, &f);
        const float t = std::trunc(f.y);
        if (std::fabs(f.x) <= w && t >= 0.0f && t <= b->length) return true;
        if (std::hypot(f.x, f.y) <= w || std::hypot(f.x, f.y - b->length) <= w) return true;
    }
    return false;
}

// The segment is moved into the crease's frame, where the stadium has a simple shape, and the hits
// are moved back. Points are added in the order of the sides, and a hit where two sides meet can
// be added twice, so the caller has to sort them and drop empty pieces.
void box_split_points(const zcreasebox* b, float w, const zgeomline_tag& g, std::vector<zcoord_tag>* points)
{
    zgeomline_tag mapped = g;
    xform_apply_seg(&b->frame, &mapped);
    zgeomline_tag sides[4];
    box_stadium_sides(b->length, w, sides);
    for (const zgeomline_tag& side : sides) {
        int16_t count = 0;
        zcoord_tag p1{}, p2{};
        seg_intersect(&mapped, &side, &count, &p1, &p2);
        for (int i = 0; i < count && i < 2; ++i) {
            const zcoord_tag& p = i == 0 ? p1 : p2;
            zcoord_tag back;
            xform_unapply_point(p.x, p.y, &b->frame, &back);
            points->push_back(back);
        }
    }
}

// Bubble sort of the split points by their distance along the segment.
void split_points_sort(const zgeomline_tag& g, std::vector<zcoord_tag>* points)
{
    // The distances are computed once and swapped together with their points, so both arrays must
    // stay in step.
    std::vector<float> along;
    along.reserve(points->size());
    for (const zcoord_tag& p : *points) along.push_back(seg_along(g, p));
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < points->size(); ++i) {
            // The strict comparison leaves equal distances alone; swapping them too would keep the
            // loop running forever on duplicate points.
            if (along[i] > along[i + 1]) {
                std::swap(along[i], along[i + 1]);
                std::swap((*points)[i], (*points)[i + 1]);
                swapped = true;
            }
        }
    }
}

}  // namespace

// The sides form one closed counter-clockwise outline in the crease's frame. With margin 1 and
// length 10 it goes from (1,0) up to (1,10), over (0,11) to (-1,10), down to (-1,0) and through
// (0,-1) back. The caller's array may be uninitialised, hence the explicit centre and sweep of the
// straight sides.
void box_stadium_sides(float length, float margin, zgeomline_tag sides[4])
{
    const float w = margin, l = length;
    const zcoord_tag r0{w, 0}, r1{w, l}, l1{-w, l}, l0{-w, 0};
    seg_set_line(&sides[0], &r0, &r1);
    sides[0].centre = zcoord_tag{0, 0};
    sides[0].sweep = 0;
    sides[1] = zgeomline_tag{geom_pi * w, w, r1, l1, zcoord_tag{0, l}, geom_pi};
    seg_set_line(&sides[2], &l1, &l0);
    sides[2].centre = zcoord_tag{0, 0};
    sides[2].sweep = 0;
    sides[3] = zgeomline_tag{geom_pi * w, w, l0, r0, zcoord_tag{0, 0}, geom_pi};
}

// Puts a new box at the head of the list, which the caller releases with channel_box_list_free.
// The extent is that of the crease grown by the margin, and the length is the straight distance
// between its ends, for an arc too.
void channel_box_add(const zgeomline_tag* crease, float margin, zcreasebox** boxes)
{
    auto* b = static_cast<zcreasebox*>(std::calloc(1, sizeof(zcreasebox)));
    zsize_tag e;
    seg_extent(crease, &e);
    extent_grow(&e, margin, &b->extent);
    const zcoord_tag s = crease->start;
    const double dx = static_cast<double>(crease->end.x) - s.x, dy = static_cast<double>(crease->end.y) - s.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A crease without length keeps this default direction, which avoids a division by zero; its
    // stadium shrinks to a circle of the margin around the point.
    zcoord_tag u{1.0f, 0.0f};
    if (len > 0.0) u = zcoord_tag{static_cast<float>(dx / len), static_cast<float>(dy / len)};
    // The frame takes the crease's start to the origin and its direction to +y. For a crease from
    // (2,3) to (2,8) the direction is (0,1), so a point maps to (x - 2, y - 3) and the end lands
    // on (0,5).
    b->frame = ztransform_tag{s.y * u.x - s.x * u.y, -(s.x * u.x + s.y * u.y), u.y, -u.x, u.x, u.y};
    b->length = static_cast<float>(len);
    b->next = *boxes;
    *boxes = b;
}

void channel_box_list_free(zcreasebox** boxes)
{
    while (*boxes != nullptr) {
        // The next pointer is read before the box is freed, and std::free matches the calloc in
        // channel_box_add.
        zcreasebox* next = (*boxes)->next;
        std::free(*boxes);
        *boxes = next;
    }
}

// Consumes the list and puts a new one in its place, in the same order. Lines are replaced by
// copies cut at the stadiums, of which those inside (keep_inside) or outside remain; other kinds
// pass through untouched. Without boxes nothing counts as inside, so keep_inside then removes all
// the lines.
void items_split_by_boxes(const zcreasebox* boxes, float margin, bool keep_inside, zitem** items)
{
    zitem* out = nullptr;
    zitem* tail = nullptr;
    zitem* it = *items;
    *items = nullptr;
    std::vector<zcoord_tag> points;
    while (it != nullptr) {
        zitem* next = it->link;
        it->link = nullptr;
        if (it->kind != TLINE) {
            itemlist_append_tail(it, &out, &tail);
            it = next;
            continue;
        }
        const zgeomline_tag g = item_as_line(it)->seg;
        zsize_tag ext;
        seg_extent(&g, &ext);
        points.clear();
        for (const zcreasebox* b = boxes; b != nullptr; b = b->next) {
            // Two filters run before the costly intersection: first extent against extent, then
            // the segment itself against the box, since a slanted line's extent can overlap a box
            // that the line misses.
            if (ext.xmax < b->extent.xmin || ext.xmin > b->extent.xmax || ext.ymax < b->extent.ymin ||
                ext.ymin > b->extent.ymax)
                continue;
            if (!seg_in_box(&g, &b->extent)) continue;
            box_split_points(b, margin, g, &points);
        }
        split_points_sort(g, &points);
        points.insert(points.begin(), g.start);
        points.push_back(g.end);
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const zgeomline_tag piece = seg_piece(g, points[i], points[i + 1]);
            if (piece.length < piece_min_length) continue;
            // The ends of a piece lie on a stadium's border, where rounding could decide either
            // way, so the piece is judged by its middle.
            if (box_piece_inside(boxes, margin, seg_middle(piece)) != keep_inside) continue;
            // Copying the source item carries its other attributes over to each piece; just the
            // segment is replaced.
            zitem* p = item_copy(it);
            p->link = nullptr;
            item_as_line(p)->seg = piece;
            itemlist_append_tail(p, &out, &tail);
        }
        item_free(&it);
        it = next;
    }
    *items = out;
}

// ---- Score ends ----

namespace {

constexpr float join_cut = 0.79375f;       // pieces of inner cuts closer than this are one score end
constexpr float join_outline = 1.5875f;    // the same on the outline
constexpr float end_spacing = 3.5f;        // outline score ends nearer than this many tool widths stay narrow
// How far off a chain piece the crease point may lie and still split that piece at its foot.
constexpr float foot_reach = 0.79375f;
// Used in two places: the distance a rebuilt stub is set back from the crease end, and the amount
// taken off half the channel width when the legs of a U-turn are spread.
constexpr float stub_back = 0.635f;
// Limits of 55, 80 and 85 degrees, in radians, for the angles between chain and crease in
// score_end_fit_tool.
constexpr float angle_55 = 0.959926f, angle_80 = 1.396256f, angle_85 = 1.483522f;
// 45 degrees in radians, the largest sweep an arc keeps in score_end_split_arcs.
constexpr float quarter_sweep = 0.7853982f;

// The item must be a line, as the kind is not checked here. The reference is to the item's own
// segment, so writing through it changes the item.
zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

float dir_angle(const zcoord_tag& p, const zcoord_tag& q)
{
    return static_cast<float>(std::atan2(static_cast<double>(q.y) - p.y, static_cast<double>(q.x) - p.x));
}

// Turns an angle difference into an opening above zero by adding a full turn to what is below
// 1e-5. A normalised -1.57 becomes 4.71, and 0 becomes 2 pi, so a crease folded right back on the
// chain ranks as the widest opening, not the tightest.
float reduce_open(double a)
{
    float r = angle_norm_pi(a);
    if (r < 1e-5f) r += geom_2pi;
    return r;
}

zitem* chain_last(zitem* chain)
{
    while (chain != nullptr && chain->link != nullptr) chain = chain->link;
    return chain;
}

// The stored ends are copies and go stale when the chain is edited, so this has to be called after
// such edits. An empty chain leaves the old ends in place.
void ends_from_chain(zscoreend* se)
{
    if (se->chain == nullptr) return;
    se->start = item_start_point_val(se->chain);
    se->end = item_end_point_val(chain_last(se->chain));
}

// Gets the same 40 and 3 that itemlist_fill_type_pointage gives the chain, so inserted pieces
// match their neighbours. The caller has to link it into a chain, which then owns it.
zitem* straight_piece(const zcoord_tag& a, const zcoord_tag& b)
{
    zitem* l = item_new_line_typed(&a, &b, 40, 3);
    item_as_line(l)->seg.centre = zcoord_tag{0, 0};
    item_as_line(l)->seg.sweep = 0;
    return l;
}

// Splits arcs of the chain at their middles until none sweeps more than a quarter turn's half.
void score_end_split_arcs(zitem* chain)
{
    for (zitem* it = chain; it != nullptr;) {
        const zgeomline_tag& g = seg_of(it);
        // The radius test leaves straight lines and tiny arcs whole. An arc of 120 degrees is
        // halved to 60 and then to 30, ending as four arcs, so the chord directions measured later
        // stay close to the arc's own.
        if (g.radius > 0.1f && std::fabs(g.sweep) > quarter_sweep) {
            zcoord_tag m;
            seg_point_at(&g, g.length * 0.5f, &m);
            item_split_at(it, &m);
            continue;   // the first half is looked at again
        }
        it = it->link;
    }
}

// Finds the creases that meet the score end's chain; false when none does.
bool score_end_find_crease(zdoc_tag* doc, zitemtree* creases, float d, int mode, zscoreend* se)
{
    chain_join_tangent(se->chain, geom_tol, false);
    score_end_split_arcs(se->chain);
    se->crease1 = se->crease2 = nullptr;
    se->reversed1 = se->reversed2 = 0;
    // Both flags start set and are cleared by what is found. The first survives for one straight
    // crease alone and lets score_ends_build widen the score end.
    se->single = 1;
    se->axis = 1;
    bool found = false;
    float least = geom_2pi, greatest = 0.0f;
    int k = 0;
    float b = 0.0f;
    for (zitem* it = se->chain; it != nullptr; it = it->link) {
        ++k;
        const zgeomline_tag& g = seg_of(it);
        // The backward direction follows the chain until the first crease is found and is then
        // frozen, so that the openings of later creases are compared from the same reference.
        if (!found) b = dir_angle(g.end, g.start);
        float open = geom_pi;
        if (mode == 1) {
            // The opening runs from the backward direction to the start of the next piece, and a
            // crease counts if it lies within it. The last piece uses itself, which for a straight
            // one gives pi: travelling along +x, a crease towards +y has 1.57 and passes, one
            // towards -y has 4.71 and does not.
            const zgeomline_tag& nx = it->link != nullptr ? seg_of(it->link) : g;
            const float n = seg_start_angle(&nx);
            open = reduce_open(static_cast<double>(b) - n);
            // From the third piece on, a small opening may belong to a chain that has wound round.
            // If the direction from the first piece's end has also swung past 270 degrees, a turn
            // is added: 0.3 becomes 6.58.
            if (k >= 3 && open < geom_half_pi) {
                const float a2 = reduce_open(static_cast<double>(b) - dir_angle(seg_of(se->chain).end, g.end));
                if (a2 > 3.0f * geom_half_pi) open += geom_2pi;
            }
        }
        zscandata* scan = nullptr;
        scan_start_section(doc, creases, it, d, xform_identity, &scan);
        zitem* c = nullptr;
        while (scan != nullptr && scan_next(&scan, &c)) {
            if (c == nullptr) continue;
            if (c->kind != TLINE) {
                // Section and null items from the scan are released here, while lines are not:
                // they are kept by pointer in the score end and still belong to the crease
                // section.
                if (c->kind == TSECTION || c->kind == TNULL) item_free(&c);
                continue;
            }
            const zgeomline_tag& cs = seg_of(c);
            zcoord_tag foot;
            float along = 0, off = 0;
            bool reversed = false;
            // The crease's start is tried first and its end only if the start is out of reach, so
            // a crease with both ends in reach counts as not reversed. Near and far are then set
            // so that near is the end at the chain.
            seg_project_point(&g, &cs.start, &foot, &along, &off);
            if (!(along > -d && along < g.length + d && std::fabs(off) < d)) {
                seg_project_point(&g, &cs.end, &foot, &along, &off);
                if (!(along > -d && along < g.length + d && std::fabs(off) < d)) continue;
                reversed = true;
            }
            const zcoord_tag near = reversed ? cs.end : cs.start;
            const zcoord_tag far = reversed ? cs.start : cs.end;
            // In mode 0 all creases share the opening pi, so both comparisons below accept equals
            // and the last crease found becomes crease1 and crease2 alike. In mode 1 crease1 gets
            // the least opening and crease2 the greatest.
            float o = geom_pi;
            if (mode == 1) {
                o = reduce_open(static_cast<double>(b) - dir_angle(near, far));
                if (!(o < open)) continue;
            }
            // Neighbouring pieces can meet the same crease, so the pointers are compared; a
            // second, different crease is what clears the flag.
            if (se->crease1 != nullptr && se->crease1 != c) se->single = 0;
            if (o <= least) {
                least = o;
                se->crease1 = c;
                se->reversed1 = reversed ? 1 : 0;
                se->near1 = near;
                se->far1 = far;
                se->base = it;
                found = true;
            }
            if (o >= greatest) {
                greatest = o;
                se->crease2 = c;
                se->reversed2 = reversed ? 1 : 0;
                se->near2 = near;
                se->far2 = far;
            }
            if (mode == 0) {
                // The crease continues the cut if its far end also lies on the piece's line;
                // otherwise the axis flag goes.
                seg_project_point(&g, &far, &foot, &along, &off);
                if (std::fabs(off) > geom_tol) se->axis = 0;
            }
        }
        if (scan != nullptr) scan_end(&scan);
    }
    // A curved crease has no single direction to widen across, so it is treated like several
    // creases.
    if (found && se->crease1 != nullptr && seg_of(se->crease1).radius >= 0.0f) se->single = 0;
    if (se->single == 0) se->axis = 0;
    if (found && se->crease2 == nullptr) {
        se->crease2 = se->crease1;
        se->reversed2 = se->reversed1;
        se->near2 = se->near1;
        se->far2 = se->far1;
    }
    return found;
}

// The source item whose carrier holds the segment.
zitem* score_end_source_item(const zitem* source, const zgeomline_tag& g)
{
    zsize_tag box;
    seg_extent(&g, &box);
    // The extent of a horizontal or vertical segment has no thickness, so it is grown by the
    // tolerance before the box test.
    extent_grow(&box, geom_tol, &box);
    for (const zitem* it = source; it != nullptr; it = it->link) {
        if (it->kind != TLINE) continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (!seg_in_box(&s, &box)) continue;
        zcoord_tag foot;
        float a0 = 0, o0 = 0, a1 = 0, o1 = 0;
        seg_project_point(&s, &g.start, &foot, &a0, &o0);
        seg_project_point(&s, &g.end, &foot, &a1, &o1);
        // Both ends must lie on the carrier and the ranges must really overlap. On a source 10
        // long a piece from 3 to 7 matches, while one starting at 10 belongs to the next item.
        if (std::fabs(o0) < geom_tol && std::fabs(o1) < geom_tol && a0 < s.length - geom_tol && a1 > geom_tol)
            return const_cast<zitem*>(it);
    }
    return nullptr;
}

// The outermost chain point on one side of the crease, measured across it; score_end_widen
// lengthens the chain from there.
struct extreme {
    bool set = false;
    float cross = 0;
    zcoord_tag point{};
    zcoord_tag dir{};   // the chain's direction there, turned to point along n
};

void score_end_extreme_update(float c, const zcoord_tag& p, zcoord_tag dir, const zcoord_tag& n, extreme* hi,
                              extreme* lo)
{
    // Turned this way, adding the direction at the greatest position and subtracting it at the
    // least both lead away from the crease. Of equal positions the first one stays.
    if (vec_dot(dir, n) < 0.0f) dir = zcoord_tag{-dir.x, -dir.y};
    if (!hi->set || c > hi->cross) *hi = extreme{true, c, p, dir};
    if (!lo->set || c < lo->cross) *lo = extreme{true, c, p, dir};
}

void score_end_split_at_foot(zitem* chain, const zcoord_tag& p)
{
    for (zitem* it = chain; it != nullptr; it = it->link) {
        const zgeomline_tag& g = seg_of(it);
        zcoord_tag foot;
        float along = 0, off = 0;
        seg_project_point(&g, &p, &foot, &along, &off);
        if (std::fabs(off) < foot_reach && along > geom_tol && along < g.length - geom_tol) {
            item_split_at(it, &foot);
            // Steps over the second half just made, which already starts at the foot.
            it = it->link;
        }
    }
}

// Makes the chain reach about the tool width to both sides of the crease. Pieces on the crease's
// axis or not reaching forward along it are dropped and the rest is lengthened at its two
// outermost points; if nothing remains, a straight bar across the crease end takes its place. When
// the near points are further apart than the width, the chain is just split at the foot.
void score_end_widen(const zchannelstage* r, zscoreend* se, int mode)
{
    const float w = r->tool4_width;
    const zcoord_tag p = se->near1;
    float dist = 0;
    zcoord_tag u;
    point_unit_dir(&se->near1, &se->far1, &u, &dist);
    const zcoord_tag n{-u.y, u.x};
    const float spread = point_dist(se->near1.x, se->near1.y, se->near2.x, se->near2.y);
    // Counted before the split at the foot, which would turn a single item into two and defeat the
    // test for the stub below.
    const int count_before = itemlist_count(se->chain);
    score_end_split_at_foot(se->chain, p);
    bool axis = false;
    extreme hi, lo;
    if (w >= spread) {
        zitem* kept = nullptr;
        zitem* tail = nullptr;
        zitem* it = se->chain;
        se->chain = nullptr;
        while (it != nullptr) {
            zitem* next = it->link;
            it->link = nullptr;
            zgeomline_tag& g = seg_of(it);
            auto along = [&](const zcoord_tag& q) { return (q.x - p.x) * u.x + (q.y - p.y) * u.y; };
            auto cross = [&](const zcoord_tag& q) { return (q.x - p.x) * n.x + (q.y - p.y) * n.y; };
            if (std::fabs(cross(g.start)) < geom_tol && std::fabs(cross(g.end)) < geom_tol) {
                axis = true;
                item_free(&it);
                it = next;
                continue;
            }
            // Each piece is turned to run from the greater cross position to the lesser, the order
            // in which the front and the appended line are attached below.
            if (cross(g.end) > cross(g.start)) lineitem_reverse(it);
            bool keep = false;
            for (int e = 0; e < 2; ++e) {
                const zcoord_tag q = e == 0 ? g.start : g.end;
                const float a = along(q), c = cross(q);
                // A piece stays if one of its ends is ahead of the crease's near point and off the
                // axis. A cut straight across the crease end has no such end, so it goes and the
                // bar replaces it.
                if (a > geom_tol && std::fabs(c) > geom_tol) {
                    keep = true;
                    zcoord_tag d;
                    seg_dir_at(&g, &q, &d);
                    score_end_extreme_update(c, q, d, n, &hi, &lo);
                }
            }
            if (keep) itemlist_append_tail(it, &kept, &tail);
            else item_free(&it);
            it = next;
        }
        se->chain = kept;
    }
    if (se->chain != nullptr) {
        if (!(w >= spread)) return;
        bool negative_added = false;
        // The chain is lengthened if it covers less than 80 percent of the width. With width 2 and
        // the greatest position at 1, the test is 1.6 > 1 and the new piece is 1 long; it reaches
        // position 2 if its direction is square to the crease.
        if (hi.set && 0.8f * w > hi.cross) {
            const zcoord_tag from{hi.point.x + (w - hi.cross) * hi.dir.x, hi.point.y + (w - hi.cross) * hi.dir.y};
            zitem* front = straight_piece(from, hi.point);
            front->link = se->chain;
            se->chain = front;
        }
        zitem* appended = nullptr;
        if (lo.set && lo.cross > -0.8f * w) {
            // The mirror image on the other side: with width 2 and the least position at -1 the
            // piece is 1 long, and with the least position at 0.5 it is 2.5 long.
            const float k = lo.cross + w;
            const zcoord_tag to{lo.point.x - k * lo.dir.x, lo.point.y - k * lo.dir.y};
            appended = straight_piece(lo.point, to);
            itemlist_append(&se->chain, appended);
            negative_added = true;
        }
        if (axis && negative_added && se->chain != appended) {
            // The pieces before the appended line are traced again as one path
            // from the greatest to the least cross-position.
            zitemtree* tree = section_node_new("");
            int16_t counter = 0;
            for (zitem* it = se->chain; it != appended; it = it->link) {
                zitem* c = item_copy(it);
                c->link = nullptr;
                section_append_item_cur(c, &tree, &counter);
            }
            zcoord_tag target = lo.point;
            const float display = zdispfmt != nullptr ? zdispfmt->gap : 0.254f;
            zitem* path = section_path_follow(tree, hi.point, dir_angle(hi.point, lo.point), &target,
                                              PATH_KEEP_LEFT, display);
            itemtree_free(&tree);
            // Without a path the chain stays as it is. Otherwise the appended line is cut off
            // first, because freeing the old list would take it along, and is then attached to the
            // new path.
            if (path != nullptr) {
                zitem* old = se->chain;
                zitem* before = old;
                while (before->link != appended) before = before->link;
                before->link = nullptr;
                itemlist_free(&old);
                itemlist_append(&path, appended);
                se->chain = path;
            }
        }
        return;
    }
    zcoord_tag k = p;
    // A lone cut that ran along the crease's axis has its bar set back by 0.635, away from the
    // crease.
    if (mode == 0 && axis && count_before == 1) k = zcoord_tag{p.x - stub_back * u.x, p.y - stub_back * u.y};
    // The bar runs from the positive to the negative side, twice the width in all: with width 2 it
    // is 4 long.
    const zcoord_tag a{k.x + w * n.x, k.y + w * n.y};
    const zcoord_tag b{k.x - w * n.x, k.y - w * n.y};
    se->chain = straight_piece(a, b);
    if (mode == 0 && axis) se->axis = 1;
}

// Inserts a straight line from the previous item's end to the item's start.
void score_end_gap_close(zitem* chain, zitem* item)
{
    zitem* prev = list_find_prev(chain, item);
    // Nothing is inserted before the first item, or where the two ends already coincide.
    if (prev == nullptr) return;
    const zcoord_tag a = item_end_point_val(prev);
    const zcoord_tag b = item_start_point_val(item);
    if (point_same(&a, &b)) return;
    zitem* l = straight_piece(a, b);
    l->link = item;
    prev->link = l;
}

void score_end_uturn(zscoreend* se)
{
    zitem* first = se->chain;
    zitem* last = chain_last(first);
    se->uturn = 0;
    if (first == nullptr || first == last) return;
    zcoord_tag g1, g2;
    seg_start_dir(&seg_of(first), &g1);
    seg_end_dir(&seg_of(last), &g2);
    const zcoord_tag fe = item_end_point_val(first), ls = item_start_point_val(last);
    const zcoord_tag v{ls.x - fe.x, ls.y - fe.y};
    // The legs must run in nearly opposite directions, over about 161 degrees apart, with less
    // than 0.1 of sideways distance between them.
    if (!(vec_dot(g1, g2) < -0.95f && std::fabs(vec_cross(&g1, &v)) < 0.1f)) return;
    se->uturn = 1;
    // Two items are left as they are, more than three are not treated as a U-turn, and with
    // exactly three the middle one is replaced by a straight link.
    const int count = itemlist_count(first);
    if (count > 3) {
        se->uturn = 0;
        return;
    }
    if (count != 3) return;
    zitem* middle = first->link;
    zgeomline_tag& a = seg_of(first);
    zgeomline_tag& b = seg_of(last);
    zcoord_tag foot;
    float along = 0, off = 0;
    // The inner end of the shorter leg is moved level with that of the longer one, so the link
    // between them stands square to the shorter leg.
    if (b.length > a.length) {
        seg_project_point(&a, &b.start, &foot, &along, &off);
        a.end = foot;
    } else {
        seg_project_point(&b, &a.end, &foot, &along, &off);
        b.start = foot;
    }
    a.radius = b.radius = -1.0f;
    seg_recompute(&a);
    seg_recompute(&b);
    first->link = last;
    middle->link = nullptr;
    item_free(&middle);
    score_end_gap_close(first, last);
}

// The angle from one direction to the other in 0 to 2 pi; a signed result of -1.57 comes out as
// 4.71.
float polar_of(const zcoord_tag& a, const zcoord_tag& b)
{
    float ang = std::atan2(vec_cross(&a, &b), vec_dot(a, b));
    if (ang < 0.0f) ang += geom_2pi;
    return ang;
}

void item_move(zitem* it, const zcoord_tag& d)
{
    seg_translate(&seg_of(it), d);
}

// Fits an outline score end to the channel width. The first and last pieces are split at the
// crease feet, so that their inner ends lie on the creases; then either the two legs of a U-turn
// are spread apart, or a slanted end is moved aside by half the width and joined up again.
void score_end_fit_tool(const zchannelstage* r, zscoreend* se)
{
    const float t = r->channel_width;
    zitem* first = se->chain;
    if (first == nullptr) return;
    zcoord_tag foot;
    float along = 0, off = 0;
    seg_project_point(&seg_of(first), &se->near1, &foot, &along, &off);
    if (std::fabs(off) < geom_tol && along > geom_tol && along < seg_of(first).length - geom_tol)
        item_split_at(first, &foot);
    zitem* last = chain_last(se->chain);
    seg_project_point(&seg_of(last), &se->near2, &foot, &along, &off);
    if (std::fabs(off) < geom_tol && along > geom_tol && along < seg_of(last).length - geom_tol) {
        item_split_at(last, &foot);
        // After the split the second half is the new last piece, and it starts at the foot, as the
        // comparison with near2 below needs.
        last = last->link;
    }
    score_end_uturn(se);
    // The U-turn step can remove the middle piece and insert a link, so both ends of the chain are
    // looked up again.
    first = se->chain;
    last = chain_last(se->chain);
    zcoord_tag g, gl, u1, u2;
    seg_start_dir(&seg_of(first), &g);
    seg_end_dir(&seg_of(last), &gl);
    float d1 = 0, d2 = 0;
    point_unit_dir(&se->near1, &se->far1, &u1, &d1);
    point_unit_dir(&se->near2, &se->far2, &u2, &d2);
    zcoord_tag gend;
    seg_end_dir(&seg_of(first), &gend);
    const float a1 = polar_of(zcoord_tag{-gend.x, -gend.y}, u1);
    const float a2 = polar_of(gl, u2);
    // With a channel width of 2.27 this is 0.5: the legs move 0.5 to either side and their inner
    // ends 0.5 further on, which puts them 1 apart if they lay on one line.
    const float e = t * 0.5f - stub_back;
    const zcoord_tag n{-g.y, g.x};
    if (se->uturn && first != last && a1 > angle_80 && a2 > angle_80) {
        item_move(first, zcoord_tag{e * n.x, e * n.y});
        seg_of(first).end.x += e * g.x;
        seg_of(first).end.y += e * g.y;
        item_move(last, zcoord_tag{-e * n.x, -e * n.y});
        seg_of(last).start.x += e * g.x;
        seg_of(last).start.y += e * g.y;
        seg_of(first).radius = seg_of(last).radius = -1.0f;
        seg_recompute(&seg_of(first));
        seg_recompute(&seg_of(last));
        score_end_gap_close(se->chain, last);
    } else {
        // Between 55 and 85 degrees the first piece's end moves half the channel width square to
        // the crease. With the crease towards +y and a width of 2 it moves 1 towards -x; the last
        // piece's start below moves 1 towards +x.
        if (!se->uturn && a1 > angle_55 && a1 < angle_85) {
            const zcoord_tag fe = item_end_point_val(first);
            if (point_same(&fe, &se->near1)) {
                const zcoord_tag p{fe.x - t * 0.5f * u1.y, fe.y + t * 0.5f * u1.x};
                seg_move_end(1, &p, &seg_of(first));
                if (first->link != nullptr) score_end_gap_close(se->chain, first->link);
            }
        }
        if (!se->uturn && a2 > angle_55 && a2 < angle_85) {
            const zcoord_tag ls = item_start_point_val(last);
            if (point_same(&ls, &se->near2)) {
                const zcoord_tag p{ls.x + t * 0.5f * u2.y, ls.y - t * 0.5f * u2.x};
                seg_move_end(0, &p, &seg_of(last));
                score_end_gap_close(se->chain, last);
            }
        }
    }
    // Ends were moved directly above, so the derived values are brought up to date before the
    // tangent merge relies on them.
    for (zitem* it = se->chain; it != nullptr; it = it->link) item_seg_recompute(it);
    chain_join_tangent(se->chain, geom_tol, false);
}

// Closed sources start at a gap: pieces continuing the last one move to the
// end, each at most once.
void score_ends_rotate(zitem** pieces)
{
    const int count = itemlist_count(*pieces);
    // The count bounds the loop, because a closed outline lying wholly within reach would
    // otherwise go round endlessly. With C ending where A starts, A B C becomes B C A, and the
    // test is repeated for B.
    for (int moved = 0; moved < count && (*pieces)->link != nullptr; ++moved) {
        zitem* last = chain_last(*pieces);
        const zcoord_tag s = item_start_point_val(*pieces), e = item_end_point_val(last);
        if (!(point_dist(s.x, s.y, e.x, e.y) < join_cut)) break;
        zitem* first = *pieces;
        *pieces = first->link;
        first->link = nullptr;
        last->link = first;
    }
}

}  // namespace

// Cuts a copy of the source at the crease stadiums, keeps what is inside, joins nearby pieces into
// score ends, looks up their creases and then widens (both modes) and fits (mode 1). The caller
// frees the result with score_ends_free. Its base and crease pointers refer to items of the source
// and of the crease section, which must outlive it.
void score_ends_build(zdoc_tag* doc, zchannelstage* r, int mode, const zitem* source, zscoreend** out)
{
    *out = nullptr;
    // One distance serves twice: as the largest gap bridged within a score end and as the reach of
    // the crease search.
    const float d = mode == 0 ? join_cut : join_outline;
    zcreasebox* boxes = nullptr;
    {
        zscandata* scan = nullptr;
        scan_start_section(doc, r->creases, nullptr, geom_tol, xform_identity, &scan);
        zitem* c = nullptr;
        while (scan != nullptr && scan_next(&scan, &c)) {
            if (c == nullptr) continue;
            if (c->kind == TLINE) channel_box_add(&seg_of(c), r->crease_margin, &boxes);
            else if (c->kind == TSECTION || c->kind == TNULL) item_free(&c);
        }
        if (scan != nullptr) scan_end(&scan);
    }
    zitem* pieces = itemlist_copy(source);
    items_split_by_boxes(boxes, r->crease_margin, true, &pieces);
    channel_box_list_free(&boxes);
    if (pieces == nullptr) return;
    score_ends_rotate(&pieces);
    itemlist_fill_type_pointage(pieces, 3, 40);

    // Group the pieces into score ends.
    zscoreend* head = nullptr;
    zscoreend** tail = &head;
    zscoreend* cur = nullptr;
    zitem* it = pieces;
    while (it != nullptr) {
        zitem* next = it->link;
        it->link = nullptr;
        const zcoord_tag s = item_start_point_val(it);
        // Smaller gaps are bridged by a straight piece, and those within the tolerance need none.
        // A gap of 0.5 is joined in both modes, while one of 1 starts a new score end in mode 0
        // but is still joined in mode 1.
        if (cur != nullptr && point_dist(s.x, s.y, cur->end.x, cur->end.y) < d) {
            if (point_dist(s.x, s.y, cur->end.x, cur->end.y) > geom_tol) itemlist_append(&cur->chain, straight_piece(cur->end, s));
            itemlist_append(&cur->chain, it);
        } else {
            cur = static_cast<zscoreend*>(std::calloc(1, sizeof(zscoreend)));
            cur->chain = it;
            cur->start = s;
            *tail = cur;
            tail = &cur->next;
        }
        cur->end = item_end_point_val(it);
        it = next;
    }
    // Score ends without a crease in reach go.
    for (zscoreend** p = &head; *p != nullptr;) {
        zscoreend* se = *p;
        if (!score_end_find_crease(doc, r->creases, d, mode, se)) {
            *p = se->next;
            itemlist_free(&se->chain);
            std::free(se);
            continue;
        }
        // Until now base points to a chain item, which widening may free, so it is exchanged here
        // for the source item underneath.
        se->base = score_end_source_item(source, seg_of(se->base));
        ends_from_chain(se);
        p = &se->next;
    }
    if (mode == 1 && head != nullptr) {
        // Starting with the last score end as the previous one closes the ring, so last and first
        // are compared too. With tool width 2, neighbours closer than 7 both lose the flag and are
        // not widened. A lone score end is compared with itself.
        zscoreend* prev = head;
        while (prev->next != nullptr) prev = prev->next;
        for (zscoreend* se = head; se != nullptr; se = se->next) {
            if (point_dist(prev->end.x, prev->end.y, se->start.x, se->start.y) < end_spacing * r->tool4_width) {
                prev->single = 0;
                se->single = 0;
            }
            prev = se;
        }
    }
    for (zscoreend* se = head; se != nullptr; se = se->next) {
        if (se->single) score_end_widen(r, se, mode);
        // Widening can put new items in the chain, so type and pointage are set again before the
        // merge.
        itemlist_fill_type_pointage(se->chain, 3, 40);
        chain_join_tangent(se->chain, geom_tol, false);
        if (mode == 1) score_end_fit_tool(r, se);
        ends_from_chain(se);
    }
    *out = head;
}

// Frees the score ends and their chains but not the creases or base items, which belong to other
// lists. A null list is accepted, and the caller's pointer is cleared.
void score_ends_free(zscoreend** list)
{
    zscoreend* head = *list;
    zscoreend* se = head;
    while (se != nullptr) {
        zscoreend* next = se->next;
        itemlist_free(&se->chain);
        std::free(se);
        // A list linked back to its head would be freed a second time, so the loop reports it and
        // stops.
        if (next == head) {
            console_write_line("Internal error - DELSCOREENDS");
            break;
        }
        se = next;
    }
    *list = nullptr;
}
