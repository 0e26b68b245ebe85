// The PostScript import against files it did not write: Ghostscript's ps2ai
// turns random PostScript drawings into Illustrator files whose segments the
// import must give back in millimetres (clipped where a clip group says so);
// Ghostscript's eps2write gives EPS files without a setup end, which import
// as empty; and our own EPS export reads back line for line.

#include "kernel/exchange/epsf_import.h"

#include <gtest/gtest.h>

#include <glob.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/item_tree.h"
#include "kernel/geom/segment.h"

namespace {

// Points in a millimetre, 72 / 25.4. The drawings are made in points, and dividing by this gives
// the millimetres the import returns.
constexpr double PT = 2.8346457;

// A directed segment: same_seg compares start with start and end with end, so the drawing order of
// the points matters.
struct seg {
    double x0, y0, x1, y1;
};

// Gives an empty string unless both the script and an executable gs are there, so the caller has
// one test for skipping. The wildcard stands for the version directory.
std::string ps2ai_path()
{
    glob_t g{};
    std::string found;
    if (glob("/usr/share/ghostscript/*/lib/ps2ai.ps", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        found = g.gl_pathv[0];
    // The path was copied into found before this, because globfree releases the strings of
    // gl_pathv.
    globfree(&g);
    return access("/usr/bin/gs", X_OK) == 0 ? found : std::string();
}

// Returns the status from pclose, which is 0 when the command ended with exit code 0, or -1 when
// no process could be started. The output is read to its end first, so the command cannot block on
// a full pipe.
int shell(const std::string& cmd, std::string* out)
{
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out->append(buf, n);
    return pclose(p);
}

// Holds the imported items in items_, which owns them until they are freed here or by a test that
// imports more than once.
class EpsfImportOracle : public CommandDocTest {
protected:
    void TearDown() override
    {
        for (zitem* it : items_)
            epsf_item_free(&it);
        items_.clear();
        CommandDocTest::TearDown();
    }
    // Runs one whole import: open, take items until null, close. The items are appended to items_,
    // so a caller must clear that list first if it wants only the new file. The font and colour
    // lists that close hands out are freed at once. Six blanks as the result mean success.
    std::string import(const std::string& file)
    {
        char code[7] = "      ";
        epsf_in_open(file.c_str(), nullptr, code);
        for (zitem* it = epsf_in_next(); it != nullptr; it = epsf_in_next())
            items_.push_back(it);
        zitem* fonts = nullptr;
        zepsfcolour* colours = nullptr;
        epsf_in_close(&fonts, &colours, code);
        itemlist_free(&fonts);
        epsf_colours_free(&colours);
        return std::string(code, 6);
    }
    // The straight segments of the import, by whether they lie in a section
    // made by clipping ("F" or "L").
    void segments(std::vector<seg>* plain, std::vector<seg>* clipped) const
    {
        // One entry for each open section, telling whether it or a section around it came from
        // clipping. A section inside an "F" section thus stays clipped whatever its own name, and
        // the TNULL that ends it brings back the state of its parent.
        std::vector<bool> clip_stack;
        for (const zitem* it : items_) {
            if (it->kind == TSECTION) {
                const char c = item_as_section(it)->name[0];
                const bool in = (!clip_stack.empty() && clip_stack.back()) || c == 'F' || c == 'L';
                clip_stack.push_back(in);
            } else if (it->kind == TNULL) {
                if (!clip_stack.empty())
                    clip_stack.pop_back();
            } else if (it->kind == TLINE && item_as_line(it)->seg.radius < 0) {
                // Only line items with a negative radius get here; they are the straight ones, and
                // arcs are left out.
                const zgeomline_tag& s = item_as_line(it)->seg;
                const seg v{s.start.x, s.start.y, s.end.x, s.end.y};
                (!clip_stack.empty() && clip_stack.back() ? clipped : plain)->push_back(v);
            }
        }
    }
    std::vector<zitem*> items_;
};

bool same_seg(const seg& a, const seg& b, double tol)
{
    return std::fabs(a.x0 - b.x0) <= tol && std::fabs(a.y0 - b.y0) <= tol && std::fabs(a.x1 - b.x1) <= tol &&
           std::fabs(a.y1 - b.y1) <= tol;
}

// Distance of p from the segment.
double off_segment(double px, double py, const seg& s)
{
    // The point is projected on the line and t is held between 0 and 1, so beyond an end the
    // distance is to that end. For (0,0)-(10,0) and the point (13,4), t is 1.3, cut to 1, and the
    // distance is 5. A segment of no length uses t = 0, its start.
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / l2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

// Each round draws twelve random shapes, three of each kind, and notes the segments expected from
// them. The drawing is converted by Ghostscript and imported; plain segments must match one to
// one, clipped ones are checked by where they lie.
TEST_F(EpsfImportOracle, Ps2aiDrawingsGiveTheirSegments)
{
    const std::string ps2ai = ps2ai_path();
    if (ps2ai.empty())
        GTEST_SKIP() << "ghostscript's ps2ai.ps is not installed";
    // The fixed seed gives the same drawings on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(1111);
    // Values are whole hundredths, matching the two decimals written to the file. The numbers
    // Ghostscript reads are therefore the ones kept for comparison, without a rounding difference.
    auto coord = [&](double lo, double hi) {
        std::uniform_int_distribution<int> d(static_cast<int>(lo * 100), static_cast<int>(hi * 100));
        return d(rng) / 100.0;
    };
    for (int round = 0; round < 4; ++round) {
        std::ostringstream ps;
        ps.setf(std::ios::fixed);
        ps.precision(2);
        ps << "%!PS\n";
        std::vector<seg> drawn;                       // outside clip groups, in points
        std::vector<seg> clip_material;               // content and clip paths of clip groups
        std::vector<std::array<double, 4>> clip_boxes;
        for (int shape = 0; shape < 12; ++shape) {
            const int kind = shape % 4;
            const double ox = coord(50, 800), oy = coord(50, 800);
            if (kind == 0 || kind == 1) {
                // A polygon, filled or stroked.
                const int n = 3 + static_cast<int>(rng() % 6);
                std::vector<std::pair<double, double>> v;
                for (int k = 0; k < n; ++k)
                    v.push_back({ox + coord(0, 150), oy + coord(0, 150)});
                ps << "newpath " << v[0].first << " " << v[0].second << " moveto\n";
                for (int k = 1; k < n; ++k)
                    ps << v[k].first << " " << v[k].second << " lineto\n";
                // closepath adds the side back to the first point, so a filled polygon has n sides
                // and an open stroked one n - 1. With n = 4, the last filled side runs from v[3]
                // to v[0] through the modulo.
                const int m = kind == 0 ? n : n - 1;
                if (kind == 0)
                    ps << "closepath " << coord(0, 1) << " setgray fill\n";
                else
                    ps << "1 setlinewidth stroke\n";
                for (int k = 0; k < m; ++k)
                    drawn.push_back({v[k].first, v[k].second, v[(k + 1) % n].first, v[(k + 1) % n].second});
            } else if (kind == 2) {
                // A compound fill: a square with a square hole.
                const double s = coord(60, 150), h = coord(5, 20);
                // The hole is inset by h on each side; with s at least 60 and h at most 20 it is
                // still 20 points wide. It runs the other way round from the square, and the table
                // b below keeps that direction for same_seg.
                ps << "newpath " << ox << " " << oy << " moveto " << ox + s << " " << oy << " lineto " << ox + s << " "
                   << oy + s << " lineto " << ox << " " << oy + s << " lineto closepath\n"
                   << ox + h << " " << oy + h << " moveto " << ox + h << " " << oy + s - h << " lineto "
                   << ox + s - h << " " << oy + s - h << " lineto " << ox + s - h << " " << oy + h
                   << " lineto closepath eofill\n";
                // The first corner is repeated as the fifth, so that neighbouring entries give all
                // four sides.
                const double a[5][2] = {{ox, oy}, {ox + s, oy}, {ox + s, oy + s}, {ox, oy + s}, {ox, oy}};
                const double b[5][2] = {{ox + h, oy + h}, {ox + h, oy + s - h}, {ox + s - h, oy + s - h},
                                        {ox + s - h, oy + h}, {ox + h, oy + h}};
                for (int k = 0; k < 4; ++k) {
                    drawn.push_back({a[k][0], a[k][1], a[k + 1][0], a[k + 1][1]});
                    drawn.push_back({b[k][0], b[k][1], b[k + 1][0], b[k + 1][1]});
                }
            } else {
                // A clip group: a box clipping a bar that crosses it.
                const double w = coord(40, 100), bh = coord(5, 20);
                // The bar sticks out 20 points left and right, and its top is at most 30 above the
                // bottom of a box at least 40 high. Its long edges therefore always cross the box,
                // and its ends lie outside. The gsave and grestore keep the clip from the shapes
                // that follow.
                ps << "gsave newpath " << ox << " " << oy << " moveto " << ox + w << " " << oy << " lineto " << ox + w
                   << " " << oy + w << " lineto " << ox << " " << oy + w << " lineto closepath clip\n"
                   << "newpath " << ox - 20 << " " << oy + 10 << " moveto " << ox + w + 20 << " " << oy + 10
                   << " lineto " << ox + w + 20 << " " << oy + 10 + bh << " lineto " << ox - 20 << " "
                   << oy + 10 + bh << " lineto closepath 0 setgray fill grestore\n";
                clip_boxes.push_back({ox, oy, ox + w, oy + w});
                const double c[5][2] = {{ox, oy}, {ox + w, oy}, {ox + w, oy + w}, {ox, oy + w}, {ox, oy}};
                const double r[5][2] = {{ox - 20, oy + 10}, {ox + w + 20, oy + 10}, {ox + w + 20, oy + 10 + bh},
                                        {ox - 20, oy + 10 + bh}, {ox - 20, oy + 10}};
                for (int k = 0; k < 4; ++k) {
                    // Both outlines are kept, because a clipped piece may run along the box as
                    // well as along the bar.
                    clip_material.push_back({c[k][0], c[k][1], c[k + 1][0], c[k + 1][1]});
                    clip_material.push_back({r[k][0], r[k][1], r[k + 1][0], r[k + 1][1]});
                }
            }
        }
        ps << "showpage\n";
        const std::string in = path("IN" + std::to_string(round) + ".PS");
        const std::string ai = path("OUT" + std::to_string(round) + ".AI");
        std::ofstream(in) << ps.str();
        std::string out;
        // Ghostscript runs its files in order, so ps2ai.ps has to come before the drawing it
        // converts. The converted text goes to standard output and from there into the AI file.
        ASSERT_EQ(shell("gs -q -dSAFER -dNODISPLAY -dBATCH '" + ps2ai + "' '" + in + "' > '" + ai + "'", &out), 0)
            << out;
        // import appends, so the items of the round before have to go first or their segments
        // would be counted again.
        for (zitem* it : items_)
            epsf_item_free(&it);
        items_.clear();
        ASSERT_EQ(import(ai), "      ") << ai;
        std::vector<seg> plain, clipped;
        segments(&plain, &clipped);
        // Every drawn segment comes back once, in millimetres.
        std::vector<bool> used(plain.size(), false);
        for (const seg& d : drawn) {
            const seg mm{d.x0 / PT, d.y0 / PT, d.x1 / PT, d.y1 / PT};
            bool found = false;
            for (size_t k = 0; k < plain.size() && !found; ++k) {
                // A segment once matched is not used again, so two equal drawn segments need two
                // imported ones. Together with the equal counts checked below, this shows that
                // nothing is missing and nothing is extra.
                if (!used[k] && same_seg(plain[k], mm, 0.001)) {
                    used[k] = true;
                    found = true;
                }
            }
            EXPECT_TRUE(found) << "round " << round << ": " << d.x0 << " " << d.y0 << " " << d.x1 << " " << d.y1;
        }
        EXPECT_EQ(plain.size(), drawn.size()) << "round " << round;
        // Clipped content lies inside its box and on the drawn outlines.
        ASSERT_FALSE(clipped.empty());
        for (const seg& c : clipped) {
            bool inside = false;
            for (const auto& b : clip_boxes) {
                auto in_box = [&](double x, double y) {
                    return x >= b[0] / PT - 0.001 && x <= b[2] / PT + 0.001 && y >= b[1] / PT - 0.001 &&
                           y <= b[3] / PT + 0.001;
                };
                // Both ends must lie in the same box; as a box is convex, the whole segment is
                // then inside it.
                inside = inside || (in_box(c.x0, c.y0) && in_box(c.x1, c.y1));
            }
            EXPECT_TRUE(inside) << c.x0 << " " << c.y0;
            // Each end looks for its own nearest outline, since a clipped piece can start on one
            // edge and stop on another. The larger of the two distances must stay within 0.001 mm.
            double off0 = 1e9, off1 = 1e9;
            for (const seg& m : clip_material) {
                const seg mm{m.x0 / PT, m.y0 / PT, m.x1 / PT, m.y1 / PT};
                off0 = std::min(off0, off_segment(c.x0, c.y0, mm));
                off1 = std::min(off1, off_segment(c.x1, c.y1, mm));
            }
            EXPECT_LE(std::max(off0, off1), 0.001);
        }
    }
}

TEST_F(EpsfImportOracle, Eps2writeFilesWithoutSetupEndImportEmpty)
{
    if (access("/usr/bin/gs", X_OK) != 0)
        GTEST_SKIP() << "ghostscript is not installed";
    const std::string in = path("E.PS"), eps = path("E.EPS");
    // The page holds a filled triangle, so an empty import does not come from an empty drawing.
    std::ofstream(in) << "%!PS\nnewpath 10 10 moveto 100 10 lineto 100 50 lineto closepath fill showpage\n";
    std::string out;
    ASSERT_EQ(shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile='" + eps + "' '" + in + "'", &out),
              0)
        << out;
    std::ifstream f(eps);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The test rests on this: a Ghostscript that writes the setup end would make the empty result
    // below meaningless, so the test stops here.
    ASSERT_EQ(text.find("%%EndSetup"), std::string::npos);
    EXPECT_EQ(import(eps), "      ");
    EXPECT_TRUE(items_.empty());
}

TEST_F(EpsfImportOracle, OurExportReadsBack)
{
    zitemtree* s = add_section(doc_->root, "S", 100);
    // The coordinates have exact float values, such as 90.125, so storing them adds no rounding to
    // the comparison. The second line starts where this one ends, and the arc starts where the
    // second ends.
    zitem* a = CommandDocTest::line_item(10, 10.5f, 20.25f, 90.125f, 20.25f);
    zitem* b = CommandDocTest::line_item(20, 90.125f, 20.25f, 60.0f, 70.0f);
    zitem* arc = nullptr;
    item_new(&arc, TLINE);
    zlineitem* al = item_as_line(arc);
    al->line = 30;
    al->type = 1;
    const zcoord_tag p{60.0f, 70.0f}, q{20.0f, 70.0f};
    arc_from_chord(&al->seg, &p, &q, 1.5f);
    // Copied before the item goes to the tree, so the circle check at the end does not depend on
    // what becomes of the item.
    const zgeomline_tag arc_seg = al->seg;
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    zplottext* t = item_as_text(text);
    t->seq = 40;
    t->size = 5.0f;
    t->expansion = 1.0f;
    t->just = 6;
    t->pos = {20.0f, 30.0f};
    textblk_new("KVD 10", 6, &t->text);
    for (zitem* it : {a, b, arc, text})
        itemtree_insert_item(doc_, &it, s);
    ASSERT_EQ(run("SAVe BACK.EPS EPSF"), "      ");
    ASSERT_EQ(import(path("BACK.EPS")), "      ");
    std::vector<seg> lines;
    std::vector<const zbezier*> curves;
    std::vector<std::string> texts;
    for (const zitem* it : items_) {
        if (it->kind == TLINE) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            lines.push_back({g.start.x, g.start.y, g.end.x, g.end.y});
        } else if (it->kind == TBEZIER) {
            // Only the pointer is kept; the curve stays valid because items_ holds its item until
            // TearDown.
            curves.push_back(item_as_bezier(it));
        } else if (it->kind == TPLOTTEXT) {
            char buf[200];
            int16_t len = 0;
            textblk_get_max(item_as_text(it)->text, buf, sizeof buf, &len);
            texts.emplace_back(buf, static_cast<size_t>(len));
        }
    }
    auto has = [&](const seg& want) {
        for (const seg& l : lines)
            if (same_seg(l, want, 0.001))
                return true;
        return false;
    };
    EXPECT_TRUE(has({10.5, 20.25, 90.125, 20.25}));
    EXPECT_TRUE(has({90.125, 20.25, 60.0, 70.0}));
    // The arc comes back as cubic pieces that stay on its circle.
    ASSERT_FALSE(curves.empty());
    for (const zbezier* c : curves) {
        // Nine points of the cubic are tested, both ends included. At u = 0.5 the weights are
        // 0.125, 0.375, 0.375 and 0.125. Each point must be the arc's radius away from its centre,
        // within 0.05 mm.
        for (int k = 0; k <= 8; ++k) {
            const double u = k / 8.0, v = 1 - u;
            const double x = v * v * v * c->start.x + 3 * v * v * u * c->control1.x + 3 * v * u * u * c->control2.x +
                             u * u * u * c->end.x;
            const double y = v * v * v * c->start.y + 3 * v * v * u * c->control1.y + 3 * v * u * u * c->control2.y +
                             u * u * u * c->end.y;
            EXPECT_NEAR(std::hypot(x - arc_seg.centre.x, y - arc_seg.centre.y), arc_seg.radius, 0.05);
        }
    }
    // Stops the test when the count is wrong, so that texts[0] is not read from an empty list.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "KVD 10");
}

} // namespace
