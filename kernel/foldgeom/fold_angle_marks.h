// Preset fold angles from angle marks: lines of notch or recompensation rule
// types drawn over the fold lines of a flat design give the folds their
// preset angle or their bend radius ratio before the model is folded.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zitem;

// For each fold, for each item of its line: the mark nearest to the item's
// middle (chain_nearest_point over `marks`) is taken when it touches that
// middle (within 0.005). A recompensation rule (class 17) gives the fold its
// bend radius ratio; a notch rule its angle in degrees, negated unless the
// rule names no side or the mark's pointage is that side. A nonzero angle
// becomes the fold's preset (radians), the fold is reversed when it is
// negative and its line items get line type 8 (negative) or 2. Marks of
// other rule types, or of none, are passed over. Sets no message code.
void folds_angles_from_marks(zdoc_tag* doc, const zitem* marks, zfolddesign* design);
