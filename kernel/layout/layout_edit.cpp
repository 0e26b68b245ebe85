// Layout edits: SIDE and GRAIN turn every one-up of a layout (or the design's
// top-level entries) in place, with undo notes around each entry; DELete,
// DL, TRAnsform and GROUP evaluate the command's positional references in
// the section its options name and put back what they make of them.

#include "kernel/layout/layout_edit.h"

#include <cstring>
#include <vector>

#include "kernel/draw/displist.h"
#include "kernel/draw/section_delete_lines.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/section_edit.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_CLASS = 37;
constexpr int KW_HORIZONTAL = 131;
constexpr int KW_ROTATE = 220;
constexpr int KW_SNAME = 235;
constexpr int KW_POSITIONAL = 290;
constexpr int FIRST_ENTRY_LINE = 100;
constexpr int LAST_ENTRY_LINE = 10100;
constexpr int RUBBER_PIECE_CLASS = 1000;
constexpr int GROUP_CLASS_BASE = 1000;
constexpr int REVERSED_BELOW_LINE = 29900;
constexpr float GRAIN_TURN_LIMIT = 1.5f;

// The named sub-sections directly in a section.
void named_children(zitemtree* node, std::vector<zitemtree*>* out)
{
    std::vector<zitemtree*> entries;
    section_entries(node, true, &entries);
    for (zitemtree* e : entries)
        if (e->header != nullptr)
            out->push_back(e);
}

bool starts_with_item(zitemtree* node)
{
    zitemtree* n = node->left;
    while (n != nullptr && n->kind != TREE_LEAF && n->header == nullptr)
        n = n->left;
    return n == nullptr || n->kind == TREE_LEAF;
}

// A rubber piece's items turned end for end: taken out, reversed and
// appended again below line 29900, each at a line of its own (numbering them
// on from 29901 gave every item past the 99th the same line 30000). A piece
// with more items than lines below 29900 is left as it is rather than lost.
void piece_reverse(zdoc_tag* doc, zitemtree* piece)
{
    zitem* items = nullptr;
    section_item_list(piece, &items);
    if (items == nullptr || itemlist_count(items) >= REVERSED_BELOW_LINE - 1)
        return;
    zitem* copy = itemlist_copy(items);
    itemtree_clear(piece);
    piece->left = piece->right = nullptr;
    piece->extent = {1e11f, -1e11f, 1e11f, -1e11f};
    chain_reverse(&copy);
    section_append_items(doc, copy, piece, REVERSED_BELOW_LINE);
}

// Raises (by +1) or lowers (by -1) the edit-nesting count of every document
// of the chain, so that the documents know items are being evaluated.
void edit_nesting(zdoc_tag* doc, int by)
{
    for (zdoc_tag* d = doc_chain_head(doc); d != nullptr; d = d->next)
        d->oneup.depth = static_cast<int16_t>(d->oneup.depth + by);
}

// The mirror of SIDE: x' = -x, a layout's sheet moved back to the origin.
ztransform_tag side_transform(zdoc_tag* doc)
{
    ztransform_tag t{0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f};
    if (doc->kind == DOC_LAYOUT) {
        zitemref sheet{};
        if (doc_path_resolve(doc, ":SHEET", &sheet) && sheet.section != nullptr &&
            !extent_is_empty(&sheet.section->extent)) {
            zsize_tag mirrored{};
            extent_transform(&t, &sheet.section->extent, &mirrored);
            t.tx = -mirrored.xmin;
            t.ty = -mirrored.ymin;
        }
        msgcode_clear();
    }
    return t;
}

// The quarter turn of GRAIN.
ztransform_tag grain_transform()
{
    // ROTate's angle decides when it has one; else the grain value does.
    bool positive;
    if (opt_given(KW_ROTATE) && opt_value_count(KW_ROTATE) > 0)
        positive = optval(opt_first_value(KW_ROTATE)) >= 0.0f;
    else
        positive = opt_value_count(KW_POSITIONAL) < 1 || optval(opt_first_value(KW_POSITIONAL)) <= GRAIN_TURN_LIMIT;
    if (positive)
        return ztransform_tag{0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f};
    return ztransform_tag{0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f};
}

// Dimensions of the section's lines first..last whose text now runs nearly
// along x are set exactly upright and laid out again.
void dims_set_upright(zdoc_tag* doc, zitemtree* section, int first, int last)
{
    zitemref ref{};
    itemref_init(doc, section, &ref);
    dims_relayout_upright(doc, ref.has_placement ? &ref.placement : &xform_identity, &ref, first, last);
}

// SIDE and GRAIN: each top-level entry, a section or a single item drawn
// at the root, is turned where it stands, its line noted for undo before
// and after.
void oneups_turn(zdoc_tag* doc, const ztransform_tag& t, bool upright)
{
    zitemref root{};
    itemref_init(doc, doc->root, &root);
    std::vector<zitemtree*> entries;
    section_entries(doc->root, true, &entries);
    for (zitemtree* e : entries) {
        if (!msgcode_ok())
            break;
        const int line = e->first;
        if (line < FIRST_ENTRY_LINE || line > LAST_ENTRY_LINE)
            continue;
        if (e->header != nullptr && (e->header->sclass == 11 || e->header->sclass == 13))
            continue;
        if (e->header == nullptr && (e->kind != TREE_LEAF || e->item == nullptr))
            continue;
        change_note_old_range(doc, &root, line, line);
        if (e->header != nullptr) {
            section_transform_items(t, e);
        } else {
            xform_apply_item(&t, e->item);
            if (e->item->kind == TCONLINE || e->item->kind == TMASK)
                extent_init(&e->extent);
            else
                item_extent(e->item, &e->extent);
        }
        itemtree_update_up(e);
        if (upright) {
            if (e->header != nullptr)
                dims_set_upright(doc, e, LINE_FIRST, LINE_LAST);
            else
                dims_set_upright(doc, doc->root, line, line);
        }
        change_note_new_range(doc, &root, line, line);
    }
}

// True when outer is inner or encloses it.
bool section_is_or_encloses(const zitemtree* outer, const zitemtree* inner)
{
    for (const zitemtree* s = inner; s != nullptr; s = s->header ? s->header->parent : nullptr)
        if (s == outer)
            return true;
    return false;
}

// One record of the evaluation: the references's section (null: the view's
// position) and the items taken from its line range.
struct zeditrec {
    zitemtree* section;
    zitem* items;
    int16_t first;
    int16_t last;
};

// Puts a record's items back into its section (the view's position for the
// call) and notes the range as changed.
void itemrefs_insert_back(zdoc_tag* doc, zview_tag* view, zeditrec* rec)
{
    zitemtree* section = rec->section ? rec->section : view->cur.section;
    if (!section) {
        itemlist_free(&rec->items);
        return;
    }
    section_add_items(section, rec->items);
    rec->items = nullptr;
    change_note_new_node_range(doc, section, rec->first, rec->last);
}

// GROUP: the records' items gathered into one group at the view's next line.
void group_records(zdoc_tag* doc, zview_tag* view, std::vector<zeditrec>* recs)
{
    const int cls = opt_given(KW_CLASS) && opt_value_count(KW_CLASS) > 0
                        ? optval_get_int(opt_first_value(KW_CLASS)) % GROUP_CLASS_BASE + GROUP_CLASS_BASE
                        : GROUP_CLASS_BASE;
    char name[SECTION_NAME_LEN + 1];
    std::memset(name, ' ', SECTION_NAME_LEN);
    name[SECTION_NAME_LEN] = '\0';
    int len = 0;
    if (opt_given(KW_SNAME))
        opt_get_name10(KW_SNAME, name, &len);
    // Top-level entries: an item, or a section item with its contents up to
    // the null item that closes it.
    int count = 0;
    for (const zeditrec& r : *recs) {
        int depth = 0;
        for (const zitem* it = r.items; it; it = it->link) {
            if (depth == 0 && it->kind != TNULL)
                ++count;
            if (it->kind == TSECTION)
                ++depth;
            else if (it->kind == TNULL && depth > 0)
                --depth;
        }
    }
    int16_t step = 0;
    if (msgcode_ok() && count > 0)
        line_step_choose(0, LINE_LAST, count, 0, &step);
    if (!msgcode_ok()) {
        // The items go back where they were taken from.
        const zmsgcode code = zstate->msgcode;
        msgcode_clear();
        for (zeditrec& r : *recs)
            itemrefs_insert_back(doc, view, &r);
        zstate->msgcode = code;
        return;
    }
    section_unique_name(2, &view->cur, name);
    msgcode_clear();
    int last = SECTION_NAME_LEN - 1;
    while (last > 0 && name[last] == ' ')
        --last;
    const bool numbered = name[last] <= '9';
    zitem* stream = nullptr;
    zitem* tail = nullptr;
    for (zeditrec& r : *recs) {
        while (r.items) {
            zitem* it = r.items;
            r.items = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, &stream, &tail);
        }
    }
    if (count > 0)
        item_stream_number(stream, step, step);
    zitem* single = count == 1 ? stream : nullptr;
    const int16_t at = view->cur_line;
    if (single && single->kind == TSECTION) {
        single->line = at;
        if (numbered)
            std::memcpy(item_as_section(single)->name, name, SECTION_NAME_LEN);
    } else {
        zitem* head = item_new_section();
        zsectitem* s = item_as_section(head);
        head->line = at;
        std::memcpy(s->name, name, SECTION_NAME_LEN);
        s->sclass = static_cast<int16_t>(cls);
        s->stroke = 0;
        s->stroke_width = 0.0f;
        s->placement = xform_identity;
        head->link = stream;
        zitem* end = nullptr;
        item_new(&end, TNULL);
        zitem* t = head;
        while (t->link)
            t = t->link;
        t->link = end;
        stream = head;
    }
    section_add_items(view->cur.section, stream);
    change_note_new_view_line(doc, at);
    view->cur_line = static_cast<int16_t>(at + view->line_step);
}

// GROUP's evaluation: every positional reference (the view's whole section
// without any) is resolved before anything leaves, and one that passes
// through a placed design refuses the command ("WILNON"); then each range's
// entries are copied whole (sub-sections with their contents), transformed
// and taken out of their section.
bool group_refs_take(const ztransform_tag& t, std::vector<zeditrec>* recs)
{
    const int texts = opt_item_ref_count(KW_POSITIONAL);
    if (texts < 0)
        return false;
    struct zrange {
        zitemref ref;
        int16_t first, last;
    };
    std::vector<zrange> ranges;
    if (texts == 0) {
        zview_tag* v = current_view_get();
        zrange r{};
        itemref_copy(&v->cur, &r.ref);
        r.first = LINE_FIRST;
        r.last = LINE_LAST;
        ranges.push_back(r);
    }
    for (int n = 1; n <= texts; n++) {
        zrange r{};
        opt_section_by_path_up(opt_item_ref_text(KW_POSITIONAL, n), &r.ref);
        if (msgcode_ok() && !r.ref.section)
            msgcode_set("USNNOT");
        // The lines of a placed design are not taken: refused as the
        // evaluation of positional references refuses them.
        if (msgcode_ok() && r.ref.placed_count > 0)
            msgcode_set("WILNON");
        if (!msgcode_ok())
            return false;
        optarg_line_range(n, &r.first, &r.last);
        ranges.push_back(r);
    }
    // A reference into a section that another reference's range takes out
    // would be read after that section was freed: refused (USNNOT) as the
    // evaluation of positional references refuses it, before anything moves.
    opt_positional_refs_check(0);
    if (!msgcode_ok())
        return false;
    for (zrange& r : ranges) {
        std::vector<zitemtree*> entries;
        section_entries_collect(r.ref.section, r.first, r.last, &entries);
        zitem* head = nullptr;
        zitem* tail = nullptr;
        for (zitemtree* e : entries)
            saved_entry_copy(e, true, &head, &tail);
        itemlist_transform(&t, head);
        section_delete_lines(&r.ref, r.first, r.last);
        recs->push_back(zeditrec{r.ref.section, head, r.first, r.last});
    }
    return true;
}

// DELete, DL, TRAnsform and GROUP on the positional references. A refresh
// left pending by an earlier command only decides whether this one begins
// its own refresh: it never sends the records back to the document root in
// place of the command's own work (that made DELete put back what it took
// and GROUP leave its items ungrouped, both reported as success).
void refs_edit(zdoc_tag* doc, zview_tag* view, int command, bool pending)
{
    ztransform_tag t = xform_identity;
    if (command != LAYOUT_EDIT_DELETE)
        opt_get_transform_pos(&t);
    if (!msgcode_ok())
        return;
    zitemref old_pos{};
    itemref_copy(&view->cur, &old_pos);
    // Taking the lines out of the command's section moves the view's next
    // line to that section's end; GROUP, back at the old position, puts its
    // group at that position's own next line.
    const int16_t old_line = view->cur_line;
    char old_path[ITEMREF_PATH_MAX];
    int old_len = 0;
    itemref_path(&view->cur, old_path, &old_len, ITEMREF_PATH_MAX - 1);
    old_path[old_len] = '\0';
    zitemref target{};
    opt_get_section(true, &target);
    if (!msgcode_ok() || !target.section) {
        if (msgcode_ok())
            msgcode_set("USNNOT");
        return;
    }
    itemref_copy(&target, &view->cur);
    const bool began = !pending && command != LAYOUT_EDIT_GROUP;
    if (began)
        displist_begin();
    // The old position stays when the command's section is it or holds it.
    bool restore = true;
    if ((command == LAYOUT_EDIT_DELETE || command == LAYOUT_EDIT_GROUP || command == LAYOUT_EDIT_TRANSFORM) &&
        section_is_or_encloses(target.section, old_pos.section))
        restore = false;
    const int texts = opt_item_ref_count(KW_POSITIONAL);
    std::vector<zargholder> holders(static_cast<size_t>(texts > 0 ? texts : 0) + 2);
    int count = 0;
    if (command != LAYOUT_EDIT_DELETE)
        edit_nesting(doc, 1);
    std::vector<zeditrec> recs;
    const bool group = command == LAYOUT_EDIT_GROUP;
    if (group)
        group_refs_take(t, &recs);
    else if (texts >= 0)
        opt_get_positional_refs(true, 0, &t, holders.data(), static_cast<int>(holders.size()), &count);
    if (command != LAYOUT_EDIT_DELETE)
        edit_nesting(doc, -1);
    if (!group && msgcode_ok_or_warning()) {
        if (texts == 0) {
            recs.push_back(zeditrec{nullptr, holders[0].items, holders[0].first, holders[0].last});
        } else {
            for (int n = 1; n <= count; n++) {
                zargholder& h = holders[static_cast<size_t>(n)];
                zitemref r{};
                zmsgcode saved = zstate->msgcode;
                msgcode_clear();
                opt_section_by_path_up(opt_item_ref_text(KW_POSITIONAL, n), &r);
                zstate->msgcode = saved;
                recs.push_back(zeditrec{r.section, h.items, h.first, h.last});
            }
        }
    }
    if (msgcode_ok_or_warning()) {
        if (command == LAYOUT_EDIT_TRANSFORM) {
            zeditrec none{nullptr, nullptr, 0, 0};
            if (recs.empty())
                itemrefs_insert_back(doc, view, &none);
            for (zeditrec& r : recs) {
                itemrefs_insert_back(doc, view, &r);
                if (opt_given(KW_HORIZONTAL))
                    dims_set_upright(doc, r.section ? r.section : view->cur.section, r.first, r.last);
            }
            change_flag_set(doc);
        } else if (command == LAYOUT_EDIT_GROUP) {
            if (restore) {
                zitemref back{};
                if (doc_path_resolve(doc, old_path, &back) && back.section) {
                    itemref_copy(&back, &view->cur);
                    view->cur_line = old_line;
                }
                msgcode_clear();
                restore = false;
            }
            group_records(doc, view, &recs);
        }
    }
    for (zeditrec& r : recs)
        itemlist_free(&r.items);
    if (began)
        displist_refresh_section(&view->cur);
    if (restore) {
        zmsgcode saved = zstate->msgcode;
        zitemref back{};
        if (doc_path_resolve(doc, old_path, &back) && back.section)
            itemref_copy(&back, &view->cur);
        else
            itemref_init(doc, doc->root, &view->cur);
        zstate->msgcode = saved;
    }
}

}  // namespace

void rubber_pieces_reverse(zdoc_tag* doc)
{
    for (const char* name : {"RUBBER", "RCOVER"}) {
        zitemtree* top = section_find_child(doc, doc->root, name);
        if (!top)
            continue;
        std::vector<zitemtree*> subs;
        named_children(top, &subs);
        for (zitemtree* sub : subs) {
            std::vector<zitemtree*> pieces;
            named_children(sub, &pieces);
            for (zitemtree* p : pieces) {
                if (p->header->name[0] != 'R' || p->header->sclass != RUBBER_PIECE_CLASS)
                    continue;
                if (starts_with_item(p)) {
                    piece_reverse(doc, p);
                    continue;
                }
                std::vector<zitemtree*> parts;
                named_children(p, &parts);
                for (zitemtree* part : parts)
                    piece_reverse(doc, part);
            }
        }
    }
}

void layout_apply_edit(zdoc_tag* doc, zview_tag* view, int command)
{
    if (!doc || !doc->root) {
        msgcode_set("UWSCUR");
        return;
    }
    const bool side = command == LAYOUT_EDIT_SIDE;
    const bool grain = command == LAYOUT_EDIT_GRAIN;
    const bool pending = zstate->display.refresh_pending != 0;
    if (side || grain) {
        const ztransform_tag t = side ? side_transform(doc) : grain_transform();
        edit_nesting(doc, 1);
        oneups_turn(doc, t, grain);
        edit_nesting(doc, -1);
        if (view)
            itemref_init(doc, doc->root, &view->cur);
        // The layout variables and the rubber pieces follow the one-ups only
        // when every one-up was turned: after a failure they are left as
        // they were, rather than flipped for a layout that is not.
        if (side && doc->kind == DOC_LAYOUT && msgcode_ok()) {
            layout_flip_vars(doc, true);
            msgcode_clear();
            rubber_pieces_reverse(doc);
        }
        return;
    }
    if (!view) {
        msgcode_set("UWSCUR");
        return;
    }
    refs_edit(doc, view, command, pending);
}
