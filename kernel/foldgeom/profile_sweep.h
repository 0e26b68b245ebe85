// The profile swept along a design's edges: where a design carries a
// profile outline (a closed 2D section: x along the face normal, y outwards
// across the edge), the faces' type-261 wall runs get a tube of that
// section, one ring of it at every edge point, closed by a cap at both ends
// of a run. The triangles are shared by the copies of the source design;
// the vertices belong to each fold pose's side-wall record.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfolddesign;
struct zhingemesh;
struct zsidewall;

// Builds the profile triangles of the source design into the shared mesh
// (replacing earlier ones) and returns the profile vertex count; 0, and no
// profile mesh, without a profile outline, without faces or without
// type-261 wall runs.
int32_t profile_mesh_build(zfolddesign* source, zhingemesh* mesh);
// Fills the record's profile vertices (once allocated, owned by the record)
// from the pose of the design it serves, in its base face's frame; nothing
// when the shared mesh has no profile.
void profile_sweep_build(zdoc_tag* doc, zfolddesign* source, zsidewall* wall);
