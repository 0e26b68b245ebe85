// Clearance of a rule's end: a probe slid along the rule until it clears the
// outlines of the obstacles near that end.

#include "kernel/tooling/rule_clearance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/document.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/pcurve.h"
#include "kernel/ruletypes/nick_marks.h"
#include "kernel/tooling/channel_outline.h"

namespace {

// Works out how far from a rule's start a probe shape must sit to clear nearby obstacles, and
// returns that distance along the rule. rule_end_clearance drives the work: it picks the probe
// and, in mode 0, the channel region around the rule's end, then collects and clips obstacles and
// repeats small moves until the probe settles. Curves are first broken into chords, so contact is
// only ever measured between straight segments turned into a frame whose x axis is the slide
// direction. Helpers that return a chain hand over a new one, which the caller frees; items
// gathered from the obstacle tree stay the tree's own.
constexpr float along_tol = 0.005f;
// Stands for two segments that share no height. It is far above usual offsets, so the v <
// start_offset test in the slide drops it without a separate flag.
constexpr float no_contact = 2e10f;
constexpr int clearance_passes = 10;
constexpr float chord_tol = 0.001f;

// Only type and pointage are taken from like. The pointage matters later, because rule_outlines
// reads a piece's width from it.
zitem* new_line(const zcoord_tag& p, const zcoord_tag& q, const zitem* like)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    if (like != nullptr) {
        it->type = like->type;
        it->pointage = like->pointage;
    }
    seg_set_line(&item_as_line(it)->seg, &p, &q);
    return it;
}

// Copies of the list's line/arc and bezier items, arcs and beziers by chords.
zitem* chord_copy(const zitem* list)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        // Items that are not curves are dropped, so the result can be shorter than the input, or
        // null.
        if (!item_is_curve(it))
            continue;
        zitem* c = item_copy(it);
        c->link = nullptr;
        *tail = c;
        tail = &c->link;
    }
    // Arcs by chords within 0.001 of the arc; beziers by the general rule.
    zitem* out = nullptr;
    zitem** otail = &out;
    while (head != nullptr) {
        zitem* it = head;
        head = it->link;
        it->link = nullptr;
        const zgeomline_tag s = item_as_line(it)->seg;
        // Straight lines and beziers go through unchanged here; only arcs with a positive radius
        // are split below.
        if (it->kind != TLINE || s.radius <= 0.0f) {
            *otail = it;
            while (*otail != nullptr)
                otail = &(*otail)->link;
            continue;
        }
        // A chord spanning the angle step strays from the arc by radius * (1 - cos(step / 2)), and
        // solving that for chord_tol gives the step. With radius 10, c is 0.9999 and step about
        // 0.0283, so a quarter circle takes 56 chords. The lower bound of -1 keeps acos defined
        // for radii below 0.0005.
        const float c = std::max(-1.0f, 1.0f - chord_tol / s.radius);
        const float step = 2.0f * std::acos(c);
        // The 1e-4 floor avoids a division by zero when a huge radius rounds c to 1, and the clamp
        // keeps the count between 1 and 4096.
        const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(s.sweep) / std::max(step, 1e-4f))), 1, 4096);
        zcoord_tag prev = s.start;
        // The last chord ends on the stored end point rather than a computed one, so rounding
        // opens no gap to the next item.
        for (int k = 1; k <= n; ++k) {
            zcoord_tag p{};
            if (k == n)
                p = s.end;
            else
                seg_point_at(&s, s.length * static_cast<float>(k) / static_cast<float>(n), &p);
            zitem* piece = new_line(prev, p, it);
            *otail = piece;
            otail = &piece->link;
            prev = p;
        }
        item_free(&it);
    }
    // Must come after the arc loop: the arcs are lines by now, so the finer chord_tol has already
    // decided their chords.
    itemlist_arcs_to_lines_ex(&out, 0.0f, 0.005f);
    return out;
}

// A segment in the slide frame: x runs along the slide, y across it.
struct flat_seg {
    float x0, y0, x1, y1;
};

// Projects both ends on dir and on its left normal. dir must have unit length, or the distances
// come out scaled. With dir (0, 1) the point (3, 5) becomes (5, -3).
flat_seg rotate_seg(const zgeomline_tag& s, const zcoord_tag& dir)
{
    return {s.start.x * dir.x + s.start.y * dir.y, -s.start.x * dir.y + s.start.y * dir.x,
            s.end.x * dir.x + s.end.y * dir.y, -s.end.x * dir.y + s.end.y * dir.x};
}

// x of the segment on the line at height y; false when it does not meet it.
bool seg_x_at(const flat_seg& s, float y, float* x)
{
    // A segment almost level in y would make the division below blow up. It covers a range of x at
    // one height, and its larger x stands for it.
    if (std::fabs(s.y1 - s.y0) <= along_tol) {
        if (std::fabs(y - 0.5f * (s.y0 + s.y1)) > along_tol)
            return false;
        *x = std::max(s.x0, s.x1);
        return true;
    }
    const float lo = std::min(s.y0, s.y1), hi = std::max(s.y0, s.y1);
    // The small slack accepts a height taken from the other segment's end that differs only by
    // rounding; the clamp on t then keeps x within the segment.
    if (y < lo - 1e-6f || y > hi + 1e-6f)
        return false;
    const float t = std::clamp((y - s.y0) / (s.y1 - s.y0), 0.0f, 1.0f);
    *x = s.x0 + t * (s.x1 - s.x0);
    return true;
}

// Smallest xb - xa over the heights both segments reach: how far b lies ahead of a along the
// slide, negative when b is behind. With a at x = 3 and b at x = 0.25 the result is -2.75. For
// sloping segments the gap changes linearly with height, so its minimum lies at an end of the
// shared range, and that is always an end of a or b.
float flat_contact(const flat_seg& a, const flat_seg& b)
{
    const float heights[6] = {a.y0, a.y1, 0.5f * (a.y0 + a.y1), b.y0, b.y1, 0.5f * (b.y0 + b.y1)};
    float best = no_contact;
    for (float y : heights) {
        float xa = 0.0f, xb = 0.0f;
        if (seg_x_at(a, y, &xa) && seg_x_at(b, y, &xb))
            best = std::min(best, xb - xa);
    }
    return best;
}

// The curve items of the subtree whose boxes meet the box (placed designs
// are not looked into: obstacle trees are built of plain items).
void tree_collect(const zitemtree* node, const zsize_tag& box, std::vector<const zitem*>* out)
{
    if (node == nullptr)
        return;
    const zsize_tag& e = node->extent;
    // A subtree is skipped only when its extent is valid and misses the box. A node flagged
    // noextent, or with an inverted extent, is still searched, so its items can lie outside the
    // box; the later clip removes those.
    if (node->noextent == 0 && e.xmin <= e.xmax &&
        (e.xmin > box.xmax || e.xmax < box.xmin || e.ymin > box.ymax || e.ymax < box.ymin))
        return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr && item_is_curve(node->item))
            out->push_back(node->item);
        return;
    }
    tree_collect(node->left, box, out);
    tree_collect(node->right, box, out);
}

// Liang-Barsky clip of p..q to the box; false when nothing remains.
bool clip_to_box(zcoord_tag* p, zcoord_tag* q, float x0, float y0, float x1, float y1)
{
    float t0 = 0.0f, t1 = 1.0f;
    const float dx = q->x - p->x, dy = q->y - p->y;
    const float pp[4] = {-dx, dx, -dy, dy};
    const float qq[4] = {p->x - x0, x1 - p->x, p->y - y0, y1 - p->y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so it is either wholly outside or not limited by
        // it.
        if (pp[i] == 0.0f) {
            if (qq[i] < 0.0f)
                return false;
            continue;
        }
        // t0 is the latest entry and t1 the earliest exit. From x = -5 to 15 against 0..10, the
        // left side gives t0 = 0.25 and the right side t1 = 0.75, leaving x = 0 to 10. A segment
        // that only touches the box gives t0 = t1 and is kept as a point.
        const float r = qq[i] / pp[i];
        if (pp[i] < 0.0f)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    // Both ends are computed before either is written, since each needs the original p. On a false
    // return p and q are unchanged.
    const zcoord_tag a{p->x + t0 * dx, p->y + t0 * dy};
    const zcoord_tag b{p->x + t1 * dx, p->y + t1 * dy};
    *p = a;
    *q = b;
    return true;
}

// The rule lies on a combined cut-and-crease line of the document: one of
// those rule kinds passes within 0.005 of the rule's middle.
bool rule_on_combination(zdoc_tag* doc, const zitem* rule)
{
    if (doc == nullptr || doc->root == nullptr)
        return false;
    zcoord_tag mid{};
    item_mid_point(rule, &mid);
    zseldata filter{};
    filter_from_texts("0..2,1000", ruletypes_combination, &filter);
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, &filter, 0, xform_identity, 0, &scan);
    if (scan != nullptr)
        scan_narrow_box(scan, zsize_tag{mid.x - along_tol, mid.x + along_tol, mid.y - along_tol, mid.y + along_tol});
    zitem* item = nullptr;
    bool found = false;
    // The loop goes on after a hit, merely skipping the test, so that the scan runs to its end;
    // nothing else in this function closes it.
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        if (item->kind == TSECTION || item->kind == TNULL) {
            item_free(&item);
            continue;
        }
        if (found || !item_is_curve(item))
            continue;
        zcoord_tag foot{};
        float along = 0.0f, dist = 0.0f;
        item_nearest_point(&mid, item, &foot, &along, &dist);
        found = dist < along_tol;
    }
    filter_reset(&filter);
    return found;
}


// A user rule type (41..79) whose entry cuts and creases at once; its cut
// length goes out.
bool user_combination_rule(zdoc_tag* doc, const zitem* rule, float* cut_length)
{
    // On a false return cut_length is left as it was, so the caller has to initialise it.
    if (doc == nullptr || rule->type < RULETYPE_USER_FIRST || rule->type > RULETYPE_USER_LAST)
        return false;
    const zruletype* rt = rule_type_find(doc, rule->type);
    if (rt == nullptr || !ruletype_kind_is_combination(rt->kind))
        return false;
    *cut_length = rt->p1.real;
    return true;
}

// Copies of the section's line/arc items in line order.
zitem* section_lines_copy(zitemtree* section)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    section_entries_each(section, [&](zitemtree* n) {
        if (n->kind == TREE_LEAF && n->item != nullptr && n->item->kind == TLINE) {
            zitem* c = item_copy(n->item);
            c->link = nullptr;
            *tail = c;
            tail = &c->link;
        }
        return true;
    });
    return head;
}

// An empty list gives 1e30, which the 1000 limit in region_search rejects.
float list_distance(const zitem* list, const zcoord_tag& p)
{
    float best = 1e30f;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        zcoord_tag foot{};
        float along = 0, d = 0;
        item_nearest_point(&p, it, &foot, &along, &d);
        best = std::min(best, d);
    }
    return best;
}

// Depth-first search that keeps the best chain so far in *best and its score in *best_dist. The
// caller starts them at null and a large number.
void region_search(zitemtree* node, const zcoord_tag& p1, const zcoord_tag& p2, bool both, zitem** best,
                   float* best_dist)
{
    if (node == nullptr || node->kind == TREE_LEAF || node->kind == TREE_PLACED)
        return;
    if (node->header != nullptr) {
        // A cheap test on the extent, done before the section's lines are copied and the outline
        // is examined.
        const zsize_tag& e = node->extent;
        if (p1.x >= e.xmin - along_tol && p1.x <= e.xmax + along_tol && p1.y >= e.ymin - along_tol &&
            p1.y <= e.ymax + along_tol) {
            zitem* chain = section_lines_copy(node);
            float w1 = 0, w2 = 0;
            if (chain != nullptr && channel_outline_width(chain, &w1, &w2) &&
                chain_contains_point(chain, p1.x, p1.y) && (!both || chain_contains_point(chain, p2.x, p2.y))) {
                // The score is the worse of the two distances to the outline: points 2 and 5 away
                // score 5 and lose to a section scoring 4. On a tie the section found first stays.
                const float d = std::max(list_distance(chain, p1), both ? list_distance(chain, p2) : 0.0f);
                if (d < 1000.0f && d < *best_dist) {
                    itemlist_free(best);
                    *best = chain;
                    *best_dist = d;
                    // Ownership has passed to *best, so chain is cleared to keep the free below
                    // from releasing it.
                    chain = nullptr;
                }
            }
            itemlist_free(&chain);
        }
    }
    // The children are searched even when this section matched or failed, so nested sections
    // compete on equal terms.
    region_search(node->left, p1, p2, both, best, best_dist);
    region_search(node->right, p1, p2, both, best, best_dist);
}

// The channel outline around the rule's end: among the sections of the tree
// that contain the first point (and the second, when both), those that form
// a channel outline, the nearest. A new chain, or null.
zitem* end_region_find(zitemtree* tree, const zcoord_tag& p1, const zcoord_tag& p2, bool both)
{
    zitem* best = nullptr;
    float best_dist = 1e30f;
    region_search(tree, p1, p2, both, &best, &best_dist);
    return best;
}

// The stretch of the rule inside the region around the distance d along it:
// its start and end distances; false when the point there is outside.
bool rule_clip_to_region(const zitem* rule, const zitem* region, float d, float* c0, float* c1)
{
    const zgeomline_tag& rs = item_as_line(rule)->seg;
    // Starting with both rule ends means there is a stretch to test even when the outline is never
    // crossed.
    std::vector<float> cuts{0.0f, rs.length};
    for (const zitem* it = region; it != nullptr; it = it->link) {
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(rule, it, &n, res);
        for (int i = 0; i < n; ++i)
            cuts.push_back(std::clamp(res[i].ta, 0.0f, 1.0f) * rs.length);
    }
    std::sort(cuts.begin(), cuts.end());
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (d < cuts[i] - along_tol || d > cuts[i + 1] + along_tol)
            continue;
        zcoord_tag m{};
        // Between neighbouring cuts the rule does not cross the outline, so the middle point
        // answers for the whole stretch. With length 50 and crossings at 10 and 30, d = 20 picks
        // 10..30 and tests the point at 20.
        seg_point_at(&rs, 0.5f * (cuts[i] + cuts[i + 1]), &m);
        if (!chain_contains_point(region, m.x, m.y))
            continue;
        *c0 = cuts[i];
        *c1 = cuts[i + 1];
        return true;
    }
    return false;
}
}  // namespace

// Least gap by which the probe lies ahead of the obstacle along dir, negative when it is behind
// and no_contact when they share no height. dir must be a unit vector. Neither input is changed.
float contact_distance_along(const zitem* obstacle, const zitem* probe, const zcoord_tag& dir)
{
    zitem* single = item_copy(obstacle);
    // chord_copy follows links, so the copy is cut loose to measure this one item.
    single->link = nullptr;
    zitem* a = chord_copy(single);
    item_free(&single);
    zitem* one = item_copy(probe);
    one->link = nullptr;
    zitem* b = chord_copy(one);
    item_free(&one);
    float best = no_contact;
    for (const zitem* p = a; p != nullptr; p = p->link)
        for (const zitem* q = b; q != nullptr; q = q->link)
            best = std::min(best, flat_contact(rotate_seg(item_as_line(p)->seg, dir),
                                               rotate_seg(item_as_line(q)->seg, dir)));
    itemlist_free(&a);
    itemlist_free(&b);
    return best;
}

// Half circle around the origin with its ends on the y axis. The segment is filled in by hand, so
// sweep and length must agree with the radius: chord_copy takes the chord count from sweep and
// places the points by length.
zitem* half_circle_probe(float r)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {0.0f, r};
    s.end = {0.0f, -r};
    s.centre = {0.0f, 0.0f};
    s.radius = r;
    s.sweep = 3.14159265f;
    s.length = 3.14159265f * r;
    return it;
}

// Places the probe with its origin on the rule at distance d and its x axis along the rule's
// direction there. With origin (10, 5) and direction (0, 1), the probe point (2, 1) lands on (9,
// 7). The result is a new list of lines.
zitem* probe_along_rule(const zitem* probe, const zitem* rule, float d)
{
    const zgeomline_tag& rs = item_as_line(rule)->seg;
    zcoord_tag origin{}, dir{};
    seg_point_at(&rs, d, &origin);
    // On an arc the direction depends on the point, so the probe turns as it moves; a straight
    // rule has one direction throughout.
    if (rs.radius > 0.0f)
        seg_dir_at(&rs, &origin, &dir);
    else
        seg_start_dir(&rs, &dir);
    zitem* head = nullptr;
    zitem** tail = &head;
    for (zitem* it = chord_copy(probe); it != nullptr;) {
        zitem* next = it->link;
        zgeomline_tag& s = item_as_line(it)->seg;
        const zcoord_tag a = s.start, b = s.end;
        const zcoord_tag p{origin.x + a.x * dir.x - a.y * dir.y, origin.y + a.x * dir.y + a.y * dir.x};
        const zcoord_tag q{origin.x + b.x * dir.x - b.y * dir.y, origin.y + b.x * dir.y + b.y * dir.x};
        seg_set_line(&s, &p, &q);
        it->link = nullptr;
        *tail = it;
        tail = &it->link;
        it = next;
    }
    return head;
}

// Gives each line its body: four edges around a rectangle as wide as its pointage. A line from (0,
// 0) to (10, 0) with half width 0.5 gets the corners (0, 0.5), (10, 0.5), (10, -0.5) and (0,
// -0.5). Each chord of an arc gets its own rectangle.
zitem* rule_outlines(const zitem* list)
{
    zitem* lines = chord_copy(list);
    zitem* head = nullptr;
    zitem** tail = &head;
    for (const zitem* it = lines; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        // The normal is divided by the length, so a line clipped down to a point has to be left
        // out.
        if (s.length <= 0.0f)
            continue;
        const float hw = 0.5f * pointage_to_mm(it->pointage);
        const zcoord_tag n{-(s.end.y - s.start.y) / s.length * hw, (s.end.x - s.start.x) / s.length * hw};
        const zcoord_tag c[4] = {{s.start.x + n.x, s.start.y + n.y},
                                 {s.end.x + n.x, s.end.y + n.y},
                                 {s.end.x - n.x, s.end.y - n.y},
                                 {s.start.x - n.x, s.start.y - n.y}};
        for (int k = 0; k < 4; ++k) {
            zitem* e = new_line(c[k], c[(k + 1) % 4], it);
            *tail = e;
            tail = &e->link;
        }
    }
    itemlist_free(&lines);
    return head;
}

// Keeps the parts inside the square of half side g around c, as new lines that carry the type and
// pointage of their source.
zitem* obstacles_square_clip(const zitem* list, const zcoord_tag& c, float g)
{
    zitem* lines = chord_copy(list);
    zitem* head = nullptr;
    zitem** tail = &head;
    for (const zitem* it = lines; it != nullptr; it = it->link) {
        zcoord_tag p = item_as_line(it)->seg.start, q = item_as_line(it)->seg.end;
        if (!clip_to_box(&p, &q, c.x - g, c.y - g, c.x + g, c.y + g))
            continue;
        zitem* e = new_line(p, q, it);
        *tail = e;
        tail = &e->link;
    }
    itemlist_free(&lines);
    return head;
}

// Returns the distance from the rule's start at which the probe settles. Mode 0 uses a fixed half
// circle of radius 0.25, ignores the probe argument and first looks for a channel region; mode 1
// slides the given probe, or a half circle of radius start_offset, from the rule's start. Without
// obstacles the result is 0, as it is for a null rule, an item other than a TLINE or another mode.
float rule_end_clearance(zdoc_tag* doc, zitemtree* obstacles, const zitem* rule, int mode, bool outlines,
                         float start_offset, float margin, const zitem* probe)
{
    if (rule == nullptr || rule->kind != TLINE || (mode != 0 && mode != 1))
        return 0.0f;
    const zgeomline_tag& rs = item_as_line(rule)->seg;
    const float h = rs.length;
    zitem* shape = mode == 0 ? half_circle_probe(0.25f)
                   : probe != nullptr ? chord_copy(probe) : half_circle_probe(start_offset);
    float minx = 1e30f, maxx = -1e30f;
    for (const zitem* it = shape; it != nullptr; it = it->link)
        for (const zcoord_tag& p : {item_as_line(it)->seg.start, item_as_line(it)->seg.end}) {
            minx = std::min(minx, p.x);
            maxx = std::max(maxx, p.x);
        }
    // Only end points are measured. A half circle has both at x = 0, so g then equals the margin.
    float g = (maxx - minx) + margin;
    float cut_length = 0.0f;
    const bool combined = mode == 1 ? rule_on_combination(doc, rule) : user_combination_rule(doc, rule, &cut_length);
    float limit = mode == 1 && combined ? 0.6f * h + 4.0f : 0.5f * h;
    float e = 0.48f * h, q = 0.35f * h;
    // The cap sets in at h = 100, where 0.35h is 35 and 0.48h is 48, so the values do not jump
    // there. A rule of 80 gets q = 28 and e = 38.4.
    if (q > 35.0f) {
        q = 35.0f;
        e = 48.0f;
    }
    // On an arc the slide is held shorter: with h = 50 and radius 40 the limit drops from 25 to
    // 12.
    if (rs.radius > 0.0f)
        limit = std::min({limit, 0.7f * h, 0.3f * rs.radius});

    float d = 0.0f;
    float from = 0.0f;              // where the slide starts along the rule
    zitem* along = item_copy(rule); // the rule from there on
    along->link = nullptr;
    bool fallback = false;
    if (obstacles != nullptr && mode == 0) {
        // The channel around the rule's end, found from test points on it.
        std::vector<std::pair<float, float>> tests;
        // For a combined rule only the first value of each pair counts, since the search below is
        // then told to ignore the second point.
        if (combined)
            tests = {{g, q}, {0.6f * cut_length, q}};
        else
            for (float f : {0.15f, 0.25f, 0.4f, 0.7f, 1.0f})
                tests.push_back({f * q, f * e});
        zitem* region = nullptr;
        float first = 0.0f;
        for (const auto& t : tests) {
            zcoord_tag p1{}, p2{};
            // g or 0.6 * cut_length can exceed a short rule, so the distances are capped at its
            // end.
            seg_point_at(&rs, std::min(t.first, h), &p1);
            seg_point_at(&rs, std::min(t.second, h), &p2);
            region = end_region_find(obstacles, p1, p2, !combined);
            if (region != nullptr) {
                first = std::min(t.first, h);
                break;
            }
        }
        float c0 = 0.0f, c1 = 0.0f;
        // This compares the stretch with the initial g; the value derived from the region replaces
        // it only in the other branch.
        if (region == nullptr || !rule_clip_to_region(rule, region, first, &c0, &c1) || c1 - c0 < g) {
            fallback = true;
        } else {
            from = c0;
            zpcurve form{};
            item_to_pcurve(rule, &form);
            // From here along begins where the rule enters the region, so d counts from c0 and
            // from has to be added back wherever a position on the whole rule is meant.
            pcurve_piece_to_item(&form, c0 / h, 1.0f, along);
            const float perimeter = itemlist_length(region);
            // For a long channel, area over perimeter is close to half the width, so g comes to
            // about the width: 10 by 100 gives 2.1 * 1000 / 220, about 9.5. It sets the reach of
            // the obstacle search below.
            if (perimeter > 0.0f)
                g = 2.1f * chain_enclosed_area(region) / perimeter;
        }
        itemlist_free(&region);
    }
    if (obstacles != nullptr && !fallback) {
        const zgeomline_tag& as = item_as_line(along)->seg;
        std::vector<const zitem*> found;
        const zsize_tag box{as.start.x - g, as.start.x + g, as.start.y - g, as.start.y + g};
        tree_collect(obstacles, box, &found);
        zitem* list = nullptr;
        zitem** tail = &list;
        for (const zitem* it : found) {
            if (mode == 0 && it->type == 99)
                continue;
            // Copies are linked instead of the found items, because relinking those would alter
            // items the tree still holds.
            zitem* c = item_copy(it);
            c->link = nullptr;
            *tail = c;
            tail = &c->link;
        }
        // Clipping comes before the outlines are built, so the rectangles wrap the clipped pieces
        // and may reach past the square by half a line width.
        zitem* near = obstacles_square_clip(list, as.start, g);
        itemlist_free(&list);
        if (outlines) {
            zitem* o = rule_outlines(near);
            itemlist_free(&near);
            near = o;
        }
        zcoord_tag dir{};
        seg_start_dir(&as, &dir);
        // The mode 0 probe has radius 0.25 whatever start_offset is, so the slide aims at a gap of
        // start_offset - 0.25 instead of 0.
        const float correction = mode == 0 ? start_offset - 0.25f : 0.0f;
        // Each pass measures again at the new place, because moving the probe can bring other
        // segments into play. With nothing near, d stays 0.
        for (int pass = 0; pass < clearance_passes && near != nullptr; ++pass) {
            zitem* placed = probe_along_rule(shape, along, d);
            float step = 0.0f;
            bool any = false;
            for (const zitem* a = near; a != nullptr; a = a->link)
                for (const zitem* b = placed; b != nullptr; b = b->link) {
                    const float v = flat_contact(rotate_seg(item_as_line(a)->seg, dir),
                                                 rotate_seg(item_as_line(b)->seg, dir));
                    // The smallest gap wins, as it asks for the longest move forward. Contacts
                    // whose move would reach the limit are ignored, not shortened to fit; the
                    // limit is tested before the correction is applied.
                    if (v < start_offset && from + d - v < limit && (!any || v < step)) {
                        step = v;
                        any = true;
                    }
                }
            itemlist_free(&placed);
            if (!any)
                break;
            // A negative step moves the probe forward, a positive one back. In mode 0 with
            // start_offset 1, a gap of -2 gives -2 - 0.75 = -2.75 and d = 2.75; the next pass
            // measures 0.75, the step is 0 and the slide ends.
            step -= correction;
            d -= step;
            if (std::fabs(step) <= along_tol)
                break;
        }
        itemlist_free(&near);
    }
    item_free(&along);
    itemlist_free(&shape);
    // Without a usable region no slide took place: the whole rule length is returned when g
    // exceeds it, otherwise 0.
    if (fallback)
        return g > h ? h : 0.0f;
    return from + d;
}
