// Tests of the duplicating commands: the first item of "DUPITEM.KVD" that is
// not a construction line, or the design of "DUPDESIGN.KVD", lands in a new
// "DUP" section at the current position; FITDESIGN scales and turns its
// design into the window; in scratch mode 2 the host's records are copied and
// no file is read; a missing or damaged file changes nothing and leaves no
// code; FIXplot keeps the view's plot state.

#include "kernel/commands/dup_cmds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/output/dupitem_source.h"

namespace {

class DupItemTest : public CopyCmdTest {
protected:
    // Saves a design holding a construction line and a line of type 7 as
    // DUPITEM.KVD, then empties the document again.
    void write_source()
    {
        put(doc_->root, conline(100, 0));
        put_line(doc_->root, 200, 1, 2, 11, 2, 7);
        ASSERT_EQ(cmd("SAVe 'DUPITEM.KVD' KEEp"), "");
        section_delete_line(doc_->root, 100);
        section_delete_line(doc_->root, 200);
        view_.cur_line = 100;
        view_.line_mode = 1;
    }
    // Saves a design of a 200 x 50 rectangle, with its top edge in a
    // sub-section "E", under the name, then empties the document again.
    void write_design(const char* name)
    {
        put_line(doc_->root, 100, 0, 0, 200, 0);
        put_line(doc_->root, 200, 200, 0, 200, 50);
        put_line(doc_->root, 300, 0, 50, 0, 0);
        zitemtree* e = sub(doc_->root, "E", 400);
        put_line(e, 100, 200, 50, 0, 50);
        ASSERT_EQ(cmd(std::string("SAVe '") + name + "' KEEp"), "");
        for (int l : {100, 200, 300, 400})
            section_delete_line(doc_->root, l);
        view_.cur_line = 100;
        view_.line_mode = 1;
    }
    // The one new section of the root, or null.
    static zitemtree* only_section(zitemtree* root)
    {
        std::vector<Entry> e = entries(root);
        return e.size() == 1 && e[0].section ? e[0].node : nullptr;
    }
};

TEST_F(DupItemTest, CopiesTheFirstUsableItemIntoANewSection)
{
    write_source();
    ASSERT_EQ(cmd("DUPITEM ITEMREF (:,5)"), "");
    std::vector<Entry> e = entries(doc_->root);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(e[0].section);
    EXPECT_EQ(e[0].name.rfind("DUP", 0), 0u) << e[0].name;
    std::vector<Entry> inside = entries(e[0].node);
    ASSERT_EQ(inside.size(), 1u);
    ASSERT_NE(inside[0].item, nullptr);
    EXPECT_EQ(inside[0].item->kind, TLINE);
    EXPECT_EQ(inside[0].item->type, 7);
}

// Without ITEMREF the view's position text names the next upper label of the
// view's section ("(:A:U1,1)"): the label section is made there and the copy
// goes into it. At the root the label is the root's own ("(:U1,1)").
TEST_F(DupItemTest, WithoutItemrefLandsAtTheNextLabel)
{
    write_source();
    zitemtree* a = sub(doc_->root, "A", 100);
    itemref_init(doc_, a, &view_.cur);
    ASSERT_EQ(cmd("DUPITEM"), "");
    std::vector<Entry> e = entries(a);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].line, 15000);
    EXPECT_EQ(e[0].name, "U1");
    std::vector<Entry> label = entries(e[0].node);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].line, 100);
    EXPECT_EQ(label[0].name, "DUP1");
    ASSERT_EQ(entries(label[0].node).size(), 1u);
    EXPECT_EQ(entries(label[0].node)[0].item->type, 7);

    itemref_init(doc_, doc_->root, &view_.cur);
    ASSERT_EQ(cmd("DUPITEM"), "");
    std::vector<Entry> root = entries(doc_->root);
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[1].line, 15000);
    EXPECT_EQ(root[1].name, "U1");
    std::vector<Entry> root_label = entries(root[1].node);
    ASSERT_EQ(root_label.size(), 1u);
    EXPECT_EQ(root_label[0].name, "DUP1");
    EXPECT_EQ(entries(root_label[0].node)[0].item->type, 7);
}

TEST_F(DupItemTest, MissingOrDamagedFileChangesNothing)
{
    for (const char* c : {"DUPITEM", "DUPDESIGN", "FITDESIGN WINdow 0 0 100 50"}) {
        EXPECT_EQ(cmd(c), "") << c;
        EXPECT_TRUE(entries(doc_->root).empty()) << c;
    }
    for (const char* f : {"DUPITEM.KVD", "DUPDESIGN.KVD", "FITDESIGN.KVD"})
        std::ofstream(dir_ + "/" + f, std::ios::binary) << std::string(300, '\x7f') << "garbage";
    for (const char* c : {"DUPITEM", "DUPDESIGN", "FITDESIGN WINdow 0 0 100 50"}) {
        EXPECT_EQ(cmd(c), "") << c;
        EXPECT_TRUE(entries(doc_->root).empty()) << c;
    }
}

TEST_F(DupItemTest, DupdesignCopiesTheDesignWithItsSections)
{
    write_design("DUPDESIGN.KVD");
    zitemtree* a = sub(doc_->root, "A", 100);
    itemref_init(doc_, a, &view_.cur);
    ASSERT_EQ(cmd("DUPDESIGN"), "");
    zitemtree* label = only_section(a);
    ASSERT_NE(label, nullptr);
    zitemtree* dup = only_section(label);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(std::string(dup->header->name, 4), "DUP1");
    EXPECT_EQ(dup->header->sclass, 900);
    std::vector<Entry> inside = entries(dup);
    ASSERT_EQ(inside.size(), 4u);
    EXPECT_EQ(inside[3].name, "E");
    EXPECT_EQ(entries(inside[3].node).size(), 1u);
}

TEST_F(DupItemTest, FitdesignScalesAndTurnsIntoTheWindow)
{
    write_design("FITDESIGN.KVD");
    const struct {
        const char* line;
        float w, h, xmin, ymin;
    } cases[] = {
        {"FITDESIGN WINdow 0 0 100 50", 100, 25, 0, 12.5f},
        {"FITDESIGN WINdow 0 0 100 50 LEFt BOTtom", 100, 25, 0, 0},
        {"FITDESIGN WINdow 0 0 100 50 RIGht TOP", 100, 25, 0, 25},
        {"FITDESIGN WINdow 0 0 100 50 GAP 5", 90, 22.5f, 5, 13.75f},
        {"FITDESIGN WINdow 0 0 100 50 ROTate 90", 12.5f, 50, 43.75f, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(cmd(std::string(c.line) + " ITEMREF (:,5)"), "") << c.line;
        zitemtree* fit = only_section(doc_->root);
        ASSERT_NE(fit, nullptr) << c.line;
        EXPECT_EQ(std::string(fit->header->name, 3), "FIT");
        EXPECT_EQ(fit->header->sclass, 900);
        const zsize_tag& b = fit->extent;
        EXPECT_NEAR(b.xmax - b.xmin, c.w, 0.01) << c.line;
        EXPECT_NEAR(b.ymax - b.ymin, c.h, 0.01) << c.line;
        EXPECT_NEAR(b.xmin, c.xmin, 0.01) << c.line;
        EXPECT_NEAR(b.ymin, c.ymin, 0.01) << c.line;
        section_delete_line(doc_->root, fit->first);
    }
    EXPECT_EQ(cmd("FITDESIGN"), "UIDMIS");
    EXPECT_EQ(cmd("FITDESIGN WINdow 0 0 100 50 TOP BOTtom"), "UIDSUR");
    EXPECT_TRUE(entries(doc_->root).empty());
}

// A turned design fits by its turned box: 200 x 50 at 90 degrees is 50 x 200,
// so a 100 x 50 window takes it at a quarter.
TEST(DesignFitTransform, TurnedBoxFitsTheWindow)
{
    const zsize_tag frame{0, 100, 0, 50};
    const zsize_tag box{0, 200, 0, 50};
    const float quarter = 3.14159265f / 2;
    const struct {
        float angle;
        int alignment;
        float scale;
        zcoord_tag corner;   // where the design's (0, 0) lands
    } cases[] = {
        {0, 5, 0.5f, {0, 12.5f}},
        {quarter, 5, 0.25f, {56.25f, 0}},
        {quarter, 3, 0.25f, {12.5f, 0}},   // left column, bottom row
    };
    for (const auto& c : cases) {
        ztransform_tag t{};
        design_fit_transform(frame, box, c.angle, 0.0f, c.alignment, &t);
        EXPECT_NEAR(std::hypot(t.a, t.b), c.scale, 1e-4) << c.angle;
        EXPECT_NEAR(t.tx, c.corner.x, 1e-3) << c.angle << " " << c.alignment;
        EXPECT_NEAR(t.ty, c.corner.y, 1e-3) << c.angle << " " << c.alignment;
    }
}

TEST_F(DupItemTest, ScratchModeTwoCopiesTheHostsRecords)
{
    zdoc_tag* host = new_doc("HOST.KVD");
    zitemtree* src = add_section(host, host->root, "D", 100);
    insert(host, src, line(100, 3, 0, 0, 4, 0));
    zitem* item = line(100, 8, 0, 0, 2, 0);
    doc_->scratch_mode = SCRATCH_MODE_MEMORY;
    doc_->scratch_doc = host;
    doc_->scratch_section = src;
    doc_->scratch_item = item;
    ASSERT_EQ(cmd("DUPITEM ITEMREF (:,1)"), "");
    ASSERT_EQ(cmd("DUPDESIGN ITEMREF (:,2)"), "");
    std::vector<Entry> e = entries(doc_->root);
    ASSERT_EQ(e.size(), 2u);
    ASSERT_EQ(entries(e[0].node).size(), 1u);
    EXPECT_EQ(entries(e[0].node)[0].item->type, 8);
    ASSERT_EQ(entries(e[1].node).size(), 1u);
    EXPECT_EQ(entries(e[1].node)[0].item->type, 3);
    EXPECT_EQ(entries(src).size(), 1u);   // the host's design stays
    doc_->scratch_mode = 0;
    doc_->scratch_section = nullptr;
    doc_->scratch_doc = nullptr;
    doc_->scratch_item = nullptr;
    item_free(&item);
}

TEST_F(DupItemTest, FixplotKeepsThePlotState)
{
    xform_rot_scale(2.0f, 0.5f, false, &view_.window_xform1);
    view_.words4 = {1, 2, 3, 4};
    ASSERT_EQ(cmd("FIXplot"), "");
    EXPECT_EQ(view_.fixed_plot_xform.a, view_.window_xform1.a);
    EXPECT_EQ(view_.fixed_plot_xform.b, view_.window_xform1.b);
    EXPECT_EQ(view_.fixed_plot_settings, view_.words4);
}

}  // namespace
