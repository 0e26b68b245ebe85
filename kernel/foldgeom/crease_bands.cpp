// Crease bands: each crease chain offset to both sides, in six lines whose
// five strips shade the bend (the middle strip 0.015 either side of the
// crease), or in two outer lines only when the face holds too many items.
// Cuts are made at points on the items, so lines stay lines and arcs arcs.

#include "kernel/foldgeom/crease_bands.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/foldgeom/outline_gaps.h"
#include "kernel/geom/point.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"

namespace {

constexpr float band_inner = 0.015f;       // half width of the middle strip
constexpr float band_inner_min = 0.1f;     // an inner line shorter than this gives no band
constexpr float band_free_cut = 0.05f;     // inner lines cut back at a free end
constexpr float band_end_trim = 0.025f;    // short end items dropped
constexpr int band_plain_size = 10000;     // above this size only the outer lines are made
constexpr int band_lines = 6;

zitem* chain_last(zitem* chain)
{
    while (chain && chain->link) chain = chain->link;
    return chain;
}

// Keeps the part of the chain before the distance d from its start.
void chain_cut_after(float d, zitem** chain)
{
    zcoord_tag p;
    zitem* at = chain_point_at(*chain, d, &p);
    if (!at) return;
    itemlist_free(&at->link);
    zcoord_tag s = item_start_point_val(at);
    if (point_same(&s, &p)) {
        // The cut falls on the item's start: the item goes too.
        zitem* prev = list_find_prev(*chain, at);
        if (prev) prev->link = nullptr;
        else *chain = nullptr;
        item_free(&at);
        return;
    }
    item_trim_at_point(1, &p, at);
}

// Keeps the part of the chain after the distance d from its start.
void chain_cut_before(float d, zitem** chain)
{
    zcoord_tag p;
    zitem* at = chain_point_at(*chain, d, &p);
    if (!at) return;
    while (*chain != at) {
        zitem* first = *chain;
        *chain = first->link;
        first->link = nullptr;
        item_free(&first);
    }
    const zcoord_tag end = item_end_point_val(at);
    if (point_same(&end, &p)) {
        *chain = at->link;
        at->link = nullptr;
        item_free(&at);
        return;
    }
    item_trim_at_point(2, &p, at);
}

// The first item goes when shorter than t, then the last one.
void chain_drop_short_end_items(float t, zitem** chain)
{
    zitem* first = *chain;
    if (first && first->link && item_length(first) < t) {
        *chain = first->link;
        first->link = nullptr;
        item_free(&first);
    }
    zitem* last = chain_last(*chain);
    if (last && last != *chain && item_length(last) < t) {
        zitem* prev = list_find_prev(*chain, last);
        prev->link = nullptr;
        item_free(&last);
    }
}

zitem* line_between(const zcoord_tag& p, const zcoord_tag& q, int16_t type)
{
    return item_new_line_typed(&p, &q, type, 0);
}

// The closed outline between two lines running the same way: a, a cap from
// its end to b's end, b reversed and a cap back to a's start. Both are
// consumed.
zitem* outline_between(zitem* a, zitem* b, int16_t type)
{
    const zcoord_tag a_start = item_start_point_val(a);
    const zcoord_tag a_end = item_end_point_val(chain_last(a));
    const zcoord_tag b_start = item_start_point_val(b);
    const zcoord_tag b_end = item_end_point_val(chain_last(b));
    zitem* outline = a;
    itemlist_append(&outline, line_between(a_end, b_end, type));
    chain_reverse(&b);
    itemlist_concat(b, &outline);
    itemlist_append(&outline, line_between(b_start, a_start, type));
    return outline;
}

zcontour* contour_of(zitem* outline, int16_t type)
{
    zcontour* c = contour_new();
    c->items = outline;
    c->type = type;
    c->kind = 0;
    contour_box_update(c);
    return c;
}

// Band of one crease; null (nothing made) when an offset fails or, in the
// six-line mode, an inner line is too short.
// The strips are linked at *strip_tail, which moves on to the last link.
zcontour* crease_band(zitem** chain, float w, bool plain, bool start_joined, bool end_joined, int16_t type,
                      zcontour*** strip_tail)
{
    if (plain) {
        zitem* up = chain_offset_safe(w, chain);
        zitem* down = up ? chain_offset_safe(-w, chain) : nullptr;
        if (!down) {
            itemlist_free(&up);
            return nullptr;
        }
        return contour_of(outline_between(up, down, type), type);
    }

    const float g = (w - band_inner) / 2.0f;
    const float offsets[band_lines] = {-w, -band_inner - g, -band_inner, band_inner, band_inner + g, w};
    zitem* lines[band_lines] = {};
    bool ok = true;
    for (int k = 0; k < band_lines && ok; k++) {
        lines[k] = chain_offset_safe(offsets[k], chain);
        ok = lines[k] != nullptr;
        if (ok && k > 0 && k < band_lines - 1) ok = itemlist_length(lines[k]) >= band_inner_min;
    }
    if (ok) {
        // Inner lines stop short of a free end, so that the strips close there.
        for (int k = 1; k < band_lines - 1; k++) {
            if (!end_joined) chain_cut_after(itemlist_length(lines[k]) - band_free_cut, &lines[k]);
            if (!start_joined && lines[k]) chain_cut_before(band_free_cut, &lines[k]);
            if (!lines[k]) ok = false;
        }
    }
    if (!ok) {
        for (zitem*& l : lines) itemlist_free(&l);
        return nullptr;
    }
    // Each line serves two outlines: the strips on its sides, or for the two
    // outer lines a strip and the band; one copy each is enough.
    zitem* band = outline_between(itemlist_copy(lines[band_lines - 1]), itemlist_copy(lines[0]), type);
    for (int k = 0; k + 1 < band_lines; k++) {
        zitem* second = k + 2 < band_lines ? itemlist_copy(lines[k + 1]) : lines[k + 1];
        zcontour* strip = contour_of(outline_between(lines[k], second, type), type);
        lines[k + 1] = k + 2 < band_lines ? lines[k + 1] : nullptr;
        strip->value = offsets[k];
        strip->value2 = offsets[k + 1];
        **strip_tail = strip;
        *strip_tail = &strip->next;
    }
    return contour_of(band, type);
}

}  // namespace

zcontour* crease_bands_build(zfolddesign* design, bool unclamped, zcontour** creases, zcontour** strips)
{
    if (!design || !creases || !strips) return nullptr;

    // Creases too short for their band go, or lose their far end.
    for (zcontour* c = *creases; c;) {
        zcontour* next = c->next;
        if (!c->items) {
            c = next;
            continue;
        }
        const float w = crease_band_width(design, c->items->type);
        zcoord_tag s;
        zcoord_tag e;
        chain_end_points(c->items, &s, &e);
        const float l = std::hypot(e.x - s.x, e.y - s.y);
        if (2.0f * w > l) {
            const float length = itemlist_length(c->items);
            if (length < 3.0f * w) {
                contourlist_unlink(c, creases);
                itemlist_free(&c->items);
                contour_release(&c);
            } else {
                chain_cut_after(length - 2.0f * w, &c->items);
                contour_box_update(c);
            }
        }
        c = next;
    }

    int size = 0;
    for (const zcontour* c = *creases; c; c = c->next) size += 6 * itemlist_count(c->items) + 18;
    const bool plain = size > band_plain_size;

    // Joins with the neighbouring chains, from the ends as they stand now.
    // The lists grow at their tails (a face may hold thousands of strips).
    zcontour* bands = nullptr;
    zcontour* kept = nullptr;
    zcontour** bands_tail = &bands;
    zcontour** kept_tail = &kept;
    zcontour** strip_tail = strips;
    while (strip_tail && *strip_tail) strip_tail = &(*strip_tail)->next;
    zcoord_tag prev_end{};
    bool have_prev = false;
    while (zcontour* c = *creases) {
        *creases = c->next;
        c->next = nullptr;
        if (!c->items) {
            contour_release(&c);
            continue;
        }
        zcoord_tag s;
        zcoord_tag e;
        chain_end_points(c->items, &s, &e);
        const bool start_joined = have_prev && point_same(&s, &prev_end);
        bool end_joined = false;
        if (*creases && (*creases)->items) {
            const zcoord_tag next_start = item_start_point_val((*creases)->items);
            end_joined = point_same(&e, &next_start);
        }
        prev_end = e;
        have_prev = true;

        const int16_t type = c->items->type;
        float w = crease_band_width(design, type);
        if (!unclamped) w = std::min(w, caliper_gap(design->caliper));
        chain_drop_short_end_items(std::min(band_end_trim, 0.4f * itemlist_length(c->items)), &c->items);

        zcontour* band = crease_band(&c->items, w, plain, start_joined, end_joined, type, &strip_tail);
        if (band) {
            *bands_tail = band;
            bands_tail = &band->next;
            contour_box_update(c);
            *kept_tail = c;
            kept_tail = &c->next;
        } else {
            itemlist_free(&c->items);
            contour_release(&c);
        }
    }
    *creases = kept;
    return bands;
}

float face_crease_run_min(const zfolddesign* design, const zface* face)
{
    float result = 1.5f;
    if (!design || !face) return result;
    auto close_run = [&result](float run) {
        if (run > 0.4f && run < result) result = run;
    };
    for (const zfold* f = design->folds; f; f = f->next) {
        if (f->face1 != face && f->face2 != face) continue;
        const zitem* line = f->line_left ? f->line_left : f->line_item;
        float run = 0.0f;
        for (const zitem* it = line; it; it = it->link) {
            if (item_is_fold_line(it)) {
                run += item_length(it);
            } else {
                close_run(run);
                run = 0.0f;
            }
        }
        close_run(run);
    }
    return result;
}

bool items_many_perforations(const zitem* chain)
{
    int n = 0;
    for (const zitem* it = chain; it; it = it->link)
        if (it->type == 103 || it->type == 105) n++;
    return n > 29;
}
