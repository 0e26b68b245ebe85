// Congruent-section tracking: while a document tracks congruent copies of a
// section, the changed lines are queued for it and the copies are kept with
// their item lists. The workspace model ends the tracking when a document is
// cleared or released.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;

// One congruent copy with its item list (owned).
struct zcongcopy {
    zitem* items;
    zcongcopy* next;
};

// Ends the document's congruent-section tracking: frees the copies with their
// item lists and resets the counters; nothing when no tracking is active.
void cong_state_free(zdoc_tag* doc);
