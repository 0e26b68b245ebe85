// Tests of LENgth and SIZe: counts and lengths with their console lines, the
// empty box, the include cache (a design placed again under a translation or
// a uniform scale is measured once, under a turn of 30 degrees or a stretch
// again, WINdow walks every placement), the limits of the cache, and an
// independent model that flattens random nests of placements.

#include "kernel/commands/measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"

namespace {

// The fixture builds designs in memory instead of reading them. design() finds or makes the
// document of a design, place() puts a placement of it into a parent section, and total() runs a
// measuring command and reads its result back from a variable.
class MeasureTest : public CopyCmdTest {
protected:
    // The design of the document chain named file, with a root of its own.
    zdoc_tag* design(const char* file)
    {
        // The name is looked up first, so a second call for a name gives back the document with
        // the lines already inserted. The tests use this to reach a design again when they refresh
        // its boxes.
        zdoc_tag* d = doc_find_by_name(doc_, file);
        if (d == nullptr)
            d = doc_open_named(doc_, file);
        msgcode_clear();
        // A document that already has a root is left as it is; building a new root here would lose
        // its items.
        if (d != nullptr && d->root == nullptr) {
            d->root = section_node_new("");
            d->open = 1;
            d->in_use = 1;
            d->unit = 1.0f;
            d->kind = DOC_DESIGN;
            itemref_init(d, d->root, &d->pos);
        }
        return d;
    }
    // Places the design named file at a line of parent (a section of doc).
    void place(zdoc_tag* doc, zitemtree* parent, int ln, const char* file, const ztransform_tag& t)
    {
        add_placed(doc, parent, "P", ln, file, t);
        msgcode_clear();
    }
    // The label's first occurrence counts, and std::stof skips the blanks before the number.
    // EXPECT_NE lets the function go on after a failure, so a missing label needs its own return
    // of -1 instead of an offset computed from npos.
    float number_after(const std::string& text, const std::string& label)
    {
        size_t at = text.find(label);
        EXPECT_NE(at, std::string::npos) << text;
        return at == std::string::npos ? -1.0f : std::stof(text.substr(at + label.size()));
    }
    // The measure stored into a variable (the console shows fewer digits).
    float total(const std::string& text)
    {
        // The option goes behind the given text, which may therefore carry options of its own,
        // such as LN or a window. A message code is reported as a failure here, but SUM is still
        // read.
        EXPECT_EQ(cmd(text + " VARiable SUM"), "");
        return real("SUM");
    }
};

TEST_F(MeasureTest, CountsItemsOrAddsLengths)
{
    // The lengths are 5 (a 3-4-5 triangle), 10 and 2, together 17. The text adds no length but
    // counts as an item, which makes 4 under LN.
    put_line(doc_->root, 100, 0, 0, 3, 4);
    put_line(doc_->root, 200, 0, 0, 10, 0);
    put_line(doc_->root, 300, 0, 0, 0, 2);
    put(doc_->root, text(400, "HELLO", 1, 1));
    // The result is dropped, so that what earlier steps printed does not mix with the output
    // checked below.
    console_output();
    EXPECT_EQ(cmd("LENgth LN"), "");
    std::string out = console_output();
    EXPECT_NE(out.find("Number of items ="), std::string::npos) << out;
    EXPECT_FLOAT_EQ(number_after(out, "="), 4.0f);
    EXPECT_NEAR(total("LENgth"), 17.0f, 1e-3);
    EXPECT_EQ(cmd("LENgth VARiable SUM"), "");
    EXPECT_NEAR(real("SUM"), 17.0f, 1e-4);
}

TEST_F(MeasureTest, EmptySectionGivesRowsOfZeros)
{
    console_output();
    EXPECT_EQ(cmd("SIZe"), "");
    std::string out = console_output();
    EXPECT_NE(out.find("       Min      Max    Overall\n"), std::string::npos) << out;
    size_t x = out.find("X: "), y = out.find("Y: ");
    ASSERT_NE(x, std::string::npos);
    ASSERT_NE(y, std::string::npos);
    for (size_t at : {x, y}) {
        // The row starts behind the three characters of "X: " or "Y: " and ends before the line
        // break.
        std::string row = out.substr(at + 3, out.find('\n', at) - at - 3);
        // Starting from 1 keeps a value that was not read from passing as the expected zero.
        float a = 1, b = 1, c = 1;
        ASSERT_EQ(std::sscanf(row.c_str(), "%f %f %f", &a, &b, &c), 3) << row;
        EXPECT_EQ(a, 0.0f);
        EXPECT_EQ(b, 0.0f);
        EXPECT_EQ(c, 0.0f);
    }
}

TEST_F(MeasureTest, SizeStoresFourOrSixValues)
{
    put_line(doc_->root, 100, 1, 2, 5, 9);
    EXPECT_EQ(cmd("SIZe VARiable X0 Y0 X1 Y1"), "");
    EXPECT_FLOAT_EQ(real("X0"), 1.0f);
    EXPECT_FLOAT_EQ(real("Y0"), 2.0f);
    EXPECT_FLOAT_EQ(real("X1"), 5.0f);
    EXPECT_FLOAT_EQ(real("Y1"), 9.0f);
    EXPECT_EQ(cmd("SIZe VARiable A B C D W H"), "");
    // The line runs from (1, 2) to (5, 9), so the width is 5 - 1 = 4 and the height 9 - 2 = 7.
    EXPECT_FLOAT_EQ(real("W"), 4.0f);
    EXPECT_FLOAT_EQ(real("H"), 7.0f);
}

TEST_F(MeasureTest, IncludeCacheReusesOnlyAxisAlignedRelations)
{
    zdoc_tag* part = design("PART.KVD");
    (void)part;
    // One section item stands for both placements: its placement field is changed between the two
    // lookups, while path and include flag stay. The lookup is called directly and gets no scan.
    zitem* first = item_new_section();
    zsectitem* s = item_as_section(first);
    std::strcpy(s->path, "PART.KVD");
    s->include = 1;
    design("PART.KVD");
    // The two flags differ for the stretch alone: a box can follow unequal factors along x and y,
    // but a length would need one common factor. The scale is compared only where a length is
    // reused.
    struct Case {
        ztransform_tag t;
        bool reused;       // for lengths
        bool reused_box;   // for boxes
        float scale;
    };
    const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
    const Case cases[] = {
        {{40, 0, 1, 0, 0, 1}, true, true, 1},        // translation
        {{0, 30, 0, -1, 1, 0}, true, true, 1},       // quarter turn
        {{5, 5, 2, 0, 0, 2}, true, true, 2},         // uniform scale
        {{0, 0, c30, -s30, s30, c30}, false, false, 1},  // 30 degrees
        {{0, 0, 2, 0, 0, 1}, false, true, 1},        // stretch: a length is not one factor
    };
    for (bool lengths : {true, false}) {
        for (const Case& c : cases) {
            zincludecache cache;
            cache.lengths = lengths;
            int h = 0, slot = 0;
            ztransform_tag rel{};
            // The first placement is the identity, so the relation found by the second lookup is
            // the case's own transform.
            s->placement = {0, 0, 1, 0, 0, 1};
            include_cache_lookup(nullptr, first, &cache, &h, &slot, &rel);
            // An empty cache cannot have a match: slot 0 reports a new entry, and the include
            // opens depth 1.
            EXPECT_EQ(slot, 0);
            EXPECT_EQ(h, 1);
            EXPECT_EQ(cache.count, 1);
            s->placement = c.t;
            include_cache_lookup(nullptr, first, &cache, &h, &slot, &rel);
            bool want = lengths ? c.reused : c.reused_box;
            // Entries count from 1, so a reuse reports slot 1 and leaves the count at 1. A refused
            // reuse adds a second entry; the stretch, for example, ends with count 2 for lengths
            // and 1 for boxes.
            EXPECT_EQ(slot == 1, want) << lengths << " " << c.t.a << " " << c.t.b;
            EXPECT_EQ(cache.count, want ? 1 : 2);
            if (want && lengths) {
                EXPECT_NEAR(xform_scale(&rel), c.scale, 1e-5);
            }
            // Each case has a cache of its own, whose entries must be given back before it goes
            // out of scope.
            include_cache_free(&cache);
        }
    }
    item_free(&first);
}

TEST_F(MeasureTest, DesignsPlacedManyTimesAreMeasuredOnce)
{
    zdoc_tag* part = design("PART.KVD");
    // The two lines measure 10 along x and 5 along y, so one unscaled placement contributes 15 and
    // two items.
    insert(part, part->root, line(100, 1, 0, 0, 10, 0));
    insert(part, part->root, line(200, 1, 0, 0, 0, 5));
    place(doc_, doc_->root, 100, "PART.KVD", {0, 0, 1, 0, 0, 1});
    place(doc_, doc_->root, 200, "PART.KVD", {50, 0, 1, 0, 0, 1});
    // Twice the size: twice the length.
    place(doc_, doc_->root, 300, "PART.KVD", {0, 50, 2, 0, 0, 2});
    const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
    place(doc_, doc_->root, 400, "PART.KVD", {0, -50, c30, -s30, s30, c30});
    // Stretched along x only: the length is measured again (10 * 3 + 5).
    place(doc_, doc_->root, 500, "PART.KVD", {-90, 0, 3, 0, 0, 1});
    // The boxes are refreshed once the part and its placements are complete, because SIZe may
    // answer from stored boxes.
    itemtree_refresh_embed_boxes(doc_->root);
    const float want = 15 + 15 + 30 + 15 + 35;
    EXPECT_NEAR(total("LENgth"), want, 1e-3);
    // The window encloses the whole drawing, so the walk without reuse has to give the same 110 as
    // the cached one.
    EXPECT_NEAR(total("LENgth WINdow -1000 -1000 1000 1000"), want, 1e-3);
    // Five placements of two lines each give 10, whatever their scale.
    EXPECT_FLOAT_EQ(total("LENgth LN"), 10.0f);
    EXPECT_EQ(cmd("SIZe VARiable X0 Y0 X1 Y1"), "");
    // The stretched placement starts at x = -90, and the one at x = 50 ends at 50 + 10 = 60. The
    // turned one has its lowest point at its origin, y = -50, and the doubled one reaches 50 + 2 *
    // 5 = 60.
    EXPECT_NEAR(real("X0"), -90.0f, 1e-4);
    EXPECT_NEAR(real("X1"), 60.0f, 1e-4);
    EXPECT_NEAR(real("Y0"), -50.0f, 1e-4);
    EXPECT_NEAR(real("Y1"), 60.0f, 1e-4);
}

TEST_F(MeasureTest, IncludesDeeperThanTheTableAreRefused)
{
    // A chain of designs, each placing the next: as deep as a reference can
    // follow placements it is measured (with the cache and without it), one
    // deeper it is refused; the cache's depth table is never the limit.
    static_assert(ITEMREF_MAX_PLACED <= INCLUDE_DEPTH_MAX, "the cache covers every reachable depth");
    for (int depth : {ITEMREF_MAX_PLACED, ITEMREF_MAX_PLACED + 1}) {
        SCOPED_TRACE(depth);
        // The fixture is restarted by hand, as the second depth would otherwise find the designs
        // D1, D2 and so on of the first and add to them.
        TearDown();
        SetUp();
        char name[32];
        std::snprintf(name, sizeof name, "D%d.KVD", 1);
        place(doc_, doc_->root, 100, name, {1, 0, 1, 0, 0, 1});
        for (int i = 1; i <= depth; ++i) {
            std::snprintf(name, sizeof name, "D%d.KVD", i);
            zdoc_tag* d = design(name);
            insert(d, d->root, line(100, 1, 0, 0, 1, 0));
            // The last design places nothing and so ends the chain.
            if (i < depth) {
                char next[32];
                std::snprintf(next, sizeof next, "D%d.KVD", i + 1);
                place(d, d->root, 200, next, {1, 0, 1, 0, 0, 1});
            }
        }
        // The order is from the innermost design outwards, because the box of a placement depends
        // on the box of the design it places.
        for (int i = depth; i >= 1; --i) {
            std::snprintf(name, sizeof name, "D%d.KVD", i);
            itemtree_refresh_embed_boxes(design(name)->root);
        }
        itemtree_refresh_embed_boxes(doc_->root);
        if (depth <= ITEMREF_MAX_PLACED) {
            // Each design holds one line of length 1, so the total equals the number of levels
            // walked.
            EXPECT_NEAR(total("LENgth"), static_cast<float>(depth), 1e-4);
            EXPECT_NEAR(total("LENgth WINdow -1000 -1000 1000 1000"), static_cast<float>(depth), 1e-4);
        } else {
            EXPECT_EQ(cmd("LENgth"), "UILSPA");
        }
        // This is checked after the refused command too: neither outcome may leave selection
        // criteria behind in the global state.
        EXPECT_EQ(seldata_global.criteria, nullptr);
    }
}

TEST_F(MeasureTest, MorePlacementsThanTheCacheAreMeasuredUncached)
{
    // 201 distinct designs, each placed once.
    for (int i = 0; i < INCLUDE_CACHE_MAX + 1; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "U%d.KVD", i);
        place(doc_, doc_->root, 100 + i, name, {static_cast<float>(i), 0, 1, 0, 0, 1});
        zdoc_tag* d = design(name);
        insert(d, d->root, line(100, 1, 0, 0, 2, 0));
    }
    EXPECT_NEAR(total("LENgth"), 2.0f * (INCLUDE_CACHE_MAX + 1), 1e-3);
}

// An independent model: every design is a list of lines and of placements
// of later designs; the measures are taken on the flattened nest.
struct Model {
    struct Line {
        float x0, y0, x1, y1;
    };
    // A placement names its design by index into the two vectors below and carries the transform
    // into the placing design.
    struct Place {
        int design;
        ztransform_tag t;
    };
    std::vector<std::vector<Line>> lines;
    std::vector<std::vector<Place>> places;

    // The results are added to, not set, so the caller must start with zeros and an initialised
    // box. The recursion ends because a design places only designs of a higher index.
    void flatten(int d, const ztransform_tag& t, double* length, int* count, zsize_tag* box) const
    {
        for (const Line& l : lines[static_cast<size_t>(d)]) {
            zcoord_tag a{}, b{};
            xform_apply_point(l.x0, l.y0, &t, &a);
            xform_apply_point(l.x1, l.y1, &t, &b);
            *length += std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
            ++*count;
            // The two end points are enough for the box, since the model holds straight lines
            // only.
            extent_add_point(&a, box);
            extent_add_point(&b, box);
        }
        for (const Place& p : places[static_cast<size_t>(d)]) {
            ztransform_tag c{};
            // A point of the placed design goes through its own placement first and then through
            // the outer transform.
            xform_compose(p.t, t, &c);
            flatten(p.design, c, length, count, box);
        }
    }
};

TEST_F(MeasureTest, AgreesWithAFlattenedModelOnRandomNests)
{
    const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
    // There is no stretch here, so each kind scales lengths by one factor. Two placements turned
    // by 30 degrees are still related by an axis-aligned transform, so nests reach the reuse by
    // that way too.
    const ztransform_tag kinds[] = {
        {40, 0, 1, 0, 0, 1},         // translation
        {0, 30, 0, -1, 1, 0},        // quarter turn
        {60, 10, -1, 0, 0, 1},       // mirror
        {5, 5, 2, 0, 0, 2},          // uniform scale
        {-7, 3, c30, -s30, s30, c30},  // 30 degrees
    };
    // The fixed seed repeats the same nests in every run with one standard library; the
    // distribution's mapping may differ between libraries.
    std::mt19937 rng(2024);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        TearDown();
        SetUp();
        // Designs 0 (the document) to 4: each places only later ones, so a
        // nest is at most four placements deep.
        Model m;
        m.lines.resize(5);
        m.places.resize(5);
        for (int d = 4; d >= 0; --d) {
            char name[16];
            std::snprintf(name, sizeof name, "R%d.KVD", d);
            zdoc_tag* doc = d == 0 ? doc_ : design(name);
            int n = rnd(0, 4);
            for (int i = 0; i < n; ++i) {
                float x = static_cast<float>(rnd(-30, 30)), y = static_cast<float>(rnd(-30, 30));
                // The x step is at least 1, so no line has zero length.
                Model::Line l{x, y, x + rnd(1, 9), y + rnd(-4, 4)};
                m.lines[static_cast<size_t>(d)].push_back(l);
                insert(doc, doc->root, line(100 + 100 * i, 1, l.x0, l.y0, l.x1, l.y1));
            }
            if (d < 4) {
                int k = rnd(0, 3);
                for (int i = 0; i < k; ++i) {
                    // Placing only higher indices rules out cycles.
                    int to = rnd(d + 1, 4);
                    ztransform_tag t = kinds[rnd(0, 4)];
                    t.tx += static_cast<float>(rnd(-9, 9));
                    char placed[16];
                    std::snprintf(placed, sizeof placed, "R%d.KVD", to);
                    // Placements are numbered from 5000, clear of the lines, which end at 400 at
                    // most.
                    place(doc, doc->root, 5000 + 100 * i, placed, t);
                    m.places[static_cast<size_t>(d)].push_back({to, t});
                }
            }
        }
        // Boxes are refreshed from the last design to the document, so that each placement finds
        // its design's box up to date.
        for (int d = 4; d >= 0; --d) {
            char name[16];
            std::snprintf(name, sizeof name, "R%d.KVD", d);
            zdoc_tag* doc = d == 0 ? doc_ : design(name);
            itemtree_refresh_embed_boxes(doc->root);
        }
        double length = 0;
        int count = 0;
        zsize_tag box{};
        // A box left at zeros would draw the origin into the extent.
        extent_init(&box);
        m.flatten(0, xform_identity, &length, &count, &box);
        // The tolerance is relative above a length of 1 and absolute below: a length of 500 may
        // differ by 0.05.
        EXPECT_NEAR(total("LENgth"), length, 1e-4 * std::max(1.0, length));
        EXPECT_NEAR(total("LENgth WINdow -1000 -1000 1000 1000"), length, 1e-4 * std::max(1.0, length));
        EXPECT_FLOAT_EQ(total("LENgth LN"), static_cast<float>(count));
        EXPECT_EQ(cmd("SIZe VARiable X0 Y0 X1 Y1 WINdow -1000 -1000 1000 1000"), "");
        // Without a line the model's box has no corners to compare.
        if (count > 0) {
            float span = std::max(box.xmax - box.xmin, box.ymax - box.ymin);
            // A span of 200 gives 0.02 + 0.001 = 0.021.
            float tol = 1e-4f * std::max(1.0f, span) + 1e-3f;
            EXPECT_NEAR(real("X0"), box.xmin, tol);
            EXPECT_NEAR(real("X1"), box.xmax, tol);
            EXPECT_NEAR(real("Y0"), box.ymin, tol);
            EXPECT_NEAR(real("Y1"), box.ymax, tol);
        }
    }
}

}  // namespace
