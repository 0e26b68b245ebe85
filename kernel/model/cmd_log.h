// The command log and the program lines of a document in its workspace file:
// the log is the sequence of command lines kept in the document's undo
// journal, read oldest first with the place of each line in its step; the
// program lines are command texts kept with the design. Both are written into
// the workspace file by a save and read back, line by line, by a restore.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zwsfile;
struct zundostep;
struct zundoline;
struct ztextstrblk_tag;

// Place codes of a log line in its step.
enum : int {
    LOG_END = 0,
    LOG_FIRST = 1,   // first line of a step of several lines
    LOG_LAST = 2,    // last line of a step of several lines
    LOG_ONLY = 3,    // the only line of its step
    LOG_MIDDLE = 4,
};

// One program line of a document (the list hangs on the document's journal).
struct zprogline {
    ztextstrblk_tag* text;
    zprogline* next;
};

// A reader over the log of a document, oldest line first.
struct zlogreader {
    zundostep* head;           // newest step of the log
    int32_t step_count;
    zundostep* step;           // step of the entry the next call yields; null at the end
    zundoline* entry;          // that entry; null at the end
};

// Positions the reader at the oldest line; 0 when the journal holds no entry.
int log_reader_start(zdoc_tag* doc, zlogreader* reader);
// Yields the current line (text: at least 4,096 bytes, or null) and advances;
// the place code, 0 at the end.
int log_reader_next(zlogreader* reader, char* text);

// True when the document has log lines or program lines to save.
bool stored_commands_present(zdoc_tag* doc);
bool use_lines_present(zdoc_tag* doc);
// Writes the log (part of stored commands) or the program lines (use lines)
// into the workspace file being saved; 0 when there are none.
int stored_commands_write(zdoc_tag* doc, zwsfile* ws);
int use_lines_write(zdoc_tag* doc, zwsfile* ws);
// Rebuilds the document's log from the file's stored commands: each line is
// classified as a command again and entered into a step. 0 when the file has
// none, 1 when every line was accepted, 2 when a line was refused (the first
// refused line's message code, " - " and the line in double quotes go into
// text, at least 132 bytes; refused lines are dropped).
int stored_commands_rerun(zdoc_tag* doc, zwsfile* ws, char* text);
// Fills the document's program lines from the file's use lines; 1 when the
// file held some, 0 otherwise.
int program_lines_load(zdoc_tag* doc, zwsfile* ws);
// Frees the program lines of a document.
void doc_program_lines_free(zdoc_tag* doc);
