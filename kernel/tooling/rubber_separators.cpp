// Separators of rubber pieces.

#include "kernel/tooling/rubber_separators.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

// Chooses where separators go along the rubber edges of a piece and stores them as bridge patterns
// on the lines of its outline. The outline is split into loops; for each loop a wanted number is
// worked out, positions are laid out along the joined edges, surplus ones are dropped, and the
// rest are carried over to the nearest line of a rebuilt outline. Crease rules gathered from the
// document can change how far a separator reaches. The outline list is replaced on the way, so
// callers must take the new pointer from the piece.
constexpr float SEP_TOL = 0.005f;
// Upper limit for the passes that shrink the spacing when too few positions were found.
constexpr int SEP_PASSES = 9;
// Items with this pointage or more get no separator, but their length still counts in the
// distances along the chain.
constexpr int POINTAGE_NO_SEP = 100;
// A crease at this distance or farther leaves the reach of a separator as it is.
constexpr float CREASE_NEAR = 8.0f;
// var_get_string is given no buffer size, so this must cover the longest text it can write.
constexpr int VAR_TEXT_BUFFER = 4097;

// Full circles pass as well: item_is_circle is asked later about chains that hold only such items.
bool is_seg(const zitem* it)
{
    return it != nullptr && it->kind == TLINE;
}

float seg_len(const zitem* it)
{
    // Other kinds of curve count as 0, so they add nothing to the lengths that decide the number
    // of separators.
    return is_seg(it) ? item_as_line(it)->seg.length : 0.0f;
}

// A copy of the list without its construction items.
zitem* copy_without_build(const zitem* list)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        if (it->type == RUBBER_LT_BUILD)
            continue;
        zitem* c = item_copy(it);
        if (c == nullptr)
            continue;
        // The copy is cut off from any following item, so the new list is properly ended after
        // each append. The tail pointer keeps the original order.
        c->link = nullptr;
        *tail = c;
        tail = &c->link;
    }
    return head;
}

// Builds the loops from a copy, so the outline itself stays untouched. The caller frees the result
// with looplist_free; an outline of construction items only gives null.
zloop* loops_of(const zitem* outline, int16_t mode)
{
    zitem* copy = copy_without_build(outline);
    if (copy == nullptr)
        return nullptr;
    int16_t count = 0;
    int32_t open = 0;
    zloop* loops = loops_of_tree(loop_work_tree(copy), mode, SEP_TOL, &count, &open);
    // A message code left by the loop building is dropped; callers go by the returned loops alone.
    msgcode_clear();
    return loops;
}

// Copy of the rubber edges of a chain, tangent neighbours joined.
zitem* edge_chain(const zitem* items)
{
    // Items that are not rubber edge are left out, so separate runs of edge follow one another
    // directly in the result. Distances along this chain skip the gaps and can only be turned back
    // into points on this same chain.
    zitem* head = nullptr;
    zitem** tail = &head;
    for (const zitem* it = items; it != nullptr; it = it->link) {
        if (it->type != RUBBER_LT_EDGE || !is_seg(it))
            continue;
        zitem* c = item_copy(it);
        c->link = nullptr;
        *tail = c;
        tail = &c->link;
    }
    // Positions are laid out item by item. Without the join, an edge drawn as two lines of 50
    // would be treated as two short edges instead of one of 100.
    if (head != nullptr)
        chain_join_tangent_ex(head, SEP_TOL, 0);
    return head;
}

// Whether the piece counts as a ring: its loop with the most rubber edge
// has more than three quarters of its length in rubber edge.
bool piece_is_ring(const zitem* outline)
{
    // For a 100 by 20 rectangle the limit is 0.75 * 240 = 180: with rubber edge all round, 240
    // makes it a ring; with one long side only, 100 does not. No loops, or loops without rubber
    // edge, give false.
    zloop* loops = loops_of(outline, 3);
    float best_edge = -1.0f, best_total = 0.0f;
    for (zloop* l = loops; l != nullptr; l = l->link) {
        float edge = 0.0f, total = 0.0f;
        for (const zitem* it = l->items; it != nullptr; it = it->link) {
            total += seg_len(it);
            if (it->type == RUBBER_LT_EDGE)
                edge += seg_len(it);
        }
        if (edge > best_edge) {
            best_edge = edge;
            best_total = total;
        }
    }
    looplist_free(&loops);
    return best_edge > 0.0f && best_edge > 0.75f * best_total;
}

void append_position(float* positions, int* n, float p)
{
    // Positions beyond the capacity are silently left out; the caller's buffer must hold
    // RUBBER_SEP_MAX values.
    if (*n < RUBBER_SEP_MAX)
        positions[(*n)++] = p;
}

bool crease_base_code(int code)
{
    switch (code) {
    case 2: case 223: case 224: case 5: case 254: case 15: case 255:
        return true;
    default:
        return false;
    }
}

// Whether a rule of the type code counts as a crease.
bool crease_code(zdoc_tag* doc, int code)
{
    // Built-in codes are decided by the list alone. Only codes in the user range are looked up in
    // the document, and their gentp is then tested once, not followed further.
    if (crease_base_code(code))
        return true;
    if (code < RULETYPE_USER_FIRST || code > RULETYPE_USER_LAST)
        return false;
    const zruletype* t = rule_type_find(doc, static_cast<int16_t>(code));
    msgcode_clear();
    if (t == nullptr)
        return false;
    // Plain and composite types count for just two base codes, the kinds below for the whole list.
    if (t->kind == RTK_PLAIN || t->kind == RTK_COMPOSITE)
        return t->gentp == 5 || t->gentp == 15;
    // The comparison relies on the order of the enum: every kind from RTK_RECOMP on is treated
    // like a user type.
    if (t->kind == RTK_USER || t->kind == RTK_NOTCH || t->kind >= RTK_RECOMP)
        return crease_base_code(t->gentp);
    return false;
}

// Appends to the list without emptying it, so several sections can be gathered in turn. Each item
// taken over belongs to the list until rubber_creases_free.
void creases_of_section(zdoc_tag* doc, const zitemref* ref, std::vector<zrubcrease>* out)
{
    zseldata filter{};
    filter_for_class_types(false, &filter);
    zscandata* scan = nullptr;
    scan_start(ref, nullptr, SEP_TOL, &filter, 0, xform_identity, 1, &scan);
    zitem* item = nullptr;
    // The scan pointer stays null when the scan could not start, and the loop is then skipped.
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        if (is_seg(item)) {
            const float width = rule_item_thickness(doc, item);
            if (width > SEP_TOL && crease_code(doc, item->type)) {
                item->link = nullptr;
                out->push_back(zrubcrease{item, width});
                // The item now belongs to the list; clearing the pointer keeps it from being freed
                // or reused here.
                item = nullptr;
                continue;
            }
        }
        item_free(&item);
    }
    if (scan != nullptr)
        scan_end(&scan);
    criteria_release(&filter.criteria);
    msgcode_clear();
}

}  // namespace

// A rule path that exists and is not empty is the only source. Otherwise the creases of all three
// sections below are put together, without removing duplicates.
std::vector<zrubcrease> rubber_crease_rules(zdoc_tag* doc)
{
    std::vector<zrubcrease> out;
    if (doc == nullptr || doc->root == nullptr)
        return out;
    zitemref ref{};
    if (doc_path_resolve(doc, ":RULEPATH", &ref) && !doc_path_is_empty(doc, ":RULEPATH")) {
        creases_of_section(doc, &ref, &out);
        return out;
    }
    msgcode_clear();
    for (const char* path : {":L1", ":DIE", ":STRIP"}) {
        zitemref r{};
        if (doc_path_resolve(doc, path, &r))
            creases_of_section(doc, &r, &out);
        // A section that cannot be resolved is simply passed over, so its message code must not
        // remain.
        msgcode_clear();
    }
    return out;
}

void rubber_creases_free(std::vector<zrubcrease>* creases)
{
    for (zrubcrease& c : *creases)
        item_free(&c.item);
    // Emptying the list leaves no pointers to the freed items behind.
    creases->clear();
}

// Takes the line from the middle of the extent to the farthest start point as axis and measures
// how far the other start points lie from it. For a 100 by 20 rectangle the axis is a diagonal and
// the other corners are about 19.6 away, so it is wider than 15 but not wider than 20. Only start
// points count, not the bulge of an arc.
bool chain_wider_than(const zitem* list, float width)
{
    if (list == nullptr)
        return false;
    zsize_tag box{};
    itemlist_extent(const_cast<zitem*>(list), &box);
    const zcoord_tag c{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2};
    zcoord_tag far = c;
    float best = -1.0f;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        if (!item_is_curve(it))
            continue;
        const zcoord_tag s = item_start_point_val(it);
        const float d = std::hypot(s.x - c.x, s.y - c.y);
        if (d > best) {
            best = d;
            far = s;
        }
    }
    // Without a curve, or with all start points in the middle, there is no axis, and the division
    // below would fail.
    if (best <= 0.0f)
        return false;
    const float ux = (far.x - c.x) / best, uy = (far.y - c.y) / best;
    float reach = 0.0f;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        if (!item_is_curve(it))
            continue;
        const zcoord_tag s = item_start_point_val(it);
        reach = std::max(reach, std::fabs((s.x - c.x) * uy - (s.y - c.y) * ux));
    }
    return reach > width;
}

// Removes the position that is most crowded. The score is the gap to the nearer neighbour plus a
// tenth of the span between both neighbours; the small share of the index makes the earlier one go
// on a tie. On an open length of 100 with 10, 40, 50 and 90, the 40 scores about 14.0 and the 50
// about 15.0, so 40 goes.
void rubber_separator_drop(float* p, int* count, float total, bool closed)
{
    const int h = *count;
    // The count stays unchanged here, so a caller that loops down to a target must not ask for
    // less than one on a closed chain.
    if (h == 0 || (h == 1 && closed))
        return;
    int best = 0;
    float best_score = 0.0f;
    for (int i = 0; i < h; ++i) {
        // A closed chain takes its neighbours from round the end. On an open one the pretended
        // neighbours 1000 beyond the ends raise the score of the outer positions, so inner ones
        // tend to go first.
        const float u = i > 0 ? p[i - 1] : (closed ? p[h - 1] - total : -1000.0f);
        const float v = i < h - 1 ? p[i + 1] : (closed ? p[0] + total : total + 1000.0f);
        const float score = std::min(p[i] - u, v - p[i]) + 0.005f * static_cast<float>(i) + 0.1f * (v - u);
        if (i == 0 || score < best_score) {
            best = i;
            best_score = score;
        }
    }
    for (int i = best; i + 1 < h; ++i)
        p[i] = p[i + 1];
    *count = h - 1;
}

// Fits the reach to a crease that runs parallel to the edge nearby. The result replaces the given
// reach whether it is shorter or longer: a crease 5 away and 1 wide gives 5 - 0.5 = 4.5.
float rubber_separator_reach(const zitem* item, float d, const std::vector<zrubcrease>& creases, float reach)
{
    if (!is_seg(item) || creases.empty())
        return reach;
    const zgeomline_tag& seg = item_as_line(item)->seg;
    // The nearest crease item to a point, its nearest point and distance.
    auto nearest = [&](const zcoord_tag& p, zcoord_tag* q, float* dist) {
        int best = -1;
        *dist = 1e10f;
        for (size_t i = 0; i < creases.size(); ++i) {
            zcoord_tag foot{};
            float along = 0.0f, di = 1e10f;
            item_nearest_point(&p, creases[i].item, &foot, &along, &di);
            if (di < *dist) {
                *dist = di;
                *q = foot;
                best = static_cast<int>(i);
            }
        }
        return best;
    };
    zcoord_tag p{};
    seg_point_at(&seg, d, &p);
    zcoord_tag q{};
    float pq = 0.0f;
    const int k = nearest(p, &q, &pq);
    // With no crease found, q was never set, so this test must come before q is used.
    if (k < 0 || pq >= CREASE_NEAR)
        return reach;
    zcoord_tag foot{};
    float along = 0.0f, offset = 0.0f;
    seg_project_point(&seg, &q, &foot, &along, &offset);
    // A crease on the positive side of the line does not count. This depends on the direction of
    // the outline, which the placement fixes beforehand.
    if (offset > 0.0f)
        return reach;
    // A second point one unit further along, or one back near the end of the line, shows whether
    // the crease is parallel: it must find the same crease at the same distance.
    const float d2 = seg.length < d + 1.0f ? d - 1.0f : d + 1.0f;
    zcoord_tag p2{}, q2{};
    seg_point_at(&seg, d2, &p2);
    float pq2 = 0.0f;
    if (nearest(p2, &q2, &pq2) == k && std::fabs(pq2 - pq) < SEP_TOL)
        return pq - creases[static_cast<size_t>(k)].width / 2.0f;
    return reach;
}

// Adding 0.7 before cutting off rounds up from a remainder of 0.3. With a spacing of 40, an open
// length of 100 gives 3.2, so 3.
int rubber_separator_target(float length, float s0, bool ring_or_circle, bool wide)
{
    if (!(s0 > 0.0f))
        return 0;
    if (ring_or_circle) {
        // Short rings are counted at half the spacing, so they are held all round. With a spacing
        // of 40, a ring of 80 gives 4, one of 120 gives 5 and one of 240 gives 6.
        const int g = static_cast<int>(2.0f * length / s0 + 0.7f);
        if (g <= 5)
            return std::max(g, 3);
        return std::max(static_cast<int>(length / s0 + 0.7f), 5);
    }
    int d = std::max(static_cast<int>(length / s0 + 0.7f), 2);
    if (wide && d < 3)
        d = 3;
    return d;
}

// Writes distances along the chain and returns their number, which can be above the target, for
// the caller to thin out, or below it when the spacing cannot shrink further.
int rubber_separator_positions(const zitem* g, bool circle, const zrubparams& params, float w, int target,
                               float* positions)
{
    const float s0 = params.sep_dist;
    const float ist = params.end_dist;
    if (g == nullptr || !(s0 > 0.0f))
        return 0;
    int long_items = 0, items = 0;
    for (const zitem* it = g; it != nullptr; it = it->link) {
        ++items;
        if (it->pointage < POINTAGE_NO_SEP && seg_len(it) > 4.5f * w)
            ++long_items;
    }
    // With at most one long item, the shrinking spacing is used to put more separators on it. With
    // several, each is divided by the full spacing, and shrinking only lets short items gain a
    // single one.
    const bool few_long = long_items <= 1 || items == 1;
    float s = s0;
    int n = 0;
    for (int pass = 0; pass < SEP_PASSES; ++pass) {
        // Each pass starts afresh; positions of the previous one are overwritten.
        n = 0;
        float m = 0.0f;
        for (const zitem* it = g; it != nullptr; it = it->link) {
            const float len = seg_len(it);
            const float at = m;
            m += len;
            if (it->pointage >= POINTAGE_NO_SEP)
                continue;
            int k = 0;
            if (few_long && len > 4.5f * w) {
                k = static_cast<int>(len / s + 1.5f);
                if (k == 1)
                    k = 2;
            } else {
                k = static_cast<int>(len / s0 + 1.5f);
            }
            if (k < 2) {
                // Such an item is shorter than half the full spacing, so it gets its one
                // separator, in the middle, only in a later pass when the spacing has shrunk to
                // its length.
                if (len >= s && len >= 1.25f * w)
                    k = 1;
                else
                    continue;
            } else if (len / s0 <= 2.0f && !circle) {
                k = 2;
            }
            if (k == 1) {
                append_position(positions, &n, at + len / 2.0f);
                continue;
            }
            float first = 0.0f;
            if (item_is_circle(it))
                first = len / (2.0f * static_cast<float>(k));
            else
                first = 4.0f * ist > len ? 1.25f * w : ist;
            // At least two separators remain at this point, so the divisor is never zero.
            const float step = (len - 2.0f * first) / static_cast<float>(k - 1);
            // Where the separators would sit too close to the ends or to each other, the whole
            // item is left out in this pass.
            if (first < 0.625f * w || step < 1.25f * w)
                continue;
            for (int j = 0; j < k; ++j)
                append_position(positions, &n, at + first + static_cast<float>(j) * step);
        }
        if (n >= target || 1.5f * ist >= s || 2.0f * w >= s)
            break;
        // With a spacing of 40, an end distance of 10 and a width of 2, the passes use 40, 28,
        // 19.6 and then 15, the lower limit of 1.5 * 10, after which the loop ends.
        s *= 0.7f;
        if (s <= 1.5f * ist)
            s = 1.5f * ist;
        if (2.0f * w >= s)
            break;
    }
    return n;
}

// The clean-up of the outline at the top happens for every piece, also for one that then gets no
// separators. The creases are only read and stay with the caller.
void rubber_separators_place_creases(const zrubparams& params, const std::vector<zrubsel>& sels,
                                     const std::vector<zrubtype>& types, const std::vector<zrubcrease>& creases,
                                     zrubpiece* piece)
{
    if (piece == nullptr || piece->outline == nullptr)
        return;
    itemlist_clear_bridges(piece->outline);
    // The outline gets a fixed direction, because the reach is judged by the side on which a
    // crease lies.
    if (path_signed_area(piece->outline) < 0.0)
        chain_reverse(&piece->outline);
    // Edge lines still carrying rule type 1 would be passed over by edge_chain, which takes rubber
    // edges only.
    for (zitem* it = piece->outline; it != nullptr; it = it->link)
        if (it->type == 1)
            it->type = RUBBER_LT_EDGE;
    // Pieces without a type or selection record get no separators.
    if (piece->sel_index < 0 || piece->sel_index >= static_cast<int>(sels.size()) || piece->type_index < 0 ||
        piece->type_index >= static_cast<int>(types.size()))
        return;
    const zrubsel& sel = sels[static_cast<size_t>(piece->sel_index)];
    float w = 0.0f;
    // Slotted pieces have their own switch and width, and the profile of their type is not asked.
    if (sel.slotted) {
        if (!params.slot_sep)
            return;
        w = params.slot_width;
    } else {
        if (types[static_cast<size_t>(piece->type_index)].profile >= 2)
            return;
        w = params.sep_width;
    }
    const bool ring = piece_is_ring(piece->outline);
    const bool wide = !ring && chain_wider_than(piece->outline, sel.width);

    zloop* loops = loops_of(piece->outline, 8);
    // Gathers the items of all loops in one new list, which will carry the patterns and replace
    // the outline at the end.
    zitem* rebuilt = nullptr;
    zitem** tail = &rebuilt;
    for (zloop* l = loops; l != nullptr; l = l->link)
        for (const zitem* it = l->items; it != nullptr; it = it->link) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            *tail = c;
            tail = &c->link;
        }
    if (rebuilt != nullptr)
        chain_join_tangent_ex(rebuilt, SEP_TOL, 0);

    std::unique_ptr<float[]> pos(new float[RUBBER_SEP_MAX]);
    for (zloop* l = loops; l != nullptr; l = l->link) {
        zitem* g = edge_chain(l->items);
        if (g == nullptr)
            continue;
        const bool circle = item_is_circle(g);
        float total = 0.0f;
        for (const zitem* it = g; it != nullptr; it = it->link)
            total += seg_len(it);
        int target = rubber_separator_target(total, params.sep_dist, ring || circle, wide);
        int n = rubber_separator_positions(g, circle, params, w, target, pos.get());
        // One more than the target is tolerated, except at the minimum of two: a target of 3 keeps
        // up to 4.
        if (target > 2)
            ++target;
        // Surplus positions go one at a time, since each removal changes the gaps of its
        // neighbours.
        while (n > target)
            rubber_separator_drop(pos.get(), &n, total, ring);
        for (int i = 0; i < n; ++i) {
            zcoord_tag pt{}, foot{};
            chain_point_at(g, pos[i], &pt);
            float along = 0.0f;
            // The edge chain is a temporary copy, so each position is turned into a point and
            // looked up on the rebuilt outline.
            zitem* near = chain_nearest_point(rebuilt, &pt, &foot, &along);
            if (near == nullptr || !is_seg(near))
                continue;
            float d = 0.0f, dist = 0.0f;
            item_nearest_point(&pt, near, &foot, &d, &dist);
            const float reach = rubber_separator_reach(near, d, creases, sel.reach);
            std::unique_ptr<zbridgework> work(new zbridgework{});
            bridge_pattern_of_item(near, work.get());
            // A pattern of kind 3 already on the line is extended, so several separators on one
            // line share a pattern; any other kind is replaced by an empty one.
            if (work->kind != 3) {
                *work = zbridgework{};
                work->kind = 3;
            }
            work->side = static_cast<int16_t>(params.sep_kind + 30);
            work->width = w;
            // The pattern has a single value for the reach, so the last separator placed on a line
            // sets it for all of them.
            work->width2 = reach;
            work->value_count = 0;
            // Once the pattern is full, further positions on this line are left out.
            if (work->count < bridge_max)
                work->pos[work->count++] = d;
            item_bridge_pattern_set(work.get(), near);
        }
        itemlist_free(&g);
    }
    looplist_free(&loops);
    // The old items are freed here, so pointers into the former outline are no longer valid. If no
    // loop was found, the cleaned original stays.
    if (rebuilt != nullptr) {
        itemlist_free(&piece->outline);
        piece->outline = rebuilt;
    }
}

// Collects the creases anew for each piece and frees them afterwards; no pattern keeps a pointer
// to them.
void rubber_separators_place(zdoc_tag* doc, const zrubparams& params, const std::vector<zrubsel>& sels,
                             const std::vector<zrubtype>& types, zrubpiece* piece)
{
    std::vector<zrubcrease> creases = rubber_crease_rules(doc);
    rubber_separators_place_creases(params, sels, types, creases, piece);
    rubber_creases_free(&creases);
}

// Removes the old bridges and joins the lines before anything is decided, so with separators
// switched off the outline comes back joined and without bridges.
void rubber_piece_rebuild(zdoc_tag* doc, const zrubparams& params, const std::vector<zrubsel>& sels,
                          const std::vector<zrubtype>& types, int type_index, zitem** outline)
{
    if (outline == nullptr || *outline == nullptr)
        return;
    itemlist_clear_bridges(*outline);
    chain_join_tangent_closed(outline, SEP_TOL, 0);
    if (!params.use_sep || sels.empty() || types.empty())
        return;
    char var[40];
    // The type index counts from 0, the variables from 1: index 0 reads RUBT.R1.NAME$.
    std::snprintf(var, sizeof var, "RUBT.R%d.NAME$", type_index + 1);
    std::unique_ptr<char[]> name(new char[VAR_TEXT_BUFFER]);
    // The buffer is not initialised, so it is ended by hand unless the read succeeded.
    if (var_get_string(doc, var, name.get()) != 1)
        name[0] = '\0';
    msgcode_clear();
    const int sel = rubber_type_selection(doc, name.get());
    // The selection number counts from 1. Anything else becomes -1, with which the placement stops
    // after cleaning up the outline.
    zrubpiece piece{*outline, type_index, sel > 0 ? sel - 1 : -1};
    // The call may free the list it was given, so the caller's pointer must be set again from the
    // piece.
    rubber_separators_place(doc, params, sels, types, &piece);
    *outline = piece.outline;
}
