// Variable groups: a group is read out of a workspace file by restoring the
// file's variables into a scratch document and copying the one record wanted
// into the target document, so the file's record layout is read by the same
// code that restores workspaces.

#include "kernel/model/var_groups.h"

#include <cstring>

#include "kernel/files/block_access.h"
#include "kernel/files/restore.h"
#include "kernel/runtime/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/model/varname.h"

namespace {

constexpr int32_t WHOLE_DOCUMENT_KEY = 1;   // the key of "#W."

// Parses a record name given as text (through the command text, which is
// kept); false when it does not parse or is no record name.
bool record_name_parse(const char* text, zvarname* name)
{
    *name = zvarname{};
    if ((text[0] == '#') && (text[1] == 'W' || text[1] == 'w') && text[2] == '.' && text[3] == '\0') {
        name->keys[0] = WHOLE_DOCUMENT_KEY;
        name->count = 1;
        name->kind = VARKIND_RECORD;
        return true;
    }
    size_t n = strnlen(text, CMDTEXT_LEN + 1);
    if (n == 0 || n > static_cast<size_t>(CMDTEXT_LEN - 1))
        return false;
    zstate_rec* z = zstate;
    const std::array<char, CMDTEXT_LEN + 1> kept = z->cmdtext;
    const int16_t kept_len = z->cmdlen;
    std::memcpy(z->cmdtext.data() + 1, text, n);
    z->cmdlen = static_cast<int16_t>(n);
    *name = zvarname{};
    varname_parse(1, static_cast<int>(n), name);
    bool ok = msgcode_ok() && name->kind == VARKIND_RECORD && name->count >= 1;
    z->cmdtext = kept;
    z->cmdlen = kept_len;
    return ok;
}

bool is_whole_document(const zvarname& name)
{
    return name.count == 1 && name.keys[0] == WHOLE_DOCUMENT_KEY;
}

// Restores the variables of the workspace file into the scratch document.
bool file_variables_read(zdoc_tag* scratch, const char* file)
{
    zwsfile* ws = nullptr;
    wsfile_open(file, true, nullptr, nullptr, &ws, 0);
    if (!msgcode_ok() || ws == nullptr) {
        if (ws != nullptr)
            wsfile_close(&ws);
        return false;
    }
    variables_restore(scratch, ws, nullptr);
    bool ok = msgcode_ok();
    wsfile_close(&ws);
    return ok && msgcode_ok();
}

// The member index of the source group in the scratch document, or the
// document's top level for "#W."; false when the group is missing.
bool source_index(zdoc_tag* scratch, const zvarname& source, zvarindex** index)
{
    if (is_whole_document(source)) {
        *index = scratch->vars.root;
        return true;
    }
    zvarlookup place;
    var_lookup_place(scratch, &source, false, &place);
    if (!msgcode_ok() || place.slot == 0)
        return false;
    *index = var_slot_get(scratch, place.slot).index;
    return true;
}

}  // namespace

int var_group_load_file(zdoc_tag* doc, const char* file, const char* source, const char* target)
{
    zstate_rec* z = zstate;
    const zmsgcode before = z->msgcode;
    msgcode_clear();
    int result = 2;
    zvarname s{};
    zvarname t{};
    if (doc == nullptr || file == nullptr || !record_name_parse(source, &s) || !record_name_parse(target, &t)) {
        result = 0;
    } else if (!is_whole_document(t)) {
        zdoc_tag* scratch = doc_new();
        zvarindex* members = nullptr;
        if (!file_variables_read(scratch, file)) {
            result = 2;
        } else if (!source_index(scratch, s, &members)) {
            result = 3;
        } else {
            // The target is made anew; a failure of the deletion is ignored.
            var_delete_packed(doc, &t);
            msgcode_clear();
            zvarslot slot = var_define_packed(doc, &t);
            if (msgcode_ok() && slot != 0) {
                zvarindex* copy = members != nullptr ? varindex_copy_to_doc(scratch, doc, members) : nullptr;
                if (msgcode_ok()) {
                    var_slot_cell(doc, slot)->index = copy;
                    result = 1;
                }
            }
        }
        doc_free(scratch);
    }
    msgcode_clear();
    z->msgcode = before;
    return result;
}

int var_group_copy(zdoc_tag* doc, const char* source, const char* target)
{
    zstate_rec* z = zstate;
    const zmsgcode before = z->msgcode;
    msgcode_clear();
    int result = 0;
    zvarname s{};
    zvarname t{};
    if (doc != nullptr && record_name_parse(source, &s) && record_name_parse(target, &t) &&
        !is_whole_document(t)) {
        zvarindex* members = nullptr;
        if (source_index(doc, s, &members)) {
            zvarlookup place;
            var_lookup_place(doc, &t, false, &place);
            zvarslot slot = msgcode_ok() ? place.slot : 0;
            msgcode_clear();
            zvarslot source_slot = 0;
            if (!is_whole_document(s)) {
                zvarlookup from;
                var_lookup_place(doc, &s, false, &from);
                source_slot = from.slot;
            }
            if (slot != 0 && slot == source_slot) {
                result = 1;
            } else {
                // The copy is made before the target's members go: the
                // source may lie inside the target.
                zvarindex* copy = members != nullptr ? varindex_copy(doc, members, doc, false) : nullptr;
                if (msgcode_ok()) {
                    if (slot == 0)
                        slot = var_define_packed(doc, &t);
                    zvarcell* cell = msgcode_ok() && slot != 0 ? var_slot_cell(doc, slot) : nullptr;
                    if (cell != nullptr) {
                        if (slot == place.slot && cell->index != nullptr)
                            varindex_free(doc, false, &cell->index);
                        cell->index = copy;
                        result = 1;
                    } else if (copy != nullptr) {
                        varindex_free(doc, false, &copy);
                    }
                }
            }
        }
    }
    msgcode_clear();
    z->msgcode = before;
    return result;
}
