// Tests of the CAD restore driver and of finishing an import: attribute
// sections by attribute and size, the chain of used blocks, texts gathered
// for a text target, sections placed past line 29500, layout detection,
// flattening, the limit of the chain, rebalancing of large sections, and the
// fonts of a DXF import.

#include "kernel/exchange/import_restore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/exchange/import_distribute.h"
#include "kernel/exchange/import_finish.h"
#include "kernel/exchange/import_tune.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/readers/dxf_test_fixture.h"
#include "kernel/ruletypes/ttf_outline.h"

namespace {

using dxftest::drawing;

std::string name_of(const zitemtree* n)
{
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
        return true;
    });
    return v;
}

zitemtree* child(zitemtree* section, const std::string& name)
{
    for (zitemtree* e : entries(section))
        if (e->header != nullptr && name_of(e) == name)
            return e;
    return nullptr;
}

class ImportRestore : public CommandDocTest {
protected:
    void import(const std::string& text)
    {
        std::string p = path("A.DXF");
        std::ofstream(p, std::ios::binary) << text;
        std::snprintf(doc_->name, DOC_NAME_LEN, "%s", p.c_str());
        import_restore_cad(doc_, 4, nullptr, "", 0);
    }
    std::unique_ptr<zimporttune, void (*)(zimporttune*)> tuning(const std::string& text)
    {
        std::string p = path("A.TUN");
        std::ofstream(p, std::ios::binary) << text;
        zimporttune* t = tuning_new();
        EXPECT_EQ(tuning_file_read(p.c_str(), "DXF", 3, t), 0);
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
        zdoc_tag* last = doc_;
        while (last->next != nullptr)
            last = last->next;
        last->next = d;
        zitem* l = line_item(100, 0, 0, size, 0);
        itemtree_insert_item(d, &l, d->root);
        l = line_item(200, size, 0, size, size);
        itemtree_insert_item(d, &l, d->root);
        return d;
    }
    void place(const char* name, int line, float x, float y)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        std::memset(s->name, ' ', sizeof s->name);
        s->name[0] = 'N';
        s->include = 1;
        std::snprintf(s->path, sizeof s->path, "%s", name);
        s->placement = ztransform_tag{x, y, 1, 0, 0, 1};
        s->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc_, &it, doc_->root);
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
    for (int i = 0; i < 1246; ++i)
        body.line(i, 0, i, 10, "CUT");
    import(drawing::entities(body));
    ASSERT_TRUE(msgcode_ok()) << code();
    std::vector<zitemtree*> d = entries(doc_->root);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(name_of(d[0]), "D1");
    EXPECT_EQ(name_of(d[1]), "D2");
    EXPECT_EQ(d[0]->header->sclass, 2001);
    EXPECT_EQ(d[1]->header->sclass, 2001);
    EXPECT_EQ(entries(d[0]).size(), 1245u);
    EXPECT_EQ(entries(d[1]).size(), 1u);
    EXPECT_EQ(doc_->import_kind, 4);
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
    body.p(0, "TEXT").p(8, "0").p(10, 1.0).p(20, 2.0).p(30, 0.0).p(40, 2.5).p(1, "HELLO");
    import(drawing::entities(body));
    ASSERT_TRUE(msgcode_ok()) << code();
    auto t = tuning("0 0 0 2\n0 * *\n0 1 2\n* [TEXT] *\n0 * *\n");
    import_complete(doc_, 4, t.get(), 1.0f);
    zitemtree* s = child(doc_->root, "S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->first, 100);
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

TEST_F(ImportRestore, SectionsPastLine29500GoToFurtherUSections)
{
    zitemtree* dest = add_section(doc_->root, "X", 100);
    add_line(dest, 29501, 0, 0, 1, 0);
    zitemtree* u1 = oneup_section_for(dest);
    ASSERT_NE(u1, dest);
    EXPECT_EQ(name_of(u1), "U1");
    EXPECT_EQ(u1->first, 29601);
    add_line(u1, 100, 0, 0, 1, 0);
    EXPECT_EQ(oneup_section_for(dest), u1);
    add_line(u1, 29501, 0, 0, 1, 1);
    zitemtree* u2 = oneup_section_for(dest);
    EXPECT_EQ(name_of(u2), "U2");
    EXPECT_EQ(u2->first, 29701);
    zitemtree* low = add_section(doc_->root, "Y", 200);
    EXPECT_EQ(oneup_section_for(low), low);
}

TEST_F(ImportRestore, ADesignPlacedFourTimesIsALayoutOfDepth1)
{
    chain_doc("B", 50);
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
        EXPECT_EQ(entries(e).size(), 2u);
        ++copies;
    }
    EXPECT_EQ(copies, 4);
    EXPECT_NEAR(doc_->root->extent.xmax, 150.0f, 1e-3);
}

TEST_F(ImportRestore, ADesignPlacedOnceIsNoLayout)
{
    chain_doc("B", 50);
    place("B", 100, 0, 0);
    EXPECT_EQ(layout_detect(doc_, 165, 0), 0);
}

TEST_F(ImportRestore, TooManyDocumentsLeftByFlatteningChangeNothing)
{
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

TEST_F(ImportRestore, SectionsOfMoreThan1500EntriesAreRebalanced)
{
    for (int n : {1500, 1501}) {
        zitemtree* s = add_section(doc_->root, n == 1500 ? "A" : "B", n == 1500 ? 100 : 200);
        for (int i = 1; i <= n; ++i)
            add_line(s, i, static_cast<float>(i), 0, static_cast<float>(i), 1);
        zitemtree* left = s->left;
        zitemtree* right = s->right;
        itemtree_rebalance(doc_->root);
        if (n == 1500) {
            EXPECT_EQ(s->left, left);
            EXPECT_EQ(s->right, right);
        } else {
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
    if (ttf_face_find("DejaVu Sans", &lf)) {
        char face[64], style[64];
        cad_font_map("DejaVu Sans|b1|i0", face, style);
        EXPECT_STREQ(face, "DejaVu Sans");
        EXPECT_STREQ(style, "TTF B");
        cad_font_map("DejaVu Sans|b0|i1", face, style);
        EXPECT_STREQ(style, "TTF I");
    }
}

TEST_F(ImportRestore, RenumberFoldsASectionHoldingOnlyASection)
{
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
