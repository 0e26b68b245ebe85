// Fold geometry services of the fold-model build: fold ends that stop short
// of a cut line linked to it by a cut line of their own, and the faces of a
// folded design reduced to its largest group joined by two-sided folds, and
// the test that keeps a sliver face holding its neighbours together.
#pragma once

struct zdoc_tag;
struct zitemtree;
struct zfolddesign;
struct zface;
struct zfold;
struct zcoord_tag;

// For each end of each fold (the first, then the other), fold_end_link.
void fold_ends_link(zdoc_tag* doc, zitemtree* region, zfolddesign* design);
// The fold's end `end` (its other end `other`) linked to the nearest straight
// cut line (type 1 or 261) of the region within 2, and not within 0.005: a
// cut line (pointage 29999) from the end to its foot on that line, numbered
// after the region's last line. No link when another fold of the design
// leaves the end in nearly the same direction, or when the region's last
// line is 30000 already. Returns whether a link was added.
bool fold_end_link(zdoc_tag* doc, zitemtree* region, zfolddesign* design, const zfold* fold, zcoord_tag end,
                   zcoord_tag other);
// Keeps the group of faces joined through two-sided folds with the largest
// summed signed area; the other faces and the folds left without a face go,
// and the work chain is reset.
void faces_keep_largest_group(zfolddesign* design);
// When the faces sharing a fold with the sliver face (at most 20) would not
// stay joined by two-sided folds without it, the removal marks of the face
// and of those neighbours are cleared.
void face_sliver_keep_check(zfolddesign* design, zface* face);
// Fills the fold-model build's hooks (fold_build.h) and the image records'
// texture test (image_record.h). Called by kernel_hooks_install.
void foldgeom_build_hooks_install();
