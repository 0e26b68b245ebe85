// PARAGraph VARiable: the record written for the texts of the current
// section, its flags and leading, and the refusal without texts.

#include <cmath>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/paragraph_cmds.h"
#include "kernel/model/var_access.h"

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
