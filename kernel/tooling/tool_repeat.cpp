// Automatic repetition of stripping tools over the places of a layout sheet
// where the same hole shape or the same stretch of fixed board edge recurs.

#include "kernel/tooling/tool_repeat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/tooling/tool_sections.h"
#include "kernel/tooling/waste_region.h"
#include "kernel/tooling/waste_regions.h"

namespace {

// Points, lengths and boxes closer than this count as equal. Finding repeated places uses the
// coarser EDGE_MATCH and WIDTH_MATCH, so changing this value alone does not change how strictly
// places are matched.
constexpr float SAME = 0.005f;
constexpr float BOARD_NEAR = 3.0f;
constexpr float EDGE_MATCH = 0.02f;
// A carrier run joins a piece of edge only if its nearer end lies within this distance of the
// piece.
constexpr float CARRIER_REACH = 8.0f;
constexpr float REGION_CLOSE = 8.0f;
constexpr float WIDTH_MATCH = 0.04f;
// The stretch compared along a fixed edge reaches at least this far past both ends of the matched
// item, even when the tool is smaller than the item.
constexpr float STRETCH_MIN = 0.2f;
// Limit on the section path text in tool_section_repeat, tested separately from the size of the
// buffer that holds the path.
constexpr int PATH_TEXT_MAX = 131;
// Highest line number given to a new section; it is also the largest signed 16-bit value.
constexpr int LINE_MAX = 32767;
constexpr int16_t MOD_INSIDE = 180;
constexpr int16_t MOD_OUTSIDE = 181;
constexpr int16_t PUSHER_CLEARANCE = 190;
constexpr int16_t ALIGNMENT = 203;
constexpr int16_t LOWER_EDGE = 175;
constexpr int16_t LOWER_HOLE = 176;

// Free list of released positions, linked through their next field. toolpos_list_free fills it and
// toolpos_new drains it before allocating.
ztoolpos* pool = nullptr;

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

zcoord_tag map(const ztransform_tag& t, const zcoord_tag& p)
{
    return zcoord_tag{t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty};
}

// With a null or empty list the result is just what extent_init leaves, so callers that take a
// centre or a size from it should have items.
zsize_tag list_box(const zitem* list)
{
    zsize_tag b{};
    extent_init(&b);
    if (list)
        itemlist_extent(const_cast<zitem*>(list), &b);
    return b;
}

// Splits the list by moving nodes, not copying them: matching items are returned, the rest go back
// into *list. Both lists then belong to the caller and must be freed separately.
zitem* take_typed(zitem** list, int16_t type)
{
    zitem* taken = nullptr;
    zitem* kept = nullptr;
    while (*list) {
        zitem* it = *list;
        *list = it->link;
        it->link = nullptr;
        itemlist_append(it->type == type ? &taken : &kept, it);
    }
    *list = kept;
    return taken;
}

// Unlike take_typed this leaves the list untouched and returns copies, which the caller frees.
// Each copy is unlinked before it is appended, so it cannot drag along the rest of the source
// list.
zitem* copy_typed(const zitem* list, bool (*keep)(int16_t))
{
    zitem* out = nullptr;
    for (const zitem* it = list; it; it = it->link)
        if (keep(it->type)) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append(&out, c);
        }
    return out;
}

// Callers use this to probe for sections that may not exist, so the message code is cleared
// whether or not the path resolves. A null result is the only sign of failure, and any message
// pending before the call is lost too.
zitemtree* resolve(zdoc_tag* doc, const char* path)
{
    zitemref r{};
    zitemtree* s = doc_path_resolve(doc, path, &r) ? r.section : nullptr;
    msgcode_clear();
    return s;
}

// The section's curve items of the type as one counter-clockwise chain
// (the longest connected run), beziers as arcs.
zitem* section_chain_of_type(zdoc_tag* doc, zitemtree* section, int16_t type)
{
    zitem* all = section_curve_list(section);
    zitem* typed = take_typed(&all, type);
    itemlist_free(&all);
    if (!typed)
        return nullptr;
    itemlist_beziers_to_arcs(doc, &typed);
    std::vector<zitem*> chains = items_follow_chains(typed);
    zitem* best = nullptr;
    // Only one run survives. On equal lengths the earlier one stays, and the losers are freed here
    // because items_follow_chains hands over separate lists. The caller owns the result.
    for (zitem* c : chains) {
        if (!best || itemlist_length(c) > itemlist_length(best)) {
            itemlist_free(&best);
            best = c;
        } else {
            itemlist_free(&c);
        }
    }
    // The counter-clockwise sense is relied on later: q1 to q2 follows the edge in this direction,
    // and edge_reference_piece reads left of that line as the inner side.
    if (best && path_signed_area(best) < 0.0)
        chain_reverse(&best);
    return best;
}

// The transform taking reference item ends (a to b) onto the target's (s to
// e) under the mirror variant.
bool edge_variant_xform(const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& s, const zcoord_tag& e,
                        int variant, ztransform_tag* out)
{
    ztransform_tag v{};
    xform_mirror_code(variant, &v);
    const zcoord_tag va = map(v, a), vb = map(v, b);
    // The turn is measured after mirroring, between the chord directions of the mirrored reference
    // and of the target. Mirroring first and rotating second keeps the variant's handedness.
    const float ang = std::atan2(e.y - s.y, e.x - s.x) - std::atan2(vb.y - va.y, vb.x - va.x);
    ztransform_tag rot{};
    xform_rotation(ang, &rot);
    ztransform_tag t{};
    xform_compose(v, rot, &t);
    // The shift puts a exactly on s. As the chords already point the same way, the final test on b
    // only catches a difference in chord length; whether the items have the same shape is left to
    // the later chain comparison.
    const zcoord_tag ta = map(t, a);
    t.tx += s.x - ta.x;
    t.ty += s.y - ta.y;
    *out = t;
    return dist(map(t, b), e) <= EDGE_MATCH;
}

int mirror_code(int variant)
{
    return variant;   // 1 the x axis mirrored, 2 the y axis, 3 both
}

// Lets alignment items through and nothing else; modifier types are rejected.
bool mod_or_align(int16_t t)
{
    return t == ALIGNMENT;
}

bool is_clearance(int16_t t)
{
    return t == PUSHER_CLEARANCE;
}

bool is_cut(int16_t t)
{
    return t == 1;
}

// Finds the item by pointer, not by geometry, so it must be a node of this very chain. A copy is
// never met, and the result is then the length of the whole chain.
float chain_length_until(const zitem* chain, const zitem* item)
{
    float d = 0.0f;
    for (const zitem* it = chain; it && it != item; it = it->link)
        d += item_length(it);
    return d;
}

}  // namespace

// A recycled entry still holds its old values, so it is reset in full before the defaults go in.
// Callers get an identity transform, a count of 1 and no successor.
ztoolpos* toolpos_new()
{
    ztoolpos* p = pool;
    if (p)
        pool = p->next;
    else
        p = new ztoolpos;
    *p = ztoolpos{};
    p->xform = xform_identity;
    p->count = 1;
    return p;
}

// Releases the section each entry owns and parks the entry in the pool, leaving *list null. It
// follows next, so passing a single entry is right only while that entry is not linked to others.
void toolpos_list_free(ztoolpos** list)
{
    while (*list) {
        ztoolpos* p = *list;
        *list = p->next;
        itemtree_free(&p->section);
        p->next = pool;
        pool = p;
    }
}

// True when the curves include at least one modifier item and otherwise only alignment items. One
// curve of another type settles it as false, items that are not curves are ignored, and a list
// with alignment alone is no modifier.
bool tool_is_modifier(const zitem* items)
{
    bool modifier = false;
    for (const zitem* it = items; it; it = it->link) {
        if (!item_is_curve(it))
            continue;
        if (it->type == MOD_INSIDE || it->type == MOD_OUTSIDE)
            modifier = true;
        else if (it->type != ALIGNMENT)
            return false;
    }
    return modifier;
}

// Returns the existing section or creates it as a child of :FSTRIP. Null means that :FSTRIP is
// missing or that its line numbers are used up; only the second case sets a message.
zitemtree* fstrip_mod_section(zdoc_tag* doc)
{
    zitemtree* fstrip = resolve(doc, ":FSTRIP");
    if (!fstrip)
        return nullptr;
    if (zitemtree* mod = resolve(doc, ":FSTRIP:MOD"))
        return mod;
    // The new section goes 100 lines after the last one: with a last line of 400 it gets 500. A
    // last line above 32667 leaves no room.
    const int line = itemtree_last_line(fstrip) + 100;
    if (line > LINE_MAX) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    zitemtree* mod = itemtree_node_new();
    section_name_insert(mod, "MOD", line, fstrip);
    mod->header->sclass = 1000;
    change_note_new_node(doc, mod);
    return mod;
}

// Takes the middle and end-to-end direction of an alignment run as the tool's frame. Without any
// run the frame is the centre of the items' box with angle 0.
void tool_frame_from_alignment(const zitem* alignment, const zitem* items, zcoord_tag* origin, float* angle)
{
    *angle = 0.0f;
    std::vector<zitem*> runs = items_follow_chains(itemlist_copy(alignment));
    bool have = false;
    zcoord_tag dir{1.0f, 0.0f};
    for (zitem* run : runs) {
        zcoord_tag mid{}, s{}, e{};
        chain_point_at(run, itemlist_length(run) / 2.0f, &mid);
        chain_end_points(run, &s, &e);
        const float len = dist(s, e);
        // A closed or very short run has no usable chord, so it gets the x direction instead of a
        // division by almost zero.
        const zcoord_tag d = len > SAME ? zcoord_tag{(e.x - s.x) / len, (e.y - s.y) / len} : zcoord_tag{1.0f, 0.0f};
        // A later run replaces the current one when it lies to its right.
        const zcoord_tag left{-dir.y, dir.x};
        if (!have || (mid.x - origin->x) * left.x + (mid.y - origin->y) * left.y < 0.0f) {
            *origin = mid;
            dir = d;
            have = true;
        }
        itemlist_free(&run);
    }
    if (have) {
        *angle = std::atan2(dir.y, dir.x);
        return;
    }
    const zsize_tag b = list_box(items);
    *origin = zcoord_tag{(b.xmin + b.xmax) / 2.0f, (b.ymin + b.ymax) / 2.0f};
}

// Builds the reflection in the line through m and q and asks whether it maps the shape onto
// itself. The transform is written before the comparison, so *reflection may have changed even
// when the result is false; only q too close to m leaves it alone.
bool shape_mirror_test(const zcoord_tag* m, const zcoord_tag* q, const zitem* shape, ztransform_tag* reflection)
{
    const float len = dist(*m, *q);
    if (len <= SAME)
        return false;
    const float u = (q->x - m->x) / len, v = (q->y - m->y) / len;
    ztransform_tag t = xform_identity;
    t.a = u * u - v * v;
    t.b = 2.0f * u * v;
    t.c = 2.0f * u * v;
    t.d = v * v - u * u;
    t.tx = m->x - (t.a * m->x + t.b * m->y);
    t.ty = m->y - (t.c * m->x + t.d * m->y);
    *reflection = t;
    // A circle encloses the largest area for its perimeter, so a ratio near 1 identifies one and
    // any axis through its centre will do. With radius 10 the perimeter 62.83 gives 314.16, equal
    // to the area; a square of side 10 gives 127.3 against an area of 100 and goes on to the shape
    // comparison.
    const double perimeter = itemlist_length(shape);
    const double area = std::fabs(path_signed_area(shape));
    if (perimeter > 0.0 && area >= 0.998 * perimeter * perimeter / (4.0 * M_PI))
        return true;
    return chain_same_shape_xform(shape, &t, shape);
}

// Looks for a mirror axis of the pusher clearance through the centre of its box. The candidates
// are the start and middle of each clearance item, since an axis of a symmetric outline crosses it
// at a corner or at the middle of an item.
bool tool_mirror_axis(const zitem* items, ztransform_tag* axis)
{
    zitem* clearance = copy_typed(items, is_clearance);
    if (!clearance)
        return false;
    const zsize_tag b = list_box(clearance);
    const zcoord_tag m{(b.xmin + b.xmax) / 2.0f, (b.ymin + b.ymax) / 2.0f};
    std::vector<zcoord_tag> tries;
    for (const zitem* it = clearance; it; it = it->link) {
        tries.push_back(item_start_point_val(it));
        zcoord_tag mid{};
        chain_point_at(it, item_length(it) / 2.0f, &mid);   // the chain of one item is its first
        tries.push_back(mid);
    }
    float best = 0.0f;
    bool found = false;
    zcoord_tag axis_point{};
    for (const zcoord_tag& q : tries) {
        ztransform_tag t{};
        // Only candidates farther from the centre than the best so far are tested, so the farthest
        // one that passes defines the axis. The first of several equally far points wins.
        if (dist(q, m) > best && shape_mirror_test(&m, &q, clearance, &t)) {
            best = dist(q, m);
            *axis = t;
            axis_point = q;
            found = true;
        }
    }
    if (found) {
        zitem* align = copy_typed(items, mod_or_align);
        std::vector<zitem*> runs = items_follow_chains(align);
        // The correction needs one clear direction, so with several alignment runs or none the
        // axis found above stands.
        if (runs.size() == 1) {
            zcoord_tag s{}, e{};
            chain_end_points(runs[0], &s, &e);
            // lx cannot be zero here: shape_mirror_test has already refused any q within SAME of
            // m.
            const float la = dist(s, e), lx = dist(axis_point, m);
            if (la > SAME && !point_same(&s, &e)) {
                // An axis through M has no sense of its own (Q may lie on
                // either side of M, whichever item start or middle was tried
                // first), so the angle with the alignment run is taken both
                // ways: a signed test would let the drawing order of the
                // clearance decide whether the right-angle axis is tried.
                const float dot = ((e.x - s.x) * (axis_point.x - m.x) + (e.y - s.y) * (axis_point.y - m.y)) / (la * lx);
                // Above 0.5 the axis is less than 60 degrees from the alignment run. The line at a
                // right angle to it through the same centre is then tried instead, and it must
                // pass the symmetry test itself; if it does not, no axis is reported.
                if (std::fabs(dot) > 0.5f) {
                    const zcoord_tag q{m.x - (axis_point.y - m.y), m.y + (axis_point.x - m.x)};
                    found = shape_mirror_test(&m, &q, clearance, axis);
                }
            }
        }
        for (zitem* r : runs)
            itemlist_free(&r);
    }
    itemlist_free(&clearance);
    return found;
}

// Finds what the tool works on. A stripped-in hole gives its chain and sets *hole; otherwise the
// fixed board edge is returned with *hole null. The caller frees the chain but not the section.
// Holes are searched first, so a hole within reach wins over the edge.
zitem* board_hole_near_point(zdoc_tag* doc, const zcoord_tag* point, float distance, zitemtree** hole)
{
    *hole = nullptr;
    if (zitemtree* stripin = resolve(doc, ":FSTRIP:STRIPIN")) {
        std::vector<zitemtree*> entries;
        section_entries(stripin, true, &entries);
        zitemtree* inside = nullptr;
        zitemtree* nearest = nullptr;
        // Starting from the allowed distance makes it an exclusive limit: a hole exactly that far
        // away is not taken.
        float near_d = distance;
        for (zitemtree* e : entries) {
            if (!e->header)
                continue;
            // The box grown by the distance cheaply rules out far holes before their curves are
            // listed and measured.
            const zsize_tag& b = e->extent;
            if (point->x < b.xmin - distance || point->x > b.xmax + distance || point->y < b.ymin - distance
                || point->y > b.ymax + distance)
                continue;
            const int16_t where = itemtree_locate_point_tol(point, e, SAME);
            if ((where == LOCATE_INSIDE || where == LOCATE_ON) && !inside)
                inside = e;
            zitem* all = section_curve_list(e);
            zitem* holes = take_typed(&all, LOWER_HOLE);
            const float d = itemlist_min_dist(point, holes);
            itemlist_free(&all);
            itemlist_free(&holes);
            if (d < near_d) {
                near_d = d;
                nearest = e;
            }
        }
        msgcode_clear();
        // A hole containing the point wins over one whose outline is merely closer. With several
        // containing it, the first entry is used.
        if (zitemtree* h = inside ? inside : nearest) {
            *hole = h;
            return section_chain_of_type(doc, h, LOWER_HOLE);
        }
    }
    zitemtree* fixed = resolve(doc, ":FSTRIP:STRIPOUT:DIE:FIXED");
    if (!fixed)
        return nullptr;
    zitem* edge = section_chain_of_type(doc, fixed, LOWER_EDGE);
    if (!edge)
        return nullptr;
    // The point location works on a section tree, so a copy of the edge is wrapped in a temporary
    // one. The tree's nodes and the copied items are released separately.
    zitemtree* t = nullptr;
    zitem* probe = itemlist_copy(edge);
    chain_to_temp_tree(probe, &t);
    const int16_t where = itemtree_locate_point_tol(point, t, SAME);
    itemtree_free_nodes(&t);
    itemlist_free(&probe);
    msgcode_clear();
    // A point outside the fixed outline is accepted at any distance; one inside it must lie within
    // the given distance of the edge.
    if (itemlist_min_dist(point, edge) <= distance || where == LOCATE_OUTSIDE)
        return edge;
    itemlist_free(&edge);
    return nullptr;
}

// Returns a node of the chain itself, not a copy, so that callers can pass it to
// chain_length_until. *along is the distance from the chain's start to the foot point on the
// chosen item; neither output is written for an empty chain.
const zitem* chain_item_nearest(const zitem* chain, const zcoord_tag* point, zcoord_tag* foot, float* along)
{
    const zitem* first = nullptr;
    const zitem* second = nullptr;
    float d1 = 1e20f, d2 = 1e20f;
    for (const zitem* it = chain; it; it = it->link) {
        const float d = item_abs_dist(point, it);
        if (d < d1) {
            second = first;
            d2 = d1;
            first = it;
            d1 = d;
        } else if (d < d2) {
            second = it;
            d2 = d;
        }
    }
    if (!first)
        return nullptr;
    const zitem* pick = first;
    if (second) {
        const float l1 = item_length(first), l2 = item_length(second);
        // A shorter item only slightly farther away is preferred to a long one, as it marks a
        // place better. With lengths 20 and 6 the margin is min(5, 7) = 5, so the short item wins
        // at distances 1 and 4 but not at 1 and 7.
        if (l1 > l2 && d2 - d1 < std::min(5.0f, (l1 - l2) / 2.0f))
            pick = second;
    }
    zitem* single = item_copy(pick);
    single->link = nullptr;
    float fraction = 0.0f;
    itemlist_nearest_item(single, point, &fraction, foot);
    *along = chain_length_until(chain, pick) + fraction * item_length(single);
    item_free(&single);
    return pick;
}

// Cuts out the part of the edge around q1 and q2 and adds the carrier items that attach to it. Two
// places are alike when these pieces match, so the reference and every candidate must be built by
// this same function. The caller owns the result.
zitem* edge_reference_piece(const zitem* carriers, const zitem* chain, const zcoord_tag* q1, const zcoord_tag* q2)
{
    zitem* edge = itemlist_copy(chain);
    chain_join_tangent(edge, SAME, false);
    const float total = itemlist_length(edge);
    zcoord_tag f{};
    float a1 = 0.0f, a2 = 0.0f;
    chain_nearest_point(edge, q1, &f, &a1);
    chain_nearest_point(edge, q2, &f, &a2);
    // Finds the middle of the stretch from q1 forward to q2. With a total of 100, a1 = 95 and a2 =
    // 15 the plain mean is 55; half a turn more gives 105, which folds back to 5, midway along the
    // 20 units across the start.
    float half = (a1 + a2) / 2.0f;
    if (a2 < a1)
        half += total / 2.0f;   // the stretch wraps past the chain's start
    if (half > total)
        half -= total;
    zcoord_tag p{};
    chain_point_at(edge, half, &p);
    const zcoord_tag m{(q1->x + q2->x) / 2.0f, (q1->y + q2->y) / 2.0f};
    const zcoord_tag u{q2->x - q1->x, q2->y - q1->y}, w{p.x - m.x, p.y - m.y};
    zcoord_tag c = p;
    // If the edge bulges to the left of the line from q1 to q2, the circle is centred on the
    // centroid of the three points instead of on the edge's middle point. The radius then reaches
    // the farther of q1 and q2, so both lie within the circle.
    if (u.x * w.y - u.y * w.x > 0.001f)
        c = zcoord_tag{(q1->x + q2->x + p.x) / 3.0f, (q1->y + q2->y + p.y) / 3.0f};
    const float r = std::max(dist(c, *q1), dist(c, *q2));
    zitem* circle = item_new_circle(1, c.x, c.y, 2.0f * r);
    items_clip_by_chain_regions(circle, 0, 0, &edge);
    item_free(&circle);
    // The edge items are marked as cuts because pieces_overlap looks at nothing else. The carriers
    // appended below keep their own types and so never cause an overlap.
    for (zitem* it = edge; it; it = it->link)
        it->type = 1;
    std::vector<zitem*> runs = items_follow_chains(itemlist_copy(carriers));
    for (zitem* run : runs) {
        zcoord_tag s{}, e{};
        chain_end_points(run, &s, &e);
        const float ds = edge ? itemlist_min_dist(&s, edge) : 1e20f;
        const float de = edge ? itemlist_min_dist(&e, edge) : 1e20f;
        // A run whose two ends are equally far from the piece has no attaching end and is skipped,
        // as is one that ends out of reach.
        if (std::fabs(ds - de) <= SAME || std::min(ds, de) > CARRIER_REACH) {
            itemlist_free(&run);
            continue;
        }
        zitem* near = nullptr;
        // Only the item at the attaching end is added, not the whole run. When that is the last
        // item it is reversed, so every added item starts at the edge and pieces compare in a
        // consistent direction.
        if (ds < de) {
            near = item_copy(run);
        } else {
            zitem* last = run;
            while (last->link)
                last = last->link;
            near = item_copy(last);
            near->link = nullptr;
            chain_reverse(&near);
        }
        near->link = nullptr;
        itemlist_append(&edge, near);
        itemlist_free(&run);
    }
    return edge;
}

// Detects overlap through the ends of b's cut items that fall inside a cut item of a. Pieces that
// merely touch end to end do not count.
bool pieces_overlap(const zitem* a, const zitem* b)
{
    float worst = 0.0f;
    for (const zitem* x = a; x; x = x->link) {
        if (!is_cut(x->type))
            continue;
        zitem* single = item_copy(x);
        single->link = nullptr;
        const float len = item_length(x);
        for (const zitem* y = b; y; y = y->link) {
            if (!is_cut(y->type))
                continue;
            zcoord_tag ends[2];
            item_end_points(y, &ends[0], &ends[1]);
            for (const zcoord_tag& p : ends) {
                float fraction = 0.0f;
                zcoord_tag foot{};
                itemlist_nearest_item(single, &p, &fraction, &foot);
                if (dist(foot, p) > EDGE_MATCH)
                    continue;
                // The depth is the distance to the nearer end of the item. A foot at 0.3 of a
                // length of 10 gives min(3, 7) = 3 and counts as overlap, while a shared end point
                // gives 0.
                const float d = fraction * len;
                worst = std::max(worst, std::min(d, len - d));
            }
        }
        item_free(&single);
    }
    return worst > EDGE_MATCH;
}

// Shrinks a copy of the chain in steps of 1, at most five times, before asking for an interior
// point, which keeps the point away from the outline where the shape allows it.
void chain_interior_ref_point(const zitem* chain, zcoord_tag* point)
{
    zitem* cur = itemlist_copy(chain);
    const double area0 = std::fabs(path_signed_area(cur));
    for (int i = 0; i < 5 && cur; ++i) {
        // Inwards is the side that makes the area smaller.
        zitem* a = chain_offset(1.0f, 0, false, cur);
        if (a && std::fabs(path_signed_area(a)) > area0) {
            itemlist_free(&a);
            a = chain_offset(-1.0f, 0, false, cur);
        }
        // A step that fails or loses more than 30 percent of the length is dropped and the
        // previous chain is used. A circle of radius 3 would shrink to two thirds of its length,
        // so it stays as it is.
        if (!a || itemlist_length(a) < 0.7f * itemlist_length(cur)) {
            itemlist_free(&a);
            break;
        }
        itemlist_free(&cur);
        cur = a;
    }
    msgcode_clear();
    chain_interior_point(cur ? cur : chain, point);
    itemlist_free(&cur);
}

// Tests the start points of the items in the chain with the smaller box against the other chain,
// so a large outline is not judged by parts far away from the small one.
bool chains_mostly_close(const zitem* a, const zitem* b, float distance)
{
    const zsize_tag ba = list_box(a), bb = list_box(b);
    const bool a_small = (ba.xmax - ba.xmin) + (ba.ymax - ba.ymin) <= (bb.xmax - bb.xmin) + (bb.ymax - bb.ymin);
    const zitem* walk = a_small ? a : b;
    const zitem* other = a_small ? b : a;
    int far = 0, near = 0;
    for (const zitem* it = walk; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        if (itemlist_min_dist(&s, other) > distance)
            ++far;
        else
            ++near;
    }
    // A strict majority is needed: two near and two far starts give false, and so does an empty
    // chain.
    return far < near;
}

// A missing chain counts as no difference, so true always means that two real boxes were compared.
bool chain_boxes_differ(const zitem* a, const zitem* b)
{
    if (!a || !b)
        return false;
    const zsize_tag ba = list_box(a), bb = list_box(b);
    return std::fabs(ba.xmin - bb.xmin) > SAME || std::fabs(ba.xmax - bb.xmax) > SAME
           || std::fabs(ba.ymin - bb.ymin) > SAME || std::fabs(ba.ymax - bb.ymax) > SAME;
}

// Tries to lay the reference item on every item of the edge, then keeps the places where the
// surrounding edge and carriers match as well. The caller frees the returned list, which is never
// empty.
ztoolpos* repeat_positions_edge(zdoc_tag* doc, const zitem* edge, const zitem* item, const zcoord_tag* q1,
                                const zcoord_tag* q2, int count)
{
    // The count limits the mirror variants, not the number of places: 1 or less tries only variant
    // 0, 2 adds variant 1, and 3 or more tries all four.
    const int variants = count < 3 ? std::max(count, 1) : 4;
    zcoord_tag rs{}, re{};
    item_end_points(item, &rs, &re);
    const float e = dist(rs, re);
    zitem* carriers = nullptr;
    if (zitemtree* strip = resolve(doc, ":STRIP")) {
        zitem* all = section_curve_list(strip);
        for (int16_t t : {93, 94, 96})
            itemlist_concat(take_typed(&all, t), &carriers);
        itemlist_free(&all);
    }
    if (zitemtree* geom = resolve(doc, ":FSTRIP:STRIPOUT:DIE:GEOM")) {
        zitem* all = section_curve_list(geom);
        itemlist_concat(take_typed(&all, MOD_INSIDE), &carriers);
        itemlist_free(&all);
    }
    zitem* ref = edge_reference_piece(carriers, edge, q1, q2);

    std::vector<ztoolpos*> found;
    int16_t number = 0;
    for (const zitem* o = edge; o; o = o->link) {
        // The position of the item along the edge, counted from 1, is kept in the entry's count.
        // Below it tells whether two entries sit on the same item, and 0 is free to mark a dropped
        // entry.
        ++number;
        zcoord_tag os{}, oe{};
        item_end_points(o, &os, &oe);
        if (std::fabs(dist(os, oe) - e) > EDGE_MATCH)
            continue;
        for (int v = 0; v < variants; ++v) {
            // Mirroring in a single axis reverses the direction of travel, so the reference's end
            // must land on the target's start to keep the edge on the same side. Mirroring in both
            // axes is a half turn and keeps the order.
            const bool from_end = v == 1 || v == 2;
            ztransform_tag t{};
            if (!edge_variant_xform(from_end ? re : rs, from_end ? rs : re, os, oe, v, &t))
                continue;
            ztoolpos* p = toolpos_new();
            p->xform = t;
            p->count = number;
            p->variant = static_cast<int16_t>(v);
            found.push_back(p);
        }
    }
    // Each place must show the same piece of edge and carriers.
    std::vector<ztoolpos*> kept;
    std::vector<zitem*> mapped;
    for (ztoolpos* p : found) {
        // A mirrored place runs backwards along the edge, so the mapped points are swapped to go
        // forward again. Otherwise edge_reference_piece would take the stretch the other way round
        // the outline.
        zcoord_tag a = map(p->xform, *q1), b = map(p->xform, *q2);
        if (xform_is_mirrored(&p->xform))
            std::swap(a, b);
        zitem* piece = edge_reference_piece(carriers, edge, &a, &b);
        const bool same = chain_match_xform(ref, &p->xform, piece);
        // The variants of one item come one after another, so looking at the last kept entry is
        // enough. The lowest matching variant is the one that stays.
        const bool repeat = !kept.empty() && kept.back()->count == p->count;
        // A place other than the original whose piece overlaps the reference would put a second
        // tool on top of the first.
        const bool self = !xform_is_identity_tol(&p->xform) && pieces_overlap(piece, ref);
        if (same && !repeat && !self) {
            kept.push_back(p);
            zitem* m = itemlist_copy(ref);
            itemlist_transform(&p->xform, m);
            mapped.push_back(m);
        } else {
            toolpos_list_free(&p);
        }
        itemlist_free(&piece);
    }
    // Of two places whose pieces overlap the more mirrored one goes (the later on a tie).
    for (size_t i = 0; i < kept.size(); ++i)
        for (size_t j = i + 1; j < kept.size(); ++j) {
            // A count of 0 marks a dropped entry. It takes no part in later pairs, so it cannot
            // push out another place.
            if (kept[i]->count < 1 || kept[j]->count < 1 || !pieces_overlap(mapped[i], mapped[j]))
                continue;
            if (mirror_code(kept[i]->variant) > mirror_code(kept[j]->variant))
                kept[i]->count = 0;
            else
                kept[j]->count = 0;
        }
    ztoolpos* list = nullptr;
    ztoolpos** tail = &list;
    for (size_t i = 0; i < kept.size(); ++i) {
        itemlist_free(&mapped[i]);
        if (kept[i]->count < 1) {
            // A dropped entry has not been linked yet, so this frees that one alone.
            toolpos_list_free(&kept[i]);
            continue;
        }
        *tail = kept[i];
        tail = &kept[i]->next;
    }
    itemlist_free(&ref);
    itemlist_free(&carriers);
    // A single identity entry stands for the tool's own place when nothing else is left;
    // tool_section_repeat skips it.
    if (!list)
        list = toolpos_new();
    return list;
}

// Finds the waste region around the tool's hole, then the other regions of the same shape. Each
// entry carries the transform, the moved tool box and a hole outline as its own section. Null
// means that the hole could not be tied to a region or that there are fewer than two regions.
ztoolpos* repeat_positions_holes(zdoc_tag* doc, zitemtree* hole, const zsize_tag* tool_box, int count)
{
    const int variants = count < 3 ? std::max(count, 1) : 4;
    float ioff = 0.0f;
    var_get_real(doc, "FSTR.IOFF", &ioff);
    msgcode_clear();
    // A value that is not finite would spoil every offset outline, so it falls back to no offset.
    // The rest is scaled by the document's unit.
    if (!std::isfinite(ioff))
        ioff = 0.0f;
    ioff *= doc->unit;
    zitem* hole_items = section_curve_list(hole);
    zcoord_tag ref_point{};
    chain_interior_ref_point(hole_items, &ref_point);

    zwasteregion* regions = region_build(doc, 2, 0.0f, 0);
    if (wasteregion_list_count(regions) < 2) {
        wasteregion_list_free(&regions);
        itemlist_free(&hole_items);
        return nullptr;
    }
    zwasteregion* under = nullptr;
    double under_area = 0.0;
    for (zwasteregion* r = regions; r; r = r->next) {
        // Closing gaps can change the outline, so the box is measured again; the widths and
        // centres compared below come from it.
        chain_close_gaps(r->outline);
        r->box = list_box(r->outline);
        if (r->state < WASTE_ENCLOSED || r->state > WASTE_ALTERNATE)
            continue;
        zitemtree* t = nullptr;
        zitem* probe = itemlist_copy(r->outline);
        chain_to_temp_tree(probe, &t);
        const int16_t where = itemtree_locate_point_tol(&ref_point, t, SAME);
        itemtree_free_nodes(&t);
        itemlist_free(&probe);
        const double a = std::fabs(path_signed_area(r->outline));
        // Of nested regions around the reference point the one with the largest area is taken.
        if ((where == LOCATE_INSIDE || where == LOCATE_ON) && a > under_area) {
            under = r;
            under_area = a;
        }
    }
    msgcode_clear();
    // Containing the point is not enough: the region's outline must also run near the hole for
    // most of its items, otherwise it is a different shape that happens to surround it.
    if (under && !chains_mostly_close(under->outline, hole_items, REGION_CLOSE))
        under = nullptr;
    itemlist_free(&hole_items);
    if (!under) {
        wasteregion_list_free(&regions);
        return nullptr;
    }
    // Every region's shape: its outline, arcs wider than a half turn split
    // in two, with the stripping lines inside it. The candidates' arcs are
    // split as the reference's are, since the shape match pairs whole items
    // and would never pair a half arc with a whole one.
    std::vector<zitem*> shapes;
    for (zwasteregion* r = regions; r; r = r->next) {
        zitem* joined = chain_join_tangent_closed(&r->outline, SAME, 0);
        if (joined)
            r->outline = joined;
        zitem* shape = itemlist_copy(r->outline);
        for (zitem* it = shape; it; it = it->link) {
            // The limit lies just under a half turn, so an exact half circle is split too and
            // rounding cannot split it in one shape but not in another.
            if (it->kind != TLINE || item_as_line(it)->seg.radius < 0.0f
                || std::fabs(item_as_line(it)->seg.sweep) <= static_cast<float>(M_PI) - SAME)
                continue;
            zcoord_tag mid{};
            item_mid_point(it, &mid);
            item_split_at(it, &mid);
            if (it->link)
                it = it->link;   // the second half follows; it is not split again
        }
        zitemtree* t = nullptr;
        zitem* probe = itemlist_copy(r->outline);
        chain_to_temp_tree(probe, &t);
        itemlist_concat(strip_lines_in_outline(doc, t, true), &shape);
        itemtree_free_nodes(&t);
        itemlist_free(&probe);
        shapes.push_back(shape);
    }
    // shapes runs parallel to the region list, so the position of the reference region is also the
    // index of its shape.
    size_t ui = 0;
    for (zwasteregion* r = regions; r != under; r = r->next)
        ++ui;
    const float ref_width = under->box.xmax - under->box.xmin;
    const zcoord_tag rc{(under->box.xmin + under->box.xmax) / 2.0f, (under->box.ymin + under->box.ymax) / 2.0f};
    std::vector<zsize_tag> taken;
    ztoolpos* first = nullptr;
    ztoolpos* others = nullptr;
    // The variants form the outer loop, so every region is first tried with the lowest one. Later
    // variants only get places whose tool box is still free.
    for (int v = 0; v < variants; ++v) {
        size_t i = 0;
        for (zwasteregion* r = regions; r; r = r->next, ++i) {
            // A quick filter before the costly shape match. Flipping an axis does not change the
            // width, so one reference width serves all variants.
            if (std::fabs((r->box.xmax - r->box.xmin) - ref_width) > WIDTH_MATCH)
                continue;
            const zcoord_tag c{(r->box.xmin + r->box.xmax) / 2.0f, (r->box.ymin + r->box.ymax) / 2.0f};
            ztransform_tag mv{};
            xform_mirror_code(v, &mv);
            ztransform_tag t = mv;
            // The shift takes the centre of the reference box onto the candidate's centre.
            // Unmirrored, centres (10, 5) and (40, 5) give (30, 0). The reference region matches
            // itself too, with no shift, and that entry is skipped later.
            t.tx = c.x - (mv.a * rc.x + mv.b * rc.y);
            t.ty = c.y - (mv.c * rc.x + mv.d * rc.y);
            if (!chain_same_shape_xform(shapes[ui], &t, shapes[i]))
                continue;
            zsize_tag box{};
            extent_transform(&t, tool_box, &box);
            bool clash = false;
            for (const zsize_tag& b : taken) {
                zsize_tag g{};
                // Boxes already taken are shrunk slightly, so tools that only touch along an edge
                // do not exclude each other.
                extent_grow(&b, -SAME, &g);
                clash = clash || extent_overlap(&g, &box);
            }
            if (clash)
                continue;
            taken.push_back(box);
            zitem* outline = chain_offset(ioff, 0, false, r->outline);
            msgcode_clear();
            // If the offset yields nothing, the region's own outline is used, so a matching place
            // still gets a section.
            if (!outline)
                outline = itemlist_copy(r->outline);
            for (zitem* it = outline; it; it = it->link) {
                it->type = LOWER_HOLE;
                it->pointage = 0;
                it->subtype = 0;
            }
            ztoolpos* p = toolpos_new();
            p->xform = t;
            p->variant = static_cast<int16_t>(v);
            p->box = box;
            zcoord_tag inner{};
            chain_interior_point(outline, &inner);
            chain_to_temp_tree(outline, &p->section);
            // Places that already have a stripped-in hole go to the front list and the rest behind
            // them; both keep the order in which they were found.
            const bool in_hole = stripin_hole_at_point(doc, &inner) != nullptr;
            ztoolpos** list = in_hole ? &first : &others;
            while (*list)
                list = &(*list)->next;
            *list = p;
        }
    }
    for (zitem* s : shapes)
        itemlist_free(&s);
    wasteregion_list_free(&regions);
    ztoolpos** tail = &first;
    while (*tail)
        tail = &(*tail)->next;
    *tail = others;
    return first;
}

// Chooses between the search over holes and the search along the fixed edge, depending on what
// lies near the tool's origin. Null means that the tool has no curves or that neither is near
// enough; otherwise the caller frees the list.
ztoolpos* tool_repeat_positions(zdoc_tag* doc, zitemtree* tool, int count)
{
    zitem* items = section_curve_list(tool);
    zitem* align = take_typed(&items, ALIGNMENT);
    if (!items && !align)
        return nullptr;
    zitem* all = itemlist_copy(items);
    itemlist_concat(itemlist_copy(align), &all);
    const zsize_tag tool_box = list_box(all);
    zcoord_tag origin{};
    float angle = 0.0f;
    tool_frame_from_alignment(align, all, &origin, &angle);
    itemlist_free(&all);
    itemlist_free(&items);
    itemlist_free(&align);

    zitemtree* hole = nullptr;
    zitem* board = board_hole_near_point(doc, &origin, BOARD_NEAR, &hole);
    if (!board)
        return nullptr;
    if (!resolve(doc, hole ? ":FSTRIP:STRIPIN" : ":FSTRIP:STRIPOUT:DIE:FIXED")) {
        itemlist_free(&board);
        return nullptr;
    }
    zcoord_tag foot{};
    float p = 0.0f;
    const zitem* item = chain_item_nearest(board, &origin, &foot, &p);
    ztoolpos* list = nullptr;
    if (item && hole) {
        list = repeat_positions_holes(doc, hole, &tool_box, count);
    } else if (item) {
        const float l = item_length(item);
        // How far into the item the foot lies, clamped because the two lengths are summed
        // separately and may round to slightly outside 0 to l.
        const float a = std::clamp(p - chain_length_until(board, item), 0.0f, l);
        const float g = std::hypot(tool_box.xmax - tool_box.xmin, tool_box.ymax - tool_box.ymin);
        const float total = itemlist_length(board);
        // Positions may fall before the start or past the end of the outline, so they are carried
        // round by whole turns.
        auto wrap = [total](float d) {
            while (d < 0.0f)
                d += total;
            while (d > total)
                d -= total;
            return d;
        };
        zcoord_tag q1{}, q2{};
        // Each end lies at least the tool's diagonal g away from the foot and at least STRETCH_MIN
        // past the item. With p = 50, a = 4, l = 10 and g = 12 they are at 38 and 62; with g = 3
        // they are at 45.8 and 56.2.
        chain_point_at(board, wrap(p - a - std::max(STRETCH_MIN, g - a)), &q1);
        chain_point_at(board, wrap(p + (l - a) + std::max(STRETCH_MIN, g - (l - a))), &q2);
        list = repeat_positions_edge(doc, board, item, &q1, &q2, count);
    }
    itemlist_free(&board);
    return list;
}

// Copies the tool to each repeated place and returns the number of copies, not counting the
// original. A modifier tool is first moved below the MOD section, and this happens even when count
// is 0 or less and nothing is copied.
int tool_section_repeat(zdoc_tag* doc, zitemtree* tool, int count)
{
    if (!doc || !tool || !tool->header)
        return 0;
    zitem* items = section_curve_list(tool);
    const bool modifier = tool_is_modifier(items);
    zitemtree* target = tool->header->parent;
    zitemtree* mod = nullptr;
    if (modifier) {
        mod = fstrip_mod_section(doc);
        if (mod) {
            // The old state is noted while the tool is still in its parent, and the new one only
            // after it has its new name and place.
            change_note_old_node(doc, tool);
            itemtree_unlink(tool);
            const int last = itemtree_last_line(mod);
            const int line = last >= 99 && last <= LINE_MAX - 1 ? last + 1 : 100;
            char name[16];
            std::snprintf(name, sizeof name, "M%d", line);
            section_name_insert(tool, name, line, mod);
            tool->header->sclass = 1000;
            change_note_new_node(doc, tool);
            target = mod;
        }
        msgcode_clear();
    }
    char path[ITEMREF_PATH_MAX + 1];
    int len = 0;
    zitemref ref{};
    // The path is taken after the possible move above, so it names the tool's present place.
    itemref_init(doc, tool, &ref);
    itemref_path(&ref, path, &len, ITEMREF_PATH_MAX);
    if (len > PATH_TEXT_MAX) {
        itemlist_free(&items);
        msgcode_set("UITBUF");
        return 0;
    }
    path[len] = '\0';
    if (count <= 0 || !target) {
        itemlist_free(&items);
        return 0;
    }
    ztoolpos* list = tool_repeat_positions(doc, tool, count);
    const int16_t cls = tool->header->sclass;
    int made = 0;
    bool axis_tried = false, axis_found = false;
    ztransform_tag axis = xform_identity;
    for (ztoolpos* p = list; p; p = p->next) {
        // This entry is the tool itself, and copying it would double the tool where it stands.
        if (xform_is_identity_tol(&p->xform))
            continue;
        ztransform_tag t = p->xform;
        if (xform_is_mirrored(&t)) {
            // The axis depends only on the tool's own items, so it is looked up once, and only if
            // some place is mirrored.
            if (!axis_tried) {
                axis_found = tool_mirror_axis(items, &axis);
                axis_tried = true;
            }
            // The tool is first reflected in its own axis and then by the mirrored place. The two
            // reflections cancel, so the copy is only turned and shifted and the clearance still
            // fits. Without an axis the copy really is mirrored.
            if (axis_found)
                xform_compose(axis, p->xform, &t);
        }
        // Each insertion raises the target's last line, so it is read again for every copy and
        // names do not collide. When the numbers run out, the copies made so far stay and are
        // counted.
        const int line = itemtree_last_line(target) + 1;
        if (line > LINE_MAX) {
            msgcode_set("UILSPA");
            break;
        }
        // The tool is looked up again by its path for each copy, so no section pointer is carried
        // over from before the last insertion.
        zitemref again{};
        if (!doc_path_resolve(doc, path, &again) || !again.section) {
            msgcode_clear();
            break;
        }
        zitemtree* copy = itemtree_copy(again.section, &t);
        char name[16];
        std::snprintf(name, sizeof name, "%s%d", modifier ? "M" : "GT", line);
        section_name_insert(copy, name, line, target);
        copy->header->sclass = cls;
        change_note_new_node(doc, copy);
        ++made;
    }
    toolpos_list_free(&list);
    itemlist_free(&items);
    return made;
}
