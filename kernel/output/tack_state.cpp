// The tack stage's process-wide state and its set-up from the document's
// variables when a processed scan begins.

#include "kernel/output/tack_state.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"

// Holds the one tack state that the stage's calls share and loads it from the document: lengths
// are scaled by the unit factor and the type is rounded.
ztackstate tack_stage_state{};

void tack_state_clear(ztackstate* state)
{
    itemlist_free(&state->pending);
    itemlist_free(&state->committed);
    *state = ztackstate{};
}

void tack_stage_setup(zdoc_tag* doc)
{
    ztackstate* st = &tack_stage_state;
    // Clearing first frees lists left from an earlier scan. A failed read then leaves the later
    // fields at zero, and zero spacing places nothing.
    tack_state_clear(st);
    const float unit = doc != nullptr ? doc->unit : 1.0f;
    float v = 0.0f;
    var_get_real_field(doc, "&STEP  ", &v);
    if (!msgcode_ok()) return;
    st->spacing = v * unit;
    var_get_real_field(doc, "&TYPE  ", &v);
    if (!msgcode_ok()) return;
    st->tack_type = static_cast<int16_t>(std::lround(v));
    var_get_real_field(doc, "&MINLEN", &v);
    if (!msgcode_ok()) return;
    st->preferred_length = v * unit;
    var_get_real_field(doc, "&ABSLEN", &v);
    if (!msgcode_ok()) return;
    st->minimum_length = v * unit;
}
