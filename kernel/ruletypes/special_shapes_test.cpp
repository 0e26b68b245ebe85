// Tests of the ends of a laid pattern with a negative land: the first item of
// a chain pulls its first cut back to the line's start, the last pushes its
// last cut out to the line's end, each only for the land-end settings that ask
// for it, compared with a plain model of the walk over the pieces.

#include "kernel/ruletypes/special_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/segment.h"

namespace {

struct Span {
    double a, b;
    int code;
};

zitem* unit_line(double a, double b, int16_t code)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = code;
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = {static_cast<float>(a), 0.0f};
    g.end = {static_cast<float>(b), 0.0f};
    g.radius = -1.0f;
    seg_recompute(&g);
    return it;
}

// The pieces laid along the x axis from 0 to length, as spans along it.
std::vector<Span> lay(const zitem* pattern, double period, double length, double phase, int first_last,
                      int land_end, double land)
{
    zitem* tmpl = unit_line(0, length, 41);
    tmpl->line = 100;
    const zgeomline_tag& seg = item_as_line(tmpl)->seg;
    float start = 0.0f, ph = static_cast<float>(phase);
    zitem* out = nullptr;
    special_rule_lay_pattern(pattern, static_cast<float>(period), static_cast<float>(period), &seg, tmpl,
                             first_last, land_end, static_cast<float>(land), &start, 0.0f, 0, 0.0f, &ph, &out,
                             nullptr);
    std::vector<Span> v;
    for (const zitem* it = out; it; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        v.push_back({s.start.x, s.end.x, it->type});
    }
    itemlist_free(&out);
    item_free(&tmpl);
    return v;
}

bool cut_code(int c)
{
    return c == 1 || c == 4 || c == 7 || c == 9;
}

// The walk as the rule states it, on spans: the first piece is pulled back to
// start at 0; a cut that then reaches -land - 0.005 ends the walk; a piece
// that already starts at 0 is removed and the next one looked at. The end is
// the mirror image.
void model_pull(std::vector<Span>* v, double land)
{
    while (!v->empty()) {
        Span& s = v->front();
        if (std::fabs(s.a) <= 0.005) {
            v->erase(v->begin());
            continue;
        }
        s.a = 0;
        if (cut_code(s.code) && s.b >= -land - 0.005) return;
    }
}

void model_push(std::vector<Span>* v, double length, double land)
{
    while (!v->empty()) {
        Span& s = v->back();
        if (std::fabs(s.b - length) <= 0.005) {
            v->pop_back();
            continue;
        }
        s.b = length;
        if (cut_code(s.code) && length - s.a >= -land - 0.005) return;
    }
}

TEST(NegativeLand, EndsFollowTheWalkForEveryLandEndSetting)
{
    // One period of 6: a cut, a crease, a short cut and a crease.
    zitem* pattern = nullptr;
    itemlist_append(&pattern, unit_line(0.0, 0.8, 1));
    itemlist_append(&pattern, unit_line(0.8, 1.5, 2));
    itemlist_append(&pattern, unit_line(1.5, 4.5, 1));
    itemlist_append(&pattern, unit_line(4.5, 6.0, 2));
    const double period = 6.0;
    int pulled = 0, pushed = 0, emptied = 0;
    for (double land : {-1.0, -3.0}) {
        for (double phase : {0.5, 0.0, -0.5, -2.0, -5.2}) {
            for (double length : {20.0, 23.3}) {
                const std::vector<Span> plain = lay(pattern, period, length, phase, SR_FIRST | SR_LAST, -1, land);
                for (int first_last : {0, SR_FIRST, SR_LAST, SR_FIRST | SR_LAST}) {
                    for (int land_end = 0; land_end <= 3; ++land_end) {
                        std::vector<Span> want = plain;
                        const bool pull = (first_last & SR_FIRST) && land_end != 2;
                        const bool push = (first_last & SR_LAST) && (land_end == 0 || land_end == 2);
                        if (pull) model_pull(&want, land);
                        if (push) model_push(&want, length, land);
                        pulled += pull && !want.empty() && want.front().a == 0.0;
                        pushed += push && !want.empty() && want.back().b == length;
                        emptied += want.empty();
                        const std::vector<Span> got = lay(pattern, period, length, phase, first_last, land_end, land);
                        ASSERT_EQ(got.size(), want.size())
                            << "land " << land << " phase " << phase << " length " << length << " flags "
                            << first_last << " setting " << land_end;
                        for (size_t i = 0; i < want.size(); ++i) {
                            EXPECT_NEAR(got[i].a, want[i].a, 1e-3) << i;
                            EXPECT_NEAR(got[i].b, want[i].b, 1e-3) << i;
                            EXPECT_EQ(got[i].code, want[i].code) << i;
                        }
                    }
                }
            }
        }
    }
    // The table reaches both ends with cuts that had to be looked past.
    EXPECT_GT(pulled, 0);
    EXPECT_GT(pushed, 0);
    EXPECT_EQ(emptied, 0);
    itemlist_free(&pattern);
}

// A land of -3 passes over a first cut that is too short: the next cut runs
// from the start and the crease between them goes.
TEST(NegativeLand, AShortFirstCutIsPassedOver)
{
    zitem* pattern = nullptr;
    itemlist_append(&pattern, unit_line(0.0, 2.0, 1));
    itemlist_append(&pattern, unit_line(2.0, 3.0, 2));
    itemlist_append(&pattern, unit_line(3.0, 6.0, 1));
    itemlist_append(&pattern, unit_line(6.0, 7.0, 2));
    const std::vector<Span> got = lay(pattern, 7.0, 14.0, 0.5, SR_FIRST, 1, -3.0);
    ASSERT_GE(got.size(), 2u);
    EXPECT_NEAR(got[0].a, 0.0, 1e-3);
    EXPECT_NEAR(got[0].b, 6.5, 1e-3);
    EXPECT_EQ(got[0].code, 1);
    EXPECT_EQ(got[1].code, 2);
    EXPECT_NEAR(got[1].a, 6.5, 1e-3);
    itemlist_free(&pattern);
}

}  // namespace
