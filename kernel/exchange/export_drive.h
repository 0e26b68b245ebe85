// Export driver: saving a design in a foreign graphics format walks it with
// a processed scan and hands every item to the format writer in the form it
// needs (DXF: plain geometry on layers named after the top-level sections).

#pragma once

struct zdoc_tag;
struct zview_tag;
struct zitem;

struct epsfstyle;

// Writes the document to its file name in the format of the mode (0 DXF;
// 3 and 8 the PostScript flavours), with the options of the current command
// (DIMension, INCH, TUNE, LEVel, ALL, SNAme, INClude, PIPe, PROcess, the
// transform options). table is the TUNE text (may be empty). Failures come
// back in the message code.
void export_drive(zdoc_tag* doc, zview_tag* view, int mode, int flag, const char* table);

// Fills the hooks kernel/exchange provides: save_export_drive of kernel/files
// (save.h) with export_drive. Called by kernel_hooks_install.
void exchange_hooks_install();

// The DXF layer of a section name (10 characters, blank-padded): "S" gives
// "0", an overlay section "O<n>" the text of its variable "O<n>N$" with "/"
// as "_", any other name itself. out holds 300 bytes; len gets the length.
void section_layer_name(zdoc_tag* doc, const char* section_name, char* out, int* len);
// Makes the DXF layer of a top-level section (section_layer_name) current.
void dxf_layer_set(zdoc_tag* doc, const char* section_name);
// For every top-level section of the design a text item with its layer name;
// with dims, one dimension item for each distinct pair of rule type and
// measured value. The caller frees both lists.
void dxf_layers_collect(zdoc_tag* doc, zitem** layers, zitem** dims);

// PostScript: makes colour number (from 1: the document's colours, then the
// TBLSTYDF styles) the writer's current colour.
void epsf_colour_set(zdoc_tag* doc, int number);
// The dash code of a rule type (0 solid, 2 dash-dot, 3 dotted, 4 long dash).
int epsf_dash_of_type(int type);
// Marks the rule type's group, switches the dash when it changes and makes
// the rule type current.
void epsf_type_marker(zdoc_tag* doc, zview_tag* view, int type, epsfstyle* style);
// The line style of a rule type, unless it is current already.
void epsf_line_type_set(zdoc_tag* doc, zview_tag* view, int type, epsfstyle* style);
// Writes the pieces of a pending special rule.
void epsf_special_flush(zdoc_tag* doc, zview_tag* view, epsfstyle* style);
