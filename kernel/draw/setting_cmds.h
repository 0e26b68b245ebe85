// Mask and setting commands: MASk places a mask box at the lowest free line,
// TRIMCON turns a construction line into a line (or shortens a line) ending at
// a point, WORk sets and reports the document's working section, and FORmat
// sets or reports the default number formats of inch and millimetre documents.

#pragma once

struct zmaskitem;

// Options of a mask record (AT, the plain argument's centre or box except
// under CHAnge, TYPe, POSition, LENgth, WIDth); *position_given when a centre
// was given. "UIRERR" for a length and "VSMALL" for a width below 0.005.
void mask_read_options(zmaskitem* m, bool* position_given);

void mask_cmd();
void trimcon_cmd();
void work_cmd();
void format_cmd();
