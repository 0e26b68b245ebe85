// Section regions: adding and subtracting the regions of two sections through
// the union of regions (a frame around both turns a subtraction into a
// union), hatching a section's region with parallel lines, and clipping a
// chain by a list of loops.

#include "kernel/contour/section_region.h"

#include <cmath>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/hatch_rows.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/model/tree_moves.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float hatch_min_spacing = 0.015f;   // finer spacings make nothing
constexpr float hatch_repeat_spacing = 0.005f;   // at or below it only one line is made
constexpr float frame_margin = 10.0f;   // the subtraction frame lies this far outside both boxes
constexpr int hatch_limit_short = 15000;
constexpr int hatch_limit_long = 30000;
const char frame_name[] = "TEMPRECT  ";

// The largest line number used directly in the section.
int content_last(const zitemtree* node)
{
    if (node == nullptr) return 0;
    int last = 0;
    if (node->left != nullptr) last = node->left->last;
    if (node->right != nullptr && node->right->last > last) last = node->right->last;
    return last;
}

// Only ever widens the target box, so it must already hold a real box before the call.
void box_unite(const zsize_tag& b, zsize_tag* into)
{
    if (b.xmin < into->xmin) into->xmin = b.xmin;
    if (b.ymin < into->ymin) into->ymin = b.ymin;
    if (b.xmax > into->xmax) into->xmax = b.xmax;
    if (b.ymax > into->ymax) into->ymax = b.ymax;
}

// The source's loop sections become the target's; the emptied source goes.
void source_move_into(zitemtree* source, zitemtree* target)
{
    // The children have to move first, since the free that follows takes whatever the source still
    // holds. Only the local pointer is cleared here, so callers must not use theirs afterwards.
    itemtree_move_children(source, target);
    itemtree_free(&source);
    view_line_to_end(target);
}

}  // namespace

// Takes over the source section: the early exits free it or move its content into the target, and
// the last step hands it to the union. Without a source the target is left as it was.
void section_region_add(zsectregionargs args)
{
    zitemtree* source = args.source;
    zitemtree* target = args.target;
    if (source == nullptr) return;
    if (itemtree_is_empty(source) || target == nullptr) {
        itemtree_free(&source);
        return;
    }
    section_build_loops(args.tolerance, source);
    if (itemtree_is_empty(target)) {
        source_move_into(source, target);
        return;
    }
    section_build_loops(args.tolerance, target);
    // Building loops can leave a target empty that was not empty before, so the test is repeated.
    // The source, already built, then simply becomes the content.
    if (itemtree_is_empty(target)) {
        source_move_into(source, target);
        return;
    }
    section_union_regions(zunionargs{0, source, nullptr, 0, target});
}

void section_region_subtract(zsectregionargs args)
{
    zitemtree* source = args.source;
    zitemtree* target = args.target;
    if (source == nullptr) return;
    if (target == nullptr || itemtree_is_empty(target) || itemtree_is_empty(source)) {
        itemtree_free(&source);
        return;
    }
    // The frame needs a line number of its own after the target's content. This is tested before
    // anything is changed, so a full target stays intact and only the source is lost.
    const int line = content_last(target) + 1;
    if (line > LINE_LAST) {
        msgcode_set("UILSPA");
        itemtree_free(&source);
        return;
    }
    // The target becomes a hole in a frame around both; united with the
    // source, the hole is what is left of the target once the frame goes.
    zsize_tag box = target->extent;
    // With a target from 0 to 10 and a source from 5 to 15 in x, the box is 0 to 15 and the frame
    // runs from -10 to 25.
    box_unite(source->extent, &box);
    box.xmin -= frame_margin;
    box.ymin -= frame_margin;
    box.xmax += frame_margin;
    box.ymax += frame_margin;
    zitemtree* frame = itemtree_from_box(&box);
    section_name_insert(frame, frame_name, line, target);
    // The frame must already be in the target here, so that its loops are built together with the
    // outline lying inside it.
    section_build_loops(args.tolerance, target);
    section_build_loops(args.tolerance, source);
    section_union_regions(zunionargs{1, source, nullptr, 0, target});
}

// Uses up both the loops and the chain. Pieces come out in loop order, and a stretch lying in two
// loops comes out twice, since each loop clips the whole chain.
zitem* chain_clip_by_loops(zcliploopsargs args)
{
    zitem* out = nullptr;
    zitem* chain = args.chain;
    zloop* loop = args.loops;
    while (loop != nullptr) {
        zloop* next = loop->next;
        zitem* region = loop_take_items(loop);
        loop_release(&loop);
        loop = next;
        if (region == nullptr) continue;
        if (chain == nullptr) {
            itemlist_free(&region);
            continue;
        }
        // With three loops the first two clip copies and the third clips the chain itself, which
        // leaves the pointer null. If the last loop has no items, the chain is still held here and
        // freed below.
        itemlist_concat(chain_part_in_region(region, &chain, next == nullptr), &out);
    }
    itemlist_free(&chain);
    return out;
}

zitem* chain_part_in_region(zitem* region, zitem** chain, bool last)
{
    zitemtree* tree = loop_tree_build(region);
    zitem* part = *chain;
    if (last) *chain = nullptr;
    else part = itemlist_copy(part);
    items_clip_by_region_ex(zclipargs{region, tree, 0, 0, 0, 0, &part});
    return part;
}

// Turns the outline by minus the angle so that the hatch lines can be made horizontal, clips them
// there and turns the kept pieces back. The source is used up on every path.
void section_hatch(zhatchargs args)
{
    zitemtree* source = args.source;
    zitemtree* target = args.target;
    const double step = std::fabs(static_cast<double>(args.spacing));
    if (source == nullptr) return;
    if (step < hatch_min_spacing || target == nullptr) {
        itemtree_free(&source);
        return;
    }
    zitem* chain = nullptr;
    section_item_list(source, &chain);
    // Only the nodes go; the items live on in the chain just collected.
    itemtree_free_nodes(&source);
    if (chain == nullptr) return;
    int16_t type = args.type, pointage = args.pointage, subtype = args.subtype;
    // The first item of the chain speaks for the whole section, and it is read before the loop
    // building takes the items over.
    if (args.take_attributes) {
        type = chain->type;
        pointage = chain->pointage;
        subtype = chain->subtype;
    }
    ztransform_tag turn, back;
    xform_rotation_d(-static_cast<double>(args.angle), &turn);
    xform_rotation_d(static_cast<double>(args.angle), &back);
    itemlist_transform(&turn, chain);
    zitemtree* tree = loop_tree_build(chain);
    // Copied now because the loop building receives the tree by address and may replace it. This
    // turned box sets the rows and their full width.
    const zsize_tag box = tree->extent;

    zitem* rest = nullptr;
    float area_a = 0, area_b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(0, args.tolerance, &tree, &rest, &area_a, &area_b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    if (tree != nullptr) itemtree_free(&tree);
    looplist_join_groups(loops);

    // The lines cannot outnumber the line numbers left in the target.
    const int room = (args.long_numbering ? hatch_limit_long : hatch_limit_short) - content_last(target);
    zitem* lines = nullptr;
    zitem* tail = nullptr;
    int made = 0;
    for (int k = 1;; ++k) {
        // Starting at 1 and stopping at the top keeps lines off both box edges: a box from 0 to 10
        // with step 2.5 gives 2.5, 5 and 7.5. Multiplying avoids summing up rounding errors.
        const double y = static_cast<double>(box.ymin) + k * step;
        if (y >= box.ymax) break;
        if (++made > room) {
            msgcode_set("UILSPA");
            itemlist_free(&lines);
            looplist_free(&loops);
            return;
        }
        const zcoord_tag left{box.xmin, static_cast<float>(y)};
        const zcoord_tag right{box.xmax, static_cast<float>(y)};
        // Odd rows run left to right and even rows right to left, so each row starts on the side
        // where the previous one ended.
        zitem* l = k % 2 == 1 ? item_new_line_typed(&left, &right, type, pointage)
                              : item_new_line_typed(&right, &left, type, pointage);
        l->subtype = subtype;
        itemlist_append_tail(l, &lines, &tail);
        if (args.spacing <= hatch_repeat_spacing) break;
    }
    zitem* kept = hatch_rows_clip_by_loops(loops, lines);
    if (kept == nullptr) return;
    itemlist_transform(&back, kept);
    // The limit is passed again because the room was counted in uncut rows, and clipping can break
    // one row into several pieces.
    section_append_items(current_doc_get(), kept, target, args.long_numbering ? hatch_limit_long : hatch_limit_short);
    if (!msgcode_ok()) return;
    view_line_to_end(target);
}

void section_hatch_plain(float spacing, float angle, float tolerance, zitemtree* source, zitemtree* target,
                         bool long_numbering, bool take_attributes, int16_t type, int16_t pointage)
{
    // The subtype is 0 unless attributes are taken from the source, which replaces it along with
    // type and pointage.
    section_hatch(zhatchargs{spacing, angle, tolerance, source, target, long_numbering, take_attributes, type,
                             pointage, 0});
}
