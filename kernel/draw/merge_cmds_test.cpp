// The merge commands run as command lines: which item's attributes the new
// line takes, the arc and bezier shapes, the refusals that leave the design
// untouched, and the corner join of two sections.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/runtime/line_nav.h"

namespace {

class MergeCmdTest : public DrawCmdTest {
protected:
    // Three collinear lines along y = 0 of the given lengths at lines 1, 2, 3
    // with the types 3, 5 and 7.
    void three_lines(float a, float b, float c)
    {
        put_line(100, 0, 0, a, 0, 3);
        put_line(200, a, 0, a + b, 0, 5);
        put_line(300, a + b, 0, a + b + c, 0, 7);
        for (zitem* it : items())
            it->pointage = static_cast<int16_t>(it->type * 10);
    }
    int count() { return static_cast<int>(items().size()); }
};

TEST_F(MergeCmdTest, MergeLineTakesTheLongestItemsTypeAndPointage)
{
    struct Case {
        float a, b, c;
        const char* cmd;
        int type;
    } cases[] = {
        // The ITEMREF item itself is the longest.
        {10, 30, 20, "MERGELINE (:,1)..(:,3) ITEMREF (:,2) FROM 0 0 TO 60 0", 5},
        // The item at the second positional line (the range's last) is.
        {10, 20, 30, "MERGELINE (:,1)..(:,3) ITEMREF (:,1) FROM 0 0 TO 60 0", 7},
        // A tie keeps the first.
        {20, 20, 20, "MERGELINE (:,1)..(:,3) ITEMREF (:,2) FROM 0 0 TO 60 0", 5},
        // Single references: the first two name lines 1 and 3, and line 3 is
        // the longest; then lines 3 and 2, and line 2 is.
        {10, 20, 30, "MERGELINE 1 3 2 ITEMREF (:,1) FROM 0 0 TO 60 0", 7},
        {10, 30, 20, "MERGELINE 3 2 1 ITEMREF (:,1) FROM 0 0 TO 60 0", 5},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        three_lines(c.a, c.b, c.c);
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        ASSERT_EQ(count(), 1) << c.cmd;
        zitem* it = items()[0];
        EXPECT_EQ(it->type, c.type) << c.cmd;
        EXPECT_EQ(it->pointage, c.type * 10) << c.cmd;
        EXPECT_PT(seg(it).start, 0, 0);
        EXPECT_PT(seg(it).end, 60, 0);
        EXPECT_FLOAT_EQ(seg(it).radius, -1.0f);
        EXPECT_NEAR(seg(it).length, 60.0f, 1e-4);
    }
}

TEST_F(MergeCmdTest, MergeArcOfARadiusOrThroughAPoint)
{
    put_line(100, 0, 0, 4, 0);
    put_line(200, 4, 0, 10, 0);
    ASSERT_EQ(run("MERGEARC (:,1)..(:,2) ITEMREF (:,1) FROM 0 0 TO 10 0 RADIUS 5"), "");
    ASSERT_EQ(count(), 1);
    const zgeomline_tag& s = seg(items()[0]);
    EXPECT_PT(s.centre, 5, 0);
    EXPECT_NEAR(s.radius, 5.0f, 1e-4);
    EXPECT_NEAR(std::fabs(s.sweep), 3.14159265f, 1e-4);
    EXPECT_NEAR(s.length, 5.0f * 3.14159265f, 1e-3);
    EXPECT_EQ(items()[0]->line, 100);

    TearDown();
    SetUp();
    put_line(100, 0, 0, 10, 0);
    ASSERT_EQ(run("MERGEARC (:,1) ITEMREF (:,1) FROM 0 0 TO 10 0 THROUGH 5 5"), "");
    ASSERT_EQ(count(), 1);
    EXPECT_PT(seg(items()[0]).centre, 5, 0);
    EXPECT_NEAR(seg(items()[0]).radius, 5.0f, 1e-4);

    // A radius goes before a through point: with both the arc has the radius.
    TearDown();
    SetUp();
    put_line(100, 0, 0, 10, 0);
    ASSERT_EQ(run("MERGEARC (:,1) ITEMREF (:,1) FROM 0 0 TO 10 0 RADIUS 5 THROUGH 5 3"), "");
    ASSERT_EQ(count(), 1);
    EXPECT_PT(seg(items()[0]).centre, 5, 0);
    EXPECT_NEAR(seg(items()[0]).radius, 5.0f, 1e-4);
    EXPECT_NEAR(std::fabs(seg(items()[0]).sweep), 3.14159265f, 1e-4);
}

TEST_F(MergeCmdTest, MergeBezierRunsThroughBothControlPoints)
{
    put_line(100, 0, 0, 5, 0);
    put_line(200, 5, 0, 10, 0);
    ASSERT_EQ(run("MERGEBEZ (:,1)..(:,2) ITEMREF (:,2) FROM 0 0 TO 10 0 CONTROL1 2 5 CONTROL2 8 5"), "");
    ASSERT_EQ(count(), 1);
    zitem* it = items()[0];
    ASSERT_EQ(it->kind, TBEZIER);
    const zbezier* b = item_as_bezier(it);
    EXPECT_PT(b->start, 0, 0);
    EXPECT_PT(b->control1, 2, 5);
    EXPECT_PT(b->control2, 8, 5);
    EXPECT_PT(b->end, 10, 0);
    EXPECT_EQ(it->line, 200);
}

TEST_F(MergeCmdTest, RefusalsLeaveTheDesignAsItWas)
{
    struct Case {
        const char* cmd;
        const char* code;
    } cases[] = {
        {"MERGEARC (:,1)..(:,2) ITEMREF (:,1) FROM 0 0 TO 10 0 RADIUS 4", "UILCON"},
        {"MERGEARC (:,1)..(:,2) ITEMREF (:,1) FROM 0 0 TO 10 0", "UIDMIS"},
        {"MERGEARC (:,1)..(:,2) ITEMREF (:,1) FROM 0 0 TO 10 0 RADIUS 40000*100000", "UILSIZ"},
        {"MERGEARC (:,1)..(:,2) ITEMREF (:,1) FROM 0 0 RADIUS 5", "UIDMIS"},
        {"MERGEBEZ (:,1)..(:,2) ITEMREF (:,1) FROM 0 0 TO 10 0 CONTROL1 2 5", "UIDMIS"},
        {"MERGEBEZ (:,1)..(:,2) ITEMREF (:,3) FROM 0 0 TO 10 0 CONTROL1 2 5 CONTROL2 8 5", "UILDAT"},
        {"MERGELINE (:,1)..(:,2) FROM 0 0 TO 10 0", "UIDMIS"},
        {"MERGELINE (:,1)..(:,2) ITEMREF (:,9) FROM 0 0 TO 10 0", "UILNEX"},
        // The ITEMREF item is fetched before FROm and TO are read.
        {"MERGELINE (:,1)..(:,2) ITEMREF (:,9) FROM 0 0", "UILNEX"},
        {"MERGEARC (:,1)..(:,2) ITEMREF (:,9) RADIUS 5", "UILNEX"},
        // MERGELINE takes its place and reads the items that choose its
        // attributes before it asks for FROm and TO.
        {"MERGELINE (:,1)..(:,2) ITEMREF (:,1) ITEM 1 TO 10 0", "UILEXT"},
        {"MERGELINE (:,1)..(:,2) ITEMREF (:,9) ITEM 1 FROM 0 0 TO 10 0", "UILEXT"},
        {"MERGELINE (:,1) (:,7) ITEMREF (:,1) FROM 0 0", "UILNEX"},
        {"MERGELINE (:,1)..(:,2) (NOSUCH,3) ITEMREF (:,1) FROM 0 0 TO 10 0", "USNNOT"},
        // The references are judged before FROm, TO and the command's own
        // options: a bad one is reported first.
        {"MERGEARC (:,1)..(:,2) (NOSUCH,3) ITEMREF (:,1) TO 10 0 RADIUS 5", "USNNOT"},
        {"MERGEARC (:,1)..(:,2) (NOSUCH,3) ITEMREF (:,1) FROM 0 0 TO 10 0 RADIUS 4", "USNNOT"},
        {"MERGEBEZ (:,1)..(:,2) (NOSUCH,3) ITEMREF (:,1) FROM 0 0 TO 10 0 CONTROL1 2 5", "USNNOT"},
        {"MERGEBEZ (:,1)..(:,2) (NOSUCH,3) ITEMREF (:,3) FROM 0 0 TO 10 0 CONTROL1 2 5 CONTROL2 8 5", "USNNOT"},
        {"MERGELINE (:,1)..(:,2) (NOSUCH,3) ITEMREF (:,1) TO 10 0", "USNNOT"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        put_line(100, 0, 0, 4, 0);
        put_line(200, 4, 0, 10, 0);
        put_mask(300);
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        ASSERT_EQ(count(), 3) << c.cmd;
        EXPECT_PT(seg(items()[0]).end, 4, 0);
        EXPECT_PT(seg(items()[1]).end, 10, 0);
    }
}

// Without ITEMREF there is nothing to merge into: that is what is reported,
// whatever the view's current line or an ITEm would have said, and the view
// keeps its insertion state.
TEST_F(MergeCmdTest, MergeLineWithoutItemrefReportsTheMissingItemref)
{
    struct Case {
        int line_mode;
        const char* cmd;
    } cases[] = {
        {0, "MERGELINE (:,1)..(:,2) FROM 0 0 TO 10 0"},
        {1, "MERGELINE (:,1)..(:,2) ITEM 1 FROM 0 0 TO 10 0"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        put_line(100, 0, 0, 4, 0);
        put_line(200, 4, 0, 10, 0);
        view_.line_mode = c.line_mode;
        view_.cur_line = c.line_mode ? 500 : 0;
        view_.line_step = 100;
        EXPECT_EQ(run(c.cmd), "UIDMIS") << c.cmd;
        ASSERT_EQ(count(), 2) << c.cmd;
        EXPECT_EQ(view_.line_mode, c.line_mode) << c.cmd;
        EXPECT_EQ(view_.cur_line, c.line_mode ? 500 : 0) << c.cmd;
        EXPECT_EQ(view_.line_step, 100) << c.cmd;
    }
}

TEST_F(MergeCmdTest, MergeSectJoinsTwoSectionsAtTheirCorner)
{
    // Section A holds a line to the corner at (10, 0); section B one from
    // there up, drawn from its far end so that the chain turns it round.
    zitemtree* a = section_node_new("A");
    section_name_insert(a, "A", 100, doc_->root);
    zitemtree* b = section_node_new("B");
    section_name_insert(b, "B", 200, doc_->root);
    put_line_in(a, 100, 0, 0, 10, 0);
    put_line_in(b, 100, 10, 10, 10, 0);
    EXPECT_EQ(run("MERGESECT (A,1) (B,1) FROM 50 50"), "UFKEND");
    ASSERT_EQ(run("MERGESECT (A,1) (B,1) FROM 0 0"), "");
    // Each section holds one line again, at its old line number.
    ASSERT_EQ(items_of(a).size(), 1u);
    ASSERT_EQ(items_of(b).size(), 1u);
    EXPECT_EQ(items_of(a)[0]->line, 100);
    EXPECT_EQ(items_of(b)[0]->line, 100);
    EXPECT_PT(seg(items_of(a)[0]).start, 0, 0);
    EXPECT_PT(seg(items_of(a)[0]).end, 10, 0);
    EXPECT_PT(seg(items_of(b)[0]).start, 10, 0);
    EXPECT_PT(seg(items_of(b)[0]).end, 10, 10);
    EXPECT_EQ(run("MERGESECT (A,1) (B,1)"), "UIDMIS");
}

// The view stands in section A while the document's position is the root:
// the section names of the two items are taken from the document's position
// and find A and A:B again, so each line goes back into its own section.
TEST_F(MergeCmdTest, MergeSectFromAViewInASubSectionKeepsEachItemsSection)
{
    zitemtree* a = section_node_new("A");
    section_name_insert(a, "A", 100, doc_->root);
    zitemtree* b = section_node_new("B");
    section_name_insert(b, "B", 200, a);
    put_line_in(a, 100, 0, 0, 10, 0);
    put_line_in(b, 100, 10, 0, 10, 10);
    itemref_init(doc_, a, &view_.cur);
    ASSERT_EQ(run("MERGESECT (:A,1) (:A:B,1) FROM 0 0"), "");
    ASSERT_EQ(items_of(b).size(), 1u);
    EXPECT_PT(seg(items_of(b)[0]).start, 10, 0);
    EXPECT_PT(seg(items_of(b)[0]).end, 10, 10);
    zitemtree* at = section_find_line(a, 100);
    ASSERT_NE(at, nullptr);
    ASSERT_NE(at->item, nullptr);
    EXPECT_PT(seg(at->item).end, 10, 0);
    EXPECT_EQ(section_find_line(doc_->root, 100)->header, a->header);   // nothing else at the root
}

TEST_F(MergeCmdTest, MergeSectOfASingleItemChangesNothing)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 50, 50, 60, 50);
    ASSERT_EQ(run("MERGESECT (:,1) FROM 0 0"), "");
    ASSERT_EQ(count(), 2);
    EXPECT_PT(seg(items()[0]).end, 10, 0);
}

// Centres that sympy finds for the same chords (testdata/arc_oracle.py), one
// answer a request.
std::vector<std::string> arc_oracle(const std::vector<std::string>& requests)
{
    char path[] = "/tmp/kvd_arc_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    for (const std::string& r : requests)
        text += r + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    const std::string cmd =
        "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/draw/testdata/arc_oracle.py < " + std::string(path) + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (p != nullptr) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p) != nullptr) {
            std::string l(buf);
            while (!l.empty() && l.back() == '\n')
                l.pop_back();
            lines.push_back(l);
        }
        EXPECT_EQ(pclose(p), 0) << (lines.empty() ? std::string() : lines.back());
    }
    unlink(path);
    return lines;
}

TEST_F(MergeCmdTest, ArcCentresAgreeWithTheOracle)
{
    struct Case {
        float x0, y0, x1, y1, r;
        int long_way;
    };
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> coord(-5000, 5000);
    std::vector<Case> cases;
    std::vector<std::string> requests;
    while (cases.size() < 30) {
        Case c{coord(rng) / 100.0f, coord(rng) / 100.0f, coord(rng) / 100.0f, coord(rng) / 100.0f, 0, 0};
        const float chord = std::hypot(c.x1 - c.x0, c.y1 - c.y0);
        if (chord < 1.0f)
            continue;
        std::uniform_int_distribution<int> radius(static_cast<int>((chord / 2 + 0.5f) * 100), static_cast<int>(chord * 300));
        c.r = radius(rng) / 100.0f * (rng() % 2 ? 1.0f : -1.0f);
        c.long_way = static_cast<int>(rng() % 2);
        char req[160];
        std::snprintf(req, sizeof req, "%.2f %.2f %.2f %.2f %.2f %d", c.x0, c.y0, c.x1, c.y1, c.r, c.long_way);
        cases.push_back(c);
        requests.push_back(req);
    }
    const std::vector<std::string> answers = arc_oracle(requests);
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        float cx = 0, cy = 0;
        ASSERT_EQ(std::sscanf(answers[i].c_str(), "%f %f", &cx, &cy), 2) << answers[i];
        char args[200];
        std::snprintf(args, sizeof args, "FROM %.2f %.2f TO %.2f %.2f RADIUS %.2f%s", c.x0, c.y0, c.x1, c.y1, c.r,
                      c.long_way ? " LONG" : "");
        for (const char* form : {"MERGEARC (:,1) ITEMREF (:,1) %s", "ADJUSTARC 1 %s"}) {
            TearDown();
            SetUp();
            put_line(100, c.x0, c.y0, c.x1, c.y1);
            char cmd[300];
            std::snprintf(cmd, sizeof cmd, form, args);
            ASSERT_EQ(run(cmd), "") << cmd;
            ASSERT_EQ(count(), 1) << cmd;
            const zgeomline_tag& s = seg(items()[0]);
            const float tol = 1e-5f * (std::fabs(c.r) + 100.0f);
            EXPECT_NEAR(s.centre.x, cx, tol) << cmd;
            EXPECT_NEAR(s.centre.y, cy, tol) << cmd;
            EXPECT_NEAR(s.radius, std::fabs(c.r), tol) << cmd;
        }
    }
}

}  // namespace
