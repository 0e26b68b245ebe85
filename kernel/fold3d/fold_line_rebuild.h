// The line of a fold taken from the outlines of its two faces: its ends moved
// onto the edge the faces share, a side path cut from each outline between
// the ends, the bend band between the two paths, and the fold's bend-mesh
// state settled from the result.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct zitem;

// Rebuilds the fold's line, its band loops (loops_left on the first face's
// side, loops_right on the second's) and inner flag from its faces'
// outlines. Without a side path from both faces the line is the straight
// line between the ends. With a line the fold gets a bend mesh again
// (no_bend_mesh 0, the old value kept in bend_kind; a fold that had none is
// then checked against both faces); with ends that meet it gets none. A face
// whose cleaned outline encloses almost nothing enters the design into the
// model's linked-design list. Sets no message code.
void fold_line_rebuild(zdoc_tag* doc, zfolddesign* design, zfold* fold);
// When the fold-type items the two faces' outlines share (start, end and mid
// point within 0.05 of the second face's) are more than one and their ends
// do not already lie at the fold's ends, the fold's ends move to the extreme
// points along the fold of the shared run nearest to end1, taken among its
// points within 0.01 of the fold's line. 1 when they moved.
uint8_t fold_ends_from_common_edges(zfold* fold);
// Cuts both side paths to the stretch along the fold that both cover.
void fold_side_paths_align(zfold* fold, zitem** path1, zitem** path2);
