// The folds of a face mesh: the list of folds touching the face, the band
// strips' feet, directions and fold numbers measured against the fold lines,
// and the bend strips of vertices lying inside a crease band.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zcontour;
struct zface;
struct zfacemesh;
struct zfold;
struct zfolddesign;
struct zpointtree;
struct zstrip;

// Makes the mesh's fold list when it has none: the design's folds whose
// first or second face is the face, in fold-chain order, with room for one
// more; returns their count. An existing list is kept and 1 returned.
int32_t facemesh_fold_list(const zfolddesign* design, const zface* face, zfacemesh* mesh);
// Sets the face mesh's plain-crease and board-edge profiles, its fold list
// and, for every band strip, the foot on its fold line, the direction across
// the crease, the fold numbers, the fold line's type and the second
// vertex's place across the band. A strip between two fold lines less than
// 0.02 apart in distance, or on a preset fold, takes its own first vertex
// as foot and runs from its second vertex to its first. Without folds the
// band strips are dropped. Returns the fold count.
int32_t facemesh_fold_edges(const zfolddesign* design, zface* face);
// True when the point lies on the face's side of the fold line: the way
// from its foot on the line to the point runs against the outline's
// outward normal at the fold's middle.
bool fold_point_inside(const zitem* outline, const zfold* fold, const zcoord_tag& p);
// Bend strips (into out, room for count vertices) of the vertices of bend
// contours (role 3) and of the seam vertices of the outline that no band
// strip claims and that lie inside a crease band of a fold of the face: the
// fold number, the foot, the normal, the line type and the profile
// coordinate 0 to 5 across the band. A vertex on the fold line itself gets
// coordinate 0. Claimed vertices get their strip number after the band
// strips in the mesh's per-vertex values. Returns the bend strip count.
int32_t facemesh_bend_records(const zfolddesign* design, zface* face, const zcontour* contours,
                              const zpointtree* tree, const zitem* outline, zstrip* out);
