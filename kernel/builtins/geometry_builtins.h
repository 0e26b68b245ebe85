// Geometry builtins: plane geometry on numbers (angles, inverse cosine and
// sine, distances, three-point arcs, alignment of a point between two
// frames), construction segments from points and items, and points found on
// items (filleted corners, bridge centres, points at a parameter, picks).

#pragma once

void builtin_alignoscal(int);       // ALIGNOSCAL
void builtin_anchor(int);           // ANCHOR
void builtin_anchorref(int);        // ANCHORREF
void builtin_plane(int number);     // ANGle, DIStance
void builtin_arc_inverse(int number);  // ARCCos, ARCSin
void builtin_arcthro(int);          // ARCTHRO
void builtin_csradat(int);          // CSRADAT
void builtin_construction(int number);  // CONextend, CONNORMal, CONTAN, CONX, CONY
void builtin_corner(int);           // CORner
void builtin_divide(int);           // DIVide
void builtin_bripos(int);           // BRIPOS
void builtin_divnear(int);          // DIVNEAR, DIVPlot
