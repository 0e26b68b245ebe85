// What the duplicating commands copy: a design file the host writes for them
// ("DUPDESIGN.KVD", "FITDESIGN.KVD", "DUPITEM.KVD"), read into a scratch
// document of its own, or, in scratch mode 2, the records the host set on the
// current document.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;

constexpr int16_t SCRATCH_MODE_MEMORY = 2;   // the host set the scratch records

// True with a new copy (the caller frees it with item_free) of the current
// document's scratch item in scratch mode 2, or else of the first item, in
// line order, of "DUPITEM.KVD" that is not a construction line; false with
// *out null when there is none or the file cannot be read. The file is read
// into a scratch document that is freed again; nothing of the current
// document changes and no code is left.
bool scratch_item_load(zitem** out);
