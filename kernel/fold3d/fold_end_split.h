// Design lines split at fold ends: where a fold was made from part of a
// longer line of the flat design, that line is cut at the fold's ends into a
// section of pieces, so that each piece can carry the name of its own fold.
#pragma once

struct zdoc_tag;

// For every fold of the folded designs of the 3D workspace, the straight and
// arc lines of the flat design with the rule type of the fold's first line
// item, lying along the fold (its ends within 0.025 of the line's carrier)
// and longer than it, are cut at the fold's ends, but not within 1.5 of
// their own ends. Each cut line becomes, at its line number, a section
// "CR<line>" of its pieces; a "FOLDA.I<n>$" variable and a fold name that
// named piece k by "(path,line)#k" name the piece's own line afterwards.
// Returns the number of lines cut. Sets no message code.
int fold_lines_split_at_fold_ends(zdoc_tag* ws, zdoc_tag* flat);
