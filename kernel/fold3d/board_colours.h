// The colours of the two surfaces of a folded design: read from the flat
// design's "BRD." colour variables, or defaulted from its flute, with the
// CMYK percentages of the print model that go with them.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfolddesign;

// Both surface colours and the transparency of the design from "BRD.OCOL"
// and its family when "BRD.OCOL" exists (colours of 2^24 and more become
// white); else from "FLU$": corrugated 0xA9E6FE on both sides, solid
// 0xC8C8C8 outside and 0xB3BFC6 inside. Sets no message code.
void board_read_colours(zdoc_tag* doc, zfolddesign* design);

// The colours a design starts with: grey outside, a brown-tinted inside for
// corrugated board (a flute text not beginning with a blank), a grey-tinted
// one for solid board.
void board_default_colours(const char* flute, zfolddesign* design);
