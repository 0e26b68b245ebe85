// "removedoublelines": the contours of a contour-database object written in
// batches into temporary designs, cleaned by the kernel (an output section
// with sample options, or the double-line deletion), and read back into one
// new container of contours.
#pragma once

#include "KVDLib/cad_doc.h"
#include "KVDLib/wksp_scan.h"
#include "platform/plax_db/plax_db.h"
#include "platform/zvlshr/zvlshr.h"

// The builtin: (object [, outputPass [, largeGap]]). The result container as
// a runtime value, or zbltin_bad_args without an object of type 7.
zvlobj ckr_removedoublelines(std::int32_t argc, zvlobj* argp);

// The work of the builtin on a database object: a new container holding the
// cleaned contours of every batch in scan order.
PLAX_obj* ckr_remove_double_lines(PLAX_obj* object, bool output_pass, bool large_gap);

// Reads the lines, arcs and beziers that a scan of the type gives into new
// contours of result: an item starting more than 0.01 from where the last
// ended (in x or in y) starts a contour, a contour whose ends lie within 0.01
// is closed; items of rule type 134 and other kinds are left out.
void ckr_scan_back(KVDLib::CCadDoc* doc, KVDLib::WkspScanType type, PLAX_obj* result);

// The sub-object filter of the walk: every sub-object.
extern "C" int ckr_accept_any(PLAX_obj* sub);
