// The loop and offset stages against GEOS: random convex polygons, copies of
// the results flattened at 0.001. INSIDE and OUTSIDE fill areas agree with
// GEOSIntersection and GEOSDifference, and offset areas with
// GEOSBufferWithStyle (mitre joins with EXTend, round joins without), each
// within the perimeter times 0.005.

#include <geos_c.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kernel/contour/geos_oracle.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/output/proc_stages.h"
#include "kernel/runtime/option_access.h"

using contour_test::geos_scope;
using contour_test::polygon_of;

namespace {

// Feeds random convex polygons through one-step pipelines and compares the areas that come out
// with those GEOS computes from the same vertices. The run method drives both tests: it drains a
// processed scan and splits the output into chains of lines, which the caller must free, while the
// remaining items stay in out_ until the next run or the tear-down. Fixed seeds repeat the same
// shapes from run to run of one build, so the round number in a failure message is enough to find
// the case again.
constexpr double two_pi = 6.283185307179586;

// A counter-clockwise convex polygon: points on a circle about (cx, cy) at
// sorted random angles no closer than a tenth of a turn.
std::vector<zcoord_tag> random_convex(std::mt19937& rng, double cx, double cy, double r)
{
    std::uniform_int_distribution<int> count(5, 9);
    std::uniform_real_distribution<double> jitter(0.0, 0.5);
    const int n = count(rng);
    std::vector<zcoord_tag> v;
    const double a0 = jitter(rng) * two_pi;
    for (int i = 0; i < n; ++i) {
        // Each point moves forward by less than a quarter of its step, so neighbours lie between
        // 0.75/n and 1.25/n of a turn apart and stay in order. With 5 points the widest gap is
        // below a quarter turn, which keeps the centre well inside the polygon.
        const double a = a0 + two_pi * (i + jitter(rng) * 0.5) / n;
        v.push_back(zcoord_tag{static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
    }
    return v;
}

GEOSGeometry* geos_polygon(GEOSContextHandle_t h, const std::vector<zcoord_tag>& v)
{
    std::vector<double> xy;
    // Runs one step past the end so that the first vertex is repeated, as GEOS wants a closed
    // ring. The list must not be empty, because the index is taken modulo its size.
    for (size_t i = 0; i <= v.size(); ++i) {
        xy.push_back(v[i % v.size()].x);
        xy.push_back(v[i % v.size()].y);
    }
    return polygon_of(h, xy);
}

// Serves to scale the tolerance: small errors along the outline change the area in proportion to
// its length.
double perimeter(const std::vector<zcoord_tag>& v)
{
    double p = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const zcoord_tag& a = v[i];
        const zcoord_tag& b = v[(i + 1) % v.size()];
        p += std::hypot(b.x - a.x, b.y - a.y);
    }
    return p;
}

// The area of a closed chain by GEOS, flattened at 0.001.
double flat_area(GEOSContextHandle_t h, const zitem* chain)
{
    GEOSGeometry* g = polygon_of(h, chain);
    double a = 0;
    GEOSArea_r(h, g, &a);
    GEOSGeom_destroy_r(h, g);
    return a;
}

}  // namespace

class StageOracle : public ScanTest {
protected:
    void TearDown() override
    {
        // The kept items go before the fixture's own tear-down.
        itemlist_free(&out_);
        ScanTest::TearDown();
    }
    // The modulo joins the last vertex back to the first, so the lines form a closed outline,
    // numbered 100, 110 and so on.
    void polygon(zitemtree* section, const std::vector<zcoord_tag>& v)
    {
        for (size_t i = 0; i < v.size(); ++i) {
            const zcoord_tag& a = v[i];
            const zcoord_tag& b = v[(i + 1) % v.size()];
            add_line(section, static_cast<int>(100 + 10 * i), a.x, a.y, b.x, b.y);
        }
    }
    // The identity placement leaves the polygon's coordinates as given, so they can be compared
    // directly with those handed to GEOS.
    zitemtree* group(zitemtree* parent, int line)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        s->sclass = 1500;
        s->stroke = 10;
        s->placement = kIdentity;
        field_name(s->name, "G");
        zitemtree* n = itemtree_insert_item(doc_, &it, parent);
        if (n->header) n->header->stroke = 10;
        return n;
    }
    // Runs the section through the steps; the closed chains of the sections
    // handed out (each section's lines) are returned, the items kept in out_.
    std::vector<zitem*> run(zchainnode* p, zitemtree* section)
    {
        itemlist_free(&out_);
        zitemref ref;
        itemref_init(doc_, section, &ref);
        zscandata* s = nullptr;
        proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, p, 0, &s);
        zitem* it = nullptr;
        // The scan is passed by address and may be null afterwards, hence the tests here and
        // before scan_end. A successful call can also come without an item.
        while (s && proc_scan_next(&s, &it)) {
            if (!it) continue;
            // Cuts the item loose so that only this one is appended.
            it->link = nullptr;
            itemlist_append(&out_, it);
        }
        if (s) scan_end(&s);
        // Each section's lines threaded on their own: the output list is
        // taken apart into chains.
        std::vector<zitem*> chains;
        zitem* list = out_;
        // Emptied first, because the loop puts the items that are not lines back into it.
        out_ = nullptr;
        zitem* cur = nullptr;
        zitem** tail = nullptr;
        while (list) {
            zitem* i = list;
            list = i->link;
            i->link = nullptr;
            // Lines in a row form one chain and an item of any other kind ends it: section, three
            // lines, section, four lines gives two chains.
            if (i->kind == TLINE) {
                if (cur == nullptr) {
                    cur = i;
                    tail = &i->link;
                } else {
                    *tail = i;
                    tail = &i->link;
                }
                continue;
            }
            if (cur != nullptr) chains.push_back(cur);
            cur = nullptr;
            itemlist_append(&out_, i);
        }
        // The last chain has no item after it to close it.
        if (cur != nullptr) chains.push_back(cur);
        return chains;
    }
    zitem* out_ = nullptr;
};

TEST_F(StageOracle, InsideAndOutsideFillsAgainstGeos)
{
    geos_scope g;
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> pos(30.0, 70.0), rad(15.0, 35.0);
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
        const std::vector<zcoord_tag> ref = random_convex(rng, 50, 50, rad(rng));
        const std::vector<zcoord_tag> src = random_convex(rng, pos(rng), pos(rng), rad(rng));
        GEOSGeometry* gr = geos_polygon(g.h, ref);
        GEOSGeometry* gs = geos_polygon(g.h, src);
        // A reference wholly inside the source would leave a hole; not compared.
        const bool hole = GEOSContains_r(g.h, gs, gr) == 1;
        if (!hole) {
            zitemtree* r = add_section(doc_->root, 1000 + 20 * round, "R");
            polygon(r, ref);
            // Must be set before the run, as the loop stages take their reference from the
            // document's current section when the scan begins.
            itemref_init(doc_, r, &doc_->pos2);
            zitemtree* d = add_section(doc_->root, 1010 + 20 * round, "D");
            polygon(group(d, 100), src);
            for (int stage : {7, 8}) {   // INSIDE, OUTSIDE
                zchainnode* p = nullptr;
                scan_step_insert(static_cast<int16_t>(stage), &p);
                std::vector<zitem*> chains = run(p, d);
                EXPECT_TRUE(msgcode_ok()) << round << " " << code();
                msgcode_clear();
                double ours = 0;
                // OUTSIDE can leave several separate pieces, so the areas are summed, and their
                // absolute values make the direction of each outline irrelevant.
                for (zitem* c : chains) {
                    ours += std::fabs(path_signed_area(c));
                    itemlist_free(&c);
                }
                GEOSGeometry* want = stage == STAGE_INSIDE ? GEOSIntersection_r(g.h, gs, gr)
                                                           : GEOSDifference_r(g.h, gs, gr);
                double area = 0;
                GEOSArea_r(g.h, want, &area);
                GEOSGeom_destroy_r(g.h, want);
                EXPECT_NEAR(ours, area, perimeter(src) * 0.005) << round << " stage " << stage;
                pipeline_free(&p);
                ++compared;
            }
        }
        GEOSGeom_destroy_r(g.h, gr);
        GEOSGeom_destroy_r(g.h, gs);
    }
    // Guards against a test that passes by skipping. Each compared round counts twice, so at least
    // 21 of the 40 must have taken part.
    EXPECT_GT(compared, 40);
}

TEST_F(StageOracle, OffsetAreasAgainstGeosBuffers)
{
    geos_scope g;
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> rad(10.0, 40.0), dist(0.5, 4.0);
    const int extend = keyword_find_cstr("EXTEND");
    for (int round = 0; round < 40; ++round) {
        const std::vector<zcoord_tag> v = random_convex(rng, 50, 50, rad(rng));
        // Every third round offsets inward. The smallest radius is 10 and the widest gap a quarter
        // turn, so each edge stays about 7 from the centre; an inward offset of at most 4
        // therefore leaves a polygon.
        const float d = static_cast<float>(dist(rng) * (round % 3 == 0 ? -1.0 : 1.0));
        // Alternating by two against the sign's three covers all four pairings of join and
        // direction within six rounds.
        const bool mitre = round % 2 == 0;
        zitemtree* s = add_section(doc_->root, 100 + 10 * round, "S");
        polygon(s, v);
        // Drops the EXTEND recorded by an earlier round, which would otherwise give a round-join
        // case mitred corners.
        zstate->zoptset.reset();
        if (mitre) optarg_record(extend);
        zchainnode* p = nullptr;
        scan_step_insert(STEP_OFFSET, &p);
        pipeline_offset_set(p, d);
        std::vector<zitem*> chains = run(p, s);
        ASSERT_TRUE(msgcode_ok()) << round << " " << code();
        // Stops the test here, since the code below reads the first chain.
        ASSERT_EQ(chains.size(), 1u) << round;
        GEOSGeometry* src = geos_polygon(g.h, v);
        // The 64 segments per quarter circle keep the arcs close to true, and the mitre limit of
        // 1000 keeps GEOS from cutting off sharp corners.
        GEOSGeometry* buffer = GEOSBufferWithStyle_r(g.h, src, d, 64, GEOSBUF_CAP_ROUND,
                                                     mitre ? GEOSBUF_JOIN_MITRE : GEOSBUF_JOIN_ROUND, 1000.0);
        double want = 0;
        GEOSArea_r(g.h, buffer, &want);
        EXPECT_NEAR(flat_area(g.h, chains[0]), want, itemlist_length(chains[0]) * 0.005)
            << round << " d " << d << (mitre ? " mitre" : " round");
        GEOSGeom_destroy_r(g.h, buffer);
        GEOSGeom_destroy_r(g.h, src);
        itemlist_free(&chains[0]);
        pipeline_free(&p);
    }
    // Leaves no option set for tests that run later.
    zstate->zoptset.reset();
}
