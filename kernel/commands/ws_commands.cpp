// Workspace file commands: the handlers that tie the current document to
// files. They read their options, call the open, restore and save routines
// of kernel/files and write the console lines of a command given at level 0.

#include "kernel/commands/ws_commands.h"

#include <cstring>

#include "kernel/files/load_refs.h"
#include "kernel/files/open_file.h"
#include "kernel/files/save.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/console.h"
#include "kernel/lang/kernel_startup.h"
#include "kernel/lang/option_access.h"
#include "kernel/lang/zstate.h"
#include "kernel/model/document.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int HOST_RUN_MODE = 1;

// A keyword the table does not know is never given (290 is the positional slot).
bool given(const char* name)
{
    int k = keyword_find_cstr(name);
    return k >= 0 && k < KW_COUNT && opt_given(k);
}

// The positional file name (at most 259 characters).
bool file_name(char* out)
{
    out[0] = '\0';
    if (!opt_given(KW_NONE) || opt_text_count(KW_NONE) < 1) {
        msgcode_set("UIDMIS");
        return false;
    }
    opt_get_path(KW_NONE, out);
    return msgcode_ok();
}

bool at_level0()
{
    return zstate->depth <= 0;
}

}  // namespace

void create_cmd()
{
    zdoc_tag* doc = current_doc_get();
    char name[OPT_PATH_LEN];
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (doc->open) {
        msgcode_set("UWSCLE");
        return;
    }
    if (!file_name(name))
        return;
    if (kernel_run_mode() != HOST_RUN_MODE && fileexists(name)) {
        setfilenamerr(name);
        msgcode_set("UFAEXT");
        return;
    }
    doc_reset_named(doc, name);
    doc_init_empty_named(doc, name);
    doc->format_code = DOCFMT_WORKSPACE;
    if (msgcode_ok() && at_level0())
        console_write_line("  Workspace created.");
}

void restore_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    bool keep = given("KEEp");
    bool lplayout = given("LPLAYOUT");
    char name[OPT_PATH_LEN];
    if (!file_name(name))
        return;
    if (doc->open) {
        if (!given("UPDate")) {
            msgcode_set("UWSCLE");
            return;
        }
        std::memset(doc->name, 0, DOC_NAME_LEN);
        std::strncpy(doc->name, name, DOC_NAME_LEN - 1);
        return;
    }
    char message[RESTORE_MESSAGE_LEN];
    int status = 0;
    uint8_t old_format = 0;
    zrestorereq req;
    req.rebuild = keep;
    req.arrange = lplayout;
    req.old_format = &old_format;
    req.message = message;
    req.status = &status;
    file_open_by_name(doc, name, req);
    if (!msgcode_ok() && zstate->msgcode[0] != 'W')
        return;
    if (doc->open)
        workspace_refs_reset(doc, current_view_get());
    // The problem the reader deferred.
    zmsgcode& d = zstate->deferred_code;
    if (code_blank(d))
        return;
    if (code_equal(d, "NICODW")) {
        if (!given("CHECK") && !at_level0())
            code_clear(d);
        else
            std::snprintf(zstate->file_error_name.data(), FILE_NAME_LEN, "%s", name);
    } else if (at_level0()) {
        if (!code_equal(d, "UILEXT"))
            code_set(d, "UFAINC");
    } else if (given("LAYOUT")) {
        if (code_equal(d, "UILEXT"))
            code_clear(d);
        else
            code_set(d, "UFAINC");
    } else {
        code_clear(d);
    }
}

void unsave_cmd()
{
    char name[OPT_PATH_LEN];
    if (!file_name(name))
        return;
    purgefile(name, zstate->msgcode.data());
    if (msgcode_ok() && at_level0())
        console_write_line("  File deleted.");
}

void save_cmd()
{
    zdoc_tag* doc = current_doc_get();
    bool embed = given("LAYOUT") ? true : given("LPLAYOUT") ? false : doc != nullptr && doc->embedded_oneups != 0;
    document_write(nullptr, 0, 1, given("KEEp"), embed, false);
}
