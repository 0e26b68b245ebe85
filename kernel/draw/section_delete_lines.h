// Deleting a line range of a section for the move commands: each deleted
// line is noted for undo first and the redraw box widened. A view on the
// section gets its next line after the section's last line; a view whose
// section lies below it is found again by its path (the root when the
// deletion took it away), its next line after that section's last line; a
// view elsewhere is left where it is.
#pragma once

struct zitemref;

void section_delete_lines(const zitemref* ref, int first, int last);
