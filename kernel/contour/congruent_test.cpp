// Tests of congruent tracking: which item sets count as copies under the
// options, how edits of masters reach the copies, adoption of new masters,
// relative section paths, and the grouping of congruent sub-sections.

#include "kernel/contour/congruent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

using contour_test::arc;
using contour_test::line;

class Congruent : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        saved_state_ = zstate;
        zstate = state_.get();
        msgcode_clear();
        saved_doc_ = current_doc_get();
        doc_ = doc_new();
        doc_->root = section_node_new("");
        current_doc_set(doc_);
        view_init(&view_);
        itemref_init(doc_, doc_->root, &view_.cur);
        current_view_set(&view_);
        itemref_init(doc_, doc_->root, &root_);
        opts_.tolerance = 0.005f;
    }
    void TearDown() override
    {
        current_view_set(nullptr);
        current_doc_set(saved_doc_);
        doc_free(doc_);
        zstate = saved_state_;
    }
    // Puts an item into a section at a line; returns its line.
    int put(zitemtree* section, int16_t line_no, zitem* it)
    {
        it->line = line_no;
        itemtree_insert_item(doc_, &it, section);
        return line_no;
    }
    zitemtree* sub(const char* name, int line_no)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line_no, doc_->root);
        return n;
    }
    // Starts tracking with the lines first..last of the section as masters.
    void begin(zitemtree* section, int first, int last)
    {
        zitemref ref{};
        itemref_init(doc_, section, &ref);
        zrefset* set = itemref_node_new_line(&ref, static_cast<int16_t>(first));
        set->ranges->last = static_cast<int16_t>(last);
        cong_begin(doc_, &opts_, &root_, nullptr, set);
        itemref_set_free(&set);
        ASSERT_TRUE(msgcode_ok());
    }
    static zcoord_tag start_of(zitemtree* section, int line_no)
    {
        zitemtree* e = section_find_line(section, line_no);
        return e && e->item ? item_start_point_val(e->item) : zcoord_tag{1e9f, 1e9f};
    }
    static zcoord_tag end_of(zitemtree* section, int line_no)
    {
        zitemtree* e = section_find_line(section, line_no);
        return e && e->item ? item_end_point_val(e->item) : zcoord_tag{1e9f, 1e9f};
    }

    std::unique_ptr<zstate_rec> state_{new zstate_rec{}};
    zstate_rec* saved_state_ = nullptr;
    zdoc_tag* saved_doc_ = nullptr;
    zdoc_tag* doc_ = nullptr;
    zview_tag view_{};
    zitemref root_{};
    zcongopts opts_{};
};

#define EXPECT_POINT(p, X, Y)            \
    do {                                 \
        EXPECT_NEAR((p).x, (X), 1e-3);   \
        EXPECT_NEAR((p).y, (Y), 1e-3);   \
    } while (0)

// One straight master: every line of its length is a copy when its direction
// is allowed by the options.
TEST_F(Congruent, OneStraightMasterFindsCopiesByDirection)
{
    zitemtree* r = doc_->root;
    put(r, 100, line(0, 0, 10, 0));      // master
    put(r, 200, line(0, 20, 10, 20));    // same direction
    put(r, 300, line(30, 5, 20, 5));     // opposite direction
    put(r, 400, line(50, 0, 50, 10));    // turned 90 degrees
    put(r, 500, line(0, 40, 7, 40));     // shorter
    struct {
        uint8_t rotate, negate;
        int copies;
    } cases[] = {{0, 0, 3}, {1, 0, 4}, {0, 1, 3}, {1, 1, 4}};
    for (const auto& c : cases) {
        opts_.rotate = c.rotate;
        opts_.negate = c.negate;
        begin(r, 100, 100);
        EXPECT_EQ(doc_->congruent.count, c.copies) << int(c.rotate) << int(c.negate);
        int identity = 0;
        for (zcongcopy* k = doc_->congruent.copies; k; k = k->next) identity += k->identity;
        EXPECT_EQ(identity, 1);
        cong_state_free(doc_);
        EXPECT_EQ(doc_->congruent.count, 0);
    }
}

// An L of two lines: a turned copy needs ROTate, a copy mirrored across the
// master's axis NEGate; a mirror in x turns the axis too, so it needs both
// or the x-negation; a shifted copy is always found.
TEST_F(Congruent, TurnedAndMirroredCopiesFollowTheOptions)
{
    zitemtree* r = doc_->root;
    put(r, 100, line(0, 0, 10, 0));
    put(r, 101, line(0, 0, 0, 5));
    put(r, 200, line(20, 0, 30, 0));     // shifted
    put(r, 201, line(20, 0, 20, 5));
    put(r, 300, line(50, 0, 50, 10));    // turned 90 degrees counter-clockwise
    put(r, 301, line(50, 0, 45, 0));
    put(r, 400, line(70, 0, 80, 0));     // mirrored across the x axis
    put(r, 401, line(70, 0, 70, -5));
    put(r, 500, line(100, 0, 90, 0));    // mirrored in x
    put(r, 501, line(100, 0, 100, 5));
    struct {
        uint8_t rotate, negate, xneg;
        int copies;
    } cases[] = {{0, 0, 0, 2}, {1, 0, 0, 3}, {0, 1, 0, 3}, {0, 0, 1, 3}, {0, 1, 1, 4}, {1, 1, 0, 5}};
    for (const auto& c : cases) {
        opts_.rotate = c.rotate;
        opts_.negate = c.negate;
        opts_.xneg = c.xneg;
        begin(r, 100, 101);
        EXPECT_EQ(doc_->congruent.count, c.copies) << int(c.rotate) << int(c.negate) << int(c.xneg);
        cong_state_free(doc_);
    }
}

// Edits of a master reach the copy at the next propagation; a deleted master
// deletes its counterparts; the identity copy is left alone.
TEST_F(Congruent, PropagationReplaysAndDeletes)
{
    zitemtree* a = sub("A", 100);
    zitemtree* b = sub("B", 200);
    put(a, 100, line(0, 0, 10, 0));
    put(a, 110, line(0, 0, 0, 5));
    put(b, 300, line(20, 0, 30, 0));
    put(b, 310, line(20, 0, 20, 5));
    begin(a, 100, 110);
    ASSERT_EQ(doc_->congruent.count, 2);

    section_delete_line(a, 110);
    put(a, 110, line(0, 0, 0, 8));   // the master got longer
    cong_sync(doc_);
    EXPECT_POINT(end_of(b, 310), 20, 8);
    EXPECT_POINT(end_of(a, 110), 0, 8);

    section_delete_line(a, 100);
    cong_sync(doc_);
    EXPECT_EQ(section_find_line(b, 300), nullptr);
    EXPECT_NE(section_find_line(b, 310), nullptr);
    // A second propagation changes nothing more.
    cong_sync(doc_);
    EXPECT_POINT(end_of(b, 310), 20, 8);
}

// An item about to change becomes a master through the before-change hook
// and is copied into each copy's section at its last line + 10.
TEST_F(Congruent, ChangedItemBecomesAMasterAndIsCopied)
{
    zitemtree* a = sub("A", 100);
    zitemtree* b = sub("B", 200);
    put(a, 100, line(0, 0, 10, 0));
    put(b, 300, line(20, 0, 30, 0));
    opts_.rotate = 0;
    begin(a, 100, 100);
    ASSERT_EQ(doc_->congruent.count, 2);
    put(a, 150, line(0, 0, 0, 3));
    cong_note_range(doc_, a, 150, 150);
    EXPECT_EQ(refitem_count(doc_->congruent.masters), 2);
    EXPECT_EQ(line_last(b), 310);
    EXPECT_POINT(start_of(b, 310), 20, 0);
    EXPECT_POINT(end_of(b, 310), 20, 3);
    // From now on the new master is kept in step as well.
    section_delete_line(a, 150);
    put(a, 150, line(0, 0, 0, 4));
    cong_sync(doc_);
    EXPECT_POINT(end_of(b, 310), 20, 4);
}

// An item drawn where every copy already holds its counterpart is adopted;
// one without a counterpart in some copy is not.
TEST_F(Congruent, AdoptionAfterInsert)
{
    zitemtree* a = sub("A", 100);
    zitemtree* b = sub("B", 200);
    put(a, 100, line(0, 0, 10, 0));
    put(b, 300, line(20, 0, 30, 0));
    begin(a, 100, 100);
    ASSERT_EQ(doc_->congruent.count, 2);
    zitemref aref{};
    itemref_init(doc_, a, &aref);

    put(b, 320, line(20, 0, 20, 6));
    put(a, 120, line(0, 0, 0, 6));
    cong_after_insert_range(doc_, &aref, 120, 120);
    EXPECT_EQ(refitem_count(doc_->congruent.masters), 2);

    put(a, 130, line(5, 5, 9, 9));   // nothing in B
    cong_after_insert(doc_, &aref, 130);
    EXPECT_EQ(refitem_count(doc_->congruent.masters), 2);

    section_delete_line(a, 120);
    cong_sync(doc_);
    EXPECT_EQ(section_find_line(b, 320), nullptr);
}

// The last line + 10 past 30000 leaves that copy without the new item and
// keeps the copies' lists aligned.
TEST_F(Congruent, NoRoomForTheNewItemLeavesTheCopyAlone)
{
    zitemtree* a = sub("A", 100);
    zitemtree* b = sub("B", 200);
    put(a, 100, line(0, 0, 10, 0));
    put(b, 29995, line(20, 0, 30, 0));
    begin(a, 100, 100);
    put(a, 150, line(0, 0, 0, 3));
    cong_note_range(doc_, a, 150, 150);
    EXPECT_EQ(line_last(b), 29995);
    // The first master still reaches its counterpart.
    section_delete_line(a, 100);
    put(a, 100, line(0, 0, 12, 0));
    cong_sync(doc_);
    EXPECT_POINT(end_of(b, 29995), 32, 0);
}

// A square is symmetric: turned copies of itself are not copies, and each
// other square is found once.
TEST_F(Congruent, SymmetricMasterSetIsNotItsOwnCopy)
{
    zitemtree* r = doc_->root;
    auto square = [&](float x, float y, int16_t at) {
        put(r, at, line(x, y, x + 5, y));
        put(r, at + 1, line(x + 5, y, x + 5, y + 5));
        put(r, at + 2, line(x + 5, y + 5, x, y + 5));
        put(r, at + 3, line(x, y + 5, x, y));
    };
    square(0, 0, 100);
    square(20, 0, 200);
    opts_.rotate = 1;
    begin(r, 100, 103);
    EXPECT_EQ(doc_->congruent.count, 2);
    // An edit of the master is replayed once, by the one translation.
    section_delete_line(r, 100);
    put(r, 100, line(0, 0, 5, 1));
    cong_sync(doc_);
    EXPECT_POINT(end_of(r, 200), 25, 1);
    EXPECT_POINT(end_of(r, 100), 5, 1);
}

// Arcs above radius 10 match by their mid points; small arcs by the radius.
TEST_F(Congruent, LongArcsMatchByMidPoints)
{
    auto arc_through = [](float r, zcoord_tag p, zcoord_tag q) {
        // The arc of radius r from p to q, counter-clockwise, centre below the chord.
        const float mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
        const float h = std::hypot(q.x - p.x, q.y - p.y) / 2;
        const float d = std::sqrt(r * r - h * h);
        const float cx = mx, cy = my - d;
        const float a0 = std::atan2(p.y - cy, p.x - cx), a1 = std::atan2(q.y - cy, q.x - cx);
        return arc(cx, cy, r, a0, a1 - a0);
    };
    struct {
        float r1, r2;
        bool match;
    } cases[] = {{20, 20.05f, true}, {20, 20.003f, true}, {5, 5.05f, false}, {20, 24, false}};
    for (const auto& c : cases) {
        zitemtree* r = doc_->root;
        put(r, 100, arc_through(c.r2, {3, 0}, {-3, 0}));
        zitem* given = arc_through(c.r1, {3, 0}, {-3, 0});
        zitem* found = nullptr;
        zitemref fref{};
        cong_find_match(given, &root_, nullptr, 0, 0.005f, &found, &fref);
        EXPECT_EQ(found != nullptr, c.match) << c.r1 << " " << c.r2;
        if (found) { EXPECT_EQ(fref.section, r); }
        item_free(&found);
        item_free(&given);
        section_delete_line(r, 100);
    }
}

// Masters are ordered by chord, longest first; a circle (chord 0) comes last.
TEST_F(Congruent, CircleSortsLastAmongMasters)
{
    zrefitem* list = nullptr;
    refitem_append(&list, &root_, arc(0, 0, 10, 0, 2 * 3.14159265f), false);
    refitem_append(&list, &root_, line(0, 0, 3, 0), false);
    refitem_append(&list, &root_, line(0, 0, 8, 0), false);
    refitem_append(&list, &root_, line(0, 0, 0, 3), false);
    refitem_sort_chord(&list);
    std::vector<int> chords;
    for (zrefitem* r = list; r; r = r->next) {
        const zcoord_tag s = item_start_point_val(r->item), e = item_end_point_val(r->item);
        chords.push_back(static_cast<int>(std::lround(std::hypot(e.x - s.x, e.y - s.y))));
    }
    EXPECT_EQ(chords, (std::vector<int>{8, 3, 3, 0}));
    // Stable: the two of length 3 keep their order.
    EXPECT_NEAR(item_end_point_val(list->next->item).x, 3, 1e-6);
    refitem_list_free(&list);
}

// Relative paths between sections and their distances.
TEST_F(Congruent, RelativeSectionPaths)
{
    zitemtree* a = sub("A", 100);
    zitemtree* b = sub("B", 200);
    zitemtree* x = itemtree_node_new();
    section_name_insert(x, "X", 100, a);
    struct {
        zitemtree* from;
        zitemtree* to;
        const char* path;
        int dist;
    } cases[] = {{a, a, "", 0}, {a, x, "X", 1}, {x, a, "^", 100}, {x, b, ":B", 201}, {doc_->root, x, "A:X", 2}};
    for (const auto& c : cases) {
        char buf[64];
        int len = 0;
        EXPECT_EQ(section_rel_path(c.from, c.to, buf, &len, sizeof buf), c.dist) << c.path;
        EXPECT_EQ(std::string(buf, len), c.path);
    }
}

// Independent check: a master set planted by random rigid transforms among
// distractors is found exactly, each copy with the transform it was planted by.
TEST_F(Congruent, RandomlyPlantedCopiesAreFoundExactly)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-200, 200), ang(0, 6.2831853f), len(1, 9);
    for (int round = 0; round < 4; ++round) {
        cong_state_free(doc_);
        doc_free(doc_);
        doc_ = doc_new();
        doc_->root = section_node_new("");
        current_doc_set(doc_);
        itemref_init(doc_, doc_->root, &view_.cur);
        itemref_init(doc_, doc_->root, &root_);
        zitemtree* r = doc_->root;
        // Master: a long line, a short line and an arc, not symmetric.
        std::vector<zitem*> master = {line(0, 0, 12, 0), line(12, 0, 12, 4), arc(6, 4, 6, 0, 3.14159265f / 2)};
        std::vector<ztransform_tag> planted;
        int16_t at = 100;
        for (zitem* it : master) put(r, at++, item_copy(it));
        const int k = 2 + round;
        for (int i = 0; i < k; ++i) {
            ztransform_tag t{};
            xform_rot_scale(1, ang(rng), i % 2 == 1, &t);
            t.tx = pos(rng) + 400 * (i + 1);
            t.ty = pos(rng);
            planted.push_back(t);
            at = static_cast<int16_t>(1000 * (i + 1));
            for (zitem* it : master) {
                zitem* c = item_copy(it);
                xform_apply_item(&t, c);
                put(r, at++, c);
            }
        }
        for (int i = 0; i < 30; ++i) {
            const float x = pos(rng) - 400, y = pos(rng), a = ang(rng), l = len(rng);
            put(r, static_cast<int16_t>(20000 + i), line(x, y, x + l * std::cos(a), y + l * std::sin(a)));
        }
        opts_.rotate = 1;
        opts_.negate = 1;
        begin(r, 100, 102);
        EXPECT_EQ(doc_->congruent.count, k + 1) << round;
        int matched = 0;
        for (zcongcopy* c = doc_->congruent.copies; c; c = c->next) {
            if (c->identity) continue;
            for (const ztransform_tag& t : planted)
                if (xform_equal(&t, &c->xform)) ++matched;
        }
        EXPECT_EQ(matched, k) << round;
        for (zitem* it : master) item_free(&it);
    }
}

// One-ups in sub-sections with near twins of their items: a twin within the
// tolerance at an earlier line than the exact item, one just outside it, a
// bezier, and loose lines around. Every counterpart a search found is the one
// a scan of the section for that master, moved by the copy's transform, finds
// first; the planted one-ups are all found and nothing else.
TEST_F(Congruent, CounterpartsAreWhatAScanFindsFirst)
{
    using contour_test::bezier;
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> ang(0, 6.2831853f), pos(-3, 3);
    const std::vector<zitem*> master = {line(0, 0, 14, 0), line(14, 0, 14, 5), arc(7, 5, 4, 0, 2.5f),
                                        line(0, 0, 0, 3),
                                        bezier({0, 3}, {1, 6}, {4, 7}, {5, 9})};
    std::vector<ztransform_tag> planted;
    for (int u = 0; u < 12; ++u) {
        char name[8];
        std::snprintf(name, sizeof name, "U%d", u + 1);
        zitemtree* sec = sub(name, 100 * (u + 1));
        ztransform_tag t{};
        xform_rot_scale(1, u == 0 ? 0.0f : ang(rng), u % 3 == 2, &t);
        t.tx = u == 0 ? 0.0f : 60.0f * static_cast<float>(u % 4) + pos(rng);
        t.ty = u == 0 ? 0.0f : 60.0f * static_cast<float>(u / 4) + pos(rng);
        planted.push_back(t);
        int16_t at = 100;
        for (zitem* it : master) {
            zitem* c = item_copy(it);
            xform_apply_item(&t, c);
            if (u > 0 && it->kind == TLINE && at == 101) {
                // A twin moved by 0.003 (congruent) before the item, one moved
                // by 0.02 (not) after it.
                zitem* near_twin = item_copy(c);
                zitem* far_twin = item_copy(c);
                const ztransform_tag near_shift{0.003f, 0.0f, 1, 0, 0, 1};
                const ztransform_tag far_shift{0.0f, 0.02f, 1, 0, 0, 1};
                xform_apply_item(&near_shift, near_twin);
                xform_apply_item(&far_shift, far_twin);
                put(sec, 50, near_twin);
                put(sec, 5000, far_twin);
            }
            put(sec, at++, c);
        }
        for (int i = 0; i < 6; ++i) {
            const float x = t.tx + pos(rng) * 4, y = t.ty + pos(rng) * 4, a = ang(rng);
            put(sec, static_cast<int16_t>(9000 + i), line(x, y, x + 9 * std::cos(a), y + 9 * std::sin(a)));
        }
    }
    opts_.rotate = 1;
    opts_.negate = 1;
    zitemtree* first = section_find_line(doc_->root, 100);
    ASSERT_NE(first, nullptr);
    begin(first, 100, 104);
    ASSERT_EQ(doc_->congruent.count, 12);
    int matched = 0;
    zseldata accept;
    filter_init(&accept);
    for (zcongcopy* c = doc_->congruent.copies; c; c = c->next) {
        for (const ztransform_tag& t : planted) matched += xform_equal(&t, &c->xform) ? 1 : 0;
        if (c->identity) continue;
        const zrefitem* m = doc_->congruent.masters;
        const zrefitem* cp = c->items;
        ASSERT_EQ(refitem_count(m), refitem_count(cp));
        // The first counterpart is the item the search started from.
        for (m = m->next, cp = cp->next; m && cp; m = m->next, cp = cp->next) {
            zitem* moved = item_copy(m->item);
            xform_apply_item(&c->xform, moved);
            zitem* found = nullptr;
            zitemref fref{};
            cong_find_match(moved, &root_, &accept, opts_.match_level, opts_.tolerance, &found, &fref);
            item_free(&moved);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->line, cp->item->line);
            EXPECT_EQ(fref.section, cp->ref.section);
            item_free(&found);
        }
    }
    EXPECT_EQ(matched, 12);
    for (zitem* it : master) {
        zitem* f = it;
        item_free(&f);
    }
}

// Congruent sub-sections: same shapes group together (turned ones with
// ROTate), different shapes apart; no sub-sections give no group; empty
// sub-sections share a group.
TEST_F(Congruent, SubSectionGroups)
{
    zconggroup* groups = nullptr;
    congsec_find_groups(&root_, &opts_, &groups);
    EXPECT_EQ(groups, nullptr);

    auto rect = [&](zitemtree* s, float x, float y, float w, float h) {
        put(s, 100, line(x, y, x + w, y));
        put(s, 110, line(x + w, y, x + w, y + h));
        put(s, 120, line(x + w, y + h, x, y + h));
        put(s, 130, line(x, y + h, x, y));
    };
    rect(sub("S1", 100), 0, 0, 10, 5);
    rect(sub("S2", 200), 30, 0, 10, 5);
    rect(sub("S3", 300), 60, 0, 5, 10);   // turned
    zitemtree* s4 = sub("S4", 400);
    put(s4, 100, line(0, 50, 10, 50));
    put(s4, 110, line(10, 50, 0, 55));
    put(s4, 120, line(0, 55, 0, 50));
    sub("E1", 500);
    sub("E2", 600);
    struct {
        uint8_t rotate;
        std::vector<int> counts;
    } cases[] = {{0, {2, 1, 1, 2}}, {1, {3, 1, 2}}};
    for (const auto& c : cases) {
        opts_.rotate = c.rotate;
        congsec_find_groups(&root_, &opts_, &groups);
        std::vector<int> counts;
        for (zconggroup* g = groups; g; g = g->next) {
            counts.push_back(g->count);
            EXPECT_TRUE(xform_is_identity(&g->members->xform));
        }
        EXPECT_EQ(counts, c.counts) << int(c.rotate);
        if (groups && groups->count >= 2) {
            const ztransform_tag& t = groups->members->next->xform;
            EXPECT_NEAR(t.tx, 30, 1e-3);
            EXPECT_NEAR(t.ty, 0, 1e-3);
        }
        conggroup_list_free(&groups, false);
    }
}


// The change hooks of the editing commands reach the tracking: a line about
// to change becomes a master, a line drawn in step in every copy is adopted;
// with tracking off they do nothing.
TEST_F(Congruent, ChangeHooksDriveTheTracking)
{
    zitemtree* a = sub("A", 100);
    zitemtree* b = sub("B", 200);
    put(a, 100, line(0, 0, 10, 0));
    put(b, 300, line(20, 0, 30, 0));
    put(a, 150, line(0, 0, 0, 3));
    change_note_old_section_line(doc_, a, 150);
    EXPECT_EQ(line_last(b), 300);

    begin(a, 100, 100);
    change_note_old_section_line(doc_, a, 150);
    EXPECT_EQ(refitem_count(doc_->congruent.masters), 2);
    EXPECT_POINT(end_of(b, 310), 20, 3);

    put(b, 400, line(25, 0, 25, 2));
    put(a, 160, line(5, 0, 5, 2));
    change_note_new_node_range(doc_, a, 160, 160);
    EXPECT_EQ(refitem_count(doc_->congruent.masters), 3);
}

}  // namespace
