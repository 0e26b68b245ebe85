// The sections of a folded design in its 3D workspace: under "UNFOLDED" a
// section "D<n>" per design and below it "FACE<k>" per face with the face's
// outline, inner lines, print and back-print graphics and background outline.
// Also the side a fold turns to, from the line type it lies along.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zloop;
struct zfolddesign;
struct zface;
struct zfold;

// Places the sections of a design just built from the region section: the
// first design turns the region into "UNFOLDED" (emptied), a later one first
// trims the stale design sections; then face_sections_build.
void design_sections_place(zdoc_tag* doc, zfolddesign* design, zitemtree* region);
// Deletes the entries of "UNFOLDED" after the k-th design (step 1 when its
// first entry is at line 1, else 10).
void unfolded_sections_trim(zdoc_tag* doc, int k);
// Builds "D<n>" at base + 1 (under an "UNFOLDED" starting at line 1) or base
// + 10, and its face sections, moving each face's outline and inner trees in;
// then refreshes the section pointers of every design.
void face_sections_build(zdoc_tag* doc, zfolddesign* design, int n, int base);
// Adds the background outline "BG" (class 999, stroke 10, line type 14) of the
// face's outline to its print section, making that section when missing.
void face_background_section(zface* face);
// Inserts the face's print and back-print sections under its face section
// as "PRINT" (300) and "BACKPRINT" (400) when not there yet.
void face_print_sections_insert(zface* face);
// Clears the subtype and the flag after it of every fold line item.
void fold_items_subtype_clear(zfolddesign* design);
// fold_set_reversed_by_type for every fold of the work chain.
void folds_set_reversed(zfolddesign* design);
// The line type of the first face's outline item along the fold; 2 without
// a first face or outline.
int16_t fold_line_type(const zfold* fold);
// Sets the fold's reversed flag from the line type it lies along, the board
// and the sign of its preset.
void fold_set_reversed_by_type(const zfolddesign* design, zfold* fold, int16_t type);
// Inserts the node as "F<m - 99>" at m (m one past the last line of the
// face's print, or back-print for colour slot 2, section; 100 in a new one)
// with the class and stroke; nothing past line 28999. A new print section
// goes under the face section when the face has one.
void face_print_subsection_add(zitemtree* node, int16_t sclass, int16_t stroke, int colour_slot, zface* face);
// True for "BG" followed by nothing or by a whole number above 0 (blanks and
// unprintable characters between place 3 and 10 ignored).
bool bg_name_test(const char* name);
// Loops of a copy of the items: with closed_only only the closed,
// counter-clockwise ones; otherwise oriented, nested and joined into groups.
zloop* loops_from_items(const zitem* items, bool closed_only);
// Copies of the chains of the closed loops of the items, concatenated.
zitem* loops_closed_items(const zitem* items);
