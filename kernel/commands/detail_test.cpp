// Tests of the detail view geometry: the enlarged box, the outlines of every
// shape (closed, counter-clockwise, of the line type, circles on their
// radius), the line types of the OPTional setting and the label place.

#include "kernel/commands/detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/core/item.h"

namespace {

// Double precision for the shoelace sum in closed_area and the radius checks.
struct Pt {
    double x, y;
};

// Points along the chain (ends and, for beziers, quarter parameters).
std::vector<Pt> chain_points(const zitem* chain)
{
    // An item adds its start but not its end, since in a closed chain the end is the next item's
    // start and would count twice. Four quarter curves so give 16 points, four lines give 4.
    std::vector<Pt> out;
    for (const zitem* it = chain; it; it = it->link) {
        if (it->kind == TBEZIER) {
            const zbezier* b = item_as_bezier(it);
            // The cubic Bernstein weights u³, 3u²t, 3ut², t³ are written out below; t = 1 is left
            // out because the following curve supplies that point.
            for (double t : {0.0, 0.25, 0.5, 0.75}) {
                const double u = 1 - t;
                out.push_back({u * u * u * b->start.x + 3 * u * u * t * b->control1.x + 3 * u * t * t * b->control2.x +
                                   t * t * t * b->end.x,
                               u * u * u * b->start.y + 3 * u * u * t * b->control1.y + 3 * u * t * t * b->control2.y +
                                   t * t * t * b->end.y});
            }
        } else {
            const zgeomline_tag& s = item_as_line(it)->seg;
            out.push_back({s.start.x, s.start.y});
        }
    }
    return out;
}

// Closed, joined end to start, every item of the type; the signed area.
double closed_area(const zitem* chain, int16_t type)
{
    // first keeps the start of the chain for the closing check, last the end of the previous item.
    // Both stay zero for an empty chain, which then passes with area 0, so the caller has to rule
    // out null first.
    zcoord_tag first{}, last{};
    bool any = false;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag a, b;
        if (it->kind == TBEZIER) {
            a = item_as_bezier(it)->start;
            b = item_as_bezier(it)->end;
            EXPECT_EQ(item_as_bezier(it)->type, type);
        } else {
            a = item_as_line(it)->seg.start;
            b = item_as_line(it)->seg.end;
            EXPECT_EQ(item_as_line(it)->type, type);
        }
        // From the second item on, the start must meet the end of the item before it; the first
        // item has nothing to meet and only sets first.
        if (any) {
            EXPECT_FLOAT_EQ(a.x, last.x);
            EXPECT_FLOAT_EQ(a.y, last.y);
        } else {
            first = a;
        }
        last = b;
        any = true;
    }
    // The last end must return to the first start, otherwise the polygon area below would include
    // a side that is not in the chain.
    EXPECT_FLOAT_EQ(first.x, last.x);
    EXPECT_FLOAT_EQ(first.y, last.y);
    // Shoelace sum over the sampled points, the index wrapping from the last point back to the
    // first. Half of it is the area, positive for counter-clockwise order, so comparing it with a
    // positive expected area also checks the direction.
    const std::vector<Pt> p = chain_points(chain);
    double area = 0;
    for (size_t i = 0; i < p.size(); ++i)
        area += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
    return area / 2;
}

// Window 0 0 20 10 shown at 100 50 three times as large.
const zcoord_tag W1{0, 0}, W2{20, 10}, POS{100, 50};

// Half the scaled size is 20 * 3 / 2 = 30 by 10 * 3 / 2 = 15, which about (100, 50) gives 70 to
// 130 and 35 to 65. The window's own place does not enter the result.
TEST(DetailGeometry, BoxIsTheWindowScaledAboutThePosition)
{
    zcoord_tag d1, d2;
    detail_box(W1, W2, POS, 3, &d1, &d2);
    EXPECT_FLOAT_EQ(d1.x, 70);
    EXPECT_FLOAT_EQ(d1.y, 35);
    EXPECT_FLOAT_EQ(d2.x, 130);
    EXPECT_FLOAT_EQ(d2.y, 65);
}

TEST(DetailGeometry, OutlinesOfEachShape)
{
    zcoord_tag d1, d2;
    detail_box(W1, W2, POS, 3, &d1, &d2);
    struct Case {
        float x1, y1, x2, y2;
        int shape;
        double cx, cy, rx, ry;  // circle or ellipse; rx 0 for straight outlines
        double area;
        int items;
    };
    const double pi = std::acos(-1.0);
    // The quarter of width plus height is (20 + 10) / 4 = 7.5 for the window and (60 + 30) / 4 =
    // 22.5 for the detail box, hence the radii of shape 1. The ellipse of shape 2 takes the half
    // sides 10 and 5 instead.
    const Case cases[] = {
        {W1.x, W1.y, W2.x, W2.y, 1, 10, 5, 7.5, 7.5, pi * 7.5 * 7.5, 4},
        {d1.x, d1.y, d2.x, d2.y, 1, 100, 50, 22.5, 22.5, pi * 22.5 * 22.5, 4},
        {W1.x, W1.y, W2.x, W2.y, 2, 10, 5, 10, 5, pi * 10 * 5, 4},
        {d1.x, d1.y, d2.x, d2.y, 4, 0, 0, 0, 0, 60.0 * 30, 4},
        {W1.x, W1.y, W2.x, W2.y, 3, 0, 0, 0, 0, 15.0 * 15, 4},  // the square of half-side 7.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        zitem* chain = detail_outline(c.x1, c.y1, c.x2, c.y2, c.shape, 14);
        ASSERT_NE(chain, nullptr);
        int n = 0;
        for (zitem* it = chain; it; it = it->link)
            ++n;
        // For n even points on a circle the polygon holds n / 2 * sin(2 pi / n) / pi of the area:
        // 8 * sin(22.5 degrees) / pi = 0.9745 for 16 points. Straight outlines are compared with
        // their full area.
        EXPECT_EQ(n, c.items);
        // Curves are sampled at 16 points: their polygon holds some 97.5% of the area.
        EXPECT_NEAR(closed_area(chain, 14), c.rx > 0 ? c.area * 0.9745 : c.area, c.area * 1e-3);
        if (c.rx > 0) {
            for (const Pt& p : chain_points(chain)) {
                // Dividing by the radii maps circle and ellipse alike onto the unit circle. The
                // tolerance has to allow for a cubic quarter being only close to a true arc, off
                // by up to about 0.03%.
                const double u = (p.x - c.cx) / c.rx, v = (p.y - c.cy) / c.ry;
                EXPECT_NEAR(std::sqrt(u * u + v * v), 1.0, 5e-4);
            }
        } else if (c.shape == 4) {
            EXPECT_FLOAT_EQ(item_as_line(chain)->seg.start.x, 70);  // from the lower-left corner
            EXPECT_FLOAT_EQ(item_as_line(chain)->seg.start.y, 35);
        } else {
            // The square about the window centre (10, 5) starts at its lower-left corner: 10 - 7.5
            // = 2.5 and 5 - 7.5 = -2.5, so it reaches below the window.
            EXPECT_FLOAT_EQ(item_as_line(chain)->seg.start.x, 2.5);
            EXPECT_FLOAT_EQ(item_as_line(chain)->seg.start.y, -2.5);
        }
        itemlist_free(&chain);
    }
}

TEST(DetailGeometry, LineTypesAndLabelPlace)
{
    // Each row is option, window type, detail type. 0 and 7 stand for the values outside 1 to 3,
    // which share one result.
    const int expected[][3] = {{1, 0, 0}, {2, 14, 99}, {3, 0, 99}, {0, 14, 14}, {7, 14, 14}};
    for (const auto& e : expected) {
        // -1 is no expected type, so an output left unset shows up as a failure.
        int16_t w = -1, d = -1;
        detail_line_types(e[0], &w, &d);
        EXPECT_EQ(w, e[1]) << e[0];
        EXPECT_EQ(d, e[2]) << e[0];
    }
    // The box ends at y = 35 and a quarter of the size is 2.5 / 4 = 0.625, giving 35.625. The
    // circle of radius 22.5 ends at 27.5, giving 28.125.
    const zcoord_tag under_box = detail_label_position(W1, W2, POS, 3, 4, 2.5f);
    EXPECT_FLOAT_EQ(under_box.x, 100);
    EXPECT_FLOAT_EQ(under_box.y, 35.625f);
    const zcoord_tag under_circle = detail_label_position(W1, W2, POS, 3, 1, 2.5f);
    EXPECT_FLOAT_EQ(under_circle.x, 100);
    EXPECT_FLOAT_EQ(under_circle.y, 28.125f);
}

}  // namespace

// ---- The DETAIL command on a small design

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"

namespace {

// Runs whole DETAIL commands on the fixture's document and looks at the sections they leave. run
// yields the error code, or an empty string on success.
class DetailCmdTest : public EditCmdTest {
protected:
    zitemtree* sub(zitemtree* parent, const char* name)
    {
        std::vector<zitemtree*> v;
        section_entries(parent, true, &v);
        // The name must be followed by a blank, so that "D" does not match a longer name such as
        // "DET50". The first match wins, and null means that there is no such sub-section.
        for (zitemtree* e : v)
            if (e->header && std::string(e->header->name, 10).rfind(name, 0) == 0 &&
                e->header->name[std::strlen(name)] == ' ')
                return e;
        return nullptr;
    }
    static std::string text_of(const zitem* it)
    {
        // The command refuses texts of 4,096 bytes or more, so a label it made fits this buffer.
        // The string is built from the returned length, not from a terminator.
        char buf[4096];
        int16_t len = 0;
        textblk_get(item_as_text(it)->text, buf, &len);
        return std::string(buf, len);
    }
    const char* base_ = "DETAIL WINdow 0 0 20 10 POSition 100 50 SCAle 3 ITEMREF (:,50)";
    std::string with(const char* extra) { return std::string(base_) + " " + extra; }
};

TEST_F(DetailCmdTest, ANewDetailNeedsItsSettingsAndSaneValues)
{
    // The first four commands each lack one needed setting, the last two have them all but one
    // value out of range.
    const struct {
        const char* cmd;
        const char* code;
    } cases[] = {
        {"DETAIL POSition 100 50 SCAle 3 ITEMREF (:,50)", "UIDMIS"},
        {"DETAIL WINdow 0 0 20 10 SCAle 3 ITEMREF (:,50)", "UIDMIS"},
        {"DETAIL WINdow 0 0 20 10 POSition 100 50 ITEMREF (:,50)", "UIDMIS"},
        {"DETAIL WINdow 0 0 20 10 POSition 100 50 SCAle 3", "UIDMIS"},
        {"DETAIL WINdow 0 0 20 10 POSition 100 50 SCAle 3 ITEMREF (:,50) SIZe 0.004", "UICZER"},
        {"DETAIL WINdow 0 0 20 10 POSition 100 50 SCAle 0 ITEMREF (:,50)", "UIDVAL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        // A refused command must not leave a half-made section behind.
        EXPECT_EQ(section_find_line(doc_->root, 5000), nullptr) << c.cmd;
    }
    const std::string longtext = with(("TEXt \"" + std::string(4100, 'x') + "\"").c_str());
    EXPECT_EQ(run(longtext.c_str()), "UITBUF");
    EXPECT_EQ(section_find_line(doc_->root, 5000), nullptr);
}

TEST_F(DetailCmdTest, BoxShapeCopiesTheWindowScaledOntoThePosition)
{
    // Only the part from x = 0 to 10 lies in the window; it lands on 100 + 3 * (0 - 10) = 70 to
    // 100.
    put_line(100, -10, 5, 10, 5);   // half inside the window
    put_line(200, 30, 30, 40, 30);  // outside
    put_text(300, 5, 2);            // inside
    ASSERT_EQ(run(with("SHAPE 4").c_str()), "");
    zitemtree* det = section_find_line(doc_->root, 5000);
    ASSERT_NE(det, nullptr);
    ASSERT_NE(det->header, nullptr);
    EXPECT_EQ(det->header->sclass, 905);
    EXPECT_EQ(std::string(det->header->name, 5), "DET50");
    zitemtree* c = sub(det, "C");
    zitemtree* d = sub(det, "D");
    zitemtree* l = sub(det, "L");
    zitemtree* a = sub(det, "A");
    ASSERT_TRUE(c && d && l && a);
    EXPECT_EQ(c->first, 100);
    EXPECT_EQ(d->first, 800);
    EXPECT_EQ(l->first, 300);
    EXPECT_EQ(a->first, 400);
    EXPECT_EQ(sub(det, "T"), nullptr);   // no text, no label
    EXPECT_NEAR(c->extent.xmin, 0, 1e-4);
    EXPECT_NEAR(c->extent.xmax, 20, 1e-4);
    EXPECT_NEAR(d->extent.xmin, 70, 1e-4);
    EXPECT_NEAR(d->extent.ymin, 35, 1e-4);
    EXPECT_NEAR(d->extent.xmax, 130, 1e-4);
    EXPECT_NEAR(d->extent.ymax, 65, 1e-4);
    std::vector<zitem*> copied = items_of(l);
    ASSERT_EQ(copied.size(), 2u);
    // The line cut at x = 0 and scaled by 3 about (10, 5) onto (100, 50).
    const zitem* line = copied[0]->kind == TLINE ? copied[0] : copied[1];
    const zitem* text = copied[0]->kind == TLINE ? copied[1] : copied[0];
    EXPECT_NEAR(std::min(seg(line).start.x, seg(line).end.x), 70, 1e-3);
    EXPECT_NEAR(std::max(seg(line).start.x, seg(line).end.x), 100, 1e-3);
    EXPECT_NEAR(seg(line).start.y, 50, 1e-3);
    EXPECT_EQ(text->kind, TPLOTTEXT);
    EXPECT_NEAR(item_as_text(text)->pos.x, 100 + 3 * (5 - 10), 1e-3);
    // The design itself is untouched.
    EXPECT_NEAR(seg(at(100)).start.x, -10, 1e-6);
}

TEST_F(DetailCmdTest, CircleOutlinesAndLabelPlaces)
{
    ASSERT_EQ(run(with("SHAPE 1 OPTional 2 TEXt \"A1\" SIZe 2.5").c_str()), "");
    zitemtree* det = section_find_line(doc_->root, 5000);
    ASSERT_NE(det, nullptr);
    zitemtree* c = sub(det, "C");
    zitemtree* d = sub(det, "D");
    ASSERT_TRUE(c && d);
    EXPECT_EQ(items_of(c)[0]->type, 14);
    EXPECT_EQ(items_of(d)[0]->type, 99);
    // Radius 7.5 about the window centre, 22.5 about the position.
    EXPECT_NEAR(item_as_bezier(items_of(c)[0])->start.x - 10, 7.5, 1e-4);
    EXPECT_NEAR(item_as_bezier(items_of(d)[0])->start.x - 100, 22.5, 1e-4);
    zitemtree* t = sub(det, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->first, 500);
    EXPECT_EQ(t->header->sclass, 1000);
    const zitem* label = items_of(t)[0];
    EXPECT_EQ(text_of(label), "A1");
    EXPECT_NEAR(item_as_text(label)->pos.x, 100, 1e-4);
    EXPECT_NEAR(item_as_text(label)->pos.y, 28.125, 1e-4);
    EXPECT_NEAR(item_as_text(label)->size, 2.5, 1e-6);

    ASSERT_EQ(run("DETAIL WINdow 0 0 20 10 POSition 100 50 SCAle 3 ITEMREF (:,60) SHAPE 4 TEXt \"B\" SIZe 2.5"), "");
    zitemtree* box = section_find_line(doc_->root, 6000);
    ASSERT_NE(box, nullptr);
    const zitem* l2 = items_of(sub(box, "T"))[0];
    EXPECT_NEAR(item_as_text(l2)->pos.y, 35.625, 1e-4);
    EXPECT_EQ(items_of(sub(box, "C"))[0]->type, 14);   // OPTional 0: both 14
    EXPECT_EQ(items_of(sub(box, "D"))[0]->type, 14);
}

TEST_F(DetailCmdTest, RebuildWithANewScaleKeepsTheRestAndScalesTheNotes)
{
    ASSERT_EQ(run(with("SHAPE 4 OPTional 3 TEXt \"A\" SIZe 2.5").c_str()), "");
    zitemtree* det = section_find_line(doc_->root, 5000);
    ASSERT_NE(det, nullptr);
    // A note drawn by hand in the annotation section, at the old scale of 3, to be followed
    // through the rebuild.
    put_line(100, 110, 50, 130, 50, sub(det, "A"));
    ASSERT_EQ(run("DETAIL (:,50) SCAle 2"), "");
    // The detail is rebuilt in place, so det stays good, but its sub-sections are looked up again
    // because the section was emptied and refilled.
    ASSERT_EQ(section_find_line(doc_->root, 5000), det);
    zitemtree* c = sub(det, "C");
    zitemtree* d = sub(det, "D");
    zitemtree* a = sub(det, "A");
    ASSERT_TRUE(c && d && a && sub(det, "T"));
    EXPECT_NEAR(c->extent.xmax, 20, 1e-4);
    EXPECT_NEAR(d->extent.xmin, 80, 1e-4);   // 100 - 20 * 2 / 2
    EXPECT_NEAR(d->extent.ymax, 60, 1e-4);
    EXPECT_EQ(items_of(c)[0]->type, 0);      // OPTional 3 kept
    EXPECT_EQ(items_of(d)[0]->type, 99);
    EXPECT_EQ(text_of(items_of(sub(det, "T"))[0]), "A");
    std::vector<zitem*> notes = items_of(a);
    ASSERT_EQ(notes.size(), 1u);
    // Notes move about the position by new scale over old: 110 goes to 106.67 and 130 to 120.
    EXPECT_NEAR(seg(notes[0]).start.x, 100 + (110 - 100) * 2.0 / 3.0, 1e-3);
    EXPECT_NEAR(seg(notes[0]).end.x, 100 + (130 - 100) * 2.0 / 3.0, 1e-3);

    // A new window drops the notes.
    ASSERT_EQ(run("DETAIL (:,50) WINdow 0 0 10 10"), "");
    a = sub(det, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(items_of(a).empty());
    // The scale of 2 from the previous command still applies: 100 - 10 * 2 / 2 = 90.
    EXPECT_NEAR(sub(det, "D")->extent.xmin, 90, 1e-4);
}

}  // namespace
