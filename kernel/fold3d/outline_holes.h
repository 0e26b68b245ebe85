// The holes of a face outline whose loops were written into a section tree:
// the outer boundary stays in the tree, every other loop section that is not
// an outline ("F...") is taken out as a hole record.
#pragma once

struct zitemtree;
struct zloop;

// Among the loop sections of the tree (sections holding items, at any depth
// below group sections), the one of class 1000 with the largest extent
// (width plus height) is the outer boundary. Every other loop section whose
// name does not begin with "F" becomes a hole record appended to *holes (a
// copy of its items, kind clockwise) and is deleted from the tree.
void outline_holes_collect(zitemtree* tree, zloop** holes);
