// The workspace-level handling of documents and views that builds on higher
// folders: CLEar of a workspace, a view attached to a document with a fresh
// stage record, the default overlay text and the view state restored from the
// variables a workspace saved.

#pragma once

struct zdoc_tag;
struct zview_tag;

// The command CLEar.
void doc_clear(zdoc_tag* doc, zview_tag* view);
// Shows the document's position in the view with identity transforms and a
// fresh stage record; with fresh_filter also a reset filter and the first
// plotting style.
void view_attach(zdoc_tag* doc, zview_tag* view, bool fresh_filter);
// The default overlay text; out holds at least 512 bytes.
void overlay_list_default(zdoc_tag* doc, char* out);
// Puts back the view's layer filter, current point and plotting style from the
// variables the workspace saved (STATE.OVSON$, STATE.CURX, STATE.CURY,
// STATE.PSTYL$); from_scratch takes the layer text from the design instead.
// False with the message code cleared when a variable could not be read.
bool view_restore_state(zdoc_tag* doc, zview_tag* view, bool from_scratch);
