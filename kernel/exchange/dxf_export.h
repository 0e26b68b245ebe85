// DXF export: writes a design as an ASCII DXF file through the exporter
// output channel: an empty HEADER, the LAYER and DIMSTYLE tables, the block
// "*LP_Dims" that dimensions refer to, and LINE, POINT, CIRCLE, ARC, TEXT and
// DIMENSION entities on layers named after the sections. The export driver
// decides which items arrive and in which form.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zdxfoutdef;
struct iofnptrs;

// "DXFOUTb" and a zero byte.
void dxf_out_driver_id(char* id8);
// Opens the output: a new file beside name that replaces it at a clean
// close (or the caller's writing functions). On a failure the channel's code
// ("XA----", "XE----") goes to code6.
void dxf_out_open(const char* name, const char* comment, const iofnptrs* fns, char* code6);
// Writes everything up to the ENTITIES section: layers is a list of text
// items holding layer names, dims a list of dimension items standing for
// one text size each (kept by the writer until the close); unit is the output
// unit factor (25.4 for inches, 1 or 0 for millimetres).
void dxf_out_tables(const zitem* layers, const zitem* dims, float unit);
// Makes a layer current: blanks become "_", line ends blanks, at most 31
// characters.
void dxf_out_layer_set(const char* name);
// Writes one item (lines and arcs, texts, dimensions; other kinds nothing).
// With a layer table an item that matches no entry is skipped.
void dxf_out_entity(zdoc_tag* doc, const zdxfoutdef* table, const zitem* item);
// Ends the file, closes and renames it over the target when no error letter
// stopped the writing and no message code is set (else removes it), frees the layer table, and puts the
// channel's code (six blanks when clean) into code6.
void dxf_out_close(zdxfoutdef** table, char* code6);
// The text of a TEXT entity: trailing blanks cut, "" as ", ^^ as ^, {o} as
// %%d, +/- as %%p, line ends as blanks. In place; cap is the room of text.
void dxf_out_text_escape(char* text, int cap);
// The average character width of the text's font at its size, slant and
// expansion (the 21 characters "ABCDEFGHIJK0123456789" over 21.41).
float dxf_out_char_width(zdoc_tag* doc, const zitem* text);
// The height factor by which the DXF import turns a TEXT's height into the
// size of a text in the font of that code: the factor of the standard font
// "txt" for a Courier face, else 1. The export divides a size by it.
double dxf_out_height_factor(zdoc_tag* doc, int16_t font_code);
