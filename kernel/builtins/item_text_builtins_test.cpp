// Item text and placed-design builtins against a small design: texts with
// and without expression and description, dimensions of each format letter,
// a file window, a plain sub-section and two sections that place a design
// with print items (rotated and scaled, mirrored).

#include "kernel/builtins/item_text_builtins.h"

#include <cmath>
#include <cstring>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/core/numfmt.h"
#include "kernel/layout/print_items.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/types_group.h"

namespace {

const char* const OK = "      ";

class ItemTextTest : public ItemBuiltinsTest {
protected:
    void SetUp() override
    {
        ItemBuiltinsTest::SetUp();
        add(line(0, 0, 10, 0), 100);
        zitem* text = make(TPLOTTEXT);
        zplottext* t = item_as_text(text);
        textblk_new("Lid width", 9, &t->text);
        textblk_new("W+2*T", 5, &t->text2);
        textblk_new("outer flap", 10, &t->text3);
        t->spare = 7;
        add(text, 200);
        add(make(TPLOTTEXT), 250);  // no texts at all
        dimension(TRADIUS, "R{V}", 'F', 2, 300);
        dimension(TDISTANCE, "L", 'Q', 2, 310);
        dimension(TANGLE, "", 'D', 3, 320);
        dimension(TDIAMETER, "D", '.', 1, 330);
        dimension(TDISTANCE, "", '`', 0, 340);
        dimension(TDISTANCE, "", '\'', 12, 350);
        zitem* window = make(TFILEWIN);
        item_as_filewin(window)->file_number = 70000;
        add(window, 400);
        zitemtree* sub = itemtree_node_new();
        section_name_insert(sub, "SUB", 500, section_);
        sub->header->sclass = 12;

        placed_ = doc_open_named(doc_, "BOX.KVD");
        placed_->unit = 1.0f;
        placed_->open = 1;
        placed_->in_use = 1;
        types_group_define(placed_);
        var_set_real(placed_, "TYPES.NITEMS", 2.0f);
        for (int k = 1; k <= 2; ++k) {
            char var[40];
            std::snprintf(var, sizeof var, "TYPES.I%d.", k);
            var_define(placed_, var);
            std::snprintf(var, sizeof var, "TYPES.I%d.ID", k);
            var_set_real(placed_, var, static_cast<float>(k + 4));  // types 5 and 6
            std::snprintf(var, sizeof var, "TYPES.I%d.NAME$", k);
            var_set_string(placed_, var, k == 1 ? "Outer box" : "Inner box");
        }
        int16_t count = 0;
        ASSERT_EQ(printitem_count_get(placed_, &count), 1) << code();
        msgcode_clear();
        // Rotated by 90 degrees and scaled by 2 at (30, 40), class 5.
        place(600, 5, {30, 40, 0, -2, 2, 0});
        // Mirrored about the y axis, class 9 (no print item of that type).
        place(700, 9, {0, 0, -1, 0, 0, 1});
    }
    void dimension(zitemtype kind, const char* text, char letter, int decimals, int at)
    {
        zitem* it = make(kind);
        zdimitem* d = item_as_dim(it);
        d->text_len = static_cast<int16_t>(std::strlen(text));
        std::memcpy(d->text, text, std::strlen(text));
        numfmt_pack(letter, 8, decimals, &d->numfmt);
        add(it, at);
    }
    void place(int at, int cls, ztransform_tag t)
    {
        zitem* sec = item_new_section();
        sec->line = static_cast<int16_t>(at);
        sec->sclass = static_cast<int16_t>(cls);
        char name[16];
        std::snprintf(name, sizeof name, "N%-9d", at / 100);
        std::memcpy(item_as_section(sec)->name, name, 10);
        item_as_section(sec)->include = 1;
        std::snprintf(item_as_section(sec)->path, section_path_len, "%s", "BOX.KVD");
        item_as_section(sec)->placement = t;
        itemtree_insert_item(doc_, &sec, section_);
    }
    zdoc_tag* placed_ = nullptr;
    // A builtin run on the item at line: the code it sets and the text it
    // pushes (out null: nothing pushed); it leaves no reals.
    struct text_row {
        const char* name;
        int line;
        const char* code;
        const char* out;
    };
    void check_text(const text_row& r)
    {
        EXPECT_EQ(on(builtin_of(r.name), r.line), r.code) << r.name << " " << r.line;
        EXPECT_TRUE(real_stack().empty()) << r.name << " " << r.line;
        if (r.out) {
            ASSERT_EQ(zstate->text_top, 1) << r.name << " " << r.line;
            EXPECT_EQ(top_text(), r.out) << r.name << " " << r.line;
        } else {
            EXPECT_EQ(zstate->text_top, 0) << r.name << " " << r.line;
        }
    }
};

TEST_F(ItemTextTest, TextsOfTextAndDimensionItems)
{
    const text_row rows[] = {
        {"TEXt", 200, OK, "Lid width"},     {"TEXt", 250, OK, ""},
        {"TEXt", 300, OK, "R{V}"},          {"TEXt", 320, OK, ""},
        {"TEXt", 100, "UILTXT", nullptr},   {"TEXt", 400, "UILTXT", nullptr},
        {"CALCEXPr", 200, OK, "W+2*T"},     {"CALCEXPr", 250, OK, ""},
        {"CALCEXPr", 300, "UILTXT", nullptr},
        {"DESC", 200, OK, "outer flap"},    {"DESC", 250, OK, ""},
        {"DESC", 100, "UILTXT", nullptr},
        {"FORmat", 300, OK, "2/"},          {"FORmat", 310, OK, "2//"},
        {"FORmat", 320, OK, "3"},           {"FORmat", 330, OK, "1."},
        {"FORmat", 340, OK, "0`"},          {"FORmat", 350, OK, "12'"},
        {"FORmat", 200, "UILTXT", nullptr},
        {"TEXt", 150, "UILNEX", nullptr},
    };
    for (const text_row& r : rows)
        check_text(r);
}

TEST_F(ItemTextTest, NumbersOfItemsAndPlacements)
{
    struct row {
        const char* name;
        int line;
        const char* code;
        std::vector<float> out;
    };
    const row rows[] = {
        {"FILENUM", 200, OK, {7}},
        {"FILENUM", 250, OK, {0}},
        {"FILENUM", 400, OK, {70000}},
        {"FILENUM", 300, "UILTXT", {}},
        {"CLAss", 500, OK, {12}},
        {"CLAss", 600, OK, {5}},
        {"CLAss", 100, "UILSEC", {}},
        {"FILEPOS", 600, OK, {30, 40}},
        {"FILENEG", 600, OK, {0}},
        {"FILENEG", 700, OK, {1}},
        {"FILEROT", 600, OK, {90}},
        {"FILEROT", 700, OK, {0}},
        {"FILESCAle", 600, OK, {2}},
        {"FILESCAle", 700, OK, {1}},
        {"NUMITEMS", 600, OK, {2}},
        {"PRINTID", 600, OK, {5}},
        {"PRINTID", 700, OK, {0}},
        {"FILEROT", 500, "UILFIL", {}},
        {"NUMITEMS", 500, "UILFIL", {}},
        {"FILESCAle", 100, "UILSEC", {}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(on(builtin_of(r.name), r.line), r.code) << r.name << " " << r.line;
        std::vector<float> got = real_stack();
        ASSERT_EQ(got.size(), r.out.size()) << r.name << " " << r.line;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.out[i], 1e-4) << r.name << " " << r.line;
        EXPECT_EQ(zstate->text_top, 0) << r.name << " " << r.line;
    }
}

TEST_F(ItemTextTest, NamesOfPlacements)
{
    const text_row rows[] = {
        {"FILENAMe", 600, OK, "BOX.KVD"},
        {"ITEMNAME", 600, OK, "Outer box"},
        {"ITEMNAME", 700, OK, "BOX:9"},  // no print item of type 9: file name and type
        {"FILENAMe", 500, "UILFIL", nullptr},
        {"FILENAMe", 100, "UILSEC", nullptr},
        {"ITEMNAME", 200, "UILSEC", nullptr},
    };
    for (const text_row& r : rows)
        check_text(r);
}

TEST(PlacementRotation, QuartersAndMirrors)
{
    struct row {
        ztransform_tag t;
        float degrees;
    };
    const float s = std::sqrt(0.5f);
    const row rows[] = {
        {{0, 0, 1, 0, 0, 1}, 0},     {{0, 0, 0, -1, 1, 0}, 90},   {{0, 0, -1, 0, 0, -1}, 180},
        {{0, 0, 0, 1, -1, 0}, -90},  {{0, 0, s, -s, s, s}, 45},   {{0, 0, -1, 0, 0, 1}, 0},
        {{0, 0, 1, 0, 0, -1}, 180},  {{0, 0, 0, 1, 1, 0}, 90},
    };
    for (const row& r : rows)
        EXPECT_NEAR(placement_rotation_deg(r.t), r.degrees, 1e-3) << r.t.a << " " << r.t.b << " " << r.t.c;
}

TEST_F(ItemTextTest, CompiledCalls)
{
    EXPECT_EQ(run("TEXT(:S,2)", T_T), OK);
    EXPECT_EQ(top_text(), "Lid width");
    EXPECT_EQ(run("FILEROT(:S,6)", T_N), OK);
    EXPECT_EQ(real_stack(), std::vector<float>{90});
    EXPECT_EQ(run("FILENAME(:S,5)", T_T), "UILFIL");
    EXPECT_EQ(run("PRINTID(:S,7)", T_N), OK);
    EXPECT_EQ(real_stack(), std::vector<float>{0});
}

}  // namespace

// A mirrored turn of 135 degrees reads 45; a scaled turn of -60 keeps its
// sign.
TEST(PlacementRotation, MirroredAndScaledTurns)
{
    const float s = std::sqrt(0.5f);
    EXPECT_NEAR(placement_rotation_deg({0, 0, -s, s, s, s}), 45, 1e-3);
    EXPECT_NEAR(placement_rotation_deg({5, 5, 1.5f, 2.598076f, -2.598076f, 1.5f}), -60, 1e-3);
    EXPECT_NEAR(placement_rotation_deg({0, 0, -1, 0, 0, -1}), 180, 1e-3);
}

// Quarter and half turns, plain and mirrored, read exactly: a half turn held
// in single precision must not leave a mirrored placement a hair off 0 or a
// plain one off 180.
TEST(PlacementRotation, QuarterTurnsReadExactly)
{
    struct row {
        ztransform_tag t;
        float degrees;
    };
    const row rows[] = {
        {{0, 0, -1, 0, 0, 1}, 0},    // mirrored about the y axis: pi - pi
        {{0, 0, 1, 0, 0, -1}, 180},  // mirrored about the x axis: pi - 0
        {{0, 0, -1, 0, 0, -1}, 180}, // a half turn
        {{0, 0, 0, 1, -1, 0}, -90},  // three quarters: 270 reduced
        {{0, 0, 0, 1, 1, 0}, 90},    // mirrored quarter: pi - pi/2
        {{0, 0, 0, -1, -1, 0}, -90}, // mirrored: pi - 3pi/2
        {{0, 0, -2, 0, 0, 2}, 0},    // mirrored about the y axis and scaled
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(placement_rotation_deg(r.t), r.degrees) << r.t.a << " " << r.t.b << " " << r.t.c << " " << r.t.d;
}
