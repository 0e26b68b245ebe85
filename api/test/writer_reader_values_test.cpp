// Values of the design writer and reader worked out by hand: arcs given by
// their start direction, the reader's getters on lines, beziers, texts and
// layers of other classes, and bends and base transforms written as fold
// variables.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KVDLib/kvdlib.h"

using namespace KVDLib;

namespace {

constexpr float PI = 3.14159265f;

class WriterReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCadApp::SetDefaultUserUnits(1.0f);
        CCadDoc* doc = app_.CreateNewDocument(nullptr, CADDOC_DESIGN);
        ASSERT_NE(doc, nullptr);
        doc_.reset(static_cast<CCadDesDoc*>(doc));
    }
    std::string run(const char* command)
    {
        char code[8] = {};
        doc_->ExeCommand(command, code);
        return std::string(code, 6);
    }
    float real(const char* name)
    {
        float v = -99.0f;
        EXPECT_TRUE(doc_->GetRealVar(name, &v)) << name;
        return v;
    }
    std::string text(const char* name)
    {
        char buf[KVD_TEXT_MAX + 1] = "";
        EXPECT_TRUE(doc_->GetTextVar(name, buf)) << name;
        return buf;
    }
    CCadApp app_;
    std::unique_ptr<CCadDesDoc> doc_;
};

// OutputArc2 takes the arc by its direction at the start: phi = the chord's
// direction minus that angle, radius = chord/2/|sin phi|, sweep = 2 phi, the
// centre cos(phi) x radius off the chord's middle (negated for phi < 0).
TEST_F(WriterReader, ArcByStartDirection)
{
    struct Case {
        float x2, angle;
        bool straight;
        float radius, sweep, cx, cy;
    };
    const float r2 = std::sqrt(2.0f);
    const Case cases[] = {
        {2, -PI / 4, false, r2, PI / 2, 1, 1},          // leaves downward-right: centre above
        {2, PI / 4, false, r2, -PI / 2, 1, -1},         // leaves upward-right: clockwise
        {2, -3 * PI / 4, false, r2, 3 * PI / 2, 1, -1}, // the large arc, centre below
        {2, -PI / 2, false, 1, PI, 1, 0},               // half circle on the chord
        {2, 0, true, -1, 0, 0, 0},                      // along the chord: straight
        {0.004f, -PI / 2, true, -1, 0, 0, 0},           // ends 0.004 apart: straight
    };
    for (const Case& c : cases) {
        std::unique_ptr<CCadDesDoc> doc(static_cast<CCadDesDoc*>(app_.CreateNewDocument(nullptr, CADDOC_DESIGN)));
        {
            CCreateKvd writer(doc.get(), false);
            writer.OutputArc2(0, 0, c.x2, 0, c.angle);
        }
        CReadKvd reader(doc.get(), 3);
        int lines = 0;
        for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
            if (code != KVD_LINE)
                continue;
            ++lines;
            zgeomline_tag g{};
            reader.GetLine(&g);
            EXPECT_NEAR(g.start.x, 0, 1e-4);
            EXPECT_NEAR(g.end.x, c.x2, 1e-4);
            if (c.straight) {
                EXPECT_LT(g.radius, 0) << c.angle;
                EXPECT_NEAR(g.length, c.x2, 1e-4);
                continue;
            }
            EXPECT_NEAR(g.radius, c.radius, 1e-4) << c.angle;
            EXPECT_NEAR(g.sweep, c.sweep, 1e-4) << c.angle;
            EXPECT_NEAR(g.centre.x, c.cx, 1e-4) << c.angle;
            EXPECT_NEAR(g.centre.y, c.cy, 1e-4) << c.angle;
            EXPECT_NEAR(g.length, std::fabs(c.sweep * c.radius), 1e-3) << c.angle;
        }
        EXPECT_EQ(lines, 1) << c.angle;
    }
}

// A writer made to store beziers as arcs turns a short bezier into arcs and
// lines within the tolerance of the chord: 0.0635 x chord / 6 for a chord
// below 6 (here 2, so 0.0212). The pieces come in a section of their own, in
// order, from the bezier's start to its end, and every point of the curve
// lies within that tolerance of them. A single arc through the ends and the
// middle misses the curve by 0.035 here.
TEST_F(WriterReader, ShortBezierAsArcsKeepsItsShape)
{
    const zcoord_tag p0{0, 0}, p1{0, 1.2f}, p2{2, 1.2f}, p3{2, 0};
    {
        CCreateKvd writer(doc_.get(), true);
        writer.OutputBezier(p0.x, p0.y, p3.x, p3.y, p1.x, p1.y, p2.x, p2.y);
    }
    std::vector<zgeomline_tag> pieces;
    std::vector<int> codes;
    CReadKvd reader(doc_.get(), 3);
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        codes.push_back(code);
        if (code == KVD_LINE) {
            zgeomline_tag g{};
            reader.GetLine(&g);
            pieces.push_back(g);
        }
    }
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_EQ(codes.front(), KVD_LAYER_START);
    EXPECT_EQ(codes[1], KVD_GROUP_START) << "the section of the pieces";
    EXPECT_NEAR(pieces.front().start.x, p0.x, 1e-4);
    EXPECT_NEAR(pieces.back().end.x, p3.x, 1e-4);
    for (size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_NEAR(pieces[i].start.x, pieces[i - 1].end.x, 1e-3);
        EXPECT_NEAR(pieces[i].start.y, pieces[i - 1].end.y, 1e-3);
    }
    const double tol = 0.0635 * 2.0 / 6.0;
    for (int k = 0; k <= 200; ++k) {
        const double t = k / 200.0, u = 1 - t;
        const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
        const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
        double best = 1e9;
        for (const zgeomline_tag& g : pieces) {
            double d;
            if (g.radius > 0) {
                d = std::fabs(std::hypot(x - g.centre.x, y - g.centre.y) - g.radius);
            } else {
                const double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
                d = std::fabs((x - g.start.x) * dy - (y - g.start.y) * dx) / std::hypot(dx, dy);
            }
            best = std::min(best, d);
        }
        EXPECT_LE(best, tol) << "t " << t;
    }
}

// The reader's getters: the pointage and type of the writer, an arc as
// beziers in mode 1 (the first one starting where the arc starts), the class
// and class name of the main layer and of an overlay, and the overlay's name.
TEST_F(WriterReader, ReaderGettersOfLinesBeziersAndLayers)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(2, 3);
        writer.OutputArc1(0, 0, 10, 0, 5, 0);   // half circle of radius 5
        writer.StartLayer("TOP", 19);
        writer.SetTypePointage(1, 2);
        writer.OutputLine(0, 0, 0, 7);
    }
    for (int mode : {1, 6}) {
        CReadKvd reader(doc_.get(), mode);
        std::vector<std::string> layers;
        int beziers = 0;
        bool overlay_line = false;
        for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
            char name[KVD_NAME_MAX + 1] = "?";
            if (code == KVD_LAYER_START) {
                reader.GetLayerClassName(name);
                char layer[KVD_NAME_MAX + 1] = "?";
                reader.GetLayerName(layer);
                layers.push_back(std::to_string(reader.GetLayerClass()) + " " + name + " '" + layer + "'");
            } else if (code == KVD_BEZIER) {
                zbezier b{};
                reader.GetBezier(&b);
                if (beziers++ == 0) {
                    EXPECT_NEAR(b.start.x, 0, 1e-3);
                    EXPECT_NEAR(b.start.y, 0, 1e-3);
                }
                EXPECT_EQ(reader.GetTypeCode(), 2);
                EXPECT_FLOAT_EQ(reader.GetPointage(), 3.0f);
            } else if (code == KVD_LINE) {
                zgeomline_tag g{};
                reader.GetLine(&g);
                overlay_line = std::fabs(g.end.y - 7) < 1e-4;
                EXPECT_EQ(reader.GetLayerClass(), 19);
            }
        }
        EXPECT_GE(beziers, 2) << "a half circle is at least two beziers, mode " << mode;
        if (mode == 6) {
            // Mode 6 reads layer classes 0 to 25: the overlay of class 19 too.
            EXPECT_TRUE(overlay_line);
            ASSERT_EQ(layers.size(), 2u);
            EXPECT_EQ(layers[0], "0 Main ''");
            EXPECT_EQ(layers[1], "19 Horizontal Cross Section 'TOP'");
        } else {
            // The standard classes leave out 19: the overlay is passed over.
            EXPECT_FALSE(overlay_line);
            ASSERT_EQ(layers.size(), 1u);
            EXPECT_EQ(layers[0], "0 Main ''");
        }
    }
}

// A text read in mode 3 comes as its exploded pieces; a text among them is
// handed out with its position moved 0.31 x size along and 0.35 x size
// across, its height as size / 0.254 and its angle in radians.
TEST_F(WriterReader, ReaderTextGetters)
{
    ASSERT_EQ(run("TEXt 'AB' POSition 10 20 SIZe 5"), "      ");
    CReadKvd reader(doc_.get(), 3);
    int texts = 0;
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        if (code != KVD_TEXT)
            continue;
        ++texts;
        char chars[KVD_TEXT_MAX + 1] = "";
        zcoord_tag pos{};
        float height = 0, angle = -1;
        reader.GetText(chars, &pos, &height, &angle);
        EXPECT_STREQ(chars, "AB");
        EXPECT_NEAR(pos.x, 11.55f, 1e-3);
        EXPECT_NEAR(pos.y, 21.75f, 1e-3);
        EXPECT_NEAR(height, 5 / 0.254f, 1e-3);
        EXPECT_NEAR(angle, 0, 1e-6);
        zplottext record{};
        char again[KVD_TEXT_MAX + 1] = "";
        reader.GetPlottext(&record, again);
        EXPECT_STREQ(again, "AB");
        EXPECT_NEAR(record.pos.x, 11.55f, 1e-3);
        EXPECT_NEAR(record.pos.y, 21.75f, 1e-3);
    }
    EXPECT_EQ(texts, 1);
}

// Bends and the base transform become "FOLDA." variables: a bend named
// twice keeps its slot and takes the later angle, a name beyond the slots is
// dropped; the view settings at their limits (PDIST 0.1, BCOLOR -1, THICK 0,
// FOVIEW 0) write THICK only.
TEST_F(WriterReader, BendsBaseTransformAndViewSettingsAsFoldVariables)
{
    {
        CCreateKvd writer(doc_.get(), false);
        float settings[KVD_FOLD_VIEW_SETTINGS] = {};
        settings[0] = -1;     // BCOLOR
        settings[3] = 0;      // FOVIEW
        settings[15] = 0.1f;  // PDIST
        settings[16] = 7;     // PERSP
        settings[18] = 0;     // THICK
        settings[19] = 33;    // VANGLE
        char base[] = "BASE";
        writer.SetNumFoldAngles(1, base, settings);
        float data[7] = {0, 0, 50, 0, 100, 0, 90};
        writer.SetFoldAngle(1, data);
        writer.SetNumBends(2);
        char b1[] = "B1", b2[] = "B2", b3[] = "B3";
        writer.SetBendAngle(b1, 10);
        writer.SetBendAngle(b2, 20);
        writer.SetBendAngle(b1, 30);
        writer.SetBendAngle(b3, 40);
        float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
        writer.SetBaseTrans(t);
        writer.SaveFoldAngleData();
    }
    EXPECT_FLOAT_EQ(real("FOLDA.NFOLDS"), 1);
    EXPECT_FLOAT_EQ(real("FOLDA.A1"), 90);
    EXPECT_EQ(text("FOLDA.BASEF$"), "BASE");
    EXPECT_EQ(text("FOLDA.BE1$"), "B1");
    EXPECT_FLOAT_EQ(real("FOLDA.BE1A"), 30);
    EXPECT_EQ(text("FOLDA.BE2$"), "B2");
    EXPECT_FLOAT_EQ(real("FOLDA.BE2A"), 20);
    float v = 0;
    EXPECT_FALSE(doc_->GetRealVar("FOLDA.BE3A", &v));
    EXPECT_FLOAT_EQ(real("FOLDA.BS1.X1"), 1);
    EXPECT_FLOAT_EQ(real("FOLDA.BS1.Y2"), 1);
    EXPECT_FLOAT_EQ(real("FOLDA.BS1.Z3"), 1);
    EXPECT_FLOAT_EQ(real("FOLDA.BS1.SHIFTX"), 5);
    EXPECT_FLOAT_EQ(real("FOLDA.BS1.SHIFTZ"), 7);
    EXPECT_FLOAT_EQ(real("FOLDA.THICK"), 0);
    EXPECT_FLOAT_EQ(real("FOLDA.VANGLE"), 33);
    for (const char* absent : {"FOLDA.BCOLOR", "FOLDA.FOVIEW", "FOLDA.PDIST", "FOLDA.PERSP"})
        EXPECT_FALSE(doc_->GetRealVar(absent, &v)) << absent;
}

std::string file_text(const char* name)
{
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The dump of arcs: a half circle (sweep exactly pi) gives its radius,
// negated when it runs clockwise; an arc of more than pi its start direction
// ("ARC AT"); a full circle its centre; a bezier its four points. The listing
// file holds the log, the workspace and the variables.
TEST_F(WriterReader, DumpOfArcsBeziersAndTheListing)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputArc1(0, 0, 10, 0, 5, 0);
        writer.OutputArc1(0, 0, 10, 0, -5, 0);
        writer.OutputArc1(0, 0, 10, 0, 6, 1);
        writer.OutputCircle(5, 5, 2);
        writer.OutputBezier(0, 0, 10, 0, 2, 3, 8, 3);
    }
    char name[] = "/tmp/kvddumparcXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(name);
        doc_->DumpItemTree(&out);
    }
    std::string dump = file_text(name);
    for (const char* want : {"   FROM    0.000     0.000 TO   10.000     0.000 radius    5.000 type 1 poi 2\n",
                             "   FROM    0.000     0.000 TO   10.000     0.000 radius   -5.000 type 1 poi 2\n",
                             "   FROM    0.000     0.000 TO   10.000     0.000 ARC AT ",
                             "   CENTRE   5.000     5.000 radius    2.000 ARC AT   0.000 type 1 poi 2\n",
                             "   BEZIER FROM  0.000   0.000 TO 10.000   0.000 CONTROL1  2.000   3.000 CONTROL2  "
                             "8.000   3.000 type 1 poi 2\n"})
        EXPECT_NE(dump.find(want), std::string::npos) << want << "\n" << dump;
    ASSERT_EQ(doc_->ListWorkspaceToFile(name), 1);
    std::string listing = file_text(name);
    std::remove(name);
    EXPECT_TRUE(listing.rfind("Log file:", 0) == 0 || listing.rfind("No log file", 0) == 0) << listing;
    const size_t ws = listing.find("\nWorkspace:\n");
    const size_t vars = listing.find("\nVariables:\n");
    ASSERT_NE(ws, std::string::npos) << listing;
    ASSERT_NE(vars, std::string::npos) << listing;
    EXPECT_LT(ws, vars);
    EXPECT_NE(listing.find("GRAIN", vars), std::string::npos) << listing;
}

// The workspace listing names a dimension by its kind with its text size,
// then gives its display text with its position, font and size.
TEST_F(WriterReader, ListingNamesADimensionByItsKindAndText)
{
    ASSERT_EQ(run("DIStance (0,0) (100,0)"), "      ");
    char name[] = "/tmp/kvdlistdimXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(doc_->ListWorkspaceToFile(name), 1);
    std::string listing = file_text(name);
    std::remove(name);
    const size_t at = listing.find("!Distance size 2.500\nTEXT '");
    ASSERT_NE(at, std::string::npos) << listing;
    const size_t end = listing.find('\n', at + 21);
    ASSERT_NE(end, std::string::npos);
    const std::string text_line = listing.substr(at + 21, end - at - 21);
    EXPECT_NE(text_line.find("' CEN POS "), std::string::npos) << text_line;
    EXPECT_NE(text_line.find(" FONT `TTF R` `Arial` SIZE 2.500"), std::string::npos) << text_line;
}

// A path filled but not stroked has the code 10: a path start, filled, not
// stroked, cap, join and width 0. One neither stroked nor filled has the
// code 0: it opens as a group, and its colour is still reported.
TEST_F(WriterReader, PathsWithoutStroke)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.StartPath(0, 1, 2, 1, 0.5f, 0, 0, 0, 100);
        writer.OutputLine(0, 0, 5, 5);
        writer.EndGroup();
        writer.StartPath(0, 0, 2, 1, 0.5f, 50, 0, 0, 0);
        writer.OutputLine(0, 0, 1, 1);
        writer.EndGroup();
    }
    CReadKvd reader(doc_.get(), 5);
    std::vector<int> codes;
    std::vector<std::vector<float>> attrs;
    for (int c = reader.GetNextItem(); c != KVD_END; c = reader.GetNextItem()) {
        codes.push_back(c);
        if (c != KVD_PATH_START && c != KVD_GROUP_START)
            continue;
        int stroked = -1, filled = -1, cap = -1, join = -1;
        float width = -1, cy = -1, ma = -1, ye = -1, bl = -1;
        int r = reader.GetGraphicAttrs(&stroked, &filled, &cap, &join, &width, &cy, &ma, &ye, &bl);
        attrs.push_back({float(c), float(r), float(stroked), float(filled), float(cap), float(join), width, cy, bl});
    }
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0], (std::vector<float>{KVD_PATH_START, 1, 0, 1, 0, 0, 0, 0, 100}));
    EXPECT_EQ(attrs[1], (std::vector<float>{KVD_GROUP_START, 1, 0, 0, 0, 0, 0, 50, 0}));
    const std::vector<int> want = {KVD_LAYER_START, KVD_PATH_START,  KVD_LINE,      KVD_PATH_END,
                                   KVD_GROUP_START, KVD_LINE,        KVD_GROUP_END, KVD_LAYER_END};
    EXPECT_EQ(codes, want);
}

// A U-section takes items while its last line is at most 29499: line 29500
// still goes into U1, the next item starts U2 at line 1. A group takes lines
// up to 29500: an item past that is dropped.
TEST_F(WriterReader, USectionAndGroupLineLimits)
{
    char path[KVD_TEXT_MAX + 1] = "";
    {
        CCreateKvd writer(doc_.get(), false);
        for (int i = 1; i <= 29500; ++i)
            writer.OutputLine(0, 0, float(i % 100) + 1, 0);
        writer.GetCurrentSection(path);
        EXPECT_STREQ(path, ":S:U:U1");
        writer.OutputLine(0, 0, 0, 3);
        writer.GetCurrentSection(path);
        EXPECT_STREQ(path, ":S:U:U2");
        writer.StartGroup();
        for (int i = 1; i <= 29501; ++i)
            writer.OutputLine(0, 0, 0, 4);
    }
    CWkspScan scan(doc_.get());
    // No scan yet: no section at its position.
    EXPECT_EQ(scan.GetCurrentScanSection(), nullptr);
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
    int in_u1 = 0, in_u2 = 0, in_group = 0, last_u1 = 0;
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        if (it->kind != TLINE)
            continue;
        // Every line lies in a named section.
        EXPECT_NE(scan.GetCurrentScanSection(), nullptr);
        char name[KVD_TEXT_MAX + 1];
        scan.GetCurrentScanSectionName(name);
        const std::string section = name;
        if (section == ":S:U:U1") {
            ++in_u1;
            last_u1 = std::max(last_u1, int(it->line));
        } else if (section == ":S:U:U2") {
            ++in_u2;
            EXPECT_EQ(it->line, 1);
        } else if (section.rfind(":S:U:U2:G", 0) == 0) {
            ++in_group;
        }
    }
    EXPECT_EQ(in_u1, 29500);
    EXPECT_EQ(last_u1, 29500);
    EXPECT_EQ(in_u2, 1);
    EXPECT_EQ(in_group, 29500);
}

// An artwork panel (a section of class 908) comes between its start and end
// markers; its record holds the first text of its sub-section at line 200
// ("T7": number 7), that text's position and angle, and whether an "L"
// sub-section is missing.
TEST_F(WriterReader, ArtworkPanelRecord)
{
    for (const char* c : {"SECtion P1 CLAss 908", "SECtion L", "FROm 0 0 TO 10 0", "OLD :P1", "SECtion T7",
                          "TEXt 'HI' POSition 10 20 SIZe 5", "OLD :"})
        ASSERT_EQ(run(c), "      ") << c;
    CReadKvd reader(doc_.get(), 3);
    int panels = 0, ends = 0;
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        if (code == KVD_PANEL_END)
            ++ends;
        if (code != KVD_PANEL_START)
            continue;
        ++panels;
        zartworkpanel p{};
        reader.GetArtworkPanel(&p);
        EXPECT_STREQ(p.text, "HI");
        EXPECT_STREQ(p.text2, "");
        EXPECT_EQ(p.number, 7);
        EXPECT_EQ(p.noL, 0);
        EXPECT_NEAR(p.centre.x, 10, 1e-4);
        EXPECT_NEAR(p.centre.y, 20, 1e-4);
        EXPECT_NEAR(p.angle, 0, 1e-4);
    }
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(ends, 1);
}

// A second design's fold data goes under "FOLDA.D2." with its own count;
// with no fold angle in design 1 nothing at all is written.
TEST_F(WriterReader, FoldVariablesOfASecondDesign)
{
    float data[7] = {0, 0, 50, 0, 100, 0, 45};
    {
        CCadDesDoc* only2 = static_cast<CCadDesDoc*>(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        std::unique_ptr<CCadDesDoc> doc(only2);
        {
            CCreateKvd writer(doc.get(), false);
            writer.SetDesignNumber(2);
            char base[] = "B2";
            writer.SetNumFoldAngles(1, base, nullptr);
            writer.SetFoldAngle(1, data);
            writer.SaveFoldAngleData();
        }
        float v = 0;
        EXPECT_FALSE(doc->GetRealVar("FOLDA.NFOLDS", &v));
        EXPECT_FALSE(doc->GetRealVar("FOLDA.D2.A1", &v));
    }
    {
        CCreateKvd writer(doc_.get(), false);
        char base1[] = "B1", base2[] = "B2";
        writer.SetNumFoldAngles(1, base1, nullptr);   // design 1, chosen by the first call
        writer.SetFoldAngle(1, data);
        writer.SetDesignNumber(2);
        writer.SetNumFoldAngles(2, base2, nullptr);
        data[6] = 30;
        writer.SetFoldAngle(1, data);
        data[6] = 60;
        writer.SetFoldAngle(2, data);
        writer.SetNumBends(1);
        char bend[] = "FLAP";
        writer.SetBendAngle(bend, 15);
        writer.SaveFoldAngleData();
    }
    EXPECT_FLOAT_EQ(real("FOLDA.NFOLDS"), 1);
    EXPECT_FLOAT_EQ(real("FOLDA.A1"), 45);
    EXPECT_EQ(text("FOLDA.BASEF$"), "B1");
    EXPECT_FLOAT_EQ(real("FOLDA.D2.NFOLDS"), 2);
    EXPECT_FLOAT_EQ(real("FOLDA.D2.A1"), 30);
    EXPECT_FLOAT_EQ(real("FOLDA.D2.A2"), 60);
    EXPECT_EQ(text("FOLDA.D2.BASEF$"), "B2");
    EXPECT_EQ(text("FOLDA.D2.BE1$"), "FLAP");
    EXPECT_FLOAT_EQ(real("FOLDA.D2.BE1A"), 15);
    float v = 0;
    EXPECT_FALSE(doc_->GetRealVar("FOLDA.BE1A", &v)) << "the bend is design 2's";
}

}  // namespace
