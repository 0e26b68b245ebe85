// Tests of the DXF reader against ezdxf: a script of testdata writes R12 and
// R2000 drawings (each checked by ezdxf's audit) and prints the geometry that
// ezdxf's own maths gives for them (arcs through the object coordinate
// system, bulges, spline points, ellipse vertices, insert matrices and
// exploded inserts); each drawing is read from its file and compared.

#include "kernel/readers/dxf_read.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/readers/dxf_test_fixture.h"

#ifndef KVD_SOURCE_DIR
#define KVD_SOURCE_DIR "."
#endif

using namespace dxftest;

namespace {

// Bound for geometry that both sides give exactly, so it only has to absorb float rounding.
constexpr double TOL = 1e-4;
// Wider than TOL because an ellipse is compared as arcs against the chords of a polyline, and
// neither lies exactly on the curve.
constexpr double ELLIPSE_TOL = 0.05;

struct fixture {
    std::string path;
    // Word 0 is the kind of the expectation (SEG, ARC, BRLINE, INC, BEZ or ELL), the words after
    // it its numbers.
    std::vector<std::vector<std::string>> lines;   // expected lines, split into words
};

// Runs the script and parses its output: a FILE line opens a fixture and the lines after it, up to
// the next FILE, become its expectations. An empty result stands for a script that did not start
// or ended with a nonzero status, which the caller turns into a failure.
std::vector<fixture> run_oracle(const std::string& dir)
{
    std::vector<fixture> out;
    std::string cmd = "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/readers/testdata/dxf_read_oracle.py '" + dir + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[1 << 16];
    std::string line;
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        // Pieces are joined until the newline arrives, so a line longer than the buffer is still
        // split into words as a whole. A last line without a newline is dropped.
        line += buf;
        if (line.empty() || line.back() != '\n')
            continue;
        std::istringstream in(line);
        std::vector<std::string> words;
        std::string w;
        while (in >> w)
            words.push_back(w);
        line.clear();
        if (words.empty())
            continue;
        if (words[0] == "FILE")
            out.push_back(fixture{words[1], {}});
        else if (!out.empty())
            out.back().lines.push_back(words);
    }
    // A script that fails halfway has already printed some drawings; dropping them all keeps a
    // partial run from passing as a complete one.
    if (pclose(p) != 0)
        out.clear();
    return out;
}

// The index is not checked, so the line must hold at least i + 1 words; a word that is no number
// reads as 0.
double num(const std::vector<std::string>& w, size_t i)
{
    return std::strtod(w[i].c_str(), nullptr);
}

void near(zcoord_tag p, double x, double y, double tol, const std::string& what)
{
    EXPECT_NEAR(p.x, x, tol) << what;
    EXPECT_NEAR(p.y, y, tol) << what;
}

// Distance from p to the polyline of points.
double polyline_dist(zcoord_tag p, const std::vector<zcoord_tag>& poly)
{
    // With fewer than two points no chord is measured and this value comes back, which fails a
    // tolerance check.
    double best = 1e30;
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
        double ax = poly[i].x, ay = poly[i].y, bx = poly[i + 1].x, by = poly[i + 1].y;
        double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
        // The projection of p on the chord as a fraction of its length; a chord of length zero
        // takes its start point. For the chord (0,0) to (10,0) and p (12,0), t is 1.2, is clamped
        // to 1, and the distance is 2.
        double t = l2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0.0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        best = std::fmin(best, std::hypot(p.x - (ax + t * dx), p.y - (ay + t * dy)));
    }
    return best;
}

class DxfOracle : public DxfTest {};

TEST_F(DxfOracle, DrawingsOfEzdxf)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/dxforacleXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::vector<fixture> fixtures = run_oracle(dir);
    // Without this check an empty list would skip the loop below and the test would pass with
    // nothing compared.
    ASSERT_EQ(fixtures.size(), 8u) << "the ezdxf script did not run";
    for (const fixture& f : fixtures) {
        SCOPED_TRACE(f.path);
        result r;
        dxf_read(f.path.c_str(), nullptr, "", r.designs.data(), &r.count, &r.layers, &r.attrs, &r.fonts, r.code,
                 &r.unit);
        ASSERT_EQ(r.code6(), "      ");
        // Our items split as the expectations are: segments outside exploded
        // inserts, lines inside them, includes and beziers.
        std::vector<zitem*> segs, brlines, incs, beziers;
        // Depth at which the open BR section began, 0 while outside one. With BR opened at depth 1
        // and another section inside it at depth 2, the first TNULL only lowers depth to 1, and
        // the second one clears depth_br.
        int depth_br = 0;
        int depth = 0;
        for (zitem* it = r.main(); it != nullptr; it = it->link) {
            if (it->kind == TSECTION && item_as_section(it)->include == 0) {
                ++depth;
                if (section_name(it).rfind("BR", 0) == 0)
                    depth_br = depth;
                continue;
            }
            // The comparison comes before the decrement because a section's end still belongs to
            // the section's own depth.
            if (it->kind == TNULL) {
                if (depth == depth_br)
                    depth_br = 0;
                --depth;
                continue;
            }
            // Sections left at this point are includes, as the others were handled above. Inside
            // an exploded insert only straight lines (negative radius) are collected; its arcs go
            // to neither list.
            if (it->kind == TSECTION)
                incs.push_back(it);
            else if (it->kind == TBEZIER)
                beziers.push_back(it);
            else if (it->kind == TLINE && depth_br > 0 && item_as_line(it)->seg.radius < 0)
                brlines.push_back(it);
            else if (it->kind == TLINE && depth_br == 0)
                segs.push_back(it);
        }
        // One cursor for each list: items must match the script's order within their kind, while
        // the order between kinds is free.
        size_t si = 0, bi = 0, ii = 0, zi = 0;
        for (const auto& w : f.lines) {
            const std::string& k = w[0];
            if (k == "SEG" || k == "ARC") {
                ASSERT_LT(si, segs.size());
                const zgeomline_tag& s = item_as_line(segs[si++])->seg;
                near(s.start, num(w, 1), num(w, 2), TOL, k + " start");
                near(s.end, num(w, 3), num(w, 4), TOL, k + " end");
                if (k == "ARC") {
                    near(s.centre, num(w, 5), num(w, 6), TOL, "centre");
                    EXPECT_NEAR(s.radius, num(w, 7), TOL);
                } else {
                    EXPECT_LT(s.radius, 0.0f);
                }
            } else if (k == "BRLINE") {
                ASSERT_LT(bi, brlines.size());
                const zgeomline_tag& s = item_as_line(brlines[bi++])->seg;
                near(s.start, num(w, 1), num(w, 2), TOL, "exploded start");
                near(s.end, num(w, 3), num(w, 4), TOL, "exploded end");
            } else if (k == "INC") {
                ASSERT_LT(ii, incs.size());
                const ztransform_tag& t = item_as_section(incs[ii++])->placement;
                EXPECT_NEAR(t.a, num(w, 1), TOL);
                EXPECT_NEAR(t.b, num(w, 2), TOL);
                EXPECT_NEAR(t.c, num(w, 3), TOL);
                EXPECT_NEAR(t.d, num(w, 4), TOL);
                EXPECT_NEAR(t.tx, num(w, 5), TOL);
                EXPECT_NEAR(t.ty, num(w, 6), TOL);
            } else if (k == "BEZ") {
                ASSERT_LT(zi, beziers.size());
                const zbezier* b = item_as_bezier(beziers[zi++]);
                near(b->start, num(w, 1), num(w, 2), TOL, "bezier start");
                near(b->control1, num(w, 3), num(w, 4), TOL, "bezier control 1");
                near(b->control2, num(w, 5), num(w, 6), TOL, "bezier control 2");
                near(b->end, num(w, 7), num(w, 8), TOL, "bezier end");
            } else if (k == "ELL") {
                // Word 1 is the number of points and the x, y pairs follow: point 0 is in words 2
                // and 3, point 1 in words 4 and 5.
                std::vector<zcoord_tag> poly;
                size_t n = static_cast<size_t>(std::atoi(w[1].c_str()));
                for (size_t i = 0; i < n; ++i)
                    poly.push_back(zcoord_tag{static_cast<float>(num(w, 2 + 2 * i)),
                                              static_cast<float>(num(w, 3 + 2 * i))});
                // The ellipse's pieces are the segments left over.
                ASSERT_LT(si, segs.size());
                near(item_as_line(segs[si])->seg.start, poly.front().x, poly.front().y, ELLIPSE_TOL, "ellipse start");
                // Uses the last segment of the drawing, and the loop below consumes all that
                // remain, so an ELL line has to follow the SEG and ARC lines of its drawing.
                near(item_as_line(segs.back())->seg.end, poly.back().x, poly.back().y, ELLIPSE_TOL, "ellipse end");
                for (; si < segs.size(); ++si) {
                    const zgeomline_tag& s = item_as_line(segs[si])->seg;
                    EXPECT_LT(polyline_dist(s.start, poly), ELLIPSE_TOL);
                    EXPECT_LT(polyline_dist(s.end, poly), ELLIPSE_TOL);
                    // The angle halfway along the arc: a start at angle 0 with a sweep of pi/2
                    // gives pi/4. Checking the middle catches a piece whose ends lie on the
                    // ellipse but which bulges wrongly between them.
                    double mid = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x) + s.sweep / 2;
                    zcoord_tag m{static_cast<float>(s.centre.x + s.radius * std::cos(mid)),
                                 static_cast<float>(s.centre.y + s.radius * std::sin(mid))};
                    EXPECT_LT(polyline_dist(m, poly), ELLIPSE_TOL);
                }
            }
        }
        // The cursors must have reached the ends of their lists, otherwise the reader made items
        // that the script does not expect.
        EXPECT_EQ(si, segs.size());
        EXPECT_EQ(bi, brlines.size());
        EXPECT_EQ(ii, incs.size());
        EXPECT_EQ(zi, beziers.size());
        std::remove(f.path.c_str());
    }
    // rmdir removes only an empty directory, so the drawings have to go first. A fatal ASSERT
    // above leaves the test before this point and its files stay behind.
    rmdir(dir.c_str());
}

} // namespace
