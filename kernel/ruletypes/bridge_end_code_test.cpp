// Tests of the end-bridge codes written for older workspaces.

#include "kernel/ruletypes/bridge_end_code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/geom/segment.h"
#include "kernel/ruletypes/bridge_ends.h"

namespace {

TEST(BridgeEndCode, EndGapsAreCutOffAndCoded)
{
    struct Case {
        std::vector<float> pos;
        float width;
        int16_t code;
        float start_x;
        float end_x;
    };
    const Case cases[] = {
        {{2.0f}, 4.0f, 252, 4.0f, 100.0f},
        {{98.0f}, 4.0f, 253, 0.0f, 96.0f},
        {{2.0f, 98.0f}, 4.0f, 254, 4.0f, 96.0f},
        {{50.0f}, 4.0f, 3, 0.0f, 100.0f},         // not at an end: unchanged
        {{2.0f, 50.0f}, 4.0f, 3, 0.0f, 100.0f},
    };
    for (const Case& c : cases) {
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        w.kind = 3;
        w.count = static_cast<int16_t>(c.pos.size());
        w.width = c.width;
        for (size_t i = 0; i < c.pos.size(); ++i)
            w.pos[i] = c.pos[i];
        zgeomline_tag seg{100.0f, -1.0f, {0, 0}, {100, 0}, {0, 0}, 0};
        int16_t count = w.count;
        bridge_end_gaps_trim(&w, &seg, &count);
        int16_t want = c.code == 3 ? w.count : c.code;
        EXPECT_EQ(count, want);
        EXPECT_FLOAT_EQ(seg.start.x, c.start_x);
        EXPECT_FLOAT_EQ(seg.end.x, c.end_x);
        EXPECT_FLOAT_EQ(seg.length, c.end_x - c.start_x);
    }
    // Even bridges keep their count.
    zbridgework even;
    std::memset(&even, 0, sizeof even);
    even.kind = 1;
    even.count = 1;
    even.width = 4.0f;
    zgeomline_tag seg{100.0f, -1.0f, {0, 0}, {100, 0}, {0, 0}, 0};
    int16_t count = 1;
    bridge_end_gaps_trim(&even, &seg, &count);
    EXPECT_EQ(count, 1);
    EXPECT_FLOAT_EQ(seg.length, 100.0f);
}

// A rule read back from its coded form is whole again, with its end bridges
// half a gap width from the ends it was cut at.
TEST(BridgeEndCode, CodedEndGapsAreRestored)
{
    struct Case {
        int code;
        float start_x, end_x;     // the stored, shortened rule
        std::vector<float> pos;   // bridges on the restored rule of 100
    };
    const Case cases[] = {
        {252, 4.0f, 100.0f, {2.0f}},
        {253, 0.0f, 96.0f, {98.0f}},
        {254, 4.0f, 96.0f, {2.0f, 98.0f}},
    };
    for (const Case& c : cases) {
        zitem* item = item_new_line_xy(c.start_x, 0, c.end_x, 0);
        zlineitem* line = item_as_line(item);
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        w.kind = 1;
        w.count = static_cast<int16_t>(c.code);
        w.width = 4.0f;
        bridge_end_gaps_restore(line, &w);
        EXPECT_NEAR(line->seg.start.x, 0.0f, 1e-4) << c.code;
        EXPECT_NEAR(line->seg.end.x, 100.0f, 1e-4) << c.code;
        EXPECT_NEAR(line->seg.length, 100.0f, 1e-4) << c.code;
        EXPECT_EQ(w.kind, 3);
        ASSERT_EQ(w.count, static_cast<int16_t>(c.pos.size())) << c.code;
        for (size_t i = 0; i < c.pos.size(); ++i)
            EXPECT_NEAR(w.pos[i], c.pos[i], 1e-4) << c.code;
        item_free(&item);
    }
}

}  // namespace
