// Face selection, copies and sections of a folded design: the source
// design's face outlines shared with its copies, the values of one face
// handed on to its copies, and the visibility of tear-away sets kept
// consistent. (The largest group of faces is kept by face_groups.h.)
//
// Outlines, outline sections and loop lists handed to copies stay the source
// face's: a copy marks them shared and never frees or edits them in place,
// so the source and its copies can be released in either order.
#pragma once

#include <cstdint>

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

struct zcoord_tag;

// The face across the design from the point. A face whose outline is a strip
// (twice its area over its length below 1.005; the last such face) decides
// when the point lies on it, or when flag is given and the design has two
// faces one of which is that strip: with two faces the point moves to the
// strip's centre, out takes the far extreme of the other face's outline and
// the face farthest from the point is returned; else the point and out take
// the farther and the nearer middle of the first face's connectors (code
// 105; a single one paired with the outline's far extreme) and the first
// face is returned; *flag is set either way. Otherwise the axis through the
// design box's centre towards the face centre farthest from it, turned away
// from the point and reaching the box's width plus height each side, picks
// the face (not skip) whose outline crosses it farthest along, the crossing
// going to out; null when none crosses. Modes 1 and 2 restrict the choice to
// the faces of the current fold configuration's poses when it holds two or
// more; mode 2 returns its first face with an interior point. The design's
// section takes the design box as its extent.
zface* face_pick_across(zdoc_tag* doc, zfolddesign* design, int mode, const zface* skip, zcoord_tag* point,
                        zcoord_tag* out, uint8_t* flag);
// The face under the document's artwork panel: of the panel sections (class
// 908) of kind 5 with an outline child "L" (else "L1"), the one of largest
// signed outline area gives its text point, mirrored when the design is seen
// from inside; the last face whose box (within 0.005) and outline hold it is
// returned. Null without such a panel or face.
zface* artpanel_face(zdoc_tag* doc, const zfolddesign* design);
