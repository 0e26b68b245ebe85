// Point texts of the drag tool: the item reference of the blend REBLEND would
// replace or make between two lines, and the intersection references that
// bound the part of an item under the cursor. Both only read the document.

#pragma once

#include "kernel/core/geom_types.h"

// The reference text "(path,line)" of the existing blend between the two
// lines, or of the line BLEnd would give a new one, written into out (cap
// bytes, terminated). Returns its length; 0 when a reference cannot be
// resolved or the text does not fit; 30001 when no line number is free.
// keep is the first KEEp value of BLEnd: 2 joins the first line at its
// start, any other value at its end.
int blend_ref_text(const char* first, const char* second, int keep, char* out, int cap);

// Projects the cursor on the item of the reference text and finds the
// nearest crossings before and after it with the lines, construction lines
// and beziers of the current section: texts "INTER(item,(path,line),index)"
// into after and before (cap bytes each, cleared first). Returns 1 a crossing
// before only, 2 after only, 3 both, 4 none, 5 both on a full circle; 0 when
// the reference cannot be resolved, the item is no line or bezier, or a text
// does not fit.
int trim_point_texts(const char* item_text, const zcoord_tag* cursor, char* after, char* before, int cap);
