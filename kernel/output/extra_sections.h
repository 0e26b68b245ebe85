// The extra tooling sections of an output root: the numbers of the blanker's
// grid cells ("BARID"), the cut and crease annotation ("CCANN") and the
// rubber outputs ("RUBFILL", "RLFILL", "RUBELN", "RLELN"), each made when the
// process options ask for it and inserted at its own line.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemref;
struct zitemtree;
struct zseldata;
struct zprocoptparams;

// Lines of the extra sections in the output root.
constexpr int OUTPUT_LINE_RUBFILL = 10;
constexpr int OUTPUT_LINE_RLFILL = 20;
constexpr int OUTPUT_LINE_BARID = 710;
constexpr int OUTPUT_LINE_RUBELN = 710;
constexpr int OUTPUT_LINE_RLELN = 720;
// The rule-type code of etched numbers and labels.
constexpr int16_t OUTPUT_ETCH_CODE = 18;

// Names the node and inserts it into the root at the line or, when that line
// is taken, at the next free one; false (the node freed) when none is left.
bool output_root_insert(zitemtree* root, zitemtree* node, const char* name, int line);
// The number texts of the blanker's grid cells ("N%d" sections of
// ":BLKFRAME:GRID" with a box), in the default font, height the blanker
// number height x 0.254 x the transform's scale; plot_text 2 and above turns
// them into outlines (mirrored with the output), 1 (or 2 and above without
// the font's outlines) into the default font with the code, 0 leaves them. Null without the switch, the grid or a number.
zitemtree* blanker_cell_numbers(zdoc_tag* doc, const ztransform_tag& xform, bool mirrored,
                                const zprocoptparams* opts, int plot_text, int16_t code);
// "BARID" at line 710 when the blanker switch is on and the filter takes
// the document's "BLKFRAME".
void blanker_output_section(zdoc_tag* doc, const zseldata* filter, const zprocoptparams* opts,
                            const ztransform_tag& xform, bool mirrored, zitemtree* root);
// The cut and crease annotation when bit 0x800 of the output switches asks
// for it, inserted as "CCANN" one line after the root's last; returns the
// section (null without options, root, document or items).
zitemtree* cutcrease_output_section(zdoc_tag* doc, const zseldata* filter, const zitemref* root_ref,
                                    const zprocoptparams* opts, zitemtree* root);
// The rubber fills and labels asked for: rubber_flags bit 1 the die's rubber
// is chosen, bit 2 the rubber layout; the label flags as the layer filter
// gives them.
void rubber_output_sections(zdoc_tag* doc, const zprocoptparams* opts, const ztransform_tag& xform, bool mirrored,
                            int32_t rubber_flags, bool rubber_labels, bool layout_labels, zitemtree* root);
