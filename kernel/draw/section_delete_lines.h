// Deleting a line range of a section for the move commands: each deleted
// line is noted for undo first and the redraw box widened. A view whose
// section lies below it is found again by its path (the root when the
// deletion took it away), its next line after that section's last line; a
// view on the section itself or elsewhere is left where it is, its next
// line as it was.
#pragma once

struct zitemref;

void section_delete_lines(const zitemref* ref, int first, int last);
