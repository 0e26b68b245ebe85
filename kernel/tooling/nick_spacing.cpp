// Nicks spread along a path: forbidden zones at corners and small arcs, the
// rounds that lay groups out between them until no item would hold too many
// nicks, and the write-back of the positions onto the path's items.

#include "kernel/tooling/nick_spacing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/runtime/undo_record.h"

namespace {

constexpr float nick_tol = 0.005f;
constexpr double sharp_turn_cos = 0.99026806874157036;  // cos(8 degrees)

// One item with the distances along the path at which it starts and ends. Each span starts where
// the one before it ended, so a position on the path can be matched to its item by comparing
// numbers.
struct span {
    const zitem* item;
    float start;
    float end;
};

std::vector<span> path_spans(const zitem* path)
{
    std::vector<span> out;
    float g = 0;
    for (const zitem* it = path; it != nullptr; it = it->link) {
        const float len = item_length(it);
        out.push_back({it, g, g + len});
        g += len;
    }
    return out;
}

// Closed means that the last item ends within nick_tol of where the first one starts. A single
// item that returns to its own start counts too.
bool path_closed(const zitem* path)
{
    if (path == nullptr)
        return false;
    const zitem* last = path;
    while (last->link != nullptr)
        last = last->link;
    const zcoord_tag a = item_start_point_val(path);
    const zcoord_tag b = item_end_point_val(last);
    return std::hypot(a.x - b.x, a.y - b.y) <= nick_tol;
}

// A radius of 0 is a straight line and is not an arc here. The tolerance lets an arc of exactly
// radius_limit count as small.
bool small_arc(const zitem* it, float radius_limit)
{
    if (it->kind != TLINE)
        return false;
    const float r = item_as_line(it)->seg.radius;
    return r > 0 && r < radius_limit + nick_tol;
}

}  // namespace

// Keeps the zones in rising order and apart from each other, which the layout relies on when it
// takes the gaps between neighbours. The range grows by margin at both ends, then either merges
// with the zones it meets or gets its own slot. Once nick_zone_max zones are held, a range that
// meets none of them is left out.
void zone_list_insert(float s, float e, float margin, zonelist* list)
{
    float lo = s - margin, hi = e + margin;
    int first = -1, last = -1;
    for (int i = 0; i < list->count; ++i) {
        if (hi > list->start[i] - nick_tol && lo < list->end[i] + nick_tol) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0) {
        if (list->count >= nick_zone_max)
            return;
        int at = list->count;
        for (int i = 0; i < list->count; ++i) {
            if (list->start[i] > hi) {
                at = i;
                break;
            }
        }
        for (int i = list->count; i > at; --i) {
            list->start[i] = list->start[i - 1];
            list->end[i] = list->end[i - 1];
        }
        list->start[at] = lo;
        list->end[at] = hi;
        ++list->count;
        return;
    }
    // Because the list is sorted, the zones met are a run from first to last, and they collapse
    // into one slot. With zones 0 to 2 and 5 to 7, a new 0.5 to 6.5 gives a single zone 0 to 7,
    // and gone is 1.
    lo = std::min(lo, list->start[first]);
    hi = std::max(hi, list->end[last]);
    list->start[first] = lo;
    list->end[first] = hi;
    const int gone = last - first;
    for (int i = last + 1; i < list->count; ++i) {
        list->start[i - gone] = list->start[i];
        list->end[i - gone] = list->end[i];
    }
    list->count -= gone;
}

// Fills list from scratch and returns its count. Zones are not cut to the path: a corner at
// distance 0 with clearance 1 gives -1 to 1. A clearance under nick_tol gives no zones at all.
int nick_corner_zones(const zitem* path, float clearance, float radius_limit, zonelist* list)
{
    list->count = 0;
    if (clearance < nick_tol || path == nullptr)
        return 0;
    const bool closed = path_closed(path);
    const std::vector<span> spans = path_spans(path);
    const size_t n = spans.size();
    for (size_t i = 0; i < n; ++i) {
        const span& cur = spans[i];
        const bool wrap = i + 1 == n;
        // The last item of an open path has no joint after it, so just its own arc is checked.
        if (wrap && !closed) {
            if (small_arc(cur.item, radius_limit))
                zone_list_insert(cur.start, cur.end, clearance, list);
            continue;
        }
        const span& next = spans[wrap ? 0 : i + 1];
        const float next_len = next.end - next.start;
        if (small_arc(cur.item, radius_limit)) {
            zone_list_insert(cur.start, cur.end, clearance, list);
        } else if (small_arc(next.item, radius_limit)) {
            zone_list_insert(cur.end, cur.end + next_len, clearance, list);
        } else if (cur.end - cur.start > nick_tol && next_len > nick_tol &&
                   item_pair_turn_dot(cur.item, next.item) < sharp_turn_cos) {
            zone_list_insert(cur.end, cur.end, clearance, list);
            // The seam of a closed path lies both at its full length and at 0, so a corner there
            // needs a zone at each end.
            if (wrap)
                zone_list_insert(0, 0, clearance, list);
        }
    }
    return list->count;
}

namespace {

// Shifts the group centre q so that a nick no longer straddles the nearest joint. e is the signed
// distance from that joint to q; it stays huge when the nearest end is a free end of an open path,
// so nothing moves there.
void clear_joint_in(const std::vector<span>& spans, bool closed, int per_group, float width, float spacing,
                    float* q)
{
    if (spans.empty())
        return;
    // The item whose span holds q (the last one past the end).
    auto it = std::lower_bound(spans.begin(), spans.end(), *q,
                               [](const span& s, float v) { return s.end < v; });
    const size_t at = it == spans.end() ? spans.size() - 1 : static_cast<size_t>(it - spans.begin());
    const span& s = spans[at];
    float e = 1e10f;  // q minus the joint
    if (*q < (s.start + s.end) / 2) {
        if (at > 0 || closed)
            e = *q - s.start;
    } else if (at + 1 < spans.size() || closed) {
        e = *q - s.end;
    }
    const float k = static_cast<float>(per_group);
    if (((k - 1) * spacing + width) / 2 <= std::fabs(e))
        return;
    for (int i = 0; i < per_group; ++i) {
        const float g = e + (static_cast<float>(i) - (k - 1) / 2) * spacing - width / 2;
        // g is the nick's near edge measured from the joint, and the whole group moves by the
        // shorter way off it. With one nick of width 1 at 10.2 and a joint at 10, g is -0.3, so q
        // becomes 10.5 and the nick runs from 10 to 11.
        if (g <= 0 && g + width >= 0) {
            *q -= (g + width > std::fabs(g)) ? g : g + width;
            return;
        }
    }
}

}  // namespace

void nick_group_clear_joint(const zitem* path, bool closed, int per_group, float width, float spacing, float* q)
{
    clear_joint_in(path_spans(path), closed, per_group, width, spacing, q);
}

// Lays out groups of k nicks of width w, t apart, and stores their centres in rec as distances
// along the path. a and b are the end offsets of an open path, c and r the clearance and radius
// limit for the zones, G the wanted group spacing. h is the wanted number of groups, or below 1 to
// let G decide. Returns 1 when the number had to be reduced.
int nick_path_distribute(zitem* path, float a, float b, float c, float r, int k, float w, bool clear_joints,
                         float t, float G, int h, znickpathdata* rec)
{
    rec->path = path;
    rec->first_offset = a;
    rec->end_offset = b;
    rec->nick_width = w;
    rec->nick_spacing = t;
    rec->group_spacing = G;
    rec->per_group = k;
    rec->groups = 0;
    rec->count = 0;
    rec->reduced = 0;
    rec->path_length = path != nullptr ? itemlist_length(path) : 0.0f;
    if (path == nullptr)
        return 0;
    const float L = rec->path_length;
    const std::vector<span> spans = path_spans(path);

    // m is the least distance between group centres: three nicks 2 apart and 0.5 wide need 6.5.
    const float m = k > 1 ? static_cast<float>(k) * t + w : 0.5f;
    G = std::max({G, 0.5f, m});
    const bool closed = path_closed(path);
    zonelist zones;
    int u = nick_corner_zones(path, c, r, &zones);
    const bool free_run = closed && u == 0;
    if (closed && u > 0) {
        // The first zone is repeated one path length on, so the stretch that runs over the seam
        // also lies between two neighbouring zones.
        zone_list_insert(zones.start[0] + L, zones.end[0] + L, 0, &zones);
        u = zones.count;
    }
    int stretches;
    int target;
    if (closed) {
        stretches = std::max(u - 1, 1);
        target = static_cast<int>(std::floor(L / G + 0.5f));
    } else {
        stretches = u + 1;
        // An open path has a group at both ends, hence one more than the number of gaps. With L =
        // 100, offsets of 5 and G = 30 there are 3 gaps and 4 groups, at 5, 35, 65 and 95.
        target = static_cast<int>((L - a - b) / G + 1.5f);
    }
    int A = std::min(h < 1 ? target : h, nick_path_max);
    float S = h < 1 ? G : L / static_cast<float>(h);
    const float o = w / 2 - nick_tol;

    bool closer = false;
    bool reduced = false;
    std::vector<float> placed, wrapped;
    int groups = 0;
    for (int round = 1; round <= 12; ++round) {
        if (h >= 1 && closer)
            S = static_cast<float>(A) * S / static_cast<float>(h) * 0.6f + S * 0.4f;
        else if (round >= 2 && A > 1 && !closed)
            S = (L - a - b) / static_cast<float>(A - 1);
        S = std::max(S, m);

        placed.clear();
        wrapped.clear();
        groups = 0;
        for (int j = 0; j < stretches; ++j) {
            float K, J;
            if (!closed) {
                K = j == 0 ? a : zones.end[j - 1];
                J = j == stretches - 1 ? L - b : zones.start[j];
            } else if (u == 0) {
                // Half a spacing is left at each side of the seam, so the first and last groups
                // are S apart across it.
                K = S / 2;
                J = L - S / 2;
            } else if (u == 1) {
                K = zones.end[0];
                J = zones.start[0] + L;
            } else {
                K = zones.end[j];
                J = zones.start[j + 1];
            }
            if (J - K <= -nick_tol)
                continue;
            int n = std::max(static_cast<int>((J - K) / S + 1.5f), 1);
            float I = 0;
            if (n >= 2) {
                I = (J - K) / static_cast<float>(n - 1);
                // Groups closer than m would run into each other, so one is dropped and the rest
                // spread again. A lone group goes to the middle of the stretch.
                if (I < m) {
                    --n;
                    if (n >= 2)
                        I = (J - K) / static_cast<float>(n - 1);
                }
            }
            // Adding c back reaches from the zone's edge to the corner itself: outer nicks of a
            // group may enter the clearance but not cross the corner.
            const float lower = j == 0 ? 0.0f : K - c;
            const float upper = (!closed && j == stretches - 1) ? L : J + c;
            for (int g = 0; g < n; ++g) {
                float centre = n == 1 ? (J + K) / 2 : K + static_cast<float>(g) * I;
                if (clear_joints)
                    clear_joint_in(spans, closed, k, w, t, &centre);
                bool any = false;
                for (int i = 0; i < k; ++i) {
                    float p = centre - static_cast<float>(k - 1) / 2 * t + static_cast<float>(i) * t;
                    if (!free_run && !(p > lower + o && p < upper - o))
                        continue;
                    if (placed.size() + wrapped.size() >= static_cast<size_t>(nick_path_max))
                        continue;
                    if (closed && p > L)
                        wrapped.push_back(p - L);
                    else
                        placed.push_back(p);
                    any = true;
                }
                if (any)
                    ++groups;
            }
        }
        // The wrapped nicks are the smallest: they go in front.
        placed.insert(placed.begin(), wrapped.begin(), wrapped.end());

        float f = 1.0f;
        bool failed = false;
        std::vector<float> sorted(placed);
        std::sort(sorted.begin(), sorted.end());
        for (const span& s : spans) {
            // The window reaches half a width past both ends of the item, so a nick lying over a
            // joint counts for both items, just as it is later written to both.
            const float lo = s.start - w / 2 + nick_tol, hi = s.end + w / 2 - nick_tol;
            const auto first = std::upper_bound(sorted.begin(), sorted.end(), lo);
            const auto last = std::lower_bound(first, sorted.end(), hi);
            const int on = static_cast<int>(last - first);
            if (on >= nick_item_limit) {
                failed = true;
                f = std::min(f, 118.5f / static_cast<float>(on));
            }
        }
        if (failed) {
            // Taking at least one group off makes sure that the target falls even when rounding
            // would keep it. An open path derives its next spacing from A while A is above 1;
            // otherwise the widened S is used.
            A = std::min(static_cast<int>(std::lround(static_cast<float>(A) * f)), A - 1);
            A = std::max(A, 1);
            reduced = true;
            S /= f;
            closer = false;
            continue;
        }
        A = groups;
        // With no wanted number the first layout that passes is final. Otherwise the rounds go on
        // until the count matches, but stop at round 10 or once a reduction has been made, so as
        // not to push the number back up.
        if (h < 1 || A == h || round >= 10 || reduced)
            break;
        closer = true;
    }
    rec->count = static_cast<int32_t>(std::min(placed.size(), static_cast<size_t>(nick_path_max)));
    std::copy(placed.begin(), placed.begin() + rec->count, rec->positions.begin());
    rec->groups = groups;
    rec->reduced = reduced ? 1 : 0;
    return rec->reduced;
}

// Writes the positions onto the section's line items. Distances are summed again over those items,
// so they must have the same order and lengths as the path that was laid out.
void nick_path_apply(zdoc_tag* doc, zitemtree* section, const zbridgework* work, const znickpathdata* rec)
{
    std::vector<zitemtree*> leaves;
    section_entries_collect(section, -32768, 32767, &leaves);
    std::vector<zitemtree*> items;
    for (zitemtree* leaf : leaves) {
        if (leaf->kind == TREE_LEAF && leaf->item != nullptr && leaf->item->kind == TLINE)
            items.push_back(leaf);
    }
    float L = 0;
    for (zitemtree* leaf : items)
        L += item_length(leaf->item);
    const float w = work->width2;
    std::vector<float> pos(rec->positions.begin(), rec->positions.begin() + std::max(rec->count, 0));
    bool closed = false;
    if (!items.empty()) {
        const zcoord_tag s = item_start_point_val(items.front()->item);
        const zcoord_tag e = item_end_point_val(items.back()->item);
        closed = std::hypot(s.x - e.x, s.y - e.y) <= nick_tol;
    }
    // A first nick that reaches back over the seam also belongs to the last item, so it is
    // repeated one length on. With L = 40 and w = 1, a nick at 0.2 is added again at 40.2.
    if (closed && rec->groups > 0 && rec->count > 0 && rec->count < nick_path_max && pos.front() < w / 2 - nick_tol &&
        pos.back() < L - 1.2f * w)
        pos.push_back(pos.front() + L);

    float s = 0;
    for (zitemtree* leaf : items) {
        zitem* item = leaf->item;
        const float e = s + item_length(item);
        zbridgework pat;
        std::memset(&pat, 0, sizeof pat);
        bridge_pattern_of_item(item, &pat);
        const int before = pat.value_count;
        int n = 0;
        for (float p : pos) {
            if (n >= nick_max)
                break;
            // A nick across a joint goes to both items, each with its own distance, which may lie
            // outside the item. At 10.2 with width 1, items 0 to 10 and 10 to 20 get 10.2 and 0.2.
            if (e - nick_tol > p - w / 2 && s + nick_tol < p + w / 2) {
                pat.values[n] = p - s;
                pat.value_widths[n] = w;
                ++n;
            }
        }
        // An item that had nicks but gets none now is still rewritten, with a count of 0, so old
        // nicks do not stay. The change has to be noted before and after the pattern is replaced.
        if (n > 0 || before > 0) {
            change_note_old_leaf(doc, leaf);
            pat.value_count = static_cast<int16_t>(n);
            pat.flip = work->flip;
            pat.width2 = w;
            if (pat.per_width)
                for (int i = 0; i < n; ++i)
                    pat.value_widths[i] = w;
            bridge_pattern_intern(&pat, item);
            change_note_new_leaf(doc, leaf);
        }
        s = e;
    }
}
