// Face selection, copies and sections of a folded design: outlines shared
// with copies, face values handed on, tear-away visibility.

#include "kernel/foldgeom/face_select.h"

#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/core/item.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

// The faces of the other designs built from the design's source that the
// test picks, each handed to the visit.
template <class Pick, class Visit>
void copies_each(zdoc_tag* doc, const zfolddesign* design, const zface* face, Pick pick, Visit visit)
{
    if (!doc || !doc->fold || !face)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d == design || (design && d->source_design != design->source_design))
            continue;
        for (zface* g = d->faces; g; g = g->next)
            if (g != face && pick(g))
                visit(g);
    }
}

}  // namespace

void face_outlines_share_to_copies(zdoc_tag* doc, const zfolddesign* design)
{
    if (!doc || !doc->fold || !design)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d == design || d->source_design != design)
            continue;
        zface* g = d->faces;
        for (const zface* f = design->faces; f && g; f = f->next, g = g->next) {
            if (g == f)
                continue;
            g->outline = f->outline;
            g->tree = f->tree;
            g->outline_shared = 1;
        }
    }
}

void face_loops_propagate(zdoc_tag* doc, const zfolddesign* design, const zface* face)
{
    if (!face || !face->tree)
        return;
    copies_each(doc, design, face, [&](const zface* g) { return g->tree == face->tree; },
                [&](zface* g) { face_holes_share(face, g); });
}

void face_extra_propagate(zdoc_tag* doc, const zfolddesign* design, const zface* face)
{
    if (!face || !face->inner_tree)
        return;
    copies_each(doc, design, face, [&](const zface* g) { return g->inner_tree == face->inner_tree; },
                [&](zface* g) { g->inner_items = face->inner_items; });
}

void tearaway_visibility_sync(zdoc_tag* doc)
{
    if (!doc || !doc->fold)
        return;
    for (zfolddesign* d = doc->fold->designs; d; d = d->next) {
        if (d->tear_pieces <= 0 || d->tear_away <= 0 || d->tear_piece != 0)
            continue;
        bool piece_shown = false;
        for (const zfolddesign* e = d->next; e && !piece_shown; e = e->next)
            piece_shown = e->tear_away == d->tear_away && e->tear_piece > 0 && e->invisible <= 0;
        const bool pieces_show = d->invisible > 0 && piece_shown;
        for (zfolddesign* e = d->next; e; e = e->next)
            if (e->tear_away == d->tear_away)
                e->invisible = (e->tear_piece > 0) == pieces_show ? 0 : 1;
    }
}

void face_clip_sections(zdoc_tag* doc, const zfolddesign* design, zface* face)
{
    (void)design;
    if (!doc || !face || !face->print)
        return;
    constexpr int16_t code_clip = 14;
    constexpr int clip_limit = 29900;
    section_entries_each(face->print, [&](zitemtree* entry) {
        if (entry->kind == TREE_LEAF || !entry->header)
            return true;
        zitemtree* clip = section_find_child(doc, entry, "CLIP");
        if (!clip)
            return true;
        itemtree_clear(clip);
        zitem* copy = itemlist_copy(face->outline);
        itemlist_fill_type_pointage(copy, 0, code_clip);
        if (copy)
            section_append_items(doc, copy, clip, clip_limit);
        return true;
    });
}
