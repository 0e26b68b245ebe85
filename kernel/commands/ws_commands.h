// Workspace file commands: CREate makes a new empty workspace under a file
// name in the current document, REStore reads a workspace file into it,
// UNSave deletes a file, and SAVe writes the current document. PARameter
// binds the formal names of a routine to the arguments of its call.

#pragma once

// CREate: "UWSCLE" when a workspace is open in the current document.
void create_cmd();
// REStore: reads the file named by the positional text into the current
// document (KEEp keeps its stored commands; UPDate on an open workspace
// only renames it). "UWSCLE", the open's codes, and the judgement of the
// deferred code ("UFAINC").
void restore_cmd();
// UNSave: deletes the file named by the positional text.
void unsave_cmd();
// SAVe: the workspace save of the current document with the command's options.
void save_cmd();

// SCANCFF2 and SCANDDES: the directory data of a foreign die file (named by
// the positional text) into the record variable listed with VARiable, which
// the file is not restored for. "UIDMIS" without VARiable or a listed name,
// "UIVTYP" when the name is not a record's. The record must exist; it is
// cleared and receives "F<i>." per block or design and "N1UPS" (SCANCFF2
// with LPLAYOUT lists the blocks the main block calls, else every block).
void scancff2_cmd();
void scanddes_cmd();

// PARameter: binds the formal names (the statement's variable names) to the
// arguments the current level was called with, in order: a caller's variable
// by its slot (it is the same variable), a value by its slot of the level.
// Further formal names become new empty variables. "UIVNUM" for fewer names
// than arguments (nothing bound), "UIPUND" for a caller's variable that does
// not exist or for parameters still waiting after an earlier failure,
// "UIVTYP" for a formal of another kind than its argument, "UIVDEF" for a
// name already defined at the level. The argument and name counts are 0 after.
void parameter_cmd();
