// Stripping regions of a layout: the cut loops of each placed design, placed
// at its one-ups, and the union of overlapping one-up regions.

#include "kernel/tooling/strip_regions.h"

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/doubles.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop_build.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/tooling/tool_contours.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/section.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/tooling/waste_region.h"

namespace {

// Chain ends no further apart than this count as joined and get neither repair nor bridge.
constexpr float SAME = 0.005f;
// One tolerance for uniting regions: it widens the box test, builds the loops of a union and
// decides when a side lies on an outline rather than inside it.
constexpr float UNITE_GAP = 0.05f;
// A union counts as real when its area exceeds each of the two regions by this factor: beside a
// region of 10000 it must be larger than 10000.1.
constexpr double UNION_GROWTH = 1.00001;
// Counter-clockwise loops up to this area are dropped as regions, so a 5 x 5 square goes.
// Clockwise loops, the holes, are kept at any size.
constexpr double LOOP_AREA_MIN = 25.0;
constexpr float FOLLOW_GAP = 0.015f;
constexpr float LOOP_TOLERANCE = 0.25f;
constexpr float EXTENT_REACH = 1.0f;
constexpr float TANGENT_JOIN = 0.1f;
constexpr int LINES_MAX = 30000;
constexpr int LOOP_PASSES = 4;
// Stored in an item's subtype while gaps are being bridged, to tell bridge lines from real ones;
// chains_bridge_gaps sets it back to 0 before it returns.
constexpr uint8_t BRIDGE_MARK = 255;
constexpr float SAMPLE_LENGTH = 40.0f;
constexpr float NO_ARC_RADIUS = 100.0f;
constexpr int SPLIT_LIMIT = 10000;

// Items of the list cut at their mutual crossings (with overlap, also at the
// ends of stretches where two lie on one another), marks removed.
void itemlist_split_crossings(zitem** list, bool overlap = false)
{
    // One item alone has nothing to cross, so the tree is not built for it.
    if (!*list || !(*list)->link)
        return;
    zitemtree* tree = nullptr;
    chain_to_temp_tree(*list, &tree);
    if (overlap)
        itemtree_split_crossings_overlap(SPLIT_LIMIT, tree, tree);
    else
        itemtree_split_crossings(tree, tree);
    // The pieces are linked into the list behind the items they come from.
    itemtree_free_nodes(&tree);
    chain_unmark_types(*list);
}

// An empty chain leaves the box as extent_init set it, so callers may pass null.
void chain_box(const zitem* chain, zsize_tag* box)
{
    extent_init(box);
    if (chain)
        itemlist_extent(const_cast<zitem*>(chain), box);
}

void item_ends(const zitem* it, zcoord_tag* s, zcoord_tag* e)
{
    item_end_points(it, s, e);
}

const zitem* chain_tail(const zitem* chain)
{
    while (chain && chain->link)
        chain = chain->link;
    return chain;
}

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

zcoord_tag dir_of(float angle)
{
    return zcoord_tag{std::cos(angle), std::sin(angle)};
}

// A straight segment carries radius -1, which is how sample_measure tells it from an arc. The type
// and pointage come from attrs, or are 1 without it.
zitem* straight_line(const zitem* attrs, const zcoord_tag& a, const zcoord_tag& b)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = attrs ? attrs->type : 1;
    it->pointage = attrs ? attrs->pointage : 1;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = a;
    s.end = b;
    s.centre = a;
    s.radius = -1.0f;
    s.sweep = 0.0f;
    s.length = dist(a, b);
    return it;
}

// Repairs the joint where chain p ends and chain q starts: both are cut at
// their crossing within the gap, or a straight line closes the joint.
void joint_repair(float gap, zitem* p, zitem** q)
{
    // The joint lies between the last item of p and the first item of q. Both may belong to the
    // same chain, when a single chain closes on itself.
    zitem* last = const_cast<zitem*>(chain_tail(p));
    zitem* first = *q;
    zcoord_tag ps{}, pe{}, qs{}, qe{};
    item_ends(last, &ps, &pe);
    item_ends(first, &qs, &qe);
    if (dist(pe, qs) <= SAME)
        return;
    if (last->kind == TLINE && first->kind == TLINE) {
        int16_t count = 0;
        zcoord_tag x1{}, x2{};
        seg_intersect_tol(&item_as_line(last)->seg, &item_as_line(first)->seg, gap, &count, &x1, &x2);
        // The crossing must be near both ends. One further away would cut off more of the items
        // than the gap being repaired.
        if (count > 0 && dist(x1, pe) <= gap && dist(x1, qs) <= gap) {
            item_trim_at_point(1, &x1, last);
            item_trim_at_point(2, &x1, first);
            return;
        }
    }
    // The closing line goes behind the last item of p and takes its attributes, so the head
    // pointers of both chains stay valid.
    zitem* line = straight_line(last, pe, qs);
    line->link = last->link;
    last->link = line;
}

// In-order walk over the entries directly in a section (leaves and named
// sub-sections), up to the line limit.
void section_entries(zitemtree* node, bool top, std::vector<zitemtree*>* out)
{
    // The limit counts the entries gathered so far, so a section with more is read up to that
    // number and the rest is left out.
    if (!node || out->size() >= static_cast<size_t>(LINES_MAX))
        return;
    // The starting node is walked through even when it has a header, otherwise it would report
    // itself instead of its contents. Inner nodes without a header are mere tree structure and are
    // passed through too.
    if (!top && (node->kind == TREE_LEAF || node->header)) {
        out->push_back(node);
        return;
    }
    section_entries(node->left, false, out);
    section_entries(node->right, false, out);
}

// A negative determinant turns the running direction of a loop round: a = -1, d = 1, b = c = 0
// gives -1. The caller must then reverse the chain to keep the sign of its area.
bool placement_mirrors(const ztransform_tag& t)
{
    return t.a * t.d - t.b * t.c < 0.0f;
}

// Tells a gap enclosed by two regions from a face of their overlap. With squares 0..100 and
// 60..160 side by side at the same height, the overlap face has a side at x = 60 whose middle (60,
// 50) is inside the first square, so it is no pocket. Sides within UNITE_GAP of an outline do not
// count as inside.
bool loop_is_pocket(const zitem* loop, zitemtree* a, zitemtree* b)
{
    for (const zitem* it = loop; it; it = it->link) {
        zcoord_tag m{};
        item_mid_point(it, &m);
        if (itemtree_locate_point_tol(&m, a, UNITE_GAP) == LOCATE_INSIDE
            || itemtree_locate_point_tol(&m, b, UNITE_GAP) == LOCATE_INSIDE)
            return false;
    }
    return true;
}

// True when the chain of a lies inside b's (its first point off b's outline
// is inside).
bool region_inside(const zwasteregion* a, const zwasteregion* b)
{
    // The tree is built over a copy, because it is freed here while b keeps its outline.
    zitemtree* t = loop_work_tree(itemlist_copy(b->outline));
    bool inside = chain_locate_against_tree(a->outline, t) == LOCATE_INSIDE;
    itemtree_free(&t);
    return inside;
}

// True when region a lies in a window of region b: inside one of the holes
// (a design's own or a pocket of a union) that lies inside b. Such a region
// stands on no material of b, so it is a region of its own.
bool region_in_window(const zwasteregion* a, const zwasteregion* b, const zwasteregion* const hole_lists[2])
{
    for (int i = 0; i < 2; ++i)
        for (const zwasteregion* h = hole_lists[i]; h; h = h->next) {
            // The box test is cheap and spares building a tree for holes nowhere near the region.
            if (!h->outline || !extent_overlap(&h->box, &a->box))
                continue;
            // Holes normally run clockwise. A counter-clockwise copy is used for the point test,
            // and the sign check leaves a copy alone that already runs that way.
            zitem* ccw = itemlist_copy(h->outline);
            if (path_signed_area(ccw) < 0.0)
                chain_reverse(&ccw);
            zitemtree* t = loop_work_tree(ccw);
            const bool in_hole = chain_locate_against_tree(a->outline, t) == LOCATE_INSIDE;
            itemtree_free(&t);
            // The hole must also lie inside b. The lists hold the holes of every one-up, and a
            // hole belonging elsewhere says nothing about b.
            if (in_hole && region_inside(h, b))
                return true;
        }
    return false;
}

// A one-up region that joins a union may cover pockets of earlier unions:
// they lose what it covers (and go when nothing is left).
void pockets_less_region(const zwasteregion* region, zwasteregion** pockets)
{
    zwasteregion* kept = nullptr;
    while (*pockets) {
        zwasteregion* h = *pockets;
        *pockets = h->next;
        // The pocket is taken out of the list first, so that appending it to the kept list does
        // not drag its old followers along.
        h->next = nullptr;
        if (!extent_overlap(&h->box, &region->box)) {
            wasteregion_append(h, &kept);
            continue;
        }
        // The pocket runs clockwise and is reversed to serve as a filled area for the subtraction.
        // The reversal has no sign check, so pockets passed in must keep that direction.
        zitem* ccw = itemlist_copy(h->outline);
        chain_reverse(&ccw);
        zloop* loops = nullptr;
        region_boolean(ccw, itemlist_copy(region->outline), nullptr, REGION_A_MINUS_B, &loops);
        itemlist_free(&ccw);
        for (zloop* l = loops; l; l = l->next) {
            // Only loops with positive area are remaining parts of the pocket; a pocket may fall
            // into several of them.
            if (!l->items || path_signed_area(l->items) <= 0.0)
                continue;
            zwasteregion* piece = wasteregion_new();
            piece->outline = loop_take_items(l);
            // Turned back to clockwise, the direction the next call and the hole lists expect.
            chain_reverse(&piece->outline);
            piece->state = WASTE_ENCLOSED;
            piece->placement = h->placement;
            chain_box(piece->outline, &piece->box);
            wasteregion_append(piece, &kept);
        }
        looplist_free(&loops);
        // The old pocket goes even when no piece was made, which is how a fully covered pocket
        // disappears.
        wasteregion_free(&h);
    }
    *pockets = kept;
}

// A code missing from the rule type table counts as neither.
bool wave_or_zigzag(zdoc_tag* doc, int16_t code)
{
    const zruletype* rt = rule_type_find(doc, code);
    return rt && (rt->kind == RTK_WAVE || rt->kind == RTK_ZIGZAG);
}

// The cut loops of one design for one layer class. layout_oneup_regions owns the loops and frees
// them at its end; null loops are a valid entry, for a design without cuts.
struct zcutcache {
    zdoc_tag* doc;
    int16_t layer_class;
    zloop* loops;
};

}  // namespace

namespace {

// The sample's smallest positive arc radius, whatever its size (a wave of
// arcs of radius 100 or more has arcs too), and whether it has arcs at all.
float sample_measure(zdoc_tag* doc, const zitem* item, float* height, bool* arcs)
{
    // The sample lies along the x axis, so the height of its box is the height of the pattern
    // across the line.
    zitem* sample = straight_line(item, zcoord_tag{0.0f, 0.0f}, zcoord_tag{SAMPLE_LENGTH, 0.0f});
    sample->type = item->type;
    zitem* shape = special_rules_expand_doc(doc, sample);
    float radius = 0.0f;
    *arcs = false;
    zsize_tag box{};
    chain_box(shape, &box);
    for (const zitem* it = shape; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        float r = item_as_line(it)->seg.radius;
        // The first arc is taken whatever its radius, then smaller ones replace it. Straight
        // pieces have a radius that is not positive and are passed over.
        if (r > 0.0f && (!*arcs || r < radius)) {
            radius = r;
            *arcs = true;
        }
    }
    *height = shape ? box.ymax - box.ymin : 0.0f;
    itemlist_free(&shape);
    return *arcs ? radius : NO_ARC_RADIUS;
}

}  // namespace

// A pattern without arcs yields 100, which cannot be told from a real radius of 100 here;
// ruletype_wave_is_wide therefore uses the separate arc flag.
float ruletype_pattern_measure(zdoc_tag* doc, const zitem* item, float* height)
{
    bool arcs = false;
    return sample_measure(doc, item, height, &arcs);
}

bool ruletype_wave_is_wide(zdoc_tag* doc, const zitem* item, float* height)
{
    *height = 0.0f;
    // Without a document or a known rule type the answer is false and the height stays 0.
    const zruletype* rt = doc ? rule_type_find(doc, item->type) : nullptr;
    if (!rt)
        return false;
    bool arcs = false;
    float radius = sample_measure(doc, item, height, &arcs);
    // Zigzags and this perforation kind are judged by their height, the other kinds by their
    // smallest arc radius.
    if (rt->kind == RTK_ZIGZAG || rt->kind == RTK_EPERF)
        return *height > 2.01f;
    return arcs && radius > 1.51f;
}

// Walks from chain to chain within the gap until it is back at its start. The list is reordered
// and chains may be reversed even when the walk stays open, so the first contour is then the one
// reaching furthest right.
bool chains_follow_outer(float gap, zcontour** list)
{
    std::vector<zcontour*> rest;
    for (zcontour* c = *list; c; c = c->next)
        if (c->items)
            rest.push_back(c);
    if (rest.empty())
        return false;
    // The contour reaching furthest right must touch the outside of the layout, which makes it a
    // sound place to start.
    size_t start = 0;
    float xmax = -1e30f;
    for (size_t i = 0; i < rest.size(); ++i) {
        chain_box(rest[i]->items, &rest[i]->box);
        if (rest[i]->box.xmax > xmax) {
            xmax = rest[i]->box.xmax;
            start = i;
        }
    }
    zcontour* first = rest[start];
    rest.erase(rest.begin() + static_cast<long>(start));
    // Counter-clockwise: upwards at the rightmost middle point.
    const zitem* right = nullptr;
    float right_x = -1e30f;
    for (const zitem* it = first->items; it; it = it->link) {
        zcoord_tag m{};
        item_mid_point(it, &m);
        if (m.x > right_x) {
            right_x = m.x;
            right = it;
        }
    }
    if (right) {
        zcoord_tag d{};
        item_dir_at_param(right, 0.5f, &d);
        // At the rightmost point a counter-clockwise boundary runs upwards, so a downward
        // direction there means that the chain has to be turned.
        if (d.y < 0.0f)
            chain_reverse(&first->items);
    }
    std::vector<zcontour*> boundary{first};
    zcoord_tag bs{}, be{}, tmp{};
    // The start is read after the possible reversal; it is the point to which the walk must
    // return.
    item_ends(first->items, &bs, &tmp);
    auto end_of = [&](const zcontour* c, zcoord_tag* e, float* angle) {
        const zitem* last = chain_tail(c->items);
        zcoord_tag s{};
        item_ends(last, &s, e);
        *angle = item_end_dir_angle(last);
    };
    float end_angle = 0.0f;
    end_of(first, &be, &end_angle);
    // A single chain can already close on itself, and then the search is skipped.
    bool closed = dist(be, bs) <= gap;
    while (!closed && !rest.empty()) {
        size_t pick = rest.size();
        // Below the -pi that atan2 can return, so the first chain within reach is taken whatever
        // its turn.
        float best = -10.0f;
        bool pick_reversed = false;
        zcoord_tag ed = dir_of(end_angle);
        for (size_t i = 0; i < rest.size(); ++i) {
            zcoord_tag cs{}, ce{}, dummy{};
            item_ends(rest[i]->items, &cs, &dummy);
            float ce_angle = 0.0f;
            end_of(rest[i], &ce, &ce_angle);
            bool near_start = dist(cs, be) <= gap;
            bool near_end = dist(ce, be) <= gap;
            if (!near_start && !near_end)
                continue;
            // A chain may be met at either end. If both ends are within the gap the nearer one
            // decides, and on a tie the chain keeps its direction.
            bool reversed = near_end && (!near_start || dist(ce, be) < dist(cs, be));
            // Entered from its end, a chain is run backwards, so its direction there is the end
            // direction turned by half a circle.
            zcoord_tag sd = reversed ? dir_of(ce_angle + static_cast<float>(M_PI))
                                     : dir_of(item_start_dir_angle(rest[i]->items));
            float turn = std::atan2(ed.x * sd.y - ed.y * sd.x, ed.x * sd.x + ed.y * sd.y);
            if (turn > best) {
                best = turn;
                pick = i;
                pick_reversed = reversed;
            }
        }
        // No remaining chain starts or ends within the gap: the boundary stays open.
        if (pick == rest.size())
            break;
        zcontour* c = rest[pick];
        rest.erase(rest.begin() + static_cast<long>(pick));
        // The reversal must come before end_of reads the chain's new end, or the walk would go on
        // from the end it has just entered.
        if (pick_reversed)
            chain_reverse(&c->items);
        boundary.push_back(c);
        end_of(c, &be, &end_angle);
        closed = dist(be, bs) <= gap;
    }
    if (closed) {
        // The index wraps round, so the last chain is also joined to the first; with one chain it
        // is joined to itself. An open boundary gets no repair.
        for (size_t i = 0; i < boundary.size(); ++i)
            joint_repair(gap, boundary[i]->items, &boundary[(i + 1) % boundary.size()]->items);
        for (zcontour* c : boundary)
            chain_box(c->items, &c->box);
    }
    // The boundary's pieces lead the list, the other contours follow in order.
    zcontour* out = nullptr;
    for (zcontour* c : boundary) {
        contourlist_unlink(c, list);
        contourlist_append(c, &out);
    }
    contourlist_append(*list, &out);
    *list = out;
    return closed;
}

// The small gap is tried first, so that the wide one, which may pick a wrong neighbour, is used
// only when needed. The second try works on the list as the first one left it.
bool chains_follow_outer_twice(zcontour** list)
{
    return chains_follow_outer(1.2f, list) || chains_follow_outer(4.0f, list);
}

void chains_bridge_gaps(float gap, zitem** list)
{
    // The items now belong to the chains, so the caller's list is emptied until the result is
    // written back.
    zcontour* chains = chain_follow(nullptr, *list, CHAIN_ANY, 0.0f, SAME);
    *list = nullptr;
    std::vector<zcontour*> all;
    for (zcontour* c = chains; c; c = c->next)
        if (c->items)
            all.push_back(c);
    zitem* bridges = nullptr;
    auto nearest_end = [&](const zcoord_tag& p, size_t after, zcoord_tag* best, float* best_d) {
        // Only later chains are searched, so each pair is looked at from its earlier chain and
        // does not get the same bridge twice.
        for (size_t j = after + 1; j < all.size(); ++j) {
            zcoord_tag s{}, e{}, dummy{};
            item_ends(all[j]->items, &s, &dummy);
            item_ends(chain_tail(all[j]->items), &dummy, &e);
            for (const zcoord_tag& q : {s, e}) {
                float d = dist(p, q);
                if (d < *best_d) {
                    *best_d = d;
                    *best = q;
                }
            }
        }
    };
    auto bridge = [&](const zitem* attrs, const zcoord_tag& p, const zcoord_tag& q, float d) {
        // Ends within SAME already meet; a distance equal to the gap or greater is left open.
        if (d <= SAME || d >= gap)
            return;
        zitem* line = straight_line(attrs, p, q);
        line->subtype = BRIDGE_MARK;
        itemlist_append(&bridges, line);
    };
    for (size_t i = 0; i < all.size(); ++i) {
        const zitem* head = all[i]->items;
        zcoord_tag s{}, e{}, dummy{};
        item_ends(head, &s, &dummy);
        item_ends(chain_tail(head), &dummy, &e);
        float ends = dist(s, e);
        if (ends <= SAME)
            continue;
        float len = 0.0f;
        for (const zitem* it = head; it; it = it->link)
            len += item_length(it);
        // Skips chains that are nearly straight and so cannot be an almost closed outline. With a
        // gap of 0.6 a straight line of 50 is skipped (50 <= 50.6), while three sides of 50 in a U
        // have length 150 against ends 50 apart and go on.
        if (len <= ends + gap)
            continue;
        // The chain's own end is the first candidate for its start, so an almost closed chain is
        // bridged to itself unless a later chain lies nearer.
        zcoord_tag best = e;
        float best_d = ends;
        nearest_end(s, i, &best, &best_d);
        bridge(head, s, best, best_d);
        // The search from the end leaves out the chain's own start, as that pair was weighed just
        // above. If there is no later chain the distance stays at 1e30 and no bridge is made.
        best_d = 1e30f;
        nearest_end(e, i, &best, &best_d);
        if (best_d < 1e30f)
            bridge(head, e, best, best_d);
    }
    zitem* copy = contourlist_copy_chains(chains);
    contourlist_free(&chains);
    itemlist_concat(bridges, &copy);
    // Following the chains again with the bridges among them lets a bridge join its neighbours
    // into one chain.
    zcontour* joined = chain_follow(nullptr, copy, CHAIN_SAME_ATTRS, 0.0f, SAME);
    zcontour** link = &joined;
    while (*link) {
        zcontour* c = *link;
        // Stays true for a contour without items as well, so empty ones are dropped together with
        // bridges that joined nothing.
        bool only_bridges = true;
        for (const zitem* it = c->items; it && only_bridges; it = it->link)
            only_bridges = it->subtype == BRIDGE_MARK;
        if (only_bridges) {
            *link = c->next;
            itemlist_free(&c->items);
            // Cut loose before the release, so that the rest of the list is not reached through
            // it.
            c->next = nullptr;
            contour_release(&c);
            continue;
        }
        // The bridges left in chains become ordinary lines from here on.
        for (zitem* it = c->items; it; it = it->link)
            if (it->subtype == BRIDGE_MARK)
                it->subtype = 0;
        link = &c->next;
    }
    *list = contourlist_join_chains(&joined);
}

// Gathers the design's cuts, chains them, looks for the outer boundary and then builds loops until
// they span it. The caller owns the loops; null means no design or no cuts.
zloop* design_cut_loops(zdoc_tag* design, int16_t layer_class, bool keep_bridges)
{
    if (!design || !design->root)
        return nullptr;
    zseldata f{};
    filter_key11_upto(1, true, &f);
    filter_add_value(CK_GENTYPE, 4, &f);
    if (layer_class > 0) {
        int16_t orders[PRINTITEM_ORDERS_MAX];
        int16_t n = 0;
        printitem_overlay_orders(design, layer_class, orders, &n);
        for (int i = 0; i < n; ++i) {
            // The first order replaces the value of the key and the others add to it. When no
            // order is found, the filter gets no line condition.
            if (i == 0)
                filter_set_value(CK_LINES, orders[i], &f);
            else
                filter_add_value(CK_LINES, orders[i], &f);
        }
    }
    // The scan starts at the design's root, not at its working section: the
    // overlay orders above are the lines of the root's own sections, and a
    // one-up places the whole design whatever section was last worked in.
    zitemref ref{};
    itemref_init(design, design->root, &ref);
    zscandata* scan = nullptr;
    proc_scan_setup(&ref, &f, nullptr, 1, xform_identity, nullptr, 0, &scan);
    zitemtree* tree = nullptr;
    if (scan)
        scan_collect_tree(0, &scan, &tree, nullptr);
    filter_reset(&f);
    zitem* items = tree ? section_curve_list(tree) : nullptr;
    itemtree_free(&tree);

    zitem* cuts = nullptr;
    zitem* cuts4 = nullptr;
    zitem* waves = nullptr;
    while (items) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        float height = 0.0f;
        // Lines of type 4 are set aside and join the cuts only if the boundary does not close
        // without them.
        if (it->type == 4) {
            it->type = 1;
            itemlist_append(&cuts4, it);
        } else if (it->type >= 41 && it->type <= 79 && wave_or_zigzag(design, it->type)
                   && ruletype_wave_is_wide(design, it, &height)) {
            // Only waves and zigzags are cut as their shapes; every other
            // rule, a slanted perforation included, is a cut along its line.
            itemlist_append(&waves, it);
        } else {
            it->type = 1;
            itemlist_append(&cuts, it);
        }
    }
    // Wide waves and zigzags are replaced by the lines of their shape, so the loops follow the
    // real cut.
    if (waves)
        itemlist_concat(special_rules_expand_doc(design, waves), &cuts);
    // Type 4 lines alone do not make a design: without any other cut the result is null.
    if (!cuts) {
        itemlist_free(&cuts4);
        return nullptr;
    }
    auto prepare = [&](zitem** list) {
        if (!keep_bridges)
            for (zitem* it = *list; it; it = it->link)
                if (it->kind == TLINE)
                    item_bridge_pattern_set(nullptr, it);
        itemlist_beziers_to_arcs(design, list);
        itemlist_split_crossings(list);
        // All items get the same type and pointage, since the chaining below joins items of like
        // attributes.
        itemlist_fill_type_pointage(*list, 1, 1);
        return chain_follow(design, *list, CHAIN_SAME_ATTRS, 0.0f, FOLLOW_GAP);
    };
    zcontour* chains = prepare(&cuts);
    if (!chains_follow_outer(1.2f, &chains) && !chains_follow_outer(4.0f, &chains) && cuts4) {
        // The retry works on copies, so the first chains are still there if the type 4 lines do
        // not close the boundary either.
        zitem* more = contourlist_copy_chains(chains);
        itemlist_concat(itemlist_copy(cuts4), &more);
        zcontour* again = prepare(&more);
        if (chains_follow_outer_twice(&again)) {
            contourlist_free(&chains);
            chains = again;
        } else {
            contourlist_free(&again);
        }
    }
    itemlist_free(&cuts4);

    zsize_tag outline{};
    // Only the first contour is measured; chains_follow_outer has put the boundary, or at least
    // its starting piece, at the head.
    chain_box(chains ? chains->items : nullptr, &outline);
    zloop* loops = nullptr;
    // Pass 1 uses the chains as they are, pass 2 bridges gaps below 0.6 and pass 3 gaps below 1.2.
    // Pass 4 bridges nothing again, so when no pass spans the outline the plain loops are
    // returned.
    for (int pass = 1; pass <= LOOP_PASSES; ++pass) {
        looplist_free(&loops);
        // Each pass needs a fresh copy, because bridging and loop building use up the items.
        zitem* work = contourlist_copy_chains(chains);
        if (pass == 2)
            chains_bridge_gaps(0.6f, &work);
        else if (pass == 3)
            chains_bridge_gaps(1.2f, &work);
        loops = loops_of_items(work, LOOP_TOLERANCE, false);
        zsize_tag reach{};
        extent_init(&reach);
        for (zloop* l = loops; l; l = l->next) {
            zsize_tag b{};
            chain_box(l->items, &b);
            extent_union(&b, &reach);
        }
        // The loops together must reach the outline's box to within 1 on every side. For an
        // outline from 0 to 200, loops from 0.8 to 199.5 are accepted, loops from 3 to 200 are
        // not.
        if (loops && reach.xmin <= outline.xmin + EXTENT_REACH && reach.ymin <= outline.ymin + EXTENT_REACH
            && reach.xmax >= outline.xmax - EXTENT_REACH && reach.ymax >= outline.ymax - EXTENT_REACH)
            break;
    }
    contourlist_free(&chains);
    return loops;
}

// Returns the outer regions and appends the holes to the caller's list. The chains are copies
// owned by the regions, while placement points into the section's header and must outlive them.
zwasteregion* layout_oneup_regions(const zitemref* section, zwasteregion** holes, bool keep_bridges)
{
    if (!section || !section->section)
        return nullptr;
    std::vector<zitemtree*> entries;
    section_entries(section->section, true, &entries);
    // Cut loops of each placed design and class, built once per call. The
    // cache grows as needed.
    std::vector<zcutcache> cache;
    zwasteregion* outer = nullptr;
    for (zitemtree* node : entries) {
        if (!node->header || !node->header->placement || !node->header->placement->doc)
            continue;
        const zplacement* pl = node->header->placement;
        const int16_t cls = node->header->sclass;
        zloop* loops = nullptr;
        // A separate flag, since null loops are also a cached answer; without it a design with no
        // cuts would be scanned again for every one-up.
        bool found = false;
        for (const zcutcache& c : cache) {
            if (c.doc == pl->doc && c.layer_class == cls) {
                loops = c.loops;
                found = true;
                break;
            }
        }
        if (!found) {
            loops = design_cut_loops(pl->doc, cls, keep_bridges);
            cache.push_back(zcutcache{pl->doc, cls, loops});
        }
        // The one-up's own transform applies, combined with that of the section when the section
        // is itself placed.
        ztransform_tag t = pl->xform;
        if (section->has_placement)
            xform_compose(pl->xform, section->placement, &t);
        for (const zloop* l = loops; l; l = l->next) {
            if (!l->items)
                continue;
            double area = path_signed_area(l->items);
            if (!(area < 0.0) && area <= LOOP_AREA_MIN)
                continue;
            // The cached loops serve every one-up of the design, so only a copy may be moved.
            zitem* copy = itemlist_copy(l->items);
            itemlist_transform(&t, copy);
            // Without the reversal a mirrored outer loop of area 5000 would come out as -5000 and
            // be filed as a hole.
            if (placement_mirrors(t))
                chain_reverse(&copy);
            zwasteregion* r = wasteregion_new();
            r->outline = copy;
            r->placement = pl;
            chain_box(copy, &r->box);
            r->state = path_signed_area(copy) < 0.0 ? WASTE_ENCLOSED : WASTE_UNSET;
            wasteregion_append(r, r->state == WASTE_ENCLOSED ? holes : &outer);
        }
    }
    // The regions hold copies by now, so the shared loops can go.
    for (zcutcache& c : cache)
        looplist_free(&c.loops);
    return outer;
}

zwasteregion* layout_strip_regions(const zitemref* section, zwasteregion** holes, bool keep_bridges)
{
    zwasteregion* hole_list = nullptr;
    zwasteregion* list = layout_oneup_regions(section, &hole_list, keep_bridges);
    zwasteregion* pockets = nullptr;   // holes made by unions
    bool again = true;
    // Each merge changes Q and removes a region, so the search starts over with the new shape. As
    // the list shrinks by one each time, n regions allow at most n - 1 merges and the loop ends.
    while (again) {
        again = false;
        for (zwasteregion* q = list; q && !again; q = q->next) {
            zsize_tag grown{};
            // The box is widened so that regions which merely touch, or lie up to 0.05 apart, are
            // tried as well.
            extent_grow(&q->box, UNITE_GAP, &grown);
            const double qa = std::fabs(path_signed_area(q->outline));
            for (zwasteregion* p = q->next; p; p = p->next) {
                if (!extent_overlap(&grown, &p->box))
                    continue;
                zitem* both = itemlist_copy(q->outline);
                itemlist_concat(itemlist_copy(p->outline), &both);
                // Cut with overlap, because neighbouring one-ups often share a stretch of outline,
                // not just a crossing point.
                itemlist_split_crossings(&both, true);
                zloop* loops = loops_of_items(both, UNITE_GAP, true);
                zwasteregion* new_pockets = nullptr;
                zloop* largest = nullptr;
                double la = 0.0;
                for (zloop* l = loops; l; l = l->next) {
                    double a = l->items ? path_signed_area(l->items) : 0.0;
                    // The areas are signed, so the outer loop of the union wins over clockwise
                    // ones.
                    if (!largest || a > la) {
                        largest = l;
                        la = a;
                    }
                }
                const double pa = std::fabs(path_signed_area(p->outline));
                // Two 100 x 100 squares overlapping by 20 unite to 18000, above 10000.1, and
                // merge. A 40 x 40 square inside a 100 x 100 one gives 10000, not above 10000.1,
                // and is handled here.
                if (!largest || la <= qa * UNION_GROWTH || la <= pa * UNION_GROWTH) {
                    looplist_free(&loops);
                    // A region lying wholly on the material of the other is no
                    // region of its own: it goes (Q taking P's chain when Q is
                    // the inner one). The area test above cannot see such an
                    // overlap (the union is no larger than the outer one), and
                    // keeping both would leave one outer region on top of
                    // another where overlapping regions are to become one.
                    // One lying in a window of the other (a hole of the
                    // other's design, or a pocket of a union) stands on no
                    // material of it and stays a region of its own.
                    const zwasteregion* hole_lists[2] = {hole_list, pockets};
                    zwasteregion* inner = nullptr;
                    if (largest && la > pa * UNION_GROWTH && region_inside(p, q)
                        && !region_in_window(p, q, hole_lists))
                        inner = p;
                    else if (largest && la > qa * UNION_GROWTH && region_inside(q, p)
                             && !region_in_window(q, p, hole_lists))
                        inner = q;
                    if (!inner)
                        continue;
                    if (inner == q) {
                        // Q stays in the list and P is freed, so Q must receive the outer chain.
                        // The trees need no swap, as they are built after the last merge.
                        std::swap(q->outline, p->outline);
                        std::swap(q->box, p->box);
                        std::swap(q->placement, p->placement);
                    }
                    zwasteregion** link = &q->next;
                    while (*link != p)
                        link = &(*link)->next;
                    *link = p->next;
                    wasteregion_free(&p);
                    again = true;
                    break;
                }
                // A real union: P goes, Q takes the outline. Of the other loops
                // only the pockets (no side inside Q or P) are holes; the rest
                // are the faces of the overlap.
                zitemtree* qt = loop_work_tree(itemlist_copy(q->outline));
                // Both trees are made from the old outlines, before Q is given that of the union.
                zitemtree* pt = loop_work_tree(itemlist_copy(p->outline));
                for (zloop* l = loops; l; l = l->next)
                    if (l != largest && l->items && !loop_is_pocket(l->items, qt, pt)) {
                        // Emptying the loop is enough: the pass below skips loops without items,
                        // and the record itself goes with the list.
                        zitem* face = loop_take_items(l);
                        itemlist_free(&face);
                    }
                itemtree_free(&qt);
                itemtree_free(&pt);
                zwasteregion** link = &q->next;
                while (*link != p)
                    link = &(*link)->next;
                *link = p->next;
                // Must run while P still has its outline, and before the pockets of this union are
                // added, so that those are not cut.
                pockets_less_region(p, &pockets);
                wasteregion_free(&p);
                itemlist_free(&q->outline);
                // Taking the chain out of the loop keeps looplist_free from freeing it with the
                // rest.
                q->outline = loop_take_items(largest);
                chain_unmark_types(q->outline);
                chain_box(q->outline, &q->box);
                for (zloop* l = loops; l; l = l->next) {
                    if (l == largest || !l->items)
                        continue;
                    zwasteregion* h = wasteregion_new();
                    h->outline = loop_take_items(l);
                    chain_unmark_types(h->outline);
                    h->state = WASTE_ENCLOSED;
                    // The united region keeps Q's placement although it covers P's one-up too, and
                    // its pockets carry the same one.
                    h->placement = q->placement;
                    chain_box(h->outline, &h->box);
                    wasteregion_append(h, &new_pockets);
                }
                looplist_free(&loops);
                wasteregion_append(new_pockets, &pockets);
                again = true;
                break;
            }
        }
    }
    // Pockets were kept apart until now because only they are cut back by joining regions; the
    // designs' own holes are not.
    wasteregion_append(pockets, &hole_list);
    for (zwasteregion* r = list; r; r = r->next) {
        // Done after the last union, as joining changes the chain. The box is therefore measured
        // again, and the tree gets its own copy so that the region keeps its outline.
        chain_join_tangent(r->outline, TANGENT_JOIN, false);
        chain_box(r->outline, &r->box);
        r->tree = loop_work_tree(itemlist_copy(r->outline));
    }
    // The holes are handed over without a tree; only the outer regions get one.
    wasteregion_append(hole_list, holes);
    return list;
}
