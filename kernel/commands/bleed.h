// Bleed lines: how far printing runs past the cut outline of a one-up. The
// BLEED command puts them into a new section "BL"; the export worker hands
// them to the host for a print item.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zseldata;

constexpr int BLEED_PANELS_MAX = 100;

// Arguments of bleed_build.
struct zbleedargs {
    zdoc_tag* doc;
    const zcoord_tag* points;   // points inside panels that are not bled
    int point_count;
    float d1;                   // bleed distance
    float outline_param;        // start tolerance of the one-up outline
    bool per_type = false;      // edges the panels give move to d2 (cuts) or d3 (others)
    float d2 = 0.0f;
    float d3 = 0.0f;
    const zitem* const* chains = nullptr;   // panels given as closed chains instead of points
    int chain_count = 0;
    bool varnish = false;       // varnish panels (types 85 and 213) inset by d4 and joined
    float d4 = 0.0f;
    float join = 0.0f;          // a varnish panel this near the bleed line is merged into it
    const zseldata* filter = nullptr;   // its section orders limit the design's lines (a print item's)
};

// Removes backtracking pairs, then turns every counter-clockwise arc of a
// radius below x + 0.005 and shorter than 0.2 x the chain's length into the
// straight line between its ends.
void chain_straighten_tight_arcs(float x, zitem** chain);

// The closed outline around p among the section's lines: from the first
// crossing of a ray to the right (more than 0.015 off), paths are followed
// with gaps from 0.005 up to 3 until one holds p (three ray starts at most);
// a path found with a small gap gives way to a tighter one found with a
// larger gap. Backtracks are removed and tangent neighbours joined. Null
// when none holds p.
zitem* outline_around_point(zdoc_tag* doc, zitemtree* section, zcoord_tag p);

// Builds the bleed lines into *out: 1 when lines were made, 0 when not (or
// on a message code), 2 when the design has no outline. More than 100 points
// give "UILSPA"; a point with no closed path around it gives "UINPTH".
int bleed_build(const zbleedargs& args, zitem** out);

// BLEED: OFFset d1 and the points of panels left unbled.
void bleed_cmd();

// The bleed lines of a print item for the host: the points are given on the
// sheet and mapped back into the design; the lines come back on the sheet.
// Returns the number of items, 0 when there are none or a point lies in no
// panel. The message code is cleared.
int bleed_lines_generate(zdoc_tag* doc, int print_item, float bleed, const zcoord_tag* points, int count,
                         float outline_param, zitem** out);
