// Mask and setting commands: MASk places a mask box at the lowest free line,
// TRIMCON turns a construction line into a line (or shortens a line) ending at
// a point, WORk sets and reports the document's working section, and FORmat
// sets or reports the default number formats of inch and millimetre documents.

#pragma once

void mask_cmd();
void trimcon_cmd();
void work_cmd();
void format_cmd();
