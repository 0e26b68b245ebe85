// Snap settings of a view: which snap marks the drag tool's snap engine makes
// on the view and how it tracks the pointer. A host switches them on the view
// of a document (CCadDoc::GetZView) through GetViewSnap, and draws the marks
// the view holds through GetViewSnapMark after each pointer move. Sections a
// host lists on the view with AddViewHandles offer the handle points of their
// box as snap points.
#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_geom.h"

struct zview_tag;

// Bits of zviewsnap::bits. Alignment tracking needs both SNAP_ALIGN bits and
// a level of at least 1; the other marks are made at level 1 or more in any
// mode but SNAP_MODE_NO_MARKS, whatever the alignment bits say.
constexpr int32_t SNAP_ALIGN_A = 0x1;
constexpr int32_t SNAP_AXIS_LINES = 0x2;    // horizontal and vertical lines through rested points
constexpr int32_t SNAP_NORMALS = 0x4;
constexpr int32_t SNAP_TANGENTS = 0x8;
constexpr int32_t SNAP_CARRIERS = 0x10;     // carrier lines of picked lines and arcs
constexpr int32_t SNAP_ALIGN_B = 0x100;
constexpr int32_t SNAP_ALIGN = SNAP_ALIGN_A | SNAP_ALIGN_B;

// Values of zviewsnap::mode.
constexpr int16_t SNAP_MODE_NORMAL = 0;
constexpr int16_t SNAP_MODE_NO_MARKS = 1;   // no marks are made (temporary ones still go)
constexpr int16_t SNAP_MODE_ANCHOR = 2;     // each snap point becomes the anchor; temporary marks stay

// Values of zviewsnap::changed, set by the engine for the host (cleared by the host).
constexpr int16_t SNAP_MARKS_DROPPED = 1;
constexpr int16_t SNAP_MARK_ADDED = 2;
constexpr int16_t SNAP_ALIGN_MARK_ADDED = 3;

// The snap record of a view.
struct zviewsnap {
    int32_t bits;         // SNAP_* bits above
    int16_t level;        // tracking level: marks are made at 1 or more
    int16_t mode;         // SNAP_MODE_*
    int16_t changed;      // SNAP_MARKS_DROPPED, SNAP_MARK_ADDED, SNAP_ALIGN_MARK_ADDED or 0
    int32_t arc_acquire;  // arcs the pointer passes over are remembered
};

// Room for a mark's text in GetViewSnapMark: 4,095 characters and a terminator.
constexpr int SNAP_MARK_TEXT_MAX = 4096;

// Kinds of AddViewHandles: items of the design, their handles written
// "HANDLE(...)"; one-ups placed in the layout's ":L1", their handles written
// "HANDLE1(...)" about the box of their plain items.
constexpr int VIEW_HANDLES_ITEMS = 0;
constexpr int VIEW_HANDLES_ONEUPS = 20;

namespace KVDLib {

class CCadDoc;

// The snap record of a view (null for a null view).
KVDLIB_API zviewsnap* GetViewSnap(zview_tag* view);
// Mark index (from 0) of the view: true with its geometry (a line, or an arc
// with a positive radius) and, when text is not null, its text (at most
// SNAP_MARK_TEXT_MAX bytes with the terminator); false past the last mark.
KVDLIB_API bool GetViewSnapMark(zview_tag* view, int index, zgeomline_tag* geometry, char* text);

// Lists what an item reference text names ("(:S1,2) (:L1,3..4)", paths from
// the document's root; 1,600 characters at most as the drag tool writes it)
// on the document's view: the drag tool then offers the nine handle points of
// its box (corners, edge mid points, centre) with their expressions. False,
// with the message code shown and nothing listed, for a path that does not
// resolve ("USNNOT"; for VIEW_HANDLES_ONEUPS also a document without ":L1"),
// an empty text ("UIDINV") or a longer text ("UITBUF").
KVDLIB_API bool AddViewHandles(CCadDoc* doc, int kind, const char* refs);
// Empties the handle list of the document's view.
KVDLIB_API void ClearViewHandles(CCadDoc* doc);

}  // namespace KVDLib
