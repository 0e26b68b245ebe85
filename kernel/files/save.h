// Workspace save: the entry that the SAVe command and the document facade
// call (it checks the request and chooses the writer), the save of one
// document as a workspace block file (through a temporary file in the
// target's own folder that is renamed over the target once it is complete,
// or directly into a stream the caller gives), and the creation of the
// output file with its header and part table.

#pragma once

#include <cstdint>

#include "kernel/files/block_access.h"

struct zblockio;
struct zdoc_tag;
struct zview_tag;
struct zembedfiles;

constexpr int SAVE_COMMENT_MAX = 131;
constexpr int SAVE_OLD_PAGES_DEFAULT = 240;
constexpr int SAVE_OLD_PAGES_MIN = 16;
constexpr int SAVE_OLD_PAGES_MAX = 1200;

// Saves the current document as the current command's options ask. mode 0
// plain save, 1 the "PASTE" section as a design, 2 a 3D workspace; fold_mode
// is the fold-save mode (only mode 1 renames the temporary file over the
// target); keep writes the stored commands; embed stores the placed designs
// of a layout in the same file; format selects format 1012. Codes: "UWSCUR",
// "UIKCON", "UFAEXT", "UIFWRT", "UIFSIZ", "PDFINT", "UIFNWR" (an output kind
// this library does not write) and those of the writers.
void document_write(const zblockio* handle, int mode, int fold_mode, bool keep, bool embed, bool format);

// Writes one document as a workspace. name_count: variable names given with
// the command (only the first is written). Sets the document's saved mark.
void workspace_save(zdoc_tag* doc, int name_count, bool keep, int fold_mode, int save_mode,
                    const zblockio* handle, zplacedlist* list, const char* comment, bool format);

// Opens the output (the handle, or a new file of out_name) and writes block 1,
// the directory and the part table; target names the workspace in the
// directory. null with a code on failure.
void wsfile_create(zdoc_tag* doc, const char* out_name, const char* target, zplacedlist* list, int save_mode,
                   const zblockio* handle, zwsfile** out, bool embedded_files, bool commands, bool use_lines,
                   const char* comment, bool format);

// The plain files of a directory (not sub-directories), at most max of them,
// as paths; their number, 0 when the directory cannot be listed.
int dir_file_list(int max, const char* dir, zembedfiles* list);

// The placed designs of a layout that are stored in the layout's own file:
// the designs of doc's chain that a placement of doc's tree (or of a design
// so found) places, with those marked as placed when in_section is false,
// in chain order; the last one flagged. file is the file they all go to.
// null when there is none. Designs without a tree are left out.
zplacedlist* embed_list_build(zdoc_tag* doc, const char* file, bool in_section);
void embed_list_free(zplacedlist** list);

// Marks the end of the variables part, and its first position too when no
// variable record was written.
void varpart_end_mark(zwsfile* ws, zplacedlist* list);

// Makes a new empty file with an unpredictable name in the folder of target
// (so that a rename over target stays in one file system); its path into
// path (WS_NAME_MAX + 1 bytes). False when none could be made.
bool save_temp_create(const char* target, char* path);

// Hook: the export driver that a save in a foreign graphics format hands the
// document to (mode 0 DXF with table the TUNE text, 3 and 8 the PostScript
// flavours; flag the format flag); failures come back in the message code.
// Filled by kernel/exchange (exchange_hooks_install, from kernel_hooks_install).
extern void (*save_export_drive)(zdoc_tag* doc, zview_tag* view, int mode, int flag, const char* table);

// Hook: the ELCEDE writer (1 written, -1 the file cannot be made), which a
// save with ELCEDE runs into a temporary file beside the target (named in
// the file as target). Filled by kernel/exchange (exchange_hooks_install,
// from kernel_hooks_install).
extern int (*save_elcede_write)(zdoc_tag* doc, const char* file, const char* target);

// Renames the complete temporary file over the target (the I/O library's
// rename; tests put a failing one in its place).
extern void (*save_rename)(const char* from, const char* to, char* code6);

// Failed renames since start-up (each save after one uses a fresh name anyway).
int save_rename_failures();
