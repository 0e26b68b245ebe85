// Tests of the DXF tables, the attribute entries that give items their rule
// types, and the font list with the font-file map.

#include "kernel/readers/dxf_tables.h"

#include "kernel/readers/dxf_test_fixture.h"

using namespace dxftest;

namespace {

// Drives the table readers, the attribute mapping and the font map with small drawings built in
// memory. The layer and hiding tests go through the whole reader and look at the attribute list
// and the lines it made, while the record test opens a channel itself and calls the table
// functions in turn. Several tests share the TABLES section that layer_table builds, so a change
// there shifts expected values in them. The fixture resets the read state before each test, hide
// flag included, which keeps the hiding test from affecting the next.
class DxfTables : public DxfTest {};

// Closes its section but not the drawing, so a caller adds its own sections and the EOF. Colour -5
// marks a layer as off by its sign, flag 1 in group 70 marks one as frozen, and the two text
// styles name one font file in different case.
drawing layer_table()
{
    drawing d;
    d.section("TABLES");
    d.p(0, "TABLE").p(2, "LTYPE").i(70, 1).p(0, "LTYPE").p(2, "DASHED").i(70, 0).p(0, "ENDTAB");
    d.p(0, "TABLE").p(2, "LAYER").i(70, 3);
    d.p(0, "LAYER").p(2, "0").i(70, 0).i(62, 3).p(6, "DASHED");
    d.p(0, "LAYER").p(2, "OFF").i(70, 0).i(62, -5).p(6, "CONTINUOUS");
    d.p(0, "LAYER").p(2, "FROZEN").i(70, 1).i(62, 4).p(6, "CONTINUOUS");
    d.p(0, "ENDTAB");
    d.p(0, "TABLE").p(2, "STYLE").p(0, "STYLE").p(2, "CAPS").p(3, "ROMANS.SHX").p(0, "STYLE").p(2, "LOW");
    d.p(3, "romans.shx").p(0, "ENDTAB");
    d.p(0, "TABLE").p(2, "DIMSTYLE").p(0, "DIMSTYLE").p(2, "STANDARD").p(41, 0.25);
    d.p(0, "DIMSTYLE").p(2, "A").p(41, 0.5).p(0, "ENDTAB");
    d.endsec();
    return d;
}

TEST_F(DxfTables, LayersAndAttributeEntries)
{
    drawing d = layer_table();
    drawing e;
    e.line(0, 0, 1, 0).line(0, 1, 1, 1);                  // BYLAYER twice: one entry
    e.p(0, "LINE").p(8, "0").i(62, 1).p(10, 0.0).p(20, 2.0).p(11, 1.0).p(21, 2.0);
    e.line(0, 3, 1, 3, "NOWHERE");                         // not in the table
    e.p(0, "LINE").p(8, "0").i(67, 1).p(10, 0.0).p(20, 4.0).p(11, 1.0).p(21, 4.0);   // paper space
    e.p(0, "LINE").p(8, "0").i(67, 1).p(10, 0.0).p(20, 5.0).p(11, 1.0).p(21, 5.0);
    e.line(0, 6, 1, 6, "OFF");
    d.section("ENTITIES");
    d.text += e.text;
    d.endsec().eof();
    result r;
    read(d.text, &r);
    ASSERT_EQ(r.code6(), "      ");
    auto pad = [](std::string s, size_t n) {
        s.resize(n, ' ');
        return s;
    };
    // An entry is the layer name padded to 33 characters, the line type padded to 34 and the
    // colour in 3. BYLAYER entities get the layer's own values (DASHED and 3 for layer 0), a layer
    // missing from the table gives CONTINUOUS and 7, and the -5 of the off layer appears as 5.
    EXPECT_EQ(texts(r.attrs), (std::vector<std::string>{
                                  pad("0", 33) + pad("DASHED", 34) + "  3",
                                  pad("0", 33) + pad("DASHED", 34) + "  1",
                                  pad("NOWHERE", 33) + pad("CONTINUOUS", 34) + "  7",
                                  pad("ps0", 33) + pad("DASHED", 34) + "  3",
                                  pad("OFF", 33) + pad("CONTINUOUS", 34) + "  5",
                              }));
    std::vector<int> types;
    for (zitem* it : r.of_kind(0, TLINE))
        types.push_back(it->type);
    // Rule types count the entries from 1 in order of first use: the two plain lines share 1, the
    // explicit colour takes 2, and both paper-space lines share 4.
    EXPECT_EQ(types, (std::vector<int>{1, 1, 2, 3, 4, 4, 5}));
    for (zitem* it : r.of_kind(0, TLINE))
        EXPECT_EQ(it->pointage, 2);
}

TEST_F(DxfTables, OffLayersHideTheirEntities)
{
    // With the hide flag of the tuning line, entities on an off or frozen layer are hidden.
    char path[] = "/tmp/dxfhideXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The tenth value is the hide flag; the reader gets the file's name as its tuning argument.
    const char line[] = "0 0 0 0 0 0 0 0 0 1\n";
    ASSERT_EQ(write(fd, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    close(fd);
    drawing d = layer_table();
    d.section("ENTITIES").line(0, 0, 1, 0, "OFF").line(0, 0, 1, 0, "FROZEN").line(0, 0, 1, 0).endsec().eof();
    result r;
    read(d.text, &r, path);
    ASSERT_EQ(r.code6(), "      ");
    EXPECT_EQ(r.of_kind(0, TLINE).size(), 1u);
    std::vector<int> kinds;
    for (zitem* it = r.attrs; it != nullptr; it = it->link)
        kinds.push_back(it->type);
    // Hidden layers still get their entries, with type 0 in place of 41, so the visible line's
    // entry is the third.
    EXPECT_EQ(kinds, (std::vector<int>{0, 0, 41}));
    std::remove(path);
}

TEST_F(DxfTables, TableRecords)
{
    drawing d = layer_table();
    d.section("ENTITIES").endsec().eof();
    source s{d.text, 0};
    // The source has to outlive the channel, which reads through the pointer to it.
    iofnptrs fns{&s, src_read, src_seek, src_tell};
    iostat* ch = nullptr;
    char code[6];
    std::memset(code, ' ', 6);
    newiostat(&ch);
    setiofnptrs(ch, &fns, 1, code);
    openioc(1, 0, 0, 0, ch, code);
    char name[DXF_LINE_BUF];
    // dxf_tables_read starts inside the section, so the channel must first be moved past the
    // TABLES header.
    ASSERT_TRUE(dxf_next_section(ch, name));
    ASSERT_STREQ(name, "TABLES");
    zdxftables t{};
    dxf_tables_read(ch, code, &t);
    deliostat(&ch);
    ASSERT_EQ(std::string(code, 6), "      ");
    const zdxflayer* off = dxf_layer_find("OFF", &t);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->colour, 5);
    EXPECT_EQ(off->off, 1);
    EXPECT_EQ(dxf_layer_find("FROZEN", &t)->off, 1);
    EXPECT_EQ(dxf_layer_find("0", &t)->off, 0);
    zdxfdimstyle* st = nullptr;
    dxf_dimstyle_find("A", &t, &st, code);
    EXPECT_STREQ(st->name, "A");
    dxf_dimstyle_find("STANDARD", &t, &st, code);
    EXPECT_STREQ(st->name, "STANDARD");
    dxf_dimstyle_find("MISSING", &t, &st, code);
    EXPECT_STREQ(st->name, "STANDARD");
    EXPECT_FLOAT_EQ(st->f41[0], 0.25f);
    char file[DXF_NAME_BUF];
    dxf_style_font_file("CAPS", file, &t);
    EXPECT_STREQ(file, "ROMANS.SHX");
    dxf_style_font_file("NONE", file, &t);
    EXPECT_STREQ(file, "txt");
    zitem* fonts = nullptr;
    dxf_font_list_init(&fonts);
    dxf_style_fonts_map(&fonts, &t);
    // Capitals are not the table's romans.shx: Courier, which is there already.
    EXPECT_EQ(texts(fonts), (std::vector<std::string>{"Helvetica", "Courier"}));
    dxf_font_add(&fonts, "Times-Roman");
    int c = 0;
    dxf_font_code("Times-Roman", fonts, &c);
    // Codes start at 41 for the first font, so the third entry is 43; a name that is not listed
    // gives 41 as well.
    EXPECT_EQ(c, 43);
    dxf_font_code("Unknown", fonts, &c);
    EXPECT_EQ(c, 41);
    itemlist_free(&fonts);
    dxf_tables_free(&t, nullptr);
    // A new dimension style holds its defaults.
    zdxfdimstyle* def = dxf_dimstyle_new(code);
    EXPECT_FLOAT_EQ(def->f41[0], 0.18f);
    EXPECT_FLOAT_EQ(def->f140[3], 25.4f);
    EXPECT_EQ(def->i170[1], 2);
    EXPECT_EQ(def->i270[1], 4);
    EXPECT_EQ(def->i270[3], 2);
    EXPECT_EQ(def->i270[4], 2);
    delete def;
}

TEST_F(DxfTables, FontMap)
{
    struct row {
        const char* file;
        const char* ps;
        float h;
        float e;
    };
    const row rows[] = {
        {"romans.shx", "Helvetica", 1.0f, 1.32f},   {"ROMANS.SHX", "Courier", 1.0f, 1.0f},
        {"eur_____.pfb", "Times-Roman", 0.8f, 0.88f}, {"txt", "Courier", 1.1f, 1.0f},
        {"sasbo___.pfb", "Helvetica-BoldOblique", 0.75f, 0.94f},
    };
    for (const row& r : rows) {
        char ps[64];
        float h = 0, e = 0;
        dxf_font_map(r.file, ps, &h, &e);
        EXPECT_STREQ(ps, r.ps);
        EXPECT_FLOAT_EQ(h, r.h);
        EXPECT_FLOAT_EQ(e, r.e);
    }
}

TEST_F(DxfTables, LongPaperLayerNamesAreCut)
{
    // 600 characters are more than a name buffer holds, and the "ps" in front needs room too: the
    // prefix must survive and the end of the name must go.
    std::string longname(600, 'L');
    drawing e;
    e.p(0, "LINE").p(8, longname).i(67, 1).p(10, 0.0).p(20, 4.0).p(11, 1.0).p(21, 4.0);
    result r;
    read(drawing::entities(e), &r);
    ASSERT_EQ(r.code6(), "      ");
    ASSERT_EQ(r.of_kind(0, TLINE).size(), 1u);
    EXPECT_EQ(text_of(r.attrs).substr(0, 5), "psLLL");
}

} // namespace
