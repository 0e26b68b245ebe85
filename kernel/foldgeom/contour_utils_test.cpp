// Tests of the contour and item-list utilities of the fold model.

#include "kernel/foldgeom/contour_utils.h"
#include "kernel/foldgeom/roll_start.h"
#include "kernel/foldgeom/outline_repair.h"

#include <gtest/gtest.h>

#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/point.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/ruletypes/colour_table.h"

#include <cstring>

#include "kernel/fold3d/base_face_change.h"
#include "kernel/fold3d/fold_design_test_builder.h"

#include "kernel/model/item_tree.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// Checks the outline, section and fold helpers on small shapes whose areas, lengths and item
// counts can be worked out by hand. The tests work on linked lists passed by the address of their
// head, so a call may replace, empty or extend the caller's list, and the checks look at that head
// as well as at the geometry. Counter-clockwise outlines have a positive signed area, clockwise
// ones a negative one. Several tests share the fixture's doc_ for colours, rule types and section
// building, and a few write to it or to the fold globals. ASSERT stands where later lines follow
// links that a wrong result could leave null.
class ContourUtilsTest : public Fold3dTest {};

TEST_F(ContourUtilsTest, ContoursBecomeClockwiseLoops)
{
    zcontour* list = nullptr;
    zcontour* a = contour_new();
    a->items = rect(0, 0, 2, 2);   // counter-clockwise: turned
    zcontour* b = contour_new();
    b->items = rect(5, 0, 1, 1);
    chain_reverse(&b->items);      // already clockwise
    contourlist_append(a, &list);
    contourlist_append(b, &list);
    // The call empties the contour list and hands back loops in the same order, so from here on
    // only the loops are freed.
    zloop* loops = contours_to_loops(&list);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(looplist_count(loops), 2);
    // The 2 x 2 square starts at +4 and is turned to -4; the unit square was reversed to -1
    // beforehand and must not be turned a second time.
    EXPECT_NEAR(path_signed_area(loops->items), -4.0, 1e-4);
    EXPECT_NEAR(path_signed_area(loops->next->items), -1.0, 1e-4);
    EXPECT_EQ(loops->kind, LOOP_CW);
    looplist_free(&loops);
}

TEST_F(ContourUtilsTest, BandQuadsOfEveryKindAndTheFlatOneDropped)
{
    const zcoord_tag a1{0, 0}, a2{10, 0}, b1{10, 2}, b2{0, 2};
    // The kind adds items to the four sides: kind 0 gives 4, kinds 1 and 3 give 5, kind 2 gives 6.
    // The area stays 10 x 2 = 20, so the added items must not move the outline.
    for (int kind : {0, 1, 2, 3}) {
        zcontour* list = nullptr;
        band_quad_contour(&a1, &a2, &b1, &b2, kind, &list);
        ASSERT_EQ(contourlist_count(list), 1) << kind;
        EXPECT_EQ(itemlist_count(list->items), 4 + (kind == 1 || kind == 2) + (kind == 2 || kind == 3)) << kind;
        EXPECT_NEAR(path_signed_area(list->items), 20.0, 1e-4) << kind;
        contourlist_free(&list);
    }
    const zcoord_tag c1{10, 0}, c2{0, 0};   // collinear: no area
    zcontour* list = nullptr;
    // Here the third and fourth corners repeat the second and first, so the outline runs back over
    // itself with area 0. The list head must stay null, which leaves nothing to free.
    band_quad_contour(&a1, &a2, &c1, &c2, 0, &list);
    EXPECT_EQ(list, nullptr);
    band_quad_contour(&a1, &a2, &b2, &b1, 0, &list);   // clockwise: refused too
    EXPECT_EQ(list, nullptr);
}

TEST_F(ContourUtilsTest, ChainsNearItemEndsAndFoldsUnlinked)
{
    zcontour* chains = contour_new();
    chains->items = line_item(0, 0, 10, 0);
    // This line starts 0.09 from the chain and the next one 0.2, so the limit being tested lies
    // between the two. Their other ends are 3 away, which shows that one near end is enough to
    // count.
    zitem* near = line_item(5, 0.09f, 5, 3);
    zitem* far = line_item(5, 0.2f, 5, 3);
    EXPECT_EQ(chain_near_item_ends(near, chains), 1);
    EXPECT_EQ(chain_near_item_ends(far, chains), 0);
    itemlist_free(&near);
    itemlist_free(&far);
    contourlist_free(&chains);

    // The folds are zeroed array elements, not allocated ones, so unlinking may only change links
    // and must not free the fold.
    zfold f[3]{};
    f[0].next = &f[1];
    f[1].next = &f[2];
    zfold* chain = &f[0];
    // Removing a middle fold joins its neighbours and clears its own next link; removing the first
    // one below must also move the caller's head, here to f[2].
    fold_unlink(&f[1], &chain);
    EXPECT_EQ(chain->next, &f[2]);
    EXPECT_EQ(f[1].next, nullptr);
    fold_unlink(&f[0], &chain);
    EXPECT_EQ(chain, &f[2]);
}

TEST_F(ContourUtilsTest, ArcBudgetStopsAfterTheCoarsestTolerance)
{
    // Few arcs stay arcs; 3,000 small circles still weigh more than the
    // budget at tolerance 4 and are converted anyway.
    for (int n : {3, 3000}) {
        zcontour* list = nullptr;
        for (int k = 0; k < n; k++) {
            zcontour* c = contour_new();
            c->items = item_new_circle(1, 10.0f * k, 0, 2);
            contourlist_append(c, &list);
        }
        EXPECT_EQ(contours_arcs_to_lines_budget(list), n > 3) << n;
        // A positive radius marks an item that is still an arc. With three circles every item must
        // keep one; with 3000 no item may.
        for (zcontour* c = list; c; c = c->next)
            for (const zitem* it = c->items; it; it = it->link)
                EXPECT_EQ(item_as_line(it)->seg.radius > 0, n == 3) << n;
        contourlist_free(&list);
    }
}

TEST_F(ContourUtilsTest, ArcBudgetCountsSixAnItemAndEighteenAContour)
{
    // One contour of n straight lines weighs 6 n + 18: 1663 lines weigh
    // 9996 and are left alone; 1664 weigh 10002, over the budget, so the
    // conversion is retried and the contour takes the converted items.
    for (int n : {1663, 1664}) {
        zcontour* c = contour_new();
        for (int k = 0; k < n; k++)
            itemlist_append(&c->items, line_item(float(k), 0, float(k + 1), 0, 1));
        // Only the address is kept for comparison. An unchanged head shows that the contour was
        // left alone, a different one that converted items took its place, so the old list must
        // not be read through this pointer afterwards.
        const zitem* before = c->items;
        EXPECT_EQ(contours_arcs_to_lines_budget(c), n == 1664) << n;
        EXPECT_EQ(c->items == before, n == 1663) << n;
        // Straight lines convert one for one, so the count stays n even when the list is replaced.
        EXPECT_EQ(itemlist_count(c->items), n);
        contourlist_free(&c);
    }
}

// A section item of the class, named as given.
zsectitem section_entry(int16_t cls, const char* name)
{
    zsectitem s{};
    s.kind = TSECTION;
    s.sclass = cls;
    // The name field is padded with blanks and gets no terminating zero. The given name must not
    // be longer than the field, since the copy below does not check its length.
    std::memset(s.name, ' ', sizeof s.name);
    std::memcpy(s.name, name, std::strlen(name));
    return s;
}

TEST_F(ContourUtilsTest, SectionsEnteredByThePreparationTakeTheirClasses)
{
    zitem* arrow = line_item(0, 0, 10, 0, 5);
    // Both scans point at the same arrow line and differ in their first value, 1 at the root and 3
    // below the arrows. The line must therefore outlive every call that uses them and is freed
    // last.
    const zretypescan at_root{1, arrow};
    const zretypescan below_arrows{3, arrow};
    const int32_t green = print_colour_index(doc_, 0x00FF00);
    const int32_t group_default = print_colour_index(doc_, 0xFF0000);
    const int32_t group_drawn = print_colour_index(doc_, rule_type_colour(doc_, 20));
    // Rule type 5 is the type given to the arrow line above, so a label with a colour source is
    // expected to take that line's colour.
    const int32_t label_drawn = print_colour_index(doc_, rule_type_colour(doc_, 5));
    struct zcase {
        const char* what;
        int16_t cls;
        const char* name;
        const zretypescan* scan;
        bool colours;
        // For sections drawn in a colour, the result, the class afterwards and the reported value
        // are the same number. The label rows return RETYPE_LABEL instead and show their colour
        // only in the class.
        int32_t result, cls_after, reported;   // reported -7: untouched
    } cases[] = {
        {"print class 24", 24, "P", &at_root, true, RETYPE_NO_FOLD, 8, -7},
        {"print class 25 below arrows", 25, "P", &below_arrows, true, RETYPE_NO_FOLD, 8, -7},
        {"arrow section 909", 909, "A", &below_arrows, true, RETYPE_ARROWS, 0, -7},
        {"group away from the arrows", 1000, "G", &at_root, true, RETYPE_ELSEWHERE, 1000, -7},
        {"plain class below arrows", 500, "G", &below_arrows, true, RETYPE_KEPT, 500, -7},
        {"group without colour source", 1000, "G", &below_arrows, false, group_default, group_default, group_default},
        {"group drawn in rule type 20", 1000, "G", &below_arrows, true, group_drawn, group_drawn, group_drawn},
        {"colour class given", 1012, "G", &below_arrows, true, 1012, 1012, 1012},
        {"label without colour source", 0, "L1", &below_arrows, false, RETYPE_LABEL, green, -7},
        {"label of the arrow's colour", 1012, "L", &below_arrows, true, RETYPE_LABEL, label_drawn, -7},
    };
    for (const zcase& c : cases) {
        zsectitem s = section_entry(c.cls, c.name);
        // Both outputs start from known values for each case: recorded must go from 3 to 4 for
        // class 909 and stay 3 otherwise, and a reported value still at -7 proves that the call
        // did not write it.
        int32_t recorded = 3;
        int32_t reported = -7;
        const int32_t r = fold_item_retype(doc_, c.colours ? doc_ : nullptr, &s, c.scan, &recorded, &reported);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(s.sclass, c.cls_after) << c.what;
        EXPECT_EQ(reported, c.reported) << c.what;
        EXPECT_EQ(recorded, c.cls == 909 ? 4 : 3) << c.what;
    }
    // A design placed as a label is drawn at 0.712, turned as it was.
    zsectitem placed = section_entry(0, "LABEL");
    placed.include = 1;
    // The matrix is a quarter turn scaled by 2. The scale is replaced, not multiplied: -2 becomes
    // -0.712, where a product would give -1.424. The zero term and the x offset of 5 stay as they
    // were.
    placed.placement = ztransform_tag{5, 6, 0, -2, 2, 0};
    int32_t recorded = 3, reported = 0;
    EXPECT_EQ(fold_item_retype(doc_, nullptr, &placed, &below_arrows, &recorded, &reported), RETYPE_LABEL);
    EXPECT_NEAR(placed.placement.a, 0.0f, 1e-6f);
    EXPECT_NEAR(placed.placement.b, -0.712f, 1e-6f);
    EXPECT_NEAR(placed.placement.c, 0.712f, 1e-6f);
    EXPECT_EQ(placed.placement.tx, 5.0f);
    item_free(&arrow);
}

}  // namespace

namespace {

TEST_F(ContourUtilsTest, BandOutlineOfALineIsAClosedRectangle)
{
    zitem* chain = line_item(0, 0, 10, 0, 2);
    chain->link = line_item(10, 0, 10, 10, 2);
    // The chain is replaced through its address by the outline of its band, so the two centre
    // lines must not be used after this call.
    chain_band_outline(2, &chain);
    ASSERT_NE(chain, nullptr);
    zcoord_tag s{}, e{};
    chain_end_points(chain, &s, &e);
    EXPECT_TRUE(point_same(&s, &e));
    // An L of two 10 long arms, 2 wide: 2 x (10 x 2) less the doubled corner.
    EXPECT_NEAR(std::fabs(path_signed_area(chain)), 40.0, 1.5);
    for (zitem* it = chain; it; it = it->link)
        EXPECT_EQ(it->type, 14);
    itemlist_free(&chain);
}

TEST_F(ContourUtilsTest, FacesOutweighTheirNeighboursByAreaAndCount)
{
    // Faces 0 and 1 (each 10 x 10) against their one neighbour 2, whose
    // width decides: half their area (100) must exceed its area.
    struct zcase {
        float third_width;
        bool outweigh;
    };
    // Half of 10 x 10 + 10 x 10 is 100. A width of 9 gives the neighbour 90, which is outweighed;
    // a width of 11 gives 110, which is not.
    for (zcase c : {zcase{9, true}, zcase{11, false}}) {
        zfolddesign* d = folddesign_new();
        zface* f[3];
        const float xs[3] = {0, 10, 20}, ws[3] = {10, 10, c.third_width};
        for (int k = 0; k < 3; k++) {
            f[k] = face_new();
            f[k]->outline = rect(xs[k], 0, ws[k], 10);
            face_append(f[k], &d->faces);
        }
        // The folds join 0 to 1 and 1 to 2. The first lies within the tested pair, so face 2 is
        // the pair's only neighbour.
        for (int k = 0; k < 2; k++) {
            zfold* fold = fold_new();
            fold->face1 = f[k];
            fold->face2 = f[k + 1];
            fold_append(fold, &d->folds);
        }
        EXPECT_EQ(faces_outweigh_neighbours(d, f, 2), c.outweigh) << c.third_width;
        // One face alone may have no neighbour at all (1 / 2 is 0).
        EXPECT_FALSE(faces_outweigh_neighbours(d, f + 1, 1));
        folddesign_build_release(&d);
    }
}

TEST_F(ContourUtilsTest, FacesOfSourceDesignsTakeTheirOutlineAsFurtherItems)
{
    zfolddesign* d = add_design(4);
    zface* whole = d->faces;
    zface* broken = whole->next;
    zface* kept = broken->next;
    zface* bare = kept->next;
    // An outline broken by a gap of 2 keeps no further items.
    itemlist_free(&broken->outline);
    // The first side ends at (20, 0) and the next starts at (20, 2), so the outline is open there
    // although its other corners meet.
    broken->outline = line_item(10, 0, 20, 0);
    itemlist_append(&broken->outline, line_item(20, 2, 20, 20));
    itemlist_append(&broken->outline, line_item(20, 20, 10, 20));
    itemlist_append(&broken->outline, line_item(10, 20, 10, 0));
    // These items are set beforehand and differ from the outline, so a count still at 1 shows that
    // existing further items are not overwritten.
    kept->outline2 = line_item(0, 0, 1, 1);
    itemlist_free(&bare->outline);
    // A design that is its own source is handled. The copy below names another design as its
    // source, and its face must stay without further items.
    d->source_design = d;
    zfolddesign* copy = add_design(1);
    copy->source_design = d;

    face_extra_items_init(doc_);
    ASSERT_NE(whole->outline2, nullptr);
    // The further items must be a separate list with the same count and area; sharing the
    // outline's pointer would let a change to one alter the other.
    EXPECT_NE(whole->outline2, whole->outline);
    EXPECT_EQ(itemlist_count(whole->outline2), itemlist_count(whole->outline));
    EXPECT_NEAR(path_signed_area(whole->outline2), path_signed_area(whole->outline), 1e-3);
    EXPECT_EQ(broken->outline2, nullptr);
    EXPECT_EQ(itemlist_count(kept->outline2), 1);
    EXPECT_EQ(bare->outline2, nullptr);
    EXPECT_EQ(copy->faces->outline2, nullptr);
}

// The items of a built section as a copied list, in line order.
zitem* section_copy_items(zitemtree* tree)
{
    zitem* list = nullptr;
    section_item_list(tree, &list);
    // The caller frees this copy, separately from the tree, so the test can release the two in
    // either order.
    zitem* copy = itemlist_copy(list);
    return copy;
}

TEST_F(ContourUtilsTest, FoldLineSectionTrimsTheLinesEndingOnFoldEnds)
{
    // The order of these six items matters, because the checks below reach them by counting links
    // from the first.
    zitem* items = line_item(0, 0, 10, 0, 2);                    // fold line
    itemlist_append(&items, line_item(10, -5, 10.01f, 0.01f));   // cut ending near its end: trimmed
    itemlist_append(&items, line_item(0.01f, 0, 0.01f, 0.8f));   // cut too short to trim
    itemlist_append(&items, line_item(20, 0, 20.01f, 0, 2));     // fold line too short to trim with
    itemlist_append(&items, line_item(20.01f, 0.005f, 20.01f, 5));
    itemlist_append(&items, line_item(-5, 0.01f, 0.008f, 0.01f, 3));   // a perforation folds: left
    zitemtree* src = nullptr;
    // The list is handed over to the section and not freed here; tests that go on using their own
    // list pass a copy instead.
    section_build(doc_, items, 0, &src);
    zitemtree* out = fold_lines_section(doc_, src);
    ASSERT_NE(out, nullptr);
    zitem* got = section_copy_items(out);
    ASSERT_EQ(itemlist_count(got), 6);
    const zitem* trimmed = got->link;
    // The cut ran from (10, -5) to (10.01, 0.01). Its end is moved onto the fold's end at (10, 0),
    // which makes it exactly 5 long.
    EXPECT_NEAR(item_end_point_val(trimmed).x, 10, 1e-3);
    EXPECT_NEAR(item_end_point_val(trimmed).y, 0, 1e-3);
    EXPECT_NEAR(item_length(trimmed), 5, 1e-3);
    EXPECT_FLOAT_EQ(item_start_point_val(got->link->link).x, 0.01f);         // short: left
    EXPECT_FLOAT_EQ(item_start_point_val(got->link->link->link->link).y, 0.005f);   // by a short fold: left
    const zitem* perf = got->link->link->link->link->link;
    EXPECT_FLOAT_EQ(item_end_point_val(perf).x, 0.008f);
    itemlist_free(&got);
    itemtree_free(&out);
    itemtree_free(&src);
    EXPECT_EQ(fold_lines_section(doc_, nullptr), nullptr);
}

TEST_F(ContourUtilsTest, NotchChainsSplitWhereContoursEndOnThem)
{
    zruletype* prev = doc_->ruletypes;
    // Each entry is put in front of the list so far, so 41 ends up first, then 42, then the rule
    // types that were there before.
    for (int16_t code : {42, 41}) {   // 42 is the negative-angle notch
        zruletype* r = ruletype_entry_new();
        r->code = code;
        r->kind = RTK_NOTCH;
        r->p2.half[1] = code == 42 ? 1 : 0;
        r->next = prev;
        prev = r;
    }
    doc_->ruletypes = prev;
    zitem* items = line_item(0, 0, 20, 0, 41);
    items->pointage = 0;
    zitem* neg = line_item(0, 10, 20, 10, 42);
    neg->pointage = 0;
    itemlist_append(&items, neg);
    itemlist_append(&items, line_item(0, 20, 20, 20, 41));   // pointage 2: not taken
    zitem* arc = line_item(0, 30, 10, 30);
    // A chord of 10 on radius 30 rises 30 - sqrt(900 - 25), about 0.42, which is below the 0.5
    // passed to the call.
    item_as_line(arc)->seg.radius = 30;                       // flat enough to become its chord
    itemlist_append(&items, arc);

    zcontour* list = contour_new();
    // The end lies 0.005 off the line at x = 10, half way along its length of 20, and should cut
    // it into two pieces of 10.
    list->items = line_item(10, -5, 10, 0.005f);     // ends on the first chain's middle
    zcontour* near_end = contour_new();
    near_end->items = line_item(0.01f, -5, 0.01f, 0);   // within the margin of its start
    contourlist_append(near_end, &list);
    // The head is remembered to show that new contours go behind the given ones and leave the
    // caller's first contour in place.
    zcontour* given = list;

    zcontour* out = fold_chains_split_at_ends(doc_, items, 0.5f, geom_tol, &list);
    EXPECT_EQ(out, list);
    EXPECT_EQ(list, given);
    // The arc is changed in place within the caller's items: its radius turns negative and its
    // length becomes the chord from (0, 30) to (10, 30).
    EXPECT_LT(item_as_line(arc)->seg.radius, 0);
    EXPECT_NEAR(item_as_line(arc)->seg.length, 10, 1e-4);
    // Two given contours, two halves of the split type 41 line and the unsplit type 42 line make
    // five.
    ASSERT_EQ(contourlist_count(list), 5);
    const zcontour* c = list->next->next;
    int type2 = 0, type8 = 0;
    for (; c; c = c->next) {
        // The type 42 line comes out as type 8 at its full length of 20, the halves of the type 41
        // line as type 2 at 10 each.
        EXPECT_EQ(c->items->type == 8 ? 20.0f : 10.0f, itemlist_length(c->items));
        (c->items->type == 8 ? type8 : type2)++;
    }
    EXPECT_EQ(type2, 2);
    EXPECT_EQ(type8, 1);
    contourlist_free(&list);
    // The items remain the caller's after the split, so they are freed here as well as the
    // contours.
    itemlist_free(&items);
}

TEST_F(ContourUtilsTest, CrossingPartsTestedInsideOrAlongTheChain)
{
    struct zcase {
        const char* what;
        float x, y, w, h;
        bool turn;      // the other outline runs clockwise
        bool use_gap;
        int line;       // an open line instead of a rectangle
        uint8_t inside;
    };
    // The last two cases both cross the square at (10, 2) and (10, 8). Going from the first point
    // to the second, the clockwise outline passes through the square by x = 2 and gives 0, the
    // counter-clockwise one goes round outside by x = 12 and gives 1.
    const zcase cases[] = {
        {"apart", 20, 20, 5, 5, false, true, 0, 1},
        {"one crossing", 0, 0, 0, 0, false, true, 1, 0},
        {"through: outside part", 2, -2, 6, 14, false, true, 0, 1},
        {"through: first to last off the chain", 2, -2, 6, 14, false, false, 0, 1},
        {"poking in, clockwise: inside part", 2, 2, 10, 6, true, true, 0, 0},
        {"poking in, counter-clockwise", 2, 2, 10, 6, false, true, 0, 1},
    };
    zitem* chain = rect(0, 0, 10, 10);
    zitemtree* tree = nullptr;
    // The section gets a copy because the chain itself is passed to every call below and freed
    // separately.
    section_build(doc_, itemlist_copy(chain), 0, &tree);
    for (const zcase& c : cases) {
        zitem* other = c.line ? line_item(5, 5, 5, 15) : rect(c.x, c.y, c.w, c.h);
        if (c.turn)
            chain_reverse(&other);
        zitemtree* other_tree = nullptr;
        section_build(doc_, itemlist_copy(other), 0, &other_tree);
        EXPECT_EQ(contour_crossings_inside(chain, tree, c.use_gap, other, other_tree), c.inside) << c.what;
        itemtree_free(&other_tree);
        itemlist_free(&other);
    }
    itemtree_free(&tree);
    itemlist_free(&chain);
}

TEST_F(ContourUtilsTest, ManyCrossingsStayWithinTheCrossingArray)
{
    // A zigzag crossing the square's lower side forty times: the crossings
    // collected stop at the array's size, so the test still answers.
    zitem* chain = rect(0, 0, 30, 10);
    zitem* other = nullptr;
    // Each pass climbs from y = -1 to 1 and comes back, crossing the lower side at i + 0.25 and i
    // + 0.75; twenty passes make the forty crossings.
    for (int i = 0; i < 20; i++) {
        itemlist_append(&other, line_item(i + 0.0f, -1, i + 0.5f, 1));
        itemlist_append(&other, line_item(i + 0.5f, 1, i + 1.0f, -1));
    }
    zitemtree* tree = nullptr;
    zitemtree* other_tree = nullptr;
    section_build(doc_, itemlist_copy(chain), 0, &tree);
    section_build(doc_, itemlist_copy(other), 0, &other_tree);
    // Only a result of 0 or 1 is asked for, not which of them, since the point is that the call
    // returns with more crossings than it stores.
    for (bool use_gap : {false, true})
        EXPECT_LE(contour_crossings_inside(chain, tree, use_gap, other, other_tree), 1) << use_gap;
    itemtree_free(&other_tree);
    itemtree_free(&tree);
    itemlist_free(&other);
    itemlist_free(&chain);
}

TEST_F(ContourUtilsTest, RollsTurnEndForEndWhenTheirFaceAsks)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 10, 10);
    zface* m = b.face(10, 0, 10, 10);
    zface* c = b.face(20, 0, 10, 10);
    zfold* am = b.fold(a, m, 10, 0, 10, 10);
    zfold* mc = b.fold(m, c, 20, 0, 20, 10);
    // Turning rewrites both the roll and the entries, so each case starts by refilling them. An
    // entry holds a face and the fold on to the next face, which is null for the last one.
    auto roll_of = [&](zrollentry* entries) {
        entries[0] = {a, am, 0};
        entries[1] = {m, mc, 0};
        entries[2] = {c, nullptr, 0};
        zroll r{};
        r.design = b.d;
        r.start = {1, 5};
        r.target = {29, 5};
        r.direction = {1, 0};
        return r;
    };
    // The roll's first face with at most one fold of its own turns it: the
    // entries reversed, each with the fold on to the next.
    zrollentry e[3];
    zroll r = roll_of(e);
    face_strip_turn(a, &r, e, 3);
    // After the turn the folds move by one place: c now leads over mc to m, m over am to a, and a
    // ends the strip. Start and target change places and the direction changes sign, so the roll
    // still runs from its first face to its last.
    EXPECT_EQ(e[0].face, c);
    EXPECT_EQ(e[0].fold, mc);
    EXPECT_EQ(e[1].face, m);
    EXPECT_EQ(e[1].fold, am);
    EXPECT_EQ(e[2].face, a);
    EXPECT_EQ(e[2].fold, nullptr);
    EXPECT_EQ(r.direction.x, -1);
    EXPECT_EQ(r.start.x, 29);
    EXPECT_EQ(r.target.x, 1);
    // Another face leaves it.
    r = roll_of(e);
    face_strip_turn(c, &r, e, 3);
    EXPECT_EQ(e[0].face, a);
    EXPECT_EQ(r.direction.x, 1);
    // Two folds starting on the face: the last one's direction decides.
    zfold* extra = b.fold(a, c, 0, 10, 0, 0);    // runs down: (0, -1) x (1, 0) = 1 > 0
    r = roll_of(e);
    face_strip_turn(a, &r, e, 3);
    EXPECT_EQ(e[0].face, c);
    // Only the direction is changed, not the fold's end points, so the differing outcome comes
    // from the sign of the cross product alone.
    extra->dir = {0, 1};                          // (0, 1) x (1, 0) = -1
    r = roll_of(e);
    face_strip_turn(a, &r, e, 3);
    EXPECT_EQ(e[0].face, a);
}

TEST_F(ContourUtilsTest, WholeSetBaseFaceChangeGivesTheFacesTheirFurtherItems)
{
    FoldDesignBuilder b;
    zface* left = b.face(0, 0, 10, 20);
    zface* right = b.face(10, 0, 10, 20);
    b.fold(left, right, 10, 0, 10, 20);
    // Being its own source makes this a design whose faces may receive further items.
    b.d->source_design = b.d;
    doc_->fold->designs = b.d;
    fold_globals.setup_designs = b.d;
    EXPECT_EQ(base_face_change(doc_, b.d, right, 0, 0, 2, 0, BASE_CHANGE_WHOLE), 1);
    for (zface* f : {left, right})
        EXPECT_EQ(itemlist_count(f->outline2), itemlist_count(f->outline));
    // The document and the fold globals outlast this test, so both links to its design are
    // cleared. The checks above use EXPECT, which carries on after a failure, so these lines are
    // still reached.
    doc_->fold->designs = nullptr;
    fold_globals.setup_designs = nullptr;
}

}  // namespace
