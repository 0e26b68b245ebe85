// The gap commands run as command text: widths from the bridge table and
// from the options, deletion of a kind, moves that keep a gap's width,
// several gaps at once, rubber lines, mirrored placements, the take-over of
// a one-up's line into the layout's knife sections, the capacities, and
// nicks along a path.

#include "kernel/tooling/bridge_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/geom/segment.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletypes_merge.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class BridgeEditTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        d_->in_use = 1;
        zautobridge& t = d_->bridge_table;
        t.widths = {};
        t.lengths = {};
        t.widths[0] = 2;
        t.widths[1] = 3;
        t.lengths[1] = 10;
        t.widths[2] = 5;
        t.lengths[2] = 50;
        sec_ = add_section(d_->root, "D", 29000);
        add_line(d_, sec_, 100, 0, 0, 100, 0);
        // Drops any message code left from building the layout, so the command under test starts
        // without one.
        msgcode_clear();
    }
    // Returns the status as exactly six characters, blanks included, which is why success is
    // compared with six blanks and not with an empty string.
    std::string run(const std::string& command)
    {
        // The question marks match no expected status, so a command that writes none fails the
        // comparison.
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    // Decodes the gaps into a zeroed record, so fields the decoder leaves alone read as 0 and not
    // as stack contents.
    static zbridgework pattern(const zitem* item)
    {
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        bridge_pattern_of_item(item, &w);
        return w;
    }
    zitem* line(int n) { return section_find_line(sec_, n)->item; }
    // Explicit gaps on a line: bridges at bp with width bw, nicks at np with width nw.
    static void gaps_set(zitem* item, std::vector<float> bp, float bw, std::vector<float> np, float nw,
                         std::vector<float> widths = {})
    {
        // Builds the whole pattern from zero, so a call replaces the line's former gaps; with both
        // position lists empty it clears them. When widths is given it needs an entry for each
        // bridge, because it is indexed without a check.
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        w.kind = bp.empty() ? 0 : 3;
        w.count = static_cast<int16_t>(bp.size());
        w.width = bw;
        for (size_t i = 0; i < bp.size(); ++i) {
            w.pos[i] = bp[i];
            w.widths[i] = widths.empty() ? bw : widths[i];
        }
        // With per_width at 0 the common width counts for the bridges; with 1 the entries of
        // widths do. MovedBridgeKeepsItsOwnWidth relies on the second form.
        w.per_width = widths.empty() ? 0 : 1;
        w.value_count = static_cast<int16_t>(np.size());
        w.width2 = nw;
        for (size_t i = 0; i < np.size(); ++i) {
            w.values[i] = np[i];
            w.value_widths[i] = nw;
        }
        bridge_pattern_intern(&w, item);
    }
    zitemtree* sec_ = nullptr;
    static constexpr const char* OK = "      ";
};

TEST_F(BridgeEditTest, NewBridgeTakesTheTableWidthAndSetsTheResult)
{
    // No WIDth is given and the line has no bridge yet, so the width must come from the table: 100
    // long gives 5.
    ASSERT_EQ(run("BRIADD (:D,1) POSition 50 0"), OK);
    zbridgework w = pattern(line(100));
    ASSERT_EQ(w.count, 1);
    EXPECT_FLOAT_EQ(w.pos[0], 50);
    EXPECT_FLOAT_EQ(w.width, 5);
    EXPECT_FLOAT_EQ(tool_result, 1.0f);

    // 200 lies far past the line's end at 100. The refusal must also set tool_result back from 1
    // to 0 and leave the earlier bridge alone.
    EXPECT_EQ(run("BRIADD (:D,1) POSition 200 0"), "UIRERR");
    EXPECT_FLOAT_EQ(tool_result, 0.0f);
    EXPECT_EQ(pattern(line(100)).count, 1);
}

TEST_F(BridgeEditTest, DeleteAllTouchesOnlyItsKind)
{
    // Two bridges and two nicks on one line, so a delete that reached the other kind would show in
    // its count.
    gaps_set(line(100), {20, 80}, 2, {40, 60}, 1);
    ASSERT_EQ(run("NICKDEL (:D,1) ALL"), OK);
    zbridgework w = pattern(line(100));
    EXPECT_EQ(w.value_count, 0);
    EXPECT_EQ(w.count, 2);

    // The pattern is set again because the first delete has taken the nicks away.
    gaps_set(line(100), {20, 80}, 2, {40, 60}, 1);
    ASSERT_EQ(run("BRIDEL (:D,1) ALL"), OK);
    w = pattern(line(100));
    // Without bridges the kind falls back to 0, although the nicks keep the pattern alive.
    EXPECT_EQ(w.kind, 0);
    EXPECT_EQ(w.count, 0);
    EXPECT_EQ(w.value_count, 2);

    // Neither ALL nor a FROm point says what to delete, so the answer is UIDMIS.
    EXPECT_EQ(run("BRIDEL (:D,1)"), "UIDMIS");
}

TEST_F(BridgeEditTest, FirstNickNeedsAWidth)
{
    // A nick has no width from the bridge table to fall back on: the same command passes once
    // NICKWIDTH is added.
    EXPECT_EQ(run("NICKADD (:D,1)"), "UIDMIS");
    ASSERT_EQ(run("NICKADD (:D,1) NICKWIDTH 1"), OK);
    zbridgework w = pattern(line(100));
    ASSERT_EQ(w.value_count, 1);
    EXPECT_FLOAT_EQ(w.values[0], 50);  // the middle of the line
    EXPECT_FLOAT_EQ(w.width2, 1);
}

TEST_F(BridgeEditTest, ANewWidthFreezesOldBridgesOnlyPastTheTolerance)
{
    // The old width is 1 and the tolerance 0.005. At 1.006 the bridges must get widths of their
    // own; at 1.005 the line keeps one common width.
    struct { const char* width; bool frozen; } cases[] = {{"1.006", true}, {"1.005", false}};
    for (auto c : cases) {
        // Starts both cases from the same two bridges, since the command of the case before has
        // added a third.
        gaps_set(line(100), {20, 80}, 1, {}, 0);
        ASSERT_EQ(run(std::string("BRIADD (:D,1) POSition 50 0 WIDth ") + c.width), OK);
        zbridgework w = pattern(line(100));
        ASSERT_EQ(w.count, 3) << c.width;
        EXPECT_EQ(w.per_width != 0, c.frozen) << c.width;
        if (c.frozen) {
            // The new bridge at 50 sorts between those at 20 and 80, so its width sits at index 1
            // and the old width 1 on both sides.
            EXPECT_FLOAT_EQ(w.widths[0], 1);
            EXPECT_FLOAT_EQ(w.widths[1], 1.006f);
            EXPECT_FLOAT_EQ(w.widths[2], 1);
        } else {
            // Within the tolerance the new width becomes the common one, so the old bridges go
            // from 1 to 1.005 as well.
            EXPECT_FLOAT_EQ(w.width, 1.005f);
        }
    }
}

TEST_F(BridgeEditTest, MovedBridgeKeepsItsOwnWidth)
{
    // Different widths, 2 at 20 and 4 at 80, show which bridge was moved.
    gaps_set(line(100), {20, 80}, 3, {}, 0, {2, 4});
    // FROm need not hit the bridge: 79 picks the one at 80 as the nearest. It lands at 50 and must
    // bring its 4 along, not take the 2 of its neighbour.
    ASSERT_EQ(run("BRIMOVE (:D,1) FROm 79 0 POSition 50 0"), OK);
    zbridgework w = pattern(line(100));
    ASSERT_EQ(w.count, 2);
    EXPECT_FLOAT_EQ(w.pos[0], 20);
    EXPECT_FLOAT_EQ(w.pos[1], 50);
    ASSERT_NE(w.per_width, 0);
    EXPECT_FLOAT_EQ(w.widths[0], 2);
    EXPECT_FLOAT_EQ(w.widths[1], 4);
}

TEST_F(BridgeEditTest, SeveralGapsAroundThePointAndNeighboursReplaced)
{
    gaps_set(line(100), {}, 0, {49}, 1);
    // Three gaps with step 10 are centred on the point, giving 40, 50 and 60. NICKWIDTH can be
    // left out here because the line already has nicks of width 1.
    ASSERT_EQ(run("NICKADD (:D,1) POSition 50 0 TIMes 3 STEp 10"), OK);
    zbridgework w = pattern(line(100));
    ASSERT_EQ(w.value_count, 3);  // the nick at 49 lay within 1.25 widths of 50
    EXPECT_FLOAT_EQ(w.values[0], 40);
    EXPECT_FLOAT_EQ(w.values[1], 50);
    EXPECT_FLOAT_EQ(w.values[2], 60);
}

TEST_F(BridgeEditTest, RubberLineClampsOthersRefuse)
{
    add_line(d_, sec_, 200, 0, 10, 100, 10, 220);
    ASSERT_EQ(run("BRIADD (:D,2) POSition 150 10 WIDth 2"), OK);
    zbridgework w = pattern(line(200));
    ASSERT_EQ(w.count, 1);
    // The point at 150 is pulled back to half a width before the end: 100 - 2 / 2 = 99.
    EXPECT_FLOAT_EQ(w.pos[0], 99);
    EXPECT_EQ(run("BRIADD (:D,1) POSition 150 0 WIDth 2"), "UIRERR");
    // An ordinary line accepts a point up to half a width beyond its end. With width 2 that is 1,
    // so -1.1 is refused and -0.9 passes.
    EXPECT_EQ(run("BRIADD (:D,1) POSition -1.1 0 WIDth 2"), "UIRERR");
    EXPECT_EQ(run("BRIADD (:D,1) POSition -0.9 0 WIDth 2"), OK);
}

TEST_F(BridgeEditTest, MirroredPlacementSwapsTheSides)
{
    zdoc_tag* box = embed("BOX.KVD");
    ztransform_tag t = xform_identity;
    // Negating the x axis puts the design's line from 0 to 100 at 0 to -100 in the layout, which
    // is why the commands point at -50.
    t.a = -1;
    place("BOX.KVD", 100, 0, 0, 1, &t);
    zitemtree* s = section_find_line(box->root, 100);
    // A field of -1 does not apply to the case; a negative side also selects NICKADD instead of
    // BRIADD. Under the mirror LEFt must be stored as side 2 and RIGht as side 1.
    struct { const char* option; int side; int flip; } cases[] = {
        {"LEFt", 2, -1}, {"RIGht", 1, -1}, {"NICKLEFT", -1, 1}, {"NICKRIGHT", -1, 0}};
    for (auto c : cases) {
        // The four cases share one design line, so gaps of the case before must go or the counts
        // of 1 would fail.
        gaps_set(section_find_line(s, 100)->item, {}, 0, {}, 0);
        const bool nick = c.side < 0;
        std::string cmd = std::string(nick ? "NICKADD" : "BRIADD") + " (:L1:N1:S,1) POSition -50 0 WIDth 2 ONEUP " +
                          c.option;
        ASSERT_EQ(run(cmd), OK) << cmd;
        // With ONEUP the edit lands on the line inside the design, so the pattern is read there
        // and not from a knife section.
        zbridgework w = pattern(section_find_line(s, 100)->item);
        if (nick) {
            ASSERT_EQ(w.value_count, 1) << cmd;
            EXPECT_EQ(w.flip, c.flip) << cmd;
        } else {
            ASSERT_EQ(w.count, 1) << cmd;
            // The side is the tens digit of the field; the units are left out of the comparison.
            EXPECT_EQ(w.side / 10, c.side) << cmd;
        }
    }
}

TEST_F(BridgeEditTest, OneupLineIsTakenOverIntoKnifeSections)
{
    zdoc_tag* box = embed("BOX.KVD");
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    // The second placement is shifted by 300, so layout x 350 is 50 along its line.
    ASSERT_EQ(run("BRIADD (:L1:N2:S,1) POSition 350 0 WIDth 2"), OK);
    zitemtree* s = section_find_line(box->root, 100);
    // Type 99 marks the design's line as replaced; from then on the knife copies carry the cut.
    EXPECT_EQ(section_find_line(s, 100)->item->type, 99);
    // A knife section takes the number after its placement: 101 after 100 and 201 after 200. Both
    // are made although the command named N2 alone.
    zitemtree* k1 = section_find_line(l1_, 101);
    zitemtree* k2 = section_find_line(l1_, 201);
    ASSERT_TRUE(k1 && k1->header && k2 && k2->header);
    // Section names are ten characters, padded with blanks.
    EXPECT_EQ(std::string(k1->header->name, 10), "KNIFEN1   ");
    EXPECT_EQ(std::string(k2->header->name, 10), "KNIFEN2   ");
    zitem* c1 = section_find_line(k1, 100)->item;
    zitem* c2 = section_find_line(k2, 100)->item;
    EXPECT_EQ(c1->type, 1);
    EXPECT_FLOAT_EQ(item_as_line(c2)->seg.start.x, 300);
    // Without ONEUP the bridge belongs to the one-up that was named, so the copy of N1 has none.
    EXPECT_EQ(pattern(c1).count, 0);
    zbridgework w = pattern(c2);
    ASSERT_EQ(w.count, 1);
    EXPECT_FLOAT_EQ(w.pos[0], 50);
}

// A user rule type of the design goes with the line taken over into the
// layout: the design's 42 (a perf of 9 and 9) is not the layout's 42 (a perf
// of 3 and 3), so the knife copy gets the next free code of the layout, 43,
// defined as the design's rule.
TEST_F(BridgeEditTest, TakenOverLineKeepsItsRuleTypeInTheLayout)
{
    // Defines a variable level by level, TYPES. before TYPES.TP1. before the full name, and clears
    // the message code after each call so that nothing left by one reaches the next. A name ending
    // in $ takes text; other values must parse as numbers.
    auto set = [](zdoc_tag* d, const std::string& name, const std::string& value) {
        var_define(d, "TYPES.");
        msgcode_clear();
        var_define(d, name.substr(0, name.find('.', 6) + 1).c_str());
        msgcode_clear();
        var_define(d, name.c_str());
        msgcode_clear();
        if (name.back() == '$')
            var_set_string(d, name.c_str(), value.c_str());
        else
            var_set_real(d, name.c_str(), std::stof(value));
        msgcode_clear();
    };
    // Writes one rule as the first of its document. Cut and gap get the same value, so 3 and 9
    // tell the layout's rule from the design's.
    auto perf = [&set](zdoc_tag* d, const char* name, const char* cut_gap) {
        set(d, "TYPES.TP1.NAME$", name);
        set(d, "TYPES.TP1.GENTP", "5");
        set(d, "TYPES.TP1.TCODE", "42");
        set(d, "TYPES.TP1.CUT", cut_gap);
        set(d, "TYPES.TP1.GAP", cut_gap);
        set(d, "TYPES.TP1.LAND", "0");
        set(d, "TYPES.NTYPE", "1");
    };
    zdoc_tag* box = embed("BOX.KVD");
    perf(d_, "PERF", "3");
    perf(box, "WIDE", "9");
    zitem* picked = section_find_line(section_find_line(box->root, 100), 100)->item;
    // The type must be set before the command runs, because the take-over reads it from this line
    // and then overwrites it with 99.
    picked->type = 42;
    place("BOX.KVD", 100, 0, 0);
    ASSERT_EQ(run("BRIADD (:L1:N1:S,1) POSition 50 0 WIDth 2"), OK);
    EXPECT_EQ(picked->type, 99);
    zitemtree* k1 = section_find_line(l1_, 101);
    ASSERT_TRUE(k1 != nullptr && k1->header != nullptr);
    zitem* copy = section_find_line(k1, 100)->item;
    EXPECT_EQ(copy->type, 43);
    EXPECT_EQ(pattern(copy).count, 1);
    zruletypesummary def;
    // Index 2 is the rule added behind the layout's own PERF at index 1.
    ASSERT_TRUE(ruletype_summary_read(d_, 2, &def)) << "the design's rule is defined in the layout";
    EXPECT_EQ(def.code, 43);
    EXPECT_EQ(std::string(def.name, 4), "WIDE");
}

TEST_F(BridgeEditTest, OneupCarriesTheEditToEveryKnifeCopy)
{
    zdoc_tag* box = embed("BOX.KVD");
    // Puts the design's line in the state a take-over leaves, type 99, since the knife sections
    // below are built by hand.
    section_find_line(section_find_line(box->root, 100), 100)->item->type = 99;
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    zitemtree* k1 = add_section(l1_, "KNIFEN1", 101);
    zitemtree* k2 = add_section(l1_, "KNIFEN2", 201);
    add_line(d_, k1, 100, 0, 0, 100, 0);
    // Lies 300 to the right of its twin, the same shift as between the placements, which makes the
    // two lines copies of one design line.
    add_line(d_, k2, 100, 300, 0, 400, 0);
    // A nick on the second copy alone shows whether the bridges are added to its pattern or the
    // whole pattern is copied over it.
    gaps_set(section_find_line(k2, 100)->item, {}, 0, {10}, 1);
    ASSERT_EQ(run("BRIADD (:L1:KNIFEN1,1) POSition 50 0 WIDth 2 ONEUP"), OK);
    zbridgework a = pattern(section_find_line(k1, 100)->item);
    zbridgework b = pattern(section_find_line(k2, 100)->item);
    ASSERT_EQ(a.count, 1);
    ASSERT_EQ(b.count, 1);
    EXPECT_FLOAT_EQ(a.pos[0], 50);
    EXPECT_FLOAT_EQ(b.pos[0], 50);
    EXPECT_FLOAT_EQ(b.width, 2);
    ASSERT_EQ(b.value_count, 1);  // the copy keeps its own nicks
    EXPECT_FLOAT_EQ(b.values[0], 10);
    EXPECT_EQ(a.value_count, 0);
}

TEST_F(BridgeEditTest, SplitPutsTheNewBridgeOnAPieceOfItsOwn)
{
    EXPECT_EQ(run("BRIADD (:D,1) SPLIT POSition 50 0 WIDth 3"), "UICCON");  // no bridges: no cut needed
    // Old bridges at 20 and 80 leave room for a cut on either side of 50, and the nick at 90 shows
    // whether other gaps follow their piece.
    gaps_set(line(100), {20, 80}, 1, {90}, 0.5f);
    EXPECT_EQ(run("BRIADD (:D,1) SPLIT POSition 50 0"), "UICCON");          // no width
    EXPECT_EQ(run("BRIADD (:D,1) SPLIT POSition 50 0 WIDth 1"), "UICCON");  // the same width
    ASSERT_EQ(run("BRIADD (:D,1) SPLIT POSition 50 0 WIDth 3"), OK);
    // The pieces sit in a section that takes over the number of the line, 100, so addresses of
    // that line still lead to them.
    zitemtree* s = section_find_line(sec_, 100);
    ASSERT_TRUE(s && s->header);
    EXPECT_EQ(std::string(s->header->name, 4), "S100");
    std::vector<zitem*> pieces;
    for (int l = 100; l <= 300; l += 100)
        if (zitemtree* n = section_find_line(s, l))
            pieces.push_back(n->item);
    // Must hold before the pieces are indexed: the loop above skips a number that has no line.
    ASSERT_EQ(pieces.size(), 3u);
    const float x1 = item_as_line(pieces[1])->seg.start.x, x2 = item_as_line(pieces[2])->seg.start.x;
    // The cuts must miss the bridges. The old one at 20 ends at 20.5, the new one of width 3
    // covers 48.5 to 51.5, and the one at 80 begins at 79.5.
    EXPECT_GT(x1, 21.5f);
    EXPECT_LT(x1, 48.5f);
    EXPECT_GT(x2, 51.5f);
    EXPECT_LT(x2, 79.5f);
    zbridgework a = pattern(pieces[0]), b = pattern(pieces[1]), c = pattern(pieces[2]);
    ASSERT_EQ(a.count, 1);
    EXPECT_FLOAT_EQ(a.pos[0], 20);
    EXPECT_FLOAT_EQ(a.width, 1);
    ASSERT_EQ(b.count, 1);
    // Positions count from the start of the piece: with a cut at 35 the bridge at 50 would be
    // stored as 15.
    EXPECT_NEAR(b.pos[0], 50 - x1, 1e-4);
    EXPECT_FLOAT_EQ(b.width, 3);
    ASSERT_EQ(c.count, 1);
    EXPECT_NEAR(c.pos[0], 80 - x2, 1e-4);
    ASSERT_EQ(c.value_count, 1);  // the old nick stays on its piece
    EXPECT_NEAR(c.values[0], 90 - x2, 1e-4);
}

TEST_F(BridgeEditTest, BadKnifeSlotIsFoundBeforeAnyCopy)
{
    zdoc_tag* box = embed("BOX.KVD");
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    // An ordinary line now holds number 201, where the second knife section would have to go.
    add_line(d_, l1_, 201, 0, -5, 10, -5);  // no section after the second one-up
    ASSERT_EQ(run("BRIADD (:L1:N1:S,1) POSition 50 0 WIDth 2"), OK);
    EXPECT_EQ(section_find_line(l1_, 101), nullptr);  // no knife left half made
    zitem* own = section_find_line(section_find_line(box->root, 100), 100)->item;
    // Type 1 instead of 99 shows that the take-over was given up as a whole, not halfway.
    EXPECT_EQ(own->type, 1);
    EXPECT_EQ(pattern(own).count, 1);  // edited where it was found
}

TEST_F(BridgeEditTest, CapacitiesOfBridgesAndNicks)
{
    add_line(d_, sec_, 300, 0, 20, 2000, 20);
    std::vector<float> b, n;
    // Gaps stand at 3, 6, 9 and so on, so the last is at three times the capacity, and both kinds
    // are filled completely.
    for (int i = 0; i < bridge_max; ++i)
        b.push_back(3.0f * static_cast<float>(i + 1));
    for (int i = 0; i < nick_max; ++i)
        n.push_back(3.0f * static_cast<float>(i + 1));
    gaps_set(line(300), b, 1, n, 1);
    EXPECT_EQ(run("BRIADD (:D,3) POSition 1500 20 WIDth 1"), "UIDVAL");
    EXPECT_EQ(run("NICKADD (:D,3) POSition 1500 20 NICKWIDTH 1"), "UIDVAL");
    EXPECT_EQ(pattern(line(300)).count, bridge_max);
    // Deleting one bridge frees one place, so the add refused above now succeeds and the count is
    // back at the limit.
    EXPECT_EQ(run("BRIDEL (:D,3) FROm 300 20"), OK);
    EXPECT_EQ(run("BRIADD (:D,3) POSition 1500 20 WIDth 1"), OK);
    EXPECT_EQ(pattern(line(300)).count, bridge_max);
}

TEST_F(BridgeEditTest, NicksOnAPathByHandAddToTheOldOnes)
{
    zitemtree* p = add_section(sec_, "P", 5000);
    add_line(d_, p, 100, 0, 0, 10, 0);
    add_line(d_, p, 200, 10, 0, 20, 0);
    gaps_set(section_find_line(p, 100)->item, {}, 0, {3}, 1);
    // Number 50 is the section at 5000, so the nick is placed along the whole path: x 15 is 5 into
    // the second line, while the old nick on the first line stays.
    ASSERT_EQ(run("NICKADD (:D,50) POSition 15 0 NICKWIDTH 1"), OK);
    zbridgework a = pattern(section_find_line(p, 100)->item);
    zbridgework b = pattern(section_find_line(p, 200)->item);
    ASSERT_EQ(a.value_count, 1);
    EXPECT_FLOAT_EQ(a.values[0], 3);
    ASSERT_EQ(b.value_count, 1);
    EXPECT_FLOAT_EQ(b.values[0], 5);
    EXPECT_EQ(run("NICKADD (:D,50) POSition 15 0 TIMes 130 STEp 0.1 NICKWIDTH 0.01"), "UIDVAL");
}

TEST_F(BridgeEditTest, NicksSpreadAlongAPath)
{
    zitemtree* p = add_section(sec_, "P", 5000);
    add_line(d_, p, 100, 0, 0, 50, 0);
    add_line(d_, p, 200, 50, 0, 100, 0);
    // The path is 100 long. Keeping 10 free at both ends with a spacing of 20 gives 10, 30, 50, 70
    // and 90.
    ASSERT_EQ(run("NICKADD (:D,50) OFFset 10 OFFSET2 10 STEp 0 20 NICKWIDTH 1"), OK);
    zbridgework a = pattern(section_find_line(p, 100)->item);
    zbridgework b = pattern(section_find_line(p, 200)->item);
    ASSERT_EQ(a.value_count, 3);
    EXPECT_FLOAT_EQ(a.values[0], 10);
    EXPECT_FLOAT_EQ(a.values[1], 30);
    // The nick at 50 falls on the joint and is stored on both lines, as 50 on the first and 0 on
    // the second, so five places make six entries.
    EXPECT_FLOAT_EQ(a.values[2], 50);
    ASSERT_EQ(b.value_count, 3);
    EXPECT_FLOAT_EQ(b.values[0], 0);
    EXPECT_FLOAT_EQ(b.values[1], 20);
    EXPECT_FLOAT_EQ(b.values[2], 40);
}

TEST_F(BridgeEditTest, PathInsidePlacedDesignNeedsOneup)
{
    zdoc_tag* box = embed("BOX.KVD");
    zitemtree* s = section_find_line(box->root, 100);
    zitemtree* p = add_section(s, "P", 5000);
    add_line(box, p, 100, 0, 0, 10, 0);
    place("BOX.KVD", 100, 0, 0);
    // The path lies in the design, and the command lacks ONEUP, so it is refused with UILINC.
    EXPECT_EQ(run("NICKADD (:L1:N1:S,50) NICKWIDTH 1"), "UILINC");
}

}  // namespace

namespace {

// NICKMOVE takes the nick nearest to FROm off and puts it at the new place
// with its own width; a bridge exactly 1.25 widths from a new one stays.
TEST_F(BridgeEditTest, MovedNickKeepsItsWidthAndAGapAtOneAndAQuarterWidthsStays)
{
    // Filled by hand because gaps_set gives all nicks one width, and this test needs 1 and 2.
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    w.value_count = 2;
    w.width2 = 1;
    w.values[0] = 20;
    w.values[1] = 60;
    w.value_widths[0] = 1;
    w.value_widths[1] = 2;
    w.per_width = 1;
    bridge_pattern_intern(&w, line(100));
    // 59 is nearest to the nick at 60, the one of width 2, so that width must turn up at 80.
    ASSERT_EQ(run("NICKMOVE (:D,1) FROm 59 0 POSition 80 0"), OK);
    w = pattern(line(100));
    ASSERT_EQ(w.value_count, 2);
    EXPECT_FLOAT_EQ(w.values[0], 20);
    EXPECT_FLOAT_EQ(w.values[1], 80);
    EXPECT_FLOAT_EQ(w.value_widths[1], 2);

    // The limit for width 2 is 2.5. From 70, the point 67.5 is exactly 2.5 away and leaves three
    // bridges; 67.51 is 2.49 away and replaces the old one, leaving two.
    struct { const char* at; int count; } cases[] = {{"67.5", 3}, {"67.51", 2}};
    for (auto c : cases) {
        gaps_set(line(100), {20, 70}, 2, {}, 0);
        ASSERT_EQ(run(std::string("BRIADD (:D,1) POSition ") + c.at + " 0"), OK) << c.at;
        EXPECT_EQ(pattern(line(100)).count, c.count) << c.at;
    }
}

}  // namespace

namespace {

// SPLIT with ONEUP cuts every congruent copy of the line the same way: the
// knife line of the second one-up becomes a section of the same three pieces,
// moved onto it.
TEST_F(BridgeEditTest, SplitWithOneupCutsEveryCopy)
{
    zdoc_tag* box = embed("BOX.KVD");
    section_find_line(section_find_line(box->root, 100), 100)->item->type = 99;
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 300, 0);
    zitemtree* k1 = add_section(l1_, "KNIFEN1", 101);
    zitemtree* k2 = add_section(l1_, "KNIFEN2", 201);
    add_line(d_, k1, 100, 0, 0, 100, 0);
    add_line(d_, k2, 100, 300, 0, 400, 0);
    // Both copies get the same old bridges, so the same cuts suit both.
    gaps_set(section_find_line(k1, 100)->item, {20, 80}, 1, {}, 0);
    gaps_set(section_find_line(k2, 100)->item, {20, 80}, 1, {}, 0);
    ASSERT_EQ(run("BRIADD (:L1:KNIFEN1,1) SPLIT POSition 50 0 WIDth 3 ONEUP"), OK);
    for (zitemtree* k : {k1, k2}) {
        zitemtree* s = section_find_line(k, 100);
        ASSERT_TRUE(s && s->header);
        EXPECT_EQ(std::string(s->header->name, 4), "S100");
        // Taking off the shift of the one-up lets both copies be checked against the same bounds.
        const float x0 = k == k1 ? 0.0f : 300.0f;
        std::vector<zitem*> pieces;
        for (int l = 100; l <= 300; l += 100)
            if (zitemtree* n = section_find_line(s, l))
                pieces.push_back(n->item);
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_NEAR(item_as_line(pieces[0])->seg.start.x, x0, 1e-3);
        EXPECT_NEAR(item_as_line(pieces[2])->seg.end.x, x0 + 100, 1e-3);
        const float x1 = item_as_line(pieces[1])->seg.start.x - x0;
        EXPECT_GT(x1, 21.5f);
        EXPECT_LT(x1, 48.5f);
        zbridgework b = pattern(pieces[1]);
        ASSERT_EQ(b.count, 1);
        EXPECT_NEAR(b.pos[0], 50 - x1, 1e-3);
        EXPECT_FLOAT_EQ(b.width, 3);
    }
}

}  // namespace

namespace {

// SPLIT cuts an arc into arcs: a half circle of radius 50 (length 157.08)
// with bridges at 20 and 130 gets a wider bridge at its top (78.54) on a
// piece of its own.
TEST_F(BridgeEditTest, SplitCutsAnArcIntoArcs)
{
    add_line(d_, sec_, 200, 0, 0, 100, 0);
    zitem* arc = line(200);
    const zcoord_tag a{0, 0}, b{100, 0};
    // Bends the straight line into a half circle over the same chord; the negative sweep makes it
    // rise, so its top is at 50, 50.
    arc_from_chord(&item_as_line(arc)->seg, &a, &b, -3.14159265f);
    const float L = item_as_line(arc)->seg.length;
    ASSERT_NEAR(L, 157.0796f, 1e-2f);
    gaps_set(arc, {20, 130}, 1, {}, 0);
    ASSERT_EQ(run("BRIADD (:D,2) SPLIT POSition 50 50 WIDth 3"), OK);
    zitemtree* s = section_find_line(sec_, 200);
    ASSERT_TRUE(s && s->header);
    std::vector<zitem*> pieces;
    for (int l = 100; l <= 300; l += 100)
        if (zitemtree* n = section_find_line(s, l))
            pieces.push_back(n->item);
    ASSERT_EQ(pieces.size(), 3u);
    // Adding up the piece lengths shows that the cuts neither lost nor doubled any part of the
    // arc.
    float total = 0;
    for (zitem* p : pieces) {
        EXPECT_NEAR(item_as_line(p)->seg.radius, 50.0f, 1e-2f);
        total += item_as_line(p)->seg.length;
    }
    EXPECT_NEAR(total, L, 1e-2f);
    EXPECT_NEAR(item_as_line(pieces[0])->seg.start.x, 0.0f, 1e-3f);
    EXPECT_NEAR(item_as_line(pieces[2])->seg.end.x, 100.0f, 1e-3f);
    const float l0 = item_as_line(pieces[0])->seg.length;
    EXPECT_GT(l0, 21.5f);
    // Along the arc the new bridge of width 3 begins at 78.54 - 1.5 = 77.04, and the first cut
    // must come before it.
    EXPECT_LT(l0, 78.54f - 1.5f);
    zbridgework m = pattern(pieces[1]);
    ASSERT_EQ(m.count, 1);
    EXPECT_NEAR(m.pos[0], 78.54f - l0, 1e-2f);
    EXPECT_FLOAT_EQ(m.width, 3);
}

}  // namespace
