// STRAPADD: a strap between two paths of tack lines (rule type 103): the
// closed region from P3 along the tack lines to P1, across to P2, along to P4
// and back to P3, with the cutting lines inside it, written as a labelled
// line "STRAP"; the tack lines that the paths double leave the document.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;

constexpr int16_t strap_tack_type = 103;
constexpr int16_t strap_type = 109;
constexpr int16_t strap_path_pointage = 10;
constexpr int16_t strap_end_pointage = 4;
constexpr float strap_double_tolerance = 0.127f;

// The strap's items (region chain first, then the cutting lines inside it)
// for the four points; "WILNON" without tack lines, "UINPTH" without a path
// from P3 to P1 or from P2 to P4. Removes the doubled tack lines.
zitem* strap_build(zdoc_tag* doc, zcoord_tag p1, zcoord_tag p2, zcoord_tag p3, zcoord_tag p4);
// STRAPADD: the eight positional values, written at the view's current line.
void strap_add();
