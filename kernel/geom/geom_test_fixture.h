// Small item makers and a list holder shared by the geometry tests.
#pragma once

#include <cmath>
#include <cstring>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace geomtest {

// Frees the list it holds.
struct list_holder {
    zitem* list = nullptr;
    list_holder() = default;
    explicit list_holder(zitem* l) : list(l) {}
    // The holder owns its list, so a copy would free the same items a second time.
    list_holder(const list_holder&) = delete;
    list_holder& operator=(const list_holder&) = delete;
    ~list_holder() { itemlist_free(&list); }
    zitem* add(zitem* it) { return itemlist_append(&list, it); }
};

inline zitem* line(float x1, float y1, float x2, float y2, int16_t type = 1, int16_t pointage = 2)
{
    zitem* it = item_new_line_xy(x1, y1, x2, y2);
    it->type = type;
    it->pointage = pointage;
    return it;
}

// Arc about (cx, cy) of radius r from polar angle a0 through the signed sweep.
inline zitem* arc(float cx, float cy, float r, double a0, double sweep, int16_t type = 1,
                  int16_t pointage = 2)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = type;
    it->pointage = pointage;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.centre = zcoord_tag{cx, cy};
    s.radius = r;
    s.start = zcoord_tag{static_cast<float>(cx + r * std::cos(a0)), static_cast<float>(cy + r * std::sin(a0))};
    s.end = zcoord_tag{static_cast<float>(cx + r * std::cos(a0 + sweep)),
                       static_cast<float>(cy + r * std::sin(a0 + sweep))};
    s.sweep = static_cast<float>(sweep);
    // The sweep keeps its sign but the length does not: radius 5 with a sweep of -pi / 2 gives a
    // length of about 7.85.
    s.length = static_cast<float>(std::fabs(sweep) * r);
    return it;
}

inline zitem* bezier(zcoord_tag p0, zcoord_tag p1, zcoord_tag p2, zcoord_tag p3, int16_t type = 1)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* z = item_as_bezier(it);
    z->type = type;
    z->start = p0;
    z->control1 = p1;
    z->control2 = p2;
    z->end = p3;
    return it;
}

// Gives a line/arc item `count` evenly spaced bridges of the width.
inline void give_bridges(zitem* item, int count, float width, int kind = 1, const float* pos = nullptr)
{
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    w.kind = static_cast<int16_t>(kind);
    w.count = static_cast<int16_t>(count);
    w.width = width;
    // Without pos the positions stay zero from the memset. With it, pos must hold count values and
    // count must fit the array in the work record.
    for (int i = 0; i < count && pos != nullptr; ++i)
        w.pos[i] = pos[i];
    bridge_pattern_intern(&w, item);
}

inline zbridgework bridges_of(const zitem* item)
{
    zbridgework w;
    // Cleared first, so fields that the call does not fill read as zero.
    std::memset(&w, 0, sizeof w);
    bridge_pattern_of_item(item, &w);
    return w;
}

// Returns a reference into the item, valid only while the item lives; copy the segment before
// freeing the item.
inline const zgeomline_tag& seg(const zitem* it) { return item_as_line(it)->seg; }

}  // namespace geomtest
