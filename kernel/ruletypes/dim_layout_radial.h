// Layout of angle dimensions (an arc between two legs meeting at a vertex,
// its text on the arc or beside a leg) and of radius and diameter dimensions
// (a leader between the text and the circle), and the check that keeps a
// turned dimension's text upright.
#pragma once

struct zcoord_tag;
struct zdimitem;
struct zdoc_tag;
struct zfontdata;

// Angle layout with the anchor P (EXTend, POSition or the first measured
// point) and the keep flag. Codes: "UIRCEN" and the fit check's.
void angledim_layout_options(zdoc_tag* doc, zfontdata* font, const zcoord_tag* anchor, zdimitem* dim, int c,
                             bool keep, bool first_end, bool second_end);
// Measured points at radius r on the legs from the vertex; extension points
// closer than half a text size to them are set that far out along the leg.
void angledim_place_legs(zdimitem* dim, const zcoord_tag* vertex, float r, const zcoord_tag* u1,
                         const zcoord_tag* u2, float* a1, float* a2);
// An angle dimension from its two measured points and the normals of its
// legs; does nothing when a code is set; "UIDZER" for parallel legs.
void angledim_from_normals(float size, const zcoord_tag* n1, const zcoord_tag* n2, bool f1, bool f2, bool f3,
                           zdimitem* dim);
// Radius and diameter layout with the anchor P. Codes: "UIRCEN", "UIRSML",
// "UITOVL", "UIAOVL".
void raddim_layout_options(zdoc_tag* doc, const zcoord_tag* anchor, int c, zdimitem* dim);
// Puts the text on the line through the arc point along u and sets the
// leader's far end and both end lengths for radius R.
void raddim_place_text(zdimitem* dim, const zcoord_tag* u, float r);
// After a transform with the upright-text switch on: a text turned by a half
// turn, or one that reads upright after a re-check of its fit, loses its turn.
void dim_text_upright_check(zdoc_tag* doc, zdimitem* dim);
