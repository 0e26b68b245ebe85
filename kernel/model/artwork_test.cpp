// Tests of the artwork readers: placeholders with and without a second text
// (the "I" fallback), numbers from sub-section names, colours from section
// classes, panel shapes of line squares and bezier circles, and artwork
// panels with none, one or two texts and an arrow.

#include "kernel/model/artwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "KVDLib/cad_doc.h"
#include "KVDLib/free_functions.h"
#include "KVDLib/kvd_reader.h"
#include "kernel/geom/xform.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/runtime/level.h"

namespace {

// Builds small section trees in the fixture's document, runs the readers on them and compares the
// records with values worked out by hand. The helpers make texts, four-line boxes and bezier
// ovals, which are then added to sections. Because nodes can move on insertion, a test finishes a
// tree, looks its section up again where needed and only then makes the reference it passes to a
// reader. The last test goes through the exported functions and a host object instead of calling
// the readers directly.
class Artwork : public ScanTest {
protected:
    // Colours live in variables of a document in use, at execution level 0.
    void SetUp() override
    {
        // Runs first, as the lines below write to zstate and doc_.
        ScanTest::SetUp();
        code_clear(zstate->deferred_code);
        doc_->in_use = 1;
        level_zero_init(&zstate->levels[0]);
    }
    static zitem* text(float x, float y, const char* chars, float size = 2.0f, float angle = 0.0f,
                       int line = 100)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        t->line = static_cast<int16_t>(line);
        t->size = size;
        t->angle = angle;
        t->pos = {x, y};
        // The length leaves out the terminator, so "" makes a text item without characters.
        textblk_new(chars, static_cast<int>(std::strlen(chars)), &t->text);
        return it;
    }
    // Four lines around the box, or four quarter beziers of a circle.
    void square(zitemtree* s, float x0, float y0, float w, float h, int16_t first_type = 1)
    {
        // Only the first side takes the type, since panel_read looks at the type of the first item
        // alone. The sides run bottom, right, top, left, so the first two lengths are the width
        // and the height.
        add(s, line_item(100, x0, y0, x0 + w, y0, first_type));
        add_line(s, 200, x0 + w, y0, x0 + w, y0 + h);
        add_line(s, 300, x0 + w, y0 + h, x0, y0 + h);
        add_line(s, 400, x0, y0 + h, x0, y0);
    }
    void oval(zitemtree* s, float cx, float cy, float rx, float ry)
    {
        // The usual handle length for a cubic bezier close to a quarter circle: a radius of 5
        // gives about 2.76.
        const float kx = 0.5523f * rx, ky = 0.5523f * ry;
        const zcoord_tag p[4] = {{cx + rx, cy}, {cx, cy + ry}, {cx - rx, cy}, {cx, cy - ry}};
        // Direction of travel at the point of the same index, counter-clockwise from the rightmost
        // one.
        const zcoord_tag dir[4] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        for (int q = 0; q < 4; ++q) {
            zitem* it = nullptr;
            item_new(&it, TBEZIER);
            zbezier* b = item_as_bezier(it);
            const zcoord_tag& a = p[q];
            // The remainder brings the fourth curve back to the first point, which closes the
            // outline.
            const zcoord_tag& e = p[(q + 1) % 4];
            b->line = static_cast<int16_t>(100 * (q + 1));
            b->type = 1;
            b->start = a;
            // The handles run forward from the start and backward from the end. With radius 5 the
            // first curve goes (5, 0), (5, 2.76), (2.76, 5), (0, 5).
            b->control1 = {a.x + kx * dir[q].x, a.y + ky * dir[q].y};
            b->control2 = {e.x - kx * dir[(q + 1) % 4].x, e.y - ky * dir[(q + 1) % 4].y};
            b->end = e;
            add(s, it);
        }
    }
    // Inserting into a section may move the nodes of its sub-sections:
    // tests look them up again by name before reading.
    zitemtree* named(zitemtree* parent, const char* name) { return section_find_child(doc_, parent, name); }
    // Holds the section pointer as it is now, so make it after the last insertion that could move
    // the section.
    zitemref ref(zitemtree* section)
    {
        zitemref r{};
        itemref_init(doc_, section, &r);
        return r;
    }
    static void expect_colour(const int32_t* c, int a, int b, int d, int e)
    {
        EXPECT_EQ(c[0], a);
        EXPECT_EQ(c[1], b);
        EXPECT_EQ(c[2], d);
        EXPECT_EQ(c[3], e);
    }
};

TEST_F(Artwork, PlaceholderReadsNumbersTextsColoursAndFrame)
{
    // Four different values, so swapped channels would show. Class 1003 of "T7" leads to this
    // colour 3; class 0 of "B9" leads to none.
    colour_define(doc_, 3, 10, 20, 30, 40, "C3");
    zitemtree* da = add_section(doc_->root, 100, "DA1", 909);
    zitemtree* frame = add_section(da, 200, "L4", 0);
    square(frame, 0, 0, 40, 20);
    add(add_section(da, 400, "T7", 1003), text(20, 20, "Main", 4.0f));
    // This text is turned by 90 degrees and the line-600 text by 180, so the result tells which
    // angle was kept.
    add(add_section(da, 500, "B9", 0), text(20, 10, "Second", 3.0f, 0.5f * geom_pi));
    add(add_section(da, 600, "X2", 0), text(20, 10, "NAME", 0.5f, geom_pi));
    da = named(doc_->root, "DA1");
    frame = named(da, "L4");
    // Needs no initial value: dynart_read clears the whole record.
    zdynartinfo d;
    zitemref r = ref(da);
    dynart_read(&r, &d);
    EXPECT_EQ(d.frame_number, 4);
    EXPECT_EQ(d.text1_number, 7);
    EXPECT_EQ(d.text2_number, 9);
    EXPECT_EQ(d.kind, 2);
    EXPECT_STREQ(d.text1, "Main");
    EXPECT_STREQ(d.text2, "Second");
    EXPECT_STREQ(d.text3, "NAME");
    EXPECT_FLOAT_EQ(d.size1, 4.0f);
    EXPECT_FLOAT_EQ(d.size2, 3.0f);
    EXPECT_NEAR(d.angle, 180.0f, 1e-3f);     // the line-600 text's angle wins
    EXPECT_EQ(d.quadrant, 2);
    EXPECT_EQ(d.has_text2, 1);
    expect_colour(d.colour1, 10, 20, 30, 40);
    expect_colour(d.colour2, -1, -1, -1, -1);
    EXPECT_STREQ(d.face1, "Tessoran");
    EXPECT_STREQ(d.face2, "Tessoran");
    EXPECT_FLOAT_EQ(d.pos2.y, 10.0f);
    // Six blanks are the state without a message code.
    EXPECT_EQ(code(), "      ");

    zcoord_tag centre;
    float w = 0, h = 0, angle = 0;
    EXPECT_EQ(dynart_frame(da, false, nullptr, &centre, &w, &h, &angle), 1);
    EXPECT_FLOAT_EQ(centre.x, 20.0f);
    EXPECT_FLOAT_EQ(centre.y, 10.0f);
    EXPECT_FLOAT_EQ(w, 40.0f);
    EXPECT_FLOAT_EQ(h, 20.0f);
    EXPECT_NEAR(angle, 0.0f, 1e-4f);
    ztransform_tag turn{};
    xform_rotation(0.5f * geom_pi, &turn);
    // The turn takes the first side from pointing right to pointing up, hence 90 degrees, and
    // leaves lengths as they are.
    EXPECT_EQ(dynart_frame(da, true, &turn, &centre, &w, &h, &angle), 1);
    EXPECT_NEAR(centre.x, -10.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 20.0f, 1e-4f);
    EXPECT_NEAR(angle, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(w, 40.0f);
    // The document's items are untouched by the mapping.
    EXPECT_FLOAT_EQ(frame->extent.xmax, 40.0f);
}

TEST_F(Artwork, PlaceholderWithoutSecondTextTakesTheChildI)
{
    zitemtree* da = add_section(doc_->root, 100, "DA1", 909);
    square(add_section(da, 200, "L1", 0), 0, 0, 40, 20);
    add(add_section(da, 400, "T", 0), text(20, 20, "Main", 4.0f));
    // The section exists but is empty, so "I" is consulted because the text is missing, not the
    // section.
    add_section(da, 500, "B", 0);
    // An empty text is enough, as the fallback checks the item's kind and not its characters.
    add(add_section(da, 100, "I", 1003), text(5, 5, "", 2.5f, geom_pi / 6.0f));
    // Defining the colour after the section that names it works, because the class is resolved on
    // reading.
    colour_define(doc_, 3, 0, 0, 0, 100, "K");
    zdynartinfo d;
    zitemref r = ref(named(doc_->root, "DA1"));
    dynart_read(&r, &d);
    EXPECT_EQ(d.text1_number, 0);            // "T" carries no number
    EXPECT_EQ(d.has_text2, 0);
    EXPECT_FLOAT_EQ(d.size2, 2.5f);
    // A sixth of pi is 30 degrees, which is nearest to 0 and so gives quadrant 0 below.
    EXPECT_NEAR(d.angle, 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(d.pos2.x, 20.0f);        // frame centre
    EXPECT_FLOAT_EQ(d.pos2.y, 10.0f);
    expect_colour(d.colour2, 0, 0, 0, 100);
    EXPECT_EQ(d.quadrant, 0);

    // Without "I" either, the second size repeats the first.
    zitemtree* bare = add_section(doc_->root, 200, "DA2", 909);
    add(add_section(bare, 400, "T3", 0), text(0, 0, "Only", 4.0f));
    bare = named(doc_->root, "DA2");
    r = ref(bare);
    dynart_read(&r, &d);
    EXPECT_FLOAT_EQ(d.size2, 4.0f);
    // The same record held 1 from "L1" before, so this also shows that nothing carries over
    // between reads.
    EXPECT_EQ(d.frame_number, 0);
    zcoord_tag centre;
    float w, h, a;
    // The three floats may start out unset, since dynart_frame zeroes its outputs before its first
    // return.
    EXPECT_EQ(dynart_frame(bare, false, nullptr, &centre, &w, &h, &a), 0);
}

TEST_F(Artwork, PanelShapesAndText)
{
    struct {
        bool bezier;
        float w, h;
        int16_t shape;
    } cases[] = {{false, 30, 20, 4}, {false, 20, 20, 3}, {true, 20, 10, 2}, {true, 10, 10, 1}};
    int line = 100;
    for (const auto& c : cases) {
        // The line grows before use, so the panels stand at 200, 300, 400 and 500, clear of the
        // later ones at 900 and 1000.
        zitemtree* p = add_section(doc_->root, line += 100, "P", 0);
        zitemtree* cs = add_section(p, 100, "C", 0);
        if (c.bezier) {
            oval(cs, 0, 0, c.w * 0.5f, c.h * 0.5f);
        } else {
            square(cs, 0, 0, c.w, c.h);
        }
        // A box from (2, 2) to (6, 8), hence the centre (4, 5) expected below.
        square(add_section(p, 200, "D", 0), 2, 2, 4, 6);
        zpanelinfo info;
        // Needed before the read: the sides have type 1, for which panel_read does not write
        // outline_mode.
        panel_defaults(&info);
        zplottext place{};
        zitemref r = ref(p);
        EXPECT_EQ(panel_read(&r, &place, &info), 1);
        EXPECT_EQ(info.shape, c.shape) << c.w << " " << c.h << " " << c.bezier;
        EXPECT_EQ(info.node, p);
        EXPECT_EQ(info.has_text, 0);
        EXPECT_EQ(info.inner_mode, 1);
        EXPECT_EQ(place.text, nullptr);
        EXPECT_FLOAT_EQ(info.centre.x, 4.0f);
        EXPECT_FLOAT_EQ(info.centre.y, 5.0f);
    }

    zitemtree* p = add_section(doc_->root, 900, "PT", 0);
    square(add_section(p, 100, "C", 0), 0, 0, 20, 20);
    // Type 99 on the first side is what turns inner_mode to 0.
    square(add_section(p, 200, "D", 0), 5, 5, 10, 10, 99);
    add(add_section(p, 300, "T", 0), text(10, 10, "Panel text", 5.0f, 0.3f));
    zpanelinfo info;
    panel_defaults(&info);
    zplottext place{};
    zitemref r = ref(p);
    ASSERT_EQ(panel_read(&r, &place, &info), 1);
    EXPECT_EQ(info.has_text, 1);
    EXPECT_EQ(info.inner_mode, 0);
    EXPECT_STREQ(info.text, "Panel text");
    EXPECT_FLOAT_EQ(info.text_size, 5.0f);
    // (10 + 10) / (20 + 20).
    EXPECT_FLOAT_EQ(info.ratio, 0.5f);
    EXPECT_FLOAT_EQ(place.size, 5.0f);
    // Still in radians, unlike the angles in the other records.
    EXPECT_FLOAT_EQ(place.angle, 0.3f);
    ASSERT_NE(place.text, nullptr);
    EXPECT_EQ(textblk_length(place.text), 10);
    // The chain is the test's own copy, separate from the item in the document.
    textblk_free(&place.text);

    // Without "D": 0, no node, no message code left.
    zitemtree* half = add_section(doc_->root, 1000, "PH", 0);
    square(add_section(half, 100, "C", 0), 0, 0, 20, 20);
    r = ref(half);
    // The record still points to the previous panel, so the null expected next shows that a failed
    // read resets the node.
    EXPECT_EQ(panel_read(&r, &place, &info), 0);
    EXPECT_EQ(info.node, nullptr);
    EXPECT_EQ(code(), "      ");
}

TEST_F(Artwork, ArtworkPanels)
{
    colour_define(doc_, 3, 1, 2, 3, 4, "C3");
    // An empty panel.
    zitemtree* empty = add_section(doc_->root, 100, "AP0", 908);
    zartpanelinfo a;
    zitemref r = ref(empty);
    // The panel has no sub-sections at all, so this covers the defaults: -1 colours, no arrow, and
    // both font names from code 0.
    artpanel_read(&r, &a);
    EXPECT_EQ(a.no_l, 1);
    EXPECT_EQ(a.has_a, 0);
    EXPECT_EQ(a.number, 0);
    EXPECT_STREQ(a.text1, "");
    EXPECT_STREQ(a.face1, "Tessoran");
    EXPECT_STREQ(a.face2, "Tessoran");
    expect_colour(a.colour, -1, -1, -1, -1);

    // P12 with two texts, an "L" and an arrow in "A".
    zitemtree* full = add_section(doc_->root, 200, "AP1", 908);
    // Left empty, as only the presence of "L" counts.
    add_section(full, 100, "L", 0);
    zitemtree* e = add_section(full, 200, "P12", 1003);
    add(e, text(0, 0, "First", 4.0f, 0.5f * geom_pi, 100));
    add(e, text(10, 4, "Second", 2.0f, 0.0f, 200));
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    zarrowitem* ar = item_as_arrow(arrow);
    ar->line = 100;
    ar->end = {10, 0};
    ar->head_size = 3.0f;
    ar->size2 = 0.5f;
    ar->flags = 4;
    add(add_section(full, 300, "A", 0), arrow);
    r = ref(named(doc_->root, "AP1"));
    artpanel_read(&r, &a);
    EXPECT_EQ(a.no_l, 0);
    EXPECT_EQ(a.number, 12);
    EXPECT_STREQ(a.text1, "First");
    EXPECT_STREQ(a.text2, "Second");
    EXPECT_EQ(a.has_text2, 1);
    // The middle between (0, 0) and (10, 4).
    EXPECT_FLOAT_EQ(a.pos.x, 5.0f);
    EXPECT_FLOAT_EQ(a.pos.y, 2.0f);
    EXPECT_NEAR(a.angle, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(a.size1, 4.0f);
    EXPECT_FLOAT_EQ(a.size2, 2.0f);
    expect_colour(a.colour, 1, 2, 3, 4);
    EXPECT_EQ(a.has_a, 1);
    EXPECT_EQ(a.a_flags, 4);
    EXPECT_FLOAT_EQ(a.a_head, 3.0f);
    EXPECT_FLOAT_EQ(a.a_size2, 0.5f);

    // Inch documents give sizes in inches; an item at line 200 is no text section.
    doc_->unit = 25.4f;
    zitemtree* item200 = add_section(doc_->root, 300, "AP2", 908);
    add(item200, text(0, 0, "Loose", 4.0f, 0.0f, 200));
    r = ref(item200);
    artpanel_read(&r, &a);
    EXPECT_STREQ(a.text1, "");
    EXPECT_EQ(a.number, 0);
    // Adding "AP2" to the root may have moved "AP1", so it is looked up afresh.
    r = ref(named(doc_->root, "AP1"));
    artpanel_read(&r, &a);
    // The items are unchanged; only the division by the unit differs from the first read.
    EXPECT_FLOAT_EQ(a.size1, 4.0f / 25.4f);
    EXPECT_FLOAT_EQ(a.a_head, 3.0f / 25.4f);
    EXPECT_EQ(code(), "      ");
}

// The exported readers fill the host's records from the same readers, with
// texts cut to their 256 characters.
TEST_F(Artwork, ExportedRecords)
{
    zitemtree* panel = add_section(doc_->root, 100, "AP1", 908);
    zitemtree* e = add_section(panel, 200, "P12", 0);
    // Longer than the 255 characters that fit beside the terminator.
    const std::string longer(300, 'x');
    add(e, text(0, 0, longer.c_str(), 4.0f, 0.0f, 100));
    add(e, text(10, 4, "Second", 2.0f, 0.0f, 200));

    zitemtree* da = add_section(doc_->root, 200, "DA1", 909);
    square(add_section(da, 200, "L4", 0), 0, 0, 40, 20);
    add(add_section(da, 400, "T7", 0), text(20, 20, "Content", 4.0f));
    add(add_section(da, 500, "B9", 0), text(20, 10, "Extra", 3.0f));
    add(add_section(da, 600, "X2", 0), text(20, 10, "KIND", 0.5f));

    // "DA1" joined the root after this panel and may have moved it. Nothing joined the root after
    // "DA1", so that pointer is used as it is.
    panel = named(doc_->root, "AP1");
    KVDLib::CCadDesDoc host(doc_);
    KVDLib::zartworkpanel p;
    // A non-zero fill makes a field left unwritten visible, such as the trailing one checked
    // below.
    std::memset(&p, 0x55, sizeof p);
    KVDLib::GetArtworkPanelInfo(&host, panel, &p);
    EXPECT_EQ(std::strlen(p.text), 255u);
    EXPECT_STREQ(p.text2, "Second");
    EXPECT_EQ(p.number, 12);
    EXPECT_EQ(p.noL, 1);
    EXPECT_FLOAT_EQ(p.centre.x, 5.0f);
    EXPECT_FLOAT_EQ(p.centre.y, 2.0f);
    EXPECT_EQ(p.trailing, 0);

    KVDLib::zdynartplaceholder d;
    std::memset(&d, 0x55, sizeof d);
    // Moves by 100 in x without turning or scaling: the centre goes from 20 to 120, and width and
    // height stay.
    ztransform_tag shift{100, 0, 1, 0, 0, 1};
    KVDLib::GetDynamicArtInfo(&host, da, &d, true, shift);
    // From the name "X2"; the options hold the numbers of "L4", "T7" and "B9" in that order.
    EXPECT_EQ(d.number, 2);
    EXPECT_STREQ(d.kind, "KIND");
    EXPECT_STREQ(d.content, "Content");
    EXPECT_STREQ(d.extra, "Extra");
    EXPECT_EQ(d.options[0], 4);
    EXPECT_EQ(d.options[1], 7);
    EXPECT_EQ(d.options[2], 9);
    EXPECT_FLOAT_EQ(d.centre.x, 120.0f);
    EXPECT_FLOAT_EQ(d.centre.y, 10.0f);
    EXPECT_FLOAT_EQ(d.width, 40.0f);
    EXPECT_FLOAT_EQ(d.height, 20.0f);
    EXPECT_EQ(d.trailing, 0);
    // With the flag off the shift is ignored, so the centre is back at 20.
    KVDLib::GetDynamicArtInfo(&host, da, &d, false, shift);
    EXPECT_FLOAT_EQ(d.centre.x, 20.0f);
    // Without a host the record comes back empty; the values of the previous call must not remain
    // in it.
    KVDLib::GetDynamicArtInfo(nullptr, da, &d, false, shift);
    EXPECT_EQ(d.number, 0);
    EXPECT_STREQ(d.kind, "");

    // The host object gives the document back to the fixture.
    zdoc_tag* back = host.ReleaseZDoc();
    EXPECT_EQ(back, doc_);
    current_doc_set(doc_);
}

}  // namespace
