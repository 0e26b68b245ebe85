// OUTLNTEXT: the option checks, character outlines per sub-section (checked
// against FreeType's own contours of each glyph), the etch paths of a text in
// a tool section, and lines of type 99 left out.

#include "kernel/commands/outline_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/draw/item_contours.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/segment.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_table.h"

namespace {

// Both sides of the glyph test use DejaVu Sans: freetype_contours opens this file directly, while
// put_tt_text asks the document's font table for the face by name. The contour counts can only
// agree while both lead to the same font.
constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class OutlineTextTest : public EditCmdTest {
protected:
    // A DejaVu Sans text of height 10 at (x, y), in section s or the root.
    zitem* put_tt_text(int line, const char* s, float x, float y, zitemtree* section = nullptr)
    {
        int16_t code = 0;
        // Looks the face up in the document and takes the code that the text item must carry. Any
        // message code left by the lookup is cleared so that it cannot reach the command under
        // test, which stops on a pending code.
        zfontdata* font = font_data_by_name(doc_, "TTF R", "DejaVu Sans", &code);
        msgcode_clear();
        EXPECT_NE(font, nullptr);
        zitem* t = put_text(line, x, y, section);
        zplottext* p = item_as_text(t);
        // put_text makes a plain text first; font, size and wording are then overwritten in place.
        // The size of 10 matters to the etch test, where the tool width becomes 0.08 x 10 = 0.8.
        p->font = code;
        p->size = 10.0f;
        textblk_set(&p->text, s, static_cast<int>(std::strlen(s)));
        return t;
    }
    std::vector<zitemtree*> subs(zitemtree* g)
    {
        std::vector<zitemtree*> v;
        section_entries(g, true, &v);
        return v;
    }
    // Closed chains among the section's items.
    static int closed_chains(zitemtree* s)
    {
        std::vector<zitem*> items = section_items(s);
        zitem* list = nullptr;
        // Copies are linked back to front, so the list ends up in the section's order. Working on
        // copies leaves the links of the document's own items alone.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            zitem* c = item_copy(*it);
            c->link = list;
            list = c;
        }
        zcontour* chains = contourlist_from_items(nullptr, CONTOURS_CONNECTED, list);
        int closed = 0;
        for (zcontour* c = chains; c; c = c->next) {
            zcoord_tag a{}, b{};
            chain_end_points(c->items, &a, &b);
            // A chain counts as closed when its two ends lie less than 0.01 apart; the comparison
            // adds 1 or 0. Open chains are skipped, so a glyph with a broken outline gives a
            // smaller count than FreeType does.
            closed += std::hypot(a.x - b.x, a.y - b.y) < 0.01f;
        }
        contourlist_free(&chains);
        return closed;
    }
    // FreeType's contours of the glyph of c in DejaVu Sans.
    static int freetype_contours(char c)
    {
        FT_Library lib = nullptr;
        FT_Face face = nullptr;
        // The count stays -1 when the library, the font file or the glyph cannot be loaded.
        // closed_chains never returns a negative number, so such a failure shows up as a mismatch
        // instead of passing as zero contours.
        int n = -1;
        if (FT_Init_FreeType(&lib) == 0 && FT_New_Face(lib, DEJAVU, 0, &face) == 0) {
            // 64 x 64 is 64 points in FreeType's 26.6 units, which is 64 pixels at 72 dpi. The
            // size does not affect the number of contours; FT_LOAD_NO_BITMAP makes sure that an
            // outline is loaded.
            FT_Set_Char_Size(face, 0, 64 * 64, 72, 72);
            if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
                // Count the contours as the decomposition walks them.
                struct counter {
                    // FreeType calls move once at the start of each contour, so counting these
                    // calls counts the contours, holes included: an "o" gives 2. All four
                    // callbacks return 0 because any other value would end the walk early.
                    static int move(const FT_Vector*, void* u)
                    {
                        ++*static_cast<int*>(u);
                        return 0;
                    }
                    static int line(const FT_Vector*, void*) { return 0; }
                    static int conic(const FT_Vector*, const FT_Vector*, void*) { return 0; }
                    static int cubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 0; }
                };
                FT_Outline_Funcs f{counter::move, counter::line, counter::conic, counter::cubic, 0, 0};
                n = 0;
                FT_Outline_Decompose(&face->glyph->outline, &f, &n);
            }
            FT_Done_Face(face);
        }
        if (lib)
            FT_Done_FreeType(lib);
        return n;
    }
};

TEST_F(OutlineTextTest, ReferencesAndPlaceAreNeeded)
{
    put_tt_text(100, "AB", 0, 0);
    EXPECT_EQ(run("OUTLNTEXT ITEMREF (:,50)"), "UIDMIS");
    EXPECT_EQ(run("OUTLNTEXT (:,1)"), "UIDMIS");
    EXPECT_EQ(section_find_line(doc_->root, 5000), nullptr);
}

TEST_F(OutlineTextTest, EachCharacterHoldsItsGlyphsContours)
{
    put_tt_text(100, "Bo8", 0, 0);
    // The line lies inside the referenced range 1 to 2, so only its type 99 keeps it out. If it
    // were taken, it would turn up in a character section as an extra item.
    put(line_item(200, 0, -5, 30, -5, 99));   // never taken
    ASSERT_EQ(run("OUTLNTEXT (:,1)..(:,2) ITEMREF (:,50)"), "");
    zitemtree* ot = section_find_line(doc_->root, 5000);
    ASSERT_NE(ot, nullptr);
    EXPECT_EQ(std::string(ot->header->name, 4), "OT50");
    EXPECT_EQ(ot->header->sclass, 1000);
    std::vector<zitemtree*> v = subs(ot);
    ASSERT_EQ(v.size(), 3u);
    const char chars[] = "Bo8";
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_NE(v[i]->header, nullptr);
        // Names are padded with blanks, so comparing four characters including the blank after the
        // digit shows that the number ends there: "CH1 " would not match "CH10".
        EXPECT_EQ(std::string(v[i]->header->name, 4), "CH" + std::to_string(i + 1) + " ");
        EXPECT_EQ(v[i]->header->sclass, 1000);
        for (zitem* it : section_items(v[i])) {
            EXPECT_EQ(it->type, 14);
            EXPECT_EQ(it->pointage, 0);
        }
        // Compares closed chains with contours glyph by glyph, in text order. This also shows that
        // the sections follow the order of the characters and that no outline was split between
        // two of them.
        EXPECT_EQ(closed_chains(v[i]), freetype_contours(chars[i])) << chars[i];
    }
    // The source stays.
    EXPECT_NE(at(100), nullptr);
}

TEST_F(OutlineTextTest, EtchPathsTakeTheToolSectionsCodeAndWidth)
{
    zitemtree* strip = put_section(9000, "FSTRIP");
    // The text sits inside the tool section and not in the root, because the etch code is looked
    // up from the position of the scanned text. The paths are therefore expected to carry 178 and
    // not the outline type 14.
    put_tt_text(100, "l.", 0, 0, strip);
    ASSERT_EQ(run("OUTLNTEXT (FSTRIP,1) ITEMREF (:,50) MIDPT"), "");
    zitemtree* ot = section_find_line(doc_->root, 5000);
    ASSERT_NE(ot, nullptr);
    std::vector<zitemtree*> v = subs(ot);
    ASSERT_FALSE(v.empty());
    for (zitemtree* s : v) {
        // Only the first four characters are compared, so the running number after ETCH is left
        // open here.
        EXPECT_EQ(std::string(s->header->name, 4), "ETCH");
        for (zitem* it : section_items(s))
            EXPECT_EQ(it->type, 178);
    }
    // The stem of "l" (0.8 wide at this size, below 3.2 x 0.8) gives a
    // centre line in the middle of it.
    bool centre = false;
    for (zitem* it : section_items(v[0]))
        if (it->kind == TLINE && std::fabs(seg(it).start.x - seg(it).end.x) < 0.05f &&
            std::fabs(seg(it).start.y - seg(it).end.y) > 3.0f)
            centre = true;
    EXPECT_TRUE(centre);
    // A longer text with blanks (characters without outlines) runs through.
    put_tt_text(200, "Packaging die 0123 ABC", 0, 20);
    ASSERT_EQ(run("OUTLNTEXT (:,2) ITEMREF (:,60) MIDPT"), "");
    EXPECT_NE(section_find_line(doc_->root, 6000), nullptr);
}

}  // namespace
