// Tests of base faces and bends read from the fold variables: faces chosen
// by their listed folds, by a marker or by the one-fold rules, the base
// transform, hidden designs, mates of glue areas and the faces bent by the
// bend variables.

#include "kernel/fold3d/base_faces.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/textchain.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/var_access.h"

namespace {

class BaseFacesTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        flat_ = doc_new();
        flat_->unit = 1.0f;
        flat_->open = 1;
        flat_->in_use = 1;
        flat_->root = section_node_new("");
        sec_ = section_(flat_->root, "S", 100);
        doc_->fold->source_doc = flat_;
        doc_->fold->built = 1;
        current_doc_set(doc_);
    }
    void TearDown() override
    {
        fold_globals.last_designs = nullptr;
        doc_free(flat_);
        Fold3dTest::TearDown();
    }
    zitemtree* section_(zitemtree* parent, const char* name, int line, int cls = 0)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        return n;
    }
    void add_to(zitemtree* section, zitem* list)
    {
        int line = 100;
        while (list) {
            zitem* it = list;
            list = it->link;
            it->link = nullptr;
            it->line = static_cast<int16_t>(line);
            line += 100;
            itemtree_insert_item(flat_, &it, section);
        }
    }
    void records_define(const std::string& n)
    {
        for (size_t p = n.find('.'); p != std::string::npos; p = n.find('.', p + 1))
            var_define(flat_, n.substr(0, p + 1).c_str());
        msgcode_clear();
    }
    void real(const std::string& n, float v)
    {
        records_define(n);
        ASSERT_NE(var_set_real(flat_, n.c_str(), v), 0) << n;
    }
    void text(const std::string& n, const std::string& v)
    {
        records_define(n);
        ASSERT_NE(var_set_string(flat_, n.c_str(), v.c_str()), 0) << n;
    }
    // A design of faces w wide side by side from x = 0 (each 20 high) and a
    // fold between each pair, fold k named "(S,k.00)" and entered as fold
    // entry k of the fold variables.
    zfolddesign* strip(int faces, float w = 10)
    {
        zfolddesign* d = folddesign_new();
        d->design_no = 1;
        zface** fs = &d->faces;
        std::vector<zface*> made;
        for (int k = 0; k < faces; k++) {
            zface* f = face_new();
            section_build(doc_, rect(w * k, 0, w, 20), 0, &f->tree);
            section_item_list(f->tree, &f->outline);
            matrix3x4_identity(&f->frame);
            *fs = f;
            fs = &f->next;
            made.push_back(f);
        }
        zfold** ls = &d->folds;
        for (int k = 1; k < faces; k++) {
            zfold* f = fold_new();
            f->line_item = line_item(w * k, 0, w * k, 20, 2);
            f->face1 = made[static_cast<size_t>(k - 1)];
            f->face2 = made[static_cast<size_t>(k)];
            f->end1 = {w * k, 0};
            f->end2 = {w * k, 20};
            f->design = d;
            const std::string name = "(S," + std::to_string(k) + ".00)";
            f->name = static_cast<char*>(std::malloc(name.size() + 1));
            std::memcpy(f->name, name.c_str(), name.size() + 1);
            *ls = f;
            ls = &f->next;
            text("FOLDA.I" + std::to_string(k) + "$", name);
        }
        d->nfaces = static_cast<int16_t>(faces);
        d->nfolds = static_cast<int16_t>(faces - 1);
        foldmodel_design_append(doc_, d);
        return d;
    }
    static int position(const zfolddesign* d, const zface* face)
    {
        int k = 0;
        for (const zface* f = d->faces; f; f = f->next) {
            k++;
            if (f == face)
                return k;
        }
        return 0;
    }
    int32_t read(zface** out = nullptr)
    {
        zface* base = nullptr;
        const int32_t r = foldmodel_read_base_faces(doc_, &base);
        if (out)
            *out = base;
        return r;
    }

    zdoc_tag* flat_ = nullptr;
    zitemtree* sec_ = nullptr;
};

TEST_F(BaseFacesTest, ListedFoldsChooseTheFaceMostOfThemBound)
{
    // Faces 1 | 2 | 3 | 4: folds 1 and 2 bound face 2, folds 2 and 3 face 3;
    // "1 2 3" needs two hits and the first face with two wins.
    zfolddesign* d = strip(4);
    text("FOLDA.BASEF$", "1 2 3");
    zface* out = nullptr;
    EXPECT_EQ(read(&out), 1);
    EXPECT_EQ(position(d, d->base_face), 2);
    EXPECT_EQ(out, d->base_face);
    // Unknown tokens and tokens of 20 characters name nothing; no face is
    // chosen then and the base face stays.
    text("FOLDA.BASEF$", "9 12345678901234567890");
    EXPECT_EQ(read(&out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(position(d, d->base_face), 2);
}

// Faces 1 | 2 | 3 | 4 with folds 1 (1|2), 2 (2|3), 3 (3|4). "2 3": need 2,
// face 3 alone has two hits. "3": need 1, faces 3 and 4 have one hit each,
// face 4 wins by fewer other folds (0 against 1). "1 3": need 2, no face has
// two hits, so no choice and the base face set before stays; an empty list
// names no fold and, with no marker and four faces, leaves it too.
TEST_F(BaseFacesTest, ListedFoldsNeedHitsAndFewerOtherFolds)
{
    zfolddesign* d = strip(4);
    const struct {
        const char* list;
        int want;
    } cases[] = {{"2 3", 3}, {"3", 4}, {"1 3", 4}, {"2\t3", 3}, {"", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        text("FOLDA.BASEF$", c.list);
        read();
        EXPECT_EQ(position(d, d->base_face), c.want);
    }
}

TEST_F(BaseFacesTest, OneFoldDesignsTakeTheFaceTheLabelAndBasefnName)
{
    // BASEFN 2 with no label line: the second face. A label line lying on the
    // first face's outline keeps that; one lying off it turns the choice.
    zfolddesign* d = strip(2);
    bool off = true;
    EXPECT_FALSE(base_face_second_by_label(flat_, d, "FOLDA.", &off));
    EXPECT_FALSE(off);
    real("FOLDA.BASEFN", 2);
    EXPECT_TRUE(base_face_second_by_label(flat_, d, "FOLDA.", &off));
    read();
    EXPECT_EQ(position(d, d->base_face), 2);

    add_to(sec_, rect(0, 0, 10, 20));   // lines 100..400: the first face's sides
    add_to(section_(flat_->root, "FAR", 200), rect(100, 100, 5, 5));
    text("FOLDA.LI1$", "(S,1.00)");
    EXPECT_TRUE(base_face_second_by_label(flat_, d, "FOLDA.", &off));
    EXPECT_FALSE(off);
    text("FOLDA.LI1$", "(FAR,1.00)");
    EXPECT_FALSE(base_face_second_by_label(flat_, d, "FOLDA.", &off));
    EXPECT_TRUE(off);
    read();
    EXPECT_EQ(position(d, d->base_face), 1);
}

TEST_F(BaseFacesTest, LargestMarkerNamesTheBaseFaceWithoutAList)
{
    // Two markers (class 908 with an "L" part): the larger lies on face 3.
    zfolddesign* d = strip(3, 30);
    zitemtree* small = section_(flat_->root, "P1", 300, 908);
    add_to(section_(small, "L", 100), rect(5, 5, 4, 4));
    zitemtree* large = section_(flat_->root, "P2", 400, 908);
    add_to(section_(large, "L1", 100), rect(65, 2, 20, 16));
    // A part named otherwise, or outside a marker, counts for nothing.
    add_to(section_(section_(flat_->root, "P3", 500, 908), "T1", 100), rect(31, 1, 28, 18));
    add_to(section_(section_(flat_->root, "Q", 600, 0), "L", 100), rect(31, 1, 28, 18));
    EXPECT_EQ(folddesign_base_face_from_marker(flat_, d), d->faces->next->next);
    zface* out = nullptr;
    read(&out);
    EXPECT_EQ(position(d, d->base_face), 3);
    EXPECT_EQ(out, d->base_face);
    // A listed fold wins over the marker.
    text("FOLDA.BASEF$", "1");
    real("FOLDA.NFOLDS", 2);
    read(&out);
    EXPECT_EQ(position(d, d->base_face), 1);
}

TEST_F(BaseFacesTest, BaseTransformNeedsX1AndDesignsAreNeverAllHidden)
{
    zfolddesign* d = strip(2);
    fold_globals.frames_restore_pending = 0;
    real("FOLDA.BS1.SHIFTZ", 7);
    EXPECT_FALSE(read_3d_transform_vars(flat_, "FOLDA.BS", 1, d));
    EXPECT_FLOAT_EQ(d->frame.T.z, 0.0f);
    EXPECT_EQ(fold_globals.frames_restore_pending, 0);
    real("FOLDA.BS1.X1", 1);
    EXPECT_TRUE(read_3d_transform_vars(flat_, "FOLDA.BS", 1, d));
    EXPECT_FLOAT_EQ(d->frame.T.z, 7.0f);
    // A transform read leaves word for the next base-face change to take
    // the base frames from the designs.
    EXPECT_EQ(fold_globals.frames_restore_pending, 1);
    fold_globals.frames_restore_pending = 0;

    real("FOLDA.INVIS", 1);
    read();
    EXPECT_EQ(d->invisible, 0);
}


// A one-fold design listing its fold: BASEFR above 0 gives the fold's
// second face one hit more (2 against 1), so it is the face handed out;
// BASEFR 0 gives the first face the extra hit. The base face itself is the
// first face either way (BASEFN missing). With BASEFN 1 the face holding
// the LI1 line is kept: the line at x = -10 lies 10 from the first face,
// so the second face is the base face, until SIDE -1 mirrors the line onto
// the first face's side at x = 10. A label without a comma names no line.
TEST_F(BaseFacesTest, BasefrHandsOutAFaceAndSideMirrorsTheLabelLine)
{
    zfolddesign* d = strip(2);
    text("FOLDA.BASEF$", "1");
    real("FOLDA.BASEFR", 1);
    zface* out = nullptr;
    EXPECT_EQ(read(&out), 1);
    EXPECT_EQ(position(d, out), 2);
    EXPECT_EQ(position(d, d->base_face), 1);
    real("FOLDA.BASEFR", 0);
    read(&out);
    EXPECT_EQ(position(d, out), 1);
    EXPECT_EQ(position(d, d->base_face), 1);

    real("FOLDA.BASEFN", 1);
    add_to(section_(flat_->root, "M", 200), line_item(-10, 0, -10, 20, 1));
    text("FOLDA.LI1$", "(M,1.00)");
    read();
    EXPECT_EQ(position(d, d->base_face), 2);
    real("SIDE", -1);
    read();
    EXPECT_EQ(position(d, d->base_face), 1);
    real("SIDE", 1);
    text("FOLDA.LI1$", "(M 1.00)");
    read();
    EXPECT_EQ(position(d, d->base_face), 1);
}

// Once a design of the chain has a label design number, only such designs
// read their BASEF, NFOLDS, ECRUSH and base transform; the closing text is
// read for every design. The answer is 2 when the last design moves by its
// base transform only, else 0 here (the labelled design has neither BASEF
// nor NFOLDS).
TEST_F(BaseFacesTest, OnlyLabelledDesignsReadTheirVariables)
{
    zfolddesign* d1 = strip(2);
    zfolddesign* d2 = strip(2);
    d2->design_no = 2;
    d2->label_design_no = 2;
    real("FOLDA.NFOLDS", 1);
    real("FOLDA.ECRUSH", 1);
    real("FOLDA.BS1.X1", 5);
    real("FOLDA.D2.ECRUSH", 1);
    text("FOLDA.CLOS$", "C1");
    fold_globals.frames_restore_pending = 0;
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(d1->edge_crush, 0);
    EXPECT_EQ(d2->edge_crush, 1);
    EXPECT_NE(d1->frame.X.x, 5.0f);
    EXPECT_EQ(fold_globals.frames_restore_pending, 0);
    ASSERT_NE(d1->closing_text, nullptr);
    EXPECT_STREQ(d1->closing_text, "C1");
    EXPECT_EQ(d2->closing_text, nullptr);
    d2->use_base_transform = 1;
    EXPECT_EQ(read(), 2);
    d2->label_design_no = 0;   // now every design reads its variables
    d2->use_base_transform = 0;
    EXPECT_EQ(read(), 1);
    EXPECT_EQ(d1->edge_crush, 1);
    EXPECT_FLOAT_EQ(d1->frame.X.x, 5.0f);
    fold_globals.frames_restore_pending = 0;
}
TEST_F(BaseFacesTest, MateTextsMarkTheGlueAreasTheyName)
{
    zfolddesign* d = strip(2);
    for (const char* label : {"G1", "G2"}) {
        zgluearea* g = glue_area_new();
        zitem* t = nullptr;
        item_new(&t, TPLOTTEXT);
        textblk_set(&item_as_text(t)->text, label, static_cast<int32_t>(std::strlen(label)));
        g->labels = t;
        g->next = d->glue_areas;
        d->glue_areas = g;
    }
    real("FOLDA.NMATE", 1);
    text("FOLDA.MI1$", "G2");
    read();
    for (zgluearea* g = d->glue_areas; g; g = g->next) {
        int32_t len = 0;
        char buf[8] = {};
        textblk_get_len(item_as_text(g->labels)->text, buf, &len);
        EXPECT_EQ(g->mated, std::string(buf, static_cast<size_t>(len)) == "G2" ? 1 : 0) << buf;
    }
}

TEST_F(BaseFacesTest, BendsTakeTheFaceTheirTextNames)
{
    // One fold: "1F" bends the first face, anything else the second.
    zfolddesign* d = strip(2);
    text("FOLDA.BE1$", "1F");
    real("FOLDA.BE1A", 1.25f);
    real("FOLDA.BE1D", 3);
    fold_read_bends(doc_, flat_, d, d);
    ASSERT_NE(d->faces->bend_params, nullptr);
    EXPECT_FLOAT_EQ(d->faces->bend_params[2], 1.25f);
    EXPECT_FLOAT_EQ(d->faces->bend_params[0], 3.0f);
    EXPECT_FLOAT_EQ(d->faces->bend_params[3], 3.14159265f);
    EXPECT_EQ(d->faces->next->bend_params, nullptr);
    text("FOLDA.BE1$", "1");
    fold_read_bends(doc_, flat_, d, d);
    ASSERT_NE(d->faces->next->bend_params, nullptr);
}

TEST_F(BaseFacesTest, BendsOfSeveralFoldsTakeTheFirstFaceAllListedFoldsTouch)
{
    // Faces 1 | 2 | 3: folds 1 and 2 both touch face 2 only. A second bend
    // of the same folds finds that face taken; a bend naming no fold of the
    // design bends nothing.
    zfolddesign* d = strip(3);
    text("FOLDA.BE1$", "1 2");
    real("FOLDA.BE1A", 2.0f);
    text("FOLDA.BE2$", "2 1");
    real("FOLDA.BE2A", 1.0f);
    text("FOLDA.BE3$", "9");
    real("FOLDA.BE3A", 0.5f);
    fold_read_bends(doc_, flat_, d, d);
    EXPECT_EQ(d->faces->bend_params, nullptr);
    ASSERT_NE(d->faces->next->bend_params, nullptr);
    EXPECT_FLOAT_EQ(d->faces->next->bend_params[2], 2.0f);
    EXPECT_FLOAT_EQ(d->faces->next->bend_params[4], 3.14159265f);
    EXPECT_EQ(d->faces->next->next->bend_params, nullptr);
}

// Two designs given: the variables are those of the design numbered by
// their distance in the chain plus 1 (first and third: design 3), and the
// bend, the later values B, C and E and the locked states go to the
// second design given. The bend stops at the first n without its text.
TEST_F(BaseFacesTest, BendsOfTwoDesignsReadTheFamilyOfTheirDistance)
{
    zfolddesign* d1 = strip(2);
    strip(2);
    zfolddesign* d3 = strip(2);
    real("FOLDA.IGNCON", 1);
    text("FOLDA.D3.BE1$", "2");
    real("FOLDA.D3.BE1A", 2.5f);
    real("FOLDA.D3.BE1B", 1.5f);
    real("FOLDA.D3.BE1E", 4.0f);
    real("FOLDA.D3.BE2A", 0.5f);   // no text: the bends end here
    text("FOLDA.D3.BE3$", "1F");
    real("FOLDA.D3.BE3A", 0.25f);
    fold_read_bends(doc_, flat_, d1, d3);
    EXPECT_EQ(d1->states_locked, 0);
    EXPECT_EQ(d3->states_locked, 1);
    EXPECT_EQ(d1->faces->next->bend_params, nullptr);
    EXPECT_EQ(d3->faces->bend_params, nullptr);
    const float* bp = d3->faces->next->bend_params;
    ASSERT_NE(bp, nullptr);
    const float want[5] = {0, 4.0f, 2.5f, 1.5f, 3.14159265f};
    for (int i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(bp[i], want[i]) << i;
}

// Without base transforms, a design of one face drawn along the lines of a
// much larger design (a piece of it: 40 of its 60 along them) loses its base
// face; drawn apart from it, it keeps it.
TEST_F(BaseFacesTest, OneFaceDesignLyingAlongAnotherLosesItsBaseFace)
{
    for (float x : {0.0f, 200.0f}) {
        SCOPED_TRACE(x);
        zfolddesign* big = strip(4, 30);   // 120 x 20, first face 0..30
        zfolddesign* small = folddesign_new();
        zface* f = face_new();
        section_build(doc_, rect(x, 0, 10, 20), 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        small->faces = f;
        small->nfaces = 1;
        foldmodel_design_append(doc_, small);
        section_build(doc_, rect(0, 0, 120, 20), 0, &big->section);
        section_build(doc_, rect(x, 0, 10, 20), 0, &small->section);
        big->base_face = big->faces;
        small->base_face = f;
        folddesigns_default_base_faces(0, doc_->fold->designs);
        EXPECT_EQ(small->base_face, x == 0 ? nullptr : f);
        EXPECT_EQ(big->base_face, big->faces);
        for (zfolddesign* d : {big, small})
            itemtree_free(&d->section);
        for (zfolddesign* d : {big, small}) {
            foldmodel_design_detach(doc_, d);
            folddesign_build_release(&d);
        }
    }
}

TEST_F(BaseFacesTest, TearAwayPiecesShowWhenTheirWholeDesignHidesAndOneOfThemShows)
{
    // A whole design of set 1 cut into two pieces, and an unrelated design.
    zfolddesign* whole = folddesign_new();
    whole->tear_set = 1;
    whole->piece_count = 2;
    foldmodel_design_append(doc_, whole);
    zfolddesign* piece[2];
    for (int i = 0; i < 2; i++) {
        piece[i] = folddesign_new();
        piece[i]->tear_set = 1;
        piece[i]->piece_index = static_cast<int16_t>(i + 1);
        foldmodel_design_append(doc_, piece[i]);
    }
    zfolddesign* other = folddesign_new();
    foldmodel_design_append(doc_, other);

    // The whole design shown: its pieces hide.
    fold_build_hooks.tear_away_visibility(doc_);
    EXPECT_EQ(piece[0]->invisible, 1);
    EXPECT_EQ(piece[1]->invisible, 1);
    // Hidden with no piece shown: the pieces stay hidden, the whole design
    // keeps its flag.
    whole->invisible = 1;
    fold_build_hooks.tear_away_visibility(doc_);
    EXPECT_EQ(whole->invisible, 1);
    EXPECT_EQ(piece[0]->invisible, 1);
    EXPECT_EQ(piece[1]->invisible, 1);
    // One piece shown: all pieces show.
    piece[1]->invisible = 0;
    fold_build_hooks.tear_away_visibility(doc_);
    EXPECT_EQ(piece[0]->invisible, 0);
    EXPECT_EQ(piece[1]->invisible, 0);
    EXPECT_EQ(whole->invisible, 1);
    EXPECT_EQ(other->invisible, 0);
}

}  // namespace
