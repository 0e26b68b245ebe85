// Fold-line preparation of one flat design: the collected lines cleaned and
// split at their corners, the user rule types of the design replaced by the
// lines they stand for, bridges and connectors added, and the cut lines that
// run along a crease made stretches of that crease.

#include "kernel/foldgeom/foldlines_prepare.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/contour/doubles.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/foldgeom/chain_editing.h"
#include "kernel/foldgeom/crease_chains.h"
#include "kernel/foldgeom/face_items.h"
#include "kernel/foldgeom/fold_line_collect.h"
#include "kernel/foldgeom/outline_repair.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/special_expand.h"

namespace {

constexpr float LINE_TOL = 0.005f;
constexpr float LINE_CORNER = 1.1362092f;     // radians: sharper corners split the lines
constexpr float CREASE_CORNER = 0.1745329f;   // ten degrees: sharper corners split crease chains
constexpr float ALONG_CHAIN = 0.1f;           // a cut end or a cut item this near a crease lies on it
constexpr int16_t CONSTRUCTION = 13;
constexpr int16_t CONNECTOR = 205;
constexpr int16_t CUT = 1;

float dist(zcoord_tag a, zcoord_tag b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The lines that creases and folds are made of, construction lines with them.
bool crease_like(int16_t t)
{
    return t == CONSTRUCTION || (ruletype_is_fold(t) && !(t >= 4 && t <= 6) && t != 9 && t != 206);
}

bool user_type(int16_t t) { return t >= RULETYPE_USER_FIRST && t <= RULETYPE_USER_LAST; }

// Moves the items the test picks out of *list into the result, in order.
template <class Pick>
zitem* items_take(zitem** list, Pick pick)
{
    zitem* taken = nullptr;
    for (zitem* it = *list; it;) {
        zitem* next = it->link;
        if (pick(it)) {
            itemlist_unlink(it, list);
            it->link = nullptr;
            itemlist_append(&taken, it);
        }
        it = next;
    }
    return taken;
}

void contours_type_from_items(zcontour* list)
{
    for (zcontour* c = list; c; c = c->next) {
        if (c->items)
            c->type = c->items->type;
        contour_box_update(c);
    }
}

// The collected lines without doubles, split at their sharp corners, long
// perforation runs retyped, joined again.
zitem* lines_clean(zdoc_tag* doc, zitem* list)
{
    if (!list)
        return nullptr;
    zitemtree* tree = nullptr;
    section_build(nullptr, list, 0, &tree);
    msgcode_clear();
    if (!tree)
        return nullptr;
    itemtree_remove_doubles(tree, tree, LINE_TOL);
    zitem* kept = nullptr;
    section_item_list(tree, &kept);
    itemtree_free_nodes(&tree);
    zcontour* chains = chains_split_at_corners(kept, LINE_CORNER);
    items_retype_long_perforations(doc, chains);
    return contourlist_join_chains(&chains);
}

// What the scan of the design gives: its cut lines, the copies of its user
// rules with their base types, and the pieces the user rules expand to.
struct zscanned {
    zitem* cuts = nullptr;
    zitem* copies = nullptr;
    zitem* expanded = nullptr;
};

void pending_flush(zdoc_tag* doc, zitem** pending, zscanned* out)
{
    if (!*pending)
        return;
    zitem* pieces = special_rules_expand_doc(doc, *pending);
    *pending = nullptr;
    msgcode_clear();
    itemlist_concat(pieces, &out->expanded);
}

void design_scan(zdoc_tag* doc, const zseldata* filter, zitemtree* section, zscanned* out)
{
    if (!doc || !section)
        return;
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, LINE_TOL, filter, 1, xform_identity, 1, &scan);
    zitem* pending = nullptr;
    int tear_run = -1;   // whether the pending user rules are of a tear class
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        it->link = nullptr;
        if (!user_type(it->type) || it->kind != TLINE) {
            if (it->kind == TLINE && it->type == CUT)
                itemlist_append(&out->cuts, it);
            else
                item_free(&it);
            continue;
        }
        const zruletype* rt = rule_type_find(doc, it->type);
        msgcode_clear();
        if (!rt) {
            item_free(&it);
            continue;
        }
        const int cls = rt->kind;
        const int16_t base = rt->gentp;
        const bool as_crease = cls == RTK_COMPOSITE || cls == RTK_ZIPPER || base == 251 || base == 252;
        if (as_crease || base != RULETYPE_GEN_NONE) {
            zitem* copy = item_copy(it);
            copy->type = as_crease ? 3 : base;
            if (copy->pointage < 3 || copy->pointage == 5)
                copy->pointage = 2;
            itemlist_clear_bridges(copy);
            itemlist_append(&out->copies, copy);
        }
        // A plain user rule of a fold or crease base is its copy alone; the
        // test is the fold-line set, not the crease split below (which takes
        // construction lines and leaves tear and gap lines out).
        if (cls == RTK_USER && base != RULETYPE_GEN_NONE && ruletype_is_fold(base)) {
            item_free(&it);
            continue;
        }
        const int tear = cls >= RTK_WAVE && cls <= RTK_EPERF ? 1 : 0;
        if (tear != tear_run)
            pending_flush(doc, &pending, out);
        tear_run = tear;
        itemlist_append(&pending, it);
    }
    pending_flush(doc, &pending, out);
    msgcode_clear();
}

// ---- Cut contours along crease chains

// The distance from p to the chain and the position of its foot along it.
float chain_dist(const zitem* chain, zcoord_tag p, float* along)
{
    zcoord_tag foot{};
    float a = 0;
    if (!chain_nearest_point(chain, &p, &foot, &a))
        return 1e10f;
    if (along)
        *along = a;
    return dist(p, foot);
}

// Cut item ends within 0.1 of the chain are moved onto it.
void cut_ends_trim(const zitem* chain, zcontour* cut)
{
    for (zitem* it = cut->items; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zgeomline_tag& s = item_as_line(it)->seg;
        for (int mode : {2, 1}) {
            const zcoord_tag p = mode == 2 ? s.start : s.end;
            zcoord_tag foot{};
            float a = 0;
            if (!chain_nearest_point(chain, &p, &foot, &a))
                continue;
            const float d = dist(p, foot);
            if (d > 0 && d <= ALONG_CHAIN)
                seg_move_end(mode, &foot, &s);
        }
    }
    contour_box_update(cut);
}

// A stretch of a crease chain that a cut contour runs along.
struct zspan {
    float from;
    float to;
    bool against;
    bool plain_cut;   // the cut contour's first item is a cut line
};

// Whether every item of the cut lies along the chain at its start, middle
// and end; the span of the cut along the chain when it does.
bool cut_runs_along(const zitem* chain, const zcontour* cut, zspan* span)
{
    if (!cut->items)
        return false;
    for (const zitem* it = cut->items; it; it = it->link) {
        zcoord_tag s{}, e{}, m{};
        item_end_points(it, &s, &e);
        item_mid_point(it, &m);
        if (chain_dist(chain, s, nullptr) > ALONG_CHAIN || chain_dist(chain, m, nullptr) > ALONG_CHAIN ||
            chain_dist(chain, e, nullptr) > ALONG_CHAIN)
            return false;
    }
    const zitem* last = cut->items;
    while (last->link)
        last = last->link;
    float a = 0, b = 0;
    chain_dist(chain, item_start_point_val(cut->items), &a);
    chain_dist(chain, item_end_point_val(last), &b);
    span->against = b < a;
    span->from = std::min(a, b);
    span->to = std::max(a, b);
    span->plain_cut = cut->items->type == CUT;
    return span->to - span->from > LINE_TOL;
}

// Splits the chain's item at distance d along it, unless d falls within
// 0.005 of an item's end.
void chain_split_at_distance(zitem* chain, float d)
{
    float acc = 0;
    for (zitem* it = chain; it; it = it->link) {
        const float len = item_length(it);
        if (d > acc + LINE_TOL && d < acc + len - LINE_TOL) {
            zcoord_tag p{};
            chain_point_at(chain, d, &p);
            item_split_at(it, &p);
            return;
        }
        acc += len;
    }
}

// Cuts the chain at the spans: the pieces inside a span become contours of
// *stretches (in span order), the pieces between them stay crease contours
// appended to *rest. The chain's record is consumed.
void chain_cut_at_spans(zcontour* chain, std::vector<zspan>& spans, bool several, zcontour** stretches,
                        zcontour** rest)
{
    std::stable_sort(spans.begin(), spans.end(), [](const zspan& x, const zspan& y) {
        return x.from + x.to < y.from + y.to;
    });
    for (const zspan& s : spans) {
        chain_split_at_distance(chain->items, s.from);
        chain_split_at_distance(chain->items, s.to);
    }
    std::vector<zcontour*> inside(spans.size(), nullptr);
    zcontour* outside = nullptr;
    float acc = 0;
    zitem* it = chain->items;
    chain->items = nullptr;
    while (it) {
        zitem* next = it->link;
        it->link = nullptr;
        const float len = item_length(it);
        const float mid = acc + 0.5f * len;
        acc += len;
        size_t k = spans.size();
        for (size_t i = 0; i < spans.size(); i++)
            if (mid >= spans[i].from - LINE_TOL && mid <= spans[i].to + LINE_TOL) {
                k = i;
                break;
            }
        if (k < spans.size()) {
            if (!inside[k]) {
                inside[k] = contour_new();
                inside[k]->kind = chain->kind;
            }
            if (several)
                it->pointage = 0;
            itemlist_append(&inside[k]->items, it);
            outside = nullptr;
        } else {
            if (!outside) {
                outside = contour_new();
                outside->kind = chain->kind;
                contourlist_append(outside, rest);
            }
            itemlist_append(&outside->items, it);
        }
        it = next;
    }
    for (size_t i = 0; i < spans.size(); i++) {
        if (!inside[i])
            continue;
        if (spans[i].against)
            chain_reverse(&inside[i]->items);
        contourlist_append(inside[i], stretches);
    }
    contour_release(&chain);
}

// The cut contours along every crease chain: their ends trimmed onto it and
// the chain's stretches under the ones that run along it taken out.
zcontour* cuts_along_creases(zcontour** creases, zcontour* cuts)
{
    zcontour* stretches = nullptr;
    zcontour* kept = nullptr;
    while (*creases) {
        zcontour* c = *creases;
        contourlist_unlink(c, creases);
        if (!c->items) {
            contour_release(&c);
            continue;
        }
        contour_box_update(c);
        // Grown by the reach of the tests too: a cut 0.1 beside a straight
        // crease lies outside its box grown by 0.005 alone.
        zsize_tag box = c->box;
        extent_grow(&box, ALONG_CHAIN + LINE_TOL, &box);
        std::vector<zspan> spans;
        for (zcontour* k = cuts; k; k = k->next) {
            if (!k->items || !extent_overlap(&box, &k->box))
                continue;
            cut_ends_trim(c->items, k);
            zspan s{};
            if (cut_runs_along(c->items, k, &s))
                spans.push_back(s);
        }
        if (spans.size() == 1 && spans[0].plain_cut)
            spans.clear();
        if (spans.empty()) {
            contourlist_append(c, &kept);
            continue;
        }
        chain_cut_at_spans(c, spans, spans.size() > 1, &stretches, &kept);
    }
    *creases = kept;
    contours_type_from_items(stretches);
    contours_type_from_items(*creases);
    return stretches;
}

}  // namespace

zcontour* foldlines_prepare(zdoc_tag* doc, const zseldata* filter, zitemtree* section, const zitem* creases,
                            const zcontour* bridges, zitem** items)
{
    zitem* list = nullptr;
    if (items) {
        list = *items;
        *items = nullptr;
    }
    // The collected lines: beziers as arcs, connectors joined apart.
    if (list)
        itemlist_beziers_to_arcs(doc, &list);
    msgcode_clear();
    zitem* connectors = items_take(&list, [](const zitem* it) { return it->type == CONNECTOR; });
    if (connectors) {
        zcontour* runs = chain_follow(doc, connectors, CHAIN_SAME_ATTRS, 0.0f, LINE_TOL);
        connectors = nullptr;
        for (zcontour* r = runs; r; r = r->next)
            chain_join_tangent_ex(r->items, LINE_TOL, 0);
        connectors = contourlist_join_chains(&runs);
    }
    zitem* gaps = bridge_gap_items(bridges);
    zitem* lines = lines_clean(doc, list);

    zscanned scanned;
    design_scan(doc, filter, section, &scanned);
    arcs_merge_collinear(scanned.expanded);
    itemlist_concat(scanned.copies, &lines);
    doubles_remove_between(&gaps, &connectors);
    itemlist_concat(scanned.expanded, &lines);
    itemlist_concat(scanned.cuts, &lines);
    itemlist_concat(gaps, &lines);
    itemlist_concat(connectors, &lines);

    // Corners, tapes, label lines, creases and cuts apart.
    zcontour* split = chains_split_at_corners(lines, LINE_CORNER);
    lines = contourlist_join_chains(&split);
    zcontour* tapes = tear_tape_pairs(&lines);
    zitem* labels = items_take_by_pointage(6, &lines);
    zitem* crease_items = items_take(&lines, [](const zitem* it) { return crease_like(it->type); });
    zcontour* crease_chains = crease_items ? chains_split_at_corners(crease_items, CREASE_CORNER) : nullptr;
    contours_type_from_items(crease_chains);
    zcontour* cuts = lines ? chain_follow(doc, lines, CHAIN_SAME_ATTRS, 0.0f, LINE_TOL) : nullptr;
    contours_type_from_items(cuts);
    msgcode_clear();

    zcontour* result = cuts_along_creases(&crease_chains, cuts);
    // Construction lines take the cut contours of pointage 1 nearest them;
    // the creases are regrouped along the cut contours.
    zcontour* construction = contourlist_take_type(CONSTRUCTION, &crease_chains);
    if (construction) {
        zcontour* loose = contours_take_by_pointage(1, &cuts);
        chains_attach_nearest(construction, &loose);
        contours_type_from_items(construction);
    }
    contourlist_append(construction, &result);
    zitem* crease_list = contourlist_join_chains(&crease_chains);
    crease_chains = crease_list ? chain_regroup_on_contours(doc, crease_list, cuts) : nullptr;
    msgcode_clear();
    contours_type_from_items(crease_chains);
    contourlist_append(crease_chains, &result);
    contourlist_append(cuts, &result);
    contourlist_append(tapes, &result);
    if (labels) {
        zcontour* label_contours = chain_follow(doc, labels, CHAIN_SAME_ATTRS, 0.0f, LINE_TOL);
        contours_type_from_items(label_contours);
        contourlist_append(label_contours, &result);
    }
    msgcode_clear();
    contourlist_drop_empty(&result);
    result = chains_join_by_direction(creases, result);
    for (zcontour* c = result; c; c = c->next)
        contour_box_update(c);
    return result;
}
