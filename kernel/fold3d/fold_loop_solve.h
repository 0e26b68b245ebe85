// The four-panel loop solver of the fold-all plan: a tube of four panels
// between parallel folds is a planar four-bar linkage whose corner angles
// follow from the one that is known; a tube closed through a glue area is
// then turned hinge by hinge until the glued surfaces meet.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zgluearea;
struct zfoldgroupentry;
struct zfoldlinkage;

// Kinds 1 and 2: writes out[slot] for the group's four slots from the known
// slot of highest rank. Returns 1, or 0 when the linkage cannot be laid out
// (no bar among the first nine free of glue) or the glued loop does not
// close to 0.5 mm. Every fold of the group keeps its angle from before.
int foldgroup_solve_tube(zdoc_tag* doc, int kind, int mode, zfoldgroupentry* entry, float* out);
// From the angle of bar 0 and the four bar lengths, the angles of bars 1 to 3
// by the law of cosines (a convex quadrilateral turning the way bar 0's
// angle does); right angles everywhere when the diagonal opposite bar 0 is
// shorter than 0.01.
void fourbar_solve(zfoldlinkage* linkage);
// A curved fold must not close beyond pi/4: the curved bar of the smallest
// angle below that is set to pi/4 (its sign kept) and the others solved from it.
void fourbar_keep_curved_open(zfoldlinkage* linkage);
// The glue bar (the last bar with a glue area) and the glue areas around it:
// g the glue bar's area, p its partner, o the glue area of the last glued bar
// before it (its partner when o's design is not designs[0]). Returns the
// glue bar's index, -1 without one.
int fourbar_glue_roles(const zfoldlinkage* linkage, zfolddesign* const* designs, zgluearea** other,
                       zgluearea** glue, zgluearea** partner);
// The two bars turned to close a loop glued at bar k (b, then a); the others
// stay.
void fourbar_adjusted_bars(int k, int* b, int* a);
// Turns the two adjusted hinges (and the glue bar's own angle) until the glue
// area's reference point meets its partner's, a board thickness apart.
// Returns 1 when the residual gets under 0.5 (the best angles stay on the
// bars and folds), else 0.
int fourbar_close_glued(zdoc_tag* doc, zfoldlinkage* linkage, zfolddesign* const* designs, int ndesigns);
// The bars' angles through their senses onto their folds (or their kind-4 and
// kind-5 groups), then both designs refreshed (curved creases bent, linked
// folds updated, faces placed again); with an other glue area, the design on
// its far side is placed on it again.
void fourbar_apply(zdoc_tag* doc, zfoldlinkage* linkage, zfolddesign* a, zfolddesign* b, zgluearea* other);
// The distinct designs of the entry's first n slots, the widest first.
// Returns their count (out has room for n).
int foldgroup_designs_collect(const zfoldgroupentry* entry, int n, zfolddesign** out);
// The design whose source design's extent has the longest diagonal (designs
// moving by their base transform count 0); the first on ties.
zfolddesign* folddesigns_widest(zfolddesign* const* designs, int n);
