// Hooks on line ends: the four hook shapes on small segments, and HOOK run
// as a command on lines of a section ":D" with the hook record "HK.".

#include "kernel/tooling/line_hook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/var_access.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

constexpr float PI = 3.14159265f;

zgeomline_tag line_seg(float x0, float y0, float x1, float y1)
{
    zgeomline_tag s{};
    zcoord_tag p{x0, y0}, q{x1, y1};
    seg_set_line(&s, &p, &q);
    return s;
}

std::vector<zgeomline_tag> segs_of(const zitem* list)
{
    std::vector<zgeomline_tag> out;
    for (const zitem* it = list; it; it = it->link)
        out.push_back(item_as_line(it)->seg);
    return out;
}

// The hook shapes run on bare segments; the fillet they make reports through
// the message code.
using HookBuild = StateScopedTest;

#define EXPECT_PT(p, X, Y)                  \
    do {                                    \
        EXPECT_NEAR((p).x, (X), 1e-3f);     \
        EXPECT_NEAR((p).y, (Y), 1e-3f);     \
    } while (0)

TEST_F(HookBuild, StraightTypesStandAcrossTheEnd)
{
    // Type 3 ignores the bend angle: a cross bar of twice the length.
    zgeomline_tag s = line_seg(0, 0, 10, 0);
    zitem* list = hook_build(&s, 1, HOOK_CROSS, 2, 5, 30 * PI / 180);
    auto v = segs_of(list);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0].start.x, 10, 1e-4f);
    EXPECT_NEAR(v[0].end.x, 10, 1e-4f);
    EXPECT_NEAR(std::fabs(v[0].start.y - v[0].end.y), 10, 1e-4f);
    EXPECT_PT(s.end, 10, 0);
    itemlist_free(&list);

    // Type 4 sets the end back by the radius and forks from there.
    s = line_seg(0, 0, 10, 0);
    list = hook_build(&s, 1, HOOK_FORK, 2, 5, PI / 2);
    v = segs_of(list);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_PT(s.end, 8, 0);
    EXPECT_NEAR(s.length, 8, 1e-4f);
    EXPECT_PT(v[0].start, 8, 0);
    EXPECT_PT(v[1].start, 8, 0);
    EXPECT_NEAR(v[0].end.x, 10, 1e-4f);
    EXPECT_NEAR(v[0].end.y, -v[1].end.y, 1e-4f);   // B and K on either side
    EXPECT_NEAR(std::fabs(v[0].end.y), 2, 1e-4f);
    EXPECT_NEAR(v[2].length, 10, 1e-4f);
    itemlist_free(&list);
}

TEST_F(HookBuild, SideFlipsWithTheLineDirectionAndTheFactor)
{
    // The same hook on a line and on its reverse lies on the same side of
    // the line; the side factor moves it to the other.
    struct Case {
        float x0, x1;
        int side;
        float hook_y;   // sign of the hook end's y
    } cases[] = {
        {0, 10, 1, -1}, {10, 0, 1, -1}, {0, 10, -1, 1}, {10, 0, -1, 1},
    };
    for (const Case& c : cases) {
        zgeomline_tag s = line_seg(c.x0, 0, c.x1, 0);
        zitem* list = hook_build(&s, c.side, HOOK_BENT, 0, 5, PI / 2);
        auto v = segs_of(list);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_PT(v[0].start, c.x1, 0);
        EXPECT_NEAR(v[0].end.y, 5 * c.hook_y, 1e-4f) << c.x0 << " " << c.side;
        itemlist_free(&list);
    }
}

TEST_F(HookBuild, FilletJoinsTheBentLine)
{
    for (int type : {HOOK_BENT, HOOK_BENT_BRIDGED}) {
        zgeomline_tag s = line_seg(0, 0, 10, 0);
        zitem* list = hook_build(&s, 1, type, 1, 5, PI / 2);
        auto v = segs_of(list);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_GT(v[0].radius, 0.0f);
        EXPECT_NEAR(v[0].radius, 1, 1e-3f);
        EXPECT_PT(s.end, 9, 0);               // trimmed to the fillet
        EXPECT_PT(v[0].start, 9, 0);
        EXPECT_PT(v[0].end, v[1].start.x, v[1].start.y);
        EXPECT_NEAR(v[1].start.x, 10, 1e-3f);
        EXPECT_NEAR(std::fabs(v[1].end.y), 5, 1e-3f);
        EXPECT_EQ(list->relayout, type == HOOK_BENT_BRIDGED ? 4 : 0);
        itemlist_free(&list);
    }
    // A fillet wider than the hook cannot be made: the line stays, the
    // straight hook line alone is the result.
    zgeomline_tag s = line_seg(0, 0, 10, 0);
    zitem* list = hook_build(&s, 1, HOOK_BENT, 8, 3, PI / 2);
    auto v = segs_of(list);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_PT(s.end, 10, 0);
    EXPECT_PT(v[0].start, 10, 0);
    EXPECT_EQ(zstate->msgcode[0], ' ');
    itemlist_free(&list);
}

TEST_F(HookBuild, NoHookWithoutLengthOrKnownType)
{
    for (int type : {0, 1, 3, 4, 5}) {
        zgeomline_tag s = line_seg(0, 0, 10, 0);
        const bool known = type >= 1 && type <= 4;
        zitem* list = hook_build(&s, 1, type, 1, known ? 0.0f : 5.0f, PI / 2);
        EXPECT_EQ(list, nullptr) << type;
        EXPECT_PT(s.end, 10, 0);
    }
}

class HookCmd : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->in_use = 1;
        sec_ = add_section(d_->root, "D", 29000);
        add_line(d_, sec_, 100, 0, 0, 10, 0, 5);
        var_define(d_, "HK.");
        set("LTA", 1);
        set("HKTYP", 1);
        set("HKRAD", 0);
        set("HKLEN", 5);
        msgcode_clear();
    }
    void set(const char* member, float v)
    {
        std::string name = std::string("HK.") + member;
        var_set_real(d_, name.c_str(), v);
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    // Line numbers and items directly in ":D".
    std::vector<zitem*> items()
    {
        std::vector<zitem*> out;
        for (int l = 1; l <= 30000; ++l) {
            zitemtree* n = section_find_line(sec_, l);
            if (n && n->kind == TREE_LEAF)
                out.push_back(n->item);
        }
        return out;
    }
    // A fresh document for the next case of a table.
    void fresh()
    {
        TearDown();
        SetUp();
    }
    zitemtree* sec_ = nullptr;
};

TEST_F(HookCmd, HookLinesFollowTheLastLineWithThePickedRule)
{
    item_as_line(section_find_line(sec_, 100)->item)->pointage = 3;
    ASSERT_EQ(run("HOOK (:D,1) VARiable HK."), "      ");
    auto v = items();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1]->line, 110);
    EXPECT_EQ(v[1]->type, 5);
    EXPECT_EQ(v[1]->pointage, 3);
    EXPECT_PT(item_as_line(v[1])->seg.start, 10, 0);
    EXPECT_PT(item_as_line(v[1])->seg.end, 10, -5);   // 90 degrees without HKANG
}

TEST_F(HookCmd, BendAngleLimits)
{
    struct Case {
        float degrees;
        const char* code;
    } cases[] = {{30, "      "}, {120, "      "}, {29.7f, "UIDINV"}, {120.3f, "UIDINV"}};
    for (const Case& c : cases) {
        set("HKANG", c.degrees);
        EXPECT_EQ(run("HOOK (:D,1) VARiable HK."), c.code) << c.degrees;
    }
    EXPECT_EQ(items().size(), 3u);   // only the two accepted angles added a line
}

TEST_F(HookCmd, BadInputChangesNothing)
{
    struct Case {
        const char* member;
        float value;
        const char* command;
        const char* code;
    } cases[] = {
        {"HKTYP", 1, "HOOK (:D,1)", "UIDMIS"},
        {"LTA", 1e9f, "HOOK (:D,1) VARiable HK.", "UIDINV"},
        {"HKTYP", NAN, "HOOK (:D,1) VARiable HK.", "UIDINV"},
        {"HKLEN", -5, "HOOK (:D,1) VARiable HK.", "UIDINV"},
        {"HKTYP", 1, "HOOK (:D,7) VARiable HK.", "UILNEX"},
        {"HKTYP", 1, "HOOK (:,1) VARiable HK.", "UILDAT"},   // the root's line 100 is ":L1"
    };
    for (const Case& c : cases) {
        fresh();
        set(c.member, c.value);
        EXPECT_EQ(run(c.command), c.code) << c.command << " " << c.member;
        EXPECT_EQ(items().size(), 1u);
    }
    fresh();
    d_->in_use = 0;
    EXPECT_EQ(run("HOOK (:D,1) VARiable HK."), "UWSCUR");
    d_->in_use = 1;
    var_delete(d_, "HK.HKLEN");
    EXPECT_NE(run("HOOK (:D,1) VARiable HK."), "      ");
    EXPECT_EQ(items().size(), 1u);
}

TEST_F(HookCmd, NoRoomPastTheLastLine)
{
    add_line(d_, sec_, 29995, 20, 0, 30, 0);
    EXPECT_EQ(run("HOOK (:D,1) VARiable HK."), "UILSPA");
    EXPECT_EQ(items().size(), 2u);
    EXPECT_PT(item_as_line(section_find_line(sec_, 100)->item)->seg.end, 10, 0);
}

TEST_F(HookCmd, GroupMakesASectionOfTheLineAndItsHook)
{
    set("HKTYP", 4);
    set("HKRAD", 2);
    ASSERT_EQ(run("HOOK (:D,1) VARiable HK. GROUP"), "      ");
    zitemtree* g = section_find_line(sec_, 100);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->header, nullptr);
    EXPECT_EQ(std::string(g->header->name, 4), "S100");
    EXPECT_EQ(g->header->sclass, 1000);
    zitem* list = nullptr;
    section_item_list(g, &list);
    auto v = segs_of(list);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_PT(v[0].end, 8, 0);   // the fork sets the line's end back
    for (zitem* it = list; it; it = it->link)
        EXPECT_EQ(it->type, 5);

    // A zero length: the line alone becomes the section.
    fresh();
    set("HKLEN", 0);
    ASSERT_EQ(run("HOOK (:D,1) VARiable HK. GROUP"), "      ");
    g = section_find_line(sec_, 100);
    ASSERT_NE(g->header, nullptr);
    EXPECT_EQ(g->header->sclass, 1000);
    zitem* alone = nullptr;
    section_item_list(g, &alone);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->link, nullptr);
    EXPECT_PT(item_as_line(alone)->seg.end, 10, 0);
    // Without GROUP nothing is added.
    fresh();
    set("HKLEN", 0);
    ASSERT_EQ(run("HOOK (:D,1) VARiable HK."), "      ");
    EXPECT_EQ(items().size(), 1u);
}

TEST_F(HookCmd, BezierIsHookedAtItsEndTangent)
{
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    b->line = 200;
    b->type = 1;
    zbezier* z = item_as_bezier(b);
    z->start = {0, 10};
    z->control1 = {3, 10};
    z->control2 = {7, 10};
    z->end = {10, 10};
    itemtree_insert_item(d_, &b, sec_);
    ASSERT_EQ(run("HOOK (:D,2) VARiable HK."), "      ");
    auto v = items();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_PT(item_as_line(v[2])->seg.start, 10, 10);
    EXPECT_PT(item_as_line(v[2])->seg.end, 10, 5);
}

}  // namespace
