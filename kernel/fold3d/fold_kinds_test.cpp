// Tests of the fold kinds and fold-angle variables: the kind and preset
// angle of a line from the "FOLDA." entries, kind lists and reference sets,
// the reference text of a line, counts of a kind, overlong references, and
// the angles shared inside pair and triple fold groups.

#include "kernel/fold3d/fold_kinds.h"

#include <cmath>
#include <string>
#include <vector>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/model/refset_records.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/model/var_access.h"

namespace {

class FoldKindsTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        flat_ = doc_new();
        flat_->unit = 1.0f;
        flat_->open = 1;
        flat_->in_use = 1;
        flat_->root = section_node_new("");
        itemref_init(flat_, flat_->root, &flat_->pos);
        sec_ = itemtree_node_new();
        section_name_insert(sec_, "S", 100, flat_->root);
    }
    void TearDown() override
    {
        doc_free(flat_);
        Fold3dTest::TearDown();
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
    // A line of the rule type at the line number in section S.
    zitem* add(int line, int type, zitemtree* section = nullptr)
    {
        zitem* it = line_item(0, 0.01f * line, 50, 0.01f * line, type);
        it->line = static_cast<int16_t>(line);
        zitem* keep = it;
        itemtree_insert_item(flat_, &it, section ? section : sec_);
        return keep;
    }
    struct Result {
        int kind;
        int has;
        float angle;
    };
    Result kind_of(const zitem* it, const zfoldvarcache* cache = nullptr, zitemtree* section = nullptr)
    {
        Result r{-1, -1, -1};
        fold_line_kind_angle(flat_, section ? section : sec_, it, &r.kind, &r.has, &r.angle, cache);
        EXPECT_TRUE(msgcode_ok());
        return r;
    }

    zdoc_tag* flat_ = nullptr;
    zitemtree* sec_ = nullptr;
};

TEST_F(FoldKindsTest, KindAndAngleOfEachKindOfLine)
{
    // Entries of design 1: lines 100, 200 (with a "#" suffix), 300, 400, 500;
    // design 2: line 600. Every entry has an angle.
    real("FOLDA.NFOLDS", 5);
    const char* refs[] = {"(S,1.00)", "(S,2.00)#2", "(S,3.00)", "(S,4.00)", "(S,5.00)"};
    for (int k = 1; k <= 5; k++) {
        text("FOLDA.I" + std::to_string(k) + "$", refs[k - 1]);
        real("FOLDA.A" + std::to_string(k), 10.0f * k);
    }
    real("FOLDA.D2.NFOLDS", 1);
    text("FOLDA.D2.I1$", "(S,6.00)");
    real("FOLDA.D2.A1", 75);
    // Line 100 is the first knock line; line 400 a member of the tear
    // perforation set; line 500 a listed tear fold.
    real("FOLDA.NKNOCK", 1);
    text("FOLDA.KNOCK.I1$", "(S,1.00)");
    text("FOLDA.TEARV.S1$", "(:S,4,7..8)");
    real("FOLDA.NTEARF", 1);
    text("FOLDA.TEARF.I1$", "(S,5.00)");

    struct Case {
        int line;
        int type;
        int kind;
        int has;
        float angle;
    } cases[] = {
        {100, 2, 1, 0, 0},      // knock: no angle even with an entry
        {200, 2, 0, 1, 20},     // "#" suffix still matches
        {300, 8, 0, 1, -30},    // plain type 8: the angle negated
        {400, 2, 5, 0, 0},      // tear perforation set member
        {500, 2, 4, 1, 50},     // a tear fold keeps its angle
        {600, 2, 0, 1, 75},     // design 2's entry
        {700, 2, 5, 0, 0},      // set member without an entry
        {900, 2, 0, 0, 0},      // unlisted crease: ordinary, no angle
        {1000, 1, 2, 0, 0},     // unlisted cut: break
    };
    zfoldvarcache cache;
    fold_variables_read(flat_, &cache);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        zitem* it = add(c.line, c.type);
        for (const zfoldvarcache* used : {static_cast<const zfoldvarcache*>(nullptr),
                                          static_cast<const zfoldvarcache*>(&cache)}) {
            const Result r = kind_of(it, used);
            EXPECT_EQ(r.kind, c.kind);
            EXPECT_EQ(r.has, c.has);
            EXPECT_FLOAT_EQ(r.angle, c.angle);
        }
    }
    fold_variables_free(&cache);
}

TEST_F(FoldKindsTest, ReferenceTextAndEntrySearch)
{
    zitem* it = add(1234, 2);
    real("FOLDA.NFOLDS", 1);
    text("FOLDA.I1$", "(S,1.00)");
    real("FOLDA.D2.NFOLDS", 2);
    text("FOLDA.D2.I1$", "(S,1.00)");
    text("FOLDA.D2.I2$", "(S,12.34)#x");
    char ref[FOLDREF_TEXT_SIZE];
    int design = -1;
    int cleared = -1;
    EXPECT_EQ(fold_line_ref_find(flat_, sec_, it, ref, &design, &cleared), 2);
    EXPECT_STREQ(ref, "(S,12.34)");
    EXPECT_EQ(design, 2);
    EXPECT_EQ(cleared, 0);
    // Design 3 is not searched once design 3's count is missing; a "#" at
    // the start of an entry is not cut.
    text("FOLDA.D2.I2$", "#(S,12.34)");
    EXPECT_EQ(fold_line_ref_find(flat_, sec_, it, ref, &design, &cleared), 0);
    char name[8];
    const std::pair<int, const char*> names[] = {{1, "KNOCK"}, {2, "BREAK"}, {3, "TEAR"}, {4, "TEARF"},
                                                 {5, "NORMC"}, {6, "TEARV"}, {0, "TEARV"}, {9, "TEARV"}};
    for (const auto& n : names) {
        fold_kind_name(n.first, name);
        EXPECT_STREQ(name, n.second);
    }
}

TEST_F(FoldKindsTest, LookupReturnsPositionOrSetMember)
{
    add(100, 2);
    add(200, 2);
    real("FOLDA.NTEAR", 2);
    text("FOLDA.TEAR.I1$", "(S,9.00)");
    text("FOLDA.TEAR.I2$", "(S,1.00)");
    text("FOLDA.TEAR.S1$", "(:S,2)");
    int count = -1;
    int kind = -1;
    EXPECT_EQ(fold_kind_lookup(flat_, 3, 0, "(S,1.00)", &count, &kind), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(fold_kind_lookup(flat_, 3, 0, "(S,2.00)", &count, &kind), FOLDKIND_SET_MEMBER);
    EXPECT_EQ(kind, 3);
    // A line the set names but that does not exist is not a member.
    EXPECT_EQ(fold_kind_lookup(flat_, 3, 0, "(S,3.00)", &count, &kind), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(fold_kind_set_has(flat_, 3, 0, "(S,2.00)", 0), 1);
    EXPECT_EQ(fold_kind_set_has(flat_, 4, 0, "(S,2.00)", 0), 0);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(FoldKindsTest, OverlongPathsAndNumbersNameNoLine)
{
    add(100, 2);
    text("FOLDA.BREAK.S1$", "(:S,1)");
    EXPECT_EQ(fold_kind_set_has(flat_, 2, 0, "(S,1.00)", 0), 1);
    // A number part of 11 characters is read, one of 12 is not.
    EXPECT_EQ(fold_kind_set_has(flat_, 2, 0, "(S,1.000000000)", 0), 1);
    EXPECT_EQ(fold_kind_set_has(flat_, 2, 0, "(S,1.0000000000)", 0), 0);
    const std::string long_path(256, 'A');
    EXPECT_EQ(fold_kind_set_has(flat_, 2, 0, ("(" + long_path + ",1.00)").c_str(), 0), 0);
    EXPECT_EQ(fold_kind_set_has(flat_, 2, 0, "garbage", 0), 0);

    // A line below a section path of 256 characters gets no reference text,
    // so no entry and no listed kind: it is an ordinary fold.
    zitemtree* parent = sec_;
    std::string path = "S";
    while (path.size() < 256) {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, "ABCDEFGHI", 100, parent);
        parent = n;
        path += ":ABCDEFGHI";
    }
    zitem* deep = add(100, 2, parent);
    real("FOLDA.NFOLDS", 1);
    text("FOLDA.I1$", "(" + path + ",1.00)");
    real("FOLDA.A1", 30);
    char ref[FOLDREF_TEXT_SIZE];
    int design = 0;
    int cleared = 0;
    EXPECT_EQ(fold_line_ref_find(flat_, parent, deep, ref, &design, &cleared), 0);
    EXPECT_STREQ(ref, "");
    const Result r = kind_of(deep, nullptr, parent);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.has, 0);
}

TEST_F(FoldKindsTest, CountAddsSetLinesAndListedLines)
{
    add(100, 2);
    add(200, 2);
    add(300, 2);
    EXPECT_EQ(fold_kind_count(flat_, 3, nullptr), 0);
    text("FOLDA.TEAR.S1$", "(:S,1..2)");
    text("FOLDA.TEAR.I1$", "(S,9.00)");
    text("FOLDA.TEAR.I2$", "(S,8.00)");
    text("FOLDA.TEAR.I4$", "(S,7.00)");   // after a gap: not counted
    zrefholder set{0, nullptr};
    EXPECT_EQ(fold_kind_count(flat_, 3, &set), 4);
    EXPECT_EQ(set.kind, 2);
    ASSERT_NE(set.set, nullptr);
    itemref_set_free(&set.set);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(FoldKindsTest, AnglesSharedInsideGroups)
{
    const float pi = geom_pi;
    zfoldgroup pair{};
    EXPECT_FLOAT_EQ(group_half_angle(&pair, pi), pi);
    EXPECT_FLOAT_EQ(group_half_angle(&pair, pi / 2), 3 * pi / 4);
    EXPECT_FLOAT_EQ(group_half_angle(&pair, -pi / 2), -3 * pi / 4);
    zfoldgroup triple{};
    triple.kind = 5;
    EXPECT_FLOAT_EQ(group_half_angle(&triple, pi / 2), pi / 2);

    zfold f[3]{};
    for (zfoldgroup* g : {&pair, &triple}) {
        g->nfolds = g->kind == 5 ? 3 : 2;
        for (int i = 0; i < g->nfolds; i++) {
            g->folds[i] = &f[i];
            f[i].bend_angle = pi;
            f[i].changed = 0;
        }
    }
    pair.kind = 1;   // any kind other than 5 shares the half angle
    group_set_angle(&pair, pi / 2);
    EXPECT_FLOAT_EQ(f[0].bend_angle, 3 * pi / 4);
    EXPECT_FLOAT_EQ(f[1].bend_angle, 3 * pi / 4);
    EXPECT_EQ(f[0].changed + f[1].changed, 2);

    group_set_angle(&triple, pi / 2);
    EXPECT_FLOAT_EQ(f[0].bend_angle, pi / 2);
    EXPECT_FLOAT_EQ(f[1].bend_angle, 3 * pi / 4);
    EXPECT_FLOAT_EQ(f[2].bend_angle, 3 * pi / 4);
    EXPECT_EQ(f[2].changed, 1);

    // A side fold set to a gives the main fold the whole angle.
    f[2].bend_angle = 3 * pi / 4;
    group_angle_from_fold(&triple, &f[2]);
    EXPECT_FLOAT_EQ(f[0].bend_angle, pi / 2);
    EXPECT_FLOAT_EQ(f[1].bend_angle, 3 * pi / 4);
    f[0].bend_angle = -pi / 2;
    group_angle_from_fold(&triple, &f[0]);
    EXPECT_FLOAT_EQ(f[1].bend_angle, -3 * pi / 4);
    EXPECT_FLOAT_EQ(f[2].bend_angle, -3 * pi / 4);

    f[1].bend_angle = 2.0f;
    f[1].angle_f = 0.5f;
    f[1].angle_s = 0.25f;
    group_angle_from_fold(&pair, &f[1]);
    EXPECT_FLOAT_EQ(f[0].bend_angle, 2.0f);
    EXPECT_FLOAT_EQ(f[0].angle_f, 0.5f);
    EXPECT_FLOAT_EQ(f[0].angle_s, 0.25f);
}

// Listed kinds other than the first, user rule types decided by their table
// entry, and the last "#" of an entry text.
TEST_F(FoldKindsTest, ListedKindsUserTypesAndLastHashOfAnEntry)
{
    // User rule types: 45 is a zigzag (class 5) whose plain code is 9, 46 a
    // notch (class 14), 47 a recompensation notch (class 17) with plain code 8.
    auto user_type = [this](int16_t code, int32_t kind, int16_t plain) {
        zruletype* e = ruletype_entry_new();
        e->code = code;
        e->kind = kind;
        e->gentp = plain;
        e->next = flat_->ruletypes;
        flat_->ruletypes = e;
    };
    // Design 1 has six entries, design 2 a count of 0, design 3 one entry.
    real("FOLDA.NFOLDS", 6);
    const char* refs[] = {"(S,1.00)", "(S,2.00)", "(S,3.00)#a#b", "(S,4.00)", "(S,5.00)", "(S,6.00)"};
    for (int k = 1; k <= 6; k++) {
        text("FOLDA.I" + std::to_string(k) + "$", refs[k - 1]);
        real("FOLDA.A" + std::to_string(k), 15.0f * k);
    }
    real("FOLDA.D2.NFOLDS", 0);
    real("FOLDA.D3.NFOLDS", 1);
    text("FOLDA.D3.I1$", "(S,7.00)");
    real("FOLDA.D3.A1", 99);
    // Line 100 is listed as an ordinary fold, line 200 in the tear
    // perforation list, line 400 in both the break and the tear list.
    real("FOLDA.NNORMC", 1);
    text("FOLDA.NORMC.I1$", "(S,1.00)");
    real("FOLDA.NTEARV", 1);
    text("FOLDA.TEARV.I1$", "(S,2.00)");
    real("FOLDA.NBREAK", 1);
    text("FOLDA.BREAK.I1$", "(S,4.00)");
    real("FOLDA.NTEAR", 1);
    text("FOLDA.TEAR.I1$", "(S,4.00)");

    struct Case {
        int line;
        int type;
        int kind;
        int has;
        float angle;
    } cases[] = {
        {500, 45, 2, 0, 0},     // zigzag class: a break
        {600, 47, 0, 1, -90},   // recompensation class, plain code 8: angle negated
        {800, 46, 0, 0, 0},     // notch without an entry
        {100, 2, 0, 1, 15},     // listed NORMC: an ordinary fold with its angle
        {200, 2, 5, 0, 0},      // listed TEARV: kind 5, no angle
        {300, 2, 0, 0, 0},      // "(S,3.00)#a" is left after the last "#": no entry
        {400, 2, 2, 0, 0},      // break is looked up before tear
        {700, 2, 0, 1, 99},     // design 2 has a count of 0, design 3 is searched next
    };
    std::vector<zitem*> items;
    for (const Case& c : cases)
        items.push_back(add(c.line, c.type));
    zfoldvarcache cache;
    fold_variables_read(flat_, &cache);
    // The document's table is built afresh when a code is not in it: the
    // hand-made user types go in last, and their lines are tried first.
    user_type(45, RTK_ZIGZAG, 9);
    user_type(46, RTK_NOTCH, 2);
    user_type(47, RTK_RECOMP, 8);
    for (size_t i = 0; i < items.size(); i++) {
        const Case& c = cases[i];
        zitem* it = items[i];
        SCOPED_TRACE(c.line);
        for (const zfoldvarcache* used : {static_cast<const zfoldvarcache*>(nullptr),
                                          static_cast<const zfoldvarcache*>(&cache)}) {
            const Result r = kind_of(it, used);
            EXPECT_EQ(r.kind, c.kind);
            EXPECT_EQ(r.has, c.has);
            EXPECT_FLOAT_EQ(r.angle, c.angle);
        }
    }
    fold_variables_free(&cache);

    // A line whose section path names nothing is in no set.
    text("FOLDA.KNOCK.S1$", "(:S,1..8)");
    EXPECT_EQ(fold_kind_set_has(flat_, 1, 0, "(S,1.00)", 0), 1);
    EXPECT_EQ(fold_kind_set_has(flat_, 1, 0, "(NOSUCH,1.00)", 0), 0);
    EXPECT_EQ(fold_kind_set_has(flat_, 1, 0, "(S,9.00)", 0), 0);
    EXPECT_TRUE(msgcode_ok());

    // A bend of 0 is not above 0: its half is (0 + pi) x 0.5 - pi.
    const float pi = geom_pi;
    zfoldgroup pair{};
    pair.kind = 4;
    EXPECT_FLOAT_EQ(group_half_angle(&pair, 0), -pi / 2);
    // A second fold of a triple at -3pi/4: the first gets
    // (-3pi/4 + pi) x 2 - pi = -pi/2, the third -3pi/4 too.
    zfold f[3]{};
    zfoldgroup triple{};
    triple.kind = 5;
    triple.nfolds = 3;
    for (int i = 0; i < 3; i++) {
        triple.folds[i] = &f[i];
        f[i].bend_angle = pi;
    }
    f[1].bend_angle = -3 * pi / 4;
    group_angle_from_fold(&triple, &f[1]);
    EXPECT_FLOAT_EQ(f[0].bend_angle, -pi / 2);
    EXPECT_FLOAT_EQ(f[1].bend_angle, -3 * pi / 4);
    EXPECT_FLOAT_EQ(f[2].bend_angle, -3 * pi / 4);
}

}  // namespace
