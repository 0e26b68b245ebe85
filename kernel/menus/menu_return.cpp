// Menu returns: the decisions a form takes when a choice comes back to it, on
// the records of the menu state (see the header for how a form's fields play
// the part of its entries).

#include "kernel/menus/menu_return.h"

#include <algorithm>
#include <cstring>

#include "kernel/core/code_chars.h"
#include "kernel/core/text_routines.h"
#include "kernel/menus/block_commands.h"
#include "kernel/runtime/expr_eval.h"
#include "kernel/menus/form_run.h"
#include "kernel/menus/forms.h"
#include "kernel/menus/menu_state.h"
#include "kernel/menus/text_screen.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_store.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

// When a choice comes back to the current form, this code decides whether the form is left, shown
// again or carries out the choice. menu_return_action handles the leaving and restoring keys
// first, then walks the fields up to the chosen one, takes typed text if asked, and either runs
// the field's action or moves the cursor. The other functions are its steps: choosing a default
// field, putting saved values back and storing typed text. They share the current form level and
// the menu state's input buffer, and the typed text is always that of the field in lv->cursor, so
// the cursor must be set before menu_typed_value is called. menu_count_unwind stands apart and
// closes pull-down forms when execution levels unwind.
constexpr int32_t SELECTION_UNSET = 201;   // the walk stopped at a required field not yet set
constexpr int32_t SELECTION_TAKEN = 99;

zmenuentry* entry_get(const zmenulevel* lv, int n)
{
    // Fields count from 1, so 0 (no field) gives null, as does a number past the form's count or
    // the array limit. Callers test for null instead of checking the range themselves.
    if (lv == nullptr || n < 1 || n > lv->field_count || n > FORM_FIELDS_MAX)
        return nullptr;
    return lv->fields[static_cast<size_t>(n)];
}

bool typed_text_present(const zmenustate* m)
{
    // The first character alone decides: " 7" counts as nothing typed. That is why
    // typed_text_clear needs to blank just this one position.
    return m->input[0] != ' ' && m->input[0] != '\0';
}

void typed_text_clear(zmenustate* m)
{
    m->input[0] = ' ';
}

// The form is shown again at its level.
void menu_redraw(zmenulevel* lv)
{
    // A display value that is already nonzero is kept; only 0 is raised to 1.
    if (lv->display == 0)
        lv->display = 1;
    menustate->redraw = 1;
}

// A form holding saved values applies them when it returns.
bool applies_on_return(const zmenulevel* lv)
{
    return lv->seeds_saved != 0;
}

// The value of a field's variable as read back after a typed value.
bool entry_value_nonzero(const zmenuentry* e)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || e->var_slot == 0)
        return false;
    if (e->var_type == 1) {
        char text[TEXT_AREA_LEN + 1];
        int len = 0;
        var_slot_get_string(doc, e->var_slot, text, &len);
        return len > 0;
    }
    return var_slot_get(doc, e->var_slot).real != 0.0f;
}

// The forms opened above level n are closed (the innermost first).
void forms_close_above(int n)
{
    zmenustate* m = menustate;
    // The guard ends the loop after FORM_LEVELS_MAX passes even if a pop fails to lower the level.
    for (int guard = 0; m->level > n && guard < FORM_LEVELS_MAX; ++guard)
        menulevel_pop();
}

}  // namespace

void menu_default_entry(int16_t* entry, int16_t* key)
{
    *entry = 0;
    *key = 0;
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    for (int f = 1; f <= lv->field_count; f++) {
        if (!key_can_focus(f))
            continue;
        *entry = static_cast<int16_t>(f);
        *key = static_cast<int16_t>(field_key(f));
        break;
    }
    // Written even when no field qualifies, so the form's cursor and key then become 0 too.
    lv->cursor = *entry;
    lv->key = *key;
}

void menu_values_apply(uint8_t redraw)
{
    zmenulevel* lv = menulevel_current();
    zdoc_tag* doc = current_doc_get();
    if (lv == nullptr || doc == nullptr)
        return;
    for (const zmenuseed* s = lv->seeds; s != nullptr; s = s->link) {
        // A record without a variable slot has nothing to restore and is skipped.
        if (s->slot == 0)
            continue;
        if (s->type == 1) {
            char text[TEXT_AREA_LEN + 1];
            int32_t len = 0;
            textblk_get_len(s->text, text, &len);
            var_slot_set_string(doc, s->slot, text, std::clamp<int32_t>(len, 0, TEXT_AREA_LEN));
        } else {
            zvarcell c{};
            c.real = s->number;
            var_slot_set(doc, s->slot, c);
        }
    }
    // A form without saved values is not redrawn, whatever the caller asks for.
    if (applies_on_return(lv) && redraw)
        menu_redraw(lv);
}

void menu_key_action(int16_t key, uint8_t* again)
{
    zmenustate* m = menustate;
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    if (key == MENU_KEY_CANCEL) {
        forms_close_above(m->level);
        menu_values_apply(applies_on_return(lv) ? 1 : 0);
        *again = 1;
    } else if (key == MENU_KEY_RESET) {
        *again = 0;
        menu_values_apply(0);
        // menu_return_action reads this flag on a later return: if no key is left to act on, the
        // form is then left instead of shown again.
        if (applies_on_return(lv))
            lv->apply_pending = 1;
    }
}

void menu_typed_value()
{
    zmenustate* m = menustate;
    zmenulevel* lv = menulevel_current();
    zmenuentry* e = entry_get(lv, lv != nullptr ? lv->cursor : 0);
    zdoc_tag* doc = current_doc_get();
    if (e == nullptr || doc == nullptr)
        return;
    char text[FORM_TEXT_LEN + 2];
    int n = std::clamp<int>(e->width, 0, FORM_TEXT_LEN);
    // Position p of the text is text[p]; the typed text ends at its last non-blank.
    std::memcpy(text + 1, m->input.data(), static_cast<size_t>(n));
    // The field's full width is copied, so the blank padding is cut here: "abc def" in a field of
    // width 20 brings n from 20 down to 7.
    while (n > 0 && (text[n] == ' ' || text[n] == '\0'))
        --n;
    // With nothing typed the variable keeps its value and the field is not marked as entered.
    if (n == 0 || !typed_text_present(m)) {
        typed_text_clear(m);
        return;
    }
    if (e->var_type == 1) {
        for (int p = 1; p <= n; p++) {
            if (e->letter_case == 1)
                text[p] = cp_upper(text[p]);
            else if (e->letter_case == 2 && text[p] >= 'A' && text[p] <= 'Z')
                text[p] = static_cast<char>(text[p] + 32);
        }
        int last = n;
        // Squeezing can shorten the text, so the length is taken from last and not from n: "a   b
        // c" has 8 characters and becomes "a b c" with 5.
        if (e->pack)
            text_squeeze_blanks(text, 1, &last);
        if (e->var_slot != 0)
            var_slot_set_string(doc, e->var_slot, text + 1, std::max(last, 0));
        e->entered = 1;
    } else {
        // The caller's code is set aside so that msgcode_ok() judges only this reading, and it is
        // put back on both paths. "2*3" stores 6; "2*" leaves the variable and the entered flag as
        // they were and puts the code in saved_code.
        const zmsgcode before = zstate->msgcode;
        msgcode_clear();
        float value = 0.0f;
        value_text_read(text, 1, n, &value);
        if (msgcode_ok()) {
            if (e->var_slot != 0) {
                zvarcell c{};
                c.real = value;
                var_slot_set(doc, e->var_slot, c);
            }
            e->entered = 1;
        } else {
            m->saved_code = zstate->msgcode;
        }
        zstate->msgcode = before;
    }
    typed_text_clear(m);
}

void menu_return_action(uint8_t ask, int16_t entry, int16_t key, uint8_t* again, uint8_t* done,
                        uint8_t* carry_on)
{
    zmenustate* m = menustate;
    zmenulevel* lv = menulevel_current();
    *again = 0;
    *done = 0;
    *carry_on = 1;
    if (lv == nullptr)
        return;
    if (entry == 0) {
        *again = 1;
        // Without a field or a soft key, the first field that can take the cursor stands in for
        // the choice. With a soft key above 200 entry stays 0, so the walk below visits no field.
        if (key <= 200)
            menu_default_entry(&entry, &key);
    }
    if (key == MENU_KEY_LEAVE) {
        *done = 1;
        *carry_on = 0;
        *again = 0;
        // The key is stored before form_unwind_pop, because that call closes the level lv points
        // to.
        lv->key = key;
        form_unwind_pop();
        return;
    }
    if (key == MENU_KEY_CANCEL || key == MENU_KEY_RESET) {
        menu_key_action(key, again);
        // RESET keeps the form open: *done stays 0 and *carry_on stays 1, so the caller resumes
        // it.
        if (key == MENU_KEY_RESET)
            return;
        *carry_on = 0;
        *done = 1;
        lv->selection_done = 0;
        lv->key = key;
        form_unwind_pop();
        return;
    }

    // The walk over the fields up to the chosen one.
    bool found = false;
    bool unset_stop = false;
    bool was_unset = false;
    int stop = 0;
    for (int f = 1; f <= lv->field_count && f <= entry && !*done; f++) {
        zmenuentry* e = entry_get(lv, f);
        // Hidden or disabled fields cannot stop the walk, even when they are mandatory.
        if (e == nullptr || !e->selectable || !e->shown)
            continue;
        if (f == entry) {
            found = true;
            // Reaching the chosen field normally settles the choice. It stays open for a soft key,
            // or when typed values are to be taken on a form with saved values, and the code below
            // then decides.
            stop = f;
            *done = ((ask && applies_on_return(lv)) || key > 200) ? 0 : 1;
            was_unset = e->entered == 0;
            break;
        }
        // A required field before the chosen one ends the walk when it was never entered or failed
        // its check. With field 2 required and unset, choosing field 3 stops at 2 with found still
        // false.
        if (e->mandatory && (!e->entered || !e->valid)) {
            *done = 1;
            unset_stop = true;
            stop = f;
        }
    }
    zmenuentry* chosen = entry_get(lv, stop);
    if (ask && typed_text_present(m) && found && chosen != nullptr && chosen->kind == FIELD_PROMPT) {
        // menu_typed_value works on the field at the cursor, so the cursor has to move first.
        lv->cursor = static_cast<int16_t>(stop);
        menu_typed_value();
        if (code_blank(m->saved_code)) {
            // Typed text that was read without an error settles the choice only if the field's
            // check passes; otherwise *done becomes 0 and the form goes on.
            field_check(stop);
            *done = chosen->valid;
        }
    }

    if (*done) {
        // SELECTION_UNSET is also reported when the chosen field itself was reached but nothing
        // had been entered in it.
        m->selection_code = unset_stop || was_unset ? SELECTION_UNSET : SELECTION_TAKEN;
        m->found = found ? 1 : 0;
        // The walk was stopped by a required field. Clearing the flag means later returns no
        // longer treat the form as holding saved values, though the records stay in the list.
        if (!found)
            lv->seeds_saved = 0;
        if (chosen != nullptr && chosen->action != 0) {
            *carry_on = 0;
            field_action_run(stop);
        } else if (chosen != nullptr) {
            // Nothing to run: the cursor waits on the field.
            lv->cursor = static_cast<int16_t>(stop);
            lv->key = static_cast<int16_t>(field_key(stop));
        }
        return;
    }
    if (*again || key > 200) {
        // The call may change key. A value still nonzero afterwards means there is a key to show
        // the form with, so a pending RESET is dropped; 0 leaves the decision to the branches
        // below.
        form_key_move(&key);
        if (key != 0) {
            *done = 0;
            lv->apply_pending = 0;
            menu_redraw(lv);
        } else if (lv->apply_pending && !lv->overview) {
            *again = 0;
            *carry_on = 0;
            form_unwind_pop();
        } else if (lv->seeds == nullptr || lv->overview) {
            *again = 1;
            lv->selection_done = 0;
        } else {
            menu_redraw(lv);
            *again = 0;
        }
        return;
    }
    if (chosen != nullptr && chosen->kind == FIELD_PROMPT) {
        lv->cursor = static_cast<int16_t>(stop);
        // If the typed text was already taken above, the input is blank by now and this call
        // changes nothing; the test after it then looks at the value stored earlier.
        menu_typed_value();
        if (entry_value_nonzero(chosen)) {
            lv->cursor = static_cast<int16_t>(stop);
            lv->key = static_cast<int16_t>(field_key(stop));
        } else {
            *again = 1;
        }
    }
}

void menu_count_unwind()
{
    zstate_rec* z = zstate;
    zmenustate* m = menustate;
    if (m == nullptr)
        return;
    // Only menus opened since that level began are considered; those it started with stay open.
    const int base = z->levels[static_cast<size_t>(z->kind3_depth)].menu_count_entry;
    // Menu n is form level n - 1 (menu 1 is the screen without a form).
    for (int n = z->menu_count; n > base && n >= 2; n--) {
        const int level = n - 1;
        // Only the innermost form can be popped, so a plain form on top also protects the
        // pull-downs below it. With count 3, base 1 and a pull-down at level 2, n = 3 closes level
        // 2, and n = 2 then finds level 1, which stays if it is plain.
        if (level != m->level || level > FORM_LEVELS_MAX)
            continue;
        const zmenulevel* lv = m->levels[static_cast<size_t>(level)];
        if (lv != nullptr && lv->pulldown)
            menulevel_pop();
    }
}
