// Tests of reference copies across one-ups and knives and of the reference
// sets and texts of overlay item tables.

#include "kernel/layout/oneup_copies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/layout/overlay_table.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/section.h"

namespace {

class OneupCopiesTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        l1_ = add_section(doc_->root, 100, "L1");
    }
    void TearDown() override
    {
        itemref_set_free(&set_);
        ScanTest::TearDown();
    }
    // One-ups N1..Nn at lines 100, 200, ... placing the design (other at the given numbers).
    void oneups(int n, zdoc_tag* design, zdoc_tag* other = nullptr, int other_at = 0)
    {
        for (int i = 1; i <= n; ++i) {
            const std::string name = "N" + std::to_string(i);
            add_placed(l1_, 100 * i, name.c_str(), i == other_at ? other : design, kIdentity);
        }
    }
    zitemref ref(const char* path)
    {
        zitemref r{};
        EXPECT_TRUE(doc_path_resolve(doc_, path, &r)) << path;
        return r;
    }
    static std::string name_of(const zitemtree* node)
    {
        std::string n(node->header->name, SECTION_NAME_LEN);
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    static std::vector<int> lines_of(const zrefset* node)
    {
        std::vector<int> out;
        for (const zlinerange* r = node->ranges; r != nullptr; r = r->next)
            out.push_back(r->first == r->last ? r->first : -1);
        return out;
    }
    static void entry(zoverlaytable* t, const char* design, const char* section)
    {
        const int e = t->count++;
        std::strncpy(t->design[static_cast<size_t>(e)].data(), design, OVERLAY_DESIGN_LEN - 1);
        std::strncpy(t->section[static_cast<size_t>(e)].data(), section, OVERLAY_SECTION_LEN - 1);
        t->selected[static_cast<size_t>(e)] = 1;
    }

    zitemtree* l1_ = nullptr;
    zrefset* set_ = nullptr;
};

TEST_F(OneupCopiesTest, AReferenceThroughOneOneUpReachesTheOthersOfItsDesign)
{
    zdoc_tag* a = new_doc("A.KVD");
    zdoc_tag* b = new_doc("B.KVD");
    oneups(12, a, b, 5);
    zitemref through = ref(":L1:N10");
    set_ = itemref_node_new_line(&through, 300);
    itemref_set_add_copies(&set_);

    std::vector<std::string> got;
    for (const zrefset* n = set_; n != nullptr; n = n->next) {
        ASSERT_GE(n->ref.placed_count, 1);
        got.push_back(name_of(n->ref.placed[0]));
        EXPECT_EQ(lines_of(n), std::vector<int>{300});
    }
    // Copies in front, in one-up order, the picked node last; N5 places another design.
    const std::vector<std::string> want = {"N1", "N2", "N3", "N4", "N6", "N7", "N8", "N9", "N11", "N12", "N10"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(code(), "      ");
}

TEST_F(OneupCopiesTest, APickedKnifeBringsTheOtherKnives)
{
    add_section(l1_, 100, "KNIFE1");
    add_section(l1_, 200, "KNIFE2");
    add_section(l1_, 300, "KNIFE3");
    add_section(l1_, 400, "OTHER");
    zitemref layer = ref(":L1");
    set_ = itemref_node_new_line(&layer, 200);
    itemref_set_add_copies(&set_);
    ASSERT_NE(set_, nullptr);
    EXPECT_EQ(set_->ref.section, l1_);
    EXPECT_EQ(lines_of(set_), (std::vector<int>{100, 300}));
    ASSERT_NE(set_->next, nullptr);
    EXPECT_EQ(lines_of(set_->next), std::vector<int>{200});
    EXPECT_EQ(set_->next->next, nullptr);

    // A knife numbered past the layer's line count is still found by name.
    add_section(l1_, 450, "KNIFE9");
    zrefset* knives = nullptr;
    itemref_knife_copies(200, &knives);
    ASSERT_NE(knives, nullptr);
    EXPECT_EQ(lines_of(knives), (std::vector<int>{100, 300, 450}));
    itemref_set_free(&knives);
}

// A knife's name begins with KNIFE, in either case; a name that is only the
// beginning of KNIFE is none.
TEST(NamePrefixMatch, TheNameMustBeginWithTheWholeText)
{
    struct Case {
        const char* name;
        bool knife;
    } cases[] = {{"KNIFE12", true}, {"knife3", true}, {"KNIFE", true}, {"KNIF", false}, {"K", false}, {"XKNIFE", false}};
    for (const Case& c : cases) {
        zsection_header h{};
        std::memset(h.name, ' ', sizeof h.name);
        std::memcpy(h.name, c.name, std::strlen(c.name));
        EXPECT_EQ(name_prefix_match(&h, "KNIFE"), c.knife) << c.name;
    }
}

TEST_F(OneupCopiesTest, OverlayTablesGiveSetsAndTexts)
{
    add_section(l1_, 100, "KNIFE1");
    add_section(l1_, 200, "KNIFE2");
    add_section(l1_, 300, "KNIFE3");
    zdoc_tag* a = new_doc("A.KVD");
    add_section(a->root, 500, "X", 0, a);
    add_placed(l1_, 400, "N1", a, kIdentity);

    struct Case {
        std::vector<std::pair<const char*, const char*>> entries;
        std::string text;
        int nodes;
    };
    const Case cases[] = {
        // Two knife entries: one text for :L1 with the first and the last knife
        // (paths are written relative to the position, the root here).
        {{{"", "SINGLE KNIFE"}, {"", "SINGLE KNIFE"}}, "(L1,1,3)", 1},
        // A section of each one-up placing the design, by its line in the design.
        {{{"a.kvd", "X"}}, "(L1:N1,5)", 1},
        // A whole section of the layout.
        {{{"", ":L1:KNIFE2"}}, "(L1:KNIFE2,0..)", 1},
        // Paths that do not resolve add nothing.
        {{{"", ":NOWHERE"}, {"B.KVD", "X"}, {"a.kvd", "MISSING"}}, "", 0},
    };
    for (const Case& c : cases) {
        zoverlaytable table{};
        for (const auto& e : c.entries)
            entry(&table, e.first, e.second);
        std::string text;
        itemref_set_free(&set_);
        overlay_refs_build(&table, &set_, &text);
        EXPECT_EQ(text, c.text);
        int nodes = 0;
        for (const zrefset* n = set_; n != nullptr; n = n->next)
            ++nodes;
        EXPECT_EQ(nodes, c.nodes) << c.text;
        EXPECT_EQ(code(), "      ") << c.text;
    }
}

TEST_F(OneupCopiesTest, AReferenceTextKeepsWithinItsLength)
{
    zitemtree* s = doc_->root;
    std::string path;
    for (int i = 0; i < 14; ++i) {
        const std::string name = "DEEPNAME" + std::to_string(10 + i);
        s = add_section(s, 100, name.c_str());
        path += ":" + name;
    }
    zitemref deep = ref(path.c_str());
    std::string text, p;
    itemref_text_one(&deep, 250, &text, &p);
    EXPECT_LE(text.size(), 131u);
    EXPECT_EQ(text.substr(text.size() - 5), ",2.5)");
    EXPECT_EQ(text.rfind("(DEEPNAME10", 0), 0u);
}

}  // namespace

namespace {

// A set holding a one-up reference and a picked knife: the knife node first,
// then the one-up copies, then the set as it was; a knife picked as part of
// a range of lines is no pick of one knife.
TEST_F(OneupCopiesTest, KnifeNodeThenOneUpCopiesInFrontOfTheSet)
{
    zdoc_tag* a = new_doc("A.KVD");
    add_section(l1_, 50, "KNIFE1");
    add_section(l1_, 60, "KNIFE2");
    oneups(3, a);
    zitemref layer = ref(":L1");
    for (int first : {50, 60}) {
        zitemref through = ref(":L1:N2");
        set_ = itemref_node_new_line(&through, 700);
        zrefset* knife = itemref_node_new_line(&layer, static_cast<int16_t>(first));
        if (first == 60)
            knife->ranges->first = 50;   // lines 50..60: no single knife
        set_->next = knife;
        itemref_set_add_copies(&set_);
        std::vector<std::string> got;
        for (const zrefset* n = set_; n != nullptr; n = n->next)
            got.push_back(n->ref.placed_count >= 1 ? name_of(n->ref.placed[0]) : std::string("L1"));
        if (first == 50) {
            EXPECT_EQ(got, (std::vector<std::string>{"L1", "N1", "N3", "N2", "L1"}));
            EXPECT_EQ(lines_of(set_), std::vector<int>{60});
        } else {
            EXPECT_EQ(got, (std::vector<std::string>{"N1", "N3", "N2", "L1"}));
        }
        EXPECT_EQ(code(), "      ");
        itemref_set_free(&set_);
    }
}

}  // namespace

namespace {

// N1 as its own one-up is told from N10 and N11 over the whole name; a gap in
// the numbering ends the search; a one-up placing nothing ends an overlay
// entry's search; two entries of one design and one-up join in one text.
TEST_F(OneupCopiesTest, WholeNamesGapsAndEntriesOfOneDesign)
{
    zdoc_tag* a = new_doc("A.KVD");
    oneups(11, a);
    add_placed(l1_, 1300, "N13", a, kIdentity);   // past the gap at N12
    zitemref through = ref(":L1:N1");
    set_ = itemref_node_new_line(&through, 100);
    itemref_set_add_copies(&set_);
    std::vector<std::string> got;
    for (const zrefset* n = set_; n != nullptr; n = n->next)
        got.push_back(name_of(n->ref.placed[0]));
    EXPECT_EQ(got, (std::vector<std::string>{"N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N10", "N11", "N1"}));
    itemref_set_free(&set_);

    add_section(a->root, 100, "X", 0, a);
    add_section(a->root, 200, "Y", 0, a);
    zoverlaytable table{};
    entry(&table, "a", "X");   // the first character of A.KVD
    entry(&table, "A.KVD", "Y");
    entry(&table, "A.KVD", "MISSING");
    std::string text;
    overlay_refs_build(&table, &set_, &text);
    EXPECT_EQ(text, "(L1:N1,1,2)");
    int nodes = 0;
    for (const zrefset* n = set_; n != nullptr; n = n->next)
        ++nodes;
    EXPECT_EQ(nodes, 22);   // X and Y through each of N1..N11 (N12 ends the search)
    EXPECT_EQ(code(), "      ");
}

}  // namespace

namespace {

// Only the first picked knife brings the others: a second picked knife of
// the set is left as it is; a depth-0 pick of a line that is no knife
// before them does not stop the search.
TEST_F(OneupCopiesTest, OnlyTheFirstPickedKnifeBringsTheOthers)
{
    add_section(l1_, 100, "KNIFE1");
    add_section(l1_, 200, "KNIFE2");
    add_section(l1_, 300, "KNIFE3");
    add_section(l1_, 400, "OTHER");
    zitemref layer = ref(":L1");
    set_ = itemref_node_new_line(&layer, 400);
    set_->next = itemref_node_new_line(&layer, 300);
    set_->next->next = itemref_node_new_line(&layer, 100);
    itemref_set_add_copies(&set_);
    std::vector<std::vector<int>> got;
    for (const zrefset* n = set_; n != nullptr; n = n->next) got.push_back(lines_of(n));
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{100, 200}, {400}, {300}, {100}}));
    EXPECT_EQ(code(), "      ");
}

}  // namespace
