// SHORTCRE: creases shortened at their ends. The LENgth form cuts the
// crease items; the document form gathers the creases into runs, cuts them
// where cuts cross, and gives each run's ends a bridge and a nick carried by
// the bridge patterns of the crease lines along it.

#include "kernel/tooling/short_creases.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/zstate.h"
#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/doubles.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/filter.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/scan.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/nick_marks.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/bridge_edit.h"
#include "kernel/tooling/channel_outline.h"
#include "kernel/tooling/crease_width.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"

namespace {

constexpr int crease_section_line = 200;
constexpr int others_section_line = 100;

bool entry_is_typed(const zitemtree* node, int type)
{
    return node->kind == TREE_LEAF && node->item != nullptr && item_is_curve(node->item) &&
           node->item->type == type;
}

}  // namespace

bool crease_section_split(const zitemref* ref, zitemtree** typed, zitemtree** others, int type,
                          const char* name)
{
    if (typed != nullptr)
        *typed = nullptr;
    if (others != nullptr)
        *others = nullptr;
    zitemtree* section = ref != nullptr ? ref->section : nullptr;
    if (section == nullptr)
        return false;
    std::vector<zitemtree*> entries;
    section_entries_each(section, [&](zitemtree* node) {
        entries.push_back(node);
        return true;
    });
    // The whole section is recorded as it was and as it becomes, so that an
    // undo puts its entries back where they stood.
    change_note_old_range_ref(ref, LINE_FIRST, LINE_LAST);
    for (zitemtree* node : entries)
        itemtree_unlink(node);
    zitemtree* other_node = itemtree_node_new();
    section_name_insert(other_node, "OTHERS", others_section_line, section);
    zitemtree* typed_node = itemtree_node_new();
    section_name_insert(typed_node, name, crease_section_line, section);
    for (zitemtree* node : entries)
        itemtree_insert(node, entry_is_typed(node, type) ? typed_node : other_node);
    change_note_new_range_ref(ref, LINE_FIRST, LINE_LAST);
    if (typed != nullptr)
        *typed = typed_node;
    if (others != nullptr)
        *others = other_node;
    return true;
}

void crease_trim_ends(zitem* item, float l)
{
    const float length = item_length(item);
    if (2.0f * l > length || length <= 0.0f)
        return;
    zpcurve form{};
    item_to_pcurve(item, &form);
    const float t = l / length;
    pcurve_piece_to_item(&form, t, 1.0f - t, item);
}

void shortcre_length(zdoc_tag* doc, const zitemref* ref, float l)
{
    zitemtree* creases = nullptr;
    if (!crease_section_split(ref, &creases, nullptr, 2, "CREASES")) {
        msgcode_set("USNDEF");
        return;
    }
    zitem* head = nullptr;
    zitem** tail = &head;
    section_entries_each(creases, [&](zitemtree* node) {
        if (node->kind == TREE_LEAF && node->item != nullptr && item_is_curve(node->item) &&
            (node->item->type == 2 || node->item->type == 223)) {
            zitem* copy = item_copy(node->item);
            copy->link = nullptr;
            crease_trim_ends(copy, l);
            *tail = copy;
            tail = &copy->link;
        }
        return true;
    });
    itemtree_clear(creases);
    itemtree_update_up(creases);
    if (head != nullptr)
        section_append_items(doc, head, creases, LINE_LAST);
}

namespace {

constexpr float end_tol = 0.005f;
constexpr int crease_path_max = 255;
constexpr int contour_crossings_max = 100;

float pdist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Distance along K's carrier and signed offset from it (lines: the straight
// carrier; arcs: the circle, the distance counted from the start in the
// arc's sense, between half the missing turn before it and after it).
void carrier_project(const zgeomline_tag& k, const zcoord_tag& p, float* along, float* off)
{
    if (k.radius > 0.0f) {
        const float a0 = std::atan2(k.start.y - k.centre.y, k.start.x - k.centre.x);
        const float a = std::atan2(p.y - k.centre.y, p.x - k.centre.x);
        const float sense = k.sweep >= 0.0f ? 1.0f : -1.0f;
        float d = sense * (a - a0);
        const float two_pi = 6.2831853f;
        const float lo = -0.5f * (two_pi - std::fabs(k.sweep));
        while (d < lo)
            d += two_pi;
        while (d >= lo + two_pi)
            d -= two_pi;
        *along = d * k.radius;
        *off = std::hypot(p.x - k.centre.x, p.y - k.centre.y) - k.radius;
        return;
    }
    const float len = pdist(k.start, k.end);
    if (len <= 0.0f) {
        *along = 0.0f;
        *off = pdist(k.start, p);
        return;
    }
    const float ux = (k.end.x - k.start.x) / len, uy = (k.end.y - k.start.y) / len;
    const float dx = p.x - k.start.x, dy = p.y - k.start.y;
    *along = dx * ux + dy * uy;
    *off = ux * dy - uy * dx;
}

// The named section a leaf lies in.
zitemtree* leaf_section(zitemtree* leaf)
{
    zitemtree* n = leaf->parent;
    while (n != nullptr && n->header == nullptr)
        n = n->parent;
    return n;
}

// Length of the section path of a node: the names of the named sections
// from below the root down, joined by ":".
int section_path_length(zitemtree* section)
{
    int len = 0;
    for (zitemtree* n = section; n != nullptr && n->parent != nullptr;) {
        if (n->header != nullptr) {
            int l = SECTION_NAME_LEN;
            while (l > 0 && n->header->name[l - 1] == ' ')
                --l;
            len += l + (len > 0 ? 1 : 0);
        }
        n = n->parent;
    }
    return len;
}

bool box_meets(const zsize_tag& e, const zsize_tag& b)
{
    return !(e.xmin > b.xmax || e.xmax < b.xmin || e.ymin > b.ymax || e.ymax < b.ymin);
}

// The crease leaves of the document's own tree (not of placed designs, not
// in sections of classes 3..99) whose boxes meet the box.
void crease_leaves_near(zdoc_tag* doc, zitemtree* node, const zsize_tag& box, std::vector<zitemtree*>* out)
{
    if (node == nullptr || node->kind == TREE_PLACED)
        return;
    if (node->header != nullptr && node->parent != nullptr && node->header->sclass >= 3 &&
        node->header->sclass <= 99)
        return;
    if (node->noextent == 0 && node->extent.xmin <= node->extent.xmax && !box_meets(node->extent, box))
        return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr && node->item->kind == TLINE && crease_type_is(doc, node->item->type))
            out->push_back(node);
        return;
    }
    crease_leaves_near(doc, node->left, box, out);
    crease_leaves_near(doc, node->right, box, out);
}

zsize_tag item_box(const zitem* it, float grow)
{
    zsize_tag b{1e30f, -1e30f, 1e30f, -1e30f};
    if (it->kind != TLINE)
        return b;
    const zgeomline_tag& s = item_as_line(it)->seg;
    float lo = 0, hi = 0;
    seg_x_range(&s, grow, &lo, &hi);
    b.xmin = lo;
    b.xmax = hi;
    seg_y_range(&s, grow, &lo, &hi);
    b.ymin = lo;
    b.ymax = hi;
    return b;
}

struct gap_at {
    float centre;
    float width;
};

struct crease_piece {
    zitemtree* leaf;
    float a, b;        // start and end of the piece along K
    bool against;      // the piece runs against K
};

// Sorted by centre; a gap stays when it keeps clear of K's end zones
// (centre at least its width - 0.005 inside either end of K's own stretch
// 0..len) and lies beyond the one before it by more than 0.6 of their widths.
// A gap outside that stretch, on a piece that overhangs K, belongs to another
// run of the same crease line and keeps its place untouched: thinned here,
// the gap on the far side of a cut that an earlier run set (1 width beyond
// the gap on the near side) would go, and that run's end would meet the cut.
std::vector<gap_at> gaps_thin(std::vector<gap_at> gaps, float len)
{
    std::stable_sort(gaps.begin(), gaps.end(), [](const gap_at& x, const gap_at& y) { return x.centre < y.centre; });
    std::vector<gap_at> kept;
    for (size_t i = 0; i < gaps.size(); ++i) {
        const gap_at& g = gaps[i];
        if (g.centre < -end_tol || g.centre > len + end_tol) {
            kept.push_back(g);
            continue;
        }
        const bool in_start_zone = g.centre < g.width - end_tol;
        const bool in_end_zone = g.centre > len - g.width + end_tol;
        bool keep = !in_start_zone && !in_end_zone;
        if (keep && i > 0 && !(g.centre - gaps[i - 1].centre > 0.6f * (g.width + gaps[i - 1].width)))
            keep = false;
        if (keep)
            kept.push_back(g);
    }
    return kept;
}

// The end gaps of K added to the thinned gaps.
std::vector<gap_at> gaps_with_ends(const std::vector<gap_at>& inner, float len, float ws, float we)
{
    if (ws > len - end_tol)
        return {gap_at{0.5f * len, len}};
    std::vector<gap_at> out;
    if (ws > end_tol)
        out.push_back({0.5f * ws, ws});
    out.insert(out.end(), inner.begin(), inner.end());
    if (we > end_tol)
        out.push_back({len - 0.5f * we, we});
    return out;
}

// The share of the merged gaps that reaches more than 0.005 into the piece,
// clipped to it, measured from the piece's own start.
std::vector<gap_at> gaps_share(const std::vector<gap_at>& gaps, const crease_piece& p)
{
    const float lo = std::min(p.a, p.b), hi = std::max(p.a, p.b);
    std::vector<gap_at> out;
    for (const gap_at& g : gaps) {
        const float s = std::max(g.centre - 0.5f * g.width, lo);
        const float e = std::min(g.centre + 0.5f * g.width, hi);
        if (e - s <= end_tol)
            continue;
        const float c = 0.5f * (s + e);
        out.push_back({p.against ? p.a - c : c - p.a, e - s});
    }
    std::sort(out.begin(), out.end(), [](const gap_at& x, const gap_at& y) { return x.centre < y.centre; });
    return out;
}

}  // namespace

float crease_rule_thickness(zdoc_tag* doc, const zitem* item)
{
    if (item->type >= RULETYPE_USER_FIRST && item->type <= RULETYPE_USER_LAST) {
        const zruletype* rt = rule_type_find(doc, item->type);
        if (rt != nullptr && rt->width > end_tol)
            return rt->width;
    }
    return pointage_to_mm(item->pointage);
}

bool crease_type_is(zdoc_tag* doc, int type)
{
    if (ruletype_is_crease_kind(type))
        return true;
    if (type < RULETYPE_USER_FIRST || type > RULETYPE_USER_LAST || doc == nullptr)
        return false;
    const zruletype* rt = rule_type_find(doc, static_cast<int16_t>(type));
    if (rt == nullptr)
        return false;
    switch (rt->gentp) {
    case 4: case 5: case 6: case 15: case 254: case 255:
        return true;
    default:
        return false;
    }
}

// Distances stay measured from K's own start even when the one piece found
// starts before K: moving them so that the piece starts at 0 (and growing K
// by as much) would put K's start gap at the piece's start. A run cut at a
// crossing in the middle of a crease item would then lose the gap at the
// crossing on its second side. Gaps of an overhanging piece that lie outside
// K's stretch keep their places (gaps_thin).
int crease_ends_apply(zdoc_tag* doc, const zitem* crease, float search, int mode, float bridge_start,
                      float bridge_end, float nick_start, float nick_end)
{
    (void)search;
    (void)mode;
    if (doc == nullptr || crease == nullptr || crease->kind != TLINE)
        return 0;
    const zgeomline_tag& k = item_as_line(crease)->seg;
    const float len = k.length;
    zcoord_tag kmid{};
    item_mid_point(crease, &kmid);

    std::vector<zitemtree*> near;
    crease_leaves_near(doc, doc->root, item_box(crease, end_tol), &near);
    std::vector<crease_piece> pieces;
    std::vector<gap_at> bridges, nicks;
    for (zitemtree* leaf : near) {
        const zitem* it = leaf->item;
        const zgeomline_tag& s = item_as_line(it)->seg;
        zcoord_tag mid{};
        item_mid_point(it, &mid);
        float along = 0, off = 0, f1 = 0, f2 = 0;
        carrier_project(k, mid, &along, &off);
        bool on = std::fabs(off) <= end_tol && along >= -end_tol && along <= len + end_tol;
        if (!on) {
            zcoord_tag foot{};
            float d = 0, a = 0;
            item_nearest_point(&kmid, it, &foot, &a, &d);
            on = d <= end_tol;
        }
        if (!on)
            continue;
        float a = 0, b = 0;
        carrier_project(k, s.start, &a, &f1);
        carrier_project(k, s.end, &b, &f2);
        if (std::fabs(f1) > end_tol || std::fabs(f2) > end_tol)
            continue;
        crease_piece p{leaf, a, b, a > b};
        pieces.push_back(p);
        zbridgework* w = new zbridgework{};
        bridge_work_explicit(it, w);
        for (int i = 0; i < w->count && i < bridge_max; ++i) {
            const float bw = w->per_width != 0 ? w->widths[i] : w->width;
            bridges.push_back({p.against ? a - w->pos[i] : a + w->pos[i], bw});
        }
        for (int i = 0; i < w->value_count && i < nick_max; ++i) {
            const float nw = w->per_width != 0 ? w->value_widths[i] : w->width2;
            nicks.push_back({p.against ? a - w->values[i] : a + w->values[i], nw});
        }
        delete w;
    }
    for (const crease_piece& p : pieces)
        if (section_path_length(leaf_section(p.leaf)) > crease_path_max) {
            msgcode_set("UITBUF");
            return 0;
        }
    const std::vector<gap_at> all_bridges = gaps_with_ends(gaps_thin(bridges, len), len, bridge_start, bridge_end);
    const std::vector<gap_at> all_nicks = gaps_with_ends(gaps_thin(nicks, len), len, nick_start, nick_end);
    const bool keep_own_nicks = nick_start < 0.0f;

    int changed = 0;
    for (const crease_piece& p : pieces) {
        zitem* it = p.leaf->item;
        zbridgework* w = new zbridgework{};
        bridge_work_explicit(it, w);
        std::vector<gap_at> own_nicks;
        for (int i = 0; i < w->value_count && i < nick_max; ++i)
            own_nicks.push_back({w->values[i], w->per_width != 0 ? w->value_widths[i] : w->width2});
        const int16_t side = w->side, flip = w->flip;
        std::memset(w, 0, sizeof *w);
        w->kind = 3;
        w->side = side;
        w->flip = flip;
        w->per_width = 1;
        const std::vector<gap_at> pb = gaps_share(all_bridges, p);
        const std::vector<gap_at> pn = keep_own_nicks ? own_nicks : gaps_share(all_nicks, p);
        for (const gap_at& g : pb) {
            if (w->count >= bridge_max)
                break;
            w->pos[w->count] = g.centre;
            w->widths[w->count] = g.width;
            w->width = std::max(w->width, g.width);
            ++w->count;
        }
        for (const gap_at& g : pn) {
            if (w->value_count >= nick_max)
                break;
            w->values[w->value_count] = g.centre;
            w->value_widths[w->value_count] = g.width;
            w->width2 = std::max(w->width2, g.width);
            ++w->value_count;
        }
        change_note_old_leaf(doc, p.leaf);
        bridge_pattern_intern(w->count > 0 || w->value_count > 0 ? w : nullptr, it);
        if (w->count == 0 && w->value_count == 0)
            item_bridge_pattern_set(nullptr, it);
        change_note_new_leaf(doc, p.leaf);
        delete w;
        ++changed;
    }
    return changed;
}

namespace {

// Copies of the document's curves of the rule types (sections of classes
// 0..2 and 100 on) from its current position, line/arc items, beziers turned
// into arcs. A document that no other places takes only the lines of its
// section that the current view shows: the view's line ranges limit the top
// level of the scan, and a view without line ranges shows every line.
zitem* doc_rules_collect(zdoc_tag* doc, const char* types, bool creases_only)
{
    zseldata f{};
    filter_from_texts("0..2,100..", creases_only ? "0.." : types, &f);
    zitemref ref{};
    if (doc->pos.section != nullptr && doc->pos.doc == doc)
        itemref_copy(&doc->pos, &ref);
    else
        itemref_init(doc, doc->root, &ref);
    int lines_wanted = 0;
    const zview_tag* view = current_view_get();
    if (doc->head == nullptr && view != nullptr && view->cur.section == ref.section &&
        filter_find_key(&view->filter, CK_LINES) != nullptr) {
        filter_copy_criterion(&view->filter, CK_LINES, &f);
        lines_wanted = 1;
    }
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, &f, lines_wanted, xform_identity, 1, &scan);
    zitem* head = nullptr;
    zitem** tail = &head;
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        const bool take = (item->kind == TLINE || item->kind == TBEZIER) &&
                          (!creases_only || crease_type_is(doc, item->type));
        if (!take) {
            item_free(&item);
            continue;
        }
        item->link = nullptr;
        *tail = item;
        tail = &item->link;
    }
    filter_reset(&f);
    itemlist_beziers_to_arcs(doc, &head);
    return head;
}

zcoord_tag tangent_at_start(const zitem* it)
{
    zcoord_tag d{};
    item_dir_at_param(it, 0.0f, &d);
    return d;
}

zcoord_tag tangent_at_end(const zitem* it)
{
    zcoord_tag d{};
    item_dir_at_param(it, 1.0f, &d);
    return d;
}

zitem* chain_last(zitem* c)
{
    while (c != nullptr && c->link != nullptr)
        c = c->link;
    return c;
}

// The point at distance d along the chain.
zcoord_tag chain_point_at(const zitem* chain, float d)
{
    zcoord_tag p{};
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        const float l = item_as_line(it)->seg.length;
        if (d <= l || it->link == nullptr) {
            seg_point_at(&item_as_line(it)->seg, std::min(std::max(d, 0.0f), l), &p);
            return p;
        }
        d -= l;
    }
    return p;
}

// The grain side of an item by the tangent at either end against the axis.
int across_by_ends(int grain, float cos_angle, const zitem* it)
{
    const zcoord_tag axis = grain == 1 ? zcoord_tag{0.0f, 1.0f} : zcoord_tag{1.0f, 0.0f};
    const zcoord_tag t0 = tangent_at_start(it), t1 = tangent_at_end(it);
    return std::fabs(vec_dot(t0, axis)) < cos_angle || std::fabs(vec_dot(t1, axis)) < cos_angle ? 1 : 0;
}

// The crease type of a user rule type whose pattern unit the special-rule
// expansion lays along its lines: the type of the first crease piece of the
// unit; 0 when the type is no such rule or its unit holds no crease.
int special_rule_crease_type(zdoc_tag* doc, int type)
{
    if (type < RULETYPE_USER_FIRST || type > RULETYPE_USER_LAST)
        return 0;
    const zruletype* e = rule_type_find(doc, static_cast<int16_t>(type));
    if (e == nullptr || e->kind == RTK_INCOMPLETE)
        return 0;
    for (const zitem* u = e->pattern; u != nullptr; u = u->link)
        if (crease_type_is(doc, u->type))
            return u->type;
    return 0;
}

// A contour too short to keep on its own stays when its middle lies on a
// crease of a special rule: such creases are laid in short pieces.
bool near_special_crease(zdoc_tag* doc, const zitem* chain, const std::vector<zitem*>& creases)
{
    const zcoord_tag mid = chain_point_at(chain, 0.5f * itemlist_length(chain));
    for (const zitem* c : creases) {
        if (special_rule_crease_type(doc, c->type) == 0)
            continue;
        zcoord_tag foot{};
        float a = 0, d = 0;
        item_nearest_point(&mid, c, &foot, &a, &d);
        if (d <= end_tol)
            return true;
    }
    return false;
}

// Which ends of a run of a special rule may take a gap: the run is laid out
// as the rule lays it, among the cuts, and an end whose laid piece is not
// of the rule's crease type gets none.
void special_run_ends(zdoc_tag* doc, const zitem* run, int crease_type, zitemtree* cuts, bool* start_ok,
                      bool* end_ok)
{
    zitem* laid = itemlist_copy(run);
    zscandata* scan = nullptr;
    if (cuts != nullptr)
        scan_start_section(doc, cuts, nullptr, 0.005, xform_identity, &scan);
    else
        scan = scan_new_doc(doc, xform_identity);
    if (scan == nullptr) {
        itemlist_free(&laid);
        msgcode_clear();
        return;
    }
    scan->doc = doc;
    special_rules_expand_list(doc, scan, &laid);
    if (cuts != nullptr)
        scan_end(&scan);
    else
        scan_release(&scan);
    msgcode_clear();
    if (laid != nullptr) {
        *start_ok = laid->type == crease_type;
        *end_ok = chain_last(laid)->type == crease_type;
    }
    itemlist_free(&laid);
}

// A uniform grid over boxes: the indices of the boxes that meet a query
// box, each once. Boxes spanning very many cells go into a list that every
// query sees.
struct box_grid {
    float cell = 10.0f;
    std::unordered_map<int64_t, std::vector<int>> cells;
    std::vector<int> everywhere;
    std::vector<zsize_tag> boxes;
    std::vector<int> stamp;
    int tick = 0;

    static int64_t key(int ix, int iy)
    {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(ix)) << 32) |
                                    static_cast<uint64_t>(static_cast<uint32_t>(iy)));
    }
    int cell_of(float v) const { return static_cast<int>(std::floor(v / cell)); }
    int add(const zsize_tag& b)
    {
        const int id = static_cast<int>(boxes.size());
        boxes.push_back(b);
        stamp.push_back(0);
        const int x0 = cell_of(b.xmin), x1 = cell_of(b.xmax), y0 = cell_of(b.ymin), y1 = cell_of(b.ymax);
        if (static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1) > 4096) {
            everywhere.push_back(id);
            return id;
        }
        for (int ix = x0; ix <= x1; ++ix)
            for (int iy = y0; iy <= y1; ++iy)
                cells[key(ix, iy)].push_back(id);
        return id;
    }
    template <typename F>
    void query(const zsize_tag& b, F visit)
    {
        ++tick;
        auto take = [&](int id) {
            if (stamp[static_cast<size_t>(id)] == tick)
                return;
            stamp[static_cast<size_t>(id)] = tick;
            if (box_meets(boxes[static_cast<size_t>(id)], b))
                visit(id);
        };
        for (int id : everywhere)
            take(id);
        const int x0 = cell_of(b.xmin), x1 = cell_of(b.xmax), y0 = cell_of(b.ymin), y1 = cell_of(b.ymax);
        if (static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1) > 4096) {
            for (size_t id = 0; id < boxes.size(); ++id)
                take(static_cast<int>(id));
            return;
        }
        for (int ix = x0; ix <= x1; ++ix)
            for (int iy = y0; iy <= y1; ++iy) {
                auto it = cells.find(key(ix, iy));
                if (it != cells.end())
                    for (int id : it->second)
                        take(id);
            }
    }
};

zsize_tag point_box(const zcoord_tag& p, float r)
{
    return zsize_tag{p.x - r, p.x + r, p.y - r, p.y + r};
}

// Splits every chain between two items that turn sharply (dot of the
// tangents below 0.6) or lie differently to the grain.
std::vector<zitem*> chains_split_turns(zdoc_tag* doc, std::vector<zitem*> chains, float angle)
{
    const int grain = doc_grain_get(doc);
    msgcode_clear();
    const float c = std::cos(angle);
    std::vector<zitem*> out;
    for (zitem* chain : chains) {
        zitem* head = chain;
        zitem* it = chain;
        while (it != nullptr && it->link != nullptr) {
            zitem* next = it->link;
            const bool split = vec_dot(tangent_at_end(it), tangent_at_start(next)) < 0.6f ||
                               across_by_ends(grain, c, it) != item_across_grain(doc, next, angle);
            if (split) {
                it->link = nullptr;
                out.push_back(head);
                head = next;
            }
            it = next;
        }
        out.push_back(head);
    }
    return out;
}

// Joins a chain's end to the one other chain that starts or ends there,
// running on within 0.9 and lying alike to the grain.
void chains_join_ends(zdoc_tag* doc, std::vector<zitem*>* chains, float angle)
{
    std::vector<zitem*>& v = *chains;
    box_grid ends;
    std::vector<size_t> owner;
    for (size_t i = 0; i < v.size(); ++i) {
        ends.add(point_box(item_start_point_val(v[i]), end_tol));
        ends.add(point_box(item_end_point_val(chain_last(v[i])), end_tol));
        owner.push_back(i);
        owner.push_back(i);
    }
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == nullptr)
            continue;
        for (;;) {
            const zcoord_tag e = item_end_point_val(chain_last(v[i]));
            int count = 0;
            size_t other = 0;
            bool at_start = false;
            std::vector<size_t> seen;
            ends.query(point_box(e, end_tol), [&](int id) {
                const size_t j = owner[static_cast<size_t>(id)];
                if (j == i || v[j] == nullptr || std::find(seen.begin(), seen.end(), j) != seen.end())
                    return;
                seen.push_back(j);
                const bool s = pdist(item_start_point_val(v[j]), e) <= end_tol;
                const bool t = pdist(item_end_point_val(chain_last(v[j])), e) <= end_tol;
                if (s || t) {
                    ++count;
                    other = j;
                    at_start = s;
                }
            });
            if (count != 1)
                break;
            if (!at_start)
                chain_reverse(&v[other]);
            if (vec_dot(tangent_at_end(chain_last(v[i])), tangent_at_start(v[other])) <= 0.9f ||
                item_across_grain(doc, v[i], angle) != item_across_grain(doc, v[other], angle)) {
                if (!at_start)
                    chain_reverse(&v[other]);
                break;
            }
            chain_last(v[i])->link = v[other];
            v[other] = nullptr;
            ends.add(point_box(item_end_point_val(chain_last(v[i])), end_tol));
            owner.push_back(i);
        }
    }
    v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
}

bool same_carrier(const zgeomline_tag& a, const zgeomline_tag& b)
{
    if ((a.radius > 0.0f) != (b.radius > 0.0f))
        return false;
    if (a.radius > 0.0f)
        return pdist(a.centre, b.centre) <= end_tol && std::fabs(a.radius - b.radius) <= end_tol &&
               (a.sweep >= 0.0f) == (b.sweep >= 0.0f);
    return true;
}

// Merges a and its successor into one item when they lie on one line or
// circle (both middles within 0.005 of the joined item).
bool items_merge(zitem* a, float w)
{
    zitem* b = a->link;
    const zgeomline_tag sa = item_as_line(a)->seg, sb = item_as_line(b)->seg;
    if (!same_carrier(sa, sb))
        return false;
    if (a->type != b->type && !(sa.length < w || sb.length < w))
        return false;
    zgeomline_tag j = sa;
    if (sa.radius > 0.0f) {
        j.end = sb.end;
        j.sweep = sa.sweep + sb.sweep;
        if (std::fabs(j.sweep) >= 6.2831853f)
            return false;
        j.length = std::fabs(j.sweep) * j.radius;
    } else {
        seg_set_line(&j, &sa.start, &sb.end);
    }
    zcoord_tag ma{}, mb{};
    item_mid_point(a, &ma);
    item_mid_point(b, &mb);
    float al = 0, off = 0;
    carrier_project(j, ma, &al, &off);
    if (std::fabs(off) > end_tol || al < -end_tol || al > j.length + end_tol)
        return false;
    carrier_project(j, mb, &al, &off);
    if (std::fabs(off) > end_tol || al < -end_tol || al > j.length + end_tol)
        return false;
    item_as_line(a)->seg = j;
    a->link = b->link;
    b->link = nullptr;
    item_free(&b);
    return true;
}

struct crossing {
    float along;
    zcoord_tag p;
};

// Cuts a chain where lines of the set cross it: cuts (type 1) at any
// angle, other lines when they cross at more than about 26 degrees; not
// within w of the chain's ends, at most 100 crossings. Then merges the
// items between the crossings that lie on one line or circle.
void chain_cut_at_crossings(zitem* chain, const std::vector<zitem*>& lines, box_grid* grid, float w,
                            std::vector<zitem*>* out)
{
    const float total = itemlist_length(chain);
    std::vector<crossing> xs;
    float base = 0.0f;
    for (zitem* it = chain; it != nullptr; it = it->link) {
        grid->query(item_box(it, end_tol), [&](int id) {
            const zitem* l = lines[static_cast<size_t>(id)];
            int16_t n = 0;
            zisectresult res[isect_result_max];
            item_intersect(it, l, &n, res);
            for (int r = 0; r < n && xs.size() < static_cast<size_t>(contour_crossings_max); ++r) {
                const zcoord_tag p{res[r].x, res[r].y};
                float a = 0, off = 0;
                carrier_project(item_as_line(it)->seg, p, &a, &off);
                const float d = base + std::clamp(a, 0.0f, item_as_line(it)->seg.length);
                if (d <= w || d >= total - w)
                    continue;
                if (l->type != 1) {
                    zcoord_tag t1{}, t2{};
                    seg_dir_at(&item_as_line(it)->seg, &p, &t1);
                    seg_dir_at(&item_as_line(l)->seg, &p, &t2);
                    if (std::fabs(vec_dot(t1, t2)) >= 0.9f)
                        continue;
                }
                xs.push_back({d, p});
            }
        });
        base += item_as_line(it)->seg.length;
    }
    std::sort(xs.begin(), xs.end(), [](const crossing& x, const crossing& y) { return x.along < y.along; });
    std::vector<crossing> uniq;
    for (const crossing& c : xs)
        if (uniq.empty() || c.along - uniq.back().along >= end_tol)
            uniq.push_back(c);
    std::vector<zitem*> parts;
    zitem* rest = chain;
    for (size_t i = uniq.size(); i-- > 0;) {
        zitem* tail = chain_split_at_point(&uniq[i].p, &rest);
        if (tail != nullptr)
            parts.push_back(tail);
    }
    if (rest != nullptr)
        parts.push_back(rest);
    std::reverse(parts.begin(), parts.end());
    for (zitem* part : parts) {
        for (zitem* it = part; it != nullptr && it->link != nullptr;)
            if (!items_merge(it, w))
                it = it->link;
        out->push_back(part);
    }
}

// True when a cut of the list passes within 0.005 of the point.
bool cut_at_point(const std::vector<zitem*>& lines, box_grid* grid, const zcoord_tag& p)
{
    bool found = false;
    grid->query(point_box(p, end_tol), [&](int id) {
        const zitem* l = lines[static_cast<size_t>(id)];
        if (found || l->type != 1)
            return;
        zcoord_tag foot{};
        float a = 0, d = 0;
        item_nearest_point(&p, l, &foot, &a, &d);
        found = d <= end_tol;
    });
    return found;
}

// The longest straight crease line passing within 0.005 of the point.
const zitem* longest_line_through(const std::vector<zitem*>& creases, box_grid* grid, const zcoord_tag& p)
{
    const zitem* longest = nullptr;
    grid->query(point_box(p, end_tol), [&](int id) {
        const zitem* c = creases[static_cast<size_t>(id)];
        if (c->kind != TLINE || item_as_line(c)->seg.radius > 0.0f)
            return;
        zcoord_tag foot{};
        float a = 0, d = 0;
        item_nearest_point(&p, c, &foot, &a, &d);
        if (d <= end_tol && (longest == nullptr || item_as_line(c)->seg.length > item_as_line(longest)->seg.length))
            longest = c;
    });
    return longest;
}

// Chains that lie on one longer crease line of the document and touch end
// to end are joined (not across a cut that crosses at the joint).
void chains_join_on_lines(std::vector<zitem*>* chains, const std::vector<zitem*>& crease_lines,
                          box_grid* crease_grid, const std::vector<zitem*>& lines, box_grid* line_grid, float w)
{
    std::vector<zitem*>& v = *chains;
    box_grid ends;
    std::vector<size_t> owner;
    auto index_ends = [&](size_t i) {
        ends.add(point_box(item_start_point_val(v[i]), end_tol));
        ends.add(point_box(item_end_point_val(chain_last(v[i])), end_tol));
        owner.push_back(i);
        owner.push_back(i);
    };
    for (size_t i = 0; i < v.size(); ++i)
        index_ends(i);
    for (size_t i = 0; i < v.size(); ++i) {
        for (int joins = 0; v[i] != nullptr && joins < 1000; ++joins) {
            const float li = itemlist_length(v[i]);
            const zitem* longest = longest_line_through(crease_lines, crease_grid, chain_point_at(v[i], 0.5f * li));
            if (longest == nullptr || item_as_line(longest)->seg.length <= li + 1.5f)
                break;
            const zcoord_tag is = item_start_point_val(v[i]), ie = item_end_point_val(chain_last(v[i]));
            size_t partner = v.size();
            int how = -1;
            for (int end = 0; end < 2 && how < 0; ++end) {
                const zcoord_tag at = end == 0 ? ie : is;
                ends.query(point_box(at, end_tol), [&](int id) {
                    const size_t j = owner[static_cast<size_t>(id)];
                    if (how >= 0 || j == i || v[j] == nullptr)
                        return;
                    const zcoord_tag js = item_start_point_val(v[j]), je = item_end_point_val(chain_last(v[j]));
                    int h = -1;
                    if (end == 0 && pdist(ie, js) <= end_tol) h = 0;
                    else if (end == 0 && pdist(ie, je) <= end_tol) h = 1;
                    else if (end == 1 && pdist(is, js) <= end_tol) h = 2;
                    else if (end == 1 && pdist(is, je) <= end_tol) h = 3;
                    if (h < 0 || cut_at_point(lines, line_grid, at))
                        return;
                    zcoord_tag foot{};
                    float a = 0, d = 0;
                    const zcoord_tag mj = chain_point_at(v[j], 0.5f * itemlist_length(v[j]));
                    item_nearest_point(&mj, longest, &foot, &a, &d);
                    if (d > end_tol)
                        return;
                    how = h;
                    partner = j;
                });
            }
            if (how < 0)
                break;
            zitem* other = v[partner];
            v[partner] = nullptr;
            if (how == 1 || how == 2)
                chain_reverse(&other);
            if (how <= 1) {
                chain_last(v[i])->link = other;
            } else {
                chain_last(other)->link = v[i];
                v[i] = other;
            }
            for (zitem* it = v[i]; it != nullptr && it->link != nullptr;)
                if (!items_merge(it, w))
                    it = it->link;
            index_ends(i);
        }
    }
    v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
}

}  // namespace

int shortcre_document(zdoc_tag* doc, const zshortcreopts& opts)
{
    if (doc == nullptr || doc->root == nullptr)
        return 0;
    // BRIWIDTH alone: mode 2; NICKWIDTH without BRIWIDTH: mode 1; else 0.
    // LENgths only replaces NICKWIDTH as the nick base: with neither width
    // given it leaves mode 0, whose bridges are BRIWIDTH's (none).
    const int mode = opts.has_bridge && !opts.has_nick && !opts.has_lengths ? 2
                     : !opts.has_bridge && opts.has_nick ? 1 : 0;
    // The cuts the creases meet, all as rule type 1.
    zitem* cuts = doc_rules_collect(doc, doc->head != nullptr ? ruletypes_cut_like_placed : ruletypes_cut_like, false);
    for (zitem* it = cuts; it != nullptr; it = it->link)
        it->type = 1;

    float cal = 0.0f;
    var_get_real(doc, "CAL", &cal);
    msgcode_clear();
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    const float bri = opts.has_bridge ? opts.bridge : 0.0f;
    const float q = std::max(bri, opts.nick);
    const float search = 2.0f * q + 0.2f;
    const float m = cal * unit * opts.t1 + opts.nick;
    const float w = std::max(bri, m);

    // Crease copies without their gaps, doubles and overlaps removed.
    zitem* creases = doc_rules_collect(doc, nullptr, true);
    for (zitem* it = creases; it != nullptr; it = it->link)
        item_bridge_pattern_set(nullptr, it);
    zitemtree* crease_tree = nullptr;
    if (creases != nullptr) {
        section_build(doc, creases, 0, &crease_tree);
        itemtree_remove_doubles(crease_tree, crease_tree, 0.127f);
        msgcode_clear();
    }
    std::vector<zitem*> crease_copies;
    zitem* run_items = nullptr;
    zitem** rtail = &run_items;
    if (crease_tree != nullptr)
        section_entries_each(crease_tree, [&](zitemtree* n) {
            if (n->kind == TREE_LEAF && n->item != nullptr && n->item->kind == TLINE) {
                zitem* c = item_copy(n->item);
                c->link = nullptr;
                crease_copies.push_back(c);
                zitem* r = item_copy(n->item);
                r->link = nullptr;
                *rtail = r;
                rtail = &r->link;
            }
            return true;
        });
    itemtree_free(&crease_tree);
    std::vector<zitem*> lines;
    for (zitem* it = cuts; it != nullptr; it = it->link)
        lines.push_back(it);
    lines.insert(lines.end(), crease_copies.begin(), crease_copies.end());

    // Runs of connected creases.
    float wgal = 0.0f;
    var_get_real(doc, "CNTP.WGAL", &wgal);
    msgcode_clear();
    const float angle = wgal * 0.01745329f;
    std::vector<zitem*> chains;
    for (zcontour* c = run_items != nullptr ? chain_follow(doc, run_items, CHAIN_ANY, 0.0f, 0.0f) : nullptr;
         c != nullptr;) {
        zcontour* next = c->next;
        if (c->items != nullptr)
            chains.push_back(c->items);
        c->items = nullptr;
        c->next = nullptr;
        contour_release(&c);
        c = next;
    }
    chains = chains_split_turns(doc, chains, angle);
    chains_join_ends(doc, &chains, angle);
    for (zitem*& c : chains) {
        const float len = itemlist_length(c);
        if (len < end_tol && !(len >= 0.0015f && near_special_crease(doc, c, crease_copies)))
            itemlist_free(&c);
    }
    chains.erase(std::remove(chains.begin(), chains.end(), nullptr), chains.end());
    box_grid line_grid, crease_grid;
    for (const zitem* l : lines)
        line_grid.add(item_box(l, 0.0f));
    for (const zitem* c : crease_copies)
        crease_grid.add(item_box(c, 0.0f));
    std::vector<zitem*> runs;
    for (zitem* c : chains)
        chain_cut_at_crossings(c, lines, &line_grid, w, &runs);
    chains_join_on_lines(&runs, crease_copies, &crease_grid, lines, &line_grid, w);

    int treated = 0;
    zitemtree* cut_tree = nullptr;
    bool cut_tree_built = false;
    for (zitem* run : runs) {
        if (!msgcode_ok())
            break;
        zitem* f = run;
        zitem* l = chain_last(run);
        const float t = crease_rule_thickness(doc, f);
        const float v = t * opts.t2 + m;
        const float bw = mode == 1 ? v : (bri < end_tol ? 0.0f : bri);
        const float nw = mode == 2 ? -1.0f : v;
        float bs = bw, be = bw, ns = nw, ne = nw;
        if (const int ct = special_rule_crease_type(doc, f->type)) {
            if (!cut_tree_built) {
                cut_tree_built = true;
                if (cuts != nullptr)
                    section_build(doc, itemlist_copy(cuts), 0, &cut_tree);
                msgcode_clear();
            }
            bool start_ok = true, end_ok = true;
            special_run_ends(doc, run, ct, cut_tree, &start_ok, &end_ok);
            if (!start_ok) {
                bs = 0.0f;
                ns = mode == 2 ? -1.0f : 0.0f;
            }
            if (!end_ok) {
                be = 0.0f;
                ne = mode == 2 ? -1.0f : 0.0f;
            }
        }
        if (f == l) {
            crease_ends_apply(doc, f, search, 0, bs, be, ns, ne);
        } else {
            crease_ends_apply(doc, f, search, 0, bs, 0.0f, ns, mode == 2 ? -1.0f : 0.0f);
            crease_ends_apply(doc, l, search, 0, 0.0f, be, mode == 2 ? -1.0f : 0.0f, ne);
        }
        ++treated;
    }
    itemtree_free(&cut_tree);
    for (zitem*& r : runs)
        itemlist_free(&r);
    for (zitem*& c : crease_copies)
        item_free(&c);
    itemlist_free(&cuts);
    return treated;
}

namespace {

// Width of the gap of a kind standing at the start (at_start) or the end of
// the crease: centre within half its width + 0.005 of that end; 0 for none.
float end_gap_width(const std::vector<gap_at>& gaps, float len, bool at_start)
{
    for (const gap_at& g : gaps) {
        const float d = at_start ? g.centre : len - g.centre;
        if (std::fabs(d) <= 0.5f * g.width + end_tol)
            return g.width;
    }
    return 0.0f;
}

// Along a ray from p in direction u (length 10), the nearest crossing with
// the cuts: its distance a and the distance n from p to that cut line.
bool ray_nearest_cut(const std::vector<zitem*>& cuts, const zcoord_tag& p, const zcoord_tag& u, float* a, float* n)
{
    zitem* ray = nullptr;
    const zcoord_tag q{p.x + 10.0f * u.x, p.y + 10.0f * u.y};
    item_new(&ray, TLINE);
    seg_set_line(&item_as_line(ray)->seg, &p, &q);
    bool found = false;
    for (const zitem* c : cuts) {
        int16_t cnt = 0;
        zisectresult res[isect_result_max];
        item_intersect(ray, c, &cnt, res);
        for (int r = 0; r < cnt; ++r) {
            const float d = pdist(p, zcoord_tag{res[r].x, res[r].y});
            if (d < 1000.0f && (!found || d < *a)) {
                zcoord_tag foot{};
                float al = 0, dist = 0;
                item_nearest_point(&p, c, &foot, &al, &dist);
                *a = d;
                *n = dist;
                found = true;
            }
        }
    }
    item_free(&ray);
    return found;
}

}  // namespace

namespace {

bool outline_line_type(int t)
{
    return t == 99 || t == 100 || t == 101 || t == 215;
}

// The closed chain of the outline section's lines (types 99, 100, 101 and
// 215), or null when they form none.
zitem* outline_chain_of_section(zdoc_tag* doc, zitemtree* section)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    section_entries_each(section, [&](zitemtree* n) {
        if (n->kind == TREE_LEAF && n->item != nullptr && n->item->kind == TLINE && outline_line_type(n->item->type)) {
            zitem* c = item_copy(n->item);
            c->link = nullptr;
            *tail = c;
            tail = &c->link;
        }
        return true;
    });
    // Walk from a line of type 100 or 101 through the lines meeting end to
    // end (turned as needed) until the walk comes back to its start.
    std::vector<zitem*> pool = itemlist_unlink_to_vector(head);
    zitem* chain = nullptr;
    zitem* last = nullptr;
    for (zitem*& it : pool)
        if (it->type == 100 || it->type == 101) {
            chain = last = it;
            it = nullptr;
            break;
        }
    bool closed = false;
    while (chain != nullptr && !closed) {
        const zcoord_tag e = item_end_point_val(last);
        if (pdist(e, item_start_point_val(chain)) <= end_tol && last != chain) {
            closed = true;
            break;
        }
        zitem** next = nullptr;
        for (zitem*& it : pool)
            if (it != nullptr && (pdist(item_start_point_val(it), e) <= end_tol || pdist(item_end_point_val(it), e) <= end_tol)) {
                next = &it;
                break;
            }
        if (next == nullptr)
            break;
        if (pdist(item_start_point_val(*next), e) > end_tol)
            item_reverse(*next);
        last->link = *next;
        last = *next;
        *next = nullptr;
    }
    for (zitem*& it : pool)
        item_free(&it);
    if (!closed)
        itemlist_free(&chain);
    (void)doc;
    return chain;
}

// The section of class 0, 9 or 1000 on around the crease end whose outline
// (lines of types 100 and 101 within 18 of the test point) contains the
// point at 31 % of the crease from that end, else the nearest one holding
// the point at 35 %.
zitemtree* crease_region_find(zdoc_tag* doc, const zitem* work)
{
    const zgeomline_tag& k = item_as_line(work)->seg;
    zcoord_tag p1{}, p2{};
    seg_point_at(&k, 0.31f * k.length, &p1);
    seg_point_at(&k, 0.35f * k.length, &p2);
    std::vector<zitemtree*> sections;
    std::vector<zitemtree*> stack{doc->root};
    const zsize_tag box = point_box(p1, 18.0f);
    while (!stack.empty()) {
        zitemtree* n = stack.back();
        stack.pop_back();
        if (n == nullptr || n->kind == TREE_LEAF || n->kind == TREE_PLACED)
            continue;
        if (n->extent.xmin <= n->extent.xmax && !box_meets(n->extent, box))
            continue;
        if (n->header != nullptr && n->parent != nullptr) {
            const int c = n->header->sclass;
            if (c == 0 || c == 9 || c >= 1000)
                sections.push_back(n);
        }
        stack.push_back(n->left);
        stack.push_back(n->right);
    }
    zitemtree* best = nullptr;
    float best_d = 1e30f;
    for (zitemtree* s : sections) {
        bool typed = false;
        section_entries_each(s, [&](zitemtree* n) {
            typed = typed || (n->kind == TREE_LEAF && n->item != nullptr && n->item->kind == TLINE &&
                              (n->item->type == 100 || n->item->type == 101));
            return !typed;
        });
        if (!typed)
            continue;
        zitem* chain = outline_chain_of_section(doc, s);
        if (chain == nullptr)
            continue;
        const bool in1 = chain_contains_point(chain, p1.x, p1.y);
        const bool in2 = chain_contains_point(chain, p2.x, p2.y);
        float d = 1e30f;
        for (const zitem* it = chain; it != nullptr; it = it->link) {
            zcoord_tag foot{};
            float a = 0, dd = 0;
            item_nearest_point(&p2, it, &foot, &a, &dd);
            d = std::min(d, dd);
        }
        itemlist_free(&chain);
        if (in1)
            return s;
        if (in2 && d < best_d) {
            best = s;
            best_d = d;
        }
    }
    return best;
}

// What the outline pass finds at the treated end (the start of `work`).
struct outline_end {
    bool found = false;
    float cap_dist = 0.0f;            // along the crease to the middle of the end cap
    std::vector<zitem*> items;        // the flattened outline, in chain order
    size_t side1 = 0, side2 = 0;      // the sides; the cap runs from side1's end to side2's start
};

void outline_end_free(outline_end* o)
{
    for (zitem*& it : o->items)
        item_free(&it);
    o->items.clear();
}

zcoord_tag point_along_items(const std::vector<zitem*>& items, size_t from, size_t count, float d)
{
    zcoord_tag p{};
    for (size_t i = 0; i < count; ++i) {
        const zitem* it = items[(from + i) % items.size()];
        const float l = item_as_line(it)->seg.length;
        if (d <= l || i + 1 == count) {
            seg_point_at(&item_as_line(it)->seg, std::clamp(d, 0.0f, l), &p);
            return p;
        }
        d -= l;
    }
    return p;
}

// The sides of the outline parallel to the crease nearest to it on either
// side, at equal distance (within 0.01) between 0.05 and 15, and the end
// cap joining them at the treated end (no line of type 99, at most 2.1 times
// as long as its chord).
bool channel_outline_end(const zitem* work, const zitem* chain, outline_end* o)
{
    const zgeomline_tag& k = item_as_line(work)->seg;
    zitem* flat = itemlist_copy(chain);
    itemlist_flatten_join(0.01f, flat);
    for (zitem* it = flat; it != nullptr;) {
        zitem* next = it->link;
        it->link = nullptr;
        o->items.push_back(it);
        it = next;
    }
    const size_t n = o->items.size();
    int left = -1, right = -1;
    float left_off = 1e30f, right_off = 1e30f;
    for (size_t i = 0; i < n; ++i) {
        const zitem* it = o->items[i];
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (it->kind != TLINE || (s.radius > 0.0f && s.radius <= 15.0f))
            continue;
        float a0 = 0, o0 = 0, a1 = 0, o1 = 0, am = 0, om = 0;
        carrier_project(k, s.start, &a0, &o0);
        carrier_project(k, s.end, &a1, &o1);
        zcoord_tag mid{};
        item_mid_point(it, &mid);
        carrier_project(k, mid, &am, &om);
        if (std::fabs(o0 - o1) > 0.01f || std::fabs(om - o0) > 0.01f)
            continue;
        if (am < -0.2f * k.length || am > 1.2f * k.length)
            continue;
        if (om > 0.0f && om < left_off) {
            left_off = om;
            left = static_cast<int>(i);
        } else if (om < 0.0f && -om < right_off) {
            right_off = -om;
            right = static_cast<int>(i);
        }
    }
    if (left < 0 || right < 0 || std::fabs(left_off - right_off) > 0.01f || left_off < 0.05f || left_off > 15.0f)
        return false;
    // Of the two stretches between the sides, the cap is the one nearer the treated end.
    auto stretch = [&](size_t a, size_t b, float* mid_along, float* len, size_t* count) {
        *count = (b + n - a - 1) % n;
        *len = 0.0f;
        for (size_t i = 1; i <= *count; ++i)
            *len += item_as_line(o->items[(a + i) % n])->seg.length;
        const zcoord_tag m = point_along_items(o->items, (a + 1) % n, *count, 0.5f * *len);
        float off = 0;
        carrier_project(k, m, mid_along, &off);
    };
    const size_t l = static_cast<size_t>(left), r = static_cast<size_t>(right);
    float ma = 0, la = 0, mb = 0, lb = 0;
    size_t ca = 0, cb = 0;
    stretch(l, r, &ma, &la, &ca);
    stretch(r, l, &mb, &lb, &cb);
    const bool a_first = ca > 0 && (cb == 0 || ma <= mb);
    o->side1 = a_first ? l : r;
    o->side2 = a_first ? r : l;
    const size_t count = a_first ? ca : cb;
    const float cap_len = a_first ? la : lb;
    if (count == 0)
        return false;
    for (size_t i = 1; i <= count; ++i)
        if (o->items[(o->side1 + i) % n]->type == 99)
            return false;
    const zcoord_tag cs = item_end_point_val(o->items[o->side1]);
    const zcoord_tag ct = item_start_point_val(o->items[o->side2]);
    if (cap_len > 2.1f * pdist(cs, ct))
        return false;
    o->cap_dist = a_first ? ma : mb;
    o->found = true;
    return true;
}

}  // namespace

namespace {

zcoord_tag rotate_about(const zcoord_tag& p, const zcoord_tag& s, const zcoord_tag& to, float c, float sn)
{
    const float dx = p.x - s.x, dy = p.y - s.y;
    return zcoord_tag{to.x + c * dx - sn * dy, to.y + sn * dx + c * dy};
}

zcoord_tag project_on_carrier(const zitem* side, const zcoord_tag& q)
{
    zcoord_tag foot{};
    float along = 0, off = 0;
    item_project_point(&q, side, &foot, &along, &off);
    return foot;
}

// The point at distance d along the crease from its start, beyond its
// ends along the end tangents.
zcoord_tag crease_point_at(const zgeomline_tag& k, float d)
{
    zcoord_tag p{}, t{};
    if (d < 0.0f) {
        seg_start_dir(&k, &t);
        return zcoord_tag{k.start.x + d * t.x, k.start.y + d * t.y};
    }
    if (d > k.length) {
        seg_end_dir(&k, &t);
        return zcoord_tag{k.end.x + (d - k.length) * t.x, k.end.y + (d - k.length) * t.y};
    }
    seg_point_at(&k, d, &p);
    return p;
}

// Moves the outline's end cap so that it lies the width e from the crease's
// treated end: both sides cut where the cap now meets them, the cap turned
// (no scaling) and moved there, and the outline section refilled with the
// result, each change announced.
void channel_outline_end_lines(zdoc_tag* doc, zitemtree* section, const zitem* work, outline_end* o, float e)
{
    const size_t n = o->items.size();
    zitem* s1 = o->items[o->side1];
    zitem* s2 = o->items[o->side2];
    const zcoord_tag cs = item_end_point_val(s1), ct = item_start_point_val(s2);
    const float chord = pdist(cs, ct);
    if (chord <= 0.0f)
        return;
    const zcoord_tag u{(ct.x - cs.x) / chord, (ct.y - cs.y) / chord};
    const size_t count = (o->side2 + n - o->side1 - 1) % n;
    float cap_len = 0.0f;
    for (size_t i = 1; i <= count; ++i)
        cap_len += item_as_line(o->items[(o->side1 + i) % n])->seg.length;
    const zcoord_tag m = point_along_items(o->items, (o->side1 + 1) % n, count, 0.5f * cap_len);
    const zcoord_tag dm{m.x - cs.x, m.y - cs.y};
    const float depth = vec_cross(&u, &dm);
    const zcoord_tag q = crease_point_at(item_as_line(work)->seg, e - depth);
    const zcoord_tag p1 = project_on_carrier(s1, q), p2 = project_on_carrier(s2, q);
    const float span = pdist(p1, p2);
    if (span <= 0.0f)
        return;
    const zcoord_tag v{(p2.x - p1.x) / span, (p2.y - p1.y) / span};
    const float c = vec_dot(u, v), sn = vec_cross(&u, &v);

    zitem* head = nullptr;
    zitem** tail = &head;
    auto put = [&](zitem* it) {
        it->link = nullptr;
        *tail = it;
        tail = &it->link;
    };
    zitem* first = item_copy(s1);
    seg_set_line(&item_as_line(first)->seg, &item_as_line(s1)->seg.start, &p1);
    put(first);
    for (size_t i = 1; i <= count; ++i) {
        zitem* cap = item_copy(o->items[(o->side1 + i) % n]);
        zgeomline_tag& g = item_as_line(cap)->seg;
        g.start = rotate_about(g.start, cs, p1, c, sn);
        g.end = rotate_about(g.end, cs, p1, c, sn);
        if (g.radius > 0.0f)
            g.centre = rotate_about(g.centre, cs, p1, c, sn);
        put(cap);
    }
    zitem* second = item_copy(s2);
    seg_set_line(&item_as_line(second)->seg, &p2, &item_as_line(s2)->seg.end);
    put(second);
    for (size_t i = (o->side2 + 1) % n; i != o->side1; i = (i + 1) % n)
        put(item_copy(o->items[i]));
    itemlist_flatten_join(0.01f, head);
    change_note_old_node(doc, section);
    itemtree_clear(section);
    itemtree_update_up(section);
    section_append_items(doc, head, section, 29899);
    change_note_new_node(doc, section);
}

// Projections of the chain's points on the crease: the mean of the least
// and the greatest.
float outline_mid_along(const zgeomline_tag& k, const zitem* chain)
{
    float lo = 1e30f, hi = -1e30f;
    for (const zitem* it = chain; it != nullptr; it = it->link)
        for (const zcoord_tag& p : {item_start_point_val(it), item_end_point_val(it)}) {
            float a = 0, off = 0;
            carrier_project(k, p, &a, &off);
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
    return 0.5f * (lo + hi);
}

}  // namespace

float crease_gap_to_cut(zdoc_tag* doc, const zitem* crease, float h, const zseldata* items)
{
    const zgeomline_tag& k = item_as_line(crease)->seg;
    zcoord_tag p{}, dir{};
    seg_point_at(&k, std::min(h, k.length), &p);
    seg_dir_at(&k, &p, &dir);
    // The cuts within the square of half-width 20 around the point h along.
    zseldata f{};
    filter_from_texts("0..2,1000..", ruletypes_cut_like, &f);
    if (items != nullptr)
        filter_copy_criterion(items, CK_LINES, &f);
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, &f, items != nullptr ? 1 : 0, xform_identity, 1, &scan);
    if (scan != nullptr)
        scan_narrow_box(scan, zsize_tag{p.x - 20.0f, p.x + 20.0f, p.y - 20.0f, p.y + 20.0f});
    zitem* found = nullptr;
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        if (item->kind != TLINE && item->kind != TBEZIER) {
            item_free(&item);
            continue;
        }
        item->link = found;
        found = item;
    }
    filter_reset(&f);
    itemlist_beziers_to_arcs(doc, &found);
    std::vector<zitem*> cuts;
    for (zitem* it = found; it != nullptr; it = it->link)
        cuts.push_back(it);
    const zcoord_tag back{-dir.x, -dir.y};
    float a = 0, n = 0, e = h;
    if (ray_nearest_cut(cuts, p, back, &a, &n)) {
        if (n > end_tol) {
            const float h2 = h + (h - n) * a / n;
            zcoord_tag p2{}, dir2{};
            seg_point_at(&k, std::min(h2, k.length), &p2);
            if (h2 > k.length)
                p2 = zcoord_tag{p2.x + (h2 - k.length) * dir.x, p2.y + (h2 - k.length) * dir.y};
            seg_dir_at(&k, &p2, &dir2);
            float a2 = 0, n2 = 0;
            if (ray_nearest_cut(cuts, p2, zcoord_tag{-dir2.x, -dir2.y}, &a2, &n2))
                e = h2 + (h - n2) * (n2 < end_tol ? 1.0f : a2 / n2);
            else
                e = h2;
        } else {
            e = 2.0f * h - n;
        }
    }
    itemlist_free(&found);
    return e;
}

bool shortcre_pick(zdoc_tag* doc, zitem* crease, const zshortcreopts& opts, int mode, float bridge, float nick,
                   const zcoord_tag& from, zitemtree* outline)
{
    if (doc == nullptr || crease == nullptr || crease->kind != TLINE)
        return false;
    const zgeomline_tag& k = item_as_line(crease)->seg;
    const float len = k.length;
    zitem* chain = outline != nullptr ? outline_chain_of_section(doc, outline) : nullptr;
    if (outline != nullptr && chain == nullptr)
        return true;   // no outline to measure: the crease keeps its ends
    float along = 0, off = 0;
    carrier_project(k, from, &along, &off);
    const bool far_end = along > (chain != nullptr ? outline_mid_along(k, chain) : 0.5f * len);
    zitem* work = item_copy(crease);
    work->link = nullptr;
    if (far_end)
        item_reverse(work);
    const float search = 2.0f * std::max(std::fabs(bridge), std::fabs(nick)) + 0.2f;

    // Gaps standing at the two ends, the treated end first.
    zbridgework* w = new zbridgework{};
    bridge_work_explicit(work, w);
    std::vector<gap_at> bridges, nicks;
    for (int i = 0; i < w->count && i < bridge_max; ++i)
        bridges.push_back({w->pos[i], w->per_width != 0 ? w->widths[i] : w->width});
    for (int i = 0; i < w->value_count && i < nick_max; ++i)
        nicks.push_back({w->values[i], w->per_width != 0 ? w->value_widths[i] : w->width2});
    delete w;
    const float nick_here = end_gap_width(nicks, len, true), nick_other = end_gap_width(nicks, len, false);
    const float bridge_here = end_gap_width(bridges, len, true), bridge_other = end_gap_width(bridges, len, false);

    outline_end oe;
    if (chain != nullptr)
        channel_outline_end(work, chain, &oe);
    const float h = mode == 2 ? bridge : nick;
    float e = h;
    if (opts.gap_mode == 1)
        e = crease_gap_to_cut(doc, work, h, opts.item_filter);
    else if (opts.gap_mode == 2 && oe.found)
        e = h + oe.cap_dist;
    if (mode == 0 && oe.found)
        channel_outline_end_lines(doc, outline, work, &oe, e);
    outline_end_free(&oe);
    itemlist_free(&chain);
    item_free(&work);

    float nb = bridge_here, nn = nick_here;
    const bool widths_agree = std::fabs(bridge - nick) < end_tol;
    switch (mode) {
    case 2:
        nb = e;
        break;
    case 3:
        nb = widths_agree ? e : bridge;
        nn = e;
        break;
    case 1:
        nn = e;
        if (widths_agree)
            nb = e;
        break;
    default: {
        const float wide = e + (oe.found ? nick_here - oe.cap_dist : 0.0f);
        nn = wide;
        if (widths_agree || std::fabs(bridge_here - nick_here) < end_tol)
            nb = wide;
        break;
    }
    }
    float bs = nb, be = bridge_other, ns = nn, ne = nick_other;
    if (far_end) {
        std::swap(bs, be);
        std::swap(ns, ne);
    }
    crease_ends_apply(doc, crease, search, 0, bs, be, ns, ne);
    return msgcode_ok();
}

void shortcre_picked_cmd(zdoc_tag* doc, const zshortcreopts& opts)
{
    if (!opt_given(kwno::K_POSITIONAL) || opt_value_count(kwno::K_POSITIONAL) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    if (!opt_given(kwno::K_FROM)) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    zcoord_tag from{};
    opt_get_point(kwno::K_FROM, f, &from);
    if (!msgcode_ok())
        return;
    const int v = opt_first_value(kwno::K_POSITIONAL);
    zitemref ref{};
    zitemtree* node = nullptr;
    if (opt_text_count(kwno::K_POSITIONAL) > 0) {
        node = picked_line_node(opt_first_text(kwno::K_POSITIONAL), v, &ref, nullptr);
    } else {
        const int line = optval_get_line(v);
        if (!msgcode_ok())
            return;
        opt_get_section(true, &ref);
        if (!msgcode_ok())
            return;
        node = ref.section != nullptr ? section_find_line(ref.section, line) : nullptr;
        if (node == nullptr)
            msgcode_set("UILNEX");
    }
    if (node == nullptr)
        return;
    if (node->kind != TREE_LEAF) {
        msgcode_set("UILINV");
        return;
    }
    if (node->item == nullptr || node->item->kind != TLINE) {
        msgcode_set("UILDAT");
        return;
    }
    // Widths: the nick from NICKWIDTH (or LENgths), grown by the rule's
    // thickness and the caliper when TIMes is given.
    int mode = opts.has_lengths ? 0 : (opts.has_nick ? 1 : 0) + (opts.has_bridge ? 2 : 0);
    float nick = opts.nick, bridge = opts.has_bridge ? opts.bridge : 0.0f;
    if (opts.has_nick && opts.has_times) {
        float cal = 0.0f;
        var_get_real(doc, "CAL", &cal);
        msgcode_clear();
        nick += opts.t2 * crease_rule_thickness(doc, node->item) + opts.t1 * cal * (doc->unit > 0.0f ? doc->unit : 1.0f);
        if (!opts.has_bridge) {
            bridge = nick;
            mode = opts.has_lengths ? 0 : 3;
        }
    }
    // The channel outline: ITEMREF's entry (a section, or the section of a
    // line), else the region around the treated end for GAP 2 and LENgths.
    zitemtree* outline = nullptr;
    if (opt_given(kwno::K_ITEMREF)) {
        zitemref oref{};
        zitemtree* entry =
            picked_line_node(opt_first_text(kwno::K_ITEMREF), opt_first_value(kwno::K_ITEMREF), &oref, nullptr);
        if (entry == nullptr)
            return;
        outline = entry->kind == TREE_LEAF ? leaf_section(entry) : entry;
        if (opts.has_nick && opts.has_times && opts.t3 > 0.0f) {
            zitem* chain = outline_chain_of_section(doc, outline);
            float main = -1.0f, second = 0.0f;
            if (chain != nullptr && channel_outline_width(chain, &main, &second)) {
                float cal = 0.0f;
                var_get_real(doc, "CAL", &cal);
                msgcode_clear();
                nick += opts.t3 * (main >= 0.0f ? main : cal * (doc->unit > 0.0f ? doc->unit : 1.0f));
                if (!opts.has_bridge)
                    bridge = nick;
            }
            itemlist_free(&chain);
        }
    } else if (opts.gap_mode == 2 || mode == 0) {
        zitem* work = item_copy(node->item);
        work->link = nullptr;
        float along = 0, off = 0;
        carrier_project(item_as_line(work)->seg, from, &along, &off);
        if (along > 0.5f * item_as_line(work)->seg.length)
            item_reverse(work);
        outline = crease_region_find(doc, work);
        item_free(&work);
    }
    // ITEm's line ranges limit the cuts that GAP 1 measures to.
    zshortcreopts run = opts;
    zseldata items{};
    items.criteria = opt_filter_items();
    if (!msgcode_ok()) {
        filter_reset(&items);
        return;
    }
    if (items.criteria != nullptr)
        run.item_filter = &items;
    zitem* crease = item_copy(node->item);
    crease->link = nullptr;
    shortcre_pick(doc, crease, run, mode, bridge, nick, from, outline);
    item_free(&crease);
    filter_reset(&items);
}

void shortcre_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float f = doc_unit_factor();
    // A typed "LENgth" reads as "LENgths" (the keyword lookup prefers the
    // plural): alone, without widths or factors, it is the LENgth form too.
    const bool widths = opt_given(kwno::K_BRIWIDTH) || opt_given(kwno::K_NICKWIDTH);
    int length_kw = -1;
    if (opt_given(kwno::K_LENGTH) && !widths && !opt_given(kwno::K_LENGTHS))
        length_kw = kwno::K_LENGTH;
    else if (opt_given(kwno::K_LENGTHS) && !widths && !opt_given(kwno::K_TIMES) &&
             !opt_given(kwno::K_ITEMREF) && !opt_given(kwno::K_FROM))
        length_kw = kwno::K_LENGTHS;
    if (length_kw >= 0) {
        const float l = opt_get_length(length_kw, f);
        if (!msgcode_ok())
            return;
        // A length below zero would lengthen every crease at both ends.
        if (l < 0.0f) {
            msgcode_set("UIDVAL");
            return;
        }
        zitemref ref{};
        opt_get_section(true, &ref);
        if (!msgcode_ok())
            return;
        shortcre_length(doc, &ref, l);
        itemref_release_doc(&ref);
        return;
    }
    zshortcreopts opts{};
    opts.has_bridge = opt_given(kwno::K_BRIWIDTH);
    opts.has_nick = opt_given(kwno::K_NICKWIDTH);
    opts.has_lengths = opt_given(kwno::K_LENGTHS) || opt_given(kwno::K_LENGTH);
    opts.has_times = opt_given(kwno::K_TIMES);
    if (opts.has_bridge)
        opts.bridge = opt_get_length(kwno::K_BRIWIDTH, f);
    if (opts.has_lengths)
        opts.nick = opt_get_length(opt_given(kwno::K_LENGTHS) ? kwno::K_LENGTHS : kwno::K_LENGTH, f);
    else if (opts.has_nick)
        opts.nick = opt_get_length(kwno::K_NICKWIDTH, f);
    if (opts.has_times) {
        const int n = opt_value_count(kwno::K_TIMES), first = opt_first_value(kwno::K_TIMES);
        float* t[3] = {&opts.t1, &opts.t2, &opts.t3};
        for (int i = 0; i < n && i < 3; ++i)
            *t[i] = optval(first + i);
    }
    if (opt_given(kwno::K_GAP))
        opts.gap_mode = opt_value_count(kwno::K_GAP) > 0 ? static_cast<int>(optval(opt_first_value(kwno::K_GAP))) : 1;
    if (!msgcode_ok())
        return;
    if (opts.bridge < 0.0f || opts.nick < 0.0f) {
        msgcode_set("UIDVAL");
        return;
    }
    if (opt_given(kwno::K_ITEMREF) || opt_value_count(kwno::K_POSITIONAL) > 0) {
        shortcre_picked_cmd(doc, opts);
        return;
    }
    shortcre_document(doc, opts);
}
