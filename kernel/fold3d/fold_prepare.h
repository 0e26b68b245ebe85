// Fold preparation: the foldable lines of a flat design copied into a work
// section and sorted by what they do in folding. Cut lines stay in the work
// section, creases go to its "CREASES" section, knock-out and break lines to
// "SPRULES"; every crease gets a label the fold model finds it by again.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/fold/gap_record.h"

struct zcontour;
struct zdoc_tag;
struct zitem;
struct zitemtree;

// Label kinds of the "FOLDA.N<kind>" / "FOLDA.<kind>.I<n>$" lists.
enum zlabelkind : int16_t {
    LABEL_NONE = 0,
    LABEL_KNOCK = 1,
    LABEL_BREAK = 2,
    LABEL_TEAR = 3,
    LABEL_TEARF = 4,
    LABEL_NORMC = 5,
    LABEL_TEARV = 6,
};

// The first kind whose list names the label; LABEL_NONE when none does. An
// arc named among the "TEARF" labels counts as "TEAR".
int16_t fold_label_kind(zdoc_tag* flat, const char* label, bool arc);

// Copies the lines of the flat design (top-level sections of classes 0 to 2,
// 19 and from 100; print and other no-fold sections dropped) moved by the
// transform into a new work section and returns it (null when nothing was
// copied). With collect, the fold model of the 3D workspace gets the label
// and a copy of every crease (`fold_labels`, `label_lines`) and the flat
// design as its source. Creases are joined, fitted to the cut lines and
// freed of cuts repeating them; markers of small gaps go to the problem
// list. A design lying far off the origin (its centre more than 5000 and
// more than twice its size away in x or in y) is moved to the origin, the
// label lines and problem lines with it; *shift receives the move (the
// identity when nothing moved). When type14 is given it receives copies
// of the lines of notch rules (rule kind 14, not among the "TEARV" labels)
// with their own line types, moved like the work section. Edge-band rules
// become cut lines of type 261; when profile is given it receives the
// profile of the last one met (linetype_wall_profile) and *profile_colour
// its colour (0 without a profile). When tears is given it receives copies
// of the lines of recompensation notches (the lines themselves become tear
// creases of type 108, or 109 with the rule's second flag). When contours is
// given it receives the contour list of the tear and label lines (line type
// 205, lines among the "TEAR", "TEARF" and "TEARV" labels, special rules of
// a cutting generation type) and of the creases meeting no cut line. Cut
// beziers become arcs in "EXPBEZ", arrows of arrow sections (classes 908,
// 909) "PARROWS", tear tapes "TAPES"; the other special rules named by no
// tear label are expanded into their pieces in "SPRULES" (wave, zigzag and
// scallop pieces with pointage 2, so that they count as outline). The
// lines of graphics sections (classes 1001 to 1999, 992) and arrow sections
// become type 14 and go back under copies of the sections they were found
// in (name, class and stroke kept), so that the faces' print and back-print
// sections and the background colours are found in them. Writes no
// message code.
zitemtree* fold_prepare_design(zdoc_tag* flat, zdoc_tag* ws, int design_no, const zgaprec* gap,
                               const ztransform_tag& transform, bool collect, zitem** problems,
                               ztransform_tag* shift, zitem** type14 = nullptr, zitem** profile = nullptr,
                               int32_t* profile_colour = nullptr, zitem** tears = nullptr,
                               zcontour** contours = nullptr);

// The wall profile of line type "TYPES.TP<line_type>.": the drawing its
// "WNAME$" names (a bare name found in the search directories only), its
// tiny items dropped, followed into one counter-clockwise chain, moved so
// that its middle lies on x = 0 and its foot (the lowest point over the
// middle fifth of its width) on y = 0, its arcs made lines, each item's
// subtype 1 when the corner after it is sharp, and started after the first
// sharp corner. *colour is its "COLOR" (0 when missing). Null for a line
// type of 0 or less, no name, no file, no items or more than one chain. A
// name with a folder, a drive, "." or ".." is refused with "UFANEX".
zitem* linetype_wall_profile(zdoc_tag* doc, int line_type, float* colour);
