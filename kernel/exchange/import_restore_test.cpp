// Tests of the CAD restore driver and of finishing an import: attribute
// sections by attribute and size, the chain of used blocks, texts gathered
// for a text target, sections placed past line 29500, layout detection,
// flattening, the limit of the chain, rebalancing of large sections, and the
// fonts of a DXF import.

#include "kernel/exchange/import_restore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/memory_blockio.h"
#include "kernel/exchange/import_attr.h"
#include "kernel/exchange/import_distribute.h"
#include "kernel/exchange/import_finish.h"
#include "kernel/exchange/import_tune.h"
#include "kernel/files/open_file.h"
#include "kernel/runtime/block_file.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/readers/dxf_test_fixture.h"
#include "kernel/ruletypes/ttf_outline.h"

namespace {

using dxftest::drawing;

// Imports small drawings and hand-built chains of designs, then compares the resulting trees, line
// numbers, classes, chain lengths and message codes. The drawings go through the restore driver or
// the REStore command; where a later step is under test, the fixture builds the chain and its
// placements directly and the step is called on doc_, the head of the chain. The helpers read a
// section's entries in tree order and do not descend into placed designs. A chain is built before
// it is placed, and the tests depend on its order.
std::string name_of(const zitemtree* n)
{
    // The name field has a fixed width and is filled up with blanks, so it is taken by length and
    // the blanks are cut before a comparison with a name such as "D1".
    std::string s(n->header->name, SECTION_NAME_LEN);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::vector<zitemtree*> entries(zitemtree* section)
{
    std::vector<zitemtree*> v;
    section_entries_each(section, [&](zitemtree* e) {
        v.push_back(e);
        // True keeps the walk going, so every entry is gathered.
        return true;
    });
    return v;
}

// Looks at the direct entries only and gives null when no section has the name; a deeper section
// is reached by nesting the calls, as in child(child(s, "U"), "U1").
zitemtree* child(zitemtree* section, const std::string& name)
{
    for (zitemtree* e : entries(section))
        if (e->header != nullptr && name_of(e) == name)
            return e;
    return nullptr;
}

// Lines anywhere below node, placed designs not entered.
int lines_below(const zitemtree* n)
{
    if (n == nullptr)
        return 0;
    if (n->kind == TREE_LEAF)
        return n->item != nullptr && n->item->kind == TLINE ? 1 : 0;
    // A section with a placement stands for a design of another document, so it counts 0. Inner
    // nodes of the balanced tree have no header and simply add up their two halves.
    if (n->header != nullptr && n->header->placement != nullptr)
        return 0;
    return lines_below(n->left) + lines_below(n->right);
}

// Gives the tests their inputs: a DXF text or a tuning text passed through a file, and designs
// chained behind doc_ and placed by name without any reader.
class ImportRestore : public CommandDocTest {
protected:
    // A current document with no workspace open, for REStore.
    zdoc_tag* fresh()
    {
        zdoc_tag* d = new_doc("");
        // The tree is freed and the open mark cleared so that the command meets an empty document.
        // Callers keep the returned pointer to look at what was loaded.
        itemtree_free(&d->root);
        d->open = 0;
        current_doc_set(d);
        return d;
    }
    void import(const std::string& text)
    {
        std::string p = path("A.DXF");
        std::ofstream(p, std::ios::binary) << text;
        // The driver takes the file's name from the document, so the path has to be there before
        // the call. Kind 4 is DXF; no stream and no tuning name are given.
        std::snprintf(doc_->name, DOC_NAME_LEN, "%s", p.c_str());
        import_restore_cad(doc_, 4, nullptr, "", 0);
    }
    std::unique_ptr<zimporttune, void (*)(zimporttune*)> tuning(const std::string& text)
    {
        std::string p = path("A.TUN");
        std::ofstream(p, std::ios::binary) << text;
        zimporttune* t = tuning_new();
        EXPECT_EQ(tuning_file_read(p.c_str(), "DXF", 3, t), 0);
        // tuning_free takes the address of the pointer, so a lambda wraps it as the deleter.
        return {t, [](zimporttune* x) { tuning_free(&x); }};
    }
    // A chain document named name with a square of side size.
    zdoc_tag* chain_doc(const char* name, float size)
    {
        zdoc_tag* d = doc_new();
        std::snprintf(d->name, DOC_NAME_LEN, "%s", name);
        d->root = section_node_new("");
        d->open = d->in_use = 1;
        d->head = doc_;
        // The new document goes to the end of the chain, so the chain keeps the order of the
        // calls: the first design made is doc_->next.
        zdoc_tag* last = doc_;
        while (last->next != nullptr)
            last = last->next;
        last->next = d;
        // The bottom and right sides alone span the full box of size by size. Tests rely on there
        // being two entries, and on 200 being the last line.
        zitem* l = line_item(100, 0, 0, size, 0);
        itemtree_insert_item(d, &l, d->root);
        l = line_item(200, size, 0, size, size);
        itemtree_insert_item(d, &l, d->root);
        return d;
    }
    void place(const char* name, int line, float x, float y) { place_in(doc_, name, line, x, y); }
    void place_in(zdoc_tag* d, const char* name, int line, float x, float y)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        std::memset(s->name, ' ', sizeof s->name);
        s->name[0] = 'N';
        // An included section is a reference to another design, named by path, and not a container
        // for entries. Every placement has the same section name "N", so they differ by line and
        // position.
        s->include = 1;
        std::snprintf(s->path, sizeof s->path, "%s", name);
        // A shift by x and y with the matrix 1 0 0 1: the design is neither turned nor scaled.
        s->placement = ztransform_tag{x, y, 1, 0, 0, 1};
        s->line = static_cast<int16_t>(line);
        itemtree_insert_item(d, &it, d->root);
    }
    // The designs that the document's placements name, in tree order.
    static std::vector<std::string> placed_names(zdoc_tag* d)
    {
        std::vector<std::string> v;
        // The name comes from the document that the placement points to, so the list shows which
        // designs are really placed after a merge.
        for (zitemtree* e : entries(d->root))
            if (e->header != nullptr && e->header->placement != nullptr)
                v.push_back(e->header->placement->doc->name);
        return v;
    }
    static int chain_length(zdoc_tag* d)
    {
        int n = 0;
        for (; d != nullptr; d = d->next)
            ++n;
        return n;
    }
};

TEST_F(ImportRestore, LinesOfOneLayerFillSectionsOf1245)
{
    drawing body;
    // One line more than ATTR_SECTION_ENTRIES: the first 1245 fill D1, and the last one opens D2
    // although its layer is the same.
    for (int i = 0; i < 1246; ++i)
        body.line(i, 0, i, 10, "CUT");
    import(drawing::entities(body));
    ASSERT_TRUE(msgcode_ok()) << code();
    std::vector<zitemtree*> d = entries(doc_->root);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(name_of(d[0]), "D1");
    EXPECT_EQ(name_of(d[1]), "D2");
    // The builder adds 2000 to the attribute code of a DXF item, so code 1 gives class 2001 in
    // both sections.
    EXPECT_EQ(d[0]->header->sclass, 2001);
    EXPECT_EQ(d[1]->header->sclass, 2001);
    EXPECT_EQ(entries(d[0]).size(), 1245u);
    EXPECT_EQ(entries(d[1]).size(), 1u);
    EXPECT_EQ(doc_->import_kind, 4);
    // The count is of attributes and not of sections: D1 and D2 share the one layer.
    EXPECT_FLOAT_EQ(real("DXF.NATTR"), 1.0f);
}

TEST_F(ImportRestore, UsedBlocksMakeTheChain)
{
    drawing d;
    d.section("BLOCKS");
    for (const char* b : {"A", "B", "C"})
        d.block(b).line(0, 0, 5, 0).endblk();
    d.endsec().section("ENTITIES").insert("A", 0, 0).insert("B", 10, 0).insert("C", 20, 0).endsec().eof();
    import(d.text);
    ASSERT_TRUE(msgcode_ok()) << code();
    // The main design and the blocks A, B and C, each of which holds a line.
    ASSERT_EQ(chain_length(doc_), 4);
    std::vector<std::string> names;
    for (zdoc_tag* c = doc_->next; c != nullptr; c = c->next) {
        names.push_back(c->name);
        EXPECT_EQ(c->head, doc_);
        ASSERT_NE(c->root, nullptr);
        EXPECT_FALSE(entries(c->root).empty());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
    int placed = 0;
    for (zitemtree* e : entries(doc_->root))
        if (e->header != nullptr && e->header->placement != nullptr) {
            EXPECT_EQ(e->header->placement->doc->head, doc_);
            ++placed;
        }
    EXPECT_EQ(placed, 3);
    // Finished as a design the placements become copies and the chain goes.
    auto t = tuning("0 0 0 2\n* * *\n0 1 2\n");
    EXPECT_EQ(import_complete(doc_, 4, t.get(), 1.0f), 0);
    EXPECT_EQ(chain_length(doc_), 1);
}

TEST_F(ImportRestore, TextsGoToTheTextTargetAndLinesToTheirLayer)
{
    drawing body;
    body.line(0, 0, 10, 0, "0");
    // The text is written group by group: entity type (0), layer (8), insertion point (10, 20,
    // 30), height (40) and string (1). It lies on the same layer as the line, so only its entity
    // type can send it elsewhere.
    body.p(0, "TEXT").p(8, "0").p(10, 1.0).p(20, 2.0).p(30, 0.0).p(40, 2.5).p(1, "HELLO");
    import(drawing::entities(body));
    ASSERT_TRUE(msgcode_ok()) << code();
    // After the first line come pairs of a pattern and its target. Layer 0 goes to "0 1 2", seen
    // below as type 1 and pointage 2, while [TEXT] catches the text.
    auto t = tuning("0 0 0 2\n0 * *\n0 1 2\n* [TEXT] *\n0 * *\n");
    import_complete(doc_, 4, t.get(), 1.0f);
    zitemtree* s = child(doc_->root, "S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->first, 100);
    // The expected tree is S with D at 100 and U at 200, and U1 inside U at 15000.
    zitemtree* u1 = child(child(s, "U"), "U1");
    ASSERT_NE(u1, nullptr);
    EXPECT_EQ(u1->first, 15000);
    EXPECT_EQ(child(s, "D")->first, 100);
    EXPECT_EQ(child(s, "U")->first, 200);
    int texts = 0, sections = 0;
    for (zitemtree* e : entries(u1)) {
        if (e->header != nullptr) {
            ++sections;
            EXPECT_EQ(e->header->sclass, 1000);
            for (zitemtree* l : entries(e)) {
                EXPECT_EQ(l->item->type, 1);
                EXPECT_EQ(l->item->pointage, 2);
            }
        } else if (e->item->kind == TPLOTTEXT) {
            ++texts;
            EXPECT_LE(e->first, 29600);
        }
    }
    EXPECT_EQ(sections, 1);   // the "T" section is left behind
    EXPECT_EQ(texts, 1);
}

// Overlays made for the layers of a drawing take the lines after the main
// design of the new tree, 200 and 300, whatever lines the file's own tree
// still held while the layers were distributed.
TEST_F(ImportRestore, OverlaysOfLayerCodesFollowTheMainDesign)
{
    drawing body;
    body.line(0, 0, 10, 0, "GLUE").line(0, 10, 10, 10, "VARN").line(0, 20, 10, 20, "VARN");
    import(drawing::entities(body));
    ASSERT_TRUE(msgcode_ok()) << code();
    // GLUE goes to code 3 and VARN to code NL, so two overlays are expected, one with a single
    // line and one with two.
    auto t = tuning("0 0 0 2\nGLUE * *\n3 1 *\nVARN * *\nNL 1 *\n");
    import_complete(doc_, 4, t.get(), 1.0f);
    std::vector<std::pair<std::string, int>> top;
    for (zitemtree* e : entries(doc_->root))
        if (e->header != nullptr)
            top.emplace_back(name_of(e), e->first);
    EXPECT_EQ(top, (std::vector<std::pair<std::string, int>>{{"S", 100}, {"O1", 200}, {"O2", 300}}));
    float znol = 0.0f;
    EXPECT_TRUE(var_get_real(doc_, "ZNOL", &znol));
    EXPECT_EQ(znol, 2.0f);
    for (const char* o : {"O1", "O2"}) {
        zitemtree* s = child(doc_->root, o);
        ASSERT_NE(s, nullptr) << o;
        // The test does not fix which layer becomes O1. The variable O1N$ or O2N$ tells the code
        // of each overlay, and the expected class and number of lines follow from it.
        char var[8];
        std::snprintf(var, sizeof var, "%sN$", o);
        char name[4097] = "";
        ASSERT_TRUE(var_get_string(doc_, var, name)) << o;
        // Code 3 makes a layer of class 3 named "3"; "NL" one of class 1.
        EXPECT_EQ(s->header->sclass, std::string(name) == "3" ? 3 : 1) << o << ' ' << name;
        EXPECT_EQ(lines_below(s), std::string(name) == "3" ? 1 : 2) << o << ' ' << name;
    }
    msgcode_clear();
}

TEST_F(ImportRestore, SectionsPastLine29500GoToFurtherUSections)
{
    zitemtree* dest = add_section(doc_->root, "X", 100);
    // An entry at 29501 is just past the limit of 29500, so dest takes no more and U1 is made 100
    // lines further on, at 29601.
    add_line(dest, 29501, 0, 0, 1, 0);
    zitemtree* u1 = oneup_section_for(dest);
    ASSERT_NE(u1, dest);
    EXPECT_EQ(name_of(u1), "U1");
    EXPECT_EQ(u1->first, 29601);
    // With its last entry at 100, U1 still has room, so the next call returns it again instead of
    // making another section.
    add_line(u1, 100, 0, 0, 1, 0);
    EXPECT_EQ(oneup_section_for(dest), u1);
    // Now U1 is past the limit too. U2 follows it by 100 lines, at 29701.
    add_line(u1, 29501, 0, 0, 1, 1);
    zitemtree* u2 = oneup_section_for(dest);
    EXPECT_EQ(name_of(u2), "U2");
    EXPECT_EQ(u2->first, 29701);
    // A section that has not reached the limit is returned itself, with no U section made.
    zitemtree* low = add_section(doc_->root, "Y", 200);
    EXPECT_EQ(oneup_section_for(low), low);
}

TEST_F(ImportRestore, ADesignPlacedFourTimesIsALayoutOfDepth1)
{
    chain_doc("B", 50);
    // Four placements on a grid of two by two, 100 apart.
    place("B", 100, 0, 0);
    place("B", 200, 100, 0);
    place("B", 300, 0, 100);
    place("B", 400, 100, 100);
    EXPECT_EQ(layout_detect(doc_, 165, 0), 1);
    std::vector<zplacementrow> rows;
    EXPECT_EQ(placement_depths(doc_, &rows), 2);
    EXPECT_EQ(rows[1].depth, 1);
    EXPECT_EQ(rows[1].placements, 4);
    // Flattening at level 0 replaces every placement and leaves one document.
    EXPECT_EQ(layout_flatten(doc_, 0), 1);
    EXPECT_EQ(chain_length(doc_), 1);
    int copies = 0;
    for (zitemtree* e : entries(doc_->root)) {
        ASSERT_NE(e->header, nullptr);
        EXPECT_EQ(e->header->placement, nullptr);
        EXPECT_EQ(e->header->sclass, 1000);
        // Each copy holds the two lines that chain_doc draws.
        EXPECT_EQ(entries(e).size(), 2u);
        ++copies;
    }
    EXPECT_EQ(copies, 4);
    // The right-hand copies begin at 100 and are 50 wide, so the drawing ends at 150.
    EXPECT_NEAR(doc_->root->extent.xmax, 150.0f, 1e-3);
}

TEST_F(ImportRestore, ADesignPlacedOnceIsNoLayout)
{
    // The same design and the same arguments as in the test above, but a single placement, give 0
    // instead of 1.
    chain_doc("B", 50);
    place("B", 100, 0, 0);
    EXPECT_EQ(layout_detect(doc_, 165, 0), 0);
}

TEST_F(ImportRestore, TooManyDocumentsLeftByFlatteningChangeNothing)
{
    // None of these designs is placed, so flattening has no placement to replace. With the head
    // they make 101 documents, one over the limit, and the chain must come through unchanged.
    for (int i = 0; i < 100; ++i)
        chain_doc(("P" + std::to_string(i)).c_str(), 5);
    ASSERT_EQ(chain_length(doc_), 101);
    layout_flatten(doc_, 0);
    EXPECT_EQ(code(), "UICINC");
    EXPECT_EQ(chain_length(doc_), 101);
    msgcode_clear();
    // A hundred documents in all are kept without a code.
    doc_free(doc_->next);
    layout_flatten(doc_, 0);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(ImportRestore, TheTuneTextOfTheCommandNamesTheTuningFile)
{
    // The tenth number of a tuning file's first line hides the entities of
    // layers that are off.
    drawing d;
    d.section("TABLES").p(0, "TABLE").p(2, "LAYER").i(70, 1);
    // A negative colour number (group 62) marks a DXF layer as off. One of the two lines below
    // lies on this layer and the other does not, so the count tells whether the hiding worked.
    d.p(0, "LAYER").p(2, "OFF").i(70, 0).i(62, -5).p(6, "CONTINUOUS").p(0, "ENDTAB").endsec();
    d.section("ENTITIES").line(0, 0, 10, 0, "OFF").line(0, 5, 10, 5).endsec().eof();
    std::ofstream(path("OFF.DXF"), std::ios::binary) << d.text;
    std::ofstream(path("HIDE.TUN"), std::ios::binary) << "0 0 0 0 0 0 0 0 0 1\n";
    std::ofstream(path("SHOW.TUN"), std::ios::binary) << "0 0 0 0 0 0 0 0 0 0\n";
    struct row {
        const char* command;
        const char* code;
        int lines;
    };
    // Six blanks are the message code of success. One line is left when HIDE.TUN is read; two
    // remain with SHOW.TUN or with no tuning file.
    for (const row& r : std::vector<row>{{"REStore OFF.DXF TUNE HIDE.TUN", "      ", 1},
                                         {"REStore OFF.DXF TUNE SHOW.TUN", "      ", 2},
                                         {"REStore OFF.DXF", "      ", 2}}) {
        // Each command gets its own empty document, so the lines counted belong to that command
        // alone.
        zdoc_tag* doc = fresh();
        EXPECT_EQ(run(r.command), r.code) << r.command;
        EXPECT_EQ(lines_below(doc->root), r.lines) << r.command;
    }
    // A tuning file that is not there fails the open, as the reader reports it.
    zdoc_tag* doc = fresh();
    // The test asks for some message code without fixing which, and for a document that received
    // no lines.
    EXPECT_NE(run("REStore OFF.DXF TUNE NOSUCH.TUN"), "      ");
    EXPECT_EQ(lines_below(doc->root), 0);
    msgcode_clear();
}

TEST_F(ImportRestore, AForeignFileIsReadFromTheRestoresOwnStream)
{
    // No file of the name exists: the drawing comes from the stream alone,
    // for DXF and ELCEDE alike.
    struct row {
        std::string bytes;
        const char* name;
        int kind;
    };
    // Both drawings hold two lines, so one count serves for either format.
    const row rows[] = {
        {drawing::entities(drawing().line(0, 0, 10, 0).line(0, 0, 0, 10, "L2")), "NOWHERE.DXF", 4},
        {"D]X]\nU]M]\nL]0]0]10]0]1]2]0]0]\nL]0]0]0]10]1]2]0]0]\n", "NOWHERE.ELC", 10},
    };
    for (const row& w : rows) {
        memory_blockio::g_bytes.assign(w.bytes.begin(), w.bytes.end());
        // The bytes and the read position are shared by all uses of the memory stream. Without the
        // reset the second drawing would be read from where the first one stopped.
        memory_blockio::g_at = 0;
        zdoc_tag* doc = fresh();
        zrestorereq req;
        req.stream = &memory_blockio::g_io;
        file_open_by_name(doc, w.name, req);
        EXPECT_EQ(code(), "      ") << w.name;
        EXPECT_EQ(lines_below(doc->root), 2) << w.name;
        EXPECT_EQ(doc->import_kind, w.kind) << w.name;
        // Without the stream the name is looked for and not found.
        zdoc_tag* other = fresh();
        file_open_by_name(other, w.name, zrestorereq{});
        EXPECT_EQ(code(), "UFANEX") << w.name;
        // The failed open leaves its code standing; it is cleared so that the next row starts
        // without one.
        msgcode_clear();
    }
}

TEST_F(ImportRestore, DesignsAlwaysPlacedTogetherBecomeOne)
{
    // B and C sit on each other twice; D only once beside them.
    zdoc_tag* b = chain_doc("B", 50);
    chain_doc("C", 20);
    chain_doc("D", 50);
    for (const char* n : {"B", "C"}) {
        place(n, n[0] == 'B' ? 100 : 300, 0, 0);
        place(n, n[0] == 'B' ? 200 : 400, 100, 0);
    }
    place("D", 500, 200, 0);
    placements_merge_coincident(doc_);
    // The head, B and D are left; C has gone into B.
    EXPECT_EQ(chain_length(doc_), 3);
    EXPECT_EQ(doc_->next, b);
    EXPECT_STREQ(b->next->name, "D");
    EXPECT_EQ(placed_names(doc_), (std::vector<std::string>{"B", "B", "D"}));
    // C's lines are a section of B after its own last line.
    std::vector<zitemtree*> in_b = entries(b->root);
    ASSERT_EQ(in_b.size(), 3u);
    ASSERT_NE(in_b[2]->header, nullptr);
    // The section is named after its line: the last line of B is 200, so C's content follows at
    // 201.
    EXPECT_EQ(name_of(in_b[2]), "I201");
    EXPECT_EQ(in_b[2]->first, 201);
    EXPECT_EQ(entries(in_b[2]).size(), 2u);
    // C is 20 wide and fits inside the 50 of B, so the box does not grow.
    EXPECT_NEAR(b->root->extent.xmax, 50.0f, 1e-3);
}

TEST_F(ImportRestore, ACff2LayoutWithOption4MergesCoincidentOneUps)
{
    // Finished as a layout, B and C (always placed together) become one
    // one-up when option 4 asks for it; the file variables count what stays.
    for (int option4 : {0, 1}) {
        SCOPED_TRACE(option4);
        // Both rounds use the same doc_, so the tree and the chain of the round before are removed
        // first.
        itemtree_free(&doc_->root);
        doc_->root = section_node_new("");
        // doc_free takes the document out of the chain, so doc_->next moves on until only the head
        // is left.
        while (doc_->next != nullptr)
            doc_free(doc_->next);
        chain_doc("B", 50);
        chain_doc("C", 20);
        for (const char* n : {"B", "C"}) {
            place(n, n[0] == 'B' ? 100 : 300, 0, 0);
            place(n, n[0] == 'B' ? 200 : 400, 100, 0);
        }
        auto t = std::unique_ptr<zimporttune, void (*)(zimporttune*)>(tuning_new(),
                                                                       [](zimporttune* x) { tuning_free(&x); });
        t->columns = 2;
        t->option_count = 4;
        // Options are numbered from 1, so option 4 has index 3.
        t->option[3] = option4;
        import_finish(doc_, "CFF2", t.get(), nullptr, 1, 0, 1.0f);
        // Merged, the chain is the head and B; unmerged, it is the head, B and C. LAY.N1UPS below
        // counts the one-ups without the head, so it is 1 or 2.
        EXPECT_EQ(chain_length(doc_), option4 != 0 ? 2 : 3);
        float n1ups = -1;
        var_get_real(doc_, "LAY.N1UPS", &n1ups);
        EXPECT_EQ(n1ups, option4 != 0 ? 1.0f : 2.0f);
        msgcode_clear();
    }
}

TEST_F(ImportRestore, DesignsTogetherInEveryDocumentThatPlacesThemBecomeOne)
{
    // B and C sit on each other in the first document and again in D, which
    // the first document places: the pair coincides wherever B or C is
    // placed, so C joins B and leaves the chain, and D keeps only B.
    zdoc_tag* b = chain_doc("B", 50);
    chain_doc("C", 20);
    zdoc_tag* d = chain_doc("D", 80);
    place("B", 100, 0, 0);
    place("C", 200, 0, 0);
    place("D", 300, 200, 0);
    // The pair sits at another spot than in the first document. What matters is that B and C
    // coincide with each other in each document that places them.
    place_in(d, "B", 400, 10, 10);
    place_in(d, "C", 500, 10, 10);
    placements_merge_coincident(doc_);
    EXPECT_EQ(chain_length(doc_), 3);
    EXPECT_EQ(doc_->next, b);
    EXPECT_EQ(b->next, d);
    EXPECT_EQ(placed_names(doc_), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(placed_names(d), (std::vector<std::string>{"B"}));
    std::vector<zitemtree*> in_b = entries(b->root);
    ASSERT_EQ(in_b.size(), 3u);
    EXPECT_EQ(name_of(in_b[2]), "I201");
}

TEST_F(ImportRestore, DesignsNotAlwaysTogetherStayApart)
{
    struct row {
        const char* what;
        int c_moved;         // the placement of C that is elsewhere (0 none)
        bool c_third;        // C placed once more
        bool c_in_d;         // D, itself placed, places C alone
    };
    for (const row& r : std::vector<row>{{"one placement moved", 2, false, false},
                                         {"placed more often", 0, true, false},
                                         {"apart in another document", 0, false, true}}) {
        SCOPED_TRACE(r.what);
        itemtree_free(&doc_->root);
        doc_->root = section_node_new("");
        while (doc_->next != nullptr)
            doc_free(doc_->next);
        chain_doc("B", 50);
        chain_doc("C", 20);
        zdoc_tag* d = chain_doc("D", 80);
        place("B", 100, 0, 0);
        place("B", 200, 100, 0);
        place("C", 300, 0, 0);
        // In the first row C's second placement moves from 100 to 150 while B stays at 100, so one
        // pair no longer coincides.
        place("C", 400, r.c_moved == 2 ? 150.0f : 100.0f, 0);
        if (r.c_third)
            place("C", 500, 300, 0);
        place("D", 600, 400, 0);
        if (r.c_in_d)
            place_in(d, "C", 700, 10, 10);
        placements_merge_coincident(doc_);
        EXPECT_EQ(chain_length(doc_), 4);
        // B still has only its own two lines: no section with C's content was added.
        EXPECT_EQ(entries(doc_->next->root).size(), 2u);
    }
}

// Every section node below n, placed designs not entered.
void sections_below(zitemtree* n, std::vector<zitemtree*>* out)
{
    if (n == nullptr || n->kind == TREE_LEAF)
        return;
    if (n->header != nullptr) {
        // A placed section is listed itself before the walk stops, and nodes without a header are
        // passed through without being listed.
        out->push_back(n);
        if (n->header->placement != nullptr)
            return;
    }
    sections_below(n->left, out);
    sections_below(n->right, out);
}

TEST_F(ImportRestore, PdfSectionsWithoutAnEntryBecomeColourSections)
{
    // Three attribute sections of a PDF import, each a closed square: a fill
    // of a described cyan, a stroke of one point, a paint the file did not
    // describe (width -2).
    struct row {
        const char* width;
        const char* desc;
        int16_t cmyk[4];
        int16_t stroke;
        float stroke_width;
    };
    // Width 0 is a fill and ends as stroke 10; 1 point is 25.4 / 72, about 0.353 mm, and ends as
    // stroke 8. The number given with the ink, such as 60.0 for Cyan, becomes that part of the
    // colour. The paint without a description is expected as 50 percent cyan.
    const std::vector<row> rows{{"0.000", "'' -1.0 Cyan '' '' '' 60.0 -1.0 -1.0 -1.0", {60, 0, 0, 0}, 10, 0.0f},
                                {"1.000", "'' -1.0 '' Magenta '' '' -1.0 40.0 -1.0 -1.0", {0, 40, 0, 0}, 8,
                                 25.4f / 72.0f},
                                {"-2.000", "", {50, 0, 0, 0}, 10, 0.0f}};
    for (bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "fill switch on" : "fill switch off");
        itemtree_free(&doc_->root);
        doc_->root = section_node_new("");
        std::vector<zimpattr> attrs(rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            // Sections A1 to A3 have the classes 2001 to 2003, in step with the three attribute
            // records: class 2001 + k belongs to attrs[k].
            zitemtree* s = add_section(doc_->root, ("A" + std::to_string(k + 1)).c_str(),
                                       static_cast<int>(100 * (k + 1)), static_cast<int>(2001 + k));
            const float x = 100.0f * static_cast<float>(k);
            add_line(s, 1, x, 0, x + 10, 0);
            add_line(s, 2, x + 10, 0, x + 10, 10);
            add_line(s, 3, x + 10, 10, x, 10);
            add_line(s, 4, x, 10, x, 0);
            std::snprintf(attrs[k].column1, sizeof attrs[k].column1, "Paint%zu", k + 1);
            std::snprintf(attrs[k].column2, sizeof attrs[k].column2, "%s", rows[k].width);
            std::snprintf(attrs[k].column3, sizeof attrs[k].column3, "%s", rows[k].desc);
            // No entry of the tuning applies to this attribute, which is the case under test.
            attrs[k].tuning_entry = -1;
        }
        zimpattrtab table{attrs.data(), static_cast<int32_t>(attrs.size())};
        auto t = std::unique_ptr<zimporttune, void (*)(zimporttune*)>(tuning_new(),
                                                                       [](zimporttune* x) { tuning_free(&x); });
        t->columns = 3;
        t->option_count = 8;
        // Option 8, at index 7, is the fill switch.
        t->option[7] = fill ? 1 : 0;
        import_distribute(WSFMT_PDF, doc_, t.get(), &table, 0, false);
        std::vector<zitemtree*> all;
        sections_below(doc_->root, &all);
        std::vector<zitemtree*> coloured;
        // Colour sections have a class above 1000, and the colour code is the class minus 1000, as
        // used below to read the CMYK values.
        for (zitemtree* s : all)
            if (s->header->sclass > 1000 && name_of(s)[0] == 'A')
                coloured.push_back(s);
        if (!fill) {
            // Without the switch the sections find no target and are dropped.
            EXPECT_TRUE(coloured.empty());
            EXPECT_EQ(lines_below(doc_->root), 0);
            continue;
        }
        ASSERT_EQ(coloured.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            zitemtree* s = coloured[k];
            int16_t cmyk[4];
            colour_get_cmyk(doc_, s->header->sclass - 1000, cmyk);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(cmyk[i], rows[k].cmyk[i]) << k;
            EXPECT_EQ(s->header->stroke, rows[k].stroke) << k;
            EXPECT_NEAR(s->header->stroke_width, rows[k].stroke_width, 1e-5) << k;
            // A fill holds the closed loop of its square as a section of its
            // own; a stroke keeps its lines as they are.
            EXPECT_EQ(lines_below(s), 4) << k;
            const std::vector<zitemtree*> inside = entries(s);
            ASSERT_FALSE(inside.empty()) << k;
            EXPECT_EQ(inside.size() == 1 && inside[0]->header != nullptr, rows[k].stroke == 10) << k;
            EXPECT_NEAR(s->extent.xmax - s->extent.xmin, 10.0f, 1e-3) << k;
        }
        // Two different colours must not end up sharing one class.
        EXPECT_NE(coloured[0]->header->sclass, coloured[1]->header->sclass);
    }
}

TEST_F(ImportRestore, SectionsOfMoreThan1500EntriesAreRebalanced)
{
    for (int n : {1500, 1501}) {
        zitemtree* s = add_section(doc_->root, n == 1500 ? "A" : "B", n == 1500 ? 100 : 200);
        for (int i = 1; i <= n; ++i)
            add_line(s, i, static_cast<float>(i), 0, static_cast<float>(i), 1);
        // The child pointers are kept to tell whether the tree was rebuilt: at 1500 entries both
        // must still be the same nodes.
        zitemtree* left = s->left;
        zitemtree* right = s->right;
        itemtree_rebalance(doc_->root);
        if (n == 1500) {
            EXPECT_EQ(s->left, left);
            EXPECT_EQ(s->right, right);
        } else {
            // The 1501 entries are split into 751 on the left and 750 on the right, in line order.
            EXPECT_EQ(s->left->first, 1);
            EXPECT_EQ(s->left->last, 751);
            EXPECT_EQ(s->right->first, 752);
            EXPECT_EQ(s->right->last, 1501);
            EXPECT_EQ(entries(s).size(), 1501u);
            EXPECT_NEAR(s->extent.xmax, 1501.0f, 1e-3);
        }
    }
}

TEST_F(ImportRestore, FontNamesOfACadImport)
{
    struct row {
        const char* name;
        const char* face;
        const char* style;
    };
    // The first two names come from the fixed table. An unknown face falls back to Courier New in
    // TTF B, and so does Courier, installed or not; the flags after its bars are not looked at.
    for (const row& r : std::vector<row>{{"Helvetica-Bold", "Arial", "TTF B"},
                                         {"Times-Italic", "Times New Roman", "TTF I"},
                                         {"NoSuchFaceAnywhere", "Courier New", "TTF B"},
                                         {"Courier|b1|i0", "Courier New", "TTF B"}}) {
        char face[64], style[64];
        cad_font_map(r.name, face, style);
        EXPECT_STREQ(face, r.face) << r.name;
        EXPECT_STREQ(style, r.style) << r.name;
    }
    LOGFONTA lf{};
    // The flags can only be tested with a face that the system has, so these checks are skipped
    // where DejaVu Sans is not installed.
    if (ttf_face_find("DejaVu Sans", &lf)) {
        char face[64], style[64];
        // Each part after a bar is a letter and a number, and a number other than 0 turns the flag
        // on: b1 is bold, i0 is not italic.
        cad_font_map("DejaVu Sans|b1|i0", face, style);
        EXPECT_STREQ(face, "DejaVu Sans");
        EXPECT_STREQ(style, "TTF B");
        cad_font_map("DejaVu Sans|b0|i1", face, style);
        EXPECT_STREQ(style, "TTF I");
    }
}

TEST_F(ImportRestore, RenumberFoldsASectionHoldingOnlyASection)
{
    // O has class 0 and holds nothing but I, which is what the fold asks for. It takes over class
    // 1234 and the lines of I, whose emptied node is freed.
    zitemtree* outer = add_section(doc_->root, "O", 5, 0);
    zitemtree* inner = add_section(outer, "I", 7, 1234);
    add_line(inner, 3, 0, 0, 1, 0);
    add_line(inner, 9, 0, 0, 2, 0);
    itemtree_renumber(doc_, doc_->root, true);
    std::vector<zitemtree*> top = entries(doc_->root);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->first, 100);
    EXPECT_EQ(top[0]->header->sclass, 1234);
    std::vector<zitemtree*> lines = entries(top[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->item->line, 100);
    EXPECT_EQ(lines[1]->item->line, 200);
}

}  // namespace
