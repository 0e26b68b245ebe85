// GOLAYER, HIDELAYER and SHOWLAYER: entering a drawing layer (an overlay of a
// design or layout, or a manufacturing layer of a layout), and hiding or
// showing an overlay by emptying it and setting its class. Finding the layer
// is kernel/layout's (overlays.h).

#pragma once

void golayer_cmd();    // "UIDMIS" without a name, "UIDVAL", "LALOCK"
void hidelayer_cmd();  // "UIDMIS" without ITEm
void showlayer_cmd();  // "UIDMIS" without ITEm
