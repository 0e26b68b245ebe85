// Highlight display of the current document: the host shows the selected
// items highlighted while the document's highlight flag is set.

#pragma once

// Resets the highlight display of the current document: the highlight flag
// is cleared (with flag, the selected-items list is freed as well).
void highlight_reset(int flag);
