// Tests of the corrugation edge profile: the default build-up of a board that
// names a flute, the wave's arcs and beziers, and the profile's sections, their
// order, stacking and the waves inside their bands.

#include "kernel/foldgeom/corrugation_edge.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace {

struct zsectionrow {
    std::string name;
    int line;
    int sclass;
    int stroke;
    zsize_tag box;
    int items;
};

std::vector<zsectionrow> sections_of(zitemtree* root)
{
    std::vector<zsectionrow> rows;
    section_entries_each(root, [&](zitemtree* n) {
        if (!n->header)
            return true;
        std::string name(n->header->name, SECTION_NAME_LEN);
        name.erase(name.find_last_not_of(' ') + 1);
        zitem* items = nullptr;
        section_item_list(n, &items);
        int count = 0;
        for (zitem* it = items; it; it = it->link)
            count++;
        rows.push_back({name, n->first, n->header->sclass, n->header->stroke, n->extent, count});
        return true;
    });
    return rows;
}

// Points along a closed chain: lines at their ends, arcs and beziers in 32 steps.
std::string loop_points(const zitem* chain)
{
    std::string s;
    char buf[64];
    auto put = [&](zcoord_tag p) {
        std::snprintf(buf, sizeof buf, " %.6f %.6f", p.x, p.y);
        s += buf;
    };
    for (const zitem* it = chain; it; it = it->link) {
        if (it->kind == TBEZIER) {
            const zbezier* b = item_as_bezier(it);
            for (int k = 0; k < 32; k++) {
                const float t = k / 32.0f, u = 1 - t;
                put({u * u * u * b->start.x + 3 * u * u * t * b->control1.x + 3 * u * t * t * b->control2.x +
                         t * t * t * b->end.x,
                     u * u * u * b->start.y + 3 * u * u * t * b->control1.y + 3 * u * t * t * b->control2.y +
                         t * t * t * b->end.y});
            }
            continue;
        }
        const zgeomline_tag& g = item_as_line(it)->seg;
        const int steps = g.radius > 0 ? 32 : 1;
        for (int k = 0; k < steps; k++) {
            zcoord_tag p = g.start;
            if (k > 0) seg_point_at(&g, g.length * k / steps, &p);
            put(p);
        }
    }
    return s;
}

// GEOS's answer for each "I inner | outer" request (testdata/band_oracle.py).
std::vector<int> inside_oracle(const std::string& request)
{
    char path[] = "/tmp/kvd_wave_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    close(fd);
    const std::string cmd =
        "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/foldgeom/testdata/band_oracle.py < " + std::string(path) + " 2>&1";
    std::vector<int> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out.push_back(std::atoi(buf));
        EXPECT_EQ(pclose(p), 0);
    }
    unlink(path);
    return out;
}

zfolddesign* board_design(float caliper, const char* flute)
{
    zfolddesign* d = folddesign_new();
    d->caliper = caliper;
    std::strncpy(d->flute, flute, sizeof d->flute - 1);
    d->inside_colour.colour = 0x00336699;
    return d;
}

TEST_F(Fold3dTest, NamedFluteWithoutMediaGetsDefaultLayers)
{
    zfolddesign* d = board_design(5.0f, "BC");
    board_layers_default(d);
    const zboard& b = d->board;
    ASSERT_EQ(b.nmediums, 2);
    EXPECT_EQ(b.nliners, 3);
    EXPECT_FLOAT_EQ(b.flutes[0].height, 2.0f);
    EXPECT_FLOAT_EQ(b.flutes[1].height, 3.0f);
    EXPECT_FLOAT_EQ(b.flutes[0].pitch, 5.0f);
    EXPECT_FLOAT_EQ(b.flutes[1].pitch, 7.5f);
    const float liner = 5.0f * 0.37f / 5.0f / 1.6f;
    EXPECT_FLOAT_EQ(b.liners[2].caliper, liner);
    EXPECT_FLOAT_EQ(b.mediums[1].caliper, liner * 1.25f / 1.6f);
    EXPECT_EQ(b.liners[0].colour, 0x00336699);
    EXPECT_FLOAT_EQ(b.repeat_length[0], 15.0f);
    folddesign_free(&d);

    // One letter: one medium as high as the caliper. A completed board and
    // a board without flute name stay as they are; a medium without pitch
    // is redone.
    d = board_design(4.0f, "C");
    board_layers_default(d);
    EXPECT_EQ(d->board.nmediums, 1);
    EXPECT_EQ(d->board.nliners, 2);
    EXPECT_FLOAT_EQ(d->board.flutes[0].pitch, 10.0f);
    EXPECT_FLOAT_EQ(d->board.repeat_length[0], 10.0f);
    d->board.liners[0].caliper = 0.3f;
    board_layers_default(d);
    EXPECT_FLOAT_EQ(d->board.liners[0].caliper, 0.3f);
    d->board.flutes[0].pitch = 0.0f;
    board_layers_default(d);
    EXPECT_FLOAT_EQ(d->board.flutes[0].pitch, 10.0f);
    d->board.nmediums = 7;   // more than a board holds
    board_layers_default(d);
    EXPECT_EQ(d->board.nmediums, 2);
    folddesign_free(&d);

    d = board_design(0.5f, "");
    board_layers_default(d);
    EXPECT_EQ(d->board.nmediums, 0);
    EXPECT_EQ(d->board.nliners, 0);
    folddesign_free(&d);
}

// Flat quarter waves are arcs, steep ones beziers; the pieces join end to
// start, troughs at x = k a, crests half way, over n flutes.
TEST_F(Fold3dTest, WaveQuartersAreArcsWhenFlatBeziersWhenSteep)
{
    struct zcase {
        float b;
        int kind;
    } cases[] = {{0.5f, TLINE}, {0.8f, TLINE}, {0.9f, TBEZIER}, {2.0f, TBEZIER}};
    for (const zcase& c : cases) {
        const float h = 3.0f, a = 4.0f;   // quarter length 1
        zitem* wave = corrugation_wave(h, c.b, a, 3);
        int n = 0;
        zcoord_tag last = item_start_point_val(wave);
        EXPECT_NEAR(last.x, 0.0f, 1e-5f);
        EXPECT_NEAR(last.y, h - c.b, 1e-5f);
        for (zitem* it = wave; it; it = it->link, n++) {
            EXPECT_EQ(it->kind, c.kind) << c.b;
            EXPECT_EQ(it->type, 14);
            const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            EXPECT_NEAR(s.x, last.x, 1e-4f);
            EXPECT_NEAR(s.y, last.y, 1e-4f);
            const float want_y[4] = {h, h + c.b, h, h - c.b};
            EXPECT_NEAR(e.x, 1.0f * static_cast<float>(n + 1), 1e-4f) << c.b << " piece " << n;
            EXPECT_NEAR(e.y, want_y[n % 4], 1e-4f) << c.b << " piece " << n;
            if (c.kind == TLINE) {
                // Each arc bulges away from the centre line: its middle
                // lies beyond the chord.
                const zgeomline_tag& seg = item_as_line(it)->seg;
                EXPECT_GT(seg.radius, 0.0f);
                zcoord_tag mid{};
                seg_point_at(&seg, 0.5f * seg.length, &mid);
                const bool low = n % 4 == 0 || n % 4 == 3;
                const float chord_y = 0.5f * (s.y + e.y);
                EXPECT_TRUE(low ? mid.y < chord_y : mid.y > chord_y) << c.b << " piece " << n;
            }
            last = e;
        }
        EXPECT_EQ(n, 12);
        itemlist_free(&wave);
    }
}

// Two mediums and three liners: MR 100, MW 200, L 300, MR 400, MW 500, L 600
// and the top liner at 700, all of class 1001 and stroke 10, stacked from 0
// to the caliper, each wave inside its band.
TEST_F(Fold3dTest, ProfileSectionsStackTheLayers)
{
    zfolddesign* d = board_design(5.0f, "BC");
    zitemtree* root = corrugation_edge_profile(doc_, d);
    const std::vector<zsectionrow> rows = sections_of(root);
    const char* names[] = {"MR0", "MW0", "L0", "MR1", "MW1", "L1", "L2"};
    ASSERT_EQ(rows.size(), 7u);
    for (size_t k = 0; k < rows.size(); k++) {
        EXPECT_EQ(rows[k].name, names[k]);
        EXPECT_EQ(rows[k].line, 100 * static_cast<int>(k + 1));
        EXPECT_EQ(rows[k].sclass, 1001);
        EXPECT_EQ(rows[k].stroke, 10);
        EXPECT_GT(rows[k].items, 0) << names[k];
        EXPECT_NEAR(rows[k].box.xmin, 0.0f, 1e-3f) << names[k];
        EXPECT_NEAR(rows[k].box.xmax, 15.0f, 1e-3f) << names[k];
    }
    const auto& mr0 = rows[0].box;
    const auto& l0 = rows[2].box;
    const auto& mr1 = rows[3].box;
    const auto& l1 = rows[5].box;
    const auto& l2 = rows[6].box;
    EXPECT_NEAR(l0.ymin, 0.0f, 1e-5f);
    EXPECT_NEAR(mr0.ymin, l0.ymax, 1e-5f);
    EXPECT_NEAR(l1.ymin, mr0.ymax, 1e-5f);
    EXPECT_NEAR(mr1.ymin, l1.ymax, 1e-5f);
    // Paper and scaled flutes fill the caliper: the top liner closes it.
    EXPECT_NEAR(l2.ymin, mr1.ymax, 1e-4f);
    EXPECT_NEAR(l2.ymax, 5.0f, 1e-5f);
    for (int k : {1, 4}) {
        const zsize_tag& w = rows[k].box;
        const zsize_tag& band = rows[k - 1].box;
        EXPECT_GE(w.ymin, band.ymin - 1e-3f);
        EXPECT_LE(w.ymax, band.ymax + 1e-3f);
        EXPECT_LT(w.ymin, band.ymin + 0.5f * (band.ymax - band.ymin));
        EXPECT_GT(w.ymax, band.ymin + 0.5f * (band.ymax - band.ymin));
    }
    EXPECT_FLOAT_EQ(d->board.repeat_length[0], 15.0f);
    EXPECT_FLOAT_EQ(d->board.repeat_length[1], 15.0f);
    itemtree_free(&root);
    folddesign_free(&d);
}

// The extra liner lies between liner 2 and medium 2, numbered after liner 2;
// a board without mediums draws its liner alone.
TEST_F(Fold3dTest, ExtraLinerAndLinerOnlyBoards)
{
    zfolddesign* d = board_design(5.0f, "BC");
    board_layers_default(d);
    d->board.has_lin3b = 1;
    d->board.mediums[BOARD_MEDIUMS - 1].caliper = 0.1f;
    zitemtree* root = corrugation_edge_profile(doc_, d);
    const std::vector<zsectionrow> rows = sections_of(root);
    std::vector<std::string> names;
    for (const zsectionrow& r : rows)
        names.push_back(r.name + "@" + std::to_string(r.line));
    const std::vector<std::string> want{"MR0@100", "MW0@200", "L0@300", "MR1@400",
                                        "MW1@500", "L1@600",  "LA@700", "L2@800"};
    EXPECT_EQ(names, want);
    if (rows.size() == want.size()) {
        EXPECT_NEAR(rows[6].box.ymin, rows[5].box.ymax, 1e-5f);   // on liner 2
        EXPECT_NEAR(rows[6].box.ymax - rows[6].box.ymin, 0.16f, 1e-5f);
        EXPECT_NEAR(rows[3].box.ymin, rows[6].box.ymax, 1e-5f);   // under medium 2
    }
    itemtree_free(&root);
    folddesign_free(&d);

    d = board_design(0.6f, "");
    d->board.nliners = 1;
    d->board.liners[0].caliper = 0.001f;   // drawn 0.2 thick
    root = corrugation_edge_profile(doc_, d);
    const std::vector<zsectionrow> liner = sections_of(root);
    ASSERT_EQ(liner.size(), 1u);
    EXPECT_EQ(liner[0].name, "L0");
    EXPECT_EQ(liner[0].sclass, 1001);
    EXPECT_NEAR(liner[0].box.ymin, 0.6f - 0.32f, 1e-5f);
    EXPECT_NEAR(liner[0].box.ymax, 0.6f, 1e-5f);
    itemtree_free(&root);
    folddesign_free(&d);
}

// Each wave section is a valid polygon inside its medium's band (within the
// point tolerance), for flat waves (arc quarters) and steep ones (bezier
// quarters), checked by GEOS.
TEST_F(Fold3dTest, WavesAreValidPolygonsInsideTheirBands)
{
    struct zcase {
        float caliper;
        const char* flute;
        float pitch_scale;
    } cases[] = {{5.0f, "BC", 1.0f}, {4.0f, "C", 3.0f}, {4.0f, "C", 0.5f}, {7.0f, "BC", 0.4f}};
    std::string request;
    int waves = 0, arcs = 0;
    for (const zcase& c : cases) {
        zfolddesign* d = board_design(c.caliper, c.flute);
        board_layers_default(d);
        for (int k = 0; k < d->board.nmediums; k++) d->board.flutes[k].pitch *= c.pitch_scale;
        zitemtree* root = corrugation_edge_profile(doc_, d);
        std::string band;
        section_entries_each(root, [&](zitemtree* n) {
            if (!n->header) return true;
            zitem* items = nullptr;
            section_item_list(n, &items);
            if (std::strncmp(n->header->name, "MR", 2) == 0) band = loop_points(items);
            if (std::strncmp(n->header->name, "MW", 2) == 0) {
                request += "I" + loop_points(items) + " |" + band + "\n";
                waves++;
                for (const zitem* it = items; it; it = it->link)
                    if (it->kind == TLINE && item_as_line(it)->seg.radius > 0) arcs++;
            }
            return true;
        });
        itemtree_free(&root);
        folddesign_free(&d);
    }
    EXPECT_EQ(waves, 6);
    EXPECT_GT(arcs, 0);
    const std::vector<int> valid = inside_oracle(request);
    ASSERT_EQ(static_cast<int>(valid.size()), waves);
    for (int k = 0; k < waves; k++) EXPECT_EQ(valid[k], 1) << "wave " << k;
}


// The edge of a board is read back into a table of 14 parts. The fullest
// build-up the board holds (four mediums, five liners and the extra liner)
// fills it exactly; counts a stored model carries past the board's slots
// are redone as the default build-up (two mediums, three liners and the
// extra liner) instead of giving more sections.
TEST_F(Fold3dTest, ProfileKeepsToFourteenParts)
{
    struct zcase {
        int16_t nmediums;
        int16_t nliners;
        size_t sections;
    } cases[] = {{4, 5, 14}, {9, 12, 8}, {4, 12, 8}, {32000, 32000, 8}};
    for (const zcase& c : cases) {
        zfolddesign* d = board_design(8.0f, "BC");
        zboard& b = d->board;
        b.nmediums = c.nmediums;
        b.nliners = c.nliners;
        b.has_lin3b = 1;
        b.repeat_length[0] = 6.0f;
        for (zboardflute& f : b.flutes) {
            f.height = 1.0f;
            f.pitch = 3.0f;
        }
        for (zboardlayerrec& l : b.liners) l.caliper = 0.2f;
        for (zboardlayerrec& m : b.mediums) m.caliper = 0.15f;
        zitemtree* root = corrugation_edge_profile(doc_, d);
        const std::vector<zsectionrow> rows = sections_of(root);
        EXPECT_EQ(rows.size(), c.sections) << c.nmediums << " " << c.nliners;
        EXPECT_LE(b.nmediums, BOARD_FLUTES);
        EXPECT_LE(b.nliners, BOARD_LINERS);
        if (c.sections == 14 && rows.size() == 14) {
            std::string names;
            for (const zsectionrow& r : rows) names += r.name + " ";
            EXPECT_EQ(names, "MR0 MW0 L0 MR1 MW1 L1 LA MR2 MW2 L2 MR3 MW3 L3 L4 ");
            // Stacked from liner 0 at 0 to the top liner under the caliper.
            EXPECT_NEAR(rows[2].box.ymin, 0.0f, 1e-4f);
            EXPECT_NEAR(rows[0].box.ymin, rows[2].box.ymax, 1e-4f);
            EXPECT_NEAR(rows[13].box.ymax, 8.0f, 1e-4f);
        }
        for (const zsectionrow& r : rows) EXPECT_GT(r.items, 0) << r.name;
        itemtree_free(&root);
        folddesign_free(&d);
    }
}

}  // namespace

// Two mediums by count (one of them without height) under a one-letter
// flute, with the extra liner flagged at no thickness: worked by hand for
// caliper 3. Liner 3 x 0.37 / 5 / 1.6 = 0.13875 (drawn 0.222), medium paper
// 0.13875 x 1.25 / 1.6 (drawn 0.1734375), extra liner forced 0.2 (drawn
// 0.32); flute heights 1.2 and 1.8, pitches 3 and 4.5, scale (3 - 1.3328750)
// / 3. Layers from 0: L0 0..0.222, MR0 ..1.0622885, L1 ..1.2842885, LA
// ..1.6042885, MR1 ..2.778, L2 2.778..3; lines 100 .. 800.
TEST_F(Fold3dTest, TwoMediumsByCountWithAForcedExtraLiner)
{
    zfolddesign* d = board_design(3.0f, "E");
    d->board.nmediums = 2;
    d->board.flutes[0].height = 1.0f;
    d->board.flutes[0].pitch = 2.0f;   // the second medium has no height: unusable
    d->board.has_lin3b = 1;
    zitemtree* root = corrugation_edge_profile(doc_, d);
    const zboard& b = d->board;
    EXPECT_EQ(b.nmediums, 2);
    EXPECT_EQ(b.nliners, 3);
    EXPECT_FLOAT_EQ(b.flutes[0].height, 1.2f);
    EXPECT_FLOAT_EQ(b.flutes[1].height, 1.8f);
    EXPECT_FLOAT_EQ(b.flutes[1].pitch, 4.5f);
    EXPECT_FLOAT_EQ(b.mediums[BOARD_MEDIUMS - 1].caliper, 0.2f);
    const std::vector<zsectionrow> rows = sections_of(root);
    struct zrow {
        const char* name;
        int line;
        float y0, y1;
    } want[] = {{"MR0", 100, 0.222f, 1.0622885f}, {"MW0", 200, 0.222f, 1.0622885f},
                {"L0", 300, 0.0f, 0.222f},        {"MR1", 400, 1.6042885f, 2.778f},
                {"MW1", 500, 1.6042885f, 2.778f}, {"L1", 600, 1.0622885f, 1.2842885f},
                {"LA", 700, 1.2842885f, 1.6042885f}, {"L2", 800, 2.778f, 3.0f}};
    ASSERT_EQ(rows.size(), 8u);
    for (size_t k = 0; k < rows.size(); k++) {
        EXPECT_EQ(rows[k].name, want[k].name);
        EXPECT_EQ(rows[k].line, want[k].line) << want[k].name;
        if (rows[k].name[1] == 'W') {
            // The wave lies in its band and reaches both halves of it.
            EXPECT_GE(rows[k].box.ymin, want[k].y0 - 1e-3f);
            EXPECT_LE(rows[k].box.ymax, want[k].y1 + 1e-3f);
            continue;
        }
        EXPECT_NEAR(rows[k].box.ymin, want[k].y0, 1e-4f) << want[k].name;
        EXPECT_NEAR(rows[k].box.ymax, want[k].y1, 1e-4f) << want[k].name;
        EXPECT_NEAR(rows[k].box.xmax, b.repeat_length[0], 1e-4f) << want[k].name;
    }
    EXPECT_FLOAT_EQ(b.repeat_length[0], b.repeat_length[1]);
    itemtree_free(&root);
    folddesign_free(&d);

    // A board of no caliper draws its forced layers without failing.
    d = board_design(0.0f, "B");
    root = corrugation_edge_profile(doc_, d);
    ASSERT_NE(root, nullptr);
    for (const zsectionrow& r : sections_of(root)) {
        EXPECT_TRUE(std::isfinite(r.box.ymin) && std::isfinite(r.box.ymax)) << r.name;
        EXPECT_EQ(r.sclass, 1001) << r.name;
    }
    itemtree_free(&root);
    folddesign_free(&d);
}
