// Path sequencing and path sections. The joining passes keep every top-level
// sequence's best join for the current tolerance and refresh only the ones a
// join could change, found through grids over the sequences' index lines and
// search boxes; they make the same joins as a pass that restarts at the list
// head after each join.

#include "kernel/output/path_sections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
#include <vector>
#if defined(__SSE__)
#include <cpuid.h>
#include <xmmintrin.h>
#endif

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/contour/output_paths.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/runtime/line_nav.h"

namespace {

constexpr float join_tol = 0.005f;
constexpr float insert_above = 3.0f;
constexpr size_t sequences_left = 8;
constexpr float search_all_tol = 1e10f;
constexpr int merge_limit = 300;
constexpr int merge_from = 29800;
constexpr int line_first = 100;
constexpr int line_room = 29900;

float dist(float ax, float ay, float bx, float by)
{
    const double dx = static_cast<double>(ax) - bx, dy = static_cast<double>(ay) - by;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
float dist(const zcoord_tag& a, const zcoord_tag& b) { return dist(a.x, a.y, b.x, b.y); }
zcoord_tag seq_end(const zoutpath* p) { return {p->sequence_end_x, p->sequence_end_y}; }

zsize_tag box_of(const zcoord_tag& a, const zcoord_tag& b, float grow)
{
    return {std::min(a.x, b.x) - grow, std::max(a.x, b.x) + grow, std::min(a.y, b.y) - grow,
            std::max(a.y, b.y) + grow};
}
bool boxes_meet(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

void ends_recompute(zoutpath* p)
{
    zitem* last = p->chain;
    while (last->link != nullptr)
        last = last->link;
    p->start = item_start_point_val(p->chain);
    p->end = item_end_point_val(last);
}

// The records of a joined sequence, head first.
std::vector<zoutpath*> sequence_records(zoutpath* head)
{
    std::vector<zoutpath*> v;
    for (zoutpath* p = head; p != nullptr; p = p->joined)
        v.push_back(p);
    return v;
}

// Boxes of records in a stack of uniform grids, each with cells twice the
// size of the one below: a box goes to the finest grid where it covers at
// most four cells, so that a long box never sits in a list every query
// walks. Entries carry a version, so that a record moved is added again and
// its old entries are passed over.
struct boxgrid {
    struct level {
        float inv = 1;
        int nx = 1, ny = 1;
        size_t entries = 0;
        std::vector<std::vector<std::pair<int, int>>> cells;
    };
    float x0 = 0, y0 = 0;
    std::vector<level> levels;
    size_t finest_cells = 1;

    // Few boxes are cheaper walked than looked up: no cells at all.
    static constexpr size_t few = 48;
    bool walk_all = false;

    void init(const zsize_tag& bounds, size_t count)
    {
        walk_all = count <= few;
        if (walk_all)
            return;
        const double w = std::max(1e-3, static_cast<double>(bounds.xmax) - bounds.xmin);
        const double h = std::max(1e-3, static_cast<double>(bounds.ymax) - bounds.ymin);
        double cell = std::sqrt(w * h / static_cast<double>(std::max<size_t>(count, 1)));
        cell = std::max({cell, w / 1024.0, h / 1024.0, 1e-3});
        x0 = bounds.xmin;
        y0 = bounds.ymin;
        size_t k = 0;
        for (;; ++k) {
            const float inv = static_cast<float>(1.0 / cell);
            const int nx = std::min(1024, static_cast<int>(w / cell) + 1);
            const int ny = std::min(1024, static_cast<int>(h / cell) + 1);
            if (k == levels.size())
                levels.emplace_back();
            level& l = levels[k];
            if (l.nx == nx && l.ny == ny && l.inv == inv) {
                // The same cells as before: emptied, their room kept.
                if (l.entries != 0)
                    for (auto& c : l.cells)
                        c.clear();
            } else {
                l.inv = inv;
                l.nx = nx;
                l.ny = ny;
                l.cells.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny), {});
            }
            l.entries = 0;
            if (nx <= 2 && ny <= 2)
                break;
            cell *= 2.0;
        }
        levels.resize(k + 1);
        finest_cells = levels.front().cells.size();
    }
    static int cell_of(double v, int n)
    {
        if (!(v > 0.0))
            return 0;
        return v >= n - 1 ? n - 1 : static_cast<int>(v);
    }
    void span(const level& l, const zsize_tag& b, int* i0, int* i1, int* j0, int* j1) const
    {
        *i0 = cell_of((double(b.xmin) - x0) * l.inv, l.nx);
        *i1 = cell_of((double(b.xmax) - x0) * l.inv, l.nx);
        *j0 = cell_of((double(b.ymin) - y0) * l.inv, l.ny);
        *j1 = cell_of((double(b.ymax) - y0) * l.inv, l.ny);
    }
    void add(int id, int version, const zsize_tag& b)
    {
        if (walk_all)
            return;
        int i0, i1, j0, j1;
        size_t k = 0;
        for (; k + 1 < levels.size(); ++k) {
            span(levels[k], b, &i0, &i1, &j0, &j1);
            if (static_cast<long>(i1 - i0 + 1) * (j1 - j0 + 1) <= 4)
                break;
        }
        level& l = levels[k];
        span(l, b, &i0, &i1, &j0, &j1);
        ++l.entries;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                l.cells[static_cast<size_t>(j) * static_cast<size_t>(l.nx) + static_cast<size_t>(i)].emplace_back(id, version);
    }
    // Calls f(id, version) for the entries of the cells the box covers
    // (an entry may come more than once); false when the box is too large
    // for the cells and the caller should walk everything.
    template <class F>
    bool query(const zsize_tag& b, F f) const
    {
        if (walk_all)
            return false;
        const long limit = static_cast<long>(finest_cells) / 4 + 16;
        int i0, i1, j0, j1;
        span(levels.front(), b, &i0, &i1, &j0, &j1);
        if (static_cast<long>(i1 - i0 + 1) * (j1 - j0 + 1) > limit)
            return false;
        for (const level& l : levels) {
            if (l.entries == 0)
                continue;
            span(l, b, &i0, &i1, &j0, &j1);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i)
                    for (const auto& e : l.cells[static_cast<size_t>(j) * static_cast<size_t>(l.nx) + static_cast<size_t>(i)])
                        f(e.first, e.second);
        }
        return true;
    }
};

struct candidate {
    int n = -1;
    int kind = 0;   // 0 m then n, 1 m backwards, 2 n backwards, 3 both backwards
    float d = 0;
};

struct sequencer {
    std::vector<zoutpath*> rec;               // by id: list order
    // Record to id, by address: filled once all records are in rec.
    std::vector<std::pair<const zoutpath*, int>> ids_by_address;
    void ids_index()
    {
        ids_by_address.clear();
        for (size_t i = 0; i < rec.size(); ++i)
            ids_by_address.emplace_back(rec[i], static_cast<int>(i));
        std::sort(ids_by_address.begin(), ids_by_address.end());
    }
    int id_of(const zoutpath* p) const
    {
        return std::lower_bound(ids_by_address.begin(), ids_by_address.end(), std::make_pair(p, -1))->second;
    }
    std::vector<uint8_t> top;
    std::vector<int> head;                    // head id of each record
    std::vector<zoutpath*> tail;              // last record of each head's sequence
    int top_count = 0;
    // The ids of the top-level sequences, ascending, kept once few are left
    // (taking one off costs a move of those after it).
    std::vector<int> tops;
    bool tops_kept = false;
    // Their index-line boxes by position in tops, padded to a multiple of
    // four with boxes that meet nothing, so that four are tested at once.
    std::vector<float> tx0, tx1, ty0, ty1;

    void tops_pad()
    {
        const size_t n = (tops.size() + 3) & ~size_t{3};
        tx0.resize(n, 3e38f);
        tx1.resize(n, -3e38f);
        ty0.resize(n, 3e38f);
        ty1.resize(n, -3e38f);
    }
    void tops_box_set(size_t pos, const zsize_tag& b)
    {
        tx0[pos] = b.xmin;
        tx1[pos] = b.xmax;
        ty0[pos] = b.ymin;
        ty1[pos] = b.ymax;
    }
    void tops_keep()
    {
        tops.clear();
        for (int id = 0; id < static_cast<int>(rec.size()); ++id)
            if (top[id])
                tops.push_back(id);
        tx0.clear();
        tx1.clear();
        ty0.clear();
        ty1.clear();
        tops_pad();
        for (size_t i = 0; i < tops.size(); ++i)
            tops_box_set(i, ibox[tops[i]]);
        tops_kept = true;
    }
    void tops_drop(int id)
    {
        const size_t pos = static_cast<size_t>(std::lower_bound(tops.begin(), tops.end(), id) - tops.begin());
        tops.erase(tops.begin() + static_cast<long>(pos));
        for (std::vector<float>* v : {&tx0, &tx1, &ty0, &ty1})
            v->erase(v->begin() + static_cast<long>(pos));
        tx0.resize(tops.size());
        tx1.resize(tops.size());
        ty0.resize(tops.size());
        ty1.resize(tops.size());
        tops_pad();
    }
    // Bit i set when the box at position base + i may meet the area.
    unsigned tops_meet4(size_t base, const zsize_tag& a) const
    {
#if defined(__SSE__)
        const __m128 m = _mm_and_ps(
            _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&tx0[base]), _mm_set1_ps(a.xmax)),
                       _mm_cmple_ps(_mm_set1_ps(a.xmin), _mm_loadu_ps(&tx1[base]))),
            _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&ty0[base]), _mm_set1_ps(a.ymax)),
                       _mm_cmple_ps(_mm_set1_ps(a.ymin), _mm_loadu_ps(&ty1[base]))));
        return static_cast<unsigned>(_mm_movemask_ps(m));
#else
        unsigned bits = 0;
        for (size_t i = 0; i < 4; ++i)
            if (tx0[base + i] <= a.xmax && a.xmin <= tx1[base + i] && ty0[base + i] <= a.ymax && a.ymin <= ty1[base + i])
                bits |= 1u << i;
        return bits;
#endif
    }

    boxgrid index;                            // index lines of the top-level sequences
    int index_sized_for = 0;                  // how many there were when it was made
    std::vector<int> index_ver;
    boxgrid search;                           // search boxes of the top-level sequences
    std::vector<int> search_ver;
    boxgrid ends;                             // own ends of records followed in a sequence
    std::vector<int> end_ver;

    float tol = join_tol;
    std::vector<candidate> cand;
    // Sequences holding a candidate: a flag each and a heap of ids, smallest
    // first, whose entries for sequences that lost theirs are passed over.
    std::vector<uint8_t> has_cand;
    std::priority_queue<int, std::vector<int>, std::greater<int>> cand_heap;
    void cand_drop(int id) { has_cand[id] = 0; }
    void cand_take(int id)
    {
        if (!has_cand[id]) {
            has_cand[id] = 1;
            cand_heap.push(id);
        }
    }
    // The smallest id holding a candidate, -1 when none does.
    int cand_first()
    {
        while (!cand_heap.empty() && !has_cand[cand_heap.top()])
            cand_heap.pop();
        return cand_heap.empty() ? -1 : cand_heap.top();
    }
    std::vector<std::vector<int>> aimed_at;   // who had n as candidate (may be stale)
    std::vector<int> stamp;
    int stamp_now = 0;

    // Reused by best_join, which runs for every refresh.
    mutable std::vector<int> met_scratch;

    // The index line's box of a top-level sequence, kept from its last
    // index_add: its start and sequence end change only by a join, which
    // adds it again (turning it round swaps the two).
    std::vector<zsize_tag> ibox;
    const zsize_tag& index_box(int id) const { return ibox[id]; }
    zsize_tag search_box(int id, float grow) const { return box_of(rec[id]->start, rec[id]->end, grow); }

    void index_add(int id)
    {
        ibox[id] = box_of(rec[id]->start, seq_end(rec[id]), 0);
        index.add(id, ++index_ver[id], ibox[id]);
        if (tops_kept && top[id])
            tops_box_set(static_cast<size_t>(std::lower_bound(tops.begin(), tops.end(), id) - tops.begin()), ibox[id]);
    }
    void search_add(int id) { search.add(id, ++search_ver[id], search_box(id, tol)); }
    void end_add(zoutpath* p)
    {
        const int id = id_of(p);
        ends.add(id, ++end_ver[id], box_of(p->end, p->end, 0));
    }

    // m's best join strictly below best, top-level sequences met in id order
    // with the search area shrinking at each improvement.
    candidate best_join(int m, float best) const
    {
        candidate c;
        const zoutpath* pm = rec[m];
        zsize_tag area = search_box(m, best);
        std::vector<int>& met = met_scratch;
        met.clear();
        // The area only shrinks, so what misses it now is never met.
        auto take = [&](int id, int version) {
            if (id != m && top[id] && version == index_ver[id] && boxes_meet(index_box(id), area))
                met.push_back(id);
        };
        const zcoord_tag me = seq_end(pm);
        auto consider = [&](int n) {
            if (!boxes_meet(index_box(n), area))
                return;
            const zoutpath* pn = rec[n];
            const zcoord_tag ne = seq_end(pn);
            const float d[4] = {dist(me, pn->start), pm->reversible ? dist(pm->start, pn->start) : 1e30f,
                                pn->reversible ? dist(me, ne) : 1e30f,
                                pm->reversible && pn->reversible ? dist(pm->start, ne) : 1e30f};
            bool improved = false;
            for (int k = 0; k < 4; ++k)
                if (d[k] < best) {
                    best = d[k];
                    c = {n, k, d[k]};
                    improved = true;
                }
            if (improved)
                area = search_box(m, best);
        };
        if (!index.query(area, take)) {
            // Walking every sequence in id order against the shrinking area
            // meets the same ones as collecting against the first area.
            if (tops_kept) {
                // Four boxes at a time against the area as it stands; each
                // one met is tested again against the area as it has shrunk.
                const size_t count = tops.size();
                for (size_t base = 0; base < count; base += 4) {
                    unsigned bits = tops_meet4(base, area);
                    if (count - base < 4)
                        bits &= (1u << (count - base)) - 1;
                    for (; bits != 0; bits &= bits - 1) {
                        const int n = tops[base + static_cast<size_t>(__builtin_ctz(bits))];
                        if (n != m)
                            consider(n);
                    }
                }
            } else {
                for (int n = 0; n < static_cast<int>(rec.size()); ++n)
                    if (n != m && top[n])
                        consider(n);
            }
            return c;
        }
        std::sort(met.begin(), met.end());
        met.erase(std::unique(met.begin(), met.end()), met.end());
        for (int n : met)
            consider(n);
        return c;
    }

    void refresh(int id)
    {
        cand_drop(id);
        cand[id] = candidate{};
        if (!top[id])
            return;
        cand[id] = best_join(id, tol);
        if (cand[id].n >= 0) {
            cand_take(id);
            aimed_at[cand[id].n].push_back(id);
        }
    }

    // The grids of the top-level sequences sized for how many are left.
    void refresh_all()
    {
        if (index_sized_for == 0 || top_count * 2 < index_sized_for) {
            index_sized_for = top_count;
            index.init(bounds, static_cast<size_t>(top_count));
            for (int id = 0; id < static_cast<int>(rec.size()); ++id)
                if (top[id])
                    index_add(id);
        }
        search.init(bounds, static_cast<size_t>(top_count));
        if (!tops_kept && static_cast<size_t>(top_count) <= 4 * boxgrid::few)
            tops_keep();
        std::fill(has_cand.begin(), has_cand.end(), 0);
        cand_heap = {};
        for (auto& v : aimed_at)
            v.clear();
        for (int id = 0; id < static_cast<int>(rec.size()); ++id)
            if (top[id])
                search_add(id);
        for (int id = 0; id < static_cast<int>(rec.size()); ++id)
            refresh(id);
    }

    zsize_tag bounds{};

    void reverse(int h)
    {
        path_sequence_reverse(rec[h]);
        for (zoutpath* p = rec[h]; p != nullptr; p = p->joined)
            if (p->joined != nullptr)
                end_add(p);
    }

    // The cheapest place between two consecutive records of another sequence
    // for the short sequence s, below best: the record after which it goes.
    zoutpath* insertion_place(int s, float best, float* cost_out) const
    {
        const zoutpath* ps = rec[s];
        const zcoord_tag se = seq_end(ps);
        float best_cost = best;
        std::vector<zoutpath*> ties;
        auto consider = [&](zoutpath* a) {
            const float cost = dist(a->end, ps->start) + dist(se, a->joined->start);
            if (cost < best_cost) {
                best_cost = cost;
                ties.assign(1, a);
            } else if (cost == best_cost && !ties.empty()) {
                ties.push_back(a);
            }
        };
        std::vector<int> met;
        auto take = [&](int id, int version) {
            if (version == end_ver[id] && rec[id]->joined != nullptr && head[id] != s)
                met.push_back(id);
        };
        if (!ends.query(box_of(ps->start, ps->start, best), take)) {
            met.clear();
            for (int id = 0; id < static_cast<int>(rec.size()); ++id)
                if (rec[id]->joined != nullptr && head[id] != s)
                    met.push_back(id);
        }
        std::sort(met.begin(), met.end());
        met.erase(std::unique(met.begin(), met.end()), met.end());
        for (int id : met)
            consider(rec[id]);
        if (ties.empty())
            return nullptr;
        *cost_out = best_cost;
        if (ties.size() == 1)
            return ties[0];
        // Equal costs: the first in list order of the sequences and along them.
        int first_head = static_cast<int>(rec.size());
        for (zoutpath* a : ties)
            first_head = std::min(first_head, head[id_of(a)]);
        for (zoutpath* p = rec[first_head]; p != nullptr; p = p->joined)
            if (std::find(ties.begin(), ties.end(), p) != ties.end())
                return p;
        return ties[0];
    }

    void take_off_top(int id)
    {
        top[id] = 0;
        --top_count;
        if (tops_kept)
            tops_drop(id);
        cand_drop(id);
    }

    // Carries out the best join of m (or the insertion it turns into) and
    // returns the sequences whose data changed or that left the top level.
    std::vector<int> carry_out(int m, const candidate& c, std::vector<zsize_tag>* regions)
    {
        const int n = c.n;
        zoutpath* pm = rec[m];
        zoutpath* pn = rec[n];
        regions->push_back(index_box(m));
        regions->push_back(index_box(n));
        if (c.d > insert_above) {
            const int s = dist(pn->start, seq_end(pn)) < dist(pm->start, seq_end(pm)) ? n : m;
            float cost = 0;
            zoutpath* a = insertion_place(s, c.d, &cost);
            if (a != nullptr) {
                const int r = head[id_of(a)];
                zoutpath* ps = rec[s];
                zoutpath* b = a->joined;
                a->joined = ps;
                tail[s]->joined = b;
                end_add(tail[s]);
                for (zoutpath* p = ps; p != b; p = p->joined)
                    head[id_of(p)] = r;
                rec[r]->reversible = rec[r]->reversible && ps->reversible ? 1 : 0;
                take_off_top(s);
                regions->push_back(index_box(r));
                return {s, r};
            }
        }
        const zcoord_tag me = seq_end(pm);
        const float span = dist(pm->start, me);
        const bool reversible =
            pn->reversible && (pm->reversible || (span < dist(me, pn->start) && span < dist(pm->start, pn->start)));
        if (c.kind == 1 || c.kind == 3)
            reverse(m);
        if (c.kind == 2 || c.kind == 3)
            reverse(n);
        tail[m]->joined = pn;
        end_add(tail[m]);
        tail[m] = tail[n];
        for (zoutpath* p = pn; p != nullptr; p = p->joined)
            head[id_of(p)] = m;
        pm->sequence_end_x = pn->sequence_end_x;
        pm->sequence_end_y = pn->sequence_end_y;
        pm->reversible = reversible ? 1 : 0;
        take_off_top(n);
        index_add(m);
        regions->push_back(index_box(m));
        return {n, m};
    }

    // Sequences whose best join may have changed by the change: those whose
    // search box meets a changed index line, those aimed at a changed one,
    // and the changed ones.
    void refresh_after(const std::vector<int>& changed, const std::vector<zsize_tag>& regions)
    {
        ++stamp_now;
        std::vector<int> todo;
        auto mark = [&](int id) {
            if (stamp[id] != stamp_now) {
                stamp[id] = stamp_now;
                todo.push_back(id);
            }
        };
        for (int id : changed) {
            mark(id);
            if (top[id])
                search_add(id);
            for (int k : aimed_at[id])
                mark(k);
            aimed_at[id].clear();
        }
        bool all = false;
        for (const zsize_tag& b : regions) {
            auto take = [&](int id, int version) {
                if (top[id] && version == search_ver[id] && boxes_meet(search_box(id, tol), b))
                    mark(id);
            };
            if (!search.query(b, take))
                all = true;
        }
        if (all)
            for (int id = 0; id < static_cast<int>(rec.size()); ++id)
                if (top[id])
                    mark(id);
        std::sort(todo.begin(), todo.end());
        for (int id : todo)
            refresh(id);
    }

    void run()
    {
        const size_t count = rec.size();
        top.assign(count, 1);
        head.resize(count);
        tail.resize(count);
        index_ver.assign(count, 0);
        search_ver.assign(count, 0);
        end_ver.assign(count, 0);
        cand.assign(count, {});
        has_cand.assign(count, 0);
        ibox.assign(count, {});
        aimed_at.assign(count, {});
        stamp.assign(count, 0);
        top_count = static_cast<int>(count);
        bounds = {1e30f, -1e30f, 1e30f, -1e30f};
        for (size_t i = 0; i < count; ++i) {
            head[i] = static_cast<int>(i);
            tail[i] = rec[i];
            const zoutpath* p = rec[i];
            bounds.xmin = std::min({bounds.xmin, p->start.x, p->end.x});
            bounds.xmax = std::max({bounds.xmax, p->start.x, p->end.x});
            bounds.ymin = std::min({bounds.ymin, p->start.y, p->end.y});
            bounds.ymax = std::max({bounds.ymax, p->start.y, p->end.y});
        }
        if (count <= sequences_left)
            return;
        ends.init(bounds, count);
        tol = join_tol;
        refresh_all();
        bool search_all = false;
        while (static_cast<size_t>(top_count) > sequences_left) {
            if (!search_all) {
                const int m = cand_first();
                if (m < 0) {
                    search_all = true;
                    continue;
                }
                std::vector<zsize_tag> regions;
                const std::vector<int> changed = carry_out(m, cand[m], &regions);
                refresh_after(changed, regions);
                continue;
            }
            float best = search_all_tol;
            int m_best = -1;
            candidate c_best;
            auto search_from = [&](int m) {
                const candidate c = best_join(m, best);
                if (c.n >= 0) {
                    best = c.d;
                    m_best = m;
                    c_best = c;
                }
            };
            if (tops_kept) {
                for (int m : tops)
                    search_from(m);
            } else {
                for (int m = 0; m < static_cast<int>(count); ++m)
                    if (top[m])
                        search_from(m);
            }
            if (m_best < 0)
                break;
            std::vector<zsize_tag> regions;
            carry_out(m_best, c_best, &regions);
            const float factor = top_count <= 30 ? 1.05f : top_count <= 50 ? 1.2f : 1.4f;
            tol = best * factor + join_tol;
            search_all = false;
            refresh_all();
        }
    }
};

// The least-travel table's rows (see order_search::togo), each filled as
// min(row[e] + after) over the rows of the ends that may start the next
// sequence, eight ends at a time.
template <size_t W>
__attribute__((always_inline)) inline void table_rows_fill(float* togo, const float* jump_to, const uint8_t* ends_of,
                                                           unsigned sets)
{
    typedef float oct __attribute__((vector_size(32)));
    constexpr size_t Q = W / 8;
    for (unsigned left = 1; left < sets; ++left) {
        oct acc[Q];
        for (oct& a : acc)
            a = oct{3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f};
        for (unsigned bits = left; bits != 0; bits &= bits - 1) {
            const size_t j = static_cast<size_t>(__builtin_ctz(bits));
            const unsigned rest = left & ~(1u << j);
            for (size_t f = 2 * j; f < 2 * j + 2; ++f) {
                if (!ends_of[f])
                    continue;
                const float after = togo[static_cast<size_t>(rest) * W + f];
                const oct a = {after, after, after, after, after, after, after, after};
                for (size_t q = 0; q < Q; ++q) {
                    oct r;
                    std::memcpy(&r, jump_to + f * W + 8 * q, sizeof r);
                    r += a;
                    acc[q] = r < acc[q] ? r : acc[q];
                }
            }
        }
        std::memcpy(&togo[static_cast<size_t>(left) * W], acc, sizeof acc);
    }
}

// Rows of 16 or 32 ends.
__attribute__((always_inline)) inline void table_rows_fill_width(float* togo, const float* jump_to,
                                                                 const uint8_t* ends_of, unsigned sets, size_t width)
{
    if (width == 16)
        table_rows_fill<16>(togo, jump_to, ends_of, sets);
    else
        table_rows_fill<32>(togo, jump_to, ends_of, sets);
}

// The same, compiled for AVX2 and for any x86-64.
__attribute__((target("avx2"))) void table_fill_avx2(float* togo, const float* jump_to, const uint8_t* ends_of,
                                                    unsigned sets, size_t width)
{
    table_rows_fill_width(togo, jump_to, ends_of, sets, width);
}

void table_fill_plain(float* togo, const float* jump_to, const uint8_t* ends_of, unsigned sets, size_t width)
{
    table_rows_fill_width(togo, jump_to, ends_of, sets, width);
}

// Whether the processor has AVX2 and the system saves its registers. Asked
// at the first table rather than through the compiler's processor model,
// whose set-up would run at every load of the library.
bool avx2_usable()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6u) != 6u)  // the XMM and YMM states
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}

void table_fill(float* togo, const float* jump_to, const uint8_t* ends_of, unsigned sets, size_t width)
{
    static const bool avx2 = avx2_usable();
    (avx2 ? table_fill_avx2 : table_fill_plain)(togo, jump_to, ends_of, sets, width);
}

// The order and directions of least travel over at most eight sequences:
// a depth-first walk over every order and direction, first found on ties.
// A table of the least travel still to come from each end over each set of
// sequences left bounds every branch from below, so that the walk goes
// almost straight to the best order.
struct order_search {
    const std::vector<zoutpath*>* seqs;
    const zcoord_tag* home;
    float best = 1e11f;
    std::vector<int> order, best_order;
    std::vector<uint8_t> back, best_back;
    std::vector<uint8_t> used;
    // togo[left * width + e]: least travel from the exit end e (sequence
    // e / 2 walked forwards when e is even) through every sequence of the
    // set left, and home after the last when there is a home.  A row holds
    // the 2k exit ends padded to a width of 16 or 32.
    std::unique_ptr<float[]> togo;   // left uninitialised: each entry read is written first
    size_t width = 0;
    unsigned left_mask = 0;

    static double ddist(const zcoord_tag& a, const zcoord_tag& b)
    {
        const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
        return std::sqrt(dx * dx + dy * dy);
    }
    zcoord_tag entry(size_t j, int dir) const { return dir == 0 ? (*seqs)[j]->start : seq_end((*seqs)[j]); }
    zcoord_tag exit(size_t j, int dir) const { return dir == 0 ? seq_end((*seqs)[j]) : (*seqs)[j]->start; }

    void bounds_init()
    {
        const size_t k = seqs->size();
        const size_t ends = 2 * k;
        left_mask = k < 32 ? (1u << k) - 1 : ~0u;
        // Only the few sequences the joining passes leave get a table.
        if (k > 2 * sequences_left)
            return;
        const unsigned sets = 1u << k;
        width = ends <= 16 ? 16 : 32;
        // jump_to[f * width + e]: from the exit end e into the sequence by
        // its end f, a row per entering end so that the table fills a row of
        // exit ends at a time.  The table is kept in float so that a row is
        // filled several ends at once; its rounding lies far inside the
        // margin with which the walk reads it.
        std::vector<float> jump_to(ends * width, 0.0f);
        std::vector<uint8_t> ends_of(ends, 0);   // 1 when the end may start a sequence
        for (size_t f = 0; f < ends; ++f)
            ends_of[f] = f % 2 == 0 || (*seqs)[f / 2]->reversible ? 1 : 0;
        for (size_t f = 0; f < ends; ++f)
            for (size_t e = 0; e < ends; ++e)
                jump_to[f * width + e] =
                    static_cast<float>(ddist(exit(e / 2, static_cast<int>(e % 2)), entry(f / 2, static_cast<int>(f % 2))));
        // Every entry read is written first; entries of exit ends whose
        // sequence is in the set, and the padding, are filled too but never
        // read.
        togo.reset(new float[static_cast<size_t>(sets) * width]);
        for (size_t e = 0; e < width; ++e)
            togo[e] = home != nullptr && e < ends
                          ? static_cast<float>(ddist(exit(e / 2, static_cast<int>(e % 2)), *home))
                          : 0.0f;
        table_fill(togo.get(), jump_to.data(), ends_of.data(), sets, width);
    }
    double least_after(size_t i, int dir) const
    {
        if (!togo)
            return 0.0;
        return togo[static_cast<size_t>(left_mask) * width + 2 * i + static_cast<size_t>(dir)];
    }
    // No order through this branch can come out shorter than the best: the
    // margin keeps rounding from cutting off one that could.
    bool bound_cuts(float travel, double left) const
    {
        return travel + left * 0.999 > best * 1.000001 + 1e-4;
    }
    // The least total travel of any order, as the table gives it.
    double least_total() const
    {
        double m = 1e300;
        if (!togo)
            return m;
        for (size_t i = 0; i < seqs->size(); ++i)
            for (int dir = 0; dir < 2; ++dir) {
                if (dir == 1 && !(*seqs)[i]->reversible)
                    break;
                m = std::min(m, static_cast<double>(togo[static_cast<size_t>(left_mask & ~(1u << i)) * width +
                                                          2 * i + static_cast<size_t>(dir)]));
            }
        return m;
    }

    void step(size_t depth, float travel, zcoord_tag last)
    {
        const size_t k = seqs->size();
        for (size_t i = 0; i < k; ++i) {
            if (used[i])
                continue;
            const zoutpath* p = (*seqs)[i];
            for (int dir = 0; dir < 2; ++dir) {
                if (dir == 1 && !p->reversible)
                    break;
                const zcoord_tag s = dir == 0 ? p->start : seq_end(p);
                const zcoord_tag e = dir == 0 ? seq_end(p) : p->start;
                const float t = depth == 0 ? 0.0f : travel + dist(last, s);
                order[depth] = static_cast<int>(i);
                back[depth] = static_cast<uint8_t>(dir);
                if (depth + 1 == k) {
                    const float total = t + (home != nullptr ? dist(e, *home) : 0.0f);
                    if (total < best) {
                        best = total;
                        best_order = order;
                        best_back = back;
                    }
                    continue;
                }
                const float measure = t + (home != nullptr ? dist(s, *home) : 0.0f);
                const unsigned bit = i < 32 ? 1u << i : 0u;
                left_mask &= ~bit;
                if (measure < best && !bound_cuts(t, least_after(i, dir))) {
                    used[i] = 1;
                    step(depth + 1, t, e);
                    used[i] = 0;
                }
                left_mask |= bit;
            }
        }
    }

    // Without a home the walk may start from just above the least total:
    // it keeps the first order found at the least travel, as a walk from
    // any larger start does.  With a home the measure against the home
    // cuts branches by the best found so far, so the walk starts as it
    // always did.
    void run()
    {
        bounds_init();
        const float start_best = best;
        if (home == nullptr && !seqs->empty()) {
            const double least = least_total();
            if (least < 1e10)
                best = static_cast<float>(least * 1.00001 + 1e-3);
        }
        step(0, 0.0f, zcoord_tag{0, 0});
        if (best_order.empty() && best != start_best) {
            best = start_best;
            step(0, 0.0f, zcoord_tag{0, 0});
        }
    }
};

}  // namespace

// Reverses a joined sequence in place, the head staying the head. The head's
// chain is exchanged with the last record's, and that record's own reversible
// and zero-pointage flags go with it: a flag describes its chain, and were
// they left behind, a chain that must keep its direction (one of several
// items) would be reversed in the head's place while the single line that
// may turn would not.
void path_sequence_reverse(zoutpath* head)
{
    if (head == nullptr)
        return;
    const zcoord_tag old_start = head->start;
    std::vector<zoutpath*> v = sequence_records(head);
    if (v.size() > 1) {
        zoutpath* last = v.back();
        std::swap(head->chain, last->chain);
        std::swap(head->own_reversible, last->own_reversible);
        std::swap(head->zero_pointage, last->zero_pointage);
        // head, then the middle records backwards, then the old last record.
        std::vector<zoutpath*> order;
        order.push_back(head);
        for (size_t i = v.size() - 2; i >= 1; --i)
            order.push_back(v[i]);
        order.push_back(last);
        for (size_t i = 0; i + 1 < order.size(); ++i)
            order[i]->joined = order[i + 1];
        last->joined = nullptr;
        v = order;
    }
    for (zoutpath* p : v) {
        if (p->own_reversible)
            chain_reverse(&p->chain);
        if (p->chain != nullptr)
            ends_recompute(p);
    }
    head->sequence_end_x = old_start.x;
    head->sequence_end_y = old_start.y;
}

void path_sequence(bool reversible_allowed, const zcoord_tag* home, zoutpath** list)
{
    sequencer sq;
    uint16_t number = 0;
    for (zoutpath* p = *list; p != nullptr;) {
        zoutpath* next = p->next;
        if (p->chain == nullptr) {
            outpath_release(&p);
        } else {
            p->next = nullptr;
            p->joined = nullptr;
            ends_recompute(p);
            p->sequence_end_x = p->end.x;
            p->sequence_end_y = p->end.y;
            if (reversible_allowed && p->chain->link == nullptr)
                p->reversible = 1;
            p->own_reversible = p->reversible;
            p->sequence = ++number;
            sq.rec.push_back(p);
        }
        p = next;
    }
    *list = nullptr;
    if (sq.rec.empty())
        return;
    sq.ids_index();
    sq.run();

    std::vector<zoutpath*> seqs;
    for (size_t i = 0; i < sq.rec.size(); ++i)
        if (sq.top[i])
            seqs.push_back(sq.rec[i]);
    order_search os;
    os.seqs = &seqs;
    os.home = home;
    os.order.assign(seqs.size(), 0);
    os.back.assign(seqs.size(), 0);
    os.used.assign(seqs.size(), 0);
    os.run();
    if (os.best_order.empty()) {
        // Travel beyond every measure: keep the list order.
        os.best_order.resize(seqs.size());
        os.best_back.assign(seqs.size(), 0);
        for (size_t i = 0; i < seqs.size(); ++i)
            os.best_order[i] = static_cast<int>(i);
    }
    zoutpath** slot = list;
    for (size_t i = 0; i < seqs.size(); ++i) {
        zoutpath* h = seqs[static_cast<size_t>(os.best_order[i])];
        if (os.best_back[i])
            path_sequence_reverse(h);
        for (zoutpath* p = h; p != nullptr;) {
            zoutpath* next = p->joined;
            p->joined = nullptr;
            p->next = nullptr;
            *slot = p;
            slot = &p->next;
            p = next;
        }
    }
}

void paths_merge_small(zoutpath** list)
{
    zoutpath* kept = nullptr;
    int kept_count = 0;
    zoutpath** slot = list;
    while (*slot != nullptr) {
        zoutpath* p = *slot;
        const int n = itemlist_count(p->chain);
        if (kept != nullptr && (kept_count == 0 || kept_count + n <= merge_limit)) {
            itemlist_concat(p->chain, &kept->chain);
            p->chain = nullptr;
            kept_count += n;
            *slot = p->next;
            outpath_release(&p);
            continue;
        }
        kept = p;
        kept_count = n;
        slot = &p->next;
    }
}

namespace {

// The section name of a path: "PATH%d" for a cutting rule of the rule-path
// kinds, else "G%d".
void path_name(const zoutpath* p, int kind, int number, char* out, size_t size)
{
    const int16_t type = p->chain->type;
    const bool rule = (kind == PATHS_RULE_PLAIN || kind == PATHS_RULE) && type <= 272 && type != 186 &&
                      rule_type_class(type) == 1;
    std::snprintf(out, size, rule ? "PATH%d" : "G%d", number);
}

// Makes the sections of the paths under the container; false on "UILSPA"
// (the records are then freed).
bool sections_make(zoutpath** list, zitemtree* container, int kind)
{
    int count = 0;
    for (const zoutpath* p = *list; p != nullptr; p = p->next)
        ++count;
    if (count >= merge_from) {
        paths_merge_small(list);
        count = 0;
        for (const zoutpath* p = *list; p != nullptr; p = p->next)
            ++count;
    }
    const zview_tag* view = current_view_get();
    int16_t step = 0;
    line_step_choose(line_first, line_room, count, view != nullptr ? view->line_step : 0, &step);
    if (step <= 0) {
        if (msgcode_ok())
            msgcode_set("UILSPA");
        outpathlist_free(list);
        return false;
    }
    zdoc_tag* doc = current_doc_get();
    int line = line_first;
    int number = 1;
    while (*list != nullptr) {
        zoutpath* p = *list;
        *list = p->next;
        if (kind >= 0)
            for (zitem* it = p->chain; it != nullptr; it = it->link) {
                if (item_is_curve(it))
                    it->subtype = static_cast<uint8_t>(p->tool);
                if (kind == PATHS_POINTAGE && it->kind == TLINE)
                    it->pointage = p->zero_pointage ? 0 : 1;
            }
        if (p->chain != nullptr) {
            char name[16];
            path_name(p, kind, number, name, sizeof name);
            zitemtree* node = section_build_sequential(doc, p->chain);
            p->chain = nullptr;
            if (node != nullptr && line <= LINE_LAST) {
                section_name_insert(node, name, line, container);
            } else if (node != nullptr) {
                itemtree_free(&node);
            }
            line += step;
            ++number;
        }
        outpath_release(&p);
    }
    return true;
}

}  // namespace

void output_paths_to_sections(zoutpath* list, zitemtree* parent, int kind)
{
    if (kind == PATHS_RULE_PLAIN || kind == PATHS_RULE) {
        zoutpath** slot = &list;
        while (*slot != nullptr) {
            zoutpath* p = *slot;
            itemlist_drop_untyped(false, &p->chain);
            if (p->chain == nullptr) {
                *slot = p->next;
                outpath_release(&p);
            } else {
                slot = &p->next;
            }
        }
    }
    if (list == nullptr)
        return;
    if (parent == nullptr) {
        outpathlist_free(&list);
        return;
    }
    outpathlist_sort_by_tool(&list);

    // Runs of one tool, sequenced where asked, joined again in tool order.
    std::vector<zoutpath*> runs;
    while (list != nullptr) {
        zoutpath* run = list;
        zoutpath* last = run;
        while (last->next != nullptr && last->next->tool == run->tool)
            last = last->next;
        list = last->next;
        last->next = nullptr;
        if (kind >= 0 && run->tool_value1 != 0)
            path_sequence(kind != PATHS_DIE, nullptr, &run);
        if (run != nullptr)
            runs.push_back(run);
    }

    if (kind != PATHS_GROUPS) {
        zoutpath* all = nullptr;
        zoutpath** tail = &all;
        for (zoutpath* run : runs) {
            *tail = run;
            while (*tail != nullptr)
                tail = &(*tail)->next;
        }
        sections_make(&all, parent, kind);
        return;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const int tool = runs[i]->tool;
        char name[16];
        std::snprintf(name, sizeof name, "GROUP%d", tool);
        zitemtree* group = section_node_new(name);
        const int line = tool <= 0 ? 50 : static_cast<int16_t>(tool * 100);
        section_name_insert(group, name, line, parent);
        if (!sections_make(&runs[i], group, kind)) {
            for (size_t j = i + 1; j < runs.size(); ++j)
                outpathlist_free(&runs[j]);
            return;
        }
    }
}
