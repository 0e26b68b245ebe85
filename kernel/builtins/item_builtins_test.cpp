// Item property builtins against a small design holding one item of each
// kind in the section :S: the property table by kind, the operand failures
// that ITEMEXISTs and ITEMTYPE clear, handle and nick points, the extreme
// point of a bezier against sampled points, the nick tally with nicks
// across joints against a sorted-map model, and each builtin compiled.

#include "kernel/builtins/item_builtins.h"

#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/core/item.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/level.h"

namespace {

const char* const OK = "      ";
constexpr float PI = 3.14159265f;

// A design with one item of each kind.
class ItemKindsTest : public ItemBuiltinsTest {
protected:
    void SetUp() override
    {
        ItemBuiltinsTest::SetUp();
        add(line(0, 0, 0, -10), 100);  // towards -y
        zitem* arc = make(TLINE);     // clockwise quarter from (10,0) to (0,-10)
        zgeomline_tag& s = item_as_line(arc)->seg;
        s.start = {10, 0};
        s.end = {0, -10};
        s.centre = {0, 0};
        s.radius = 10;
        s.sweep = -PI / 2;
        s.length = 10 * PI / 2;
        arc->pointage = 3;
        arc->subtype = 4;
        add(arc, 200);
        zitem* circle = make(TCONLINE);  // clockwise circle about (5,5), radius 5
        circle->mode = 2;
        item_as_conline(circle)->point = {5, 5};
        item_as_conline(circle)->vector = {3, 4};
        add(circle, 300);
        zitem* con = make(TCONLINE);
        con->mode = 0;
        item_as_conline(con)->point = {1, 1};
        item_as_conline(con)->vector = {0, 1};
        add(con, 400);
        zitemtree* sub = itemtree_node_new();
        section_name_insert(sub, "SUB", 500, section_);
        zitem* text = make(TPLOTTEXT);
        zplottext* t = item_as_text(text);
        text->just = 4;
        t->size = 2.5f;
        t->angle = PI / 2;
        t->slant = 0.1f;
        t->pos = {3, 4};
        // As "TEXt ... EXPAND 0.2 WSCALE 1.5" stores them.
        t->font_ref = 0.2f;
        t->expansion = 1.5f;
        add(text, 600);
        zitem* text7 = make(TPLOTTEXT);
        text7->just = 7;
        add(text7, 650);
        zitem* mask = make(TMASK);
        item_as_mask(mask)->origin = {2, 3};
        item_as_mask(mask)->direction = {0, 1};
        item_as_mask(mask)->length1 = 4;
        item_as_mask(mask)->length2 = 6;
        add(mask, 700);
        zitem* bez = make(TBEZIER);
        item_as_bezier(bez)->start = {0, 0};
        item_as_bezier(bez)->control1 = {0, 10};
        item_as_bezier(bez)->control2 = {10, 10};
        item_as_bezier(bez)->end = {10, 0};
        bez->pointage = 2;
        add(bez, 800);
        zitem* arrow = make(TARROW);
        item_as_arrow(arrow)->start = {0, 0};
        item_as_arrow(arrow)->end = {10, 0};
        item_as_arrow(arrow)->head_size = 1.5f;
        add(arrow, 900);
        zitem* dim = make(TDISTANCE);
        zdimitem* d = item_as_dim(dim);
        d->value = 42;
        d->place.size = 3;
        d->place.angle = -PI / 2;
        d->place.slant = 0;
        d->place.pos = {7, 8};
        d->place.width = 4;
        d->place.height = 2;
        add(dim, 1000);
        add(nicked(0, 0, 10, 0, {2, 8}, 0.5f), 1100);
        zitem* arc_ccw = make(TLINE);  // counter-clockwise quarter from (10,0) to (0,10)
        zgeomline_tag& c = item_as_line(arc_ccw)->seg;
        c.start = {10, 0};
        c.end = {0, 10};
        c.centre = {0, 0};
        c.radius = 10;
        c.sweep = PI / 2;
        c.length = 10 * PI / 2;
        add(arc_ccw, 1200);
    }
};

TEST_F(ItemKindsTest, PropertiesByKind)
{
    const float r = std::sqrt(0.5f) * 10;
    struct row {
        int number;
        int line;
        const char* code;
        std::vector<float> out;
    };
    const row rows[] = {
        {13, 100, OK, {270}},              // AT of a line towards -y
        {104, 100, OK, {270}},             // FINish
        {146, 100, OK, {10}},              // LENgth
        {209, 100, "UILARC", {}},          // RADius of a straight line
        {44, 100, "UILARC", {}},           // CENter of a straight line
        {243, 100, OK, {0, 0}},            // STArt
        {94, 100, OK, {0, -10}},           // END
        {36, 100, OK, {0}},                // BRIdges without a pattern
        {285, 100, OK, {0}},               // WIDth without a pattern
        {209, 200, OK, {-10}},             // RADius of a clockwise arc
        {45, 200, OK, {0, 0}},             // CENtre
        {13, 200, OK, {270}},              // AT: tangent at (10,0) going clockwise
        {104, 200, OK, {180}},             // FINish at (0,-10)
        {164, 200, OK, {r, -r}},           // MIDPT at 45 degrees of the sweep
        {197, 200, OK, {3}},               // POIntage
        {252, 200, OK, {4}},               // SUBTYPE
        {265, 200, OK, {1}},               // TYPe
        {209, 1200, OK, {10}},             // RADius of a counter-clockwise arc
        {243, 300, "UILDAT", {}},          // STArt of a construction circle
        {44, 300, OK, {5, 5}},             // its CENter
        {209, 300, OK, {-5}},              // its RADius, clockwise
        {13, 300, OK, {53.130102f}},       // AT: direction of its vector
        {243, 400, OK, {1, 1}},            // construction line
        {94, 400, OK, {1, 101}},
        {104, 400, OK, {90}},
        {209, 400, "UILARC", {}},
        {265, 500, "UILDAT", {}},          // TYPe of a section
        {192, 600, OK, {90}},              // ORIent of a text
        {239, 600, OK, {0.1f / 0.01745329f}},  // SLAnt
        {238, 600, OK, {2.5f}},            // SIZe
        {198, 600, OK, {3, 4}},            // POSition
        {96, 600, OK, {0.2f}},             // EXPAND
        {290, 600, OK, {1.5f}},            // WSCALE
        {13, 600, "UILDAT", {}},           // AT of a text
        {269, 600, "UILTXT", {}},          // VALue of a text
        {146, 700, OK, {4}},               // LENgth of a mask: along its direction
        {285, 700, OK, {6}},               // WIDth of a mask: across it
        {13, 700, OK, {90}},               // AT of a mask
        {198, 700, OK, {2, 3}},            // POSition of a mask
        {104, 700, "UILDAT", {}},          // FINish of a mask
        {192, 700, "UILTXT", {}},          // ORIent of a mask
        {54, 800, OK, {0, 10}},            // CONTROL1
        {55, 800, OK, {10, 10}},           // CONTROL2
        {13, 800, OK, {90}},               // AT of a bezier
        {104, 800, OK, {270}},             // FINish
        {285, 800, OK, {0}},               // WIDth
        {36, 800, OK, {0}},                // BRIdges
        {164, 800, OK, {5, 7.5f}},         // MIDPT: parameter middle
        {54, 200, "UILDAT", {}},           // CONTROL1 of an arc
        {94, 900, OK, {10, 0}},            // END of an arrow: its tip
        {146, 900, OK, {10}},              // LENgth of an arrow
        {164, 900, OK, {5, 0}},            // MIDPT of an arrow
        {238, 900, OK, {1.5f}},            // SIZe of an arrow
        {209, 900, "UILARC", {}},          // RADius of a straight arrow
        {269, 1000, OK, {42}},             // VALue of a dimension
        {192, 1000, OK, {270}},            // ORIent below 0 moved up
        {238, 1000, OK, {3}},
        {198, 1000, OK, {7, 8}},
        {116, 1000, "UILDAT", {}},         // IMAGETYPE of a dimension
        {116, 100, "UILDAT", {}},
        {243, 1300, "UILNEX", {}},         // no item at the line
    };
    for (const row& w : rows) {
        EXPECT_EQ(on(w.number, w.line), w.code) << w.number << " at " << w.line;
        std::vector<float> got = real_stack();
        ASSERT_EQ(got.size(), w.out.size()) << w.number << " at " << w.line;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], w.out[i], 1e-3f) << w.number << " at " << w.line;
        EXPECT_EQ(zstate->text_top, 0) << w.number << " at " << w.line;
    }
}

TEST_F(ItemKindsTest, LengthsAndPointsFollowTheUnits)
{
    doc_->unit = 25.4f;
    EXPECT_EQ(on(146, 100), OK);
    EXPECT_NEAR(real_stack()[0], 10 / 25.4f, 1e-6);
    EXPECT_EQ(on(94, 400), OK);
    EXPECT_NEAR(real_stack()[1], 101 / 25.4f, 1e-5);
    EXPECT_EQ(on(269, 1000), OK);  // a dimension value is already in document units
    EXPECT_EQ(real_stack(), std::vector<float>{42});
}

TEST_F(ItemKindsTest, KindNamesJustificationAndExistence)
{
    const std::pair<int, const char*> kinds[] = {
        {100, "LINE"}, {200, "ARC"}, {300, "CONARC"}, {400, "CONLINE"}, {500, "SECTION"},
        {600, "TEXT"}, {700, "MASK"}, {800, "BEZIER"}, {900, "ARROW"}, {1000, "DISTANCE"},
        {1300, ""}};
    for (const auto& k : kinds) {
        EXPECT_EQ(on(142, k.first), OK) << k.first;
        EXPECT_EQ(zstate->text_top, 1);
        EXPECT_EQ(top_text(), k.second);
    }
    // A bad line number is cleared too.
    EXPECT_EQ(on(142, 1), OK);
    EXPECT_EQ(top_text(), "");

    EXPECT_EQ(on(138, 100), OK);
    EXPECT_EQ(real_stack(), std::vector<float>{1});
    EXPECT_EQ(on(138, 1300), OK);
    EXPECT_EQ(real_stack(), std::vector<float>{0});
    EXPECT_EQ(zstate->text_top, 0);

    EXPECT_EQ(on(144, 600), OK);
    EXPECT_EQ(top_text(), "CENTER");
    EXPECT_EQ(on(144, 650), OK);
    EXPECT_EQ(top_text(), "BOTTOM");
    EXPECT_EQ(on(144, 700), "UILTXT");
    EXPECT_EQ(zstate->text_top, 0);

    // Every justification code.
    const char* words[] = {"TOP LEFT", "TOP", "TOP RIGHT", "LEFT", "CENTER", "RIGHT",
                           "BOTTOM LEFT", "BOTTOM", "BOTTOM RIGHT"};
    for (int c = 0; c < 9; ++c) {
        zitem* copy = make(TPLOTTEXT);
        copy->just = static_cast<int16_t>(c);
        add(copy, 2100 + c);
        EXPECT_EQ(on(144, 2100 + c), OK);
        EXPECT_EQ(top_text(), words[c]) << c;
    }
}

TEST_F(ItemKindsTest, HandleAndNickPoints)
{
    // HANDLEPT: 9.6 rounds to 10; kinds without a box; (0,0) on every failure.
    EXPECT_EQ(on(112, 1000, {9.6f}), "UIDINV");
    EXPECT_EQ(real_stack(), (std::vector<float>{0, 0}));
    EXPECT_EQ(on(112, 100, {5}), "UIDINV");
    EXPECT_EQ(real_stack(), (std::vector<float>{0, 0}));
    EXPECT_EQ(on(112, 1300, {5}), "UILNEX");
    EXPECT_EQ(real_stack(), (std::vector<float>{0, 0}));
    // The centre handle of the dimension text is its box's centre.
    EXPECT_EQ(on(112, 1000, {4.6f}), OK);
    const std::vector<float> centre = real_stack();
    ASSERT_EQ(centre.size(), 2u);
    zitem* dim = nullptr;
    path_line_lookup(":S", 2, 1000, false, &dim);
    ASSERT_NE(dim, nullptr);
    zcoord_tag expect = item_snap_point(dim, 4);
    item_free(&dim);
    EXPECT_NEAR(centre[0], expect.x, 1e-5);
    EXPECT_NEAR(centre[1], expect.y, 1e-5);

    // NICKPOS: n truncated after adding 0.5.
    EXPECT_EQ(on(181, 1100, {1}), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{2, 0}));
    EXPECT_EQ(on(181, 1100, {1.6f}), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{8, 0}));
    EXPECT_EQ(on(181, 1100, {0.4f}), "UIDVAL");
    EXPECT_TRUE(real_stack().empty());
    EXPECT_EQ(on(181, 1100, {3}), "UIDVAL");
    EXPECT_EQ(on(181, 100, {1}), "UIDVAL");  // a line without nicks
    EXPECT_EQ(on(181, 800, {1}), "UILDAT");
    // A count without the operand below it is damaged code.
    zstate->value_top = 0;
    zstate->text_top = 0;
    valstack_push(1);
    EXPECT_EQ(call(181), "CICODE");
    EXPECT_EQ(zstate->value_top, 1);
}

TEST_F(ItemKindsTest, RadialPointsOfArcsAndCircles)
{
    struct row {
        int line;
        float q;
        const char* code;
        std::vector<float> out;
    };
    const row rows[] = {
        {200, 0, OK, {10, 0}},     // the whole circle, not only the swept part
        {200, 1, OK, {0, 10}},
        {200, 1.6f, OK, {-10, 0}},
        {200, -1, OK, {0, -10}},
        {200, 7, OK, {0, -10}},
        {300, 2, OK, {0, 5}},      // construction circle
        {800, 1, OK, {5, 7.5f}},   // bezier: its axis point
        {800, 3, OK, {0, 0}},      // a tie of start and end: the start
        {100, 0, "UILARC", {}},
        {400, 0, "UILARC", {}},
        {600, 0, "UILARC", {}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(on(208, r.line, {r.q}), r.code) << r.line << " " << r.q;
        std::vector<float> got = real_stack();
        ASSERT_EQ(got.size(), r.out.size()) << r.line << " " << r.q;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.out[i], 1e-4f) << r.line << " " << r.q;
    }
}

TEST_F(ItemBuiltinsTest, RadialOfBeziersAgreesWithSampledPoints)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-50, 50);
    for (int k = 0; k < 20; ++k) {
        zitem* b = make(TBEZIER);
        zbezier* z = item_as_bezier(b);
        z->start = {u(rng), u(rng)};
        z->control1 = {u(rng), u(rng)};
        z->control2 = {u(rng), u(rng)};
        z->end = {u(rng), u(rng)};
        const zbezier copy = *z;
        add(b, 100 + k);
        for (int q = 0; q < 4; ++q) {
            ASSERT_EQ(on(208, 100 + k, {static_cast<float>(q)}), OK);
            std::vector<float> p = real_stack();
            const double ux = q == 0 ? 1 : q == 2 ? -1 : 0;
            const double uy = q == 1 ? 1 : q == 3 ? -1 : 0;
            double best = -1e30;
            const int samples = 100000;
            for (int i = 0; i <= samples; ++i) {
                double t = static_cast<double>(i) / samples, s = 1 - t;
                double x = s * s * s * copy.start.x + 3 * s * s * t * copy.control1.x +
                           3 * s * t * t * copy.control2.x + t * t * t * copy.end.x;
                double y = s * s * s * copy.start.y + 3 * s * s * t * copy.control1.y +
                           3 * s * t * t * copy.control2.y + t * t * t * copy.end.y;
                best = std::max(best, x * ux + y * uy);
            }
            EXPECT_NEAR(p[0] * ux + p[1] * uy, best, 1e-3) << k << " " << q;
        }
    }
}

// NTHNICKN or NTHNICKW of n.
struct nick_call {
    std::string code;
    float value;
};

class NickTallyTest : public ItemBuiltinsTest {
protected:
    nick_call nth(int number, float n)
    {
        stacks({n});
        std::string c = call(number);
        return {c, real_stack().empty() ? -1.0f : real_stack().back()};
    }
};

TEST_F(NickTallyTest, NicksAcrossAJointCountOnce)
{
    // Two lines of two nicks, meeting with nicks at the joint: three nicks.
    add(nicked(0, 0, 10, 0, {2, 10}, 0.5f), 100);
    add(nicked(10, 0, 20, 0, {0, 6}, 0.5f), 200);
    nick_call c = nth(182, 1);
    EXPECT_EQ(c.code, OK);
    EXPECT_EQ(c.value, 3);
    // The same lines apart count four.
    section_ = itemtree_node_new();
    section_name_insert(section_, "T", 200, doc_->root);
    add(nicked(0, 5, 10, 5, {2, 10}, 0.5f), 100);
    add(nicked(11, 5, 20, 5, {0, 6}, 0.5f), 200);
    EXPECT_EQ(nth(182, 1).value, 7);
    // Other widths, in ascending order; widths within 0.001 merge.
    add(nicked(0, 9, 10, 9, {5}, 0.2f), 300);
    add(nicked(0, 8, 10, 8, {5}, 0.2005f), 400);
    add(nicked(0, 7, 10, 7, {5}, 1.0f), 500);
    EXPECT_NEAR(nth(183, 1).value, 0.2f, 1e-6);
    EXPECT_EQ(nth(182, 1).value, 2);
    EXPECT_NEAR(nth(183, 3).value, 1.0f, 1e-6);
    doc_->unit = 25.4f;
    EXPECT_NEAR(nth(183, 3).value, 1.0f / 25.4f, 1e-6);
    // Out of range: "UIDVAL" and 0.
    for (float n : {0.0f, 4.0f, -1.0f}) {
        nick_call bad = nth(182, n);
        EXPECT_EQ(bad.code, "UIDVAL") << n;
        EXPECT_EQ(bad.value, 0) << n;
    }
    // Lines of zero pointage are passed over.
    zitem* thin = nicked(0, 6, 10, 6, {5}, 3.0f);
    thin->pointage = 0;
    add(thin, 600);
    EXPECT_EQ(nth(182, 4).code, "UIDVAL");
}

TEST_F(NickTallyTest, TallyAgreesWithASortedMapModel)
{
    // Five sections of 40 nicked lines each, of random widths, some meeting
    // their predecessor with nicks at the joint.
    std::mt19937 rng(11);
    const float widths[] = {0.3f, 0.5f, 0.8f, 1.2f};
    std::map<float, int> model;
    for (int design = 0; design < 5; ++design) {
        section_ = itemtree_node_new();
        char name[8];
        std::snprintf(name, sizeof name, "D%d", design);
        section_name_insert(section_, name, 1000 + design * 10, doc_->root);
        const float y = static_cast<float>(design * 100);
        float x = 0;
        bool previous_ends_nicked = false;
        float previous_width = 0;
        for (int i = 0; i < 40; ++i) {
            const float w = widths[rng() % 4];
            const bool joined = rng() % 2 == 0;
            const bool first_at_start = rng() % 2 == 0;
            const bool last_at_end = rng() % 2 == 0;
            if (!joined)
                x += 1;
            std::vector<float> nicks;
            if (first_at_start)
                nicks.push_back(0);
            nicks.push_back(5);
            if (last_at_end)
                nicks.push_back(10);
            add(nicked(x, y, x + 10, y, nicks, w), 100 + i);
            int count = static_cast<int>(nicks.size());
            // The first line of a section does not meet the last of the one before.
            if (i > 0 && joined && previous_ends_nicked && first_at_start && previous_width == w)
                --count;
            model[w] += count;
            previous_ends_nicked = last_at_end;
            previous_width = w;
            x += 10;
        }
    }
    int n = 1;
    for (const auto& entry : model) {
        nick_call c = nth(182, static_cast<float>(n));
        EXPECT_EQ(c.code, OK);
        EXPECT_EQ(c.value, static_cast<float>(entry.second)) << entry.first;
        EXPECT_NEAR(nth(183, static_cast<float>(n)).value, entry.first, 1e-6);
        ++n;
    }
    EXPECT_EQ(nth(182, static_cast<float>(n)).code, "UIDVAL");
}

TEST_F(ItemKindsTest, EachBuiltinRunsCompiled)
{
    struct row {
        const char* text;
        int type;
        std::vector<float> out;
        const char* out_text;
    };
    const row rows[] = {
        {"AT(:S,1)", T_N, {270}, nullptr},
        {"FINISH(:S,2)", T_N, {180}, nullptr},
        {"XORD(START(:S,1))", T_N, {0}, nullptr},
        {"YORD(END(:S,1))", T_N, {-10}, nullptr},
        {"XORD(CENTER(:S,3))", T_N, {5}, nullptr},
        {"XORD(CENTRE(:S,3))", T_N, {5}, nullptr},
        {"RADIUS(:S,2)", T_N, {-10}, nullptr},
        {"LENGTH(:S,7)", T_N, {4}, nullptr},
        {"WIDTH(:S,7)", T_N, {6}, nullptr},
        {"BRIDGES(:S,1)", T_N, {0}, nullptr},
        {"YORD(CONTROL1(:S,8))", T_N, {10}, nullptr},
        {"XORD(CONTROL2(:S,8))", T_N, {10}, nullptr},
        {"POINTAGE(:S,2)", T_N, {3}, nullptr},
        {"SUBTYPE(:S,2)", T_N, {4}, nullptr},
        {"TYPE(:S,1)", T_N, {1}, nullptr},
        {"ORIENT(:S,6)", T_N, {90}, nullptr},
        {"SIZE(:S,6)", T_N, {2.5f}, nullptr},
        {"SLANT(:S,10)", T_N, {0}, nullptr},
        {"XORD(POSITION(:S,6))", T_N, {3}, nullptr},
        {"VALUE(:S,10)", T_N, {42}, nullptr},
        {"EXPAND(:S,6)", T_N, {0.2f}, nullptr},
        {"WSCALE(:S,6)", T_N, {1.5f}, nullptr},
        {"ITEMEXISTS(:S,13)", T_N, {0}, nullptr},
        {"YORD(MIDPT(:S,8))", T_N, {7.5f}, nullptr},
        {"XORD(NICKPOS((:S,11),2))", T_N, {8}, nullptr},
        {"YORD(RADIAL((:S,2),TOP))", T_N, {10}, nullptr},
        {"XORD(HANDLEPT((:S,10),10))", T_N, {0}, nullptr},
        {"NTHNICKN(1)", T_N, {2}, nullptr},
        {"NTHNICKW(1)", T_N, {0.5f}, nullptr},
        {"ITEMTYPE(:S,8)", T_T, {}, "BEZIER"},
        {"JUSTIFY(:S,6)", T_T, {}, "CENTER"},
    };
    for (const row& r : rows) {
        std::string c = run(r.text, r.type);
        if (std::string(r.text).find("HANDLEPT") != std::string::npos)
            EXPECT_EQ(c, "UIDINV") << r.text;
        else
            EXPECT_EQ(c, OK) << r.text;
        if (r.out_text) {
            EXPECT_EQ(top_text(), r.out_text) << r.text;
            continue;
        }
        std::vector<float> got = real_stack();
        ASSERT_FALSE(got.empty()) << r.text;
        EXPECT_NEAR(got.back(), r.out[0], 1e-4f) << r.text;
    }
    EXPECT_EQ(run("IMAGETYPE(:S,1)", T_N), "UILDAT");
}

}  // namespace
