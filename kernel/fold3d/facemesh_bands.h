// Crease bands of a face mesh after the face division: a small joint band
// between straight-on bands of different fold types, bands cut into their
// five profile quads and by the face's loops, the folds of a face in order
// along its outline, band quads merged along one fold line, and the quads
// that close a band across the board at an edge fold.
#pragma once

#include <cstdint>

struct zitem;
struct zloop;
struct zcontour;
struct zface;
struct zfolddesign;
struct zpointtree;
struct zedgerecord;

// Between neighbouring twelve-item bands (role 2) of different fold types
// whose fold items continue each other (dot above 0.96) a joint band 0.04
// wide opens: its middle line has type 104, the outline gets a straight cut
// piece there, and the plain contours on its far corners get them as
// vertices. Afterwards every outline item of type 103 becomes a cut.
void facemesh_join_contours(const zfolddesign* design, const zface* face, zitem* outline, zcontour* contours);
// Every band (role 2) with stations becomes its quads along the profile: the
// one holding the fold item (role 4) and four more (role 3); at an edge fold
// the second is left out.
void band_split_into_profile_quads(const zfolddesign* design, zcontour* contours);
// The bands split into profile quads, band pieces cut by the closed loops
// (pieces left become role 3, a piece inside a loop ends empty), short
// pieces of the contours merged (step / 2, 0.025) and empty contours dropped.
void facemesh_curved_strips(const zfolddesign* design, float step, zloop* loops, zcontour** contours);
// Unlinks and releases the contours without items.
void band_contours_drop_empty(zcontour** contours);
// The folds of the face that have a line, each with a copy of its line
// turned to run with the outline, sorted by the place of its middle along
// the outline (malloc'ed; null and count 0 when none). The caller frees
// each line and the array (edgerecords_free).
zedgerecord* facemesh_edge_records(const zfolddesign* design, const zface* face, const zitem* outline,
                                   const zitem* saved, int32_t* count);
void edgerecords_free(zedgerecord** records, int32_t count);
// Single-piece band quads (roles 3 and 4, four items, one fold-like) lying
// along one fold line are merged where they follow each other; the merged
// quads go to the end of the list.
void facemesh_edge_contours(const zedgerecord* records, int32_t count, zcontour** contours);
// The edge-fold item of a band (role 2): its last item of type 4 or 9, else
// with edge folds on the design its last item of type 2 or 8 over a preset
// fold; null when none.
zitem* contour_edge_fold_item(const zfolddesign* design, const zcontour* band);
// One quad (four vertex indexes, malloc'ed) for every band with an edge-fold
// item, in the place of its profile quad between stations 1 and 2; on the
// second board layer (indexes past the tree's count) unless the fold type's
// flute side (8, 9) matches the board. *nquad receives their number.
int32_t* facemesh_edge_fold_quads(const zfolddesign* design, const zcontour* contours, const zpointtree* tree,
                                  int32_t* nquad);
