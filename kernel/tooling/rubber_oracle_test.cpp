// The rubber outputs and numbering against independent oracles: GEOS
// polygonizes each piece's outline and compares the region with the one the
// piece's fill paths enclose; a generator places known outlines under known
// shifts, turns and mirrors and the numbering must find them again.

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/geom/geom_test_fixture.h"
#include "kernel/tooling/rubber_numbering.h"
#include "kernel/tooling/rubber_outputs.h"
#include "kernel/tooling/rubber_test_fixture.h"

namespace {

// The first two values are the shift, the other four the matrix.
constexpr ztransform_tag IDENTITY{0, 0, 1, 0, 0, 1};
// Both sides of the comparison must flatten arcs with the same steps. For a half circle of radius
// 10 the 48 chords lose about 0.11 of area, far more than the 1e-3 the test allows, so the loss
// has to cancel out.
constexpr int ARC_STEPS = 48;

// The points of a line or arc from its start to its end (the start left out).
void item_points(const zitem* it, std::vector<zcoord_tag>* out)
{
    const zgeomline_tag& s = item_as_line(it)->seg;
    // A radius of zero or less marks a straight line, whose end point is enough.
    if (s.radius <= 0.0f) {
        out->push_back(s.end);
        return;
    }
    // The angle of the start point seen from the centre. The sweep is in radians, and its sign
    // gives the direction.
    const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
    for (int i = 1; i < ARC_STEPS; ++i) {
        const double a = a0 + s.sweep * i / ARC_STEPS;
        out->push_back(zcoord_tag{static_cast<float>(s.centre.x + s.radius * std::cos(a)),
                                  static_cast<float>(s.centre.y + s.radius * std::sin(a))});
    }
    // The stored end is used rather than a computed one, so that it matches the start of the next
    // item without rounding and the outline stays closed.
    out->push_back(s.end);
}

// Owns one GEOS context. The geometries that line, shell, polygonized and path_region return
// belong to the caller and must be dropped before this object goes. Copying is barred because two
// objects would finish the same context.
class Geos {
public:
    Geos() : h_(GEOS_init_r()) {}
    ~Geos() { GEOS_finish_r(h_); }
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    GEOSGeometry* line(const std::vector<zcoord_tag>& pts)
    {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(pts.size()), 2);
        for (unsigned k = 0; k < pts.size(); ++k)
            GEOSCoordSeq_setXY_r(h_, seq, k, pts[k].x, pts[k].y);
        // The line string takes over the sequence, so the sequence is not destroyed here.
        return GEOSGeom_createLineString_r(h_, seq);
    }
    GEOSGeometry* shell(const GEOSGeometry* ring)
    {
        // A polygon takes over its ring, while the ring passed in still belongs to a face, hence
        // the clone. The face's holes are left out on purpose; polygonized gets them back by
        // exclusive or.
        return GEOSGeom_createPolygon_r(h_, GEOSGeom_clone_r(h_, ring), nullptr, 0);
    }
    // Even-odd region of the faces the linework bounds.
    GEOSGeometry* polygonized(const zitem* items)
    {
        // Polygonizing a 60 by 40 outline with a 40 by 20 hole gives two faces, the holed one and
        // the hole itself. Their shells have areas 2400 and 800, and the exclusive or of the two
        // leaves 1600.
        std::vector<GEOSGeometry*> lines;
        for (const zitem* it = items; it != nullptr; it = it->link) {
            if (it->kind != TLINE)
                continue;
            std::vector<zcoord_tag> pts{item_as_line(it)->seg.start};
            item_points(it, &pts);
            lines.push_back(line(pts));
        }
        // The collection takes over the lines, so destroying it frees them too.
        GEOSGeometry* all = GEOSGeom_createCollection_r(h_, GEOS_MULTILINESTRING, lines.data(),
                                                        static_cast<unsigned>(lines.size()));
        // The union splits the lines where they cross or touch. GEOSPolygonize needs lines that
        // meet at end points alone.
        GEOSGeometry* noded = GEOSUnaryUnion_r(h_, all);
        GEOSGeom_destroy_r(h_, all);
        const GEOSGeometry* one[] = {noded};
        GEOSGeometry* faces = GEOSPolygonize_r(h_, one, 1);
        GEOSGeom_destroy_r(h_, noded);
        // Stays null when the lines enclose no face, which the test checks for.
        GEOSGeometry* region = nullptr;
        for (int i = 0; i < GEOSGetNumGeometries_r(h_, faces); ++i)
            region = xor_in(region, shell(GEOSGetExteriorRing_r(h_, GEOSGetGeometryN_r(h_, faces, i))));
        // The exterior rings are borrowed from the faces, so the faces must live until the loop is
        // done.
        GEOSGeom_destroy_r(h_, faces);
        return region;
    }
    // Even-odd region of closed paths.
    GEOSGeometry* path_region(const std::vector<std::vector<zcoord_tag>>& paths)
    {
        GEOSGeometry* region = nullptr;
        for (const std::vector<zcoord_tag>& p : paths) {
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h_, static_cast<unsigned>(p.size() + 1), 2);
            // A linear ring must repeat its first point, so k runs one past the last point and the
            // modulo brings it back to the start.
            for (unsigned k = 0; k <= p.size(); ++k)
                GEOSCoordSeq_setXY_r(h_, seq, k, p[k % p.size()].x, p[k % p.size()].y);
            region = xor_in(region, GEOSGeom_createPolygon_r(h_, GEOSGeom_createLinearRing_r(h_, seq), nullptr, 0));
        }
        return region;
    }
    double sym_diff_area(GEOSGeometry* a, GEOSGeometry* b)
    {
        // The area covered by one region but not both; it is zero just when the two cover the same
        // area. Both arguments stay with the caller.
        GEOSGeometry* d = GEOSSymDifference_r(h_, a, b);
        double area = 0.0;
        GEOSArea_r(h_, d, &area);
        GEOSGeom_destroy_r(h_, d);
        return area;
    }
    double area(GEOSGeometry* g)
    {
        double a = 0.0;
        GEOSArea_r(h_, g, &a);
        return a;
    }
    void drop(GEOSGeometry* g)
    {
        if (g != nullptr)
            GEOSGeom_destroy_r(h_, g);
    }

private:
    // Takes over both arguments. The first polygon becomes the region itself; later ones are
    // combined into a new geometry and the two old ones destroyed.
    GEOSGeometry* xor_in(GEOSGeometry* region, GEOSGeometry* p)
    {
        if (region == nullptr)
            return p;
        GEOSGeometry* x = GEOSSymDifference_r(h_, region, p);
        GEOSGeom_destroy_r(h_, region);
        GEOSGeom_destroy_r(h_, p);
        return x;
    }
    GEOSContextHandle_t h_;
};

// Builds pieces from item lists and reads the fill paths back from the output tree as plain
// points, for comparison outside the kernel's own geometry.
class RubberOracleTest : public RubberTest {
protected:
    zitemtree* piece(zitemtree* type, const char* name, int line, std::vector<zitem*> items)
    {
        zitemtree* p = add_section(type, name, line);
        int l = 100;
        for (zitem* it : items) {
            it->line = static_cast<int16_t>(l);
            // The type matters: piece_open takes a piece with a RUBBER_LT_BUILD item as open.
            it->type = RUBBER_LT_EDGE;
            itemtree_insert_item(d_, &it, p);
            l += 100;
        }
        return p;
    }
    static std::vector<zitem*> ring(std::vector<std::pair<float, float>> pts)
    {
        std::vector<zitem*> v;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            // The modulo makes the last side lead back to the first point.
            const auto& b = pts[(i + 1) % pts.size()];
            v.push_back(geomtest::line(a.first, a.second, b.first, b.second));
        }
        return v;
    }
    // The closed paths of the "F" sections of a fill group.
    static std::vector<std::vector<zcoord_tag>> fill_paths(zitemtree* group)
    {
        std::vector<std::vector<zcoord_tag>> out;
        // A group holds "P" sections, one for each filled loop, and these hold the "F" paths.
        // Returning true goes on to the next entry.
        section_entries_each(group, [&](zitemtree* p) {
            section_entries_each(p, [&](zitemtree* f) {
                char name[SECTION_NAME_LEN + 1];
                rubber_section_name(f, name);
                // Skips entries such as "OPENOUT", which holds slits and encloses nothing.
                if (name[0] != 'F')
                    return true;
                zitem* items = nullptr;
                section_item_list(f, &items);
                std::vector<zcoord_tag> pts;
                // The start of the first item is not collected. In a closed path it equals the end
                // of the last item, and path_region closes the ring itself.
                for (const zitem* it = items; it != nullptr; it = it->link)
                    if (it->kind == TLINE)
                        item_points(it, &pts);
                out.push_back(pts);
                return true;
            });
            return true;
        });
        return out;
    }
};

TEST_F(RubberOracleTest, FillPathsEncloseEachPiecesPolygonizedArea)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    std::vector<zitemtree*> pieces;
    pieces.push_back(piece(t, "R1N1", 100, ring({{0, 0}, {60, 0}, {60, 20}, {0, 20}})));
    pieces.push_back(piece(t, "R2N2", 200, ring({{100, 0}, {160, 0}, {160, 10}, {120, 10}, {120, 50}, {100, 50}})));
    // The hole runs against the outline and follows it directly in the list. The outline ends at
    // (200, 0) and the hole begins at (210, 10), so piece_open reports the piece as open and it
    // goes through the loop builder.
    std::vector<zitem*> holed = ring({{200, 0}, {260, 0}, {260, 40}, {200, 40}});
    for (zitem* it : ring({{210, 10}, {210, 30}, {250, 30}, {250, 10}}))
        holed.push_back(it);
    pieces.push_back(piece(t, "R3N3", 300, holed));
    // A stadium: two half circles joined by straight sides.
    pieces.push_back(piece(t, "R4N4", 400,
                           {geomtest::line(310, 0, 350, 0), geomtest::arc(350, 10, 10, -M_PI / 2, M_PI),
                            geomtest::line(350, 20, 310, 20), geomtest::arc(310, 10, 10, M_PI / 2, M_PI)}));
    pieces.push_back(piece(t, "R5N5", 500, ring({{400, 0}, {450, 0}, {420, 35}})));
    // The second map shifts by (7, -3) and doubles the size, so the areas grow fourfold.
    for (const ztransform_tag& xform : {IDENTITY, ztransform_tag{7, -3, 2, 0, 0, 2}}) {
        zitemtree* tree = rubber_fills_build(d_, xform, zrubout{false, false, 48.0f}, RUBBER_OUT_PIECES);
        ASSERT_NE(tree, nullptr);
        // The groups come in the order of the pieces, so group k is compared with piece k.
        int k = 0;
        section_entries_each(tree, [&](zitemtree* group) {
            SCOPED_TRACE(k);
            EXPECT_LT(k, static_cast<int>(pieces.size()));
            // EXPECT does not leave the function, so the index has to be guarded separately; false
            // ends the walk.
            if (k >= static_cast<int>(pieces.size()))
                return false;
            zitem* items = nullptr;
            section_item_list(pieces[static_cast<size_t>(k)], &items);
            // The transform works in place and the listed items still belong to the piece, so a
            // copy is moved.
            zitem* moved = itemlist_copy(items);
            itemlist_transform(&xform, moved);
            Geos geos;
            GEOSGeometry* want = geos.polygonized(moved);
            GEOSGeometry* got = geos.path_region(fill_paths(group));
            itemlist_free(&moved);
            EXPECT_NE(want, nullptr);
            EXPECT_NE(got, nullptr);
            // ASSERT cannot be used in a lambda that returns a value, hence the second test for
            // null.
            if (want != nullptr && got != nullptr) {
                // Two empty regions would agree as well. The smallest piece, the triangle, has 50
                // * 35 / 2 = 875, so 100 rules that out.
                EXPECT_GT(geos.area(want), 100.0);
                EXPECT_LT(geos.sym_diff_area(want, got), 1e-3);
            }
            geos.drop(want);
            geos.drop(got);
            ++k;
            return true;
        });
        // Catches missing groups, which the walk alone would pass over.
        EXPECT_EQ(k, static_cast<int>(pieces.size()));
        itemtree_free(&tree);
    }
}

TEST_F(RubberOracleTest, NumberingFindsGeneratedOutlinesUnderTheirPlacements)
{
    set("RUBT.R1.REVBL", 1.0f);
    zitemtree* t = add_section(rubber_, "RT1", 100);
    // The fixed seed gives the same outlines and placements on each run.
    std::mt19937 rng(107);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Five outlines of distinct sizes, none symmetric: a quadrilateral with
    // one slanted side and a notch.
    struct Outline {
        std::vector<std::pair<float, float>> pts;
        float size;
    };
    std::vector<Outline> outlines;
    for (int k = 0; k < 5; ++k) {
        // The widths lie in 30 to 33, 42 to 45, and so on up to 78 to 81, and the heights stay at
        // 14 or less. The width is therefore the size, and the order of sizes is known beforehand.
        const float w = 30.0f + 12.0f * static_cast<float>(k) + 3.0f * unit(rng);
        const float h = 10.0f + 4.0f * unit(rng);
        const float s = 2.0f + 3.0f * unit(rng);
        outlines.push_back(Outline{{{0, 0}, {w, 0}, {w - s, h}, {w / 3, h}, {w / 3, h / 2}, {0, h / 2}}, w});
    }
    // Each outline placed three times: shifted, turned by a half turn and
    // mirrored in x or y, in a shuffled order.
    struct Placed {
        int outline;
        float sx, sy;
    };
    std::vector<Placed> placed;
    for (int k = 0; k < 5; ++k)
        for (int p = 0; p < 3; ++p) {
            // Placement 0 is a plain shift, 1 a half turn. Placement 2 mirrors in exactly one
            // axis, as sy[2] has the opposite sign of sx[2].
            const float sx[] = {1, -1, unit(rng) < 0.5f ? -1.0f : 1.0f};
            const float sy[] = {1, -1, sx[2] < 0 ? 1.0f : -1.0f};
            placed.push_back(Placed{k, sx[p], sy[p]});
        }
    // Shuffling keeps the line order from giving away the order of sizes.
    std::shuffle(placed.begin(), placed.end(), rng);
    std::map<const zitemtree*, int> source;
    int line = 100;
    for (const Placed& p : placed) {
        const float dx = 500.0f * unit(rng), dy = 500.0f * unit(rng);
        std::vector<std::pair<float, float>> pts;
        for (const auto& q : outlines[static_cast<size_t>(p.outline)].pts)
            pts.push_back({p.sx * q.first + dx, p.sy * q.second + dy});
        // Mirroring in one axis turns the sense of the ring round; reversing the points makes all
        // rings run the same way again.
        if (p.sx * p.sy < 0)
            std::reverse(pts.begin(), pts.end());
        const std::string name = "R" + std::to_string(line / 100) + "N0";
        // Remembers which outline each piece came from, which is the answer the numbering must
        // reproduce.
        source[piece(t, name.c_str(), line, ring(pts))] = p.outline;
        line += 100;
    }
    const std::vector<zrubpiecerec> recs = rubber_pieces_renumber(d_);
    // Fifteen pieces, five outlines.
    EXPECT_EQ(recs.size(), 5u);
    // One number per outline, the largest first.
    std::map<int, int> number_of;
    // The first piece met of an outline sets the expected number, and the other two must agree
    // with it.
    for (const auto& s : source) {
        const int n = rubber_piece_label(s.first);
        auto it = number_of.find(s.second);
        if (it == number_of.end())
            number_of[s.second] = n;
        else
            EXPECT_EQ(it->second, n) << "outline " << s.second;
    }
    // Outline 4 is the widest and must have number 1, outline 0 number 5. This also fails if the
    // labels could not be read and all came back as -1.
    for (const auto& o : number_of)
        EXPECT_EQ(o.second, 5 - o.first) << "outline " << o.first;
}

}  // namespace
