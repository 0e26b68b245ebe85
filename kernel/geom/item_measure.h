// Measures of curve items: the length of a line, arc or bezier item and of a list.
#pragma once

struct zitem;
struct zbezier;

// Stored segment length for a line/arc; the bezier length rule for a bezier
// (chords corrected by the local curvature); 0 for other kinds.
float item_length(const zitem* item);
float itemlist_length(const zitem* list);
float bezier_length(const zbezier* bezier);
