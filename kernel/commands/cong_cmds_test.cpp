// Tests of the congruent-section commands run as command lines: BEGINCONG's
// options, ENDCONG's replay, CONGSEC's record variables and TACK's checks.

#include "kernel/commands/cong_cmds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/contour/congruent.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/item_tree.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"

namespace {

class CongCommands : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }
    void SetUp() override
    {
        WsIoTest::SetUp();
        view_init(&view_);
        itemref_init(doc_, doc_->root, &view_.cur);
        current_view_set(&view_);
    }
    void TearDown() override
    {
        current_view_set(nullptr);
        WsIoTest::TearDown();
    }
    // An L: a long leg along the direction (dx, dy) and a short one turned
    // left of it (mirrored: turned right).
    void ell(zitemtree* s, int ln, float x, float y, float dx, float dy, bool mirrored = false)
    {
        const float nx = mirrored ? dy : -dy, ny = mirrored ? -dx : dx;
        insert(doc_, s, line(ln, 1, x, y, x + 10 * dx, y + 10 * dy));
        insert(doc_, s, line(ln + 10, 1, x, y, x + 4 * nx, y + 4 * ny));
    }
    static zvarname parsed(const char* text)
    {
        const int n = static_cast<int>(std::strlen(text));
        std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(n));
        zstate->cmdlen = static_cast<int16_t>(n);
        zvarname v{};
        varname_parse(1, n, &v);
        return v;
    }
    float real(const char* name)
    {
        float v = -12345.0f;
        var_get_real(doc_, name, &v);
        return v;
    }
    std::string text(const char* name)
    {
        char buf[4097] = {};
        var_get_string(doc_, name, buf);
        return buf;
    }
    zview_tag view_{};
};

// NEGate alone also allows turned copies; ENDCONG replays and ends tracking;
// ENDCONG without tracking does nothing.
TEST_F(CongCommands, BeginAndEnd)
{
    EXPECT_EQ(run("ENDCONG"), "      ");
    zitemtree* a = add_section(doc_, doc_->root, "A", 100);
    zitemtree* b = add_section(doc_, doc_->root, "B", 200);
    zitemtree* c = add_section(doc_, doc_->root, "C", 300);
    ell(a, 100, 0, 0, 1, 0);
    ell(b, 100, 50, 0, 1, 0);
    ell(c, 100, 100, 0, 0, 1);   // turned
    struct {
        const char* cmd;
        int copies;
    } cases[] = {{"BEGINCONG (A,1) (A,1.1)", 2}, {"BEGINCONG (A,1) (A,1.1) NEGate", 3}, {"BEGINCONG (A,1) (A,1.1) ROTate", 3}};
    for (const auto& k : cases) {
        EXPECT_EQ(run(k.cmd), "      ") << k.cmd;
        EXPECT_EQ(doc_->congruent.count, k.copies) << k.cmd;
    }
    // A master edited behind the hooks' back reaches the copies at ENDCONG.
    section_delete_line(a, 110);
    insert(doc_, a, line(110, 1, 0, 0, 0, 6));
    EXPECT_EQ(run("ENDCONG"), "      ");
    EXPECT_EQ(doc_->congruent.count, 0);
    zitemtree* e = section_find_line(c, 110);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(item_as_line(e->item)->seg.end.x, 94, 1e-3);
    e = section_find_line(b, 110);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(item_as_line(e->item)->seg.end.y, 6, 1e-3);
}

// CONGSEC groups mirrored sub-sections without ROTate (NEG X, ROTATE 0),
// not turned ones, and writes the record.
TEST_F(CongCommands, CongsecWritesTheGroups)
{
    doc_->unit = 1.0f;
    zitemtree* s1 = add_section(doc_, doc_->root, "S1", 100);
    zitemtree* s2 = add_section(doc_, doc_->root, "S2", 200);
    zitemtree* s3 = add_section(doc_, doc_->root, "S3", 300);
    ell(s1, 100, 0, 0, 1, 0);
    ell(s2, 100, 50, 0, -1, 0, true);   // S1 mirrored in x
    ell(s3, 100, 100, 0, 0, 1);         // S1 turned
    zitemref root{};
    itemref_init(doc_, doc_->root, &root);
    zcongopts opts{};
    opts.xneg = 1;
    opts.tolerance = 0.0254f;
    zconggroup* groups = nullptr;
    congsec_find_groups(&root, &opts, &groups);
    ASSERT_EQ(var_define(doc_, "V."), 1);
    const zvarname v = parsed("V.");
    msgcode_clear();
    congsec_write_vars(doc_, &v, groups);
    conggroup_list_free(&groups, false);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(real("V.N"), 2);
    EXPECT_EQ(real("V.C1.N"), 2);
    EXPECT_EQ(real("V.C2.N"), 1);
    EXPECT_EQ(text("V.C1.I1.SEC$"), "S1");
    EXPECT_EQ(text("V.C1.I2.SEC$"), "S2");
    EXPECT_EQ(text("V.C1.I1.NEG$"), "");
    EXPECT_EQ(text("V.C1.I2.NEG$"), "NEG X");
    EXPECT_NEAR(real("V.C1.I2.ROTATE"), 0, 1e-4);
    EXPECT_NEAR(real("V.C1.I2.BYX"), 50, 1e-3);
    EXPECT_NEAR(real("V.C1.I2.BYY"), 0, 1e-3);
    EXPECT_EQ(text("V.C2.I1.SEC$"), "S3");

    // Run again on a section without sub-sections: only V.N, now 0.
    zitemref s1ref{};
    itemref_init(doc_, s1, &s1ref);
    congsec_find_groups(&s1ref, &opts, &groups);
    congsec_write_vars(doc_, &v, groups);
    conggroup_list_free(&groups, false);
    EXPECT_EQ(real("V.N"), 0);
    EXPECT_FALSE(var_exists(doc_, "V.C1.N"));

    // A name that does not exist.
    const zvarname w = parsed("W.");
    msgcode_clear();
    congsec_write_vars(doc_, &w, nullptr);
    EXPECT_TRUE(msgcode_is("UIVUND"));
    msgcode_clear();
}

// GAP is a length in document units: 0.1 inch groups sections 1 mm apart,
// the default 0.0254 mm does not.
TEST_F(CongCommands, CongsecGapInAnInchDocument)
{
    doc_->unit = 25.4f;
    zitemtree* s1 = add_section(doc_, doc_->root, "S1", 100);
    zitemtree* s2 = add_section(doc_, doc_->root, "S2", 200);
    insert(doc_, s1, line(100, 1, 0, 0, 100, 0));
    insert(doc_, s1, line(110, 1, 0, 0, 0, 40));
    insert(doc_, s2, line(100, 1, 200, 0, 300, 0));
    insert(doc_, s2, line(110, 1, 200, 0, 201, 40));
    ASSERT_EQ(var_define(doc_, "V."), 1);
    for (const char* cmd : {"CONGSEC", "CONGSEC GAP 0.1"}) {
        zconggroup* groups = nullptr;
        zcongopts opts{};
        opts.xneg = 1;
        opts.tolerance = std::strstr(cmd, "GAP") ? 2.54f : 0.0254f;
        congsec_find_groups(&view_.cur, &opts, &groups);
        int n = 0;
        for (zconggroup* g = groups; g; g = g->next) ++n;
        EXPECT_EQ(n, std::strstr(cmd, "GAP") ? 1 : 2) << cmd;
        conggroup_list_free(&groups, false);
        EXPECT_EQ(run(cmd), "      ") << cmd;
    }
}

TEST_F(CongCommands, TackChecksItsOptions)
{
    struct {
        const char* cmd;
        const char* code;
    } cases[] = {{"TACK", "UIDMIS"}, {"TACK WIDth 1", "UIDMIS"}, {"TACK STEp 5", "UIDMIS"},
                 {"TACK STEp 0 WIDth 1", "UIDVAL"}, {"TACK STEp 5 WIDth 1 LEFt", "      "}};
    for (const auto& c : cases) EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
}

// Spacing 100: a 160 mm line takes two tacks, a 12 mm line none, and the
// pattern carries the tack type, ten times the side and the width.
TEST_F(CongCommands, TackPutsTacksOnTheDesignLines)
{
    insert(doc_, doc_->root, line(100, 1, 0, 0, 160, 0));
    insert(doc_, doc_->root, line(110, 1, 0, 50, 12, 50));
    ASSERT_EQ(run("TACK STEp 100 WIDth 3 TACKTYPE 4 RIGht"), "      ");
    struct {
        int line;
        int count;
    } want[] = {{100, 2}, {110, 0}};
    for (const auto& w : want) {
        zitemtree* leaf = section_find_line(doc_->root, w.line);
        ASSERT_NE(leaf, nullptr);
        zbridgework work{};
        bridge_pattern_of_item(leaf->item, &work);
        EXPECT_EQ(work.count, w.count) << w.line;
        if (w.count > 0) {
            EXPECT_EQ(work.kind, 1);
            EXPECT_EQ(work.side, 24);
            EXPECT_FLOAT_EQ(work.width, 3.0f);
        }
    }
}

}  // namespace
