// HPGL command reader: the table of the 89 two-character mnemonics and the
// routine that takes the next command of a plot text with its parameter text.
// The HPGL import interprets the commands; the file-kind detection scores a
// block of text by reading it command by command.

#pragma once

#include <cstdint>

constexpr int HPGL_MNEMONICS = 89;
constexpr int HPGL_PARAM_MAX = 255;   // parameter or label characters kept
constexpr int HPGL_ESC = 0;           // ESC "." sequence
constexpr int HPGL_LB = 41;           // label

// The mnemonic number of the two characters at text (compared ignoring
// case), or -1; -1 also when fewer than two characters are left.
int hpgl_mnemonic_lookup(const char* text);

// Takes the next command at *cursor (a zero-terminated text) and moves the
// cursor past it. Gives the mnemonic number (0 for an ESC "." sequence, -1
// for two characters that are no mnemonic) and leaves the parameter text
// (commas turned into blanks) or, for LB, the label text up to the label
// terminator in params (room for HPGL_PARAM_MAX + 1). At the end of the text
// it gives -2 with the cursor on the terminating zero.
int hpgl_next_command(const char** cursor, char* params, char terminator);

struct zdoc_tag;
struct zitem;
struct iofnptrs;

// One attribute group of a plot: a pen and line type met while drawing.
// Its position in the list (from 0) gives its sections the class 901 + it.
struct zhpglgroup {
    int16_t pen;
    int16_t line_type;
    zhpglgroup* next;
};

constexpr int HPGL_GROUP_ELEMENTS = 300;   // drawing elements of one group section
constexpr float HPGL_UNITS_PER_MM = 40.0f;

// Reads the plot of the document's file (or of the caller's reading
// functions) into a list of items in reading order: group-section markers
// (section items of class 901 + group, numbered 100, 200, ...), lines, arcs,
// circles and texts in millimetres; and the list of groups. Reading goes on
// while the message code is blank; an interrupt gives "ZZSTOP".
void hpgl_read(zdoc_tag* doc, const iofnptrs* fns, zitem** elements, zhpglgroup** groups);
void hpgl_groups_free(zhpglgroup** groups);
// The rule type that a pen draws with (pens 0 to 7; any other pen 1).
int16_t hpgl_pen_rule_type(int pen);
