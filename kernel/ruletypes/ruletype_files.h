// The workspace files that fonts and rule types read: stroke-font files (their
// variables and their outline sections) and the drawings that composite rules
// and nick-mark symbols are made of. Reading a workspace file is the work of
// kernel/files, above this folder, so these calls go through one hook record.

#pragma once

struct zdoc_tag;
struct zitem;

struct zruletypefilehooks {
    // True while a workspace file is being read: the reader has one cursor,
    // so no font file can be read meanwhile.
    bool (*workspace_busy)();
    // Reads the variables of the font file (normalised name; only its bare
    // name is used, found through the search directories) into the scratch
    // document. Leaves the file service's code when the file cannot be read
    // ("UIFACC" while another workspace file is being read, "UFANEX" for a
    // name that is no bare name, "UIFWSP" for no workspace).
    void (*font_variables_read)(zdoc_tag* scratch, const char* normalised);
    // The section ":C<code>" of the font file as an item stream from its
    // section item to its closing null item, read through the scratch
    // document; *out null when the file, the section or a complete section
    // is missing. Leaves the codes it met for the caller to clear.
    void (*font_section_read)(zdoc_tag* scratch, const char* normalised, int code, zitem** out);
    // The items of a drawing file as one flat list (null when none counted).
    // Modes: 0 lines and arcs only; 1 and above all kinds but construction
    // lines, masks and file windows; 2 also null and section items; 3 lines,
    // arcs and beziers.
    zitem* (*drawing_items_read)(const char* name, int mode);
};

// Hook: filled by kernel/files (files_hooks_install, from kernel_hooks_install).
// Tests that run without the start-up and read fonts or drawings call
// files_hooks_install themselves; with the record unset no workspace file is
// being read and none can be read ("UFANEX").
extern zruletypefilehooks ruletype_file_hooks;

// True while a workspace file is being read (false with the hook unset).
bool ruletype_workspace_busy();
// The items of the drawing file through the hook; null with it unset.
zitem* ruletype_drawing_items_read(const char* name, int mode);
