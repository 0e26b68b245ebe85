// Named variables on save: the document's variables written as value
// records into part 14 of a workspace file (a name word, then a real, a
// member count or a text of up to 255 bytes per record), and the variables
// that a save sets or adds for the file: the code page, the overlays shown,
// and the old-style tack settings and tack-bridge rule types of older releases.
//
// Long texts are written as several records under one name word (255 bytes
// each but the last). A record's member count counts records, at every level,
// so that every record written is counted by the record that holds it.

#pragma once

#include <cstdint>

#include "kernel/files/block_access.h"

struct zdoc_tag;
struct zvarindex;
struct zlineitem;
struct zbridgework;

constexpr uint32_t VARKEY_TUNE_RECORD = 1512094505;   // the record a TUNE save writes
constexpr int VAR_TEXT_RECORD_MAX = 255;

// Writes part 14. With names given to the command only the variable (or
// record) named first; with TUNE only the tuning record without its NITEMS.
void variables_write(zdoc_tag* doc, zwsfile* ws, int name_count, zplacedlist* list);
// One value record each; the first record of a file marks part 14's first position.
void value_write_real(zwsfile* ws, zplacedlist* list, uint32_t key, float value);
void value_write_short(zwsfile* ws, zplacedlist* list, uint32_t key, uint16_t value);
void value_write_text(zwsfile* ws, zplacedlist* list, uint32_t key, const char* text, int length);
// Members and records below an index (level 1 for the members of a top-level record).
void record_members_count(zdoc_tag* doc, zvarindex* index, int level, int32_t* members, int32_t* records);
// The packed name word of a one-part name ("NITEMS", "TYPES."), 0 when it is no name.
uint32_t varname_key(const char* name);
// Sets "TYPES.CODEPG" to the process's code page (making "TYPES." and "TYPES.NTYPE" exist).
void codepage_store(zdoc_tag* doc);
// Sets "STATE.OVSON$" to the overlays the current view shows: the numbers
// (line / 100) of the sections at lines 100 to 10100 of the root that pass
// the view's filter, separated by blanks.
void overlays_on_store(zdoc_tag* doc);
// Old-style tack settings of save modes 1 to 3, added before the variables
// are written and removed afterwards (nothing without the record "TACK.").
void tack_vars_add(zdoc_tag* doc);
void tack_vars_remove(zdoc_tag* doc);
// The rule type that a line with tack bridges is written with in save modes
// other than 0: a "TYPES.TP%d." entry that matches, made when none does.
int tack_bridge_type_find(zdoc_tag* doc, const zbridgework* work, zwsfile* ws, const zlineitem* line);
// Deletes the rule types tack_bridge_type_find added and restores "TYPES.NTYPE".
void tack_bridge_types_remove(zdoc_tag* doc, zwsfile* ws);
