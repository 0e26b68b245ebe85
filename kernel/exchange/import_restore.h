// Import restore drivers: a DXF, ELCEDE or converter file read into the
// document that is to receive it (and, for a file of several designs, into
// a chain of documents behind it), with one attribute section per
// attribute, the attribute records, units and fonts; and the small tree
// helpers that the imports share.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct iofnptrs;
struct zdxfdesign;

constexpr int ATTR_SECTION_ENTRIES = 1245;   // entries of one attribute section

// Reads the file named by the document (kind 4 DXF, 10 ELCEDE, 14 converter
// files) into it. Reports through the message code: the reader's codes;
// of the ELCEDE reader "UFANEX" (no such file), "UFAIOE" (it cannot be
// opened), "ELCBAD" (no design with items: damaged or not ELCEDE) and
// "ELMANY" (more designs than the table holds); "ZZSTOP" on an interrupt.
void import_restore_cad(zdoc_tag* doc, int kind, const iofnptrs* fns, const char* tuning, int flag);

// What the reader of a CAD file hands over: the design table (DXF_DESIGNS
// entries, the first count filled), the attribute and font lists, the unit
// factor and (ELCEDE) the inch flag. Owned by it until the build takes it.
struct zcadread {
    zdxfdesign* designs;
    int32_t count;
    zitem* attrs;
    zitem* fonts;
    float unit;
    bool inch;
};
// The two halves of import_restore_cad. The read runs the file's reader with
// the tuning name given (the TUNE text is import_restore_cad's business);
// false with the message code set, nothing left in out. The build makes the
// import chain, its trees, attribute records, units and fonts, and empties in.
bool import_cad_read(zdoc_tag* doc, int kind, const iofnptrs* fns, const char* tuning, zcadread* out);
void import_cad_build(zdoc_tag* doc, int kind, zcadread* in);

// Gives the entries of the section (and recursively of its sub-sections)
// the lines 100, 100 + step, ... with the step for their number between 100
// and 30000. With fold, a section of class 0 or 1000 without stroke whose
// only entry is a section takes that section's class and stroke and its
// content. "UILSPA" when a section has more entries than lines.
void itemtree_renumber(zdoc_tag* doc, zitemtree* section, bool fold);

// The rule type of an overlay's lines: overlays 1 to 7 give 100, 101, 103,
// 105, 106, 107, 108; any other 109.
int16_t overlay_rule_type(int overlay);
// Every line and bezier below node gets overlay_rule_type of the class of
// its enclosing section minus step.
void overlay_lines_set_type(zdoc_tag* doc, zitemtree* node, int step);

// The font names of a DXF or converter import (one text item a font, in
// font-number order) become fonts 41, 42, ... of every document of the
// chain. The list is freed.
void cad_fonts_to_truetype(zdoc_tag* doc, zitem** fonts);
// The face and style that a font name of a CAD import maps to (out texts
// hold 64 bytes).
void cad_font_map(const char* name, char* face, char* style);
