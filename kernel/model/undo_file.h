// Undo file: the command log of a document as a text file. For each step,
// oldest first, a "!BEGINUNDO" line and the step's command lines; the file
// ends with "!EOF". LOG OUTput writes it and LOG GET loads it back as the
// document's log (every line is parsed before anything is replaced).

#pragma once

#include <cstdint>
#include <cstdio>

struct zdoc_tag;

constexpr int UNDO_FILE_LINE_MAX = 4095;   // characters of one command line

// Writes the document's log (purged first) to the file. Returns 1; 0 when the
// file cannot be created, the log is empty (the file is then left empty), or
// a write, the flush or the close fails.
int undo_file_write(zdoc_tag* doc, const char* file);

// Reads the next command line of an open undo file into text (at least 4,096
// bytes) with its place code in its step (1 first, 2 last, 3 only, 4 middle).
// Empty lines and lines beginning with "!" are passed over; a "!BEGINUNDO"
// line opens a step. line carries the physical line number across calls
// (start with 0); on return it is the number of the line read. Returns 1
// with a line, 0 at the end of the file, -1 at a line longer than 4,095
// characters (line is then its number).
int undo_file_read(FILE* file, int32_t* line, char* text, int* place);

// Checks every command line of the undo file (parsed as a command, nothing
// run) and, when all pass, replaces the document's log (its undo and redo
// steps) by the file's steps. Returns 1 loaded; 2 when a line fails (its
// physical number goes into failing_line and the log is unchanged; no code is
// left set); 0 when the file cannot be opened. The loaded steps are a log
// only: they carry no change records, and the undoable-step count is 0.
int undo_file_load(zdoc_tag* doc, const char* file, int32_t* failing_line);
