// Fill and stroke commands run as command lines on small designs.

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/commands/fill_stroke.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"

namespace {

class FillStrokeTest : public EditCmdTest {
protected:
    // A closed square of four lines at lines first..first+300 of section.
    void square(zitemtree* section, int first, float x, float y, float side)
    {
        // The sides run head to tail and the last one ends where the first began, which gives the
        // fill commands a closed contour.
        put_line(first, x, y, x + side, y, section);
        put_line(first + 100, x + side, y, x + side, y + side, section);
        put_line(first + 200, x + side, y + side, x, y + side, section);
        put_line(first + 300, x, y + side, x, y, section);
    }
    zitemtree* graphic(int line, const char* name, int cls, int code, zitemtree* parent = nullptr)
    {
        zitemtree* n = put_section(line, name, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        n->header->stroke = static_cast<int16_t>(code);
        return n;
    }
    static zitemtree* child(zitemtree* section, int line) { return section_find_line(section, line); }
    static std::string name_of(const zitemtree* n)
    {
        // The name is a blank-padded field of ten characters. In an all-blank name
        // find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
        std::string s(n->header->name, 10);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

TEST_F(FillStrokeTest, GfillNeedsItemrefAndAClosedShape)
{
    square(nullptr, 100, 0, 0, 10);
    EXPECT_EQ(run("GFILL (:,1)..(:,4)"), "UIDMIS");
    // This line from (20,0) to (30,0) touches nothing else, so no contour can close through it.
    put_line(500, 20, 0, 30, 0);
    EXPECT_EQ(run("GFILL (:,5) ITEMREF (:,10)"), "UFKEND");
    EXPECT_EQ(child(doc_->root, 1000), nullptr);
}

TEST_F(FillStrokeTest, GfillWritesAFilledSectionPerShape)
{
    square(nullptr, 100, 0, 0, 10);
    ASSERT_EQ(run("GFILL (:,1)..(:,4) ITEMREF (:,10)"), "");
    zitemtree* fill = child(doc_->root, 1000);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(name_of(fill), "FILL10");
    // The test does not assume the shape's line number but takes the first line in use from 1
    // upwards.
    zitemtree* shape = section_find_line(fill, line_find_from(fill, 1));
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->header, nullptr);
    EXPECT_EQ(shape->header->stroke, 10);
    EXPECT_EQ(shape->header->sclass, 1000);
    std::vector<zitem*> items = items_of(shape);
    ASSERT_EQ(items.size(), 4u);
    for (zitem* it : items)
        EXPECT_EQ(it->type, 14);
}

TEST_F(FillStrokeTest, FillpanelFillsThePanelAroundThePoint)
{
    // Two panels side by side; a small square of lines inside the right one.
    put_line(100, 0, 0, 20, 0);
    put_line(200, 20, 0, 20, 10);
    put_line(300, 20, 10, 0, 10);
    put_line(400, 0, 10, 0, 0);
    // The divider at x = 10 splits the 20 by 10 frame into two panels of 10 by 10.
    put(line_item(500, 10, 0, 10, 10, 2));
    square(nullptr, 600, 14, 4, 2);
    // The point (12,2) lies in the right panel, below and left of the small square that spans 14
    // to 16 by 4 to 6.
    ASSERT_EQ(run("FILLPANEL 12 2 ITEMREF (:,20)"), "");
    zitemtree* fp = child(doc_->root, 2000);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(name_of(fp), "FP20");
    std::vector<zitemtree*> shapes;
    for (int16_t l = line_find_from(fp, 1); l < LINE_NONE_AFTER; l = line_next(fp, l))
        shapes.push_back(child(fp, l));
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes[0]->header->stroke, 10);
    // The outline and its hole: the right panel's four sides and the square.
    zitem* all = section_curve_list(fp);
    float length = 0;
    // Bridges (type 99) join the hole to its outline.
    for (zitem* it = all; it; it = it->link)
        if (it->type != 99)
            length += item_length(it);
    itemlist_free(&all);
    // The right panel has a perimeter of 4 x 10 = 40 and the hole 4 x 2 = 8. A hole left out, or
    // the left panel taken in, would change the sum.
    EXPECT_NEAR(length, 40.0f + 8.0f, 0.01f);
    EXPECT_EQ(run("FILLPANEL 50 50 ITEMREF (:,30)"), "UINPTH");
    EXPECT_EQ(run("FILLPANEL"), "UIDMIS");
}

TEST_F(FillStrokeTest, GstrokeOfPlainLinesAndOfAFilledGroup)
{
    square(nullptr, 100, 0, 0, 10);
    ASSERT_EQ(run("GSTROKE (:,1)..(:,4) ITEMREF (:,10) STROKE 2"), "");
    zitemtree* st = child(doc_->root, 1000);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(name_of(st), "ST10");
    zitemtree* s1 = child(st, 100);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(name_of(s1), "S1");
    EXPECT_EQ(s1->header->stroke, 2);
    // No SWIDTH was given, so the default width applies.
    EXPECT_FLOAT_EQ(s1->header->stroke_width, STROKE_WIDTH_DEFAULT);
    EXPECT_EQ(items_of(s1).size(), 4u);

    // A filled coloured group: S1 of code k + 10 holding P1 (code 20, the fill colour).
    zitemtree* g = graphic(2000, "G1", 1005, 10);
    square(g, 100, 30, 0, 5);
    // Stroke 3 on a group that is already filled gives 3 + 10 = 13, and the group's colour class
    // 1005 goes to the inner P1.
    ASSERT_EQ(run("GSTROKE (:,20) ITEMREF (:,30) STROKE 3 SWIDTH 1"), "");
    zitemtree* st2 = child(doc_->root, 3000);
    ASSERT_NE(st2, nullptr);
    zitemtree* s = child(st2, 100);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(name_of(s), "S1");
    EXPECT_EQ(s->header->stroke, 13);
    EXPECT_FLOAT_EQ(s->header->stroke_width, 1.0f);
    zitemtree* p1 = child(s, 100);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(name_of(p1), "P1");
    EXPECT_EQ(p1->header->stroke, 20);
    EXPECT_EQ(p1->header->sclass, 1005);
    EXPECT_EQ(items_of(p1).size(), 4u);
}

TEST_F(FillStrokeTest, GstrokeOfNothingWarns)
{
    put_section(100, "EMPTY");
    // The warning counts as success for the caller: no section is made.
    EXPECT_EQ(run("GSTROKE (:,1) ITEMREF (:,10)"), "");
    EXPECT_EQ(child(doc_->root, 1000), nullptr);
}

TEST_F(FillStrokeTest, StrokeChangesTheStrokeCode)
{
    struct Case {
        int before;
        const char* option;
        int after;
        bool wrapped;
    };
    // STROKE 10 adds a fill to a code (3 to 13), STROKE -10 takes it off (13 to 3), and a code
    // below 10 replaces only the stroke part, so 13 with 5 gives 15.
    const Case cases[] = {
        {3, "STROKE 10", 13, true},
        {13, "STROKE -10", 3, false},
        {13, "STROKE 5", 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        section_delete_line(doc_->root, 100);
        zitemtree* g = graphic(100, "A", 1002, c.before);
        square(g, 100, 0, 0, 10);
        std::string cmd = std::string("STROKE ") + c.option;
        ASSERT_EQ(run(cmd.c_str()), "");
        EXPECT_EQ(g->header->stroke, c.after);
        zitemtree* first = child(g, 100);
        ASSERT_NE(first, nullptr);
        // A header marks the first child as a section, so the square has been wrapped in P1;
        // without one it is still a plain line.
        EXPECT_EQ(first->header != nullptr, c.wrapped);
        if (c.wrapped) {
            EXPECT_EQ(name_of(first), "P1");
            EXPECT_EQ(first->header->stroke, 20);
            EXPECT_EQ(items_of(first).size(), 4u);
        }
    }
}

TEST_F(FillStrokeTest, StrokeChangesEveryGraphicSectionWhenNoneIsStroked)
{
    zitemtree* a = graphic(100, "A", 1002, 0);
    zitemtree* b = graphic(200, "B", 1003, 0);
    ASSERT_EQ(run("STROKE SWIDTH 2"), "");
    EXPECT_FLOAT_EQ(a->header->stroke_width, 2.0f);
    EXPECT_FLOAT_EQ(b->header->stroke_width, 2.0f);
}

TEST_F(FillStrokeTest, StrokeVariableReportsTheFirstStrokedSection)
{
    // Code 10 is a fill without a stroke, so this section is passed over although it comes first.
    graphic(100, "F", 1004, 10);
    zitemtree* s = graphic(200, "S", 1007, 13);
    s->header->stroke_width = 0.75f;
    ASSERT_EQ(run("STROKE VARiable C K W"), "");
    // The start value -1 matches no expected result, so a variable that was not written shows up.
    float c = -1, k = -1, w = -1;
    EXPECT_TRUE(var_get_real(doc_, "C", &c));
    EXPECT_TRUE(var_get_real(doc_, "K", &k));
    EXPECT_TRUE(var_get_real(doc_, "W", &w));
    // Colour and stroke are reported without their offsets: 1007 - 1000 = 7 and 13 - 10 = 3.
    EXPECT_EQ(c, 7.0f);
    EXPECT_EQ(k, 3.0f);
    EXPECT_FLOAT_EQ(w, 0.75f);
    EXPECT_EQ(s->header->stroke, 13);
}

TEST_F(FillStrokeTest, ChstrokeAloneRemovesTheStrokeAndKeepsTheFill)
{
    zitemtree* s = graphic(100, "S1", 1004, 13);
    s->header->stroke_width = 0.5f;
    zitemtree* p = graphic(100, "P1", 1006, 20, s);
    p->header->stroke_width = 0.5f;
    square(p, 100, 0, 0, 10);
    // With no option the outer section loses its class and code, and the inner one goes from 20 to
    // 10, which makes it a fill that stands by itself.
    ASSERT_EQ(run("CHSTROKE (:,1)"), "");
    EXPECT_EQ(s->header->sclass, 0);
    EXPECT_EQ(s->header->stroke, 0);
    EXPECT_EQ(p->header->stroke, 10);
    EXPECT_FLOAT_EQ(p->header->stroke_width, 0.0f);

    zitemtree* t = graphic(200, "S2", 1004, 3);
    ASSERT_EQ(run("CHSTROKE (:,2) STROKE 2 SWIDTH 1.5"), "");
    EXPECT_EQ(t->header->stroke, 2);
    EXPECT_FLOAT_EQ(t->header->stroke_width, 1.5f);
}

TEST_F(FillStrokeTest, ChfillRemovesTheFill)
{
    zitemtree* f = graphic(100, "F", 1004, 10);
    zitemtree* s = graphic(200, "S", 1003, 12);
    zitemtree* p = graphic(100, "P1", 1006, 20, s);
    // The plain fill keeps only the class 1000. In the stroked section the inner P1 takes over the
    // stroke: class 1003 from its parent and code 12 - 10 = 2.
    ASSERT_EQ(run("CHFILL (:,1)..(:,2)"), "");
    EXPECT_EQ(f->header->sclass, 1000);
    EXPECT_EQ(f->header->stroke, 0);
    EXPECT_EQ(s->header->sclass, 0);
    EXPECT_EQ(s->header->stroke, 0);
    EXPECT_EQ(p->header->sclass, 1003);
    EXPECT_EQ(p->header->stroke, 2);
}

TEST_F(FillStrokeTest, SendbackMovesTheEntryToTheHeadOfTheArtwork)
{
    zitemtree* src = put_section(100, "SRC");
    put_line(500, 0, 0, 1, 0, src);
    zitemtree* x1 = put_section(15000, "X1");
    put_line(100, 0, 0, 2, 0, x1);
    ASSERT_EQ(run("SENDBACK (:SRC,5)"), "");
    EXPECT_EQ(child(src, 500), nullptr);
    ASSERT_NE(child(x1, 100), nullptr);
    EXPECT_FLOAT_EQ(seg(child(x1, 100)->item).end.x, 1.0f);
    ASSERT_NE(child(x1, 200), nullptr);
    EXPECT_FLOAT_EQ(seg(child(x1, 200)->item).end.x, 2.0f);
    // The entry has left SRC, so the same reference no longer finds a line.
    EXPECT_EQ(run("SENDBACK (:SRC,5)"), "UILNEX");
}

TEST_F(FillStrokeTest, SendbackCarriesTheLastEntryOfAFullSectionOn)
{
    zitemtree* src = put_section(100, "SRC");
    put_line(500, 0, 0, 1, 0, src);
    zitemtree* x1 = put_section(15000, "X1");
    put_line(100, 0, 0, 2, 0, x1);
    put_line(29600, 0, 0, 3, 0, x1);
    zitemtree* x2 = put_section(16000, "X2");
    put_line(100, 0, 0, 4, 0, x2);
    ASSERT_EQ(run("SENDBACK (:SRC,5)"), "");
    EXPECT_EQ(child(x1, 29600), nullptr);
    ASSERT_NE(child(x2, 100), nullptr);
    EXPECT_FLOAT_EQ(seg(child(x2, 100)->item).end.x, 3.0f);
    EXPECT_FLOAT_EQ(seg(child(x2, 200)->item).end.x, 4.0f);
}

TEST_F(FillStrokeTest, SendbackWithNoRoomChangesNothing)
{
    zitemtree* src = put_section(100, "SRC");
    put_line(500, 0, 0, 1, 0, src);
    zitemtree* x1 = put_section(15000, "X1");
    put_line(29600, 0, 0, 3, 0, x1);
    // X1 is full to its last line and no section follows it, so the move is refused before
    // anything is taken out of SRC.
    EXPECT_EQ(run("SENDBACK (:SRC,5)"), "UILSPA");
    EXPECT_NE(child(src, 500), nullptr);
    EXPECT_NE(child(x1, 29600), nullptr);
}

}  // namespace
