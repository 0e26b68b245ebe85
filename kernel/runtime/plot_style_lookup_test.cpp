// Tests of the plotting-style look-up: the per-style cache of item classes
// (filled in turn, emptied by filters it cannot trust, keyed on the whole
// rule-type code), the numbers of marked rule types, the fixed answers for
// pictures and unmatched items, finding styles by name, pen-code splits and
// the output set of rule-type codes.

#include "kernel/runtime/plot_style_lookup.h"

#include <gtest/gtest.h>

#include "kernel/runtime/plot_styles.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/ruletypes/colour_table.h"

namespace {

class PlotStyleLookup : public ScanTest {
protected:
    void TearDown() override
    {
        for (zplotstyle* s : styles_) plotstyle_free(&s);
        for (zitem* it : items_) item_free(&it);
        ScanTest::TearDown();
    }

    zplotstyle* style(const char* name, int16_t rule = 0)
    {
        zplotstyle* s = style_record_new();
        std::snprintf(s->name.data(), s->name.size(), "%s", name);
        s->rule = rule;
        s->flag = 1;
        styles_.push_back(s);
        return s;
    }
    // Appends an entry of the code and tool whose filter accepts everything.
    static zstyleentry* entry(zplotstyle* s, int32_t code, int16_t tool = -1, float width = 0.0f)
    {
        zstyleentry* e = style_entry_new();
        e->code = code;
        e->tool = tool;
        e->width = width;
        zstyleentry** at = &s->entries;
        while (*at) at = &(*at)->next;
        *at = e;
        return e;
    }
    zitem* line(int16_t type, int16_t pointage = 2, uint8_t subtype = 0)
    {
        zitem* it = line_item(100, 0, 0, 10, 0, type);
        it->pointage = pointage;
        it->subtype = subtype;
        items_.push_back(it);
        return it;
    }
    zitem* item(zitemtype kind, int16_t type)
    {
        zitem* it = nullptr;
        item_new(&it, kind);
        it->type = type;
        items_.push_back(it);
        return it;
    }
    // Adds a criterion on a real-valued key (lengths, pointages).
    static void real_range(zseldata* filter, int32_t key, float lo, float hi)
    {
        zcriterion* c = criterion_node_alloc();
        c->key = key;
        c->next_range = nullptr;
        c->v.r.lo = lo;
        c->v.r.hi = hi;
        c->next = filter->criteria;
        filter->criteria = c;
    }
    struct out {
        int32_t kind;
        float value;
        int16_t number;
    };
    out match(const zitem* it, zplotstyle* s)
    {
        out o{};
        style_rule_match(it, doc_, s, &o.kind, &o.value, &o.number);
        return o;
    }
    static int cached(const zplotstyle* s)
    {
        int n = 0;
        for (const zstyleentry* e : s->cache_entry) n += e != nullptr;
        return n;
    }

    std::vector<zplotstyle*> styles_;
    std::vector<zitem*> items_;
};

TEST_F(PlotStyleLookup, SeventhClassOverwritesTheFirstCacheSlot)
{
    zplotstyle* s = style("PLOT");
    entry(s, 5);
    for (int16_t t = 1; t <= 7; ++t) EXPECT_EQ(match(line(t), s).kind, 5);
    EXPECT_EQ(cached(s), 6);
    EXPECT_EQ(s->cache_pos, 1);

    // A new first entry that the cache does not know of: classes still in
    // the cache keep their old answer, the overwritten first class asks again.
    zstyleentry* front = style_entry_new();
    front->code = 7;
    front->next = s->entries;
    s->entries = front;
    EXPECT_EQ(match(line(1), s).kind, 7);
    for (int16_t t = 3; t <= 7; ++t) EXPECT_EQ(match(line(t), s).kind, 5) << t;

    style_cache_clear(s);
    EXPECT_EQ(cached(s), 0);
    EXPECT_EQ(match(line(4), s).kind, 7);
}

TEST_F(PlotStyleLookup, FiltersBeyondTypeSubtypeAndPointageAreNeverCached)
{
    zplotstyle* s = style("LEN");
    zstyleentry* by_length = entry(s, 3);
    real_range(&by_length->filter, CK_LENGTH, 20.0f, 30.0f);
    entry(s, 4);
    EXPECT_EQ(match(line(1), s).kind, 4);   // length 10
    EXPECT_EQ(cached(s), 0);
    zitem* longer = line_item(100, 0, 0, 25, 0, 1);
    items_.push_back(longer);
    EXPECT_EQ(match(longer, s).kind, 3);    // same class, other answer
    EXPECT_EQ(cached(s), 0);

    // A cacheable style loses what it cached as soon as one result is not.
    zplotstyle* t = style("KINDS");
    zstyleentry* arcs = entry(t, 9);
    arcs->filter.kinds[FK_STRAIGHT] = 0;
    entry(t, 8);
    t->cache_entry[0] = arcs;
    t->cache[0] = 1 << 30;
    EXPECT_EQ(match(line(2), t).kind, 8);
    EXPECT_EQ(cached(t), 0);
}

TEST_F(PlotStyleLookup, KeysKeepTheWholeRuleTypeCode)
{
    zplotstyle* s = style("WIDE");
    zstyleentry* zero = entry(s, 11);
    filter_set_value(CK_TYPE, 0, &zero->filter);
    entry(s, 12);
    EXPECT_EQ(match(line(0), s).kind, 11);
    EXPECT_EQ(match(line(256), s).kind, 12);
    EXPECT_EQ(match(line(0), s).kind, 11);
    // Pointage and subtype are part of the class of lines and beziers.
    zstyleentry* thin = style_entry_new();
    thin->code = 13;
    real_range(&thin->filter, CK_POINTAGE, 1.0f, 1.0f);
    thin->next = s->entries;
    s->entries = thin;
    style_cache_clear(s);
    EXPECT_EQ(match(line(5, 2), s).kind, 12);
    EXPECT_EQ(match(line(5, 1), s).kind, 13);
    EXPECT_EQ(match(line(5, 2, 3), s).kind, 12);
}

TEST_F(PlotStyleLookup, OutputsOfMatchesAndFixedAnswers)
{
    zplotstyle* s = style("OUT");
    zstyleentry* lines = entry(s, 10203, 4, 0.35f);
    lines->filter.kinds.fill(0);
    lines->filter.kinds[FK_STRAIGHT] = 1;
    lines->filter.kinds[FK_ARC] = 1;
    zstyleentry* type20 = entry(s, 20, 6);
    filter_set_value(CK_TYPE, 20, &type20->filter);

    struct {
        const zitem* item;
        int32_t kind;
        float value;
        int16_t number;
    } cases[] = {
        {line(1), 10203, 0.35f, 4},
        {line(150), 10203, 0.35f, 11},            // marked codes give code - 139
        {line(140), 10203, 0.35f, 1},
        {line(170), 10203, 0.35f, 4},
        {item(TARROW, 45), 20, 0.0f, 6},           // a user rule type counts as 20
        {item(TARROW, 80), 1, 0.0f, 0},            // no entry matches
        {item(TIMAGE, 20), 1, 0.0f, 1},
        {item(TFILEWIN, 20), 1, 0.0f, 1},
        {nullptr, 1, 0.0f, 1},
    };
    for (const auto& c : cases) {
        out o = match(c.item, s);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_FLOAT_EQ(o.value, c.value);
        EXPECT_EQ(o.number, c.number);
    }
    EXPECT_EQ(match(line(1), nullptr).kind, 1);
    EXPECT_EQ(code(), "      ");
}

TEST_F(PlotStyleLookup, FindByNameIgnoresCase)
{
    zplotstyle* a = style("DRAFT", 2);
    zplotstyle* b = style("GENERIC", 5);
    zstate->style_list = a;
    a->next = b;
    int16_t number = -1;
    EXPECT_EQ(plotstyle_find("generic", &number), b);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(plotstyle_find("FINAL", &number), nullptr);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(code(), "UIDSTY");
    a->next = nullptr;
    zstate->style_list = nullptr;
}

TEST_F(PlotStyleLookup, FreeClearsThePointerAndRecyclesTheRecords)
{
    zplotstyle* s = style_record_new();
    zstyleentry* e = entry(s, 1);
    filter_set_value(CK_TYPE, 3, &e->filter);
    zplotstyle* kept = s;
    plotstyle_free(&s);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(style_entry_new(), e);
    EXPECT_EQ(e->filter.criteria, nullptr);
    zplotstyle* again = style_record_new();
    EXPECT_EQ(again, kept);
    again->entries = e;
    plotstyle_free(&again);
}

TEST(PenCode, Split)
{
    struct {
        int32_t code, a, b, c;
    } cases[] = {{250, 502, 0, 0}, {1234, 340, 2, 1}, {399, 993, 0, 0}, {400, 0, 4, 0}, {0, 0, 0, 0}};
    for (const auto& k : cases) {
        int32_t a = -1, b = -1, c = -1;
        pen_code_split(k.code, &a, &b, &c);
        EXPECT_EQ(a, k.a) << k.code;
        EXPECT_EQ(b, k.b) << k.code;
        EXPECT_EQ(c, k.c) << k.code;
    }
}

TEST(RuleCodes, OutputSet)
{
    int in = 0;
    for (int code = -1; code <= 300; ++code) in += rule_code_in_output_set(code);
    EXPECT_EQ(in, 16);
    for (int code : {0, 10, 11, 85, 98, 207, 210, 212, 213, 215, 219, 222})
        EXPECT_TRUE(rule_code_in_output_set(code)) << code;
    for (int code : {1, 206, 211, 214, 216, 218, 223})
        EXPECT_FALSE(rule_code_in_output_set(code)) << code;
}

}  // namespace
