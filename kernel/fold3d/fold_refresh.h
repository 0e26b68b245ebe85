// Bringing folded designs up to date after their fold angles changed:
// vertex arrays of marked faces rebuilt, seams closed where one face of a
// hinge was rebuilt, collinear fold sets moved with their main fold, and
// every design glued onto another placed rigidly on it through their glue
// areas, cluster by cluster from the widest design of each.
#pragma once

#include <cstdint>
#include <vector>

struct zdoc_tag;
struct zfold;
struct zfolddesign;
struct zgluearea;
struct zlinknode;

// Rebuilds the vertex arrays of every face whose rebuild flag is set (the
// face mesh with them when the face has no arrays yet).
void folddesign_faces_refresh(zdoc_tag* doc, zfolddesign* design);
// At every hinge of the work chain with both faces where exactly one face
// is marked for rebuilding (flag 1, the other 0), marks the other 2 and
// closes the seam.
void folddesign_seams_close(zdoc_tag* doc, zfolddesign* design);
// Gives every fold of the main fold's collinear set that carries a
// curved-fold record the main fold's bend angle and fold values.
void fold_collinear_follow(zfolddesign* design, zfold* main_fold);
// Moves the design across the glue area g rigidly onto g's face: through
// the partner's face and plane transform (mirrored transforms turn the
// normal over; the boards sit half their calipers apart, the other way for
// side flag 2), or by the stored attach transform without a partner.
void glue_area_place(zdoc_tag* doc, zgluearea* g);
// Appends to designs, depth first, every design glued to the design by an
// attached glue area (excluded designs, those placed by a base transform,
// only with include), with the glue area that reaches it when glues is given.
void folddesign_glued_collect(zfolddesign* design, bool include, std::vector<zfolddesign*>* designs,
                              std::vector<zgluearea*>* glues);
// The designs of the two chains of link nodes and the extra design (each may
// be null), with the designs glued to them, in cluster order: each cluster
// starts with its widest design, then those reached from it through glue
// areas, depth first; glues gets the glue area through which each design
// after a cluster's first was reached. Designs placed by a base transform
// only with include. Returns the design count.
int32_t linked_designs_order(zdoc_tag* doc, zlinknode* c1, zlinknode* c2, zfolddesign* extra, bool include,
                             std::vector<zfolddesign*>* designs, std::vector<zgluearea*>* glues);
// Places every glued design of the chains' clusters on its glue area.
void glued_designs_place(zdoc_tag* doc, zlinknode* c1, zlinknode* c2);
// glued_designs_place with the fold model's two chains of link nodes (its
// linked folds and its linked designs).
void foldmodel_glued_place(zdoc_tag* doc);
// Brings every linked design up to date after its fold angles changed:
// collinear sets follow their main folds; with meshes, the marked faces'
// vertex arrays are rebuilt, every hinge placed with its seam, the seams of
// rebuilt faces closed and the corners welded; the designs glued to those of
// both chains of link nodes are placed in both cases.
void foldmodel_refresh(zdoc_tag* doc, bool meshes);
// Places the design's faces at every fold after a linkage set new angles.
void folddesign_refresh(zdoc_tag* doc, zfolddesign* design);
