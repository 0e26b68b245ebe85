// The fold set-up: a flat design turned into the folded designs of a 3D
// workspace. The board is read, the design's lines prepared, the design cut
// into the regions that fold separately, one folded design built per region
// and finished with its board, fold variables and place in the model.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/fold/gap_record.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zfolddesign;
struct zfoldregion;

// Status of the set-up besides the build statuses (fold_build.h) and the
// region statuses (fold_regions.h).
constexpr int32_t FOLD_SETUP_NO_REGION = 6;

// The board values a folded design copies from the flat design.
struct zboardvalues {
    float caliper;      // "CAL" x unit, at least 0.1
    float il_depth;     // "IL" x unit, at most the caliper; half of it when missing
    int16_t grain;      // "GRAIN", 2 when missing
    char flute[20];     // "FLU$"
    char board_name[60];// "BDD$"
};
void board_values_read(zdoc_tag* flat, zboardvalues* out);

// Turns the flat design into folded designs of the 3D workspace (whose fold
// model must exist and which must be the current document) and returns the
// first new one, or null with *status set: 6 no region, 10, 11 or 14 from
// the regions, 1, 13 or 14 from a build. The designs of the previous set-up
// are dropped first. Problem lines go to *problems; when second is given,
// those of line types 2 and 4 move to it and those of type 3 to *third, all
// mapped back into the flat design's coordinates. *incomplete is set when
// several designs were made and some got no design number from the labels.
// design_no selects the "FOLDA." family (0 or 1 the plain one). Writes no
// message code.
zfolddesign* fold_convert_to_3d(zdoc_tag* ws, zdoc_tag* flat, int design_no, bool collect, int32_t mode,
                                bool skip_face_sections, const zgaprec* gap, int32_t* status, zitem** problems,
                                zitem** second, zitem** third, int32_t* incomplete);

// Drops from the problem list every line with one end on a line of the
// type-14 list whose rule is a notch rule and its other end within that
// rule's width + 0.005 of it: the notch closes the gap. An emptied list
// clears the status.
void problems_on_kind14_drop(zdoc_tag* doc, const zitem* type14, int32_t* status, zitem** problems);

// The identity, mirrored in x (and true) when the document's "SIDE" is negative.
bool side_mirror_transform(zdoc_tag* doc, ztransform_tag* out);

// Copies of the fold and cut lines of the section (line types 1 to 6, 8, 9,
// 15, 108, 109, 206, 223, 224, 251 to 256 and 261), in sub-sections of
// classes 0 to 2, 19 and 100 up only.
zitem* fold_all_lines_of_face(zitemtree* section);

// Appends to *list copies of the lines and beziers of the given line type in
// the section and its sub-sections, in line order.
void section_lines_of_type_copy(zitemtree* section, int16_t type, zitem** list);

// Within each design, the hinges (hinge state 0) of order 0 get orders after
// the largest, in chain order; then an order already used by an earlier
// hinge is replaced by the next after the largest. Negative orders count as 0.
void fold_orders_make_unique(zdoc_tag* ws);
// Each design not moved by its base transform alone whose source is missing,
// or is itself derived, becomes its own source, its position its count.
void folddesigns_set_sources(zdoc_tag* ws);
// Turns every face frame of the designs from first on by 180 degrees about y
// and copies each design's base-face frame into its base transform.
void folddesigns_turn_over(zfolddesign* first);

// Reads the angle, order and the F and S values of every named fold of the
// design from the fold variables of vars: those of design number c = the
// design's position less first's plus 1 in the model's chain (the design's
// own number when first is the design itself). With an "ANIM." record and
// c's "NFOLDS", the design is hidden exactly when c's "INVIS" is above 0; a
// hidden design reads no fold. Returns the last look-up's result (1 found,
// 0 not), or c's fold count when no fold was looked up.
int folddesign_read_fold_vars(zdoc_tag* ws, zdoc_tag* vars, zfolddesign* first, zfolddesign* design);
