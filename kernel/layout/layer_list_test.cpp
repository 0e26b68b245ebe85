// Tests of the layer list and OVERLAYRD: the entries of two design files
// (their overlays read from the files, names as the opened file gives them),
// the die layers shown only with content, single knives, the second call's
// references and box in document units, and refusals.

#include "kernel/layout/layer_list.h"
#include "kernel/core/text_format.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "KVDLib/cad_doc.h"
#include "kernel/layout/layer_selection.h"
#include "kernel/files/save.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/model/extent.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

class LayerList : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        char pattern[] = "/tmp/layerlistXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        searchlistnode* node = nullptr;
        newsearchlistnode(&node);
        std::snprintf(node->dir, io_path_max, "%s/", dir_.c_str());
        node->kind = search_work;
        setsearchdirs(node);
    }
    void TearDown() override
    {
        for (searchlistnode* n = getsearchdirs(); n != nullptr;) {
            searchlistnode* next = n->next;
            freesearchlistnode(&n);
            n = next;
        }
        setsearchdirs(nullptr);
        std::system(("rm -rf '" + dir_ + "'").c_str());
        LayoutTest::TearDown();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    // A design file in the search folder with the overlay names given.
    void design_file(const char* name, std::initializer_list<const char*> overlays)
    {
        char old[4096] = "";
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        zdoc_tag* d = embed(name, 10, 10);
        int n = 0;
        for (const char* o : overlays) {
            char var[16];
            std::snprintf(var, sizeof var, "O%dN$", ++n);
            var_set_string(d, var, o);
            char sec[8];
            text_format(sec, sizeof sec, "O%d", n);
            add_section(d->root, sec, 1000 + 100 * n, 5);
        }
        var_set_real(d, "ZNOL", static_cast<float>(n));
        workspace_save(d, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        EXPECT_EQ(code(), "      ");
        doc_free(d);
        ASSERT_EQ(chdir(old), 0);
    }
    void files(std::initializer_list<const char*> names)
    {
        var_define(d_, "LAY.");
        int k = 0;
        for (const char* n : names) {
            char var[32];
            std::snprintf(var, sizeof var, "LAY.FIL%d.", ++k);
            var_define(d_, var);
            std::snprintf(var, sizeof var, "LAY.FIL%d.NAME$", k);
            var_set_string(d_, var, n);
        }
        var_set_real(d_, "LAY.N1UPS", static_cast<float>(k));
        msgcode_clear();
    }
    std::string text(const std::string& var)
    {
        char buf[4097] = "";
        if (!var_get_string(d_, var.c_str(), buf))
            return "<missing>";
        return buf;
    }
    float real(const std::string& var)
    {
        float v = -99;
        if (!var_get_real(d_, var.c_str(), &v))
            msgcode_clear();
        return v;
    }
    std::string entry(int k, const char* member) { return text("LR.O" + std::to_string(k) + "." + member); }
    std::string dir_;
};

TEST_F(LayerList, TwoFilesEightDieLayersAndTheKnife)
{
    design_file("A.KVD", {});
    design_file("B.KVD", {"Print", "Varnish"});
    // The fuzz seed of the layer-name reader is this file.
    if (const char* seed = std::getenv("KVD_WRITE_LAYER_SEED"))
        std::system(("cp '" + dir_ + "/B.KVD' '" + seed + "'").c_str());
    files({"A.KVD", "B.KVD"});
    zitemtree* die = add_section(d_->root, "DIE", 9000);
    zitemtree* fixed = add_section(die, "FIXED", 100);
    add_line(d_, fixed, 100, 0, 0, 50, 0);
    add_section(die, "BAL", 200);   // there but empty
    ASSERT_EQ(run("OVERLAYRD LR."), "      ");
    ASSERT_EQ(real("LR.NOVER"), 13.0f);
    const struct {
        int k;
        const char* name;
        const char* sec;
        const char* oneup;
        float on;
    } want[] = {
        {1, "A.KVD: Main design", "S", "A.KVD", 1},
        {2, "B.KVD: Main design", "S", "B.KVD", 1},
        {3, "B.KVD: Print", "O1", "B.KVD", 1},
        {4, "B.KVD: Varnish", "O2", "B.KVD", 1},
        {5, "Die edge", ":DIE:FIXED", "", 1},
        {6, "Balance knives", ":DIE:BAL", "", 0},
        {7, "Stripping rules", ":STRIP", "", 0},
        {12, "Chase registration", ":DIE:RHOLE", "", 0},
        {13, "Oneup single knife", "SINGLE KNIFE", "", 0},
    };
    for (const auto& w : want) {
        EXPECT_EQ(entry(w.k, "NAME$"), w.name) << w.k;
        EXPECT_EQ(entry(w.k, "SEC$"), w.sec) << w.k;
        EXPECT_EQ(entry(w.k, "ONEUP$"), w.oneup) << w.k;
        EXPECT_EQ(real("LR.O" + std::to_string(w.k) + ".ON"), w.on) << w.k;
    }

    // The names less the file prefix are those the opened file gives.
    KVDLib::CCadApp app;
    std::unique_ptr<KVDLib::CCadDoc> opened(app.OpenDocument(nullptr, (dir_ + "/B.KVD").c_str(), nullptr));
    ASSERT_NE(opened, nullptr);
    auto* des = dynamic_cast<KVDLib::CCadDesDoc*>(opened.get());
    ASSERT_NE(des, nullptr);
    ASSERT_EQ(des->GetNumLayers(), 2);
    for (int n = 1; n <= 2; ++n) {
        char name[132] = "";
        int cls = 0;
        des->GetLayerName(n, name, &cls);
        EXPECT_EQ(entry(2 + n, "NAME$"), std::string("B.KVD: ") + name);
    }
}

TEST_F(LayerList, SecondCallGivesReferencesAndTheBoxInDocumentUnits)
{
    d_->unit = 25.4f;
    zitemtree* die = add_section(d_->root, "DIE", 9000);
    zitemtree* fixed = add_section(die, "FIXED", 100);
    add_line(d_, fixed, 100, 0, 0, 254, 0);
    add_line(d_, fixed, 200, 254, 0, 254, 127);
    ASSERT_EQ(run("OVERLAYRD LR."), "      ");
    const int n = static_cast<int>(real("LR.NOVER"));
    for (int k = 1; k <= n; ++k)
        var_set_real(d_, ("LR.O" + std::to_string(k) + ".ON").c_str(), entry(k, "SEC$") == ":DIE:FIXED" ? 1 : 0);
    var_set_real(d_, "LR.UPDATE", 1);
    ASSERT_EQ(run("OVERLAYRD LR."), "      ");
    EXPECT_NE(text("LR.IREFS$").find("DIE:FIXED"), std::string::npos) << text("LR.IREFS$");
    EXPECT_NEAR(real("LR.MINX"), 0.0f, 1e-4);
    EXPECT_NEAR(real("LR.MINY"), 0.0f, 1e-4);
    EXPECT_NEAR(real("LR.MAXX"), 10.0f, 1e-4);
    EXPECT_NEAR(real("LR.MAXY"), 5.0f, 1e-4);
}

// A layer of a design file chosen in the second call stands for that
// section under every one-up of "L1" that places the file, and only those:
// two one-ups of A (100 x 50 at x 0 and x 200) give ":L1:N1:S" and
// ":L1:N2:S" and the box 0,0 to 300,50; the one-up of B at x 500 is left out.
// A chosen layout section that is not there is refused with "UFAINC" and
// leaves the results unwritten.
TEST_F(LayerList, ChosenDesignLayerGivesItsSectionUnderEachOneUp)
{
    embed("A.KVD", 100, 50);
    embed("B.KVD", 40, 30);
    place("A.KVD", 100, 0, 0);
    place("A.KVD", 200, 200, 0);
    place("B.KVD", 300, 500, 0);
    var_define(d_, "LR.");
    var_define(d_, "LR.O1.");
    var_set_string(d_, "LR.O1.NAME$", "A.KVD: Main design");
    var_set_string(d_, "LR.O1.SEC$", "S");
    var_set_string(d_, "LR.O1.ONEUP$", "a.kvd");
    var_set_real(d_, "LR.O1.ON", 1);
    var_set_real(d_, "LR.NOVER", 1);
    var_set_real(d_, "LR.UPDATE", 1);
    msgcode_clear();
    ASSERT_EQ(run("OVERLAYRD LR."), "      ");
    const std::string refs = text("LR.IREFS$");
    EXPECT_NE(refs.find("L1:N1:S"), std::string::npos) << refs;
    EXPECT_NE(refs.find("L1:N2:S"), std::string::npos) << refs;
    EXPECT_EQ(refs.find("N3"), std::string::npos) << refs;
    EXPECT_NEAR(real("LR.MINX"), 0.0f, 1e-4);
    EXPECT_NEAR(real("LR.MINY"), 0.0f, 1e-4);
    EXPECT_NEAR(real("LR.MAXX"), 300.0f, 1e-4);
    EXPECT_NEAR(real("LR.MAXY"), 50.0f, 1e-4);

    var_delete(d_, "LR.");
    var_define(d_, "LR.");
    var_define(d_, "LR.O1.");
    var_set_string(d_, "LR.O1.SEC$", ":DIE:FIXED");
    var_set_real(d_, "LR.O1.ON", 1);
    var_set_real(d_, "LR.NOVER", 1);
    var_set_real(d_, "LR.UPDATE", 1);
    msgcode_clear();
    EXPECT_EQ(run("OVERLAYRD LR."), "UFAINC");
    EXPECT_EQ(text("LR.IREFS$"), "<missing>");
    EXPECT_FALSE(var_exists(d_, "LR.MAXX"));
    msgcode_clear();
}

TEST_F(LayerList, KnivesUserLayersAndBadInput)
{
    embed("A.KVD", 100, 50);
    place("A.KVD", 100, 0, 0);
    place("A.KVD", 200, 200, 0);
    add_section(l1_, "KNIFE2", 201);
    var_define(d_, "OLAY.");
    var_define(d_, "OLAY.SHT1.");
    var_define(d_, "OLAY.SHT1.O1.");
    var_set_real(d_, "OLAY.SHT1.N", 1);
    var_set_string(d_, "OLAY.SHT1.O1.NAME$", "Glue");
    // A file named with its folder is read where it lies; a missing file
    // gives only its main design.
    design_file("B.KVD", {"Print"});
    const std::string b_path = dir_ + "/B.KVD";
    files({b_path.c_str(), "NONE.KVD"});
    msgcode_clear();
    zlayerlist list{};
    layer_list_build(&list);
    // The missing file's open code stands once the whole list is built.
    EXPECT_EQ(code(), "UFANEX");
    msgcode_clear();
    EXPECT_EQ(list.knife_count, 1);
    ASSERT_EQ(list.user_count, 1);
    EXPECT_STREQ(list.user[0].name.data(), "Glue");
    EXPECT_STREQ(list.user[0].path.data(), ":L1O1");
    ASSERT_EQ(list.file_count, 2);
    ASSERT_EQ(list.files[0].count, 1);
    EXPECT_EQ(std::string(list.files[0].entries[1].name.data()), b_path + ": Print");
    EXPECT_STREQ(list.files[0].entries[1].section.data(), "O1");
    EXPECT_EQ(list.files[1].count, 0);
    EXPECT_STREQ(list.files[1].entries[0].name.data(), "NONE.KVD: Main design");

    // The open's code stands for a file that is not there.
    zlayerfile f{};
    design_file_overlay_names(&f, (dir_ + "/NONE.KVD").c_str());
    EXPECT_NE(code(), "      ");
    EXPECT_EQ(f.count, 0);
    msgcode_clear();

    // An empty "L1" counts no knives.
    zdoc_tag* saved = d_;
    section_delete_line(l1_, 100);
    section_delete_line(l1_, 200);
    section_delete_line(l1_, 201);
    layer_list_build(&list);
    EXPECT_EQ(list.knife_count, 0);
    d_ = saved;

    EXPECT_EQ(run("OVERLAYRD X"), "NOCREC");
}

TEST_F(LayerList, DesignFileOverlaysBeyondTheCountStayEmpty)
{
    design_file("C.KVD", {"One"});
    char old[4096] = "";
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    zlayerfile f{};
    // Entries left from an earlier file are cleared.
    std::snprintf(f.entries[2].name.data(), LAYER_TEXT, "stale");
    design_file_overlay_names(&f, "C.KVD");
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(f.count, 1);
    EXPECT_STREQ(f.entries[1].name.data(), "C.KVD: One");
    EXPECT_STREQ(f.entries[1].section.data(), "O1");
    EXPECT_STREQ(f.entries[2].name.data(), "");
}

// Names from outside are cut to their fields; a choice of more than 300
// layers is refused.
TEST_F(LayerList, LongNamesAreCutAndTooManyChoicesRefused)
{
    const std::string long_name(200, 'x');
    design_file("L.KVD", {long_name.c_str()});
    zlayerfile f{};
    design_file_overlay_names(&f, "L.KVD");
    ASSERT_EQ(f.count, 1);
    EXPECT_EQ(std::strlen(f.entries[1].name.data()), 131u);
    EXPECT_EQ(std::string(f.entries[1].name.data(), 7), "L.KVD: ");

    var_define(d_, "LR.");
    for (int k = 1; k <= 301; ++k) {
        const std::string rec = "LR.O" + std::to_string(k) + ".";
        var_define(d_, rec.c_str());
        var_set_real(d_, (rec + "ON").c_str(), 1);
        var_set_string(d_, (rec + "SEC$").c_str(), ":DIE:FIXED");
    }
    var_set_real(d_, "LR.NOVER", 301);
    var_set_real(d_, "LR.UPDATE", 1);
    EXPECT_EQ(run("OVERLAYRD LR."), "UILSPA");
    EXPECT_EQ(text("LR.IREFS$"), "<missing>");
}

}  // namespace
