// UNGROUP, REGROUP, UNGROUPALl, UNGROUPM and HOLEs on small group sections.

#include "kernel/commands/group_cmds.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// The tests write class and stroke straight into the section headers, so a group's starting state
// does not depend on the commands under test. Each test then runs one command line and reads the
// same nodes again.
class GroupCmdTest : public EditCmdTest {
protected:
    zitemtree* group(int line, const char* name, int cls, int stroke, zitemtree* parent = nullptr)
    {
        zitemtree* n = put_section(line, name, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        n->header->stroke = static_cast<int16_t>(stroke);
        // A stroked group gets a width other than zero, so a test can tell a command that drops
        // the width from one that leaves it alone.
        n->header->stroke_width = stroke ? 0.5f : 0.0f;
        return n;
    }
    // Counts lines and sub-sections alike, but only those directly in the section: a sub-section
    // counts as one, whatever it holds.
    int entries(zitemtree* section)
    {
        std::vector<zitemtree*> v;
        section_entries(section, true, &v);
        return static_cast<int>(v.size());
    }
};

// Two trees cover both paths: G is stroked, so the stroke, width and type 99 line below it must go
// as well; H has no stroke, so only the classes of H and N change.
TEST_F(GroupCmdTest, UngroupAllOpensEveryGroupAndDropsBridgeLines)
{
    zitemtree* g = group(100, "G", 1005, 2);
    zitemtree* s = group(100, "S", 1003, 1, g);
    put_line(100, 0, 0, 5, 0, s);
    // This line carries on from the end of the one before it and differs in kind only by its rule
    // type, so the count of 1 below shows that the type decides what is deleted.
    put(line_item(200, 5, 0, 5, 5, 99), s);
    zitemtree* plain = group(200, "H", 1000, 0);
    zitemtree* nested = group(100, "N", 1007, 0, plain);
    ASSERT_EQ(run("UNGROUPAL"), "");
    EXPECT_EQ(g->header->sclass, 0);
    EXPECT_EQ(g->header->stroke, 0);
    EXPECT_EQ(g->header->stroke_width, 0.0f);
    EXPECT_EQ(s->header->sclass, 0);
    EXPECT_EQ(s->header->stroke, 0);
    EXPECT_EQ(entries(s), 1);   // the rule-type 99 line went
    EXPECT_EQ(plain->header->sclass, 0);
    EXPECT_EQ(nested->header->sclass, 0);
}

// S and N are both nested groups but end differently. S lies in a stroked group and is stripped,
// which takes it from 1003 to 1000; N lies in a group without a stroke and keeps 1007.
TEST_F(GroupCmdTest, UngroupMOpensOnlyTheOuterGroups)
{
    zitemtree* g = group(100, "G", 1005, 2);
    zitemtree* s = group(100, "S", 1003, 1, g);
    zitemtree* plain = group(200, "H", 1000, 0);
    zitemtree* nested = group(100, "N", 1007, 0, plain);
    // 992 is above 899, so CLIP itself opens like the other outer groups. K shows the difference:
    // it goes from 1001 to 0, where N, just as deep, is left closed.
    zitemtree* clip = group(300, "CLIP", 992, 0);
    zitemtree* in_clip = group(100, "K", 1001, 0, clip);
    ASSERT_EQ(run("UNGROUPM"), "");
    EXPECT_EQ(g->header->sclass, 0);
    EXPECT_EQ(s->header->sclass, 1000);   // stripped to a plain group
    EXPECT_EQ(s->header->stroke, 0);
    EXPECT_EQ(plain->header->sclass, 0);
    EXPECT_EQ(nested->header->sclass, 1007);
    EXPECT_EQ(clip->header->sclass, 0);
    EXPECT_EQ(in_clip->header->sclass, 0);   // class 992 is always entered
}

// Opening and closing are a shift of the class by 1000: 1005 to 2005 and back to 1005. The older
// group goes through 1000 first, so 950 ends at 2000 and its own number is not kept.
TEST_F(GroupCmdTest, UngroupThenRegroupGivesThePlainGroupBack)
{
    zitemtree* g = group(100, "G", 1005, 3);
    put_line(100, 0, 0, 5, 0, g);
    // No section option or reference is given, so the command takes its group from the view's
    // current section. It has to be set before each run.
    view_.cur.section = g;
    ASSERT_EQ(run("UNGROUP"), "");
    EXPECT_EQ(g->header->sclass, 2005);
    ASSERT_EQ(run("REGROUP"), "");
    EXPECT_EQ(g->header->sclass, 1005);
    EXPECT_EQ(g->header->stroke, 3);
    zitemtree* old = group(200, "O", 950, 4);
    view_.cur.section = old;
    ASSERT_EQ(run("UNGROUP"), "");
    EXPECT_EQ(old->header->sclass, 2000);
    EXPECT_EQ(old->header->stroke, 0);
}

// Class 500 lies below 900, so the section is neither a group to open nor an opened one to close,
// and both commands must leave the class alone.
TEST_F(GroupCmdTest, WithoutAGroupNothingChanges)
{
    zitemtree* a = put_section(100, "A");
    a->header->sclass = 500;
    view_.cur.section = a;
    // A warning ("WILNON"), which the command line does not hand back.
    EXPECT_EQ(run("UNGROUP"), "");
    EXPECT_EQ(run("REGROUP"), "");
    EXPECT_EQ(a->header->sclass, 500);
}

TEST_F(GroupCmdTest, RegroupGroupSplitsTheSectionIntoGroups)
{
    zitemtree* sec = put_section(100, "W");
    put_line(100, 0, 0, 1, 0, sec);
    put_line(200, 1, 0, 2, 0, sec);
    zitemtree* a = group(300, "A", 1000, 0, sec);
    put_line(100, 0, 5, 1, 5, a);
    put_line(200, 1, 5, 2, 5, a);
    put_line(400, 3, 0, 4, 0, sec);
    put_section(500, "B", sec);
    ASSERT_EQ(run("REGROUP GROUP SECtion :W"), "");
    std::vector<zitemtree*> v;
    section_entries(sec, true, &v);
    ASSERT_EQ(v.size(), 3u);
    const char* names[] = {"G1", "G2", "G3"};
    // The 2 in the middle shows that A's content was moved into the new group. Had A been wrapped
    // whole, G2 would hold one entry.
    const int counts[] = {2, 2, 2};
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_TRUE(v[i]->header);
        // The name is a field of fixed width, so the string is built from a number of characters
        // and not read up to a terminator.
        EXPECT_EQ(std::string(v[i]->header->name, 2), names[i]);
        EXPECT_EQ(v[i]->header->sclass, 1000);
        EXPECT_EQ(entries(v[i]), counts[i]) << names[i];
    }
}

TEST_F(GroupCmdTest, RegroupGroupWithTooManyGroupsLeavesTheSection)
{
    zitemtree* sec = put_section(100, "W");
    // Each entry has class 1000 and so makes a group of its own, which makes 10001 the first count
    // above the limit.
    for (int line = 1; line <= 10001; ++line) {
        zitemtree* g = put_section(line, "X", sec);
        g->header->sclass = 1000;
    }
    EXPECT_EQ(run("REGROUP GROUP SECtion :W"), "UILFUL");
    // All entries must still be there, so the groups have to be counted before the section is
    // emptied.
    EXPECT_EQ(entries(sec), 10001);
}

class HolesTest : public GroupCmdTest {
protected:
    // The sides of a rectangle, the last one stopping short by gap.
    void rect(zitemtree* g, int line, float x, float y, float w, float h, float gap = 0)
    {
        put_line(line, x, y, x + w, y, g);
        put_line(line + 100, x + w, y + h, x + w, y, g);   // met end first
        put_line(line + 200, x + w, y + h, x, y + h, g);
        put_line(line + 300, x, y + h, x, y + gap, g);
    }
    // Only entries with a header are kept. An empty result therefore means that the section holds
    // its items directly and has no pieces below it.
    std::vector<zitemtree*> subs(zitemtree* s)
    {
        std::vector<zitemtree*> v, out;
        section_entries(s, true, &v);
        for (zitemtree* e : v)
            if (e->header)
                out.push_back(e);
        return out;
    }
};

// All twelve lines lie loose in the group, so they start as one piece that is cut into three
// chains. Without CLAss the group keeps 1005, the class of that piece, and stroke 1 becomes 1 + 10
// = 11.
TEST_F(HolesTest, AnOutlineWithTwoHolesBecomesOneSectionOfPieces)
{
    zitemtree* g = group(100, "G", 1005, 1);
    rect(g, 100, 0, 0, 100, 100);
    rect(g, 1000, 10, 10, 20, 20);
    rect(g, 2000, 50, 50, 20, 20);
    view_.cur.section = g;
    ASSERT_EQ(run("HOLEs"), "");
    EXPECT_EQ(g->header->sclass, 1005);
    EXPECT_EQ(g->header->stroke, 11);
    std::vector<zitemtree*> outline = subs(g);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0]->header->stroke, 20);
    std::vector<zitemtree*> pieces = subs(outline[0]);
    // The outline itself is the first piece and each hole adds one, so two holes give three.
    ASSERT_EQ(pieces.size(), 3u);
    for (zitemtree* p : pieces)
        EXPECT_EQ(items_of(p).size(), 4u);
}

// Outlines side by side, with two holes, none and one: each outline's
// section holds the holes that lie in it and no other, and an outline
// without holes is a section of its own items.
TEST_F(HolesTest, EachOutlineTakesTheHolesInsideIt)
{
    zitemtree* g = group(100, "G", 1005, 1);
    rect(g, 100, 0, 0, 100, 100);
    rect(g, 101, 200, 0, 100, 100);
    rect(g, 102, 400, 0, 100, 100);
    // The first hole stored belongs to the third square, so holes cannot be dealt out in the order
    // they come.
    rect(g, 1000, 410, 60, 20, 20);
    rect(g, 1001, 10, 10, 20, 20);
    rect(g, 1002, 50, 50, 20, 20);
    view_.cur.section = g;
    ASSERT_EQ(run("HOLEs"), "");
    std::vector<zitemtree*> outlines = subs(g);
    ASSERT_EQ(outlines.size(), 3u);
    std::vector<size_t> holes_seen;
    for (zitemtree* o : outlines) {
        std::vector<zitemtree*> pieces = subs(o);
        const zsize_tag box = o->extent;
        const float x0 = box.xmin;
        // With holes, one of the pieces is the outline itself, hence the count less one. Without
        // sub-sections there is no hole to count.
        holes_seen.push_back(pieces.empty() ? 0 : pieces.size() - 1);
        // Every item below the outline lies within its 100 x 100 square.
        std::vector<zitem*> all = pieces.empty() ? items_of(o) : std::vector<zitem*>{};
        for (zitemtree* p : pieces)
            for (zitem* it : items_of(p)) all.push_back(it);
        EXPECT_FALSE(all.empty());
        for (zitem* it : all) {
            EXPECT_GE(std::min(seg(it).start.x, seg(it).end.x), x0 - 0.01f);
            EXPECT_LE(std::max(seg(it).start.x, seg(it).end.x), x0 + 100.01f);
        }
    }
    // Sorting leaves the order of the outlines out of the test; only how many holes each one got
    // matters here.
    std::sort(holes_seen.begin(), holes_seen.end());
    EXPECT_EQ(holes_seen, (std::vector<size_t>{0, 1, 2}));
}

// Both rectangles have a gap of 2. For the big one the limit is 15 percent of 100, held to 10, so
// the gap closes. For the small one it is 15 percent of 10, which is 1.5, so the chain is dropped
// and nothing remains.
TEST_F(HolesTest, AGapClosesOnlyInALargeEnoughOutline)
{
    zitemtree* big = group(100, "G", 1003, 0);
    rect(big, 100, 0, 0, 100, 50, 2);
    view_.cur.section = big;
    ASSERT_EQ(run("HOLEs"), "");
    std::vector<zitemtree*> outline = subs(big);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(items_of(outline[0]).size(), 5u);   // with the closing line
    zitemtree* small = group(200, "S", 1003, 0);
    rect(small, 100, 0, 0, 10, 5, 2);
    view_.cur.section = small;
    EXPECT_EQ(run("HOLEs"), "UKFEND");
    // The failure comes before the group is cleared, so its four lines and its stroke must be as
    // they were.
    EXPECT_EQ(items_of(small).size(), 4u);   // left as it was
    EXPECT_EQ(small->header->stroke, 0);
}

// Stroke 2 becomes 12 when the group is built. Opening removes the level of the outline sections
// and puts the pieces directly in the group; closing must build that level again, with both pieces
// below it.
TEST_F(HolesTest, UngroupThenRegroupGivesTheBuiltGroupBack)
{
    zitemtree* g = group(100, "G", 1005, 2);
    rect(g, 100, 0, 0, 100, 100);
    rect(g, 1000, 10, 10, 20, 20);
    view_.cur.section = g;
    ASSERT_EQ(run("HOLEs"), "");
    ASSERT_EQ(g->header->stroke, 12);
    ASSERT_EQ(run("UNGROUP"), "");
    EXPECT_EQ(g->header->sclass, 2005);
    EXPECT_EQ(subs(g).size(), 2u);   // two plain pieces
    ASSERT_EQ(run("REGROUP"), "");
    EXPECT_EQ(g->header->sclass, 1005);
    EXPECT_EQ(g->header->stroke, 12);
    ASSERT_EQ(subs(g).size(), 1u);
    EXPECT_EQ(subs(subs(g)[0]).size(), 2u);
}

// T has sub-sections, so it is only walked through and keeps class 0. A and B are bottom sections,
// and 1004 mod 1000 + 1000 gives them 1004 again.
TEST_F(HolesTest, BottomBuildsEveryBottomSection)
{
    zitemtree* top = group(100, "T", 0, 0);
    zitemtree* a = group(100, "A", 0, 0, top);
    zitemtree* b = group(200, "B", 0, 0, top);
    rect(a, 100, 0, 0, 10, 10);
    rect(b, 100, 20, 0, 10, 10);
    view_.cur.section = top;
    ASSERT_EQ(run("HOLEs BOTtom CLAss 1004"), "");
    for (zitemtree* s : {a, b}) {
        EXPECT_EQ(s->header->sclass, 1004);
        EXPECT_EQ(s->header->stroke, 10);
        EXPECT_FALSE(subs(s).empty());
    }
    EXPECT_EQ(top->header->sclass, 0);
}

}  // namespace

namespace {

class GroupSplitTest : public GroupCmdTest {
protected:
    // The section entries directly below the group, in line order.
    std::vector<zitemtree*> subs(zitemtree* g)
    {
        std::vector<zitemtree*> v;
        // Loose items are kept here too, so a check of the size also shows that none is left
        // directly in the group.
        section_entries(g, true, &v);
        return v;
    }
};

TEST_F(GroupSplitTest, SplitMakesOneSubGroupPerChainAndOneForOtherItems)
{
    put_line(100, 0, 0, 10, 0);
    // This line touches the first one with its end, at (10, 0), so it has to be reversed before it
    // can follow.
    put_line(200, 20, 0, 10, 0);    // continues line 1 end to end
    put_line(300, 50, 50, 60, 50);  // a chain of its own
    put_text(400, 0, 20);
    ASSERT_EQ(run("GROUP (:,1)..(:,4) ITEMREF (:,50) SC"), "");
    zitemtree* g = section_find_line(doc_->root, 5000);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->header, nullptr);
    EXPECT_EQ(g->header->sclass, 0);   // a group of sub-groups is a plain section
    std::vector<zitemtree*> v = subs(g);
    ASSERT_EQ(v.size(), 3u);
    const int sizes[3] = {2, 1, 1};
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_NE(v[i]->header, nullptr);
        EXPECT_EQ(v[i]->header->sclass, 1000);
        EXPECT_EQ(std::string(v[i]->header->name, 10), "G" + std::to_string(i + 1) + std::string(8, ' '));
        EXPECT_EQ(static_cast<int>(items_of(v[i]).size()), sizes[i]) << i;
    }
    EXPECT_EQ(items_of(v[2])[0]->kind, TPLOTTEXT);
    // The chain runs through: the second line was turned round.
    std::vector<zitem*> chain = items_of(v[0]);
    EXPECT_NEAR(seg(chain[0]).end.x, seg(chain[1]).start.x, 0.005);
}

TEST_F(GroupSplitTest, OneChainStaysInTheGroupWithItsClass)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, 10);   // a quarter turn: one chain only when exact
    // The chain runs (0,0), (10,0), (10,10). REVERSE turns it round, so it starts at y = 10 and
    // ends at x = 0.
    ASSERT_EQ(run("GROUP (:,1)..(:,2) ITEMREF (:,50) SC 1 CLASS 7 REVERSE"), "");
    zitemtree* g = section_find_line(doc_->root, 5000);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->header->sclass, 7);
    std::vector<zitem*> items = items_of(g);
    ASSERT_EQ(items.size(), 2u);
    // Reversed: the chain starts where the second line ended.
    EXPECT_NEAR(seg(items[0]).start.y, 10, 0.005);
    EXPECT_NEAR(seg(items[1]).end.x, 0, 0.005);
    // Without the exact flag the bend splits them.
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, 10);
    ASSERT_EQ(run("GROUP (:,1)..(:,2) ITEMREF (:,60) SC"), "");
    zitemtree* g2 = section_find_line(doc_->root, 6000);
    ASSERT_NE(g2, nullptr);
    EXPECT_EQ(subs(g2).size(), 2u);
}

TEST_F(GroupSplitTest, ContinuingChainsOfEquivalentRuleTypesJoin)
{
    // Plain rules 41 and 42 differ only in their names; 43 cuts longer.
    var_define(doc_, "TYPES.");
    msgcode_clear();
    char name[64];
    // The loop defines types 41, 42 and 43. The first two share a CUT of 6 and the third has 9,
    // which is the one difference in measure that keeps it from joining.
    for (int tp = 1; tp <= 3; ++tp) {
        const std::pair<const char*, float> members[] = {{"TCODE", 40.0f + tp}, {"GENTP", 1}, {"RULHT", 1},
                                                          {"CUT", tp == 3 ? 9.0f : 6.0f}, {"GAP", 2}, {"LAND", 1}};
        std::snprintf(name, sizeof name, "TYPES.TP%d.", tp);
        var_define(doc_, name);
        msgcode_clear();
        for (const auto& m : members) {
            std::snprintf(name, sizeof name, "TYPES.TP%d.%s", tp, m.first);
            var_define(doc_, name);
            msgcode_clear();
            ASSERT_EQ(var_set_real(doc_, name, m.second), 1);
        }
        std::snprintf(name, sizeof name, "TYPES.TP%d.NAME$", tp);
        var_define(doc_, name);
        msgcode_clear();
        ASSERT_EQ(var_set_string(doc_, name, tp == 1 ? "A" : tp == 2 ? "B" : "C"), 1);
    }
    var_define(doc_, "TYPES.NTYPE");
    msgcode_clear();
    ASSERT_EQ(var_set_real(doc_, "TYPES.NTYPE", 3.0f), 1);
    ASSERT_NE(rule_type_find(doc_, 42), nullptr);
    // These checks settle that type 42 is known and plain, so a join that fails later is not
    // caused by a missing definition.
    ASSERT_EQ(rule_type_find(doc_, 42)->kind, RTK_PLAIN);
    // 42 continues 41 (end to start): one chain of the smaller type; 43
    // continues it too but is not equivalent.
    put(line_item(100, 10, 0, 20, 0, 42));
    // The line of type 41 is stored second but comes first in the chain, from 0 to 10. The join
    // therefore has to work against the line order, and both items end with type 41.
    put(line_item(200, 0, 0, 10, 0, 41));
    put(line_item(300, 20, 0, 30, 0, 43));
    ASSERT_EQ(run("GROUP (:,1)..(:,3) ITEMREF (:,50) SC"), "");
    zitemtree* g = section_find_line(doc_->root, 5000);
    ASSERT_NE(g, nullptr);
    std::vector<zitemtree*> v = subs(g);
    ASSERT_EQ(v.size(), 2u);
    std::vector<zitem*> joined = items_of(v[0]);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0]->type, 41);
    EXPECT_EQ(joined[1]->type, 41);
    EXPECT_EQ(items_of(v[1])[0]->type, 43);
    // Meeting at a right angle (dot product 0) they stay apart.
    put(line_item(100, 0, 0, 10, 0, 41));
    // The directions are (10, 0) and (0, 10), whose product is 10 * 0 + 0 * 10 = 0. The types
    // alone would let the two lines join.
    put(line_item(200, 10, 0, 10, 10, 42));
    ASSERT_EQ(run("GROUP (:,1)..(:,2) ITEMREF (:,60) SC"), "");
    zitemtree* g2 = section_find_line(doc_->root, 6000);
    ASSERT_NE(g2, nullptr);
    v = subs(g2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(items_of(v[0])[0]->type, 41);
    EXPECT_EQ(items_of(v[1])[0]->type, 42);
    ruletypes_table_free(doc_);
}

// The lines meet at a right angle, so the last case needs the exact form SC 1: only then do they
// stay one chain and the group keeps its class.
TEST_F(GroupSplitTest, TheGroupTakesItsClassFromClassOrStaysAPlainGroup)
{
    const struct {
        const char* options;
        int cls;
    } cases[] = {{"CLAss 1005", 1005}, {"", 1000}, {"CLAss 1005 SC 1", 1005}};
    int line = 50;
    for (const auto& c : cases) {
        put_line(100, 0, 0, 10, 0);
        put_line(200, 10, 0, 10, 10);
        char cmd[128];
        std::snprintf(cmd, sizeof cmd, "GROUP (:,1)..(:,2) ITEMREF (:,%d) %s", line, c.options);
        ASSERT_EQ(run(cmd), "") << cmd;
        zitemtree* g = section_find_line(doc_->root, line * 100);
        ASSERT_NE(g, nullptr) << cmd;
        EXPECT_EQ(g->header->sclass, c.cls) << cmd;
        EXPECT_EQ(std::string(g->header->name, 3), "G" + std::to_string(line)) << cmd;
        line += 10;
    }
}

TEST_F(GroupSplitTest, AClosedOutlineAndLooseTextsMakeTwoSubGroups)
{
    // A circle of four quarter arcs: smooth, so one chain.
    for (int q = 0; q < 4; ++q)
        put_arc(100 * (q + 1), 5, 5, 5, q * 1.5707963f, 1.5707963f);
    put_text(500, 3, 3);
    put_text(600, 5, 5);
    ASSERT_EQ(run("GROUP (:,1)..(:,6) ITEMREF (:,50) SC"), "");
    zitemtree* g = section_find_line(doc_->root, 5000);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->header->sclass, 0);
    std::vector<zitemtree*> v = subs(g);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(std::string(v[0]->header->name, 3), "G1 ");
    EXPECT_EQ(std::string(v[1]->header->name, 3), "G2 ");
    std::vector<zitem*> outline = items_of(v[0]);
    ASSERT_EQ(outline.size(), 4u);
    for (size_t i = 0; i < outline.size(); ++i) {
        const zgeomline_tag& a = seg(outline[i]);
        // The index wraps round, so the last arc is compared with the first and the test also
        // covers the closing of the outline.
        const zgeomline_tag& b = seg(outline[(i + 1) % outline.size()]);
        EXPECT_NEAR(a.end.x, b.start.x, 0.005) << i;   // in chain order, closed
        EXPECT_NEAR(a.end.y, b.start.y, 0.005) << i;
    }
    std::vector<zitem*> texts = items_of(v[1]);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->kind, TPLOTTEXT);
    EXPECT_EQ(texts[1]->kind, TPLOTTEXT);
}

}  // namespace
