// The open of a workspace file that the interpreter asks of the workspace
// files subsystem (a file named by an option, a workspace read as a
// document): the parameters of a restore and the hook through which the open
// is made.

#pragma once

#include <cstdint>

struct zblockio;
struct zdoc_tag;

constexpr int RESTORE_MESSAGE_LEN = 132;

// Modes of a restore.
enum : int {
    RESTORE_PLAIN = 0,
    RESTORE_REFERENCED = 1,   // a design placed by a document of the chain
    RESTORE_IMPORT = 2,       // through the search directories, as an import
};

// The parameters of a restore, in the order the callers give them.
struct zrestorereq {
    int mode = RESTORE_PLAIN;
    const char* section = nullptr;    // only this stored section when it holds a name
    const zblockio* stream = nullptr; // read instead of the named file
    uint8_t* old_format = nullptr;    // out: 1 when the page-store reader restored the file
    const char* tuning = "";
    const char* oneup = "";
    bool rebuild = false;             // re-enter the stored commands, keep them with the document
    bool search = false;
    bool arrange = false;
    const char* extract_dir = nullptr;
    char* message = nullptr;          // out: RESTORE_MESSAGE_LEN bytes
    int* status = nullptr;            // out
};

// Opens the file into the document (file_open_by_name of
// kernel/files/open_file.h). Filled by kernel/files (files_hooks_install, from
// kernel_hooks_install).
extern void (*runtime_file_open)(zdoc_tag* doc, const char* name, const zrestorereq& req);
