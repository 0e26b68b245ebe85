// Item references: path texts, relative paths, reference texts of scan
// positions and their inverse, references parsed from text, items at lines,
// extents of referenced sections and deleting sub-sections by pattern.

#include <cstdio>
#include <string>

#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/section_edit.h"

// Builds a small document with sections L1, DIE inside L1, L10 and L2, and checks what references
// to them yield: path texts, equality and containment, reference texts read back to lines, extents
// and deletes by pattern. SetUp creates the tree, and the tests extend it where they need more.
// The section pointers are kept in members, so after inserting, the tests call refind before they
// use those members again. The helpers path and relative turn the unterminated output of the path
// writers into strings.
class ItemRefTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        l1_ = add_section(doc_->root, 100, "L1");
        die_ = add_section(l1_, 200, "DIE");
        // The name L10 begins with the text "L1", so a relative path that compared only characters
        // would take L10 for a part of L1.
        l10_ = add_section(doc_->root, 300, "L10");
        l2_ = add_section(doc_->root, 400, "L2");
        add_line(l1_, 150, 0, 0, 10, 0);
        add_line(die_, 100, 5, 5, 6, 6);
        refind();
    }
    // Inserting into a section may move a sub-section's header to another
    // node: the tests find their sections again after building.
    void refind()
    {
        l1_ = section_find_line(doc_->root, 100);
        // Looked up through the l1_ just refreshed, so the line above has to come first.
        die_ = section_find_line(l1_, 200);
        l10_ = section_find_line(doc_->root, 300);
        l2_ = section_find_line(doc_->root, 400);
    }
    std::string path(zitemtree* sec)
    {
        zitemref r;
        itemref_init(doc_, sec, &r);
        char buf[ITEMREF_PATH_MAX];
        int len = 0;
        itemref_path(&r, buf, &len, sizeof buf);
        return std::string(buf, len);
    }
    std::string relative(zitemtree* sec, zitemtree* base)
    {
        zitemref r, b;
        itemref_init(doc_, sec, &r);
        itemref_init(doc_, base, &b);
        char buf[ITEMREF_PATH_MAX];
        // Starts at -1 to show that the writer sets the length itself: a section relative to
        // itself must come out with length 0.
        int len = -1;
        itemref_path_relative(&r, &b, buf, &len, sizeof buf);
        return std::string(buf, len);
    }
    zitemtree *l1_, *die_, *l10_, *l2_;
};

TEST_F(ItemRefTest, PathTexts)
{
    EXPECT_EQ(path(doc_->root), ":");
    EXPECT_EQ(path(die_), ":L1:DIE");
    EXPECT_EQ(relative(die_, l1_), "DIE");
    EXPECT_EQ(relative(l1_, l1_), "");
    // L2 does not lie below L1, so the text falls back to the absolute path, recognisable by its
    // leading colon.
    EXPECT_EQ(relative(l2_, l1_), ":L2");
    EXPECT_EQ(relative(l10_, l1_), ":L10");
    EXPECT_EQ(relative(die_, doc_->root), "L1:DIE");
    // The switch is global, not part of a reference: while it is on, even a section below the base
    // is written absolutely. It is reset below so that it does not reach into other checks.
    filter_path_absolute_set(true);
    EXPECT_EQ(relative(die_, l1_), ":L1:DIE");
    EXPECT_EQ(relative(doc_->root, l1_), ":");
    filter_global_reset();
    EXPECT_EQ(relative(die_, l1_), "DIE");

    // A name with an inner blank is written without it; a short buffer cuts the text.
    add_section(l1_, 900, "A B");
    refind();
    EXPECT_EQ(path(section_find_line(l1_, 900)), ":L1:AB");
    zitemref r;
    itemref_init(doc_, die_, &r);
    char small[5];
    int len = 0;
    itemref_path(&r, small, &len, sizeof small);
    // The full path ":L1:DIE" has 7 characters; with a cap of 5 only 4 may be written, which
    // leaves ":L1:".
    EXPECT_EQ(std::string(small, len), ":L1:");
    // The root counts as a level: root, L1, DIE.
    EXPECT_EQ(itemref_tree_depth(&r), 3);
}

TEST_F(ItemRefTest, EqualityAndContainmentThroughPlacedDesigns)
{
    zdoc_tag* part = new_doc("PART.KVD");
    zitemtree* inner = add_section(part->root, 100, "IN", 0, part);
    add_placed(l1_, 500, "PA", part, kIdentity);
    add_placed(l2_, 500, "PB", part, kIdentity);
    refind();
    zitemtree* pa = section_find_line(l1_, 500);
    zitemtree* pb = section_find_line(l2_, 500);
    zitemref a, b;
    // The section belongs to the part while the reference starts in doc_; the placing node, filled
    // in by hand below, is what connects the two.
    itemref_init(doc_, inner, &a);
    a.placed[0] = pa;
    a.placed_count = 1;
    itemref_copy(&a, &b);
    EXPECT_TRUE(itemref_equal(&a, &b));
    // Both references still name the same section node, so only the placing node can tell them
    // apart.
    b.placed[0] = pb;
    EXPECT_FALSE(itemref_equal(&a, &b));
    char buf[ITEMREF_PATH_MAX];
    int len = 0;
    itemref_path(&a, buf, &len, sizeof buf);
    // The placing node PA gives its name to the path, and the root of the placed part adds none.
    EXPECT_EQ(std::string(buf, len), ":L1:PA:IN");

    zitemref top;
    itemref_init(doc_, l1_, &top);
    EXPECT_TRUE(itemref_contains(&top, &a));
    itemref_init(doc_, l2_, &top);
    // IN is reached through PA, which lies in L1. Containment therefore has to follow the placing
    // nodes: L2 holds b, placed through PB, but not a.
    EXPECT_FALSE(itemref_contains(&top, &a));
    EXPECT_TRUE(itemref_contains(&top, &b));
}

TEST_F(ItemRefTest, ReferenceTextsOfScanPositions)
{
    zitemref ref;
    itemref_init(doc_, l1_, &ref);
    zscandata* s = nullptr;
    scan_start(&ref, nullptr, 0.005, nullptr, 0, kIdentity, 0, &s);
    zitem* it = nullptr;
    std::string text;
    while (s && scan_next(&s, &it)) {
        if (it->kind == TLINE && it->line == 150) {
            char buf[ITEMREF_REFTEXT_SIZE];
            scan_ref_text(s, buf);
            text = buf;
        }
        if (it->kind == TNULL || it->kind == TSECTION) item_free(&it);
    }
    EXPECT_EQ(text, "(:L1,1.50)");

    char p[ITEMREF_PATH_MAX];
    int16_t line = 0;
    EXPECT_EQ(ref_text_split("(:L1,1.50)", p, &line), 1);
    EXPECT_EQ(std::string(p), ":L1");
    EXPECT_EQ(line, 150);
    // Texts written for lines that are no whole hundreds read back as those lines.
    for (int16_t want : {115, 29, 57, 1007, 29999}) {
        char written[64];
        std::snprintf(written, sizeof written, "(:L1,%4.2f)", want * 0.01);
        EXPECT_EQ(ref_text_split(written, p, &line), 1) << written;
        EXPECT_EQ(line, want) << written;
    }
    // In order: no line number, no opening bracket, empty path, empty number, text after the
    // closing bracket, empty text, and a number that is not numeric.
    for (const char* bad : {"(:L1)", ":L1,1.5)", "(,1.5)", "(:L1,)", "(a,1)x", "", "(a,b)"})
        EXPECT_EQ(ref_text_split(bad, p, &line), 0) << bad;
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(ItemRefTest, ParsedReferencesAndItemsAtLines)
{
    zitemref ref;
    zitem* item = nullptr;
    EXPECT_EQ(itemref_parse(doc_, nullptr, "(L1:DIE,1.0)", &ref, &item), 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->line, 100);
    EXPECT_EQ(ref.section, die_);
    item_free(&item);

    add_section(add_section(doc_->root, 700, "A"), 100, "B");
    zitemtree* b = section_find_line(section_find_line(doc_->root, 700), 100);
    add_line(b, 150, 1, 1, 2, 2);
    EXPECT_EQ(itemref_parse(doc_, nullptr, "(A:B,1.5)", &ref, &item), 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->line, 150);
    item_free(&item);

    // Failures clear the codes they cause.
    struct Case {
        const char* text;
    } bad[] = {{"A:B,1.5)"}, {"(A:X,1.5)"}, {"(A:B,2.5)"}, {"(A:B,x)"}};
    for (const Case& c : bad) {
        EXPECT_EQ(itemref_parse(doc_, nullptr, c.text, &ref, &item), 0) << c.text;
        EXPECT_EQ(item, nullptr);
        EXPECT_TRUE(msgcode_ok()) << c.text << " left " << code();
    }
    // A line number text longer than its buffer is refused, not copied.
    std::string huge = "(A:B," + std::string(300, '1') + ")";
    EXPECT_EQ(itemref_parse(doc_, nullptr, huge.c_str(), &ref, &item), 0);
    // "(1.5)" reads a line of the given position's own section.
    doc_->pos.section = b;
    EXPECT_EQ(itemref_parse(doc_, nullptr, "(1.5)", &ref, &item), 1);
    item_free(&item);

    itemref_init(doc_, b, &ref);
    section_line_item_get(&ref, 9900, &item);
    // Called directly, the lookup leaves its code set, unlike the parser above, so the test has to
    // clear it.
    EXPECT_EQ(code(), "UILNEX");
    EXPECT_EQ(item, nullptr);
    msgcode_clear();

    zdoc_tag* part = new_doc("PART.KVD");
    add_line(part->root, 100, 0, 0, 1, 1, part);
    add_placed(b, 300, "PL", part, kIdentity);
    // Placing the part inserted into b, so the node is found again from the root before a
    // reference is made to it.
    b = section_find_line(section_find_line(doc_->root, 700), 100);
    itemref_init(doc_, b, &ref);
    section_line_item_get(&ref, 300, &item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, TSECTION);
    EXPECT_EQ(item_as_section(item)->include, 1);
    EXPECT_STREQ(item_as_section(item)->path, "PART.KVD");
    item_free(&item);
}

TEST_F(ItemRefTest, ExtentsAndPatternDeletes)
{
    zitemref ref;
    itemref_init(doc_, l2_, &ref);
    zsize_tag box;
    EXPECT_EQ(itemref_extent(&ref, nullptr, &box), 0);
    // An empty section returns 0 but still fills the box, with a default reaching from -1 to 1.
    EXPECT_EQ(box.xmin, -1);
    EXPECT_EQ(box.ymax, 1);
    itemref_init(doc_, l1_, &ref);
    EXPECT_EQ(itemref_extent(&ref, nullptr, &box), 1);
    EXPECT_FLOAT_EQ(box.xmin, 0);
    // The line in DIE runs from 5 to 6 and so lies within the 0 to 10 of the line in L1.
    EXPECT_FLOAT_EQ(box.xmax, 10);

    add_section(l2_, 100, "TMP1");
    add_section(l2_, 200, "TMP2");
    add_section(l2_, 300, "KEEP");
    refind();
    // Three patterns separated by blanks. The "=" matches the rest of a name, so the first one
    // removes TMP1 and TMP2 but not KEEP; the other two match no section and must not leave a
    // code.
    const char text[] = "L2:TMP= NOSUCH:X ^^^:Y";
    sections_delete_matching(text, static_cast<int>(sizeof text - 1));
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(section_find_line(l2_, 100), nullptr);
    EXPECT_EQ(section_find_line(l2_, 200), nullptr);
    EXPECT_NE(section_find_line(l2_, 300), nullptr);
}
