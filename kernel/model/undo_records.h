// Undo journal records: every document keeps a journal of undo steps; a step
// holds entries (command lines with the ranges of lines they added or changed,
// and copies of the old items). The journal also holds the document's program
// lines. The pools, steps and replay of the journal are the runtime's
// (kernel/runtime/undo_journal.h).

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/core/textchain.h"
#include "kernel/core/varname.h"

struct zitem;
struct zitemtree;

// A range of lines of one section recorded by a hook.
struct zundorange {
    ztextstrblk_tag* path;   // section path
    int16_t first;           // 0 means from the section's beginning
    int16_t last;
    zitem* items;            // saved items: an item stream (old ranges only)
    int32_t copied_through;  // last line whose entries items holds; 0 before the first copy
    // The header of a root section that an old range was recorded in: the
    // root has no entry in a parent whose saved copy would hold its class
    // and stroke. Applying the range swaps these with the header's.
    uint8_t header_saved;
    int16_t header_class;
    int16_t header_stroke;
    float header_stroke_width;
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
    // 1 from the moment a logged command (LOGGEOM) files its entry until the
    // step is closed: a failure in a command file that the logged command
    // reads still ends that step.
    uint8_t logged_open;
    zundostep* remembered;
    void* program_lines;       // head of the design's program lines
};

// Size limit 4,000,000, step limit 10,000, enabled, everything else empty.
void undojournal_init(zundojournal* journal);

// One program line of a document (the list hangs on the document's journal).
struct zprogline {
    ztextstrblk_tag* text;
    zprogline* next;
};

// Frees the program lines that hang on the journal.
void journal_program_lines_free(zundojournal* journal);
