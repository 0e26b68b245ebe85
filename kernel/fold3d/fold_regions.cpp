// Outline loops and fold regions of a prepared design. The loop builder
// assembles the cut lines; open pieces are either outlines with a gap, closed
// here and reported, or stray lines; each outer loop becomes a region.

#include "kernel/fold3d/fold_regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/doubles.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold/outline_loops.h"
#include "kernel/fold3d/design_outline.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/region_distribute.h"
#include "kernel/fold3d/small_loops.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"

namespace {

constexpr float PT_TOL = 0.005f;
constexpr float LOOP_CLOSE = 0.01f;
constexpr float MARKER_FACTOR = 0.014f;
constexpr int WEIGHT_ENTRY = 3;
constexpr int WEIGHT_LONG = 1;
constexpr float LABEL_NEAR = 0.2f;
constexpr int MAX_CROSSINGS = 500;
constexpr int MAX_CUT_LINES = 29900;

bool is_cut(const zitem* it)
{
    return (it->kind == TLINE || it->kind == TBEZIER) && (it->type == 1 || it->type == 261);
}

// Copies of the cut lines below the node (the "SPRULES" lines only with a
// pointage, none of a top-level section of class 19), appended after *tail.
// `level` counts the sections entered, the work section itself being 0.
//
// Lines of the other folding types (the creases) are passed over without
// marking the conversion incomplete: the creases are always there, and an
// incomplete conversion is not turned over, so every design seen from its
// back ("SIDE" -1, the default of a new design) would come out as its mirror
// image, its faces laid flat at -x of where the flat design has them.
void cuts_collect(zitemtree* node, bool sprules, zitem** out, zitem** tail, int level = 0)
{
    if (!node)
        return;
    if (node->kind == TREE_LEAF) {
        zitem* it = node->item;
        if (it && is_cut(it) && !(sprules && it->pointage == 0)) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            c->pointage = 0;
            itemlist_append_tail(c, out, tail);
        }
        return;
    }
    if (node->header) {
        if (std::string(node->header->name, 7) == "SPRULES")
            sprules = true;
        if (level == 1 && node->header->sclass == 19)
            return;
        level++;
    }
    cuts_collect(node->left, sprules, out, tail, level);
    cuts_collect(node->right, sprules, out, tail, level);
}

// Copies of every line and bezier below the node, but for those of the
// graphics sections, which go to the regions' print sections.
void lines_collect(zitemtree* node, std::vector<zitem*>* out)
{
    if (!node)
        return;
    if (node->header && ((node->header->sclass >= 1001 && node->header->sclass <= 1999) || node->header->sclass == 992))
        return;
    if (node->kind == TREE_LEAF) {
        if (node->item && (node->item->kind == TLINE || node->item->kind == TBEZIER)) {
            zitem* c = item_copy(node->item);
            c->link = nullptr;
            out->push_back(c);
        }
        return;
    }
    lines_collect(node->left, out);
    lines_collect(node->right, out);
}

zsize_tag list_extent(const zitem* list)
{
    zsize_tag all{1e11f, -1e11f, 1e11f, -1e11f};
    for (const zitem* it = list; it; it = it->link) {
        zsize_tag b;
        item_extent(const_cast<zitem*>(it), &b);
        all.xmin = std::min(all.xmin, b.xmin);
        all.xmax = std::max(all.xmax, b.xmax);
        all.ymin = std::min(all.ymin, b.ymin);
        all.ymax = std::max(all.ymax, b.ymax);
    }
    return all;
}

zitem* marker_new(int16_t type, const zcoord_tag& c, float diameter)
{
    return item_new_circle(type, c.x, c.y, diameter);
}

struct zoutlinetest {
    zcontour* loop = nullptr;
    zoutlineregions regions;
    zsize_tag box{};
};

void outline_tests_make(zdoc_tag* doc, zfoldregion* regions, std::vector<zoutlinetest>* tests)
{
    for (zfoldregion* r = regions; r; r = r->next) {
        zoutlinetest t;
        t.loop = contour_new();
        t.loop->items = r->outline;
        t.box = list_extent(r->outline);
        t.loop->box = t.box;
        tests->push_back(std::move(t));
    }
    for (zoutlinetest& t : *tests)
        outline_regions_prepare(doc, t.loop, &t.regions);
}

void outline_tests_free(std::vector<zoutlinetest>* tests)
{
    for (zoutlinetest& t : *tests) {
        t.loop->items = nullptr;
        contour_release(&t.loop);
    }
    tests->clear();
}

bool point_in_box(const zcoord_tag& p, const zsize_tag& b, float grow)
{
    return p.x >= b.xmin - grow && p.x <= b.xmax + grow && p.y >= b.ymin - grow && p.y <= b.ymax + grow;
}

// The region (index) whose outline holds the item, or -1.
int region_of_item(const std::vector<zoutlinetest>& tests, const zitem* it)
{
    zcoord_tag m;
    item_mid_point(it, &m);
    for (size_t i = 0; i < tests.size(); i++) {
        if (!point_in_box(m, tests[i].box, PT_TOL))
            continue;
        const int16_t c = item_outline_class(tests[i].regions, it);
        if (c == OUTLINE_CLASS_ON || c == OUTLINE_CLASS_INSIDE)
            return static_cast<int>(i);
    }
    return -1;
}

// Copies of the lines and beziers below the node that the filter takes.
void layer_items_collect(zdoc_tag* doc, const zseldata& filter, zitemtree* node, zitem** out, zitem** tail)
{
    if (!node)
        return;
    if (node->kind == TREE_LEAF) {
        zitem* it = node->item;
        if (it && (it->kind == TLINE || it->kind == TBEZIER) && item_filter_match(doc, filter, it)) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append_tail(c, out, tail);
        }
        return;
    }
    layer_items_collect(doc, filter, node->left, out, tail);
    layer_items_collect(doc, filter, node->right, out, tail);
}

}  // namespace

zitem* join_lines_find(zdoc_tag* flat, zitemtree* section, float min_length, float gap, zitem** joins)
{
    if (joins)
        *joins = nullptr;
    if (!section)
        return nullptr;
    zseldata filter;
    if (flat)
        filter_for_layers(flat, &filter);
    else
        filter_from_texts_key10("0..2,1000..", "1,99", &filter);
    zitem* items = nullptr;
    zitem* tail = nullptr;
    layer_items_collect(flat, filter, section, &items, &tail);
    filter_reset(&filter);
    if (!items)
        return nullptr;
    const zsize_tag ext = list_extent(items);
    const float radius = MARKER_FACTOR * std::max(ext.xmax - ext.xmin, ext.ymax - ext.ymin);

    // Mode 4 of the loop builder only bridges the gaps and hands the bridges back.
    zitemtree* tree = loop_work_tree(items);
    zitem* bridges = nullptr;
    float area_a = 0, area_b = 0;
    int32_t open_flag = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(4, gap + PT_TOL, &tree, &bridges, &area_a, &area_b, &open_flag, &loops, &count, &stroke);
    msgcode_clear();
    looplist_free(&loops);
    itemtree_free(&tree);
    if (!bridges)
        return nullptr;
    for (zitem* it = bridges; it; it = it->link) {
        it->type = 2;
        it->pointage = 1;
    }
    zitemtree* jtree = loop_work_tree(bridges);
    itemtree_remove_doubles(jtree, jtree, PT_TOL);
    msgcode_clear();
    if (joins) {
        itemtree_split_crossings_typed(jtree, section, PT_TOL, 0);
        msgcode_clear();
    }
    zitem* lines = section_curve_list(jtree);
    itemtree_free(&jtree);
    if (joins && lines) {
        *joins = itemlist_copy(lines);
        zitemtree* sec = section_build_sequential(nullptr, itemlist_copy(lines));
        msgcode_clear();
        if (sec)
            section_name_insert(sec, "JOINLINES", std::min(itemtree_last_line(section) + 1, 29999), section);
    }
    zitem* markers = nullptr;
    zitem* mtail = nullptr;
    for (zitem* it = lines; it; it = it->link) {
        if (item_length(it) < min_length)
            continue;
        zcoord_tag mid;
        item_mid_point(it, &mid);
        itemlist_append_tail(marker_new(joins ? 2 : 3, mid, 2.0f * radius), &markers, &mtail);
    }
    itemlist_free(&lines);
    return markers;
}

namespace {

// The print graphics of the work section go to the print and back-print
// sections of the regions they lie in, each region standing in as a face
// with its outline and section.
void regions_graphics_distribute(zdoc_tag* ws, zitemtree* work, zfoldregion* regions)
{
    zface* faces = nullptr;
    zface* last = nullptr;
    for (zfoldregion* r = regions; r; r = r->next) {
        zface* f = face_new();
        f->outline = r->outline;
        f->tree = r->section;
        if (last)
            last->next = f;
        else
            faces = f;
        last = f;
    }
    int16_t outside = 0, inside = 0;
    uint8_t flag = 0;
    if (work && faces)
        region_items_distribute(ws, work, faces, 3, &outside, &inside, &flag);
    zface* f = faces;
    for (zfoldregion* r = regions; r && f; r = r->next) {
        r->print = f->print;
        r->backprint = f->backprint;
        zface* next = f->next;
        f->outline = nullptr;
        f->tree = nullptr;
        f->print = f->backprint = nullptr;
        f->next = nullptr;
        face_free(&f);
        f = next;
    }
}

}  // namespace

void fold_regions_free(zfoldregion** regions)
{
    while (regions && *regions) {
        zfoldregion* r = *regions;
        *regions = r->next;
        itemtree_free(&r->section);
        itemlist_free(&r->outline);
        itemtree_free(&r->print);
        itemtree_free(&r->backprint);
        delete r;
    }
}

zfoldregion* fold_regions_build(zdoc_tag* ws, zdoc_tag* flat, zitemtree** work, const ztransform_tag& transform,
                                int32_t mode, const zgaprec* gap, int32_t* status, zitem** problems)
{
    zitem* cuts = nullptr;
    zitem* cuts_tail = nullptr;
    cuts_collect(*work, false, &cuts, &cuts_tail);
    if (!cuts) {
        itemtree_free(work);
        return nullptr;
    }
    const float fix_gap = gap ? gap->fixed_gap : 1.5875f;
    if (ws && ws->fold && !ws->fold->designs)
        ws->fold->fix_gap = fix_gap;
    const bool single_circle = cuts->link == nullptr && item_is_circle(cuts);

    // Cut lines meet where they cross (up to 500 crossings). A design of
    // more than 29900 cut lines then is not folded.
    //
    // Their arcs stay arcs in the loops, rather than being turned into
    // chords here: the outline of a region is copied into its section when
    // the design falls into several regions, and chords there would lie
    // beside the drawn arcs that the region's inner lines still hold where
    // a crease ends on an arc (the chain of the crease and the outline is
    // kept whole), so that the faces of that crease would meet at one of its
    // ends only. The faces' outlines are turned into chords when the faces
    // are built.
    zitemtree* tree = loop_work_tree(cuts);
    itemtree_split_crossings_max(MAX_CROSSINGS, tree, tree);
    msgcode_clear();
    zitem* crossed = nullptr;
    section_item_list(tree, &crossed);
    itemtree_free_nodes(&tree);
    for (zitem* it = crossed; it; it = it->link)
        if (it->type >= crossing_mark)
            it->type = static_cast<int16_t>(it->type - crossing_mark);
    if (itemlist_count(crossed) > MAX_CUT_LINES) {
        itemlist_free(&crossed);
        itemtree_free(work);
        return nullptr;
    }
    const zsize_tag ext = list_extent(crossed);
    const float size = std::max(ext.xmax - ext.xmin, ext.ymax - ext.ymin);
    const float marker = 2.0f * MARKER_FACTOR * size;
    tree = loop_work_tree(crossed);
    // Gaps up to the fixed gap get join lines of their own; the wider ones
    // up to the closing gap are only shown, once the loops have settled.
    const float close_gap = gap ? gap->slot_gap : 0.0f;
    zitem* uncut = close_gap > fix_gap + PT_TOL ? section_curve_list(tree) : nullptr;
    zitem* joins = nullptr;
    itemlist_concat(join_lines_find(flat, tree, PT_TOL, fix_gap, &joins), problems);
    zitem* split = nullptr;
    section_item_list(tree, &split);
    itemtree_free_nodes(&tree);
    bool many_contours = false;
    zloop* dangling = open_chains_separate(fix_gap, &split, &many_contours);
    if (!split) {
        split = looplist_take_items(dangling);
        dangling = nullptr;
    }
    tree = loop_work_tree(split);
    zitem* rest = nullptr;
    float area_a = 0, area_b = 0;
    int32_t open_flag = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(8, LOOP_CLOSE, &tree, &rest, &area_a, &area_b, &open_flag, &loops, &count, &stroke);
    msgcode_clear();
    itemtree_free(&tree);
    itemlist_free(&rest);
    for (zloop* l = loops; l; l = l->next)
        l->items = loop_take_items(l);   // the chains, without the trees that own them
    loop_gaps_close_small(loops);

    // Outlines the join lines left open with a gap up to the fixed gap are
    // joined here; wider gaps are closed and reported when the loops settle.
    for (zloop* l = loops; l; l = l->next) {
        if (!l->items)
            continue;
        zcoord_tag s{}, e{};
        chain_end_points(l->items, &s, &e);
        const float len = itemlist_length(l->items);
        const float d = std::hypot(e.x - s.x, e.y - s.y);
        if (d <= PT_TOL && l->kind != LOOP_OPEN)
            continue;
        // The loop builder also hands back outlines whose chain stops short
        // of its start as open loops.
        if (l->kind == LOOP_OPEN && (d >= 0.4f * len + PT_TOL || len <= 0))
            continue;
        if (d > PT_TOL && d <= fix_gap + PT_TOL) {
            const zcoord_tag mid{0.5f * (s.x + e.x), 0.5f * (s.y + e.y)};
            itemlist_append(&joins, item_new_line_typed(&e, &s, 2, 1));
            itemlist_append(problems, marker_new(2, mid, marker));
            itemlist_append(&l->items, item_new_line_typed(&e, &s, 2, 1));
        }
        l->kind = path_signed_area(l->items) >= 0 ? LOOP_CCW : LOOP_CW;
    }
    looplist_append(dangling, &loops);
    zitem* settled = outline_loops_settle(fix_gap, marker, &loops, status);
    if (*status == 0) {
        zsize_tag all{1e11f, -1e11f, 1e11f, -1e11f};
        for (zloop* l = loops; l; l = l->next) {
            const zsize_tag b = list_extent(l->items);
            all = {std::min(all.xmin, b.xmin), std::max(all.xmax, b.xmax), std::min(all.ymin, b.ymin),
                   std::max(all.ymax, b.ymax)};
        }
        const float covered = loops ? (all.xmax - all.xmin) + (all.ymax - all.ymin) : 0.0f;
        if (0.97f * ((ext.xmax - ext.xmin) + (ext.ymax - ext.ymin)) - PT_TOL > covered)
            *status = FOLD_REGIONS_LEFTOVER;
    }
    if (*status == FOLD_REGIONS_LEFTOVER && mode == 0) {
        *status = 0;
        itemlist_delete_type(1, &settled);
    }
    itemlist_concat(settled, problems);
    if (uncut) {
        zitemtree* wide = loop_work_tree(uncut);
        itemlist_concat(join_lines_find(flat, wide, fix_gap, close_gap, nullptr), problems);
        itemtree_free(&wide);
    }
    if (*status != 0) {
        looplist_free(&loops);
        itemlist_free(&joins);
        itemtree_free(work);
        return nullptr;
    }

    small_loops_drop(&loops);
    const bool many_dropped = crossing_loops_clean(&loops);
    zfoldregion* regions = nullptr;
    zfoldregion** tail = &regions;
    for (zloop* l = loops; l; l = l->next) {
        zfoldregion* r = new zfoldregion{};
        r->outline = l->items;
        l->items = nullptr;
        *tail = r;
        tail = &r->next;
    }
    looplist_free(&loops);
    std::vector<zoutlinetest> tests;
    outline_tests_make(ws, regions, &tests);
    if (!regions) {
        outline_tests_free(&tests);
        itemlist_free(&joins);
        itemtree_free(work);
        return nullptr;
    }

    const int nregions = static_cast<int>(tests.size());
    if ((nregions > 1 && !many_dropped) || single_circle) {
        regions_assign_design_numbers(flat, regions, transform);
        std::vector<zitem*> lines;
        lines_collect(*work, &lines);
        for (zitem* j = joins; j; j = j->link) {
            zitem* c = item_copy(j);
            c->link = nullptr;
            lines.push_back(c);
        }
        std::vector<zitem*> per(tests.size(), nullptr);
        std::vector<zitem*> per_tail(tests.size(), nullptr);
        for (zitem* it : lines) {
            const int k = region_of_item(tests, it);
            if (k < 0)
                item_free(&it);
            else
                itemlist_append_tail(it, &per[static_cast<size_t>(k)], &per_tail[static_cast<size_t>(k)]);
        }
        // A region's section: its outline and the lines inside it, without
        // the drawn lines that only trace the outline.
        int k = 0;
        for (zfoldregion* r = regions; r; r = r->next, k++) {
            zitem* inner = per[static_cast<size_t>(k)];
            zitem* list = nullptr;
            if (inner) {
                region_outline_runs_drop(&inner, r->outline);
                list = itemlist_copy(r->outline);
                itemlist_concat(inner, &list);
            }
            r->section = section_build_sequential(ws, list);
            msgcode_clear();
        }
        regions_graphics_distribute(ws, *work, regions);
        itemtree_free(work);
        itemlist_free(&joins);
    } else {
        regions->section = *work;
        *work = nullptr;
        if (joins) {
            zitemtree* sec = section_build_sequential(ws, joins);
            msgcode_clear();
            if (sec)
                section_name_insert(sec, "JOINLINES", std::min(itemtree_last_line(regions->section) + 1, 29999),
                                    regions->section);
        }
    }
    outline_tests_free(&tests);
    if (many_contours && mode == 1 && *status == 0)
        *status = FOLD_REGIONS_COMPLEX;
    return regions;
}

bool region_outline_runs_drop(zitem** lines, const zitem* outline)
{
    if (!lines || !*lines || !outline)
        return false;
    // The follower takes the lines over.
    zcontour* chains = chain_follow(nullptr, *lines, 0, 0, PT_TOL);
    *lines = nullptr;
    bool dropped = false;
    for (zcontour* c = chains; c;) {
        zcontour* next = c->next;
        bool away = false;
        for (const zitem* it = c->items; it && !away; it = it->link) {
            zcoord_tag m;
            item_mid_point(it, &m);
            away = itemlist_min_dist(&m, outline) > 0.2f;
        }
        if (!away) {
            contourlist_unlink(c, &chains);
            itemlist_free(&c->items);
            contour_release(&c);
            dropped = true;
        }
        c = next;
    }
    if (dropped) {
        *lines = contourlist_join_chains(&chains);
    } else {
        for (zcontour* c = chains; c; c = c->next) {
            itemlist_concat(c->items, lines);
            c->items = nullptr;
        }
    }
    contourlist_free(&chains);
    return dropped;
}

void regions_assign_design_numbers(zdoc_tag* flat, zfoldregion* regions, const ztransform_tag& transform)
{
    std::vector<zoutlinetest> tests;
    outline_tests_make(flat, regions, &tests);
    const size_t nr = tests.size();
    // weights[region][design]
    std::vector<std::vector<std::pair<int, int>>> weights(nr);
    auto add = [&](size_t r, int design, int w) {
        for (auto& p : weights[r])
            if (p.first == design) {
                p.second += w;
                return;
            }
        weights[r].push_back({design, w});
    };
    for (int d = 1; d < 30000; d++) {
        char prefix[FOLD_PREFIX_LEN];
        foldangle_prefix(d, prefix);
        // Design 1 always takes part (with no fold entries when its count is
        // missing); the designs from 2 on end at the first without a count.
        float nf = 0;
        if (!var_get_real(flat, (std::string(prefix) + "NFOLDS").c_str(), &nf)) {
            msgcode_clear();
            if (d > 1)
                break;
            nf = 0;
        }
        float nl = 0;
        if (!var_get_real(flat, (std::string(prefix) + "NLONG").c_str(), &nl))
            nl = 0;
        msgcode_clear();
        for (int pass = 0; pass < 2; pass++) {
            const int n = static_cast<int>(std::fmin(std::fmax(pass == 0 ? nf : nl, 0.0f), 30000.0f));
            for (int i = 1; i <= n; i++) {
                const std::string name = std::string(prefix) + (pass == 0 ? "I" : "LI") + std::to_string(i) + "$";
                char text[4097] = {};
                if (!var_get_string(flat, name.c_str(), text)) {
                    msgcode_clear();
                    continue;
                }
                if (std::strlen(text) <= 1)
                    continue;
                zitem* it = fold_label_parse(flat, text);
                if (!it || (it->kind != TLINE && it->kind != TBEZIER))
                    continue;
                zcoord_tag m;
                item_mid_point(it, &m);
                xform_apply_point(m.x, m.y, &transform, &m);
                for (size_t r = 0; r < nr; r++) {
                    if (!point_in_box(m, tests[r].box, LABEL_NEAR))
                        continue;
                    float best = 1e30f;
                    for (const zitem* o = tests[r].loop->items; o; o = o->link) {
                        zcoord_tag foot;
                        float along = 0, dist = 0;
                        item_nearest_point(&m, o, &foot, &along, &dist);
                        best = std::min(best, dist);
                    }
                    zitem* dot = item_new_line_typed(&m, &m, 1, 0);
                    const int16_t c = item_outline_class(tests[r].regions, dot);
                    item_free(&dot);
                    if (best <= LABEL_NEAR || c == OUTLINE_CLASS_INSIDE || c == OUTLINE_CLASS_ON)
                        add(r, d, pass == 0 ? WEIGHT_ENTRY : WEIGHT_LONG);
                }
            }
        }
    }
    outline_tests_free(&tests);
    for (;;) {
        int best = 0, best_design = 0;
        size_t best_region = 0;
        for (size_t r = 0; r < nr; r++)
            for (const auto& p : weights[r])
                if (p.second > best) {
                    best = p.second;
                    best_design = p.first;
                    best_region = r;
                }
        if (best < 1)
            break;
        size_t k = 0;
        for (zfoldregion* g = regions; g; g = g->next, k++)
            if (k == best_region)
                g->design_no = static_cast<int16_t>(best_design);
        for (auto& w : weights)
            for (auto& p : w)
                if (p.first == best_design)
                    p.second = 0;
    }
}
