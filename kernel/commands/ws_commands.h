// Workspace file commands: CREate makes a new empty workspace under a file
// name in the current document, REStore reads a workspace file into it,
// UNSave deletes a file, and SAVe writes the current document.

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
