// Cut loops of the sample table. Each classified loop is offset twice to find
// the zones where the knife must turn sharply; the runs between them become
// corner records that reorder the loop so the knife cuts into corners and
// slots. Open chains are joined, closed for the same pass, merged into the
// loops they touch, and every path is put into cutting order.

#include "kernel/output/sample_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/doubles.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/output_paths.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/fillet.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/output/path_sections.h"
#include "kernel/output/sample_tools.h"
#include "kernel/tooling/strip_regions.h"
#include "kernel/tooling/waste_region.h"

namespace {

constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
constexpr int16_t CORNER_ZONE = 80;
constexpr int LOOP_LIMIT = 30000;
constexpr int PATHS_LIMIT = 29900;
constexpr float START_CLEAR = 20.0f;
constexpr float JUNCTION_REACH = 20.0f;
constexpr int ORDER_LIMIT = 2000;

using items = std::vector<zitem*>;

zcoord_tag sp(const zitem* it) { return item_start_point_val(it); }
zcoord_tag ep(const zitem* it) { return item_end_point_val(it); }
zcoord_tag sdir(const zitem* it)
{
    zcoord_tag d{};
    item_dir_at_param(it, 0.0f, &d);
    return d;
}
zcoord_tag edir(const zitem* it)
{
    zcoord_tag d{};
    item_dir_at_param(it, 1.0f, &d);
    return d;
}
float dot(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.x + a.y * b.y; }
float cross(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.y - a.y * b.x; }
float dist(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }
bool same(const zcoord_tag& a, const zcoord_tag& b) { return point_same(&a, &b); }
bool is_curve(const zitem* it) { return it->kind == TLINE || it->kind == TBEZIER; }
bool is_arc(const zitem* it) { return it->kind == TLINE && item_as_line(it)->seg.radius >= 0.0f; }
float len(const zitem* it) { return item_length(it); }

void free_all(items* v)
{
    for (zitem*& it : *v)
        item_free(&it);
    v->clear();
}
items copy_vec(const items& v)
{
    items out;
    for (const zitem* it : v) {
        zitem* c = item_copy(it);
        c->link = nullptr;
        out.push_back(c);
    }
    return out;
}
float vec_length(const items& v)
{
    float s = 0.0f;
    for (const zitem* it : v)
        s += len(it);
    return s;
}

// The item copies of a section (all levels), line items only.
items section_copies(zitemtree* node)
{
    zitem* list = nullptr;
    section_item_list(node, &list);
    items out;
    for (zitem* t = list; t != nullptr;) {
        zitem* next = t->link;
        if (is_curve(t)) {
            zitem* c = item_copy(t);
            c->link = nullptr;
            out.push_back(c);
        }
        t = next;
    }
    return out;
}


// The named sections directly below the node, in line order.
std::vector<zitemtree*> subsections(zitemtree* node)
{
    std::vector<zitemtree*> out;
    auto walk = [&](auto&& self, zitemtree* t, bool top) -> void {
        if (t == nullptr || t->kind == TREE_LEAF)
            return;
        if (!top && t->header != nullptr) {
            out.push_back(t);
            return;
        }
        self(self, t->left, false);
        self(self, t->right, false);
    };
    walk(walk, node, true);
    return out;
}

bool name_is(const zitemtree* t, const char* name)
{
    if (t == nullptr || t->header == nullptr)
        return false;
    const size_t n = std::strlen(name);
    const char* s = t->header->name;
    return std::strncmp(s, name, n) == 0 && (n >= SECTION_NAME_LEN || s[n] == ' ' || s[n] == '\0');
}
bool name_begins(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

zitemtree* child_named(zitemtree* node, const char* name)
{
    for (zitemtree* t : subsections(node))
        if (name_is(t, name))
            return t;
    return nullptr;
}

void section_remove(zitemtree* node)
{
    if (node == nullptr)
        return;
    itemtree_unlink(node);
    itemtree_free(&node);
}

float unit_of(const zdoc_tag* doc) { return doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f; }

// Straight distance from p to the segment a-b.
float seg_dist(const zcoord_tag& p, const zcoord_tag& a, const zcoord_tag& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float l2 = dx * dx + dy * dy;
    float t = l2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// ---- Corner records

struct corner {
    items first, second, middle;
    zcoord_tag start{}, end{};
    float position = 0.0f;
    float gap = 0.0f;
    int status = 0;   // -1 dropped
    bool smooth = false;
    int slot = 0;
};

void corner_free(corner* c)
{
    free_all(&c->first);
    free_all(&c->second);
    free_all(&c->middle);
}

// Two items continue each other as one line or one arc.
zitem* items_joined(const zitem* a, const zitem* b)
{
    if (a->kind != TLINE || b->kind != TLINE || !same(ep(a), sp(b)))
        return nullptr;
    const zgeomline_tag& sa = item_as_line(a)->seg;
    const zgeomline_tag& sb = item_as_line(b)->seg;
    if ((sa.radius < 0.0f) != (sb.radius < 0.0f))
        return nullptr;
    if (sa.radius < 0.0f) {
        if (std::fabs(cross(edir(a), sdir(b))) > geom_tol || dot(edir(a), sdir(b)) <= 0.0f)
            return nullptr;
        zitem* j = item_copy(a);
        j->link = nullptr;
        seg_set_line(&item_as_line(j)->seg, &sa.start, &sb.end);
        return j;
    }
    if (!same(sa.centre, sb.centre) || std::fabs(sa.radius - sb.radius) > geom_tol || sa.sweep * sb.sweep <= 0.0f)
        return nullptr;
    zitem* j = item_copy(a);
    j->link = nullptr;
    zgeomline_tag& s = item_as_line(j)->seg;
    s.end = sb.end;
    s.sweep = sa.sweep + sb.sweep;
    s.length = std::fabs(s.sweep) * s.radius;
    return j;
}

// The end item of a run and the corner-zone item beside it as one item of
// the run's code without bridges when they continue each other, else a
// plain copy of the end item.
zitem* corner_pair_copy(const zitem* run_item, const zitem* zone_item, bool zone_before)
{
    zitem* j = zone_before ? items_joined(zone_item, run_item) : items_joined(run_item, zone_item);
    if (j == nullptr) {
        j = item_copy(run_item);
        j->link = nullptr;
    }
    j->type = run_item->type;
    if (j->kind == TLINE)
        bridge_pattern_intern(nullptr, j);
    return j;
}

bool growth_stops(const zitem* it, float tear)
{
    return len(it) < geom_tol || (is_arc(it) && item_as_line(it)->seg.radius <= tear);
}

// When the middle part is long against the side parts, its longest item
// (longer than 0.7 times the shorter side) replaces the shorter side.
void corner_middle_cut(corner* c)
{
    const float l1 = vec_length(c->first), l2 = vec_length(c->second), lm = vec_length(c->middle);
    if (!(lm > 0.7f * l1 || lm > 0.7f * l2) || c->middle.empty())
        return;
    const float shorter = std::min(l1, l2);
    int best = -1;
    for (size_t i = 0; i < c->middle.size(); ++i)
        if (len(c->middle[i]) > 0.7f * shorter && (best < 0 || len(c->middle[i]) > len(c->middle[static_cast<size_t>(best)])))
            best = static_cast<int>(i);
    if (best < 0)
        return;
    const size_t b = static_cast<size_t>(best);
    if (l1 >= l2) {
        free_all(&c->second);
        c->second.push_back(c->middle[b]);
        for (size_t i = b + 1; i < c->middle.size(); ++i)
            item_free(&c->middle[i]);
        c->middle.resize(b);
    } else {
        free_all(&c->first);
        c->first.push_back(c->middle[b]);
        for (size_t i = 0; i < b; ++i)
            item_free(&c->middle[i]);
        c->middle.erase(c->middle.begin(), c->middle.begin() + static_cast<long>(b) + 1);
    }
}

float point_to_items(const zcoord_tag& p, const items& v)
{
    float best = std::numeric_limits<float>::max();
    for (const zitem* it : v)
        best = std::min(best, item_abs_dist(&p, it));
    return best;
}

// Drop, gap, smoothness, slot mode and place along the loop of a record.
void corner_record_eval(const zsampleoptparams* o, const items& loop, corner* c)
{
    auto coded = [](const items& v) {
        return std::all_of(v.begin(), v.end(), [](const zitem* it) { return it->type != 0; });
    };
    if (c->first.empty() || c->second.empty() || !coded(c->first) || !coded(c->second) || !coded(c->middle)) {
        c->status = -1;
        return;
    }
    const float tjcos = static_cast<float>(o->tjunction_cosine);
    if (c->middle.empty()) {
        c->gap = point_to_items(ep(c->first.back()), c->second);
        c->smooth = dot(edir(c->first.back()), sdir(c->second.front())) >= tjcos;
    } else {
        c->gap = std::min(point_to_items(sp(c->middle.front()), c->second),
                          point_to_items(ep(c->middle.back()), c->first));
        c->smooth = dot(edir(c->first.back()), sdir(c->middle.front())) >= tjcos &&
                    dot(edir(c->middle.back()), sdir(c->second.front())) >= tjcos;
    }
    c->slot = o->round_slot_cut;
    if (o->round_slot_cut != 0 && !c->smooth && static_cast<float>(o->slot_width_limit) > c->gap)
        c->slot = 1;
    if (c->slot == 0) {
        c->status = -1;
        return;
    }
    c->start = c->middle.empty() ? sp(c->second.front()) : sp(c->middle.front());
    c->end = ep(c->second.back());
    float along = 0.0f;
    c->position = 0.0f;
    for (const zitem* it : loop) {
        if (same(sp(it), c->start)) {
            c->position = along;
            break;
        }
        along += len(it);
    }
}

// A record from the run of ordinary items between two corner-zone items.
corner corner_from_run(const zsampleoptparams* o, const items& run, const zitem* before, const zitem* after)
{
    corner c;
    const float tear = static_cast<float>(o->tear_distance);
    const float tjcos = static_cast<float>(o->tjunction_cosine);
    items copy = copy_vec(run);
    for (zitem* it : copy)
        if (it->kind == TLINE)
            bridge_pattern_intern(nullptr, it);
    if (before != nullptr) {
        zitem* j = corner_pair_copy(copy.front(), before, true);
        item_free(&copy.front());
        copy.front() = j;
    }
    if (after != nullptr) {
        zitem* j = corner_pair_copy(copy.back(), after, false);
        item_free(&copy.back());
        copy.back() = j;
    }
    if (copy.size() < 2) {
        c.first = copy;
        return c;
    }
    size_t a = 1;
    while (a < copy.size() - 1 && !growth_stops(copy[a], tear) && dot(edir(copy[a - 1]), sdir(copy[a])) >= tjcos)
        ++a;
    size_t b = copy.size() - 1;   // the second part starts at b
    while (b > a && !growth_stops(copy[b - 1], tear) && dot(edir(copy[b - 1]), sdir(copy[b])) >= tjcos)
        --b;
    c.first.assign(copy.begin(), copy.begin() + static_cast<long>(a));
    c.middle.assign(copy.begin() + static_cast<long>(a), copy.begin() + static_cast<long>(b));
    c.second.assign(copy.begin() + static_cast<long>(b), copy.end());
    corner_middle_cut(&c);
    return c;
}

// The records of one pass from the loop clipped against its doubly offset
// outline (corner-zone items carry the temporary code).
void corner_records_from_clip(const zsampleoptparams* o, int pass, const items& loop, zitem* clipped,
                              std::vector<corner>* out)
{
    items v = itemlist_unlink_to_vector(clipped);
    if (v.empty())
        return;
    // Start at the longest item, then at the first corner-zone item.
    size_t longest = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (len(v[i]) > len(v[longest]))
            longest = i;
    std::rotate(v.begin(), v.begin() + static_cast<long>(longest), v.end());
    const auto zone = std::find_if(v.begin(), v.end(), [](const zitem* it) { return it->type == CORNER_ZONE; });
    if (zone == v.end()) {
        free_all(&v);
        return;
    }
    std::rotate(v.begin(), zone, v.end());
    size_t i = 0;
    while (i < v.size()) {
        if (v[i]->type == CORNER_ZONE) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < v.size() && v[j]->type != CORNER_ZONE)
            ++j;
        const zitem* before = v[i - 1];
        const zitem* after = v[j % v.size()];
        items run(v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(j));
        // Corner-zone items take the code of the run they border.
        corner c = corner_from_run(o, run, before, after);
        c.status = pass;
        corner_record_eval(o, loop, &c);
        out->push_back(std::move(c));
        i = j;
    }
    free_all(&v);
}

// Without offsets: long items joined at sharp joints bound runs of corner
// items that become records.
void corner_records_by_marks(const zsampleoptparams* o, const items& loop, std::vector<corner>* out)
{
    const float tear = static_cast<float>(o->tear_distance);
    const float tjcos = static_cast<float>(o->tjunction_cosine);
    const size_t n = loop.size();
    if (n < 3)
        return;
    std::vector<int> mark(n);
    for (size_t i = 0; i < n; ++i)
        mark[i] = len(loop[i]) > tear && !growth_stops(loop[i], tear) ? 1 : 3;
    const auto first_long = std::find(mark.begin(), mark.end(), 1);
    if (first_long == mark.end())
        return;
    const size_t s0 = static_cast<size_t>(first_long - mark.begin());
    size_t k = 0;
    while (k < n) {
        const size_t i = (s0 + k) % n;
        if (mark[i] == 1) {
            ++k;
            continue;
        }
        size_t e = k;
        while (e < n && mark[(s0 + e) % n] == 3)
            ++e;
        // Items k..e-1 are corner items between the long items k-1 and e.
        corner c;
        const zitem* prev = loop[(s0 + k - 1) % n];
        const zitem* next = loop[(s0 + e) % n];
        c.first.push_back(item_copy(prev));
        for (size_t m = k; m < e; ++m)
            c.middle.push_back(item_copy(loop[(s0 + m) % n]));
        // The second part: the long items after the run up to the first sharp
        // joint past twice the tear distance.
        float acc = 0.0f;
        for (size_t m = e; m < e + n; ++m) {
            const zitem* it = loop[(s0 + m) % n];
            if (mark[(s0 + m) % n] != 1)
                break;
            if (m > e && acc > 2.0f * tear && dot(edir(loop[(s0 + m - 1) % n]), sdir(it)) < tjcos)
                break;
            c.second.push_back(item_copy(it));
            acc += len(it);
        }
        (void)next;
        for (zitem* it : c.first)
            it->link = nullptr;
        for (zitem* it : c.middle)
            it->link = nullptr;
        for (zitem* it : c.second)
            it->link = nullptr;
        c.status = 3;
        corner_record_eval(o, loop, &c);
        out->push_back(std::move(c));
        k = e;
    }
}

// The replacement holds the same items as the run (by end points, either way).
bool runs_same_items(const items& run, const items& repl)
{
    if (run.size() != repl.size())
        return false;
    std::vector<bool> used(run.size(), false);
    for (const zitem* r : repl) {
        bool found = false;
        for (size_t i = 0; i < run.size() && !found; ++i) {
            if (used[i])
                continue;
            const bool fwd = same(sp(r), sp(run[i])) && same(ep(r), ep(run[i]));
            const bool back = same(sp(r), ep(run[i])) && same(ep(r), sp(run[i]));
            if (fwd || back) {
                used[i] = true;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

void corner_records_apply(items* loop, std::vector<corner>* recs)
{
    const size_t n = loop->size();
    auto starts_at = [&](const zcoord_tag& p) -> int {
        for (size_t i = 0; i < loop->size(); ++i)
            if (same(sp((*loop)[i]), p))
                return static_cast<int>(i);
        return -1;
    };
    auto ends_at = [&](const zcoord_tag& p, size_t from) -> int {
        for (size_t i = from; i < loop->size(); ++i)
            if (same(ep((*loop)[i]), p))
                return static_cast<int>(i);
        return -1;
    };
    for (size_t turn = 0; turn + 1 < n; ++turn) {
        bool clear = true;
        for (const corner& c : *recs)
            if (starts_at(c.start) == 0 || ends_at(c.end, 0) == 0)
                clear = false;
        if (clear)
            break;
        std::rotate(loop->begin(), loop->end() - 1, loop->end());
    }
    for (corner& c : *recs) {
        const int i = starts_at(c.start);
        if (i < 0)
            continue;
        const int j = ends_at(c.end, static_cast<size_t>(i));
        if (j < 0)
            continue;
        items run(loop->begin() + i, loop->begin() + j + 1);
        if (!std::all_of(run.begin(), run.end(), [](const zitem* it) { return it->type != 0; }))
            continue;
        items repl;
        items second = copy_vec(c.second);
        items middle = copy_vec(c.middle);
        if (c.slot == 1) {
            zitem* s = itemlist_from_vector(second);
            chain_reverse(&s);
            second = itemlist_unlink_to_vector(s);
            repl = middle;
            repl.insert(repl.end(), second.begin(), second.end());
        } else {
            repl = second;
            repl.insert(repl.end(), middle.begin(), middle.end());
        }
        if (!runs_same_items(run, repl)) {
            free_all(&repl);
            continue;
        }
        // The loop's own items keep their bridges: each replacement item takes
        // the run item it stands for, turned where it runs the other way.
        items out;
        std::vector<bool> used(run.size(), false);
        for (zitem* r : repl) {
            for (size_t m = 0; m < run.size(); ++m) {
                if (used[m])
                    continue;
                if (same(sp(r), sp(run[m])) && same(ep(r), ep(run[m]))) {
                    used[m] = true;
                    out.push_back(run[m]);
                    break;
                }
                if (same(sp(r), ep(run[m])) && same(ep(r), sp(run[m]))) {
                    used[m] = true;
                    item_reverse(run[m]);
                    out.push_back(run[m]);
                    break;
                }
            }
        }
        free_all(&repl);
        std::copy(out.begin(), out.end(), loop->begin() + i);
    }
}

// The bridge spans of the loop's items, at positions along the loop.
struct bridge_at {
    size_t item;
    float pos, width, along;
};

std::vector<bridge_at> loop_bridges(const items& loop)
{
    std::vector<bridge_at> out;
    float along = 0.0f;
    for (size_t i = 0; i < loop.size(); ++i) {
        const zitem* it = loop[i];
        if (it->kind == TLINE && item_as_line(it)->bridges != nullptr) {
            static zbridgework work;
            bridge_work_explicit(it, &work);
            for (int k = 0; k < work.count; ++k) {
                const float w = work.per_width != 0 || work.widths[k] > 0.0f ? work.widths[k] : work.width;
                out.push_back({i, work.pos[k], w, along + work.pos[k]});
            }
        }
        along += len(it);
    }
    return out;
}

// Starts the loop at the far side of its bridge farthest (above 20) from
// every record.
void loop_start_choose(items* loop, const std::vector<corner>& recs)
{
    const float total = vec_length(*loop);
    const std::vector<bridge_at> bridges = loop_bridges(*loop);
    int best = -1;
    float best_d = START_CLEAR;
    for (size_t b = 0; b < bridges.size(); ++b) {
        const bridge_at& br = bridges[b];
        const float L = len((*loop)[br.item]);
        const float half = br.width / 2.0f + geom_tol;
        if (br.pos - half <= 0.0f || br.pos + half >= L)
            continue;   // lies at an end of its item (either end): no split there
        float d = std::numeric_limits<float>::max();
        for (const corner& c : recs) {
            const float a = std::fabs(br.along - c.position);
            d = std::min(d, std::min(a, total - a));
        }
        if (d > best_d) {
            best_d = d;
            best = static_cast<int>(b);
        }
    }
    if (best < 0)
        return;
    const bridge_at& br = bridges[static_cast<size_t>(best)];
    zitem* it = (*loop)[br.item];
    const float cut = br.pos + br.width / 2.0f;
    zcoord_tag p{};
    chain_point_at(it, cut, &p);
    static zbridgework work;
    bridge_work_explicit(it, &work);
    zcoord_tag a = sp(it), b = ep(it);
    zitem* head = line_piece_between(item_as_line(it), &a, &p);
    zitem* tail = line_piece_between(item_as_line(it), &p, &b);
    if (head == nullptr || tail == nullptr) {
        item_free(&head);
        item_free(&tail);
        return;
    }
    head->type = tail->type = it->type;
    head->pointage = tail->pointage = it->pointage;
    bridge_pattern_carry_to_piece(it, &work, head);
    bridge_pattern_carry_to_piece(it, &work, tail);
    item_free(&(*loop)[br.item]);
    items out;
    out.push_back(tail);
    out.insert(out.end(), loop->begin() + static_cast<long>(br.item) + 1, loop->end());
    out.insert(out.end(), loop->begin(), loop->begin() + static_cast<long>(br.item));
    out.push_back(head);
    *loop = out;
}

// The closed chain cut at its point of the given side of the region.
zitem* clipped_copy(const items& loop, zitem* region, int side)
{
    zitem* chain = itemlist_from_vector(copy_vec(loop));
    items_clip_by_region(region, nullptr, static_cast<uint8_t>(side), 1, CORNER_ZONE, &chain);
    msgcode_clear();
    return chain;
}

}  // namespace

void corners_round(const zsampleoptparams* o, zitem** loop)
{
    const float r = o->round_values[0];
    const float min_len = std::max(o->round_values[1], 0.1f);
    items v = itemlist_unlink_to_vector(*loop);
    const float c85 = std::cos(85.0f * geom_pi / 180.0f), c5 = std::cos(5.0f * geom_pi / 180.0f);
    items out;
    const size_t n = v.size();
    std::vector<zitem*> fillets(n, nullptr);
    for (size_t i = 0; n > 1 && i < n; ++i) {
        zitem* a = v[i];
        zitem* b = v[(i + 1) % n];
        if (a == b || a->kind != TLINE || b->kind != TLINE || a->type <= 0 || b->type <= 0)
            continue;
        if (len(a) < min_len || len(b) < min_len || !same(ep(a), sp(b)))
            continue;
        const float d = dot(edir(a), sdir(b));
        if (!(d > -c85 && d < c5))
            continue;
        // Bridges near the joint keep it sharp.
        bool near = false;
        static zbridgework wa, wb;
        bridge_work_explicit(a, &wa);
        bridge_work_explicit(b, &wb);
        if (wa.count > 0) {
            const int k = wa.count - 1;
            const float w = wa.per_width != 0 || wa.widths[k] > 0.0f ? wa.widths[k] : wa.width;
            near = near || len(a) - wa.pos[k] < w / 2.0f + 2.0f * r;
        }
        if (wb.count > 0) {
            const float w = wb.per_width != 0 || wb.widths[0] > 0.0f ? wb.widths[0] : wb.width;
            near = near || wb.pos[0] < w / 2.0f + 2.0f * r;
        }
        if (near)
            continue;
        zgeomline_tag sa = item_as_line(a)->seg, sb = item_as_line(b)->seg, f{};
        if (seg_fillet(&sa, &sb, r, &f) == 0)
            continue;
        zitem* fil = item_copy(a);
        fil->link = nullptr;
        bridge_pattern_intern(nullptr, fil);
        item_as_line(fil)->seg = f;
        const zcoord_tag fs = f.start;
        if (!same(fs, sa.end)) {
            item_free(&fil);
            continue;
        }
        // The neighbours end and start at the fillet's tangent points.
        item_trim_at_point(1, &f.start, a);
        item_trim_at_point(0, &f.end, b);
        fillets[i] = fil;
    }
    for (size_t i = 0; i < n; ++i) {
        out.push_back(v[i]);
        if (fillets[i] != nullptr)
            out.push_back(fillets[i]);
    }
    msgcode_clear();
    *loop = itemlist_from_vector(out);
}

void corners_split(zitem** loop)
{
    items v = itemlist_unlink_to_vector(*loop);
    const size_t n = v.size();
    if (n < 2) {
        *loop = itemlist_from_vector(v);
        return;
    }
    const float s30 = 0.5f, c160 = std::cos(160.0f * geom_pi / 180.0f);
    auto split_corner = [&](const zitem* a, const zitem* b) {
        if (!same(ep(a), sp(b)))
            return false;
        const zcoord_tag da = edir(a), db = sdir(b);
        return cross(da, db) < -s30 && dot(da, db) > c160;
    };
    std::vector<bool> at_end(n), at_start(n);
    for (size_t i = 0; i < n; ++i) {
        at_end[i] = split_corner(v[i], v[(i + 1) % n]);
        at_start[(i + 1) % n] = at_end[i];
    }
    items out;
    for (size_t i = 0; i < n; ++i) {
        zitem* it = v[i];
        if (!at_end[i] || it->kind != TLINE) {
            out.push_back(it);
            continue;
        }
        if (at_start[i]) {
            zcoord_tag m{};
            chain_point_at(it, len(it) / 2.0f, &m);
            item_split_at(it, &m);
            zitem* second = it->link;
            it->link = nullptr;
            second->link = nullptr;
            item_reverse(second);
            out.push_back(it);
            out.push_back(second);
        } else {
            item_reverse(it);
            out.push_back(it);
        }
    }
    *loop = itemlist_from_vector(out);
}

void loop_corners_process(zdoc_tag* doc, const zsampleoptparams* o, int kind, zitemtree* loop_node)
{
    if (o == nullptr || loop_node == nullptr)
        return;
    const float w = static_cast<float>(o->tear_distance) / 2.0f;
    const float s = std::sin(static_cast<float>(o->tear_angle) * geom_pi / 360.0f);
    if (!(w > 0.0f) || s <= 0.001f || w / s <= w + geom_tol)
        return;
    items loop = section_copies(loop_node);
    if (loop.size() < 2) {
        free_all(&loop);
        return;
    }
    {
        zitem* l = itemlist_from_vector(loop);
        itemlist_beziers_to_arcs_ex(doc, false, &l);
        msgcode_clear();
        loop = itemlist_unlink_to_vector(l);
    }
    std::vector<corner> recs;
    bool passed = false;
    for (int pass = 1; pass <= 2; ++pass) {
        zitem* region = itemlist_from_vector(copy_vec(loop));
        const float d1 = pass == 1 ? w : -w, d2 = pass == 1 ? -w / s : w / s;
        chain_offset_closed(d1, OFFSET_CORNER_ARC, &region);
        if (region != nullptr)
            chain_offset_closed(d2, OFFSET_CORNER_ARC, &region);
        msgcode_clear();
        if (region == nullptr)
            break;
        passed = true;
        const int side = (pass == 1) == (kind != LOOP_KIND_INNER) ? 0 : 1;
        zitem* clipped = clipped_copy(loop, region, side);
        itemlist_free(&region);
        corner_records_from_clip(o, pass, loop, clipped, &recs);
    }
    if (!passed)
        corner_records_by_marks(o, loop, &recs);
    if (!recs.empty()) {
        std::vector<corner> kept;
        for (corner& c : recs) {
            if (c.status < 0)
                corner_free(&c);
            else
                kept.push_back(std::move(c));
        }
        if (kind != LOOP_KIND_OPEN)
            loop_start_choose(&loop, kept);
        std::stable_sort(kept.begin(), kept.end(),
                         [](const corner& a, const corner& b) { return a.position < b.position; });
        corner_records_apply(&loop, &kept);
        for (corner& c : kept)
            corner_free(&c);
        if (kind == LOOP_KIND_OPEN) {
            items rest;
            for (zitem* it : loop) {
                if (it->type == 0)
                    item_free(&it);
                else
                    rest.push_back(it);
            }
            loop = rest;
        }
    }
    zitem* out = itemlist_from_vector(loop);
    if (o->auto_round_corners != 0 && o->round_values[0] > geom_tol)
        corners_round(o, &out);
    else if (o->overcut_split_corners != 0 && kind != LOOP_KIND_OPEN)
        corners_split(&out);
    section_refill(doc, loop_node, out, LOOP_LIMIT);
    msgcode_clear();
}

// ---- Open chains

namespace {

// The items of every chain section of NONLOOPS.
std::vector<zitemtree*> chain_sections(zitemtree* cuts, const char* group)
{
    std::vector<zitemtree*> out;
    for (zitemtree* g : subsections(cuts))
        if (name_is(g, group))
            for (zitemtree* t : subsections(g))
                out.push_back(t);
    return out;
}

// Writes the chains as sections named prefix%d under the parent (cleared
// first), from line 100 with a step for their count.
void chains_write(zdoc_tag* doc, zitemtree* parent, const std::vector<items>& chains, const char* prefix)
{
    itemtree_clear(parent);
    extent_init(&parent->extent);
    parent->noextent = 0;
    int16_t step = 0;
    line_step_choose(0, PATHS_LIMIT, static_cast<int>(chains.size()), 0, &step);
    msgcode_clear();
    if (step <= 0)
        step = 1;
    int line = 100 - step;
    int number = 0;
    for (const items& c : chains) {
        if (c.empty())
            continue;
        line += step;
        zitem* list = itemlist_from_vector(c);
        itemlist_flat_arcs_to_lines(list);
        zitemtree* node = section_build_from_1(doc, list);
        if (node == nullptr)
            continue;
        char name[16];
        std::snprintf(name, sizeof name, "%s%d", prefix, ++number);
        section_name_insert(node, name, std::min(line, PATHS_LIMIT), parent);
    }
    msgcode_clear();
}

void chain_reverse_vec(items* v)
{
    zitem* l = itemlist_from_vector(*v);
    chain_reverse(&l);
    *v = itemlist_unlink_to_vector(l);
}

// The ends of the open chains by grid cell: position 2k is the start of
// chain k, 2k + 1 its end. Cells are wider than the point tolerance (or the
// reach given), so the ends that coincide with a point (or lie within the
// reach of it) lie in the 3 x 3 cells around it.
struct end_grid {
    float cell = 0.5f;
    std::unordered_map<int64_t, std::vector<size_t>> cells;

    end_grid() = default;
    explicit end_grid(float c) : cell(c) {}
    static int64_t key(int64_t i, int64_t j) { return i * 4194304 + j; }
    int64_t coord(float v) const
    {
        const double q = std::floor(static_cast<double>(v) / cell);
        return q > -1e6 && q < 1e6 ? static_cast<int64_t>(q) : (q > 0.0 ? 1000000 : -1000000);
    }
    void put(size_t pos, const zcoord_tag& p) { cells[key(coord(p.x), coord(p.y))].push_back(pos); }
    void take(size_t pos, const zcoord_tag& p)
    {
        auto f = cells.find(key(coord(p.x), coord(p.y)));
        if (f == cells.end())
            return;
        std::vector<size_t>& v = f->second;
        v.erase(std::remove(v.begin(), v.end(), pos), v.end());
    }
    // Every position whose point the caller's test accepts, ascending.
    template <typename Test>
    void near(const zcoord_tag& p, Test test, std::vector<size_t>* out) const
    {
        out->clear();
        const int64_t ci = coord(p.x), cj = coord(p.y);
        for (int64_t i = ci - 1; i <= ci + 1; ++i)
            for (int64_t j = cj - 1; j <= cj + 1; ++j) {
                auto f = cells.find(key(i, j));
                if (f == cells.end())
                    continue;
                for (size_t pos : f->second)
                    if (test(pos))
                        out->push_back(pos);
            }
        std::sort(out->begin(), out->end());
    }
};

}  // namespace

void nonloop_junctions_join(zdoc_tag* doc, zitemtree* cuts)
{
    zitemtree* nonloops = child_named(cuts, "NONLOOPS");
    if (nonloops == nullptr)
        return;
    std::vector<items> chains;
    for (zitemtree* t : subsections(nonloops))
        chains.push_back(section_copies(t));
    // Nodes: chain ends that meet. The ends are taken in chain order, start
    // before end, and the first at which more than two ends meet is joined,
    // as a walk from the first chain after every join would find it: only
    // the ends at the old ends of the two joined chains can have changed,
    // so only those are looked at again.
    std::vector<float> length(chains.size());
    for (size_t k = 0; k < chains.size(); ++k)
        length[k] = vec_length(chains[k]);
    auto point_of = [&](size_t pos) {
        const items& c = chains[pos / 2];
        return pos % 2 == 0 ? sp(c.front()) : ep(c.back());
    };
    end_grid grid;
    std::set<size_t> todo;
    for (size_t k = 0; k < chains.size(); ++k) {
        if (chains[k].empty())
            continue;
        for (size_t pos : {2 * k, 2 * k + 1}) {
            grid.put(pos, point_of(pos));
            todo.insert(pos);
        }
    }
    std::vector<size_t> at;
    while (!todo.empty()) {
        const size_t pos = *todo.begin();
        todo.erase(todo.begin());
        if (chains[pos / 2].empty())
            continue;
        const zcoord_tag p = point_of(pos);
        grid.near(p, [&](size_t q) { return same(point_of(q), p); }, &at);
        if (at.size() <= 2)
            continue;
        std::stable_sort(at.begin(), at.end(), [&](size_t a, size_t b) { return length[a / 2] > length[b / 2]; });
        const size_t a = at[0] / 2, b = at[1] / 2;
        if (a == b)
            continue;
        // The old ends of both chains: every position that met one of them
        // is looked at again.
        const zcoord_tag old[4] = {point_of(2 * a), point_of(2 * a + 1), point_of(2 * b), point_of(2 * b + 1)};
        for (size_t q : {2 * a, 2 * a + 1, 2 * b, 2 * b + 1})
            grid.take(q, point_of(q));
        items& ca = chains[a];
        items& cb = chains[b];
        // A runs into the node, B out of it.
        if (at[0] % 2 == 0)
            chain_reverse_vec(&ca);
        if (at[1] % 2 == 1)
            chain_reverse_vec(&cb);
        ca.insert(ca.end(), cb.begin(), cb.end());
        cb.clear();
        length[a] = vec_length(ca);
        length[b] = 0.0f;
        grid.put(2 * a, point_of(2 * a));
        grid.put(2 * a + 1, point_of(2 * a + 1));
        todo.insert(2 * a);
        todo.insert(2 * a + 1);
        for (const zcoord_tag& o : old) {
            grid.near(o, [&](size_t q) { return same(point_of(q), o); }, &at);
            todo.insert(at.begin(), at.end());
        }
    }
    chains.erase(std::remove_if(chains.begin(), chains.end(), [](const items& v) { return v.empty(); }),
                 chains.end());
    chains_write(doc, nonloops, chains, "N");
}

namespace {

// The line from p to q is clear of the chain: it meets the chain only at its
// ends and passes no other item end closely.
bool path_clear(const items& chain, const zcoord_tag& p, const zcoord_tag& q, float tear)
{
    zgeomline_tag g{};
    seg_set_line(&g, &p, &q);
    for (const zitem* it : chain) {
        if (it->kind != TLINE)
            continue;
        int16_t count = 0;
        zcoord_tag a{}, b{};
        seg_intersect(&g, &item_as_line(it)->seg, &count, &a, &b);
        msgcode_clear();
        if ((count >= 1 && !same(a, p) && !same(a, q)) || (count >= 2 && !same(b, p) && !same(b, q)))
            return false;
        for (const zcoord_tag& e : {sp(it), ep(it)}) {
            if (same(e, p) || same(e, q))
                continue;
            const float r = std::min(1.1f * tear, 0.7f * std::min(dist(e, p), dist(e, q)));
            if (seg_dist(e, p, q) < std::max(geom_tol, r))
                return false;
        }
    }
    return true;
}

// Perimeter parameter (counter-clockwise from the bottom-left corner).
float border_param(const zsize_tag& b, const zcoord_tag& p)
{
    const float w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    if (std::fabs(p.y - b.ymin) <= geom_tol)
        return p.x - b.xmin;
    if (std::fabs(p.x - b.xmax) <= geom_tol)
        return w + (p.y - b.ymin);
    if (std::fabs(p.y - b.ymax) <= geom_tol)
        return w + h + (b.xmax - p.x);
    return 2.0f * w + h + (b.ymax - p.y);
}

// The border point of a chain end: a straight clear line to the box's edge,
// else to a corner; false when there is none.
bool free_direction_find(const items& chain, const zsize_tag& box, const zcoord_tag& e, float tear,
                         zcoord_tag* out)
{
    const zcoord_tag straight[4] = {{e.x, box.ymin}, {box.xmax, e.y}, {e.x, box.ymax}, {box.xmin, e.y}};
    const zcoord_tag corners[4] = {{box.xmax, box.ymin}, {box.xmax, box.ymax}, {box.xmin, box.ymax},
                                   {box.xmin, box.ymin}};
    for (const zcoord_tag* set : {straight, corners}) {
        float best = std::numeric_limits<float>::max();
        for (int i = 0; i < 4; ++i) {
            const float d = dist(e, set[i]);
            if (d < best && path_clear(chain, e, set[i], tear)) {
                best = d;
                *out = set[i];
            }
        }
        if (best < std::numeric_limits<float>::max())
            return true;
    }
    return false;
}

// The closing path from a (on the chain's end) round the border to b (its
// start), the shorter way; code 0 lines.
items box_path_between(const zsize_tag& box, const zcoord_tag& end, const zcoord_tag& pa, const zcoord_tag& pb,
                       const zcoord_tag& start)
{
    const float w = box.xmax - box.xmin, h = box.ymax - box.ymin, per = 2.0f * (w + h);
    const zcoord_tag c[4] = {{box.xmax, box.ymin}, {box.xmax, box.ymax}, {box.xmin, box.ymax}, {box.xmin, box.ymin}};
    const float cp[4] = {w, w + h, 2 * w + h, per};
    const float ta = border_param(box, pa), tb = border_param(box, pb);
    auto path = [&](bool ccw) {
        std::vector<zcoord_tag> pts{end, pa};
        if (ccw) {
            float t = ta;
            for (int guard = 0; guard < 5; ++guard) {
                float next = per * 4, best_t = 0;
                int bi = -1;
                for (int i = 0; i < 4; ++i) {
                    float ct = cp[i];
                    while (ct <= t + geom_tol)
                        ct += per;
                    if (ct < next) {
                        next = ct;
                        bi = i;
                        best_t = ct;
                    }
                }
                float target = tb;
                while (target <= t + geom_tol)
                    target += per;
                if (target <= best_t + geom_tol || bi < 0)
                    break;
                pts.push_back(c[bi]);
                t = best_t;
            }
        } else {
            float t = ta + per;
            for (int guard = 0; guard < 5; ++guard) {
                float prev = -per * 4, best_t = 0;
                int bi = -1;
                for (int i = 0; i < 4; ++i) {
                    float ct = cp[i] + per;
                    while (ct >= t - geom_tol)
                        ct -= per;
                    if (ct > prev) {
                        prev = ct;
                        bi = i;
                        best_t = ct;
                    }
                }
                float target = tb + per;
                while (target >= t - geom_tol)
                    target -= per;
                if (target >= best_t - geom_tol || bi < 0)
                    break;
                pts.push_back(c[bi]);
                t = best_t;
            }
        }
        pts.push_back(pb);
        pts.push_back(start);
        return pts;
    };
    auto length = [](const std::vector<zcoord_tag>& pts) {
        float s = 0.0f;
        for (size_t i = 1; i < pts.size(); ++i)
            s += dist(pts[i - 1], pts[i]);
        return s;
    };
    const std::vector<zcoord_tag> a = path(true), b = path(false);
    const std::vector<zcoord_tag>& pick = length(a) <= length(b) ? a : b;
    items out;
    for (size_t i = 1; i < pick.size(); ++i)
        if (!same(pick[i - 1], pick[i]))
            out.push_back(item_new_line_typed(&pick[i - 1], &pick[i], 0, 0));
    return out;
}

// The chain closed round its grown box; false when an end has no clear way out.
bool chain_close_around(const items& chain, float tear, items* closed)
{
    *closed = copy_vec(chain);
    const zcoord_tag s = sp(chain.front()), e = ep(chain.back());
    if (same(s, e))
        return true;
    zsize_tag box{};
    extent_init(&box);
    for (const zitem* it : chain) {
        zsize_tag b{};
        item_extent(const_cast<zitem*>(it), &b);
        extent_union(&b, &box);
    }
    box.xmin -= 2.0f * tear;
    box.ymin -= 2.0f * tear;
    box.xmax += 2.0f * tear;
    box.ymax += 2.0f * tear;
    zcoord_tag pe{}, ps{};
    if (!free_direction_find(chain, box, e, tear, &pe) || !free_direction_find(chain, box, s, tear, &ps)) {
        free_all(closed);
        return false;
    }
    items path = box_path_between(box, e, pe, ps, s);
    closed->insert(closed->end(), path.begin(), path.end());
    return true;
}

bool continuous(const items& v)
{
    for (size_t i = 1; i < v.size(); ++i)
        if (!same(ep(v[i - 1]), sp(v[i])))
            return false;
    return !v.empty();
}

// A chain of one coded line or arc without bridges, 1 or longer, comes out
// of the corner step whole: its closing path has code 0, so no kept corner
// record holds any of it, and the only change the step can make to the line
// is to turn it round.
bool kept_whole(const items& chain)
{
    if (chain.size() != 1)
        return false;
    const zitem* it = chain.front();
    return it->kind == TLINE && it->type != 0 && item_as_line(it)->bridges == nullptr && len(it) >= 1.0f;
}

}  // namespace

void nonloops_close_process(zdoc_tag* doc, const zsampleoptparams* o, zitemtree* cuts)
{
    const float tear = static_cast<float>(o->tear_distance);
    for (zitemtree* t : chain_sections(cuts, "NONLOOPS")) {
        items chain = section_copies(t);
        if (chain.empty())
            continue;
        items closed;
        items done;
        bool whole = false;
        const bool closed_ok = chain_close_around(chain, tear, &closed);
        if (!closed_ok) {
            // Without a clear way out at an end the chain is not closed and
            // the corner pass is skipped; the chain, as it stands, still goes
            // through the last step (the split towards its middle).
            if (!continuous(chain)) {
                free_all(&chain);
                continue;
            }
            whole = true;
        } else {
            zitem* l = itemlist_from_vector(closed);
            if (path_signed_area(l) < 0.0)
                chain_reverse(&l);
            section_refill(doc, t, l, LOOP_LIMIT);
            whole = kept_whole(chain);
        }
        if (!whole) {
            loop_corners_process(doc, o, LOOP_KIND_OPEN, t);
            done = section_copies(t);
            items rest;
            for (zitem* it : done) {
                if (it->type == 0)
                    item_free(&it);
                else
                    rest.push_back(it);
            }
            done = rest;
            const zcoord_tag s = sp(chain.front()), e = ep(chain.back());
            whole = continuous(done) && ((same(sp(done.front()), s) && same(ep(done.back()), e)) ||
                                         (same(sp(done.front()), e) && same(ep(done.back()), s)));
        }
        if (whole && vec_length(chain) >= 1.0f) {
            free_all(&done);
            if (o->overcut_split_corners != 0) {
                // Cut from both ends towards the middle of the longest item.
                size_t k = 0;
                for (size_t i = 1; i < chain.size(); ++i)
                    if (len(chain[i]) > len(chain[k]))
                        k = i;
                if (chain[k]->kind == TLINE) {
                    zcoord_tag m{};
                    chain_point_at(chain[k], len(chain[k]) / 2.0f, &m);
                    item_split_at(chain[k], &m);
                    zitem* second = chain[k]->link;
                    chain[k]->link = nullptr;
                    second->link = nullptr;
                    items tail{second};
                    tail.insert(tail.end(), chain.begin() + static_cast<long>(k) + 1, chain.end());
                    chain.resize(k + 1);
                    chain_reverse_vec(&tail);
                    chain.insert(chain.end(), tail.begin(), tail.end());
                }
            }
            section_refill(doc, t, itemlist_from_vector(chain), LOOP_LIMIT);
        } else if (closed_ok) {
            free_all(&chain);
            section_refill(doc, t, itemlist_from_vector(done), LOOP_LIMIT);
        } else {
            free_all(&chain);   // not closed and below 1.0: the section is left as it was
        }
    }
    msgcode_clear();
}

namespace {

// A chain section of NONLOOPS with the ends of its line items; merged
// chains have their node cleared.
struct open_chain {
    zitemtree* node;
    zcoord_tag start, end;
};

std::vector<open_chain> open_chains(zitemtree* nonloops)
{
    std::vector<open_chain> out;
    for (zitemtree* t : subsections(nonloops)) {
        zitem* list = nullptr;
        section_item_list(t, &list);
        const zitem* front = nullptr;
        const zitem* back = nullptr;
        for (const zitem* it = list; it != nullptr; it = it->link)
            if (is_curve(it)) {
                if (front == nullptr)
                    front = it;
                back = it;
            }
        if (front != nullptr)
            out.push_back({t, sp(front), ep(back)});
    }
    return out;
}

// Merges the chains of NONLOOPS touching the loop into it; returns how many.
int t_junction_insert(zdoc_tag* doc, const zsampleoptparams* o, zitemtree* loop_node, std::vector<open_chain>* chains)
{
    items loop = section_copies(loop_node);
    if (loop.empty())
        return 0;
    const float tjcos = static_cast<float>(o->tjunction_cosine);
    const float tear_sin = std::sin(static_cast<float>(o->tear_angle) * geom_pi / 180.0f);
    // The box of the loop's ends, grown past the tolerance of a meeting: a
    // chain whose ends both lie outside it meets no end of the loop.
    zsize_tag ends{};
    extent_init(&ends);
    auto ends_add = [&ends](const items& v) {
        for (const zitem* it : v)
            for (const zcoord_tag& q : {ep(it), sp(it)}) {
                const zsize_tag b{q.x, q.x, q.y, q.y};
                extent_union(&b, &ends);
            }
    };
    ends_add(loop);
    // The end and the start of each loop item under a fixed number, by grid
    // cell (2 id for the end, 2 id + 1 for the start), with the item's place
    // in the loop kept in step as chains go in.
    struct item_ends {
        zcoord_tag end, start;
    };
    std::vector<item_ends> by_id;
    std::vector<size_t> id_at, place_of;
    end_grid at_grid;
    auto ids_add = [&](const items& v, size_t at) {
        const size_t first = by_id.size();
        for (size_t m = 0; m < v.size(); ++m) {
            const size_t id = first + m;
            by_id.push_back({ep(v[m]), sp(v[m])});
            at_grid.put(2 * id, by_id[id].end);
            at_grid.put(2 * id + 1, by_id[id].start);
            place_of.push_back(0);
        }
        id_at.insert(id_at.begin() + static_cast<long>(at), v.size(), 0);
        for (size_t m = 0; m < v.size(); ++m)
            id_at[at + m] = first + m;
        for (size_t i = at; i < id_at.size(); ++i)
            place_of[id_at[i]] = i;
    };
    auto ends_renew = [&](size_t i) {
        const size_t id = id_at[i];
        at_grid.take(2 * id, by_id[id].end);
        at_grid.take(2 * id + 1, by_id[id].start);
        by_id[id] = {ep(loop[i]), sp(loop[i])};
        at_grid.put(2 * id, by_id[id].end);
        at_grid.put(2 * id + 1, by_id[id].start);
    };
    bool indexed = false;
    // The first place (2 i for the end of item i, 2 i + 1 for its start)
    // whose point p meets, or none.
    std::vector<size_t> meets;
    auto first_meeting = [&](const zcoord_tag& p) {
        if (!indexed) {
            ids_add(loop, 0);
            indexed = true;
        }
        at_grid.near(p,
                     [&](size_t e) {
                         const item_ends& q = by_id[e / 2];
                         return same(p, e % 2 == 0 ? q.end : q.start);
                     },
                     &meets);
        size_t best = std::numeric_limits<size_t>::max();
        for (size_t e : meets)
            best = std::min(best, 2 * place_of[e / 2] + e % 2);
        return best;
    };
    auto near_ends = [&ends](const zcoord_tag& p) {
        const float m = 2.0f * geom_tol;
        return p.x >= ends.xmin - m && p.x <= ends.xmax + m && p.y >= ends.ymin - m && p.y <= ends.ymax + m;
    };
    int merged = 0;
    for (open_chain& oc : *chains) {
        // The chain is copied only when it meets the loop.
        zitemtree* t = oc.node;
        if (t == nullptr)
            continue;
        const zcoord_tag chain_end = oc.end, chain_start = oc.start;
        if (!near_ends(chain_end) && !near_ends(chain_start))
            continue;
        // The first loop item whose end or start one of the chain's ends
        // meets, its end before its start, the chain's end first.
        const size_t by_end = first_meeting(chain_end), by_start = first_meeting(chain_start);
        const size_t place = std::min(by_end, by_start);
        if (place == std::numeric_limits<size_t>::max())
            continue;
        const int k = static_cast<int>(place / 2);
        const bool start_touch = by_start < by_end;
        items chain = section_copies(t);
        ends_add(chain);
        if (start_touch)
            chain_reverse_vec(&chain);
        const size_t n = loop.size();
        size_t ins = static_cast<size_t>(k);
        bool before = false;
        if (k == 0 && len(loop[0]) < JUNCTION_REACH) {
            before = true;
        } else {
            const zcoord_tag anchor = ep(loop[ins]);
            for (size_t j = ins; j + 1 < n; ++j) {
                if (!same(ep(loop[j]), sp(loop[j + 1]))) {
                    ins = j;
                    break;
                }
                if (dist(ep(loop[j + 1]), anchor) > JUNCTION_REACH)
                    break;
            }
        }
        if (!before && o->overcut_tjunction != 0) {
            const zitem* last = chain.back();
            const zcoord_tag dl = sdir(last);
            if (dot(sdir(loop[ins]), dl) < -tjcos) {
                item_reverse(loop[ins]);
                ends_renew(ins);
                before = true;
            } else if (o->overcut_tjunction == 1 && ins + 1 < n && same(ep(loop[ins]), sp(loop[ins + 1]))) {
                const float c1 = cross(sdir(loop[ins]), dl), c2 = cross(edir(loop[ins + 1]), dl);
                if (c1 * c2 > 0.0f && std::fabs(c1) > tear_sin && std::fabs(c2) > tear_sin) {
                    item_reverse(loop[ins]);
                    ends_renew(ins);
                }
            }
        }
        const size_t at = before ? ins : (ins + 1 == n ? 0 : ins + 1);
        loop.insert(loop.begin() + static_cast<long>(at), chain.begin(), chain.end());
        ids_add(chain, at);
        section_remove(t);
        oc.node = nullptr;
        ++merged;
    }
    if (merged > 0)
        section_refill(doc, loop_node, itemlist_from_vector(loop), LOOP_LIMIT);
    else
        free_all(&loop);
    return merged;
}

}  // namespace

void t_junctions_merge(zdoc_tag* doc, const zsampleoptparams* o, zitemtree* cuts)
{
    zitemtree* nonloops = child_named(cuts, "NONLOOPS");
    if (nonloops == nullptr)
        return;
    // The chains are only removed as they merge: their ends are read once.
    std::vector<open_chain> chains = open_chains(nonloops);
    int merged = 0;
    for (const char* group : {"OUTSIDE", "INSIDE"})
        for (zitemtree* g : subsections(cuts))
            if (name_is(g, group))
                for (zitemtree* loop : subsections(g))
                    merged += t_junction_insert(doc, o, loop, &chains);
    if (merged > 0 && subsections(nonloops).empty()) {
        const int line = nonloops->header != nullptr ? nonloops->first : 0;
        section_remove(nonloops);
        zitemtree* outside = child_named(cuts, "OUTSIDE");
        if (outside != nullptr && line > 0) {
            itemtree_unlink(outside);
            section_name_insert(outside, "OUTSIDE", line, cuts);
        }
    }
    msgcode_clear();
}

void loop_paths_order(zdoc_tag* doc, zitemtree* cuts)
{
    std::vector<items> paths;
    zitemtree* nonloops = child_named(cuts, "NONLOOPS");
    if (nonloops != nullptr) {
        for (zitemtree* t : subsections(nonloops))
            paths.push_back(section_copies(t));
        section_remove(nonloops);
    }
    zitemtree* inside = child_named(cuts, "INSIDE");
    if (inside != nullptr) {
        for (zitemtree* t : subsections(inside))
            paths.push_back(section_copies(t));
    } else {
        inside = section_node_new("INSIDE");
        section_name_insert(inside, "INSIDE", 80, cuts);
    }
    zitemtree* outside = child_named(cuts, "OUTSIDE");
    std::vector<items> outer;
    if (outside != nullptr)
        for (zitemtree* t : subsections(outside))
            outer.push_back(section_copies(t));
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const items& v) { return v.empty(); }), paths.end());
    if (paths.size() < ORDER_LIMIT && paths.size() > 1) {
        zoutpath* list = nullptr;
        for (items& p : paths)
            outpathlist_append(outpath_from_chain(itemlist_from_vector(p)), &list);
        paths.clear();
        zcoord_tag home{};
        const bool has_home = !outer.empty() && !outer.front().empty();
        if (has_home)
            home = sp(outer.front().front());
        // The output-path ordering of the cut loops, as for the sequenced
        // cuts: a path of a single item may be cut either way round.
        path_sequence(true, has_home ? &home : nullptr, &list);
        msgcode_clear();
        while (list != nullptr) {
            zoutpath* p = list;
            list = p->next;
            paths.push_back(itemlist_unlink_to_vector(p->chain));
            p->chain = nullptr;
            outpath_release(&p);
        }
    }
    chains_write(doc, inside, paths, "H");
    if (outside != nullptr)
        chains_write(doc, outside, outer, "H");
}

void loop_classes_build(zdoc_tag* doc, const zsampleoptparams* o, zitemtree* cuts)
{
    if (o == nullptr || cuts == nullptr)
        return;
    for (const auto& [group, kind] : {std::pair<const char*, int>{"INSIDE", LOOP_KIND_INNER}, {"OUTSIDE", LOOP_KIND_OUTER}})
        for (zitemtree* g : subsections(cuts))
            if (name_is(g, group))
                for (zitemtree* loop : subsections(g))
                    loop_corners_process(doc, o, kind, loop);
    nonloop_junctions_join(doc, cuts);
    nonloops_close_process(doc, o, cuts);
    t_junctions_merge(doc, o, cuts);
    loop_paths_order(doc, cuts);
    msgcode_clear();
}

// ---- The border step of inner loops

namespace {

// A line or arc of the border section lies within 0.005 of the point.
bool point_on_border(const zitemref* border, const zcoord_tag& p)
{
    zscandata* scan = nullptr;
    scan_start(border, nullptr, geom_tol, nullptr, 0, identity_xform, 1, &scan);
    if (scan != nullptr)
        scan_clip_point(p, geom_tol, scan);
    bool on = false;
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        if (!on && it->kind == TLINE && item_abs_dist(&p, it) <= geom_tol)
            on = true;
        item_free(&it);
        if (on)
            break;
    }
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();
    return on;
}

}  // namespace

void inside_loops_reverse(zdoc_tag* doc, const zsampleoptparams* o, const zitemref* border, zitemtree* cuts)
{
    if (border == nullptr || border->section == nullptr || cuts == nullptr)
        return;
    zitemtree* inside = child_named(cuts, "INSIDE");
    if (inside == nullptr)
        return;
    for (zitemtree* t : subsections(inside)) {
        if (t->first > LOOP_LIMIT)
            break;
        items chain = section_copies(t);
        if (chain.empty())
            continue;
        const bool end_on = point_on_border(border, ep(chain.back()));
        const bool start_on = end_on && point_on_border(border, sp(chain.front()));
        if (!end_on || (start_on && o->overcut_split_corners == 0)) {
            free_all(&chain);
            continue;
        }
        if (start_on && chain.size() == 1 && chain[0]->kind == TLINE) {
            // From the middle outwards: the halves share the bridges.
            zitem* it = chain[0];
            static zbridgework work;
            bridge_work_explicit(it, &work);
            zcoord_tag a = sp(it), b = ep(it), m{};
            chain_point_at(it, len(it) / 2.0f, &m);
            zitem* first = line_piece_between(item_as_line(it), &a, &m);
            zitem* second = line_piece_between(item_as_line(it), &m, &b);
            if (first != nullptr && second != nullptr) {
                for (zitem* p : {first, second}) {
                    p->type = it->type;
                    p->pointage = it->pointage;
                    bridge_pattern_carry_to_piece(it, &work, p);
                }
                item_reverse(second);
                item_free(&chain[0]);
                chain = {first, second};
            } else {
                item_free(&first);
                item_free(&second);
            }
        } else {
            chain_reverse_vec(&chain);
        }
        section_refill(doc, t, itemlist_from_vector(chain), LOOP_LIMIT);
    }
    msgcode_clear();
}

// ---- Sequence all cuts

namespace {

struct cut_chain {
    items v;
    zsize_tag box{};
};

void chain_box(cut_chain* c)
{
    extent_init(&c->box);
    for (zitem* it : c->v) {
        zsize_tag b{};
        item_extent(it, &b);
        extent_union(&b, &c->box);
    }
}

struct cut_region {
    zitem* outline;
    zsize_tag box;
};

// The length of the straight gap that lies inside the region: the clip's
// side flag 0 keeps side 1, the inside. A gap may not be cut across a part,
// while a gap over waste beside it may.
float gap_inside(const cut_region& r, const zcoord_tag& a, const zcoord_tag& b)
{
    zitem* g = item_new_line_typed(&a, &b, 1, 0);
    items_clip_by_region(r.outline, nullptr, 0, 0, 0, &g);
    msgcode_clear();
    const float l = itemlist_length(g);
    itemlist_free(&g);
    return l;
}

bool nick_at(const std::vector<zitem*>& nicks, const zcoord_tag& p)
{
    for (const zitem* n : nicks)
        if (item_abs_dist(&p, n) <= geom_tol)
            return true;
    return false;
}

// Buckets of boxes on a square grid: which boxes may overlap a given box.
// Boxes only ever grow; a box that grows is added again for its new cells.
class box_grid {
public:
    box_grid(const zsize_tag& all, float cell, size_t count) : seen_(count, 0)
    {
        constexpr float most = 512.0f;
        const float w = std::isfinite(all.xmax - all.xmin) ? std::max(all.xmax - all.xmin, 0.0f) : 0.0f;
        const float h = std::isfinite(all.ymax - all.ymin) ? std::max(all.ymax - all.ymin, 0.0f) : 0.0f;
        cell_ = std::max({std::isfinite(cell) ? cell : 0.0f, w / most, h / most, 1e-3f});
        x0_ = std::isfinite(all.xmin) ? all.xmin : 0.0f;
        y0_ = std::isfinite(all.ymin) ? all.ymin : 0.0f;
        nx_ = static_cast<int>(std::min(most, w / cell_ + 1.0f));
        ny_ = static_cast<int>(std::min(most, h / cell_ + 1.0f));
        cells_.resize(static_cast<size_t>(nx_) * static_cast<size_t>(ny_));
        at_.assign(count, range{1, 0, 1, 0});
    }

    void add(size_t k, const zsize_tag& box)
    {
        const range r{col(box.xmin), col(box.xmax), row(box.ymin), row(box.ymax)};
        const range old = at_[k];
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                if (x < old.x0 || x > old.x1 || y < old.y0 || y > old.y1)
                    cells_[static_cast<size_t>(y) * static_cast<size_t>(nx_) + static_cast<size_t>(x)].push_back(
                        static_cast<uint32_t>(k));
        at_[k] = old.x0 > old.x1 ? r
                                 : range{std::min(r.x0, old.x0), std::max(r.x1, old.x1), std::min(r.y0, old.y0),
                                         std::max(r.y1, old.y1)};
    }

    // Every box that overlaps q is listed once, in ascending order; others
    // may be listed too.
    void query(const zsize_tag& q, std::vector<size_t>* out)
    {
        out->clear();
        if (++stamp_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            stamp_ = 1;
        }
        const int x0 = col(q.xmin), x1 = col(q.xmax), y0 = row(q.ymin), y1 = row(q.ymax);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (uint32_t k : cells_[static_cast<size_t>(y) * static_cast<size_t>(nx_) + static_cast<size_t>(x)])
                    if (seen_[k] != stamp_) {
                        seen_[k] = stamp_;
                        out->push_back(k);
                    }
        std::sort(out->begin(), out->end());
    }

private:
    struct range {
        int x0, x1, y0, y1;
    };
    // Monotone in the coordinate, so overlapping boxes share a cell.
    static int index(float v, float origin, float cell, int n)
    {
        const float t = std::floor((v - origin) / cell);
        if (!(t >= 0.0f))
            return 0;
        return t >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(t);
    }
    int col(float x) const { return index(x, x0_, cell_, nx_); }
    int row(float y) const { return index(y, y0_, cell_, ny_); }

    float x0_ = 0.0f, y0_ = 0.0f, cell_ = 1.0f;
    int nx_ = 1, ny_ = 1;
    std::vector<std::vector<uint32_t>> cells_;
    std::vector<range> at_;
    std::vector<uint32_t> seen_;
    uint32_t stamp_ = 0;
};

// A margin that covers rounding of sums at the box's coordinates.
float rounding_margin(const zsize_tag& b)
{
    const float m = std::max({std::fabs(b.xmin), std::fabs(b.xmax), std::fabs(b.ymin), std::fabs(b.ymax)});
    return std::isfinite(m) ? 1e-3f + m * 1e-5f : 0.0f;
}

// A cut lies along the gap: its mid point within 0.02 of the gap line,
// strictly inside it, running parallel. Only the chains near the gap are
// looked at.
bool cut_along(const std::vector<cut_chain>& chains, box_grid* grid, std::vector<size_t>* near, const zcoord_tag& a,
               const zcoord_tag& b)
{
    const float L = dist(a, b);
    const zcoord_tag u{(b.x - a.x) / L, (b.y - a.y) / L};
    zsize_tag gb{};
    extent_of_points(&a, &b, &gb);
    extent_grow(&gb, 0.05f + rounding_margin(gb), &gb);
    grid->query(gb, near);
    for (size_t k : *near) {
        const cut_chain& c = chains[k];
        if (c.v.empty() || !extent_overlap(&gb, &c.box))
            continue;
        for (const zitem* it : c.v) {
            zcoord_tag m{};
            item_mid_point(it, &m);
            const float along = (m.x - a.x) * u.x + (m.y - a.y) * u.y;
            const float off = std::fabs((m.x - a.x) * u.y - (m.y - a.y) * u.x);
            if (off > 0.02f || along <= geom_tol || along >= L - geom_tol)
                continue;
            if (std::fabs(dot(sdir(it), u)) >= 0.99f)
                return true;
        }
    }
    return false;
}

}  // namespace

void cuts_sequence(zdoc_tag* doc, float distance, zitemtree* nicks, zitemtree* cuts)
{
    if (cuts == nullptr)
        return;
    items all = section_copies(cuts);
    if (all.empty())
        return;
    const float cos_15 = std::cos(1.5f * geom_pi / 180.0f);
    // 1: chains, split where they bend.
    std::vector<cut_chain> chains;
    {
        zcontour* list = chain_follow(doc, itemlist_from_vector(all), CHAIN_SAME_ATTRS, 0.0f, 0.0f);
        msgcode_clear();
        for (zcontour* c = list; c != nullptr; c = c->next) {
            items v = itemlist_unlink_to_vector(c->items);
            c->items = nullptr;
            cut_chain cur;
            for (zitem* it : v) {
                if (!cur.v.empty() && dot(edir(cur.v.back()), sdir(it)) < 0.95f) {
                    chains.push_back(std::move(cur));
                    cur = cut_chain{};
                }
                cur.v.push_back(it);
            }
            if (!cur.v.empty())
                chains.push_back(std::move(cur));
        }
        contourlist_free(&list);
    }
    for (cut_chain& c : chains)
        chain_box(&c);
    // 2: the parts the gaps may not cross: the strip regions of a layout,
    // else the loops of the cuts as they are before any join. They are made
    // when a gap first needs them.
    const float reach = distance + geom_tol;
    std::vector<cut_region> regions;
    zwasteregion* waste = nullptr;
    zloop* loops = nullptr;
    zitemtree* l1 = doc != nullptr && doc->root != nullptr ? child_named(doc->root, "L1") : nullptr;
    items region_source;
    if (l1 == nullptr)
        for (const cut_chain& c : chains)
            for (zitem* it : copy_vec(c.v))
                region_source.push_back(it);
    std::unique_ptr<box_grid> region_grid;
    auto regions_make = [&]() {
        if (region_grid != nullptr)
            return;
        if (l1 != nullptr) {
            zitemref ref{};
            itemref_init(doc, l1, &ref);
            zwasteregion* holes = nullptr;
            waste = layout_strip_regions(&ref, &holes, false);
            wasteregion_list_free(&holes);
            for (zwasteregion* r = waste; r != nullptr; r = r->next)
                if (r->outline != nullptr)
                    regions.push_back({r->outline, r->box});
        } else {
            zitemtree* grid = section_build_grid(doc, itemlist_from_vector(region_source), nullptr);
            region_source.clear();
            zitem* rest = nullptr;
            float aa = 0.0f, ab = 0.0f;
            int32_t open = 0;
            int16_t count = 0, stroke = 0;
            if (grid != nullptr)
                loops_build(7, 0.1f, &grid, &rest, &aa, &ab, &open, &loops, &count, &stroke);
            itemlist_free(&rest);
            itemtree_free(&grid);
            for (zloop* lp = loops; lp != nullptr; lp = lp->next) {
                if (lp->kind != LOOP_CCW || lp->items == nullptr)
                    continue;
                zsize_tag box{};
                extent_init(&box);
                for (zitem* it = lp->items; it != nullptr; it = it->link) {
                    zsize_tag b{};
                    item_extent(it, &b);
                    extent_union(&b, &box);
                }
                regions.push_back({lp->items, box});
            }
        }
        msgcode_clear();
        zsize_tag region_all{};
        extent_init(&region_all);
        for (const cut_region& r : regions)
            extent_union(&r.box, &region_all);
        region_grid = std::make_unique<box_grid>(region_all, reach, regions.size());
        for (size_t k = 0; k < regions.size(); ++k)
            region_grid->add(k, regions[k].box);
    };
    msgcode_clear();
    std::vector<zitem*> nick_items;
    items nick_store = nicks != nullptr ? section_copies(nicks) : items{};
    nick_items.assign(nick_store.begin(), nick_store.end());
    // Grids of the chain and region boxes keep every look-up local.
    zsize_tag all_box{};
    extent_init(&all_box);
    for (const cut_chain& c : chains)
        extent_union(&c.box, &all_box);
    // The chain grid is filled at its first use, with the boxes of the
    // chains then.
    box_grid chain_grid(all_box, reach, chains.size());
    bool chain_grid_filled = false;
    auto chain_grid_fill = [&]() {
        if (chain_grid_filled)
            return;
        chain_grid_filled = true;
        for (size_t k = 0; k < chains.size(); ++k)
            if (!chains[k].v.empty())
                chain_grid.add(k, chains[k].box);
    };
    std::vector<size_t> near, near_regions;
    // Two chains join only where an end of one lies within the reach of an
    // end of the other (coinciding ends included), so the chains with an end
    // in the cells about either end of a chain are all it may join. Where a
    // reach or an end is not finite, the chains with boxes near its box are
    // taken instead.
    auto chain_start = [&](size_t k) { return sp(chains[k].v.front()); };
    auto chain_end = [&](size_t k) { return ep(chains[k].v.back()); };
    bool by_ends = std::isfinite(reach);
    for (size_t k = 0; k < chains.size() && by_ends; ++k)
        if (!chains[k].v.empty())
            for (const zcoord_tag& p : {chain_start(k), chain_end(k)})
                by_ends = by_ends && std::isfinite(p.x) && std::isfinite(p.y);
    end_grid ends(std::max(reach, geom_tol) * 1.001f + 1e-3f);
    auto ends_take = [&](size_t k) {
        ends.take(2 * k, chain_start(k));
        ends.take(2 * k + 1, chain_end(k));
    };
    auto ends_put = [&](size_t k) {
        ends.put(2 * k, chain_start(k));
        ends.put(2 * k + 1, chain_end(k));
    };
    if (by_ends)
        for (size_t k = 0; k < chains.size(); ++k)
            if (!chains[k].v.empty())
                ends_put(k);
    std::vector<size_t> at_end;
    // The chains that may join chain m, ascending: by their ends, else by
    // their boxes near m's box grown by the given reach.
    auto candidates = [&](size_t m, float grow, std::vector<size_t>* out) {
        if (!by_ends) {
            zsize_tag around{};
            extent_grow(&chains[m].box, grow, &around);
            chain_grid_fill();
            chain_grid.query(around, out);
            return;
        }
        out->clear();
        for (const zcoord_tag& p : {chain_start(m), chain_end(m)}) {
            ends.near(p, [](size_t) { return true; }, &at_end);
            for (size_t pos : at_end)
                out->push_back(pos / 2);
        }
        std::sort(out->begin(), out->end());
        out->erase(std::unique(out->begin(), out->end()), out->end());
    };
    // 3: join chain ends over straight gaps.
    auto may_join = [&](const zcoord_tag& a, const zcoord_tag& da, const zcoord_tag& b, const zcoord_tag& db) {
        const float g = dist(a, b);
        if (g <= geom_tol)
            return dot(da, db) <= -cos_15 + 1e-6f;   // da leaves, db enters: opposite end directions
        if (g >= distance + geom_tol)
            return false;
        const zcoord_tag u{(b.x - a.x) / g, (b.y - a.y) / g};
        if (dot(da, u) < cos_15 || dot(db, u) > -cos_15)
            return false;
        const zcoord_tag mid{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
        if (nick_at(nick_items, mid))
            return false;
        zsize_tag gb{};
        extent_of_points(&a, &b, &gb);
        regions_make();
        region_grid->query(gb, &near_regions);
        for (size_t k : near_regions) {
            const cut_region& r = regions[k];
            if (extent_overlap(&gb, &r.box) && gap_inside(r, a, b) > geom_tol)
                return false;
        }
        if (g > 0.1f) {
            chain_grid_fill();
            if (cut_along(chains, &chain_grid, &near, a, b))
                return false;
        }
        return true;
    };
    // Joins chain j onto chain i by the first of the four ways that fits.
    auto join_pair = [&](size_t i, size_t j) {
        if (j == i || chains[i].v.empty() || chains[j].v.empty())
            return false;
        zsize_tag grown{};
        extent_grow(&chains[i].box, reach, &grown);
        if (!extent_overlap(&grown, &chains[j].box))
            return false;
        cut_chain& A = chains[i];
        cut_chain& B = chains[j];
        // The four ways: A's end to B's start, A's end to B's end,
        // A's start to B's start, A's start to B's end.
        for (int way = 0; way < 4; ++way) {
            const bool a_end = way < 2, b_start = way % 2 == 0;
            const zcoord_tag pa = a_end ? ep(A.v.back()) : sp(A.v.front());
            const zcoord_tag pb = b_start ? sp(B.v.front()) : ep(B.v.back());
            const float g = dist(pa, pb);
            // Ends beyond the distance never join; their directions are not needed.
            if (g > geom_tol && g >= distance + geom_tol)
                continue;
            zcoord_tag da = a_end ? edir(A.v.back()) : sdir(A.v.front());
            zcoord_tag db = b_start ? sdir(B.v.front()) : edir(B.v.back());
            // Directions pointing out of A and into B.
            if (!a_end)
                da = {-da.x, -da.y};
            if (!b_start)
                db = {-db.x, -db.y};
            const zcoord_tag out_b{-db.x, -db.y};
            bool ok = false;
            if (g <= geom_tol)
                ok = dot(da, out_b) <= -cos_15;
            else
                ok = may_join(pa, da, pb, out_b);
            if (!ok)
                continue;
            if (by_ends) {
                ends_take(i);
                ends_take(j);
            }
            // The joined box is the union of the two boxes and the gap's:
            // unions of boxes do not depend on their order. A reversed
            // chain has its box made anew from its reversed items.
            if (!a_end) {
                chain_reverse_vec(&A.v);
                chain_box(&A);
            }
            if (!b_start) {
                chain_reverse_vec(&B.v);
                chain_box(&B);
            }
            if (g > geom_tol) {
                zitem* fill = item_new_line_typed(&pa, &pb, A.v.back()->type, A.v.back()->pointage);
                A.v.push_back(fill);
                zsize_tag b{};
                item_extent(fill, &b);
                extent_union(&b, &A.box);
            }
            A.v.insert(A.v.end(), B.v.begin(), B.v.end());
            extent_union(&B.box, &A.box);
            B.v.clear();
            if (chain_grid_filled)
                chain_grid.add(i, A.box);
            if (by_ends)
                ends_put(i);
            return true;
        }
        return false;
    };
    // The joins are made in the order of a sweep that starts over after
    // each join: the first chain i, then the first chain j, that join. A
    // join changes only the joined chain (the other empties, and a filled
    // gap can only stop other joins), so a chain whose pairs all failed
    // needs another look only at the chains changed since.
    const size_t n = chains.size();
    std::vector<long> failed_at(n, -1), changed_at(n, 0);
    long clock = 0;
    std::vector<size_t> cand;
    size_t i = 0;
    while (i < n) {
        if (chains[i].v.empty()) {
            ++i;
            continue;
        }
        candidates(i, reach, &cand);
        const bool whole = changed_at[i] > failed_at[i];
        bool hit = false;
        for (size_t j : cand)
            if ((whole || changed_at[j] > failed_at[i]) && join_pair(i, j)) {
                hit = true;
                break;
            }
        if (!hit) {
            failed_at[i] = clock;
            ++i;
            continue;
        }
        changed_at[i] = ++clock;
        // Every chain before i failed with all others before i changed:
        // the first of them that joins with i now is the sweep's next join.
        size_t m = i;
        for (;;) {
            candidates(m, reach + std::fabs(reach) * 1e-3f + rounding_margin(chains[m].box), &cand);
            bool back = false;
            for (size_t k : cand) {
                if (k >= m)
                    break;
                if (join_pair(k, m)) {
                    changed_at[k] = ++clock;
                    m = k;
                    back = true;
                    break;
                }
            }
            if (!back)
                break;
        }
        i = m;
    }
    free_all(&nick_store);
    free_all(&region_source);
    // 4: the paths in cutting order.
    wasteregion_list_free(&waste);
    looplist_free(&loops);
    zoutpath* list = nullptr;
    for (cut_chain& c : chains) {
        if (c.v.empty())
            continue;
        zoutpath* p = outpath_from_chain(itemlist_from_vector(c.v));
        p->tool_value1 = 1;
        p->tool_value2 = 1;
        outpathlist_append(p, &list);
        c.v.clear();
    }
    path_sequence(true, nullptr, &list);
    msgcode_clear();
    std::vector<items> paths;
    while (list != nullptr) {
        zoutpath* p = list;
        list = p->next;
        paths.push_back(itemlist_unlink_to_vector(p->chain));
        p->chain = nullptr;
        outpath_release(&p);
    }
    chains_write(doc, cuts, paths, "G");
}

// ---- Stripping-rule output of a layout

namespace {

// Knife lines of the section: G, the shortest, merged into H, the longest,
// where a nick's allowance says they belong together.
void knives_by_nicks_merge(zdoc_tag* doc, const zsampleoptparams* o, items* knives, const items& nicks)
{
    float cal = 0.0f;
    if (var_get_real(doc, "CAL", &cal) == 0)
        cal = 0.0f;
    msgcode_clear();
    const float allowance = o->nick_values[0] + unit_of(doc) * cal * o->nick_values[1];
    for (const zitem* nk : nicks) {
        const float L = len(nk) + allowance;
        zcoord_tag m{};
        item_mid_point(nk, &m);
        const zcoord_tag nd = sdir(nk);
        const zcoord_tag ns = sp(nk), ne = ep(nk);
        // The knives within L of the whole nick, not only of its mid point:
        // a straight knife comes nearest to the nick at an end of one of
        // the two (the mid point is kept as a further probe for arcs).
        auto near_nick = [&](const zitem* k) {
            const zcoord_tag ks = sp(k), ke = ep(k);
            const float d = std::min({item_abs_dist(&m, k), item_abs_dist(&ns, k), item_abs_dist(&ne, k),
                                      item_abs_dist(&ks, nk), item_abs_dist(&ke, nk)});
            return d <= L;
        };
        int H = -1, G = -1;
        for (size_t i = 0; i < knives->size(); ++i) {
            zitem* k = (*knives)[i];
            if (k == nullptr || k->kind != TLINE || !near_nick(k))
                continue;
            zcoord_tag foot{}, d{};
            float along = 0.0f, off = 0.0f;
            item_nearest_point(&m, k, &foot, &along, &off);
            seg_dir_at(&item_as_line(k)->seg, &foot, &d);
            if (std::fabs(cross(d, nd)) >= 0.05f)
                continue;
            if (H < 0 || len(k) > len((*knives)[static_cast<size_t>(H)]))
                H = static_cast<int>(i);
            if (G < 0 || len(k) < len((*knives)[static_cast<size_t>(G)]))
                G = static_cast<int>(i);
        }
        if (H < 0 || G < 0 || G == H)
            continue;
        zitem* h = (*knives)[static_cast<size_t>(H)];
        zitem* g = (*knives)[static_cast<size_t>(G)];
        // Only a straight H takes G's far end: moving an end of an arc would
        // bend it off its circle, so arcs stay as they are.
        if (len(g) >= 1.2f * L || h->kind != TLINE || item_as_line(h)->seg.radius >= 0.0f)
            continue;
        const zcoord_tag hs = sp(h), he = ep(h), gs = sp(g), ge = ep(g);
        zcoord_tag a{}, b{};
        if (same(gs, he)) {
            a = hs;
            b = ge;
        } else if (same(gs, hs)) {
            a = ge;
            b = he;
        } else if (same(ge, he)) {
            a = hs;
            b = gs;
        } else if (same(ge, hs)) {
            a = gs;
            b = he;
        } else {
            continue;
        }
        seg_set_line(&item_as_line(h)->seg, &a, &b);
        item_free(&(*knives)[static_cast<size_t>(G)]);
    }
    knives->erase(std::remove(knives->begin(), knives->end(), nullptr), knives->end());
}

// Nicks overlapping a longer collinear nick are dropped.
void nicks_drop_overlapped(items* nicks)
{
    std::vector<bool> drop(nicks->size(), false);
    for (size_t i = 0; i < nicks->size(); ++i)
        for (size_t j = 0; j < nicks->size(); ++j) {
            if (i == j || drop[j] || len((*nicks)[j]) <= len((*nicks)[i]))
                continue;
            const zitem* a = (*nicks)[i];
            const zitem* b = (*nicks)[j];
            const zcoord_tag s = sp(a), e = ep(a);
            if (item_abs_dist(&s, b) <= 0.1f && item_abs_dist(&e, b) <= 0.1f) {
                drop[i] = true;
                break;
            }
        }
    items kept;
    for (size_t i = 0; i < nicks->size(); ++i) {
        if (drop[i])
            item_free(&(*nicks)[i]);
        else
            kept.push_back((*nicks)[i]);
    }
    *nicks = kept;
}

}  // namespace

void strip_output_build(zdoc_tag* doc, const zsampleoptparams* o, zitemtree* output, zitem** strip_nicks,
                        zitemtree** nick_section)
{
    if (nick_section != nullptr)
        *nick_section = nullptr;
    if (doc == nullptr || output == nullptr)
        return;
    // 1: knives (stripping rules marked) and nicks of the whole output.
    items knives;
    items nicks = strip_nicks != nullptr ? itemlist_unlink_to_vector(*strip_nicks) : items{};
    if (strip_nicks != nullptr)
        *strip_nicks = nullptr;
    zitemref ref{};
    itemref_init(doc, output, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, identity_xform, 1, &scan);
    bool in_strip = false;
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        if (it->kind == TSECTION) {
            if (scan->section_depth <= 2 && name_begins(item_as_section(it)->name, "STRIP"))
                in_strip = true;
            item_free(&it);
            continue;
        }
        if (is_curve(it) && it->type == SCODE_KNIFE) {
            it->link = nullptr;
            if (in_strip)
                it->type = SCODE_STRIPPING;
            knives.push_back(it);
        } else if (it->type == SCODE_NICK) {
            it->link = nullptr;
            nicks.push_back(it);
        } else {
            item_free(&it);
        }
    }
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();
    // 2: the nicks without overlapped ones.
    nicks_drop_overlapped(&nicks);
    // 3: the per-one-up cut sections go.
    for (zdoc_tag* d = doc->next; d != nullptr; d = d->next) {
        if (d->kind != DOC_OUTPUT_ONEUP || d->root == nullptr)
            continue;
        for (const char* name : {"SCUT", "SPERFCUT", "NICKS"})
            section_remove(child_named(d->root, name));
    }
    // 4: doubles, then short knives merged at the nicks.
    if (!knives.empty()) {
        zitemtree* knife_node = section_build_grid(doc, itemlist_from_vector(knives), nullptr);
        knives.clear();
        zitemtree* nick_node = !nicks.empty() ? section_build_sequential(doc, itemlist_from_vector(copy_vec(nicks))) : nullptr;
        if (knife_node != nullptr) {
            itemtree_remove_doubles(knife_node, knife_node, 0.0254f);
            if (nick_node != nullptr)
                itemtree_remove_doubles(knife_node, nick_node, 0.0254f);
            knives = section_copies(knife_node);
            itemtree_free(&knife_node);
        }
        itemtree_free(&nick_node);
        msgcode_clear();
        if (!nicks.empty())
            knives_by_nicks_merge(doc, o, &knives, nicks);
    }
    // 5: stripping rules first, all as knives, in "SCUTS".
    items ordered;
    for (zitem* k : knives)
        if (k->type == SCODE_STRIPPING) {
            k->type = SCODE_KNIFE;
            ordered.push_back(k);
        }
    for (zitem* k : knives)
        if (std::find(ordered.begin(), ordered.end(), k) == ordered.end())
            ordered.push_back(k);
    if (!ordered.empty()) {
        zitemtree* node = section_build_sequential(doc, itemlist_from_vector(ordered));
        if (node != nullptr)
            section_name_insert(node, "SCUTS", itemtree_last_line(output) + 10, output);
    }
    if (!nicks.empty() && nick_section != nullptr)
        *nick_section = section_build_sequential(doc, itemlist_from_vector(nicks));
    else
        free_all(&nicks);
    msgcode_clear();
}
