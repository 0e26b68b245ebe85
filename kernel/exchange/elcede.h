// ELCEDE die files: line records of a letter and fields ended by "]", read
// into a table of designs (the main design and the designs it places) and
// written from a design with its placed designs.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct iofnptrs;
struct zdxfdesign;

constexpr int ELCEDE_LINE_MAX = 1024;
constexpr int ELCEDE_STACK = 50;      // designs being read inside one another

// Reads the file into designs (DXF_DESIGNS zeroed entries): 1 read; -1 the
// file cannot be opened; -2 no design remains; -3 more designs than the
// table holds (the read stops there). Nesting past the design stack sets
// "UILSPA" and ends the read. styles gets one text item per style key.
// The file is read through fns when given (the restore's stream), else opened
// by its name. Records of unknown letters are counted as passed over.
int elcede_read(const char* file, zdxfdesign* designs, int32_t* count, zitem** styles, bool* inch,
                const iofnptrs* fns = nullptr);
// The rule type of the style at the 1-based position (0 when there is none).
int16_t elcede_style_code(const zitem* styles, int position);
// Writes the document with the designs it places: 1, or -1 when the file
// cannot be created. The "D" record names the file by the base name of
// title (of file when title is null).
int elcede_write(zdoc_tag* doc, const char* file, const char* title = nullptr);
// The ELCEDE rule type of a rule-type code, and back.
int elcede_type_out(int type);
int elcede_type_in(int type);
