// Folds from crease lines, their split at crossings and their numbered
// names. Chains of crease items are contour records of kernel/contour; a
// fold owns its line (the chain's items) from the moment it is made.

#include "kernel/fold3d/fold_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/doubles.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

constexpr float CREASE_ANGLE = 0.26179937f;
constexpr size_t NAME_MAX_LEN = 255;

bool in_ranges(int16_t t, int mode)
{
    if (mode == 1)
        return (t >= 1 && t <= 6) || t == 8 || t == 9 || t == 15 || t == 100 || t == 108 || t == 109 ||
               t == 205 || t == 206 || t == 223 || t == 224 || (t >= 251 && t <= 256) || t == 261;
    return t == 1 || t == 2 || t == 108 || t == 109 || (t >= 41 && t <= 79);
}

// The longest item of the chain (the first of equals).
const zitem* chain_longest_item(const zitem* chain)
{
    const zitem* best = chain;
    float most = -1;
    for (const zitem* it = chain; it; it = it->link) {
        const float l = item_length(it);
        if (l > most) {
            most = l;
            best = it;
        }
    }
    return best;
}

bool is_cut_type(int16_t t)
{
    return t == 1 || t == 261;
}

zitem* last_item(zitem* c)
{
    while (c && c->link)
        c = c->link;
    return c;
}

zcoord_tag chain_start(const zitem* c)
{
    return item_start_point_val(c);
}

zcoord_tag chain_end(const zitem* c)
{
    return item_end_point_val(last_item(const_cast<zitem*>(c)));
}

float dist_pp(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Position along the chain and distance of the nearest point.
float chain_pos(const zitem* chain, zcoord_tag p, float* dist)
{
    zcoord_tag foot{};
    float along = 0;
    if (!chain_nearest_point(chain, &p, &foot, &along)) {
        *dist = 1e20f;
        return 0;
    }
    *dist = dist_pp(foot, p);
    return along;
}

// Cuts every crease chain where it crosses the tree of copies of all
// chains' items (tolerance 0.02), so that junctions in the middle of a
// crease become joints; the crossing marks are taken off again.
void crease_chains_split_crossings(zcontour* creases, zcontour* others)
{
    zitem* copies = nullptr;
    for (zcontour* list : {creases, others})
        for (zcontour* c = list; c; c = c->next)
            for (zitem* it = c->items; it; it = it->link)
                itemlist_append(&copies, item_copy(it));
    zitemtree* all = nullptr;
    section_build(nullptr, copies, 0, &all);
    if (!all)
        return;
    for (zcontour* c = creases; c; c = c->next) {
        if (!c->items)
            continue;
        zitemtree* own = nullptr;
        section_build(nullptr, c->items, 0, &own);
        c->items = nullptr;
        if (!own)
            continue;
        itemtree_split_crossings_tol(own, all, 0.02f);
        section_item_list(own, &c->items);
        itemtree_free_nodes(&own);
        chain_unmark_types(c->items);
    }
    itemtree_free(&all);
}

// Removes from the region the stretches that double the chain (0.005): a
// crease that makes no fold must not split the faces either.
void region_drop_doubles_of(zitemtree* region, const zitem* chain)
{
    if (!region || !chain)
        return;
    zitemtree* t = nullptr;
    section_build(nullptr, itemlist_copy(chain), 0, &t);
    if (!t)
        return;
    itemtree_remove_doubles(region, t, geom_tol);
    itemtree_free(&t);
}

// The radius of the chain's first arc of positive radius below 60; -1 none.
float chain_small_arc_radius(const zitem* c)
{
    for (; c; c = c->link)
        if (c->kind == TLINE) {
            float r = item_as_line(const_cast<zitem*>(c))->seg.radius;
            if (r > 0 && r < 60.0f)
                return r;
        }
    return -1;
}

// Direction leaving the chain at its end (at_end) or at its start.
zcoord_tag chain_out_dir(const zitem* c, bool at_end)
{
    zcoord_tag d{};
    if (at_end) {
        item_dir_at_param(last_item(const_cast<zitem*>(c)), 1.0f, &d);
    } else {
        item_dir_at_param(c, 0.0f, &d);
        d = zcoord_tag{-d.x, -d.y};
    }
    return d;
}

// Whether a cut line (type 1) of the region that lies in the group's box
// (grown by 0.005) ends within 2.5 of the group: for an open group only an
// end whose place along it is inside its ends. The end itself may lie
// outside the box.
bool arc_group_meets_cut(zitemtree* region, const zitem* group, bool closed)
{
    if (!region)
        return false;
    constexpr float JOIN = 2.5f;
    zsize_tag box;
    itemlist_extent(const_cast<zitem*>(group), &box);
    extent_grow(&box, geom_tol, &box);
    const float len = itemlist_length(group);
    zitem* all = section_curve_list(region);
    bool joined = false;
    for (zitem* it = all; it && !joined; it = it->link) {
        if (it->type != 1)
            continue;
        zsize_tag ib;
        item_extent(it, &ib);
        if (!extent_overlap(&ib, &box))
            continue;
        for (zcoord_tag p : {item_start_point_val(it), item_end_point_val(it)}) {
            float d = 0;
            float along = chain_pos(group, p, &d);
            if (d > JOIN)
                continue;
            if (closed || (along > geom_tol && along < len - geom_tol)) {
                joined = true;
                break;
            }
        }
    }
    itemlist_free(&all);
    return joined;
}

zcoord_tag unit(zcoord_tag a, zcoord_tag b)
{
    double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (l < 1e-12)
        return zcoord_tag{0, 0};
    return zcoord_tag{static_cast<float>(dx / l), static_cast<float>(dy / l)};
}

char* name_dup(const char* s)
{
    size_t n = std::strlen(s);
    char* p = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(p, s, n + 1);
    return p;
}

void fold_rename(zfold* f, const char* base, int k)
{
    char buf[NAME_MAX_LEN + 1];
    int n = std::snprintf(buf, sizeof buf, "%s#%d", base, k);
    std::free(f->name);
    f->name = nullptr;
    if (n > 0 && static_cast<size_t>(n) < sizeof buf)
        f->name = name_dup(buf);
}

// A uniform grid over boxes: each box is listed in the cells it covers, a
// box covering more than 64 cells in a list every query sees.
struct zboxgrid {
    float x0 = 0, y0 = 0, cell = 1;
    int nx = 0, ny = 0;
    std::vector<std::vector<size_t>> cells;
    std::vector<size_t> wide;
};

zboxgrid boxgrid_build(const std::vector<zsize_tag>& boxes)
{
    zboxgrid g;
    if (boxes.empty())
        return g;
    zsize_tag all = boxes[0];
    double diag = 0;
    for (const zsize_tag& b : boxes) {
        all.xmin = std::fmin(all.xmin, b.xmin);
        all.xmax = std::fmax(all.xmax, b.xmax);
        all.ymin = std::fmin(all.ymin, b.ymin);
        all.ymax = std::fmax(all.ymax, b.ymax);
        diag += std::hypot(b.xmax - b.xmin, b.ymax - b.ymin);
    }
    g.cell = static_cast<float>(std::fmax(diag / boxes.size(), 1.0));
    g.x0 = all.xmin;
    g.y0 = all.ymin;
    g.nx = std::clamp(static_cast<int>((all.xmax - all.xmin) / g.cell) + 1, 1, 1024);
    g.ny = std::clamp(static_cast<int>((all.ymax - all.ymin) / g.cell) + 1, 1, 1024);
    g.cell = std::fmax(g.cell, std::fmax((all.xmax - all.xmin) / g.nx, (all.ymax - all.ymin) / g.ny) * 1.0001f);
    g.cells.resize(static_cast<size_t>(g.nx) * g.ny);
    for (size_t i = 0; i < boxes.size(); i++) {
        const zsize_tag& b = boxes[i];
        const int ax = std::clamp(static_cast<int>((b.xmin - g.x0) / g.cell), 0, g.nx - 1);
        const int bx = std::clamp(static_cast<int>((b.xmax - g.x0) / g.cell), 0, g.nx - 1);
        const int ay = std::clamp(static_cast<int>((b.ymin - g.y0) / g.cell), 0, g.ny - 1);
        const int by = std::clamp(static_cast<int>((b.ymax - g.y0) / g.cell), 0, g.ny - 1);
        if ((bx - ax + 1) * (by - ay + 1) > 64) {
            g.wide.push_back(i);
            continue;
        }
        for (int y = ay; y <= by; y++)
            for (int x = ax; x <= bx; x++)
                g.cells[static_cast<size_t>(y) * g.nx + x].push_back(i);
    }
    return g;
}

// Calls fn once for every box listed in a cell the query box covers (and
// every wide box); `stamp` (one entry a box) marks those already seen with
// the query's mark.
template <class F>
void boxgrid_query(const zboxgrid& g, const zsize_tag& b, uint32_t mark, std::vector<uint32_t>* stamp, F&& fn)
{
    if (g.cells.empty())
        return;
    auto visit = [&](size_t j) {
        if ((*stamp)[j] == mark)
            return;
        (*stamp)[j] = mark;
        fn(j);
    };
    for (size_t j : g.wide)
        visit(j);
    const int ax = std::clamp(static_cast<int>(std::floor((b.xmin - g.x0) / g.cell)), 0, g.nx - 1);
    const int bx = std::clamp(static_cast<int>(std::floor((b.xmax - g.x0) / g.cell)), 0, g.nx - 1);
    const int ay = std::clamp(static_cast<int>(std::floor((b.ymin - g.y0) / g.cell)), 0, g.ny - 1);
    const int by = std::clamp(static_cast<int>(std::floor((b.ymax - g.y0) / g.cell)), 0, g.ny - 1);
    for (int y = ay; y <= by; y++)
        for (int x = ax; x <= bx; x++)
            for (size_t j : g.cells[static_cast<size_t>(y) * g.nx + x])
                visit(j);
}

// The items the junction tests look at, with their boxes in a grid.
struct znearset {
    std::vector<zitem*> items;
    std::vector<zsize_tag> boxes;
    zboxgrid grid;
    std::vector<uint32_t> stamp;
    uint32_t mark = 0;
};

void nearset_build(znearset* n)
{
    n->boxes.resize(n->items.size());
    for (size_t i = 0; i < n->items.size(); i++)
        item_extent(n->items[i], &n->boxes[i]);
    n->grid = boxgrid_build(n->boxes);
    n->stamp.assign(n->items.size(), 0);
    n->mark = 0;
}

// Whether an item of the set other than ones coinciding with a or b comes
// within d of p. An item cut shorter since the set was built keeps its old
// box, which holds the new one.
bool list_item_near_point(znearset& n, const zitem* a, const zitem* b, zcoord_tag p, float d)
{
    const zsize_tag q{p.x - d, p.x + d, p.y - d, p.y + d};
    bool near = false;
    boxgrid_query(n.grid, q, ++n.mark, &n.stamp, [&](size_t j) {
        if (near)
            return;
        const zsize_tag& box = n.boxes[j];
        if (p.x < box.xmin - d || p.x > box.xmax + d || p.y < box.ymin - d || p.y > box.ymax + d)
            return;
        zitem* it = n.items[j];
        if ((a && item_same(it, a)) || (b && item_same(it, b)))
            return;
        if (item_abs_dist(&p, it) <= d)
            near = true;
    });
    return near;
}

void split_crossing_point(zfold* f, zcoord_tag p)
{
    // A crossing met again (at a joint of two items) would only cut off an
    // empty piece there: it is kept once.
    for (const zitem* q = f->items2; q; q = q->link)
        if (dist_pp(item_start_point_val(q), p) <= geom_tol)
            return;
    zitem* pt = item_new_line(&p, &p);
    itemlist_append(&f->items2, pt);
}

}  // namespace

// The fold label of the model's label index: its text item (null when none).
zitem* fold_label_at(const zfoldmodel* m, int index)
{
    int k = 0;
    for (zitem* t = m ? m->fold_labels : nullptr; t; t = t->link, k++)
        if (k == index)
            return t;
    return nullptr;
}

// The text of a fold label, empty when it has none or one too long for a name.
std::string fold_label_text(const zfoldmodel* m, int index)
{
    zitem* t = fold_label_at(m, index);
    if (!t || t->kind != TPLOTTEXT)
        return {};
    const zplottext* pt = item_as_text(t);
    const int n = textblk_length(pt->text);
    if (n <= 0 || static_cast<size_t>(n) > NAME_MAX_LEN)
        return {};
    char buf[NAME_MAX_LEN + 1] = {};
    int16_t got = 0;
    textblk_get_max(pt->text, buf, sizeof buf - 1, &got);
    if (got < 0)
        got = 0;
    if (static_cast<size_t>(got) > NAME_MAX_LEN)
        got = static_cast<int16_t>(NAME_MAX_LEN);
    return std::string(buf, static_cast<size_t>(got));
}

// Whether the fold variables of the design hold an entry for the label;
// when they do, the entry's angle, F and S values and order go to the fold.
bool fold_vars_name(zdoc_tag* doc, int design_no, int nentries, const std::string& label, zfold* fold)
{
    if (nentries < 1 || label.empty() || label.size() > static_cast<size_t>(FOLD_NAME_MAX))
        return false;
    zfoldentry e{};
    const bool found =
        foldangle_vars_find(doc, design_no, nentries, label.c_str(), static_cast<int16_t>(label.size()), &e);
    msgcode_clear();
    if (found && fold) {
        fold->bend_angle = e.angle;
        fold->angle_f = e.f;
        fold->angle_s = e.s;
        fold->order = e.order;
    }
    return found;
}

bool ruletype_is_fold_or_tear(int16_t type)
{
    return ruletype_is_fold(type) || type == 108 || type == 109;
}

zitem* region_fold_items_copy(zdoc_tag* doc, zitemtree* region, int mode)
{
    (void)doc;
    zitem* all = region ? section_curve_list(region) : nullptr;
    zitem* keep = nullptr;
    while (all) {
        zitem* it = all;
        all = it->link;
        it->link = nullptr;
        if (in_ranges(it->type, mode))
            itemlist_append(&keep, it);
        else
            item_free(&it);
    }
    itemlist_beziers_to_arcs(doc, &keep);
    return keep;
}

// Whether the region's line that the chain item was taken from runs the
// other way: the first region line of the item's type on which both ends of
// the item lie (within 0.005) decides, by the order of the item's ends along
// it. Lines are not matched by their mid points lying on the item: another
// crease of the same type crossing the item at its own mid point would
// match that way and turn the chain by the way that crease was drawn; and a
// piece of a longer line (split where creases cross) still finds the line.
bool chain_runs_reversed(zitemtree* region, const zitem* item)
{
    if (!region || !item || item->kind != TLINE)
        return false;
    const zcoord_tag a = item_start_point_val(item), b = item_end_point_val(item);
    zitemref ref;
    itemref_init_cur(region, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, item, geom_tol, nullptr, 0, xform_identity, 1, &scan);
    zitem* found = nullptr;
    zitem* item_in = nullptr;
    while (scan && scan_next(&scan, &item_in)) {
        if (!item_in)
            continue;
        if ((item_in->kind == TLINE || item_in->kind == TBEZIER) && item_in->type == item->type)
            itemlist_append(&found, item_in);
        else
            item_free(&item_in);
    }
    itemlist_beziers_to_arcs(nullptr, &found);
    bool reversed = false;
    for (const zitem* r = found; r; r = r->link) {
        zcoord_tag fa, fb;
        float ta = 0, tb = 0, da = 0, db = 0;
        item_nearest_point(&a, r, &fa, &ta, &da);
        item_nearest_point(&b, r, &fb, &tb, &db);
        if (da <= geom_tol && db <= geom_tol && std::fabs(ta - tb) > geom_tol) {
            reversed = ta > tb;
            break;
        }
    }
    itemlist_free(&found);
    return reversed;
}

int label_index_for_item(zdoc_tag* ws, const zitem* item, int* second)
{
    *second = -1;
    zfoldmodel* m = ws ? ws->fold : nullptr;
    if (!m || !m->label_lines || m->nlabel_lines <= 0 || item->kind != TLINE)
        return -1;
    auto label_design = [&](int i) {
        // A label's design number rides in its text's word before the text
        // chain (its line number is its entry number).
        int k = 0;
        for (zitem* t = m->fold_labels; t; t = t->link, k++)
            if (k == i)
                return t->kind == TPLOTTEXT ? static_cast<int>(item_as_text(t)->spare) : 0;
        return 0;
    };
    zcoord_tag s = item_start_point_val(item), e = item_end_point_val(item), mid;
    item_mid_point(item, &mid);
    for (int i = 0; i < m->nlabel_lines; i++) {
        zitem* l = m->label_lines[i];
        if (!l || l->kind != TLINE)
            continue;
        if (item_abs_dist(&s, l) <= 0.02f && item_abs_dist(&e, l) <= 0.02f && item_abs_dist(&mid, l) <= 0.02f &&
            label_design(i) >= 1)
            return i;
    }
    float len = item_length(item);
    zcoord_tag probes[2];
    chain_point_at(item, std::fmin(0.5f * len, 3.0f), &probes[0]);
    probes[1] = mid;
    int index = -1;
    for (zcoord_tag p : probes) {
        for (int j = 0; j < m->nlabel_lines; j++) {
            zitem* l = m->label_lines[j];
            if (!l)
                continue;
            bool match;
            if (l->kind == TLINE) {
                zcoord_tag foot;
                float along, off;
                item_project_point(&p, l, &foot, &along, &off);
                float ll = item_length(l);
                match = std::fabs(off) < 0.02f && along > 0.1f && along < ll - 0.1f;
            } else {
                match = item_abs_dist(&p, l) <= 0.05f;
            }
            if (!match)
                continue;
            if (index < 0)
                index = j;
            else if (*second < 0 && j != index)
                *second = j;
        }
        if (index >= 0)
            break;
    }
    return index;
}

void fold_set_ends(zfold* fold)
{
    if (!fold->line_item)
        return;
    zcoord_tag a = chain_start(fold->line_item), b = chain_end(fold->line_item);
    zcoord_tag d = unit(a, b);
    if (d.x * fold->dir.x + d.y * fold->dir.y < 0)
        std::swap(a, b);
    fold->end1 = a;
    fold->end2 = b;
    fold->dir = unit(a, b);
}

void fold_set_mid(zfold* fold)
{
    if (!fold->line_item)
        return;
    float len = itemlist_length(fold->line_item);
    zcoord_tag half{};
    chain_point_at(fold->line_item, 0.5f * len, &half);
    // The last item starting near the half point, each measured from the
    // half point itself (not from a start taken before).
    fold->mid = half;
    for (zitem* it = fold->line_item->link; it; it = it->link) {
        zcoord_tag s = item_start_point_val(it);
        if (dist_pp(s, half) <= 0.05f)
            fold->mid = s;
    }
}

bool fold_is_curved(const zfold* fold)
{
    const zitem* line = fold->line_item;
    if (!line)
        return false;
    zcoord_tag s = chain_start(line), e = chain_end(line);
    float span = dist_pp(s, e);
    if (!line->link) {
        zcoord_tag d0, d1, m;
        item_dir_at_param(line, 0.0f, &d0);
        item_dir_at_param(line, 1.0f, &d1);
        if (std::fabs(vec_cross(&d0, &d1)) <= 5e-4f)
            return false;
        item_mid_point(line, &m);
        double dx = e.x - s.x, dy = e.y - s.y, l = std::hypot(dx, dy);
        double off = l > 0 ? std::fabs((m.x - s.x) * dy - (m.y - s.y) * dx) / l : dist_pp(m, s);
        return off > 0.025;
    }
    return itemlist_length(line) > span * 1.0001f + 0.02f;
}

void crease_arc_groups_take(zitemtree* region, zcontour** creases, zcontour** chains)
{
    constexpr float JOIN = 2.5f;
    constexpr float LONG = 3 * 60.0f;
    for (;;) {
        zcontour* group = nullptr;
        float best = 1e30f;
        for (zcontour* c = *creases; c; c = c->next) {
            float r = chain_small_arc_radius(c->items);
            if (r > 0 && r < best) {
                best = r;
                group = c;
            }
        }
        if (!group)
            return;
        contourlist_unlink(group, creases);
        group->next = nullptr;
        auto closed = [&]() { return dist_pp(chain_start(group->items), chain_end(group->items)) <= JOIN; };
        for (bool at_end : {true, false}) {
            while (group->items && !closed()) {
                const zcoord_tag e = at_end ? chain_end(group->items) : chain_start(group->items);
                const zcoord_tag out = chain_out_dir(group->items, at_end);
                float dmin = 1e30f;
                for (zcontour* o = *creases; o; o = o->next)
                    if (o->items)
                        dmin = std::min({dmin, dist_pp(chain_start(o->items), e), dist_pp(chain_end(o->items), e)});
                if (dmin > JOIN)
                    break;
                zcontour* take = nullptr;
                bool take_start = true;
                float bdot = -2;
                for (zcontour* o = *creases; o; o = o->next) {
                    if (!o->items)
                        continue;
                    for (bool o_start : {true, false}) {
                        float d = dist_pp(o_start ? chain_start(o->items) : chain_end(o->items), e);
                        if (d > JOIN || d > dmin + 0.2f)
                            continue;
                        // The direction the candidate goes on in from the joint.
                        zcoord_tag od = chain_out_dir(o->items, !o_start);
                        od = zcoord_tag{-od.x, -od.y};
                        float dot = vec_dot(out, od);
                        if (dot > bdot) {
                            bdot = dot;
                            take = o;
                            take_start = o_start;
                        }
                    }
                }
                if (!take)
                    break;
                contourlist_unlink(take, creases);
                zitem* items = take->items;
                take->items = nullptr;
                contour_release(&take);
                if (at_end) {
                    if (!take_start)
                        chain_reverse(&items);
                    itemlist_concat(items, &group->items);
                } else {
                    if (take_start)
                        chain_reverse(&items);
                    itemlist_concat(group->items, &items);
                    group->items = items;
                }
            }
        }
        const bool is_closed = closed();
        if ((is_closed || itemlist_length(group->items) > LONG) &&
            !arc_group_meets_cut(region, group->items, is_closed)) {
            region_drop_doubles_of(region, group->items);
            itemlist_free(&group->items);
            contour_release(&group);
        } else {
            contourlist_append(group, chains);
        }
    }
}

void crease_chains_prepare(float angle, zitemtree* region, zcontour** chains)
{
    zcontour* creases = nullptr;
    for (zcontour* c = *chains; c;) {
        zcontour* next = c->next;
        if (c->items && ruletype_is_fold_or_tear(c->items->type)) {
            contourlist_unlink(c, chains);
            c->next = nullptr;
            contourlist_append(c, &creases);
        }
        c = next;
    }
    crease_chains_split_crossings(creases, *chains);
    znearset all;
    auto rebuild_all = [&]() {
        all.items.clear();
        for (zcontour* c = creases; c; c = c->next)
            for (zitem* it = c->items; it; it = it->link)
                all.items.push_back(it);
        for (zcontour* c = *chains; c; c = c->next)
            for (zitem* it = c->items; it; it = it->link)
                all.items.push_back(it);
        nearset_build(&all);
    };
    rebuild_all();
    // Merge chains that continue one another.
    for (int round = 0; round < 1000; round++) {
        bool merged = false;
        for (zcontour* d = creases; d && !merged; d = d->next)
            for (zcontour* g = d->next; g && !merged; g = g->next) {
                float L = itemlist_length(d->items);
                zcoord_tag gs = chain_start(g->items), ge = chain_end(g->items);
                float ds, de;
                float ps = chain_pos(d->items, gs, &ds), pe = chain_pos(d->items, ge, &de);
                bool at_start = ds <= 0.1f && ps >= -0.005f && ps <= L + 0.005f;
                bool at_end = !at_start && de <= 0.1f && pe >= -0.005f && pe <= L + 0.005f;
                if (!at_start && !at_end)
                    continue;
                zcoord_tag joint = at_start ? gs : ge;
                float pj = at_start ? ps : pe;
                // The joint must lie at one of d's ends.
                bool near_first = pj < 0.5f * L;
                zcoord_tag dend = near_first ? chain_start(d->items) : chain_end(d->items);
                zitem* dit = near_first ? d->items : last_item(d->items);
                zitem* git = at_start ? g->items : last_item(g->items);
                if (list_item_near_point(all, dit, git, dend, 0.25f) ||
                    list_item_near_point(all, dit, git, joint, 0.25f))
                    continue;
                if (near_first) {
                    if (at_start)
                        chain_reverse(&g->items);
                    zcoord_tag gend = chain_end(g->items);
                    item_trim_at_point(2, &gend, d->items);
                    zitem* gi = g->items;
                    g->items = nullptr;
                    itemlist_concat(d->items, &gi);
                    d->items = gi;
                } else {
                    if (!at_start)
                        chain_reverse(&g->items);
                    zcoord_tag dE = chain_end(d->items);
                    item_trim_at_point(2, &dE, g->items);
                    itemlist_concat(g->items, &d->items);
                    g->items = nullptr;
                }
                itemlist_drop_tiny(&d->items);
                zcontour* gg = g;
                contourlist_unlink(gg, &creases);
                contour_release(&gg);
                merged = true;
                rebuild_all();
            }
        if (!merged)
            break;
    }
    // Cut at corners and junctions.
    const float cosa = std::cos(angle);
    for (zcontour* c = creases; c; c = c->next) {
        zcoord_tag s = chain_start(c->items), e = chain_end(c->items);
        bool closed = c->items && c->items->link && dist_pp(s, e) <= geom_tol;
        for (zitem* it = c->items; it && it->link;) {
            zitem* nx = it->link;
            zcoord_tag din, dout;
            item_dir_at_param(it, 1.0f, &din);
            item_dir_at_param(nx, 0.0f, &dout);
            zcoord_tag joint = item_end_point_val(it);
            if (vec_dot(din, dout) >= cosa && !list_item_near_point(all, it, nx, joint, 0.25f)) {
                it = nx;
                continue;
            }
            if (closed) {
                // Opened at this joint, the chain now starts there; the walk
                // goes on from its first item's end, so that no further
                // corner is passed over.
                // The restart replaces the chain's items: the junction test
                // takes the new ones.
                chain_restart_at_point(&joint, &c->items);
                rebuild_all();
                closed = false;
                it = c->items;
                continue;
            }
            zcontour* rest = contour_new();
            rest->items = nx;
            it->link = nullptr;
            rest->next = c->next;
            c->next = rest;
            break;
        }
    }
    crease_arc_groups_take(region, &creases, chains);
    // Drop chains that wander far from the line between their ends.
    for (zcontour* c = creases; c;) {
        zcontour* next = c->next;
        float L = itemlist_length(c->items);
        if (c->items && L * 0.853f > dist_pp(chain_start(c->items), chain_end(c->items))) {
            region_drop_doubles_of(region, c->items);
            itemlist_free(&c->items);
            zcontour* cc = c;
            contourlist_unlink(cc, &creases);
            contour_release(&cc);
        }
        c = next;
    }
    // The creases go behind the other chains, in their order.
    zcontour** end = chains;
    while (*end)
        end = &(*end)->next;
    *end = creases;
}

zfold* folds_build_from_lines(zdoc_tag* ws, zdoc_tag* doc, zitemtree* region, zitem* extra, zfolddesign* design,
                              int32_t* found)
{
    *found = 0;
    zitem* items = region_fold_items_copy(doc, region, 1);
    // Only creases chain into fold lines; the other lines stay single so
    // that the junction test sees them.
    zitem* creases = nullptr;
    zitem* others = nullptr;
    while (items) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        itemlist_append(ruletype_is_fold_or_tear(it->type) ? &creases : &others, it);
    }
    // A chain takes pieces drawn either way and stops at every junction, so
    // the chains (and the folds) come in the order the creases were drawn;
    // the corners are cut in crease_chains_prepare, and a labelled fold is
    // turned below to run the way its longest piece was drawn.
    zcontour* chains = creases ? chain_follow(doc, creases, CHAIN_ANY, CREASE_ANGLE, geom_tol) : nullptr;
    zcontour* rest = nullptr;
    for (zitem* it = others; it;) {
        zitem* nx = it->link;
        it->link = nullptr;
        zcontour* c = contour_new();
        c->items = it;
        contourlist_append(c, &rest);
        it = nx;
    }
    // The other lines ride behind the creases so the preparation sees them.
    zcontour* tail = chains;
    if (!tail)
        chains = rest;
    else {
        while (tail->next)
            tail = tail->next;
        tail->next = rest;
    }
    crease_chains_prepare(CREASE_ANGLE, region, &chains);
    if (extra && fold_build_hooks.chains_add_extra)
        fold_build_hooks.chains_add_extra(doc, extra, CREASE_ANGLE, &chains);
    zfoldmodel* model = ws ? ws->fold : nullptr;
    const int nentries = foldangle_nfolds(doc, design->design_no);
    msgcode_clear();
    zfold* first = nullptr;
    zfold* last = nullptr;
    for (zcontour* c = chains; c; c = c->next) {
        zitem* line = c->items;
        if (!line || !ruletype_is_fold_or_tear(line->type) || line->pointage == 257)
            continue;
        float len = itemlist_length(line);
        if (len <= 0.6f)
            continue;
        int index = -1, second = -1;
        if (model) {
            // The fold runs the way its longest piece was drawn.
            if (chain_runs_reversed(region, chain_longest_item(line))) {
                chain_reverse(&line);
                c->items = line;
            }
            // The first item naming a label of the fold variables of some
            // design gives the label; failing that, the first item (the
            // second when the first is a mere stub) names any label.
            for (zitem* it = line; it && index < 0; it = it->link) {
                int other = -1;
                const int k = label_index_for_item(ws, it, &other);
                const zitem* t = k >= 0 ? fold_label_at(model, k) : nullptr;
                if (t && t->kind == TPLOTTEXT && item_as_text(t)->spare > 0) {
                    index = k;
                    second = other;
                }
            }
            if (index < 0) {
                zitem* probe = line->link && item_length(line) < 0.06f ? line->link : line;
                index = label_index_for_item(ws, probe, &second);
            }
            if (index < 0) {
                bool near_extra = false;
                if (extra) {
                    zcoord_tag h;
                    chain_point_at(line, 0.5f * len, &h);
                    near_extra = itemlist_min_dist(&h, extra) <= 0.1f;
                }
                if (!near_extra)
                    continue;
            }
        }
        zfold* f = fold_new();
        c->items = nullptr;
        f->line_item = line;
        f->bend_angle = geom_pi;
        f->hinge_state = 0;
        f->design = design;
        if (index >= 0) {
            f->label_line = model->label_lines[index];
            std::string name = fold_label_text(model, index);
            // A label the fold variables do not know gives way to the other
            // label the line lies on when the variables know that one.
            bool known = fold_vars_name(doc, design->design_no, nentries, name, f);
            if (!known && second >= 0 && second < model->nlabel_lines) {
                const std::string other = fold_label_text(model, second);
                if (fold_vars_name(doc, design->design_no, nentries, other, f)) {
                    name = other;
                    f->label_line = model->label_lines[second];
                    known = true;
                }
            }
            if (!name.empty())
                f->name = name_dup(name.c_str());
            if (known)
                (*found)++;
        }
        f->dir = unit(chain_start(line), chain_end(line));
        fold_set_ends(f);
        fold_set_mid(f);
        fold_set_reversed_by_type(design, f, line->type);
        if (fold_is_curved(f))
            f->edge_kind = 2;
        else if (line->type == 206)
            f->edge_kind = 5;
        else if (line->link)
            f->edge_kind = 1;
        if (last)
            last->next = f;
        else
            first = f;
        last = f;
    }
    contourlist_free(&chains);
    return first;
}

int folds_split_at_crossings(zdoc_tag* doc, zitemtree* region, zfolddesign* design, const zgaprec* gap,
                             int32_t* found)
{
    const float margin = gap ? std::fmax(0.5f * gap->crease_ext, 0.25f) : 4.0f;
    int points = 0;
    // Pairs of folds are taken in chain order, each fold with the later
    // folds whose boxes (grown by more than the crossing tolerance of 1 on
    // each side) meet its own, found through a grid of the boxes.
    std::vector<zfold*> folds;
    std::vector<zsize_tag> boxes;
    std::vector<float> lengths;
    for (zfold* f = design->folds; f; f = f->next) {
        zsize_tag b;
        itemlist_extent(f->line_item, &b);
        extent_grow(&b, 2.5f, &b);
        folds.push_back(f);
        boxes.push_back(b);
        lengths.push_back(itemlist_length(f->line_item));
    }
    const zboxgrid grid = boxgrid_build(boxes);
    std::vector<uint32_t> stamp(folds.size(), 0);
    std::vector<size_t> later;
    for (size_t i = 0; i < folds.size(); i++) {
        zfold* f = folds[i];
        const float Lf = lengths[i];
        later.clear();
        boxgrid_query(grid, boxes[i], static_cast<uint32_t>(i + 1), &stamp, [&](size_t j) {
            if (j > i && extent_overlap(&boxes[i], &boxes[j]))
                later.push_back(j);
        });
        std::sort(later.begin(), later.end());
        for (size_t j : later) {
            zfold* g = folds[j];
            const float Lg = lengths[j];
            // Every pair of items that cross gives its first crossing: folds
            // crossing more than once are split at each crossing.
            for (zitem* t = f->line_item; t; t = t->link)
                for (zitem* s = g->line_item; s; s = s->link) {
                    if (t->kind != TLINE || s->kind != TLINE)
                        continue;
                    int16_t n = 0;
                    zcoord_tag p1{}, p2{};
                    seg_intersect_tol(&item_as_line(t)->seg, &item_as_line(s)->seg, 1.0f, &n, &p1, &p2);
                    if (n <= 0)
                        continue;
                    float d;
                    float l = chain_pos(f->line_item, p1, &d), h = chain_pos(g->line_item, p1, &d);
                    float v = std::fmin(margin, 0.25f * item_length(t));
                    float w = std::fmin(margin, 0.25f * item_length(s));
                    if (v < l && l < Lf - v) {
                        split_crossing_point(f, p1);
                        points++;
                    }
                    if (w < h && h < Lg - w) {
                        split_crossing_point(g, p1);
                        points++;
                    }
                }
        }
    }
    // Cut lines of the region crossing the folds.
    zitem* cuts = region ? section_curve_list(region) : nullptr;
    std::vector<std::pair<zitem*, zsize_tag>> cut_boxes;
    for (zitem* k = cuts; k; k = k->link) {
        if (k->kind != TLINE || !is_cut_type(k->type))
            continue;
        zsize_tag kb;
        item_extent(k, &kb);
        cut_boxes.push_back({k, kb});
    }
    for (zfold* f = design->folds; f; f = f->next) {
        float Lf = itemlist_length(f->line_item);
        zsize_tag box;
        itemlist_extent(f->line_item, &box);
        extent_grow(&box, geom_tol, &box);
        // The cut lines looked at lie near the fold's labelled line (its own
        // line when it has none), within the crossing tolerance of 1, and in
        // the box of its line.
        zsize_tag near;
        if (f->label_line)
            item_extent(f->label_line, &near);
        else
            itemlist_extent(f->line_item, &near);
        extent_grow(&near, 1.0f, &near);
        for (zitem* c = f->line_item; c; c = c->link) {
            if (c->kind != TLINE)
                continue;
            for (const auto& cb : cut_boxes) {
                zitem* k = cb.first;
                if (!extent_overlap(&cb.second, &box) || !extent_overlap(&cb.second, &near))
                    continue;
                int16_t n = 0;
                zcoord_tag p1{}, p2{};
                seg_intersect_tol(&item_as_line(c)->seg, &item_as_line(k)->seg, 1.0f, &n, &p1, &p2);
                if (n <= 0)
                    continue;
                float d;
                float l = chain_pos(f->line_item, p1, &d);
                // The meeting point may lie beyond the cut line's ends (the
                // crossing tolerance is 1): its position along the cut line is
                // the unclamped projection, negative before the start, so a
                // cut ending further than the fixed gap short of the fold
                // leaves it whole.
                zcoord_tag foot;
                float h = 0, off = 0;
                item_project_point(&p1, k, &foot, &h, &off);
                float F = std::fmin(margin, 0.25f * item_length(c));
                if (!(F < l && l < Lf - F))
                    continue;
                if (gap && gap->fixed_gap < F)
                    F = gap->fixed_gap;
                if (-F < h && h < item_length(k) + F) {
                    split_crossing_point(f, p1);
                    points++;
                }
            }
        }
    }
    itemlist_free(&cuts);
    if (points == 0)
        return 0;
    for (zfold* f = design->folds; f; f = f->next) {
        if (!f->items2)
            continue;
        std::vector<std::pair<float, zcoord_tag>> pts;
        for (zitem* p = f->items2; p; p = p->link) {
            zcoord_tag q = item_start_point_val(p);
            float d;
            pts.push_back({chain_pos(f->line_item, q, &d), q});
        }
        itemlist_free(&f->items2);
        std::sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        zitem* line = f->line_item;
        f->line_item = nullptr;
        char* name = f->name;
        f->name = nullptr;
        f->order = 0;
        zfold* cur = f;
        bool first_kept = false;
        int k = 0;
        zfold* after_last = f->next;
        auto keep_piece = [&](zitem* piece) {
            if (itemlist_length(piece) <= 1.5f) {
                itemlist_free(&piece);
                return;
            }
            k++;
            zfold* target = cur;
            if (first_kept) {
                target = fold_new();
                zfold* saved_next = cur->next;
                *target = *cur;
                target->line_item = nullptr;
                target->items2 = nullptr;
                target->line_left = target->line_right = nullptr;
                target->bend = nullptr;
                target->loops_left = target->loops_right = nullptr;
                target->mechanism = nullptr;
                target->name = nullptr;
                target->next = saved_next;
                cur->next = target;
                cur = target;
            }
            first_kept = true;
            target->line_item = piece;
            fold_set_ends(target);
            fold_set_mid(target);
            if (name)
                fold_rename(target, name, k);
        };
        for (auto& pp : pts) {
            zitem* rest = line;
            zitem* after = chain_split_at_point(&pp.second, &rest);
            keep_piece(rest);
            line = after;
        }
        keep_piece(line);
        if (!first_kept) {
            // Every piece was too short: the fold keeps no line.
            f->line_item = nullptr;
        }
        std::free(name);
        (void)after_last;
        f = cur;
    }
    // The pieces look their fold variables up under their numbered labels;
    // one the variables do not hold keeps the values of its whole fold.
    const int nentries = foldangle_nfolds(doc, design->design_no);
    msgcode_clear();
    for (zfold* f = design->folds; f; f = f->next)
        if (f->order == 0 && f->name && fold_vars_name(doc, design->design_no, nentries, f->name, f) && found)
            (*found)++;
    return points;
}

void folds_number_same_names(zdoc_tag* doc, zitemtree* region, zfolddesign* design)
{
    (void)region;
    const int nentries = foldangle_nfolds(doc, design->design_no);
    msgcode_clear();
    for (zfold* f = design->folds; f; f = f->next) {
        if (!f->name || std::strchr(f->name, '#'))
            continue;
        std::vector<zfold*> same{f};
        for (zfold* g = f->next; g; g = g->next)
            if (g->name && std::strcmp(g->name, f->name) == 0)
                same.push_back(g);
        if (same.size() < 2)
            continue;
        zcoord_tag a = f->end1, u = unit(f->end1, f->end2);
        std::vector<std::pair<float, zfold*>> order;
        for (zfold* g : same)
            order.push_back({(g->mid.x - a.x) * u.x + (g->mid.y - a.y) * u.y, g});
        std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::string base = f->name;
        int k = 0;
        for (auto& o : order) {
            fold_rename(o.second, base.c_str(), ++k);
            if (o.second->name)
                fold_vars_name(doc, design->design_no, nentries, o.second->name, o.second);
        }
    }
}

void section_split_cuts_at_folds(zdoc_tag* doc, zitemtree* tree)
{
    if (!tree)
        return;
    zitem* list = nullptr;
    section_item_list(tree, &list);
    std::vector<zitem*> v = itemlist_to_vector(list);
    zitem* pieces = nullptr;
    for (zitem* r : v) {
        if (r->kind != TLINE || !ruletype_is_fold(r->type))
            continue;
        zsize_tag rb;
        item_extent(r, &rb);
        for (zitem* s : v) {
            if (s == r || s->kind != TLINE || !is_cut_type(s->type))
                continue;
            zsize_tag sb;
            item_extent(s, &sb);
            if (!extent_overlap(&sb, &rb))
                continue;
            int16_t n = 0;
            zcoord_tag p1{}, p2{};
            seg_intersect(&item_as_line(r)->seg, &item_as_line(s)->seg, &n, &p1, &p2);
            if (n <= 0)
                continue;
            float ls = item_length(s);
            auto end_dist = [&](zcoord_tag p) {
                zcoord_tag foot;
                float along, off;
                item_nearest_point(&p, s, &foot, &along, &off);
                return std::fmin(along, ls - along);
            };
            zcoord_tag p = p1;
            float d = end_dist(p1);
            if (n > 1 && end_dist(p2) > d) {
                p = p2;
                d = end_dist(p2);
            }
            if (d <= 0.01f)
                continue;
            zitem* copy = item_copy(s);
            item_trim_at_point(1, &p, s);
            item_trim_at_point(2, &p, copy);
            itemlist_append(&pieces, copy);
            zcoord_tag foot;
            float g, off;
            item_nearest_point(&p, r, &foot, &g, &off);
            float lr = item_length(r);
            if (g > 0.01f && g < lr - 0.01f) {
                zitem* rc = item_copy(r);
                if (g > 0.5f * lr) {
                    item_trim_at_point(1, &p, r);
                    item_trim_at_point(2, &p, rc);
                } else {
                    item_trim_at_point(2, &p, r);
                    item_trim_at_point(1, &p, rc);
                }
                itemlist_append(&pieces, rc);
            }
            item_extent(r, &rb);
        }
    }
    if (!pieces)
        return;
    zitemtree* sec = nullptr;
    section_build(doc, pieces, 0, &sec);
    if (sec)
        section_name_insert(sec, "SPLIT", itemtree_last_line(tree) + 1, tree);
}
