// Crease ends: which ends of long creases are free, and where their end
// bridges go, with and without bridges of their own.

#include "kernel/output/crease_ends.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/output/output_test_fixture.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Builds small item lists from coordinate rows, runs crease_ends_open over them and compares the
// resulting bridge patterns as text. One test varies the neighbours of a crease that has no
// bridges. The other gives a single crease a pattern of its own first, so that its gap width
// decides where the new bridges go.
struct seg_spec {
    float x0, y0, x1, y1;
    int type;
};

class CreaseEndsTest : public OutputTest {
protected:
    // The specs keep their order in the list, which matters because an end is judged against the
    // items directly before and after it. The caller frees the list.
    static zitem* lines(const std::vector<seg_spec>& specs)
    {
        zitem* head = nullptr;
        zitem* tail = nullptr;
        for (const seg_spec& s : specs)
            itemlist_append_tail(line(s.x0, s.y0, s.x1, s.y1, s.type), &head, &tail);
        return head;
    }
    // The bridges of every item as "centre/width" lists, items separated by "|".
    static std::string bridges(const zitem* list)
    {
        std::string s;
        for (const zitem* it = list; it != nullptr; it = it->link) {
            if (it != list)
                s += "|";
            zbridgework w;
            bridge_pattern_of_item(it, &w);
            for (int i = 0; i < w.count; ++i) {
                char buf[48];
                // The widths array is read only when per_width is set; otherwise one width holds
                // for all bridges of the item.
                std::snprintf(buf, sizeof buf, "%s%g/%g", i ? " " : "", w.pos[i],
                              w.per_width ? w.widths[i] : w.width);
                s += buf;
            }
        }
        return s;
    }
};

TEST_F(CreaseEndsTest, FreeEndsOfLongCreasesGetABridge)
{
    struct Case {
        const char* name;
        std::vector<seg_spec> items;
        const char* want;
    } cases[] = {
        {"a lone crease", {{0, 0, 20, 0, 2}}, "1.5/3 18.5/3"},
        {"too short", {{0, 0, 12, 0, 2}}, ""},
        {"not a crease", {{0, 0, 20, 0, 1}}, ""},
        {"continued straight", {{0, 0, 20, 0, 2}, {20, 0, 40, 0, 2}}, "1.5/3|18.5/3"},
        {"continued by another code", {{0, 0, 20, 0, 2}, {20, 0, 40, 0, 5}}, "1.5/3 18.5/3|1.5/3 18.5/3"},
        {"turning at the joint", {{0, 0, 20, 0, 2}, {20, 0, 20, 20, 2}}, "1.5/3 18.5/3|1.5/3 18.5/3"},
        {"a rule crossing near the joint",
         {{0, 0, 20, 0, 2}, {20, 0, 40, 0, 2}, {19, -5, 19, 5, 1}},
         "1.5/3 18.5/3|1.5/3 18.5/3|"},
        {"a rule crossing far from the joint",
         {{0, 0, 20, 0, 2}, {20, 0, 40, 0, 2}, {10, -5, 10, 5, 1}},
         "1.5/3|18.5/3|"},
    };
    // With length 3 an unbridged line of 20 gets centres at 3/2 = 1.5 and 20 - 1.5 = 18.5. The
    // line of 12 stays under the threshold of 12.7.
    for (const Case& c : cases) {
        zitem* list = lines(c.items);
        crease_ends_open(d_, list, 3.0f, 12.7f);
        EXPECT_EQ(bridges(list), c.want) << c.name;
        itemlist_free(&list);
    }
}

TEST_F(CreaseEndsTest, EndBridgesTakeTheGapWidthOfABridgedCrease)
{
    // The gap is 4 wide on a line of 30. Length 5 puts the centres at 4/2 = 2 and 28; length 1 is
    // below the gap, so 1 - 4/2 = -1 and 31, and only the first and last unit of the line are
    // covered.
    for (float length : {5.0f, 1.0f}) {
        zitem* l = line(0, 0, 30, 0, 2);
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        w.kind = 1;   // one bridge, evenly spaced
        w.count = 1;
        w.width = 4.0f;
        bridge_pattern_intern(&w, l);
        crease_ends_open(d_, l, length, 12.7f);
        // Centred half a gap from the end, or the length less half a gap when shorter.
        EXPECT_EQ(bridges(l), length == 5.0f ? "2/4 15/4 28/4" : "-1/4 15/4 31/4");
        itemlist_free(&l);
    }
}

}  // namespace
