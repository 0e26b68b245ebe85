// Tests of the label sections read back into their values: the parts found
// by their lines and names, reading stopping at the first part missing or
// misnamed, the width line's length and the name text given or not.

#include "kernel/fold3d/glue_areas.h"

#include <cstring>
#include <gtest/gtest.h>

#include <string>

#include "kernel/core/textchain.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/segment.h"

namespace {

class FoldLabelReadTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        label_ = itemtree_node_new();
        section_name_insert(label_, "G", 100, doc_->root);
    }
    zitemtree* part(const char* name, int line)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, label_);
        return n;
    }
    void put(zitemtree* section, zitem* it)
    {
        it->line = 100;
        itemtree_insert_item(doc_, &it, section);
    }
    static zitem* text_item(const char* s, int type)
    {
        zitem* t = nullptr;
        item_new(&t, TPLOTTEXT);
        textblk_set(&item_as_text(t)->text, s, static_cast<int>(std::strlen(s)));
        t->type = static_cast<int16_t>(type);
        return t;
    }
    struct Label {
        char name[FOLD_LABEL_NAME_MAX + 1];
        int16_t type, font;
        int32_t name_number, side_number, name_given, side_given, label_number, w_value;
        float line_word;
        int result;
    };
    Label read()
    {
        Label l;
        std::memset(&l, 0x5a, sizeof l);
        l.result = fold_label_read(label_, l.name, &l.type, &l.font, &l.name_number, &l.side_number,
                                   &l.name_given, &l.side_given, &l.line_word, &l.label_number, &l.w_value);
        return l;
    }
    zitemtree* label_ = nullptr;
};

TEST_F(FoldLabelReadTest, AllPartsRead)
{
    part("L7", 100);
    // The width line is straight: its word is its length, never a radius.
    put(part("W1F", 200), line_item(0, 0, 3, 4, 99));
    put(part("NAME2", 300), text_item("Glue1", 99));
    put(part("SIDE1", 400), text_item("inside", 5));
    put(part("TEXTA", 500), text_item("", 12));
    Label l = read();
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.label_number, 7);
    EXPECT_EQ(l.w_value, 0x1F);
    EXPECT_FLOAT_EQ(l.line_word, 5);
    EXPECT_EQ(l.name_number, 2);
    EXPECT_STREQ(l.name, "Glue1");
    EXPECT_EQ(l.name_given, 0);   // type 99: the text, but not given
    EXPECT_EQ(l.side_number, 1);
    EXPECT_EQ(l.side_given, 1);
    EXPECT_EQ(l.type, 12);
    EXPECT_EQ(l.font, 12);
}

TEST_F(FoldLabelReadTest, ReadingStopsAtTheFirstMissingOrMisnamedPart)
{
    // Without the order-100 part: all zeros and name number 1.
    part("NAME4", 300);
    Label l = read();
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.label_number, 0);
    EXPECT_EQ(l.name_number, 1);
    EXPECT_STREQ(l.name, "");
    EXPECT_EQ(l.w_value, 0);
    EXPECT_EQ(l.line_word, 0);

    // W is optional; a missing SIDE stops before TEXTA.
    part("L3", 100);
    put(part("TEXTA", 500), text_item("", 12));
    l = read();
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.label_number, 3);
    EXPECT_EQ(l.name_number, 4);
    EXPECT_EQ(l.type, 0);

    // A misnamed W part stops at once.
    part("SIDE0", 400);
    EXPECT_EQ(read().result, 1);
    part("X", 200);
    l = read();
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.label_number, 3);
    EXPECT_EQ(l.name_number, 1);
}

TEST_F(FoldLabelReadTest, EmptyNameSideOfTypeNinetyNineAndAnchorWithoutText)
{
    // No W part; an empty NAME part; a SIDE text of type 99; a TEXTA part
    // holding a line: present, but no type or font.
    part("L12", 100);
    part("NAME3", 300);
    put(part("SIDE2", 400), text_item("out", 99));
    put(part("TEXTA", 500), line_item(0, 0, 10, 0, 7));
    Label l = read();
    EXPECT_EQ(l.result, 1);
    EXPECT_EQ(l.label_number, 12);
    EXPECT_EQ(l.w_value, 0);
    EXPECT_EQ(l.line_word, 0);
    EXPECT_EQ(l.name_number, 3);
    EXPECT_STREQ(l.name, "");
    EXPECT_EQ(l.name_given, 0);
    EXPECT_EQ(l.side_number, 2);
    EXPECT_EQ(l.side_given, 0);
    EXPECT_EQ(l.type, 0);
    EXPECT_EQ(l.font, 0);
}

TEST_F(FoldLabelReadTest, NamesComparedOnTheirFirstCharacters)
{
    // "NAMEX" matches on "NAME" but carries no number (it stays 1); a W part
    // in lower-case hex; a given name of type 5; "TEXT" is not "TEXTA".
    part("Lx", 100);
    part("Wff", 200);
    put(part("NAMEX", 300), text_item("Lid", 5));
    part("SIDE7", 400);
    part("TEXT", 500);
    Label l = read();
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.label_number, 0);
    EXPECT_EQ(l.w_value, 255);
    EXPECT_EQ(l.name_number, 1);
    EXPECT_STREQ(l.name, "Lid");
    EXPECT_EQ(l.name_given, 1);
    EXPECT_EQ(l.side_number, 7);
    EXPECT_EQ(l.side_given, 0);

    // No section at all: zeros and name number 1.
    label_ = nullptr;
    l = read();
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.name_number, 1);
    EXPECT_EQ(l.label_number, 0);
    EXPECT_STREQ(l.name, "");
}

}  // namespace

namespace {

zitem* strip_line(float x0, float y0, float x1, float y1)
{
    zcoord_tag a{x0, y0}, b{x1, y1};
    zitem* it = item_new_line(&a, &b);
    it->type = 1;
    return it;
}

// A closed glue flap 24 x 6: four pieces cut at its corners; the bottom side
// (the first of the two longest) is the edge, resampled with the step
// max(24/12, 3) = 3 into int(24/3) + 1 = 9 equal pieces, and the top the
// opposite edge. Vertex k at D = 24k/9 meets the top at (24 - D) x 24 / 24
// along it, which is (D, 6); its four points lie at y 0, 2, 4, 6. Ten
// vertices, 40 points, 9 x 6 triangles.
TEST(GlueStrip, ClosedFlapStripRunsFromItsLongestSideToTheOpposite)
{
    zgluearea* g = glue_area_new();
    itemlist_append(&g->items, strip_line(0, 0, 24, 0));
    itemlist_append(&g->items, strip_line(24, 0, 24, 6));
    itemlist_append(&g->items, strip_line(24, 6, 0, 6));
    itemlist_append(&g->items, strip_line(0, 6, 0, 0));
    g->outline = itemlist_copy(g->items);
    g->kind = 2;
    glue_area_strip_build(nullptr, g);
    ASSERT_EQ(g->nstrip_points, 40);
    ASSERT_EQ(g->nstrip_triangles, 54);
    for (int k = 0; k < 10; k++)
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(g->strip_points[4 * k + j].x, 24.0f * k / 9.0f, 1e-3f) << k << " " << j;
            EXPECT_NEAR(g->strip_points[4 * k + j].y, 2.0f * j, 1e-3f) << k << " " << j;
        }
    const int32_t first[18] = {0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6, 2, 6, 3, 3, 6, 7};
    for (int i = 0; i < 18; i++) EXPECT_EQ(g->strip_triangles[i], first[i]) << i;
    EXPECT_FLOAT_EQ(glue_strip_step(24.0f), 3.0f);
    EXPECT_FLOAT_EQ(glue_strip_step(60.0f), 5.0f);
    // Built again, the old arrays are replaced.
    glue_area_strip_build(nullptr, g);
    EXPECT_EQ(g->nstrip_points, 40);
    EXPECT_EQ(g->nstrip_triangles, 54);
    glue_area_free(&g);
}

}  // namespace
