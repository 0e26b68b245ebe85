// Glue joints between designs: the partner of a glue area found by name and
// shape, the two sides attached to each other, the side that moves and the
// glue fold it gets on the partner's design, the fold groups the joint closes
// and the joint folded shut by the fold-all planner, repeated on the copies of
// a design and released again; and the bounds of 3D solids.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zface;
struct zfolddesign;
struct zfoldgroup;
struct zgluearea;
struct zfold;
struct zlinknode;
struct zsolid;

// What closing and releasing a joint asks of the fold geometry (kernel/foldgeom
// fills it in foldgeom_build_hooks_install); a hook left unset is skipped,
// except that the link chain is then freed here.
struct zgluejointhooks {
    // The listed designs rebuilt (through their sources), copies placed anew.
    void (*designs_rebuild)(zdoc_tag* doc, zfolddesign** designs, int count, zfolddesign* chain, bool copies);
    // The fold model's chain of link nodes let go, with the face meshes of
    // the designs it moved.
    void (*links_release)(zdoc_tag* doc, zlinknode** list);
    // The mesh buffer record of a design let go.
    void (*mesh_release)(zdoc_tag* doc, zfolddesign* design, bool release_profile);
};
extern zgluejointhooks glue_joint_hooks;

// Statuses of glue_joint_fold (and of glue_area_attach with a partner).
constexpr int32_t GLUE_JOINT_DONE = 1;
constexpr int32_t GLUE_JOINT_OPEN = 4;       // one design, nothing to close it: released
constexpr int32_t GLUE_JOINT_FAILED = 5;     // the planner could not close it: released, angles restored
// Fold groups a glue area records.
constexpr int glue_area_max_groups = 6;

// The partner of a glue area: a glue area of the other side (kind 3 against
// any other kind) with the same name (case ignored), not attached, whose
// contour the area's contour maps onto (mirrored unless exactly one of the two
// is a flap side); the transform goes to *xf. The area's own design is
// searched first and a partner there ends the search; then every other design
// of the fold model with the same hidden state. Of several, the one whose
// reference point lies nearest in 3D. Null when none.
zgluearea* glue_partner_find(zdoc_tag* doc, zgluearea* area, ztransform_tag* xf);

// Attaches the glue area. Without a partner the area is attached to the
// nearest plain panel (glue_area_attach_nearest): its status, or 3 when it
// found none. With one, both sides are linked (partner, partner design,
// attached and state 1, the transform and its inverse) and the moving side is
// chosen (glue_side_choose); mode 2 stops there and returns 1, any other mode
// returns glue_joint_fold(close, mode).
int32_t glue_area_attach(zdoc_tag* doc, zgluearea* area, int32_t close, int32_t mode);
// Attaches every pending, unattached glue area of the chain of designs from
// first: to its partner (the joint closed in mode 0), else to the nearest
// panel. Each handled area's pending is cleared. Returns 0.
int32_t glue_areas_attach_pending(zdoc_tag* doc, zfolddesign* first);
// Decides which side of an attached joint moves: the side whose hinge fold
// lies nearer to its contour when both have one, the hinged side when only one
// has (its glue fold made, the other's cleared), else the side on the smaller
// face. The derived data of both sides' sources is cleared first and, unless
// mode is 2, rebuilt afterwards.
void glue_side_choose(zdoc_tag* doc, zgluearea* area, int32_t mode);
// Closes an attached joint from its moving side: the fold groups of the loops
// the joint closes are made and recorded in the area; with close, the fold two
// places after the hinge in the last group of kind 2 or 7 is folded to its
// angle (a right angle in mode 1 for a kind-2 group) by the fold-all planner,
// the plan applied to the folds of no pair group and the joint repeated on the
// copies. Returns GLUE_JOINT_DONE, GLUE_JOINT_OPEN (a joint within one design
// with no fold to close it) or GLUE_JOINT_FAILED (the planner failed, or the
// joint would need more than six groups): both release the joint, and a
// failure gives the group's folds their angles from before.
int32_t glue_joint_fold(zdoc_tag* doc, zgluearea* area, int32_t close, int32_t mode);
// Repeats the joint closed by group on every other design built from the same
// source as design, when every fold of the group is a fold or glue fold of
// design: each copy's glue area of the same name nearest to the area is
// attached without closing, its group over the matching faces takes the
// counterparts of the group's folds with their angles. A copy without such a
// glue area or group is left as it is. Returns 0.
int32_t glue_joint_copies(zdoc_tag* doc, zfolddesign* design, zgluearea* area, zfoldgroup* group);
// Undoes an attached joint: both sides detached, the joint's glue folds and
// fold groups removed from the designs of both sides, and the same for the
// matching glue area of every copy; the sources are rebuilt and, when the joint
// had groups, every mesh of the model. fold names the fold that was to close it
// (may be null).
void glue_joint_release(zdoc_tag* doc, zgluearea* area, zfold* fold);
// Removes from the designs the glue folds derived from the hinge of the area or
// of its partner, and unlinks and frees the groups either side records; both
// group counts and those of other glue areas that listed a freed group become 0.
void glue_joint_release_folds(zfolddesign** designs, int count, zgluearea* area);
// Walks the folds (a chain through next, taken from the designs' fold chains)
// out from the faces marked visited: a fold whose two faces (a glued flap's
// face read as its partner's) are both visited closes a loop and gets its fold
// groups; else its faces are marked and their folds join the walk. A fold
// without two distinct faces ends the walk. The groups made are sorted into
// out (room for max) and their number returned (also beyond max); both designs'
// fold chains are put back into work order.
int glue_joint_groups(zdoc_tag* doc, zfolddesign* design, zfolddesign* other, zfold* folds, zfoldgroup** out,
                      int max);
// Moves the folds of the chain that touch the face (not those without a bend
// mesh) to the end of to: a fold of the face; the second fold of a kind-4 pair
// whose first has the face (to to_other when given); a fold on the partner's
// face of an attached glue area on the face. Returns how many moved.
int folds_move_by_face(zfolddesign* design, zface* face, zfold** folds, zfold** to, zfold** to_other);
// Gives the group's folds the saved angles (angles[i] for fold i): a fold of a
// pair or triple group sets that group's angles from it, any other fold takes it.
void group_angles_restore(zdoc_tag* doc, const float* angles, zfoldgroup* group);
// Orders the groups so that those sharing a fold follow one another, the first
// of each run keeping its place; none is lost.
void foldgroups_sort(zfoldgroup** groups, int n);
// The face of the chain whose outline centre is nearest to the face's, within
// 2; null when none.
zface* face_counterpart(const zface* face, zface* faces);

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
