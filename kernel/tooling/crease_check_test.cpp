// The crease cutback check: crease ends with an end gap against the cuts and
// the other creases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/textchain.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/model/filter.h"
#include "kernel/tooling/crease_check.h"

namespace {

class CreaseCheckTest : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->kind = DOC_DESIGN;
        sec_ = add_section(d_->root, "S", 29000);
    }
    // A rule of pointage 2 with nick gaps of the widths at its start and end (0: none).
    zitem* rule(int line, float x0, float y0, float x1, float y1, int type, float start_gap = 0, float end_gap = 0,
                float bridge_at = 0)
    {
        zitem* it = line_item(line, x0, y0, x1, y1, type);
        it->pointage = 2;
        const float len = item_as_line(it)->seg.length;
        zbridgework w{};
        w.kind = 3;
        w.per_width = 1;
        if (start_gap > 0) {
            w.values[w.value_count] = start_gap / 2;
            w.value_widths[w.value_count++] = start_gap;
        }
        if (end_gap > 0) {
            w.values[w.value_count] = len - end_gap / 2;
            w.value_widths[w.value_count++] = end_gap;
        }
        if (bridge_at > 0) {   // one bridge gap from the start to twice the centre
            w.count = 1;
            w.pos[0] = bridge_at;
            w.widths[0] = 2 * bridge_at;
        }
        if (w.value_count > 0 || w.count > 0)
            bridge_pattern_intern(&w, it);
        zitem* keep = it;
        itemtree_insert_item(d_, &it, sec_);
        return keep;
    }
    zitem* check(uint32_t switches)
    {
        zitemref ref{};
        itemref_init(d_, d_->root, &ref);
        return cutcrease_annotate(d_, nullptr, &ref, switches, 0.0f);
    }
    static std::vector<std::string> texts(const zitem* list)
    {
        std::vector<std::string> out;
        for (const zitem* it = list; it; it = it->link)
            if (it->kind == TPLOTTEXT) {
                char buf[64] = {0};
                int16_t n = 0;
                textblk_get_max(item_as_text(it)->text, buf, static_cast<int>(sizeof buf) - 1, &n);
                out.emplace_back(buf, static_cast<size_t>(n));
            }
        return out;
    }
    static std::vector<int> mark_types(const zitem* list)
    {
        std::vector<int> out;
        for (const zitem* it = list; it; it = it->link)
            if (it->kind == TLINE)
                out.push_back(it->type);
        return out;
    }
    zitemtree* sec_ = nullptr;
};

constexpr uint32_t all_texts = 0x1000 | 0x2000 | 0x4000 | 0x8000;

TEST_F(CreaseCheckTest, NoEndGapNothing)
{
    rule(100, 0, 0, 40, 0, 2);
    rule(200, 0, -10, 0, 10, 1);
    zitem* out = check(0x200 | all_texts);
    EXPECT_EQ(out, nullptr);
    itemlist_free(&out);
}

TEST_F(CreaseCheckTest, OutcomesOfOneEnd)
{
    struct Case {
        float gap;         // cutback the crease has at its start
        float crease_at;   // x of another crease across it (0: none)
        float unit;
        std::vector<int> types;
        std::string text;
    } cases[] = {
        // Needed: half the cut's width (0.3556); the gap 1 is enough: class 3, value 1 - 0.3556.
        {1.0f, 0, 1.0f, {210, 210, 210, 210}, "0.644"},
        // In inches 4 decimals.
        {1.0f, 0, 25.4f, {210, 210, 210, 210}, "0.0254"},
        // Too short a cutback.
        {0.2f, 0, 1.0f, {208, 208, 208, 208}, "!!!"},
        // Another crease across at 1 needs 1 + 0.3556 (its half width) beyond the channel's end.
        {2.0f, 1.0f, 1.0f, {209, 209, 209, 209}, "0.644*"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        d_->unit = c.unit;
        zitem* k = rule(100, 0, 0, 40, 0, 2, c.gap);
        rule(200, 0, -10, 0, 10, 1);
        if (c.crease_at > 0)
            rule(300, c.crease_at, -10, c.crease_at, 10, 2);
        const zgeomline_tag before = item_as_line(k)->seg;
        zitem* out = check(0x200 | all_texts);
        EXPECT_EQ(mark_types(out), c.types) << c.text;
        auto t = texts(out);
        ASSERT_EQ(t.size(), 1u) << c.text;
        EXPECT_EQ(t[0], c.text);
        EXPECT_EQ(item_as_line(k)->seg.start.x, before.start.x) << "the crease stays as it was";
        EXPECT_EQ(item_as_line(k)->seg.end.x, before.end.x);
        itemlist_free(&out);
    }
}

TEST_F(CreaseCheckTest, BothEndsAreTestedAndTextBitsChoose)
{
    rule(100, 0, 0, 40, 0, 2, 1.0f, 0.2f);
    rule(200, 0, -10, 0, 10, 1);
    rule(300, 40, -10, 40, 10, 1);
    zitem* out = check(0x200 | all_texts);
    EXPECT_EQ(mark_types(out), (std::vector<int>{210, 210, 210, 210, 208, 208, 208, 208}));
    EXPECT_EQ(texts(out), (std::vector<std::string>{"0.644", "!!!"}));
    itemlist_free(&out);
    // Only the short end's text, no marks.
    out = check(0x8000);
    EXPECT_EQ(texts(out), (std::vector<std::string>{"!!!"}));
    EXPECT_TRUE(mark_types(out).empty());
    itemlist_free(&out);
}

// A bridge gap from the crease's start to 1.6 (centre 0.8) reaches farther
// than the cut needs (0.3556): the needed cutback becomes 0.8, drawn as an
// annotation; the reference point moves to the crease's start with 0x400 and
// to the bridge's far end with 0x100. A bridge centred beyond the end gap's
// 1.0 makes the cutback too short. Width 0 drops trailing zero decimals.
TEST_F(CreaseCheckTest, ABridgeAtTheEndSetsTheNeededCutback)
{
    struct Case {
        float bridge;
        uint32_t switches;
        std::vector<int> types;
        std::string text;
    } cases[] = {
        {0.8f, 0x200 | 0x1000, {0, 0, 0, 0}, "0.2"},
        {0.8f, 0x1000 | 0x400, {}, "1"},
        {0.8f, 0x1000 | 0x100, {}, "0.6"},
        {0.8f, 0x1000 | 0x400 | 0x100, {}, "0.6"},
        {0.8f, 0x2000 | 0x4000 | 0x8000, {}, ""},   // class 4 takes the text of bit 0x1000
        {1.2f, 0x200 | all_texts, {208, 208, 208, 208}, "!!!"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        rule(100, 0, 0, 40, 0, 2, 1.0f, 0, c.bridge);
        rule(200, 0, -10, 0, 10, 1);
        zitem* out = check(c.switches);
        EXPECT_EQ(mark_types(out), c.types) << c.switches;
        auto t = texts(out);
        if (c.text.empty())
            EXPECT_TRUE(t.empty()) << c.switches;
        else
            EXPECT_EQ(t, std::vector<std::string>{c.text}) << c.switches;
        itemlist_free(&out);
    }
}

// The creases are taken from the filter's window only: a crease outside it
// gets no annotation, though it has an end gap at a cut as the one inside.
TEST_F(CreaseCheckTest, OnlyTheCreasesInTheFiltersWindowAreTested)
{
    rule(100, 0, 0, 40, 0, 2, 1.0f);
    rule(200, 0, -10, 0, 10, 1);
    rule(300, 0, 50, 40, 50, 2, 1.0f);
    rule(400, 0, 40, 0, 60, 1);
    zseldata f{};
    filter_init(&f);
    zcriterion* win = criterion_node_alloc();
    win->key = CK_WINDOW;
    win->v.box = {-5, 45, -15, 15};
    f.windows = win;
    zitemref ref{};
    itemref_init(d_, d_->root, &ref);
    zitem* out = cutcrease_annotate(d_, &f, &ref, 0x200 | all_texts, 0.0f);
    EXPECT_EQ(mark_types(out), (std::vector<int>{210, 210, 210, 210}));
    EXPECT_EQ(texts(out), (std::vector<std::string>{"0.644"}));
    itemlist_free(&out);
    filter_reset(&f);
}

}  // namespace
