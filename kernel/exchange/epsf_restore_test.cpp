// Tests of restoring PostScript files into documents: the tree of sections,
// fills in order, paged sections, the scale text, fonts and colours, and the
// "EPSF." attribute records.

#include "kernel/exchange/epsf_restore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/exchange/epsf_import.h"
#include "kernel/files/open_file.h"
#include "kernel/runtime/file_open_hook.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Source text served to the importer as if it were a file. Whoever replaces text must also set at
// back to 0, because reading resumes from wherever the last import stopped.
struct memory_file {
    std::string text;
    size_t at = 0;
};

// Copies the next piece of at most cap bytes and returns its length, so 0 marks the end of the
// text. With 100 bytes of text and cap 64, successive calls return 64, 36 and 0.
int32_t memory_read(void* user, char* buf, int32_t cap)
{
    memory_file* m = static_cast<memory_file*>(user);
    // Cannot wrap below zero as long as at grows only by the clamped n added below, which keeps it
    // at or before the end.
    size_t n = m->text.size() - m->at;
    if (n > static_cast<size_t>(cap))
        n = static_cast<size_t>(cap);
    if (n > 0)
        std::memcpy(buf, m->text.data() + m->at, n);
    m->at += n;
    return static_cast<int32_t>(n);
}

class EpsfRestore : public CommandDocTest {
protected:
    // Imports body, wrapped in header, setup end and trailer, as plain sections (layout false),
    // and returns the six-character result code; six blanks mean success. The code is cleared
    // again before returning, so tests must look at the returned string, not at msgcode.
    std::string restore(const std::string& body, const std::string& header = "%!PS-Adobe-3.0")
    {
        file_.text = header + "\n%%EndSetup\n" + body + "\n%%Trailer\n";
        file_.at = 0;
        iofnptrs fns{&file_, memory_read, nullptr, nullptr};
        // The tree of the previous import goes here, so section or item pointers a test took from
        // it must not be used after another restore.
        itemtree_free(&doc_->root);
        msgcode_clear();
        import_restore_epsf(doc_, nullptr, &fns, false);
        // Copied by length because the blanks count: success compares equal to six blanks, not to
        // an empty string. It has to be saved before the clear on the next line.
        std::string code(zstate->msgcode.data(), 6);
        msgcode_clear();
        return code;
    }
    // Gives null for a document without a tree as well as for an unknown name, so tests assert the
    // result before they dereference it.
    zitemtree* named(const char* name) const
    {
        return doc_->root != nullptr ? section_find_named(name, static_cast<int>(std::strlen(name)), doc_->root)
                                     : nullptr;
    }
    // The returned pointers refer to the live tree, not to copies; fetch them again after a call
    // that rebuilds sections.
    std::vector<zitemtree*> entries(zitemtree* section) const
    {
        std::vector<zitemtree*> v;
        section_entries(section, true, &v);
        return v;
    }
    std::string text_var(const char* name)
    {
        char buf[4200];
        var_get_string(doc_, name, buf);
        return buf;
    }
    memory_file file_;
};

TEST_F(EpsfRestore, DrawingBecomesTheDocumentsTree)
{
    // A clockwise rectangle: its fill outline is turned counter-clockwise.
    ASSERT_EQ(restore("0 0 0 1 k 10 10 m 10 50 l 100 50 l 100 10 l f"), "      ");
    EXPECT_EQ(doc_->import_kind, 3);
    zitemtree* p = named("P1");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(named("G1"), nullptr);
    EXPECT_EQ(named("G1")->header->sclass, 1001);
    zitem* list = nullptr;
    section_item_list(p, &list);
    // Three lines are drawn by the l operators; the fourth closes the outline from (100,10) back
    // to (10,10).
    EXPECT_EQ(itemlist_count(list), 4);
    // The path runs up, right and down, which is clockwise and gives a negative area of 90 by 40;
    // a positive sign therefore shows that the order was reversed.
    EXPECT_GT(path_signed_area(list), 0.0);
    for (zitem* it = list; it != nullptr; it = it->link)
        EXPECT_EQ(it->pointage, 0);
    // An empty drawing leaves no tree.
    ASSERT_EQ(restore(""), "      ");
    EXPECT_EQ(doc_->root, nullptr);
}

// An interrupt met while the drawing is read stops the restore with
// "ZZSTOP": what was read is freed and the document gets no tree.
TEST_F(EpsfRestore, AnInterruptStopsTheRestore)
{
    // Raised before the import starts and lowered before the checks, so that the flag does not
    // reach later tests.
    zstate->interrupt = 1;
    const std::string code = restore("0 0 0 1 K 1 w 10 10 m 100 10 l S 10 20 m 100 20 l S");
    zstate->interrupt = 0;
    EXPECT_EQ(code, "ZZSTOP");
    EXPECT_EQ(doc_->root, nullptr);
    msgcode_clear();
}

TEST_F(EpsfRestore, ScaleTextGivesEscale)
{
    // The expected scale for each text. 0 marks the row whose number cannot be read; for it only
    // the removal of the text from the drawing is checked.
    struct row {
        const char* text;
        float scale;
    } rows[] = {{"Scale: 1/48", 48.0f}, {"Scale: 1", 1.0f}, {"Scale: 1/x", 0.0f}};
    for (const row& r : rows) {
        // The doubled backslash leaves the PostScript escape for a carriage return in the string,
        // not the character itself.
        const std::string body = std::string("0 To 1 0 0 1 0 0 0 Tp /F 10 Tf (") + r.text +
                                 ") Tx (\\r) TX TO 10 10 m 20 20 l S";
        ASSERT_EQ(restore(body), "      ") << r.text;
        float v = -1.0f;
        const bool has = var_get_real(doc_, "ESCALE", &v) == 1;
        msgcode_clear();
        if (r.scale > 0) {
            EXPECT_TRUE(has) << r.text;
            EXPECT_FLOAT_EQ(v, r.scale) << r.text;
        }
        // Not part of the drawing: its text section (folded into its group) stays empty.
        ASSERT_NE(named("G1"), nullptr);
        EXPECT_TRUE(entries(named("G1")).empty()) << r.text;
        // Without this the next row could find the scale that this row stored.
        var_delete(doc_, "ESCALE");
        msgcode_clear();
    }
    float s = 0;
    // Refused because the colon has to follow the word directly.
    EXPECT_FALSE(epsf_scale_text("Scale 1:48", &s));
}

TEST_F(EpsfRestore, LongSectionsArePaged)
{
    std::string body = "10 10 m";
    // Every line rises or has width, so none has coinciding ends that the reader would drop, and
    // all 3000 reach the section.
    for (int k = 0; k < 3000; ++k)
        body += " " + std::to_string(20 + k % 2) + " " + std::to_string(10 + k) + " l";
    body += " S";
    ASSERT_EQ(restore(body), "      ");
    zitemtree* s = named("S1");
    ASSERT_NE(s, nullptr);
    const auto e = entries(s);
    // The first entry is a page, a section of its own with 2990 lines; the other ten are the
    // remaining lines directly in S1, and 2990 + 10 = 3000.
    ASSERT_EQ(e.size(), 11u);
    ASSERT_NE(e[0]->header, nullptr);
    EXPECT_EQ(entries(e[0]).size(), 2990u);
    for (size_t k = 1; k < e.size(); ++k)
        EXPECT_EQ(e[k]->header, nullptr);
}

TEST_F(EpsfRestore, AttributesOfColourAndWidthPairs)
{
    // Three strokes but two pairs: the first and third share black at width 1, so S1 and S3 both
    // get class 901.
    ASSERT_EQ(restore("0 0 0 1 K 1 w 10 10 m 100 10 l S 0.5 0 0 0 K 1 w 10 20 m 100 20 l S 0 0 0 1 K 1 w 1 1 m 2 2 l S"),
              "      ");
    epsf_attrs_build(doc_, 0);
    float n = 0;
    var_get_real(doc_, "EPSF.NATTR", &n);
    EXPECT_EQ(n, 2.0f);
    // The colour is padded with blanks to 40 characters (13 + 27 here), and the width follows
    // right-aligned in 8 with two decimals.
    EXPECT_EQ(text_var("EPSF.L1$"), std::string("C0 M0 Y0 K100") + std::string(27, ' ') + "    1.00");
    EXPECT_EQ(text_var("EPSF.L2$").substr(0, 15), "C50 M0 Y0 K0   ");
    EXPECT_EQ(named("S1")->header->sclass, 901);
    EXPECT_EQ(named("S1")->header->stroke, 0);
    EXPECT_EQ(named("S3")->header->sclass, 901);
    // 101 widths: the pairs past the 98th share attribute 99.
    std::string body;
    // Widths 1 to 101 in one colour give 101 different pairs. The first 98 keep their own number,
    // and pairs 99, 100 and 101 all fall to 99, hence class 999 for S101.
    for (int k = 0; k < 101; ++k)
        body += "0 0 0 1 K " + std::to_string(k + 1) + " w 10 10 m 100 10 l S ";
    ASSERT_EQ(restore(body), "      ");
    epsf_attrs_build(doc_, 0);
    var_get_real(doc_, "EPSF.NATTR", &n);
    EXPECT_EQ(n, 99.0f);
    EXPECT_EQ(named("S101")->header->sclass, 999);
}

TEST_F(EpsfRestore, InvisibleLinesLeaveTheAttributeSections)
{
    // A stroked path of two lines; the first is made invisible (rule type 99).
    ASSERT_EQ(restore("0 0 0 1 K 1 w 10 10 m 100 10 l 100 50 l S"), "      ");
    zitemtree* s1 = named("S1");
    ASSERT_NE(s1, nullptr);
    std::vector<zitemtree*> before = entries(s1);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_NE(before[0]->item, nullptr);
    before[0]->item->type = 99;
    // Kept to compare addresses later: the surviving line must be the same item, not a copy of it.
    const zitem* kept = before[1]->item;
    epsf_attrs_build(doc_, 0);
    // Looked up again rather than reusing s1, since building the attributes may replace sections.
    s1 = named("S1");
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->header->sclass, 901);
    std::vector<zitemtree*> after = entries(s1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->item, kept);
    EXPECT_EQ(after[0]->item->line, 100);
}

TEST_F(EpsfRestore, LayoutOfOverlaysByColourAndWidth)
{
    // Four kinds of content, one for each expected overlay: a stroke, a fill in the same black, a
    // curve stroked in a named colour, and a text. The fixture's restore() is not used because it
    // always passes layout false.
    file_.text = "%!PS-Adobe-3.0\n%%EndSetup\n0 0 0 1 K 1 w 10 10 m 100 10 l S 0 0 0 1 k 10 10 m 100 10 l 100 50 l f "
                 "1 0 0 0 (Red) 0 X 0.5 w 0 0 m 0 10 10 10 10 0 c S "
                 "0 To 1 0 0 1 0 0 0 Tp /F 10 Tf (Hi) Tx (\\r) TX TO\n%%Trailer\n";
    file_.at = 0;
    iofnptrs fns{&file_, memory_read, nullptr, nullptr};
    itemtree_free(&doc_->root);
    import_restore_epsf(doc_, nullptr, &fns, true);
    EXPECT_TRUE(msgcode_ok());
    float n = 0;
    var_get_real(doc_, "OLAY.SHT1.N", &n);
    ASSERT_EQ(n, 4.0f);
    EXPECT_EQ(text_var("OLAY.SHT1.O1.NAME$"), "COLOR1 1");
    // A fill has no width, so its overlay is named by the colour alone and stays apart from the
    // stroke of the same black.
    EXPECT_EQ(text_var("OLAY.SHT1.O2.NAME$"), "COLOR2");
    EXPECT_EQ(text_var("OLAY.SHT1.O3.NAME$"), "Red 0.5");
    EXPECT_EQ(text_var("OLAY.SHT1.O4.NAME$"), "TEXT");
    ASSERT_NE(named("L1"), nullptr);
    // In items, 0 means that the count is not fixed, as for a curve split into arcs; in type, 0
    // means that the type is not checked. The triangle has 3 items because its outline is closed.
    const struct {
        const char* layer;
        size_t items;
        int type;
    } rows[] = {{"L1O1", 1, 100}, {"L1O2", 3, 101}, {"L1O3", 0, 103}, {"L1O4", 1, 0}};
    for (const auto& r : rows) {
        zitemtree* layer = named(r.layer);
        ASSERT_NE(layer, nullptr) << r.layer;
        // Searched inside the overlay, not from the root, because every overlay has its own U1.
        zitemtree* u1 = section_find_named("U1", 2, layer);
        ASSERT_NE(u1, nullptr) << r.layer;
        zitem* list = nullptr;
        section_item_list(u1, &list);
        if (r.items > 0)
            EXPECT_EQ(static_cast<size_t>(itemlist_count(list)), r.items) << r.layer;
        else
            EXPECT_GT(itemlist_count(list), 0) << r.layer;   // the bezier as arcs
        for (zitem* it = list; it != nullptr && r.type > 0; it = it->link)
            EXPECT_EQ(it->type, r.type) << r.layer;
    }
}

TEST_F(EpsfRestore, FontNamesGiveFacesAndStyles)
{
    // PostScript names with the expected face and style. Oblique is not taken as a style but stays
    // in the face, with the hyphen turned into a blank. The two MS names map to fixed byte
    // strings, and a leading @ is kept in front.
    struct row {
        const char* name;
        const char* face;
        const char* style;
    } rows[] = {
        {"ArialMT", "Arial", "TTF R"},
        {"Arial-BoldMT", "Arial", "TTF B"},
        {"Arial-BoldItalicMT", "Arial", "TTF BI"},
        {"TimesNewRomanPSMT", "Times New Roman", "TTF R"},
        {"Helvetica-Oblique", "Helvetica Oblique", "TTF R"},
        {"MS-Gothic", "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "TTF R"},
        {"@MS-Mincho", "@\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", "TTF R"},
    };
    for (const row& r : rows) {
        std::string face, style;
        epsf_font_face_style(r.name, &face, &style);
        EXPECT_EQ(face, r.face) << r.name;
        EXPECT_EQ(style, r.style) << r.name;
    }
    EXPECT_TRUE(font_name_equal_loose("Times_New-Roman", "Times-New_Roman"));
    EXPECT_FALSE(font_name_equal_loose("Times", "Times "));
    // The import's fonts and colours become the document's.
    ASSERT_EQ(restore("1 0 0 0 (Spot) 0 x 0 To 1 0 0 1 0 0 0 Tp /ArialMT 10 Tf (Hi) Tx (\\r) TX TO"), "      ");
    EXPECT_EQ(text_var("TYPES.C1.NAME$"), "Spot");
}

// A text painted before any colour is set (colour number 0) stays in the
// drawing: its colour section, which holds only the text's section, takes that
// section's place with its extent, also when the text is all there is.
TEST_F(EpsfRestore, ATextWithoutAColourIsKept)
{
    // The text is tried alone and then followed by a coloured line, since the colourless section
    // must survive in both cases.
    for (const std::string& body : {std::string("0 To 1 0 0 1 100 100 0 Tp /ArialMT 12 Tf (Hi) Tx (\\r) TX TO"),
                                     std::string("0 To 1 0 0 1 100 100 0 Tp /ArialMT 12 Tf (Hi) Tx (\\r) TX TO "
                                                 "0 0 0 1 K 10 10 m 100 10 l S")}) {
        ASSERT_EQ(restore(body), "      ") << body;
        ASSERT_NE(doc_->root, nullptr) << body;
        zitemtree* g1 = named("G1");
        ASSERT_NE(g1, nullptr) << body;
        // A huge xmin would mean that the text's extent was not carried up to the group, or below,
        // to the root.
        EXPECT_LT(g1->extent.xmin, 1e10f) << body;
        EXPECT_LT(doc_->root->extent.xmin, 1e10f) << body;
        const std::vector<zitemtree*> in = entries(g1);
        ASSERT_EQ(in.size(), 1u) << body;
        ASSERT_NE(in[0]->item, nullptr) << body;
        EXPECT_EQ(in[0]->item->kind, TPLOTTEXT) << body;
    }
}

// Of two TBLFONT lines that name the same face, the first one in the file
// gives the font its file.
TEST_F(EpsfRestore, TheFirstFontTableLineOfAFaceWins)
{
    const std::string table = path("TBLFONT.txt");
    FILE* f = std::fopen(table.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The second line spells the face exactly as the drawing does, the first only when hyphen and
    // underscore count as equal. Expecting first.ttf shows that file order beats the closer
    // spelling.
    std::fputs("FILE FACE\n first.ttf Narrow_Face\n second.ttf Narrow-Face\n", f);
    std::fclose(f);
    setenv("TBLFONT", table.c_str(), 1);
    const std::string code = restore("0 To 1 0 0 1 0 0 0 Tp /Narrow-Face 10 Tf (Hi) Tx (\\r) TX TO");
    // Removed before the first assertion after the import, so that a failure cannot leave the
    // table set for other tests.
    unsetenv("TBLFONT");
    ASSERT_EQ(code, "      ");
    const zfontentry* font = nullptr;
    for (const zfontentry* e = doc_->font_table; e != nullptr; e = e->next)
        if (std::strcmp(e->face_name.data(), "Narrow-Face") == 0)
            font = e;
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->file_name.data(), "first.ttf");
}

TEST_F(EpsfRestore, MissingFileLeavesItsCode)
{
    std::snprintf(doc_->name, sizeof doc_->name, "%s", "NO_SUCH_DIR/NONE.EPS");
    itemtree_free(&doc_->root);
    // With neither folders nor reading functions, the importer has to open the name stored in the
    // document.
    import_restore_epsf(doc_, nullptr, nullptr, false);
    EXPECT_TRUE(msgcode_is("UFANEX"));
    msgcode_clear();
    // A reader code reaches the document's caller too.
    EXPECT_EQ(restore("u"), "ILGGRP");
}

// Runs with the whole kernel because its test enters through the general file opening, which has
// to recognise PostScript by itself and pass it to this import.
class EpsfOpen : public CommandDocTest {
protected:
    bool whole_kernel() const override { return true; }
};

TEST_F(EpsfOpen, RestoreOfAFileReadsPostScript)
{
    // Must be a writable array: mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/epsf_openXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/A.EPS";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n0 0 0 1 K 1 w 10 10 m 100 10 l S\n%%Trailer\n", f);
    std::fclose(f);
    zdoc_tag* doc = doc_new();
    std::snprintf(doc->name, sizeof doc->name, "%s", path.c_str());
    msgcode_clear();
    zrestorereq req;
    file_open_by_name(doc, path.c_str(), req);
    EXPECT_TRUE(msgcode_ok()) << std::string(zstate->msgcode.data(), 6);
    msgcode_clear();
    EXPECT_EQ(doc->import_kind, 3);
    ASSERT_NE(doc->root, nullptr);
    EXPECT_NE(section_find_named("S1", 2, doc->root), nullptr);
    // The contents are released while the document still exists, then the document itself; this
    // one was made by the test and does not belong to the fixture.
    doc_release_contents(doc);
    doc_free(doc);
    std::remove(path.c_str());
    rmdir(dir);
}

} // namespace
