// Layout variables: the planning and costing parameters a layout keeps as
// named variables ("LAYP.", "LAY.SHT1.", "LAYMQ.", "CCEN.", "LAY.NEST.",
// "LAY.FIL%d."), loaded into the layout record and written back, with the
// renaming of a design in the assignment lists and the mirroring of the
// tool positions when a layout is flipped.

#pragma once

struct zdoc_tag;
struct zlayout;
struct zratetext;

// Clears the message code and reads the sheet and die parameters; 1 when the
// die and board costs are all present (the derived sheet fields are then
// worked out), else 0. Without "LAYP.SHT.MAXW" and "LAYP.SHT.MAXH" the run
// becomes 0 and nothing else is read.
int layout_sheet_params_load(zdoc_tag* doc);
// The margins across and along, the sheet and usable sizes and the sheet
// area from the alignment, the limits and the over-runs.
void layout_sheet_derive(zlayout* layout);
// Marks a rate text run-dependent when its upper-cased text holds "#RUN",
// "#NUP", "#MKRT", "#SHTSIZE" or "RULELEN".
void ratetext_scan(const char* text, zratetext* rate);

struct zcostcentre;

// Loads everything into the layout record (costing flags 1): tables, bleeds,
// assignment, quantities and inks, cost centres (or their templates), the
// costs for "LAY.RUN" and the quantity layouts. 1 when centres are in place
// and costs were worked out, else 0. An assignment that no longer matches
// the embedded designs is written back, with or without centres. The command
// being run is unaffected.
int layout_vars_load(zdoc_tag* doc);
void layout_bleed_flags_load(zdoc_tag* doc);
void layout_quantities_load(zdoc_tag* doc);
// Matches the design entries and order lines to the design and item slots
// (-1 unmatched); 1 on a mismatch.
int layout_assign_match(zdoc_tag* doc, int* designs, int* items);
void layout_assign_load(zdoc_tag* doc, const int* designs, const int* items);
void costcentre_value_load(zdoc_tag* doc, int index, zcostcentre* centre);
// Rate texts "MKRT$" .. "COSTS$" (and for a per-design record "MKRTA$",
// "MKRCA$", "MKRSA$") and "USED" of a record such as "CCEN.C1.".
void costcentre_rates_load(zdoc_tag* doc, const char* record, zcostcentre* centre, bool further);
void ratetext_load(zdoc_tag* doc, const char* record, const char* name, zratetext* rate);
// 1 when quantity layouts were built from "LAYMQ.".
int layout_quantity_layouts_load(zdoc_tag* doc);
void layout_vars_write(zdoc_tag* doc);
void layout_quantity_layouts_write(zdoc_tag* doc);
void layout_nests_write(zdoc_tag* doc);
void costcentre_rates_write(zdoc_tag* doc, const char* prefix, const zcostcentre* centre, bool further);
void ratetext_write(zdoc_tag* doc, const char* prefix, const char* name, const zratetext* rate);
// "LAY.FIL%d." of embedded file f: names, time stamps and versions.
void layout_file_vars_write(zdoc_tag* doc, int f, const char* name, const char* source);
// Renames a design file in the assignment lists of the current document.
void layout_design_rename(const char* old_name, const char* new_name);
// Mirrors the tool positions of a flipped layout; with keep_undo every
// family is saved for undo first.
void layout_flip_vars(zdoc_tag* doc, bool keep_undo);
