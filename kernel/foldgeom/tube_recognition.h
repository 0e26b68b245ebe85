// Tube recognition of folded designs: the working marks its walks leave on
// faces and folds.
#pragma once

struct zfolddesign;

// Clears the visited mark of every face and the changed mark of the curved
// record of every fold of the work chain that has one.
void fold_marks_reset(zfolddesign* design);
