// Tests of "removedoublelines" through the loaded module: its arguments and
// passes, how contours are written into a batch, the batch limit, and the
// scan back into contours (that one also alone, on a design written here).

#include "modules/pellarckrbltin/ckr_fixture.h"

#include <cmath>
#include <memory>

#include "KVDLib/kvdlib.h"
#include "modules/pellarckrbltin/remove_double_lines.h"

using namespace ckrtest;
using namespace KVDLib;

namespace {

using pts = std::vector<std::pair<float, float>>;

const pts square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

// A closed square, an open L and an open hook 20 to its right.
zvlobj three_objects()
{
    return group_value({polyline_object(square, true), polyline_object({{30, 0}, {40, 0}, {40, 10}}, false),
                        polyline_object({{41, 10}, {50, 10}, {50, 0}}, false)});
}

TEST_F(Module, ArgumentsThatAreNoDatabaseObjectAreRefused)
{
    const zvlobj in = three_objects();
    const std::vector<std::vector<zvlobj>> bad = {
        {},
        {zvl_int_obj(7)},
        {flt_obj(7.0)},
        {cstr_obj(3, "obj")},
        {arr_obj(1, in)},
        {zvl_handle_obj(nullptr, nullptr)},   // type 7, but not the database's
    };
    for (const auto& args : bad)
        EXPECT_EQ(call("removedoublelines", args), zbltin_bad_args) << args.size() << " arguments";
}

TEST_F(Module, TheFlagsChooseThePassAndTheGap)
{
    // The deletion pass keeps the written order; the output pass gives the
    // sample table's cut sequence (the square from its second corner, the
    // frame of rule type 134 left out); with a large gap the cuts within 20
    // are joined by a line into one path.
    struct row {
        const char* what;
        std::vector<zvlobj> flags;
        std::vector<std::size_t> sizes;
        float first_x;
        bool first_closed;
    } rows[] = {
        {"(obj)", {}, {4, 2, 2}, 10, true},
        {"(obj, 1)", {zvl_int_obj(1)}, {4, 2, 2}, 10, true},
        {"(obj, nil)", {nil_obj()}, {4, 2, 2}, 10, true},
        {"(obj, 0)", {zvl_int_obj(0)}, {4, 2, 2}, 0, true},
        {"(obj, -3)", {zvl_int_obj(-3)}, {4, 2, 2}, 0, true},
        {"(obj, 1, 0)", {zvl_int_obj(1), zvl_int_obj(0)}, {4, 2, 2}, 10, true},
        {"(obj, 1, 1)", {zvl_int_obj(1), zvl_int_obj(1)}, {7, 2}, 10, false},
        {"(obj, 1, 1, 0)", {zvl_int_obj(1), zvl_int_obj(1), zvl_int_obj(0)}, {7, 2}, 10, false},
        {"(obj, 0, 1)", {zvl_int_obj(0), zvl_int_obj(1)}, {4, 2, 2}, 0, true},
    };
    for (const row& r : rows) {
        std::vector<zvlobj> args = {three_objects()};
        args.insert(args.end(), r.flags.begin(), r.flags.end());
        const zvlobj got = call("removedoublelines", args);
        ASSERT_NE(got, zbltin_bad_args) << r.what;
        const std::vector<contour> cs = contours_of(got);
        std::vector<std::size_t> sizes;
        for (const contour& c : cs)
            sizes.push_back(c.segs.size());
        EXPECT_EQ(sizes, r.sizes) << r.what;
        ASSERT_FALSE(cs.empty()) << r.what;
        EXPECT_EQ(cs[0].segs[0].sx, r.first_x) << r.what;
        EXPECT_EQ(cs[0].closed, r.first_closed) << r.what;
        EXPECT_FALSE(cs[1].closed) << r.what;
    }
}

// The contours the deletion pass gives back for one contour object.
std::vector<contour> round_trip(PLAX_obj* object)
{
    return contours_of(call("removedoublelines", {group_value({object}), zvl_int_obj(0)}));
}

PLAX_fsegment raw(std::uint32_t kind, float sx, float sy, float ex, float ey)
{
    PLAX_fsegment s{};
    s.kind = kind;
    s.start[0] = sx;
    s.start[1] = sy;
    s.end[0] = ex;
    s.end[1] = ey;
    return s;
}

PLAX_obj* object_of(const std::vector<PLAX_fsegment>& segs, bool closed)
{
    PLAX_obj* obj = CNO_create();
    PLAX_contour* c = CNT_create();
    for (const PLAX_fsegment& s : segs)
        CNT_add_segment(c, &s);
    if (closed)
        CNT_make_closed(c);
    OBJ_insert_last(obj, c);
    return obj;
}

TEST_F(Module, ClosedContoursGetAClosingLineOnlyWhenTheirEndsDiffer)
{
    // Ending on its start: four lines, no fifth.
    std::vector<contour> cs = round_trip(polyline_object(square, true));
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].segs.size(), 4u);
    EXPECT_TRUE(cs[0].closed);
    // Ending 0.5 short of its start: a closing line back to the start.
    cs = round_trip(polyline_object({{0, 0}, {10, 0}, {10, 10}, {0, 0.5f}}, true));
    ASSERT_EQ(cs.size(), 1u);
    ASSERT_EQ(cs[0].segs.size(), 4u);
    EXPECT_EQ(cs[0].segs[3].sx, 0.0f);
    EXPECT_EQ(cs[0].segs[3].sy, 0.5f);
    EXPECT_EQ(cs[0].segs[3].ey, 0.0f);
    EXPECT_TRUE(cs[0].closed);
    // The same contour open: no closing line, and not closed.
    cs = round_trip(polyline_object({{0, 0}, {10, 0}, {10, 10}, {0, 0.5f}}, false));
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].segs.size(), 3u);
    EXPECT_FALSE(cs[0].closed);
}

TEST_F(Module, OtherSegmentKindsAreLeftOutAndTheNextLineBridgesThem)
{
    // Only kinds 2 and 3, closed: nothing at all, not even a closing line.
    EXPECT_TRUE(round_trip(object_of({raw(FSGM_ARC, 0, 0, 10, 0), raw(FSGM_OTHER, 10, 0, 0, 0)}, true)).empty());
    // A line after a skipped arc starts where the line before it ended.
    std::vector<contour> cs = round_trip(object_of(
        {raw(FSGM_LINE, 0, 0, 10, 0), raw(FSGM_ARC, 10, 0, 10, 10), raw(FSGM_LINE, 10, 10, 0, 10)}, false));
    ASSERT_EQ(cs.size(), 1u);
    ASSERT_EQ(cs[0].segs.size(), 2u);
    EXPECT_EQ(cs[0].segs[1].sx, 10.0f);
    EXPECT_EQ(cs[0].segs[1].sy, 0.0f);
    EXPECT_EQ(cs[0].segs[1].ex, 0.0f);
    EXPECT_EQ(cs[0].segs[1].ey, 10.0f);
}

TEST_F(Module, BeziersComeBackAsCubicsWithTheirControls)
{
    // The cubic's own start is not used: it runs on from the line's end.
    PLAX_fsegment cubic = raw(FSGM_CUBIC, 99, 99, 20, 0);
    cubic.control1[0] = 12;
    cubic.control1[1] = 8;
    cubic.control2[0] = 18;
    cubic.control2[1] = 8;
    std::vector<contour> cs = round_trip(object_of({raw(FSGM_LINE, 0, 0, 10, 0), cubic}, false));
    ASSERT_EQ(cs.size(), 1u);
    ASSERT_EQ(cs[0].segs.size(), 2u);
    const seg& b = cs[0].segs[1];
    EXPECT_EQ(b.kind, FSGM_CUBIC);
    EXPECT_EQ(b.sx, 10.0f);
    EXPECT_EQ(b.sy, 0.0f);
    EXPECT_EQ(b.raw.control1[0], 12.0f);
    EXPECT_EQ(b.raw.control1[1], 8.0f);
    EXPECT_EQ(b.raw.control2[0], 18.0f);
    EXPECT_EQ(b.raw.control2[1], 8.0f);
    EXPECT_EQ(b.ex, 20.0f);
    EXPECT_EQ(b.ey, 0.0f);
}

TEST_F(Module, TheBatchLimitDecidesWhetherTwinsMeet)
{
    // Two identical closed squares in two objects: in one batch the deletion
    // removes the twin; in two batches both come back.
    struct row {
        const char* limit;
        std::size_t contours;
    } rows[] = {{nullptr, 1}, {"4", 1}, {"27000", 1}, {"3", 2}, {"abc", 2}, {"-5", 2}, {"99999999999999999999", 1}};
    for (const row& r : rows) {
        env_guard limit("MAX_CKR_LINES", r.limit);
        const zvlobj in = group_value({polyline_object(square, true), polyline_object(square, true)});
        const std::vector<contour> cs = contours_of(call("removedoublelines", {in, zvl_int_obj(0)}));
        ASSERT_EQ(cs.size(), r.contours) << (r.limit ? r.limit : "unset");
        for (const contour& c : cs) {
            EXPECT_EQ(c.segs.size(), 4u);
            EXPECT_TRUE(c.closed);
        }
    }
}

TEST_F(Module, AnInputWithoutContourObjectsGivesAnEmptyContainer)
{
    for (zvlobj pass : {zvl_int_obj(0), zvl_int_obj(1)}) {
        const zvlobj got = call("removedoublelines", {group_value({PLAX_group_create()}), pass});
        ASSERT_NE(got, zbltin_bad_args);
        ASSERT_NE(PLAX_get_handle(got), nullptr);
        EXPECT_TRUE(contours_of(got).empty());
    }
}

// The scan back alone, on a design written here.
class ScanBack : public Module {
protected:
    void SetUp() override
    {
        Module::SetUp();
        doc_.reset(static_cast<CCadDesDoc*>(app_.CreateNewDocument(nullptr, CADDOC_DESIGN)));
        ASSERT_NE(doc_, nullptr);
        writer_ = std::make_unique<CCreateKvd>(doc_.get(), false);
        writer_->SetTypePointage(1, 0);
    }
    void TearDown() override
    {
        writer_.reset();
        doc_.reset();
        Module::TearDown();
    }
    std::vector<contour> scan()
    {
        PLAX_obj* out = CNO_create();
        ckr_scan_back(doc_.get(), WKSPSCAN_DOCUMENT, out);
        std::vector<contour> cs = contours_of(out);
        PLAX_free(out);
        return cs;
    }
    CCadApp app_;
    std::unique_ptr<CCadDesDoc> doc_;
    std::unique_ptr<CCreateKvd> writer_;
};

TEST_F(ScanBack, GapsAbove001StartAContour)
{
    struct row {
        float dx, dy;
        std::size_t contours;
    } rows[] = {{0.005f, 0, 1}, {0, 0.005f, 1}, {0.02f, 0, 2}, {0, 0.02f, 2}, {-0.02f, 0, 2}};
    for (const row& r : rows) {
        SetUp();
        writer_->OutputLine(0, 0, 10, 0);
        writer_->OutputLine(10 + r.dx, r.dy, 10, 10);
        EXPECT_EQ(scan().size(), r.contours) << r.dx << "," << r.dy;
    }
}

TEST_F(ScanBack, EndsWithin001CloseTheContour)
{
    struct row {
        float dx, dy;
        bool closed;
    } rows[] = {{0.005f, 0, true}, {0, 0.005f, true}, {0.005f, 0.005f, true}, {0.02f, 0, false}, {0, 0.02f, false}};
    for (const row& r : rows) {
        SetUp();
        writer_->OutputLine(0, 0, 10, 0);
        writer_->OutputLine(10, 0, 10, 10);
        writer_->OutputLine(10, 10, r.dx, r.dy);
        // A second contour afterwards: the first is closed when the next starts.
        writer_->OutputLine(20, 20, 30, 20);
        writer_->OutputLine(30, 20, 20 + r.dx, 20 + r.dy);
        const std::vector<contour> cs = scan();
        ASSERT_EQ(cs.size(), 2u);
        EXPECT_EQ(cs[0].closed, r.closed) << r.dx << "," << r.dy;
        EXPECT_EQ(cs[1].closed, r.closed) << r.dx << "," << r.dy;
    }
}

TEST_F(ScanBack, RuleType134NeverComesOutAndArcsKeepTheirTurn)
{
    writer_->SetTypePointage(134, 0);
    writer_->OutputLine(0, 0, 10, 0);
    writer_->SetTypePointage(1, 0);
    writer_->OutputLine(10, 0, 20, 0);
    // Half circles: counter-clockwise about (20, 5), then clockwise about (20, 15).
    zgeomline_tag ccw{static_cast<float>(5 * M_PI), 5, {20, 0}, {20, 10}, {20, 5}, static_cast<float>(M_PI)};
    zgeomline_tag cw{static_cast<float>(5 * M_PI), 5, {20, 10}, {20, 20}, {20, 15}, static_cast<float>(-M_PI)};
    writer_->OutputZLine(&ccw);
    writer_->OutputZLine(&cw);
    writer_->SetTypePointage(134, 0);
    writer_->OutputLine(20, 20, 0, 20);
    const std::vector<contour> cs = scan();
    ASSERT_EQ(cs.size(), 1u);
    ASSERT_EQ(cs[0].segs.size(), 3u);
    EXPECT_EQ(cs[0].segs[0].sx, 10.0f);
    EXPECT_EQ(cs[0].segs[0].kind, FSGM_LINE);
    EXPECT_EQ(cs[0].segs[1].kind, FSGM_ARC);
    EXPECT_NE(cs[0].segs[1].raw.kind & fsgm_ccw, 0u);
    EXPECT_NEAR(cs[0].segs[1].raw.centre[0], 20.0f, 1e-4);
    EXPECT_NEAR(cs[0].segs[1].raw.centre[1], 5.0f, 1e-4);
    EXPECT_EQ(cs[0].segs[2].kind, FSGM_ARC);
    EXPECT_EQ(cs[0].segs[2].raw.kind & fsgm_ccw, 0u);
    EXPECT_NEAR(cs[0].segs[2].raw.centre[1], 15.0f, 1e-4);
    EXPECT_NEAR(cs[0].segs[2].ey, 20.0f, 1e-4);
}

}  // namespace
