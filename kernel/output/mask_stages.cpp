// Mask steps: the mask stack of M (copies of section and mask items, newest
// first) and the cutting of lines by the masks in scope; the rectangle
// sides that MO puts in place of a mask.

#include "kernel/output/mask_stages.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/pipeline.h"
#include "kernel/output/proc_stages.h"

namespace {

constexpr int16_t MASK_SIDE_POINTAGE = 2;

// The unit direction of a mask (its stored direction may carry a length).
zcoord_tag mask_dir(const zmaskitem* m)
{
    const float len = std::hypot(m->direction.x, m->direction.y);
    if (len < 1e-6f) return zcoord_tag{1.0f, 0.0f};
    return zcoord_tag{m->direction.x / len, m->direction.y / len};
}

// Cuts every piece of the list that touches the mask's box by its rectangle.
void clip_by_mask(const zmaskitem* m, zitem** pieces)
{
    const zcoord_tag u = mask_dir(m);
    const float w = m->length1 / 2.0f, h = m->length2 / 2.0f;
    const zcoord_tag p{m->origin.x - w * u.x, m->origin.y - w * u.y};
    const zcoord_tag q{m->origin.x + w * u.x, m->origin.y + w * u.y};
    const float gx = h * std::fabs(u.y), gy = h * std::fabs(u.x);
    const zsize_tag box{std::min(p.x, q.x) - gx, std::max(p.x, q.x) + gx, std::min(p.y, q.y) - gy,
                        std::max(p.y, q.y) + gy};
    zitem* kept = nullptr;
    zitem** tail = &kept;
    zitem* list = *pieces;
    while (list != nullptr) {
        zitem* piece = list;
        list = piece->link;
        piece->link = nullptr;
        const zgeomline_tag seg = item_as_line(piece)->seg;
        if (!seg_in_box(&seg, &box)) {
            *tail = piece;
            tail = &piece->link;
            continue;
        }
        int count = 0;
        zgeomline_tag out[rect_split_outputs];
        seg_split_by_rect(&seg, &m->origin, m->length1, m->length2, &u, &count, out);
        for (int i = 0; i < std::min(count, rect_split_outputs); ++i) {
            zitem* cut = item_copy(piece);
            item_as_line(cut)->seg = out[i];
            item_bridge_pattern_set(nullptr, cut);
            *tail = cut;
            tail = &cut->link;
        }
        item_free(&piece);
    }
    *pieces = kept;
}

// The pieces of a line that the masks in scope leave, appended to the step's
// output (kept out of the per-item path of lines that no mask reaches).
[[gnu::noinline]] void mask_cut_line(zchainnode* stage, const zitem* stack, const zitem* line);

// Whether a mask of the stack reaches the current position.
bool masks_in_scope(const zitem* stack)
{
    for (const zitem* e = stack; e != nullptr; e = e->link) {
        if (e->kind == TMASK) return true;
        if (e->kind == TSECTION && item_as_section(e)->include != 0) return false;
    }
    return false;
}

}  // namespace

void mask_clip_lines(const zitem* stack, const zitem* line, zitem** result)
{
    zitem* pieces = item_copy(line);
    for (const zitem* e = stack; e != nullptr && pieces != nullptr; e = e->link) {
        if (e->kind == TMASK) {
            clip_by_mask(item_as_mask(e), &pieces);
        } else if (e->kind == TSECTION && item_as_section(e)->include != 0) {
            break;  // masks outside an included file do not reach into it
        }
    }
    itemlist_concat(pieces, result);
}

namespace {

void mask_cut_line(zchainnode* stage, const zitem* stack, const zitem* line)
{
    zitem* pieces = nullptr;
    mask_clip_lines(stack, line, &pieces);
    if (pieces != nullptr) itemseq_append_chain(stage, pieces);
}

// The kinds M hands on untouched: all but those that change its stack, and
// lines too while no mask reaches the current position.
void mask_passes_set(zchainnode* stage, const zitem* stack)
{
    uint32_t passes = ~(step_kind_bit(TSECTION) | step_kind_bit(TMASK) | step_kind_bit(TNULL));
    if (masks_in_scope(stack)) passes &= ~step_kind_bit(TLINE);
    pipeline_step_state(stage)->passes = passes;
}

// The stack kept for a section, mask or null item: sections and masks are
// pushed, and a null item pops it down to and including its section.
[[gnu::noinline]] void mask_stack_keep(zchainnode* stage, const zitem* item)
{
    void** data = proc_stage_data(stage);
    zitem* stack = static_cast<zitem*>(*data);
    if (item->kind == TNULL) {
        // The section's masks go out of scope with it.
        while (stack != nullptr) {
            const bool section = stack->kind == TSECTION;
            itemlist_free_first(&stack);
            if (section) break;
        }
    } else {
        itemlist_push(&stack, item_copy(item));
    }
    *data = stack;
    mask_passes_set(stage, stack);
}

// A mask's four sides, appended to the step's output.
[[gnu::noinline]] void mask_outline_draw(zchainnode* stage, const zitem* item)
{
    const zmaskitem* m = item_as_mask(item);
    const zcoord_tag d = mask_dir(m);
    const float w = m->length1 / 2.0f, h = m->length2 / 2.0f;
    const zcoord_tag p{m->origin.x - w * d.x, m->origin.y - w * d.y};
    const zcoord_tag q{m->origin.x + w * d.x, m->origin.y + w * d.y};
    const zcoord_tag n{-d.y * h, d.x * h};
    const zcoord_tag c[4] = {{p.x + n.x, p.y + n.y}, {p.x - n.x, p.y - n.y}, {q.x - n.x, q.y - n.y},
                             {q.x + n.x, q.y + n.y}};
    for (int i = 0; i < 4; ++i) mask_outline_side(&c[i], &c[(i + 1) % 4], stage, item);
}

}  // namespace

void mask_stage_init(zchainnode* stage)
{
    mask_stage_free(stage);
    stage->word1 = 2;
    mask_passes_set(stage, nullptr);
}

bool mask_stage_item(zchainnode* stage, zitem* item)
{
    const zitemtype kind = item->kind;
    if (kind == TLINE) {
        const zitem* stack = static_cast<const zitem*>(*proc_stage_data(stage));
        // Nothing to cut: the line goes on as it came.
        if (!masks_in_scope(stack)) return true;
        mask_cut_line(stage, stack, item);
        return false;
    }
    if (kind == TSECTION || kind == TMASK || kind == TNULL) mask_stack_keep(stage, item);
    return true;
}

void mask_stage_free(zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    zitem* stack = static_cast<zitem*>(*data);
    itemlist_free(&stack);
    *data = nullptr;
}

void mask_outline_side(const zcoord_tag* from, const zcoord_tag* to, zchainnode* stage, const zitem* mask)
{
    zitem* side = nullptr;
    item_new(&side, TLINE);
    side->line = mask->line;
    side->type = mask->type;
    side->pointage = MASK_SIDE_POINTAGE;
    seg_set_line(&item_as_line(side)->seg, from, to);
    itemseq_append_item(stage, side);
}

void mask_outline_stage_init(zchainnode* stage)
{
    pipeline_step_state(stage)->passes = ~step_kind_bit(TMASK);
}

bool mask_outline_stage_item(zchainnode* stage, zitem* item)
{
    if (item->kind != TMASK) return true;
    mask_outline_draw(stage, item);
    return false;
}
