// PARAGraph VARiable: the record written for the texts of the current
// section, its flags and leading, and the refusal without texts.

#include <cmath>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/paragraph_cmds.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/draw/displist.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"

namespace {

// Drives the paragraph commands through the command interpreter and checks what they leave in
// record variables and in the section tree. Texts are placed with TEXt commands, a PARAGraph
// command runs on them, and the result is read back through the variable functions or from the
// sections. An empty string from run means success, otherwise it is the message code. A derived
// fixture adds helpers for the section that a rewrite leaves behind, and the last tests call
// paragraph_reflow directly, without a document. Tests that loop over cases rebuild the fixture
// after each one, so that texts do not add up.
class ParagraphCmdTest : public DrawCmdTest {
protected:
    float real(const char* name)
    {
        // Starts at a value no test expects, so a read that stores nothing shows up as a mismatch
        // and not as a plausible 0.
        float v = -999.0f;
        var_get_real(doc_, name, &v);
        return v;
    }
    std::string str(const char* name)
    {
        char buf[4097] = "";
        var_get_string(doc_, name, buf);
        return buf;
    }
    // The extra options follow the position, as in "SIZe 5". A failed ASSERT_EQ ends only this
    // helper, so the calling test goes on without the text.
    void text(const char* s, float x, float y, const char* extra = "")
    {
        char line[300];
        std::snprintf(line, sizeof line, "TEXt \"%s\" POSition %g %g %s", s, x, y, extra);
        ASSERT_EQ(run(line), "") << line;
    }
};

TEST_F(ParagraphCmdTest, NoTextIsRefused)
{
    // No text has been placed, so the current position is empty and the command must refuse before
    // it writes a record.
    EXPECT_EQ(run("PARAGraph VARiable P."), "UILNEX");
}

TEST_F(ParagraphCmdTest, ThreeEvenLinesAreReportedInOrder)
{
    // The texts are placed out of order on purpose: L1$ to L3$ must follow the position down the
    // page, not the order of creation.
    text("second", 0, -4);
    text("first", 0, 0);
    text("third", 0, -8);
    ASSERT_EQ(run("PARAGraph VARiable P."), "");
    EXPECT_EQ(real("P.NLINES"), 3.0f);
    EXPECT_EQ(str("P.L1$"), "first");
    EXPECT_EQ(str("P.L2$"), "second");
    EXPECT_EQ(str("P.L3$"), "third");
    EXPECT_EQ(real("P.ERROR"), 0.0f);
    EXPECT_EQ(real("P.JUST"), 7.0f);
    // LEAD is a factor on the size, not a distance: 4.0 / 2.5 = 1.6. For the POSY check below, the
    // anchor moves 2 x (3 - 1) x 2.0 = 8 down from the first line at y 0.
    EXPECT_NEAR(real("P.LEAD") * 2.5f, 4.0f, 1e-4);
    EXPECT_NEAR(real("P.SIZE"), 2.5f, 1e-6);
    // Bottom-left: the anchor is the first line's position moved down by the
    // row (2) x (lines - 1) x half the leading.
    EXPECT_NEAR(real("P.POSY"), -8.0f, 1e-4);
}

TEST_F(ParagraphCmdTest, FlagsOfIrregularParagraphs)
{
    // Each case has a single irregularity. The first has uneven sizes at an even spacing of 4, the
    // second has equal sizes with a last gap of 5.
    struct Case {
        const char* name;
        // Only the first n entries of sizes and ys are used; the three-line case leaves the fourth
        // at zero.
        float sizes[4];
        float ys[4];
        int n;
        int error;
    } cases[] = {
        {"sizes 2.5 2.5 2.6", {2.5f, 2.5f, 2.6f}, {0, -4, -8}, 3, 128},
        {"spacings 4 4 5", {2.5f, 2.5f, 2.5f, 2.5f}, {0, -4, -8, -13}, 4, 32},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.n; ++i) {
            char extra[40];
            std::snprintf(extra, sizeof extra, "SIZe %g", c.sizes[i]);
            text("w", 0, c.ys[i], extra);
        }
        ASSERT_EQ(run("PARAGraph VARiable P."), "") << c.name;
        // Comparing the whole value, not one bit, also proves that no other flag is raised.
        EXPECT_EQ(real("P.ERROR"), static_cast<float>(c.error)) << c.name;
        // Without the rebuild the next case's texts would join those of this one. SetUp must
        // follow the last case too, because the test framework calls TearDown once more at the
        // end.
        TearDown();
        SetUp();
    }
}

TEST_F(ParagraphCmdTest, NewLineMarksSplitIntoLinesApart)
{
    // Both spellings of the mark split the text, so one TEXt command gives a paragraph of three
    // lines.
    text("one{NL}two{nl}three", 0, 0);
    ASSERT_EQ(run("PARAGraph VARiable P."), "");
    EXPECT_EQ(real("P.NLINES"), 3.0f);
    EXPECT_EQ(str("P.L3$"), "three");
    // Lines split by the mark lie 1.5 x size apart, here 3.75, and the record reports that factor
    // rather than the 1.3888888 of a single line.
    EXPECT_NEAR(real("P.LEAD"), 1.5f, 1e-5);
    EXPECT_EQ(real("P.ERROR"), 0.0f);
}

// A group beside the texts, plain (class 1000) or coloured (1005), holds
// lines: it is no colour panel of the paragraph, gives it no colour and
// keeps its lines when the paragraph is rewritten.
TEST_F(ParagraphCmdTest, AGroupOfLinesBesideTheTextsIsNoColourPanel)
{
    // Items of each kind in the group sections of the root.
    auto in_groups = [this](int kind) {
        int n = 0;
        std::vector<zitemtree*> top;
        section_entries(doc_->root, true, &top);
        for (zitemtree* e : top) {
            // Entries without a header are items, not sections. The first letter keeps the count
            // to groups and leaves out the "T" section that a rewrite creates.
            if (e->header == nullptr || e->header->name[0] != 'G')
                continue;
            std::vector<zitemtree*> in;
            section_entries(e, true, &in);
            for (zitemtree* g : in)
                n += g->item != nullptr && g->item->kind == kind;
        }
        return n;
    };
    for (const char* cls : {"", " CLASS 1005"}) {
        ASSERT_EQ(run("FROm 0 0 TO 10 0"), "");
        ASSERT_EQ(run("TO 10 10"), "");
        // GROUP runs before the texts are placed, so only the two lines go into it and the texts
        // stay beside it.
        ASSERT_EQ(run((std::string("GROUP ALL ITEMREF (:,50)") + cls).c_str()), "") << cls;
        // Checks the starting state; without it the later count of 2 would prove nothing about the
        // rewrite.
        ASSERT_EQ(in_groups(TLINE), 2) << cls;
        text("A", 0, 20, "SIZe 5");
        text("B", 0, 10, "SIZe 5");
        ASSERT_EQ(run("PARAGraph VARiable P."), "") << cls;
        // Holds for class 1005 as well: the class of a group that contains no text must not be
        // reported as the paragraph's colour.
        EXPECT_EQ(real("P.COLOR"), 0.0f) << cls;
        EXPECT_EQ(real("P.NLINES"), 2.0f) << cls;
        ASSERT_EQ(run("PARAGraph SIZe 4"), "") << cls;
        EXPECT_EQ(in_groups(TLINE), 2) << "the group keeps its lines" << cls;
        EXPECT_EQ(in_groups(TPLOTTEXT), 0) << cls;
        TearDown();
        SetUp();
    }
}

TEST_F(ParagraphCmdTest, OneLineTakesTheDefaultLeading)
{
    text("alone", 0, 0);
    ASSERT_EQ(run("PARAGraph VARiable P."), "");
    // A single line has no gap to measure, so the record gets the default factor, which is about
    // 3.47 at size 2.5.
    EXPECT_NEAR(real("P.LEAD"), 1.3888888f, 1e-5);
    EXPECT_EQ(real("P.NLINES"), 1.0f);
}

// ---- Rewriting forms

class ParagraphRewriteTest : public ParagraphCmdTest {
protected:
    // The one sub-section of the root and its texts in line order.
    zitemtree* only_section()
    {
        std::vector<zitemtree*> entries;
        section_entries(doc_->root, true, &entries);
        zitemtree* found = nullptr;
        int sections = 0, texts = 0;
        for (zitemtree* e : entries) {
            if (e->header != nullptr) {
                found = e;
                ++sections;
            } else if (e->item != nullptr && e->item->kind == TPLOTTEXT) {
                ++texts;
            }
        }
        // These are EXPECT checks because a gtest ASSERT cannot be used in a function that returns
        // a value. After a failure the caller still gets the last section found, or null when
        // there is none.
        EXPECT_EQ(sections, 1);
        EXPECT_EQ(texts, 0) << "the paragraph's texts are not left beside its section";
        return found;
    }
    // Keeps the order in which items_of delivers the items; the tests rely on v[0] being the first
    // line of the paragraph.
    static std::vector<const zplottext*> lines_of(zitemtree* section)
    {
        std::vector<const zplottext*> v;
        for (zitem* it : items_of(section))
            if (it->kind == TPLOTTEXT)
                v.push_back(item_as_text(it));
        return v;
    }
    static std::string words(const zplottext* t)
    {
        char buf[300];
        int16_t n = 0;
        // The text is built from the returned length n, so it does not depend on a terminator in
        // the buffer.
        textblk_get_max(t->text, buf, sizeof buf, &n);
        return std::string(buf, static_cast<size_t>(n));
    }
};

TEST_F(ParagraphRewriteTest, SizeKeepsTheLeadingFactorAndTheBottomLine)
{
    // Two lines 1.3888888 x 2.5 apart, bottom left.
    text("upper", 0, 1.3888888f * 2.5f);
    text("lower", 0, 0);
    // The factor stays and the size doubles, so the gap grows from 3.47 to 6.94. The lower line
    // holds the anchor at y 0 and the upper one moves up.
    ASSERT_EQ(run("PARAGraph SIZe 5"), "");
    zitemtree* t = only_section();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->header->name[0], 'T');
    EXPECT_EQ(t->header->sclass, 1000);
    auto v = lines_of(t);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(words(v[0]), "upper");
    EXPECT_EQ(v[0]->line, 100);
    EXPECT_EQ(v[1]->line, 200);
    for (const zplottext* l : v)
        EXPECT_FLOAT_EQ(l->size, 5.0f);
    EXPECT_NEAR(v[0]->pos.y - v[1]->pos.y, 1.3888888f * 5.0f, 1e-4);
    EXPECT_NEAR(v[1]->pos.y, 0.0f, 1e-4) << "the anchor of a bottom paragraph is its last line";
}

TEST_F(ParagraphRewriteTest, WidthBreaksTheWordsAnewAndALongWordStandsAlone)
{
    text("a verylongword b c", 0, 0);
    // By the formula of builtin_width, "b c" is 3.41 x 2.5 = 8.525 wide and fits in 9, while the
    // long word alone is 12.41 x 2.5 = 31.025 and still gets a line of its own.
    ASSERT_EQ(run("PARAGraph WIDth 9"), "");
    auto v = lines_of(only_section());
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(words(v[0]), "a");
    EXPECT_EQ(words(v[1]), "verylongword");
    EXPECT_EQ(words(v[2]), "b c");
    EXPECT_NEAR(v[0]->pos.y - v[1]->pos.y, 1.3888888f * 2.5f, 1e-4);
    // The last line keeps the old y of 0, so a paragraph that gains lines grows upwards from its
    // anchor.
    EXPECT_NEAR(v[2]->pos.y, 0.0f, 1e-4);
}

TEST_F(ParagraphRewriteTest, APositionBoxGivesTheAnchorAndTheWidth)
{
    // Left justified: the box's first corner is the anchor and its width
    // (9) the width the words are broken to.
    text("aa bb cc", 0, 0);
    // The box is 19 - 10 = 9 wide. One word takes 2.41 x 2.5 = 6.025, two with a blank 5.41 x 2.5
    // = 13.525, so each word gets its own line.
    ASSERT_EQ(run("PARAGraph POSition 10 20 19 40"), "");
    auto v = lines_of(only_section());
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(words(v[1]), "bb");
    EXPECT_NEAR(v[2]->pos.x, 10.0f, 1e-4);
    EXPECT_NEAR(v[2]->pos.y, 20.0f, 1e-4);
    EXPECT_NEAR(v[0]->pos.y, 20.0f + 2 * 1.3888888f * 2.5f, 1e-3);
}

TEST_F(ParagraphRewriteTest, ARewriteOfTheParagraphSectionStaysInIt)
{
    text("one{NL}two", 0, 0);
    ASSERT_EQ(run("PARAGraph ORIent 90"), "");
    // The first rewrite has moved the lines into a new section. The second must find them there,
    // keep the angle it was not given, and create no further section.
    ASSERT_EQ(run("PARAGraph SIZe 4"), "");
    auto v = lines_of(only_section());
    ASSERT_EQ(v.size(), 2u);
    EXPECT_FLOAT_EQ(v[0]->size, 4.0f);
    EXPECT_NEAR(v[0]->angle, 1.5707964f, 1e-5);
    // Down the page of a text at 90 degrees runs along +x; {NL} lines are
    // 1.5 x size apart.
    EXPECT_NEAR(v[1]->pos.x - v[0]->pos.x, 1.5f * 4.0f, 1e-3);
}

TEST_F(ParagraphRewriteTest, ColourPanelIsRewrittenInPlace)
{
    ASSERT_EQ(run("TEXt \"left{NL}right\" POSition 0 0 CMYK 10 90 90 5"), "");
    std::vector<zitemtree*> entries;
    section_entries(doc_->root, true, &entries);
    ASSERT_EQ(entries.size(), 1u);
    zitemtree* panel = entries[0];
    // Read before the rewrite, so that the later comparison can reveal a changed class.
    const int cls = panel->header->sclass;
    ASSERT_EQ(run("PARAGraph SIZe 3"), "");
    // Compares the nodes themselves: a new panel with the same class would not pass.
    EXPECT_EQ(only_section(), panel);
    EXPECT_EQ(panel->header->sclass, cls);
    auto v = lines_of(panel);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(words(v[1]), "right");
    EXPECT_FLOAT_EQ(v[1]->size, 3.0f);
}

// A colour panel below the view's position is the paragraph's section: its
// texts alone are the paragraph; a text beside it is neither counted nor
// moved nor restyled.
TEST_F(ParagraphRewriteTest, ColourPanelAloneIsTheParagraph)
{
    text("beside", 0, 10);
    ASSERT_EQ(run("TEXt \"inside\" POSition 0 5 CMYK 0 0 0 100"), "");
    ASSERT_EQ(run("PARAGraph VARiable P."), "");
    EXPECT_EQ(real("P.NLINES"), 1.0f);
    EXPECT_EQ(str("P.L1$"), "inside");
    EXPECT_GT(real("P.COLOR"), 0.0f);
    ASSERT_EQ(run("PARAGraph SIZe 4 STEp 2 EXPAND 0.1 WSCALE 0.8"), "");
    zitemtree* panel = nullptr;
    const zplottext* beside = nullptr;
    std::vector<zitemtree*> entries;
    section_entries(doc_->root, true, &entries);
    // only_section would fail here, because this test expects a loose text to remain beside the
    // panel.
    for (zitemtree* e : entries) {
        if (e->header != nullptr)
            panel = e;
        else if (e->item != nullptr && e->item->kind == TPLOTTEXT)
            beside = item_as_text(e->item);
    }
    ASSERT_NE(beside, nullptr) << "the text beside the panel stays where it was";
    EXPECT_EQ(words(beside), "beside");
    EXPECT_FLOAT_EQ(beside->size, 2.5f);
    EXPECT_FLOAT_EQ(beside->pos.y, 10.0f);
    ASSERT_NE(panel, nullptr);
    auto v = lines_of(panel);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(words(v[0]), "inside");
    EXPECT_FLOAT_EQ(v[0]->size, 4.0f);
    ASSERT_EQ(run("PARAGraph VARiable Q."), "");
    // One line reads back the default leading whatever STEp was.
    EXPECT_NEAR(real("Q.LEAD"), 1.3888888f, 1e-5);
    EXPECT_NEAR(real("Q.EXPAND"), 0.1f, 1e-6);
    EXPECT_NEAR(real("Q.WSCALE"), 0.8f, 1e-6);
}

TEST_F(ParagraphRewriteTest, LinesComeBackFromTheRecordVariable)
{
    text("first", 0, 4);
    // The gap of 4 at size 2.5 is stored as LEAD 1.6. The rewrite from the record must turn it
    // back into 4 for the three lines.
    text("second", 0, 0);
    ASSERT_EQ(run("PARAGraph VARiable P."), "");
    ASSERT_EQ(var_set_string(doc_, "P.L2$", "changed"), 1);
    ASSERT_EQ(var_set_real(doc_, "P.NLINES", 3.0f), 1);
    // The record was written for two lines, so L3$ has to be defined before it can be set; NLINES
    // and L2$ already exist.
    var_define(doc_, "P.L3$");
    ASSERT_EQ(var_set_string(doc_, "P.L3$", "added"), 1);
    ASSERT_EQ(run("PARAGraph TEXt P."), "");
    auto v = lines_of(only_section());
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(words(v[0]), "first");
    EXPECT_EQ(words(v[1]), "changed");
    EXPECT_EQ(words(v[2]), "added");
    EXPECT_EQ(v[2]->line, 300);
    EXPECT_NEAR(v[0]->pos.y - v[1]->pos.y, 4.0f, 1e-4);
    EXPECT_GT(v[1]->width, 0.0f) << "each line is measured";
}

TEST_F(ParagraphRewriteTest, BadLineCountsFromTheVariableChangeNothing)
{
    struct Case {
        float lines;
        // 0 and 2.5 are not whole numbers above 0. 40000 and 1e9 are whole, but line numbers are
        // 16-bit and end at 32767.
        const char* code;
    } cases[] = {{0.0f, "UIDVAL"}, {2.5f, "UIDVAL"}, {40000.0f, "UILSPA"}, {1e9f, "UILSPA"}};
    for (const Case& c : cases) {
        text("kept", 0, 0);
        ASSERT_EQ(run("PARAGraph VARiable P."), "");
        ASSERT_EQ(var_set_real(doc_, "P.NLINES", c.lines), 1);
        EXPECT_EQ(run("PARAGraph TEXt P."), c.code) << c.lines;
        // The one text must still be there, so the count has to be refused before any old text is
        // removed.
        auto its = items();
        ASSERT_EQ(its.size(), 1u) << c.lines;
        EXPECT_EQ(its[0]->kind, TPLOTTEXT);
        TearDown();
        SetUp();
    }
}

TEST_F(ParagraphRewriteTest, SelectionShowsTheLinesInTheDisplayList)
{
    text("a{NL}b", 0, 0);
    ASSERT_EQ(run("PARAGraph VARiable P. SELection"), "");
    int shown = 0;
    displist_item_count(0, &shown);
    EXPECT_EQ(shown, 2);
    // The selection holds the lines being replaced, so the rewrite must empty it rather than leave
    // it on removed items.
    ASSERT_EQ(run("PARAGraph SIZe 3"), "");
    displist_item_count(0, &shown);
    EXPECT_EQ(shown, 0) << "a rewrite clears the display lists";
}

} // namespace

namespace {

// Width of a line of n characters in the built-in font.
float builtin_width(int n, float size)
{
    // Three characters at size 2 give 3.41 x 2 = 6.82. It holds for character spacing 0 and
    // expansion 1, the values passed in the tests below.
    return (static_cast<float>(n) + 0.41f) * size;
}

TEST(ParagraphReflow, MatchesAGreedyWrapOfRandomWords)
{
    const float size = 2.0f;
    float w3 = 0.0f, h = 0.0f;
    // Checks the width formula against the real measurement first, so that a changed font metric
    // fails here and not as many puzzling wrap differences.
    text_measure(nullptr, 0.0f, "abc", 3, &size, &w3, &h);
    ASSERT_NEAR(w3, builtin_width(3, size), 1e-4) << "built-in font metric changed";
    unsigned seed = 12345;
    // A fixed seed and unsigned arithmetic, which wraps by definition, repeat the same words on
    // every run. The upper bits are used because the low bits of such a generator vary little.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> words;
        const int count = 1 + static_cast<int>(next() % 30);
        for (int i = 0; i < count; ++i)
            words.push_back(std::string(1 + next() % 9, static_cast<char>('a' + next() % 26)));
        // The width runs from 3 to 27 times the size and words have up to 9 letters, so some words
        // can be wider than the line.
        const float width = static_cast<float>(3 + next() % 25) * size;
        std::vector<std::string> expected;
        std::string line;
        for (const std::string& w : words) {
            std::string cand = line.empty() ? w : line + " " + w;
            // The test for an empty line lets an overwide word stand alone instead of pushing an
            // empty line before it.
            if (!line.empty() && builtin_width(static_cast<int>(cand.size()), size) > width + 0.005f) {
                expected.push_back(line);
                line = w;
            } else {
                line = cand;
            }
        }
        // There is at least one word, so the last line is not empty.
        expected.push_back(line);
        // The words reach the reflow spread over lines with stray blanks.
        std::vector<std::string> input(2);
        // With a single word, size / 2 is 0 and the word goes to the second string. The first
        // stays empty, so empty input lines are covered too.
        for (size_t i = 0; i < words.size(); ++i)
            input[i < words.size() / 2 ? 0 : 1] += "  " + words[i] + " ";
        std::vector<std::string> got;
        paragraph_reflow(nullptr, 0.0f, 1.0f, size, width, input, &got);
        EXPECT_EQ(got, expected) << "round " << round;
    }
}

TEST(ParagraphReflow, AWordWiderThanTheWidthStandsAlone)
{
    std::vector<std::string> got;
    // At size 1 "a" is 1.41 wide and the long word 13.41 against a width of 4. The "b" would fit
    // by itself, but not behind the long word.
    paragraph_reflow(nullptr, 0.0f, 1.0f, 1.0f, 4.0f, {"a extraordinary b"}, &got);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "extraordinary", "b"}));
}

} // namespace
