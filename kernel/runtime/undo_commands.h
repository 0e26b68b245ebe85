// The undo commands: BEGINUNDO, ENDUNDO, FLUSHUNDO, LOG and LOGP, NEWITEMS,
// OLDITEMS, OLDVAR, REDO, SETUNDO and UNDO, on the journal of the current
// document. UNDO takes the newest step back (deleting its added lines,
// restoring its saved items and values) and moves it to the redo list; REDO
// runs the step's command lines again through the command fetch.
#pragma once

#include <cstdint>

struct zdoc_tag;

void cmd_beginundo(zdoc_tag* doc);
void cmd_endundo(zdoc_tag* doc);
void cmd_flushundo(zdoc_tag* doc);
void cmd_log(zdoc_tag* doc);
void cmd_newitems(zdoc_tag* doc);
void cmd_olditems(zdoc_tag* doc);
void cmd_oldvar(zdoc_tag* doc);
void cmd_redo(zdoc_tag* doc);
void cmd_setundo(zdoc_tag* doc);
// more: when the newest step held no real change, older steps are undone
// until one did.
void cmd_undo(zdoc_tag* doc, int more);

// Closes the newest step (ENDUNDO's work after the open-step flag): with
// cont, merges it into the next older step, flushing it when there is none.
void undo_step_end(zdoc_tag* doc, bool cont);
// May drop the newest redo step (see the definition for the rule).
void undo_redo_check(zdoc_tag* doc);
// Marks the newest step replayed and drops the ranges of all its entries but
// the oldest (saved values excepted).
void undo_step_drop_ranges(zdoc_tag* doc);
// NEWITEMS (old false) and OLDITEMS (old true): records the ranges the
// command's texts and values name.
void undo_mark_lines(zdoc_tag* doc, bool old);
