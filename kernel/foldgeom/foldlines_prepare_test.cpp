// Tests of the fold-line preparation of a flat design: cut lines along a
// crease made stretches of it, ends near a crease trimmed onto it, user
// rules of the design replaced by their base line and their pieces, and
// tear tapes and label lines taken apart.

#include "kernel/foldgeom/foldlines_prepare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/fold/fold_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

struct Piece {
    float x0, x1;
    int16_t type, pointage;
};

class FoldLinesPrepareTest : public FlatDesignTest {
protected:
    void TearDown() override
    {
        contourlist_free(&got_);
        ruletypes_table_free(doc_);
        FlatDesignTest::TearDown();
    }
    // Rule type `code` as definition i from name=value pairs.
    void define(int i, int code, const std::vector<std::pair<std::string, std::string>>& members)
    {
        const std::string tp = "TYPES.TP" + std::to_string(i) + ".";
        real(tp + "TCODE", static_cast<float>(code));
        for (const auto& m : members) {
            if (m.first.back() == '$')
                text(tp + m.first, m.second);
            else
                real(tp + m.first, std::stof(m.second));
        }
        real("TYPES.NTYPE", static_cast<float>(i));
        ruletypes_table_free(doc_);
    }
    void prepare(zitem* items, zitemtree* section = nullptr)
    {
        got_ = foldlines_prepare(doc_, nullptr, section, nullptr, nullptr, &items);
        EXPECT_EQ(items, nullptr);
    }
    // Every straight item of the result of the type, by its x span, left to right.
    std::vector<Piece> pieces(int16_t type) const
    {
        std::vector<Piece> v;
        for (const zcontour* c = got_; c; c = c->next)
            for (const zitem* it = c->items; it; it = it->link)
                if (it->type == type) {
                    const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
                    v.push_back({std::min(s.x, e.x), std::max(s.x, e.x), it->type, it->pointage});
                }
        std::sort(v.begin(), v.end(), [](const Piece& a, const Piece& b) { return a.x0 < b.x0; });
        return v;
    }
    zcontour* got_ = nullptr;
};

// Two cut lines lying 0.05 beside a crease cut it into stretches of
// pointage 0 under them; one cut alone leaves the crease whole. A cut
// ending 0.08 short of the crease is trimmed onto it, one 0.2 short is not.
TEST_F(FoldLinesPrepareTest, CutsAlongACreaseMakeStretchesOfIt)
{
    zitem* items = line_item(0, 0, 100, 0, 2);
    itemlist_append(&items, line_item(30, 0.05f, 40, 0.05f, 1));
    itemlist_append(&items, line_item(70, 0.05f, 60, 0.05f, 1));
    itemlist_append(&items, line_item(50, 10, 50, 0.08f, 1));
    itemlist_append(&items, line_item(80, 10, 80, 0.2f, 1));
    prepare(items);
    const std::vector<Piece> creases = pieces(2);
    const float want[][3] = {{0, 30, 2}, {30, 40, 0}, {40, 60, 2}, {60, 70, 0}, {70, 100, 2}};
    ASSERT_EQ(creases.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_NEAR(creases[i].x0, want[i][0], 1e-3f) << i;
        EXPECT_NEAR(creases[i].x1, want[i][1], 1e-3f) << i;
        EXPECT_EQ(creases[i].pointage, want[i][2]) << i;
    }
    int trimmed = 0, short_of = 0;
    for (const zcontour* c = got_; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link) {
            const zcoord_tag e = item_end_point_val(it);
            trimmed += it->type == 1 && e.x == 50 && e.y == 0.0f;
            short_of += it->type == 1 && e.x == 80 && e.y == 0.2f;
        }
    EXPECT_EQ(trimmed, 1);
    EXPECT_EQ(short_of, 1);
    contourlist_free(&got_);

    items = line_item(0, 0, 100, 0, 2);
    itemlist_append(&items, line_item(30, 0.05f, 40, 0.05f, 1));
    prepare(items);
    ASSERT_EQ(pieces(2).size(), 1u);
    EXPECT_EQ(pieces(2)[0].pointage, 2);
}

// A perforated rule of the design becomes its base line (type 3) with the
// perforation's cuts marking stretches of it; plain cuts of the section are
// kept, its other lines are not taken; the collected lines lose their
// doubles.
TEST_F(FoldLinesPrepareTest, UserRulesOfTheDesignBecomeTheirBaseAndTheirPieces)
{
    define(1, 41,
           {{"GENTP", "3"}, {"NAME$", "PERFCREASE"}, {"RULHT", "23.8"}, {"CUT", "6"}, {"GAP", "2"}, {"LAND", "3"}});
    zitemtree* s = add_section(doc_->root, "S", 100);
    add_line(s, 100, 0, 0, 50, 0, 41);
    add_line(s, 110, 0, 20, 50, 20, 1);
    add_line(s, 120, 0, 40, 50, 40, 2);
    zitem* items = line_item(0, 60, 50, 60, 1);
    itemlist_append(&items, line_item(50, 60, 0, 60, 1));
    prepare(items, s);

    // The base crease, in stretches: the five perforation cuts of 6 at 6,
    // 14, 22, 30, 38 each lie over one of pointage 0.
    const std::vector<Piece> creases = pieces(3);
    std::vector<Piece> under;
    for (const Piece& p : creases)
        if (p.pointage == 0)
            under.push_back(p);
    ASSERT_EQ(under.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_NEAR(under[i].x0, 6 + 8.0f * i, 1e-3f) << i;
        EXPECT_NEAR(under[i].x1, 12 + 8.0f * i, 1e-3f) << i;
    }
    float total = 0;
    for (const Piece& p : creases)
        total += p.x1 - p.x0;
    EXPECT_NEAR(total, 50, 1e-3f);

    int cuts_at[3] = {0, 0, 0};   // perforation (y 0), the section's cut (y 20), the collected cut (y 60)
    for (const zcontour* c = got_; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link) {
            const float y = item_start_point_val(it).y;
            EXPECT_NE(y, 40.0f) << "a crease of the section is not taken";
            if (it->type == 1)
                cuts_at[y == 0 ? 0 : y == 20 ? 1 : 2]++;
        }
    EXPECT_EQ(cuts_at[0], 5);
    EXPECT_EQ(cuts_at[1], 1);
    EXPECT_EQ(cuts_at[2], 1);
}

// A plain user rule (class 13) whose base is a fold or crease type (2 to 6,
// 8, 9, 15, 206, 223, 224, 251 to 256) gives only its copy with the base
// type; with any other base (a cut, a construction line) the rule itself is
// expanded as well, so both bases give the same lines.
TEST_F(FoldLinesPrepareTest, PlainUserRulesOfAFoldBaseGiveOnlyTheirCopy)
{
    const struct {
        int base;
        bool fold_base;
    } cases[] = {{2, true}, {9, true}, {206, true}, {1, false}, {13, false}};
    size_t cut_count = 0;
    for (const auto& c : cases) {
        define(1, 41, {{"GENTP", std::to_string(c.base)}, {"NAME$", "PLAIN"}});
        zitemtree* s = add_section(doc_->root, ("S" + std::to_string(c.base)).c_str(), 100 + c.base);
        add_line(s, 100, 0, 0, 50, 0, 41);
        prepare(nullptr, s);
        const std::vector<Piece> lines = pieces(static_cast<int16_t>(c.base));
        size_t all = 0;
        for (const zcontour* k = got_; k; k = k->next)
            all += static_cast<size_t>(itemlist_count(k->items));
        EXPECT_EQ(lines.size(), all) << c.base << ": every line has the base type";
        if (c.fold_base) {
            ASSERT_EQ(lines.size(), 1u) << c.base;
            EXPECT_NEAR(lines[0].x0, 0, 1e-4f);
            EXPECT_NEAR(lines[0].x1, 50, 1e-4f);
        } else if (c.base == 1) {
            cut_count = lines.size();
            EXPECT_GE(cut_count, 2u) << "the copy and the expanded rule";
        } else {
            EXPECT_EQ(lines.size(), cut_count) << c.base << ": expanded like a cut base";
        }
        contourlist_free(&got_);
    }
}

// A tear line with its side line and connectors becomes a tape of type 107;
// lines of pointage 6 stay a contour of their own; nothing comes of nothing.
TEST_F(FoldLinesPrepareTest, TapesAndLabelLinesAreTakenApart)
{
    zitem* items = line_item(0, 0, 10, 0, 9);
    itemlist_append(&items, line_item(0, 3, 10, 3, 4));
    itemlist_append(&items, line_item(0, 3, 0, 0, 205));
    itemlist_append(&items, line_item(10, 3, 10, 0, 205));
    zitem* label = line_item(0, 50, 20, 50, 1);
    label->pointage = 6;
    itemlist_append(&items, label);
    prepare(items);
    int tapes = 0, labels = 0, nines = 0;
    for (const zcontour* c = got_; c; c = c->next) {
        tapes += c->items && c->items->type == 107;
        labels += c->items && c->items->pointage == 6;
        for (const zitem* it = c->items; it; it = it->link)
            nines += it->type == 9;
    }
    EXPECT_EQ(tapes, 1);
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(nines, 0);
    contourlist_free(&got_);

    prepare(nullptr);
    EXPECT_EQ(got_, nullptr);
}

}  // namespace
