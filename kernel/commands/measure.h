// LENgth and SIZe: the total length (or the number of items) and the extent
// box of a section with its sub-sections and the designs it places, walked
// through a processed scan. A design placed several times is walked once: its
// result is kept in an include cache and reused for every further placement
// that an axis-aligned transform relates to the first.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemref;
struct zseldata;
struct zscandata;
struct zchainnode;
struct zrefset;
struct zplacement;

constexpr int INCLUDE_CACHE_MAX = 200;   // placements remembered in one measurement
constexpr int INCLUDE_DEPTH_MAX = 20;    // include levels measured below the start

// The include cache of one measurement. Entry i (1-based) holds the placed
// design and the inverse of the placement under which it was first measured
// (the placement holds no use of the document), and what was measured there.
struct zincludecache {
    int count = 0;
    zplacement* entries[INCLUDE_CACHE_MAX + 1] = {};
    double length[INCLUDE_CACHE_MAX + 1] = {};
    zsize_tag box[INCLUDE_CACHE_MAX + 1] = {};
    // Per include depth 1..20: the entry being measured there (0: none, -1: a
    // placement measured without an entry because the table is full), and
    // the running results of that depth.
    int slot[INCLUDE_DEPTH_MAX + 2] = {};
    double sum[INCLUDE_DEPTH_MAX + 2] = {};
    zsize_tag run[INCLUDE_DEPTH_MAX + 2] = {};
    bool lengths = false;   // a cached length is reused only under a uniform scale
};

// LENgth (command 159): LN, VARiable, WINdow, PIPe, PROcess, STRetch, the item
// filter and section options. Message codes of the option readers and the
// scan; "UILSPA" for includes nested deeper than 20 levels.
void length_cmd();
// SIZe (command 331): VARiable, WINdow, item references, the pipeline, filter,
// transform and section options; "UILSPA" as LENgth.
void size_cmd();

// The total length of the lines, arcs and beziers of the section (with LN
// the number of items), walked with the scan transform and pipeline.
void length_sum(const zitemref* ref, const ztransform_tag& xform, zchainnode* pipeline, float* result);
// Looks the include that the section item places up in the cache: the depth h
// it opens, the entry found (*slot, with the transform relating the first
// measurement to this placement in *rel) or a new entry (*slot 0, the depth's
// slot set). A found entry makes the scan skip the include's content.
// "UILSPA" when h passes INCLUDE_DEPTH_MAX.
void include_cache_lookup(zscandata* scan, const zitem* section_item, zincludecache* cache, int* h,
                          int* slot, ztransform_tag* rel);
// Gives every cache entry back.
void include_cache_free(zincludecache* cache);
// A copy of the command item filter for a pipeline scan: a line-type
// criterion that holds no range within the user rule types 41..79 gets that
// range, so the types the pipeline makes are accepted.
void filter_copy_user_types(const zseldata* filter, zseldata* copy);
// The extent box of the section (or the item references), quick from the
// stored boxes where the filter and transform allow, else by a scan.
void size_extent(const zseldata* filter, zrefset* refs, bool window, const zitemref* ref,
                 const ztransform_tag& xform, zchainnode* pipeline, zsize_tag* box);
void size_extent_shallow(const zseldata* filter, zrefset* refs, const zitemref* ref,
                         const ztransform_tag& xform, zsize_tag* box);
void size_extent_scan(const zseldata* filter, bool window, const zitemref* ref, const ztransform_tag& xform,
                      zchainnode* pipeline, zsize_tag* box);
// Stores xmin, ymin, xmax, ymax (and with six names the width and height),
// divided by the unit factor, into the VARiable names.
void size_store_vars(const zsize_tag& box);
