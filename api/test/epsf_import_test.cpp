// An EPS file opened through the import manager and CCadApp::OpenDocument:
// its colour and width pairs are its import attributes, and with a tuning
// file it opens as a design; the library's own EPS export, written with a
// style table, opens again with the same lines and rule types.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "KVDLib/import_mgr.h"
#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

class EpsfImportMgr : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kvd_epsfXXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    CCadApp app_;
    std::string dir_;
};

TEST_F(EpsfImportMgr, EpsOpensWithItsAttributes)
{
    write("A.EPS", "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n0 0 0 1 K 1 w 10 10 m 100 10 l S\n"
                   "1 0 0 0 K 2 w 10 20 m 100 20 l S\n%%Trailer\n");
    write("A.TUN", "0 0 0 2\n* *\n0 1 2\n");
    {
        CImportMgr m;
        ASSERT_EQ(m.OpenImportFile(path("A.EPS").c_str(), path("A.TUN").c_str()), CImportMgr::IMPORT_OK);
        ASSERT_EQ(m.GetNumImportAtts(), 2);
        std::vector<zimpattr> atts(2);
        EXPECT_EQ(m.GetImportAtts(atts.data(), 2), 2);
        EXPECT_STREQ(atts[0].column1, "C0 M0 Y0 K100");
        EXPECT_STREQ(atts[0].column2, "1.00");
        EXPECT_STREQ(atts[1].column1, "C100 M0 Y0 K0");
        EXPECT_STREQ(atts[1].column2, "2.00");
        CImportMgr::ImportError e = CImportMgr::IMPORT_BAD_KIND;
        std::unique_ptr<CCadDoc> doc(m.FinishImport(&e));
        EXPECT_EQ(e, CImportMgr::IMPORT_OK);
        EXPECT_NE(doc, nullptr);
    }
    std::unique_ptr<CCadDoc> opened(app_.OpenDocument(nullptr, path("A.EPS").c_str(), path("A.TUN").c_str()));
    EXPECT_NE(opened, nullptr);
    std::unique_ptr<CCadDoc> refused(app_.OpenDocument(nullptr, path("A.EPS").c_str(), nullptr));
    EXPECT_EQ(refused, nullptr);
}

// The straight lines of a document as (start, end, rule type), rounded to
// a hundredth of a millimetre and sorted.
using line_row = std::tuple<long, long, long, long, int>;
std::vector<line_row> lines_of(CCadDoc* doc)
{
    std::vector<line_row> out;
    CWkspScan scan(doc);
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
    auto r = [](float v) { return std::lround(v * 100.0f); };
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem())
        if (it->kind == TLINE) {
            const zgeomline_tag& g = static_cast<zlineitem*>(it)->seg;
            out.emplace_back(r(g.start.x), r(g.start.y), r(g.end.x), r(g.end.y), it->type);
        }
    std::sort(out.begin(), out.end());
    return out;
}

// The design's own EPS export, written with a style table that gives each
// rule type a named black, imported with a tuning that maps those names
// back: the same lines with the same rule types (creases stay creases).
// The styles change nothing that prints: ghostscript renders the export
// with the table exactly as the one without it.
TEST_F(EpsfImportMgr, ItsOwnEpsExportWithStylesImportsWithItsRuleTypes)
{
    std::unique_ptr<CCadDoc> design(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
    ASSERT_NE(design, nullptr);
    char code[8] = {};
    for (const char* c : {"FROm 0 0 TO 100 0 TYPe 1", "FROm 100 0 TO 100 50 TYPe 2", "FROm 100 50 TO 0 50 TYPe 1",
                          "FROm 0 50 TO 0 0 TYPe 2", "FROm 30 0 TO 30 50 TYPe 3", "FROm 60 0 TO 60 50 TYPe 5",
                          "FROm 10 10 TO 20 10 TYPe 1", "FROm 20 10 TO 20 20 TYPe 1"})
        ASSERT_EQ(design->ExeCommand(c, code), 1) << c << " " << code;
    const std::vector<line_row> before = lines_of(design.get());
    ASSERT_EQ(before.size(), 8u);
    ASSERT_EQ(design->ExeCommand(("SAVe '" + path("PLAIN.EPS") + "' EPSF").c_str(), code), 1) << code;
    write("STYLES.TBL", "Styles of the EPS export\n-----\n1 Cut\n2 Crease\n3 Perforation\n4 Type4\n"
                        "5 Type5\n");
    ASSERT_EQ(setenv("TBLSTYDF", path("STYLES.TBL").c_str(), 1), 0);
    const int saved = design->ExeCommand(("SAVe '" + path("A.EPS") + "' EPSF").c_str(), code);
    unsetenv("TBLSTYDF");
    ASSERT_EQ(saved, 1) << code;
    write("A.TUN", "0 0 0 2\n_CUT *\n0 1 2\n_CREASE *\n0 2 2\n_PERFORATION *\n0 3 2\n_TYPE5 *\n0 5 2\n");
    std::unique_ptr<CCadDoc> back(app_.OpenDocument(nullptr, path("A.EPS").c_str(), path("A.TUN").c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(lines_of(back.get()), before);
    if (std::system("command -v gs >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ghostscript (gs) is not installed";
    auto render = [&](const char* eps) {
        const std::string png = path(std::string(eps) + ".png");
        const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -r150 -sDEVICE=pnggray -sOutputFile='" + png +
                                "' '" + path(eps) + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << eps;
        std::ifstream in(png, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string plain = render("PLAIN.EPS");
    EXPECT_FALSE(plain.empty());
    EXPECT_TRUE(render("A.EPS") == plain);
}

} // namespace
