// Older workspaces kept in page stores: the reader that restores one into a
// document (its section tree with the items, then its variables) and the
// writer that saves a document as one, trying larger stores when a store runs
// out of pages. Opening by name and the save command reach them through the
// entry points below; the engine is in pagestore.h.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zblockio;
struct zdoc_tag;
struct zitem;

// ---- Reader

// Opens a page store for reading (through the stream when one is given) and
// finds its root section, variable area and long-text area; *size gets the
// store size, 0 on failure. Codes: "UFANEX" (no such file), "UIFWSP" (not a
// page store); the file is closed again on failure.
void oldws_open(const char* name, const zblockio* io, int16_t* size);
// Places the read walk before the first record of the root section.
void oldws_read_begin();
// Reads every section and item into a new section tree that becomes the
// document's root (a root it had is freed). Stops at a message code.
void oldws_read_design(zdoc_tag* doc);
// Creates every stored variable in the document's top-level variables with
// its value. Stops at a message code.
void oldws_read_variables(zdoc_tag* doc);
// Ends the reading: the walk's records are released and the file closed.
void oldws_close();
// Moves the read walk to the next record; false when the walk is over.
bool oldws_read_advance();
// The next item of the walk: a null item (kind 0) closes the innermost open
// section; after the last record only null items come, until every section
// is closed.
void oldws_item_read(zitem** item);

// The variable walk, also used to read an old workspace's variables without
// restoring it.
void oldws_var_first();
// Moves on (with skip, stays on the current record) to the next variable and
// gives its packed name key, 0 when there is none.
void oldws_var_next_name(bool skip, int32_t* key);
// The real of the current variable; "UIVUND" without one.
void oldws_var_real(float* value);
// The text of the current variable into text (room for PS_TEXT_MAX bytes);
// "UIVUND" without one; nothing while a code is set.
void oldws_var_text(char* text, int16_t* length);

// ---- Writer

// The save that a document too large for the largest store falls back to:
// the workspace save of the block-file format with no variable names, keep
// flag 0, fold-save mode 1, save mode 1, no output handle, no placed-design
// list, an empty comment and format flag 0. Set by the workspace save.
using oldws_fallback_fn = void (*)(zdoc_tag* doc);
void oldws_fallback_set(oldws_fallback_fn fn);

// Saves the document as a page store of the given size (16 to 1200 pages;
// 0 means 240) into the file of its name, or through the stream. A store that
// runs out of pages is tried again at 240, 500, 800 and 1200 pages; from 1200
// the fallback save runs and the code is "FDPPHF". On success the document's
// format code becomes 2 and its store size the size used. A file is written
// beside the target and renamed over it, so a failed save leaves the target
// as it was.
void oldws_save(zdoc_tag* doc, int16_t size, const zblockio* io);
// The size tried after a store of this size ran out (0 when none is larger).
int16_t oldws_next_size(int16_t size);
// Creates the store and its workspace: root section (with the extent state
// and box given), variable area and header, long-text area and header.
void oldws_create(const char* name, const zblockio* io, int16_t size, int16_t state, const zsize_tag* box);
// Writes one item of the save scan into the current section level: a section
// item opens a level, a null item closes one.
void oldws_item_write(const zitem* item);
// Writes one variable: a real, or a text; names are given as name codes.
void oldws_var_real_write(int16_t code1, int16_t code2, float value);
void oldws_var_text_write(int16_t code1, int16_t code2, const char* text, int length);
// Releases the section levels of the writer (after a save or an abandoned try).
void oldws_levels_release();
