// The output section's frame: the clear frees the temporary documents of a
// build and resets the output overrides, a scan first makes the section
// empty, and a build for side 1 of a design whose "SIDE" is 1 is mirrored.

#include "kernel/output/output_section.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "KVDLib/outputs_options.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/textchain.h"
#include "kernel/draw/text_item.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/output/output_test_fixture.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

class OutputSectionTest : public OutputTest {
protected:
    zitemtree* out()
    {
        zitemref ref{};
        return doc_path_resolve(d_, ":TEMPOUTPUT", &ref) ? ref.section : nullptr;
    }
    static bool chained(zdoc_tag* head, zdoc_tag* doc)
    {
        for (zdoc_tag* d = head->next; d != nullptr; d = d->next)
            if (d == doc)
                return true;
        return false;
    }
};

TEST_F(OutputSectionTest, TheClearFreesTheTemporaryDocumentsAndResetsTheOverrides)
{
    zdoc_tag* kept = embed("KEPT.KVD");
    zdoc_tag* temp = embed("TEMP.KVD");
    ASSERT_TRUE(kept != nullptr && temp != nullptr);
    temp->kind = OUTPUT_DOC_KIND;
    zitemref ref{};
    ASSERT_TRUE(output_section_ensure(d_, &ref));
    zstate->outsec.words[OUTSEC_FORCED_SIDE] = 1;
    zstate->outsec.words[OUTSEC_GRAIN_SWAP] = 1;
    output_section_clear(d_);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(out(), nullptr);
    EXPECT_TRUE(chained(d_, kept));
    EXPECT_FALSE(chained(d_, temp));
    EXPECT_EQ(zstate->outsec.words[OUTSEC_FORCED_SIDE], 0);
    EXPECT_EQ(zstate->outsec.words[OUTSEC_GRAIN_SWAP], 0);
    // Nothing to remove: no code, and the output variables still go.
    for (const char* rec : {"OUTPT.", "OUTCM."})
        var_define(d_, rec);
    var_set_real(d_, "OUTPT.A", 1.0f);
    var_set_real(d_, "OUTCM.B", 2.0f);
    EXPECT_TRUE(var_exists(d_, "OUTPT.A"));
    output_section_clear(d_);
    EXPECT_EQ(code(), "      ");
    EXPECT_FALSE(var_exists(d_, "OUTPT.A"));
    EXPECT_FALSE(var_exists(d_, "OUTCM.B"));
    msgcode_clear();
}

TEST_F(OutputSectionTest, AScanFirstMakesItEmpty)
{
    zitemref ref{};
    ASSERT_TRUE(output_section_ensure(d_, &ref));
    ASSERT_NE(out(), nullptr);
    EXPECT_EQ(out()->header->sclass, OUTPUT_SECTION_CLASS);
    EXPECT_EQ(out()->first, OUTPUT_SECTION_LINE);
    EXPECT_TRUE(itemtree_is_empty(out()));
}

TEST_F(OutputSectionTest, SideOneOfADesignWithSideOneIsMirrored)
{
    zitemtree* die = add_section(d_->root, "MYDIE", 5000);
    add_line(d_, die, 100, 2, 0, 10, 0, 1);
    KVDLib::COutputsOptions options(doc_.get(), KVDLib::CADOUTPUT_PLOT);
    zprocoptparams* process = nullptr;
    zsampleoptparams* sample = nullptr;
    options.GetOuptutStrucuters(&process, &sample);
    process->die_split_count = 1;
    std::snprintf(process->die_section_path, sizeof process->die_section_path, ":MYDIE");
    for (float side : {1.0f, -1.0f}) {
        var_set_real(d_, "SIDE", side);
        doc_->MakeOutputSection(nullptr, 1, &options);
        ASSERT_NE(out(), nullptr);
        zitemtree* g1 = section_find_child(d_, section_find_child(d_, out(), "DIE"), "G1");
        ASSERT_NE(g1, nullptr);
        const zcoord_tag s = item_start_point_val(items_of(g1).front());
        EXPECT_FLOAT_EQ(s.x, side == 1.0f ? -2.0f : 2.0f);
    }
}

// A design with a cut across a crease with a cutback ("S"), a blanker grid
// cell, a rubber piece and its layout copy, all chosen by the view.
class OutputExtraSectionsTest : public OutputSectionTest {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        OutputSectionTest::SetUp();
        d_->kind = DOC_DESIGN;
        zitemtree* die = add_section(d_->root, "S", 29000);
        zitem* crease = line_item(100, 0, 0, 40, 0, 2);
        crease->pointage = 2;
        zbridgework w{};
        w.kind = 3;
        w.per_width = 1;
        w.values[0] = 0.5f;
        w.value_widths[0] = 1.0f;
        w.value_count = 1;
        bridge_pattern_intern(&w, crease);
        itemtree_insert_item(d_, &crease, die);
        add_line(d_, die, 200, 0, -10, 0, 10, 1);

        zitemtree* grid = add_section(add_section(d_->root, "BLKFRAME", 3000), "GRID", 100);
        square(add_section(grid, "N1", 100), 20, 20);
        square(add_section(add_section(add_section(d_->root, "RUBBER", 1000), "RT1", 100), "R1N1", 100), 80, 20);
        square(add_section(add_section(add_section(d_->root, "RLAYOUT", 1100), "S1RT1", 100), "R1N1", 100), 80, 20);
        for (int line : {29000, 3000, 1000, 1100})
            filter_add_value(CK_LINES, static_cast<int16_t>(line), &doc_->GetZView()->filter);

        options_ = std::make_unique<KVDLib::COutputsOptions>(doc_.get(), KVDLib::CADOUTPUT_PLOT);
        zsampleoptparams* sample = nullptr;
        options_->GetOuptutStrucuters(&process_, &sample);
        process_->plot_text = 3;
        process_->blanker_numbers = 0;
        process_->rubber_fills = 0;
        process_->rubber_labels = 0;
        process_->output_switches = 0;
    }
    void TearDown() override
    {
        output_section_clear(d_);
        options_.reset();
        OutputSectionTest::TearDown();
    }
    void square(zitemtree* s, float w, float h)
    {
        add_line(d_, s, 100, 0, 0, w, 0, 220);
        add_line(d_, s, 200, w, 0, w, h, 220);
        add_line(d_, s, 300, w, h, 0, h, 220);
        add_line(d_, s, 400, 0, h, 0, 0, 220);
    }
    // The extra sections of the built output, "NAME@line" in line order.
    std::string extras()
    {
        doc_->MakeOutputSection(nullptr, 1, options_.get());
        EXPECT_EQ(code(), "      ");
        std::string s;
        if (out() == nullptr)
            return "no output";
        for (const zitemtree* c : children(out())) {
            const std::string name = name_of(c);
            if (name == "T" || name == "STRIP")
                continue;
            s += (s.empty() ? "" : " ") + name + "@" + std::to_string(c->first);
        }
        return s;
    }
    std::unique_ptr<KVDLib::COutputsOptions> options_;
    zprocoptparams* process_ = nullptr;
};

TEST_F(OutputExtraSectionsTest, EachSwitchMakesItsSectionAtItsLine)
{
    EXPECT_EQ(extras(), "");
    struct Case {
        uint8_t blanker, fills, labels;
        uint32_t switches;
        const char* sections;
    };
    const Case cases[] = {
        {1, 0, 0, 0, "BARID@710"},
        {0, 0, 0, 0x800 | 0x200 | 0x1000 | 0x2000 | 0x4000 | 0x8000, "CCANN@1"},
        {0, 1, 0, 0, "RUBFILL@10 RLFILL@20"},
        {0, 0, 1, 0, "RUBELN@710 RLELN@720"},
        {0, 0, 0, 0x200, ""},   // the annotation is not asked for
        // Blanker numbers and rubber labels both want 710: the annotation
        // follows the numbers and the labels take the next free line.
        {1, 1, 1, 0x800 | 0x200 | 0x1000 | 0x2000 | 0x4000 | 0x8000,
         "RUBFILL@10 RLFILL@20 BARID@710 CCANN@711 RUBELN@712 RLELN@720"},
        {1, 0, 1, 0, "BARID@710 RUBELN@711 RLELN@720"},
    };
    for (const Case& c : cases) {
        process_->blanker_numbers = c.blanker;
        process_->rubber_fills = c.fills;
        process_->rubber_labels = c.labels;
        process_->output_switches = c.switches;
        EXPECT_EQ(extras(), c.sections) << int(c.blanker) << int(c.fills) << int(c.labels) << " " << c.switches;
    }
}

TEST_F(OutputExtraSectionsTest, OnlyTheSectionsTheViewChoosesGetTheirOutputs)
{
    process_->blanker_numbers = 1;
    process_->rubber_fills = 1;
    process_->rubber_labels = 1;
    zseldata* view = &doc_->GetZView()->filter;
    filter_remove_value(CK_LINES, 1100, view);
    filter_remove_value(CK_LINES, 3000, view);
    EXPECT_EQ(extras(), "RUBFILL@10 RUBELN@710");
    // Without "RUBBER" only the layout's outputs; a chosen "DIE" brings
    // back the labels of the pieces on the die.
    filter_remove_value(CK_LINES, 1000, view);
    filter_add_value(CK_LINES, 1100, view);
    EXPECT_EQ(extras(), "RLFILL@20 RLELN@720");
    add_line(d_, add_section(d_->root, "DIE", 2000), 100, 0, 50, 10, 50, 1);
    filter_add_value(CK_LINES, 2000, view);
    EXPECT_EQ(extras(), "RLFILL@20 RUBELN@710 RLELN@720");
}

// One-up labels: a 9-letter name on a 100 wide one-up is 100 / 10 / 0.7 =
// 14.2857 high and starts (9 + 0.6) x 0.35 x 14.2857 = 48 left of the box
// centre and half its height below it; a 3-letter name is capped at 25.4.
// A flattened design is made once for its two placements; a placement of a
// design that is not open gets no label and leaves no code.
TEST_F(OutputSectionTest, OneUpLabelsAreSizedByTheNameAndTheBoxWidth)
{
    embed("BOXDESIGN.KVD");
    embed("BOX.MFG");
    place("BOXDESIGN.KVD", 100, 1000, 0);
    place("BOX.MFG", 200, 0, 500);
    place("BOXDESIGN.KVD", 300, 2000, 0);
    place("MISSING.KVD", 400, 3000, 0);
    filter_add_value(CK_LINES, 100, &doc_->GetZView()->filter);
    KVDLib::COutputsOptions options(doc_.get(), KVDLib::CADOUTPUT_PLOT);
    zprocoptparams* process = nullptr;
    zsampleoptparams* sample = nullptr;
    options.GetOuptutStrucuters(&process, &sample);
    process->oneup_label_mode = 1;
    struct Label {
        const char* text;
        float x, y, h;
    };
    const Label expected[] = {{"BOXDESIGN", 1002.0f, 17.857143f, 14.285714f},
                              {"BOX", 17.996f, 512.3f, 25.4f},
                              {"BOXDESIGN", 2002.0f, 17.857143f, 14.285714f}};
    for (int flatten : {0, 1}) {
        process->flatten_layout = flatten;
        doc_->MakeOutputSection(nullptr, 1, &options);
        EXPECT_EQ(code(), "      ");
        ASSERT_NE(out(), nullptr);
        zitemtree* t = section_find_child(d_, out(), "T");
        ASSERT_NE(t, nullptr);
        const std::vector<zitem*> labels = items_of(t);
        ASSERT_EQ(labels.size(), 3u) << flatten;
        for (size_t i = 0; i < labels.size(); ++i) {
            ASSERT_EQ(labels[i]->kind, TPLOTTEXT);
            char text[16] = {0};
            int16_t n = 0;
            textblk_get_max(item_as_text(labels[i])->text, text, 15, &n);
            EXPECT_STREQ(text, expected[i].text);
            EXPECT_NEAR(item_as_text(labels[i])->pos.x, expected[i].x, 1e-3) << i;
            EXPECT_NEAR(item_as_text(labels[i])->pos.y, expected[i].y, 1e-3) << i;
            EXPECT_NEAR(item_as_text(labels[i])->size, expected[i].h, 1e-4) << i;
        }
        int flattened = 0;
        for (zdoc_tag* d = d_->next; d != nullptr; d = d->next)
            if (d->kind == OUTPUT_DOC_KIND) {
                ++flattened;
                EXPECT_EQ(d->use_count, std::string(d->name).rfind("BOXDESIGN", 0) == 0 ? 2 : 1) << d->name;
            }
        EXPECT_EQ(flattened, flatten != 0 ? 2 : 0);
        output_section_clear(d_);
    }
}

// The copy by tool class keeps lines up to rule type 272 and drops type 99
// only inside a class-903 section; texts of type 99 always go, and texts of
// a class-8 or -12 section go unless a print section (here class 991) holds
// that section. With guillotine flag 2 the "UPPER" half of "GUILL" is not
// visited, with 1 the "LOWER" half; an "UPPER" outside "GUILL" always is.
class OutputCopyWalkTest : public OutputExtraSectionsTest {
protected:
    void text(zitemtree* s, int line, const char* t, int type, float y)
    {
        const zcoord_tag pos{0, y};
        const float size3[3] = {2.5f, 0, 0};
        zitem* it = nullptr;
        item_new_text(nullptr, 0, 1, t, static_cast<int>(std::strlen(t)), &pos, size3, 1, &it);
        ASSERT_NE(it, nullptr);
        it->line = static_cast<int16_t>(line);
        it->type = static_cast<int16_t>(type);
        itemtree_insert_item(d_, &it, s);
    }
    // The texts of "T" and the heights (y) of the lines of "STRIP" above 90.
    std::pair<std::string, std::string> walked()
    {
        doc_->MakeOutputSection(nullptr, 1, options_.get());
        EXPECT_EQ(code(), "      ");
        std::string texts, lines;
        if (out() == nullptr)
            return {"no output", ""};
        for (const zitemtree* c : children(out())) {
            for (zitem* it : items_of(const_cast<zitemtree*>(c))) {
                if (name_of(c) == "T" && it->kind == TPLOTTEXT) {
                    char t[16] = {0};
                    int16_t n = 0;
                    textblk_get_max(item_as_text(it)->text, t, 15, &n);
                    texts += std::string(texts.empty() ? "" : " ") + t;
                } else if (name_of(c) == "STRIP" && it->kind == TLINE && item_as_line(it)->seg.start.y > 90) {
                    lines += (lines.empty() ? "" : " ") + std::to_string(it->type) + "@" +
                             std::to_string(static_cast<int>(item_as_line(it)->seg.start.y));
                }
            }
        }
        return {texts, lines};
    }
};

TEST_F(OutputCopyWalkTest, RuleTypesClassesAndGuillotineHalvesDecideWhatIsKept)
{
    zitemtree* m = add_section(d_->root, "M", 20000);
    filter_add_value(CK_LINES, 20000, &doc_->GetZView()->filter);
    add_line(d_, m, 100, 0, 100, 40, 100, 1);
    add_line(d_, m, 200, 0, 110, 40, 110, 273);
    add_line(d_, m, 300, 0, 120, 40, 120, 272);
    zitemtree* c903 = add_section(m, "X", 400, 903);
    add_line(d_, c903, 100, 0, 130, 40, 130, 99);
    add_line(d_, c903, 200, 0, 140, 40, 140, 5);
    zitemtree* c8 = add_section(m, "C8", 500, 8);
    text(c8, 100, "AB", 1, 150);
    add_line(d_, c8, 200, 0, 150, 40, 150, 1);
    zitemtree* print = add_section(m, "P", 600, 991);
    text(print, 100, "MN", 1, 160);
    text(add_section(print, "C12", 200, 12), 100, "ST", 1, 165);
    text(add_section(add_section(m, "C8O", 650, 8), "P9", 100, 991), 100, "UV", 1, 170);
    text(m, 700, "EF", 99, 175);
    text(m, 800, "GH", 1, 180);
    zitemtree* guill = add_section(m, "GUILL", 900);
    add_line(d_, add_section(guill, "UPPER", 100), 100, 0, 190, 40, 190, 1);
    add_line(d_, add_section(guill, "LOWER", 200), 100, 0, 200, 40, 200, 1);
    add_line(d_, add_section(m, "UPPER", 1000), 100, 0, 210, 40, 210, 1);
    text(add_section(m, "Q", 1100, 1000), 100, "IJ", 1, 220);   // class 1000 without a stroke: no print section

    const std::string texts = "MN ST GH IJ";
    const std::string common = "1@100 272@120 5@140 1@150";
    struct Case {
        int guillotine;
        const char* guill_lines;
    };
    for (const Case& c : {Case{2, "1@200 1@210"}, Case{1, "1@190 1@210"}, Case{0, "1@190 1@200 1@210"}}) {
        process_->guillotine = c.guillotine;
        const auto seen = walked();
        EXPECT_EQ(seen.first, texts) << c.guillotine;
        EXPECT_EQ(seen.second, common + " " + c.guill_lines) << c.guillotine;
    }
}

}  // namespace
