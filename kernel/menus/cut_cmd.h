// Line trimming at a cutting line (CUT) and the renewal of automatic bridges
// (REBRIdge): both walk a section and change its lines in place.

#pragma once

struct zdoc_tag;
struct zgeomline_tag;
struct zitem;

// CUT line: every line or arc of the cutting line's section (and its
// sections one level down, as the item filter says) that the cutting line
// crosses keeps the part on the right of the cutting line seen along its
// direction, or between two crossings the piece between them. Bridges are
// laid out again for the new length. Codes of the option access only.
void cut_cmd();

// Trims one line or arc (kind TLINE) at the cutting line; `side` is true for
// a straight cutting line or an arc of negative sweep. Returns true when the
// item changed.
bool cut_line_at(const zgeomline_tag* cutter, bool side, zitem* item);

// REBRIdge: the lines of the section the command works on (filtered by the
// item options, all levels) get the automatic bridges of the document's
// bridge table again; each change is noted for undo.
void rebridge_cmd(zdoc_tag* doc);
