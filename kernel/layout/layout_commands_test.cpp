// Tests of the layout commands run as command text: copies of one-ups after
// the last group, the 300 one-up limit, deleting with renumbering, moving,
// including a design file with the gaps, replacing a design with the new one
// aligned at a reference point or split off as a copy, and the vertical
// distance between two sections.

#include "kernel/layout/layout_commands.h"

#include "kernel/geom/xform.h"
#include "kernel/layout/design_layer.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/model/extent.h"
#include "kernel/files/save.h"

#include <unistd.h>

#include <cstdlib>

namespace {

class LayoutCommands : public LayoutTest {
protected:
    // A temporary folder made current for the test's design files.
    struct TempFolder {
        std::string dir = ::testing::TempDir() + "layoutcmdXXXXXX";
        char old_cwd[4096] = "";
        TempFolder()
        {
            EXPECT_NE(mkdtemp(dir.data()), nullptr);
            EXPECT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
            EXPECT_EQ(chdir(dir.c_str()), 0);
        }
        ~TempFolder()
        {
            for (const char* f : {"B.KVD", "C.KVD"}) std::remove(f);
            EXPECT_EQ(chdir(old_cwd), 0);
            rmdir(dir.c_str());
        }
    };
    // A design file in the current folder holding a w x h rectangle.
    void design_file(const char* name, float w, float h)
    {
        zdoc_tag* file = embed(name, w, h);
        workspace_save(file, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ");
        doc_free(file);
    }
    std::string run(const char* command)
    {
        char code[8] = "??????";
        doc_->ExeCommand(command, code);
        return std::string(code, 6);
    }
    const ztransform_tag& placement_at(int line)
    {
        static ztransform_tag none{};
        zitemtree* n = section_find_line(l1_, line);
        EXPECT_NE(n, nullptr) << line;
        return n ? n->header->placement->xform : none;
    }
};

TEST_F(LayoutCommands, CopyTimesAfterTheLastGroup)
{
    embed("A.KVD", 40, 30);
    place("A.KVD", 100, 0, 0, 1);
    place("A.KVD", 200, 0, 40, 2);
    ASSERT_EQ(run("LCOPY 1..2 TIMES 3 BY 50 0"), "      ");
    EXPECT_EQ(l1_count_oneups(d_), 8);
    const float want_x[6] = {50, 50, 100, 100, 150, 150};
    const float want_y[6] = {0, 40, 0, 40, 0, 40};
    for (int k = 0; k < 6; ++k) {
        const ztransform_tag& t = placement_at(300 + 100 * k);
        EXPECT_FLOAT_EQ(t.tx, want_x[k]) << k;
        EXPECT_FLOAT_EQ(t.ty, want_y[k]) << k;
    }
    zitemtree* n = section_find_line(l1_, 400);
    EXPECT_EQ(std::string(n->header->name, 10), "N4        ");
    EXPECT_EQ(n->header->sclass, 2);
}

TEST_F(LayoutCommands, CopyPastThreeHundredIsRefused)
{
    embed("A.KVD", 5, 5);
    for (int i = 1; i <= 299; ++i) place("A.KVD", 100 * i, 6.0f * i, 0);
    EXPECT_EQ(run("LCOPY 1..2 BY 0 10"), "UILSPA");
    EXPECT_EQ(l1_count_oneups(d_), 299);
}

TEST_F(LayoutCommands, DeleteRenumbersAndMoveShifts)
{
    embed("A.KVD", 10, 10);
    for (int i = 1; i <= 5; ++i) place("A.KVD", 100 * i, 20.0f * i, 0);
    ASSERT_EQ(run("LDELETE 2..3"), "      ");
    EXPECT_EQ(l1_count_oneups(d_), 3);
    EXPECT_FLOAT_EQ(placement_at(300).tx, 100.0f);
    ASSERT_EQ(run("LMOVE 2..2 BY 5 7"), "      ");
    EXPECT_FLOAT_EQ(placement_at(200).tx, 85.0f);
    EXPECT_FLOAT_EQ(placement_at(200).ty, 7.0f);
    zsize_tag b = section_find_line(l1_, 200)->extent;
    EXPECT_NEAR(b.xmin, 85.0f, 1e-3);
    EXPECT_NEAR(b.ymin, 7.0f, 1e-3);
}

TEST_F(LayoutCommands, MissingL1LeavesTheLookupCode)
{
    itemtree_unlink(l1_);
    itemtree_free(&l1_);
    ASSERT_EQ(l1_section(d_), nullptr);
    EXPECT_EQ(run("LCOPY 1..2 BY 1 1"), "USNNOT");
}

TEST_F(LayoutCommands, AlignmentKeepsCentreOrCorner)
{
    zdoc_tag* a = embed("A.KVD", 100, 50);
    zdoc_tag* b = embed("B.KVD", 60, 20);
    zitemtree* n = place("A.KVD", 100, 200, 300);
    (void)a;
    struct Case {
        int point;
        float dx, dy;   // where the new box's corner (xmin, ymin) lands relative to the old one
    } cases[] = {{4, 20, 15}, {6, 0, 0}, {0, 0, 30}, {8, 40, 0}};
    for (const Case& c : cases) {
        ztransform_tag t;
        oneup_align_transform(n->header->placement, b, c.point, false, &t);
        ztransform_tag full;
        xform_compose(t, n->header->placement->xform, &full);
        zcoord_tag p;
        xform_apply_point(0, 0, &full, &p);
        EXPECT_NEAR(p.x, 200 + c.dx, 1e-3) << c.point;
        EXPECT_NEAR(p.y, 300 + c.dy, 1e-3) << c.point;
    }
}

TEST_F(LayoutCommands, SplitMovesPickedOneUpsToACopyOfTheirDesign)
{
    zdoc_tag* a = embed("A.KVD", 40, 30);
    for (int i = 1; i <= 3; ++i) place("A.KVD", 100 * i, 50.0f * i, 0);
    ASSERT_EQ(a->use_count, 3);
    ASSERT_EQ(run("LREPLACE 2..3 FILE B.KVD SPLIT"), "      ");
    zdoc_tag* b = doc_find_by_name(d_, "B.KVD");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->head, d_);
    EXPECT_EQ(a->use_count, 1);
    EXPECT_EQ(b->use_count, 2);
    EXPECT_EQ(section_find_line(l1_, 100)->header->placement->doc, a);
    for (int line : {200, 300}) {
        zitemtree* n = section_find_line(l1_, line);
        EXPECT_EQ(n->header->placement->doc, b) << line;
        EXPECT_NEAR(n->extent.xmax - n->extent.xmin, 40.0f, 1e-3) << line;
    }
    zsize_tag box;
    design_lines_extent(b, b->root, &box);
    EXPECT_NEAR(box.xmax, 40.0f, 1e-3);
    EXPECT_NEAR(box.ymax, 30.0f, 1e-3);

    // The last one-up of A moves too: A is freed, the copy is made once.
    ASSERT_EQ(run("LREPLACE 1..1 FILE C.KVD SPLIT"), "      ");
    EXPECT_EQ(doc_find_by_name(d_, "A.KVD"), nullptr);
    zdoc_tag* c = doc_find_by_name(d_, "C.KVD");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->use_count, 1);

    // A design already in the chain is placed as it stands.
    ASSERT_EQ(run("LREPLACE 1..1 FILE B.KVD SPLIT"), "      ");
    EXPECT_EQ(b->use_count, 3);
    EXPECT_EQ(doc_find_by_name(d_, "C.KVD"), nullptr);
}

TEST_F(LayoutCommands, RegroupCleansTheNamedDesignAlsoWithSplit)
{
    // B already in the chain holds its bottom edge twice; REGROUP deletes
    // the double line whether or not SPLIT is given.
    embed("A.KVD", 40, 30);
    zdoc_tag* b = embed("B.KVD", 40, 30);
    zitemtree* s = section_find_line(b->root, 100);
    ASSERT_NE(s, nullptr);
    add_line(b, s, 500, 0, 0, 40, 0);
    place("A.KVD", 100, 0, 0);
    place("B.KVD", 200, 100, 0);
    auto lines = [&] {
        int n = 0;
        for (int line = 100; line <= 500; line += 100)
            n += section_find_line(section_find_line(b->root, 100), line) != nullptr ? 1 : 0;
        return n;
    };
    ASSERT_EQ(lines(), 5);
    ASSERT_EQ(run("LREPLACE 1..1 FILE B.KVD SPLIT REGROUP"), "      ");
    EXPECT_EQ(lines(), 4);
    EXPECT_EQ(section_find_line(l1_, 100)->header->placement->doc, b);
    EXPECT_EQ(b->use_count, 2);
}

TEST_F(LayoutCommands, VerticalDistanceFromTheCurrentSection)
{
    zitemtree* lower = add_section(d_->root, "A", 200);
    zitemtree* upper = add_section(d_->root, "B", 300);
    add_line(d_, lower, 100, 0, 0, 100, 0);
    add_line(d_, upper, 100, 20, 35, 80, 35);
    // The document's own view is the one its commands run in.
    zview_tag* view = doc_->GetZView();
    ASSERT_NE(view, nullptr);
    itemref_init(d_, lower, &view->cur);
    EXPECT_EQ(run("VDIST SECTION B VARIABLE DV"), "      ");
    float dv = 0.0f;
    EXPECT_TRUE(var_get_real(d_, "DV", &dv));
    EXPECT_NEAR(dv, 35.0f, 1e-3);
    d_->unit = 25.4f;
    EXPECT_EQ(run("VDIST SECTION B VARIABLE DV"), "      ");
    EXPECT_TRUE(var_get_real(d_, "DV", &dv));
    EXPECT_NEAR(dv, 35.0f / 25.4f, 1e-4);
    EXPECT_EQ(run("VDIST SECTION NOSUCH VARIABLE DV"), "USNNOT");
    EXPECT_EQ(run("VDIST VARIABLE DV"), "USNNOT");
}

TEST_F(LayoutCommands, IncludeLoadsADesignFileAndPlacesItWithTheGaps)
{
    TempFolder folder;
    for (auto [name, value] : {std::pair{"LAY.SHT1.SIZEX", 1000.0f}, {"LAY.SHT1.SIZEY", 700.0f},
                               {"LAY.SHT1.LEFT", 10.0f}, {"LAY.SHT1.BOTTOM", 15.0f}, {"LAY.SHT1.RIGHT", 10.0f},
                               {"LAY.SHT1.TOP", 10.0f}})
        var_set_real(d_, name, value);
    design_file("B.KVD", 100, 50);
    EXPECT_EQ(run("LINCLUDE \"B.KVD\" GAP 5"), "      ");
    EXPECT_EQ(run("LINCLUDE \"B.KVD\" GAP 5"), "      ");
    EXPECT_EQ(run("LINCLUDE \"B.KVD\""), "      ");
    EXPECT_EQ(run("LINCLUDE \"NOSUCH.KVD\""), "UFANEX");   // the open's code stays
    EXPECT_EQ(doc_find_by_name(d_, "NOSUCH.KVD"), nullptr);
    ASSERT_EQ(l1_count_oneups(d_), 3);
    const float want_x[3] = {10, 115, 225};   // gaps of 5, then the default 10
    for (int k = 0; k < 3; ++k) {
        zsize_tag b = section_find_line(l1_, 100 * (k + 1))->extent;
        EXPECT_NEAR(b.xmin, want_x[k], 1e-3) << k;
        EXPECT_NEAR(b.ymin, 15.0f, 1e-3) << k;
    }
}

TEST_F(LayoutCommands, ReplaceKeepsTheCentreOrTheBottomLeftCorner)
{
    TempFolder folder;
    embed("A.KVD", 100, 50);
    place("A.KVD", 100, 0, 0);
    place("A.KVD", 200, 300, 0);
    place("A.KVD", 300, 600, 0);
    design_file("C.KVD", 60, 20);
    // The layout's planning names design A; the name follows A only when
    // its last one-up is replaced.
    var_define(d_, "LAYP.");
    var_define(d_, "LAYP.AROT.");
    var_set_real(d_, "LAYP.N1UPS", 1.0f);
    var_set_string(d_, "LAYP.AROT.FN1$", "A.KVD");
    msgcode_clear();
    auto planned = [&] {
        char t[4097] = "";
        var_get_string(d_, "LAYP.AROT.FN1$", t);
        return std::string(t);
    };
    ASSERT_EQ(run("LREPLACE 1..1 FILE \"C.KVD\" POSTYPE 4"), "      ");
    ASSERT_EQ(run("LREPLACE 2..2 FILE \"C.KVD\" POSTYPE 6"), "      ");
    zdoc_tag* c = doc_find_by_name(d_, "C.KVD");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->use_count, 2);
    struct Case {
        int line;
        float xmin, ymin;
    } cases[] = {{100, 20, 15}, {200, 300, 0}};
    for (const Case& k : cases) {
        zitemtree* n = section_find_line(l1_, k.line);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->header->placement->doc, c) << k.line;
        EXPECT_NEAR(n->extent.xmin, k.xmin, 1e-3) << k.line;
        EXPECT_NEAR(n->extent.ymin, k.ymin, 1e-3) << k.line;
        EXPECT_NEAR(n->extent.xmax - n->extent.xmin, 60.0f, 1e-3) << k.line;
    }
    // The last one-up of A goes too: A is freed.
    EXPECT_EQ(planned(), "A.KVD");
    ASSERT_EQ(run("LREPLACE 3..3 FILE \"C.KVD\""), "      ");
    EXPECT_EQ(doc_find_by_name(d_, "A.KVD"), nullptr);
    EXPECT_EQ(planned(), "C.KVD");
    EXPECT_EQ(c->use_count, 3);
}

// Replacing an existing design from its file releases the designs nested
// in it (those right behind it in the chain that it places) and keeps the
// rest of the chain behind it; a failed load still keeps the chain.
TEST_F(LayoutCommands, ReplacingAnExistingDesignDropsItsNestedDesigns)
{
    TempFolder folder;
    design_file("B.KVD", 60, 20);
    zdoc_tag* b = embed("B.KVD", 100, 50);
    zdoc_tag* nested = embed("N.KVD", 10, 10);
    zdoc_tag* other = embed("R.KVD", 30, 30);
    // B's main section places N.
    zitem* sec = item_new_section();
    sec->line = 900;
    std::memcpy(item_as_section(sec)->name, "NEST      ", 10);
    item_as_section(sec)->include = 1;
    std::snprintf(item_as_section(sec)->path, section_path_len, "%s", "N.KVD");
    item_as_section(sec)->placement = xform_identity;
    ASSERT_NE(itemtree_insert_item(b, &sec, section_find_child(b, b->root, "S")), nullptr);
    ASSERT_EQ(b->next, nested);
    place("B.KVD", 100, 0, 0);
    place("R.KVD", 200, 300, 0);

    ASSERT_EQ(run("LREPLACE 1..1 FILE \"B.KVD\""), "      ");
    EXPECT_EQ(doc_find_by_name(d_, "N.KVD"), nullptr);
    ASSERT_EQ(doc_find_by_name(d_, "R.KVD"), other);
    EXPECT_EQ(other->head, d_);
    EXPECT_EQ(b->head, d_);
    EXPECT_EQ(section_find_line(l1_, 200)->header->placement->doc, other);
    zsize_tag box = section_find_line(l1_, 100)->extent;
    EXPECT_NEAR(box.xmax - box.xmin, 60.0f, 1e-3);

    // The file is gone: the design stays released, the chain stays whole.
    std::remove("B.KVD");
    EXPECT_NE(run("LREPLACE 1..1 FILE \"B.KVD\""), "      ");
    EXPECT_EQ(doc_find_by_name(d_, "R.KVD"), other);
    EXPECT_EQ(b->head, d_);
}

}  // namespace
