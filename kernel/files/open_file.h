// Opening files by name and restoring by kind: the open of a file into a
// document (with the designs the restored workspace places, read from their
// own files or from the copies stored in the same file), the restore of one
// workspace with the clean-ups every restored document needs, the hand-over
// of other kinds of file to their readers, and the files embedded in a
// workspace written out into a folder.

#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/files/restore.h"
#include "kernel/runtime/file_open_hook.h"

struct zblockio;
struct zdoc_tag;

// Format codes a reader leaves in the document.
enum : int32_t {
    DOCFMT_OLD_WS = 2,
    DOCFMT_WORKSPACE = 1,
    DOCFMT_EPSF = 3,
    DOCFMT_DXF = 4,
    DOCFMT_DDES = 5,
    DOCFMT_TOSKEL = 6,
    DOCFMT_HPGL = 7,
    DOCFMT_CFF2 = 8,
    DOCFMT_ELCEDE = 10,
    DOCFMT_DDES3 = 11,
    DOCFMT_ASHL = 12,
    DOCFMT_DWG = 14,
};

// Values of the restore status (0 is left as the caller set it).
enum : int {
    RESTORE_STD_REMARK = 4,
    RESTORE_STD_TEXT = 5,
    RESTORE_STD_UNUSABLE = 6,
    RESTORE_REFS_FAILED = 8,
    RESTORE_PATTERN_MISFIT = 9,
    RESTORE_FOLD_NEWER = 20,
};


// Opens the file into the document (which keeps its identity), then the
// designs that the workspace places. The message text is emptied first.
void file_open_by_name(zdoc_tag* doc, const char* name, const zrestorereq& req);
// Restores one file into the document: a workspace, or another kind through
// its reader ("NODRIV" when the kernel has none yet). list names the file and
// the embedded design (null: the document's own name).
void workspace_restore(zdoc_tag* doc, const zrestorereq& req, zembedlist* list);

// Writes every file embedded in the open workspace into the folder; the
// number written. Names that are not bare file names are passed over.
int embedded_files_extract(const char* dir, zwsfile* ws);
// Documents from this one to the end of its chain.
int doc_chain_count(zdoc_tag* doc);
// Orders the chain after the first document as the list orders its entries.
void doc_chain_order_by_list(zdoc_tag* doc, zembedlist* list);
// Recomputes the boxes of placed designs, from the chain's end to its start.
void doc_chain_refresh_boxes(zdoc_tag* doc);
// The names, separated by tabs, of the documents of doc's chain that have no
// root section: after an open, the placed designs it could not read (a chain
// document the reader made itself, with a tree, is not one of them). Cut to
// whole names that fit into size bytes; empty when there are none.
void doc_chain_unread_names(zdoc_tag* doc, char* names, size_t size);
// Frees the document's tree and the documents chained to it, names it and
// gives it a use count of 1.
void doc_reset_named(zdoc_tag* doc, const char* name);

// Fills the interpreter's hook to file_open_by_name (runtime_file_open of
// kernel/runtime/file_open_hook.h); called by files_hooks_install.
void open_file_hooks_install();
