// Face selection, copies and sections of a folded design: the source
// design's face outlines shared with its copies, the values of one face
// handed on to its copies, and the visibility of tear-away sets kept
// consistent. (The largest group of faces is kept by face_groups.h.)
//
// Outlines, outline sections and loop lists handed to copies stay the source
// face's: a copy marks them shared and never frees or edits them in place,
// so the source and its copies can be released in either order.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zface;

// Every other design of the fold model whose source is this design takes,
// face by face in chain order (as many pairs as both chains have), the
// source face's outline and "OUTSIDE" section, the same records.
void face_outlines_share_to_copies(zdoc_tag* doc, const zfolddesign* design);
// The faces of the other designs built from the same source that share the
// face's outline section take its loop list.
void face_loops_propagate(zdoc_tag* doc, const zfolddesign* design, const zface* face);
// The faces of the other designs built from the same source that share the
// face's inside section take its open inner lines.
void face_extra_propagate(zdoc_tag* doc, const zfolddesign* design, const zface* face);
// For each source design of a tear-away set (pieces above 0, set number
// above 0, piece number 0): when it is hidden and a later piece of its set
// is shown, its pieces show; otherwise they hide. Later designs of the set
// that are not pieces take the opposite.
void tearaway_visibility_sync(zdoc_tag* doc);

struct zitem;

// For each sub-section of the face's print section (lines 1 to 30000, in
// line order) that has a child "CLIP": the child is emptied and refilled,
// below line 29900, with a copy of the face outline whose items are of code
// 14 with pointage 0.
void face_clip_sections(zdoc_tag* doc, const zfolddesign* design, zface* face);
