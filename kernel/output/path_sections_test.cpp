// Output paths turned into numbered sections: naming and order values by
// kind, tool groups, joining of meeting paths, cutting backwards where it
// shortens the travel, the least-travel order of a few sequences against a
// brute-force search, the same joins as a plain pass that searches every path
// afresh after each join, and the merging of very many small paths.

#include "kernel/output/path_sections.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "kernel/output/output_test_fixture.h"

namespace {

// The joining passes and the order search done plainly: every pass searches
// all top-level sequences afresh, in list order, with no kept candidates.
namespace plain {

// Works in double and rounds once to float, so the searches compare distances at float precision
// and equal float results count as ties.
float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
// Valid on the head of a sequence only: the head carries the end of its last joined record, while
// the sequence end of the records behind it goes stale once they are linked in.
zcoord_tag seq_end(const zoutpath* p) { return {p->sequence_end_x, p->sequence_end_y}; }
// The two points may be any opposite corners. For x values 5 and 2 with grow 1 the range is 1 to
// 6.
zsize_tag box(const zcoord_tag& a, const zcoord_tag& b, float grow)
{
    return {std::min(a.x, b.x) - grow, std::max(a.x, b.x) + grow, std::min(a.y, b.y) - grow,
            std::max(a.y, b.y) + grow};
}
// The comparisons include equality because a horizontal or vertical line has a box without width
// or height, and boxes that merely touch must still count.
bool meet(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}
zoutpath* last_of(zoutpath* p)
{
    while (p->joined != nullptr)
        p = p->joined;
    return p;
}

// Result of one partner search. n is the partner's index in rec, or -1 when nothing was near
// enough. kind says who is turned before linking: 0 nobody, 1 the searching sequence, 2 the
// partner, 3 both. d is the gap that remains.
struct join {
    int n = -1;
    int kind = 0;
    float d = 0;
};

// Depth-first search over every order and permitted direction of the sequences. The caller must
// set seqs and size order, back and used to its length before the first step. A complete order is
// copied to best_order and best_back when it beats best.
struct order_search {
    const std::vector<zoutpath*>* seqs;
    float best = 1e11f;
    std::vector<int> order, best_order, back, best_back, used;
    void step(size_t depth, float travel, zcoord_tag last)
    {
        for (size_t i = 0; i < seqs->size(); ++i) {
            if (used[i])
                continue;
            const zoutpath* p = (*seqs)[i];
            for (int dir = 0; dir < (p->reversible ? 2 : 1); ++dir) {
                const zcoord_tag s = dir == 0 ? p->start : seq_end(p);
                const zcoord_tag e = dir == 0 ? seq_end(p) : p->start;
                // The first sequence costs nothing to reach, so the point passed in as last at
                // depth 0 has no influence.
                const float t = depth == 0 ? 0.0f : travel + dist(last, s);
                order[depth] = static_cast<int>(i);
                back[depth] = dir;
                if (depth + 1 == seqs->size()) {
                    // Strictly less, so of several orders with equal travel the one found first
                    // wins. That ties the result to list order and to trying forward before
                    // backward.
                    if (t < best) {
                        best = t;
                        best_order = order;
                        best_back = back;
                    }
                } else if (t < best) {
                    // Only used has to be undone after the recursion, since order and back are
                    // overwritten at this depth by the next try. Travel never shrinks, so a branch
                    // that already reaches best cannot win and is not entered.
                    used[i] = 1;
                    step(depth + 1, t, e);
                    used[i] = 0;
                }
            }
        }
    }
};

// path_sequence with reversible paths allowed and no home point.
void sequence(zoutpath** list)
{
    // A record's index here is its id throughout the function and follows the list order, on which
    // the tie rules depend.
    std::vector<zoutpath*> rec;
    // Each record starts as a sequence of its own, its sequence end equal to its own end. The
    // chain is read without a test, so every record given to this function must have one.
    for (zoutpath* p = *list; p != nullptr; p = p->next) {
        zitem* last = p->chain;
        while (last->link != nullptr)
            last = last->link;
        p->start = item_start_point_val(p->chain);
        p->end = item_end_point_val(last);
        p->sequence_end_x = p->end.x;
        p->sequence_end_y = p->end.y;
        p->joined = nullptr;
        // A chain of one item can run either way, while a longer chain keeps the flag it came
        // with.
        if (p->chain->link == nullptr)
            p->reversible = 1;
        // Kept apart because reversible on a head later speaks for the whole joined sequence,
        // whereas turning a record's own chain depends on that chain alone.
        p->own_reversible = p->reversible;
        rec.push_back(p);
    }
    std::vector<int> top(rec.size(), 1);
    size_t top_count = rec.size();
    // Index boxes (start to sequence end) of the top-level sequences, kept
    // for speed; ids stay in list order.
    std::vector<zsize_tag> index(rec.size());
    // Ids that are still heads, in ascending order. Erasing keeps that order, so the passes visit
    // sequences as a fresh scan of the list would.
    std::vector<int> tops;
    for (size_t i = 0; i < rec.size(); ++i) {
        index[i] = box(rec[i]->start, seq_end(rec[i]), 0);
        tops.push_back(static_cast<int>(i));
    }
    // Finds the nearest partner of sequence m with a gap strictly below best. Each hit lowers
    // best, so later partners must be strictly nearer and the earliest of equals stays.
    auto best_join = [&](int m, float best) {
        join c;
        const zoutpath* pm = rec[m];
        zsize_tag area = box(pm->start, pm->end, best);
        for (int n : tops) {
            if (n == m || !meet(index[n], area))
                continue;
            const zoutpath* pn = rec[n];
            // Gaps by join kind: a turned sequence ends at its start and begins at its sequence
            // end. Directions that are not allowed get 1e30, above the largest tolerance of 1e10,
            // so they can never be chosen. For lines (10,0)-(0,0) and (20,0)-(10,0) the four gaps
            // are 20, 10, 10 and 0, which picks kind 3.
            const float d[4] = {dist(seq_end(pm), pn->start), pm->reversible ? dist(pm->start, pn->start) : 1e30f,
                                pn->reversible ? dist(seq_end(pm), seq_end(pn)) : 1e30f,
                                pm->reversible && pn->reversible ? dist(pm->start, seq_end(pn)) : 1e30f};
            for (int k = 0; k < 4; ++k)
                if (d[k] < best) {
                    best = d[k];
                    c = {n, k, d[k]};
                    area = box(pm->start, pm->end, best);
                }
        }
        return c;
    };
    // The tolerance limits the quick passes, which take the first join they meet. When a quick
    // pass finds none, one pass over all sequences with a limit of 1e10 takes the globally nearest
    // pair and derives the next tolerance from its gap.
    float tol = 0.005f;
    bool search_all = false;
    // Eight is what the exhaustive search can bear: eight reversible sequences already have 8!
    // times 2^8, or 10,321,920, directed orders.
    while (top_count > 8) {
        float best = tol;
        int m = -1;
        join c;
        for (int i : tops) {
            const join j = best_join(i, best);
            if (j.n >= 0) {
                best = j.d;
                m = i;
                c = j;
                // A quick pass accepts the first sequence with a partner in tolerance; a full pass
                // goes on, with best lowered, to find the nearest pair.
                if (!search_all)
                    break;
            }
        }
        if (m < 0) {
            // Even the full pass found no pair, so another round would find none either and the
            // loop would not end.
            if (search_all)
                break;
            tol = 1e10f;
            search_all = true;
            continue;
        }
        zoutpath* pm = rec[m];
        zoutpath* pn = rec[c.n];
        bool inserted = false;
        // For a gap above 3, the sequence with the shorter distance between its ends may instead
        // go between two consecutive records of another sequence. On equal spans m is the one
        // moved.
        if (c.d > 3.0f) {
            const int s = dist(pn->start, seq_end(pn)) < dist(pm->start, seq_end(pm)) ? c.n : m;
            zoutpath* ps = rec[s];
            float cost_best = c.d;
            zoutpath* at = nullptr;
            int at_head = -1;
            for (int r : tops) {
                if (r == s)
                    continue;
                for (zoutpath* a = rec[r]; a->joined != nullptr; a = a->joined) {
                    // Only the two new gaps count; the gap being opened is not subtracted. With a
                    // break from (0,0) to (4,0) and a sequence from (1,0) to (2,0), the cost is 1
                    // + 2 = 3, which beats a plain join of 3.5.
                    const float cost = dist(a->end, ps->start) + dist(seq_end(ps), a->joined->start);
                    if (cost < cost_best) {
                        cost_best = cost;
                        at = a;
                        at_head = r;
                    }
                }
            }
            if (at != nullptr) {
                // The rest of the host must be held before its link is overwritten. Insertion
                // happens between two records, so the host's start, sequence end and index box
                // remain valid.
                zoutpath* b = at->joined;
                at->joined = ps;
                last_of(ps)->joined = b;
                // The host can be turned as a whole afterwards only if the inserted sequence can
                // be too.
                rec[at_head]->reversible = rec[at_head]->reversible && ps->reversible ? 1 : 0;
                top[s] = 0;
                tops.erase(std::find(tops.begin(), tops.end(), s));
                --top_count;
                inserted = true;
            }
        }
        if (!inserted) {
            // Computed before any turning or linking, because both change the ends used here. A
            // fixed pm still gives a reversible result when its span is shorter than both gaps:
            // from (0,0) to (1,0) with pn starting at (5,0), 1 is below 4 and 5.
            const float span = dist(pm->start, seq_end(pm));
            const bool reversible = pn->reversible && (pm->reversible || (span < dist(seq_end(pm), pn->start) &&
                                                                          span < dist(pm->start, pn->start)));
            // Turning first reduces every kind to linking an end to a start. The pointers stay
            // usable because a reversed sequence keeps its head record.
            if (c.kind == 1 || c.kind == 3)
                path_sequence_reverse(pm);
            if (c.kind == 2 || c.kind == 3)
                path_sequence_reverse(pn);
            // The last record and pn's sequence end are read only now, since a reversal may have
            // changed both.
            last_of(pm)->joined = pn;
            pm->sequence_end_x = pn->sequence_end_x;
            pm->sequence_end_y = pn->sequence_end_y;
            pm->reversible = reversible ? 1 : 0;
            // The sequence end has moved, and a stale box would make later searches skip this
            // partner wrongly.
            index[m] = box(pm->start, seq_end(pm), 0);
            top[c.n] = 0;
            tops.erase(std::find(tops.begin(), tops.end(), c.n));
            --top_count;
        }
        if (search_all) {
            // Fewer sequences get a tighter tolerance. With 40 left after the join and a nearest
            // gap of 2, the next quick passes accept gaps below 2 * 1.2 + 0.005 = 2.405.
            const float factor = top_count <= 30 ? 1.05f : top_count <= 50 ? 1.2f : 1.4f;
            tol = best * factor + 0.005f;
            search_all = false;
        }
    }
    // Collected in list order, so equal travel is decided in favour of the earlier record.
    std::vector<zoutpath*> seqs;
    for (size_t i = 0; i < rec.size(); ++i)
        if (top[i])
            seqs.push_back(rec[i]);
    order_search os;
    os.seqs = &seqs;
    os.order.assign(seqs.size(), 0);
    os.back.assign(seqs.size(), 0);
    os.used.assign(seqs.size(), 0);
    os.step(0, 0.0f, {0, 0});
    zoutpath** slot = list;
    for (size_t i = 0; i < seqs.size(); ++i) {
        zoutpath* h = seqs[static_cast<size_t>(os.best_order[i])];
        // The turn must come before the flattening below, as it needs the joined links that the
        // loop clears.
        if (os.best_back[i])
            path_sequence_reverse(h);
        for (zoutpath* p = h; p != nullptr;) {
            // Saved before the link is cleared. Setting next to null on each record also ends the
            // list properly after the last one, while slot moves on to the following link.
            zoutpath* next = p->joined;
            p->joined = nullptr;
            p->next = nullptr;
            *slot = p;
            slot = &p->next;
            p = next;
        }
    }
}

}  // namespace plain

// Gives each test a parent section named OUT below the root, and reads back what was built there.
class PathSectionsTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        out_ = add_section(d_->root, "OUT", 29000);
    }
    // The start and end x of the first item of each sub-section, in order.
    std::vector<std::pair<float, float>> firsts()
    {
        std::vector<std::pair<float, float>> v;
        for (const zitemtree* c : children(out_)) {
            std::vector<zitem*> items = items_of(const_cast<zitemtree*>(c));
            // Only the first item is read, so a section must not be empty and must begin with a
            // line; a path of several pieces shows just its first piece.
            const zgeomline_tag& g = item_as_line(items.front())->seg;
            v.emplace_back(g.start.x, g.end.x);
        }
        return v;
    }
    zitemtree* out_ = nullptr;
};

TEST_F(PathSectionsTest, OnePathIsOneSectionG1At100)
{
    output_paths_to_sections(path(line(0, 0, 1, 0)), out_, PATHS_SEQUENCED);
    // A single path is sequenced without trouble, and the code stays six blanks where a refused
    // build leaves UILSPA.
    EXPECT_EQ(listing(out_), "G1@100");
    EXPECT_EQ(code(), "      ");
}

TEST_F(PathSectionsTest, KindTwoGroupsByTool)
{
    zoutpath* list = nullptr;
    // The tools alternate, so the expected listing shows both the sorting by tool and the
    // numbering that starts again at 100 inside each group.
    const int tools[] = {2, 1, 2, 1};
    for (int i = 0; i < 4; ++i)
        outpathlist_append(path(line(i * 10.f, 0, i * 10.f + 1, 0), tools[i]), &list);
    output_paths_to_sections(list, out_, PATHS_GROUPS);
    EXPECT_EQ(listing(out_), "GROUP1@100 GROUP2@200");
    const std::vector<const zitemtree*> groups = children(out_);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(listing(groups[0]), "G1@100 G2@200");
    EXPECT_EQ(listing(groups[1]), "G1@100 G2@200");
    // The tool number goes into the lines' subtype byte.
    EXPECT_EQ(items_of(const_cast<zitemtree*>(children(groups[1])[0])).front()->subtype, 2);
}

TEST_F(PathSectionsTest, RulePathsAreNamedPathUnlessRule186)
{
    zoutpath* list = nullptr;
    outpathlist_append(path(line(0, 0, 1, 0, 1)), &list);
    outpathlist_append(path(line(2, 0, 3, 0, 186)), &list);
    outpathlist_append(path(line(4, 0, 5, 0, 0)), &list);  // untyped: dropped
    output_paths_to_sections(list, out_, PATHS_RULE_PLAIN);
    // Both names draw on one counter, hence G2 after PATH1, and the dropped path uses up neither a
    // counter value nor a line number.
    EXPECT_EQ(listing(out_), "PATH1@100 G2@200");
}

TEST_F(PathSectionsTest, MeetingPathsJoinOnlyWithToolValueOne)
{
    // Twelve unit pieces of one line, given out of order.
    const int order[] = {5, 0, 9, 3, 11, 1, 7, 2, 10, 4, 8, 6};
    // With value 1 the twelve paths exceed eight, so joining and the order search both take part.
    // The die kind keeps single lines forward, which makes 0 to 11 the only order without travel;
    // otherwise 11 down to 0 would tie. With value 0 the list order must survive.
    for (int value1 : {1, 0}) {
        zoutpath* list = nullptr;
        for (int k : order)
            outpathlist_append(path(line(float(k), 0, float(k + 1), 0), 1, value1), &list);
        output_paths_to_sections(list, out_, PATHS_DIE);
        std::vector<std::pair<float, float>> got = firsts();
        ASSERT_EQ(got.size(), 12u);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].first, value1 ? float(i) : float(order[i])) << i;
        // The next round writes into the same parent and would otherwise find the old sections as
        // well.
        itemtree_clear(out_);
    }
}

// (10,0)-(0,0) and (20,0)-(10,0), both single lines, meet start to start
// only when both run backwards: joined that way into (0,0)-(10,0)-(20,0),
// which the two-piece path from (20,0) continues.
TEST_F(PathSectionsTest, TwoSingleLinesJoinBothBackwards)
{
    zoutpath* list = nullptr;
    outpathlist_append(path(line(10, 0, 0, 0), 1, 1), &list);
    outpathlist_append(path(polyline({{20, 0}, {30, 0}, {40, 0}}), 1, 1), &list);
    outpathlist_append(path(line(20, 0, 10, 0), 1, 1), &list);
    output_paths_to_sections(list, out_, PATHS_SEQUENCED);
    EXPECT_EQ(listing(out_), "G1@100 G2@200 G3@300");
    // The third pair is (20,30) and not (20,40) because only the first piece of the polyline is
    // read.
    const std::vector<std::pair<float, float>> want = {{0, 10}, {10, 20}, {20, 30}};
    EXPECT_EQ(firsts(), want);
}

// A sequence is reversed record by record: a record's chain turns only when
// that chain could be cut either way, so the two-piece chain joined before a
// single line keeps its direction while the line is turned.
TEST_F(PathSectionsTest, ReversingASequenceTurnsOnlyReversibleChains)
{
    zoutpath* b = path(polyline({{0, 0}, {1, 0}, {2, 0}}));
    zoutpath* a = path(line(100, 0, 110, 0));
    // The reversal is called directly here, so the test fills in by hand the flags, ends and link
    // that sequencing would have prepared.
    a->own_reversible = a->reversible = 1;
    b->own_reversible = b->reversible = 0;   // pooled records keep old flags
    b->joined = a;
    b->start = {0, 0};
    b->end = {2, 0};
    a->start = {100, 0};
    a->end = {110, 0};
    b->sequence_end_x = 110;
    b->sequence_end_y = 0;
    path_sequence_reverse(b);
    // The head record stays in front, so the contents change places: b now holds the turned line
    // from 110 to 100, and a holds the two-piece chain still starting at 0.
    ASSERT_EQ(b->joined, a);
    const zgeomline_tag& head = item_as_line(b->chain)->seg;
    EXPECT_EQ(head.start.x, 110);
    EXPECT_EQ(head.end.x, 100);
    EXPECT_EQ(itemlist_count(a->chain), 2);
    EXPECT_EQ(item_as_line(a->chain)->seg.start.x, 0);
    EXPECT_EQ(b->sequence_end_x, 0);
    // The chains go first, as the records hold the only pointers to them used here.
    itemlist_free(&a->chain);
    itemlist_free(&b->chain);
    outpath_release(&a);
    outpath_release(&b);
}

TEST_F(PathSectionsTest, ASingleLineIsCutBackwardsWhenThatShortensTheTravel)
{
    // From (0,0)-(10,0) the nearest next start is the end of (20,0)-(10,0).
    for (int kind : {PATHS_SEQUENCED, PATHS_DIE}) {
        // When turning is allowed, 0 to 10 and then 10 to 20 has no travel. In the die kind either
        // order travels 10, and the tie leaves the list order with the second line still running
        // from 20 to 10.
        zoutpath* list = nullptr;
        outpathlist_append(path(line(0, 0, 10, 0), 1, 1), &list);
        outpathlist_append(path(line(20, 0, 10, 0), 1, 1), &list);
        output_paths_to_sections(list, out_, kind);
        const std::vector<std::pair<float, float>> got = firsts();
        ASSERT_EQ(got.size(), 2u);
        if (kind == PATHS_SEQUENCED)
            EXPECT_EQ(got[1], std::make_pair(10.0f, 20.0f));
        else
            EXPECT_EQ(got[1], std::make_pair(20.0f, 10.0f));
        itemtree_clear(out_);
    }
}

// The first order of least travel in the search order of the sequencing:
// sequences in list order, each forward before backward.
// With a home, the travel home after the last sequence counts, and a
// branch is given up once its travel and the way home from its start reach
// the best so far.
struct brute {
    // Each entry holds start x, start y, end x, end y. A null home means the way back is not
    // counted.
    const std::vector<std::array<float, 4>>* segs;
    const zcoord_tag* home = nullptr;
    float best = 1e11f;
    std::vector<std::pair<int, int>> cur{}, best_order{};
    std::vector<bool> used{};
    static float d(float ax, float ay, float bx, float by)
    {
        return static_cast<float>(std::sqrt((double(ax) - bx) * (double(ax) - bx) + (double(ay) - by) * (double(ay) - by)));
    }
    void go(float travel, float ex, float ey)
    {
        const size_t k = segs->size();
        if (cur.size() == k) {
            const float total = travel + (home != nullptr ? d(ex, ey, home->x, home->y) : 0.0f);
            if (total < best) {
                best = total;
                best_order = cur;
            }
            return;
        }
        for (size_t i = 0; i < k; ++i) {
            if (used[i])
                continue;
            for (int dir = 0; dir < 2; ++dir) {
                const auto& s = (*segs)[i];
                const float sx = dir ? s[2] : s[0], sy = dir ? s[3] : s[1];
                const float t = cur.empty() ? 0.0f : travel + d(ex, ey, sx, sy);
                // This test must match the sequencing's own rule, since it can affect the result:
                // it measures from the piece's start, though the piece may lead nearer home at no
                // cost. With best 10, travel 6 and a start 4 from home, the branch is skipped
                // because 10 is not below 10.
                if (home != nullptr && cur.size() + 1 < k && !(t + d(sx, sy, home->x, home->y) < best))
                    continue;
                // The piece is taken for the recursion and given back afterwards, so the next
                // direction or piece starts from the same state.
                used[i] = true;
                cur.emplace_back(static_cast<int>(i), dir);
                go(t, dir ? s[0] : s[2], dir ? s[1] : s[3]);
                cur.pop_back();
                used[i] = false;
            }
        }
    }
};

TEST_F(PathSectionsTest, UpToEightSequencesTakeTheBruteForceOrder)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 6);  // small grid: ties happen
    const zcoord_tag home{3, 2};
    for (int round = 0; round < 80; ++round) {
        // Runs through 2 to 8 pieces, never above the count at which joining would begin. Rounds
        // from 40 on repeat the range with a home point.
        const int k = 2 + round % 7;
        const zcoord_tag* to = round >= 40 ? &home : nullptr;
        std::vector<std::array<float, 4>> segs;
        zoutpath* list = nullptr;
        for (int i = 0; i < k; ++i) {
            std::array<float, 4> s{float(coord(rng)), float(coord(rng)), float(coord(rng)), float(coord(rng))};
            // A piece without length would look the same in both directions, so its end is moved
            // by one.
            if (s[0] == s[2] && s[1] == s[3])
                s[2] += 1;
            segs.push_back(s);
        }
        // Keep the search exhaustive: no two pieces meet, so nothing joins.
        bool meet = false;
        for (int i = 0; i < k && !meet; ++i)
            for (int j = 0; j < k && !meet; ++j)
                if (i != j)
                    for (int a : {0, 2})
                        for (int b : {0, 2})
                            meet = meet || (segs[i][a] == segs[j][b] && segs[i][a + 1] == segs[j][b + 1]);
        if (meet)
            continue;
        for (const auto& s : segs)
            outpathlist_append(path(line(s[0], s[1], s[2], s[3]), 1, 1), &list);
        brute b{&segs, to};
        b.used.assign(segs.size(), false);
        // Works on the copied coordinates, so it is unaffected by path_sequence turning the chains
        // in place.
        b.go(0, 0, 0);
        path_sequence(true, to, &list);
        size_t i = 0;
        std::set<const zitem*> seen;
        for (zoutpath* p = list; p != nullptr; p = p->next, ++i) {
            ASSERT_LT(i, b.best_order.size());
            const auto& s = segs[static_cast<size_t>(b.best_order[i].first)];
            const zgeomline_tag& g = item_as_line(p->chain)->seg;
            // A piece cut backwards must start at its original end, so entries 2 and 3 are
            // expected instead of 0 and 1.
            const bool back = b.best_order[i].second == 1;
            EXPECT_EQ(g.start.x, back ? s[2] : s[0]) << round << " " << i;
            EXPECT_EQ(g.start.y, back ? s[3] : s[1]) << round << " " << i;
            EXPECT_TRUE(seen.insert(p->chain).second);
        }
        EXPECT_EQ(i, segs.size());
        outpathlist_free(&list);
    }
}

TEST_F(PathSectionsTest, ManyRandomPiecesEachLandOnce)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 100);
    zoutpath* list = nullptr;
    std::set<std::pair<float, float>> starts;
    for (int i = 0; i < 600; ++i) {
        const float x = u(rng), y = u(rng);
        starts.insert({x, y});
        outpathlist_append(path(line(x, y, x + 1, y), 1, 1), &list);
    }
    path_sequence(true, nullptr, &list);
    int n = 0;
    for (zoutpath* p = list; p != nullptr; p = p->next, ++n) {
        ASSERT_EQ(p->joined, nullptr);
        const zgeomline_tag& g = item_as_line(p->chain)->seg;
        const std::pair<float, float> a{g.start.x, g.start.y}, b{g.end.x, g.end.y};
        // A forward piece finds its start in the set, a turned one finds it at its end. Exactly
        // one erase must succeed, and since starts are removed, a piece that came out twice would
        // fail.
        EXPECT_TRUE(starts.erase(a) + starts.erase(b) == 1);
    }
    EXPECT_EQ(n, 600);
    EXPECT_TRUE(starts.empty());
    outpathlist_free(&list);
}

TEST_F(PathSectionsTest, TheJoinsAreThoseOfAPlainPass)
{
    // Unit pieces dense enough that joins happen at the first tolerance, in
    // search-all passes and as insertions; ends snapped to a coarse grid so
    // that many meet exactly.
    for (unsigned seed : {1u}) {
        zoutpath* lists[2] = {nullptr, nullptr};
        for (zoutpath*& list : lists) {
            // Seeded anew for each list, giving equal pieces in separate records; both sequencers
            // reorder and turn their records in place, so they cannot share a list.
            std::mt19937 rng(seed);
            std::uniform_int_distribution<int> at(0, 70), turn(0, 7);
            zoutpath** tail = &list;
            for (int i = 0; i < 2000; ++i) {
                // Multiples of one half are exact in float, so ends on the same grid point have a
                // gap of exactly 0.
                const float x = float(at(rng)) * 0.5f, y = float(at(rng)) * 0.5f;
                const int a = turn(rng);
                // Turns 0 to 3 give horizontal pieces and 4 to 7 vertical ones, even values in the
                // positive direction: 5 yields (0,-1).
                const float dx = a < 4 ? float(a % 2 == 0 ? 1 : -1) : 0.0f;
                const float dy = a >= 4 ? float(a % 2 == 0 ? 1 : -1) : 0.0f;
                *tail = path(line(x, y, x + dx, y + dy), 1, 1);
                tail = &(*tail)->next;
            }
        }
        path_sequence(true, nullptr, &lists[0]);
        plain::sequence(&lists[1]);
        int n = 0;
        const zoutpath* b = lists[1];
        for (const zoutpath* a = lists[0]; a != nullptr || b != nullptr; a = a->next, b = b->next, ++n) {
            // Leaves the test as soon as one list ends early, before the null record would be read
            // here or in the loop's step.
            ASSERT_TRUE(a != nullptr && b != nullptr) << "lengths differ at " << n;
            const zgeomline_tag& ga = item_as_line(a->chain)->seg;
            const zgeomline_tag& gb = item_as_line(b->chain)->seg;
            ASSERT_TRUE(ga.start.x == gb.start.x && ga.start.y == gb.start.y && ga.end.x == gb.end.x &&
                        ga.end.y == gb.end.y)
                << "seed " << seed << ": record " << n << " differs";
        }
        EXPECT_EQ(n, 2000);
        outpathlist_free(&lists[0]);
        outpathlist_free(&lists[1]);
    }
}

TEST_F(PathSectionsTest, VeryManySmallPathsAreMergedBeforeNumbering)
{
    zoutpath* list = nullptr;
    zoutpath** tail = &list;
    // Appending through the tail pointer avoids walking the list for each of the 29,800 paths.
    for (int i = 0; i < 29800; ++i) {
        *tail = path(line(float(i), 0, float(i) + 0.5f, 0));
        tail = &(*tail)->next;
    }
    output_paths_to_sections(list, out_, PATHS_PLAIN);
    EXPECT_EQ(code(), "      ");
    const std::vector<const zitemtree*> c = children(out_);
    // One item per path and at most 300 per merged chain give 99 full sections and one with the
    // remaining 100 items.
    ASSERT_EQ(c.size(), 100u);
    EXPECT_EQ(items_of(const_cast<zitemtree*>(c[0])).size(), 300u);
}

}  // namespace

// Paths that cannot merge (each pair of neighbours holds more than 300
// items) stay too many to number past 29,800: the build refuses with UILSPA
// and makes no section. The neighbours hold 151 and 150 items, the fewest
// that keep every pair apart.
TEST_F(PathSectionsTest, TooManyPathsThatCannotMergeAreRefused)
{
    zoutpath* list = nullptr;
    zoutpath** tail = &list;
    for (int i = 0; i < 29801; ++i) {
        zitem* head = nullptr;
        zitem** at = &head;
        // Neighbours add up to 301 items, one above the merge limit. This makes about 4.5 million
        // items in all, so the test is heavy on memory.
        const int n = i % 2 == 0 ? 151 : 150;
        for (int k = 0; k < n; ++k) {
            *at = line(float(k), float(i), float(k) + 0.5f, float(i));
            at = &(*at)->link;
        }
        *tail = path(head);
        tail = &(*tail)->next;
    }
    // The list is handed over even when the build is refused, so the test must not free it
    // afterwards.
    output_paths_to_sections(list, out_, PATHS_PLAIN);
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
    EXPECT_TRUE(children(out_).empty());
}
