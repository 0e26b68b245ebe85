// Conversion of older stripping-board sections. Older layouts kept the
// female board's edge and lower stripping holes as loose rules anywhere
// below "FSTRIP"; the conversion sorts them into the board edge
// "FSTRIP:STRIPOUT:DIE:FIXED" (rule type 175) and one "H%d" section of
// "FSTRIP:STRIPIN" per hole (rule type 176). Run after a restore.
#pragma once

#include <vector>

struct zdoc_tag;
struct zitem;
struct zitemtree;

// The female board: true when its sections were re-made. A board without
// "STRIPIN" is emptied and rebuilt from its edge and hole rules, what else it
// held kept in its "GEOM". A board with "STRIPIN" has the modifier sections
// "S" and "S2" of its fixed edge moved into "MOD" as "G%d"; the sections of
// its edge and hole loops stay where they match a loop of the board's rules
// (in place, of their type, with the loop's items), other sections holding
// such rules go and the loops left over are filed anew (true then). On both
// kinds of board the modifier lines (180) of "GEOM" become "MOD" sections
// "M%d". A board holding a line number past 30000 is left alone. Both
// conversions work on the document as the current one and record their
// changes as one undo step when the document keeps undo steps.
bool fstrip_convert(zdoc_tag* doc);
// The male board: its "STRIPOUT:GUL", "STRIPIN", "GEOM" and "AIRH" sections
// are made when missing. Every tool (its section: a plain tool, block, pin,
// block pin or rule section) and every loose upper stripping rule, block
// outline, tool line or air hole below a home moves to where its outline
// lies: into "STRIPIN" over a lower stripping hole, else into "GUL"
// (sections renamed "GT", "BLK", "BPIN", "PIN" or "RULE" and a number; loose
// items filed one section per chain, modifier lines into "FSTRIP:MOD", air
// holes into "AIRH", open block and air-hole chains into "GEOM", where
// such open chains then stay). Tools
// already in the right home stay (a block's class-1000 sub-sections become
// its pins); empty sub-sections of the homes go and block pins move into
// the block under them. True when anything moved. A board nested deeper than
// 29 levels or holding a line number past 30000 is left alone.
bool mstrip_convert(zdoc_tag* doc);

// The first sub-section of "FSTRIP:STRIPIN" holding the items: mode 3 their
// interior point lies inside it, other modes more than 0.3 of their length
// (or more than 1) lies inside, measured at points along them. Its box must be at least two thirds of the
// items' box each way. Null when none.
zitemtree* stripin_hole_holding(zdoc_tag* doc, const zitem* items, int mode);
