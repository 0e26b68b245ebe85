// Distributing imported attributes: the attribute sections of an imported
// document moved into the standard structure of a design or a layout, at
// the layers that the targets of their tuning entries name.

#pragma once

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
