// Keeps texts readable after a transform turned them: a text turned past
// upright gets the opposite justification, and a text turned by a half
// turn, or a centred text that is about as wide as high, loses its angle.
#pragma once

struct ztextplace;

// Gives the new justification code when the turn changed it, else 0.
int text_justify_on_rotate(ztextplace* place, int* just);
