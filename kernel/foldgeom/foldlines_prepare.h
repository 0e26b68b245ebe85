// The lines a flat design is folded along and cut at, prepared for the fold
// model: user rule types replaced by the lines they stand for, bridges made
// gap items, tear tapes recognised, connectors joined, and cut lines that run
// along a fold turned into stretches of that fold.
#pragma once

struct zcontour;
struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zseldata;

// Prepares the lines of one design. *items (taken over, the holder cleared)
// are the lines collected for it: beziers become arcs, doubles go, chains
// are split at corners sharper than 1.1362092 radians and long perforation
// runs retyped; type-205 connectors are joined at their tangent points. The
// section of doc is scanned with the filter (0.005): cut lines (type 1) are
// kept, a user rule type (41 to 79) adds a copy of its line with the type's
// base type (3 for classes 2 and 3 and for bases 251 and 252; pointage 2
// when it was below 3 or 5) and is expanded into its pieces, unless it is a
// plain user type whose base folds. The bridges of the bridge contours give
// gap items of type 206. Tear tapes are taken out (tear_tape_pairs), lines of
// pointage 6 followed on their own, crease chains split at corners sharper
// than ten degrees. A cut contour lying along a crease chain (every item's
// start, middle and end within 0.1) takes the chain's stretch under it as a
// contour of the result (pointage 0 when one chain carries several; a single
// plain cut along a chain is left a cut); ends within 0.1 of a chain are
// trimmed onto it. The result holds those stretches, the construction
// contours (type 13) of the creases, the crease chains, the cut contours, the
// tapes and the pointage-6 contours, chains continuing each other joined
// (chains_join_by_direction against the crease list). Sets no message code.
// Nothing calls it yet: the fold preparation follows its contour items
// with fold_contours_build, and the fold-line collection calls neither it
// nor the routines of this work that fold_line_collect.cpp holds
// (tear_tape_pairs, bridge_gap_items, line_nearest_cut).
zcontour* foldlines_prepare(zdoc_tag* doc, const zseldata* filter, zitemtree* section, const zitem* creases,
                            const zcontour* bridges, zitem** items);
