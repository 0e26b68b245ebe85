// Values of the document objects worked out by hand: the class a workspace
// opens as by its variables, print-item layers at the ends of their range,
// board data at the corrugation limit, and the record of shared objects.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

class DocValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCadApp::SetDefaultUserUnits(1.0f);
        doc_.reset(static_cast<CCadDesDoc*>(app_.CreateNewDocument(nullptr, CADDOC_DESIGN)));
        ASSERT_NE(doc_, nullptr);
        char tmpl[] = "/tmp/kvd_docvalXXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
    }
    void TearDown() override
    {
        if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
    }
    std::string run(CCadDoc* doc, const char* command)
    {
        char code[8] = {};
        doc->ExeCommand(command, code);
        return std::string(code, 6);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    CCadApp app_;
    std::unique_ptr<CCadDesDoc> doc_;
    std::string dir_;
};

// Without a known extension the variables decide: "FOLD.NBASES" is a 3D
// workspace (refused), "LAY.N1UPS" a layout; ".KVD" is a design even when it
// holds "LAY.N1UPS".
TEST_F(DocValues, WorkspaceClassByVariables)
{
    struct Case {
        const char* command;   // the record of the variable set, or none
        const char* name;
        int type;   // 0: refused
    };
    const Case cases[] = {
        {"LAY", "lay", CADDOC_MFG},
        {"LAY", "lay.Kvd", CADDOC_DESIGN},
        {"LAY", "lay.wsp", CADDOC_MFG},
        {"FOLD", "fold", 0},
        {"FOLD", "fold.kvd", CADDOC_DESIGN},
        {"", "plain.x", CADDOC_DESIGN},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CCadDoc> d(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        const std::string rec = c.command;
        if (!rec.empty()) {
            const std::string var = rec + (rec == "LAY" ? ".N1UPS" : ".NBASES");
            for (const std::string& cmd : {"DEFine " + rec + ".", "DEFine " + var, "SET " + var + "=2"})
                ASSERT_EQ(run(d.get(), cmd.c_str()), "      ") << cmd;
        }
        ASSERT_EQ(d->SaveDocument(path(c.name).c_str(), 0), 1) << c.name;
        std::unique_ptr<CCadDoc> back(app_.OpenDocument(nullptr, path(c.name).c_str(), nullptr));
        if (c.type == 0) {
            EXPECT_EQ(back, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->GetDocType(), c.type) << c.name;
    }
}

// The words of a print item's layer text are positions in the overlay
// order (S first): 1 .. count + 1 are taken, anything past is not.
TEST_F(DocValues, PrintItemLayersAtTheEndsOfTheRange)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.StartLayer("A", 0);
        writer.OutputLine(0, 0, 1, 0);
        writer.StartLayer("B", 0);
        writer.OutputLine(0, 0, 2, 0);
    }
    ASSERT_EQ(doc_->GetNumLayers(), 2);
    for (const char* c : {"DEFine TYPES.NITEMS", "DEFine TYPES.I1.", "DEFine TYPES.I1.NAME$", "DEFine TYPES.I1.ID",
                          "DEFine TYPES.I1.OV$", "SET TYPES.NITEMS=1", "SET TYPES.I1.NAME$='OUT'", "SET TYPES.I1.ID=7",
                          "SET TYPES.I1.OV$='3 1 4 0 2'"})
        ASSERT_EQ(run(doc_.get(), c), "      ") << c;
    int layers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(doc_->GetPrintItemLayers(1, layers), 3);
    EXPECT_EQ(layers[0], 2);
    EXPECT_EQ(layers[1], 0);
    EXPECT_EQ(layers[2], 1);
    char name[] = "OUT";
    EXPECT_EQ(doc_->GetPrintItemLayers(name, layers), 3);
    char none[] = "NONE";
    EXPECT_EQ(doc_->GetPrintItemLayers(none, layers), 0);
    EXPECT_EQ(doc_->GetPrintItemLayers(2, layers), 0);
    char layer[KVD_NAME_MAX + 1] = "?";
    int cls = -1;
    doc_->GetLayerName(3, layer, &cls);
    EXPECT_STREQ(layer, "");
    EXPECT_EQ(cls, 0);
    doc_->GetLayerName(2, layer, &cls);
    EXPECT_STREQ(layer, "B");
}

// Corrugated only when the flute text is not empty and the caliper exceeds
// 0.1: exactly 0.1 is not; a flute beginning with a blank is emptied.
TEST_F(DocValues, BoardAtTheCorrugationLimit)
{
    struct Case {
        const char* flute;
        float caliper;
        int corrugated;
        const char* flute_back;
    };
    const Case cases[] = {{"C", 0.1f, 0, "C"}, {"C", 0.11f, 1, "C"}, {" C", 3.0f, 0, ""}, {"", 3.0f, 0, ""}};
    for (const Case& c : cases) {
        doc_->SetBoard(c.flute, "KRAFT", c.caliper);
        int corr = -1;
        char flute[KVD_TEXT_MAX + 1] = "?";
        char board[KVD_TEXT_MAX + 1] = "?";
        EXPECT_FLOAT_EQ(doc_->GetBoard(&corr, flute, board), c.caliper);
        EXPECT_EQ(corr, c.corrugated) << c.flute << " " << c.caliper;
        EXPECT_STREQ(flute, c.flute_back);
        EXPECT_STREQ(board, "KRAFT");
    }
}

// A record that two objects share is not handed out by either (the other
// would free it under its new owner): null, and both go on with it; once the
// other is gone it is handed out, and the owner keeps it.
TEST_F(DocValues, RecordOfTwoObjectsIsNotHandedOut)
{
    ASSERT_EQ(run(doc_.get(), "SET QA=5"), "      ");
    std::unique_ptr<CCadDesDoc> copy(new CCadDesDoc(*doc_));
    EXPECT_EQ(copy->ReleaseZDoc(), nullptr);
    float v = 0;
    EXPECT_TRUE(copy->GetRealVar("QA", &v));
    EXPECT_TRUE(doc_->GetRealVar("QA", &v));
    doc_.reset();
    zdoc_tag* held = copy->ReleaseZDoc();
    ASSERT_NE(held, nullptr);
    std::unique_ptr<CCadDesDoc> owner(new CCadDesDoc(held));
    EXPECT_FALSE(copy->GetRealVar("QA", &v)) << "the copy goes on with an empty record";
    copy.reset();
    EXPECT_TRUE(owner->GetRealVar("QA", &v));
    EXPECT_EQ(v, 5.0f);
}

// A layout with a sheet 1000 by 700 whose usable part runs from x 10 to
// 980 and y 20 to 690: the margins below and above are 20 and 10; the low-x
// margin (10) comes first while "SIDE" is below 1, the high-x one (20) when
// it is 1. A new layout object plots fixed layers 0 to 2; the scan of
// fixed layer 0 collects nothing and leaves the lists of the scan before.
TEST_F(DocValues, LayoutSheetMarginsAndScans)
{
    for (const char* c : {"SECtion L1", "OLD :", "SECtion SHEET", "FROm 0 0 TO 1000 0", "TO 1000 700", "TO 0 700",
                          "TO 0 0", "SECtion USABLE", "FROm 10 20 TO 980 20", "TO 980 690", "TO 10 690", "TO 10 20",
                          "OLD :", "SECtion DIE", "TEXt 'AB' POSition 10 20 SIZe 5", "OLD :"})
        ASSERT_EQ(run(doc_.get(), c), "      ") << c;
    CCadMfgDoc mfg(doc_->ReleaseZDoc());
    double w = 0, h = 0;
    EXPECT_EQ(mfg.GetSheetSize(&w, &h), 0);
    EXPECT_NEAR(w, 1000, 1e-3);
    EXPECT_NEAR(h, 700, 1e-3);
    struct Case {
        int side;
        double first, second;
    };
    for (const Case& c : {Case{-1, 10, 20}, Case{0, 10, 20}, Case{1, 20, 10}}) {
        ASSERT_EQ(run(&mfg, ("SET SIDE=" + std::to_string(c.side)).c_str()), "      ");
        double m[4] = {-1, -1, -1, -1};
        EXPECT_EQ(mfg.GetTrimMargins(&m[0], &m[1], &m[2], &m[3]), 0);
        EXPECT_NEAR(m[0], 20, 1e-3) << "bottom";
        EXPECT_NEAR(m[1], 10, 1e-3) << "top";
        EXPECT_NEAR(m[2], c.first, 1e-3) << "side " << c.side;
        EXPECT_NEAR(m[3], c.second, 1e-3) << "side " << c.side;
    }
    ASSERT_EQ(run(&mfg, "SET SIDE=-1"), "      ");
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ(mfg.IsMfgPlottingLayerSel(layer, 0), layer < 3 ? 1 : 0) << layer;
    long count = -1;
    EXPECT_EQ(mfg.InitTopLevelScan(1, 0, 0, &count), 6);
    EXPECT_EQ(mfg.InitTopLevelScan(-3, 0, 0, &count), 6);
    ASSERT_EQ(mfg.InitMfgLayerScan(2, 0, 7, 0, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mfg.InitMfgLayerScan(0, 0, 7, 0, &count), 0);
    EXPECT_EQ(count, 0);
    char text[KVD_TEXT_MAX + 1] = "";
    double x = 0, y = 0, height = 0, expansion = 0, angle = -1, extra = 0, offset = 0;
    char font[64] = "";
    long flag = -1;
    EXPECT_EQ(mfg.GetDesignText(&x, &y, &height, &expansion, &angle, font, &flag, &extra, text, &offset), 8)
        << "the texts of the scan before are still there";
    EXPECT_STREQ(text, "AB");
    EXPECT_NEAR(x, 11.55, 1e-3);
    EXPECT_NEAR(y, 21.75, 1e-3);
    EXPECT_NEAR(height, 5 / 0.254, 1e-2);
    EXPECT_STREQ(font, "Tessoran");
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(mfg.GetDesignText(&x, &y, &height, &expansion, &angle, font, &flag, &extra, text, &offset), 0);
    long kind = -1;
    double v[8];
    EXPECT_EQ(mfg.GetDesignLine(&kind, nullptr, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]), 0);
    EXPECT_EQ(kind, 0);
}

// Destroying an application object releases only recycled records: the
// design a layout places stays, and the layout lists and saves it after.
TEST_F(DocValues, PlacedDesignStaysWhenAnApplicationObjectGoes)
{
    {
        std::unique_ptr<CCadDoc> c(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        ASSERT_EQ(run(c.get(), "FROm 0 0 TO 30 0"), "      ");
        ASSERT_EQ(c->SaveDocument(path("C.KVD").c_str(), 0), 1);
    }
    for (const std::string& cmd : {std::string("SECtion L1"), std::string("OLD :"),
                                   "LINCLUDE '" + path("C.KVD") + "'"})
        ASSERT_EQ(run(doc_.get(), cmd.c_str()), "      ") << cmd;
    {
        CCadApp other;
    }
    EXPECT_EQ(run(doc_.get(), "LISt ALL"), "      ");
    EXPECT_EQ(doc_->SaveDocument(path("LAY.KVD").c_str(), 0), 1);
    std::unique_ptr<CCadDoc> back(app_.OpenDocument(nullptr, path("LAY.KVD").c_str(), nullptr));
    EXPECT_NE(back, nullptr);
}

// "ZNOL" past the overlay sections there are: the layer table stops at the
// first missing section "O3" and stores the count it kept.
TEST_F(DocValues, LayerCountCutAtTheFirstMissingOverlay)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.StartLayer("A", 0);
        writer.StartLayer("B", 3);
    }
    ASSERT_EQ(run(doc_.get(), "SET ZNOL=3"), "      ");
    EXPECT_EQ(doc_->GetNumLayers(), 3);
    char name[KVD_NAME_MAX + 1] = "?";
    int cls = -1;
    doc_->GetLayerName(3, name, &cls);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(cls, 0);
    EXPECT_EQ(doc_->GetNumLayers(), 2);
    doc_->GetLayerName(2, name, &cls);
    EXPECT_STREQ(name, "B");
    EXPECT_EQ(cls, 3);
}

// With the trace on, every command a host runs leaves "!iruncommand: " and
// its text, then "!RETURN to gui", with " with error = " and the code when it
// failed; a warning counts as success.
TEST_F(DocValues, TracedCommandsLeaveTheirJournalLines)
{
    const std::string log = path("TRACE.LOG");
    ASSERT_EQ(run(doc_.get(), ("TRACe OUTput '" + log + "'").c_str()), "      ");
    EXPECT_EQ(run(doc_.get(), "SET QA=1"), "      ");
    EXPECT_EQ(run(doc_.get(), "SET QB=NOSUCH"), "UIVUND");
    run(doc_.get(), "TRACe OFF");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // What the command itself traces may stand between the two lines.
    const size_t a = all.find("!iruncommand: SET QA=1\n");
    const size_t r = all.find("!RETURN to gui\n", a);
    const size_t b = all.find("!iruncommand: SET QB=NOSUCH\n");
    const size_t c = all.find("!RETURN to gui with error = UIVUND\n");
    ASSERT_NE(a, std::string::npos) << all;
    EXPECT_NE(b, std::string::npos) << all;
    EXPECT_NE(c, std::string::npos) << all;
    EXPECT_LT(r, b) << all;
    EXPECT_LT(b, c);
}

// Extents worked by hand: the half circle from (0, 0) to (10, 0) about
// (5, 0) running counter-clockwise passes (5, -5); the bezier (0, 0), (0, 10),
// (10, 10), (10, 0) reaches y = 7.5 at its middle; a copy of an item is
// unlinked; a deleted item leaves a null pointer.
TEST(DocFree, ExtentsCopiesAndDeletes)
{
    zgeomline_tag half{15.70796f, 5, {0, 0}, {10, 0}, {5, 0}, 3.14159265f};
    zsize_tag box{};
    LineExtent(&half, &box);
    EXPECT_NEAR(box.xmin, 0, 1e-4);
    EXPECT_NEAR(box.xmax, 10, 1e-4);
    EXPECT_NEAR(box.ymin, -5, 1e-4);
    EXPECT_NEAR(box.ymax, 0, 1e-4);
    half.sweep = -half.sweep;   // clockwise: over the top
    LineExtent(&half, &box);
    EXPECT_NEAR(box.ymin, 0, 1e-4);
    EXPECT_NEAR(box.ymax, 5, 1e-4);
    zbezier b{};
    b.start = {0, 0};
    b.control1 = {0, 10};
    b.control2 = {10, 10};
    b.end = {10, 0};
    zsize_tag bbox{};
    BezierExtent(&b, &bbox);
    EXPECT_NEAR(bbox.ymax, 7.5, 1e-3);
    EXPECT_NEAR(bbox.ymin, 0, 1e-4);
    EXPECT_NEAR(bbox.xmax, 10, 1e-4);
    AddExtent(&bbox, &box);
    EXPECT_NEAR(box.ymax, 7.5, 1e-3);
    EXPECT_NEAR(box.xmin, 0, 1e-4);

    zitem* first = NewItem(TLINE);
    zitem* second = NewItem(TLINE);
    first->link = second;
    static_cast<zlineitem*>(first)->seg = half;
    zitem* copy = CopyItem(first);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->link, nullptr);
    EXPECT_FLOAT_EQ(static_cast<zlineitem*>(copy)->seg.radius, 5);
    DeleteItem(&copy);
    EXPECT_EQ(copy, nullptr);
    DeleteItemList(&first);
    EXPECT_EQ(first, nullptr);
}

}  // namespace
