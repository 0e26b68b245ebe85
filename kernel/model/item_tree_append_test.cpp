// Tests of appends in rising line order: the same items and sub-sections
// go into one section by the plain insert and into another through append
// runs, and the two trees, with the sections above them, must match node for
// node (shape, kinds, boxes, ranges, flags, links).

#include "kernel/model/item_tree_append.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel/model/extent.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

// One step of a run: an item at a line (a line item, or a construction line
// without extent), or a sub-section entry of the given class with a few
// items of its own.
struct step {
    int line;
    bool conline = false;
    bool section = false;
    int sclass = 0;
};

class AppendTest : public TreeTest {
protected:
    zitem* make_item(const step& s, float x, float y)
    {
        if (!s.conline) return line_item(s.line, x, y, x + 3.0f, y + 1.0f);
        zitem* it = nullptr;
        item_new(&it, TCONLINE);
        it->line = static_cast<int16_t>(s.line);
        return it;
    }

    // Runs the steps into `section`, appending through a run or inserting.
    void run_steps(const std::vector<step>& steps, zitemtree* section, bool append)
    {
        zitemappend run;
        int sub = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            const step& s = steps[i];
            const float x = static_cast<float>((s.line * 37) % 101), y = static_cast<float>((s.line * 53) % 89);
            if (s.section) {
                itemtree_append_flush(&run);
                zitemtree* n = add_section(section, ("SUB" + std::to_string(sub++)).c_str(), s.line, s.sclass);
                for (int k = 1; k <= 3; ++k) {
                    zitem* it = line_item(100 * k, x - k, y - 2.0f * k, x, y);
                    if (!append || !itemtree_append_item(&run, doc_, &it, n)) itemtree_insert_item(doc_, &it, n);
                }
                itemtree_append_flush(&run);
                continue;
            }
            zitem* it = make_item(s, x, y);
            if (!append || !itemtree_append_item(&run, doc_, &it, section)) itemtree_insert_item(doc_, &it, section);
        }
        itemtree_append_flush(&run);
    }

    // Node for node: false (with a failure) at the first difference.
    static bool same(const zitemtree* a, const zitemtree* b, const std::string& where)
    {
        if (a == nullptr || b == nullptr) {
            EXPECT_EQ(a == nullptr, b == nullptr) << where;
            return (a == nullptr) == (b == nullptr);
        }
        EXPECT_EQ(a->kind, b->kind) << where;
        EXPECT_EQ(a->first, b->first) << where;
        EXPECT_EQ(a->last, b->last) << where;
        EXPECT_EQ(a->noextent, b->noextent) << where;
        EXPECT_TRUE(extent_compare(&a->extent, &b->extent)) << where;
        EXPECT_EQ(a->header == nullptr, b->header == nullptr) << where;
        EXPECT_EQ(a->item == nullptr, b->item == nullptr) << where;
        if (a->item && b->item) {
            EXPECT_EQ(a->item->line, b->item->line) << where;
        }
        if (a->header && b->header) {
            EXPECT_EQ(a->header->sclass, b->header->sclass) << where;
        }
        for (const zitemtree* c : {a->left, a->right})
            if (c != nullptr) {
                EXPECT_EQ(c->parent, a) << where;
            }
        for (const zitemtree* c : {b->left, b->right})
            if (c != nullptr) {
                EXPECT_EQ(c->parent, b) << where;
            }
        if (::testing::Test::HasFailure()) return false;
        return same(a->left, b->left, where + "L") && same(a->right, b->right, where + "R");
    }

    void check(const char* name, const std::vector<step>& steps)
    {
        SCOPED_TRACE(name);
        // Each section one level below a section of its own, so that the
        // refresh above the appended section is checked too; a sibling item
        // gives the outer sections a box to widen.
        zitemtree* outer[2];
        zitemtree* inner[2];
        for (int k = 0; k < 2; ++k) {
            outer[k] = add_section(doc_->root, k == 0 ? "PLAIN" : "RUN", 100 + 100 * k);
            add_line(outer[k], 50, -1, -1, 0, 0);
            inner[k] = add_section(outer[k], "S", 100);
            add_line(outer[k], 200, 5, 5, 6, 6);
        }
        run_steps(steps, inner[0], false);
        run_steps(steps, inner[1], true);
        // The outer sections stand at lines of their own; below them all matches.
        EXPECT_TRUE(extent_compare(&outer[0]->extent, &outer[1]->extent));
        EXPECT_EQ(outer[0]->kind, outer[1]->kind);
        EXPECT_TRUE(same(outer[0]->left, outer[1]->left, "L") && same(outer[0]->right, outer[1]->right, "R"));
        for (zitemtree* o : outer) section_delete_line(doc_->root, o->first);
    }
};

std::vector<step> lines(const std::vector<int>& at)
{
    std::vector<step> v;
    for (int l : at) v.push_back(step{l});
    return v;
}

TEST_F(AppendTest, RunsBuildTheTreesOfThePlainInsert)
{
    std::vector<int> even, gaps, mixed;
    for (int l = 1; l <= 300; ++l) even.push_back(l);
    std::mt19937 rng(11);
    for (int l = 1; l < 29000;) {
        gaps.push_back(l);
        l += 1 + static_cast<int>(rng() % (rng() % 7 == 0 ? 400 : 6));
    }
    // Rising runs broken by twins and by lines below the last.
    for (int k = 0; k < 600; ++k) {
        const int l = 10 + k * 20 + static_cast<int>(rng() % 5);
        mixed.push_back(l);
        if (rng() % 9 == 0) mixed.push_back(l);
        if (rng() % 13 == 0) mixed.push_back(l - 15);
    }
    check("one to three hundred", lines(even));
    check("uneven gaps", lines(gaps));
    check("twins and lines below the last", lines(mixed));
    check("one item", lines({7}));
    check("two items", lines({7, 9}));

    std::vector<step> sections;
    for (int k = 0; k < 400; ++k) {
        step s{5 + 3 * k};
        if (k % 37 == 5) s.section = true;
        if (k % 74 == 5) s.sclass = 991;   // a marker box before a leaf
        if (k % 11 == 3) s.conline = true;  // no extent
        sections.push_back(s);
    }
    check("sub-sections and items without extent", sections);
}

}  // namespace
