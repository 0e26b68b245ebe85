// Special-rule shapes: the pattern unit of a user rule type laid period after
// period along one line or arc of a chain, with lead-in and lead-out pieces,
// the burn variant, the line's bridges carried onto the pieces, and the list
// routines used around the expansion (gap filling, joining through gaps,
// cutting lines at their bridges, full arcs to lines).
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;
struct zscandata;
struct zruletype;
struct zbridgework;

// First/last flags of an item within its chain.
constexpr int SR_LAST = 1;
constexpr int SR_FIRST = 2;

// Expands one item of a chain into its pieces: *item (consumed) becomes the
// list of pieces. start_offset is used up by the first item; end_offset
// applies to the last. The phase the laying hands on goes to the scan.
void special_rule_repeat_item(zscandata* scan, const zruletype* entry, int mode, int first_last,
                              int land_end, float land, float* start_offset, float end_offset,
                              int16_t gap_code, zitem** item, const zitem* next);

// The period loop along one segment. pattern is the scaled unit; pieces are
// appended to *out. *phase comes in as the start of the first period and goes
// out as the start of the next period on the following item.
void special_rule_lay_pattern(const zitem* pattern, float period, float pattern_length,
                              const zgeomline_tag* seg, const zitem* tmpl, int first_last,
                              int land_end, float land, float* start_offset, float end_offset,
                              int16_t gap_code, float gap_start, float* phase, zitem** out,
                              const zitem* next);

// The burn variant: the item keeps its geometry and gets code 1; a scallop's
// ends move sideways by (SLOT - 0.7112) / 2.
zitem* special_rule_burn_item(const zruletype* entry, zitem* item);

// Carries the bridges of the expanded line (segment and bridge work) onto the
// pieces; a bridge too wide for its piece removes the piece. With a non-zero
// cut-at-bridges setting the pieces are cut at once.
void special_rule_bridges(zdoc_tag* doc, int cut_at_bridges, const zgeomline_tag* seg,
                          const zbridgework* work, const zruletype* entry, float scale, zitem** pieces);

// Puts a copy of the template between every two pieces, before the first and
// after the last, covering what the pieces leave open along the template.
void itemlist_fill_gaps(const zitem* tmpl, zitem** pieces);

// Where a cut piece bridges the gap between two crease pieces, a copy with the
// crease code goes between them; then tangent neighbours are joined.
void itemlist_join_through_gaps(const zitem* cuts, zitem** creases);

// Replaces each line with bridges by the pieces between its selected bridges
// (flags bit 0 inner bridges, bit 1 end bridges of crease-like lines); true
// when any line was cut.
bool lines_cut_at_bridges(zdoc_tag* doc, const zruletype* entry, float scale, int flags, zitem** list);

// Every arc of the list sweeping more than 1.9 pi becomes the line between its ends.
void itemlist_full_arcs_to_lines(zitem* list);
