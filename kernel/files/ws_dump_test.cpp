// Tests of the workspace dumps: the fixed line formats of items (checked
// against printf-style formats worked out by hand), the whole dump of a
// document without a log, records one level deeper, and a dump that
// cannot be written.

#include "kernel/files/ws_dump.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/core/textchain.h"
#include "kernel/model/tree_test_fixture.h"
#include "kernel/model/var_access.h"

namespace {

// Adds to the tree fixture two helpers: one catches an item's dump as a string, the other builds
// arcs. The tests can then compare whole lines, spaces and newline included.
class WsDumpTest : public TreeTest {
protected:
    static std::string dumped(const zitem* item)
    {
        char* buf = nullptr;
        size_t len = 0;
        // The memory stream allocates its own buffer. buf and len are valid once the stream is
        // closed, so the text is copied after fclose and the buffer is then released with free.
        FILE* f = open_memstream(&buf, &len);
        item_dump(f, item);
        std::fclose(f);
        std::string out(buf, len);
        std::free(buf);
        return out;
    }
    // Angles are in radians. The sign of sweep gives the direction, positive being
    // counter-clockwise, while radius and length stay positive; the minus sign before a clockwise
    // radius comes from the dump.
    static zitem* arc(float cx, float cy, float r, float a0, float sweep)
    {
        zitem* it = line_item(100, 0, 0, 0, 0);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.centre = {cx, cy};
        s.radius = r;
        s.sweep = sweep;
        s.length = std::fabs(sweep) * r;
        // Ends rounded to the thousandth, as the dump prints them.
        auto round3 = [](double v) { return static_cast<float>(std::round(v * 1000.0) / 1000.0) + 0.0f; };
        // Adding 0.0f in round3 turns a negative zero into a plain one. With a0 = pi, 5 * sin(a0)
        // is about -0.0000004, which rounds to -0 and would print as -0.000.
        s.start = {round3(cx + r * std::cos(a0)), round3(cy + r * std::sin(a0))};
        s.end = {round3(cx + r * std::cos(a0 + sweep)), round3(cy + r * std::sin(a0 + sweep))};
        return it;
    }
};

TEST_F(WsDumpTest, ItemLinesHaveTheirFixedFormats)
{
    const float pi = 3.14159265f;
    struct Case {
        zitem* item;
        const char* expected;
    };
    // The three lines share their ends and differ in pointage, subtype and type. Pointage 255 is
    // expected as "poi 1.5", and type 300 as "type 4" with no poi part.
    zitem* straight = line_item(100, 0, 0, 10, 0);
    straight->pointage = 2;
    zitem* thick = line_item(100, 0, 0, 10, 0);
    thick->pointage = 255;
    thick->subtype = 5;
    zitem* odd = line_item(100, 0, 0, 10, 0);
    odd->type = 300;
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    // The angle is stored in radians and printed in degrees, so pi / 2 becomes 90.000. The text of
    // 50 characters is longer than what the expected line keeps of it.
    zplottext* t = item_as_text(text);
    t->type = 1;
    t->just = 6;
    t->pos = {1.5f, 2.25f};
    t->size = 2.5f;
    t->angle = pi / 2;
    const std::string long_text(50, 'x');
    textblk_new(long_text.data(), 50, &t->text);
    zitem* nul = nullptr;
    item_new(&nul, TNULL);
    Case cases[] = {
        {straight, "FROM    0.000     0.000 TO   10.000     0.000 type 1 poi 2\n"},
        {thick, "FROM    0.000     0.000 TO   10.000     0.000 subtype 5 type 1 poi 1.5\n"},
        {odd, "FROM    0.000     0.000 TO   10.000     0.000 type 4\n"},
        // Half circles of radius 5: counter-clockwise and clockwise.
        {arc(5, 0, 5, 0, pi), "FROM   10.000     0.000 TO    0.000     0.000 radius    5.000 type 1 poi 0\n"},
        {arc(5, 0, 5, pi, -pi), "FROM    0.000     0.000 TO   10.000     0.000 radius   -5.000 type 1 poi 0\n"},
        {text, "TEXT \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" type 1 POS   1.50   2.25 SIZE 2.500 ORIENT 90.000 "
               "BOTTOM LEFT\n"},
        {nul, "OLD ^\n"},
        {nullptr, "!NIL\n"},
    };
    // The table owns its items, and each is freed right after its comparison. The null entry tests
    // the dump of a missing item and has nothing to free.
    for (Case& c : cases) {
        EXPECT_EQ(dumped(c.item), c.expected);
        if (c.item != nullptr)
            item_free(&c.item);
    }
    // A three-quarter arc gives its start tangent; a full clockwise circle
    // its centre and a negative radius.
    zitem* three = arc(0, 0, 5, 0, 1.5f * pi);
    // The arc starts at (5, 0) and turns 270 degrees to (0, -5). Counter-clockwise from (5, 0) the
    // tangent points straight up, hence 90.000. The rest of the line is not checked.
    EXPECT_EQ(dumped(three).substr(0, 60), "FROM    5.000     0.000 TO    0.000    -5.000 ARC AT  90.000");
    item_free(&three);
    zitem* circle = arc(5, 0, 5, 0, -2 * pi);
    EXPECT_EQ(dumped(circle).substr(0, 41), "CENTRE   5.000     0.000 radius   -5.000 ");
    item_free(&circle);
}

TEST_F(WsDumpTest, AWholeDumpWithoutALogListsTheWorkspaceAndTheVariables)
{
    add_line(doc_->root, 100, 0, 0, 10, 0);
    zitemtree* sub = add_section(doc_->root, "SUB", 200, 3);
    add_line(sub, 100, 1, 1, 2, 2);
    doc_->open = 1;
    doc_->in_use = 1;
    // The record R. is defined before its member R.N$. B is defined last but one yet expected
    // before R., because the dump follows the index and not the order of definition. TIM$ must be
    // missing from the result.
    for (const char* name : {"A", "R.", "R.N$", "B", "TIM$"})
        ASSERT_EQ(var_define(doc_, name), 1) << name;
    ASSERT_EQ(var_set_real(doc_, "A", 1.5f), 1);
    ASSERT_EQ(var_set_string(doc_, "R.N$", "hello"), 1);
    ASSERT_EQ(var_set_real(doc_, "B", 2.0f), 1);
    ASSERT_EQ(var_set_string(doc_, "TIM$", "12:00"), 1);
    char dir[] = "/tmp/kvd_dumpXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/dump.txt";
    ASSERT_EQ(doc_log_dump(doc_, path.c_str()), 1);
    std::stringstream ss;
    ss << std::ifstream(path).rdbuf();
    EXPECT_EQ(ss.str(), "No log file\n"
                        "\nWorkspace:\n"
                        "Section           \n"
                        "FROM    0.000     0.000 TO   10.000     0.000 type 1 poi 0\n"
                        "Section SUB        class 3\n"
                        "FROM    1.000     1.000 TO    2.000     2.000 type 1 poi 0\n"
                        "OLD ^\n"
                        "OLD ^\n"
                        "\nVariables:\n"
                        "A=1.500\n"
                        "B=2.000\n"
                        "R.= (Record)\n"
                        "R.N$=hello\n");
    // Checked before the failing dumps below, so the six blanks show that a successful dump leaves
    // no message code.
    EXPECT_EQ(code(), "      ");
    // A folder cannot be opened; a full device cannot be written.
    EXPECT_EQ(doc_log_dump(doc_, dir), 0);
    // Opening this device succeeds and the error may appear as late as the flush or the close, so
    // a return of 0 shows that the dump notices late failures too. Systems without the device skip
    // the check.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(doc_log_dump(doc_, "/dev/full"), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
