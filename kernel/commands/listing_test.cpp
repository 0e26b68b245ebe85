// Tests of LISt: the column headers and row layouts of each kind (shared
// dimension header, indentation capped at level 7, the pointage 1.5, the
// bridge-placement column, a straight arrow's blank radius, the narrow
// coordinate layout), the redirection into a file and its close, and a model
// check that parses a listing of random lines and arcs back.

#include "kernel/commands/listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include <csignal>
#include <sys/resource.h>
#include <sstream>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/menus/menu_state.h"

namespace {

// Adds to the copy fixture a way to run LISt and read back its text. list() captures the console
// output of one run; rows() and count() take that text apart, so that the tests can check single
// rows and the number of headers.
class ListTest : public CopyCmdTest {
protected:
    std::string list(const std::string& opts = "")
    {
        // Called for its side effect: it takes away text left by earlier commands, so the second
        // call returns this listing alone.
        console_output();
        EXPECT_EQ(cmd("LISt" + opts), "");
        return console_output();
    }
    static std::vector<std::string> rows(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        std::string l;
        // Empty lines are dropped, so back() of the result is the last row with text.
        while (std::getline(in, l))
            if (!l.empty())
                out.push_back(l);
        return out;
    }
    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

// The vectors start at (5, 5), so a result that depended on the position and not on the difference
// would show. The last four lie near the bounds: 0.3 is under 0.38 and reads as upright, 0.4 is
// over it and reads as a slant.
TEST(ListDirection, FollowsTheSectorsOfTheVector)
{
    struct Case { float dx, dy; char want; };
    const Case cases[] = {{0, 1, '^'}, {0, -1, 'V'}, {1, 0, '>'}, {-1, 0, '<'}, {1, 1, '/'}, {-1, -1, '/'},
                          {1, -1, '\\'}, {-1, 1, '\\'}, {0.3f, 1, '^'}, {0.4f, 1, '/'}, {1, 0.37f, '>'}, {1, 0.39f, '/'}};
    for (const Case& c : cases)
        EXPECT_EQ(list_direction_char(5, 5, 5 + c.dx, 5 + c.dy), c.want) << c.dx << "," << c.dy;
    // A grid of angles: the character follows the 0.38 slope bounds.
    for (int deg = -180; deg < 180; deg += 3) {
        double a = deg * M_PI / 180.0;
        float dx = static_cast<float>(std::cos(a)), dy = static_cast<float>(std::sin(a));
        char want = std::fabs(dy) * 0.38f > std::fabs(dx) ? (dy > 0 ? '^' : 'V')
                    : std::fabs(dx) * 0.38f > std::fabs(dy) ? (dx > 0 ? '>' : '<')
                    : (dx * dy > 0 ? '/' : '\\');
        EXPECT_EQ(list_direction_char(0, 0, dx, dy), want) << deg;
    }
}

TEST_F(ListTest, HeadersAndRowsOfEachKind)
{
    put_line(doc_->root, 100, 0, 0, 10, 0);
    zitem* l15 = line(200, 2, 0, 0, 0, 5, 255);
    l15->relayout = 4;
    put(doc_->root, l15);
    put(doc_->root, dimension(300, TDISTANCE, "A"));
    put(doc_->root, dimension(400, TRADIUS, ""));
    put_line(doc_->root, 500, 0, 0, 3, 3);
    put(doc_->root, arrow(600, 0.0f));
    std::string out = list();
    EXPECT_EQ(count(out, "LINE   TP PT  BR  Width  Length   Angle      Center      Radius"), 2) << out;
    EXPECT_EQ(count(out, "DIMEN  TP"), 1) << out;
    EXPECT_EQ(count(out, "ARROW  TP"), 1) << out;
    EXPECT_NE(out.find("Contents of :"), std::string::npos) << out;
    std::vector<std::string> r = rows(out);
    auto row = [&](const char* start) {
        for (const std::string& s : r)
            if (s.rfind(start, 0) == 0)
                return s;
        return std::string();
    };
    EXPECT_NE(row("  1.00").find("   0       "), std::string::npos) << out;
    EXPECT_NE(row("  2.00").find("1.5 Corner  "), std::string::npos) << out;
    EXPECT_NE(row("  3.00").find("Dist"), std::string::npos) << out;
    EXPECT_NE(row("  4.00").find("Rad "), std::string::npos) << out;
    // A straight arrow: seven blanks where the radius goes, then the head type.
    std::string a = row("  6.00");
    EXPECT_NE(a.find("       " "    4"), std::string::npos) << a;
    EXPECT_NE(a.find('/'), std::string::npos) << a;
}

TEST_F(ListTest, DeepLevelsIndentAsLevelSeven)
{
    zitemtree* s = doc_->root;
    std::vector<zitemtree*> chain;
    // Each section goes into the one before, so chain[n] lies n + 1 levels below the root.
    for (int i = 1; i <= 9; ++i) {
        s = sub(s, ("S" + std::to_string(i)).c_str(), 100);
        chain.push_back(s);
    }
    put_line(chain[2], 200, 0, 0, 1, 0);   // level 3
    put_line(chain[8], 200, 0, 0, 1, 0);   // level 9
    std::string out = list(" ALL");
    std::vector<std::string> r = rows(out);
    std::vector<std::string> lines;
    for (const std::string& x : r)
        if (x.find("2.00") != std::string::npos && x.find("Contents") == std::string::npos)
            lines.push_back(x);
    ASSERT_EQ(lines.size(), 2u) << out;
    // Line order puts the deep line (in S4.., at line 100 of S3) first.
    EXPECT_EQ(lines[0].rfind("            " "  2.00", 0), 0u) << lines[0];
    // Level 3 is indented by (3 - 1) * 2 = 4 blanks; the deep row above has 12, as level 9 is cut
    // to 7.
    EXPECT_EQ(lines[1].rfind("    " "  2.00", 0), 0u) << lines[1];
}

TEST_F(ListTest, CoordinateLayoutOfDimensionsFollowsTheScreenWidth)
{
    put(doc_->root, dimension(100, TDISTANCE, ""));
    std::string wide = list(" COOrd");
    EXPECT_NE(wide.find("DIMENSION      Position        Start         End"), std::string::npos) << wide;
    int saved = menustate->screen_width;
    // One column under the limit of 53, so the narrow layout is chosen. The menu state outlives
    // this test, so the old width is put back right after the run.
    menustate->screen_width = 52;
    std::string narrow = list(" COOrd");
    menustate->screen_width = saved;
    EXPECT_NE(narrow.find("DIMENSION     Position      Start       End"), std::string::npos) << narrow;
    // Six coordinates lose one column each, so the row itself is shorter and not just its header.
    EXPECT_LT(rows(narrow).back().size(), rows(wide).back().size());
}

TEST_F(ListTest, ArcsShowTheirCentreAndSignedRadius)
{
    // Radius 2 with a sweep of -1 has to be listed as -2.
    put(doc_->root, arc(100, 1, 5, 5, 2, 0, -1.0f));
    std::string out = list();
    EXPECT_NE(out.find("-2.0"), std::string::npos) << out;
    std::string co = list(" COOrd");
    EXPECT_NE(co.find("LINE         Start              End         Length       Center         Radius"),
              std::string::npos) << co;
}

TEST_F(ListTest, OutputGoesToTheFileAndFormatIsRestored)
{
    put_line(doc_->root, 100, 0, 0, 10, 0);
    std::string path = dir_ + "/LIST.TXT";
    // The listing pushes its own number format, so the values in force before are kept here to
    // check that the command restores them.
    char before = zdispfmt->metric_format;
    int16_t decimals = zdispfmt->metric_decimals;
    // Empties the console first; the last expectation then shows that no column header went there
    // while the output was redirected.
    console_output();
    EXPECT_EQ(cmd("LISt OUTput \"LIST.TXT\""), "");
    EXPECT_EQ(zdispfmt->metric_format, before);
    EXPECT_EQ(zdispfmt->metric_decimals, decimals);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("LINE   TP"), std::string::npos) << ss.str();
    EXPECT_EQ(console_output().find("LINE   TP"), std::string::npos);
}

TEST_F(ListTest, AFailingWriteOfTheOutputGivesItsCode)
{
    // A file size limit makes the listing's writes fail: the command reports
    // it instead of ending as if the listing had been written.
    for (int i = 1; i <= 300; ++i)
        put_line(doc_->root, i * 10, 0, 0, static_cast<float>(i), 0);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process when a write passes the limit; once ignored, the write
    // fails with an error that the command can report.
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered, so it can be raised again without privileges. 300 rows of
    // more than 30 characters come to over 9000 bytes, well past 2000.
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string code = cmd("LISt OUTput \"BIG.TXT\"");
    // Limit and handler are put back before the code is checked, so the next listing and later
    // tests run without them.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(code, "UFASYS") << code;
    EXPECT_EQ(cmd("LISt"), "");   // the console is the output again
}

// A model check: random lines and arcs listed to a file parse back to their
// line number, type, pointage and length within half the last decimal.
TEST_F(ListTest, RandomLinesParseBack)
{
    // A fixed seed gives the same items on each run, so a failure can be repeated.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(-500.0f, 500.0f);
    std::uniform_int_distribution<int> type(1, 40), poi(0, 9);
    struct Want { int line, type, poi; float length; };
    std::vector<Want> want;
    for (int i = 1; i <= 1000; ++i) {
        // One item in three is an arc, and the sign of its sweep follows the parity of i, so arcs
        // of both signs are listed.
        zitem* it = (i % 3 == 0) ? arc(i * 10, type(rng), pos(rng), pos(rng), 1.0f + std::fabs(pos(rng)) / 10.0f,
                                       pos(rng) / 100.0f, (i % 2 ? 1.0f : -1.0f) * (0.1f + std::fabs(pos(rng)) / 200.0f))
                                 : line(i * 10, type(rng), pos(rng), pos(rng), pos(rng), pos(rng), poi(rng));
        // Type and pointage are drawn again and set on the item, so want is filled from the item
        // and not from the arguments above.
        it->type = static_cast<int16_t>(type(rng));
        it->pointage = static_cast<int16_t>(poi(rng));
        want.push_back({i * 10, it->type, it->pointage, item_as_line(it)->seg.length});
        put(doc_->root, it);
    }
    std::string path = dir_ + "/RAND.TXT";
    ASSERT_EQ(cmd("LISt OUTput \"RAND.TXT\""), "");
    std::ifstream in(path);
    std::string l;
    size_t k = 0;
    // Half a unit of the last printed decimal is the largest rounding error: 0.005 for two
    // decimals.
    float half = 0.5f * std::pow(10.0f, -static_cast<float>(zdispfmt->metric_decimals));
    while (std::getline(in, l)) {
        // Column headers, headings and short lines are skipped; the rows left over have to come in
        // the order of want.
        if (l.size() < 30 || l.find("LINE") != std::string::npos || l.find("Contents") != std::string::npos)
            continue;
        ASSERT_LT(k, want.size());
        const Want& w = want[k++];
        // The fields are cut at fixed columns: 6 for the line number, 3 each for type and
        // pointage, then 11 for the bridges and one blank, which puts the length at 24.
        EXPECT_NEAR(std::stof(l.substr(0, 6)), w.line / 100.0f, 0.005f) << l;
        EXPECT_EQ(std::stoi(l.substr(6, 3)), w.type) << l;
        EXPECT_EQ(std::stoi(l.substr(9, 3)), w.poi) << l;
        // The second term of the tolerance allows for float rounding, which grows with the length.
        EXPECT_NEAR(std::stof(l.substr(24, 7)), w.length, half * 1.01f + 1e-4f * w.length) << l;
    }
    // Together with the assertion in the loop this catches missing rows as well as extra ones.
    EXPECT_EQ(k, want.size());
}

}  // namespace
