// Variable groups: a group is read out of a workspace file by restoring the
// file's variables into a scratch document and copying the one record wanted
// into the target document, so the file's record layout is read by the same
// code that restores workspaces.

#include "kernel/model/upper_calls.h"
#include "kernel/model/var_groups.h"

#include <cstdio>
#include <cstring>

#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"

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

// The top-level variables of the document are released (its top-level
// numbering starts again) and replaced by a copy of the members, numbered as
// top-level variables of the document.
void whole_document_replace(zdoc_tag* from, zvarindex* members, zdoc_tag* doc)
{
    varindex_free(doc, false, &doc->vars.root);
    doc->vars.plain_counter = VARSLOT_TOP_FIRST - 1;
    if (members != nullptr)
        doc->vars.root = varindex_copy(from, members, doc, true);
}

// Runs op with the caller's message code set aside: the codes op sets are
// dropped and the caller's code comes back.
template <typename Op>
int with_caller_code_kept(Op op)
{
    const zmsgcode before = zstate->msgcode;
    msgcode_clear();
    const int result = op();
    msgcode_clear();
    zstate->msgcode = before;
    return result;
}

// Copies the source group of `from` into the target of `to` (the same
// document or another); see var_group_copy and var_group_copy_docs.
int group_copy(zdoc_tag* from, zdoc_tag* to, const char* source, const char* target)
{
    return with_caller_code_kept([&]() -> int {
        int result = 0;
        zvarname s{};
        zvarname t{};
        const bool same = from == to;
        if (from != nullptr && to != nullptr && record_name_parse(source, &s) && record_name_parse(target, &t)) {
            zvarindex* members = nullptr;
            if ((is_whole_document(s) && !from->in_use) || (is_whole_document(t) && !to->in_use)) {
                msgcode_set("UWSCUR");
            } else if (source_index(from, s, &members)) {
                if (is_whole_document(t)) {
                    if (same && is_whole_document(s)) {
                        result = 1;
                    } else if (same) {
                        // The source lies among the variables that go: it is
                        // copied aside first.
                        zdoc_tag* aside = doc_new();
                        zvarindex* copy = members != nullptr ? varindex_copy(from, members, aside, false) : nullptr;
                        if (msgcode_ok()) {
                            whole_document_replace(aside, copy, to);
                            result = msgcode_ok() ? 1 : 0;
                        }
                        if (copy != nullptr)
                            varindex_free(aside, false, &copy);
                        doc_free(aside);
                    } else {
                        whole_document_replace(from, members, to);
                        result = msgcode_ok() ? 1 : 0;
                    }
                } else {
                    zvarlookup place;
                    var_lookup_place(to, &t, false, &place);
                    zvarslot slot = msgcode_ok() ? place.slot : 0;
                    msgcode_clear();
                    zvarslot source_slot = 0;
                    if (same && !is_whole_document(s)) {
                        zvarlookup f;
                        var_lookup_place(from, &s, false, &f);
                        source_slot = f.slot;
                    }
                    if (slot != 0 && slot == source_slot) {
                        result = 1;
                    } else {
                        // The copy is made before the target's members go: the
                        // source may lie inside the target.
                        zvarindex* copy = nullptr;
                        if (members != nullptr)
                            copy = same ? varindex_copy(from, members, to, false) : varindex_copy_to_doc(from, to, members);
                        if (msgcode_ok()) {
                            if (slot == 0)
                                slot = var_define_packed(to, &t);
                            zvarcell* cell = msgcode_ok() && slot != 0 ? var_slot_cell(to, slot) : nullptr;
                            if (cell != nullptr) {
                                if (slot == place.slot && cell->index != nullptr)
                                    varindex_free(to, false, &cell->index);
                                cell->index = copy;
                                result = 1;
                            } else if (copy != nullptr) {
                                varindex_free(to, false, &copy);
                            }
                        }
                    }
                }
            }
        }
        return result;
    });
}

}  // namespace

int var_group_load_file(zdoc_tag* doc, const char* file, const char* source, const char* target)
{
    return with_caller_code_kept([&]() -> int {
        int result = 2;
        zvarname s{};
        zvarname t{};
        if (doc == nullptr || file == nullptr || !record_name_parse(source, &s) || !record_name_parse(target, &t)) {
            result = 0;
        } else if (is_whole_document(t) && !doc->in_use) {
            result = 2;
        } else {
            zdoc_tag* scratch = doc_new();
            zvarindex* members = nullptr;
            if (!files_calls.variables_read(scratch, file, true)) {
                result = 2;
            } else if (!source_index(scratch, s, &members)) {
                result = 3;
            } else if (is_whole_document(t)) {
                whole_document_replace(scratch, members, doc);
                result = msgcode_ok() ? 1 : 2;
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
        return result;
    });
}

int var_group_copy(zdoc_tag* doc, const char* source, const char* target)
{
    return group_copy(doc, doc, source, target);
}

int var_group_copy_docs(zdoc_tag* from, zdoc_tag* to, const char* source, const char* target)
{
    return group_copy(from, to, source, target);
}

int types_group_copy(zdoc_tag* from, int type_code, zdoc_tag* to, int* new_code)
{
    *new_code = 0;
    if (from == nullptr || to == nullptr)
        return 0;
    return with_caller_code_kept([&]() -> int {
        ruletype_calls.types_group_define(to);
        msgcode_clear();
        char name[48];
        int n = 0;
        for (;;) {
            std::snprintf(name, sizeof name, "TYPES.TP%d.", n + 1);
            if (var_get_record(to, name) == nullptr && !var_exists(to, name))
                break;
            ++n;
        }
        msgcode_clear();
        char source[48];
        std::snprintf(source, sizeof source, "TYPES.TP%d.", type_code - 40);
        std::snprintf(name, sizeof name, "TYPES.TP%d.", n + 1);
        int result = 0;
        if (type_code > 40 && var_exists(from, source) && var_group_copy_docs(from, to, source, name) == 1) {
            var_set_real(to, "TYPES.NTYPE", static_cast<float>(n + 1));
            std::snprintf(name, sizeof name, "TYPES.TP%d.TCODE", n + 1);
            var_set_real(to, name, static_cast<float>(n + 41));
            *new_code = n + 41;
            result = 1;
        }
        return result;
    });
}

void var_record_load_file(zdoc_tag* doc, int32_t key, bool search, const char* file, zvarindex** index)
{
    *index = nullptr;
    if (doc == nullptr || file == nullptr)
        return;
    zdoc_tag* scratch = doc_new();
    if (files_calls.variables_read(scratch, file, search)) {
        zvarindex* members = scratch->vars.root;
        bool found = true;
        if (key != 0) {
            zvarindex* block = nullptr;
            int pos = 0;
            zvarslot slot = 0;
            varindex_search(key, scratch->vars.root, &block, &pos, &slot);
            found = slot != 0;
            members = found ? var_slot_get(scratch, slot).index : nullptr;
        }
        if (!found) {
            zvarname name{};
            name.keys[0] = key;
            name.count = 1;
            name.kind = VARKIND_RECORD;
            var_undefined_error_last(&name);
        } else if (members != nullptr) {
            *index = varindex_copy_to_doc(scratch, doc, members);
        }
    }
    doc_free(scratch);
}
