// Tests of the fold parts of a 3D workspace's file: a model saved, opened and
// saved again gives the same bytes; the designs a fold-save mode keeps; the
// format its face numbers ask for; the writer versions of older files; and
// the refusals of the save and the damaged counts of the restore.

#include "kernel/fold3d/fold_parts.h"

#include <cmath>
#include <cstring>

#include "kernel/files/open_file.h"
#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

class FoldPartsTest : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }

    void SetUp() override
    {
        WsIoTest::SetUp();
        doc_->kind = DOC_MANUFACTURING;
        fold3d_sections_create(doc_, true);
        model_ = foldmodel_new(doc_);
    }

    // A design with n faces (the first its base face), folds between
    // neighbouring faces, the given thickness and the given source.
    zfolddesign* design(int nfaces, float caliper, zfoldsource* source = nullptr, bool base = false)
    {
        zfolddesign* d = folddesign_new();
        d->caliper = caliper;
        d->liner_caliper = caliper / 4;
        for (int i = 0; i < nfaces; ++i) {
            zface* f = face_new();
            f->id = i + 1;
            face_append(f, &d->faces);
        }
        if (!source) {
            d->base_face = d->faces;
            d->base_face_number = d->faces ? 1 : -1;
            if (d->faces) d->faces->frame.T = {1, 2, 3};
        }
        for (int i = 1; i < nfaces; ++i) {
            zfold* f = fold_new();
            f->end1 = {10.0f * i, 0};
            f->end2 = {10.0f * i, 20};
            f->bend_angle = 1.5f;
            f->face1 = folddesign_face_at(d, i);
            f->face2 = folddesign_face_at(d, i + 1);
            f->order = static_cast<int16_t>(i);
            fold_append(f, &d->folds);
        }
        zdesignstore* st = folddesign_store(d);
        st->source = source;
        st->is_base = base;
        foldmodel_design_append(doc_, d);
        return d;
    }

    // A source with face records numbered as given; the first carries texture
    // pairs and the last a point set.
    zfoldsource* source(const std::vector<int>& numbers, const char* name = "BOX")
    {
        zfoldsource* s = foldsource_append(model_);
        s->word1 = 7;
        s->word2 = 9;
        std::strcpy(s->name, name);
        s->frame.X = {1, 0, 0};
        s->frame.Y = {0, 1, 0};
        s->frame.Z = {0, 0, 1};
        s->frame.T = {5, 6, 7};
        for (size_t k = 0; k < numbers.size(); ++k) {
            zfacerec* f = facerec_append(s);
            f->face_number = static_cast<uint16_t>(numbers[k]);
            f->npoints = 3;
            f->points = static_cast<zcoord3*>(std::calloc(3, sizeof(zcoord3)));
            for (int i = 0; i < 3; ++i) f->points[i] = {float(i), float(k), 0.5f};
            if (k == 0) {
                f->pairs = static_cast<float*>(std::calloc(6, sizeof(float)));
                for (int i = 0; i < 6; ++i) f->pairs[i] = 0.25f * float(i);
            }
            f->nindex = 3;
            f->index = static_cast<uint32_t*>(std::calloc(3, sizeof(uint32_t)));
            for (int i = 0; i < 3; ++i) f->index[i] = static_cast<uint32_t>(i);
            f->npolys = 1;
            f->polys = static_cast<uint32_t*>(std::calloc(2, sizeof(uint32_t)));
            f->polys[1] = 3;
            f->link = {{1, 2, 3, 4}, {11, 12, 13, 14}};
            f->values[0] = 0.75f;
            if (k + 1 == numbers.size()) {
                f->nset = 2;
                f->set = static_cast<zcoord3*>(std::calloc(2, sizeof(zcoord3)));
                f->set[0] = {1, 1, 1};
                f->set[1] = {2, 2, 2};
            }
        }
        s->nedges = 1;
        s->edges = static_cast<zedgerec*>(std::calloc(1, sizeof(zedgerec)));
        s->edges[0] = {3, {1, 2, 3, 4, 5}};
        return s;
    }

    void save(int fold_mode = 1, int save_mode = 0)
    {
        std::remove(path("MAIN.KVD").c_str());
        workspace_save(doc_, 0, false, fold_mode, save_mode, nullptr, nullptr, nullptr, false);
    }

    // A new document opened from the file; status receives the restore's status.
    zdoc_tag* open(const std::string& name = "MAIN.KVD", int* status = nullptr)
    {
        zdoc_tag* d = new_doc("");
        itemtree_free(&d->root);
        d->open = 0;
        current_doc_set(d);
        static int ignored;
        zrestorereq req;
        req.status = status ? status : &ignored;
        file_open_by_name(d, name.c_str(), req);
        current_doc_set(doc_);
        return d;
    }

    // The file offsets of a part of the main part table.
    static std::pair<size_t, size_t> part_range(const std::vector<uint8_t>& b, int kind)
    {
        int32_t table = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
        for (int32_t at = table - 1024; at + 10 <= static_cast<int32_t>(b.size()); at += 10) {
            const uint8_t* e = &b[static_cast<size_t>(at)];
            int k = (e[0] << 8) | e[1];
            if (k < 1 || k > 36) break;
            if (k == kind)
                return {static_cast<size_t>(ws_get32(e + 2) - 1024), static_cast<size_t>(ws_get32(e + 6) - 1024)};
        }
        return {0, 0};
    }

    static int design_count(zdoc_tag* d)
    {
        int n = 0;
        for (zfolddesign* f = d->fold ? d->fold->designs : nullptr; f; f = f->next) n++;
        return n;
    }

    zfoldmodel* model_ = nullptr;
};

zgluearea* glue(zfolddesign* d, const char* name, int lines)
{
    zgluearea* g = glue_area_new();
    g->design = d;
    g->face = folddesign_face_at(d, 2);
    g->kind = 1;
    g->side = 2;
    g->stored_value = 77;
    g->interior_point = {3, 4};
    std::strcpy(g->name, name);
    for (int i = 0; i < lines; ++i) {
        zitem** slot = &g->outline;
        while (*slot) slot = &(*slot)->link;
        *slot = item_new_line_xy(float(i), 0, float(i + 1), 0);
    }
    return g;
}

// Every kind of record the fold parts carry, saved, opened and saved again:
// the same bytes, and the values come back where the model keeps them.
TEST_F(FoldPartsTest, AModelSavedAndOpenedSavesTheSameBytes)
{
    zfoldsource* s = source({1, 2});
    zfolddesign* d1 = design(3, 2.0f);
    design(0, 1.0f, s, true);
    zfolddesign* d3 = design(2, 0.5f);
    zdesignstore* st = folddesign_store(d1);
    std::strcpy(st->names[0], "KRAFT");
    st->counts[0] = 1;
    st->counts[1] = 1;
    st->layers = static_cast<zboardlayer*>(std::calloc(2, sizeof(zboardlayer)));
    st->layers_b = static_cast<zboardlayer*>(std::calloc(1, sizeof(zboardlayer)));
    st->layers[0] = {0.3f, 0, 4, "LINER"};
    st->layers[1] = {0.2f, 0, 1, "FLUTE"};
    st->layers_b[0] = {0.1f, 0.9f, 0, "B"};
    st->link1 = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    st->value105 = 40000;
    st->has116 = 1;
    st->value116 = 2;
    d1->outline = item_new_line_xy(0, 0, 30, 0);
    d1->outline->link = item_new_line_xy(30, 0, 30, 20);
    st->real108 = 0.5f;
    st->flag114 = 1;
    st->word111 = 3;
    st->w113[1] = 4;
    folddesign_store(d3)->r113 = 2.5f;
    zwspairrec* pr = wspairrec_new();
    pr->first = 1;
    pr->second = 3;
    model_->pairs = pr;
    zfoldbase* b = static_cast<zfoldbase*>(std::calloc(1, sizeof(zfoldbase)));
    b->v[13] = 9;
    b->word = 2;
    std::strcpy(b->name, "BASE1");
    b->placed = 1;
    b->place[2] = 4;
    model_->bases = b;
    for (int i = 0; i < 6; ++i) model_->view[i] = float(i);
    struct { int tag, design, index; bool has; float v0; } recs[] = {
        {101, 1, 1, true, 1.25f}, {112, 1, 1, true, 0.5f}, {101, 1, 2, false, 0}, {102, 3, 0, true, 0},
        {107, 1, 1, true, 0.1f}, {119, 3, 1, true, 0.2f}, {115, 1, 2, true, 0.3f}};
    for (auto& r : recs) {
        zwsfoldrec* p = posrec_append(&model_->pos1, &model_->npos1, &model_->cap1);
        *p = {static_cast<uint8_t>(r.tag), static_cast<uint8_t>(r.has), static_cast<uint16_t>(r.index), r.design, 0, {r.v0, 1, 2, 3}, nullptr};
    }
    zwsfoldrec* p2 = posrec_append(&model_->pos2, &model_->npos2, &model_->cap2);
    *p2 = {110, 1, 2, 3, 5, {1, 2, 3, 4}, nullptr};
    foldmodel_glue_append(model_, glue(d1, "FLAP", 2));
    foldmodel_glue_append(model_, glue(d3, "SIDE", 1));

    save();
    ASSERT_EQ(code(), "      ");
    const auto first = read_bytes(path("MAIN.KVD"));
    int status = 0;
    zdoc_tag* back = open("MAIN.KVD", &status);
    ASSERT_EQ(code(), "      ");
    ASSERT_NE(back->fold, nullptr);
    zfoldmodel* m = back->fold;
    ASSERT_EQ(design_count(back), 3);
    zfolddesign* r1 = m->designs;
    EXPECT_EQ(r1->caliper, 2.0f);
    EXPECT_EQ(r1->liner_caliper, 0.5f);
    EXPECT_EQ(r1->nfaces, 3);
    EXPECT_EQ(r1->nfolds, 2);
    EXPECT_EQ(r1->base_face_number, 1);
    EXPECT_EQ(r1->base_face->frame.T.y, 2.0f);
    EXPECT_EQ(r1->folds->next->face2, folddesign_face_at(r1, 3));
    EXPECT_STREQ(r1->store->layers_b[0].name, "B");
    EXPECT_EQ(r1->store->layers_b[0].value2, 0.9f);
    EXPECT_EQ(r1->store->value105, 40000u);
    int outline = 0;
    for (zitem* l = r1->outline; l; l = l->link) outline++;
    EXPECT_EQ(outline, 2);
    EXPECT_EQ(r1->next->store->source, m->sources);
    ASSERT_NE(m->sources, nullptr);
    EXPECT_EQ(m->sources->faces->pairs[5], 1.25f);
    EXPECT_EQ(m->sources->faces->next->nset, 2);
    EXPECT_EQ(m->sources->frame.T.z, 7.0f);
    EXPECT_STREQ(m->bases->name, "BASE1");
    EXPECT_EQ(m->view[5], 5.0f);
    ASSERT_EQ(m->npos1, 7);
    EXPECT_FLOAT_EQ(m->pos1[2].v[0], 3.14159265f);   // no angle: the flat angle
    ASSERT_EQ(m->nglue, 2);
    EXPECT_EQ(m->glue[0]->face, folddesign_face_at(r1, 2));
    EXPECT_STREQ(m->glue[1]->name, "SIDE");

    // Saved again from what was read: the same bytes.
    std::strcpy(back->name, "MAIN.KVD");
    current_doc_set(back);
    std::remove(path("MAIN.KVD").c_str());
    workspace_save(back, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
    current_doc_set(doc_);
    ASSERT_EQ(code(), "      ");
    const auto second = read_bytes(path("MAIN.KVD"));
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(second[i], first[i]) << "at byte " << i;
}

// Fold-save mode 2 keeps only the base designs and counts them; mode 1 keeps
// every design in the order of the chain.
TEST_F(FoldPartsTest, FoldSaveModesChooseTheDesignsWritten)
{
    zfoldsource* s = source({});
    design(2, 1.0f, s);
    design(2, 2.0f, s, true);
    design(2, 3.0f, s);
    struct { int mode; int designs; float first; int nbases; } cases[] = {{2, 1, 2.0f, 1}, {1, 3, 1.0f, -1}};
    for (auto& c : cases) {
        var_delete(doc_, "FOLD.NBASES");
        save(c.mode);
        ASSERT_EQ(code(), "      ") << c.mode;
        // Only mode 1 renames the temporary file over the target.
        if (c.mode != 1) {
            ASSERT_EQ(std::system(("mv " + dir_ + "/*SAVE* " + path("MAIN.KVD")).c_str()), 0);
        }
        zdoc_tag* back = open();
        ASSERT_EQ(design_count(back), c.designs) << c.mode;
        EXPECT_EQ(back->fold->designs->caliper, c.first);
        int32_t n = -1;
        if (c.nbases > 0) {
            EXPECT_EQ(var_get_int(back, "FOLD.NBASES", &n), 1);
            EXPECT_EQ(n, c.nbases);
            EXPECT_EQ(var_get_int(back, "FOLDA.NBASES", &n), 1);
            EXPECT_EQ(n, 3);
        }
    }
}

// Face records numbered out of sequence need format 1100.
TEST_F(FoldPartsTest, FaceNumbersOutOfSequenceGiveFormat1100)
{
    struct { std::vector<int> numbers; int format; } cases[] = {{{1, 3}, 1100}, {{1, 2}, 1009}, {{0, 1, 0, 2}, 1009}};
    for (auto& c : cases) {
        foldmodel_stored_release(model_);
        folddesignlist_free(&model_->designs, 0);
        design(1, 1.0f, source(c.numbers));
        save();
        ASSERT_EQ(code(), "      ");
        EXPECT_EQ(ws_get16(&read_bytes(path("MAIN.KVD"))[12]), c.format);
    }
}

// A file of writer version 10350 has no header counts of designs: its
// designs run to the part's end, each with half its thickness as second.
TEST_F(FoldPartsTest, AnOlderWriterVersionHalvesTheSecondThickness)
{
    design(2, 3.0f);
    design(2, 5.0f);
    save(1, 5);
    ASSERT_EQ(code(), "      ");
    auto b = read_bytes(path("MAIN.KVD"));
    b[10] = 10350 >> 8;
    b[11] = 10350 & 0xff;
    write_bytes(path("OLD.KVD"), b);
    zdoc_tag* back = open("OLD.KVD");
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(design_count(back), 2);
    EXPECT_EQ(back->fold->designs->next->liner_caliper, 2.5f);
}

// The view values come back from the fold model's trailer; a file of a
// writer before 10360 has none, and its view values are empty (minima 1e11,
// maxima -1e11).
TEST_F(FoldPartsTest, ViewValuesComeFromTheTrailerOrAreEmpty)
{
    design(2, 3.0f);
    for (int i = 0; i < 6; ++i) model_->view[i] = float(i + 1);
    save();
    ASSERT_EQ(code(), "      ");
    zdoc_tag* back = open();
    ASSERT_EQ(code(), "      ");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back->fold->view[i], float(i + 1)) << i;
    save(1, 5);
    ASSERT_EQ(code(), "      ");
    auto b = read_bytes(path("MAIN.KVD"));
    b[10] = 10350 >> 8;
    b[11] = 10350 & 0xff;
    write_bytes(path("OLD.KVD"), b);
    back = open("OLD.KVD");
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(design_count(back), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->fold->view[i], 1e11f) << i;
        EXPECT_EQ(back->fold->view[i + 3], -1e11f) << i;
    }
}

// An unknown tag of the positions part is passed over with its length.
TEST_F(FoldPartsTest, AnUnknownPositionRecordIsPassedOver)
{
    design(2, 1.0f);
    zfoldbase* b = static_cast<zfoldbase*>(std::calloc(1, sizeof(zfoldbase)));
    std::strcpy(b->name, "ABCDE");
    model_->bases = b;
    zwsfoldrec* p = posrec_append(&model_->pos1, &model_->npos1, &model_->cap1);
    *p = {107, 1, 1, 1, 0, {0.5f}, nullptr};
    save();
    ASSERT_EQ(code(), "      ");
    auto bytes = read_bytes(path("MAIN.KVD"));
    auto pos = part_range(bytes, WSPART_FOLD_POS);
    ASSERT_EQ(bytes[pos.first], 100);
    ASSERT_EQ(bytes[pos.first + 1], 5);
    bytes[pos.first] = 120;
    write_bytes(path("TAG.KVD"), bytes);
    zdoc_tag* back = open("TAG.KVD");
    ASSERT_EQ(code(), "      ");
    EXPECT_STREQ(back->fold->bases->name, "");
    ASSERT_EQ(back->fold->npos1, 1);
    EXPECT_EQ(back->fold->pos1[0].v[0], 0.5f);
}

// The glue list grows by 100 entries at a time.
TEST_F(FoldPartsTest, GlueAreasReadBackGrowTheirListInStepsOf100)
{
    zfolddesign* d = design(2, 1.0f);
    for (int i = 0; i < 150; ++i) foldmodel_glue_append(model_, glue(d, "G", 1));
    save();
    ASSERT_EQ(code(), "      ");
    zdoc_tag* back = open();
    EXPECT_EQ(back->fold->nglue, 150);
    EXPECT_EQ(back->fold->capglue, 200);
}

// Counts that the part cannot hold, and a newer sub-version, stop the
// restore with its code and status 20.
TEST_F(FoldPartsTest, DamagedCountsAndNewerVersionsAreRefused)
{
    design(0, 1.0f, source({1}, ""), true);
    save();
    ASSERT_EQ(code(), "      ");
    const auto good = read_bytes(path("MAIN.KVD"));
    const size_t part = part_range(good, WSPART_FOLD4).first;
    // Header 12 bytes, a source of 11 bytes without a name, then the face record.
    const size_t face = part + 12 + 11;
    ASSERT_EQ(ws_get32(&good[face]), 3u);
    struct { const char* what; size_t at; uint32_t value; int width; const char* code; } cases[] = {
        {"points above the limit", face, 200000000u, 4, "CICODE"},
        {"points beyond the part", face, 1000000u, 4, "CICODE"},
        {"indexes beyond the part", face + 4, 5000000u, 4, "CICODE"},
        {"designs beyond the part", part + 4, 70000u, 4, "CICODE"},
        {"sources beyond the part", part, 900u, 2, "CICODE"},
        {"face records beyond the part", part + 16, 65537u, 4, "CICODE"},
        {"a newer sub-version", part + 10, 2u, 2, "UWSPCE"},
    };
    for (auto& c : cases) {
        auto b = good;
        if (c.width == 4)
            ws_put32(&b[c.at], c.value);
        else
            ws_put16(&b[c.at], c.value);
        write_bytes(path("BAD.KVD"), b);
        int status = 0;
        open("BAD.KVD", &status);
        EXPECT_EQ(code(), c.code) << c.what;
        EXPECT_EQ(status, 20) << c.what;
        msgcode_clear();
    }
    // A negative stored count of face records is taken modulo 65,536:
    // -65,535 reads the one record there is.
    auto b = good;
    ws_put32(&b[part + 16], static_cast<uint32_t>(-65535));
    write_bytes(path("NEG.KVD"), b);
    zdoc_tag* back = open("NEG.KVD");
    ASSERT_EQ(code(), "      ");
    ASSERT_NE(back->fold->sources, nullptr);
    EXPECT_EQ(back->fold->sources->nfaces, 1);
}

// A design's face count beyond its 16-bit signed field is a damaged part:
// the faces are made from the count alone, so nothing else bounds it.
TEST_F(FoldPartsTest, AFaceCountBeyondItsFieldIsRefused)
{
    design(2, 1.0f);
    save();
    ASSERT_EQ(code(), "      ");
    auto b = read_bytes(path("MAIN.KVD"));
    // Header 12 bytes; the design's faces after two thicknesses, two bytes
    // and its base face.
    const size_t faces = part_range(b, WSPART_FOLD4).first + 12 + 12;
    ASSERT_EQ(ws_get16(&b[faces]), 2u);
    ws_put16(&b[faces], 40000);
    write_bytes(path("BAD.KVD"), b);
    int status = 0;
    open("BAD.KVD", &status);
    EXPECT_EQ(code(), "CICODE");
    EXPECT_EQ(status, 20);
}

// The file's limits stop the save before the file is made: the old file stays.
TEST_F(FoldPartsTest, ASaveBeyondTheFileLimitsKeepsTheOldFile)
{
    struct { const char* what; const char* code; } cases[] = {{"a 21st pair", "UILSPA"}, {"a layer name of 256 bytes", "UITBUF"}};
    for (auto& c : cases) {
        foldmodel_stored_release(model_);
        folddesignlist_free(&model_->designs, 0);
        int fold_mode = 1;
        if (std::strcmp(c.code, "UILSPA") == 0) {
            fold_mode = 2;
            for (int i = 0; i < 21; ++i) {
                zfoldsource* s = source({});
                design(1, 1.0f, s);
                design(1, 1.0f, s, true);
            }
        } else {
            zdesignstore* st = folddesign_store(design(1, 1.0f));
            st->counts[0] = 1;
            st->layers = static_cast<zboardlayer*>(std::calloc(1, sizeof(zboardlayer)));
            std::memset(st->layers[0].name, 'L', 255);
            st->layers[0].name[255] = '\0';
            // 255 bytes fit the length byte; one more does not.
        }
        write_bytes(path("MAIN.KVD"), {'o', 'l', 'd'});
        if (std::strcmp(c.code, "UITBUF") == 0) {
            workspace_save(doc_, 0, false, fold_mode, 0, nullptr, nullptr, nullptr, false);
            ASSERT_EQ(code(), "      ") << "255 bytes are written";
            write_bytes(path("MAIN.KVD"), {'o', 'l', 'd'});
            folddesign_store(model_->designs)->layers[0].name[255] = 'L';
            folddesign_store(model_->designs)->layers[0].name[256] = '\0';
        }
        workspace_save(doc_, 0, false, fold_mode, 0, nullptr, nullptr, nullptr, false);
        EXPECT_EQ(code(), c.code) << c.what;
        EXPECT_EQ(read_bytes(path("MAIN.KVD")), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.what;
        msgcode_clear();
    }
}

// A linked design of two members with a node in each chain.
zlinkeddesign* linked(zfoldmodel* model, const char* name, int members)
{
    zlinkeddesign* l = linkeddesign_append(model);
    std::strcpy(l->name, name);
    l->nmembers = static_cast<uint16_t>(members);
    l->value = 1.5f;
    l->codes = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(members) + 1, 1));
    l->texts = static_cast<char(*)[256]>(std::calloc(static_cast<size_t>(members) + 1, 256));
    for (int i = 0; i < members; ++i) {
        l->codes[i] = static_cast<uint8_t>(40 + i);
        std::snprintf(l->texts[i], 256, "M%d", i + 1);
    }
    for (int c = 0; c < 2; ++c) {
        l->nnodes[c] = 1;
        l->nodes[c] = static_cast<zlinkednode*>(std::calloc(1, sizeof(zlinkednode)));
        zlinkednode& n = l->nodes[c][0];
        n.value = 2.5f + float(c);
        n.nmembers = 2;
        n.members = static_cast<zlinkedmember*>(std::calloc(2, sizeof(zlinkedmember)));
        n.members[0] = {1, 5, 0.25f, {7, 8, 0, 0}};
        n.members[1] = {3, 6, 0.5f, {9, 10, 0, 0}};
        n.nmembers2 = 1;
        n.members2 = static_cast<zlinkedmember*>(std::calloc(1, sizeof(zlinkedmember)));
        n.members2[0] = {3, 2, 0.75f, {1, 2, 3, 4}};
        n.npoints = 1;
        n.points = static_cast<zlinkedpoint*>(std::calloc(1, sizeof(zlinkedpoint)));
        n.points[0].design = 1;
        for (int k = 0; k < 12; ++k) n.points[0].v[k] = float(k);
        n.points[0].flag = 1;
    }
    return l;
}

// Linked designs of more than one member are written in part 27, or with
// the extended node records in part 29, read back with their designs'
// stored numbers, and saved again to the same bytes.
TEST_F(FoldPartsTest, LinkedDesignsRoundTripInTheirPart)
{
    struct { const char* what; uint8_t extended; uint8_t form; int kind; } cases[] = {
        {"plain", 0, 1, WSPART_FOLD_LINKS},
        {"extended", 1, 1, WSPART_FOLD_LINKS2},
        {"extended, second form", 1, 2, WSPART_FOLD_LINKS2},
    };
    for (auto& c : cases) {
        foldmodel_stored_release(model_);
        folddesignlist_free(&model_->designs, 0);
        design(2, 1.0f);
        design(0, 2.0f);   // neither source nor faces: not written
        design(2, 3.0f);
        linked(model_, "PAIR", 2);
        linked(model_, "ALONE", 1);
        model_->link_extended = c.extended;
        model_->link_form = c.form;
        save();
        ASSERT_EQ(code(), "      ") << c.what;
        const auto first = read_bytes(path("MAIN.KVD"));
        auto range = part_range(first, c.kind);
        EXPECT_LT(range.first, range.second) << c.what;
        EXPECT_EQ(part_range(first, c.kind == WSPART_FOLD_LINKS ? WSPART_FOLD_LINKS2 : WSPART_FOLD_LINKS).second, 0u);
        zdoc_tag* back = open();
        ASSERT_EQ(code(), "      ") << c.what;
        zfoldmodel* m = back->fold;
        ASSERT_NE(m->linked, nullptr) << c.what;
        ASSERT_EQ(m->linked->next, nullptr) << "a single member is not written";
        const zlinkeddesign* l = m->linked;
        EXPECT_STREQ(l->name, "PAIR");
        EXPECT_EQ(l->codes[1], 41);
        EXPECT_STREQ(l->texts[1], "M2");
        EXPECT_EQ(l->nodes[1][0].value, 3.5f);
        // Design 3 is the second written.
        EXPECT_EQ(l->nodes[0][0].members[1].design, 2) << c.what;
        EXPECT_EQ(l->nodes[0][0].members[1].extra[1], c.form == 2 ? 10.0f : 0.0f) << c.what;
        EXPECT_EQ(l->nodes[0][0].nmembers2, c.extended ? 1 : 0) << c.what;
        if (c.extended) {
            EXPECT_EQ(l->nodes[0][0].members2[0].extra[3], c.form == 2 ? 4.0f : 0.0f);
            EXPECT_EQ(l->nodes[1][0].points[0].v[11], 11.0f);
            EXPECT_EQ(l->nodes[1][0].points[0].flag, 1);
        }
        std::strcpy(back->name, "MAIN.KVD");
        current_doc_set(back);
        std::remove(path("MAIN.KVD").c_str());
        workspace_save(back, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
        current_doc_set(doc_);
        ASSERT_EQ(code(), "      ");
        EXPECT_EQ(read_bytes(path("MAIN.KVD")), first) << c.what;
    }
}

// A damaged count of the linked designs stops the restore; a newer form is
// refused.
TEST_F(FoldPartsTest, DamagedLinkedDesignsAreRefused)
{
    design(2, 1.0f);
    design(2, 1.0f);
    linked(model_, "PAIR", 2);
    save();
    ASSERT_EQ(code(), "      ");
    const auto good = read_bytes(path("MAIN.KVD"));
    const size_t part = part_range(good, WSPART_FOLD_LINKS).first;
    struct { const char* what; size_t at; uint32_t value; const char* code; } cases[] = {
        {"entries beyond the part", part, 5000, "CICODE"},
        {"a newer form", part + 2, 3, "UWSPCE"},
        {"members beyond the part", part + 4, 60000, "CICODE"},
        {"nodes beyond the part", part + 6, 60000, "CICODE"},
        {"a name longer than its buffer", part + 14, 300, "CICODE"},
    };
    for (auto& c : cases) {
        auto b = good;
        ws_put16(&b[c.at], c.value);
        write_bytes(path("BAD.KVD"), b);
        int status = 0;
        open("BAD.KVD", &status);
        EXPECT_EQ(code(), c.code) << c.what;
        EXPECT_EQ(status, 20) << c.what;
        msgcode_clear();
    }
}

// The copy of a folded workspace keeps the sections of the designs it
// writes, each renamed and renumbered to its stored number; the sections of
// the others are left out. Fold-save mode 1 writes them as they are.
TEST_F(FoldPartsTest, FoldSaveMode2RenumbersTheDesignSections)
{
    zfoldsource* s = source({});
    design(2, 1.0f, s);
    design(2, 2.0f, s, true);
    design(2, 3.0f, s);
    zitemtree* unfolded = section_find_child(doc_, doc_->root, "UNFOLDED");
    ASSERT_NE(unfolded, nullptr);
    for (int n = 1; n <= 3; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "D%d", n);
        zitemtree* d = section_find_child(doc_, unfolded, name);
        if (!d) {
            d = itemtree_node_new();
            section_name_insert(d, name, 10 * n, unfolded);
        }
        zitem* line = item_new_line_xy(0, 0, float(n), 0);
        line->line = 1;
        itemtree_insert_item(doc_, &line, d);
    }
    struct { int mode; std::vector<int> sections; std::vector<int> lines; std::vector<float> ends; } cases[] = {
        {2, {1}, {10}, {2.0f}},
        {1, {1, 2, 3}, {10, 20, 30}, {1.0f, 2.0f, 3.0f}},
    };
    for (auto& c : cases) {
        save(c.mode);
        ASSERT_EQ(code(), "      ") << c.mode;
        if (c.mode != 1) {
            ASSERT_EQ(std::system(("mv " + dir_ + "/*SAVE* " + path("MAIN.KVD")).c_str()), 0);
        }
        zdoc_tag* back = open();
        ASSERT_EQ(code(), "      ");
        zitemtree* u = section_find_child(back, back->root, "UNFOLDED");
        ASSERT_NE(u, nullptr);
        for (int n = 1; n <= 3; ++n) {
            char name[8];
            std::snprintf(name, sizeof name, "D%d", n);
            zitemtree* d = section_find_child(back, u, name);
            msgcode_clear();
            size_t k = 0;
            while (k < c.sections.size() && c.sections[k] != n) ++k;
            if (k == c.sections.size()) {
                EXPECT_EQ(d, nullptr) << c.mode << " " << name;
                continue;
            }
            ASSERT_NE(d, nullptr) << c.mode << " " << name;
            EXPECT_EQ(d->first, c.lines[k]) << c.mode << " " << name;
            zitemtree* leaf = d;
            while (leaf && leaf->kind != TREE_LEAF) leaf = leaf->left;
            ASSERT_NE(leaf, nullptr);
            EXPECT_EQ(item_as_line(leaf->item)->seg.end.x, c.ends[k]) << c.mode << " " << name;
        }
    }
}

// A model whose folds are linked for folding is not copied: nothing is written.
TEST_F(FoldPartsTest, ALinkedModelIsNotCopied)
{
    design(2, 1.0f);
    design(2, 1.0f, nullptr, true);
    doc_->open = 1;
    zlinknode marker{};
    for (bool links : {true, false}) {
        std::system(("rm -f " + dir_ + "/*SAVE* " + path("MAIN.KVD")).c_str());
        model_->links = links ? &marker : nullptr;
        document_write(nullptr, 2, 1, false, false, false);
        EXPECT_EQ(code(), "      ") << links;
        const bool written = std::system(("ls " + dir_ + "/*SAVE* >/dev/null 2>&1").c_str()) == 0;
        EXPECT_EQ(written, !links);
    }
    model_->links = nullptr;
}

// The bytes of a fold-model part as the file places them: a unit that would
// cross a block of 1024 bytes starts the next block.
struct partbytes {
    size_t start;   // file offset of the part
    std::vector<uint8_t> b;
    uint8_t* unit(size_t n)
    {
        const size_t pos = start + b.size();
        if (pos % 1024 + n > 1024) b.resize(b.size() + 1024 - pos % 1024);
        b.resize(b.size() + n);
        return &b[b.size() - n];
    }
};

// A fold model in the layout of an older fold-data version: a source of
// four points and two faces (the second face's last corner given), and a
// design of two faces with one fold.
std::vector<uint8_t> old_fold_part(int version, size_t start, uint32_t last_corner = 3)
{
    partbytes u{start, {}};
    uint8_t* p;
    if (version > 1) {
        p = u.unit(12);
        ws_put16(p, 1);
        ws_put16(p + 2, 0);
        ws_put32(p + 4, 1);
        ws_put16(p + 8, 0);
        ws_put16(p + 10, 1);
        p = u.unit(13);
        ws_put16(p, 7);
        ws_put32(p + 2, 4);
        ws_put32(p + 6, 2);
        ws_put16(p + 10, 0);
        p[12] = 3;
        std::memcpy(u.unit(3), "OLD", 3);
        const float pts[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (auto& q : pts) {
            p = u.unit(12);
            ws_put_real(p, q[0]);
            ws_put_real(p + 4, q[1]);
            ws_put_real(p + 8, 0);
        }
        const uint32_t corners[2][3] = {{0, 1, 2}, {0, 2, last_corner}};
        for (auto& c : corners) {
            p = u.unit(version == 1 ? 51 : 12);
            for (int k = 0; k < 3; ++k) ws_put32(p + 4 * k, c[k]);
        }
        for (int f = 0; f < 2; ++f) {
            p = u.unit(26);
            ws_put16(p, 5);
            ws_put16(p + 2, 6);
            for (int k = 0; k < 4; ++k) ws_put_real(p + 4 + 4 * k, float(k + 1));
            ws_put16(p + 20, static_cast<uint32_t>(f + 1));
        }
    }
    p = u.unit(version == 1 ? 69 : 146);
    ws_put_real(p, 2.0f);
    ws_put_real(p + 4, 0.5f);
    ws_put16(p + 10, version == 1 ? 1 : 0);
    ws_put16(p + 12, 2);
    ws_put16(p + 14, 1);
    if (version > 1) ws_put16(p + 16, 1);
    uint8_t* frame = p + (version == 1 ? 16 : 18);
    for (int k : {0, 4, 8}) ws_put_real(frame + 4 * k, 1.0f);
    if (version > 1) u.unit(19);
    p = u.unit(version >= 3 ? 28 : 26);
    ws_put_real(p, 10);
    ws_put_real(p + 8, 10);
    ws_put_real(p + 12, 20);
    ws_put_real(p + 16, 1.25f);
    ws_put16(p + 22, 1);
    ws_put16(p + 24, 2);
    if (version >= 3) ws_put16(p + 26, 1);
    if (version > 1) u.unit(24);
    return u.b;
}

// The older fold-data versions are read from their parts, the newest one
// holding data first: folds without their order before the third version,
// no source before the second, each face of a shared point array a face
// record of its own; a corner beyond the points is a damaged part.
TEST_F(FoldPartsTest, OlderFoldDataVersionsAreRead)
{
    // A model whose fold-model part leaves room for the older layouts.
    zfoldsource* room = source({1});
    zfacerec* big = room->faces;
    big->nset = 400;
    big->set = static_cast<zcoord3*>(std::realloc(big->set, 400 * sizeof(zcoord3)));
    for (int i = 0; i < 400; ++i) big->set[i] = {float(i), 0, 0};
    std::free(big->pairs);
    big->pairs = nullptr;
    big->npoints = 300;
    big->points = static_cast<zcoord3*>(std::realloc(big->points, 300 * sizeof(zcoord3)));
    for (int i = 0; i < 300; ++i) big->points[i] = {float(i), 1, 2};
    design(0, 1.0f, room, true);
    save();
    ASSERT_EQ(code(), "      ");
    const auto base = read_bytes(path("MAIN.KVD"));
    const int32_t table = static_cast<int32_t>(ws_get32(&base[20])) - 1024;
    auto entry = [&](int kind) {
        for (size_t at = static_cast<size_t>(table);; at += 10)
            if (static_cast<int>(ws_get16(&base[at])) == kind) return at;
    };
    struct { const char* what; int version; int also; uint32_t corner; const char* code; } cases[] = {
        {"version 1", 1, 0, 3, "      "},
        {"version 2", 2, 0, 3, "      "},
        {"version 3", 3, 0, 3, "      "},
        {"parts 23 and 25: version 3", 3, WSPART_FOLD1, 3, "      "},
        {"a corner beyond the points", 2, 0, 4, "CICODE"},
    };
    for (auto& c : cases) {
        auto b = base;
        const size_t model_entry = entry(WSPART_FOLD4);
        const size_t start = ws_get32(&b[model_entry + 2]) - 1024;
        const auto part = old_fold_part(c.version, start, c.corner);
        ASSERT_LE(start + part.size(), static_cast<size_t>(ws_get32(&b[model_entry + 6]) - 1024));
        std::copy(part.begin(), part.end(), b.begin() + static_cast<long>(start));
        ws_put16(&b[model_entry], static_cast<uint32_t>(WSPART_FOLD1 + c.version - 1));
        ws_put32(&b[model_entry + 6], static_cast<uint32_t>(start + part.size() + 1024));
        // The face points part, relabelled, holds data of a lower version.
        if (c.also) ws_put16(&b[entry(WSPART_FOLD_POINTS)], static_cast<uint32_t>(c.also));
        write_bytes(path("OLD.KVD"), b);
        int status = 0;
        zdoc_tag* back = open("OLD.KVD", &status);
        EXPECT_EQ(code(), c.code) << c.what;
        msgcode_clear();
        if (std::strcmp(c.code, "      ") != 0) continue;
        ASSERT_EQ(design_count(back), 1) << c.what;
        zfolddesign* d = back->fold->designs;
        EXPECT_EQ(d->caliper, 2.0f) << c.what;
        EXPECT_EQ(d->nfaces, 2);
        ASSERT_NE(d->folds, nullptr);
        EXPECT_EQ(d->folds->end2.y, 20.0f) << c.what;
        EXPECT_EQ(d->folds->bend_angle, 1.25f);
        EXPECT_EQ(d->folds->face2, folddesign_face_at(d, 2));
        EXPECT_EQ(d->folds->order, c.version >= 3 ? 1 : 0) << c.what;
        zfoldsource* s = back->fold->sources;
        if (c.version == 1) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(d->base_face_number, 1);
            continue;
        }
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->word1, 7);
        EXPECT_EQ(d->store->source, s);
        ASSERT_EQ(s->nfaces, 2);
        const zfacerec* f = s->faces->next;
        EXPECT_EQ(f->face_number, 2);
        EXPECT_EQ(f->points[2].y, 10.0f) << c.what;
        EXPECT_EQ(f->points[2].x, 0.0f) << c.what;
        EXPECT_EQ(f->link.v[3], 4.0f);
        EXPECT_EQ(f->link.w[1], 6u);
        EXPECT_EQ(f->polys[1], 3u);
    }
}

}  // namespace

namespace {

// The design record of part 26 as the format lays it out: the header counts,
// the base face's index and frame of a design without a source (the frame's
// values 1, 4, 7, 2, 5, 8, 3, 6, 9, 10, 11, 12 in that order) and a link
// block's words in the order second, first, third, fourth.
TEST_F(FoldPartsTest, TheDesignRecordHoldsItsFrameAndLinkBlockInFileOrder)
{
    zfolddesign* d = design(2, 1.0f);
    d->faces->frame.X = {1, 2, 3};
    d->faces->frame.Y = {4, 5, 6};
    d->faces->frame.Z = {7, 8, 9};
    d->faces->frame.T = {10, 11, 12};
    folddesign_store(d)->link1 = {{21, 22, 23, 24}, {11, 12, 13, 14}};
    save();
    ASSERT_EQ(code(), "      ");
    const std::vector<uint8_t> b = read_bytes(path("MAIN.KVD"));
    const auto part = part_range(b, WSPART_FOLD4);
    ASSERT_GT(part.second, part.first + 12 + 146);
    const uint8_t* h = &b[part.first];
    EXPECT_EQ(ws_get16(h), 0u);        // sources
    EXPECT_EQ(ws_get16(h + 2), 0u);    // link pairs
    EXPECT_EQ(ws_get32(h + 4), 1u);    // folded designs
    EXPECT_EQ(ws_get16(h + 8), 0u);    // bases
    EXPECT_EQ(ws_get16(h + 10), 1u);
    const uint8_t* r = h + 12;
    EXPECT_FLOAT_EQ(ws_get_real(r), 1.0f);
    EXPECT_EQ(ws_get16(r + 10), 1u);   // base face index
    EXPECT_EQ(ws_get16(r + 12), 2u);   // faces
    EXPECT_EQ(ws_get16(r + 14), 1u);   // folds
    const float frame[12] = {1, 4, 7, 2, 5, 8, 3, 6, 9, 10, 11, 12};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(ws_get_real(r + 18 + 4 * i), frame[i]) << "frame value " << i;
    const float reals[4] = {21, 22, 23, 24};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(ws_get_real(r + 66 + 4 * i), reals[i]);
    const uint32_t words[4] = {12, 11, 13, 14};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ws_get32(r + 82 + 4 * i), words[i]) << "link word " << i;
}

}  // namespace

namespace {

// Fold-save mode 2 keeps the one base of three designs: its section "D2"
// under "UNFOLDED" is written as "D1" at line 1 x (line / 2); the sections of
// the two designs not written are left out.
TEST_F(FoldPartsTest, ModeTwoRenumbersTheBaseDesignsSectionAndDropsTheOthers)
{
    zfoldsource* s = source({});
    design(2, 1.0f, s);
    design(2, 2.0f, s, true);
    design(2, 3.0f, s);
    zitemtree* unfolded = section_find_child(doc_, doc_->root, "UNFOLDED");
    ASSERT_NE(unfolded, nullptr);
    zitemtree* d2 = add_section(doc_, unfolded, "D2", 400);
    insert(doc_, d2, line(100, 1, 0, 0, 7, 0));
    add_section(doc_, unfolded, "D3", 600);
    save(2);
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(std::system(("mv " + dir_ + "/*SAVE* " + path("MAIN.KVD")).c_str()), 0);
    zdoc_tag* back = open();
    ASSERT_EQ(code(), "      ");
    zitemtree* u = section_find_child(back, back->root, "UNFOLDED");
    ASSERT_NE(u, nullptr);
    zitemtree* d1 = section_find_child(back, u, "D1");
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(section_find_line(u, 200), d1);
    EXPECT_EQ(section_find_line(u, 400), nullptr);
    EXPECT_EQ(section_find_line(u, 600), nullptr);
    EXPECT_EQ(section_find_child(back, u, "D2"), nullptr);
    EXPECT_EQ(section_find_child(back, u, "D3"), nullptr);
}

}  // namespace

namespace {

// Two sources, each with a base and a non-base design, in the chain
// A1 (S1), B2 (S2, base), B3 (S1, base), A4 (S2). Fold-save mode 2 writes the
// two bases as designs 1 and 2, each naming its own source by the order in
// which the written designs use the sources (B2 its S2 as source 2, B3 its S1
// as source 1), counts two bases of four designs, and moves the sections
// "D2" at line 5.00 and "D3" at 9.00 to "D1" at 1 x (500 / 2) and "D2" at
// 2 x (900 / 3). Fold-save mode 0 writes all four in chain order.
TEST_F(FoldPartsTest, ModeTwoKeepsTheBasesOfTwoSourcesInChainOrder)
{
    zfoldsource* s1 = source({}, "S1");
    zfoldsource* s2 = source({}, "S2");
    design(2, 1.0f, s1);
    design(2, 2.0f, s2, true);
    design(2, 3.0f, s1, true);
    design(2, 4.0f, s2);
    zitemtree* unfolded = section_find_child(doc_, doc_->root, "UNFOLDED");
    ASSERT_NE(unfolded, nullptr);
    const int lines[4] = {10, 500, 900, 1300};
    for (int n = 1; n <= 4; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "D%d", n);
        // The new workspace's own "D1" (line 0.10) serves the first design.
        zitemtree* d = n == 1 ? section_find_child(doc_, unfolded, name) : add_section(doc_, unfolded, name, lines[n - 1]);
        ASSERT_NE(d, nullptr);
        insert(doc_, d, line(100, 1, 0, 0, float(n), 0));
    }
    struct Case {
        int mode;
        std::vector<float> calipers;
        std::vector<int> source_numbers;   // the u16 of each design record
        int nbases, nall;                  // FOLD.NBASES, FOLDA.NBASES; 0 when not set
        std::vector<std::pair<int, int>> sections;   // stored number, line
    } cases[] = {
        {2, {2.0f, 3.0f}, {2, 1}, 2, 4, {{1, 250}, {2, 600}}},
        {0, {1.0f, 2.0f, 3.0f, 4.0f}, {1, 2, 1, 2}, 0, 0, {{1, 10}, {2, 500}, {3, 900}, {4, 1300}}},
    };
    for (const Case& c : cases) {
        var_delete(doc_, "FOLD.NBASES");
        var_delete(doc_, "FOLDA.NBASES");
        save(c.mode);
        ASSERT_EQ(code(), "      ") << c.mode;
        if (c.mode != 1) {
            ASSERT_EQ(std::system(("mv " + dir_ + "/*SAVE* " + path("MAIN.KVD")).c_str()), 0);
        }
        const std::vector<uint8_t> b = read_bytes(path("MAIN.KVD"));
        const auto part = part_range(b, WSPART_FOLD4);
        const uint8_t* h = &b[part.first];
        EXPECT_EQ(ws_get16(h), 2u) << c.mode;   // both sources are used
        EXPECT_EQ(ws_get32(h + 4), c.calipers.size()) << c.mode;
        // Each value is a unit that does not cross a block: the header, two
        // sources of 11 + 2 name bytes and one 22-byte edge, then per design
        // a record of 146 bytes, 19 bytes of counts and one fold of 28.
        size_t at = part.first;
        auto take = [&](size_t n) {
            if (at % 1024 + n > 1024) at += 1024 - at % 1024;
            size_t here = at;
            at += n;
            return here;
        };
        take(12);
        for (int i = 0; i < 2; ++i) {
            take(11);
            take(2);
            take(22);
        }
        for (size_t i = 0; i < c.source_numbers.size(); ++i) {
            const uint8_t* r = &b[take(146)];
            take(19);
            take(28);
            EXPECT_FLOAT_EQ(ws_get_real(r), c.calipers[i]) << c.mode << " " << i;
            EXPECT_EQ(ws_get16(r + 16), static_cast<uint32_t>(c.source_numbers[i])) << c.mode << " " << i;
        }
        EXPECT_LE(at, part.second);
        zdoc_tag* back = open();
        ASSERT_EQ(code(), "      ") << c.mode;
        ASSERT_EQ(design_count(back), static_cast<int>(c.calipers.size())) << c.mode;
        size_t k = 0;
        for (zfolddesign* d = back->fold->designs; d; d = d->next, ++k) {
            EXPECT_EQ(d->caliper, c.calipers[k]) << c.mode;
            ASSERT_NE(d->store, nullptr);
            EXPECT_STREQ(d->store->source->name, c.source_numbers[k] == 1 ? "S1" : "S2") << c.mode;
        }
        int32_t n = -1;
        EXPECT_EQ(var_get_int(back, "FOLD.NBASES", &n), c.nbases ? 1 : 0) << c.mode;
        if (c.nbases) {
            EXPECT_EQ(n, c.nbases);
        }
        EXPECT_EQ(var_get_int(back, "FOLDA.NBASES", &n), c.nall ? 1 : 0) << c.mode;
        if (c.nall) {
            EXPECT_EQ(n, c.nall);
        }
        msgcode_clear();
        zitemtree* u = section_find_child(back, back->root, "UNFOLDED");
        ASSERT_NE(u, nullptr);
        int found = 0;
        for (int m = 1; m <= 4; ++m) {
            char name[8];
            std::snprintf(name, sizeof name, "D%d", m);
            zitemtree* d = section_find_child(back, u, name);
            msgcode_clear();
            if (!d) continue;
            ++found;
            ASSERT_LE(static_cast<size_t>(m), c.sections.size()) << c.mode << " " << name;
            EXPECT_EQ(d->first, c.sections[static_cast<size_t>(m - 1)].second) << c.mode << " " << name;
            // The section holds its design's own line (end x = the design's
            // place in the chain), which the caliper also tells.
            zitemtree* leaf = d;
            while (leaf && leaf->kind != TREE_LEAF) leaf = leaf->left;
            ASSERT_NE(leaf, nullptr);
            EXPECT_EQ(item_as_line(leaf->item)->seg.end.x, c.calipers[static_cast<size_t>(m - 1)]) << c.mode << " " << name;
        }
        EXPECT_EQ(found, static_cast<int>(c.sections.size())) << c.mode;
    }
}

}  // namespace

namespace {

// The bytes of a source with one face record and one edge record, and of
// a fold-angle record whose fold has no angle, as the file lays them out
// (a round trip cannot tell two fields swapped by writer and reader alike):
// the 11-byte source head and its name; the 58-byte face record (three
// counts, the link block with its words in the order second, first, third,
// fourth, three reals, the link code), the byte saying that point pairs
// follow, the points, the pairs, the indexes and the m + 1 polygon offsets
// ending at k; the 22-byte edge; then the 101 record with the angle pi.
TEST_F(FoldPartsTest, SourceFaceEdgeAndAngleRecordsLieAsTheFileHoldsThem)
{
    zfoldsource* s = source({1});
    design(2, 1.0f, s);
    zwsfoldrec* r = posrec_append(&model_->pos1, &model_->npos1, &model_->cap1);
    *r = {101, 0, 2, 1, 0, {0, 0, 0, 0}, nullptr};
    save();
    ASSERT_EQ(code(), "      ");
    const std::vector<uint8_t> b = read_bytes(path("MAIN.KVD"));
    size_t at = 0;
    auto take = [&](size_t n) {
        if (at % 1024 + n > 1024) at += 1024 - at % 1024;
        size_t here = at;
        at += n;
        return &b[here];
    };
    const auto model = part_range(b, WSPART_FOLD4);
    ASSERT_GT(model.second, model.first);
    at = model.first;
    const uint8_t* h = take(12);
    EXPECT_EQ(ws_get16(h), 1u);       // sources
    EXPECT_EQ(ws_get32(h + 4), 1u);   // folded designs
    const uint8_t* src = take(11);
    EXPECT_EQ(ws_get16(src), 7u);
    EXPECT_EQ(ws_get16(src + 2), 9u);
    EXPECT_EQ(ws_get32(src + 4), 1u);   // face records
    EXPECT_EQ(ws_get16(src + 8), 1u);   // edge records
    EXPECT_EQ(src[10], 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(take(3)), 3), "BOX");
    const uint8_t* f = take(58);
    EXPECT_EQ(ws_get32(f), 3u);       // points
    EXPECT_EQ(ws_get32(f + 4), 3u);   // indexes
    EXPECT_EQ(ws_get32(f + 8), 1u);   // polygons
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(ws_get_real(f + 12 + 4 * i), float(i + 1)) << "link real " << i;
    const uint32_t words[4] = {12, 11, 13, 14};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ws_get32(f + 28 + 4 * i), words[i]) << "link word " << i;
    EXPECT_FLOAT_EQ(ws_get_real(f + 44), 0.75f);
    EXPECT_EQ(ws_get16(f + 56), 1u);   // link code: the face number
    EXPECT_EQ(*take(1), 1u);            // pairs follow
    for (int i = 0; i < 3; ++i) {
        const uint8_t* p = take(12);
        EXPECT_FLOAT_EQ(ws_get_real(p), float(i));
        EXPECT_FLOAT_EQ(ws_get_real(p + 8), 0.5f);
    }
    for (int i = 0; i < 3; ++i) {
        const uint8_t* p = take(8);
        EXPECT_FLOAT_EQ(ws_get_real(p), 0.5f * float(i));
        EXPECT_FLOAT_EQ(ws_get_real(p + 4), 0.5f * float(i) + 0.25f);
    }
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ws_get32(take(4)), i);
    EXPECT_EQ(ws_get32(take(4)), 0u);
    EXPECT_EQ(ws_get32(take(4)), 3u);   // the last offset is the index count
    const uint8_t* e = take(22);
    EXPECT_EQ(ws_get16(e), 3u);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(ws_get_real(e + 2 + 4 * i), float(i + 1));

    const auto positions = part_range(b, WSPART_FOLD_POS);
    ASSERT_GT(positions.second, positions.first);
    at = positions.first;
    const uint8_t* head = take(2);
    EXPECT_EQ(head[0], 101u);
    EXPECT_EQ(head[1], 10u);
    const uint8_t* body = take(10);
    EXPECT_EQ(ws_get32(body), 1u);       // stored design number
    EXPECT_EQ(ws_get16(body + 4), 2u);   // face
    EXPECT_FLOAT_EQ(ws_get_real(body + 6), 3.14159265f);
}

}  // namespace

namespace {

// Three designs without a source, the second the base made from the shared
// flat design: a copy (mode 2) writes only the base as design 1, a plain save
// (mode 1) all three, each naming the base's stored number and holding its
// faces and folds in the model part.
TEST_F(FoldPartsTest, TheModelPartHoldsTheDesignsEachModeWrites)
{
    design(2, 1.0f);
    design(3, 2.0f, nullptr, true);
    design(4, 3.0f);
    struct expected { float caliper; int faces; };
    struct { int mode; std::vector<expected> designs; } cases[] = {
        {2, {{2.0f, 3}}},
        {1, {{1.0f, 2}, {2.0f, 3}, {3.0f, 4}}},
    };
    for (auto& c : cases) {
        save(c.mode);
        ASSERT_EQ(code(), "      ") << c.mode;
        if (c.mode != 1) {
            ASSERT_EQ(std::system(("mv " + dir_ + "/*SAVE* " + path("MAIN.KVD")).c_str()), 0);
            int32_t n = 0;
            EXPECT_EQ(var_get_int(doc_, "FOLD.NBASES", &n), 1);
            EXPECT_EQ(n, 1);
            EXPECT_EQ(var_get_int(doc_, "FOLDA.NBASES", &n), 1);
            EXPECT_EQ(n, 3);
        }
        const std::vector<uint8_t> b = read_bytes(path("MAIN.KVD"));
        const auto part = part_range(b, WSPART_FOLD4);
        const uint8_t* h = &b[part.first];
        EXPECT_EQ(ws_get16(h), 0u);
        EXPECT_EQ(ws_get16(h + 2), 0u);
        EXPECT_EQ(ws_get32(h + 4), c.designs.size()) << c.mode;
        EXPECT_EQ(ws_get16(h + 8), 0u);
        EXPECT_EQ(ws_get16(h + 10), 1u);
        // Design records of 146 bytes, the 19-byte build-up without layers,
        // then a 28-byte record for each fold; a unit that would cross a
        // block starts the next one.
        size_t at = part.first + 12;
        auto place = [&](size_t n) {
            if (at % WS_BLOCK + n > WS_BLOCK) at = (at / WS_BLOCK + 1) * WS_BLOCK;
            size_t here = at;
            at += n;
            return here;
        };
        for (const expected& e : c.designs) {
            const size_t rec = place(146);
            place(19);
            ASSERT_LE(at, part.second) << c.mode;
            const uint8_t* r = &b[rec];
            EXPECT_FLOAT_EQ(ws_get_real(r), e.caliper);
            EXPECT_FLOAT_EQ(ws_get_real(r + 4), e.caliper / 4);
            EXPECT_EQ(ws_get16(r + 10), 1u);                  // base face index
            EXPECT_EQ(ws_get16(r + 12), unsigned(e.faces));
            EXPECT_EQ(ws_get16(r + 14), unsigned(e.faces - 1));
            EXPECT_EQ(ws_get16(r + 16), c.mode == 2 ? 1u : 2u) << "stored number of the base";
            EXPECT_FLOAT_EQ(ws_get_real(r + 18 + 36), 1.0f);   // translation of the base face
            EXPECT_FLOAT_EQ(ws_get_real(r + 18 + 44), 3.0f);
            for (int k = 1; k < e.faces; ++k) {
                const size_t fold = place(28);
                ASSERT_LE(at, part.second) << c.mode;
                const uint8_t* f = &b[fold];
                EXPECT_FLOAT_EQ(ws_get_real(f), 10.0f * k);
                EXPECT_FLOAT_EQ(ws_get_real(f + 12), 20.0f);
                EXPECT_FLOAT_EQ(ws_get_real(f + 16), 1.5f);
                EXPECT_EQ(ws_get16(f + 22), unsigned(k));
                EXPECT_EQ(ws_get16(f + 24), unsigned(k + 1));
                EXPECT_EQ(ws_get16(f + 26), unsigned(k));
            }
        }
        place(24);
        EXPECT_EQ(part.second, at) << "the view settings close the part";
    }
}

}  // namespace
