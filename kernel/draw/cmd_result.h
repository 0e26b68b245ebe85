// Placing the result of an editing command: the one new item a command made
// goes into the design at the command's position (ITEm, ITEMREF or the view's
// current line) and is noted as a changed line.

#pragma once

struct zitem;

// True while copies of an edited rubber piece wait for their update, so that
// a placed result leaves its change note to the rubber update. Filled by
// kernel/tooling's hook install; null counts as false.
extern bool (*cmd_result_rubber_pending)();

// Inserts the item as a new line at the command's position and notes the
// line as changed. The item belongs to the design afterwards; on failure it
// is freed and the insertion's code stays ("UILEXT", "UILCUR", "UISWRT";
// "UITBUF" for an ITEMREF text of more than 256 characters, before inserting).
void cmd_result_insert(zitem* item);

// The result of a command that replaces the items it was given: the line
// that ITEMREF names is taken out when it is still there (the positional
// references have usually taken it already, and each merged item leaves the
// design once), then the item is inserted at that place as cmd_result_insert
// does. Returns with the code of those steps.
void itemrefs_replace_by_item(zitem* item);
