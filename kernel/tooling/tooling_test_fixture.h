// Layout tests of the stripping tools and waste regions: closed outlines put
// into a section, and a design with a window cut into it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "kernel/layout/layout_test_fixture.h"

class ToolingLayoutTest : public LayoutTest {
protected:
    // Lines of the rule type through the points, closed back to the first,
    // at lines first, first + step, ...
    static void outline_add(zdoc_tag* doc, zitemtree* section, int first, int step, int type,
                            std::initializer_list<std::pair<float, float>> pts)
    {
        const std::vector<std::pair<float, float>> v(pts);
        for (size_t i = 0; i < v.size(); ++i) {
            const auto& a = v[i];
            const auto& b = v[(i + 1) % v.size()];
            add_line(doc, section, first + static_cast<int>(i) * step, a.first, a.second, b.first, b.second, type);
        }
    }
    // "WIN.KVD": a 40 by 40 design whose main section also holds a 10 by 10
    // window from (15, 15), at lines 1000..1300.
    zdoc_tag* window_design()
    {
        zdoc_tag* win = embed("WIN.KVD", 40, 40);
        zitemtree* s = section_find_line(win->root, 100);
        EXPECT_NE(s, nullptr);
        if (s != nullptr)
            outline_add(win, s, 1000, 100, 1, {{15, 15}, {15, 25}, {25, 25}, {25, 15}});
        return win;
    }
};
