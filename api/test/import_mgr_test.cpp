// Tests of the import manager through the public interface: a DXF file
// written by ezdxf opened with a tuning file as a design (step by step and
// through CCadApp::OpenDocument), the refusals without a tuning file or of a
// workspace, the scale of inch defaults, and what die-data files and ASHL
// drawings say they passed over.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "KVDLib/import_mgr.h"
#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

struct line_seen {
    std::string section;
    float sx, sy, ex, ey;
    int type, pointage;
};

class ImportMgr : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCadApp::SetDefaultUserUnits(1.0f);
        char tmpl[] = "/tmp/kvd_importXXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
    }
    void TearDown() override
    {
        CCadApp::SetDefaultUserUnits(1.0f);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    static bool have_ezdxf() { return std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") == 0; }
    // BOX.DXF: four lines of a 100 by 50 box on layer "0"; BOX.TUN maps it.
    void box_files(const char* scale_ext = "")
    {
        std::string py = "import ezdxf\n"
                         "d = ezdxf.new()\n"
                         "m = d.modelspace()\n"
                         "for a, b in [((0, 0), (100, 0)), ((100, 0), (100, 50)), ((100, 50), (0, 50)), ((0, 50), (0, 0))]:\n"
                         "    m.add_line(a, b, dxfattribs={'layer': '0'})\n"
                         "d.saveas('" + path("BOX.DXF") + "')\n";
        (void)scale_ext;
        write("box.py", py);
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + path("box.py") + "'").c_str()), 0);
        write("BOX.TUN", "0 0 0 2\n0 CONTINUOUS 7\n0 1 2\n");
    }
    static std::vector<line_seen> lines_of(CCadDoc* doc)
    {
        std::vector<line_seen> out;
        CWkspScan scan(doc);
        scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
        for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
            if (it->kind != TLINE)
                continue;
            char name[KVD_TEXT_MAX + 1];
            scan.GetCurrentScanSectionName(name);
            const zgeomline_tag& s = static_cast<zlineitem*>(it)->seg;
            out.push_back({name, s.start.x, s.start.y, s.end.x, s.end.y, it->type, it->pointage});
        }
        return out;
    }
    static std::string failure()
    {
        char code[8] = {};
        CCadApp::GetLastFailure(code);
        return code;
    }
    void expect_box(CCadDoc* doc, float factor = 1.0f)
    {
        ASSERT_NE(doc, nullptr);
        std::vector<line_seen> v = lines_of(doc);
        ASSERT_EQ(v.size(), 4u);
        const float want[4][4] = {{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].section, ":S:U:U1:D1") << i;
            EXPECT_NEAR(v[i].sx, want[i][0] * factor, 1e-3) << i;
            EXPECT_NEAR(v[i].sy, want[i][1] * factor, 1e-3) << i;
            EXPECT_NEAR(v[i].ex, want[i][2] * factor, 1e-3) << i;
            EXPECT_NEAR(v[i].ey, want[i][3] * factor, 1e-3) << i;
            EXPECT_EQ(v[i].type, 1);
            EXPECT_EQ(v[i].pointage, 2);
        }
    }
    CCadApp app_;
    std::string dir_;
};

TEST_F(ImportMgr, BoxOpensAsADesignStepByStepAndThroughOpenDocument)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    box_files();
    {
        CImportMgr m;
        ASSERT_EQ(m.OpenImportFile(path("BOX.DXF").c_str(), path("BOX.TUN").c_str()), CImportMgr::IMPORT_OK)
            << failure();
        EXPECT_EQ(m.GetNumImportAtts(), 1);
        std::vector<zimpattr> atts(1);
        EXPECT_EQ(m.GetImportAtts(atts.data(), 1), 1);
        EXPECT_STREQ(atts[0].column1, "0");
        EXPECT_STRCASEEQ(atts[0].column2, "CONTINUOUS");
        EXPECT_STREQ(atts[0].column3, "7");
        CImportMgr::ImportError e = CImportMgr::IMPORT_BAD_KIND;
        std::unique_ptr<CCadDoc> doc(m.FinishImport(&e));
        EXPECT_EQ(e, CImportMgr::IMPORT_OK);
        expect_box(doc.get());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetDocType(), CADDOC_DESIGN);
        EXPECT_EQ(m.GetTempImportDoc(), nullptr);
    }
    std::unique_ptr<CCadDoc> opened(app_.OpenDocument(nullptr, path("BOX.DXF").c_str(), path("BOX.TUN").c_str()));
    expect_box(opened.get());
}

// Flattening a drawing without one-ups changes nothing: the box comes out as
// it went in. A null node has class 0.
TEST_F(ImportMgr, FlatteningADrawingWithoutOneupsKeepsIt)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    box_files();
    CImportMgr m;
    ASSERT_EQ(m.OpenImportFile(path("BOX.DXF").c_str(), path("BOX.TUN").c_str()), CImportMgr::IMPORT_OK)
        << failure();
    m.FlattenLayout();
    EXPECT_EQ(m.GetImportAttClass(nullptr), 0);
    CImportMgr::ImportError e = CImportMgr::IMPORT_BAD_KIND;
    std::unique_ptr<CCadDoc> doc(m.FinishImport(&e));
    EXPECT_EQ(e, CImportMgr::IMPORT_OK);
    expect_box(doc.get());
}

// The host may apply the tuning itself before finishing: 2 without a
// drawing, 3 without a tuning, 0 with both, and the finished box is the same.
TEST_F(ImportMgr, TuningAppliedByTheHostBeforeFinishing)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    box_files();
    CImportMgr m;
    EXPECT_EQ(m.ApplyTuningMapping(), CImportMgr::IMPORT_NO_DOC);
    ASSERT_EQ(m.OpenImportFile(path("BOX.DXF").c_str(), ""), CImportMgr::IMPORT_OK) << failure();
    EXPECT_EQ(m.ApplyTuningMapping(), CImportMgr::IMPORT_NO_TUNING);
    ASSERT_EQ(m.ReadTuningFile(path("BOX.TUN").c_str()), CImportMgr::IMPORT_OK);
    EXPECT_EQ(m.ApplyTuningMapping(), CImportMgr::IMPORT_OK);
    CImportMgr::ImportError e = CImportMgr::IMPORT_BAD_KIND;
    std::unique_ptr<CCadDoc> doc(m.FinishImport(&e));
    EXPECT_EQ(e, CImportMgr::IMPORT_OK);
    expect_box(doc.get());
}

// Managers that were assigned to each other are each destroyed
// on their own once they hold no drawing: the counts of what an import
// passed over are each one's own record (an assignment once shared it, and
// both freed it).
TEST_F(ImportMgr, AssignedManagersAreEachDestroyed)
{
    write("A.DES", "DDES2 die\nM\n*\nA\nLINE 0 0 10 0 101 0.7112 0 0\nARC 1 2\nEND\nEOF\n");
    write("A.TUN", "0 0 0 2\n* *\n0 1 2\n");
    CImportMgr first;
    ASSERT_EQ(first.OpenImportFile(path("A.DES").c_str(), path("A.TUN").c_str()), CImportMgr::IMPORT_OK)
        << failure();
    CImportMgr::ImportError e = CImportMgr::IMPORT_BAD_KIND;
    std::unique_ptr<CCadDoc> doc(first.FinishImport(&e));
    ASSERT_NE(doc, nullptr);
    const int passed = first.GetNumPassedOver();
    ASSERT_GT(passed, 0) << "the ARC without its values";
    CImportMgr empty;
    {
        CImportMgr other;
        other = first;
        EXPECT_EQ(other.GetNumPassedOver(), passed);
        other = empty;
        EXPECT_EQ(other.GetNumPassedOver(), 0);
        EXPECT_EQ(first.GetNumPassedOver(), passed) << "the first keeps its own counts";
    }
    EXPECT_EQ(first.GetNumPassedOver(), passed);
}

TEST_F(ImportMgr, RefusalsAndTheNeedOfATuning)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    box_files();
    std::unique_ptr<CCadDoc> ws(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
    ASSERT_NE(ws, nullptr);
    ASSERT_EQ(ws->SaveDocument(path("W.KVD").c_str(), 1), 1);
    CImportMgr m;
    EXPECT_EQ(m.OpenImportFile(path("W.KVD").c_str(), ""), CImportMgr::IMPORT_BAD_KIND);
    EXPECT_EQ(m.OpenImportFile(path("BOX.DXF").c_str(), ""), CImportMgr::IMPORT_OK);
    EXPECT_EQ(m.GetImportTuning(), nullptr);
    CImportMgr::ImportError e = CImportMgr::IMPORT_OK;
    EXPECT_EQ(m.FinishImport(&e), nullptr);
    EXPECT_EQ(e, CImportMgr::IMPORT_NO_TUNING);
    EXPECT_EQ(m.ReadTuningFile(path("NONE.TUN").c_str()), CImportMgr::IMPORT_NO_TUNING);
    EXPECT_EQ(app_.OpenDocument(nullptr, path("BOX.DXF").c_str(), nullptr), nullptr);
    EXPECT_EQ(failure(), "NOTUNE");
    EXPECT_STREQ(CImportMgr::GetImportFormatName(WSFMT_DXF), "DXF");
    CImportMgr empty;
    EXPECT_EQ(empty.FinishImport(&e), nullptr);
    EXPECT_EQ(e, CImportMgr::IMPORT_NO_DOC);
    EXPECT_EQ(empty.GetNumImportAtts(), 0);
}

// A path that names no file of a kind the manager imports is refused as
// such: an empty path (or none) like a missing file. Each refusal starts the
// manager afresh: no drawing, no tuning, nothing passed over from the file
// imported before.
TEST_F(ImportMgr, AnEmptyOrMissingPathIsAKindThatCannotBeImported)
{
    write("A.DES", "DDES2 die\nM\n*\nA\nLINE 0 0 10 0 101 0.7112 0 0\nARC 1 2\nEND\nEOF\n");
    write("A.TUN", "0 0 0 2\n* *\n0 1 2\n");
    const std::string missing = path("MISSING.DXF");
    const char* refused[] = {missing.c_str(), "", nullptr};
    CImportMgr m;
    for (const char* p : refused) {
        ASSERT_EQ(m.OpenImportFile(path("A.DES").c_str(), path("A.TUN").c_str()), CImportMgr::IMPORT_OK)
            << failure();
        ASSERT_GT(m.GetNumPassedOver(), 0) << "the ARC without its values";
        const std::string shown = p != nullptr ? "'" + std::string(p) + "'" : "null";
        EXPECT_EQ(m.OpenImportFile(p, path("A.TUN").c_str()), CImportMgr::IMPORT_BAD_KIND) << shown;
        EXPECT_EQ(m.GetTempImportDoc(), nullptr) << shown;
        EXPECT_EQ(m.GetImportTuning(), nullptr) << shown;
        EXPECT_EQ(m.GetNumPassedOver(), 0) << shown;
        CImportMgr::ImportError e = CImportMgr::IMPORT_OK;
        EXPECT_EQ(m.FinishImport(&e), nullptr) << shown;
        EXPECT_EQ(e, CImportMgr::IMPORT_NO_DOC) << shown;
    }
}

// A drawing the import cannot read opens no document and says why; the
// design that is open stays as it was.
TEST_F(ImportMgr, ADrawingThatCannotBeReadLeavesTheOpenDesignAsItWas)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    box_files();
    std::unique_ptr<CCadDoc> open(app_.OpenDocument(nullptr, path("BOX.DXF").c_str(), path("BOX.TUN").c_str()));
    expect_box(open.get());
    std::ifstream in(path("BOX.DXF"), std::ios::binary);
    std::string box((std::istreambuf_iterator<char>(in)), {});
    std::string version = box;
    const size_t at = version.find("AC10");
    ASSERT_NE(at, std::string::npos);
    version.replace(at, 6, "AC9999");
    write("VERSION.DXF", version);
    write("BINARY.DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + std::string(64, '\0'));
    const std::pair<const char*, const char*> refused[] = {{"BINARY.DXF", "DXFBIN"}, {"VERSION.DXF", "DXFVER"}};
    for (const auto& r : refused) {
        EXPECT_EQ(app_.OpenDocument(nullptr, path(r.first).c_str(), path("BOX.TUN").c_str()), nullptr) << r.first;
        EXPECT_EQ(failure(), r.second) << r.first;
    }
    expect_box(open.get());
}

TEST_F(ImportMgr, InchDefaultsScaleAFileWithoutUnitsBy25_4)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    box_files();
    // Units option 1: unit code 0 (inch).
    write("INCH.TUN", "0 0 0 1\n0 CONTINUOUS 7\n0 1 2\n");
    CCadApp::SetDefaultUserUnits(25.4f);
    std::unique_ptr<CCadDoc> doc(app_.OpenDocument(nullptr, path("BOX.DXF").c_str(), path("INCH.TUN").c_str()));
    expect_box(doc.get(), 25.4f);
}

TEST_F(ImportMgr, ADesignSavedAsElcedeOpensAgain)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf is missing";
    box_files();
    std::unique_ptr<CCadDoc> doc(app_.OpenDocument(nullptr, path("BOX.DXF").c_str(), path("BOX.TUN").c_str()));
    ASSERT_NE(doc, nullptr);
    char code[8] = {};
    EXPECT_EQ(doc->ExeCommand(("SAVe '" + path("BOX.ELC") + "' ELCEDE").c_str(), code), 1) << code;
    std::ifstream in(path("BOX.ELC"));
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.compare(0, 2, "D]"), 0);
    EXPECT_NE(all.find("\nU]M]\n"), std::string::npos);
    EXPECT_NE(all.find("L]4]0.0000]50.0000]0.0000]0.0000]1]2]"), std::string::npos) << all;
    write("ELC.TUN", "0 0 0 2\n* * *\n0 * *\n");
    std::unique_ptr<CCadDoc> back(app_.OpenDocument(nullptr, path("BOX.ELC").c_str(), path("ELC.TUN").c_str()));
    ASSERT_NE(back, nullptr) << failure();
    std::vector<line_seen> v = lines_of(back.get());
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].type, 1);
    EXPECT_EQ(v[0].pointage, 2);
    EXPECT_NEAR(v[1].ey, 50.0f, 1e-4);
}

// Die-data files and an ASHL drawing opened as the host opens them (with a
// manager): what each reader passed over is named by kind, a value out of
// range as such, and the design holds every other line of the file.
TEST_F(ImportMgr, DieFilesAndAshlDrawingsSayWhatTheyPassedOver)
{
    const std::string writer = std::string(KVD_SOURCE_DIR) + "/kernel/readers/testdata/ashl_writer.py";
    ASSERT_EQ(std::system(("python3 '" + writer + "' '" + dir_ + "' >/dev/null").c_str()), 0);
    struct row {
        const char* file;
        const char* text;       // the file's text; null: written by the ASHL writer
        const char* tuning;     // null: none
        const char* passed;     // what the import says it passed over
        size_t lines;           // the lines of the design
    };
    const row rows[] = {
        {"A.DES",
         "DDES2 die\nM\n*\nA\nLINE 0 0 10 0 101 0.7112 0 0\nLINE 0 0 10\nARC 1 2\nPOLY 1 2 3\n\\ a comment\n"
         "LINE 0 0 1e39 0 101 0.7112 0 0\nLINE 0 10 10 10 101 0.7112 0 0\nEND\nEOF\n",
         "0 0 0 2\n* *\n0 1 2\n",
         "1 unreadable LINE record, 1 unreadable ARC record, 1 unknown record, 1 value out of range", 2},
        {"A.CF2",
         "$BOF\nV2\nMAIN\nUM\nL,2,1,0,0,0,100,0,0,0\nL,2,1,0\nQ,1,2\nC,NOSUCH,0,0,0,1,1\n"
         "L,2,1,0,0,0,1e39,0,0,0\nL,2,1,0,0,10,100,10,0,0\nEND\n",
         "0 0 0 2\n* * *\n0 1 2\n",
         "1 value out of range, 1 unreadable L record, 1 unknown record, 1 call of a missing block", 2},
        {"A.DD3",
         "DDES3.0\nM\nSIZE 0 0 100 100\nDESIGN A O U X\nLINE cut 0 0 100 0 101 0 P2 0\nFOO nonsense\n"
         "LINE cut 0 0 1 0 101 7 P2 0\nLINE cut 0 0 1 0 101 0 P-3 0\nLINE cut 0 10 100 10 101 0 P2 0\nEND\nEOF\n",
         "0 0 0 2\n* * * *\n0 1 2\n",
         "1 unreadable record, 1 record with an undefined rule type, 1 record with a bad pointage", 2},
        {"import_passed.ashl", nullptr, nullptr, "2 point, 1 fill", 1},
    };
    for (const row& w : rows) {
        if (w.text != nullptr)
            write(w.file, w.text);
        if (w.tuning != nullptr)
            write("A.TUN", w.tuning);
        CImportMgr import;
        std::unique_ptr<CCadDoc> doc(app_.OpenDocument(nullptr, path(w.file).c_str(),
                                                       w.tuning != nullptr ? path("A.TUN").c_str() : nullptr,
                                                       &import));
        ASSERT_NE(doc, nullptr) << w.file << " " << failure();
        char text[512] = "";
        import.GetPassedOverText(text, sizeof text);
        EXPECT_STREQ(text, w.passed) << w.file;
        EXPECT_EQ(lines_of(doc.get()).size(), w.lines) << w.file;
    }
}

}  // namespace
