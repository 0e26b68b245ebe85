// Fitting a text into a panel: a text whose line, through the centre of its
// box along its angle, does not fit inside the panel's outline is shrunk to
// the part of that line that does (not below 0.4 of its size unless asked)
// and centred on it.
#pragma once

struct zitem;

// The panel items form a closed outline; the text item is changed in place.
// With the try-axes flag the horizontal and vertical lines are tried too.
void text_fit_in_area(bool try_axes, bool no_minimum, const zitem* panel, zitem* text);
