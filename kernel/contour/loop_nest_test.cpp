// Model test of loop nesting: looplist_nest finds the rightmost loop and the
// loops inside it through sorted boxes; on random sets of loops with ties
// in their right edges, overlaps, nesting and group codes it must give what
// the plain scan of every loop left for every outline gives.

#include "kernel/contour/loop_nest.h"
#include "kernel/core/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/geom/path_area.h"

using namespace contour_test;

namespace {

// The nesting as a scan over the loops left, in their order, for every
// outline chosen.
struct model_entry {
    // The entry pairs a loop with its signed area, worked out at the first request and kept.
    // Copies made while the remaining loops are sifted carry the value along, so the path is not
    // measured again.
    zloop* loop;
    bool area_known = false;
    double area = 0.0;
    double area_get()
    {
        if (!area_known) area = path_signed_area(loop->items);
        area_known = true;
        return area;
    }
};

// One pass in list order finds the rightmost loop. A right edge clearly beyond the best so far
// wins outright; one within the tolerance wins only if its box overlaps the current choice's box
// and its signed area is larger. Because ties are judged against the running choice, the result
// depends on the order of the loops.
size_t model_pick(std::vector<model_entry>& left)
{
    size_t choice = left.size();
    float best = -1e30f;
    double best_area = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
        const zsize_tag& b = left[i].loop->tree->extent;
        // While nothing is chosen, the first loop is taken whatever its right edge, so the
        // starting value of best never decides.
        if (choice == left.size() || b.xmax > best + geom_tol) {
            choice = i;
            best = b.xmax;
            best_area = left[i].area_get();
            continue;
        }
        if (std::fabs(b.xmax - best) > geom_tol) continue;
        const zsize_tag& c = left[choice].loop->tree->extent;
        // The comparisons are strict, so boxes that only share an edge are not rivals.
        const bool overlap = b.xmin < c.xmax && c.xmin < b.xmax && b.ymin < c.ymax && c.ymin < b.ymax;
        if (!overlap) continue;
        const double area = left[i].area_get();
        // The area is signed: a clockwise 8 by 8 square counts as -64 and loses to a
        // counter-clockwise 2 by 2 one with 4. Equal areas keep the earlier loop.
        if (area > best_area) {
            choice = i;
            best_area = area;
            // The bar never drops: if an edge at 10.000 ties with 10.004 and wins on area, best
            // stays 10.004, so a run of ties cannot drift to the left.
            best = std::fmax(best, b.xmax);
        }
    }
    return choice == left.size() ? 0 : choice;
}

void model_nest(bool bridge, zloop** list, int16_t* count)
{
    std::vector<model_entry> left;
    for (zloop* l = *list; l != nullptr; l = l->next) {
        l->kind = path_signed_area(l->items) >= 0 ? LOOP_CCW : LOOP_CW;
        // model_pick reads the box from the tree's root, so each loop needs a tree before the
        // first choice.
        if (l->tree == nullptr) l->tree = loop_tree_build(l->items);
        left.push_back({l});
    }
    *list = nullptr;
    zloop* result = nullptr;
    zloop* holes_all = nullptr;
    while (!left.empty()) {
        const size_t oi = model_pick(left);
        zloop* o = left[oi].loop;
        std::vector<zloop*> dv;
        std::vector<model_entry> kept;
        for (size_t i = 0; i < left.size(); ++i) {
            if (i == oi) continue;
            if (loop_inside_loop(left[i].loop, o)) dv.push_back(left[i].loop);
            else kept.push_back(left[i]);
        }
        left = kept;
        // The link still points into the input list and must be cut before the loop is put into
        // another one.
        o->next = nullptr;
        zloop* d = nullptr;
        zloop* f = nullptr;
        std::vector<bool> deeper(dv.size(), false);
        for (size_t i = 0; i < dv.size(); ++i) {
            // Two set groups that differ, such as 1000 and 1001, make the inner loop deeper even
            // when nothing lies between it and the outline; a group of 0 leaves the decision to
            // the nesting alone.
            if (dv[i]->group >= 1 && o->group >= 1 && dv[i]->group != o->group) deeper[i] = true;
            for (size_t k = 0; k < dv.size() && !deeper[i]; ++k)
                if (k != i && loop_inside_loop(dv[i], dv[k])) deeper[i] = true;
        }
        for (size_t i = 0; i < dv.size(); ++i) {
            dv[i]->next = nullptr;
            looplist_append(dv[i], deeper[i] ? &f : &d);
        }
        // Direct holes are numbered before the deeper loops. With a count of 5 on entry, the first
        // hole found gets order 6000.
        for (zloop* l = d; l != nullptr; l = l->next) l->order = 1000 * ++*count;
        for (zloop* l = f; l != nullptr; l = l->next) {
            l->order = 1000 * ++*count;
            // Deeper loops go back behind the ones left and are later chosen as outlines or found
            // as holes of another outline, in which case they are numbered again.
            left.push_back({l});
        }
        if (!bridge) {
            loop_orient(o, LOOP_CCW);
            // Each outline goes to the front, which gives the reverse order of choice; the holes
            // wait in their own list until every outline is placed.
            o->next = result;
            result = o;
            for (zloop* l = d; l != nullptr; l = l->next) loop_orient(l, LOOP_CW);
            if (d != nullptr) looplist_append(d, &holes_all);
        } else {
            loop_bridge_holes(o, d, &result);
        }
    }
    if (!bridge && holes_all != nullptr) looplist_append(holes_all, &result);
    *list = result;
}

// Both windings start at the same corner, (x0, y0), and differ only in the direction of travel.
zitem* rect(float x0, float y0, float x1, float y1, bool ccw)
{
    return ccw ? polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true)
               : polyline({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, true);
}

// One loop per rectangle, its index in the name.
struct loop_spec {
    float x0, y0, x1, y1;
    bool ccw;
    int16_t group;
};

zloop* loops_of(const std::vector<loop_spec>& specs)
{
    zloop* list = nullptr;
    for (size_t i = 0; i < specs.size(); ++i) {
        const loop_spec& s = specs[i];
        zloop* l = nullptr;
        loop_new(&l);
        l->items = rect(s.x0, s.y0, s.x1, s.y1, s.ccw);
        l->group = s.group;
        // The zero-padded index identifies the rectangle in both lists, so a mismatch in the
        // printed text leads back to its spec.
        text_format(l->name, sizeof l->name, "%09zu", i);
        looplist_append(l, &list);
    }
    return list;
}

std::string describe(const zloop* list)
{
    std::string out;
    char buf[160];
    for (const zloop* l = list; l != nullptr; l = l->next) {
        // The precision limits the read to the nine index digits. Coordinates print with six
        // significant digits, enough to tell 10.002 from 10.004.
        std::snprintf(buf, sizeof buf, "[%.9s k%d o%d g%d:", l->name, l->kind, l->order, l->group);
        out += buf;
        for (const zitem* it = l->items; it != nullptr; it = it->link) {
            zcoord_tag s, e;
            item_end_points(it, &s, &e);
            std::snprintf(buf, sizeof buf, " %g,%g>%g,%g t%d", s.x, s.y, e.x, e.y, it->type);
            out += buf;
        }
        out += "]\n";
    }
    return out;
}

// Random rectangles on a coarse grid whose right edges tie within the
// tolerance, chain through it or clear it, some inside others.
std::vector<loop_spec> random_specs(std::mt19937& rng, int n)
{
    const float jitter[] = {0.0f, 0.002f, 0.004f, 0.006f, 0.011f, 0.03f};
    std::uniform_int_distribution<int> cell(0, 5), pick(0, 5), size(1, 4), coin(0, 1), grp(0, 3);
    std::vector<loop_spec> v;
    for (int i = 0; i < n; ++i) {
        const float x1 = 10.0f * cell(rng) + jitter[pick(rng)];
        // The width is at most 8.03 while the columns stand 10 apart, so boxes overlap and nest
        // only within one column.
        const float w = 2.0f * size(rng) + jitter[pick(rng)];
        const float y0 = 3.0f * cell(rng) + 0.5f * coin(rng);
        const float h = 2.0f * size(rng);
        // About one loop in four gets group 1000 or 1001, which brings the rule on differing
        // groups into play.
        const int16_t group = grp(rng) == 0 ? static_cast<int16_t>(1000 + coin(rng)) : 0;
        v.push_back({x1 - w, y0, x1, y0 + h, coin(rng) == 1, group});
    }
    return v;
}

}  // namespace

TEST(LoopNestModel, SortedBoxesGiveThePlainScansNesting)
{
    state_scope state;
    std::mt19937 rng(49);
    for (int round = 0; round < 40; ++round) {
        const std::vector<loop_spec> specs = random_specs(rng, 10 + round * 2);
        for (const bool bridge : {false, true}) {
            // Nesting relinks and turns the loops it is given, so each side works on its own
            // records built from the same specs.
            zloop* a = loops_of(specs);
            zloop* b = loops_of(specs);
            // Starting at 5 shows that the count is carried on and not reset.
            int16_t ca = 5, cb = 5;
            looplist_nest(bridge, &a, &ca);
            model_nest(bridge, &b, &cb);
            EXPECT_EQ(ca, cb) << "round " << round << " bridge " << bridge;
            EXPECT_EQ(describe(a), describe(b)) << "round " << round << " bridge " << bridge;
            looplist_free(&a);
            looplist_free(&b);
        }
    }
}
