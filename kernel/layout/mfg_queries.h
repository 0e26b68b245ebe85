// Queries of a manufacturing layout for the host: its embedded designs and
// their print items, the stations (one-ups) with their positions, and the
// design lines and texts of a design or of a manufacturing layer, collected
// into lists that the getters hand out one item at a time.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;

constexpr int MFG_LINES_MAX = 10000;   // scan types 1, 4 and 5 give nothing above this

// The layout itself for n < 1, else its n-th embedded design (null when
// there is none).
zdoc_tag* mfg_emb_design_doc(zdoc_tag* layout, int n);
// -1 for a document that is no layout or has no "LAY.N1UPS"; the count when
// it is below 1; 0 for n outside 1..count; else the length of the name of
// embedded file n ("LAY.FIL%d.NAME$") copied into name (260 bytes).
int layout_oneup_file_name(zdoc_tag* layout, int n, char* name);
// Print items of design n, at least 1.
int mfg_design_item_count(zdoc_tag* layout, int n);
// 1 with the name of print item m of design n (the file name without
// extension for a design without print items), 0 when the design is missing.
int mfg_design_item_name(zdoc_tag* layout, int n, int m, char* name);
// One-ups of design n under ":L1": with m of 1 or more and a design with
// print items those of item m's id, with m = 0 all.
int mfg_design_number_up(zdoc_tag* layout, int n, int m);
// "LAY.N1UPS", or -1 for a document that is no layout.
int mfg_emb_design_count(zdoc_tag* layout);
// One-ups under ":L1", or -1 for a document that is no layout.
int mfg_station_count(zdoc_tag* layout);
// Station s is the ":L1" entry at line 100 s: the embedded file number of its
// design, its copies (the entry's key, 1 for 0), its position and angle
// (degrees) on the sheet, and whether x is negated. -1 without ":L1" or
// ":SHEET", 0 when the station is missing, else 1.
int mfg_station_position(zdoc_tag* layout, int station, int* file, int* copies, float* x, float* y,
                         float* angle, int* negate_x);
// The filter of a scan type: section classes and type codes as texts.
void scan_type_filter(int scan_type, const char** classes, const char** types);
// Lines of design n (the layout itself below 1; the standard sections for a
// negative n) of print item m with the scan type's filter, ordered into
// chains; the number listed, negative when the design is missing.
int mfg_design_lines(zdoc_tag* layout, int design, int item, int scan_type, zitem** list);
// Texts (and, for mode 1, the lines) of design n into two lists; the number
// of items listed.
int mfg_design_texts(zdoc_tag* layout, int design, int item, int mode, zitem** lines, zitem** texts);
// Lines of a named section of the layout; 0 when the name is empty or the
// section is missing.
int mfg_layer_lines(zdoc_tag* layout, const char* section, int scan_type, zitem** list);
int mfg_layer_texts(zdoc_tag* layout, const char* section, int mode, zitem** lines, zitem** texts);
// Takes the first item off the list, reports it and frees it; 0 when the
// list is empty. Kind 1 line, 2 arc (sweep in degrees), 3 bezier (its
// control points in the centre, radius and sweep places).
int mfg_next_design_line(zitem** list, int* kind, int* type, float* x1, float* y1, float* x2, float* y2,
                         float* cx, float* cy, float* radius, float* sweep);
// The text's point moved 0.31 size along and 0.35 size across, its size
// divided by 0.254, angle in degrees, font "Tessoran", its characters (text
// holds 4097 bytes), the two fields after the justification and the width
// less half the size.
int mfg_next_design_text(zitem** list, float* x, float* y, float* size, int* code, float* angle, char* font,
                         int* just, char* text, float* width);
