// Tests of DXF blocks and inserts: includes, exploded copies, missing
// blocks, empty blocks, use counts, the sweeps over blocks that hold an
// invalid INSERT, the "[DIM]" copies and the item limit of one read.

#include "kernel/readers/dxf_blocks.h"

#include <cmath>

#include "kernel/readers/dxf_test_fixture.h"

using namespace dxftest;

namespace {

class DxfBlocks : public DxfTest {};

drawing with_blocks(const drawing& blocks, const drawing& entities)
{
    drawing d;
    d.section("BLOCKS");
    d.text += blocks.text;
    d.endsec().section("ENTITIES");
    d.text += entities.text;
    d.endsec().eof();
    return d;
}

TEST_F(DxfBlocks, InsertsByTheirTransform)
{
    drawing b;
    b.block("ROUND", 1.0, 1.0).p(0, "CIRCLE").p(8, "0").p(10, 1.0).p(20, 1.0).p(40, 2.0).line(1, 1, 3, 1).endblk();
    drawing e;
    e.insert("ROUND", 10, 0, 2, 2, 30);    // uniform: include
    e.insert("ROUND", 20, 0, 2, 1, 0);     // unequal scales: exploded, arcs split
    e.insert("ROUND", 30, 0, 1, -1, 0);    // a mirror: include
    e.insert("NOSUCH", 40, 5);             // missing: its name as a text
    result r;
    read(with_blocks(b, e).text, &r);
    ASSERT_EQ(r.code6(), "      ");
    ASSERT_EQ(r.count, 2);
    EXPECT_STREQ(r.designs[1].name, "ROUND");
    std::vector<zitem*> top;
    for (zitem* it = r.main(); it != nullptr; it = it->link)
        top.push_back(it);
    ASSERT_GE(top.size(), 4u);
    const zsectitem* inc = item_as_section(top[0]);
    EXPECT_EQ(section_name(top[0]), "INC1");
    EXPECT_EQ(inc->include, 1);
    EXPECT_EQ(inc->sclass, 0);
    EXPECT_STREQ(inc->path, "ROUND");
    EXPECT_NEAR(inc->placement.a, 2 * std::cos(3.14159265 / 6), 1e-5);
    EXPECT_NEAR(inc->placement.c, 2 * std::sin(3.14159265 / 6), 1e-5);
    EXPECT_FLOAT_EQ(inc->placement.tx, 10.0f);
    EXPECT_EQ(section_name(top[1]), "BR2");
    EXPECT_EQ(item_as_section(top[1])->sclass, 1000);
    size_t i = 2;
    int arcs = 0;
    for (; i < top.size() && top[i]->kind != TNULL; ++i)
        if (top[i]->kind == TLINE && item_as_line(top[i])->seg.radius > 0)
            ++arcs;
    EXPECT_GT(arcs, 1);   // the circle became several arcs
    ASSERT_LT(i + 2, top.size());
    EXPECT_EQ(section_name(top[i + 1]), "INC3");
    EXPECT_FLOAT_EQ(item_as_section(top[i + 1])->placement.d, -1.0f);
    ASSERT_EQ(top[i + 2]->kind, TPLOTTEXT);
    EXPECT_EQ(text_of(top[i + 2]), "NOSUCH");
    EXPECT_FLOAT_EQ(item_as_text(top[i + 2])->pos.x, 40.0f);
    // The block's own items are moved by its base point.
    auto lines = r.of_kind(1, TLINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(item_as_line(lines[1])->seg.start.x, 0.0f);
    EXPECT_FLOAT_EQ(item_as_line(lines[1])->seg.end.x, 2.0f);
}

TEST_F(DxfBlocks, EmptyBlocksAndUseCounts)
{
    drawing b;
    b.block("EMPTY").endblk();
    b.block("TWICE").line(0, 0, 1, 0).endblk();
    drawing e;
    e.insert("EMPTY", 0, 0).insert("TWICE", 0, 0).insert("TWICE", 5, 5);
    result r;
    read(with_blocks(b, e).text, &r);
    ASSERT_EQ(r.code6(), "      ");
    ASSERT_EQ(r.count, 2);    // the empty block is no design, TWICE is one
    EXPECT_STREQ(r.designs[1].name, "TWICE");
    // The include of the empty block names no design and is pruned.
    auto secs = r.of_kind(0, TSECTION);
    ASSERT_EQ(secs.size(), 2u);
    EXPECT_STREQ(item_as_section(secs[0])->path, "TWICE");
    EXPECT_STREQ(item_as_section(secs[1])->path, "TWICE");
}

TEST_F(DxfBlocks, BlockRecordsAfterTheSweeps)
{
    // Read the BLOCKS section alone to look at its records.
    drawing d;
    d.section("BLOCKS");
    d.block("EMPTY").endblk();
    d.block("BAD").line(0, 0, 1, 0).p(0, "INSERT").p(8, "0").p(2, "EMPTY").p(20, 1.0).endblk();
    d.block("*D1").line(0, 0, 1, 0).endblk();
    d.endsec().eof();
    source s{d.text, 0};
    iofnptrs fns{&s, src_read, src_seek, src_tell};
    iostat* ch = nullptr;
    char code[6];
    std::memset(code, ' ', 6);
    newiostat(&ch);
    setiofnptrs(ch, &fns, 1, code);
    openioc(1, 0, 0, 0, ch, code);
    char name[DXF_LINE_BUF];
    ASSERT_TRUE(dxf_next_section(ch, name));
    zdxftables tables{};
    zdxfblock* blocks = nullptr;
    zitem* attrs = nullptr;
    zitem* fonts = nullptr;
    dxf_font_list_init(&fonts);
    zdxfheader header{-1.0f, 4.572f, 1.0f, 0.0f, 1.0f};
    zdxfcontext cx{};
    cx.fonts = &fonts;
    cx.code6 = code;
    cx.tables = &tables;
    cx.blocks = &blocks;
    cx.attrs = &attrs;
    cx.header = &header;
    dxf_blocks_read(ch, &cx);
    deliostat(&ch);
    ASSERT_EQ(std::string(code, 6), "      ");
    std::vector<std::string> names;
    for (zdxfblock* b = blocks; b != nullptr; b = b->next)
        names.push_back(b->name);
    EXPECT_EQ(names, (std::vector<std::string>{"EMPTY", "BAD", "*D1", "EMPTY[DIM]", "BAD[DIM]", "*D1[DIM]"}));
    const zdxfblock* empty = dxf_block_find("EMPTY", blocks);
    ASSERT_NE(empty->items, nullptr);
    EXPECT_EQ(section_name(empty->items), "SC1");
    EXPECT_EQ(empty->items->link->kind, TNULL);
    EXPECT_FALSE(dxf_items_have_content(empty->items));
    EXPECT_EQ(dxf_block_find("BAD", blocks)->items, nullptr);
    EXPECT_EQ(dxf_block_find("BAD[DIM]", blocks)->items, nullptr);
    // The [DIM] copy's lines are entered with colour 20.
    ASSERT_NE(dxf_block_find("*D1[DIM]", blocks)->items, nullptr);
    bool colour20 = false;
    for (const std::string& t : texts(attrs))
        if (t.substr(67) == " 20")
            colour20 = true;
    EXPECT_TRUE(colour20);
    EXPECT_EQ(dxf_block_find("*D1[DIM]", blocks)->items->type, 2);
    itemlist_free(&attrs);
    itemlist_free(&fonts);
    dxf_tables_free(&tables, &blocks);
}

TEST_F(DxfBlocks, UseCountsAndLongNames)
{
    // Two uniform INSERTs raise the use count twice.
    zdxfblock b{};
    std::strcpy(b.name, "TWICE");
    zdxfinsert ins{};
    dxf_entity_init(&ins.h);
    std::strcpy(ins.block, "TWICE");
    ins.scale[0] = ins.scale[1] = ins.scale[2] = 1.0f;
    char code[6];
    std::memset(code, ' ', 6);
    for (int k = 0; k < 2; ++k) {
        zitem* out = nullptr;
        dxf_insert_to_item(&ins, &out, &b, code);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->link, nullptr);   // an include has no closing null item
        itemlist_free(&out);
    }
    EXPECT_EQ(b.use, 2);

    // A block name of 600 characters: its "[DIM]" copy still ends in "[DIM]".
    std::string name(600, 'N');
    drawing bl;
    bl.block(name.c_str()).line(0, 0, 1, 0).endblk();
    drawing e;
    e.insert(name.c_str(), 0, 0);
    e.p(0, "DIMENSION").p(8, "0").p(2, name).p(10, 0.0).p(20, 0.0).p(11, 1.0).p(21, 1.0).i(70, 0);
    result r;
    read(with_blocks(bl, e).text, &r);
    ASSERT_EQ(r.code6(), "      ");
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(std::strlen(r.designs[1].name), 259u);
}

TEST_F(DxfBlocks, InvalidHeadersDoNotShiftTheBlocks)
{
    // A BLOCK without its flags is no block; the next one still gets its own content.
    drawing b;
    b.p(0, "BLOCK").p(8, "0").p(2, "NOFLAGS").p(10, 0.0).p(20, 0.0).line(0, 0, 9, 9).endblk();
    b.block("GOOD").line(0, 0, 1, 0).endblk();
    b.block("BAD").line(0, 0, 1, 0).p(0, "INSERT").p(8, "0").p(2, "GOOD").p(20, 1.0).endblk();
    b.block("LAST").line(0, 0, 3, 0).endblk();
    drawing e;
    e.insert("GOOD", 0, 0).insert("BAD", 0, 0).insert("LAST", 0, 0);
    for (bool tell : {true, false}) {
        result r;
        read(with_blocks(b, e).text, &r, "", tell);
        ASSERT_EQ(r.code6(), "      ");
        ASSERT_EQ(r.count, 3);
        EXPECT_STREQ(r.designs[1].name, "GOOD");
        EXPECT_STREQ(r.designs[2].name, "LAST");
        auto lines = r.of_kind(1, TLINE);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FLOAT_EQ(item_as_line(lines[0])->seg.end.x, 1.0f);
        EXPECT_FLOAT_EQ(item_as_line(r.of_kind(2, TLINE)[0])->seg.end.x, 3.0f);
    }
}

TEST_F(DxfBlocks, ExplodedCopiesAreBoundedPerRead)
{
    // Each block explodes the one before it twice: 2^n lines.
    drawing b;
    b.block("B0").line(0, 0, 1, 0).endblk();
    for (int k = 1; k <= 12; ++k) {
        std::string name = "B" + std::to_string(k), prev = "B" + std::to_string(k - 1);
        b.block(name.c_str()).insert(prev.c_str(), 0, 0, 2, 1).insert(prev.c_str(), 0, 1, 2, 1).endblk();
    }
    drawing e;
    e.insert("B12", 0, 0, 1, 3);
    int64_t keep = dxf_item_limit;
    dxf_item_limit = 5000;
    result r;
    read(with_blocks(b, e).text, &r);
    dxf_item_limit = keep;
    EXPECT_EQ(r.code6(), "UILSPA");
    result ok;
    read(with_blocks(b, e).text, &ok);
    EXPECT_EQ(ok.code6(), "      ");
    EXPECT_EQ(ok.of_kind(0, TLINE).size(), 4096u);
}

// A block's entities on layer 0 take the layer of their INSERT, BYBLOCK the
// INSERT's colour: an INSERT on layer 0 of the block header's colour keeps the
// include, one on another layer or of another colour is exploded with those
// entities on its attribute entry; an entity on a layer of its own keeps it.
TEST_F(DxfBlocks, LayerZeroAndByblockTakeTheInsertsAttributes)
{
    drawing b;
    b.block("B").p(0, "LINE").p(8, "0").i(62, 0).p(10, 0.0).p(20, 0.0).p(11, 1.0).p(21, 0.0);
    b.line(0, 1, 1, 1, "OWN").endblk();
    drawing e;
    e.insert("B", 0, 0);                                                     // layer 0, colour BYLAYER (7)
    e.p(0, "INSERT").p(8, "CREASE").i(62, 5).p(2, "B").p(10, 10.0).p(20, 0.0);
    e.p(0, "INSERT").p(8, "CREASE").i(62, 5).p(2, "B").p(10, 20.0).p(20, 0.0);
    result r;
    read(with_blocks(b, e).text, &r);
    ASSERT_EQ(r.code6(), "      ");
    ASSERT_EQ(r.count, 2);
    std::vector<std::string> names;
    std::vector<std::string> attrs;
    for (zitem* it = r.main(); it != nullptr; it = it->link) {
        if (it->kind == TSECTION)
            names.push_back(section_name(it));
        if (it->kind == TLINE) {
            int k = 1;
            const zitem* a = r.attrs;
            for (; a != nullptr && k < it->type; a = a->link)
                ++k;
            ASSERT_NE(a, nullptr);
            std::string t = text_of(a);
            attrs.push_back(t.substr(0, t.find(' ')) + " " + t.substr(t.find_last_of(' ') + 1));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"INC1", "BR2", "BR3"}));
    EXPECT_EQ(attrs, (std::vector<std::string>{"CREASE 5", "OWN 7", "CREASE 5", "OWN 7"}));
}

} // namespace
