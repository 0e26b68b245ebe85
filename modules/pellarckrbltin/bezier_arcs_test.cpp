// Tests of the plug-in's binding and of "bezierarcs" through the loaded
// module: the table and the one exported symbol, arguments, rounding, the
// pieces as arrays and as printed lines.

#include "modules/pellarckrbltin/ckr_fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>

using namespace ckrtest;

namespace {

// What the builtin prints while it runs.
class stdout_capture {
public:
    // Redirection is done on descriptor 1, not on the FILE, so whatever the module writes through
    // stdio lands in the temporary file. Output stays redirected until text() is called, so each
    // capture needs exactly one call to it.
    stdout_capture()
    {
        // Empties the stdio buffer first; text still waiting there would otherwise end up in the
        // capture.
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    std::string text()
    {
        // The builtin's lines may still sit in the stdio buffer, so they are flushed while
        // descriptor 1 still points at the file. After the dup2 they would go to the real output
        // and be missing from the result.
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        // Descriptor 1 was a duplicate of the file's own and shares its offset, which now stands
        // after the captured text.
        std::rewind(file_);
        std::string out;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;)
            out.append(buf, n);
        std::fclose(file_);
        return out;
    }

private:
    FILE* file_;
    int saved_;
};

// Every value becomes a real; a test that wants an integer argument builds it with zvl_int_obj.
std::vector<zvlobj> numbers(std::initializer_list<double> v)
{
    std::vector<zvlobj> out;
    for (double d : v)
        out.push_back(flt_obj(d));
    return out;
}

TEST_F(Module, TheTableNamesTwoVariableCountBuiltinsAndEnds)
{
    zvlmodule* m = module();
    ASSERT_EQ(zvl_module_count(m), 2);
    const char* names[] = {"removedoublelines", "bezierarcs"};
    for (int i = 0; i < 2; ++i) {
        const zbltinentry* e = zvl_module_entry(m, i);
        EXPECT_STREQ(e->name, names[i]);
        EXPECT_EQ(e->tag, 0x38AD0u);
        EXPECT_EQ(e->size, sizeof(zbltinentry));
        EXPECT_EQ(e->count, 0xFFFFu);
        for (std::uint8_t t : e->types)
            EXPECT_EQ(t, 0);
    }
    // The entry after the last is all zero bytes.
    const auto* end = reinterpret_cast<const unsigned char*>(zvl_module_entry(m, 1) + 1);
    // Compared byte by byte, so padding inside the entry is covered as well as its fields.
    for (std::size_t i = 0; i < sizeof(zbltinentry); ++i)
        EXPECT_EQ(end[i], 0) << "byte " << i;
}

TEST_F(Module, TheLibraryExportsOnlyItsEntry)
{
    const std::string cmd = std::string("nm -D --defined-only '") + CKR_MODULE_PATH + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::istringstream in(line);
        std::string addr, kind, name;
        // A defined symbol is listed as address, kind and name; a line with fewer than three
        // fields is skipped.
        if (in >> addr >> kind >> name)
            names.insert(name);
    }
    // The status is that of the command itself, so a failing nm is reported here and not as a
    // wrong set of names.
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(names, std::set<std::string>{"pellarckrbltin"});
}

TEST_F(Module, WrongArgumentsMakeNothing)
{
    // In order: no arguments, seven, nine, a string holding a digit, NaN, infinity, and 1e300. The
    // last is finite but larger than FLT_MAX, so ckr_round4 refuses it.
    const std::vector<std::vector<zvlobj>> bad = {
        {},
        numbers({0, 0, 10, 0, 3, 4, 7}),
        numbers({0, 0, 10, 0, 3, 4, 7, 4, 1}),
        {flt_obj(0), flt_obj(0), flt_obj(10), flt_obj(0), cstr_obj(1, "3"), flt_obj(4), flt_obj(7), flt_obj(4)},
        numbers({0, 0, 10, 0, 3, std::numeric_limits<double>::quiet_NaN(), 7, 4}),
        numbers({0, 0, std::numeric_limits<double>::infinity(), 0, 3, 4, 7, 4}),
        numbers({0, 0, 10, 0, 3, 4, 7, 1e300}),
    };
    for (const auto& args : bad) {
        // The argument values already exist at this point, so a change in the arena's size can
        // only come from the call.
        const std::size_t before = zvl_arena_bytes();
        stdout_capture out;
        EXPECT_EQ(call("bezierarcs", args), zbltin_bad_args) << args.size() << " arguments";
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(zvl_arena_bytes(), before);
    }
}

// The element as the line the builtin prints for it.
std::string printed(zvlobj piece)
{
    // The line is rebuilt from the returned array with the library's "%.6f", which checks the
    // builtin's own digit printing against snprintf.
    const zvlobj* e = zvl_array_elements(piece);
    char line[256];
    if (std::strcmp(zvl_string(e[0]), "L") == 0)
        std::snprintf(line, sizeof line, "L,%.6f,%.6f,%.6f,%.6f,0,0\n", zvl_real(e[1]), zvl_real(e[2]),
                      zvl_real(e[3]), zvl_real(e[4]));
    else
        std::snprintf(line, sizeof line, "A,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%d,0,0\n", zvl_real(e[1]), zvl_real(e[2]),
                      zvl_real(e[3]), zvl_real(e[4]), zvl_real(e[5]), zvl_real(e[6]),
                      static_cast<int>(zvl_int(e[7])));
    return line;
}

TEST_F(Module, PiecesComeBackAsArraysAndPrintedLines)
{
    // An arched cubic (arcs), a straight one (lines), and one far out in
    // negative coordinates.
    for (const auto& args : {numbers({0, 0, 30, 0, 10, 20, 20, 20}), numbers({0, 0, 30, 0, 10, 0, 20, 0}),
                             numbers({-1234.5678, -250.25, -1204.5678, -250.25, -1224.5, -230.125, -1214.5, -230.125})}) {
        stdout_capture out;
        const zvlobj r = call("bezierarcs", args);
        // Read before the first ASSERT, since a failed one leaves the function and stdout must be
        // restored by then.
        const std::string text = out.text();
        ASSERT_EQ(zvl_type(r), ZVL_ARRAY);
        const std::uint64_t n = zvl_array_length(r);
        ASSERT_GT(n, 0u);
        std::string expected;
        for (std::uint64_t i = 0; i < n; ++i) {
            const zvlobj piece = zvl_array_elements(r)[i];
            ASSERT_EQ(zvl_type(piece), ZVL_ARRAY);
            ASSERT_EQ(zvl_array_length(piece), 8u);
            const zvlobj* e = zvl_array_elements(piece);
            ASSERT_EQ(zvl_type(e[0]), ZVL_STRING);
            const bool line = std::strcmp(zvl_string(e[0]), "L") == 0;
            EXPECT_TRUE(line || std::strcmp(zvl_string(e[0]), "A") == 0);
            for (int k = 1; k <= 4; ++k)
                EXPECT_EQ(zvl_type(e[k]), ZVL_REAL);
            if (line) {
                for (int k = 5; k <= 7; ++k)
                    EXPECT_EQ(e[k], nil_obj());
            } else {
                EXPECT_EQ(zvl_type(e[5]), ZVL_REAL);
                EXPECT_EQ(zvl_type(e[6]), ZVL_REAL);
                ASSERT_TRUE(zvl_is_int(e[7]));
                EXPECT_TRUE(zvl_int(e[7]) == 1 || zvl_int(e[7]) == -1);
            }
            expected += printed(piece);
        }
        // One comparison of the whole text covers the number of lines and their order too.
        EXPECT_EQ(text, expected);
        const zvlobj* first = zvl_array_elements(zvl_array_elements(r)[0]);
        const zvlobj* last = zvl_array_elements(zvl_array_elements(r)[n - 1]);
        // The builtin keeps coordinates as floats, so -1234.5678 comes back as the nearest float
        // widened to double, and the expected value takes the same path.
        EXPECT_EQ(zvl_real(first[1]), static_cast<double>(static_cast<float>(zvl_number(args[0]))));
        EXPECT_EQ(zvl_real(last[3]), static_cast<double>(static_cast<float>(zvl_number(args[2]))));
        EXPECT_EQ(zvl_real(last[4]), static_cast<double>(static_cast<float>(zvl_number(args[3]))));
    }
}

TEST_F(Module, CoordinatesAreRoundedAndMayBeIntegers)
{
    // The start in four decimals, halves away from zero; an integer 3 and a
    // real 2.5 read as 3.0 and 2.5.
    struct row {
        // 2.71875 * 10000 is exactly 27187.5; adding 0.5 and truncating gives 27188, hence 2.7188.
        // For 0.00003 the sum is about 0.8, which truncates to 0.
        zvlobj x, y;
        float sx, sy;
    } rows[] = {
        {flt_obj(2.71875), flt_obj(-2.71875), 2.7188f, -2.7188f},
        {flt_obj(0.00003), flt_obj(-0.00003), 0.0f, 0.0f},
        {zvl_int_obj(3), flt_obj(2.5), 3.0f, 2.5f},
    };
    for (const row& c : rows) {
        stdout_capture out;
        const zvlobj r = call("bezierarcs", {c.x, c.y, flt_obj(40), flt_obj(0), flt_obj(15), flt_obj(10),
                                             flt_obj(30), flt_obj(10)});
        // Called only to put stdout back; the printed text is not checked here.
        out.text();
        ASSERT_EQ(zvl_type(r), ZVL_ARRAY);
        ASSERT_GT(zvl_array_length(r), 0u);
        const zvlobj* first = zvl_array_elements(zvl_array_elements(r)[0]);
        EXPECT_EQ(zvl_real(first[1]), static_cast<double>(c.sx));
        EXPECT_EQ(zvl_real(first[2]), static_cast<double>(c.sy));
    }
}

}  // namespace
