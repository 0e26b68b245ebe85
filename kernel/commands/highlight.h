// Highlight display of the current document: the host shows the selected
// items highlighted while the document's highlight flag is set.

#pragma once

// Resets the highlight display of the current document: the highlight flag
// is cleared (with flag, the selected-items list is freed as well).
void highlight_reset(int flag);

struct zcoord_tag;

// SELection COOrd with a point: picks the item nearest the point (within the
// pick aperture) among the items of the current view, and makes it the
// document's selected item and the selection list's only entry. A point near
// no item selects nothing. "UIPNOC" when the document is not drawn in a view.
void select_at_point(const zcoord_tag& point);
