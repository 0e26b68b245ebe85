// Dimension layout called directly: arrow sizes and the too-small refusal,
// the text that breaks the dimension line or moves outside, values
// recomputed from the points, angle legs turned towards the anchor, angle
// dimensions from leg normals, inner radius leaders and upright texts.

#include "kernel/ruletypes/dim_layout.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <string>

#include "kernel/core/geom_types.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/geom/point.h"
#include "kernel/ruletypes/dim_layout_radial.h"
#include "kernel/ruletypes/dim_text.h"

namespace {

#define EXPECT_PT(p, px, py)                          \
    do {                                               \
        EXPECT_NEAR((p).x, (px), 0.005) << "x of " #p; \
        EXPECT_NEAR((p).y, (py), 0.005) << "y of " #p; \
    } while (0)

// One current design with a root section and a current view.
class DimLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter(true);
        doc_ = doc_new();
        doc_->in_use = 1;
        doc_->root = section_node_new("");
        doc_bridge_table_init(doc_);
        itemref_init(doc_, doc_->root, &doc_->pos);
        saved_doc_ = current_doc_get();
        saved_view_ = current_view_get();
        current_doc_set(doc_);
        view_init(&view_);
        itemref_init(doc_, doc_->root, &view_.cur);
        current_view_set(&view_);
        msgcode_clear();
    }
    void TearDown() override
    {
        item_free(&item_);
        current_view_set(saved_view_);
        view_reset(&view_);
        current_doc_set(saved_doc_);
        doc_free(doc_);
        state_.leave();
    }
    zdimitem* make(int kind, zcoord_tag p1, zcoord_tag p2, zcoord_tag p3, zcoord_tag p4, float size)
    {
        item_free(&item_);
        item_new(&item_, static_cast<zitemtype>(kind));
        zdimitem* d = item_as_dim(item_);
        d->dim_kind = kind;
        d->p1 = p1;
        d->p2 = p2;
        d->p3 = p3;
        d->p4 = p4;
        d->place.size = size;
        d->numfmt = numfmt_code(0, 2, 'D');
        d->numfmt2 = d->numfmt;
        return d;
    }
    static int marks(const zdoc_tag* doc)
    {
        int n = 0;
        for (const zitem* m = doc->marks; m != nullptr; m = m->link)
            ++n;
        return n;
    }
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }
    TestState state_;
    zdoc_tag* doc_ = nullptr;
    zdoc_tag* saved_doc_ = nullptr;
    zview_tag view_{};
    zview_tag* saved_view_ = nullptr;
    zitem* item_ = nullptr;
};

TEST_F(DimLayoutTest, ArrowTooShortIsRefused)
{
    // Head size code 1 makes arrowheads from 0.46 x the text size: at 0.09
    // an arrow of 2.2 x 0.0414 is shorter than 0.1.
    zdimitem* d = make(TDISTANCE, {0, 0}, {10, 0}, {0, -1}, {10, -1}, 0.09f);
    d->head_size = 1;
    dim_layout(doc_, d, DIM_REBUILD, false, false, nullptr, nullptr);
    EXPECT_EQ(code(), "UICZER");
}

TEST_F(DimLayoutTest, WideLineIsBrokenAroundItsText)
{
    zdimitem* d = make(TDISTANCE, {0, 0}, {100, 0}, {0, -3}, {100, -3}, 5.0f);
    d->place.pos = {50, 0};
    const char* t = "ABC";
    d->text_len = 3;
    std::memcpy(d->text, t, 3);
    dim_layout(doc_, d, DIM_REBUILD, false, false, nullptr, nullptr);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_GT(d->place.width, 10.0f);
    EXPECT_GT(d->length1, 8.0f);   // no shorter than 1.6 a, a = 5
    EXPECT_GT(d->length2, 8.0f);
    EXPECT_NEAR(d->length1, d->length2, 0.01);
    // The two pieces and the text box fill the line.
    EXPECT_NEAR(d->length1 + d->length2 + d->place.width, 100.0f, 0.05);
    EXPECT_FLOAT_EQ(d->place.pos.x, 50.0f);
}

TEST_F(DimLayoutTest, ShortLineSendsItsTextOutside)
{
    // 5 long, text size 3.5: arrows of 2.2 x 3.5 cannot fit, so the text
    // goes beyond the end it stands nearer to and both arrows come in from
    // outside.
    zdimitem* d = make(TDISTANCE, {0, 0}, {5, 0}, {0, -3}, {5, -3}, 3.5f);
    d->place.pos = {4, 0};
    dim_layout(doc_, d, DIM_REBUILD, false, false, nullptr, nullptr);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_NEAR(d->length1, -7.7f, 1e-4);
    EXPECT_NEAR(d->length2, -7.7f, 1e-4);
    EXPECT_GT(d->place.pos.x, 5.0f + 7.7f);
    EXPECT_NEAR(d->place.pos.y, 0.0f, 1e-4);
}

TEST_F(DimLayoutTest, ValuesRecomputedFromThePoints)
{
    struct Case {
        int kind;
        zcoord_tag p1, p2, p3, p4;
        float value;
    } cases[] = {
        {TDISTANCE, {0, 0}, {30, 40}, {0, 0}, {30, 40}, 50.0f},
        {TRADIUS, {0, 0}, {6, 8}, {0, 0}, {0, 0}, 10.0f},
        {TDIAMETER, {-6, -8}, {6, 8}, {0, 0}, {0, 0}, 20.0f},
        {TANGLE, {10, 0}, {0, 10}, {20, 0}, {0, 20}, 90.0f},
    };
    for (const Case& c : cases) {
        zdimitem* d = make(c.kind, c.p1, c.p2, c.p3, c.p4, 0.0f);
        dim_compute_value(doc_, d);
        EXPECT_NEAR(d->value, c.value, 1e-3) << "kind " << c.kind;
        EXPECT_TRUE(msgcode_ok());
        EXPECT_FLOAT_EQ(d->place.size, 2.5f);   // the document's default size
    }
}

// An angle dimension of legs along the angles a1 and a2 (degrees) from the
// origin, laid out new with the anchor at angle pa, 30 from the vertex.
struct FlipCase {
    float a1, a2, pa;
    float value;
    bool first_turned, second_turned;
};

TEST_F(DimLayoutTest, AngleLegsTurnTowardsTheAnchor)
{
    const FlipCase cases[] = {
        {0, 90, 45, 90, false, false},      // anchor inside the sector
        {0, 90, 225, 90, true, true},       // opposite quadrant: both legs
        {0, 60, 100, 120, true, false},     // past the 35-degree margin of the second leg
        {0, 60, 90, 60, false, false},      // within the margin
        {0, 60, -40, 120, false, true},     // past the margin of the first leg
    };
    for (const FlipCase& c : cases) {
        const float r1 = c.a1 * 0.01745329f, r2 = c.a2 * 0.01745329f;
        zcoord_tag u1{std::cos(r1), std::sin(r1)}, u2{std::cos(r2), std::sin(r2)};
        zdimitem* d = make(TANGLE, {20 * u1.x, 20 * u1.y}, {20 * u2.x, 20 * u2.y}, {40 * u1.x, 40 * u1.y},
                           {40 * u2.x, 40 * u2.y}, 2.0f);
        d->value = c.a2 - c.a1;
        const float pr = c.pa * 0.01745329f;
        zcoord_tag anchor{30 * std::cos(pr), 30 * std::sin(pr)};
        angledim_layout_options(doc_, nullptr, &anchor, d, DIM_NEW, true, false, false);
        ASSERT_TRUE(msgcode_ok()) << c.pa;
        EXPECT_NEAR(d->value, c.value, 1e-3) << c.pa;
        // A turned leg's measured point lies on the far side of the vertex.
        EXPECT_EQ(vec_dot(d->p1, u1) < 0.0f, c.first_turned) << c.pa;
        EXPECT_EQ(vec_dot(d->p2, u2) < 0.0f, c.second_turned) << c.pa;
        EXPECT_NEAR(std::hypot(d->p1.x, d->p1.y), 30.0f, 1e-3) << "leg radius is the anchor's distance";
    }
}

TEST_F(DimLayoutTest, AngleFromNormalsKeepsTheShortestRadius)
{
    // Legs along x and y through the origin, measured points 2 from it.
    zdimitem* d = make(TANGLE, {2, 0}, {0, 2}, {2, 0}, {0, 2}, 5.0f);
    zcoord_tag n1{0, -1}, n2{1, 0};
    angledim_from_normals(5.0f, &n1, &n2, false, false, false, d);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_NEAR(std::hypot(d->p1.x, d->p1.y), 22.0f, 1e-4);
    EXPECT_NEAR(std::hypot(d->p2.x, d->p2.y), 22.0f, 1e-4);
    EXPECT_PT(d->p3, 0.0f, 0.0f);
    EXPECT_PT(d->p4, 0.0f, 0.0f);
    EXPECT_NEAR(d->value, 90.0f, 1e-3);
    EXPECT_NEAR(d->place.pos.x, 22.0f / std::sqrt(2.0f), 1e-3);

    zcoord_tag same{0, -1};
    zdimitem* p = make(TANGLE, {2, 0}, {4, 0}, {2, 0}, {4, 0}, 5.0f);
    angledim_from_normals(5.0f, &n1, &same, false, false, false, p);
    EXPECT_EQ(code(), "UIDZER");
}

TEST_F(DimLayoutTest, InnerLeaderOfSmallCircle)
{
    // R = 3 with text size 5 inside the circle: no room for the leader.
    zdimitem* d = make(TRADIUS, {0.5f, 0}, {3, 0}, {0, 0}, {0, 0}, 5.0f);
    d->place.pos = {1, 0};
    zcoord_tag anchor = d->p1;
    raddim_layout_options(doc_, &anchor, DIM_REBUILD, d);
    EXPECT_EQ(code(), "UIRSML");
    msgcode_clear();

    // Under a TRY the arc point is marked and the leader is laid out outside.
    doc_->flag2 = 1;
    const int before = marks(doc_);
    d = make(TRADIUS, {0.5f, 0}, {3, 0}, {0, 0}, {0, 0}, 5.0f);
    d->place.pos = {1, 0};
    raddim_layout_options(doc_, &anchor, DIM_REBUILD, d);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(marks(doc_), before + 1);
    EXPECT_GT(std::fabs(d->p3.x), 0.1f);   // the outer point has left the centre
    doc_->flag2 = 0;
}

TEST_F(DimLayoutTest, InnerLeaderOfLargeCircle)
{
    // R = 50, text near the centre: the text slides onto the leader's line
    // and the arrow points at the arc from inside.
    zdimitem* d = make(TRADIUS, {2.5f, 0}, {50, 0}, {0, 0}, {0, 0}, 5.0f);
    d->place.pos = {20, 3};
    dim_text_measure(doc_, nullptr, d);
    zcoord_tag u{1, 0};
    raddim_place_text(d, &u, 50.0f);
    EXPECT_PT(d->place.pos, 20.0f, 0.0f);
    EXPECT_PT(d->p1, 2.5f, 0.0f);   // half a text size out from the centre
    float f = d->place.width / 2.0f;
    EXPECT_NEAR(d->length1, 47.5f - 30.0f - f, 1e-3);
    EXPECT_NEAR(d->length2, 30.0f - f, 1e-3);
}

TEST_F(DimLayoutTest, UprightTextLosesItsHalfTurn)
{
    zdimitem* d = make(TDISTANCE, {0, 0}, {100, 0}, {0, -3}, {100, -3}, 5.0f);
    d->place.pos = {50, 0};
    d->place.angle = geom_pi;
    dim_text_upright_check(doc_, d);
    EXPECT_EQ(d->place.angle, 0.0f);

    // A turn of 90 degrees on a long horizontal dimension: the text fits
    // unturned, so it becomes upright along the line.
    d->place.angle = geom_pi / 2.0f;
    dim_text_upright_check(doc_, d);
    EXPECT_EQ(d->place.angle, 0.0f);
    EXPECT_GT(d->length1, 0.0f);
    EXPECT_TRUE(msgcode_ok());

    // A short dimension whose unturned text covers a measured point keeps its turn.
    zdimitem* s = make(TDISTANCE, {0, 0}, {2, 0}, {0, -3}, {2, -3}, 5.0f);
    s->place.pos = {1, 0};
    s->place.angle = 1.0f;
    dim_text_upright_check(doc_, s);
    EXPECT_EQ(s->place.angle, 1.0f);
    EXPECT_TRUE(msgcode_ok());
}

}  // namespace
