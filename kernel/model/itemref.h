// Item references: a section of a workspace as seen from a document, through
// the designs placed on the way down, with the placement that maps the
// section's coordinates to the document's. Also the path texts of a reference
// (":L1:DIE", relative paths), the reference text of a scan position
// ("(:L1,1.50)") and its inverse, the extent of a referenced section and the
// deletion of sub-sections by name pattern.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitemtree;
struct zscandata;
struct zseldata;

constexpr int ITEMREF_MAX_PLACED = 15;

// Plain value, copied freely; owns nothing.
struct zitemref {
    zdoc_tag* doc;                                       // document the reference starts in
    zitemtree* section;                                  // referenced section node
    std::array<zitemtree*, ITEMREF_MAX_PLACED> placed;   // placing nodes, outermost first
    int16_t placed_count;                                // 0..15
    uint8_t has_placement;                               // placement is not the identity
    uint8_t flag2;                                       // cleared by itemref_init, copied
    ztransform_tag placement;                            // section -> document
};

// Room a caller gives the path writers: a path never grows beyond this
// (longer paths are cut there).
constexpr int ITEMREF_PATH_MAX = 4096;

void itemref_init(zdoc_tag* doc, zitemtree* section, zitemref* ref);
void itemref_init_cur(zitemtree* section, zitemref* ref);
void itemref_copy(const zitemref* src, zitemref* dst);
bool itemref_equal(const zitemref* a, const zitemref* b);
bool itemref_contains(const zitemref* a, const zitemref* b);
zdoc_tag* itemref_named_doc(const zitemref* ref);
int itemref_tree_depth(const zitemref* ref);

// Path writers. dst holds cap bytes; the text is not terminated, *len is its
// length; whatever would pass cap - 1 characters is left out.
void itemref_path_append(const zitemref* ref, const zitemtree* node, int index, char* dst, int* len, int cap);
void itemref_path(const zitemref* ref, char* dst, int* len, int cap);
// The absolute path of the reference's section that finds that very section
// again (section_path_find_exact): a section without a name, with one that
// a path cannot spell, or with the name of a sub-section before it is
// written as "#line" ("#line.nth" for the nth section at its line).
void itemref_path_exact(const zitemref* ref, char* dst, int* len, int cap);
void itemref_path_relative(const zitemref* ref, const zitemref* base, char* dst, int* len, int cap);
void scan_path_relative(const zscandata* scan, char* dst, int* len, int cap);

// "(path,l.ll)" of the scan's position; buf holds ITEMREF_REFTEXT_SIZE bytes.
constexpr int ITEMREF_REFTEXT_SIZE = ITEMREF_PATH_MAX + 32;
void scan_ref_text(const zscandata* scan, char* buf);
// 1 with the path (terminated, path holds ITEMREF_PATH_MAX bytes) and the
// line number (value x 100, to the nearest line) when the text is a
// reference text; else 0.
int ref_text_split(const char* text, char* path, int16_t* line);
int scan_goto_ref_text(zdoc_tag* holder, const char* text, zscandata* scan);
int itemref_extent(const zitemref* ref, const zseldata* filter, zsize_tag* box);
void sections_delete_matching(const char* text, int length);
