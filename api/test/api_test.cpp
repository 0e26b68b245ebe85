// Tests of the library's exported interface, linked as a host links it: only
// KVDLibShared and the public headers. They cover the application object,
// new documents, running commands, variables and expressions, board data,
// side and grain, the free functions, and what the library exports.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "platform/library_names_fixture.h"

using namespace KVDLib;

namespace {

class Api : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCadApp::SetDefaultUserUnits(1.0f);
        doc_.reset(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        ASSERT_NE(doc_, nullptr);
    }
    void TearDown() override { CCadApp::SetDefaultUserUnits(1.0f); }

    std::string run(const char* command)
    {
        char code[8];
        std::memset(code, '?', sizeof code);
        int ok = doc_->ExeCommand(command, code);
        EXPECT_EQ(code[6], '?') << "the code buffer is not terminated by the call";
        std::string c(code, 6);
        EXPECT_EQ(ok, c[0] == ' ' ? 1 : 0) << command;
        return c;
    }
    float real(const char* name)
    {
        float v = -99.0f;
        EXPECT_TRUE(doc_->GetRealVar(name, &v)) << name;
        return v;
    }
    std::string text(const char* name)
    {
        char buf[KVD_TEXT_MAX + 1];
        EXPECT_TRUE(doc_->GetTextVar(name, buf)) << name;
        return buf;
    }

    CCadApp app_;
    std::unique_ptr<CCadDoc> doc_;
};

TEST(ApiUnits, DefaultUserUnitsAreMillimetresOrInches)
{
    struct Case {
        float given;
        float kept;
    };
    const Case cases[] = {{1.0f, 1.0f}, {1.004f, 1.0f}, {1.006f, 25.4f}, {25.4f, 25.4f},
                          {0.0f, 1.0f}, {-30.0f, 1.0f}};
    for (const Case& c : cases) {
        CCadApp::SetDefaultUserUnits(c.given);
        EXPECT_EQ(CCadApp::GetDefaultUserUnits(), c.kept) << c.given;
    }
    CCadApp::SetDefaultUserUnits(1.0f);
}

TEST_F(Api, NewDesignHasItsNameAndStandardVariables)
{
    char name[KVD_NAME_MAX + 1];
    doc_->GetDocName(name);
    EXPECT_STREQ(name, "Document1.KVD");
    doc_->GetDocPath(name);
    EXPECT_STREQ(name, "Document1.KVD");
    EXPECT_EQ(doc_->GetDocType(), CADDOC_DESIGN);
    EXPECT_NE(dynamic_cast<CCadDesDoc*>(doc_.get()), nullptr);
    EXPECT_EQ(real("SIDE"), -1.0f);
    EXPECT_EQ(real("GRAIN"), 2.0f);
    EXPECT_EQ(real("ZNOL"), 0.0f);
    EXPECT_EQ(text("UNI$"), "M");
    EXPECT_EQ(doc_->GetUserUnitsIN(), 1.0f);
    EXPECT_EQ(real("TYPES.NTYPE"), 0.0f);
    // The standard sections exist.
    EXPECT_EQ(run("SET QS=1"), "      ");
    float v = 0.0f;
    EXPECT_TRUE(doc_->EvalRealExp("QS+1", &v));
    EXPECT_EQ(v, 2.0f);

    CCadApp::SetDefaultUserUnits(25.4f);
    std::unique_ptr<CCadDoc> inch(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
    char units[KVD_TEXT_MAX + 1];
    ASSERT_TRUE(inch->GetTextVar("UNI$", units));
    EXPECT_STREQ(units, "I");
    EXPECT_EQ(inch->GetUserUnitsIN(), 25.4f);

    EXPECT_EQ(app_.CreateNewDocument(nullptr, CADDOC_MFG), nullptr);
    EXPECT_EQ(app_.CreateNewDocument(nullptr, CADDOC_3D), nullptr);
}

TEST_F(Api, ExeCommandReturnsTheCodeOfAFailure)
{
    EXPECT_EQ(run("FOO"), "UICNAM");
    EXPECT_EQ(run("EXIt 'UWSCUR'"), "UWSCUR");
    // A warning counts as success and leaves a blank code.
    EXPECT_EQ(run("EXIt 'WILNUM'")[0], ' ');
    EXPECT_EQ(run("SET QA=2"), "      ");
    EXPECT_EQ(run("SET QB=QA*3"), "      ");
    EXPECT_EQ(real("QB"), 6.0f);
    // A text longer than the command line is refused, not cut.
    std::string longer = "SET QA=1" + std::string(4100, ' ');
    EXPECT_EQ(run(longer.c_str()), "UITBUF");
    // Null arguments are refused quietly rather than read.
    EXPECT_EQ(doc_->ExeCommand(nullptr, nullptr), 1);
    EXPECT_EQ(doc_->ExeCommand("FOO", nullptr), 0);
    // A stop asked for while no command runs is not the next command's.
    CCadApp::RequestStop();
    EXPECT_EQ(run("SET QA=5"), "      ");
    EXPECT_EQ(real("QA"), 5.0f);
}

TEST_F(Api, VariablesAndExpressions)
{
    float v = 7.0f;
    EXPECT_FALSE(doc_->GetRealVar("NOSUCH", &v));
    EXPECT_EQ(v, 0.0f);
    char buf[KVD_TEXT_MAX + 1];
    std::strcpy(buf, "old");
    EXPECT_FALSE(doc_->GetTextVar("NOSUCH$", buf));
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(doc_->GetTextVar("UNI$", nullptr));

    ASSERT_EQ(run("SET NAM$='BOX'"), "      ");
    EXPECT_EQ(text("NAM$"), "BOX");
    EXPECT_TRUE(doc_->EvalTextExp("NAM$ '-1'", buf));
    EXPECT_STREQ(buf, "BOX-1");
    EXPECT_TRUE(doc_->EvalTextExp("", buf));
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(doc_->EvalTextExp("NAM$+'-1'", buf));
    EXPECT_FALSE(doc_->EvalTextExp("NAM$", nullptr));

    v = 7.0f;
    EXPECT_FALSE(doc_->EvalRealExp("1+", &v));
    EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(doc_->EvalRealExp("NOSUCH*2", &v));
    EXPECT_TRUE(doc_->EvalRealExp("2*(3+4)", &v));
    EXPECT_EQ(v, 14.0f);
    // No code stays behind after a failure: the next command runs.
    EXPECT_EQ(run("SET QC=1"), "      ");
}

TEST_F(Api, TextsStopAtTheirTerminator)
{
    // A long board text comes back whole, and nothing is written past its end.
    std::string board(3000, 'K');
    doc_->SetBoard("", board.c_str(), 1.0f);
    std::unique_ptr<char[]> buf(new char[KVD_TEXT_MAX + 2]);
    std::memset(buf.get(), '#', KVD_TEXT_MAX + 2);
    int corrugated = -1;
    doc_->GetBoard(&corrugated, nullptr, buf.get());
    EXPECT_EQ(std::string(buf.get()), board);
    EXPECT_EQ(buf[board.size() + 1], '#');
}

TEST_F(Api, BoardDataInDocumentUnits)
{
    struct Case {
        const char* flute;
        float caliper;
        int corrugated;
        const char* flute_out;
    };
    const Case cases[] = {
        {"C", 0.2f, 1, "C"}, {"C", 0.1f, 0, "C"}, {" B", 3.0f, 0, ""}, {"", 3.0f, 0, ""},
    };
    for (const Case& c : cases) {
        doc_->SetBoard(c.flute, "KRAFT", c.caliper);
        int corrugated = -1;
        char flute[KVD_TEXT_MAX + 1];
        char board[KVD_TEXT_MAX + 1];
        float caliper = doc_->GetBoard(&corrugated, flute, board);
        EXPECT_FLOAT_EQ(caliper, c.caliper) << c.flute;
        EXPECT_EQ(corrugated, c.corrugated) << c.flute;
        EXPECT_STREQ(flute, c.flute_out);
        EXPECT_STREQ(board, "KRAFT");
    }

    CCadApp::SetDefaultUserUnits(25.4f);
    std::unique_ptr<CCadDoc> inch(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
    inch->SetBoard("E", "WHITE", 3.0f);
    float cal = 0.0f, il = 0.0f, og = 0.0f;
    ASSERT_TRUE(inch->GetRealVar("CAL", &cal));
    ASSERT_TRUE(inch->GetRealVar("IL", &il));
    ASSERT_TRUE(inch->GetRealVar("OG", &og));
    EXPECT_FLOAT_EQ(cal, 3.0f / 25.4f);
    EXPECT_FLOAT_EQ(il, cal * 0.5f);
    EXPECT_FLOAT_EQ(og, cal * 0.5f);
    int corrugated = 0;
    EXPECT_FLOAT_EQ(inch->GetBoard(&corrugated, nullptr, nullptr), 3.0f);
    EXPECT_EQ(corrugated, 1);
}

TEST_F(Api, CodePageSideGrainAndFolds)
{
    EXPECT_EQ(doc_->GetCodePage(), 0);
    doc_->SetCodePage(1252);
    EXPECT_EQ(doc_->GetCodePage(), 1252);

    auto* des = dynamic_cast<CCadDesDoc*>(doc_.get());
    ASSERT_NE(des, nullptr);
    int side = 0, grain = 0;
    des->GetSideGrain(&side, &grain);
    EXPECT_EQ(side, -1);
    EXPECT_EQ(grain, 2);
    des->SetSide(5, true);
    EXPECT_EQ(real("SIDE"), -1.0f);
    des->SetSide(1, false);
    EXPECT_EQ(real("SIDE"), 1.0f);
    des->SetSide(7, false);
    EXPECT_EQ(real("SIDE"), -1.0f);
    des->SetGrain(3);
    EXPECT_EQ(real("GRAIN"), 2.0f);
    des->SetGrain(1);
    EXPECT_EQ(real("GRAIN"), 1.0f);
    des->GetSideGrain(&side, &grain);
    EXPECT_EQ(side, -1);
    EXPECT_EQ(grain, 1);

    EXPECT_EQ(des->FoldAnglesDefined(), 0);

    // An empty design has no panel around any point: failure, no lines.
    zitem* lines = reinterpret_cast<zitem*>(1);
    zcoord_tag pts[2] = {{0, 0}, {10, 0}};
    EXPECT_EQ(des->GenerateBleedLines(1, 3.0f, 2, pts, 0.0f, &lines), 1);
    EXPECT_EQ(lines, nullptr);

    // Double lines of an empty design: nothing to remove, nothing made.
    des->DeleteDoubleLines(0.005f);
    const zsize_tag box = doc_->GetPlotSize();
    EXPECT_EQ(box.xmin, -1.0f);
    EXPECT_EQ(box.xmax, 1.0f);
}

// Bleed lines of a square drawn beside a stray line, for print item 0 (every
// line of the design): the outline is the largest loop of the cut lines (the
// stray line makes a loop list of more than one), grown 3 out. Taking that
// loop out of the list used to free its items twice and abort the process.
TEST_F(Api, BleedLinesOfASquareBesideAStrayLine)
{
    for (const char* c : {"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100", "TO 0 0", "FROm 200 0 TO 210 0"})
        ASSERT_EQ(run(c), "      ") << c;
    auto* des = dynamic_cast<CCadDesDoc*>(doc_.get());
    ASSERT_NE(des, nullptr);
    zitem* lines = nullptr;
    ASSERT_EQ(des->GenerateBleedLines(0, 3.0f, 0, nullptr, 0.0f, &lines), 0);
    ASSERT_NE(lines, nullptr);
    zsize_tag box{1e9f, -1e9f, 1e9f, -1e9f};
    zsize_tag one{};
    float length = 0.0f;
    for (zitem* it = lines; it != nullptr; it = it->link) {
        ASSERT_EQ(it->kind, TLINE);
        zgeomline_tag* seg = &static_cast<zlineitem*>(it)->seg;
        LineExtent(seg, &one);
        AddExtent(&one, &box);
        length += seg->length;
    }
    DeleteItemList(&lines);
    EXPECT_NEAR(box.xmin, -3.0f, 0.01f);
    EXPECT_NEAR(box.xmax, 103.0f, 0.01f);
    EXPECT_NEAR(box.ymin, -3.0f, 0.01f);
    EXPECT_NEAR(box.ymax, 103.0f, 0.01f);
    EXPECT_NEAR(length, 4 * 106.0f, 0.1f);
}

// Bleed lines of print item 1 around a point where two squares overlap. The
// print item's number is 5 and its layer text names the lines 2.00 to 5.00:
// the host tells the print item by its place in the list and the item's
// number picks its lines, so the point lies in a panel of the print item and
// lines are made around it.
TEST_F(Api, BleedLinesOfAPrintItemFollowItsNumber)
{
    for (const char* c : {"FROm 0 0 TO 100 0", "TO 100 100", "TO 0 100", "TO 0 0", "FROm 50 50 TO 150 50",
                          "TO 150 150", "TO 50 150", "TO 50 50", "DEFine TYPES.NITEMS", "DEFine TYPES.I1.",
                          "DEFine TYPES.I1.ID", "DEFine TYPES.I1.OV$", "SET TYPES.NITEMS=1", "SET TYPES.I1.ID=5",
                          "SET TYPES.I1.OV$='2 3 4 5'"})
        ASSERT_EQ(run(c), "      ") << c;
    auto* des = dynamic_cast<CCadDesDoc*>(doc_.get());
    ASSERT_NE(des, nullptr);
    zitem* lines = nullptr;
    zcoord_tag inside{75.0f, 75.0f};
    ASSERT_EQ(des->GenerateBleedLines(1, 3.0f, 1, &inside, 0.0f, &lines), 0);
    ASSERT_NE(lines, nullptr);
    zsize_tag box{1e9f, -1e9f, 1e9f, -1e9f};
    zsize_tag one{};
    for (zitem* it = lines; it != nullptr; it = it->link) {
        ASSERT_EQ(it->kind, TLINE);
        LineExtent(&static_cast<zlineitem*>(it)->seg, &one);
        AddExtent(&one, &box);
    }
    DeleteItemList(&lines);
    // The lines go round the point, 3 outside the squares' lines at the most.
    EXPECT_LT(box.xmin, 75.0f);
    EXPECT_GT(box.xmax, 75.0f);
    EXPECT_LT(box.ymin, 75.0f);
    EXPECT_GT(box.ymax, 75.0f);
    EXPECT_GE(box.xmin, -3.01f);
    EXPECT_LE(box.xmax, 153.01f);
}

TEST_F(Api, PlotSizeOfAnEmptyDesign)
{
    zsize_tag box = doc_->GetPlotSize();
    EXPECT_EQ(box.xmin, -1.0f);
    EXPECT_EQ(box.xmax, 1.0f);
    EXPECT_EQ(box.ymin, -1.0f);
    EXPECT_EQ(box.ymax, 1.0f);
}

// A dimension kept aside (KEEp) goes into the section TEMPDIMS, which the
// view's layer filter does not show; the plot size still takes it in, so the
// host's window holds the kept dimension.
TEST_F(Api, PlotSizeTakesInKeptDimensions)
{
    ASSERT_EQ(run("DIStance (0,0) (30,0) KEEp"), "      ");
    const zsize_tag box = doc_->GetPlotSize();
    EXPECT_LE(box.xmin, -1.0f);
    EXPECT_GE(box.xmax, 30.0f);
    EXPECT_LE(box.ymin, -1.0f);
    EXPECT_GE(box.ymax, 1.0f);
}

TEST_F(Api, ReleaseZDocHandsOutTheRecordAndGoesOnEmpty)
{
    ASSERT_EQ(run("SET QR=4"), "      ");
    zdoc_tag* first = doc_->ReleaseZDoc();
    EXPECT_NE(first, nullptr);
    EXPECT_NE(doc_->GetZDoc(), first);
    float v = 0.0f;
    EXPECT_FALSE(doc_->GetRealVar("QR", &v));
    zdoc_tag* second = doc_->ReleaseZDoc();
    EXPECT_NE(second, first);
    EXPECT_NE(doc_->GetZDoc(), second);
    // The host owns the records it took: wrapped again, they are freed.
    std::unique_ptr<CCadDoc> back(new CCadDesDoc(first));
    EXPECT_TRUE(back->GetRealVar("QR", &v));
    EXPECT_EQ(v, 4.0f);
    CCadDoc* other = new CCadDesDoc(second);
    other->DeleteDocument();
}

TEST_F(Api, KernelStaysStartedAcrossApplicationObjects)
{
    {
        CCadApp second;
        std::unique_ptr<CCadDoc> d(second.CreateNewDocument("", CADDOC_DESIGN));
        ASSERT_NE(d, nullptr);
    }
    // The first object's document goes on working after the second is gone.
    EXPECT_EQ(run("SET QK=3"), "      ");
    EXPECT_EQ(real("QK"), 3.0f);
    CCadApp third;
    third = app_;
    std::unique_ptr<CCadDoc> d(third.CreateNewDocument(nullptr, CADDOC_DESIGN));
    float v = 0.0f;
    EXPECT_TRUE(d->GetRealVar("GRAIN", &v));
}

// Saving and opening workspaces in a folder of their own.
class ApiFiles : public Api {
protected:
    void SetUp() override
    {
        Api::SetUp();
        char tmpl[] = "/tmp/kvd_apiXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        Api::TearDown();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<unsigned char> bytes(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    static int format_of(const std::vector<unsigned char>& b)
    {
        return b.size() > 13 ? (b[12] << 8) | b[13] : -1;
    }
    void copy(const std::string& from, const std::string& to) const
    {
        std::ifstream in(path(from), std::ios::binary);
        std::ofstream out(path(to), std::ios::binary);
        out << in.rdbuf();
    }
    std::string dir_;
};

TEST_F(ApiFiles, SaveWritesAWorkspaceAndRenamesTheDocument)
{
    ASSERT_EQ(run("SET WIDTH=120"), "      ");
    ASSERT_EQ(doc_->SaveDocument(path("t.KVD").c_str(), 0), 1);
    std::vector<unsigned char> b = bytes("t.KVD");
    ASSERT_GE(b.size(), 1024u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 7), "I-code ");
    EXPECT_EQ(format_of(b), 1009);
    char name[KVD_NAME_MAX + 1];
    doc_->GetDocName(name);
    EXPECT_STREQ(name, "t.KVD");
    doc_->GetDocPath(name);
    EXPECT_EQ(std::string(name), path("t.KVD"));

    // Without a path the document is saved under its own, in the newer format.
    ASSERT_EQ(doc_->SaveDocument(nullptr, 1), 1);
    EXPECT_EQ(format_of(bytes("t.KVD")), 1012);
    ASSERT_EQ(doc_->SaveDocument("", 0), 1);
    EXPECT_EQ(format_of(bytes("t.KVD")), 1009);

    // A save that cannot be made keeps the names and the file.
    EXPECT_EQ(doc_->SaveDocument(path("missing/folder/u.KVD").c_str(), 0), 0);
    doc_->GetDocName(name);
    EXPECT_STREQ(name, "t.KVD");
    doc_->GetDocPath(name);
    EXPECT_EQ(std::string(name), path("t.KVD"));
    EXPECT_EQ(format_of(bytes("t.KVD")), 1009);
    EXPECT_EQ(run("SET WIDTH=130"), "      ");
}

// An ASHL drawing opens as a design through the built-in score tuning: its
// lines in the design, its arrows in the dimension overlay.
TEST_F(ApiFiles, AnAshlDrawingOpensAsADesign)
{
    const std::string writer = std::string(KVD_SOURCE_DIR) + "/kernel/readers/testdata/ashl_writer.py";
    ASSERT_EQ(std::system(("python3 '" + writer + "' '" + dir_ + "'").c_str()), 0);
    EXPECT_EQ(app_.GetFileType(path("import_inch.ashl").c_str()), WSFMT_ASHL);
    std::unique_ptr<CCadDoc> d(app_.OpenDocument(nullptr, path("import_inch.ashl").c_str(), nullptr));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetDocType(), CADDOC_DESIGN);
    float v = 0.0f;
    EXPECT_TRUE(d->GetRealVar("ZNOL", &v));
    EXPECT_EQ(v, 1.0f);
    char text[4097] = "";
    EXPECT_TRUE(d->GetTextVar("O1N$", text));
    EXPECT_STREQ(text, "Dimension");
    // A drawing that cannot be read opens nothing.
    EXPECT_EQ(app_.OpenDocument(nullptr, path("badmagic.ashl").c_str(), nullptr), nullptr);
}

TEST_F(ApiFiles, OpenChoosesTheDocumentClassByExtension)
{
    ASSERT_EQ(run("SET WIDTH=120"), "      ");
    ASSERT_EQ(run("SET NAM$='BOX'"), "      ");
    ASSERT_EQ(doc_->SaveDocument(path("box.kvd").c_str(), 0), 1);
    EXPECT_EQ(app_.GetFileType(path("box.kvd").c_str()), WSFMT_WORKSPACE);
    EXPECT_EQ(app_.GetFileType(path("none.kvd").c_str()), WSFMT_UNKNOWN);
    EXPECT_EQ(app_.GetFileType(nullptr), WSFMT_UNKNOWN);

    std::unique_ptr<CCadDoc> back(app_.OpenDocument(nullptr, path("box.kvd").c_str(), nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(dynamic_cast<CCadDesDoc*>(back.get()), nullptr);
    EXPECT_EQ(back->GetDocType(), CADDOC_DESIGN);
    float v = 0.0f;
    EXPECT_TRUE(back->GetRealVar("WIDTH", &v));
    EXPECT_EQ(v, 120.0f);
    char text[KVD_TEXT_MAX + 1];
    EXPECT_TRUE(back->GetTextVar("NAM$", text));
    EXPECT_STREQ(text, "BOX");
    EXPECT_TRUE(back->GetRealVar("SIDE", &v));
    EXPECT_EQ(v, -1.0f);
    back->GetDocName(text);
    EXPECT_STREQ(text, "box.kvd");
    char code[6];
    EXPECT_EQ(back->ExeCommand("SET WIDTH=WIDTH+1", code), 1);
    EXPECT_TRUE(back->GetRealVar("WIDTH", &v));
    EXPECT_EQ(v, 121.0f);

    struct Case {
        const char* name;
        CadDocType type;  // 0: refused
    };
    const Case cases[] = {
        {"a.MFG", CADDOC_MFG}, {"b.ctl", CADDOC_MFG}, {"c.Mfg", CADDOC_MFG},
        {"d.KVD", CADDOC_DESIGN}, {"e", CADDOC_DESIGN}, {"f.z3d", static_cast<CadDocType>(0)},
        {"g.Z3D", static_cast<CadDocType>(0)},
    };
    for (const Case& c : cases) {
        copy("box.kvd", c.name);
        std::unique_ptr<CCadDoc> d(app_.OpenDocument("", path(c.name).c_str(), ""));
        if (c.type == 0) {
            EXPECT_EQ(d, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->GetDocType(), c.type) << c.name;
        if (c.type == CADDOC_MFG) {
            EXPECT_NE(dynamic_cast<CCadMfgDoc*>(d.get()), nullptr) << c.name;
        }
        EXPECT_TRUE(d->GetRealVar("WIDTH", &v)) << c.name;
    }

    // Missing files, foreign files without an import and damaged workspaces.
    EXPECT_EQ(app_.OpenDocument(nullptr, path("none.kvd").c_str(), nullptr), nullptr);
    EXPECT_EQ(app_.OpenDocument(nullptr, nullptr, nullptr), nullptr);
    std::ofstream(path("drawing.dxf")) << "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
    EXPECT_EQ(app_.OpenDocument(nullptr, path("drawing.dxf").c_str(), nullptr), nullptr);
    std::vector<unsigned char> b = bytes("box.kvd");
    std::ofstream(path("cut.kvd"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), 40);
    EXPECT_EQ(app_.OpenDocument(nullptr, path("cut.kvd").c_str(), nullptr), nullptr);
    // The kernel is left ready for the next command.
    EXPECT_EQ(back->ExeCommand("SET WIDTH=1", code), 1);
}

// A stop asked for while nothing runs is dropped: the next save is made, the
// command after it runs, and the next open reads the whole file.
TEST_F(ApiFiles, AStopAskedForBetweenCallsStopsNoSaveAndNoOpen)
{
    EXPECT_EQ(run("SET QA=7"), "      ");
    CCadApp::RequestStop();
    EXPECT_EQ(doc_->SaveDocument(path("s.kvd").c_str(), 0), 1);
    EXPECT_EQ(run("SET QA=8"), "      ");
    CCadApp::RequestStop();
    std::unique_ptr<CCadDoc> back(app_.OpenDocument(nullptr, path("s.kvd").c_str(), nullptr));
    ASSERT_NE(back, nullptr);
    float v = 0.0f;
    EXPECT_TRUE(back->GetRealVar("QA", &v));
    EXPECT_EQ(v, 7.0f);
}

std::string last_failure()
{
    char code[7] = "??????";
    CCadApp::GetLastFailure(code);
    return code;
}

// Folders, pipes and devices are refused at once, with the reason: a pipe
// would block the open until a writer came.
TEST_F(ApiFiles, OpeningWhatIsNoFileIsRefusedAtOnceWithItsCode)
{
    ASSERT_EQ(mkfifo(path("pipe.kvd").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("folder.kvd").c_str(), 0700), 0);
    struct Case {
        std::string path;
        const char* code;
    };
    const Case cases[] = {
        {path("pipe.kvd"), "UFANOR"}, {path("folder.kvd"), "UFADIR"},
        {"/dev/null", "UFANOR"}, {path("none.kvd"), "UFANEX"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app_.OpenDocument(nullptr, c.path.c_str(), nullptr), nullptr) << c.path;
        EXPECT_EQ(last_failure(), c.code) << c.path;
        EXPECT_EQ(app_.GetFileType(c.path.c_str()), WSFMT_UNKNOWN) << c.path;
    }
}

// A save through a symbolic link replaces the file the link names and keeps
// the link; a folder, a pipe or a device is never replaced, and a name the
// name field cannot hold is refused: none of them leaves a file behind.
TEST_F(ApiFiles, SaveTargetsLinksPipesDevicesAndLongNames)
{
    ASSERT_EQ(run("SET WIDTH=120"), "      ");
    ASSERT_EQ(doc_->SaveDocument(path("real.kvd").c_str(), 0), 1);
    ASSERT_EQ(symlink("real.kvd", path("link.kvd").c_str()), 0);
    ASSERT_EQ(run("SET WIDTH=140"), "      ");
    ASSERT_EQ(doc_->SaveDocument(path("link.kvd").c_str(), 0), 1);
    struct stat st {};
    ASSERT_EQ(lstat(path("link.kvd").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::unique_ptr<CCadDoc> back(app_.OpenDocument(nullptr, path("real.kvd").c_str(), nullptr));
    ASSERT_NE(back, nullptr);
    float v = 0.0f;
    EXPECT_TRUE(back->GetRealVar("WIDTH", &v));
    EXPECT_EQ(v, 140.0f);

    ASSERT_EQ(mkfifo(path("pipe.kvd").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("folder.kvd").c_str(), 0700), 0);
    ASSERT_EQ(symlink("pipe.kvd", path("to_pipe.kvd").c_str()), 0);
    bool device = mknod(path("null.kvd").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    std::string long_name = path(std::string(300 - dir_.size() - 1, 'n'));
    struct Case {
        std::string path;
        const char* code;
    };
    std::vector<Case> cases = {
        {path("pipe.kvd"), "UFANOR"}, {path("to_pipe.kvd"), "UFANOR"},
        {path("folder.kvd"), "UFADIR"}, {long_name, "UITBUF"},
    };
    if (device)
        cases.push_back({path("null.kvd"), "UFANOR"});
    for (const Case& c : cases) {
        EXPECT_EQ(doc_->SaveDocument(c.path.c_str(), 0), 0) << c.path;
        EXPECT_EQ(last_failure(), c.code) << c.path;
    }
    EXPECT_EQ(lstat(path("pipe.kvd").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(lstat(long_name.c_str(), &st), 0);
    std::string listing = "ls -A '" + dir_ + "' | grep -v -x -e real.kvd -e link.kvd -e pipe.kvd "
                          "-e folder.kvd -e to_pipe.kvd -e null.kvd | wc -l";
    FILE* p = popen(listing.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int others = -1;
    EXPECT_EQ(std::fscanf(p, "%d", &others), 1);
    pclose(p);
    EXPECT_EQ(others, 0) << "the failed saves left files behind";
}

// A workspace cut short at any whole kilobyte does not open, with the code of
// a file that ends early; the document open before is untouched.
TEST_F(ApiFiles, AWorkspaceCutAtAnyKilobyteDoesNotOpen)
{
    std::string long_text(4000, 'x');
    ASSERT_EQ(run(("SET LONG$='" + long_text + "'").c_str()), "      ");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(run(("SET V" + std::to_string(i) + "=" + std::to_string(i)).c_str()), "      ");
    ASSERT_EQ(doc_->SaveDocument(path("whole.kvd").c_str(), 0), 1);
    std::vector<unsigned char> b = bytes("whole.kvd");
    ASSERT_GE(b.size(), 4096u);
    for (size_t cut = 1024; cut < b.size(); cut += 1024) {
        std::ofstream(path("cut.kvd"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                              static_cast<std::streamsize>(cut));
        EXPECT_EQ(app_.OpenDocument(nullptr, path("cut.kvd").c_str(), nullptr), nullptr) << "cut at " << cut;
        EXPECT_EQ(last_failure(), "UIFEOF") << "cut at " << cut;
    }
    EXPECT_EQ(text("LONG$"), long_text);
    EXPECT_EQ(real("V39"), 39.0f);
}

// Two threads, each with a document of its own, draw, set variables and
// read them back at once; the kernel's lock lets their calls run one at a
// time, so each finds exactly what it made.
TEST(ApiThreads, TwoThreadsEachWithItsOwnDocument)
{
    CCadApp app;
    auto work = [&app](int seed, std::string* failure) {
        std::unique_ptr<CCadDoc> doc(app.CreateNewDocument(nullptr, CADDOC_DESIGN));
        if (!doc) {
            *failure = "no document";
            return;
        }
        char code[7];
        std::string set = "SET S=" + std::to_string(seed);
        doc->ExeCommand(set.c_str(), code);
        for (int i = 0; i < 100 && failure->empty(); ++i) {
            std::string lines[] = {
                "SET N=" + std::to_string(i),
                "SET T=S*1000+N",
                "FROm 0 0 TO " + std::to_string(10 + i % 50) + " 0",
                "TO 0 " + std::to_string(5 + seed) + " TYPe 2",
                "SET NAM$='D" + std::to_string(seed) + "'",
            };
            for (const std::string& line : lines)
                if (doc->ExeCommand(line.c_str(), code) != 1 && failure->empty())
                    *failure = line + " gave " + std::string(code, 6);
            float t = -1.0f;
            char name[KVD_TEXT_MAX + 1];
            if (!doc->GetRealVar("T", &t) || t != static_cast<float>(seed * 1000 + i))
                *failure = "T is " + std::to_string(t) + " at " + std::to_string(i);
            if (!doc->GetTextVar("NAM$", name) || std::string(name) != "D" + std::to_string(seed))
                *failure = std::string("NAM$ is ") + name;
        }
    };
    std::string failure1, failure2;
    std::thread one(work, 1, &failure1);
    std::thread two(work, 2, &failure2);
    one.join();
    two.join();
    EXPECT_EQ(failure1, "");
    EXPECT_EQ(failure2, "");
}

// Copies of a document object share its records; the record lives until the
// last of them goes.
TEST_F(Api, DocumentCopiesShareTheirRecords)
{
    ASSERT_EQ(run("SET QR=4"), "      ");
    auto* des = dynamic_cast<CCadDesDoc*>(doc_.get());
    ASSERT_NE(des, nullptr);
    {
        std::unique_ptr<CCadDoc> other(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        auto* des2 = dynamic_cast<CCadDesDoc*>(other.get());
        ASSERT_NE(des2, nullptr);
        *des2 = *des;
        EXPECT_EQ(des2->GetZDoc(), des->GetZDoc());
        EXPECT_EQ(des2->GetZView(), des->GetZView());
        CCadDoc& base = *other;
        base = *doc_;
        EXPECT_EQ(base.GetZDoc(), doc_->GetZDoc());
    }
    EXPECT_EQ(real("QR"), 4.0f);
}

// A layout's scan of a fixed layer (the die) hands out its text with the
// text-size offsets; the one-up classes set are the ones read back; copies
// of the layout object share it.
TEST_F(Api, LayoutLayerScanAndOneupClasses)
{
    for (const char* c : {"SECtion L1", "OLD :", "SECtion SHEET", "OLD :", "SECtion DIE",
                          "TEXt 'AB' POSition 10 20 SIZe 5", "OLD :"})
        ASSERT_EQ(run(c), "      ") << c;
    CCadMfgDoc mfg(doc_->ReleaseZDoc());
    long count = -1;
    ASSERT_EQ(mfg.InitMfgLayerScan(2, 0, 7, 0, &count), 0);
    EXPECT_EQ(count, 1);
    zitem* record = NewItem(TPLOTTEXT);
    char text[KVD_TEXT_MAX + 1] = "x";
    ASSERT_EQ(mfg.GetPlottext(static_cast<zplottext*>(record), text), 8);
    EXPECT_STREQ(text, "AB");
    // 0.31 x 5 along and 0.35 x 5 across the text.
    EXPECT_NEAR(static_cast<zplottext*>(record)->pos.x, 11.55f, 1e-4);
    EXPECT_NEAR(static_cast<zplottext*>(record)->pos.y, 21.75f, 1e-4);
    DeleteItem(&record);
    EXPECT_EQ(mfg.GetPlottext(nullptr, text), 0);
    EXPECT_STREQ(text, "");
    // A user layer that does not exist: no section to scan.
    EXPECT_EQ(mfg.InitMfgLayerScan(0, 1, 0, 0, &count), 7);

    int flags[3] = {1, 0, 1};
    mfg.SetMfgOneupPlottingLayerClasses(flags, 3);
    int back[25];
    std::fill(std::begin(back), std::end(back), -1);
    mfg.GetMfgOneupPlottingLayerClasses(back, 25);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(back[2], 1);
    for (int i = 3; i < 25; ++i)
        EXPECT_EQ(back[i], 0) << "class " << i + 1;

    {
        CCadMfgDoc copy(mfg);
        EXPECT_EQ(copy.GetZDoc(), mfg.GetZDoc());
        CCadMfgDoc other(doc_->ReleaseZDoc());
        other = mfg;
        EXPECT_EQ(other.GetZDoc(), mfg.GetZDoc());
    }
    EXPECT_EQ(mfg.GetNumMfgLayers(), 22);
    char name[KVD_NAME_MAX + 1];
    mfg.GetMfgLayerName(2, 0, name);
    EXPECT_STREQ(name, "Dieboard");
}

// A copy of a layout object goes on with the scan from where it was copied,
// on its own: a copy that takes an item or starts another scan leaves the
// texts the original has still to give, whichever of the two goes first.
TEST_F(Api, LayoutCopiesKeepTheirOwnScanLists)
{
    for (const char* c : {"SECtion L1", "OLD :", "SECtion SHEET", "OLD :", "SECtion DIE",
                          "TEXt 'AB' POSition 10 20 SIZe 5", "TEXt 'CD' POSition 30 40 SIZe 10", "OLD :",
                          "SECtion STRIP", "FROm 1 1 TO 2 2", "OLD :"})
        ASSERT_EQ(run(c), "      ") << c;
    CCadMfgDoc mfg(doc_->ReleaseZDoc());
    auto next_text = [](CCadMfgDoc& d) {
        char text[KVD_TEXT_MAX + 1] = "";
        d.GetPlottext(nullptr, text);
        return std::string(text);
    };
    long count = -1;
    for (int copy_first : {0, 1}) {
        SCOPED_TRACE(copy_first);
        ASSERT_EQ(mfg.InitMfgLayerScan(2, 0, 8, 0, &count), 0);
        ASSERT_EQ(count, 2);
        CCadMfgDoc copy(mfg);
        CCadMfgDoc assigned(copy);
        assigned = mfg;
        if (copy_first != 0) {
            EXPECT_EQ(next_text(copy), "AB");
            EXPECT_EQ(copy.InitMfgLayerScan(3, 0, 0, 0, &count), 0);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(next_text(mfg), "AB");
        } else {
            EXPECT_EQ(next_text(mfg), "AB");
            EXPECT_EQ(next_text(copy), "AB");
        }
        EXPECT_EQ(next_text(mfg), "CD");
        EXPECT_EQ(next_text(assigned), "AB");
        EXPECT_EQ(next_text(assigned), "CD");
        EXPECT_EQ(next_text(mfg), "");
    }
}

// The writer's type and pointage go to beziers given as records too, and a
// base transform comes out as the record "FOLDA.BS1." in its order.
TEST_F(Api, WriterBezierRecordsAndBaseTransform)
{
    auto* des = dynamic_cast<CCadDesDoc*>(doc_.get());
    ASSERT_NE(des, nullptr);
    {
        CCreateKvd writer(des, false);
        writer.SetTypePointage(5, 3);
        int type = 0, pointage = 0;
        writer.GetTypePointage(&type, &pointage);
        EXPECT_EQ(type, 5);
        EXPECT_EQ(pointage, 3);
        zbezier b{};
        b.start = {0, 0};
        b.control1 = {0, 10};
        b.control2 = {10, 10};
        b.end = {10, 0};
        b.type = 1;
        b.pointage = 2;
        writer.OutputZBezier(&b);
        writer.SetTypePointage(2, 2);
        writer.OutputLine(0, 50, 100, 50);
        float settings[KVD_FOLD_VIEW_SETTINGS] = {};
        writer.SetNumFoldAngles(1, const_cast<char*>("P1"), settings);
        float fold[7] = {0, 50, 50, 50, 100, 50, 90};
        writer.SetFoldAngle(1, fold);
        float t[KVD_BASE_TRANS_VALUES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        writer.SetBaseTrans(t);
        writer.SaveFoldAngleData();
    }
    const char* names[KVD_BASE_TRANS_VALUES] = {"X1", "Y1", "Z1", "X2", "Y2", "Z2",
                                                "X3", "Y3", "Z3", "SHIFTX", "SHIFTY", "SHIFTZ"};
    for (int i = 0; i < KVD_BASE_TRANS_VALUES; ++i)
        EXPECT_EQ(real((std::string("FOLDA.BS1.") + names[i]).c_str()), float(i + 1)) << names[i];
    CReadKvd reader(des, 0);
    std::vector<int> kinds;
    for (int k = reader.GetNextItem(); k != KVD_END && kinds.size() < 20; k = reader.GetNextItem()) {
        kinds.push_back(k);
        if (k == KVD_BEZIER) {
            EXPECT_EQ(reader.GetTypeCode(), 5);
            EXPECT_EQ(reader.GetPointage(), 3.0f);
        }
    }
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), KVD_BEZIER), 1);

    // A list without special rules comes back as it was.
    zitem* list = NewItem(TLINE);
    static_cast<zlineitem*>(list)->seg = zgeomline_tag{10.0f, -1.0f, {0, 0}, {10, 0}, {0, 0}, 0.0f};
    list->type = 1;
    ExpandSpecialRules(doc_.get(), &list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->link, nullptr);
    EXPECT_EQ(static_cast<zlineitem*>(list)->seg.end.x, 10.0f);
    DeleteItemList(&list);
}

TEST(ApiFree, SamePointAndExtents)
{
    zcoord_tag o{0.0f, 0.0f};
    zcoord_tag near{0.004f, 0.004f};
    zcoord_tag far{0.006f, 0.0f};
    EXPECT_TRUE(SamePoint(&o, &near));
    EXPECT_FALSE(SamePoint(&o, &far));

    // A quarter arc from (10, 0) to (0, 10) about the origin reaches neither
    // axis extreme beyond its ends; a half circle passes y = 10.
    zgeomline_tag arc{};
    arc.radius = 10.0f;
    arc.start = {10.0f, 0.0f};
    arc.end = {-10.0f, 0.0f};
    arc.centre = {0.0f, 0.0f};
    arc.sweep = 3.14159265f;
    arc.length = 31.415927f;
    zsize_tag box{};
    LineExtent(&arc, &box);
    EXPECT_NEAR(box.xmin, -10.0f, 1e-4);
    EXPECT_NEAR(box.xmax, 10.0f, 1e-4);
    EXPECT_NEAR(box.ymin, 0.0f, 1e-4);
    EXPECT_NEAR(box.ymax, 10.0f, 1e-4);

    zitem* item = NewItem(TBEZIER);
    ASSERT_NE(item, nullptr);
    auto* bez = static_cast<zbezier*>(item);
    EXPECT_EQ(bez->kind, TBEZIER);
    EXPECT_EQ(bez->start.x, 0.0f);
    EXPECT_EQ(bez->control2.y, 0.0f);
    bez->start = {0.0f, 0.0f};
    bez->control1 = {0.0f, 10.0f};
    bez->control2 = {10.0f, 10.0f};
    bez->end = {10.0f, 0.0f};
    zsize_tag bbox{};
    BezierExtent(bez, &bbox);
    EXPECT_NEAR(bbox.xmin, 0.0f, 1e-4);
    EXPECT_NEAR(bbox.xmax, 10.0f, 1e-4);
    EXPECT_NEAR(bbox.ymin, 0.0f, 1e-4);
    EXPECT_NEAR(bbox.ymax, 7.5f, 1e-3);

    zsize_tag into{0.0f, 1.0f, 0.0f, 1.0f};
    AddExtent(&bbox, &into);
    EXPECT_NEAR(into.xmax, 10.0f, 1e-4);
    EXPECT_NEAR(into.ymax, 7.5f, 1e-3);

    zitem* copy = CopyItem(item);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<zbezier*>(copy)->control1.y, 10.0f);
    DeleteItem(&item);
    EXPECT_EQ(item, nullptr);
    copy->link = NewItem(TLINE);
    DeleteItemList(&copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(NewItem(static_cast<zitemtype>(14)), nullptr);
    EXPECT_EQ(CopyItem(nullptr), nullptr);
}

TEST(ApiFree, TransformsTextsAndConversions)
{
    ztransform_tag t = GetNullTrans();
    EXPECT_EQ(t.tx, 0.0f);
    EXPECT_EQ(t.ty, 0.0f);
    EXPECT_EQ(t.a, 1.0f);
    EXPECT_EQ(t.b, 0.0f);
    EXPECT_EQ(t.c, 0.0f);
    EXPECT_EQ(t.d, 1.0f);

    zitem* item = NewItem(TPLOTTEXT);
    auto* text = static_cast<zplottext*>(item);
    text->size = 10.0f;
    text->angle = 0.0f;
    text->pos = {0.0f, 0.0f};
    zcoord_tag p = FudgeTextPos(text);
    EXPECT_NEAR(p.x, 3.1f, 1e-5);
    EXPECT_NEAR(p.y, 3.5f, 1e-5);
    text->angle = 1.5707964f;
    text->pos = {1.0f, 2.0f};
    p = FudgeTextPos(text);
    EXPECT_NEAR(p.x, 1.0f - 3.5f, 1e-5);
    EXPECT_NEAR(p.y, 2.0f + 3.1f, 1e-5);
    EXPECT_EQ(GetTextStr(nullptr, nullptr), 0);
    char buf[8] = "x";
    EXPECT_EQ(GetTextStr(nullptr, buf), 0);
    DeleteItem(&item);

    // A bezier list becomes arcs and lines from start to end.
    CCadApp app;
    zitem* list = NewItem(TBEZIER);
    auto* b = static_cast<zbezier*>(list);
    b->type = 1;
    b->start = {0.0f, 0.0f};
    b->control1 = {0.0f, 10.0f};
    b->control2 = {10.0f, 10.0f};
    b->end = {10.0f, 0.0f};
    ConvertBeziersToArcs(nullptr, &list);
    ASSERT_NE(list, nullptr);
    int n = 0;
    for (zitem* it = list; it != nullptr; it = it->link, ++n)
        EXPECT_EQ(it->kind, TLINE);
    EXPECT_GE(n, 2);
    // Arcs back into beziers, then into lines.
    ConvertArcsToBeziers(&list);
    for (zitem* it = list; it != nullptr; it = it->link)
        EXPECT_TRUE(it->kind == TBEZIER || static_cast<zlineitem*>(it)->seg.radius < 0.0f);
    ConvertArcsToLines(&list, 0.0f);
    for (zitem* it = list; it != nullptr; it = it->link)
        EXPECT_EQ(it->kind, TLINE);
    DeleteItemList(&list);
}

// A dimension at the head of a list becomes lines and its text; with the
// flag its heads become arrow items. The rest of the list is kept.
TEST(ApiFreeFunctions, DimensionConvertedToLines)
{
    for (unsigned char flag : {0, 1}) {
        zitem* dim = NewItem(TDISTANCE);
        auto* d = static_cast<zdimitem*>(dim);
        d->dim_kind = TDISTANCE;
        d->p1 = {0, 0};
        d->p2 = {40, 0};
        d->p3 = {0, -10};
        d->p4 = {40, -10};
        d->length1 = d->length2 = 15.0f;
        d->place.size = 2.0f;
        d->place.height = 2.0f;
        d->place.pos = {20, 0};
        d->head_type = 1;
        d->text[0] = 'D';
        d->text_len = 1;
        zitem* tail = NewItem(TLINE);
        dim->link = tail;
        zitem* list = dim;
        ConvertDimToLines(nullptr, &list, flag);
        int lines = 0, texts = 0, arrows = 0;
        zitem* last = nullptr;
        for (zitem* it = list; it != nullptr; it = it->link) {
            lines += it->kind == TLINE;
            texts += it->kind == TPLOTTEXT;
            arrows += it->kind == TARROW;
            EXPECT_NE(it->kind, TDISTANCE);
            last = it;
        }
        EXPECT_EQ(last, tail);
        EXPECT_EQ(texts, 1);
        EXPECT_EQ(lines, flag ? 2 + 1 : 2 + 4 + 2 + 1);
        EXPECT_EQ(arrows, flag ? 2 : 0);
        DeleteItemList(&list);
    }
}

// The library exports namespace KVDLib and nothing else.
TEST(ApiExports, OnlyNamespaceKVDLibIsExported)
{
    int kvdlib = 0;
    for (const std::string& s : library_names(reinterpret_cast<void*>(&SamePoint), "-D --defined-only", true)) {
        bool ours = s.find("KVDLib::") != std::string::npos;
        EXPECT_TRUE(ours) << s;
        kvdlib += ours ? 1 : 0;
    }
    EXPECT_GT(kvdlib, 20);
}

// The library hands standard containers and streams to its host, so both
// run on the one shared C++ runtime: the library needs libstdc++.so.6 and
// defines no operator new or delete of its own.
TEST(ApiExports, LinksTheSharedCppRuntime)
{
    const std::vector<std::string> all = library_names(reinterpret_cast<void*>(&SamePoint), "--defined-only", false);
    ASSERT_FALSE(all.empty());
    for (const std::string& s : all) {
        char name[4096];
        char kind = 0;
        const char* row = s.c_str() + s.find(": ") + 2;
        if (std::sscanf(row, "%*s %c %4095s", &kind, name) != 2 || std::strchr("TtWw", kind) == nullptr)
            continue;
        // The placement forms are inline functions of <new>, not the allocator.
        const std::string n(name);
        if (n == "_ZnwmPv" || n == "_ZnamPv" || n == "_ZdlPvS_" || n == "_ZdaPvS_")
            continue;
        for (const char* alloc : {"_Znwm", "_Znam", "_ZdlPv", "_ZdaPv"})
            EXPECT_NE(n.compare(0, std::strlen(alloc), alloc), 0) << s;
    }
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&SamePoint), &info), 0);
    std::string cmd = std::string("readelf -d '") + info.dli_fname + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    bool needs_runtime = false;
    char line[4096];
    while (std::fgets(line, sizeof line, p) != nullptr)
        needs_runtime = needs_runtime || (std::strstr(line, "NEEDED") != nullptr && std::strstr(line, "[libstdc++.so.6]") != nullptr);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_TRUE(needs_runtime);
}

} // namespace
