// Tests of section regions: adding and subtracting the regions of two
// sections, hatching, and clipping a chain by loops; shapely is the oracle
// for hatch pieces and for the areas of unions and differences.

#include "kernel/contour/section_region.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

using namespace contour_test;

namespace {

zitem* square(float x0, float y0, float x1, float y1)
{
    return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// Areas A (outlines) and B (outlines less holes) of a copy of the section.
void areas(const zitemtree* section, float* a, float* b)
{
    zitemtree* copy = itemtree_copy(section, nullptr);
    zitem* rest = nullptr;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(5, 0.005f, &copy, &rest, a, b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    looplist_free(&loops);
    if (copy != nullptr) itemtree_free(&copy);
}

// Section names and items of the tree in walking order, as text.
void signature(const zitemtree* n, std::string* out)
{
    if (n == nullptr) return;
    char buf[160];
    if (n->header != nullptr) {
        std::snprintf(buf, sizeof buf, "[%.10s %d %d %d]", n->header->name, n->first, n->header->sclass,
                      n->header->stroke);
        *out += buf;
    }
    if (n->kind == TREE_LEAF && n->item != nullptr) {
        const zcoord_tag s = item_start_point_val(n->item), e = item_end_point_val(n->item);
        std::snprintf(buf, sizeof buf, "(%d %.3f %.3f %.3f %.3f %d)", n->first, s.x, s.y, e.x, e.y, n->item->type);
        *out += buf;
        return;
    }
    signature(n->left, out);
    signature(n->right, out);
}

bool has_section_named(const zitemtree* n, const char* name)
{
    if (n == nullptr) return false;
    if (n->header != nullptr && std::memcmp(n->header->name, name, 10) == 0) return true;
    return has_section_named(n->left, name) || has_section_named(n->right, name);
}

struct piece {
    zcoord_tag s, e;
};
std::vector<piece> pieces_of(zitemtree* section)
{
    zitem* list = nullptr;
    section_item_list(section, &list);
    std::vector<piece> v;
    for (zitem* it = list; it != nullptr; it = it->link) v.push_back({item_start_point_val(it), item_end_point_val(it)});
    return v;
}

// Answers of the shapely oracle, one a request.
std::vector<std::string> oracle(const std::vector<std::string>& requests)
{
    char path[] = "/tmp/kvd_region_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    for (const std::string& r : requests) text += r + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    const std::string cmd =
        "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/contour/testdata/region_oracle.py < " + std::string(path) + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (p != nullptr) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p) != nullptr) {
            std::string l(buf);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            lines.push_back(l);
        }
        EXPECT_EQ(pclose(p), 0) << (lines.empty() ? std::string() : lines.back());
    }
    unlink(path);
    return lines;
}

std::string ring_wkt(const std::vector<zcoord_tag>& pts)
{
    std::ostringstream o;
    o.precision(9);
    o << "(";
    for (size_t i = 0; i <= pts.size(); ++i) {
        const zcoord_tag& p = pts[i % pts.size()];
        o << (i ? ", " : "") << p.x << " " << p.y;
    }
    o << ")";
    return o.str();
}

zitem* ring_chain(const std::vector<zcoord_tag>& pts)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (size_t i = 0; i < pts.size(); ++i) {
        const zcoord_tag& p = pts[i];
        const zcoord_tag& q = pts[(i + 1) % pts.size()];
        itemlist_append_tail(line(p.x, p.y, q.x, q.y), &head, &tail);
    }
    return head;
}

zloop* fresh_loop()
{
    zloop* l = nullptr;
    return loop_new(&l);
}

double perimeter(const std::vector<zcoord_tag>& pts)
{
    double s = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const zcoord_tag& p = pts[i];
        const zcoord_tag& q = pts[(i + 1) % pts.size()];
        s += std::hypot(q.x - p.x, q.y - p.y);
    }
    return s;
}

}  // namespace

TEST(SectionRegion, SubtractingASquareLeavesAHoleAndNoFrame)
{
    state_scope state;
    zitemtree* target = tree_over(square(0, 0, 10, 10));
    section_region_subtract(zsectregionargs{0.005f, tree_over(square(4, 4, 6, 6)), target});
    EXPECT_TRUE(msgcode_ok());
    EXPECT_FALSE(has_section_named(target, "TEMPRECT  "));
    // Nothing of the frame is left outside the square.
    EXPECT_GE(target->extent.xmin, -0.01f);
    EXPECT_LE(target->extent.xmax, 10.01f);
    float a = 0, b = 0;
    areas(target, &a, &b);
    EXPECT_NEAR(a, 100.0f, 0.05f);
    EXPECT_NEAR(b, 96.0f, 0.05f);
    itemtree_free(&target);
}

TEST(SectionRegion, SubtractionAndUnionOfOverlappingSquares)
{
    state_scope state;
    zitemtree* target = tree_over(square(0, 0, 10, 10));
    section_region_subtract(zsectregionargs{0.005f, tree_over(square(5, 5, 15, 15)), target});
    float a = 0, b = 0;
    areas(target, &a, &b);
    EXPECT_NEAR(b, 75.0f, 0.05f);
    section_region_add(zsectregionargs{0.005f, tree_over(square(8, -5, 20, 2)), target});
    areas(target, &a, &b);
    EXPECT_NEAR(b, 75.0f + 84.0f - 4.0f, 0.05f);
    itemtree_free(&target);
    // An empty source or target leaves the target as it was.
    target = tree_over(square(0, 0, 10, 10));
    std::string before, after;
    signature(target, &before);
    section_region_subtract(zsectregionargs{0.005f, section_node_new(""), target});
    section_region_add(zsectregionargs{0.005f, section_node_new(""), target});
    signature(target, &after);
    EXPECT_EQ(before, after);
    itemtree_free(&target);
}

TEST(SectionRegion, AddingIntoAnEmptyTargetMovesTheLoopSections)
{
    state_scope state;
    zitem* items = square(0, 0, 10, 10);
    itemlist_concat(square(2, 2, 4, 4), &items);
    itemlist_concat(square(20, 0, 25, 5), &items);
    zitemtree* source = tree_over(items);
    zitemtree* reference = itemtree_copy(source, nullptr);
    section_build_loops(0.005f, reference);
    std::string want, got;
    signature(reference, &want);
    zitemtree* target = section_node_new("T");
    section_region_add(zsectregionargs{0.005f, source, target});
    signature(target, &got);
    EXPECT_NE(want.find('['), std::string::npos);
    // The target's own name comes first, then the same loop sections.
    EXPECT_EQ(got.substr(got.find(']') + 1), want.substr(want.find(']') + 1));
    itemtree_free(&reference);
    itemtree_free(&target);
}

TEST(SectionHatch, SquareAtSpacingOneGivesNineAlternatingLines)
{
    state_scope state;
    zitemtree* target = section_node_new("");
    section_hatch(zhatchargs{1.0f, 0.0f, 0.005f, tree_over(square(0, 0, 10, 10)), target, false, false, 5, 3, 7});
    ASSERT_TRUE(msgcode_ok());
    std::vector<piece> v = pieces_of(target);
    ASSERT_EQ(v.size(), 9u);
    for (size_t i = 0; i < v.size(); ++i) {
        const float y = static_cast<float>(i + 1);
        EXPECT_NEAR(v[i].s.y, y, 1e-4f);
        EXPECT_NEAR(v[i].e.y, y, 1e-4f);
        EXPECT_NEAR(std::fabs(v[i].e.x - v[i].s.x), 10.0f, 1e-3f);
        EXPECT_EQ(v[i].e.x > v[i].s.x, i % 2 == 0) << i;
    }
    zitem* list = nullptr;
    section_item_list(target, &list);
    EXPECT_EQ(list->type, 5);
    EXPECT_EQ(list->pointage, 3);
    EXPECT_EQ(list->subtype, 7);
    itemtree_free(&target);

    struct {
        float spacing, angle;
        size_t count;
    } cases[] = {{0.01f, 0.0f, 0}, {-1.0f, 0.0f, 1}, {1.0f, static_cast<float>(M_PI / 2), 9}};
    for (const auto& c : cases) {
        target = section_node_new("");
        section_hatch_plain(c.spacing, c.angle, 0.005f, tree_over(square(0, 0, 10, 10)), target, false, true, 0, 0);
        v = pieces_of(target);
        EXPECT_EQ(v.size(), c.count) << c.spacing;
        if (c.angle != 0.0f) {
            for (const piece& p : v) EXPECT_NEAR(p.s.x, p.e.x, 1e-3f);
        }
        if (c.count == 1) {
            EXPECT_NEAR(v[0].s.y, 1.0f, 1e-4f);
        }
        itemtree_free(&target);
    }
}

TEST(SectionHatch, LinesThatOutrunTheNumberingStop)
{
    state_scope state;
    zitemtree* target = tree_over(square(0, 0, 1, 1));
    std::string before, after;
    signature(target, &before);
    section_hatch_plain(0.015f, 0.0f, 0.005f, tree_over(square(0, 0, 1e6f, 1e6f)), target, true, false, 1, 2);
    EXPECT_TRUE(msgcode_is("UILSPA"));
    signature(target, &after);
    EXPECT_EQ(before, after);
    itemtree_free(&target);
}

TEST(ChainClipByLoops, PartsInsideEachLoopInLoopOrder)
{
    state_scope state;
    zloop* loops = nullptr;
    looplist_append(fresh_loop(), &loops)->items = square(0, 0, 10, 10);
    looplist_append(fresh_loop(), &loops)->items = square(20, 0, 30, 10);
    zitem* out = chain_clip_by_loops(zcliploopsargs{loops, line(-5, 5, 35, 5)});
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->link, nullptr);
    EXPECT_EQ(out->link->link, nullptr);
    EXPECT_NEAR(item_start_point_val(out).x, 0.0f, 1e-3f);
    EXPECT_NEAR(item_start_point_val(out->link).x, 20.0f, 1e-3f);
    EXPECT_NEAR(itemlist_length(out), 20.0f, 1e-3f);
    itemlist_free(&out);
    // Without a chain the loops only go.
    loops = nullptr;
    looplist_append(fresh_loop(), &loops)->items = square(0, 0, 1, 1);
    EXPECT_EQ(chain_clip_by_loops(zcliploopsargs{loops, nullptr}), nullptr);
}

TEST(SectionRegionOracle, HatchPiecesAndAreasMatchShapely)
{
    state_scope state;
    std::mt19937 rng(29);
    std::vector<std::string> requests;
    struct hatch_case {
        size_t count;
        double length;
    };
    std::vector<hatch_case> hatches;
    std::vector<double> areas_got, areas_tol;
    for (int round = 0; round < 6; ++round) {
        const std::vector<zcoord_tag> outer = star(rng, 0, 0, 30, 50, 24);
        const std::vector<zcoord_tag> hole = star(rng, 3, -2, 6, 12, 9);
        std::vector<zcoord_tag> hole_cw(hole.rbegin(), hole.rend());
        const std::string poly = "POLYGON(" + ring_wkt(outer) + ", " + ring_wkt(hole_cw) + ")";
        const float angle = std::uniform_real_distribution<float>(0.0f, 3.0f)(rng);
        const float spacing = std::uniform_real_distribution<float>(0.7f, 2.5f)(rng);
        zitem* items = ring_chain(outer);
        itemlist_concat(ring_chain(hole), &items);
        zitemtree* target = section_node_new("");
        section_hatch_plain(spacing, angle, 0.005f, tree_over(items), target, false, false, 1, 2);
        ASSERT_TRUE(msgcode_ok());
        zitem* list = nullptr;
        section_item_list(target, &list);
        int n = 0;
        for (zitem* it = list; it != nullptr; it = it->link) ++n;
        hatches.push_back({static_cast<size_t>(n), itemlist_length(list)});
        itemtree_free(&target);
        char head[64];
        std::snprintf(head, sizeof head, "HATCH %.9g %.9g ", angle, spacing);
        requests.push_back(head + poly);

        // A second star overlapping the first: union and difference.
        const std::vector<zcoord_tag> other = star(rng, 40, 10, 20, 35, 17);
        const std::string a = "POLYGON(" + ring_wkt(outer) + ")";
        const std::string b = "POLYGON(" + ring_wkt(other) + ")";
        const double tol = (perimeter(outer) + perimeter(other)) * 0.005;
        for (int op = 0; op < 2; ++op) {
            zitemtree* t = tree_over(ring_chain(outer));
            zsectregionargs args{0.005f, tree_over(ring_chain(other)), t};
            if (op == 0) section_region_add(args);
            else section_region_subtract(args);
            float fa = 0, fb = 0;
            areas(t, &fa, &fb);
            areas_got.push_back(fb);
            areas_tol.push_back(tol);
            itemtree_free(&t);
            requests.push_back((op == 0 ? "UNION " : "DIFF ") + a + "|" + b);
        }
    }
    const std::vector<std::string> answers = oracle(requests);
    ASSERT_EQ(answers.size(), requests.size());
    size_t h = 0, r = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        std::istringstream in(answers[i]);
        if (requests[i].rfind("HATCH", 0) == 0) {
            size_t count = 0;
            double length = 0;
            in >> count >> length;
            EXPECT_EQ(hatches[h].count, count) << requests[i];
            EXPECT_NEAR(hatches[h].length, length, 1e-4 * length + 0.01) << requests[i];
            ++h;
        } else {
            double area = 0;
            in >> area;
            EXPECT_NEAR(areas_got[r], area, areas_tol[r]) << requests[i];
            ++r;
        }
    }
}
