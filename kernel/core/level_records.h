// Records of execution levels and open structured commands that the
// interpreter state lays out in its stacks: the level record `zlevel`, the
// structure record `act_record`, and the stacks' limits. The operations on
// the stacks are in kernel/runtime/level.h.

#pragma once

#include <cstdint>

#include "kernel/core/varname_records.h"

struct zvarindex;

// Sizes of the level and structure stacks of `zstate`.
constexpr int LEVEL_COUNT = 41;       // levels 0..40
constexpr int LEVEL_DEPTH_MAX = 39;   // 40 when the bottom levels are REAd levels
constexpr int ACT_COUNT = 51;         // act_stack entries 0..50, entry 0 a sentinel
constexpr int ACT_DEPTH_MAX = 50;
constexpr int AER_CODES_MAX = 50;     // trap codes numbered 1..50
constexpr int LABEL_MAX = 200;        // label_values / label_lines numbered 0..200
constexpr int LEVEL_RECORDS_MAX = 8;  // current records of a level
constexpr int LEVEL_SLOT_CHUNKS = 8;  // slot chunks of a level
constexpr int SLOT_CHUNK_SLOTS = 128; // slots in one chunk
constexpr int LEVEL_NAME_LEN = 260;   // source name, zero-terminated
constexpr int LEVEL_ARGS_MAX = 176;   // argument names kept by a level (as many as a statement names)

// Code end of the sentinel and of a menu structure: the end of all code.
constexpr int32_t CODE_END_ALL = 2147483646;

// Kinds of level (how a level was entered).
enum zlevel_kind : int32_t {
    LEVEL_PROGRAM = 0,      // program file run by EXEcute or LPVAREXE
    LEVEL_LIBRARY = 1,      // library function run by the LIBRARY builtin
    LEVEL_READ = 2,         // command file read by REAd; level 0 has this kind
    LEVEL_PROGRAM_PLAIN = 3,// program level without transform
    LEVEL_RESUME = 4,       // current source again from a stored position (menu actions)
    LEVEL_GOSUB = 5,        // subroutine of the current source called by GOSUB
    LEVEL_STORED = 6        // given to the push only; stored as kind 4
};

// One routine declared by a level's compiled file. Entries are recycled
// through a free list and never returned to the heap.
struct zroutine_entry {
    char name[LEVEL_NAME_LEN];   // zero-filled
    int32_t position;            // code position of the routine
    zroutine_entry* next;
};

// A chunk of 128 variable slots that belong to a level; `next_free` links
// the chunk while it lies on the free list.
struct zslot_chunk {
    int16_t slots[SLOT_CHUNK_SLOTS];
    zslot_chunk* next_free;
};

// One execution level. Level 0 runs the command text handed in by the caller
// (kind 2, no source name, & counter and local base 64, menu count 1).
struct zlevel {
    // Name of the file or routine that the level reads (for kinds 4 and 5 the
    // current source's name); empty at level 0.
    char source_name[LEVEL_NAME_LEN];
    // The same name as the command that entered the level gave it, before
    // the option reader upper-cased it: what an error report shows.
    char typed_name[LEVEL_NAME_LEN];
    int32_t kind;                  // zlevel_kind; kind 6 is stored as 4
    uint8_t file_code;             // file code (unit) of the level's source; 0 = none
    int16_t saved_act_depth;       // act_depth when the level began
    int16_t saved_label_count;     // label_count when the level began
    int16_t saved_aer_depth;       // aer_depth when the level began
    int16_t pulldown_start;        // pull-down definitions in use when the level began
    zvarindex* amp_index;          // index of the & names declared here; none at level 0
    int16_t amp_counter_entry;     // document's & counter at entry (first local slot)
    int16_t local_base;            // base slot of the compiled routine's locals
                                   // (the local-slot counter, advanced as the level creates variables);
                                   // for kinds 0 and 1 the slots above amp_counter_entry up to it
                                   // hold the values given as arguments, in the order of arg_names
    int16_t arg_count;             // number of arguments given to the level
    // The caller's arguments, arg_count of them: the variable names its
    // statement gave, or for a value a name whose first key is the value's
    // kind code (0..37, 37 a text). PARameter binds its names to these.
    zvarname arg_names[LEVEL_ARGS_MAX];
    int16_t slot_table_count;      // entries of the level's slot table
    zslot_chunk* slot_pages[LEVEL_SLOT_CHUNKS]; // entry n lies in page (n-1)/128
    zvarname record_names[LEVEL_RECORDS_MAX];   // current records (RECORD command)
    int16_t record_slots[LEVEL_RECORDS_MAX];    // slot of each current record
    int16_t record_count;                       // 0..8
    zroutine_entry* subroutines;   // routines declared by the level's compiled file
                                   // (and DEFSUBrout subroutines); none at level 0
    // Where the level's code starts: the block position of the part table of the
    // compiled routine; for a text source line * 256 + column.
    int32_t routine;
    int16_t placement_level;       // nested drawing transforms in force (0..3): the
                                   // placement whose transform applies to references here
    int32_t input_mode[2];         // set by INPut: 0/1, 1/2 or 2/3; 0/1 at level 0
    uint8_t lpvar_flag;            // the level runs loop-variable items (LPVAREXE)
    // Resume position: for a level of kind 4 and above, a value of at least 1 makes
    // the pop continue in compiled code of the parent, restoring the I-code writer
    // from the three fields below; for kind 6 the position given by the caller.
    int32_t saved_writer_pos;
    int16_t saved_writer_offset;
    int16_t saved_writer_page;
    int16_t menu_count_entry;      // zstate's menu count when the level began (program-level value)
    // Compiled code: position of the next instruction (the entry point at push).
    // Text source: the current (return) line in the high 16 bits and the return
    // column / position word in the low 16 bits; use the accessors below.
    int32_t position;
};

// Text-source view of `position`.
inline int16_t level_line_get(const zlevel* lv)
{
    return static_cast<int16_t>(static_cast<uint32_t>(lv->position) >> 16);
}
inline int16_t level_column_get(const zlevel* lv)
{
    return static_cast<int16_t>(static_cast<uint32_t>(lv->position) & 0xFFFFu);
}
inline void level_line_set(zlevel* lv, int16_t line)
{
    uint32_t p = static_cast<uint32_t>(lv->position) & 0xFFFFu;
    lv->position = static_cast<int32_t>(p | (static_cast<uint32_t>(static_cast<uint16_t>(line)) << 16));
}
inline void level_column_set(zlevel* lv, int16_t column)
{
    uint32_t p = static_cast<uint32_t>(lv->position) & 0xFFFF0000u;
    lv->position = static_cast<int32_t>(p | static_cast<uint16_t>(column));
}

// One open structured command (an entry of act_stack).
struct act_record {
    int32_t command;      // the opener: ACTion, ASSist, DEFSUBrout, MINIt, PREACTION, IF, TRY, RECover, MTITle
    int16_t line;         // line number of the opener in the source
    int32_t code_start;   // compiled code range that the opener governs
    int32_t code_end;
    int16_t aer_depth;    // aer_depth at the opener
    int16_t label_count;  // label_count at the opener
    int16_t trap_flag;    // document's error-trap flag at the opener
    int32_t skip_state;   // skip_state at the opener (3 is stored as 0)
    // Forms: where a form's definition begins (a text source's line * 256, or
    // the code position) and where the form continues after an action.
    int32_t block_pos;
    int32_t action_addr;
};

// Sets a level record to what level 0 holds after an interpreter reset:
// kind 2, no source, & counter and local base 64, input mode 0/1, menu count 1.
void level_zero_init(zlevel* lv);

// Sets act_stack entry 0 to the sentinel: command 376, code 0..CODE_END_ALL.
void act_sentinel_init(act_record* rec);
