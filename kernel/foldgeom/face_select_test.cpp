// Tests of face selection and copies: outlines and loops shared with copies
// released in either order, tear-away visibility, and the largest group of
// faces against a union-find model on random face graphs.

#include "kernel/foldgeom/face_select.h"
#include "kernel/geom/extent.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/foldgeom/face_groups.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/geom/xform.h"
#include "kernel/core/textchain.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/foldgeom/fold_housekeeping.h"

#include <cstring>

#include "kernel/core/record_memory.h"
#include "kernel/model/section_build.h"

namespace {

class FaceSelectTest : public Fold3dTest {
protected:
    // A design of two faces, each with its outline in its own tree and one hole loop.
    zfolddesign* design_with_holes()
    {
        zfolddesign* d = folddesign_new();
        for (int k = 0; k < 2; k++) {
            zface* f = face_new();
            f->outline = rect(20.0f * k, 0, 10, 10);
            face_tree_rebuild(doc_, f);
            loop_new(&f->holes);
            f->holes->items = rect(20.0f * k + 2, 2, 2, 2);
            face_append(f, &d->faces);
        }
        d->source_design = d;
        return d;
    }
    zitemtree* add_section(zitemtree* parent, int line, const char* name, int cls)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        s->sclass = static_cast<int16_t>(cls);
        std::memset(s->name, ' ', SECTION_NAME_LEN);
        std::memcpy(s->name, name, std::strlen(name));
        s->placement = xform_identity;
        return itemtree_insert_item(doc_, &it, parent);
    }
    // An artwork panel "P<n>" of class 908 at the line: its outline child
    // (a w by h rectangle at x, y) and its text section "T<kind>" at line 200
    // with one text at the rectangle's centre.
    void add_panel(int line, const char* outline_name, int kind, float x, float y, float w, float h)
    {
        char name[12], tname[8];
        std::snprintf(name, sizeof name, "P%d", line);
        std::snprintf(tname, sizeof tname, "T%d", kind);
        add_section(doc_->root, line, name, 908);
        // Inserting may move the nodes of sub-sections: look them up again.
        auto panel = [&] { return section_find_child(doc_, doc_->root, name); };
        if (outline_name) {
            add_section(panel(), 100, outline_name, 0);
            int k = 1;
            for (zitem* it = rect(x, y, w, h, 262); it; k++) {
                zitem* next = it->link;
                it->link = nullptr;
                it->line = static_cast<int16_t>(100 * k);
                itemtree_insert_item(doc_, &it, section_find_child(doc_, panel(), outline_name));
                it = next;
            }
        }
        add_section(panel(), 200, tname, 0);
        zitem* text = nullptr;
        item_new(&text, TPLOTTEXT);
        zplottext* pt = item_as_text(text);
        pt->line = 100;
        pt->size = 2.0f;
        pt->pos = {x + w / 2, y + h / 2};
        textblk_new("PANEL", 5, &pt->text);
        itemtree_insert_item(doc_, &text, section_find_child(doc_, panel(), tname));
    }
    zfolddesign* copy_of(zfolddesign* source)
    {
        zfolddesign* c = folddesign_new();
        for (int k = 0; k < 2; k++) {
            zface* g = face_new();
            loop_new(&g->holes);  // its own loops, let go of when it takes the source's
            g->holes->items = rect(5, 5, 1, 1);
            face_append(g, &c->faces);
        }
        c->source_design = source;
        return c;
    }
};

TEST_F(FaceSelectTest, SharedOutlinesAndLoopsSurviveReleaseInEitherOrder)
{
    for (bool source_first : {true, false}) {
        zfolddesign* src = design_with_holes();
        zfolddesign* c1 = copy_of(src);
        zfolddesign* c2 = copy_of(src);
        foldmodel_design_append(doc_, src);
        foldmodel_design_append(doc_, c1);
        foldmodel_design_append(doc_, c2);
        face_outlines_share_to_copies(doc_, src);
        for (zface* f = src->faces; f; f = f->next)
            face_props_propagate(doc_, src, f);
        for (zfolddesign* c : {c1, c2}) {
            EXPECT_EQ(c->faces->outline, src->faces->outline);
            EXPECT_EQ(c->faces->tree, src->faces->tree);
            EXPECT_EQ(c->faces->next->holes, src->faces->next->holes);
            EXPECT_TRUE(c->faces->outline_shared && c->faces->holes_shared);
        }
        // A copy's own rebuild lets go of the source's loops without freeing them.
        face_holes_release(c1->faces);
        EXPECT_NE(src->faces->holes, nullptr);
        face_loops_propagate(doc_, src, src->faces);
        EXPECT_EQ(c1->faces->holes, src->faces->holes);
        foldmodel_design_detach(doc_, src);
        if (source_first)
            folddesign_build_release(&src);
        folddesign_build_release(&c1);
        folddesign_build_release(&c2);
        if (!source_first)
            folddesign_build_release(&src);
    }
}

// A copy whose faces still own outlines of their own (a section each, or a
// bare list) takes the source's: its own are let go of, so nothing is left
// over once both designs are released.
TEST_F(FaceSelectTest, CopyFacesOwningOutlinesLetGoOfThemWhenSharing)
{
    const size_t live = record_memory_live();
    zfolddesign* src = design_with_holes();
    zfolddesign* c = folddesign_new();
    for (int k = 0; k < 2; k++) {
        zface* g = face_new();
        if (k == 0) {
            section_build(doc_, rect(0, 0, 5, 5), 0, &g->tree);
            section_item_list(g->tree, &g->outline);
        } else {
            g->outline = rect(0, 0, 3, 3);
        }
        face_append(g, &c->faces);
    }
    c->source_design = src;
    foldmodel_design_append(doc_, src);
    foldmodel_design_append(doc_, c);
    face_outlines_share_to_copies(doc_, src);
    EXPECT_EQ(c->faces->outline, src->faces->outline);
    EXPECT_EQ(c->faces->next->tree, src->faces->next->tree);
    foldmodel_design_detach(doc_, src);
    foldmodel_design_detach(doc_, c);
    folddesign_build_release(&c);
    folddesign_build_release(&src);
    EXPECT_EQ(record_memory_live(), live);
}

TEST_F(FaceSelectTest, TearAwayPiecesShowOnlyWhileTheSourceHides)
{
    // A source of set 1 with two pieces, and an unrelated design of set 2.
    zfolddesign* d[4];
    for (int k = 0; k < 4; k++) {
        d[k] = folddesign_new();
        d[k]->tear_set = k == 3 ? 2 : 1;
        d[k]->piece_index = k == 0 || k == 3 ? 0 : int16_t(k);
        foldmodel_design_append(doc_, d[k]);
    }
    d[0]->piece_count = 2;
    d[3]->invisible = 1;
    struct zstep {
        int16_t source_hidden, piece1_hidden, piece2_hidden;  // before the sync
        int16_t after1, after2;
    };
    for (zstep s : {zstep{1, 1, 1, 1, 1},    // hidden source, no part shown: parts hide
                    zstep{1, 0, 1, 0, 0},    // one part shown: all parts show
                    zstep{0, 0, 0, 1, 1}}) { // the source shows: parts hide
        d[0]->invisible = s.source_hidden;
        d[1]->invisible = s.piece1_hidden;
        d[2]->invisible = s.piece2_hidden;
        tearaway_visibility_sync(doc_);
        EXPECT_EQ(d[0]->invisible, s.source_hidden);
        EXPECT_EQ(d[1]->invisible, s.after1);
        EXPECT_EQ(d[2]->invisible, s.after2);
        EXPECT_EQ(d[3]->invisible, 1);
    }
}

// Random face graphs: faces of random sizes (some given clockwise, so a
// group's sum can be negative), random folds, some with one face only.
TEST_F(FaceSelectTest, LargestGroupMatchesAUnionFindModel)
{
    std::mt19937 rng(92);
    for (int round = 0; round < 60; round++) {
        const int n = 1 + int(rng() % 9);
        const int m = int(rng() % 10);
        zfolddesign* d = folddesign_new();
        std::vector<zface*> faces;
        std::vector<double> area;
        for (int k = 0; k < n; k++) {
            zface* f = face_new();
            const float w = 1.0f + float(rng() % 20);
            f->outline = rect(30.0f * k, 0, w, 10);
            if (rng() % 4 == 0)
                for (zitem* it = f->outline; it; it = it->link)
                    std::swap(item_as_line(it)->seg.start, item_as_line(it)->seg.end);
            area.push_back(path_signed_area(f->outline));
            face_append(f, &d->faces);
            faces.push_back(f);
        }
        std::vector<std::pair<int, int>> edges;
        for (int k = 0; k < m; k++) {
            zfold* j = fold_new();
            const int a = int(rng() % n), b = rng() % 5 == 0 ? -1 : int(rng() % n);
            j->face1 = faces[a];
            j->face2 = b < 0 ? nullptr : faces[b];
            fold_append(j, &d->folds);
            edges.push_back({a, b});
        }
        // The model: groups by union-find, numbered by their first face; the
        // largest positive sum wins, the first on a tie, else the first group.
        std::vector<int> parent(n);
        for (int k = 0; k < n; k++)
            parent[k] = k;
        std::function<int(int)> find = [&](int k) { return parent[k] == k ? k : parent[k] = find(parent[k]); };
        for (auto [a, b] : edges)
            if (b >= 0 && find(a) != find(b))
                parent[std::max(find(a), find(b))] = std::min(find(a), find(b));
        std::vector<double> sum(n, 0.0);
        for (int k = 0; k < n; k++)
            sum[find(k)] += area[k];
        int win = find(0);
        double best = 0;
        for (int k = 0; k < n; k++)
            if (find(k) == k && sum[k] > best) {
                best = sum[k];
                win = k;
            }
        std::vector<zface*> kept;
        for (int k = 0; k < n; k++)
            if (n < 2 || find(k) == win)
                kept.push_back(faces[k]);
        size_t folds_kept = 0;
        for (auto [a, b] : edges)
            if (n < 2 || find(a) == win || (b >= 0 && find(b) == win))
                folds_kept++;
        faces_keep_largest_group(d);
        std::vector<zface*> left;
        for (zface* f = d->faces; f; f = f->next)
            left.push_back(f);
        EXPECT_EQ(left, kept) << "round " << round;
        size_t folds_left = 0;
        for (zfold* j = d->folds; j; j = j->next)
            folds_left++;
        EXPECT_EQ(folds_left, folds_kept) << "round " << round;
        folddesign_build_release(&d);
    }
}

TEST_F(FaceSelectTest, ClipSectionsTakeTheFaceOutline)
{
    zface* f = face_new();
    f->outline = rect(0, 0, 10, 20);
    f->print = section_node_new("PRINT");
    zitemtree* p1 = itemtree_node_new();
    section_name_insert(p1, "P1", 10, f->print);
    zitemtree* clip = itemtree_node_new();
    section_name_insert(clip, "CLIP", 5, p1);
    zitem* old = line_item(50, 50, 60, 60, 3);
    itemtree_insert_item(doc_, &old, clip);
    zitemtree* p2 = itemtree_node_new();
    section_name_insert(p2, "P2", 20, f->print);
    zitem* keep = line_item(0, 0, 1, 1, 3);
    itemtree_insert_item(doc_, &keep, p2);
    // A sub-section past line 30000 is no print part: its CLIP stays.
    zitemtree* p3 = itemtree_node_new();
    section_name_insert(p3, "P3", 30100, f->print);
    zitemtree* clip3 = itemtree_node_new();
    section_name_insert(clip3, "CLIP", 5, p3);
    zitem* old3 = line_item(70, 70, 80, 80, 3);
    itemtree_insert_item(doc_, &old3, clip3);

    face_clip_sections(doc_, nullptr, f);
    zitem* past = nullptr;
    section_item_list(section_find_child(doc_, p3, "CLIP"), &past);
    ASSERT_EQ(itemlist_count(past), 1);
    EXPECT_EQ(past->type, 3);
    EXPECT_EQ(item_as_line(past)->seg.start.x, 70.0f);
    zitem* got = nullptr;
    section_item_list(section_find_child(doc_, p1, "CLIP"), &got);
    ASSERT_EQ(itemlist_count(got), 4);
    for (zitem* it = got; it; it = it->link) {
        EXPECT_EQ(it->type, 14);
        EXPECT_EQ(it->pointage, 0);
        EXPECT_LT(it->line, 29900);
    }
    EXPECT_EQ(item_as_line(got)->seg.end.x, 10.0f);
    zitem* other = nullptr;
    section_item_list(p2, &other);
    EXPECT_EQ(itemlist_count(other), 1);
    EXPECT_EQ(other->type, 3);
    itemtree_free(&f->print);
    itemlist_free(&f->outline);
    face_free(&f);
}

TEST_F(FaceSelectTest, ArtPanelOfKindFivePicksTheFaceUnderIt)
{
    // Faces 0..10, 10..20 and 20..30 across, 20 high.
    struct zcase {
        const char* what;
        int kind;
        const char* outline;
        float x;          // the panel's left edge (6 wide, 4 high at y = 8)
        bool inside;      // the design is seen from inside: x mirrored
        int face;         // -1: none
    };
    const zcase cases[] = {
        {"kind 5 panel over the middle face", 5, "L", 12, false, 1},
        {"its outline may be L1", 5, "L1", 22, false, 2},
        {"a panel of another kind is no art panel", 3, "L", 12, false, -1},
        {"a panel without outline is passed over", 5, nullptr, 12, false, -1},
        {"seen from inside the point is mirrored", 5, "L", -18, true, 1},
    };
    for (const zcase& c : cases) {
        zfolddesign* d = add_design(3);
        var_set_real(doc_, "SIDE", c.inside ? -1.0f : 1.0f);
        msgcode_clear();
        add_panel(100, c.outline, c.kind, c.x, 8, 6, 4);
        zface* want = nullptr;
        int k = 0;
        for (zface* f = d->faces; f; f = f->next, k++)
            if (k == c.face)
                want = f;
        EXPECT_EQ(artpanel_face(doc_, d), want) << c.what;
        TearDown();
        SetUp();
    }
}

TEST_F(FaceSelectTest, ArtPanelOfLargestOutlineWinsAndNoPanelGivesNone)
{
    zfolddesign* d = add_design(3);
    EXPECT_EQ(artpanel_face(doc_, d), nullptr);
    add_panel(100, "L", 5, 2, 8, 6, 4);     // over face 0, area 24
    add_panel(200, "L", 5, 21, 5, 8, 10);   // over face 2, area 80: wins
    add_panel(300, "L", 5, 12, 8, 2, 2);    // over face 1, area 4
    EXPECT_EQ(artpanel_face(doc_, d), d->faces->next->next);
}

TEST_F(FaceSelectTest, FacePickedAcrossTheDesignAlongTheAxis)
{
    // Faces 0..10, 10..20 and 20..30 across, 20 high; the point lies in the
    // first, so the axis runs from it across to x = 30.
    struct zcase {
        const char* what;
        int mode;
        int skip;                    // -1: none
        std::vector<int> posed;      // faces the current configuration's poses hold
        int face;
        float out_x;                 // -1: an interior point of the face
    };
    const std::vector<zcase> cases = {
        {"farthest crossing", 0, -1, {}, 2, 30},
        {"the skipped face is passed over", 0, 2, {}, 1, 20},
        {"mode 0 ignores the poses", 0, -1, {0, 1}, 2, 30},
        {"two posed faces restrict the choice", 1, -1, {0, 1}, 1, 20},
        {"one posed face restricts nothing", 1, -1, {1}, 2, 30},
        {"mode 2 takes the first posed face", 2, -1, {1, 0}, 1, -1},
    };
    for (const zcase& c : cases) {
        zfolddesign* d = add_design(3);
        zface* f[3] = {d->faces, d->faces->next, d->faces->next->next};
        std::vector<zposeface> pf(c.posed.size());
        for (size_t k = 0; k < c.posed.size(); k++) {
            pf[k] = zposeface{};
            pf[k].face = f[c.posed[k]];
            pf[k].design = d;
            pf[k].next = k + 1 < pf.size() ? &pf[k + 1] : nullptr;
        }
        zfoldpose pose{};
        pose.faces = pf.empty() ? nullptr : pf.data();
        zfoldconfig config{};
        std::strcpy(config.name, "OPEN");
        config.start_poses = &pose;
        doc_->fold->configs = &config;
        zcoord_tag point{2, 10}, out{-99, -99};
        zface* got = face_pick_across(doc_, d, c.mode, c.skip >= 0 ? f[c.skip] : nullptr, &point, &out, nullptr);
        doc_->fold->configs = nullptr;
        EXPECT_EQ(got, f[c.face]) << c.what;
        if (c.out_x >= 0) {
            EXPECT_NEAR(out.x, c.out_x, 1e-3) << c.what;
            EXPECT_NEAR(out.y, 10, 1e-3) << c.what;
        } else {
            EXPECT_GT(out.x, 10) << c.what;
            EXPECT_LT(out.x, 20) << c.what;
        }
        EXPECT_FLOAT_EQ(point.x, 2) << c.what;
    }
}

TEST_F(FaceSelectTest, StripFaceDecidesThePickOfATwoFaceDesign)
{
    zfolddesign* d = folddesign_new();
    zface* panel = face_new();
    panel->outline = rect(0, 0, 10, 20);
    face_tree_rebuild(doc_, panel);
    face_append(panel, &d->faces);
    zface* strip = face_new();
    strip->outline = rect(10, 0, 0.4f, 20);
    face_tree_rebuild(doc_, strip);
    face_append(strip, &d->faces);
    foldmodel_design_append(doc_, d);

    // On the strip: the point moves to its centre, the out point to the far
    // side of the panel, and the panel (farthest) is picked.
    zcoord_tag point{10.2f, 5}, out{};
    uint8_t flag = 0;
    EXPECT_EQ(face_pick_across(doc_, d, 0, nullptr, &point, &out, &flag), panel);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(point.x, 10.2f, 1e-4);
    EXPECT_NEAR(point.y, 10, 1e-4);
    EXPECT_NEAR(out.x, 0, 1e-4);
    // Off the strip and without the flag: the plain axis pick.
    point = {3, 10};
    EXPECT_EQ(face_pick_across(doc_, d, 0, nullptr, &point, &out, nullptr), strip);
    EXPECT_NEAR(out.x, 10.4f, 1e-3);
    // Off the strip but with the flag: the strip decides again.
    point = {3, 10};
    flag = 0;
    EXPECT_EQ(face_pick_across(doc_, d, 0, nullptr, &point, &out, &flag), panel);
    EXPECT_EQ(flag, 1);
}

TEST_F(FaceSelectTest, StripPickAmongManyFacesTakesTheFirstFacesConnectors)
{
    // The first face carries two connectors (code 105) at its ends; a strip
    // face elsewhere holds the point.
    zfolddesign* d = folddesign_new();
    zface* first = face_new();
    first->outline = rect(0, 0, 10, 20);
    first->outline->type = 105;                 // bottom edge, middle (5, 0)
    first->outline->link->link->type = 105;     // top edge, middle (5, 20)
    face_tree_rebuild(doc_, first);
    face_append(first, &d->faces);
    zface* strip = face_new();
    strip->outline = rect(10, 0, 0.4f, 20);
    face_tree_rebuild(doc_, strip);
    face_append(strip, &d->faces);
    zface* third = face_new();
    third->outline = rect(10.4f, 0, 10, 20);
    face_tree_rebuild(doc_, third);
    face_append(third, &d->faces);
    foldmodel_design_append(doc_, d);

    zcoord_tag point{10.2f, 2}, out{};
    uint8_t flag = 0;
    EXPECT_EQ(face_pick_across(doc_, d, 0, nullptr, &point, &out, &flag), first);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(point.x, 5, 1e-4);   // the farther connector
    EXPECT_NEAR(point.y, 20, 1e-4);
    EXPECT_NEAR(out.y, 0, 1e-4);     // the nearer one
}

TEST_F(FaceSelectTest, FarPointCoincidingWithTheCentreTakesTheMirroredPoint)
{
    // A 10 x 10 face and a 0.008 square at its top right corner (skipped):
    // the box centre is (5.004, 5.004), the far point (5, 5) coincides with it
    // (0.004 off in x and in y), so the axis runs from the point mirrored
    // through the centre: horizontal, away from (8.004, 5.004), and the
    // farthest crossing is the left side at (0, 5.004).
    zfolddesign* d = folddesign_new();
    zface* big = face_new();
    big->outline = rect(0, 0, 10, 10);
    face_tree_rebuild(doc_, big);
    face_append(big, &d->faces);
    zface* dot = face_new();
    dot->outline = rect(10, 10, 0.008f, 0.008f);
    face_tree_rebuild(doc_, dot);
    face_append(dot, &d->faces);
    foldmodel_design_append(doc_, d);
    zcoord_tag point{8.004f, 5.004f}, out{-99, -99};
    EXPECT_EQ(face_pick_across(doc_, d, 0, dot, &point, &out, nullptr), big);
    EXPECT_NEAR(out.x, 0, 1e-3);
    EXPECT_NEAR(out.y, 5.004f, 1e-3);
}

TEST_F(FaceSelectTest, AxisCrossingOnABezierSide)
{
    // A 10 x 10 face whose left side is a bezier bulging to x = -3 at y = 5.
    // One face: the far point is the box centre, so the axis runs from the
    // point mirrored through the centre, horizontal and away from (8, 5);
    // its farthest crossing is on the bezier, left of x = 0, not the right
    // side at (10, 5).
    zfolddesign* d = folddesign_new();
    zface* f = face_new();
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    item_as_bezier(b)->start = {0, 10};
    item_as_bezier(b)->control1 = {-4, 10};
    item_as_bezier(b)->control2 = {-4, 0};
    item_as_bezier(b)->end = {0, 0};
    b->type = 1;
    zitem* outline = nullptr;
    itemlist_append(&outline, line_item(0, 0, 10, 0));
    itemlist_append(&outline, line_item(10, 0, 10, 10));
    itemlist_append(&outline, line_item(10, 10, 0, 10));
    itemlist_append(&outline, b);
    f->outline = outline;
    face_tree_rebuild(doc_, f);
    face_append(f, &d->faces);
    foldmodel_design_append(doc_, d);
    zsize_tag box{};
    itemlist_extent(f->outline, &box);
    const float cy = 0.5f * (box.ymin + box.ymax);
    zcoord_tag point{8, cy}, out{-99, -99};
    EXPECT_EQ(face_pick_across(doc_, d, 0, nullptr, &point, &out, nullptr), f);
    EXPECT_LT(out.x, -2.9f);
    EXPECT_GT(out.x, -3.1f);
    EXPECT_NEAR(out.y, cy, 1e-3);
}

}  // namespace

namespace {

class FaceSelectCasesTest : public Fold3dTest {};

// One face: its box centre is the design's, so the point mirrored through
// the centre gives the axis, and the farthest crossing is the side away from
// the point. With that face skipped nothing crosses.
TEST_F(FaceSelectCasesTest, SingleFacePickedByTheMirroredPoint)
{
    zfolddesign* d = folddesign_new();
    zface* f = face_new();
    f->outline = rect(0, 0, 10, 10);
    face_append(f, &d->faces);
    zcoord_tag point{2, 5}, out{-99, -99};
    EXPECT_EQ(face_pick_across(doc_, d, 0, nullptr, &point, &out, nullptr), f);
    EXPECT_NEAR(out.x, 10, 1e-3);
    EXPECT_NEAR(out.y, 5, 1e-3);
    zcoord_tag high{5, 9};
    EXPECT_EQ(face_pick_across(doc_, d, 0, nullptr, &high, &out, nullptr), f);
    EXPECT_NEAR(out.x, 5, 1e-3);
    EXPECT_NEAR(out.y, 0, 1e-3);
    EXPECT_EQ(face_pick_across(doc_, d, 0, f, &point, &out, nullptr), nullptr);
    folddesign_build_release(&d);
}

// Only later designs of the set follow the source: a piece listed before
// it keeps its state.
TEST_F(FaceSelectCasesTest, PieceBeforeItsSourceIsLeftAlone)
{
    zfolddesign* d[3];
    for (int k = 0; k < 3; k++) {
        d[k] = folddesign_new();
        d[k]->tear_set = 4;
        d[k]->piece_index = k == 1 ? 0 : int16_t(k + 1);
        foldmodel_design_append(doc_, d[k]);
    }
    d[1]->piece_count = 2;
    d[0]->invisible = 0;  // shown, but before the source
    d[1]->invisible = 1;
    d[2]->invisible = 1;
    tearaway_visibility_sync(doc_);
    EXPECT_EQ(d[0]->invisible, 0);
    EXPECT_EQ(d[2]->invisible, 1);  // no later part shown: parts hide
    EXPECT_EQ(d[1]->invisible, 1);
}

// Faces pair in chain order for as many pairs as both chains have: a copy
// face past the source's last keeps what it had; a copy of another design
// is not touched.
TEST_F(FaceSelectTest, OutlinesSharedForAsManyPairsAsBothHave)
{
    zfolddesign* src = folddesign_new();
    zface* s0 = face_new();
    s0->outline = rect(0, 0, 10, 10);
    face_append(s0, &src->faces);
    zfolddesign* c = folddesign_new();
    zfolddesign* other = folddesign_new();
    for (zfolddesign* d : {c, other})
        for (int k = 0; k < 2; k++) {
            zface* g = face_new();
            g->outline = rect(0, 0, 3, 3);
            face_append(g, &d->faces);
        }
    c->source_design = src;
    other->source_design = other;
    zitem* kept = c->faces->next->outline;
    zitem* others = other->faces->outline;
    foldmodel_design_append(doc_, src);
    foldmodel_design_append(doc_, c);
    foldmodel_design_append(doc_, other);
    face_outlines_share_to_copies(doc_, src);
    EXPECT_EQ(c->faces->outline, s0->outline);
    EXPECT_EQ(c->faces->next->outline, kept);
    EXPECT_EQ(other->faces->outline, others);
    for (zfolddesign* d : {src, c, other})
        foldmodel_design_detach(doc_, d);
    folddesign_build_release(&c);
    folddesign_build_release(&other);
    folddesign_build_release(&src);
}

// Line 30000 is still a print part: its CLIP is refilled from the outline.
TEST_F(FaceSelectTest, ClipSectionAtLine30000IsRefilled)
{
    zface* f = face_new();
    f->outline = rect(0, 0, 10, 20);
    f->print = section_node_new("PRINT");
    zitemtree* p = itemtree_node_new();
    section_name_insert(p, "P", 30000, f->print);
    zitemtree* clip = itemtree_node_new();
    section_name_insert(clip, "CLIP", 5, p);
    zitem* old = line_item(50, 50, 60, 60, 3);
    itemtree_insert_item(doc_, &old, clip);
    face_clip_sections(doc_, nullptr, f);
    zitem* got = nullptr;
    section_item_list(section_find_child(doc_, p, "CLIP"), &got);
    EXPECT_EQ(itemlist_count(got), 4);
    EXPECT_EQ(got ? got->type : 0, 14);
    itemtree_free(&f->print);
    itemlist_free(&f->outline);
    face_free(&f);
}

}  // namespace
