// The handle list of a view: sections (or any items) a host lists so that the
// drag tool's snap engine offers the nine handle points of their box (the
// corners, the edge mid points and the centre), written as
// "HANDLE(`refs`,n)", or "HANDLE1(`refs`,n)" for one-ups placed in ":L1",
// whose box is that of their plain items only. The expression evaluates to
// the point it was snapped to, since both read the same reference text the
// same way (handle_refs_extent).
//
// An entry keeps its reference text (absolute paths) rather than the
// reference set it was written from: a set holds tree nodes, which deleting
// lines frees, while the view keeps its list across commands. The text is
// read again on each pointer move; an entry whose paths no longer resolve
// offers nothing.

#pragma once

#include <cstdint>
#include <string>

#include "kernel/core/geom_types.h"

struct zview_tag;
struct zrefholder;

struct zviewhandle {
    int32_t kind;         // selection kind of the holder it came from (REFKIND_LAYER: "HANDLE1")
    std::string refs;     // its set as text, absolute paths, at most REFTEXT_HANDLE_LIMIT characters
    zviewhandle* next;
};

// Appends the holder's set to the view's handle list, written as the drag
// tool writes handle texts (sorted and folded, absolute paths, limit 1,600).
// Returns 1 when listed. Nothing is listed, and 0 returned, for an empty set,
// a kind the text form refuses ("UIDINV"; ":L1" missing for kind 20:
// "USNNOT") or a text longer than 1,600 characters ("UITBUF"). Works on the
// current document.
int view_handles_add(zview_tag* view, zrefholder* holder);
// The same for an item reference text ("(:S1,2) :L1,3..4", paths resolved
// from the current document's root); a path that does not resolve gives
// "USNNOT" and lists nothing.
int view_handles_add_text(zview_tag* view, int32_t kind, const char* refs);
// Frees the list; *list becomes null.
void view_handles_free(zviewhandle** list);

// The box whose handle points the entry offers: the union of the extents of
// the items its text names (plain items only for kind 20), as HANDLE and
// HANDLE1 compute it. False for an empty box or a path that no longer
// resolves; the message code is left as it was.
bool view_handle_box(const zviewhandle* handle, zsize_tag* box);
// "HANDLE(`refs`,n)" or "HANDLE1(`refs`,n)" into text (size bytes); false
// when it does not fit.
bool view_handle_expression(const zviewhandle* handle, int n, char* text, int size);

// The union of the extents of the items named by an item reference text
// ("1..5 :L1,2,7.. (S,3)"; a trailing "LEV 0" is ignored): words of an
// optional section path ended by a comma and comma-separated line ranges in
// hundreds. only_plain counts only items that are neither sections nor null
// items and limits the type codes. Returns false on a message code.
bool handle_refs_extent(const char* refs, int length, bool only_plain, zsize_tag* box);
// Handle h (1..9) of the box: columns min, middle, max of x; rows max,
// middle, min of y (1 the top left corner, 5 the centre).
zcoord_tag box_handle_point(const zsize_tag& box, int h);
