// Item text and placed-design builtins: the texts that text and dimension
// items hold (text, expression, description, file number, number format) and
// the properties of a section item that places another design file (class,
// file name, position, mirroring, rotation, scale, and the print items of the
// placed design). Each pops one item operand and pushes one result.
#pragma once

// TEXt, CALCEXPr, DESC, FILENUM and FORmat by builtin number. "UILTXT" for a
// kind that holds no such text; the codes of the item operand pass through.
// Nothing is pushed on a failure.
void builtin_item_text(int number);
// CLAss, FILENAMe, FILEPOS, FILENEG, FILEROT, FILESCAle, ITEMNAME, NUMITEMS
// and PRINTID by builtin number: "UILSEC" for an item that is no section,
// "UILFIL" (all but CLAss) for a section that places no design file.
void builtin_placement(int number);

struct ztransform_tag;
// The rotation of a placement in degrees, in (-180, 180]: the direction of
// its first column (a, c), reflected (180 - angle) when it mirrors.
float placement_rotation_deg(const ztransform_tag& t);
