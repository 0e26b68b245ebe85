// Distributing imported attributes: the attribute sections of an imported
// document moved into the standard structure of a design or a layout, at
// the layers that the targets of their tuning entries name.

#pragma once

#include <vector>

struct zdoc_tag;
struct zitemtree;
struct zimporttune;
struct zimpattrtab;

constexpr int DISPLAY_TEXT_LEN = 132;

// Rebuilds the document's tree; 1 when a section found no place for its
// target, else 0.
int import_distribute(int kind, zdoc_tag* doc, zimporttune* tune, zimpattrtab* table, int layout,
                      bool part_of_chain);
// The section that receives new entries of node: node itself while its last
// line is below 29501, else the first "U<n>" below it with room, else a new
// one.
zitemtree* oneup_section_for(zitemtree* node);
// The placed designs of an imported layout become one-ups of its "L1"
// section: each is unlinked from where it was, named "N<n>" after its new
// line (100 after L1's last, n the line / 100) and put in; one that finds
// no line left is freed. Nothing moves without an "L1".
void includes_as_oneups(zitemtree* root, const std::vector<zitemtree*>& includes);
// The colour sections of an imported PostScript file move, each at the next
// line, into dest (the layer of target "8"); without dest they are freed.
void colour_sections_move(zitemtree* dest, const std::vector<zitemtree*>& sections);
