// Rule chains of an output stream: scattered and reversed items of one code
// regrouped into chains, other codes and kinds left to their own chains.

#include "kernel/draw/rule_chains.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kernel/core/item.h"
#include "kernel/geom/segment.h"

namespace {

zitem* seg(float x0, float y0, float x1, float y1, int type, int pointage = 1)
{
    zitem* it = item_new_line_xy(x0, y0, x1, y1);
    it->type = static_cast<int16_t>(type);
    it->pointage = static_cast<int16_t>(pointage);
    return it;
}

std::string listing(const zitem* list)
{
    std::string s;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%d:%g,%g>%g,%g", s.empty() ? "" : " ", it->type, g.start.x, g.start.y,
                      g.end.x, g.end.y);
        s += buf;
    }
    return s;
}

TEST(RuleChains, ItemsOfOneCodeAndPointageFollowEachOtherEndToStart)
{
    // A closed square of cuts given out of order and partly reversed, with a
    // crease along one side and a cut of another pointage on another: the
    // square closes from its first item, the others keep their own chains.
    zitem* list = nullptr;
    for (zitem* it : {seg(10, 0, 10, 10, 1), seg(0, 10, 0, 0, 2), seg(0, 0, 10, 0, 1, 2), seg(0, 10, 10, 10, 1),
                      seg(0, 0, 10, 0, 1), seg(0, 0, 0, 10, 1)})
        itemlist_append(&list, it);
    rule_paths_prepare(&list);
    EXPECT_EQ(listing(list),
              "1:10,0>10,10 1:10,10>0,10 1:0,10>0,0 1:0,0>10,0 2:0,10>0,0 1:0,0>10,0");
    itemlist_free(&list);
}

}  // namespace
