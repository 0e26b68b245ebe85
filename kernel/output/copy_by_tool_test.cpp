// The copy by tool class through the output build: what reaches "STRIP" and
// "T" by rule type, section class and name; the texts by plot text option;
// one-up labels; and the annotation code of a sample tool map.

#include "kernel/output/copy_by_tool.h"

#include <cmath>
#include <cstring>

#include "KVDLib/outputs_options.h"
#include "kernel/draw/text_item.h"
#include "kernel/model/filter.h"
#include "kernel/output/output_section.h"
#include "kernel/output/output_test_fixture.h"

namespace {

class CopyByToolTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        d_->kind = DOC_DESIGN;
        view_ = doc_->GetZView();
        current_view_set(view_);
        filter_reset(&view_->filter);
        filter_init(&view_->filter);
        options_ = std::make_unique<KVDLib::COutputsOptions>(doc_.get(), KVDLib::CADOUTPUT_PLOT);
        options_->GetOuptutStrucuters(&process_, &sample_);
        process_->short_line_check = 0;
    }
    void TearDown() override
    {
        output_section_clear(d_);
        filter_reset(&view_->filter);
        current_view_set(nullptr);
        OutputTest::TearDown();
    }
    zitemtree* build(zsampleoptparams* sample = nullptr)
    {
        const ztransform_tag identity = xform_identity;
        zcodegroups groups{};
        output_section_build(0, nullptr, process_, sample, &identity, &groups, nullptr);
        codegroups_free(&groups);
        EXPECT_EQ(code(), "      ");
        zitemref ref{};
        return doc_path_resolve(d_, ":TEMPOUTPUT", &ref) ? ref.section : nullptr;
    }
    static zitemtree* child(zitemtree* section, const char* name)
    {
        for (const zitemtree* c : children(section))
            if (name_of(c) == name)
                return const_cast<zitemtree*>(c);
        return nullptr;
    }
    // Rule types of the items below the named child, in line order.
    static std::vector<int> types_in(zitemtree* section, const char* name)
    {
        std::vector<int> v;
        if (zitemtree* c = child(section, name))
            for (zitem* it : items_of(c))
                v.push_back(it->type);
        return v;
    }
    static zitem* text_item(const char* text, float x, float y, int type = 41)
    {
        const float size3[3] = {5.0f, 0.0f, 0.0f};
        const zcoord_tag pos{x, y};
        zitem* it = nullptr;
        item_new_text(nullptr, 0.0f, 1.0f, text, static_cast<int>(std::strlen(text)), &pos, size3,
                      static_cast<int16_t>(type), &it);
        return it;
    }
    void add(zitemtree* section, int line, zitem* it)
    {
        it->line = static_cast<int16_t>(line);
        itemtree_insert_item(d_, &it, section);
    }

    zview_tag* view_ = nullptr;
    std::unique_ptr<KVDLib::COutputsOptions> options_;
    zprocoptparams* process_ = nullptr;
    zsampleoptparams* sample_ = nullptr;
};

TEST_F(CopyByToolTest, LayersWithoutItemsGiveAnEmptyRoot)
{
    add_section(d_->root, "MAIN", 1000);
    zitemtree* out = build();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(listing(out), "");
    EXPECT_EQ(out->header->sclass, OUTPUT_SECTION_CLASS);
}

TEST_F(CopyByToolTest, RuleTypesAndSectionClassesDecideWhatIsKept)
{
    zitemtree* main = add_section(d_->root, "MAIN", 1000);
    add_line(d_, main, 100, 0, 0, 10, 0, 1);
    add_line(d_, main, 200, 0, 10, 10, 10, 273);        // never output
    add_line(d_, main, 300, 0, 20, 10, 20, 99);         // kept outside class 903
    add(main, 400, text_item("A", 0, 30, 99));          // a text of 99 never
    zitemtree* c903 = add_section(main, "C903", 500, 903);
    add_line(d_, c903, 100, 0, 40, 10, 40, 99);         // dropped inside 903
    add_line(d_, c903, 200, 0, 50, 10, 50, 2);
    zitemtree* c8 = add_section(main, "C8", 600, 8);
    add(c8, 100, text_item("B", 0, 60));                // annotation dropped in class 8
    add_line(d_, c8, 200, 0, 70, 10, 70, 1);            // line kept
    zitemtree* print = add_section(main, "PRINT", 700, 991);
    zitemtree* c12 = add_section(print, "C12", 100, 12);
    add(c12, 100, text_item("C", 0, 80));               // class 12 inside a print section: kept
    zitemtree* out = build();
    ASSERT_NE(out, nullptr);
    // The rule paths never write code 99; the run grouping of a sample output
    // shows the one from outside class 903.
    std::vector<int> strip = types_in(out, "STRIP");
    std::sort(strip.begin(), strip.end());
    EXPECT_EQ(strip, (std::vector<int>{1, 1, 2}));
    // One text ("C") in "T", of the output code.
    ASSERT_NE(child(out, "T"), nullptr);
    EXPECT_EQ(child(out, "T")->first, 200);
    int texts = 0;
    for (zitem* it : items_of(child(out, "T")))
        texts += it->kind == TPLOTTEXT ? 1 : 0;
    EXPECT_EQ(texts, 1);
    output_section_clear(d_);
    KVDLib::COutputsOptions sample_options(doc_.get(), KVDLib::CADOUTPUT_SAMPLE);
    zprocoptparams* process = nullptr;
    zsampleoptparams* sample = nullptr;
    sample_options.GetOuptutStrucuters(&process, &sample);
    process_ = process;
    process_->short_line_check = 0;
    out = build(sample);
    // The sample table's groups show the code-99 line from outside class 903
    // as a third knife cut.
    EXPECT_EQ(types_in(out, "SCUT"), (std::vector<int>{120, 120, 120}));
    EXPECT_EQ(types_in(out, "SCREASE"), (std::vector<int>{122}));
}

TEST_F(CopyByToolTest, APlacedDesignOfClassEightKeepsItsTextsWhenItIsNotFlattened)
{
    // Only a class-8 or class-12 section that is not a placed design drops
    // the annotations inside it: a one-up placed with class 8 keeps them.
    zdoc_tag* box = embed("BOX.KVD", 100.0f, 50.0f);
    zitemtree* s = section_find_child(box, box->root, "S");
    ASSERT_NE(s, nullptr);
    zitem* text = text_item("T", 10, 10);
    text->line = 500;
    itemtree_insert_item(box, &text, s);
    place("BOX.KVD", 100, 0, 0, 8);
    process_->flatten_layout = 0;
    zitemtree* out = build();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(child(out, "T"), nullptr) << listing(out);
    int texts = 0;
    for (zitem* it : items_of(child(out, "T")))
        texts += it->kind == TPLOTTEXT ? 1 : 0;
    EXPECT_EQ(texts, 1);
    // The placed design's four lines reach the paths all the same.
    EXPECT_EQ(types_in(out, "STRIP").size(), 4u);
}

TEST_F(CopyByToolTest, TheGuillotineFlagSkipsOneHalfOfGuillOnly)
{
    // Flag 2 passes over "UPPER" inside "GUILL"; "UPPER" outside it and
    // "LOWER" inside it are visited; flag 1 passes over "LOWER" instead.
    zitemtree* guill = add_section(d_->root, "GUILL", 1000);
    add_line(d_, add_section(guill, "UPPER", 100), 100, 0, 0, 10, 0, 1);
    add_line(d_, add_section(guill, "LOWER", 200), 100, 0, 10, 10, 10, 2);
    zitemtree* main = add_section(d_->root, "MAIN", 2000);
    add_line(d_, add_section(main, "UPPER", 100), 100, 0, 20, 10, 20, 5);
    for (const auto& row : {std::pair<int, std::vector<int>>{2, {2, 5}}, {1, {1, 5}}}) {
        process_->guillotine = row.first;
        zitemtree* out = build();
        ASSERT_NE(out, nullptr);
        std::vector<int> strip = types_in(out, "STRIP");
        std::sort(strip.begin(), strip.end());
        EXPECT_EQ(strip, row.second) << "flag " << row.first;
        output_section_clear(d_);
    }
}

TEST_F(CopyByToolTest, SampleToolMapEntriesGiveTheirRuleCodes)
{
    zitemtree* guill = add_section(d_->root, "GUILL", 1000);
    add_line(d_, add_section(guill, "UPPER", 100), 100, 0, 0, 10, 0, 1);
    add_line(d_, add_section(guill, "LOWER", 200), 100, 0, 10, 10, 10, 2);
    add_line(d_, add_section(d_->root, "UPPER", 2000), 100, 0, 20, 10, 20, 3);
    const struct {
        int flag;
        std::vector<int> types;
    } rows[] = {{0, {1, 2, 3}}, {1, {1, 3}}, {2, {2, 3}}};
    for (const auto& r : rows) {
        process_->guillotine = r.flag;
        zitemtree* out = build();
        ASSERT_NE(out, nullptr);
        std::vector<int> strip = types_in(out, "STRIP");
        std::sort(strip.begin(), strip.end());
        EXPECT_EQ(strip, r.types) << "flag " << r.flag;
        output_section_clear(d_);
    }
}

TEST_F(CopyByToolTest, CutsAreNumberedInListOrderAndAsPathsAfterARulePathSection)
{
    zitemtree* main = add_section(d_->root, "MAIN", 1000);
    add_line(d_, main, 100, 0, 0, 10, 0, 1);
    add_line(d_, main, 200, 50, 0, 60, 0, 1);
    zitemtree* out = build();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(listing(out), "STRIP@300");
    EXPECT_EQ(listing(child(out, "STRIP")), "G1@100 G2@200");
    output_section_clear(d_);
    add_line(d_, add_section(d_->root, "RULEPATH", 3000), 100, 0, 20, 10, 20, 1);
    out = build();
    EXPECT_EQ(listing(child(out, "STRIP")), "PATH1@100 PATH2@200 PATH3@300");
}

TEST_F(CopyByToolTest, TextsByPlotTextOption)
{
    zitemtree* main = add_section(d_->root, "MAIN", 1000);
    add(main, 100, text_item("HI", 0, 0));
    // Option 1: the text stays a text, in the default font, with the code.
    process_->plot_text = 1;
    zitemtree* out = build();
    ASSERT_NE(child(out, "T"), nullptr);
    std::vector<zitem*> t = items_of(child(out, "T"));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->kind, TPLOTTEXT);
    EXPECT_EQ(t[0]->type, OUTPUT_TEXT_CODE);
    output_section_clear(d_);
    // Option 2: its strokes, every one of the code.
    process_->plot_text = 2;
    out = build();
    ASSERT_NE(child(out, "T"), nullptr);
    t = items_of(child(out, "T"));
    ASSERT_FALSE(t.empty());
    for (zitem* it : t) {
        EXPECT_TRUE(item_is_curve(it));
        EXPECT_EQ(it->type, OUTPUT_TEXT_CODE);
    }
}

TEST_F(CopyByToolTest, SampleToolMapEntryThirteenGivesTheAnnotationCode)
{
    KVDLib::COutputsOptions sample_options(doc_.get(), KVDLib::CADOUTPUT_SAMPLE);
    zprocoptparams* process = nullptr;
    zsampleoptparams* sample = nullptr;
    sample_options.GetOuptutStrucuters(&process, &sample);
    ASSERT_NE(sample, nullptr);
    process_ = process;
    process_->short_line_check = 0;
    zitemtree* main = add_section(d_->root, "MAIN", 1000);
    add(main, 100, text_item("HI", 0, 0));
    sample->sample_text = 1;
    sample->tool_map[13] = 4;
    // A cut beside the text, so that the sample table makes its groups: the
    // text's strokes are the first pen's.
    add_line(d_, main, 200, 0, -10, 10, -10, 1);
    zitemtree* out = build(sample);
    ASSERT_NE(child(out, "SPEN1"), nullptr);
    for (zitem* it : items_of(child(out, "SPEN1")))
        EXPECT_EQ(it->type, 124);
    output_section_clear(d_);
    sample->tool_map[13] = 8;
    out = build(sample);
    EXPECT_EQ(child(out, "SPEN1"), nullptr);
    EXPECT_NE(child(out, "SCUT"), nullptr);
    EXPECT_EQ(sample_tool_rule_code(0), 2);
    EXPECT_EQ(sample_tool_rule_code(11), 215);
    EXPECT_EQ(sample_tool_rule_code(5), 125);
}

TEST_F(CopyByToolTest, AOneUpLabelIsSizedByTheLinesOfTheOneUpOnly)
{
    // The one-up's box is the extent of its lines and beziers: a text lying
    // right of the 100-wide box does not widen it. 9 characters: 100 / 10 / 0.7.
    d_->kind = DOC_LAYOUT;
    zdoc_tag* box = embed("ABCDEFGHI.KVD", 100.0f, 50.0f);
    zitem* text = text_item("FAR", 150, 10);
    text->line = 500;
    itemtree_insert_item(box, &text, section_find_child(box, box->root, "S"));
    place("ABCDEFGHI.KVD", 100, 0, 0);
    zitem* placed = item_new_section();
    placed->line = 100;
    placed->sclass = 1;
    std::snprintf(item_as_section(placed)->path, section_path_len, "%s", "ABCDEFGHI.KVD");
    zitem* labels = nullptr;
    const zlabelopts opts{25.4f, 0, 0.26f};
    oneup_label_add(d_, placed, 1, &opts, &labels);
    ASSERT_NE(labels, nullptr);
    const zplottext* t = item_as_text(labels);
    EXPECT_NEAR(t->size, 14.2857f, 1e-3f);
    EXPECT_NEAR(t->pos.x, 50.0f - 9.6f * 0.35f * t->size, 1e-3f);
    itemlist_free(&labels);
    item_free(&placed);
}

TEST_F(CopyByToolTest, AOneUpLabelIsSizedByItsNameAndTheBoxWidth)
{
    d_->kind = DOC_LAYOUT;
    embed("ABCDEFGHI.KVD", 100.0f, 50.0f);
    place("ABCDEFGHI.KVD", 100, 0, 0);
    zitem* placed = item_new_section();
    placed->line = 100;
    placed->sclass = 1;
    zitem* labels = nullptr;
    const zlabelopts opts{25.4f, 0, 0.26f};
    // A design that is not open: no label.
    std::snprintf(item_as_section(placed)->path, section_path_len, "%s", "NONE.KVD");
    oneup_label_add(d_, placed, 1, &opts, &labels);
    EXPECT_EQ(labels, nullptr);
    // A nine-character name on a 100-wide one-up: 100 / 10 / 0.7, centred.
    std::snprintf(item_as_section(placed)->path, section_path_len, "%s", "ABCDEFGHI.KVD");
    oneup_label_add(d_, placed, 1, &opts, &labels);
    ASSERT_NE(labels, nullptr);
    const zplottext* t = item_as_text(labels);
    EXPECT_NEAR(t->size, 14.2857f, 1e-3f);
    EXPECT_NEAR(t->pos.x, 50.0f - 9.6f * 0.35f * t->size, 1e-3f);
    EXPECT_NEAR(t->pos.y, 25.0f - 0.5f * t->size, 1e-3f);
    itemlist_free(&labels);
    // The cap.
    const zlabelopts small{10.0f, 0, 0.26f};
    oneup_label_add(d_, placed, 1, &small, &labels);
    ASSERT_NE(labels, nullptr);
    EXPECT_FLOAT_EQ(item_as_text(labels)->size, 10.0f);
    itemlist_free(&labels);
    item_free(&placed);
}

}  // namespace
