// Small scans of the layout code: the extent of the items a filter passes
// below a section, and the collection of copies of them.

#pragma once

#include "KVDLib/kvdlib_geom.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zseldata;

// Grows the box by the extent of every item (other than null and section
// items) that a scan of the section with the filter hands out; with
// lines_only only lines, arcs and beziers count.
void section_scan_extent(zdoc_tag* doc, zitemtree* section, const zseldata* filter, bool lines_only,
                         zsize_tag* box);
// The node of a section path of the document; null (and the code cleared)
// when it does not resolve.
zitemtree* doc_section(zdoc_tag* doc, const char* path);
