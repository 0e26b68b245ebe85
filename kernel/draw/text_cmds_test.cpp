// The TEXt command run as command lines: the text it makes, the view's
// current point, the colour sub-section and the refusals.

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/text_cmds.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

// Runs whole TEXt lines through the fixture, whose run gives the message code as a string, empty
// on success, and then inspects the section and the view. The last two tests also call
// plottext_get_attrs and text_read_options directly, to reach the buffer limits and the font file
// argument, which the command itself passes as null. Coordinates are expected back as typed, so
// the tests rely on a unit factor of 1.
class TextCmdTest : public DrawCmdTest {
protected:
    // Reads the chain into 300 bytes and builds the string from the returned count, not from a
    // terminator.
    static std::string text_of(const zitem* it)
    {
        char buf[300];
        int16_t n = 0;
        textblk_get_max(item_as_text(it)->text, buf, sizeof buf, &n);
        return std::string(buf, static_cast<size_t>(n));
    }
};

TEST_F(TextCmdTest, PlacesOneTextAndMovesTheCurrentPoint)
{
    ASSERT_EQ(run("TEXt \"Hi\" POSition 10 10"), "");
    auto its = items();
    ASSERT_EQ(its.size(), 1u);
    ASSERT_EQ(its[0]->kind, TPLOTTEXT);
    const zplottext* t = item_as_text(its[0]);
    EXPECT_FLOAT_EQ(t->size, 2.5f);
    EXPECT_EQ(t->just, 6);
    EXPECT_FLOAT_EQ(t->pos.x, 10.0f);
    EXPECT_FLOAT_EQ(t->pos.y, 10.0f);
    // A width above 0 shows that the text was measured before it was inserted.
    EXPECT_GT(t->width, 0.0f);
    EXPECT_EQ(text_of(its[0]), "Hi");
    EXPECT_FLOAT_EQ(view_.cur_point.x, 10.0f);
    EXPECT_FLOAT_EQ(view_.cur_point.y, 10.0f);
    EXPECT_FLOAT_EQ(view_.cur_size, 2.5f);
}

TEST_F(TextCmdTest, OptionsSetSizeAnchorAndTexts)
{
    ASSERT_EQ(run("TEXt \"Longer\" POSition 0 0 SIZe 5 TOP RIGht WSCALE 2 DESC \"d\""), "");
    auto its = items();
    ASSERT_EQ(its.size(), 1u);
    const zplottext* t = item_as_text(its[0]);
    EXPECT_FLOAT_EQ(t->size, 5.0f);
    EXPECT_EQ(t->just, 2);
    EXPECT_FLOAT_EQ(t->expansion, 2.0f);
    ASSERT_NE(t->text3, nullptr);
    // The word scale widens all but the fixed allowance of 0.53 x size.
    zplottext plain = *t;
    // Only the expansion differs in this copy, which shares the text chains with the item and must
    // not free them. With size 5 the allowance is 2.65, so a plain width of 12.65 would become
    // 22.65 and not 25.3.
    plain.expansion = 1.0f;
    plottext_measure_font(nullptr, &plain);
    EXPECT_NEAR(t->width - 0.53f * 5.0f, 2.0f * (plain.width - 0.53f * 5.0f), 1e-3);
}

// The mark is stored as typed: the command neither splits the text into two items nor replaces the
// mark.
TEST_F(TextCmdTest, NewLineMarkStaysOneItem)
{
    ASSERT_EQ(run("TEXt \"one{NL}two\" POSition 0 0"), "");
    auto its = items();
    ASSERT_EQ(its.size(), 1u);
    EXPECT_EQ(text_of(its[0]), "one{NL}two");
}

TEST_F(TextCmdTest, RefusalsLeaveTheSectionEmpty)
{
    struct Case {
        const char* line;
        const char* code;
    } cases[] = {
        {"TEXt \"Hi\"", "UIPMIS"},
        {"TEXt \"Hi\" POSition 1 1 SIZe 0.004", "UICZER"},
        {"TEXt \"Hi\" POSition 1 1 TOP BOTtom", "UIDSUR"},
    };
    // The first line is refused before an item exists, the other two after one was made; in each
    // case nothing may reach the section.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.code) << c.line;
        EXPECT_TRUE(items().empty()) << c.line;
    }
}

TEST_F(TextCmdTest, ColourPutsTheTextInAColourSubSection)
{
    ASSERT_EQ(run("TEXt \"C\" POSition 2 3 CMYK 10 90 90 5"), "");
    std::vector<zitemtree*> entries;
    section_entries(doc_->root, true, &entries);
    ASSERT_EQ(entries.size(), 1u);
    zitemtree* sub = entries[0];
    ASSERT_NE(sub->header, nullptr);
    EXPECT_EQ(std::string(sub->header->name, 5), "COLOR");
    // Only the range of the class is checked, as the colour number depends on the colour table.
    EXPECT_GT(sub->header->sclass, 1000);
    EXPECT_LT(sub->header->sclass, 2000);
    auto inner = items_of(sub);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0]->line, 100);
    EXPECT_EQ(inner[0]->kind, TPLOTTEXT);
}

TEST_F(TextCmdTest, FailureWithItemRestoresTheInsertionState)
{
    view_.cur_line = 500;
    view_.cur_point = {7.0f, 8.0f};
    EXPECT_EQ(run("TEXt \"Hi\" ITEm 300 POSition 1 1 SIZe 0.001"), "UICZER");
    EXPECT_EQ(view_.cur_line, 500);
    EXPECT_FLOAT_EQ(view_.cur_point.x, 7.0f);
    EXPECT_TRUE(items().empty());
}


TEST_F(TextCmdTest, AttributesComeBackWithTheirColourAndBoundedTexts)
{
    ASSERT_EQ(run("TEXt \"Label\" POSition 2 3 SIZe 4 ORIent 30 CMYK 10 90 90 5 DESC \"about\" FILENUM 7"), "");
    std::vector<zitemtree*> entries;
    section_entries(doc_->root, true, &entries);
    ASSERT_EQ(entries.size(), 1u);
    const int cls = entries[0]->header->sclass;
    const zitem* it = items_of(entries[0]).at(0);
    // Exactly the 5 characters of "Label" and the terminator, the smallest buffer that is
    // accepted.
    char text[6], calc[8], desc[8];
    ztextbuffer bufs[3] = {{text, sizeof text}, {calc, sizeof calc}, {desc, sizeof desc}};
    ztextattrs a{};
    plottext_get_attrs(doc_, it, cls, &a, bufs);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_STREQ(text, "Label");
    EXPECT_STREQ(calc, "");
    EXPECT_STREQ(desc, "about");
    EXPECT_FLOAT_EQ(a.size, 4.0f);
    EXPECT_NEAR(a.angle, 30.0f, 1e-4);
    EXPECT_FLOAT_EQ(a.expansion, 1.0f);
    EXPECT_EQ(a.just, 6);
    EXPECT_EQ(a.file_number, 7);
    EXPECT_EQ(a.cmyk[0], 10);
    EXPECT_EQ(a.cmyk[3], 5);

    // No colour outside a colour section; a buffer one byte short is refused.
    char small[5];
    ztextbuffer tight[3] = {{small, sizeof small}, {calc, sizeof calc}, {desc, sizeof desc}};
    // Class 0 lies outside 1001 to 1999, so the same item now reads without a colour.
    plottext_get_attrs(doc_, it, 0, &a, tight);
    EXPECT_TRUE(msgcode_is("UITBUF"));
    EXPECT_STREQ(small, "");
    EXPECT_STREQ(desc, "about") << "the other texts are still filled";
    EXPECT_EQ(a.cmyk[0], -1);
    // The expected code is cleared so that it does not outlive the test.
    msgcode_clear();
}


TEST_F(TextCmdTest, FontFileTakesThatFileWithTheTextsFace)
{
    // A text in DejaVu Sans regular, read again with the bold style as its
    // font file: the bold face of the same name is added and measures wider.
    int16_t regular = 0;
    // Adds the regular face to the document's fonts and gets its code; the test needs both DejaVu
    // Sans styles to be available.
    ASSERT_NE(font_data_by_name(doc_, "TTF R", "DejaVu Sans", &regular), nullptr);
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    text_defaults(doc_, &view_, t);
    it->font = regular;
    textblk_new("Wide words", 10, &t->text);
    // With no options set, the call below should only measure the text and leave its other values
    // as they are.
    zstate->zoptset.reset();
    text_read_options(doc_, t, nullptr);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(it->font, regular) << "without a file the font options leave the font";
    const float regular_width = t->width;
    text_read_options(doc_, t, "TTF B");
    ASSERT_TRUE(msgcode_ok());
    EXPECT_NE(it->font, regular);
    char face[52], style[8];
    font_names_get(font_get_by_code(doc_, it->font), face, style);
    EXPECT_STREQ(face, "DejaVu Sans");
    EXPECT_STREQ(style, "TTF B");
    EXPECT_GT(t->width, regular_width);
    // The item was never inserted into a section, so the test frees it.
    item_free(&it);
}

} // namespace
