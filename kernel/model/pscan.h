// Processed scans: the scans commands and the exported scan class use to read
// a workspace for output. A template record holds the settings; a walking
// record, started from it for each item reference and line range, walks the
// tree and hands every item through special rules and bridges, explosion,
// clipping to a window, print-item groups and the stage pipeline. Items
// handed out belong to the caller.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;
struct zitemref;
struct zseldata;
struct zscandata;
struct zchainnode;
struct zrefset;

// For mode 2 and above the positional item references of the current command
// are walked; on a message code *scan is null.
void proc_scan_start(const zitemref* ref, const zseldata* filter, int lines_wanted,
                     const ztransform_tag& placement, zchainnode* pipeline, int mode, zscandata** scan);
// "UFAINC" when ref names no section; "UISWRT" in mode 3 for a reference
// inside a placed design.
void proc_scan_setup(const zitemref* ref, const zseldata* filter, zrefset* set, int lines_wanted,
                     const ztransform_tag& placement, zchainnode* pipeline, int mode, zscandata** scan);
// The next finished item; the record while items remain, null at the end.
zscandata* proc_scan_next(zscandata** scan, zitem** item);
void proc_scan_begin(zscandata* templ, int lines_wanted, zscandata** scan);
void proc_scan_next_ref(zscandata* record);
void proc_scan_next_ref_walk(zscandata* record, zscandata** scan, zitem** item);
// When the command has at least `index` positional arguments and the scan
// owns a reference set, the set is replaced by the item references of the
// positional arguments from number `index` on.
void proc_context_from_args(zdoc_tag* holder, int index, zscandata* scan);
// A processed scan (mode 2) over the rules of a document.
zscandata* doc_rule_scan_start(zdoc_tag* doc, const char* type_text, zseldata* filter);
float holder_unit_factor(const zdoc_tag* doc);

// Finding sections by class through a processed scan.
struct zclassfind {
    int16_t cls;
    zscandata* scan;
};
void scan_find_class_start(const zitemref* ref, const zseldata* filter, zrefset* set, int cls,
                           zclassfind* record);
bool scan_find_class_next(zclassfind* record, zitemref* out);
