// Section commands that move the current view through the section tree:
// NEW makes a section beside the current one, SECtion one inside it (or a
// labelled one at ITEMREF), OLD enters an existing section.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zview_tag;

// One sub-section with copies of its lines, arcs and beziers (the caller's).
struct zsubsection {
    zitemtree* node;
    zitem* chain;
    zsize_tag box;
};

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

// The direct sub-sections of a section, each with copies of its curves and
// their extent, appended to *out in line order.
void section_subsections_items(zitemtree* section, std::vector<zsubsection>* out);
// The first record of the list whose outline holds part of sub's lines (a
// copy of them clipped to its inside keeps something), or null.
const zsubsection* section_match_outline(const zsubsection& sub, const std::vector<zsubsection>& list);
// The section below the root that holds the node: the node itself when its
// parent is the root (or when it is the root).
zitemtree* section_top_level(zitemtree* node);
