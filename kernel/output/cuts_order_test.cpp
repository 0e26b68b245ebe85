// The joining of collinear cuts over gaps is checked against a plain
// reference that starts its search over from the first chain after every
// join and looks at every pair: on random drawings both must give the same
// paths, item for item, in the same order.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/doubles.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/output_paths.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/fillet.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/output/sample_tools.h"

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/output_paths.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/output/output_test_fixture.h"
#include "kernel/output/path_sections.h"
#include "kernel/output/sample_loops.h"
#include "kernel/tooling/strip_regions.h"
#include "kernel/tooling/waste_region.h"

namespace {

using items = std::vector<zitem*>;

zcoord_tag sp(const zitem* it) { return item_start_point_val(it); }
zcoord_tag ep(const zitem* it) { return item_end_point_val(it); }
// Parameter 0 is the start of the item and 1 its end; both direction helpers give the direction of
// travel, so the joining code negates it where it needs the opposite sense.
zcoord_tag sdir(const zitem* it)
{
    zcoord_tag d{};
    item_dir_at_param(it, 0.0f, &d);
    return d;
}
zcoord_tag edir(const zitem* it)
{
    zcoord_tag d{};
    item_dir_at_param(it, 1.0f, &d);
    return d;
}
float dot(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.x + a.y * b.y; }
float dist(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }
bool is_curve(const zitem* it) { return it->kind == TLINE || it->kind == TBEZIER; }

void free_all(items* v)
{
    for (zitem*& it : *v)
        item_free(&it);
    v->clear();
}
// Each copy has its link cleared, so it no longer points into the list of its original. The caller
// owns the copies.
items copy_vec(const items& v)
{
    items out;
    for (const zitem* it : v) {
        zitem* c = item_copy(it);
        c->link = nullptr;
        out.push_back(c);
    }
    return out;
}
// Collects copies of the lines and Beziers of a section and leaves other kinds out. Copies are
// needed because chains_write clears the section before the finished paths go back into it.
items section_copies(zitemtree* node)
{
    zitem* list = nullptr;
    section_item_list(node, &list);
    items out;
    for (zitem* t = list; t != nullptr;) {
        zitem* next = t->link;
        if (is_curve(t)) {
            zitem* c = item_copy(t);
            c->link = nullptr;
            out.push_back(c);
        }
        t = next;
    }
    return out;
}
// Returns the nearest headed nodes below the given one, left before right. The walk stops at each
// header it meets, so sections nested deeper are not listed; the top flag keeps the node's own
// header from ending the walk at once.
std::vector<zitemtree*> subsections(zitemtree* node)
{
    std::vector<zitemtree*> out;
    auto walk = [&](auto&& self, zitemtree* t, bool top) -> void {
        if (t == nullptr || t->kind == TREE_LEAF)
            return;
        if (!top && t->header != nullptr) {
            out.push_back(t);
            return;
        }
        self(self, t->left, false);
        self(self, t->right, false);
    };
    walk(walk, node, true);
    return out;
}
bool name_is(const zitemtree* t, const char* name)
{
    if (t == nullptr || t->header == nullptr)
        return false;
    const size_t n = std::strlen(name);
    const char* s = t->header->name;
    // The name must be followed by a blank or the terminator, so "L1" matches "L1 " but not "L10".
    // The length test comes first so that a name filling the whole field does not read past it.
    return std::strncmp(s, name, n) == 0 && (n >= SECTION_NAME_LEN || s[n] == ' ' || s[n] == '\0');
}
zitemtree* child_named(zitemtree* node, const char* name)
{
    for (zitemtree* t : subsections(node))
        if (name_is(t, name))
            return t;
    return nullptr;
}
// Replaces the contents of parent by one named section per chain, in the order given. Empty chains
// use up neither a number nor a line; a chain whose section cannot be built uses up a line but no
// number.
void chains_write(zdoc_tag* doc, zitemtree* parent, const std::vector<items>& chains, const char* prefix)
{
    itemtree_clear(parent);
    extent_init(&parent->extent);
    parent->noextent = 0;
    int16_t step = 0;
    line_step_choose(0, 29900, static_cast<int>(chains.size()), 0, &step);
    msgcode_clear();
    if (step <= 0)
        step = 1;
    int line = 100 - step;
    int number = 0;
    for (const items& c : chains) {
        if (c.empty())
            continue;
        line += step;
        zitem* list = itemlist_from_vector(c);
        itemlist_flat_arcs_to_lines(list);
        zitemtree* node = section_build_from_1(doc, list);
        if (node == nullptr)
            continue;
        char name[16];
        std::snprintf(name, sizeof name, "%s%d", prefix, ++number);
        section_name_insert(node, name, std::min(line, 29900), parent);
    }
    msgcode_clear();
}
// Reverses a whole chain by linking it up, turning it and taking it apart again. What was the
// start point of the first item becomes the end point of the last, which the joining below relies
// on.
void chain_reverse_vec(items* v)
{
    zitem* l = itemlist_from_vector(*v);
    chain_reverse(&l);
    *v = itemlist_unlink_to_vector(l);
}

namespace {

// A run of items in order of travel with its bounding box. The box has to be recomputed whenever
// the items change. An empty vector marks a chain absorbed by another; it keeps its slot so that
// the indices of the others stay valid.
struct cut_chain {
    items v;
    zsize_tag box{};
};

void chain_box(cut_chain* c)
{
    extent_init(&c->box);
    for (zitem* it : c->v) {
        zsize_tag b{};
        item_extent(it, &b);
        extent_union(&b, &c->box);
    }
}

// The outline is borrowed from the waste regions or the loops, so those lists must stay alive as
// long as gaps are being tested.
struct cut_region {
    zitem* outline;
    zsize_tag box;
};

// The length of the straight gap that lies inside the region.
float gap_inside(const cut_region& r, const zcoord_tag& a, const zcoord_tag& b)
{
    zitem* g = item_new_line_typed(&a, &b, 1, 0);
    // Clipping replaces the trial line by the parts that lie in the region, so the length taken
    // afterwards is the inside length, summed over the pieces.
    items_clip_by_region(r.outline, nullptr, 0, 0, 0, &g);
    msgcode_clear();
    const float l = itemlist_length(g);
    itemlist_free(&g);
    return l;
}

// Tests one point against the nick items; the caller passes the middle of a gap, so a nick
// elsewhere along the gap does not block the join.
bool nick_at(const std::vector<zitem*>& nicks, const zcoord_tag& p)
{
    for (const zitem* n : nicks)
        if (item_abs_dist(&p, n) <= geom_tol)
            return true;
    return false;
}

// A cut lies along the gap: its mid point within 0.02 of the gap line,
// strictly inside it, running parallel.
bool cut_along(const std::vector<cut_chain>& chains, const zcoord_tag& a, const zcoord_tag& b)
{
    // The points must be apart, since the length is divided by; the caller only asks for gaps
    // longer than 0.1.
    const float L = dist(a, b);
    const zcoord_tag u{(b.x - a.x) / L, (b.y - a.y) / L};
    for (const cut_chain& c : chains)
        for (const zitem* it : c.v) {
            zcoord_tag m{};
            item_mid_point(it, &m);
            // Position of the mid point along the gap and its distance from the gap line. For a
            // gap from (0,0) to (10,0) and a mid point (4,0.01) these are 4 and 0.01, so the item
            // passes on to the direction test.
            const float along = (m.x - a.x) * u.x + (m.y - a.y) * u.y;
            const float off = std::fabs((m.x - a.x) * u.y - (m.y - a.y) * u.x);
            if (off > 0.02f || along <= geom_tol || along >= L - geom_tol)
                continue;
            // The absolute value lets a cut count whichever way it runs.
            if (std::fabs(dot(sdir(it), u)) >= 0.99f)
                return true;
        }
    return false;
}

}  // namespace

// Works on copies of the cuts: chains them, splits the chains at bends, gathers the regions and
// nicks that block gaps, joins chain ends one pair at a time, sequences the result and writes it
// back into the same section. A missing or empty section is left as it is.
void reference_sequence(zdoc_tag* doc, float distance, zitemtree* nicks, zitemtree* cuts)
{
    if (cuts == nullptr)
        return;
    items all = section_copies(cuts);
    if (all.empty())
        return;
    // Cosine of 1.5 degrees, about 0.99966: the largest deviation from straight that a join
    // accepts.
    const float cos_15 = std::cos(1.5f * geom_pi / 180.0f);
    // 1: chains, split where they bend.
    std::vector<cut_chain> chains;
    {
        zcontour* list = chain_follow(doc, itemlist_from_vector(all), CHAIN_SAME_ATTRS, 0.0f, 0.0f);
        msgcode_clear();
        for (zcontour* c = list; c != nullptr; c = c->next) {
            items v = itemlist_unlink_to_vector(c->items);
            // The items now belong to the vector, so the contour must let go of them before the
            // contour list is freed.
            c->items = nullptr;
            cut_chain cur;
            for (zitem* it : v) {
                // 0.95 is the cosine of about 18 degrees. A right-angled corner gives 0 and starts
                // a new chain, while the small steps of a smooth curve stay together.
                if (!cur.v.empty() && dot(edir(cur.v.back()), sdir(it)) < 0.95f) {
                    chains.push_back(std::move(cur));
                    cur = cut_chain{};
                }
                cur.v.push_back(it);
            }
            if (!cur.v.empty())
                chains.push_back(std::move(cur));
        }
        contourlist_free(&list);
    }
    for (cut_chain& c : chains)
        chain_box(&c);
    // 2: the parts the gaps may not cross.
    std::vector<cut_region> regions;
    // Only one of the two lists is filled, depending on whether the root has an L1 section. Both
    // are kept until the joining is over because the regions point into them.
    zwasteregion* waste = nullptr;
    zloop* loops = nullptr;
    zitemtree* l1 = doc != nullptr && doc->root != nullptr ? child_named(doc->root, "L1") : nullptr;
    if (l1 != nullptr) {
        zitemref ref{};
        itemref_init(doc, l1, &ref);
        zwasteregion* holes = nullptr;
        waste = layout_strip_regions(&ref, &holes, false);
        wasteregion_list_free(&holes);
        for (zwasteregion* r = waste; r != nullptr; r = r->next)
            if (r->outline != nullptr)
                regions.push_back({r->outline, r->box});
    } else {
        // The loops are built from copies, since the originals are still needed as the chains to
        // be joined.
        items copy;
        for (const cut_chain& c : chains)
            for (const zitem* it : copy_vec(c.v))
                copy.push_back(const_cast<zitem*>(it));
        zitemtree* grid = section_build_grid(doc, itemlist_from_vector(copy), nullptr);
        zitem* rest = nullptr;
        float aa = 0.0f, ab = 0.0f;
        int32_t open = 0;
        int16_t count = 0, stroke = 0;
        if (grid != nullptr)
            loops_build(7, 0.1f, &grid, &rest, &aa, &ab, &open, &loops, &count, &stroke);
        itemlist_free(&rest);
        itemtree_free(&grid);
        for (zloop* lp = loops; lp != nullptr; lp = lp->next) {
            // Only counter-clockwise loops block gaps; other kinds are passed over.
            if (lp->kind != LOOP_CCW || lp->items == nullptr)
                continue;
            zsize_tag box{};
            extent_init(&box);
            for (zitem* it = lp->items; it != nullptr; it = it->link) {
                zsize_tag b{};
                item_extent(it, &b);
                extent_union(&b, &box);
            }
            regions.push_back({lp->items, box});
        }
    }
    msgcode_clear();
    std::vector<zitem*> nick_items;
    items nick_store = nicks != nullptr ? section_copies(nicks) : items{};
    // Both vectors hold the same pointers; the items are freed once, through nick_store.
    nick_items.assign(nick_store.begin(), nick_store.end());
    // 3: join chain ends over straight gaps.
    auto may_join = [&](const zcoord_tag& a, const zcoord_tag& da, const zcoord_tag& b, const zcoord_tag& db) {
        const float g = dist(a, b);
        if (g <= geom_tol)
            return dot(da, db) <= -cos_15 + 1e-6f;   // da leaves, db enters: opposite end directions
        // The limit includes the distance itself within the tolerance. With a distance of 0 no gap
        // passes, and only touching ends can join.
        if (g >= distance + geom_tol)
            return false;
        const zcoord_tag u{(b.x - a.x) / g, (b.y - a.y) / g};
        // Both directions point out of their chains here, so the second must run against the gap.
        // A ending at (10,0) towards +x and B starting at (14,0) give u = (1,0), da = (1,0) and db
        // = (-1,0), which passes.
        if (dot(da, u) < cos_15 || dot(db, u) > -cos_15)
            return false;
        const zcoord_tag mid{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
        if (nick_at(nick_items, mid))
            return false;
        zsize_tag gb{};
        extent_of_points(&a, &b, &gb);
        // The box test comes first to spare the clipping for regions the gap cannot reach. Up to
        // the tolerance of inside length is let through.
        for (const cut_region& r : regions)
            if (extent_overlap(&gb, &r.box) && gap_inside(r, a, b) > geom_tol)
                return false;
        if (g > 0.1f && cut_along(chains, a, b))
            return false;
        return true;
    };
    bool changed = true;
    // Every join empties one chain, so the passes come to an end; the last one finds nothing to
    // join.
    while (changed) {
        changed = false;
        for (size_t i = 0; i < chains.size() && !changed; ++i) {
            if (chains[i].v.empty())
                continue;
            // Two ends within reach imply that the box of one chain, grown by the reach, meets the
            // box of the other, so this filter drops no possible join.
            zsize_tag grown{};
            extent_grow(&chains[i].box, distance + geom_tol, &grown);
            for (size_t j = 0; j < chains.size() && !changed; ++j) {
                if (j == i || chains[j].v.empty() || !extent_overlap(&grown, &chains[j].box))
                    continue;
                // The references stay valid because the vector of chains is not resized while
                // joining; absorbed chains are only emptied.
                cut_chain& A = chains[i];
                cut_chain& B = chains[j];
                // The four ways: A's end to B's start, A's end to B's end,
                // A's start to B's start, A's start to B's end.
                for (int way = 0; way < 4 && !changed; ++way) {
                    const bool a_end = way < 2, b_start = way % 2 == 0;
                    const zcoord_tag pa = a_end ? ep(A.v.back()) : sp(A.v.front());
                    zcoord_tag da = a_end ? edir(A.v.back()) : sdir(A.v.front());
                    const zcoord_tag pb = b_start ? sp(B.v.front()) : ep(B.v.back());
                    zcoord_tag db = b_start ? sdir(B.v.front()) : edir(B.v.back());
                    // Directions pointing out of A and into B.
                    if (!a_end)
                        da = {-da.x, -da.y};
                    if (!b_start)
                        db = {-db.x, -db.y};
                    const zcoord_tag out_b{-db.x, -db.y};
                    const float g = dist(pa, pb);
                    bool ok = false;
                    // Touching ends have no usable gap direction, so only the two end directions
                    // are compared. A straight run gives -1; a right-angled corner gives 0 and
                    // stays split.
                    if (g <= geom_tol)
                        ok = dot(da, out_b) <= -cos_15;
                    else
                        ok = may_join(pa, da, pb, out_b);
                    if (!ok)
                        continue;
                    // A must end and B must start at the joint. Joining start to end therefore
                    // turns both chains, while end to start turns neither. The points pa and pb
                    // were taken by value and still hold afterwards.
                    if (!a_end)
                        chain_reverse_vec(&A.v);
                    if (!b_start)
                        chain_reverse_vec(&B.v);
                    if (g > geom_tol) {
                        // The filler takes its type and pointage from the last item of A, read
                        // after any reversal, so that it is the item next to the gap.
                        zitem* fill = item_new_line_typed(&pa, &pb, A.v.back()->type, A.v.back()->pointage);
                        A.v.push_back(fill);
                    }
                    A.v.insert(A.v.end(), B.v.begin(), B.v.end());
                    // Cleared without freeing, because A now holds these items.
                    B.v.clear();
                    // Later passes filter by this box, so it has to take in the filler and the
                    // items of B.
                    chain_box(&A);
                    changed = true;
                }
            }
        }
    }
    free_all(&nick_store);
    // 4: the paths in cutting order.
    wasteregion_list_free(&waste);
    looplist_free(&loops);
    zoutpath* list = nullptr;
    for (cut_chain& c : chains) {
        if (c.v.empty())
            continue;
        zoutpath* p = outpath_from_chain(itemlist_from_vector(c.v));
        // All paths get the same tool values, so these cannot tell one path from another.
        p->tool_value1 = 1;
        p->tool_value2 = 1;
        outpathlist_append(p, &list);
        c.v.clear();
    }
    path_sequence(true, nullptr, &list);
    msgcode_clear();
    std::vector<items> paths;
    while (list != nullptr) {
        zoutpath* p = list;
        list = p->next;
        paths.push_back(itemlist_unlink_to_vector(p->chain));
        // The chain is detached before the release so that the items live on in the vector.
        p->chain = nullptr;
        outpath_release(&p);
    }
    chains_write(doc, cuts, paths, "G");
}

// The lines of the section with their names, line numbers and ends.
std::string dump(zitemtree* cuts)
{
    // The name and line of the outer section are left out, so two sections inserted at different
    // lines can be compared. Coordinates are printed to six significant digits, which hides
    // smaller rounding differences.
    std::string s;
    char buf[160];
    for (zitemtree* g : subsections(cuts)) {
        // The name field need not be terminated when full, so its length is bounded by the field
        // size.
        s += std::string(g->header->name, strnlen(g->header->name, SECTION_NAME_LEN)) + "@" + std::to_string(g->first) + ":";
        zitem* list = nullptr;
        section_item_list(g, &list);
        for (zitem* it = list; it != nullptr; it = it->link) {
            const zcoord_tag a = sp(it), b = ep(it);
            std::snprintf(buf, sizeof buf, " %d/%d(%.6g,%.6g)-(%.6g,%.6g)", it->type, it->pointage, a.x, a.y, b.x, b.y);
            s += buf;
        }
        s += "\n";
    }
    return s;
}

class CutsOrderTest : public OutputTest {
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        d_->kind = DOC_DESIGN;
    }
    // Random cuts: runs of collinear pieces with gaps, some bent, some
    // crossing, a few doubled ends, on a small area so that many meet.
    // With rough set, the runs start off whole coordinates.
    zitemtree* drawing(std::mt19937* rng, int runs, float area, int line, bool rough = false)
    {
        zitemtree* cuts = add_section(d_->root, "SCUT", line);
        std::uniform_real_distribution<float> pos(0.0f, area), gap(0.0f, 16.0f), piece(1.0f, 30.0f);
        std::uniform_int_distribution<int> count(1, 5), pick(0, 9);
        int ln = 100;
        for (int r = 0; r < runs; ++r) {
            float x = pos(*rng), y = pos(*rng);
            if (!rough) {
                x = std::round(x);
                y = std::round(y);
            }
            // About one run in ten is a rectangle, which supplies closed loops for the case
            // without a layout.
            if (pick(*rng) == 0) {
                // A closed rectangle, counter-clockwise.
                const float w = std::round(piece(*rng)), h = std::round(piece(*rng));
                add_line(d_, cuts, ln++, x, y, x + w, y);
                add_line(d_, cuts, ln++, x + w, y, x + w, y + h);
                add_line(d_, cuts, ln++, x + w, y + h, x, y + h);
                add_line(d_, cuts, ln++, x, y + h, x, y);
                continue;
            }
            const int dir = pick(*rng);
            // Mostly axis-parallel, some at odd angles.
            const float ang = dir < 4 ? static_cast<float>(dir) * 1.5707963f : pos(*rng);
            float dx = std::cos(ang), dy = std::sin(ang);
            // Rounding removes the residue of the cosine and sine at quarter turns, so such runs
            // stay exactly parallel to an axis.
            if (dir < 4) {
                dx = std::round(dx);
                dy = std::round(dy);
            }
            for (int k = count(*rng); k > 0; --k) {
                const float l = std::round(piece(*rng));
                const int type = pick(*rng) == 0 ? 2 : 1;
                if (pick(*rng) < 3 && dir < 4) {
                    // Laid backwards.
                    add_line(d_, cuts, ln, x + dx * l, y + dy * l, x, y, type);
                } else {
                    add_line(d_, cuts, ln, x, y, x + dx * l, y + dy * l, type);
                }
                ln += 1;
                x += dx * l;
                y += dy * l;
                const int g = pick(*rng);
                // Two picks in ten leave no gap, so that the next piece touches this one.
                const float step = g < 2 ? 0.0f : std::round(gap(*rng));
                x += dx * step;
                y += dy * step;
                // Swapping the components turns (1,0) into (0,1); the next piece then starts at a
                // corner after the gap.
                if (g == 9) {
                    // A bend.
                    std::swap(dx, dy);
                }
            }
        }
        return cuts;
    }

    // Draws the same cuts twice, gives one to the reference and the other to cuts_sequence, and
    // compares the dumps. Over the 40 rounds the runs grow from 5 to 161 and the area from 40 to
    // 196.
    void compare(unsigned seed)
    {
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int runs = 5 + round * 4;
        const float area = 40.0f + static_cast<float>(round) * 4.0f;
        // The generator is copied before the first drawing uses it, so both drawings consume the
        // same numbers.
        std::mt19937 copy = rng;
        const bool rough = round % 5 == 2;
        zitemtree* a = drawing(&rng, runs, area, 300, rough);
        zitemtree* b = drawing(&copy, runs, area, 400, rough);
        zitemtree* nicks = nullptr;
        if (round % 3 == 1) {
            nicks = add_section(d_->root, "NICKS", 500);
            std::uniform_real_distribution<float> pos(0.0f, area);
            for (int k = 0; k < runs / 2; ++k) {
                const float x = std::round(pos(rng)), y = std::round(pos(rng));
                add_line(d_, nicks, 100 + k, x - 1, y, x + 1, y, 17);
            }
        }
        // Mostly the usual 12; also shorter, none at all and long reaches.
        const float distances[8] = {12.0f, 40.0f, 12.0f, 5.0f, 12.0f, 0.0f, 12.0f, 5.0f};
        const float distance = distances[round % 8];
        reference_sequence(d_, distance, nicks, a);
        cuts_sequence(d_, distance, nicks, b);
        const std::string ra = dump(a), rb = dump(b);
        // Two empty dumps would compare equal, so the reference must have produced something.
        EXPECT_FALSE(ra.empty());
        EXPECT_EQ(ra, rb);
        for (zitemtree* t : {a, b, nicks})
            if (t != nullptr) {
                // Unlinked before being freed so that the document does not keep a freed section,
                // and the next round starts without the cuts of this one.
                itemtree_unlink(t);
                itemtree_free(&t);
            }
    }
    }
};

// In a layout the sheet's strip regions stop the gaps.
TEST_F(CutsOrderTest, JoinsAndOrderMatchTheReferenceInALayout) { compare(115); }

// Without one the closed loops of the cuts stop them.
TEST_F(CutsOrderTest, JoinsAndOrderMatchTheReferenceWithoutALayout)
{
    zitemtree* l1 = child_named(d_->root, "L1");
    ASSERT_NE(l1, nullptr);
    itemtree_unlink(l1);
    itemtree_free(&l1);
    // The section is gone, so the fixture's pointer must not be left referring to it.
    l1_ = nullptr;
    compare(116);
}

}  // namespace
