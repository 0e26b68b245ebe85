// Form run: the start of a form's cursor, the runs of field, form and MINIt
// actions through levels of their own, and the value checks of fields (CHEck
// blocks, ranges, minimum text lengths). Codes found by checks are saved for
// the form run, not raised at once.

#include "kernel/menus/form_run.h"

#include <algorithm>
#include <cstring>

#include "kernel/menus/block_commands.h"
#include "kernel/menus/forms.h"
#include "kernel/menus/menu_state.h"
#include "kernel/menus/text_screen.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/source_file.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_store.h"

namespace {

// Takes a form from the end of its definition through its actions and value checks. Both ways of
// ending a definition meet in definition_end_entry, which moves the innermost control entry to its
// next state and places the cursor. The action runs note the choice in the menu level, mark that
// entry as an action and push a level at the block's address. Checks run a block, read its results
// from the shared value stack and leave a failure in saved_code, which the callers must have
// cleared.
constexpr float CHECK_TOLERANCE = 1e-4f;
// With the paging used in check_block_run, this page begins at position ICODE_PAGE_SIZE, which is
// why an immediate run starts there.
constexpr int16_t IMMEDIATE_PAGE = 52;

zmenustate* M() { return menustate; }

// Field numbers start at 1. Null comes back without a current level, for a number out of range and
// for an empty place, so callers have to test the result.
zmenuentry* field_get(int field)
{
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr || field < 1 || field > lv->field_count || field > FORM_FIELDS_MAX)
        return nullptr;
    return lv->fields[static_cast<size_t>(field)];
}

void innermost_kind_set(int32_t kind)
{
    // Entries are counted from 1; at depth 0 there is none to mark.
    if (zstate->act_depth >= 1)
        zstate->act_stack[static_cast<size_t>(zstate->act_depth)].command = kind;
}

// Runs a code block of the current form through a level of kind 4.
void action_level_run(int32_t address)
{
    int32_t position = address;
    level_push(LEVEL_RESUME, nullptr, "", "", &position);
}

}  // namespace

bool parent_overview(int level)
{
    zmenustate* m = M();
    if (level < 2 || level > FORM_LEVELS_MAX)
        return false;
    const zmenulevel* lv = m->levels[static_cast<size_t>(level)];
    const zmenulevel* parent = m->levels[static_cast<size_t>(level - 1)];
    if (lv == nullptr || parent == nullptr || lv->drawn || !parent->overview)
        return false;
    // Strictly less: chosen field 2 with the cursor on 3 gives true, equal numbers give false.
    return parent->chosen < parent->cursor;
}

void form_start_cursor()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    // A level with an overview ignores a waiting preset key and takes the default start.
    if (lv->overview)
        m->preset_key = 0;
    int key = 0;
    int field = 0;
    if (m->preset_key == 0) {
        // Drawn with an overview, or neither of the two, starts on the accept key. A drawn form
        // without overview starts on its first field that can take the cursor, unless
        // parent_overview holds.
        if ((lv->drawn != 0) == (lv->overview != 0) || parent_overview(m->level)) {
            key = KEY_ACCEPT;
            field = key_field(KEY_ACCEPT);
        } else {
            field = next_focus(0);
            key = field_key(field);
        }
        m->redraw = 1;
    } else {
        key = m->preset_key;
        field = key_field(key);
        m->preset_key = 0;
    }
    // Reached when the preset or accept key belongs to no field. If the search finds nothing
    // either, NOSEED is set and the cursor is still stored, as 0.
    if (field == 0) {
        field = next_focus(0);
        key = field_key(field);
        if (field == 0)
            msgcode_set("NOSEED");
        m->redraw = 1;
    }
    lv->cursor = static_cast<int16_t>(field);
    lv->key = static_cast<int16_t>(key);
}

void form_apply_preset()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr || m->preset_key < 1)
        return;
    int key = m->preset_key;
    // The preset is used up even when its key cannot take the cursor; the cursor then stays where
    // it was.
    m->preset_key = 0;
    int field = key_field(key);
    if (field != 0 && key_can_focus(key)) {
        lv->cursor = static_cast<int16_t>(field);
        lv->key = static_cast<int16_t>(key);
    }
}

void form_choose(int key)
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    int chosen = field_key(key);
    int field = key;
    // A key that maps to nothing, such as 0, is replaced by the key of the last field that is
    // neither radio group nor check box. With a check box and two buttons, the second having key
    // 202, choosing 0 stores 202.
    if (chosen == 0) {
        for (int f = lv->field_count; f >= 1; f--) {
            const zmenuentry* e = lv->fields[static_cast<size_t>(f)];
            if (e != nullptr && e->kind != FIELD_RADIO && e->kind != FIELD_RADIO_CLOSED && e->kind != FIELD_CHECKBOX) {
                chosen = field_key(f);
                field = f;
                break;
            }
        }
    }
    m->key_chosen = static_cast<int16_t>(chosen);
    // The owner of the chosen key comes first, the field number second. If neither gives a field,
    // the place stored earlier is left unchanged.
    const zmenuentry* e = field_get(key_field(chosen) != 0 ? key_field(chosen) : field);
    if (lv->drawn && e != nullptr) {
        bool radio = e->kind == FIELD_RADIO || e->kind == FIELD_RADIO_CLOSED;
        m->chosen_row = radio ? 0 : e->row;
        m->chosen_col = e->col;
        m->chosen_len = e->text_len;
    }
}

void field_action_run(int field)
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    zmenuentry* e = field_get(field);
    if (lv == nullptr || e == nullptr)
        return;
    code_clear(m->saved_code);
    m->update_action = 0;
    form_choose(field);
    lv->chosen = static_cast<int16_t>(field);
    lv->run = 1;
    // Has to follow form_choose, which stores the field's place only while the level is still
    // drawn.
    if (e->mandatory && lv->overview)
        lv->drawn = 0;
    // Zero means no wish of its own, so the display state stays; form_action_run copies its value
    // even when it is zero.
    if (e->action_update != 0)
        lv->display = e->action_update;
    innermost_kind_set(CMD_ACTION);
    action_level_run(e->action);
}

// Unlike the field and MINIt runs, this one leaves saved_code alone, so a code found by the checks
// is still there when the block starts.
void form_action_run(int key)
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    m->update_action = 0;
    innermost_kind_set(CMD_ACTION);
    form_choose(key);
    if (lv->drawn)
        lv->display = lv->action_update;
    lv->run = 3;
    lv->chosen = static_cast<int16_t>(key);
    action_level_run(lv->action);
}

void form_init_run()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    code_clear(m->saved_code);
    m->update_action = 0;
    // No field is chosen here and form_choose is not called, so key_chosen keeps the key of the
    // last choice.
    lv->chosen = 0;
    lv->run = 1;
    lv->display = 1;
    innermost_kind_set(CMD_ACTION);
    action_level_run(lv->minit);
}

void check_block_run(int32_t address)
{
    zstate_rec* z = zstate;
    if (level_runs_code(z->depth)) {
        zlevel& lv = z->levels[static_cast<size_t>(z->depth)];
        int32_t position = address;
        // In-memory code begins at position ICODE_PAGE_SIZE, hence the minus one: with pages of
        // 1024, position 2048 gives 2 and lands on the second memory page. Code from a file is
        // passed page 0.
        int16_t page = lv.file_code == 0 ? static_cast<int16_t>(position / ICODE_PAGE_SIZE + ICODE_MEM_FIRST_PAGE - 1)
                                         : static_cast<int16_t>(0);
        icode_execute(lv.file_code, lv.routine, &position, page);
        return;
    }
    // A text source: the statement at the address is compiled into the
    // immediate page and run there; the writer is put back afterwards.
    const zicodewriter kept = z->writer;
    // The address packs two numbers: 1283 is 5 * 256 + 3 and seeks with 5 and 2.
    level_source_seek(address / 256, address % 256 - 1);
    if (msgcode_ok())
        source_read_statement(z->levels[static_cast<size_t>(z->depth)].file_code);
    if (msgcode_ok()) {
        icode_buf_reset();
        bool bracketed = false;
        bool whole = true;
        stmt_compile(STMT_REAL_EXPR, false, &bracketed, &whole);
        if (msgcode_ok())
            icode_buf_reserve(1);
        if (msgcode_ok()) {
            // The byte reserved just before takes the end mark, so that execution stops behind the
            // compiled expression.
            icode_page(z->writer.page)[z->writer.start] = OP_END;
            int32_t position = ICODE_PAGE_SIZE;
            icode_execute(0, 0, &position, IMMEDIATE_PAGE);
        }
    }
    // No step after the seek returns early, so the writer is restored after a failed read or
    // compile too, and the message code is left for the caller.
    z->writer = kept;
}

// The result tells whether a CHEck block exists, not whether the field passed; that is in valid
// and saved_code. A code already in saved_code on entry makes the field invalid.
bool field_check(int field)
{
    zmenustate* m = M();
    zstate_rec* z = zstate;
    zmenulevel* lv = menulevel_current();
    zmenuentry* e = field_get(field);
    if (lv == nullptr || e == nullptr)
        return false;
    // Emptied first so that values left by earlier code are not taken for a result; without a
    // block the count stays 0 and no comparison is made.
    z->value_top = 0;
    bool has_check = e->check > 0;
    if (has_check)
        check_block_run(e->check);
    zdoc_tag* doc = current_doc_get();
    // An error inside the block counts as a failed check: its code moves to saved_code and the
    // message is cleared so that the form can go on.
    if (!msgcode_ok()) {
        m->saved_code = z->msgcode;
        msgcode_clear();
    } else if (z->value_top == 1) {
        // A single value is a yes or no: 0 refuses the field, anything else accepts it.
        if (z->value_stack[1] == 0.0f)
            code_set(m->saved_code, "VCHECK");
    } else if (z->value_top >= 2 && doc != nullptr && e->var_slot != 0 && e->var_type != 1) {
        // A range; without values nothing is checked.
        float v = var_slot_get(doc, e->var_slot).real;
        // For the range 0 to 10, 10.00005 is within the tolerance and passes, 10.001 gives VLARGE
        // and -0.001 gives VSMALL.
        if (v < z->value_stack[1] - CHECK_TOLERANCE)
            code_set(m->saved_code, "VSMALL");
        else if (v > z->value_stack[2] + CHECK_TOLERANCE)
            code_set(m->saved_code, "VLARGE");
    }
    z->value_top = 0;
    // For a text field, decimals holds the minimum length: with 3, "ab" gives VSHORT and "abc"
    // passes. An earlier code is kept and skips this test.
    if (code_blank(m->saved_code) && e->var_type == 1 && doc != nullptr && e->var_slot != 0) {
        char text[TEXT_AREA_LEN + 1];
        int len = 0;
        var_slot_get_string(doc, e->var_slot, text, &len);
        if (len < e->decimals)
            code_set(m->saved_code, "VSHORT");
    }
    e->valid = code_blank(m->saved_code) ? 1 : 0;
    // The cursor moves onto the refused field so that the user can correct it.
    if (!e->valid) {
        lv->cursor = static_cast<int16_t>(field);
        lv->key = static_cast<int16_t>(field_key(field));
        m->redraw = 1;
    }
    return has_check;
}

int fields_check_all()
{
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return 0;
    // Fields after the first failing one are not visited and keep their old valid mark.
    for (int f = 1; f <= lv->field_count; f++) {
        field_check(f);
        if (!code_blank(M()->saved_code))
            return f;
    }
    return 0;
}

namespace {

// The common end of a form definition, after the statement was run.
void definition_end_entry(bool compiled, int32_t action_address)
{
    zstate_rec* z = zstate;
    zmenulevel* lv = menulevel_current();
    bool draw = lv != nullptr && lv->drawn && lv->display != 0;
    if (draw)
        softkey_row_build();
    if (!msgcode_ok())
        return;
    act_record& e = z->act_stack[static_cast<size_t>(z->act_depth)];
    // A text source goes back to the label count noted in the entry; a compiled block leaves the
    // count as it is.
    if (!compiled)
        z->label_count = e.label_count;
    switch (e.command) {
    case ENTRY_FORM_DEF:
        e.command = ENTRY_FORM_DONE;
        e.action_addr = action_address;
        // This can set NOSEED; the callers test the code afterwards and undo the definition.
        form_start_cursor();
        break;
    case CMD_ACTION:
    case ENTRY_FORM_RUN:
        // After an action, a form to be shown again returns to the definition state, so its next
        // end places the cursor anew; otherwise it is finished.
        e.command = draw ? ENTRY_FORM_DEF : ENTRY_FORM_DONE;
        break;
    case ENTRY_FORM_READ:
        form_end_read();
        break;
    default:
        msgcode_set("ABFORM");
        break;
    }
}

bool form_definition_open()
{
    const zstate_rec* z = zstate;
    // Entries up to the saved depth were there before this level, so they do not count: saved
    // depth 1 with depth 1 gives false, whatever the entry's kind.
    int base = z->levels[static_cast<size_t>(z->depth)].saved_act_depth;
    if (z->act_depth <= base || z->act_depth < 1)
        return false;
    int32_t kind = z->act_stack[static_cast<size_t>(z->act_depth)].command;
    return kind == ENTRY_FORM_DEF || kind == ENTRY_FORM_RUN || kind == ENTRY_FORM_READ || kind == CMD_ACTION;
}

void definition_failed()
{
    // Held over the cleanup calls so that the caller still sees the code that made the definition
    // fail.
    zmsgcode code = zstate->msgcode;
    form_resume_after();
    menulevel_pop();
    zstate->msgcode = code;
    if (zstate->act_depth > 0)
        zstate->act_depth--;
}

}  // namespace

void form_definition_end()
{
    zstate_rec* z = zstate;
    if (!form_definition_open() || menulevel_current() == nullptr) {
        msgcode_set("ABFORM");
        return;
    }
    uint8_t done = 0;
    command_compile_run(STMT_COMMAND, 0, &done);
    if (msgcode_ok())
        definition_end_entry(false, static_cast<int32_t>(z->line_number) * 256);
    if (!msgcode_ok())
        definition_failed();
}

void menu_op_end(zexeccontext* ctx)
{
    zstate_rec* z = zstate;
    z->command = CMD_ENDMENU;
    if (!form_definition_open() || menulevel_current() == nullptr) {
        msgcode_set("ABFORM");
        return;
    }
    // The compiled form passes its current code position as the action address, where a text
    // source passes a line.
    definition_end_entry(true, *ctx->position);
    if (!msgcode_ok())
        definition_failed();
}

// A cursor key is used up even when no field is found; the cursor then stays. With a check box as
// field 1 and the cursor on 2, PREV leaves it on 2.
void form_key_move(int16_t* key)
{
    constexpr int16_t KEY_NEXT = 204;
    constexpr int16_t KEY_PREV = 205;
    constexpr int16_t KEY_UP = 209;
    constexpr int16_t KEY_DOWN = 210;
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    int field = 0;
    if (*key == KEY_NEXT || *key == KEY_DOWN) {
        field = next_focus(lv->cursor);
    } else if (*key == KEY_PREV || *key == KEY_UP) {
        // Searches downwards from the field before the cursor and stops at 1 without wrapping
        // round.
        for (int f = lv->cursor - 1; f >= 1 && field == 0; f--)
            if (key_can_focus(f))
                field = f;
    } else {
        return;
    }
    if (field != 0) {
        lv->cursor = static_cast<int16_t>(field);
        lv->key = static_cast<int16_t>(field_key(field));
    }
    *key = 0;
}
