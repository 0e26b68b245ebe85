// Execution levels: a push copies the parent level, opens or shares the
// source, binds arguments and the variables a compiled routine declares, and
// keeps up to three nested drawing transforms; a pop hands shared state back
// or releases the level's unit, routines, variables and slot chunks, and puts
// the parent's source back where it was read. Unwinding pops after an error
// or a stop and reports blocks left open at the end of a text source.

#include "kernel/runtime/exec_levels.h"

#include "kernel/runtime/phrase_dict.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "kernel/geom/xform.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/messages.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/parser_service.h"
#include "kernel/runtime/source_file.h"
#include "kernel/runtime/source_text.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"

using namespace cmdno;
using namespace kwno;

zlevel_menu_hooks level_menu_hooks{};

namespace {

constexpr int32_t NO_POSITION = 2147483646;
constexpr int16_t NO_COLUMN = 4095;
constexpr int ARG_KIND_MAX = 37;      // argument kind codes up to this are values
constexpr int ARG_TEXT_KIND = 37;
static_assert(LEVEL_ARGS_MAX == STMT_NAMES_MAX, "a level keeps every name of a statement");
constexpr int SCAN_LIMIT = 1000000;
constexpr int PART_DECLARATIONS = 4;
constexpr int PART_REFERENCES = 5;
constexpr int PART_PARAMETERS = 7;
constexpr int PART_ROUTINES = 8;

// Free lists of routine entries and slot chunks: recycled, never returned.
zroutine_entry* routine_free = nullptr;
zslot_chunk* chunk_free = nullptr;

zroutine_entry* routine_take()
{
    zroutine_entry* e = routine_free;
    if (e != nullptr)
        routine_free = e->next;
    else
        e = new zroutine_entry;
    std::memset(e, 0, sizeof *e);
    return e;
}

void routines_release(zroutine_entry** head)
{
    for (int n = 0; n < SCAN_LIMIT && *head != nullptr; ++n) {
        zroutine_entry* e = *head;
        *head = e->next;
        e->next = routine_free;
        routine_free = e;
    }
}

zslot_chunk* chunk_take()
{
    zslot_chunk* c = chunk_free;
    if (c != nullptr)
        chunk_free = c->next_free;
    else
        c = new zslot_chunk;
    std::memset(c, 0, sizeof *c);
    return c;
}

void chunks_release(zlevel* lv)
{
    for (zslot_chunk*& c : lv->slot_pages) {
        if (c != nullptr) {
            c->next_free = chunk_free;
            chunk_free = c;
            c = nullptr;
        }
    }
    lv->slot_table_count = 0;
}

// Appends a slot to the level's slot list: "AMXEXT" past eight chunks.
void slot_list_add(zlevel* lv, int16_t slot)
{
    int n = lv->slot_table_count;
    int chunk = n / SLOT_CHUNK_SLOTS;
    if (chunk >= LEVEL_SLOT_CHUNKS) {
        msgcode_set("AMXEXT");
        return;
    }
    if (lv->slot_pages[chunk] == nullptr)
        lv->slot_pages[chunk] = chunk_take();
    lv->slot_pages[chunk]->slots[n % SLOT_CHUNK_SLOTS] = slot;
    lv->slot_table_count = static_cast<int16_t>(n + 1);
}

// A new level starts as a copy of its parent, all but the argument names:
// they are the larger part of the record, only arguments_bind fills them,
// and only the first arg_count of them are ever read (by PARameter and when
// the level's values are released), arg_count being set by each push.
void level_inherit(zlevel* lv, const zlevel& parent)
{
    static_assert(std::is_trivially_copyable<zlevel>::value && std::is_standard_layout<zlevel>::value,
                  "a level is copied by its bytes");
    constexpr size_t names_from = offsetof(zlevel, arg_names);
    constexpr size_t names_to = offsetof(zlevel, arg_names) + sizeof(zlevel::arg_names);
    static_assert(offsetof(zlevel, arg_count) < names_from, "arg_count lies before the names");
    auto* to = reinterpret_cast<unsigned char*>(lv);
    const auto* from = reinterpret_cast<const unsigned char*>(&parent);
    std::memcpy(to, from, names_from);
    std::memcpy(to + names_to, from + names_to, sizeof(zlevel) - names_to);
}

zlevel& current()
{
    return zstate->levels[static_cast<size_t>(zstate->depth)];
}

int file_kind(int unit)
{
    if (unit <= 0 || unit > FILECODE_COUNT)
        return 0;
    int32_t state = zstate->blockfiles.files[static_cast<size_t>(unit)].open_state;
    return state == FOPEN_TEXT ? 1 : 2;
}

// A new slot of the document's & counter, its page prepared and the cell
// cleared: whatever it held must have been released before.
int16_t local_slot_take(zdoc_tag* doc)
{
    if (doc == nullptr)
        return 0;
    if (doc->vars.amp_counter >= VARSLOT_AMP_LAST) {
        msgcode_set("AMXEXT");
        return 0;
    }
    doc->vars.amp_counter++;
    zvarslot slot = doc->vars.amp_counter;
    var_slot_page_ensure(doc, slot);
    return static_cast<int16_t>(slot);
}

bool index_holds(const zvarindex* head, int16_t slot)
{
    for (int n = 0; n < SCAN_LIMIT && head != nullptr; ++n, head = head->next)
        for (int i = 0; i < head->count && i < VARINDEX_ENTRIES; ++i)
            if (head->slots[static_cast<size_t>(i)] == static_cast<zvarslot>(slot))
                return true;
    return false;
}

// Releases the values given to a level of kind 0 or 1 that no name of its
// index holds: slots first local slot + 1 up to the local-slot counter, one
// for each argument that is not a variable of the caller, in the order of
// the level's argument names. A routine that never bound them (no PARameter,
// or one that failed) leaves them here; a text's chain is freed and every
// cell cleared. Slots that a name holds go with the index.
void arguments_release(zdoc_tag* doc, const zlevel& lv)
{
    int16_t slot = static_cast<int16_t>(lv.amp_counter_entry + 1);
    for (int i = 0; i < LEVEL_ARGS_MAX && slot <= lv.local_base; ++i) {
        const zvarname& arg = lv.arg_names[static_cast<size_t>(i)];
        int32_t code = arg.keys[0] < 0 ? -arg.keys[0] : arg.keys[0];
        if (code > ARG_KIND_MAX)
            continue;   // the caller's variable, not the level's
        if (!index_holds(lv.amp_index, slot))
            var_slot_value_release(doc, static_cast<zvarslot>(slot),
                                   code == ARG_TEXT_KIND ? VARKIND_STRING : VARKIND_REAL);
        ++slot;
    }
}

// Binds the values given with the command to new local slots of the level:
// each unnamed value of the statement's names takes the next number or, for
// a text, the next text value.
void arguments_bind(zlevel* lv, int kind)
{
    zstate_rec* z = zstate;
    zdoc_tag* doc = current_doc_get();
    bool with = z->zoptset.test(K_WITH);
    if (!with && z->command != C_LPVAREXE && kind != 1) {
        lv->arg_count = 0;
        return;
    }
    int value = 1;
    int text = 1;
    if (with && z->command != C_LPVAREXE && kind != 1) {
        value = z->zoptarg[K_WITH].first_value;
        text = z->zoptarg[K_WITH].first_text;
    }
    int count = 0;
    int names = z->stmt_name_count > STMT_NAMES_MAX ? STMT_NAMES_MAX : z->stmt_name_count;
    for (int i = 1; i <= names && msgcode_ok(); ++i) {
        const zvarname& arg = z->stmt_names[static_cast<size_t>(i)];
        int32_t code = arg.keys[0] < 0 ? -arg.keys[0] : arg.keys[0];
        // The level keeps the caller's names for PARameter, which runs after
        // the statement's list has been reused.
        lv->arg_names[count] = arg;
        if (code > ARG_KIND_MAX) {
            ++count;
            continue;   // a variable passed by reference
        }
        int16_t slot = local_slot_take(doc);
        if (msgcode_ok() && slot == 0) {
            lv->arg_count = 0;   // no document: no variables to bind
            return;
        }
        if (!msgcode_ok())
            break;
        // Counted once its slot is taken, so that a failed push releases it.
        ++count;
        lv->local_base = slot;
        if (code == ARG_TEXT_KIND) {
            int len = 0;
            const char* t = textstack_get(text++, &len);
            if (len > 4095) {
                msgcode_set("UITBUF");
                break;
            }
            var_slot_set_string(doc, static_cast<zvarslot>(slot), t, len);
        } else {
            zvarcell cell{};
            cell.real = value >= 1 && value <= z->value_top ? z->value_stack[static_cast<size_t>(value)] : 0.0f;
            ++value;
            var_slot_set(doc, static_cast<zvarslot>(slot), cell);
        }
    }
    lv->arg_count = static_cast<int16_t>(count);
}

// The routine part of a compiled source: entries of a length byte, the name
// and a four-byte position, pushed on the level's chain.
void routine_chain_load(zlevel* lv)
{
    int unit = lv->file_code;
    int32_t first = 0;
    int32_t end = 0;
    icode_table_lookup(unit, lv->routine, PART_ROUTINES, &first, &end);
    if (!msgcode_ok()) {
        msgcode_clear();   // a routine part is optional
        return;
    }
    int32_t p = first;
    for (int n = 0; n < SCAN_LIMIT && p < end && msgcode_ok(); ++n) {
        int len = icode_file_byte(unit, p);
        if (len < 0)
            return;
        if (len == 0 || (p % ICODE_PAGE_SIZE) + 1 + len + 4 > ICODE_PAGE_SIZE) {
            // An empty entry or the end of a block: the next block.
            p = (p / ICODE_PAGE_SIZE + 1) * ICODE_PAGE_SIZE;
            continue;
        }
        zroutine_entry* e = routine_take();
        for (int i = 0; i < len && i < LEVEL_NAME_LEN - 1; ++i)
            e->name[i] = static_cast<char>(icode_file_byte(unit, p + 1 + i));
        e->position = icode_file_i32(unit, p + 1 + len);
        e->next = lv->subroutines;
        lv->subroutines = e;
        p += 1 + len + 4;
    }
}

// Variables of a compiled routine: parameters take the arguments (by slot
// for references found in the caller; values from the level's own first
// local slots, where the push stored them), declarations enter the level's
// index, and every bound or referenced slot goes into the slot list.
void compiled_variables_setup(zlevel* lv)
{
    zstate_rec* z = zstate;
    zdoc_tag* doc = current_doc_get();
    int unit = lv->file_code;
    int32_t first = 0;
    int32_t end = 0;
    int16_t bound[256];
    int bound_count = 0;
    icode_table_lookup(unit, lv->routine, PART_PARAMETERS, &first, &end);
    if (!msgcode_ok()) {
        msgcode_clear();
        first = end = 0;
    }
    int parameters = end - first;
    if (parameters < 0 || parameters > 255)
        parameters = 0;
    int args = lv->arg_count;
    if (args > parameters) {
        msgcode_set("UIVNUM");
        return;
    }
    int names = z->stmt_name_count > STMT_NAMES_MAX ? STMT_NAMES_MAX : z->stmt_name_count;
    int local = 0;
    for (int i = 0; i < parameters && msgcode_ok(); ++i) {
        int16_t slot = 0;
        if (i < args && i + 1 <= names) {
            const zvarname& arg = z->stmt_names[static_cast<size_t>(i + 1)];
            int32_t code = arg.keys[0] < 0 ? -arg.keys[0] : arg.keys[0];
            if (code > ARG_KIND_MAX) {
                zvarlookup where{};
                int16_t saved_depth = z->depth;
                z->depth = static_cast<int16_t>(z->depth - 1);
                var_lookup_place(doc, &arg, false, &where);
                z->depth = saved_depth;
                if (!msgcode_ok() || where.slot == 0) {
                    msgcode_set("UIPUND");
                    return;
                }
                slot = static_cast<int16_t>(where.slot);
            } else {
                slot = static_cast<int16_t>(lv->amp_counter_entry + 1 + local++);
            }
        } else {
            slot = local_slot_take(doc);
        }
        bound[bound_count++] = slot;
    }
    // Declarations: packed names, four bytes each.
    icode_table_lookup(unit, lv->routine, PART_DECLARATIONS, &first, &end);
    if (!msgcode_ok()) {
        msgcode_clear();
        first = end = 0;
    }
    int index = 0;
    for (int32_t p = first; p + 4 <= end && msgcode_ok(); p += 4, ++index) {
        int32_t key = icode_file_i32(unit, p);
        int16_t slot = index < bound_count ? bound[index] : local_slot_take(doc);
        if (!msgcode_ok())
            return;
        if (index < bound_count && index < args && index + 1 <= names) {
            const zvarname& arg = z->stmt_names[static_cast<size_t>(index + 1)];
            int32_t code = arg.keys[0] < 0 ? -arg.keys[0] : arg.keys[0];
            int32_t given = code > ARG_KIND_MAX ? arg.kind : (code == ARG_TEXT_KIND ? VARKIND_STRING : VARKIND_REAL);
            if (given != varname_part_kind(key)) {
                msgcode_set("UIVTYP");
                return;
            }
        }
        zvarindex* block = nullptr;
        int pos = 0;
        zvarslot found = 0;
        varindex_search(key, lv->amp_index, &block, &pos, &found);
        if (found == 0)
            varindex_insert(key, &lv->amp_index, block, pos, static_cast<zvarslot>(slot));
        if (index >= bound_count && bound_count < 256)
            bound[bound_count++] = slot;
    }
    for (int i = 0; i < bound_count && msgcode_ok(); ++i)
        slot_list_add(lv, bound[i]);
    // References: the variables the code names, looked up in the document.
    icode_table_lookup(unit, lv->routine, PART_REFERENCES, &first, &end);
    if (!msgcode_ok()) {
        msgcode_clear();
        return;
    }
    for (int32_t p = first; p + 4 <= end && msgcode_ok();) {
        if ((p % ICODE_PAGE_SIZE) > ICODE_PAGE_SIZE - 4) {
            p = (p / ICODE_PAGE_SIZE + 1) * ICODE_PAGE_SIZE;
            continue;
        }
        int32_t key = icode_file_i32(unit, p);
        p += 4;
        zvarname name{};
        name.keys[0] = key;
        name.count = 1;
        name.kind = varname_part_kind(key);
        zvarlookup where{};
        var_lookup_place(doc, &name, false, &where);
        if (!msgcode_ok()) {
            msgcode_clear();   // a variable that does not exist yet is no error
            where.slot = 0;
        }
        slot_list_add(lv, static_cast<int16_t>(where.slot));
    }
}

// Opens the source of a new level of kind 0..3: the file of the FILe option,
// or the named routine found from the current unit.
void source_open(const char* name, int* unit, int32_t* position)
{
    zstate_rec* z = zstate;
    *unit = 0;
    *position = 0;
    char routine[LEVEL_NAME_LEN];
    std::memset(routine, 0, sizeof routine);
    std::strncpy(routine, name, sizeof routine - 1);
    if (z->zoptset.test(K_FILE)) {
        routine_open_file(routine, unit, position);
        return;
    }
    routine_open_search(current().file_code, routine, unit, position);
}

// Called when a level is pushed: a view that follows the level frames maps
// its current point and direction through the new level's frame.
static void view_frame_follow_level()
{
    zstate_rec* z = zstate;
    zview_tag* view = current_view_get();
    if (view == nullptr || view->frame_follow == 0)
        return;
    int k = z->levels[z->depth].placement_level;
    if (k < 1 || k >= LEVEL_COUNT)
        return;
    ztransform_tag t = z->level_xforms[k];
    if (k > 1)
        xform_compose(z->level_xforms_inverse[k - 1], z->level_xforms[k], &t);
    zcoord_tag moved{};
    xform_apply_point(view->cur_point.x, view->cur_point.y, &t, &moved);
    view->cur_point = moved;
    float angle = view->cur_dir;
    xform_map_angle(&t, &angle);
    view->cur_dir = angle;
}


// Makes the transform stack entry for a new transformed level.
void transform_push(zlevel* lv, const ztransform_tag* t)
{
    zstate_rec* z = zstate;
    int n = lv->placement_level + 1;
    if (n > LEVEL_TRANSFORMS_MAX) {
        msgcode_set("AEXLEV");
        return;
    }
    ztransform_tag composed = *t;
    if (n > 1)
        xform_compose(*t, z->level_xforms[static_cast<size_t>(n - 1)], &composed);
    z->level_xforms[static_cast<size_t>(n)] = composed;
    xform_invert(composed, &z->level_xforms_inverse[static_cast<size_t>(n)]);
    lv->placement_level = static_cast<int16_t>(n);
    view_frame_follow_level();
}

// Level 0 of a menu action can only end through the menu runtime.
void menu_action_end(bool cont)
{
    if (level_menu_hooks.action_end != nullptr)
        level_menu_hooks.action_end(cont);
}

// The block check before a text level is left.
void block_check(const zlevel& lv)
{
    zstate_rec* z = zstate;
    if (z->act_depth > lv.saved_act_depth && z->act_depth >= 1 && z->act_depth <= ACT_DEPTH_MAX) {
        const act_record& r = z->act_stack[static_cast<size_t>(z->act_depth)];
        z->line_number = r.line;
        if (r.command == C_IF || r.command == C_ELSE)
            msgcode_set("AMENDI");
        else if (r.command == C_TRY || r.command == C_RECOVER)
            msgcode_set("AMENDT");
        else
            msgcode_set("AENDME");
        error_place_pin(r.line);
        return;
    }
    if (z->skip_state >= 3) {
        // A forward search keeps the line of its GOTo in label entry 0.
        if (z->skip_state == 4)
            z->line_number = z->label_values[0];
        msgcode_set("ULBMIS");
        error_place_pin(z->line_number);
    }
}

void unwind_hook(uint8_t all, uint8_t check_blocks, uint8_t menu_cleanup)
{
    level_unwind_all(all, check_blocks, menu_cleanup);
}

}  // namespace

int level_routine_free_count()
{
    int n = 0;
    for (zroutine_entry* e = routine_free; e != nullptr && n < SCAN_LIMIT; e = e->next)
        ++n;
    return n;
}

int level_chunk_free_count()
{
    int n = 0;
    for (zslot_chunk* c = chunk_free; c != nullptr && n < SCAN_LIMIT; c = c->next_free)
        ++n;
    return n;
}

bool span_is_keyword(int first, int last)
{
    int k = KW_NONE;
    keyword_find_span(first, last, &k);
    return k != KW_NONE;
}

void level_routine_find(int depth, const char* name, int32_t* position)
{
    *position = 0;
    if (depth >= 0 && depth < LEVEL_COUNT) {
        const zroutine_entry* e = zstate->levels[static_cast<size_t>(depth)].subroutines;
        for (int n = 0; n < SCAN_LIMIT && e != nullptr; ++n, e = e->next) {
            if (e->name[0] == name[0] && strncmp(e->name, name, LEVEL_NAME_LEN) == 0) {
                *position = e->position;
                return;
            }
        }
    }
    msgcode_set("UISNEX");
}

void level_source_seek(int line, int column)
{
    zstate_rec* z = zstate;
    zlevel& lv = current();
    zopenfile* slot = filecode_open_slot(lv.file_code);
    if (slot == nullptr) {
        z->line_column = static_cast<int16_t>(column);
        return;
    }
    if (slot->text != nullptr) {
        // The text is held in memory: the line is found through its start.
        int count = 0;
        int16_t len = 0;
        if (line > 0 && line == slot->line_delivered) {
            // Already there: the line read last stays, as it was joined.
            z->line_number = static_cast<int16_t>(line);
            level_line_set(&lv, z->line_number);
            z->line_column = static_cast<int16_t>(column);
            return;
        }
        source_text_seek_line(slot->text, line, slot->line.data(), &len, OPENFILE_LINE_LEN, &count);
        if (line == 0) {
            z->line_column = 0;
            slot->line_length = 0;
            slot->line_reached = slot->line_delivered = 0;
            return;
        }
        if (count > 0)
            slot->line_length = len;
        slot->line_reached = static_cast<int16_t>(count);
        slot->line_delivered = static_cast<int16_t>(count);
        z->line_number = static_cast<int16_t>(count);
        level_line_set(&lv, z->line_number);
        z->line_column = static_cast<int16_t>(column);
        return;
    }
    iostat* stream = static_cast<iostat*>(slot->handle);
    int count = slot->line_delivered;
    if (line < count) {
        if (stream != nullptr)
            ioresettext(stream);
        count = 0;
        slot->line_length = 0;
    }
    if (line == 0) {
        z->line_column = 0;
        slot->line_reached = slot->line_delivered = static_cast<int16_t>(count);
        return;
    }
    char text[OPENFILE_LINE_LEN];
    int16_t len = 0;
    bool read = false;
    for (int n = 0; n < SCAN_LIMIT && count < line && stream != nullptr && !ioeof(stream); ++n) {
        ioreadln(stream, text, &len, OPENFILE_LINE_LEN);
        ++count;
        read = true;
    }
    if (read) {
        int n = len < 0 ? 0 : (len > OPENFILE_LINE_LEN - 1 ? OPENFILE_LINE_LEN - 1 : len);
        std::memcpy(slot->line.data(), text, static_cast<size_t>(n));
        slot->line_length = static_cast<int16_t>(n);
    }
    slot->line_reached = static_cast<int16_t>(count);
    slot->line_delivered = static_cast<int16_t>(count);
    z->line_number = static_cast<int16_t>(count);
    level_line_set(&lv, z->line_number);
    z->line_column = static_cast<int16_t>(column);
}

void level_push(int kind, const ztransform_tag* transform, const char* name, const char* routine,
                int32_t* position, const char* typed)
{
    zstate_rec* z = zstate;
    report_hooks.level_unwind_all = unwind_hook;
    int32_t no_position = 0;
    if (position == nullptr)
        position = &no_position;
    int limit = z->depth_mark > 0 ? LEVEL_DEPTH_MAX + 1 : LEVEL_DEPTH_MAX;
    if (z->depth >= limit || z->depth < 0 || kind < 0 || kind > LEVEL_STORED) {
        msgcode_set("AEXLEV");
        return;
    }
    int16_t depth_before = z->depth;
    zlevel& parent = z->levels[static_cast<size_t>(z->depth)];
    zlevel& lv = z->levels[static_cast<size_t>(z->depth + 1)];
    level_inherit(&lv, parent);
    lv.pulldown_start = z->pulldown_defs;
    int parent_unit = parent.file_code;

    // The source.
    int unit = 0;
    int32_t code_position = 0;
    char source[LEVEL_NAME_LEN];
    std::memset(source, 0, sizeof source);
    if (name != nullptr)
        std::strncpy(source, name, sizeof source - 1);
    if (kind == LEVEL_RESUME) {
        std::memcpy(source, parent.source_name, sizeof source);
        unit = parent_unit;
        z->text_top = 0;
    } else if (kind == LEVEL_STORED) {
        unit = 0;
        z->text_top = 0;
    } else if (kind == LEVEL_GOSUB) {
        level_routine_find(z->depth, source, position);
        std::memcpy(source, parent.source_name, sizeof source);
        unit = parent_unit;
    } else {
        z->loopvar_count = 0;
        source_open(source, &unit, &code_position);
    }
    if (!msgcode_ok())
        return;

    // The parent's return point.
    if (z->depth == 0) {
        level_column_set(&parent, z->line_column);
    } else if (file_kind(parent_unit) == 1) {
        zopenfile* slot = filecode_open_slot(parent_unit);
        if (slot != nullptr)
            level_line_set(&parent, slot->line_delivered);
        level_column_set(&parent, z->line_column);
    }

    int source_kind = kind == LEVEL_STORED ? 2 : file_kind(unit);
    zdoc_tag* doc = current_doc_get();
    z->depth = static_cast<int16_t>(z->depth + 1);
    std::memcpy(lv.source_name, source, sizeof lv.source_name);
    if (kind < LEVEL_RESUME) {
        std::memset(lv.typed_name, 0, sizeof lv.typed_name);
        std::strncpy(lv.typed_name, typed != nullptr ? typed : source, sizeof lv.typed_name - 1);
    } else if (kind == LEVEL_STORED) {
        std::memset(lv.typed_name, 0, sizeof lv.typed_name);
    }
    lv.file_code = static_cast<uint8_t>(unit);
    lv.saved_act_depth = z->act_depth;
    lv.saved_label_count = z->label_count;
    lv.saved_aer_depth = z->aer_depth;
    lv.lpvar_flag = static_cast<uint8_t>(z->command == C_LPVAREXE && kind != LEVEL_LIBRARY ? 1 : 0);
    lv.saved_writer_pos = kind == LEVEL_STORED ? *position : 0;
    lv.kind = kind == LEVEL_STORED ? LEVEL_RESUME : kind;
    lv.amp_index = nullptr;
    int16_t counter = doc != nullptr ? static_cast<int16_t>(doc->vars.amp_counter) : 0;
    lv.amp_counter_entry = counter;
    lv.local_base = counter;
    lv.arg_count = 0;
    lv.slot_table_count = 0;
    for (zslot_chunk*& c : lv.slot_pages)
        c = nullptr;
    lv.record_count = 0;
    lv.subroutines = nullptr;
    lv.menu_count_entry = z->menu_count;
    lv.routine = code_position;
    lv.position = 0;

    bool shares = kind >= LEVEL_RESUME;
    if (source_kind == 2) {
        if (shares) {
            lv.routine = parent.routine;
            lv.position = *position;
            lv.amp_index = parent.amp_index;
            lv.local_base = parent.local_base;
            lv.slot_table_count = parent.slot_table_count;
            std::memcpy(lv.slot_pages, parent.slot_pages, sizeof lv.slot_pages);
            if (kind == LEVEL_RESUME || kind == LEVEL_GOSUB)
                lv.subroutines = parent.subroutines;
            if (kind == LEVEL_RESUME || kind == LEVEL_STORED) {
                lv.record_count = parent.record_count;
                std::memcpy(lv.record_names, parent.record_names, sizeof lv.record_names);
                std::memcpy(lv.record_slots, parent.record_slots, sizeof lv.record_slots);
            }
        }
    } else if (shares) {
        int32_t v = *position;
        lv.routine = v;
        lv.amp_index = parent.amp_index;
        lv.local_base = parent.local_base;
        lv.slot_table_count = parent.slot_table_count;
        std::memcpy(lv.slot_pages, parent.slot_pages, sizeof lv.slot_pages);
        lv.subroutines = parent.subroutines;
        if (kind == LEVEL_RESUME) {
            lv.record_count = parent.record_count;
            std::memcpy(lv.record_names, parent.record_names, sizeof lv.record_names);
            std::memcpy(lv.record_slots, parent.record_slots, sizeof lv.record_slots);
        }
        int32_t a = v < 0 ? -v : v;
        level_source_seek(a / 256, a % 256);
    } else {
        level_source_seek(0, 0);
    }

    // Kind-specific set-up.
    if (msgcode_ok()) {
        if (kind == LEVEL_PROGRAM || kind == LEVEL_LIBRARY) {
            z->kind3_depth = z->depth;
            if (kind == LEVEL_PROGRAM && transform != nullptr && !xform_is_identity(transform))
                transform_push(&lv, transform);
            if (msgcode_ok())
                arguments_bind(&lv, kind);
        } else if (kind == LEVEL_READ) {
            if (z->depth == z->depth_mark + 1)
                z->depth_mark = z->depth;
        } else if (kind == LEVEL_PROGRAM_PLAIN) {
            z->kind3_depth = z->depth;
        }
        if (msgcode_ok() && kind <= LEVEL_PROGRAM_PLAIN && source_kind == 2) {
            if (kind != LEVEL_READ) {
                routine_chain_load(&lv);
                if (msgcode_ok() && routine != nullptr && routine[0] != '\0') {
                    int32_t found = 0;
                    level_routine_find(z->depth, routine, &found);
                    lv.position = found;
                    if (position != nullptr)
                        *position = found;
                }
            }
            if (msgcode_ok())
                compiled_variables_setup(&lv);
        }
    }
    if (!msgcode_ok()) {
        // The failed level gives back what it took.
        if (kind <= LEVEL_PROGRAM_PLAIN) {
            // Arguments already stored and variables already declared go
            // too; the counter returns to where the push found it.
            if (doc != nullptr && z->depth == depth_before + 1 && !lv.lpvar_flag) {
                arguments_release(doc, lv);
                varindex_free(doc, true, &lv.amp_index);
                doc->vars.amp_counter = static_cast<uint16_t>(lv.amp_counter_entry);
            }
            lv.amp_index = nullptr;
            routines_release(&lv.subroutines);
            chunks_release(&lv);
            if (unit != 0)
                filecode_release(unit);
        }
        if (z->kind3_depth > depth_before)
            z->kind3_depth = depth_before;
        if (z->depth_mark > depth_before)
            z->depth_mark = depth_before;
        z->depth = depth_before;
    }
}

void level_pop(bool cont)
{
    zstate_rec* z = zstate;
    if (z->depth <= 0)
        return;
    zlevel& lv = current();
    zlevel& parent = z->levels[static_cast<size_t>(z->depth - 1)];
    z->act_depth = lv.saved_act_depth;
    z->label_count = lv.saved_label_count;
    if (z->aer_depth > lv.saved_aer_depth)
        z->aer_depth = lv.saved_aer_depth;
    bool level0_empty = z->depth == 1 && parent.amp_index == nullptr;
    bool resumes_code = false;
    if (lv.kind >= LEVEL_RESUME) {
        if (lv.saved_writer_pos >= 1) {
            resumes_code = true;
            z->writer.page = lv.saved_writer_page;
            z->writer.fill = lv.saved_writer_offset;
            if (z->lpvar.depth <= 0) {
                z->writer.page = ICODE_MEM_FIRST_PAGE;
                z->writer.fill = 0;
                z->writer.pos = ICODE_PAGE_SIZE;
                z->writer.start_pos = ICODE_PAGE_SIZE;
            }
        }
        parent.amp_index = lv.amp_index;
        parent.local_base = lv.local_base;
        parent.slot_table_count = lv.slot_table_count;
        std::memcpy(parent.slot_pages, lv.slot_pages, sizeof parent.slot_pages);
        if (!resumes_code)
            parent.subroutines = lv.subroutines;
    } else {
        if (lv.file_code != 0)
            filecode_release(lv.file_code);
        routines_release(&lv.subroutines);
        zdoc_tag* doc = current_doc_get();
        if (lv.kind == LEVEL_READ) {
            // A REAd level's variables become its parent's, in key order.
            for (int n = 0; n < SCAN_LIMIT && lv.amp_index != nullptr; ++n) {
                zvarindex* b = lv.amp_index;
                for (int i = 0; i < b->count; ++i) {
                    zvarindex* block = nullptr;
                    int pos = 0;
                    zvarslot found = 0;
                    varindex_search(b->keys[static_cast<size_t>(i)], parent.amp_index, &block, &pos, &found);
                    if (found == 0)
                        varindex_insert(b->keys[static_cast<size_t>(i)], &parent.amp_index, block, pos,
                                        b->slots[static_cast<size_t>(i)]);
                }
                lv.amp_index = b->next;
                b->next = nullptr;
                zvarindex* single = b;
                single->count = 0;
                if (doc != nullptr)
                    varindex_free(doc, false, &single);
            }
        } else if (!lv.lpvar_flag) {
            if (doc != nullptr) {
                arguments_release(doc, lv);
                varindex_free(doc, true, &lv.amp_index);
                doc->vars.amp_counter = static_cast<uint16_t>(lv.amp_counter_entry);
            }
            lv.amp_index = nullptr;
        }
        chunks_release(&lv);
    }
    if (level0_empty && parent.amp_index != nullptr)
        var_level0_names_taken(current_doc_get());
    int popped_transforms = lv.placement_level;
    int popped_kind = lv.kind;
    int32_t entry = lv.position;
    phrase_level_release(z->depth);
    if (level_menu_hooks.pulldowns_drop != nullptr)
        level_menu_hooks.pulldowns_drop(lv.pulldown_start);
    z->depth = static_cast<int16_t>(z->depth - 1);
    (void)popped_transforms;
    z->command = C_NONE;

    if (z->depth == 0) {
        z->line_number = level_line_get(&parent);
        z->line_column = level_column_get(&parent);
        return;
    }
    if ((popped_kind != LEVEL_PROGRAM_PLAIN && popped_kind != LEVEL_RESUME) || resumes_code) {
        if (z->trace.command_trace && z->trace_set.test(C_EXECUTE)) {
            console_select_log();
            console_write_text("RETURN to ");
            console_write_text260(parent.source_name);
            console_end_line();
            console_select_saved();
        }
        if (parent.file_code != 0 && file_kind(parent.file_code) == 1)
            level_source_seek(level_line_get(&parent), level_column_get(&parent));
        return;
    }
    // A menu action ends.
    if (z->act_depth >= 0 && z->act_depth <= ACT_DEPTH_MAX &&
        z->act_stack[static_cast<size_t>(z->act_depth)].code_end == NO_POSITION) {
        parent.position = entry;
        return;
    }
    if (!cont)
        return;
    menu_action_end(cont);
}

void level_unwind_all(uint8_t all, uint8_t check_blocks, uint8_t menu_cleanup)
{
    zstate_rec* z = zstate;
    // The levels of a caller running a library function stay.
    for (int n = 0; n < LEVEL_COUNT && z->depth > 0 && z->depth > report_floor; ++n) {
        zlevel& lv = current();
        if (check_blocks) {
            if (file_kind(lv.file_code) == 1 || lv.file_code == 0)
                block_check(lv);
        } else if (menu_cleanup && level_menu_hooks.blocks_close != nullptr) {
            level_menu_hooks.blocks_close();
        }
        zmsgcode saved = z->msgcode;
        int16_t line = z->line_number;
        msgcode_clear();
        bool cont = !(code_equal(saved, "ZZSTOP") || saved[0] == 'A');
        level_pop(cont);
        // A block left open is reported at the line that opened it.
        if (check_blocks && !code_blank(saved))
            z->line_number = line;
        if (z->depth_mark > z->depth)
            z->depth_mark = z->depth;
        if (z->kind3_depth > z->depth)
            z->kind3_depth = z->depth;
        bool new_code = !msgcode_ok();
        if (!new_code)
            z->msgcode = saved;
        if (!all || new_code)
            break;
    }
    if (z->depth == 0) {
        z->msgcol = NO_COLUMN;
        z->tok_len = 0;
        if (level_menu_hooks.level_check != nullptr)
            level_menu_hooks.level_check();
    } else {
        for (int n = 0; n < LEVEL_COUNT && z->kind3_depth > 0; ++n) {
            int k = z->levels[static_cast<size_t>(z->kind3_depth)].kind;
            if (k == LEVEL_PROGRAM || k == LEVEL_PROGRAM_PLAIN)
                break;
            z->kind3_depth = static_cast<int16_t>(z->kind3_depth - 1);
        }
    }
    if (level_menu_hooks.count_unwind != nullptr)
        level_menu_hooks.count_unwind();
    z->menu_count = z->levels[static_cast<size_t>(z->kind3_depth)].menu_count_entry;
    tokens_reset();
    z->cmdlen = 0;
    if (z->depth == 0)
        z->skip_state = 0;
}
