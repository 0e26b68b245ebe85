// Section commands that move the current view through the section tree:
// NEW makes a section beside the current one, SECtion one inside it (or a
// labelled one at ITEMREF), OLD enters an existing section.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zview_tag;

// Makes a section entry named name10 (10 characters, blank-padded) at the
// view's next line in the view's section and enters it: adding on, next line
// the document's first line, the default step. "USNDEF" when the name is
// used there. Unless keep_cp, the current point follows the new position.
void section_create_enter(zdoc_tag* doc, zview_tag* view, const char* name10, int cls, int stroke,
                          float width, bool keep_cp);
// True when NEW or SECtion should enter the overlay section of that name
// instead of making one: the overlay switch is on, the view is at the root,
// the name "O<number>" is used there by a section without entries.
bool section_overlay_reenter(zdoc_tag* doc, zview_tag* view, const char* name10);

// NEW name [CLAss] [STROKE] [SWIDth] [CP].
void new_cmd();
// SECtion name [CLAss] [STROKE] [SWIDth] [ITEMREF] [CP]; "UWSLEV" 50 levels down.
void section_cmd();
// OLD path [CP]: the view enters the section; adding only outside placed designs.
void old_cmd();
// MATCHSEC VARiable V: for the i-th sub-section of the view's section,
// V.Si.SEC$, V.Si.INUM and V.Si.HOLE$ (the first closed outline of the
// source section that covers part of its lines, else empty). "UIDMIS"
// without VARiable, "UIVTYP" when V is no record, "UIVUND" when undefined.
void matchsec_cmd();
