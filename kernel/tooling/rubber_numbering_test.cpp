// Label numbers of rubber pieces.

#include "kernel/tooling/rubber_numbering.h"

#include <string>

#include "kernel/tooling/rubber_test_fixture.h"

namespace {

// Each test builds pieces under "RT%d" sections, calls the numbering and reads the result back
// from the piece names, because renumbering writes the label number there.
class RubberNumberingTest : public RubberTest {
protected:
    static std::string name_of(const zitemtree* node)
    {
        // Ten name characters and the terminator. The expected names below carry no padding, so
        // the trailing blanks must be gone from what rubber_section_name writes.
        char n[11];
        rubber_section_name(node, n);
        return n;
    }
    // An L-shaped piece (30 by 20) under the map (x, y) -> (sx x + dx, sy y + dy).
    zitemtree* l_piece(zitemtree* type, const char* name, int line, float sx, float sy, float dx, float dy)
    {
        zitemtree* p = add_section(type, name, line);
        // This L equals neither its mirror image nor its half turn in place, so a copy under sx =
        // -1 is a different outline unless mirroring is allowed.
        const float pts[][2] = {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}};
        const int n = 6;
        // The modulo closes the ring from the sixth point back to the first. The points keep their
        // order under every map, so a piece mirrored in one axis runs the other way round.
        for (int i = 0; i < n; ++i) {
            const float* a = pts[i];
            const float* b = pts[(i + 1) % n];
            add_line(d_, p, 100 * (i + 1), sx * a[0] + dx, sy * a[1] + dy, sx * b[0] + dx, sy * b[1] + dy, 220);
        }
        return p;
    }
};

TEST_F(RubberNumberingTest, CopiesShareANumberMirrorImagesOnlyWhenReversible)
{
    set("RUBT.R2.REVBL", 1);
    // First index: 0 is "RT1", which is not reversible, 1 is "RT2", which is. Second index:
    // original, shifted copy, mirror image, half turn.
    zitemtree* pieces[2][4];
    for (int t = 0; t < 2; ++t) {
        zitemtree* type = add_section(rubber_, t == 0 ? "RT1" : "RT2", 100 * (t + 1));
        pieces[t][0] = l_piece(type, "R1N0", 100, 1, 1, 0, 0);
        pieces[t][1] = l_piece(type, "R2N0", 200, 1, 1, 100, 5);
        pieces[t][2] = l_piece(type, "R3N0", 300, -1, 1, 300, 0);
        pieces[t][3] = l_piece(type, "R4N0", 400, -1, -1, 400, 50);
    }
    // In "RT1" the original, the shift and the half turn share 1. The mirror image has the same
    // size 30 but a number of its own, 2. "RT2" goes on at 3 and needs just that one number for
    // its four pieces.
    const std::vector<zrubpiecerec> recs = rubber_pieces_renumber(d_);
    EXPECT_EQ(name_of(pieces[0][0]), "R1N1");
    EXPECT_EQ(name_of(pieces[0][1]), "R2N1");
    EXPECT_EQ(name_of(pieces[0][2]), "R3N2");
    EXPECT_EQ(name_of(pieces[0][3]), "R4N1");
    // Dropping the two characters "R1" to "R4" leaves the label part, which must be the same for
    // the four pieces.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(name_of(pieces[1][i]).substr(2), "N3") << i;
    ASSERT_EQ(recs.size(), 3u);
    // The outline is represented by the first of its pieces in line order.
    EXPECT_EQ(recs[0].section, pieces[0][0]);
    EXPECT_EQ(recs[0].type_index, 0);
    EXPECT_EQ(recs[2].type_index, 1);
    EXPECT_NEAR(recs[0].width, 30, 1e-4);
    EXPECT_NEAR(recs[0].height, 20, 1e-4);
}

TEST_F(RubberNumberingTest, NumbersRunThroughTheTypesLargestFirst)
{
    // The size order starts afresh in each type: the 8 by 8 piece of "RT2" gets 4 although the 10
    // by 10 piece of "RT1" already has 3.
    zitemtree* t1 = add_section(rubber_, "RT1", 100);
    zitemtree* t2 = add_section(rubber_, "RT2", 200);
    zitemtree* s10 = rect_piece(d_, t1, "R1N0", 100, 0, 0, 10, 10);
    zitemtree* s30 = rect_piece(d_, t1, "R2N0", 200, 50, 0, 30, 30);
    zitemtree* s20 = rect_piece(d_, t1, "R3N0", 300, 100, 0, 20, 20);
    zitemtree* s5 = rect_piece(d_, t2, "R1N0", 100, 0, 0, 5, 5);
    zitemtree* s8 = rect_piece(d_, t2, "R2N0", 200, 50, 0, 8, 8);
    // Same outline as s5 at another place, so it shares number 5 and keeps its letter A.
    zitemtree* s5b = rect_piece(d_, t2, "R3N0A", 300, 90, 90, 5, 5);
    const std::vector<zrubpiecerec> recs = rubber_pieces_renumber(d_);
    EXPECT_EQ(name_of(s30), "R2N1");
    EXPECT_EQ(name_of(s20), "R3N2");
    EXPECT_EQ(name_of(s10), "R1N3");
    EXPECT_EQ(name_of(s8), "R2N4");
    EXPECT_EQ(name_of(s5), "R1N5");
    EXPECT_EQ(name_of(s5b), "R3N5A");
    // Six pieces but five outlines. Record i belongs to number i + 1, so recs[3] is the piece
    // numbered 4.
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(recs[0].section, s30);
    EXPECT_EQ(recs[3].section, s8);
    EXPECT_EQ(recs[3].type_index, 1);
}

// Equal sizes (the larger of width and height) are ordered by exchange, not
// kept in line order: with A (10 x 10), B (10 x 4), C (20 x 5) the pass for
// the last place exchanges A (the first of the smallest) with C, and B then
// stays, being the smallest of C and B: C 1, B 2, A 3.
TEST_F(RubberNumberingTest, EqualSizesAreOrderedByExchange)
{
    zitemtree* t1 = add_section(rubber_, "RT1", 100);
    zitemtree* a = rect_piece(d_, t1, "R1N0", 100, 0, 0, 10, 10);
    zitemtree* b = rect_piece(d_, t1, "R2N0", 200, 50, 0, 10, 4);
    zitemtree* c = rect_piece(d_, t1, "R3N0", 300, 100, 0, 20, 5);
    const std::vector<zrubpiecerec> recs = rubber_pieces_renumber(d_);
    // A sort that kept line order for equal sizes would give A 2 and B 3 instead.
    EXPECT_EQ(name_of(c), "R3N1");
    EXPECT_EQ(name_of(b), "R2N2");
    EXPECT_EQ(name_of(a), "R1N3");
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].section, c);
    EXPECT_EQ(recs[1].section, b);
    EXPECT_EQ(recs[2].section, a);
}

TEST_F(RubberNumberingTest, CoverIsNumberedInThePlaceOfTheCoverType)
{
    set("RUBT.R1.PROFIL", 1);
    set("RUBT.R2.PROFIL", 3);
    zitemtree* t1 = add_section(rubber_, "RT1", 100);
    zitemtree* t2 = add_section(rubber_, "RT2", 200);
    zitemtree* t3 = add_section(rubber_, "RT3", 300);
    zitemtree* a = rect_piece(d_, t1, "R1N0", 100, 0, 0, 10, 10);
    // This piece lies in the cover type itself. It is neither renumbered nor recorded, so its 7
    // stays while the cover's pieces take the type's place in the count.
    zitemtree* own = rect_piece(d_, t2, "R1N7", 100, 0, 0, 10, 10);
    zitemtree* c = rect_piece(d_, t3, "R1N0", 100, 0, 0, 10, 10);
    zitemtree* rc = add_section(d_->root, "RCOVER", 2000);
    zitemtree* cover = add_section(rc, "COVER", 100);
    zitemtree* p1 = rect_piece(d_, cover, "R1N0", 100, 500, 500, 40, 40);
    zitemtree* p2 = rect_piece(d_, cover, "R2N0", 200, 600, 500, 40, 40);
    const std::vector<zrubpiecerec> recs = rubber_pieces_renumber(d_);
    EXPECT_EQ(name_of(a), "R1N1");
    EXPECT_EQ(name_of(p1), "R1N2");
    EXPECT_EQ(name_of(p2), "R2N2");
    EXPECT_EQ(name_of(own), "R1N7");
    // The same 10 by 10 outline as in "RT1" gets a new number, because outlines are not shared
    // between types.
    EXPECT_EQ(name_of(c), "R1N3");
    ASSERT_EQ(recs.size(), 3u);
    // The cover's record carries index 1, that of "RT2", although its piece hangs under "RCOVER".
    EXPECT_EQ(recs[1].type_index, 1);
    EXPECT_EQ(recs[1].section, p1);
}

TEST_F(RubberNumberingTest, MarkAndAssignKeepTheLetter)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* a = add_section(t, "R7N3A", 100);
    zitemtree* b = add_section(t, "R8N3", 200);
    rubber_piece_mark(t, 100, 5);
    rubber_piece_mark(t, 200, 6);
    EXPECT_EQ(name_of(a), "R7Z5A");
    EXPECT_EQ(name_of(b), "R8Z6");
    // The new numbers follow the order of the records, not the marks: with first = 3 the marks 5
    // and 6 become 4 and 5.
    const zrubpiecerec recs[] = {{0, a, 1, 1}, {0, b, 1, 1}};
    rubber_piece_numbers_assign(t, 3, recs, 2);
    EXPECT_EQ(name_of(a), "R7N4A");
    EXPECT_EQ(name_of(b), "R8N5");
}

TEST_F(RubberNumberingTest, EnsureRenumbersOnlyWhenALabelIsMissing)
{
    zitemtree* t = add_section(rubber_, "RT1", 100);
    zitemtree* a = rect_piece(d_, t, "R1N9", 100, 0, 0, 10, 10);
    rubber_numbering_ensure(d_);
    // A lone piece would get 1 if it were renumbered, so the 9 shows that nothing was done.
    EXPECT_EQ(name_of(a), "R1N9");
    // A name without "N" has no label number, which makes the next call renumber all pieces. The
    // new piece is larger and takes 1, and the old 9 becomes 2.
    zitemtree* b = rect_piece(d_, t, "R2", 200, 50, 0, 20, 20);
    rubber_numbering_ensure(d_);
    EXPECT_EQ(name_of(a), "R1N2");
    EXPECT_EQ(name_of(b), "R2N1");
    EXPECT_EQ(code(), "      ");
}

}  // namespace
