// Scratch documents: a design file restored into a document of its own that
// is never made current, for the commands that copy from a file the host
// writes and for the rule-type tables merged in from a workspace file.

#pragma once

struct zdoc_tag;
struct zitemref;

// The design file (a bare name, looked up as any file being opened, with the
// commands it may carry limited) restored into a new document that is not
// made current; null, with no code left, when it cannot be read. The caller
// frees it with doc_free.
zdoc_tag* scratch_file_read(const char* name);

// Merges the tables of the workspace file into the document of the reference
// (mode 0) and renumbers what lies below the reference. The file is read by
// its name into a scratch document through the workspace restore; a file
// that cannot be read changes nothing and leaves no code.
void ruletypes_merge_from_file(const char* name, const zitemref* ref);
