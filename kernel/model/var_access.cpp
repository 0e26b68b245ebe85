// Named-variable access: scope search of parsed names (document root index,
// & indexes of the execution levels, members of the current records),
// definition with slot choice by scope, delete with slot reclaim, typed get
// and set, member access for records, and the undefined-variable message.

#include "kernel/model/var_access.h"

#include <cmath>
#include <cstring>

#include "kernel/lang/command_tables.h"
#include "kernel/core/run_mode.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/core/varname.h"

namespace {

// Resolves variable names to slots in a document's store and reads, writes, defines or deletes the
// values there. Text entry points parse a name into packed keys and pass it on to the packed
// functions, whose lookup picks a scope by leading dot and key sign and then follows record
// members part by part. Failures travel through the message code shared in zstate, so callers test
// it after a step before using the result. The general parser and the undefined-name reports also
// work in zstate->cmdtext, so its earlier contents can be lost.
constexpr int TEXT_MAX = 4096;       // longest text a variable holds
constexpr float DEG_TO_RAD = 0.01745329f;

zlevel& current_level()
{
    return zstate->levels[zstate->depth];
}

// Member index head held by a record slot; null when the slot has no page.
zvarindex** members_of(zdoc_tag* doc, zvarslot slot)
{
    zvarcell* cell = var_slot_cell(doc, slot);
    // The address of the head inside the cell is returned, not its value, so that inserting a
    // first member can set the head in the record itself.
    return cell != nullptr ? &cell->index : nullptr;
}

// Copies text to the start of cmdtext; false ("UITBUF") when it cannot fit.
bool put_cmdtext(const char* text, int* len)
{
    size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(CMDTEXT_LEN)) {
        msgcode_set("UITBUF");
        return false;
    }
    // Text starts at index 1 to match the 1-based positions varname_parse takes. No terminator is
    // written, so the length travels in len.
    std::memcpy(zstate->cmdtext.data() + 1, text, n);
    *len = static_cast<int>(n);
    return true;
}

// Parses a text name; false with a code on failure.
bool parse_text(const char* text, zvarname* name)
{
    int len = 0;
    // A pending code stops the general parser at once; only a clear state
    // may take the one-pass reading of a plain name.
    if (msgcode_ok() && varname_parse_plain(text, name, &len))
        return true;
    // The general parser reads from cmdtext, so from here on the current command text is
    // overwritten.
    if (!put_cmdtext(text, &len))
        return false;
    varname_parse(1, len, name);
    return msgcode_ok();
}

// Runs body with the message code saved: codes caused inside are cleared when
// the result is 0, an earlier code is left as it was.
template <class F>
int clearing(F body)
{
    // A code pending on entry is still set while body runs. Unless body clears it, the result is 0
    // even when the work succeeded, and the earlier code is put back. Callers that need a nonzero
    // result must therefore arrive with a blank code.
    zmsgcode before = zstate->msgcode;
    int r = body();
    if (r == 0 || !msgcode_ok()) {
        if (code_blank(before))
            msgcode_clear();
        else
            zstate->msgcode = before;
        return 0;
    }
    return r;
}

zvarname prefix_of(const zvarname* name, int parts)
{
    zvarname p = *name;
    p.count = static_cast<int16_t>(parts);
    // The kind follows the last part that is kept: cutting A.B.C to two parts gives the kind of B,
    // not of C. The value of parts must be at least 1.
    p.kind = varname_part_kind(p.keys[parts - 1]);
    return p;
}

// Index head of a current record (1-based) of the current level.
zvarindex** record_index(zdoc_tag* doc, int r)
{
    zlevel& lv = current_level();
    // The count is tested besides the array bound because var_record_level_find and declare_with
    // lower it for a while to hide outer records from the search.
    if (r < 1 || r > lv.record_count || r > LEVEL_RECORDS_MAX)
        return nullptr;
    return members_of(doc, static_cast<zvarslot>(lv.record_slots[r - 1]));
}

bool is_top_level(const zvarname* name)
{
    // The sign of the first key tells the scopes apart: negative for names in the document's root
    // index, positive for & names of the execution levels. Members and dotted names are neither,
    // whatever their sign.
    return name->count == 1 && !name->lead_dot && name->keys[0] < 0;
}

bool is_amp(const zvarname* name)
{
    return name->count == 1 && !name->lead_dot && name->keys[0] > 0;
}

int name_parts(const zvarname* name)
{
    int n = name->count;
    if (n < 1)
        return 0;
    // Capping the count keeps later loops inside the keys array; a count below 1 means there is no
    // name at all.
    return n > VARNAME_PARTS ? VARNAME_PARTS : n;
}

// Stores a text into a string slot; "UITBUF" for a text above 4096 bytes.
void store_text(zdoc_tag* doc, zvarslot slot, const char* text, int length)
{
    if (length > TEXT_MAX) {
        msgcode_set("UITBUF");
        return;
    }
    var_slot_set_string(doc, slot, text, length < 0 ? 0 : length);
}

// Stores a real into a slot, the rest of the cell cleared.
void store_real(zdoc_tag* doc, zvarslot slot, float value)
{
    zvarcell cell{};
    cell.raw = 0;
    cell.real = value;
    var_slot_set(doc, slot, cell);
}

}  // namespace

// ---- Messages

void var_undefined_error(const zvarname* name, int part)
{
    static const char prefix[] = "Variable ";
    std::memcpy(zstate->cmdtext.data() + 1, prefix, 9);
    zvarname p = *name;
    int n = name_parts(name);
    // The part is raised to 1 first and capped to n second, so an empty name ends at 0. The text
    // is then the bare prefix and the recorded key is 0. For a three-part name, part 5 becomes 3.
    if (part < 1)
        part = 1;
    if (part > n)
        part = n;
    p.count = static_cast<int16_t>(part);
    int end = 9;
    // The prefix fills positions 1 to 9 of cmdtext, so the name is formatted from position 10 and
    // end comes back as the total length.
    if (part >= 1)
        varname_format(&p, 10, &end, zstate->cmdtext.data() + 1);
    zstate->cmdlen = static_cast<int16_t>(end);
    // An earlier code is kept, but the text and key are replaced all the same. Callers use this to
    // set their own code first and have the name filled in here.
    if (msgcode_ok())
        msgcode_set("UIVUND");
    zstate->undefined_var = part >= 1 ? name->keys[part - 1] : 0;
}

void var_undefined_error_last(const zvarname* name)
{
    var_undefined_error(name, name_parts(name));
}

void var_part_undefined_error(int32_t key)
{
    static const char prefix[] = "Variable ";
    std::memcpy(zstate->cmdtext.data() + 1, prefix, 9);
    int end = 9;
    // Only the one key is formatted, so the text shows the part alone, without the records that
    // lead to it.
    varname_part_format(key, 10, &end, zstate->cmdtext.data() + 1);
    zstate->cmdlen = static_cast<int16_t>(end);
    if (msgcode_ok())
        msgcode_set("UIVUND");
    zstate->undefined_var = key;
}

void level_map_get(int n, int16_t* value)
{
    *value = 0;
    zlevel& lv = current_level();
    if (n < 1 || n > lv.slot_table_count)
        return;
    // Slot numbers are 1-based while pages and entries are 0-based. With C slots to a page, n = C
    // is the last entry of page 0 and n = C + 1 the first of page 1. An absent page reads as 0,
    // like a number out of range.
    int page = (n - 1) / SLOT_CHUNK_SLOTS;
    if (page >= LEVEL_SLOT_CHUNKS || lv.slot_pages[page] == nullptr)
        return;
    *value = lv.slot_pages[page]->slots[(n - 1) % SLOT_CHUNK_SLOTS];
}

// ---- Lookup and definition

namespace {

// One index search of a lookup. Without PLACE only the slot is wanted: block
// and pos stay as they were.
template <bool PLACE>
void lookup_search(int32_t key, zvarindex* head, zvarindex** block, int* pos, zvarslot* slot)
{
    if (PLACE)
        varindex_search(key, head, block, pos, slot);
    else
        *slot = varindex_find(key, head);
}

// The scope search of var_lookup_place; reads (PLACE false) leave the
// place fields of out at their defaults and fill only the slot.
template <bool PLACE>
void lookup_in_scope(zdoc_tag* doc, const zvarname* name, bool define, zvarlookup* out)
{
    *out = zvarlookup{};
    // Only the first part is searched by scope; the remaining parts are looked up in the record
    // found before them. For A.B.C the scope search yields A, then the loop at the end yields B
    // and C. A miss is reported with the number of the part that failed.
    int n = name_parts(name);
    if (n == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    int32_t key = name->keys[0];
    bool one = n == 1;
    zvarslot slot = 0;
    if (name->lead_dot) {
        zlevel& lv = current_level();
        if (lv.record_count <= 0 || doc == nullptr) {
            // This code is set before the report, which then leaves it in place and only adds the
            // name's text.
            msgcode_set("NOCREC");
            var_undefined_error(name, 1);
            return;
        }
        // Record 1 is the innermost. A define looks there alone, so a member of the same name in
        // an outer record does not count as existing; a read goes on through the outer records.
        int last_record = define ? 1 : lv.record_count;
        for (int r = 1; r <= last_record && slot == 0; ++r) {
            zvarindex** head = record_index(doc, r);
            if (head == nullptr)
                continue;
            zvarindex* block = nullptr;
            int pos = 1;
            lookup_search<PLACE>(key, *head, &block, &pos, &slot);
            // The place in record 1 is kept even on a miss, since that is where a new member would
            // be inserted. A later record replaces it only when it holds the key.
            if (r == 1 || slot != 0) {
                out->head = head;
                out->block = block;
                out->pos = pos;
            }
        }
        if (slot == 0 && !(define && one)) {
            var_undefined_error(name, 1);
            return;
        }
    } else if (key <= 0) {
        // Without a document a root name comes back as slot 0 with no code set, so callers must
        // test the slot as well as the code.
        if (doc == nullptr)
            return;
        out->head = &doc->vars.root;
        lookup_search<PLACE>(key, doc->vars.root, &out->block, &out->pos, &slot);
        // A missing root name is accepted only when it is a single part about to be defined in a
        // document that is in use.
        if (slot == 0 && !(define && one && doc->in_use)) {
            var_undefined_error(name, 1);
            return;
        }
    } else {
        int floor = 0;
        if (define && one) {
            // Defining a plain & name searches no further out than kind3_depth, held between 0 and
            // the current depth. At depth 5 with kind3_depth 3, a define looks at levels 5, 4 and
            // 3, while a read goes on to 2, 1 and 0.
            floor = zstate->kind3_depth;
            if (floor > zstate->depth)
                floor = zstate->depth;
            if (floor < 0)
                floor = 0;
        }
        for (int d = zstate->depth; d >= floor && slot == 0; --d) {
            zlevel& lv = zstate->levels[d];
            zvarindex* block = nullptr;
            int pos = 1;
            lookup_search<PLACE>(key, lv.amp_index, &block, &pos, &slot);
            // As with records, the current level's place survives a miss so that a new name can be
            // inserted there.
            if (d == zstate->depth || slot != 0) {
                out->head = &lv.amp_index;
                out->block = block;
                out->pos = pos;
            }
        }
        if (slot == 0 && !(define && one)) {
            var_undefined_error(name, 1);
            return;
        }
    }
    for (int k = 2; k <= n && slot != 0; ++k) {
        zvarindex** head = members_of(doc, slot);
        // The slot is cleared before the search so that a record without a member index counts as
        // a miss instead of passing on its own slot.
        slot = 0;
        out->head = head;
        out->block = nullptr;
        out->pos = 1;
        if (head != nullptr)
            lookup_search<PLACE>(name->keys[k - 1], *head, &out->block, &out->pos, &slot);
        // A missing last part is no error for a define: slot stays 0, and head, block and pos say
        // where it belongs. A missing part in the middle is always reported.
        if (slot == 0 && !(define && k == n)) {
            var_undefined_error(name, k);
            out->slot = 0;
            return;
        }
    }
    out->slot = slot;
}

}  // namespace

void var_lookup_place(zdoc_tag* doc, const zvarname* name, bool define, zvarlookup* out)
{
    lookup_in_scope<true>(doc, name, define, out);
}

void var_lookup(zdoc_tag* doc, const zvarname* name, bool define, zvarindex** block, int* pos,
                zvarslot* slot)
{
    zvarlookup place;
    var_lookup_place(doc, name, define, &place);
    *block = place.block;
    *pos = place.pos;
    *slot = place.slot;
}

// Works in a fixed order: find the insertion place, refuse an existing name, choose a slot, make
// sure its page exists, and only then raise the counter and insert the key. A counter is thus not
// moved when the page cannot be had.
zvarslot var_define_packed(zdoc_tag* doc, const zvarname* name)
{
    int n = name_parts(name);
    if (n == 0) {
        msgcode_set("UIDMIS");
        return 0;
    }
    if (doc == nullptr) {
        // Nowhere to keep the variable.
        msgcode_set("UWSCUR");
        return 0;
    }
    zvarlookup place;
    if (n > 1) {
        // Everything before the last part must exist already; records on the way are not created.
        // Defining A.B.C needs A.B, and only C is searched for insertion.
        zvarname rec = prefix_of(name, n - 1);
        var_lookup_place(doc, &rec, false, &place);
        if (!msgcode_ok())
            return 0;
        zvarindex** head = members_of(doc, place.slot);
        if (head == nullptr) {
            var_undefined_error(name, n - 1);
            return 0;
        }
        place.head = head;
        varindex_search(name->keys[n - 1], *head, &place.block, &place.pos, &place.slot);
    } else {
        var_lookup_place(doc, name, true, &place);
        if (!msgcode_ok())
            return 0;
    }
    if (place.slot != 0) {
        // The call is made for the name it writes into cmdtext. The code that counts is the next
        // one, which var_define tests to tell an existing name from a failure.
        var_undefined_error_last(name);
        msgcode_set("UIVDEF");
        return 0;
    }
    zvarslot slot = 0;
    zvarstore& vs = doc->vars;
    // Members take their slot from var_slot_alloc. Top-level and & names are numbered in sequence,
    // each from its own counter of the last slot used: with plain_counter at 41, the next plain
    // name gets 42. Reaching the end of a range gives UIVNUM.
    if (n > 1 || name->lead_dot) {
        if (place.head == nullptr) {
            msgcode_set("NOCREC");
            return 0;
        }
        var_slot_alloc(doc, &slot);
    } else if (name->keys[0] < 0) {
        if (vs.plain_counter >= VARSLOT_TOP_LAST) {
            msgcode_set("UIVNUM");
            return 0;
        }
        slot = static_cast<zvarslot>(vs.plain_counter + 1);
    } else {
        if (vs.amp_counter >= VARSLOT_AMP_LAST) {
            msgcode_set("UIVNUM");
            return 0;
        }
        slot = static_cast<zvarslot>(vs.amp_counter + 1);
        // An & name is entered in the current level, whichever levels the lookup visited, so block
        // and pos are taken afresh from that index.
        place.head = &current_level().amp_index;
        zvarslot found = 0;
        varindex_search(name->keys[0], *place.head, &place.block, &place.pos, &found);
    }
    if (!msgcode_ok() || slot == 0)
        return 0;
    var_slot_page_ensure(doc, slot);
    if (!msgcode_ok())
        return 0;
    if (!(n > 1 || name->lead_dot)) {
        if (name->keys[0] < 0)
            vs.plain_counter = slot;
        else
            vs.amp_counter = slot;
    }
    // This must be worked out before the insert, which fills the empty head.
    bool level0_first = place.head == &zstate->levels[0].amp_index && *place.head == nullptr;
    varindex_insert(name->keys[n - 1], place.head, place.block, place.pos, slot);
    if (level0_first)
        var_level0_names_taken(doc);
    return slot;
}

void var_level0_names_taken(zdoc_tag* doc)
{
    if (zstate == nullptr)
        return;
    // The & names of level 0 refer to slots in one document's store, so the state remembers which
    // store that is, and forgets it when the level has no names.
    bool named = zstate->levels[0].amp_index != nullptr && doc != nullptr;
    zstate->level0_amp_store = named ? &doc->vars : nullptr;
}

int var_define(zdoc_tag* doc, const char* text)
{
    zvarname name{};
    if (!parse_text(text, &name))
        return 0;
    var_define_packed(doc, &name);
    // An existing name is not an error here: the code is cleared and 2 returned, against 1 for a
    // new name. A return of 0 leaves its code set for the caller.
    if (msgcode_is("UIVDEF")) {
        msgcode_clear();
        return 2;
    }
    return msgcode_ok() ? 1 : 0;
}

void var_define_member(zdoc_tag* doc, const zvarname* record, const char* field7, zvarname* out)
{
    *out = *record;
    char part[8];
    int len = 0;
    // Blanks are skipped wherever they stand, not just at the end, and a zero byte ends the field
    // early, so "AB C" gives ABC. The part has no terminator; len carries its size.
    for (int i = 0; i < 7; ++i)
        if (field7[i] != ' ' && field7[i] != '\0')
            part[len++] = field7[i];
        else if (field7[i] == '\0')
            break;
    int n = name_parts(record);
    // No room for another part, or no record name: out stays a plain copy of the record's name.
    // Every exit clears the message code, so the caller learns nothing of a failure, nor of a
    // member that existed already.
    if (n >= VARNAME_PARTS || n == 0) {
        msgcode_clear();
        return;
    }
    int32_t key = 0;
    varname_part_pack_text(part, len, &key);
    if (msgcode_ok()) {
        out->keys[n] = key;
        out->count = static_cast<int16_t>(n + 1);
        out->kind = varname_part_kind(key);
        var_define_packed(doc, out);
    }
    msgcode_clear();
}

void vars_declare_listed(zdoc_tag* doc)
{
    int count = zstate->stmt_name_count;
    if (count > STMT_NAMES_MAX)
        count = STMT_NAMES_MAX;
    for (int i = 1; i <= count; ++i) {
        const zvarname& name = zstate->stmt_names[i];
        // Dotted names, & names and members are passed over; only single names of the document's
        // root are declared.
        if (!is_top_level(&name))
            continue;
        zvarlookup place;
        var_lookup_place(doc, &name, true, &place);
        if (msgcode_ok() && place.slot == 0)
            var_define_packed(doc, &name);
        // Clearing after each name keeps one failure from blocking those that follow.
        msgcode_clear();
    }
}

bool var_exists(zdoc_tag* doc, const char* text)
{
    zmsgcode before = zstate->msgcode;
    // Existence is tested by trying to define the name. A result of 1 means it was absent, and the
    // trial variable is deleted again; 2 means it was there. A name whose record is missing cannot
    // be defined and also counts as absent.
    int r = var_define(doc, text);
    if (r == 1) {
        zvarname name{};
        if (parse_text(text, &name))
            var_delete_packed(doc, &name);
    }
    zstate->msgcode = before;
    return r == 2;
}

void var_delete_packed(zdoc_tag* doc, const zvarname* name)
{
    zvarlookup place;
    var_lookup_place(doc, name, false, &place);
    if (!msgcode_ok())
        return;
    if (place.slot == 0 || place.head == nullptr) {
        var_undefined_error_last(name);
        return;
    }
    if (is_amp(name) && place.head != &current_level().amp_index) {
        // An & name of an outer level: its slot is not the current level's to reclaim.
        var_undefined_error_last(name);
        return;
    }
    zvarslot slot = place.slot;
    // The value is released while the slot still belongs to the name; after that the key leaves
    // the index, and the slot is reclaimed last.
    var_slot_value_release(doc, slot, name->kind);
    varindex_remove(place.head, zvarplace{place.pos, place.block});
    zvarcompact where{slot / VARSLOT_PAGE_SLOTS, slot % VARSLOT_PAGE_SLOTS, slot};
    // The two counters hand out slots in sequence and cannot skip a hole, so these names go to
    // var_top_slot_compact with their index and counter. A member's slot came from var_slot_alloc
    // and is pushed back for itself.
    if (is_top_level(name))
        var_top_slot_compact(doc, doc->vars.root, &doc->vars.plain_counter, where);
    else if (is_amp(name))
        var_top_slot_compact(doc, current_level().amp_index, &doc->vars.amp_counter, where);
    else
        var_slot_free_push(doc, slot);
}

int var_delete(zdoc_tag* doc, const char* text)
{
    return clearing([&]() {
        zvarname name{};
        if (!parse_text(text, &name))
            return 0;
        var_delete_packed(doc, &name);
        return msgcode_ok() ? 1 : 0;
    });
}

namespace {

// The slot of an existing name that is read as kind: 0 when the name is not
// found (with whatever code the lookup set), or "UIVTYP" when it is of
// another kind.
zvarslot read_slot_get(zdoc_tag* doc, const zvarname* name, int32_t kind)
{
    zvarlookup place;
    lookup_in_scope<false>(doc, name, false, &place);
    if (!msgcode_ok() || place.slot == 0)
        return 0;
    // The kind compared is that of the name, fixed by its last part, and not something read from
    // the cell.
    if (name->kind != kind) {
        msgcode_set("UIVTYP");
        return 0;
    }
    return place.slot;
}

}  // namespace

void var_record_clear(zdoc_tag* doc, const zvarname* name)
{
    zvarslot slot = read_slot_get(doc, name, VARKIND_RECORD);
    if (slot == 0)
        return;
    // The index is freed through the head in the cell. The slot is neither released nor removed
    // from its index, so the record variable itself stays defined.
    zvarindex** head = members_of(doc, slot);
    if (head != nullptr)
        varindex_free(doc, false, head);
}

// ---- Reading

void var_get_real_packed(zdoc_tag* doc, const zvarname* name, float* value)
{
    *value = 0.0f;
    if (doc == nullptr) {
        // Only the stand-alone run modes report it; the library's mode is 1.
        int32_t mode = kernel_run_mode();
        if (mode == 2 || mode == 3)
            var_undefined_error_last(name);
        return;
    }
    zvarslot slot = read_slot_get(doc, name, VARKIND_REAL);
    if (slot != 0)
        *value = var_slot_get(doc, slot).real;
}

zvarcell* var_top_real_cell(zdoc_tag* doc, int32_t key)
{
    return var_store_top_real_cell_memo(&doc->vars, key);
}

// The return value separates a stored 0.0 from a variable that is missing or of another kind,
// since *value is 0 in each case. A null document also gives 0.
int var_get_real(zdoc_tag* doc, const char* text, float* value)
{
    *value = 0.0f;
    return clearing([&]() {
        zvarname name{};
        if (!parse_text(text, &name))
            return 0;
        if (doc == nullptr)
            return 0;
        var_get_real_packed(doc, &name, value);
        if (!msgcode_ok())
            *value = 0.0f;
        return msgcode_ok() ? 1 : 0;
    });
}

void var_get_string_packed(zdoc_tag* doc, const zvarname* name, char* buffer, int* length)
{
    *length = 0;
    // The buffer must hold the longest text and its terminator, TEXT_MAX + 1 bytes, as its size is
    // not passed along.
    buffer[0] = '\0';
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    zvarslot slot = read_slot_get(doc, name, VARKIND_STRING);
    if (slot != 0)
        var_slot_get_string(doc, slot, buffer, length);
}

int var_get_string(zdoc_tag* doc, const char* text, char* buffer)
{
    buffer[0] = '\0';
    return clearing([&]() {
        zvarname name{};
        if (!parse_text(text, &name))
            return 0;
        int len = 0;
        var_get_string_packed(doc, &name, buffer, &len);
        if (!msgcode_ok())
            buffer[0] = '\0';
        return msgcode_ok() ? 1 : 0;
    });
}

void var_get_string_append(zdoc_tag* doc, const zvarname* name, char* buffer, int position, int* end)
{
    *end = position - 1;
    char text[TEXT_MAX + 1];
    int len = 0;
    var_get_string_packed(doc, name, text, &len);
    if (!msgcode_ok())
        return;
    // Position is 1-based. A text of 3 bytes at position 5 fills buffer[4] to buffer[6] and sets
    // end to 7. The limit applies to the joined text: 3 bytes still fit at position 4094 but not
    // at 4095. No terminator is added, and on failure end stays just before position.
    if (position < 1 || position - 1 + len > TEXT_MAX) {
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(buffer + position - 1, text, static_cast<size_t>(len));
    *end = position - 1 + len;
}

zvarindex* var_get_record(zdoc_tag* doc, const char* text)
{
    zvarindex* result = nullptr;
    clearing([&]() {
        zvarname name{};
        if (!parse_text(text, &name) || doc == nullptr)
            return 0;
        zvarlookup place;
        var_lookup_place(doc, &name, false, &place);
        if (!msgcode_ok() || place.slot == 0 || name.kind != VARKIND_RECORD)
            return 0;
        // This is the chain held by the variable, not a copy. A record without members can give
        // null too, so null alone does not prove that the name is undefined.
        result = var_slot_get(doc, place.slot).index;
        return 1;
    });
    return result;
}

void var_get_slot_packed(zdoc_tag* doc, const zvarname* name, zvarcell* content)
{
    // The cell is handed over whatever its kind, so the caller must go by the name's kind. Zero in
    // raw stands for no value; a null document gives it without a code.
    content->raw = 0;
    if (doc == nullptr)
        return;
    zvarlookup place;
    var_lookup_place(doc, name, false, &place);
    if (msgcode_ok() && place.slot != 0)
        *content = var_slot_get(doc, place.slot);
}

void var_get_slot_or_null(zdoc_tag* doc, const zvarname* name, zvarcell* content)
{
    clearing([&]() {
        var_get_slot_packed(doc, name, content);
        return msgcode_ok() ? 1 : 0;
    });
    // The code is only still set here if it was pending before the call, and then the content is
    // dropped even when the read found something.
    if (!msgcode_ok())
        content->raw = 0;
}

int var_get_int(zdoc_tag* doc, const char* text, int32_t* n)
{
    // Rounds to the nearest integer with halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    // var_get_int_trunc cuts the fraction instead: 2.9 gives 2 and -2.9 gives -2.
    float v = 0.0f;
    int r = var_get_real(doc, text, &v);
    *n = r ? static_cast<int32_t>(std::lround(static_cast<double>(v))) : 0;
    return r;
}

int32_t var_get_int_trunc(zdoc_tag* doc, const char* text)
{
    float v = 0.0f;
    if (!var_get_real(doc, text, &v))
        return 0;
    return static_cast<int32_t>(v);
}

float var_get_angle(zdoc_tag* doc, const char* text, float default_degrees)
{
    float v = 0.0f;
    // The default is in degrees like the stored value and is converted with it: a default of 90
    // returns about 1.5708.
    if (!var_get_real(doc, text, &v))
        v = default_degrees;
    return v * DEG_TO_RAD;
}

float var_get_length(zdoc_tag* doc, const char* text, float default_value)
{
    float v = 0.0f;
    if (!var_get_real(doc, text, &v))
        return default_value;
    // Only a stored value is scaled; the default is returned as given and must already be in
    // internal units. With a unit of 10, a stored 3 gives 30 but a default of 3 stays 3. The
    // document cannot be null here, because var_get_real would have returned 0.
    return v * doc->unit;
}

float var_get_length0(zdoc_tag* doc, const char* text)
{
    float v = 0.0f;
    if (!var_get_real(doc, text, &v))
        return 0.0f;
    return v * doc->unit;
}

float var_get_length_or(zdoc_tag* doc, const char* text, float default_value)
{
    return var_get_length(doc, text, default_value);
}

float var_get_angle_or(zdoc_tag* doc, const char* text, float default_degrees)
{
    return var_get_angle(doc, text, default_degrees);
}

int32_t var_get_int_or(zdoc_tag* doc, const char* text)
{
    return var_get_int_trunc(doc, text);
}

int32_t doc_grain_get(zdoc_tag* doc)
{
    // Without any top-level name there is nothing to find, so the parse and the lookup are
    // skipped.
    if (doc == nullptr || doc->vars.root == nullptr)
        return 0;
    return var_get_int_trunc(doc, "GRAIN");
}

void var_get_real_at(zdoc_tag* doc, int first, int last, float* value)
{
    *value = 0.0f;
    zvarname name{};
    varname_parse(first, last, &name);
    // The kind is tested before the lookup, so a name of the wrong kind gives UIVTYP whether or
    // not it exists.
    if (msgcode_ok() && name.kind != VARKIND_REAL)
        msgcode_set("UIVTYP");
    if (msgcode_ok())
        var_get_real_packed(doc, &name, value);
    if (!msgcode_ok()) {
        *value = 0.0f;
        // The column points at the end of the name in the command text, for whichever step failed.
        zstate->msgcol = static_cast<int16_t>(last);
    }
}

void var_get_string_at(zdoc_tag* doc, int first, int last, char* buffer, int* length)
{
    *length = 0;
    buffer[0] = '\0';
    zvarname name{};
    varname_parse(first, last, &name);
    if (msgcode_ok() && name.kind != VARKIND_STRING)
        msgcode_set("UIVTYP");
    if (msgcode_ok())
        var_get_string_packed(doc, &name, buffer, length);
    if (!msgcode_ok())
        zstate->msgcol = static_cast<int16_t>(last);
}

void var_get_real_field(zdoc_tag* doc, const char* field7, float* value)
{
    *value = 0.0f;
    int len = 7;
    // Trimming starts from the seventh byte, so all seven must be readable even when the name is
    // shorter.
    while (len > 0 && (field7[len - 1] == ' ' || field7[len - 1] == '\0'))
        --len;
    // A zero byte inside the field ends it as well. For A, B, zero, C, D and two blanks, the first
    // loop leaves 5 and this one cuts to 2.
    for (int i = 0; i < len; ++i)
        if (field7[i] == '\0')
            len = i;
    // The field replaces the command text while it is parsed.
    std::array<char, CMDTEXT_LEN + 1> saved_text = zstate->cmdtext;
    int16_t saved_len = zstate->cmdlen;
    std::memcpy(zstate->cmdtext.data() + 1, field7, static_cast<size_t>(len));
    zstate->cmdlen = static_cast<int16_t>(len);
    zvarname name{};
    varname_parse(1, len, &name);
    if (msgcode_ok() && name.kind != VARKIND_REAL)
        msgcode_set("UIVTYP");
    if (msgcode_ok())
        var_get_real_packed(doc, &name, value);
    // The text is put back on success and failure alike. This also removes the name an
    // undefined-variable report left in cmdtext, which is why the code built below carries the
    // name itself.
    zstate->cmdtext = saved_text;
    zstate->cmdlen = saved_len;
    if (!msgcode_ok()) {
        *value = 0.0f;
        char code[7] = "PV    ";
        // The first four characters follow the PV, with zero bytes turned into blanks: a field of
        // GRAIN gives PVGRAI.
        for (int i = 0; i < 4 && i < 7; ++i)
            code[2 + i] = field7[i] == '\0' ? ' ' : field7[i];
        msgcode_set(code);
        zstate->msgcol = 132;
    }
}

// ---- Writing

namespace {

// The slot a write of name goes to, defining the name first when define is set
// and it does not exist yet. 0 when there is none, with the message code set.
zvarslot write_slot_get(zdoc_tag* doc, const zvarname* name, bool define)
{
    zvarlookup place;
    // With define set, a one-part dotted name is sought in the innermost record only, so writing
    // it can create a new member there that hides one further out. Without define the outer member
    // is the one written.
    var_lookup_place(doc, name, define, &place);
    if (!msgcode_ok())
        return 0;
    if (place.slot == 0 && define) {
        var_define_packed(doc, name);
        if (!msgcode_ok())
            return 0;
        // The new name is looked up again as a read would do it, so the write goes to the slot
        // that later reads find.
        var_lookup_place(doc, name, false, &place);
        if (!msgcode_ok())
            return 0;
    }
    if (place.slot == 0)
        var_undefined_error_last(name);
    return place.slot;
}

}  // namespace

void var_set_real_packed(zdoc_tag* doc, const zvarname* name, bool define, float value)
{
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    zvarslot slot = write_slot_get(doc, name, define);
    if (slot == 0)
        return;
    // A real written to a text variable does not convert the number; the text becomes empty and
    // value is ignored.
    if (name->kind == VARKIND_STRING) {
        var_slot_set_string(doc, slot, "", 0);
        return;
    }
    if (name->kind != VARKIND_REAL) {
        msgcode_set("UIVTYP");
        return;
    }
    store_real(doc, slot, value);
}

void var_set_string_packed(zdoc_tag* doc, const zvarname* name, bool define, const char* text, int length)
{
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    // Tested before the slot is sought, so a text that is too long does not leave a newly defined,
    // empty variable behind.
    if (length > TEXT_MAX) {
        msgcode_set("UITBUF");
        return;
    }
    zvarslot slot = write_slot_get(doc, name, define);
    if (slot == 0)
        return;
    if (name->kind != VARKIND_STRING) {
        msgcode_set("UIVTYP");
        return;
    }
    store_text(doc, slot, text, length);
}

void var_set_substring(zdoc_tag* doc, const zvarname* name, bool define, const char* text, int first, int last)
{
    // Both positions are 1-based and inclusive: 3 to 5 passes on three bytes starting at text + 2.
    // A first position below 1 is raised to 1, and a last one before the first gives an empty
    // text.
    if (first < 1)
        first = 1;
    int len = last - first + 1;
    if (len < 0)
        len = 0;
    if (len > TEXT_MAX) {
        msgcode_set("UITBUF");
        return;
    }
    var_set_string_packed(doc, name, define, text + first - 1, len);
}

int var_set_real(zdoc_tag* doc, const char* text, float value)
{
    return clearing([&]() {
        zvarname name{};
        if (!parse_text(text, &name))
            return 0;
        var_set_real_packed(doc, &name, true, value);
        return msgcode_ok() ? 1 : 0;
    });
}

int var_set_int(zdoc_tag* doc, const char* text, int32_t n)
{
    // Values are kept as float, so integers are exact only up to 16,777,216 in size; larger ones
    // may be rounded.
    return var_set_real(doc, text, static_cast<float>(n));
}

int var_set_string(zdoc_tag* doc, const char* text, const char* string)
{
    return clearing([&]() {
        zvarname name{};
        if (!parse_text(text, &name))
            return 0;
        var_set_string_packed(doc, &name, true, string, static_cast<int>(std::strlen(string)));
        return msgcode_ok() ? 1 : 0;
    });
}

namespace {

bool name_is_keyword(int first, int last)
{
    int len = last - first + 1;
    // Names of one character or of more than nine are never taken for keywords; nine characters
    // and the terminator just fill word.
    if (first < 1 || len < 2 || len > 9)
        return false;
    char word[10];
    std::memcpy(word, zstate->cmdtext.data() + first, static_cast<size_t>(len));
    word[len] = '\0';
    return keyword_find_cstr(word) != 290;
}

}  // namespace

void var_set_real_at(zdoc_tag* doc, int first, int last, bool define, float value)
{
    zvarname name{};
    // Reserved words are refused before parsing. Each later step runs only while the code is
    // blank, so the first failure decides the code and nothing is written after it.
    if (name_is_keyword(first, last))
        msgcode_set("UIVRES");
    if (msgcode_ok())
        varname_parse(first, last, &name);
    if (msgcode_ok() && name.kind != VARKIND_REAL)
        msgcode_set("UIVTYP");
    if (msgcode_ok())
        var_set_real_packed(doc, &name, define, value);
    if (!msgcode_ok())
        zstate->msgcol = static_cast<int16_t>(last);
}

void var_set_string_at(zdoc_tag* doc, int first, int last, bool define, const char* text, int length)
{
    zvarname name{};
    if (name_is_keyword(first, last))
        msgcode_set("UIVRES");
    if (msgcode_ok())
        varname_parse(first, last, &name);
    if (msgcode_ok() && name.kind != VARKIND_STRING)
        msgcode_set("UIVTYP");
    if (msgcode_ok())
        var_set_string_packed(doc, &name, define, text, length);
    if (!msgcode_ok())
        zstate->msgcol = static_cast<int16_t>(last);
}

// ---- Declaring

int var_record_level_find(zdoc_tag* doc, const zvarname* name)
{
    zlevel& lv = current_level();
    int16_t saved = lv.record_count;
    zmsgcode before = zstate->msgcode;
    int result = 10;
    for (int16_t c = 1; c <= saved && c <= LEVEL_RECORDS_MAX; ++c) {
        // The search is opened one record at a time, and the first count that finds the name tells
        // which record holds it. A member only in the second record fails at 1 and is found at 2,
        // giving 12; 10 means not found.
        lv.record_count = c;
        zvarlookup place;
        var_lookup_place(doc, name, false, &place);
        bool found = msgcode_ok() && place.slot != 0;
        // Restored on every round, since a code left by a miss would make the next lookup look
        // failed.
        zstate->msgcode = before;
        if (found) {
            result = 10 + c;
            break;
        }
    }
    // The count must be put back on both ways out of the loop, or the outer records would stay
    // hidden from all later lookups.
    lv.record_count = saved;
    return result;
}


namespace {

// Declares name: a name not found is defined and gets its value from
// init(slot); one found already keeps its value, except that a dotted member
// of an outer record gets a copy in the innermost record, made by
// copy(found, slot).
template <typename Init, typename Copy>
void declare_with(zdoc_tag* doc, const zvarname* name, Init init, Copy copy)
{
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    zvarlookup place;
    var_lookup_place(doc, name, false, &place);
    zvarslot found = (msgcode_ok() && place.slot != 0) ? place.slot : 0;
    // A miss is the normal case for a declaration, so its code must go before the define below; a
    // code pending from earlier is cleared with it.
    msgcode_clear();
    if (found == 0) {
        zvarslot slot = var_define_packed(doc, name);
        if (msgcode_ok() && slot != 0)
            init(slot);
        return;
    }
    if (!name->lead_dot || current_level().record_count <= 1)
        return;
    int where = var_record_level_find(doc, name);
    // 11 means the member is already in the innermost record and 10 that no record holds it. Only
    // from 12 upwards is there an outer value to copy inwards.
    if (where <= 11)
        return;
    zlevel& lv = current_level();
    int16_t saved = lv.record_count;
    // With one record visible, the define also seeks the leading parts of a longer dotted name in
    // the innermost record alone. The count is restored before the result is tested, so a failure
    // cannot leave it lowered.
    lv.record_count = 1;
    zvarslot slot = var_define_packed(doc, name);
    lv.record_count = saved;
    if (msgcode_ok() && slot != 0)
        copy(found, slot);
}

}  // namespace

void var_declare_real(zdoc_tag* doc, const zvarname* name, float initial)
{
    declare_with(
        doc, name,
        [&](zvarslot slot) { store_real(doc, slot, initial); },
        [&](zvarslot from, zvarslot to) { var_slot_set(doc, to, var_slot_get(doc, from)); });
}

void var_declare_string(zdoc_tag* doc, const zvarname* name, const char* text, int length)
{
    declare_with(
        doc, name, [&](zvarslot slot) { store_text(doc, slot, text, length); },
        [&](zvarslot from, zvarslot to) {
            // A text is copied by content, since copying the cell would leave two variables
            // holding the same chain.
            char buf[TEXT_MAX + 1];
            int len = 0;
            var_slot_get_string(doc, from, buf, &len);
            store_text(doc, to, buf, len);
        });
}

// ---- Records

namespace {

// Parses a member text (at most 7 characters up to a blank) into name.
bool parse_member(const char* member, zvarname* name)
{
    varname_parse_member(member, name);
    return msgcode_ok();
}

// Walks the parts of a member name through a member index. On success gives
// the last part's slot; a missing part gives "UIVUND" with its message.
zvarslot member_walk(zdoc_tag* doc, zvarindex* index, const zvarname* name, bool create_last)
{
    int n = name_parts(name);
    zvarindex* head = index;
    zvarindex** headp = nullptr;
    zvarslot slot = 0;
    for (int k = 1; k <= n; ++k) {
        zvarindex* block = nullptr;
        int pos = 1;
        varindex_search(name->keys[k - 1], head, &block, &pos, &slot);
        if (slot == 0) {
            if (k == n && create_last) {
                var_slot_alloc(doc, &slot);
                if (!msgcode_ok())
                    return 0;
                var_slot_page_ensure(doc, slot);
                if (!msgcode_ok())
                    return 0;
                zvarindex* h = head;
                // Below the first part the insert works on the head inside the parent's cell, so a
                // record that was empty gets its first member linked in.
                varindex_insert(name->keys[k - 1], headp != nullptr ? headp : &h, block, pos, slot);
                return slot;
            }
            var_undefined_error(name, k);
            return 0;
        }
        if (k < n) {
            // Only a record can have further parts, so a real or text in the middle of the name is
            // a type error, not a missing member.
            if (varname_part_kind(name->keys[k - 1]) != VARKIND_RECORD) {
                msgcode_set("UIVTYP");
                return 0;
            }
            headp = members_of(doc, slot);
            head = headp != nullptr ? *headp : nullptr;
            // An empty record may be entered only when the next part is the last and is to be
            // created. Setting A.B with A empty passes here at k = 1, misses B at k = 2 and
            // inserts it.
            if (head == nullptr && !(k + 1 == n && create_last)) {
                var_undefined_error(name, k + 1);
                return 0;
            }
        }
    }
    return slot;
}

}  // namespace

void record_get_member(zdoc_tag* doc, zvarindex* index, const char* member, zvarcell* content, int32_t* kind)
{
    content->raw = 0;
    *kind = 0;
    zvarname name{};
    if (!parse_member(member, &name))
        return;
    // Without an index the member text is treated as an ordinary variable name and searched by
    // scope, so the same readers serve both cases.
    if (index == nullptr) {
        var_get_slot_packed(doc, &name, content);
        // Kind is left at 0 on failure, which is also the kind of a real, so callers must test the
        // message code before they trust it.
        if (msgcode_ok())
            *kind = name.kind;
        return;
    }
    zvarslot slot = member_walk(doc, index, &name, false);
    if (!msgcode_ok() || slot == 0)
        return;
    *content = var_slot_get(doc, slot);
    *kind = name.kind;
}

void record_get_real(zdoc_tag* doc, zvarindex* index, const char* member, float* value)
{
    *value = 0.0f;
    zvarcell c{};
    int32_t kind = 0;
    record_get_member(doc, index, member, &c, &kind);
    if (!msgcode_ok())
        return;
    if (kind != VARKIND_REAL) {
        msgcode_set("UIVTYP");
        return;
    }
    *value = c.real;
}

void record_get_length(zdoc_tag* doc, zvarindex* index, const char* member, float* value)
{
    record_get_real(doc, index, member, value);
    // The factor comes from doc_unit_factor(), which takes no document, whereas var_get_length
    // uses the unit of the document passed in.
    if (msgcode_ok())
        *value *= doc_unit_factor();
}

zvarindex* record_get_record(zdoc_tag* doc, zvarindex* index, const char* member)
{
    zvarcell c{};
    int32_t kind = 0;
    record_get_member(doc, index, member, &c, &kind);
    if (!msgcode_ok())
        return nullptr;
    if (kind != VARKIND_RECORD) {
        msgcode_set("UIVTYP");
        return nullptr;
    }
    return c.index;
}

void record_get_string(zdoc_tag* doc, zvarindex* index, const char* member, char* buffer, int* length)
{
    *length = 0;
    buffer[0] = '\0';
    zvarcell c{};
    int32_t kind = 0;
    record_get_member(doc, index, member, &c, &kind);
    if (!msgcode_ok())
        return;
    if (kind != VARKIND_STRING) {
        msgcode_set("UIVTYP");
        return;
    }
    int16_t n = 0;
    textblk_get(c.text, buffer, &n);
    *length = n;
    // The terminator goes after the n bytes copied, so the buffer needs one byte more than the
    // longest text.
    buffer[n] = '\0';
}

int record_get_real_opt(zdoc_tag* doc, zvarindex* index, const char* member, float* value)
{
    *value = 0.0f;
    return clearing([&]() {
        record_get_real(doc, index, member, value);
        if (!msgcode_ok())
            *value = 0.0f;
        return msgcode_ok() ? 1 : 0;
    });
}

float record_get_real_or0(zdoc_tag* doc, zvarindex* index, const char* member)
{
    // A missing member and a stored 0 look the same here; record_get_real_opt tells them apart by
    // its result.
    float v = 0.0f;
    record_get_real_opt(doc, index, member, &v);
    return v;
}

int16_t record_get_short(zdoc_tag* doc, zvarindex* index, const char* member)
{
    float v = 0.0f;
    if (!record_get_real_opt(doc, index, member, &v))
        return 0;
    // Values beyond the 16-bit range are held at its ends before the cast, so 40000 gives 32767
    // instead of wrapping. A value such as 2.6 becomes 3.1 and is cut to 3.
    double r = static_cast<double>(v) + 0.5;
    if (r >= 32767.0)
        return 32767;
    if (r <= -32768.0)
        return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(r));
}

zvarindex* record_get_record_opt(zdoc_tag* doc, zvarindex* index, const char* member)
{
    size_t n = strnlen(member, 8);
    // A member text holds at most seven characters; a longer one is turned away before any
    // parsing, with the message code untouched.
    if (n > 7)
        return nullptr;
    zvarindex* result = nullptr;
    clearing([&]() {
        result = record_get_record(doc, index, member);
        return msgcode_ok() ? 1 : 0;
    });
    // A code pending from before the call survives clearing and makes the answer null, even if the
    // record was found.
    return msgcode_ok() ? result : nullptr;
}

int record_get_string_opt(zdoc_tag* doc, zvarindex* index, const char* member, char* buffer, int* length)
{
    return clearing([&]() {
        record_get_string(doc, index, member, buffer, length);
        return msgcode_ok() ? 1 : 0;
    });
}

int record_has_real(zdoc_tag* doc, zvarindex* index, const char* member)
{
    float v = 0.0f;
    // True for a real that holds 0, and false for a member of that name with another kind.
    return record_get_real_opt(doc, index, member, &v);
}

namespace {

// Parses a 7-character member field (trailing blanks dropped).
bool parse_field(const char* field7, zvarname* name)
{
    char text[8];
    int len = 0;
    // Reading stops at a zero byte, so a shorter terminated text may be passed as well as a
    // blank-padded field of seven.
    while (len < 7 && field7[len] != '\0') {
        text[len] = field7[len];
        ++len;
    }
    while (len > 0 && text[len - 1] == ' ')
        --len;
    text[len] = '\0';
    return parse_member(text, name);
}

zvarslot member_for_set(zdoc_tag* doc, zvarindex* index, const char* field7, int32_t want, bool create)
{
    zvarname name{};
    if (!parse_field(field7, &name))
        return 0;
    // A write never falls back on ordinary variables as record_get_member does: without an index
    // it is reported as undefined.
    if (index == nullptr) {
        var_undefined_error_last(&name);
        return 0;
    }
    // The kind is checked before the walk, so a mismatch cannot create a member.
    if (name.kind != want) {
        msgcode_set("UIVTYP");
        return 0;
    }
    return member_walk(doc, index, &name, create);
}

}  // namespace

void record_set_real(zdoc_tag* doc, zvarindex* index, const char* field7, float value)
{
    // The last part is created when missing, but records leading to it must exist.
    zvarslot slot = member_for_set(doc, index, field7, VARKIND_REAL, true);
    if (!msgcode_ok() || slot == 0)
        return;
    store_real(doc, slot, value);
}

void record_set_string(zdoc_tag* doc, zvarindex* index, const char* field7, const char* text, int length)
{
    zvarslot slot = member_for_set(doc, index, field7, VARKIND_STRING, true);
    if (!msgcode_ok() || slot == 0)
        return;
    store_text(doc, slot, text, length);
}

void record_put_real(zdoc_tag* doc, zvarindex* index, const char* field7, float value)
{
    // Unlike record_set_real, the member must exist already; a missing one gives UIVUND and the
    // record stays unchanged.
    zvarslot slot = member_for_set(doc, index, field7, VARKIND_REAL, false);
    if (!msgcode_ok() || slot == 0)
        return;
    store_real(doc, slot, value);
}
