// Tests of the system variables: values compiled from #name and #name$
// expressions and run on the executor, with and without a document, and the
// one-up grid of a layout's :L1.

#include "kernel/builtins/sysvars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/menus/menu_state.h"
#include "kernel/menus/pulldowns.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/block_test_fixture.h"
#include "kernel/runtime/level.h"

namespace {

const std::string OK = "      ";

class SysvarTest : public BuiltinFamilyTest {
protected:
    void doc(float unit)
    {
        with_document(unit);
        varstore_init(&doc_->vars);
        doc_->in_use = 1;
    }
    // The one real an expression leaves, or NaN when it leaves none.
    float number(const std::string& text)
    {
        last_ = run(text, T_N);
        return zstate->value_top == 1 ? zstate->value_stack[1] : std::nanf("");
    }
    std::string text(const std::string& t)
    {
        last_ = run(t, T_T);
        return zstate->text_top == 1 ? top_text() : "<none>";
    }
    std::string last_;
};

// The unit values follow the document's unit factor and are 0 without one.
TEST_F(SysvarTest, InchAndMillimetreFollowTheUnit)
{
    struct Row {
        float unit;  // 0: no document
        float inch, mm;
    } rows[] = {{1.0f, 25.4f, 1.0f}, {25.4f, 1.0f, 1.0f / 25.4f}, {0.0f, 0.0f, 0.0f}};
    for (const Row& r : rows) {
        if (r.unit > 0)
            doc(r.unit);
        else
            current_doc_set(nullptr);
        EXPECT_FLOAT_EQ(number("#I"), r.inch) << r.unit;
        EXPECT_FLOAT_EQ(number("#M"), r.mm) << r.unit;
        EXPECT_EQ(last_, OK);
    }
}

// Constants, codes and the values the library does not have.
TEST_F(SysvarTest, ConstantsAndRuleTypeCodes)
{
    doc(1.0f);
    struct Row {
        const char* expr;
        float value;
    } rows[] = {{"#DEFAULT", 1e21f}, {"#SCUT", 120}, {"#SCPEN", 134}, {"#LASER1", 140}, {"#LASER20", 159},
                {"#ANOMCOUNT", 0},   {"#VERSION", 10020}, {"#OUTSCALE", 0.5f}, {"#SQMSQFT", 0.09290304f},
                {"#BITMAPPED", 1}};
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(number(r.expr), r.value) << r.expr;
        EXPECT_EQ(last_, OK) << r.expr;
    }
    EXPECT_EQ(text("#ANOMSEL$"), "");
    EXPECT_EQ(text("#TERMINAL$"), "WindowsNT");
    EXPECT_EQ(text("#SYSTEM$"), "MS");
    EXPECT_EQ(text("#PROCESS$"),
              "BRI M MO FILl CC1 CC4 CC5 TOOl CONG INSIDE OUTSIDE INLOOP OUTLOOP ADDLOOP ACTUAL BURN TACK RESEQ");
}

// #SCALE is the scale of the view's transform while the document is drawn
// (the document's drawn flag), else 0.
TEST_F(SysvarTest, ScaleOfADrawnDocument)
{
    doc(1.0f);
    zview_tag* v = with_view();
    xform_rot_scale(2.5f, 0.0f, false, &v->window_xform1);
    v->displayed = 0;
    doc_->displayed = 1;
    EXPECT_FLOAT_EQ(number("#SCALE"), 2.5f);
    doc_->displayed = 0;
    v->displayed = 1;
    EXPECT_FLOAT_EQ(number("#SCALE"), 0.0f);
    v->displayed = 0;
}

// Without a view the position values refuse with their codes and push
// nothing.
TEST_F(SysvarTest, PositionWithoutViewPushesNothing)
{
    doc(1.0f);
    EXPECT_TRUE(std::isnan(number("#X")));
    EXPECT_EQ(last_, "UIDPOS");
    EXPECT_TRUE(std::isnan(number("#A")));
    EXPECT_EQ(last_, "UILCUR");
    EXPECT_TRUE(std::isnan(number("#C")));
    EXPECT_EQ(last_, "UILCUR");
}

TEST_F(SysvarTest, JustificationWords)
{
    const char* words[] = {"Top Left", "Top ", "Top Right", "Left", "Center", "Right",
                           "Bottom Left", "Bottom ", "Bottom Right"};
    doc(1.0f);
    for (int code = 0; code <= 8; ++code) {
        doc_->text_just = static_cast<int16_t>(code);
        EXPECT_EQ(text("#JUSTIFY$"), words[code]) << code;
    }
}

// The workspace version and its label follow the format number the
// workspace was read in.
TEST_F(SysvarTest, WorkspaceVersionLabel)
{
    doc(1.0f);
    struct Row {
        int format;
        const char* label;
        float version;
    } rows[] = {{0, "", 0},
                {9000, "Vextrel 1.x-3.1x", 3},
                {10010, "Vextrel 3.25-4.2x", 3.25f},
                {10012, "Vextrel 4.41-5.2x", 4.41f},
                {10020, "Vextrel 6.0-6.33", 6},
                {11000, "Vextrel 7.00", 7}};
    for (const Row& r : rows) {
        doc_->file_version = static_cast<int16_t>(r.format);
        EXPECT_EQ(text("#VERLS$"), r.label) << r.format;
        EXPECT_FLOAT_EQ(number("#VERLS"), r.version) << r.format;
    }
    current_doc_set(nullptr);
    EXPECT_EQ(text("#VERLS$"), "");
    EXPECT_EQ(last_, "UWSCUR");
}

// The found line: type, pointage, length, signed radius and directions of
// the item the host handed over; a text has no direction; without a found
// line every value is 0.
TEST_F(SysvarTest, FoundLine)
{
    doc(1.0f);
    EXPECT_FLOAT_EQ(number("#FLINETYPE"), 0);
    EXPECT_FLOAT_EQ(number("#FLINEAT"), 0);
    zitem* arc = nullptr;
    item_new(&arc, TLINE);
    arc->type = 2;
    arc->pointage = 4;
    zgeomline_tag& g = item_as_line(arc)->seg;
    g.start = {10, 0};
    g.end = {0, 10};
    g.centre = {0, 0};
    g.radius = 10;
    g.sweep = 1.5707964f;
    g.length = 10 * 1.5707964f;
    doc_->scratch_mode = 2;
    doc_->scratch_item = arc;
    EXPECT_FLOAT_EQ(number("#FLINETYPE"), 2);
    EXPECT_FLOAT_EQ(number("#FLINEPOI"), 4 * 0.3556f);
    EXPECT_NEAR(number("#FLINELEN"), 15.70796, 1e-4);
    EXPECT_FLOAT_EQ(number("#FLINERAD"), 10);
    EXPECT_NEAR(number("#FLINEAT"), 90, 1e-3);
    EXPECT_NEAR(number("#FLINEFIN"), 180, 1e-3);
    g.sweep = -g.sweep;
    EXPECT_FLOAT_EQ(number("#FLINERAD"), -10);
    zitem* text = nullptr;  // an arrow: no curve
    item_new(&text, TARROW);
    doc_->scratch_item = text;
    EXPECT_TRUE(std::isnan(number("#FLINEAT")));
    EXPECT_EQ(last_, "UILDAT");
    EXPECT_FLOAT_EQ(number("#FLINETYPE"), 0);
    doc_->scratch_item = nullptr;
    doc_->scratch_mode = 0;
    item_free(&arc);
    item_free(&text);
}

// Words from document variables: empty when the variable is missing.
TEST_F(SysvarTest, GrainSideAndUnitWords)
{
    doc(25.4f);
    EXPECT_EQ(text("#GRAIN$"), "");
    EXPECT_EQ(last_, OK);
    EXPECT_EQ(text("#SIDE$"), "");
    var_set_real(doc_, "GRAIN", 2);
    var_set_real(doc_, "SIDE", -1);
    EXPECT_EQ(text("#GRAIN$"), "horizontal");
    EXPECT_EQ(text("#SIDE$"), "outside");
    EXPECT_EQ(text("#SIDEP$"), "printed");
    EXPECT_EQ(text("#UNIT$"), "inches");
    EXPECT_EQ(text("#UNITAB$"), "in");
    // The die side follows the same rule as the side: no DSIDE, no text.
    EXPECT_EQ(text("#DSIDE$"), "");
    EXPECT_EQ(last_, OK);
    var_set_real(doc_, "DSIDE", 1);
    EXPECT_EQ(text("#DSIDE$"), "Die Back Side");
    var_set_real(doc_, "DSIDE", -1);
    EXPECT_EQ(text("#DSIDE$"), "Die Knife Side");
}

// Board weight and cost conversions of an inch and a metric document.
TEST_F(SysvarTest, BoardWeightAndCost)
{
    doc(25.4f);
    var_set_real(doc_, "WGHARA", 50);   // lb per 1000 ft^2
    var_set_real(doc_, "CSTARA", 2);    // per ft^2
    EXPECT_FLOAT_EQ(number("#BRDWTG"), 50 * 4.882427734375f);
    EXPECT_FLOAT_EQ(number("#BRDCSTM"), 2 / 0.09290304f);
    EXPECT_FLOAT_EQ(number("#BRDCSTLBS"), 2.0f / 50);
    doc_->unit = 1.0f;
    var_set_real(doc_, "WGHARA", 400);  // g/m^2
    EXPECT_FLOAT_EQ(number("#BRDWTG"), 0.4f);
    EXPECT_FLOAT_EQ(number("#BRDCSTKG"), 2 / 0.4f);
}

// Values that commands, a host or the form run keep in the state, the menu
// state, the document and the view: each name reads its own field (every
// field holds a different value, so a name wired to the wrong field shows).
TEST_F(SysvarTest, StateValuesReadTheirOwnFields)
{
    menustate_create();
    doc(25.4f);
    zview_tag* v = with_view();
    doc_->bridge_type = 3;
    doc_->size40 = 40.5f;
    doc_->size40_set = 1;
    doc_->oneup_index = 4;
    doc_->item_index = 6;
    v->rezoom = 1;
    menustate->zoom_scale = 2.5f;
    zstate->delim_code = 44;
    zstate->follow_angle = 3.0f * 3.14159265f / 2.0f;  // 270 degrees reads -90
    zstate->fold_window_scales = {0.75f, 1.25f};
    zstate->pickup = zpickup{{25.4f, 50.8f}, {76.2f, 101.6f}, 0.5f, 2.0f, 3.0f};
    struct Row {
        const char* expr;
        float value;
    } rows[] = {{"#BTYPE", 3},     {"#SIZE40", 40.5f},   {"#I1UP", 4},       {"#ITEM", 6},
                {"#REZOOM", 1},    {"#ZOOMSCALE", 2.5f}, {"#DELIM", 44},     {"#FOLLOWANG", -90},
                {"#FWSCALE", 0.75f}, {"#FWYSCALE", 1.25f},
                // Pick-up points are lengths: an inch document reads inches.
                {"#PICKUPX", 1},   {"#PICKUPY", 2},      {"#PUTDOWNX", 3},   {"#PUTDOWNY", 4},
                {"#PICKUPANG", 0.5f / 0.01745329f},      {"#PICKUPSX", 2},   {"#PICKUPSY", 3}};
    for (const Row& r : rows) {
        EXPECT_NEAR(number(r.expr), r.value, 1e-3) << r.expr;
        EXPECT_EQ(last_, OK) << r.expr;
    }
    doc_->size40_set = 0;
    EXPECT_FLOAT_EQ(number("#SIZE40"), 0);
    // Without a view the document's settings read 0.
    view_reset(v);
    current_view_set(nullptr);
    EXPECT_FLOAT_EQ(number("#BTYPE"), 0);
    EXPECT_FLOAT_EQ(number("#REZOOM"), 0);
    zstate->pickup = zpickup{};
    zstate->fold_window_scales = {0, 0};
    zstate->follow_angle = 0;
    zstate->delim_code = 0;
    menustate->zoom_scale = 0;
}

// Texts of the same kind: formats, switches, the form input, pull-downs,
// the argument file, the owner's item text and the undefined variable of the
// last error.
TEST_F(SysvarTest, StateTextsReadTheirOwnFields)
{
    menustate_create();
    doc(1.0f);
    struct Fmt {
        char letter;
        int decimals;
        const char* text;
    } formats[] = {{'U', 99, ""}, {'F', 2, "2/"}, {'Q', 3, "//"}, {'D', 4, "4"}, {'.', 1, "1."}};
    for (const Fmt& f : formats) {
        doc_->text_format = static_cast<uint8_t>(f.letter);
        doc_->text_decimals = static_cast<int16_t>(f.decimals);
        EXPECT_EQ(text("#BFORMAT$"), f.text) << f.letter;
    }
    doc_->bridge_table.on = 0;
    EXPECT_EQ(text("#OPTBRIDGE$"), "OFF");
    doc_->bridge_table.on = 1;
    EXPECT_EQ(text("#OPTBRIDGE$"), "ON");
    zstate->console.bell = 1;
    EXPECT_EQ(text("#OPTBEEP$"), "ON");
    zstate->console.bell = 0;
    EXPECT_EQ(text("#OPTBEEP$"), "OFF");

    // The form input: trailing blanks dropped, a first blank marks it empty.
    auto& input = menustate->input;
    input.fill(' ');
    std::memcpy(input.data(), "BOX 12", 6);
    EXPECT_EQ(text("#SELECTION$"), "BOX 12");
    input[0] = ' ';
    EXPECT_EQ(text("#SELECTION$"), "");

    std::snprintf(zstate->arg_file_name.data(), zstate->arg_file_name.size(), "%s", "ARGS.TXT");
    EXPECT_EQ(text("#ARGFNM$"), "ARGS.TXT");
    zstate->arg_file_name.fill('\0');

    // Pull-down definitions from the second on, two blanks apart.
    const int16_t defs = std::max<int16_t>(zstate->pulldown_defs, 1);
    const char* names[] = {"FILES", "EDIT MENU"};
    for (int k = 0; k < 2; ++k) {
        auto* d = new zpulldowndef();
        d->name.fill(' ');
        std::memcpy(d->name.data(), names[k], std::strlen(names[k]));
        d->name_len = static_cast<int16_t>(std::strlen(names[k]));
        menustate->pulldowns[static_cast<size_t>(defs + 1 + k)] = d;
    }
    zstate->pulldown_defs = static_cast<int16_t>(defs + 2);
    EXPECT_EQ(text("#PULLDOWN$"), "FILES  EDIT MENU");
    pulldown_defs_drop(defs);
    EXPECT_EQ(text("#PULLDOWN$"), "");

    // The owner's item text, empty for a document without an owner.
    EXPECT_EQ(text("#ITEMOV$"), "");
    zdoc_tag owner{};
    textblk_new("ITEM 7", 6, &owner.lpvar.item_text);
    doc_->head = &owner;
    EXPECT_EQ(text("#ITEMOV$"), "ITEM 7");
    doc_->head = nullptr;
    textblk_free(&owner.lpvar.item_text);

    // The variable named by the last error, only while that error is kept.
    varname_part_pack_text("QVAR", 4, &zstate->undefined_var);
    ASSERT_NE(zstate->undefined_var, 0);
    zstate->saved_code_flag = 1;
    EXPECT_EQ(text("#EVAR$"), "QVAR");
    zstate->saved_code_flag = 0;
    EXPECT_EQ(text("#EVAR$"), "");
    zstate->undefined_var = 0;
}

// The date and time texts in a fixed time zone.
TEST_F(SysvarTest, DateAndTimeTexts)
{
    const char* tz = std::getenv("TZ");
    std::string saved = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string date = text("#DATE$");
    const std::string time = text("#TIME$");
    EXPECT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    if (tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The one-up grid of :L1: counts across and back and the gutters; 301
// one-ups of one design are no grid.
class SysvarLayoutTest : public LayoutTest {
protected:
    static float value(int n)
    {
        zstate->value_top = 0;
        msgcode_clear();
        sysvar_number_push(n);
        return zstate->value_top == 1 ? zstate->value_stack[1] : std::nanf("");
    }
};

TEST_F(SysvarLayoutTest, OneUpGrid)
{
    embed("BOX.KVD", 100, 50);
    int line = 100;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col, line += 100)
            place("BOX.KVD", line, col * 110.0f, row * 58.0f);
    EXPECT_FLOAT_EQ(value(174), 3);  // NCROSS
    EXPECT_FLOAT_EQ(value(175), 2);  // NBACK
    EXPECT_NEAR(value(176), 10, 1e-3);  // GUTTERX
    EXPECT_NEAR(value(177), 8, 1e-3);   // GUTTERY
    EXPECT_FLOAT_EQ(value(118), 6);  // NUP
    EXPECT_EQ(code(), "      ");
    for (int k = 0; k < 295; ++k, line += 10)
        place("BOX.KVD", line, (k % 20) * 110.0f, (2 + k / 20) * 58.0f);
    EXPECT_FLOAT_EQ(value(174), 0);
    EXPECT_FLOAT_EQ(value(175), 0);
}

// DKNIFE: the rule length that knife paths would save where one-ups touch;
// nothing changes and no code is left.
TEST_F(SysvarLayoutTest, KnifeMeasure)
{
    zdoc_tag* box = embed("BOX.KVD", 100, 50);
    itemref_init(d_, d_->root, &d_->pos);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    EXPECT_FLOAT_EQ(value(54), 0.0f);
    place("BOX.KVD", 300, 100, 0);
    EXPECT_NEAR(value(54), 50.0f, 1e-3f);
    EXPECT_EQ(code(), "      ");
    // A length: in an inch layout the 50 millimetres are given in inches.
    d_->unit = 25.4f;
    EXPECT_NEAR(value(54), 50.0f / 25.4f, 1e-4f);
    d_->unit = 1.0f;
    zitemtree* s = section_find_line(box->root, 100);
    for (int line = 100; line <= 400; line += 100)
        EXPECT_EQ(section_find_line(s, line)->item->type, 1) << line;
}

// The print-item quantities of the current item of the layout record, by
// the numbers of the name table: ITEMORD 129, ITEMDEL 130, NCOLOR 131 (the
// record's colour count), ITEMSCRAP 132 (the item's scrap count).
TEST_F(SysvarLayoutTest, PrintItemQuantitiesByName)
{
    for (int n = 129; n <= 132; ++n)
        EXPECT_FLOAT_EQ(value(n), 0.0f) << n << " without a layout record";
    zlayout* l = layout_get(d_);
    l->colour_count = 4;
    zlayitem* it = zlayitem_new();
    it->order = 1000;
    it->usable = 990.0f;
    it->excess = 7;
    l->items[0] = it;
    l->item_count = 1;
    EXPECT_FLOAT_EQ(value(129), 1000.0f);  // ITEMORD
    EXPECT_FLOAT_EQ(value(130), 990.0f);   // ITEMDEL
    EXPECT_FLOAT_EQ(value(131), 4.0f);     // NCOLOR
    EXPECT_FLOAT_EQ(value(132), 7.0f);     // ITEMSCRAP
    EXPECT_EQ(code(), "      ");
}

// Without a print item of the state the quantities are those of the
// document's current item; a print item of the state goes before it.
TEST_F(SysvarLayoutTest, PrintItemQuantitiesOfTheCurrentItem)
{
    zlayout* l = layout_get(d_);
    for (int k = 0; k < 3; ++k) {
        zlayitem* it = zlayitem_new();
        it->order = 100 * (k + 1);
        it->excess = k + 1;
        l->items[k] = it;
    }
    l->item_count = 3;
    d_->item_index = 2;
    EXPECT_FLOAT_EQ(value(129), 300.0f);  // ITEMORD of the third item
    EXPECT_FLOAT_EQ(value(132), 3.0f);    // ITEMSCRAP
    zstate->printitem_index = 2;
    EXPECT_FLOAT_EQ(value(129), 200.0f);
    zstate->printitem_index = 0;
    d_->item_index = 0;
    EXPECT_EQ(code(), "      ");
}

// Triangles turned half a turn nest into each other's boxes: the gutter
// across is the gap between their outlines (10), where the boxes overlap.
TEST_F(SysvarLayoutTest, GuttersAreGapsBetweenOutlines)
{
    zdoc_tag* tri = embed("TRI.KVD", 100, 100);
    zitemtree* s = add_section(tri->root, "T", 200);
    add_line(tri, s, 100, 0, 0, 100, 0);
    add_line(tri, s, 200, 100, 0, 0, 100);
    add_line(tri, s, 300, 0, 100, 0, 0);
    zitemtree* square = section_find_child(tri, tri->root, "S");
    ASSERT_NE(square, nullptr);
    itemtree_unlink(square);
    itemtree_free(&square);
    ztransform_tag half{};
    xform_rotation(3.14159265f, &half);
    int line = 100;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c, line += 100) {
            const float x = static_cast<float>(c / 2) * 120.0f + (c % 2 ? 110.0f : 0.0f);
            const float y = static_cast<float>(r) * 120.0f + (c % 2 ? 100.0f : 0.0f);
            place("TRI.KVD", line, x, y, 1, c % 2 ? &half : nullptr);
        }
    EXPECT_FLOAT_EQ(value(174), 4);  // NCROSS
    EXPECT_FLOAT_EQ(value(175), 2);  // NBACK
    EXPECT_NEAR(value(176), 10, 1e-2);  // GUTTERX
    EXPECT_NEAR(value(177), 20, 1e-2);  // GUTTERY
    EXPECT_EQ(code(), "      ");
}

// The names of the chained documents join with blanks; a list that would
// pass the text area is refused with "UITBUF" and an empty text.
TEST_F(SysvarLayoutTest, IncludesStopAtTheTextArea)
{
    embed("A.KVD");
    embed("B.KVD");
    zstate->text_top = 0;
    sysvar_text_push(33);
    int length = 0;
    const char* t = textstack_get(1, &length);
    EXPECT_EQ(std::string(t, static_cast<size_t>(length)), "A.KVD B.KVD");
    for (int k = 0; k < 20; ++k)
        embed((std::string(240, static_cast<char>('C' + k)) + ".KVD").c_str());
    zstate->text_top = 0;
    msgcode_clear();
    sysvar_text_push(33);
    EXPECT_EQ(code(), "UITBUF");
    ASSERT_EQ(zstate->text_top, 1);
    textstack_get(1, &length);
    EXPECT_EQ(length, 0);
    zstate->text_top = 0;
}

// Grids of random size and gutters, checked against the counts and gaps
// they were laid out with; an uneven gutter across gives no gutter.
TEST_F(SysvarLayoutTest, OneUpGridsAgainstTheirLayout)
{
    embed("BOX.KVD", 100, 50);
    unsigned seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    for (int round = 0; round < 6; ++round) {
        zitemtree* old = l1_;
        itemtree_unlink(old);
        itemtree_free(&old);
        l1_ = add_section(d_->root, "L1", 100);
        const int across = 1 + next(6), back = 1 + next(5);
        const float gx = static_cast<float>(next(20)), gy = static_cast<float>(next(20)) + 0.5f;
        const bool uneven = round == 5 && across > 2;
        int line = 100;
        for (int r = 0; r < back; ++r)
            for (int c = 0; c < across; ++c, line += 100)
                place("BOX.KVD", line, c * (100 + gx) + (uneven && c == across - 1 ? 3.0f : 0.0f), r * (50 + gy));
        EXPECT_FLOAT_EQ(value(174), static_cast<float>(across)) << round;
        EXPECT_FLOAT_EQ(value(175), static_cast<float>(back)) << round;
        if (across > 1) {
            EXPECT_NEAR(value(176), uneven ? 0.0f : gx, 1e-3) << round;
        }
        if (back > 1) {
            EXPECT_NEAR(value(177), gy, 1e-3) << round;
        }
    }
}

}  // namespace

// The dominant crease widths with and across the grain, in the document's units.
TEST_F(SysvarTest, CreaseWidthsWithAndAcrossTheGrain)
{
    doc(25.4f);
    EXPECT_FLOAT_EQ(number("#CWIDTHWG"), 0.0f) << "no root section";
    doc_->root = section_node_new("");
    itemref_init(doc_, doc_->root, &doc_->pos);
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, "S", 100, doc_->root);
    const float lines[2][5] = {{0, 0, 120, 0, 2}, {0, 0, 0, 80, 3}};
    for (int k = 0; k < 2; ++k) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(100 * (k + 1));
        it->type = 2;
        it->pointage = static_cast<int16_t>(lines[k][4]);
        const zcoord_tag p{lines[k][0], lines[k][1]}, q{lines[k][2], lines[k][3]};
        seg_set_line(&item_as_line(it)->seg, &p, &q);
        itemtree_insert_item(doc_, &it, s);
    }
    EXPECT_NEAR(number("#CWIDTHWG"), 2 * 0.014f, 1e-6f);
    EXPECT_NEAR(number("#CWIDTHXG"), 3 * 0.014f, 1e-6f);
    EXPECT_EQ(last_, OK);
}

namespace {

// #ELINE of an error kept from a compiled routine: the line is worked out
// from the routine's line table at the stored code position and kept in the
// record; without a kept error it reads 0 and the record's line is cleared.
class SysvarErrorLineTest : public BlockStateTest {
protected:
    float eline()
    {
        zstate->value_top = 0;
        sysvar_number_push(31);
        return zstate->value_top == 1 ? zstate->value_stack[1] : std::nanf("");
    }
};

TEST_F(SysvarErrorLineTest, LineOfACompiledRoutineAndClearedWithoutError)
{
    // Code from 2048; line table at 3072 in the runtime's layout: steps of
    // (1 line, 5 bytes) and (2 lines, 3 bytes) packed, then a long step of
    // 3 lines and 300 bytes.
    std::vector<uint8_t> b1 = header(1100), b2(1024, 0), b3(1024, 0);
    part(b1, 14, 1, 2048, 0);
    part(b1, 24, 3, 3072, 3072 + 6);
    auto put16 = [&b3](int off, int v) {
        b3[static_cast<size_t>(off)] = static_cast<uint8_t>(v >> 8);
        b3[static_cast<size_t>(off) + 1] = static_cast<uint8_t>(v);
    };
    put16(0, 1 * 2048 + 5);
    put16(2, 2 * 2048 + 3);
    put16(4, -3);
    put16(6, 300);
    for (const auto& b : {b1, b2, b3}) {
        std::vector<uint8_t> page(1024, 0);
        std::memcpy(page.data(), b.data(), b.size());
        stream_.bytes.insert(stream_.bytes.end(), page.begin(), page.end());
    }
    const int unit = filecode_open_ops(MemStream::ops(), "", FOPEN_BLOCK, CFILEREAD);
    ASSERT_NE(unit, 0);

    zstate->saved_code_flag = 1;
    zstate->error_unit = static_cast<uint8_t>(unit);
    zstate->error_place.routine = 1038;
    zstate->error_place.line = 99;   // left from an earlier error
    struct Row {
        int32_t position;
        float line;
    };
    for (Row r : {Row{2053, 0.0f}, Row{2054, 1.0f}, Row{2057, 3.0f}, Row{2357, 6.0f}}) {
        zstate->error_place.position = r.position;
        EXPECT_EQ(eline(), r.line) << r.position;
        EXPECT_EQ(zstate->error_place.line, r.line) << r.position;
        EXPECT_TRUE(msgcode_ok());
    }

    // A text source keeps the line stored when the error was reported.
    zstate->error_place.routine = 0;
    zstate->error_place.line = 12;
    EXPECT_EQ(eline(), 12.0f);

    zstate->saved_code_flag = 0;
    EXPECT_EQ(eline(), 0.0f);
    EXPECT_EQ(zstate->error_place.line, 0);
}

}  // namespace
