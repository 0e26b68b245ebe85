// Region mode of the joined offset: the work area and its setter, the free
// lists of its records, and the preparation of the chain and the rules
// (rules cut where they cross the chain, doubled items classified, slots and
// bands built around every rule).

#include "kernel/contour/region_work.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/model/section_build.h"
#include "kernel/contour/record_pool.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Keeps the sizes and item lists of the region mode in one work area inside zstate and turns the
// input rules into records with outlines around them. After regionwork_set has taken over the
// lists, region_rules_prepare lets region_chain_prepare cut the rules at the chain and sort
// doubled chain items into the work area's lists. It then builds a band and a slot for each rule
// left and appends the record to rule_recs. regionrecs_meeting searches those slots by box through
// an index cached in rec_index, which has to be dropped together with the records. Released
// records go to the pools below and are zeroed when taken again.
zrecordpool<zregionrec> regionrec_pool;
zrecordpool<zregionrun> regionrun_pool;
zrecordpool<zregionsample> regionsample_pool;

// Upper bound on the crossing points gathered for one rule; further ones are ignored.
constexpr int crossings_max = 100;

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

// A negative radius marks a straight segment, so a radius of zero still counts as an arc.
bool seg_is_arc(const zgeomline_tag& s) { return s.radius >= 0.0f; }

bool positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

zsize_tag seg_box(const zgeomline_tag& s, float m)
{
    zsize_tag b{};
    seg_x_range(&s, m, &b.xmin, &b.xmax);
    seg_y_range(&s, m, &b.ymin, &b.ymax);
    return b;
}

zregionrec* last_of_rec(zregionrec* list)
{
    while (list != nullptr && list->next != nullptr)
        list = list->next;
    return list;
}

// Distance from p to the segment (clamped to its ends).
float seg_dist(const zgeomline_tag& s, const zcoord_tag& p)
{
    zcoord_tag foot;
    float along = 0.0f, off = 0.0f;
    seg_project_point(&s, &p, &foot, &along, &off);
    // The perpendicular offset is the distance only while the foot lies on the segment. Past
    // either end the nearer end point decides.
    if (along >= 0.0f && along <= s.length)
        return std::fabs(off);
    return std::min(point_dist(p.x, p.y, s.start.x, s.start.y), point_dist(p.x, p.y, s.end.x, s.end.y));
}

// Offset of p from the segment's carrier (absolute).
float carrier_dist(const zgeomline_tag& s, const zcoord_tag& p)
{
    zcoord_tag foot;
    float along = 0.0f, off = 0.0f;
    seg_project_point(&s, &p, &foot, &along, &off);
    return std::fabs(off);
}

// The tree only refers to items that the list owns, so its nodes go first and the items after.
void free_list_and_tree(zitem** list, zitemtree** tree)
{
    itemtree_free_nodes(tree);
    itemlist_free(list);
}

// The point at a distance along the carrier of the segment (beyond its ends
// too) and the direction of travel there.
void carrier_point(const zgeomline_tag& s, float along, zcoord_tag* p, zcoord_tag* dir)
{
    // An arc of almost no radius is treated as a line along its end points, since the angle below
    // divides by the radius.
    if (!seg_is_arc(s) || s.radius <= geom_tol) {
        zcoord_tag u;
        float len = 0.0f;
        point_unit_dir(&s.start, &s.end, &u, &len);
        *p = zcoord_tag{s.start.x + along * u.x, s.start.y + along * u.y};
        *dir = u;
        return;
    }
    const float a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
    const float sense = s.sweep >= 0.0f ? 1.0f : -1.0f;
    // Distance over radius gives the angle travelled, and a negative distance leads to a point
    // before the start. On a counter-clockwise arc of radius 2 starting at angle 0, a distance of
    // pi gives a quarter turn: the point straight above the centre, with travel along (-1, 0).
    const float a = a0 + sense * along / s.radius;
    *p = zcoord_tag{s.centre.x + s.radius * std::cos(a), s.centre.y + s.radius * std::sin(a)};
    *dir = zcoord_tag{-sense * std::sin(a), sense * std::cos(a)};
}

// A shallow arc from p to q: its centre 3 chords to the left of the chord's
// middle, sweeping counter-clockwise.
zitem* shallow_arc(const zitem* tmpl, const zcoord_tag& p, const zcoord_tag& q)
{
    zitem* c = item_copy(tmpl);
    c->link = nullptr;
    item_bridge_pattern_set(nullptr, c);
    zgeomline_tag& s = seg_of(c);
    const zcoord_tag m = point_mid(p, q);
    s.start = p;
    s.end = q;
    // For p = (0,0) and q = (1,0) the centre is (0.5, 3) and the radius about 3.04. The arc
    // therefore bows slightly to the right of travel, which is outwards on an outline running
    // counter-clockwise.
    s.centre = zcoord_tag{m.x + 3.0f * (p.y - q.y), m.y + 3.0f * (q.x - p.x)};
    s.radius = point_dist(s.centre.x, s.centre.y, p.x, p.y);
    // The positive value gives the counter-clockwise sense before arc_recompute works on the
    // segment.
    s.sweep = 0.2f;
    arc_recompute(&s);
    return c;
}

// A half circle from p to q turning counter-clockwise about their middle.
zitem* half_circle(const zitem* tmpl, const zcoord_tag& p, const zcoord_tag& q)
{
    zitem* c = item_copy(tmpl);
    c->link = nullptr;
    // The copy takes over the rule's attributes, but the arc must not carry its bridge pattern.
    item_bridge_pattern_set(nullptr, c);
    zgeomline_tag& s = seg_of(c);
    s.start = p;
    s.end = q;
    s.centre = point_mid(p, q);
    s.radius = 0.5f * point_dist(p.x, p.y, q.x, q.y);
    s.sweep = geom_pi;
    s.length = geom_pi * s.radius;
    return c;
}

// The closed stadium of half width m around the rule; null when an offset vanishes.
zitem* rule_band(const zitem* rule, float m)
{
    zitem* left = nullptr;
    zitem* right = nullptr;
    zcoord_tag s, e;
    lineitem_offset(rule, -m, false, m, &left, &s, &e);
    lineitem_offset(rule, m, false, m, &right, &s, &e);
    // An offset can vanish, for instance on the inner side of a tight arc. The one that was made
    // is freed, and the caller has to cope with null.
    if (left == nullptr || right == nullptr) {
        item_free(&left);
        item_free(&right);
        return nullptr;
    }
    // The left side is turned round so that the outline runs on in one sense: back along the left,
    // round the rule's start, forward along the right, round its end. Both half circles then turn
    // counter-clockwise.
    item_reverse(left);
    zitem* band = left;
    itemlist_concat(half_circle(rule, seg_of(left).end, seg_of(right).start), &band);
    itemlist_concat(right, &band);
    itemlist_concat(half_circle(rule, seg_of(right).end, seg_of(left).start), &band);
    return band;
}

// Item d is retraced by e (they go there and back along each other).
bool retraced(const zitem* d, const zitem* e)
{
    if (d->kind != TLINE || e->kind != TLINE)
        return false;
    const zgeomline_tag& a = seg_of(d);
    // Swapped ends alone do not prove a retrace.
    const zgeomline_tag& b = seg_of(e);
    if (!point_same(&a.end, &b.start) || !point_same(&a.start, &b.end) || point_same(&a.start, &a.end))
        return false;
    // Two halves of one circle also swap their ends but have opposite middles, so the middles are
    // compared too. An item that closes on itself was ruled out above.
    zcoord_tag ma, mb;
    seg_point_at(&a, 0.5f * a.length, &ma);
    seg_point_at(&b, 0.5f * b.length, &mb);
    return point_same(&ma, &mb);
}

// Any item of the chain tree other than d and e crossing d.
bool crossed_by_other(zitemtree* tree, const zitem* d, const zitem* e, float tol)
{
    bool hit = false;
    itemtree_each_in_box(tree, seg_box(seg_of(d), tol), [&](const zitem* it) {
        if (hit || it == d || it == e || it->kind != TLINE)
            return;
        // Touching d at its ends (the chain's own joints) is no crossing.
        int16_t n = 0;
        zcoord_tag x[2];
        seg_intersect_tol(&seg_of(d), &seg_of(it), tol, &n, &x[0], &x[1]);
        for (int i = 0; i < n && i < 2; ++i)
            hit = hit || (!point_within(&x[i], &seg_of(d).start, tol) && !point_within(&x[i], &seg_of(d).end, tol));
    });
    return hit;
}

// Where the point projects on the rule within 0.01 of it.
bool projects_on(const zgeomline_tag& r, const zcoord_tag& p)
{
    zcoord_tag foot;
    float along = 0.0f, off = 0.0f;
    seg_project_point(&r, &p, &foot, &along, &off);
    return std::fabs(off) < 0.01f && along > -0.01f && along < r.length + 0.01f;
}

// Angle between two directions taken as undirected lines, from 0 to a quarter turn. A direction of
// 3.0 against 0 gives pi - 3.0, about 0.14.
float folded_angle(float dir, float ref)
{
    float a = std::fabs(angle_norm_pi(static_cast<double>(dir) - ref));
    if (a > geom_half_pi)
        a = geom_pi - a;
    return a;
}

// Nothing of the chain (type 99 excepted) and no rule within 0.1 of the gap.
bool gap_is_free(zitemtree* chain_tree, zitemtree* rule_tree, const zcoord_tag& p, const zcoord_tag& q)
{
    zgeomline_tag g{};
    seg_set_line(&g, &p, &q);
    const zsize_tag box = seg_box(g, 0.1f);
    bool clear = true;
    auto test = [&](const zitem* it) {
        if (!clear || it->kind != TLINE || it->type == region_type_gone)
            return;
        const zgeomline_tag& s = seg_of(it);
        int16_t n = 0;
        zcoord_tag x1, x2;
        seg_intersect_tol(&g, &s, 0.1f, &n, &x1, &x2);
        // The end points are tested by distance as well, because an item may pass close to an end
        // of the gap without meeting the gap line. Items marked gone are skipped above, so the
        // originals of the copies being merged do not block their own gap.
        if (n > 0 || seg_dist(s, p) < 0.1f || seg_dist(s, q) < 0.1f)
            clear = false;
    };
    itemtree_each_in_box(chain_tree, box, test);
    itemtree_each_in_box(rule_tree, box, test);
    return clear;
}

// Merged stretches of the collinear type-1 copies become there-and-back pairs.
void type1_pairs_add(zitem* kept, zitemtree* chain_tree, zitemtree* rule_tree, zitem** chain)
{
    const float reach = regionwork().R;
    while (kept != nullptr) {
        // The group comes back running one way and sorted along its first item, so neighbours in
        // the list are neighbours on the line.
        zitem* group = collinear_group_take(&kept, 0.1f);
        zitem* first = group;
        while (first != nullptr) {
            zitem* last = first;
            while (last->link != nullptr) {
                const zcoord_tag e = seg_of(last).end;
                const zcoord_tag s = seg_of(last->link).start;
                const float gap = point_dist(e.x, e.y, s.x, s.y);
                // A gap is bridged only when it is at most R and nothing lies in it. With R = 4,
                // copies at 0 to 2, 3 to 5 and 12 to 14 give the stretches 0 to 5 and 12 to 14.
                if (gap > reach || !gap_is_free(chain_tree, rule_tree, e, s))
                    break;
                last = last->link;
            }
            // The stretch is cut off from the rest of the group here, so that freeing first below
            // frees only the copies already merged.
            zitem* rest = last->link;
            last->link = nullptr;
            zitem* one = item_copy(first);
            one->link = nullptr;
            seg_move_end(1, &seg_of(last).end, &seg_of(one));
            zitem* back = item_copy(one);
            back->link = nullptr;
            item_reverse(back);
            one->link = back;
            itemlist_concat(one, chain);
            itemlist_free(&first);
            first = rest;
        }
    }
}

// A box tree over the slots of the rule records: nodes of a balanced split
// by the middle of the boxes, leaves of a few records.
struct recbox {
    zsize_tag box;
    // Position in rule_recs, counting records without a slot too; it restores list order after a
    // search.
    int index;
    const zregionrec* rec;
};
struct recnode {
    zsize_tag box;
    int from, to;      // range of the sorted records (leaves)
    int left, right;   // children, -1 for a leaf
};
// Head and count tell which state of rule_recs the index was built from. The record pointers are
// borrowed, not owned.
struct recindex {
    const zregionrec* head = nullptr;
    int count = 0;
    std::vector<recbox> recs;
    std::vector<recnode> nodes;
};
recindex rec_index;

// Boxes that only touch count as meeting.
bool boxes_meet(const zsize_tag& a, const zsize_tag& b)
{
    return !(a.xmin > b.xmax || a.xmax < b.xmin || a.ymin > b.ymax || a.ymax < b.ymin);
}

// Builds the node for records [from, to) and, below it, its children, and returns the node's
// index. Partitioning moves records only inside the range, so the ranges held by the nodes above
// stay right.
int recindex_build(int from, int to)
{
    // An inverted box, so that the first record sets all four sides.
    zsize_tag box{1e30f, -1e30f, 1e30f, -1e30f};
    for (int i = from; i < to; ++i) {
        const zsize_tag& b = rec_index.recs[i].box;
        box.xmin = std::min(box.xmin, b.xmin);
        box.xmax = std::max(box.xmax, b.xmax);
        box.ymin = std::min(box.ymin, b.ymin);
        box.ymax = std::max(box.ymax, b.ymax);
    }
    // The node is kept by index, not by reference, because the recursive calls append to the same
    // vector and may move its storage.
    const int at = static_cast<int>(rec_index.nodes.size());
    rec_index.nodes.push_back(recnode{box, from, to, -1, -1});
    // Up to four records make a leaf. Ten records split into 5 and 5, then each into 2 and 3,
    // which gives seven nodes.
    if (to - from <= 4)
        return at;
    // The split goes across the longer side. The comparison uses min plus max, twice the middle,
    // which orders the same as the middle itself.
    const bool by_x = box.xmax - box.xmin >= box.ymax - box.ymin;
    const int mid = (from + to) / 2;
    std::nth_element(rec_index.recs.begin() + from, rec_index.recs.begin() + mid, rec_index.recs.begin() + to,
                     [by_x](const recbox& a, const recbox& b) {
                         return by_x ? a.box.xmin + a.box.xmax < b.box.xmin + b.box.xmax
                                     : a.box.ymin + a.box.ymax < b.box.ymin + b.box.ymax;
                     });
    const int l = recindex_build(from, mid);
    const int r = recindex_build(mid, to);
    rec_index.nodes[at].left = l;
    rec_index.nodes[at].right = r;
    return at;
}

// Collects pointers into rec_index.recs, which hold only until the index is next rebuilt or
// cleared.
void recindex_query(int node, const zsize_tag& box, std::vector<const recbox*>* hits)
{
    const recnode& n = rec_index.nodes[node];
    if (!boxes_meet(n.box, box))
        return;
    if (n.left < 0) {
        for (int i = n.from; i < n.to; ++i)
            if (boxes_meet(rec_index.recs[i].box, box))
                hits->push_back(&rec_index.recs[i]);
        return;
    }
    recindex_query(n.left, box, hits);
    recindex_query(n.right, box, hits);
}

}  // namespace

void regionrecs_meeting(const zsize_tag& box, std::vector<const zregionrec*>* out)
{
    out->clear();
    const zregionrec* head = regionwork().rule_recs;
    int count = 0;
    for (const zregionrec* r = head; r != nullptr; r = r->next)
        ++count;
    // A different head or length of rule_recs makes the index stale. Otherwise repeated searches
    // reuse it and pay only for counting the list.
    if (head != rec_index.head || count != rec_index.count) {
        rec_index.head = head;
        rec_index.count = count;
        rec_index.recs.clear();
        rec_index.nodes.clear();
        int i = 0;
        // A record without a slot tree has no box and can never be found, but it still uses up a
        // number.
        for (const zregionrec* r = head; r != nullptr; r = r->next, ++i)
            if (r->slot_tree != nullptr)
                rec_index.recs.push_back(recbox{r->slot_tree->extent, i, r});
        if (!rec_index.recs.empty())
            recindex_build(0, static_cast<int>(rec_index.recs.size()));
    }
    if (rec_index.nodes.empty())
        return;
    std::vector<const recbox*> hits;
    recindex_query(0, box, &hits);
    // The partitioning has shuffled the records, so the hits are put back into list order. The
    // result then does not depend on the shape of the tree.
    std::sort(hits.begin(), hits.end(), [](const recbox* a, const recbox* b) { return a->index < b->index; });
    for (const recbox* h : hits)
        out->push_back(h->rec);
}

zregionwork& regionwork() { return zstate->regionwork; }

// All five sizes must be finite and positive. W must exceed M because region_rules_prepare divides
// by W - 0.6 * M. NaN fails the test too.
bool regionwork_valid(const zregionwork& w)
{
    return positive_finite(w.R) && positive_finite(w.W) && positive_finite(w.M) && positive_finite(w.G) &&
           positive_finite(w.step) && w.W > w.M;
}

// Frees what the work area owns and leaves the sizes as they are.
void regionwork_clear()
{
    zregionwork& w = regionwork();
    itemlist_free(&w.notch_items);
    regionrec_list_free(&w.rule_recs);
    itemlist_free(&w.rules_in);
    itemlist_free(&w.obstacles);
    itemtree_free(&w.obstacle_tree);
    itemlist_free(&w.extra_runs);
    looplist_free(&w.bays);
    itemlist_free(&w.class_a);
    itemlist_free(&w.class_b);
}

void regionwork_set(const zregionwork& p, zitem** rules_in, zitem** obstacles, zitemtree** obstacle_tree)
{
    // On bad sizes the former work area stays in force and the caller keeps its lists, as its
    // pointers are not touched.
    if (!regionwork_valid(p)) {
        msgcode_set("UIDVAL");
        return;
    }
    // The old lists must be freed before the assignment below overwrites the only pointers to
    // them.
    regionwork_clear();
    zregionwork& w = regionwork();
    w = p;
    // List pointers inside p are not taken over; these lists start empty and are filled by the
    // preparation and later steps.
    w.notch_items = nullptr;
    w.rule_recs = nullptr;
    w.extra_runs = nullptr;
    w.bays = nullptr;
    w.class_a = nullptr;
    w.class_b = nullptr;
    // Ownership of the three inputs passes to the work area. The caller's pointers are set to null
    // so that they cannot be freed twice.
    w.rules_in = *rules_in;
    w.obstacles = *obstacles;
    w.obstacle_tree = *obstacle_tree;
    *rules_in = nullptr;
    *obstacles = nullptr;
    *obstacle_tree = nullptr;
}

zregionrec* regionrec_new() { return pool_take_zeroed(regionrec_pool); }
zregionrun* regionrun_new() { return pool_take_zeroed(regionrun_pool); }
zregionsample* regionsample_new() { return pool_take_zeroed(regionsample_pool); }

void regionrec_list_free(zregionrec** list)
{
    // The index points into this list, so it goes first. Otherwise a new list of equal length
    // whose head is the same reused record would be taken for the old one.
    if (*list == rec_index.head) {
        rec_index.head = nullptr;
        rec_index.count = 0;
        rec_index.recs.clear();
        rec_index.nodes.clear();
    }
    while (*list != nullptr) {
        zregionrec* r = *list;
        *list = r->next;
        // The record owns its rule, although region_rules_prepare also threads that item into its
        // output list.
        item_free(&r->rule);
        free_list_and_tree(&r->band, &r->band_tree);
        free_list_and_tree(&r->slot, &r->slot_tree);
        pool_push(regionrec_pool, r);
    }
}

void regionrun_list_free(zregionrun** list)
{
    while (*list != nullptr) {
        zregionrun* r = *list;
        *list = r->next;
        itemlist_free(&r->items);
        item_free(&r->copy);
        item_free(&r->last);
        pool_push(regionrun_pool, r);
    }
}

// Samples own nothing that has to be freed, so they go straight back to the pool.
void regionsample_list_release(zregionsample** list)
{
    while (*list != nullptr) {
        zregionsample* s = *list;
        *list = s->next;
        pool_push(regionsample_pool, s);
    }
}

int regionrec_pool_count() { return pool_count(regionrec_pool); }
int regionsample_pool_count() { return pool_count(regionsample_pool); }

// Takes the first item and every later line item whose two ends lie within tolerance of its
// carrier out of the list. They come back as one list, all running like the first and sorted by
// their start along it; the remaining items keep their order.
zitem* collinear_group_take(zitem** list, float tolerance)
{
    zitem* first = *list;
    if (first == nullptr)
        return nullptr;
    *list = first->link;
    first->link = nullptr;
    // A copy, so that the reference line cannot change while items are moved about.
    const zgeomline_tag fs = seg_of(first);
    std::vector<std::pair<float, zitem*>> taken{{0.0f, first}};
    zitem** slot = list;
    while (*slot != nullptr) {
        zitem* it = *slot;
        if (it->kind == TLINE && carrier_dist(fs, seg_of(it).start) <= tolerance &&
            carrier_dist(fs, seg_of(it).end) <= tolerance) {
            *slot = it->link;
            it->link = nullptr;
            zcoord_tag a, b;
            seg_start_dir(&fs, &a);
            seg_start_dir(&seg_of(it), &b);
            // Turning must come before the projection, which measures the start. With a first item
            // from 0 to 2, one from 9 to 7 becomes 7 to 9 and sorts at 7, while one from -5 to -3
            // sorts before the first.
            if (vec_dot(a, b) < 0.0f)
                item_reverse(it);
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&fs, &seg_of(it).start, &foot, &along, &off);
            taken.emplace_back(along, it);
            // The slot already holds the next item after the removal, so it must not advance.
            continue;
        }
        slot = &it->link;
    }
    // An exchange sort, repeated until nothing moves: equal positions keep their order.
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t i = 0; i + 1 < taken.size(); ++i)
            if (taken[i].first > taken[i + 1].first) {
                std::swap(taken[i], taken[i + 1]);
                moved = true;
            }
    }
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (auto& t : taken)
        itemlist_append_tail(t.second, &head, &tail);
    return head;
}

// Takes over the item and returns its pieces in order along it. The pieces are copies except the
// last, which is the item itself, shortened.
zitem* item_cut_at_tree_crossings(zitemtree* tree, zitem* item)
{
    item->link = nullptr;
    const float m = regionwork().M;
    // The crossings are measured on a copy of the segment, since the item's own start is moved at
    // the end.
    const zgeomline_tag s = seg_of(item);
    std::vector<std::pair<float, zcoord_tag>> points;
    itemtree_each_in_box(tree, seg_box(s, m), [&](const zitem* other) {
        if (other->kind != TLINE)
            return;
        int16_t n = 0;
        zcoord_tag x[2];
        seg_intersect_tol(&s, &seg_of(other), m, &n, &x[0], &x[1]);
        for (int i = 0; i < n && i < 2; ++i) {
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&s, &x[i], &foot, &along, &off);
            // A crossing at either end would give a piece of no length, so such points are
            // dropped, as are points too far off the item.
            if (std::fabs(off) > m || along <= geom_tol || along >= s.length - geom_tol)
                continue;
            if (static_cast<int>(points.size()) >= crossings_max)
                return;
            points.emplace_back(along, foot);
        }
    });
    std::sort(points.begin(), points.end(),
              [](const std::pair<float, zcoord_tag>& a, const std::pair<float, zcoord_tag>& b) {
                  return a.first < b.first;
              });
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zcoord_tag from = s.start;
    float last_along = -1.0f;
    for (auto& p : points) {
        // Several chain items meeting at one point report nearly the same crossing; only the first
        // of them cuts.
        if (last_along >= 0.0f && p.first - last_along < geom_tol)
            continue;
        last_along = p.first;
        // Each piece starts as the whole item and then has both ends moved. An item from 0 to 10
        // with crossings at 3 and 7 gives copies for 0 to 3 and 3 to 7, and the item itself for 7
        // to 10.
        zitem* piece = item_copy(item);
        piece->link = nullptr;
        seg_move_end(1, &p.second, &seg_of(piece));
        seg_move_end(2, &from, &seg_of(piece));
        itemlist_append_tail(piece, &head, &tail);
        from = p.second;
    }
    if (head == nullptr)
        return item;
    seg_move_end(2, &from, &seg_of(item));
    itemlist_append_tail(item, &head, &tail);
    return head;
}

// Runs the chain through a section tree to have it assembled into loops, then brings it back as a
// plain list. An empty chain is left alone.
void region_chain_ready(zitem** chain)
{
    if (*chain == nullptr)
        return;
    chain_join_tangent(*chain, geom_tol, false);
    zitemtree* tree = nullptr;
    section_build_cur(*chain, 0, &tree);
    *chain = nullptr;
    if (tree == nullptr)
        return;
    zitem* rest = nullptr;
    float area_a = 0.0f, area_b = 0.0f;
    int32_t open = 0;
    loops_build_classify(zloopbuildargs{2, 0.79375f, tree, &rest, &area_a, &area_b, &open});
    // What the assembly leaves over stays part of the chain.
    zitem* threaded = nullptr;
    section_item_list(tree, &threaded);
    // The threaded items belong to the tree, which is freed next, so the chain has to be a copy.
    zitem* copy = itemlist_copy(threaded);
    itemtree_free(&tree);
    itemlist_concat(rest, &copy);
    *chain = copy;
    const zitem* typed = nullptr;
    bool changed = false;
    for (zitem* it = *chain; it != nullptr; it = it->link) {
        // Items of type 0 take type, pointage and subtype from the nearest typed item before them.
        // Types 5, 0, 0, 7, 0 become 5, 5, 5, 7, 7; untyped items ahead of the first typed one
        // stay as they are.
        if (it->type != 0) {
            typed = it;
            continue;
        }
        if (typed == nullptr)
            continue;
        it->type = typed->type;
        it->pointage = typed->pointage;
        it->subtype = typed->subtype;
        changed = true;
    }
    // Neighbours may share a type only now, so the joining is run once more.
    if (changed)
        chain_join_tangent(*chain, geom_tol, false);
}

// Consumes rules_in and returns the cut rules. Doubled chain items that qualify leave the chain
// for notch_items, class_a, class_b or extra_runs, or return to it as merged type-1 pairs. Rules
// marked gone stay in the output list for the caller to drop.
void region_chain_prepare(zitem** chain, zitem** rules)
{
    zregionwork& w = regionwork();
    itemlist_free(&w.notch_items);
    *rules = nullptr;
    zitemtree* chain_tree = nullptr;
    chain_to_temp_tree(*chain, &chain_tree);
    // The list is detached from the work area before it is taken apart, so each rule has one owner
    // at a time.
    zitem* in = w.rules_in;
    w.rules_in = nullptr;
    zitem* tail = nullptr;
    while (in != nullptr) {
        zitem* it = in;
        in = it->link;
        it->link = nullptr;
        // Anything but a line item of real length cannot be cut or offset and is dropped.
        if (it->kind != TLINE || seg_of(it).length <= geom_tol) {
            item_free(&it);
            continue;
        }
        zitem* pieces = item_cut_at_tree_crossings(chain_tree, it);
        while (pieces != nullptr) {
            zitem* p = pieces;
            pieces = p->link;
            p->link = nullptr;
            itemlist_append_tail(p, rules, &tail);
        }
    }
    zitemtree* rule_tree = nullptr;
    chain_to_temp_tree(*rules, &rule_tree);

    zitem* kept_type1 = nullptr;
    zitem* kept_tail = nullptr;
    const float cross_tol = 0.25f * w.G;
    for (zitem* d = *chain; d != nullptr && d->link != nullptr; d = d->link) {
        zitem* e = d->link;
        // The second item of a pair is marked gone as well, so it cannot also serve as the first
        // item of the next pair.
        if (d->type == region_type_gone || !retraced(d, e))
            continue;
        // Without rules no doubled item is set aside, and one that another chain item crosses
        // stays where it is.
        if (*rules == nullptr || crossed_by_other(chain_tree, d, e, cross_tol))
            continue;
        const zgeomline_tag& ds = seg_of(d);
        // The rules on which d starts and ends. When several qualify, the last one visited counts.
        zitem* rs = nullptr;
        zitem* rt = nullptr;
        itemtree_each_in_box(rule_tree, seg_box(ds, 0.01f), [&](const zitem* r) {
            if (r->type == region_type_gone || r->kind != TLINE)
                return;
            const zgeomline_tag& g = seg_of(r);
            if (projects_on(g, ds.start))
                rs = const_cast<zitem*>(r);
            if (projects_on(g, ds.end))
                rt = const_cast<zitem*>(r);
        });
        bool classified = false;
        // Both ends on rules is not enough: the middle must lie on the same carrier, and the two
        // rules must be one or collinear. A pair at or above the length bound falls through to the
        // last branch and stays in the chain.
        if (rs != nullptr && rt != nullptr && ds.length < 25.405f) {
            zcoord_tag mid;
            seg_point_at(&ds, 0.5f * ds.length, &mid);
            const zgeomline_tag& ss = seg_of(rs);
            classified = carrier_dist(ss, mid) < 0.01f &&
                         (rt == rs || (carrier_dist(ss, seg_of(rt).start) < 0.01f &&
                                       carrier_dist(ss, seg_of(rt).end) < 0.01f));
            if (classified && rt != rs) {
                zcoord_tag a, b;
                seg_start_dir(&seg_of(rs), &a);
                seg_start_dir(&seg_of(rt), &b);
                if (vec_dot(a, b) < 0.0f)
                    item_reverse(rt);
                // S covers T from here on; T leaves the rules.
                seg_move_end(1, &seg_of(rt).end, &seg_of(rs));
                // The rule is only marked, because the list still links it; region_rules_prepare
                // frees it.
                rt->type = region_type_gone;
                // S's box grew: the tree is built again so that the doubled
                // items further on find S along its new length.
                itemtree_free_nodes(&rule_tree);
                chain_to_temp_tree(*rules, &rule_tree);
            }
        } else if (rs == nullptr && rt == nullptr) {
            classified = false;
        } else {
            // With just one end on a rule the item connects the rule to something else, so it
            // stays in the chain.
            continue;
        }
        if (!classified && (rs != nullptr || rt != nullptr))
            continue;
        // The original cannot be moved to another list here, since the loop and the chain tree
        // still refer to it.
        zitem* copy = item_copy(d);
        copy->link = nullptr;
        if (classified) {
            // Long items become notches, arcs go to class_b, and shorter lines are sorted by their
            // direction. With ref_angle 0 and angle_limit 0.3, a direction of 3.0 folds to 0.14
            // and goes to class_a, while 1.0 goes to class_b.
            if (ds.length >= w.len_limit + geom_tol) {
                copy->subtype = 255;
                itemlist_concat(copy, &w.notch_items);
            } else if (seg_is_arc(ds)) {
                copy->type = region_type_class_b;
                itemlist_concat(copy, &w.class_b);
            } else {
                const float a = folded_angle(seg_start_angle(&ds), w.ref_angle);
                copy->type = a < w.angle_limit ? region_type_class_a : region_type_class_b;
                itemlist_concat(copy, a < w.angle_limit ? &w.class_a : &w.class_b);
            }
        } else if (d->type == 1) {
            // In chain order, each running as its item d ran.
            itemlist_append_tail(copy, &kept_type1, &kept_tail);
        } else {
            // Pushed on the front, so extra_runs holds these items in reverse chain order.
            copy->link = w.extra_runs;
            w.extra_runs = copy;
        }
        // Both halves are marked, not unlinked, which keeps the walk and the tree intact. The mark
        // also makes gap_is_free look past them.
        d->type = region_type_gone;
        e->type = region_type_gone;
    }
    if (kept_type1 != nullptr) {
        zitem* added = nullptr;
        // This needs both trees, so it runs before they are freed. The pairs join the chain after
        // the search for doubled items and are therefore not classified again.
        type1_pairs_add(kept_type1, chain_tree, rule_tree, &added);
        itemlist_concat(added, chain);
    }
    // The nodes must go before the marked items they refer to are freed below.
    itemtree_free_nodes(&chain_tree);
    itemtree_free_nodes(&rule_tree);
    for (zitem** slot = chain; *slot != nullptr;) {
        zitem* it = *slot;
        if (it->type == region_type_gone) {
            *slot = it->link;
            it->link = nullptr;
            item_free(&it);
            continue;
        }
        slot = &it->link;
    }
    zitem* notches = w.notch_items;
    w.notch_items = nullptr;
    // Regroups the notches so that collinear ones stand together, running the same way and in
    // order along their line.
    while (notches != nullptr)
        itemlist_concat(collinear_group_take(&notches, 0.1f), &w.notch_items);
}

// Builds the record of each rule and threads the same rule items into rules_out. That list only
// borrows them: regionrec_list_free frees the rules with their records.
void region_rules_prepare(zitem** chain, zitem** rules_out)
{
    zregionwork& w = regionwork();
    *rules_out = nullptr;
    zitem* rules = nullptr;
    region_chain_prepare(chain, &rules);
    const float d = 0.6f * w.M;
    // Limits for the taper at the slot's ends: how far it may reach inwards and how far its tip
    // may stand out. With W = 3, M = 0.5 and F = 1, d is 0.3 and the limits are 2.7 and 0.3.
    const float k1 = (w.W - d) * w.F;
    const float k2 = w.F * d;
    zregionrec* recs_tail = last_of_rec(w.rule_recs);
    zitem* out_tail = nullptr;
    while (rules != nullptr) {
        zitem* p = rules;
        rules = p->link;
        p->link = nullptr;
        // These were merged into a collinear rule, which now covers their length.
        if (p->type == region_type_gone) {
            item_free(&p);
            continue;
        }
        const zgeomline_tag ps = seg_of(p);
        float hw = w.W;
        // Half width of the slot, W in the plain case. A short rule gets less: with W = 3 and d =
        // 0.3, a length of 0.5 gives 3 * 0.8 = 2.4. Type 16 has its own mix of W and M, here 2.25.
        if (p->type == 16)
            hw = 0.7f * w.W + 0.3f * w.M;
        else if (3.0f * (ps.length + d) < hw)
            hw = 3.0f * (ps.length + d);
        zitem* left = nullptr;
        zitem* right = nullptr;
        zcoord_tag s, e;
        lineitem_offset(p, -hw, false, w.M, &left, &s, &e);
        lineitem_offset(p, hw, false, w.M, &right, &s, &e);
        zitem* band = left != nullptr && right != nullptr ? rule_band(p, w.M) : nullptr;
        // A rule whose slot sides or band cannot be formed is dropped: it gets no record and does
        // not appear in rules_out.
        if (band == nullptr) {
            item_free(&left);
            item_free(&right);
            item_free(&p);
            continue;
        }
        // m is where full width begins, measured inwards from each end, and o is how far the tip
        // stands beyond the end. With Lf = 0.5 and the sizes above, a length of 2 gives m = 0.7
        // and o of about 0.13; a length of 10 gives 4.7, cut down to 2.7 with o = 0.3.
        float m = w.Lf * ps.length - d;
        float o = std::max(0.0f, m / (w.W - d) * w.M);
        if (m > k1) {
            m = k1;
            o = k2;
        }
        zitem* slot = nullptr;
        if (p->type == 16) {
            // This slot is built by lineitem_band alone, so the two offsets are not needed.
            item_free(&left);
            item_free(&right);
            slot = lineitem_band(p, hw);
        } else {
            zcoord_tag p0, p3, h1, h2, u0, u3, u1, u2;
            // carrier_point accepts distances outside the rule, which places the tips p0 and p3
            // beyond its ends, along the curve if the rule is an arc.
            carrier_point(ps, -o, &p0, &u0);
            carrier_point(ps, ps.length + o, &p3, &u3);
            carrier_point(ps, m, &h1, &u1);
            carrier_point(ps, ps.length - m, &h2, &u2);
            // Left normals: the directions turned a quarter turn counter-clockwise.
            const zcoord_tag l1{h1.x - hw * u1.y, h1.y + hw * u1.x}, r1{h1.x + hw * u1.y, h1.y - hw * u1.x};
            const zcoord_tag l2{h2.x - hw * u2.y, h2.y + hw * u2.x}, r2{h2.x + hw * u2.y, h2.y - hw * u2.x};
            // The outline runs counter-clockwise: l2 back to l1 on the left, over the tip p0 to
            // r1, along the right to r2, and over the tip p3 to l2. The left side has to be turned
            // round first, so that its start moves to l2 and its end to l1.
            item_reverse(left);
            seg_move_end(2, &l2, &seg_of(left));
            seg_move_end(1, &l1, &seg_of(left));
            seg_move_end(2, &r1, &seg_of(right));
            seg_move_end(1, &r2, &seg_of(right));
            item_bridge_pattern_set(nullptr, left);
            item_bridge_pattern_set(nullptr, right);
            slot = left;
            // The pieces are appended in running order, each starting where the one before ends,
            // which keeps the slot a closed chain.
            itemlist_concat(shallow_arc(p, l1, p0), &slot);
            itemlist_concat(shallow_arc(p, p0, r1), &slot);
            itemlist_concat(right, &slot);
            itemlist_concat(shallow_arc(p, r2, p3), &slot);
            itemlist_concat(shallow_arc(p, p3, l2), &slot);
        }
        if (slot == nullptr) {
            itemlist_free(&band);
            item_free(&p);
            continue;
        }
        zregionrec* r = regionrec_new();
        // From here the record owns the rule, the band and the slot. The trees over them hold only
        // references.
        r->rule = p;
        r->band = band;
        chain_to_temp_tree(band, &r->band_tree);
        r->slot = slot;
        chain_to_temp_tree(slot, &r->slot_tree);
        // Appending at the tail keeps rule_recs in the order of the rules, the order in which
        // regionrecs_meeting reports them.
        if (recs_tail != nullptr)
            recs_tail->next = r;
        else
            w.rule_recs = r;
        recs_tail = r;
        itemlist_append_tail(p, rules_out, &out_tail);
    }
}
