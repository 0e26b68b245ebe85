// ASHL import of dimensions: values, templates, and the placement of radius
// dimensions.

#include "kernel/readers/ashl_dimensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/lang/labels.h"
#include "kernel/readers/ashl_import_fixture.h"
#include "kernel/ruletypes/dim_text.h"

namespace {

using AshlDimensions = AshlImportTest;

vtlLinDim* linear(double x0, double y0, double x1, double y1, double tx, double ty, const char* dim_text)
{
    vtlLinDim* l = static_cast<vtlLinDim*>(vtlNewObject(VTL_LDIMEN));
    l->lp1[0] = x0, l->lp1[1] = y0;
    l->lp2[0] = x1, l->lp2[1] = y1;
    l->lp3[0] = tx, l->lp3[1] = ty;
    l->ldir[0] = 1;
    l->dimText = dim_text != nullptr ? vtlPoolStrdup(dim_text) : nullptr;
    return l;
}

std::string template_of(const zitem* it)
{
    const zdimitem* d = item_as_dim(it);
    return std::string(d->text, static_cast<size_t>(d->text_len));
}

TEST_F(AshlDimensions, LinearValuesAndTemplates)
{
    struct {
        const char* text;
        float unit;
        float value;
        const char* templ;
    } cases[] = {
        {"#", 1.0f, 100.0f, ""},
        {nullptr, 25.4f, 3.937f, ""},
        {"#mm", 1.0f, 100.0f, "{V}mm"},
        {"L = # (#)", 1.0f, 100.0f, "L = {V} ({V})"},
        {"fixed", 1.0f, 100.0f, "fixed"},
    };
    for (const auto& c : cases) {
        doc_->unit = c.unit;
        zitem* it = ashl_dimension(&tune_, linear(0, 0, 100, 0, 50, 10, c.text), doc_, 200, 1.0);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->kind, TDISTANCE);
        EXPECT_EQ(it->line, 200);
        EXPECT_NEAR(item_as_dim(it)->value, c.value, 1e-3) << (c.text ? c.text : "none");
        EXPECT_EQ(template_of(it), c.templ);
        // The dimension line passes level with the text.
        EXPECT_NEAR(item_as_dim(it)->p1.y, 10.0f, 1e-4);
        EXPECT_NEAR(item_as_dim(it)->p2.x, 100.0f, 1e-4);
        EXPECT_EQ(code(), "      ");
        item_free(&it);
    }
    doc_->unit = 1.0f;
    // A template longer than the item's text field is cut.
    std::string longer(300, '#');
    zitem* it = ashl_dimension(&tune_, linear(0, 0, 100, 0, 50, 10, longer.c_str()), doc_, 100, 1.0);
    EXPECT_EQ(item_as_dim(it)->text_len, dim_text_max);
    item_free(&it);
    // Types without an item.
    EXPECT_EQ(ashl_dimension(&tune_, vtlNewObject(VTL_DIMEN), doc_, 100, 1.0), nullptr);
    EXPECT_EQ(ashl_dimension(&tune_, vtlNewObject(VTL_ARCLENDI), doc_, 100, 1.0), nullptr);
}

TEST_F(AshlDimensions, ZeroLengthLinearMovesItsOriginNotItsLine)
{
    // Both origins at (0, 0): the first extension origin moves 2.2 x the text
    // block's height off the line, while the dimension line stays level with
    // the text point (0, 20).
    vtlLinDim* l = linear(0, 0, 0, 0, 0, 20, nullptr);
    vtlTextObj* t = static_cast<vtlTextObj*>(vtlNewObject(VTL_TEXTED));
    t->textB = 1.0;
    l->text = t;
    zitem* it = ashl_dimension(&tune_, l, doc_, 100, 1.0);
    ASSERT_NE(it, nullptr);
    const zdimitem* d = item_as_dim(it);
    EXPECT_NEAR(d->p1.y, 20.0f, 1e-4);
    EXPECT_NEAR(d->p2.y, 20.0f, 1e-4);
    EXPECT_NEAR(d->p3.y, 2.2f, 1e-4);
    EXPECT_NEAR(d->p4.y, 0.0f, 1e-4);
    EXPECT_NEAR(d->value, 0.0f, 1e-6);
    item_free(&it);
}

TEST_F(AshlDimensions, AngleOfLegsAlongXAndY)
{
    vtlAngDim* a = static_cast<vtlAngDim*>(vtlNewObject(VTL_ADIMEN));
    a->ap[0][0] = 20, a->ap[0][1] = 20;   // text point
    a->ap[3][0] = 0, a->ap[1][0] = 30;    // x leg
    a->ap[4][1] = 0, a->ap[2][1] = 30;    // y leg
    zitem* it = ashl_dimension(&tune_, a, doc_, 100, 1.0);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->kind, TANGLE);
    EXPECT_NEAR(item_as_dim(it)->value, 90.0f, 1e-3);
    EXPECT_EQ(code(), "      ");
    item_free(&it);
}

TEST_F(AshlDimensions, RadiusAndDiameterTexts)
{
    struct {
        int type;
        const char* text;
        int suffix;
        float value;
    } cases[] = {
        {VTL_RDIMEN, "R #", 2, 10.0f},
        {VTL_DIADIMEN, "\xD8 #", 1, 20.0f},
        {VTL_DIADIMEN, "#", 0, 20.0f},
    };
    for (const auto& c : cases) {
        vtlRadDim* r = static_cast<vtlRadDim*>(vtlNewObject(c.type));
        r->rp2[0] = 10;
        r->rp3[0] = 30;
        r->dimText = vtlPoolStrdup(c.text);
        zitem* it = ashl_dimension(&tune_, r, doc_, 100, 1.0);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(item_as_dim(it)->suffix_mode, c.suffix) << c.text;
        EXPECT_NEAR(item_as_dim(it)->value, c.value, 1e-4);
        char shown[DIM_DISPLAY_MAX + 1] = {};
        int16_t n = 0;
        dim_text_expand(item_as_dim(it), shown, &n);
        const std::string sign = uilabel_get(20);   // the diameter sign's label
        if (c.suffix == 1) {
            EXPECT_EQ(std::string(shown, n).substr(0, sign.size()), sign);
        }
        msgcode_clear();
        item_free(&it);
    }
}

// A radius dimension whose line starts at the centre: P (0, 0), Q (10, 0).
zdimitem radius_at_centre(float tx, float ty, float size)
{
    zdimitem d{};
    d.kind = TRADIUS;
    d.dim_kind = TRADIUS;
    d.p4 = {0, 0};
    d.p2 = {10, 0};
    d.p3 = d.p1 = {0, 0};
    d.place.pos = {tx, ty};
    d.place.size = size;
    d.place.width = 3 * size;
    d.place.height = size;
    return d;
}

TEST_F(AshlDimensions, RadiusPlacementFromTheCentre)
{
    char status[7] = "xxxxxx";
    // The text within least (1.6 x 1) of the centre: Q stays.
    zdimitem d = radius_at_centre(0.5f, 0.5f, 1.0f);
    ashl_radial_dim_place(doc_, &d, status);
    EXPECT_FLOAT_EQ(d.p2.x, 10.0f);
    EXPECT_FLOAT_EQ(d.p2.y, 0.0f);
    // Farther out, inside the circle: Q moves onto the circle towards the text.
    d = radius_at_centre(0.0f, 5.0f, 1.0f);
    ashl_radial_dim_place(doc_, &d, status);
    EXPECT_NEAR(d.p2.x, 0.0f, 1e-4);
    EXPECT_NEAR(d.p2.y, 10.0f, 1e-4);
    // A circle smaller than 2.2 x the text size with the text inside: nothing moves.
    d = radius_at_centre(0.0f, 5.0f, 5.0f);
    const zdimitem before = d;
    ashl_radial_dim_place(doc_, &d, status);
    EXPECT_EQ(std::string(status, 6), "UIRSML");
    EXPECT_FLOAT_EQ(d.p2.y, before.p2.y);
    EXPECT_FLOAT_EQ(d.p1.x, before.p1.x);
    EXPECT_FLOAT_EQ(d.place.pos.y, before.place.pos.y);
    EXPECT_EQ(code(), "      ");
}

TEST_F(AshlDimensions, RadiusLeaderWithAKneeTooCloseToQ)
{
    char status[7] = "xxxxxx";
    // The leader runs from (10.5, 0) to the text at (10.5, 5) straight up:
    // its knee lies 0.5 beyond Q, within least on the radius line.
    zdimitem d = radius_at_centre(10.5f, 5.0f, 1.0f);
    d.p3 = {10.5f, 0.0f};
    d.p1 = {10.5f, 5.0f};
    const zdimitem before = d;
    ashl_radial_dim_place(doc_, &d, status);
    EXPECT_EQ(std::string(status, 6), "UIAOVL");
    EXPECT_FLOAT_EQ(d.p3.x, before.p3.x);
    EXPECT_FLOAT_EQ(d.p1.y, before.p1.y);
    EXPECT_FLOAT_EQ(d.place.pos.x, before.place.pos.x);
    // Knee 4 beyond Q: the leader is laid through it.
    d = radius_at_centre(14.0f, 5.0f, 1.0f);
    d.p3 = {14.0f, 0.0f};
    d.p1 = {14.0f, 5.0f};
    ashl_radial_dim_place(doc_, &d, status);
    EXPECT_EQ(std::string(status, 6), "      ");
    EXPECT_NEAR(d.p3.x, 14.0f, 1e-4);
    EXPECT_NEAR(d.length1, 5.0f, 1e-4);
    EXPECT_NEAR(d.length2, 4.0f, 1e-4);

    zcoord_tag out{};
    const zcoord_tag q{10, 0}, p{0, 0}, t{20, 3};
    dim_line_point(&q, &p, &t, &out);
    // Q and P level: the point at the text's y keeps Q's x and is nearer P.
    EXPECT_NEAR(out.x, 10.0f, 1e-6);
    EXPECT_NEAR(out.y, 3.0f, 1e-6);
    EXPECT_FLOAT_EQ(signed_ratio(6, 3, -1), -2.0f);
}

}  // namespace
