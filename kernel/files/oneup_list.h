// One-up lists: the block names a die-file reader finds, each with the
// placement it was found at, and the attribute records a layout file carries.
// The foreign readers fill them; restoring a file as a layout reads them.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

constexpr int ONEUP_NAME_LEN = 260;
constexpr int ONEUP_STEP_TEXT_LEN = 132;

// One line kept with a listed block (the DDES reader's comment lines).
struct zoneupstep {
    char text[ONEUP_STEP_TEXT_LEN + 1];
    zoneupstep* next;
};

// One listed block, owned by its list.
struct zoneupentry {
    char name[ONEUP_NAME_LEN];      // zero-terminated
    zoneupstep* steps;              // freed with the entry
    zoneupentry* next;
    ztransform_tag placement;       // the identity when made by a scan
};

// The block names found in a die file; a layout's placements use the same
// list, one entry a placement in file order.
struct zoneuplist {
    int32_t count;
    uint8_t flag;
    zoneupentry* first;
};

constexpr int LAYOUT_ATTR_NAME_LEN = 20;

// One attribute record of a layout file: up to four integers. A DDES3
// record's third and fourth values index the two name tables.
struct zlayoutattr {
    int32_t value[4];
};

// The attribute records of a layout file with the DDES3 name tables (a name
// counts with at most 20 characters); owned by the reader.
struct zlayoutattrlist {
    int32_t count;
    const zlayoutattr* attrs;
    int32_t names1_count;
    const char* const* names1;
    int32_t names2_count;
    const char* const* names2;
};
