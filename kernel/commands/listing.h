// LISt: the items of a section, of the sections below it and of the designs
// it places, as a text table on the console (or in a redirected file), one
// row per item, a heading per section and a column header per item kind.

#pragma once

// LISt (no arguments): reads FILe, COOrd, OUTput, APPend, FORmat, SECtion and
// the filter, level, transform and section options. Leaves the option codes,
// the scan's codes or the close of the redirection in the message code; an
// interrupted listing ("ZZSTOP") ends without a code.
void list_cmd();

// The direction character of the vector (x1, y1) -> (x2, y2): "^" or "V"
// when it runs mostly up or down, ">" or "<" mostly right or left, else "/"
// or "\" by the sign of dx * dy.
char list_direction_char(float x1, float y1, float x2, float y2);
