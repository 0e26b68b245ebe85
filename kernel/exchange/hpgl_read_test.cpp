// Tests of reading HPGL plots into elements and attribute groups: groups and
// their sections, lines, arcs, circles, rectangles, labels, the 300-element
// limit of a group section and numbers that are not finite.

#include "kernel/exchange/hpgl_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/core/import_skips.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/core/textchain.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

struct memory_plot {
    std::string text;
    size_t at = 0;
};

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

class HpglRead : public CommandDocTest {
protected:
    void TearDown() override
    {
        itemlist_free(&items_);
        hpgl_groups_free(&groups_);
        CommandDocTest::TearDown();
    }
    void read(const std::string& text)
    {
        itemlist_free(&items_);
        hpgl_groups_free(&groups_);
        plot_.text = text;
        plot_.at = 0;
        iofnptrs fns{&plot_, plot_read, nullptr, nullptr};
        hpgl_read(doc_, &fns, &items_, &groups_);
    }
    std::vector<const zitem*> of_kind(zitemtype k) const
    {
        std::vector<const zitem*> v;
        for (const zitem* it = items_; it != nullptr; it = it->link)
            if (it->kind == k)
                v.push_back(it);
        return v;
    }
    int group_count() const
    {
        int n = 0;
        for (const zhpglgroup* g = groups_; g != nullptr; g = g->next)
            ++n;
        return n;
    }
    memory_plot plot_;
    zitem* items_ = nullptr;
    zhpglgroup* groups_ = nullptr;
};

TEST_F(HpglRead, OnePenDrawsTwoLinesInOneGroup)
{
    read("IN;SP1;PU0,0;PD4000,0,4000,4000;");
    ASSERT_TRUE(msgcode_ok());
    ASSERT_EQ(group_count(), 1);
    EXPECT_EQ(groups_->pen, 1);
    EXPECT_EQ(groups_->line_type, -1);
    std::vector<const zitem*> marks = of_kind(TSECTION);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->sclass, 901);
    EXPECT_EQ(marks[0]->line, 100);
    std::vector<const zitem*> lines = of_kind(TLINE);
    ASSERT_EQ(lines.size(), 2u);
    for (const zitem* l : lines) {
        EXPECT_FLOAT_EQ(item_as_line(l)->seg.length, 100.0f);
        EXPECT_EQ(l->type, 1);
        EXPECT_EQ(l->pointage, 2);
    }
    EXPECT_FLOAT_EQ(item_as_line(lines[1])->seg.end.y, 100.0f);
    EXPECT_EQ(items_->kind, TSECTION);   // the marker comes before what it holds
}

TEST_F(HpglRead, GroupSectionsHoldAtMost300Elements)
{
    std::string plot = "IN;SP3;PU0,0;";
    for (int i = 1; i <= 301; ++i)
        plot += "pd" + std::to_string(i * 40) + "," + std::to_string((i % 2) * 40) + ";";
    read(plot);
    std::vector<const zitem*> marks = of_kind(TSECTION);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1]->sclass, 901);
    EXPECT_EQ(marks[1]->line, 200);
    EXPECT_EQ(of_kind(TLINE).size(), 301u);
    EXPECT_EQ(of_kind(TLINE)[0]->type, 96);   // pen 3
    // A line type change opens a group of its own.
    read("SP9;LT2;PD40,0;LT;PD80,0;");
    EXPECT_EQ(group_count(), 2);
    EXPECT_EQ(of_kind(TSECTION)[1]->sclass, 902);
    EXPECT_EQ(of_kind(TLINE)[0]->type, 1);
}

TEST_F(HpglRead, ArcsCirclesRectanglesAndLabels)
{
    read("SP1;PU0,0;AA40,0,360;AA0,0,90;CI80;ER400,200;PU;PA1000,1000;LBHi\x03;DT$;LBab$;");
    std::vector<const zitem*> lines = of_kind(TLINE);
    ASSERT_EQ(lines.size(), 6u);
    const zgeomline_tag& arc = item_as_line(lines[0])->seg;
    EXPECT_NEAR(arc.radius, 1.0f, 1e-6);
    EXPECT_NEAR(std::fabs(arc.sweep), 2 * 3.14159265f, 1e-4);
    const zgeomline_tag& circle = item_as_line(lines[1])->seg;
    EXPECT_NEAR(circle.radius, 2.0f, 1e-6);
    // The rectangle's four edges, back to the start corner.
    EXPECT_FLOAT_EQ(item_as_line(lines[2])->seg.end.y, 5.0f);
    // (The full turn of the first arc ends within float rounding of the origin.)
    EXPECT_NEAR(item_as_line(lines[5])->seg.end.x, 0.0f, 1e-5);
    EXPECT_NEAR(item_as_line(lines[5])->seg.end.y, 0.0f, 1e-5);
    std::vector<const zitem*> texts = of_kind(TPLOTTEXT);
    ASSERT_EQ(texts.size(), 2u);
    char buf[16];
    int16_t len = 0;
    textblk_get(item_as_text(texts[1])->text, buf, &len);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "ab");
    EXPECT_FLOAT_EQ(item_as_text(texts[0])->pos.x, 25.0f);
    EXPECT_GT(item_as_text(texts[1])->pos.x, 25.0f);   // the pen moved past the first label
    for (const zitem* t : texts)
        EXPECT_EQ(t->just, 6);   // bottom left: the label starts at the pen
}

// Commands that would draw or move the plot but are not carried out are
// counted by name; setup commands are not; the lines around them are read.
TEST_F(HpglRead, CommandsPassedOverAreCountedByName)
{
    import_skips_reset(&import_skips);
    read("IN;IP0,0,4000,4000;SC0,100,0,100;SP1;PU0,0;PD400,0;EP;FP;WG10,0,90;PD400,400;RO90;EP;");
    EXPECT_EQ(of_kind(TLINE).size(), 2u);
    char text[256];
    import_skips_text(&import_skips, text, sizeof text);
    EXPECT_STREQ(text, "1 SC scaling, 2 EP edge polygon, 1 FP fill polygon, 1 WG filled wedge, 1 RO rotation");
    import_skips_reset(&import_skips);
}

TEST_F(HpglRead, BadNumbersAndLongPlots)
{
    read("SP1;PD1e999,5,nan,3,40,40;PD 40 , 40 ;AA1,2;CI;SPx;");
    EXPECT_TRUE(msgcode_ok()) << code();
    // Only the pair written with blanks around its comma draws.
    ASSERT_EQ(of_kind(TLINE).size(), 1u);
    EXPECT_FLOAT_EQ(item_as_line(of_kind(TLINE)[0])->seg.end.x, 1.0f);
    // Commands across the 4096-byte blocks are all read.
    std::string plot = "SP1;PU0,0;";
    int n = 0;
    while (plot.size() < 20000) {
        ++n;
        plot += "PD" + std::to_string(n * 40) + ",0;";
    }
    read(plot);
    EXPECT_EQ(of_kind(TLINE).size(), static_cast<size_t>(n));
    read(std::string("SP1;PD40,0;\0;PD80,0;", 20));
    EXPECT_EQ(of_kind(TLINE).size(), 2u);
}

}  // namespace
