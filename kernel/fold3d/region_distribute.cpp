// The distribution of a flat section's lines and graphics over faces: one
// scan of the section gathers runs of items (the lines outside graphics, or
// the lines of one graphics section) and hands each run to the faces whose
// outline box it meets, clipped to the face.

#include "kernel/fold3d/region_distribute.h"

#include <cmath>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

// One zregiondist carries the whole run. region_items_distribute scans the section, copies the
// curves it takes onto the pending list and flushes that list when a graphics section begins or
// ends and once after the scan. region_items_flush picks the class, and region_items_assign drops
// the run if the mode does not want it, or clips it per face. Plain lines end up in a face's
// inner_items, graphics in its print subsections by way of face_region_intersect. Each flush must
// come before the level, class or background fields change, because they describe the run being
// flushed.
constexpr int16_t no_class = 1000;
constexpr int16_t back_print_class = 17;
constexpr int16_t skipped_class = 992;
constexpr int16_t graphics_class_lo = 1001;
constexpr int16_t graphics_class_hi = 1999;
constexpr int16_t graphics_stroke = 10;
constexpr float arc_near_outline = 0.1f;

// The state of one distribution run.
struct zregiondist {
    zdoc_tag* doc;
    int colour_slot;        // 0 modes 0, 2; 1 outside print, 2 back print
    bool closed_only;       // modes 2, 3
    zface* faces;
    int16_t graphics_level; // scan level of the graphics section + 1; 0 outside
    int16_t current_class;
    int16_t bg_value;       // first graphics stroke not a multiple of 10
    int16_t bg_class;
    float bg_width;
    zitem* pending;         // owned
    float outside_length;
    float inside_length;
    zitem* pending_tail;    // last item of pending
};

float list_length(const zitem* list)
{
    float sum = 0;
    for (const zitem* it = list; it; it = it->link) sum += item_length(it);
    return sum;
}

// Type 206 is the one type that depends on the mode: it is left out in mode 0 and taken in the
// others.
bool taken_line_type(int16_t t, int mode)
{
    if (t == 206) return mode != 0;
    return (t >= 1 && t <= 6) || t == 8 || t == 9 || t == 15 || t == 100 || t == 108 || t == 109 || t == 205 ||
           t == 223 || t == 224 || (t >= 251 && t <= 255) || t == 261;
}

void copy_flags_clear(zitem* copy)
{
    copy->pointage = 0;
    copy->subtype = 0;
    if (copy->kind == TLINE) copy->relayout = 0;
}

// Empties the pending list on every path, so the caller can start the next run at once. The caller
// checks that the list is not empty.
void region_items_assign(zregiondist* st, int16_t cls)
{
    const bool inside = st->graphics_level > 0;
    const bool coloured = st->colour_slot > 0;
    // Slot 0 wants lines outside graphics and slots 1 and 2 want graphics, so a run of the other
    // kind is dropped here rather than during the scan.
    if (inside != coloured) {
        itemlist_free(&st->pending);
        st->pending_tail = nullptr;
        return;
    }
    itemlist_beziers_to_arcs(st->doc, &st->pending);
    zsize_tag box;
    itemlist_extent(st->pending, &box);
    if (inside) {
        // Graphics enter the intersection with a signed area of zero or more: a run that measures
        // -25 is reversed first.
        if (path_signed_area(st->pending) < 0) chain_reverse(&st->pending);
    } else {
        // This is the full length before clipping, so it includes the parts inside faces: a line
        // from x -9 to 21 adds 30 even if 12 of it crosses a face.
        st->outside_length += list_length(st->pending);
    }
    // Each face clips only the lines whose boxes meet its own; the others
    // have no part inside it.
    std::vector<zsize_tag> boxes;
    if (!inside)
        for (zitem* it = st->pending; it; it = it->link) {
            zsize_tag b;
            // A segment with a negative radius is boxed by its two end points; an arc can bulge
            // past its ends and needs item_extent.
            if (it->kind == TLINE && item_as_line(it)->seg.radius < 0) {
                const zgeomline_tag& g = item_as_line(it)->seg;
                b = {std::fmin(g.start.x, g.end.x), std::fmax(g.start.x, g.end.x), std::fmin(g.start.y, g.end.y),
                     std::fmax(g.start.y, g.end.y)};
            } else {
                item_extent(it, &b);
            }
            // Growing the box keeps a line that runs exactly along a face's edge from being missed
            // through rounding.
            b.xmin -= geom_tol;
            b.ymin -= geom_tol;
            b.xmax += geom_tol;
            b.ymax += geom_tol;
            boxes.push_back(b);
        }
    for (zface* f = st->faces; f; f = f->next) {
        if (f->outer_taken != 0 || !f->tree || !extent_overlap(&f->tree->extent, &box)) continue;
        if (inside) {
            // face_region_intersect consumes its items, so each face gets a copy and pending stays
            // whole for the next face.
            zloop* loops = face_region_intersect(f, itemlist_copy(st->pending), st->closed_only);
            for (zloop* l = loops; l; l = l->next) {
                zitemtree* node = nullptr;
                section_build(st->doc, loop_take_items(l), 0, &node);
                if (node) face_print_subsection_add(node, cls, graphics_stroke, st->colour_slot, f);
            }
            looplist_free(&loops);
        } else {
            zsize_tag fbox;
            itemlist_extent(f->outline, &fbox);
            zitem* k = nullptr;
            zitem* tail = nullptr;
            size_t i = 0;
            // The index must advance with the item even when a line is passed over, since boxes[i]
            // belongs to the i-th pending item.
            for (const zitem* it = st->pending; it; it = it->link, i++)
                if (extent_overlap(&boxes[i], &fbox))
                    if (zitem* c = item_copy(it)) itemlist_append_tail(c, &k, &tail);
            if (!k) continue;
            zitem* outline = itemlist_copy(f->outline);
            items_clip_by_region(outline, nullptr, 0, 0, 0, &k);
            itemlist_free(&outline);
            // Arcs that merely follow the outline go before the measuring, so they do not count as
            // inside length.
            outline_arcs_remove(f->outline, &k);
            // Measured before the concat, which joins k to the lines the face already holds from
            // earlier runs.
            st->inside_length += list_length(k);
            if (k) itemlist_concat(k, &f->inner_items);
        }
    }
    itemlist_free(&st->pending);
    // The tail pointed into the freed list; the next append must start afresh.
    st->pending_tail = nullptr;
}

// Graphics gathered after a background stroke was taken go to the faces with
// the background's class, so a background section gives its colour to the
// print it frames.
void region_items_flush(zregiondist* st)
{
    if (st->graphics_level > 0 && st->colour_slot > 0 && st->bg_value != 0)
        region_items_assign(st, st->bg_class);
    else
        region_items_assign(st, st->current_class);
}

}  // namespace

void region_items_distribute(zdoc_tag* doc, zitemtree* section, zface* faces, int mode, int16_t* outside_colour,
                             int16_t* inside_colour, uint8_t* outside_flag)
{
    *outside_colour = 0;
    *inside_colour = 0;
    *outside_flag = 0;
    const bool graphics_mode = mode == 1 || mode == 3;
    // Mode 3, for instance, starts with slot 1 and closed_only true, mode 0 with slot 0 and
    // closed_only false.
    zregiondist st{doc, graphics_mode ? 1 : 0, mode >= 2, faces, 0, no_class, 0, no_class, 0, nullptr, 0, 0, nullptr};
    // Depths of the open class-17 section and of the outermost open graphics-class section; 0
    // means none is open.
    int16_t back_level = 0, class_level = 0;
    static const ztransform_tag identity{0, 0, 1, 0, 0, 1};
    zscandata* scan = nullptr;
    scan_start_section(doc, section, nullptr, geom_tol, identity, &scan);
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        const int16_t v = scan->section_depth;
        // A TNULL item closes a section, and its depth tells which of the remembered levels end
        // with it.
        if (item->kind == TNULL) {
            item_free(&item);
            if (v <= back_level) {
                back_level = 0;
                if (graphics_mode) st.colour_slot = 1;
            }
            // A graphics section at depth 1 sets the level to 2, so an end at depth 1 closes it
            // while the end of a strokeless section at depth 2 inside it does not. The flush comes
            // first because it reads graphics_level and bg_value.
            if (v < st.graphics_level) {
                if (st.pending) region_items_flush(&st);
                st.graphics_level = 0;
                st.bg_value = 0;
                if (v <= class_level) {
                    class_level = 0;
                    st.current_class = no_class;
                }
            }
            continue;
        }
        if (item->kind == TSECTION) {
            const zsectitem* h = item_as_section(item);
            const int16_t c = item->sclass, s = h->stroke;
            bool skip = false;
            if (c == back_print_class) {
                back_level = v;
                // Modes 0 and 2 stay on slot 0 here, so in mode 0 a background inside a class-17
                // section still reports its class as the outside colour.
                if (graphics_mode) st.colour_slot = 2;
            } else if (c >= graphics_class_lo && c <= graphics_class_hi) {
                if (s > 0) {
                    // What is pending was gathered before this section and must leave with the old
                    // class and level.
                    if (st.pending) region_items_flush(&st);
                    // Stroke 15 leaves 5 and is taken as the background, stroke 10 leaves 0 and is
                    // not. The first one found holds until the graphics level closes.
                    if (st.bg_value == 0 && s % 10 > 0) {
                        st.bg_value = s;
                        st.bg_class = c;
                        st.bg_width = h->stroke_width;
                    }
                    st.graphics_level = static_cast<int16_t>(v + 1);
                }
                st.current_class = c;
                if (bg_name_test(h->name) && s == graphics_stroke && mode <= 1) {
                    (st.colour_slot == 2 ? *inside_colour : *outside_colour) = c;
                    // The skip is only noted here, because h points into the item, which is freed
                    // before the scan is told to pass over the section.
                    skip = true;
                }
                if (class_level == 0) class_level = v;
            } else if (c == skipped_class) {
                skip = true;
            }
            item_free(&item);
            if (skip) scan_skip_section(scan);
            continue;
        }
        if (!item_is_curve(item)) continue;   // the tree's own item: not ours to free
        if (st.graphics_level > 0) {
            if (item->type == 98) continue;
            // The tree keeps its own item; pending owns copies, which region_items_assign frees.
            zitem* copy = item_copy(item);
            copy_flags_clear(copy);
            // Types below 20 are merged into 14, while 20 and above keep their type.
            if (copy->type < 20) copy->type = 14;
            itemlist_append_tail(copy, &st.pending, &st.pending_tail);
        } else if (item_length(item) > geom_tol && taken_line_type(item->type, mode)) {
            zitem* copy = item_copy(item);
            if (copy->type == 100) copy->type = 3;
            // In mode 2 the copies keep their pointage, subtype and relayout values.
            if (mode <= 1) copy_flags_clear(copy);
            itemlist_append_tail(copy, &st.pending, &st.pending_tail);
        }
    }
    if (scan) scan_end(&scan);
    // Lines after the last graphics section have no section end to flush them.
    if (st.pending) region_items_flush(&st);
    // With 30 of line and 12 inside, 30 > 2 * 12 + 5 sets the flag. The 5 keeps short strays from
    // setting it: 5 wholly outside is not more than 5.
    if (mode == 0) *outside_flag = st.outside_length > 2 * st.inside_length + 5 ? 1 : 0;
}

zloop* face_region_intersect(zface* face, zitem* items, bool closed_only)
{
    zloop* result = nullptr;
    int16_t count = 0;
    // With a gap in either chain, closed loops are gathered first and combined one by one; two
    // gapless chains are combined directly further down.
    if (chain_has_gap(items) || chain_has_gap(face->outline)) {
        bool other_types = false;
        for (const zitem* it = face->outline; it; it = it->link)
            if (it->type != 1) other_types = true;
        // Under closed_only an outline of mixed types is cut down to its type 1 items, which may
        // then close no loop and give an empty result.
        zitem* o = closed_only && other_types ? itemlist_copy_type(1, face->outline) : itemlist_copy(face->outline);
        zloop* l = loops_from_items(items, closed_only);
        zitem* p = loops_closed_items(o);
        itemlist_free(&o);
        if (p && l) {
            for (zloop* loop = l; loop; loop = loop->next) {
                // region_combine takes over its third argument, so each loop but the last gets a
                // copy of p. The last gets p itself, which is then nulled so that the free below
                // does not release it again.
                zitem* b = loop->next ? itemlist_copy(p) : p;
                if (!loop->next) p = nullptr;
                zloop* part = nullptr;
                region_combine(loop->items, loop->tree, b, nullptr, 0, &part);
                looplist_append_list(part, &result, &count);
            }
        }
        itemlist_free(&p);
        looplist_free(&l);
        itemlist_free(&items);
        return result;
    }
    bool aux = false;
    for (const zitem* it = face->outline; it; it = it->link)
        if (it->type == 99) aux = true;
    // The outline and tree are borrowed from the face unless a type 99 item forces a rebuilt pair,
    // which own and own_tree hold until the end.
    zitem* o = face->outline;
    zitemtree* otree = face->tree;
    zitem* own = nullptr;
    zitemtree* own_tree = nullptr;
    if (aux) {
        own = loops_closed_items(face->outline);
        section_build_cur(itemlist_copy(own), 0, &own_tree);
        o = own;
        otree = own_tree;
    }
    zcoord_tag p{0, 0};
    if (otree) itemtree_interior_point(otree, &p);
    zitemtree* items_tree = nullptr;
    section_build_cur(itemlist_copy(items), 0, &items_tree);
    // This has to be settled before region_combine consumes the items.
    const int16_t where = itemtree_locate_point_tol(&p, items_tree, geom_tol);
    itemtree_free(&items_tree);
    region_combine(o, otree, items, nullptr, 0, &result);
    // No loops came out, yet a point inside the face lies inside the items: they cover the face
    // completely, so the answer is its whole outline.
    if (!result && where == LOCATE_INSIDE && o) {
        loop_new(&result);
        result->items = itemlist_copy(o);
    }
    itemlist_free(&own);
    itemtree_free(&own_tree);
    return result;
}

void outline_arcs_remove(const zitem* outline, zitem** list)
{
    // slot addresses the link that holds the current item, so the head and later items are removed
    // alike.
    zitem** slot = list;
    while (*slot) {
        zitem* it = *slot;
        bool along = false;
        if (it->kind == TLINE) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            if (s.radius > 0 && std::fabs(s.sweep) < 1) {
                zcoord_tag mid;
                item_mid_point(it, &mid);
                along = true;
                // All three points must be near. The ends alone would also match an arc that
                // starts and ends on the outline but bulges 0.2 away from it.
                for (const zcoord_tag& q : {mid, s.start, s.end}) {
                    zcoord_tag foot;
                    float at = 0;
                    if (!chain_nearest_point(outline, &q, &foot, &at) ||
                        std::hypot(static_cast<double>(q.x - foot.x), static_cast<double>(q.y - foot.y)) >
                            arc_near_outline)
                        along = false;
                }
            }
        }
        if (along) {
            *slot = it->link;
            // The item is detached before it is freed, and slot stays where it is so that the
            // following item is examined next.
            it->link = nullptr;
            item_free(&it);
        } else {
            slot = &it->link;
        }
    }
}
