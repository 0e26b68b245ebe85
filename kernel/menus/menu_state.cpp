// Menu state: the process-wide record of the menu system and the free lists
// of its small records. Records taken from a pool go back to it, never to the
// heap, so that forms defined again and again reuse the same fields.

#include "kernel/menus/menu_state.h"

#include <cstring>

#include "kernel/menus/block_commands.h"
#include "kernel/menus/forms.h"
#include "kernel/menus/lpvar.h"
#include "kernel/menus/menu_return.h"
#include "kernel/menus/pulldowns.h"
#include "kernel/menus/text_screen.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/messages.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/expr_eval.h"
#include "kernel/menus/form_run.h"
#include "kernel/runtime/executor.h"

// Allocates and resets the process-wide menu record and recycles fields, radio choices, seeds and
// LPVAR items through four linked free lists. A record is popped from its list, or allocated when
// the list is empty, and then zeroed; on release its text block is freed and it is pushed back.
// menustate_create has to run before softkeys_init, which uses the record without a null test, and
// menu_startup keeps that order. The two menulevel release functions act on whichever level
// menustate->level selects. The hook installers at the end store the function pointers through
// which the runtime calls menu code.
zmenustate* menustate = nullptr;
// The journal of the command step lives in the menu state.
zjournal_state* journal_state = nullptr;

namespace {

// Free lists of the pooled records.
zmenuentry* free_entries = nullptr;
zmenuchoice* free_choices = nullptr;
zmenuseed* free_seeds = nullptr;
zlpvaritem* free_lpvaritems = nullptr;

// Index 0 is key 201 and index 7, ASSIST, is key 208. The table stops at key 212, so softkeys_init
// fills key 213 with zero bytes instead.
constexpr const char* START_LABELS[12] = {"ACCEPT", "CANCEL", "OVERVIEW", "NEXT", "PREV", "RESET",
                                          "REINIT", "ASSIST", "Up",     "Down", "Enter", "Delete"};

// Frees only the records: their text blocks were already released when they were pushed onto the
// list.
template <class T>
void pool_release_all(T** head)
{
    while (*head != nullptr) {
        // The successor is read before the delete, because the link goes away with the record.
        T* next = (*head)->link;
        delete *head;
        *head = next;
    }
}

// Overwrites c->link to join the free list, so a caller walking a choice list must save the
// successor first.
void choice_release(zmenuchoice* c)
{
    textblk_free(&c->text);
    c->link = free_choices;
    free_choices = c;
}

// Only a menu exit keeps the pending MEXIT of the menu system.
void menu_exit_clear()
{
    if (menustate != nullptr)
        menustate->mexit = 0;
}

// As with choices, the item's link is rewritten here; the callers unhook the item or save its
// successor beforehand.
void lpvaritem_release(zlpvaritem* item)
{
    textblk_free(&item->text);
    item->link = free_lpvaritems;
    free_lpvaritems = item;
}

}  // namespace

void menustate_create()
{
    if (menustate != nullptr)
        return;
    menustate = new zmenustate();
    menustate->screen_width = 80;
    menustate->screen_height = 24;
    menustate->screen_height32 = 24;
    journal_state = &menustate->journal;
}

void softkeys_init()
{
    zmenustate* m = menustate;
    // Fields and seeds still held by form levels go to the pools first; then
    // the pools and the level records go back to the heap.
    for (int l = 1; l <= FORM_LEVELS_MAX; l++) {
        if (m->levels[static_cast<size_t>(l)] == nullptr)
            continue;
        // The two release functions find their form through m->level, so each level is made
        // current in turn before its record is deleted.
        m->level = static_cast<int16_t>(l);
        menulevel_free_entries();
        menulevel_free_seeds();
        delete m->levels[static_cast<size_t>(l)];
        m->levels[static_cast<size_t>(l)] = nullptr;
    }
    // With level 0, menulevel_current returns null instead of looking up one of the levels just
    // deleted.
    m->level = 0;
    pool_release_all(&free_entries);
    pool_release_all(&free_choices);
    pool_release_all(&free_seeds);
    pool_release_all(&free_lpvaritems);
    for (zscreenrow* row : m->rows)
        delete row;
    m->rows.fill(nullptr);
    m->redraw_default = 0;
    m->preset_key = 0;
    m->terminate = 0;
    m->redraw = 0;
    for (int i = 0; i < SOFTKEY_COUNT; i++) {
        if (i < 12)
            field_set(m->softkeys[static_cast<size_t>(i)].data(), SOFTKEY_LABEL_LEN, START_LABELS[i]);
        else
            m->softkeys[static_cast<size_t>(i)].fill('\0');
    }
    m->console_rows = 1;
    code_clear(m->saved_code);
    m->screen_flushed = 1;
    m->flag2 = 1;
    m->last_form_cmd = FORM_CMD_NONE;
    m->form_flag = 1;
    m->last_field_cmd = FORM_CMD_NONE;
    m->radio_cont = 0;
    m->mandatory = 0;
    m->selectable = 0;
    m->field = 0;
    m->key_chosen = 0;
    m->chosen_row = 0;
    m->chosen_col = 0;
    m->chosen_len = 0;
    for (int p = 1; p <= PULLDOWN_DEFS_MAX; p++) {
        // Slot 1 is kept because it holds the built-in ASSIST definition, which is rewritten in
        // place below.
        if (p > 1) {
            delete m->pulldowns[static_cast<size_t>(p)];
            m->pulldowns[static_cast<size_t>(p)] = nullptr;
        }
    }
    // The record in slot 1 is allocated on the first reset only; later resets overwrite it, so its
    // address stays the same.
    zpulldowndef* assist = m->pulldowns[1];
    if (assist == nullptr)
        assist = new zpulldowndef();
    *assist = zpulldowndef{};
    field_set(assist->name.data(), PULLDOWN_NAME_LEN, "ASSIST");
    assist->registered = 0;
    assist->selection_len = 0;
    assist->name_len = 6;
    m->pulldowns[1] = assist;
    // The count starts at 1 for ASSIST.
    if (zstate != nullptr)
        zstate->pulldown_defs = 1;
}

void menuentry_new(zmenuentry** out)
{
    zmenuentry* e = free_entries;
    // The list head moves on before the record is zeroed, since zeroing wipes the link to the rest
    // of the pool.
    if (e != nullptr)
        free_entries = e->link;
    else
        e = new zmenuentry();
    *e = zmenuentry{};
    // Without a current form the field starts with its shown flag at 0.
    const zmenulevel* lv = menulevel_current();
    e->shown = lv != nullptr ? lv->initial : 0;
    std::memcpy(e->help.data(), "NOHELP", MSGCODE_LEN);
    e->help_is_code = 1;
    e->help_len = MSGCODE_LEN;
    *out = e;
}

void menuchoice_new(zmenuchoice** out)
{
    zmenuchoice* c = free_choices;
    if (c != nullptr)
        free_choices = c->link;
    else
        c = new zmenuchoice();
    *c = zmenuchoice{};
    *out = c;
}

void menuseed_new(zmenuseed** out)
{
    zmenuseed* s = free_seeds;
    if (s != nullptr)
        free_seeds = s->link;
    else
        s = new zmenuseed();
    *s = zmenuseed{};
    *out = s;
}

void lpvaritem_new(zlpvaritem** out)
{
    zlpvaritem* item = free_lpvaritems;
    if (item != nullptr)
        free_lpvaritems = item->link;
    else
        item = new zlpvaritem();
    *item = zlpvaritem{};
    // Names are blank-padded, so the zero bytes left by the reset are replaced.
    item->name.fill(' ');
    *out = item;
}

zmenulevel* menulevel_current()
{
    const zmenustate* m = menustate;
    // Null also comes back before start-up and for a level outside 1 to 15, so callers have to
    // test the result.
    if (m == nullptr || m->level < 1 || m->level > FORM_LEVELS_MAX)
        return nullptr;
    return m->levels[static_cast<size_t>(m->level)];
}

void menulevel_free_entries()
{
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    // The second bound keeps the walk inside the field table whatever field_count says.
    for (int f = 1; f <= lv->field_count && f <= FORM_FIELDS_MAX; f++) {
        zmenuentry* e = lv->fields[static_cast<size_t>(f)];
        if (e == nullptr)
            continue;
        while (e->choices != nullptr) {
            // Saved first, because choice_release redirects the link into the pool.
            zmenuchoice* next = e->choices->link;
            choice_release(e->choices);
            e->choices = next;
        }
        textblk_free(&e->text);
        e->link = free_entries;
        free_entries = e;
        // The slot is cleared so that the level no longer points at a record the pool may hand to
        // another form.
        lv->fields[static_cast<size_t>(f)] = nullptr;
    }
    lv->field_count = 0;
}

void menulevel_free_seeds()
{
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    while (lv->seeds != nullptr) {
        zmenuseed* s = lv->seeds;
        // The list head advances before s->link is reused for the pool.
        lv->seeds = s->link;
        textblk_free(&s->text);
        s->link = free_seeds;
        free_seeds = s;
    }
}

void lpvaritems_free_all(zlpvaritem** head)
{
    while (*head != nullptr) {
        zlpvaritem* next = (*head)->link;
        lpvaritem_release(*head);
        *head = next;
    }
}

void lpvaritems_free_kinds23(zlpvaritem** head)
{
    // place is the address of the link that leads to the current item, so removing the first item
    // needs no special case.
    zlpvaritem** place = head;
    while (*place != nullptr) {
        zlpvaritem* item = *place;
        // After a removal place stays where it is, because its link now leads to the successor,
        // which must be tested too. It moves on only past a kept item.
        if (item->kind == 2 || item->kind == 3) {
            *place = item->link;
            lpvaritem_release(item);
        } else {
            place = &item->link;
        }
    }
}

void menustate_reset_form_cmd()
{
    menustate->last_form_cmd = FORM_CMD_NONE;
    menustate->form_flag = 1;
}

void menustate_reset_field_cmd()
{
    zmenustate* m = menustate;
    m->last_field_cmd = FORM_CMD_NONE;
    m->radio_cont = 0;
    m->mandatory = 0;
    m->selectable = 0;
    m->field = 0;
}

void menustate_set_refresh()
{
    menustate->refresh = 1;
}

void menu_startup()
{
    menustate_create();
    softkeys_init();
}

void menu_hooks_install()
{
    report_hooks.error_recover = error_recover;
    report_hooks.dimension_error_skippable = dimension_error_skippable;
    report_hooks.traceback_show = traceback_show;
    report_hooks.menu_pending_exit_clear = menu_exit_clear;
    report_hooks.lpvar_workspace_switch = workspace_select;
    console_screen_hooks.row_set = console_row_set;
    console_screen_hooks.row_get = console_row_get;
    console_screen_hooks.height_get = screen_height_get;
    console_screen_hooks.windows_clear = screen_release;
    level_menu_hooks.level_check = menulevel_check_empty;
    level_menu_hooks.blocks_close = menu_blocks_close;
    level_menu_hooks.action_end = form_action_end;
    level_menu_hooks.pulldowns_drop = pulldown_defs_drop;
    level_menu_hooks.count_unwind = menu_count_unwind;
    exec_menu_hooks_install();
}

namespace {

int menu_chosen_col()
{
    // Column 1 is reported while there is no menu state.
    return menustate != nullptr ? menustate->chosen_col : 1;
}

}  // namespace

void exec_menu_hooks_install()
{
    exec_menu_hooks.op_begin = menu_op_begin;
    exec_menu_hooks.op_end = menu_op_end;
    exec_menu_hooks.eval_real = code_eval_real;
    exec_menu_hooks.eval_text = code_eval_text;
    exec_menu_hooks.lpvar_constant_push = lpvar_constant_push;
    exec_menu_hooks.structured_text = structured_command_text;
    exec_menu_hooks.if_text = if_command_text;
    exec_menu_hooks.endif_text = endif_command_text;
    exec_menu_hooks.trace_echo = command_trace_echo;
    exec_menu_hooks.entry_unwound = menu_entry_unwound;
    exec_menu_hooks.chosen_col = menu_chosen_col;
}
