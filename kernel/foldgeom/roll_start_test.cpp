// Tests of the rolling start: a carton of three panels rolled from a
// labelled crease in both forms, instructions that do nothing, the cut of a
// lone face along the clipped circle, the face path of a roll, the names of
// the closing folds, the room of the entry array, the strip of a last panel
// taller than the fold into it, and the double form on an aslant way.

#include "kernel/foldgeom/roll_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_joints_test_check.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_setup.h"
#include "kernel/foldgeom/face_create.h"
#include "kernel/foldgeom/face_select.h"
#include "kernel/foldgeom/fold_all.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/var_access.h"

namespace {

class RollStartTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        flat_ = doc_new();
        flat_->unit = 1.0f;
        flat_->open = 1;
        flat_->in_use = 1;
        flat_->root = section_node_new("");
        sec_ = itemtree_node_new();
        section_name_insert(sec_, "S", 100, flat_->root);
        current_doc_set(doc_);
        d_ = folddesign_new();
        d_->section = add_design_section(1, 10);
        d_->caliper = 0.5f;
        d_->ordinal = 1;
        foldmodel_design_append(doc_, d_);
        doc_->fold->source_doc = flat_;
    }
    void TearDown() override
    {
        doc_->fold->source_doc = nullptr;
        Fold3dTest::TearDown();
        doc_free(flat_);
    }
    int add(float x0, float y0, float x1, float y1, int type = 1)
    {
        zitem* it = line_item(x0, y0, x1, y1, type);
        it->line = static_cast<int16_t>(next_line_);
        next_line_ += 100;
        itemtree_insert_item(flat_, &it, sec_);
        return next_line_ - 100;
    }
    static std::string label(int line)
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "(S,%4.2f)", line / 100.0);
        return buf;
    }
    void define(const std::string& n)
    {
        for (size_t p = n.find('.'); p != std::string::npos; p = n.find('.', p + 1))
            var_define(flat_, n.substr(0, p + 1).c_str());
        msgcode_clear();
    }
    void text(const std::string& n, const std::string& v)
    {
        define(n);
        ASSERT_NE(var_set_string(flat_, n.c_str(), v.c_str()), 0) << n;
    }
    // A 90 x 50 carton of three panels, creases at x = 30 and 60, drawn in
    // the flat design and built as a folded design whose fold labels are
    // registered. Returns the label of the crease at x = 60.
    std::string carton()
    {
        add(0, 0, 90, 0);
        add(90, 0, 90, 50);
        add(90, 50, 0, 50);
        add(0, 50, 0, 0);
        add(30, 0, 30, 50, 2);
        const std::string at60 = label(add(60, 0, 60, 50, 2));
        a_ = face_create(doc_, d_, rect(0, 0, 30, 50), nullptr, false);
        b_ = face_create(doc_, d_, rect(30, 0, 30, 50), nullptr, false);
        c_ = face_create(doc_, d_, rect(60, 0, 30, 50), nullptr, false);
        const zcoord_tag p30{30, 0}, q30{30, 50}, p60{60, 0}, q60{60, 50};
        f1_ = fold_between_faces(d_, a_, b_, &p30, &q30, nullptr, 2);
        f2_ = fold_between_faces(d_, b_, c_, &p60, &q60, f1_, 2);
        d_->base_face = a_;
        define("FOLDA.NFOLDS");
        var_set_real(flat_, "FOLDA.NFOLDS", 2);
        text("FOLDA.I2$", at60);
        doc_->fold->fold_labels = fold_labels_collect(flat_);
        msgcode_clear();
        return at60;
    }
    void animate() { var_define(flat_, "ANIM."); msgcode_clear(); }
    // Panels A (0 to split) and B (split to 60), 50 high, and C (60 to 90),
    // 70 high, with the crease into C drawn downwards; A is the base face and
    // one animation instruction is announced. Gives the label of the crease
    // at x = 60.
    std::string tall_last_panel(float split)
    {
        add(0, 0, 90, 0);
        add(90, 0, 90, 70);
        add(90, 70, 60, 70);
        add(60, 70, 60, 50);
        add(60, 50, 0, 50);
        add(0, 50, 0, 0);
        add(split, 0, split, 50, 2);
        const std::string at60 = label(add(60, 50, 60, 0, 2));
        a_ = face_create(doc_, d_, rect(0, 0, split, 50), nullptr, false);
        b_ = face_create(doc_, d_, rect(split, 0, 60 - split, 50), nullptr, false);
        c_ = face_create(doc_, d_, rect(60, 0, 30, 70), nullptr, false);
        const zcoord_tag ps{split, 0}, qs{split, 50}, p60{60, 50}, q60{60, 0};
        f1_ = fold_between_faces(d_, a_, b_, &ps, &qs, nullptr, 2);
        f2_ = fold_between_faces(d_, b_, c_, &p60, &q60, f1_, 2);
        d_->base_face = a_;
        define("FOLDA.NFOLDS");
        var_set_real(flat_, "FOLDA.NFOLDS", 1);
        animate();
        return at60;
    }
    int faces() const
    {
        int n = 0;
        for (const zface* f = d_->faces; f; f = f->next) n++;
        return n;
    }
    std::vector<zfold*> folds() const
    {
        std::vector<zfold*> v;
        for (zfold* f = d_->folds; f; f = f->next) v.push_back(f);
        return v;
    }
    zfold* fold_named(const std::string& start) const
    {
        for (zfold* f = d_->folds; f; f = f->next)
            if (f->name && std::string(f->name).rfind(start, 0) == 0) return f;
        return nullptr;
    }
    static double area(const zface* f) { return path_signed_area(f->outline); }
    static bool joins(const zfold* f, const zface* a, const zface* b)
    {
        return (f->face1 == a && f->face2 == b) || (f->face1 == b && f->face2 == a);
    }

    zdoc_tag* flat_ = nullptr;
    zitemtree* sec_ = nullptr;
    int next_line_ = 100;
    zfolddesign* d_ = nullptr;
    zface *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
    zfold *f1_ = nullptr, *f2_ = nullptr;
};

TEST_F(RollStartTest, DoubleFormCutsTheMiddlePanelIntoTwoFacesWithTwoFlatFoldsAndTheStripAsBase)
{
    const std::string crease = carton();
    animate();
    text("FOLDA.I1$", "T2" + crease);
    roll_instruction_apply(doc_, flat_, 0, d_);

    // The roll runs A, B, C from x = 0 to the crease at x = 60; B holds its middle.
    ASSERT_EQ(faces(), 5);
    ASSERT_EQ(folds().size(), 4u);
    zfold* t2 = fold_named("T2");
    zfold* t3 = fold_named("T3");
    ASSERT_NE(t2, nullptr);
    ASSERT_NE(t3, nullptr);
    EXPECT_EQ(std::string(t2->name), "T2" + crease);
    EXPECT_EQ(std::string(t3->name), "T3" + crease);
    for (const zfold* f : {t2, t3}) {
        EXPECT_FLOAT_EQ(f->bend_angle, geom_pi);
        EXPECT_EQ(f->edge_kind, 5);
        EXPECT_EQ(f->line_item->type, 206);
        EXPECT_NEAR(std::fabs(f->dir.y), 1.0f, 1e-5f);
    }
    // B keeps its side towards the start; the strip 1 wide is the base face.
    zface* strip = d_->base_face;
    ASSERT_NE(strip, nullptr);
    EXPECT_NEAR(area(strip), 50.0, 1e-3);
    EXPECT_EQ(d_->base_face_number, 4);
    EXPECT_NEAR(area(b_), 14.5 * 50, 1e-3);
    EXPECT_TRUE(joins(t2, b_, strip));
    zface* far = t3->face1 == strip ? t3->face2 : t3->face1;
    EXPECT_NEAR(area(far), 14.5 * 50, 1e-3);
    EXPECT_NE(far->bend_params, nullptr);
    // The crease into C now hangs on the far side.
    EXPECT_TRUE(joins(f2_, far, c_));
    EXPECT_TRUE(joins(f1_, a_, b_));
    int k = 1;
    for (const zfold* f : folds()) EXPECT_EQ(f->order, k++);
    // Folded from the new base, the cut panel and its neighbours hold together.
    foldall_to_angle(doc_, d_, nullptr, 1, 90);
    EXPECT_EQ(expect_folds_hold(d_, "rolled start"), 4);
}

TEST_F(RollStartTest, DesignSeenFromInsideRollsAndNamesThroughTheMirror)
{
    // The flat carton as before, its folded design mirrored in x.
    add(0, 0, 90, 0);
    add(90, 0, 90, 50);
    add(90, 50, 0, 50);
    add(0, 50, 0, 0);
    add(30, 0, 30, 50, 2);
    const std::string crease = label(add(60, 0, 60, 50, 2));
    zface* a = face_create(doc_, d_, rect(-30, 0, 30, 50), nullptr, false);
    zface* b = face_create(doc_, d_, rect(-60, 0, 30, 50), nullptr, false);
    zface* c = face_create(doc_, d_, rect(-90, 0, 30, 50), nullptr, false);
    const zcoord_tag p30{-30, 0}, q30{-30, 50}, p60{-60, 0}, q60{-60, 50};
    fold_between_faces(d_, a, b, &p30, &q30, nullptr, 2);
    fold_between_faces(d_, b, c, &p60, &q60, nullptr, 2);
    define("SIDE");
    ASSERT_NE(var_set_real(flat_, "SIDE", -1), 0);
    define("FOLDA.NFOLDS");
    var_set_real(flat_, "FOLDA.NFOLDS", 1);
    text("FOLDA.I1$", "T2" + crease);
    animate();
    doc_->fold->fold_labels = fold_labels_collect(flat_);
    msgcode_clear();

    roll_instruction_apply(doc_, flat_, 0, d_);
    ASSERT_EQ(faces(), 5);
    // The middle of the roll from x = 0 to the crease at x = -60 is b's.
    EXPECT_NEAR(area(b), 14.5 * 50, 1e-3);
    ASSERT_NE(d_->base_face, nullptr);
    EXPECT_NEAR(area(d_->base_face), 50.0, 1e-3);
    ASSERT_NE(fold_named("T2"), nullptr);
    EXPECT_EQ(std::string(fold_named("T2")->name), "T2" + crease);
    ASSERT_NE(fold_named("T3"), nullptr);
}

TEST_F(RollStartTest, DoubleFormRebuildsTheEntriesWithTheTailTakenBack)
{
    carton();
    zroll roll{};
    roll.design = d_;
    roll.start_face = a_;
    roll.start = {0, 25};
    roll.target = {60, 25};
    ASSERT_NE(start_fold_place(doc_, 0, &roll), nullptr);
    ASSERT_EQ(roll.count, 3);
    ASSERT_TRUE(roll_close_double(doc_, &roll));
    ASSERT_EQ(roll.count, 5);
    EXPECT_EQ(roll.split_index, 2);
    zfold* t2 = roll.entries[1].fold;
    zface* strip = roll.entries[4].face;
    zface* far = roll.entries[3].face;
    const std::vector<zface*> faces_in{a_, b_, c_, far, strip};
    for (int i = 0; i < 5; i++) EXPECT_EQ(roll.entries[i].face, faces_in[i]) << i;
    EXPECT_EQ(roll.entries[0].fold, f1_);
    EXPECT_TRUE(joins(t2, b_, strip));
    EXPECT_EQ(roll.entries[2].fold, f2_);                 // C with the fold of the entry before it
    EXPECT_TRUE(joins(roll.entries[3].fold, far, strip)); // the far side with T3
    EXPECT_EQ(roll.entries[4].fold, nullptr);
    roll_free(&roll);
}

TEST_F(RollStartTest, InstructionsThatDoNothing)
{
    const std::string crease = carton();
    struct Case {
        const char* what;
        std::string value;   // empty: no instruction variable
        bool anim;
        int suppress;
        int16_t ordinal;
    } cases[] = {
        {"not a T", "X2" + crease, true, 0, 1},
        {"no ANIM. record", "T2" + crease, false, 0, 1},
        {"suppressed", "T2" + crease, true, 1, 1},
        {"no labelled line", "T2(S,77.00)", true, 0, 1},
        {"no instruction", "", true, 0, 1},
        {"another design's family", "T2" + crease, true, 0, 3},
    };
    for (const Case& c : cases) {
        var_delete(flat_, "FOLDA.I1$");
        var_delete(flat_, "ANIM.");
        msgcode_clear();
        if (!c.value.empty()) text("FOLDA.I1$", c.value);
        if (c.anim) animate();
        d_->ordinal = c.ordinal;
        roll_instruction_apply(doc_, flat_, c.suppress, d_);
        EXPECT_EQ(faces(), 3) << c.what;
        EXPECT_EQ(folds().size(), 2u) << c.what;
        EXPECT_EQ(fold_named("T"), nullptr) << c.what;
        EXPECT_EQ(d_->base_face, a_) << c.what;
        EXPECT_TRUE(msgcode_ok()) << c.what;
    }
}

TEST_F(RollStartTest, SingleFormCutsAStripOffTheLastFaceAlongTheFoldIntoItNamedByTheInstruction)
{
    const std::string crease = carton();
    animate();
    const std::string value = "T" + crease;
    text("FOLDA.I1$", value);
    roll_instruction_apply(doc_, flat_, 0, d_);
    ASSERT_EQ(faces(), 4);
    // The fold into C runs up x = 60: the cut crosses C 1 below its top.
    zface* strip = d_->base_face;
    ASSERT_NE(strip, nullptr);
    EXPECT_NE(strip, c_);
    EXPECT_NEAR(area(strip), 30.0, 1e-3);
    EXPECT_NEAR(area(c_), 30.0 * 49, 1e-3);
    zfold* cut = fold_named("T");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::string(cut->name), value);
    EXPECT_TRUE(joins(cut, strip, c_));
    EXPECT_NEAR(cut->mid.y, 49.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(cut->dir.x), 1.0f, 1e-5f);
    EXPECT_EQ(cut->line_item->type, 206);
}

// Where a circle about (cx, cy) of radius r meets the line p + s (q - p).
std::vector<zcoord_tag> circle_line(double cx, double cy, double r, zcoord_tag p, zcoord_tag q)
{
    const double dx = q.x - p.x, dy = q.y - p.y, fx = p.x - cx, fy = p.y - cy;
    const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy), c = fx * fx + fy * fy - r * r;
    const double disc = b * b - 4 * a * c;
    std::vector<zcoord_tag> out;
    if (disc < 0) return out;
    for (double s : {(-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a)})
        if (s >= 0 && s <= 1) out.push_back({static_cast<float>(p.x + s * dx), static_cast<float>(p.y + s * dy)});
    return out;
}

TEST_F(RollStartTest, LoneFaceWithoutTargetCutsAcrossTheChordOfTheArcNearestTheStart)
{
    // A face with a sloping top; the circle about its extent's centre, 1.5
    // times its farthest corner across, leaves one arc at each side.
    const std::vector<zcoord_tag> pts{{0, 0}, {100, 0}, {100, 70}, {0, 30}};
    zitem* outline = nullptr;
    for (size_t i = 0; i < pts.size(); i++) {
        const zcoord_tag p = pts[i], q = pts[(i + 1) % pts.size()];
        itemlist_append(&outline, line_item(p.x, p.y, q.x, q.y));
    }
    const double cx = 50, cy = 35;
    double far = 0;
    for (const zcoord_tag& p : pts) far = std::max(far, std::hypot(p.x - cx, p.y - cy));
    const double r = 0.75 * far;
    const std::vector<zcoord_tag> bottom = circle_line(cx, cy, r, pts[0], pts[1]);
    const std::vector<zcoord_tag> top = circle_line(cx, cy, r, pts[2], pts[3]);
    ASSERT_EQ(bottom.size(), 2u);
    ASSERT_EQ(top.size(), 2u);
    // Left arc: bottom-left to top-left; right arc: bottom-right to top-right.
    auto chord = [](zcoord_tag a, zcoord_tag b) {
        const double l = std::hypot(b.x - a.x, b.y - a.y);
        return zcoord_tag{static_cast<float>((b.x - a.x) / l), static_cast<float>((b.y - a.y) / l)};
    };
    const zcoord_tag left_chord = chord(bottom[0], top[1]);
    const zcoord_tag right_chord = chord(bottom[1], top[0]);

    struct Case {
        zcoord_tag start;
        zcoord_tag chord;
    } cases[] = {{{5, 10}, left_chord}, {{95, 30}, right_chord}};
    for (const Case& c : cases) {
        zface* face = face_create(doc_, d_, itemlist_copy(outline), nullptr, false);
        zroll roll{};
        roll.design = d_;
        roll.start_face = face;
        roll.start = c.start;
        roll.target = c.start;
        ASSERT_NE(start_fold_place(doc_, 0, &roll), nullptr);
        ASSERT_EQ(roll.has_target, 0);
        ASSERT_EQ(roll.count, 1);
        ASSERT_TRUE(roll_close_single(doc_, "T", &roll));
        ASSERT_EQ(roll.count, 2);
        zfold* cut = roll.entries[0].fold;
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(roll.entries[1].fold, nullptr);
        EXPECT_EQ(roll.entries[1].face, d_->base_face);
        EXPECT_NEAR(cut->dir.x * c.chord.x + cut->dir.y * c.chord.y, 0.0f, 1e-3f);
        // The strip lies 1 inside the face's far end along the chord.
        const double strip = path_signed_area(d_->base_face->outline);
        EXPECT_GT(strip, 0.0);
        EXPECT_LT(strip, 0.05 * path_signed_area(outline));
        roll_free(&roll);
    }
    itemlist_free(&outline);
}

TEST_F(RollStartTest, FacePathFollowsTheFoldsCrossedOnTheWayToTheTarget)
{
    carton();
    struct Case {
        zcoord_tag start, target;
        std::vector<zface**> faces;
        int16_t has_target;
    } cases[] = {
        {{0, 25}, {60, 25}, {&a_, &b_, &c_}, 1},
        {{0, 25}, {45, 25}, {&a_, &b_}, 1},
        {{90, 10}, {30, 40}, {&c_, &b_, &a_}, 1},
        // Starting on the crease at x = 30 going right: the roll starts on B.
        {{30, 25}, {60, 25}, {&b_, &c_}, 1},
        {{10, 25}, {10, 25}, {&a_}, 0},
    };
    for (const Case& c : cases) {
        zroll roll{};
        roll.design = d_;
        roll.start_face = a_;
        if (c.start.x > 60) roll.start_face = c_;
        roll.start = c.start;
        roll.target = c.target;
        ASSERT_NE(start_fold_place(doc_, 0, &roll), nullptr);
        EXPECT_EQ(roll.has_target, c.has_target);
        ASSERT_EQ(roll.count, static_cast<int32_t>(c.faces.size())) << c.start.x << "," << c.target.x;
        EXPECT_EQ(roll.capacity, roll.count + 2);
        // Entered square on, panels 50 high never widen: the depth is the limit, 20.
        if (c.start.y == c.target.y) {
            EXPECT_FLOAT_EQ(roll.depth, c.has_target ? 20.0f : 0.0f);
        }
        for (int i = 0; i < roll.count; i++) {
            EXPECT_EQ(roll.entries[i].face, *c.faces[i]) << i;
            if (i + 1 < roll.count) {
                EXPECT_TRUE(joins(roll.entries[i].fold, *c.faces[i], *c.faces[i + 1])) << i;
            }
        }
        EXPECT_EQ(roll.entries[roll.count - 1].fold, nullptr);
        roll_free(&roll);
    }
    // A design cut into pieces takes the start face as its base face.
    d_->piece_count = 2;
    zroll roll{};
    roll.design = d_;
    roll.start_face = c_;
    roll.start = {90, 25};
    roll.target = {30, 25};
    ASSERT_NE(start_fold_place(doc_, 0, &roll), nullptr);
    EXPECT_EQ(d_->base_face, c_);
    EXPECT_EQ(d_->base_face_number, 3);
    roll_free(&roll);
}

TEST_F(RollStartTest, RollsThatCannotCloseLeaveTheDesignAlone)
{
    // No face under a start away from the design.
    carton();
    zroll lost{};
    lost.design = d_;
    lost.start = {500, 500};
    lost.target = {60, 25};
    EXPECT_EQ(start_fold_place(doc_, 0, &lost), nullptr);
    EXPECT_EQ(lost.count, 0);

    // A spike 0.1 wide 1 below its tip leaves no second crossing 0.5 on.
    zitem* spike = nullptr;
    itemlist_append(&spike, line_item(0, 0, 10, 0));
    itemlist_append(&spike, line_item(10, 0, 5, 100));
    itemlist_append(&spike, line_item(5, 100, 0, 0));
    zface* tip = face_create(doc_, d_, spike, nullptr, false);
    const int before = faces();
    const size_t folds_before = folds().size();
    zroll roll{};
    roll.design = d_;
    roll.start_face = tip;
    roll.start = {5, 0};
    roll.target = {5, 50};
    ASSERT_NE(start_fold_place(doc_, 0, &roll), nullptr);
    ASSERT_EQ(roll.count, 1);
    EXPECT_FALSE(roll_close_single(doc_, "T", &roll));
    // Without a way from start to target there is no middle to cut.
    roll.direction = {0, 0};
    EXPECT_FALSE(roll_close_double(doc_, &roll));
    EXPECT_EQ(faces(), before);
    EXPECT_EQ(folds().size(), folds_before);
    EXPECT_EQ(roll.count, 1);
    EXPECT_NEAR(area(tip), 500.0, 1e-3);
    EXPECT_EQ(d_->base_face, a_);
    roll_free(&roll);
}

TEST_F(RollStartTest, FoldNamesStayWithinTheirRoomAndNeedALabel)
{
    const std::string crease = carton();
    const zcoord_tag on_crease{60, 25}, nowhere{500, 500};
    struct Case {
        const char* what;
        zcoord_tag at;
        const char* prefix;
        std::string text;
        bool table;
        std::string expected;   // empty: the name stays unset
    } cases[] = {
        {"prefix and label", on_crease, "T2", "", true, "T2" + crease},
        {"text given", on_crease, "T", "T" + crease, true, "T" + crease},
        {"no line near", nowhere, "T2", "", true, ""},
        {"no label table", on_crease, "T2", "", false, ""},
        {"299 characters fit", on_crease, "T", std::string(299, 'x'), true, std::string(299, 'x')},
        {"300 characters do not", on_crease, "T", std::string(300, 'x'), true, ""},
    };
    zitem* table = doc_->fold->fold_labels;
    for (const Case& c : cases) {
        zfold* f = fold_new();
        doc_->fold->fold_labels = c.table ? table : nullptr;
        fold_name_from_label(doc_, c.at, c.prefix, c.text.empty() ? nullptr : c.text.c_str(), f);
        if (c.expected.empty())
            EXPECT_EQ(f->name, nullptr) << c.what;
        else
            EXPECT_EQ(std::string(f->name ? f->name : ""), c.expected) << c.what;
        fold_free(&f);
    }
    doc_->fold->fold_labels = table;
}

TEST_F(RollStartTest, ClosingEntriesGrowAnArrayWithoutRoom)
{
    carton();
    // A caller-built roll of one entry with no spare room.
    zroll roll{};
    roll.design = d_;
    roll.start_face = c_;
    roll.start = {90, 25};
    roll.target = {60, 25};
    roll.direction = {-1, 0};
    roll.length = 30;
    roll.has_target = 1;
    roll.capacity = 1;
    roll.count = 1;
    roll.entries = static_cast<zrollentry*>(std::calloc(1, sizeof(zrollentry)));
    roll.entries[0] = {c_, nullptr, 0};
    ASSERT_TRUE(roll_close_single(doc_, "T", &roll));
    ASSERT_EQ(roll.count, 2);
    EXPECT_GE(roll.capacity, 2);
    EXPECT_EQ(roll.entries[1].face, d_->base_face);
    // Across the way from start to target the strip is cut 1 from C's far end.
    EXPECT_NEAR(path_signed_area(d_->base_face->outline), 50.0, 1e-3);
    roll_free(&roll);
}

}  // namespace

namespace {

// The fold set-up of a flat carton torn in two: each piece design runs its
// own animation instruction.
class RollPieceTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        flat_ = doc_new();
        flat_->unit = 1.0f;
        flat_->open = 1;
        flat_->in_use = 1;
        flat_->root = section_node_new("");
        sec_ = itemtree_node_new();
        section_name_insert(sec_, "S", 100, flat_->root);
        current_doc_set(doc_);
    }
    void TearDown() override
    {
        itemlist_free(&problems_);
        itemlist_free(&second_);
        itemlist_free(&third_);
        Fold3dTest::TearDown();
        doc_free(flat_);
    }
    int add(float x0, float y0, float x1, float y1, int type = 1)
    {
        zitem* it = line_item(x0, y0, x1, y1, type);
        it->line = static_cast<int16_t>(next_line_);
        next_line_ += 100;
        itemtree_insert_item(flat_, &it, sec_);
        return next_line_ - 100;
    }
    static std::string label(int line)
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "(S,%4.2f)", line / 100.0);
        return buf;
    }
    void define(const std::string& n)
    {
        for (size_t p = n.find('.'); p != std::string::npos; p = n.find('.', p + 1))
            var_define(flat_, n.substr(0, p + 1).c_str());
        msgcode_clear();
    }
    void real(const std::string& n, float v)
    {
        define(n);
        ASSERT_NE(var_set_real(flat_, n.c_str(), v), 0) << n;
    }
    void text(const std::string& n, const std::string& v)
    {
        define(n);
        ASSERT_NE(var_set_string(flat_, n.c_str(), v.c_str()), 0) << n;
    }
    std::vector<zfolddesign*> convert()
    {
        int32_t status = 0, incomplete = 0;
        fold_convert_to_3d(doc_, flat_, 1, true, 0, true, nullptr, &status, &problems_, &second_, &third_,
                           &incomplete);
        std::vector<zfolddesign*> v;
        for (zfolddesign* d = doc_->fold->designs; d; d = d->next) v.push_back(d);
        return v;
    }
    static int count_faces(const zfolddesign* d)
    {
        int n = 0;
        for (const zface* f = d->faces; f; f = f->next) n++;
        return n;
    }

    zdoc_tag* flat_ = nullptr;
    zitemtree* sec_ = nullptr;
    int next_line_ = 100;
    zitem* problems_ = nullptr;
    zitem* second_ = nullptr;
    zitem* third_ = nullptr;
};

TEST_F(RollPieceTest, PieceDesignRollsByItsOwnInstruction)
{
    add(0, 0, 100, 0);
    add(100, 0, 100, 50);
    add(100, 50, 0, 50);
    add(0, 50, 0, 0);
    const int crease = add(50, 0, 50, 50, 2);
    real("FOLDA.NTEAR", 1);
    text("FOLDA.TEAR.I1$", label(add(0, 20, 100, 20, 3)));   // a perforation torn away
    real("FOLDA.NFOLDS", 1);
    var_define(flat_, "ANIM.");
    msgcode_clear();
    // The upper piece is the design of ordinal 1; the lower one (2) has no
    // instruction of its own, and the whole design runs none.
    text("FOLDA.I1$", "T2" + label(crease));
    const std::vector<zfolddesign*> all = convert();
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(all[1]->ordinal, 1);
    EXPECT_EQ(count_faces(all[0]), 2);
    EXPECT_EQ(count_faces(all[2]), 2);
    ASSERT_EQ(count_faces(all[1]), 4);
    int closing = 0;
    for (const zfold* f = all[1]->folds; f; f = f->next)
        closing += f->line_item && f->line_item->type == 206 && f->edge_kind == 5 ? 1 : 0;
    EXPECT_EQ(closing, 2);
    ASSERT_NE(all[1]->base_face, nullptr);
    // The strip is 1 wide along the slanting way from the far edge to the
    // crease's middle, so a little more than 1 x 30 across the piece.
    const double strip = path_signed_area(all[1]->base_face->outline);
    EXPECT_GT(strip, 30.0 - 1e-3);
    EXPECT_LT(strip, 31.0);
}

// The last panel reaches 20 above the others and the fold into it is drawn
// downwards: the strip is cut 1 below the panel's far end along the fold, at
// y = 69, not 1 above its near end.
TEST_F(RollStartTest, SingleFormCutsTheStripAtTheFarEndOfATallLastPanel)
{
    const std::string at60 = tall_last_panel(30);
    // A label that names no line does nothing.
    text("FOLDA.I1$", "T(S,77.00)");
    doc_->fold->fold_labels = fold_labels_collect(flat_);
    msgcode_clear();
    roll_instruction_apply(doc_, flat_, 0, d_);
    EXPECT_EQ(faces(), 3);
    EXPECT_EQ(folds().size(), 2u);
    EXPECT_EQ(d_->base_face, a_);
    const std::string value = "T" + at60;
    text("FOLDA.I1$", value);
    roll_instruction_apply(doc_, flat_, 0, d_);
    ASSERT_EQ(faces(), 4);
    zface* strip = d_->base_face;
    ASSERT_NE(strip, nullptr);
    EXPECT_NE(strip, c_);
    EXPECT_NEAR(area(strip), 30.0, 1e-3);
    EXPECT_NEAR(area(c_), 30.0 * 69, 1e-3);
    zsize_tag e{};
    itemlist_extent(strip->outline, &e);
    EXPECT_NEAR(e.ymin, 69.0f, 1e-3f);
    EXPECT_NEAR(e.ymax, 70.0f, 1e-3f);
    EXPECT_NEAR(e.xmin, 60.0f, 1e-3f);
    EXPECT_NEAR(e.xmax, 90.0f, 1e-3f);
    zfold* cut = fold_named("T");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::string(cut->name), value);
    EXPECT_TRUE(joins(cut, strip, c_));
    EXPECT_NEAR(cut->mid.x, 75.0f, 1e-3f);
    EXPECT_NEAR(cut->mid.y, 69.0f, 1e-3f);
    EXPECT_EQ(cut->line_item->type, 206);
    EXPECT_EQ(cut->edge_kind, 5);
    EXPECT_FLOAT_EQ(cut->bend_angle, geom_pi);
    int16_t k = 1;
    for (zfold* f : folds()) EXPECT_EQ(f->order, k++);
    EXPECT_EQ(d_->base_face_number, folddesign_face_index(d_, strip));
    // Suppressed: nothing.
    const int before = faces();
    roll_instruction_apply(doc_, flat_, 1, d_);
    EXPECT_EQ(faces(), before);
}

// A roll whose way runs aslant (its start lies off the target's height): the
// middle panel B (20 to 60) is cut across the way by two lines 1 apart about
// the middle of B along the way, into two equal sides and a strip of 1 by the
// length of a cut line across B, 50 / dx.
TEST_F(RollStartTest, DoubleFormCutsAcrossAnAslantWay)
{
    const std::string at60 = tall_last_panel(20);
    text("FOLDA.I1$", "T2" + at60);
    doc_->fold->fold_labels = fold_labels_collect(flat_);
    msgcode_clear();
    zcoord_tag target{60, 25}, start{};
    ASSERT_EQ(face_pick_across(doc_, d_, 0, nullptr, &target, &start, nullptr), a_);
    msgcode_clear();
    const double dx = (target.x - start.x) / std::hypot(target.x - start.x, target.y - start.y);
    ASSERT_GT(std::fabs(target.y - start.y), 1.0f);
    roll_instruction_apply(doc_, flat_, 0, d_);
    ASSERT_EQ(faces(), 5);
    zface* strip = d_->base_face;
    zface* far = nullptr;
    for (zface* f = d_->faces; f; f = f->next)
        if (f != a_ && f != b_ && f != c_ && f != strip) far = f;
    ASSERT_NE(far, nullptr);
    const double width = 50.0 / dx;
    EXPECT_NEAR(area(strip), width, 1e-2);
    EXPECT_NEAR(area(b_), 0.5 * (2000.0 - width), 1e-2);
    EXPECT_NEAR(area(far), 0.5 * (2000.0 - width), 1e-2);
    EXPECT_NEAR(area(c_), 2100.0, 1e-3);
    ASSERT_NE(far->bend_params, nullptr);
    EXPECT_FLOAT_EQ(far->bend_params[2], geom_pi);
    // T2 joins B and the strip, T3 the strip and the far side, which the
    // fold into C now joins; both lead the fold chain, flat.
    zfold* t2 = fold_named("T2" + at60);
    zfold* t3 = fold_named("T3" + at60);
    ASSERT_NE(t2, nullptr);
    ASSERT_NE(t3, nullptr);
    EXPECT_TRUE(joins(t2, b_, strip));
    EXPECT_TRUE(joins(t3, strip, far));
    EXPECT_TRUE(joins(f2_, far, c_));
    EXPECT_TRUE(joins(f1_, a_, b_));
    EXPECT_EQ(d_->folds, t2);
    EXPECT_EQ(t2->next, t3);
    for (zfold* f : {t2, t3}) {
        EXPECT_EQ(f->edge_kind, 5);
        EXPECT_FLOAT_EQ(f->bend_angle, geom_pi);
        EXPECT_EQ(f->line_item->type, 206);
    }
}

}  // namespace
