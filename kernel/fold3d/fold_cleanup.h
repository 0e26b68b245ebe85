// Clean-up of the folds and faces a face walk leaves: faces that describe
// one panel twice merged, folds straightened or dropped when no face
// supports them, sliver faces removed, fold edge kinds classified, and inner
// loop lists reduced to a bounded count.
#pragma once

#include <cstdint>

struct zitem;
struct zloop;
struct zfolddesign;
struct zface;
struct zfold;
struct zcoord_tag;

// Removes the longer of two faces holding one panel; folds naming it point
// to the kept face or to the better neighbour on their side.
void faces_merge_duplicates(zfolddesign* design);
// Mode 0 keeps every fold, 1 drops the folds that cannot be straightened,
// 2 also those whose straightening shortened the span by more than 0.005.
void folds_straighten(zfolddesign* design, int mode);
// Edge kind: 2 curved, 5 line type 206, 0 one item, else 1 (stored too);
// drops tiny stubs at the ends of a nearly straight line first.
int16_t fold_classify(zfold* fold);
// Reclassifies the fold; a curved crease (line types 2, 8, 223, 224) whose
// span times 1.01 exceeds its line's length becomes straight: the line keeps
// its first item, made the segment between the fold's ends, and the second
// item list becomes a copy of it. 1 when a crease stays curved; 0 for a
// straight fold, a crease made straight, and a curved line of another type
// (which keeps edge kind 2).
int32_t fold_line_straighten(zfold* fold);
constexpr int face_curved_creases_max = 40;
// The curved folds (edge kind 2) of the face in fold-chain order, at most
// face_curved_creases_max of them; returns their count.
int face_curved_creases_collect(const zfolddesign* design, const zface* face, zfold** out);
// Drops folds without a face pair that holds them (one-sided folds stay only
// near the extra fold lines), and short folds repeating a longer crease.
void folds_drop_unsupported(const zitem* extra, zfolddesign* design);
// Removes narrow faces (outline length times 0.5 above the area, holes
// spliced into the outline cut out first) with the folds touching them,
// unless they hold their neighbours together; at most 20 a call.
void faces_remove_slivers(zfolddesign* design);
// Removes the smallest loops (and every loop within 1.3 times their area)
// until at most n remain; returns n.
int looplist_reduce(int n, zloop** list);

// The direction of the item (line, arc or bezier) at foot, its point nearest
// to p.
void item_dir_near_point(const zitem* item, const zcoord_tag* p, const zcoord_tag* foot, zcoord_tag* dir);

bool faces_duplicate(zfolddesign* design, zface* a, zface* b);
bool faces_share_edge(const zface* a, const zface* b);
bool face_mostly_inside(const zface* a, const zface* b);
// Cuts out of the chain the first loop spliced in between two auxiliary
// items (type 99, the second ending where the first starts): both are
// freed, and the items between them are returned (null when none).
zitem* chain_cut_marked_loop(zitem** chain);
zface* fold_face_replacement(zfolddesign* design, zfold* fold, zface* removed, zface* kept);
// Unlinks the fold from the chain (and the work chain) and releases it.
void folddesign_fold_release(zfolddesign* design, zfold* fold);
// Unlinks and frees the face with its items; folds naming it lose it.
void folddesign_face_release(zfolddesign* design, zface* face);
