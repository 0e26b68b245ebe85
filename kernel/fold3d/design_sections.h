// Finding the sections of folded designs and faces again by name: each design
// has "UNFOLDED:D<n>" by its place in the design chain, each face "FACE<k>" by
// its place in the face chain, with "OUTSIDE", "INSIDE", "PRINT" and
// "BACKPRINT" below it. The records keep direct pointers that these refresh.
#pragma once

struct zdoc_tag;
struct zitemtree;
struct zfolddesign;
struct zface;

// The child "D<n>" of UNFOLDED, n the design's place in the chain (0 when not
// in it); stored as the design's section and returned (null when absent).
zitemtree* folddesign_section_find(zdoc_tag* doc, zfolddesign* design);
// Finds UNFOLDED and the design's section again; a design whose position is
// below its place makes the design at that position take "D<position>".
void folddesign_section_refresh(zdoc_tag* doc, zfolddesign* design);
// Finds UNFOLDED and gives the k-th design of the chain "D<k>".
void folddesign_sections_refresh_all(zdoc_tag* doc);
// The section holding the design's geometry: its own below position 1, else
// the section of the design at its position, lowering the position while that
// section is empty.
zitemtree* folddesign_section_get(zdoc_tag* doc, zfolddesign* design);
// Gives the k-th face its section "FACE<k>" of the design's section.
void folddesign_face_sections_find(zdoc_tag* doc, zfolddesign* design);
// Sets every section and item field of the design's faces from the tree.
void folddesign_face_sections_load(zdoc_tag* doc, zfolddesign* design);
// 2 when an outline item after the first is of rule type 99 or does not start
// where the one before ends, else 1; stored in the face and returned.
int face_outline_state_set(zface* face);
