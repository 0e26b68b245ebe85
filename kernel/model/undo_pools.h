// Pools of the undo journal's records (steps, entries, ranges) and the
// emptying of a document's journal: the redo list discarded, the whole
// history cleared, the uses held by saved item copies released. The journal's
// operations (steps opened and closed, commands filed) are kernel/runtime's
// (undo_journal.h).

#pragma once

#include "kernel/model/undo_records.h"

struct zitem;
struct zdoc_tag;

// Frees the redo list and zeroes its count.
void undo_redo_discard(zdoc_tag* doc, zundojournal* journal);
// Frees the redo list, the undo list and the pending lines; zeroes both counts.
void undo_history_clear(zdoc_tag* doc, zundojournal* journal);

// Pools of steps, entries and ranges.
zundostep* undostep_new();
zundoline* undoline_new();
zundorange* undorange_new();
void undostep_free(zdoc_tag* doc, zundostep* step);
void undoline_list_free(zdoc_tag* doc, zundoline** list);
void undorange_list_free(zundorange** list);
// Releases the uses that one saved item copy holds (a shared picture, a
// placed design); the item itself stays.
void saved_item_release(zitem* item);
// Releases the uses that saved item copies hold (shared pictures, placed
// designs) and frees the items.
void saved_items_free(zitem** stream);
// Empties the three pools (at start-up), freeing what they hold.
void undo_pools_reset();
// The number of records waiting in the three pools.
int undo_pools_count();
