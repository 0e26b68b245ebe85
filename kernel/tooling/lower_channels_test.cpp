// Gap measure of the lower board channels: the most frequent distance
// between two contours, the histogram's merging and its fixed capacity.

#include "kernel/tooling/lower_channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/tooling/tool_class.h"

namespace {

zitem* chain_of(std::vector<std::vector<float>> segs)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    for (auto& v : segs) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = 1;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {v[0], v[1]};
        s.end = {v[2], v[3]};
        s.radius = -1.0f;
        s.length = std::hypot(v[2] - v[0], v[3] - v[1]);
        *tail = it;
        tail = &it->link;
    }
    return head;
}

TEST(DistHistogram, MergesCloseValuesKeepsOrderAndCapacity)
{
    float values[DIST_HISTOGRAM_MAX];
    int16_t counts[DIST_HISTOGRAM_MAX];
    int n = 0;
    for (float d : {2.0f, 1.0f, 2.004f, 3.0f, 9.0f})
        dist_histogram_add(d, true, values, counts, &n);
    ASSERT_EQ(n, 3);   // 9 is beyond the far limit
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_FLOAT_EQ(values[1], 2.0f);
    EXPECT_EQ(counts[1], 2);
    EXPECT_FLOAT_EQ(values[2], 3.0f);
    n = 0;
    for (int i = 0; i < DIST_HISTOGRAM_MAX; ++i)
        dist_histogram_add(static_cast<float>(i), false, values, counts, &n);
    dist_histogram_add(10.4f, false, values, counts, &n);
    ASSERT_EQ(n, DIST_HISTOGRAM_MAX);
    EXPECT_EQ(counts[10], 2);   // a full histogram counts a new value to its nearest slot
}

TEST(ChainGapWidth, MostFrequentDistanceAndUsability)
{
    // A block's side 1.5 above the board edge, its ends turning away.
    zitem* edge = chain_of({{0, 0, 100, 0}});
    zitem* block = chain_of({{10, 1.5f, 40, 1.5f}, {40, 1.5f, 40, 20}, {40, 20, 10, 20}, {10, 20, 10, 1.5f}});
    float w = 0.0f;
    EXPECT_FALSE(chain_gap_width(block, edge, false, &w));   // the far side is 20 away
    EXPECT_TRUE(chain_gap_width(block, edge, true, &w));
    EXPECT_NEAR(w, 1.5f, 0.005f);
    zitem* far_block = chain_of({{10, 9, 40, 9}});
    EXPECT_FALSE(chain_gap_width(far_block, edge, true, &w));
    itemlist_free(&edge);
    itemlist_free(&block);
    itemlist_free(&far_block);
}

TEST(ChainMarkAlong, StraightRunsTakeTheCodeAndArcsAreSplit)
{
    // Edge: a straight part and an arc; the block runs along both for a stretch.
    zitem* edge = chain_of({{0, 0, 100, 0}, {0, 50, 100, 50}});
    zitem* block = chain_of({{20, 1, 40, 1}, {200, 200, 210, 200}});
    chain_mark_along(block, edge, 1.5f, 215);
    EXPECT_EQ(edge->type, 215);
    EXPECT_EQ(edge->link->type, 1);
    itemlist_free(&edge);
    itemlist_free(&block);

    zitem* arc = nullptr;
    item_new(&arc, TLINE);
    arc->type = 175;
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.centre = {0, 0};
    s.radius = 10.0f;
    s.start = {10, 0};
    s.end = {-10, 0};
    s.sweep = static_cast<float>(M_PI);
    s.length = static_cast<float>(10 * M_PI);
    // A short chord near the top of the arc, within 1 of it.
    zitem* near = chain_of({{3, 9.6f, -3, 9.6f}});
    chain_mark_along(near, arc, 1.0f, 215);
    std::vector<int> types;
    for (zitem* it = arc; it; it = it->link)
        types.push_back(it->type);
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0], 175);
    EXPECT_EQ(types[1], 215);
    EXPECT_EQ(types[2], 175);
    const zgeomline_tag& m = item_as_line(arc->link)->seg;
    EXPECT_NEAR(m.start.x, 10 * std::cos(std::atan2(9.6, 3.0)), 0.01);
    EXPECT_NEAR(m.end.x, -10 * std::cos(std::atan2(9.6, 3.0)), 0.01);
    itemlist_free(&arc);
    itemlist_free(&near);
}

// A run of five edge items along y = 0 (x 0..50) against a block run with
// tolerance 2: the run's middle (25,0) must lie within 4 of the block run,
// and again of the block run with a quarter of its length, at most 6, cut
// from each end. A block run 1 above the whole edge passes both; one that
// starts 3.5 above the middle and runs 15 to the right passes only the
// first test (its shortened part starts 3.75 further right: 5.13 away).
TEST(ChainMarkNearRuns, AMiddleNearTheShortenedRunTakesTheCode)
{
    const struct {
        std::vector<float> block;
        bool marked;
    } cases[] = {{{0, 1, 50, 1}, true}, {{25, 3.5f, 40, 3.5f}, false}};
    for (const auto& c : cases) {
        zitem* edge = chain_of({{0, 0, 10, 0}, {10, 0, 20, 0}, {20, 0, 30, 0}, {30, 0, 40, 0}, {40, 0, 50, 0}});
        for (zitem* it = edge; it; it = it->link)
            it->type = 175;
        zitem* block = chain_of({c.block});
        block->type = 184;
        chain_mark_near_runs(block, &edge, 2.0f, 215);
        float length = 0.0f;
        for (zitem* it = edge; it; it = it->link) {
            EXPECT_EQ(it->type, c.marked ? 215 : 175) << c.block[0];
            length += item_as_line(it)->seg.length;
        }
        EXPECT_NEAR(length, 50.0f, 0.01f);
        itemlist_free(&edge);
        itemlist_free(&block);
    }
}

TEST(ContourTake, LongestAndAllOfAType)
{
    zcontour* list = nullptr;
    float lengths[] = {10, 30, 20, 40};
    int16_t types[] = {175, 175, 184, 184};
    for (int i = 0; i < 4; ++i) {
        zcontour* c = contour_new();
        c->type = types[i];
        c->items = chain_of({{0, 0, lengths[i], 0}});
        contourlist_append(c, &list);
    }
    zcontour* edge = contourlist_take_longest(175, &list);
    ASSERT_NE(edge, nullptr);
    EXPECT_NEAR(item_as_line(edge->items)->seg.length, 30, 1e-4);
    zcontour* blocks = contourlist_take_type(184, &list);
    ASSERT_EQ(contourlist_count(blocks), 2);
    EXPECT_NEAR(item_as_line(blocks->items)->seg.length, 20, 1e-4);
    ASSERT_EQ(contourlist_count(list), 1);
    EXPECT_EQ(list->type, 175);
    EXPECT_EQ(contourlist_take_longest(179, &list), nullptr);
    contourlist_free(&list);
    contourlist_free(&blocks);
    contourlist_free(&edge);
}

std::vector<int> types_of(const zitem* chain)
{
    std::vector<int> out;
    for (const zitem* it = chain; it; it = it->link)
        out.push_back(it->type);
    return out;
}

TEST(ChainRotate, ToLongestRunAndPastMarks)
{
    // A closed square: 10 (175), 10 (215), 10 (175), 5 + 5 (175 after 175).
    zitem* sq = chain_of({{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 5}, {0, 5, 0, 0}});
    int codes[] = {175, 215, 175, 175, 175};
    int i = 0;
    for (zitem* it = sq; it; it = it->link)
        it->type = static_cast<int16_t>(codes[i++]);
    item_as_line(sq)->seg.end.x = 10;
    chain_rotate_to_longest_run(175, &sq);
    EXPECT_EQ(types_of(sq), (std::vector<int>{175, 175, 175, 175, 215}));
    EXPECT_NEAR(item_as_line(sq)->seg.start.x, 10, 1e-4);   // the item after the 215 piece
    zitem* open = chain_of({{0, 0, 10, 0}, {10, 0, 30, 0}});
    open->link->type = 215;
    chain_rotate_to_longest_run(1, &open);
    EXPECT_EQ(types_of(open), (std::vector<int>{1, 215}));

    zcontour* c = contour_new();
    c->items = open;
    c->items->type = 215;
    c->items->link->type = 1;
    contours_rotate_past_mark(215, c);
    EXPECT_EQ(types_of(c->items), (std::vector<int>{1, 215}));
    contourlist_free(&c);
    itemlist_free(&sq);
}

TEST(ChainLeads, InsertedAtEachTransition)
{
    // An open chain: uncoded 0..20, coded 20..40, uncoded 40..60, all on y = 0.
    zitem* ch = chain_of({{0, 0, 20, 0}, {20, 0, 40, 0}, {40, 0, 60, 0}});
    ch->link->type = 215;
    chain_mark_transitions_lead(2.0f, &ch, 215);
    std::vector<std::vector<float>> want = {{0, 20}, {20, 22}, {22, 38}, {38, 40}, {40, 60}};
    std::vector<int> types = {1, 1, 215, 1, 1};
    int k = 0;
    for (zitem* it = ch; it; it = it->link, ++k) {
        ASSERT_LT(k, 5);
        EXPECT_NEAR(item_as_line(it)->seg.start.x, want[k][0], 1e-3) << k;
        EXPECT_NEAR(item_as_line(it)->seg.end.x, want[k][1], 1e-3) << k;
        EXPECT_EQ(it->type, types[k]) << k;
    }
    EXPECT_EQ(k, 5);
    itemlist_free(&ch);
}

TEST(BoardEdgeMarkRest, OnlyTheLowestRunStays)
{
    // A closed board edge: bottom (175, 215, 175), right side 216, top 175, left side 216.
    zitem* edge = chain_of({{0, 0, 40, 0}, {40, 0, 60, 0}, {60, 0, 100, 0}, {100, 0, 100, 50},
                            {100, 50, 0, 50}, {0, 50, 0, 0}});
    int types[] = {175, 215, 175, 216, 175, 216};
    int i = 0;
    for (zitem* it = edge; it; it = it->link)
        it->type = static_cast<int16_t>(types[i++]);
    board_edge_mark_rest(edge);
    EXPECT_EQ(types_of(edge), (std::vector<int>{175, 215, 175, 216, 216, 216}));
    // The same edge starting inside its lowest run: the run wraps round the chain's end.
    zitem* turned = chain_of({{60, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0},
                              {0, 0, 40, 0}, {40, 0, 60, 0}});
    int turned_types[] = {175, 216, 175, 216, 175, 215};
    i = 0;
    for (zitem* it = turned; it; it = it->link)
        it->type = static_cast<int16_t>(turned_types[i++]);
    board_edge_mark_rest(turned);
    EXPECT_EQ(types_of(turned), (std::vector<int>{175, 216, 216, 216, 175, 215}));
    itemlist_free(&turned);
    // Without any mark the edge stays as it is.
    for (zitem* it = edge; it; it = it->link)
        it->type = 175;
    board_edge_mark_rest(edge);
    EXPECT_EQ(types_of(edge), (std::vector<int>(6, 175)));
    itemlist_free(&edge);
}


// Output options with one tool class cutting type 179 (subtype 3) of the width.
struct ChannelTool {
    ztoolclass tool{};
    zoutoptions options{};
    explicit ChannelTool(float width)
    {
        filter_init(&tool.filter);
        filter_set_value(CK_TYPE, 179, &tool.filter);
        filter_set_value(CK_SUBTYPE, 3, &tool.filter);
        tool.width = width;
        options.tool_classes = &tool;
    }
    ~ChannelTool() { filter_reset(&tool.filter); }
};

zcontour* contour_of(int16_t type, std::vector<std::vector<float>> segs)
{
    zcontour* c = contour_new();
    c->items = chain_of(std::move(segs));
    for (zitem* it = c->items; it; it = it->link)
        it->type = type;
    return c;
}

// A board edge 200 by 100 (counter-clockwise) and a block whose bottom lies
// the gap above the edge's bottom.
zcontour* board_with_block(float gap, float block_type = 184)
{
    zcontour* list = nullptr;
    contourlist_append(contour_of(175, {{0, 0, 200, 0}, {200, 0, 200, 100}, {200, 100, 0, 100}, {0, 100, 0, 0}}),
                       &list);
    contourlist_append(contour_of(static_cast<int16_t>(block_type),
                                  {{50, gap, 100, gap}, {100, gap, 100, 30}, {100, 30, 50, 30}, {50, 30, 50, gap}}),
                       &list);
    return list;
}

std::vector<zcontour*> contours_of_type(zcontour* list, int16_t type)
{
    std::vector<zcontour*> out;
    for (zcontour* c = list; c; c = c->next)
        if (c->items && c->type == type)
            out.push_back(c);
    return out;
}

TEST(ToolClassForWidth, MatchesTypeFilterAndWidth)
{
    ChannelTool tool(1.5f);
    ztoolclass other{};
    filter_init(&other.filter);
    filter_set_value(CK_TYPE, 179, &other.filter);
    filter_add_value(CK_TYPE, 181, &other.filter);   // not 179 alone
    other.width = 1.5f;
    other.next = &tool.tool;
    zoutoptions options{&other};
    EXPECT_EQ(tool_class_for_width(nullptr, &options, 1.505f), 3);
    EXPECT_EQ(tool_class_for_width(nullptr, &options, 1.52f), -1);
    EXPECT_EQ(tool_class_for_width(nullptr, nullptr, 1.5f), -1);
    // A width that is no number (a damaged options record) or far out of
    // range matches no measured width; the class after it still does.
    for (float bad : {std::nanf(""), 4e9f, -4e9f}) {
        other.width = bad;
        filter_reset(&other.filter);
        filter_init(&other.filter);
        filter_set_value(CK_TYPE, 179, &other.filter);
        filter_set_value(CK_SUBTYPE, 7, &other.filter);
        EXPECT_EQ(tool_class_for_width(nullptr, &options, 1.5f), 3) << bad;
        EXPECT_EQ(tool_class_for_width(nullptr, &options, 2.5f), -1) << bad;
    }
    other.width = 1.5f;
    filter_reset(&other.filter);
    filter_init(&other.filter);
    filter_set_value(CK_TYPE, 179, &other.filter);
    filter_add_value(CK_TYPE, 181, &other.filter);
    filter_reset(&tool.tool.filter);
    filter_init(&tool.tool.filter);
    filter_set_value(CK_GENTYPE, 179, &tool.tool.filter);
    EXPECT_EQ(tool_class_for_width(nullptr, &options, 1.5f), 0);   // no subtype criterion
    filter_reset(&other.filter);
}

TEST(LowerBoardChannels, ChannelAlongTheEdgeRunOfABlock)
{
    contour_test::state_scope st;
    ChannelTool tool(1.5f);
    zcontour* list = board_with_block(1.5f);
    lower_board_channels(nullptr, &tool.options, &list);
    auto channels = contours_of_type(list, 179);
    ASSERT_EQ(channels.size(), 1u);
    // Offset 0.75 inside the edge's bottom run, lengthened by 0.35 * 1.5 at both ends.
    float xmin = 1e9f, xmax = -1e9f;
    for (zitem* it = channels[0]->items; it; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_NEAR(s.start.y, 0.75f, 1e-3);
        EXPECT_NEAR(s.end.y, 0.75f, 1e-3);
        EXPECT_EQ(it->subtype, 3);
        EXPECT_EQ(it->pointage, 0);
        xmin = std::fmin(xmin, std::fmin(s.start.x, s.end.x));
        xmax = std::fmax(xmax, std::fmax(s.start.x, s.end.x));
    }
    EXPECT_NEAR(xmin, -0.525f, 1e-3);
    EXPECT_NEAR(xmax, 200.525f, 1e-3);
    // The edge keeps the contact as 215 and starts at its longest 175 item;
    // the block's side along the edge is 215 too.
    auto edges = contours_of_type(list, 175);
    ASSERT_EQ(edges.size(), 1u);
    bool edge_marked = false;
    for (zitem* it = edges[0]->items; it; it = it->link)
        edge_marked |= it->type == 215;
    EXPECT_TRUE(edge_marked);
    auto blocks = contours_of_type(list, 184);
    ASSERT_EQ(blocks.size(), 1u);
    for (zitem* it = blocks[0]->items; it; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (s.start.y < 2.0f && s.end.y < 2.0f && s.length > 1.0f) {
            EXPECT_EQ(it->type, 215);
        }
    }
    EXPECT_NE(blocks[0]->items->type, 215);
    contourlist_free(&list);
}

// The gap is measured from the block's points to the edge: a block 50 long
// on a 1000 long edge item lies more than 8 from every point taken along the
// edge (its ends, quarters and middle), yet its channel is cut.
TEST(LowerBoardChannels, AShortBlockOnALongEdgeGetsItsChannel)
{
    contour_test::state_scope st;
    ChannelTool tool(1.5f);
    zcontour* list = nullptr;
    contourlist_append(contour_of(175, {{0, 0, 1000, 0}, {1000, 0, 1000, 100}, {1000, 100, 0, 100}, {0, 100, 0, 0}}),
                       &list);
    contourlist_append(contour_of(184, {{400, 1.5f, 450, 1.5f}, {450, 1.5f, 450, 30}, {450, 30, 400, 30}, {400, 30, 400, 1.5f}}),
                       &list);
    lower_board_channels(nullptr, &tool.options, &list);
    auto channels = contours_of_type(list, 179);
    ASSERT_EQ(channels.size(), 1u);
    for (zitem* it = channels[0]->items; it; it = it->link) {
        EXPECT_NEAR(item_as_line(it)->seg.start.y, 0.75f, 1e-3);
        EXPECT_NEAR(item_as_line(it)->seg.end.y, 0.75f, 1e-3);
    }
    contourlist_free(&list);
}

TEST(LowerBoardChannels, NoChannelWithoutToolOrWhenFar)
{
    contour_test::state_scope st;
    struct Case {
        float gap;
        float tool_width;
    } cases[] = {{1.5f, 2.0f}, {9.0f, 9.0f}};
    for (const Case& k : cases) {
        ChannelTool tool(k.tool_width);
        zcontour* list = board_with_block(k.gap);
        lower_board_channels(nullptr, &tool.options, &list);
        EXPECT_TRUE(contours_of_type(list, 179).empty()) << k.gap;
        EXPECT_EQ(contourlist_count(list), 2) << k.gap;
        for (zcontour* c = list; c; c = c->next)
            for (zitem* it = c->items; it; it = it->link)
                EXPECT_NE(it->type, 215) << k.gap;
        contourlist_free(&list);
    }
}

TEST(LowerBoardChannels, HoleWithAVeryShortSharedRunDropsTheBlock)
{
    contour_test::state_scope st;
    ChannelTool tool(1.5f);
    zcontour* list = nullptr;
    // A 10 by 10 block whose top right corner is cut by a chamfer 0.57 long;
    // a hole, turned 45 degrees, has one side 1.5 beyond the chamfer only.
    contourlist_append(contour_of(184, {{50, 20, 60, 20}, {60, 20, 60, 29.6f}, {60, 29.6f, 59.6f, 30},
                                        {59.6f, 30, 50, 30}, {50, 30, 50, 20}}),
                       &list);
    const float r = 1.5f / std::sqrt(2.0f), h = 3.0f / std::sqrt(2.0f), side = 6.0f / std::sqrt(2.0f);
    const float mx = 59.8f + r, my = 29.8f + r;
    zcoord_tag a{mx + h, my - h}, b{mx - h, my + h}, c{b.x + side, b.y + side}, d{a.x + side, a.y + side};
    contourlist_append(contour_of(176, {{b.x, b.y, a.x, a.y}, {a.x, a.y, d.x, d.y}, {d.x, d.y, c.x, c.y},
                                        {c.x, c.y, b.x, b.y}}),
                       &list);
    lower_board_channels(nullptr, &tool.options, &list);
    EXPECT_TRUE(contours_of_type(list, 184).empty());
    EXPECT_EQ(contours_of_type(list, 176).size(), 1u);   // no block matched: the hole stays a hole
    EXPECT_TRUE(contours_of_type(list, 179).empty());
    contourlist_free(&list);

    // A block with a long side 1.5 from the hole keeps its place and makes the hole a channel.
    list = nullptr;
    contourlist_append(contour_of(184, {{50, 20, 60, 20}, {60, 20, 60, 30}, {60, 30, 50, 30}, {50, 30, 50, 20}}),
                       &list);
    contourlist_append(contour_of(176, {{61.5f, 20, 68, 20}, {68, 20, 68, 30}, {68, 30, 61.5f, 30},
                                        {61.5f, 30, 61.5f, 20}}),
                       &list);
    lower_board_channels(nullptr, &tool.options, &list);
    EXPECT_EQ(contours_of_type(list, 184).size(), 1u);
    auto channels = contours_of_type(list, 179);
    ASSERT_EQ(channels.size(), 1u);
    zsize_tag box{};
    itemlist_extent(channels[0]->items, &box);
    EXPECT_NEAR(box.xmin, 62.25f, 1e-3);   // shrunk by half the tool width
    EXPECT_NEAR(box.xmax, 67.25f, 1e-3);
    EXPECT_EQ(channels[0]->items->subtype, 3);
    contourlist_free(&list);
}

}  // namespace

namespace {
// The board edge and the block drawn clockwise: the channel still lies half
// the tool width inside the edge's bottom run and reaches 0.35 x 1.5 beyond it.
TEST(LowerBoardChannels, ClockwiseEdgeAndBlockGiveTheSameChannel)
{
    contour_test::state_scope st;
    ChannelTool tool(1.5f);
    zcontour* list = nullptr;
    contourlist_append(contour_of(175, {{0, 0, 0, 100}, {0, 100, 200, 100}, {200, 100, 200, 0}, {200, 0, 0, 0}}),
                       &list);
    contourlist_append(contour_of(184, {{50, 1.5f, 50, 30}, {50, 30, 100, 30}, {100, 30, 100, 1.5f}, {100, 1.5f, 50, 1.5f}}),
                       &list);
    lower_board_channels(nullptr, &tool.options, &list);
    auto channels = contours_of_type(list, 179);
    ASSERT_EQ(channels.size(), 1u);
    float xmin = 1e9f, xmax = -1e9f;
    for (zitem* it = channels[0]->items; it; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_NEAR(s.start.y, 0.75f, 1e-3);
        EXPECT_NEAR(s.end.y, 0.75f, 1e-3);
        xmin = std::fmin(xmin, std::fmin(s.start.x, s.end.x));
        xmax = std::fmax(xmax, std::fmax(s.start.x, s.end.x));
    }
    EXPECT_NEAR(xmin, -0.525f, 1e-3);
    EXPECT_NEAR(xmax, 200.525f, 1e-3);
    contourlist_free(&list);
}
}  // namespace

namespace {
// A hole 1.5 above a block whose sides run on with the hole's sides: every
// side of the hole on a carrier of a block side takes part in the contact, so
// the block keeps its place, its top and sides become 215 and the hole turns
// into a channel half the tool width inside itself. Without a tool class of
// the measured width nothing changes.
TEST(LowerBoardChannels, HoleAboveABlockOnSharedCarriers)
{
    for (float width : {1.5f, 2.0f}) {
        contour_test::state_scope st;
        ChannelTool tool(width);
        zcontour* list = nullptr;
        contourlist_append(contour_of(184, {{0, 0, 50, 0}, {50, 0, 50, 20}, {50, 20, 0, 20}, {0, 20, 0, 0}}), &list);
        contourlist_append(contour_of(176, {{0, 21.5f, 50, 21.5f}, {50, 21.5f, 50, 31.5f}, {50, 31.5f, 0, 31.5f},
                                            {0, 31.5f, 0, 21.5f}}),
                           &list);
        lower_board_channels(nullptr, &tool.options, &list);
        auto blocks = contours_of_type(list, 184);
        ASSERT_EQ(blocks.size(), 1u) << width;
        float marked = 0.0f;
        for (zitem* it = blocks[0]->items; it; it = it->link)
            marked += it->type == 215 ? item_as_line(it)->seg.length : 0.0f;
        auto channels = contours_of_type(list, 179);
        if (width == 2.0f) {
            EXPECT_EQ(marked, 0.0f);
            EXPECT_TRUE(channels.empty());
            EXPECT_EQ(contours_of_type(list, 176).size(), 1u);
            contourlist_free(&list);
            continue;
        }
        EXPECT_NEAR(marked, 90.0f, 0.01f);
        EXPECT_NE(blocks[0]->items->type, 215);
        EXPECT_TRUE(contours_of_type(list, 176).empty());
        ASSERT_EQ(channels.size(), 1u);
        zsize_tag box{};
        itemlist_extent(channels[0]->items, &box);
        EXPECT_NEAR(box.xmin, 0.75f, 1e-3);
        EXPECT_NEAR(box.xmax, 49.25f, 1e-3);
        EXPECT_NEAR(box.ymin, 22.25f, 1e-3);
        EXPECT_NEAR(box.ymax, 30.75f, 1e-3);
        for (zitem* it = channels[0]->items; it; it = it->link) {
            EXPECT_EQ(it->type, 179);
            EXPECT_EQ(it->subtype, 3);
            EXPECT_EQ(it->pointage, 0);
        }
        contourlist_free(&list);
    }
}
}  // namespace

namespace {
// A board 100 by 50 with a block 1.5 above its bottom and a hole 1.5 above
// the block: the edge's bottom run becomes the channel at 0.75 reaching
// 0.525 past both ends, the hole (whose gap histogram ties 1.5 and 2.5 three
// times each, so the smaller wins) becomes a channel 0.75 inside itself, and
// the block keeps its bottom and top as 215. With no tool class of the
// measured width nothing at all changes.
TEST(LowerBoardChannels, EdgeBlockAndHoleTogether)
{
    for (float width : {1.5f, 2.0f}) {
        contour_test::state_scope st;
        ChannelTool tool(width);
        zcontour* list = nullptr;
        contourlist_append(contour_of(175, {{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}}),
                           &list);
        contourlist_append(contour_of(184, {{20, 1.5f, 40, 1.5f}, {40, 1.5f, 40, 11.5f}, {40, 11.5f, 20, 11.5f},
                                            {20, 11.5f, 20, 1.5f}}),
                           &list);
        contourlist_append(contour_of(176, {{22, 13, 38, 13}, {38, 13, 38, 25}, {38, 25, 22, 25}, {22, 25, 22, 13}}),
                           &list);
        lower_board_channels(nullptr, &tool.options, &list);
        auto edges = contours_of_type(list, 175);
        auto blocks = contours_of_type(list, 184);
        ASSERT_EQ(edges.size(), 1u) << width;
        ASSERT_EQ(blocks.size(), 1u) << width;
        float edge_marked = 0.0f, block_marked = 0.0f;
        for (zitem* it = edges[0]->items; it; it = it->link)
            edge_marked += it->type == 215 ? item_as_line(it)->seg.length : 0.0f;
        for (zitem* it = blocks[0]->items; it; it = it->link)
            block_marked += it->type == 215 ? item_as_line(it)->seg.length : 0.0f;
        auto channels = contours_of_type(list, 179);
        if (width == 2.0f) {
            EXPECT_TRUE(channels.empty());
            EXPECT_EQ(contours_of_type(list, 176).size(), 1u);
            EXPECT_EQ(contourlist_count(list), 3);
            EXPECT_EQ(itemlist_count(edges[0]->items), 4);
            EXPECT_EQ(itemlist_count(blocks[0]->items), 4);
            EXPECT_EQ(edge_marked, 0.0f);
            EXPECT_EQ(block_marked, 0.0f);
            contourlist_free(&list);
            continue;
        }
        EXPECT_TRUE(contours_of_type(list, 176).empty());
        ASSERT_EQ(channels.size(), 2u);
        zsize_tag run{}, hole{};
        itemlist_extent(channels[0]->items, &run);
        itemlist_extent(channels[1]->items, &hole);
        if (run.ymin > hole.ymin)
            std::swap(run, hole);
        EXPECT_NEAR(run.xmin, -0.525f, 1e-3);
        EXPECT_NEAR(run.xmax, 100.525f, 1e-3);
        EXPECT_NEAR(run.ymin, 0.75f, 1e-3);
        EXPECT_NEAR(run.ymax, 0.75f, 1e-3);
        EXPECT_NEAR(hole.xmin, 22.75f, 1e-3);
        EXPECT_NEAR(hole.xmax, 37.25f, 1e-3);
        EXPECT_NEAR(hole.ymin, 13.75f, 1e-3);
        EXPECT_NEAR(hole.ymax, 24.25f, 1e-3);
        for (const zcontour* c : channels)
            for (zitem* it = c->items; it; it = it->link) {
                EXPECT_EQ(it->type, 179);
                EXPECT_EQ(it->subtype, 3);
                EXPECT_EQ(it->pointage, 0);
            }
        // The edge: its bottom is 215 and it starts with the lead up to the
        // right side's start, the only 175 item that follows another code.
        EXPECT_NEAR(edge_marked, 100.0f, 0.01f);
        const zgeomline_tag& first = item_as_line(edges[0]->items)->seg;
        EXPECT_EQ(edges[0]->items->type, 175);
        EXPECT_NEAR(first.start.x, 100.0f, 1e-3);
        EXPECT_NEAR(first.start.y, -0.525f, 1e-3);
        EXPECT_NEAR(first.end.y, 0.0f, 1e-3);
        EXPECT_NEAR(block_marked, 40.0f, 0.01f);
        EXPECT_NE(blocks[0]->items->type, 215);
        contourlist_free(&list);
    }
}
}  // namespace
