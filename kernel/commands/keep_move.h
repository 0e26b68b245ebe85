// The stretch that keeps things attached (MOVELASSO with KEEp above 0): moved
// ends slide along their own lines, arc ends stay on their circles, items
// wholly inside follow the real displacement of the ends they are joined to,
// and dimensions are fitted to the moved geometry.
#pragma once

#include <vector>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zlassosets;

// One item of a set with the section it lives in and its new ends.
struct zkeepholder {
    zitem* item;                // a copy; written back at the end
    zdoc_tag* doc;
    zitemtree* section;
    zcoord_tag start;           // new start
    zcoord_tag end;             // new end
    int mode;                   // 0 whole, 1 start, 2 end
};

// An old point and the new point it moved to.
struct zkeepjoint {
    zcoord_tag old_point;
    zcoord_tag new_point;
};

// The whole stretch: the sets are collected, the displacement propagates
// along joined items (at most 8 passes), dimensions are fitted and the items
// written back.
void keep_move(zdoc_tag* doc, int keep, const zlassosets* sets, float tx, float ty);
// Holders of one set (mode 0 whole, 1 start, 2 end), adding the moved ends to
// the joints.
void keep_collect(zdoc_tag* doc, void* set, int mode, int keep, float tx, float ty,
                  std::vector<zkeepholder>* holders, std::vector<zkeepjoint>* joints);
// Moves one holder's item to its new ends (see keep_move).
void keep_apply_item(zdoc_tag* doc, float tx, float ty, int mode, int keep, const zkeepholder* holder,
                     zitem* item);
// The nearest joint on the ray from p through q (beyond q); null when none.
const zkeepjoint* keep_joint_on_ray(const zcoord_tag& p, const zcoord_tag& q, const std::vector<zkeepjoint>& joints);
// The last line or arc holder whose nearest point to p coincides with it.
const zkeepholder* keep_line_at_point(const zcoord_tag& p, const std::vector<zkeepholder>& holders);
// Number of propagation passes the last keep_move made (for tests).
int keep_last_passes();
