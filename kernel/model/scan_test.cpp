// Scan engine: walk order with section brackets, clip modes, depth limits,
// skipping sections, placed designs (recursion, mirrored copies), the
// interrupt flag, line lists, and agreement with a brute-force recursive walk
// over random nested designs.

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel/model/extent.h"
#include "kernel/core/text_format.h"
#include "kernel/model/scan_test_fixture.h"

namespace {

using Seq = std::vector<std::string>;

}  // namespace

// The tests compare the texts of a walk with the sequence expected from a small design. A section
// comes out as "S:NAME", its end as "N" and a line as "L" with its number, so the unnamed root is
// a bare "S:" at the front and an "N" at the back. Who frees an item depends on how the scan was
// started: with copies every item is the caller's, without them only section and null items are,
// since the lines still belong to the tree.
class ScanEngineTest : public ScanTest {
protected:
    // Root: lines 100 and 300, sub-section S1 at 200 holding lines 100 and 200.
    void small_design()
    {
        add_line(doc_->root, 100, 0, 0, 10, 0);
        add_line(doc_->root, 300, 0, 5, 10, 5);
        s1_ = add_section(doc_->root, 200, "S1");
        add_line(s1_, 100, 20, 0, 30, 0);
        // The arc runs from (55, 50) to about (52.7, 54.2), far from the straight lines near the x
        // axis, so a window can catch it alone.
        add(s1_, arc_item(200, 50, 50, 5, 0, 1));
    }
    // Starts at the root of doc_ with tolerance 0.005 and no outer placement. The result starts as
    // null, which walk() takes as an empty scan.
    zscandata* start(const zseldata* f = nullptr, const zitem* clip = nullptr, int copies = 0)
    {
        zitemref ref;
        itemref_init(doc_, doc_->root, &ref);
        zscandata* s = nullptr;
        scan_start(&ref, clip, 0.005, f, 1, kIdentity, copies, &s);
        return s;
    }
    // Steps until the text of walk() is handed out; the scan goes on.
    static Seq walk_until(zscandata* s, const std::string& until)
    {
        // The parameter is a copy of the caller's pointer, and scan_next clears only this copy at
        // the end of the scan. The text looked for must therefore turn up before the end, or the
        // caller is left with a pointer to a finished scan.
        Seq out;
        zitem* it = nullptr;
        while (scan_next(&s, &it)) {
            if (!it) continue;
            std::string t = it->kind == TNULL ? "N" : "L" + std::to_string(it->line);
            if (it->kind == TSECTION) {
                t = "S:" + std::string(item_as_section(it)->name, 10);
                // Names are ten characters padded with blanks. The ":" in front is never a blank,
                // so an unnamed section is cut back to "S:" and no further.
                t.erase(t.find_last_not_of(' ') + 1);
            }
            // Freed only after its text is taken. Line items are left alone, because a scan
            // without copies hands out the tree's own.
            if (it->kind == TNULL || it->kind == TSECTION) item_free(&it);
            out.push_back(t);
            // Stops before another step is taken, so the scan still stands on the matching item
            // when the caller narrows or skips.
            if (t == until) break;
        }
        return out;
    }
    // Set by small_design(); null in tests that build their own design.
    zitemtree* s1_ = nullptr;
};

TEST_F(ScanEngineTest, Mode6HandsOutSectionsWithTheirBrackets)
{
    small_design();
    zscandata* s = start();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clip_mode, CLIP_NONE);
    EXPECT_EQ(walk(s, false), (Seq{"S:", "L100", "S:S1", "L100", "L200", "N", "L300", "N"}));
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(ScanEngineTest, SegmentClipHandsOutOnlyCurvesNearIt)
{
    small_design();
    zitem* probe = line_item(0, -1, -1, 12, 1);
    zscandata* s = start(nullptr, probe);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clip_mode, CLIP_LINE);
    // The probe's box (grown by the tolerance) reaches line 100 only.
    EXPECT_EQ(walk(s, false), (Seq{"L100"}));
    item_free(&probe);

    zseldata f;
    filter_init(&f);
    f.windows = criterion_node_alloc();
    f.windows->key = CK_WINDOW;
    // The order is xmin, xmax, ymin, ymax. The arc's box, about 52.7..55 by 50..54.2, lies inside.
    // Unlike the probe, a window keeps the brackets of the sections it enters.
    f.windows->v.box = {45, 60, 45, 60};
    s = start(&f);
    EXPECT_EQ(s->clip_mode, CLIP_BOX);
    EXPECT_EQ(walk(s, false), (Seq{"S:", "S:S1", "L200", "N", "N"}));
    filter_reset(&f);
}

TEST_F(ScanEngineTest, DepthLimitAndSkippedSections)
{
    small_design();
    zseldata f;
    filter_init(&f);
    f.depth_limit = 1;
    // With a limit of 1 the sub-section is still announced and closed, but nothing comes out
    // between its two brackets.
    EXPECT_EQ(walk(start(&f), false), (Seq{"S:", "L100", "S:S1", "N", "L300", "N"}));

    // Skipping the sub-section right after its item gives its null item next.
    zscandata* s = start();
    zitem* it = nullptr;
    Seq got;
    while (s && scan_next(&s, &it)) {
        // The root's name is blank, so the test on the first letter picks out S1 alone.
        if (it->kind == TSECTION && item_as_section(it)->name[0] == 'S') {
            // The skip is called while S1's item is the last one handed out; it returns the node
            // passed over. The scan then goes on with S1's null item, so the brackets stay paired.
            EXPECT_EQ(scan_skip_section(s), s1_);
            got.push_back("S1");
        } else {
            got.push_back(it->kind == TNULL ? "N" : it->kind == TSECTION ? "S" : "L");
        }
        if (it->kind == TNULL || it->kind == TSECTION) item_free(&it);
    }
    EXPECT_EQ(got, (Seq{"S", "L", "S1", "N", "L", "N"}));

    // A caller that stops early ends the scan itself.
    s = start(nullptr, nullptr, 1);
    ASSERT_TRUE(scan_next(&s, &it));
    item_free(&it);
    // Ends an unfinished scan and clears the pointer, just as scan_next does when it runs to the
    // end.
    scan_end(&s);
    EXPECT_EQ(s, nullptr);
}

// Narrowing mid-walk: what lies outside the box is passed over from the
// next step on, sections whole; a box given while inside a placed design is
// taken in the start section's coordinates.
TEST_F(ScanEngineTest, NarrowingPassesOverWhatLiesOutsideOnEveryLevel)
{
    small_design();
    // The placed line runs from x 0 to 10 in its own document and from 100 to 110 as seen from the
    // root, which lets the cases below tell the two coordinate systems apart.
    zdoc_tag* placed = new_doc("SHIFTED.KVD");
    add_line(placed->root, 100, 0, 0, 10, 0, placed);
    ztransform_tag shift = kIdentity;
    shift.tx = 100;
    add_placed(doc_->root, 250, "P", placed, shift);
    EXPECT_EQ(walk(start(), false), (Seq{"S:", "L100", "S:S1", "L100", "L200", "N", "S:P", "L100", "N", "L300", "N"}));

    // Each case starts a new scan, walks to the given step, sets the box and compares what is
    // left. Null items of sections already open still come out, whatever the box.
    struct Case {
        const char* narrow_after;  // the step after which the box is set
        zsize_tag box;
        Seq rest;
    } cases[] = {
        // S1 (x 20..55) and line 300 lie outside; the placed line (x 100..110) inside.
        {"L100", {99, 111, -1, 1}, {"S:P", "L100", "N", "N"}},
        // Inside P the box (x 0..10) is the placed line's own box before the shift.
        {"S:P", {0, 10, -1, 1}, {"N", "N"}},
        {"S:P", {104, 111, -1, 1}, {"L100", "N", "N"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow_after);
        zscandata* s = start();
        Seq head = walk_until(s, c.narrow_after);
        // Makes sure the step was really reached; otherwise the scan would have run to its end
        // inside walk_until and could not be narrowed.
        ASSERT_EQ(head.back(), c.narrow_after);
        scan_narrow_box(s, c.box);
        // The scan began without a clip, so narrowing also has to switch the mode.
        EXPECT_EQ(s->clip_mode, CLIP_BOX);
        EXPECT_EQ(walk(s, false), c.rest);
    }
}

TEST_F(ScanEngineTest, LineListRestrictsTheTopLevel)
{
    small_design();
    zseldata f;
    filter_init(&f);
    f.criteria = range_list_parse("150..250", CK_LINES);
    // Sections below an accepted line are walked whole.
    EXPECT_EQ(walk(start(&f), false), (Seq{"S:", "S:S1", "L100", "L200", "N", "N"}));
    filter_reset(&f);

    // The 800 ranges of a scan are refused past their end.
    zscandata* s = scan_alloc();
    // Equal ranges are not merged; each takes a place of its own, so repeating 1..1 is enough to
    // fill the list.
    for (int i = 0; i < SCAN_LINES_MAX; ++i) ASSERT_TRUE(scan_lines_append(s, 1, 1));
    EXPECT_FALSE(scan_lines_append(s, 1, 1));
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
    scan_release(&s);
}

TEST_F(ScanEngineTest, DesignPlacingItselfStopsWithRecinc)
{
    add_line(doc_->root, 100, 0, 0, 1, 0);
    ztransform_tag t = kIdentity;
    t.tx = 100;
    add_placed(doc_->root, 200, "SELF", doc_, t);
    // The refusal ends the scan at once, so the null items of the sections still open are not
    // handed out and the sequence stops after the inner line.
    Seq got = walk(start(), false);
    EXPECT_EQ(code(), "RECINC");
    // The first nesting was walked before the second was refused.
    EXPECT_EQ(got, (Seq{"S:", "L100", "S:SELF", "L100"}));
    msgcode_clear();
}

TEST_F(ScanEngineTest, InterruptEndsTheScan)
{
    small_design();
    zscandata* s = start();
    zitem* it = nullptr;
    ASSERT_TRUE(scan_next(&s, &it));
    item_free(&it);
    // The flag is raised between two steps. The next step must end the scan, clear both pointers
    // and leave the code ZZSTOP, so the caller has nothing to end or free.
    zstate->interrupt = 1;
    EXPECT_EQ(scan_next(&s, &it), nullptr);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(it, nullptr);
    EXPECT_EQ(code(), "ZZSTOP");
    zstate->interrupt = 0;
    msgcode_clear();
}

TEST_F(ScanEngineTest, CopiesUnderAMirrorHaveMirroredSweeps)
{
    zdoc_tag* part = new_doc("PART.KVD");
    add(part->root, arc_item(100, 10, 0, 5, 0, 1.0f), part);
    add_line(part->root, 200, 0, 0, 4, 0, part);
    ztransform_tag mirror;
    xform_mirror_x(&mirror);
    // Together with the mirror this maps x to 100 - x: the arc's centre goes from 10 to 90 and the
    // line's end from 4 to 96. A mirror reverses the direction of turn, so the sweep of 1 becomes
    // -1.
    mirror.tx = 100;
    add_placed(doc_->root, 100, "P", part, mirror);

    zscandata* s = start(nullptr, nullptr, 1);
    zitem* it = nullptr;
    int arcs = 0, lines = 0;
    while (s && scan_next(&s, &it)) {
        if (it->kind == TLINE) {
            const zlineitem* l = item_as_line(it);
            // A radius of zero or more marks an arc; line_item() gives straight lines -1.
            if (l->seg.radius >= 0) {
                ++arcs;
                EXPECT_FLOAT_EQ(l->seg.sweep, -1.0f);
                EXPECT_FLOAT_EQ(l->seg.centre.x, 90);
                EXPECT_TRUE(scan_is_mirrored(s));
            } else {
                ++lines;
                EXPECT_FLOAT_EQ(l->seg.end.x, 96);
            }
            // A copy is a new item, not the tree's own.
            EXPECT_NE(it, section_find_line(part->root, it->line)->item);
        }
        item_free(&it);
    }
    // The counts show that both items were seen; without them the checks in the loop would also
    // pass on an empty scan.
    EXPECT_EQ(arcs, 1);
    EXPECT_EQ(lines, 1);

    // Without copies the tree's own items come out unchanged.
    s = start();
    while (s && scan_next(&s, &it)) {
        if (it->kind == TLINE && item_as_line(it)->seg.radius >= 0) {
            // The sweep stays 1 even under the mirror, so a caller that takes no copies has to
            // apply the placement itself.
            EXPECT_FLOAT_EQ(item_as_line(it)->seg.sweep, 1.0f);
        }
        if (it->kind == TNULL || it->kind == TSECTION) item_free(&it);
    }
}

// ---- Agreement with a brute-force recursive walk -------------------------------------------

namespace {

// What the brute-force walk knows about one level. It is copied for each placed design, so changes
// made for the inner level vanish on return.
struct BfLevel {
    ztransform_tag placement;  // level -> start
    zsize_tag clip;            // in level coordinates
    zseldata filter;           // mapping of criteria is not needed: no length keys
    zdoc_tag* doc;
};

// Collects the direct entries of a section in line order, left branch before right. `top` is true
// for the section's own node, whose header would otherwise make it an entry of itself. Leaves and
// nodes with a header are taken and not entered; other nodes only join branches.
void entries_of(zitemtree* n, bool top, std::vector<zitemtree*>* out)
{
    if (!n) return;
    if (!top && (n->kind == TREE_LEAF || n->header)) {
        out->push_back(n);
        return;
    }
    entries_of(n->left, false, out);
    entries_of(n->right, false, out);
}

// The end point is included so that a wrong placement shows up as well as a wrong order. The item
// must be a line item.
std::string item_text(const zitem* it)
{
    char buf[96];
    const zlineitem* l = item_as_line(it);
    std::snprintf(buf, sizeof buf, "L%d(%.2f,%.2f)", it->line, l->seg.end.x, l->seg.end.y);
    return buf;
}

// The comparisons are strict, so boxes that only touch do not overlap: a window ending at x 10
// misses a node starting at x 10. A flat line at y 0 still lies within -1..1. Nodes without an
// extent always pass.
bool overlap(const zsize_tag& b, const zitemtree* n)
{
    return n->noextent || (b.xmax > n->extent.xmin && n->extent.xmax > b.xmin && b.ymax > n->extent.ymin &&
                           n->extent.ymax > b.ymin);
}

// Works out the expected texts by plain recursion, without the scan's own stack or stepping. When
// `windowed` is false every box test is passed over.
struct BruteForce {
    bool windowed;
    const zseldata* filter;
    std::vector<std::pair<int, int>> lines;
    Seq out;

    // The line list applies to the first level only, and an empty list admits everything. An entry
    // passes when its line span meets a range at all.
    bool lines_ok(const zitemtree* n, int depth) const
    {
        if (depth != 1 || lines.empty()) return true;
        for (auto& r : lines)
            if (r.first <= n->last && r.second >= n->first) return true;
        return false;
    }

    // Adds the texts of one section's entries. An entry refused by the box, the line list or the
    // filter leaves no trace, not even brackets.
    void content(zitemtree* sec, const BfLevel& lv, int depth)
    {
        std::vector<zitemtree*> es;
        entries_of(sec, true, &es);
        for (zitemtree* e : es) {
            if (windowed && !overlap(lv.clip, e)) continue;
            if (!lines_ok(e, depth)) continue;
            if (e->kind == TREE_LEAF) {
                zitem* it = e->item;
                if (!item_filter_match(lv.doc, *filter, it)) continue;
                if (windowed) {
                    const zsize_tag& b = lv.clip;
                    bool inside = !(b.xmin > e->extent.xmin || e->extent.xmax > b.xmax ||
                                    b.ymin > e->extent.ymin || e->extent.ymax > b.ymax);
                    // An item whose box lies wholly in the window needs no closer test. Otherwise
                    // the curve itself must reach the window, since a slanted line's box can
                    // overlap it while the line passes by.
                    if (!inside && !seg_in_box(&item_as_line(it)->seg, &b)) continue;
                }
                // The placement is applied to a copy, so that the tree's item stays as it is for
                // the scan that follows.
                zitem* c = item_copy(it);
                int32_t cls;
                float scale;
                xform_classify(lv.placement, &cls, &scale);
                lineitem_apply_placement(it, &lv.placement, cls, scale, false, c);
                out.push_back(item_text(c));
                item_free(&c);
                continue;
            }
            if (!filter_section_class_ok(filter, e)) continue;
            char name[11];
            section_name_text(e->header, name);
            out.push_back(std::string("S:") + (name[0] == ' ' ? "" : name));
            // A limit of 0 means none. At the limit the section gets both brackets and nothing
            // between them.
            if (filter->depth_limit && depth >= filter->depth_limit) {
                out.push_back("N");
                continue;
            }
            if (e->header->placement) {
                zplacement* p = e->header->placement;
                BfLevel in = lv;
                // The placed design's own transform is applied first, then that of the levels
                // outside it. The clip goes the other way, from this level into the design's
                // coordinates.
                xform_compose(p->xform, lv.placement, &in.placement);
                extent_untransform(&p->xform, &lv.clip, &in.clip);
                in.doc = p->doc;
                // An empty design, or one whose root fails the box or class test, is not entered,
                // but the brackets of the section placing it still come out.
                zitemtree* root = p->doc->root;
                if (root && root->left && (!windowed || overlap(in.clip, root)) &&
                    filter_section_class_ok(filter, root))
                    content(root, in, depth + 1);
            } else {
                // An ordinary sub-section shares the coordinates of its parent, so only the depth
                // changes.
                content(e, lv, depth + 1);
            }
            out.push_back("N");
        }
    }
};

}  // namespace

TEST_F(ScanEngineTest, AgreesWithBruteForceOnRandomDesigns)
{
    // The seed is fixed, so one build draws the same designs on every run and the round number in
    // a failure message is enough to find the case again.
    std::mt19937 rng(12345);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const ztransform_tag placements[] = {
        {40, 0, 1, 0, 0, 1},      // translation
        {0, 30, 0, -1, 1, 0},     // quarter turn
        {60, 10, -1, 0, 0, 1},    // mirror
        {5, 5, 2, 0, 0, 2},       // scale
        {-20, 40, 0, 1, 1, 0},    // axis swap with mirror
    };
    for (int round = 0; round < 200; ++round) {
        // Three documents; a document places only later ones.
        std::vector<zdoc_tag*> docs{doc_, new_doc("A.KVD"), new_doc("B.KVD")};
        // Built from the last document to the first, because placing a design takes its box at
        // that moment and so needs its content complete. Placing only later ones also rules out a
        // design that contains itself.
        for (int d = 2; d >= 0; --d) {
            zdoc_tag* dd = docs[d];
            // Sections by parent index and line: inserting into a section can
            // move a sub-section's header to another node, so each is found
            // again before use.
            std::vector<std::pair<int, int>> where{{-1, 0}};
            // Entry 0 is the root, marked by parent -1. The others are looked up by line within
            // their parent, which is found first in the same way.
            std::function<zitemtree*(int)> find = [&](int k) -> zitemtree* {
                if (where[k].first < 0) return dd->root;
                return section_find_line(find(where[k].first), where[k].second);
            };
            int nsec = rnd(0, 3);
            for (int k = 0; k < nsec; ++k) {
                int parent = rnd(0, static_cast<int>(where.size()) - 1);
                char name[8];
                text_format(name, sizeof name, "S%d", k);
                // Sections stand at 5000 to 5200, items at 100 to 600 and placements at 9000 to
                // 9090, so their lines never clash. Class 5 is refused by the class list
                // "0..2,100.." below and class 0 is admitted.
                add_section(find(parent), 5000 + 100 * k, name, rnd(0, 1) ? 0 : 5, dd);
                where.push_back({parent, 5000 + 100 * k});
            }
            for (size_t k = 0; k < where.size(); ++k) {
                int n = rnd(0, 6);
                for (int i = 0; i < n; ++i) {
                    float x = static_cast<float>(rnd(-50, 50)), y = static_cast<float>(rnd(-50, 50));
                    zitem* it = rnd(0, 2) ? line_item(100 + 100 * i, x, y, x + rnd(1, 20), y + rnd(-5, 5),
                                                      static_cast<int16_t>(rnd(1, 3)))
                                          : arc_item(100 + 100 * i, x, y, static_cast<float>(rnd(1, 9)),
                                                     0.5f, static_cast<float>(rnd(1, 5)),
                                                     static_cast<int16_t>(rnd(1, 3)));
                    add(find(static_cast<int>(k)), it, dd);
                }
                if (d < 2 && rnd(0, 1)) {
                    zdoc_tag* placed = docs[rnd(d + 1, 2)];
                    add_placed(find(static_cast<int>(k)), 9000 + rnd(0, 9) * 10, "P", placed, placements[rnd(0, 4)]);
                }
            }
        }
        zseldata f;
        filter_init(&f);
        if (rnd(0, 2) == 0) f.kinds[FK_ARC] = 0;
        if (rnd(0, 2) == 0) f.criteria = range_list_parse("1..2", CK_TYPE);
        if (rnd(0, 3) == 0) {
            zcriterion* c = range_list_parse("0..2,100..", CK_CLASS);
            c->next = f.criteria;
            f.criteria = c;
        }
        f.depth_limit = static_cast<int16_t>(rnd(0, 3));
        bool windowed = rnd(0, 1) != 0;
        if (windowed) {
            f.windows = criterion_node_alloc();
            f.windows->key = CK_WINDOW;
            float x = static_cast<float>(rnd(-60, 40)), y = static_cast<float>(rnd(-60, 40));
            f.windows->v.box = {x, x + rnd(5, 80), y, y + rnd(5, 80)};
        }
        BruteForce bf{windowed, &f, {}, {}};
        if (rnd(0, 3) == 0) {
            zcriterion* c = range_list_parse("100..300,5000..5100", CK_LINES);
            c->next = f.criteria;
            f.criteria = c;
            // The same ranges written out by hand for the model. At the first level they admit
            // items 100 to 300 and sections 5000 and 5100, and refuse section 5200 and every
            // placement.
            bf.lines = {{100, 300}, {5000, 5100}};
        }

        BfLevel top{kIdentity, {}, f, doc_};
        // Grown by the tolerance that scan_start is given below; with another value the two walks
        // could differ on items at the window's edge.
        if (windowed) extent_grow(&f.windows->v.box, 0.005f, &top.clip);
        // The root's box is tested before its bracket, so a window that misses the whole design
        // yields an empty sequence.
        if (!windowed || overlap(top.clip, doc_->root)) {
            bf.out.push_back("S:");
            bf.content(doc_->root, top, 1);
            bf.out.push_back("N");
        }

        zitemref ref;
        itemref_init(doc_, doc_->root, &ref);
        zscandata* s = nullptr;
        // Copies are asked for, so items arrive in the root's coordinates like those of the model,
        // and each one is freed in the loop.
        scan_start(&ref, nullptr, 0.005, &f, 1, kIdentity, 1, &s);
        Seq got;
        zitem* it = nullptr;
        while (s && scan_next(&s, &it)) {
            if (it->kind == TSECTION) {
                char name[11];
                std::memcpy(name, item_as_section(it)->name, 10);
                name[10] = 0;
                std::string t(name);
                while (!t.empty() && t.back() == ' ') t.pop_back();
                got.push_back("S:" + t);
            } else if (it->kind == TNULL) {
                got.push_back("N");
            } else {
                got.push_back(item_text(it));
            }
            item_free(&it);
        }
        ASSERT_TRUE(msgcode_ok()) << code();
        ASSERT_EQ(got, bf.out) << "round " << round;
        filter_reset(&f);
        for (zdoc_tag* d : docs) itemtree_free(&d->root);
        // Fresh empty roots let doc_ serve in the next round and leave TearDown a tree to free in
        // each document.
        for (zdoc_tag* d : docs) d->root = section_node_new("");
    }
}

TEST_F(ScanEngineTest, SectionsNestedBeyondTheRecordsOwnNodeStackAreWalkedWhole)
{
    // The levels beyond those the record holds go to a block of their own;
    // the record keeps it for the walks after.
    for (int walk_no = 0; walk_no < 2; ++walk_no) {
        zitemtree* sec = doc_->root;
        // Each section goes into the one before, which gives 50 levels more than SCAN_STACK_MAX.
        // The line is then put into the innermost.
        for (int i = 0; i < SCAN_STACK_MAX + 50; ++i) sec = add_section(sec, 100, "N");
        add_line(sec, 100, 0, 0, 1, 0);
        zscandata* s = start();
        std::vector<std::string> got = walk(s, false);
        EXPECT_EQ(code(), "      ");
        EXPECT_EQ(std::count(got.begin(), got.end(), "L100"), 1);
        EXPECT_EQ(std::count(got.begin(), got.end(), "S:N"), SCAN_STACK_MAX + 50);
        // One null item for each nested section and one more for the root.
        EXPECT_EQ(std::count(got.begin(), got.end(), "N"), SCAN_STACK_MAX + 51);
        // Removes the whole nest, so the second pass builds it again and walks it with the block
        // already kept.
        section_delete_line(doc_->root, 100);
    }
}

TEST_F(ScanEngineTest, ConsumersOfPlainScans)
{
    // Print items: items take their type from the print number of the
    // enclosing print-item section; type 99 is dropped; class 798 is skipped.
    add_section(doc_->root, 100, "PI", 1003);
    // The section is looked up again for each insertion, since inserting can move its header to
    // another node.
    add_line(section_find_line(doc_->root, 100), 100, 0, 0, 1, 0);
    add(section_find_line(doc_->root, 100), line_item(200, 0, 0, 2, 0, 99));
    add_section(doc_->root, 200, "HIDE", 798);
    add_line(section_find_line(doc_->root, 200), 100, 0, 0, 3, 0);
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zitem* list = nullptr;
    print_items_collect(&ref, &list);
    // Of the three lines only the first is left: the second has type 99 and the third stands in
    // the section of class 798. Its type 1 has become 1003, the class of its section.
    ASSERT_EQ(itemlist_count(list), 1);
    EXPECT_EQ(list->type, 1003);
    itemlist_free(&list);

    int16_t lows[SCAN_LINES_MAX], highs[SCAN_LINES_MAX], count = 0;
    section_lines_collect(&ref, nullptr, lows, highs, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(lows[0], 100);
    EXPECT_EQ(highs[1], 200);
    zitemref empty;
    itemref_init(doc_, section_find_line(doc_->root, 200), &empty);
    section_lines_collect(&empty, nullptr, lows, highs, &count);
    // A section holding just a plain line gives one range with low 0, not a count of 0.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(lows[0], 0);
}
