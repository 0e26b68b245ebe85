// The ejection-rubber data of a document.

#include "kernel/tooling/rubber_data.h"

#include "kernel/model/document.h"

// Hangs new, zeroed rubber data on the document after freeing any it had; without a document the
// caller keeps it.
zrubberdata* rubber_data_new(zdoc_tag* doc)
{
    zrubberdata* r = new zrubberdata{};
    if (doc) {
        rubber_data_free(doc);
        doc->rubber = r;
    }
    return r;
}

void rubber_data_free(zdoc_tag* doc)
{
    if (!doc || !doc->rubber) return;
    delete doc->rubber;
    doc->rubber = nullptr;
}
