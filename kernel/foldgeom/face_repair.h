// Face outline repair of a folded design: every face's outline diagnosed and,
// when it is open, doubled or degenerate, rebuilt by following its items or
// from the face's fold lines alone; notches across a fold bridged, spikes cut
// out and the arcs of hole outlines made lines. None sets a message code.
#pragma once

struct zdoc_tag;
struct zface;
struct zfolddesign;
struct zitem;

// Diagnoses the outline of every face of the design: gaps (items whose end
// lies more than 0.02 from the next start), back-tracks, open or area-less
// outlines. A doubled outline (cleaned length below 0.7 of it) or one without
// a closed contour is followed again (face_outline_refollow); disjoint closed
// contours, an open outline without a closing item or one without area is
// rebuilt from the folds (face_outline_from_folds); an open outline with a
// closing item becomes its counter-clockwise loops.
void face_outlines_repair(zdoc_tag* doc, zfolddesign* design);

// Rebuilds the outline by following its items (code 99 left out, doubles
// removed) and, unless the longest contour closes or is bridged closed by the
// others, closing it with the face's fold lines. A closed followed contour
// that differs from the outline (doubles removed, bridged) replaces it;
// nothing changes for a closed outline without doubles.
void face_outline_refollow(zdoc_tag* doc, zfolddesign* design, zface* face);

// Rebuilds the outline from the straight lines of the face's folds joined at
// their nearest ends; false (nothing changed) when the face has no fold.
bool face_outline_from_folds(zdoc_tag* doc, zfolddesign* design, zface* face);

// In a closed outline started at its longest fold line: where two cut items
// of a notch cross a fold line longer than 2, the notch part beyond the fold
// goes and a straight bridge joins the cut items 0.03 inside the crossings.
// True when a notch was bridged.
bool outline_cut_fold_notches(zitem** list);

// Cuts thin back-and-forth spikes out of every face outline (a run that comes
// back to where it left with an area below 0.5 or below 0.05 of its length)
// and stores the outlines that changed.
void face_outlines_despike(zdoc_tag* doc, zfolddesign* design);

// Every face whose hole loops hold an arc gets the arcs made lines (tolerance
// 0.5) and its inside section refilled from the holes.
void face_holes_arcs_to_lines(zdoc_tag* doc, zfolddesign* design);
