// Leader labels: the anchor chosen from where the arrow points, the group
// LTLABEL makes (with and without its extension line), the refusals that
// leave no group behind, and the attribute changes that move the arrow or
// drop the fill.

#include "kernel/draw/labels.h"

#include <cmath>
#include <string>
#include <vector>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/model/section.h"
#include "kernel/runtime/run_command.h"

namespace {

// The item the hooked dispatcher hands to label_change.
const zitem* change_item = nullptr;
zitemref change_ref{};
void change_dispatch()
{
    label_change(&change_ref, change_item);
}

class LabelTest : public DrawCmdTest {
protected:
    zitemtree* group() { return section_find_child(doc_, doc_->root, "LTL1"); }
    zitemtree* sub(const char* name) { return group() ? section_find_child(doc_, group(), name) : nullptr; }
    static zitem* first(zitemtree* s)
    {
        std::vector<zitem*> v = s ? items_of(s) : std::vector<zitem*>{};
        return v.empty() ? nullptr : v.front();
    }
    // Runs the options of a command line through label_change of the group.
    std::string change(const char* options)
    {
        zitem* section_item = nullptr;
        item_new(&section_item, TSECTION);
        section_item->line = group()->first;
        change_item = section_item;
        itemref_init(doc_, doc_->root, &change_ref);
        void (*saved)() = step_dispatch;
        step_dispatch = change_dispatch;
        const std::string code = run((std::string("LTLABEL 'X' ") + options).c_str());
        step_dispatch = saved;
        item_free(&section_item);
        return code;
    }
};

TEST(LabelJustify, AnchorFollowsTheArrow)
{
    struct jcase {
        zcoord_tag target;
        int long_form;
        int16_t code;
    };
    const zcoord_tag pos{0, 0};
    for (const jcase& c : {jcase{{0, -10}, 0, 7}, jcase{{1, -10}, 0, 7}, jcase{{0, 10}, 0, 1},
                           jcase{{10, 0}, 0, 5}, jcase{{-10, 0}, 0, 3}, jcase{{6, -10}, 0, 5},
                           jcase{{-6, -10}, 0, 3}, jcase{{0, -10}, 1, 3}, jcase{{10, 0}, 1, 5}})
        EXPECT_EQ(label_justification(c.target, pos, 0.0f, c.long_form), c.code)
            << c.target.x << "," << c.target.y << " long " << c.long_form;
    zcoord_tag a{0, 0};
    label_anchor_shift(1, 7, 10, 2, 0, &a);
    EXPECT_NEAR(a.y, 2.0, 1e-6);
    label_anchor_shift(5, 1, 10, 2, 0, &a);
    EXPECT_NEAR(a.x, 5.0, 1e-6);
    EXPECT_NEAR(a.y, 1.0, 1e-6);
    EXPECT_EQ(headsize_code(2.0f, 2.0f), 5);
    EXPECT_EQ(headsize_code(2.0f, 2.6f), 7);
    EXPECT_EQ(headsize_code(2.0f, 0.3f), 0);
}

// The view's step drops below 100 once a line was put between two others;
// the label's group is still the section the labelled line made, and no
// empty section is left behind.
TEST_F(LabelTest, GroupFoundWhateverTheViewsStep)
{
    view_.line_step = 50;
    ASSERT_EQ(run("LTLABEL 'HI' ITEMREF (:,1) POSition 10 10 TO 10 0"), "");
    ASSERT_NE(group(), nullptr);
    EXPECT_EQ(group()->header->sclass, 906);
    ASSERT_NE(first(sub("T")), nullptr);
    ASSERT_NE(first(sub("A")), nullptr);
}

// A label over its target: T anchored bottom centre, the arrow from the text
// position to the target; LONG 1 with EXTGAP 0 makes no "L", EXTGAP 5 does.
TEST_F(LabelTest, GroupWithArrowAndExtension)
{
    ASSERT_EQ(run("LTLABEL 'HI' ITEMREF (:,1) POSition 10 10 TO 10 0 BORDER 1"), "");
    ASSERT_NE(group(), nullptr);
    EXPECT_EQ(group()->header->sclass, 906);
    ASSERT_NE(first(sub("T")), nullptr);
    EXPECT_EQ(first(sub("T"))->just, 7);
    EXPECT_EQ(items_of(sub("R")).size(), 4u);
    EXPECT_EQ(sub("FILL"), nullptr);
    const zarrowitem* a = item_as_arrow(first(sub("A")));
    EXPECT_PT(a->start, 10, 10);
    EXPECT_PT(a->end, 10, 0);

    // LONG 1 without an extension length: no "L", the arrow leaves the text.
    section_delete_line(doc_->root, group()->first);
    view_.cur_line = 100;
    ASSERT_EQ(run("LTLABEL 'HI' ITEMREF (:,1) POSition 10 10 TO 30 10 LONG 1"), "");
    EXPECT_EQ(sub("L"), nullptr);
    EXPECT_EQ(first(sub("T"))->just, 5);
    EXPECT_PT(item_as_arrow(first(sub("A")))->start, 10, 10);

    // With an extension of 5 the line runs along the text and the arrow
    // starts at its end.
    zitem* text = item_copy(first(sub("T")));
    itemtree_clear(group());
    zlabelstyle st{};
    st.long_form = 1;
    st.extension = 5;
    st.just = 5;
    st.head_type = -1;
    label_build(doc_, group(), text, zcoord_tag{30, 10}, st);
    ASSERT_NE(sub("L"), nullptr);
    EXPECT_PT(item_as_arrow(first(sub("A")))->start, 15, 10);
}

// LONG 1 with EXTLEN: the "L" line runs from the text position along the
// text's direction, towards the target's side, and the arrow starts at its
// end: forwards for a middle-right label (target ahead), backwards for a
// middle-left one.
TEST_F(LabelTest, ExtensionLineRunsAlongTheText)
{
    struct Case {
        const char* options;
        int just;
        float x, y;   // end of L, start of the arrow
    } cases[] = {
        {"POSition 10 10 TO 40 10", 5, 20.0f, 10.0f},
        {"POSition 0 0 TO -30 0 ORIent 30", 3, -8.660254f, -5.0f},
        {"POSition 10 10 TO 10 -20 ORIent 90", 3, 10.0f, 0.0f},
    };
    for (const Case& c : cases) {
        if (group() != nullptr) section_delete_line(doc_->root, group()->first);
        view_.cur_line = 100;
        ASSERT_EQ(run((std::string("LTLABEL 'HI' ITEMREF (:,1) LONG 1 EXTLEN 10 ") + c.options).c_str()), "")
            << c.options;
        EXPECT_EQ(first(sub("T"))->just, c.just) << c.options;
        ASSERT_NE(sub("L"), nullptr) << c.options;
        const zgeomline_tag& l = item_as_line(first(sub("L")))->seg;
        EXPECT_PT(l.end, c.x, c.y);
        EXPECT_NEAR(l.length, 10.0f, 1e-3f) << c.options;
        EXPECT_PT(item_as_arrow(first(sub("A")))->start, c.x, c.y);
    }
}

// Missing options leave no group behind.
TEST_F(LabelTest, RefusalsLeaveNoGroup)
{
    for (const char* cmd : {"LTLABEL 'HI' ITEMREF (:,1) POSition 10 10", "LTLABEL 'HI' POSition 10 10 TO 0 0",
                            "LTLABEL 'HI' ITEMREF (:,1) TO 0 0"})
        EXPECT_EQ(run(cmd), "UIDMIS") << cmd;
    EXPECT_EQ(group(), nullptr);
    EXPECT_TRUE(items().empty());
}

// TO moves only the arrow ends; a restyle with fill colour "-" (1000) drops
// the fill; POSition moves the text and re-anchors it.
TEST_F(LabelTest, ChangesMoveArrowAndRestyle)
{
    ASSERT_EQ(run("LTLABEL 'HI' ITEMREF (:,1) POSition 10 10 TO 10 0 FCMYK 0 100 100 0"), "");
    ASSERT_NE(sub("FILL"), nullptr);
    const zcoord_tag text_at = item_as_text(first(sub("T")))->pos;
    ASSERT_EQ(change("TO 40 40"), "");
    EXPECT_PT(item_as_arrow(first(sub("A")))->end, 40, 40);
    EXPECT_PT(item_as_arrow(first(sub("A")))->start, 10, 10);
    EXPECT_PT(item_as_text(first(sub("T")))->pos, text_at.x, text_at.y);
    ASSERT_NE(sub("FILL"), nullptr);

    ASSERT_EQ(change("FCMYK 0 0 0 0 '-'"), "");
    EXPECT_EQ(sub("FILL"), nullptr);
    ASSERT_NE(sub("T"), nullptr);

    ASSERT_EQ(change("POSition 60 40"), "");
    // Target to the left of the new place: anchored middle left.
    EXPECT_EQ(first(sub("T"))->just, 3);
    EXPECT_PT(item_as_arrow(first(sub("A")))->end, 40, 40);
}

}  // namespace
