// The duplicating commands: a design or an item the host hands over (in a
// scratch file or, in scratch mode 2, set on the document) copied in as a new
// labelled line at the command's position; and FIXplot.

#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitemtree;

// The design to copy: in scratch mode 2 the section the host set on the
// document (its document's tables merged into the current one), otherwise
// the root of the named file read into *temp (freed by the caller with
// doc_free) with its tables merged into the current document. False, with no
// code, when there is none.
bool scratch_design_load(const char* file, zitemtree** root, zdoc_tag** temp);

// When ITEMREF is not given, the command's options become as if ITEMREF had
// been given with the view's current position: its section path as the text
// and the line value after the last comma as the value. Nothing changes when
// the position cannot be worked out.
void itemref_default_current();

// DUPITEM (ITEMREF optional): nothing happens, with no code, when the file
// cannot be read or holds no usable item.
void dupitem_cmd();

// DUPDESIGN (ITEMREF optional): the design of "DUPDESIGN.KVD" copied into a
// new section "DUP" + item number, class 900, its rule types, colours and
// fonts merged in first. Nothing happens, with no code, without a design.
void dupdesign_cmd();

// FITDESIGN (WINdow required, "UIDMIS"): the design of "FITDESIGN.KVD"
// turned by ROTate, scaled to fit the window shrunk by GAP, aligned by TOP,
// BOTtom, LEFt, RIGht, CENter (centred without them), copied in as "FIT" +
// item number, class 900.
void fitdesign_cmd();

// The FITDESIGN transform: turn by the angle, scale by the largest factor at
// which the turned box fits the frame shrunk by the gap, and move it into the
// frame at the alignment (1..9: columns left, centre, right by
// (alignment - 1) / 3, rows top, middle, bottom by (alignment - 1) % 3).
void design_fit_transform(const zsize_tag& frame, const zsize_tag& box, float angle, float gap, int alignment,
                          ztransform_tag* out);

// FIXplot: the view's current plot transform and settings become its fixed
// ones, which later output uses.
void fixplot_cmd();
