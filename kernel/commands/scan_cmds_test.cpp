// Tests of SCANCFF2 and SCANDDES run as command lines over small die files:
// the block and design names in the record, the calls of the main block, the
// comment lines before a design, the TOSKEL flavour and the refusals.

#include <fstream>
#include <string>

#include "kernel/commands/ws_commands.h"
#include "kernel/readers/record_lines.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/readers/cff2_scan.h"
#include "kernel/readers/ddes_scan.h"

namespace {

class ScanCommandTest : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }
    void SetUp() override
    {
        WsIoTest::SetUp();
        ASSERT_EQ(var_define(doc_, "V."), 1);
    }
    void write_text(const char* name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    float real(const char* name) const
    {
        float v = -99.0f;
        EXPECT_EQ(var_get_real(doc_, name, &v), 1) << name;
        return v;
    }
    std::string text(const char* name) const
    {
        char buf[4097] = {0};
        EXPECT_GE(var_get_string(doc_, name, buf), 0) << name;
        return buf;
    }
};

const char* const kCff2 =
    "junk before\n$BOF\nV2\n"
    "SUB,P1\nL,2,1,0,0,0,10,0,0,0\nEND\n"
    "SUB,P2\nEND\n"
    "SUB,PX\nEND\n"
    "MAIN,SHEET\nC,P2,0,0,0,1,1\nC,PX,5,0,0,1,1\nC,P2,9,0,0,1,1\nC,P,1,1,0,1,1\nC,P3,3,0,0,1,1\nEND\n"
    "SUB,P3\nEND";   // no line end after the last line

TEST_F(ScanCommandTest, Cff2ListsEveryBlockOrTheCalledOnes)
{
    write_text("DIE.CF2", kCff2);
    EXPECT_EQ(run("SCANCFF2 DIE.CF2 VARIABLE V."), "      ");
    EXPECT_EQ(real("V.N1UPS"), 4.0f);
    EXPECT_EQ(text("V.F1.NAM$"), "P1");
    EXPECT_EQ(text("V.F4.NAM$"), "P3");   // the last line of the file counts
    EXPECT_EQ(real("V.F2.NC"), 0.0f);

    // The calls of the main block, each once; P after PX is a block of its
    // own, not a second call of PX.
    EXPECT_EQ(run("SCANCFF2 DIE.CF2 VARIABLE V. LPLAYOUT"), "      ");
    EXPECT_EQ(real("V.N1UPS"), 4.0f);
    EXPECT_EQ(text("V.F1.NAM$"), "P2");
    EXPECT_EQ(text("V.F2.NAM$"), "PX");
    EXPECT_EQ(text("V.F3.NAM$"), "P");
    EXPECT_EQ(text("V.F4.NAM$"), "P3");
    EXPECT_FALSE(var_exists(doc_, "V.F5."));   // the record was cleared first

    zoneuplist* list = cff2_scan_oneups(doc_, "DIE.CF2", nullptr, 0);
    ASSERT_EQ(list->count, 4);
    EXPECT_STREQ(list->first->next->name, "P2");
    oneuplist_clear(list);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->first, nullptr);
}

TEST_F(ScanCommandTest, RefusalsLeaveTheRecordAlone)
{
    write_text("NOBOF.CF2", "V2\nSUB,P1\nEND\n");
    write_text("DIE.DES", "first\nQ\n*\nD1\nEND\n");
    ASSERT_EQ(var_set_real(doc_, "V.KEEP", 5.0f), 1);
    struct Case {
        const char* line;
        const char* code;
    } cases[] = {
        {"SCANCFF2 DIE.CF2", "UIDMIS"},
        {"SCANDDES DIE.DES", "UIDMIS"},
        {"SCANCFF2 DIE.CF2 VARIABLE W", "UIVTYP"},
        {"SCANDDES DIE.DES VARIABLE W$", "UIVTYP"},
        {"SCANCFF2 VARIABLE V.", "UIDMIS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.code) << c.line;
        EXPECT_EQ(real("V.KEEP"), 5.0f) << c.line;
    }
    // Faults of the file itself: after the record was cleared.
    EXPECT_EQ(run("SCANCFF2 NOBOF.CF2 VARIABLE V."), "UIFEOF");
    EXPECT_FALSE(var_exists(doc_, "V.N1UPS"));
    EXPECT_EQ(run("SCANDDES DIE.DES VARIABLE V."), "DDNOUN");
    EXPECT_NE(run("SCANDDES MISSING.DES VARIABLE V."), "      ");
    EXPECT_EQ(run("SCANCFF2 DIE.CF2 VARIABLE U."), "UIVUND");
}

TEST_F(ScanCommandTest, DdesDesignsCarryTheCommentLinesBeforeThem)
{
    std::string file = "DDES2 file\nM\n\\ about A\n\\DATA PO=17\n\n*\nA1 first design\nLINE 0 0 1 0 1 1 0 0\nEND\n";
    // 150 comment lines before the second design, 151 before the third.
    for (int k = 1; k <= 150; ++k)
        file += "\\c" + std::to_string(k) + "\n";
    file += "*\nB2\nEND\n%\nLAY\nEND\n";
    for (int k = 1; k <= 151; ++k)
        file += "\\d" + std::to_string(k) + "\n";
    file += "*\nC3\nEND\n";
    write_text("DIE.DES", file);
    EXPECT_EQ(run("SCANDDES DIE.DES VARIABLE V."), "      ");
    EXPECT_EQ(real("V.N1UPS"), 3.0f);
    EXPECT_EQ(real("V.TOSKEL"), 0.0f);
    EXPECT_EQ(text("V.F1.NAM$"), "A1");
    EXPECT_EQ(real("V.F1.NC"), 1.0f);
    EXPECT_EQ(text("V.F1.C1$"), "\\ about A");
    EXPECT_EQ(real("V.F2.NC"), 100.0f);
    EXPECT_EQ(text("V.F2.C99$"), "\\c99");
    EXPECT_EQ(text("V.F2.C100$"), "\\c150");
    EXPECT_EQ(real("V.F3.NC"), 99.0f);
    EXPECT_EQ(text("V.F3.C99$"), "\\d99");
}

TEST_F(ScanCommandTest, ToskelLinesAreDecodedByTheirLineNumbers)
{
    const char* plain[] = {"M", "\\ a note", "*", "T7 toskel design", "END"};
    std::string file = "TOSKEL v1\n";
    int number = 2;
    for (const char* p : plain) {
        char enc[256];
        record_line_encode(enc, sizeof enc, p, 'A', number++);
        file += std::string(enc) + "\n";
    }
    write_text("T.DES", file);
    EXPECT_EQ(run("SCANDDES T.DES VARIABLE V."), "      ");
    EXPECT_EQ(real("V.TOSKEL"), 1.0f);
    EXPECT_EQ(real("V.N1UPS"), 1.0f);
    EXPECT_EQ(text("V.F1.NAM$"), "T7");
    EXPECT_EQ(text("V.F1.C1$").rfind("\\ a note", 0), 0u);   // decoded lines end in padding
}

}  // namespace
