// Congruent-section tracking and congruent sub-section groups. Transforms
// map x' = a*x + b*y + tx, y' = c*x + d*y + ty. Items are compared in the
// frame of the tracked section: an item of a placed design is mapped out of
// its design by its reference's placement and back when it is written.

#include "kernel/contour/congruent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/contour/record_pool.h"
#include "kernel/model/refset_records.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/display_hooks.h"

namespace {

zrecordpool<zrefitem> refitem_pool;
zrecordpool<zcongcopy> congcopy_pool;
zrecordpool<zcongmember> congmember_pool;
zrecordpool<zconggroup> conggroup_pool;

constexpr float kSnap = 0.00001f;        // cosines and sines snapped onto 0 and 1
constexpr float kSameDir = 0.9999f;      // same or opposite direction without ROTate
constexpr float kPointTol = 0.005f;      // the candidate test's own point tolerance
constexpr float kLongRadius = 10.0f;     // arcs above it compare by their mid points
constexpr float kRadiusSlope = 0.0005f;
constexpr int kLineMax = 30000;

// Set while the engine edits the tree itself: its own inserts and deletes
// must not reach the hooks again.
bool engine_busy = false;

struct busy_scope {
    bool was;
    busy_scope() : was(engine_busy) { engine_busy = true; }
    ~busy_scope() { engine_busy = was; }
};

bool is_curve_kind(const zitem* it) { return it && (it->kind == TLINE || it->kind == TBEZIER); }

bool same_sign(float a, float b) { return (a >= 0) == (b >= 0); }

// The bridge patterns of two lines hold the same bridges within 0.005.
bool bridges_equal(const zitem* a, const zitem* b)
{
    // Patterns are interned: lines sharing one record (or both without) agree.
    if (a->kind == TLINE && b->kind == TLINE && item_as_line(a)->bridges == item_as_line(b)->bridges) return true;
    // The kernel is single-threaded; the work records are large.
    static zbridgework wa, wb;
    bridge_pattern_of_item(a, &wa);
    bridge_pattern_of_item(b, &wb);
    if (wa.count != wb.count) return false;
    const int n = std::min<int>(wa.count, bridge_max);
    for (int i = 0; i < n; ++i)
        if (std::fabs(wa.pos[i] - wb.pos[i]) > kPointTol) return false;
    return true;
}

// Rule type and bridges as far as the match level asks.
bool attributes_match(const zitem* a, const zitem* b, int level)
{
    if (level >= 1 && a->type != b->type) return false;
    if (level >= 2 && !bridges_equal(a, b)) return false;
    return true;
}

// The given item (a) and a found one (b) are the same curve within tol.
bool items_congruent(const zitem* a, const zitem* b, int level, float tol)
{
    if (a->kind != b->kind) return false;
    if (a->kind == TLINE) {
        const zgeomline_tag& sa = item_as_line(a)->seg;
        const zgeomline_tag& sb = item_as_line(b)->seg;
        if (std::fabs(sa.radius - sb.radius) > tol) {
            if (!(sa.radius > kLongRadius && sb.radius > kLongRadius)) return false;
            zcoord_tag ma{}, mb{};
            item_mid_point(a, &ma);
            item_mid_point(b, &mb);
            if (!point_within(&ma, &mb, sa.radius * kRadiusSlope + tol)) return false;
        }
        const bool arc = sa.radius > 0;
        if (point_within(&sa.start, &sb.start, tol)) {
            if (!point_within(&sa.end, &sb.end, tol)) return false;
            if (arc && !same_sign(sa.sweep, sb.sweep)) return false;
        } else if (point_within(&sa.start, &sb.end, tol)) {
            if (!point_within(&sa.end, &sb.start, tol)) return false;
            if (arc && same_sign(sa.sweep, sb.sweep)) return false;
        } else {
            return false;
        }
    } else if (a->kind == TBEZIER) {
        const zbezier* za = item_as_bezier(a);
        const zbezier* zb = item_as_bezier(b);
        if (point_within(&za->start, &zb->start, tol)) {
            if (!point_within(&za->control1, &zb->control1, tol) || !point_within(&za->control2, &zb->control2, tol) ||
                !point_within(&za->end, &zb->end, tol))
                return false;
        } else if (point_within(&za->start, &zb->end, tol)) {
            if (!point_within(&za->control1, &zb->control2, tol) || !point_within(&za->control2, &zb->control1, tol) ||
                !point_within(&za->end, &zb->start, tol))
                return false;
        } else {
            return false;
        }
    } else {
        // Other kinds are never tracked.
        return false;
    }
    if (!(std::fabs(item_length(a) - item_length(b)) < tol)) return false;
    return attributes_match(a, b, level);
}

// The entry already holds what a replay would write: the same curve in the
// same direction with the same attributes (a replay then leaves the tree
// untouched, so scans of the copies stay valid while masters are edited).
bool same_entry(const zitem* a, const zitem* b)
{
    constexpr float eps = 0.0001f;
    if (a->kind != b->kind || a->type != b->type || a->pointage != b->pointage || a->subtype != b->subtype)
        return false;
    if (a->kind == TLINE) {
        const zgeomline_tag& sa = item_as_line(a)->seg;
        const zgeomline_tag& sb = item_as_line(b)->seg;
        if (std::fabs(sa.radius - sb.radius) > eps || !same_sign(sa.sweep, sb.sweep)) return false;
        if (!point_within(&sa.start, &sb.start, eps) || !point_within(&sa.end, &sb.end, eps)) return false;
    } else {
        const zbezier* za = item_as_bezier(a);
        const zbezier* zb = item_as_bezier(b);
        if (!point_within(&za->start, &zb->start, eps) || !point_within(&za->control1, &zb->control1, eps) ||
            !point_within(&za->control2, &zb->control2, eps) || !point_within(&za->end, &zb->end, eps))
            return false;
    }
    return bridges_equal(a, b);
}

// Snaps a (cos, sin) pair: a value within 1e-5 of 0 becomes 0 and the other
// one +-1 by its sign.
void snap_pair(float* co, float* si)
{
    if (std::fabs(*co) < kSnap) {
        *co = 0;
        *si = *si >= 0 ? 1.0f : -1.0f;
    } else if (std::fabs(*si) < kSnap) {
        *si = 0;
        *co = *co >= 0 ? 1.0f : -1.0f;
    }
}

// The linear part p*q (q applied first); translation cleared.
ztransform_tag linear_mul(const ztransform_tag& p, const ztransform_tag& q)
{
    ztransform_tag r{};
    r.a = p.a * q.a + p.b * q.c;
    r.b = p.a * q.b + p.b * q.d;
    r.c = p.c * q.a + p.d * q.c;
    r.d = p.c * q.b + p.d * q.d;
    return r;
}

// Sets the translation so that `from` maps onto `to`.
void anchor(ztransform_tag* t, const zcoord_tag& from, const zcoord_tag& to)
{
    t->tx = to.x - (t->a * from.x + t->b * from.y);
    t->ty = to.y - (t->c * from.x + t->d * from.y);
}

bool is_pure_mirror_x(const ztransform_tag& t)
{
    return std::fabs(t.a + 1) <= kSnap && std::fabs(t.b) <= kSnap && std::fabs(t.c) <= kSnap &&
           std::fabs(t.d - 1) <= kSnap;
}

// The candidate passes the geometric test of the two items.
bool candidate_fits(const ztransform_tag& t, const zitem* a, const zitem* b)
{
    if (a->kind == TLINE) {
        const zgeomline_tag& sa = item_as_line(a)->seg;
        const zgeomline_tag& sb = item_as_line(b)->seg;
        if (sa.radius < 0) return true;
        const float d = (sa.radius > kLongRadius && sb.radius > kLongRadius) ? sa.radius * kRadiusSlope + kPointTol
                                                                            : kPointTol;
        zcoord_tag c{};
        xform_apply_point(sa.centre.x, sa.centre.y, &t, &c);
        return point_dist(c.x, c.y, sb.centre.x, sb.centre.y) < d;
    }
    const zbezier* za = item_as_bezier(a);
    const zbezier* zb = item_as_bezier(b);
    zcoord_tag c1{}, c2{};
    xform_apply_point(za->control1.x, za->control1.y, &t, &c1);
    xform_apply_point(za->control2.x, za->control2.y, &t, &c2);
    return point_same(&c1, &zb->control1) && point_same(&c2, &zb->control2);
}

void congcopy_append(zcongcopy** head, zcongcopy* cell)
{
    cell->next = nullptr;
    zcongcopy** slot = head;
    while (*slot) slot = &(*slot)->next;
    *slot = cell;
}

// The item in the tracked section's frame: out of the design its reference
// places it in.
void to_start_frame(const zitemref* ref, zitem* item)
{
    if (ref && ref->has_placement) xform_apply_item(&ref->placement, item);
}

// The item back into the frame of the section its reference names.
void to_section_frame(const zitemref* ref, zitem* item)
{
    if (ref && ref->has_placement) {
        ztransform_tag inv{};
        xform_invert(ref->placement, &inv);
        xform_apply_item(&inv, item);
    }
}

// A copy of the item mapped by the transform.
zitem* mapped_copy(const zitem* item, const ztransform_tag& t)
{
    zitem* c = item_copy(item);
    xform_apply_item(&t, c);
    return c;
}

using itemkey = std::pair<const zitemtree*, int>;

struct itemkey_hash {
    size_t operator()(const itemkey& k) const
    {
        return std::hash<const void*>()(k.first) * 31u + static_cast<size_t>(k.second);
    }
};

itemkey key_of(const zrefitem* r) { return {r->ref.section, r->item ? r->item->line : 0}; }

// ---- References held by their paths

// A change hook hears of a range of lines before they change. When the range
// holds sections that the state refers into (the tracked section, a master's
// or a counterpart's section, or a placed design on the way there), the
// command may free them: GROUP takes such entries out and puts copies back.
// UNDO may free any section it put in. Those references are then held by
// their exact paths, written while the sections still stand, and found again
// by the next call into the engine. A reference whose path no longer
// resolves has gone with its section (its lines count as deleted); when the
// tracked section has gone, tracking ends.
struct held_ref {
    zitemref* slot;
    std::string path;
};
std::unordered_map<const zdoc_tag*, std::vector<held_ref>> held_refs;

// The change hooks of a command register the lines about to change as
// masters; the replay into the copies runs when the command ends
// (cong_defer_end: the command dispatcher calls it through
// undo_congruent_hooks; nested pairs replay at the outermost end). Replaying at the hook itself, as a hook
// that catches up on the edits made so far would, deletes and inserts lines
// of the copies while the command walks them: the line a command was about
// to change next, when it belonged to a copy, was freed under it (CUT,
// REBRIdge, TRAnsform), and the catch-up went into the undo step of the next
// command, even one that then failed. The new masters wait here meanwhile,
// their references held by path as the state's are.
int defer_depth = 0;
zdoc_tag* deferred_doc = nullptr;  // the document whose hooks ran meanwhile
zrefitem* deferred_fresh = nullptr;
zrefitem** deferred_tail = &deferred_fresh;

// Takes the waiting new masters of the document (null when none).
zrefitem* deferred_take(const zdoc_tag* doc)
{
    if (doc != deferred_doc) return nullptr;
    zrefitem* fresh = deferred_fresh;
    deferred_fresh = nullptr;
    deferred_tail = &deferred_fresh;
    deferred_doc = nullptr;
    return fresh;
}

// Whether a record of the list holds the line of the reference.
bool refitems_hold(const zrefitem* list, const zitemref& ref, int line)
{
    for (const zrefitem* d = list; d; d = d->next)
        if (d->item && d->item->line == line && itemref_equal(&d->ref, &ref)) return true;
    return false;
}

bool refitem_listed(const zrefitem* list, const zrefitem* r)
{
    return refitems_hold(list, r->ref, r->item->line);
}

// Links the records of `list` that the list at `head` does not hold yet at
// its end `*tail`; the others are freed.
void refitems_merge_new(zrefitem** head, zrefitem*** tail, zrefitem* list)
{
    while (list) {
        zrefitem* r = list;
        list = r->next;
        r->next = nullptr;
        if (refitem_listed(*head, r)) {
            refitem_list_free(&r);
        } else {
            **tail = r;
            *tail = &r->next;
        }
    }
}

// The node is an entry of `section` with a line in lo..hi, or lies below one.
bool node_in_range(const zitemtree* node, const zitemtree* section, int lo, int hi)
{
    const zitemtree* entry = nullptr;
    for (const zitemtree* n = node; n; n = n->parent) {
        if (n == section) return entry && entry->first >= lo && entry->first <= hi;
        if (n->header) entry = n;
    }
    return false;
}

bool ref_in_range(const zitemref& ref, const zitemtree* section, int lo, int hi)
{
    if (node_in_range(ref.section, section, lo, hi)) return true;
    for (int i = 0; i < ref.placed_count && i < ITEMREF_MAX_PLACED; ++i)
        if (node_in_range(ref.placed[i], section, lo, hi)) return true;
    return false;
}

// Holds by their paths the references of the state that `pick` names
// (references of the root itself need none: the root stays).
template <typename F>
void refs_hold(zdoc_tag* doc, F pick)
{
    zcongruent_state& st = doc->congruent;
    std::unordered_map<const zitemtree*, std::string> paths;  // of references without placements
    std::vector<char> buf(ITEMREF_PATH_MAX);
    std::vector<held_ref>* held = nullptr;
    auto hold = [&](zitemref* r) {
        if (!r->section || (r->section == doc->root && r->placed_count == 0) || !pick(*r)) return;
        if (!held) held = &held_refs[doc];
        auto known = r->placed_count == 0 ? paths.find(r->section) : paths.end();
        if (known == paths.end()) {
            int len = 0;
            itemref_path_exact(r, buf.data(), &len, ITEMREF_PATH_MAX);
            std::string path(buf.data(), static_cast<size_t>(len));
            if (r->placed_count != 0) {
                held->push_back({r, std::move(path)});
                return;
            }
            known = paths.emplace(r->section, std::move(path)).first;
        }
        held->push_back({r, known->second});
    };
    hold(&st.section);
    for (zrefitem* m = st.masters; m; m = m->next) hold(&m->ref);
    for (zcongcopy* c = st.copies; c; c = c->next)
        for (zrefitem* r = c->items; r; r = r->next) hold(&r->ref);
    if (deferred_doc == doc)
        for (zrefitem* d = deferred_fresh; d; d = d->next) hold(&d->ref);
}

// Finds the held references again (see held_ref); ends tracking when the
// tracked section has gone. The caller's message code is kept.
void refs_refresh(zdoc_tag* doc)
{
    auto at = held_refs.find(doc);
    if (at == held_refs.end()) return;
    std::vector<held_ref> held = std::move(at->second);
    held_refs.erase(at);
    zcongruent_state& st = doc->congruent;
    const zmsgcode code = zstate->msgcode;
    zitemref root{};
    itemref_init(doc, doc->root, &root);
    std::unordered_map<std::string, zitemref> found;
    bool section_gone = false;
    for (held_ref& h : held) {
        auto f = found.find(h.path);
        if (f == found.end()) {
            zitemref out{};
            msgcode_clear();
            section_path_find_exact(h.path.data(), static_cast<int>(h.path.size()), &root, &out);
            if (!msgcode_ok()) out = zitemref{};
            f = found.emplace(h.path, out).first;
        }
        if (f->second.section) {
            itemref_copy(&f->second, h.slot);
        } else {
            *h.slot = zitemref{};
            if (h.slot == &st.section) section_gone = true;
        }
    }
    zstate->msgcode = code;
    if (section_gone) cong_state_free(doc);
}

// The section's lines and arcs found by their end points, so that a tracking
// search finds each counterpart without a scan of its own. It is filled by one
// scan of the tracked section in the mode and with the filter of the scans it
// stands in for, and answers as they would: of the items whose leaf box meets
// the wanted item's box grown by the tolerance and that are congruent to it,
// the first in scan order. It answers nothing (the caller scans) for beziers,
// for points beyond its grid, and when the section holds a placed design that
// is moved, turned or scaled. The tree must not change while it is used.
struct match_index {
    struct entry {
        const zitem* item;        // the tree's own item
        const zitemtree* leaf;    // its leaf node (the box the scan tests)
        uint32_t ref;             // index into refs
    };
    bool built = false;
    bool usable = false;
    float tol = 0;
    double cell = 0;                                   // grid step: four times the tolerance
    std::vector<entry> entries;                        // in scan order
    std::vector<zitemref> refs;                        // distinct positions, in scan order
    std::vector<std::pair<uint64_t, uint32_t>> cells;  // (cell of an end point, entry), by bucket
    std::vector<uint32_t> bucket_start;                // cells of bucket b: [start[b], start[b + 1])
    uint64_t bucket_mask = 0;
};

size_t cell_bucket(uint64_t key, uint64_t mask)
{
    return static_cast<size_t>(((key * 0x9E3779B97F4A7C15ull) >> 20) & mask);
}

// The grid cell of a point: 1 placed, 0 when a coordinate is not finite (the
// point is within no distance of any point), -1 beyond the grid. fx and fy,
// when given, take where the point lies across its cell (0 to 1).
int grid_cell(const zcoord_tag& p, double cell, int64_t* ix, int64_t* iy, double* fx = nullptr,
              double* fy = nullptr)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
    constexpr double reach = 1073741824.0;  // 2^30 cells each way
    const double ux = p.x / cell, uy = p.y / cell;
    const double gx = std::floor(ux), gy = std::floor(uy);
    if (!(std::fabs(gx) < reach && std::fabs(gy) < reach)) return -1;
    *ix = static_cast<int64_t>(gx);
    *iy = static_cast<int64_t>(gy);
    if (fx) *fx = ux - gx;
    if (fy) *fy = uy - gy;
    return 1;
}

// The cells a point within the tolerance (a quarter of a cell) of a point at
// fraction f across its cell can lie in, along one axis: from *lo to *hi.
void grid_reach(double f, int* lo, int* hi)
{
    *lo = f < 0.3 ? -1 : 0;
    *hi = f > 0.7 ? 1 : 0;
}

uint64_t cell_key(int64_t ix, int64_t iy)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(ix)) << 32) | static_cast<uint32_t>(iy);
}

bool ref_same(const zitemref& a, const zitemref& b)
{
    if (a.doc != b.doc || a.section != b.section || a.placed_count != b.placed_count ||
        a.has_placement != b.has_placement || a.flag2 != b.flag2)
        return false;
    for (int i = 0; i < a.placed_count && i < ITEMREF_MAX_PLACED; ++i)
        if (a.placed[i] != b.placed[i]) return false;
    return std::memcmp(&a.placement, &b.placement, sizeof a.placement) == 0;
}

// Fills the index from one scan of the tracked section. A scan that sets a
// message code leaves the index unusable and the code cleared: the scans it
// stands in for then run and meet the same condition themselves.
void match_index_build(const zcongruent_state& st, match_index* ix)
{
    ix->built = true;
    ix->tol = st.opts.tolerance;
    if (!(ix->tol > 0.0f) || !std::isfinite(ix->tol)) return;
    ix->cell = 4.0 * static_cast<double>(ix->tol);
    // A line whose box covers every finite item: the scan runs in the mode of
    // a scan along a line and hands out every line, arc and bezier.
    const zcoord_tag lo{-1e37f, -1e37f}, hi{1e37f, 1e37f};
    zitem* probe = item_new_line_typed(&lo, &hi, 0, 0);
    if (!probe) return;
    bool ok = true;
    zscandata* s = nullptr;
    scan_start(&st.section, probe, ix->tol, &st.filter, 1, xform_identity, 0, &s);
    zitem* it = nullptr;
    while (ok && s && scan_next(&s, &it)) {
        if (!it) continue;
        if (it->kind == TSECTION || it->kind == TNULL) {
            item_free(&it);
            continue;
        }
        const zitemtree* leaf = s->li > 0 ? s->node[s->li] : nullptr;
        if (!s->level || s->level->placement_class != 0 || !leaf || leaf->kind != TREE_LEAF || leaf->item != it) {
            ok = false;
            break;
        }
        if (it->kind != TLINE) continue;
        if (ix->refs.empty() || !ref_same(ix->refs.back(), s->pos)) {
            ix->refs.emplace_back();
            itemref_copy(&s->pos, &ix->refs.back());
        }
        const uint32_t n = static_cast<uint32_t>(ix->entries.size());
        ix->entries.push_back({it, leaf, static_cast<uint32_t>(ix->refs.size() - 1)});
        const zgeomline_tag& g = item_as_line(it)->seg;
        for (const zcoord_tag* p : {&g.start, &g.end}) {
            int64_t cx = 0, cy = 0;
            const int placed = grid_cell(*p, ix->cell, &cx, &cy);
            if (placed < 0) ok = false;
            if (placed > 0) ix->cells.emplace_back(cell_key(cx, cy), n);
        }
    }
    if (s) scan_end(&s);
    item_free(&probe);
    if (!msgcode_ok()) {
        msgcode_clear();
        ok = false;
    }
    if (!ok) {
        ix->entries.clear();
        ix->refs.clear();
        ix->cells.clear();
        return;
    }
    // The cells are laid out bucket by bucket (a counting sort), each bucket
    // holding a few cells on average.
    size_t buckets = 1;
    while (buckets < ix->cells.size()) buckets <<= 1;
    ix->bucket_mask = buckets - 1;
    ix->bucket_start.assign(buckets + 1, 0);
    for (const auto& c : ix->cells) ++ix->bucket_start[cell_bucket(c.first, ix->bucket_mask) + 1];
    for (size_t b = 0; b < buckets; ++b) ix->bucket_start[b + 1] += ix->bucket_start[b];
    std::vector<uint32_t> fill(ix->bucket_start.begin(), ix->bucket_start.end() - 1);
    std::vector<std::pair<uint64_t, uint32_t>> laid(ix->cells.size());
    for (const auto& c : ix->cells) laid[fill[cell_bucket(c.first, ix->bucket_mask)]++] = c;
    ix->cells.swap(laid);
    ix->usable = true;
}

// Looks the item up as cong_find_match would find it in the tracked section
// with the index's tolerance; false when the index cannot answer.
bool match_index_find(const match_index& ix, const zitem* item, int level, zitem** found, zitemref* found_ref)
{
    *found = nullptr;
    if (!ix.usable || !item || item->kind != TLINE) return false;
    const zgeomline_tag& q = item_as_line(item)->seg;
    int64_t cx = 0, cy = 0;
    double fx = 0, fy = 0;
    if (grid_cell(q.start, ix.cell, &cx, &cy, &fx, &fy) <= 0) return false;
    int x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    grid_reach(fx, &x_lo, &x_hi);
    grid_reach(fy, &y_lo, &y_hi);
    // The box a scan along the item tests each node against.
    zsize_tag qb{}, box{};
    seg_extent(&q, &qb);
    extent_grow(&qb, ix.tol, &box);
    uint32_t best = UINT32_MAX;
    for (int dx = x_lo; dx <= x_hi; ++dx)
        for (int dy = y_lo; dy <= y_hi; ++dy) {
            const uint64_t key = cell_key(cx + dx, cy + dy);
            const size_t b = cell_bucket(key, ix.bucket_mask);
            for (uint32_t i = ix.bucket_start[b]; i < ix.bucket_start[b + 1]; ++i) {
                const auto* at = &ix.cells[i];
                if (at->first != key || at->second >= best) continue;
                const match_index::entry& e = ix.entries[at->second];
                const zsize_tag& n = e.leaf->extent;
                const bool meets = e.leaf->noextent || (box.xmax > n.xmin && n.xmax > box.xmin &&
                                                        box.ymax > n.ymin && n.ymax > box.ymin);
                if (meets && items_congruent(item, e.item, level, ix.tol)) best = at->second;
            }
        }
    if (best == UINT32_MAX) return true;
    const match_index::entry& e = ix.entries[best];
    *found = item_copy(e.item);
    if (found_ref) itemref_copy(&ix.refs[e.ref], found_ref);
    return true;
}

// The counterparts of candidate copy list `items` for every master but the
// first; false (and the list freed) when one finds no match. The index is
// filled at the first call.
bool match_rest(const zcongruent_state& st, const zrefitem* masters, const ztransform_tag& t, zrefitem** items,
                match_index* index)
{
    if (!index->built) match_index_build(st, index);
    zrefitem* tail = *items;
    while (tail && tail->next) tail = tail->next;
    for (const zrefitem* m = masters->next; m; m = m->next) {
        zitem* moved = item_copy(m->item);
        to_start_frame(&m->ref, moved);
        xform_apply_item(&t, moved);
        zitem* found = nullptr;
        zitemref fref{};
        if (!match_index_find(*index, moved, st.opts.match_level, &found, &fref))
            cong_find_match(moved, &st.section, &st.filter, st.opts.match_level, st.opts.tolerance, &found, &fref);
        item_free(&moved);
        if (!found) {
            refitem_list_free(items);
            return false;
        }
        tail = refitem_insert_after(items, tail, found, &fref);
    }
    return true;
}

// The master with the nearest section to `target` and the relative path
// from its section there; 0-based index, -1 when none reaches it.
int nearest_master(const zrefitem* masters, const zitemtree* target, char* path, int* len, int cap)
{
    int best = -1, best_dist = 0, index = 0;
    std::vector<char> buf(cap);
    for (const zrefitem* m = masters; m; m = m->next, ++index) {
        int n = 0;
        const int dist = section_rel_path(m->ref.section, target, buf.data(), &n, cap);
        if (dist < 0) continue;
        if (best < 0 || dist < best_dist) {
            best = index;
            best_dist = dist;
            std::memcpy(path, buf.data(), n);
            *len = n;
        }
    }
    return best;
}

zrefitem* refitem_at(zrefitem* head, int index)
{
    for (int i = 0; head && i < index; ++i) head = head->next;
    return head;
}

// Copies the new master into every copy but the identity (each copy's list
// grows by one record, a placeholder of line 0 where the item could not be
// placed, so positions stay aligned).
void add_new_item(zdoc_tag* doc, const zrefitem* item)
{
    zcongruent_state& st = doc->congruent;
    char path[ITEMREF_PATH_MAX];
    int len = 0;
    const int k = nearest_master(st.masters, item->ref.section, path, &len, ITEMREF_PATH_MAX);
    zview_tag* view = current_view_get();
    for (zcongcopy* c = st.copies; c; c = c->next) {
        if (c->identity) {
            refitem_append(&c->items, &item->ref, item->item, true);
            continue;
        }
        zrefitem* base = k >= 0 ? refitem_at(c->items, k) : nullptr;
        zitemref target{};
        bool placed = false;
        if (base && base->ref.section) {
            if (len == 0) {
                itemref_copy(&base->ref, &target);
            } else {
                section_path_find(path, len, &base->ref, &target);
                if (!msgcode_ok()) {
                    msgcode_clear();
                    target.section = nullptr;
                }
            }
        }
        zitem* moved = item_copy(item->item);
        to_start_frame(&item->ref, moved);
        xform_apply_item(&c->xform, moved);
        // Nothing is added inside a placed design (see update_copies).
        if (target.section && target.placed_count == 0) {
            const int last = line_last(target.section);
            const int line = last + 10;
            if (line <= kLineMax) {
                if (view && view->cur.section == target.section && line >= view->cur_line)
                    view->cur_line = static_cast<int16_t>(std::min(last + 20, kLineMax));
                moved->line = static_cast<int16_t>(line);
                zitem* stored = item_copy(moved);
                to_section_frame(&target, stored);
                itemtree_add_item_cur(&stored, target.section);
                // The copy is part of the command's change: UNDO takes it out.
                change_note_new_node_range(doc, target.section, line, line);
                refitem_append(&c->items, &target, moved, false);
                placed = true;
            }
        }
        if (!placed) {
            moved->line = 0;
            refitem_append(&c->items, base ? &base->ref : &item->ref, moved, false);
        }
    }
}

// Replays every master into the copies: each counterpart entry is replaced
// by the master's current item mapped by the copy's transform, or deleted
// when the master has gone.
void update_copies(zdoc_tag* doc)
{
    zcongruent_state& st = doc->congruent;
    std::vector<zrefitem*> cursor;  // each copy's counterpart of the current master
    for (zcongcopy* c = st.copies; c; c = c->next) cursor.push_back(c->items);
    for (zrefitem* m = st.masters; m; m = m->next) {
        zitemtree* entry = m->ref.section ? section_find_line(m->ref.section, m->item->line) : nullptr;
        const zitem* master = (entry && entry->item && is_curve_kind(entry->item)) ? entry->item : nullptr;
        // A master unchanged since it was last replayed needs nothing: its
        // counterparts already hold it (each hook propagates, so this is the
        // common case).
        if (master && m->item && same_entry(master, m->item)) {
            for (zrefitem*& cp : cursor)
                if (cp) cp = cp->next;
            continue;
        }
        zitem* source = nullptr;
        if (master) {
            source = item_copy(master);
            to_start_frame(&m->ref, source);
        }
        size_t ci = 0;
        for (zcongcopy* c = st.copies; c; c = c->next, ++ci) {
            zrefitem* cp = cursor[ci];
            if (cp) cursor[ci] = cp->next;
            if (c->identity) continue;
            if (!cp || !cp->item || cp->item->line <= 0 || !cp->ref.section) continue;
            // A copy inside a placed design is another file's content, which
            // no command writes: it is left as it is (written, its undo note
            // named the placed design's section by a path from this
            // design's root, and UNDO put its lines into the root).
            if (cp->ref.placed_count > 0) continue;
            // Only a line, arc or bezier is a counterpart still: a command may
            // have put something else on its line (REVLINEIN puts a section of
            // the split lines there), which the replay must not delete.
            zitemtree* there = section_find_line(cp->ref.section, cp->item->line);
            if (!there || !there->item || !is_curve_kind(there->item)) continue;
            zitem* moved = source ? mapped_copy(source, c->xform) : nullptr;
            if (moved) {
                moved->line = cp->item->line;
                to_section_frame(&cp->ref, moved);
                if (same_entry(moved, there->item)) {
                    item_free(&moved);
                    continue;
                }
            }
            // Replaying is part of the command's change: UNDO gives the
            // counterpart back as it was.
            change_note_old_node_range(doc, cp->ref.section, cp->item->line, cp->item->line);
            section_delete_line(cp->ref.section, cp->item->line);
            if (moved) {
                itemtree_add_item_cur(&moved, cp->ref.section);
                change_note_new_node_range(doc, cp->ref.section, cp->item->line, cp->item->line);
            }
        }
        item_free(&source);
        if (master) {
            // What the copies now hold, for the next comparison. The entry is
            // found again: a counterpart on the master's own line (an item
            // that a copy's transform maps onto itself) was replaced above.
            entry = section_find_line(m->ref.section, m->item->line);
            if (entry && entry->item && is_curve_kind(entry->item)) {
                zitem* kept = item_copy(entry->item);
                item_free(&m->item);
                m->item = kept;
            }
        }
    }
}

// The items of the set that are not masters yet (copies, with their
// references); only lines, arcs and beziers inside the tracked section.
// An item of a copy (a counterpart) is not taken either: it follows its
// master, which the next replay writes over it. Taken as a master it would
// be copied into every other copy through that copy's transform, landing
// where neither copy has anything (both transforms applied), and each later
// edit of those lines would copy them again.
zrefitem* collect_new(zdoc_tag* doc, zrefset* set)
{
    zcongruent_state& st = doc->congruent;
    zrefitem* fresh = nullptr;
    auto is_counterpart = [&](const zitemref& ref, int line) {
        for (const zcongcopy* c = st.copies; c; c = c->next)
            if (!c->identity && refitems_hold(c->items, ref, line)) return true;
        return false;
    };
    zseldata accept;
    filter_init(&accept);
    zscandata* s = nullptr;
    zrefset* rest = set->next;
    set->next = nullptr;
    proc_scan_setup(&set->ref, &accept, set, 1, xform_identity, nullptr, 0, &s);
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        if (!it) continue;
        const bool take = is_curve_kind(it) && itemref_contains(&st.section, &s->pos) &&
                          !refitems_hold(st.masters, s->pos, it->line) && !is_counterpart(s->pos, it->line);
        if (take) {
            zitem* local = it;
            refitem_append(&fresh, &s->pos, local, false);
            it = nullptr;
        } else {
            item_free(&it);
        }
    }
    if (it) item_free(&it);
    if (s) scan_end(&s);
    set->next = rest;
    if (!msgcode_ok()) msgcode_clear();
    return fresh;
}

// Direct sub-sections of a section in line order (named sections only, not
// placed designs).
std::vector<zitemtree*> direct_subsections(zitemtree* section)
{
    std::vector<zitemtree*> out;
    for (int l = line_find_from(section, 0); l > 0; l = line_next(section, l)) {
        zitemtree* e = section_find_line(section, l);
        if (e && e->header && !e->header->placement) out.push_back(e);
        if (l >= kLineMax) break;
    }
    return out;
}

// Copies of every line and bezier below the section, in its frame.
zitem* section_curves(const zitemref* ref)
{
    zseldata accept;
    filter_init(&accept);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zscandata* s = nullptr;
    scan_start(ref, nullptr, kPointTol, &accept, 1, xform_identity, 1, &s);
    zitem* it = nullptr;
    while (s && scan_next(&s, &it)) {
        if (!it) continue;
        if (is_curve_kind(it)) itemlist_append_tail(it, &head, &tail);
        else item_free(&it);
    }
    if (s) scan_end(&s);
    return head;
}

// Every item of the list, mapped by t, finds a match in the section.
bool all_match(const zitem* items, const ztransform_tag& t, const zitemref* ref, int level, float tol)
{
    zseldata accept;
    filter_init(&accept);
    for (const zitem* it = items; it; it = it->link) {
        zitem* moved = mapped_copy(it, t);
        zitem* found = nullptr;
        cong_find_match(moved, ref, &accept, level, tol, &found, nullptr);
        item_free(&moved);
        if (!found) return false;
        item_free(&found);
    }
    return true;
}

}  // namespace

// ---- Records

zrefitem* refitem_new()
{
    // A tracking run takes one record per item of every copy: fill the pool
    // a block at a time. Pooled records stay for the process.
    if (!refitem_pool.free) {
        constexpr int BLOCK = 1024;
        zrefitem* block = new zrefitem[BLOCK]{};
        for (int i = BLOCK - 1; i >= 0; --i) pool_push(refitem_pool, &block[i]);
    }
    zrefitem* r = pool_take(refitem_pool);
    r->item = nullptr;
    r->code = 0;
    r->next = nullptr;
    return r;
}

void refitem_release(zrefitem** rec)
{
    if (!rec || !*rec) return;
    pool_push(refitem_pool, *rec);
    *rec = nullptr;
}

void refitem_list_free(zrefitem** head)
{
    if (!head) return;
    zrefitem* r = *head;
    while (r) {
        zrefitem* next = r->next;
        item_free(&r->item);
        pool_push(refitem_pool, r);
        r = next;
    }
    *head = nullptr;
}

zrefitem* refitem_append(zrefitem** head, const zitemref* ref, zitem* item, bool copy)
{
    zrefitem* r = refitem_new();
    if (ref) itemref_copy(ref, &r->ref);
    else r->ref = zitemref{};
    r->item = copy ? item_copy(item) : item;
    zrefitem** slot = head;
    while (*slot) slot = &(*slot)->next;
    *slot = r;
    return r;
}

zrefitem* refitem_insert_after(zrefitem** head, zrefitem* after, zitem* item, const zitemref* ref)
{
    zrefitem* r = refitem_new();
    if (ref) itemref_copy(ref, &r->ref);
    else r->ref = zitemref{};
    r->item = item;
    if (after) {
        r->next = after->next;
        after->next = r;
    } else {
        r->next = *head;
        *head = r;
    }
    return r;
}

int refitem_count(const zrefitem* head)
{
    int n = 0;
    for (; head; head = head->next) ++n;
    return n;
}

void refitem_sort_chord(zrefitem** head)
{
    std::vector<zrefitem*> v;
    for (zrefitem* r = *head; r; r = r->next) v.push_back(r);
    auto chord = [](const zrefitem* r) {
        const zcoord_tag s = item_start_point_val(r->item), e = item_end_point_val(r->item);
        return point_dist(s.x, s.y, e.x, e.y);
    };
    std::stable_sort(v.begin(), v.end(), [&](const zrefitem* a, const zrefitem* b) { return chord(a) > chord(b); });
    zrefitem* prev = nullptr;
    *head = nullptr;
    for (zrefitem* r : v) {
        r->next = nullptr;
        if (prev) prev->next = r;
        else *head = r;
        prev = r;
    }
}

zcongcopy* congcopy_new()
{
    zcongcopy* c = pool_take_zeroed(congcopy_pool);
    c->xform = xform_identity;
    return c;
}

void congcopy_release(zcongcopy** copy)
{
    if (!copy || !*copy) return;
    refitem_list_free(&(*copy)->items);
    pool_push(congcopy_pool, *copy);
    *copy = nullptr;
}

void congcopy_list_free(zcongcopy** head)
{
    if (!head) return;
    zcongcopy* c = *head;
    while (c) {
        zcongcopy* next = c->next;
        congcopy_release(&c);
        c = next;
    }
    *head = nullptr;
}

void congcopy_dedupe(zcongcopy** head)
{
    for (zcongcopy* keep = *head; keep; keep = keep->next) {
        zcongcopy* prev = keep;
        zcongcopy* c = keep->next;
        while (c) {
            zcongcopy* next = c->next;
            if (xform_equal(&keep->xform, &c->xform)) {
                prev->next = next;
                congcopy_release(&c);
            } else {
                prev = c;
            }
            c = next;
        }
    }
}

zcongmember* congmember_new()
{
    zcongmember* m = pool_take_zeroed(congmember_pool);
    m->xform = xform_identity;
    return m;
}

void congmember_release(zcongmember** member)
{
    if (!member || !*member) return;
    pool_push(congmember_pool, *member);
    *member = nullptr;
}

void congmember_list_free(zcongmember** head)
{
    if (!head) return;
    zcongmember* m = *head;
    while (m) {
        zcongmember* next = m->next;
        pool_push(congmember_pool, m);
        m = next;
    }
    *head = nullptr;
}

void conggroup_list_free(zconggroup** head, bool free_sections)
{
    if (!head) return;
    zconggroup* g = *head;
    while (g) {
        zconggroup* next = g->next;
        itemlist_free(&g->items);
        if (free_sections)
            for (zcongmember* m = g->members; m; m = m->next) itemtree_free(&m->section);
        congmember_list_free(&g->members);
        g->count = 0;
        pool_push(conggroup_pool, g);
        g = next;
    }
    *head = nullptr;
}

// ---- Matching

void cong_find_match(const zitem* item, const zitemref* ref, const zseldata* filter, int match_level,
                     float tolerance, zitem** found, zitemref* found_ref)
{
    *found = nullptr;
    if (!item || !ref || !ref->section || !is_curve_kind(item)) return;
    zitem* mask = nullptr;
    const zitem* key = item;
    if (item->kind != TLINE) {
        zsize_tag box{};
        item_extent(const_cast<zitem*>(item), &box);
        mask = item_new_mask_box(box);
        key = mask;
    }
    // The scan hands out the tree's own items (sections and ends are made for
    // the walk and freed here); only an item of a placed design is mapped, and
    // only the match is copied.
    zscandata* s = nullptr;
    scan_start(ref, key, tolerance, filter, 1, xform_identity, 0, &s);
    zitem* it = nullptr;
    while (s && scan_next(&s, &it)) {
        if (!it) continue;
        if (it->kind == TSECTION || it->kind == TNULL) {
            item_free(&it);
            continue;
        }
        zitem* mapped = nullptr;
        if (s->level && s->level->placement_class != 0) {
            mapped = item_copy(it);
            xform_apply_item(&s->level->placement, mapped);
        }
        if (items_congruent(item, mapped ? mapped : it, match_level, tolerance)) {
            if (found_ref) itemref_copy(&s->pos, found_ref);
            *found = mapped ? mapped : item_copy(it);
            break;
        }
        item_free(&mapped);
    }
    if (s) scan_end(&s);
    item_free(&mask);
}

void cong_item_xforms(const zcongopts* opts, const zitem* a, const zitem* b, zcongcopy** out)
{
    if (!a || !b || a->kind != b->kind || !is_curve_kind(a)) return;
    const float tol = opts->tolerance;
    if (!(std::fabs(item_length(a) - item_length(b)) < tol)) return;
    if (!attributes_match(a, b, opts->match_level)) return;
    if (a->kind == TLINE) {
        const float ra = item_as_line(a)->seg.radius, rb = item_as_line(b)->seg.radius;
        const float d = (ra > kLongRadius && rb > kLongRadius) ? ra * kRadiusSlope + kPointTol : kPointTol;
        if (std::fabs(ra - rb) > d) return;
    }
    const zcoord_tag sa = item_start_point_val(a), ea = item_end_point_val(a);
    const zcoord_tag sb = item_start_point_val(b), eb = item_end_point_val(b);
    zcoord_tag ua{}, ub{};
    float dist = 0;
    point_unit_dir(&sa, &ea, &ua, &dist);
    point_unit_dir(&sb, &eb, &ub, &dist);
    float co = ua.x * ub.x + ua.y * ub.y;
    float si = ua.x * ub.y - ua.y * ub.x;
    snap_pair(&co, &si);
    float c2 = ua.x * ua.x - ua.y * ua.y;
    float s2 = 2 * ua.x * ua.y;
    snap_pair(&c2, &s2);

    ztransform_tag r{};
    r.a = co;
    r.b = -si;
    r.c = si;
    r.d = co;
    ztransform_tag m{};
    m.a = c2;
    m.b = s2;
    m.c = s2;
    m.d = -c2;
    ztransform_tag h{};
    h.a = -1;
    h.d = -1;

    ztransform_tag t[4];
    t[0] = r;
    anchor(&t[0], sa, sb);
    t[1] = linear_mul(r, h);
    anchor(&t[1], sa, eb);
    t[2] = linear_mul(r, m);
    anchor(&t[2], sa, sb);
    t[3] = linear_mul(linear_mul(r, h), m);
    anchor(&t[3], sa, eb);

    for (int i = 0; i < 4; ++i) {
        if (!candidate_fits(t[i], a, b)) continue;
        const bool mirrored = i >= 2;
        const bool turned_ok = (i == 0 || i == 2) ? co >= kSameDir : co <= -kSameDir;
        bool keep = (!mirrored || opts->negate) && (opts->rotate || turned_ok);
        if (!keep && mirrored && opts->xneg && is_pure_mirror_x(t[i])) keep = true;
        if (!keep) continue;
        zcongcopy* cell = congcopy_new();
        cell->xform = t[i];
        congcopy_append(out, cell);
    }
}

void cong_candidate_xforms(const zcongopts* opts, const zitem* list_a, const zitem* list_b, zcongcopy** out)
{
    std::vector<zcongcopy*> subs;
    for (const zitem* a = list_a; a; a = a->link)
        for (const zitem* b = list_b; b; b = b->link) {
            zcongcopy* sub = nullptr;
            cong_item_xforms(opts, a, b, &sub);
            if (sub) subs.push_back(sub);
        }
    zcongcopy* merged = nullptr;
    bool any = true;
    while (any) {
        any = false;
        for (zcongcopy*& sub : subs) {
            if (!sub) continue;
            zcongcopy* cell = sub;
            sub = sub->next;
            congcopy_append(&merged, cell);
            any = true;
        }
    }
    congcopy_dedupe(&merged);
    while (merged) {
        zcongcopy* cell = merged;
        merged = merged->next;
        congcopy_append(out, cell);
    }
}

// ---- Tracking

void cong_state_free(zdoc_tag* doc)
{
    if (!doc) return;
    zcongruent_state& st = doc->congruent;
    const bool was_on = st.count != 0 || st.masters || st.copies;
    held_refs.erase(doc);
    zrefitem* waiting = deferred_take(doc);
    refitem_list_free(&waiting);
    congcopy_list_free(&st.copies);
    refitem_list_free(&st.masters);
    filter_reset(&st.filter);
    st = zcongruent_state{};
    if (was_on) display_list_clear();
}

void cong_begin(zdoc_tag* doc, const zcongopts* opts, const zitemref* section, const zseldata* filter,
                zrefset* refs)
{
    if (!doc || !section || !section->section) return;
    busy_scope busy;
    cong_state_free(doc);
    zcongruent_state& st = doc->congruent;
    zseldata accept;
    filter_init(&accept);
    if (!filter) filter = &accept;

    zrefitem* masters = nullptr;
    zscandata* s = nullptr;
    proc_scan_setup(section, filter, refs, 1, xform_identity, nullptr, 0, &s);
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        if (!it) continue;
        if (is_curve_kind(it)) {
            refitem_append(&masters, &s->pos, it, false);
            it = nullptr;
        } else {
            item_free(&it);
        }
    }
    if (it) item_free(&it);
    if (s) scan_end(&s);
    if (!masters || !msgcode_ok()) {
        refitem_list_free(&masters);
        return;
    }
    refitem_sort_chord(&masters);

    // The state is filled first: the search below matches with its filter.
    st.masters = masters;
    st.opts = *opts;
    itemref_copy(section, &st.section);
    filter_copy(filter, &st.filter);

    zitem* first = item_copy(masters->item);
    to_start_frame(&masters->ref, first);
    const float l0 = item_length(first);
    std::unordered_set<itemkey, itemkey_hash> master_keys, taken;
    const int master_count = refitem_count(masters);
    master_keys.reserve(static_cast<size_t>(master_count));
    for (const zrefitem* m = masters; m; m = m->next) master_keys.insert(key_of(m));

    zcongcopy* copies = nullptr;
    zcongcopy** copies_tail = &copies;
    int count = 0;
    match_index index;
    s = nullptr;
    proc_scan_setup(section, filter, nullptr, 1, xform_identity, nullptr, 0, &s);
    while (s && proc_scan_next(&s, &it)) {
        if (!it) continue;
        if (!is_curve_kind(it) || !(std::fabs(item_length(it) - l0) < opts->tolerance)) {
            item_free(&it);
            continue;
        }
        zitemref qref{};
        itemref_copy(&s->pos, &qref);
        zcongcopy* cands = nullptr;
        cong_item_xforms(opts, first, it, &cands);
        for (zcongcopy* t = cands; t; t = t->next) {
            zrefitem* items = nullptr;
            refitem_append(&items, &qref, it, true);
            if (!match_rest(st, masters, t->xform, &items, &index)) continue;
            const bool identity = xform_is_identity_tol(&t->xform);
            // A copy that shares an item with the masters (a symmetric master
            // set finding itself turned) or with a copy found before would
            // have its items written twice: only the first finding stands.
            bool clash = false;
            for (const zrefitem* r = items; r && !clash; r = r->next) {
                const itemkey k = key_of(r);
                clash = taken.count(k) != 0 || (!identity && master_keys.count(k) != 0);
            }
            if (clash) {
                refitem_list_free(&items);
                break;
            }
            for (const zrefitem* r = items; r; r = r->next) taken.insert(key_of(r));
            zcongcopy* copy = congcopy_new();
            copy->xform = t->xform;
            copy->items = items;
            copy->identity = identity ? 1 : 0;
            copy->next = nullptr;
            *copies_tail = copy;
            copies_tail = &copy->next;
            ++count;
            break;
        }
        congcopy_list_free(&cands);
        item_free(&it);
    }
    if (it) item_free(&it);
    if (s) scan_end(&s);
    item_free(&first);
    if (!msgcode_ok() || count == 0) {
        congcopy_list_free(&copies);
        cong_state_free(doc);
        return;
    }
    st.copies = copies;
    st.count = count;
}

namespace {

// Puts copies of the fresh items into every copy and makes them masters
// (the list is taken over).
void adopt(zdoc_tag* doc, zrefitem* fresh)
{
    zcongruent_state& st = doc->congruent;
    for (zrefitem* r = fresh; r; r = r->next) add_new_item(doc, r);
    zrefitem** tail = &st.masters;
    while (*tail) tail = &(*tail)->next;
    *tail = fresh;
}

}  // namespace

void cong_propagate(zdoc_tag* doc, zrefset* set)
{
    display_list_clear();
    if (!doc || doc->congruent.count == 0) return;
    refs_refresh(doc);
    if (doc->congruent.count == 0) return;
    busy_scope busy;
    // New masters that wait for the end of the command come first (ENDCONG
    // or the end of a delete inside a command file run as one command).
    zrefitem* fresh = deferred_take(doc);
    zrefitem** tail = &fresh;
    while (*tail) tail = &(*tail)->next;
    if (set && current_view_get()) refitems_merge_new(&fresh, &tail, collect_new(doc, set));
    update_copies(doc);
    adopt(doc, fresh);
}

void cong_defer_begin(zdoc_tag* doc)
{
    (void)doc;
    ++defer_depth;
}

void cong_defer_end(zdoc_tag* doc)
{
    (void)doc;
    if (defer_depth == 0 || --defer_depth > 0) return;
    zdoc_tag* d = deferred_doc;
    if (!d) return;  // no change hook ran
    zrefitem* fresh = deferred_take(d);
    if (d->congruent.count != 0) refs_refresh(d);
    if (d->congruent.count == 0) {
        refitem_list_free(&fresh);
        return;
    }
    // A new master whose section went with the command has nothing to copy.
    for (zrefitem** at = &fresh; *at;) {
        if ((*at)->ref.section) {
            at = &(*at)->next;
            continue;
        }
        zrefitem* gone = *at;
        *at = gone->next;
        gone->next = nullptr;
        refitem_list_free(&gone);
    }
    // The command's own code stands; the replay's lookups may set and clear
    // codes of their own.
    const zmsgcode code = zstate->msgcode;
    msgcode_clear();
    {
        busy_scope busy;
        display_list_clear();
        // The new masters are copied as they were registered and have
        // changed since: one replay takes them along with the others.
        adopt(d, fresh);
        update_copies(d);
    }
    zstate->msgcode = code;
}

void cong_note_range(zdoc_tag* doc, zitemtree* section, int first, int last)
{
    if (!doc || doc->congruent.count == 0 || engine_busy || !section) return;
    refs_refresh(doc);
    if (doc->congruent.count == 0) return;
    zitemref ref{};
    itemref_init(doc, section, &ref);
    zrefset* set = itemref_node_new_line(&ref, static_cast<int16_t>(std::min(first, last)));
    set->ranges->last = static_cast<int16_t>(std::max(first, last));
    if (defer_depth > 0 && (!deferred_doc || deferred_doc == doc)) {
        deferred_doc = doc;
        if (current_view_get()) refitems_merge_new(&deferred_fresh, &deferred_tail, collect_new(doc, set));
    } else {
        cong_propagate(doc, set);
    }
    itemref_set_free(&set);
    // The lines may be deleted now, sections among them with them.
    if (first > last) std::swap(first, last);
    if (doc->congruent.count != 0)
        refs_hold(doc, [&](const zitemref& r) { return ref_in_range(r, section, first, last); });
}

void cong_after_insert(zdoc_tag* doc, const zitemref* ref, int line)
{
    if (!doc || doc->congruent.count == 0 || engine_busy || !ref || !ref->section) return;
    refs_refresh(doc);
    if (doc->congruent.count == 0) return;
    zcongruent_state& st = doc->congruent;
    // A line this command noted before it changed is a master already, one
    // that waits for the command's end.
    if (refitems_hold(st.masters, *ref, line) || (deferred_doc == doc && refitems_hold(deferred_fresh, *ref, line)))
        return;
    zitemtree* entry = section_find_line(ref->section, line);
    if (!entry || !entry->item || !is_curve_kind(entry->item)) return;
    if (!itemref_contains(&st.section, ref)) return;
    busy_scope busy;
    zitem* item = item_copy(entry->item);
    to_start_frame(ref, item);
    std::vector<std::pair<zitem*, zitemref>> found;
    bool all = true;
    for (zcongcopy* c = st.copies; c && all; c = c->next) {
        zitem* moved = mapped_copy(item, c->xform);
        zitem* f = nullptr;
        zitemref fref{};
        cong_find_match(moved, &st.section, &st.filter, st.opts.match_level, st.opts.tolerance, &f, &fref);
        item_free(&moved);
        if (f) found.emplace_back(f, fref);
        else all = false;
    }
    if (!all) {
        for (auto& f : found) item_free(&f.first);
        item_free(&item);
        return;
    }
    zitem* master = item_copy(entry->item);
    refitem_append(&st.masters, ref, master, false);
    size_t i = 0;
    for (zcongcopy* c = st.copies; c; c = c->next, ++i)
        refitem_append(&c->items, &found[i].second, found[i].first, false);
    item_free(&item);
}

void cong_after_insert_range(zdoc_tag* doc, const zitemref* ref, int first, int last)
{
    if (!doc || doc->congruent.count == 0 || engine_busy || !ref || !ref->section) return;
    if (first > last) std::swap(first, last);
    for (int l = line_find_from(ref->section, first); l > 0 && l <= last; l = line_next(ref->section, l)) {
        cong_after_insert(doc, ref, l);
        if (l >= kLineMax) break;
    }
}

void cong_hold_refs(zdoc_tag* doc)
{
    if (!doc || doc->congruent.count == 0) return;
    refs_refresh(doc);
    if (doc->congruent.count != 0) refs_hold(doc, [](const zitemref&) { return true; });
}

void cong_sync(zdoc_tag* doc)
{
    if (doc && doc->congruent.count != 0) cong_propagate(doc, nullptr);
}

int section_rel_path(const zitemtree* from, const zitemtree* to, char* out, int* len, int cap)
{
    *len = 0;
    if (!from || !to) return -1;
    std::vector<const zitemtree*> down;  // `to` and its ancestors, innermost first
    for (const zitemtree* n = to; n; n = n->header ? n->header->parent : nullptr) {
        down.push_back(n);
        if (down.size() > 100000) return -1;
    }
    int up = 0;
    const zitemtree* a = from;
    size_t steps = 0;
    for (; a; a = a->header ? a->header->parent : nullptr, ++up) {
        auto hit = std::find(down.begin(), down.end(), a);
        if (hit != down.end()) {
            steps = static_cast<size_t>(hit - down.begin());
            break;
        }
        if (up > 100000) return -1;
    }
    if (!a) return -1;
    const bool at_root = !(a->header && a->header->parent);
    auto put = [&](char ch) {
        if (*len < cap) out[(*len)++] = ch;
    };
    if (up > 0 && at_root) put(':');
    else
        for (int j = 0; j < up; ++j) put('^');
    for (size_t i = steps; i-- > 0;) {
        const zsection_header* h = down[i]->header;
        int n = h ? SECTION_NAME_LEN : 0;
        while (n > 0 && h->name[n - 1] == ' ') --n;
        for (int c = 0; c < n; ++c) put(h->name[c]);
        if (i > 0) put(':');
    }
    return static_cast<int>(steps) + 100 * up;
}

// ---- Congruent sub-sections

void section_longest_items(const zitemref* ref, float tolerance, zitem** out, float* longest, int* count)
{
    *out = nullptr;
    *longest = 0;
    *count = 0;
    zitem* all = section_curves(ref);
    float max_len = 0;
    zitem* kept = nullptr;
    zitem* kept_tail = nullptr;
    while (all) {
        zitem* it = all;
        all = all->link;
        it->link = nullptr;
        ++*count;
        const float len = item_length(it);
        max_len = std::max(max_len, len);
        if (len > max_len - tolerance) itemlist_append_tail(it, &kept, &kept_tail);
        else item_free(&it);
    }
    zitem* tail = nullptr;
    while (kept) {
        zitem* it = kept;
        kept = kept->link;
        it->link = nullptr;
        if (item_length(it) > max_len - tolerance) itemlist_append_tail(it, out, &tail);
        else item_free(&it);
    }
    *longest = max_len;
}

void congsec_find_groups(const zitemref* ref, const zcongopts* opts, zconggroup** out)
{
    *out = nullptr;
    if (!ref || !ref->section) return;
    std::vector<zitemtree*> rest = direct_subsections(ref->section);
    zconggroup* tail = nullptr;
    while (!rest.empty()) {
        zconggroup* g = pool_take_zeroed(conggroup_pool);
        zcongmember* head = congmember_new();
        head->section = rest.front();
        rest.erase(rest.begin());
        g->members = head;
        g->count = 1;
        zitemref href = *ref;
        href.section = head->section;
        g->items = section_curves(&href);
        zitem* hlong = nullptr;
        float hmax = 0;
        int hcount = 0;
        section_longest_items(&href, opts->tolerance, &hlong, &hmax, &hcount);
        zcongmember* mtail = head;
        for (size_t i = 0; i < rest.size();) {
            zitemref mref = *ref;
            mref.section = rest[i];
            zitem* mlong = nullptr;
            float mmax = 0;
            int mcount = 0;
            section_longest_items(&mref, opts->tolerance, &mlong, &mmax, &mcount);
            bool joined = false;
            if (mcount == hcount && std::fabs(mmax - hmax) <= opts->tolerance) {
                zcongcopy* cands = nullptr;
                if (hcount == 0) congcopy_append(&cands, congcopy_new());
                else cong_candidate_xforms(opts, hlong, mlong, &cands);
                for (zcongcopy* t = cands; t && !joined; t = t->next) {
                    if (!all_match(g->items, t->xform, &mref, opts->match_level, opts->tolerance)) continue;
                    zcongmember* m = congmember_new();
                    m->section = rest[i];
                    m->xform = t->xform;
                    mtail->next = m;
                    mtail = m;
                    ++g->count;
                    joined = true;
                }
                congcopy_list_free(&cands);
            }
            itemlist_free(&mlong);
            if (joined) rest.erase(rest.begin() + static_cast<long>(i));
            else ++i;
        }
        itemlist_free(&hlong);
        if (tail) tail->next = g;
        else *out = g;
        tail = g;
    }
}

void congruent_hooks_install()
{
    undo_congruent_hooks.command_begin = cong_defer_begin;
    undo_congruent_hooks.command_end = cong_defer_end;
    undo_congruent_hooks.note_range = cong_note_range;
    undo_congruent_hooks.after_insert_range = cong_after_insert_range;
    undo_congruent_hooks.hold_refs = cong_hold_refs;
}
