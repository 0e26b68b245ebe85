// Tests of fold labels at points (the nearest line wins, fold lines lose a
// tie, nothing beyond the reach, no label below an overlong path) and of the
// span of a line across an outline, checked against GEOS (shapely) on random
// star-shaped outlines (testdata/span_oracle.py).

#include "kernel/foldgeom/fold_label_points.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/fold/fold_test_fixture.h"
#include "kernel/model/itemref.h"

namespace {

class FoldLabelPointTest : public FlatDesignTest {
protected:
    void put(zitemtree* section, zitem* it, int line)
    {
        it->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc_, &it, section);
    }
    std::string label_at(float x, float y, int* length = nullptr)
    {
        zitemref ref;
        itemref_init(doc_, doc_->root, &ref);
        char text[FOLD_LABEL_TEXT_SIZE];
        const int n = fold_label_at_point(&ref, zcoord_tag{x, y}, text);
        if (length)
            *length = n;
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(text));
        EXPECT_TRUE(msgcode_ok());
        return text;
    }
};

TEST_F(FoldLabelPointTest, NearestLineLabelsThePointAndFoldLinesLoseATie)
{
    zitemtree* s = add_section(doc_->root, "S", 100);
    put(s, line_item(0, 11, 50, 11, 2), 100);   // a crease 1 above the point
    put(s, line_item(0, 9, 50, 9, 1), 200);     // a cut 1 below it
    put(s, line_item(0, 25, 50, 25, 1), 300);
    EXPECT_EQ(label_at(20, 10), "(S,2.00)");
    // Nearer, the crease wins in spite of its handicap.
    EXPECT_EQ(label_at(20, 10.9f), "(S,1.00)");
    // A section of a class that is not searched labels nothing.
    zitemtree* other = add_section(doc_->root, "X", 200, 30);
    put(other, line_item(0, 20, 50, 20, 1), 100);
    EXPECT_EQ(label_at(20, 20.1f), "(S,3.00)");
    // Nothing within 7.0: an empty text and 0.
    int n = -1;
    EXPECT_EQ(label_at(20, 50, &n), "");
    EXPECT_EQ(n, 0);
}

TEST_F(FoldLabelPointTest, LineBelowAnOverlongPathLabelsNothing)
{
    zitemtree* parent = add_section(doc_->root, "S", 100);
    std::string path = "S";
    while (path.size() <= FOLD_LABEL_PATH_MAX) {
        parent = add_section(parent, "ABCDEFGHI", 100);
        path += ":ABCDEFGHI";
    }
    put(parent, line_item(0, 9, 50, 9, 1), 100);
    EXPECT_EQ(label_at(20, 10), "");
    put(add_section(doc_->root, "T", 200), line_item(0, 12, 50, 12, 1), 100);
    EXPECT_EQ(label_at(20, 10), "(T,1.00)");
}

// An arc of radius 3 about the point, line 150, is 3 from it; a cut 3.02
// away loses; a crease at 2.98 counts 3.01 and loses too.
TEST_F(FoldLabelPointTest, ArcNearestThePointLabelsIt)
{
    zitemtree* s = add_section(doc_->root, "S", 100);
    zitem* arc = line_item(23, 10, 23, 10, 1);
    zgeomline_tag& g = item_as_line(arc)->seg;
    g.centre = {20, 10};
    g.radius = 3;
    g.sweep = static_cast<float>(M_PI);
    g.start = {23, 10};
    g.end = {17, 10};
    g.length = static_cast<float>(3 * M_PI);
    put(s, arc, 150);
    put(s, line_item(0, 6.98f, 50, 6.98f, 1), 200);
    put(s, line_item(0, 7.02f, 50, 7.02f, 2), 300);
    EXPECT_EQ(label_at(20, 10), "(S,1.50)");
}

zitem* straight(float x0, float y0, float x1, float y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 1;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {x0, y0};
    s.end = {x1, y1};
    s.radius = -1.0f;
    s.length = std::hypot(x1 - x0, y1 - y0);
    return it;
}

zitem* polygon_chain(const std::vector<zcoord_tag>& p)
{
    zitem* list = nullptr;
    for (size_t i = 0; i < p.size(); i++) {
        const zcoord_tag a = p[i], b = p[(i + 1) % p.size()];
        itemlist_append(&list, straight(a.x, a.y, b.x, b.y));
    }
    return list;
}

// A diagonal through two corners of a square meets each corner twice: the
// pair of equal points is passed over, the next pair (middle (5, 5) inside)
// is the span.
TEST(LineSpanInOutline, DiagonalThroughCornersSkipsTheDoubledCrossing)
{
    zitem* sq = polygon_chain({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    zitem* line = straight(-5, -5, 15, 15);
    zcoord_tag first{-1, -1}, second{-1, -1};
    line_span_in_outline(sq, line, &first, &second);
    EXPECT_NEAR(first.x, 0, 1e-4);
    EXPECT_NEAR(first.y, 0, 1e-4);
    EXPECT_NEAR(second.x, 10, 1e-4);
    EXPECT_NEAR(second.y, 10, 1e-4);
    item_free(&line);
    itemlist_free(&sq);
}

TEST(LineSpanInOutline, UShapeGivesTheFirstInnerPair)
{
    zitem* u = polygon_chain({{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}});
    struct Case {
        zcoord_tag a, b, first, second;
    } cases[] = {
        {{-5, 10}, {35, 10}, {0, 10}, {10, 10}},     // four crossings
        {{35, 10}, {-5, 10}, {30, 10}, {20, 10}},    // the same drawn backwards
        {{5, -5}, {5, 25}, {5, 0}, {5, 20}},         // two crossings
    };
    for (const Case& c : cases) {
        zitem* line = straight(c.a.x, c.a.y, c.b.x, c.b.y);
        zcoord_tag first{-1, -1}, second{-1, -1};
        line_span_in_outline(u, line, &first, &second);
        EXPECT_NEAR(first.x, c.first.x, 1e-4);
        EXPECT_NEAR(first.y, c.first.y, 1e-4);
        EXPECT_NEAR(second.x, c.second.x, 1e-4);
        EXPECT_NEAR(second.y, c.second.y, 1e-4);
        item_free(&line);
    }
    // A line missing the outline: both ends at the origin.
    zitem* away = straight(-5, 40, 35, 40);
    zcoord_tag first{-1, -1}, second{-1, -1};
    line_span_in_outline(u, away, &first, &second);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(second.y, 0);
    item_free(&away);
    itemlist_free(&u);
}

// GEOS's piece of each line inside the polygon nearest the line's start.
std::vector<std::string> span_oracle(const std::string& request)
{
    char path[] = "/tmp/kvd_span_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    close(fd);
    const std::string cmd = "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/foldgeom/testdata/span_oracle.py < " +
                            std::string(path) + " 2>&1";
    std::vector<std::string> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out.push_back(buf);
        EXPECT_EQ(pclose(p), 0);
    }
    unlink(path);
    return out;
}

class LineSpanOracle : public FlatDesignTest {};

TEST_F(LineSpanOracle, RandomStarOutlinesAgainstGeos)
{
    std::mt19937 rng(97);
    std::uniform_real_distribution<float> unit(0, 1);
    struct Probe {
        std::vector<zcoord_tag> poly;
        zcoord_tag a, b;
    };
    std::vector<Probe> probes;
    std::ostringstream request;
    request.precision(9);
    for (int k = 0; k < 40; k++) {
        const int n = 5 + static_cast<int>(unit(rng) * 20);
        std::vector<zcoord_tag> poly;
        for (int i = 0; i < n; i++) {
            const float angle = 2 * geom_pi * (i + 0.8f * unit(rng)) / n;
            const float r = 10 + 40 * unit(rng);
            poly.push_back({r * std::cos(angle), r * std::sin(angle)});
        }
        request << "P";
        for (const zcoord_tag& p : poly)
            request << ' ' << p.x << ' ' << p.y;
        request << '\n';
        for (int j = 0; j < 4; j++) {
            // Both ends on a circle outside the outline.
            const float t0 = 2 * geom_pi * unit(rng), t1 = t0 + geom_pi * (0.5f + unit(rng));
            const zcoord_tag a{60 * std::cos(t0), 60 * std::sin(t0)}, b{60 * std::cos(t1), 60 * std::sin(t1)};
            request << "L " << a.x << ' ' << a.y << ' ' << b.x << ' ' << b.y << '\n';
            probes.push_back({poly, a, b});
        }
    }
    const std::vector<std::string> answers = span_oracle(request.str());
    ASSERT_EQ(answers.size(), probes.size());
    int compared = 0;
    for (size_t i = 0; i < probes.size(); i++) {
        SCOPED_TRACE(i);
        if (answers[i].rfind("NONE", 0) == 0)
            continue;
        float x0, y0, x1, y1;
        ASSERT_EQ(std::sscanf(answers[i].c_str(), "%f %f %f %f", &x0, &y0, &x1, &y1), 4) << answers[i];
        zitem* chain = polygon_chain(probes[i].poly);
        zitem* line = line_item(probes[i].a.x, probes[i].a.y, probes[i].b.x, probes[i].b.y);
        zcoord_tag first{1e9f, 1e9f}, second{1e9f, 1e9f};
        line_span_in_outline(chain, line, &first, &second);
        EXPECT_NEAR(first.x, x0, 2e-3);
        EXPECT_NEAR(first.y, y0, 2e-3);
        EXPECT_NEAR(second.x, x1, 2e-3);
        EXPECT_NEAR(second.y, y1, 2e-3);
        compared++;
        item_free(&line);
        itemlist_free(&chain);
    }
    EXPECT_GT(compared, 100);
}

}  // namespace
