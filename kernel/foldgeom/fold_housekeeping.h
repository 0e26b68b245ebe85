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
struct zface;
struct zfoldmodel;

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

// The face-fold walk from the face (faces of mark 99 stop it) gathers from
// the folds it crosses their first face, else their second, whose mark is
// below 99 (20 faces at most). With two or more, a second walk from the
// first of them, the first walk's faces excluded, must reach every one of
// them; when it does not, every face of the first walk gets mark 0.
void face_group_check(zfolddesign* design, zface* face);
// A design without a wall-texture repeat (below 0.01) takes its source's
// flute repeat: the common length of the source's mediums once its flute
// geometry is filled, else its largest pitch, else 1; source and design
// both keep it.
void folddesign_flute_length_fix(zfolddesign* design);
// The design's faces let go of their vertex arrays, and the faces owning
// their mesh free its chain of variants: every copy that shows that mesh
// must have let go of its arrays before.
void folddesign_release_mesh_variants(zfolddesign* design);
// Every face's flat mesh freed with its variants; the faces of the other
// designs of the same source showing the same outline section let go of it
// too (and of their own mesh, when they hold another). Faces whose mesh was
// freed already only lose the pointer.
void folddesign_release_face_meshes(zdoc_tag* doc, zfolddesign* design);
// Every design of the fold model lets go of its meshes, to be built again
// on demand: face meshes (only with release_face_meshes), vertex arrays,
// its side-wall record and the shared side walls, the hinge mesh's buffers
// and entries, its weld groups.
void foldmodel_release_meshes(zdoc_tag* doc, bool release_face_meshes);
// The same for every design of the model built from the design's source
// (the design itself too), face meshes included: the fold model's release of
// a design family's meshes, reached through fold_ops_hooks.
void source_family_meshes_release(zdoc_tag* doc, zfolddesign* design);
// With values: the block (five floats) is made when missing and takes them.
// Without: the block is freed and the holder cleared.
void face_params_set(const float* values, float** block);
// The fold model's count of distinct design set numbers, 0 without designs.
void foldmodel_count_update(zdoc_tag* doc);
// Every record of the fold model's per-design chain that belongs to the
// design is unlinked and freed; the design's record count becomes 0.
void foldmodel_records_drop_design(zfoldmodel* model, zfolddesign* design);
