// Filled sections cut at a scan window: the outline of a region clipped to
// the window leaves open pieces; they are closed again along the window's
// border into loops, each handed out as a section "P1", "P2", ... of stroke
// code 20. A window lying wholly inside the region becomes the region. Also
// the pool of view window records and a list-member removal.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/geom/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zscandata;
struct zscanlevel;

constexpr int16_t WINFILL_BORDER_LINE = 30100;   // line number of border lines
constexpr int16_t WINFILL_LOOP_STROKE = 20;      // stroke code of the "P" sections

// The region state of a scan cut at a window.
struct zwinfill {
    zsize_tag window;
    float margin;           // the level's margin for the covering test
    uint8_t clip;           // lines and beziers are cut to the window
    uint8_t mirrored;       // the scan's transform mirrors
    uint8_t all_regions;    // the scan takes every section as a region
    uint8_t closed;         // the region is filled
    uint8_t seen;           // a region section of stroke 20 was met
    int16_t depth;          // sections opened inside the region
    int16_t sclass;         // class of the "P" sections
    int16_t stroke;
    int16_t loops;          // "P" sections made in this region
    zitem* items;           // collected (clipped) outline, owned
    zitem* source;          // the outline as it came, owned (inside tests)
    zitem* results;         // finished items waiting to be handed out, owned
};

// Starts a region of the class and stroke code on the window: it is filled
// when the stroke code is above 9 or every section counts as a region.
void winfill_begin(zwinfill* r, const zsize_tag* window, bool clip, int16_t sclass, int16_t stroke);
// Takes one item of the region (consumed). A line or bezier is collected
// (cut to the window with clip); a filled section of stroke 20 first
// finishes what was collected; the null item that closes the region's own
// section ends it. True when the region ended and its results wait.
bool winfill_item(zdoc_tag* doc, zwinfill* r, zitem* item);
// The next finished item (the caller owns it), or null.
zitem* winfill_next_result(zwinfill* r);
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
