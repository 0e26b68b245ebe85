// Glue areas of the two-arm glue mechanisms of folded designs: each
// mechanism gets a flap area and the partner area it is glued to for each of
// its two glue folds, named "Glue1" and "Glue2", and its arms the glue
// measures of the areas they carry.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zmechanism;

// Builds the glue areas of one two-arm mechanism (kinds 1 to 3; a tube is
// left alone). Areas already on the flap faces are kept, so a second run
// makes no second pair.
void glue_areas_build(zdoc_tag* doc, zfolddesign* design, zmechanism* mechanism);
// glue_areas_build for every mechanism of every folded design of the
// document's fold model, in chain order.
void glue_areas_build_all(zdoc_tag* doc);
// Clears the solve state of every mechanism of the design (driving fold,
// dimple face, solved mark) and resets the dimple jitter.
void mechanisms_reset_state(zfolddesign* design);
