// ASHL drawing import: curve items and their bridges, groups in chunks, the
// drive over a drawing's layers into the design and its overlays, side,
// grain and units, fold angles, and the failures that leave the document
// as it was.

#include "kernel/readers/ashl_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/readers/ashl_import_fixture.h"

namespace {

constexpr float PI_F = 3.14159265f;

using AshlCurves = AshlImportTest;

TEST_F(AshlCurves, LinesArcsArrowsAndConstructionLines)
{
    // An inch line of 10 units is 254 mm long.
    zitem* it = ashl_curve_item(&tune_, line(0, 0, 10, 0, "102"), 300, 25.4, true);
    ASSERT_NE(it, nullptr);
    ASSERT_EQ(it->kind, TLINE);
    EXPECT_FLOAT_EQ(item_as_line(it)->seg.length, 254.0f);
    EXPECT_FLOAT_EQ(item_as_line(it)->seg.end.x, 254.0f);
    // A negative radius marks a straight segment, where the arcs further down have a positive one.
    EXPECT_LT(item_as_line(it)->seg.radius, 0.0f);
    EXPECT_EQ(it->line, 300);
    item_free(&it);

    // The tuning's construction type: a construction line where allowed.
    it = ashl_curve_item(&tune_, line(0, 0, 0, 5, "80"), 100, 1.0, true);
    EXPECT_EQ(it->kind, TCONLINE);
    EXPECT_EQ(it->type, 34);
    item_free(&it);
    // The same object with construction lines not allowed: it becomes an ordinary line item but
    // keeps rule type 34.
    it = ashl_curve_item(&tune_, line(0, 0, 0, 5, "80"), 100, 1.0, false);
    EXPECT_EQ(it->kind, TLINE);
    EXPECT_EQ(it->type, 34);
    item_free(&it);

    // An arrow at the start: the tip comes second; head 0.72 of the size.
    vtlLine* l = static_cast<vtlLine*>(line(1, 2, 5, 2));
    // The line runs from (1, 2) to (5, 2) with its arrow at the start. The item's end is the tip,
    // so end.x is 1 and start.x is 5, and the head is 0.72 * 2 = 1.44.
    l->arrowStart = 1;
    l->arrowKind = 1;
    l->arrowSize = 2.0f;
    it = ashl_curve_item(&tune_, l, 100, 1.0, true);
    ASSERT_EQ(it->kind, TARROW);
    EXPECT_EQ(it->type, 20);
    EXPECT_FLOAT_EQ(item_as_arrow(it)->end.x, 1.0f);
    EXPECT_FLOAT_EQ(item_as_arrow(it)->start.x, 5.0f);
    EXPECT_FLOAT_EQ(item_as_arrow(it)->head_size, 1.44f);
    EXPECT_FLOAT_EQ(item_as_arrow(it)->size2, 0.12f);
    EXPECT_EQ(item_as_arrow(it)->flags, 11);
    EXPECT_TRUE(ashl_is_annotation(l));
    item_free(&it);

    // A quarter arc turns by its y axis.
    for (double turn : {1.0, -1.0}) {
        // Centre (0, 0) and start (5, 0), with end and y axis both turned up or down. At a scale
        // of 2 the radius is 10 and the length 10 * pi / 2 = 5 pi. The sign of the y axis decides
        // the sign of the sweep.
        vtlArc* a = static_cast<vtlArc*>(vtlNewObject(VTL_ARC));
        a->start[0] = 5;
        a->end[1] = 5 * turn;
        a->yAxis[1] = turn;
        it = ashl_curve_item(&tune_, a, 100, 2.0, true);
        ASSERT_EQ(it->kind, TLINE);
        EXPECT_NEAR(item_as_line(it)->seg.radius, 10.0f, 1e-5);
        EXPECT_NEAR(item_as_line(it)->seg.sweep, turn * PI_F / 2, 1e-5);
        EXPECT_NEAR(item_as_line(it)->seg.length, 5.0f * PI_F, 1e-4);
        item_free(&it);
    }
}

TEST_F(AshlCurves, BridgeTexts)
{
    // Positions are fractions of the 100-long item, widths are scaled by mm. C centres on the
    // point, L and R shift by half a width: 50 - 1 = 49 and 50 + 1 = 51. D sets one on each side
    // of 25, the second 0.005 further on: 24 and 26.005. In the double text, L at 10 uses the
    // first width 2, not its own 4, which gives 9. The refused texts are a position past the end,
    // an unknown letter, a count of 0 and an empty text.
    struct {
        const char* text;
        double mm;
        bool accepted;
        int kind, count;
        float width;
        std::vector<float> pos;
    } cases[] = {
        {"!3;0.25", 25.4, true, 1, 3, 6.35f, {}},
        {"C;0.5;0.25", 1.0, true, 3, 1, 0.25f, {50.0f}},
        {"L;0.5;2", 1.0, true, 3, 1, 2.0f, {49.0f}},
        {"r;0.5;2", 1.0, true, 3, 1, 2.0f, {51.0f}},
        {"D;0.25;2", 1.0, true, 3, 2, 2.0f, {24.0f, 26.005f}},
        {"C;0.5;2;X;L;0.1;4", 1.0, true, 3, 2, 2.0f, {50.0f, 9.0f}},   // the pattern keeps its first width
        {"C;1.5;2;C;0.2", 1.0, false, 0, 0, 0.0f, {}},
        {"Q;0.5;1", 1.0, false, 0, 0, 0.0f, {}},
        {"!0;1", 1.0, false, 0, 0, 0.0f, {}},
        {"", 1.0, false, 0, 0, 0.0f, {}},
    };
    for (const auto& c : cases) {
        // The line's own length does not matter to the parser, which works with the length of 100
        // passed to it.
        vtlObject* o = line(0, 0, 100, 0);
        vtlAttrSet(o, ".bridge", c.text);
        zashlbridges b;
        EXPECT_EQ(ashl_bridge_parse(o, c.mm, 100.0f, &b), c.accepted) << c.text;
        // A refused text is checked for the return value alone, since the remaining columns of its
        // row are placeholders.
        if (!c.accepted)
            continue;
        EXPECT_EQ(b.kind, c.kind) << c.text;
        EXPECT_EQ(b.count, c.count) << c.text;
        EXPECT_NEAR(b.width, c.width, 1e-5) << c.text;
        for (size_t i = 0; i < c.pos.size(); ++i)
            EXPECT_NEAR(b.pos[i], c.pos[i], 1e-4) << c.text;
    }

    // The inch line of ".bridge" "!3;0.25" holds three even bridges 6.35 wide.
    vtlObject* o = line(0, 0, 10, 0);
    vtlAttrSet(o, ".bridge", "!3;0.25");
    zitem* it = ashl_curve_item(&tune_, o, 100, 25.4, true);
    zbridgework w;
    bridge_pattern_of_item(it, &w);
    EXPECT_EQ(w.kind, 1);
    EXPECT_EQ(w.count, 3);
    EXPECT_NEAR(w.width, 6.35f, 1e-5);
    item_free(&it);

    // A text far past the 512 characters read: cut, at most 300 positions.
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "C;0.5;1;";
    o = line(0, 0, 100, 0);
    vtlAttrSet(o, ".bridge", many.c_str());
    zashlbridges b;
    ASSERT_TRUE(ashl_bridge_parse(o, 1.0, 100.0f, &b));
    EXPECT_EQ(b.count, 64);   // 512 characters hold 64 whole triples
}

// Two segments of 10 form the chain. The bridge at 10 with width 4 covers 8 to 12 and is divided:
// the first segment gets 8 to 10, centre 9 and width 2, and the other half runs on into the second
// segment near its start, at 1.005.
TEST_F(AshlCurves, BridgesSpreadAlongAChainRunOnIntoTheNextSegment)
{
    zitem* first = line_item(100, 0, 0, 10, 0);
    first->link = line_item(200, 10, 0, 20, 0);
    const float pos[] = {10.0f, 15.0f, 1.0f};
    const float widths[] = {4.0f, 2.0f, 2.0f};   // the last starts at 0: skipped
    chain_bridges_spread(first, 3, pos, widths);
    zbridgework a, b;
    bridge_pattern_of_item(first, &a);
    bridge_pattern_of_item(first->link, &b);
    ASSERT_EQ(a.count, 1);
    EXPECT_NEAR(a.pos[0], 9.0f, 1e-5);
    EXPECT_NEAR(a.width, 2.0f, 1e-5);
    ASSERT_EQ(b.count, 2);
    // The bridge at 15 lies 5 into the second segment. It stands before the half carried over from
    // the first segment, so the positions of a pattern are not sorted.
    EXPECT_NEAR(b.pos[0], 5.0f, 1e-5);
    EXPECT_NEAR(b.pos[1], 1.005f, 1e-5);
    itemlist_free(&first);
}

TEST_F(AshlCurves, LargeGroupsSplitIntoChunks)
{
    vtlGroup* g = static_cast<vtlGroup*>(vtlNewObject(VTL_CLUMP));
    vtlObject** tail = &g->members;
    for (int i = 0; i < 30000; ++i) {
        *tail = line(i, 0, i, 1);
        // The tail pointer keeps the building of the list linear, and the members stay in the
        // order of their x.
        tail = &(*tail)->next;
    }
    zitemtree* u1 = nullptr;
    section_path_ensure(doc_, doc_->root, "S:U:U1", 0, &u1);
    ASSERT_NE(u1, nullptr);
    ashl_object_map(&tune_, g, doc_, u1, 300, 1.0);
    // The section's name comes from the line it is mapped at: 300 gives G3, and 400 further down
    // gives G4.
    zitemtree* group = find("S:U:U1:G3");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->header->sclass, 1000);
    std::vector<zitemtree*> chunks = sections_of(group);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(name_of(chunks[0]), "G1");
    // The chunks themselves are sections 100 apart within the group, at 100 and 200.
    EXPECT_EQ(chunks[0]->first, 100);
    EXPECT_EQ(chunks[1]->first, 200);
    std::vector<zitem*> a = items_of(chunks[0]), b = items_of(chunks[1]);
    EXPECT_EQ(a.size(), 29401u);
    EXPECT_EQ(b.size(), 599u);
    EXPECT_EQ(a.front()->line, 100);
    EXPECT_EQ(a.back()->line, 29500);

    // A small group numbers its members 100 apart.
    vtlGroup* small = static_cast<vtlGroup*>(vtlNewObject(VTL_CLUMP));
    small->members = line(0, 0, 1, 0);
    small->members->next = line(1, 0, 1, 1);
    ashl_object_map(&tune_, small, doc_, u1, 400, 1.0);
    std::vector<zitem*> two = items_of(find("S:U:U1:G4"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1]->line, 200);
}

// Objects whose double points do not fit a float would come in at an
// infinity: each is passed over and counted, and the objects around it land.
TEST_F(AshlCurves, ObjectsPastTheRangeOfAFloatArePassedOverAndCounted)
{
    constexpr double far = 1e300;
    // With x and y at 0 the legs run from the origin to (30, 0) and (0, 30), a right angle, which
    // is the 90 degrees expected of the in-range shape at the end.
    auto angle = [](double x, double y) {
        vtlAngDim* a = static_cast<vtlAngDim*>(vtlNewObject(VTL_ADIMEN));
        a->ap[0][0] = 20, a->ap[0][1] = 20;
        a->ap[3][0] = x, a->ap[3][1] = y, a->ap[1][0] = 30;
        a->ap[4][0] = x, a->ap[2][1] = 30;
        return static_cast<vtlObject*>(a);
    };
    auto linear = [](double x) {
        vtlLinDim* l = static_cast<vtlLinDim*>(vtlNewObject(VTL_LDIMEN));
        l->lp2[0] = x, l->lp3[0] = 5, l->lp3[1] = 5;
        l->ldir[0] = 1;
        return static_cast<vtlObject*>(l);
    };
    // The last case fits a float as it stands (3e38 is below about 3.4e38) but not once multiplied
    // by 25.4. The range must therefore hold after scaling too.
    struct {
        const char* what;
        vtlObject* object;
    } cases[] = {
        {"an angle dimension whose legs start far below the range of a float", angle(-far, -far)},
        {"a linear dimension whose end lies past that range", linear(far)},
        {"a line that ends past it", line(0, 0, far, 0)},
        {"an inch line that leaves the range only when scaled", line(0, 0, 3e38, 0)},
    };
    zitemtree* u1 = nullptr;
    section_path_ensure(doc_, doc_->root, "S:U:U1", 0, &u1);
    ASSERT_NE(u1, nullptr);
    // The count of refused values is kept outside the document, so it starts from zero here for
    // the numbers below to be exact.
    import_skips_reset(&import_skips);
    ashl_object_map(&tune_, line(0, 0, 1, 0), doc_, u1, 100, 25.4);
    int at = 200;
    for (const auto& c : cases) {
        ashl_object_map(&tune_, c.object, doc_, u1, at, 25.4);
        // The line number doubles as a counter: at 200 one object has been refused, at 300 two,
        // and so on. The single item stays the good line mapped first.
        EXPECT_EQ(file_values_refused(), (at - 100) / 100) << c.what;
        EXPECT_EQ(items_of(u1).size(), 1u) << c.what;
        at += 100;
    }
    // Well inside the range, the same shapes still make their items.
    ashl_object_map(&tune_, angle(0, 0), doc_, u1, at, 25.4);
    ashl_object_map(&tune_, line(0, 0, 2, 0), doc_, u1, at + 100, 25.4);
    std::vector<zitem*> kept = items_of(u1);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_FLOAT_EQ(item_as_line(kept[0])->seg.length, 25.4f);
    EXPECT_EQ(kept[1]->kind, TANGLE);
    EXPECT_NEAR(item_as_dim(kept[1])->value, 90.0f, 1e-3);
    EXPECT_FLOAT_EQ(item_as_line(kept[2])->seg.length, 50.8f);
    EXPECT_EQ(code(), "      ");
}

// The attribute gives degrees away from flat: "0" becomes pi, "90" becomes pi / 2. Without the
// attribute the angle is pi / 2 as well.
TEST_F(AshlCurves, FoldAnglesAndFoldVariables)
{
    struct {
        const char* text;
        float angle;
    } cases[] = {{"90", PI_F / 2}, {"0", PI_F}, {"30 ; 90", PI_F / 2}, {nullptr, 1.5707964f}};
    for (const auto& c : cases) {
        vtlObject* o = line(0, 0, 1, 0);
        if (c.text != nullptr)
            vtlAttrSet(o, "FoldAngle", c.text);
        EXPECT_NEAR(ashl_fold_angle(o), c.angle, 1e-5) << (c.text ? c.text : "none");
    }
    std::string long_angle(300, '1');
    vtlObject* o = line(0, 0, 1, 0);
    vtlAttrSet(o, "FoldAngle", long_angle.c_str());   // cut at 128, never overrun; no finite angle
    EXPECT_NEAR(ashl_fold_angle(o), PI_F / 2, 1e-5);

    // Folds are numbered from 1 in the order they are added, with the count in NFOLDS and the
    // angles in A1, A2 and so on.
    fold_add(doc_, "(S:U:U1,1.00)", 1.0f);
    fold_add(doc_, "(S:U:U1,2.00)", 2.0f);
    EXPECT_EQ(real("FOLDA.NFOLDS"), 2.0f);
    EXPECT_EQ(real("FOLDA.A2"), 2.0f);
    EXPECT_EQ(fold_find(doc_, "(S:U:U1,2.00)"), 2);
    // An identification is compared as text, not as a number: "2.0" does not find "2.00". The
    // lookup then gives 0, which is no fold.
    EXPECT_EQ(fold_find(doc_, "(S:U:U1,2.0)"), 0);
}

TEST_F(AshlCurves, SectionPaths)
{
    char path[64] = "::A:BC:D";
    char head[256];
    section_path_split_head(path, head);
    EXPECT_STREQ(head, "A");
    EXPECT_STREQ(path, "BC:D");
    zitemtree* made = nullptr;
    section_path_ensure(doc_, doc_->root, "S:D", 100, &made);
    section_path_ensure(doc_, doc_->root, "S:X:U1", 0, &made);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(find("S:X:U1"), made);
    EXPECT_EQ(made->first, 15000);
    EXPECT_EQ(find("S:X")->first, 200);   // after "D" (100)
    EXPECT_EQ(code(), "      ");
}

// ---- The import of a drawing

using AshlImport = AshlImportTest;

TEST_F(AshlImport, InchDrawingIntoDesignAndOneOverlay)
{
    ASSERT_EQ(import("import_inch.ashl"), "      ");
    EXPECT_EQ(doc_->import_kind, 12);
    EXPECT_EQ(text_var("UNI$"), "M");
    zitemtree* u1 = find("S:U:U1");
    ASSERT_NE(u1, nullptr);
    EXPECT_NE(find("S:D"), nullptr);
    std::vector<zitem*> design = items_of(u1);
    ASSERT_EQ(design.size(), 4u);
    EXPECT_EQ(design[0]->line, 100);
    // 10 inches at 25.4 mm each.
    EXPECT_FLOAT_EQ(item_as_line(design[0])->seg.length, 254.0f);
    zbridgework w;
    bridge_pattern_of_item(design[0], &w);
    EXPECT_EQ(w.count, 3);
    EXPECT_NEAR(w.width, 6.35f, 1e-5);
    EXPECT_EQ(design[1]->kind, TCONLINE);   // no construction layer named: stays in the design

    // Arrows on two layers share the dimension overlay, made once.
    EXPECT_EQ(real("ZNOL"), 1.0f);
    EXPECT_EQ(text_var("O1N$"), "Dimension");
    zitemtree* o1 = find("O1");
    ASSERT_NE(o1, nullptr);
    EXPECT_EQ(o1->header->sclass, 3);
    std::vector<zitem*> notes = items_of(find("O1:U1"));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->kind, TARROW);
    EXPECT_EQ(notes[1]->line, 200);
    // The fold-up layer is skipped in the main model.
    EXPECT_FALSE(var_exists(doc_, "FOLDA.NFOLDS"));
    // Clears whatever message the query for a missing variable may leave behind.
    msgcode_clear();
}

TEST_F(AshlImport, DimensionsOnTwoLayersShareOneOverlay)
{
    ASSERT_EQ(import("dims_layers.ashl"), "      ");
    EXPECT_EQ(real("ZNOL"), 1.0f);
    std::vector<zitem*> dims = items_of(find("O1:U1"));
    ASSERT_EQ(dims.size(), 2u);
    EXPECT_EQ(dims[0]->kind, TDISTANCE);
    EXPECT_NEAR(item_as_dim(dims[0])->value, 5.0f, 1e-4);   // (0, 0) to (3, 4) along their line
    EXPECT_EQ(dims[1]->kind, TRADIUS);
    EXPECT_NEAR(item_as_dim(dims[1])->value, 1.0f, 1e-4);
    // The text block stays in the design.
    std::vector<zitem*> design = items_of(find("S:U:U1"));
    ASSERT_EQ(design.size(), 1u);
    EXPECT_EQ(design[0]->kind, TPLOTTEXT);
}

// With a construction layer named, the construction line leaves the design for an overlay of its
// own. That gives two overlays, three design items, and section class 5 instead of the 3 of a
// dimension overlay.
TEST_F(AshlImport, ConstructionLayerAndFoldUp)
{
    std::snprintf(ashl_fake_tuning::settings().construction_layer, 256, "%s", "Help lines");
    ashl_fake_tuning::settings().foldup = true;
    ashl_fake_tuning::foldup() = {"Model 1", "Foldup"};
    ASSERT_EQ(import("import_mm.ashl"), "      ");
    EXPECT_EQ(real("ZNOL"), 2.0f);
    EXPECT_EQ(text_var("O1N$"), "Help lines");   // the construction line comes first
    EXPECT_EQ(find("O1")->header->sclass, 5);
    ASSERT_EQ(items_of(find("O1:U1")).size(), 1u);
    EXPECT_EQ(items_of(find("S:U:U1")).size(), 3u);
    // The two fold lines lie on the design's creases at lines 200 and 300.
    EXPECT_EQ(real("FOLDA.NFOLDS"), 2.0f);
    EXPECT_NEAR(real("FOLDA.A1"), PI_F, 1e-5);
    EXPECT_NEAR(real("FOLDA.A2"), PI_F / 2, 1e-5);
    EXPECT_EQ(text_var("FOLDA.I1$"), "(S:U:U1,2.00)");
    EXPECT_EQ(text_var("FOLDA.I2$"), "(S:U:U1,3.00)");
}

// Overlays of other models are named "model - layer". The second import goes into the same
// document and must start afresh, because its overlay is again O1 but now with class 3.
TEST_F(AshlImport, OtherModelsBecomeOverlaysOfTheirLayers)
{
    ashl_fake_tuning::settings().other_models = true;
    ASSERT_EQ(import("plain.ashl"), "      ");
    EXPECT_EQ(real("ZNOL"), 1.0f);
    EXPECT_EQ(text_var("O1N$"), "Model 2 - Cut");
    EXPECT_EQ(find("O1")->header->sclass, 5);
    EXPECT_EQ(items_of(find("O1:U1")).size(), 1u);
    EXPECT_EQ(items_of(find("S:U:U1")).size(), 2u);

    // A layer named as the dimension layer makes a dimension overlay.
    std::snprintf(ashl_fake_tuning::settings().dimension_layer, 256, "%s", "Cut");
    ASSERT_EQ(import("plain.ashl"), "      ");
    EXPECT_EQ(find("O1")->header->sclass, 3);
}

TEST_F(AshlImport, BasePanelFoldsStopAtTheTextLimit)
{
    // The design's crease and a fold-up model whose base panel holds the fold line.
    zitemtree* u1 = nullptr;
    section_path_ensure(doc_, doc_->root, "S:U:U1", 0, &u1);
    // The crease of type 2 lies where the fold line will be. Folds are identified by the design's
    // line, so without this item the fold would have nothing to refer to.
    zitem* crease = line_item(100, 0, 0, 10, 0, 2);
    itemtree_insert_item(doc_, &crease, u1);
    vtlLayer layer{};
    layer.name = vtlPoolStrdup("Foldup");
    vtlModel model{};
    model.name = vtlPoolStrdup("M");
    // The objects keep their default layer number, which refers to the single entry of the layer
    // table made above.
    vtlObject* fold = line(0, 0, 10, 0, "102");
    vtlGroup* panel = static_cast<vtlGroup*>(vtlNewObject(VTL_PANEL));
    vtlAttrSet(panel, "PanelLevel", "1");
    // The panel's edge covers the same stretch as the fold line but runs the other way. The fold
    // must be recognised as belonging to the base panel regardless of direction.
    panel->members = line(10, 0, 0, 0, "103");
    fold->next = panel;
    model.objects = fold;
    vtlDoc drawing{};
    drawing.layers = &layer;
    drawing.layerCount = 1;
    drawing.models = &model;

    EXPECT_TRUE(ashl_foldup(&tune_, &drawing, "M", "Foldup", doc_, 1.0));
    EXPECT_EQ(real("FOLDA.NFOLDS"), 1.0f);
    EXPECT_EQ(text_var("FOLDA.I1$"), "(S:U:U1,1.00)");
    EXPECT_EQ(text_var("FOLDA.BASEF$"), "1");
    EXPECT_FALSE(ashl_foldup(&tune_, &drawing, "M", "Other", doc_, 1.0));

    // A base-panel list that would pass 4,095 characters is refused whole.
    const std::string full(4094, '7');
    var_set_string(doc_, "FOLDA.BASEF$", full.c_str());
    EXPECT_TRUE(ashl_foldup(&tune_, &drawing, "M", "Foldup", doc_, 1.0));
    EXPECT_EQ(code(), "UITBUF");
    msgcode_clear();
    EXPECT_EQ(text_var("FOLDA.BASEF$"), full);
}

// The value -12345 is set before each import so that a variable the import left alone can be told
// from one it set. The last fixture gives neither side nor grain.
TEST_F(AshlImport, SideAndGrainFromTheDrawing)
{
    struct {
        const char* fixture;
        float side, grain;   // -12345: left alone
    } cases[] = {
        {"var_info_outside.ashl", -1.0f, -12345.0f},
        {"var_info_inside.ashl", 1.0f, -12345.0f},
        {"var_corr_y.ashl", -12345.0f, 1.0f},
        {"var_corr_gt.ashl", -12345.0f, 2.0f},
        {"plain.ashl", -12345.0f, -12345.0f},
    };
    for (const auto& c : cases) {
        var_set_real(doc_, "SIDE", -12345.0f);
        var_set_real(doc_, "GRAIN", -12345.0f);
        msgcode_clear();
        ASSERT_EQ(import(c.fixture), "      ") << c.fixture;
        EXPECT_EQ(real("SIDE"), c.side) << c.fixture;
        EXPECT_EQ(real("GRAIN"), c.grain) << c.fixture;
        msgcode_clear();
    }
    // With the tuning's side flag off the drawing's side is not taken.
    var_set_real(doc_, "SIDE", -12345.0f);
    msgcode_clear();
    // The flag is changed after the loop, since the settings apply to every later import of the
    // test.
    ashl_fake_tuning::settings().side_from_file = false;
    ASSERT_EQ(import("var_info_outside.ashl"), "      ");
    EXPECT_EQ(real("SIDE"), -12345.0f);
    msgcode_clear();
}

TEST_F(AshlImport, FailuresLeaveTheDocumentAsItWas)
{
    // The root pointer is compared rather than the contents: a failed import must not have put a
    // new tree in place of the old one.
    zitemtree* root = doc_->root;
    struct {
        const char* name;
        const char* tuning;
        const char* code;
    } cases[] = {
        {"", "", "UFANEX"},
        {"import_mm.ashl", "missing.xml", "BADTUN"},
        {"nothing-here.ashl", "", "UFANEX"},
        {"badmagic.ashl", "", "ASHBAD"},
    };
    ashl_alerts alerts;
    for (const auto& c : cases) {
        // An empty name and a name without a file are separate cases that share one code.
        if (c.name[0] == '\0')
            doc_->name[0] = '\0';
        else
            std::snprintf(doc_->name, sizeof doc_->name, "%s",
                          (std::string(c.name) == "nothing-here.ashl" ? path(c.name) : ashl_fixture(c.name)).c_str());
        char code[7] = "xxxxxx";
        ashl_import(doc_, c.tuning, code);
        EXPECT_EQ(std::string(code, 6), c.code) << c.name;
        EXPECT_EQ(doc_->root, root) << c.name;
        EXPECT_EQ(doc_->import_kind, 0) << c.name;
    }
    // Without the tuning's operations nothing can be read either.
    ashl_tuning_hooks = zashltuninghooks{};
    EXPECT_EQ(import("import_mm.ashl"), "BADTUN");
    EXPECT_EQ(doc_->root, root);
}

// The flag is up before the import starts, so the first object is still mapped and then the drive
// stops. Unlike the other failures, this one keeps what was imported so far: one item.
TEST_F(AshlImport, InterruptStopsAfterTheObject)
{
    zstate->interrupt = 1;
    const std::string code = import("import_mm.ashl");
    // Taken back before the checks, because the state is global and would stop later work as well.
    zstate->interrupt = 0;
    EXPECT_EQ(code, "ZZSTOP");
    EXPECT_EQ(items_of(find("S:U:U1")).size(), 1u);
}

}  // namespace
