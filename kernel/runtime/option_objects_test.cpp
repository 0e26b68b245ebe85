// Tests of the objects and transforms built from options: anchors, sections,
// item-reference sets, the global item filter and the transform options.

#include "kernel/runtime/option_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kernel/draw/refset.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/option_test_fixture.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/section.h"
#include "kernel/model/tree_test_fixture.h"
#include "kernel/runtime/level.h"

namespace {

// Keyword numbers as optarg_record takes them. The tests record an option under one of these and
// the code under test looks it up by number, so a wrong number gives a different option without
// any compile error.
constexpr int KW_ABOUT = 0;
constexpr int KW_ALL = 2;
constexpr int KW_AT = 6;
constexpr int KW_BOTTOM = 13;
constexpr int KW_BY = 22;
constexpr int KW_BYANGLE = 23;
constexpr int KW_BYLENGTH = 24;
constexpr int KW_BYX = 25;
constexpr int KW_CENTER = 28;
constexpr int KW_FILL = 110;
constexpr int KW_FROM = 119;
constexpr int KW_ITEMS = 138;
constexpr int KW_LEFT = 148;
constexpr int KW_LINES = 152;
constexpr int KW_NEGATE = 170;
constexpr int KW_NOGRAPHICS = 175;
constexpr int KW_POSITION = 204;
constexpr int KW_RIGHT = 218;
constexpr int KW_ROTATE = 220;
constexpr int KW_SECTION = 224;
constexpr int KW_STRETCH = 242;
constexpr int KW_TEXTS = 257;
constexpr int KW_TOLINE = 266;
constexpr int KW_TOP = 268;
constexpr int KW_TYPES = 274;

// Fixture for options tested against a plain document tree. Each test gives options with the
// inherited helpers, calls one routine and checks both its result and the message code; reset()
// between cases clears options and code but leaves the document and the global filter as they are.
class ObjectsTest : public OptionHelpers<TreeTest> {
protected:
    void SetUp() override
    {
        OptionHelpers<TreeTest>::SetUp();
        // A document not in use makes opt_get_section fail with UWSCUR, which the section test
        // brings about by clearing this again.
        doc_->in_use = 1;
        doc_->unit = 1.0f;
    }
    void TearDown() override
    {
        // The filter is a global that outlives the test, so its lists are released here and do not
        // reach the next test.
        criteria_release(&seldata_global.criteria);
        criteria_release(&seldata_global.windows);
        OptionHelpers<TreeTest>::TearDown();
    }
    static zcoord_tag map(const ztransform_tag& t, float x, float y)
    {
        zcoord_tag p{};
        xform_apply_point(x, y, &t, &p);
        return p;
    }
    // For tests that look at the mapping alone: the four points opt_get_transform also reports are
    // dropped. The message code is not checked here, so a caller that cares must do it.
    ztransform_tag transform()
    {
        ztransform_tag t{};
        zcoord_tag from{}, about{}, disp{}, target{};
        opt_get_transform(&t, &from, &about, &disp, &target);
        return t;
    }
};

// The code is column + 3 * row, with columns left 0, centre 1, right 2 and rows top 0, middle 1,
// bottom 2. A direction that is not given falls to the middle: BOTtom alone is 1 + 3 * 2 = 7,
// CENter alone 1 + 3 * 1 = 4. For contradicting options a code is still stored, here from TOP (1)
// and from LEFt (0 + 3 = 3), beside UIDSUR.
TEST_F(ObjectsTest, AnchorFromTheJustificationOptions)
{
    struct Case {
        std::initializer_list<int> keywords;
        int16_t code;
        const char* msg;
    };
    const Case cases[] = {
        {{KW_TOP, KW_CENTER}, 1, nullptr}, {{KW_CENTER}, 4, nullptr},     {{KW_BOTTOM, KW_LEFT}, 6, nullptr},
        {{KW_BOTTOM}, 7, nullptr},         {{KW_TOP, KW_BOTTOM}, 1, "UIDSUR"}, {{KW_LEFT, KW_RIGHT}, 3, "UIDSUR"},
    };
    for (const Case& c : cases) {
        reset();
        for (int k : c.keywords)
            give(k, {});
        // No anchor has the code -1, so a case in which nothing is stored fails.
        int16_t code = -1;
        opt_get_anchor(&code);
        EXPECT_EQ(code, c.code);
        expect_code(c.msg);
    }
    reset();
    // 42 lies outside the codes 0 to 8, so any store would show.
    int16_t unchanged = 42;
    opt_get_anchor(&unchanged);
    EXPECT_EQ(unchanged, 42);
}

TEST_F(ObjectsTest, ReferencesToTheSameSectionShareOneSet)
{
    add_section(doc_->root, "S1", 100);
    // Two closed ranges as the front end leaves them: two values each and
    // two texts (path as evaluated, path as written) for each of their ends.
    for (const char* t : {"S1", "S1", "S1", "S1", "*", "*", "*", "*"})
        textstack_push(t, static_cast<int>(std::strlen(t)));
    for (float v : {1.0f, 5.0f, 7.0f, 9.0f})
        optval_push_real(v);
    // Recording the keyword comes last, since it takes the values and texts pushed before it.
    optarg_record(KW_ITEMS);
    int next = 0;
    zrefset* sets = opt_get_item_refs(KW_ITEMS, 0, &doc_->pos, &next);
    expect_code(nullptr);
    ASSERT_NE(sets, nullptr);
    // The "*" of the second range resolves to the section of the first, so both ranges hang on one
    // set.
    EXPECT_EQ(sets->next, nullptr);
    ASSERT_NE(sets->ranges, nullptr);
    // Line numbers are the option values times 100: 1 to 5 becomes 100 to 500, and 7 to 9 becomes
    // 700 to 900.
    EXPECT_EQ(sets->ranges->first, 100);
    EXPECT_EQ(sets->ranges->last, 500);
    ASSERT_NE(sets->ranges->next, nullptr);
    EXPECT_EQ(sets->ranges->next->first, 700);
    EXPECT_EQ(sets->ranges->next->last, 900);
    // Eight texts were read, counted from 1, so the next one is number 9.
    EXPECT_EQ(next, 9);
    itemref_set_free(&sets);

    // A path that does not resolve gives no list and the resolver's code.
    reset();
    // A single reference needs two texts and give_ref pushes one, so the other is pushed by hand.
    // Without it the texts would not fit the two values, and the call could fail for that reason
    // before any path is resolved.
    textstack_push("NOSUCH", 6);
    give_ref(KW_ITEMS, "NOSUCH", {1, 1});
    EXPECT_EQ(opt_get_item_refs(KW_ITEMS, 0, &doc_->pos, &next), nullptr);
    EXPECT_FALSE(msgcode_ok());
}

TEST_F(ObjectsTest, WritableSectionMustNotLieInsideAPlacedDesign)
{
    zitemref ref{};
    opt_get_section(true, &ref);
    expect_code(nullptr);
    EXPECT_EQ(ref.section, doc_->root);

    // The view's position lies inside a placed design.
    zview_tag view{};
    view_init(&view);
    itemref_init(doc_, doc_->root, &view.cur);
    // A placed count above zero is enough to put the position inside a placed design; the section
    // itself is still the root.
    view.cur.placed_count = 1;
    current_view_set(&view);
    opt_get_section(true, &ref);
    expect_code("UISWRT");
    reset();
    // The same position is accepted when the section is just read.
    opt_get_section(false, &ref);
    expect_code(nullptr);
    // The view is a local, so the global pointer must be cleared before it goes out of scope.
    // Clearing it here also makes the last case depend on the document alone.
    current_view_set(nullptr);

    reset();
    doc_->in_use = 0;
    opt_get_section(false, &ref);
    expect_code("UWSCUR");
}

TEST_F(ObjectsTest, ItemFilterFromKindAndCriterionOptions)
{
    // A criterion option leaves the kinds open and adds one integer range, 1 to 9, under key 10.
    give(KW_TYPES, {1, 9});
    EXPECT_EQ(opt_item_filter_build(doc_), 0);
    EXPECT_TRUE(filter_accepts_all_kinds(&seldata_global));
    ASSERT_NE(seldata_global.criteria, nullptr);
    EXPECT_EQ(seldata_global.criteria->key, 10);
    EXPECT_EQ(seldata_global.criteria->v.i.lo, 1);
    EXPECT_EQ(seldata_global.criteria->v.i.hi, 9);
    EXPECT_EQ(seldata_global.criteria->next, nullptr);

    // reset() does not touch the filter, so the empty criterion list checked below shows that a
    // build discards what the previous one left.
    reset();
    give(KW_LINES, {});
    give(KW_TEXTS, {});
    opt_item_filter_build(doc_);
    EXPECT_TRUE(seldata_global.kinds[FK_STRAIGHT]);
    EXPECT_TRUE(seldata_global.kinds[FK_ARC]);
    EXPECT_TRUE(seldata_global.kinds[FK_TEXT]);
    EXPECT_FALSE(seldata_global.kinds[FK_BEZIER]);
    EXPECT_FALSE(seldata_global.kinds[FK_DIMENSION]);
    EXPECT_EQ(seldata_global.criteria, nullptr);

    reset();
    // The returned mode is 2 with NOGraphics, 1 when a graphic kind such as FILl is named, and 0
    // when neither is given, as in the first case.
    give(KW_NOGRAPHICS, {});
    EXPECT_EQ(opt_item_filter_build(doc_), 2);
    EXPECT_FALSE(seldata_global.kinds[FK_FILL]);
    EXPECT_FALSE(seldata_global.kinds[FK_STROKE]);

    reset();
    give(KW_FILL, {});
    EXPECT_EQ(opt_item_filter_build(doc_), 1);
    EXPECT_TRUE(seldata_global.kinds[FK_FILL]);
    EXPECT_FALSE(seldata_global.kinds[FK_STROKE]);
}

TEST_F(ObjectsTest, TransformStretchMirrorAndRotationOrder)
{
    // STRetch (2, -1) about A = (1, 3): x' = 2x - A.x, y' = 2 A.y - y.
    give(KW_STRETCH, {2, -1});
    give(KW_ABOUT, {1, 3});
    ztransform_tag t = transform();
    expect_code(nullptr);
    // For (5, 1) this gives x = 2 * 5 - 1 = 9 and y = 2 * 3 - 1 = 5.
    zcoord_tag p = map(t, 5, 1);
    EXPECT_NEAR(p.x, 9, 1e-4);
    EXPECT_NEAR(p.y, 5, 1e-4);

    reset();
    // The value 3 changes the sign of both coordinates, while 1, used below, changes that of x.
    // Without ABOut the origin stays fixed.
    give(KW_NEGATE, {3});
    t = transform();
    p = map(t, 2, 3);
    EXPECT_NEAR(p.x, -2, 1e-4);
    EXPECT_NEAR(p.y, -3, 1e-4);

    // ROTate before NEGate rotates first; after it mirrors first.
    reset();
    // The point (1, 0) tells the orders apart. Rotated first it goes to (0, 1), which the
    // mirroring of x leaves alone; mirrored first it goes to (-1, 0) and then turns to (0, -1).
    give(KW_ROTATE, {90});
    give(KW_NEGATE, {1});
    zcoord_tag rotate_first = map(transform(), 1, 0);
    reset();
    give(KW_NEGATE, {1});
    give(KW_ROTATE, {90});
    zcoord_tag mirror_first = map(transform(), 1, 0);
    EXPECT_NEAR(rotate_first.x, 0, 1e-4);
    EXPECT_NEAR(rotate_first.y, 1, 1e-4);
    EXPECT_NEAR(mirror_first.x, 0, 1e-4);
    EXPECT_NEAR(mirror_first.y, -1, 1e-4);
}

TEST_F(ObjectsTest, TransformDisplacements)
{
    // Length 10 at 45 degrees gives 10 * cos 45 = 7.071 in both directions.
    give(KW_BYANGLE, {45});
    give(KW_BYLENGTH, {10});
    ztransform_tag t{};
    zcoord_tag from{}, about{}, disp{}, target{};
    opt_get_transform(&t, &from, &about, &disp, &target);
    expect_code(nullptr);
    EXPECT_NEAR(disp.x, 7.071, 1e-3);
    EXPECT_NEAR(disp.y, 7.071, 1e-3);
    EXPECT_NEAR(t.tx, 7.071, 1e-3);

    reset();
    // At 90 degrees the direction has no x part, so no length can yield an x displacement of 5.
    give(KW_BYANGLE, {90});
    give(KW_BYX, {5});
    opt_get_transform(&t, &from, &about, &disp, &target);
    expect_code("UIDIVZ");

    reset();
    // An angle with neither a length nor a component does not fix a displacement.
    give(KW_BYANGLE, {30});
    opt_get_transform(&t, &from, &about, &disp, &target);
    expect_code("UIDMIS");

    reset();
    // The failure rewrites the command text to the option alone, so there must be a text to cut it
    // from.
    command_text("MOVE FROM 1,2");
    give(KW_FROM, {1, 2});
    opt_get_transform(&t, &from, &about, &disp, &target);
    expect_code("UIKPOS");
    expect_echo_of("FRO");

    reset();
    // The target is the from point plus the displacement: (1 + 3, 2 + 4).
    give(KW_FROM, {1, 2});
    give(KW_BY, {3, 4});
    opt_get_transform(&t, &from, &about, &disp, &target);
    expect_code(nullptr);
    EXPECT_FLOAT_EQ(target.x, 4);
    EXPECT_FLOAT_EQ(target.y, 6);

    reset();
    give(KW_ABOUT, {0, 0});
    give(KW_POSITION, {1, 1});
    opt_get_transform(&t, &from, &about, &disp, &target);
    expect_code("UIKABO");
}

TEST_F(ObjectsTest, ToLineMovesTheFromPointAlongAtOntoTheLine)
{
    add_line(doc_->root, 200, 10, -50, 10, 50);
    give(KW_FROM, {0, 0});
    give_ref(KW_TOLINE, ":", {2});
    give(KW_AT, {45});
    ztransform_tag t{};
    zcoord_tag from{}, about{}, disp{}, target{};
    opt_get_transform(&t, &from, &about, &disp, &target);
    expect_code(nullptr);
    EXPECT_NEAR(target.x, 10, 1e-3);
    EXPECT_NEAR(target.y, 10, 1e-3);
    EXPECT_NEAR(disp.x, 10, 1e-3);
    zcoord_tag p = map(t, 0, 0);
    EXPECT_NEAR(p.x, 10, 1e-3);
    EXPECT_NEAR(p.y, 10, 1e-3);

    // Without FROm the target would come from an unset point: refused.
    reset();
    give_ref(KW_TOLINE, ":", {2});
    give(KW_AT, {45});
    opt_get_transform(&t, &from, &about, &disp, &target);
    expect_code("UIKPOS");
}

// Picked items given with ALL in a layout: a pick through one one-up reaches
// the one-ups placing the same design, a picked knife the other knives.
class AllPicksTest : public OptionHelpers<ScanTest> {
protected:
    void SetUp() override
    {
        OptionHelpers<ScanTest>::SetUp();
        zitemtree* l1 = add_section(doc_->root, 100, "L1");
        zdoc_tag* a = new_doc("A.KVD");
        zdoc_tag* b = new_doc("B.KVD");
        for (int i = 1; i <= 4; ++i)
            add_placed(l1, 100 * i, ("N" + std::to_string(i)).c_str(), i == 3 ? b : a, kIdentity);
        for (int i = 1; i <= 2; ++i)
            add_section(l1, 400 + 100 * i, ("KNIFE" + std::to_string(i)).c_str());
    }
    // One picked line as the front end leaves it: two values, two texts.
    void pick(const std::string& path, float line)
    {
        for (const std::string& t : {path, path})
            textstack_push(t.data(), static_cast<int>(t.size()));
        for (float v : {line, line})
            optval_push_real(v);
        // The positional slot marks the reference as picked, which the spreading by ALL depends
        // on.
        optarg_record(OPTARG_POSITIONAL);
    }
    // Names of the nodes' one-ups (the section's name for a node with none).
    static std::string nodes(const zrefset* set)
    {
        std::string out;
        for (const zrefset* n = set; n != nullptr; n = n->next) {
            const zitemtree* s = n->ref.placed_count > 0 ? n->ref.placed[0] : n->ref.section;
            // Section names are blank-padded to a fixed width, so the padding is cut off. For an
            // all-blank name the search returns npos, and npos + 1 wraps to 0, giving an empty
            // string.
            std::string name(s->header->name, SECTION_NAME_LEN);
            out += name.substr(0, name.find_last_not_of(' ') + 1) + " ";
        }
        return out;
    }
};

TEST_F(AllPicksTest, AllReachesOtherOneUpsAndKnives)
{
    // The expected names are in list order: copies made for ALL come before the picked reference
    // itself.
    struct Case {
        const char* path;
        float line;
        bool all;
        const char* nodes;
    } cases[] = {
        {":L1:N2", 3, false, "N2 "},
        {":L1:N2", 3, true, "N1 N4 N2 "},   // N3 places another design
        {":L1", 6, false, "L1 "},
        {":L1", 6, true, "L1 L1 "},         // the other knife, then the pick
    };
    for (const Case& c : cases) {
        reset();
        pick(c.path, c.line);
        if (c.all)
            give(KW_ALL, {});
        int next = 0;
        zrefset* set = opt_get_item_refs(OPTARG_POSITIONAL, 0, &doc_->pos, &next);
        EXPECT_TRUE(msgcode_ok()) << c.path;
        EXPECT_EQ(nodes(set), c.nodes) << c.path << " all " << c.all;
        if (c.all && c.line == 6 && set != nullptr) {
            ASSERT_NE(set->ranges, nullptr);
            EXPECT_EQ(set->ranges->first, 500);
        }
        itemref_set_free(&set);
    }
}

}  // namespace
