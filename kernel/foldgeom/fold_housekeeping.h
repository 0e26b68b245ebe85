// Housekeeping of the fold model's records: the saved fold configurations
// released or found by their reserved name, the buffers of side-wall and
// hinge mesh records released with the walls detached from their designs,
// the bend state of tear folds reset and degenerate bend normals repaired.
#pragma once

struct zdoc_tag;
struct zfoldconfig;
struct zsidewall;
struct zhingemesh;
struct zfolddesign;
struct zfold;
struct zcoord3;

// Releases every configuration of the document's fold model with its start
// and end poses, then the model's own poses; the count becomes 0.
void fold_configs_release(zdoc_tag* doc);
// The last configuration whose name is the reserved one (reserved set) or
// another (reserved clear); null when none or without a fold model.
zfoldconfig* fold_config_find(zdoc_tag* doc, bool reserved);
// With release set: frees the wall's six buffers and its entries with their
// buffers, clears their counts, and when it held buffers detaches it from
// every design of the model (side_walls cleared, unlinked from
// side_walls_shared). Without release nothing happens.
void sidewall_buffers_release(zdoc_tag* doc, zsidewall* wall, bool release);
// Frees the entry array (each entry's buffers only with release set) and,
// with release set, the six buffers.
void hinge_buffers_release(zhingemesh* mesh, bool release);
// Folds of the design's chain bridged over a tear (fold kinds 3 and 4) lose
// their bend mesh choice: no_bend_mesh and bend_kind become 0.
void tear_folds_reset(zfolddesign* design);
// When a side normal or plane direction of the fold's first bend entry is
// shorter than 0.95 (squared length below 0.9), rebuilds the short side
// normals from the axis and the run s from the first entry's point to the
// last: both short, axis x s and its negation; one short, the normal
// perpendicular to s in the plane of s and the other normal. Each short
// normal is replaced in every entry. Folds without a bend profile are left.
void bend_normals_repair(const zcoord3& axis, zfold* fold);

// Lets go of the design's face mesh variants and its mesh buffer record,
// unless the design is shown as 3D solids.
void folddesign_release_buffers(zdoc_tag* doc, zfolddesign* design);
