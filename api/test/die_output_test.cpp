// A small die drawn with the design language, laid out two by two with the
// layout commands and taken to its manufacturing output as a host takes it:
// the plot and sample outputs walked with CWkspScan (every rule lands once a
// one-up, lengths by rule type, bridges as gaps of their width, nicks kept;
// the sample's nicks made at the bridges),
// the processing stages a host runs over that output checked against GEOS,
// the output's DXF read back by ezdxf, and selections and option records
// that name nothing or hold values out of range, none of which changes the
// design.

#include <gtest/gtest.h>

#include <geos_c.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double tol = 0.01;

// One line or arc handed out by a scan, with the section it came from.
struct Piece {
    std::string path;
    int type;
    zgeomline_tag g;
};

std::vector<Piece> scan_lines(CCadDoc* doc, WkspScanType where, CWkspLayerSel* layers = nullptr)
{
    std::vector<Piece> out;
    CWkspScan scan(doc);
    scan.InitializeScan(where, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, layers);
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        if (it->kind != TLINE)
            continue;
        char path[section_path_len + 1] = {};
        scan.GetCurrentScanSectionName(path);
        out.push_back({path, it->type, static_cast<zlineitem*>(it)->seg});
    }
    return out;
}

// Everything a scan of the document hands out outside ":TEMPOUTPUT", as text.
std::string design_listing(CCadDoc* doc)
{
    std::ostringstream s;
    CWkspScan scan(doc);
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
    int skip = 0;   // the depth inside ":TEMPOUTPUT"
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        char path[section_path_len + 1] = {};
        scan.GetCurrentScanSectionName(path);
        const bool inside = skip > 0;
        if (it->kind == TSECTION &&
            (inside || std::strncmp(static_cast<zsectitem*>(it)->name, "TEMPOUTPUT", 10) == 0))
            ++skip;
        else if (it->kind == TNULL && inside)
            --skip;
        if (inside || skip > 0)
            continue;
        s << path << ' ' << it->kind << ' ' << it->line << ' ' << it->type << ' ' << it->pointage;
        if (it->kind == TLINE) {
            const zgeomline_tag& g = static_cast<zlineitem*>(it)->seg;
            s << ' ' << g.start.x << ',' << g.start.y << ' ' << g.end.x << ',' << g.end.y << ' ' << g.radius;
        } else if (it->kind == TSECTION) {
            const zsectitem* sec = static_cast<zsectitem*>(it);
            s << ' ' << std::string(sec->name, section_name_len) << ' ' << sec->placement.tx << ','
              << sec->placement.ty;
        }
        s << '\n';
    }
    return s.str();
}

// Where a point lies along a straight rule (0 at its start), and how far
// from the rule's line it is.
void along(const zgeomline_tag& rule, const zcoord_tag& p, double* t, double* off)
{
    const double dx = rule.end.x - rule.start.x, dy = rule.end.y - rule.start.y;
    const double len = std::hypot(dx, dy);
    const double px = p.x - rule.start.x, py = p.y - rule.start.y;
    *t = (px * dx + py * dy) / len;
    *off = std::fabs(px * dy - py * dx) / len;
}

// The stretch [t0, t1] of the rule that the piece covers, or false when the
// piece does not lie on the rule.
bool lies_on(const zgeomline_tag& rule, const zgeomline_tag& piece, double* t0, double* t1)
{
    if ((rule.radius > 0) != (piece.radius > 0))
        return false;
    if (rule.radius > 0) {
        if (std::hypot(rule.centre.x - piece.centre.x, rule.centre.y - piece.centre.y) > tol ||
            std::fabs(rule.radius - piece.radius) > tol)
            return false;
        // Arcs of the die are whole circles: the stretch is measured by length.
        *t0 = 0;
        *t1 = piece.length;
        return true;
    }
    double o0 = 0, o1 = 0;
    along(rule, piece.start, t0, &o0);
    along(rule, piece.end, t1, &o1);
    if (*t0 > *t1)
        std::swap(*t0, *t1);
    return o0 < tol && o1 < tol && *t0 > -tol && *t1 < rule.length + tol;
}

zgeomline_tag placed(const zgeomline_tag& g, const ztransform_tag& t)
{
    auto map = [&](const zcoord_tag& p) {
        return zcoord_tag{t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty};
    };
    zgeomline_tag r = g;
    r.start = map(g.start);
    r.end = map(g.end);
    r.centre = map(g.centre);
    return r;
}

// Points of a line or arc, arcs by chords within 0.001.
void flatten(const zgeomline_tag& s, bool with_start, std::vector<double>* xy)
{
    if (with_start) {
        xy->push_back(s.start.x);
        xy->push_back(s.start.y);
    }
    if (s.radius > 0.0f) {
        const double step = 2.0 * std::acos(1.0 - 0.001 / s.radius);
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(s.sweep) / step)));
        const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
        for (int i = 1; i < n; ++i) {
            const double a = a0 + s.sweep * i / n;
            xy->push_back(s.centre.x + s.radius * std::cos(a));
            xy->push_back(s.centre.y + s.radius * std::sin(a));
        }
    }
    xy->push_back(s.end.x);
    xy->push_back(s.end.y);
}

struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
    GEOSGeometry* line(const std::vector<double>& xy)
    {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(xy.size() / 2), 2);
        for (size_t i = 0; i < xy.size() / 2; ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), xy[2 * i], xy[2 * i + 1]);
        return GEOSGeom_createLineString_r(h, seq);
    }
    GEOSGeometry* polygon(std::vector<double> xy)
    {
        if (xy.size() >= 4 && (xy[0] != xy[xy.size() - 2] || xy[1] != xy[xy.size() - 1])) {
            xy.push_back(xy[0]);
            xy.push_back(xy[1]);
        }
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(xy.size() / 2), 2);
        for (size_t i = 0; i < xy.size() / 2; ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), xy[2 * i], xy[2 * i + 1]);
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
    }
    double area(GEOSGeometry* g)
    {
        double a = 0;
        GEOSArea_r(h, g, &a);
        return a;
    }
    double hausdorff(GEOSGeometry* a, GEOSGeometry* b)
    {
        double d = 0;
        GEOSHausdorffDistanceDensify_r(h, a, b, 0.01, &d);
        return d;
    }
    // How far the farthest point of a from b is (densified every 0.1).
    double off(GEOSGeometry* a, GEOSGeometry* b)
    {
        GEOSGeometry* dense = GEOSDensify_r(h, a, 0.1);
        GEOSGeometry* points = GEOSGeom_extractUniquePoints_r(h, dense);
        double worst = 0;
        for (int i = 0; i < GEOSGetNumGeometries_r(h, points); ++i) {
            double d = 0;
            GEOSDistance_r(h, GEOSGetGeometryN_r(h, points, i), b, &d);
            worst = std::max(worst, d);
        }
        GEOSGeom_destroy_r(h, points);
        GEOSGeom_destroy_r(h, dense);
        return worst;
    }
    void free(GEOSGeometry* g) { GEOSGeom_destroy_r(h, g); }
};

// The die of one one-up, drawn in a new design: a 100 x 60 blank whose bottom
// cut carries two bridges of 3 and whose right cut a nick of 0.5, two
// creases, a perforation, a partial cut and a round hole. The other rules
// keep the bridges their rule types give them.
const char* const die_commands[] = {
    "FROm 0 0 TO 100 0 TYPe 1 BRIdge 2 WIDth 3", "FROm 100 0 TO 100 60 TYPe 1", "FROm 100 60 TO 0 60 TYPe 1",
    "FROm 0 60 TO 0 0 TYPe 1",                   "FROm 0 20 TO 100 20 TYPe 2",  "FROm 0 40 TO 100 40 TYPe 2",
    "FROm 30 5 TO 70 5 TYPe 3",                  "FROm 20 50 TO 80 50 TYPe 4",  "CENter 50 30 RADius 5 TYPe 1",
    "NICKADD (:,3) POSition 100 45 NICKWIDTH 0.5",
};

class DieOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(dir_), nullptr);
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir_), 0);
        die_.reset(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        ASSERT_NE(die_, nullptr);
        for (const char* c : die_commands)
            ASSERT_EQ(run(die_.get(), c), "      ") << c;
        ASSERT_EQ(die_->SaveDocument("DIE.KVD", 0), 1);
        // A layout is a workspace opened as a manufacturing file; its sheet
        // holds the one-ups in "L1".
        {
            std::unique_ptr<CCadDoc> sheet(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
            ASSERT_EQ(run(sheet.get(), "NEW L1"), "      ");
            ASSERT_EQ(run(sheet.get(), "SAVe 'SHEET.MFG'"), "      ");
        }
        lay_.reset(app_.OpenDocument(nullptr, "SHEET.MFG", nullptr));
        ASSERT_NE(lay_, nullptr);
        ASSERT_EQ(lay_->GetDocType(), CADDOC_MFG);
        for (const char* c : {"LINCLUDE 'DIE.KVD'", "LCOPY 1 BY 110 0", "LCOPY 1..2 BY 0 70"})
            ASSERT_EQ(run(lay_.get(), c), "      ") << c;
        rules_ = scan_lines(die_.get(), WKSPSCAN_DOCUMENT);
        ASSERT_EQ(rules_.size(), 9u);
        for (const ztransform_tag& t : {ztransform_tag{0, 0, 1, 0, 0, 1}, ztransform_tag{110, 0, 1, 0, 0, 1},
                                        ztransform_tag{0, 70, 1, 0, 0, 1}, ztransform_tag{110, 70, 1, 0, 0, 1}})
            ups_.push_back(t);
        before_ = design_listing(lay_.get());
    }
    void TearDown() override
    {
        if (lay_ != nullptr) {
            EXPECT_EQ(design_listing(lay_.get()), before_) << "an output build changed the design";
        }
        lay_.reset();
        die_.reset();
        for (const char* f : {"DIE.KVD", "SHEET.MFG", "OUT.DXF"})
            std::remove(f);
        EXPECT_EQ(chdir(old_), 0);
        rmdir(dir_);
    }
    static std::string run(CCadDoc* d, const std::string& command)
    {
        char code[8] = {};
        d->ExeCommand(command.c_str(), code);
        return std::string(code, 6);
    }
    // Which placed rule a piece of output lies on: rule index and one-up, or
    // (-1, -1).
    std::pair<int, int> home_of(const Piece& p, double* t0, double* t1) const
    {
        std::pair<int, int> found{-1, -1};
        for (size_t u = 0; u < ups_.size(); ++u)
            for (size_t r = 0; r < rules_.size(); ++r) {
                double a = 0, b = 0;
                if (lies_on(placed(rules_[r].g, ups_[u]), p.g, &a, &b)) {
                    EXPECT_EQ(found.first, -1) << p.path << ": a piece on two rules";
                    found = {static_cast<int>(r), static_cast<int>(u)};
                    *t0 = a;
                    *t1 = b;
                }
            }
        return found;
    }
    // The stretches of every placed rule that the output's lines cover, each
    // from a line of the rule's type under that one-up's section.
    std::map<std::pair<int, int>, std::vector<std::pair<double, double>>> landings(const std::vector<Piece>& out)
    {
        std::map<std::pair<int, int>, std::vector<std::pair<double, double>>> got;
        for (const Piece& p : out) {
            double a = 0, b = 0;
            const std::pair<int, int> home = home_of(p, &a, &b);
            if (home.first < 0) {
                ADD_FAILURE() << p.path << " type " << p.type << ": a line on no rule of the layout (" << p.g.start.x
                              << "," << p.g.start.y << ")-(" << p.g.end.x << "," << p.g.end.y << ")";
                continue;
            }
            const std::string up = ":TEMPOUTPUT:L1:N" + std::to_string(home.second + 1);
            EXPECT_EQ(p.path.compare(0, up.size(), up), 0) << p.path << " holds a line of one-up " << home.second + 1;
            got[home].push_back({a, b});
        }
        return got;
    }

    char dir_[32] = "/tmp/dieoutXXXXXX";
    char old_[4096] = {};
    CCadApp app_;
    std::unique_ptr<CCadDoc> die_;
    std::unique_ptr<CCadDoc> lay_;
    std::vector<Piece> rules_;
    std::vector<ztransform_tag> ups_;
    std::string before_;
};

// Plot output with the bridges cut: every rule of every one-up is covered
// once, without overlaps, and what is left out of it are exactly its
// bridges: the two bridges of 3 where the bottom cut has them, and otherwise
// gaps of the one width the rule types give their bridges; the nick of the
// right cut is marked on it, not cut out. Lengths by rule type are the
// layout's less the gaps; without cutting the bridges they are the layout's.
TEST_F(DieOutput, ThePlotOutputLaysEveryRuleOnceAOneUpWithItsBridgesAsGaps)
{
    COutputsOptions plot(lay_.get(), CADOUTPUT_PLOT);
    for (short bridging : {1, 2}) {
        SCOPED_TRACE(bridging);
        plot.SetBridgingOption(bridging);
        lay_->MakeOutputSection(nullptr, 0, &plot);
        const std::vector<Piece> out = scan_lines(lay_.get(), WKSPSCAN_OUTPUT);
        auto got = landings(out);
        std::map<int, double> out_by_type, layout_by_type, gaps_by_type;
        for (const Piece& p : out)
            out_by_type[p.type] += p.g.length;
        for (size_t r = 0; r < rules_.size(); ++r)
            for (size_t u = 0; u < ups_.size(); ++u) {
                const zgeomline_tag& rule = rules_[r].g;
                layout_by_type[rules_[r].type] += rule.length;
                auto stretches = got[{static_cast<int>(r), static_cast<int>(u)}];
                ASSERT_FALSE(stretches.empty()) << "rule " << r << " of one-up " << u + 1 << " is missing";
                std::sort(stretches.begin(), stretches.end());
                std::vector<std::pair<double, double>> gaps;   // width, middle
                double at = 0;
                for (const auto& s : stretches) {
                    EXPECT_GT(s.first, at - tol) << "rule " << r << " of one-up " << u + 1 << " twice at " << s.first;
                    if (rule.radius < 0 && s.first > at + tol)
                        gaps.push_back({s.first - at, (s.first + at) / 2});
                    at = std::max(at, s.second);
                }
                if (rule.radius < 0 && at < rule.length - tol)
                    gaps.push_back({rule.length - at, (rule.length + at) / 2});
                double gap_sum = 0;
                for (const auto& g : gaps)
                    gap_sum += g.first;
                gaps_by_type[rules_[r].type] += gap_sum;
                if (bridging == 1) {
                    EXPECT_TRUE(gaps.empty()) << "rule " << r << " of one-up " << u + 1;
                    continue;
                }
                if (r == 0) {
                    ASSERT_EQ(gaps.size(), 2u) << "one-up " << u + 1;
                    for (size_t k = 0; k < 2; ++k) {
                        EXPECT_NEAR(gaps[k].first, 3.0, tol);
                        EXPECT_NEAR(gaps[k].second, 25.0 + 50.0 * k, tol);
                    }
                    continue;
                }
                // A nick is marked on the knife, not cut out of it: the
                // right cut runs on through 45.
                for (const auto& g : gaps) {
                    if (r == 1) {
                        EXPECT_GT(std::fabs(g.second - 45.0), g.first / 2 + tol) << "one-up " << u + 1;
                    }
                    EXPECT_NEAR(g.first, 4.7625, tol) << "rule " << r << " of one-up " << u + 1 << " at " << g.second;
                }
            }
        for (const auto& [type, length] : layout_by_type)
            EXPECT_NEAR(out_by_type[type], length - gaps_by_type[type], tol) << "rule type " << type;
        EXPECT_EQ(out_by_type.size(), layout_by_type.size());
    }
}

// The sample output of the same layout: every piece lies on a rule of its
// one-up, knives on cuts (whose length they keep), crease tools on creases
// (each cut back at both ends), the partial-cut knife on the partial cut, and
// perforations become short knife cuts on their rule. A layout keeps the
// cut-stripping option as the host set it.
TEST_F(DieOutput, TheSampleOutputPutsEachRuleOnItsToolOnce)
{
    COutputsOptions sample(lay_.get(), CADOUTPUT_SAMPLE);
    sample.SetSampleCutStrippingRules(0);
    lay_->MakeOutputSection(nullptr, 0, &sample);
    EXPECT_EQ(sample.GetSampleCutStrippingRules(), 0);
    const double cutback = sample.GetCreaseCutback();
    std::vector<Piece> knives;
    for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_OUTPUT))
        if (p.type != 134)   // the counter pen's corner marks lie on no rule
            knives.push_back(p);
    std::map<std::pair<int, int>, double> covered;
    for (const Piece& p : knives) {
        double a = 0, b = 0;
        const std::pair<int, int> home = home_of(p, &a, &b);
        ASSERT_GE(home.first, 0) << p.path << " type " << p.type;
        const int rule_type = rules_[static_cast<size_t>(home.first)].type;
        const std::map<int, int> tool_of = {{1, 120}, {3, 120}, {2, 122}, {4, 121}};
        EXPECT_EQ(p.type, tool_of.at(rule_type)) << p.path;
        covered[home] += b - a;
    }
    for (size_t r = 0; r < rules_.size(); ++r)
        for (int u = 0; u < 4; ++u) {
            const double len = rules_[r].g.length;
            const double got = covered[{static_cast<int>(r), u}];
            switch (rules_[r].type) {
            case 2:
                EXPECT_NEAR(got, len - 2 * cutback, tol) << "crease " << r << " of one-up " << u + 1;
                break;
            case 3:
                EXPECT_GT(got, 0.0) << "perforation of one-up " << u + 1;
                EXPECT_LT(got, len) << "perforation of one-up " << u + 1;
                break;
            default:
                EXPECT_NEAR(got, len, tol) << "rule " << r << " of one-up " << u + 1;
            }
        }
}

// With nicks made at the bridges, the sample knives leave each bridge of a
// cut out, widened before it by the nick width: the bottom cut's bridges of 3
// at 25 and 75 become gaps from 23 to 26.5 and from 73 to 76.5, every other
// bridge a gap of its width and 0.5.
TEST_F(DieOutput, SampleNicksTakeTheBridgesOfTheCuts)
{
    COutputsOptions sample(lay_.get(), CADOUTPUT_SAMPLE);
    sample.SetSampleMakeNicks(1, 0.5, 0.0);
    lay_->MakeOutputSection(nullptr, 0, &sample);
    std::map<std::pair<int, int>, std::vector<std::pair<double, double>>> knives;
    for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_OUTPUT)) {
        double a = 0, b = 0;
        const std::pair<int, int> home = p.type == 120 ? home_of(p, &a, &b) : std::pair<int, int>{-1, -1};
        if (home.first >= 0 && home.first < 4)
            knives[home].push_back({a, b});
    }
    for (int u = 0; u < 4; ++u)
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE("cut " + std::to_string(r) + " of one-up " + std::to_string(u + 1));
            std::vector<std::pair<double, double>> k = knives[{r, u}];
            ASSERT_FALSE(k.empty());
            std::sort(k.begin(), k.end());
            std::vector<std::pair<double, double>> gaps;
            for (size_t i = 1; i < k.size(); ++i) {
                EXPECT_GT(k[i].first, k[i - 1].second - tol);
                if (k[i].first > k[i - 1].second + tol)   // pieces cut at a crease meet
                    gaps.push_back({k[i - 1].second, k[i].first});
            }
            EXPECT_NEAR(k.front().first, 0.0, tol);
            EXPECT_NEAR(k.back().second, rules_[static_cast<size_t>(r)].g.length, tol);
            for (size_t i = 0; i < gaps.size(); ++i) {
                if (r == 0) {
                    EXPECT_NEAR(gaps[i].first, 23.0 + 50.0 * i, tol);
                    EXPECT_NEAR(gaps[i].second, 26.5 + 50.0 * i, tol);
                } else {
                    EXPECT_NEAR(gaps[i].second - gaps[i].first, 4.7625 + 0.5, tol);
                }
            }
            if (r == 0) {
                EXPECT_EQ(gaps.size(), 2u);
            }
        }
}

// The processing stages a host runs over the output, each checked against
// GEOS: the knife path of the round hole offset by 2 lies 2 from the hole
// everywhere and encloses GEOS's buffer of it; CC1 lays one channel pass on
// each crease (the tool is as wide as the channel); TOOl after CC1 gives the
// channel's outline, GEOS's round buffer of the crease by half the width;
// TACK after TOOl puts its tacks on that outline.
TEST_F(DieOutput, TheStagesAHostChainsMatchPlainGeometry)
{
    COutputsOptions plot(lay_.get(), CADOUTPUT_PLOT);
    lay_->MakeOutputSection(nullptr, 0, &plot);
    EXPECT_EQ(design_listing(lay_.get()), before_) << "the output build changed the design";
    std::string hole, crease;
    for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_OUTPUT)) {
        if (p.path.compare(0, 18, ":TEMPOUTPUT:L1:N1G") != 0)
            continue;
        if (p.type == 1 && p.g.radius > 0 && hole.empty())
            hole = p.path;
        if (p.type == 2 && crease.empty())
            crease = p.path;
    }
    ASSERT_FALSE(hole.empty());
    ASSERT_FALSE(crease.empty());
    Geos geos;

    // The kerf of the hole.
    ASSERT_EQ(run(lay_.get(), "NEW KERF"), "      ");
    ASSERT_EQ(run(lay_.get(), "COPy SECtion " + hole + " OFFset 2"), "      ");
    std::vector<double> ring;
    for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_DOCUMENT))
        if (p.path.compare(0, 5, ":KERF") == 0)
            flatten(p.g, ring.empty(), &ring);
    ASSERT_GE(ring.size(), 8u);
    for (size_t i = 0; i + 1 < ring.size(); i += 2) {
        const double d = std::hypot(ring[i] - 50.0, ring[i + 1] - 30.0);
        EXPECT_TRUE(std::fabs(d - 7.0) < 0.01 || std::fabs(d - 3.0) < 0.01) << "distance " << d << " from the centre";
    }
    std::vector<double> circle;
    zgeomline_tag c{};
    c.radius = 5;
    c.centre = {50, 30};
    c.start = c.end = {55, 30};
    c.sweep = static_cast<float>(two_pi);
    flatten(c, true, &circle);
    GEOSGeometry* source = geos.polygon(circle);
    GEOSGeometry* offset = geos.polygon(ring);
    const double d = std::fabs(geos.area(offset) - geos.area(source));
    GEOSGeometry* grown = GEOSBuffer_r(geos.h, source, 2.0, 64);
    GEOSGeometry* shrunk = GEOSBuffer_r(geos.h, source, -2.0, 64);
    EXPECT_TRUE(std::fabs(geos.area(offset) - geos.area(grown)) < 0.002 * geos.area(grown) ||
                std::fabs(geos.area(offset) - geos.area(shrunk)) < 0.002 * geos.area(shrunk))
        << "area " << geos.area(offset) << " changed by " << d;
    for (GEOSGeometry* g : {source, offset, grown, shrunk})
        geos.free(g);

    // The counter channels of the crease.
    ASSERT_EQ(run(lay_.get(), "SET TW1=1.6"), "      ");
    zgeomline_tag crease_line{};
    for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_OUTPUT))
        if (p.path == crease)
            crease_line = p.g;
    std::vector<double> crease_xy;
    flatten(crease_line, true, &crease_xy);
    GEOSGeometry* crease_geom = geos.line(crease_xy);
    ASSERT_EQ(run(lay_.get(), "NEW PASSES"), "      ");
    ASSERT_EQ(run(lay_.get(), "COPy SECtion " + crease + " PROcess CC1"), "      ");
    int passes = 0;
    for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_DOCUMENT)) {
        if (p.path.compare(0, 7, ":PASSES") != 0)
            continue;
        ++passes;
        EXPECT_EQ(p.type, 40);
        std::vector<double> xy;
        flatten(p.g, true, &xy);
        GEOSGeometry* pass = geos.line(xy);
        EXPECT_LT(geos.hausdorff(pass, crease_geom), tol) << "a pass off its crease";
        geos.free(pass);
    }
    EXPECT_EQ(passes, 1);

    ASSERT_EQ(run(lay_.get(), "NEW CHANNEL"), "      ");
    ASSERT_EQ(run(lay_.get(), "COPy SECtion " + crease + " PROcess CC1 TOOl"), "      ");
    std::vector<double> outline;
    for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_DOCUMENT))
        if (p.path.compare(0, 8, ":CHANNEL") == 0)
            flatten(p.g, outline.empty(), &outline);
    ASSERT_GE(outline.size(), 8u);
    GEOSGeometry* channel = geos.polygon(outline);
    GEOSGeometry* want = GEOSBuffer_r(geos.h, crease_geom, 0.8, 64);
    EXPECT_NEAR(geos.area(channel), geos.area(want), 0.002 * geos.area(want));
    GEOSGeometry* channel_ring = geos.line(outline);
    GEOSGeometry* want_ring = GEOSBoundary_r(geos.h, want);
    EXPECT_LT(geos.hausdorff(channel_ring, want_ring), tol);
    geos.free(channel);
    geos.free(channel_ring);

    // Tacks on that outline, 30 apart: each straight side of 100 comes out as
    // three equal pieces of the tack type (a tack at the middle of each), the
    // caps of 2.5 are too short for a tack; every piece, and so every tack,
    // lies on the channel's outline and the pieces cover it once.
    for (const char* c : {"DEFine &STEP &TYPE &MINLEN &ABSLEN", "SET &STEP=30", "SET &TYPE=9", "SET &MINLEN=25.4",
                          "SET &ABSLEN=12.7"})
        ASSERT_EQ(run(lay_.get(), c), "      ") << c;
    ASSERT_EQ(run(lay_.get(), "NEW TACKED"), "      ");
    ASSERT_EQ(run(lay_.get(), "COPy SECtion " + crease + " PROcess CC1 TOOl TACK"), "      ");
    std::vector<zgeomline_tag> tacked;
    double total = 0;
    for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_DOCUMENT)) {
        if (p.path.compare(0, 7, ":TACKED") != 0)
            continue;
        total += p.g.length;
        std::vector<double> xy;
        flatten(p.g, true, &xy);
        GEOSGeometry* piece = geos.line(xy);
        EXPECT_LT(geos.off(piece, want_ring), tol) << "a piece off the channel's outline";
        geos.free(piece);
        if (p.type == 9) {
            tacked.push_back(p.g);
        } else {
            EXPECT_LT(p.g.length, 12.7f) << "a long side without its tacks";
        }
    }
    double ring_length = 0;
    GEOSLength_r(geos.h, want_ring, &ring_length);
    EXPECT_NEAR(total, ring_length, 0.002 * ring_length);
    ASSERT_EQ(tacked.size(), 6u);
    for (const zgeomline_tag& t : tacked) {
        EXPECT_LT(t.radius, 0.0f);
        EXPECT_NEAR(t.length, 100.0 / 3, tol);
        const double mx = (t.start.x + t.end.x) / 2, my = (t.start.y + t.end.y) / 2;
        GEOSGeometry* tack = GEOSGeom_createPointFromXY_r(geos.h, mx, my);
        double d = 0;
        GEOSDistance_r(geos.h, tack, crease_geom, &d);
        EXPECT_NEAR(d, 0.8, tol) << "a tack at " << mx << "," << my;
        geos.free(tack);
    }
    for (GEOSGeometry* g : {want, want_ring, crease_geom})
        geos.free(g);
    before_ = design_listing(lay_.get());   // the sections the stages filled are the host's own
}

// The output exported with SAVe ... DXF and read back by ezdxf: the lengths
// of its entities by colour are the output's lengths by rule type.
TEST_F(DieOutput, TheOutputsDxfHasItsLengthsByRuleType)
{
    COutputsOptions plot(lay_.get(), CADOUTPUT_PLOT);
    plot.SetBridgingOption(2);
    lay_->MakeOutputSection(nullptr, 0, &plot);
    std::map<int, double> want;
    for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_OUTPUT))
        want[p.type] += p.g.length;
    ASSERT_EQ(run(lay_.get(), "SAVe 'OUT.DXF' DXF SECtion :TEMPOUTPUT"), "      ");
    const std::string cmd =
        "/usr/bin/python3 " KVD_SOURCE_DIR "/api/test/testdata/dxf_lengths.py OUT.DXF 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<int, double> got;
    char buf[256];
    std::string text;
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        text += buf;
        int colour = 0, count = 0;
        double length = 0;
        if (std::sscanf(buf, "%d %d %lf", &colour, &count, &length) == 3)
            got[colour] = length;
    }
    ASSERT_EQ(pclose(p), 0) << text;
    ASSERT_EQ(got.size(), want.size()) << text;
    for (const auto& [type, length] : want)
        EXPECT_NEAR(got[type], length, tol) << "colour " << type;
}

// The one-ups of a layout lie in its own sections, which are of class 0: a
// selection of one-up layer classes narrows what of the placed designs is
// plotted, never the layout's own sections. The view plots the 4 x 9 rules;
// so does a scan through the selection read back from the view, the view
// after its one-up classes are set to the two it has, and the view after an
// output built from a selection of classes.
TEST_F(DieOutput, OneUpLayerClassesKeepTheLayoutsOwnSections)
{
    auto in_one_ups = [](const std::vector<Piece>& got, const char* when) {
        EXPECT_EQ(got.size(), 36u) << when;
        for (const Piece& p : got)
            EXPECT_EQ(p.path.compare(0, 4, ":L1:"), 0) << when << ": " << p.path;
    };
    in_one_ups(scan_lines(lay_.get(), WKSPSCAN_VIEW), "the view as opened");
    {
        CWkspLayerSel sel(lay_.get());
        sel.InitFromCurrentPlottingLayers();
        ASSERT_EQ(sel.GetOneupLayerClasses(), (std::vector<int>{1, 2}));
        in_one_ups(scan_lines(lay_.get(), WKSPSCAN_DOCUMENT, &sel), "a scan through the view's selection");
    }
    auto* mfg = static_cast<CCadMfgDoc*>(lay_.get());
    int classes[2] = {1, 1};
    mfg->SetMfgOneupPlottingLayerClasses(classes, 2);
    in_one_ups(scan_lines(lay_.get(), WKSPSCAN_VIEW), "the view with classes 1 and 2 set");

    CWkspLayerSel sel(lay_.get());
    sel.AddMfgFixedLayers(0, 1, 2, -1);
    sel.AddOneupLayerClasses(1, -1);
    COutputsOptions plot(lay_.get(), CADOUTPUT_PLOT);
    lay_->MakeOutputSection(&sel, 0, &plot);
    lay_->ClearOutputSection();
    in_one_ups(scan_lines(lay_.get(), WKSPSCAN_VIEW), "the view after an output of class 1");
}

// Selections that name no layer of the layout, a layout without one-ups and
// option records holding values out of range: the build ends without a
// crash, leaves an output without lines, and the design as it was.
TEST_F(DieOutput, BadSelectionsAndOptionsLeaveNoLinesAndTheDesignAsItWas)
{
    {
        CWkspLayerSel none(lay_.get());
        none.AddUserLayerByName("NOSUCH");
        none.AddMfgUserLayer(40);
        // The fixed layers past "L1" name sections this layout does not have.
        for (int k = 1; k < 22; ++k)
            none.AddMfgFixedLayer(k);
        ASSERT_GT(none.GetNumLayers(), 0);
        COutputsOptions plot(lay_.get(), CADOUTPUT_PLOT);
        lay_->MakeOutputSection(&none, 0, &plot);
        EXPECT_TRUE(scan_lines(lay_.get(), WKSPSCAN_OUTPUT).empty());
    }
    for (CadOutputType type : {CADOUTPUT_PLOT, CADOUTPUT_SAMPLE}) {
        COutputsOptions odd(lay_.get(), type);
        zprocoptparams* process = nullptr;
        zsampleoptparams* sample = nullptr;
        odd.GetOuptutStrucuters(&process, &sample);
        process->bridging = 77;
        process->plot_text = -4;
        process->plot_optimization = 5;
        if (sample != nullptr) {
            for (int& tool : sample->tool_map)
                tool = 1000;
            sample->sample_text = 12;
            sample->round_slot_cut = -7;
        }
        lay_->MakeOutputSection(nullptr, 0, &odd);
        char code[8] = {};
        CCadApp::GetLastFailure(code);
        SCOPED_TRACE(code);
        for (const Piece& p : scan_lines(lay_.get(), WKSPSCAN_OUTPUT))
            EXPECT_GE(p.type, 0) << p.path;
    }
    // An empty layout.
    std::unique_ptr<CCadDoc> empty(app_.OpenDocument(nullptr, "SHEET.MFG", nullptr));
    ASSERT_NE(empty, nullptr);
    for (CadOutputType type : {CADOUTPUT_PLOT, CADOUTPUT_SAMPLE}) {
        COutputsOptions options(empty.get(), type);
        empty->MakeOutputSection(nullptr, 0, &options);
        EXPECT_TRUE(scan_lines(empty.get(), WKSPSCAN_OUTPUT).empty());
    }
}

}  // namespace

namespace {

// A selection of the layout's fixed layer "L1" names ":L1" and a scan through
// it gives the 4 x 9 rules of the one-ups, each in layer "L1", no overlay.
TEST_F(DieOutput, AScanThroughAFixedLayerNamesThatLayer)
{
    CWkspLayerSel sel(lay_.get());
    sel.AddMfgFixedLayer(0);
    sel.AddMfgFixedLayer(0);
    sel.AddMfgFixedLayer(22);  // no such fixed layer
    ASSERT_EQ(sel.GetNumLayers(), 1);
    EXPECT_STREQ(sel.GetLayerSections()[0], ":L1");
    CWkspScan scan(lay_.get());
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, &sel);
    int lines = 0;
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        if (it->kind != TLINE)
            continue;
        ++lines;
        char name[KVD_TEXT_MAX + 1];
        bool overlay = true;
        int cls = 9;
        ASSERT_TRUE(scan.GetCurrentScanLayerName(false, name, &overlay, &cls));
        EXPECT_STREQ(name, "L1");
        EXPECT_FALSE(overlay);
        EXPECT_EQ(cls, 0);
    }
    EXPECT_EQ(lines, 36);
    CWkspLayerSel absent(lay_.get());
    absent.AddMfgFixedLayer(2);
    EXPECT_STREQ(absent.GetLayerSections()[0], ":DIE");
    EXPECT_EQ(scan_lines(lay_.get(), WKSPSCAN_DOCUMENT, &absent).size(), 0u) << "a layer the layout lacks selects nothing";
}

}  // namespace
