// Referenced workspaces, cursor and current point after a load: a design
// that another design refers to by file name is loaded once into the chain;
// after a load the document's references point at its root, and the view
// continues after the last line with its current point and direction taken
// from the item there. Also a named document with an empty root, and the
// items of a whole file as one flat list.

#pragma once

#include <cstdint>
#include "kernel/model/line_queries.h"

struct zdoc_tag;
struct zview_tag;
struct zitem;

constexpr int CURSOR_LINE_MAX = 30000;

// The chain document of that name, loaded when it has no root yet; null
// (with the code standing) when it failed to load.
zdoc_tag* workspace_load_referenced(zdoc_tag* chain, const char* name, bool search);
// Both references of the document to its root, in use; with a view also
// document_cursor_to_end.
void workspace_refs_reset(zdoc_tag* doc, zview_tag* view);
// Places the view after the last line of the document (next multiple of the
// numbering step; no current line beyond 30,000).
void document_cursor_to_end(zdoc_tag* doc, zview_tag* view);
// A named document with an empty root section.
void doc_init_empty_named(zdoc_tag* doc, const char* name);
// The items of a file as one flat list (null when none counted). Modes: 0
// lines and arcs only; 1 and above all kinds but construction lines, masks
// and file windows; 2 also null and section items; 3 lines, arcs and beziers.
zitem* file_read_item_list(const char* name, int mode);
zitem* file_read_item_list_plain(const char* name);
