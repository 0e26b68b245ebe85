// Report-table line builtins: the line codes and names of the entries of the
// hatch list ("#HTLINE %d"), the line-type summaries ("#LTLINE ...") and the
// rubber types ("#RTLINE %d") that the report tables of the manufacturing
// output draw, and the texts of the standard-variable menus.

#pragma once

void builtin_htline(int);     // HTLINE, HTNAME
void builtin_rtline(int);     // RTLINE, RTNAME
void builtin_radbutext(int);  // RADBUTEXT
void builtin_ltline(int);     // LTLINE, LTNAME
void builtin_ltfigure(int);   // LTCOST, LTHEIGHT, LTLENGTH
