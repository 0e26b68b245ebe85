// Undo journal records: the pools of steps, entries and ranges, and the
// initialisation and emptying of a document's journal.

#include "kernel/model/picture.h"
#include "kernel/model/undo_pools.h"

#include <cstring>

#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/var_store.h"

namespace {

// Recycles the records of the undo journal through three file-wide free lists, linked by the same
// next pointers that chain live records. Taking a record pops the list head, or allocates when the
// list is empty, and resets every field. Freeing runs downwards from the journal's lists through
// steps, entries and ranges to the saved items; each level first gives up what it owns and then
// goes back to its list.
zundostep* step_free_list = nullptr;
zundoline* line_free_list = nullptr;
zundorange* range_free_list = nullptr;

constexpr int32_t CMD_MARKER = 376;

}  // namespace

zundostep* undostep_new()
{
    zundostep* s = step_free_list;
    // The head must move on before the reset below, which wipes s->next along with the rest.
    if (s) step_free_list = s->next;
    else s = new zundostep;
    *s = zundostep{};
    s->weight = 60;
    return s;
}

zundoline* undoline_new()
{
    zundoline* l = line_free_list;
    if (l) line_free_list = l->next;
    else l = new zundoline;
    *l = zundoline{};
    l->command = CMD_MARKER;
    return l;
}

zundorange* undorange_new()
{
    zundorange* r = range_free_list;
    if (r) range_free_list = r->next;
    else r = new zundorange;
    *r = zundorange{};
    return r;
}

void saved_item_release(zitem* it)
{
    if (it->kind == TIMAGE) {
        picture_release(item_as_image(it));
    } else if (it->kind == TSECTION) {
        zsectitem* s = item_as_section(it);
        zdoc_tag* doc = current_doc_get();
        if (s->include && doc) {
            char path[section_path_len + 1];
            // The path is copied by its fixed length, so the terminator the name search needs is
            // added by hand.
            std::memcpy(path, s->path, section_path_len);
            path[section_path_len] = '\0';
            zdoc_tag* placed = doc_find_by_name(doc, path);
            // A design of the chain is released with its chain.
            if (placed && placed->use_count > 0) placed->use_count--;
        }
    }
}

void saved_items_free(zitem** stream)
{
    // Uses are given up first, while the items can still be read; the chain itself goes
    // afterwards.
    for (zitem* it = *stream; it; it = it->link)
        saved_item_release(it);
    itemlist_free(stream);
}

void undorange_list_free(zundorange** list)
{
    while (*list) {
        zundorange* r = *list;
        *list = r->next;
        textblk_free(&r->path);
        saved_items_free(&r->items);
        r->next = range_free_list;
        range_free_list = r;
    }
}

void undoline_list_free(zdoc_tag* doc, zundoline** list)
{
    while (*list) {
        zundoline* l = *list;
        *list = l->next;
        textblk_free(&l->text);
        // The flag decides what the entry owns: a text or a record index when set, ranges and a
        // path otherwise. A saved real (kind 0) owns nothing.
        if (l->saved_value) {
            if (l->var.kind == 1) {
                textblk_free(&l->value_text);
            } else if (l->var.kind == 2 && l->value_record) {
                zvarindex* index = static_cast<zvarindex*>(l->value_record);
                varindex_free(doc, false, &index);
                l->value_record = nullptr;
            }
        } else {
            undorange_list_free(&l->new_ranges);
            undorange_list_free(&l->old_ranges);
            textblk_free(&l->path);
        }
        l->next = line_free_list;
        line_free_list = l;
    }
}

void undostep_free(zdoc_tag* doc, zundostep* step)
{
    if (!step) return;
    undoline_list_free(doc, &step->entries);
    undoline_list_free(doc, &step->pending);
    while (step->texts) {
        zundotext* t = step->texts;
        step->texts = t->next;
        textblk_free(&t->text);
        delete t;
    }
    step->next = step_free_list;
    step_free_list = step;
}

void undo_redo_discard(zdoc_tag* doc, zundojournal* journal)
{
    while (journal->redo) {
        zundostep* s = journal->redo;
        // The journal's head moves on first, because undostep_free reuses s->next to link the step
        // into the pool.
        journal->redo = s->next;
        undostep_free(doc, s);
    }
    journal->redo_count = 0;
}

void undo_history_clear(zdoc_tag* doc, zundojournal* journal)
{
    undo_redo_discard(doc, journal);
    while (journal->undo) {
        zundostep* s = journal->undo;
        journal->undo = s->next;
        undostep_free(doc, s);
    }
    journal->undo_count = 0;
    undoline_list_free(doc, &journal->pending);
    undoline_list_free(doc, &journal->replay_list);
    // The limits, the enabled flag and the program lines are left as they were; only the history
    // and the recording state are emptied.
    journal->step_open = 0;
    journal->recording = 0;
    journal->last_section = nullptr;
    // These may refer to ranges that have just gone back to the pool, so they must not outlive the
    // lists.
    journal->last_old = journal->last_new = nullptr;
    journal->remembered = nullptr;
}

void undo_pools_reset()
{
    // Only waiting records are deleted; those still held by a journal are not on these lists and
    // stay valid.
    while (step_free_list) {
        zundostep* s = step_free_list;
        step_free_list = s->next;
        delete s;
    }
    while (line_free_list) {
        zundoline* l = line_free_list;
        line_free_list = l->next;
        delete l;
    }
    while (range_free_list) {
        zundorange* r = range_free_list;
        range_free_list = r->next;
        delete r;
    }
}

int undo_pools_count()
{
    int n = 0;
    for (const zundostep* s = step_free_list; s; s = s->next) ++n;
    for (const zundoline* l = line_free_list; l; l = l->next) ++n;
    for (const zundorange* r = range_free_list; r; r = r->next) ++n;
    return n;
}
