// Image commands: pictures (TIMAGE items) replaced by other pictures fitted
// into their box (REPIMAGE) and clipped by an outline drawn around them
// (CLIPIMAGE). A clipped picture lives in a clip group: a section of class 992
// holding the section "CLIP" (class 991, the outline, line 100) and the
// picture at line 200.
#pragma once

#include "kernel/geom/geom_types.h"

struct zitemtree;
struct zimageitem;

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
