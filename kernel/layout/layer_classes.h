// Manufacturing layer classes and layer codes: the 22 top-level sections in
// which a layout keeps its kinds of tooling ("L1" the one-ups, "SHEET",
// "DIE", ...), the user layers "L1O%d" of a layout (class 21 + n), the
// class of the section that holds a node, the layer locks of a document, the
// filter criteria of plotted layers (key 8), and the destination sections of
// the layer codes of imported files.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitemtree;
struct zitemref;
struct zseldata;

constexpr int MFG_LAYER_CLASSES = 22;        // classes 0..21
constexpr int MFG_USER_LAYERS_MAX = 100;     // user layers 1..100 are classes 22..121
constexpr int LAYER_NAME_LEN = 11;           // a 10-character section name and its terminator
constexpr int LAYER_PATH_LEN = 64;           // room for a destination path
constexpr int LAYER_TEXT_LEN = 4096;         // room for the texts of filter_sections_text
constexpr int OVERLAY_LINES_LEN = 100;       // overlay_lines_map: overlays 0..99

// ---- The class table

// The display name of class 0..21 into out (at least 32 bytes); empty for a
// null document or another class.
void mfg_layer_class_name(zdoc_tag* doc, int cls, char* out);
// The section name of class 0..21; null for another class.
const char* mfg_layer_section_name(int cls);
// 1 with the section name copied into out (LAYER_NAME_LEN bytes); 0 and an
// empty text for a null document or another class.
int mfg_layer_section_copy(zdoc_tag* doc, int cls, char* out);
int mfg_layer_class_count();

// ---- User layers of a layout

// The name "OLAY.SHT1.O%d.NAME$" of user layer index + 1 into out (4097
// bytes) when index < "ZNOL"; empty otherwise. Returns the read result.
int mfg_user_layer_name(zdoc_tag* doc, int index, char* out);
// 1 with ":L1O%d" of user layer index + 1 when index < "ZNOL"; 0 and an
// empty text otherwise (out holds LAYER_PATH_LEN bytes).
int mfg_user_layer_path(zdoc_tag* doc, int index, char* out);
// "L1O" and n, blank-padded to 10 characters and terminated (LAYER_NAME_LEN bytes).
void layout_overlay_section_name(int n, char* name);

// ---- Classes of sections and layer locks

// The class of the top-level section that holds the node: in a layout 0 for
// "L1", the last class 1..21 whose section name begins its name, 21 + n for
// "L1O<n>" (n 1..100), else -1; in any other document n for an overlay
// "O<n>", else 0.
int section_layer_class(zdoc_tag* doc, const zitemtree* node);
// Clears the document's layer locks (101 for a design, 122 for a layout) and
// sets those "STATE.OVSLK$" lists: numbers in a design; section names or
// user-layer numbers in a layout. Other tokens, and tokens of 12 or more
// characters, are ignored.
void layer_locks_load(zdoc_tag* doc, bool layout);

// ---- Filters of plotted layers

// flags[i] = whether the filter's line criterion holds the line of the
// section at paths[i] (from the current document's position; -1 for a
// missing one).
void filter_sections_plotted(const zseldata* filter, const char* const* paths, uint8_t* flags, int count);
// The filter's line criterion becomes one range per flagged path whose
// section is found at a line above 0; none when no path qualifies.
void filter_sections_select(zseldata* filter, const char* const* paths, const uint8_t* flags, int count);
// The top-level sections at lines 100..10100 that the filter plots, in line
// order: names without blanks separated by one blank into names, line / 100
// separated by commas into numbers (each LAYER_TEXT_LEN bytes; an entry
// that would not fit ends both texts).
void filter_sections_text(zdoc_tag* doc, const zseldata* filter, char* names, char* numbers);
// lines[n] = the line of top-level section "O<n>" (n 0..99) and lines[0]
// that of "S"; entries of absent sections are left as they were.
void overlay_lines_map(zdoc_tag* doc, int16_t* lines);

// ---- Layer codes of imported files

// 1 with the destination section path of a layer code (out holds
// LAYER_PATH_LEN bytes); 0 when it has none. In a design codes go to
// overlays (made on demand), in a layout to the tooling sections or user
// layers. *not_placed is set when a design could not take the code.
int layer_code_section_path(zdoc_tag* doc, zitemtree* node, int file_format, bool layout, const char* code,
                            const char* layer_name, bool no_default, bool no_number, char* path,
                            bool* not_placed);
// The node of the destination section of a layer code, made when missing;
// null when the code has none.
zitemtree* layer_code_destination(zdoc_tag* doc, zitemtree* node, int file_format, bool layout,
                                  const char* code, const char* layer_name, bool no_default, bool no_number,
                                  bool* not_placed);
// Walks the path part by part from the node, making the missing sections:
// at the knife line for a part holding "KNIFE" (with the knife flag), else
// at line when it is 1 or more, else 15000 for "U1", else 100 above the
// section's last line. The reference to the last section goes to out; false
// (out at the last section reached) when a part cannot be made. Message
// codes of the walk are cleared.
bool section_path_create(zdoc_tag* doc, zitemtree* node, const char* path, bool knife, int knife_line, int line,
                         zitemref* out);
zitemtree* section_path_create_at(zdoc_tag* doc, zitemtree* node, const char* path, int line);
// A design overlay for a code: "0" the main design, "NL" and negative
// numbers by layer name, positive numbers by class; made when missing, under
// node (the root it belongs to) 100 above node's last line up to 10200.
int overlay_for_code(zdoc_tag* doc, zitemtree* node, const char* code, const char* layer_name, char* path);
// A layout user layer for a code: "0" a new one of class 0, numbers of 1 or
// more by class, "NL" by layer name; made when missing.
int user_layer_for_code(zdoc_tag* doc, zitemtree* node, const char* code, const char* layer_name, char* path);
// 1 with the section name of the first overlay (design) or user layer whose
// name equals the name, or, for an empty name, whose class equals the class.
int overlay_find_by_code(zdoc_tag* doc, zitemtree* node, bool design, int cls, const char* name, char* path);
// Makes overlay or user layer "ZNOL" + 1 at the line under the node with the
// class; 0 when it would be the 100th.
int overlay_section_create(bool layout, zdoc_tag* doc, zitemtree* node, int line, int cls, int* number,
                           char* name);
