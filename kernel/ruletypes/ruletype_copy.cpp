// Rule-type definitions between documents, reached through the packed names
// of the "TYPES." records: a definition is read by its index, compared with
// another document's member by member, and deep-copied as a new definition.

#include "kernel/ruletypes/ruletype_copy.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/types_group.h"

namespace {

// Reads, compares and deep-copies rule-type definitions, each of them a chain of index blocks
// whose keys and slots sit side by side. Numbers, texts and nested records are reached through
// those slots in the document that owns them, so a record travels together with its document. The
// comparison walks one record and looks each key up in the other, then compares the member counts.
// The copy duplicates the record first, hangs it in the target under the next index, and only then
// rewrites the code and the count NTYPE.
constexpr float VALUE_TOL = 0.005f;
constexpr int RECORD_DEPTH_MAX = 4;   // records inside a definition compared this deep

void record_part(int index, char* part, size_t cap)
{
    std::snprintf(part, cap, "TP%d.", index);
}

// The number of members of a record chain.
int member_count(const zvarindex* record)
{
    int n = 0;
    for (const zvarindex* b = record; b != nullptr; b = b->next)
        n += b->count;
    return n;
}

// Whether every member of a (apart from TCODE and NAME$) has its equal in b
// and the two hold the same members.
bool records_equal(zdoc_tag* doc_a, zvarindex* a, zdoc_tag* doc_b, zvarindex* b, int depth)
{
    // Index blocks keep the keys without their sign.
    static const int32_t tcode = std::abs(types_key("TCODE"));
    static const int32_t name = std::abs(types_key("NAME$"));
    int skipped_a = 0;
    for (zvarindex* blk = a; blk != nullptr; blk = blk->next) {
        for (int i = 0; i < blk->count; ++i) {
            const int32_t key = blk->keys[static_cast<size_t>(i)];
            // Only the outermost record skips these two; in a nested record they are compared like
            // other members.
            if (depth == 0 && (std::abs(key) == tcode || std::abs(key) == name)) {
                ++skipped_a;
                continue;
            }
            zvarslot other = types_member_slot(b, key);
            if (other == 0)
                return false;
            zvarslot mine = blk->slots[static_cast<size_t>(i)];
            switch (varname_part_kind(key)) {
            case VARKIND_REAL:
                // With the tolerance, 0.250 and 0.254 count as equal, 0.25 and 0.26 do not.
                if (std::fabs(var_slot_get(doc_a, mine).real - var_slot_get(doc_b, other).real) > VALUE_TOL)
                    return false;
                break;
            case VARKIND_STRING: {
                // The static buffers are shared by all recursion levels, which works because no
                // nested call happens while their texts are in use.
                static char text_a[4097];
                static char text_b[4097];
                int len_a = 0, len_b = 0;
                var_slot_get_string(doc_a, mine, text_a, &len_a);
                var_slot_get_string(doc_b, other, text_b, &len_b);
                if (len_a != len_b || std::memcmp(text_a, text_b, static_cast<size_t>(len_a < 0 ? 0 : len_a)) != 0)
                    return false;
                break;
            }
            default:
                // The outer record has depth 0, so a record member met at depth 4 makes the
                // definitions unequal without being opened.
                if (depth >= RECORD_DEPTH_MAX ||
                    !records_equal(doc_a, var_slot_get(doc_a, mine).index, doc_b, var_slot_get(doc_b, other).index,
                                   depth + 1))
                    return false;
            }
        }
    }
    int skipped_b = 0;
    if (depth == 0)
        skipped_b = (types_member_slot(b, tcode) != 0 ? 1 : 0) + (types_member_slot(b, name) != 0 ? 1 : 0);
    // If a has 5 members with both TCODE and NAME$, and b has 4 with only TCODE, both sides give
    // 3.
    return member_count(a) - skipped_a == member_count(b) - skipped_b;
}

float ntype_of(zdoc_tag* doc)
{
    float n = 0.0f;
    types_member_real(doc, types_group_find(doc), types_key("NTYPE"), &n);
    return n;
}

} // namespace

bool ruletype_read(zdoc_tag* doc, int index, zruletypedef* def)
{
    *def = zruletypedef{};
    if (doc == nullptr || index < 1)
        return false;
    char part[16];
    record_part(index, part, sizeof part);
    bool found = false;
    zvarindex* record = types_record_find(doc, part, &found);
    // The flag decides, not the pointer, since ruletype_copy_into also accepts a definition whose
    // record is null.
    if (!found)
        return false;
    def->index = index;
    def->record = record;
    types_member_string(doc, record, types_key("NAME$"), def->name, sizeof def->name);
    return true;
}

bool ruletype_same_properties(zdoc_tag* doc, zvarindex* record, zdoc_tag* given_doc, const zruletypedef* given)
{
    return records_equal(given_doc, given->record, doc, record, 0);
}

int ruletype_copy_into(zdoc_tag* source, int code, zdoc_tag* target, int* new_code)
{
    *new_code = -1;
    zruletypedef def;
    // Code 41 is definition 1, so the index is the code less 40.
    if (source == nullptr || target == nullptr || code < RULETYPE_USER_FIRST || code > RULETYPE_USER_LAST ||
        !ruletype_read(source, code - 40, &def))
        return 0;
    // A message code already pending ends the copy here; otherwise the checks below would take it
    // for their own failure and clear it.
    if (!msgcode_ok())
        return 0;
    types_group_define(target);
    // With NTYPE 5 the copy becomes TP6 with code 46.
    const int index = static_cast<int>(ntype_of(target)) + 1;
    if (index + 40 > RULETYPE_USER_LAST)
        return 0;
    zvarindex* copy = def.record != nullptr ? varindex_copy_to_doc(source, target, def.record) : nullptr;
    if (!msgcode_ok()) {
        msgcode_clear();
        return 0;
    }
    char part[16];
    record_part(index, part, sizeof part);
    zvarname rec = types_name(part, nullptr);
    // Removes any record still stored under the new index, so the define below starts afresh.
    var_delete_packed(target, &rec);
    msgcode_clear();
    zvarslot slot = var_define_packed(target, &rec);
    zvarcell* cell = msgcode_ok() && slot != 0 ? var_slot_cell(target, slot) : nullptr;
    // The copy is not yet attached to the target, so it must be freed here.
    if (cell == nullptr) {
        if (copy != nullptr)
            varindex_free(target, false, &copy);
        msgcode_clear();
        return 0;
    }
    // From here the target's cell holds the copied record.
    cell->index = copy;
    zvarname tcode = types_name(part, "TCODE");
    // The copied members still carry the source's code, so TCODE is overwritten with the target's.
    var_set_real_packed(target, &tcode, true, static_cast<float>(index + 40));
    zvarname count = types_name("NTYPE", nullptr);
    count.count = 2;
    count.kind = VARKIND_REAL;
    var_set_real_packed(target, &count, true, static_cast<float>(index));
    msgcode_clear();
    ruletypes_table_free(target);
    *new_code = index + 40;
    return 1;
}
