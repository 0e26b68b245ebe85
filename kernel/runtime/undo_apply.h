// Applying undo entries and replaying a redone step: the deletion of recorded
// new lines, the return of saved old items, the swap of saved variable
// values, and the replay list from which the command fetch takes the command
// lines of a step being redone.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/runtime/undo_journal.h"

struct zdoc_tag;
struct zitemref;

// The box that an undo widens for the host (set empty by the caller at the
// start of an undo) and the reference of the last placed design that an
// undone range passed through.
zsize_tag* undo_global_box();
zitemref* undo_last_reference();

// Undoes one entry: deletes its new ranges, puts back its old ranges (newest
// first), and restores the view's position and line state. A marker entry
// (no command text) keeps its ranges turned round (the deleted lines saved,
// the restored lines to delete) and the view state it replaced, so that it
// can be applied again.
void apply_undo_step(zdoc_tag* doc, zundoline* entry);
// Deletes lines first..last of the range's section; with keep, copies of them
// are first saved into the range. An unresolved path leaves its code set.
void undo_range_delete(zdoc_tag* doc, int32_t command, zundorange* range, bool keep);
// Puts the range's saved items back into its section (the range gives them up).
void undo_saved_items_restore(zdoc_tag* doc, zundorange* range);
// Swaps a saved-value entry's value with the variable's current value
// (defining the variable when it is missing), so that a second swap undoes it.
void undo_variable_swap(zdoc_tag* doc, zundoline* entry);
// Takes entries off the replay list until one provides a command: saved values
// are swapped back, marker entries applied, and a command line is copied into
// the command text and classified. Every entry goes back in front of the open
// step's entries. *replay is 1 when a command was provided.
void undo_replay_next(zdoc_tag* doc, uint8_t* replay);
// Puts back the items of a reordered or reversed line range from its saved
// copy: the entries now in the range are taken out and, in order (reversed
// after REVerse), each takes the line of the next saved item; items are
// replaced by their saved copies, sub-sections go back whole. With `moved`,
// the range of lines the command put its moved entries at, a sub-section
// instead goes back at the line (and with the name) of its own saved copy:
// one outside `moved` stayed at its line, those inside keep their order.
// The range's path is resolved from the document's root; an unresolved path
// leaves its code and changes nothing.
void undo_range_restore(zdoc_tag* doc, int32_t command, zundorange* range,
                        const zundorange* moved = nullptr);
// After HIDELAYER (class read from the command text after "CLASS", 1..99) or
// SHOWLAYER (class 99): the section of the first old range gets the class.
void undo_class_restore(zdoc_tag* doc, zundoline* entry, zundorange* old_ranges, bool hidelayer);
