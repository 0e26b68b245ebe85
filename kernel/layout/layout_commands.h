// Layout commands: LCOPY, LDELETE, LINCLUDE, LMOVE and LREPLACE edit the
// one-ups of the current layout's ":L1"; the one-ups are picked by the
// positional line ranges. After a change the run-fixed flag of the current
// quantity layout is cleared so that planning chooses the run again.

#pragma once

#include "KVDLib/kvdlib_geom.h"

struct zdoc_tag;
struct zplacement;

// Command handlers (the dispatcher's document shape). A missing ":L1" leaves
// the look-up's code; "UILSPA" when LCOPY would pass 300 one-ups.
void layout_cmd_copy(zdoc_tag* doc);
void layout_cmd_delete(zdoc_tag* doc);
void layout_cmd_include(zdoc_tag* doc);
void layout_cmd_move(zdoc_tag* doc);
void layout_replace_design(zdoc_tag* doc);
// VDIST: the vertical distance from the view's current section up to the
// SECtion named (a relative path not found is tried from the parent), in
// document units, into the VARiable or onto the console; "USNNOT" when
// either section is missing.
void layout_cmd_vdist(zdoc_tag* doc);
// The transform, in design coordinates, that puts the new design's reference
// point (0..8: rows top, middle, bottom; columns left, centre, right) where
// the old design's was; with flip the new design is mirrored in x.
void oneup_align_transform(const zplacement* old, zdoc_tag* design, int point, bool flip, ztransform_tag* out);
