// Colour commands: BACKCOLOR sets the display colour roles from the colour
// cube, CMYK adds a colour to the document's colour table (or converts one to
// RGB into variables), COLOR recolours or queries the graphic sections of a
// section (class 1000 + colour, stroke code, stroke width in the header).
#pragma once

struct zdoc_tag;
struct zitemtree;
struct zview_tag;

// BACKCOLOR n1 .. n8: role i takes cube entry n_i rounded. A number outside
// the cube (0 to 26) gives "UIDVAL" and leaves every role as it was.
void backcolor_cmd();
// CMYK c m y k [variables]: see the handler for the two forms.
void cmyk_cmd();
// COLOR CLAss n | VARiable | APPend path, with COLOR m, FILL, STROKE and the
// section and level options. "UIDMIS" without CLAss, VARiable or APPend.
void color_cmd();
// Adds the colours of the workspace file at path to the document's colour
// table, each reusing a near-equal colour; a file that does not open leaves
// its open code, one with a percentage outside 0 to 100 adds nothing
// ("UIDVAL"). Returns the number of colours read.
int colour_file_append(zdoc_tag* doc, const char* path);

// DESCOLOR CMYK|COLOR ITEMREF: the closed outlines of the design (its lines,
// arcs and beziers at lines 1.00 to 101.00) become a filled background
// section "BG<n>" at ITEMREF, replacing the entry there: one outline gives
// one filled section, several outer outlines a container of "P1", "P2", ...
// "UIDMIS" without a colour or ITEMREF, "WILNON" without lines, "UKFEND"
// without loops.
void descolor_cmd();
// Inserts the node as a section named label + the ITEMREF line / 100 at that
// line of the view's section; the view's current line becomes the line +
// 1.00. On a code the node is freed and null returned.
zitemtree* itemref_section_insert(zdoc_tag* doc, zview_tag* view, const char* label, zitemtree* node);
