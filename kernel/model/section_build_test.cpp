// Tests of section trees built from item lists: automatic steps, kept lines,
// the refusal of lines past the end of a section, the splits of long lists
// into sub-sections and the appending and renumbering of a section's lines.

#include "kernel/model/section_build.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kernel/model/extent.h"
#include "kernel/model/tree_test_fixture.h"
#include "kernel/runtime/line_nav.h"

namespace {

class SectionBuild : public TreeTest {
protected:
    // n lines; at(i) gives the ends of line i (unconnected unit lines by default).
    zitem* list(int n, int first_line = 0,
                std::function<void(int, float*)> at = nullptr)
    {
        zitem* head = nullptr;
        zitem** tail = &head;
        for (int i = 0; i < n; i++) {
            float p[4] = {static_cast<float>(3 * i), 0, static_cast<float>(3 * i + 1), 1};
            if (at)
                at(i, p);
            *tail = line_item(first_line ? first_line + i : 0, p[0], p[1], p[2], p[3]);
            tail = &(*tail)->link;
        }
        return head;
    }
    void release(zitemtree* t)
    {
        if (t)
            section_name_insert(t, "X", 29999, doc_->root);  // the document frees it
    }
    static int entries(const zitemtree* t)
    {
        int n = 0;
        line_count_in_range(t, 0, 30000, &n);
        return n;
    }
    static std::string name_at(zitemtree* t, int line)
    {
        zitemtree* e = section_find_line(t, line);
        if (!e || !e->header)
            return "";
        std::string s(e->header->name, SECTION_NAME_LEN);
        return s.substr(0, s.find(' '));
    }
    static int items_below(zitemtree* t)
    {
        zitem* head = nullptr;
        section_item_list(t, &head);
        int n = 0;
        for (zitem* it = head; it;) {
            zitem* next = it->link;
            it->link = nullptr;
            it = next;
            n++;
        }
        return n;
    }
};

TEST_F(SectionBuild, AutomaticStepsByCount)
{
    struct Case {
        int n;
        int16_t last;
    };
    const Case cases[] = {{1, 100}, {299, 29900}, {300, 3090}, {3000, 3099}};
    for (const Case& c : cases) {
        zitemtree* t = nullptr;
        section_build(doc_, list(c.n), 0, &t);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(msgcode_ok());
        EXPECT_EQ(line_find_from(t, 0), 100) << c.n;
        EXPECT_EQ(line_last(t), c.last) << c.n;
        release(t);
    }
    zitemtree* none = reinterpret_cast<zitemtree*>(1);
    section_build(doc_, nullptr, 0, &none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(section_build_from_1(doc_, nullptr), nullptr);
}

TEST_F(SectionBuild, KeptLinesAndOverflow)
{
    zitemtree* t = nullptr;
    section_build_keep_lines(doc_, list(3, 500), &t);
    EXPECT_EQ(line_find_from(t, 0), 500);
    EXPECT_EQ(line_last(t), 502);
    release(t);

    // 301 items with step 100 would pass line 30000: the rest is freed.
    t = nullptr;
    section_build(doc_, list(301), 100, &t);
    EXPECT_TRUE(msgcode_is("UILSPA"));
    EXPECT_EQ(line_last(t), 30000);
    msgcode_clear();
    release(t);
}

TEST_F(SectionBuild, SequentialChunks)
{
    zitemtree* t = section_build_sequential(doc_, list(29900));
    EXPECT_EQ(line_find_from(t, 0), 1);
    EXPECT_EQ(line_last(t), 29900);
    release(t);

    t = section_build_sequential(doc_, list(29901));
    ASSERT_EQ(entries(t), 11);
    EXPECT_EQ(name_at(t, 1), "S1");
    EXPECT_EQ(name_at(t, 11), "S11");
    EXPECT_EQ(entries(section_find_line(t, 1)), 2990);
    EXPECT_EQ(line_last(section_find_line(t, 1)), 100 + 2989 * 10);
    EXPECT_EQ(entries(section_find_line(t, 11)), 1);
    release(t);
}

TEST_F(SectionBuild, SquareRootSplit)
{
    zitemtree* t = section_build_sqrt(doc_, list(299));
    EXPECT_EQ(line_last(t), 29900);  // one tree, step 100
    release(t);

    t = section_build_sqrt(doc_, list(400));
    ASSERT_EQ(entries(t), 20);
    EXPECT_EQ(line_find_from(t, 0), 100);
    EXPECT_EQ(line_last(t), 2000);
    for (int i = 1; i <= 20; i++) {
        EXPECT_EQ(name_at(t, 100 * i), "S" + std::to_string(i));
        EXPECT_EQ(entries(section_find_line(t, 100 * i)), 20);
    }
    release(t);
}

TEST_F(SectionBuild, ChainRuns)
{
    // Unconnected lines: runs of exactly 100.
    zitemtree* t = section_build_chains(doc_, list(1500));
    ASSERT_EQ(entries(t), 15);
    EXPECT_EQ(name_at(t, 1500), "S15");
    EXPECT_EQ(items_below(section_find_line(t, 100)), 100);
    release(t);

    // One connected chain stays one run: the square-root split of it.
    auto chain = [](int i, float* p) {
        p[0] = static_cast<float>(i);
        p[1] = 0;
        p[2] = static_cast<float>(i + 1);
        p[3] = 0;
    };
    t = section_build_chains(doc_, list(1500, 0, chain));
    EXPECT_EQ(entries(t), 38);  // int(sqrt(1500))
    EXPECT_EQ(name_at(t, 100), "S1");
    release(t);

    // A chain that breaks after 150 items: runs of 150 and the rest.
    auto broken = [&](int i, float* p) {
        chain(i, p);
        if (i >= 150) {
            p[1] = p[3] = 5;
        }
    };
    t = section_build_chains(doc_, list(1100, 0, broken));
    ASSERT_EQ(entries(t), 2);
    EXPECT_EQ(items_below(section_find_line(t, 100)), 150);
    EXPECT_EQ(items_below(section_find_line(t, 200)), 950);
    release(t);

    t = section_build_chains(doc_, list(1000));
    EXPECT_EQ(line_last(t), 100 + 999 * 10);  // up to 1000 items: one tree
    release(t);
}

TEST_F(SectionBuild, GridSmallListsAndAppending)
{
    zitemtree* t = section_build_grid(doc_, list(999), nullptr);
    EXPECT_EQ(entries(t), 999);
    EXPECT_EQ(line_last(t), 100 + 998 * 10);
    release(t);

    zitemtree* target = add_section(doc_->root, "T", 100);
    add_line(target, 500);
    EXPECT_EQ(section_build_grid(doc_, list(3), target), target);
    EXPECT_EQ(entries(target), 4);
    EXPECT_EQ(line_last(target), 800);  // 600, 700, 800
}

TEST_F(SectionBuild, GridSplitsSpreadItems)
{
    // 40 x 40 short lines over a square: every cell of the 48 x 48 grid that
    // holds items gets them, one tree of row sections of cell sections.
    auto spread = [](int i, float* p) {
        float x = static_cast<float>(i % 40) * 10.0f, y = static_cast<float>(i / 40) * 10.0f;
        p[0] = x;
        p[1] = y;
        p[2] = x + 1;
        p[3] = y + 1;
    };
    zitemtree* t = section_build_grid(doc_, list(1600, 0, spread), nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(items_below(t), 1600);
    // One pass places everything: that tree is the result, rows S0, S1, ...
    EXPECT_EQ(name_at(t, 100), "S0");
    EXPECT_EQ(name_at(section_find_line(t, 100), 100), "S0");
    release(t);

    // With a given section even a single tree goes into it, as B1.
    zitemtree* target = add_section(doc_->root, "T", 100);
    EXPECT_EQ(section_build_grid(doc_, list(1600, 0, spread), target), target);
    EXPECT_EQ(name_at(target, 100), "B1");
    EXPECT_EQ(items_below(target), 1600);
}

TEST_F(SectionBuild, GridPassesCollectSpanningItems)
{
    // 1600 short lines fill the grid; 100 long lines span it and come back
    // from every pass until the last tree takes them: sub-sections B1, B2.
    auto mixed = [](int i, float* p) {
        if (i < 1600) {
            float x = static_cast<float>(i % 40) * 10.0f, y = static_cast<float>(i / 40) * 10.0f;
            p[0] = x; p[1] = y; p[2] = x + 1; p[3] = y + 1;
        } else {
            p[0] = 0; p[1] = static_cast<float>(i - 1600); p[2] = 390; p[3] = p[1];
        }
    };
    zitemtree* t = section_build_grid(doc_, list(1700, 0, mixed), nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(entries(t), 2);
    EXPECT_EQ(name_at(t, 100), "B1");
    EXPECT_EQ(name_at(t, 200), "B2");
    EXPECT_EQ(items_below(section_find_line(t, 200)), 100);
    EXPECT_EQ(items_below(t), 1700);
    release(t);
}

TEST_F(SectionBuild, GridDegenerateExtents)
{
    // All items on one vertical line (width 0), then all at one point
    // (width and height 0): no division by a zero cell size, nothing lost.
    auto vertical = [](int i, float* p) {
        p[0] = p[2] = 7;
        p[1] = static_cast<float>(i);
        p[3] = static_cast<float>(i) + 0.5f;
    };
    auto point = [](int, float* p) { p[0] = p[2] = 1; p[1] = p[3] = 2; };
    for (auto& f : {std::function<void(int, float*)>(vertical), std::function<void(int, float*)>(point)}) {
        zitemtree* t = section_build_grid(doc_, list(1200, 0, f), nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(msgcode_ok());
        EXPECT_EQ(items_below(t), 1200);
        release(t);
    }
}

TEST_F(SectionBuild, GridPassReturnsSpanningItems)
{
    // Every item spans the whole box: the pass builds no tree.
    zitem* items = list(10, 0, [](int, float* p) { p[0] = 0; p[1] = 0; p[2] = 100; p[3] = 100; });
    zsize_tag box{0, 100, 0, 100};
    zitemtree* t = reinterpret_cast<zitemtree*>(1);
    zitem* back = section_grid_bucket(doc_, items, &box, 5, 5, &t);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(itemlist_count(back), 10);
    itemlist_free(&back);
}

TEST_F(SectionBuild, AppendAndRenumber)
{
    zitemtree* s = add_section(doc_->root, "A", 100);
    add_line(s, 29850);
    section_append_items(doc_, list(100), s, 29900);
    EXPECT_TRUE(msgcode_is("UILSPA"));
    EXPECT_EQ(entries(s), 1);
    msgcode_clear();

    // Renumbering flattens the section's lines together with the list.
    zitemtree* r = add_section(doc_->root, "R", 200);
    add_line(r, 5000);
    zitemtree* sub = add_section(r, "SUB", 6000);
    add_line(sub, 100);
    section_renumber_append(doc_, list(2), r);
    EXPECT_EQ(entries(r), 4);
    EXPECT_EQ(line_find_from(r, 0), 100);
    EXPECT_EQ(line_last(r), 400);

    // Past 29,800 lines nothing changes.
    section_renumber_append(doc_, list(29800), r);
    EXPECT_TRUE(msgcode_is("UILSPA"));
    EXPECT_EQ(entries(r), 4);
    EXPECT_EQ(line_last(r), 400);
    msgcode_clear();
}

}  // namespace
