// One-up outline of a design and its centroid.

#include "kernel/layout/oneup_outline.h"

#include <cmath>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/outer_outline.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layout_geometry.h"
#include "kernel/layout/layout_scan.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/contour/double_lines.h"
#include "kernel/core/zstate.h"

namespace {
constexpr int DOC_TOOLING = 6;   // document kind of a tooling workspace
constexpr float SMALL_SHAPE = 5.0f;
constexpr float ladder[] = {0.0127f, 0.02f, 0.127f, 0.79375f, 1.5875f, 2.0f, 2.5f, 3.0f};
constexpr float default_order[] = {0.127f, 1.5875f, 0.79375f, 0.0127f, 0.02f};

struct zoneupsearch {
    zitemref ref;
    zitemtree* tree;
    zitem* best;
    float area;
    float target;
};

// The search tree: the lines and arcs below the section (with the filter,
// or all).
zitemtree* search_tree(zdoc_tag* design, zitemtree* section, const zseldata* filter)
{
    zitemref ref;
    itemref_init(design, section, &ref);
    return oneup_lines_collect(design, &ref, filter);
}

// The tool lines of a design whose owner is a tooling document, drawn twice
// or overlapping kept once, as a temporary section.
zitemtree* tool_lines_tree(zdoc_tag* design, const zseldata* filter)
{
    zitemref ref;
    itemref_init(design, design->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, filter, 0, xform_identity, 1, &scan);
    zitem* head = scan_take_lines(&scan);
    chain_dedupe_all(0.05f, &head);
    // The lines sit in a section at line 100, as a design's own lines do.
    zitemtree* root = section_node_new("");
    zitemtree* lines = nullptr;
    if (head) section_build(design, head, 0, &lines);
    if (!lines) lines = itemtree_node_new();
    section_name_insert(lines, "T", 100, root);
    return root;
}

// Last resort: the closed loop with the largest box among the tree's items.
void largest_loop(zoneupsearch* s)
{
    zitem* rest = nullptr;
    float a = 0.0f;
    float b = 0.0f;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0;
    int16_t stroke = 0;
    loops_build(7, 0.005f, &s->tree, &rest, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    msgcode_clear();
    zloop* best = nullptr;
    double best_size = -1.0;
    for (zloop* l = loops; l; l = l->next) {
        if (!l->items) continue;
        zsize_tag box;
        itemlist_extent(l->items, &box);
        double size = static_cast<double>(box.xmax - box.xmin) * (box.ymax - box.ymin);
        if (size > best_size) {
            best_size = size;
            best = l;
        }
    }
    if (best) {
        if (best->tree) itemtree_free_nodes(&best->tree);
        itemlist_free(&s->best);
        s->best = best->items;
        best->items = nullptr;
        s->area = static_cast<float>(path_signed_area(s->best));
    }
    looplist_free(&loops);
}

void attempt(float tolerance, zoneupsearch* s)
{
    if (std::fabs(s->area) >= s->target && s->best) return;
    msgcode_clear();
    itemlist_free(&s->best);
    s->area = 0.0f;
    zitem* path = itemref_outer_outline(&s->ref, nullptr, tolerance);
    if (!path) return;
    double area = path_signed_area(path);
    if (std::fabs(area) < 0.005 * itemlist_length(path)) {
        itemlist_free(&path);
        return;
    }
    s->best = path;
    s->area = static_cast<float>(area);
}
}  // namespace

void oneup_outline(zdoc_tag* design, bool type99, bool box_only, const ztransform_tag* xform,
                   float start_tolerance, zitem** result)
{
    *result = nullptr;
    if (!design || !design->root) return;
    zseldata filter{};
    // A design held by a tooling document is outlined by its tool lines.
    bool tool = design->head && design->head->kind == DOC_TOOLING;
    zitemtree* tool_tree = nullptr;
    if (tool) {
        // Lines, arcs and beziers of the tool types 103..104 in whatever
        // section they sit: a tooling design keeps its tool lines in
        // sections of any class.
        filter_key10_range(true, &filter);
        tool_tree = tool_lines_tree(design, &filter);
    } else {
        filter_from_texts("0..2,100..", "1,99", &filter);
    }
    zitemtree* base = tool ? tool_tree : design->root;
    const zseldata* chosen = tool ? nullptr : &filter;
    zsize_tag box;
    extent_init(&box);
    section_scan_extent(design, base, chosen, true, &box);
    if (extent_is_empty(&box) || box.xmax - box.xmin < SMALL_SHAPE || box.ymax - box.ymin < SMALL_SHAPE) {
        criteria_release(&filter.criteria);
        if (tool_tree) itemtree_free(&tool_tree);
        msgcode_clear();
        return;
    }
    zoneupsearch s{};
    s.target = (box.xmax - box.xmin) * 0.125f * (box.ymax - box.ymin);
    if (xform || box_only) {
        zsize_tag mapped = box;
        if (xform) extent_transform(xform, &box, &mapped);
        s.target = (mapped.xmax - mapped.xmin) * 0.125f * (mapped.ymax - mapped.ymin);
    }
    s.tree = search_tree(design, base, chosen);
    itemref_init(design, s.tree, &s.ref);
    if (start_tolerance > 0.005f) {
        bool placed = false;
        for (float rung : ladder) {
            if (!placed && rung > start_tolerance) {
                attempt(start_tolerance, &s);
                placed = true;
            }
            attempt(rung, &s);
        }
        if (!placed) attempt(start_tolerance, &s);
    } else {
        for (float rung : default_order) attempt(rung, &s);
    }
    s.target /= 2.0f;
    if (std::fabs(s.area) < s.target) {
        msgcode_clear();
        itemtree_free(&s.tree);
        s.tree = search_tree(design, design->root, nullptr);
        itemref_init(design, s.tree, &s.ref);
        attempt(0.127f, &s);
        attempt(1.5875f, &s);
    }
    if (!s.best) largest_loop(&s);
    if (s.tree) itemtree_free(&s.tree);
    if (tool_tree) itemtree_free(&tool_tree);
    criteria_release(&filter.criteria);
    // The outline's size is weighed without its sign: an outline found
    // clockwise has a negative signed area, and comparing that with the
    // target would refuse every such design.
    if (s.target > std::fabs(s.area)) {
        itemlist_free(&s.best);
        msgcode_set("UINPTH");
        return;
    }
    if (type99)
        for (zitem* it = s.best; it; it = it->link)
            if (it->type == 99) it->type = 1;
    chain_clean_closed(&s.best);
    *result = s.best;
}

int oneup_outline_get(zdoc_tag* design, float start_tolerance, zitem** result)
{
    oneup_outline(design, true, false, nullptr, start_tolerance, result);
    if (msgcode_ok() && *result) return 1;
    itemlist_free(result);
    return 0;
}

int oneup_outline_centroid(zdoc_tag* design, zitem** copy, zcoord_tag* centroid)
{
    *centroid = {0.0f, 0.0f};
    if (copy) *copy = nullptr;
    zitem* outline = nullptr;
    oneup_outline(design, true, false, nullptr, 0.0f, &outline);
    if (copy && outline) {
        zitem** tail = copy;
        for (const zitem* it = outline; it; it = it->link) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            *tail = c;
            tail = &c->link;
        }
    }
    if (!outline) return 0;
    arcs_to_chords(0.5f, &outline);
    double w = 0.0;
    double x = 0.0;
    double y = 0.0;
    for (const zitem* it = outline; it; it = it->link) {
        if (it->kind != TLINE) continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        double cross = (static_cast<double>(s.start.x) * s.end.y - static_cast<double>(s.start.y) * s.end.x) / 2.0;
        w += cross;
        x += cross * (s.start.x + s.end.x) / 3.0;
        y += cross * (s.start.y + s.end.y) / 3.0;
    }
    itemlist_free(&outline);
    // The weights carry the outline's turning: a clockwise outline has the
    // same centroid with a negative total, so only a total near 0 fails.
    if (std::fabs(w) <= 0.01) return 0;
    *centroid = {static_cast<float>(x / w), static_cast<float>(y / w)};
    return 1;
}

float oneup_outline_area(zdoc_tag* design)
{
    zitem* outline = nullptr;
    oneup_outline(design, true, false, nullptr, 0.0f, &outline);
    msgcode_clear();
    if (!outline) return 0.0f;
    float area = static_cast<float>(path_signed_area(outline));
    itemlist_free(&outline);
    return area;
}
