// The work outline of a face mesh: a closed item list tidied before and
// after the face is cut into mesh contours (collinear fold pieces joined,
// tiny cut connectors dropped, vertices no contour uses removed, the start
// moved to a corner), the fold presets under its items, and the outline
// handed to the same face of every copy of a design.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zloop;
struct zcontour;
struct zdoc_tag;
struct zface;
struct zfold;
struct zfolddesign;

// Joins neighbouring collinear pieces of one fold type unless their joint is
// a vertex of a fold of the face.
void facemesh_merge_fold_pieces(const zfolddesign* design, const zface* face, zitem* outline);
// Removes cut items shorter than 0.07 between a fold item and the next cut
// where the fold item, cut or lengthened a little, meets that cut.
void facemesh_drop_short_cuts(zitem** outline);
// Number of edge-fold items: types 4 and 9, and with edge folds on the
// design any item over a preset fold.
int32_t facemesh_count_edge_folds(const zfolddesign* design, const zitem* outline);
// Preset of the fold whose line passes under the item's middle (nearer than
// 0.5), else 0.
float fold_preset_at_item(const zfolddesign* design, const zitem* item);
// The same for the middle of a list; *fold receives the fold or null.
float fold_nearest_preset(const zfolddesign* design, const zitem* list, zfold** fold);
// The fold whose line passes nearest to the point when nearer than 3, else null.
zfold* fold_nearest_at_point(const zfolddesign* design, const zcoord_tag* p);
// Outline items lying under cut items of the loops become cut items.
void facemesh_mark_cut_items(const zloop* loops, zitem* outline);
// Edge-fold items (types 4, 9) over folds held flat become cut items.
void facemesh_torn_edges(const zfolddesign* design, zitem* outline);
// Merges outline items at joints that are no contour vertex.
void facemesh_outline_tidy(const zcontour* contours, zitem* outline);
// Starts the closed outline at its longest cut item that begins at a corner.
void facemesh_outline_start_at_corner(zitem** outline);
// Hands the face's outline list and tree to the face at the same place of
// every other design built from the same source; those faces mark them as
// shared and never free them.
void facemesh_share_outline(zdoc_tag* doc, const zfolddesign* design, const zface* face);
// Frees the face's outline list unless it is shared; clears the face's
// outline (and, when shared, its tree).
void face_outline_free(zface* face);
