// Tests of the HPGL import: group sections with their attribute records,
// the layout of overlays named by the attributes, the flat form, and a
// layout asked for without the attribute count.

#include "kernel/exchange/hpgl_import.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/exchange/import_finish.h"
#include "kernel/files/save.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/exchange/import_restore.h"
#include "kernel/model/command_doc_fixture.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// The read position never passes the end of the text: plot_read subtracts it from the size in
// unsigned arithmetic, where a larger position would wrap round.
struct memory_plot {
    std::string text;
    size_t at = 0;
};

// Hands out the next piece of the text, at most cap bytes, and moves the position on. At the end
// of the text it returns 0, and so does each later call.
int32_t plot_read(void* user, char* buf, int32_t cap)
{
    memory_plot* m = static_cast<memory_plot*>(user);
    size_t n = m->text.size() - m->at;
    if (n > static_cast<size_t>(cap))
        n = static_cast<size_t>(cap);
    if (n > 0)
        std::memcpy(buf, m->text.data() + m->at, n);
    m->at += n;
    return static_cast<int32_t>(n);
}

// The name in the header is a field of fixed width padded with blanks, so it is taken by length
// and its trailing blanks are dropped before it is compared.
std::string name_of(const zitemtree* n)
{
    std::string s(n->header->name, SECTION_NAME_LEN);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Collects the entries directly below a section into a vector, so that a test can check their
// number before it indexes them.
std::vector<zitemtree*> entries(zitemtree* section)
{
    std::vector<zitemtree*> v;
    section_entries_each(section, [&](zitemtree* e) {
        v.push_back(e);
        return true;
    });
    return v;
}

class HpglImport : public CommandDocTest {
protected:
    void import(const std::string& text, bool flat, bool arrange)
    {
        plot_.text = text;
        // The position goes back to the start, so that a second import in the same test reads its
        // own text from the first byte.
        plot_.at = 0;
        iofnptrs fns{&plot_, plot_read, nullptr, nullptr};
        hpgl_import(doc_, &fns, flat, arrange);
    }
    std::string text(const char* name)
    {
        char buf[4097] = "";
        var_get_string(doc_, name, buf);
        return buf;
    }
    memory_plot plot_;
};

TEST_F(HpglImport, PenOneAloneGivesOneSectionAndOneAttribute)
{
    import("IN;SP1;PU0,0;PD400,0,400,400;", false, false);
    ASSERT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(doc_->import_kind, 7);
    std::vector<zitemtree*> top = entries(doc_->root);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(name_of(top[0]), "H1");
    EXPECT_EQ(top[0]->header->sclass, 901);
    std::vector<zitemtree*> lines = entries(top[0]);
    // PU0,0 only places the pen; the two coordinate pairs after PD give the two lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->first, 100);
    EXPECT_EQ(lines[1]->first, 200);
    EXPECT_FLOAT_EQ(real("HPGL.NATTR"), 1.0f);
    // The record has two columns of four characters, the pen and the line type. Without an LT
    // command the line type is -1, which gives "1", three blanks, "-1" and two blanks.
    EXPECT_EQ(text("HPGL.L1$"), "1   -1  ");
}

TEST_F(HpglImport, ArrangedTheAttributesNameTheOverlays)
{
    import("IN;SP1;PU0,0;PD400,0;", false, true);
    ASSERT_TRUE(msgcode_ok()) << code();
    // One attribute record gives one overlay, and the overlay TEXT follows it, hence 2.
    EXPECT_FLOAT_EQ(real("OLAY.SHT1.N"), 2.0f);
    // The overlay's name is the attribute record with each run of blanks collapsed to one; the
    // trailing run also leaves one blank.
    EXPECT_EQ(text("OLAY.SHT1.O1.NAME$"), "1 -1 ");
    EXPECT_EQ(text("OLAY.SHT1.O2.NAME$"), "TEXT");
    EXPECT_FLOAT_EQ(real("OLAY.SHT1.O2.ON"), 1.0f);
    std::vector<zitemtree*> top = entries(doc_->root);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(name_of(top[0]), "L1");
    EXPECT_EQ(name_of(top[1]), "L1O1");
    EXPECT_EQ(name_of(top[2]), "L1O2");
    // The group section lies two levels down: the overlay's section holds one section, and that
    // one holds H1 with the lines.
    std::vector<zitemtree*> u1 = entries(top[1]);
    ASSERT_EQ(u1.size(), 1u);
    std::vector<zitemtree*> h = entries(u1[0]);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(name_of(h[0]), "H1");
    for (zitemtree* l : entries(h[0]))
        EXPECT_EQ(l->item->type, 100);
}

TEST_F(HpglImport, FlatArrangementTypesLinesByTheirOverlay)
{
    import("IN;SP1;PU0,0;PD400,0;SP3;PU0,0;PD0,400;", true, true);
    ASSERT_TRUE(msgcode_ok()) << code();
    std::vector<zitemtree*> top = entries(doc_->root);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(entries(top[0])[0]->item->type, overlay_rule_type(1));
    // Classes and overlays follow the order in which groups appear, not the pen number: pen 3
    // opens the second group and so gets 902 and overlay 2.
    EXPECT_EQ(top[1]->header->sclass, 902);
    EXPECT_EQ(entries(top[1])[0]->item->type, overlay_rule_type(2));
}

TEST_F(HpglImport, AScaleOfZeroKeepsThePlotAsRead)
{
    // A positive scale s gives the factor 1/s, so 2 gives 0.5; zero and negative scales give 1.
    EXPECT_FLOAT_EQ(hpgl_scale_factor(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(hpgl_scale_factor(-3.0f), 1.0f);
    EXPECT_FLOAT_EQ(hpgl_scale_factor(2.0f), 0.5f);
    EXPECT_FLOAT_EQ(hpgl_scale_factor(1.0f), 1.0f);
}

TEST_F(HpglImport, ALayoutWithoutTheAttributeCountKeepsThePlot)
{
    zitemtree* root = section_node_new("");
    zitemtree* layout = nullptr;
    hpgl_layout_build(doc_, root, 0, &layout, "NONE");
    // The missing count is reported by a message code, yet the layout root is still made, without
    // entries, and belongs to the caller.
    EXPECT_EQ(code(), "UIVUND");
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(entries(layout).empty());
    itemtree_free(&layout);
    itemtree_free(&root);
    // The code expected above is cleared here, so that it does not stay set after this check.
    msgcode_clear();
    char t[64] = "   12  -1    x   ";
    text_collapse_blanks(t);
    // The leading run is dropped, while the trailing run of three blanks is kept as one.
    EXPECT_STREQ(t, "12 -1 x ");
}

// An arranged plot takes the layout variables of the template BLKLYOUT.
TEST_F(HpglImport, TheLayoutTemplateGivesTheSheet)
{
    std::string data = std::getenv("KVD_DATA") != nullptr ? std::getenv("KVD_DATA") : "";
    // An unset variable and an empty one both skip the test, since the template can then not be
    // found.
    if (data.empty())
        GTEST_SKIP() << "KVD_DATA not set";
    // The template has to be in place under this name before the import runs, because the arranged
    // import takes its layout variables from it.
    write_bytes(path("BLKLYOUT"), read_bytes(data + "/BLKLYOUT"));
    import("IN;SP2;PU0,0;PD400,0;", false, true);
    ASSERT_TRUE(msgcode_ok()) << code();
    EXPECT_FLOAT_EQ(real("LAY.SHT1.SIZEX"), 1000.0f);
    EXPECT_FLOAT_EQ(real("LAY.CSHT"), 1.0f);
    EXPECT_EQ(text("LAY.UNIT$"), "M");
}

// Writes the layout template into $KVD_WRITE_BLKLYOUT (data/BLKLYOUT): a
// sheet of 1000 by 700 with margins of 10, in millimetres.
TEST_F(HpglImport, WritesTheLayoutTemplate)
{
    const char* out = std::getenv("KVD_WRITE_BLKLYOUT");
    // The test writes a data file, so it runs only when the variable names a target.
    if (out == nullptr)
        GTEST_SKIP() << "KVD_WRITE_BLKLYOUT not set";
    zdoc_tag* t = new_doc("BLKLYOUT");
    t->kind = DOC_LAYOUT;
    var_set_string(t, "UNI$", "M");
    // The groups are defined from the outside in, before variables are set below them.
    var_define(t, "LAY.");
    var_define(t, "LAY.SHT1.");
    var_set_real(t, "LAY.CSHT", 1.0f);
    var_set_string(t, "LAY.UNIT$", "M");
    var_set_real(t, "LAY.SHT1.SIZEX", 1000.0f);
    var_set_real(t, "LAY.SHT1.SIZEY", 700.0f);
    for (const char* m : {"LAY.SHT1.LEFT", "LAY.SHT1.RIGHT", "LAY.SHT1.TOP", "LAY.SHT1.BOTTOM"})
        var_set_real(t, m, 10.0f);
    types_group_define(t);
    ASSERT_TRUE(msgcode_ok()) << code();
    zstate->zoptset.reset();
    workspace_save(t, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
    // Six blanks are the code when no message is set.
    ASSERT_EQ(code(), "      ");
    write_bytes(out, read_bytes(path("BLKLYOUT")));
}

}  // namespace
