// Nick marks: ticks, edge ticks, sized ticks, width texts, symbols and chords
// placed along rules, clipped at a line's ends or drawn once over a joint.

#include "kernel/ruletypes/nick_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/files/ws_io_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/ruletype_test_fixture.h"

namespace {

// The fixture builds horizontal rules with nicks, fills a mark table and compares the items that
// nick_marks_of_line or nick_marks_of_list returns with expected positions. Rules gather in
// lines_, which also serves as the chain where a rule finds its neighbours, so a test that needs a
// rule on its own frees the list first. The table points straight into the storage of entries_, so
// the tests reserve room before adding entries and may then edit an entry in place. The latest
// marks stay in marks_ until the next call of marks_of or TearDown. A second fixture at the end
// reads a symbol from a saved drawing.
class NickMarkTest : public RuleTypeDocTest {
protected:
    void TearDown() override
    {
        // Releasing the table also frees a symbol that a test has put into an entry by hand. The
        // base fixture is torn down last, after the items the test made.
        nickmark_table_release(&table_);
        itemlist_free(&marks_);
        itemlist_free(&lines_);
        RuleTypeDocTest::TearDown();
    }
    // A straight line with nicks (centre, width) appended to the chain.
    zitem* line(float x0, float x1, std::vector<std::pair<float, float>> nicks, int type = 1, int flip = 0)
    {
        // The item belongs to lines_; callers get a borrowed pointer that dies with the list.
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = static_cast<int16_t>(type);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, 0.0f};
        s.end = {x1, 0.0f};
        s.radius = -1.0f;
        // The length comes out negative when x1 lies left of x0, so a test with a backward rule
        // sets it again.
        s.length = x1 - x0;
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        w.kind = 3;
        w.flip = static_cast<int16_t>(flip);
        // Each nick brings its own width in value_widths, at the same index as its centre in
        // values.
        w.per_width = 1;
        for (auto& n : nicks) {
            w.values[w.value_count] = n.first;
            w.value_widths[w.value_count++] = n.second;
        }
        w.width2 = nicks.empty() ? 0.0f : nicks[0].second;
        bridge_pattern_intern(&w, it);
        // Appending at the tail keeps the order of creation, so a rule made later is the successor
        // across the joint.
        zitem** tail = &lines_;
        while (*tail)
            tail = &(*tail)->link;
        *tail = it;
        return it;
    }
    znickmarkentry& entry(float width, int kind, float from = -1.0f, float to = 1.0f)
    {
        znickmarkentry e{};
        e.width = width;
        e.kind = kind;
        e.tick_from = from;
        e.tick_to = to;
        e.text_size = 2.0f;
        entries_.push_back(e);
        // A push_back may move the storage, so the count and the pointer are renewed after each
        // one. The returned reference holds only until the vector grows past its reserve. Entries
        // are added by ascending width, as the table requires.
        table_.count = static_cast<int32_t>(entries_.size());
        table_.entries = entries_.data();
        return entries_.back();
    }
    zitem* marks_of(const zitem* l, const ztransform_tag* t = nullptr, bool mirror = false)
    {
        // The marks of the previous call are freed here, so pointers taken from them must not be
        // used after a second call.
        itemlist_free(&marks_);
        marks_ = nick_marks_of_line(doc(), nullptr, lines_, l, &table_, t, mirror);
        return marks_;
    }
    // Ticks as (x of start, y of start, y of end), in list order.
    static std::vector<std::vector<float>> ticks(const zitem* list)
    {
        std::vector<std::vector<float>> out;
        // Texts are passed over, while the type and pointage of each line item are checked on the
        // way. The end's x is left out because a tick stands square to these horizontal rules.
        for (const zitem* it = list; it; it = it->link) {
            if (it->kind != TLINE)
                continue;
            const zgeomline_tag& s = item_as_line(it)->seg;
            EXPECT_EQ(it->type, NICKMARK_RULE_TYPE);
            EXPECT_EQ(it->pointage, 0);
            out.push_back({s.start.x, s.start.y, s.end.y});
        }
        return out;
    }
    static int texts(const zitem* list)
    {
        int n = 0;
        for (const zitem* it = list; it; it = it->link)
            n += it->kind == TPLOTTEXT ? 1 : 0;
        return n;
    }
    static void expect_ticks(const zitem* list, std::vector<std::vector<float>> want)
    {
        // The size assertion leaves just this helper when it fails; the calling test runs on.
        auto got = ticks(list);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[i][k], want[i][k], 0.001) << "tick " << i << " value " << k;
        }
    }

    std::vector<znickmarkentry> entries_ = std::vector<znickmarkentry>();
    znickmarktable table_{};
    zitem* lines_ = nullptr;
    zitem* marks_ = nullptr;
};

TEST_F(NickMarkTest, TicksAndEdgeTicksAtEachNick)
{
    entries_.reserve(4);
    zitem* l = line(0, 100, {{20, 0.5f}, {60, 0.5f}});
    entry(1.0f, NICKMARK_TICK);
    expect_ticks(marks_of(l), {{20, -1, 1}, {60, -1, 1}});
    // The edit reaches the table at once, since it points at this entry. Each nick now gives two
    // ticks half its width from the centre, the far edge first: 20 + 0.25, then 20 - 0.25.
    entries_[0].kind = NICKMARK_EDGE_TICKS;
    expect_ticks(marks_of(l), {{20.25f, -1, 1}, {19.75f, -1, 1}, {60.25f, -1, 1}, {59.75f, -1, 1}});
}

TEST_F(NickMarkTest, WidestNickTakesTheLastEntry)
{
    entries_.reserve(4);
    // The nick is wider than both entries (0.5 and 1.0), so the last one serves it, with edge
    // ticks at 50 + 1 and 50 - 1.
    zitem* l = line(0, 100, {{50, 2.0f}});
    entry(0.5f, NICKMARK_TICK);
    entry(1.0f, NICKMARK_EDGE_TICKS);
    expect_ticks(marks_of(l), {{51, -1, 1}, {49, -1, 1}});
}

TEST_F(NickMarkTest, NickOverTheStartIsClippedOrLeftOnCreases)
{
    entries_.reserve(4);
    entry(1.0f, NICKMARK_TICK);
    // The nick spans -0.4 to 0.6 and so reaches over the start of the rule. On crease type 2 it
    // gets no mark.
    zitem* crease = line(0, 100, {{0.1f, 1.0f}}, 2);
    EXPECT_EQ(marks_of(crease), nullptr);
    // The crease must leave the chain, or the cut would have a neighbour.
    itemlist_free(&lines_);
    zitem* cut = line(0, 100, {{0.1f, 1.0f}}, 1);
    // On a cut the span is clipped to 0 .. 0.6 and the tick stands at its middle, 0.3.
    expect_ticks(marks_of(cut), {{0.3f, -1, 1}});
}

TEST_F(NickMarkTest, NickOverAJointIsDrawnOnceOnTheLineHoldingItsCentre)
{
    entries_.reserve(4);
    entry(1.0f, NICKMARK_TICK);
    // Both rules carry the same nick: 100.2 along the first is 0.2 along the second. Its centre
    // lies past the end of the first, so the second draws it.
    zitem* a = line(0, 100, {{50, 0.5f}, {100.2f, 1.0f}});
    zitem* b = line(100, 200, {{0.2f, 1.0f}, {50, 0.5f}});
    EXPECT_EQ(nick_continues_on_neighbour(nullptr, lines_, 1.0f, 2, a), 2);
    EXPECT_EQ(nick_continues_on_neighbour(nullptr, lines_, 1.0f, 1, b), 1);
    // The list call bypasses marks_of; marks_ is still null here, so nothing is lost by the
    // assignment.
    marks_ = nick_marks_of_list(doc(), lines_, &table_, nullptr, false);
    expect_ticks(marks_, {{50, -1, 1}, {100.2f, -1, 1}, {150, -1, 1}});
}

// A nick centred right on the joint lies on both lines within the tolerance:
// it is still drawn once, by the line after the joint.
TEST_F(NickMarkTest, NickCentredOnAJointIsDrawnOnce)
{
    entries_.reserve(4);
    entry(1.0f, NICKMARK_TICK);
    // Position 50 on the first rule and 0 on the second are the same point, so either could claim
    // the centre. The answers 2 and 1 must agree on one owner, or the tick would appear twice or
    // not at all.
    zitem* a = line(0, 50, {{50, 1.0f}});
    zitem* b = line(50, 100, {{0, 1.0f}});
    EXPECT_EQ(nick_continues_on_neighbour(nullptr, lines_, 1.0f, 2, a), 2);
    EXPECT_EQ(nick_continues_on_neighbour(nullptr, lines_, 1.0f, 1, b), 1);
    marks_ = nick_marks_of_list(doc(), lines_, &table_, nullptr, false);
    expect_ticks(marks_, {{50, -1, 1}});
}

TEST_F(NickMarkTest, WidthTextOnlyWhereThereIsRoom)
{
    entries_.reserve(4);
    entry(1.0f, NICKMARK_TICK_TEXT, 0.0f, 1.0f);
    // The nick at 23 is 3 away from the one at 20, too near for a text wider than 3. It keeps its
    // tick, giving three ticks but two texts.
    zitem* l = line(0, 100, {{20, 0.5f}, {23, 0.5f}, {60, 0.5f}});
    zitem* m = marks_of(l);
    EXPECT_EQ(ticks(m).size(), 3u);
    ASSERT_EQ(texts(m), 2);
    const zplottext* t = nullptr;
    for (const zitem* it = m; it; it = it->link) {
        if (it->kind == TPLOTTEXT) {
            t = item_as_text(it);
            break;
        }
    }
    // The case rests on this width: a text of 3 or less might fit beside the nick at 20.
    ASSERT_GT(t->width, 3.0f);
    EXPECT_NEAR(t->pos.x, 20, 0.001);
    // The text sits 0.2 of its size back from the tick's end: 1 - 0.2 x 2 = 0.6.
    EXPECT_NEAR(t->pos.y, 1.0f - 0.2f * 2.0f, 0.001);
    EXPECT_EQ(t->just, 7);
}

TEST_F(NickMarkTest, ScaleSideAndMirrorTurnTheMark)
{
    entries_.reserve(4);
    entry(1.0f, NICKMARK_TICK, 0.0f, 1.0f);
    zitem* l = line(0, 200, {{40, 1.0f}});
    // The scale of 2 stretches the table's sizes, so the tick grows from 0 .. 1 to 0 .. 2, while
    // the nick stays at 40 along the rule.
    ztransform_tag twice{0, 0, 2, 0, 0, 2};
    expect_ticks(marks_of(l, &twice), {{40, 0, 2}});
    itemlist_free(&lines_);
    // The flip in the nick pattern moves the tick to the other side of the rule, 0 .. -1.
    zitem* flipped = line(0, 200, {{40, 1.0f}}, 1, 1);
    expect_ticks(marks_of(flipped), {{40, 0, -1}});
    // Mirroring turns only the direction along the rule: the tick stays.
    itemlist_free(&lines_);
    zitem* plain = line(0, 200, {{40, 1.0f}});
    expect_ticks(marks_of(plain, nullptr, true), {{40, 0, 1}});
}

TEST_F(NickMarkTest, SizedTicksAndChords)
{
    entries_.reserve(4);
    znickmarkentry& e = entry(1.0f, NICKMARK_SIZED_TICK);
    // The computed length is 2 x 0.5 + 1 = 2, which the tick from -1 to 1 has.
    e.length_a = 2.0f;
    e.length_b = 1.0f;
    zitem* l = line(0, 100, {{30, 0.5f}});
    expect_ticks(marks_of(l), {{30, -1, 1}});
    // The chord runs along the rule from one edge of the nick to the other, 30 - 0.25 to 30 +
    // 0.25.
    entries_[0].kind = NICKMARK_CHORD;
    zitem* m = marks_of(l);
    ASSERT_NE(m, nullptr);
    const zgeomline_tag& s = item_as_line(m)->seg;
    EXPECT_NEAR(s.start.x, 29.75, 0.001);
    EXPECT_NEAR(s.end.x, 30.25, 0.001);
    EXPECT_NEAR(s.start.y, 0, 0.001);
    EXPECT_EQ(m->link, nullptr);

    // A chord over a nick that reaches over an end covers the clipped span
    // only (0 .. 0.6 and 99.4 .. 100 for nicks of width 1 centred 0.1 from
    // the ends): it never leaves the rule.
    for (const auto& c : {std::vector<float>{0.1f, 0.0f, 0.6f}, std::vector<float>{99.9f, 99.4f, 100.0f}}) {
        itemlist_free(&lines_);
        zitem* over = line(0, 100, {{c[0], 1.0f}});
        zitem* chord = marks_of(over);
        ASSERT_NE(chord, nullptr) << c[0];
        const zgeomline_tag& cs = item_as_line(chord)->seg;
        EXPECT_NEAR(cs.start.x, c[1], 0.001) << c[0];
        EXPECT_NEAR(cs.end.x, c[2], 0.001) << c[0];
    }
}

TEST_F(NickMarkTest, SymbolThatCannotBeReadBecomesATick)
{
    entries_.reserve(4);
    znickmarkentry& e = entry(1.0f, NICKMARK_SYMBOL);
    // Setting the name succeeds even though no such file exists; the missing file shows when the
    // marks are made, and the nick falls back to a plain tick.
    EXPECT_TRUE(nickmark_symbol_file_set(&e, "NO_SUCH_SYMBOL.KVD"));
    zitem* l = line(0, 100, {{30, 0.5f}});
    expect_ticks(marks_of(l), {{30, -1, 1}});
    // 300 characters do not fit the 260 of the entry, so the name is refused and left empty
    // instead of being cut short.
    std::string long_name(300, 'A');
    EXPECT_FALSE(nickmark_symbol_file_set(&entries_[0], long_name.c_str()));
    EXPECT_EQ(entries_[0].symbol_file[0], '\0');
    // Clearing the flag puts the entry back to its unread state, so this call meets the empty
    // name.
    entries_[0].symbol_loaded = 0;
    expect_ticks(marks_of(l), {{30, -1, 1}});
}

// A symbol already read into its entry: placed at each nick with room for
// its width, a plain tick where the previous nick is nearer than that.
TEST_F(NickMarkTest, SymbolPlacedWhereThereIsRoom)
{
    entries_.reserve(4);
    znickmarkentry& e = entry(1.0f, NICKMARK_SYMBOL);
    zitem* bar = nullptr;
    item_new(&bar, TLINE);
    // The helper ticks() checks the rule type of each line item, and the placed bar must pass that
    // check too.
    bar->type = NICKMARK_RULE_TYPE;
    zgeomline_tag& b = item_as_line(bar)->seg;
    b.start = {-2.0f, 1.5f};
    b.end = {2.0f, 1.5f};
    b.radius = -1.0f;
    b.length = 4.0f;
    // The entry takes over the bar, and TearDown frees it through the table. With symbol_loaded
    // set, no file name is needed.
    e.symbol = bar;
    e.symbol_loaded = 1;
    // The bar is 4 wide and centred on its origin, so at 20 it starts at 18 and at 60 it starts at
    // 58. The nick at 23 is just 3 from the one before and gets a tick.
    zitem* l = line(0, 100, {{20, 0.5f}, {23, 0.5f}, {60, 0.5f}});
    auto got = ticks(marks_of(l));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0][0], 18, 0.001);   // the symbol's bar at 20
    EXPECT_NEAR(got[0][1], 1.5, 0.001);
    EXPECT_NEAR(got[1][0], 23, 0.001);   // a tick at 23
    EXPECT_NEAR(got[1][1], -1, 0.001);
    EXPECT_NEAR(got[2][0], 58, 0.001);   // the bar again at 60
}

// On a rule running right to left the width text is turned to read upright.
TEST_F(NickMarkTest, WidthTextReadsUprightOnABackwardRule)
{
    entries_.reserve(4);
    entry(1.0f, NICKMARK_TICK_TEXT, 0.0f, 1.0f);
    zitem* l = line(100, 0, {{30, 0.5f}});
    // The helper line() stored 0 - 100 as the length; the nick's place along the rule needs the
    // positive value.
    item_as_line(l)->seg.length = 100.0f;
    zitem* m = marks_of(l);
    ASSERT_EQ(texts(m), 1);
    for (const zitem* it = m; it; it = it->link) {
        if (it->kind != TPLOTTEXT)
            continue;
        const zplottext* t = item_as_text(it);
        EXPECT_EQ(t->just, 1);
        // The remainder makes a whole turn count as zero, so an angle of 2 pi passes as upright
        // too.
        EXPECT_NEAR(std::remainder(t->angle, 2.0 * M_PI), 0.0, 1e-5);
        // The nick is 30 from the start at x = 100, hence at x = 70. Left of a rule running
        // backward is negative y, so the text's 0.6 becomes -0.6.
        EXPECT_NEAR(t->pos.x, 70, 0.001);
        EXPECT_NEAR(t->pos.y, -(1.0f - 0.4f), 0.001);
    }
}

}  // namespace

namespace {

// A symbol saved as a drawing of its own is read from its file on first use.
class NickSymbolFileTest : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }
};

TEST_F(NickSymbolFileTest, SymbolIsReadFromItsFile)
{
    // The symbol: a bar 4 long, 1.5 to the left of the rule.
    const zcoord_tag a{-2.0f, 1.5f}, b{2.0f, 1.5f};
    zitem* bar = item_new_line_typed(&a, &b, 1, 2);
    bar->line = 100;
    // The bar goes into the document because the save writes the symbol file from there.
    itemtree_insert_item(doc_, &bar, doc_->root);
    ASSERT_EQ(run("SAVe 'NICKSYM.KVD' KEEp"), "      ");

    std::vector<znickmarkentry> entries(1);
    // The zeroed entry has no symbol and a clear symbol_loaded, which makes the first nick read
    // the file.
    entries[0] = znickmarkentry{};
    entries[0].width = 1.0f;
    entries[0].kind = NICKMARK_SYMBOL;
    entries[0].tick_from = -1.0f;
    entries[0].tick_to = 1.0f;
    ASSERT_TRUE(nickmark_symbol_file_set(&entries[0], "NICKSYM.KVD"));
    znickmarktable table{1, entries.data()};

    const zcoord_tag s{0, 0}, e{100, 0};
    zitem* rule = item_new_line_typed(&s, &e, 1, 2);
    zbridgework w{};
    w.kind = 3;
    w.per_width = 1;
    w.values[0] = 40.0f;
    w.value_widths[0] = 0.5f;
    w.value_count = 1;
    w.width2 = 0.5f;
    bridge_pattern_intern(&w, rule);
    // The rule is its own chain and has no neighbour, so no joint comes into play.
    zitem* marks = nick_marks_of_line(doc_, nullptr, rule, rule, &table, nullptr, false);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->kind, TLINE);
    EXPECT_NEAR(item_as_line(marks)->seg.start.x, 38.0f, 0.001);   // the bar centred on the nick at 40
    EXPECT_NEAR(item_as_line(marks)->seg.start.y, 1.5f, 0.001);
    EXPECT_NEAR(item_as_line(marks)->seg.end.x, 42.0f, 0.001);
    EXPECT_EQ(marks->link, nullptr);
    EXPECT_TRUE(entries[0].symbol_loaded);
    // The marks and the rule belong to the test, while the symbol read from the file belongs to
    // the entry and goes with the table.
    itemlist_free(&marks);
    itemlist_free(&rule);
    nickmark_table_release(&table);
}

}  // namespace
