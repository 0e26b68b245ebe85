// Tests of the fold set-up of a flat design: board values and surface
// colours, the preparation's sorting of creases and special rules and its
// recentring, the outline loops with their gap joins and regions, the design
// numbers the labels give them, and whole conversions with their statuses
// and problem lines mapped back onto the flat design.

#include "kernel/fold3d/fold_setup.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/fold3d/board_colours.h"
#include "kernel/fold3d/fold_end_split.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_prepare.h"
#include "kernel/fold3d/prepare_sections.h"
#include "kernel/fold/crease_cleanup.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/contour/contour.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/fold_regions.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_files.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/ruletypes/colour_table.h"

namespace {

class FoldSetupTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        flat_ = doc_new();
        flat_->unit = 1.0f;
        flat_->open = 1;
        flat_->in_use = 1;
        flat_->root = section_node_new("");
        sec_ = section_(flat_->root, "S", 100);
        current_doc_set(doc_);
    }
    void TearDown() override
    {
        itemlist_free(&problems_);
        itemlist_free(&second_);
        itemlist_free(&third_);
        fold_regions_free(&regions_);
        itemtree_free(&work_);
        doc_free(flat_);
        Fold3dTest::TearDown();
    }
    zitemtree* section_(zitemtree* parent, const char* name, int line, int cls = 0)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        return n;
    }
    // Adds a line to section S at the next line number and returns that number.
    int add(float x0, float y0, float x1, float y1, int type = 1)
    {
        zitem* it = line_item(x0, y0, x1, y1, type);
        it->line = static_cast<int16_t>(next_line_);
        next_line_ += 100;
        itemtree_insert_item(flat_, &it, sec_);
        return next_line_ - 100;
    }
    // A w x h rectangle of cut lines at (x, y), a gap of `gap` cut out of its
    // top side at its middle.
    void box(float x, float y, float w, float h, float gap = 0)
    {
        add(x, y, x + w, y);
        add(x + w, y, x + w, y + h);
        if (gap > 0) {
            add(x + w, y + h, x + w / 2 + gap / 2, y + h);
            add(x + w / 2 - gap / 2, y + h, x, y + h);
        } else {
            add(x + w, y + h, x, y + h);
        }
        add(x, y + h, x, y);
    }
    static std::string label(int line)
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "(S,%4.2f)", line / 100.0);
        return buf;
    }
    void records_define(const std::string& n)
    {
        for (size_t p = n.find('.'); p != std::string::npos; p = n.find('.', p + 1))
            var_define(flat_, n.substr(0, p + 1).c_str());
        msgcode_clear();
    }
    void real(const std::string& n, float v)
    {
        records_define(n);
        ASSERT_NE(var_set_real(flat_, n.c_str(), v), 0) << n;
    }
    void text(const std::string& n, const std::string& v)
    {
        records_define(n);
        ASSERT_NE(var_set_string(flat_, n.c_str(), v.c_str()), 0) << n;
    }

    zitemtree* prepare(bool collect = false)
    {
        work_ = fold_prepare_design(flat_, doc_, 1, nullptr, xform_identity, collect, &problems_, &shift_);
        return work_;
    }
    zfoldregion* regions(int32_t mode = 0, const zgaprec* gap = nullptr)
    {
        status_ = 0;
        prepare();
        regions_ = fold_regions_build(doc_, flat_, &work_, xform_identity, mode, gap, &status_, &problems_);
        return regions_;
    }
    zfolddesign* convert()
    {
        status_ = 0;
        incomplete_ = 0;
        return fold_convert_to_3d(doc_, flat_, 1, true, 0, true, nullptr, &status_, &problems_, &second_, &third_,
                                  &incomplete_);
    }
    // A folded design of the workspace with one fold of rule type 2 from
    // (x0, y0) to (x1, y1), named as given.
    zfold* fold_on(float x0, float y0, float x1, float y1, const char* name)
    {
        zfolddesign* d = folddesign_new();
        foldmodel_design_append(doc_, d);
        zfold* f = fold_new();
        f->line_item = line_item(x0, y0, x1, y1, 2);
        f->name = static_cast<char*>(std::malloc(std::strlen(name) + 1));
        std::memcpy(f->name, name, std::strlen(name) + 1);
        d->folds = f;
        return f;
    }
    static int face_count(const zfolddesign* d)
    {
        int n = 0;
        for (const zface* f = d->faces; f; f = f->next)
            n++;
        return n;
    }
    static int count_type(const zitem* list, int type)
    {
        int n = 0;
        for (const zitem* it = list; it; it = it->link)
            n += it->type == type;
        return n;
    }
    // Copies of the items of the section (its own and its sub-sections').
    static zitem* section_items(zitemtree* s)
    {
        zitem* threaded = nullptr;
        if (s)
            section_item_list(s, &threaded);
        zitem* list = nullptr;
        for (zitem* it = threaded; it; it = it->link) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append(&list, c);
        }
        return list;
    }

    zdoc_tag* flat_ = nullptr;
    zitemtree* sec_ = nullptr;
    int next_line_ = 100;
    zitemtree* work_ = nullptr;
    zfoldregion* regions_ = nullptr;
    zitem* problems_ = nullptr;
    zitem* second_ = nullptr;
    zitem* third_ = nullptr;
    ztransform_tag shift_{};
    int32_t status_ = 0;
    int32_t incomplete_ = 0;
};

TEST_F(FoldSetupTest, BoardValuesInDesignUnits)
{
    zboardvalues bv;
    board_values_read(flat_, &bv);
    EXPECT_FLOAT_EQ(bv.caliper, 0.1f);   // no caliper: the least one
    EXPECT_FLOAT_EQ(bv.il_depth, 0.05f);
    EXPECT_EQ(bv.grain, 2);

    real("CAL", 0.02f);
    real("IL", 0.5f);
    text("UNI$", "I");
    real("GRAIN", 1);
    text("FLU$", "C");
    board_values_read(flat_, &bv);
    EXPECT_NEAR(bv.caliper, 0.508f, 1e-5f);
    EXPECT_NEAR(bv.il_depth, 0.508f, 1e-5f);   // at most the caliper
    EXPECT_EQ(bv.grain, 1);
    EXPECT_STREQ(bv.flute, "C");

    // The grain is cut to 16 bits without a sign.
    struct Case {
        float grain;
        uint16_t want;
    } cases[] = {{2.7f, 2}, {65535, 65535}, {70000, 4464}, {-1, 65535}, {-2.5f, 65534}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grain);
        real("GRAIN", c.grain);
        board_values_read(flat_, &bv);
        EXPECT_EQ(static_cast<uint16_t>(bv.grain), c.want);
    }
}

// The lines of a region's section handed out with the design: fold and cut
// types only, and only from sub-sections of the design's own classes (a
// print section's rules are not lines of the design).
TEST_F(FoldSetupTest, LinesOfAFaceComeFromTheDesignsOwnSectionClasses)
{
    add(0, 0, 10, 0, 1);
    add(10, 0, 10, 10, 2);
    add(10, 10, 0, 10, 7);   // not a fold or cut type
    struct Sub {
        int cls;
        bool kept;
    };
    const Sub subs[] = {{8, false}, {17, false}, {19, true}, {1, true}, {907, true}};
    int line = 5000, want = 2;
    for (const Sub& c : subs) {
        zitemtree* sub = section_(sec_, ("C" + std::to_string(c.cls)).c_str(), line, c.cls);
        zitem* it = line_item(0, 20, 10, 20 + static_cast<float>(c.cls), 1);
        it->line = static_cast<int16_t>(line + 10);
        itemtree_insert_item(flat_, &it, sub);
        line += 100;
        want += c.kept ? 1 : 0;
    }
    current_doc_set(flat_);
    zitem* lines = fold_all_lines_of_face(sec_);
    current_doc_set(doc_);
    int n = 0;
    for (const zitem* it = lines; it; it = it->link) {
        n++;
        EXPECT_NE(it->type, 7);
        const float dy = item_end_point_val(it).y - 20;
        for (const Sub& c : subs)
            if (!c.kept) {
                EXPECT_GT(std::fabs(dy - static_cast<float>(c.cls)), 1e-3f) << c.cls;
            }
    }
    EXPECT_EQ(n, want);
    itemlist_free(&lines);
}

// A build that ends in status 13 or 14 copies the region's lines of type
// 100 among the problem lines: those of its sub-sections too, beziers
// included, each a copy (the region's section is released afterwards).
TEST_F(FoldSetupTest, MarkedLinesOfARegionAreCopiedOut)
{
    add(0, 0, 10, 0, 1);
    add(10, 0, 10, 10, 100);
    add(10, 10, 0, 10, 101);
    zitemtree* sub = section_(sec_, "SUB", 5000, 1);
    zitem* it = line_item(0, 20, 10, 30, 100);
    it->line = 5010;
    itemtree_insert_item(flat_, &it, sub);
    zitem* problems = line_item(50, 50, 60, 60, 2);
    current_doc_set(flat_);
    section_lines_of_type_copy(sec_, 100, &problems);
    current_doc_set(doc_);
    std::vector<float> ends;
    int n = 0;
    for (const zitem* p = problems; p; p = p->link, n++)
        if (n > 0) {
            EXPECT_EQ(p->type, 100);
            ends.push_back(item_end_point_val(p).y);
        }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(problems->type, 2);   // what the list held stays first
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<float>{10, 30}));
    // The section keeps its own lines.
    zitem* left = nullptr;
    section_item_list(sec_, &left);
    int kept = 0;
    for (const zitem* p = left; p; p = p->link)
        kept += p->type == 100 ? 1 : 0;
    EXPECT_EQ(kept, 2);
    section_lines_of_type_copy(nullptr, 100, &problems);
    itemlist_free(&problems);
}

TEST_F(FoldSetupTest, SurfaceColoursFromTheBoardOrItsFlute)
{
    struct Case {
        const char* what;
        float ocol;   // < 0: no "BRD.OCOL"
        const char* flute;
        uint32_t outside, inside;
    } cases[] = {
        {"solid board", -1, "", 0xC8C8C8, 0xB3BFC6},
        {"corrugated board", -1, "C", 0xA9E6FE, 0xA9E6FE},
        {"colour past 24 bits", 20000000, "C", 0xFFFFFF, 0},
        {"colour", 0x123456, "", 0x123456, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        var_delete(flat_, "BRD.OCOL");
        msgcode_clear();
        if (c.ocol >= 0)
            real("BRD.OCOL", c.ocol);
        text("FLU$", c.flute);
        zfolddesign* d = folddesign_new();
        board_read_colours(flat_, d);
        EXPECT_EQ(d->outside_colour.colour, c.outside);
        EXPECT_EQ(d->inside_colour.colour, c.inside);
        folddesign_free(&d);
    }
    float cy, mg, ye, k;
    rgb_to_cmyk(255, 0, 0, &cy, &mg, &ye, &k);
    EXPECT_FLOAT_EQ(cy, 0);
    EXPECT_FLOAT_EQ(mg, 100);
    EXPECT_FLOAT_EQ(ye, 100);
    EXPECT_FLOAT_EQ(k, 0);
    rgb_to_cmyk(0, 0, 0, &cy, &mg, &ye, &k);
    EXPECT_FLOAT_EQ(k, 100);
    EXPECT_FLOAT_EQ(cy, 0);
}

// Given colours are taken as they are, the specular colour's brightest
// channel giving the shininess; default colours get an ambient colour at
// 0.3 and no specular colour.
TEST_F(FoldSetupTest, SurfaceShininessAndAmbientColours)
{
    real("BRD.OCOL", 0x112233);
    real("BRD.OAMB", 0x010203);
    real("BRD.OSPEC", 0x336699);   // red 0x99 = 153 is the brightest
    real("BRD.ICOL", -5);
    real("BRD.TRANSP", 0.25f);
    zfolddesign* d = folddesign_new();
    board_read_colours(flat_, d);
    EXPECT_EQ(d->outside_colour.ambient, 0x010203u);
    EXPECT_EQ(d->outside_colour.specular, 0x336699u);
    EXPECT_NEAR(d->outside_colour.shininess, 60, 1e-3f);
    EXPECT_EQ(d->inside_colour.colour, 0u);
    EXPECT_FLOAT_EQ(d->transparency, 0.25f);
    folddesign_free(&d);

    var_delete(flat_, "BRD.OCOL");
    msgcode_clear();
    d = folddesign_new();
    board_read_colours(flat_, d);
    EXPECT_EQ(d->outside_colour.colour, 0xC8C8C8u);
    EXPECT_EQ(d->outside_colour.ambient, 0x3C3C3Cu);   // 200 x 0.3 = 60
    EXPECT_EQ(d->outside_colour.specular, 0u);
    EXPECT_FLOAT_EQ(d->outside_colour.shininess, 0);
    folddesign_free(&d);
}

// Only the surfaces' own colours are clamped to white from 2^24 on; the
// ambient and specular words are truncated as they stand: 0x01FF0000 has
// blue 0xFF, so a specular colour of it shines at 100 percent.
TEST_F(FoldSetupTest, AmbientAndSpecularColoursPastTwentyFourBitsAreTruncated)
{
    real("BRD.OCOL", 16777216.0f);   // 2^24: white
    real("BRD.ICOL", 16777215.0f);
    real("BRD.OAMB", 33488896.0f);   // 0x01FF0000
    real("BRD.OSPEC", 33488896.0f);
    real("BRD.ISPEC", 5e9f);         // past 32 bits: no colour
    zfolddesign* d = folddesign_new();
    board_read_colours(flat_, d);
    EXPECT_EQ(d->outside_colour.colour, 0xFFFFFFu);
    EXPECT_EQ(d->inside_colour.colour, 0xFFFFFFu);
    EXPECT_EQ(d->outside_colour.ambient, 0x01FF0000u);
    EXPECT_EQ(d->outside_colour.specular, 0x01FF0000u);
    EXPECT_NEAR(d->outside_colour.shininess, 100, 1e-3f);
    EXPECT_EQ(d->inside_colour.specular, 0u);
    EXPECT_FLOAT_EQ(d->inside_colour.shininess, 0);
    folddesign_free(&d);
}

TEST_F(FoldSetupTest, FoldOrdersBecomeUniquePerDesign)
{
    zfolddesign* d = folddesign_new();
    foldmodel_design_append(doc_, d);
    const int16_t orders[] = {0, 3, 3, 0, 7};
    const int16_t states[] = {0, 0, 0, 0, 1};
    zfold** slot = &d->fold_work;
    for (int i = 0; i < 5; i++) {
        zfold* f = fold_new();
        f->order = orders[i];
        f->hinge_state = states[i];
        f->next = d->folds;
        d->folds = f;
        *slot = f;
        slot = &f->work_next;
    }
    fold_orders_make_unique(doc_);
    std::vector<int> got;
    for (zfold* f = d->fold_work; f; f = f->work_next)
        got.push_back(f->order);
    EXPECT_EQ(got, (std::vector<int>{4, 3, 6, 5, 7}));   // a non-hinge keeps its order
}

TEST_F(FoldSetupTest, NegativeSideMirrorsInX)
{
    ztransform_tag m;
    EXPECT_FALSE(side_mirror_transform(flat_, &m));
    EXPECT_FLOAT_EQ(m.a, 1.0f);
    real("SIDE", -1);
    EXPECT_TRUE(side_mirror_transform(flat_, &m));
    EXPECT_FLOAT_EQ(m.a, -1.0f);
}

TEST_F(FoldSetupTest, EachLabelKindIsFoundInItsOwnVariables)
{
    struct Case {
        const char* name;
        int16_t kind;
    } cases[] = {
        {"KNOCK", LABEL_KNOCK}, {"BREAK", LABEL_BREAK}, {"TEAR", LABEL_TEAR},
        {"TEARF", LABEL_TEARF}, {"NORMC", LABEL_NORMC}, {"TEARV", LABEL_TEARV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const int line = add(25, 0, 25, 50, 2);
        real(std::string("FOLDA.N") + c.name, 1);
        text(std::string("FOLDA.") + c.name + ".I1$", label(line));
        EXPECT_EQ(fold_label_kind(flat_, label(line).c_str(), false), c.kind);
    }
}

TEST_F(FoldSetupTest, PreparationSortsCreasesAndSpecialRules)
{
    box(0, 0, 100, 50);
    const int knock = add(25, 0, 25, 50, 2);
    const int brk = add(50, 0, 50, 50, 3);
    add(75, 0, 75, 50, 2);
    add(0, 60, 10, 60, 7);   // a line type that does not fold
    real("FOLDA.NKNOCK", 1);
    text("FOLDA.KNOCK.I1$", label(knock));
    real("FOLDA.NBREAK", 1);
    text("FOLDA.BREAK.I1$", label(brk));
    EXPECT_EQ(fold_label_kind(flat_, label(knock).c_str(), false), LABEL_KNOCK);
    EXPECT_EQ(fold_label_kind(flat_, label(brk).c_str(), false), LABEL_BREAK);
    EXPECT_EQ(fold_label_kind(flat_, "(S,9.00)", false), LABEL_NONE);

    ASSERT_NE(prepare(true), nullptr);
    zitem* creases = section_items(child(work_, "CREASES"));
    zitem* special = section_items(child(work_, "SPRULES"));
    zitem* all = section_items(work_);
    EXPECT_EQ(itemlist_count(creases), 1);
    ASSERT_EQ(itemlist_count(special), 2);
    EXPECT_EQ(count_type(special, 14), 1);
    EXPECT_EQ(count_type(special, 1), 1);
    EXPECT_EQ(itemlist_count(all), 4 + 1 + 2);   // the cuts, the crease, the special rules
    EXPECT_EQ(count_type(all, 7), 0);
    // The crease kept and labelled in the model.
    ASSERT_NE(doc_->fold, nullptr);
    EXPECT_EQ(doc_->fold->nlabel_lines, 1);
    EXPECT_EQ(itemlist_count(doc_->fold->fold_labels), 1);
    EXPECT_EQ(doc_->fold->source_doc, flat_);
    EXPECT_EQ(shift_.tx, 0.0f);
    itemlist_free(&creases);
    itemlist_free(&special);
    itemlist_free(&all);
}

// Only the line types a folded design is made of are kept from the flat
// design: the tear types that notch rules give their lines are not among
// them when drawn as they are.
TEST_F(FoldSetupTest, LinesOfTypesOutsideTheFoldingOnesAreDropped)
{
    for (int type : {7, 80, 108, 109, 204}) {
        SCOPED_TRACE(type);
        TearDown();
        SetUp();
        box(0, 0, 100, 50);
        add(0, 25, 100, 25, type);
        ASSERT_NE(prepare(), nullptr);
        zitem* all = section_items(work_);
        EXPECT_EQ(itemlist_count(all), 4);
        EXPECT_EQ(count_type(all, 1), 4);
        EXPECT_EQ(child(work_, "CREASES"), nullptr);
        itemlist_free(&all);
    }
}

TEST_F(FoldSetupTest, TextsStayInTheWorkSectionWhileConstructionItemsGo)
{
    box(0, 0, 100, 50);
    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    item_as_text(t)->pos = {30, 20};
    item_as_text(t)->size = 5;
    textblk_set(&item_as_text(t)->text, "LID", 3);
    t->line = static_cast<int16_t>(next_line_);
    next_line_ += 100;
    itemtree_insert_item(flat_, &t, sec_);
    zitem* c = nullptr;
    item_new(&c, TCONLINE);
    c->line = static_cast<int16_t>(next_line_);
    next_line_ += 100;
    itemtree_insert_item(flat_, &c, sec_);
    ASSERT_NE(prepare(), nullptr);
    zitem* all = section_items(work_);
    int texts = 0, others = 0;
    for (const zitem* it = all; it; it = it->link) {
        if (it->kind == TPLOTTEXT) {
            texts++;
            EXPECT_NEAR(item_as_text(it)->pos.x, 30, 1e-4f);
        } else if (it->kind != TLINE) {
            others++;
        }
    }
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(count_type(all, 1), 4);
    itemlist_free(&all);
    // The outline still makes its region.
    itemtree_free(&work_);
    ASSERT_NE(regions(), nullptr);
    EXPECT_EQ(status_, 0);
}

TEST_F(FoldSetupTest, NotchRulesAreHandedToTheBuildAndCloseTheGapsTheyBridge)
{
    // Rule 41 is a notch 2 wide, rule 42 a plain rule.
    real("TYPES.NTYPE", 2);
    real("TYPES.TP1.TCODE", 41);
    real("TYPES.TP1.VNOTCH", 0);
    real("TYPES.TP1.VANGLE", 45);
    real("TYPES.TP1.WIDTH", 2);
    real("TYPES.TP2.TCODE", 42);
    real("TYPES.TP2.GENTP", 1);
    real("TYPES.TP2.RULHT", 1);
    real("TYPES.TP2.CUT", 6);
    real("TYPES.TP2.GAP", 2);
    real("TYPES.TP2.LAND", 1);
    box(0, 0, 100, 50);
    add(20, 0, 20, 10, 41);
    const int tearv = add(40, 0, 40, 10, 41);
    add(60, 0, 60, 10, 42);
    real("FOLDA.NTEARV", 1);
    text("FOLDA.TEARV.I1$", label(tearv));
    ztransform_tag move = xform_identity;
    move.tx = 5;
    zitem* type14 = nullptr;
    work_ = fold_prepare_design(flat_, doc_, 1, nullptr, move, false, &problems_, &shift_, &type14);
    ASSERT_EQ(itemlist_count(type14), 1);
    EXPECT_EQ(type14->type, 41);
    EXPECT_FLOAT_EQ(item_start_point_val(type14).x, 25.0f);

    // A problem line from the notch to a point within the notch's width of
    // it is closed by the notch; one reaching farther is not.
    const zruletype* notch = rule_type_find(flat_, 41);
    ASSERT_NE(notch, nullptr);
    const float w = std::fabs(notch->width);
    zitem* closed = line_item(25, 5, 25 + w + 0.004f, 5, 1);
    zitem* open = line_item(25, 8, 25 + w + 0.5f, 8, 1);
    zitem* list = nullptr;
    itemlist_append(&list, closed);
    itemlist_append(&list, open);
    int32_t status = FOLD_REGIONS_LEFTOVER;
    problems_on_kind14_drop(flat_, type14, &status, &list);
    ASSERT_EQ(itemlist_count(list), 1);
    EXPECT_EQ(list, open);
    EXPECT_EQ(status, FOLD_REGIONS_LEFTOVER);
    item_as_line(open)->seg.end.x = 25 + w;
    problems_on_kind14_drop(flat_, type14, &status, &list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(status, 0);
    itemlist_free(&type14);
}

TEST_F(FoldSetupTest, SpecialRulesAreSortedByTheirKind)
{
    real("TYPES.NTYPE", 5);
    auto rule = [&](int n, int code, std::vector<std::pair<const char*, float>> members) {
        const std::string base = "TYPES.TP" + std::to_string(n) + ".";
        real(base + "TCODE", static_cast<float>(code));
        for (const auto& m : members)
            real(base + m.first, m.second);
    };
    rule(1, 41, {{"GENTP", 1}, {"RULHT", 23.8f}, {"WAVE", 10}, {"WIDTH", 2}, {"BURNTP", 2}});
    rule(2, 42, {{"GENTP", 1}, {"RULHT", 23.8f}, {"SIDBEV", 1}, {"WIDTH", 1.5f}, {"BURNTP", 2}});
    rule(3, 43, {{"TEARTP", 5}, {"CUTLEN", 1}, {"COLOR", 255}, {"WIDTH", 1}});
    rule(4, 44, {{"RECOMP", 0}, {"VANGLE", -30}});
    rule(5, 45, {{"GENTP", 1}, {"RULHT", 1}, {"CUT", 6}, {"GAP", 2}, {"LAND", 1}});
    box(0, 0, 100, 50);
    add(10, 10, 90, 10, 41);
    add(10, 20, 90, 20, 42);
    add(10, 30, 90, 30, 43);
    add(0, 40, 20, 40, 44);
    const int tear = add(40, 45, 60, 45, 45);
    add(70, 45, 90, 45, 205);
    add(5, 12, 5, 18, 2);   // a crease meeting no cut line
    real("FOLDA.NTEAR", 1);
    text("FOLDA.TEAR.I1$", label(tear));

    zitem* tears = nullptr;
    zcontour* contours = nullptr;
    work_ = fold_prepare_design(flat_, doc_, 1, nullptr, xform_identity, false, &problems_, &shift_, nullptr,
                                nullptr, nullptr, &tears, &contours);
    ASSERT_NE(work_, nullptr);
    zitem* all = section_items(work_);
    for (int user = 41; user <= 45; user++)
        EXPECT_EQ(count_type(all, user), 0) << user;
    itemlist_free(&all);

    // The wave is expanded into outline pieces; the bevel is a cut line.
    zitem* special = section_items(child(work_, "SPRULES"));
    EXPECT_GT(itemlist_count(special), 1);
    for (const zitem* it = special; it; it = it->link)
        EXPECT_EQ(it->pointage, 2);
    itemlist_free(&special);
    int bevel = 0;
    zitem* own = section_items(work_);
    for (const zitem* it = own; it; it = it->link)
        bevel += it->type == 1 && it->kind == TLINE && std::fabs(item_as_line(it)->seg.start.y - 20) < 1e-4f;
    EXPECT_EQ(bevel, 1);
    itemlist_free(&own);

    // The tear tape becomes a coloured strip of its own.
    zitemtree* tapes = child(work_, "TAPES");
    ASSERT_NE(tapes, nullptr);
    EXPECT_EQ(tapes->header->sclass, 17);
    zitemtree* strip = child(tapes, "S1");
    ASSERT_NE(strip, nullptr);
    EXPECT_GE(strip->header->sclass, 1000);
    zitem* tape = section_items(strip);
    ASSERT_EQ(itemlist_count(tape), 1);
    EXPECT_EQ(tape->type, 14);
    itemlist_free(&tape);

    // The recompensation notch is a tear crease (its angle negative: 109)
    // and is handed on as it was drawn.
    ASSERT_EQ(itemlist_count(tears), 1);
    EXPECT_EQ(tears->type, 44);
    zitem* creases = section_items(child(work_, "CREASES"));
    EXPECT_EQ(count_type(creases, 109), 1);
    // The loose crease folds nothing and stands in the contour list.
    EXPECT_EQ(count_type(creases, 0), 1);
    for (const zitem* it = creases; it; it = it->link)
        if (it->type == 0) {
            EXPECT_EQ(it->pointage, CREASE_LOOSE_POINTAGE);
        }
    itemlist_free(&creases);

    // Contours: the rule named a tear line (label kind 3), the type-205
    // line (its own pointage, 2) and the loose crease (6).
    std::vector<int> codes;
    for (const zcontour* c = contours; c; c = c->next)
        codes.push_back(c->code);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{2, 3, 6}));
    itemlist_free(&tears);
    contourlist_free(&contours);
}

// A crease drawn as a bezier goes to the creases as the bezier it is; only
// cut beziers are turned into arcs.
TEST_F(FoldSetupTest, CreaseDrawnAsABezierStaysOneAmongTheCreases)
{
    box(0, 0, 100, 50);
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    b->type = 2;
    zbezier* bz = static_cast<zbezier*>(b);
    bz->start = zcoord_tag{0, 25};
    bz->control1 = zcoord_tag{30, 40};
    bz->control2 = zcoord_tag{70, 10};
    bz->end = zcoord_tag{100, 25};
    b->line = static_cast<int16_t>(next_line_);
    next_line_ += 100;
    itemtree_insert_item(flat_, &b, sec_);

    ASSERT_NE(prepare(), nullptr);
    EXPECT_EQ(child(work_, "EXPBEZ"), nullptr);
    zitem* creases = section_items(child(work_, "CREASES"));
    ASSERT_EQ(itemlist_count(creases), 1);
    EXPECT_EQ(creases->kind, TBEZIER);
    EXPECT_EQ(creases->type, 2);
    itemlist_free(&creases);
    itemtree_free(&work_);
    itemlist_free(&problems_);

    // The faces bent by the curved crease cannot be placed, so the carton
    // does not fold along it: the conversion reports the curved crease
    // (status 13), keeps no design and lists the crease, from end to end,
    // among the problem lines of crease type 2.
    zfolddesign* first = convert();
    EXPECT_EQ(status_, 13);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(doc_->fold->designs, nullptr);
    ASSERT_NE(second_, nullptr);
    float xmin = 1e9f, xmax = -1e9f;
    for (const zitem* it = second_; it; it = it->link) {
        EXPECT_EQ(it->type, 2);
        for (const zcoord_tag& p : {item_start_point_val(it), item_end_point_val(it)}) {
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
        }
    }
    EXPECT_NEAR(xmin, 0.0f, 0.01f);
    EXPECT_NEAR(xmax, 100.0f, 0.01f);
}

TEST_F(FoldSetupTest, ArrowsAndCutBeziersGetSectionsOfTheirOwn)
{
    box(0, 0, 100, 50);
    zitemtree* arrows = section_(flat_->root, "ARR", 200, 908);
    zitem* a = nullptr;
    item_new(&a, TARROW);
    item_as_arrow(a)->start = zcoord_tag{20, 20};
    item_as_arrow(a)->end = zcoord_tag{40, 20};
    item_as_arrow(a)->head_size = 0.1f;
    a->line = 100;
    itemtree_insert_item(flat_, &a, arrows);
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    b->type = 1;
    zbezier* bz = static_cast<zbezier*>(b);
    bz->start = zcoord_tag{100, 50};
    bz->control1 = zcoord_tag{100, 70};
    bz->control2 = zcoord_tag{0, 70};
    bz->end = zcoord_tag{0, 50};
    b->line = static_cast<int16_t>(next_line_);
    next_line_ += 100;
    itemtree_insert_item(flat_, &b, sec_);

    ASSERT_NE(prepare(), nullptr);
    zitem* arcs = section_items(child(work_, "EXPBEZ"));
    EXPECT_GT(itemlist_count(arcs), 0);
    for (const zitem* it = arcs; it; it = it->link) {
        EXPECT_EQ(it->kind, TLINE);
        EXPECT_EQ(it->type, 1);
    }
    itemlist_free(&arcs);
    zitemtree* parrows = child(work_, "PARROWS");
    ASSERT_NE(parrows, nullptr);
    zitemtree* first = child(parrows, "A1");
    ASSERT_NE(first, nullptr);
    zitem* pieces = section_items(first);
    EXPECT_GT(itemlist_count(pieces), 0);
    itemlist_free(&pieces);
    zitemtree* group = child(first, "S");
    if (!group)
        group = child(first, "F");
    ASSERT_NE(group, nullptr);
    if (group->header->stroke < 10) {
        EXPECT_FLOAT_EQ(group->header->stroke_width, ARROW_SIZE_MIN);
    }
}

// Without the fold geometry's section classifier (a kernel whose fold
// geometry hooks are not installed) sections of classes 908 and 909 are
// still arrow sections: their arrows are kept for "PARROWS", an arrow
// elsewhere is dropped.
TEST_F(FoldSetupTest, ArrowSectionsAreKnownWithoutTheSectionClassifier)
{
    const auto saved = fold_build_hooks.section_retype;
    fold_build_hooks.section_retype = nullptr;
    box(0, 0, 100, 50);
    for (int cls : {909, 7}) {
        zitemtree* sec = section_(flat_->root, cls == 7 ? "OTHER" : "ARR", cls == 7 ? 300 : 200, cls);
        zitem* a = nullptr;
        item_new(&a, TARROW);
        item_as_arrow(a)->start = zcoord_tag{20, 20};
        item_as_arrow(a)->end = zcoord_tag{40, 20};
        item_as_arrow(a)->head_size = 0.1f;
        a->line = 100;
        itemtree_insert_item(flat_, &a, sec);
    }
    zitemtree* work = prepare();
    fold_build_hooks.section_retype = saved;
    ASSERT_NE(work, nullptr);
    zitemtree* parrows = child(work_, "PARROWS");
    ASSERT_NE(parrows, nullptr);
    EXPECT_NE(child(parrows, "A1"), nullptr);
    EXPECT_EQ(child(parrows, "A2"), nullptr);   // the arrow outside an arrow section is dropped
}

// Lines sorted by their labels: a crease named among the "TEARF" labels is
// copied to the contour items and still folds (CREASES, its label
// registered); one named among the "TEAR" labels is dropped with no label;
// a line of type 99 in a section that folds is a cut line.
TEST_F(FoldSetupTest, TearLabelsAndTypeNinetyNineSortLines)
{
    box(0, 0, 100, 50);
    const int tearf = add(25, 0, 25, 50, 2);
    const int tear = add(50, 0, 50, 50, 2);
    add(0, 0, 100, 50, 99);
    real("FOLDA.NTEARF", 1);
    text("FOLDA.TEARF.I1$", label(tearf));
    real("FOLDA.NTEAR", 1);
    text("FOLDA.TEAR.I1$", label(tear));
    ASSERT_NE(prepare(true), nullptr);
    zitem* creases = section_items(child(work_, "CREASES"));
    zitem* all = section_items(work_);
    ASSERT_EQ(itemlist_count(creases), 1);
    EXPECT_NEAR(item_start_point_val(creases).x, 25.0f, 1e-4f);
    EXPECT_EQ(itemlist_count(all), 4 + 1 + 1);   // the box, the diagonal cut, the TEARF crease
    EXPECT_EQ(count_type(all, 1), 5);
    EXPECT_EQ(count_type(all, 99), 0);
    ASSERT_NE(doc_->fold, nullptr);
    EXPECT_EQ(doc_->fold->nlabel_lines, 1);
    ASSERT_EQ(itemlist_count(doc_->fold->fold_labels), 1);
    EXPECT_EQ(fold_label_find(label(tearf).c_str(), doc_->fold->fold_labels), doc_->fold->fold_labels);
    itemlist_free(&creases);
    itemlist_free(&all);
}

// A label names a cut line only on the design's outline: the labelled side
// of the box becomes a crease, the labelled slit inside it stays a cut.
TEST_F(FoldSetupTest, OnlyCutsOfTheOutlineAreNamedByLabels)
{
    box(0, 0, 100, 50);
    const int slit = add(20, 20, 30, 20);
    real("FOLDA.NNORMC", 2);
    text("FOLDA.NORMC.I1$", label(200));   // the right side, (100,0)-(100,50)
    text("FOLDA.NORMC.I2$", label(slit));
    ASSERT_NE(prepare(true), nullptr);
    zitem* creases = section_items(child(work_, "CREASES"));
    zitem* all = section_items(work_);
    ASSERT_EQ(itemlist_count(creases), 1);
    EXPECT_EQ(creases->type, 3);
    EXPECT_NEAR(item_start_point_val(creases).x, 100.0f, 1e-4f);
    EXPECT_NEAR(item_end_point_val(creases).x, 100.0f, 1e-4f);
    EXPECT_EQ(itemlist_count(all), 3 + 1 + 1);   // three sides, the slit, the crease
    EXPECT_EQ(count_type(all, 1), 4);
    bool slit_cut = false;
    for (const zitem* it = all; it; it = it->link)
        slit_cut = slit_cut || (it->type == 1 && std::fabs(item_start_point_val(it).y - 20.0f) < 1e-4f);
    EXPECT_TRUE(slit_cut);
    ASSERT_NE(doc_->fold, nullptr);
    EXPECT_EQ(doc_->fold->nlabel_lines, 1);
    itemlist_free(&creases);
    itemlist_free(&all);
}

// Bridges of the copied lines: a cut of the outline keeps its record with
// no bridge in it (kind 0, count 0), its nicks staying; the slit inside
// and the crease lose theirs whole.
TEST_F(FoldSetupTest, OutlineCutsKeepAnEmptyBridgeRecord)
{
    box(0, 0, 100, 50);
    add(20, 20, 30, 20);
    add(50, 0, 50, 50, 2);
    auto bridged = [&](int line) {
        zitemtree* n = section_find_line(sec_, line);
        ASSERT_NE(n, nullptr);
        zitem* it = n->item;
        ASSERT_NE(it, nullptr);
        zbridgework w{};
        w.kind = 1;
        w.count = 2;
        w.width = 3.0f;
        w.value_count = 1;
        w.values[0] = 5.0f;
        w.width2 = 0.5f;
        ASSERT_NE(bridge_pattern_intern(&w, it), nullptr);
    };
    bridged(100);   // the bottom side, (0,0)-(100,0)
    bridged(500);   // the slit
    bridged(600);   // the crease
    ASSERT_NE(prepare(), nullptr);
    zitem* all = section_items(work_);
    const struct {
        const char* what;
        float x, y;
        int16_t nicks;
    } cases[] = {{"outline side", 0, 0, 1}, {"slit", 20, 20, 0}, {"crease", 50, 0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const zitem* found = nullptr;
        for (const zitem* it = all; it && !found; it = it->link) {
            const zcoord_tag s = item_start_point_val(it);
            if (std::fabs(s.x - k.x) < 1e-4f && std::fabs(s.y - k.y) < 1e-4f)
                found = it;
        }
        ASSERT_NE(found, nullptr);
        zbridgework w{};
        bridge_pattern_of_item(found, &w);
        EXPECT_EQ(w.kind, 0);
        EXPECT_EQ(w.count, 0);
        EXPECT_EQ(w.value_count, k.nicks);
        if (k.nicks > 0) {
            EXPECT_FLOAT_EQ(w.values[0], 5.0f);
        }
    }
    itemlist_free(&all);
}

// Labels on the sides of the outline sort them as the labels say: the
// "BREAK" side joins the special rules as a cut, the "KNOCK" side as type
// 14, the "TEAR" side is dropped, the unlabelled side stays a cut. A slit
// whose middle lies 0.004 from the left side counts as on the outline and
// folds; one 0.0062 from it stays a cut. Labels naming no line, or with no
// comma, change nothing.
TEST_F(FoldSetupTest, LabelledOutlineSidesSortByTheirKind)
{
    box(0, 0, 100, 50);   // lines 100 bottom, 200 right, 300 top, 400 left
    const int near_side = add(0.004f, 10, 0.004f, 40);
    const int off_side = add(0.0062f, 12, 0.0062f, 38);
    real("FOLDA.NBREAK", 1);
    text("FOLDA.BREAK.I1$", label(100));
    real("FOLDA.NTEAR", 1);
    text("FOLDA.TEAR.I1$", label(200));
    real("FOLDA.NKNOCK", 1);
    text("FOLDA.KNOCK.I1$", label(300));
    real("FOLDA.NNORMC", 4);
    text("FOLDA.NORMC.I1$", label(near_side));
    text("FOLDA.NORMC.I2$", label(off_side));
    text("FOLDA.NORMC.I3$", "(S,9.00)");
    text("FOLDA.NORMC.I4$", "(S 4.00)");
    ASSERT_NE(prepare(true), nullptr);
    zitem* creases = section_items(child(work_, "CREASES"));
    zitem* special = section_items(child(work_, "SPRULES"));
    zitem* all = section_items(work_);
    ASSERT_EQ(itemlist_count(creases), 1);
    EXPECT_NEAR(item_start_point_val(creases).x, 0.004f, 1e-5f);
    ASSERT_EQ(itemlist_count(special), 2);
    EXPECT_EQ(count_type(special, 1), 1);
    EXPECT_EQ(count_type(special, 14), 1);
    for (const zitem* it = special; it; it = it->link) {
        SCOPED_TRACE(it->type);
        const float y = it->type == 1 ? 0.0f : 50.0f;
        EXPECT_NEAR(item_start_point_val(it).y, y, 1e-4f);
        EXPECT_NEAR(item_end_point_val(it).y, y, 1e-4f);
    }
    // Outside the sub-sections: the left side and the far slit, both cuts.
    EXPECT_EQ(itemlist_count(all), 2 + 2 + 1);
    int cuts = 0;
    for (const zitem* it = all; it; it = it->link)
        if (it->type == 1 && std::fabs(item_start_point_val(it).x - item_end_point_val(it).x) < 1e-6f &&
            item_start_point_val(it).x < 0.01f && std::fabs(item_start_point_val(it).y - 10.0f) > 1e-3f)
            cuts++;
    EXPECT_EQ(cuts, 2);
    ASSERT_NE(doc_->fold, nullptr);
    EXPECT_EQ(doc_->fold->nlabel_lines, 1);
    itemlist_free(&creases);
    itemlist_free(&special);
    itemlist_free(&all);
}

// An arrow section inside a print section of a section that folds: the
// arrow joins the arrow list all the same (only lines are dropped in print
// sections), so "PARROWS" is made.
TEST_F(FoldSetupTest, ArrowsOfAnArrowSectionInsideAPrintSectionAreKept)
{
    box(0, 0, 100, 50);
    zitemtree* print = section_(sec_, "P", 9000, 8);
    zitemtree* arrows = section_(print, "ARR", 100, 908);
    zitem* a = nullptr;
    item_new(&a, TARROW);
    item_as_arrow(a)->start = zcoord_tag{20, 20};
    item_as_arrow(a)->end = zcoord_tag{40, 20};
    item_as_arrow(a)->head_size = 0.1f;
    a->line = 100;
    itemtree_insert_item(flat_, &a, arrows);
    ASSERT_NE(prepare(), nullptr);
    zitemtree* parrows = child(work_, "PARROWS");
    ASSERT_NE(parrows, nullptr);
    EXPECT_NE(child(parrows, "A1"), nullptr);
}

TEST_F(FoldSetupTest, ArrowsTakeTheColourOfTheirGroup)
{
    // An arrow section holding an arrow in a group of class 1000 (drawn in
    // the colour of rule type 20), or in one of a colour class already, or
    // in a plain group: the arrow's exploded parts take that class.
    float c = 0, m = 0, y = 0, k = 0;
    const uint32_t rgb = rule_type_colour(flat_, 20);
    rgb_to_cmyk(static_cast<float>(rgb & 0xFF), static_cast<float>((rgb >> 8) & 0xFF),
                static_cast<float>((rgb >> 16) & 0xFF), &c, &m, &y, &k);
    const int16_t want_mix[4] = {static_cast<int16_t>(std::lround(c)), static_cast<int16_t>(std::lround(m)),
                                 static_cast<int16_t>(std::lround(y)), static_cast<int16_t>(std::lround(k))};
    for (int group_class : {1000, 1012, 0}) {
        SCOPED_TRACE(group_class);
        TearDown();
        SetUp();
        box(0, 0, 100, 50);
        zitemtree* arrows = section_(flat_->root, "ARR", 200, 908);
        zitemtree* group = section_(arrows, "G", 100, group_class);
        zitem* a = nullptr;
        item_new(&a, TARROW);
        item_as_arrow(a)->start = zcoord_tag{20, 20};
        item_as_arrow(a)->end = zcoord_tag{40, 20};
        item_as_arrow(a)->head_size = 2;
        a->line = 100;
        itemtree_insert_item(flat_, &a, group);
        ASSERT_NE(prepare(), nullptr);
        zitemtree* parts = child(child(work_, "PARROWS"), "A1");
        ASSERT_NE(parts, nullptr);
        zitemtree* drawn = child(parts, "S");
        if (!drawn)
            drawn = child(parts, "F");
        ASSERT_NE(drawn, nullptr);
        const int cls = drawn->header->sclass;
        if (group_class == 1000) {
            ASSERT_GT(cls, 1000);
            int16_t mix[4];
            colour_get_cmyk(doc_, cls - 1000, mix);
            EXPECT_TRUE(std::equal(mix, mix + 4, want_mix));
        } else {
            EXPECT_EQ(cls, group_class);
        }
    }
}

TEST_F(FoldSetupTest, DesignsPlacedInTheFlatDesignArePreparedWhereTheyArePlaced)
{
    // The flat design places a carton (a 100 x 50 box with a crease at
    // x = 50) at x + 1000 under section "P": its lines are prepared there
    // and the crease is labelled below the placing section.
    zdoc_tag* part = doc_new();
    part->root = section_node_new("");
    part->placed = 2;
    std::strncpy(part->name, "PART.KVD", sizeof part->name - 1);
    zitemtree* ps = section_(part->root, "S", 100);
    int line = 100;
    zitem* lines = rect(0, 0, 100, 50);
    itemlist_append(&lines, line_item(50, 0, 50, 50, 2));
    while (lines) {
        zitem* it = lines;
        lines = it->link;
        it->link = nullptr;
        it->line = static_cast<int16_t>(line);
        line += 100;
        itemtree_insert_item(part, &it, ps);
    }
    zitem* place = item_new_section();
    zsectitem* si = item_as_section(place);
    si->line = 300;
    std::memset(si->name, ' ', SECTION_NAME_LEN);
    std::memcpy(si->name, "P", 1);
    si->include = 1;
    std::strncpy(si->path, part->name, sizeof si->path - 1);
    si->placement = xform_identity;
    si->placement.tx = 1000;
    part->use_count++;
    section_place_doc(place, flat_->root, part);
    item_free(&place);

    ASSERT_NE(prepare(true), nullptr);
    zitem* creases = section_items(child(work_, "CREASES"));
    ASSERT_EQ(itemlist_count(creases), 1);
    EXPECT_NEAR(item_as_line(creases)->seg.start.x, 1050.0f, 1e-3f);
    itemlist_free(&creases);
    zitem* all = section_items(work_);
    EXPECT_EQ(count_type(all, 1), 4);
    zsize_tag b{};
    itemlist_extent(all, &b);
    EXPECT_NEAR(b.xmin, 1000.0f, 1e-3f);
    EXPECT_NEAR(b.xmax, 1100.0f, 1e-3f);
    itemlist_free(&all);
    ASSERT_NE(doc_->fold->fold_labels, nullptr);
    char text[64] = {};
    int16_t len = 0;
    textblk_get_max(item_as_text(doc_->fold->fold_labels)->text, text, sizeof text - 1, &len);
    EXPECT_EQ(std::string(text, static_cast<size_t>(len)), "(P:S,5.00)");
    // The label leads back to the crease in the placed design.
    const zitem* labelled = fold_label_parse(flat_, "(P:S,5.00)");
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(labelled->type, 2);
    // Converted, the placed carton folds into its two panels.
    itemtree_free(&work_);
    zfolddesign* d = convert();
    ASSERT_EQ(status_, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->next, nullptr);
    EXPECT_EQ(face_count(d), 2);
    EXPECT_EQ(d->nfolds, 1);
}

TEST_F(FoldSetupTest, NotchArcsTighterThanFiftyBecomeChords)
{
    for (float r : {49.9f, 50.0f}) {
        zitem* arc = nullptr;
        item_new(&arc, TLINE);
        zgeomline_tag& s = item_as_line(arc)->seg;
        s.radius = r;
        s.centre = zcoord_tag{0, 0};
        s.start = zcoord_tag{r, 0};
        s.end = zcoord_tag{0, r};
        s.sweep = 1.5707963f;
        s.length = r * s.sweep;
        arc_straighten_small(arc);
        if (r < 50) {
            EXPECT_LT(s.radius, 0);
            EXPECT_NEAR(s.length, r * std::sqrt(2.0f), 1e-3f);
        } else {
            EXPECT_EQ(s.radius, r);
        }
        item_free(&arc);
    }
}

TEST_F(FoldSetupTest, EdgeBandRulesAreCutsAndTheirProfileIsABareName)
{
    real("TYPES.NTYPE", 1);
    real("TYPES.TP1.TCODE", 41);
    real("TYPES.TP1.EDGEBD", 0);
    real("TYPES.TP1.WIDTH", 3);
    box(0, 0, 100, 50);
    add(10, 10, 90, 10, 41);
    // Names that lead out of the search directories are refused; a name of
    // no file gives no profile.
    for (const char* bad : {"../P.KVD", "/tmp/P.KVD", "DIR\\P.KVD", "C:P.KVD", ".."}) {
        text("TYPES.TP1.WNAME$", bad);
        float colour = 5;
        EXPECT_EQ(linetype_wall_profile(flat_, 1, &colour), nullptr) << bad;
        EXPECT_TRUE(msgcode_is("UFANEX")) << bad;
        EXPECT_EQ(colour, 0);
        msgcode_clear();
    }
    text("TYPES.TP1.WNAME$", "NOSUCHPROFILE.KVD");
    float colour = 5;
    EXPECT_EQ(linetype_wall_profile(flat_, 1, &colour), nullptr);
    EXPECT_TRUE(msgcode_ok());

    const zruletype* band = rule_type_find(flat_, 41);
    ASSERT_NE(band, nullptr);
    ASSERT_EQ(band->kind, RTK_EDGE_BAND);
    zitem* profile = nullptr;
    int32_t prepared_colour = 5;
    work_ = fold_prepare_design(flat_, doc_, 1, nullptr, xform_identity, false, &problems_, &shift_, nullptr,
                                &profile, &prepared_colour);
    EXPECT_EQ(profile, nullptr);
    EXPECT_EQ(prepared_colour, 0);
    zitem* all = section_items(work_);
    EXPECT_EQ(count_type(all, 261), 1);
    EXPECT_EQ(count_type(all, 41), 0);
    itemlist_free(&all);
}

// The profile drawing is handed in through the file hook, as the reader of
// the search directories would give it.
zitem* profile_drawing = nullptr;
zitem* profile_read(const char*, int)
{
    zitem* out = profile_drawing;
    profile_drawing = nullptr;
    return out;
}

TEST_F(FoldSetupTest, WallProfileIsOneCounterClockwiseChainStandingOnItsFoot)
{
    const zruletypefilehooks saved = ruletype_file_hooks;
    ruletype_file_hooks.drawing_items_read = profile_read;
    auto polygon = [](std::initializer_list<zcoord_tag> pts) {
        zitem* list = nullptr;
        const std::vector<zcoord_tag> p(pts);
        for (size_t i = 0; i < p.size(); i++) {
            const zcoord_tag a = p[i], b = p[(i + 1) % p.size()];
            itemlist_append(&list, line_item(a.x, a.y, b.x, b.y, 1));
        }
        return list;
    };
    text("TYPES.TP3.WNAME$", "WALL.KVD");
    real("TYPES.TP3.COLOR", 7);
    float colour = -1;

    // Two separate loops: no profile, the colour still read.
    profile_drawing = polygon({{0, 0}, {1, 0}, {1, 1}});
    itemlist_concat(polygon({{5, 0}, {6, 0}, {6, 1}}), &profile_drawing);
    EXPECT_EQ(linetype_wall_profile(flat_, 3, &colour), nullptr);
    EXPECT_FLOAT_EQ(colour, 7);
    itemlist_free(&profile_drawing);
    EXPECT_EQ(linetype_wall_profile(flat_, 0, &colour), nullptr);
    EXPECT_FLOAT_EQ(colour, 0);

    // Drawn clockwise: the chain comes back counter-clockwise. Its foot is the
    // lowest point over the middle fifth (y 0), not the side spikes (y -5); the
    // gentle bend of the top edge is no corner.
    profile_drawing = polygon({{0, -5}, {0, 5}, {5, 5.1f}, {10, 5}, {10, -5}, {9, 0}, {1, 0}});
    zitem* chain = linetype_wall_profile(flat_, 3, &colour);
    ASSERT_NE(chain, nullptr);
    EXPECT_FLOAT_EQ(colour, 7);
    EXPECT_GT(path_signed_area(chain), 0);
    zsize_tag b = {1e11f, -1e11f, 1e11f, -1e11f};
    int items = 0;
    int smooth = 0;
    for (zitem* it = chain; it; it = it->link) {
        zsize_tag e;
        item_extent(it, &e);
        b.xmin = std::min(b.xmin, e.xmin);
        b.xmax = std::max(b.xmax, e.xmax);
        b.ymin = std::min(b.ymin, e.ymin);
        items++;
        smooth += it->subtype == 0;
    }
    EXPECT_EQ(items, 7);
    EXPECT_NEAR(b.xmin, -5, 1e-4);
    EXPECT_NEAR(b.xmax, 5, 1e-4);
    EXPECT_NEAR(b.ymin, -5, 1e-4);
    // One smooth corner (the bend at the top): the item before it is marked
    // 0, and the chain starts after the first sharp corner.
    EXPECT_EQ(smooth, 1);
    zitem* last = chain;
    while (last->link)
        last = last->link;
    EXPECT_EQ(last->subtype, 1);
    itemlist_free(&chain);
    ruletype_file_hooks = saved;
}

TEST_F(FoldSetupTest, FoldVariablesOfADesignCountFromTheFirstOfItsFamily)
{
    zfolddesign* d[3] = {add_design(1), add_design(1), add_design(1)};
    zfold* f = fold_new();
    f->name = static_cast<char*>(std::malloc(16));
    std::strcpy(f->name, "(S,1.00)");
    d[2]->folds = f;
    for (const char* prefix : {"FOLDA.", "FOLDA.D2.", "FOLDA.D3."}) {
        real(std::string(prefix) + "NFOLDS", 1);
        text(std::string(prefix) + "I1$", "(S,1.00)");
    }
    real("FOLDA.A1", 10);
    real("FOLDA.D2.A1", 45);
    real("FOLDA.D3.A1", 60);
    real("FOLDA.D2.INVIS", 1);

    // Design 3 of a family whose first design is design 2 reads "FOLDA.D2.";
    // without "ANIM." its hidden flag is not touched.
    EXPECT_EQ(folddesign_read_fold_vars(doc_, flat_, d[1], d[2]), 1);
    EXPECT_FLOAT_EQ(f->bend_angle, 45);
    EXPECT_EQ(d[2]->invisible, 0);

    // With "ANIM." the "INVIS" of the family's design decides: hidden, and
    // a hidden design reads no angle.
    var_define(flat_, "ANIM.");
    msgcode_clear();
    f->bend_angle = 0;
    EXPECT_EQ(folddesign_read_fold_vars(doc_, flat_, d[1], d[2]), 1);
    EXPECT_EQ(d[2]->invisible, 1);
    EXPECT_FLOAT_EQ(f->bend_angle, 0);
    // No "INVIS" for design 3: visible again, its own angle read.
    EXPECT_EQ(folddesign_read_fold_vars(doc_, flat_, d[0], d[2]), 1);
    EXPECT_EQ(d[2]->invisible, 0);
    EXPECT_FLOAT_EQ(f->bend_angle, 60);
    EXPECT_TRUE(msgcode_ok());
}

// A counter-clockwise rectangle 4 by 2 drawn at (10, 10): centre x 12, band
// 11.2 .. 12.8, foot y 10; moved to x -2 .. 2, y 0 .. 2, four sharp corners.
// A fold the variables do not list reads nothing and gives 0 (the finder's
// answer); with "ANIM." and the second design's count but no "INVIS" the
// design becomes visible. A design whose family has no count reads nothing
// and gives 0 with its hidden flag left.
TEST_F(FoldSetupTest, WallProfileOfARectangleAndFoldVariablesNotListed)
{
    const zruletypefilehooks saved = ruletype_file_hooks;
    ruletype_file_hooks.drawing_items_read = profile_read;
    text("TYPES.TP5.WNAME$", "RECT.KVD");
    float colour = -1;
    profile_drawing = nullptr;
    for (const auto& e : {std::array<float, 4>{10, 10, 14, 10}, {14, 10, 14, 12}, {14, 12, 10, 12}, {10, 12, 10, 10}})
        itemlist_append(&profile_drawing, line_item(e[0], e[1], e[2], e[3], 1));
    zitem* chain = linetype_wall_profile(flat_, 5, &colour);
    ASSERT_NE(chain, nullptr);
    EXPECT_FLOAT_EQ(colour, 0);   // no "TYPES.TP5.COLOR"
    zsize_tag b;
    itemlist_extent(chain, &b);
    EXPECT_NEAR(b.xmin, -2, 1e-5);
    EXPECT_NEAR(b.xmax, 2, 1e-5);
    EXPECT_NEAR(b.ymin, 0, 1e-5);
    EXPECT_NEAR(b.ymax, 2, 1e-5);
    int n = 0;
    for (const zitem* it = chain; it; it = it->link, n++)
        EXPECT_EQ(it->subtype, 1);
    EXPECT_EQ(n, 4);
    itemlist_free(&chain);
    EXPECT_EQ(linetype_wall_profile(flat_, 6, &colour), nullptr);   // no name: no profile
    ruletype_file_hooks = saved;
    msgcode_clear();

    zfolddesign* d[3] = {add_design(1), add_design(1), add_design(1)};
    zfold* f = fold_new();
    f->name = static_cast<char*>(std::malloc(16));
    std::strcpy(f->name, "(S,7.00)");
    f->bend_angle = 2;
    d[1]->folds = f;
    f->next = fold_new();   // a fold without a name is passed over
    real("FOLDA.D2.NFOLDS", 1);
    text("FOLDA.D2.I1$", "(S,1.00)");
    real("FOLDA.D2.A1", 30);
    var_define(flat_, "ANIM.");
    msgcode_clear();
    d[1]->invisible = 1;
    EXPECT_EQ(folddesign_read_fold_vars(doc_, flat_, d[0], d[1]), 0);
    EXPECT_EQ(d[1]->invisible, 0);
    EXPECT_FLOAT_EQ(f->bend_angle, 2);
    d[2]->invisible = 1;
    EXPECT_EQ(folddesign_read_fold_vars(doc_, flat_, d[0], d[2]), 0);
    EXPECT_EQ(d[2]->invisible, 1);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(FoldSetupTest, DesignFarLeftOfTheOriginIsRecentred)
{
    struct Case {
        float x;
        bool moved;
    } cases[] = {{-6500, true}, {5500, false}, {-1500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        TearDown();
        SetUp();
        box(c.x, 0, 1000, 50);
        ASSERT_NE(prepare(), nullptr);
        if (c.moved) {
            EXPECT_FLOAT_EQ(shift_.tx, 6000.0f);
            EXPECT_FLOAT_EQ(shift_.ty, -25.0f);
        } else {
            EXPECT_FLOAT_EQ(shift_.tx, 0.0f);
        }
        const zsize_tag b = work_->extent;
        EXPECT_NEAR(b.xmin, c.moved ? -500 : c.x, 1e-2f);
    }
}

// A recentred design moves as a whole: its texts go with its lines.
TEST_F(FoldSetupTest, TextsOfARecentredDesignMoveWithItsLines)
{
    box(-6500, 0, 1000, 50);
    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    item_as_text(t)->pos = {-6000, 25};
    item_as_text(t)->size = 5;
    textblk_set(&item_as_text(t)->text, "LID", 3);
    t->line = static_cast<int16_t>(next_line_);
    next_line_ += 100;
    itemtree_insert_item(flat_, &t, sec_);
    ASSERT_NE(prepare(), nullptr);
    EXPECT_FLOAT_EQ(shift_.tx, 6000.0f);
    zitem* all = section_items(work_);
    int texts = 0;
    for (const zitem* it = all; it; it = it->link)
        if (it->kind == TPLOTTEXT) {
            texts++;
            EXPECT_NEAR(item_as_text(it)->pos.x, 0, 1e-2f);
            EXPECT_NEAR(item_as_text(it)->pos.y, 0, 1e-2f);
        }
    EXPECT_EQ(texts, 1);
    itemlist_free(&all);
}

// The work section's extent decides, its texts included: a text standing at
// the origin beside a design at x = -6500 puts the centre at about -3250,
// less than 5000 off, and nothing moves.
TEST_F(FoldSetupTest, TextsCountInTheExtentThatDecidesTheRecentring)
{
    box(-6500, 0, 1000, 50);
    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    item_as_text(t)->pos = {0, 25};
    item_as_text(t)->size = 5;
    textblk_set(&item_as_text(t)->text, "LID", 3);
    t->line = static_cast<int16_t>(next_line_);
    next_line_ += 100;
    itemtree_insert_item(flat_, &t, sec_);
    ASSERT_NE(prepare(), nullptr);
    EXPECT_FLOAT_EQ(shift_.tx, 0.0f);
    EXPECT_NEAR(work_->extent.xmin, -6500, 1e-2f);
}

// A gap of the outline is marked by a circle about its middle, its radius
// 0.014 times the larger side of the design, in the flat design's own
// coordinates whichever side it is seen from.
TEST_F(FoldSetupTest, GapMarkersAreCirclesOnTheFlatDesign)
{
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        TearDown();
        SetUp();
        box(10, 0, 100, 50, 3);
        real("SIDE", side);
        ASSERT_NE(prepare(), nullptr);
        ASSERT_NE(fold_globals.error_markers, nullptr);
        const zgeomline_tag& s = item_as_line(fold_globals.error_markers)->seg;
        EXPECT_NEAR(s.centre.x, 60, 1e-3f);
        EXPECT_NEAR(s.centre.y, 50, 1e-3f);
        EXPECT_NEAR(s.radius, 1.4f, 1e-4f);
        EXPECT_NEAR(s.start.x, 60, 1e-3f);
        EXPECT_NEAR(s.start.y, 48.6f, 1e-3f);
        EXPECT_NEAR(s.sweep, 2 * M_PI, 1e-5f);
    }
}

TEST_F(FoldSetupTest, OutlineGapsAreJoinedOrClosedAndReported)
{
    struct Case {
        const char* what;
        float gap;
        int32_t want_status;
        int want_type2, want_type3;
    } cases[] = {
        {"0.5 gap: joined", 0.5f, 0, 1, 0},
        {"3 gap: closed and refused", 3.0f, FOLD_REGIONS_GAPS, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        box(0, 0, 100, 50, c.gap);
        zfoldregion* r = regions();
        EXPECT_EQ(status_, c.want_status);
        EXPECT_EQ(count_type(problems_, 2), c.want_type2);
        EXPECT_EQ(count_type(problems_, 3), c.want_type3);
        if (c.want_status != 0) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(work_, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->next, nullptr);
        zitem* joins = section_items(child(r->section, "JOINLINES"));
        ASSERT_EQ(itemlist_count(joins), 1);
        EXPECT_EQ(joins->type, 2);
        EXPECT_NEAR(item_as_line(joins)->seg.length, c.gap, 1e-3f);
        itemlist_free(&joins);
    }
}

TEST_F(FoldSetupTest, GapsWiderThanTheFixedGapUpToTheClosingGapAreShownOnly)
{
    // fixed gap 1.5875, closing gap 3.175
    const zgaprec gap{1.5875f, 3.175f, 8.0f, 0.5f};
    struct Case {
        const char* what;
        float gap;
        int32_t want_status;
        int want_type2, want_type3;
    } cases[] = {
        // Joined at the fixed gap; too short to be shown at the closing gap.
        {"1.0 gap", 1.0f, 0, 1, 0},
        // Closed and refused, and shown once more by the closing gap's search.
        {"2.5 gap", 2.5f, FOLD_REGIONS_GAPS, 0, 2},
        // Past the closing gap: only the closed outline's marker.
        {"4 gap", 4.0f, FOLD_REGIONS_GAPS, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        box(0, 0, 100, 50, c.gap);
        zfoldregion* r = regions(0, &gap);
        EXPECT_EQ(status_, c.want_status);
        EXPECT_EQ(r != nullptr, c.want_status == 0);
        EXPECT_EQ(count_type(problems_, 2), c.want_type2);
        EXPECT_EQ(count_type(problems_, 3), c.want_type3);
        for (const zitem* m = problems_; m; m = m->link) {
            // Markers: circles of radius 0.014 x 100 around the gap's middle.
            EXPECT_NEAR(item_as_line(m)->seg.radius, 1.4f, 1e-3f);
            EXPECT_NEAR(item_as_line(m)->seg.centre.x, 50.0f, 1e-2f);
            EXPECT_NEAR(item_as_line(m)->seg.centre.y, 50.0f, 1e-2f);
        }
    }
}

TEST_F(FoldSetupTest, JoinLinesBridgeLayerLinesAndAreSplitWhereTheyCross)
{
    // A 100 x 50 outline open by 0.5 on its top side; drawn with rule type
    // 261 the layer filter leaves it alone.
    struct Case {
        const char* what;
        int type;
        float min_length;
        bool with_list;
        int markers, marker_type;
    } cases[] = {
        {"cut lines, with the list", 1, 0.005f, true, 1, 2},
        {"cut lines, markers only", 1, 0.005f, false, 1, 3},
        {"shorter than the minimum", 1, 0.6f, true, 0, 0},
        {"type 261 is no layer line", 261, 0.005f, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zitem* lines = nullptr;
        const float pts[][4] = {{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 50.25f, 50},
                                {49.75f, 50, 0, 50}, {0, 50, 0, 0}};
        for (const auto& p : pts)
            itemlist_append(&lines, line_item(p[0], p[1], p[2], p[3], c.type));
        zitemtree* section = section_build_sequential(doc_, lines);
        ASSERT_NE(section, nullptr);
        zitem* joins = nullptr;
        zitem* markers = join_lines_find(flat_, section, c.min_length, 1.5875f, c.with_list ? &joins : nullptr);
        EXPECT_EQ(itemlist_count(markers), c.markers);
        for (const zitem* m = markers; m; m = m->link) {
            EXPECT_EQ(m->type, c.marker_type);
            EXPECT_NEAR(item_as_line(m)->seg.radius, 1.4f, 1e-3f);
        }
        if (c.with_list && c.type == 1) {
            ASSERT_EQ(itemlist_count(joins), 1);
            EXPECT_EQ(joins->type, 2);
            EXPECT_EQ(joins->pointage, 1);
            EXPECT_NEAR(item_length(joins), 0.5f, 1e-3f);
            zitem* in = section_items(child(section, "JOINLINES"));
            EXPECT_EQ(itemlist_count(in), 1);
            itemlist_free(&in);
        } else {
            EXPECT_EQ(joins, nullptr);
            EXPECT_EQ(child(section, "JOINLINES"), nullptr);
        }
        itemlist_free(&joins);
        itemlist_free(&markers);
        itemtree_free(&section);
    }
}

TEST_F(FoldSetupTest, LinesOnlyTracingARegionsOutlineLeaveItsSection)
{
    zitem* outline = rect(0, 0, 100, 50);
    struct Case {
        const char* what;
        std::vector<std::array<float, 5>> lines;   // x0, y0, x1, y1, type
        bool dropped;
        int left;
    } cases[] = {
        {"the drawn outline and a line 0.15 inside it go, the crease stays",
         {{0, 0, 100, 0, 1}, {100, 0, 100, 50, 1}, {10, 0.15f, 90, 0.15f, 1}, {50, 0, 50, 50, 2}},
         true, 1},
        // The crease reaches the outline but its middle lies far from it.
        {"nothing along the outline", {{50, 0, 50, 50, 2}, {20, 10, 30, 10, 1}}, false, 2},
        {"a chain partly along the outline stays", {{0, 0, 50, 0, 1}, {50, 0, 50, 30, 1}}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zitem* lines = nullptr;
        for (const auto& l : c.lines)
            itemlist_append(&lines, line_item(l[0], l[1], l[2], l[3], static_cast<int>(l[4])));
        EXPECT_EQ(region_outline_runs_drop(&lines, outline), c.dropped);
        EXPECT_EQ(itemlist_count(lines), c.left);
        if (c.dropped) {
            EXPECT_EQ(lines->type, 2);
        }
        itemlist_free(&lines);
    }
    itemlist_free(&outline);
}

// Print art drawn in graphics sections of the flat design, on the outside
// and inside a back-print section of the design, reaches the print sections of the faces
// it lies on with its section's class.
TEST_F(FoldSetupTest, GraphicsSectionsReachTheFacesTheyLieOn)
{
    box(0, 0, 100, 50);
    add(50, 0, 50, 50, 2);
    zitemtree* art = section_(flat_->root, "ART", 9000, 1002);
    art->header->stroke = 10;
    zitemtree* back = section_(sec_, "BACK", 29000, 17);
    zitemtree* art2 = section_(back, "ART2", 100, 1003);
    art2->header->stroke = 10;
    struct Line {
        zitemtree* in;
        float x0, y0, x1, y1;
    } lines[] = {{art, 10, 10, 30, 10}, {art, 30, 10, 30, 30}, {art2, 70, 20, 90, 20}};
    int n = 9100;
    for (const Line& l : lines) {
        zitem* it = line_item(l.x0, l.y0, l.x1, l.y1, 1);
        it->line = static_cast<int16_t>(n++);
        itemtree_insert_item(flat_, &it, l.in);
    }
    zfolddesign* d = fold_convert_to_3d(doc_, flat_, 1, true, 0, false, nullptr, &status_, &problems_, &second_,
                                        &third_, &incomplete_);
    ASSERT_EQ(status_, 0);
    ASSERT_NE(d, nullptr);
    zface* left = d->faces;
    ASSERT_NE(left, nullptr);
    zface* right = left->next;
    ASSERT_NE(right, nullptr);
    ASSERT_EQ(right->next, nullptr);
    if (left->tree->extent.xmin > right->tree->extent.xmin)
        std::swap(left, right);
    zitemtree* a = child(left->print, "F1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->header->sclass, 1002);
    EXPECT_NEAR(a->extent.xmin, 10, 1e-3);
    EXPECT_NEAR(a->extent.ymax, 30, 1e-3);
    EXPECT_EQ(child(right->print, "F1"), nullptr);
    zitemtree* b = child(right->backprint, "F1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->header->sclass, 1003);
    EXPECT_NEAR(b->extent.xmax, 90, 1e-3);
    EXPECT_EQ(left->backprint ? child(left->backprint, "F1") : nullptr, nullptr);
}

// A design that falls into two regions takes the closed graphics lying in
// each region to that region's faces, print and back print alike.
TEST_F(FoldSetupTest, GraphicsOfSeparateRegionsReachTheirOwnFaces)
{
    box(0, 0, 100, 50);
    box(200, 0, 100, 50);
    add(50, 0, 50, 50, 2);
    add(250, 0, 250, 50, 2);
    zitemtree* art = section_(flat_->root, "ART", 9000, 1002);
    art->header->stroke = 10;
    zitemtree* back = section_(sec_, "BACK", 29000, 17);
    zitemtree* art2 = section_(back, "ART2", 100, 1003);
    art2->header->stroke = 10;
    struct Line {
        zitemtree* in;
        float x0, y0, x1, y1;
    } lines[] = {{art, 10, 10, 30, 10},    {art, 30, 10, 30, 30},    {art, 30, 30, 10, 30},    {art, 10, 30, 10, 10},
                 {art2, 270, 15, 290, 15}, {art2, 290, 15, 290, 25}, {art2, 290, 25, 270, 25}, {art2, 270, 25, 270, 15}};
    int n = 9100;
    for (const Line& l : lines) {
        zitem* it = line_item(l.x0, l.y0, l.x1, l.y1, 1);
        it->line = static_cast<int16_t>(n++);
        itemtree_insert_item(flat_, &it, l.in);
    }
    zfolddesign* first = fold_convert_to_3d(doc_, flat_, 1, true, 0, false, nullptr, &status_, &problems_, &second_,
                                            &third_, &incomplete_);
    ASSERT_EQ(status_, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    // The face a graphic lies on, by the x of a point inside it.
    auto face_at = [&](float x) -> zface* {
        for (zfolddesign* d = first; d; d = d->next)
            for (zface* f = d->faces; f; f = f->next)
                if (f->tree && f->tree->extent.xmin < x && f->tree->extent.xmax > x)
                    return f;
        return nullptr;
    };
    zface* printed = face_at(20);
    ASSERT_NE(printed, nullptr);
    zitemtree* a = child(printed->print, "F1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->header->sclass, 1002);
    EXPECT_NEAR(a->extent.xmin, 10, 1e-3);
    EXPECT_NEAR(a->extent.ymax, 30, 1e-3);
    zface* backed = face_at(280);
    ASSERT_NE(backed, nullptr);
    zitemtree* b = child(backed->backprint, "F1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->header->sclass, 1003);
    EXPECT_NEAR(b->extent.xmin, 270, 1e-3);
    // Nothing lands on the faces of the other region.
    for (float x : {70.0f, 220.0f}) {
        zface* f = face_at(x);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(child(f->print, "F1"), nullptr) << x;
        EXPECT_EQ(f->backprint ? child(f->backprint, "F1") : nullptr, nullptr) << x;
    }
}

// A background section ("BG", stroke 10) gives the folded design's outside
// surface the colour of its class's colour entry.
TEST_F(FoldSetupTest, BackgroundSectionColoursTheOutside)
{
    box(0, 0, 100, 50);
    add(50, 0, 50, 50, 2);
    real("TYPES.C1.CYAN", 100);
    real("TYPES.C1.MAGNTA", 0);
    real("TYPES.C1.YELLOW", 0);
    real("TYPES.C1.BLACK", 0);
    text("TYPES.C1.NAME$", "BLUE");
    zitemtree* bg = section_(flat_->root, "BG", 9000, 1001);
    bg->header->stroke = 10;
    zitem* it = line_item(0, 0, 100, 0, 1);
    it->line = 9100;
    itemtree_insert_item(flat_, &it, bg);
    zfolddesign* d = fold_convert_to_3d(doc_, flat_, 1, true, 0, false, nullptr, &status_, &problems_, &second_,
                                        &third_, &incomplete_);
    ASSERT_EQ(status_, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->outside_colour.colour, cmyk_to_rgb(100, 0, 0, 0));
    EXPECT_EQ(d->inside_colour.colour, 0xB3BFC6u);   // no inside background: the solid board's colour
}

TEST_F(FoldSetupTest, SeparateOutlinesAreSeparateRegionsNumberedByTheirLabels)
{
    box(0, 0, 100, 50);
    box(200, 0, 100, 50);
    const int a1 = add(25, 0, 25, 50, 2);
    const int a2 = add(75, 0, 75, 50, 2);
    const int b1 = add(250, 0, 250, 50, 2);
    real("FOLDA.NFOLDS", 0);
    real("FOLDA.D2.NFOLDS", 3);
    text("FOLDA.D2.I1$", label(a1));
    text("FOLDA.D2.I2$", label(a2));
    text("FOLDA.D2.I3$", label(b1));
    zfoldregion* r = regions();
    ASSERT_EQ(status_, 0);
    ASSERT_NE(r, nullptr) << itemlist_count(problems_);
    ASSERT_NE(r->next, nullptr);
    EXPECT_EQ(r->next->next, nullptr);
    // The heavier region (two labels of design 2) takes it; the other none.
    zfoldregion* left = r;
    zfoldregion* right = r->next;
    zsize_tag lb{};
    itemlist_extent(left->outline, &lb);
    if (lb.xmin > 150)
        std::swap(left, right);
    EXPECT_EQ(left->design_no, 2);
    EXPECT_EQ(right->design_no, 0);
    // Each region's section holds its own lines.
    const zsize_tag b = right->section->extent;
    EXPECT_GE(b.xmin, 199.0f);
}

// Design 1 counts without a fold count of its own: its long labels still
// weigh, and the designs from 2 on are read after it.
TEST_F(FoldSetupTest, RegionsAreNumberedAlsoWhenTheFirstDesignHasNoFoldCount)
{
    box(0, 0, 100, 50);
    box(200, 0, 100, 50);
    const int a1 = add(25, 0, 25, 50, 2);
    const int a2 = add(75, 0, 75, 50, 2);
    const int b1 = add(250, 0, 250, 50, 2);
    real("FOLDA.NLONG", 1);
    text("FOLDA.LI1$", label(b1));
    real("FOLDA.D2.NFOLDS", 2);
    text("FOLDA.D2.I1$", label(a1));
    text("FOLDA.D2.I2$", label(a2));
    zfoldregion* r = regions();
    ASSERT_EQ(status_, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->next, nullptr);
    zfoldregion* left = r;
    zfoldregion* right = r->next;
    zsize_tag lb{};
    itemlist_extent(left->outline, &lb);
    if (lb.xmin > 150)
        std::swap(left, right);
    EXPECT_EQ(left->design_no, 2);    // two entry labels, weight 6
    EXPECT_EQ(right->design_no, 1);   // one long label, weight 1
}

TEST_F(FoldSetupTest, DesignsWithoutALabelNumberLeaveTheConversionIncomplete)
{
    // Two cartons, one crease each. Labels of designs 1 and 2 number both
    // designs; labels of design 2 alone leave the other with number 0.
    struct Case {
        const char* what;
        bool left_is_design_1;
        int32_t want_incomplete;
    } cases[] = {
        {"numbers 1 and 2", true, 0},
        {"numbers 0 and 2", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        box(0, 0, 100, 50);
        box(200, 0, 100, 50);
        const int left = add(50, 0, 50, 50, 2);
        const int right = add(250, 0, 250, 50, 2);
        real("FOLDA.NFOLDS", c.left_is_design_1 ? 1 : 0);
        if (c.left_is_design_1)
            text("FOLDA.I1$", label(left));
        real("FOLDA.D2.NFOLDS", 1);
        text("FOLDA.D2.I1$", label(right));
        zfolddesign* first = convert();
        ASSERT_EQ(status_, 0);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->next, nullptr);
        EXPECT_EQ(incomplete_, c.want_incomplete);
    }
}

// A design seen from its back with a crease is turned over, so its flat
// faces lie where the flat design has them.
TEST_F(FoldSetupTest, BackSideDesignWithCreasesTurnsOver)
{
    box(0, 0, 100, 50);
    add(50, 0, 50, 50, 2);
    real("SIDE", -1);
    zfolddesign* first = convert();
    ASSERT_EQ(status_, 0);
    ASSERT_NE(first, nullptr);
    for (const zface* f = first->faces; f; f = f->next) {
        EXPECT_FLOAT_EQ(f->frame.X.x, -1.0f);
        EXPECT_FLOAT_EQ(f->frame.Z.z, -1.0f);
    }
}

TEST_F(FoldSetupTest, RegionHoldingLabelsOfManyDesignsWeighsThemAll)
{
    // The left carton holds one label of each of designs 1 to 11. Equal
    // weights are taken in design order and a region winning again takes the
    // later number, so it ends with design 11, its eleventh pair.
    box(0, 0, 300, 50);
    box(400, 0, 100, 50);
    for (int d = 1; d <= 11; d++) {
        const std::string prefix = d == 1 ? "FOLDA." : "FOLDA.D" + std::to_string(d) + ".";
        real(prefix + "NFOLDS", 1);
        const float x = static_cast<float>(d * 24);
        text(prefix + "I1$", label(add(x, 0, x, 50, 2)));
    }
    zfoldregion* r = regions();
    ASSERT_EQ(status_, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->next, nullptr);
    zsize_tag b{};
    itemlist_extent(r->outline, &b);
    zfoldregion* left = b.xmin < 200 ? r : r->next;
    EXPECT_EQ(left->design_no, 11);
}

TEST_F(FoldSetupTest, ACutAcrossTheOutlineParts)
{
    box(0, 0, 100, 50);
    add(50, 0, 40, 25);
    add(40, 25, 50, 50);
    ASSERT_NE(regions(), nullptr);
    EXPECT_EQ(status_, 0);
    int n = 0;
    float area = 0;
    for (zfoldregion* r = regions_; r; r = r->next, n++)
        area += std::fabs(path_signed_area(r->outline));
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(area, 5000, 1);
}

// Cut lines of a class-19 section below the design are no part of its
// outline: they make no region of their own.
TEST_F(FoldSetupTest, CutsOfAClass19SectionMakeNoRegion)
{
    box(0, 0, 100, 50);
    sec_ = section_(flat_->root, "G", 9000, 19);
    box(200, 0, 40, 40);
    zfoldregion* r = regions();
    EXPECT_EQ(status_, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->next, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(r->outline)), 5000, 1);
}

TEST_F(FoldSetupTest, ASingleCircleIsOneRegion)
{
    zitem* c = item_new_circle(1, 50, 50, 60);
    c->line = static_cast<int16_t>(next_line_);
    next_line_ += 100;
    itemtree_insert_item(flat_, &c, sec_);
    zfoldregion* r = regions();
    EXPECT_EQ(status_, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->next, nullptr);
    ASSERT_NE(r->section, nullptr);
    EXPECT_NEAR(std::fabs(path_signed_area(r->outline)), M_PI * 900, 30);   // the circle, as chords
}

// Two labelled creases crossing at their middles fold in four pieces named
// "#1" and "#2" after their labels; a piece whose numbered label the fold
// variables do not hold keeps the angle its whole crease was given.
TEST_F(FoldSetupTest, PiecesOfACrossedCreaseKeepItsAngle)
{
    box(0, 0, 100, 50);
    const int a = add(50, 0, 50, 50, 2);
    const int b = add(0, 25, 100, 25, 2);
    real("FOLDA.NFOLDS", 2);
    text("FOLDA.I1$", label(a));
    real("FOLDA.A1", 1.0f);
    text("FOLDA.I2$", label(b));
    real("FOLDA.A2", 2.0f);
    zfolddesign* d = convert();
    ASSERT_NE(d, nullptr) << status_;
    int n = 0;
    for (zfold* f = d->folds; f; f = f->next, n++) {
        ASSERT_NE(f->name, nullptr);
        const std::string name = f->name;
        SCOPED_TRACE(name);
        const bool is_a = name.rfind(label(a) + "#", 0) == 0;
        const bool is_b = name.rfind(label(b) + "#", 0) == 0;
        EXPECT_TRUE(is_a || is_b);
        EXPECT_NEAR(f->bend_angle, is_a ? 1.0f : 2.0f, 1e-5f);
    }
    EXPECT_EQ(n, 4);
}

// A conversion whose design cannot be built (a curved crease of type 206)
// after one that made a design: the model starts afresh without designs,
// and names no "UNFOLDED" section until a design is placed again.
TEST_F(FoldSetupTest, AModelWithoutDesignsLetsItsUnfoldedSectionGo)
{
    box(0, 0, 100, 50);
    ASSERT_NE(convert(), nullptr);
    ASSERT_EQ(status_, 0);
    ASSERT_NE(unfolded(), nullptr);
    EXPECT_EQ(doc_->fold->unfolded_section, unfolded());

    zitem* arc = item_new_arc_radius(50, 0, 50, 50, 30.0f);
    arc->type = 206;
    arc->line = static_cast<int16_t>(next_line_);
    next_line_ += 100;
    itemtree_insert_item(flat_, &arc, sec_);
    EXPECT_EQ(convert(), nullptr);
    EXPECT_EQ(status_, FOLD_BUILD_CURVED);
    EXPECT_EQ(doc_->fold->designs, nullptr);
    EXPECT_EQ(doc_->fold->ndesigns, 0);
    EXPECT_EQ(doc_->fold->unfolded_section, nullptr);
    EXPECT_NE(unfolded(), nullptr);   // the section itself stays in the workspace

    // The design without its curved crease is made again, in that section.
    itemtree_free(&flat_->root);
    flat_->root = section_node_new("");
    sec_ = section_(flat_->root, "S", 100);
    next_line_ = 100;
    box(0, 0, 100, 50);
    ASSERT_NE(convert(), nullptr);
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(doc_->fold->unfolded_section, unfolded());
    EXPECT_NE(child(unfolded(), "D1"), nullptr);
}

TEST_F(FoldSetupTest, CreasesAloneMakeNoRegion)
{
    add(0, 0, 0, 50, 2);
    EXPECT_EQ(convert(), nullptr);
    EXPECT_EQ(status_, FOLD_SETUP_NO_REGION);
    EXPECT_EQ(foldmodel_count_designs(doc_), 0);
}

// A converted carton has its curved-face work done through the rulings,
// which turn its bend meshes on: its hinges then close their seams and its
// corners are welded whenever its meshes are built.
TEST_F(FoldSetupTest, ConvertedCartonHasItsBendMeshesOn)
{
    box(0, 0, 40, 60);
    add(0, 30, 40, 30, 2);
    zfolddesign* d = convert();
    ASSERT_NE(d, nullptr) << status_;
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(face_count(d), 2);
    EXPECT_EQ(d->bend_meshes_on, 1);
}

TEST_F(FoldSetupTest, DesignLineRunningPastAFoldIsCutAtItsEnds)
{
    const int line = add(0, 0, 100, 0, 2);
    ASSERT_EQ(label(line), "(S,1.00)");
    text("FOLDA.I1$", "(S,1.00)#2");
    text("FOLDA.I2$", "(S,1.00)#1");
    zfold* f = fold_on(30, 0, 70, 0, "(S,1.00)#2");
    EXPECT_EQ(fold_lines_split_at_fold_ends(doc_, flat_), 1);

    zitemtree* cr = child(sec_, "CR100");
    ASSERT_NE(cr, nullptr);
    EXPECT_EQ(cr->first, 100);
    zitem* pieces = section_items(cr);
    ASSERT_EQ(itemlist_count(pieces), 3);
    const float ends[][2] = {{0, 30}, {30, 70}, {70, 100}};
    int k = 0;
    for (zitem* it = pieces; it; it = it->link, k++) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        EXPECT_NEAR(g.start.x, ends[k][0], 1e-3f);
        EXPECT_NEAR(g.end.x, ends[k][1], 1e-3f);
        EXPECT_EQ(it->type, 2);
    }
    // The middle piece's own label replaces the numbered one.
    char buf[300] = {};
    ASSERT_NE(var_get_string(flat_, "FOLDA.I1$", buf), 0);
    const std::string middle = std::string("(S:CR100,") + (pieces->link->line == 200 ? "2.00)" : "?");
    EXPECT_STREQ(buf, middle.c_str());
    ASSERT_NE(var_get_string(flat_, "FOLDA.I2$", buf), 0);
    EXPECT_STREQ(buf, "(S:CR100,1.00)");
    EXPECT_STREQ(f->name, middle.c_str());
    itemlist_free(&pieces);
}

TEST_F(FoldSetupTest, EveryLineRunningPastAFoldIsCutHoweverMany)
{
    // More lines than a table of 100 split records would hold.
    constexpr int lines = 101;
    for (int k = 0; k < lines; k++) {
        const float y = static_cast<float>(k * 10);
        add(0, y, 100, y, 2);
        fold_on(30, y, 70, y, "F");
    }
    EXPECT_EQ(fold_lines_split_at_fold_ends(doc_, flat_), lines);
    EXPECT_NE(child(sec_, "CR100"), nullptr);
    EXPECT_NE(child(sec_, "CR10100"), nullptr);
}

TEST_F(FoldSetupTest, FoldEndsNearALinesEndsOrOffItCutNothing)
{
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        int type;
    } cases[] = {
        {"ends within 1.5 of the line's ends", 1.4f, 0, 98.6f, 0, 2},
        {"beside the line", 30, 0.1f, 70, 0.1f, 2},
        {"another rule type", 30, 0, 70, 0, 3},
        {"as long as the line", 0, 0, 100, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        add(0, 0, 100, 0, 2);
        zfold* f = fold_on(c.x0, c.y0, c.x1, c.y1, "F");
        f->line_item->type = static_cast<int16_t>(c.type);
        EXPECT_EQ(fold_lines_split_at_fold_ends(doc_, flat_), 0);
        EXPECT_EQ(child(sec_, "CR100"), nullptr);
    }
}

// A cut line drawn twice along a crease goes like one drawn once: the fold
// runs whole between the sides of the box.
TEST_F(FoldSetupTest, CutDrawnTwiceOnACreaseLeavesTheFoldWhole)
{
    for (int copies : {1, 2}) {
        SCOPED_TRACE(copies);
        TearDown();
        SetUp();
        box(0, 0, 100, 50);
        add(0, 25, 100, 25, 2);
        for (int i = 0; i < copies; i++)
            add(30, 25, 60, 25, 1);
        ASSERT_NE(convert(), nullptr);
        EXPECT_EQ(status_, 0);
        int cuts_on = 0, creases = 0;
        for (const zitem* it = fold_globals.design_lines; it; it = it->link) {
            const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
            const bool on = std::fabs(a.y - 25) < 0.01f && std::fabs(b.y - 25) < 0.01f;
            cuts_on += on && it->type == 1;
            creases += on && it->type == 2;
        }
        EXPECT_EQ(cuts_on, 0);
        EXPECT_EQ(creases, 1);
    }
}

// A new design's colours by its flute text: corrugated board (a flute not
// beginning with a blank) is brown inside, solid board grey; the specular
// colours are white at each surface's shininess. Board values keep their
// least caliper, half of it as inner depth, and their text lengths.
TEST_F(FoldSetupTest, NewDesignsGetDefaultColoursByTheirFlute)
{
    struct Case { const char* flute; bool corr; } cases[] = {{"C", true}, {" C", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flute ? c.flute : "null");
        zfolddesign* d = folddesign_new();
        d->outside_colour.shininess = 50;
        d->inside_colour.shininess = 20;
        board_default_colours(c.flute, d);
        EXPECT_EQ(d->outside_colour.colour, 0xC8C8C8u);
        EXPECT_EQ(d->outside_colour.ambient, 0x3C3C3Cu);
        EXPECT_EQ(d->outside_colour.specular, rgb_scale(0xFFFFFF, 0.5f));
        EXPECT_EQ(d->inside_colour.colour, c.corr ? cmyk_to_rgb(0, 10, 30, 0) : cmyk_to_rgb(0, 4, 8, 22));
        EXPECT_EQ(d->inside_colour.ambient, rgb_scale(d->inside_colour.colour, 0.3f));
        EXPECT_EQ(d->inside_colour.specular, rgb_scale(0xFFFFFF, 0.2f));
        EXPECT_EQ(d->inside_colour.emission, 0u);
        folddesign_free(&d);
    }
    zboardvalues bv;
    text("UNI$", "I");
    real("CAL", 0.001f);
    real("GRAIN", 3.7f);
    board_values_read(flat_, &bv);
    EXPECT_FLOAT_EQ(bv.caliper, 0.1f);
    EXPECT_FLOAT_EQ(bv.il_depth, 0.05f);
    EXPECT_EQ(bv.grain, 3);
    real("IL", 0.001f);
    board_values_read(flat_, &bv);
    EXPECT_NEAR(bv.il_depth, 0.0254f, 1e-6f);
    text("BDD$", std::string(70, 'B'));
    text("FLU$", std::string(30, 'F'));
    board_values_read(flat_, &bv);
    EXPECT_EQ(std::strlen(bv.board_name), 59u);
    EXPECT_EQ(std::strlen(bv.flute), 19u);
}

}  // namespace
