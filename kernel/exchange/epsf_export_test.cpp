// Tests of the PostScript export: the writer's exact lines for header, paths,
// colours, dashes and texts, the arc smoothing against a brute-force check of
// its fitted cubics, and whole exports through "SAVe ... EPSF" rendered by
// ghostscript (skipped when gs is not installed).

#include "kernel/exchange/epsf_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <algorithm>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/exchange/epsf_smooth.h"
#include "kernel/exchange/export_drive.h"
#include "kernel/exchange/export_out.h"
#include "kernel/exchange/export_rule_fixture.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/colour_table.h"

namespace {

// Used only for arc angles, which arc_item and the items' sweep fields take in radians, while the
// arcs in the output are written in degrees.
constexpr double PI = 3.14159265358979323846;
// The header test runs the same value through ctime for its expected date line, so the check holds
// in any time zone and no date is hard-coded.
constexpr std::time_t FIXED_TIME = 1700000000;

std::time_t fixed_clock()
{
    return FIXED_TIME;
}

// Two routes lead into the exporter. The helpers here drive the writer directly through open,
// header, items and trailer, which gives exact control over each item. Tests that call run("SAVe
// ...") go through the export driver and a real document. Both leave a file in the test folder
// that is read back as lines. The writer keeps its state in the global epsfout, so only one output
// can be worked on at a time.
class EpsfExport : public CommandDocTest {
protected:
    void SetUp() override
    {
        CommandDocTest::SetUp();
        // The clock goes in after the base setup and before any header is written, because the
        // header carries a creation date.
        out_clock_set(fixed_clock);
    }
    void TearDown() override
    {
        out_clock_set(nullptr);
        // The environment belongs to the whole process, and TearDown also runs after a failed
        // assertion, so a test that pointed AI3PROLOG elsewhere can't affect the next one.
        unsetenv("AI3PROLOG");
        CommandDocTest::TearDown();
    }

    static zitem* section_item(const char* name, int cls, int stroke, float width = 0.0f)
    {
        zitem* it = nullptr;
        item_new(&it, TSECTION);
        zsectitem* s = item_as_section(it);
        // The name field is blank-padded and carries no terminating zero. The blanks go in first
        // and the text is copied over them without its zero; name must fit the field.
        std::memset(s->name, ' ', sizeof s->name);
        std::memcpy(s->name, name, std::strlen(name));
        s->sclass = static_cast<int16_t>(cls);
        s->stroke = static_cast<int16_t>(stroke);
        s->stroke_width = width;
        return it;
    }
    static zitem* null_item()
    {
        zitem* it = nullptr;
        item_new(&it, TNULL);
        return it;
    }
    // Builds a text with neutral expansion and a fixed justification, so tests vary only the
    // place, size, angle and slant. Position and size are in millimetres. The caller gets the item
    // and passes it on to the writer, which frees it.
    static zitem* text_item(const char* text, float x, float y, float size, float angle = 0.0f, float slant = 0.0f)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        t->size = size;
        t->angle = angle;
        t->slant = slant;
        t->pos = {x, y};
        t->expansion = 1.0f;
        t->just = 6;
        // The length is passed explicitly, so the block holds the characters up to the first zero
        // byte of the literal.
        textblk_new(text, static_cast<int>(std::strlen(text)), &t->text);
        return it;
    }
    static std::vector<std::string> lines_of_file(const std::string& p)
    {
        // Binary mode keeps every byte as written; a stray carriage return would stay at the end
        // of a line and make the exact comparisons fail. A file that can't be opened gives an
        // empty list.
        std::ifstream in(p, std::ios::binary);
        std::vector<std::string> lines;
        std::string l;
        while (std::getline(in, l))
            lines.push_back(l);
        return lines;
    }
    // Compares whole lines, so trailing blanks count: the arc operator lines are expected with a
    // blank at their end.
    static bool has_line(const std::vector<std::string>& lines, const std::string& l)
    {
        for (const std::string& x : lines)
            if (x == l)
                return true;
        return false;
    }
    static size_t index_of(const std::vector<std::string>& lines, const std::string& l, size_t from = 0)
    {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i] == l)
                return i;
        return std::string::npos;
    }
    // Opens the writer on a file of the test folder and writes the header.
    void open_with_header(const std::string& file, const zcolourentry* colours, int flavour = 3,
                          zsize_tag box = zsize_tag{0, 100, 0, 50}, const char* title_text = nullptr)
    {
        // Zero-filled with one byte beyond the longest title, because epsf_out_open puts the file
        // name here and the header then reads it as a C string.
        char title[EPSF_TITLE_LEN + 1] = {0};
        // The pen table sits in the global state and would otherwise carry over from an earlier
        // output. A test that changes a pen must therefore do so after this helper has returned.
        epsf_out_pens_reset();
        epsf_out_open(path(file).c_str(), flavour, title, nullptr);
        // A fatal assertion needs a function returning void, which is why this helper returns
        // nothing. The code is checked after the open and before the header, so errors raised by
        // the header show up only at the trailer.
        ASSERT_EQ(code(), "      ");
        epsf_out_header(nullptr, colours, title_text != nullptr ? title_text : title, box, flavour);
    }
    std::vector<std::string> close_and_read(const std::string& file, const char* want = "      ")
    {
        char c[7] = "      ";
        // The trailer has to come before the read: the output goes to a temporary file that
        // replaces the named one only when the channel closes cleanly. After an error the lines
        // read are those of the older file.
        epsf_out_trailer(c);
        EXPECT_EQ(std::string(c, 6), want);
        return lines_of_file(path(file));
    }
    // Writes the items through the writer and gives the lines of the body
    // (from the first line after the graphic-state reset to the trailer).
    std::vector<std::string> body_of(std::vector<zitem*> items, const zcolourentry* colours = nullptr)
    {
        // Every call writes the same B.EPS, so a test may call body_of repeatedly, but must take
        // what it needs from one result before relying on the file for the next.
        open_with_header("B.EPS", colours);
        char c[7] = "      ";
        for (zitem* it : items) {
            // Texts reach the writer directly (the export itself stops at them).
            if (it->kind == TPLOTTEXT)
                epsf_out_item(it, c);
            else
                epsf_out_put_item(doc_, nullptr, it);
        }
        // Arcs are collected into a run and stand as one pending bezier. The flush writes the last
        // run while the body is still open, since no further item follows to end it.
        epsf_out_run_flush();
        std::vector<std::string> all = close_and_read("B.EPS");
        size_t from = index_of(all, "0 D");
        size_t to = index_of(all, "%%PageTrailer");
        // Without both markers there is no body to cut out, so the whole file is returned and a
        // failing comparison prints something useful.
        if (from == std::string::npos || to == std::string::npos)
            return all;
        return std::vector<std::string>(all.begin() + static_cast<long>(from) + 1, all.begin() + static_cast<long>(to));
    }
    // An empty result means that no executable ghostscript was found; EpsfOracle uses it to skip
    // its tests before any command is built from it.
    static std::string gs_path()
    {
        for (const char* p : {"/usr/bin/gs", "/usr/local/bin/gs"})
            if (access(p, X_OK) == 0)
                return p;
        return std::string();
    }
    // Runs ghostscript on the file; gives its exit status and everything it printed.
    static int gs_run(const std::string& file, const char* device, std::string* out)
    {
        // The bbox device reports its boxes on the error stream, so "2>&1" is needed to get them
        // into the pipe. It produces no page image, hence /dev/null; other devices write a png
        // beside the export. With -dBATCH and -dNOPAUSE ghostscript ends by itself instead of
        // waiting for input.
        std::string cmd = gs_path() + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device + " -sOutputFile=" +
                          (std::string(device) == "bbox" ? "/dev/null" : "'" + file + ".png'") + " '" + file + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr)
            return -1;
        char buf[1024];
        out->clear();
        while (std::fgets(buf, sizeof buf, p) != nullptr)
            *out += buf;
        // This is the wait status, not the bare exit code. Zero still means a normal end with exit
        // code 0, and that is the value the callers compare with.
        return pclose(p);
    }
    // The "%%BoundingBox:" of the header.
    static std::vector<int> header_box(const std::vector<std::string>& lines)
    {
        for (const std::string& l : lines)
            if (l.rfind("%%BoundingBox:", 0) == 0) {
                // 14 is the length of "%%BoundingBox:", so the stream starts at the first of the
                // four numbers.
                std::istringstream in(l.substr(14));
                std::vector<int> v(4);
                in >> v[0] >> v[1] >> v[2] >> v[3];
                return v;
            }
        return {};
    }
    // ghostscript renders the export: no error, its drawn box inside the
    // header's box and within a point of the drawn extent (mm) in points.
    void gs_check(const std::string& file, const zsize_tag& drawn)
    {
        std::string out;
        ASSERT_EQ(gs_run(file, "bbox", &out), 0) << out;
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        // The high-resolution box is used because the plain one is rounded to whole points, too
        // coarse beside a tolerance of one point.
        size_t at = out.find("%%HiResBoundingBox:");
        ASSERT_NE(at, std::string::npos) << out;
        // 19 is the length of "%%HiResBoundingBox:"; the values follow as x and y of the lower
        // left corner, then of the upper right.
        std::istringstream in(out.substr(at + 19));
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        in >> x0 >> y0 >> x1 >> y1;
        std::vector<int> box = header_box(lines_of_file(file));
        ASSERT_EQ(box.size(), 4u);
        EXPECT_GE(x0, box[0]);
        EXPECT_GE(y0, box[1]);
        EXPECT_LE(x1, box[2]);
        EXPECT_LE(y1, box[3]);
        // The same factor as EPSF_PT. A design 100 mm wide and 50 mm high is 283.46 by 141.73
        // points; the allowance of one point covers the part of a stroke's width that lies outside
        // the drawn lines.
        const double k = 2.8346457;
        EXPECT_NEAR(x0, drawn.xmin * k, 1.0);
        EXPECT_NEAR(y0, drawn.ymin * k, 1.0);
        EXPECT_NEAR(x1, drawn.xmax * k, 1.0);
        EXPECT_NEAR(y1, drawn.ymax * k, 1.0);
        // The bbox run only measures. A second run through a raster device paints the page and
        // must also pass without an error.
        ASSERT_EQ(gs_run(file, "pnggray", &out), 0) << out;
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    }
};

TEST_F(EpsfExport, HeaderOfBothFlavours)
{
    open_with_header("H.EPS", nullptr, 3);
    std::vector<std::string> l = close_and_read("H.EPS");
    char stamp[64];
    // ctime ends its text with a line feed; the precision of 24 keeps the date and time and cuts
    // that off.
    std::snprintf(stamp, sizeof stamp, "%.24s", std::ctime(&FIXED_TIME));
    // The default box of 100 by 50 mm gives 283.46 by 141.73 points. The tile box rounds this to
    // 283 and 142, the bounding box adds one point on each side (-1 -1 284 143), and the template
    // box repeats the centre, 141 71.
    std::vector<std::string> want = {
        "%!PS-Adobe-3.0 EPSF-3.0",
        "%%Creator: Adobe Illustrator 3.2",
        "%%AI8_CreatorVersion: 8",
        "%%For: (Vextrel, Quenrik Corporation)",
        "%%Title: (" + path("H.EPS") + ")",
        std::string("%%CreationDate: ") + stamp,
        "%%BoundingBox: -1 -1 284 143",
        "%%DocumentProcessColors: Black",
        "%%DocumentSuppliedResources: procset Adobe_packedarray 2.0 0",
        "%%+ procset Adobe_cmykcolor 1.1 0",
        "%%+ procset Adobe_cshow 1.1 0",
        "%%+ procset Adobe_customcolor 1.0 0",
        "%%+ procset Adobe_IllustratorA_AI3 1.0 1",
        "%AI3_ColorUsage: Black&White",
        "%AI3_TemplateBox: 141 71 141 71",
        "%AI3_TileBox: 0 0 283 142",
        "%AI3_DocumentPreview: None",
        "%%EndComments",
    };
    // Fatal, because the loop below indexes l with the positions of want.
    ASSERT_GE(l.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(l[i], want[i]) << i;
    EXPECT_TRUE(has_line(l, "%%EndSetup"));
    EXPECT_EQ(l.back(), "%%EOF");

    // The flavour changes the creator line; the line after it is the same for flavours 3 and 8.
    open_with_header("H8.EPS", nullptr, 8);
    l = close_and_read("H8.EPS");
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[1], "%%Creator: Adobe Illustrator 8.0");
    EXPECT_EQ(l[2], "%%AI8_CreatorVersion: 8");
}

TEST_F(EpsfExport, TitlesAndNamesAreEscapedAndBounded)
{
    // A file name with parentheses, a backslash and a line break.
    char title[] = "A(b)\\c\nd.EPS";
    // The title is passed separately, so the file itself keeps a plain name while the comment gets
    // the awkward one. The line feed must vanish, or the rest of the title would start a line of
    // its own.
    open_with_header("T.EPS", nullptr, 3, zsize_tag{0, 1, 0, 1}, title);
    std::vector<std::string> l = close_and_read("T.EPS");
    EXPECT_TRUE(has_line(l, "%%Title: (A\\(b\\)\\\\cd.EPS)"));

    // 260 parentheses: the comment stays within 255 characters and never
    // ends inside an escape.
    std::string many(260, '(');
    open_with_header("T2.EPS", nullptr, 3, zsize_tag{0, 1, 0, 1}, many.c_str());
    l = close_and_read("T2.EPS");
    // The checks sit inside a loop over matching lines, so without this flag the test would pass
    // when no long title line exists at all.
    bool found = false;
    for (const std::string& x : l)
        if (x.rfind("%%Title: (", 0) == 0 && x.size() > 100) {
            found = true;
            // Each parenthesis takes two characters once escaped. With 10 characters before the
            // text and 1 after it, 244 remain, so at most 122 of the 260 fit.
            EXPECT_LE(x.size(), 255u);
            EXPECT_EQ(x.substr(x.size() - 3), "\\()");
        }
    EXPECT_TRUE(found);

    // Custom colour names go into "(...)" escaped.
    zcolourentry c{};
    std::snprintf(c.name.data(), c.name.size(), "%s", "R(d)\\");
    // Colour entries hold percentages and the file holds fractions: 100 becomes 1.00. Black is
    // listed among the process colours although this colour has none of it.
    c.magenta = 100;
    open_with_header("T3.EPS", &c);
    l = close_and_read("T3.EPS");
    EXPECT_TRUE(has_line(l, "%%DocumentCustomColors: (R\\(d\\)\\\\)"));
    EXPECT_TRUE(has_line(l, "%%CMYKCustomColor: 0.00 1.00 0.00 0.00 (R\\(d\\)\\\\)"));
    EXPECT_TRUE(has_line(l, "%%DocumentProcessColors: Magenta Black"));
    EXPECT_TRUE(has_line(l, "%AI3_ColorUsage: Color"));
}

TEST_F(EpsfExport, BodyOperators)
{
    // "FC 123" is written under its PANTONE name.
    zcolourentry fc{};
    std::snprintf(fc.name.data(), fc.name.size(), "%s", "FC 123");
    fc.cyan = 50;
    // Class 1001 selects the first custom colour of the list, whose 50 percent cyan is written as
    // 0.50; the class 1000 section at the end of this test writes no colour line.
    std::vector<std::string> b = body_of({section_item("G", 1001, 1), null_item()}, &fc);
    EXPECT_TRUE(has_line(b, "0.50 0.00 0.00 0.00 (PANTONE 123 CV) 0 X")) << ::testing::PrintToString(b);

    // A quarter arc counter-clockwise from 0 degrees, written directly.
    open_with_header("Q.EPS", nullptr);
    zitem* arc = arc_item(0, 0, 10, 0, static_cast<float>(PI / 2));
    // This call bypasses the arc smoothing, so the arc appears as arc operators and not as curves.
    // It also doesn't take ownership, unlike epsf_out_put_item, so the test frees the arc itself.
    epsf_out_segment(arc);
    item_free(&arc);
    std::vector<std::string> l = close_and_read("Q.EPS");
    EXPECT_TRUE(has_line(l, "28.346 0.000 m"));
    // One arc is written as two operators, from 0 to 1 degree and from 1 to 90 degrees. The radius
    // of 10 mm is 28.346 points.
    EXPECT_TRUE(has_line(l, "0.000 0.000 28.346 0.000 1.000 arc "));
    EXPECT_TRUE(has_line(l, "0.000 0.000 28.346 1.000 90.000 arc "));

    // Texts: parentheses escaped, Roman-8 degree sign as Mac OS Roman octal.
    b = body_of({text_item("(a)", 10, 10, 5), text_item("\xB3", 20, 10, 5)});
    EXPECT_TRUE(has_line(b, "(\\(a\\)) Tx")) << ::testing::PrintToString(b);
    EXPECT_TRUE(has_line(b, "(\\241) Tx"));
    // 5 mm are 14.173 points, and the expected 19.685 is that value divided by 0.72, so the font
    // size is not the plain millimetre conversion.
    EXPECT_TRUE(has_line(b, "/_Tessoran 19.685 Tf"));
    // Both texts have the same alignment, so the operator is written for the first and not
    // repeated for the second.
    EXPECT_EQ(std::count(b.begin(), b.end(), "1 TA"), 1);
    EXPECT_TRUE(has_line(b, "0.00 g"));

    // Stroke code 14: cap 1 after the reset, join unchanged, painted "B".
    zitem* line = CommandDocTest::line_item(1, 0, 0, 10, 0);
    b = body_of({section_item("G", 1000, 14, 1.0f), line, null_item()});
    // The comparison covers the whole body, so an extra operator fails as well as a missing one.
    // The width of 1 mm gives 2.83 points and the 10 mm line ends at 28.346.
    std::vector<std::string> want = {"u", "2.83 w", "1 J", "0.000 0.000 m", "28.346 0.000 L", "B", "U"};
    EXPECT_EQ(b, want);
}

TEST_F(EpsfExport, TextBounds)
{
    // A degenerate matrix (a text of no size) writes nothing for the text.
    std::vector<std::string> b = body_of({text_item("x", 0, 0, 0)});
    EXPECT_FALSE(has_line(b, "(x) Tx"));
    EXPECT_FALSE(has_line(b, "0 To"));
    // Texts stop at 200 characters; line feeds are dropped.
    std::string t(300, 'z');
    t[3] = '\n';
    b = body_of({text_item(t.c_str(), 0, 0, 5)});
    // The limit counts characters read, not written: of the first 200 characters one is the
    // dropped line feed, so 199 remain.
    EXPECT_TRUE(has_line(b, "(" + std::string(199, 'z') + ") Tx"));
}

TEST_F(EpsfExport, MissingPrologStopsTheExportAndKeepsTheOldFile)
{
    {
        std::ofstream old(path("P.EPS"));
        old << "old\n";
    }
    // The path leads into a folder that doesn't exist. The prolog is read while the header is
    // written, so the open itself still succeeds and the helper's check of the code passes.
    setenv("AI3PROLOG", path("NOPE/AI3PROLOG").c_str(), 1);
    open_with_header("P.EPS", nullptr);
    // The error raised in the header is kept by the channel through the following calls and
    // reported by the trailer.
    std::vector<std::string> l = close_and_read("P.EPS", "OB----");
    EXPECT_EQ(l, std::vector<std::string>{"old"});
}

TEST_F(EpsfExport, PenSelectOpensAStrokeGroupOfThePen)
{
    open_with_header("P.EPS", nullptr);
    // Pen numbers start at 1 and the table at 0, so pen 2 is entry 1. It is set after the header
    // because open_with_header resets the pens.
    epsfout.pens[1] = zepsfpen{100.0f, 0.0f, 0.0f, 0.0f, 2.0f};   // pen 2: cyan, 2 points
    epsf_out_pen_select(2);    // a stroke group of 2 points in the pen's cyan
    epsf_out_pen_select(2);    // the same pen before any rule-type group: a new group all the same
    epsf_out_pen_select(40);   // out of range: pen 1, black of 0.5 points
    // Set by hand here in place of the export driver, which sets it once it has made a rule-type
    // group.
    epsfout.rule_group_made = 1;
    epsf_out_pen_select(2);    // after a rule-type group the open groups are closed first
    std::vector<std::string> all = close_and_read("P.EPS");
    const size_t from = index_of(all, "0 D");
    ASSERT_NE(from, std::string::npos);
    // The second selection adds only "u", since width and colour already match. Pen 40 changes
    // both, so they are written inside a third group. The last selection closes all three groups
    // with "U" and writes pen 2's width and colour again, as pen 1 was current.
    const std::vector<std::string> want = {"u",      "2.00 w", "1.00 0.00 0.00 0.00 K", "u", "u", "0.50 w",
                                           "0.00 G", "U",      "U",                     "U", "u", "2.00 w",
                                           "1.00 0.00 0.00 0.00 K"};
    ASSERT_GE(all.size(), from + 1 + want.size());
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(from) + 1,
                                       all.begin() + static_cast<long>(from + 1 + want.size())),
              want);

    // An empty text gets no leading blank. The second case needs 7 + 1 + 8 characters and a zero,
    // well within the 32 bytes.
    char ids[32] = "";
    epsf_out_driver_id_append(ids, sizeof ids);
    EXPECT_STREQ(ids, "EPSFOUTd");
    std::strcpy(ids, "DXFOUTb");
    epsf_out_driver_id_append(ids, sizeof ids);
    EXPECT_STREQ(ids, "DXFOUTb EPSFOUTd");
}

TEST_F(EpsfExport, DashOfRuleTypes)
{
    // The two arrays run in parallel: rule type 5, for example, has dash code 3. The same types
    // are then drawn in this order, one line each, so the order also decides the dash changes
    // expected below.
    const int types[] = {1, 2, 3, 5, 14, 31, 32};
    const int codes[] = {0, 2, 4, 3, 0, 2, 3};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(epsf_dash_of_type(types[i]), codes[i]) << types[i];
    // Each change is written through the export.
    zitemtree* s = add_section(doc_->root, "S", 100);
    int line = 10;
    for (int t : types) {
        zitem* it = CommandDocTest::line_item(line, 0, static_cast<float>(line), 50, static_cast<float>(line), t);
        itemtree_insert_item(doc_, &it, s);
        line += 10;
    }
    ASSERT_EQ(run("SAVe D.EPS EPSF"), "      ");
    std::vector<std::string> l = lines_of_file(path("D.EPS"));
    std::vector<std::string> dashes;
    for (const std::string& x : l)
        if (!x.empty() && x[0] == '[')
            dashes.push_back(x);
    // Seven lines for seven types, but not one each. Type 1 is solid like the starting state and
    // writes nothing; types 2, 3, 5, 14, 31 and 32 give the first six lines, and the last "[]0 d"
    // comes from the trailer clearing the dash still active.
    std::vector<std::string> want = {"[ 5 2 1 2 ]0 d", "[ 5 1.5 1.5 1.5 1.5 1.5 ]0 d", "[ 2 2 ]0 d", "[]0 d",
                                     "[ 5 2 1 2 ]0 d", "[ 2 2 ]0 d", "[]0 d"};
    EXPECT_EQ(dashes, want);
}

TEST_F(EpsfExport, SpecialRulesAreWrittenAsTheirPieces)
{
    // A perforation chain of two lines, then a plain line: every piece of the
    // expansion is one path segment, in order, with the dash of its code.
    define_perforation(doc_, 41, 6, 2, 3);
    zitemtree* s = add_section(doc_->root, "S", 100);
    zitem* a = CommandDocTest::line_item(10, 0, 0, 20, 0, 41);
    zitem* b = CommandDocTest::line_item(20, 20, 0, 20, 17, 41);
    zitem* plain = CommandDocTest::line_item(30, 0, 30, 40, 30, 1);
    // The expected points come from the same expansion of the two lines, made as copies before the
    // originals go into the document. The test thus checks that every piece is written in order,
    // not the shape of the perforation.
    zitem* pieces = expanded_copies(doc_, {a, b});
    std::vector<std::pair<double, double>> want;
    for (zitem* p = pieces; p != nullptr; p = p->link)
        want.push_back({item_as_line(p)->seg.end.x * 2.8346457, item_as_line(p)->seg.end.y * 2.8346457});
    want.push_back({40 * 2.8346457, 30 * 2.8346457});
    // Guards against an expansion that yields no extra pieces: with two perforation lines and the
    // plain one, three points would mean nothing was split.
    ASSERT_GT(want.size(), 3u);
    itemlist_free(&pieces);
    for (zitem* it : {a, b, plain})
        itemtree_insert_item(doc_, &it, s);
    ASSERT_EQ(run("SAVe P.EPS EPSF"), "      ");
    std::vector<std::pair<double, double>> got;
    for (const std::string& x : lines_of_file(path("P.EPS"))) {
        double px = 0, py = 0;
        char op[4] = {0};
        // The scan alone would accept a line with more text after the operator. The size check
        // makes "L" the end of the line.
        if (std::sscanf(x.c_str(), "%lf %lf %3s", &px, &py, op) == 3 && std::string(op) == "L" &&
            x.size() == x.find(" L") + 2)
            got.push_back({px, py});
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Coordinates are written with three decimals, so rounding alone can shift them by 0.0005
        // points.
        EXPECT_NEAR(got[i].first, want[i].first, 1e-3) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-3) << i;
    }
}

// ---- Arc smoothing

class EpsfSmooth : public EpsfExport {
protected:
    // Counts lines ending in the curve operator, one for each bezier written. The blank before the
    // letter keeps words that merely end in C out of the count.
    static int curves(const std::vector<std::string>& b)
    {
        int n = 0;
        for (const std::string& x : b)
            if (x.size() > 2 && x.substr(x.size() - 2) == " C")
                ++n;
        return n;
    }
};

TEST_F(EpsfSmooth, CirclesCornersAndTolerances)
{
    EXPECT_EQ(curves(body_of({arc_item(0, 0, 10, 0, static_cast<float>(2 * PI))})), 4);
    // Two arcs meeting at a right angle: two beziers.
    zitem* a = arc_item(0, 0, 10, 0, static_cast<float>(PI / 4));
    // The first arc arrives at this point heading 135 degrees. The second has its centre 10 mm to
    // the left, so it starts here heading 90 degrees. The directions differ, and the two arcs
    // can't share one bezier.
    zcoord_tag e = item_as_line(a)->seg.end;
    zitem* b = arc_item(e.x - 10, e.y, 10, 0, static_cast<float>(PI / 4));
    EXPECT_EQ(curves(body_of({a, b})), 2);
    // Tangent arcs of one circle: one bezier.
    EXPECT_EQ(curves(body_of({arc_item(0, 0, 50, 0, 0.3f), arc_item(0, 0, 50, 0.3f, 0.3f)})), 1);
    // A short arc still forms a run of one piece.
    EXPECT_EQ(curves(body_of({arc_item(0, 0, 50, 0, 0.05f)})), 1);
    // The function returns the square of the distance allowed, in square millimetres, hence the
    // root: 0.0025 stands for 0.05 mm. The small radius of 2.5 mm gets the tighter 0.02 mm.
    EXPECT_NEAR(std::sqrt(epsf_fit_tolerance(10.0f)), 0.05, 1e-6);
    EXPECT_NEAR(std::sqrt(epsf_fit_tolerance(200.0f)), 0.05, 1e-6);
    EXPECT_NEAR(std::sqrt(epsf_fit_tolerance(2.5f)), 0.02, 1e-6);
}

// Random runs of tangent arcs: every cubic fitted to two or more arcs starts
// and ends at the run's ends and passes within the tolerance of every check
// point, measured by dense sampling of the cubic.
TEST_F(EpsfSmooth, FittedCubicsMeetTheToleranceByBruteForce)
{
    // A fixed seed gives the same 400 runs every time for a given standard library, so the round
    // number in a failure message can be used to find the case again.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> radius(1.0, 200.0);
    std::uniform_real_distribution<double> sweep(0.01, 0.2);
    std::uniform_int_distribution<int> count(2, 6);
    std::bernoulli_distribution flip(0.1);
    int fitted = 0;
    for (int round = 0; round < 400; ++round) {
        int n = count(rng);
        std::vector<zitem*> arcs;
        // The end point and direction of the run so far. Each new arc starts from them, which
        // keeps neighbouring arcs tangent.
        double x = 0, y = 0, heading = 0;
        double sense = 1;
        for (int i = 0; i < n; ++i) {
            // A change of sense turns the run into an S shape, so runs with inflections are tried
            // too, not only those bending one way.
            if (flip(rng))
                sense = -sense;
            double r = radius(rng);
            double sw = sweep(rng) * sense;
            // Centre to the left of travel for counter-clockwise arcs.
            double cx = x - sense * r * std::sin(heading);
            // With heading 0, sense 1 and radius r at the origin, the centre is (0, r) and the
            // start angle comes out as -90 degrees, so the arc leaves to the right as intended.
            double cy = y + sense * r * std::cos(heading);
            double a0 = std::atan2(y - cy, x - cx);
            zitem* it = arc_item(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(r),
                                 static_cast<float>(a0), static_cast<float>(sw));
            // The start computed from centre, radius and angle may differ in its last digits;
            // setting it to the previous end closes the run exactly.
            item_as_line(it)->seg.start = {static_cast<float>(x), static_cast<float>(y)};
            arcs.push_back(it);
            const zgeomline_tag& s = item_as_line(it)->seg;
            x = s.end.x;
            y = s.end.y;
            heading += sw;
        }
        // The fit walks the run through the link fields, so the separate items are chained here
        // for the call and unchained before they are freed.
        for (size_t i = 0; i + 1 < arcs.size(); ++i)
            arcs[i]->link = arcs[i + 1];
        // Taken over all arcs of the run but the last. The same value goes into the fit and into
        // the limit checked below, so both work with one tolerance.
        float min_radius = 1e10f;
        for (int i = 0; i + 1 < n; ++i)
            min_radius = std::min(min_radius, item_as_line(arcs[static_cast<size_t>(i)])->seg.radius);
        zcoord_tag c1{}, c2{};
        // A run that can't be met by one cubic within the tolerance is refused, which is a valid
        // result; such rounds only don't count as fitted.
        if (epsf_out_fit_run(arcs[0], n, min_radius, &c1, &c2)) {
            ++fitted;
            const zgeomline_tag& f = item_as_line(arcs.front())->seg;
            const zgeomline_tag& l = item_as_line(arcs.back())->seg;
            // The fit supplies just the two inner control points. The outer ones are the start of
            // the first arc and the end of the last, so the curve meets the run's ends by
            // construction.
            auto bez = [&](double t) {
                double u = 1 - t;
                return std::pair<double, double>(
                    u * u * u * f.start.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * l.end.x,
                    u * u * u * f.start.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * l.end.y);
            };
            // The tolerance is a squared distance. The extra 0.001 mm absorbs float rounding and
            // the spacing of the samples.
            double limit = std::sqrt(epsf_fit_tolerance(min_radius)) + 1e-3;
            for (int i = 0; i < n; ++i) {
                const zgeomline_tag& s = item_as_line(arcs[static_cast<size_t>(i)])->seg;
                // Fraction 1.0 is the end of the arc, so the joints between arcs are checked along
                // with points inside them.
                for (double fr : {0.25, 0.5, 0.75, 1.0}) {
                    double a = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x) + fr * s.sweep;
                    double px = s.centre.x + s.radius * std::cos(a);
                    double py = s.centre.y + s.radius * std::sin(a);
                    double best = 1e30;
                    // The longest possible run is 6 * 200 * 0.2 = 240 mm, so neighbouring samples
                    // lie about 0.012 mm apart on average.
                    for (int k = 0; k <= 20000; ++k) {
                        std::pair<double, double> p = bez(k / 20000.0);
                        best = std::min(best, std::hypot(p.first - px, p.second - py));
                    }
                    EXPECT_LE(best, limit) << "round " << round << " arc " << i << " fraction " << fr;
                }
            }
        }
        for (zitem* it : arcs)
            it->link = nullptr;
        for (zitem* it : arcs)
            item_free(&it);
    }
    // Without this the test would pass even if the fit refused every run.
    EXPECT_GT(fitted, 30);
}

// ---- Whole exports rendered by ghostscript

class EpsfOracle : public EpsfExport {
protected:
    // The skip comes after the base setup, so TearDown finds a complete fixture to undo; a skip in
    // SetUp keeps the test body from running.
    void SetUp() override
    {
        EpsfExport::SetUp();
        if (gs_path().empty())
            GTEST_SKIP() << "ghostscript (gs) is not installed";
    }
};

TEST_F(EpsfOracle, DesignsRenderWithinTheirBox)
{
    zitemtree* s = add_section(doc_->root, "S", 100);
    zitemtree* c = add_section(doc_->root, "C", 200, 1001);
    zcolourentry red{};
    red.magenta = 100;
    red.yellow = 100;
    // Stored as entry 1, the colour that the section of class 1001 above refers to.
    colour_write(doc_, 1, &red);
    int line = 10;
    auto put = [&](zitemtree* where, zitem* it) {
        it->line = static_cast<int16_t>(line);
        line += 10;
        itemtree_insert_item(doc_, &it, where);
    };
    // The four lines frame the full 100 by 50 mm, each with another rule type, so dashed strokes
    // are rendered too. Everything added later lies inside the frame and doesn't change the extent
    // handed to gs_check.
    put(s, CommandDocTest::line_item(0, 0, 0, 100, 0, 1));
    put(s, CommandDocTest::line_item(0, 100, 0, 100, 50, 2));
    put(s, CommandDocTest::line_item(0, 100, 50, 0, 50, 3));
    put(s, CommandDocTest::line_item(0, 0, 50, 0, 0, 31));
    put(s, arc_item(50, 25, 20, 0, static_cast<float>(2 * PI), 1));
    // The negative sweep makes this a clockwise arc, the opposite direction to the full circle
    // before it.
    put(s, arc_item(30, 25, 5, 0.2f, -2.5f, 2));
    put(c, CommandDocTest::line_item(0, 10, 10, 30, 10, 1));
    put(c, CommandDocTest::line_item(0, 30, 10, 30, 30, 1));
    ASSERT_EQ(run("SAVe O3.EPS EPSF"), "      ");
    gs_check(path("O3.EPS"), zsize_tag{0, 100, 0, 50});
    ASSERT_EQ(run("SAVe O8.EPS EPSF 8"), "      ");
    std::vector<std::string> l = lines_of_file(path("O8.EPS"));
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[1], "%%Creator: Adobe Illustrator 8.0");
    gs_check(path("O8.EPS"), zsize_tag{0, 100, 0, 50});
}

TEST_F(EpsfOracle, TextsRenderWithTheirFonts)
{
    // The writer's own text path, rendered: a Tessoran text falls back to an installed font.
    open_with_header("TX.EPS", nullptr, 3, zsize_tag{0, 100, 0, 50});
    // The section item comes first because it opens the group and sets the stroke that the
    // following line is drawn with.
    epsf_out_put_item(doc_, nullptr, section_item("S", 1000, 1, 0.5f));
    epsf_out_put_item(doc_, nullptr, CommandDocTest::line_item(1, 0, 0, 100, 50));
    char c[7] = "      ";
    // The text goes straight to epsf_out_item, as in body_of, since epsf_out_put_item is not the
    // path for plain texts here. It combines escapes, a Roman-8 code, a rotation and a slant in
    // one string.
    epsf_out_item(text_item("(KVD) \xB3", 10, 10, 8, 0.3f, 0.1f), c);
    epsf_out_put_item(doc_, nullptr, null_item());
    close_and_read("TX.EPS");
    std::string out;
    // Only a run without errors is asked for. The glyphs depend on the fonts installed, so no
    // extent is compared.
    ASSERT_EQ(gs_run(path("TX.EPS"), "pnggray", &out), 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

TEST_F(EpsfOracle, TextsArrowsAndDimensionsAreWrittenAsTheirPieces)
{
    zitemtree* s = add_section(doc_->root, "S", 100);
    int line = 10;
    auto put = [&](zitem* it) {
        it->line = static_cast<int16_t>(line);
        line += 10;
        itemtree_insert_item(doc_, &it, s);
    };
    put(CommandDocTest::line_item(0, 0, 0, 100, 0, 1));
    put(CommandDocTest::line_item(0, 100, 0, 100, 50, 1));
    put(CommandDocTest::line_item(0, 100, 50, 0, 50, 1));
    put(CommandDocTest::line_item(0, 0, 50, 0, 0, 1));
    // "{nl}" starts a new row and "{o}" is a symbol, which is what splits this one item into four
    // written texts.
    put(text_item("(AB){nl}C{o}D", 10, 10, 5));
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    zarrowitem* a = item_as_arrow(arrow);
    a->type = 2;
    a->start = {20, 25};
    a->end = {60, 25};
    a->head_size = 3;
    a->flags = 0;   // curved sides: arcs, written as beziers
    put(arrow);
    zitem* dim = nullptr;
    item_new(&dim, TDISTANCE);
    zdimitem* d = item_as_dim(dim);
    d->dim_kind = TDISTANCE;
    d->type = 3;
    d->p1 = {30, 40};
    d->p2 = {70, 40};
    d->p3 = {30, 35};
    d->p4 = {70, 35};
    d->length1 = 15;
    d->length2 = 15;
    d->place = ztextplace{3, 0, 0, {50, 40}, 6, 3};
    d->postype = 0;
    // The text is stored with its length and no terminating zero, so text_len must match the three
    // bytes copied.
    std::memcpy(d->text, "{V}", 3);
    d->text_len = 3;
    // Agrees with the measured points, whose x values are 30 and 70. "{V}" in the text stands for
    // this value and adds the fifth text.
    d->value = 40;
    put(dim);
    ASSERT_EQ(run("SAVe X.EPS EPSF"), "      ");
    std::vector<std::string> l = lines_of_file(path("X.EPS"));
    size_t texts = 0, curves = 0, groups = 0;
    for (const std::string& x : l) {
        // Each comparison gives 0 or 1 and is added directly. The size check comes first because
        // substr would throw on a shorter line.
        texts += x.size() > 3 && x.substr(x.size() - 3) == " Tx";
        curves += x.size() > 2 && x.substr(x.size() - 2) == " C";
        groups += x == "u";
    }
    // Rows and symbols are pieces of their own: "(AB)", "C", "o", "D" and the value.
    EXPECT_EQ(texts, 5u);
    EXPECT_NE(std::find(l.begin(), l.end(), "(\\(AB\\)) Tx"), l.end());
    EXPECT_GE(curves, 2u);   // the arrow's curved sides
    EXPECT_GE(groups, 3u);   // the exploded items are groups of their own
    // The text, arrow and dimension lie inside the frame drawn first, so the expected extent is
    // still that of the four lines.
    gs_check(path("X.EPS"), zsize_tag{0, 100, 0, 50});
}

} // namespace
