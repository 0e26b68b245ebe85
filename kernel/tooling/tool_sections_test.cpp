// Sections and classes of placed stripping tools: where a new tool section
// goes, the table of tool-class names (case ignored, the last slot reused
// when all are taken), the "ALIGN" sections made from a tool's pusher
// clearance, and the classes a tool's sub-sections take from its source.

#include "kernel/tooling/tool_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/model/extent.h"
#include "kernel/model/section_edit.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

// Builds small stripping layouts and checks where a new tool section lands, how class names fill
// the STCOM. table, and what classifying a tool does to its clearance and sub-sections. The tests
// put boards together with add_section and outline_add, run the tooling call, then read sections,
// items and names back through the static helpers here. A code() of six blanks stands for no
// message code set, so a lookup that is expected to fail must clear its code before a test
// compares it.
class ToolSections : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->in_use = 1;
        d_->open = 1;
    }
    static std::string name_of(const zitemtree* s)
    {
        // The header name is ten characters padded with blanks, not a terminated string, so the
        // length is given and the padding cut. An all-blank name gives an empty string, since npos
        // + 1 is 0.
        std::string n(s->header->name, 10);
        n.erase(n.find_last_not_of(' ') + 1);
        return n;
    }
    std::string stcom(int n)
    {
        char var[24], value[4097] = "";
        std::snprintf(var, sizeof var, "STCOM.C%d.W$", n);
        // An undefined slot gives "-", which keeps it apart from a slot holding an empty name. The
        // code is cleared so that the probe does not upset a later code() check.
        if (!var_get_string(d_, var, value)) {
            msgcode_clear();
            return "-";
        }
        return value;
    }
    static zitemtree* child(zitemtree* s, const char* name)
    {
        std::vector<zitemtree*> e;
        // Entries with a header are sub-sections and those without one are items; child keeps the
        // first kind, items_of the second.
        section_entries(s, true, &e);
        for (zitemtree* x : e)
            if (x->header && name_of(x) == name)
                return x;
        return nullptr;
    }
    static std::vector<zitem*> items_of(zitemtree* s)
    {
        std::vector<zitem*> out;
        std::vector<zitemtree*> e;
        section_entries(s, true, &e);
        for (zitemtree* x : e)
            if (!x->header && x->item)
                out.push_back(x->item);
        return out;
    }
    static void circle(zdoc_tag* doc, zitemtree* s, int line, float cx, float cy, float r, int type)
    {
        // Start and end are the same point, so the full-turn sweep and the length 2 * pi * r have
        // to be set by hand to make it a circle.
        zitem* it = line_item(line, cx + r, cy, cx + r, cy, type);
        zgeomline_tag& g = item_as_line(it)->seg;
        g.centre = {cx, cy};
        g.radius = r;
        g.sweep = 2.0f * static_cast<float>(M_PI);
        g.length = 2.0f * static_cast<float>(M_PI) * r;
        itemtree_insert_item(doc, &it, s);
    }
};

TEST_F(ToolSections, NewToolSectionGoesUnderTheHoleOrTheOutsideBoard)
{
    zitemtree* fstrip = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* in = add_section(fstrip, "STRIPIN", 100);
    zitemtree* hole = add_section(in, "H1", 100);
    outline_add(d_, hole, 100, 10, 176, {{0, 0}, {50, 0}, {50, 50}, {0, 50}});

    const zcoord_tag outside{200, 200};
    zitemtree* a = tool_section_new(d_, &outside, "GT");
    ASSERT_NE(a, nullptr) << code();
    // No MSTRIP exists yet, so the path is made on the way and its empty GUL gives 0 + 1 as the
    // first number.
    EXPECT_EQ(name_of(a), "GT1");
    zitemref gul{};
    ASSERT_TRUE(doc_path_resolve(d_, ":MSTRIP:STRIPOUT:GUL", &gul));
    EXPECT_EQ(a->header->parent, gul.section);
    zitemtree* b = tool_section_new(d_, &outside, "GT");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(name_of(b), "GT2");   // the parent's last line plus 1

    // Inside H1, so the tool goes to the STRIPIN branch of MSTRIP instead of GUL.
    const zcoord_tag inside{25, 25};
    zitemtree* c = tool_section_new(d_, &inside, "GT");
    ASSERT_NE(c, nullptr);
    zitemref min{};
    ASSERT_TRUE(doc_path_resolve(d_, ":MSTRIP:STRIPIN", &min));
    EXPECT_EQ(c->header->parent, min.section);
    EXPECT_EQ(code(), "      ");

    // The hole's outline holds a point within 0.5 of it; a second hole
    // overlapping the first and later in line order is the one given back.
    const struct {
        zcoord_tag p;
        const char* hole;
    } cases[] = {{{50.4f, 25}, "H1"}, {{50.6f, 25}, nullptr}, {{25, -0.45f}, "H1"}, {{45, 45}, "H2"}};
    zitemtree* h2 = add_section(in, "H2", 200);
    outline_add(d_, h2, 100, 10, 176, {{40, 40}, {60, 40}, {60, 60}, {40, 60}});
    for (const auto& k : cases) {
        zitemtree* got = stripin_hole_at_point(d_, &k.p);
        if (k.hole == nullptr)
            EXPECT_EQ(got, nullptr) << k.p.x << " " << k.p.y;
        else
            EXPECT_EQ(got ? name_of(got) : std::string("-"), k.hole) << k.p.x << " " << k.p.y;
    }
}

TEST_F(ToolSections, ClassNamesIgnoreCaseAndTheLastSlotIsReused)
{
    zitemtree* gul = add_section(add_section(add_section(d_->root, "MSTRIP", 20100), "STRIPOUT", 100), "GUL", 100);
    zitemtree* t1 = add_section(gul, "GT1", 1);
    zitemtree* t2 = add_section(gul, "GT2", 2);
    // Both path separators and either case of the extension are covered: this name and the next
    // one both reduce to "pin" when case is ignored.
    tool_class_assign(d_, nullptr, "C:\\tools\\Pin.KVD", &xform_identity, 0, t1);
    EXPECT_EQ(stcom(1), "Pin");
    EXPECT_EQ(t1->header->sclass, 701);
    tool_class_assign(d_, nullptr, "/other/PIN.kvd", &xform_identity, 0, t2);
    EXPECT_EQ(t2->header->sclass, 701);
    // The second file reused slot 1, so slot 2 is still undefined and the first spelling "Pin"
    // stays.
    EXPECT_EQ(stcom(2), "-");

    char text[4097];
    EXPECT_TRUE(tool_class_name(d_, 701, text));
    EXPECT_STREQ(text, "Pin");
    // 700 is the base with no class number, so the text must come back empty, not keep the "Pin"
    // of the call before.
    EXPECT_FALSE(tool_class_name(d_, 700, text));
    EXPECT_STREQ(text, "");

    // Slot 1 holds "Pin", so these 98 names fill the table exactly, each landing in the first
    // undefined slot.
    for (int n = 2; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "T%d", n);
        ASSERT_EQ(tool_class_define(d_, name), n) << code();
    }
    EXPECT_EQ(tool_class_define(d_, "t50"), 50);
    // With all 99 slots taken and no match, the last one is renamed: "T99" is lost while "T98"
    // stays.
    EXPECT_EQ(tool_class_define(d_, "Newcomer"), 99);
    EXPECT_EQ(stcom(99), "Newcomer");
    EXPECT_EQ(stcom(98), "T98");
    EXPECT_EQ(code(), "      ");
}

// A square clearance gets alignment lines below its middle; a circular one
// none, and its "ALIGN" section keeps the plain class.
TEST_F(ToolSections, PusherClearanceBecomesAnAlignSection)
{
    zitemtree* gul = add_section(add_section(add_section(d_->root, "MSTRIP", 20100), "STRIPOUT", 100), "GUL", 100);
    zitemtree* square = add_section(gul, "GT1", 1);
    // A 20 by 10 clearance, so the horizontal through the middle of its box is y = 5, the bound on
    // ymax checked below.
    outline_add(d_, square, 100, 10, 190, {{0, 0}, {20, 0}, {20, 10}, {0, 10}});
    add_line(d_, square, 200, 5, 5, 15, 5, 1);   // the tool itself stays
    tool_class_assign(d_, nullptr, "SQ.KVD", &xform_identity, 0, square);
    zitemtree* align = child(square, "ALIGN");
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(align->header->sclass, 99);
    EXPECT_EQ(align->header->parent, square);
    int clearance = 0, lines = 0;
    for (zitem* it : items_of(align)) {
        if (it->type == 190)
            ++clearance;
        if (it->type == 203) {
            ++lines;
            zsize_tag b;
            item_extent(it, &b);
            EXPECT_LE(b.ymax, 5.0f);
            EXPECT_EQ(it->pointage, 0);
        }
    }
    // The four clearance lines now sit in the "ALIGN" section, and only the type 1 line is left
    // directly in the tool.
    EXPECT_EQ(clearance, 4);
    EXPECT_EQ(lines, 3);   // the bottom and the lower halves of the sides
    ASSERT_EQ(items_of(square).size(), 1u);
    EXPECT_EQ(items_of(square)[0]->type, 1);

    zitemtree* round = add_section(gul, "GT2", 2);
    circle(d_, round, 100, 50, 50, 8, 190);
    tool_class_assign(d_, nullptr, "ROUND.KVD", &xform_identity, 0, round);
    align = child(round, "ALIGN");
    ASSERT_NE(align, nullptr);
    // Class 99 is kept for sections with generated alignment lines; a circle yields none, so only
    // its type 190 item may be found here.
    EXPECT_NE(align->header->sclass, 99);
    for (zitem* it : items_of(align))
        EXPECT_EQ(it->type, 190);
    EXPECT_EQ(code(), "      ");
}

TEST_F(ToolSections, SubSectionsTakeTheirClassNamesFromTheSource)
{
    zdoc_tag* src = embed("SRC.KVD");
    var_define(src, "STCOM.");
    // Only slot 4 is defined in the source, so the name must be read straight from 704 - 700 = 4;
    // a search from slot 1 would stop at once.
    var_define(src, "STCOM.C4.");
    var_set_string(src, "STCOM.C4.W$", "Ejector");
    msgcode_clear();
    zitemtree* gul = add_section(add_section(add_section(d_->root, "MSTRIP", 20100), "STRIPOUT", 100), "GUL", 100);
    zitemtree* tool = add_section(gul, "GT1", 1);
    zitemtree* part = add_section(tool, "P", 100, 704);
    add_line(d_, part, 100, 0, 0, 5, 0, 1);
    tool_class_assign(d_, src, "MAIN.KVD", &xform_identity, 0, tool);
    // The layout's table is empty, so class 704 of the source becomes 701 here. The sub-section
    // takes its slot before the tool's own name, which leaves 702 for "MAIN".
    EXPECT_EQ(stcom(1), "Ejector");
    EXPECT_EQ(part->header->sclass, 701);
    EXPECT_EQ(stcom(2), "MAIN");
    EXPECT_EQ(tool->header->sclass, 702);
}

}  // namespace
