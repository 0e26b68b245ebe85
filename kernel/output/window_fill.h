// Filled sections cut at a scan window: the outline of a region clipped to
// the window leaves open pieces; they are closed again along the window's
// border into loops, each handed out as a section "P1", "P2", ... of stroke
// code 20. A window lying wholly inside the region becomes the region. Also
// the pool of view window records and a list-member removal.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zscandata;
struct zscanlevel;
struct zitemtree;

constexpr int16_t WINFILL_BORDER_LINE = 30100;   // line number of border lines
constexpr int16_t WINFILL_LOOP_STROKE = 20;      // stroke code of the "P" sections

// The region state of a filled section being cut at a window. A processed
// scan holds one (its `region`) while it walks a filled section; a chain
// run on its own uses one for the length of the run.
struct zwinfill {
    zsize_tag window;
    float margin;           // the level's margin for the covering test
    uint8_t clip;           // lines and beziers are cut to the window
    uint8_t mirrored;       // the scan's transform mirrors
    uint8_t all_regions;    // the scan takes every section as a region
    uint8_t closed;         // the region is filled
    uint8_t seen;           // a region section of stroke 20 was met
    uint8_t after_section;  // the last result handed out opened a section
    int16_t depth;          // sections opened inside the region
    int16_t sclass;         // class of the "P" sections
    int16_t stroke;
    int16_t loops;          // "P" sections made in this region
    zitem* items;           // collected (clipped) outline, owned
    zitem* source;          // the outline as it came, owned (inside tests of a chain run on its own)
    zitem* results;         // finished items waiting to be handed out, owned
    // Inside a processed scan: the scan, and the region's current section
    // with the placement that maps it into the scan's coordinates.
    zscandata* scan;
    zdoc_tag* doc;
    zitemtree* section;
    ztransform_tag placement;
};

// Opens a filled section just handed out by the processed scan as a region
// of the class and stroke code: the walk's items up to the section's
// closing null item go to `winfill_item`. The region is filled when the
// stroke code is above 9.
void winfill_begin(zscandata* scan, int16_t sclass, int16_t stroke);
// Takes one item of the walk (consumed). Lines and beziers are collected,
// those leaving the window cut to it; a filled section of stroke 20 first
// finishes what was collected; the null item that closes the region's
// section ends the region. True when the region ended: its "P" sections
// and the closing null item then wait for `winfill_next_result`.
bool winfill_item(zdoc_tag* doc, zscandata* scan, zitem* item);
// The next finished item of the region (the caller owns it), or null; the
// scan's section depth follows the sections handed out.
zitem* winfill_next_result(zscandata* scan);
// Finishes what was collected into "P" sections queued as results.
void winfill_end(zwinfill* r);
// Frees whatever the region still holds.
void winfill_clear(zwinfill* r);
// Frees the region record with what it holds and clears the holder.
void winfill_free(zwinfill** r);

// Replaces the chain by its region inside the scan's window: "P" sections
// of class 1000, each a section item, its loop and a closing null item.
void winfill_run_list(zdoc_tag* doc, const zscandata* scan, zitem** chain);
// The region of the chain (consumed) inside the window after the transform,
// as a chain of closed loops; the window rectangle (type 14) when the
// outline misses the window and the window's centre lies inside it.
zitem* chain_clip_window_filled(zdoc_tag* doc, const ztransform_tag* xform, const zsize_tag* window,
                                zitem* chain);

// Side of the window border the point lies on (0 bottom, 1 right, 2 top,
// 3 left; within 0.005, else 0.01) and its position counter-clockwise from
// the lower left corner; -1 when on no side.
int winfill_border_position(const zsize_tag* window, const zcoord_tag* p, float* position);
// Whether the outline's extent contains the window within 0.005 + margin.
bool winfill_section_covers(const zwinfill* r);

// True when the level's transform has a negative determinant.
bool xform_is_mirror(const zscanlevel* level);

// A window record of a view, kept in a pool for the whole process.
struct zviewwin {
    std::array<uint8_t, 260> data;
    std::array<int32_t, 4> words;
    ztransform_tag xform;
    uint8_t flag1;
    uint8_t flag2;
    int16_t word16;
    zviewwin* pool_link;
    std::array<int32_t, 3> tail_words;
};
// A cleared record from the pool (or a new one): identity transform, flags 0 and 1.
zviewwin* viewwin_take(zviewwin** holder);
// Links the record into the pool and clears the holder.
void viewwin_release(zviewwin** holder);

// Unlinks and frees the item when it is a member of the list; else nothing.
void itemlist_remove_member(zitem* item, zitem** list);
