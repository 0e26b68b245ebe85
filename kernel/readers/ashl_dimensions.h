// ASHL import of dimensions: angle, linear, radius and diameter dimension
// objects become dimension items with their value, text style, template
// and placement; the fit of the value text against the dimension line sets
// the item's two end lengths.
//
// Points of the items: a linear dimension's dimension line runs p1 to p2
// and its extension lines from the objects' points p3 and p4; an angle's
// legs run p3 to p1 and p4 to p2; a radius or diameter dimension measures
// from the centre p4 to the point p2 on the circle, its line running from
// the inner end p3 (on the radius line) to the outer end p1 (towards the
// text).
#pragma once

struct vtlObject;
struct zashltuning;
struct zcoord_tag;
struct zdimitem;
struct zdoc_tag;
struct zitem;

// The dimension item of a dimension object at line, or null (types 14, 17
// and others). Leaves no message code.
zitem* ashl_dimension(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, int line, double mm);
// Size, font, angle, template, display text and its measure of a dimension;
// text_point in millimetres.
void ashl_dim_text_style(const zashltuning* t, zdoc_tag* doc, zdimitem* d, const zcoord_tag* text_point,
                         const vtlObject* object, double mm);
// 1 when the value text does not fit the dimension line (radius below 0: the
// straight line p1-p2; else the arc about centre from angle1 to angle2),
// else 0; sets the end lengths. Mode 2 places without giving up.
int dim_text_fit(zdoc_tag* doc, zdimitem* d, int mode, const zcoord_tag* centre, float radius, float angle1,
                 float angle2);
void ashl_angle_dim_place(zdoc_tag* doc, zdimitem* d);
void ashl_linear_dim_place(zdoc_tag* doc, zdimitem* d);
// The placement's status code (blank, "UIRSML", "UIRCEN", "UITOVL" or
// "UIAOVL") goes to status (7 bytes) when given; never to the message code.
void ashl_radial_dim_place(zdoc_tag* doc, zdimitem* d, char* status);
// The end of a radius line level with the text: of the points of the line
// through q and p at the text's x and at its y, the one nearer p.
void dim_line_point(const zcoord_tag* q, const zcoord_tag* p, const zcoord_tag* text, zcoord_tag* out);
// a / b, negated when c is negative.
float signed_ratio(float a, float b, float c);
