// Tests of distributing a flat section over faces: which lines are taken, the
// outside-lines flag, background colours, graphics clipped into a face's
// print sections, and the inside length against GEOS on random lines.

#include "kernel/fold3d/region_distribute.h"

#include <unistd.h>

#include <random>
#include <vector>

#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

// Each test builds a flat section with put and sub, sets up faces, runs region_items_distribute
// and reads back the faces' inner_items, print and backprint sections, the two colours or the
// flag. inner_length sums what all faces of a design received. Inner lines pile up on the faces
// from run to run, so tests that measure again free them first, and TearDown frees the rest. The
// last test collects its lines into one text request and compares the lengths with those
// clip_oracle returns, in the same order.
float inner_length(const zfolddesign* d)
{
    float sum = 0;
    for (const zface* f = d->faces; f; f = f->next)
        for (const zitem* it = f->inner_items; it; it = it->link) sum += item_length(it);
    return sum;
}

// GEOS's length inside the faces of each line (testdata/clip_oracle.py).
std::vector<double> clip_oracle(const std::string& request)
{
    // The path must be a writable array, since mkstemp replaces the X characters in place.
    char path[] = "/tmp/kvd_clip_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    close(fd);
    // Error output is merged into the results, so a message from the script adds lines and upsets
    // the caller's count check.
    const std::string cmd =
        "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/fold3d/testdata/clip_oracle.py < " + std::string(path) + " 2>&1";
    std::vector<double> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out.push_back(std::atof(buf));
        EXPECT_EQ(pclose(p), 0);
    }
    // Removed only after pclose has waited for the command, which reads the file as its input.
    unlink(path);
    return out;
}

}  // namespace

class DistributeTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, because TearDown still walks the
        // designs through doc_.
        Fold3dTest::SetUp();
        flat_ = itemtree_node_new();
    }
    void TearDown() override
    {
        itemtree_free(&flat_);
        // The distributed copies hang on the faces and are released here, before the base fixture
        // takes the document down.
        for (zfolddesign* d = doc_->fold->designs; d; d = d->next)
            for (zface* f = d->faces; f; f = f->next) itemlist_free(&f->inner_items);
        Fold3dTest::TearDown();
    }
    void put(zitem* it, zitemtree* section = nullptr)
    {
        // put and sub draw on the same counter, so items and subsections get rising numbers in the
        // order a test adds them.
        it->line = static_cast<int16_t>(next_line_++);
        itemtree_insert_item(doc_, &it, section ? section : flat_);
    }
    zitemtree* sub(const char* name, int16_t cls, int16_t stroke, zitemtree* parent = nullptr)
    {
        zitemtree* node = itemtree_node_new();
        section_name_insert(node, name, next_line_++, parent ? parent : flat_);
        node->header->sclass = cls;
        node->header->stroke = stroke;
        return node;
    }
    // Faces of a design placed in the workspace, their outlines in the tree.
    zfolddesign* faces(int n)
    {
        zfolddesign* d = add_design(n);
        design_sections_place(doc_, d, nullptr);
        return d;
    }
    zitemtree* flat_ = nullptr;
    int next_line_ = 100;
};

TEST_F(DistributeTest, OnlyTheFoldAndCutTypesAreTaken)
{
    zfolddesign* d = faces(1);   // 0..10 x 0..20
    // The third case is shorter than geom_tol and is dropped for its length, although its type is
    // taken; 206 is refused because the run is in mode 0.
    const struct {
        int type;
        float length;
        bool taken;
    } cases[] = {{1, 5, true}, {7, 5, false}, {1, 0.004f, false}, {206, 5, false}, {100, 5, true}, {261, 5, true}};
    // Each line has its own height from 1 to 6 and starts at x 2, well inside the face, so nothing
    // is clipped and the three taken lines add up to 15.
    float y = 1;
    float expect = 0;
    for (const auto& c : cases) {
        put(line_item(2, y, 2 + c.length, y, c.type));
        if (c.taken) expect += c.length;
        y += 1;
    }
    // Odd start values show that the call writes its results even when there is nothing to report.
    int16_t out = -1, in = -1;
    uint8_t flag = 9;
    region_items_distribute(doc_, flat_, d->faces, 0, &out, &in, &flag);
    EXPECT_NEAR(inner_length(d), expect, 1e-3);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(out, 0);
    // The type 100 line must arrive as type 3, the only case in the table that can produce one.
    bool saw3 = false;
    for (const zitem* it = d->faces->inner_items; it; it = it->link) {
        EXPECT_NE(it->type, 100);
        EXPECT_NE(it->type, 7);
        if (it->type == 3) saw3 = true;
        EXPECT_EQ(it->pointage, 0);
    }
    EXPECT_TRUE(saw3);
}

TEST_F(DistributeTest, MostlyOutsideLinesSetTheFlag)
{
    // Face 12 wide; 30 of line of which 12 inside: 30 > 2 * 12 + 5.
    zfolddesign* d = add_design(0);
    // Built by hand to get a width of 12: the tree comes from the rectangle and the outline is
    // listed from the tree.
    zface* f = face_new();
    section_build(doc_, rect(0, 0, 12, 10), 0, &f->tree);
    section_item_list(f->tree, &f->outline);
    d->faces = f;
    design_sections_place(doc_, d, nullptr);
    put(line_item(-9, 5, 21, 5));
    int16_t out = 0, in = 0;
    uint8_t flag = 0;
    region_items_distribute(doc_, flat_, d->faces, 0, &out, &in, &flag);
    EXPECT_NEAR(inner_length(d), 12, 1e-3);
    EXPECT_EQ(flag, 1);
    // The face would otherwise keep the first run's lines next to those of the second.
    itemlist_free(&f->inner_items);
    itemtree_clear(flat_);
    put(line_item(-8.5f, 5, 21.5f, 5));   // still 30, but a line type 7 beside it changes nothing
    put(line_item(0, 3, 12, 3, 7));
    region_items_distribute(doc_, flat_, d->faces, 0, &out, &in, &flag);
    EXPECT_EQ(flag, 1);
    itemlist_free(&f->inner_items);
    itemtree_clear(flat_);
    put(line_item(-8, 5, 20, 5));          // 28 long: 28 > 29 fails
    // This line lies wholly inside and adds 2 to both sums, so the test made is 30 > 2 * 14 + 5 =
    // 33.
    put(line_item(1, 1, 3, 1));
    region_items_distribute(doc_, flat_, d->faces, 0, &out, &in, &flag);
    EXPECT_EQ(flag, 0);
}

TEST_F(DistributeTest, BackgroundSectionsGiveTheirColours)
{
    zfolddesign* d = faces(1);
    zitemtree* bg = sub("BG1", 1005, 10);
    put(line_item(1, 1, 5, 1), bg);
    // Class 17 alone selects the back print slot; the stroke of 0 plays no part in that.
    zitemtree* back = sub("BACK", 17, 0);
    zitemtree* bg2 = sub("BG", 1007, 10, back);
    put(line_item(1, 2, 5, 2), bg2);
    // In mode 0 both backgrounds write the outside colour and the later one, 1007, stays. In mode
    // 1 the class-17 section sends 1007 to the inside colour instead.
    for (int mode : {0, 1}) {
        int16_t out = 0, in = 0;
        uint8_t flag = 0;
        region_items_distribute(doc_, flat_, d->faces, mode, &out, &in, &flag);
        EXPECT_EQ(out, mode == 0 ? 1007 : 1005) << mode;   // mode 0 has no back-print slot
        EXPECT_EQ(in, mode == 0 ? 0 : 1007) << mode;
        // Background sections are skipped once their class is read, so their lines reach neither
        // the inner lines nor the print.
        EXPECT_EQ(d->faces->inner_items, nullptr);
        EXPECT_EQ(child(d->faces->print, "F1"), nullptr);
    }
}

TEST_F(DistributeTest, GraphicsAreClippedIntoPrintSections)
{
    zfolddesign* d = faces(2);   // 0..10 and 10..20, 20 high
    zitemtree* g = sub("ART", 1002, 10);
    zitem* square = rect(5, 5, 10, 10);   // over both faces
    for (zitem* it = square; it;) {
        // The next pointer is saved first, because each item is unlinked and handed to the tree on
        // its own.
        zitem* next = it->link;
        it->link = nullptr;
        put(it, g);
        it = next;
    }
    zitemtree* back = sub("BACK", 17, 0);
    zitemtree* g2 = sub("ART2", 1003, 10, back);
    // Spans x 12 to 14, so it meets the second face only and the first must get no back print.
    zitem* small = rect(12, 12, 2, 2);
    for (zitem* it = small; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        put(it, g2);
        it = next;
    }
    int16_t out = 0, in = 0;
    uint8_t flag = 0;
    region_items_distribute(doc_, flat_, d->faces, 1, &out, &in, &flag);
    zface* f1 = d->faces;
    zface* f2 = f1->next;
    zitemtree* p1 = child(f1->print, "F1");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->first, 100);
    EXPECT_EQ(p1->header->sclass, 1002);
    EXPECT_NEAR(p1->extent.xmin, 5, 1e-3);
    // The square runs from x 5 to 15 and is cut at the shared edge x 10: the first face keeps 5 to
    // 10, the second 10 to 15.
    EXPECT_NEAR(p1->extent.xmax, 10, 1e-3);
    zitemtree* p2 = child(f2->print, "F1");
    ASSERT_NE(p2, nullptr);
    EXPECT_NEAR(p2->extent.xmax, 15, 1e-3);
    zitemtree* b2 = child(f2->backprint, "F1");
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->header->sclass, 1003);
    EXPECT_EQ(f1->backprint, nullptr);
    EXPECT_EQ(f1->inner_items, nullptr);   // mode 1 takes no plain lines
}

// Two squares of print (so the run has a gap) over a face whose right edge
// is a fold: in mode 1 the whole outline bounds the face and the print is
// clipped into it; in mode 3 (closed loops only) only its cut lines count,
// which close no loop, so nothing is clipped.
TEST_F(DistributeTest, GappedGraphicsUseTheWholeOutlineOutsideClosedOnlyModes)
{
    for (const int mode : {1, 3}) {
        zfolddesign* d = faces(1);   // 0..10, 20 high
        zface* f = d->faces;
        for (zitem* it = f->outline; it; it = it->link) {
            const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            // Only the edge with both ends at x 10 is retyped; without it the three type 1 edges
            // left form no closed loop.
            if (s.x == 10 && e.x == 10) it->type = 2;
        }
        zitemtree* g = sub(mode == 1 ? "ART" : "ART3", 1002, 10);
        // The first square overhangs the face on the right, the second lies wholly inside it.
        for (zitem* sq : {rect(5, 5, 10, 10), rect(2, 2, 1, 1)})
            for (zitem* it = sq; it;) {
                zitem* next = it->link;
                it->link = nullptr;
                put(it, g);
                it = next;
            }
        int16_t out = 0, in = 0;
        uint8_t flag = 0;
        // Scanning starts at g and not at flat_, which in the second round still holds the section
        // of the first.
        region_items_distribute(doc_, g, f, mode, &out, &in, &flag);
        zitemtree* p1 = f->print ? child(f->print, "F1") : nullptr;
        EXPECT_EQ(p1 != nullptr, mode == 1) << mode;
    }
}

TEST_F(DistributeTest, GraphicsUnderABackgroundStrokeTakeItsClass)
{
    // A graphics section of stroke 15 (not a multiple of 10: a background
    // value) holding a graphics section of class 1004: in mode 1 its items
    // reach the face with the background's class 1002. With stroke 10 the
    // outer section sets no background and they keep 1004.
    for (const int16_t stroke : {15, 10}) {
        // A fresh tree each round keeps the stroke 15 frame out of the stroke 10 round.
        itemtree_free(&flat_);
        flat_ = itemtree_node_new();
        zfolddesign* d = faces(1);   // 0..10, 20 high
        zitemtree* bg = sub("FRAME", 1002, stroke);
        zitemtree* art = sub("ART", 1004, 10, bg);
        zitem* square = rect(2, 2, 4, 4);
        for (zitem* it = square; it;) {
            zitem* next = it->link;
            it->link = nullptr;
            put(it, art);
            it = next;
        }
        int16_t out = 0, in = 0;
        uint8_t flag = 0;
        region_items_distribute(doc_, flat_, d->faces, 1, &out, &in, &flag);
        zitemtree* p = child(d->faces->print, "F1");
        ASSERT_NE(p, nullptr) << stroke;
        // Stroke 15 leaves 5 when divided by 10, so 1002 is kept as the background class, and the
        // inner stroke of 10 does not replace it. The flush at the end of ART then uses 1002.
        EXPECT_EQ(p->header->sclass, stroke == 15 ? 1002 : 1004) << stroke;
        EXPECT_NEAR(p->extent.xmax, 6, 1e-3) << stroke;
    }
}

TEST_F(DistributeTest, InsideLengthAgreesWithGeos)
{
    zfolddesign* d = faces(4);   // 0..40 x 0..20 in four faces
    // A fixed seed gives the same lines on every run of a given build, so a failing index can be
    // looked up again.
    std::mt19937 rng(91);
    // The range reaches 10 beyond the faces on every side, so lines may miss them, cross them or
    // stay inside.
    std::uniform_real_distribution<float> x(-10, 50), y(-10, 30);
    std::string request;
    for (zface* f = d->faces; f; f = f->next) {
        zsize_tag b = f->tree->extent;
        char text[160];
        std::snprintf(text, sizeof text, "F %g %g %g %g %g %g %g %g\n", b.xmin, b.ymin, b.xmax, b.ymin, b.xmax, b.ymax,
                      b.xmin, b.ymax);
        request += text;
    }
    std::vector<double> ours;
    for (int i = 0; i < 60; i++) {
        const float x0 = x(rng), y0 = y(rng), x1 = x(rng), y1 = y(rng);
        char text[160];
        // Nine significant digits bring a float back exactly, so both sides measure the same line.
        std::snprintf(text, sizeof text, "L %.9g %.9g %.9g %.9g\n", x0, y0, x1, y1);
        request += text;
        itemtree_clear(flat_);
        put(line_item(x0, y0, x1, y1));
        int16_t out = 0, in = 0;
        uint8_t flag = 0;
        region_items_distribute(doc_, flat_, d->faces, 0, &out, &in, &flag);
        ours.push_back(inner_length(d));
        // Without this the next inner_length would include the lines of all earlier rounds.
        for (zface* f = d->faces; f; f = f->next) itemlist_free(&f->inner_items);
    }
    const std::vector<double> geos = clip_oracle(request);
    // One value is expected for each L record and none for the F records; a mismatch stops here,
    // before the loop indexes past the end.
    ASSERT_EQ(geos.size(), ours.size());
    for (size_t i = 0; i < ours.size(); i++) EXPECT_NEAR(ours[i], geos[i], 1e-3) << "line " << i;
}
