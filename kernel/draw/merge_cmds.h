// Merge commands: several referenced items replaced by one new arc, bezier
// or straight line between two given points (MERGEARC, MERGEBEZ, MERGELINE),
// and two items of different sections joined at their corner (MERGESECT).

#pragma once

// MERGEARC refs ITEMREF r FROm x y TO x y RADius r [LONG] | THRough x y:
// "UIDMIS" without FROm, TO or both RADius and THRough, "UILCON" for a
// radius below half the chord. The document changes only when it succeeds.
void mergearc_cmd();
// MERGEBEZ refs ITEMREF r FROm TO CONTROL1 CONTROL2: "UIDMIS" without one of
// the four points, "UILDAT" when the ITEMREF item is no line/arc or bezier.
void mergebez_cmd();
// MERGELINE refs ITEMREF r FROm TO [ITEm]: the new straight line takes the
// type code and pointage of the longest of the ITEMREF item and the items at
// the first two positional lines.
void mergeline_cmd();
// MERGESECT refs FROm x y: the first and last of the referenced items that
// chain from the point are joined at their corner and each put back into its
// own section. "UIDMIS" without FROm, "UFKEND" when no item is found,
// "UILCON" when the two do not meet.
void mergesect_cmd();
