// Rebuild of folded designs after a change to their structure (a closure
// recorded, a new base face, a split into pieces): the derived 3D data of
// each listed design made again in a fixed order, then the copies placed
// from their sources; with the bend-segment counts of the folds and the
// re-posing of four-fold groups through the fold-all planner.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zfolddesign;

// Rebuilds the listed designs (through their distinct sources when one of
// them is a copy), in this order over the whole list: each design's bridged
// folds get a bend mesh again, and a design holding no solids loses its face
// meshes and side-wall record (its faces cut only by torn lines marked on
// corrugated board); outline edges are forced to cuts and the hinges given
// back their types (corrugated faces with a side mark held flat), outlines
// shared with the copies, the fold pass run and the bend segments counted;
// the bend records are relaxed until none changes; the crease profiles and
// hinges are made again; the linked folds follow; the pose is set back and
// the meshes built. The fold model's stop flag returns early (after the
// hinges, or after a pose reset), leaving the rest unchanged. With copies
// set, every design of the chain whose source is another design is then
// placed from it. Sets no message code.
void folddesigns_rebuild(zdoc_tag* doc, zfolddesign** designs, int count, zfolddesign* chain, bool copies);
// Rebuilds the one design (its copies then placed from their sources along
// the fold model's chain). With sources_only a copy is left as it is.
void folddesign_rebuild_one(zdoc_tag* doc, zfolddesign* design, bool sources_only);
// Rebuilds the chain that starts at the design (with sources_only only the
// designs that are their own source, each then refreshing the meshes of its
// copies), then, unless the stop flag is set, re-poses the four-fold groups.
// Returns foldgroups_repose's result (0 when stopped).
int32_t folddesign_rebuild_chain(zdoc_tag* doc, zfolddesign* design, bool sources_only);
// A malloc'ed array (the caller frees it) of the designs of the chain from
// the design (with sources_only only those that are their own source, or
// have none); their number in *count. Null when none.
zfolddesign** folddesign_chain_array(zfolddesign* design, bool sources_only, int* count);

// The segment counts of the bend entries of the design's folds and glue
// folds of fold kind 0, 1 or 3: the fold line (the right band line for kinds
// 1 and 3) between the entry's two points, short runs smoothed, its items
// split at the step limit (80, lowered to 2 x length / pointage by items of
// rule type 0); 8 for a fold of a glue mechanism, else the length over
// chain_bend_step; then at least the chain's item count, at most 60, at
// least 4; raised to the sum of the items' shares (each at least one, by
// its length) when that is larger. The count goes to the entry.
void fold_bend_segment_counts(zfolddesign* design);
// The smallest segment length the chain's curves need, at most start: an
// item that needs a > 1 segments (a bezier by its control points' spread, an
// arc by its sweep and radius, the mean with item_segment_count(0.5) when
// that is larger) asks for its length / a, at most 30.
float chain_bend_step(const zitem* chain, float start);
// Every fold group of kind 1 of the model's designs is posed again: its
// longest fold alone in the model's link chain is planned to its own angle,
// the planned folds take their angles and the meshes are refreshed. When
// any group was re-posed every mesh is built again; returns that result,
// else 0. The model's link chain is kept as it was.
int32_t foldgroups_repose(zdoc_tag* doc);
