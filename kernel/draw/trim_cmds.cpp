// Trimming and intersecting commands. Every command works on copies of the
// items it changes and writes each copy back over its entry with its bridges
// laid out again for the new length; nothing is written before every check
// has passed.

#include "kernel/draw/trim_cmds.h"

#include <cmath>
#include <cstdio>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/congruent.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/intersect.h"
#include "kernel/contour/isect_choose.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/item_contours.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/refset.h"
#include "kernel/draw/trim_path.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/cmd_echo.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/section_edit.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Cuts lines and beziers, or moves their ends, on copies that replace the stored entries at the
// end. trim_cmd chooses between two ways: with LEFt or RIGht a set of items is cut by a path,
// otherwise one item is cut at a single crossing. The work runs from options to reference sets,
// then to item copies, geometry and write-back. Failure travels in the message code: once it is
// set, the steps guarded by msgcode_ok fall through to the frees. Writing an item back hands it
// over, so the pointer must not be freed afterwards.
constexpr float TOL = 0.005f;
constexpr int KW_EXTEND = 101;
constexpr int KW_LAST = 145;
constexpr float CONLINE_MARGIN = 10.0f;

bool cuttable(const zitem* it) { return it->kind == TLINE || it->kind == TBEZIER; }

// Compares the section and the line number, not the item pointers, because each collected item is
// a fresh copy with its own address.
bool same_entry(const ztrimentry& a, const zitemref& ref, int16_t line)
{
    return a.ref.section == ref.section && a.item->line == line;
}

// Walks the lines first..last of one section and appends copies of the usable items, calling
// itself for sections found inside. The count behind conlines is shared with these inner calls, so
// the limit of one construction line holds for the whole collection and not per section.
void collect_section(zitemtree* section, const zitemref& ref, int16_t first, int16_t last, bool conline_ok,
                     const std::vector<ztrimentry>* exclude, std::vector<ztrimentry>* out, int* conlines)
{
    for (int16_t l = line_find_from(section, first); l > 0 && l <= last && l < LINE_NONE_AFTER && msgcode_ok();
         l = line_next(section, l)) {
        zitemtree* node = section_find_line(section, l);
        if (!node)
            continue;
        if (node->header) {
            // A section with a placement of its own is passed over here, unlike in
            // cutting_items_scan; one without it is entered.
            if (node->header->placement)
                continue;
            // Only the section changes in the inner reference, the placement stays. Items found
            // inside are therefore recorded under the section that holds them, which is where they
            // are written back. The inner walk starts at 0 and runs to LINE_LAST, so the range
            // given for the outer section does not narrow it.
            zitemref inner = ref;
            inner.section = node;
            collect_section(node, inner, 0, LINE_LAST, conline_ok, exclude, out, conlines);
            continue;
        }
        const zitem* it = node->item;
        if (!it)
            continue;
        bool take = cuttable(it) || (conline_ok && it->kind == TCONLINE);
        // The length test applies to lines only; beziers and construction lines pass whatever
        // their size.
        if (!take || (it->kind == TLINE && item_as_line(it)->seg.length < TOL))
            continue;
        bool excluded = false;
        for (size_t i = 0; exclude && i < exclude->size() && !excluded; ++i)
            excluded = same_entry((*exclude)[i], ref, l);
        if (excluded)
            continue;
        // The first construction line passes and the second sets the code. That code also ends the
        // loops of the outer calls; the copies already in out stay there for the caller to free.
        if (it->kind == TCONLINE && ++*conlines > 1) {
            msgcode_set("UINPTH");
            return;
        }
        // The copy, never the stored item, is moved to its placed position, so that path and items
        // taken from different references meet in the same coordinates.
        zitem* c = item_copy(it);
        if (ref.has_placement)
            xform_apply_item(&ref.placement, c);
        out->push_back({c, ref});
    }
}

// The lines and beziers of the referenced entries, as a processed scan from
// the view's position hands them out (the content of referenced sections and
// placed designs included, placed where they show); the item being cut is
// left out.
zitem* cutting_items_scan(zrefset* set, const zitem* self)
{
    zview_tag* view = current_view_get();
    if (!view || !set)
        return nullptr;
    zseldata filter{};
    filter_init(&filter);
    zscandata* s = nullptr;
    proc_scan_setup(&view->cur, &filter, set, 1, xform_identity, nullptr, 3, &s);
    zitem* out = nullptr;
    zitem* tail = nullptr;
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        // The item is about to go onto another list or be freed, so any link it arrives with is
        // cleared first.
        it->link = nullptr;
        if ((it->kind == TLINE || it->kind == TBEZIER) && !item_same(it, self))
            itemlist_append_tail(it, &out, &tail);
        else
            item_free(&it);
    }
    // The loop can stop on a message code while the scan is still open, so it is closed here if s
    // is not null.
    if (s)
        scan_end(&s);
    filter_reset(&filter);
    return out;
}

// The reference set of keyword k from the view's position (null when k has none).
zrefset* refs_of(int k)
{
    zview_tag* view = current_view_get();
    // Fewer than two values count as no reference at all. No code is set here; both trimming
    // routines turn the null into "UIDMIS".
    if (!view || !opt_given(k) || opt_value_count(k) < 2)
        return nullptr;
    return opt_get_item_refs(k, 0, &view->cur, nullptr);
}

// Writes the copy back over its entry and tells the change hooks.
void entry_write_back(zdoc_tag* doc, zitem* item, const zitemref& ref)
{
    // The old line is noted before the entry is replaced, while its former content is still in
    // place. The item passes to the entry with the last call.
    change_note_old_line(doc, &ref, item->line);
    item_display(&ref, item);
    itemref_replace_item(item, &ref);
}

float old_length_of(const zitem* it) { return it->kind == TLINE ? item_as_line(it)->seg.length : item_length(it); }

// A construction line used as a cutting path becomes a line: a circle its
// full circle, a straight one the part inside the box of the items grown by 10.
zitem* conline_to_line(const zitem* con, const std::vector<ztrimentry>& items)
{
    zitem* out = nullptr;
    item_new(&out, TLINE);
    out->type = 1;
    out->line = 100;
    zgeomline_tag& seg = item_as_line(out)->seg;
    const zconline* c = item_as_conline(con);
    // Only a straight construction line, mode 0, has to be clipped, because it has no ends of its
    // own. Any other mode is converted directly and returned.
    if (c->mode != 0) {
        seg_from_conline(c, &seg);
        return out;
    }
    zsize_tag box{};
    extent_init(&box);
    for (const ztrimentry& e : items) {
        zsize_tag b{};
        item_extent(e.item, &b);
        extent_union(&b, &box);
    }
    zsize_tag grown{};
    // For a single item from (-5,1) to (5,1), whose extent is just its two ends, the grown box is
    // (-15,-9)..(15,11). A vertical construction line through 0 then becomes the piece from y -9
    // to y 11, long enough to cross the item.
    extent_grow(&box, CONLINE_MARGIN, &grown);
    bool hit = false;
    conline_clip_box(c, &grown, &seg, &hit);
    // A construction line that misses the grown box yields null without a code; cutting_path skips
    // it and reports "UIDMIS" only if no other path item is left.
    if (!hit) {
        item_free(&out);
        return nullptr;
    }
    return out;
}

void trim_first_crossing()
{
    zdoc_tag* doc = current_doc_get();
    bool rev = opt_given(KW_REVERSE);
    zrefset* target = refs_of(KW_ITEMREF);
    zrefset* cutters = msgcode_ok() ? refs_of(KW_NONE) : nullptr;
    if (msgcode_ok() && (!target || !cutters || !target->ranges))
        msgcode_set("UIDMIS");
    zitem* item = nullptr;
    zitemref ref{};
    if (msgcode_ok()) {
        // The reference is copied because the set is freed before the write-back, which still
        // needs it.
        itemref_copy(&target->ref, &ref);
        // Only the first line of the first range is cut; further lines named after ITEMREF have no
        // effect here.
        section_line_item_get(&ref, target->ranges->first, &item);
        if (msgcode_ok() && !item)
            msgcode_set("UILNEX");
        if (msgcode_ok() && !cuttable(item))
            msgcode_set("UILDAT");
        if (msgcode_ok())
            section_check_writable(&ref);
    }
    zitem* cut_items = nullptr;
    if (msgcode_ok())
        cut_items = cutting_items_scan(cutters, item);
    itemref_set_free(&target);
    itemref_set_free(&cutters);
    // The start value lies beyond any real parameter, so the first acceptable crossing replaces it
    // whichever direction is searched.
    float cut = rev ? -1e10f : 1e10f;
    bool found = false;
    zisectresult res[isect_result_max];
    for (const zitem* c = cut_items; msgcode_ok() && c; c = c->link) {
        int16_t n = 0;
        item_intersect(item, c, &n, res);
        for (int k = 0; k < n; ++k) {
            float t = res[k].ta;
            // The strict comparison leaves out a crossing exactly at the start, which would keep
            // an empty piece; the REVerse branch does the same at the end.
            if (!rev && t > 0.0f && t < cut) {
                cut = t;
                found = true;
            } else if (rev && t > cut && t < 1.0f) {
                cut = t;
                found = true;
            }
        }
    }
    itemlist_free(&cut_items);
    // Finding no crossing is not an error: the copy is freed and the stored item stays as it is,
    // with no code set.
    if (!msgcode_ok() || !found) {
        item_free(&item);
        return;
    }
    // The length and the curve form must be taken now, because the piece is written into the same
    // item and overwrites both.
    float old = old_length_of(item);
    zpcurve form{};
    item_to_pcurve(item, &form);
    change_note_old_line(doc, &ref, item->line);
    if (rev)
        pcurve_piece_to_item(&form, cut, 1.0f, item);
    else
        pcurve_piece_to_item(&form, 0.0f, cut, item);
    if (item->kind == TLINE) {
        float now = item_as_line(item)->seg.length;
        // Here and below, mode 2 goes with a piece that kept its start, 3 with one that kept its
        // end. Mode 1 is used when the line has not become shorter by more than 0.005.
        bridge_layout(now < old - TOL ? (rev ? 3 : 2) : 1, old, item);
    }
    item_display(&ref, item);
    itemref_replace_item(item, &ref);
}

// The cutting path as one counter-clockwise chain, or null with a code.
zitem* cutting_path(std::vector<ztrimentry>* path_items, const std::vector<ztrimentry>& items)
{
    zitem* list = nullptr;
    zitem** tail = &list;
    for (ztrimentry& e : *path_items) {
        zitem* it = e.item;
        // The item moves from the entry to the path list; clearing the pointer keeps
        // trim_entries_free from freeing it a second time.
        e.item = nullptr;
        if (it->kind == TCONLINE) {
            zitem* line = conline_to_line(it, items);
            item_free(&it);
            it = line;
            if (!it)
                continue;
        }
        it->link = nullptr;
        *tail = it;
        tail = &it->link;
    }
    if (!list) {
        msgcode_set("UIDMIS");
        return nullptr;
    }
    zcontour* chains = contourlist_from_items(nullptr, CONTOURS_CONNECTED, list);
    // Several separate chains are refused only when two or more items are to be cut. For a single
    // item they are joined into one path and used.
    if (contourlist_count(chains) != 1 && items.size() >= 2) {
        contourlist_free(&chains);
        msgcode_set("UINPTH");
        return nullptr;
    }
    zitem* path = contourlist_join_chains(&chains);
    // Turning the path gives LEFt the same meaning for a closed path drawn clockwise as for one
    // drawn counter-clockwise: its inside.
    path_make_ccw(&path);
    return path;
}

// Writes the pieces of one cut item back: one kept piece replaces it, two or
// more become a section "TA" plus its line number, none deletes it.
void pieces_write_back(zdoc_tag* doc, const ztrimentry& e, zitem* kept, zitem* dropped)
{
    zitem* item = e.item;
    int count = 0;
    for (zitem* k = kept; k; k = k->link)
        ++count;
    float old = old_length_of(item);
    // These point into the original item, not into a piece. They stay valid because the entry
    // keeps that item until the caller frees the whole list.
    const zcoord_tag* s0 = item->kind == TLINE ? &item_as_line(item)->seg.start : &item_as_bezier(item)->start;
    const zcoord_tag* s1 = item->kind == TLINE ? &item_as_line(item)->seg.end : &item_as_bezier(item)->end;
    if (count == 1 && !dropped && item->kind == TLINE) {
        if (item_as_line(kept)->seg.length > old + TOL)
            bridge_layout(1, old, kept);
    } else {
        for (zitem* k = kept; k; k = k->link) {
            if (k->kind != TLINE)
                continue;
            const zgeomline_tag& s = item_as_line(k)->seg;
            // The original ends tell which end of a piece is new. Cutting -5..15 at 0 and 10 gives
            // -5..0 with its start kept (mode 2), 10..15 with its end kept (mode 3), and 0..10
            // with neither, which gets automatic bridges. A piece with both ends kept is left
            // alone.
            bool keeps_start = point_same(&s.start, s0), keeps_end = point_same(&s.end, s1);
            if (!keeps_start && !keeps_end)
                item_bridges_auto(doc, k);
            else if (keeps_start && !keeps_end)
                bridge_layout(2, old, k);
            else if (keeps_end && !keeps_start)
                bridge_layout(3, old, k);
        }
    }
    itemlist_free(&dropped);
    zitemref ref = e.ref;
    int16_t line = item->line;
    if (count == 1) {
        // The piece takes the number of the item it replaces, so that it lands on the same entry.
        kept->line = line;
        entry_write_back(doc, kept, ref);
        return;
    }
    // The change is noted before the deletion, while the line still exists.
    change_note_old_line(doc, &ref, line);
    section_delete_line(ref.section, line);
    // With no kept piece the deletion is the whole result.
    if (count == 0)
        return;
    zitemtree* node = nullptr;
    section_build(doc, kept, 0, &node);
    if (!node)
        return;
    char name[16];
    std::snprintf(name, sizeof name, "TA%d", line);
    // The new section goes in under the line number just freed, so the order of the other entries
    // is unchanged.
    section_name_insert(node, name, line, ref.section);
    change_note_new_range_ref(&ref, line, line);
}

// Cuts a set of items by a path in separate stages: collect both sets, build and perhaps offset
// the path, find the crossings of every item, settle one crossing sense for them together, cut,
// and only then write. The stages cannot be merged into one loop over the items, because the sense
// depends on the crossings of all of them.
void trim_by_path()
{
    zdoc_tag* doc = current_doc_get();
    // False stands for RIGht, since trim_cmd comes here only with one of the two; if both are
    // given, LEFt wins.
    bool left = opt_given(KW_LEFT);
    if (opt_given(KW_REVERSE)) {
        msgcode_set("UIKCON");
        return;
    }
    zrefset* path_refs = refs_of(KW_NONE);
    zrefset* item_refs = msgcode_ok() ? refs_of(KW_ITEMREF) : nullptr;
    if (msgcode_ok() && (!path_refs || !item_refs))
        msgcode_set("UIDMIS");
    float offset = 0.0f;
    if (msgcode_ok() && opt_given(KW_OFFSET))
        offset = opt_get_length(KW_OFFSET, doc_unit_factor());
    std::vector<ztrimentry> path_items, items;
    if (msgcode_ok())
        trim_items_collect(path_refs, true, nullptr, &path_items);
    // The path has to be collected first: its entries are excluded here, so an item named in both
    // sets cuts and is not cut itself.
    if (msgcode_ok())
        trim_items_collect(item_refs, false, &path_items, &items);
    itemref_set_free(&path_refs);
    itemref_set_free(&item_refs);
    // All sections are checked before the first cut, so a refusal cannot leave part of the items
    // changed.
    for (size_t i = 0; msgcode_ok() && i < items.size(); ++i) {
        if (!section_check_writable(&items[i].ref))
            break;
    }
    zitem* path = msgcode_ok() ? cutting_path(&path_items, items) : nullptr;
    trim_entries_free(&path_items);
    if (!msgcode_ok() || !path) {
        itemlist_free(&path);
        trim_entries_free(&items);
        return;
    }
    if (std::fabs(offset) > TOL) {
        // A positive length moves the path to its left (into a closed path,
        // which runs counter-clockwise by now), a negative one to its right;
        // where the offset fails the path stays as it is.
        zitem* moved = chain_offset(offset > TOL ? -std::fabs(offset) : std::fabs(offset), 0, true, path);
        if (msgcode_ok() && moved) {
            itemlist_free(&path);
            path = moved;
        } else {
            itemlist_free(&moved);
            // The code of the failed offset must go, because the write-back loop below runs only
            // while no code is set.
            msgcode_clear();
        }
    }
    // These pointers are borrowed; items still owns them. The order is the same, so one index
    // serves plain, crossings, flags, kept and dropped.
    std::vector<zitem*> plain;
    for (const ztrimentry& e : items)
        plain.push_back(e.item);
    zcutpath cp;
    cutpath_prepare(path, &cp);
    std::vector<std::vector<zpathcross>> crossings(plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        item_path_crossings(plain[i], cp, &crossings[i]);
    bool positive = path_crossing_sense(plain, crossings);
    std::vector<int> flags;
    path_side_flags(plain, crossings, positive, &flags);
    // Every cut is made before anything is written.
    std::vector<zitem*> kept(items.size(), nullptr), dropped(items.size(), nullptr);
    for (size_t i = 0; i < items.size(); ++i)
        item_cut_by_path(items[i].item, crossings[i], flags[i], positive, left, &kept[i], &dropped[i]);
    itemlist_free(&path);
    for (size_t i = 0; i < items.size() && msgcode_ok(); ++i) {
        pieces_write_back(doc, items[i], kept[i], dropped[i]);
        // pieces_write_back has taken both lists, so they are cleared here and the loop below
        // frees only the pieces that an early stop left unwritten.
        kept[i] = dropped[i] = nullptr;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        itemlist_free(&kept[i]);
        itemlist_free(&dropped[i]);
    }
    trim_entries_free(&items);
}

}  // namespace

void trim_items_collect(const zrefset* set, bool conline_ok, const std::vector<ztrimentry>* exclude,
                        std::vector<ztrimentry>* out)
{
    // Declared outside both loops so that the construction line count covers all nodes and ranges
    // of the set.
    int conlines = 0;
    for (const zrefset* node = set; node && msgcode_ok(); node = node->next) {
        if (!node->ref.section)
            continue;
        for (const zlinerange* r = node->ranges; r && msgcode_ok(); r = r->next)
            collect_section(node->ref.section, node->ref, r->first, r->last, conline_ok, exclude, out, &conlines);
    }
}

// Frees the copies and empties the list. Entries whose item has moved elsewhere hold null, as
// those emptied by cutting_path do.
void trim_entries_free(std::vector<ztrimentry>* list)
{
    for (ztrimentry& e : *list)
        item_free(&e.item);
    list->clear();
}

void trim_cmd()
{
    if (opt_given(KW_LEFT) || opt_given(KW_RIGHT))
        trim_by_path();
    else
        trim_first_crossing();
}

// Cuts one item at points given by the user. FROm alone keeps the part from the point to the end,
// TO alone the part from the start to the point. Both together leave two pieces: the one up to TO
// replaces the entry and the one after FROm is inserted as a new item, except for a full circle,
// which stays one arc.
void trimp_cmd()
{
    zdoc_tag* doc = current_doc_get();
    bool from = opt_given(KW_FROM), to = opt_given(KW_TO);
    if (!from && !to) {
        msgcode_set("UIDMIS");
        return;
    }
    float f = doc_unit_factor();
    zcoord_tag pf{}, pt{};
    if (from)
        opt_get_point(KW_FROM, f, &pf);
    if (to && msgcode_ok())
        opt_get_point(KW_TO, f, &pt);
    if (!msgcode_ok())
        return;
    int v = opt_first_value(KW_NONE);
    int t = opt_texts_given(KW_NONE) > 0 ? opt_first_text(KW_NONE) : 0;
    zitem* item = nullptr;
    zitemref ref{};
    opt_get_line_node(v, t, true, &item, &ref);
    if (msgcode_ok() && !cuttable(item))
        msgcode_set("UILDAT");
    if (!msgcode_ok()) {
        item_free(&item);
        return;
    }
    change_note_old_line(doc, &ref, item->line);
    if (from && !to) {
        item_trim_at_point(4, &pf, item);
    } else if (to && !from) {
        item_trim_at_point(3, &pt, item);
    } else {
        // Each piece is cut from its own copy, since trimming changes the item in place; a third
        // copy is kept for the circle case, which starts again from the uncut shape.
        zitem* original = item_copy(item);
        zitem* second = item_copy(item);
        item_trim_at_point(4, &pf, second);
        item_trim_at_point(3, &pt, item);
        // A full circle is a line item with a positive radius and a sweep within 0.001 of a full
        // turn in either direction.
        bool circle = item->kind == TLINE && item_as_line(original)->seg.radius > 0.0f &&
                      std::fabs(std::fabs(item_as_line(original)->seg.sweep) - geom_2pi) < 1e-3f;
        if (circle && !opt_given(KW_ITEMREF) &&
            point_same(&item_as_line(item)->seg.start, &item_as_line(second)->seg.end)) {
            // A full circle opened at FROm keeps the arc from FROm to TO.
            item_free(&item);
            item_free(&second);
            item = original;
            // Ownership has moved to item; without the null, the free after this branch would
            // release the item about to be written.
            original = nullptr;
            zgeomline_tag& s = item_as_line(item)->seg;
            // Start and end move together while the sweep stays a full turn, so the circle now
            // begins at FROm and the trim at TO leaves a single arc. For radius 10, FROm (0,10)
            // and TO (10,0), counter-clockwise, that is three quarters of a turn with length 15
            // pi.
            s.start = pf;
            s.end = pf;
            item_trim_at_point(3, &pt, item);
        } else if (line_insert_item_copy(nullptr, false, second) && msgcode_ok_or_warning()) {
            if (opt_given(KW_ITEMREF))
                change_note_new_itemref(doc);
            else
                change_note_new_view_line(doc, second->line);
        }
        item_free(&original);
        if (!msgcode_ok()) {
            item_free(&item);
            return;
        }
    }
    item_display(&ref, item);
    itemref_replace_item(item, &ref);
}

// Finds the intersection of two items and moves one end of each to it, unless KEEp 1 or KEEp 2
// holds the first or the second in place. Copies are changed and written back one after the other
// once the point is known, and the congruence is synchronised once at the end.
void intersect_cmd()
{
    zdoc_tag* doc = current_doc_get();
    // LEFt gives 4 and RIGht 5, with LEFt winning if both are present. Otherwise EXTend adds 2 and
    // the LAST keyword adds 1, so both together give 3 and neither gives 0.
    int mode = opt_given(KW_LEFT) ? 4 : opt_given(KW_RIGHT) ? 5
                                                            : 2 * (opt_given(KW_EXTEND) ? 1 : 0) + (opt_given(KW_LAST) ? 1 : 0);
    int keep = 0;
    if (opt_given(KW_KEEP)) {
        // The value is checked before it is made an integer: one far outside
        // 1..4 (or not a number) is refused as any other, never converted.
        // The message quotes the option.
        float k = optval(opt_first_value(KW_KEEP));
        // The range is tested in negated form because every comparison with NaN is false, so NaN
        // ends up refused.
        if (!(k >= 1.0f && k <= 4.0f)) {
            cmdecho_append_keyword(KW_KEEP, doc_unit_factor());
            msgcode_set("UIDINV");
            return;
        }
        // The conversion drops the fraction: 2.5 acts as 2.
        keep = static_cast<int>(k);
    }
    if (opt_values_given(KW_NONE) < 2) {
        msgcode_set("UIDMIS");
        return;
    }
    zitem* items[2] = {nullptr, nullptr};
    zitemref refs[2]{};
    for (int i = 0; i < 2 && msgcode_ok(); ++i) {
        int v = opt_first_value(KW_NONE) + i;
        int t = opt_texts_given(KW_NONE) > i ? opt_first_text(KW_NONE) + i : 0;
        opt_get_line_node(v, t, false, &items[i], &refs[i]);
        if (msgcode_ok() && items[i]->kind != TLINE && items[i]->kind != TCONLINE)
            msgcode_set("UILDAT");
    }
    // Without an explicit KEEp 1 or 2, a construction line is made the kept item. If both are
    // construction lines the first is kept, and the check below then refuses the second.
    if (msgcode_ok() && (keep == 0 || keep == 3 || keep == 4)) {
        if (items[0]->kind == TCONLINE)
            keep = 1;
        else if (items[1]->kind == TCONLINE)
            keep = 2;
    }
    // A construction line is never moved.
    if (msgcode_ok() && ((keep != 1 && items[0]->kind == TCONLINE) || (keep != 2 && items[1]->kind == TCONLINE)))
        msgcode_set("UILDAT");
    for (int i = 0; i < 2 && msgcode_ok(); ++i) {
        // KEEp 1 spares the first item and KEEp 2 the second; only sections that will be written
        // need to be writable.
        bool moves = i == 0 ? keep != 1 : keep != 2;
        if (moves)
            section_check_writable(&refs[i]);
    }
    zgeomline_tag segs[2]{};
    bool unbounded[2] = {false, false};
    for (int i = 0; i < 2 && msgcode_ok(); ++i) {
        if (items[i]->kind == TCONLINE) {
            seg_from_conline(item_as_conline(items[i]), &segs[i]);
            // A construction line has no real ends, so the search may go past those of its segment
            // even without EXTend.
            unbounded[i] = true;
        } else {
            segs[i] = item_as_line(items[i])->seg;
        }
    }
    zcoord_tag p{};
    if (msgcode_ok())
        seg_intersection_mark(&segs[0], &segs[1], unbounded[0], unbounded[1], mode, &p);
    for (int i = 0; i < 2 && msgcode_ok(); ++i) {
        bool moves = i == 0 ? keep != 1 : keep != 2;
        if (!moves)
            continue;
        // The first line's end moves (its start with KEEp 4); the second's
        // start (its end with KEEp 3).
        bool end = i == 0 ? keep != 4 : keep == 3;
        zgeomline_tag& s = item_as_line(items[i])->seg;
        // Taken before the end moves, because the bridge layout needs the length from before the
        // change.
        float old = s.length;
        if (end)
            s.end = p;
        else
            s.start = p;
        // A negative radius marks a straight segment, whose length is the distance between its
        // ends. An arc needs its sweep fitted to the moved end first, since its length is computed
        // from the sweep.
        if (s.radius < 0.0f) {
            s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
        } else {
            arc_set_sweep(&s, s.sweep);
            s.length = std::fabs(s.sweep * s.radius);
        }
        bridge_layout(end ? 2 : 3, old, items[i]);
        entry_write_back(doc, items[i], refs[i]);
        // The entry owns this item now; the frees below then release only those that were kept or
        // not reached.
        items[i] = nullptr;
    }
    item_free(&items[0]);
    item_free(&items[1]);
    if (msgcode_ok())
        cong_sync(doc);
}
