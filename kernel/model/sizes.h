// Size settings: the commands ASIZE, DSIZE and TSIZE set the size variables of
// the current document, and DSIZE and TSIZE also the document's size fields
// that the annotation code reads (the DSIZE length, the extension gap and
// length, the stroke width, the text size).

#pragma once

struct zdoc_tag;

// The handlers of ASIZE, DSIZE and TSIZE: value 1 of the command is stored
// (without a unit conversion) in the variable of that name, which is defined
// when missing; its old value is kept in the open undo step first. DSIZE then
// sets the DSIZE length and relative value and, from the options EXTGAP,
// EXTLEN and SWIDth, the extension and stroke fields. Codes of the variable
// store pass through.
void cmd_asize(zdoc_tag* doc);
void cmd_dsize(zdoc_tag* doc);
void cmd_tsize(zdoc_tag* doc);

// The design scale for a DSIZE length in millimetres: length / unit factor /
// the design's larger size x 1000. Returns 1 with the scale; 0 (scale 0)
// without a document, for an empty design or a result that is not positive.
int design_scale_for_size(zdoc_tag* doc, float length, float* scale);

// Recompute the DSIZE length and relative value from "DSIZE", and the text
// size from "TSIZE", when the variable is defined (after an undo).
void dsize_refresh(zdoc_tag* doc);
void tsize_refresh(zdoc_tag* doc);
