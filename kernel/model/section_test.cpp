// Tests of sections, placements and section paths: path resolution and its
// codes, entering and leaving placed designs, unique names and the boxes of
// placed designs.

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/model/extent.h"
#include "kernel/model/tree_test_fixture.h"

namespace {

class SectionTest : public TreeTest {
protected:
    // Resolves a path from the document's position; gives the code.
    std::string resolve(const char* path, zitemref* out)
    {
        char code[6];
        section_path_parse(path, static_cast<int>(std::strlen(path)), &doc_->pos, out, code);
        return std::string(code, 6);
    }
    static std::string name_of(const zitemtree* n)
    {
        return n && n->header ? std::string(n->header->name, 10) : std::string("(none)");
    }
    static std::string pad10(const char* s)
    {
        std::string r(s);
        r.resize(10, ' ');
        return r;
    }
    // A placed design named file holding a diagonal line from (0, 0) to
    // (10, 10) at line 100.
    zdoc_tag* placed_diagonal(const char* file)
    {
        zdoc_tag* placed = doc_open_named(doc_, file);
        placed->placed = 2;
        placed->root = section_node_new("");
        zitem* diag = line_item(100, 0, 0, 10, 10);
        itemtree_insert_item(placed, &diag, placed->root);
        return placed;
    }
};

}  // namespace

TEST_F(SectionTest, PathCodes)
{
    zitemtree* l1 = add_section(doc_->root, "L1", 100);
    add_section(l1, "DIE", 100);
    add_section(doc_->root, "AB", 200);

    struct Case {
        const char* path;
        const char* code;
        const char* found;  // name of the section reached, "" for the root
    } cases[] = {
        {":", "      ", ""},
        {"", "      ", ""},
        {"^", "USNNOT", nullptr},
        {":L1", "      ", "L1"},
        {"L1:DIE", "      ", "DIE"},
        {":L1:DIE", "      ", "DIE"},
        {"L1:", "UISNAM", ""},     // the name is refused before it is looked up
        {"A:", "UISNAM", ""},
        {"A", "USNNOT", nullptr},          // names match on all ten characters
        {"ABCDEFGHIJK", "UISNAM", ""},     // eleven characters at the end
        {"ABCDEFGHIJKL", "USNLNG", ""},    // twelve
        {"L1:X-", "UISNAM", "L1"},
        {":L2", "USNNOT", nullptr},
    };
    for (const Case& c : cases) {
        zitemref out;
        EXPECT_EQ(resolve(c.path, &out), c.code) << c.path;
        if (!c.found) {
            EXPECT_EQ(out.section, nullptr) << c.path;
        } else if (c.found[0] == '\0') {
            EXPECT_EQ(out.section, doc_->root) << c.path;
        } else {
            EXPECT_EQ(name_of(out.section), pad10(c.found)) << c.path;
        }
    }

    // "^" goes up and a following ":" is skipped.
    zitemref die;
    ASSERT_EQ(resolve(":L1:DIE", &die), "      ");
    zitemref up;
    char code[6];
    section_path_parse("^", 1, &die, &up, code);
    EXPECT_EQ(up.section, l1);
    section_path_parse("^^:AB", 5, &die, &up, code);
    EXPECT_EQ(std::string(code, 6), "      ");
    EXPECT_EQ(name_of(up.section), pad10("AB"));
}

TEST_F(SectionTest, EnteringAndLeavingAPlacedDesign)
{
    // Outer document: :L1 holds the placing section PL at line 300.
    zitemtree* l1 = add_section(doc_->root, "L1", 100);
    zitem* sec = item_new_section();
    sec->line = 300;
    std::memcpy(item_as_section(sec)->name, "PL        ", 10);
    item_as_section(sec)->include = 1;
    std::snprintf(item_as_section(sec)->path, section_path_len, "C:\\designs\\inner.kvd");
    ztransform_tag t = xform_identity;
    t.tx = 100;
    item_as_section(sec)->placement = t;
    zitemtree* pl = itemtree_insert_item(doc_, &sec, l1);
    ASSERT_EQ(pl->kind, TREE_PLACED);
    zdoc_tag* inner = pl->header->placement->doc;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->head, doc_);
    EXPECT_EQ(std::string(inner->name), "inner.kvd");
    EXPECT_EQ(inner->use_count, 1);

    // The placed design gets a root with a section X holding a line.
    inner->root = section_node_new("");
    zitemtree* x = add_section(inner->root, "X", 100);
    add_line(x, 100, 0, 0, 10, 0);

    zitemref ref;
    ASSERT_EQ(resolve(":L1:PL:X", &ref), "      ");
    EXPECT_EQ(ref.section, x);
    EXPECT_EQ(ref.doc, inner);
    EXPECT_EQ(ref.placed_count, 1);
    EXPECT_EQ(ref.placed[0], pl);
    EXPECT_EQ(ref.has_placement, 1);
    EXPECT_FLOAT_EQ(ref.placement.tx, 100.0f);

    // "^^" from X: the root of the placed design, then out of it to L1.
    zitemref up;
    char code[6];
    section_path_parse("^^", 2, &ref, &up, code);
    EXPECT_EQ(std::string(code, 6), "      ");
    EXPECT_EQ(up.section, l1);
    EXPECT_EQ(up.placed_count, 0);
    EXPECT_EQ(up.doc, doc_);

    // ":" from inside the placed design is the top document's root.
    section_path_parse(":", 1, &ref, &up, code);
    EXPECT_EQ(up.section, doc_->root);
    EXPECT_EQ(doc_of_node(doc_, x), inner);
}

TEST_F(SectionTest, UniqueNamesModeOne)
{
    zitemtree* root = doc_->root;
    add_section(root, "L1", 100);
    add_section(root, "L11", 200);
    char name[10];
    std::memcpy(name, "L1        ", 10);
    section_unique_name(1, &doc_->pos, name);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(std::string(name, 10), pad10("L12"));

    // After AZ comes A11.
    add_section(root, "A", 300);
    const char seq[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    int line = 400;
    for (const char* c = seq; *c; c++) {
        char n[3] = {'A', *c, 0};
        add_section(root, n, line++);
    }
    std::memcpy(name, "A         ", 10);
    section_unique_name(1, &doc_->pos, name);
    EXPECT_EQ(std::string(name, 10), pad10("A11"));

    // A ten-character name has its last character replaced.
    add_section(root, "ABCDEFGHIJ", 900);
    std::memcpy(name, "ABCDEFGHIJ", 10);
    section_unique_name(1, &doc_->pos, name);
    EXPECT_EQ(std::string(name, 10), "ABCDEFGHI1");
}

TEST_F(SectionTest, UniqueNamesModeTwoAndOtherModes)
{
    zitemtree* root = doc_->root;
    add_section(root, "S", 100);
    char name[10];
    std::memcpy(name, "S         ", 10);
    section_unique_name(2, &doc_->pos, name);
    EXPECT_EQ(std::string(name, 10), pad10("S2"));

    // The last line holds S9: numbering goes on after it.
    add_section(root, "S9", 200);
    std::memcpy(name, "S         ", 10);
    section_unique_name(2, &doc_->pos, name);
    EXPECT_EQ(std::string(name, 10), pad10("S10"));

    // Another mode: an existing name is refused, an absent one is left as it
    // is with the code cleared.
    std::memcpy(name, "S         ", 10);
    section_unique_name(3, &doc_->pos, name);
    EXPECT_EQ(code(), "USNDEF");
    msgcode_clear();
    std::memcpy(name, "NEW       ", 10);
    section_unique_name(3, &doc_->pos, name);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(std::string(name, 10), pad10("NEW"));
}

TEST_F(SectionTest, PlacingTheSameDesignAgainKeepsIt)
{
    zdoc_tag* placed = placed_diagonal("same.kvd");
    zitem* sec = item_new_section();
    sec->line = 100;
    std::memcpy(item_as_section(sec)->name, "SAME      ", 10);
    zitemtree* node = section_place_doc(sec, doc_->root, placed);
    item_free(&sec);
    placed->use_count++;

    // The design's only use moves from the old placement to the new one.
    ztransform_tag shift = xform_identity;
    shift.tx = 5;
    section_place_design(doc_, node, "same.kvd", &shift);
    ASSERT_NE(node->header->placement, nullptr);
    EXPECT_EQ(node->header->placement->doc, placed);
    EXPECT_EQ(placed->use_count, 1);
    EXPECT_FLOAT_EQ(node->extent.xmax, 15.0f);
}

TEST_F(SectionTest, RotatedPlacementGetsTheBoxOfItsItems)
{
    // A diagonal line: its box is the square (0..10, 0..10).
    zdoc_tag* placed = placed_diagonal("rot.kvd");

    zitem* sec = item_new_section();
    sec->line = 100;
    std::memcpy(item_as_section(sec)->name, "ROT       ", 10);
    xform_rotation_d(geom_pi_d / 6.0, &item_as_section(sec)->placement);
    zitemtree* node = section_place_doc(sec, doc_->root, placed);
    item_free(&sec);
    placed->use_count++;

    // The rotated line runs from (0, 0) to (3.66, 13.66); the rotated square
    // would reach x = -5 and 8.66.
    EXPECT_NEAR(node->extent.xmin, 0.0f, 1e-4);
    EXPECT_NEAR(node->extent.xmax, 10.0f * (std::cos(geom_pi_d / 6) - std::sin(geom_pi_d / 6)), 1e-4);
    EXPECT_NEAR(node->extent.ymax, 10.0f * (std::cos(geom_pi_d / 6) + std::sin(geom_pi_d / 6)), 1e-4);
    EXPECT_TRUE(extent_compare(&doc_->root->extent, &node->extent));

    // Without rotation the box is mapped corner by corner.
    ztransform_tag shift = xform_identity;
    shift.tx = 5;
    node->header->placement->xform = shift;
    itemtree_refresh_embed_boxes(doc_->root);
    EXPECT_FLOAT_EQ(node->extent.xmin, 5.0f);
    EXPECT_FLOAT_EQ(doc_->root->extent.xmax, 15.0f);
}

TEST_F(SectionTest, NumberedNamesAndWrappedContent)
{
    struct Case {
        int line;
        const char* name;
    } cases[] = {{500, "C5"}, {350, "C350"}, {250, "C0250"}};
    for (const Case& c : cases) {
        zitemtree* n = itemtree_node_new();
        section_node_numbered(doc_->root, n, c.line, "C", 7);
        EXPECT_EQ(name_of(n), pad10(c.name));
        EXPECT_EQ(n->header->sclass, 7);
        itemtree_node_free(&n);
    }

    zitemtree* s = add_section(doc_->root, "OUT", 100, 5);
    add_section(s, "IN", 200);
    add_line(s, 100, 0, 0, 4, 4);
    add_line(s, 300, 0, 0, 8, 8);
    zitemtree* inner = section_find_line(s, 200);
    zitemtree* wrap = nullptr;
    section_wrap_content(s, "WRAP      ", &wrap);
    EXPECT_EQ(s->left, wrap);
    EXPECT_EQ(s->right, nullptr);
    EXPECT_EQ(wrap->header->sclass, 5);
    EXPECT_EQ(inner->header->parent, wrap);
    EXPECT_EQ(section_find_child(doc_, doc_->root, "OUT:WRAP:IN"), inner);
    EXPECT_EQ(section_find_named("IN", 2, doc_->root), inner);
    EXPECT_EQ(section_find_named("NONE", 4, doc_->root), nullptr);
    EXPECT_EQ(path_line_number_cur(":OUT:WRAP"), 100);
    EXPECT_EQ(path_line_number_cur(":NONE"), -1);
    EXPECT_EQ(code(), "      ");
    EXPECT_TRUE(doc_path_is_empty(doc_, ":OUT:WRAP:IN"));
    EXPECT_FALSE(doc_path_is_empty(doc_, ":OUT:WRAP"));
}

// The paths the undo journal keeps name each section so that it is found
// again: sections without a name by their line (and which of the sections
// at that line), a name shadowed by an earlier sub-section of the same name
// by its line too, inside placed designs as well. Commands' own paths do not
// take the line form.
TEST_F(SectionTest, ExactPathsFindSectionsWithoutANameTwinsAndShadowedNames)
{
    zitemtree* first = add_section(doc_->root, "", 100);
    zitemtree* twin = add_section(doc_->root, "", 100);
    zitemtree* a = add_section(doc_->root, "A", 200);
    zitemtree* shadowed = add_section(doc_->root, "A", 300);
    zitemtree* c = add_section(twin, "C", 100);
    zitemtree* deep = add_section(c, "", 50);
    zitemtree* l1 = add_section(doc_->root, "L1", 400);
    zitem* sec = item_new_section();
    sec->line = 300;
    std::memcpy(item_as_section(sec)->name, "PL        ", 10);
    item_as_section(sec)->include = 1;
    std::snprintf(item_as_section(sec)->path, section_path_len, "inner.kvd");
    item_as_section(sec)->placement = xform_identity;
    zitemtree* pl = itemtree_insert_item(doc_, &sec, l1);
    ASSERT_EQ(pl->kind, TREE_PLACED);
    zdoc_tag* inner = pl->header->placement->doc;
    inner->root = section_node_new("");
    zitemtree* inner_blank = add_section(inner->root, "", 100);

    struct Case {
        zitemtree* node;
        const char* path;
    } cases[] = {
        {doc_->root, ":"},          {first, ":#100"},      {twin, ":#100.2"},
        {a, ":A"},                  {shadowed, ":#300"},   {c, ":#100.2:C"},
        {deep, ":#100.2:C:#50"},    {l1, ":L1"},
    };
    for (const Case& k : cases) {
        zitemref ref;
        itemref_init(doc_, k.node, &ref);
        char text[ITEMREF_PATH_MAX];
        int len = 0;
        itemref_path_exact(&ref, text, &len, ITEMREF_PATH_MAX);
        EXPECT_EQ(std::string(text, static_cast<size_t>(len)), k.path);
        zitemref back;
        section_path_find_exact(text, len, &doc_->pos, &back);
        EXPECT_TRUE(msgcode_ok()) << k.path;
        msgcode_clear();
        EXPECT_EQ(back.section, k.node) << k.path;
    }

    zitemref in_placed;
    ASSERT_EQ(resolve(":L1:PL", &in_placed), "      ");
    in_placed.section = inner_blank;
    char text[ITEMREF_PATH_MAX];
    int len = 0;
    itemref_path_exact(&in_placed, text, &len, ITEMREF_PATH_MAX);
    EXPECT_EQ(std::string(text, static_cast<size_t>(len)), ":L1:PL:#100");
    zitemref back;
    section_path_find_exact(text, len, &doc_->pos, &back);
    msgcode_clear();
    EXPECT_EQ(back.section, inner_blank);
    EXPECT_EQ(back.doc, inner);
    EXPECT_EQ(back.placed_count, 1);

    zitemref out;
    EXPECT_EQ(resolve(":#100", &out), "USNNOT");
    for (const char* bad : {":#", ":#0", ":#100.", ":#100.0", ":#100x", ":#100:"}) {
        section_path_find_exact(bad, static_cast<int>(std::strlen(bad)), &doc_->pos, &out);
        EXPECT_FALSE(msgcode_ok()) << bad;
        msgcode_clear();
    }
}
