// Objects from options: the section a command works on (possibly in a design
// file loaded for it), items at option lines, lists of item references, the
// global item filter built from kind and criterion options, and the anchor
// code of the justification options. Failures are message codes; where a
// keyword is echoed, the option alone is first written as the command text.

#ifndef KVD_KERNEL_RUNTIME_OPTION_OBJECTS_H
#define KVD_KERNEL_RUNTIME_OPTION_OBJECTS_H

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemref;
struct zitemtree;
struct zdoc_tag;
struct zrefset;
struct zcriterion;

// The section the command works on (FILe, SECtion, ALL, the view's position).
// With writable: "UIKCON" for FILe, "UISWRT" inside a placed design. A document
// loaded for FILe stays with the reference (release it with itemref_release_doc).
void opt_get_section(bool writable, zitemref* ref);
// The section named by text n (path_resolve_current).
void opt_section_by_path(int n, zitemref* ref);
// The section named by text n from the view's (or document's) position.
void opt_section_by_path_up(int n, zitemref* ref);

// A copy of the item at the line of value v in the section of text t;
// "UILNEX" without one, "UISWRT" for a writable item of a placed design.
void opt_get_line_node(int v, int t, bool writable, zitem** item, zitemref* ref);
// The same with the value rounded to the nearest hundredth (value*100 + 0.5,
// floored) instead of the line-number rule: "UILNEX" when that names no line.
void opt_get_line_node_nearest(int v, int t, bool writable, zitem** item, zitemref* ref);
// The same; "UILDAT" unless the item is a line or arc.
void opt_get_tline_node(int v, int t, bool writable, zitem** item, zitemref* ref);
// A copy of the line or construction line at the option line, moved by the
// reference's placement.
void opt_get_line_item_copy(int v, int t, bool writable, zitem** item, zitemref* ref);
// The item (not a copy) at the line of value v in the section of text t.
void optval_get_line_ref(int v, int t, zitem** item);
// The item at a line of the section named by the path; with walk_back an
// earlier line is tried while there is none; "UILNEX" when nothing is found.
void path_line_lookup(const char* path, int length, int line, bool walk_back, zitem** item);
// The segment of the line at the option line; a construction line is turned
// into a segment and *construction set.
void optval_get_line_geom(int v, int t, zgeomline_tag* geom, bool* construction);
// The same from the current view's section.
void opt_get_line_item(int v, int t, bool construction_ok, zgeomline_tag* geom, bool* construction,
                       zitemref* ref);

// The item references of keyword k from its (skip+1)-th on, resolved from
// base: one set per section, ranges of consecutive references to the same
// section merged. *next_text gets the number of the text after the last one
// read. The layout the front end leaves is described at the reader. Null when
// k is not given, has no texts or on failure ("UIDINV" when the texts do not
// fit the values). Picked references (the positional slot) given with ALL are
// copied into the other one-ups of their design and, for a picked knife,
// into the other knives of the layout; opt_get_item_refs_from reads them as
// given.
zrefset* opt_get_item_refs(int k, int skip, const zitemref* base, int* next_text);
zrefset* opt_get_item_refs_from(int k, int skip, const zitemref* base, int* next_text);
// The number of item references keyword k holds (two values each), 0 when k
// is not given; -1 with "UIDINV" when its texts do not fit its values.
int opt_item_ref_count(int k);
// The text number of reference n (from 1) of keyword k: the section path as
// evaluated. Only for n from 1 to opt_item_ref_count(k).
int opt_item_ref_text(int k, int n);
// Records every line range of every set as changed lines for undo (with
// copies of the old items), in list order, while the journal records.
void itemrefs_note_changes(const zrefset* list);

// Section nodes named by LAYERs (the root section without it); returns the count.
int opt_layer_sections(zdoc_tag* doc, zitemtree** out, int max);

// Anchor code from TOP, BOTtom, LEFt, RIGht and CENter: column + 3 * row;
// unchanged when none is given; "UIDSUR" for contradicting options.
void opt_get_anchor(int16_t* code);

// Fills the global item filter from the kind and criterion options; returns
// the graphics mode 0, 1 or 2.
int opt_item_filter_build(zdoc_tag* doc);
// opt_item_filter_build, then the depth limit and the section-name criteria.
int opt_item_filter_level(zdoc_tag* doc, int default_depth);
// The global item filter for lines and arcs from the LIN... options.
void opt_line_filter_build(zdoc_tag* doc);
// Adds the CLAsses ranges (key 25) to the global item filter.
void opt_filter_classes(float factor);
// A new criterion list holding only the ITEm ranges (key 8).
zcriterion* opt_filter_items();
void filter_range_count(bool extra, bool* restricts, int* count);
void opt_range_count(bool* restricts, int* count);

#endif
