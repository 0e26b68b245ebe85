// Turning a document over to its other board side: every top-level entry
// (the main design and its overlays, or the one-ups of a layout) is mirrored
// in x; a layout's mirrored sheet is moved back to the origin and its rubber
// pieces run end for end.
#pragma once

struct zdoc_tag;

// Mirrors the top-level entries at lines 100 to 10100 whose class is
// neither 11 nor 13 (x' = -x); in a layout (kind 3) shifts them so that the
// sheet's lower-left corner stays at the origin and reverses the chains of
// the rubber pieces. Sets no message code.
void document_side_mirror(zdoc_tag* doc);
