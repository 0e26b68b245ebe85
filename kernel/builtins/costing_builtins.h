// Layout and costing builtins: inks, print items, cost centres and their
// runs, totals per quantity, board area and weight, one-up areas, crease
// positions, stripping-class tallies and the variables of the design being
// costed. Each reads the layout record of the layout context and returns
// one value in place of its arguments.

#pragma once

// True when the real on top names a quantity of the context layout's run (made
// current and costed); otherwise false, with "UIDVAL" and 0 in its place.
bool quantity_taken();

void builtin_ink(int);          // INKCOSTWT, INKCOVER, INKNAME
void builtin_ink_quantity(int); // INKWT, INKNCOST
void builtin_inktotwt(int);     // INKTOTWT
void builtin_item_cost(int);    // ITEMC1000, ITEMCOST
void builtin_item_count(int);   // ITEMDEL, ITEMORD, ITEMYIELD
void builtin_makeready(int);    // MKRC, MKRS, MKRT
void builtin_run_figure(int);   // RUNLENGTH, RUNSPD, RUNTIME
void builtin_runwaste(int);     // RUNWASTE
void builtin_totals(int);       // NUMSHEETS, RULELENQ, COSTBOARD .. COSTTOT, BOARDAREA, BOARDWT
void builtin_nup(int);          // NUP
void builtin_pvar(int);         // PVAR
void builtin_numberup(int);     // NUMBERUP
void builtin_stripclass(int);   // SCCOUNT, SCNAME
void builtin_scncount(int);     // SCNCOUNT
void builtin_ncumes(int);       // NCUMES
void builtin_centre(int);       // COSTHOUR, COSTSHEET, CCTYPE
void builtin_ccname(int);       // CCNAME
void builtin_aream(int);        // AREAM
void builtin_cumeval(int);      // CUMEVAL
void builtin_desvar(int);       // DESVAR
