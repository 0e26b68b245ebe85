// The loop stages: items are gathered while the stream runs; lines outside
// groups are clipped by the reference regions, group fills, group outlines
// and text strokes are combined with them (intersection for INSIDE and
// INLOOP, difference for OUTSIDE and OUTLOOP, union for ADDLOOP), and each
// resulting loop goes out as a filled section named "F<n>".

#include "kernel/output/loop_stages.h"

#include <cstdlib>

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/item_explode.h"
#include "kernel/geom/extent.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/scan.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/text_strokes.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/ruletypes/stroke_outline.h"
#include "kernel/runtime/line_nav.h"

namespace {

// Turns a stream of section, line and text items into numbered sections measured against a
// reference section. loop_stage_init has to run first, because loop_stage_item works on the record
// stored with the stage and only sets a message code when there is none. Lines and beziers are
// copied into the record's chain until a text, a stroked group's start or end, or the close of the
// outermost section calls loop_stage_flush. The flush clips lines outside groups and combines
// group items as regions. Both ways end in emit_section, which numbers and brackets the result.
constexpr int32_t LOOP_NO_EXPAND_FLAG = 1;   // step flag: special rules stay as they are
constexpr ztransform_tag unit_placement{0, 0, 1, 0, 0, 1};

// These two modes keep only what lies in the reference, so groups and texts whose extents miss it
// can be dropped before any region work.
bool inside_mode(int mode)
{
    return mode == 1 || mode == 3;
}

// In region_combine the reference is A and the new chain is B, so the difference is the chain
// minus the reference. Mode 2 therefore leaves nothing of a square from 10 to 30 inside a
// reference from 0 to 100.
int16_t combine_mode(int mode)
{
    if (inside_mode(mode)) return REGION_AND;
    if (mode == 2 || mode == 4) return REGION_B_MINUS_A;
    return REGION_OR;
}

zloopstage* record_of(zchainnode* stage)
{
    return static_cast<zloopstage*>(*proc_stage_data(stage));
}

void chain_append(zloopstage* r, zitem* chain)
{
    while (chain != nullptr) {
        // The link is read before the append, because the item then belongs to the other list.
        zitem* next = chain->link;
        itemlist_append_tail(chain, &r->chain, &r->tail);
        chain = next;
    }
}

void work_scan_make(zdoc_tag* doc, zloopstage* r)
{
    // The flag is tested instead of the pointer, so the scan is requested only once per record,
    // whatever the first call returned.
    if (r->work_scan_made) return;
    r->work_scan = scan_new_doc(doc, unit_placement);
    r->work_scan_made = 1;
}

bool overlaps_reference(zsize_tag box, const zloopstage* r)
{
    // Without a reference section nothing overlaps, so the inside modes drop every group and text.
    // The test compares boxes only; the exact cut is left to the region code.
    if (r->reference_section == nullptr) return false;
    zsize_tag ref = r->reference_section->extent;
    return extent_overlap(&box, &ref);
}

// The section item that opens an emitted section.
zitem* section_open(int16_t sclass, int16_t stroke, float width, const char* name10)
{
    zitem* s = item_new_section();
    zsectitem* si = item_as_section(s);
    s->sclass = sclass;
    si->stroke = stroke;
    si->stroke_width = width;
    si->placement = unit_placement;
    // The name is a fixed field of section_name_len characters without a terminator. A null name10
    // leaves the name as item_new_section made it.
    if (name10 != nullptr)
        for (int i = 0; i < section_name_len; ++i) si->name[i] = name10[i];
    return s;
}

// One numbered section with the chain, the enclosing section opened first.
void emit_section(int16_t sclass, int16_t stroke, zitem* chain, zchainnode* stage, zloopstage* r)
{
    // The enclosing section is opened only when there is something to put in it, so a scan with no
    // result hands out no empty bracket.
    if (!r->enclosing_open) {
        itemseq_append_item(stage, section_open(0, 0, 0.0f, nullptr));
        r->enclosing_open = 1;
    }
    // Counting up before the label is made lets the names start at F1. The count is not reset when
    // the enclosing section closes, so numbers stay unique for the life of the record.
    ++r->emitted;
    char name[section_name_len];
    label_make(r->emitted, 'F', name);
    itemseq_append_item(stage, section_open(sclass, stroke, 0.0f, name));
    itemseq_append_chain(stage, chain);
    itemseq_append_null(stage);
}

// The special-rule pieces the work scan still holds join the chain.
void expansion_flush(zdoc_tag* doc, zloopstage* r)
{
    if (r->work_scan == nullptr || r->work_scan->sr_chain == nullptr) return;
    // No new line is passed in, so the call deals only with the pieces already waiting in
    // sr_chain.
    zitem* none = nullptr;
    bool expanded = false;
    chain_append(r, special_rule_try_expand(doc, r->work_scan, SR_MODE_EXPAND, false, &none, &expanded, 0, nullptr));
}

}  // namespace

void loop_stage_init(zdoc_tag* doc, zchainnode* stage)
{
    loop_stage_free(stage);
    auto* r = static_cast<zloopstage*>(std::calloc(1, sizeof(zloopstage)));
    r->group_class = r->outline_class = LOOP_BASE_CLASS;
    // Lines outside groups pass the same window test in the flush, so the value must be 1 whenever
    // no group is open.
    r->group_in_window = 1;
    // The choice is read from the step's flags, which outlive the record, so it still holds when
    // the stage is set up again.
    r->expand_rules = (stage->flags & LOOP_NO_EXPAND_FLAG) != 0 ? 0 : 1;
    r->reference_section = doc->pos2.section != nullptr ? doc->pos2.section : doc->root;
    if (r->reference_section != nullptr) section_item_list(r->reference_section, &r->reference);
    *proc_stage_data(stage) = r;
    stage->word1 = 2;
}

void loop_stage_free(zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    auto* r = static_cast<zloopstage*>(*data);
    if (r == nullptr) return;
    itemlist_free(&r->chain);
    if (r->work_scan != nullptr) scan_release(&r->work_scan);
    std::free(r);
    *data = nullptr;
}

void loop_stage_no_expand(zchainnode* chain)
{
    for (zchainnode* n = chain; n != nullptr; n = n->next) {
        if (n->step < LOOP_STAGE_FIRST || n->step > LOOP_STAGE_LAST) continue;
        n->flags |= LOOP_NO_EXPAND_FLAG;
        // The flag serves later calls of loop_stage_init; a record that already exists has read it
        // before and must be changed directly.
        if (n->stage != nullptr)
            if (zloopstage* r = record_of(n)) r->expand_rules = 0;
        return;
    }
}

void loop_stage_emit_one(int16_t sclass, int16_t stroke, zitem* chain, zchainnode* stage, zloopstage* r)
{
    if (chain == nullptr) return;
    emit_section(sclass, stroke, chain, stage, r);
}

void loop_stage_emit_regions(zdoc_tag*, zitem* chain, int16_t sclass, zchainnode* stage, int mode, zloopstage* r)
{
    if (chain == nullptr) return;
    zitemtree* tree = loop_tree_build(chain);
    zloop* loops = nullptr;
    region_combine(r->reference, r->reference_section, chain, tree, combine_mode(mode), &loops);
    for (zloop* l = loops; l != nullptr; l = l->next) {
        zitem* items = loop_take_items(l);
        // Outlines come through here as well, so they too leave as filled sections with stroke
        // code 10, not with the group's own code.
        if (items != nullptr) emit_section(sclass, LOOP_FILL_STROKE, items, stage, r);
    }
    looplist_free(&loops);
}

void loop_stage_emit_chains(zdoc_tag* doc, zitem* list, int16_t sclass, zchainnode* stage, int mode, zloopstage* r)
{
    zitem* run = nullptr;
    zitem** tail = &run;
    auto run_end = [&]() {
        zitem* chain = run;
        run = nullptr;
        tail = &run;
        loop_stage_emit_regions(doc, chain, sclass, stage, mode, r);
    };
    while (list != nullptr) {
        zitem* it = list;
        list = it->link;
        it->link = nullptr;
        // With lines, null, section of class 0, lines, both brackets are dropped and one run
        // results. With class 1500 the null ends the run, and the section then ends an empty one,
        // which emits nothing.
        if (it->kind == TNULL && list != nullptr && list->kind == TSECTION && list->sclass <= 999) {
            // A plain sub-section after a closed one: the run goes on across both.
            item_free(&it);
            itemlist_free_first(&list);
            continue;
        }
        if (it->kind == TNULL || it->kind == TSECTION) {
            item_free(&it);
            run_end();
            continue;
        }
        *tail = it;
        tail = &it->link;
    }
    run_end();
}

void loop_stage_flush(zdoc_tag* doc, zchainnode* stage, int mode, zloopstage* r)
{
    // This comes before the chain is taken, so that the waiting pieces are clipped and emitted
    // together with the collected lines.
    if (r->group_depth == 0 && r->expand_rules) expansion_flush(doc, r);
    zitem* chain = r->chain;
    r->chain = r->tail = nullptr;
    if (chain == nullptr) return;
    if (!r->group_in_window) {
        itemlist_free(&chain);
        return;
    }
    if (r->group_depth == 0) {
        // The second argument picks the side that is kept: 0 inside the reference, 1 outside.
        // ADDLOOP also passes 1, so its loose lines within the reference are removed.
        items_clip_by_chain_regions(r->reference, inside_mode(mode) ? 0 : 1, 0, &chain);
        loop_stage_emit_one(0, 0, chain, stage, r);
        return;
    }
    const int16_t s = r->group_stroke;
    zitem* outline = chain;
    if (s >= 10) {
        // The tens of the stroke code ask for a fill and the units for an outline. Code 11 needs a
        // copy, since emitting the fill consumes the chain; code 10 fills only; code 1 skips this
        // block and uses the chain itself as the outline.
        outline = s % 10 != 0 ? itemlist_copy(chain) : nullptr;
        loop_stage_emit_regions(doc, chain, r->group_class, stage, mode, r);
    }
    if (s % 10 == 0) {
        itemlist_free(&outline);
        return;
    }
    // The outline is wrapped in a section and a null item so that its stroke code and width travel
    // with it into section_items_join_chains. loop_stage_emit_chains removes the brackets again.
    zitem* list = section_open(r->outline_class, static_cast<int16_t>(s % 10), r->group_stroke_width, nullptr);
    list->link = outline;
    zitem* end = nullptr;
    item_new(&end, TNULL);
    itemlist_append(&list, end);
    section_items_join_chains(&list);
    loop_stage_emit_chains(doc, list, r->outline_class, stage, mode, r);
}

void loop_stage_text(zdoc_tag* doc, zscandata* scan, zitem* text, zfontdata* font, zchainnode* stage, int mode,
                     zloopstage* r)
{
    zitem* pieces = nullptr;
    item_explode(doc, false, text, &pieces);
    while (pieces != nullptr) {
        zitem* piece = pieces;
        pieces = piece->link;
        piece->link = nullptr;
        if (font == nullptr || piece->kind != TPLOTTEXT) {
            itemseq_append_item(stage, piece);
            continue;
        }
        zitem* strokes = nullptr;
        text_to_strokes(doc, scan, font, 0, piece, false, &strokes);
        if (strokes != nullptr) loop_stage_emit_chains(doc, strokes, r->group_class, stage, mode, r);
    }
}

void loop_stage_item(zdoc_tag* doc, zscandata* scan, zchainnode* stage, int mode, zitem* item)
{
    zloopstage* r = record_of(stage);
    if (r == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    switch (item->kind) {
    case TLINE:
    case TBEZIER: {
        zitem* copy = item_copy(item);
        if (r->group_depth == 0 && r->expand_rules) {
            work_scan_make(doc, r);
            bool expanded = false;
            zitem* out = special_rule_try_expand(doc, r->work_scan, SR_MODE_EXPAND, false, &copy, &expanded, 0, nullptr);
            chain_append(r, out);
        }
        // The expansion can take the line by clearing copy; a line that is still there joins the
        // chain as it is.
        if (copy != nullptr) chain_append(r, copy);
        break;
    }
    case TPLOTTEXT: {
        zfontdata* font = font_get_by_code(doc, item->font);
        // Lines collected so far go out first, which keeps them ahead of the text in the output.
        if (r->chain != nullptr) loop_stage_flush(doc, stage, mode, r);
        if (inside_mode(mode)) {
            zsize_tag box{};
            item_extent_ex(doc, item, false, &box);
            if (!overlaps_reference(box, r)) break;
        }
        loop_stage_text(doc, scan, item_copy(item), font, stage, mode, r);
        break;
    }
    case TSECTION: {
        ++r->depth;
        const zsectitem* si = item_as_section(item);
        if (item->sclass > 999 && si->stroke > 0) {
            // What was collected belongs to the surroundings, so it must go out before the group
            // fields below are overwritten.
            if (r->chain != nullptr) loop_stage_flush(doc, stage, mode, r);
            if (si->stroke < 20) {
                r->group_depth = r->depth;
                r->group_stroke = si->stroke;
                r->group_stroke_width = si->stroke_width;
                // In the other modes a group far from the reference still counts, as a difference
                // or union keeps it, so no box test is made.
                r->group_in_window = inside_mode(mode) ? (overlaps_reference(si->extent, r) ? 1 : 0) : 1;
            }
        }
        if (item->sclass >= 1001 && item->sclass <= 1999) {
            r->group_class = item->sclass;
            if (si->stroke != 10 && si->stroke != 20) r->outline_class = item->sclass;
            if (r->class_depth == 0) r->class_depth = r->depth;
        }
        break;
    }
    case TNULL:
        --r->depth;
        work_scan_make(doc, r);
        // The depth is already lowered here: a group begun at depth 2 is closed when 1 < 2. The
        // flush must precede the resets, because it reads the group's stroke, width and window
        // flag.
        if (r->depth < r->group_depth) {
            if (r->chain != nullptr) loop_stage_flush(doc, stage, mode, r);
            r->group_in_window = 1;
            r->group_depth = 0;
            r->group_stroke = 0;
            if (r->depth <= r->class_depth) {
                r->group_class = r->outline_class = LOOP_BASE_CLASS;
                r->class_depth = 0;
            }
        }
        if (r->depth <= 0) {
            // Special-rule pieces may be waiting while the chain is empty, so the chain alone does
            // not tell whether a last flush is needed.
            if (r->chain != nullptr || (r->expand_rules && r->work_scan != nullptr && r->work_scan->sr_chain != nullptr))
                loop_stage_flush(doc, stage, mode, r);
            if (r->enclosing_open) {
                itemseq_append_null(stage);
                r->enclosing_open = 0;
            }
            r->depth = 0;
        }
        break;
    default:
        break;
    }
}
