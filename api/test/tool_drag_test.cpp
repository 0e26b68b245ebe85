// CToolDragData as a host drives it: rounding of prompt values, the line tool
// from typed and clicked values to one undoable command, snapping through the
// prompts' expressions, the view's snap marks, and the bounds of what the
// host hands in (prompt texts, buffers, view positions, prompt counts).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>


#include "KVDLib/cad_app.h"
#include "KVDLib/cad_doc.h"
#include "KVDLib/kvd_writer.h"
#include "KVDLib/kvdlib_snap.h"
#include "KVDLib/tool_drag.h"
#include "KVDLib/wksp_scan.h"

using namespace KVDLib;

namespace {

class DragTool : public ::testing::Test {
protected:
    void SetUp() override { make_doc(1.0f); }
    void TearDown() override { CCadApp::SetDefaultUserUnits(1.0f); }
    void make_doc(float units)
    {
        CCadApp::SetDefaultUserUnits(units);
        doc_.reset(static_cast<CCadDesDoc*>(app_.CreateNewDocument(nullptr, CADDOC_DESIGN)));
        ASSERT_NE(doc_, nullptr);
        tool_ = std::make_unique<CToolDragData>();
        tool_->SetCadDoc(doc_.get());
        tool_->setViewPosition(1000, 1000, 0, 0, 100, 100);   // 10 pixels a unit
    }
    // The pixel of a model point in the view above.
    static int px(float x) { return int(std::lround(x * 10)); }
    static int py(float y) { return int(std::lround(1000 - y * 10)); }
    std::string run(const char* command)
    {
        char code[8] = {};
        doc_->ExeCommand(command, code);
        return std::string(code, 6);
    }
    // The lines of the design as (x0, y0, x1, y1).
    std::vector<zgeomline_tag> lines()
    {
        std::vector<zgeomline_tag> out;
        CWkspScan scan(doc_.get());
        scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
        for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem())
            if (it->kind == TLINE) out.push_back(static_cast<zlineitem*>(it)->seg);
        return out;
    }
    // The line number (in hundredths) of the last line item, as a reference shows it.
    int last_line()
    {
        int line = 0;
        CWkspScan scan(doc_.get());
        scan.InitializeScan(WKSPSCAN_DOCUMENT, WKSPSCAN_DIMTEXT_DEFAULT, WKSPSCAN_SPECIAL_NONE, nullptr);
        for (zitem* it = scan.GetNextScanItem(); it != nullptr; it = scan.GetNextScanItem())
            if (it->kind == TLINE) line = it->line / 100;
        return line;
    }
    void line_tool()
    {
        tool_->initToolPrompts(TOOL_LINE, true);
        tool_->addPrompt(PROMPT_X);
        tool_->addPrompt(PROMPT_Y);
    }

    CCadApp app_;
    std::unique_ptr<CCadDesDoc> doc_;
    std::unique_ptr<CToolDragData> tool_;
};

TEST_F(DragTool, ValuesRoundToTheirUnitStep)
{
    EXPECT_FLOAT_EQ(tool_->snapValue(PROMPT_UNITS_ANGLE, 12.4f), 10.0f);
    EXPECT_FLOAT_EQ(tool_->snapValue(PROMPT_UNITS_ANGLE, -12.6f), -15.0f);
    EXPECT_FLOAT_EQ(tool_->snapValue(PROMPT_UNITS_ANGLE, 12.5f), 15.0f);
    EXPECT_FLOAT_EQ(tool_->snapValue(PROMPT_UNITS_DISTANCE, 2.5f), 3.0f);
    EXPECT_FLOAT_EQ(tool_->snapValue(PROMPT_UNITS_NUMBER, -2.5f), -3.0f);
    char t[DRAG_VALUE_TEXT];
    tool_->textVal(30.0f, PROMPT_UNITS_DISTANCE, t);
    EXPECT_STREQ(t, "30");
    make_doc(25.4f);
    EXPECT_FLOAT_EQ(tool_->snapValue(PROMPT_UNITS_DISTANCE, 3.0f), 3.175f);
    EXPECT_FLOAT_EQ(tool_->m_blendRadius, 3.175f);
}

TEST_F(DragTool, LineToolBuildsOneUndoableCommandFromATypedAndAClickedValue)
{
    line_tool();
    std::strcpy(tool_->m_prompts[0].text, "30");
    tool_->onEnter();
    EXPECT_TRUE(tool_->m_prompts[0].locked);
    EXPECT_TRUE(tool_->m_prompts[1].current);
    tool_->onClick(px(30), py(12.3f));
    std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].start.x, 0, 1e-4);
    EXPECT_NEAR(got[0].start.y, 0, 1e-4);
    EXPECT_NEAR(got[0].end.x, 30, 1e-4);
    EXPECT_NEAR(got[0].end.y, 12, 1e-4);
    EXPECT_TRUE(tool_->m_done);
    EXPECT_FALSE(tool_->m_prompts[0].locked);
}

TEST_F(DragTool, OneUndoTakesBackTheLoggedCommand)
{
    line_tool();
    std::strcpy(tool_->m_prompts[0].text, "30");
    tool_->onEnter();
    tool_->onClick(px(30), py(12.3f));
    ASSERT_EQ(lines().size(), 1u);
    // The undo file holds the command as one step, its line named by reference.
    char dir_template[] = "/tmp/dragundoXXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    EXPECT_EQ(run(("LOG OUTPUT '" + dir + "/drag.und'").c_str()), "      ");
    std::string text;
    for (const char* name : {"/drag.und", "/DRAG.UND"})
        if (std::FILE* f = std::fopen((dir + name).c_str(), "r")) {
            char buf[512];
            size_t n = std::fread(buf, 1, sizeof buf, f);
            text.assign(buf, n);
            std::fclose(f);
            std::remove((dir + name).c_str());
        }
    std::remove(dir.c_str());
    EXPECT_EQ(text.find("!BEGINUNDO\nTO #X+30 #Y+12 ITEMREF "), 0u) << text;
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(run("REDO"), "      ");
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(DragTool, AnExpressionInAPromptStandsForItsValue)
{
    line_tool();
    tool_->m_prompts[0].value = 5;
    tool_->m_prompts[0].locked = 1;
    std::strcpy(tool_->m_prompts[0].expr, "2*4");
    tool_->setCurrentPrompt(1);
    tool_->onMouseMove(px(8), py(3));
    char t[DRAG_HOST_TEXT];
    tool_->getPromptText(&tool_->m_prompts[0], t);
    EXPECT_STREQ(t, "2*4");
    tool_->getPromptText2(&tool_->m_prompts[0], t);
    EXPECT_STREQ(t, "TOX 2*4");
    tool_->onClick(px(8), py(3));
    std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].end.x, 8, 1e-4);
    EXPECT_NEAR(got[0].end.y, 3, 1e-4);
}

// A length typed first and an angle clicked after it draw the line: the
// command does not begin with "LEN", which is the LENgth command.
TEST_F(DragTool, LengthThenAngleDrawsTheLine)
{
    tool_->initToolPrompts(TOOL_LINE, true);
    tool_->addPrompt(PROMPT_LENGTH);
    tool_->addPrompt(PROMPT_ANGLE);
    std::strcpy(tool_->m_prompts[0].text, "20");
    tool_->onEnter();
    ASSERT_TRUE(tool_->m_prompts[0].locked);
    ASSERT_TRUE(tool_->m_prompts[1].current);
    // Pointer at 151 degrees: the angle rounds to 150 (octant 3, shown 30).
    const float a = 151.0f * 3.14159265f / 180.0f;
    tool_->onClick(px(20 * std::cos(a)), py(20 * std::sin(a)));
    std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].start.x, 0, 1e-3);
    EXPECT_NEAR(got[0].start.y, 0, 1e-3);
    EXPECT_NEAR(got[0].end.x, -17.3205f, 1e-3);
    EXPECT_NEAR(got[0].end.y, 10, 1e-3);
}

TEST_F(DragTool, ALockedVerticalAngleKeepsAZeroXOffset)
{
    tool_->initToolPrompts(TOOL_LINE, true);
    tool_->addPrompt(PROMPT_ANGLE);
    tool_->addPrompt(PROMPT_X);
    zDragPromptData& a = tool_->m_prompts[0];
    a.value = 0;       // direction 90 degrees: octant 1, acute angle 0
    a.octant = 1;
    a.locked = 1;
    tool_->setCurrentPrompt(1);
    zitem* preview = tool_->onMouseMove(px(0), py(0));
    ASSERT_NE(preview, nullptr);
    EXPECT_FLOAT_EQ(tool_->m_prompts[1].value, 0.0f);
    const zgeomline_tag& s = static_cast<zlineitem*>(preview)->seg;
    EXPECT_FLOAT_EQ(s.end.x, s.start.x);
}

TEST_F(DragTool, PointerSnapsToTheEndOfALineAndTheXPromptNamesIt)
{
    ASSERT_EQ(run("TO 20 10"), "      ");   // the current point is now (20, 10)
    line_tool();
    tool_->onMouseMove(px(0.2f), py(0.1f));
    const std::string line = std::to_string(last_line());   // the line TO made
    EXPECT_EQ(std::string(tool_->m_prompts[0].expr), "XORD(START(:," + line + "))");
    zcoord_tag pts[DRAG_SNAP_POINTS];
    ASSERT_EQ(tool_->getSnapPoints(3, pts), 1);
    EXPECT_NEAR(pts[0].x, 0, 1e-4);
    EXPECT_NEAR(pts[0].y, 0, 1e-4);
    // A snap point finishes the line at once.
    tool_->onClick(px(0.2f), py(0.1f));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NEAR(lines()[1].end.x, 0, 1e-4);
    EXPECT_NEAR(lines()[1].end.y, 0, 1e-4);
}

// The centre of a circle is a snap point wherever the circle lies: the
// pointer at the centre of a large circle, far from its outline, snaps there,
// and the line drawn ends on it.
TEST_F(DragTool, PointerSnapsToTheCentreOfALargeCircle)
{
    ASSERT_EQ(run("CEN 50 40 RADIUS 30"), "      ");
    line_tool();
    tool_->onMouseMove(px(50.2f), py(39.9f));
    zcoord_tag pts[DRAG_SNAP_POINTS];
    ASSERT_EQ(tool_->getSnapPoints(3, pts), 1);
    EXPECT_NEAR(pts[0].x, 50, 1e-4);
    EXPECT_NEAR(pts[0].y, 40, 1e-4);
    EXPECT_EQ(std::string(tool_->m_prompts[0].expr).rfind("XORD(CENTER(:,", 0), 0u) << tool_->m_prompts[0].expr;
    tool_->onClick(px(50.2f), py(39.9f));
    const std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[1].end.x, 50, 1e-4);
    EXPECT_NEAR(got[1].end.y, 40, 1e-4);
}

TEST_F(DragTool, MarksOfARestedPointReachTheHost)
{
    ASSERT_EQ(run("TO 20 10"), "      ");
    zviewsnap* snap = GetViewSnap(doc_->GetZView());
    ASSERT_NE(snap, nullptr);
    snap->level = 1;
    snap->bits = SNAP_AXIS_LINES;
    line_tool();
    for (int i = 0; i < 10; ++i) tool_->onMouseMove(px(20.1f), py(10));
    std::vector<std::string> texts;
    zgeomline_tag g{};
    std::vector<char> text(SNAP_MARK_TEXT_MAX);
    for (int i = 0; GetViewSnapMark(doc_->GetZView(), i, &g, text.data()); ++i) texts.emplace_back(text.data());
    const std::string end = "END(:," + std::to_string(last_line()) + ")";
    EXPECT_EQ(texts, (std::vector<std::string>{"CONY(" + end + ")", "CONX(" + end + ")"}));
    EXPECT_EQ(snap->changed, SNAP_MARK_ADDED);
    EXPECT_FALSE(GetViewSnapMark(doc_->GetZView(), -1, &g, nullptr));
}

// Without alignment tracking the normal at the end of a horizontal line is a
// vertical mark the host sees (with tracking the end's alignment line stands
// for it).
TEST_F(DragTool, ANormalAtALineEndIsAMarkWithoutTracking)
{
    ASSERT_EQ(run("FROm 0 0 TO 20 0"), "      ");
    zviewsnap* snap = GetViewSnap(doc_->GetZView());
    ASSERT_NE(snap, nullptr);
    snap->level = 1;
    snap->bits = SNAP_NORMALS;
    line_tool();
    for (int i = 0; i < 10; ++i) tool_->onMouseMove(px(20.1f), py(0.1f));
    std::vector<std::string> normals;
    zgeomline_tag g{};
    std::vector<char> text(SNAP_MARK_TEXT_MAX);
    for (int i = 0; GetViewSnapMark(doc_->GetZView(), i, &g, text.data()); ++i)
        if (std::string(text.data()).compare(0, 8, "CONNORM(") == 0) {
            normals.emplace_back(text.data());
            EXPECT_NEAR(std::fabs(g.end.y - g.start.y), 100.0f, 1e-3) << "vertical";
        }
    const std::string end = ",END(:," + std::to_string(last_line()) + "))";
    ASSERT_EQ(normals.size(), 1u);
    ASSERT_GT(normals[0].size(), end.size());
    EXPECT_EQ(normals[0].substr(normals[0].size() - end.size()), end);
}

TEST_F(DragTool, ListedItemsOfferTheirHandlesToThePointer)
{
    ASSERT_EQ(run("TO 20 10"), "      ");   // a line (0, 0) to (20, 10)
    const std::string refs = "(:," + std::to_string(last_line()) + ")";
    EXPECT_FALSE(AddViewHandles(doc_.get(), VIEW_HANDLES_ITEMS, "(:NOSUCH,1)"));
    EXPECT_FALSE(AddViewHandles(doc_.get(), VIEW_HANDLES_ONEUPS, refs.c_str()));   // a design has no ":L1"
    line_tool();
    tool_->onMouseMove(px(0.2f), py(9.8f));
    EXPECT_EQ(std::string(tool_->m_prompts[0].expr).find("HANDLE"), std::string::npos);

    ASSERT_TRUE(AddViewHandles(doc_.get(), VIEW_HANDLES_ITEMS, refs.c_str()));
    tool_->onMouseMove(px(0.2f), py(9.8f));   // near the top left corner of the line's box
    EXPECT_EQ(std::string(tool_->m_prompts[0].expr), "XORD(HANDLE(`" + refs + "`,1))");
    // The click draws to that corner through the expression.
    tool_->onClick(px(0.2f), py(9.8f));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NEAR(lines()[1].end.x, 0, 1e-4);
    EXPECT_NEAR(lines()[1].end.y, 10, 1e-4);

    ClearViewHandles(doc_.get());
    line_tool();
    tool_->onMouseMove(px(0.2f), py(9.8f));
    EXPECT_EQ(std::string(tool_->m_prompts[0].expr).find("HANDLE"), std::string::npos);
}

TEST_F(DragTool, CopiesOwnTheirPreviewAndSnapResult)
{
    ASSERT_EQ(run("TO 20 10"), "      ");
    line_tool();
    ASSERT_NE(tool_->onMouseMove(px(20.2f), py(10.1f)), nullptr);
    {
        CToolDragData copy(*tool_);
        CToolDragData assigned;
        assigned = *tool_;
        EXPECT_NE(copy.m_preview, tool_->m_preview);
        EXPECT_NE(assigned.m_pSnap, tool_->m_pSnap);
        EXPECT_EQ(copy.m_pX, &copy.m_prompts[0]);
        EXPECT_NE(copy.onMouseMove(px(5), py(5)), nullptr);
    }
    // The original's preview and picked items survive the copies.
    EXPECT_NE(tool_->onMouseMove(px(20.2f), py(10.1f)), nullptr);
}

TEST_F(DragTool, CircleAndRectangleToolsDrawFromTheCurrentPoint)
{
    // A circle about the current point through the click; the current point stays.
    tool_->initToolPrompts(TOOL_CIRCLE, true);
    tool_->addPrompt(PROMPT_RADIUS);
    tool_->onClick(px(3), py(4));
    std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].radius, 5, 1e-4);
    EXPECT_NEAR(got[0].centre.x, 0, 1e-4);
    float x = -1;
    EXPECT_TRUE(doc_->EvalRealExp("#X", &x));
    EXPECT_NEAR(x, 0, 1e-4);
    // A rectangle: X from the first click, Y from the second.
    tool_->initToolPrompts(TOOL_RECTANGLE, true);
    tool_->addPrompt(PROMPT_X);
    tool_->addPrompt(PROMPT_Y);
    tool_->onClick(px(20.1f), py(7));
    EXPECT_TRUE(tool_->m_prompts[0].locked);
    tool_->onClick(px(33), py(10.2f));
    got = lines();
    ASSERT_EQ(got.size(), 5u);
    float xmax = -1e9f, ymax = -1e9f;
    for (size_t i = 1; i < got.size(); ++i) {
        xmax = std::max({xmax, got[i].start.x, got[i].end.x});
        ymax = std::max({ymax, got[i].start.y, got[i].end.y});
    }
    EXPECT_NEAR(xmax, 20, 1e-4);
    EXPECT_NEAR(ymax, 10, 1e-4);
}

TEST_F(DragTool, TrimToolDeletesALineThatNothingCrosses)
{
    ASSERT_EQ(run("TO 20 0"), "      ");
    ASSERT_EQ(run("MOVE TO 0 10"), "      ");
    ASSERT_EQ(run("TO 20 10"), "      ");
    const size_t before = lines().size();
    tool_->initToolPrompts(TOOL_TRIM, true);
    tool_->onClick(px(50), py(50));   // nothing there: no pick, nothing counted
    EXPECT_EQ(tool_->m_clicks, 0);
    EXPECT_EQ(lines().size(), before);
    tool_->onClick(px(10), py(10.1f));
    std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), before - 1);
    for (const zgeomline_tag& g : got) EXPECT_NEAR(g.start.y, 0, 1e-4) << "the line at y 10 went";
}

// The sides of a rectangle lie in a section of their own: they still bound
// the piece under the cursor, so the trim tool cuts the line between them
// instead of deleting it.
TEST_F(DragTool, TrimToolCutsAtCrossingsInASubSection)
{
    ASSERT_EQ(run("FROM 0 5 TO 40 5"), "      ");
    ASSERT_EQ(run("RECTANGLE FROM 10 0 TO 20 10"), "      ");
    tool_->initToolPrompts(TOOL_TRIM, true);
    tool_->onClick(px(15), py(5.1f));
    float left = 1e9f, right = -1e9f;
    int at_y5 = 0;
    for (const zgeomline_tag& g : lines()) {
        if (std::fabs(g.start.y - 5) > 1e-4f || std::fabs(g.end.y - 5) > 1e-4f) continue;
        ++at_y5;
        const float lo = std::min(g.start.x, g.end.x), hi = std::max(g.start.x, g.end.x);
        EXPECT_TRUE(hi <= 10.0001f || lo >= 19.9999f) << lo << ".." << hi;
        left = std::min(left, lo);
        right = std::max(right, hi);
    }
    EXPECT_EQ(at_y5, 2);
    EXPECT_NEAR(left, 0, 1e-4);
    EXPECT_NEAR(right, 40, 1e-4);
}

TEST_F(DragTool, HostInputIsBounded)
{
    // Five prompts at most; an index out of range changes nothing.
    tool_->initToolPrompts(TOOL_LINE, true);
    for (int i = 0; i < 7; ++i) tool_->addPrompt(PROMPT_X);
    EXPECT_EQ(tool_->m_count, 5);
    tool_->setCurrentPrompt(3);
    tool_->setCurrentPrompt(5);
    tool_->setCurrentPrompt(-1);
    EXPECT_EQ(tool_->m_current, 3);
    EXPECT_TRUE(tool_->m_prompts[3].current);

    // A view of no width is refused and the view kept.
    const float scale = tool_->m_scale;
    tool_->setViewPosition(0, 1000, 0, 0, 100, 100);
    tool_->setViewPosition(1000, 1000, 5, 0, 5, 100);
    EXPECT_EQ(tool_->m_scale, scale);
    EXPECT_FLOAT_EQ(tool_->m_snapTol, 0.5f);

    // Texts the host left without a terminator are read to their room only.
    line_tool();
    zDragPromptData& x = tool_->m_prompts[0];
    std::memset(x.text, ' ', sizeof x.text);
    x.text[0] = '3';
    x.text[1] = '0';
    std::memset(x.expr, 'A', sizeof x.expr);
    std::vector<char> out(DRAG_HOST_TEXT);
    tool_->getPromptText(&x, out.data());
    EXPECT_EQ(std::strlen(out.data()), size_t(DRAG_EXPR_TEXT - 1));
    x.expr[0] = '\0';
    tool_->onEnter();
    EXPECT_FLOAT_EQ(x.value, 30.0f);
    EXPECT_TRUE(x.locked);

    // Host buffers of exactly their documented size.
    std::unique_ptr<char[]> ref(new char[DRAG_HOST_TEXT]);
    tool_->getNextItemRef(-1, 0, ref.get());
    EXPECT_LT(std::strlen(ref.get()), size_t(DRAG_HOST_TEXT));
}

TEST_F(DragTool, AcquiredArcPointsFitTheHostBuffer)
{
    CCreateKvd writer(doc_.get(), false);
    for (int i = 0; i < 10; ++i) writer.OutputCircle(10.0f * i, 50, 2);
    tool_->setSnapToler(2);   // 0.2 units: no end or middle of an arc in reach
    line_tool();
    zviewsnap* snap = GetViewSnap(doc_->GetZView());
    snap->arc_acquire = 1;
    std::unique_ptr<zcoord_tag[]> pts(new zcoord_tag[DRAG_SNAP_POINTS]);
    int most = 0;
    for (int i = 0; i < 10; ++i) {
        // On the arc, away from its ends and middle.
        float a = 0.5f;
        tool_->onMouseMove(px(10.0f * i + 2 * std::cos(a)), py(50 + 2 * std::sin(a)));
        int n = tool_->getSnapPoints(2, pts.get());
        EXPECT_LE(n, DRAG_SNAP_POINTS);
        most = std::max(most, n);
    }
    EXPECT_GE(most, 5) << "the centre and the four quadrant points of the circle under the pointer";
}

TEST_F(DragTool, LogCommandQuotesTheTextAsOneWord)
{
    // A text that would overflow once its quotes are doubled runs nothing.
    std::string big = "SET Q$='" + std::string(3000, '"') + "'";
    EXPECT_EQ(tool_->logCommand(big.c_str()), 0);
    char v[4096] = "";
    EXPECT_FALSE(doc_->GetTextVar("Q$", v));
    // A quote inside the text stays part of it and ends nothing.
    EXPECT_EQ(tool_->logCommand("SET Q$='x\"y'"), 1);
    EXPECT_TRUE(doc_->GetTextVar("Q$", v));
    EXPECT_STREQ(v, "x\"y");
}

}  // namespace
namespace {

// A typed angle is kept as an acute angle and its octant; near vertical
// (octants 1, 2, 5, 6) the Y prompt follows it, else the X prompt, and the
// line ends where the other offset meets the direction. 45 degrees lies
// just past 0.785398 in its quadrant: octant 1. A text that is no
// expression changes nothing.
// A typed angle replaces the acute angle the prompt shows and keeps the
// octant of the drag: the line runs at d(octant, typed). The offset prompt
// across the direction becomes current (Y near vertical, else X), and the
// offset typed into it ends the line on the locked direction.
TEST_F(DragTool, ATypedAngleKeepsTheOctantOfTheDrag)
{
    struct Case {
        float drag;          // direction of the drag, degrees
        int octant;          // the octant of that direction
        const char* angle;   // typed
        int next;            // index of the prompt that becomes current
        const char* offset;  // typed into it
        float dx, dy;        // the line drawn
    };
    const Case cases[] = {
        {150, 3, "35", 1, "-10", -10, 7.00208f},   // 180 - 35 = 145: dy = -10 tan 145
        {100, 2, "20", 2, "30", -10.9191f, 30},    // 90 + 20 = 110: dx = 30 cos 110 / sin 110
        {-30, 7, "45", 1, "10", 10, -10},          // -45: dy = 10 tan -45
    };
    zcoord_tag from{0, 0};
    size_t count = 0;
    for (const Case& c : cases) {
        tool_->initToolPrompts(TOOL_LINE, true);
        tool_->addPrompt(PROMPT_ANGLE);
        tool_->addPrompt(PROMPT_X);
        tool_->addPrompt(PROMPT_Y);
        const float a = c.drag * 3.14159265f / 180.0f;
        tool_->onMouseMove(px(from.x + 20 * std::cos(a)), py(from.y + 20 * std::sin(a)));
        ASSERT_EQ(tool_->m_prompts[0].octant, c.octant) << c.angle;
        std::strcpy(tool_->m_prompts[0].text, c.angle);
        tool_->onEnter();
        EXPECT_TRUE(tool_->m_prompts[0].locked) << c.angle;
        EXPECT_FLOAT_EQ(tool_->m_prompts[0].value, std::strtof(c.angle, nullptr)) << c.angle;
        EXPECT_EQ(tool_->m_prompts[0].octant, c.octant) << c.angle;
        ASSERT_EQ(tool_->m_current, c.next) << c.angle;
        std::strcpy(tool_->m_prompts[c.next].text, c.offset);
        tool_->onEnter();
        std::vector<zgeomline_tag> got = lines();
        ASSERT_EQ(got.size(), ++count) << c.angle;
        EXPECT_NEAR(got.back().start.x, from.x, 1e-3f) << c.angle;
        EXPECT_NEAR(got.back().start.y, from.y, 1e-3f) << c.angle;
        EXPECT_NEAR(got.back().end.x - from.x, c.dx, 1e-3f) << c.angle;
        EXPECT_NEAR(got.back().end.y - from.y, c.dy, 1e-3f) << c.angle;
        from = got.back().end;
    }
    tool_->initToolPrompts(TOOL_LINE, true);
    tool_->addPrompt(PROMPT_X);
    tool_->addPrompt(PROMPT_Y);
    std::strcpy(tool_->m_prompts[0].text, "3+*");
    tool_->onEnter();
    EXPECT_FALSE(tool_->m_prompts[0].locked);
    EXPECT_EQ(tool_->m_clicks, 0);
    EXPECT_EQ(lines().size(), count);
    // The design's grain, as its variable holds it.
    ASSERT_EQ(run("SET GRAIN=2"), "      ");
    EXPECT_EQ(tool_->getGrain(), 2);
}

}  // namespace

namespace {

// The length follows the pointer and takes its rounded value when the
// rounding moves it within the snap tolerance, the tolerance itself
// included: 10 pixels a unit and 5 pixels give 0.5 units.
TEST_F(DragTool, DraggedLengthTakesItsRoundedValueWithinTheTolerance)
{
    struct Case {
        float x;       // pointer on the x axis, from the current point (0, 0)
        float shown;   // the length prompt's value
        bool snapped;
    };
    const Case cases[] = {{2.4f, 2.0f, true}, {2.5f, 3.0f, true}, {-2.5f, 3.0f, true}, {2.6f, 3.0f, true}};
    for (const Case& c : cases) {
        tool_->initToolPrompts(TOOL_LINE, true);
        tool_->addPrompt(PROMPT_LENGTH);
        tool_->addPrompt(PROMPT_ANGLE);
        ASSERT_NE(tool_->onMouseMove(px(c.x), py(0)), nullptr) << c.x;
        EXPECT_FLOAT_EQ(tool_->m_prompts[0].value, c.shown) << c.x;
        EXPECT_EQ(tool_->m_prompts[0].snapped != 0, c.snapped) << c.x;
    }
    // With 20 pixels a unit the tolerance is 0.25: 2.5 stays as it is.
    tool_->setViewPosition(2000, 2000, 0, 0, 100, 100);
    tool_->initToolPrompts(TOOL_LINE, true);
    tool_->addPrompt(PROMPT_LENGTH);
    tool_->addPrompt(PROMPT_ANGLE);
    ASSERT_NE(tool_->onMouseMove(50, 2000), nullptr);
    EXPECT_FLOAT_EQ(tool_->m_prompts[0].value, 2.5f);
    EXPECT_EQ(tool_->m_prompts[0].snapped, 0);
}

}  // namespace

namespace {

// A locked length and a clicked X offset: the end lies at that length with
// that X offset, on the side of the pointer's Y ("LENXORD", solution 1 for a
// positive Y, 2 for a negative one).
TEST_F(DragTool, LockedLengthAndClickedXOffsetPlaceTheEndByLenxord)
{
    struct Case {
        float y;       // the pointer 3 to the right of the current point, y above it
        float end_y;   // the end of the line drawn, above its start
    };
    const Case cases[] = {{4.2f, 4.0f}, {-4.2f, -4.0f}};
    size_t count = 0;
    zcoord_tag from{0, 0};
    for (const Case& c : cases) {
        tool_->initToolPrompts(TOOL_LINE, true);
        tool_->addPrompt(PROMPT_LENGTH);
        tool_->addPrompt(PROMPT_X);
        tool_->addPrompt(PROMPT_Y);
        std::strcpy(tool_->m_prompts[0].text, "5");
        tool_->onEnter();
        ASSERT_TRUE(tool_->m_prompts[0].locked) << c.y;
        ASSERT_EQ(tool_->m_current, 1) << c.y;
        tool_->onClick(px(from.x + 3), py(from.y + c.y));
        std::vector<zgeomline_tag> got = lines();
        ASSERT_EQ(got.size(), ++count) << c.y;
        EXPECT_NEAR(got.back().start.x, from.x, 1e-3f) << c.y;
        EXPECT_NEAR(got.back().start.y, from.y, 1e-3f) << c.y;
        EXPECT_NEAR(got.back().end.x - from.x, 3, 1e-3f) << c.y;
        EXPECT_NEAR(got.back().end.y - from.y, c.end_y, 1e-3f) << c.y;
        from = got.back().end;
    }
}

}  // namespace

namespace {

// A click counts only while the current prompt is not locked, and a pick
// that hits nothing does not count: a click on empty ground after the divide
// tool's count was typed leaves the count of clicks as it was.
TEST_F(DragTool, AMissedPickLeavesAClickThatDidNotCount)
{
    tool_->initToolPrompts(TOOL_DIVIDE, true);
    tool_->addPrompt(PROMPT_COUNT);
    std::strcpy(tool_->m_prompts[0].text, "3");
    tool_->onEnter();
    ASSERT_EQ(tool_->m_clicks, 1);
    ASSERT_TRUE(tool_->m_prompts[0].locked);
    ASSERT_TRUE(tool_->m_prompts[0].current);
    tool_->onClick(px(50), py(50));   // nothing there to pick
    EXPECT_EQ(tool_->m_clicks, 1);
    EXPECT_EQ(tool_->m_pickMode, 0);
}

}  // namespace

namespace {

// An angle locked in a near-vertical octant hands over to the Y offset: the
// dragged Y then rounds to its step and the locked angle gives X, and the
// line is drawn from the angle and the Y offset. A typed text that does not
// evaluate changes nothing.
TEST_F(DragTool, ANearVerticalAngleHandsOverToTheYOffset)
{
    tool_->initToolPrompts(TOOL_LINE, true);
    tool_->addPrompt(PROMPT_ANGLE);
    tool_->addPrompt(PROMPT_X);
    tool_->addPrompt(PROMPT_Y);
    std::strcpy(tool_->m_prompts[0].text, "12+");
    tool_->onEnter();
    EXPECT_FALSE(tool_->m_prompts[0].locked);
    EXPECT_EQ(tool_->m_clicks, 0);
    EXPECT_TRUE(lines().empty());
    // At 129.8 degrees (octant 2, shown 39.8) the angle rounds to 40 shown,
    // 130 as a direction: the point there lies 0.17 from the pointer.
    tool_->onClick(px(-32.0f), py(38.4f));
    EXPECT_TRUE(tool_->m_prompts[0].locked);
    EXPECT_FLOAT_EQ(tool_->m_prompts[0].value, 40.0f);
    EXPECT_EQ(tool_->m_prompts[0].octant, 2);
    EXPECT_TRUE(tool_->m_prompts[2].current);
    EXPECT_TRUE(lines().empty());
    // Y 30.2 rounds to 30; X = 30 cos 130 / sin 130 = -25.173.
    tool_->onClick(px(-25.3f), py(30.2f));
    const std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].start.x, 0, 1e-3);
    EXPECT_NEAR(got[0].start.y, 0, 1e-3);
    EXPECT_NEAR(got[0].end.x, -25.173f, 2e-3);
    EXPECT_NEAR(got[0].end.y, 30, 1e-3);
}

// The pointer near the crossing of two lines snaps to it: the candidates go
// nearest first (the vertical line 0.1 away, then the horizontal one 0.2
// away), so the X prompt names XORD(INTER(vertical,horizontal)); a click
// ends the line there. Far from everything nothing snaps.
TEST_F(DragTool, ThePointerSnapsToTheCrossingOfTheNearestPair)
{
    ASSERT_EQ(run("FROm 0 20 TO 50 20"), "      ");   // mid points away from the crossing
    const std::string h = "(:," + std::to_string(last_line()) + ")";
    ASSERT_EQ(run("FROm 20 5 TO 20 30"), "      ");
    const std::string v = "(:," + std::to_string(last_line()) + ")";
    line_tool();
    tool_->onMouseMove(px(70), py(70));
    EXPECT_STREQ(tool_->m_prompts[0].expr, "");
    zcoord_tag pts[DRAG_SNAP_POINTS];
    tool_->onMouseMove(px(20.1f), py(20.2f));
    EXPECT_EQ(std::string(tool_->m_prompts[0].expr), "XORD(INTER(" + v + "," + h + "))");
    ASSERT_EQ(tool_->getSnapPoints(3, pts), 1);
    EXPECT_NEAR(pts[0].x, 20, 1e-4);
    EXPECT_NEAR(pts[0].y, 20, 1e-4);
    tool_->onClick(px(20.1f), py(20.2f));
    const std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[2].start.x, 20, 1e-4);
    EXPECT_NEAR(got[2].start.y, 30, 1e-4);
    EXPECT_NEAR(got[2].end.x, 20, 1e-4);
    EXPECT_NEAR(got[2].end.y, 20, 1e-4);
}

// Resting on a line away from its ends and middle snaps to nothing but picks
// the line: with carrier marks on it becomes one mark "CON" and the line's
// reference, once however long the pointer rests. With marks switched off
// for the view, nothing is added.
TEST_F(DragTool, ARestedPickedLineGetsOneCarrierMark)
{
    ASSERT_EQ(run("FROm 0 20 TO 40 20"), "      ");
    const std::string h = "(:," + std::to_string(last_line()) + ")";
    zviewsnap* snap = GetViewSnap(doc_->GetZView());
    ASSERT_NE(snap, nullptr);
    snap->level = 1;
    snap->bits = SNAP_CARRIERS;
    snap->mode = SNAP_MODE_NO_MARKS;
    line_tool();
    zgeomline_tag g{};
    std::vector<char> text(SNAP_MARK_TEXT_MAX);
    for (int i = 0; i < 12; ++i) tool_->onMouseMove(px(10.1f), py(20.1f));
    EXPECT_FALSE(GetViewSnapMark(doc_->GetZView(), 0, &g, text.data()));
    snap->mode = SNAP_MODE_NORMAL;
    for (int i = 0; i < 24; ++i) tool_->onMouseMove(px(10.1f), py(20.1f));
    ASSERT_TRUE(GetViewSnapMark(doc_->GetZView(), 0, &g, text.data()));
    EXPECT_EQ(std::string(text.data()), "CON" + h);
    EXPECT_NEAR(std::fabs(g.end.y - g.start.y), 0, 1e-4);
    EXPECT_NEAR(g.start.y, 20, 1e-4);
    EXPECT_FALSE(GetViewSnapMark(doc_->GetZView(), 1, &g, nullptr));
    EXPECT_EQ(snap->changed, SNAP_MARK_ADDED);
}

}  // namespace

// Values worked by hand: X dragged to 30.2 rounds to 30 within the half-unit
// tolerance and locks; Y dragged to 39.8 rounds to 40 and finishes the line
// from (0, 0) as relative terms; one UNDO takes it back. A prompt text that
// does not evaluate leaves the tool and the design as they were.
TEST_F(DragTool, XThenYDragDrawsOneRelativeLineAndABadTextChangesNothing)
{
    line_tool();
    std::strcpy(tool_->m_prompts[0].text, "1+");
    tool_->onEnter();
    EXPECT_FALSE(tool_->m_prompts[0].locked);
    EXPECT_TRUE(tool_->m_prompts[0].current);
    EXPECT_TRUE(lines().empty());
    tool_->onClick(px(30.2f), py(20));
    EXPECT_TRUE(tool_->m_prompts[0].locked);
    EXPECT_FLOAT_EQ(tool_->m_prompts[0].value, 30.0f);
    EXPECT_TRUE(tool_->m_prompts[1].current);
    tool_->onClick(px(31), py(39.8f));
    std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].end.x, 30, 1e-4);
    EXPECT_NEAR(got[0].end.y, 40, 1e-4);
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_TRUE(lines().empty());
}

// Two crossing lines y = x and x + 2y = 40 meet at (40/3, 40/3), away from
// their ends and mid points: the pointer 0.07 from the first and 0.13 from
// the second snaps there, named by INTER with the nearer line first, and the
// line tool ends there.
TEST_F(DragTool, PointerSnapsToTheCrossingOfTwoLinesNamedByInter)
{
    ASSERT_EQ(run("FROM 0 0 TO 40 40"), "      ");
    const std::string a = std::to_string(last_line());
    ASSERT_EQ(run("FROM 0 20 TO 40 0"), "      ");
    const std::string b = std::to_string(last_line());
    line_tool();   // from the current point (40, 0)
    tool_->onMouseMove(px(13.5f), py(13.4f));
    EXPECT_EQ(std::string(tool_->m_prompts[0].expr), "XORD(INTER((:," + a + "),(:," + b + ")))");
    tool_->onClick(px(13.5f), py(13.4f));
    const std::vector<zgeomline_tag> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[2].end.x, 40.0 / 3, 1e-4);
    EXPECT_NEAR(got[2].end.y, 40.0 / 3, 1e-4);
}

// In anchor mode a snap point becomes the anchor and the marks made near it
// before are dropped, and the host is told so.
TEST_F(DragTool, AnAnchorDropsTheMarksOfTheRestedPointBesideIt)
{
    ASSERT_EQ(run("TO 20 10"), "      ");
    zviewsnap* snap = GetViewSnap(doc_->GetZView());
    ASSERT_NE(snap, nullptr);
    snap->level = 1;
    snap->bits = SNAP_AXIS_LINES;
    line_tool();
    for (int i = 0; i < 10; ++i) tool_->onMouseMove(px(20.1f), py(10));
    zgeomline_tag g{};
    ASSERT_TRUE(GetViewSnapMark(doc_->GetZView(), 1, &g, nullptr));
    snap->mode = SNAP_MODE_ANCHOR;
    tool_->onMouseMove(px(20.1f), py(10.1f));
    EXPECT_FALSE(GetViewSnapMark(doc_->GetZView(), 0, &g, nullptr));
    EXPECT_EQ(snap->changed, SNAP_MARKS_DROPPED);
}

// With alignment tracking on, a pointer level with the start of a far line
// (within the 0.5 tolerance of 5 pixels) shows one temporary horizontal mark
// from the pointer's foot on that level to the start, named after the start;
// the next move away drops it. The design itself is not touched.
TEST_F(DragTool, AnAlignmentMarkShowsWhileThePointerIsLevelWithAFarStart)
{
    ASSERT_EQ(run("FROm 60 50 TO 90 60"), "      ");
    const std::string start = "CONY(START(:," + std::to_string(last_line()) + "))";
    zviewsnap* snap = GetViewSnap(doc_->GetZView());
    ASSERT_NE(snap, nullptr);
    snap->level = 1;
    snap->bits = SNAP_ALIGN;
    line_tool();
    tool_->onMouseMove(px(10), py(50.1f));
    zgeomline_tag g{};
    std::vector<char> text(SNAP_MARK_TEXT_MAX);
    ASSERT_TRUE(GetViewSnapMark(doc_->GetZView(), 0, &g, text.data()));
    EXPECT_EQ(std::string(text.data()), start);
    EXPECT_LT(g.radius, 0);
    EXPECT_NEAR(g.start.x, 10, 1e-4);
    EXPECT_NEAR(g.start.y, 50, 1e-4);
    EXPECT_NEAR(g.end.x, 60, 1e-4);
    EXPECT_NEAR(g.end.y, 50, 1e-4);
    EXPECT_FALSE(GetViewSnapMark(doc_->GetZView(), 1, &g, nullptr));
    EXPECT_EQ(snap->changed, SNAP_ALIGN_MARK_ADDED);

    tool_->onMouseMove(px(10), py(70));
    EXPECT_FALSE(GetViewSnapMark(doc_->GetZView(), 0, &g, nullptr));
    EXPECT_FALSE(GetViewSnapMark(nullptr, 0, &g, nullptr));
    EXPECT_FALSE(GetViewSnapMark(doc_->GetZView(), -1, &g, nullptr));
    EXPECT_EQ(lines().size(), 1u);
}

// An arc the pointer passed over stays acquired: its centre (no apex for a
// full circle) and, while the pointer is on it, its four quadrant points.
// Within 4 x tolerance of the centre it stays; far outside it is dropped.
TEST_F(DragTool, AnAcquiredCircleKeepsItsCentreUntilThePointerLeavesIt)
{
    ASSERT_EQ(run("CEN 50 50 RADIUS 10"), "      ");
    line_tool();
    zcoord_tag pts[DRAG_SNAP_POINTS];
    EXPECT_EQ(tool_->getSnapPoints(2, pts), 0);   // switches acquisition on; nothing acquired yet
    EXPECT_EQ(GetViewSnap(doc_->GetZView())->arc_acquire, 1);
    const float a = float(std::acos(-1.0) / 6);   // 30 degrees
    tool_->onMouseMove(px(50 + 10 * std::cos(a)), py(50 + 10 * std::sin(a)));
    ASSERT_EQ(tool_->getSnapPoints(2, pts), 5);
    const float want[5][2] = {{50, 50}, {60, 50}, {50, 60}, {40, 50}, {50, 40}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(pts[i].x, want[i][0], 1e-3) << i;
        EXPECT_NEAR(pts[i].y, want[i][1], 1e-3) << i;
    }
    tool_->onMouseMove(px(51.5f), py(50));   // 1.5 from the centre, within 4 x 0.5
    ASSERT_EQ(tool_->getSnapPoints(2, pts), 1);
    EXPECT_NEAR(pts[0].x, 50, 1e-3);
    EXPECT_NEAR(pts[0].y, 50, 1e-3);
    tool_->onMouseMove(px(90), py(90));
    EXPECT_EQ(tool_->getSnapPoints(2, pts), 0);
}

// Resting on a line's end twice gives its two axis marks once.
TEST_F(DragTool, RestingAgainOnAPointAddsNoSecondAxisMarks)
{
    ASSERT_EQ(run("FROm 0 10 TO 30 40"), "      ");
    const std::string end = "END(:," + std::to_string(last_line()) + ")";
    zviewsnap* snap = GetViewSnap(doc_->GetZView());
    snap->level = 1;
    snap->bits = SNAP_AXIS_LINES;
    line_tool();
    auto texts = [&] {
        std::vector<std::string> out;
        zgeomline_tag g{};
        std::vector<char> text(SNAP_MARK_TEXT_MAX);
        for (int i = 0; GetViewSnapMark(doc_->GetZView(), i, &g, text.data()); ++i) out.emplace_back(text.data());
        return out;
    };
    for (int i = 0; i < 9; ++i) tool_->onMouseMove(px(30.1f), py(40));
    EXPECT_TRUE(texts().empty()) << "nine samples do not make a rest";
    tool_->onMouseMove(px(30.1f), py(40));
    const std::vector<std::string> two{"CONY(" + end + ")", "CONX(" + end + ")"};
    EXPECT_EQ(texts(), two);
    for (int i = 0; i < 12; ++i) tool_->onMouseMove(px(30.1f), py(40));
    EXPECT_EQ(texts(), two);
}
