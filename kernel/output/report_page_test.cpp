// Report pages: texts evaluated in their source's context, the scale flag,
// units of a page and a design that differ, references for the cell
// fitting, and the fitting itself (wrapping, cutting short, moving).

#include "kernel/ruletypes/colour_convert.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/output/report_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/extent.h"
#include "kernel/core/textchain.h"
#include "kernel/model/section_edit.h"
#include "kernel/output/report_cells.h"
#include "kernel/output/report_legend.h"

namespace {

class ReportPage : public CommandDocTest {
protected:
    void SetUp() override
    {
        CommandDocTest::SetUp();
        doc_->unit = 1.0f;
        page_ = add_section(doc_->root, "PAGE", 500);
        report_scales_unit(&scales_);
        docs_[0] = {doc_, nullptr};
    }
    zitem* put_text(zitemtree* s, int line, float x, float y, const char* shown, const char* expr, int source = 0)
    {
        zitem* it = text(line, shown, x, y, expr);
        item_as_text(it)->angle = 0.0f;
        item_as_text(it)->slant = 0.0f;
        item_as_text(it)->spare = static_cast<int16_t>(source);
        zitem* keep = it;
        itemtree_insert_item(doc_, &it, s);
        return keep;
    }
    static std::string shown(const zitem* it)
    {
        char buf[4097];
        int16_t len = 0;
        textblk_get_max(item_as_text(it)->text, buf, 4097, &len);
        return std::string(buf, static_cast<size_t>(len));
    }
    zitem* at(zitemtree* s, int line)
    {
        zitemtree* n = section_find_line(s, line);
        return n ? n->item : nullptr;
    }
    void draw(int* flag = nullptr, int count = 1)
    {
        int f = 0;
        report_table_draw(page_, docs_, count, &scales_, &scales_, flag ? flag : &f);
    }
    // Four lines round a cell.
    void cell(zitemtree* s, int first, float x0, float y0, float x1, float y1)
    {
        const float xs[4][4] = {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
        for (int k = 0; k < 4; ++k) {
            zitem* it = line_item(first + k, xs[k][0], xs[k][1], xs[k][2], xs[k][3]);
            itemtree_insert_item(doc_, &it, s);
        }
    }
    zitemtree* page_ = nullptr;
    zreportscales scales_{};
    zreportdoc docs_[2]{};
};

// The text each expression gives, with its source and the documents given.
TEST_F(ReportPage, TextsShowTheirValueInTheirSourceOrNothing)
{
    zdoc_tag* other = new_doc("OTHER.KVD");
    other->unit = 1.0f;
    var_set_real(other, "L", 7.0f);
    var_set_real(doc_, "L", 3.0f);
    msgcode_clear();
    docs_[1] = {other, nullptr};
    struct Case {
        const char* expr;
        int source;
        int docs;
        const char* shown;
        int flag;
    };
    const std::vector<Case> cases = {
        {"'AB'", 0, 1, "AB", 0},
        {"L", 1, 2, " 3", 0},
        {"L", 2, 2, " 7", 0},
        {"'AB'", 2, 1, "", 0},            // no second document: nothing to evaluate in
        {"#fwscale+", 0, 1, "", 1},       // the flag even when the evaluation fails
        {"'A'//#FWYSCALE", 0, 1, "", 1},
        {"1+", 0, 1, "", 0},
    };
    for (const Case& c : cases) {
        put_text(page_, 100, 0, 0, "before", c.expr, c.source);
        int flag = 0;
        draw(&flag, c.docs);
        zitem* t = at(page_, 100);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(shown(t), c.shown) << c.expr << " source " << c.source;
        EXPECT_EQ(flag, c.flag) << c.expr;
        EXPECT_EQ(code(), "      ") << c.expr;
        EXPECT_EQ(current_doc_get(), doc_);
        EXPECT_EQ(zstate->report.source, 0);
        section_delete_line(page_, 100);
    }
    // A text without an expression and source keeps its text.
    put_text(page_, 100, 0, 0, "plain", nullptr);
    draw();
    EXPECT_EQ(shown(at(page_, 100)), "plain");
}

TEST_F(ReportPage, ExpressionsBeyondTheTextBoundAreRefused)
{
    const std::string fits = "'AB'" + std::string(4091, ' ');   // 4,095 characters
    const std::string over = "'AB'" + std::string(4092, ' ');   // 4,096
    put_text(page_, 100, 0, 0, "x", fits.c_str());
    put_text(page_, 200, 0, 10, "x", over.c_str());
    draw();
    EXPECT_EQ(shown(at(page_, 100)), "AB");
    EXPECT_EQ(shown(at(page_, 200)), "");
    EXPECT_EQ(code(), "      ");
}

// A millimetre page evaluates a text of an inch design in millimetres; the
// design has its unit and its lengths back afterwards.
TEST_F(ReportPage, InchDesignOnAMillimetrePage)
{
    zdoc_tag* inch = new_doc("INCH.KVD");
    inch->unit = 25.4f;
    var_set_real(inch, "L", 2.0f);
    msgcode_clear();
    docs_[1] = {inch, nullptr};
    put_text(page_, 100, 0, 0, "x", "L", 2);
    draw(nullptr, 2);
    EXPECT_NE(shown(at(page_, 100)).find("50.8"), std::string::npos) << shown(at(page_, 100));
    EXPECT_FLOAT_EQ(inch->unit, 25.4f);
    float l = 0;
    var_get_real(inch, "L", &l);
    EXPECT_NEAR(l, 2.0f, 1e-5f);
}

// A value in a cell of a sub-section is found again by its reference
// "(TABLE,12.5)" and wrapped into its cell.
TEST_F(ReportPage, ValuesAreWrappedIntoTheirCells)
{
    zitemtree* table = add_section(page_, "TABLE", 100);
    cell(table, 1, 0, 0, 30, 20);
    put_text(table, 1250, 2, 10, "x", "'one two three four five six seven eight nine ten'");
    draw();
    const std::string v = shown(at(table, 1250));
    EXPECT_NE(v.find("{nl}"), std::string::npos) << v;
    EXPECT_EQ(v.find("*"), std::string::npos) << v;

    zitemref base{};
    itemref_init(doc_, page_, &base);
    zitemref ref{};
    zitem* item = nullptr;
    ASSERT_EQ(report_ref_parse(&base, "(TABLE,12.5)", &ref, &item), 1);
    EXPECT_EQ(item->line, 1250);
    EXPECT_EQ(ref.section, table);
    item_free(&item);
    EXPECT_EQ(report_ref_parse(&base, "(TABLE,12.6)", &ref, &item), 0);   // no such line
    EXPECT_EQ(report_ref_parse(&base, "TABLE,12.5", &ref, &item), 0);
    const std::string long_number = "(TABLE," + std::string(260, '0') + "12.5)";   // over 255 characters
    EXPECT_EQ(report_ref_parse(&base, long_number.c_str(), &ref, &item), 0);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(code(), "      ");
}

// Wrapping on its own: lines within 0.997 W - 0.2 h, a word too long cut
// with "*", a cell too low leaves the text alone.
TEST_F(ReportPage, WrappingKeepsEveryLineWithinTheCell)
{
    zitem* it = text(100, "alpha beta gamma delta epsilon zeta eta theta iota kappa", 0, 0);
    zplottext* t = item_as_text(it);
    t->angle = 0;
    t->size = 2.5f;
    ASSERT_EQ(report_text_wrap(doc_, 30.0f, 40.0f, t), 1);
    const std::string v = shown(it);
    size_t start = 0;
    int lines = 0;
    for (;;) {
        const size_t end = v.find("{nl}", start);
        const std::string line = v.substr(start, end == std::string::npos ? std::string::npos : end - start);
        float w = 0, h = 0;
        const float size = 2.5f;
        text_measure(nullptr, t->font_ref, line.data(), static_cast<int>(line.size()), &size, &w, &h);
        (void)h;
        EXPECT_LE(w, 0.997f * 30.0f - 0.5f) << line;
        EXPECT_NE(line.front(), ' ');
        ++lines;
        if (end == std::string::npos)
            break;
        start = end + 4;
    }
    EXPECT_GE(lines, 2);
    EXPECT_NE(v.back(), '*');

    // Too low for even one line: unchanged.
    textblk_set(&t->text, "alpha beta", 10);
    EXPECT_EQ(report_text_wrap(doc_, 30.0f, 0.2f, t), 0);
    EXPECT_EQ(shown(it), "alpha beta");
    // Fits on one line: the same text.
    EXPECT_EQ(report_text_wrap(doc_, 30.0f, 20.0f, t), 1);
    EXPECT_EQ(shown(it), "alpha beta");
    // Room for one line of many: cut short with "*".
    textblk_set(&t->text, "alpha beta gamma delta epsilon zeta eta theta", 45);
    EXPECT_EQ(report_text_wrap(doc_, 30.0f, 6.0f, t), 1);
    EXPECT_EQ(shown(it).find("{nl}"), std::string::npos) << shown(it);
    EXPECT_EQ(shown(it).back(), '*') << shown(it);
    // A value at the text bound in a tall narrow cell: the line marks never
    // take it past 4,095 characters.
    std::string many;
    while (many.size() + 3 <= 4095)
        many += "ab ";
    many.resize(4095, 'a');
    textblk_set(&t->text, many.data(), static_cast<int>(many.size()));
    EXPECT_EQ(report_text_wrap(doc_, 12.0f, 1e6f, t), 1);
    EXPECT_LE(shown(it).size(), 4095u);
    EXPECT_EQ(shown(it).back(), '*');
    std::string over(4096, 'a');
    textblk_set(&t->text, over.data(), static_cast<int>(over.size()));
    EXPECT_EQ(report_text_wrap(doc_, 12.0f, 1e6f, t), 0);
    EXPECT_EQ(textblk_length(item_as_text(it)->text), 4096);
    item_free(&it);
}

// A short value that sticks out of its cell on the right moves back in; a
// neighbouring text well inside the search box bounds the cell, one that
// only overlaps its edge does not.
TEST_F(ReportPage, ValuesMoveIntoTheirCellsAndNeighboursBoundThem)
{
    cell(page_, 1, 0, 0, 30, 10);
    put_text(page_, 100, 26, 4, "x", "'ABCD'");
    draw();
    zitem* t = at(page_, 100);
    const zplottext* pt = item_as_text(t);
    const ztextplace place{pt->size, pt->angle, pt->slant, pt->pos, pt->width, pt->height};
    zsize_tag box;
    plottext_extent(&place, pt->just, true, &box);
    EXPECT_LE(box.xmax, 30.0f + 1e-3f);
    EXPECT_LT(pt->pos.x, 26.0f);
    EXPECT_EQ(shown(t), "ABCD");

    // In a cell 100 wide a long value wraps only where a neighbour stands.
    cell(page_, 10, 0, 20, 100, 40);
    const char* words = "'aa bb cc dd ee ff gg hh ii jj kk'";
    put_text(page_, 200, 2, 30, "x", words);
    put_text(page_, 300, 40, 30, "NEIGHBOUR", nullptr);   // inside the cell: narrows it
    draw();
    EXPECT_NE(shown(at(page_, 200)).find("{nl}"), std::string::npos) << shown(at(page_, 200));
    section_delete_line(page_, 200);
    section_delete_line(page_, 300);
    put_text(page_, 200, 2, 30, "x", words);
    put_text(page_, 300, 98, 30, "NEIGHBOUR", nullptr);   // overlapping the cell's edge: ignored
    draw();
    EXPECT_EQ(shown(at(page_, 200)).find("{nl}"), std::string::npos) << shown(at(page_, 200));
}

// A reference that names a section entry fits the section's first entry
// when that is a text: the text at 26 in a cell 30 wide is moved left.
TEST_F(ReportPage, AReferenceToASectionFitsItsFirstText)
{
    cell(page_, 1, 0, 0, 30, 10);
    zitemtree* sub = add_section(page_, "G", 500);
    put_text(sub, 100, 26, 4, "ABCD", nullptr);
    zitem* ref = nullptr;
    item_new(&ref, TPLOTTEXT);
    textblk_new("(,5)", 4, &item_as_text(ref)->text);
    report_cells_fit(doc_, page_, ref);
    item_free(&ref);
    const zitem* t = at(sub, 100);
    ASSERT_NE(t, nullptr);
    const zplottext* pt = item_as_text(t);
    const ztextplace place{pt->size, pt->angle, pt->slant, pt->pos, pt->width, pt->height};
    zsize_tag box;
    plottext_extent(&place, pt->just, true, &box);
    EXPECT_LE(box.xmax, 30.0f + 1e-3f);
    EXPECT_LT(pt->pos.x, 26.0f);
    EXPECT_EQ(shown(t), "ABCD");
    EXPECT_EQ(code(), "      ");
}

TEST_F(ReportPage, BillOfMaterialsPagesTakeTheirPageNumber)
{
    zitemtree* out = add_section(doc_->root, "TEMPOUTPUT", 600);
    zitemtree* page3 = add_section(out, "PAGE3", 100);
    put_text(page3, 100, 0, 0, "x", "'PROJBOM'");
    int flag = 0;
    report_table_draw(page3, docs_, 1, &scales_, &scales_, &flag);
    EXPECT_EQ(zstate->report.page, 3);
    put_text(page_, 100, 0, 0, "x", "'projbom'");
    draw();
    EXPECT_EQ(zstate->report.page, 1);
}

TEST_F(ReportPage, LegendsReplaceTheirTexts)
{
    // A line legend of a text turned by 90 degrees: vertical, as long as the box is high.
    zitem* it = text(100, "WWWWWWWW", 10, 10);
    zplottext* t = item_as_text(it);
    t->angle = static_cast<float>(M_PI / 2);
    plottext_measure_font(nullptr, t);
    zitem* line = report_line_legend(doc_, "#LTLINE 1 0 2 3", 1.0f, t);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->link, nullptr);
    EXPECT_EQ(line->type, 2);
    EXPECT_EQ(line->pointage, 3);
    const zgeomline_tag& g = item_as_line(line)->seg;
    EXPECT_NEAR(g.start.x, g.end.x, 1e-4f);
    EXPECT_GT(std::fabs(g.end.y - g.start.y), 4 * std::fabs(t->size));
    item_free(&line);
    EXPECT_EQ(report_line_legend(doc_, "#LTLINE x", 1.0f, t), nullptr);
    item_free(&it);

    // On a page: a rubber legend of an uncoloured type and a hatch legend
    // past the table's end.
    put_text(page_, 300, 0, 0, "x", "'#RTLINE 4'");
    put_text(page_, 400, 0, 20, "x", "'#HTLINE 99'");
    draw();
    zitemtree* rtl = section_find_line(page_, 300);
    ASSERT_NE(rtl, nullptr);
    ASSERT_NE(rtl->header, nullptr);
    EXPECT_EQ(std::string(rtl->header->name, 10), "RTL300    ");
    EXPECT_EQ(rtl->header->stroke, 10);
    EXPECT_GT(rtl->header->sclass, 1000);
    // The uncoloured type's red (192) as the ink mix the print model gives it.
    int16_t mix[4];
    colour_get_cmyk(doc_, rtl->header->sclass - 1000, mix);
    float want[4];
    rgb_to_cmyk(192, 0, 0, &want[0], &want[1], &want[2], &want[3]);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(mix[i], want[i], 0.51f) << i;
    std::vector<zitemtree*> entries;
    section_entries(rtl, true, &entries);
    ASSERT_EQ(entries.size(), 4u);
    for (zitemtree* e : entries)
        EXPECT_EQ(e->item->type, 14);
    zitemtree* htl = section_find_line(page_, 400);
    ASSERT_NE(htl, nullptr);
    ASSERT_NE(htl->header, nullptr);
    EXPECT_EQ(std::string(htl->header->name, 10), "HTL400    ");
    EXPECT_TRUE(itemtree_is_empty(htl));
    EXPECT_EQ(code(), "      ");
}

// A value that asks for a line legend and a rubber colour legend draws the
// line legend: the rubber legend is the choice only when no line, hatch or
// grid legend is asked for.
TEST_F(ReportPage, ALineLegendComesBeforeARubberLegendInOneValue)
{
    put_text(page_, 500, 0, 0, "WWWW", "'#LTLINE 1 0 2 3 #RTLINE 4'");
    draw();
    zitemtree* node = section_find_line(page_, 500);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->header, nullptr);
    ASSERT_NE(node->item, nullptr);
    EXPECT_EQ(node->item->kind, TLINE);
    EXPECT_EQ(node->item->type, 2);
    EXPECT_EQ(node->item->pointage, 3);
    EXPECT_EQ(code(), "      ");
}

}  // namespace
