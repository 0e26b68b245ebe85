// Contour and item-list utilities of the fold model. Contours own their
// chains; a routine that makes loops or contours from them moves or copies
// the chains as its comment says.

#include "kernel/foldgeom/contour_utils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/core/current_context.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/face_outline_prep.h"
#include "kernel/foldgeom/chain_editing.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/foldgeom/roll_start.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/prepare_sections.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/model/document.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/model/itemref.h"
#include "kernel/geom/segment.h"
#include "kernel/ruletypes/colour_table.h"

namespace {

// The comparison in chain_near_item_ends is inclusive, so a chain exactly this far from an end
// still counts as near.
constexpr float ENDS_NEAR = 0.1f;
constexpr double QUAD_FLAT = 0.001;

constexpr uint32_t LABEL_COLOUR_DEFAULT = 0x00FF00;   // green
constexpr uint32_t GROUP_COLOUR_DEFAULT = 0xFF0000;
constexpr int16_t GROUP_COLOUR_RULE = 20;             // the rule type whose colour groups take
constexpr int16_t GROUP_CLASS = 1000;
constexpr float LABEL_SCALE = 0.712f;

// Scales the linear part of a placement to s, keeping its rotation.
void placement_scale_set(ztransform_tag* t, float s)
{
    // The determinant is the square of a uniform scale. Its absolute value is used so that a
    // mirrored placement stays mirrored.
    const double det = std::fabs(static_cast<double>(t->a) * t->d - static_cast<double>(t->b) * t->c);
    // A zero determinant has no rotation to keep and would divide by zero below, so the placement
    // becomes a plain unrotated scale. The negated test sends NaN the same way.
    if (!(det > 0)) {
        t->a = t->d = s;
        t->b = t->c = 0;
        return;
    }
    // With a = d = 2 and b = c = 0 the determinant is 4, so s = 0.712 gives f = 0.356 and a = d =
    // 0.712. The result is s whatever the scale was before, so repeated calls do not shrink
    // further.
    const double f = s / std::sqrt(det);
    t->a = static_cast<float>(t->a * f);
    t->b = static_cast<float>(t->b * f);
    t->c = static_cast<float>(t->c * f);
    t->d = static_cast<float>(t->d * f);
}

}  // namespace

zloop* contours_to_loops(zcontour** list)
{
    zloop* loops = nullptr;
    for (zcontour* c = *list; c;) {
        // Read before the contour is released, since c is gone by the time the loop advances.
        zcontour* next = c->next;
        zloop* l = nullptr;
        loop_new(&l);
        l->items = c->items;
        // The loop owns the chain from here on; left on the contour, it would be released together
        // with the record.
        c->items = nullptr;
        if (path_signed_area(l->items) > 0)
            chain_reverse(&l->items);
        l->kind = LOOP_CW;
        looplist_append(l, &loops);
        // Detached first, so that the release concerns this record alone and not the contours
        // still to be converted.
        c->next = nullptr;
        contour_release(&c);
        c = next;
    }
    *list = nullptr;
    return loops;
}

uint8_t chain_near_item_ends(const zitem* item, const zcontour* chains)
{
    const zcoord_tag s = item_start_point_val(item), e = item_end_point_val(item);
    for (const zcontour* c = chains; c; c = c->next)
        if (itemlist_min_dist(&s, c->items) <= ENDS_NEAR || itemlist_min_dist(&e, c->items) <= ENDS_NEAR)
            return 1;
    // An empty chain list ends here too and gives 0.
    return 0;
}

void fold_unlink(zfold* fold, zfold** chain)
{
    // The walk holds the address of the link rather than the fold before it, so removing the head
    // updates *chain without a special case.
    for (zfold** link = chain; *link; link = &(*link)->next)
        if (*link == fold) {
            *link = fold->next;
            break;
        }
    // This runs even when the fold was not found, so a fold passed with the wrong chain would lose
    // its successors in the chain it really sits in.
    fold->next = nullptr;
}

void band_quad_contour(const zcoord_tag* a1, const zcoord_tag* a2, const zcoord_tag* b1, const zcoord_tag* b2,
                       int kind, zcontour** list)
{
    zitem* first = item_new_line_typed(a1, a2, 0, 0);
    zitem* second = item_new_line_typed(b1, b2, 0, 0);
    // The midpoint is computed in full before the split, because s refers to the segment inside
    // the item that the split changes.
    auto split_mid = [](zitem* it) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        const zcoord_tag m{(s.start.x + s.end.x) / 2, (s.start.y + s.end.y) / 2};
        item_split_at(it, &m);
    };
    // Kind 2 passes both tests and splits both lines; a kind outside 1 to 3 splits neither.
    if (kind == 1 || kind == 2)
        split_mid(second);
    if (kind == 2 || kind == 3)
        split_mid(first);
    // The pieces are joined in travel order, A1-A2, A2-B1, B1-B2, B2-A1, so the outline closes on
    // itself. A split line contributes its two halves in place.
    zitem* outline = first;
    itemlist_append(&outline, item_new_line_typed(a2, b1, 0, 0));
    itemlist_concat(second, &outline);
    itemlist_append(&outline, item_new_line_typed(b2, a1, 0, 0));
    // Coinciding corners, such as A2 on B1, leave connecting lines of no length. They go before
    // the area test, and because the list may end up empty, that test checks for null first.
    itemlist_drop_tiny(&outline);
    // The area is signed and the limit is not negative, so the order of the corners matters:
    // (0,0), (10,0), (10,1), (0,1) has area 10 against a limit of 0.022 and is kept, while the
    // same corners in reverse give -10 and are freed.
    if (!outline || path_signed_area(outline) < QUAD_FLAT * itemlist_length(outline)) {
        itemlist_free(&outline);
        return;
    }
    zcontour* c = contour_new();
    c->items = outline;
    contour_box_update(c);
    contourlist_append(c, list);
}

int32_t fold_item_retype(zdoc_tag* doc, zdoc_tag* colours, zitem* item, const zretypescan* scan,
                         int32_t* recorded_level, int32_t* reported_type)
{
    if (item->type == 24 || item->type == 25) {
        item->type = RETYPE_NO_FOLD;
        return RETYPE_NO_FOLD;
    }
    // Tested before the level, so an arrow section is recognised at any depth and replaces the
    // level recorded earlier. One met at level 2 records 3, and then only items at level 3 get
    // past the level test below.
    if (item->type == 908 || item->type == 909) {
        item->type = 0;
        *recorded_level = scan->level + 1;
        return RETYPE_ARROWS;
    }
    if (scan->level != *recorded_level)
        return RETYPE_ELSEWHERE;
    // The name is tested before the class, so a section named with "L" is recoloured even when its
    // class is below 1000.
    if (item->kind == TSECTION && item_as_section(item)->name[0] == 'L') {
        const uint32_t colour = colours && scan->first_item ? rule_type_colour(colours, scan->first_item->type)
                                                             : LABEL_COLOUR_DEFAULT;
        item->type = static_cast<int16_t>(print_colour_index(doc, colour));
        zsectitem* s = item_as_section(item);
        if (s->include)
            placement_scale_set(&s->placement, LABEL_SCALE);
        return RETYPE_LABEL;
    }
    // Classes above 1000 pass both this test and the next, and count as colours already chosen.
    // Only this last path writes *reported_type; every earlier return leaves the caller's value
    // alone.
    if (item->type < GROUP_CLASS)
        return RETYPE_KEPT;
    if (item->type == GROUP_CLASS)
        item->type = static_cast<int16_t>(
            print_colour_index(doc, colours ? rule_type_colour(colours, GROUP_COLOUR_RULE) : GROUP_COLOUR_DEFAULT));
    *reported_type = item->type;
    return item->type;
}

namespace {

constexpr int16_t CODE_PLAIN_LINE = 14;

}  // namespace

void chain_band_outline(float width, zitem** chain)
{
    if (!*chain)
        return;
    itemlist_beziers_to_arcs(current_doc_get(), chain);
    itemlist_fill_type(*chain, CODE_PLAIN_LINE);
    // Both offsets are taken from the same source chain, so it can be freed only after the second
    // one is made.
    zitem* first = chain_offset(-0.5f * width, 0, false, *chain);
    zitem* second = chain_offset(0.5f * width, 0, false, *chain);
    itemlist_free(chain);
    // The source is already freed here, so a single missing side costs the caller the chain; the
    // side that did succeed is freed as well.
    if (!first || !second) {
        itemlist_free(&first);
        itemlist_free(&second);
        return;
    }
    // With one side reversed, the outline goes out along the second offset and comes back along
    // the first. The end points must be read after this, since reversing exchanges them.
    chain_reverse(&first);
    zcoord_tag s1{}, e1{}, s2{}, e2{};
    chain_end_points(first, &s1, &e1);
    chain_end_points(second, &s2, &e2);
    zitem* out = second;
    // For a chain from (0,0) to (10,0), this line crosses the band at x = 10, and the closing one
    // below crosses it at x = 0.
    itemlist_append(&out, item_new_line_typed(&e2, &s1, CODE_PLAIN_LINE, 0));
    itemlist_concat(first, &out);
    itemlist_append(&out, item_new_line_typed(&e1, &s2, CODE_PLAIN_LINE, 0));
    *chain = out;
}

bool faces_outweigh_neighbours(const zfolddesign* design, zface* const* faces, int32_t count)
{
    auto listed = [&](const zface* f) {
        for (int32_t i = 0; i < count; i++)
            if (faces[i] == f)
                return true;
        return false;
    };
    // The listed areas are summed with their signs, so a face of negative area lowers the total,
    // whereas neighbours count by absolute value. Null entries add nothing here but still count in
    // count.
    double own = 0;
    for (int32_t i = 0; i < count; i++)
        if (faces[i])
            own += path_signed_area(faces[i]->outline);
    double others = 0;
    int32_t k = 0;
    for (const zface* f = design ? design->faces : nullptr; f; f = f->next) {
        if (listed(f))
            continue;
        // The fold loop stops at the first match, so a neighbour joined by several folds is
        // counted once.
        bool joined = false;
        for (const zfold* fold = design->folds; fold && !joined; fold = fold->next)
            joined = (fold->face1 == f && listed(fold->face2)) || (fold->face2 == f && listed(fold->face1));
        if (joined) {
            others += std::fabs(path_signed_area(f->outline));
            k++;
        }
    }
    // With own = 100, others = 40 and five faces, two neighbours pass (50 > 40, 2 >= 2) and three
    // fail. For a single listed face count / 2 is 0, so any neighbour at all makes the result
    // false.
    return own / 2 > others && count / 2 >= k;
}

namespace {

// Two consecutive outline items farther apart than this leave a face with
// no further items.
constexpr float EXTRA_BREAK = 0.01f;

bool outline_has_break(const zitem* outline)
{
    // Only linked pairs are compared, so a gap between the last item and the first is not noticed.
    // An empty or one-item outline has no break.
    for (const zitem* it = outline; it && it->link; it = it->link) {
        const zcoord_tag e = item_end_point_val(it), s = item_start_point_val(it->link);
        if (std::hypot(static_cast<double>(e.x) - s.x, static_cast<double>(e.y) - s.y) > EXTRA_BREAK)
            return true;
    }
    return false;
}

}  // namespace

void face_extra_items_init(zdoc_tag* doc)
{
    zfoldmodel* model = doc ? doc->fold : nullptr;
    if (!model)
        return;
    for (zfolddesign* d = model->designs; d; d = d->next) {
        // A design that names another as its source is skipped; one that names itself counts as a
        // source.
        if (d->source_design && d->source_design != d)
            continue;
        for (zface* f = d->faces; f; f = f->next)
            face_outline_and_holes_build(doc, d, f, 1);
        // This follows the build because it relies on the outlines and further items as the build
        // leaves them. The copy keeps outline2 from sharing items with outline.
        for (zface* f = d->faces; f; f = f->next)
            if (!f->outline2 && f->outline && !outline_has_break(f->outline))
                f->outline2 = itemlist_copy(f->outline);
    }
}

namespace {

float dist(const zcoord_tag& a, const zcoord_tag& b) { return point_dist(a.x, a.y, b.x, b.y); }

// Fold lines no longer than this are taken as they are.
constexpr float FOLD_LINE_MIN = 0.015f;
// Reach of a fold line's end over the lines that end on it.
constexpr float FOLD_END_REACH = 0.015f;
// Lines the fold ends trim: longer than this, straight or of a larger radius.
constexpr float TRIM_LENGTH_MIN = 1.0f;
constexpr float TRIM_RADIUS_MIN = 4.0f;

// The line and arc items of the section whose start or end lies within the
// reach of the point, in scan order (the tree's own items).
std::vector<zitem*> items_ending_near(zdoc_tag* doc, zitemtree* tree, const zcoord_tag& at)
{
    std::vector<zitem*> found;
    // A line of no length serves as the probe, so the scan's reach is measured around the point
    // itself.
    zitem* probe = item_new_line_typed(&at, &at, 1, 0);
    zscandata* scan = nullptr;
    scan_start_section(doc, tree, probe, FOLD_END_REACH, xform_identity, &scan);
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (it->kind == TSECTION || it->kind == TNULL) {
            item_free(&it);
            continue;
        }
        // The pointers still belong to the tree: the caller may edit the items but must not free
        // them or use them after the tree's nodes are gone. Collecting them first lets the scan
        // end before any item is changed.
        if (it->kind == TLINE)
            found.push_back(it);
    }
    if (scan)
        scan_end(&scan);
    item_free(&probe);
    return found;
}

}  // namespace

zitemtree* fold_lines_section(zdoc_tag* doc, zitemtree* section)
{
    if (!section)
        return nullptr;
    zseldata filter;
    filter_init(&filter);
    fold_line_filter_init(0, &filter);
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, &filter, 1, xform_identity, 1, &scan);
    zitem* folds = nullptr;
    zitem* items = nullptr;
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (it->kind != TLINE && it->kind != TBEZIER) {
            item_free(&it);
            continue;
        }
        if (it->kind == TLINE && item_is_fold_line(it) && item_length(it) > FOLD_LINE_MIN) {
            // The copy is taken before the gaps are cut, so trimming below works from the ends of
            // the whole fold line and not from those of its pieces.
            itemlist_append(&folds, item_copy(it));
            // A perforated fold line leaves gaps at its bridges.
            rule_gaps_cut(nullptr, it);
            // Cutting gaps can turn one item into several linked ones, hence a concatenation here
            // where the other branch appends a single item.
            itemlist_concat(it, &items);
        } else {
            itemlist_append(&items, it);
        }
        // A list owns the item now, so the scan must not be handed it again through this variable.
        it = nullptr;
    }
    if (scan)
        scan_end(&scan);
    filter_reset(&filter);
    itemlist_beziers_to_arcs(doc, &items);
    circles_halve(items);
    zitemtree* tree = nullptr;
    section_build(doc, items, 0, &tree);
    bool trimmed = false;
    for (const zitem* f = folds; f && tree; f = f->link)
        for (int end = 0; end < 2; end++) {
            // Each fold is visited twice, for its start and then its end.
            const zcoord_tag at = end ? item_end_point_val(f) : item_start_point_val(f);
            for (zitem* line : items_ending_near(doc, tree, at)) {
                zgeomline_tag& g = item_as_line(line)->seg;
                // A negative radius marks a straight line. Fold lines themselves are not moved, so
                // the ends being trimmed to stay fixed.
                if (item_is_fold_line(line) || !(g.length > TRIM_LENGTH_MIN) ||
                    !(g.radius < 0 || g.radius > TRIM_RADIUS_MIN))
                    continue;
                // Read afresh for every line, because an earlier fold end may already have moved
                // this one.
                const zcoord_tag s = item_start_point_val(line), e = item_end_point_val(line);
                // The end near the fold's end moves onto it.
                if (dist(s, at) <= FOLD_END_REACH) {
                    // The selector is 2 for the start and 1 for the end. When both ends are in
                    // reach, only the start moves.
                    seg_move_end(2, &at, &g);
                    trimmed = true;
                } else if (dist(e, at) <= FOLD_END_REACH) {
                    seg_move_end(1, &at, &g);
                    trimmed = true;
                }
            }
        }
    itemlist_free(&folds);
    // The tree was built from the positions before trimming, so its items are taken out, its nodes
    // freed and a new tree built. When nothing was trimmed, the first tree is returned and no tiny
    // items are dropped.
    if (trimmed) {
        zitem* list = nullptr;
        section_item_list(tree, &list);
        itemtree_free_nodes(&tree);
        itemlist_drop_tiny(&list);
        section_build(doc, list, 0, &tree);
    }
    return tree;
}

namespace {

// A chain end over a contour's end.
constexpr float SPLIT_REACH = 0.01f;
// The small margin serves passes 0 to 8 and the large one passes 9 to 28, so later passes cannot
// go on cutting ever shorter pieces.
constexpr float SPLIT_MARGIN_FIRST = 0.02f;
constexpr float SPLIT_MARGIN_LATER = 0.5f;
constexpr int SPLIT_PASSES = 29;
constexpr int SPLIT_PASSES_FINE = 9;

// Splits the chain where it passes within reach of the point more than the
// margin from both its ends; the part after goes into a new contour after it.
bool chain_split_near(zcontour* c, const zcoord_tag& p, float margin)
{
    zcoord_tag foot{};
    float along = 0;
    // Yields both the nearest point on the chain and its distance along it; the split is made at
    // that point, not at p.
    if (!chain_nearest_point(c->items, &p, &foot, &along) || dist(foot, p) > SPLIT_REACH)
        return false;
    const float total = itemlist_length(c->items);
    // On a chain of length 10 with margin 0.02, a foot at 4 gives parts of 4 and 6, while one at
    // 0.01 is refused. This also keeps a point from splitting again at the end it has just made.
    if (!(along > margin && along < total - margin))
        return false;
    zitem* rest = chain_split_at_point(&foot, &c->items);
    if (!rest)
        return false;
    // The whole chain came back as the rest. It is put back and reported as no split, so the
    // caller's passes can come to an end.
    if (!c->items) {
        c->items = rest;
        return false;
    }
    zcontour* n = contour_new();
    n->items = rest;
    contour_box_update(n);
    contour_box_update(c);
    // Placed directly after c, the new piece is reached by the caller's walk within the same pass.
    n->next = c->next;
    c->next = n;
    return true;
}

}  // namespace

zcontour* fold_chains_split_at_ends(zdoc_tag* doc, zitem* items, float angle, float tolerance,
                                    zcontour** contours)
{
    zitem* copies = nullptr;
    for (zitem* it = items; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        // This changes the caller's own item, before the rule test, so lines that are not copied
        // are straightened too.
        arc_straighten_small(it);
        const zruletype* rt = rule_type_find(doc, it->type);
        if (!rt || rt->kind != RTK_NOTCH || it->pointage == 2)
            continue;
        zitem* c = item_copy(it);
        c->type = rt->p2.half[1] != 0 ? 8 : 2;
        itemlist_append(&copies, c);
    }
    zcontour* chains = copies ? chain_follow(doc, copies, CHAIN_SAME_ATTRS_BEND, angle, tolerance) : nullptr;
    // Passes repeat until one makes no split, since every split creates pieces that have to be
    // tested against all contour ends again.
    bool split = true;
    for (int pass = 0; pass < SPLIT_PASSES && split; pass++) {
        split = false;
        const float margin = pass < SPLIT_PASSES_FINE ? SPLIT_MARGIN_FIRST : SPLIT_MARGIN_LATER;
        for (zcontour* ch = chains; ch; ch = ch->next)
            for (const zcontour* c = *contours; c; c = c->next) {
                if (!c->items)
                    continue;
                zcoord_tag s{}, e{};
                chain_end_points(c->items, &s, &e);
                // The compound assignment does not short-circuit, so both ends are always tried.
                // After a split at s, ch holds only the front part; an end e lying on the rest is
                // found when the walk reaches the new contour.
                split |= chain_split_near(ch, s, margin);
                split |= chain_split_near(ch, e, margin);
            }
    }
    // Joined only after the splitting, so the chains are tested against the caller's contours and
    // not against one another.
    contourlist_append(chains, contours);
    return *contours;
}

namespace {

constexpr int CROSSINGS_MAX = 10;
constexpr float CROSSING_TOL = 0.01f;

}  // namespace

uint8_t contour_crossings_inside(const zitem* chain, zitemtree* section, bool use_gap, const zitem* other,
                                 zitemtree* other_section)
{
    std::array<zcoord_tag, CROSSINGS_MAX> points{};
    std::array<float, CROSSINGS_MAX> along{};
    int n = 0;
    itemtree_crossing_points(CROSSINGS_MAX, CROSSING_TOL, section, other_section, &n, points.data());
    // Keeps the index within both arrays should the reported count exceed their size.
    n = std::min(n, CROSSINGS_MAX);
    if (n == 0)
        return 1;
    // Merging duplicates can lower n, so the test for a single crossing has to come after this.
    points_dedupe_sort_along(chain, points.data(), &n, along.data());
    if (n < 2)
        return 0;
    int from = 0, to = n - 1;
    if (use_gap) {
        // The part to test runs from the crossing after the largest gap
        // round to the one before it.
        const float total = itemlist_length(chain);
        // Starting below zero makes the first gap count even if it is 0, so from and to are set in
        // every case.
        float widest = -1;
        for (int i = 0; i < n; i++) {
            // The last gap wraps past the chain's start. With a total of 100 and crossings at 10,
            // 20 and 80 the gaps are 10, 60 and 30; the widest follows 20, so the part runs from
            // 80 round through the start to 20.
            const float gap = i + 1 < n ? along[i + 1] - along[i] : total - along[i] + along[0];
            if (gap > widest) {
                widest = gap;
                from = (i + 1) % n;
                to = i;
            }
        }
    }
    zitem* part = contour_cut_between(other, &points[from], &points[to]);
    uint8_t outside = 0;
    // Only item starts are tested, so an item that bulges out between its ends goes unnoticed. An
    // empty part gives 0.
    for (const zitem* it = part; it && !outside; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        if (use_gap)
            outside = itemtree_locate_point_tol(&s, section, CROSSING_TOL) == 2;
        else
            outside = itemlist_min_dist(&s, chain) > CROSSING_TOL;
    }
    itemlist_free(&part);
    return outside;
}

void face_strip_turn(const zface* face, zroll* strip, zrollentry* entries, int32_t n)
{
    if (!face || !strip || !strip->design)
        return;
    // Counts the folds that have the face as face1 and remembers the last in list order, whose
    // direction decides below.
    int first_of = 0;
    const zfold* last = nullptr;
    for (const zfold* f = strip->design->folds; f; f = f->next)
        if (f->face1 == face) {
            first_of++;
            last = f;
        }
    bool turn = false;
    // A fold direction of (1,0) with a roll direction of (0,1) gives a cross product of 1, so the
    // roll turns; with (0,-1) it gives -1 and the roll stays.
    if (first_of > 1)
        turn = last->dir.x * strip->direction.y - last->dir.y * strip->direction.x > 0;
    else
        turn = n > 0 && entries[0].face == face;
    if (!turn)
        return;
    // Each entry's fold leads to the entry after it, so reversing alone would leave folds on the
    // wrong side. A(f1), B(f2), C(none) reverses to C(none), B(f2), A(f1), and the shift makes it
    // C(f2), B(f1), A(none).
    std::reverse(entries, entries + n);
    for (int32_t i = 0; i + 1 < n; i++)
        entries[i].fold = entries[i + 1].fold;
    if (n > 0)
        entries[n - 1].fold = nullptr;
    // The direction and the two points must change together with the entries, or the roll would no
    // longer run from its start to its target.
    strip->direction = {-strip->direction.x, -strip->direction.y};
    std::swap(strip->start, strip->target);
}
