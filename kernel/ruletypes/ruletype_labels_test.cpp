// Tests of rule-type labels: the label read from the chain's definition,
// parallel copies for "( n , d )", labels spaced and centred along a chain,
// turned so they never read upside down, and the chain cut under them.

#include "kernel/ruletypes/ruletype_labels.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/core/zstate.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletype_vars.h"

namespace {

class RuleTypeLabels : public VarDocTest {
protected:
    void TearDown() override
    {
        ruletypes_table_free(doc());
        VarDocTest::TearDown();
    }
    static zitem* line(float x0, float y0, float x1, float y1, int16_t type = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = type;
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.radius = -1.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        return it;
    }
    // Height at which the built-in font makes the text w wide.
    static float height_for_width(const char* text, float w)
    {
        zitem* probe = label_text_new(text, 1.0f, 20, false, nullptr);
        const float unit = item_as_text(probe)->width;
        item_free(&probe);
        return w / unit;
    }
    static std::vector<const zplottext*> texts(const zitem* list)
    {
        std::vector<const zplottext*> out;
        for (const zitem* it = list; it != nullptr; it = it->link)
            if (it->kind == TPLOTTEXT)
                out.push_back(item_as_text(it));
        return out;
    }
};

TEST_F(RuleTypeLabels, TheLabelOfTheChainsUserType)
{
    ASSERT_EQ(ruletype_define(doc(), "Labelled", "", 1, "6 2 1 0 0 0", "0 0", "", "CUT HERE", "", -1), 41);
    struct Case {
        int mode;
        int16_t type;
        std::string label;
    };
    const Case cases[] = {{1, 41, "CUT HERE"}, {0, 41, ""}, {1, 42, ""}, {1, 1, ""}, {1, 80, ""}};
    for (const Case& c : cases) {
        zitem* chain = line(0, 0, 50, 0, c.type);
        std::string text;
        EXPECT_EQ(ruletype_label_get(c.mode, doc(), chain, &text), static_cast<int>(c.label.size())) << c.type;
        EXPECT_EQ(text, c.label) << c.type;
        item_free(&chain);
    }
    EXPECT_EQ(code(), "      ");
}

TEST_F(RuleTypeLabels, ParallelCopiesFromTheLabel)
{
    struct Case {
        const char* label;
        bool parallel;
        std::set<int> offsets;   // y of each copy of a line along x
    };
    const Case cases[] = {
        {"( 3 , 2 )", true, {-2, 0, 2}},
        {"( 2 , 2 )", true, {-1, 1}},
        {"(1,4)", true, {0}},
        {"( 0 , 2 )", false, {}},
        {"( 101 , 1 )", false, {}},
        {"( 2 , nan )", false, {}},
        {"( 2 , 2 ) and more", false, {}},
        {"CUT", false, {}},
    };
    for (const Case& c : cases) {
        int n = 0;
        float d = 0.0f;
        ASSERT_EQ(label_parallel_form(c.label, &n, &d), c.parallel) << c.label;
        if (!c.parallel)
            continue;
        zitem* copies = chain_parallel_copies(line(0, 0, 50, 0), n, d);
        std::set<int> got;
        int count = 0;
        for (const zitem* it = copies; it != nullptr; it = it->link, ++count)
            got.insert(static_cast<int>(std::lround(item_as_line(it)->seg.start.y)));
        EXPECT_EQ(got, c.offsets) << c.label;
        EXPECT_EQ(count, n) << c.label;
        itemlist_free(&copies);
    }
}

TEST_F(RuleTypeLabels, ParallelCopiesOfACurveKeepTheirDistance)
{
    // "( 2 , 4 )" on a bezier: copies 2 either side, made of lines and arcs,
    // every end 2 from the curve.
    zitem* curve = nullptr;
    item_new(&curve, TBEZIER);
    curve->type = 1;
    zbezier* b = item_as_bezier(curve);
    b->start = {0, 0};
    b->control1 = {20, 0};
    b->control2 = {30, 10};
    b->end = {30, 30};
    zitem* fine = bezier_to_arcs(nullptr, 0.0005f, 0, 2, 1, 0, &b->start, &b->control1, &b->control2, &b->end);
    zitem* copies = chain_parallel_copies(curve, 2, 4.0f);
    int ends = 0;
    for (const zitem* it = copies; it != nullptr; it = it->link, ++ends) {
        ASSERT_EQ(it->kind, TLINE);
        const zcoord_tag p = item_end_point_val(it);
        EXPECT_NEAR(itemlist_min_dist(&p, fine), 2.0f, 0.01f) << p.x << "," << p.y;
    }
    EXPECT_GT(ends, 2);
    itemlist_free(&copies);
    itemlist_free(&fine);
}

TEST_F(RuleTypeLabels, LabelsSpacedAndCentredAlongTheChain)
{
    const float h = height_for_width("AB", 10.0f);
    // 50 long, 10-wide labels, spacing 5: int(45 / 15) = 3 labels at 10, 25, 40.
    zitem* chain = line(0, 0, 50, 0);
    zitem* labels = labels_along_chain(doc(), chain, "AB", h, 20, 5.0f, true, false, false, nullptr);
    // Centres of the pieces: their position moved by their justification.
    std::vector<float> centres;
    for (const zplottext* t : texts(labels))
        centres.push_back(t->pos.x + (1 - t->just % 3) * t->width / 2);
    ASSERT_EQ(centres.size(), 3u);
    EXPECT_NEAR(centres[0], 10, 0.01);
    EXPECT_NEAR(centres[1], 25, 0.01);
    EXPECT_NEAR(centres[2], 40, 0.01);

    // The chain is cut under each label: four pieces remain.
    lines_clip_under_labels(labels, &chain);
    int pieces = 0;
    float kept = 0.0f;
    for (const zitem* it = chain; it != nullptr; it = it->link, ++pieces)
        kept += item_as_line(it)->seg.length;
    EXPECT_EQ(pieces, 4);
    EXPECT_NEAR(kept, 20.0f, 0.05);
    itemlist_free(&labels);
    itemlist_free(&chain);

    // Right to left: the labels still read left to right.
    zitem* back = line(50, 0, 0, 0);
    labels = labels_along_chain(doc(), back, "AB", h, 20, 5.0f, true, false, false, nullptr);
    ASSERT_FALSE(texts(labels).empty());
    for (const zplottext* t : texts(labels))
        EXPECT_NEAR(t->angle, 0.0f, 1e-4);
    itemlist_free(&labels);
    itemlist_free(&back);

    // A chain no longer than the label carries none.
    zitem* shorter = line(0, 0, 9, 0);
    EXPECT_EQ(labels_along_chain(doc(), shorter, "AB", h, 20, 5.0f, true, false, false, nullptr), nullptr);
    itemlist_free(&shorter);
}

// Labels made for a scan that clips to a window: those outside it go, and
// the chain is cut only under those that stay.
TEST_F(RuleTypeLabels, LabelsOfAWindowedScanStayInTheWindow)
{
    ASSERT_EQ(ruletype_define(doc(), "Labelled", "", 1, "6 2 1 0 0 0", "0 0", "", "AB", "", -1), 41);
    auto fmt = std::make_unique<zdispfmt_rec>();
    fmt->label_real = height_for_width("AB", 10.0f);
    fmt->real2 = 5.0f;
    fmt->label_flags[0] = 1;
    zdispfmt_rec* saved = zdispfmt;
    zdispfmt = fmt.get();
    auto scan = std::make_unique<zscandata>();
    struct Case {
        bool windowed;
        size_t labels;
        int pieces;
    } cases[] = {{false, 3, 4}, {true, 1, 2}};
    for (const Case& c : cases) {
        scan->clip_mode = c.windowed ? CLIP_BOX : 0;
        scan->window = {0.0f, 20.0f, -5.0f, 5.0f};
        zitem* chain = line(0, 0, 50, 0, 41);
        zitem* labels = ruletype_labels_make(1, doc(), scan.get(), &chain);
        EXPECT_EQ(texts(labels).size(), c.labels) << c.windowed;
        int pieces = 0;
        for (const zitem* it = chain; it != nullptr; it = it->link)
            ++pieces;
        EXPECT_EQ(pieces, c.pieces) << c.windowed;
        itemlist_free(&labels);
        itemlist_free(&chain);
    }
    zdispfmt = saved;
}

// Output code passes its own height: the spacing scales with it.
// A hundred labels at most, the spacing shrunk to keep the row centred; a
// chain running downwards gets labels turned to read upwards.
TEST_F(RuleTypeLabels, OutputHeightScalesTheSpacingAndTheRowIsCapped)
{
    ASSERT_EQ(ruletype_define(doc(), "Labelled", "", 1, "6 2 1 0 0 0", "0 0", "", "AB", "", -1), 41);
    const float h10 = height_for_width("AB", 10.0f);
    auto fmt = std::make_unique<zdispfmt_rec>();
    fmt->label_real = h10 / 2;   // output height twice the display height
    fmt->real2 = 2.5f;           // spacing 5 at the output height
    fmt->label_flags = {1, 0};
    zdispfmt_rec* saved = zdispfmt;
    zdispfmt = fmt.get();
    zitem* chain = line(0, 0, 50, 0, 41);
    zitem* labels = ruletype_labels_for_output(doc(), doc(), h10, &chain);
    std::vector<float> centres;
    for (const zplottext* t : texts(labels))
        centres.push_back(t->pos.x + (1 - t->just % 3) * t->width / 2);
    ASSERT_EQ(centres.size(), 3u);   // int(45 / 15)
    EXPECT_NEAR(centres[0], 10, 0.01);
    EXPECT_NEAR(centres[2], 40, 0.01);
    itemlist_free(&labels);
    itemlist_free(&chain);
    zdispfmt = saved;

    // 1000 long, 1-wide labels, spacing 5: int(995 / 6) = 165, capped at 100
    // with c = 1000/101 - 1; the first centre at 9.901, the last at 990.099.
    const float h1 = height_for_width("AB", 1.0f);
    zitem* longer = line(0, 0, 1000, 0);
    labels = labels_along_chain(doc(), longer, "AB", h1, 20, 5.0f, true, false, false, nullptr);
    centres.clear();
    for (const zplottext* t : texts(labels))
        centres.push_back(t->pos.x + (1 - t->just % 3) * t->width / 2);
    ASSERT_EQ(centres.size(), 100u);
    EXPECT_NEAR(centres.front(), 9.901f, 0.01);
    EXPECT_NEAR(centres.back(), 990.099f, 0.01);
    itemlist_free(&labels);
    itemlist_free(&longer);

    zitem* down = line(0, 50, 0, 0);
    labels = labels_along_chain(doc(), down, "AB", h10, 20, 5.0f, true, false, false, nullptr);
    ASSERT_FALSE(texts(labels).empty());
    for (const zplottext* t : texts(labels))
        EXPECT_NEAR(t->angle, static_cast<float>(M_PI / 2), 1e-4);
    itemlist_free(&labels);
    itemlist_free(&down);
}

}  // namespace
