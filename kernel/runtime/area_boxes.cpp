// Changed areas for the host's redraw and the paste buffers of a document.
// Boxes are pooled; the record hangs on the current view and is read and
// emptied by the host.

#include "kernel/runtime/area_boxes.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/model/refset_records.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/model/upper_calls.h"
#include "kernel/model/ruletype_records.h"

namespace {

// Collects the areas that edits have changed, in a record held by the current view. Noting
// functions measure an item, an entry or a range of lines, widen the box for strokes that reach
// past the geometry, and push it on the record; unbounded changes set whole_view instead. Section
// lines can also be noted as pending references, measured later by area_from_refs. For a document
// placed in another, the boxes are then mapped through its placements. Boxes come from a free list
// shared by all records. The last functions keep numbered paste buffers in a section of the
// document.
zareabox* free_list = nullptr;

constexpr float WIDE_MARGIN = 8.7f;
// Added on top of the rule type's own width, so a width of 2 widens the box by 5 on each side.
constexpr float USER_TYPE_MARGIN = 3.0f;
constexpr float STROKE_FACTOR = 2.1f;
constexpr float DIM_TEXT_FACTOR = 2.5f;
constexpr int PASTE_LINE = 29100;
constexpr int PASTE_CLASS = 99;

bool is_user_type(int code)
{
    return code >= 41 && code <= 79;
}

// The width of a user rule type of the document.
bool user_type_width(zdoc_tag* doc, int code, float* width)
{
    // Without a document there is no type to look up, and the width is left unset; callers must
    // test the result.
    const zruletype* t = doc ? rule_type_find(doc, static_cast<int16_t>(code)) : nullptr;
    if (!t)
        return false;
    *width = t->width;
    return true;
}

// The size a bridge pattern adds around a line (0 without bridges).
float bridge_margin(const zitem* item)
{
    // The relayout field is tested first, so lines where it is zero skip the pattern lookup.
    // Starting from a zeroed work record, a pattern that yields no bridges gives a margin of 0.
    if (item->kind != TLINE || item->relayout == 0)
        return 0.0f;
    zbridgework w{};
    bridge_pattern_of_item(item, &w);
    return w.count > 0 ? std::fabs(w.width) : 0.0f;
}

// Relies on the dimension kinds being numbered without a gap between these two; a kind inserted
// between them would count as a dimension.
bool is_dimension(const zitem* item)
{
    return item->kind >= TDISTANCE && item->kind <= TDIAMETER;
}

// A straight construction line has no bounded extent, so callers answer it with the whole view
// instead of a box.
bool straight_conline(const zitem* item)
{
    return item->kind == TCONLINE && item->mode == 0;
}

// The extent of a construction circle.
void circle_extent(const zitem* item, zsize_tag* out)
{
    const zconline* c = static_cast<const zconline*>(item);
    // The vector reaches from the centre to the circle, so its length is the radius: (3, 4) gives
    // 5, and a centre of (10, 10) gives a box from 5 to 15 both ways.
    float r = std::hypot(c->vector.x, c->vector.y);
    *out = zsize_tag{c->point.x - r, c->point.x + r, c->point.y - r, c->point.y + r};
}

// Gives null both without a current view and for a view that has no area record, so callers need
// one test.
zview_tag* view_with_record()
{
    zview_tag* v = current_view_get();
    return v && v->area ? v : nullptr;
}

// The record owns the box from here on. Unlike area_add_box, this does not test for an empty
// extent or for whole_view.
zareabox* box_push(zarearec* record, const zsize_tag& box)
{
    zareabox* b = nullptr;
    areabox_new(&b);
    b->box = box;
    b->next = record->boxes;
    record->boxes = b;
    return b;
}

// The paste area is the section "PASTE" of the document's root, wherever the
// document's current reference stands: a buffer cut while the document
// stands in one section is found again when pasting from another, and no
// sub-section grows a PASTE section of its own.
bool paste_find(zdoc_tag* doc, zitemref* out)
{
    if (!doc)
        return false;
    return doc_path_resolve(doc, ":PASTE", out);
}

}  // namespace

// Takes a box from the free list before allocating. A reused box still holds its former extent and
// link, so both are reset, the extent to the empty one that unions can start from.
zareabox* areabox_new(zareabox** out)
{
    zareabox* b = free_list;
    if (b) free_list = b->next;
    else b = new zareabox;
    b->box = zsize_tag{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
    b->next = nullptr;
    *out = b;
    return b;
}

// Puts the box on the free list instead of deleting it, and clears the caller's pointer. The link
// field is reused for the free list, so a caller walking a list must read the next box first.
void areabox_free(zareabox** box)
{
    if (!*box) return;
    (*box)->next = free_list;
    free_list = *box;
    *box = nullptr;
}

void areabox_list_free(zareabox** list)
{
    while (*list) {
        zareabox* b = *list;
        *list = b->next;
        areabox_free(&b);
    }
}

// Deletes the idle boxes. Boxes still held by records are not touched and join the free list when
// they are released.
void areabox_pool_reset()
{
    while (free_list) {
        zareabox* b = free_list;
        free_list = b->next;
        delete b;
    }
}

int areabox_pool_size()
{
    int n = 0;
    for (const zareabox* b = free_list; b; b = b->next) ++n;
    return n;
}

zarearec* area_record_new()
{
    return new zarearec{};
}

// Boxes and pending references are released before the record is overwritten, since the assignment
// would lose both lists. It also resets whole_view, mark and kind.
void area_record_clear(zarearec* record)
{
    if (!record)
        return;
    areabox_list_free(&record->boxes);
    itemref_set_free(&record->pending);
    *record = zarearec{};
}

void area_record_free(zarearec** record)
{
    if (!*record)
        return;
    area_record_clear(*record);
    delete *record;
    *record = nullptr;
}

void area_add_box(zarearec* record, const zsize_tag* box)
{
    // Once the whole view is to be redrawn, single boxes add nothing. An xmin of 1e10 or more is
    // taken as an extent without content.
    if (!record || record->whole_view || box->xmin >= 1e10f)
        return;
    box_push(record, *box);
}

// Afterwards the record holds a single box covering all of them. The first box is cut from the
// list before the others are freed, so that it survives with a null link.
void area_boxes_merge(zarearec* record)
{
    if (!record || !record->boxes)
        return;
    zareabox* first = record->boxes;
    zareabox* rest = first->next;
    first->next = nullptr;
    for (zareabox* b = rest; b; b = b->next)
        extent_union(&b->box, &first->box);
    areabox_list_free(&rest);
}

// Gives null when a box would be pointless: tracking is off or the whole view is already marked.
// Noting functions that must react to switched-off tracking, such as area_note_item_at, look at
// the view themselves.
zarearec* area_record_active()
{
    zview_tag* v = view_with_record();
    if (!v || v->no_tracking || v->area->whole_view)
        return nullptr;
    return v->area;
}

void area_mark()
{
    zview_tag* v = view_with_record();
    if (v)
        v->area->mark = 1;
}

void dimension_text_area(const zitem* item, zsize_tag* out)
{
    // The text place is enlarged on a copy, so the document's item keeps its size. The cast
    // requires a dimension item, which callers check with is_dimension.
    zitem* copy = item_copy(item);
    zdimitem* d = static_cast<zdimitem*>(copy);
    d->place.width *= DIM_TEXT_FACTOR;
    d->place.height *= DIM_TEXT_FACTOR;
    item_extent(copy, out);
    item_free(&copy);
}

// The result tells whether a user rule type widened the box, not whether out differs from in: a
// bridge margin widens out and still gives false. Out is set in every case.
bool area_of_line_item(zdoc_tag* doc, const zitem* item, const zsize_tag* in, zsize_tag* out)
{
    *out = *in;
    if (item->kind != TLINE && item->kind != TBEZIER)
        return false;
    if (is_user_type(item->type)) {
        float w = 0.0f;
        if (user_type_width(doc, item->type, &w) && std::fabs(w) > geom_tol) {
            extent_grow(in, std::fabs(w) + USER_TYPE_MARGIN, out);
            return true;
        }
        return false;
    }
    float m = bridge_margin(item);
    if (m > 0.0f)
        extent_grow(in, m, out);
    return false;
}

void area_of_node(zdoc_tag* doc, zitemtree* node, const zsize_tag* in, zsize_tag* out)
{
    // Out is left as it was for a null node, so the caller must have filled it beforehand.
    if (!node)
        return;
    if (node->kind == TREE_LEAF) {
        if (node->item)
            area_of_line_item(doc, node->item, in, out);
        else
            *out = *in;
        return;
    }
    *out = *in;
    if (!node->header)
        return;
    // A section's stored extent does not include the width of user rule types on its lines. The
    // scan below walks its items and adds the widened boxes of those lines.
    const zplacement* placement = node->header->placement;
    zitemref ref{};
    itemref_init(doc, node, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, xform_identity, 1, &scan);
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (it->kind == TLINE || it->kind == TBEZIER) {
            zsize_tag e{}, wide{};
            item_extent(it, &e);
            // Rule types belong to a document, so the lookup uses the one of the scan level
            // directly inside the outermost; at other depths the given document serves.
            zdoc_tag* at = scan->level && scan->level->outer && !scan->level->outer->outer
                               ? scan->level->doc
                               : doc;
            if (area_of_line_item(at, it, &e, &wide)) {
                // The widened box is measured in the placed document's own coordinates and has to
                // be mapped before it can join the box of the placing one.
                if (placement) {
                    zsize_tag mapped{};
                    extent_transform(&placement->xform, &wide, &mapped);
                    wide = mapped;
                }
                extent_union(&wide, out);
            }
        }
        // Each item handed out by the scan is released here, whether or not it widened the box.
        item_free(&it);
    }
    // A message code left by the scan must not reach the command that is noting the area.
    msgcode_clear();
}

void area_of_lines(zdoc_tag* doc, zitemtree* section, int lo, int hi, zsize_tag* out)
{
    // Starts from the empty extent, so a missing section or a range without entries gives an empty
    // box, which area_add_box can drop.
    extent_init(out);
    if (!section)
        return;
    std::vector<zitemtree*> entries;
    section_entries_collect(section, lo, hi, &entries);
    for (zitemtree* e : entries) {
        zsize_tag box = e->extent, wide{};
        if (e->kind == TREE_LEAF) {
            if (!e->item)
                continue;
            // Leaf items are measured afresh; sections start from their stored extent.
            item_extent(e->item, &box);
            area_of_line_item(doc, e->item, &box, &wide);
        } else {
            area_of_node(doc, e, &box, &wide);
        }
        extent_union(&wide, out);
    }
}

// For an item without an entry in the tree: rule type widths are not looked up, but bridges and
// the view's wide margin are. The box is added without merging, so several calls leave several
// boxes.
void area_note_item(const zitem* item)
{
    zarearec* r = area_record_active();
    if (!r || !item)
        return;
    zview_tag* v = current_view_get();
    zsize_tag box{};
    if (is_dimension(item) && v->dim_text)
        dimension_text_area(item, &box);
    else
        item_extent(const_cast<zitem*>(item), &box);
    float m = bridge_margin(item);
    if (m > 0.0f)
        extent_grow(&box, m, &box);
    if (v->wide_margin)
        extent_grow(&box, WIDE_MARGIN, &box);
    box_push(r, box);
}

void area_note_item_close(const zitem* item)
{
    area_note_item(item);
    // Merges everything the record holds, including boxes noted earlier. The active record may be
    // null here, which the merge accepts.
    area_boxes_merge(area_record_active());
}

void area_note_item_if_recording(zdoc_tag* doc, const zitem* item)
{
    // Outside journal recording nothing is noted.
    if (doc && doc->journal.recording)
        area_note_item_close(item);
}

void area_note_item_at(zdoc_tag* doc, zitemtree* node, const zitem* item)
{
    zview_tag* v = view_with_record();
    if (!v || v->area->whole_view || !item)
        return;
    zarearec* r = v->area;
    // Without tracking there are no reliable boxes to build on, so the collected ones are given up
    // and the whole view is marked.
    if (v->no_tracking) {
        areabox_list_free(&r->boxes);
        r->whole_view = 1;
        return;
    }
    if (item->kind == TCONLINE) {
        if (straight_conline(item)) {
            areabox_list_free(&r->boxes);
            r->whole_view = 1;
            return;
        }
        // A circle is boxed from its centre and radius, and this path returns without merging.
        zsize_tag c{};
        circle_extent(item, &c);
        box_push(r, c);
        return;
    }
    zsize_tag box{};
    if (is_dimension(item) && v->dim_text)
        dimension_text_area(item, &box);
    else
        item_extent(const_cast<zitem*>(item), &box);
    // Preset to the item's box because area_of_node leaves its output alone when the node is null.
    zsize_tag wide = box;
    area_of_node(doc, node, &box, &wide);
    extent_union(&wide, &box);
    if (item->kind == TSECTION) {
        const zsectitem* s = item_as_section(item);
        // The last decimal digit of the stroke code decides: 20 adds nothing, 23 widens the box. A
        // stroke width of 10 widens it by 21 on each side.
        if (!s->include && s->stroke % 10 > 0)
            extent_grow(&box, s->stroke_width * STROKE_FACTOR, &box);
    }
    box_push(r, box);
    area_boxes_merge(r);
}

void area_note_line_item(zdoc_tag* doc, const zitemref* ref, int line)
{
    if (!ref || !ref->section)
        return;
    zitemtree* node = section_find_line(ref->section, line);
    if (!node)
        return;
    // Either way this is a separate item owned here and freed below, also when nothing is noted.
    zitem* copy = node->item ? item_copy(node->item) : section_item_from_node(node);
    zsize_tag e{};
    item_extent(copy, &e);
    // Construction lines pass even with an empty extent, because area_note_item_at works out their
    // area from the point and vector.
    if (!extent_is_empty(&e) || copy->kind == TCONLINE)
        area_note_item_at(doc, node, copy);
    item_free(&copy);
}

void area_note_range(zdoc_tag* doc, zitemtree* section, int lo, int hi)
{
    // Tested first, so the lines are not measured when no boxes are being collected.
    zarearec* r = area_record_active();
    if (!r)
        return;
    zsize_tag box{};
    area_of_lines(doc, section, lo, hi, &box);
    area_add_box(r, &box);
}

void area_note_lines(zdoc_tag* doc, zitemtree* section, int line)
{
    area_note_range(doc, section, line, line);
}

void area_note_lines_margin(zdoc_tag* doc, zitemtree* section, int lo, int hi, float margin)
{
    zarearec* r = area_record_active();
    if (!r)
        return;
    zsize_tag box{};
    area_of_lines(doc, section, lo, hi, &box);
    // An empty extent is left as it is; growing it could turn it into something that looks like a
    // real box.
    if (!extent_is_empty(&box))
        extent_grow(&box, margin, &box);
    area_add_box(r, &box);
}

void area_note_section_line(const zitemref* ref, int line)
{
    zarearec* r = area_record_active();
    if (!r || !ref || !ref->section)
        return;
    zrefset* set = r->pending;
    for (; set; set = set->next)
        if (itemref_equal(&set->ref, ref))
            break;
    if (!set) {
        itemref_node_new(&set);
        itemref_copy(ref, &set->ref);
        set->next = r->pending;
        r->pending = set;
    }
    zlinerange* range = nullptr;
    itemref_range_new(&range);
    // Line numbers are stored in 16 bits, so the line must not exceed 32767.
    range->first = range->last = static_cast<int16_t>(line);
    range->next = set->ranges;
    set->ranges = range;
}

void area_note_view_line(int line)
{
    zview_tag* v = current_view_get();
    if (v)
        area_note_section_line(&v->cur, line);
}

// True means that a straight construction line was met and no box can cover the list; out then
// holds just the items before it.
bool items_area(const zitem* items, zsize_tag* out)
{
    extent_init(out);
    for (const zitem* it = items; it; it = it->link) {
        zsize_tag e{};
        if (it->kind == TCONLINE) {
            if (straight_conline(it))
                return true;
            circle_extent(it, &e);
        } else {
            item_extent(const_cast<zitem*>(it), &e);
        }
        extent_union(&e, out);
    }
    return false;
}

void area_from_refs(zdoc_tag* doc, zarearec* record)
{
    if (!record || !record->pending)
        return;
    // Copies of all pending items are gathered into one list and measured together, so one box
    // results however many references there were.
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zrefset* set = record->pending; set; set = set->next)
        for (zlinerange* r = set->ranges; r; r = r->next) {
            if (!set->ref.section)
                continue;
            std::vector<zitemtree*> entries;
            section_entries_collect(set->ref.section, r->first, r->last, &entries);
            for (zitemtree* e : entries) {
                if (!e->item)
                    continue;
                zitem* c = item_copy(e->item);
                // Brings the copy into the coordinates of the placing document; the item in the
                // tree is not moved.
                if (set->ref.has_placement)
                    xform_apply_item(&set->ref.placement, c);
                itemlist_append_tail(c, &head, &tail);
            }
        }
    // The items have been copied by now, so the references can go. This also keeps a second call
    // from counting them again.
    itemref_set_free(&record->pending);
    zsize_tag box{};
    if (items_area(head, &box))
        record->whole_view = 1;
    else
        area_add_box(record, &box);
    (void)doc;
    itemlist_free(&head);
}

void area_in_placing(zdoc_tag* doc, zarearec* record, zarearec* out)
{
    // Pending references must become boxes first, since the mapping below reads just the boxes and
    // the whole_view flag.
    area_from_refs(doc, record);
    *out = zarearec{};
    out->kind = 2;
    zdoc_tag* head = doc ? doc_chain_head(doc) : nullptr;
    // The head of the chain is not placed in another document, so out stays empty for it.
    if (!head || head == doc)
        return;
    zitemref l1{};
    if (!doc_path_resolve(head, ":L1", &l1) || !l1.section)
        return;
    if (record->whole_view) {
        out->whole_view = 1;
        return;
    }
    std::vector<zitemtree*> entries;
    section_entries_collect(l1.section, 0, 30000, &entries);
    for (zitemtree* e : entries) {
        // Entries that place other documents, or nothing, are passed over. A document placed twice
        // has each of its boxes mapped twice.
        if (!e->header || !e->header->placement || e->header->placement->doc != doc)
            continue;
        for (zareabox* b = record->boxes; b; b = b->next) {
            zsize_tag mapped{};
            extent_transform(&e->header->placement->xform, &b->box, &mapped);
            area_add_box(out, &mapped);
        }
        // The placed content has changed, so the stored extent of its placement is renewed and
        // then carried up to the sections above it.
        placement_extent_set(e);
        itemtree_update_up(e);
    }
    area_boxes_merge(out);
}

void area_from_placements(const zitemref* ref)
{
    zview_tag* v = view_with_record();
    if (!v || !ref)
        return;
    // The innermost placement names the document being worked in; without one the reference's own
    // document is used.
    zdoc_tag* doc = ref->placed_count > 0 && ref->placed[ref->placed_count - 1]->header &&
                            ref->placed[ref->placed_count - 1]->header->placement
                        ? ref->placed[ref->placed_count - 1]->header->placement->doc
                        : ref->doc;
    // Changes in the current document are already in the view's coordinates.
    if (!doc || doc == current_doc_get())
        return;
    zarearec out{};
    area_in_placing(doc, v->area, &out);
    areabox_list_free(&v->area->boxes);
    itemref_set_free(&v->area->pending);
    // The mapped boxes move to the view's record, which owns them from now on. The local record
    // must therefore not be cleared at the end.
    v->area->boxes = out.boxes;
    v->area->whole_view = out.whole_view;
}

// Finds the nodes of the view's saved references again from their stored path texts, so that they
// do not keep pointing at nodes that have since been replaced.
void view_refs_refresh()
{
    zview_tag* v = current_view_get();
    zdoc_tag* doc = current_doc_get();
    if (!v || !doc)
        return;
    for (zviewref* r = v->saved_refs; r; r = r->next) {
        std::vector<char> text(CMDTEXT_LEN + 1);
        int32_t len = 0;
        textblk_get_len(r->path, text.data(), &len);
        zitemref ref{};
        section_path_find(text.data(), len, &doc->pos, &ref);
        // A path that no longer resolves leaves a null node. The code is cleared after each
        // reference, so one failure does not make the next look failed too.
        r->node = msgcode_ok() ? ref.section : nullptr;
        msgcode_clear();
    }
}

zitemtree* paste_buffer_new(zdoc_tag* doc, int n)
{
    if (!doc || n < 1 || n > LINE_LAST)
        return nullptr;
    zitemref paste{};
    if (paste_find(doc, &paste)) {
        // A buffer with this number is replaced: the old one is deleted before the new one takes
        // its line.
        if (section_find_line(paste.section, n)) {
            section_delete_line(paste.section, n);
            msgcode_clear();
        }
    } else {
        // The first buffer of a document creates the PASTE section under the root; its reference
        // is set up by hand because the lookup had found none.
        zitemtree* node = itemtree_node_new();
        section_name_insert(node, "PASTE", PASTE_LINE, doc->root);
        node->header->sclass = PASTE_CLASS;
        itemref_init(doc, node, &paste);
    }
    char name[16];
    std::snprintf(name, sizeof name, "P%d", n);
    zitemtree* buffer = itemtree_node_new();
    section_name_insert(buffer, name, n, paste.section);
    return buffer;
}

// The highest buffer number in use, which need not be the number of buffers; 0 without a paste
// section.
int paste_last_line(zdoc_tag* doc)
{
    zitemref paste{};
    if (!paste_find(doc, &paste))
        return 0;
    return line_last(paste.section);
}

zitemtree* paste_line_node(zdoc_tag* doc, int n)
{
    zitemref paste{};
    if (!paste_find(doc, &paste))
        return nullptr;
    // Zero asks for the last buffer: with buffers 1, 2 and 5 it gives the node of 5. If there is
    // none, the line is not above 0 and the result is null.
    int line = n == 0 ? line_last(paste.section) : n;
    return line > 0 ? section_find_line(paste.section, line) : nullptr;
}
