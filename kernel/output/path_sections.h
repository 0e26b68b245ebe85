// Path sequencing and path sections: a list of output paths becomes the
// numbered sections of the output ("G1", "PATH2", ... optionally inside one
// "GROUP%d" per tool), the paths of one tool ordered for short idle travel by
// joining paths whose ends meet and choosing which to cut backwards.
#pragma once

#include "kernel/core/geom_types.h"

struct zoutpath;
struct zitemtree;

// Naming kinds of output_paths_to_sections.
enum zpathnaming : int {
    PATHS_RULE_PLAIN = -2,   // untyped items dropped, not sequenced, "PATH%d" or "G%d"
    PATHS_PLAIN = -1,        // not sequenced, subtype bytes kept
    PATHS_SEQUENCED = 0,
    PATHS_POINTAGE = 1,      // line pointage 0 or 1 from the path's zero-pointage flag
    PATHS_GROUPS = 2,        // one "GROUP%d" per tool
    PATHS_RULE = 3,          // untyped items dropped, "PATH%d" or "G%d"
    PATHS_DIE = 4            // single-item paths are not made reversible
};

// Hands every path of the list to a section under the parent (the records go
// back to their pool, the chains become the sections' items): sorted by
// tool, each tool's paths sequenced when its first record has a nonzero tool
// value 1 (not for negative kinds), numbered from line 100 with a step that
// fits below 29,900. "UILSPA" when the paths do not fit even after merging
// small ones (the rest of the list is freed).
void output_paths_to_sections(zoutpath* list, zitemtree* parent, int kind);
// Orders the records of one tool for short travel: joins paths whose ends
// meet into sequences until at most 8 are left, then takes the order and
// directions of least travel (with a home point, ending near it). Records
// without a chain are released.
void path_sequence(bool reversible_allowed, const zcoord_tag* home, zoutpath** list);
// Reverses a joined sequence in place; the head stays the head.
void path_sequence_reverse(zoutpath* head);
// Merges each path into the previous kept one while that holds no items yet
// or the merged chain stays at most 300 items; merged records are released.
void paths_merge_small(zoutpath** list);
