// Tests of tube recognition: the edge-pattern test of one outline (corner
// allowances, straight runs told apart by their cut share, runs that are not
// straight), and the shape codes of four end panels made from the shapes of
// each family, placed at arbitrary angles: the exchange of panels 2 and 3,
// mirrored panels, the height of panel 0, unequal widths, a wrong panel
// count, and mode 0 leaving the model alone.

#include "kernel/foldgeom/tube_recognition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/foldgeom/tube_test_panels.h"

namespace {

using namespace tube_shapes;

class TubeRecognitionTest : public Fold3dTest {};

zitem* polygon(const tube_poly& p)
{
    zitem* list = nullptr;
    const size_t n = p.size();
    for (size_t i = 0; i < n; i++)
        itemlist_append(&list, FoldDesignBuilder::line(p[i].x, p[i].y, p[(i + 1) % n].x, p[(i + 1) % n].y, p[i].type));
    return list;
}

TEST_F(TubeRecognitionTest, EdgePatternMirroredAndLooseCorner)
{
    // A panel 20 tall on the right and 10 on the left: its corners match
    // only unmirrored, those of its mirror image only with mirror set.
    zitem* panel = polygon({{10, 0, 1}, {10, 20, 1}, {-10, 10, 1}, {-10, 0, 2}});
    const zcoord_tag plain[8] = {{10, 0}, {10, 20}, {-10, 10}, {-10, 0}};
    const zcoord_tag mirrored[8] = {{10, 0}, {10, 10}, {-10, 20}, {-10, 0}};
    zedgematch m{};
    EXPECT_TRUE(edge_pattern_match(panel, 0.5f, false, plain, "1111", "1112", &m));
    EXPECT_FALSE(edge_pattern_match(panel, 0.5f, true, plain, "1111", "1112", &m));
    EXPECT_TRUE(edge_pattern_match(panel, 0.5f, true, mirrored, "1111", "1112", &m));
    EXPECT_FALSE(edge_pattern_match(panel, 0.5f, false, mirrored, "1111", "1112", &m));
    // Corner 2 at (-10, 13): the outline's nearest point (-8.8, 10.6) lies
    // 2.68 off, beyond tol = 2 but within 2 + 0.14 x 21.19 (the longer chord).
    const zcoord_tag loose[8] = {{10, 0}, {10, 20}, {-10, 13}, {-10, 0}};
    EXPECT_FALSE(edge_pattern_match(panel, 0.5f, false, loose, "1111", "1112", &m));
    EXPECT_TRUE(edge_pattern_match(panel, 0.5f, false, loose, "1101", "1112", &m));
    EXPECT_NEAR(m.points[2].x, -8.8f, 1e-3);
    EXPECT_NEAR(m.points[2].y, 10.6f, 1e-3);
    itemlist_free(&panel);
}

TEST_F(TubeRecognitionTest, EdgeDigitsTellCutCreaseAndBentRuns)
{
    // A 20 x 20 square standing on a crease, and the same square whose top
    // edge has a notch 6 deep in it.
    const zcoord_tag corners[8] = {{10, 0}, {10, 20}, {-10, 20}, {-10, 0}};
    zitem* square = polygon({{10, 0, 1}, {10, 20, 1}, {-10, 20, 1}, {-10, 0, 2}});
    zitem* notched =
        polygon({{10, 0, 1}, {10, 20, 1}, {2, 20, 1}, {0, 14, 1}, {-2, 20, 1}, {-10, 20, 1}, {-10, 0, 2}});
    struct {
        zitem* outline;
        const char* edges;
        bool pass;
    } cases[] = {
        {square, "1112", true},
        {square, "1111", false},   // the crease is straight but not cut
        {square, "1110", false},   // a straight run fails a bent digit
        {square, "2112", false},   // a cut run fails "2"
        {notched, "1012", true},
        {notched, "1112", false},
        {notched, "1212", false},
    };
    for (const auto& c : cases) {
        zedgematch m{};
        EXPECT_EQ(edge_pattern_match(c.outline, 0.5f, false, corners, "1111", c.edges, &m), c.pass) << c.edges;
        EXPECT_EQ(m.count, 4);
    }
    zedgematch m{};
    ASSERT_TRUE(edge_pattern_match(square, 0.5f, false, corners, "1111", "1112", &m));
    EXPECT_NEAR(m.points[1].x, 10, 1e-4);
    EXPECT_NEAR(m.points[1].y, 20, 1e-4);
    itemlist_free(&square);
    itemlist_free(&notched);
}

TEST_F(TubeRecognitionTest, EdgeDigitsAtTheirBoundaries)
{
    // At caliper 0.5, tol = 2. The right edge is 20 long: 16 of cut and 4 of
    // crease is a cut share of exactly 0.8, which passes "1" and fails "2";
    // 15.9 of cut passes "2" only. The top edge has a notch 2 deep and 3
    // wide (legs of 2.5): its run is 22 long over a chord of 20, exactly
    // chord + tol, so it is not straight and passes only a digit other than
    // "1" and "2"; a notch 1.9 deep keeps it straight.
    const zcoord_tag corners[8] = {{10, 0}, {10, 20}, {-10, 20}, {-10, 0}};
    auto panel = [](float cut, float depth) {
        return polygon({{10, 0, 1}, {10, cut, 2}, {10, 20, 1}, {1.5f, 20, 1}, {0, 20 - depth, 1},
                        {-1.5f, 20, 1}, {-10, 20, 1}, {-10, 0, 2}});
    };
    struct {
        float cut, depth;
        const char* edges;
        bool pass;
    } cases[] = {
        {16, 2, "1012", true},  {16, 2, "2012", false}, {15.9f, 2, "2012", true},
        {15.9f, 2, "1012", false}, {16, 2, "1112", false}, {16, 1.9f, "1112", true},
        {16, 1.9f, "1012", false},
    };
    for (const auto& c : cases) {
        zitem* outline = panel(c.cut, c.depth);
        zedgematch m{};
        EXPECT_EQ(edge_pattern_match(outline, 0.5f, false, corners, "1111", c.edges, &m), c.pass)
            << c.cut << " " << c.depth << " " << c.edges;
        itemlist_free(&outline);
    }
}

TEST_F(TubeRecognitionTest, CornerAllowanceGrowsWithTheChordForOtherDigits)
{
    // The square's top right corner cut off by 4 in each direction: the
    // corner lies 2.83 from the outline, beyond tol = 2 but within
    // 2 + 0.14 x 20 for a digit other than "1".
    zitem* cut = polygon({{10, 0, 1}, {10, 16, 1}, {6, 20, 1}, {-10, 20, 1}, {-10, 0, 2}});
    const zcoord_tag corners[8] = {{10, 0}, {10, 20}, {-10, 20}, {-10, 0}};
    zedgematch m{};
    EXPECT_FALSE(edge_pattern_match(cut, 0.5f, false, corners, "1111", "1112", &m));
    EXPECT_TRUE(edge_pattern_match(cut, 0.5f, false, corners, "1011", "1112", &m));
    itemlist_free(&cut);
}

TEST_F(TubeRecognitionTest, MirrorTestsTheOutlineTurnedOver)
{
    zitem* left = polygon({{10, 0, 1}, {-10, 20, 1}, {-10, 0, 2}});
    const zcoord_tag corners[8] = {{10, 0}, {10, 20}, {-10, 0}};
    zedgematch m{};
    EXPECT_FALSE(edge_pattern_match(left, 0.5f, false, corners, "111", "112", &m));
    EXPECT_TRUE(edge_pattern_match(left, 0.5f, true, corners, "111", "112", &m));
    itemlist_free(&left);
}

TEST_F(TubeRecognitionTest, ShapeCodesOfTheFamilies)
{
    struct {
        const char* what;
        tube_poly p[4];
        int32_t code;
    } cases[] = {
        {"first", {first0(), first1(), first_a(), first_b()}, tube_shape_first},
        {"second", {second01(), second01(), second23(), second23()}, tube_shape_second},
        {"second, narrow panel moved into place", {second01(), second01(), second23_narrow(), second23()},
         tube_shape_second},
        {"second mirrored",
         {tube_poly_mirrored(second01()), tube_poly_mirrored(second01()), tube_poly_mirrored(second23()),
          tube_poly_mirrored(second23())},
         tube_shape_second_mirrored},
        {"third, panel 0 of height H", {panel_rect(30, 20), panel_rect(30, 20), third23(), third23()}, tube_shape_third_half},
        {"third, panel 0 of height W", {panel_rect(30, 40), panel_rect(30, 20), third23(), third23()}, tube_shape_third_full},
        {"third mirrored, H",
         {panel_rect(30, 20), panel_rect(30, 20), tube_poly_mirrored(third23()), tube_poly_mirrored(third23())},
         tube_shape_third_half_mirrored},
        {"third mirrored, W",
         {panel_rect(30, 40), panel_rect(30, 20), tube_poly_mirrored(third23()), tube_poly_mirrored(third23())},
         tube_shape_third_full_mirrored},
        {"third, panel 0 of another height", {panel_rect(30, 30), panel_rect(30, 20), third23(), third23()}, 0},
        {"third, widths of panels 0 and 1 within tol", {panel_rect(30.75f, 20), panel_rect(30, 20), third23(), third23()},
         tube_shape_third_half},
        {"third, widths of panels 0 and 1 differ by tol", {panel_rect(31.25f, 20), panel_rect(30, 20), third23(), third23()},
         0},
        {"first, widths of panels 0 and 1 differ", {first0(), panel_rect(32, 30), first_a(), first_b()}, 0},
    };
    for (const auto& c : cases) {
        TubePanels t;
        t.add4(c.p[0], c.p[1], c.p[2], c.p[3]);
        EXPECT_EQ(tube_recognise(doc_, t.panels.data(), 4, 0, nullptr), c.code) << c.what;
    }
}

TEST_F(TubeRecognitionTest, FirstFamilyPutsPanelsTwoAndThreeInOrder)
{
    for (bool swapped : {false, true}) {
        TubePanels t;
        t.add4(first0(), first1(), swapped ? first_b() : first_a(), swapped ? first_a() : first_b());
        zface* f2 = t.panels[2].face;
        zface* f3 = t.panels[3].face;
        t.panels[2].words[0] = 2;
        t.panels[3].words[0] = 3;
        EXPECT_EQ(tube_recognise(doc_, t.panels.data(), 4, 0, nullptr), tube_shape_first);
        EXPECT_EQ(t.panels[2].face, swapped ? f3 : f2);
        EXPECT_EQ(t.panels[3].face, swapped ? f2 : f3);
        EXPECT_EQ(t.panels[2].words[0], swapped ? 3 : 2);   // the whole record moves
        EXPECT_EQ(t.panels[2].fold->face1, t.panels[2].face);
    }
}

TEST_F(TubeRecognitionTest, ModeZeroOnlyClassifies)
{
    TubePanels t;
    t.add4(first0(), first1(), first_b(), first_a());
    for (zfold* f = t.b.d->folds; f; f = f->next) f->angle_f = f->angle_s = 0.25f;
    EXPECT_EQ(tube_recognise(doc_, t.panels.data(), 4, 0, nullptr), tube_shape_first);
    for (zface* f = t.b.d->faces; f; f = f->next) EXPECT_EQ(f->bend_params, nullptr);
    for (zfold* f = t.b.d->folds; f; f = f->next) {
        EXPECT_FLOAT_EQ(f->bend_angle, geom_pi);
        EXPECT_FLOAT_EQ(f->angle_f, 0.25f);
        EXPECT_FLOAT_EQ(f->angle_s, 0.25f);
    }
}

TEST_F(TubeRecognitionTest, OnlyFourPanelsAreLookedAt)
{
    // The records are never read: null faces would crash a look.
    ztubepanel junk[5] = {};
    EXPECT_EQ(tube_recognise(doc_, junk, 3, 2, nullptr), 0);
    EXPECT_EQ(tube_recognise(doc_, junk, 5, 2, nullptr), 0);
}

TEST_F(TubeRecognitionTest, EntriesOutlinesAreTestedInsteadOfTheFaces)
{
    TubePanels t;
    t.add4(panel_rect(30, 20), panel_rect(30, 20), third23(), third23());
    ztubeentry entries[4] = {};
    for (int i = 0; i < 4; i++) entries[i].outline = itemlist_copy(t.panels[i].face->outline);
    EXPECT_EQ(tube_recognise(doc_, t.panels.data(), 4, 0, entries), tube_shape_third_half);
    // Panel 0's entry outline made W tall (the frame maps the panel's
    // unrotated outline, so the entry is drawn in flat coordinates too).
    itemlist_free(&entries[0].outline);
    entries[0].outline = polygon(panel_rect(30, 40));
    EXPECT_EQ(tube_recognise(doc_, t.panels.data(), 4, 0, entries), tube_shape_third_full);
    for (ztubeentry& e : entries) itemlist_free(&e.outline);
}

}  // namespace

namespace {

TEST_F(TubeRecognitionTest, ABuildRecordsTheClosureAndRebuildsTheDesign)
{
    // Third family in mode 1: panels 0 and 1 get their limits, the faces
    // across their rule-type-101 folds curl, and the design, its own source
    // in the fold model, comes through the rebuild.
    TubePanels t;
    t.add4(panel_rect(30, 20), panel_rect(30, 20), third23(), third23());
    zface* across[2];
    for (int i = 0; i < 2; i++) {
        across[i] = t.b.face(-300.0f + 50 * i, -300, 10, 10);
        t.b.fold(t.panels[i].face, across[i], -300.0f + 50 * i, -300, -300.0f + 50 * i, -290, 101);
    }
    t.b.d->source_design = t.b.d;
    foldmodel_design_append(doc_, t.b.d);
    EXPECT_EQ(tube_recognise(doc_, t.panels.data(), 4, 1, nullptr), tube_shape_third_half);
    foldmodel_design_detach(doc_, t.b.d);
    EXPECT_FLOAT_EQ(t.panels[0].fold->angle_f, -0.3f);
    EXPECT_FLOAT_EQ(t.panels[1].fold->angle_s, 0.3f);
    EXPECT_FLOAT_EQ(t.panels[2].fold->angle_f, 0.6f);
    for (zface* f : across) {
        ASSERT_NE(f->bend_params, nullptr);
        EXPECT_FLOAT_EQ(f->bend_params[1], 4.0f);   // min(20 / 4, 8 x caliper)
    }
}

}  // namespace

namespace {

TEST_F(TubeRecognitionTest, ModeTwoCutsNewFacesOffThePanelsOfEachFamily)
{
    struct {
        const char* what;
        tube_poly p[4];
        int32_t code;
        int added;
    } cases[] = {
        {"first", {first0(), first1(), first_a(), first_b()}, tube_shape_first, 3},
        {"second", {second01(), second01(), second23(), second23()}, tube_shape_second, 4},
        {"third", {panel_rect(30, 20), panel_rect(30, 20), third23(), third23()}, tube_shape_third_half, 2},
    };
    int design_no = 0;
    for (const auto& c : cases) {
        TubePanels t;
        t.add4(c.p[0], c.p[1], c.p[2], c.p[3]);
        // A further fold on panel 1's face of the first family leaves the
        // chain while the panels are cut and comes back at its end, on the
        // panel's new face.
        zfold* flap = nullptr;
        if (c.code == tube_shape_first) {
            zface* beyond = t.b.face(-300, -300, 10, 10);
            flap = t.b.fold(t.panels[1].face, beyond, -300, -300, -300, -290, 101);
            for (zfold** at = &t.b.d->folds; *at; at = &(*at)->next)
                if (*at == flap) {
                    *at = flap->next;
                    break;
                }
            flap->next = t.b.d->folds;
            t.b.d->folds = flap;
        }
        t.b.d->source_design = t.b.d;
        design_no++;
        t.b.d->section = add_design_section(design_no, 100 * design_no);
        // Outlines live in the outside sections of their faces' sections in
        // the workspace, as built ones do.
        int n = 0;
        for (zface* f = t.b.d->faces; f; f = f->next) {
            section_build(doc_, f->outline, 0, &f->tree);
            section_item_list(f->tree, &f->outline);
            const std::string name = "FACE" + std::to_string(++n);
            f->node = itemtree_node_new();
            section_name_insert(f->node, name.c_str(), 10 * n, t.b.d->section);
            section_name_insert(f->tree, "OUTSIDE", 100, f->node);
        }
        foldmodel_design_append(doc_, t.b.d);
        EXPECT_EQ(tube_recognise(doc_, t.panels.data(), 4, 2, nullptr), c.code) << c.what;
        if (flap) {
            const zfold* last = t.b.d->folds;
            while (last->next)
                last = last->next;
            EXPECT_EQ(last, flap);
            ASSERT_NE(flap->face1->bend_params, nullptr);
            EXPECT_FLOAT_EQ(flap->face1->bend_params[2], -3.083415f);
            EXPECT_NE(flap->face1, t.panels[1].face);
        }
        foldmodel_design_detach(doc_, t.b.d);
        int faces = 0;
        for (zface* f = t.b.d->faces; f; f = f->next) faces++;
        EXPECT_EQ(faces, n + c.added) << c.what;
        if (c.code == tube_shape_first) {
            // Panel 1's new face curls by d = 10.5 calipers.
            int curled = 0;
            for (zface* f = t.b.d->faces; f; f = f->next)
                if (f->bend_params && std::fabs(f->bend_params[2] + 3.083415f) < 1e-6f) {
                    curled++;
                    EXPECT_FLOAT_EQ(f->bend_params[1], 5.25f);
                    EXPECT_NE(f, t.panels[1].face);
                }
            EXPECT_EQ(curled, 1);
        }
        // The sections belong to the workspace.
        for (zface* f = t.b.d->faces; f; f = f->next) {
            EXPECT_NE(f->tree->parent, nullptr) << c.what;
            f->tree = nullptr;
            f->outline = nullptr;
        }
    }
}

}  // namespace

namespace {

// A tube end 60 wide (caliper 1, so tol 3): panel 0 as tall as the end is
// wide, panel 1 half as tall, and the narrow end panel drawn 7 to the left of
// where its right edge belongs. The narrow panel is moved by the difference
// of the right edges before panels 2 and 3 are tested.
TEST_F(TubeRecognitionTest, ThirdFamilyFullWithTheNarrowPanelMovedIntoPlace)
{
    const tube_poly end_panel = {{30, 0, 2}, {0, 30, 1}, {-15, 15, 1}, {-30, 15, 1}, {-30, 0, 1}, {-15, 0, 2}};
    const tube_poly narrow = {{23, 0, 2}, {-7, 30, 1}, {-22, 15, 1}, {-27, 15, 1}, {-27, 0, 1}, {-22, 0, 2}};
    {
        TubePanels t(1.0f);
        t.add4(panel_rect(40, 60), panel_rect(40, 30), narrow, end_panel);
        EXPECT_EQ(tube_recognise(doc_, t.panels.data(), 4, 0, nullptr), tube_shape_third_full);
    }
    {
        // Panel 0 four wider than panel 1 (beyond tol): no shape, and a
        // build asked for changes nothing.
        TubePanels t(1.0f);
        t.add4(panel_rect(42, 60), panel_rect(40, 30), narrow, end_panel);
        int faces = 0;
        for (zface* f = t.b.d->faces; f; f = f->next) faces++;
        EXPECT_EQ(tube_recognise(doc_, t.panels.data(), 4, 2, nullptr), tube_shape_none);
        int after = 0;
        for (zface* f = t.b.d->faces; f; f = f->next) {
            after++;
            EXPECT_EQ(f->bend_params, nullptr);
        }
        EXPECT_EQ(after, faces);
        EXPECT_EQ(t.b.d->mechanisms, nullptr);
    }
}

}  // namespace
