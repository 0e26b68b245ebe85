// Loop commands: regions of closed loops added, subtracted, offset and cut to
// a window in the current view's section; one outline section per one-up of
// a layout; periphery items retyped where milling items lie close to their
// left. Everything works on copies until the section is rewritten, so a
// refusal before that leaves the section as it was.

#include "kernel/model/upper_calls.h"
#include "kernel/draw/loop_cmds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/congruent.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/doubles.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/contour/offset_piece.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/contour/section_region.h"
#include "kernel/draw/new_items.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/files/record_stream.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float frame_extra = 10.0f;      // the frame of a hole subtraction lies this far out
constexpr float half_turn = 3.14159265f;  // arcs turning more are split before offsetting
constexpr int16_t retype_near = 19;       // periphery items too close to milling
constexpr int oneup_step = 100;           // order values of the one-up outlines
constexpr int oneup_step_many = 10;       // from this many one-ups on
constexpr int oneup_many = 300;
constexpr int names_len = 4096;           // the two name texts of LOOPONEUP
const char frame_name[] = "TEMPRECT";
// One-up outlines whose boxes stay this far apart unite to themselves. The
// corners of an outline must lie as far apart, and placements must be rigid
// to within rigid_tol and stay within coord_limit, so that no two corners
// come within the loop builder's 0.005 after placing.
constexpr float apart_gap = 0.1f;
constexpr double rigid_tol = 1e-4;
constexpr float coord_limit = 1e5f;
constexpr double region_length_min = 0.05;      // well above the loop builder's shortest loop (0.01)
constexpr double region_sliver_ratio = 0.01;    // well above the region union's sliver ratio (0.00375)
constexpr int apart_max = 2989;                 // loop sections still 10 lines apart

// The current document and the view's section; "UWSCUR" without them.
bool view_section(zdoc_tag** doc, zview_tag** view)
{
    if (!current_doc_view(doc, view)) return false;
    if ((*view)->cur.section == nullptr) {
        msgcode_set("UWSCUR");
        return false;
    }
    return true;
}

// Gives every arc below the node the radius, end and length that the
// workspace reader derives from its start, centre and sweep (the file keeps
// no more of an arc). An offset arc has radius r + d while its start lies on
// that circle only to float precision; settled, the design lists the same
// before a save and after it is opened again. Placed designs are left alone.
void itemtree_arcs_settle(zitemtree* node)
{
    if (node == nullptr || node->kind == TREE_PLACED) return;
    if (node->kind != TREE_LEAF) {
        itemtree_arcs_settle(node->left);
        itemtree_arcs_settle(node->right);
        return;
    }
    if (node->item == nullptr || node->item->kind != TLINE) return;
    zgeomline_tag& s = item_as_line(node->item)->seg;
    if (s.radius < 0.0f) return;
    const double radius = std::hypot(s.start.x - static_cast<double>(s.centre.x),
                                     s.start.y - static_cast<double>(s.centre.y));
    const zcoord_tag end = ws_arc_end(s.start, s.centre.x, s.centre.y, s.sweep);
    const float length = static_cast<float>(std::fabs(static_cast<double>(s.sweep)) * radius);
    if (s.radius == static_cast<float>(radius) && s.end.x == end.x && s.end.y == end.y && s.length == length)
        return;
    s.radius = static_cast<float>(radius);
    s.end = end;
    s.length = length;
    item_extent(node->item, &node->extent);
    itemtree_update_up(node);
}

// Whether the reference reaches its section through `top` or a node below
// it (its section or one of its placing nodes).
bool ref_within(const zitemref& ref, const zitemtree* top)
{
    auto below = [top](const zitemtree* node) {
        if (node == nullptr) return false;
        if (node == top) return true;
        for (const zitemtree* p = node->parent; p != nullptr; p = p->parent)
            if (p == top) return true;
        return false;
    };
    if (below(ref.section)) return true;
    for (int i = 0; i < ref.placed_count && i < ITEMREF_MAX_PLACED; ++i)
        if (below(ref.placed[static_cast<size_t>(i)])) return true;
    return false;
}

// Whether congruent tracking refers to `section` or a section below it: its
// tracked section, a master's or a copy's. The loop commands rebuild the
// section from its loops, numbering its lines anew, and free the nodes below
// it (its sub-sections go with them), so such tracking cannot go on after the
// rewrite: the line numbers of its masters and copies would name other lines,
// and the replay would write them over each other.
bool cong_refers_within(const zdoc_tag* doc, const zitemtree* section)
{
    const zcongruent_state& st = doc->congruent;
    if (st.count == 0) return false;
    if (ref_within(st.section, section)) return true;
    for (const zrefitem* m = st.masters; m != nullptr; m = m->next)
        if (ref_within(m->ref, section)) return true;
    for (const zcongcopy* c = st.copies; c != nullptr; c = c->next)
        for (const zrefitem* r = c->items; r != nullptr; r = r->next)
            if (ref_within(r->ref, section)) return true;
    return false;
}

// Notes the whole section for undo before and after a rewrite. note_old
// says whether congruent tracking must end with the rewrite (see
// cong_refers_within); note_new ends it then, before the new lines are
// noted, and settles the arcs of the rewritten section.
bool note_old(zdoc_tag* doc, zview_tag* view)
{
    change_note_old_range(doc, &view->cur, LINE_FIRST, LINE_LAST);
    return cong_refers_within(doc, view->cur.section);
}
void note_new(zdoc_tag* doc, zview_tag* view, bool cong_end)
{
    if (cong_end) cong_state_free(doc);
    itemtree_arcs_settle(view->cur.section);
    change_note_new_range(doc, &view->cur, LINE_FIRST, LINE_LAST);
    change_flag_set(doc);
}


// The items of the section the options name (global item filter), split at
// their crossings and built into a detached section; null when nothing was
// collected or on a message code.
zitemtree* collected_section(zdoc_tag* doc)
{
    zitemref ref{};
    opt_get_section(false, &ref);
    if (!msgcode_ok()) return nullptr;
    zitemtree* tree = nullptr;
    doc_items_collect(&ref, &tree);
    itemref_release_doc(&ref);
    if (!msgcode_ok() || tree == nullptr) {
        if (tree != nullptr) itemtree_free(&tree);
        return nullptr;
    }
    itemtree_split_crossings(tree, tree);
    zitem* list = nullptr;
    section_item_list(tree, &list);
    itemtree_free_nodes(&tree);
    chain_unmark_types(list);
    zitemtree* out = nullptr;
    section_build(doc, list, 0, &out);
    if (!msgcode_ok() && out != nullptr) itemtree_free(&out);
    return out;
}

void region_cmd(bool add)
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!view_section(&doc, &view)) return;
    const float gap = opt_get_gap(doc_unit_factor());
    if (!msgcode_ok()) return;
    zitemtree* source = collected_section(doc);
    if (source == nullptr) return;
    // A subtraction puts its frame one line after the section's last: with
    // the last line taken it fails with "UILSPA" before it changes anything,
    // so it fails here, before the section is noted for undo (the note alone
    // left a step for a command that did nothing).
    if (!add && !itemtree_is_empty(view->cur.section) && !itemtree_is_empty(source) &&
        itemtree_last_line(view->cur.section) >= LINE_LAST) {
        msgcode_set("UILSPA");
        itemtree_free(&source);
        return;
    }
    const bool cong_end = note_old(doc, view);
    const zsectregionargs args{gap, source, view->cur.section};
    if (add) section_region_add(args);
    else section_region_subtract(args);
    note_new(doc, view, cong_end);
}

// Offsets one loop in place; false when it vanished.
bool loop_offset(zdoc_tag* doc, float offset, bool corner, zloop* loop)
{
    if (loop->tree != nullptr) itemtree_free_nodes(&loop->tree);
    itemlist_beziers_to_arcs(doc, &loop->items);
    itemlist_split_arcs_by_sweep_ex(half_turn, 0.0f, loop->items);
    zitem* copy = itemlist_copy(loop->items);
    // An outline moves outward and a hole inward for a positive offset.
    const float d = loop->kind == LOOP_CCW ? offset : -offset;
    zitem* out = nullptr;
    chain_offset_joined(d, false, corner, true, loop->items, &out);
    if (out == nullptr) {
        chain_offset_auto(offset, corner ? OFFSET_CORNER_EXTEND : OFFSET_CORNER_ARC, &copy);
        msgcode_clear();
        out = copy;
        copy = nullptr;
    }
    itemlist_free(&copy);
    itemlist_free(&loop->items);
    if (out == nullptr) return false;
    loop->items = out;
    loop->tree = loop_tree_build(out);
    return true;
}

// Appends the loop to a list kept with its tail and count.
void loop_push(zloop* loop, zloop** head, zloop** tail, int16_t* count)
{
    loop->next = nullptr;
    if (*tail != nullptr) (*tail)->next = loop;
    else *head = loop;
    *tail = loop;
    ++*count;
}

// Retypes every item of b whose window holds an item of a.
void mark_pairs(const zsize_tag* m, int16_t type, zitemtree* a, zitemtree* b)
{
    while (a != nullptr && b != nullptr) {
        if (extent_is_empty(&a->extent) || extent_is_empty(&b->extent)) return;
        const zsize_tag w{b->extent.xmin + m->xmin, b->extent.xmax + m->xmax, b->extent.ymin + m->ymin,
                          b->extent.ymax + m->ymax};
        if (!extent_overlap(&a->extent, &w)) return;
        if (a->header != nullptr && a->header->placement != nullptr) return;
        if (b->header != nullptr && b->header->placement != nullptr) return;
        if (a->kind != TREE_LEAF) {
            mark_pairs(m, type, a->left, b);
            a = a->right;
            continue;
        }
        if (b->kind != TREE_LEAF) {
            mark_pairs(m, type, a, b->left);
            b = b->right;
            continue;
        }
        if (a->item != nullptr && b->item != nullptr && b->item->type != type) {
            change_note_old_leaf(current_doc_get(), b);
            b->item->type = type;
        }
        return;
    }
}

// Appends a design's name up to its first blank, blank-separated; names that
// no longer fit are left out.
void name_append(const char* name, std::string* text)
{
    const char* base = name;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    size_t n = 0;
    while (base[n] != '\0' && base[n] != ' ') ++n;
    if (n == 0) return;
    const size_t need = n + (text->empty() ? 0 : 1);
    if (text->size() + need >= static_cast<size_t>(names_len)) return;
    if (!text->empty()) text->push_back(' ');
    text->append(base, n);
}

// A design met in ":L1": its document and class, and its outline.
struct zoneupdesign {
    zdoc_tag* doc;
    int16_t cls;
    bool mirrored;
    zitemtree* outline;   // owned; null without one
};

// One one-up of ":L1".
struct zoneupentry {
    ztransform_tag xform;
    int design;
};

// Collects copies of the line and bezier items of the design that the
// filter accepts, section by section.
void design_items(const zseldata* filter, zdoc_tag* design, zitemtree* node, bool top, const int16_t* orders,
                  int order_count, zitem** list, zitem** tail)
{
    if (node == nullptr) return;
    if (node->kind == TREE_LEAF) {
        zitem* it = node->item;
        if (it == nullptr || !item_is_curve(it)) return;
        if (!item_filter_match(design, *filter, it)) return;
        zitem* c = item_copy(it);
        if (c->type == 99) c->type = 1;
        itemlist_append_tail(c, list, tail);
        return;
    }
    if (node->header != nullptr && node->parent != nullptr) {
        if (node->header->placement != nullptr) return;
        const int16_t cls = node->header->sclass;
        if (!(cls == 0 || cls >= 1000)) return;
        if (!filter_section_class_ok(filter, node)) return;
        if (top && orders != nullptr) {
            bool listed = false;
            for (int i = 0; i < order_count && !listed; ++i) listed = orders[i] == node->first;
            if (!listed) return;
        }
        design_items(filter, design, node->left, false, nullptr, 0, list, tail);
        design_items(filter, design, node->right, false, nullptr, 0, list, tail);
        return;
    }
    design_items(filter, design, node->left, top, orders, order_count, list, tail);
    design_items(filter, design, node->right, top, orders, order_count, list, tail);
}

// The outline of one design as classified loop sections in a detached
// section, in the design's own coordinates; null without one. *empty tells
// that the design gave no items.
zitemtree* design_outline(const zseldata* filter, const zoneupdesign& d, float tolerance, bool* empty)
{
    *empty = false;
    int16_t orders[PRINTITEM_ORDERS_MAX];
    int16_t order_count = 0;
    const int16_t* use_orders = nullptr;
    int16_t items_count = 0;
    if (d.cls >= 1 && d.cls <= 799 && layout_calls.printitem_count_get(d.doc, &items_count) == 1 && items_count > 0) {
        layout_calls.printitem_overlay_orders(d.doc, d.cls, orders, &order_count);
        use_orders = orders;
    }
    zseldata narrowed{};
    filter_init(&narrowed);
    narrowed.kinds.fill(0);
    narrowed.kinds[FK_STRAIGHT] = 1;
    narrowed.kinds[FK_ARC] = 1;
    narrowed.kinds[FK_BEZIER] = 1;
    narrowed.criteria = filter != nullptr ? filter->criteria : nullptr;
    zitem* list = nullptr;
    zitem* tail = nullptr;
    design_items(&narrowed, d.doc, d.doc->root, true, use_orders, order_count, &list, &tail);
    narrowed.criteria = nullptr;
    if (list == nullptr) {
        *empty = true;
        return nullptr;
    }
    ztransform_tag mirror = xform_identity;
    if (d.mirrored) {
        xform_mirror_x(&mirror);
        itemlist_transform(&mirror, list);
    }
    zitem* copy = itemlist_copy(list);
    zitemtree* section = loop_work_tree(list);
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    loops_build_classify(zloopbuildargs{7, tolerance, section, &rest, &a, &b, &open});
    itemlist_free(&rest);
    msgcode_clear();
    if (itemtree_is_empty(section)) {
        itemtree_free(&section);
        section = loop_work_tree(copy);
        copy = nullptr;
        itemtree_remove_doubles(section, section, tolerance);
        loops_build_classify(zloopbuildargs{7, tolerance, section, &rest, &a, &b, &open});
        itemlist_free(&rest);
        msgcode_clear();
    }
    itemlist_free(&copy);
    if (itemtree_is_empty(section)) {
        itemtree_free(&section);
        return nullptr;
    }
    if (d.mirrored) {
        zitemtree* back = itemtree_copy(section, &mirror);
        itemtree_free(&section);
        section = back;
    }
    return section;
}

// Whether every one-up with an outline gets an order value of its own.
bool oneups_fit(const std::vector<zoneupentry>& oneups, const std::vector<zoneupdesign>& designs, int step)
{
    for (size_t i = 0; i < oneups.size(); ++i)
        if (designs[static_cast<size_t>(oneups[i].design)].outline != nullptr &&
            static_cast<long>(oneup_step) + static_cast<long>(i) * step > LINE_LAST)
            return false;
    return true;
}

// A placed copy of the chain.
zitem* chain_placed(const zitem* chain, const ztransform_tag& xform)
{
    zitem* placed = nullptr;
    zitem* last = nullptr;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        zitem* c = item_copy(it);
        xform_apply_item(&xform, c);
        c->link = nullptr;
        itemlist_append_tail(c, &placed, &last);
    }
    return placed;
}

// Whether a design's outline chain keeps to itself when united with others
// that lie apart from it: at least three lines or arcs without bridges, of
// rule types the loop builder treats alike at both ends, no hole bridges or
// marks, and no two of its corners nearer than apart_gap (so every corner
// joins exactly two items, also after a rigid placement).
bool chain_unites_to_itself(const zitem* chain)
{
    std::vector<zcoord_tag> corners;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        if (it->kind != TLINE || item_as_line(it)->bridges != nullptr) return false;
        const int16_t t = it->type;
        if (t < 0 || t >= 99 || t == 10 || t == 12 || (t >= 41 && t <= 80)) return false;
        corners.push_back(item_start_point_val(it));
    }
    if (corners.size() < 3) return false;
    std::sort(corners.begin(), corners.end(), [](const zcoord_tag& a, const zcoord_tag& b) { return a.x < b.x; });
    const double gap2 = static_cast<double>(apart_gap) * apart_gap;
    for (size_t i = 0; i < corners.size(); ++i)
        for (size_t j = i + 1; j < corners.size() && corners[j].x - corners[i].x < apart_gap; ++j) {
            const double dx = static_cast<double>(corners[j].x) - corners[i].x;
            const double dy = static_cast<double>(corners[j].y) - corners[i].y;
            if (dx * dx + dy * dy < gap2) return false;
        }
    return true;
}

// Whether the placement keeps lengths and angles (a rotation, a mirror and a
// shift) to well within the distances chain_unites_to_itself asks for.
bool xform_is_rigid(const ztransform_tag& t)
{
    const double ac = static_cast<double>(t.a) * t.a + static_cast<double>(t.c) * t.c;
    const double bd = static_cast<double>(t.b) * t.b + static_cast<double>(t.d) * t.d;
    const double cross = static_cast<double>(t.a) * t.b + static_cast<double>(t.c) * t.d;
    return std::fabs(ac - 1.0) < rigid_tol && std::fabs(bd - 1.0) < rigid_tol && std::fabs(cross) < rigid_tol;
}

// A placed outline chain and its box.
struct zapartregion {
    zitem* chain;
    zsize_tag box;
    double area;   // signed
};

// Whether the placed chain closes exactly (every item starts where the one
// before ends), lies within coord_limit of the origin, is long enough and
// not a sliver; its box (of the items' extents) and signed area are noted.
bool placed_region_ok(zapartregion* r)
{
    zsize_tag* box = &r->box;
    extent_init(box);
    zcoord_tag prev = item_end_point_val(chain_last(r->chain));
    for (zitem* it = r->chain; it != nullptr; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        if (s.x != prev.x || s.y != prev.y) return false;
        prev = item_end_point_val(it);
        zsize_tag b;
        item_extent(it, &b);
        extent_union(&b, box);
    }
    if (!(box->xmin > -coord_limit && box->xmax < coord_limit && box->ymin > -coord_limit &&
          box->ymax < coord_limit))
        return false;
    const double length = itemlist_length(r->chain);
    r->area = path_signed_area(r->chain);
    return length > region_length_min && std::fabs(r->area) > length * region_sliver_ratio;
}

bool unite_apart_allowed = true;
bool unite_apart_taken = false;
bool unite_grouped_taken = false;

// Turns every outline counter-clockwise (its lines keep their box).
void regions_turn_ccw(std::vector<zapartregion>* regions)
{
    for (zapartregion& r : *regions)
        if (r.area < 0) chain_reverse(&r.chain);
}

// The placed outlines (one chain each, in one-up order) with their boxes and
// signed areas; false, with the chains left as they are, when some outline
// does not qualify for placed_region_ok or there are none or too many.
bool apart_regions_make(const std::vector<zitem*>& placed, std::vector<zapartregion>* regions)
{
    regions->clear();
    for (zitem* chain : placed) {
        regions->push_back({chain, {}, 0.0});
        if (!placed_region_ok(&regions->back())) return false;
    }
    // Past the line room of the loop sections the full union decides.
    return !regions->empty() && regions->size() <= static_cast<size_t>(apart_max);
}

// The groups of outlines whose boxes come within apart_gap of one another,
// directly or through others: a sweep over the boxes sorted by their left
// edges joins each box with the later ones that start before it ends (a
// group's root is its lowest index). Returns each outline's group root.
std::vector<size_t> box_groups(const std::vector<zapartregion>& regions)
{
    std::vector<size_t> root(regions.size());
    for (size_t i = 0; i < root.size(); ++i) root[i] = i;
    auto find = [&](size_t i) {
        while (root[i] != i) i = root[i] = root[root[i]];
        return i;
    };
    std::vector<size_t> by_left(regions.size());
    for (size_t i = 0; i < by_left.size(); ++i) by_left[i] = i;
    std::sort(by_left.begin(), by_left.end(),
              [&](size_t a, size_t b) { return regions[a].box.xmin < regions[b].box.xmin; });
    for (size_t i = 0; i < by_left.size(); ++i) {
        const zsize_tag& a = regions[by_left[i]].box;
        for (size_t j = i + 1; j < by_left.size(); ++j) {
            const zsize_tag& b = regions[by_left[j]].box;
            if (b.xmin >= a.xmax + apart_gap) break;
            if (!(b.ymin < a.ymax + apart_gap && a.ymin < b.ymax + apart_gap)) continue;
            const size_t x = find(by_left[i]), y = find(by_left[j]);
            if (x < y) root[y] = x;
            else if (y < x) root[x] = y;
        }
    }
    for (size_t i = 0; i < root.size(); ++i) root[i] = find(i);
    return root;
}

// A small counter-clockwise triangle whose rightmost point is (x, y).
zitem* proxy_triangle(float x, float y)
{
    const zcoord_tag p[3] = {{x - 1.0f, y - 0.5f}, {x, y}, {x - 1.0f, y + 0.5f}};
    zitem* list = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < 3; ++i) itemlist_append_tail(item_new_line_typed(&p[i], &p[(i + 1) % 3], 1, 0), &list, &tail);
    return list;
}

// The placed outlines (one chain each, in one-up order) united into the
// emptied section without the full union of all of them where that gives
// the same sections. An outline whose box stays apart_gap away from all
// others comes through the full union as it stands, turned counter-clockwise,
// and every choice the union makes about it (where it is met, which outline
// is taken next, the order the loops are written in) looks only at its right
// edge, its place in the list and its box, which meets no other. So the union
// is taken of the outlines that come near others, with each lone outline
// replaced, in its place, by a small triangle of the same right edge set
// apart below everything; the sections it writes are the full union's, each
// triangle's section being its outline's. When no outline comes near
// another, that comes down to the outlines written as "F<n>" loop sections
// in the order of their right edges from the left (their own order where
// they are equal). The chains are taken over on success; false, with the
// chains left to the caller (lone ones perhaps turned counter-clockwise, as
// the full union turns them anyway), when some outline does not qualify, the
// union sets a message code (which is cleared) or a triangle does not come
// out as one outline. *grouped tells whether some outlines came near others.
bool oneup_regions_parts(std::vector<zitem*>* placed, zitemtree* section, bool* grouped)
{
    *grouped = false;
    std::vector<zapartregion> regions;
    if (!apart_regions_make(*placed, &regions)) return false;
    const std::vector<size_t> root = box_groups(regions);
    std::vector<size_t> size(regions.size(), 0);
    for (size_t r : root) ++size[r];
    std::vector<bool> lone(regions.size());
    float below = coord_limit;
    for (size_t i = 0; i < regions.size(); ++i) {
        lone[i] = size[root[i]] == 1;
        *grouped = *grouped || !lone[i];
        below = std::min(below, regions[i].box.ymin);
    }
    below = std::floor(below) - 100.0f;
    // The lone outlines turned counter-clockwise, in order.
    std::vector<zapartregion> turned;
    for (size_t i = 0; i < regions.size(); ++i)
        if (lone[i]) turned.push_back(regions[i]);
    regions_turn_ccw(&turned);
    std::vector<zitem*> order;   // the chains in the order of their sections
    std::vector<uint16_t> kinds;
    if (!*grouped) {
        std::stable_sort(turned.begin(), turned.end(),
                         [](const zapartregion& a, const zapartregion& b) { return a.box.xmax < b.box.xmax; });
        for (const zapartregion& r : turned) {
            order.push_back(r.chain);
            kinds.push_back(LOOP_CCW);
        }
    } else {
        zregionnode* list = nullptr;
        zregionnode** tail = &list;
        size_t k = 0;
        for (size_t i = 0; i < regions.size(); ++i) {
            zitem* chain = nullptr;
            if (lone[i]) {
                chain = proxy_triangle(turned[k].box.xmax, below - 10.0f * static_cast<float>(k));
                ++k;
            } else {
                chain = itemlist_copy(regions[i].chain);
            }
            region_node_close(chain, tail);
            while (*tail != nullptr) tail = &(*tail)->next;
        }
        zitemtree* work = section_node_new("");
        regions_unite_into(&list, false, nullptr, work);
        bool ok = msgcode_ok();
        msgcode_clear();
        std::vector<bool> met(turned.size(), false);
        section_entries_each(work, [&](zitemtree* n) {
            ok = ok && n->header != nullptr && (n->header->name[0] == 'F' || n->header->name[0] == 'H');
            if (!ok) return false;
            const uint16_t kind = n->header->name[0] == 'H' ? LOOP_CW : LOOP_CCW;
            if (n->extent.ymax < below + 1.0f) {
                const long at = std::lround((below - (n->extent.ymin + n->extent.ymax) / 2) / 10.0f);
                ok = kind == LOOP_CCW && at >= 0 && at < static_cast<long>(turned.size()) &&
                     !met[static_cast<size_t>(at)];
                if (!ok) return false;
                met[static_cast<size_t>(at)] = true;
                order.push_back(turned[static_cast<size_t>(at)].chain);
            } else {
                zitem* chain = section_curve_list(n);
                ok = chain != nullptr;
                order.push_back(chain);
            }
            kinds.push_back(kind);
            return ok;
        });
        itemtree_free(&work);
        ok = ok && std::all_of(met.begin(), met.end(), [](bool m) { return m; });
        if (!ok) {
            // The turned lone chains go back for the full union.
            for (size_t j = 0; j < order.size(); ++j)
                if (std::none_of(turned.begin(), turned.end(), [&](const zapartregion& r) { return r.chain == order[j]; }))
                    itemlist_free(&order[j]);
            k = 0;
            for (size_t i = 0; i < regions.size(); ++i)
                if (lone[i]) (*placed)[i] = turned[k++].chain;
            return false;
        }
        for (size_t i = 0; i < regions.size(); ++i)
            if (!lone[i]) itemlist_free(&regions[i].chain);
    }
    placed->clear();
    zloop* loops = nullptr;
    zloop* tail = nullptr;
    int16_t count = 0;
    for (size_t j = 0; j < order.size(); ++j) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = order[j];
        l->kind = kinds[j];
        loop_push(l, &loops, &tail, &count);
    }
    itemtree_node_clear(section);
    classify_loops(section, 0, 7, 0, false, &loops, count);
    view_line_to_end(section);
    return true;
}

// The one-up outlines united into the empty section. Uniting reads the
// outlines back as regions, one per loop section, in order; the regions are
// made here straight from each design's loops, placed, instead of from
// placed copies of the outline sections, and the outlines are freed.
void oneup_regions_unite(const std::vector<zoneupentry>& oneups, std::vector<zoneupdesign>& designs,
                         zitemtree* section)
{
    std::vector<std::vector<zitem*>> chains(designs.size());
    bool apart = unite_apart_allowed;
    for (size_t k = 0; k < designs.size(); ++k)
        if (designs[k].outline != nullptr) {
            section_region_chains(designs[k].outline, 0, &chains[k]);
            itemtree_free(&designs[k].outline);
            for (const zitem* chain : chains[k]) apart = apart && chain_unites_to_itself(chain);
        }
    std::vector<zitem*> placed;
    for (const zoneupentry& o : oneups) {
        const std::vector<zitem*>& own = chains[static_cast<size_t>(o.design)];
        if (!own.empty() && !xform_is_rigid(o.xform)) apart = false;
        for (const zitem* chain : own) placed.push_back(chain_placed(chain, o.xform));
    }
    for (std::vector<zitem*>& list : chains)
        for (zitem*& chain : list) itemlist_free(&chain);
    bool grouped = false;
    if (apart && oneup_regions_parts(&placed, section, &grouped)) {
        unite_apart_taken = !grouped;
        unite_grouped_taken = grouped;
        return;
    }
    zregionnode* regions = nullptr;
    zregionnode** tail = &regions;
    for (zitem* chain : placed) {
        region_node_close(chain, tail);
        while (*tail != nullptr) tail = &(*tail)->next;
    }
    itemtree_node_clear(section);
    if (regions == nullptr) view_line_to_end(section);
    else regions_unite_into(&regions, false, nullptr, section);
}

}  // namespace

// ---- Shared routines

void section_unite_regions(zitemtree* section)
{
    section_union_regions(zunionargs{0, nullptr, nullptr, 0, section});
}

void section_offset_regions(float offset, float tolerance, bool corner, zitemtree* section)
{
    if (section == nullptr || itemtree_is_empty(section)) return;
    zdoc_tag* doc = current_doc_get();
    zsize_tag box = section->extent;
    const float grow = std::fabs(offset) + frame_extra;
    box.xmin -= grow;
    box.ymin -= grow;
    box.xmax += grow;
    box.ymax += grow;

    zitemtree* t = section;
    zitem* rest = nullptr;
    float area_a = 0, area_b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(7, tolerance, &t, &rest, &area_a, &area_b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    if (!msgcode_ok()) {
        looplist_free(&loops);
        return;
    }

    zloop *outlines = nullptr, *outlines_tail = nullptr;
    zloop *holes = nullptr, *holes_tail = nullptr;
    zloop *others = nullptr, *others_tail = nullptr;
    int16_t n_out = 0, n_holes = 0, n_others = 0;
    while (loops != nullptr) {
        zloop* loop = loops;
        loops = loop->next;
        loop->next = nullptr;
        if (!loop_offset(doc, offset, corner, loop)) {
            loop_free(&loop);
            continue;
        }
        if (loop->kind == LOOP_CCW) loop_push(loop, &outlines, &outlines_tail, &n_out);
        else if (loop->kind == LOOP_CW) loop_push(loop, &holes, &holes_tail, &n_holes);
        else loop_push(loop, &others, &others_tail, &n_others);
    }

    itemtree_node_clear(section);
    if (outlines != nullptr) classify_loops(section, 0, 0, 0, false, &outlines, n_out);
    if (holes != nullptr) {
        zitemtree* second = section_node_new("");
        classify_loops(second, 0, 0, 0, false, &holes, n_holes);
        section_unite_regions(second);
        section_unite_regions(section);
        const int line = itemtree_last_line(section) + 1;
        if (line > LINE_LAST) {
            msgcode_set("UILSPA");
            itemtree_free(&second);
            looplist_free(&others);
            return;
        }
        // The outlines become holes of a frame; uniting the offset holes
        // into it and dropping the frame leaves outlines minus holes.
        zitemtree* frame = itemtree_from_box(&box);
        section_name_insert(frame, frame_name, line, section);
        section_build_loops(tolerance, section);
        section_build_loops(tolerance, second);
        section_union_regions(zunionargs{1, second, others, n_others, section});
        return;
    }
    looplist_free(&others);
    if (n_out == 0) view_line_to_end(section);
    else section_unite_regions(section);
}

void itemlist_sort_unique_lines(zitem** list)
{
    std::vector<zitem*> v;
    for (zitem* it = *list; it != nullptr; it = it->link) v.push_back(it);
    std::stable_sort(v.begin(), v.end(), [](const zitem* a, const zitem* b) { return a->line < b->line; });
    *list = nullptr;
    zitem* tail = nullptr;
    for (size_t i = 0; i < v.size(); ++i) {
        zitem* it = v[i];
        it->link = nullptr;
        if (tail != nullptr && it->line <= tail->line) {
            item_free(&it);
            continue;
        }
        if (tail != nullptr) tail->link = it;
        else *list = it;
        tail = it;
    }
}

void section_keep_in_window(zitem* window, float offset, float tolerance, zitemtree* section)
{
    zdoc_tag* doc = current_doc_get();
    if (section == nullptr) {
        itemlist_free(&window);
        return;
    }
    zitemtree* wtree = window != nullptr ? loop_work_tree(window) : nullptr;
    if (wtree != nullptr && std::fabs(offset) > geom_tol) {
        section_offset_regions(offset, tolerance, false, wtree);
        if (!msgcode_ok()) {
            itemtree_free(&wtree);
            return;
        }
        zitem* moved = nullptr;
        section_item_list(wtree, &moved);
        itemtree_free_nodes(&wtree);
        wtree = moved != nullptr ? loop_work_tree(moved) : nullptr;
    }

    zitem* all = nullptr;
    section_item_list(section, &all);
    itemtree_node_clear_nodes(section);
    zitem* kept = nullptr;
    zitem* kept_tail = nullptr;
    int16_t number = 0;
    while (all != nullptr) {
        zitem* it = all;
        all = it->link;
        it->link = nullptr;
        if (!item_is_curve(it) || number >= LINE_LAST) {
            item_free(&it);
            continue;
        }
        it->line = ++number;
        itemlist_append_tail(it, &kept, &kept_tail);
    }
    zitem* copy = itemlist_copy(kept);
    for (zitem* it = copy; it != nullptr; it = it->link) it->pointage = it->line;

    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    if (wtree != nullptr) loops_build(0, tolerance, &wtree, &rest, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    if (wtree != nullptr) itemtree_free(&wtree);
    looplist_join_groups(loops);
    zitem* pieces = chain_clip_by_loops(zcliploopsargs{loops, copy});
    for (zitem* p = pieces; p != nullptr; p = p->link) p->line = p->pointage;
    itemlist_sort_unique_lines(&pieces);

    zitem* out = nullptr;
    zitem* out_tail = nullptr;
    const zitem* want = pieces;
    while (kept != nullptr) {
        zitem* it = kept;
        kept = it->link;
        it->link = nullptr;
        while (want != nullptr && want->line < it->line) want = want->link;
        if (want != nullptr && want->line == it->line) itemlist_append_tail(it, &out, &out_tail);
        else item_free(&it);
    }
    itemlist_free(&pieces);
    msgcode_clear();
    if (out != nullptr) section_append_items(doc, out, section, LINE_LAST);
    view_line_to_end(section);
}

void itemtree_mark_near(const zsize_tag* margin, int16_t type, zitemtree* a, zitemtree* b)
{
    mark_pairs(margin, type, a, b);
}

bool oneup_outline_sections(const zseldata* filter, zitemtree* section, bool unite, float tolerance,
                            char* no_items, char* no_outline)
{
    no_items[0] = no_outline[0] = '\0';
    unite_apart_taken = false;
    unite_grouped_taken = false;
    zdoc_tag* doc = current_doc_get();
    zitemref l1ref{};
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return false;
    }
    section_path_find(":L1", 3, &doc->pos, &l1ref);
    if (!msgcode_ok() || l1ref.section == nullptr) return false;

    std::vector<zoneupdesign> designs;
    std::vector<zoneupentry> oneups;
    section_entries_each(l1ref.section, [&](zitemtree* n) {
        if (n->header == nullptr || n->header->placement == nullptr || n->header->placement->doc == nullptr)
            return true;
        zdoc_tag* d = n->header->placement->doc;
        const int16_t cls = n->header->sclass;
        size_t k = 0;
        while (k < designs.size() && !(designs[k].doc == d && designs[k].cls == cls)) ++k;
        if (k == designs.size()) designs.push_back({d, cls, xform_is_mirrored(&n->header->placement->xform), nullptr});
        oneups.push_back({n->header->placement->xform, static_cast<int>(k)});
        return true;
    });
    if (oneups.empty()) return true;

    // Each text names exactly the designs it stands for: once a design without
    // an outline is met, the designs after it that do have one are not listed
    // as missing theirs. Names are the file names without their directory,
    // separated by blanks, so that the variable can be read back name by name.
    std::string empty_names, outline_names;
    for (zoneupdesign& d : designs) {
        bool empty = false;
        d.outline = design_outline(filter, d, tolerance, &empty);
        if (empty) name_append(d.doc->name, &empty_names);
        else if (d.outline == nullptr) name_append(d.doc->name, &outline_names);
    }

    const int step = oneups.size() >= static_cast<size_t>(oneup_many) ? oneup_step_many : oneup_step;
    if (unite && itemtree_is_empty(section) && oneups_fit(oneups, designs, step)) {
        oneup_regions_unite(oneups, designs, section);
        std::snprintf(no_items, names_len, "%s", empty_names.c_str());
        std::snprintf(no_outline, names_len, "%s", outline_names.c_str());
        return true;
    }
    bool room = true;
    for (size_t i = 0; i < oneups.size() && room; ++i) {
        const zoneupdesign& d = designs[static_cast<size_t>(oneups[i].design)];
        const long line = static_cast<long>(oneup_step) + static_cast<long>(i) * step;
        if (d.outline == nullptr) continue;
        if (line > LINE_LAST) {
            room = false;
            break;
        }
        zitemtree* placed = itemtree_copy(d.outline, &oneups[i].xform);
        char name[16];
        std::snprintf(name, sizeof name, "N%d", static_cast<int>(i + 1));
        section_name_insert(placed, name, static_cast<int>(line), section);
    }
    for (zoneupdesign& d : designs)
        if (d.outline != nullptr) itemtree_free(&d.outline);
    std::snprintf(no_items, names_len, "%s", empty_names.c_str());
    std::snprintf(no_outline, names_len, "%s", outline_names.c_str());
    if (!room) {
        msgcode_set("UILSPA");
        return true;
    }
    if (unite && !itemtree_is_empty(section)) section_unite_regions(section);
    else view_line_to_end(section);
    return true;
}

void oneup_unite_apart_allow(bool allow)
{
    unite_apart_allowed = allow;
}

bool oneup_unite_apart_taken()
{
    return unite_apart_taken;
}

bool oneup_unite_grouped_taken()
{
    return unite_grouped_taken;
}

void section_lines_to_loops(zitemtree* section, zloop** loops, int16_t* count)
{
    *loops = nullptr;
    *count = 0;
    if (section == nullptr) return;
    zloop* tail = nullptr;
    section_entries_each(section, [&](zitemtree* n) {
        zitem* items = nullptr;
        if (n->kind == TREE_LEAF) {
            if (n->item != nullptr) items = item_copy(n->item);
        } else {
            items = section_curve_list(n);
        }
        if (items == nullptr) return true;
        zloop* loop = nullptr;
        loop_new(&loop);
        loop->items = items;
        loop->kind = path_signed_area(items) > 0.0 ? LOOP_CCW : LOOP_CW;
        loop_push(loop, loops, &tail, count);
        return true;
    });
}

void oneup_outline_loops(float gap, zloop** loops, int16_t* count)
{
    *loops = nullptr;
    *count = 0;
    zitemtree* temp = section_node_new("");
    zseldata filter{};
    filter_init(&filter);
    filter_from_texts("0..2,1000..", "1,19,99", &filter);
    char a[names_len], b[names_len];
    if (oneup_outline_sections(&filter, temp, true, gap, a, b) && msgcode_ok())
        section_lines_to_loops(temp, loops, count);
    filter_reset(&filter);
    itemtree_free(&temp);
}

// ---- Commands

void loopadd_cmd()
{
    region_cmd(true);
}

void loopsub_cmd()
{
    region_cmd(false);
}

void loopkerf_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!view_section(&doc, &view)) return;
    const float f = doc_unit_factor();
    if (!opt_given(kwno::K_POSITIONAL)) {
        msgcode_set("UIDMIS");
        return;
    }
    const float offset = optval_get_length(opt_first_value(kwno::K_POSITIONAL), f);
    const float gap = opt_get_gap(f);
    if (!msgcode_ok()) return;
    const bool cong_end = note_old(doc, view);
    section_offset_regions(offset, gap, opt_given(kwno::K_EXTEND), view->cur.section);
    note_new(doc, view, cong_end);
}

void loopwin_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!view_section(&doc, &view)) return;
    const float f = doc_unit_factor();
    const float offset = opt_given(kwno::K_OFFSET) ? opt_get_length(kwno::K_OFFSET, f) : 0.0f;
    const float gap = opt_get_gap(f);
    if (!msgcode_ok()) return;
    zitemref ref{};
    opt_get_section(false, &ref);
    if (!msgcode_ok()) return;
    zitemtree* tree = nullptr;
    doc_items_collect(&ref, &tree);
    itemref_release_doc(&ref);
    if (!msgcode_ok()) {
        if (tree != nullptr) itemtree_free(&tree);
        return;
    }
    zitem* window = nullptr;
    if (tree != nullptr) {
        section_item_list(tree, &window);
        itemtree_free_nodes(&tree);
    }
    const bool cong_end = note_old(doc, view);
    section_keep_in_window(window, offset, gap, view->cur.section);
    note_new(doc, view, cong_end);
}

void looponeup_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!view_section(&doc, &view)) return;
    opt_item_filter_build(doc);
    const float gap = opt_get_gap(doc_unit_factor());
    if (!msgcode_ok()) return;
    const bool keep = opt_given(kwno::K_KEEP);
    std::vector<char> a(names_len), b(names_len);
    // Without a layout section there is nothing to outline: the command fails
    // before it notes the section's lines, so that it leaves no undo step.
    zitemref l1ref{};
    section_path_find(":L1", 3, &doc->pos, &l1ref);
    if (!msgcode_ok() || l1ref.section == nullptr) {
        filter_reset(&seldata_global);
        return;
    }
    const bool cong_end = note_old(doc, view);
    const bool done = oneup_outline_sections(&seldata_global, view->cur.section, !keep, gap, a.data(), b.data());
    filter_reset(&seldata_global);
    if (!done) return;
    note_new(doc, view, cong_end);
    if (!msgcode_ok()) return;
    if (zstate->stmt_name_count >= 1) {
        vars_declare_listed(doc);
        if (!msgcode_ok()) return;
        var_set_string_packed(doc, &zstate->stmt_names[1], true, a.data(), static_cast<int>(std::strlen(a.data())));
        if (msgcode_ok() && zstate->stmt_name_count >= 2)
            var_set_string_packed(doc, &zstate->stmt_names[2], true, b.data(),
                                  static_cast<int>(std::strlen(b.data())));
        if (msgcode_is("UIVDEF")) msgcode_clear();
    }
}

void counterr_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!view_section(&doc, &view)) return;
    zitemref perif{}, mill{};
    section_path_find("PERIF", 5, &view->cur, &perif);
    if (!msgcode_ok() || perif.section == nullptr) {
        msgcode_clear();
        return;
    }
    section_path_find("MILL", 4, &view->cur, &mill);
    if (!msgcode_ok() || mill.section == nullptr) {
        msgcode_clear();
        return;
    }
    // Milling between 5 and 35 to the left, within 10 up or down.
    const zsize_tag margin{-35.0f, -5.0f, -10.0f, 10.0f};
    itemtree_mark_near(&margin, retype_near, mill.section, perif.section);
    change_flag_set(doc);
}
