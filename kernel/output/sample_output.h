// Sample-table output: an output section turned into the tool groups of a
// sample table. The stages assign tools, sort the cuts into loops, make nicks
// at the bridges, the crease lines, the counter and the perforations, and
// finally sort everything into the table's fixed group sections.
#pragma once

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zcodegroups;
struct zsampleoptparams;

// The sample-table conversion of the output section (a manufacturing layout
// converts its STRIP section and its flattened one-ups, anything else the
// section as a whole). The options' T-junction fields are written.
void sample_output_build(zsampleoptparams* options, zitemtree* output, zcodegroups* groups);
// The whole conversion of one section of the document; with a border (the
// layout's "L1") no counter is made.
void counter_output_build(zdoc_tag* doc, zsampleoptparams* options, zitemtree* section, const zitemref* border,
                          zcodegroups* groups);

// The V-notch and re-compensation rules of the section as notch entries
// (copies): pointage = side (+2 for re-compensation), subtype 1 for a
// horizontal notch and 2 for a re-compensation, whose arc centre field then
// holds the side point (the start moved by the rule type's width to the
// right). Beziers become lines and arcs.
zitem* notch_rules_collect(const zitemref* section);
// Sorts the section's items into "OTHER" (100), "PERFA" (200) and "CUTS"
// (300), doubles removed; cuts lying on notches are kept out of the double
// removal. Returns CUTS or null when there is no cut.
zitemtree* cuts_sort(zdoc_tag* doc, zitemtree* section, const zitem* notches);
// The nick allowance: nick width plus unit factor times "CAL" times the
// caliper factor.
float nick_allowance(zdoc_tag* doc, const zsampleoptparams* options);
// Cuts the bridged items of the list at their bridges (with make-nicks on)
// and appends a code-17 nick per gap to *nicks; every item loses its bridge
// pattern; items that became too short are dropped.
void cut_nicks_make(zdoc_tag* doc, const zsampleoptparams* options, zitem** list, zitem** nicks);
// Every loop section below "CUTS" goes through cut_nicks_make; the nicks
// become "NICKS" after the output section's last line.
void sample_nicks_build(zdoc_tag* doc, const zsampleoptparams* options, zitemtree* section);
// Perforation, part-depth and reverse part-depth lines of the section
// become "PERFS" (their originals take code 0), sequenced and trimmed at
// their ends by the first perforation value (half for part-depth and
// reverse), never below 0.2.
void sample_perfs_build(zdoc_tag* doc, const zsampleoptparams* options, zitemtree* section);
// Crease rules of the section become the crease lines of the table
// ("CREASES"; their originals take code 0): with-grain or cross-grain,
// second-height and reverse, first or second tool; overlaps merged, the
// creases cut at the crossings of the cut tree (null without cuts) and of one
// another, free ends cut back by the crease cutback (a cutback below 0.01 is
// raised to 0.06 in the options when tool 0 keeps an end clearance) and
// collinear creases joined over gaps. Copies go to the three lists (plain,
// second-height, reverse) before the plain gaps are joined.
void sample_creases_build(zdoc_tag* doc, zsampleoptparams* options, zitemtree* section, zitemtree* cut_tree,
                          const zitem* notches, zcodegroups* groups, zitem** plain, zitem** second, zitem** reverse);
// The counter of crease tool k for the crease list (cleaned and reordered in
// place): one channel per straight crease (knife-cut with rounded or pointed
// ends, or routed passes), each between a group's include and end items, and
// for tool 0 the four counter-pen corner marks of the section's extent.
zitem* crease_counter_build(zdoc_tag* doc, const zsampleoptparams* options, int k, zitem** creases,
                            zitemtree* section);
