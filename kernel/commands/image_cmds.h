// Image commands: pictures (TIMAGE items) replaced by other pictures fitted
// into their box (REPIMAGE) and clipped by an outline drawn around them
// (CLIPIMAGE). A clipped picture lives in a clip group: a section of class 992
// holding the section "CLIP" (class 991, the outline, line 100) and the
// picture at line 200.
#pragma once

#include <vector>

#include "kernel/core/geom_types.h"

struct zitemtree;
struct zimageitem;
struct zitem;

constexpr int CLASS_CLIP_GROUP = 992;
constexpr int CLASS_CLIP_OUTLINE = 991;

// The pictures the entry at the line of the section holds: a picture item
// counts 1; a section (a clip group or any other) counts the pictures inside
// it and gives the last one with its section. Returns the count; entry,
// picture and picture_section are null when there is no entry.
int image_entry_find(zitemtree* section, int line, zitemtree** entry, zimageitem** picture,
                     zitemtree** picture_section);
// The transform that maps the centre of source onto the centre of target,
// mirrored in x with mirror; with fit it scales by the largest factor that
// keeps source inside target less the margin on every side (y measured
// through the aspect). A side of 0.005 or less does not limit the factor.
void fit_transform(const zsize_tag* source, const zsize_tag* target, bool mirror, bool fit, float aspect,
                   float margin, ztransform_tag* out);

// REPIMAGE ITEMREF (the old picture) and a positional reference (the new
// one): the new picture takes the old one's place, fitted into its box.
// "UIDMIS" without both, "UILDAT" unless each holds one picture, the warning
// "WILUPD" for a picture replaced by itself.
void repimage_cmd();
// CLIPIMAGE ITEMREF (the picture) and the outline as positional references:
// the picture and the closed outline become a clip group "CLIP<n>" at the
// view's position. "UIDMIS", "UILNEX" (no entry), "UIDINV" (not a picture),
// "UILDAT" (other items in the outline), "WILNON" (no outline), "UKFEND"
// (the outline does not close).
void clipimage_cmd();

// The closed faces an outline makes (loops at the gap, holes joined to their
// outer loop), each as a chain of copies; the list is consumed.
std::vector<zitem*> outline_faces(zitem* list, float gap);
// Drops (and frees) closed faces shorter than 0.015 or whose length times
// 0.005 exceeds their area.
void faces_drop_slivers(std::vector<zitem*>* faces);
// The face the lines pick: each line longer than 0.1 whose middle lies within
// 0.05 of some face kills the faces it does not touch; -1 unless exactly one
// stays alive.
int face_pick_by_lines(const zitem* lines, const std::vector<zitem*>& faces);
// Fits the one picture of the source entry into the outline of the view's
// section (rule type 1, or CLAss) and puts it at the target line, clipped in
// a clip group "BG<n>" with CP; options SC, POSition, REVerse, TCN. FITIMAGE
// (fitimage set) takes the source entry away. 1 on success, else 0 with
// "UILDAT", "WILNON" or "UKFEND".
int image_paste_fit(zitemtree* source, int source_line, zitemtree* target, int target_line, bool fitimage);
// FITIMAGE: the picture of the positional reference into the outline, placed
// at ITEMREF. "UIDMIS" without both.
void fitimage_cmd();
