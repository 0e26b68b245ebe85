// Records and enumerations that cross the library's interface. The geometry
// records, the item records and the file kinds are defined in the headers
// beside this one, which the kernel includes too, so that a host and the
// kernel share one layout; documents, views, section nodes, filters and scan
// states stay opaque to a host.
#pragma once

#include "KVDLib/kvdlib_filekind.h"
#include "KVDLib/kvdlib_geom.h"
#include "KVDLib/kvdlib_items.h"
#include "KVDLib/kvdlib_text.h"

#include "KVDLib/kvdlib_export.h"

struct zdoc_tag;     // a document (design, layout or 3D workspace)
struct zview_tag;    // the view state a document object keeps beside its document
struct zitemtree;    // a node of a document's section tree
struct zseldata;     // a selection filter
struct zscandata;    // the state of a scan

namespace KVDLib {

// The document classes: 1 design (CCadDesDoc), 2 manufacturing layout
// (CCadMfgDoc), 3 3D workspace (never opened as a document).
enum CadDocType : int {
    CADDOC_DESIGN = 1,
    CADDOC_MFG = 2,
    CADDOC_3D = 3,
};

// Longest texts the library writes into host buffers (which have no size in
// the signatures): names and paths of documents hold at most 260 characters
// and a terminator; text variables and text expressions at most 4,095 and a
// terminator.
constexpr int KVD_NAME_MAX = 260;
constexpr int KVD_TEXT_MAX = 4095;

}  // namespace KVDLib

// The layer table of a design: entry 0 is the main design "S", entries 1 to
// count the overlays. The host allocates it.
constexpr int KVD_OVERLAYS_MAX = 100;
constexpr int KVD_OVERLAY_NAME_LEN = 132;
struct zoverlaysused {
    char names[KVD_OVERLAYS_MAX + 1][KVD_OVERLAY_NAME_LEN];  // zero-terminated
    short count;                                            // "ZNOL"
    int classes[KVD_OVERLAYS_MAX + 1];                      // layer class of each overlay
    unsigned char plotted[KVD_OVERLAYS_MAX + 1];            // 1 when the filter selects it
};
