// OKNIFE run as command text on small layouts: the verdict lines, the
// variable, the near distance of a run without options, ITEms ranges and
// LAYERs paths that are not found.

#include "kernel/tooling/include_overlap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kernel/contour/doubles.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/command_test_helpers.h"
#include "kernel/tooling/knife_records.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

// The console is captured to a temporary file, because OKNIFE prints its verdict there; the
// numeric result is read back from the variable OV.
class IncludeOverlapTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        d_->in_use = 1;
        char tmpl[] = "/tmp/oknifeXXXXXX";
        // mkstemp creates the file under a unique name. Only the name is needed afterwards, so the
        // descriptor is closed at once.
        const int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = tmpl;
        console_capture_start(path_, &console_, &saved_channel_, &saved_active_);
        embed("BOX.KVD", 100, 100);
        msgcode_clear();
    }
    void TearDown() override
    {
        console_capture_stop(&console_, saved_channel_, saved_active_);
        std::remove(path_.c_str());
        ToolingLayoutTest::TearDown();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    // The console text and the variable of one OKNIFE.
    std::string verdict(const std::string& options, float* value = nullptr)
    {
        // Reading the capture here throws away text from earlier commands, so the string returned
        // holds the output of this run alone.
        console_file_take(console_, path_);
        EXPECT_EQ(run("OKNIFE VARIABLE OV " + options), "      ") << options;
        if (value != nullptr)
            var_get_real(d_, "OV", value);
        return console_file_take(console_, path_);
    }
    static bool has(const std::string& text, const char* line) { return text.find(line) != std::string::npos; }

    std::string path_;
    iostat* console_ = nullptr;
    iohandle saved_channel_{};
    uint8_t saved_active_ = 0;
};

TEST_F(IncludeOverlapTest, VerdictsAndVariable)
{
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    float v = -1;
    // Placements at x = 0 and x = 300 are too far apart to touch. The layout grows through the
    // test, so each later verdict also covers the includes placed before it.
    std::string out = verdict("", &v);
    EXPECT_TRUE(has(out, "No overlap")) << out;
    EXPECT_EQ(v, 0.0f);
    // knife_run keeps its near distance after the command, which is why it can be read here.
    EXPECT_NEAR(knife_run.near, 0.0304f, 1e-6f);   // no options: 0.0254 + 0.005
    EXPECT_EQ(doubles_near(), geom_tol + geom_tol);   // the kernel's own again after the run

    place("BOX.KVD", 300, 50, 50);   // crosses the first
    out = verdict("", &v);
    EXPECT_TRUE(has(out, "Crossed")) << out;
    EXPECT_FALSE(has(out, "Overlapped")) << out;
    EXPECT_EQ(v, 2.0f);
    place("BOX.KVD", 400, 50, 0);   // lies along the first
    out = verdict("", &v);
    EXPECT_TRUE(has(out, "Overlapped and crossed")) << out;
    // The value combines the two findings: 2 for crossed, as above, and 1 more for overlapped
    // gives 3.
    EXPECT_EQ(v, 3.0f);

    place("BOX.KVD", 500, 300, 0);   // on top of the second
    out = verdict("", &v);
    EXPECT_TRUE(has(out, "Two includes in the same position")) << out;
    EXPECT_GE(v, 4.0f);
}

TEST_F(IncludeOverlapTest, ItemRangesChooseTheIncludes)
{
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 50, 0);
    place("BOX.KVD", 300, 500, 0);
    float v = -1;
    EXPECT_TRUE(has(verdict("SECTION L1 ITEMS 3 3", &v), "No overlap"));
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(has(verdict("SECTION L1 ITEMS 1 999", &v), "Overlapped"));
    EXPECT_GE(v, 1.0f);
}

TEST_F(IncludeOverlapTest, UnknownLayerPathIsSkipped)
{
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    // The unknown path must not leave its message code behind, or the command would end with that
    // code instead of blanks.
    EXPECT_EQ(run("OKNIFE VARIABLE OV LAYERS NOWHERE"), "      ");
}

TEST_F(IncludeOverlapTest, KeepAtOneHundredIsRefused)
{
    EXPECT_EQ(run("OKNIFE KEEP 100"), "UIDVAL");
}

}   // namespace

namespace {

TEST_F(IncludeOverlapTest, PlainRunLeavesThePlacedDesignsWhole)
{
    zdoc_tag* box = doc_find_by_name(d_, "BOX.KVD");
    ASSERT_NE(box, nullptr);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 50, 0);
    // Without VARIABLE the command sets knife_run.build, which turns on the deleting mode of the
    // double-line pass. The four outline lines of the shared design must still be there with type
    // 1.
    ASSERT_EQ(run("OKNIFE"), "      ");
    zitemtree* s = section_find_line(box->root, 100);
    for (int line = 100; line <= 400; line += 100) {
        zitemtree* n = section_find_line(s, line);
        ASSERT_NE(n, nullptr) << line;
        ASSERT_EQ(n->kind, TREE_LEAF) << line;
        EXPECT_EQ(n->item->type, 1) << line;
    }
}

}   // namespace
