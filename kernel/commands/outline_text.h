// Outline text: picked texts become the outlines of their characters, one
// sub-section per character, or, with MIDPT, single-stroke etch paths in the
// etch code of the tool section that holds them.
#pragma once

// OUTLNTEXT refs ITEMREF [MIDPT]: "UIDMIS" without positional references or
// ITEMREF. Makes "OT" (class 1000) at the ITEMREF position holding "CH1",
// "CH2", ... (line type 14), or with MIDPT "ETCH1", ... (the tool paths at
// 0.08 x the text size in the etch code); items of line type 99 are left out.
// Nothing is made when the references hold no lines; "UILSPA" when the
// characters do not fit between lines 1.00 and 299.00.
void outlntext_cmd();
