// Tests of the variable-name codec: packing, parsing, kinds and formatting.

#include "kernel/core/varname.h"

#include <cstring>
#include <string>

#include "kernel/model/var_test_fixture.h"

namespace {

// Parses names from the command text and checks keys, kinds, codes and columns, then writes
// accepted names back and compares the text. parse clears the message code before each run, since
// varname_parse packs nothing while one is set. The last test reads its texts with
// varname_parse_plain as well and takes the general parser's result as the measure. Codes and
// columns pass through zstate, so the order of calls within a test matters.
class VarnameTest : public VarStateTest {
protected:
    // Parses text; returns the code ("      " on success).
    std::string parse(const char* text, zvarname* name)
    {
        msgcode_clear();
        int n = put_cmd(text);
        varname_parse(1, n, name);
        return code();
    }
    std::string format(const zvarname& name)
    {
        char buf[64];
        int end = 0;
        varname_format(&name, 1, &end, buf);
        // Writing starts at position 1, so the last position written is also the length.
        return std::string(buf, static_cast<size_t>(end));
    }
};

TEST_F(VarnameTest, AmpersandFlipsTheSignOnly)
{
    zvarname a{}, b{};
    ASSERT_EQ(parse("A", &a), "      ");
    ASSERT_EQ(parse("&A", &b), "      ");
    EXPECT_LT(a.keys[0], 0);
    EXPECT_GT(b.keys[0], 0);
    EXPECT_EQ(a.keys[0], -b.keys[0]);
}

TEST_F(VarnameTest, KindsAndKeysOfSuffixes)
{
    zvarname r{}, s{}, rec{};
    parse("A", &r);
    parse("A$", &s);
    parse("A.", &rec);
    EXPECT_EQ(r.kind, VARKIND_REAL);
    EXPECT_EQ(s.kind, VARKIND_STRING);
    EXPECT_EQ(rec.kind, VARKIND_RECORD);
    EXPECT_NE(r.keys[0], s.keys[0]);
    EXPECT_NE(s.keys[0], rec.keys[0]);
    // The key by the formula: A = 1 in s1, suffix in s6.
    EXPECT_EQ(r.keys[0], -(1 * 37 * 37 * 37 * 37 * 39));
    // 37^4 * 39 = 73092279 stands for "A"; the dollar sign adds 37, and the missing & makes both
    // keys negative.
    EXPECT_EQ(s.keys[0], -(1 * 37 * 37 * 37 * 37 * 39 + 37));
}

TEST_F(VarnameTest, ErrorsTable)
{
    struct Row {
        const char* text;
        const char* code;
        int col;
    };
    // The column depends on the check that fails: "A-B" is one part, so it gives that part's end,
    // while "A.&B" gives the place of the & itself. In "A.." the second dot is a part with no
    // symbols.
    const Row rows[] = {
        {"ABCDEFG", "UIVLNG", 7},
        {"1A", "UIVNAM", 2},
        {"$", "UIDMIS", 1},
        {".&A", "UIDINV", 2},
        {"A.&B", "UIDINV", 3},
        {"A-B", "UIVNAM", 3},
        {"A$B", "UIVNAM", 3},
        {"A.B.C.D.E.F.G", "UIVLNG", 13},
        {".", "UIDMIS", 1},
        {"A..", "UIDMIS", 3},
    };
    for (const Row& row : rows) {
        zvarname n{};
        // Cleared so that a column left by the row before cannot pass for this one.
        zstate->msgcol = 0;
        EXPECT_EQ(parse(row.text, &n), row.code) << row.text;
        EXPECT_EQ(zstate->msgcol, row.col) << row.text;
        // 0 is also VARKIND_REAL, so only the code tells a failed parse from a real name.
        EXPECT_EQ(n.kind, 0) << row.text;
    }
}

TEST_F(VarnameTest, AcceptedNamesFormatBack)
{
    struct Row {
        const char* text;
        const char* back;
        int parts;
        int kind;
    };
    // "Z9Z9Z9" uses s6 for a digit, "ABCDE$" for the suffix, and "grain" comes back in capitals
    // because a key does not keep the case.
    const Row rows[] = {
        {"ABCDEF", "ABCDEF", 1, VARKIND_REAL},
        {"ABCDE$", "ABCDE$", 1, VARKIND_STRING},
        {"AB$", "AB$", 1, VARKIND_STRING},
        {"grain", "GRAIN", 1, VARKIND_REAL},
        {"&I", "&I", 1, VARKIND_REAL},
        {"TYPES.TP3.TCODE", "TYPES.TP3.TCODE", 3, VARKIND_REAL},
        {"A.B.C.D.E.F", "A.B.C.D.E.F", 6, VARKIND_REAL},
        {".X", ".X", 1, VARKIND_REAL},
        {"A.B$", "A.B$", 2, VARKIND_STRING},
        {"&R.M.", "&R.M.", 2, VARKIND_RECORD},
        {"Z9Z9Z9", "Z9Z9Z9", 1, VARKIND_REAL},
        {"A1", "A1", 1, VARKIND_REAL},
    };
    for (const Row& row : rows) {
        zvarname n{};
        ASSERT_EQ(parse(row.text, &n), "      ") << row.text;
        EXPECT_EQ(n.count, row.parts) << row.text;
        EXPECT_EQ(n.kind, row.kind) << row.text;
        EXPECT_EQ(format(n), row.back) << row.text;
    }
}

TEST_F(VarnameTest, LowerCasePacksLikeUpperCase)
{
    zvarname a{}, b{};
    parse("grain", &a);
    parse("GRAIN", &b);
    EXPECT_TRUE(varname_equal(&a, &b));
}

TEST_F(VarnameTest, WholeDocumentKeyFormatsAsHashW)
{
    char buf[16];
    int end = 0;
    // With a positive key the formatter first writes an &, which the three characters then cover;
    // both signs must end at position 3.
    varname_part_format(VARKEY_WHOLE_DOC, 1, &end, buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(end)), "#W.");
    varname_part_format(-VARKEY_WHOLE_DOC, 1, &end, buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(end)), "#W.");
    zvarname n{};
    // The sign # has no symbol, so this key cannot be reached by parsing a name.
    EXPECT_EQ(parse("#W.", &n), "UIVNAM");
}

TEST_F(VarnameTest, EqualityNeedsCountsDotAndKeys)
{
    zvarname a{}, b{}, c{};
    parse("X", &a);
    parse(".X", &b);
    parse("X", &c);
    EXPECT_FALSE(varname_equal(&a, &b));
    EXPECT_TRUE(varname_equal(&a, &c));
}

TEST_F(VarnameTest, HelpersBuildGroupAndLstrNames)
{
    char buf[8] = {0};
    EXPECT_EQ(varname_group_part('D', 3, buf), 2);
    EXPECT_EQ(std::string(buf, 7), "D3.    ");
    int32_t key = 0;
    varname_pack_lstr(12, &key);
    zvarname n{};
    parse("L12$", &n);
    // Separate text and command text end in the same packer, so the keys must match.
    EXPECT_EQ(key, n.keys[0]);
    zvarname m{};
    // Reading stops at the first blank, after five of the seven characters allowed.
    EXPECT_EQ(varname_parse_member("TCODE  rest", &m), VARKIND_REAL);
    parse("TCODE", &n);
    EXPECT_TRUE(varname_equal(&m, &n));
}

}  // namespace

// The one-pass reading of plain names must give exactly what the general
// parser gives, and must refuse every text that is not plain (so that the
// general parser reports its code).
TEST_F(VarnameTest, PlainReadingAgreesWithTheGeneralParser)
{
    struct Case {
        const char* text;
        bool plain;
    };
    // "Z9Z9Z9." has six symbols and a dot, one character too many, whereas "Z9Z9Z." just fits.
    // "R.1" is refused for the digit that starts its second part.
    const Case cases[] = {
        {"A", true},          {"R.V5", true},        {"r.v9999", true},    {"ABCDEF", true},
        {"ABCDE$", true},     {"ABCDE.", true},      {"R.", true},         {"A.B.C.D.E.F", true},
        {"A.B.C.D.E.F$", true}, {"Z9Z9Z.Q1$", true},  {"Z9Z9Z9.Q1$", false}, {"A1.B2.", true},
        {"ABCDEFG", false},   {"ABCDEF.", false},    {"ABCDEF$", false},   {"A.B.C.D.E.F.G", false},
        {".A", false},        {"&A", false},         {"A.&B", false},      {"1A", false},
        {"A..B", false},      {"A$.B", false},       {"A$B", false},       {"A B", false},
        {"", false},          {".", false},          {"A-B", false},       {"R.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        zvarname general{};
        std::string want = parse(c.text, &general);
        // A text the general parser refuses leaves its code set, which would spoil the check below
        // that the one-pass reading sets none.
        msgcode_clear();
        zvarname fast{};
        int len = -1;
        bool plain = varname_parse_plain(c.text, &fast, &len);
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(code(), "      ");  // the one-pass reading sets no code
        if (!plain)
            continue;
        ASSERT_EQ(want, "      ");
        EXPECT_EQ(len, static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(len)), c.text);
        EXPECT_TRUE(varname_equal(&fast, &general));
        EXPECT_EQ(fast.kind, general.kind);
    }
}
