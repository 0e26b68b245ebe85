// Tests of the fold model of a 3D workspace: its section tree, the crease
// profile tables every model refills, the design chain, deleting designs with
// their sections, the pooled records coming back with their defaults, and
// the release of the model with its curve records and solids.

#include "kernel/fold3d/foldmodel.h"

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/segment.h"
#include "kernel/model/var_access.h"

// Checks the fold model's operations against the fixture's document doc_ or a second workspace,
// mostly with records linked by hand. Designs hang from fold->designs through next and point at D
// sections below UNFOLDED, so several tests compare both the chain and the section tree after an
// operation. fold_globals, the current model and the record pools live outside any one document. A
// test that sets last_designs or the current model therefore has it null again before it ends.
TEST_F(Fold3dTest, NewWorkspaceHasTheFixedSections)
{
    ASSERT_NE(doc_->root, nullptr);
    // The name is read over its full fixed length, so an unnamed root compares equal to ten
    // blanks, not to an empty string.
    EXPECT_EQ(std::string(doc_->root->header->name, SECTION_NAME_LEN), std::string(10, ' '));
    EXPECT_EQ(order_of(doc_->root, "FOLDED"), 200);
    EXPECT_EQ(order_of(doc_->root, "UNFOLDED"), 300);
    EXPECT_EQ(child(unfolded(), "D1"), nullptr);
    EXPECT_EQ(doc_->pos.section, doc_->root);
    EXPECT_EQ(doc_->in_use, 1);
    EXPECT_TRUE(var_exists(doc_, "FOLD.NBASES"));
    ASSERT_NE(doc_->fold, nullptr);
    EXPECT_EQ(doc_->fold->show_thickness, 1);

    // Run on a tree that already has its sections: D1, absent before, is added with order 10,
    // while FOLDED must keep its 200.
    fold3d_sections_create(doc_, true);   // as for a foreign 3D model
    EXPECT_EQ(order_of(unfolded(), "D1"), 10);
    EXPECT_EQ(order_of(doc_->root, "FOLDED"), 200);
}

TEST_F(Fold3dTest, EveryModelRefillsTheProfileTables)
{
    const float corrugated_x[6] = {0, -1.667f, -3.333f, -5, -6.25f, -7.5f};
    // Several rounds, because tables filled just once per process would leave the 99s standing in
    // a later one.
    for (int round = 0; round < 3; round++) {
        fold_globals.corrugated.profile[4][2][0] = 99;   // spoilt between models
        fold_globals.solid.profile[8][0][1] = 99;
        zdoc_tag* other = fold3d_workspace_new();
        // Only index 2 was spoilt here; the other five show that its neighbours hold their values
        // too.
        for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(fold_globals.corrugated.profile[4][i][0], corrugated_x[i]) << i;
        EXPECT_FLOAT_EQ(fold_globals.corrugated.profile[4][0][1], 5);
        EXPECT_FLOAT_EQ(fold_globals.solid.profile[8][0][0], -13.855f);
        EXPECT_FLOAT_EQ(fold_globals.solid.profile[8][0][1], 11.249f);
        EXPECT_FLOAT_EQ(fold_globals.solid.profile[0][11][1], -1.999f);
        EXPECT_FLOAT_EQ(fold_globals.corrugated.profile[8][11][0], 3.48f);
        doc_free(other);
    }
}

TEST_F(Fold3dTest, DeletingDesignsTakesEverySectionBetweenThem)
{
    for (int n = 1; n <= 6; n++) add_design_section(n, 10 * n);
    zfolddesign* d2 = folddesign_new();
    zfolddesign* d5 = folddesign_new();
    d2->section = child(unfolded(), "D2");
    d5->section = child(unfolded(), "D5");
    // Only D2 and D5 have a design in this chain. D3 and D4 can go only because the delete covers
    // the whole run of sections from the first design's to the last one's, which leaves D1 and D6.
    d2->next = d5;
    folddesigns_delete(doc_, d2);
    for (int n = 1; n <= 6; n++) {
        char name[8];
        std::snprintf(name, sizeof name, "D%d", n);
        EXPECT_EQ(child(unfolded(), name) != nullptr, n == 1 || n == 6) << name;
    }
}

TEST_F(Fold3dTest, DesignChainAppendDetachCountAndDrop)
{
    zfolddesign* a = add_design(0);
    zfolddesign* b = add_design(0);
    zfolddesign* c = add_design(0);
    EXPECT_EQ(foldmodel_count_designs(doc_), 3);
    EXPECT_EQ(doc_->fold->ndesigns, 3);

    foldmodel_design_detach(doc_, b);   // b and c leave
    EXPECT_EQ(foldmodel_count_designs(doc_), 1);
    // b still links to c, so appending b brings both back and the chain is a, b, c again.
    foldmodel_design_append(doc_, b);
    foldmodel_design_detach(doc_, a);   // the head empties the chain
    EXPECT_EQ(doc_->fold->designs, nullptr);
    // Detaching cleared only the model's head pointer; a still leads to b and c, so putting it
    // back restores all three.
    doc_->fold->designs = a;

    // The latest conversion (b, c) is dropped with its sections.
    add_design_section(1, 10);
    add_design_section(2, 20);
    add_design_section(3, 30);
    b->section = child(unfolded(), "D2");
    c->section = child(unfolded(), "D3");
    // The drop starts at this design, so b and c leave with D2 and D3. D1 belongs to neither and
    // must stay, as must a.
    fold_globals.last_designs = b;
    foldmodel_drop_last_conversion(doc_);
    EXPECT_EQ(foldmodel_count_designs(doc_), 1);
    EXPECT_EQ(fold_globals.last_designs, nullptr);
    EXPECT_NE(child(unfolded(), "D1"), nullptr);
    EXPECT_EQ(child(unfolded(), "D2"), nullptr);
    EXPECT_EQ(child(unfolded(), "D3"), nullptr);

    // A last conversion that is not in the chain changes nothing.
    zfolddesign* stray = folddesign_new();
    fold_globals.last_designs = stray;
    foldmodel_drop_last_conversion(doc_);
    EXPECT_EQ(fold_globals.last_designs, stray);
    EXPECT_EQ(foldmodel_count_designs(doc_), 1);
    // The refused drop left the record with the test, which must free it. That nulls only the
    // local pointer, so the global is cleared separately on the next line.
    folddesign_free(&stray);
    fold_globals.last_designs = nullptr;
}

TEST_F(Fold3dTest, PooledRecordsComeBackWithTheirDefaults)
{
    zfolddesign* d = folddesign_new();
    // Values unlike the defaults, so a record reused without being reset would show up below.
    d->grain = 7;
    d->nfaces = 3;
    // Kept for its address alone, since the free nulls d.
    zfolddesign* keep = d;
    folddesign_free(&d);
    EXPECT_EQ(d, nullptr);
    d = folddesign_new();
    EXPECT_EQ(d, keep);   // from the free list
    EXPECT_EQ(d->base_face_number, -1);
    EXPECT_EQ(d->grain, 2);
    EXPECT_EQ(d->nfaces, 0);
    EXPECT_EQ(d->outside_colour.colour, 0xA9E6FEu);
    EXPECT_EQ(d->outside_colour.ambient, 0x0032454Cu);
    EXPECT_EQ(d->inside_colour.colour, 0xA9E6FEu);
    // The default frame is the identity: unit axes with the origin at zero.
    EXPECT_EQ(d->frame.X.x, 1);
    EXPECT_EQ(d->frame.Y.y, 1);
    EXPECT_EQ(d->frame.Z.z, 1);
    EXPECT_EQ(d->frame.T.x, 0);

    zfold* f = fold_new();
    // The name, the line item and the face's bend parameters are separate heap blocks that the
    // test never frees itself; freeing the design has to reach them through its fold and face.
    f->name = static_cast<char*>(std::malloc(8));
    f->bend_angle = 2;
    itemlist_append(&f->line_item, line_item(0, 0, 1, 0));
    zface* face = face_new();
    face->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
    d->folds = f;
    d->faces = face;
    folddesignlist_free(&d, 0);   // the fold and face go with it
    EXPECT_EQ(d, nullptr);
    zfold* again = fold_new();
    EXPECT_EQ(again->bend_angle, 0);
    EXPECT_EQ(again->name, nullptr);
    fold_free(&again);
    foldpools_purge();
    zgluearea* g = glue_area_new();
    itemlist_append(&g->outline, line_item(0, 0, 1, 0));
    glue_area_free(&g);
    EXPECT_EQ(g, nullptr);
}

TEST_F(Fold3dTest, ReleaseFreesTheDesignsAndKeepsAnotherCurrentModel)
{
    zfolddesign* d = add_design(0);
    face_append(face_new(), &d->faces);
    face_append(face_new(), &d->faces);
    zfold* f = fold_new();
    // The fold only refers to a face that the design's list already holds, so the release must
    // free that face once, not once per reference.
    f->face1 = d->faces;
    d->folds = f;
    zdoc_tag* other = fold3d_workspace_new();
    // Releasing a model that is not the current one must leave the current pointer alone;
    // releasing the current one clears it.
    current_foldmodel_set(other->fold);
    foldmodel_release(doc_);
    EXPECT_EQ(doc_->fold, nullptr);
    EXPECT_EQ(current_foldmodel_get(), other->fold);
    foldmodel_release(other);
    EXPECT_EQ(current_foldmodel_get(), nullptr);
    doc_free(other);
}

// The release takes the model's curve records with their members and
// entries (the leak check sees any left) and gives its solids, their parts
// and meshes back to their free lists.
TEST_F(Fold3dTest, ReleaseFreesCurveRecordsAndSolids)
{
    zdoc_tag* ws = fold3d_workspace_new();
    zfoldmodel* m = ws->fold;
    for (int c = 0; c < 2; ++c) {
        zfoldcurve* curve = static_cast<zfoldcurve*>(std::calloc(1, sizeof(zfoldcurve)));
        curve->next = m->curves;
        m->curves = curve;
        // Taken by reference, so the new member becomes the head stored in the curve's own slot.
        // Each member gets two entries, so freeing only the first would leak.
        for (zcurvemember*& list : curve->members) {
            list = static_cast<zcurvemember*>(std::calloc(1, sizeof(zcurvemember)));
            list->entries = static_cast<zcurveentry*>(std::calloc(1, sizeof(zcurveentry)));
            list->entries->next = static_cast<zcurveentry*>(std::calloc(1, sizeof(zcurveentry)));
        }
    }
    // A second pointer to the head curve, not another owner; it must be nulled with the list or it
    // would dangle.
    m->current_curve = m->curves;
    foldmodel_curves_release(ws);
    EXPECT_EQ(m->curves, nullptr);
    EXPECT_EQ(m->current_curve, nullptr);
    // A fresh curve with empty member lists, left for foldmodel_release to free on its own.
    m->curves = static_cast<zfoldcurve*>(std::calloc(1, sizeof(zfoldcurve)));

    // Counts are compared with these starting values, because solids from elsewhere may still be
    // live.
    const int solids = solids_live(), meshes = solidmeshes_live();
    for (int k = 0; k < 2; ++k) {
        zsolid* s = solid_new();
        s->next = m->objects;
        m->objects = s;
        // Must match the length of the point arrays allocated below.
        s->npoints = 2;
        s->points = static_cast<zcoord3*>(std::calloc(2, sizeof(zcoord3)));
        s->points2 = static_cast<zcoord3*>(std::calloc(2, sizeof(zcoord3)));
        s->buffer = std::malloc(16);
        s->parts = solidpart_new();
        s->parts->items = item_new_line_xy(0, 0, 1, 1);
        s->spoints = solidpoint_new();
        s->meshes = solidmesh_new();
        EXPECT_EQ(s->meshes->shared, 1);
        s->meshes->vertices = static_cast<float*>(std::calloc(12, sizeof(float)));
        s->meshes->quads = static_cast<int32_t*>(std::calloc(4, sizeof(int32_t)));
    }
    EXPECT_EQ(solids_live(), solids + 2);
    EXPECT_EQ(solidmeshes_live(), meshes + 2);
    foldmodel_release(ws);
    EXPECT_EQ(solids_live(), solids);
    EXPECT_EQ(solidmeshes_live(), meshes);
    doc_free(ws);
}
