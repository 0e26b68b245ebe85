// Change recording for undo: the ranges of added and changed lines kept in the
// newest entry of a document's open undo step, the copies of old items, and
// the view state that an entry remembers.

#include "kernel/runtime/undo_record.h"

#include <cstring>
#include <vector>

#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_store.h"
#include "kernel/ruletypes/picture.h"

namespace {

constexpr int32_t CMD_MARKER = 376;
constexpr int32_t CMD_SAVE = 306;

bool is_entry(const zitemtree* node)
{
    return node->kind == TREE_LEAF || node->header != nullptr;
}

// Calls f for every entry of the section with a line in lo..hi, in line order.
template <typename F>
void entries_walk(const zitemtree* node, int lo, int hi, F& f)
{
    if (!node || node->last < lo || node->first > hi)
        return;
    if (is_entry(node)) {
        f(node);
        return;
    }
    entries_walk(node->left, lo, hi, f);
    entries_walk(node->right, lo, hi, f);
}

template <typename F>
void section_entries(const zitemtree* section, int lo, int hi, F& f)
{
    if (!section)
        return;
    entries_walk(section->left, lo, hi, f);
    entries_walk(section->right, lo, hi, f);
}

void stream_append(zitem** head, zitem** tail, zitem* item)
{
    item->link = nullptr;
    if (*tail)
        (*tail)->link = item;
    else
        *head = item;
    *tail = item;
}

// Copies one entry (and, for a sub-section, its contents as asked) onto the stream.
void entry_copy(const zitemtree* node, bool contents, zitem** head, zitem** tail)
{
    if (node->kind == TREE_LEAF) {
        if (!node->item)
            return;
        zitem* c = item_copy(node->item);
        if (c->kind == TIMAGE)
            picture_use(item_as_image(c));
        stream_append(head, tail, c);
        return;
    }
    stream_append(head, tail, section_item_from_node(node));
    const zplacement* placement = node->header ? node->header->placement : nullptr;
    if (placement && placement->doc)
        placement->doc->use_count++;
    if (contents && !placement) {
        auto sub = [&](const zitemtree* e) { entry_copy(e, true, head, tail); };
        section_entries(node, 0, 32767, sub);
    }
    zitem* end = nullptr;
    item_new(&end, TNULL);
    stream_append(head, tail, end);
}

zundoline* newest_entry(zundojournal* j)
{
    return j->undo ? j->undo->entries : nullptr;
}

void log_text(const char* a, const char* b, int blen)
{
    console_select_log();
    console_write_text(a);
    console_write_bytes(b, blen);
    console_end_line();
    console_select_saved();
}

zdoc_tag* doc_of_ref(const zitemref* ref)
{
    return ref->doc ? ref->doc : current_doc_get();
}

}  // namespace

void undo_merge_reset(zundojournal* journal)
{
    journal->last_kind = 1;
    journal->last_section = nullptr;
    journal->next_line = 0;
    journal->last_old = journal->last_new = nullptr;
}

void undo_step_open(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    zundostep* s = undostep_new();
    s->pending = j.pending;
    j.pending = nullptr;
    s->level = zstate->depth;
    s->next = j.undo;
    j.undo = s;
    j.undo_count++;
    j.step_open = 1;
    j.recording = 0;
}

int undo_step_marker(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    if (!j.undo)
        return 0;
    j.step_open = 1;
    j.recording = 1;
    zundoline* marker = undoline_new();
    extent_init(&marker->box);
    marker->cur_line = LINE_NONE_AFTER;
    marker->next = j.undo->entries;
    j.undo->entries = marker;
    undo_merge_reset(&j);
    return 1;
}

void saved_items_copy_range(zundorange* range, zitemtree* section, int lo, int hi, bool contents)
{
    if (!section)
        return;
    int end = line_find_from(section, hi);
    zitem* head = range->items;
    zitem* tail = nullptr;
    if (head)
        itemlist_tail(head, &tail);
    auto copy = [&](const zitemtree* e) { entry_copy(e, contents, &head, &tail); };
    section_entries(section, lo, end, copy);
    range->items = head;
}

void record_changed_range(zdoc_tag* doc, const zitemref* ref, int lo, int hi, bool old, bool contents)
{
    if (!doc || !ref || !ref->section)
        return;
    zundojournal& j = doc->journal;
    zundoline* entry = newest_entry(&j);
    if (!entry)
        return;
    if (entry->text)
        entry->command = zstate->command;
    zitemtree* section = ref->section;
    uint8_t kind = old ? 1 : 0;
    bool changed = section != j.last_section || kind != j.last_kind;
    zundorange* range = nullptr;
    if (!changed && lo == j.next_line)
        range = old ? j.last_old : j.last_new;
    j.last_kind = kind;
    if (!range) {
        range = undorange_new();
        range->first = static_cast<int16_t>(lo);
        range->last = static_cast<int16_t>(hi);
        std::vector<char> path(ITEMREF_PATH_MAX);
        int len = 0;
        itemref_path(ref, path.data(), &len, ITEMREF_PATH_MAX);
        textblk_new(path.data(), len, &range->path);
        if (changed && line_prev(section, lo) == 0)
            range->first = 0;
        if (old) {
            range->next = entry->old_ranges;
            entry->old_ranges = range;
            j.last_old = range;
        } else {
            zundorange** at = &entry->new_ranges;
            while (*at)
                at = &(*at)->next;
            *at = range;
            j.last_new = range;
        }
        j.last_section = section;
    }
    range->last = static_cast<int16_t>(hi);
    j.next_line = line_next(section, hi);
    if (old)
        saved_items_copy_range(range, section, lo, hi, contents);
}

void change_note_old_range_ref(const zitemref* ref, int lo, int hi)
{
    zdoc_tag* doc = doc_of_ref(ref);
    if (doc && doc->journal.recording)
        record_changed_range(doc, ref, lo, hi, true, true);
}

void change_note_new_range_ref(const zitemref* ref, int lo, int hi)
{
    zdoc_tag* doc = doc_of_ref(ref);
    if (doc && doc->journal.recording)
        record_changed_range(doc, ref, lo, hi, false, false);
}

void undo_set_section(zdoc_tag* doc, zundoline* entry)
{
    zview_tag* view = current_view_get();
    if (entry->saved_value) {
        if (entry->var.kind == 1) {
            textblk_free(&entry->value_text);
        } else if (entry->var.kind == 2 && entry->value_record) {
            zvarindex* index = static_cast<zvarindex*>(entry->value_record);
            varindex_free(doc, false, &index);
            entry->value_record = nullptr;
        }
        entry->saved_value = 0;
    }
    undorange_list_free(&entry->new_ranges);
    undorange_list_free(&entry->old_ranges);
    textblk_free(&entry->path);
    if (view) {
        if (!view->cur.section || !view->cur.section->header)
            itemref_copy(&doc->pos, &view->cur);
        std::vector<char> path(ITEMREF_PATH_MAX);
        int len = 0;
        if (view->cur.section)
            itemref_path(&view->cur, path.data(), &len, ITEMREF_PATH_MAX);
        if (len > 0)
            textblk_new(path.data(), len, &entry->path);
        if (zstate->trace.command_trace && zstate->command != CMD_SAVE) {
            if (len > 0)
                log_text("!set undo section ", path.data(), len);
            else
                log_text("!set undo section :", "", 0);
        }
        entry->cur_line = view->cur_line;
        entry->line_step = view->line_step;
        entry->cur_point = view->cur_point;
        entry->cur_dir = view->cur_dir;
        entry->extra = view->cur_size;
    } else {
        entry->cur_line = LINE_NONE_AFTER;
    }
    entry->command = CMD_MARKER;
    extent_init(&entry->box);
}
