// Seams between the face meshes of a folded design: each face is meshed in
// its own frame, so at every hinge the second face is moved onto the first
// where their crease bands meet, the bands of curved faces are welded
// halfway, and corners where several faces meet are welded after a build.
#pragma once

#include <cstdint>

#include "kernel/fold3d/crease_profile.h"
#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zface;
struct zfold;
struct zfolddesign;
struct zstrip;

// Closes the seam of the fold between its two faces' meshes: face 2's
// translation moves so that both meshes' anchors on the fold meet (not for
// a fold of a glue mechanism), and on curved faces the crease-band vertices
// of both meet halfway. Nothing unless both faces have vertex arrays and
// band strips, and both anchors lie within 0.1 (0.4 for a fold with an edge
// kind) of each other in the flat.
void fold_seam_close(zdoc_tag* doc, zfolddesign* design, zfold* fold);
// The point where the mesh's fold k meets the face, in design space and
// flat: interpolated between the band strips nearest the fold's middle on
// either side (worked out once and kept in the mesh). False for k < 0, a
// face without mesh or vertex arrays, or a fold without band strip.
bool face_fold_anchor(zfolddesign* design, int32_t k, zface* face, zcoord3* out3, zcoord_tag* outflat);
// Moves the five vertices of a band strip by the design-space displacements
// d1 (front layer) and d2 (back layer, with thickness), each turned into the
// face's frame: by 1, 0.8, 0.6, 0.4 and 0.2 of it from the fold line
// inwards, or with the profile flag by the band's station weights.
void strip_vertices_displace(bool thick, zface* face, const zcoord3* d1, const zcoord3* d2, const zstrip* strip,
                             bool by_profile, const zcreaseprofile* offsets);
// Frees the design's weld groups and collects them anew: a corner group for
// every flat point where a band strip runs between two hinges, with every
// band strip of every face starting there, and a group for each pair of
// vertices that meet along a fold of rule type 101. Sets weld_mode to 2 and
// returns 2; returns 0 (weld_mode 0) for a design without folds.
int folddesign_weld_collect(zfolddesign* design);
// Moves the grouped vertices: corner strips to the mean of their first
// vertices, the narrower face's vertex of a type-101 pair onto the wider
// face's. A vertex farther than 2.5 max(caliper, 0.2) from its target stays.
// Returns the number of groups applied (0 unless the design has groups and
// bend meshes on).
int folddesign_weld_apply(zdoc_tag* doc, zfolddesign* design);
