// Small geometric questions the fold model asks of its records: the texture
// parameter of a point on a face outline, the runs of type-261 edges of a
// face, which fold joins two faces, the longest contour, spans of chains and
// the like. None keeps state; each answers from the records it is given.
#pragma once

#include <cstdint>

struct zitem;
struct zcontour;
struct zcoord_tag;
struct zfolddesign;
struct zface;
struct zfold;
struct zfacemesh;

// Texture parameter, in flute pitches, of the point p on a face outline whose
// edge runs from a to b. On a board whose word after the medium count is at
// most 1 the parameter is p projected on the grain axis ((0, 1) for grain 2,
// else (1, 0)) over the flute pitch, and sign is the cosine between the edge
// and that axis (its sign the edge's direction); the result is 1 when the
// edge runs square to the axis (|sign| below 0.1), else 0. Otherwise the
// parameter is the running length of the mesh outline up to the foot of p
// on its nearest run, over the pitch, sign 1 and the result 0. Without a
// pitch, or in the second case without outline points, parameter 0, sign 1
// and -1.
int32_t outline_param_at(const zfolddesign* design, const zfacemesh* mesh, const zcoord_tag* a,
                         const zcoord_tag* b, const zcoord_tag* p, float* sign, float* parameter);

// Appends to the result a contour (type 261, copied items) for every run of
// consecutive items of line type 261 of the chain. A run ends where the
// cosine of the turn to the next item is below the limit or, for a limit of
// 0.97 or more, where the next item is more than 2.5 times longer or
// shorter. A closed chain's run may go on over its end into its start.
void type261_runs_of_chain(float cos_limit, const zitem* chain, zcontour** result);
// The runs of the face's outline and of its hole loops, when the outline has
// a type-261 item; else an empty list.
zcontour* type261_runs(const zfolddesign* design, const zface* face, float cos_limit);
