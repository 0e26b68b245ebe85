// Rebuild of folded designs after a change to their structure (a closure
// recorded, a new base face, a split into pieces): the derived 3D data of
// each listed design made again in a fixed order, then the copies placed
// from their sources.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfolddesign;

// Rebuilds the listed designs (through their distinct sources when one of
// them is a copy): the bend-mesh flags of bridged folds cleared, the face
// meshes and side-wall record released, corrugated faces held flat, the
// outlines shared with the copies, the linked folds' frames recomputed and
// the meshes built again. With copies set, every design of the chain whose
// source is another design is then refreshed from it.
void folddesigns_rebuild(zdoc_tag* doc, zfolddesign** designs, int count, zfolddesign* chain, bool copies);
// Rebuilds the one design, its copies then placed from their sources along
// the fold model's chain. With sources_only a copy is left as it is.
void folddesign_rebuild_one(zdoc_tag* doc, zfolddesign* design, bool sources_only);

// Rebuilds the chain that starts at the design (folddesigns_rebuild over its
// designs; with sources_only over the designs that are their own source,
// their copies then placed from them). Returns the number of designs listed.
int32_t folddesign_rebuild_chain(zdoc_tag* doc, zfolddesign* design, bool sources_only);
