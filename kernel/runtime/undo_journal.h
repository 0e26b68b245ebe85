// Undo journal operations: every document keeps a journal of undo steps; a
// step holds entries (command lines with the ranges of lines they added or
// changed, and copies of the old items), and steps that leave the history are
// written as command text to a journal channel. The records, their pools and
// the emptying of a journal are the model's (undo_records.h, undo_pools.h):
// every document holds its journal.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/core/textchain.h"
#include "kernel/model/undo_pools.h"
#include "kernel/model/undo_records.h"
#include "kernel/core/varname.h"

struct zitem;
struct zitemtree;
struct zdoc_tag;


// Command codes the journal treats apart.
constexpr int32_t UNDO_CMD_DSIZE = 88;
constexpr int32_t UNDO_CMD_LOG = 163;
constexpr int32_t UNDO_CMD_LOGGEOM = 164;
constexpr int32_t UNDO_CMD_OLDVAR = 241;
constexpr int32_t UNDO_CMD_REVERSE = 297;
constexpr int32_t UNDO_CMD_TSIZE = 355;
constexpr int32_t UNDO_CMD_MARKER = 376;

// ---- Step and journal operations

// For the log loaders: kinds 1 and 3 open a new step; 2 reuses the newest
// step (opening one when there is none) and sets its replayed flag; 4 opens
// one only when the undo list is empty.
void undo_step_open_kind(zdoc_tag* doc, int kind);
// Opens a step when none is open (as BEGINUNDO does), switches recording on
// and pushes a marker entry unless the newest entry already is one.
void undo_step_ensure(zdoc_tag* doc);
// Pushes an entry holding the first text_length characters of the command
// text, the view state and the current command code; resets the range merge.
void undoline_new_command(zdoc_tag* doc, int text_length);
// While recording: starts a new entry when the newest one holds new ranges.
void undo_entry_split(zdoc_tag* doc);
// With keep false, unlinks and frees the newest entry of the newest step.
void undo_drop_newest(zdoc_tag* doc, bool keep);
// Ends the newest step as ENDUNDO does (its entries freed first) when it was
// opened at the current nesting level or deeper.
void undo_step_cancel_level(zdoc_tag* doc);
// Closes the open step after a failed command (the message report): as
// ENDUNDO without CONTinue.
void undo_step_close(zdoc_tag* doc);
// After a failure that no TRY took, in the step that was open or that a
// logged command filed its entry in: closes that step as ENDUNDO does, and
// drops it when it recorded no change (no lines, no variable that now holds
// another value). Nothing while a step is being redone.
void undo_step_failed(zdoc_tag* doc);
// After each command: files the command text in the journal.
void undo_record_command(zdoc_tag* doc);
// Links step behind previous (or makes it the head when previous is null) and
// frees the steps that lay between them; the counts are left to the caller.
void undo_steps_free_until(zdoc_tag* doc, zundostep* step, zundostep* previous);
// The oldest step leaves the undo list; with a journal channel its pending
// lines and entries are written there (oldest first).
void undo_step_flush_oldest(zdoc_tag* doc);
// Writes the journal's pending lines to the journal channel and frees them.
void undo_pending_flush(zdoc_tag* doc);
// Writes a command text to the journal channel, in lines of at most 80
// characters (79 and "&" while more follows).
void journal_write_line(zdoc_tag* doc, const char* text, int length);
// Writes the text of an entry (nothing for markers and saved values).
void journal_write_entry(zdoc_tag* doc, const zundoline* entry);
// Reverses a list of entries in place.
void undoline_list_reverse(zundoline** list);
