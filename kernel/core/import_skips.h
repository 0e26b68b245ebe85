// What an import passed over: the readers of foreign files count the entities,
// records and operators they leave out, by kind ("HATCH", "SPLINE without
// control points", "moveto"), and note an input that ends before its end
// mark or whose read fails. One record per import: the import manager resets
// it before the restore and keeps a copy afterwards for the host.

#pragma once

#include <cstddef>
#include <cstdint>

constexpr int IMPORT_SKIP_KIND_MAX = 48;   // a kind's text: at most 47 characters and NUL
constexpr int IMPORT_SKIP_KINDS = 32;      // kinds kept apart; further kinds count as "other"

struct zimportskip {
    char kind[IMPORT_SKIP_KIND_MAX];
    int64_t count;
};

struct zimportskips {
    int32_t kinds;                          // entries in use, in order of first note
    zimportskip entry[IMPORT_SKIP_KINDS];
    int64_t other;                          // passed over of kinds past the table
    int32_t cut_short;                      // the input ended before its end mark
    char read_error[7];                     // the I/O code of a read that failed, else empty
    int32_t nothing_mapped;                 // the tuning mapped none of the file's attributes
    int32_t tuning_fault;                   // the tuning file's line with a fault (-1 unreadable, -2 empty), else 0
    char tuning_reason[256];                // why that line is a fault, in words
};

// The record of the import that runs (the kernel runs one import at a time).
extern zimportskips import_skips;

// Empties a record.
void import_skips_reset(zimportskips* record);
// Counts n more passed over of the kind (a longer kind text is cut) in the
// running import's record.
void import_skip_count(const char* kind, int64_t n = 1);
// True the first time the key is met in the running import; the keys are
// forgotten when the running import's record is reset. A reader that may read
// one part of a file more than once (a block placed or called from several
// places) counts what it passes over there only on the first read.
bool import_skips_first_read(const char* key);
// Notes that the input ended before its end mark.
void import_cut_short_note();
// Notes the I/O code of a read that failed (the first one noted stays).
void import_read_error_note(const char* code6);
// True when the record holds anything passed over.
bool import_skips_any(const zimportskips* record);
// The passed-over kinds as one line, "1 SPLINE without control points,
// 2 HATCH", cut to fit cap bytes (with its NUL); the length written.
size_t import_skips_text(const zimportskips* record, char* text, size_t cap);
