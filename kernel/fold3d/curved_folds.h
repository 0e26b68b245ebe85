// Curved folds of a folded design: bending a fold's crease by its bend angle,
// repairing the flat rulings its crease vertices carry, giving linked folds
// the curve of the fold they are glued to, and finding the crease vertex
// nearest to a flat point.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct zcurvedvertex;

// Bends the crease of a fold with a curved-fold record by its bend angle (see
// curvedfold_bend_paths). Members of a collinear set (fold kinds 2 and 4)
// follow their main fold and are left alone; folds of edge kind 0 or 4 get
// their flat rulings repaired first; a fold that a glue mechanism places is
// only repaired.
void curvedfold_bend(zfolddesign* design, zfold* fold);

// Bends every curved fold of a design after its faces were rebuilt: the
// rulings of its curved faces built again (their flat rulings repaired and
// the collinear folds' paths read from their main folds), then, unless the
// fold model holds a failure, every fold bent in chain order, the end
// rulings repaired and the collinear folds' paths read again.
void folddesign_bend_curved_folds(zdoc_tag* doc, zfolddesign* design);

// Repairs the flat rulings of the fold's crease vertices, path by path up to
// the first path without vertices: an end ruling missing (squared length
// below 0.1) or turned away from its neighbour's takes the neighbour's, and a
// missing ruling becomes the perpendicular of the path's chord on its side.
// Nothing happens without a curved-fold record or for fold kinds 2 and above.
void curvedfold_rulings_repair(zfold* fold);

// Gives every fold of the design's linked-fold chain (glue_folds) the hinge
// and the bent crease of its linked fold, the two sides' 3D rulings swapped
// where the glue mirrors the sides; a fold whose linked fold has no curved
// record is bent by its own angle. Folds without a glue area joining the
// linked fold are skipped.
void folddesign_update_linked_folds(zfolddesign* design);

// At the two ends of each curved fold of kind 0 or 1, 3D rulings that are not
// of unit length (squared length off by more than 0.01) take the neighbouring
// vertex's.
void folddesign_fix_curved_end_rulings(zfolddesign* design);

// The crease vertex of the fold's main fold whose flat point is nearest to
// vertex's, when it lies within 1.0: its flat rulings, 3D position, 3D rulings
// and line type are copied into vertex (the flat point stays). Null, vertex
// unchanged, when there is none that near.
zcurvedvertex* curvedfold_nearest_vertex(const zfolddesign* design, zfold* fold, zcurvedvertex* vertex);
