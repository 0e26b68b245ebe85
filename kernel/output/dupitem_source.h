// The item that the duplicate-item command copies: the first usable item of
// the design file "DUPITEM.KVD" that the host writes for it.

#pragma once

struct zitem;

// True with a new copy (the caller frees it with item_free) of the first item,
// in line order, of "DUPITEM.KVD" that is not a construction line; false with
// *out null when the file cannot be read or holds no such item. The file is
// read into a scratch document that is freed again; nothing of the current
// document changes and no code is left.
bool dupitem_source_get(zitem** out);
