// Tests of the label sections read back into their values: the parts found
// by their lines and names, reading stopping at the first part missing or
// misnamed, the width line's length and the name text given or not.

#include "kernel/fold3d/glue_areas.h"

#include <cstring>
#include <string>

#include "kernel/core/textchain.h"
#include "kernel/fold3d/fold3d_test_fixture.h"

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

}  // namespace
