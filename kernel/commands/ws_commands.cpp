// Workspace file commands: the handlers that tie the current document to
// files. They read their options, call the open, restore and save routines
// of kernel/files and write the console lines of a command given at level 0.
// PARameter, which ties a routine to its caller, lives here with them.

#include "kernel/commands/ws_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/files/load_refs.h"
#include "kernel/files/open_file.h"
#include "kernel/files/save.h"
#include "kernel/lang/command_tables.h"
#include "kernel/readers/cff2_scan.h"
#include "kernel/readers/ddes_scan.h"
#include "kernel/runtime/console.h"
#include "kernel/core/run_mode.h"
#include "kernel/runtime/level.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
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

// The checks of the directory scans: VARiable given, naming a record.
bool scan_target_check()
{
    if (current_doc_get() == nullptr) {
        msgcode_set("UWSCUR");
        return false;
    }
    if (!given("VARIABLE") || zstate->stmt_name_count < 1) {
        msgcode_set("UIDMIS");
        return false;
    }
    if (zstate->stmt_names[1].kind != VARKIND_RECORD) {
        msgcode_set("UIVTYP");
        return false;
    }
    return true;
}

}  // namespace

// The directory scans of foreign die files: the target record and the file
// name are checked, then the file's block or design names go into the record.
void scancff2_cmd()
{
    if (!scan_target_check())
        return;
    char name[OPT_PATH_LEN];
    if (!file_name(name))
        return;
    cff2_scan_to_vars(current_doc_get(), name, &zstate->stmt_names[1], given("LPLAYOUT") ? 1 : 0);
}

void scanddes_cmd()
{
    if (!scan_target_check())
        return;
    char name[OPT_PATH_LEN];
    if (!file_name(name))
        return;
    ddes_scan(current_doc_get(), name, &zstate->stmt_names[1]);
}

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
    // A placed design that could not be read (status 8; it stays in the
    // chain without a tree) leaves the layout open without it, and a save would then
    // lose it for good; the open only notes it in the status. It is judged
    // here like a problem the reader deferred, as "UFAINC" naming the
    // designs, so that the user learns of it where a deferred problem is
    // shown (at level 0, or with LAYOUT inside a program).
    char unread[RESTORE_MESSAGE_LEN] = "";
    if (status == RESTORE_REFS_FAILED)
        doc_chain_unread_names(doc, unread, sizeof unread);
    const bool refs_failed = unread[0] != '\0' && code_blank(d);
    if (refs_failed)
        code_set(d, "UFAINC");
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
    if (refs_failed && !code_blank(d)) {
        std::string names;
        for (const char* c = unread; *c != '\0'; ++c)
            names += *c == '\t' ? std::string(", ") : std::string(1, *c);
        std::snprintf(zstate->file_error_name.data(), FILE_NAME_LEN, "%s", names.c_str());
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

// ---- PARameter

namespace {

constexpr int32_t ARG_KIND_MAX = 37;   // argument kind codes up to this are values
constexpr int32_t ARG_TEXT_KIND = 37;

// The kind (real, text, record) of an argument of the call.
int32_t argument_kind(const zvarname& arg)
{
    int32_t code = arg.keys[0] < 0 ? -arg.keys[0] : arg.keys[0];
    if (code > ARG_KIND_MAX)
        return arg.kind;
    return code == ARG_TEXT_KIND ? VARKIND_STRING : VARKIND_REAL;
}

// The slot of a caller's variable, looked up from the caller's level; 0
// (the code cleared) when it does not exist.
zvarslot caller_slot(zdoc_tag* doc, const zvarname& arg)
{
    zvarlookup where{};
    int16_t depth = zstate->depth;
    zstate->depth = static_cast<int16_t>(depth - 1);
    var_lookup_place(doc, &arg, false, &where);
    zstate->depth = depth;
    if (!msgcode_ok())
        return 0;
    return where.slot;
}

// Enters the formal name into the level's index at slot, so that it names
// the argument's variable. "UIVDEF" when the level already defines it.
void param_bind_local(zlevel* lv, const zvarname& formal, zvarslot slot)
{
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot found = 0;
    varindex_search(formal.keys[0], lv->amp_index, &block, &pos, &found);
    if (found != 0) {
        var_undefined_error_last(&formal);
        msgcode_set("UIVDEF");
        return;
    }
    varindex_insert(formal.keys[0], &lv->amp_index, block, pos, slot);
}

// A TRY of the level is open: a code it takes lets the routine go on, with
// its unbound parameters still waiting.
bool level_try_open(const zlevel& lv)
{
    const zstate_rec* z = zstate;
    for (int d = z->act_depth; d > lv.saved_act_depth && d >= 1; --d)
        if (z->act_stack[static_cast<size_t>(d)].command == cmdno::C_TRY)
            return true;
    return false;
}

}  // namespace

void parameter_cmd()
{
    zstate_rec* z = zstate;
    zdoc_tag* doc = current_doc_get();
    zlevel& lv = z->levels[static_cast<size_t>(z->depth)];
    int args = lv.arg_count < 0 ? 0 : (lv.arg_count > LEVEL_ARGS_MAX ? LEVEL_ARGS_MAX : lv.arg_count);
    int formals = z->stmt_name_count < 0 ? 0 : (z->stmt_name_count > STMT_NAMES_MAX ? STMT_NAMES_MAX : z->stmt_name_count);
    int16_t& pending = z->frontend.pending_params;
    int bound = 0;
    if (formals < args) {
        msgcode_set("UIVNUM");
    } else if (pending >= 1) {
        // An earlier PARameter of the routine left parameters unbound.
        msgcode_set("UIPUND");
    }
    if (msgcode_ok()) {
        zvarslot next_value = static_cast<zvarslot>(lv.amp_counter_entry + 1);
        pending = static_cast<int16_t>(args);
        for (int i = 0; i < args && msgcode_ok(); ++i) {
            const zvarname& arg = lv.arg_names[i];
            const zvarname& formal = z->stmt_names[static_cast<size_t>(i + 1)];
            int32_t code = arg.keys[0] < 0 ? -arg.keys[0] : arg.keys[0];
            zvarslot slot = 0;
            if (code > ARG_KIND_MAX) {
                slot = caller_slot(doc, arg);
                if (slot == 0) {
                    // The message line names the caller's variable.
                    if (msgcode_ok())
                        var_undefined_error_last(&arg);
                    msgcode_set("UIPUND");
                    break;
                }
            } else {
                slot = next_value++;
            }
            if (argument_kind(arg) != formal.kind) {
                var_undefined_error_last(&formal);
                msgcode_set("UIVTYP");
                break;
            }
            param_bind_local(&lv, formal, slot);
            if (msgcode_ok()) {
                --pending;
                ++bound;
            }
        }
        for (int i = args; i < formals && msgcode_ok(); ++i)
            var_define_packed(doc, &z->stmt_names[static_cast<size_t>(i + 1)]);
    }
    // Text values that no formal name took would never be released.
    zvarslot value_slot = static_cast<zvarslot>(lv.amp_counter_entry + 1);
    for (int i = 0; i < args; ++i) {
        int32_t code = lv.arg_names[i].keys[0] < 0 ? -lv.arg_names[i].keys[0] : lv.arg_names[i].keys[0];
        if (code > ARG_KIND_MAX)
            continue;
        if (i >= bound && code == ARG_TEXT_KIND && doc != nullptr)
            var_slot_value_release(doc, value_slot, VARKIND_STRING);
        ++value_slot;
    }
    // Parameters stay waiting only while the routine can go on after the
    // failure; a routine that is left takes them with it.
    if (!msgcode_ok() && !level_try_open(lv))
        pending = 0;
    lv.arg_count = 0;
    z->stmt_name_count = 0;
}
