// Tool layers and panel fitting for GEOMtool: the layer sections of a
// parametric tool and the design sections they land in (made when missing),
// the eraser lines (rule type 214) that remove the design lines they cover,
// and the fitting of a tool onto a panel of the design (PULldown).

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zitemref;

constexpr int16_t TOOL_ERASER_TYPE = 214;
constexpr int TOOL_LAYERS_MAX = 200;       // layer sections taken from one tool
constexpr int TOOL_LAYER_NAME_LEN = 20;    // layer names held (longer ones name nothing)
constexpr float TOOL_DOUBLES_TOLERANCE = 0.127f;

// Copies of the items of rule type 214 in the document's sections, except
// those under sections of class 11, 13 or 99.
zitem* tool_items_of_type(zdoc_tag* doc, zitemtree* section);
// Deletes every line, arc and bezier of the type from the section and its
// sub-sections; the number deleted.
int tool_lines_delete_type(int16_t type, zitemtree* section);
// The layer sections of the tool: non-empty sections of its root at lines 1
// to 10199 (with PULldown only those of class 25, else none of class 11, 13
// or 99), at most max of them. *locked counts those whose target layer the
// current design marks as locked.
int tool_layer_list(zdoc_tag* tool, bool pulldown, zitemtree** sections, int max, int* locked);
// The design section a tool layer lands in (the current document is the
// design), or null; name (TOOL_LAYER_NAME_LEN + 1 bytes) gets the layer name
// ("MAIN" for the main layer). With make, a missing ":...:GEOM" section of
// a known layout layer is made.
zitemtree* tool_layer_target(zdoc_tag* tool, zitemtree* layer, char* name, bool make);
// Copies one tool layer through the transform into its target (a new overlay
// when it has none), in a new group section "GT<n>" inside a holder section;
// the layer's eraser lines first remove the target's lines they cover. The
// new group section, or null with a code.
zitemtree* tool_layer_build(zdoc_tag* tool, zitemtree* layer, const ztransform_tag& xform);
// PULldown: finds the tool's panel in the design, sets the tool's panel
// measures "L", "D", "L2", "D2", "OFFX" and "OFFY" and gives the panel
// transform. False when the design holds no matching panel or no outline
// around it (the transform is then the identity).
bool pulldown_panel_measure(zdoc_tag* design, zdoc_tag* tool, ztransform_tag* out);
// The final fitting: the tool's lines moved to the origin, then the panel
// transform.
void pulldown_transform(zdoc_tag* tool, const ztransform_tag& panel, ztransform_tag* out);
// Runs the double-line pass between the design's root and a section of it
// that was just filled: the section is taken out of its parent for the pass
// (so that it is never compared with itself) and put back at its line.
void tool_result_doubles(zdoc_tag* design, zitemtree* result, float tolerance);
