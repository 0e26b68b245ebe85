// Glue joints between designs: the partner of a glue area found by name and
// shape, the two sides attached to each other, the side that moves and the
// glue fold it gets on the partner's design; and the bounds of 3D solids.
// Closing a joint with the fold-all planner (attach modes other than 2) is
// not here yet: those modes are refused unchanged.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zface;
struct zfolddesign;
struct zgluearea;
struct zfold;
struct zsolid;

// The partner of a glue area: a glue area of the other side (kind 3 against
// any other kind) with the same name (case ignored), not attached, whose
// contour the area's contour maps onto (mirrored unless exactly one of the two
// is a flap side); the transform goes to *xf. The area's own design is
// searched first and a partner there ends the search; then every other design
// of the fold model with the same hidden state. Of several, the one whose
// reference point lies nearest in 3D. Null when none.
zgluearea* glue_partner_find(zdoc_tag* doc, zgluearea* area, ztransform_tag* xf);

// Attaches the glue area. Only mode 2 (attach and choose the moving side,
// without closing the joint) is carried out; other modes return 0 and change
// nothing. Without a partner the area is attached to the nearest plain panel
// (glue_area_attach_nearest): its status, or 3 when it found none. With one,
// both sides are linked (partner, partner design, attached, the transform and
// its inverse), the moving side is chosen (its glue fold made on the partner's
// design when it alone has a hinge fold) and 1 is returned.
int32_t glue_area_attach(zdoc_tag* doc, zgluearea* area, int32_t close, int32_t mode);

// The glue fold of an attached area on its partner's design: an existing glue
// fold derived from the area's hinge fold (marked derived again), else null
// when a fold of the partner's face runs along the mapped hinge (within 2
// calipers + 5, directions within 0.99) or the mapped mid point lies inside the
// partner's face that far from its outline; otherwise a new fold appended to the
// partner design's glue folds, its line the hinge line mapped into the partner.
zfold* glue_fold_make(zgluearea* area);

// The bounds of the solid: from its point array when it has one, else from
// the vertices of its meshes, each mesh getting its own centre and radius. The
// centre is the middle of the box and the radius half its diagonal; an empty
// box is taken as it stands (1e11 to -1e11).
void solid_bounds(zsolid* solid);

// Enters the design into the model's list of linked designs (at most four)
// with the face in its main_face, unless it is listed already or the list is
// full. With refresh the outlines of the face's folds are rebuilt along their
// lines and 1 returned when the face has an outline afterwards (0 when not
// entered); else the design's 1-based place in the list, 0 when not entered.
int32_t linked_design_add(zdoc_tag* doc, zfolddesign* design, zface* face, bool refresh);
// Every face whose outline is missing or encloses less than 0.005 of its
// length links its design this way, with refresh; returns their number.
int32_t linked_designs_add_flat_faces(zdoc_tag* doc, zfolddesign* design);
