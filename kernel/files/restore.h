// Workspace restore: the readers that turn the record stream of an open
// workspace file into a document's model: the section tree with its items and
// placed designs, the shared bridge patterns of the rule items, the raster
// images and the named variables. The attribute records of the stream build
// up a reading state that the item records take; the open-file machinery that
// calls these readers in order lives in open_file.h.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/files/block_access.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zvarindex;

constexpr int RESTORE_SINGLE_PATTERNS = WS_PATTERNS_MAX;        // part 21 table
constexpr int RESTORE_DIFF_PATTERNS = WS_WIDTH_PATTERNS_MAX;    // part 32 table
constexpr int RESTORE_PATTERN_LENGTHS_MAX = 120;                // lengths of one entry
constexpr int64_t RESTORE_EXTERNAL_RASTER_MAX = int64_t{1} << 26;  // bytes of an external image's raster

// The embedded one-up list of one open: the file that holds the designs and
// the design to read from it (an empty name reads the main design). The
// directory record also receives the names of the designs stored in the file
// when the main design is read.
struct zembedlist {
    std::array<char, WS_NAME_MAX + 1> file;
    zwsdir dir;
};
// An empty list for a file.
void embedlist_init(zembedlist* list, const char* file);
void embedlist_free(zembedlist* list);

// Prepares the item reader of an open file for the main design or the
// embedded design the list names, and resets the reading state. Returns 0
// when the named design is not in the file.
int restore_reader_prepare(zwsfile* ws, zembedlist* list);
// Drops the uses that the bridge-pattern tables of the reading state hold;
// called once a restore is over (patterns no item took are released).
void restore_tables_release();

// Reads the whole stream (or the one section chosen by section_seek_path)
// and returns the root section node, or null with a code ("SECERR",
// "ZZSTOP", the record codes). texts tells whether any section held a text.
zitemtree* section_tree_restore(zdoc_tag* doc, zwsfile* ws, bool* texts);
// Once the file is closed and the document's fonts can be read: measures the
// display text of every dimension in the font of its code (the restore
// measured them in the built-in font); the layout is not changed. True when
// a measure changed, so that the boxes need refreshing.
bool restored_dimensions_measure(zdoc_tag* doc);
// The next item: a section-end item (TNULL), a section item or a plain item;
// null with a code, or at the end of the stream.
void item_read_next(zdoc_tag* doc, zitem** out, zwsfile* ws);
// Applies the current record; gives an item when the record completes one.
bool item_record_decode(zdoc_tag* doc, zitem** out, zwsfile* ws);
// Fills a section item from the next section-table entry and opens a
// nesting level ("SECERR" above 50 levels, "UIFWSP" for a damaged table).
void section_entry_read(zitem* section, zwsfile* ws);
// The attribute records (those that set the reading state).
void attribute_record_apply(zwsfile* ws);

// Reads the named variables into the document's index (emptied by the
// caller): "UITBUF" for a text over 4,095 characters, "UIVNUM" when the
// slots run out, "UIFWSP" for records that do not hold together.
void variables_restore(zdoc_tag* doc, zwsfile* ws, zembedlist* list);
// Puts the keys of an index chain in ascending order (equal keys keep their order).
void varindex_sort(zvarindex* head);

// Limits the reading to the stored section of a path such as "S:U"
// (components of up to 10 characters): "USNNOT" when it is not in the file.
void section_seek_path(zdoc_tag* doc, const char* path, zwsfile* ws, zembedlist* list);

// Reads part 21 (kind 1) or part 32 (kind 2) into the reading state's table.
// Returns -1 for a missing part (code cleared), 0 for an empty one, 10, 11
// or 12 for the last repair made to a damaged entry, else 1.
int bridge_patterns_restore(zembedlist* list, zwsfile* ws, int kind);

// The current line number, line number of the previous item and current
// point of the reading state (for tests and the cursor after a load).
int16_t restore_line_current();
int16_t restore_line_previous();
zcoord_tag restore_current_point();
// The section stroke code that a record 231 of the value gives at the
// file's writer version.
int16_t section_stroke_of(int value, int version);

// Opens the workspace file (through the search directories when search is
// set), restores its variables into the scratch document and closes it; false
// with the message code when it cannot be opened or read.
bool workspace_file_variables_read(zdoc_tag* scratch, const char* file, bool search);
