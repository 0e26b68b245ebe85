// Tests of GOLAYER, HIDELAYER and SHOWLAYER: a first overlay made at line 200
// with its variables and U1 entered, a known name entered again (emptied with
// EMPTY), a full U section followed by the next, a locked layer entered with
// "LALOCK", the 100th overlay refused, and hiding the current overlay.

#include "kernel/commands/layer_cmds.h"
#include "kernel/layout/overlays.h"

#include <gtest/gtest.h>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/model/var_access.h"

namespace {

// Gives the tests plain readings of document variables and of the view's section, so each can
// check where a command left the view and what it recorded.
class LayerTest : public CopyCmdTest {
protected:
    std::string string_var(const char* name)
    {
        char text[4097] = {};
        var_get_string(doc_, name, text);
        // A failed lookup must not leave its code behind for a later check; the zeroed buffer then
        // reads as an empty string.
        msgcode_clear();
        return text;
    }
    std::string view_section_name()
    {
        const zitemtree* s = view_.cur.section;
        if (s == nullptr || s->header == nullptr)
            return "";
        // The name field is read at its fixed width and its trailing blanks cut, so "U1" compares
        // equal; an all-blank name becomes empty.
        std::string n(s->header->name, SECTION_NAME_LEN);
        n.erase(n.find_last_not_of(' ') + 1);
        return n;
    }
    zitemtree* root_section(const char* name) { return top_section_named(doc_->root, name); }
};

TEST_F(LayerTest, NewNameMakesTheFirstOverlayAndEntersU1)
{
    put_line(doc_->root, 100, 0, 0, 1, 0);
    ASSERT_EQ(cmd("GOLAYER \"Notes\""), "");
    zitemtree* o1 = root_section("O1");
    ASSERT_NE(o1, nullptr);
    // The root's last line was 100, so O1 goes to the next hundred, 200, and O2 later to 300.
    EXPECT_EQ(lines(doc_->root).back(), 200);
    EXPECT_EQ(string_var("O1N$"), "Notes");
    EXPECT_FLOAT_EQ(real("ZNOL"), 1.0f);
    EXPECT_EQ(view_section_name(), "U1");
    EXPECT_EQ(view_.cur_line, 100);
    // The same name enters O1 again; a second name makes O2 after it.
    ASSERT_EQ(cmd("GOLAYER \"Other\""), "");
    EXPECT_NE(root_section("O2"), nullptr);
    EXPECT_EQ(lines(doc_->root).back(), 300);
    ASSERT_EQ(cmd("GOLAYER \"Notes\""), "");
    // Entering "Notes" again leaves the count at 2: the known name was found and no third overlay
    // made.
    EXPECT_FLOAT_EQ(real("ZNOL"), 2.0f);
    EXPECT_EQ(view_.cur.section->header->parent, o1);
}

TEST_F(LayerTest, EmptyRemovesTheContentAndAFullUIsFollowed)
{
    ASSERT_EQ(cmd("GOLAYER \"A\""), "");
    zitemtree* u1 = view_.cur.section;
    // Two entries are enough to make U1 count as full, because their line numbers are high; the
    // next GOLAYER therefore goes on to U2.
    put_line(u1, 15100, 0, 0, 1, 0);
    put_line(u1, 20000, 0, 0, 1, 0);
    ASSERT_EQ(cmd("GOLAYER \"A\""), "");
    EXPECT_EQ(view_section_name(), "U2");
    ASSERT_EQ(cmd("GOLAYER \"A\" EMPTY"), "");
    EXPECT_EQ(view_section_name(), "U1");
    EXPECT_TRUE(entries(view_.cur.section).empty());
}

TEST_F(LayerTest, LockedLayerIsEnteredWithItsCode)
{
    ASSERT_EQ(cmd("GOLAYER \"A\""), "");
    // The lock array is indexed by overlay number, so entry 1 locks O1.
    doc_->layer_locks[1] = 1;
    // Moves the view away first, so that finding U1 below shows the refused-looking command still
    // entered the layer.
    view_.cur = doc_->pos;
    EXPECT_EQ(cmd("GOLAYER \"A\""), "LALOCK");
    EXPECT_EQ(view_section_name(), "U1");
    EXPECT_EQ(cmd("GOLAYER"), "UIDMIS");
}

TEST_F(LayerTest, TheHundredthOverlayIsRefused)
{
    // No overlay exists here: the count in ZNOL alone makes the next number 100.
    var_set_real(doc_, "ZNOL", 99.0f);
    msgcode_clear();
    EXPECT_EQ(cmd("GOLAYER \"Past\""), "UIDVAL");
    EXPECT_EQ(root_section("O100"), nullptr);
}

TEST_F(LayerTest, HideEmptiesAndResetsTheCurrentOverlay)
{
    ASSERT_EQ(cmd("GOLAYER \"A\""), "");
    put_line(view_.cur.section, 15100, 0, 0, 1, 0);
    // The current overlay is held both in this field and in CUROL; both are set so that the reset
    // to 0 can be checked in each.
    doc_->current_overlay = 1;
    var_set_real(doc_, "CUROL", 1.0f);
    // HIDELAYER needs ITEm and stops before emptying anything, so O1 keeps its line for the next
    // command.
    EXPECT_EQ(cmd("HIDELAYER CLAss 5"), "UIDMIS");
    ASSERT_EQ(cmd("HIDELAYER ITEm 1"), "");
    // This pointer stays good through the commands below, since they clear the section's contents
    // but keep its node and header.
    zitemtree* o1 = root_section("O1");
    EXPECT_EQ(o1->header->sclass, 99);
    EXPECT_TRUE(entries(o1).empty());
    EXPECT_FLOAT_EQ(real("CUROL"), 0.0f);
    EXPECT_EQ(doc_->current_overlay, 0);
    ASSERT_EQ(cmd("SHOWLAYER ITEm 1 CLAss 7"), "");
    EXPECT_EQ(o1->header->sclass, 7);
    ASSERT_EQ(cmd("SHOWLAYER ITEm 1 CLAss 100"), "");   // outside 1..99: the default class
    EXPECT_EQ(o1->header->sclass, 1);
}

TEST_F(LayerTest, ManufacturingLayerOfALayoutEntersItsGeometry)
{
    doc_->kind = DOC_LAYOUT;
    zitemtree* die = sub(doc_->root, "DIE", 500);
    ASSERT_EQ(cmd("GOLAYER \":DIE\""), "");
    EXPECT_EQ(view_section_name(), "U1");
    zitemtree* geom = view_.cur.section->header->parent;
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(std::string(geom->header->name, 4), "GEOM");
    EXPECT_EQ(geom->header->parent, die);
    EXPECT_EQ(lines(die), std::vector<int>{100});
    // A new name in a layout makes L1O1 with its layout variables.
    ASSERT_EQ(cmd("GOLAYER \"Notes\""), "");
    EXPECT_NE(root_section("L1O1"), nullptr);
    EXPECT_EQ(string_var("OLAY.SHT1.O1.NAME$"), "Notes");
    EXPECT_FLOAT_EQ(real("OLAY.SHT1.N"), 1.0f);
}

TEST(LayerNames, ManufacturingLayerIndex)
{
    // -1 means no manufacturing layer, while 0 is a valid index, hence the check for at least 0 on
    // ":DIE".
    EXPECT_EQ(mfg_layer_class_index("Notes"), -1);
    EXPECT_EQ(mfg_layer_class_index(":NOTHING"), -1);
    EXPECT_GE(mfg_layer_class_index(":DIE"), 0);
}

}  // namespace
