// STYle, DELete STYle and LISt STYle run as command lines: pens and kinds of
// new entries, the default style, listings to the console and to a file, and
// the text form of item filters.

#include "kernel/menus/style_cmds.h"

#include <fstream>
#include <sstream>

#include "kernel/menus/menu_test_fixture.h"
#include "kernel/runtime/plot_styles.h"
#include "kernel/model/filter.h"
#include "kernel/runtime/plot_style_lookup.h"

namespace {

// Runs style commands as whole command lines and checks the resulting style list, view fields and
// console text. SetUp makes the fixture's own view current after the base set-up, because the
// default style and the current plot's style are read from that view. The tests share the style
// list in zstate, so TearDown empties it before it restores the saved view, resets its own and
// hands over to the base class.
class StyleCmds : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        view_init(&view_);
        saved_view_ = current_view_get();
        current_view_set(&view_);
    }
    void TearDown() override
    {
        // The head is taken off the list and its next pointer cleared before the free, so
        // plotstyle_free gets one detached record and the list never points at freed memory.
        while (zstate->style_list != nullptr) {
            zplotstyle* s = zstate->style_list;
            zstate->style_list = s->next;
            s->next = nullptr;
            plotstyle_free(&s);
        }
        current_view_set(saved_view_);
        view_reset(&view_);
        MenuFixture::TearDown();
    }
    std::string run(const std::string& text) { return command_line_code(text.c_str()); }
    // Collects the entry codes in list order. An unknown name gives an empty vector, the same as a
    // style without entries, so a size of 0 serves as the check for a deleted style.
    static std::vector<int> codes(const char* name)
    {
        std::vector<int> out;
        zplotstyle* prev = nullptr;
        if (zplotstyle* s = style_find(name, &prev))
            for (zstyleentry* e = s->entries; e != nullptr; e = e->next)
                out.push_back(e->code);
        return out;
    }
    zview_tag view_{};
    zview_tag* saved_view_ = nullptr;
};

TEST_F(StyleCmds, PensAndKindsOfNewEntries)
{
    ASSERT_EQ(run("STYle S1 PEN 150"), "");
    ASSERT_EQ(run("STYle S1 PEN -3"), "");
    ASSERT_EQ(run("STYle S1 PEN 7 300"), "");
    // Each command appended one entry: 150 is stored as 51, -3 as 0, and the pair 7 300 as 300 *
    // 100 + 7 = 30007. The lookup by "s1" also shows that case is ignored.
    EXPECT_EQ(codes("s1"), (std::vector<int>{51, 0, 30007}));
    EXPECT_EQ(run("STYle S1 PEN 7 301"), "UIDINV");
    // The refused pair 7 301 must leave no half-made entry behind.
    EXPECT_EQ(codes("S1").size(), 3u);
    EXPECT_EQ(run("STYle NOPE"), "UIDSTY");
    EXPECT_EQ(run("DELete STYle NOPE"), "UIDSTY");
}

TEST_F(StyleCmds, DeletingTheDefaultStyleClearsIt)
{
    ASSERT_EQ(run("STYle S1 PEN 1"), "");
    ASSERT_EQ(run("STYle S2 PEN 2"), "");
    ASSERT_EQ(run("STYle S1"), "");
    EXPECT_STREQ(view_.default_style.data(), "S1");
    // Reading the console output also empties it, so the text checked below starts with the
    // deletion.
    console_output();
    ASSERT_EQ(run("DELete STYle S1"), "");
    EXPECT_EQ(view_.default_style[0], '\0');
    EXPECT_EQ(codes("S1").size(), 0u);
    ASSERT_EQ(run("STYle"), "");
    std::string out = console_output();
    EXPECT_NE(out.find("Style S1 deleted."), std::string::npos) << out;
    EXPECT_NE(out.find("Plotting styles:\n S2\n"), std::string::npos) << out;
    // The expected last line is 18 characters long with its line end.
    EXPECT_EQ(out.substr(out.size() - 18), "No default style.\n") << out;
}

// A style of the view's current plot: the warning comes only while the
// document is shown; the view lets go of the style either way.
TEST_F(StyleCmds, DeletingACurrentPlotStyleWarnsOnlyWhenShown)
{
    // Both passes can create S1 afresh because the deletion in the pass before removed it.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        ASSERT_EQ(run("STYle S1 PEN 1"), "");
        zplotstyle* prev = nullptr;
        view_.print_style2 = style_find("S1", &prev);
        ASSERT_NE(view_.print_style2, nullptr);
        doc_->displayed = shown ? 1 : 0;
        console_output();
        ASSERT_EQ(run("DELete STYle S1"), "");
        const std::string out = console_output();
        EXPECT_NE(out.find("Style S1 deleted."), std::string::npos) << out;
        EXPECT_EQ(out.find("Warning: style for current plot deleted.") != std::string::npos, shown) << out;
        EXPECT_EQ(view_.print_style, nullptr);
        EXPECT_EQ(view_.print_style2, nullptr);
    }
    doc_->displayed = 0;
}

TEST_F(StyleCmds, ListingToAFileNamesTheStyleOnEveryLine)
{
    ASSERT_EQ(run("STYle S1 PEN 1 LINes"), "");
    ASSERT_EQ(run("STYle S1 PEN 2 TOOL 4"), "");
    std::string path = temp_path("stylist");
    ASSERT_EQ(run("LISt STYle S1 OUTput \"" + path + "\""), "");
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u);
    // The columns are fixed: PEN1 and eleven blanks fill 15 places before the kind word, while in
    // the next line PEN2 and five blanks fill 9 places before TOOL4.
    EXPECT_EQ(lines[0], "STYLE S1 PEN1" + std::string(11, ' ') + " LIN");
    EXPECT_EQ(lines[1], "STYLE S1 PEN2     TOOL4");
    std::remove(path.c_str());
}

TEST_F(StyleCmds, FilterText)
{
    zseldata f{};
    filter_init(&f);
    EXPECT_EQ(filter_describe(1.0f, &f), "");
    f.kinds.fill(0);
    f.kinds[FK_STRAIGHT] = f.kinds[FK_ARC] = 1;
    filter_set_value(CK_LINES, 100, &f);
    // Raising only the upper end turns the single value 100 into the range 100 to 250, printed as
    // 1..2.5: line weights are held in hundredths, whereas the TYPE value 3 below prints
    // unchanged.
    filter_find_key(&f, CK_LINES)->v.i.hi = 250;
    EXPECT_EQ(filter_describe(1.0f, &f), " LIN ITE  1..2.5");
    filter_reset(&f);
    f.kinds.fill(0);
    f.kinds[FK_ARC] = f.kinds[FK_TEXT] = 1;
    filter_set_value(CK_TYPE, 3, &f);
    filter_find_key(&f, CK_TYPE)->v.i.hi = RANGE_OPEN_HIGH;
    EXPECT_EQ(filter_describe(1.0f, &f), " ARC TEXT TYPE 3..");
    filter_reset(&f);
}

}  // namespace
