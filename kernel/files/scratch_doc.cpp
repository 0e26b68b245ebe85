// Scratch documents restored from design files: the current document and
// view are set aside while the file is read in replay mode, and put back
// whatever the read gave.

#include "kernel/files/scratch_doc.h"

#include <cstdio>
#include <memory>

#include "kernel/files/open_file.h"
#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletypes_merge.h"

// Reads a design file into a new document that the caller owns and releases with doc_free; null
// means failure. The message code comes back cleared either way, so a caller that needs an earlier
// code saves it first, as the merge below does.
zdoc_tag* scratch_file_read(const char* name)
{
    zdoc_tag* cur = current_doc_get();
    zview_tag* view = current_view_get();
    zdoc_tag* scratch = doc_new();
    std::snprintf(scratch->name, sizeof scratch->name, "%s", name);
    auto scratch_view = std::make_unique<zview_tag>();
    view_init(scratch_view.get());
    current_doc_set(scratch);
    current_view_set(scratch_view.get());
    const uint8_t replay = zstate->replay_mode;
    zstate->replay_mode = 1;
    static char message[RESTORE_MESSAGE_LEN];
    int status = 0;
    zrestorereq req;
    req.message = message;
    req.status = &status;
    req.search = true;
    file_open_by_name(scratch, name, req);
    zstate->replay_mode = replay;
    current_doc_set(cur);
    // The scratch view is destroyed on return, so the current view must not stay pointed at it.
    current_view_set(view);
    // Judged before the clear, which wipes the read's code; a read without a code but with no root
    // also fails.
    const bool ok = msgcode_ok() && scratch->root != nullptr;
    msgcode_clear();
    view_reset(scratch_view.get());
    current_view_set(view);
    if (!ok) {
        doc_free(scratch);
        return nullptr;
    }
    return scratch;
}

void ruletypes_merge_from_file(const char* name, const zitemref* ref)
{
    if (name == nullptr || ref == nullptr || ref->doc == nullptr)
        return;
    const zmsgcode code = zstate->msgcode;
    msgcode_clear();
    zdoc_tag* scratch = scratch_file_read(name);
    if (scratch != nullptr) {
        ruletypes_merge(scratch, 0, ref);
        doc_free(scratch);
    }
    // A code from the merge wins; after an unreadable file the earlier code returns.
    if (msgcode_ok())
        zstate->msgcode = code;
}
