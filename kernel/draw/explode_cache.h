// Explosion caches of a document: the ring of extension lines already drawn
// while dimensions are exploded (so collinear ones are not drawn twice) and
// the dimension-chain records built for output. Both records are recycled
// through process-wide free lists and never returned to the heap.

#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitemtree;

constexpr int EXTLINE_RING_MAX = 20;

// An extension line made earlier: its start and vector; the ring is linked
// through next and its last record points back to the first.
struct zextline {
    zcoord_tag start;
    zcoord_tag vector;
    zextline* next;
};

// A dimension of a chain: its section, rounded value, span along its axis
// and a point.
struct zdimchain {
    zitemtree* section;
    float value;
    float lo;
    float hi;
    zcoord_tag point;
    zdimchain* next;
};

zextline* extline_new();
zdimchain* dimchain_new();
// Gives a list of chain records (linked through next) back to the free list.
void dimchain_list_free(zdimchain** list);
// Gives the document's extension-line ring and dimension-chain list back to
// their free lists and clears both heads; a null document is ignored.
void doc_explode_cache_free(zdoc_tag* doc);
// Records waiting on the two free lists (for tests).
int explode_cache_pool_size();
