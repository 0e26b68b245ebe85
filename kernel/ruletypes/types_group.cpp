// The record "TYPES." of a document: defined on demand with its count of
// rule types, found through the document's variable index, and read member
// by member through packed keys.

#include "kernel/ruletypes/types_group.h"

#include <cstdio>
#include <cstring>

#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"

namespace {
// Defines the "TYPES." record in a document and reads its members by descending through nested
// variable indexes. A name part is packed into an integer key, the key is searched in an index to
// get a slot, and the slot yields a nested index, a number or a string. Slot 0 means not found
// throughout.
constexpr int VAR_TEXT_BUFFER = 4097;
}  // namespace

void types_group_define(zdoc_tag* doc)
{
    var_define(doc, "TYPES.");
    // Cleared after each define, so no message code from either one reaches the caller.
    msgcode_clear();
    var_define(doc, "TYPES.NTYPE");
    msgcode_clear();
    doc->in_use = 1;
}

zvarindex* types_group_get(zdoc_tag* doc)
{
    zvarindex* record = var_get_record(doc, "TYPES.");
    msgcode_clear();
    return record;
}

int32_t types_key(const char* part)
{
    int32_t key = 0;
    varname_part_pack_text(part, static_cast<int>(std::strlen(part)), &key);
    return key;
}

zvarname types_name(const char* record, const char* member)
{
    zvarname name{};
    name.keys[0] = types_key("TYPES.");
    name.keys[1] = types_key(record);
    name.count = 2;
    name.kind = VARKIND_RECORD;
    if (member != nullptr) {
        name.keys[2] = types_key(member);
        name.count = 3;
        name.kind = varname_part_kind(name.keys[2]);
    }
    return name;
}

void types_name_define(const char* record, const char* member, zdoc_tag* doc)
{
    zvarname name = types_name(record, member);
    var_define_packed(doc, &name);
    // Only this one code is dropped; any other stays set for the caller to see.
    if (msgcode_is("UIVDEF"))
        msgcode_clear();
}

zvarslot types_member_slot(zvarindex* record, int32_t key)
{
    // Accepting null lets lookups chain: a missing group passes through types_record_find as slot
    // 0.
    if (record == nullptr)
        return 0;
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot slot = 0;
    varindex_search(key, record, &block, &pos, &slot);
    return slot;
}

zvarindex* types_group_find(zdoc_tag* doc)
{
    if (doc == nullptr)
        return nullptr;
    static const int32_t key = types_key("TYPES.");
    zvarslot slot = types_member_slot(doc->vars.root, key);
    return slot != 0 ? var_slot_get(doc, slot).index : nullptr;
}

zvarindex* types_record_find(zdoc_tag* doc, const char* record, bool* found)
{
    if (found != nullptr)
        *found = false;
    zvarindex* types = types_group_find(doc);
    zvarslot slot = types_member_slot(types, types_key(record));
    if (slot == 0)
        return nullptr;
    // Set apart from the result, so a caller can tell a missing record from one whose index is
    // null.
    if (found != nullptr)
        *found = true;
    return var_slot_get(doc, slot).index;
}

bool types_member_real(zdoc_tag* doc, zvarindex* record, int32_t key, float* value)
{
    // The value is written either way, so only the return tells a stored 0 from a missing member.
    zvarslot slot = types_member_slot(record, key);
    *value = slot != 0 ? var_slot_get(doc, slot).real : 0.0f;
    return slot != 0;
}

bool types_member_string(zdoc_tag* doc, zvarindex* record, int32_t key, char* out, size_t cap)
{
    out[0] = '\0';
    zvarslot slot = types_member_slot(record, key);
    if (slot == 0)
        return false;
    // Calls share this static buffer, so the text is copied to out before returning and calls must
    // not overlap.
    static char text[VAR_TEXT_BUFFER];
    int len = 0;
    var_slot_get_string(doc, slot, text, &len);
    if (len < 0)
        len = 0;
    // Needs cap of at least 1, or cap - 1 wraps. Longer text is cut and still returns true: 10
    // bytes with cap 8 copy 7 and the terminator.
    size_t n = static_cast<size_t>(len) < cap - 1 ? static_cast<size_t>(len) : cap - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return true;
}
