// State of path following: the global `zpathstate` of one run (the section
// followed, its filter, the path being collected, the candidate cache, the
// gap reaches and the turning side), and the `zpathcand` record of one
// possible continuation. One path is followed at a time: not reentrant.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"

struct zbridgepattern;
struct zitem;

// Turning sides at junctions.
constexpr int16_t PATH_KEEP_LEFT = 0;
constexpr int16_t PATH_KEEP_RIGHT = 1;
constexpr int16_t PATH_STRAIGHTEST = 2;

struct zpathstate_tag {
    zitemref ref;              // the section followed, with its placement
    zseldata filter;           // limits the items followed
    zitem* path;               // the collected chain; its tail is the current item
    int16_t path_type;         // 0 to 4
    zitem* candidates;         // copies of the items near the current item
    zsize_tag candidates_box;  // the box the cache was filled for
    float reach;               // gap times 1.3
    float far_reach;           // gap times 1.4
    int16_t side;              // PATH_KEEP_LEFT, PATH_KEEP_RIGHT or PATH_STRAIGHTEST
    float direction;           // current direction angle
    zitem* current;            // the item being walked
    zcoord_tag current_start;  // where the walk entered it
    int16_t start_line;        // line number of the start item
};

extern zpathstate_tag zpathstate;

// One possible continuation of a path.
struct zpathcand {
    zgeomline_tag seg;         // the candidate's line or arc
    uint8_t construction;      // from a construction item (1: a straight construction line)
    zcoord_tag junction;       // P on the current item
    float junction_along;      // distance along the current item to P
    zcoord_tag start;          // Q on the candidate
    float start_along;         // distance along the candidate to Q
    int16_t type;
    int16_t pointage;
    uint8_t subtype;
    int16_t flag;              // the item's flag byte, or 32767
    zbridgepattern* bridges;   // not owned
    zpathcand* next;
};

// A record from the pool (fields as it was released, next cleared).
zpathcand* pathcand_new();
