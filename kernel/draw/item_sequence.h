// Item sequence commands: where new items go (ITEm, LASt), renumbering and
// reversing a range of lines (REOrder, REVerse) and one connected chain built
// from referenced lines (SEQUENCE). All work on the current document and view.

#pragma once

// ITEm: the current line (and increment) from the positional line numbers;
// with INItial the document's initial line and the view's default increment
// instead. "UILEXT" for a line that is taken; without a number as LASt.
void item_cmd();
// LASt: the current line after the section's last line, at the next multiple
// of the default increment; "WILNUM" (line mode off) when none is left.
void last_cmd();
// REOrder: renumbers lines first..last (optional section path) from the new
// first line of ITEm, or with LAYOUT the sub-sections of the section.
void reorder_cmd();
// REVerse: turns lines first..last round, mirrored numbers, each line and
// bezier end for end.
void reverse_cmd();
// SEQUENCE: the chain of the referenced lines from FROm, inserted as a
// labelled section "SEQ"; the referenced lines leave the design.
void sequence_cmd();

// Renames the sub-sections of the section N1, N2, ... and gives them the
// lines 100, 200, ... in line order; items are not touched. Without keep_line
// the view's current line goes after the last of them. "UIRNUM" (nothing
// changed) when they do not fit in 1..30000.
struct zitemtree;
void sections_renumber_layout(zitemtree* section, bool keep_line);
