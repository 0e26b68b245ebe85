// PARAGraph VARiable: the record written for the texts of the current
// section, its flags and leading, and the refusal without texts.

#include <cmath>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/paragraph_cmds.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

class ParagraphCmdTest : public DrawCmdTest {
protected:
    float real(const char* name)
    {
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
    void text(const char* s, float x, float y, const char* extra = "")
    {
        char line[300];
        std::snprintf(line, sizeof line, "TEXt \"%s\" POSition %g %g %s", s, x, y, extra);
        ASSERT_EQ(run(line), "") << line;
    }
};

TEST_F(ParagraphCmdTest, NoTextIsRefused)
{
    EXPECT_EQ(run("PARAGraph VARiable P."), "UILNEX");
}

TEST_F(ParagraphCmdTest, ThreeEvenLinesAreReportedInOrder)
{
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
    EXPECT_NEAR(real("P.LEAD") * 2.5f, 4.0f, 1e-4);
    EXPECT_NEAR(real("P.SIZE"), 2.5f, 1e-6);
    // Bottom-left: the anchor is the first line's position moved down by the
    // row (2) x (lines - 1) x half the leading.
    EXPECT_NEAR(real("P.POSY"), -8.0f, 1e-4);
}

TEST_F(ParagraphCmdTest, FlagsOfIrregularParagraphs)
{
    struct Case {
        const char* name;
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
        EXPECT_EQ(real("P.ERROR"), static_cast<float>(c.error)) << c.name;
        TearDown();
        SetUp();
    }
}

TEST_F(ParagraphCmdTest, NewLineMarksSplitIntoLinesApart)
{
    text("one{NL}two{nl}three", 0, 0);
    ASSERT_EQ(run("PARAGraph VARiable P."), "");
    EXPECT_EQ(real("P.NLINES"), 3.0f);
    EXPECT_EQ(str("P.L3$"), "three");
    EXPECT_NEAR(real("P.LEAD"), 1.5f, 1e-5);
    EXPECT_EQ(real("P.ERROR"), 0.0f);
}

TEST_F(ParagraphCmdTest, OneLineTakesTheDefaultLeading)
{
    text("alone", 0, 0);
    ASSERT_EQ(run("PARAGraph VARiable P."), "");
    EXPECT_NEAR(real("P.LEAD"), 1.3888888f, 1e-5);
    EXPECT_EQ(real("P.NLINES"), 1.0f);
}

} // namespace

namespace {

// Width of a line of n characters in the built-in font.
float builtin_width(int n, float size)
{
    return (static_cast<float>(n) + 0.41f) * size;
}

TEST(ParagraphReflow, MatchesAGreedyWrapOfRandomWords)
{
    const float size = 2.0f;
    float w3 = 0.0f, h = 0.0f;
    text_measure(nullptr, 0.0f, "abc", 3, &size, &w3, &h);
    ASSERT_NEAR(w3, builtin_width(3, size), 1e-4) << "built-in font metric changed";
    unsigned seed = 12345;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> words;
        const int count = 1 + static_cast<int>(next() % 30);
        for (int i = 0; i < count; ++i)
            words.push_back(std::string(1 + next() % 9, static_cast<char>('a' + next() % 26)));
        const float width = static_cast<float>(3 + next() % 25) * size;
        std::vector<std::string> expected;
        std::string line;
        for (const std::string& w : words) {
            std::string cand = line.empty() ? w : line + " " + w;
            if (!line.empty() && builtin_width(static_cast<int>(cand.size()), size) > width + 0.005f) {
                expected.push_back(line);
                line = w;
            } else {
                line = cand;
            }
        }
        expected.push_back(line);
        // The words reach the reflow spread over lines with stray blanks.
        std::vector<std::string> input(2);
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
    paragraph_reflow(nullptr, 0.0f, 1.0f, 1.0f, 4.0f, {"a extraordinary b"}, &got);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "extraordinary", "b"}));
}

} // namespace
