// The consumption of a command's positional item references: commands that
// build new items from the lines they were given (merges, sequences, hatch
// groups without KEEp, layout edits) take those lines out of the design once
// the new items are made.

#pragma once

// Evaluates the positional item references of the current command (line
// numbers kept, identity transform); the evaluation removes the referenced
// lines from their sections (except for the commands that copy), and the
// evaluated copies are freed. Without positional references nothing happens.
// A message code of the evaluation stays set.
void cmd_itemrefs_check();

// Whether cmd_itemrefs_check will take the positional references: they are
// resolved as it resolves them, and nothing changes. A command notes the
// lines for undo only after this, so that a reference it refuses leaves no
// step. False with the code set; a warning set before stands.
bool positional_refs_takeable();
