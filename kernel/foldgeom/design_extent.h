// The box a run of folded designs fills in 3D, and the positional look-ups
// along the fold model's chains that the workspace reader uses to resolve
// stored indexes.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct ztransform3d;

// The box (xmin, ymin, zmin, xmax, ymax, zmax) of the designs from first up
// to and including last (or to the chain's end), seen from the view frame
// when one is given: a design with solids by its first solid's meshes,
// others by their faces' mesh vertices, building the meshes that are
// missing. Hidden designs count when include_hidden is set, or when every
// design of the run is hidden, which also sets the model's show-all flag.
// True when last was reached; with no first design the box is all 0.
bool faces_bbox3d(zdoc_tag* doc, zfolddesign* first, zfolddesign* last, bool include_hidden,
                  const ztransform3d* view, float box[6]);

// The design n - 1 steps further along next (the design itself for n <= 1),
// stopping at the last design of the chain.
zfolddesign* folddesign_nth(zfolddesign* design, int n);
// Null for n = 0; else the fold n - 1 steps further along the work chain,
// null once the chain ends.
zfold* fold_nth_in_order(zfold* fold, int n);
