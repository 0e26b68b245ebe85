// Conversion of old parameter menus: older standard designs asked for text
// values through a parameter menu of text variables that TEXT lines of the
// log printed, and fitted sub-designs with FITDESIG lines. After such a
// design's log has been restored, the conversion drops the menu entries that
// nothing refers to, rewrites the TEXT lines of a menu that only feeds them
// to carry value, description and formula themselves, turns the FITDESIG
// lines into FILEWIN lines and deletes the menu with its variables.

#pragma once

#include "kernel/model/listing_rows.h"

struct zdoc_tag;

constexpr int STDV_USE_ROWS = 100;         // rows of a use table
constexpr int STDV_CONVERT_MENUS = 100;    // menus looked at
constexpr int LOG_TEXT_VARIABLES_MAX = 1000;

// Converts the document's last qualifying old parameter menu; 1 when a menu
// was converted, 0 otherwise. Never reports an error.
int stdv_convert_old_menus(zdoc_tag* doc);

// The number of uses of the variable of entry k of menu n by the later
// entries of menu n and by every entry of the later menus; each use is also
// a row of the table (capacity rows, *count filled) and counts only when its
// row was stored. *log_flag becomes 1 when a command line of the log uses
// the variable, else 0. line holds at least 4,096 bytes.
int stdv_entry_is_used(zdoc_tag* doc, int n, int k, int capacity, int* count, zlistingrow* table, int* log_flag,
                       char* line);
// The uses of the variable by the entries first .. last of menu n (radio
// groups of a radio menu, variable entries otherwise).
int stdv_menu_uses_variable(zdoc_tag* doc, const char* variable, int n, int first, int capacity, int* count,
                            zlistingrow* table);
// The uses of the variable by entry k of menu n: a radio group's default
// text; a variable entry's formula, check, second check and rounding step.
int stdv_entry_uses_variable(zdoc_tag* doc, const char* variable, int n, int k, int capacity, int* count,
                             zlistingrow* table);
// 1 at the first log line that uses the variable (parsed as a command), else
// 0. line holds at least 4,096 bytes.
int log_mentions_variable(zdoc_tag* doc, const char* variable, char* line);
// The distinct text-variable words of the log's TEXT lines, first appearance
// first, each in a 7-byte slot; at most max. Returns the count.
int log_text_variables(zdoc_tag* doc, int max, char (*names)[7]);
// For a TEXT line whose word is a text source: the 1-based position of the
// word, with name (7 bytes) holding the upper-cased variable name for a
// text-variable word and empty for a database field. 0 otherwise.
int logline_text_source(const char* line, char* name);
// 1 when the line is an old FITDESIG line: window receives the text from the
// word WINDOW up to the blank before GAP, gap1 the first word after GAP,
// gap2 the text after it up to the blank before ITEMREF, item the word after
// ITEMREF. Each output holds as many bytes as the line.
int logline_parse_old_fitdesign(const char* line, char* window, char* item, char* gap1, char* gap2);
// The next blank-delimited word at or after the 0-based position: its first
// position in *start, the position after it in *end, the word in word (as
// many bytes as the text). 1 when a word was found, 0 at the end.
int text_next_word(const char* text, int position, int* start, int* end, char* word);
