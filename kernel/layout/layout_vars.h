// Layout variables: the planning and costing parameters a layout keeps as
// named variables ("LAYP.", "LAY.SHT1.", "LAYMQ.", "CCEN.", "LAY.NEST.",
// "LAY.FIL%d."), loaded into the layout record and written back, with the
// renaming of a design in the assignment lists and the mirroring of the
// tool positions when a layout is flipped.

#pragma once

struct zdoc_tag;
struct zlayout;

// Clears the message code and reads the sheet and die parameters; 1 when the
// die and board costs are all present (the derived sheet fields are then
// worked out), else 0. Without "LAYP.SHT.MAXW" and "LAYP.SHT.MAXH" the run
// becomes 0 and nothing else is read.
int layout_sheet_params_load(zdoc_tag* doc);
// The margins across and along, the sheet and usable sizes and the sheet
// area from the alignment, the limits and the over-runs.
void layout_sheet_derive(zlayout* layout);
struct zratetext;
// Marks a rate text run-dependent when its upper-cased text holds "#RUN",
// "#NUP", "#MKRT", "#SHTSIZE" or "RULELEN".
void ratetext_scan(const char* text, zratetext* rate);
