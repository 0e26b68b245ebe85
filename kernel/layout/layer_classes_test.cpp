// Tests of the manufacturing layer classes: classes of sections in a layout
// and a design, layer locks, the class and section criteria of plotting
// filters, and the destinations of imported layer codes with the sections
// and layers they make.

#include "kernel/layout/layer_classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {

using namespace KVDLib;

// A new design ("S" at 100); the tests that need a layout switch its kind.
class LayerClasses : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_.reset(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        d_ = doc_->GetZDoc();
        kind_ = d_->kind;
        msgcode_clear();
    }
    void TearDown() override { d_->kind = kind_; }

    zitemtree* section(zitemtree* parent, const char* name, int line, int cls = 0)
    {
        zitemtree* s = itemtree_node_new();
        section_name_insert(s, name, line, parent);
        s->header->sclass = static_cast<int16_t>(cls);
        return s;
    }
    // The class of a section below the root, taken afresh by name.
    int class_of(const char* name)
    {
        return section_layer_class(d_, top_section_named(d_->root, name));
    }
    std::string text(const char* name)
    {
        char t[4097] = "";
        var_get_string(d_, name, t);
        msgcode_clear();
        return t;
    }
    std::string code_path(const char* code, bool layout, const char* layer = "", int format = 0,
                          bool no_default = false, bool no_number = false)
    {
        char path[LAYER_PATH_LEN];
        not_placed_ = false;
        if (!layer_code_section_path(d_, d_->root, format, layout, code, layer, no_default, no_number, path,
                                     &not_placed_))
            return "-";
        return path;
    }

    CCadApp app_;
    std::unique_ptr<CCadDoc> doc_;
    zdoc_tag* d_ = nullptr;
    int32_t kind_ = 0;
    bool not_placed_ = false;
};

TEST_F(LayerClasses, ClassTableAndClassesOfSections)
{
    char name[32];
    mfg_layer_class_name(d_, 5, name);
    EXPECT_STREQ(name, "Lower stripping board");
    mfg_layer_class_name(d_, 22, name);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(mfg_layer_section_name(20), "BLKPUSHER");
    EXPECT_EQ(mfg_layer_section_name(22), nullptr);
    char sect[LAYER_NAME_LEN];
    EXPECT_EQ(mfg_layer_section_copy(nullptr, 1, sect), 0);
    EXPECT_EQ(mfg_layer_section_copy(d_, 13, sect), 1);
    EXPECT_STREQ(sect, "RULEPATH");
    EXPECT_EQ(mfg_layer_class_count(), 22);
    layout_overlay_section_name(12, sect);
    EXPECT_STREQ(sect, "L1O12     ");

    d_->kind = DOC_LAYOUT;
    section(d_->root, "L1", 1000);
    section(d_->root, "FSTRIP", 1100);
    section(d_->root, "L1O12", 1200);
    section(d_->root, "L1O101", 1300);
    section(d_->root, "BLKPUSHER", 1400);
    section(d_->root, "OTHER", 1500);
    // Nodes are taken afresh by name: an insert may hand a node's place to a copy.
    zitemtree* inner = section(top_section_named(d_->root, "FSTRIP"), "GEOM", 100);
    EXPECT_EQ(section_layer_class(d_, inner), 5);   // through its top-level section
    EXPECT_EQ(class_of("FSTRIP"), 5);
    EXPECT_EQ(class_of("L1"), 0);
    EXPECT_EQ(class_of("L1O12"), 33);
    EXPECT_EQ(class_of("L1O101"), -1);
    EXPECT_EQ(class_of("BLKPUSHER"), 20);
    EXPECT_EQ(class_of("OTHER"), -1);

    d_->kind = kind_;
    section(d_->root, "O7", 1600);
    EXPECT_EQ(class_of("O7"), 7);
    EXPECT_EQ(class_of("S"), 0);
    EXPECT_EQ(class_of("FSTRIP"), 0);
}

TEST_F(LayerClasses, LayerLocksFromTheStateText)
{
    d_->layer_locks.fill(1);
    var_define(d_, "STATE.");
    var_define(d_, "STATE.OVSLK$");
    var_set_string(d_, "STATE.OVSLK$", "DIE STRIP 3 FOO 101 ABCDEFGHIJKL 0");
    layer_locks_load(d_, true);
    std::vector<int> locked;
    for (int i = 0; i < DOC_LAYER_LOCKS; ++i)
        if (d_->layer_locks[static_cast<size_t>(i)])
            locked.push_back(i);
    EXPECT_EQ(locked, (std::vector<int>{2, 3, 24}));

    var_set_string(d_, "STATE.OVSLK$", "0 5 100 101 -1 7x");
    layer_locks_load(d_, false);
    locked.clear();
    for (int i = 0; i < DOC_LAYER_LOCKS; ++i)
        if (d_->layer_locks[static_cast<size_t>(i)])
            locked.push_back(i);
    EXPECT_EQ(locked, (std::vector<int>{0, 5, 100}));

    var_delete(d_, "STATE.OVSLK$");
    msgcode_clear();
    layer_locks_load(d_, false);
    EXPECT_EQ(d_->layer_locks[5], 0);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(LayerClasses, PlottedSectionsOfAFilter)
{
    section(d_->root, "O1", 200);
    section(d_->root, "O2", 300);
    section(d_->root, "FAR", 15000);
    zseldata f;
    filter_init(&f);
    char names[LAYER_TEXT_LEN], numbers[LAYER_TEXT_LEN];
    filter_sections_text(d_, &f, names, numbers);
    EXPECT_STREQ(names, "S O1 O2");
    EXPECT_STREQ(numbers, "1,2,3");

    current_doc_set(d_);
    const char* paths[] = {":S", ":O1", ":NONE", ":O2"};
    const uint8_t pick[] = {1, 0, 1, 1};
    filter_sections_select(&f, paths, pick, 4);
    uint8_t flags[4] = {9, 9, 9, 9};
    filter_sections_plotted(&f, paths, flags, 4);
    EXPECT_EQ(std::vector<int>(flags, flags + 4), (std::vector<int>{1, 0, 0, 1}));
    filter_sections_text(d_, &f, names, numbers);
    EXPECT_STREQ(names, "S O2");
    EXPECT_STREQ(numbers, "1,3");
    // Nothing flagged: no line criterion is left.
    const uint8_t none[] = {0, 0, 0, 0};
    filter_sections_select(&f, paths, none, 4);
    EXPECT_EQ(filter_find_key(&f, CK_LINES), nullptr);
    // A filter without a line criterion plots every section, a missing one
    // (line -1) included, as the text of its sections lists them all.
    filter_sections_plotted(&f, paths, flags, 4);
    EXPECT_EQ(std::vector<int>(flags, flags + 4), (std::vector<int>{1, 1, 1, 1}));
    current_doc_set(nullptr);
    filter_reset(&f);

    int16_t lines[OVERLAY_LINES_LEN] = {};
    section(d_->root, "O150", 400);   // past the map: ignored
    overlay_lines_map(d_, lines);
    EXPECT_EQ(lines[0], 100);
    EXPECT_EQ(lines[1], 200);
    EXPECT_EQ(lines[2], 300);
    EXPECT_EQ(lines[3], 0);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(LayerClasses, LayoutCodes)
{
    d_->kind = DOC_LAYOUT;
    section(d_->root, "L1", 110);
    EXPECT_EQ(code_path("FS", true), "FSTRIP:GEOM:U1");
    EXPECT_EQ(code_path("RP", true), "RULEPATH:RULE");
    EXPECT_EQ(code_path("7", true), "DIE:GEOM:U1");
    EXPECT_EQ(code_path("7", true, "", 0, false, true), "-");   // no numbers
    EXPECT_EQ(code_path(":A:B", true), ":A:B:U1");
    EXPECT_EQ(code_path("ZZ", true), "-");
    EXPECT_EQ(code_path("", true), "-");

    // Code 5: a user layer of class 5, found again the next time.
    EXPECT_EQ(code_path("5", true), "L1O1:U1");
    zitemtree* layer = top_section_named(d_->root, "L1O1");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->header->sclass, 5);
    EXPECT_EQ(layer->first, 210);
    EXPECT_EQ(text("OLAY.SHT1.O1.NAME$"), "5");
    EXPECT_EQ(code_path("5", true), "L1O1:U1");
    // A named layer, and a format-11 rule range.
    EXPECT_EQ(code_path("NM", true, "Glue"), "L1O2:U1");
    EXPECT_EQ(code_path("NL", true, "Glue"), "L1O2:U1");
    EXPECT_EQ(code_path("NL", true, "Glue", 0, false, true), "-");
    EXPECT_EQ(code_path("D4", true, "", 11), "L1O3:U1");
    EXPECT_EQ(text("OLAY.SHT1.O3.NAME$"), "DDES3 400-499");
    float n = 0.0f;
    var_get_real(d_, "OLAY.SHT1.N", &n);
    EXPECT_EQ(n, 3.0f);
    char name[4097];
    EXPECT_EQ(mfg_user_layer_name(d_, 1, name), 1);
    EXPECT_STREQ(name, "Glue");
    char path[LAYER_PATH_LEN];
    EXPECT_EQ(mfg_user_layer_path(d_, 2, path), 1);
    EXPECT_STREQ(path, ":L1O3");
    EXPECT_EQ(mfg_user_layer_path(d_, 3, path), 0);

    // The destination node is made with its path; "U1" lies at 15000.
    bool not_placed = false;
    zitemtree* dest = layer_code_destination(d_, d_->root, 0, true, "FS", "", false, false, &not_placed);
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->first, 15000);
    zitemtree* fstrip = top_section_named(d_->root, "FSTRIP");
    ASSERT_NE(fstrip, nullptr);
    EXPECT_EQ(section_layer_class(d_, dest), 5);
    EXPECT_EQ(layer_code_destination(d_, d_->root, 0, true, "FS", "", false, false, &not_placed), dest);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(LayerClasses, DesignCodes)
{
    EXPECT_EQ(code_path("3", false), "O1:U1");
    zitemtree* o1 = top_section_named(d_->root, "O1");
    ASSERT_NE(o1, nullptr);
    EXPECT_EQ(o1->first, 200);
    EXPECT_EQ(o1->header->sclass, 3);
    EXPECT_EQ(text("O1N$"), "3");
    EXPECT_EQ(code_path("3", false), "O1:U1");
    EXPECT_EQ(code_path("D4", false, "", 11), "O2:U1");
    EXPECT_EQ(text("O2N$"), "DDES3 400-499");
    EXPECT_EQ(code_path("D0", false, "", 11), "O3:U1");
    EXPECT_EQ(text("O3N$"), "DDES3 00-99");
    EXPECT_EQ(code_path("D12", false, "", 11), "-");
    EXPECT_EQ(code_path("-4", false, "Cut"), "O4:U1");   // by name, class 4
    EXPECT_EQ(code_path("NL", false, "Cut"), "O4:U1");
    EXPECT_EQ(code_path("0", false), "S:U:U1");
    EXPECT_EQ(code_path("XX", false, "", 0, true), "-");
    EXPECT_FALSE(not_placed_);
    // The default goes to class 1: the first overlay of that class, the one
    // the rule range made.
    EXPECT_EQ(code_path("XX", false), "O2:U1");

    // With 99 overlays nothing more is made: the code is not placed.
    var_set_real(d_, "ZNOL", 99.0f);
    EXPECT_EQ(code_path("NL", false, "New"), "-");
    EXPECT_TRUE(not_placed_);
    // The default code, once no overlay of class 1 is left to take it: its
    // overlay cannot be made either.
    for (const char* name : {"O2", "O3"}) {
        zitemtree* o = top_section_named(d_->root, name);
        ASSERT_NE(o, nullptr);
        o->header->sclass = 5;
    }
    EXPECT_EQ(code_path("XX", false), "-");
    EXPECT_TRUE(not_placed_);
    EXPECT_EQ(top_section_named(d_->root, "O100"), nullptr);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(LayerClasses, SectionPathsAreMadePartByPart)
{
    zitemref ref;
    ASSERT_TRUE(section_path_create(d_, d_->root, "A:U1", false, 0, 0, &ref));
    zitemtree* a = top_section_named(d_->root, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->first, 200);
    EXPECT_EQ(ref.section->first, 15000);
    EXPECT_EQ(section_path_create_at(d_, d_->root, "A:U1", 0), ref.section);   // found, not made again
    zitemtree* b = section_path_create_at(d_, d_->root, "A:B", 700);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->first, 700);
    ASSERT_TRUE(section_path_create(d_, d_->root, "A:KNIFE1", true, 900, 0, &ref));
    EXPECT_EQ(ref.section->first, 900);
    EXPECT_EQ(section_path_create_at(d_, d_->root, "A:NAMETOOLONG", 0), nullptr);
    EXPECT_TRUE(msgcode_ok());
}

} // namespace
