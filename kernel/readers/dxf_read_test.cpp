// Tests of the DXF reader's frame: group pairs and their recovery rules, the
// end of a drawing, the HEADER values, the tuning line, the designs of used
// blocks, the driver record and damaged input.

#include "kernel/readers/dxf_read.h"

#include <cstdio>
#include <fstream>

#include "kernel/readers/dxf_test_fixture.h"

using namespace dxftest;

namespace {

// A channel over text for the pair-level routines.
struct channel {
    source src;
    iofnptrs fns;
    iostat* ch = nullptr;
    explicit channel(const std::string& text) : src{text, 0}, fns{&src, src_read, src_seek, src_tell}
    {
        char code[6];
        std::memset(code, ' ', 6);
        newiostat(&ch);
        setiofnptrs(ch, &fns, 1, code);
        openioc(1, 0, 0, 0, ch, code);
    }
    ~channel() { deliostat(&ch); }
};

class DxfFrame : public DxfTest {};

TEST_F(DxfFrame, PairsAndTheirRecovery)
{
    // A period on a code line marks a stray value: the next line is the code.
    // Blank lines are skipped where a number is expected; an empty code-2
    // value stays empty; an "EOF" of a name is a name.
    channel c("10.5\n  8\nLAYER\n\n  2\n\n  70\n99999999999\n 40\n1e39\n 40\nabc\n1\nEOF\n0\nEOF\n0\nLINE\n");
    zdxfpair p;
    EXPECT_EQ(dxf_pair_read(c.ch, &p), 8);
    EXPECT_STREQ(p.text, "LAYER");
    EXPECT_EQ(dxf_pair_read(c.ch, &p), 2);
    EXPECT_STREQ(p.text, "");
    EXPECT_EQ(dxf_pair_read(c.ch, &p), 70);
    EXPECT_EQ(p.integer, -1);            // beyond 32 bits
    EXPECT_EQ(dxf_pair_read(c.ch, &p), 40);
    EXPECT_EQ(p.bad, 1);                 // not a finite float
    EXPECT_EQ(dxf_pair_read(c.ch, &p), 40);
    EXPECT_FLOAT_EQ(p.real, -1.0f);      // does not scan
    EXPECT_EQ(dxf_pair_read(c.ch, &p), 1);
    EXPECT_STREQ(p.text, "EOF");         // only 0/EOF ends the input
    EXPECT_EQ(dxf_pair_read(c.ch, &p), -1);
    EXPECT_EQ(p.code, 0);
}

TEST_F(DxfFrame, TextHelpers)
{
    char t[64] = "AB";
    dxf_field_pad(t, 5);
    EXPECT_STREQ(t, "AB   ");
    std::strcpy(t, "ABCDEF");
    dxf_field_pad(t, 3);
    EXPECT_STREQ(t, "ABCDEF");
    dxf_name_clean("*U#1&2@3\\4^5", t);
    EXPECT_STREQ(t, "U12345");
    std::strcpy(t, "PL");
    dxf_int_append(t, 1203);
    EXPECT_STREQ(t, "PL1203");
    EXPECT_TRUE(dxf_blank_text(""));
    EXPECT_TRUE(dxf_blank_text("   "));
    EXPECT_FALSE(dxf_blank_text(" x "));
    zdxfdriver d;
    std::memset(&d, 0x55, sizeof d);
    dxf_driver_id(&d);
    EXPECT_EQ(std::string(d.id, 4), "DXFc");
    EXPECT_EQ(d.word, 0);
}

TEST_F(DxfFrame, HeaderValues)
{
    struct row {
        const char* text;
        float dimtxt;
        float unit;
        float aligned;
    };
    const row rows[] = {
        // $DIMASZ after $DIMTXT wins, times the scale; no $MEASUREMENT: -1.
        {"9\n$DIMTXT\n40\n3.5\n9\n$DIMASZ\n40\n2.5\n9\n$DIMSCALE\n40\n2.0\n0\nENDSEC\n", 5.0f, -1.0f, 0.0f},
        {"9\n$MEASUREMENT\n70\n0\n9\n$DIMTIH\n70\n0\n0\nENDSEC\n", 4.572f, 25.4f, 1.0f},
        {"9\n$ACADVER\n1\nAC1009\n9\n$MEASUREMENT\n70\n1\n0\nENDSEC\n", 4.572f, 1.0f, 0.0f},
    };
    for (const row& r : rows) {
        channel c(r.text);
        zdxfheader h{-1.0f, 4.572f, 1.0f, 0.0f, 1.0f};
        char code[6];
        std::memset(code, ' ', 6);
        float unit = 0.0f;
        dxf_header_read(c.ch, &h, code, &unit);
        EXPECT_EQ(std::string(code, 6), "      ");
        EXPECT_FLOAT_EQ(h.dimtxt, r.dimtxt) << r.text;
        EXPECT_FLOAT_EQ(unit, r.unit) << r.text;
        EXPECT_FLOAT_EQ(h.aligned, r.aligned) << r.text;
    }
    // A header cut short.
    channel c("9\n$DIMTXT\n40\n3.5\n");
    zdxfheader h{-1.0f, 4.572f, 1.0f, 0.0f, 1.0f};
    char code[6];
    std::memset(code, ' ', 6);
    float unit = 0.0f;
    dxf_header_read(c.ch, &h, code, &unit);
    EXPECT_EQ(std::string(code, 6), "ERROR!");
}

// Texts arrive in the design's code page (Windows-1252): a drawing of R2007
// or later is UTF-8, an older one is in its $DWGCODEPAGE; the escapes
// \U+hhhh are decoded; a character the page lacks stays an escape; names
// (layers) are decoded like texts.
TEST_F(DxfFrame, TextsAreDecodedIntoTheDesignsCodePage)
{
    struct row {
        const char* version;
        const char* page;
        const char* text;
        const char* want;
    };
    const row rows[] = {
        {"AC1024", "ANSI_1252", "caf\xC3\xA9 \xE2\x82\xACuro", "caf\xE9 \x80uro"},
        {"AC1024", "ANSI_1252", "\xEC\xB0\xBD \\U+00e9", "\\U+CC3D \xE9"},
        {"AC1024", "ANSI_1252", "bad \xFF byte", "bad ? byte"},
        {"AC1009", "ANSI_1252", "caf\xE9 \x80uro", "caf\xE9 \x80uro"},
        {"AC1009", "ANSI_1252", "\\U+cc3d \\U+20AC", "\\U+CC3D \x80"},
        {"AC1009", "ANSI_1251", "\xC0\xE9", "\\U+0410\\U+0439"},
        {"AC1015", "ANSI_1250", "\xE9\x8A", "\xE9\x8A"},
    };
    for (const row& w : rows) {
        drawing d;
        d.section("HEADER").p(9, "$ACADVER").p(1, w.version).p(9, "$DWGCODEPAGE").p(3, w.page).endsec();
        d.section("ENTITIES").p(0, "TEXT").p(8, w.text).p(10, 0.0).p(20, 0.0).p(40, 2.0).p(1, w.text).endsec().eof();
        result r;
        read(d.text, &r);
        ASSERT_EQ(r.code6(), "      ") << w.text;
        auto t = r.of_kind(0, TPLOTTEXT);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(text_of(t[0]), w.want) << w.version << " " << w.page << " " << w.text;
        ASSERT_NE(r.attrs, nullptr);
        EXPECT_EQ(text_of(r.attrs).substr(0, std::strlen(w.want)), w.want);
    }
}

// A drawing of a version the reader does not know is refused by its own code.
TEST_F(DxfFrame, AnUnknownVersionIsRefused)
{
    drawing d;
    d.section("HEADER").p(9, "$ACADVER").p(1, "AC9999").endsec();
    d.section("ENTITIES").p(0, "LINE").p(8, "0").p(10, 0.0).p(20, 0.0).p(11, 1.0).p(21, 0.0).endsec().eof();
    result r;
    read(d.text, &r);
    EXPECT_EQ(r.code6(), "DXFVER");
    EXPECT_EQ(r.main(), nullptr);
}

TEST_F(DxfFrame, DrawingWithoutEntitiesGivesNothing)
{
    drawing d;
    d.section("HEADER").p(9, "$MEASUREMENT").i(70, 1).endsec().section("TABLES").endsec().eof();
    result r;
    read(d.text, &r);
    EXPECT_EQ(r.code6(), "UIMISF");
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.main(), nullptr);
    EXPECT_EQ(r.attrs, nullptr);
    EXPECT_EQ(r.fonts, nullptr);
}

TEST_F(DxfFrame, EntitiesOnlyReadsWithDefaults)
{
    drawing body;
    body.line(0, 0, 10, 0);
    result r;
    read(drawing::entities(body), &r);
    EXPECT_EQ(r.code6(), "      ");
    EXPECT_EQ(r.count, 1);
    EXPECT_STREQ(r.designs[0].name, "drawing.dxf");
    ASSERT_EQ(r.of_kind(0, TLINE).size(), 1u);
    EXPECT_FLOAT_EQ(r.unit, -7.0f);   // no HEADER: the caller's value stays
    EXPECT_EQ(texts(r.fonts), (std::vector<std::string>{"Helvetica", "Courier"}));
    EXPECT_EQ(texts(r.attrs), (std::vector<std::string>{
                                  "0                                CONTINUOUS                          7"}));
    // Lines ended by CR LF read the same.
    std::string crlf;
    for (char c : drawing::entities(body))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    result r2;
    read(crlf, &r2);
    EXPECT_EQ(r2.code6(), "      ");
    EXPECT_EQ(r2.of_kind(0, TLINE).size(), 1u);
}

TEST_F(DxfFrame, EofEndsOnlyAsAnEntityName)
{
    // A text "EOF" is read as text; 0/EOF inside the section fails the read.
    drawing body;
    body.p(0, "TEXT").p(8, "0").p(10, 1.0).p(20, 2.0).p(40, 2.5).p(1, "EOF");
    body.line(0, 0, 5, 0);
    result r;
    read(drawing::entities(body), &r);
    EXPECT_EQ(r.code6(), "      ");
    ASSERT_EQ(r.of_kind(0, TPLOTTEXT).size(), 1u);
    EXPECT_EQ(text_of(r.of_kind(0, TPLOTTEXT)[0]), "EOF");
    EXPECT_EQ(r.of_kind(0, TLINE).size(), 1u);

    drawing cut;
    cut.section("ENTITIES");
    cut.line(0, 0, 5, 0).eof();
    result r2;
    read(cut.text, &r2);
    EXPECT_EQ(r2.code6(), "ERROR!");
    EXPECT_EQ(r2.main(), nullptr);
}

TEST_F(DxfFrame, UsedBlocksBecomeDesignsWithCleanNames)
{
    drawing d;
    d.section("BLOCKS");
    d.block("*U12").line(0, 0, 1, 1).endblk();
    d.block("A#B").line(0, 0, 2, 2).endblk();
    d.block("UNUSED").line(0, 0, 3, 3).endblk();
    d.endsec().section("ENTITIES");
    d.insert("*U12", 10, 10).insert("A#B", 20, 20);
    d.endsec().eof();
    result r;
    read(d.text, &r);
    ASSERT_EQ(r.code6(), "      ");
    ASSERT_EQ(r.count, 3);
    EXPECT_STREQ(r.designs[1].name, "U12");
    EXPECT_STREQ(r.designs[2].name, "AB");
    EXPECT_EQ(r.of_kind(1, TLINE).size(), 1u);
    auto inc = r.of_kind(0, TSECTION);
    ASSERT_EQ(inc.size(), 2u);
    EXPECT_STREQ(item_as_section(inc[0])->path, "U12");
    EXPECT_STREQ(item_as_section(inc[1])->path, "AB");
}

TEST_F(DxfFrame, TuningLine)
{
    struct row {
        const char* line;
        int tuning;
        int hide;
    };
    const row rows[] = {
        {"0 0 0 0 0 0 0 0 1 1\n", 1, 1},
        {"0 0 0 0 0 0 0 0 1 1 5\n", 1, 0},
        {"0 0 0 0 0 0 0 0\n", 0, 0},
    };
    char path[] = "/tmp/dxftuneXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const row& r : rows) {
        {
            std::ofstream f(path);
            f << r.line;
        }
        char code[6];
        std::memset(code, ' ', 6);
        int32_t hide = 7, tuning = 0, third = 0;
        dxf_tuning_read(path, code, &hide, &tuning, &third);
        EXPECT_EQ(std::string(code, 6), "      ");
        EXPECT_EQ(tuning, r.tuning) << r.line;
        EXPECT_EQ(hide, r.hide) << r.line;
    }
    {
        std::ofstream f(path);
    }
    char code[6];
    std::memset(code, ' ', 6);
    int32_t hide = 0, tuning = 0, third = 0;
    dxf_tuning_read(path, code, &hide, &tuning, &third);
    EXPECT_EQ(std::string(code, 6), "ERROR!");
    // A drawing read with a tuning file that does not open fails with the I/O code.
    result r;
    drawing body;
    body.line(0, 0, 1, 0);
    read(drawing::entities(body), &r, "/nonexistent/tune.dxt");
    EXPECT_NE(r.code6(), "      ");
    EXPECT_EQ(r.count, 0);
    std::remove(path);
}

TEST_F(DxfFrame, InchTuningScalesCoordinates)
{
    drawing body;
    body.line(0, 0, 1, 0);
    result r;
    read(drawing::entities(body), &r, "\x02");
    ASSERT_EQ(r.code6(), "      ");
    EXPECT_FLOAT_EQ(item_as_line(r.of_kind(0, TLINE)[0])->seg.end.x, 25.4f);
}

// Input that ends early reads as far as it goes: cut inside a table or block
// the drawing has no readable entities, inside an entity the read fails, and
// after the ENTITIES section it reads whole. Each of these is noted as cut
// short for the import, unless the pair 0/EOF ended it.
TEST_F(DxfFrame, DamagedInput)
{
    drawing tables;
    tables.section("TABLES").p(0, "TABLE").p(2, "LAYER").p(0, "LAYER").p(2, "A").i(62, 3);
    drawing block;
    block.section("BLOCKS").block("B").line(0, 0, 1, 1);
    drawing entity;
    entity.section("ENTITIES").p(0, "LINE").p(8, "0").p(10, 1.0);
    drawing no_eof;
    no_eof.section("ENTITIES").line(0, 0, 5, 0).endsec();
    std::string longline = "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\n" + std::string(100000, 'x') + "\n10\n0\n20\n0\n40\n1\n0\nENDSEC\n0\nEOF\n";
    std::string noise;
    for (int i = 0; i < 5000; ++i)
        noise += static_cast<char>((i * 7919 + 13) % 256);
    struct row {
        std::string text;
        const char* code;
        int cut_short;
        size_t lines;
    };
    const row rows[] = {
        {tables.text, "UIMISF", 1, 0},
        {block.text, "UIMISF", 1, 0},
        {entity.text, "ERROR!", 1, 0},
        {no_eof.text, "      ", 1, 1},
        {drawing::entities(drawing().line(0, 0, 5, 0)), "      ", 0, 1},
        {longline, "      ", 0, 0},
        {noise, "UIMISF", 0, 0},   // stops at a line that is no group code
    };
    for (const row& w : rows) {
        import_skips_reset(&import_skips);
        result r;
        read(w.text, &r);
        EXPECT_EQ(r.code6(), w.code) << w.text.substr(0, 60);
        EXPECT_EQ(import_skips.cut_short, w.cut_short) << w.text.substr(0, 60);
        EXPECT_STREQ(import_skips.read_error, "");
        EXPECT_EQ(r.of_kind(0, TLINE).size(), w.lines);
    }
    result r;
    read(longline, &r);
    ASSERT_EQ(r.of_kind(0, TPLOTTEXT).size(), 1u);
    EXPECT_EQ(text_of(r.of_kind(0, TPLOTTEXT)[0]).size(), 511u);
}

// Bytes that end in a failing read rather than at the end of the input.
int32_t failing_read(void* user, char* buf, int32_t cap)
{
    source* s = static_cast<source*>(user);
    if (s->at >= s->text.size())
        return -1;
    return src_read(user, buf, cap);
}

// A read that fails is the drawing's read error wherever it hits (in the
// HEADER, inside an entity, after the ENTITIES section), never the end of the
// file: the read gives "ERROR!" and no design, and the I/O code is noted.
TEST_F(DxfFrame, AFailedReadIsAReadErrorNotTheEnd)
{
    drawing header;
    header.section("HEADER").p(9, "$MEASUREMENT").i(70, 1).endsec();
    const std::string whole = header.text + drawing::entities(drawing().line(0, 0, 10, 0).line(10, 0, 10, 5));
    for (size_t keep : {header.text.size() / 2, whole.size() / 2 + 3, whole.size() - 4}) {
        import_skips_reset(&import_skips);
        source s{whole.substr(0, keep), 0};
        iofnptrs fns{&s, failing_read, src_seek, src_tell};
        result r;
        dxf_read("drawing.dxf", &fns, "", r.designs.data(), &r.count, &r.layers, &r.attrs, &r.fonts, r.code,
                 &r.unit);
        EXPECT_EQ(r.code6(), "ERROR!") << keep;
        EXPECT_EQ(r.main(), nullptr) << keep;
        EXPECT_STREQ(import_skips.read_error, "UFAIOE") << keep;
        EXPECT_EQ(import_skips.cut_short, 0) << keep;
    }
}

// Entities the reader passes over are counted once each by kind: points,
// hatches, splines given by fit points only and names it does not know,
// also inside a block that several sweeps read; the parts of a polyline and
// the entities it reads are not counted.
TEST_F(DxfFrame, PassedOverEntitiesAreCountedByKind)
{
    drawing fit_spline;
    fit_spline.p(0, "SPLINE").p(8, "0").i(70, 8).i(71, 3).i(72, 0).i(73, 0).i(74, 3);
    for (int k = 0; k < 3; ++k)
        fit_spline.p(11, 10.0 * k).p(21, 5.0 * k).p(31, 0.0);
    drawing d;
    // Blocks count what they pass over only when the model space places them
    // (B directly, C through B); U is placed by nothing and Y only by U.
    d.section("BLOCKS").block("B").p(0, "HATCH").p(8, "0").i(70, 1).line(0, 0, 1, 1).insert("C", 0, 0).endblk();
    d.block("C").line(0, 0, 2, 2).p(0, "WIPEOUT").p(8, "0").endblk();
    d.block("U").p(0, "POINT").p(8, "0").p(10, 1.0).p(20, 1.0).insert("Y", 0, 0).endblk();
    d.block("Y").p(0, "HATCH").p(8, "0").i(70, 1).line(0, 0, 3, 3).endblk().endsec();
    d.section("ENTITIES").line(0, 0, 10, 0).p(0, "POINT").p(8, "0").p(10, 1.0).p(20, 1.0);
    d.p(0, "HATCH").p(8, "0").i(70, 1).p(0, "HATCH").p(8, "0").i(70, 0);
    d.text += fit_spline.text;
    d.p(0, "WIPEOUT").p(8, "0");
    d.p(0, "POLYLINE").p(8, "0").i(66, 1).i(70, 0).p(0, "VERTEX").p(8, "0").p(10, 0.0).p(20, 0.0);
    d.p(0, "VERTEX").p(8, "0").p(10, 5.0).p(20, 0.0).p(0, "SEQEND").p(8, "0");
    d.insert("B", 0, 0).insert("B", 5, 5).endsec().eof();
    result r;
    read(d.text, &r);
    ASSERT_EQ(r.code6(), "      ");
    char text[256];
    import_skips_text(&import_skips, text, sizeof text);
    EXPECT_STREQ(text, "1 POINT, 3 HATCH, 1 SPLINE without control points, 2 WIPEOUT");
}

} // namespace

namespace {

TEST_F(DxfFrame, TooManyUsedBlocks)
{
    drawing d;
    d.section("BLOCKS");
    const int n = DXF_DESIGNS;   // one more block than the array holds beside the drawing
    for (int i = 0; i < n; ++i)
        d.block(("B" + std::to_string(i)).c_str()).line(0, 0, 1, 0).endblk();
    d.endsec().section("ENTITIES");
    for (int i = 0; i < n; ++i)
        d.insert(("B" + std::to_string(i)).c_str(), i, 0);
    d.endsec().eof();
    result r;
    read(d.text, &r);
    EXPECT_EQ(r.code6(), "UIDTMB");
    EXPECT_EQ(r.count, DXF_DESIGNS);
    EXPECT_STREQ(r.designs[DXF_DESIGNS - 1].name, "B9999");
}

TEST_F(DxfFrame, InterruptStopsTheRead)
{
    drawing body;
    body.line(0, 0, 1, 0);
    zstate->interrupt = 1;
    result r;
    read(drawing::entities(body), &r);
    zstate->interrupt = 0;
    EXPECT_EQ(r.code6(), "ZZSTOP");
    EXPECT_EQ(r.main(), nullptr);
}

} // namespace
