// Tests of the torn-board texture decision of folded designs: tear types on
// the fold lines with and without the texture file (beside the documents or
// on the search path),
// fluted board swapping the surfaces, torn faces and preset folds, and a
// decided design left alone.

#include "kernel/foldgeom/torn_texture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/extent.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// A 4 x 2 pixel RGB picture.
const uint8_t small_png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xf0, 0xca, 0xea,
    0x34, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0x91, 0x62, 0x04,
    0x47, 0x0c, 0xc8, 0x1c, 0x00, 0x92, 0xfa, 0x0a, 0xf1, 0x4b, 0x4e, 0x88, 0xc0, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Gives each test an empty directory of its own as the sole entry of the search list, plus an
// empty design, so the texture is found on the search path only when a test puts it there.
class TornTextureTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        char tmpl[] = "/tmp/kvd_tornXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The search list is global to the process, so the current one is kept here for TearDown
        // to put back.
        saved_ = getsearchdirs();
        newsearchlistnode(&node_);
        std::strcpy(node_->dir, dir_.c_str());
        node_->kind = search_text;
        setsearchdirs(node_);
        design_ = folddesign_new();
    }
    void TearDown() override
    {
        // The saved list goes back in before the node is freed; otherwise the global list would
        // point at freed memory.
        folddesignlist_free(&design_, 0);
        setsearchdirs(saved_);
        freesearchlistnode(&node_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        Fold3dTest::TearDown();
    }
    // Puts the picture into the search directory or takes it away. Cases in one test share the
    // directory, so absence has to be enforced; the result of unlink is ignored because the file
    // may never have been there.
    void texture_file(bool present)
    {
        const std::string p = dir_ + "/" + TORN_TEXTURE_FILE;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the setup reads it.
        if (present)
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(small_png), sizeof small_png);
        else
            ::unlink(p.c_str());
    }
    // Without a line the type is unused, and the fold can influence only hinge_offsets, through
    // its preset.
    zfold* add_fold(int type, bool lined, float preset = 0.0f)
    {
        zfold* f = fold_new();
        if (lined) f->line_item = line_item(0, 0, 10, 0, type);
        f->preset = preset;
        fold_append(f, &design_->folds);
        return f;
    }
    zface* add_face(int16_t side_mode)
    {
        zface* f = face_new();
        f->side_mode = side_mode;
        face_append(f, &design_->faces);
        return f;
    }

    std::string dir_;
    searchlistnode* saved_ = nullptr;
    searchlistnode* node_ = nullptr;
    zfolddesign* design_ = nullptr;
};

TEST_F(TornTextureTest, TearTypesTheTextureFileAndTheFlute)
{
    // In the expected values 1 is yes, 2 is no and 0 is undecided. Type 109 on fluted board gives
    // t109 = 1 and t108 = 2, and the flute puts t109 first, hence 1, 2; on plain board the same
    // line gives 2, 1. The preset 5e-6 lies below the 1e-5 threshold, so the hinge stays 2. Folds
    // without lines return early, after state and hinge are set but before the surfaces are.
    struct {
        const char* what;
        int type;
        bool lined;
        int16_t flute;
        bool file;
        int16_t side_mode;
        float preset;
        int16_t state, hinge, first, second;
        bool texture;
    } cases[] = {
        {"type 108 with the file", 108, true, 0, true, 0, 0.0f, 2, 2, 1, 2, true},
        {"type 109 on fluted board", 109, true, 1, true, 0, 0.0f, 2, 2, 1, 2, true},
        {"type 109 on plain board", 109, true, 0, true, 0, 0.0f, 2, 2, 2, 1, true},
        {"type 108 on fluted board", 108, true, 1, true, 0, 0.0f, 2, 2, 2, 1, true},
        {"type 108 without the file", 108, true, 0, false, 0, 0.0f, 2, 2, 2, 2, false},
        {"a crease loads nothing", 2, true, 0, true, 0, 0.0f, 2, 2, 2, 2, false},
        {"torn face, preset fold", 2, true, 0, false, 1, -0.3f, 1, 1, 2, 2, false},
        {"tiny preset", 2, true, 0, false, 0, 5e-6f, 2, 2, 2, 2, false},
        {"folds without lines", 108, false, 0, true, 2, 0.3f, 1, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Each case needs a new design, because the setup returns at once when torn_state is no
        // longer 0.
        folddesignlist_free(&design_, 0);
        design_ = folddesign_new();
        design_->has_flute = c.flute;
        texture_file(c.file);
        add_face(c.side_mode);
        // The tested fold stands between one without a line and one with a plain line, so the scan
        // has to skip the first and keep its finding past the last. The last is left out for the
        // unlined case, where no fold may have a line.
        add_fold(1, false);
        add_fold(c.type, c.lined, c.preset);
        if (c.lined) add_fold(1, true);
        folddesign_torn_texture_setup(doc_, design_);
        EXPECT_EQ(design_->torn_state, c.state) << c.what;
        EXPECT_EQ(design_->hinge_offsets, c.hinge) << c.what;
        EXPECT_EQ(design_->torn_first, c.first) << c.what;
        EXPECT_EQ(design_->torn_second, c.second) << c.what;
        EXPECT_EQ(design_->texture != nullptr, c.texture) << c.what;
    }
}

TEST_F(TornTextureTest, TextureIsScaledToItsWidthAtTheOrigin)
{
    texture_file(true);
    // On plain board type 109 marks only the second surface, yet either tear type loads the
    // picture.
    add_fold(109, true);
    folddesign_torn_texture_setup(doc_, design_);
    ASSERT_TRUE(design_->texture);
    EXPECT_EQ(design_->texture->kind, TIMAGE);
    zsize_tag box{};
    itemlist_extent(design_->texture, &box);
    EXPECT_NEAR(box.xmin, 0.0f, 1e-4f);
    EXPECT_NEAR(box.ymin, 0.0f, 1e-4f);
    EXPECT_NEAR(box.xmax, TORN_TEXTURE_WIDTH, 1e-3f);
    // One factor k = 24 / width serves both axes, so the 4 x 2 picture becomes 24 x 12.
    EXPECT_NEAR(box.ymax, TORN_TEXTURE_WIDTH / 2, 1e-3f);  // the picture is twice as wide as high
}

TEST_F(TornTextureTest, TextureIsFoundBesideTheDocumentOrItsSourceAndOnTheSearchPath)
{
    // Nothing on the search path: a picture in the workspace document's
    // directory is taken, then one in the directory of the design's source
    // document; a damaged picture counts as none.
    char tmpl[] = "/tmp/kvd_tornbesideXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string beside = tmpl;
    char tmpl2[] = "/tmp/kvd_tornsourceXXXXXX";
    ASSERT_NE(mkdtemp(tmpl2), nullptr);
    const std::string source_dir = tmpl2;
    const auto put = [](const std::string& dir) {
        std::ofstream(dir + "/" + TORN_TEXTURE_FILE, std::ios::binary)
            .write(reinterpret_cast<const char*>(small_png), sizeof small_png);
    };
    // Replaces the decided design of the previous step with an undecided one that asks for the
    // texture. Anything set on design_, such as source_doc, must therefore be set after this call.
    const auto fresh = [this] {
        folddesignlist_free(&design_, 0);
        design_ = folddesign_new();
        add_fold(108, true);
    };
    zdoc_tag* source = new zdoc_tag{};
    // Neither named document is created on disk; only the directory part of the names matters to
    // the lookup.
    std::snprintf(source->name, sizeof source->name, "%s/flat.kvd", source_dir.c_str());
    std::snprintf(doc_->name, sizeof doc_->name, "%s/box.kvd", beside.c_str());

    put(beside);
    fresh();
    folddesign_torn_texture_setup(doc_, design_);
    EXPECT_EQ(design_->torn_first, 1) << "beside the workspace";
    EXPECT_TRUE(design_->texture);

    ::unlink((beside + "/" + TORN_TEXTURE_FILE).c_str());
    // The picture beside the workspace document is gone by now, so only the source document's
    // directory can supply one.
    put(source_dir);
    fresh();
    design_->source_doc = source;
    folddesign_torn_texture_setup(doc_, design_);
    EXPECT_EQ(design_->torn_first, 1) << "beside the source design";
    EXPECT_TRUE(design_->texture);

    fresh();
    // The good picture is still in source_dir, so the design must not refer to it if the damaged
    // file is to be the one found.
    design_->source_doc = nullptr;
    // The PNG signature and two zero bytes. The length is given because the data contains zeros.
    // The file is found but does not load, which turns the tear type's 1 back into 2.
    std::ofstream(dir_ + "/" + TORN_TEXTURE_FILE, std::ios::binary).write("\x89PNG\r\n\x1a\n\0\0", 10);
    folddesign_torn_texture_setup(doc_, design_);
    EXPECT_EQ(design_->torn_first, 2) << "damaged picture on the search path";
    EXPECT_FALSE(design_->texture);

    doc_->name[0] = '\0';
    // No design refers to the source document any more: the one that did was replaced by the last
    // fresh().
    delete source;
    std::string cmd = "rm -rf '" + beside + "' '" + source_dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(TornTextureTest, DecidedDesignIsLeftAlone)
{
    // Decided without tear lines and without the file; the tear line and the
    // file that come later change nothing, nor does a design without folds
    // lose its decision.
    zfold* f = add_fold(2, true);
    folddesign_torn_texture_setup(doc_, design_);
    ASSERT_EQ(design_->torn_first, 2);
    // Each of these three changes would alter a new decision: the type torn_first, the face
    // torn_state, and the file the texture.
    f->line_item->type = 108;
    add_face(1);
    texture_file(true);
    folddesign_torn_texture_setup(doc_, design_);
    EXPECT_EQ(design_->torn_state, 2);
    EXPECT_EQ(design_->torn_first, 2);
    EXPECT_FALSE(design_->texture);
    // Nothing to decide from: no face is torn, no fold has a line.
    zfolddesign* bare = folddesign_new();
    // With no folds at all the early return for unlined folds does not apply, so the surfaces are
    // decided as 2 and not left at 0.
    folddesign_torn_texture_setup(doc_, bare);
    EXPECT_EQ(bare->torn_state, 2);
    EXPECT_EQ(bare->hinge_offsets, 2);
    EXPECT_EQ(bare->torn_first, 2);
    // TearDown frees only design_, so this second design is freed here.
    folddesign_free(&bare);
}

}  // namespace
