// Tests of the special rules of a DDES3 file: a generator draws zippers,
// waves, zigzags, scallops, slotted and perforated rules and side bevels
// from chosen values as the outline and path segments a die file holds; the
// reader must give the values back, keep only the path, and keep geometry
// it does not recognise as plain segments.

#include "kernel/readers/ddes3_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/document.h"

namespace {

constexpr double PI = 3.14159265358979;

struct pt {
    double x, y;
};

// Records of the die file, drawn from points.
struct drawing {
    std::string text;
    void line(int code, pt a, pt b, const char* tool = "t")
    {
        char buf[256];
        std::snprintf(buf, sizeof buf, "LINE %s %.6f %.6f %.6f %.6f %d 0 P2 0\n", tool, a.x, a.y, b.x, b.y, code);
        text += buf;
    }
    // An arc from a to b turning by the signed sweep (radians).
    void arc(int code, pt a, pt b, double sweep)
    {
        const double cx = b.x - a.x, cy = b.y - a.y, len = std::hypot(cx, cy);
        const double rho = len / (2.0 * std::sin(std::fabs(sweep) / 2.0));
        const double h = rho * std::cos(std::fabs(sweep) / 2.0) * (sweep > 0 ? 1.0 : -1.0);
        const pt c{(a.x + b.x) / 2.0 - cy / len * h, (a.y + b.y) / 2.0 + cx / len * h};
        char buf[256];
        std::snprintf(buf, sizeof buf, "ARC t %.6f %.6f %.6f %.6f %.6f %.6f %.6f %d 0 P2 0\n", a.x, a.y, b.x, b.y, c.x,
                      c.y, sweep * 180.0 / PI, code);
        text += buf;
    }
    // The arc from a to b whose middle stands off the chord by the sagitta
    // (to the left of travel when positive).
    void bulge(int code, pt a, pt b, double sagitta)
    {
        const double half = std::hypot(b.x - a.x, b.y - a.y) / 2.0;
        const double s = std::fabs(sagitta);
        const double rho = (half * half + s * s) / (2.0 * s);
        const double sweep = 2.0 * std::asin(half / rho);
        arc(code, a, b, sagitta > 0 ? -sweep : sweep);
    }
    void circle(int code, pt c, double r)
    {
        char buf[256];
        std::snprintf(buf, sizeof buf, "CIRCLE t %.6f %.6f %.6f 0 %d 0 P2 0\n", c.x, c.y, r, code);
        text += buf;
    }
};

class Ddes3Special : public CommandDocTest {
protected:
    std::unique_ptr<zddes3reader> r_ = std::make_unique<zddes3reader>();
    std::unique_ptr<zimpattrtable> attrs_ = std::make_unique<zimpattrtable>();
    zitem* items_ = nullptr;

    bool read(const std::string& body)
    {
        itemlist_free(&items_);
        ddes3_reader_release(r_.get());
        msgcode_clear();
        std::ofstream(path("DIE.D3"), std::ios::binary)
            << "DDES3.0\nM\nSIZE 0 0 100 100\nDESIGN A O U X\n" << body << "END\nEOF\n";
        std::snprintf(doc_->name, sizeof doc_->name, "%s", path("DIE.D3").c_str());
        ddes3_reader_init(r_.get(), nullptr, attrs_.get(), 0, true);
        ddes3_open(doc_->name, nullptr, nullptr, r_.get());
        return msgcode_ok() && ddes3_section_start(nullptr, &items_, r_.get(), nullptr, true);
    }
    const zddes3ruletype* special() const { return ddes3_ruletype_at(r_->ruletypes, 1); }
    // The code an item was given: the attribute entry's DDES3 code.
    int code_of(const zitem* it) const { return attrs_->entries[-it->type - 2][0]; }
    void TearDown() override
    {
        itemlist_free(&items_);
        ddes3_reader_release(r_.get());
        CommandDocTest::TearDown();
    }
};

TEST_F(Ddes3Special, ConcentricCirclesAreASideBevel)
{
    drawing d;
    d.circle(18, {50, 50}, 8);
    d.circle(111, {50, 50}, 10);
    ASSERT_TRUE(read(d.text));
    ASSERT_EQ(itemlist_count(items_), 1);
    EXPECT_FLOAT_EQ(item_as_line(items_)->seg.radius, 10.0f);
    EXPECT_EQ(code_of(items_), 111);
    const zddes3ruletype* t = special();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "Side bevel 1");
    EXPECT_EQ(t->special_kind, 12);
    EXPECT_EQ(t->side_bevel, 1);
    EXPECT_NEAR(t->width, 2.0f, 0.005f);
    // A recognised capture takes one ring slot.
    EXPECT_EQ(r_->ring_read, 0);
}

TEST_F(Ddes3Special, UnrecognisedGeometryStaysPlain)
{
    drawing lone;
    lone.circle(111, {50, 50}, 10);
    ASSERT_TRUE(read(lone.text));
    ASSERT_EQ(itemlist_count(items_), 1);
    EXPECT_LT(items_->type, 0);
    EXPECT_EQ(code_of(items_), 111);
    EXPECT_EQ(special(), nullptr);
    // An unrecognised capture takes two.
    EXPECT_EQ(r_->ring_read, 1);

    // Off-centre circles are no bevel; a text between the sides ends the
    // capture, so neither is the second pair.
    drawing d;
    d.circle(18, {50, 50}, 8);
    d.circle(111, {51, 50}, 10);
    d.circle(18, {0, 0}, 8);
    d.text += "TEXT t 0 0 1 0 1\nx\n";
    d.circle(111, {0, 0}, 10);
    ASSERT_TRUE(read(d.text));
    ASSERT_EQ(itemlist_count(items_), 5);
    const int want[] = {18, 111, 18, 0, 111};
    int i = 0;
    for (const zitem* it = items_; it != nullptr; it = it->link, ++i)
        if (it->kind == TLINE) {
            EXPECT_EQ(code_of(it), want[i]) << i;
        }
    EXPECT_EQ(special(), nullptr);
}

TEST_F(Ddes3Special, ASideSwitchToAFilledSideRestarts)
{
    // 16, 109, then 16 again: the second 16 starts a new capture, so the
    // first pair is judged alone (one tooth: no zipper) and both stay.
    drawing d;
    d.line(16, {0, 0}, {2, 3});
    d.line(109, {0, 0}, {50, 0});
    d.line(16, {10, 0}, {12, 3});
    ASSERT_TRUE(read(d.text));
    EXPECT_EQ(itemlist_count(items_), 3);
    for (const zitem* it = items_; it != nullptr; it = it->link)
        EXPECT_LT(it->type, 0);
    // Two unrecognised captures: four slots, the read position back at 1.
    EXPECT_EQ(r_->ring_read, 1);
}

struct expect {
    int kind;
    float first, second, width, run, base, land, blend, offset;
};

void check(const zddes3ruletype* t, const expect& e, const char* what)
{
    ASSERT_NE(t, nullptr) << what;
    EXPECT_EQ(t->special_kind, e.kind) << what;
    EXPECT_NEAR(t->first, e.first, 0.005f) << what;
    EXPECT_NEAR(t->second, e.second, 0.005f) << what;
    EXPECT_NEAR(t->width, e.width, 0.005f) << what;
    EXPECT_NEAR(t->run, e.run, 0.005f) << what;
    EXPECT_NEAR(t->base, e.base, 0.005f) << what;
    EXPECT_NEAR(t->zip_land, e.land, 0.005f) << what;
    EXPECT_NEAR(t->blend, e.blend, 0.005f) << what;
    EXPECT_NEAR(t->offset, e.offset, 0.005f) << what;
}

TEST_F(Ddes3Special, ZipperTeethGiveTheirValuesBack)
{
    const double sp = 6, base = 2, run = 1.5, depth = 1.2, b = 0.3, x0 = 1;
    const int teeth = 8;
    drawing d;
    d.line(109, {0, 0}, {x0 + teeth * sp, 0});
    const double a = std::atan2(depth, run);
    const double tan_half = std::tan(a / 2.0);
    const pt t1{std::cos(a), std::sin(a)};
    for (int k = 0; k < teeth; ++k) {
        const pt s{x0 + k * sp, 0}, corner{s.x + base, 0}, e{corner.x + run, depth};
        const pt p1{corner.x - b * tan_half, 0}, p2{corner.x + b * tan_half * t1.x, b * tan_half * t1.y};
        d.line(16, s, p1);
        d.arc(16, p1, p2, a);
        d.line(16, p2, e);
    }
    ASSERT_TRUE(read(d.text));
    // Only the path stays, typed with the rule.
    ASSERT_EQ(itemlist_count(items_), 1);
    EXPECT_EQ(code_of(items_), 109);
    check(special(), {3, float(sp), 0, float(depth), float(run), float(base), float(x0 + run), float(b), 0}, "zipper");
    EXPECT_EQ(special()->width_sign, 1);
}

TEST_F(Ddes3Special, TeethDrawnBackwardsReverseThePath)
{
    const double sp = 5, base = 2, run = 1, depth = 1;
    drawing d;
    d.line(109, {0, 0}, {40, 0});
    for (int k = 7; k >= 0; --k) {
        const pt s{k * sp, 0}, corner{s.x + base, 0}, e{corner.x + run, depth};
        d.line(16, s, corner);
        d.line(16, corner, e);
    }
    ASSERT_TRUE(read(d.text));
    ASSERT_EQ(itemlist_count(items_), 1);
    EXPECT_EQ(special()->special_kind, 3);
    EXPECT_NEAR(special()->first, sp, 0.005f);
    EXPECT_NEAR(item_as_line(items_)->seg.start.x, 40.0f, 1e-4f);
}

TEST_F(Ddes3Special, WavesZigzagsAndScallops)
{
    // A wave: crest and trough arcs of the wave radius.
    {
        const double p = 8, w = 2;
        drawing d;
        d.line(110, {0, 0}, {48, 0});
        for (int k = 0; k < 12; ++k)
            d.bulge(17, {k * p / 2, 0}, {(k + 1) * p / 2, 0}, k % 2 == 0 ? w / 2 : -w / 2);
        ASSERT_TRUE(read(d.text));
        ASSERT_EQ(itemlist_count(items_), 1);
        const double round_r = (w * w / 4 + p * p / 16) / w;
        check(special(), {4, float(p), 0, float(w), 0, 0, 0, float(round_r), 0}, "wave");
        EXPECT_NEAR(special()->nick_width, 0.0f, 0.005f);
    }
    // A zigzag of straight flanks blended at its turns.
    {
        const double p = 10, w = 3, b = 0.4;
        // Sharp corners at +-w/2; the blend arcs make the extremes lie
        // delta inside them.
        const double flank = std::atan2(w, p / 2);
        const double turn = 2 * flank;
        const double cut = b * std::tan(turn / 2);
        const double delta = b * (1 / std::cos(turn / 2) - 1);
        drawing d;
        d.line(110, {-p, 0}, {5 * p, 0});
        const pt dir_up{std::cos(flank), std::sin(flank)}, dir_down{std::cos(flank), -std::sin(flank)};
        for (int k = 0; k < 10; ++k) {
            const bool up = k % 2 == 0;
            const pt from{k * p / 2, up ? -w / 2 : w / 2};
            const pt to{(k + 1) * p / 2, up ? w / 2 : -w / 2};
            const pt dir = up ? dir_up : dir_down;
            const pt a{from.x + dir.x * cut, from.y + dir.y * cut};
            const pt z{to.x - dir.x * cut, to.y - dir.y * cut};
            if (k > 0) {
                const pt prev_dir = up ? dir_down : dir_up;
                const pt in{from.x - prev_dir.x * cut, from.y - prev_dir.y * cut};
                d.arc(17, in, a, up ? turn : -turn);
            }
            d.line(17, k == 0 ? from : a, z);
            if (k == 9)
                d.line(17, z, to);
        }
        ASSERT_TRUE(read(d.text));
        ASSERT_EQ(itemlist_count(items_), 1);
        check(special(), {5, float(p), 0, float(w - 2 * delta), 0, 0, 0, float(b), 0}, "zigzag");
    }
    // A scallop: big crest arcs, small trough arcs.
    {
        const double c1 = 8, c2 = 2, rc = 6, rt = 1.2;
        const double hc = rc - std::sqrt(rc * rc - c1 * c1 / 4), ht = rt - std::sqrt(rt * rt - c2 * c2 / 4);
        drawing d;
        d.line(110, {0, 0}, {50, 0});
        double x = 0;
        for (int k = 0; k < 10; ++k) {
            const bool crest = k % 2 == 0;
            const double c = crest ? c1 : c2;
            d.bulge(17, {x, 0}, {x + c, 0}, crest ? hc : -ht);
            x += c;
        }
        ASSERT_TRUE(read(d.text));
        ASSERT_EQ(itemlist_count(items_), 1);
        check(special(), {9, float(c1 + c2), 0, float(hc + ht), 0, 0, 0, float(rt), 0}, "scallop");
    }
}

TEST_F(Ddes3Special, SlottedAndPerforatedRules)
{
    // Kind 7: slots as pairs of straight lines either side of the path.
    {
        const double period = 6, c = 4, w = 1.5;
        const int slots = 5;
        drawing d;
        d.line(109, {0, 0}, {slots * period - 1, 0});
        for (int k = 0; k < slots; ++k) {
            d.line(16, {k * period, -w / 2}, {k * period + c, -w / 2});
            d.line(16, {k * period, w / 2}, {k * period + c, w / 2});
        }
        ASSERT_TRUE(read(d.text));
        ASSERT_EQ(itemlist_count(items_), 1);
        check(special(), {7, float(period), float(c), float(w), 0, 0, 0, 0, 0}, "slots");
    }
    // Kind 6: arcs of one sweep, the odd ones turning the other way.
    {
        const double a = -0.75, dx = 2, e = 2.5, X = 1, theta = 0.8;
        const double F = std::hypot(X, 2 * a);
        drawing d;
        const pt s1{dx, a};
        d.arc(16, {0, a}, s1, theta);
        d.arc(16, s1, {dx + e, -a}, -theta);
        const double e2 = F - X + dx;   // keeps the odd starts F apart
        double end_x = 0;
        for (int k = 0; k < 3; ++k) {
            const pt s2{X + k * F, -a}, s3{X + k * F + e2, a};
            d.arc(16, s2, s3, theta);
            d.arc(16, s3, {s3.x + e, -a}, -theta);
            end_x = s3.x + e;
        }
        d.line(109, {0, 0}, {end_x + 0.5, 0});
        ASSERT_TRUE(read(d.text));
        ASSERT_EQ(itemlist_count(items_), 1);
        check(special(), {6, float(F), float(e), float(-2 * a), 0, 0, 0, 0, 0}, "S slots");
    }
    // Kind 8: dashes across the path beside it; only the first path line stays.
    {
        const double period = 5, o1 = 1, o2 = 3;
        drawing d;
        d.line(109, {0, 0}, {22, 0});
        for (int k = 0; k < 5; ++k)
            d.line(16, {k * period, o1}, {k * period, o2});
        ASSERT_TRUE(read(d.text));
        ASSERT_EQ(itemlist_count(items_), 1);
        check(special(), {8, float(period), float(o2 - o1), 0, 0, 0, 0, 0, float((o1 + o2) / 2)}, "end perf");
        EXPECT_EQ(special()->width_sign, 0);
    }
}

}  // namespace
