// Hatching: parallel lines or tiled patterns inside closed outlines, plain
// or kept as a hatch group that remembers its outline and parameters; the
// group is made, re-hatched in place and rebuilt from a description.

#include "kernel/draw/hatch.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/offset_piece.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/section_region.h"
#include "kernel/draw/cmd_itemrefs.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/hatch_read.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/refset.h"
#include "kernel/draw/region_offset.h"
#include "kernel/files/fs_services.h"
#include "kernel/files/load_refs.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr float deg = 3.14159265358979f / 180.0f;
constexpr float min_scale = 0.005f;
// Sits below the first multiple of line_step, so GFX comes before sections numbered from 100 on.
constexpr int gfx_line = 40;
constexpr int line_step = 100;
constexpr int tile_batch = 29900;     // items clipped at once
// Three full batches of tile_batch, which bounds the work for a tiny pattern in a large outline.
constexpr int tile_cap = 89700;       // tiled items at most
constexpr int16_t fill_stroke = 10;
constexpr int range_text_len = 2048;


// Inserts the node as a named sub-section after the parent's last line;
// "UILSPA" (the node freed) when no line is left.
bool insert_after_last(zitemtree** node, const char* name, zitemtree* parent)
{
    // Steps on from the last used line: a parent ending at 200 gets the node at 300. On failure
    // the node is already freed, so callers must test the result before touching it.
    const int line = itemtree_last_line(parent) + line_step;
    if (line > LINE_LAST) {
        msgcode_set("UILSPA");
        itemtree_free(node);
        return false;
    }
    section_name_insert(*node, name, line, parent);
    return true;
}

zitemtree* find(zdoc_tag* doc, zitemtree* node, const char* name)
{
    if (node == nullptr) return nullptr;
    zitemtree* s = section_find_child(doc, node, name);
    // A missing child is a normal answer here, so the code of the failed lookup is dropped. A code
    // that was pending before the call is lost too, so check for errors before calling.
    msgcode_clear();
    return s;
}

// A section holding the chain (consumed), numbered from 1; an empty node for
// an empty chain.
zitemtree* section_of(zdoc_tag* doc, zitem* chain)
{
    zitemtree* s = chain != nullptr ? section_build_sequential(doc, chain) : nullptr;
    if (s == nullptr) s = section_node_new("");
    return s;
}

void chain_plain(zitem* chain)
{
    itemlist_set_attrs(chain, 0, 14, 0);
}

// GFX with a FILL section of the outline's copy at line 40 of the group (an
// existing GFX is emptied first); without a fill class GFX stays empty.
void fill_section_make(zdoc_tag* doc, zitemtree* group, const zitem* outline, int fill_class, float gap)
{
    zitemtree* gfx = find(doc, group, "GFX");
    if (gfx != nullptr) {
        itemtree_clear(gfx);
        // An inverted box, minimum above maximum, stands for "no extent yet": the first real
        // extent merged into it replaces both ends. Keeping the old box would leave the emptied
        // section with its former size.
        gfx->extent = {1e11f, -1e11f, 1e11f, -1e11f};
    } else {
        gfx = section_node_new("");
        section_name_insert(gfx, "GFX", gfx_line, group);
    }
    if (fill_class <= 0 || outline == nullptr) return;
    // The copy gets plain attributes and goes into the FILL section, so the caller keeps its
    // outline and must still free it.
    zitem* copy = itemlist_copy(outline);
    chain_plain(copy);
    zitemtree* fill = section_of(doc, copy);
    section_build_loops(gap, fill);
    // Codes from building the loops are dropped, so an outline that does not close cleanly does
    // not stop the group from being made.
    msgcode_clear();
    if (!insert_after_last(&fill, "FILL", gfx)) return;
    fill->header->sclass = static_cast<int16_t>(fill_class);
    fill->header->stroke = fill_stroke;
}

// One text sub-section of TEXT: a text item of type 99 at the point.
void text_write(zdoc_tag* doc, zitemtree* texts, const char* name, int line, const char* text, float angle,
                float size, const zcoord_tag& at)
{
    // The section is put into TEXT before its item is made, so the item is inserted into a node
    // that is already part of the tree.
    zitemtree* sec = section_node_new("");
    section_name_insert(sec, name, line, texts);
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    it->line = line_step;
    it->type = 99;
    it->pointage = 6;
    zplottext* t = item_as_text(it);
    t->angle = angle;
    t->size = size;
    t->expansion = 1.0f;
    t->pos = at;
    textblk_new(text, static_cast<int>(std::strlen(text)), &t->text);
    itemtree_insert_item(doc, &it, sec);
}

// Thread a section's items (copies).
zitem* items_of(zitemtree* section)
{
    zitem* list = nullptr;
    // Gets the section's own threaded items, which still belong to it. The copy taken below is
    // what the caller owns and must free, while the section stays as it was.
    if (section != nullptr) section_item_list(section, &list);
    return itemlist_copy(list);
}

// The options of LOOPHATCH.
struct zhatchopts {
    // Tells whether parallel lines or tiles at the main angle are wanted. Cross lines are switched
    // separately, so a group may have either, both or neither.
    bool hatch;
    float spacing;
    float angle;
    float scale;
    bool cross;
    float cross_angle;
    bool off;
    bool update;
    bool itemref;
    bool pattern;
    char pattern_file[OPT_PATH_LEN];
    char name[HATCH_NAME_MAX + 1];
    // Zero when no colour was given, otherwise a class from 1000 up. The fill class below follows
    // the same rule, which is why code tests it with > 0.
    int style_class;
    int fill_class;
    float gap;
    bool keep;
    bool attrs;            // TYPe, POIntage or SUBTYPE given
    bool stroke_given;     // STROKE or SWIDth given
    int16_t type;
    int16_t pointage;
    int16_t subtype;
    int16_t stroke;
    float stroke_width;
    bool offset;
    float offset1;
    // Equals offset1 when a single offset is given; group_build takes nearly equal values as a
    // request for one plain offset.
    float offset2;
};

bool take_attributes(const zhatchopts& o)
{
    // True means the hatch lines copy type, pointage and subtype from the outline. Any explicit
    // attribute or stroke option turns that off and the values in the options are used.
    return !(o.attrs || o.stroke_given);
}

void header_style(zitemtree* s, int cls, int stroke, float width)
{
    if (s == nullptr || s->header == nullptr) return;
    s->header->sclass = static_cast<int16_t>(cls);
    s->header->stroke = static_cast<int16_t>(stroke);
    s->header->stroke_width = width;
}

// Re-hatches the groups of class 903 among the positional references.
void rehatch(zdoc_tag* doc, zview_tag* view, const zhatchopts& o)
{
    int next = 0;
    // Without positional references the set stays null and the class search gets just the view's
    // current reference.
    zrefset* set = opt_given(kwno::K_POSITIONAL) ? opt_get_item_refs(kwno::K_POSITIONAL, 0, &view->cur, &next) : nullptr;
    if (!msgcode_ok()) {
        itemref_set_free(&set);
        return;
    }
    zclassfind finder{};
    scan_find_class_start(&view->cur, nullptr, set, HATCH_GROUP_CLASS, &finder);
    zitemref ref{};
    while (msgcode_ok() && scan_find_class_next(&finder, &ref)) {
        zitemtree* group = ref.section;
        if (group == nullptr) continue;
        // The old state must be noted before the first change to the group and the new state after
        // the last one, or undo would not restore the group as it was.
        change_note_old_node(doc, group);
        zitemtree* ol = find(doc, group, "OL");
        zitemtree* il = find(doc, group, "IL");
        // A separate copy of OL serves as the source for all that follows, so the hatch can be
        // computed while OL itself stays in the group.
        zitem* outline = items_of(ol);
        if (!take_attributes(o)) {
            zitem* ol_items = nullptr;
            if (ol != nullptr) section_item_list(ol, &ol_items);
            // Applies the options both to the stored outline and to the working copy. An attribute
            // that was not given is zero here, so giving TYPE alone also resets pointage and
            // subtype.
            itemlist_set_attrs(ol_items, o.pointage, o.type, static_cast<uint8_t>(o.subtype));
            itemlist_set_attrs(outline, o.pointage, o.type, static_cast<uint8_t>(o.subtype));
        } else if (outline != nullptr) {
            const zitem* from = outline;
            zitem* first_line = nullptr;
            zitem* second = nullptr;
            // Type 99 marks an outline that was switched off, so its type says nothing about the
            // hatch. The first line in IL then supplies type and pointage, which has to happen
            // before IL is emptied below.
            if (from->type == 99 && il != nullptr) {
                section_first_two_items(il, &first_line, &second);
                if (first_line != nullptr) from = first_line;
            }
            const int16_t type = from->type, pointage = from->pointage;
            itemlist_set_attrs(outline, pointage, type, 0);
            // Without OFF the stored outline gets the recovered type as well, so an outline hidden
            // by an earlier OFF shows again after this update.
            if (!o.off && ol != nullptr) {
                zitem* ol_items = nullptr;
                section_item_list(ol, &ol_items);
                itemlist_set_attrs(ol_items, pointage, type, 0);
            }
        }
        // Generating lines uses up the tree it is given, so the main and the cross direction need
        // a tree of their own, built from separate copies.
        zitemtree* tree = section_of(doc, itemlist_copy(outline));
        zitemtree* cross_tree = o.cross ? section_of(doc, itemlist_copy(outline)) : nullptr;
        if (il != nullptr) {
            // IL is emptied in place, so it keeps its line in the group; just a group without IL
            // gets a new one at the end.
            itemtree_clear(il);
            il->extent = {1e11f, -1e11f, 1e11f, -1e11f};
        } else {
            il = section_node_new("");
            if (!insert_after_last(&il, "IL", group)) {
                itemlist_free(&outline);
                itemtree_free(&tree);
                if (cross_tree != nullptr) itemtree_free(&cross_tree);
                break;
            }
        }
        hatch_write_texts(doc, outline, group, o.name, o.pattern_file, !o.hatch, o.angle, o.cross, o.cross_angle,
                          o.scale);
        ol = find(doc, group, "OL");
        il = find(doc, group, "IL");
        hatch_generate(zhatchgen{o.scale, o.hatch, o.cross, o.spacing, o.angle, o.cross_angle, o.gap, o.pattern_file,
                                 o.pattern, false, take_attributes(o), o.type, o.pointage, o.subtype,
                                 o.hatch ? tree : nullptr, il, cross_tree});
        // With no main hatch the generator was handed null for the outline, so the tree is still
        // owned here.
        if (!o.hatch) itemtree_free(&tree);
        // Runs after the generator, so the hatch lines have already been made with the real type
        // when the stored outline turns to 99.
        if (o.off && ol != nullptr) section_set_line_type(ol, 99);
        // A given stroke styles the hatch lines. Attributes without a stroke clear an earlier
        // style, and with neither of them the header keeps what it had.
        if (o.stroke_given) header_style(il, o.style_class, o.stroke, o.stroke_width);
        else if (o.attrs) header_style(il, 0, 0, 0);
        // An outline that is switched off loses its stroke style even when a stroke was given, so
        // the style cannot keep it visible.
        if (o.stroke_given && !o.off) header_style(ol, o.style_class, o.stroke, o.stroke_width);
        else if (o.attrs || o.off) header_style(ol, 0, 0, 0);
        if (o.fill_class > 0) {
            zitem* ol_items = ol != nullptr ? items_of(ol) : nullptr;
            // An empty outline passes class 0, which empties GFX without making a FILL section.
            fill_section_make(doc, group, ol_items, ol_items != nullptr ? o.fill_class : 0, o.gap);
            itemlist_free(&ol_items);
        } else {
            zitemtree* gfx = find(doc, group, "GFX");
            if (gfx != nullptr) {
                // Updating without a fill colour removes the old fill; the GFX section stays,
                // empty.
                itemtree_clear(gfx);
                gfx->extent = {1e11f, -1e11f, 1e11f, -1e11f};
            }
        }
        itemtree_update_up(group);
        itemlist_free(&outline);
        change_note_new_node(doc, group);
        change_flag_set(doc);
    }
    if (finder.scan != nullptr) scan_end(&finder.scan);
    itemref_set_free(&set);
}

// The group made by LOOPHATCH ITEMREF from the collected outline tree.
void group_build(zdoc_tag* doc, zview_tag* view, const zhatchopts& o, zitemtree* tree, const zcoord_tag* from)
{
    zitem* chain = nullptr;
    // Threads the items into one chain before the nodes go. Freeing just the nodes leaves the
    // items alive, and the chain now owns them.
    section_item_list(tree, &chain);
    itemtree_free_nodes(&tree);
    zloop* loops = nullptr;
    {
        zitemtree* work = loop_work_tree(chain);
        zitem* rest = nullptr;
        float a = 0, b = 0;
        int32_t open = 0;
        int16_t count = 0, stroke = 0;
        const zitem* first = nullptr;
        zitem* list = nullptr;
        section_item_list(work, &list);
        first = list;
        // The build mode depends on whether the chain has a gap, tested on the work tree's own
        // item list before loops_build takes that tree.
        const int16_t mode = chain_has_gap(first) ? 8 : 7;
        loops_build(mode, geom_tol, &work, &rest, &a, &b, &open, &loops, &count, &stroke);
        itemlist_free(&rest);
        if (work != nullptr) itemtree_free(&work);
        msgcode_clear();
    }
    bool failed = false;
    // The trees are built afresh for each loop because an offset replaces the items they index.
    // The sliver and hole steps below rely on these trees.
    for (zloop* l = loops; l != nullptr; l = l->next) {
        if (l->tree != nullptr) itemtree_free_nodes(&l->tree);
        if (o.offset && l->items != nullptr) {
            zitem* r = nullptr;
            // Equal offsets need a single shifted chain. OFFSET 5 alone gives 5 and 5 and shifts
            // by -5; 5 with a second offset of 2 goes to the two-offset branch.
            if (std::fabs(o.offset1 - o.offset2) <= geom_tol) {
                r = chain_offset(-o.offset1, OFFSET_CORNER_ARC, false, l->items);
            } else {
                zcoord_tag inside{};
                if (from != nullptr) {
                    inside = *from;
                } else {
                    // Without a FROM point the region's inside is found from a temporary tree on
                    // the loop's items. Its nodes alone are freed, as the items are still needed
                    // for the offset.
                    zitemtree* t = loop_tree_build(l->items);
                    itemtree_interior_point(t, &inside);
                    itemtree_free_nodes(&t);
                }
                r = region_offset_two(doc, &inside, from != nullptr, l->items, o.offset1, o.offset2);
            }
            msgcode_clear();
            itemlist_free(&l->items);
            l->items = r;
            // One loop whose offset vanishes fails the whole command. The check below runs before
            // a line is opened in the view, so the document gets no partial group.
            if (r == nullptr) failed = true;
        }
        if (!take_attributes(o)) itemlist_set_attrs(l->items, o.pointage, o.type, static_cast<uint8_t>(o.subtype));
        if (l->items != nullptr) l->tree = loop_tree_build(l->items);
    }
    if (failed) {
        looplist_free(&loops);
        msgcode_set("UIKNON");
        return;
    }
    // Slivers go first so that the hole merge does not spend intersections on outlines that have
    // next to no area.
    looplist_drop_slivers(&loops);
    looplist_merge_crossing_holes(loops);
    // The nodes have to go before the items are taken out of the loops, as they would otherwise
    // point at items that now belong to the chain.
    for (zloop* l = loops; l != nullptr; l = l->next)
        if (l->tree != nullptr) itemtree_free_nodes(&l->tree);
    chain = looplist_take_items(loops);
    if (chain == nullptr) {
        msgcode_set("UIKNON");
        return;
    }
    // Several copies are needed: this one becomes OL, the next is consumed by the generator, and
    // chain itself serves the texts and the fill until it is freed near the end.
    zitem* ol_copy = itemlist_copy(chain);
    zitemtree* outline = section_of(doc, itemlist_copy(chain));
    {
        zitem* rest = nullptr;
        float a = 0, b = 0;
        int32_t open = 0;
        loops_build_classify(zloopbuildargs{0, geom_tol, outline, &rest, &a, &b, &open});
        itemlist_free(&rest);
        msgcode_clear();
    }
    zitemtree* cross = o.cross ? section_of(doc, itemlist_copy(chain)) : nullptr;

    view_new_labelled_line("HAT");
    // Opening the labelled line has already moved the current line on, so the new group is found
    // by stepping back the same advance.
    zitemtree* group = msgcode_ok() && view->cur.section != nullptr
                           ? section_find_line(view->cur.section, view->cur_line - LABELLED_LINE_ADVANCE)
                           : nullptr;
    if (group == nullptr || group->header == nullptr) {
        if (msgcode_ok()) msgcode_set("UIKNON");
        itemlist_free(&chain);
        itemlist_free(&ol_copy);
        itemtree_free(&outline);
        if (cross != nullptr) itemtree_free(&cross);
        return;
    }
    group->header->sclass = HATCH_GROUP_CLASS;
    zitemtree* ol = section_of(doc, ol_copy);
    insert_after_last(&ol, "OL", group);
    // IL is filled while still detached and inserted afterwards, which places it behind OL and
    // TEXT in the group.
    zitemtree* il = section_node_new("");
    hatch_write_texts(doc, chain, group, o.name, o.pattern_file, !o.hatch, o.angle, o.cross, o.cross_angle, o.scale);
    hatch_generate(zhatchgen{o.scale, o.hatch, o.cross, o.spacing, o.angle, o.cross_angle, o.gap, o.pattern_file,
                             o.pattern, false, take_attributes(o), o.type, o.pointage, o.subtype,
                             o.hatch ? outline : nullptr, il, cross});
    if (!o.hatch) itemtree_free(&outline);
    // When no line is left the node has been freed, so il may be styled below just when this is
    // true.
    const bool il_in = insert_after_last(&il, "IL", group);
    if (o.off && ol != nullptr) section_set_line_type(ol, 99);
    if (o.stroke_given) {
        if (il_in) header_style(il, o.style_class, o.stroke, o.stroke_width);
        if (!o.off) header_style(ol, o.style_class, o.stroke, o.stroke_width);
    }
    if (o.fill_class > 0) fill_section_make(doc, group, chain, o.fill_class, o.gap);
    itemlist_free(&chain);
    itemtree_update_up(group);
    change_note_new_node(doc, group);
    change_flag_set(doc);
    if (!o.keep) cmd_itemrefs_check();
}

// Plain hatch lines (and cross lines) appended behind the last line of the
// view's section; the appended lines are noted as new, so that undo takes
// them away again. Consumes both trees (either may be null).
void plain_hatch(zdoc_tag* doc, zview_tag* view, const zhatchopts& o, zitemtree* tree, zitemtree* cross)
{
    zitemtree* target = view->cur.section;
    // Remembers where new lines can begin: with a last line of 500, all from 501 up are noted as
    // new. Without a section the LINE_LAST value is a placeholder and is not used.
    const int first = target != nullptr ? itemtree_last_line(target) + 1 : LINE_LAST;
    // Attributes come from the outline, so the three zeros for type, pointage and subtype have no
    // effect.
    hatch_lines_pair(o.spacing, o.angle, o.cross_angle, o.gap, tree, target, cross, o.cross, true, 0, 0, 0);
    if (target != nullptr && first <= LINE_LAST && itemtree_last_line(target) >= first)
        change_note_new_node_range(doc, target, first, LINE_LAST);
    change_flag_set(doc);
}

// LOOPHATCH GROUP: hatch the items the level filter chooses.
void hatch_by_filter(zdoc_tag* doc, zview_tag* view, const zhatchopts& o)
{
    zitemref ref{};
    opt_get_section(false, &ref);
    if (!msgcode_ok()) return;
    opt_item_filter_level(doc, 0);
    zitemtree* tree = nullptr;
    zitemtree* cross = nullptr;
    if (msgcode_ok()) {
        section_items_collect(&ref, &seldata_global, &tree);
        // Collects a second time with the same filter, because the cross lines consume a tree of
        // their own.
        if (o.cross && tree != nullptr) section_items_collect(&ref, &seldata_global, &cross);
    }
    // The filter is shared global state, so it is reset before the error check below; a failed
    // collection would otherwise leave its settings for the next command.
    filter_reset(&seldata_global);
    itemref_release_doc(&ref);
    if (!msgcode_ok() || tree == nullptr) {
        if (tree != nullptr) itemtree_free(&tree);
        if (cross != nullptr) itemtree_free(&cross);
        return;
    }
    if (!o.itemref) {
        plain_hatch(doc, view, o, tree, cross);
        return;
    }
    view_new_labelled_line("HAT");
    zitemtree* group = msgcode_ok() && view->cur.section != nullptr
                           ? section_find_line(view->cur.section, view->cur_line - LABELLED_LINE_ADVANCE)
                           : nullptr;
    if (group == nullptr || group->header == nullptr) {
        itemtree_free(&tree);
        if (cross != nullptr) itemtree_free(&cross);
        return;
    }
    group->header->sclass = HATCH_GROUP_CLASS;
    // OL gets copies of the collected items, taken before the tree is handed to the hatch routine
    // that consumes it.
    zitemtree* ol = section_of(doc, items_of(tree));
    section_name_insert(ol, "OL", 100, group);
    zitemtree* il = section_node_new("");
    section_name_insert(il, "IL", 200, group);
    hatch_lines_pair(o.spacing, o.angle, o.cross_angle, o.gap, tree, il, cross, o.cross, true, 0, 0, 0);
    if (o.off) section_set_line_type(ol, 99);
    itemtree_update_up(group);
    change_note_new_node(doc, group);
    change_flag_set(doc);
    cmd_itemrefs_check();
}

// Range text of the set flags: " a..b" runs separated by one blank.
void flags_range_text(const bool* flags, int count, bool open_end, char* out)
{
    std::string s;
    int i = 0;
    while (i < count) {
        if (!flags[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < count && flags[j + 1]) ++j;
        if (!s.empty()) s += ' ';
        char run[32];
        // With flags 0, 1, 2 and 7 set the runs are 0..2 and 7..7. A lone flag is also written as
        // a run with equal ends.
        std::snprintf(run, sizeof run, " %d..%d", i, j);
        s += run;
        i = j + 1;
    }
    // Adds an open range from 1000 up, where the colour-made stroke and fill classes lie, beyond
    // what the flag array can express.
    if (open_end) s += " 1000..";
    std::snprintf(out, range_text_len, "%s", s.c_str());
}

}  // namespace

// ---- Filters and small helpers

void class_flags_range_text(const bool* flags, char* out)
{
    flags_range_text(flags, 26, true, out);
}

void type_flags_range_text(const bool* flags, char* out)
{
    flags_range_text(flags, 273, false, out);
}

void hatch_outline_filter(zseldata* filter)
{
    bool classes[26] = {};
    // Together with the open end this gives the runs 0..2, 7..7, 10..10, 14..16, 18..18 and 1000
    // upwards.
    for (int c : {0, 1, 2, 7, 10, 14, 15, 16, 18}) classes[c] = true;
    bool types[273];
    for (bool& t : types) t = true;
    // Taking these out of the full set leaves 0..16, 18..22, 25..30, 35..214 and 216..272.
    for (int t : {17, 23, 24, 31, 32, 33, 34, 215}) types[t] = false;
    char ctext[range_text_len], ttext[range_text_len];
    class_flags_range_text(classes, ctext);
    type_flags_range_text(types, ttext);
    filter_from_texts(ctext, ttext, filter);
    // Kinds are set after the texts are parsed, so whatever the parse put there is replaced and
    // just straight lines and arcs pass.
    filter->kinds.fill(0);
    filter->kinds[FK_STRAIGHT] = 1;
    filter->kinds[FK_ARC] = 1;
}

void section_set_line_type(zitemtree* section, int16_t type)
{
    zitem* list = nullptr;
    if (section != nullptr) section_item_list(section, &list);
    if (list == nullptr) return;
    // The first item's pointage is written to the whole section and subtype becomes 0, so
    // differing values among the items are lost.
    itemlist_set_attrs(list, list->pointage, type, 0);
}

void section_first_two_items(zitemtree* section, zitem** first, zitem** second)
{
    *first = *second = nullptr;
    // Both results point into the section's own list: they must not be freed, and they go stale
    // when the section is cleared. A section with one item gives a null second.
    zitem* list = nullptr;
    if (section != nullptr) section_item_list(section, &list);
    *first = list;
    if (list != nullptr) *second = list->link;
}

void looplist_drop_slivers(zloop** list)
{
    zloop** at = list;
    while (*at != nullptr) {
        zloop* l = *at;
        const double len = itemlist_length(l->items);
        // The limit grows with the length, so it measures thinness. A 100 by 1 rectangle has area
        // 100 against 2.02 and stays; 100 by 0.01 has area 1 against about 2 and goes.
        if (l->items == nullptr || std::fabs(path_signed_area(l->items)) < 0.01 * len) {
            *at = l->next;
            // The loop is unhooked and its link cleared before freeing, so the remainder of the
            // list cannot go with it. Working through the address of the link handles the first
            // loop like any other.
            l->next = nullptr;
            loop_free(&l);
            continue;
        }
        at = &l->next;
    }
}

void looplist_merge_crossing_holes(zloop* list)
{
    // A subtraction changes an outline, which may now meet a different hole, so passes repeat
    // until one changes nothing. The count caps the repetition if that state is not reached.
    for (int pass = 0; pass < 1000; ++pass) {
        bool changed = false;
        for (zloop* hole = list; hole != nullptr; hole = hole->next) {
            // Holes run clockwise and outlines counter-clockwise. Loops without a tree are
            // skipped, so trees must be built before this call.
            if (hole->kind != LOOP_CW || hole->tree == nullptr) continue;
            zloop* target = nullptr;
            // Looks just at loops after the hole in the list; if several boxes overlap, the last
            // one is taken. The exact intersection test is then made for that one alone.
            for (zloop* l = hole->next; l != nullptr; l = l->next)
                if (l->kind == LOOP_CCW && l->tree != nullptr && extent_overlap(&l->tree->extent, &hole->tree->extent))
                    target = l;
            if (target == nullptr || !itemtree_intersects(target->tree, hole->tree)) continue;
            // The hole's region leaves the outline's.
            zitemtree* src = loop_tree_build(itemlist_copy(hole->items));
            zitemtree* dst = section_node_new("");
            zitem* items = itemlist_copy(target->items);
            section_append_items(current_doc_get(), items, dst, LINE_LAST);
            msgcode_clear();
            section_region_subtract(zsectregionargs{geom_tol, src, dst});
            msgcode_clear();
            itemtree_free_nodes(&target->tree);
            itemlist_free(&target->items);
            // The result is copied out before its section is freed. If the subtraction leaves
            // nothing, the outline ends with no items and no tree, and later passes skip it.
            target->items = items_of(dst);
            itemtree_free(&dst);
            if (target->items != nullptr) target->tree = loop_tree_build(target->items);
            itemtree_free_nodes(&hole->tree);
            itemlist_free(&hole->items);
            // A used hole stays in the list as an empty loop; kind 0 keeps later passes from
            // picking it again.
            hole->kind = 0;
            changed = true;
        }
        if (!changed) break;
    }
}

bool chain_label_point(const zitem* chain, zcoord_tag* out)
{
    if (out == nullptr || chain == nullptr) return false;
    // Three cases: a chain with a gap uses the middle of a box, a closed one a point inside its
    // area, and an open one the point halfway along its length.
    if (chain_has_gap(chain)) {
        zsize_tag b;
        item_extent(const_cast<zitem*>(chain), &b);
        *out = {0.5f * (b.xmin + b.xmax), 0.5f * (b.ymin + b.ymax)};
        return true;
    }
    const zitem* last = chain;
    while (last->link != nullptr) last = last->link;
    const zcoord_tag s = item_start_point_val(chain), e = item_end_point_val(last);
    if (std::fabs(s.x - e.x) <= geom_tol && std::fabs(s.y - e.y) <= geom_tol) {
        // The tree is built on a copy because freeing it with itemtree_free takes the items along,
        // and the caller's chain is const.
        zitem* copy = itemlist_copy(chain);
        zitemtree* t = loop_tree_build(copy);
        itemtree_interior_point(t, out);
        itemtree_free(&t);
        return true;
    }
    const float half = 0.5f * itemlist_length(chain);
    // Walks the chain adding up lengths until half is reached. For lines of 10 and 20, half is 15:
    // the first ends at 10, so the point lies 5 into the second, a quarter of the way along it.
    float run = 0;
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        const float l = item_length(it);
        if (run + l >= half && it->kind == TLINE) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            const float d = half - run;
            if (g.radius > 0.0f) {
                const double a0 = std::atan2(static_cast<double>(g.start.y) - g.centre.y,
                                             static_cast<double>(g.start.x) - g.centre.x);
                // On an arc, distance divided by radius is the angle to turn, signed by the sweep:
                // 5 along a radius of 10 turns 0.5 radians from the start.
                const double turn = (g.sweep >= 0 ? 1.0 : -1.0) * d / g.radius;
                *out = {static_cast<float>(g.centre.x + g.radius * std::cos(a0 + turn)),
                        static_cast<float>(g.centre.y + g.radius * std::sin(a0 + turn))};
            } else {
                const float t = l > 0 ? d / l : 0;
                *out = {g.start.x + t * (g.end.x - g.start.x), g.start.y + t * (g.end.y - g.start.y)};
            }
            return true;
        }
        run += l;
    }
    *out = s;
    return true;
}

// ---- Texts and generators

void hatch_write_texts(zdoc_tag* doc, const zitem* outline, zitemtree* group, const char* name,
                       const char* pattern_file, bool no_hatch_lines, float hatch_angle, bool cross,
                       float cross_angle, float scale)
{
    // The group's TEXT section is the record of its parameters. It is emptied and rewritten in
    // full, so values from an earlier hatch do not linger beside the new ones.
    if (group == nullptr) return;
    zitemtree* texts = find(doc, group, "TEXT");
    if (texts != nullptr) {
        itemtree_clear(texts);
        texts->extent = {1e11f, -1e11f, 1e11f, -1e11f};
    } else {
        texts = section_node_new("");
        if (!insert_after_last(&texts, "TEXT", group)) return;
    }
    zcoord_tag at{};
    if (outline != nullptr) {
        zitem* copy = itemlist_copy(outline);
        // All texts share this one point. Without an outline it stays at the origin.
        chain_label_point(copy, &at);
        itemlist_free(&copy);
    }
    // Line numbers advance just for texts that are written, so PFILE is at 200 after a name and at
    // 100 without one. Identify the entries by section name, not by line.
    int line = line_step;
    if (name != nullptr && name[0] != '\0') {
        text_write(doc, texts, "NAME", line, name, 0, 1.0f, at);
        line += line_step;
    }
    if (pattern_file != nullptr && pattern_file[0] != '\0') {
        text_write(doc, texts, "PFILE", line, pattern_file, 0, 1.0f, at);
        line += line_step;
    }
    if (!no_hatch_lines) {
        // The text's own geometry carries the values: its angle is the hatch angle and its size
        // the scale. A missing HATANG section means there are no main hatch lines.
        text_write(doc, texts, "HATANG", line, "HATANG", hatch_angle, scale, at);
        line += line_step;
    }
    if (cross) text_write(doc, texts, "CRSANG", line, "CRSANG", cross_angle, 1.0f, at);
    itemtree_update_up(texts);
}

void hatch_lines_pair(float spacing, float angle, float cross_angle, float gap, zitemtree* outline,
                      zitemtree* target, zitemtree* cross_outline, bool cross, bool take_attributes, int16_t type,
                      int16_t pointage, int16_t subtype)
{
    // This function owns both trees. The main one goes to section_hatch, and the cross one is
    // either hatched or freed on each path below.
    if (outline != nullptr)
        section_hatch(zhatchargs{spacing, angle, gap, outline, target, false, take_attributes, type, pointage,
                                 subtype});
    if (cross && cross_outline != nullptr) {
        // An error in the main direction skips the cross lines, but their tree must still be freed
        // here since the caller has given it up.
        if (!msgcode_ok()) {
            itemtree_free(&cross_outline);
            return;
        }
        section_hatch(zhatchargs{spacing, cross_angle, gap, cross_outline, target, true, take_attributes, type,
                                 pointage, subtype});
    } else if (cross_outline != nullptr) {
        itemtree_free(&cross_outline);
    }
}

bool hatch_pattern_path(const char* name, bool from_document, char* path)
{
    path[0] = '\0';
    if (name == nullptr || name[0] == '\0') return false;
    // A name recorded in a document is not tried as a path; it goes straight to the search by bare
    // file name. A name from the command is first tried as it stands.
    if (!from_document && fileexists(name)) {
        std::snprintf(path, OPT_PATH_LEN, "%s", name);
        return true;
    }
    // Cuts at the last slash, backslash or colon, so both path styles work: "pats/brick.x"
    // searches for "brick.x". A name that ends in a separator leaves nothing and is refused.
    const char* bare = name;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') bare = p + 1;
    if (bare[0] == '\0' || std::strcmp(bare, ".") == 0 || std::strcmp(bare, "..") == 0) return false;
    return searchdirs_find_file(bare, 2, path) == 1;
}

void hatch_pattern_tile(float scale, float gap, float angle, zitemtree* outline, zitemtree* target, bool cross,
                        bool take_attributes, int16_t type, int16_t pointage, int16_t subtype,
                        const char* pattern_file, bool from_document)
{
    zdoc_tag* doc = current_doc_get();
    zitem* list = nullptr;
    if (outline != nullptr) {
        section_item_list(outline, &list);
        // The outline tree is consumed here, before the first early return, so the caller must not
        // free it afterwards.
        itemtree_free_nodes(&outline);
    }
    if (list == nullptr) return;
    ztransform_tag turn, back;
    // The outline is turned by minus the angle so that tiles can be laid in upright rows and
    // columns. The clipped result is turned back at the end, which gives the pattern its slant.
    xform_rotation_d(-static_cast<double>(angle), &turn);
    xform_rotation_d(static_cast<double>(angle), &back);
    itemlist_transform(&turn, list);
    zsize_tag box;
    itemlist_extent(list, &box);
    // The first outline item speaks for all of them; its values replace the type, pointage and
    // subtype that were passed in.
    if (take_attributes) {
        type = list->type;
        pointage = list->pointage;
        subtype = list->subtype;
    }
    zitemtree* tree = loop_work_tree(list);
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    // The gap serves as the joining tolerance here, so small breaks in the outline still give
    // closed loops to clip against.
    loops_build(0, gap, &tree, &rest, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    if (tree != nullptr) itemtree_free(&tree);
    msgcode_clear();
    looplist_join_groups(loops);

    char path[OPT_PATH_LEN];
    zitem* pattern = hatch_pattern_path(pattern_file, from_document, path) ? file_read_item_list(path, 3) : nullptr;
    msgcode_clear();
    if (pattern == nullptr) {
        looplist_free(&loops);
        return;
    }
    // Scaling comes before measuring, so the tile's width and height below already include the
    // scale.
    itemlist_scale(scale, pattern);
    zsize_tag p;
    itemlist_extent(pattern, &p);
    ztransform_tag move = xform_identity;
    // Moves the upper left corner of the tile to the origin, so a copy can be placed simply by
    // adding its grid corner.
    move.tx = -p.xmin;
    move.ty = -p.ymax;
    itemlist_transform(&move, pattern);
    // Items of type 0 count in the extent taken above but are removed before tiling. They can
    // therefore widen the tile to leave space around the pattern without being drawn.
    zitem* sizers = itemlist_extract_type(0, &pattern);
    itemlist_free(&sizers);
    const double w = std::fabs(static_cast<double>(p.xmax) - p.xmin);
    const double h = std::fabs(static_cast<double>(p.ymax) - p.ymin);
    const long n = itemlist_count(pattern);
    // A tile without width or height cannot be repeated, and the divisions below would run towards
    // infinity.
    if (w < geom_tol || h < geom_tol || n <= 0) {
        itemlist_free(&pattern);
        looplist_free(&loops);
        return;
    }
    // Rounds down and adds one so the last partial tile is covered: a box 25 wide with tiles of 10
    // takes 2 + 1 = 3 columns.
    long nx = static_cast<long>((box.xmax - box.xmin) / w) + 1;
    long ny = static_cast<long>((box.ymax - box.ymin) / h) + 1;
    // Keeps the total within tile_cap by cutting rows first. With 100 items, 50 columns and 40
    // rows, 89700 / 5000 allows 17 rows, so 85000 items are made.
    if (nx != 0) ny = std::min(ny, tile_cap / (n * nx));
    if (ny != 0) nx = std::min(nx, tile_cap / (n * ny));
    // One more than the whole batches, to hold the remainder: 85000 items give 2 + 1 = 3 batches
    // of 29900, 29900 and 25200.
    const long batches = n * nx * ny / tile_batch + 1;
    zitem* tiles = nullptr;
    zitem* tail = nullptr;
    for (long i = 0; i < nx; ++i)
        for (long j = 0; j < ny; ++j) {
            zitem* copy = itemlist_copy(pattern);
            ztransform_tag at = xform_identity;
            at.tx = static_cast<float>(box.xmin + i * w);
            // Rows run downwards from the top of the box, matching the tile's upper left origin.
            at.ty = static_cast<float>(box.ymax - j * h);
            itemlist_transform(&at, copy);
            // Items are moved one at a time with a kept tail pointer, so appending does not walk a
            // list that may reach tens of thousands of items.
            while (copy != nullptr) {
                zitem* c = copy;
                copy = c->link;
                c->link = nullptr;
                itemlist_append_tail(c, &tiles, &tail);
            }
        }
    itemlist_set_attrs(tiles, pointage, type, static_cast<uint8_t>(subtype));
    itemlist_free(&pattern);
    zitem* result = nullptr;
    for (long k = 0; k < batches && tiles != nullptr; ++k) {
        zitem* batch = tiles;
        zitem* cut = tiles;
        // Starts at 1 because cut already stands on the first item, so a full batch ends on item
        // number tile_batch. The link is then cut to separate it from the remaining tiles.
        for (int m = 1; m < tile_batch && cut->link != nullptr; ++m) cut = cut->link;
        tiles = cut->link;
        cut->link = nullptr;
        // Clipping gets a fresh copy of the loops for each batch; the original set is kept for the
        // next one and freed after the loop.
        zloop* copy = itemchain_list_copy(loops);
        itemlist_concat(chain_clip_by_loops(zcliploopsargs{copy, batch}), &result);
    }
    itemlist_free(&tiles);
    looplist_free(&loops);
    if (result == nullptr) return;
    itemlist_transform(&back, result);
    zitemtree* s = section_build_sequential(doc, result);
    if (s == nullptr) return;
    // Tiles go into a named sub-section of the target, which keeps the main and cross patterns
    // apart.
    insert_after_last(&s, cross ? "CROSSL" : "HATL", target);
    view_line_to_end(target);
}

void hatch_generate(zhatchgen g)
{
    // Takes ownership of both outline trees: whichever branch runs, a tree is either handed to a
    // hatch routine or freed. Callers must not use them afterwards.
    if (g.pattern) {
        if (g.cross && g.cross_outline != nullptr)
            hatch_pattern_tile(g.scale, g.gap, g.cross_angle, g.cross_outline, g.target, true, g.take_attributes,
                               g.type, g.pointage, g.subtype, g.pattern_file, g.from_document);
        else if (g.cross_outline != nullptr)
            itemtree_free(&g.cross_outline);
        if (g.hatch && g.outline != nullptr)
            hatch_pattern_tile(g.scale, g.gap, g.angle, g.outline, g.target, false, g.take_attributes, g.type,
                               g.pointage, g.subtype, g.pattern_file, g.from_document);
        else if (g.outline != nullptr)
            itemtree_free(&g.outline);
        return;
    }
    if (g.hatch || g.cross) {
        hatch_lines_pair(g.spacing * g.scale, g.angle, g.cross_angle, g.gap, g.hatch ? g.outline : nullptr, g.target,
                         g.cross_outline, g.cross, g.take_attributes, g.type, g.pointage, g.subtype);
        if (!g.hatch && g.outline != nullptr) itemtree_free(&g.outline);
        return;
    }
    if (g.outline != nullptr) itemtree_free(&g.outline);
    if (g.cross_outline != nullptr) itemtree_free(&g.cross_outline);
}

int hatch_build(const zhatchdesc* desc, float scale, float gap, zitem* outline, zitemtree* group,
                const zitemref* expand, float expand_scale)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || desc == nullptr || outline == nullptr || group == nullptr) {
        // The outline belongs to this function from the start, so it is freed even when the
        // arguments are refused.
        itemlist_free(&outline);
        return 0;
    }
    if (scale < min_scale) scale = 1.0f;
    // The hatch trees are copied before the outline goes through the rule expansion below, so
    // lines are always clipped to the unexpanded shape.
    zitemtree* hatch_tree = !desc->no_hatch_lines ? section_of(doc, itemlist_copy(outline)) : nullptr;
    zitemtree* cross_tree = desc->has_cross ? section_of(doc, itemlist_copy(outline)) : nullptr;
    int fill_class = 0;
    if (desc->has_fill) {
        const int c = colour_add_cmyk(doc, static_cast<float>(desc->fill_colour[0]),
                                      static_cast<float>(desc->fill_colour[1]),
                                      static_cast<float>(desc->fill_colour[2]),
                                      static_cast<float>(desc->fill_colour[3]));
        // Folds the colour number into the classes 1000 to 1999: both 7 and 1007 give 1007, so the
        // step does no harm when applied twice.
        fill_class = c % 1000 + 1000;
        change_flag_set(doc);
    }
    fill_section_make(doc, group, outline, fill_class, gap);
    // The caller's scale and the description's multiply, and the product is also what is stored
    // with the hatch angle text.
    const float total = scale * desc->scale;
    hatch_write_texts(doc, outline, group, desc->name.data(), desc->pattern_file.data(), desc->no_hatch_lines != 0,
                      desc->hatch_angle * deg, desc->has_cross != 0, desc->cross_angle * deg, total);
    ztransform_tag grow = xform_identity;
    xform_scale_linear(expand_scale, &grow);
    // An outline that is not shown skips the expansion and is kept as plain geometry for a later
    // re-hatch.
    if (expand != nullptr && desc->outline_shown) {
        zscandata* scan = nullptr;
        scan_start(expand, nullptr, geom_tol, nullptr, 0, grow, 1, &scan);
        special_rules_expand_list(doc, scan, &outline);
        if (scan != nullptr) scan_end(&scan);
        msgcode_clear();
    }
    zitemtree* ol = section_of(doc, outline);
    insert_after_last(&ol, "OL", group);
    zitemtree* il = section_node_new("");
    // Text that does not start with a number gives type 0.
    const int16_t type = static_cast<int16_t>(std::atoi(desc->rule_type.data()));
    hatch_generate(zhatchgen{total, desc->no_hatch_lines == 0, desc->has_cross != 0, desc->spacing,
                             desc->hatch_angle * deg, desc->cross_angle * deg, gap, desc->pattern_file.data(),
                             desc->pattern != 0, true, true, type, desc->pointage,
                             static_cast<int16_t>(desc->subtype), hatch_tree, il, cross_tree});
    msgcode_clear();
    if (expand != nullptr) {
        // The generated lines are copied out, expanded, and a new IL is built from the result.
        // This works because IL is not yet in the group and can simply be replaced.
        zitem* lines = items_of(il);
        zscandata* scan = nullptr;
        scan_start(expand, nullptr, geom_tol, nullptr, 0, grow, 1, &scan);
        special_rules_expand_list(doc, scan, &lines);
        if (scan != nullptr) scan_end(&scan);
        msgcode_clear();
        itemtree_free(&il);
        il = section_of(doc, lines);
    }
    const bool il_in = insert_after_last(&il, "IL", group);
    // A hidden outline still stays in the group with type 99, which rehatch recognises and then
    // takes the attributes from IL.
    if (!desc->outline_shown && ol != nullptr) section_set_line_type(ol, 99);
    if (desc->styled) {
        const int c = colour_add_cmyk(doc, static_cast<float>(desc->line_colour[0]),
                                      static_cast<float>(desc->line_colour[1]),
                                      static_cast<float>(desc->line_colour[2]),
                                      static_cast<float>(desc->line_colour[3]));
        // Packs cap and join into one number from 1 up: cap 1 with join 2 gives 3 + 2 + 1 = 6.
        // Joins of 0 to 2 keep the numbers distinct.
        const int stroke = 3 * desc->cap + desc->join + 1;
        if (il_in) header_style(il, c % 1000 + 1000, stroke, desc->stroke_width * scale);
        if (desc->outline_shown) header_style(ol, c % 1000 + 1000, stroke, desc->stroke_width * scale);
    }
    itemtree_update_up(group);
    return 1;
}

// ---- The command

void loophatch_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view)) return;
    const float f = doc_unit_factor();
    zhatchopts o{};
    o.hatch = opt_given(kwno::K_WIDTH);
    o.spacing = o.hatch ? opt_get_length(kwno::K_WIDTH, f) : 0.0f;
    o.angle = opt_given(kwno::K_AT) ? opt_get_angle(kwno::K_AT, 1.0f) : 0.0f;
    o.scale = opt_given(kwno::K_SCALE) ? optval(opt_first_value(kwno::K_SCALE)) : 1.0f;
    // A scale that is zero, negative or below min_scale falls back to 1, which avoids a spacing or
    // tile of practically no size.
    if (o.scale < min_scale) o.scale = 1.0f;
    o.cross = opt_given(kwno::K_FINISH);
    o.off = opt_given(kwno::K_OFF);
    o.update = opt_given(kwno::K_UPDATE);
    o.itemref = opt_given(kwno::K_ITEMREF);
    o.pattern = opt_given(kwno::K_INCLUDE2);
    o.keep = opt_given(kwno::K_KEEP);
    if (!msgcode_ok()) return;
    if (opt_given(kwno::K_CMYK)) {
        o.style_class = colour_from_cmyk_option(doc) % 1000 + 1000;
        change_flag_set(doc);
    }
    if (opt_given(kwno::K_FCMYK)) {
        o.fill_class = colour_from_fcmyk_option() % 1000 + 1000;
        change_flag_set(doc);
    }
    if (!msgcode_ok()) return;
    if (o.pattern) {
        opt_get_path(kwno::K_INCLUDE2, o.pattern_file);
        if (!msgcode_ok()) return;
        char path[OPT_PATH_LEN];
        // Tests that the file can be found before anything is collected. The path itself is
        // discarded, as the tiling step looks it up again from the name.
        if (o.pattern_file[0] != '\0' && !hatch_pattern_path(o.pattern_file, false, path)) {
            msgcode_set("UIFWSP");
            return;
        }
    }
    // The pattern file is the second INClude entry; the item filter that
    // collects the outline (and the one of GROUP) takes only the first
    // INClude's section names. Built from the option set as it stands, that
    // filter would also take the pattern's name as a section to include and
    // find no outline, so the option leaves the set once it is read and
    // comes back when the command ends.
    struct option_hidden {
        int k;
        bool was;
        // Restoring in the destructor covers the many early returns below as well as the normal
        // end. It sets the bit again just if the option had been given.
        ~option_hidden()
        {
            if (was) zstate->zoptset.set(static_cast<size_t>(k));
        }
    } pattern_hidden{kwno::K_INCLUDE2, o.pattern};
    // From here on o.pattern is the one record that a pattern was asked for; testing the option
    // again would say no.
    if (o.pattern) zstate->zoptset.reset(static_cast<size_t>(kwno::K_INCLUDE2));
    if (o.cross) o.cross_angle = opt_get_angle(kwno::K_FINISH, 1.0f);
    if (opt_given(kwno::K_DESC)) {
        char text[OPT_TEXT132_MAX + 1] = {0};
        int len = 0;
        opt_get_text132(kwno::K_DESC, text, &len);
        if (!msgcode_ok()) return;
        // The name keeps at most 131 characters.
        if (len > HATCH_NAME_MAX) len = HATCH_NAME_MAX;
        std::memcpy(o.name, text, static_cast<size_t>(len));
        o.name[len] = '\0';
    }
    o.gap = opt_get_gap(f);
    if (!msgcode_ok()) return;
    zitemref ref{};
    opt_get_section(false, &ref);
    if (!msgcode_ok()) return;

    // Style and offset options are checked before anything changes: a bad
    // value among them stops the command here with its code, rather than
    // letting the hatch be made and reporting the code only at the end, so
    // a failed command never leaves a group built from half its options.
    // TYPes is read for completeness; the option groups of LOOPHATCH do not
    // take it, so the parser refuses it (UIKCON) before this is reached.
    if (o.update || (o.itemref && o.keep)) {
        for (int k : {kwno::K_TYPE, kwno::K_TYPES}) {
            if (!opt_given(k)) continue;
            o.type = opt_get_signed_int(k, 1.0f);
            o.attrs = true;
        }
        if (opt_given(kwno::K_POINTAGE)) {
            o.pointage = opt_get_signed_int(kwno::K_POINTAGE, 1.0f);
            o.attrs = true;
        }
        if (opt_given(kwno::K_SUBTYPE)) {
            o.subtype = opt_get_signed_int(kwno::K_SUBTYPE, 1.0f);
            o.attrs = true;
        }
        // Defaults for the case where one of STROKE and SWIDTH is given without the other, so the
        // header never gets a width without a stroke number.
        o.stroke = 1;
        o.stroke_width = 1.0f;
        if (opt_given(kwno::K_STROKE)) {
            o.stroke = opt_get_signed_int(kwno::K_STROKE, 1.0f);
            o.stroke_given = true;
        }
        if (opt_given(kwno::K_SWIDTH)) {
            o.stroke_width = opt_get_length(kwno::K_SWIDTH, f);
            o.stroke_given = true;
        }
        // A stroke overrides any TYPE value read above, and the styled lines get type 14, the same
        // type the fill outline uses.
        if (o.stroke_given) o.type = 14;
    }
    if (o.itemref && opt_given(kwno::K_OFFSET)) {
        o.offset = true;
        o.offset1 = opt_get_length(kwno::K_OFFSET, f);
        o.offset2 = o.offset1;
    }
    // The second offset given alone leaves offset1 at 0, so the outline itself becomes one of the
    // two edges.
    if (o.itemref && opt_given(kwno::K_OFFSET2)) {
        o.offset = true;
        o.offset2 = opt_get_length(kwno::K_OFFSET2, f);
    }
    if (!msgcode_ok()) {
        itemref_release_doc(&ref);
        return;
    }

    zitemtree* tree = nullptr;
    zitemtree* cross_tree = nullptr;
    zcoord_tag from{};
    bool from_given = false;
    if (!o.update) {
        if (!o.keep && opt_given(kwno::K_GROUP)) {
            // The filter path fetches its own section reference, so this one is released first.
            itemref_release_doc(&ref);
            hatch_by_filter(doc, view, o);
            return;
        }
        if (o.keep && opt_given(kwno::K_FROM)) {
            opt_get_point(kwno::K_FROM, f, &from);
            if (!msgcode_ok()) {
                itemref_release_doc(&ref);
                return;
            }
            from_given = true;
            tree = region_around_point(doc, &from, true);
            // Whatever code the search left is replaced by the one for a point with no region
            // around it.
            msgcode_clear();
            if (tree == nullptr) {
                itemref_release_doc(&ref);
                msgcode_set("UINPTH");
                return;
            }
            if (o.cross) cross_tree = itemtree_copy(tree, nullptr);
        } else {
            doc_items_collect(&ref, &tree);
            if (msgcode_ok() && o.cross && tree != nullptr) doc_items_collect(&ref, &cross_tree);
        }
        itemref_release_doc(&ref);
        if (!msgcode_ok() || tree == nullptr) {
            if (tree != nullptr) itemtree_free(&tree);
            if (cross_tree != nullptr) itemtree_free(&cross_tree);
            // An empty collection ends a plain hatch without a message, whereas a requested group
            // reports that it could not be made.
            if (msgcode_ok() && o.itemref) msgcode_set("UIKNON");
            return;
        }
        if (!o.itemref) {
            // Without a main hatch the tree is dropped first, so plain_hatch draws just the cross
            // lines.
            if (!o.hatch) itemtree_free(&tree);
            plain_hatch(doc, view, o, tree, cross_tree);
            return;
        }
    } else {
        itemref_release_doc(&ref);
    }

    // A command with neither UPDATE nor ITEMREF has already returned above, so reaching this
    // branch means UPDATE alone.
    if (!o.itemref) {
        rehatch(doc, view, o);
    } else if (tree == nullptr) {
        // UPDate with ITEMREF collects no outline.
        msgcode_set("UIKNON");
        return;
    } else {
        // group_build derives its own cross tree from the cleaned and offset chain, so the one
        // collected from the raw items is not needed.
        if (cross_tree != nullptr) itemtree_free(&cross_tree);
        group_build(doc, view, o, tree, from_given ? &from : nullptr);
    }
}
