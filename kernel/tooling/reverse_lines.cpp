// Reverse lines: cutting lines turned into their sharp corners and out of
// their T-junctions. The cuts of the section are sorted into "CUTS", the
// pairs of lines near each other found by one walk of its tree against
// itself, crossings cut (REVLINEIN), the meetings of each pair recorded and
// the lines turned or split into halves.

#include "kernel/tooling/reverse_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/short_creases.h"

bool split_section_name(const char* prefix, int line, char* out, size_t size)
{
    int n;
    if (line % 100 == 0)
        n = std::snprintf(out, size, "%s%d", prefix, line / 100);
    else if (line < 300)
        n = std::snprintf(out, size, "%s0%d", prefix, line);
    else
        n = std::snprintf(out, size, "%s%d", prefix, line);
    // snprintf returns the length it wanted to write, so a result of size or more means the name
    // was cut short and must not be used.
    return n >= 0 && static_cast<size_t>(n) < size;
}

// The digits after "CUTS:SEG" are read back into the line number the name
// was made from, not simply taken times 100: "SEG0150" (line 150) would
// otherwise stand for 15000 and "SEG350" (line 350) for 35000, both above
// "SEG3" (line 300), and the wrong line of two cut pieces would turn.
int seg_line_number(const char* path, int line)
{
    // The search is for "CUTS:SEG" anywhere in the path, so the section CUTS itself has to be part
    // of it. A line that was never cut has no such part and keeps its own number.
    const char* p = path != nullptr ? std::strstr(path, "CUTS:SEG") : nullptr;
    if (p == nullptr)
        return line;
    p += 8;
    const bool leading_zero = *p == '0';
    long value = 0;
    int digits = 0;
    // At most nine digits are read, which fits a 32-bit long. The multiplication by 100 further
    // down is reached only for values up to 300.
    while (digits < 9 && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0)
        return line;
    if (leading_zero || value > 300)
        return static_cast<int>(value);
    return static_cast<int>(value * 100);
}

namespace {

// Two points no further apart than this count as the same point throughout the matching of ends,
// corners and junctions.
constexpr float end_tol = 0.005f;
// Limit on the crossings kept for one line; with both ends added that makes at most 21 pieces,
// numbered up to 2100, well inside int16_t.
constexpr int split_points_max = 20;
constexpr int junctions_max = 6;

float pdist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The rule type is not tested here, so crossings are cut on curves of any type; cut_line_usable
// applies the type test later, when meetings are recorded.
bool leaf_is_cut_curve(const zitemtree* node)
{
    return node->kind == TREE_LEAF && node->item != nullptr && item_is_curve(node->item);
}

// Tree nodes without a header merely group others, so the climb passes them until it meets a real
// section. The result is null when there is none above the leaf.
zitemtree* leaf_section(zitemtree* leaf)
{
    zitemtree* n = leaf->parent;
    while (n != nullptr && n->header == nullptr)
        n = n->parent;
    return n;
}

// Subtrees the search leaves out.
bool node_skipped(const zitemtree* node)
{
    // Placed nodes are left out whatever they hold. A headed node is left out for class 3 to 999,
    // and for class 1000 to 1999 only with a positive stroke; a node without a header is always
    // entered.
    if (node->kind == TREE_PLACED)
        return true;
    if (node->header == nullptr)
        return false;
    const int c = node->header->sclass;
    return (c >= 3 && c <= 999) || (c >= 1000 && c <= 1999 && node->header->stroke > 0);
}

// Boxes exactly margin apart still count as near. With a margin of 1, boxes ending at x = 10 and
// starting at x = 11 pass, while a start at 11.5 is rejected.
bool boxes_near(const zitemtree* a, const zitemtree* b, float margin)
{
    const zsize_tag& p = a->extent;
    const zsize_tag& q = b->extent;
    return !(p.xmin > q.xmax + margin || q.xmin > p.xmax + margin || p.ymin > q.ymax + margin ||
             q.ymin > p.ymax + margin);
}

float shorter_side(const zitemtree* n)
{
    return std::min(n->extent.xmax - n->extent.xmin, n->extent.ymax - n->extent.ymin);
}

// The hash depends on the order of the two addresses, so keys must come from pair_key, which sorts
// them.
struct leaf_pair_hash {
    size_t operator()(const std::pair<uintptr_t, uintptr_t>& p) const
    {
        return std::hash<uintptr_t>()(p.first) * 1000003u ^ std::hash<uintptr_t>()(p.second);
    }
};

// State shared by one recursive walk. The seen set stops a pair from being added twice, paths
// caches the path text per section, and overflow ends the recursion at the next call once a path
// did not fit.
struct pair_walk {
    const zitemtree* base;
    float margin;
    std::vector<zcutpair>* pairs;
    std::unordered_set<std::pair<uintptr_t, uintptr_t>, leaf_pair_hash> seen;
    std::unordered_map<const zitemtree*, std::array<char, cut_path_len>> paths;
    bool overflow = false;
};

// The pair of leaves in a fixed order (their addresses are unique while the walk runs).
std::pair<uintptr_t, uintptr_t> pair_key(const zitemtree* a, const zitemtree* b)
{
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return {std::min(x, y), std::max(x, y)};
}

// Returns a pointer into the cache. It stays valid while further paths are added, since an
// unordered_map does not move its elements when it grows; cut_pair_add relies on this when it
// holds two at once.
const std::array<char, cut_path_len>* leaf_path(pair_walk* w, zitemtree* leaf)
{
    zitemtree* sec = leaf_section(leaf);
    auto it = w->paths.find(sec);
    if (it != w->paths.end())
        return &it->second;
    std::array<char, cut_path_len> p{};
    if (!node_section_path(sec, w->base, p.data(), p.size())) {
        w->overflow = true;
        return nullptr;
    }
    return &w->paths.emplace(sec, p).first->second;
}

void cut_pair_add(pair_walk* w, zitemtree* a, zitemtree* b)
{
    if (a == b || !leaf_is_cut_curve(a) || !leaf_is_cut_curve(b))
        return;
    // When the two trees given to the walk overlap, the same leaves can be met as (a, b) and as
    // (b, a). The sorted key makes both one pair.
    if (!w->seen.insert(pair_key(a, b)).second)
        return;
    const auto* pa = leaf_path(w, a);
    const auto* pb = leaf_path(w, b);
    if (pa == nullptr || pb == nullptr)
        return;
    zcutpair p{};
    p.line1 = a->item->line;
    p.line2 = b->item->line;
    p.path1 = *pa;
    p.path2 = *pb;
    // The pair keeps bare pointers to the leaves, so it is good only until one of them is taken
    // out of the tree. The line numbers and paths are stored as values and outlive that.
    p.leaf1 = a;
    p.leaf2 = b;
    w->pairs->push_back(p);
}

// Walks two trees at once and drops a whole branch pair as soon as their boxes are too far apart.
// When just one side is a leaf the other is split; two leaves go to cut_pair_add.
void pairs_walk(pair_walk* w, zitemtree* a, zitemtree* b)
{
    if (a == nullptr || b == nullptr || w->overflow || node_skipped(a) || node_skipped(b))
        return;
    // A box with xmin above xmax is an empty one, and comparing it with another would mean
    // nothing.
    if (a->extent.xmin > a->extent.xmax || b->extent.xmin > b->extent.xmax)
        return;
    if (!boxes_near(a, b, w->margin))
        return;
    const bool la = a->kind == TREE_LEAF, lb = b->kind == TREE_LEAF;
    if (la && lb) {
        cut_pair_add(w, a, b);
        return;
    }
    // A node against itself needs three descents, not four: left with right already covers right
    // with left. Without this case the pairs inside one subtree would be visited in both orders.
    if (a == b) {
        pairs_walk(w, a->left, a->left);
        pairs_walk(w, a->left, a->right);
        pairs_walk(w, a->right, a->right);
        return;
    }
    // Descend first into the inner node whose box has the longer shorter side.
    if (lb || (!la && shorter_side(a) >= shorter_side(b))) {
        pairs_walk(w, a->left, b);
        pairs_walk(w, a->right, b);
    } else {
        pairs_walk(w, a, b->left);
        pairs_walk(w, a, b->right);
    }
}

// ---- Reading and changing lines

float item_len(const zitem* it)
{
    return it->kind == TLINE ? item_as_line(it)->seg.length : item_length(it);
}

zcoord_tag start_of(const zitem* it)
{
    return item_start_point_val(it);
}

zcoord_tag end_of(const zitem* it)
{
    return item_end_point_val(it);
}

// Unit tangent at the start (leaving it) or at the end (arriving).
zcoord_tag tangent(const zitem* it, bool at_end)
{
    zcoord_tag d{};
    item_dir_at_param(it, at_end ? 1.0f : 0.0f, &d);
    return d;
}

// The piece of the item between parameters t0 and t1 with the gaps of the
// source that fall on it (positions measured from the piece's start).
zitem* item_piece(const zitem* item, const zbridgework* gaps, float t0, float t1)
{
    zitem* piece = item_copy(item);
    piece->link = nullptr;
    zpcurve form{};
    item_to_pcurve(item, &form);
    pcurve_piece_to_item(&form, t0, t1, piece);
    if (piece->kind != TLINE)
        return piece;
    const float len = item_len(item);
    const float d0 = t0 * len, d1 = t1 * len;
    zbridgework* w = new zbridgework{};
    w->kind = 3;
    // The piece gets a width for each gap even if the source had one common width; that common
    // width is then copied to each entry, and width holds the largest.
    w->per_width = 1;
    w->side = gaps->side;
    w->flip = gaps->flip;
    // The range includes d0 but not d1, so a gap exactly on a cut between two pieces goes to the
    // later one and is not given to both.
    for (int i = 0; i < gaps->count && i < bridge_max; ++i)
        if (gaps->pos[i] >= d0 && gaps->pos[i] < d1 && w->count < bridge_max) {
            w->pos[w->count] = gaps->pos[i] - d0;
            w->widths[w->count] = gaps->per_width != 0 ? gaps->widths[i] : gaps->width;
            w->width = std::max(w->width, w->widths[w->count]);
            ++w->count;
        }
    // The second list is moved in the same way as the gaps, with width2 as its common width.
    for (int i = 0; i < gaps->value_count && i < nick_max; ++i)
        if (gaps->values[i] >= d0 && gaps->values[i] < d1 && w->value_count < nick_max) {
            w->values[w->value_count] = gaps->values[i] - d0;
            w->value_widths[w->value_count] = gaps->per_width != 0 ? gaps->value_widths[i] : gaps->width2;
            w->width2 = std::max(w->width2, w->value_widths[w->value_count]);
            ++w->value_count;
        }
    bridge_pattern_intern(w->count > 0 || w->value_count > 0 ? w : nullptr, piece);
    if (w->count == 0 && w->value_count == 0)
        item_bridge_pattern_set(nullptr, piece);
    delete w;
    return piece;
}

// Replaces the leaf's line by a sub-section named prefix + the line's number
// (see split_section_name) that holds the pieces between the parameters,
// numbered 100, 200, ...; the pieces flagged in `turn` are turned end for end.
bool line_replace_by_pieces(zdoc_tag* doc, zitemtree* leaf, const char* prefix, const std::vector<float>& params,
                            const std::vector<bool>& turn)
{
    // Section and line number are read now because the leaf is freed further down. The name is
    // checked before the tree is touched, so a failure here leaves the line as it was.
    zitemtree* section = leaf_section(leaf);
    const int line = leaf->item->line;
    char name[SECTION_NAME_LEN + 1] = {0};
    if (section == nullptr || !split_section_name(prefix, line, name, sizeof name)) {
        msgcode_set("UITBUF");
        return false;
    }
    // The pieces are made from this copy, together with the gaps read from it, since the leaf is
    // gone by the time they are built.
    zitem* item = item_copy(leaf->item);
    item->link = nullptr;
    zbridgework* gaps = new zbridgework{};
    bridge_work_explicit(item, gaps);
    // The old leaf has to be noted while it is still linked in its place; the new node is noted
    // only after its pieces are in.
    change_note_old_leaf(doc, leaf);
    itemtree_unlink(leaf);
    itemtree_update_up(section);
    itemtree_free(&leaf);
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name, line, section);
    // Neighbouring parameters bound one piece, so {0, 0.5, 1} gives two, numbered 100 and 200. The
    // turn list may be shorter or empty, as for crossings, and pieces beyond it keep their
    // direction.
    for (size_t i = 0; i + 1 < params.size(); ++i) {
        zitem* piece = item_piece(item, gaps, params[i], params[i + 1]);
        if (i < turn.size() && turn[i])
            item_reverse(piece);
        piece->line = static_cast<int16_t>(100 * (i + 1));
        itemtree_insert_item(doc, &piece, node);
    }
    delete gaps;
    item_free(&item);
    change_note_new_node(doc, node);
    return true;
}

// Turns the line end for end, its bridge pattern with it.
void line_reverse_in_place(zdoc_tag* doc, zitemtree* leaf)
{
    // The change notes bracket the edit: the old state before the item is reversed, the new one
    // after the extents above it are brought up to date.
    change_note_old_leaf(doc, leaf);
    item_reverse(leaf->item);
    itemtree_update_up(leaf);
    change_note_new_leaf(doc, leaf);
}

// Nothing when the line is shorter than length; else it is cut in the middle
// and its first (half 1) or second (half 2) piece turned, the two in a "REV"
// section at its number.
bool line_split_reverse_half(zdoc_tag* doc, zitemtree* leaf, float length, int half)
{
    if (item_len(leaf->item) < length)
        return false;
    // For a line from 0 to 10, half 1 gives 5 to 0 and 5 to 10, both running out to the ends,
    // which suits corners at both. Half 2 gives 0 to 5 and 10 to 5, both starting at the ends,
    // which suits junctions there.
    return line_replace_by_pieces(doc, leaf, "REV", {0.0f, 0.5f, 1.0f}, {half == 1, half == 2});
}

// The line is turned unless it already ends at the point.
bool line_end_at_point(zdoc_tag* doc, zitemtree* leaf, const zcoord_tag& p)
{
    // The point is expected to be one of the line's ends. False means nothing was changed, which
    // keeps the caller's count to real turns.
    if (pdist(end_of(leaf->item), p) <= end_tol)
        return false;
    line_reverse_in_place(doc, leaf);
    return true;
}

// ---- Crossings

struct split_record {
    // Entry i of params and entry i of points describe the same crossing, so the two lists must be
    // changed together. The path length is kept for the check made before cutting.
    zitemtree* leaf;
    std::vector<float> params;      // ascending
    std::vector<zcoord_tag> points;
    size_t path_len;
};

// Records one crossing in order along the line. A point within end_tol of a known one is dropped,
// as when several lines cross at one spot, and so are points beyond split_points_max.
void split_point_add(split_record* r, float t, const zcoord_tag& p)
{
    for (const zcoord_tag& q : r->points)
        if (pdist(p, q) <= end_tol)
            return;
    if (r->points.size() >= static_cast<size_t>(split_points_max))
        return;
    // With params {0.2, 0.7} a new 0.5 goes to index 1 in both lists. The points are inserted
    // first because inserting into params makes the iterator invalid.
    auto at = std::upper_bound(r->params.begin(), r->params.end(), t);
    r->points.insert(r->points.begin() + (at - r->params.begin()), p);
    r->params.insert(at, t);
}

bool at_an_end(const zitem* it, const zcoord_tag& p)
{
    return pdist(start_of(it), p) <= end_tol || pdist(end_of(it), p) <= end_tol;
}

// Cuts every line at the crossings inside it into a "SEG" section; true when
// anything was cut. "UITBUF" before anything is cut when a piece's path would
// not fit.
bool crossing_splits_make(zdoc_tag* doc, const std::vector<zcutpair>& pairs, bool* failed)
{
    // The map holds positions, not pointers, because splits moves its records as it grows. For the
    // same reason a pointer from record_of must be used before the next call.
    std::unordered_map<zitemtree*, size_t> index;
    std::vector<split_record> splits;
    auto record_of = [&](zitemtree* leaf, const char* path) -> split_record* {
        auto it = index.find(leaf);
        if (it != index.end())
            return &splits[it->second];
        index.emplace(leaf, splits.size());
        splits.push_back({leaf, {}, {}, std::strlen(path)});
        return &splits.back();
    };
    for (const zcutpair& p : pairs) {
        const zitem* a = p.leaf1->item;
        const zitem* b = p.leaf2->item;
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(a, b, &n, res);
        for (int i = 0; i < n; ++i) {
            const zcoord_tag q{res[i].x, res[i].y};
            // Each line is judged on its own: at a true crossing both are cut, while at a T only
            // the line that has the point in its inside is.
            if (!at_an_end(a, q))
                split_point_add(record_of(p.leaf1, p.path1.data()), res[i].ta, q);
            if (!at_an_end(b, q))
                split_point_add(record_of(p.leaf2, p.path2.data()), res[i].tb, q);
        }
    }
    splits.erase(std::remove_if(splits.begin(), splits.end(), [](const split_record& r) { return r.params.empty(); }),
                 splits.end());
    // The pieces go one section deeper: ":SEG" and up to five digits.
    for (const split_record& r : splits)
        if (r.path_len + 1 + SECTION_NAME_LEN >= static_cast<size_t>(cut_path_len)) {
            msgcode_set("UITBUF");
            *failed = true;
            return false;
        }
    for (split_record& r : splits) {
        // Adds the two ends to the crossings, so 0.25 and 0.6 give {0, 0.25, 0.6, 1} and three
        // pieces. Parameters within 1e-6 of an end or of the one before are left out, as they
        // would make pieces of almost no length.
        std::vector<float> params{0.0f};
        for (float t : r.params)
            if (t > params.back() + 1e-6f && t < 1.0f - 1e-6f)
                params.push_back(t);
        params.push_back(1.0f);
        // This frees the leaf, so the pairs found earlier point to lines that no longer exist and
        // must not be used after this function has cut something.
        if (!line_replace_by_pieces(doc, r.leaf, "SEG", params, {})) {
            *failed = true;
            return false;
        }
    }
    return !splits.empty();
}

// ---- Meetings

struct meeting {
    // One pair of lines that meet, named by its index in the pair list. The handled flags belong
    // to its leaf1 and leaf2; corner and both_ends are filled for turning in, junctions for
    // turning out.
    size_t pair;
    bool handled1 = false, handled2 = false;
    zcoord_tag corner{};
    bool both_ends = false;
    std::vector<zcoord_tag> junctions;
};

bool cut_line_usable(const zitem* it)
{
    // A line no longer than end_tol would have both ends at the same point, and no direction could
    // be chosen for it.
    return it->type == 1 && item_len(it) > end_tol;
}

bool corner_in_record(const zcutpair& p, float c, meeting* m)
{
    const zitem* a = p.leaf1->item;
    const zitem* b = p.leaf2->item;
    if (!cut_line_usable(a) || !cut_line_usable(b))
        return false;
    auto sharp = [&](bool a_end, bool b_end) {
        const zcoord_tag pa = a_end ? end_of(a) : start_of(a);
        const zcoord_tag pb = b_end ? end_of(b) : start_of(b);
        if (pdist(pa, pb) > end_tol)
            return false;
        const float v = vec_dot(tangent(a, a_end), tangent(b, b_end));
        // An angle equal to the limit counts as sharp despite rounding. The last term rejects an
        // angle of zero, where the lines lie on each other.
        if (a_end == b_end)
            return (v >= c || std::fabs(v - c) <= 1e-5f) && 1.0f - v > 1e-5f;
        return (v <= -c || std::fabs(v + c) <= 1e-5f) && v + 1.0f > 1e-5f;
    };
    const bool ss = sharp(false, false), se = sharp(false, true);
    const bool es = sharp(true, false), ee = sharp(true, true);
    if (!(ss || se || es || ee))
        return false;
    m->corner = ss || se ? start_of(a) : end_of(a);
    // Both ends meet when start joins start and end joins end, or crosswise, as with an arc and
    // its chord. The single corner is then not used, because the line is halved instead.
    m->both_ends = (ss && ee) || (se && es);
    return true;
}

bool junction_out_record(const zcutpair& p, meeting* m)
{
    const zitem* a = p.leaf1->item;
    const zitem* b = p.leaf2->item;
    if (!cut_line_usable(a) || !cut_line_usable(b))
        return false;
    int16_t n = 0;
    zisectresult res[isect_result_max];
    item_intersect(a, b, &n, res);
    for (int i = 0; i < n && m->junctions.size() < static_cast<size_t>(junctions_max); ++i) {
        const zcoord_tag q{res[i].x, res[i].y};
        const bool ea = at_an_end(a, q), eb = at_an_end(b, q);
        // Exactly one of the lines must end at the point. At a plain crossing neither does and at
        // a corner both do, and neither case is a T-junction.
        if (ea != eb)
            m->junctions.push_back(q);
    }
    return !m->junctions.empty();
}

// The line of the record that turns: in one section the greater line
// number, else the greater number its section path stands for.
bool corner_line_turns(const zcutpair& p, bool first)
{
    int mine, other;
    if (std::strcmp(p.path1.data(), p.path2.data()) == 0) {
        mine = first ? p.line1 : p.line2;
        other = first ? p.line2 : p.line1;
    } else {
        const int n1 = seg_line_number(p.path1.data(), p.line1);
        const int n2 = seg_line_number(p.path2.data(), p.line2);
        mine = first ? n1 : n2;
        other = first ? n2 : n1;
    }
    return mine > other;
}

using line_index = std::unordered_map<const zitemtree*, std::vector<std::pair<size_t, bool>>>;

// Lists for each line the meetings it takes part in; the flag is true where it is leaf1 of the
// pair.
line_index meetings_by_line(const std::vector<zcutpair>& pairs, const std::vector<meeting>& ms)
{
    line_index idx;
    for (size_t i = 0; i < ms.size(); ++i) {
        idx[pairs[ms[i].pair].leaf1].push_back({i, true});
        idx[pairs[ms[i].pair].leaf2].push_back({i, false});
    }
    return idx;
}

void mark_handled(std::vector<meeting>& ms, const std::vector<std::pair<size_t, bool>>& recs)
{
    for (const auto& r : recs)
        (r.second ? ms[r.first].handled1 : ms[r.first].handled2) = true;
}

// Calls f(leaf, its meetings) once for each line of a meeting not yet
// handled, then marks all that line's meetings handled; the sum of what f
// returns.
template <class F>
int meeting_lines_each(const std::vector<zcutpair>& pairs, std::vector<meeting>& ms, F f)
{
    // The index is built before the first change. Since f may free its leaf, f must read the item
    // of no other leaf, but only the stored paths, numbers and points. Marking all the line's
    // meetings afterwards keeps the freed leaf from being visited again.
    const line_index idx = meetings_by_line(pairs, ms);
    int changed = 0;
    for (size_t i = 0; i < ms.size() && msgcode_ok(); ++i)
        for (int side = 0; side < 2; ++side) {
            const bool first = side == 0;
            if (first ? ms[i].handled1 : ms[i].handled2)
                continue;
            zitemtree* leaf = first ? pairs[ms[i].pair].leaf1 : pairs[ms[i].pair].leaf2;
            const auto& recs = idx.at(leaf);
            changed += f(leaf, recs);
            mark_handled(ms, recs);
        }
    return changed;
}

int reverse_in_apply(zdoc_tag* doc, const std::vector<zcutpair>& pairs, std::vector<meeting>& ms, float length)
{
    return meeting_lines_each(pairs, ms, [&](zitemtree* leaf, const std::vector<std::pair<size_t, bool>>& recs) {
            int changed = 0;
            // A line with one or two sharp corners is dealt with here; one with three or more is
            // left as it is.
            if (recs.size() == 1) {
                const meeting& m = ms[recs[0].first];
                const bool turns = corner_line_turns(pairs[m.pair], recs[0].second);
                if (turns && m.both_ends)
                    changed += line_split_reverse_half(doc, leaf, length, 1) ? 1 : 0;
                else if (turns && !m.both_ends)
                    changed += line_end_at_point(doc, leaf, m.corner) ? 1 : 0;
            } else if (recs.size() == 2) {
                const meeting& m0 = ms[recs[0].first];
                const meeting& m1 = ms[recs[1].first];
                const bool t0 = corner_line_turns(pairs[m0.pair], recs[0].second);
                const bool t1 = corner_line_turns(pairs[m1.pair], recs[1].second);
                if ((m0.both_ends && t0) || (m1.both_ends && t1))
                    changed += line_split_reverse_half(doc, leaf, length, 1) ? 1 : 0;
                else if (!m0.both_ends && !m1.both_ends) {
                    // If the line has to run into both corners, no single direction serves and it
                    // is halved. If just one asks for it, the whole line is turned to end there,
                    // unless it already does.
                    if (t0 && t1)
                        changed += line_split_reverse_half(doc, leaf, length, 1) ? 1 : 0;
                    else if (t0 || t1)
                        changed += line_end_at_point(doc, leaf, t0 ? m0.corner : m1.corner) ? 1 : 0;
                }
            }
            return changed;
        });
}

int reverse_out_apply(zdoc_tag* doc, const std::vector<zcutpair>& pairs, std::vector<meeting>& ms, float length)
{
    return meeting_lines_each(pairs, ms, [&](zitemtree* leaf, const std::vector<std::pair<size_t, bool>>& recs) {
            int changed = 0;
            const zcoord_tag s = start_of(leaf->item), e = end_of(leaf->item);
            int touching = 0;
            bool both = false, end_on = false;
            // Tests which ends of this line lie on a junction. For the line that is met in its
            // inside neither end does, so that meeting does not count as touching.
            for (const auto& r : recs) {
                bool s_on = false, e_on = false;
                for (const zcoord_tag& j : ms[r.first].junctions) {
                    s_on = s_on || pdist(s, j) <= end_tol;
                    e_on = e_on || pdist(e, j) <= end_tol;
                }
                if (s_on || e_on)
                    ++touching;
                end_on = end_on || e_on;
                if (s_on && e_on) {
                    both = true;
                    break;
                }
            }
            if (touching > 0) {
                // A line touching with both ends, or in more than one meeting, is halved so that
                // it starts from each end. With a single touch at its end it is turned to start
                // there; one that already starts there stays.
                if (both || touching > 1)
                    changed += line_split_reverse_half(doc, leaf, length, 2) ? 1 : 0;
                else if (end_on) {
                    line_reverse_in_place(doc, leaf);
                    ++changed;
                }
            }
            return changed;
        });
}

int reverse_run(zdoc_tag* doc, const zitemref* ref, float angle, float length, bool in)
{
    zitemtree* cuts = nullptr;
    if (!crease_section_split(ref, &cuts, nullptr, 1, "CUTS")) {
        msgcode_set("USNDEF");
        return 0;
    }
    // Starting from the root keeps "CUTS" in the paths, which seg_line_number needs to find
    // "CUTS:SEG".
    const zitemtree* base = nullptr;   // paths from the document's root down
    std::vector<zcutpair> pairs;
    if (!cut_pairs_find(cuts, cuts, base, cut_pair_margin, &pairs))
        return 0;
    // Crossings are cut first so that the pieces end at them; only ends can form corners. The
    // cutting frees leaves, hence the list is emptied and the search made again on the new tree.
    if (in) {
        bool failed = false;
        if (crossing_splits_make(doc, pairs, &failed)) {
            pairs.clear();
            if (!cut_pairs_find(cuts, cuts, base, cut_pair_margin, &pairs))
                return 0;
        }
        if (failed || !msgcode_ok())
            return 0;
    }
    std::vector<meeting> ms;
    // The cosine falls as the angle grows, so an angle up to the limit shows as a cosine of at
    // least c.
    const float c = std::cos(angle);
    for (size_t i = 0; i < pairs.size(); ++i) {
        meeting m;
        m.pair = i;
        if (in ? corner_in_record(pairs[i], c, &m) : junction_out_record(pairs[i], &m))
            ms.push_back(std::move(m));
    }
    return in ? reverse_in_apply(doc, pairs, ms, length) : reverse_out_apply(doc, pairs, ms, length);
}

void reverse_cmd(bool in)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float f = doc_unit_factor();
    float angle = in ? reverse_in_angle_default : reverse_out_angle_default;
    if (opt_given(kwno::K_AT)) {
        const float degrees = optval(opt_first_value(kwno::K_AT));
        // Written as a negated range so that a value that is not a number is refused too.
        if (!(degrees >= 0.0f && degrees <= 90.0f)) {
            msgcode_set("UIDINV");
            return;
        }
        angle = degrees * OPT_DEG_TO_RAD;
    }
    float length = reverse_length_default;
    // "LENGTH" is looked at before "LENGTHS", so it wins when both are given.
    if (opt_given(kwno::K_LENGTH))
        length = opt_get_length(kwno::K_LENGTH, f);
    else if (opt_given(kwno::K_LENGTHS))
        length = opt_get_length(kwno::K_LENGTHS, f);
    if (!msgcode_ok())
        return;
    zitemref ref{};
    opt_get_section(true, &ref);
    if (!msgcode_ok())
        return;
    if (in)
        reverse_in_run(doc, &ref, angle, length);
    else
        reverse_out_run(doc, &ref, angle, length);
    itemref_release_doc(&ref);
}

}  // namespace

bool node_section_path(const zitemtree* node, const zitemtree* base, char* out, size_t size)
{
    std::vector<const zitemtree*> chain;
    // Collects the named sections from the inside out. The base and a node without a parent are
    // not included, so the root's own name never appears.
    for (const zitemtree* n = node; n != nullptr && n != base && n->parent != nullptr; n = n->parent)
        if (n->header != nullptr)
            chain.push_back(n);
    size_t len = 0;
    out[0] = '\0';
    for (size_t i = chain.size(); i-- > 0;) {
        // Section names have a fixed length filled up with blanks, which are not part of the path.
        int l = SECTION_NAME_LEN;
        while (l > 0 && chain[i]->header->name[l - 1] == ' ')
            --l;
        // Counts the colon before every name but the first, and the test below adds the closing
        // zero: "CUTS:SEG2" needs 9 characters and so a buffer of 10.
        const size_t need = len + (len > 0 ? 1 : 0) + static_cast<size_t>(l);
        if (need + 1 > size) {
            out[0] = '\0';
            return false;
        }
        if (len > 0)
            out[len++] = ':';
        std::memcpy(out + len, chain[i]->header->name, static_cast<size_t>(l));
        len += static_cast<size_t>(l);
        out[len] = '\0';
    }
    return true;
}

bool cut_pairs_find(zitemtree* a, zitemtree* b, const zitemtree* base, float margin, std::vector<zcutpair>* pairs)
{
    pair_walk w{base, margin, pairs, {}, {}};
    // New pairs are appended to the caller's list. If a path does not fit, the list is cut back to
    // this size, so the caller keeps what it had and gets no partial result.
    const size_t before = pairs->size();
    pairs_walk(&w, a, b);
    if (w.overflow) {
        pairs->resize(before);
        msgcode_set("UITBUF");
        return false;
    }
    return true;
}

int reverse_in_run(zdoc_tag* doc, const zitemref* ref, float angle, float length)
{
    return reverse_run(doc, ref, angle, length, true);
}

int reverse_out_run(zdoc_tag* doc, const zitemref* ref, float angle, float length)
{
    return reverse_run(doc, ref, angle, length, false);
}

void reverse_in_cmd()
{
    reverse_cmd(true);
}

void reverse_out_cmd()
{
    reverse_cmd(false);
}
