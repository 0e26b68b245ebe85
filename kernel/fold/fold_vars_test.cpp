// Tests of the fold-variable readers: the design prefixes and fold counts,
// the search of a fold entry by its label (exact, or by the label cut at its
// "#" with an order), the label list of all designs, and the labelled line a
// label names, with over-long names and labels matching nothing.

#include "kernel/fold/fold_vars.h"

#include <cstring>
#include <string>

#include "kernel/core/textchain.h"
#include "kernel/fold/fold_test_fixture.h"
#include "kernel/model/filter.h"

namespace {

class FoldVarsTest : public FlatDesignTest {
protected:
    // Entry i of the design prefix: label, angle and order.
    void entry(const std::string& prefix, int i, const std::string& label, float angle, float order)
    {
        const std::string n = std::to_string(i);
        text(prefix + "I" + n + "$", label);
        real(prefix + "A" + n, angle);
        real(prefix + "O" + n, order);
    }
    static std::string label_of(const zitem* t)
    {
        char buf[300] = {};
        int16_t got = 0;
        textblk_get_max(item_as_text(const_cast<zitem*>(t))->text, buf, 299, &got);
        return std::string(buf, got > 0 ? static_cast<size_t>(got) : 0);
    }
    bool find(int design, const std::string& name, zfoldentry* e)
    {
        return foldangle_vars_find(doc_, design, foldangle_nfolds(doc_, design), name.c_str(),
                                   static_cast<int16_t>(name.size()), e);
    }
};

TEST_F(FoldVarsTest, DesignPrefixesAndFoldCounts)
{
    char p[FOLD_PREFIX_LEN];
    foldangle_prefix(0, p);
    EXPECT_STREQ(p, "FOLDA.");
    foldangle_prefix(1, p);
    EXPECT_STREQ(p, "FOLDA.");
    foldangle_prefix(3, p);
    EXPECT_STREQ(p, "FOLDA.D3.");

    EXPECT_EQ(foldangle_nfolds(doc_, 3), 0);
    real("FOLDA.NFOLDS", 7);
    real("FOLDA.D3.NFOLDS", 2.95f);
    EXPECT_EQ(foldangle_nfolds(doc_, 1), 7);
    EXPECT_EQ(foldangle_nfolds(doc_, 3), 3);   // a count a hair short of 3 is 3
    EXPECT_EQ(foldangle_nfolds(nullptr, 1), 0);
}

TEST_F(FoldVarsTest, EntryFoundByLabelExactlyOrByItsBaseWithAnOrder)
{
    const std::string d3 = "FOLDA.D3.";
    real(d3 + "NFOLDS", 4);
    entry(d3, 1, "P3#1", 1.0f, 0);
    entry(d3, 2, "P3#2", 2.0f, 4);
    real(d3 + "F2", 0.25f);
    real(d3 + "S2", 0.75f);
    entry(d3, 3, "Q", 0.5f, 0);
    text(d3 + "I4$", "R");   // no angle: no entry

    zfoldentry e{};
    ASSERT_TRUE(find(3, "P3", &e));   // the last entry of that base, order 4
    EXPECT_FLOAT_EQ(e.angle, 2.0f);
    EXPECT_EQ(e.order, 4);
    EXPECT_FLOAT_EQ(e.f, 0.25f);
    EXPECT_FLOAT_EQ(e.s, 0.75f);
    ASSERT_TRUE(find(3, "P3#1", &e));
    EXPECT_FLOAT_EQ(e.angle, 1.0f);
    ASSERT_TRUE(find(3, "Q", &e));   // an exact match needs no order
    EXPECT_FLOAT_EQ(e.angle, 0.5f);
    EXPECT_FALSE(find(3, "R", &e));
    EXPECT_FALSE(find(1, "P3", &e));   // design 1 has its own family

    // The base form alone, from an entry of order 0, finds nothing.
    real(d3 + "O2", 0);
    e = zfoldentry{};
    e.angle = -9;
    EXPECT_FALSE(find(3, "P3", &e));
    EXPECT_FLOAT_EQ(e.angle, -9.0f);
}

// The search stops at the first exact match, even after a fallback of a
// higher order; an exact match without its angle is passed over for a later
// one. Orders are kept in 16 bits: an order of 65536 is 0 and its fallback
// is ignored, 65537 is 1 and counts; a later fallback of order 0 replaces
// an earlier one of order 4, so nothing is found.
TEST_F(FoldVarsTest, ExactMatchEndsTheSearchAndOrdersAreSixteenBits)
{
    const std::string p = "FOLDA.";
    real(p + "NFOLDS", 9);
    entry(p, 1, "K#1", 1.0f, 5);
    text(p + "I2$", "K");   // no angle: passed over
    entry(p, 3, "K", 3.0f, 0);
    entry(p, 4, "K", 4.0f, 7);
    entry(p, 5, "M#1", 5.0f, 65536);
    entry(p, 6, "N#1", 6.0f, 65537);
    entry(p, 7, "W#1", 7.0f, 4);
    entry(p, 8, "W#2", 8.0f, 0);
    entry(p, 9, "#X", 9.0f, 2);

    zfoldentry e{};
    ASSERT_TRUE(find(1, "K", &e));
    EXPECT_FLOAT_EQ(e.angle, 3.0f);
    EXPECT_EQ(e.order, 0);
    EXPECT_FALSE(find(1, "M", &e));
    ASSERT_TRUE(find(1, "N", &e));
    EXPECT_FLOAT_EQ(e.angle, 6.0f);
    EXPECT_EQ(e.order, 1);
    EXPECT_FALSE(find(1, "W", &e));
    EXPECT_FALSE(find(1, "", &e));   // "#X" is not cut at its first character
    // Only the entries up to the count given are searched: with two, the
    // fallback of entry 1 (order 5) answers.
    ASSERT_TRUE(foldangle_vars_find(doc_, 1, 2, "K", 1, &e));
    EXPECT_FLOAT_EQ(e.angle, 1.0f);
    EXPECT_EQ(e.order, 5);
}

TEST_F(FoldVarsTest, NamesOfMoreThan255CharactersMatchNothing)
{
    const std::string longest(FOLD_NAME_MAX, 'L');
    const std::string too_long(FOLD_NAME_MAX + 1, 'L');
    real("FOLDA.NFOLDS", 2);
    entry("FOLDA.", 1, longest, 1.0f, 0);
    entry("FOLDA.", 2, too_long, 2.0f, 0);
    zfoldentry e{};
    EXPECT_TRUE(find(1, longest, &e));
    EXPECT_FALSE(find(1, too_long, &e));

    zitem* labels = fold_labels_collect(doc_);
    EXPECT_NE(fold_label_find(longest.c_str(), labels), nullptr);
    EXPECT_EQ(fold_label_find(too_long.c_str(), labels), nullptr);
    EXPECT_EQ(fold_label_find_base(too_long.c_str(), labels), nullptr);
    itemlist_free(&labels);
}

TEST_F(FoldVarsTest, LabelListSpansTheDesignsUpToTheFirstWithoutACount)
{
    real("FOLDA.NFOLDS", 2);
    text("FOLDA.I1$", "A#1");
    text("FOLDA.I2$", "#B");
    real("FOLDA.D2.NFOLDS", 2.95f);   // entries 1 and 2 only
    text("FOLDA.D2.I1$", "C");
    text("FOLDA.D2.I3$", "D");
    real("FOLDA.D4.NFOLDS", 1);   // behind the missing design 3
    text("FOLDA.D4.I1$", "E");

    zitem* labels = fold_labels_collect(doc_);
    ASSERT_EQ(itemlist_count(labels), 3);
    const zitem* c = fold_label_find("C", labels);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->line, 1);                       // entry
    EXPECT_EQ(item_as_text(c)->spare, 2);   // design
    EXPECT_EQ(fold_label_find("D", labels), nullptr);
    EXPECT_EQ(fold_label_find("E", labels), nullptr);
    const zitem* a = fold_label_find_base("A", labels);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(label_of(a), "A#1");
    EXPECT_EQ(fold_label_find("A", labels), nullptr);
    EXPECT_EQ(fold_label_find_base("", labels), nullptr);   // "#B" is not cut at its first character
    itemlist_free(&labels);
}

TEST_F(FoldVarsTest, LabelNamesASectionLine)
{
    zitemtree* s = add_section(doc_->root, "S", 100);
    zitemtree* t = add_section(s, "T", 200);
    add_line(s, 150, 0, 0, 10, 0);
    add_line(t, 100, 0, 5, 10, 5);
    add_line(doc_->root, 300, 0, 9, 10, 9);

    struct Case {
        std::string label;
        int want_line;   // 0: nothing found
        float want_y;
    } cases[] = {
        {"(S,1.50)", 150, 0},
        {"(S:T,1.00)", 100, 5},
        {"(,3.00)", 300, 9},
        {"(S,1.50", 150, 0},        // the closing parenthesis may be missing
        {"S,1.50", 0, 0},           // no opening parenthesis
        {"(S 1.50)", 0, 0},         // no comma
        {"(S,x)", 0, 0},            // no number
        {"(S,2.00)", 0, 0},         // no such line
        {"(U,1.50)", 0, 0},         // no such section
        {"(S," + std::string(130, '0') + "1.50)", 0, 0},   // value part over 131
        {"(" + std::string(132, 'S') + ",1.50)", 0, 0},    // path part over 131
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zitem* it = fold_label_parse(doc_, c.label.c_str());
        if (c.want_line == 0) {
            EXPECT_EQ(it, nullptr);
            continue;
        }
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->line, c.want_line);
        EXPECT_FLOAT_EQ(item_as_line(it)->seg.start.y, c.want_y);
    }
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "      ");
}

}  // namespace

namespace {

int hook_item = -1;
void overlay_stub(zdoc_tag*, int print_item, zseldata* filter)
{
    hook_item = print_item;
    filter_reset(filter);
    filter->criteria = range_list_parse("700", CK_LINES);
}

std::string ranges_of(const zseldata& f, int32_t key)
{
    std::string out;
    for (const zcriterion* c = f.criteria; c; c = c->next)
        if (c->key == key)
            for (const zcriterion* r = c; r; r = r->next_range)
                out += std::to_string(r->v.i.lo) + ".." + std::to_string(r->v.i.hi) + " ";
    return out;
}

TEST_F(FoldVarsTest, OverlayFilterFromTheOverlayTextOrThePrintItem)
{
    auto saved = printitem_overlay_filter_hook;
    printitem_overlay_filter_hook = overlay_stub;
    zseldata f;
    filter_init(&f);
    fold_overlay_filter(doc_, 3, &f);
    EXPECT_EQ(hook_item, 3);
    EXPECT_EQ(ranges_of(f, CK_LINES), "700..700 ");

    hook_item = -1;
    text("STATE.OVSON$", "100, 300..500");
    fold_overlay_filter(doc_, 3, &f);
    EXPECT_EQ(hook_item, -1);
    EXPECT_EQ(ranges_of(f, CK_LINES), "100..100 300..500 ");
    filter_reset(&f);

    // The set-up's filter: its section classes behind the overlay criterion.
    for (int flag : {0, 1}) {
        foldsetup_section_filter(doc_, 1, flag, &f);
        EXPECT_EQ(ranges_of(f, CK_LINES), "100..100 300..500 ");
        EXPECT_EQ(ranges_of(f, CK_CLASS).substr(0, 5), flag ? "0..0 " : "0..2 ");
        filter_reset(&f);
    }
    EXPECT_TRUE(msgcode_ok());
    printitem_overlay_filter_hook = saved;
}

}  // namespace
