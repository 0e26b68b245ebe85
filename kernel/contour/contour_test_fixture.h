// Small item makers shared by the tests of the contour code: lines, arcs,
// beziers and chains of them, and a holder that frees a list at the end of
// a test.
#pragma once

#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/core/zstate.h"

namespace contour_test {

inline zitem* line(float x1, float y1, float x2, float y2, int16_t type = 1, int16_t pointage = 2)
{
    const zcoord_tag p{x1, y1}, q{x2, y2};
    zitem* it = item_new_line_typed(&p, &q, type, pointage);
    return it;
}

// Arc of radius r about (cx, cy) from angle a0 with a signed sweep (radians).
inline zitem* arc(float cx, float cy, float r, float a0, float sweep, int16_t type = 1, int16_t pointage = 2)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.radius = r;
    s.centre = {cx, cy};
    s.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
    s.end = {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
    s.sweep = sweep;
    s.length = std::fabs(sweep) * r;
    it->type = type;
    it->pointage = pointage;
    return it;
}

inline zitem* bezier(zcoord_tag p0, zcoord_tag p1, zcoord_tag p2, zcoord_tag p3, int16_t type = 1,
                     int16_t pointage = 2)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* z = item_as_bezier(it);
    z->start = p0;
    z->control1 = p1;
    z->control2 = p2;
    z->end = p3;
    it->type = type;
    it->pointage = pointage;
    return it;
}

// Links the items in the order given.
inline zitem* chain(std::initializer_list<zitem*> items)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitem* it : items) itemlist_append_tail(it, &head, &tail);
    return head;
}

// A polyline through the points, closed back to the first one when asked.
inline zitem* polyline(std::initializer_list<zcoord_tag> pts, bool closed)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    const zcoord_tag* prev = nullptr;
    const zcoord_tag* first = pts.begin();
    for (const zcoord_tag& p : pts) {
        if (prev != nullptr) itemlist_append_tail(line(prev->x, prev->y, p.x, p.y), &head, &tail);
        prev = &p;
    }
    if (closed && prev != nullptr) itemlist_append_tail(line(prev->x, prev->y, first->x, first->y), &head, &tail);
    return head;
}

// A section tree owning the chain's items, numbered from line 100 (the
// chain keeps its links).
inline zitemtree* tree_over(zitem* chain)
{
    zitemtree* root = section_node_new("");
    int16_t line = 100;
    for (zitem* it = chain; it != nullptr; it = it->link) {
        it->line = line++;
        zitem* leaf = it;
        itemtree_insert_item(nullptr, &leaf, root);
    }
    return root;
}

// An interpreter state of the test's own while it lives (message codes are
// set through it), the one before given back at the end.
struct state_scope {
    TestState state;
    state_scope()
    {
        state.enter();
        msgcode_clear();
    }
    ~state_scope() { state.leave(); }
};

// The ends, type and line of one item of a tree, as the tests compare them.
struct item_ends {
    float x0, y0, x1, y1;
    int16_t type;
    int16_t line;
};

// The items of the tree in line order.
inline std::vector<item_ends> tree_items(zitemtree* tree)
{
    zitem* list = nullptr;
    section_item_list(tree, &list);
    std::vector<item_ends> v;
    for (zitem* it = list; it != nullptr; it = it->link) {
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        v.push_back(item_ends{s.x, s.y, e.x, e.y, it->type, it->line});
    }
    return v;
}

// Frees a tree with its items at the end of a test.
struct tree_holder {
    zitemtree* tree;
    ~tree_holder() { itemtree_free(&tree); }
};

// Frees a list at the end of a test.
struct list_holder {
    zitem* items = nullptr;
    explicit list_holder(zitem* list = nullptr) : items(list) {}
    ~list_holder() { itemlist_free(&items); }
};

// True when every item of the chain starts where the one before ends and
// the chain ends where it starts.
inline bool closed_chain(const zitem* c)
{
    for (const zitem* it = c; it != nullptr && it->link != nullptr; it = it->link) {
        const zcoord_tag a = item_end_point_val(it), b = item_start_point_val(it->link);
        if (!point_same(&a, &b))
            return false;
    }
    zcoord_tag s, e;
    chain_end_points(c, &s, &e);
    return point_same(&s, &e);
}

// A star-shaped polygon about (cx, cy) with n points between radii r0 and r1.
inline std::vector<zcoord_tag> star(std::mt19937& rng, float cx, float cy, float r0, float r1, int n)
{
    std::uniform_real_distribution<float> r(r0, r1);
    std::vector<zcoord_tag> v;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const float rr = r(rng);
        v.push_back({cx + rr * static_cast<float>(std::cos(a)), cy + rr * static_cast<float>(std::sin(a))});
    }
    return v;
}

}  // namespace contour_test
