// Item attribute criteria: angle ranges across a full turn, keys that do not
// apply to a kind, includes and classes, and the criteria that read a user
// rule type's table entry (generation code, flat and rotary, slot width), and
// the class criterion of plotted layer types.

#include "kernel/model/item_attrs.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/draw/draw_test_fixture.h"
#include "kernel/model/filter.h"
#include "kernel/model/scan.h"
#include "kernel/ruletypes/ruletype_table.h"

class AttrsTest : public DrawTest {
protected:
    void TearDown() override
    {
        filter_reset(&f_);
        DrawTest::TearDown();
    }
    void real_range(int32_t key, float lo, float hi)
    {
        zcriterion* c = criterion_node_alloc();
        c->key = key;
        c->next_range = nullptr;
        c->v.r.lo = lo;
        c->v.r.hi = hi;
        c->next = f_.criteria;
        f_.criteria = c;
    }
    bool match(const zitem* it, zdoc_tag* doc = nullptr)
    {
        zitemattrs a;
        item_attrs_get(it, nullptr, &a);
        return filter_criteria_match(doc, &a, &f_);
    }
    zruletype* user_type(int16_t code, int32_t kind)
    {
        zruletype* e = ruletype_entry_new();
        e->code = code;
        e->kind = kind;
        e->gentp = 32767;
        e->next = doc_->ruletypes;
        doc_->ruletypes = e;
        return e;
    }
    zseldata f_ = [] {
        zseldata f;
        filter_init(&f);
        return f;
    }();
};

TEST_F(AttrsTest, OrientationRangesWrapThroughZero)
{
    real_range(CK_ORIENT, 6.1f, 0.2f);
    zitem* t = text_item(100, 0, 0, 5, 2, 0.1f, 6);
    EXPECT_TRUE(match(t));
    item_as_text(t)->angle = 0.35f;
    EXPECT_FALSE(match(t));
    item_as_text(t)->angle = 6.2f;
    EXPECT_TRUE(match(t));
    item_free(&t);
}

TEST_F(AttrsTest, KeysThatDoNotApplyToAKind)
{
    real_range(CK_SIZE, 1, 3);
    zitem* l = line_item(100, 0, 0, 5, 0);
    EXPECT_FALSE(match(l));   // every kind accepted: a line fails
    f_.kinds.fill(0);
    f_.kinds[FK_STRAIGHT] = 1;
    EXPECT_TRUE(match(l));
    filter_reset(&f_);
    add_criterion(&f_, CK_LINTYPE, 5, 5);
    zitem* t = text_item(100, 0, 0, 5, 2, 0, 6);
    EXPECT_TRUE(match(t));
    EXPECT_FALSE(match(l));
    item_free(&t);
    item_free(&l);
}

TEST_F(AttrsTest, RadiiAndClassesOfIncludes)
{
    real_range(CK_RADIUS, 10, 20);
    zitem* l = line_item(100, 0, 0, 5, 0);
    EXPECT_FALSE(match(l));
    zitem* a = arc_item(100, 0, 0, 20.004f, 0, 1);
    EXPECT_TRUE(match(a));
    item_free(&a);
    item_free(&l);
    filter_reset(&f_);
    add_criterion(&f_, CK_CLASS, 100, 200);
    zitem* s = item_new_section();
    item_as_section(s)->sclass = 5;
    EXPECT_FALSE(match(s));
    item_as_section(s)->include = 1;
    std::strcpy(item_as_section(s)->path, "PART.KVD");
    EXPECT_TRUE(match(s));
    item_free(&s);
}

TEST_F(AttrsTest, UserRuleTypesReadTheirTableEntries)
{
    zruletype* burned = user_type(45, RTK_PLAIN);
    burned->burn_type = 1;
    burned->slot = 1.2f;
    burned->rotary = 1;
    zitem* l = line_item(100, 0, 0, 5, 0, 45);
    real_range(CK_SLOTWIDTH, 1.2f, 1.2f);
    EXPECT_TRUE(match(l, doc_));          // user codes are rules (class 1)
    EXPECT_FALSE(match(l));               // without a document: 2 points, 0.7112
    burned->kind = RTK_WAVE;              // a burned special rule has its slot too
    EXPECT_TRUE(match(l, doc_));
    burned->kind = RTK_PLAIN;
    filter_reset(&f_);
    add_criterion(&f_, CK_ROTARY, 0, 0);
    EXPECT_TRUE(match(l, doc_));
    EXPECT_FALSE(match(l));   // without a document no entry
    filter_reset(&f_);
    add_criterion(&f_, CK_FLAT, 0, 0);
    EXPECT_FALSE(match(l, doc_));

    zruletype* zig = user_type(46, RTK_ZIGZAG);
    zig->gentp = 20;
    item_as_line(l)->type = 46;
    filter_reset(&f_);
    add_criterion(&f_, CK_GENTYPE, 1, 1);
    EXPECT_TRUE(match(l, doc_));          // a zigzag without nicks counts as 1
    zig->p4.real = 0.5f;
    EXPECT_FALSE(match(l, doc_));
    item_as_line(l)->type = 47;           // no entry
    EXPECT_FALSE(match(l, doc_));
    EXPECT_TRUE(msgcode_ok());
    filter_reset(&f_);
    add_criterion(&f_, CK_GENTYPE, 20, 20);
    EXPECT_TRUE(match(l));                // without a document a user code counts as 20
    item_free(&l);
}

// Under a scan's rule override the slot comes from the overriding user type,
// while the class that admits the item is that of the item's own type: a
// nick piece (17, class 0) of an expanded burned type is no slot.
TEST_F(AttrsTest, SlotWidthAdmitsByTheClassOfTheItemsOwnType)
{
    zruletype* burned = user_type(45, RTK_PLAIN);
    burned->burn_type = 1;
    burned->slot = 1.2f;
    real_range(CK_SLOTWIDTH, 1.2f, 1.2f);
    zitem* l = line_item(100, 0, 0, 5, 0, 17);
    zscandata scan{};
    scan.bridges_mode = 1;
    scan.sr_type = 45;
    scan.sr_bridge_count = 2;
    scan.sr_bridge_width = 6.35f;
    zitemattrs a;
    item_attrs_get(l, &scan, &a);
    ASSERT_EQ(a.rule, 45);
    EXPECT_FALSE(filter_criteria_match(doc_, &a, &f_));
    item_as_line(l)->type = 1;   // a cut piece of the same type takes its slot
    item_attrs_get(l, &scan, &a);
    EXPECT_TRUE(filter_criteria_match(doc_, &a, &f_));
    item_free(&l);
}

TEST_F(AttrsTest, TheScanningTestMeasuresTangentAnglesWhenAsked)
{
    zitem* up = line_item(100, 0, 0, 0, 5);   // direction pi/2
    EXPECT_TRUE(item_filter_match_scan(&f_, nullptr, up));
    real_range(CK_LINROT, 1.5f, 1.6f);
    EXPECT_TRUE(item_filter_match_scan(&f_, nullptr, up));
    zitem* flat = line_item(200, 0, 0, 5, 0);
    EXPECT_FALSE(item_filter_match_scan(&f_, nullptr, flat));
    EXPECT_FALSE(item_filter_match_scan(&f_, nullptr, nullptr));
    item_free(&up);
    item_free(&flat);
}

// A section-name criterion matches the name without its trailing blanks
// against its "=" patterns, and a name that begins with a blank always meets
// it; a bezier's end angles come from its curve at 0 and 1 (up at the start,
// down at the end), each in some range; a line of a placed design at scale 2
// measures half its length, bridge width and positive radius.
TEST_F(AttrsTest, SectionNamesBezierEndAnglesAndPlacedScale)
{
    zcriterion* names = criterion_node_alloc();
    names->key = CK_SNAME;
    names->next = nullptr;
    names->next_range = nullptr;
    std::snprintf(names->v.text, sizeof names->v.text, "%s", "AB= X");
    const struct {
        const char* name;
        bool meets;
    } cases[] = {{"ABC       ", true}, {"X         ", true}, {"XY        ", false}, {"  Q       ", true}};
    for (const auto& c : cases)
        EXPECT_EQ(criterion_name_match(c.name, names), c.meets) << c.name;
    names->next = nullptr;
    f_.criteria = names;
    zitem* s = item_new_section();
    std::memcpy(item_as_section(s)->name, "XY        ", 10);
    EXPECT_FALSE(match(s));
    std::memcpy(item_as_section(s)->name, "ABQ       ", 10);
    EXPECT_TRUE(match(s));
    item_free(&s);
    filter_reset(&f_);

    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    zbezier* z = item_as_bezier(b);
    z->start = {0, 0};
    z->control1 = {0, 10};
    z->control2 = {10, 10};
    z->end = {10, 0};
    real_range(CK_LINROT, 1.5f, 1.6f);   // pi/2: the start only
    EXPECT_FALSE(match(b));
    f_.criteria->next_range = criterion_node_alloc();
    f_.criteria->next_range->key = CK_LINROT;
    f_.criteria->next_range->next = nullptr;
    f_.criteria->next_range->next_range = nullptr;
    f_.criteria->next_range->v.r.lo = 4.65f;   // 3 pi / 2: the end
    f_.criteria->next_range->v.r.hi = 4.75f;
    EXPECT_TRUE(match(b));
    item_free(&b);

    zscanlevel level{};
    level.placement_scale = 2.0f;
    zscandata scan{};
    scan.level = &level;
    zitem* l = line_item(100, 0, 0, 10, 0);
    zitemattrs a;
    item_attrs_get(l, nullptr, &a);
    a.bridge_width = 6.0f;
    item_attrs_unscale(&scan, &a);
    EXPECT_FLOAT_EQ(a.length, 5.0f);
    EXPECT_FLOAT_EQ(a.bridge_width, 3.0f);
    EXPECT_LT(a.radius, 0.0f);   // a straight line keeps its negative radius
    zitem* arc = arc_item(100, 0, 0, 20.0f, 0, 1);
    item_attrs_get(arc, nullptr, &a);
    item_attrs_unscale(&scan, &a);
    EXPECT_FLOAT_EQ(a.radius, 10.0f);
    item_free(&arc);
    item_free(&l);
}

TEST_F(AttrsTest, ClassCriterionOfPlottedLayerTypes)
{
    zseldata f;
    filter_init(&f);
    uint8_t flags[LAYER_CLASS_FLAGS_MAX] = {};
    filter_layer_classes_get(&f, flags, LAYER_CLASS_FLAGS_MAX);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[24], 1);

    uint8_t set[30] = {};
    for (int cls : {1, 2, 3, 8})
        set[cls - 1] = 1;
    set[27] = 1;   // past 25: ignored
    filter_layer_classes_set(&f, set, 30);
    std::vector<std::pair<int, int>> ranges;
    for (const zcriterion* c = filter_find_key(&f, CK_CLASS); c != nullptr; c = c->next_range)
        ranges.emplace_back(c->v.i.lo, c->v.i.hi);
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{100, 32767}, {0, 0}, {1, 3}, {8, 8}, {12, 12}}));
    filter_layer_classes_get(&f, flags, LAYER_CLASS_FLAGS_MAX);
    for (int cls = 1; cls <= LAYER_CLASS_FLAGS_MAX; ++cls)
        EXPECT_EQ(flags[cls - 1], cls <= 3 || cls == 8 || cls == 12 ? 1 : 0) << cls;
    filter_reset(&f);
}
