// ASHL queries: attributes by name and prefix, document variables for the
// design side and grain, arc sweeps in any frame, Bezier segments of
// splines, and the linear solve against a plain elimination.

#include "kernel/readers/ashl_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"
#include "kernel/readers/ashl_test_fixture.h"

namespace {

// Checks the query and vector functions against expected values, partly on drawings read from
// fixtures and partly on data built in memory. This helper hands back the reader's result
// unchecked, so the tests that need the document assert it is not null, and they release it with
// vtlFreeDoc once they have finished with its objects. Tests that create objects without a
// document hold an ashl_pool_scope instead, which must be in place before the first vtlNewObject.
// Random inputs come from fixed seeds and are compared with the values they were built from or
// with a second solver.
vtlDoc* read(const char* fixture)
{
    return vtlReadFile(ashl_fixture(fixture).c_str());
}

TEST(AshlQueries, AttributesByNameAndPrefix)
{
    vtlDoc* doc = read("plain.ashl");
    ASSERT_NE(doc, nullptr);
    vtlObject* line = doc->models->objects;
    ASSERT_NE(line, nullptr);
    char text[128];
    vtlAttrBridge(line, text, sizeof text);
    EXPECT_STREQ(text, "7");                    // ".b" is a prefix of ".bridge"
    vtlAttrText(line, "Long", text, sizeof text);
    EXPECT_EQ(std::strlen(text), 127u);         // 300 characters into 128
    EXPECT_TRUE(vtlAttrHas(line, "Long"));
    EXPECT_FALSE(vtlAttrHas(line, "Short"));
    EXPECT_EQ(vtlAttrLinetype(line), 101);
    EXPECT_EQ(vtlAttrIntOr0(line, ".bx"), 7);
    // Asking twice with different fallbacks shows that the result is the caller's value and not a
    // stored 0.
    EXPECT_EQ(vtlAttrInt(line, "PanelLevel", 0), 0);
    EXPECT_EQ(vtlAttrInt(line, "PanelLevel", 9), 9);
    EXPECT_EQ(vtlAttrReal(line, ".linetype"), 101.0);
    // A null object answers as absent and leaves dst alone.
    std::strcpy(text, "kept");
    vtlAttrText(nullptr, ".b", text, sizeof text);
    EXPECT_STREQ(text, "kept");
    EXPECT_FALSE(vtlAttrHas(nullptr, ".b"));
    EXPECT_EQ(vtlAttrLinetype(nullptr), 0);
    EXPECT_EQ(vtlObjectLayer(nullptr), -1);
    EXPECT_EQ(vtlObjectLayer(line), 0);
    EXPECT_EQ(vtlModelByName(doc, "Model 2"), doc->models->next);
    // Model names match whole: "Model" does not find "Model 2".
    EXPECT_EQ(vtlModelByName(doc, "Model"), nullptr);
    EXPECT_EQ(vtlModelByName(nullptr, "Model 2"), nullptr);
    // A line without attributes.
    EXPECT_FALSE(vtlAttrHas(doc->models->next->objects, ".b"));
    vtlFreeDoc(doc);
}

TEST(AshlQueries, SettingAttributes)
{
    ashl_pool_scope pool;
    vtlObject* line = vtlNewObject(VTL_LINE);
    EXPECT_EQ(vtlAttrSet(nullptr, "a", "b"), 1);
    EXPECT_EQ(vtlAttrSet(line, ".linetype", "3"), 0);
    EXPECT_EQ(vtlAttrSet(line, ".l", "x"), 0);          // a new pair: names differ in length
    EXPECT_EQ(vtlAttrSet(line, ".linetype", "204"), 0); // replaced
    EXPECT_EQ(vtlAttrLinetype(line), 204);
    // The pairs are .linetype and .l; setting .linetype again replaced its value without adding a
    // third.
    EXPECT_EQ(line->attrs->count, 2);
    std::string big(20000, 'v');
    EXPECT_EQ(vtlAttrSet(line, "big", big.c_str()), 0);
    // One value of 20000 characters fits but a second does not, and the refused call must leave
    // the earlier pairs as they were.
    EXPECT_EQ(vtlAttrSet(line, "other", big.c_str()), VTL_ATTR_FULL);
    EXPECT_EQ(vtlAttrLinetype(line), 204);              // nothing lost
    EXPECT_FALSE(vtlAttrHas(line, "other"));
}

TEST(AshlQueries, DesignViewAndCorrugationFromDocumentVariables)
{
    // The fallback passed below is -5, which no stored setting here yields, so an expected -5
    // means that the document gave no value of its own.
    struct {
        const char* fixture;
        int view, corr;
    } cases[] = {
        {"var_designview.ashl", 0, -5},      // gDesignView 01 00: inside
        {"var_info_outside.ashl", 1, -5},    // "designview" "Outside"
        {"var_corr_x.ashl", -5, 0},          // "corrdir" "x>"
        {"var_corr_z.ashl", -5, -5},         // "corrdir" "Z": the default
        {"plain.ashl", -5, -5},
    };
    for (auto& c : cases) {
        vtlDoc* doc = read(c.fixture);
        ASSERT_NE(doc, nullptr) << c.fixture;
        EXPECT_EQ(vtlDesignView(doc, -5), c.view) << c.fixture;
        EXPECT_EQ(vtlCorrugationDirection(doc, -5), c.corr) << c.fixture;
        vtlFreeDoc(doc);
    }
    EXPECT_EQ(vtlDesignView(nullptr, 4), 4);
}

TEST(AshlQueries, TypedValuesAndTheirEnds)
{
    // A section's raw bytes read as typed values: boolean, integer, real,
    // texts with escapes, a dictionary read through, an unknown type, the end.
    vtlVarSection s{};
    unsigned char raw[] = {1, 0, 2, 0x40, 0x40, 3, 0x06, 4, 6, 'a', 0xFF, 0x07, 0, 'b',
                           7, 1, 2, 1, 2, 2, 9, 1};
    s.raw = raw;
    s.rawSize = sizeof raw;
    vtlDocValue v;
    // Each call returns the type it met and moves the section's cursor on, so these reads must
    // keep the order of the bytes in raw.
    EXPECT_EQ(vtlReadDocVarValue(&s, 7, &v), 1);
    EXPECT_EQ(v.intValue, 0);
    EXPECT_EQ(vtlReadDocVarValue(&s, 7, &v), 2);
    EXPECT_EQ(v.intValue, 64);
    EXPECT_EQ(vtlReadDocVarValue(&s, 7, &v), 3);
    EXPECT_EQ(v.realValue, 0.5);
    EXPECT_EQ(vtlReadDocVarValue(&s, 7, &v), 4);
    EXPECT_STREQ(v.text, "aHb");                 // escape 7 is 'H', the zero byte dropped
    EXPECT_EQ(vtlReadDocVarValue(&s, 7, &v), 7);
    // An unknown type is returned as it stands and does not end the reading: the next call still
    // finds the boolean after it.
    EXPECT_EQ(vtlReadDocVarValue(&s, 7, &v), 9);
    EXPECT_EQ(vtlReadDocVarValue(&s, 7, &v), 1);
    EXPECT_EQ(v.intValue, 1);
    EXPECT_EQ(vtlReadDocVarValue(&s, 7, &v), 8);  // past the end
    // A boolean whose byte is missing is true.
    unsigned char flag[] = {1};
    vtlVarSection t{};
    t.raw = flag;
    t.rawSize = 1;
    EXPECT_EQ(vtlReadDocVarValue(&t, 7, &v), 1);
    EXPECT_EQ(v.intValue, 1);
    // A dictionary that claims more pairs than its bytes hold ends with them.
    unsigned char dict[] = {7, 0x70, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0};
    vtlVarSection u{};
    u.raw = dict;
    u.rawSize = sizeof dict;
    EXPECT_EQ(vtlReadDocVarValue(&u, 7, &v), 7);
    // The cursor stops exactly at the end, however many pairs were claimed.
    EXPECT_EQ(u.cursor, u.rawSize);
}

TEST(AshlQueries, SplinesGiveTheirBezierSegments)
{
    vtlDoc* doc = read("splines.ashl");
    ASSERT_NE(doc, nullptr);
    vtlSpline* seven = static_cast<vtlSpline*>(doc->models->objects);
    ASSERT_NE(seven, nullptr);
    ASSERT_EQ(seven->pointCount, 7);
    // Seven points make (7 - 1) / 3 = 2 cubic segments, points 0 to 3 and 3 to 6. They share point
    // 3 and are chained through next.
    vtlObject* beziers = vtlSplineToBeziers(seven);
    ASSERT_NE(beziers, nullptr);
    ASSERT_NE(beziers->next, nullptr);
    EXPECT_EQ(beziers->next->next, nullptr);
    vtlBezier* second = static_cast<vtlBezier*>(beziers->next);
    EXPECT_EQ(second->type, VTL_BEZIER);
    EXPECT_EQ(second->bz0[0], 30);   // point 3
    EXPECT_EQ(second->bz3[0], 60);   // point 6
    EXPECT_EQ(second->bz3[2], 62);
    EXPECT_EQ(second->bz3[3], 1);
    EXPECT_EQ(second->auxInt1, 7);
    vtlObject* one = vtlSplineToBeziers(static_cast<vtlSpline*>(seven->next));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->next, nullptr);
    vtlFreeDoc(doc);   // the segments belong to the document's pool
}

TEST(AshlQueries, ArcsSweepTheirAngleInAnyFrame)
{
    std::mt19937 rng(117);
    // The angle stays half a degree away from 0 and 360, where start and end meet and the end
    // point alone cannot tell an empty sweep from a full one.
    std::uniform_real_distribution<double> any(-100, 100), angle(0.5, 359.5);
    ashl_pool_scope pool;
    for (int i = 0; i < 500; i++) {
        // A random orthonormal frame (u, v) in space.
        double a[3] = {any(rng), any(rng), any(rng)}, b[3] = {any(rng), any(rng), any(rng)};
        double u[4], v[4], w[4];
        // u is a unit vector, w is made perpendicular to it, and v = w x u then has length 1
        // without being normalized again.
        vtlNormalize(3, a, u);
        vtlCross3(u, b, w);
        vtlNormalize(3, w, w);
        vtlCross3(w, u, v);
        u[3] = v[3] = 0;
        double r = std::fabs(any(rng)) + 0.1, theta = angle(rng);
        vtlArc* arc = static_cast<vtlArc*>(vtlNewObject(VTL_ARC));
        double cs[2];
        vtlCosSinDeg(theta, cs);
        for (int k = 0; k < 3; k++) {
            arc->center[k] = any(rng);
            arc->start[k] = arc->center[k] + r * u[k];
            // yAxis is a vector from the center with the radius as its length, not a point. At
            // theta = 90 the end is center + yAxis; at 270 it is center - yAxis, and the sweep
            // must come back as 270, not 90.
            arc->yAxis[k] = r * v[k];
            arc->end[k] = arc->center[k] + r * (cs[0] * u[k] + cs[1] * v[k]);
        }
        EXPECT_NEAR(vtlArcSweep(arc), theta, 1e-9) << i;
        EXPECT_NEAR(vtlArcRadius(arc), r, 1e-9);
        // The flag overrides the end point, which still lies at theta.
        arc->fullCircle = 1;
        EXPECT_EQ(vtlArcSweep(arc), 360.0);
    }
}

// Plain Gauss-Jordan elimination with partial pivoting on the transposed
// system of vtlSolve.
bool gauss_jordan(int n, const double* rhs, const double* m, double* out)
{
    // Row r, column c is at r * (n + 1) + c, with the right side in the last column: for n = 2 it
    // sits at indices 2 and 5.
    std::vector<double> a(static_cast<size_t>(n) * (n + 1));
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < n; k++)
            a[i * (n + 1) + k] = m[k * n + i];
        a[i * (n + 1) + n] = rhs[i];
    }
    // Each pass clears column c in the rows above the pivot as well as below, so no back
    // substitution is needed.
    for (int c = 0; c < n; c++) {
        int p = c;
        for (int r = c + 1; r < n; r++)
            if (std::fabs(a[r * (n + 1) + c]) > std::fabs(a[p * (n + 1) + c]))
                p = r;
        // The pivot is the largest left in its column, so zero here means that the system is
        // singular. The test is exact: a tiny remainder from rounding passes as a pivot.
        if (a[p * (n + 1) + c] == 0)
            return false;
        for (int k = 0; k <= n; k++)
            std::swap(a[c * (n + 1) + k], a[p * (n + 1) + k]);
        for (int r = 0; r < n; r++) {
            if (r == c)
                continue;
            // The factor is taken before the loop, whose first step overwrites the element it is
            // computed from.
            double f = a[r * (n + 1) + c] / a[c * (n + 1) + c];
            for (int k = c; k <= n; k++)
                a[r * (n + 1) + k] -= f * a[c * (n + 1) + k];
        }
    }
    for (int i = 0; i < n; i++)
        out[i] = a[i * (n + 1) + n] / a[i * (n + 1) + i];
    return true;
}

TEST(AshlQueries, SolveAgreesWithGaussJordan)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> any(-10, 10);
    for (int n = 1; n <= 16; n++) {
        for (int trial = 0; trial < 20; trial++) {
            // Sized for the largest n, 16: 16 * 16 = 256 coefficients.
            double m[256], rhs[16], x[16], y[16];
            for (int i = 0; i < n * n; i++)
                m[i] = any(rng);
            for (int i = 0; i < n; i++)
                rhs[i] = any(rng);
            ASSERT_EQ(vtlSolve(n, rhs, m, x), 0);
            // This reads the same rhs and m after vtlSolve, so the comparison relies on vtlSolve
            // leaving its inputs unchanged.
            ASSERT_TRUE(gauss_jordan(n, rhs, m, y));
            for (int i = 0; i < n; i++)
                EXPECT_NEAR(x[i], y[i], 1e-8 * (1 + std::fabs(y[i]))) << "n " << n;
        }
    }
    double m[4] = {1, 0, 2, 0}, rhs[2] = {1, 1}, x[2];
    EXPECT_EQ(vtlSolve(2, rhs, m, x), -4);           // a zero column is a zero row of the transpose
    // The second row is twice the first, but no row or column is zero, so this singular case gets
    // a code other than the -4 above.
    double singular[4] = {1, 2, 2, 4};
    EXPECT_EQ(vtlSolve(2, rhs, singular, x), -1);
    // The size must be refused before any element is read, since these arrays hold far fewer than
    // 17 rows.
    EXPECT_EQ(vtlSolve(17, rhs, m, x), -2);
}

TEST(AshlQueries, VectorHelpers)
{
    double v[4], out[4] = {9, 9, 9, 9};
    vtlSetVec(4, v, 3, 0, 4, 0);
    EXPECT_EQ(vtlNorm(4, v), 5);
    // A refused division leaves out at its 9s, whereas normalizing a zero vector below reports an
    // error and still writes zeros.
    EXPECT_EQ(vtlDivide(4, 0, v, out), -1);
    EXPECT_EQ(out[0], 9);
    double zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(vtlNormalize(4, zero, out), -4);
    EXPECT_EQ(out[0], 0);
    // x comes first, unlike in std::atan2: x = 0, y = -1 points straight down, and -90 is given as
    // 270.
    EXPECT_EQ(vtlAtan2Deg(0, -1), 270);
    EXPECT_EQ(vtlAtan2Deg(NAN, 1), 0);
    double m[4] = {1, 2, 3, 4};
    vtlTranspose(2, m, m);
    EXPECT_EQ(m[1], 3);
    double r[2] = {1, 1};
    // Input and output are the same array. m is now {1, 3, 2, 4}, and writing r[0] = 3 too early
    // would turn r[1] into 3*3 + 1*4 = 13.
    vtlVecMat(2, r, m, r);
    EXPECT_EQ(r[0], 3);   // 1*1 + 1*2
    EXPECT_EQ(r[1], 7);
    // Near: the sum of the squares of the differences against the tolerance.
    double a[3] = {0, 0, 0}, b[3] = {0.003, 0.004, 0};
    // The sum is 0.000009 + 0.000016 = 2.5e-5, between the two tolerances; the distance itself,
    // 0.005, would fail both.
    EXPECT_TRUE(vtlNear(3, a, b, 2.6e-5));
    EXPECT_FALSE(vtlNear(3, a, b, 2.4e-5));
    double id[9];
    // Filled with 7s first, so that zeros left unwritten by vtlIdentity would show.
    vtlSetVec(9, id, 7, 7, 7, 7, 7, 7, 7, 7, 7);
    vtlIdentity(3, id);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(id[i], i % 4 == 0 ? 1 : 0) << i;
}

} // namespace
