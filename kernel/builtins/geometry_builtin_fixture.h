// Test fixture of the geometry and construction builtins: a section :S of
// lines, arcs and construction lines, builtins run on item operands of it,
// and a table check of the real stack after a call.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/runtime/level.h"

namespace geometry_fixture {

const char* const OK = "      ";
constexpr float PI_F = 3.14159265f;

using real_row = builtin_real_row;

class GeometryFixture : public ItemBuiltinsTest {
protected:
    // Makes a view at the document position, displaying the design unscaled,
    // the current view until the test ends (the earlier one comes back).
    void with_design_view()
    {
        zview_tag* view = with_view();
        view->cur = doc_->pos;
        view->window_xform1 = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    }
    void check(const real_row& r, const std::vector<std::string>& texts = {}) { check_row(r, 1e-3f, texts); }
    // An arc about c of radius r from angle a0 sweeping s (radians).
    static zitem* arc(zcoord_tag c, float r, float a0, float s)
    {
        zitem* it = make(TLINE);
        zgeomline_tag& g = item_as_line(it)->seg;
        g.centre = c;
        g.radius = r;
        g.sweep = s;
        g.start = {c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
        g.end = {c.x + r * std::cos(a0 + s), c.y + r * std::sin(a0 + s)};
        g.length = r * std::fabs(s);
        return it;
    }
    static zitem* conline(zcoord_tag p, zcoord_tag v)
    {
        zitem* it = make(TCONLINE);
        item_as_conline(it)->mode = 0;
        item_as_conline(it)->point = p;
        item_as_conline(it)->vector = v;
        return it;
    }
    // Runs the builtin on item (:S, line/100) followed by the reals.
    void item_row(const char* name, int line_number, std::vector<float> extra, const char* code_expected,
                  std::vector<float> out)
    {
        std::vector<float> in{static_cast<float>(line_number) / 100.0f};
        in.insert(in.end(), extra.begin(), extra.end());
        check({name, in, code_expected, out}, {":S"});
    }
    // Runs the builtin on the items (:S, a/100) and (:S, b/100) followed by
    // the reals, on otherwise empty stacks.
    std::string on_pair(const char* name, int a, int b, std::initializer_list<float> extra)
    {
        zstate->value_top = 0;
        zstate->text_top = 0;
        textstack_push(":S", 2);
        valstack_push(a / 100.0f);
        textstack_push(":S", 2);
        valstack_push(b / 100.0f);
        for (float v : extra)
            valstack_push(v);
        return call(builtin_of(name));
    }
};

}  // namespace geometry_fixture
