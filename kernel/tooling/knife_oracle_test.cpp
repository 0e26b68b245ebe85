// KNIfe checked against GEOS on random grids of touching one-ups: the placed
// design lines and the knife items after the run cover the same linework as
// the placed lines before it (a line union), and their lengths add up to the
// union's length, so nothing is cut twice and nothing is lost.

#include "kernel/tooling/knife_paths.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kernel/contour/geos_oracle.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

using contour_test::geos_scope;

// Each test compares line sets read from the placed designs before and after one command. GEOS
// serves as an independent measure of what they cover, so the check needs no knowledge of how the
// knife records were joined.
class KnifeOracleTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        // knife_cmd answers UWSCUR and does nothing unless the current document is in use.
        d_->in_use = 1;
    }
    std::string run(const std::string& command)
    {
        // The question marks make a command that left the code unwritten differ from six blanks,
        // which is the success answer.
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    // A w x h rectangle whose four edges are cut at random points, so that the
    // edges of neighbouring copies overlap only in part.
    zdoc_tag* random_design(std::mt19937& rng, float w, float h)
    {
        zdoc_tag* d = embed("GRID.KVD", w, h);
        zitemtree* s = section_find_line(d->root, 100);
        // The ready-made edges go first, otherwise they would lie under the random pieces and
        // double them within one design.
        for (int line : {100, 200, 300, 400})
            section_delete_line(s, line);
        const zcoord_tag corners[5] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
        std::uniform_real_distribution<float> u(0.1f, 0.9f);
        std::uniform_int_distribution<int> pieces(1, 4);
        int line = 1000;
        for (int e = 0; e < 4; ++e) {
            // The cut list starts with both ends of the edge, so a draw of 1 piece adds no cut and
            // a draw of 4 adds three.
            std::vector<float> t{0.0f, 1.0f};
            for (int k = pieces(rng); k > 1; --k)
                t.push_back(u(rng));
            std::sort(t.begin(), t.end());
            const zcoord_tag a = corners[e], b = corners[e + 1];
            for (size_t k = 0; k + 1 < t.size(); ++k) {
                // Two cuts such as 0.40 and 0.43 leave a gap in the edge. The end pieces are at
                // least 0.1 long, so corners stay covered.
                if (t[k + 1] - t[k] < 0.05f)
                    continue;
                add_line(d, s, line, a.x + (b.x - a.x) * t[k], a.y + (b.y - a.y) * t[k],
                         a.x + (b.x - a.x) * t[k + 1], a.y + (b.y - a.y) * t[k + 1]);
                line += 100;
            }
        }
        return d;
    }
    static void leaves(zitemtree* n, const ztransform_tag* t, std::vector<zgeomline_tag>* out)
    {
        if (n == nullptr)
            return;
        if (n->kind == TREE_PLACED) {
            // Lines of a placed design are stored in the design's own frame; the placement's
            // transform takes the place of t and brings them into the layout.
            zitemtree* root = n->header->placement->doc->root;
            leaves(root->left, &n->header->placement->xform, out);
            leaves(root->right, &n->header->placement->xform, out);
            return;
        }
        if (n->kind == TREE_LEAF) {
            // Only type 1 counts as cut linework, so a line that the run retires to another type
            // drops out of the second reading.
            if (n->item != nullptr && n->item->kind == TLINE && n->item->type == 1) {
                zgeomline_tag s = item_as_line(n->item)->seg;
                if (t != nullptr)
                    xform_apply_seg(t, &s);
                out->push_back(s);
            }
            return;
        }
        leaves(n->left, t, out);
        leaves(n->right, t, out);
    }
    std::vector<zgeomline_tag> placed_lines() const
    {
        std::vector<zgeomline_tag> out;
        leaves(l1_->left, nullptr, &out);
        leaves(l1_->right, nullptr, &out);
        return out;
    }
    static GEOSGeometry* lines_of(GEOSContextHandle_t h, const std::vector<zgeomline_tag>& segs)
    {
        std::vector<GEOSGeometry*> parts;
        for (const zgeomline_tag& s : segs) {
            GEOSCoordSequence* q = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, q, 0, s.start.x, s.start.y);
            GEOSCoordSeq_setXY_r(h, q, 1, s.end.x, s.end.y);
            // Each line string takes over its coordinate sequence, and the collection below takes
            // over the line strings, so destroying the collection frees everything.
            parts.push_back(GEOSGeom_createLineString_r(h, q));
        }
        return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, parts.data(), static_cast<unsigned>(parts.size()));
    }
    static double length_of(GEOSContextHandle_t h, const GEOSGeometry* g)
    {
        double l = 0.0;
        GEOSLength_r(h, g, &l);
        return l;
    }
};

TEST_F(KnifeOracleTest, RandomGridsKeepTheLineworkOnce)
{
    geos_scope geos;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // Every seed needs an empty layout; the framework's own SetUp and TearDown cover only the
        // first entry and the last exit.
        TearDown();
        SetUp();
        std::mt19937 rng(seed);
        const float w = 40.0f + static_cast<float>(rng() % 60), h = 30.0f + static_cast<float>(rng() % 50);
        random_design(rng, w, h);
        // At least two columns are placed, so there is always a shared edge and the command cannot
        // end with the single one-up answer.
        const int nx = 2 + static_cast<int>(rng() % 3), ny = 1 + static_cast<int>(rng() % 3);
        int line = 100;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i, line += 100)
                place("GRID.KVD", line, static_cast<float>(i) * w, static_cast<float>(j) * h);
        const auto before = placed_lines();
        ASSERT_EQ(run("KNIFE"), "      ") << "seed " << seed;
        const auto after = placed_lines();

        GEOSGeometry* gb = lines_of(geos.h, before);
        GEOSGeometry* ga = lines_of(geos.h, after);
        // The union counts overlapping stretches once: two coincident edges of 50 have length 100
        // in gb and 50 in ub.
        GEOSGeometry* ub = GEOSUnaryUnion_r(geos.h, gb);
        GEOSGeometry* ua = GEOSUnaryUnion_r(geos.h, ga);
        GEOSGeometry* diff = GEOSSymDifference_r(geos.h, ub, ua);
        double sum = 0.0;
        for (const zgeomline_tag& s : after)
            sum += s.length;
        EXPECT_NEAR(length_of(geos.h, diff), 0.0, 0.01) << "seed " << seed;
        // The plain sum counts overlaps twice, so it matches the union only when no stretch is
        // left double.
        EXPECT_NEAR(sum, length_of(geos.h, ub), 0.01) << "seed " << seed;
        EXPECT_LT(after.size() > 0 ? sum : 0.0, length_of(geos.h, gb)) << "seed " << seed;
        for (GEOSGeometry* g : {gb, ga, ub, ua, diff})
            GEOSGeom_destroy_r(geos.h, g);
    }
}

}   // namespace
