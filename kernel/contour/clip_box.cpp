// Fill lists cut to outlines: the runs of a fill list clipped by region
// combination against each outline, filled runs kept inside as "F" sections,
// line runs kept outside as "L" sections.

#include "kernel/contour/clip_box.h"

#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/runtime/line_nav.h"

namespace {

// One run of the fill list: its class and a copy of its curves.
struct zfillrun {
    // Above 1000 the run is clipped as a filled area, otherwise as lines; curves met while no run
    // is open get 0 and so go the line way.
    int16_t code;
    zitem* items;
};

// Takes over the items and puts them at the end of out between a section head and a closing TNULL.
// The counter goes up before the label is made, so a count of 7 on entry labels this section 8.
void fill_section_append(int16_t code, int16_t stroke, char letter, int* number, zitem* items, zitem** out)
{
    zitem* head = item_new_section();
    zsectitem* s = item_as_section(head);
    head->sclass = code;
    s->stroke = stroke;
    ++*number;
    label_make(*number, letter, s->name);
    itemlist_append(out, head);
    itemlist_concat(items, out);
    zitem* end = nullptr;
    item_new(&end, TNULL);
    itemlist_append(out, end);
}

}  // namespace

// The result replaces the input list: its curves are first copied into runs, the old list is
// freed, and the new sections are appended through the same pointer.
void fills_clip_to_outlines(const zitem* outlines, int* number, zitem** fills)
{
    zitem* copy = nullptr;
    zitem* tail = nullptr;
    for (const zitem* it = outlines; it != nullptr; it = it->link)
        if (item_is_curve(it)) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append_tail(c, &copy, &tail);
        }
    zloop* loops = nullptr;
    looplist_from_chain(zchainloopsargs{false, false, true, copy, &loops});
    itemlist_free(&copy);
    // The fill list cut into runs.
    std::vector<zfillrun> runs;
    // A section head starts a run only at depth 0. Heads 2000 and then 3000 nested in it, each
    // followed by a curve, give one run of class 2000 with both curves.
    int depth = 0;
    bool open = false;
    for (const zitem* it = *fills; it != nullptr; it = it->link) {
        if (it->kind == TSECTION) {
            if (depth == 0) {
                runs.push_back(zfillrun{it->sclass, nullptr});
                open = true;
            }
            ++depth;
        } else if (it->kind == TNULL) {
            if (depth > 0) --depth;
            open = false;
        } else if (item_is_curve(it)) {
            if (!open) {
                runs.push_back(zfillrun{0, nullptr});
                open = true;
            }
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append(&runs.back().items, c);
        }
    }
    itemlist_free(fills);
    for (zfillrun& run : runs) {
        if (run.items == nullptr) continue;
        // Gives the run a non-negative signed area before clipping; this turns line runs round
        // too.
        if (path_signed_area(run.items) < 0) chain_reverse(&run.items);
        for (zloop* l = loops; l != nullptr; l = l->next) {
            // Each outline cuts a fresh copy of the whole run, so a fill reaching into two
            // outlines yields sections for both.
            zitem* r = itemlist_copy(run.items);
            if (run.code > 1000) {
                zloop* regions = nullptr;
                zitemtree* rtree = loop_tree_build(r);
                zitemtree* ltree = l->tree != nullptr ? nullptr : loop_tree_build(l->items);
                region_combine(l->items, l->tree != nullptr ? l->tree : ltree, r, rtree, REGION_AND, &regions);
                r = nullptr;
                // No combined region can still mean that the outline lies wholly within the fill.
                // Its start point is tested against the run, and if inside, the whole outline
                // becomes the section.
                if (regions == nullptr) {
                    zitemtree* probe = loop_tree_build(run.items);
                    const zcoord_tag s = item_start_point_val(l->items);
                    float angle = 0.0f;
                    uint8_t bridged = 0;
                    if (itemtree_locate_point(&s, probe, &angle, &bridged) == LOCATE_INSIDE)
                        fill_section_append(run.code, 10, 'F', number, itemlist_copy(l->items), fills);
                    itemtree_free_nodes(&probe);
                }
                // Only a tree built here is freed; one belonging to the loop stays with it.
                if (ltree != nullptr) itemtree_free_nodes(&ltree);
                for (zloop* g = regions; g != nullptr; g = g->next)
                    fill_section_append(run.code, 10, 'F', number, itemlist_copy(g->items), fills);
                looplist_free(&regions);
            } else {
                items_clip_by_region(l->items, nullptr, 1, 0, 0, &r);
                if (r != nullptr) fill_section_append(run.code, 0, 'L', number, r, fills);
                // The section now holds these items, so the free below must not reach them.
                r = nullptr;
            }
            itemlist_free(&r);
        }
        itemlist_free(&run.items);
    }
    looplist_free(&loops);
}
