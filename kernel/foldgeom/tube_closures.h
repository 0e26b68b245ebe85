// Closure builders of recognised tube ends: the four end panels that tube
// recognition classified are prepared to fold as one locking closure: new
// faces cut off along new fold lines (mode 2), curl parameters on the faces
// that bend over their width, and narrow angle limits on the panel folds.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zface;
struct zfold;
struct zfolddesign;
struct zposeface;
struct ztubepanel;
struct ztubework;

// Sets the five curl parameters of a face (half width, width, start angle,
// end angle, pi), making its parameter block when it has none. With a save
// list the previous values are pushed onto its head first (a face without a
// block saves zeros with pi as its fifth value).
void face_curl_set(zposeface** save, zfolddesign* design, zface* face, const float values[5]);

// The three closure families. Each takes the panels and the working set of
// the recognition (outlines and match records in the panels' frames); mode 2
// cuts new faces off the panels, other modes curl the faces across the
// panels' rule-type-101 folds. The save list (or null) collects the curl
// parameters that change.
void closure_build_first(zdoc_tag* doc, zposeface** save, zfolddesign* design, ztubepanel* panels,
                         ztubework* work, int mode);
void closure_build_second(zdoc_tag* doc, zposeface** save, zfolddesign* design, ztubepanel* panels,
                          ztubework* work, bool mirror, int mode);
void closure_build_third(zdoc_tag* doc, zposeface** save, zfolddesign* design, ztubepanel* panels,
                         ztubework* work, bool full, bool mirror, int mode);
