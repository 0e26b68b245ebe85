// Tests of the import attribute records: column cuts of the host entries and
// the tuning table, the records written from texts, and the colour
// descriptions.

#include "kernel/exchange/import_attr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/model/command_doc_fixture.h"
#include "kernel/core/textchain.h"

namespace {

// A test names the kind in doc_->import_kind or passes the prefix itself, stores its records as
// document variables through records(), and reads them back with the import_attr functions.
class ImportAttr : public CommandDocTest {
protected:
    // Stores the texts under one-based names and their number as a real: records("DXF.", {a, b})
    // gives DXF.L1$, DXF.L2$ and DXF.NATTR = 2.
    void records(const char* prefix, const std::vector<std::string>& texts)
    {
        var_define(doc_, prefix);
        for (size_t i = 0; i < texts.size(); ++i)
            var_set_string(doc_, (std::string(prefix) + "L" + std::to_string(i + 1) + "$").c_str(),
                           texts[i].c_str());
        var_set_real(doc_, (std::string(prefix) + "NATTR").c_str(), static_cast<float>(texts.size()));
    }
};

TEST_F(ImportAttr, DxfColumnsCutAtFixedPositions)
{
    doc_->import_kind = WSFMT_DXF;
    // 33 + 34 + 3 characters: the first column takes positions 0 to 32, the second 33 to 66 and
    // the third 67 to 69, so a cut that is off by one carries an L or a T into its neighbour.
    std::string seventy = std::string(33, 'L') + std::string(34, 'T') + "  7";
    ASSERT_EQ(seventy.size(), 70u);
    // This record ends exactly where the first column ends, so the second must come out empty
    // instead of being read past the text.
    std::string layer33 = "CUT" + std::string(30, ' ');
    // The last record is shorter than one column and has blanks on both sides; both ends are
    // trimmed, the blank inside "PEN 4" stays.
    records("DXF.", {seventy, layer33, "  PEN 4   "});
    EXPECT_EQ(import_attr_count(doc_), 3);
    zimpattr e[3] = {};
    int n = 0;
    ASSERT_TRUE(import_attrs_get(doc_, e, 3, &n));
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::string(e[0].column1), std::string(33, 'L'));
    EXPECT_EQ(std::string(e[0].column2), std::string(34, 'T'));
    EXPECT_STREQ(e[0].column3, "7");
    EXPECT_STREQ(e[1].column1, "CUT");
    EXPECT_STREQ(e[1].column2, "");
    EXPECT_STREQ(e[2].column1, "PEN 4");
    EXPECT_TRUE(msgcode_ok());

    // The host's array is never written past its size.
    zimpattr one[1] = {};
    // Three records are stored but there is room for one: n gives the entries written, not the
    // entries available.
    ASSERT_TRUE(import_attrs_get(doc_, one, 1, &n));
    EXPECT_EQ(n, 1);
}

TEST_F(ImportAttr, MissingRecordAndMissingCount)
{
    doc_->import_kind = WSFMT_HPGL;
    zimpattr e[2] = {};
    // Starting at -1 shows that the call itself writes the 0 when the document has no count.
    int n = -1;
    EXPECT_TRUE(import_attrs_read(doc_, e, 2, &n));
    EXPECT_EQ(n, 0);
    records("HPGL.", {"P1  L-1 "});
    // The count now claims a second record that was not stored: the read reports false, yet the
    // entry before the gap is filled and no message code is left.
    var_set_real(doc_, "HPGL.NATTR", 2.0f);
    EXPECT_FALSE(import_attrs_read(doc_, e, 2, &n));
    EXPECT_STREQ(e[0].column1, "P1");
    EXPECT_STREQ(e[0].column2, "L-1");
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(ImportAttr, KindsAndPdfRecords)
{
    // One record of a kind and the four columns it must give; a column that the kind does not fill
    // is expected as an empty string.
    struct Case {
        int kind;
        const char* prefix;
        std::string record;
        const char* cols[4];
    };
    // The records show the cuts of each kind: EPSF has its second column at 40, DDES3 cuts at 10,
    // 20 and 40, and ELCEDE drops the text from 30 on. PDF goes by words instead: the width is
    // rewritten with three decimals (0.25 becomes 0.250) and the rest, with one decimal, forms the
    // third column.
    const Case cases[] = {
        {WSFMT_EPSF, "EPSF.", std::string("Red") + std::string(37, ' ') + "    1.00", {"Red", "1.00", "", ""}},
        {WSFMT_DDES3, "DDES3.", "A         B         C                   D", {"A", "B", "C", "D"}},
        {WSFMT_ELCEDE, "ELC.", "1         2         3         tail", {"1", "2", "3", ""}},
        {WSFMT_PDF, "PDF.", "Stroke1 0.25 '' -1 Cyan '' '' '' 60 -1 -1 -1",
         {"Stroke1", "0.250", "'' -1.0 Cyan '' '' '' 60.0 -1.0 -1.0 -1.0", ""}},
    };
    for (const Case& c : cases) {
        doc_->import_kind = c.kind;
        records(c.prefix, {c.record});
        // A fresh zeroed entry for each case keeps the columns of the case before from passing as
        // a result.
        zimpattr e[1] = {};
        int n = 0;
        ASSERT_TRUE(import_attrs_get(doc_, e, 1, &n)) << c.prefix;
        EXPECT_STREQ(e[0].column1, c.cols[0]) << c.prefix;
        EXPECT_STREQ(e[0].column2, c.cols[1]) << c.prefix;
        EXPECT_STREQ(e[0].column3, c.cols[2]) << c.prefix;
        EXPECT_STREQ(e[0].column4, c.cols[3]) << c.prefix;
    }
}

TEST_F(ImportAttr, TuningTableAddsDimensionAndTextEntries)
{
    // 6 + 27 and 4 + 29 characters put the number at positions 66 to 69; the control byte after it
    // is at 70, behind the third column, and must not show up in "12".
    std::string rec = "LAYER1" + std::string(27, ' ') + "CONT" + std::string(29, ' ') + "  12\x01";
    records("DXF.", {rec});
    zimpattrtab t{};
    import_attrs_for_tuning(doc_, "DXF.", &t);
    // One DXF record gives three entries, as the dimension and text entries follow the real ones.
    ASSERT_EQ(t.count, 3);
    EXPECT_STREQ(t.entries[0].column1, "LAYER1");
    EXPECT_STREQ(t.entries[0].column2, "CONT");
    EXPECT_STREQ(t.entries[0].column3, "12");
    EXPECT_STREQ(t.entries[1].column2, "[DIM]");
    EXPECT_STREQ(t.entries[2].column2, "[TEXT]");
    EXPECT_STREQ(t.entries[2].column3, "any");
    // The same table is filled again: its count must be that of the new prefix, and HPGL gets no
    // added entries.
    records("HPGL.", {"P2  L3", "P7"});
    import_attrs_for_tuning(doc_, "HPGL.", &t);
    ASSERT_EQ(t.count, 2);
    EXPECT_STREQ(t.entries[0].column2, "L3");
    EXPECT_STREQ(t.entries[1].column1, "P7");
    import_attrs_free(&t);
    EXPECT_EQ(t.entries, nullptr);
}

TEST_F(ImportAttr, ColumnsClearedAndCopied)
{
    zimpattr from{};
    std::snprintf(from.column1, sizeof from.column1, "CUT");
    std::snprintf(from.column2, sizeof from.column2, "DASHED");
    std::snprintf(from.column3, sizeof from.column3, "1");
    std::snprintf(from.column4, sizeof from.column4, "T");
    from.tuning_entry = 3;
    from.rule_type = 41;
    zimpattr to{};
    // The target starts with numbers unlike the source's 3 and 41, so a copy of the whole record
    // would be noticed.
    to.tuning_entry = -1;
    to.rule_type = -1;
    import_attr_copy_columns(&from, &to);
    EXPECT_STREQ(to.column1, "CUT");
    EXPECT_STREQ(to.column2, "DASHED");
    EXPECT_STREQ(to.column3, "1");
    EXPECT_STREQ(to.column4, "T");
    // Only the columns: the numbers of the match stay the entry's own.
    EXPECT_EQ(to.tuning_entry, -1);
    EXPECT_EQ(to.rule_type, -1);
    import_attr_clear(&from);
    for (const char* c : {from.column1, from.column2, from.column3, from.column4})
        EXPECT_STREQ(c, "");
    // Clearing empties the texts alone; the rule type survives it.
    EXPECT_EQ(from.rule_type, 41);
}

TEST_F(ImportAttr, RecordsWrittenForEveryDocumentOfTheChain)
{
    zdoc_tag* second = new_doc("SECOND");
    doc_->next = second;
    zitem* list = nullptr;
    // tail points at the link to fill next, so items are appended in order without walking the
    // list.
    zitem** tail = &list;
    for (const char* t : {"P1  L-1", "P2  L-1"}) {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        textblk_new(t, static_cast<int>(std::strlen(t)), &item_as_text(it)->text);
        *tail = it;
        tail = &it->link;
    }
    import_attr_vars_write(doc_, "HPGL.", &list);
    // The list is used up by the write: the caller's pointer comes back null.
    EXPECT_EQ(list, nullptr);
    for (zdoc_tag* d : {doc_, second}) {
        char buf[4097];
        var_get_string(d, "HPGL.L2$", buf);
        EXPECT_STREQ(buf, "P2  L-1");
        float n = 0;
        var_get_real(d, "HPGL.NATTR", &n);
        EXPECT_EQ(n, 2.0f);
    }
    // The link made by hand is undone before the fixture gets its document back.
    doc_->next = nullptr;
}

TEST(ColourDesc, CanonicalAndPdfForms)
{
    char out[COLOUR_DESC_LEN];
    // Names are sorted and each percentage moves with its name: Magenta 40 and Cyan 60 become Cyan
    // 60 and Magenta 40. Once one colour is given, an unused -1 turns into 0, while a description
    // of nothing but -1 stays as it is.
    colour_desc_canonical("Magenta Cyan '' '' 40.0 60.0 -1.0 -1.0", out);
    EXPECT_STREQ(out, "Cyan Magenta '' '' 60.0 40.0 0.0 0.0");
    colour_desc_canonical("'' '' '' '' -1.0 -1.0 -1.0 -1.0", out);
    EXPECT_STREQ(out, "'' '' '' '' -1.0 -1.0 -1.0 -1.0");
    // A colour of 0 percent loses its name as well.
    colour_desc_canonical("Cyan '' '' '' 0.0 0.0 0.0 -1.0", out);
    EXPECT_STREQ(out, "'' '' '' '' 0.0 0.0 0.0 0.0");
    colour_desc_canonical("Yellow Black Cyan Magenta 10 20 30 40", out);
    EXPECT_STREQ(out, "Black Cyan Magenta Yellow 20.0 30.0 40.0 10.0");
    // A leading spot colour becomes the first name with its own percentage; without one, as in the
    // next case, the process colours keep their order and their -1.
    pdf_colour_canonical("PMS185 50 '' '' '' '' -1 -1 -1 -1", out);
    EXPECT_STREQ(out, "PMS185 '' '' '' 50.0 0.0 0.0 0.0");
    pdf_colour_canonical("'' -1 Cyan Black '' '' 20 100 -1 -1", out);
    EXPECT_STREQ(out, "Cyan Black '' '' 20.0 100.0 -1.0 -1.0");
}

TEST(ColourDesc, DisplayAndCmyk)
{
    struct Case {
        const char* desc;
        const char* shown;
    };
    // A single colour at 100 percent is shown without its percentage; with two colours both
    // percentages appear, the 100 too.
    const Case cases[] = {
        {"'' -1 Black '' '' '' 100 -1 -1 -1", "Black"},
        {"'' -1 Cyan Black '' '' 20 100 -1 -1", "20.0%Cyan 100.0%Black"},
        {"PMS185 50 '' '' '' '' -1 -1 -1 -1", "50.0%PMS185"},
        {"PMS185 100 '' '' '' '' -1 -1 -1 -1", "PMS185"},
        {"'' -1.0 '' '' '' '' -1.0 -1.0 -1.0 -1.0", "Uncolored"},
    };
    for (const Case& c : cases) {
        char* s = colour_desc_display(c.desc);
        EXPECT_STREQ(s, c.shown) << c.desc;
        // The text belongs to the caller and is released with delete[].
        delete[] s;
    }
    char out[COLOUR_DESC_LEN];
    // The width chooses the ending: 0 reads as a fill, -2 as a bitmap whatever the description,
    // another width is shown as a number.
    attr_display_text(out, "S1", "0.0", "'' -1 Black '' '' '' 100 -1 -1 -1");
    EXPECT_STREQ(out, "S1 Black fill");
    attr_display_text(out, "S1", "-2", "");
    EXPECT_STREQ(out, "S1 Bitmap");
    attr_display_text(out, "S1", "0.5", "'' -1 Black '' '' '' 100 -1 -1 -1");
    EXPECT_STREQ(out, "S1 Black 0.5");

    float c = 0, m = 0, y = 0, k = 0;
    colour_desc_to_cmyk("'' -1 Magenta Black '' '' 40 10 -1 -1", &c, &m, &y, &k);
    EXPECT_EQ(m, 40.0f);
    EXPECT_EQ(k, 10.0f);
    EXPECT_EQ(c, 0.0f);
    // A name that is not a process colour gives cyan 50 whatever its percentage. m still holds 40
    // from the call before, so its 0 shows that all four values are rewritten.
    colour_desc_to_cmyk("'' -1 Orange '' '' '' 40 -1 -1 -1", &c, &m, &y, &k);
    EXPECT_EQ(c, 50.0f);
    EXPECT_EQ(m, 0.0f);

    char name[COLOUR_DESC_LEN];
    float pct = 0;
    // The quotes are dropped and the number before the percent sign is split off; a name without
    // one counts as 100 percent.
    colour_percent_parse("'30%Spot Red'", name, &pct);
    EXPECT_EQ(pct, 30.0f);
    EXPECT_STREQ(name, "Spot Red");
    colour_percent_parse("Plain", name, &pct);
    EXPECT_EQ(pct, 100.0f);
    EXPECT_STREQ(name, "Plain");
}

}  // namespace
