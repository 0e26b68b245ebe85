// The layout record of a manufacturing document and the overlay lookups that
// the workspace model uses: the record is recycled through a free list, and
// overlay n of a design lives in the section ":O<n>" (":S" for the design).

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitemtree;

struct zlayout {
    void* oneups;        // one-up data
    void* sheets;        // sheet data
    float* clearances;   // clearance per pair of rule-type codes (owned)
    int32_t clearance_count;
    zlayout* free_next;
};

// A zeroed layout record from the free list, hung on the document.
zlayout* layout_record_new(zdoc_tag* doc);
// Releases the document's layout record to the free list; the link becomes null.
void layout_record_free(zdoc_tag* doc);
// Returns a pending layout record to the free list and clears the holder.
void layout_pending_release(zlayout** holder);
// Frees the pooled records to the heap.
void layout_records_release();
// The section node of overlay n; null when it does not exist (the lookup's
// message code is cleared).
zitemtree* overlay_section_find(zdoc_tag* doc, int n);
