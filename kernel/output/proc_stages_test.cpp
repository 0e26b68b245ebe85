// Tests of the processing stages of processed scans: the stage table and the
// word parser that reads it, the offset, mask, mask outline, stretch and
// ACTUAL stages on small designs, and the release of every record when a
// stage stops the scan.

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/contour/rule_paths.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/output/mask_stages.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/stretch_stage.h"
#include "kernel/output/tack_state.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

void give_texts(const char* keyword, std::vector<const char*> texts)
{
    for (const char* t : texts) textstack_push(t, static_cast<int>(std::strlen(t)));
    optarg_record(keyword_find_cstr(keyword));
}

std::string name_of(int code)
{
    char buf[10];
    std::memset(buf, '#', sizeof buf);
    proc_stage_name(code, buf);
    return std::string(buf, sizeof buf);
}

// One item as a short text: "S:NAME" for sections, "N" for null items,
// "L x1,y1>x2,y2" for lines (rounded to 0.01), "A ..." for arcs, "T" texts.
std::string describe(const zitem* it)
{
    char buf[128];
    switch (it->kind) {
    case TSECTION: {
        std::string n(item_as_section(it)->name, 10);
        while (!n.empty() && n.back() == ' ') n.pop_back();
        return "S:" + n;
    }
    case TNULL: return "N";
    case TLINE: {
        const zgeomline_tag& g = item_as_line(it)->seg;
        std::snprintf(buf, sizeof buf, "%s %.2f,%.2f>%.2f,%.2f", g.radius < 0 ? "L" : "A", g.start.x + 0.0,
                      g.start.y + 0.0, g.end.x + 0.0, g.end.y + 0.0);
        return buf;
    }
    default: return "K" + std::to_string(it->kind);
    }
}

// The distance from a point to the nearest of the lines and arcs, sampled
// every 1/2000 of each item.
float distance_to(const zitem* items, zcoord_tag p)
{
    float best = 1e30f;
    for (const zitem* it = items; it; it = it->link) {
        if (it->kind != TLINE) continue;
        const zgeomline_tag& g = item_as_line(it)->seg;
        const double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
        for (int i = 0; i <= 2000; ++i) {
            const double t = i / 2000.0;
            double x, y;
            if (g.radius < 0) {
                x = g.start.x + t * (g.end.x - g.start.x);
                y = g.start.y + t * (g.end.y - g.start.y);
            } else {
                x = g.centre.x + g.radius * std::cos(a0 + t * g.sweep);
                y = g.centre.y + g.radius * std::sin(a0 + t * g.sweep);
            }
            best = std::min(best, static_cast<float>(std::hypot(x - p.x, y - p.y)));
        }
    }
    return best;
}

}  // namespace

class StageTest : public ScanTest {
protected:
    void TearDown() override
    {
        itemlist_free(&out_);
        ruletypes_table_free(doc_);
        ScanTest::TearDown();
    }
    // The pipeline of the codes, run in that order.
    static zchainnode* pipeline(std::vector<int> codes)
    {
        zchainnode* p = nullptr;
        for (int c : codes) scan_step_insert(static_cast<int16_t>(c), &p);
        return p;
    }
    static zchainnode* step_of(zchainnode* p, int code)
    {
        while (p != nullptr && p->step != code) p = p->next;
        return p;
    }
    // Runs a processed scan of the section through the pipeline; the items
    // handed out are kept in out_ and described in the result.
    std::vector<std::string> run(zchainnode* p, zitemtree* section = nullptr,
                                 const ztransform_tag& placement = kIdentity)
    {
        itemlist_free(&out_);
        zitemref ref;
        itemref_init(doc_, section != nullptr ? section : doc_->root, &ref);
        zscandata* s = nullptr;
        proc_scan_setup(&ref, nullptr, nullptr, 1, placement, p, 0, &s);
        std::vector<std::string> got;
        zitem* it = nullptr;
        while (s && proc_scan_next(&s, &it)) {
            if (!it) continue;
            got.push_back(describe(it));
            it->link = nullptr;
            itemlist_append(&out_, it);
        }
        if (s) scan_end(&s);
        return got;
    }
    std::vector<const zitem*> lines_out() const
    {
        std::vector<const zitem*> v;
        for (const zitem* it = out_; it; it = it->link)
            if (it->kind == TLINE) v.push_back(it);
        return v;
    }
    void square(zitemtree* section, float x0, float y0, float size, int line = 100)
    {
        add_line(section, line, x0, y0, x0 + size, y0);
        add_line(section, line + 10, x0 + size, y0, x0 + size, y0 + size);
        add_line(section, line + 20, x0 + size, y0 + size, x0, y0 + size);
        add_line(section, line + 30, x0, y0 + size, x0, y0);
    }
    zitem* mask(int line, float cx, float cy, float dx, float dy, float width, float height, int16_t type = 7)
    {
        zitem* m = nullptr;
        item_new(&m, TMASK);
        m->line = static_cast<int16_t>(line);
        m->type = type;
        zmaskitem* k = item_as_mask(m);
        k->origin = {cx, cy};
        k->direction = {dx, dy};
        k->length1 = width;
        k->length2 = height;
        return m;
    }
    zitem* out_ = nullptr;
};

TEST_F(StageTest, TheTableNamesTheCodesAndTheParserReadsIt)
{
    EXPECT_EQ(name_of(5), "TOOl      ");
    EXPECT_EQ(name_of(12), "ACTUAL    ");
    EXPECT_EQ(name_of(16), "**********");
    EXPECT_EQ(name_of(400), "**********");
    EXPECT_EQ(name_of(0), "##########");
    EXPECT_EQ(name_of(-4), "##########");
    EXPECT_STREQ(process_stage_name(15), "RESEQ");
    EXPECT_EQ(process_stage_name(16), nullptr);

    struct Case {
        std::vector<const char*> words;
        const char* code;
        std::vector<int> steps;   // output end first
    } cases[] = {
        {{"TOO"}, "      ", {5, 0}},
        {{"CC"}, "      ", {2, 0}},          // the first name that accepts the word
        {{"CC1"}, "      ", {2, 0}},
        {{"CC4"}, "      ", {3, 0}},
        {{"cc4", "cc5"}, "      ", {4, 3, 0}},
        {{"FIL", "M", "MO"}, "      ", {STEP_MO, STEP_M, 1, 0}},
        {{"T"}, "UIDINV", {}},              // too short for TOOl and TACK
        {{"NOSTAGE"}, "UIDINV", {}},
        {{"TOOLS"}, "UIDINV", {}},
    };
    for (const Case& c : cases) {
        zstate->zoptset.reset();
        zstate->text_top = zstate->text_mark = 0;
        give_texts("PIPE", c.words);
        zchainnode* p = nullptr;
        proc_scan_pipeline_parse(doc_, &p);
        EXPECT_EQ(code(), c.code) << c.words[0];
        std::vector<int> steps;
        for (zchainnode* n = p; n; n = n->next) steps.push_back(n->step);
        EXPECT_EQ(steps, c.steps) << c.words[0];
        pipeline_free(&p);
        msgcode_clear();
    }
    // A word of 4,096 characters is refused as too long.
    zstate->zoptset.reset();
    zstate->text_top = zstate->text_mark = 0;
    std::string word(4096, 'M');
    give_texts("PIPE", {word.c_str()});
    zchainnode* p = nullptr;
    proc_scan_pipeline_parse(doc_, &p);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(p, nullptr);
    msgcode_clear();
}

// The offset step gathers the outermost section and hands on one blank-named
// section with the offset chain; a distance of 0.005 or less keeps the chain.
TEST_F(StageTest, OffsetGivesOneBlankSectionWithTheOffsetChain)
{
    square(doc_->root, 0, 0, 10);
    zchainnode* p = pipeline({STEP_OFFSET});
    pipeline_offset_set(p, 2.0f);
    std::vector<std::string> got = run(p);
    ASSERT_TRUE(msgcode_ok()) << code();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), "S:");
    EXPECT_EQ(got.back(), "N");
    // The counter-clockwise square grows by 2 on every side, corners rounded.
    zsize_tag box{1e11f, -1e11f, 1e11f, -1e11f};
    for (const zitem* it : lines_out()) {
        zsize_tag e{};
        item_extent(const_cast<zitem*>(it), &e);
        extent_union(&e, &box);
    }
    EXPECT_NEAR(box.xmin, -2.0f, 1e-3);
    EXPECT_NEAR(box.xmax, 12.0f, 1e-3);
    EXPECT_NEAR(box.ymin, -2.0f, 1e-3);
    EXPECT_NEAR(box.ymax, 12.0f, 1e-3);
    EXPECT_EQ(lines_out().size(), 8u);

    pipeline_offset_set(p, 0.004f);
    got = run(p);
    EXPECT_EQ(got, (std::vector<std::string>{"S:", "L 0.00,0.00>10.00,0.00", "L 10.00,0.00>10.00,10.00",
                                             "L 10.00,10.00>0.00,10.00", "L 0.00,10.00>0.00,0.00", "N"}));
    pipeline_free(&p);
}

TEST_F(StageTest, OffsetOfBeziersFollowsTheirArcs)
{
    // Two beziers that make a closed lens.
    for (int i = 0; i < 2; ++i) {
        zitem* b = nullptr;
        item_new(&b, TBEZIER);
        b->line = static_cast<int16_t>(100 + 10 * i);
        b->type = 1;
        zbezier* z = static_cast<zbezier*>(b);
        const float s = i == 0 ? 1.0f : -1.0f;
        z->start = {i == 0 ? 0.0f : 20.0f, 0};
        z->control1 = {i == 0 ? 5.0f : 15.0f, -8.0f * s};
        z->control2 = {i == 0 ? 15.0f : 5.0f, -8.0f * s};
        z->end = {i == 0 ? 20.0f : 0.0f, 0};
        add(doc_->root, b);
    }
    zchainnode* p = pipeline({STEP_OFFSET});
    pipeline_offset_set(p, 1.0f);
    run(p);
    ASSERT_TRUE(msgcode_ok()) << code();
    std::vector<const zitem*> got = lines_out();
    ASSERT_FALSE(got.empty());
    // Every point of the offset lies 1 from the arcs that stand for the curves.
    zitem* list = nullptr;
    section_item_list(doc_->root, &list);
    zitem* arcs = itemlist_copy(list);
    itemlist_beziers_to_arcs(doc_, &arcs);
    for (const zitem* it : got) {
        zcoord_tag mid{};
        item_mid_point(it, &mid);
        EXPECT_NEAR(distance_to(arcs, mid), 1.0f, 0.01f) << describe(it);
    }
    itemlist_free(&arcs);
    pipeline_free(&p);
}

// Masks cut the lines after them in their section and its plain
// sub-sections, not across an include either way, and leave with their section.
TEST_F(StageTest, MasksCutLinesInTheirScopeOnly)
{
    zdoc_tag* placed = new_doc("P.KVD");
    add(placed->root, line_item(100, 0, 0, 10, 0), placed);        // under mask A: not reached
    add(placed->root, mask(200, 5, 5, 1, 0, 2, 2), placed);        // B
    add(placed->root, line_item(300, 0, 5, 10, 5), placed);        // cut by B

    add_line(doc_->root, 50, 0, 0, 10, 0);                          // before A: whole
    add(doc_->root, mask(100, 5, 0, 1, 0, 2, 2));                   // A
    add_placed(doc_->root, 200, "P", placed, kIdentity);
    add_line(doc_->root, 300, 0, 5, 10, 5);                         // B is gone: whole
    zitemtree* s = add_section(doc_->root, 400, "S");
    add_line(s, 100, 0, 0, 10, 0);                                  // cut by A
    add(s, mask(200, 5, 10, 0, 1, 2, 2));                           // C, turned a quarter
    add_line(s, 300, 0, 10, 10, 10);                                // cut by C
    add_line(doc_->root, 500, 0, 10, 10, 10);                       // C left with S: whole
    add_line(doc_->root, 600, 0, 0, 10, 0);                         // cut by A

    zchainnode* p = pipeline({STEP_M});
    std::vector<std::string> got;
    for (const std::string& t : run(p))
        if (t[0] == 'L') got.push_back(t);
    ASSERT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(got, (std::vector<std::string>{
                       "L 0.00,0.00>10.00,0.00",
                       "L 0.00,0.00>10.00,0.00",
                       "L 0.00,5.00>4.00,5.00", "L 6.00,5.00>10.00,5.00",
                       "L 0.00,5.00>10.00,5.00",
                       "L 0.00,0.00>4.00,0.00", "L 6.00,0.00>10.00,0.00",
                       "L 0.00,10.00>4.00,10.00", "L 6.00,10.00>10.00,10.00",
                       "L 0.00,10.00>10.00,10.00",
                       "L 0.00,0.00>4.00,0.00", "L 6.00,0.00>10.00,0.00",
                   }));
    pipeline_free(&p);
}

TEST_F(StageTest, MaskOutlinesAreFourSidesInCornerOrder)
{
    add(doc_->root, mask(100, 0, 0, 1, 0, 4, 2, 9));
    add_line(doc_->root, 200, 1, 1, 3, 3);
    zchainnode* p = pipeline({STEP_MO});
    std::vector<std::string> got = run(p);
    ASSERT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(got, (std::vector<std::string>{"S:", "L -2.00,1.00>-2.00,-1.00", "L -2.00,-1.00>2.00,-1.00",
                                             "L 2.00,-1.00>2.00,1.00", "L 2.00,1.00>-2.00,1.00",
                                             "L 1.00,1.00>3.00,3.00", "N"}));
    std::vector<const zitem*> sides = lines_out();
    ASSERT_EQ(sides.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sides[i]->type, 9);
        EXPECT_EQ(sides[i]->pointage, 2);
        EXPECT_EQ(item_as_line(sides[i])->bridges, nullptr);
        EXPECT_FLOAT_EQ(item_as_line(sides[i])->seg.radius, -1.0f);
        EXPECT_FLOAT_EQ(item_as_line(sides[i])->seg.length, i % 2 == 0 ? 2.0f : 4.0f);
    }
    pipeline_free(&p);
}

// M and MO in one pipeline: the masks are drawn as their sides, the lines
// after them cut, and the rest passes through both steps in order.
TEST_F(StageTest, MaskAndOutlineStepsRunTogether)
{
    add_line(doc_->root, 50, 0, 0, 10, 0);                          // before A: whole
    add(doc_->root, mask(100, 5, 0, 1, 0, 2, 2));                   // A
    add_line(doc_->root, 200, 0, 0, 10, 0);                         // cut by A
    zitemtree* s = add_section(doc_->root, 300, "S");
    add(s, mask(100, 5, 10, 0, 1, 2, 2));                           // C, turned a quarter
    add_line(s, 200, 0, 10, 10, 10);                                // cut by C
    add_line(doc_->root, 400, 0, 10, 10, 10);                       // C left with S: whole

    zchainnode* p = pipeline({STEP_M, STEP_MO});
    std::vector<std::string> got;
    for (const std::string& t : run(p))
        if (t[0] == 'L') got.push_back(t);
    ASSERT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(got, (std::vector<std::string>{
                       "L 0.00,0.00>10.00,0.00",
                       "L 4.00,1.00>4.00,-1.00", "L 4.00,-1.00>6.00,-1.00", "L 6.00,-1.00>6.00,1.00",
                       "L 6.00,1.00>4.00,1.00",
                       "L 0.00,0.00>4.00,0.00", "L 6.00,0.00>10.00,0.00",
                       "L 4.00,9.00>6.00,9.00", "L 6.00,9.00>6.00,11.00", "L 6.00,11.00>4.00,11.00",
                       "L 4.00,11.00>4.00,9.00",
                       "L 0.00,10.00>4.00,10.00", "L 6.00,10.00>10.00,10.00",
                       "L 0.00,10.00>10.00,10.00",
                   }));
    pipeline_free(&p);
}

// Lines that no mask reaches go past M and MO untouched, and what the scan
// does after the steps still happens to them: its placement, and a stretch
// step after the mask steps.
TEST_F(StageTest, MaskStepsHandOnLinesToPlacementAndStretch)
{
    add_line(doc_->root, 50, 0, 0, 10, 0);                          // whole
    add(doc_->root, mask(100, 5, 0, 1, 0, 2, 2));                   // A
    add_line(doc_->root, 200, 0, 0, 10, 0);                         // cut by A
    zitemtree* s = add_section(doc_->root, 300, "S");
    add_line(s, 100, 0, 0, 10, 0);                                  // cut by A
    add_line(doc_->root, 400, 0, 4, 10, 4);                         // past A: whole
    struct Case {
        const char* what;
        bool stretch;
        ztransform_tag placement;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"moved by (1, 2)", false, ztransform_tag{1, 2, 1, 0, 0, 1},
         {"S:", "L 1.00,2.00>11.00,2.00", "L 5.00,3.00>5.00,1.00", "L 5.00,1.00>7.00,1.00", "L 7.00,1.00>7.00,3.00",
          "L 7.00,3.00>5.00,3.00", "L 1.00,2.00>5.00,2.00", "L 7.00,2.00>11.00,2.00", "S:S", "L 1.00,2.00>5.00,2.00",
          "L 7.00,2.00>11.00,2.00", "N", "L 1.00,6.00>11.00,6.00", "N"}},
        {"stretched 2 1", true, ztransform_tag{0, 0, 2, 0, 0, 1},
         {"S:", "L 0.00,0.00>20.00,0.00", "L 8.00,1.00>8.00,-1.00", "L 8.00,-1.00>12.00,-1.00",
          "L 12.00,-1.00>12.00,1.00", "L 12.00,1.00>8.00,1.00", "L 0.00,0.00>8.00,0.00", "L 12.00,0.00>20.00,0.00",
          "S:S", "L 0.00,0.00>8.00,0.00", "L 12.00,0.00>20.00,0.00", "N", "L 0.00,4.00>20.00,4.00", "N"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zchainnode* p = pipeline({STEP_M, STEP_MO});
        if (c.stretch) {
            scan_step_insert(STEP_STRETCH, &p);
            pipeline_step_state(step_of(p, STEP_STRETCH))->stretch = zstretchstep{2, 1, 0.0254f};
        }
        std::vector<std::string> got = run(p, nullptr, c.placement);
        ASSERT_TRUE(msgcode_ok()) << code();
        EXPECT_EQ(got, c.want);
        pipeline_free(&p);
    }
}

// Under STRetch 2 1 an arc follows its ellipse; bridges are shared out one to
// a group of pieces, and a piece too short for a bridge gets none.
class StretchTest : public StageTest {
protected:
    zchainnode* stretch(float x, float y)
    {
        zchainnode* p = pipeline({STEP_STRETCH});
        pipeline_step_state(p)->stretch = zstretchstep{x, y, 0.0254f};
        return p;
    }
    static constexpr ztransform_tag kStretch{0, 0, 2, 0, 0, 1};
    // The farthest that sampled points of the arcs lie from the ellipse of
    // semi-axes 2r and r about the origin.
    float ellipse_error(float r) const
    {
        float worst = 0;
        for (const zitem* it : lines_out()) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            EXPECT_GT(g.radius, 0.0f);
            const double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
            for (int i = 0; i <= 100; ++i) {
                const double a = a0 + g.sweep * i / 100.0;
                const double x = g.centre.x + g.radius * std::cos(a), y = g.centre.y + g.radius * std::sin(a);
                // Distance to the ellipse, by the nearest of many ellipse points.
                double best = 1e30;
                for (int k = 0; k <= 4000; ++k) {
                    const double t = M_PI * k / 4000.0;
                    best = std::min(best, std::hypot(x - 2 * r * std::cos(t), y - r * std::sin(t)));
                }
                worst = std::max(worst, static_cast<float>(best));
            }
        }
        return worst;
    }
};

TEST_F(StretchTest, AHalfCircleFollowsTheEllipse)
{
    add(doc_->root, arc_item(100, 0, 0, 10, 0, static_cast<float>(M_PI)));
    zchainnode* p = stretch(2, 1);
    run(p, nullptr, kStretch);
    ASSERT_TRUE(msgcode_ok()) << code();
    std::vector<const zitem*> arcs = lines_out();
    ASSERT_GT(arcs.size(), 1u);
    EXPECT_LT(ellipse_error(10), 0.0254f);
    // The pieces join end to start from (20, 0) to (-20, 0).
    EXPECT_NEAR(item_as_line(arcs.front())->seg.start.x, 20.0f, 1e-3);
    EXPECT_NEAR(item_as_line(arcs.back())->seg.end.x, -20.0f, 1e-3);
    for (size_t i = 1; i < arcs.size(); ++i) {
        EXPECT_NEAR(item_as_line(arcs[i])->seg.start.x, item_as_line(arcs[i - 1])->seg.end.x, 1e-3);
        EXPECT_NEAR(item_as_line(arcs[i])->seg.start.y, item_as_line(arcs[i - 1])->seg.end.y, 1e-3);
    }
    pipeline_free(&p);
}

TEST_F(StretchTest, ToolHolesStayCirclesOnlyWhileABuildsToolTableSaysSo)
{
    // Kinds by rule type 140..169: 150 a round tool, 151 a zone.
    std::array<zruletool, 30> table{};
    table[150 - 140].kind = 2;
    table[151 - 140].kind = ruletool_zone;
    struct Case {
        int16_t type;
        bool in_force;
        bool one_circle;
    } cases[] = {{150, true, true}, {150, false, false}, {151, true, false}, {100, true, false}};
    int line = 100;
    for (const Case& c : cases) {
        const std::string name = "S" + std::to_string(line);
        zitemtree* s = add_section(doc_->root, line, name.c_str());
        line += 100;
        add(s, arc_item(10, 0, 0, 5, 0, static_cast<float>(2 * M_PI), c.type));
        stretch_tool_table = c.in_force ? table.data() : nullptr;
        zchainnode* p = stretch(2, 1);
        run(p, s, kStretch);
        stretch_tool_table = nullptr;
        ASSERT_TRUE(msgcode_ok()) << code();
        std::vector<const zitem*> arcs = lines_out();
        if (c.one_circle) {
            EXPECT_EQ(arcs.size(), 1u) << c.type;
            if (arcs.size() == 1u) {
                const zgeomline_tag& g = item_as_line(arcs[0])->seg;
                EXPECT_EQ(g.end.x, g.start.x);
                EXPECT_NEAR(g.start.y, -5.0f, 1e-4);
                EXPECT_NEAR(g.end.y, -5.0f, 1e-4);
            }
        } else {
            EXPECT_GT(arcs.size(), 1u) << c.type << " " << c.in_force;
        }
        pipeline_free(&p);
    }
}

TEST_F(StretchTest, BridgesGoOneToAGroupAndShortPiecesTakeNone)
{
    // A radius at which the half ellipse needs five pieces.
    float radius = 0;
    for (float r = 1; r < 200 && radius == 0; r += 0.5f) {
        float step = 0;
        int n = 0;
        ellipse_arc_steps(r, static_cast<float>(M_PI), 2, 1, 0.0254f, &step, &n);
        if (n == 5) radius = r;
    }
    ASSERT_GT(radius, 0.0f);
    struct Case {
        float radius;
        float factor;
        std::vector<bool> bridged;
    } cases[] = {
        {radius, 2, {false, true, false, false, true, false}},
        // Two pieces of about 0.01, each to carry a bridge but too short for one.
        {0.001f, 10, {false, false}},
    };
    for (const Case& c : cases) {
        zitem* arc = arc_item(100, 0, 0, c.radius, 0, static_cast<float>(M_PI));
        zbridgework w{};
        w.kind = 1;
        w.count = 2;
        w.width = 1.0f;
        item_bridge_pattern_set(&w, arc);
        zitemtree* s = add_section(doc_->root, c.radius > 1 ? 100 : 200, c.radius > 1 ? "A" : "B");
        add(s, arc);
        zchainnode* p = stretch(c.factor, 1);
        run(p, s, ztransform_tag{0, 0, c.factor, 0, 0, 1});
        ASSERT_TRUE(msgcode_ok()) << code();
        std::vector<bool> got;
        for (const zitem* it : lines_out()) {
            zbridgework b{};
            bridge_pattern_of_item(it, &b);
            got.push_back(b.kind != 0);
            if (b.kind == 0) continue;
            EXPECT_EQ(b.count, 1);
            EXPECT_GT(b.width, 0.0f);
            EXPECT_LE(b.width, 0.8f * item_as_line(it)->seg.length - 0.01f + 1e-6f);
        }
        EXPECT_EQ(got, c.bridged) << c.radius;
        pipeline_free(&p);
    }
}

TEST_F(StretchTest, KindsAStretchCannotKeepAreDropped)
{
    add_line(doc_->root, 100, 0, 0, 3, 4);
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    arrow->line = 200;
    add(doc_->root, arrow);
    add(doc_->root, mask(300, 0, 0, 1, 0, 2, 2));
    zchainnode* p = stretch(2, 1);
    std::vector<std::string> got = run(p, nullptr, kStretch);
    EXPECT_EQ(got, (std::vector<std::string>{"S:", "L 0.00,0.00>6.00,4.00", "K10", "N"}));
    ASSERT_FALSE(lines_out().empty());
    EXPECT_NEAR(item_as_line(lines_out()[0])->seg.length, std::hypot(6.0f, 4.0f), 1e-4);
    pipeline_free(&p);
}

class ActualTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        doc_->in_use = 1;
        define(1, 41, {{"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
                       {"RUN", "3"}, {"LAND", "2"}, {"WIDTH", "2"}, {"BURNTP", "2"}, {"BLEND", "0"}});
    }
    void define(int i, int code, const std::vector<std::pair<std::string, std::string>>& members)
    {
        char name[64];
        var_define(doc_, "TYPES.");
        std::snprintf(name, sizeof name, "TYPES.TP%d.", i);
        var_define(doc_, name);
        auto all = members;
        all.insert(all.begin(), {"TCODE", std::to_string(code)});
        for (const auto& m : all) {
            std::snprintf(name, sizeof name, "TYPES.TP%d.%s", i, m.first.c_str());
            var_define(doc_, name);
            if (m.first.back() == '$') var_set_string(doc_, name, m.second.c_str());
            else var_set_real(doc_, name, std::stof(m.second));
        }
        var_define(doc_, "TYPES.NTYPE");
        var_set_real(doc_, "TYPES.NTYPE", static_cast<float>(i));
        msgcode_clear();
    }
};

TEST_F(ActualTest, AZipperComesOutAsItsActualLines)
{
    add(doc_->root, line_item(100, 0, 0, 100, 0, 41));
    add_line(doc_->root, 200, 0, 20, 10, 20);
    zchainnode* p = pipeline({STAGE_ACTUAL});
    std::vector<std::string> got = run(p);
    ASSERT_TRUE(msgcode_ok()) << code();
    std::vector<const zitem*> lines = lines_out();
    ASSERT_GT(lines.size(), 10u);
    int legs = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->type, 1);
        if (std::fabs(item_as_line(lines[i])->seg.start.y - 2) < 1e-3) ++legs;
    }
    EXPECT_EQ(legs, 10);
    EXPECT_NEAR(item_as_line(lines[lines.size() - 2])->seg.end.x, 100.0f, 1e-3);
    // The plain line after it passes unchanged.
    EXPECT_EQ(describe(lines.back()), "L 0.00,20.00>10.00,20.00");
    EXPECT_EQ(got.front(), "S:");
    EXPECT_EQ(got.back(), "N");
    pipeline_free(&p);
}

// A code left by a stage ends the pull; every stage's record is released
// with the scan (the leak check of the sanitizer build watches it).
TEST_F(StageTest, ACodeEndsThePullAndReleasesEveryRecord)
{
    square(doc_->root, 0, 0, 10);
    zitemtree* s = add_section(doc_->root, 500, "S");
    add(s, mask(100, 5, 0, 1, 0, 2, 2));
    add_line(s, 200, 0, 0, 10, 0);
    itemref_init(doc_, doc_->root, &doc_->pos2);
    zchainnode* p = pipeline({STEP_M, STEP_OFFSET, STAGE_INSIDE});
    pipeline_offset_set(p, 1.0f);
    run(p);
    EXPECT_EQ(code(), "UILDAT");
    msgcode_clear();
    for (zchainnode* n = p; n; n = n->next) EXPECT_EQ(n->stage, nullptr);
    pipeline_free(&p);
}
