// Congruent-section commands: BEGINCONG starts tracking congruent copies of
// the selected items, ENDCONG replays the last changes and ends it, CONGSEC
// sorts a section's sub-sections into congruent groups and writes them into
// a record variable, TACK checks its options for the tack placement.

#pragma once

struct zdoc_tag;
struct zconggroup;
struct zvarname;

void cmd_begincong(zdoc_tag* doc);
void cmd_endcong(zdoc_tag* doc);
void cmd_congsec(zdoc_tag* doc);
void cmd_tack(zdoc_tag* doc);

// Puts a copy of every counterpart of every copy into the highlight list.
void cong_highlight_copies(zdoc_tag* doc);
// Writes the groups under record v: V.N, V.Ci.N and per member V.Ci.Ij with
// BYX, BYY, ROTATE, SEC$ and NEG$. "UIVUND" (nothing written) when v does
// not exist.
void congsec_write_vars(zdoc_tag* doc, const zvarname* v, const zconggroup* groups);
