// Tests of the contour-database stand-in: the depth-first walk of
// sub-objects, contours drawn segment by segment, cubic records, and objects
// wrapped as runtime values that the runtime frees.

#include "platform/plax_db/plax_db.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The unit square with a corner at (x, y). Three sides are drawn; the way back from (x, y + 1) is
// left to CNT_make_closed. The object owns the contour, and the caller must insert, wrap or free
// the object.
PLAX_obj* square_object(float x, float y)
{
    PLAX_obj* obj = CNO_create();
    PLAX_contour* c = CNT_create();
    CNT_moveto(c, x, y);
    CNT_lineto(c, x + 1, y);
    CNT_lineto(c, x + 1, y + 1);
    CNT_lineto(c, x, y + 1);
    CNT_make_closed(c);
    OBJ_insert_last(obj, c);
    return obj;
}

TEST(PlaxDb, SubObjectsAreWalkedDepthFirstThroughTheFilter)
{
    // root: a (b (c), d), e
    PLAX_obj* root = PLAX_group_create();
    PLAX_obj* a = PLAX_group_create();
    PLAX_obj* b = square_object(0, 0);
    PLAX_obj* c = square_object(1, 0);
    PLAX_obj* d = square_object(2, 0);
    PLAX_obj* e = square_object(3, 0);
    // b has a contour of its own and also holds c, so the walk must go below contour objects as
    // well as groups.
    OBJ_insert_sub(b, c);
    OBJ_insert_sub(a, b);
    OBJ_insert_sub(a, d);
    OBJ_insert_sub(root, a);
    OBJ_insert_sub(root, e);

    PLAX_iter it;
    ASSERT_NE(OBJ_all_sub_components_ext(&it, root, 0, 0), 0);
    std::vector<PLAX_obj*> seen;
    PLAX_obj* sub = nullptr;
    while (OBJ_next_sub(&it, [](PLAX_obj*) { return 1; }, &sub))
        seen.push_back(sub);
    EXPECT_EQ(seen, (std::vector<PLAX_obj*>{a, b, c, d, e}));
    // The null filter accepts every object, so this 0 can only mean that the walk has ended.
    EXPECT_EQ(OBJ_next_sub(&it, nullptr, &sub), 0);

    seen.clear();
    OBJ_all_sub_components_ext(&it, root, 0, 0);
    while (OBJ_next_sub(&it, OBJ_is_contour_object, &sub))
        seen.push_back(sub);
    // The filter turns down the group a, yet b, c and d below it still come: a refused object does
    // not cut off its sub-objects.
    EXPECT_EQ(seen, (std::vector<PLAX_obj*>{b, c, d, e}));

    // An object without sub-objects gives none.
    OBJ_all_sub_components_ext(&it, e, 0, 0);
    EXPECT_EQ(OBJ_next_sub(&it, nullptr, &sub), 0);
    // Frees the whole tree, so none of the five inserted objects is freed by itself.
    PLAX_free(root);
}

TEST(PlaxDb, ContoursAreDrawnFromTheCurrentPoint)
{
    PLAX_obj* obj = CNO_create();
    PLAX_contour* c = CNT_create();
    CNT_moveto(c, 1, 2);
    CNT_lineto(c, 3, 2);
    // From the current point (3, 2) around (3, 3) to (3, 4): a half circle of radius 1.
    CNT_arcto(c, 3, 3, 3, 4, 1);
    CNT_curveto(c, 2, 5, 1, 5, 0, 4);
    OBJ_insert_last(obj, c);
    EXPECT_EQ(CNT_is_closed(c), 0);
    CNT_make_closed(c);
    EXPECT_NE(CNT_is_closed(c), 0);

    PLAX_iter it;
    OBJ_all_components(&it, obj);
    PLAX_contour* got = nullptr;
    ASSERT_TRUE(OBJ_next(&it, &got));
    EXPECT_EQ(got, c);
    EXPECT_FALSE(OBJ_next(&it, &got));

    CNT_all_fsegments_no_false_anchors(&it, c);
    std::vector<PLAX_fsegment*> segs;
    PLAX_fsegment* s = nullptr;
    while (CNT_next_fsegment(&it, &s))
        segs.push_back(s);
    // The move adds no segment, and neither does closing, although the curve ends at (0, 4) and
    // the contour began at (1, 2).
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0]->kind & fsgm_kind_mask, FSGM_LINE);
    EXPECT_EQ(segs[0]->start[0], 1.0f);
    EXPECT_EQ(segs[0]->end[0], 3.0f);
    EXPECT_EQ(segs[1]->kind & fsgm_kind_mask, FSGM_ARC);
    EXPECT_NE(segs[1]->kind & fsgm_ccw, 0u);
    EXPECT_EQ(segs[1]->start[1], 2.0f);
    EXPECT_EQ(segs[1]->centre[1], 3.0f);
    PLAX_cbezier bz;
    EXPECT_EQ(FSGM_get_cbezier(segs[2], &bz), 1);
    // The first point is the arc's end, which was the current point when the curve was drawn.
    const float want[4][2] = {{3, 4}, {2, 5}, {1, 5}, {0, 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bz.points[i][0], want[i][0]);
        EXPECT_EQ(bz.points[i][1], want[i][1]);
    }
    EXPECT_EQ(FSGM_get_cbezier(segs[0], &bz), 0);

    // A false anchor is passed over by the walk.
    PLAX_fsegment anchor{};
    // FSGM_LINE is 0, so kind becomes 8; the flag lies outside fsgm_kind_mask and the kind still
    // reads as a line.
    anchor.kind = FSGM_LINE | fsgm_false_anchor;
    CNT_add_segment(c, &anchor);
    // The count includes the anchor that the walk below leaves out.
    EXPECT_EQ(CNT_segment_count(c), 4);
    int n = 0;
    CNT_all_fsegments_no_false_anchors(&it, c);
    while (CNT_next_fsegment(&it, &s))
        ++n;
    EXPECT_EQ(n, 3);
    PLAX_free(obj);
}

TEST(PlaxDb, WrappedObjectsBelongToTheRuntime)
{
    PLAX_obj* obj = square_object(0, 0);
    const zvlobj v = OBJ_make_zvl(obj);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(v)[2], 7);
    EXPECT_EQ(PLAX_get_handle(v), obj);
    EXPECT_EQ(PLAX_get_handle(zvl_int_obj(3)), nullptr);
    EXPECT_EQ(PLAX_get_handle(flt_obj(1.0)), nullptr);
    PLAX_free(obj);   // refused: the runtime owns it
    // Reading obj here relies on the refused free having left it whole, with the one contour from
    // square_object.
    EXPECT_EQ(OBJ_contour_count(obj), 1);
    // The runtime's end frees it (the leak check would tell otherwise).
    zvl_runtime_end();
}

}  // namespace
