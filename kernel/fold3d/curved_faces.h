// Curved faces of a folded design: which faces bend, the folds collected
// around a face, and the update pass that divides the bending faces into
// strips and links the crease paths to the strips they bound. A failure
// marks the fold model's failing face and stops every later step.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;
struct zcurvedstrip;

// Records the face as the fold model's failing face and clears the design's
// bend-mesh flag, unless a failure is held already. Null when it recorded
// this one, the document when one was recorded before.
zdoc_tag* foldmodel_error_set(zdoc_tag* doc, zfolddesign* design, zface* face);
// Whether the fold model of the document holds a failure.
bool foldmodel_failed(const zdoc_tag* doc);

// Updates every curved face of the design: pass 1 over all faces while it
// changes something, then one pass 2; then, without a failure, the path
// links and the side marks of the fold lines. Returns the passes run.
int folddesign_curved_faces_update(zdoc_tag* doc, zfolddesign* design);
// Divides the face (pass 1 or 2) when it has bend parameters or a curved,
// type-206 or glued fold; the division's changed flag, else false.
bool face_curved_update_if_needed(zdoc_tag* doc, zfolddesign* design, int pass, zface* face);
// The folds around the face into out (room for 100): the folds lying on its
// outline, the design's linked folds whose first face it is, parallel
// doubles dropped. Returns their number.
int face_folds_collect(const zfolddesign* design, zface* face, zfold** out);
// Sets the strip links of the crease paths from the curved faces' strips.
void folddesign_curved_links_update(zfolddesign* design);
// The strip's path1 and path2 from its folds: of a fold with two paths the
// one whose ends lie nearer the strip outline (the second on a tie).
void strip_paths_choose(zcurvedstrip* strip);
// Splits each fold line at the ends of its side pieces and marks the
// stretches between them with pointage 255.
void folddesign_fold_lines_mark_sides(zfolddesign* design);
// Whether the first fold of a kind-5 fold group has the face as one of its faces.
bool face_in_kind5_group(const zfolddesign* design, const zface* face);
