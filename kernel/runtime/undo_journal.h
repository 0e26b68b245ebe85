// Undo journal records: every document keeps a journal of undo steps; a step
// holds entries (command lines with the ranges of lines they added or changed,
// and copies of the old items), and steps that leave the history are written
// as command text to a journal channel. This file holds the records, their
// pools and the life cycle of a document's journal (initialise, empty).

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/core/textchain.h"
#include "kernel/model/varname.h"

struct zitem;
struct zitemtree;
struct zdoc_tag;

// A range of lines of one section recorded by a hook.
struct zundorange {
    ztextstrblk_tag* path;   // section path
    int16_t first;           // 0 means from the section's beginning
    int16_t last;
    zitem* items;            // saved items: an item stream (old ranges only)
    int32_t copied_through;  // last line whose entries items holds; 0 before the first copy
    zundorange* next;
};

// A text chain kept with a step and freed with it.
struct zundotext {
    ztextstrblk_tag* text;
    zundotext* next;
};

// One entry of a step. A saved-value entry (saved_value set) keeps `var`
// and the saved value in place of the ranges and the line state.
struct zundoline {
    zundoline* next;           // next older entry
    ztextstrblk_tag* text;     // command line; null for a marker
    int32_t command;           // command code; 376 for a marker
    uint8_t saved_value;
    zundorange* new_ranges;    // in the order recorded
    zundorange* old_ranges;    // newest first
    zsize_tag box;
    ztextstrblk_tag* path;     // path of the view's section
    int16_t cur_line;          // 30001 when there was no view
    int16_t line_step;
    zcoord_tag cur_point;
    float cur_dir;
    float extra;
    uint8_t loaded;            // came from an undo file or a workspace log: replayed as such
    // saved value (saved_value entries)
    zvarname var;              // kind: 0 real, 1 text, 2 record
    float value_real;
    ztextstrblk_tag* value_text;
    void* value_record;        // member index chain of a record (zvarindex)
};

// One undo step.
struct zundostep {
    zundoline* entries;        // newest first
    zundoline* pending;        // command lines logged while the step was open, oldest first
    zundotext* texts;          // saved texts freed with the step
    int32_t weight;            // 60 at creation
    int32_t replayed;
    int32_t level;             // nesting level at which the step was opened
    uint8_t changed;
    uint8_t flag2;
    zundostep* next;           // next older step
};

// The journal of a document (part of zdoc_tag).
struct zundojournal {
    int32_t size_limit;        // 4,000,000
    int32_t step_limit;        // 10,000; 0 switches the history off
    int32_t undo_count;
    int32_t redo_count;
    int16_t channel;           // journal output channel; 0 = none
    int32_t logged_command;
    uint8_t step_open;
    uint8_t recording;
    uint8_t enabled;           // 1 at initialisation
    uint8_t last_kind;         // old 1, new 0
    zitemtree* last_section;
    int16_t next_line;
    zundorange* last_old;
    zundorange* last_new;
    zundostep* undo;           // newest first
    zundostep* redo;           // newest undone step first
    uint8_t replay;
    zundoline* replay_list;
    zundoline* pending;        // command lines logged while no step was open
    int32_t replay_level;
    zvarname logged_var;
    uint8_t logged_var_flag;
    float logged_value;
    uint8_t keep_redo;
    zundostep* remembered;
    void* program_lines;       // head of the design's program lines
};

// Size limit 4,000,000, step limit 10,000, enabled, everything else empty.
void undojournal_init(zundojournal* journal);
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
