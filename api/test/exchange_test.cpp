// Tests of the host exchange classes through the public interface: the
// design writer and its sections and arcs, the design reader's markers,
// modes and mirroring, workspace scans with their sections and layers, the
// graphic attributes of coloured sections, and the item-tree dump.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "KVDLib/kvdlib.h"
#include "kernel/model/document.h"
#include "kernel/model/scan.h"

using namespace KVDLib;

namespace {

class Exchange : public ::testing::Test {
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
    // Every item the reader delivers, as codes.
    std::vector<int> read_all(int mode)
    {
        CReadKvd reader(doc_.get(), mode);
        std::vector<int> codes;
        for (int guard = 0; guard < 10000; ++guard) {
            int c = reader.GetNextItem();
            codes.push_back(c);
            if (c == KVD_END)
                break;
        }
        return codes;
    }
    CCadApp app_;
    std::unique_ptr<CCadDesDoc> doc_;
};

TEST_F(Exchange, WriterMakesTheSkeletonAndNumbersLinesInTheUSection)
{
    CCreateKvd writer(doc_.get(), false);
    char path[KVD_TEXT_MAX + 1] = "x";
    writer.GetCurrentSection(path);
    EXPECT_STREQ(path, "");
    writer.OutputLine(0, 0, 10, 0);
    writer.GetCurrentSection(path);
    EXPECT_STREQ(path, ":S:U:U1");
    writer.OutputLine(10, 0, 10, 10);
    CWkspScan scan(doc_.get());
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
    std::vector<int> lines;
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        if (it->kind != TLINE)
            continue;
        char name[KVD_TEXT_MAX + 1];
        scan.GetCurrentScanSectionName(name);
        EXPECT_STREQ(name, ":S:U:U1");
        lines.push_back(it->line);
        EXPECT_EQ(it->type, 1);
        EXPECT_EQ(it->pointage, 2);
    }
    EXPECT_EQ(lines, (std::vector<int>{1, 2}));
}

TEST_F(Exchange, BeziersTakeStartEndThenTheirControls)
{
    for (bool as_arcs : {false, true}) {
        SetUp();
        CCreateKvd writer(doc_.get(), as_arcs);
        writer.SetTypePointage(3, 1);
        writer.OutputBezier(0, 0, 30, 0, 10, 20, 20, 20);
        CWkspScan scan(doc_.get());
        scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
        // Scanned items live until the next call: kept as copies.
        std::vector<zbezier> beziers;
        std::vector<zgeomline_tag> pieces;
        for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
            if (it->kind == TBEZIER)
                beziers.push_back(*static_cast<const zbezier*>(it));
            else if (it->kind == TLINE)
                pieces.push_back(static_cast<const zlineitem*>(it)->seg);
        }
        if (!as_arcs) {
            ASSERT_EQ(beziers.size(), 1u);
            EXPECT_TRUE(pieces.empty());
            const zbezier& b = beziers[0];
            EXPECT_EQ(b.type, 3);
            EXPECT_EQ(b.start.x, 0.0f);
            EXPECT_EQ(b.control1.x, 10.0f);
            EXPECT_EQ(b.control1.y, 20.0f);
            EXPECT_EQ(b.control2.x, 20.0f);
            EXPECT_EQ(b.control2.y, 20.0f);
            EXPECT_EQ(b.end.x, 30.0f);
            EXPECT_EQ(b.end.y, 0.0f);
        } else {
            // As arcs the pieces run from the start to the end, never
            // higher than the cubic's top at y = 15.
            EXPECT_TRUE(beziers.empty());
            ASSERT_GE(pieces.size(), 2u);
            EXPECT_NEAR(pieces.front().start.x, 0.0f, 1e-4);
            EXPECT_NEAR(pieces.front().start.y, 0.0f, 1e-4);
            EXPECT_NEAR(pieces.back().end.x, 30.0f, 1e-4);
            EXPECT_NEAR(pieces.back().end.y, 0.0f, 1e-4);
            for (const zgeomline_tag& g : pieces)
                EXPECT_LE(std::max(g.start.y, g.end.y), 15.0f + 0.07f);
        }
    }
}

zgeomline_tag only_line(CCadDesDoc* doc)
{
    CReadKvd reader(doc, 5);
    zgeomline_tag g{};
    int lines = 0;
    for (int c = reader.GetNextItem(); c != KVD_END; c = reader.GetNextItem())
        if (c == KVD_LINE) {
            reader.GetLine(&g);
            ++lines;
        }
    EXPECT_EQ(lines, 1);
    return g;
}

TEST_F(Exchange, ArcsFromEndsAndRadius)
{
    struct Case {
        float x2, y2, radius;
        int large;
        float want_radius;  // -1 for a straight line
        float want_sweep;
    };
    const Case cases[] = {
        {0.004f, 0.0f, 5.0f, 0, -1.0f, 0.0f},            // ends within the tolerance: a line
        {4.0f, 0.0f, 1.0f, 0, 2.0f, 3.1415927f},         // radius too small: a half circle
        {2.0f, 0.0f, 1.0f, 0, 1.0f, 3.1415927f},
        {2.0f, 0.0f, 2.0f, 0, 2.0f, 1.0471976f},
        {2.0f, 0.0f, -2.0f, 0, 2.0f, -1.0471976f},       // negative radius: the other way round
        {2.0f, 0.0f, -1.0f, 0, 1.0f, -3.1415927f},       // a clockwise half circle stays clockwise
        {4.0f, 0.0f, -1.0f, 0, 2.0f, -3.1415927f},
        {2.0f, 0.0f, 2.0f, 1, 2.0f, 5.2359878f},         // the larger arc
    };
    for (const Case& c : cases) {
        SetUp();
        {
            CCreateKvd writer(doc_.get(), false);
            writer.OutputArc1(0, 0, c.x2, c.y2, c.radius, c.large);
        }
        zgeomline_tag g = only_line(doc_.get());
        if (c.want_radius < 0) {
            EXPECT_LT(g.radius, 0.0f);
            continue;
        }
        EXPECT_NEAR(g.radius, c.want_radius, 1e-4) << c.x2 << " " << c.radius;
        EXPECT_NEAR(g.sweep, c.want_sweep, 1e-4) << c.x2 << " " << c.radius;
        EXPECT_NEAR(g.centre.x, c.x2 / 2, 1e-4);
        EXPECT_NEAR(g.length, std::fabs(g.sweep * g.radius), 1e-3);
    }
    SetUp();
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputCircle(5, 5, -2);
    }
    zgeomline_tag g = only_line(doc_.get());
    EXPECT_NEAR(g.sweep, -6.2831855f, 1e-5) << "a negative radius writes a clockwise circle";
    EXPECT_NEAR(g.radius, 2.0f, 1e-6);
}

TEST_F(Exchange, ReaderDeliversTheMainLayerAroundItsItems)
{
    EXPECT_EQ(read_all(1), (std::vector<int>{KVD_LAYER_START, KVD_LAYER_END, KVD_END}));
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(1, 2, 3, 4);
        writer.OutputArc1(0, 0, 2, 0, 1.0f, 0);
    }
    std::vector<int> mode3 = read_all(3);
    EXPECT_EQ(mode3, (std::vector<int>{KVD_LAYER_START, KVD_LINE, KVD_LINE, KVD_LAYER_END, KVD_END}));
    std::vector<int> mode1 = read_all(1);
    int beziers = 0;
    for (int c : mode1)
        beziers += c == KVD_BEZIER ? 1 : 0;
    EXPECT_GE(beziers, 1);
    EXPECT_LE(beziers, 4) << "a half circle comes out as up to four beziers";
    EXPECT_EQ(mode1.front(), KVD_LAYER_START);
    EXPECT_EQ(mode1[1], KVD_LINE);
}

TEST_F(Exchange, ReaderClosesAnEmptyLayerBeforeTheNextOne)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.StartLayer("Empty", 2);
        writer.StartLayer("Cut", 2);
        writer.OutputLine(0, 0, 1, 0);
    }
    // Every layer closes before the next one opens, the empty sections of
    // the main layer and the empty layer too: the layers follow each other
    // and none nests in another.
    CReadKvd reader(doc_.get(), 6);
    std::vector<std::string> opened;
    int depth = 0, deepest = 0, lines = 0, c = KVD_END;
    for (int guard = 0; guard < 1000; ++guard) {
        c = reader.GetNextItem();
        if (c == KVD_END)
            break;
        if (c == KVD_LAYER_START) {
            char name[KVD_TEXT_MAX + 1] = {};
            reader.GetLayerName(name);
            opened.push_back(name);
            deepest = std::max(deepest, ++depth);
        } else if (c == KVD_LAYER_END) {
            --depth;
        } else if (c == KVD_LINE) {
            ++lines;
        }
    }
    EXPECT_EQ(c, KVD_END);
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened[opened.size() - 2], "Empty");
    EXPECT_EQ(opened.back(), "Cut");
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(lines, 1);
}

TEST_F(Exchange, ReaderExpandsSpecialRulesBeforeTheEndOfTheirLayer)
{
    // User type 41, a perforation of 6 cut and 6 gap (land 1, rule height
    // 23.8), on a line of 100.
    ASSERT_EQ(run("NEWLTYPE \"PERF1 HELP RPERF '6 6 1' '1 0' '23.8 0 0'\" TYP 41"), "      ");
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(41, 2);
        writer.OutputLine(0, 0, 100, 0);
    }
    for (int mode : {1, 3, 5, 6}) {
        CReadKvd reader(doc_.get(), mode);
        std::vector<int> codes;
        std::vector<zgeomline_tag> lines;
        std::vector<short> types;
        for (int guard = 0; guard < 1000; ++guard) {
            int c = reader.GetNextItem();
            codes.push_back(c);
            if (c == KVD_LINE) {
                zgeomline_tag g{};
                reader.GetLine(&g);
                lines.push_back(g);
                types.push_back(reader.GetTypeCode());
            }
            if (c == KVD_END)
                break;
        }
        ASSERT_GE(codes.size(), 3u) << mode;
        EXPECT_EQ(codes.front(), KVD_LAYER_START) << mode;
        EXPECT_EQ(codes[codes.size() - 2], KVD_LAYER_END) << mode;
        EXPECT_EQ(codes.back(), KVD_END) << mode;
        if (mode == 3) {
            // Read as stored: the one line of type 41.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(types[0], 41);
            continue;
        }
        // The pieces of the perforation: cuts along the line, in order, none
        // overlapping the next, shorter together than the line.
        ASSERT_GT(lines.size(), 4u) << mode;
        float covered = 0, last = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            const zgeomline_tag& g = lines[i];
            EXPECT_NE(types[i], 41) << mode;
            EXPECT_NEAR(g.start.y, 0.0f, 1e-3) << mode;
            EXPECT_NEAR(g.end.y, 0.0f, 1e-3) << mode;
            float a = std::min(g.start.x, g.end.x), b = std::max(g.start.x, g.end.x);
            EXPECT_GE(a, -1e-3f) << mode;
            EXPECT_LE(b, 100.0f + 1e-3f) << mode;
            EXPECT_GE(a, last - 1e-3f) << mode << " piece " << i;
            last = b;
            covered += b - a;
        }
        EXPECT_GT(covered, 30.0f) << mode;
        EXPECT_LT(covered, 70.0f) << mode;
    }
}

TEST_F(Exchange, ReaderClosesAGroupAfterThePiecesOfItsSpecialRules)
{
    ASSERT_EQ(run("NEWLTYPE \"PERF1 HELP RPERF '6 6 1' '1 0' '23.8 0 0'\" TYP 41"), "      ");
    {
        CCreateKvd writer(doc_.get(), false);
        writer.StartGroup();
        writer.SetTypePointage(41, 2);
        writer.OutputLine(0, 0, 100, 0);
        writer.EndGroup();
        writer.SetTypePointage(1, 2);
        writer.OutputLine(0, 10, 100, 10);
    }
    std::vector<int> codes = read_all(1);
    auto start = std::find(codes.begin(), codes.end(), KVD_GROUP_START);
    auto end = std::find(codes.begin(), codes.end(), KVD_GROUP_END);
    ASSERT_NE(start, codes.end());
    ASSERT_NE(end, codes.end());
    // Every piece of the perforation lies between the group's markers; the
    // plain line after the group comes after its end.
    EXPECT_GT(std::count(start, end, KVD_LINE), 4);
    EXPECT_EQ(std::count(end, codes.end(), KVD_LINE), 1);
}

TEST_F(Exchange, ReaderMirrorsTheReverseSideOnlyInTheMirroringModes)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(1, 2, 3, 4);
    }
    doc_->SetSide(1, false);
    for (int mode : {1, 5}) {
        CReadKvd reader(doc_.get(), mode);
        zgeomline_tag g{};
        for (int c = reader.GetNextItem(); c != KVD_END; c = reader.GetNextItem())
            if (c == KVD_LINE)
                reader.GetLine(&g);
        EXPECT_FLOAT_EQ(g.start.x, mode == 1 ? -1.0f : 1.0f) << mode;
        EXPECT_FLOAT_EQ(g.end.y, 4.0f);
    }
}

TEST_F(Exchange, PathsCarryTheirStrokeAndFill)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.StartPath(1, 1, 1, 0, 0.5f, 10, 20, 30, 40);
        writer.OutputLine(0, 0, 5, 5);
        writer.EndGroup();
        // A colour within 0.1 of the first shares it.
        writer.StartPath(1, 0, 0, 2, 0.25f, 10.05f, 20, 30, 40);
        char path[KVD_TEXT_MAX + 1];
        writer.GetCurrentSection(path);
        EXPECT_EQ(std::string(path).substr(0, 9), ":S:U:U1:S");
        writer.OutputLine(0, 0, 1, 1);
    }
    CReadKvd reader(doc_.get(), 5);
    int paths = 0;
    for (int c = reader.GetNextItem(); c != KVD_END; c = reader.GetNextItem()) {
        if (c != KVD_PATH_START)
            continue;
        int stroked = -1, filled = -1, cap = -1, join = -1;
        float width = 0, cy = 0, ma = 0, ye = 0, bl = 0;
        EXPECT_EQ(reader.GetGraphicAttrs(&stroked, &filled, &cap, &join, &width, &cy, &ma, &ye, &bl), 1);
        if (paths == 0) {
            EXPECT_EQ(stroked, 1);
            EXPECT_EQ(filled, 1);
            EXPECT_EQ(cap, 1);
            EXPECT_EQ(join, 0);
            EXPECT_FLOAT_EQ(width, 0.5f);
        } else {
            EXPECT_EQ(filled, 0);
            EXPECT_EQ(join, 2);
        }
        EXPECT_NEAR(cy, 10.0f, 0.5f);
        ++paths;
    }
    EXPECT_EQ(paths, 2);
    float colours = 0;
    EXPECT_TRUE(doc_->EvalRealExp("TYPES.C1.CYAN", &colours));
    EXPECT_FALSE(doc_->EvalRealExp("TYPES.C2.CYAN", &colours)) << "near colours share one entry";
}

TEST(GraphicAttrs, StrokeCodesGiveCapJoinAndFill)
{
    struct Case {
        int code;
        int cap, join;
        bool fills, strokes, flush;
    };
    const Case cases[] = {
        {4, 1, 0, false, true, false},
        {13, 0, 2, true, true, false},
        {21, 0, 0, true, true, false},
        {20, 0, 0, true, false, true},
    };
    for (const Case& c : cases) {
        CScanGraphicAttrsMgr mgr(0x123456);
        zitem* section = NewItem(TSECTION);
        zsectitem* s = static_cast<zsectitem*>(section);
        s->sclass = 1000;
        s->stroke = static_cast<int16_t>(c.code);
        EXPECT_EQ(mgr.FlushFillStrokeLines(section), c.flush) << c.code;
        mgr.UpdateScanGraphicsAttributes(nullptr, section);
        EXPECT_EQ(mgr.GetStrokeCapStyle(), c.cap) << c.code;
        EXPECT_EQ(mgr.GetStrokeJoinStyle(), c.join) << c.code;
        EXPECT_TRUE(mgr.InStrokeFillSection());
        EXPECT_FALSE(mgr.InColoredSection()) << "class 1000 has no colour";
        EXPECT_EQ(mgr.GetGraphicsColor(), 0x123456u);
        // Type 98 is dropped; type 99 only fills.
        zitem* a = NewItem(TLINE);
        a->type = 98;
        mgr.AddStrokeFillItem(a);
        zitem* b = NewItem(TLINE);
        b->type = 99;
        mgr.AddStrokeFillItem(b);
        zitem* strokes = mgr.GetStrokeLines();
        zitem* fills = mgr.GetFillLines();
        EXPECT_EQ(strokes, nullptr) << c.code;
        EXPECT_EQ(fills != nullptr, c.fills) << c.code;
        DeleteItemList(&strokes);
        DeleteItemList(&fills);
        zitem* end = NewItem(TNULL);
        EXPECT_TRUE(mgr.FlushFillStrokeLines(end));
        mgr.UpdateScanGraphicsAttributes(nullptr, end);
        EXPECT_FALSE(mgr.InStrokeFillSection());
        DeleteItem(&end);
        DeleteItem(&section);
    }
}

TEST(GraphicAttrs, NestingPastTheTableIsCountedAndClosesInStep)
{
    CScanGraphicAttrsMgr mgr(0);
    zitem* section = NewItem(TSECTION);
    static_cast<zsectitem*>(section)->sclass = 1000;
    static_cast<zsectitem*>(section)->stroke = 4;
    zitem* end = NewItem(TNULL);
    for (int i = 0; i < 60; ++i)
        mgr.UpdateScanGraphicsAttributes(nullptr, section);
    EXPECT_EQ(mgr.GetStrokeCapStyle(), 1);
    for (int i = 0; i < 59; ++i)
        mgr.UpdateScanGraphicsAttributes(nullptr, end);
    EXPECT_TRUE(mgr.InStrokeFillSection()) << "the outermost level is still open";
    mgr.UpdateScanGraphicsAttributes(nullptr, end);
    EXPECT_FALSE(mgr.InStrokeFillSection());
    DeleteItem(&section);
    DeleteItem(&end);
}

// A copy of the manager holds lists of its own: taking the lists from the
// copy, or a new outermost level of the copy, leaves the source's lists
// whole, and each object frees what it still holds.
TEST(GraphicAttrs, ACopyTakesOrDropsItsListsWithoutTheSource)
{
    zitem* section = NewItem(TSECTION);
    static_cast<zsectitem*>(section)->sclass = 1000;
    static_cast<zsectitem*>(section)->stroke = 21;  // strokes and fills
    static_cast<zsectitem*>(section)->stroke_width = 0.75f;
    zitem* end = NewItem(TNULL);
    for (int copy_kind = 0; copy_kind < 2; ++copy_kind) {
        CScanGraphicAttrsMgr mgr(0xABCDEF);
        mgr.UpdateScanGraphicsAttributes(nullptr, section);
        mgr.AddStrokeFillItem(NewItem(TLINE));
        CScanGraphicAttrsMgr copy(0);
        std::unique_ptr<CScanGraphicAttrsMgr> made;
        if (copy_kind == 0) {
            copy = mgr;
        } else {
            made = std::make_unique<CScanGraphicAttrsMgr>(mgr);
        }
        CScanGraphicAttrsMgr& c = copy_kind == 0 ? copy : *made;
        EXPECT_FLOAT_EQ(c.GetStrokeWidth(), 0.75f);
        EXPECT_EQ(c.GetStrokeColor(), 0xABCDEFu) << "class 1000 names no colour: the default";
        zitem* strokes = c.GetStrokeLines();
        zitem* fills = c.GetFillLines();
        ASSERT_NE(strokes, nullptr);
        ASSERT_NE(fills, nullptr);
        DeleteItemList(&strokes);
        DeleteItemList(&fills);
        // A new outermost level of the copy clears its own entry.
        c.UpdateScanGraphicsAttributes(nullptr, end);
        c.UpdateScanGraphicsAttributes(nullptr, section);
        strokes = mgr.GetStrokeLines();
        fills = mgr.GetFillLines();
        EXPECT_NE(strokes, nullptr) << "the source keeps its stroke line";
        EXPECT_NE(fills, nullptr) << "the source keeps its fill line";
        DeleteItemList(&strokes);
        DeleteItemList(&fills);
        mgr.AddStrokeFillItem(NewItem(TLINE));  // left with the source
        c.AddStrokeFillItem(NewItem(TLINE));    // left with the copy
    }
    DeleteItem(&section);
    DeleteItem(&end);
}

// A colour section without stroke or fill colours what the scan explodes
// inside it: the scan's colour follows the innermost coloured level as the
// host feeds the items in, and falls back when the section closes.
TEST_F(Exchange, ColourSectionsSetTheColourTheScanExplodesIn)
{
    ASSERT_EQ(run("FROm 0 0 TO 10 0"), "      ");
    ASSERT_EQ(run("DIStance (0,20) (30,20)"), "      ");
    ASSERT_EQ(run("GROUP (:,2)..(:,3) CLAss 1005"), "      ");
    CWkspScan scan(doc_.get());
    CScanGraphicAttrsMgr mgr(0);
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_1, WKSPSCAN_SPECIAL_NONE, nullptr);
    std::vector<int> colours;  // the scan's colour after each section item and each close
    int depth_in_colour = -1, depth = 0;
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        const bool colour_section = it->kind == TSECTION && static_cast<zsectitem*>(it)->sclass == 1005;
        const bool closing = it->kind == TNULL;
        mgr.UpdateScanGraphicsAttributes(scan.GetScanData(), it);
        if (it->kind == TSECTION)
            ++depth;
        if (colour_section) {
            depth_in_colour = depth;
            colours.push_back(scan.GetScanData()->group_class);
        }
        if (closing && depth-- == depth_in_colour)
            colours.push_back(scan.GetScanData()->group_class);
    }
    EXPECT_EQ(colours, (std::vector<int>{1005, 0}));
}

TEST_F(Exchange, ScansOfNothingAndOfTheOutputSection)
{
    CWkspScan scan(doc_.get());
    EXPECT_EQ(scan.GetNextScanItem(), nullptr) << "no scan started";
    scan.InitializeScan(WKSPSCAN_OUTPUT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
    int items = 0;
    while (scan.GetNextScanItem() != nullptr)
        ++items;
    EXPECT_LE(items, 2) << "the new output section is empty";
    EXPECT_EQ(scan.GetNextScanItem(), nullptr) << "after the end";
    char path[KVD_TEXT_MAX + 1];
    // The output section exists now: a document scan passes through it.
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
    bool seen = false;
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem())
        if (it->kind == TSECTION && std::strncmp(static_cast<zsectitem*>(it)->name, "TEMPOUTPUT", 10) == 0) {
            seen = true;
            EXPECT_EQ(static_cast<zsectitem*>(it)->sclass, 99);
            scan.GetCurrentScanSectionName(path);
        }
    EXPECT_TRUE(seen);
}

TEST_F(Exchange, ScanLayerNamesOfTheMainDesign)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(0, 0, 1, 0);
    }
    CWkspScan scan(doc_.get());
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
    int found = 0;
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        if (it->kind != TLINE)
            continue;
        char name[KVD_NAME_MAX + 1] = "x";
        bool overlay = true;
        int cls = -1;
        EXPECT_TRUE(scan.GetCurrentScanLayerName(false, name, &overlay, &cls));
        EXPECT_STREQ(name, "S");
        EXPECT_FALSE(overlay);
        EXPECT_EQ(cls, 0);
        ++found;
    }
    EXPECT_EQ(found, 1);
}

// A filled and stroked path (cap 0, join 2) in the third overlay: the scan
// names the overlay's layer with its class, the manager fed every item in
// order reports the level's stroke, and the close hands the host one fill
// outline and one stroke copy of the path's line.
TEST_F(Exchange, ScanOfAStrokedFilledPathInTheThirdOverlay)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.StartLayer("ONE", 11);
        writer.StartLayer("TWO", 12);
        writer.StartLayer("THREE", 13);
        writer.StartPath(1, 1, 0, 2, 0.5f, 0, 0, 0, 100);
        writer.OutputLine(0, 0, 10, 0);
        writer.EndGroup();
    }
    const unsigned long fallback = 0x123456;
    CWkspScan scan(doc_.get());
    CScanGraphicAttrsMgr mgr(fallback);
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
    int lines = 0, stroked = 0, filled = 0;
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        if (mgr.FlushFillStrokeLines(it)) {
            zitem* stroke = mgr.GetStrokeLines();
            zitem* fill = mgr.GetFillLines();
            for (zitem* p = stroke; p != nullptr; p = p->link)
                ++stroked;
            for (zitem* p = fill; p != nullptr; p = p->link)
                ++filled;
            DeleteItemList(&stroke);
            DeleteItemList(&fill);
        }
        mgr.UpdateScanGraphicsAttributes(scan.GetScanData(), it);
        if (it->kind != TLINE)
            continue;
        ++lines;
        char name[KVD_NAME_MAX + 1] = "x";
        bool overlay = false;
        int cls = -1;
        EXPECT_TRUE(scan.GetCurrentScanLayerName(false, name, &overlay, &cls));
        EXPECT_STREQ(name, "THREE");
        EXPECT_TRUE(overlay);
        EXPECT_EQ(cls, 13);
        EXPECT_TRUE(mgr.InColoredSection());
        EXPECT_TRUE(mgr.InStrokeFillSection());
        EXPECT_EQ(mgr.GetStrokeCapStyle(), 0);
        EXPECT_EQ(mgr.GetStrokeJoinStyle(), 2);
        EXPECT_FLOAT_EQ(mgr.GetStrokeWidth(), 0.5f);
        EXPECT_NE(mgr.GetStrokeColor(), fallback) << "the path's colour names an entry";
        EXPECT_EQ(mgr.GetStrokeColor(), mgr.GetGraphicsColor());
        mgr.AddStrokeFillItem(CopyItem(it));
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(stroked, 1);
    EXPECT_EQ(filled, 1);
}

TEST_F(Exchange, DumpClosesEveryNamedSectionAndWritesPointage)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetTypePointage(300, 255);
        writer.OutputLine(0, 0, 1.5f, 0);
    }
    char name[] = "/tmp/kvddumpXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(name);
        doc_->DumpItemTree(&out);
    }
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    std::string dump = text.str();
    std::remove(name);
    EXPECT_NE(dump.find("section S         \n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  section U1        \n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("!itemtype 9\n"), std::string::npos) << "construction lines" << dump;
    EXPECT_NE(dump.find("FROM    0.000     0.000 TO    1.500     0.000 type 12 poi 1.5\n"), std::string::npos)
        << dump;
    int sections = 0, closes = 0;
    for (size_t at = dump.find("section "); at != std::string::npos; at = dump.find("section ", at + 1))
        ++sections;
    for (size_t at = dump.find("OLD ^\n"); at != std::string::npos; at = dump.find("OLD ^\n", at + 1))
        ++closes;
    EXPECT_EQ(sections, closes);
    EXPECT_EQ(doc_->ListWorkspaceToFile("/nonexistent-folder/list.txt"), 0);
}

}  // namespace

namespace {

// The x of the start of the only line of a design, read as stored.
float stored_start_x(CCadDesDoc* doc)
{
    CReadKvd reader(doc, 5);
    zgeomline_tag g{};
    for (int c = reader.GetNextItem(); c != KVD_END; c = reader.GetNextItem())
        if (c == KVD_LINE)
            reader.GetLine(&g);
    return g.start.x;
}

TEST_F(Exchange, SideChangesMirrorTheDesignOnlyWhenAsked)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(3, 1, 4, 1);
    }
    doc_->SetSide(-1, false);
    doc_->SetSide(1, true);
    int side = 0, grain = 0;
    doc_->GetSideGrain(&side, &grain);
    EXPECT_EQ(side, 1) << "the new side is kept";
    EXPECT_FLOAT_EQ(stored_start_x(doc_.get()), -3.0f);
    doc_->SetSide(-1, false);
    EXPECT_FLOAT_EQ(stored_start_x(doc_.get()), -3.0f) << "without mirroring only the variable changes";
    doc_->SetSide(1, true);
    EXPECT_FLOAT_EQ(stored_start_x(doc_.get()), 3.0f);
    doc_->SetSide(1, true);
    EXPECT_FLOAT_EQ(stored_start_x(doc_.get()), 3.0f) << "no change of side, no mirror";
}

}  // namespace

namespace {

std::string dump_of(CCadDoc* doc)
{
    char name[] = "/tmp/kvdcopydXXXXXX";
    int fd = mkstemp(name);
    close(fd);
    {
        std::ofstream out(name);
        doc->DumpItemTree(&out);
    }
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(name);
    return text.str();
}

TEST_F(Exchange, CopydCopiesReferencedLayersIntoThePasteBuffer)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(0, 0, 5, 0);
    }
    EXPECT_EQ(run("copyd (:,1) item 2"), "      ");
    std::string dump = dump_of(doc_.get());
    size_t paste = dump.find("section PASTE      class 99\n");
    ASSERT_NE(paste, std::string::npos) << dump;
    size_t buffer = dump.find(" section P2", paste);
    ASSERT_NE(buffer, std::string::npos) << dump;
    size_t group = dump.find("  section LYR0C0", buffer);
    ASSERT_NE(group, std::string::npos) << dump;
    EXPECT_NE(dump.find("FROM    0.000     0.000 TO    5.000     0.000", group), std::string::npos) << dump;
    // The original stays where it was, and the view's place is kept.
    EXPECT_LT(dump.find("FROM    0.000     0.000 TO    5.000     0.000"), paste);
    EXPECT_EQ(run("copyd (:,1) item 0"), "UIDVAL") << "no buffer 0";
}

}  // namespace

#include "platform/win/clipboard.h"

namespace {

// Puts a block of another program on the clipboard; its format.
UINT other_program_on_clipboard()
{
    UINT other = RegisterClipboardFormatA("Other Program");
    EXPECT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(other, GlobalAlloc(2, 16));
    CloseClipboard();
    return other;
}

void clipboard_clear()
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

TEST_F(Exchange, ClipboardHoldsTheStampedWorkspaceOfTheShownLayers)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(0, 0, 5, 0);
    }
    // The view shows the main design.
    auto table = std::make_unique<zoverlaysused>();
    doc_->GetPlottingLayers(table.get());
    table->plotted[0] = 1;
    doc_->SetPlottingLayers(table.get());
    UINT other = other_program_on_clipboard();

    ASSERT_EQ(doc_->CopyToClipboard(0), 0);
    EXPECT_EQ(GetClipboardData(other), nullptr) << "emptied for the copy";
    HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(RegisterClipboardFormatA("Vextrel Workspace")));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block) % 65536, 0u);
    EXPECT_GT(GlobalSize(block), 0u);
    auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    uint32_t pid = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    EXPECT_EQ(pid, static_cast<uint32_t>(getpid()));
    GlobalUnlock(block);
    // The copy went into paste buffer 1 as layer 1 of the main design.
    std::string dump = dump_of(doc_.get());
    EXPECT_NE(dump.find(" section P1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  section LYR0C0"), std::string::npos) << dump;
    clipboard_clear();
}

// The payload with the block magic back in its first seven bytes is a
// workspace file: it opens as a design that holds the copied line.
TEST_F(Exchange, ClipboardPayloadReadsBackAsAWorkspace)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(0, 0, 7, 0);
    }
    ASSERT_EQ(doc_->CopyToClipboard(1), 0);
    HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(RegisterClipboardFormatA("Vextrel Workspace")));
    ASSERT_NE(block, nullptr);
    const size_t size = GlobalSize(block);
    auto* bytes = static_cast<const char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    std::string file = std::string("I-code ") + std::string(bytes + 7, size - 7);
    GlobalUnlock(block);
    clipboard_clear();
    char name[] = "/tmp/kvdclipXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(name, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    std::unique_ptr<CCadDoc> back(app_.OpenDocument(nullptr, name, nullptr));
    std::remove(name);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDocType(), CADDOC_DESIGN);
    std::string dump = dump_of(back.get());
    EXPECT_NE(dump.find("FROM    0.000     0.000 TO    7.000     0.000"), std::string::npos) << dump;
}

// The copy takes the layers the view shows: with layers 1 and 3 shown the
// paste buffer holds the lines of the main design and of the second
// overlay, not of the first.
TEST_F(Exchange, ClipboardCopiesTheLayersTheViewShows)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(0, 0, 3, 0);
        writer.StartLayer("Cut", 2);
        writer.OutputLine(0, 0, 1, 0);
        writer.StartLayer("Print", 8);
        writer.OutputLine(0, 0, 2, 0);
    }
    auto table = std::make_unique<zoverlaysused>();
    doc_->GetPlottingLayers(table.get());
    ASSERT_GE(table->count, 2);
    std::fill(std::begin(table->plotted), std::end(table->plotted), 0);
    table->plotted[0] = 1;
    table->plotted[2] = 1;
    doc_->SetPlottingLayers(table.get());
    ASSERT_EQ(doc_->CopyToClipboard(0), 0);
    std::string dump = dump_of(doc_.get());
    size_t paste = dump.find("section PASTE");
    ASSERT_NE(paste, std::string::npos) << dump;
    std::string copied = dump.substr(paste);
    EXPECT_NE(copied.find("TO    3.000     0.000"), std::string::npos) << copied;
    EXPECT_NE(copied.find("TO    2.000     0.000"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("TO    1.000     0.000"), std::string::npos) << copied;
    // A view that shows no layer copies all of them, into the next buffer.
    std::fill(std::begin(table->plotted), std::end(table->plotted), 0);
    doc_->SetPlottingLayers(table.get());
    ASSERT_EQ(doc_->CopyToClipboard(0), 0);
    dump = dump_of(doc_.get());
    size_t second = dump.find(" section P2");
    ASSERT_NE(second, std::string::npos) << dump;
    copied = dump.substr(second);
    for (const char* line : {"TO    1.000     0.000", "TO    2.000     0.000", "TO    3.000     0.000"})
        EXPECT_NE(copied.find(line), std::string::npos) << line << copied;
    clipboard_clear();
}

// A payload past one block lives in a block grown by whole 65,536 bytes.
TEST_F(Exchange, ALargeClipboardPayloadGrowsByWholeBlocks)
{
    {
        CCreateKvd writer(doc_.get(), false);
        for (int k = 0; k < 5000; ++k)
            writer.OutputLine(0, static_cast<float>(k), 10, static_cast<float>(k));
    }
    auto table = std::make_unique<zoverlaysused>();
    doc_->GetPlottingLayers(table.get());
    table->plotted[0] = 1;
    doc_->SetPlottingLayers(table.get());
    ASSERT_EQ(doc_->CopyToClipboard(0), 0);
    HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(RegisterClipboardFormatA("Vextrel Workspace")));
    ASSERT_NE(block, nullptr);
    EXPECT_GT(GlobalSize(block), 65536u);
    EXPECT_EQ(GlobalSize(block) % 65536, 0u);
    clipboard_clear();
}

// The copy goes into the paste buffer after the last one; past the last
// line a section can have the copy command fails: 2, and the clipboard keeps
// what another program put there.
TEST_F(Exchange, ACopyWithNoRoomForItsBufferLeavesTheClipboardAlone)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(0, 0, 5, 0);
    }
    ASSERT_EQ(run("copyd (:,1) item 30000"), "      ");
    auto table = std::make_unique<zoverlaysused>();
    doc_->GetPlottingLayers(table.get());
    table->plotted[0] = 1;
    doc_->SetPlottingLayers(table.get());
    UINT other = other_program_on_clipboard();
    EXPECT_EQ(doc_->CopyToClipboard(0), 2);
    EXPECT_NE(GetClipboardData(other), nullptr);
    clipboard_clear();
}

TEST_F(Exchange, AFailedCopyLeavesTheClipboardAlone)
{
    UINT other = other_program_on_clipboard();
    // A view that shows no layer copies the layers 1 to 101; whatever the
    // copy gives, a failure must leave the clipboard as it was.
    int result = doc_->CopyToClipboard(1);
    if (result == 2)
        EXPECT_NE(GetClipboardData(other), nullptr);
    else
        EXPECT_EQ(result, 0);
    clipboard_clear();
}

}  // namespace

namespace {

TEST_F(Exchange, LayerSelectionsKeepOneEntryEachAndNameTheirSections)
{
    CWkspLayerSel sel(doc_.get());
    sel.AddOneupLayerClasses(3, 5, 3, -1);
    EXPECT_EQ(sel.GetOneupLayerClasses(), (std::vector<int>{3, 5}));
    EXPECT_EQ(run("SET ZNOL=2"), "      ");
    sel.AddUserLayerByName("nothing of that name");
    EXPECT_EQ(sel.GetNumLayers(), 0);
    sel.AddDesignLayersByClass(0);  // the main design is of class 0
    sel.AddDesignLayersByClass(0);
    ASSERT_EQ(sel.GetNumLayers(), 1);
    EXPECT_STREQ(sel.GetLayerSections()[0], ":S");
    CWkspLayerSel more(doc_.get());
    more.AddMfgFixedLayers(1, 2, -1);
    EXPECT_EQ(more.GetNumLayers(), 0) << "a design has design layers only";
    EXPECT_EQ(run("SET ZNOL=1"), "      ");
    sel.InitFromCurrentPlottingLayers();
    EXPECT_EQ(sel.GetNumOneupLayerClasses(), 0);
}

}  // namespace

namespace {

TEST_F(Exchange, CopiesShareWhatTheyHoldAndTheLastOneFreesIt)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.SetNumFoldAngles(1, const_cast<char*>("BASE"), nullptr);
        CCreateKvd copy(writer);
        CCreateKvd other(doc_.get(), false);
        other = copy;
        other.OutputLine(0, 0, 1, 1);
    }
    {
        CReadKvd reader(doc_.get(), 3);
        CReadKvd copy(reader);
        EXPECT_EQ(copy.GetNextItem(), KVD_LAYER_START);
        CReadKvd other(doc_.get(), 1);
        other = copy;
    }
    {
        CWkspLayerSel sel(doc_.get());
        sel.AddDesignLayersByClass(0);
        CWkspLayerSel copy(sel);
        CWkspLayerSel other(doc_.get());
        other = copy;
        EXPECT_STREQ(other.GetLayerSections()[0], ":S");
    }
    {
        CWkspScan scan(doc_.get());
        scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
        CWkspScan copy(scan);
        CWkspScan other(doc_.get());
        other = copy;
    }
    {
        CScanGraphicAttrsMgr mgr(0);
        zitem* section = NewItem(TSECTION);
        static_cast<zsectitem*>(section)->sclass = 1000;
        static_cast<zsectitem*>(section)->stroke = 4;
        mgr.UpdateScanGraphicsAttributes(nullptr, section);
        mgr.AddStrokeFillItem(NewItem(TLINE));  // left with the manager
        CScanGraphicAttrsMgr copy(mgr);
        CScanGraphicAttrsMgr other(0);
        other = copy;
        DeleteItem(&section);
    }
    {
        CCadDesDoc copy(*doc_);
        CCadDesDoc other(copy);
        EXPECT_EQ(other.GetZDoc(), doc_->GetZDoc());
    }
    float v = 0;
    EXPECT_TRUE(doc_->EvalRealExp("1+1", &v)) << "the document outlives its copies";
}

}  // namespace

namespace {

TEST_F(Exchange, NamedLayersBecomeOverlaysThatSelectionsName)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.StartLayer("Cut", 2);
        writer.OutputLine(0, 0, 1, 0);
        char path[KVD_TEXT_MAX + 1];
        writer.GetCurrentSection(path);
        EXPECT_STREQ(path, ":O1:U1");
        writer.StartLayer("Print", 8);
        writer.OutputLine(0, 0, 2, 0);
        writer.StartLayer("", 0);
        writer.OutputLine(0, 0, 3, 0);
        writer.GetCurrentSection(path);
        EXPECT_STREQ(path, ":S:U:U1");
    }
    CWkspLayerSel sel(doc_.get());
    sel.AddDesignLayersByClass(0);
    sel.AddDesignLayersByClass(8);
    ASSERT_EQ(sel.GetNumLayers(), 2);
    EXPECT_STREQ(sel.GetLayerSections()[0], ":S");
    EXPECT_STREQ(sel.GetLayerSections()[1], ":O2");
    sel.AddUserLayerByName("Cut");
    EXPECT_EQ(sel.GetNumLayers(), 3);

    // A list of classes ended by -1 adds the layers of each class in turn.
    CWkspLayerSel listed(doc_.get());
    listed.AddDesignLayersByClasses(8, 0, 8, -1);
    ASSERT_EQ(listed.GetNumLayers(), 2);
    EXPECT_STREQ(listed.GetLayerSections()[0], ":O2");
    EXPECT_STREQ(listed.GetLayerSections()[1], ":S");

    // The document's box is that of its lines; the output section, not made
    // yet, leaves the default box.
    {
        CWkspScan scan(doc_.get());
        const zsize_tag box = scan.GetScanSize(WKSPSCAN_DOCUMENT);
        EXPECT_FLOAT_EQ(box.xmin, 0.0f);
        EXPECT_FLOAT_EQ(box.xmax, 3.0f);
        EXPECT_FLOAT_EQ(box.ymin, 0.0f);
        EXPECT_FLOAT_EQ(box.ymax, 0.0f);
        const zsize_tag none = scan.GetScanSize(WKSPSCAN_OUTPUT);
        EXPECT_FLOAT_EQ(none.xmin, -1.0f);
        EXPECT_FLOAT_EQ(none.xmax, 1.0f);
        EXPECT_FLOAT_EQ(none.ymin, -1.0f);
        EXPECT_FLOAT_EQ(none.ymax, 1.0f);
    }
    // A section skipped as the scan enters it gives none of its lines; a line
    // of overlay 1 lies in ":O1:U1" of the scanned document.
    {
        CWkspScan scan(doc_.get());
        scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
        std::vector<float> ends;
        for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
            char path[KVD_TEXT_MAX + 1];
            if (it->kind == TSECTION) {
                scan.GetCurrentScanSectionName(path);
                if (std::strcmp(path, ":O2") == 0)
                    scan.SkipCurrentSection();
            }
            if (it->kind != TLINE)
                continue;
            ends.push_back(static_cast<zlineitem*>(it)->seg.end.x);
            if (ends.back() == 1.0f) {
                EXPECT_EQ(scan.GetCurrentScanSectionRelName(path), doc_->GetZDoc());
                EXPECT_STREQ(path, ":O1:U1");
            }
        }
        std::sort(ends.begin(), ends.end());
        EXPECT_EQ(ends, (std::vector<float>{1, 3}));
    }

    // A scan through a selection gives the lines of the selected layers.
    struct Case {
        const char* layer;  // by name, or the main design for null
        std::vector<float> ends;
    };
    const Case cases[] = {{"Print", {2}}, {"Cut", {1}}, {nullptr, {3}}};
    for (const Case& c : cases) {
        CWkspLayerSel one(doc_.get());
        if (c.layer != nullptr)
            one.AddUserLayerByName(c.layer);
        else
            one.AddDesignLayersByClass(0);
        ASSERT_EQ(one.GetNumLayers(), 1);
        CWkspScan scan(doc_.get());
        scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, &one);
        std::vector<float> ends;
        for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem())
            if (it->kind == TLINE)
                ends.push_back(static_cast<zlineitem*>(it)->seg.end.x);
        EXPECT_EQ(ends, c.ends) << one.GetLayerSections()[0];
    }

}

}  // namespace

namespace {

// The lines of one rule type the document holds: section, start x, end x.
struct Placed {
    std::string section;
    float x1, x2;
    bool operator<(const Placed& o) const
    {
        return std::tie(section, x1, x2) < std::tie(o.section, o.x1, o.x2);
    }
};

std::vector<Placed> lines_of_type(CCadDoc* doc, int type)
{
    CWkspScan scan(doc);
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
    std::vector<Placed> out;
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        if (it->kind != TLINE || it->type != type)
            continue;
        char name[KVD_TEXT_MAX + 1];
        scan.GetCurrentScanSectionName(name);
        const zgeomline_tag& g = static_cast<zlineitem*>(it)->seg;
        out.push_back(Placed{name, std::round(std::fmin(g.start.x, g.end.x) * 100) / 100,
                             std::round(std::fmax(g.start.x, g.end.x) * 100) / 100});
    }
    std::sort(out.begin(), out.end());
    return out;
}

void square(CCreateKvd& writer, float a, float b)
{
    writer.OutputLine(a, a, b, a);
    writer.OutputLine(b, a, b, b);
    writer.OutputLine(b, b, a, b);
    writer.OutputLine(a, b, a, a);
}

TEST_F(Exchange, CreasesCrossingACutOutLoseThePartInside)
{
    CCreateKvd writer(doc_.get(), false);
    square(writer, 0, 100);   // the outline, lines 1 to 4
    square(writer, 40, 60);   // a cut-out, lines 5 to 8
    writer.SetTypePointage(2, 2);
    writer.OutputLine(10, 50, 90, 50);   // line 9: right across the cut-out
    writer.OutputLine(10, 45, 50, 45);   // line 10: into it
    writer.OutputLine(10, 20, 90, 20);   // line 11: beside it
    writer.OutputLine(45, 45, 55, 45);   // line 12: wholly inside, left alone
    writer.SaveFoldAngleData();
    std::vector<Placed> expected = {
        {":S:U:U1", 10, 40}, {":S:U:U1", 10, 90}, {":S:U:U1", 45, 55},
        {":S:U:U1:SC9", 10, 40}, {":S:U:U1:SC9", 60, 90}};
    EXPECT_EQ(lines_of_type(doc_.get(), 2).size(), expected.size());
    std::vector<Placed> got = lines_of_type(doc_.get(), 2);
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        EXPECT_EQ(got[i].section, expected[i].section) << i;
        EXPECT_FLOAT_EQ(got[i].x1, expected[i].x1) << i;
        EXPECT_FLOAT_EQ(got[i].x2, expected[i].x2) << i;
    }
    // Without a cut-out nothing changes: the outline alone is no hole.
    CCadDoc* plain = app_.CreateNewDocument(nullptr, CADDOC_DESIGN);
    std::unique_ptr<CCadDesDoc> other(static_cast<CCadDesDoc*>(plain));
    CCreateKvd second(other.get(), false);
    square(second, 0, 100);
    second.SetTypePointage(2, 2);
    second.OutputLine(10, 50, 90, 50);
    second.SaveFoldAngleData();
    ASSERT_EQ(lines_of_type(other.get(), 2).size(), 1u);
    EXPECT_EQ(lines_of_type(other.get(), 2)[0].section, ":S:U:U1");
}

TEST_F(Exchange, FoldAnglesNameTheLinesOnTheirFoldLines)
{
    CCreateKvd writer(doc_.get(), false);
    square(writer, 0, 100);
    writer.SetTypePointage(2, 2);
    writer.OutputLine(0, 30, 100, 30);   // line 5: a crease the whole way
    writer.OutputLine(0, 70, 50, 70);    // line 6: two creases end to end
    writer.OutputLine(50, 70, 100, 70);  // line 7
    writer.OutputLine(0, 90, 100, 90);   // line 8: nowhere near a fold
    float settings[KVD_FOLD_VIEW_SETTINGS] = {};
    settings[0] = -1;   // no background colour
    writer.SetNumFoldAngles(3, const_cast<char*>("BASE"), settings);
    float on_line[7] = {0, 30, 50, 30, 100, 30, 90};
    float split[7] = {0, 70, 50, 70, 100, 70, 45};
    float nowhere[7] = {0, 10, 50, 10, 100, 10, 30};
    writer.SetFoldAngle(1, on_line);
    writer.SetFoldAngle(2, split);
    writer.SetFoldAngle(3, nowhere);
    writer.SetFoldAngle(4, on_line);   // past the count: nothing
    writer.SaveFoldAngleData();
    char text[KVD_TEXT_MAX + 1];
    float v = 0;
    ASSERT_TRUE(doc_->GetTextVar("FOLDA.I1$", text));
    EXPECT_STREQ(text, "(S:U:U1,0.05)");
    ASSERT_TRUE(doc_->GetTextVar("FOLDA.I2$", text));
    EXPECT_STREQ(text, "(S:U:U1,0.06)");
    ASSERT_TRUE(doc_->GetTextVar("FOLDA.I3$", text));
    EXPECT_STREQ(text, "");
    // The second line of the split fold is written once more at the end.
    ASSERT_TRUE(doc_->GetTextVar("FOLDA.I4$", text));
    EXPECT_STREQ(text, "(S:U:U1,0.07)");
    ASSERT_TRUE(doc_->GetRealVar("FOLDA.A4", &v));
    EXPECT_FLOAT_EQ(v, 45);
    ASSERT_TRUE(doc_->GetRealVar("FOLDA.NFOLDS", &v));
    EXPECT_FLOAT_EQ(v, 4);
    EXPECT_TRUE(doc_->GetTextVar("FOLDA.BASEF$", text));
    EXPECT_STREQ(text, "BASE");
    EXPECT_FALSE(doc_->GetRealVar("FOLDA.BCOLOR", &v));
}

}  // namespace

namespace {

// A placeholder written by the writer reads back through the reader with
// its numbers, texts, frame and angle; an empty kind becomes "UNKNOWN".
TEST_F(Exchange, PlaceholdersReadBackAsTheyWereWritten)
{
    struct Case {
        const char* kind;
        const char* content;
        const char* extra;
        float angle;
        const char* want_kind;
        const char* want_content;
    };
    const Case cases[] = {
        {"BARCODE", "12345", "second", 0, "BARCODE", "12345"},
        {"", "", "", 30, "UNKNOWN", "UNKNOWN"},
        {"LOGO", "", "", -90, "LOGO", "LOGO"},
    };
    for (const Case& c : cases) {
        CCadDoc* made = app_.CreateNewDocument(nullptr, CADDOC_DESIGN);
        std::unique_ptr<CCadDesDoc> doc(static_cast<CCadDesDoc*>(made));
        {
            CCreateKvd writer(doc.get(), false);
            writer.OutputLine(0, 0, 1, 0);
            zdynartplaceholder p{};
            p.number = 7;
            std::strcpy(p.kind, c.kind);
            p.options[0] = 3;
            p.options[1] = 4;
            p.options[2] = 5;
            p.centre = zcoord_tag{50, 40};
            p.width = 30;
            p.height = 20;
            p.angle = c.angle;
            std::strcpy(p.content, c.content);
            std::strcpy(p.extra, c.extra);
            writer.OutputDynArtPlaceholder(&p);
            char path[KVD_TEXT_MAX + 1];
            writer.GetCurrentSection(path);
            EXPECT_STREQ(path, ":S:U:U1") << "the writer goes back to the section it was in";
        }
        CReadKvd reader(doc.get(), 3);
        int found = 0;
        for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
            if (code != KVD_PLACEHOLDER_START)
                continue;
            ++found;
            zdynartplaceholder q{};
            reader.GetDynamicArtPlaceholder(&q);
            EXPECT_EQ(q.number, 7);
            EXPECT_STREQ(q.kind, c.want_kind);
            EXPECT_STREQ(q.content, c.want_content);
            EXPECT_STREQ(q.extra, c.extra);
            EXPECT_EQ(q.options[0], 3);
            EXPECT_EQ(q.options[1], 4);
            EXPECT_EQ(q.options[2], 5) << "the second text's section is there, empty without one";
            EXPECT_NEAR(q.centre.x, 50, 0.01);
            EXPECT_NEAR(q.centre.y, 40, 0.01);
            EXPECT_NEAR(q.width, 30, 0.01);
            EXPECT_NEAR(q.height, 20, 0.01);
            EXPECT_NEAR(q.angle, c.angle, 0.01);
        }
        EXPECT_EQ(found, 1) << c.want_kind;
    }
}

// Placeholders written one after the other into the same U-section each keep
// their own section: both read back, each with its own number, texts and
// frame, the first not overwritten by the second.
TEST_F(Exchange, PlaceholdersWrittenInARowKeepTheirOwnSections)
{
    struct Written {
        int number;
        const char* kind;
        float x, width;
    };
    const Written written[] = {{5, "LOGO", 20, 30}, {6, "BARCODE", 80, 16}, {9, "DATE", 140, 24}};
    {
        CCreateKvd writer(doc_.get(), false);
        for (const Written& w : written) {
            zdynartplaceholder p{};
            p.number = w.number;
            std::strcpy(p.kind, w.kind);
            p.options[0] = 1;
            p.options[1] = 2;
            p.options[2] = 3;
            p.centre = zcoord_tag{w.x, 40};
            p.width = w.width;
            p.height = 10;
            writer.OutputDynArtPlaceholder(&p);
        }
    }
    CReadKvd reader(doc_.get(), 3);
    std::vector<zdynartplaceholder> read;
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        if (code != KVD_PLACEHOLDER_START)
            continue;
        read.emplace_back();
        reader.GetDynamicArtPlaceholder(&read.back());
    }
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].number, written[i].number);
        EXPECT_STREQ(read[i].kind, written[i].kind);
        EXPECT_NEAR(read[i].centre.x, written[i].x, 0.01) << written[i].kind;
        EXPECT_NEAR(read[i].width, written[i].width, 0.01) << written[i].kind;
    }
}

}  // namespace

namespace {

// A layout document's scans, line getter and sheet queries, on a design
// handed to a layout object: a layout without one-ups and without a sheet.
TEST_F(Exchange, LayoutScansHandOutLinesAndArcsInDegrees)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(0, 0, 10, 0);
        writer.OutputArc1(10, 0, 10, 4, 2, 0);   // a half circle to the left
    }
    CCadMfgDoc mfg(doc_->ReleaseZDoc());
    long count = -1;
    EXPECT_EQ(mfg.InitTopLevelScan(1, 0, 0, &count), 6);
    EXPECT_EQ(mfg.InitTopLevelScan(0, 10, 0, &count), 6) << "no scan type 10";
    ASSERT_EQ(mfg.InitTopLevelScan(0, 0, 0, &count), 0);
    EXPECT_EQ(count, 2);
    // Fixed layer 0 collects nothing and keeps what the last scan collected.
    EXPECT_EQ(mfg.InitMfgLayerScan(0, 0, 0, 0, &count), 0);
    EXPECT_EQ(count, 0);
    std::vector<long> kinds;
    long kind = 0, type = 0;
    double v[8];
    while (mfg.GetDesignLine(&kind, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
        kinds.push_back(kind);
        EXPECT_EQ(type, 1);
        if (kind == 2) {
            EXPECT_NEAR(v[4], 10, 1e-4);
            EXPECT_NEAR(v[5], 2, 1e-4);
            EXPECT_NEAR(v[6], 2, 1e-4);
            EXPECT_NEAR(std::fabs(v[7]), 180, 1e-3) << "the sweep in degrees";
        }
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<long>{1, 2}));
    EXPECT_EQ(mfg.GetDesignLine(&kind, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(v[0], 0);
    // Arcs as lines: more than two pieces.
    ASSERT_EQ(mfg.InitTopLevelScan(0, 0, 2, &count), 0);
    EXPECT_GT(count, 2);

    long stations = 0;
    EXPECT_EQ(mfg.GetNumStations(&stations), 0);
    EXPECT_EQ(stations, 0);
    double w = -1, h = -1, m[4] = {-1, -1, -1, -1};
    EXPECT_EQ(mfg.GetSheetSize(&w, &h), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(mfg.GetTrimMargins(&m[0], &m[1], &m[2], &m[3]), 4) << "no sheet";
    EXPECT_EQ(m[2], 0);
    long design = -1, item = -1;
    double x = -1, y = -1, angle = -1;
    EXPECT_EQ(mfg.GetStationPosition(1, &design, &item, &x, &y, &angle), 6);
    EXPECT_EQ(design, 0);
    char name[KVD_NAME_MAX + 1] = "x";
    EXPECT_EQ(mfg.GetEmbDesignName(1, name), 1);
    EXPECT_STREQ(name, "");
    zplottext record{};
    char text[KVD_TEXT_MAX + 1] = "x";
    EXPECT_EQ(mfg.GetPlottext(&record, text), 0) << "no texts collected";
    EXPECT_STREQ(text, "");
}

}  // namespace

namespace {

// Turning a layout over with SetSide mirrors its one-ups and flips its
// layout variables (the margins of the sheet change sides); without the
// mirror flag only "SIDE" and "DSIDE" change.
TEST_F(Exchange, LayoutSideChangeFlipsItsMarginsOnlyWhenMirrored)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.OutputLine(3, 1, 4, 1);
    }
    ASSERT_EQ(run("SET SIDE=-1"), "      ");
    ASSERT_EQ(run("SET DSIDE=1"), "      ");
    ASSERT_EQ(run("DEFINE LAY. LAY.SHT1. LAY.SHT1.LEFT LAY.SHT1.RIGHT"), "      ");
    ASSERT_EQ(run("SET LAY.SHT1.LEFT=5"), "      ");
    ASSERT_EQ(run("SET LAY.SHT1.RIGHT=7"), "      ");
    CCadMfgDoc mfg(doc_->ReleaseZDoc());
    float left = 0, right = 0;
    mfg.SetSide(1, 1, false);
    int side = 0, dside = 0, grain = 0;
    mfg.GetSideGrain(&side, &dside, &grain);
    EXPECT_EQ(side, 1);
    ASSERT_TRUE(mfg.GetRealVar("LAY.SHT1.LEFT", &left));
    EXPECT_EQ(left, 5) << "no mirror asked for";
    mfg.SetSide(-1, 1, true);
    mfg.GetSideGrain(&side, &dside, &grain);
    EXPECT_EQ(side, -1);
    ASSERT_TRUE(mfg.GetRealVar("LAY.SHT1.LEFT", &left));
    ASSERT_TRUE(mfg.GetRealVar("LAY.SHT1.RIGHT", &right));
    EXPECT_EQ(left, 7);
    EXPECT_EQ(right, 5);
    mfg.SetSide(-1, 1, true);
    ASSERT_TRUE(mfg.GetRealVar("LAY.SHT1.LEFT", &left));
    EXPECT_EQ(left, 7) << "no change of side, no flip";
}

}  // namespace

namespace {

TEST_F(Exchange, ANewLayoutObjectPlotsTheFirstThreeFixedLayers)
{
    for (const char* layer : {"L1", "SHEET", "DIE", "STRIP", "MSTRIP", "FSTRIP"}) {
        ASSERT_EQ(run((std::string("SECtion ") + layer).c_str()), "      ") << layer;
        ASSERT_EQ(run("OLD ^"), "      ");
    }
    CCadMfgDoc mfg(doc_->ReleaseZDoc());
    EXPECT_EQ(mfg.GetNumMfgLayers(), 22);
    std::vector<int> plotted;
    for (int layer = 0; layer < 22; ++layer)
        if (mfg.IsMfgPlottingLayerSel(layer, 0) != 0)
            plotted.push_back(layer);
    EXPECT_EQ(plotted, (std::vector<int>{0, 1, 2}));
    int flags[25] = {};
    mfg.GetMfgOneupPlottingLayerClasses(flags, 25);
    EXPECT_EQ(flags[0], 1) << "one-up classes 1 and 2 only";
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 0);
    int chosen[] = {-4, 3, 5};
    mfg.SetMfgPlottingLayerSel(chosen, 3);
    plotted.clear();
    for (int layer = 0; layer < 22; ++layer)
        if (mfg.IsMfgPlottingLayerSel(layer, 0) != 0)
            plotted.push_back(layer);
    EXPECT_EQ(plotted, (std::vector<int>{3, 5})) << "a negative entry names no layer";
    // Only a layer the layout does not have: no line criterion is left, and
    // a view without one plots every layer.
    int missing[] = {7};
    mfg.SetMfgPlottingLayerSel(missing, 1);
    plotted.clear();
    for (int layer = 0; layer < 22; ++layer)
        if (mfg.IsMfgPlottingLayerSel(layer, 0) != 0)
            plotted.push_back(layer);
    EXPECT_EQ(plotted.size(), 22u);
}

}  // namespace

namespace {

// A curved fold whose crease is drawn in two arcs: the arc at the fold's
// start leads on, along the rule, to the fold's end, so it is the fold's line.
TEST_F(Exchange, ACurvedFoldFollowsItsCreaseAcrossTwoArcs)
{
    CCreateKvd writer(doc_.get(), false);
    square(writer, -10, 110);
    writer.SetTypePointage(2, 2);
    writer.OutputArc1(0, 0, 50, 5, -252.5f, 0);   // line 5
    writer.OutputArc1(50, 5, 100, 0, -252.5f, 0); // line 6
    writer.SetNumFoldAngles(1, const_cast<char*>(""), nullptr);
    float fold[7] = {0, 0, 50, 5, 100, 0, 90};
    writer.SetFoldAngle(1, fold);
    writer.SaveFoldAngleData();
    char text[KVD_TEXT_MAX + 1];
    ASSERT_TRUE(doc_->GetTextVar("FOLDA.I1$", text));
    EXPECT_STREQ(text, "(S:U:U1,0.05)");
}

}  // namespace

namespace {

// The trim margins of a layout come from ":SHEET" and ":SHEET:USABLE"; the
// margin at the high-x side comes first from "SIDE" 1 on.
TEST_F(Exchange, TrimMarginsPutTheHighXSideFirstFromSideOne)
{
    for (const char* c : {"SECtion SHEET", "MOVE TO 0 0", "TO 1000 700", "SECtion USABLE", "MOVE TO 20 30",
                          "TO 990 660", "OLD ^", "OLD ^"})
        ASSERT_EQ(run(c), "      ") << c;
    CCadMfgDoc mfg(doc_->ReleaseZDoc());
    struct Case {
        const char* side;
        double first, second;
    } cases[] = {{"SET SIDE=-1", 20, 10}, {"SET SIDE=0.5", 20, 10}, {"SET SIDE=1", 10, 20}, {"SET SIDE=2", 10, 20}};
    for (const Case& k : cases) {
        char code[8] = {};
        mfg.ExeCommand(k.side, code);
        ASSERT_EQ(std::string(code, 6), "      ") << k.side;
        double m[4] = {-1, -1, -1, -1};
        ASSERT_EQ(mfg.GetTrimMargins(&m[0], &m[1], &m[2], &m[3]), 0) << k.side;
        EXPECT_NEAR(m[0], 30, 1e-3) << k.side;
        EXPECT_NEAR(m[1], 40, 1e-3) << k.side;
        EXPECT_NEAR(m[2], k.first, 1e-3) << k.side;
        EXPECT_NEAR(m[3], k.second, 1e-3) << k.side;
    }
}

}  // namespace

namespace {

// On a layout the selection names its fixed and user layer sections: a user
// layer by its name (every layer that bears it), fixed layers 0 to 21 only,
// user layers below "ZNOL" only. Applied to the view's filter it makes the
// view plot exactly those sections and the selected one-up classes, which
// a selection read back from the view finds again; classes alone leave the
// sections as they were, and an empty selection plots every section.
TEST_F(Exchange, LayoutSelectionsPlotTheirSectionsAndReadBackFromTheView)
{
    char dir[] = "/tmp/kvdlayselXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string sheet = std::string(dir) + "/SHEET.MFG";
    for (const char* c : {"NEW L1", "NEW SHEET", "NEW DIE", "NEW COUNTER", "NEW L1O1", "NEW L1O2", "NEW L1O3"})
        ASSERT_EQ(run(c), "      ") << c;
    ASSERT_EQ(doc_->SaveDocument(sheet.c_str(), 0), 1);
    std::unique_ptr<CCadDoc> lay(app_.OpenDocument(nullptr, sheet.c_str(), nullptr));
    std::remove(sheet.c_str());
    rmdir(dir);
    ASSERT_NE(lay, nullptr);
    ASSERT_EQ(lay->GetDocType(), CADDOC_MFG);
    auto* mfg = static_cast<CCadMfgDoc*>(lay.get());
    for (const char* c : {"SET ZNOL=3", "DEFine OLAY.", "DEFine OLAY.SHT1.", "DEFine OLAY.SHT1.O1.",
                          "DEFine OLAY.SHT1.O3.", "DEFine OLAY.SHT1.O1.NAME$", "DEFine OLAY.SHT1.O3.NAME$",
                          "SET OLAY.SHT1.O1.NAME$='Varnish'", "SET OLAY.SHT1.O3.NAME$='Varnish'"}) {
        char code[8] = {};
        lay->ExeCommand(c, code);
        ASSERT_EQ(std::string(code, 6), "      ") << c;
    }
    CWkspLayerSel sel(lay.get());
    sel.AddUserLayerByName("Varnish");
    sel.AddMfgFixedLayers(2, 21, 22, -3, 2, -1);   // DIE, COUNTER; 22 and -3 are no fixed layers
    sel.AddMfgUserLayer(3);                        // not below ZNOL
    sel.AddMfgUserLayer(2);                        // already there
    ASSERT_EQ(sel.GetNumLayers(), 4);
    char** names = sel.GetLayerSections();
    const char* const want[] = {":L1O1", ":L1O3", ":DIE", ":COUNTER"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(names[i], want[i]) << i;
    sel.AddOneupLayerClasses(4, 26, 0, 4, 25, -1);
    EXPECT_EQ(sel.GetOneupLayerClasses(), (std::vector<int>{4, 26, 0, 25}));

    zseldata* filter = &lay->GetZView()->filter;
    sel.SetSelData(filter, false);
    int flags[25] = {};
    mfg->GetMfgOneupPlottingLayerClasses(flags, 25);
    for (int c = 1; c <= 25; ++c)
        EXPECT_EQ(flags[c - 1], c == 4 || c == 25 ? 1 : 0) << c;
    const struct {
        int layer;
        short user;
        int plotted;
    } plots[] = {{2, 0, 1}, {21, 0, 1}, {1, 0, 0}, {0, 1, 1}, {1, 1, 0}, {2, 1, 1}};
    for (const auto& p : plots)
        EXPECT_EQ(mfg->IsMfgPlottingLayerSel(p.layer, p.user), p.plotted) << p.layer << " " << p.user;
    CWkspLayerSel back(lay.get());
    back.InitFromCurrentPlottingLayers();
    EXPECT_EQ(back.GetOneupLayerClasses(), (std::vector<int>{4, 25}));
    ASSERT_EQ(back.GetNumLayers(), 4);
    const char* const fixed_first[] = {":DIE", ":COUNTER", ":L1O1", ":L1O3"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(back.GetLayerSections()[i], fixed_first[i]) << i;

    back.ClearMfgLayers();
    back.ClearDesignLayers();
    EXPECT_EQ(back.GetNumLayers(), 0);
    EXPECT_EQ(back.GetNumOneupLayerClasses(), 2);
    back.ClearOneupLayerClasses();
    back.AddOneupLayerClass(7);
    back.SetSelData(filter, true);
    mfg->GetMfgOneupPlottingLayerClasses(flags, 25);
    for (int c = 1; c <= 25; ++c)
        EXPECT_EQ(flags[c - 1], c == 7 ? 1 : 0) << c;
    EXPECT_EQ(mfg->IsMfgPlottingLayerSel(1, 0), 0) << "classes alone leave the sections";
    back.SetSelData(filter, false);
    EXPECT_EQ(mfg->IsMfgPlottingLayerSel(1, 0), 1) << "no sections: every section plots";
    EXPECT_EQ(mfg->IsMfgPlottingLayerSel(1, 1), 1);
}

}  // namespace

namespace {

int list_length(zitem* list)
{
    int n = 0;
    for (; list != nullptr; list = list->link)
        ++n;
    return n;
}

// Two named layers, "Cut" of class 2 (overlay 1) and "Print" of class 8
// (overlay 2), and a line of the main design. A selection of the first by its
// class and the second by its name names ":O1" and ":O2"; a scan through it
// gives their lines alone, each with its layer's name, class and overlay flag.
TEST_F(Exchange, ASelectionByClassAndNameScansItsLayersAndNamesThem)
{
    {
        CCreateKvd writer(doc_.get(), false);
        writer.StartLayer("Cut", 2);
        writer.OutputLine(0, 0, 1, 0);
        writer.StartLayer("Print", 8);
        writer.OutputLine(0, 0, 2, 0);
        writer.StartLayer("", 0);
        writer.OutputLine(0, 0, 3, 0);
    }
    CWkspLayerSel sel(doc_.get());
    sel.AddDesignLayersByClass(2);
    sel.AddUserLayerByName("Print");
    sel.AddDesignLayersByClass(2);
    sel.AddDesignLayersByClass(17);  // no layer of that class
    sel.AddUserLayerByName("Crease");  // no layer of that name
    ASSERT_EQ(sel.GetNumLayers(), 2);
    EXPECT_STREQ(sel.GetLayerSections()[0], ":O1");
    EXPECT_STREQ(sel.GetLayerSections()[1], ":O2");

    CWkspScan idle(doc_.get());
    char name[KVD_TEXT_MAX + 1] = "x";
    bool overlay = true;
    int cls = 5;
    EXPECT_EQ(idle.GetNextScanItem(), nullptr);
    EXPECT_FALSE(idle.GetCurrentScanLayerName(false, name, &overlay, &cls));
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(overlay);
    EXPECT_EQ(cls, 0);

    CWkspScan scan(doc_.get());
    scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, &sel);
    struct Seen {
        float end;
        std::string layer;
        bool overlay;
        int cls;
        bool operator==(const Seen& o) const
        {
            return std::tie(end, layer, overlay, cls) == std::tie(o.end, o.layer, o.overlay, o.cls);
        }
    };
    std::vector<Seen> seen;
    for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem()) {
        if (it->kind != TLINE)
            continue;
        ASSERT_TRUE(scan.GetCurrentScanLayerName(false, name, &overlay, &cls));
        seen.push_back(Seen{static_cast<zlineitem*>(it)->seg.end.x, name, overlay, cls});
    }
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.end < b.end; });
    const std::vector<Seen> want{{1, "Cut", true, 2}, {2, "Print", true, 8}};
    EXPECT_TRUE(seen == want) << seen.size();
    EXPECT_EQ(scan.GetNextScanItem(), nullptr);
    EXPECT_EQ(scan.GetCurrentScanSection(), nullptr) << "the scan has ended";

    // Each clear empties its own list only.
    sel.AddOneupLayerClass(4);
    sel.ClearMfgLayers();
    EXPECT_EQ(sel.GetNumLayers(), 2);
    sel.ClearOneupLayerClasses();
    EXPECT_EQ(sel.GetNumOneupLayerClasses(), 0);
    EXPECT_EQ(sel.GetNumLayers(), 2);
    sel.ClearDesignLayers();
    EXPECT_EQ(sel.GetNumLayers(), 0);
}

// A stroked and filled colour section (class 1005, code 14: cap 1, join 0,
// fills as its code is above 10) takes a line into both lists, a cut-out
// (type 99) into the fill lines alone, and drops a type 98; a plain section
// inside it keeps its attributes; leaving both levels leaves none.
TEST_F(Exchange, GraphicAttributesFollowTheColourSectionsOfAScan)
{
    CScanGraphicAttrsMgr mgr(0x123456);
    zitem* colour = NewItem(TSECTION);
    colour->sclass = 1005;
    static_cast<zsectitem*>(colour)->stroke = 14;
    static_cast<zsectitem*>(colour)->stroke_width = 0.5f;
    zitem* plain = NewItem(TSECTION);
    plain->sclass = 500;
    zitem* fill_only = NewItem(TSECTION);
    fill_only->sclass = 1005;
    static_cast<zsectitem*>(fill_only)->stroke = 20;
    zitem* end = NewItem(TNULL);

    EXPECT_FALSE(mgr.InColoredSection());
    EXPECT_EQ(mgr.GetGraphicsColor(), 0u);
    EXPECT_TRUE(mgr.FlushFillStrokeLines(fill_only));
    EXPECT_FALSE(mgr.FlushFillStrokeLines(colour));
    EXPECT_FALSE(mgr.FlushFillStrokeLines(plain));
    EXPECT_TRUE(mgr.FlushFillStrokeLines(end));

    mgr.UpdateScanGraphicsAttributes(nullptr, colour);
    EXPECT_TRUE(mgr.InColoredSection());
    EXPECT_TRUE(mgr.InStrokeFillSection());
    EXPECT_EQ(mgr.GetStrokeCapStyle(), 1);
    EXPECT_EQ(mgr.GetStrokeJoinStyle(), 0);
    EXPECT_FLOAT_EQ(mgr.GetStrokeWidth(), 0.5f);
    zitem* line = NewItem(TLINE);
    line->type = 2;
    zitem* cutout = NewItem(TLINE);
    cutout->type = 99;
    zitem* dropped = NewItem(TLINE);
    dropped->type = 98;
    mgr.AddStrokeFillItem(line);
    mgr.AddStrokeFillItem(cutout);
    mgr.AddStrokeFillItem(dropped);

    mgr.UpdateScanGraphicsAttributes(nullptr, plain);
    EXPECT_TRUE(mgr.InColoredSection());
    EXPECT_EQ(mgr.GetStrokeCapStyle(), 1);
    EXPECT_FLOAT_EQ(mgr.GetStrokeWidth(), 0.5f);
    EXPECT_EQ(mgr.GetFillLines(), nullptr) << "a deeper level starts with empty lists";
    mgr.UpdateScanGraphicsAttributes(nullptr, end);

    zitem* fills = mgr.GetFillLines();
    zitem* strokes = mgr.GetStrokeLines();
    EXPECT_EQ(list_length(fills), 2);
    EXPECT_EQ(list_length(strokes), 1);
    EXPECT_EQ(mgr.GetFillLines(), nullptr) << "the lists were handed over";
    DeleteItemList(&fills);
    DeleteItemList(&strokes);

    mgr.UpdateScanGraphicsAttributes(nullptr, end);
    EXPECT_FALSE(mgr.InColoredSection());
    EXPECT_FALSE(mgr.InStrokeFillSection());
    EXPECT_FLOAT_EQ(mgr.GetStrokeWidth(), 0.0f);
    zitem* kept = NewItem(TLINE);
    mgr.AddStrokeFillItem(kept);  // no level: the caller keeps it
    DeleteItem(&kept);
    for (zitem** it : {&colour, &plain, &fill_only, &end})
        DeleteItem(it);
}

}  // namespace
