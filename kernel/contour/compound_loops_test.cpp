// Tests of compound paths rebuilt as loops, content clipped by a clip path,
// and the stroke codes of stroked fills made plain.

#include "kernel/contour/compound_loops.h"
#include "kernel/contour/stroke_sections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/contour/contour_test_fixture.h"

namespace {

using namespace contour_test;

// Builds small item streams by hand, runs them through the two functions of compound_loops.h and
// checks structure, section codes and lengths. header makes a section item with a given name,
// class and stroke code, and the fixture's polyline, line and chain supply the rest. names turns a
// stream into a short text, so nesting and order can be compared in one step, while lengths stand
// in for the exact pieces of clipped content.
zitem* header(const char* name, int cls, int stroke)
{
    zitem* it = item_new_section();
    zsectitem* s = item_as_section(it);
    std::memcpy(s->name, name, std::strlen(name));
    s->sclass = static_cast<int16_t>(cls);
    s->stroke = static_cast<int16_t>(stroke);
    return it;
}

// A section gives the first two characters of its name and an opening bracket, a null item the
// closing one, and other items a dash. P10 would read as P1, so this suits fewer than ten loops.
std::string names(const zitem* stream)
{
    std::string out;
    for (const zitem* it = stream; it != nullptr; it = it->link) {
        if (it->kind == TSECTION)
            out += std::string(item_as_section(it)->name, 2) + "(";
        else if (it->kind == TNULL)
            out += ")";
        else
            out += "-";
    }
    return out;
}

TEST(CompoundLoops, SubpathsBecomeLoopSections)
{
    // Two nested squares: two loops, each in a copy of the inner header.
    zitem* s = chain({header("G1", 1001, 10), header("P1", 1001, 20)});
    // The first square closes at (0, 0), which is what separates it from the second; no marker
    // stands between them.
    itemlist_concat(polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true), &s);
    itemlist_concat(polyline({{2, 2}, {2, 8}, {8, 8}, {8, 2}}, true), &s);
    itemlist_concat(chain({item_new_end(), item_new_end()}), &s);
    compound_to_loop_sections(&s);
    EXPECT_EQ(names(s), "G1(P1(----)P2(----))");
    EXPECT_EQ(s->sclass, 0);
    EXPECT_EQ(item_as_section(s)->stroke, 0);
    // The first loop's header keeps the class 1001 that the outer one has just lost.
    EXPECT_EQ(s->link->sclass, 1001);
    itemlist_free(&s);
    // One loop keeps its headers.
    s = chain({header("G1", 1001, 10), header("P1", 1001, 20)});
    itemlist_concat(polyline({{0, 0}, {10, 0}, {10, 10}}, true), &s);
    itemlist_concat(chain({item_new_end(), item_new_end()}), &s);
    compound_to_loop_sections(&s);
    EXPECT_EQ(names(s), "G1(P1(---))");
    EXPECT_EQ(s->sclass, 1001);
    itemlist_free(&s);
}

TEST(CompoundLoops, ContentIsClippedByThePath)
{
    zitem* clip = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // A line through the square and a filled bar across it.
    zitem* content = chain({header("S1", 1000, 1), line(-5, 5, 15, 5), item_new_end(), header("G1", 1002, 10)});
    itemlist_concat(polyline({{-5, 2}, {15, 2}, {15, 4}, {-5, 4}}, true), &content);
    itemlist_concat(chain({item_new_end()}), &content);
    int16_t counter = 0;
    items_clip_by_path(clip, &counter, &content);
    EXPECT_EQ(counter, 2);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(std::string(item_as_section(content)->name, 2), "L1");
    EXPECT_EQ(item_as_section(content)->stroke, 0);
    double length = 0;
    const zitem* f = nullptr;
    for (const zitem* it = content->link; it != nullptr && it->kind != TNULL; it = it->link)
        length += item_as_line(it)->seg.length;
    // The line runs from x = -5 to 15, and only the part from 0 to 10 lies within the square.
    EXPECT_NEAR(length, 10.0, 1e-3);
    for (const zitem* it = content; it != nullptr; it = it->link)
        if (it->kind == TSECTION && item_as_section(it)->name[0] == 'F')
            f = it;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sclass, 1002);
    EXPECT_EQ(item_as_section(f)->stroke, 10);
    double area_length = 0;
    for (const zitem* it = f->link; it != nullptr && it->kind != TNULL; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        // The bar reached 5 units out on both sides, so this fails if an uncut piece of it is
        // left.
        EXPECT_GE(std::min(g.start.x, g.end.x), -1e-4);
        EXPECT_LE(std::max(g.start.x, g.end.x), 10 + 1e-4);
        area_length += g.length;
    }
    // The bar's own long sides give 10 + 10; the short sides of 2 at x = 0 and x = 10 come from
    // the clip path's outline.
    EXPECT_NEAR(area_length, 24.0, 1e-3);   // the 10 by 2 part of the bar
    itemlist_free(&content);
    itemlist_free(&clip);
}

} // namespace
