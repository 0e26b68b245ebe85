// Deleting a line range of a section for the move commands: each deleted
// line is noted for undo first, the redraw box widened, and the view's next
// line set after the section's last line.
#pragma once

struct zitemref;

void section_range_delete(const zitemref* ref, int first, int last);
