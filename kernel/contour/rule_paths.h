// Rule paths of manufacturing output: the rules of selected rule types
// followed into continuous chains, classed by length, given a hole at one end
// (shared where chains meet) or, when short, a lead-in from an approach point
// where there is room, ordered for travel and handed back as output paths
// with the hole circles. Findings go to the build's code groups: 11 a short
// chain without a lead-in, 14 a lead-in without room, 19 two holes too close.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zoutpath;
struct zcodegroups;
struct zcontour;

// One entry of the rule-path table.
struct zrulepathtype {
    int16_t type;        // input rule type code
    int16_t word2;
    float width;         // rule width
    int16_t code;        // output code (the hole circles' type)
    int16_t kind;        // output kind
    float value;         // hole diameter, also the length allowance of the classing
    float angle;         // follow angle, degrees
};

// The tool table of codes 140 to 169 (index code - 140).
struct zruletool {
    int32_t kind;        // 5 marks a zone
    float width;
};
constexpr int ruletool_first = 140;
constexpr int ruletool_last = 169;
constexpr int32_t ruletool_zone = 5;   // the kind of a zone tool

struct zrulepathlimits {
    int32_t flag;        // nonzero: end holes without the junction tests
    int32_t word2;
    float short_limit;
    float leadin_step;
    float medium_limit;
    float long_limit;
};

// Code-group codes of the findings.
constexpr int32_t RULEPATH_NO_LEADIN = 11;
constexpr int32_t RULEPATH_LEADIN_CROWDED = 14;
constexpr int32_t RULEPATH_HOLES_CLOSE = 19;

// Rebuilds the output path list and returns its head: the hole circles (one
// path each with mode set, else one path), the other paths, then one path per
// chain, sorted by kind. tools has 30 entries (codes 140 to 169) or is null.
zoutpath* rulepaths_build(zdoc_tag* doc, const zruletool* tools, const zrulepathtype* table, int count,
                          const zrulepathlimits* limits, bool mode, zoutpath* extra, const zitem* items,
                          zoutpath** paths, zcodegroups* groups);
// The region of a zone path: a reversed copy, cut where it first returns to
// its start (or, returning to its first item's end, without that item and
// what follows), closed by a straight line, turned counter-clockwise and
// grown by the half width. Null when the offset vanishes.
zitem* zone_region_from_path(const zitem* chain, float half_width);
// Clips the contours to the regions of the zone paths (tool widths from the
// table): a contour left shorter than 0.005 goes; one cut gets class 2 and a
// hole at a kept end (cut inside: split in two, one hole each); one uncut
// with an end within 2 of a zone gets its hole at the other end.
void rulepaths_cut_by_zones(const zruletool* tools, const zitem* const* zones, int zone_count, zcontour** list);
// Reports under code 14 a copy of every lead-in of the contours that crosses
// a chain or an item of the list elsewhere than at its end, or whose start
// lies within 2 of one.
void leadins_check_clearance(const zcontour* contours, const zitem* items, zcodegroups* groups);
// Links the line and arc items of the section (and its sub-sections) whose
// type is an output code of the table through their link fields (the items
// stay in the tree); *out_section is the named section of the last one.
zitem* section_items_by_codes(zitemtree* section, const zrulepathtype* table, int count, zitemtree** out_section);
// Where exactly one rule of a table type runs into a hole circle (ends at
// its centre), the rule is drawn back to leave the allowance inside the
// circle and the circle is centred on the new rule end.
void rulecircles_to_rule_ends(zitemtree* section, const zrulepathtype* table, int count, float allowance);
// Gives lead-ins (type 173) the type of the item that follows them, in the
// innermost sections of the tree.
void leadins_take_rule_type(zitemtree* tree);
// Reports holes of the split sections ("SPLIT1", ... or the section itself)
// closer than 4.605 to another hole under code 19.
void splitholes_mark_close(zitemtree* section, const zrulepathtype* table, int count, zcodegroups* groups);
