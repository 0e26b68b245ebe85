// Keeps texts readable after a transform turned them: a text turned past
// upright gets the opposite justification, and a text turned by a half
// turn, or a centred text that is about as wide as high, loses its angle.
#pragma once

struct ztextplace;

void text_fixup(ztextplace* place, int* just);
