// An EPS file opened through the import manager and CCadApp::OpenDocument:
// its colour and width pairs are its import attributes, and with a tuning
// file it opens as a design.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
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

} // namespace
