// New design from the template: the design of a one-up imported with a
// foreign layout becomes a document of the layout's chain, restored from the
// template workspace "NEWDESDOC.KVD" of the search directories (so that it
// carries the site's standard sections, variables and rule types), or built
// as a minimal design when there is no template; the one-up's geometry goes
// into its section "S:U:U1".

#pragma once

#include <cstdint>

struct zdoc_tag;

constexpr const char* NEW_DESIGN_TEMPLATE = "NEWDESDOC.KVD";

// The chain document of that name holding the design built from the source
// document's section "S:D" (moved out of the source), with "SIDE" and
// "GRAIN" set; null when the template does not restore (the code stands).
zdoc_tag* design_new_in_chain(zdoc_tag* source, const char* name, int16_t side, int16_t grain);
// The minimal design: a blank root with the axis construction lines, the
// standard sections of a design, the "TYPES." group and "ZNOL" = 0.
void design_minimal_build(zdoc_tag* doc);
