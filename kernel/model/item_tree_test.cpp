// Tests of the item tree: the shape of small inserts, twins, unlinking, the
// extent rules, and a long random run checked against a sorted multimap with
// the tree's invariants verified after every step.

#include <algorithm>
#include <map>
#include <set>
#include <random>
#include <vector>

#include "kernel/model/extent.h"
#include "kernel/core/text_format.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

// Checks every invariant of the subtree below `n` inside section `sec`;
// appends the entries in order. Returns false (with a gtest failure) on the
// first violation.
struct TreeChecker {
    std::vector<const zitemtree*> entries;

    static bool box_equal(const zsize_tag& a, const zsize_tag& b) { return extent_compare(&a, &b); }

    void fail(const char* what, const zitemtree* n)
    {
        ok = false;
        ADD_FAILURE() << what << " at node line " << n->first << ".." << n->last;
    }

    bool ok = true;

    // Returns whether a named section lies at or below n (n an entry or inner node).
    bool node(const zitemtree* n, const zitemtree* sec)
    {
        if (n->kind == TREE_LEAF) {
            if (n->left || n->right || n->header || !n->item) fail("leaf shape", n);
            if (n->first != n->last || n->first != n->item->line) fail("leaf line", n);
            entries.push_back(n);
            return false;
        }
        if (n->header) {
            // A sub-section entry.
            if (n->header->parent != sec) fail("header parent", n);
            if (n->first != n->last) fail("section entry range", n);
            if (n->kind < TREE_SECTIONS) fail("section kind", n);
            entries.push_back(n);
            TreeChecker sub;
            sub.content(n);
            if (!sub.ok) ok = false;
            return true;
        }
        if (!n->left || !n->right) fail("inner node without two children", n);
        if (!ok) return false;
        if (n->left->parent != n || n->right->parent != n) fail("parent link", n);
        bool below = node(n->left, sec);
        below = node(n->right, sec) || below;
        if (n->left->last > n->right->first) fail("order", n);
        if (n->first != n->left->first || n->last != n->right->last) fail("range", n);
        if (n->kind != (below ? TREE_SECTIONS : TREE_ITEMS)) fail("inner kind", n);
        zsize_tag box = n->right->extent;
        if (n->left->header && n->left->header->sclass == 991 && n->right->kind == TREE_LEAF) {
            box = n->left->extent;
        } else {
            extent_union(&n->left->extent, &box);
        }
        if (!box_equal(box, n->extent)) fail("inner extent", n);
        if (n->noextent != (n->left->noextent | n->right->noextent)) fail("no-extent flag", n);
        return below;
    }

    // The content of a section node.
    void content(const zitemtree* s)
    {
        if (!s->left) {
            if (s->right) fail("section with only a second child", s);
            return;
        }
        if (s->left->parent != s) fail("first child parent", s);
        if (!s->right) {
            if (s->left->kind != TREE_LEAF && !s->left->header) fail("only child not an entry", s);
            node(s->left, s);
            if (!box_equal(s->left->extent, s->extent)) fail("section extent (one child)", s);
            return;
        }
        if (s->right->parent != s) fail("second child parent", s);
        node(s->left, s);
        node(s->right, s);
        if (s->left->last > s->right->first) fail("section order", s);
        zsize_tag box = s->right->extent;
        if (s->left->header && s->left->header->sclass == 991 && s->right->kind == TREE_LEAF) {
            box = s->left->extent;
        } else {
            extent_union(&s->left->extent, &box);
        }
        if (!box_equal(box, s->extent)) fail("section extent", s);
    }
};

// What an entry holds: its item, or its section header (a node itself may
// move when the tree splits or unlinks around it).
const void* held(const zitemtree* n)
{
    if (!n) return nullptr;
    return n->header ? static_cast<const void*>(n->header) : static_cast<const void*>(n->item);
}

int tree_depth(const zitemtree* n)
{
    if (!n) return 0;
    int l = n->header && n->left ? 0 : tree_depth(n->left);
    int r = tree_depth(n->right);
    return 1 + (l > r ? l : r);
}

}  // namespace

// ---- Shape of small inserts

TEST_F(TreeTest, FirstInsertsShapeTheSection)
{
    zitemtree* root = doc_->root;
    zitemtree* a = add_line(root, 100);
    EXPECT_EQ(root->left, a);
    EXPECT_EQ(root->right, nullptr);
    EXPECT_EQ(a->parent, root);

    zitemtree* b = add_line(root, 200);
    EXPECT_EQ(root->left, a);
    EXPECT_EQ(root->right, b);

    // 50 goes before 100: the first leaf is split into an inner node (50, 100).
    zitemtree* c = add_line(root, 50);
    zitemtree* inner = root->left;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->kind, TREE_ITEMS);
    EXPECT_EQ(inner->left, c);
    EXPECT_EQ(inner->right->item->line, 100);
    EXPECT_EQ(inner->first, 50);
    EXPECT_EQ(inner->last, 100);
    EXPECT_EQ(root->right, b);
    EXPECT_EQ(section_find_line(root, 100)->item->line, 100);
}

TEST_F(TreeTest, TwinsKeepInsertOrderAndFindGivesTheFirst)
{
    zitemtree* root = doc_->root;
    add_line(root, 100);
    const void* first = held(add_line(root, 300));
    const void* second = held(add_line(root, 300));
    const void* third = held(add_line(root, 300));
    EXPECT_EQ(held(section_find_line(root, 300)), first);
    TreeChecker ck;
    ck.content(root);
    ASSERT_EQ(ck.entries.size(), 4u);
    EXPECT_EQ(held(ck.entries[1]), first);
    EXPECT_EQ(held(ck.entries[2]), second);
    EXPECT_EQ(held(ck.entries[3]), third);
}

// Many equal lines (a reader that numbers more items than a section has
// lines) go in beside their run, each after its twins, among other lines.
TEST_F(TreeTest, ManyTwinsKeepTheirOrderBesideOtherLines)
{
    zitemtree* root = doc_->root;
    std::vector<const void*> want;
    want.push_back(held(add_line(root, 100)));
    want.push_back(held(add_line(root, 32767)));
    std::vector<const void*> twins;
    for (int i = 0; i < 5000; i++) {
        if (i % 1000 == 500)
            want.insert(want.begin() + 1, held(add_line(root, 200 + i)));
        twins.push_back(held(add_line(root, 32767)));
    }
    want.insert(want.end(), twins.begin(), twins.end());
    TreeChecker ck;
    ck.content(root);
    ASSERT_TRUE(ck.ok);
    ASSERT_EQ(ck.entries.size(), want.size());
    // The lines 200 + i went in in ascending order, each in front of the run.
    std::sort(want.begin() + 1, want.begin() + 6, [&](const void* a, const void* b) {
        return static_cast<const zitem*>(a)->line < static_cast<const zitem*>(b)->line;
    });
    for (size_t k = 0; k < want.size(); k++)
        ASSERT_EQ(held(ck.entries[k]), want[k]) << k;
    EXPECT_EQ(held(section_find_line(root, 32767)), want[6]);
}

TEST_F(TreeTest, UnlinkOneOfTwoLeavesTheOtherAsOnlyChild)
{
    zitemtree* root = doc_->root;
    zitemtree* a = add_line(root, 100, 0, 0, 5, 5);
    zitemtree* b = add_line(root, 200, 10, 10, 20, 30);
    EXPECT_FLOAT_EQ(root->extent.xmax, 20.0f);
    zitemtree* taken = section_take_line(root, 100);
    EXPECT_EQ(taken, a);
    EXPECT_EQ(taken->parent, nullptr);
    EXPECT_EQ(root->left, b);
    EXPECT_EQ(root->right, nullptr);
    EXPECT_TRUE(extent_compare(&root->extent, &b->extent));
    itemtree_free(&taken);
    EXPECT_TRUE(section_delete_line(root, 200));
    EXPECT_EQ(root->left, nullptr);
    EXPECT_TRUE(itemtree_is_empty(root));
    EXPECT_FALSE(section_delete_line(root, 200));
}

TEST_F(TreeTest, ExtentRulesOfSectionsAndItemsWithoutExtent)
{
    zitemtree* root = doc_->root;
    zitemtree* s = add_section(root, "FRAME", 100, 991);
    add_line(s, 100, 0, 0, 10, 10);
    // A class-991 section followed by an item leaf gives their parent the
    // section's box alone.
    add_line(root, 200, 50, 50, 60, 60);
    EXPECT_FLOAT_EQ(root->extent.xmax, 10.0f);

    // A construction line has no extent and marks the path above it.
    zitemtree* other = add_section(root, "OTHER", 300);
    add_line(other, 100, 50, 50, 60, 60);
    zitem* con = nullptr;
    item_new(&con, TCONLINE);
    con->line = 200;
    item_as_conline(con)->point = {0, 0};
    item_as_conline(con)->vector = {1, 0};
    zitemtree* leaf = itemtree_insert_item(doc_, &con, other);
    EXPECT_EQ(leaf->noextent, 1);
    EXPECT_EQ(other->noextent, 1);
    EXPECT_FLOAT_EQ(other->extent.xmax, 60.0f);
    zsize_tag box;
    extent_init(&box);
    itemtree_extent_transformed(other, &xform_identity, &box);
    EXPECT_FLOAT_EQ(box.xmin, 50.0f);   // the construction line is left out
    TreeChecker ck;
    ck.content(other);
    EXPECT_TRUE(ck.ok);
}

TEST_F(TreeTest, RightmostItem)
{
    float x = 0, y = 0;
    itemtree_rightmost_item(doc_->root, &x, &y, nullptr);
    EXPECT_FLOAT_EQ(x, -1e10f);

    add_line(doc_->root, 100, 0, 0, 10, 3);
    add_line(doc_->root, 200, 40, 7, 20, 1);
    add_line(doc_->root, 300, 5, 5, 6, 6);
    zgeomline_tag g{};
    itemtree_rightmost_item(doc_->root, &x, &y, &g);
    EXPECT_FLOAT_EQ(x, 40.0f);
    EXPECT_FLOAT_EQ(y, 7.0f);
    EXPECT_FLOAT_EQ(g.end.x, 20.0f);
}

TEST_F(TreeTest, ItemListAndCopyKeepLineOrder)
{
    zitemtree* root = doc_->root;
    for (int line : {500, 100, 300, 200, 400}) add_line(root, line, 0, 0, float(line), 1);
    zitemtree* sub = add_section(root, "SUB", 250);
    add_line(sub, 100, 0, 0, 1, 1);

    zitem* list = nullptr;
    section_item_list(root, &list);
    std::vector<int> lines;
    for (zitem* it = list; it; it = it->link) lines.push_back(it->line);
    EXPECT_EQ(lines, (std::vector<int>{100, 200, 100, 300, 400, 500}));

    ztransform_tag shift = xform_identity;
    shift.tx = 1000;
    zitemtree* copy = itemtree_copy(root, &shift);
    ASSERT_NE(copy, nullptr);
    TreeChecker ck;
    ck.content(copy);
    EXPECT_TRUE(ck.ok);
    ASSERT_EQ(ck.entries.size(), 6u);
    EXPECT_NE(ck.entries[2]->header, nullptr);
    EXPECT_EQ(std::string(ck.entries[2]->header->name, 10), "SUB       ");
    EXPECT_FLOAT_EQ(copy->extent.xmin, 1000.0f);
    itemtree_free(&copy);
    EXPECT_EQ(copy, nullptr);
}

// The document's positions follow a section node when the tree moves it.
TEST_F(TreeTest, PositionsFollowSplitAndUnlink)
{
    zitemtree* root = doc_->root;
    zitemtree* s = add_section(root, "KEEP", 200);
    itemref_init(doc_, s, &doc_->pos);
    itemref_init(doc_, s, &doc_->pos2);
    zview_tag view;
    view_init(&view);
    itemref_init(doc_, s, &view.cur);
    current_view_set(&view);

    auto named_keep = [](const zitemtree* n) {
        return n && n->header && std::string(n->header->name, 10) == "KEEP      ";
    };
    // Entries keep their nodes while the tree grows and shrinks around
    // them: any holder of the section (a reference kept by a command, the
    // undo journal's last section) or of a leaf stays good.
    zitemtree* leaf = add_line(root, 1000);
    std::mt19937 rng(7);
    for (int i = 0; i < 400; i++) {
        add_line(root, 1 + static_cast<int>(rng() % 400));
        ASSERT_TRUE(named_keep(doc_->pos.section)) << i;
        ASSERT_TRUE(named_keep(doc_->pos2.section)) << i;
        ASSERT_TRUE(named_keep(view.cur.section)) << i;
        ASSERT_EQ(section_find_line(root, 200), s) << i;
        ASSERT_EQ(section_find_line(root, 1000), leaf) << i;
    }
    for (int i = 0; i < 300; i++) {
        int line = 1 + static_cast<int>(rng() % 400);
        if (line == 200) continue;
        zitemtree* n = section_take_line(root, line);
        if (n) itemtree_free(&n);
        ASSERT_TRUE(named_keep(doc_->pos.section)) << i;
        ASSERT_TRUE(named_keep(doc_->pos2.section)) << i;
        ASSERT_EQ(section_find_line(root, 200), s) << i;
        ASSERT_EQ(section_find_line(root, 1000), leaf) << i;
    }
    current_view_set(nullptr);
    view_reset(&view);
}

// A long random run against a sorted multimap: insert (items and some
// sections), find and unlink. Every step is compared with the model; the
// whole tree (invariants, extents, order) is checked after each of the first
// 3,000 steps and after every 25th step later, when the tree is large.
TEST_F(TreeTest, RandomRunMatchesMultimap)
{
    zitemtree* root = doc_->root;
    std::multimap<int, const void*> model;
    std::mt19937 rng(12345);
    const int steps = 30000;
    int sections = 0;
    for (int step = 0; step < steps; step++) {
        int op = static_cast<int>(rng() % 10);   // 6 in 10 insert, 2 find, 2 unlink
        int line = 1 + static_cast<int>(rng() % 30000);
        if (op < 6 || model.empty()) {
            zitemtree* n;
            if (rng() % 50 == 0) {
                char name[11];
                std::snprintf(name, sizeof name, "S%d", sections++);
                n = add_section(root, name, line);
                add_line(n, 100, float(line), 0, float(line) + 1, 1);
            } else {
                float x = static_cast<float>(rng() % 1000);
                n = add_line(root, line, x, x / 2, x + 3, x);
            }
            model.emplace(line, held(n));
        } else if (op < 8) {
            auto it = model.lower_bound(line);
            const void* want = (it != model.end() && it->first == line) ? it->second : nullptr;
            ASSERT_EQ(held(section_find_line(root, line)), want) << "step " << step;
            if (!model.empty()) {
                auto any = model.lower_bound(line);
                if (any == model.end()) any = model.begin();
                ASSERT_EQ(held(section_find_line(root, any->first)), model.lower_bound(any->first)->second);
            }
        } else {
            auto it = model.lower_bound(line);
            if (it == model.end()) it = model.begin();
            zitemtree* n = section_take_line(root, it->first);
            ASSERT_EQ(held(n), it->second) << "step " << step;
            model.erase(it);
            itemtree_free(&n);
        }
        if (step >= 3000 && step % 25 != 0 && step != steps - 1) continue;
        TreeChecker ck;
        ck.content(root);
        ASSERT_TRUE(ck.ok) << "step " << step;
        ASSERT_EQ(ck.entries.size(), model.size()) << "step " << step;
        size_t k = 0;
        for (const auto& e : model) ASSERT_EQ(held(ck.entries[k++]), e.second) << "step " << step;
    }
}

TEST_F(TreeTest, AscendingAndDescendingInsertsStayShallow)
{
    for (int pass = 0; pass < 2; pass++) {
        zitemtree* s = add_section(doc_->root, pass ? "DOWN" : "UP", 100 + pass * 100);
        for (int i = 1; i <= 30000; i++) add_line(s, pass ? 30001 - i : i);
        EXPECT_LT(tree_depth(s), 64) << pass;
        for (int i = 1; i <= 30000; i += 997) EXPECT_EQ(section_find_line(s, i)->item->line, i);
    }
}

// The walks that go through the scan engine.
TEST_F(TreeTest, CurveListPlacedCountAndRightmostLine)
{
    zitemtree* s = add_section(doc_->root, "CURVES", 100);
    add_line(s, 100, 0, 0, 9, 0);
    zitem* arc = line_item(200, 0, 10, 0, -10);
    zgeomline_tag& a = item_as_line(arc)->seg;
    a.radius = 10;
    a.centre = {0, 0};
    a.sweep = -static_cast<float>(geom_pi_d);
    a.length = 10 * static_cast<float>(geom_pi_d);
    itemtree_insert_item(doc_, &arc, s);
    zitem* bez = nullptr;
    item_new(&bez, TBEZIER);
    bez->line = 300;
    zbezier* b = item_as_bezier(bez);
    b->start = {0, 20};
    b->control1 = {1, 21};
    b->control2 = {2, 21};
    b->end = {3, 20};
    itemtree_insert_item(doc_, &bez, s);
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    text->line = 400;
    itemtree_insert_item(doc_, &text, s);

    zitem* curves = section_curve_list(s);
    std::vector<int> kinds;
    for (zitem* it = curves; it; it = it->link) kinds.push_back(it->kind);
    EXPECT_EQ(kinds, (std::vector<int>{TLINE, TLINE, TBEZIER}));
    itemlist_free(&curves);
    EXPECT_EQ(code(), "      ");

    // The arc bulges to x = 10 between its two ends at x = 0.
    float x = 0, y = 0;
    zgeomline_tag g{};
    section_rightmost_line(s, &x, &y, &g);
    EXPECT_NEAR(x, 10.0f, 1e-4);
    EXPECT_NEAR(y, 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(g.radius, 10.0f);

    // A short item wins only by more than 0.022.
    add_line(s, 500, 10.01f, 5, 10.02f, 5);
    section_rightmost_line(s, &x, &y, &g);
    EXPECT_NEAR(x, 10.0f, 1e-4);
    add_line(s, 600, 20, 5, 20.01f, 5);
    section_rightmost_line(s, &x, &y, &g);
    EXPECT_FLOAT_EQ(x, 20.01f);

    zitemtree* empty = add_section(doc_->root, "EMPTY", 200);
    section_rightmost_line(empty, &x, &y, &g);
    EXPECT_FLOAT_EQ(x, -1e10f);
    EXPECT_EQ(section_count_placed(doc_, doc_->root), 0);
}

// Moving whole subtrees: a section's content into another section, and an
// inner node carrying a subtree inserted into an empty section.
TEST_F(TreeTest, SubtreesMoveBetweenSections)
{
    zitemtree* root = doc_->root;
    add_section(root, "SRC", 100);
    add_section(root, "DST", 200);
    zitemtree* src = section_find_line(root, 100);
    for (int line = 100; line <= 800; line += 100) add_line(src, line, 0, 0, float(line), 1);
    add_section(src, "SUB", 450);

    // The content of SRC, taken out as one subtree, goes into the empty DST.
    zitemtree* taken = section_take_line(root, 100);
    ASSERT_NE(taken, nullptr);
    zitemtree* carrier = itemtree_node_new();
    carrier->kind = taken->kind;
    itemtree_move_content(taken, carrier);      // frees SRC's node and header
    carrier->kind = TREE_SECTIONS;
    carrier->first = carrier->left->first;
    carrier->last = carrier->right->last;
    carrier->extent = carrier->left->extent;
    extent_union(&carrier->right->extent, &carrier->extent);
    zitemtree* dst = section_find_line(root, 200);
    itemtree_insert(carrier, dst);

    TreeChecker ck;
    ck.content(root);
    EXPECT_TRUE(ck.ok);
    ASSERT_EQ(ck.entries.size(), 1u);
    dst = section_find_line(root, 200);
    EXPECT_EQ(ck.entries[0], dst);
    TreeChecker inner;
    inner.content(dst);
    EXPECT_TRUE(inner.ok);
    EXPECT_EQ(inner.entries.size(), 9u);
    zitemtree* sub = section_find_line(dst, 450);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->header->parent, dst);
    EXPECT_FLOAT_EQ(dst->extent.xmax, 800.0f);

    // Clearing keeps the node and drops everything below it.
    itemtree_clear(dst);
    EXPECT_EQ(dst->left, nullptr);
    EXPECT_EQ(dst->right, nullptr);
}

// Freeing needs no stack in proportion to the tree's depth: a subtree deep
// on either side (as hand-built trees and long chains of sections can be)
// is freed with its items and sub-sections, or without its items.
TEST_F(TreeTest, DeepSubtreesAreFreedWithoutRecursion)
{
    constexpr int DEPTH = 100000;
    for (bool left_deep : {true, false}) {
        {
            bool keep_items = !left_deep;
            zitemtree* top = nullptr;
            std::vector<zitem*> items;
            for (int i = 0; i < DEPTH; i++) {
                zitem* it = line_item(1 + i % 30000, 0, 0, 1, 1);
                items.push_back(it);
                zitemtree* leaf = itemtree_node_new();
                leaf->kind = TREE_LEAF;
                leaf->item = it;
                zitemtree* n = itemtree_node_new();
                n->kind = TREE_ITEMS;
                n->left = left_deep ? top : leaf;
                n->right = left_deep ? leaf : top;
                if (i % 1000 == 0) {
                    // now and then a section entry holding the rest
                    n->header = section_header_new();
                    n->kind = TREE_SECTIONS;
                }
                top = n;
            }
            if (keep_items) {
                itemtree_free_nodes(&top);
                for (zitem* it : items)
                    item_free(&it);
            } else {
                itemtree_free(&top);
            }
            EXPECT_EQ(top, nullptr);
        }
    }
}

// Many leaves of a section at once, against the same random section edited
// one leaf at a time: leaves moved in place and refreshed together, then
// removed together (a few, most, all but one entry, all), with twins and
// sub-sections among them. The lists come in the tree's order (as a scan
// hands them out), shuffled, or in order but for two leaves swapped halfway,
// so that a walk in list order stops part way. The tree keeps every
// invariant and the entries left are the model's.
TEST_F(TreeTest, ManyLeavesRefreshedAndDeletedTogether)
{
    std::mt19937 rng(777);
    for (int round = 0; round < 6; round++) {
        char name[11];
        std::snprintf(name, sizeof name, "M%d", round);
        zitemtree* s = add_section(doc_->root, name, 100 + round);
        std::multimap<int, const void*> model;
        std::vector<zitemtree*> leaves;
        const int n = round == 0 ? 1 : 40 + 600 * round;
        for (int i = 0; i < n; i++) {
            int line = 1 + static_cast<int>(rng() % (round < 3 ? 30000 : 500));   // twins when crowded
            zitemtree* e;
            if (rng() % 60 == 0) {
                char sub[11];
                text_format(sub, sizeof sub, "T%d", i);
                e = add_section(s, sub, line);
                add_line(e, 100, 0, 0, 1, 1);
            } else {
                float x = static_cast<float>(rng() % 1000);
                e = add_line(s, line, x, x, x + 2, x + 1);
            }
            model.emplace(line, held(e));
        }
        // The leaves as they sit once the section is built (inserts may move entries).
        TreeChecker built;
        built.content(s);
        for (const zitemtree* e : built.entries)
            if (e->kind == TREE_LEAF) leaves.push_back(const_cast<zitemtree*>(e));
        // Half the leaves move far out; their boxes reach the section's.
        std::vector<zitemtree*> moved;
        for (zitemtree* l : leaves)
            if (rng() % 2) {
                zgeomline_tag& seg = item_as_line(l->item)->seg;
                seg.start.x += 5000;
                seg.end.x += 5000;
                moved.push_back(l);
            }
        // The order the lists are given in.
        enum { TREE_ORDER, SHUFFLED, TWO_SWAPPED };
        const int order = round % 3;
        auto arrange = [&](std::vector<zitemtree*>* list) {
            if (order == SHUFFLED) {
                std::shuffle(list->begin(), list->end(), rng);
            } else if (order == TWO_SWAPPED && list->size() >= 2) {
                const size_t half = list->size() / 2;
                std::swap((*list)[half - 1], (*list)[half]);
            }
        };
        arrange(&moved);
        section_leaves_refresh(s, moved);
        TreeChecker ck;
        ck.content(s);
        ASSERT_TRUE(ck.ok) << round;
        for (zitemtree* l : moved) {
            zsize_tag box;
            extent_init(&box);
            item_extent(l->item, &box);
            ASSERT_TRUE(extent_compare(&box, &l->extent)) << round;
        }
        if (!moved.empty()) { EXPECT_GE(s->extent.xmax, 5000.0f) << round; }

        // Remove a share of the leaves: 1 in 10, 9 in 10, all, ...
        const int share[] = {10, 1, 10, 9, 10, 10};
        std::vector<zitemtree*> gone;
        for (zitemtree* l : leaves)
            if (static_cast<int>(rng() % 10) < share[round]) gone.push_back(l);
        if (round == 5) gone.pop_back();   // all but one leaf
        for (zitemtree* l : gone) {
            auto range = model.equal_range(l->first);
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == l->item) {
                    model.erase(it);
                    break;
                }
        }
        arrange(&gone);
        EXPECT_EQ(section_leaves_delete(s, gone), static_cast<int>(gone.size())) << round;
        TreeChecker after;
        after.content(s);
        ASSERT_TRUE(after.ok) << round;
        ASSERT_EQ(after.entries.size(), model.size()) << round;
        // Twins may sit in either order; compare what each line holds.
        std::multimap<int, const void*> got;
        for (const zitemtree* e : after.entries) got.emplace(e->first, held(e));
        for (auto it = model.begin(); it != model.end(); it = model.upper_bound(it->first)) {
            std::multiset<const void*> a, b;
            for (auto r = model.equal_range(it->first); r.first != r.second; ++r.first) a.insert(r.first->second);
            for (auto r = got.equal_range(it->first); r.first != r.second; ++r.first) b.insert(r.first->second);
            ASSERT_EQ(a, b) << "line " << it->first << " round " << round;
        }
        if (model.empty()) { EXPECT_EQ(s->left, nullptr) << round; }
    }
}
