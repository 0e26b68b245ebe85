// Sections, placements and section paths: the header of a named-section node
// of the item tree (name, class, stroke, parent), the placement of another
// design inside a section, the making and naming of section nodes, the boxes
// of placed designs, the resolution of section paths (":", "^", ":L1:DIE")
// into item references, and unique section names.

#pragma once

#include <cstdint>

#include "kernel/model/item_tree.h"
#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;
struct zitemref;

constexpr int SECTION_NAME_LEN = 10;

// Placement of another design in a section: the transform maps the placed
// design into the placing section; the placement holds one use of the
// placed document.
struct zplacement {
    ztransform_tag xform;
    zdoc_tag* doc;
    zplacement* free_next;   // link while on the free list
};

// Header of a named-section node.
struct zsection_header {
    char name[SECTION_NAME_LEN];  // upper case, blank-padded, not terminated
    int16_t sclass;               // section class
    int16_t stroke;               // stroke code (mod 10 above 0: stroked outline)
    float stroke_width;
    zplacement* placement;        // set when the node places a design (kind 3)
    int32_t spare;
    zitemtree* parent;            // enclosing section node; null at a root
    zsection_header* free_next;   // link while on the free list
};

// ---- Headers, nodes and placements

zsection_header* section_header_new();
// A kind-2 node with a new header named `name` (at most 10 characters).
zitemtree* section_node_new(const char* name);
// Gives the node a new header named prefix + number of the line.
void section_node_numbered(zitemtree* parent, zitemtree* node, int line, const char* prefix,
                           int cls);
// Makes `node` a named section and inserts it into `parent` at `line`.
void section_name_insert(zitemtree* node, const char* name, int line, zitemtree* parent);
// Moves the whole content of a section into a new sub-section at line 100.
void section_wrap_content(zitemtree* section, const char* name, zitemtree** out);
// Gives a kind-3 node its placement of the design named by path, opened in
// (or appended to) the chain of doc.
void section_place_design(zdoc_tag* doc, zitemtree* node, const char* path,
                          const ztransform_tag* xform);
// Builds a kind-3 node for a section item placing a document at hand and
// inserts it into the parent section.
zitemtree* section_place_doc(const zitem* item, zitemtree* parent, zdoc_tag* placed);
zplacement* placement_new();
// Recycles a placement that holds no use of its document (the document
// pointer is only cleared).
void placement_free(zplacement* placement);
// Drops the placement's use of its document (freeing a design loaded for
// placement when no use remains) and recycles the placement.
void placement_release(zplacement* placement);
void section_header_release(zsection_header* header);
// Frees the pooled headers and placements to the heap.
void section_pools_release();
// Recomputes the box of every placing node below `node`.
void itemtree_refresh_embed_boxes(zitemtree* node);
// The box of the placed design mapped through the placement into `node`.
void placement_extent_set(zitemtree* node);
// Sets parent links and header parents of everything below `node`.
void section_header_parents_set(zitemtree* node);

// ---- Paths and item references

// Resolves a section path from `from` into `out`; writes a blank or a
// six-character code ("USNNOT", "UISNAM", "USNLNG") into code.
void section_path_parse(const char* text, int length, const zitemref* from, zitemref* out,
                        char* code);
// The same, reporting into the message code.
void section_path_find(const char* text, int length, const zitemref* from, zitemref* out);
// As section_path_find, for the paths of itemref_path_exact: an element
// "#line" (or "#line.nth") names the sub-section at that line (the nth
// section standing there), whatever its name.
void section_path_find_exact(const char* text, int length, const zitemref* from, zitemref* out);
// The sub-section of that padded name that a path element finds directly in
// the section; null when none.
zitemtree* section_child_named(zitemtree* section, const char* name10);
// Which of the sub-sections standing at node's line of the section node is
// (1 for the first); 0 when it is none of them.
int section_child_ordinal(zitemtree* section, const zitemtree* node);
void path_resolve_current(const char* text, int length, zitemref* out);
void path_find_or_parent(const char* text, int length, const zitemref* from, zitemref* out);
bool path_root_l1_exists(const zitemref* from, zitemref* out);
// Resolve from the document's current position; true when found (a failure
// clears the message code).
bool doc_path_resolve(zdoc_tag* doc, const char* text, zitemref* out);
bool path_parse_doc(const char* text, int length, zdoc_tag* doc, zitemref* out);
bool doc_path_is_empty(zdoc_tag* doc, const char* text);
// The line at which the section sits in its parent; -1 when not found.
int path_line_number_cur(const char* text);
zitemtree* section_find_child(zdoc_tag* doc, zitemtree* node, const char* name);
zitemtree* section_find_child_cur(zitemtree* node, const char* name);
// A section of that name anywhere below node (the node itself first).
zitemtree* section_find_named(const char* name, int length, zitemtree* node);
// The document of the chain of doc whose root is the root above node.
zdoc_tag* doc_of_node(zdoc_tag* doc, zitemtree* node);
// Recomputes the reference's placement from its placed-design nodes (and,
// with flag, from the placement of the current execution level).
void itemref_transform_update(int flag, zitemref* ref);

// Makes the 10-character name unique among the sub-sections of ref's section
// (mode 1 letter-and-digit suffix, mode 2 numeric suffix); "USNDEF" when no
// candidate remains or another mode meets an existing name.
void section_unique_name(int mode, const zitemref* ref, char* name);

// True for an entry of the section: a leaf or a section node, not the
// section itself.
bool section_entry_is(const zitemtree* node, const zitemtree* section);
// Calls visit(node) for every entry of the section (leaf or section node)
// in line order; stops early when visit returns false.
template <typename F>
void section_entries_each(zitemtree* section, F visit);

// ---- Template body

template <typename F>
bool section_entries_walk(zitemtree* node, const zitemtree* section, F& visit)
{
    if (!node) return true;
    if (section_entry_is(node, section)) return visit(node);
    if (!section_entries_walk(node->left, section, visit)) return false;
    return section_entries_walk(node->right, section, visit);
}

template <typename F>
void section_entries_each(zitemtree* section, F visit)
{
    if (!section) return;
    if (section_entries_walk(section->left, section, visit)) section_entries_walk(section->right, section, visit);
}
