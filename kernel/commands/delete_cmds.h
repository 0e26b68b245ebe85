// The commands that take items and sections out of a workspace: DL and
// DELete (items, or every placement of an embedded design and then the
// design) and DS (one named section, or a range of sections, asking before
// each one at the top level).
#pragma once

struct zdoc_tag;

// DELete and DL: EMBED, GROUP (the layout edit), or the item deletion.
void delete_cmd();
// DS name [name] [ALL] [EMPTY] [GROUP] [SECtion path].
void ds_cmd();

// The body of DL: deletes the items the filter and the plain values select
// in the command's section; "UWSCUR", "UWSWRT", "UIKMSL", "UISWRT", "UWSLEV".
void delete_items(zdoc_tag* doc, int command);
// Removes every placement of the embedded design named by EMBED from the
// document's tree; the design goes with its last use.
void delete_embedded(zdoc_tag* doc);
// Positional text n (from 1) of the command as a
// blank-padded 10-character name; "USNLNG" for a longer word. False when
// there is no such word.
bool token_name10(int n, char* name10);
