// ASHL object records: layouts by class version, shared references, failed
// and nested records, and the joining of a fill's boundary into paths (the
// end-point index against the plain walk).

#include "kernel/readers/ashl_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kernel/readers/ashl_codec.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_queries.h"
#include "kernel/readers/ashl_test_fixture.h"

namespace {

// The caller owns the returned document and releases it with vtlFreeDoc. The result is null when
// the read fails, so each test checks it before use.
vtlDoc* read(const char* fixture)
{
    return vtlReadFile(ashl_fixture(fixture).c_str());
}

// The second line guards the alignment of the stream: had the two extra bytes of the first been
// left unread, or taken for style 3 as well, its coordinates would come out shifted.
TEST(AshlObjects, LineOfStyleAboveThreeReadsTwoBytesMore)
{
    vtlDoc* doc = read("line_style.ashl");
    ASSERT_NE(doc, nullptr);
    vtlLine* first = static_cast<vtlLine*>(doc->models->objects);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->style, 5);
    EXPECT_EQ(first->styleExtra[0], 9);
    vtlLine* second = static_cast<vtlLine*>(first->next);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->style, 3);
    EXPECT_EQ(second->styleExtra[0], 0);
    EXPECT_EQ(second->end[0], 2);
    EXPECT_EQ(second->end[3], 1);   // a point's w
    vtlFreeDoc(doc);
}

TEST(AshlObjects, ArcWhoseStartIsItsEndIsAFullCircle)
{
    vtlDoc* doc = read("arcs.ashl");
    ASSERT_NE(doc, nullptr);
    vtlArc* full = static_cast<vtlArc*>(doc->models->objects);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->type, VTL_ARC);
    EXPECT_EQ(full->fullCircle, 1);
    // Start and end coincide here, so the angle between them would be 0; the fullCircle flag tells
    // a whole turn from an empty one. The value is compared exactly, while the quarter's computed
    // sweep gets a tolerance.
    EXPECT_EQ(vtlArcSweep(full), 360.0);
    vtlArc* quarter = static_cast<vtlArc*>(full->next);
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(quarter->fullCircle, 0);
    EXPECT_NEAR(vtlArcSweep(quarter), 90.0, 1e-12);
    EXPECT_NEAR(vtlArcRadius(quarter), 5.0, 1e-12);
    vtlFreeDoc(doc);
}

TEST(AshlObjects, SharedReferencesLiveInTheirScope)
{
    vtlDoc* doc = read("hatch_refs.ashl");
    ASSERT_NE(doc, nullptr);
    vtlHatch* outer = static_cast<vtlHatch*>(doc->models->objects);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(outer->pattern, nullptr);
    EXPECT_EQ(outer->pattern->type, VTL_STYLE);
    vtlStyle* style = static_cast<vtlStyle*>(outer->pattern);
    EXPECT_EQ(style->kind, 17);
    EXPECT_STREQ(style->name, "Std1");
    EXPECT_STREQ(style->fontName, "Arial");
    EXPECT_FLOAT_EQ(style->charHeight, 2.5f);
    // Number 1 inside the scope is the same style; after it the table is empty.
    vtlHatch* inner = static_cast<vtlHatch*>(outer->boundary);
    ASSERT_NE(inner, nullptr);
    // Pointers are compared, not contents: a shared reference must give the one style object, not
    // an equal copy.
    EXPECT_EQ(inner->pattern, outer->pattern);
    vtlHatch* after = static_cast<vtlHatch*>(outer->next);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->pattern, nullptr);
    EXPECT_EQ(outer->hatchValue, 2.0);
    vtlFreeDoc(doc);
}

TEST(AshlObjects, FillJoinsABackwardLine)
{
    vtlDoc* doc = read("fill.ashl");
    ASSERT_NE(doc, nullptr);
    vtlFill* fill = static_cast<vtlFill*>(doc->models->objects);
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(fill->boundary, nullptr);
    ASSERT_EQ(fill->boundary->type, VTL_PATH);
    // The path takes the place of both lines in the boundary list; the lines are now reached
    // through path->first and their own next links.
    EXPECT_EQ(fill->boundary->next, nullptr);
    vtlPath* path = static_cast<vtlPath*>(fill->boundary);
    // Segments join only when they agree on style and auxInt1, among others, and the path carries
    // these common values itself.
    EXPECT_EQ(path->style, 1);
    EXPECT_EQ(path->auxInt1, 7);
    vtlLine* a = static_cast<vtlLine*>(path->first);
    vtlLine* b = static_cast<vtlLine*>(a->next);
    // The chain from first must end at last, so exactly two segments are in this path.
    ASSERT_EQ(b, static_cast<vtlLine*>(path->last));
    EXPECT_EQ(a->end[0], 10);
    EXPECT_EQ(b->start[0], 10);
    EXPECT_EQ(b->start[1], 0);
    EXPECT_EQ(b->end[1], 10);   // reversed
    vtlFreeDoc(doc);
}

// A failed record costs only itself: the document is still returned, neither spline is linked into
// the object list, and the line stays as its only member.
TEST(AshlObjects, SplineCountsBeyondTheArraysFailTheRecord)
{
    // Warning state is reset before and after the test, so that the alert count depends on this
    // fixture alone and later tests start afresh.
    vtlObjectWarningReset();
    ashl_alerts alerts;
    vtlDoc* doc = read("spline_bad.ashl");
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->models->objects, nullptr);
    EXPECT_EQ(doc->models->objects->type, VTL_LINE);
    EXPECT_EQ(doc->models->objects->next, nullptr);
    EXPECT_EQ(alerts.count("Error reading object of type spline"), 2);
    vtlFreeDoc(doc);
    vtlObjectWarningReset();
}

TEST(AshlObjects, NestingStopsAtSixtyFour)
{
    vtlObjectWarningReset();
    ashl_alerts alerts;
    vtlDoc* doc = read("deep_groups.ashl");
    ASSERT_NE(doc, nullptr);
    int depth = 0;
    const vtlObject* o = doc->models->objects;
    // Goes down the first member of each group. The walk ends on null or on another type; the
    // check after it requires null, so the innermost group that was kept is empty.
    while (o && o->type == VTL_CLUMP) {
        depth++;
        o = static_cast<const vtlGroup*>(o)->members;
    }
    EXPECT_EQ(depth, VTL_MAX_DEPTH);
    EXPECT_EQ(o, nullptr);
    // One alert for the whole nest: the record that goes too deep fails alone, and the groups
    // around it are kept.
    EXPECT_EQ(alerts.count("Error reading object of type clump"), 1);
    vtlFreeDoc(doc);
    vtlObjectWarningReset();
}

TEST(AshlObjects, RegistryNamesAndRecords)
{
    // Records come from the current pool, so a pool scope must be open before vtlNewObject is
    // called.
    ashl_pool_scope pool;
    char name[12];
    EXPECT_STREQ(vtlTypeName(VTL_TEXTED, name, sizeof name), "textEd");
    // The bound counts the terminator: a cap of 5 leaves four characters, "nurb".
    EXPECT_STREQ(vtlTypeName(VTL_NURBSURF, name, 5), "nurb");
    // 0 and 45 lie just outside the registry's 1 to 44; the others are registered types that have
    // no record of their own.
    for (int id : std::initializer_list<int>{VTL_SYMBMAST, VTL_FILE, VTL_GOBJECT, VTL_LAYRTBL, VTL_COLORTAB, 0, 45})
        EXPECT_EQ(vtlNewObject(id), nullptr) << id;
    vtlGroup* g = static_cast<vtlGroup*>(vtlNewObject(VTL_PANEL));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, VTL_PANEL);
    // A new group starts with an identity transform: in a 4 by 4 array, elements 0 and 5 are on
    // the diagonal and element 1 is off it.
    EXPECT_EQ(g->transform[0], 1);
    EXPECT_EQ(g->transform[5], 1);
    EXPECT_EQ(g->transform[1], 0);
    vtlFreeObject(g);
}

// ---- fill joining ----

struct seg_spec {
    bool arc;
    double a[4], b[4];       // line: start, end
    double c[4], u[4], v[4]; // arc: centre, start radius, yAxis (same length)
    // In degrees. The arc's point at angle t is c + cos(t) u + sin(t) v, so a sweep of 90 ends at
    // c + v.
    double sweep;
};

// A line or arc, drawn backwards when asked (an arc then starts at its end
// and turns the other way).
vtlObject* make_segment(const seg_spec& s, int16_t style, int id, bool backwards = false)
{
    vtlObject* o;
    if (s.arc) {
        vtlArc* a = static_cast<vtlArc*>(vtlNewObject(VTL_ARC));
        double cs[2];
        vtlCosSinDeg(s.sweep, cs);
        for (int i = 0; i < 4; i++) {
            a->center[i] = s.c[i];
            a->start[i] = s.c[i] + s.u[i];
            a->end[i] = s.c[i] + cs[0] * s.u[i] + cs[1] * s.v[i];
            a->yAxis[i] = s.v[i];
            // Backwards, the start radius becomes cos u + sin v, and the axis must point along the
            // opposite turn, which is sin u - cos v. For a sweep of 90 the arc starts at c + v
            // with yAxis u, and so ends at c + u, the old start. The axis is computed from the
            // spec, so the swap does not disturb it.
            if (backwards) {
                std::swap(a->start[i], a->end[i]);
                a->yAxis[i] = cs[1] * s.u[i] - cs[0] * s.v[i];
            }
        }
        o = a;
    } else {
        vtlLine* l = static_cast<vtlLine*>(vtlNewObject(VTL_LINE));
        vtlCopy(4, backwards ? s.b : s.a, l->start);
        vtlCopy(4, backwards ? s.a : s.b, l->end);
        o = l;
    }
    o->style = style;
    // Joining compares auxInt1 but not auxInt2, so the id can differ between segments without
    // keeping them apart, and it still names the segment afterwards.
    o->auxInt2 = id;
    return o;
}

// A polyline of lines and arcs in the plane z = const through random points.
std::vector<seg_spec> polyline(std::mt19937& rng, double ox, double oy, int n)
{
    std::uniform_real_distribution<double> step(-5, 5), sweep(10, 300), z(-3, 3);
    std::vector<seg_spec> out;
    double p[4] = {ox, oy, z(rng), 1};
    for (int i = 0; i < n; i++) {
        seg_spec s{};
        if (rng() % 3 == 0) {
            s.arc = true;
            // Sweeps of 10 to 300 degrees stay clear of 0 and 360, where start and end would meet
            // and the arc would count as a full circle.
            s.sweep = sweep(rng);
            double cu[2] = {step(rng), step(rng)};
            // The added 0.5 keeps the radius above zero even when both random steps are close to
            // 0.
            double r = std::hypot(cu[0], cu[1]) + 0.5;
            double ang = std::atan2(cu[1], cu[0]);
            s.u[0] = r * std::cos(ang);
            s.u[1] = r * std::sin(ang);
            // The sign picks the turn: v is u rotated by 90 degrees one way or the other, with the
            // same length, as seg_spec requires.
            double sign = (rng() % 2) ? 1 : -1;
            s.v[0] = -sign * s.u[1];
            s.v[1] = sign * s.u[0];
            // All four components are set: u[3] is 0, so the centre gets w = 1 from p. The loop
            // that moves p on stops at three and leaves its w at 1.
            for (int k = 0; k < 4; k++)
                s.c[k] = p[k] - s.u[k];
            double cs[2];
            vtlCosSinDeg(s.sweep, cs);
            for (int k = 0; k < 3; k++)
                p[k] = s.c[k] + cs[0] * s.u[k] + cs[1] * s.v[k];
        } else {
            vtlCopy(4, p, s.a);
            // The x step lies between 1 and 11, so a line cannot have zero length.
            p[0] += step(rng) + 6;
            p[1] += step(rng);
            vtlCopy(4, p, s.b);
        }
        out.push_back(s);
    }
    return out;
}

// The points a path passes through, arcs sampled at their middle.
std::vector<std::array<double, 3>> trace(const vtlPath* p)
{
    std::vector<std::array<double, 3>> pts;
    for (const vtlObject* s = p->first; s; s = s->next) {
        const double *a, *b;
        EXPECT_TRUE(vtlSegmentEnds(s, &a, &b));
        // Only the first segment adds its start; later ones begin where the one before ended. A
        // line then adds one point and an arc two, its middle and its end.
        if (pts.empty())
            pts.push_back({a[0], a[1], a[2]});
        if (s->type == VTL_ARC) {
            const vtlArc* arc = static_cast<const vtlArc*>(s);
            // The reversed bit is a working mark of the join and must be cleared again by the time
            // the join returns.
            EXPECT_EQ(arc->arcBits & VTL_ARC_REVERSED, 0);
            double u[4], cs[2];
            vtlSub(4, arc->start, arc->center, u);
            // Ends alone cannot show whether a reversed arc had its yAxis turned too. The point at
            // half the sweep can: with a wrong axis it falls on another part of the circle.
            vtlCosSinDeg(vtlArcSweep(arc) / 2, cs);
            pts.push_back({arc->center[0] + cs[0] * u[0] + cs[1] * arc->yAxis[0],
                           arc->center[1] + cs[0] * u[1] + cs[1] * arc->yAxis[1],
                           arc->center[2] + cs[0] * u[2] + cs[1] * arc->yAxis[2]});
        }
        pts.push_back({b[0], b[1], b[2]});
    }
    return pts;
}

// The expected points, computed from the specs with the same sampling as for a path, so that both
// lists match index by index. u and v have no z part, so an arc's z is that of its centre.
std::vector<std::array<double, 3>> trace(const std::vector<seg_spec>& poly)
{
    std::vector<std::array<double, 3>> pts;
    for (const seg_spec& s : poly) {
        if (s.arc) {
            double cs[2], half[2];
            vtlCosSinDeg(s.sweep, cs);
            vtlCosSinDeg(s.sweep / 2, half);
            if (pts.empty())
                pts.push_back({s.c[0] + s.u[0], s.c[1] + s.u[1], s.c[2] + s.u[2]});
            pts.push_back({s.c[0] + half[0] * s.u[0] + half[1] * s.v[0], s.c[1] + half[0] * s.u[1] + half[1] * s.v[1],
                           s.c[2]});
            pts.push_back({s.c[0] + cs[0] * s.u[0] + cs[1] * s.v[0], s.c[1] + cs[0] * s.u[1] + cs[1] * s.v[1], s.c[2]});
        } else {
            if (pts.empty())
                pts.push_back({s.a[0], s.a[1], s.a[2]});
            pts.push_back({s.b[0], s.b[1], s.b[2]});
        }
    }
    return pts;
}

bool same_points(std::vector<std::array<double, 3>> a, const std::vector<std::array<double, 3>>& b, bool reversed)
{
    if (reversed)
        std::reverse(a.begin(), a.end());
    // The sizes must agree before the loop indexes both lists; a difference also reveals a lost or
    // extra segment.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        for (int k = 0; k < 3; k++)
            if (std::fabs(a[i][k] - b[i][k]) > 1e-7)
                return false;
    return true;
}

TEST(AshlObjects, ShuffledPartlyReversedPolylinesJoinBack)
{
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        ashl_pool_scope pool;
        std::vector<std::vector<seg_spec>> polys;
        std::vector<std::pair<int, int>> order;   // polyline, segment
        for (int k = 0; k < 5; k++) {
            // Origins 1000 apart in x keep the polylines from touching: eight segments of at most
            // about 15 units each reach no further than some 120. Each has 1 to 8 segments.
            polys.push_back(polyline(rng, 1000.0 * k, 0, 1 + static_cast<int>(rng() % 8)));
            for (int j = 0; j < static_cast<int>(polys.back().size()); j++)
                order.push_back({k, j});
        }
        std::shuffle(order.begin(), order.end(), rng);
        vtlObject* list = nullptr;
        vtlObject** tail = &list;
        vtlObject* other = vtlNewObject(VTL_POINT);
        for (auto& [k, j] : order) {
            seg_spec s = polys[k][j];
            // The style is the polyline's number, which later tells which polyline an element came
            // from. About half of the segments are drawn backwards.
            vtlObject* o = make_segment(s, static_cast<int16_t>(k), k * 100 + j, rng() % 2 == 1);
            *tail = o;
            tail = &o->next;
        }
        *tail = other;
        vtlJoinFillBoundary(&list);
        ASSERT_EQ(list, other) << seed;   // the other object goes first
        std::vector<bool> found(polys.size(), false);
        int elements = 0;
        for (vtlObject* o = list->next; o; o = o->next, elements++) {
            int k = o->style;
            std::vector<std::array<double, 3>> got;
            if (o->type == VTL_PATH) {
                got = trace(static_cast<vtlPath*>(o));
            } else {
                const double *a, *b;
                ASSERT_TRUE(vtlSegmentEnds(o, &a, &b));
                got = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
                if (o->type == VTL_ARC) {
                    // A polyline of one segment stays a bare line or arc. To sample an arc's
                    // middle it is wrapped in a temporary path; trace follows next until null, so
                    // the link is cut for the call and then restored for the outer loop.
                    vtlPath single{};
                    single.first = single.last = o;
                    vtlObject* keep = o->next;
                    o->next = nullptr;
                    got = trace(&single);
                    o->next = keep;
                }
            }
            std::vector<std::array<double, 3>> want = trace(polys[k]);
            // Either direction is right: segments are drawn both ways at random, so the joined
            // path may run from either end.
            EXPECT_TRUE(same_points(got, want, false) || same_points(got, want, true)) << "seed " << seed << " poly " << k;
            found[k] = true;
        }
        // As many elements as polylines means that none was left in several pieces.
        EXPECT_EQ(elements, static_cast<int>(polys.size())) << seed;
    }
}

// A signature of a joined list: per element its type and its segments'
// ids with their ends, so that two joins can be compared exactly.
std::vector<double> signature(const vtlObject* list)
{
    std::vector<double> sig;
    for (const vtlObject* o = list; o; o = o->next) {
        // The negative mark separates elements, as ids and lattice coordinates are not negative: a
        // path (type 35) gives -1035, a loose line -1001.
        sig.push_back(-1000 - o->type);
        const vtlObject* first = o->type == VTL_PATH ? static_cast<const vtlPath*>(o)->first : o;
        for (const vtlObject* s = first; s; s = s->next) {
            sig.push_back(s->auxInt2);
            const double *a, *b;
            if (vtlSegmentEnds(s, &a, &b))
                sig.insert(sig.end(), {a[0], a[1], b[0], b[1]});
            // For a loose segment, next leads to the following element of the list, not to a
            // segment of the same path, so only one is taken.
            if (o->type != VTL_PATH)
                break;
        }
    }
    return sig;
}

TEST(AshlObjects, EndPointIndexJoinsAsTheWalk)
{
    // Segments on a small lattice: many ends meet, in every orientation.
    for (unsigned seed = 1; seed <= 30; seed++) {
        ashl_pool_scope pool;
        vtlObject* lists[2] = {nullptr, nullptr};
        for (int which = 0; which < 2; which++) {
            // Both passes start from the same seed and so build equal lists. Two are needed
            // because joining relinks and may reverse the objects themselves.
            std::mt19937 rng(seed);
            vtlObject** tail = &lists[which];
            int n = 10 + static_cast<int>(rng() % 60);
            for (int i = 0; i < n; i++) {
                seg_spec s{};
                s.a[0] = rng() % 4;
                s.a[1] = rng() % 4;
                s.b[0] = rng() % 4;
                // An offset of 1e-5 has the square 1e-10, below the limit of 1e-8. Such ends meet
                // without being equal, so an index that looked up exact coordinates only would
                // miss joins that the walk finds.
                s.b[1] = rng() % 4 + 1e-5 * (rng() % 2);   // within the meeting distance
                s.a[3] = s.b[3] = 1;
                // Two styles on one lattice: ends that meet but differ in style must stay apart.
                vtlObject* o = make_segment(s, static_cast<int16_t>(rng() % 2), i);
                *tail = o;
                tail = &o->next;
            }
        }
        vtlJoinFillBoundaryWalk(&lists[0]);
        vtlJoinFillBoundary(&lists[1]);
        // The comparison is exact and covers order, orientation and coordinates, not just which
        // segments were joined.
        EXPECT_EQ(signature(lists[0]), signature(lists[1])) << "seed " << seed;
    }
}

} // namespace

namespace {

TEST(AshlObjects, TextsAndDimensions)
{
    for (const char* fixture : {"dims.ashl", "dims_old.ashl"}) {
        SCOPED_TRACE(fixture);
        bool old = std::strcmp(fixture, "dims_old.ashl") == 0;
        vtlDoc* doc = read(fixture);
        ASSERT_NE(doc, nullptr);
        vtlTextObj* text = static_cast<vtlTextObj*>(doc->models->objects);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->type, VTL_TEXTED);
        EXPECT_EQ(text->matrix[1], 5);    // stored transposed
        EXPECT_EQ(text->matrix[4], 2);
        EXPECT_EQ(text->position[2], 9);
        EXPECT_EQ(text->position[3], 1);
        EXPECT_EQ(text->justify, 16);     // from the run's character style
        ASSERT_NE(text->runs, nullptr);
        EXPECT_STREQ(text->runs->text, "12.5");
        EXPECT_EQ(text->runs->style, text->defaultStyle);
        ASSERT_EQ(text->runs->runStyleCount, 1);
        EXPECT_EQ(text->runs->runStyles[0].style, text->defaultStyle);
        EXPECT_EQ(text->runs->runStyles[0].value, 6);

        vtlLinDim* lin = static_cast<vtlLinDim*>(text->next);
        ASSERT_NE(lin, nullptr);
        ASSERT_EQ(lin->type, VTL_LDIMEN);
        EXPECT_STREQ(lin->dimText, "<>");
        ASSERT_NE(lin->text, nullptr);
        EXPECT_EQ(lin->text->type, VTL_TEXTED);
        EXPECT_EQ(lin->lkind, 2);
        EXPECT_EQ(lin->lc, 'x');
        // For example, a difference of (3, 4) has length 5 and gives (0.6, 0.8).
        EXPECT_DOUBLE_EQ(lin->ldir[0], 0.6);   // lp1 to lp2, made a unit vector
        EXPECT_DOUBLE_EQ(lin->ldir[1], 0.8);
        if (old) {
            // Here 0.4 * 2.5 = 1.0.
            EXPECT_FLOAT_EQ(lin->lx1, 1.0f);   // 0.4 times the text height
            EXPECT_FLOAT_EQ(lin->tHeight, 2.5f);
        } else {
            EXPECT_FLOAT_EQ(lin->lx2, 0.75f);
            EXPECT_FLOAT_EQ(lin->lx3[5], 6.0f);
            EXPECT_FLOAT_EQ(lin->tHeight, 3.5f);
            EXPECT_STREQ(lin->tS1, "tol+");
            EXPECT_EQ(lin->tS2, nullptr);
        }
        vtlRadDim* rad = static_cast<vtlRadDim*>(lin->next);
        ASSERT_NE(rad, nullptr);
        ASSERT_EQ(rad->type, VTL_RDIMEN);
        EXPECT_EQ(rad->tB5, 9);                  // class version 4: one byte after the vectors
        EXPECT_EQ(rad->rvec1[2], 1);
        EXPECT_FLOAT_EQ(rad->tHeight, 2.5f);
        // The list ends after the text and the two dimensions, so no record was lost or read
        // twice.
        EXPECT_EQ(rad->next, nullptr);
        vtlFreeDoc(doc);
    }
}

TEST(AshlObjects, CountsAndIndexesFromDamagedData)
{
    {
        ashl_alerts alerts;
        EXPECT_EQ(read("count_huge.ashl"), nullptr);   // a layer count beyond the file
        EXPECT_EQ(vtlLastReadStatus(), -108);
        EXPECT_EQ(alerts.count("Bad data in file"), 1);
    }
    ashl_pool_scope pool;
    // Shared references below 1 or past the table name no object.
    ashl_bytes b({0x7F, 0xC0, 0x05});
    vtlRefScopeBegin(b.f);
    // The pointer is preset to a non-null address that is not dereferenced. Only then does null
    // afterwards prove that the read stored it; the second reference is prepared in the same way.
    vtlObject* r = reinterpret_cast<vtlObject*>(&b);
    vtlFormat(b.f, "Q", &r);
    EXPECT_EQ(r, nullptr);
    r = reinterpret_cast<vtlObject*>(&b);
    vtlFormat(b.f, "Q", &r);
    EXPECT_EQ(r, nullptr);
    vtlRefScopeEnd(b.f);
}

} // namespace

namespace {

TEST(AshlObjects, RationalSplineReadsFourRowsBeforeItsKnots)
{
    vtlDoc* doc = read("spline_rational.ashl");
    ASSERT_NE(doc, nullptr);
    vtlSpline* s = static_cast<vtlSpline*>(doc->models->objects);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->type, VTL_SPLINE);
    EXPECT_EQ(s->pointCount, 2);
    EXPECT_EQ(s->pointCapacity, 3);
    // points[j] starts at coords[j * (dim + 1)]. With three coordinates and a weight the stride is
    // 4, so points[1] begins at coords[4] and its weight is coords[7].
    EXPECT_EQ(s->points[1][0], 2);
    EXPECT_EQ(s->points[1][2], 6);
    EXPECT_EQ(s->points[0][3], 0.5);   // the weights
    EXPECT_EQ(s->points[1][3], 0.25);
    EXPECT_EQ(s->points[2][3], 1);     // unused capacity keeps its preset
    // The knots come after the weights in the record, so this value is right only if the fourth
    // row was read first.
    EXPECT_EQ(s->knots[3], 1);
    ASSERT_NE(s->next, nullptr);
    // The line after the spline is found only when the spline's record was consumed to its exact
    // end.
    EXPECT_EQ(s->next->type, VTL_LINE);
    vtlFreeDoc(doc);
}

} // namespace
