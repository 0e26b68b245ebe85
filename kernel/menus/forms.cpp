// Forms: form levels and the definition commands. A form level keeps its
// fields (taken from the pools of the menu state), its code-block addresses,
// its geometry and its run state; the layout cursor of the form being defined
// lives in the menu state. Drawing goes through the text screen.

#include "kernel/menus/forms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/menus/block_commands.h"
#include "kernel/menus/form_run.h"
#include "kernel/menus/menu_state.h"
#include "kernel/menus/text_screen.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/fetch.h"
#include "kernel/core/run_mode.h"
#include "kernel/core/numfmt.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"

namespace {

// Builds interactive forms on a stack of levels, one command at a time, from state shared through
// the menu state and zstate. A title command starts the top form, or rebuilds it while it runs.
// Field commands then append entries, and block commands attach code addresses to the newest field
// or, before there is one, to the form itself. A drawn form also writes its texts to the screen
// and moves the layout cursor, so the order of commands decides where things stand. Failures set a
// message code and return early, which is why steps are followed by a test of that code.
constexpr int KW_APPEND = 3;
constexpr int KW_BWZ = 21;
constexpr int KW_CONTINUE = 46;
constexpr int KW_GOSUB = 126;
constexpr int KW_INITIAL = 137;
constexpr int KW_LAST = 145;
constexpr int KW_LENGTH = 150;
constexpr int KW_LOWERCASE = 160;
constexpr int KW_MANDATORY = 164;
constexpr int KW_NOPACK = 177;
constexpr int KW_OFF = 178;
constexpr int KW_ON = 182;
constexpr int KW_OPTIONAL = 184;
constexpr int KW_OVERVIEW = 190;
constexpr int KW_PULLDOWN = 207;
constexpr int KW_REPRINT = 215;
constexpr int KW_SELECTION = 225;
constexpr int KW_TERMINATE = 254;
constexpr int KW_UPDATE = 277;
constexpr int KW_UPPERCASE = 278;
constexpr int KW_VARIABLE = 280;
constexpr int KW_VERTICAL = 282;
constexpr int KW_WIDTH = 285;
constexpr int POS = OPTARG_POSITIONAL;

constexpr int32_t CMD_CHECK = 36;
constexpr int32_t CMD_ENDRADIO = 102;
constexpr int32_t CMD_MDOWNARROW = 191;
constexpr int32_t CMD_MPRINT = 209;
constexpr int32_t CMD_MSTATUS = 217;

zmenustate* M() { return menustate; }

// On null the message code ABFORM is already set, so callers simply return. Commands that may run
// without a form call menulevel_current directly instead.
zmenulevel* form_needed()
{
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        msgcode_set("ABFORM");
    return lv;
}

// Fields are numbered from 1, so slot 0 of the array is not handed out. Null means no field has
// been defined yet, which the block commands read as "applies to the form".
zmenuentry* current_field(zmenulevel* lv)
{
    int f = M()->field;
    if (lv == nullptr || f < 1 || f > lv->field_count || f > FORM_FIELDS_MAX)
        return nullptr;
    return lv->fields[static_cast<size_t>(f)];
}

// The first positional text of the command (len 0 when none).
void positional_text(char* text, int* len)
{
    *len = 0;
    text[0] = '\0';
    if (opt_text_count(POS) < 1)
        return;
    optstr_get(opt_first_text(POS), text, len);
    // Texts of the text stack are shorter than its 4,096 bytes.
    *len = std::clamp(*len, 0, TEXT_AREA_LEN - 1);
    text[*len] = '\0';
}

// floor(v + 0.5) held to the range of int (NaN gives 0), so a value far out
// of range stays out of every range it is tested against.
int rounded(float v)
{
    // Halves go up: 2.5 gives 3, and -2.5 gives -2.
    const double y = std::floor(static_cast<double>(v) + 0.5);
    // The test is negated so that NaN, for which every comparison is false, also takes this
    // branch; both sign tests then fail and the result is 0.
    if (!(std::fabs(y) < 2e9))
        return y > 0 ? 2000000000 : (y < 0 ? -2000000000 : 0);
    return static_cast<int>(y);
}

// The selection value of the command: the SELection value, 1 without it.
uint8_t selection_value()
{
    // The option without a value counts as 1, like no option; a value of 0 or below makes the
    // field not selectable.
    if (!opt_given(KW_SELECTION) || opt_value_count(KW_SELECTION) < 1)
        return 1;
    return optval(opt_first_value(KW_SELECTION)) > 0.0f ? 1 : 0;
}

// Cuts a text that would pass the right limit to the room left, but to no
// fewer than 3 characters (or its length when shorter); the last kept
// character becomes "~".
int fit_text(char* text, int len, int room)
{
    if (len <= room)
        return len;
    // With 10 characters and room for 6, six are kept and the sixth becomes "~"; with room for 1,
    // three are kept. A text of 2 with no room stays whole, because keep is then not below len.
    int keep = std::max(room, std::min(3, len));
    if (keep < len) {
        len = keep;
        if (len > 0)
            text[len - 1] = '~';
    }
    return len;
}

// Gives the one-based position of the last character that is not a blank, 0 for an empty or
// all-blank text.
int last_nonblank(const char* text, int len)
{
    int n = len;
    while (n > 0 && text[n - 1] == ' ')
        n--;
    return n;
}

// Moves the layout cursor after a field that took a whole row.
void layout_next_row(const zmenulevel* lv)
{
    zmenustate* m = M();
    m->layout_row++;
    if (m->layout_step > 0) {
        // When a column of fields is full, the cursor goes to the top of the next one. With height
        // 8, first row 1 and step 40, a field on row 7 brings the row to 8, so the cursor returns
        // to row 2 and column 1 becomes 41. A column that begins in the last 20 positions before
        // the right limit ends one row earlier.
        int limit = lv->height;
        if (m->layout_col > lv->right - 20)
            limit = lv->height - 1;
        if (m->layout_row >= limit) {
            m->layout_row = static_cast<int16_t>(m->layout_first_row + 1);
            m->layout_col = static_cast<int16_t>(m->layout_col + m->layout_step);
        }
    }
}

// A text that begins with the cursor escape (0x94, column + 8, row + 8)
// moves the layout cursor; the three bytes are removed.
void layout_escape(const zmenulevel* lv, char* text, int* len)
{
    // Bytes 13 and 11 after the escape give column 5 and row 3 in a form whose left edge is 0. The
    // column counts from the form's left edge, the row from the screen's top.
    if (*len >= 3 && static_cast<uint8_t>(text[0]) == SCREEN_CURSOR) {
        zmenustate* m = M();
        m->layout_col = static_cast<int16_t>(static_cast<uint8_t>(text[1]) - 8 + lv->left);
        m->layout_row = static_cast<int16_t>(static_cast<uint8_t>(text[2]) - 8);
        // The source and target overlap, so this has to be memmove; the terminator is then put
        // back at the shorter length.
        std::memmove(text, text + 3, static_cast<size_t>(*len - 3));
        *len -= 3;
        text[*len] = '\0';
    }
}

void text_chain_set(ztextstrblk_tag** chain, const char* text, int len)
{
    textblk_set(chain, text, len);
}

}  // namespace

// ---- Form levels

void menulevel_push()
{
    zmenustate* m = M();
    if (m->level >= FORM_LEVELS_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    m->level++;
    // A reference to the array slot, so a newly made level stays there and is used again by later
    // pushes at this depth. Only the fields below are reset here; the rest keep their old values
    // until menuform_begin runs.
    zmenulevel*& lv = m->levels[static_cast<size_t>(m->level)];
    if (lv == nullptr)
        lv = new zmenulevel();
    lv->run = 0;
    lv->pulldown = 0;
    lv->apply_pending = 0;
    lv->selection_done = 0;
    // A blank, not a zero byte: form_data_cmd uses a zero here to mark input that was entered
    // empty.
    m->input[0] = ' ';
    zstate->menu_count = static_cast<int16_t>(m->level + 1);
}

// Closes the top form and hands its outcome to the form below, or to the command when none is
// left. The outcome travels in saved_code, which survives from level to level until the last form
// closes.
void menulevel_pop()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (m == nullptr || lv == nullptr)
        return;
    int16_t key = lv->key;
    // A pending message code wins over the cancel key: it is kept in saved_code as it is, and only
    // a form closed by cancel without an error leaves ZZEXIT there.
    m->key_chosen = key;
    // A host refresh has no effect in the library.
    if (!msgcode_ok())
        m->saved_code = zstate->msgcode;
    else if (key == KEY_CANCEL)
        code_set(m->saved_code, "ZZEXIT");
    // Read before the level is given up, because the parent needs a redisplay only if this form
    // was on the screen. The two free calls take no level, so they must come while the closing
    // form is still the current one.
    bool was_drawn = lv->drawn != 0;
    menulevel_free_entries();
    menulevel_free_seeds();
    m->level--;
    zstate->menu_count = static_cast<int16_t>(m->level + 1);
    if (m->level > 0) {
        zmenulevel* parent = menulevel_current();
        // Only 0 is raised to 1; a parent already asking for the stronger value 2 keeps it.
        if (was_drawn && parent->display == 0)
            parent->display = 1;
        // With a code to pass on, or after the overview key, the parent counts as drawn again.
        // Without a preset key it also resumes running, with its cursor on the field last chosen
        // if that one can take the focus.
        if (!code_blank(m->saved_code) || key == KEY_OVERVIEW) {
            if (!parent->drawn && parent->display == 0)
                parent->display = 1;
            parent->drawn = 1;
            if (m->preset_key == 0) {
                parent->run = 1;
                if (key_can_focus(parent->chosen))
                    parent->cursor = parent->chosen;
            }
        }
    } else {
        if (msgcode_ok())
            screen_flush();
        // The code of the form run becomes the command's code.
        if (msgcode_ok() && !code_blank(m->saved_code))
            zstate->msgcode = m->saved_code;
        // Cleared once delivered, so the next form run does not start with the outcome of this
        // one.
        code_clear(m->saved_code);
        m->terminate = 0;
    }
    menustate_reset_form_cmd();
    menustate_reset_field_cmd();
}

// Meant for a point where no form should be open: it reports the leftover level and pops one level
// per call.
void menulevel_check_empty()
{
    if (M() != nullptr && M()->level > 0) {
        console_write_line("**Internal menu level error");
        menulevel_pop();
    }
}

void menulevel_mark_drawn(int level)
{
    zmenustate* m = M();
    // The range is tested first, so the array is not indexed with a level outside 1 to
    // FORM_LEVELS_MAX.
    if (level < 1 || level > FORM_LEVELS_MAX || m->levels[static_cast<size_t>(level)] == nullptr)
        return;
    zmenulevel* lv = m->levels[static_cast<size_t>(level)];
    if (lv->display == 0 && !lv->drawn)
        lv->display = 1;
    lv->drawn = 1;
}

// Empties a form of its fields and restores the layout defaults, but keeps its action, drawn and
// display state. That makes it usable both for a new form and for a title met again while the form
// runs.
void menuform_reinit()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    m->layout_row = 1;
    m->layout_col = 0;
    m->layout_step = 40;
    m->layout_first_row = 1;
    // The form gets its own set of key labels, starting from the general one; form_word_cmd then
    // changes the form's set without touching the general one.
    lv->softkeys = m->softkeys;
    menulevel_free_entries();
    lv->assist = 0;
    lv->minit = 0;
    menustate_reset_field_cmd();
}

// Resets the top level for a new definition. The last form command has to be read before
// menustate_reset_form_cmd at the end, since it helps decide whether this form is an initial one.
void menuform_begin()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    lv->action = 0;
    lv->action_update = 0;
    lv->minit = 0;
    lv->cursor = 0;
    lv->setpreact = 0;
    lv->seed_last = 0;
    lv->overview = opt_given(KW_OVERVIEW) ? 1 : 0;
    const zmenulevel* parent = m->level > 1 ? m->levels[static_cast<size_t>(m->level - 1)] : nullptr;
    // 1 when the form opens over a drawn parent, 2 when it is the first form or its parent is not
    // drawn.
    lv->display = parent != nullptr && parent->drawn ? 1 : 2;
    lv->run = 0;
    bool initial = false;
    if (opt_given(KW_INITIAL)) {
        float v = opt_value_count(KW_INITIAL) > 0 ? optval(opt_first_value(KW_INITIAL)) : 0.0f;
        // The option alone or with 0 makes the form initial. With 1 it is not initial, and with 2
        // it is initial only if the last form command was CMD_ENDINIT, which is also the rule
        // without the option.
        initial = v == 0.0f || (v > 1.5f && m->last_form_cmd == CMD_ENDINIT);
    } else {
        initial = m->last_form_cmd == CMD_ENDINIT;
    }
    lv->initial = initial ? 1 : 0;
    menulevel_free_seeds();
    lv->seeds_saved = 0;
    // An overview form is drawn only when it is initial; any other form follows form_flag of the
    // menu state.
    lv->drawn = (lv->overview && !lv->initial) ? 0 : m->form_flag;
    menuform_reinit();
    menustate_reset_form_cmd();
}

// Works out the size and edges of the form from the options. All values are checked before any is
// stored, so a bad WIDTH or LENGTH leaves the old geometry in place.
void menuform_geometry()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    int screen = std::min<int>(m->screen_width, SCREEN_COLS_MAX);
    int width = 80;
    if (opt_given(KW_WIDTH))
        width = opt_get_int(KW_WIDTH);
    if (!msgcode_ok())
        return;
    // A width beyond the screen is quietly cut, whereas a LENGTH beyond the screen rows is an
    // error.
    width = std::min(width, screen);
    int height = 8;
    if (opt_given(KW_LENGTH)) {
        height = opt_get_int(KW_LENGTH);
        if (!msgcode_ok())
            return;
        if (height > SCREEN_ROWS_MAX) {
            msgcode_set("UIDROW");
            return;
        }
        if (height < 2) {
            msgcode_set("UIDVAL");
            return;
        }
    }
    // Kept before the new height overwrites it, as the clearing loop at the end needs both. Going
    // from 12 rows to 8 clears rows 9 to 12.
    int previous = lv->height;
    lv->width = static_cast<int16_t>(width);
    lv->height = static_cast<int16_t>(height);
    lv->pulldown = opt_given(KW_PULLDOWN) ? 1 : 0;
    // A pulldown form stands against the right edge: on a screen of 80 columns a width of 30 gives
    // left 50 and right 80, with the first text column at 51.
    lv->left = static_cast<int16_t>(lv->pulldown ? screen - width : 0);
    lv->right = static_cast<int16_t>(lv->left + width);
    m->layout_first_row = 1;
    m->layout_row = 1;
    m->layout_col = static_cast<int16_t>(lv->left + 1);
    // Rows the previous form used below the new one are cleared.
    for (int r = height + 1; r <= previous && r <= SCREEN_ROWS_MAX; r++)
        if (m->rows[static_cast<size_t>(r)] != nullptr)
            screen_fill(1, r, ATTR_NORMAL, ' ', m->rows[static_cast<size_t>(r)]->length);
}

// Returns where the code block of the current command begins, in one of three forms: the position
// of a named subroutine, the position in compiled code, or a packed line and column of the source
// text. A result of 0 may come with an error, so callers test the message code and not the
// address.
int32_t block_address_get()
{
    zstate_rec* z = zstate;
    if (opt_given(KW_GOSUB)) {
        char name[4096];
        int len = 0;
        optstr_get(opt_first_text(KW_GOSUB), name, &len);
        if (len > 260) {
            msgcode_set("UIFLNG");
            return 0;
        }
        if (len <= 0) {
            msgcode_set("UIDMIS");
            return 0;
        }
        // One byte longer than the longest accepted name and filled with zeros, so a name of 260
        // characters is still terminated.
        char upper[261] = {};
        for (int i = 0; i < len; i++)
            upper[i] = ascii_upper(name[i]);
        // Only the subroutines of the current execution level are searched. defsub_cmd puts new
        // entries in front, so of two with the same name the later definition is found.
        for (const zroutine_entry* r = z->levels[static_cast<size_t>(z->depth)].subroutines; r; r = r->next)
            if (std::strncmp(r->name, upper, LEVEL_NAME_LEN) == 0)
                return r->position;
        msgcode_set("UISNEX");
        return 0;
    }
    if (level_runs_code(z->depth))
        return z->levels[static_cast<size_t>(z->depth)].position;
    // Reading resumes after the scan column: a block after the statement's
    // terminator, a one-statement block at the statement's argument text. A
    // check block keeps the position of its text (its reader steps back one).
    bool skipping = z->skip_state != 0;
    int args = z->args_start;
    if (z->command == CMD_CHECK) {
        // A check block is located from the end of the command word, with blanks skipped, instead
        // of from the argument start.
        args = z->tok_end;
        while (args <= z->cmdlen && z->cmdtext[static_cast<size_t>(args)] == ' ')
            args++;
    }
    // Both parts count from 1, hence the -1: a statement at column 10 with its argument at 7
    // begins that text at column 16. Other one-statement blocks store 15, a check block 16.
    int text_at = z->statement_start + args - 1;
    int column = skipping ? z->line_column : (z->command == CMD_CHECK ? text_at : text_at - 1);
    // The column shares the number with the line, so it must stay within 0 to 255 or it would
    // spill into the line part.
    column = std::clamp(column, 0, 255);
    int32_t address = static_cast<int32_t>(z->line_number) * 256 + column;
    if (!skipping && z->command != CMD_CHECK)
        address = -address;
    return address;
}

// ---- MTITle, MPRInt, MSTAtus

void form_title_cmd()
{
    zmenustate* m = M();
    zstate_rec* z = zstate;
    zmenulevel* lv = form_needed();
    if (lv == nullptr)
        return;
    if (kernel_run_mode() == 1) {
        // Forms are shown only in run modes 2 and 3.
        m->level = 0;
        msgcode_set("GUIMTL");
        return;
    }
    int32_t cmd = z->command;
    if (cmd == CMD_MTITLE) {
        // A title met while the form is running only rebuilds its fields, and the top entry of the
        // action stack is marked as a form run. Otherwise the title opens a new definition.
        if (lv->run != 0) {
            menuform_reinit();
            if (z->act_depth >= 1)
                z->act_stack[static_cast<size_t>(z->act_depth)].command = ENTRY_FORM_RUN;
        } else {
            menuform_begin();
        }
    }
    char text[4096];
    int len = 0;
    positional_text(text, &len);
    if (cmd == CMD_MTITLE && len == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    // An undrawn form has its state prepared by now and needs nothing on the screen.
    if (!lv->drawn)
        return;
    if (cmd == CMD_MTITLE) {
        // Must come before the frame is drawn, because it sets the form's width, height and edges
        // and clears the leftover rows.
        menuform_geometry();
        if (!msgcode_ok())
            return;
        form_frame_draw();
        int n = std::min(len, FORM_TITLE_LEN);
        field_set_span(m->title.data(), FORM_TITLE_LEN, text, static_cast<size_t>(n));
        m->title_len = static_cast<int16_t>(n);
        return;
    }
    int row = 0;
    int col = 0;
    screen_write(m->layout_col, m->layout_row, ATTR_NORMAL, text, len, &row, &col);
    m->layout_row = static_cast<int16_t>(m->layout_row + 1);
    if (cmd == CMD_MSTATUS) {
        // The row has just been advanced, so 2 means the text went to row 1. A status line is
        // accepted only there, and it moves the first row to 2, so later columns of fields start
        // on row 3.
        if (m->layout_row != 2) {
            msgcode_set("UIAROW");
            return;
        }
        m->layout_first_row = 2;
    } else if (cmd == CMD_MPRINT && m->layout_row <= m->layout_first_row) {
        msgcode_set("UIAROW");
    }
}

// ---- Fields

void form_field_cmd()
{
    // Adds one field, or one choice of an open radio group. The variable is resolved before the
    // entry is made, so a failing lookup adds no field; afterwards the entry is filled from the
    // options, its text is cut to fit, and a drawn form shows it at the layout cursor.
    zmenustate* m = M();
    zstate_rec* z = zstate;
    zmenulevel* lv = form_needed();
    if (lv == nullptr)
        return;
    int32_t cmd = z->command;
    char text[4096];
    int len = 0;
    positional_text(text, &len);
    if (lv->drawn)
        layout_escape(lv, text, &len);
    bool drawn = lv->drawn != 0;
    uint8_t selectable = selection_value();

    // A button right after a radio group is one of its choices.
    if (cmd == FIELD_BUTTON && m->last_field_cmd == FIELD_RADIO && m->field >= 1) {
        zmenuentry* group = current_field(lv);
        if (group == nullptr || group->kind != FIELD_RADIO) {
            msgcode_set("ASFORM");
            return;
        }
        zmenuchoice* choice = nullptr;
        menuchoice_new(&choice);
        // A choice cannot be selectable within a group that is not.
        choice->selectable = group->selectable ? selectable : 0;
        char mark[4097];
        // The text moves one place to the right to leave a cell for the choice's mark, which gets
        // its own attribute below. The extra byte of the buffer makes room for it.
        mark[0] = ' ';
        std::memcpy(mark + 1, text, static_cast<size_t>(len));
        int mlen = len + 1;
        if (drawn) {
            mlen = fit_text(mark, mlen, lv->right - m->layout_col + 1);
            int row = 0;
            int col = 0;
            choice->row = m->layout_row;
            choice->col = m->layout_col;
            screen_write(m->layout_col, m->layout_row, choice->selectable ? ATTR_SELECT : ATTR_NORMAL, mark, mlen,
                         &row, &col);
            screen_set_attr(m->layout_col, m->layout_row, ATTR_RADIO_MARK, 1);
            // Choices of a horizontal group follow one another with a gap, as long as the next
            // start is within the right limit. A vertical group, or a full row, goes back to the
            // group's column on the next row.
            if (!group->format && col + 2 <= lv->right) {
                m->layout_col = static_cast<int16_t>(col + 2);
            } else {
                m->layout_col = group->col;
                layout_next_row(lv);
            }
        }
        choice->text_len = mlen;
        text_chain_set(&choice->text, mark, mlen);
        // Walking the links by address appends at the end, so choices keep the order of their
        // commands and an empty list needs no case of its own.
        zmenuchoice** tail = &group->choices;
        while (*tail != nullptr)
            tail = &(*tail)->link;
        *tail = choice;
        return;
    }

    // Tested after the radio branch, so choices do not count towards the limit on fields.
    if (lv->field_count >= FORM_FIELDS_MAX) {
        msgcode_set("VFMNUM");
        return;
    }
    bool has_var = z->stmt_name_count >= 1;
    if ((cmd == FIELD_CHECKBOX || cmd == FIELD_PROMPT || cmd == FIELD_RADIO) && !has_var) {
        msgcode_set("UIDMIS");
        return;
    }
    zdoc_tag* doc = current_doc_get();
    zvarslot slot = 0;
    // 2 stands for a field without a variable, 1 for a string variable and 0 for any other.
    int32_t var_type = 2;
    if (has_var && doc != nullptr) {
        // The variables of the statement are declared first, so that the lookup that follows works
        // on declared names.
        vars_declare_listed(doc);
        if (!msgcode_ok())
            return;
        zvarlookup place{};
        var_lookup_place(doc, &z->stmt_names[1], false, &place);
        if (!msgcode_ok())
            return;
        slot = place.slot;
        var_type = z->stmt_names[1].kind == VARKIND_STRING ? 1 : 0;
    }

    zmenuentry* e = nullptr;
    menuentry_new(&e);
    // The count is raised before it serves as the index, which keeps the fields numbered from 1.
    lv->field_count++;
    lv->fields[static_cast<size_t>(lv->field_count)] = e;
    m->field = lv->field_count;
    m->last_field_cmd = cmd;
    m->selectable = selectable;
    // A field that cannot be selected is not made mandatory, even if the option is given.
    m->mandatory = selectable && opt_given(KW_MANDATORY) ? 1 : 0;
    m->field_slot = slot;
    m->field_type = var_type;
    e->kind = cmd;
    e->selectable = selectable;
    e->mandatory = m->mandatory;
    e->var_slot = slot;
    e->var_type = var_type;
    // The field starts with the form's assist block as it is now. An assist command after this
    // field changes only the field's own address.
    e->assist = lv->assist;
    e->optional = opt_given(KW_OPTIONAL) ? 1 : 0;
    e->letter_case = opt_given(KW_UPPERCASE) ? 1 : (opt_given(KW_LOWERCASE) ? 2 : 0);
    e->pack = opt_given(KW_NOPACK) ? 0 : 1;
    e->bwz = opt_given(KW_BWZ) ? 1 : 0;
    // For a radio group this flag means vertical layout. A prompt overwrites it below with its
    // format letter.
    e->format = opt_given(KW_VERTICAL) ? 1 : 0;
    e->valid = 1;

    int room = lv->right - m->layout_col + 1;
    if (cmd == FIELD_PROMPT) {
        e->append = opt_given(KW_APPEND) ? 1 : 0;
        char letter = 'D';
        int width = 10;
        int decimals = 0;
        if (opt_given(KW_VARIABLE) && opt_value_count(KW_VARIABLE) >= 1) {
            uint16_t code = static_cast<uint16_t>(optval(opt_first_value(KW_VARIABLE)));
            numfmt_unpack(code, &letter, &width, &decimals);
        }
        // Format Q on a variable that is not a string takes its letter and decimals from the
        // display settings; the width stays the one unpacked from the code. A unit factor above 10
        // is taken as inch.
        if (letter == 'Q' && var_type != 1) {
            bool inch = doc_unit_factor() > 10.0f;
            letter = inch ? zdispfmt->inch_format : zdispfmt->metric_format;
            decimals = inch ? zdispfmt->inch_decimals : zdispfmt->metric_decimals;
        }
        e->width = static_cast<int16_t>(width);
        e->format = letter;
        e->decimals = static_cast<int16_t>(decimals);
        // The prompt text must leave space for the input area: at column 1 with right limit 80 and
        // width 10, the text may use 70 columns.
        room -= width;
    } else if (cmd == FIELD_CHECKBOX) {
        // Makes space in front of the text for the check mark. From here on the length, not the
        // terminator, tells where the text ends.
        std::memmove(text + 1, text, static_cast<size_t>(len));
        text[0] = ' ';
        len++;
    }
    if (drawn)
        len = fit_text(text, len, room);
    if (cmd == FIELD_CHECKBOX)
        e->width = static_cast<int16_t>(len);
    else if (cmd == FIELD_RADIO)
        e->width = static_cast<int16_t>(len);
    text_chain_set(&e->text, text, len);
    e->text_len = static_cast<int16_t>(len);
    e->last_nonblank = static_cast<int16_t>(last_nonblank(text, len));

    if (drawn) {
        uint8_t attr = ATTR_NORMAL;
        if (selectable && cmd == FIELD_SUBMENU)
            attr = ATTR_SUBMENU;
        else if (selectable && cmd != FIELD_PROMPT && cmd != FIELD_RADIO)
            attr = ATTR_SELECT;
        e->row = m->layout_row;
        e->col = m->layout_col;
        int row = 0;
        int col = 0;
        screen_write(m->layout_col, m->layout_row, attr, text, len, &row, &col);
        if (cmd == FIELD_CHECKBOX)
            screen_set_attr(m->layout_col, m->layout_row, ATTR_CHECK_MARK, 1);
        if (cmd == FIELD_PROMPT) {
            // Input starts where the text ended, and kind_word holds its last column: a start at
            // 21 with width 10 gives 30.
            e->input_col = static_cast<int16_t>(col);
            e->kind_word = col + e->width - 1;
        }
        if (selectable && len == 0 && cmd != FIELD_PROMPT && cmd != FIELD_RADIO) {
            msgcode_set("UIDMIS");
            return;
        }
        if (cmd == FIELD_RADIO) {
            // A group without a heading leaves the cursor in place, so its first choice takes the
            // group's own position. After a heading the choices go on in the same row, or on the
            // next row if the group is vertical or the row is full.
            if (len > 0) {
                if (!e->format && col + 2 <= lv->right)
                    m->layout_col = static_cast<int16_t>(col + 2);
                else
                    layout_next_row(lv);
            }
        } else {
            m->layout_col = e->col;
            layout_next_row(lv);
        }
    }
}

void form_endradio_cmd()
{
    zmenustate* m = M();
    zmenulevel* lv = form_needed();
    if (lv == nullptr)
        return;
    if (lv->field_count < 1) {
        msgcode_set("ASFORM");
        return;
    }
    zmenuentry* e = lv->fields[static_cast<size_t>(lv->field_count)];
    if (e == nullptr || e->kind != FIELD_RADIO || e->choices == nullptr) {
        msgcode_set("ARFORM");
        return;
    }
    // The new kind marks the group as finished, and the change of last_field_cmd makes a following
    // button a field of its own again.
    e->kind = FIELD_RADIO_CLOSED;
    // The choices of a horizontal group have moved the cursor along the row, so it returns to the
    // group's start before stepping down. In a vertical group it already stands below the last
    // choice.
    if (lv->drawn && !e->format) {
        m->layout_row = e->row;
        m->layout_col = e->col;
        layout_next_row(lv);
    }
    m->last_field_cmd = CMD_ENDRADIO;
}

// ---- Code blocks

void form_block_cmd()
{
    zmenustate* m = M();
    zstate_rec* z = zstate;
    zmenulevel* lv = form_needed();
    if (lv == nullptr)
        return;
    int32_t cmd = z->command;
    zmenuentry* field = current_field(lv);
    if (cmd == CMD_CHECK && field == nullptr) {
        msgcode_set("ASFORM");
        return;
    }
    // Found before anything is stored, so an unknown subroutine leaves the old blocks in place.
    int32_t address = block_address_get();
    if (!msgcode_ok())
        return;
    // UPDATE gives 1, REPRINT gives 2 and neither gives 0; UPDATE wins when both are present.
    int32_t update = opt_given(KW_UPDATE) ? 1 : (opt_given(KW_REPRINT) ? 2 : 0);
    switch (cmd) {
    case CMD_ACTION:
        if (field != nullptr) {
            field->action = address;
            field->action_update = update;
        } else {
            lv->action = address;
            lv->action_update = update;
        }
        break;
    case CMD_ASSIST:
        if (field != nullptr)
            field->assist = address;
        else
            lv->assist = address;
        break;
    case CMD_CHECK:
        // The check address is dropped without an error if the field cannot be selected.
        if (field->selectable && m->last_field_cmd != FORM_CMD_NONE)
            field->check = address;
        break;
    case CMD_PREACTION:
        if (field != nullptr)
            field->preaction = address;
        break;
    case CMD_MINIT:
        lv->minit = address;
        // For an initial form the address is only kept; otherwise the block also runs now.
        if (!lv->initial) {
            // The block runs at once: in a text source its body is simply not
            // skipped; compiled code runs it through a level of its own.
            if (level_runs_code(z->depth)) {
                int32_t position = address;
                level_push(LEVEL_STORED, nullptr, "", "", &position);
            } else {
                z->skip_state = 0;
            }
        }
        m->last_form_cmd = CMD_MINIT;
        break;
    default:
        break;
    }
}

// Registers a named block on the current execution level, where block_address_get later finds it
// through GOSUB. Names are stored in upper case unless LOWERCASE is given.
void defsub_cmd()
{
    zstate_rec* z = zstate;
    char name[4096];
    int len = 0;
    positional_text(name, &len);
    if (len <= 0) {
        msgcode_set("UIDMIS");
        return;
    }
    if (len > LEVEL_NAME_LEN - 1) {
        msgcode_set("UIFLNG");
        return;
    }
    int32_t address = block_address_get();
    if (!msgcode_ok())
        return;
    zroutine_entry* r = new zroutine_entry();
    for (int i = 0; i < len; i++)
        r->name[i] = opt_given(KW_LOWERCASE) ? name[i] : ascii_upper(name[i]);
    r->position = address;
    zlevel& lv = z->levels[static_cast<size_t>(z->depth)];
    r->next = lv.subroutines;
    lv.subroutines = r;
}

// ---- Other form commands

void form_arrow_cmd()
{
    zmenulevel* lv = form_needed();
    if (lv == nullptr)
        return;
    zmenuentry* e = current_field(lv);
    if (e == nullptr)
        return;
    // Without a value the target is 0.
    int n = opt_value_count(POS) >= 1 ? rounded(optval(opt_first_value(POS))) : 0;
    if (zstate->command == CMD_MDOWNARROW)
        e->down_target = static_cast<int16_t>(n);
    else
        e->up_target = static_cast<int16_t>(n);
}

void form_word_cmd()
{
    zmenustate* m = M();
    int n = opt_value_count(POS) >= 1 ? rounded(optval(opt_first_value(POS))) : 0;
    // The check also protects the array index below, which is the key number less SOFTKEY_FIRST.
    if (n < SOFTKEY_FIRST || n > SOFTKEY_LAST) {
        msgcode_set("UIDVAL");
        return;
    }
    char text[4096];
    int len = 0;
    positional_text(text, &len);
    char label[SOFTKEY_LABEL_LEN];
    std::memset(label, ' ', SOFTKEY_LABEL_LEN);
    std::memcpy(label, text, static_cast<size_t>(std::min(len, SOFTKEY_LABEL_LEN)));
    if (len > SOFTKEY_LABEL_LEN)
        label[SOFTKEY_LABEL_LEN - 1] = '~';
    zmenulevel* lv = menulevel_current();
    // With a form open, only that form's label changes. Without one the general set changes, which
    // menuform_reinit copies into forms defined later.
    auto& keys = lv != nullptr ? lv->softkeys : m->softkeys;
    std::memcpy(keys[static_cast<size_t>(n - SOFTKEY_FIRST)].data(), label, SOFTKEY_LABEL_LEN);
}

// Starts a new column of fields. A positive value becomes the step for this and later columns,
// INITIAL sets the step without moving the cursor, and zero or negative values leave the step as
// it was.
void form_step_cmd()
{
    zmenustate* m = M();
    zmenulevel* lv = form_needed();
    if (lv == nullptr || !lv->drawn)
        return;
    if (opt_value_count(POS) >= 1) {
        int n = rounded(optval(opt_first_value(POS)));
        if (n > 0)
            m->layout_step = static_cast<int16_t>(n);
    }
    if (!opt_given(KW_INITIAL)) {
        int screen = std::min<int>(m->screen_width, SCREEN_COLS_MAX);
        int col = m->layout_col;
        // If the cursor is already at the top of a column and there are fields, the step taken off
        // here cancels the one added below, so no column is skipped: column 41 becomes 1 and then
        // 41 again with step 40.
        if (m->layout_row == m->layout_first_row + 1 && lv->field_count > 0)
            col -= m->layout_step;
        // OVERVIEW moves up one row instead of going to the top of the column.
        m->layout_row = static_cast<int16_t>(opt_given(KW_OVERVIEW) ? m->layout_row - 1 : m->layout_first_row + 1);
        col += m->layout_step;
        // A column past the screen wraps round: 81 on a screen of 80 becomes 1.
        if (col > screen)
            col -= screen;
        if (col < 0) {
            msgcode_set("UIDROW");
            return;
        }
        m->layout_col = static_cast<int16_t>(col);
        // The separator stands two columns left of the new fields, so the column must be at least
        // 3 for it to be on the screen.
        if (opt_given(KW_VERTICAL) && col >= 3)
            for (int r = m->layout_first_row + 1; r <= lv->height - 2; r++)
                screen_put(col - 2, r, ATTR_NORMAL, ':');
    }
}

// Puts a text into the input of the prompt under the cursor, as if it had been typed. It does
// nothing unless a form is running and its cursor is on a prompt.
void form_data_cmd()
{
    zmenustate* m = M();
    char text[4097];
    int len = 0;
    // The text is stored from index 1 because the squeeze routine is given 1 as its first position
    // and the length as its last.
    positional_text(text + 1, &len);
    int last = len;
    text_squeeze_blanks(text, 1, &last);
    int n = std::clamp(last, 0, FORM_TEXT_LEN);
    char padded[FORM_TEXT_LEN];
    field_set_span(padded, FORM_TEXT_LEN, text + 1, static_cast<size_t>(n));
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr || lv->run == 0)
        return;
    zmenuentry* e = lv->cursor >= 1 && lv->cursor <= lv->field_count ? lv->fields[static_cast<size_t>(lv->cursor)]
                                                                      : nullptr;
    if (e == nullptr || e->kind != FIELD_PROMPT)
        return;
    std::memcpy(m->input.data(), padded, FORM_TEXT_LEN);
    if (n == 0)
        m->input[0] = '\0';  // marked empty
    if (lv->drawn) {
        int row = 0;
        int col = 0;
        // The padded copy is written, not the bare text, so blanks cover what stood in the input
        // area before.
        screen_write(e->input_col, e->row, ATTR_INPUT, padded, std::min<int>(e->width, FORM_TEXT_LEN), &row, &col);
    }
}

// Saves the values of the listed variables with the form. seeds_saved lets this happen once per
// definition; menuform_begin clears it and drops the old seeds.
void form_vars_cmd()
{
    zstate_rec* z = zstate;
    zmenulevel* lv = form_needed();
    if (lv == nullptr || lv->seeds_saved)
        return;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr)
        return;
    for (int i = 1; i <= z->stmt_name_count && i <= STMT_NAMES_MAX; i++) {
        zvarlookup place{};
        var_lookup_place(doc, &z->stmt_names[static_cast<size_t>(i)], false, &place);
        if (!msgcode_ok())
            return;
        zmenuseed* s = nullptr;
        menuseed_new(&s);
        s->slot = place.slot;
        s->type = z->stmt_names[static_cast<size_t>(i)].kind == VARKIND_STRING ? 1 : 0;
        if (s->type == 1) {
            zvarcell c = var_slot_get(doc, place.slot);
            // The seed gets a copy of the text, so its value does not depend on later changes to
            // the variable.
            s->text = textblk_copy(c.text);
        } else {
            s->number = var_slot_get(doc, place.slot).real;
        }
        // Each seed goes in front, so the list runs in the reverse order of the statement.
        s->link = lv->seeds;
        lv->seeds = s;
    }
    lv->seeds_saved = 1;
}

// Clears the shown flag for ranges of fields given as pairs. Values 2, 4, 7 clear fields 2 to 4,
// and the unpaired 7 is ignored.
void form_setinit_cmd()
{
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    int count = opt_value_count(POS);
    int first = opt_first_value(POS);
    for (int i = 0; i + 1 < count; i += 2) {
        int from = rounded(optval(first + i));
        int to = rounded(optval(first + i + 1));
        if (from == 0)
            from = 1;
        // Holding the end to the field count also keeps the index within the array.
        if (to > lv->field_count)
            to = lv->field_count;
        for (int f = from; f <= to; f++)
            if (f >= 1 && lv->fields[static_cast<size_t>(f)] != nullptr)
                lv->fields[static_cast<size_t>(f)]->shown = 0;
    }
}

// With CONTINUE this only asks for a redisplay and execution goes on. Otherwise it records where
// the block stands and unwinds the execution levels.
void form_update_cmd()
{
    zmenulevel* lv = menulevel_current();
    if (opt_given(KW_CONTINUE)) {
        if (lv != nullptr)
            lv->display = 1;
        return;
    }
    zstate_rec* z = zstate;
    M()->update_action = level_runs_code(z->depth) ? z->levels[static_cast<size_t>(z->depth)].position
                                                   : static_cast<int32_t>(z->line_number) * 256 +
                                                         std::clamp<int>(z->line_column, 0, 255);
    level_unwind_all(1, 0, 1);
}

// Sets a key in advance for the form run, with its terminate and redraw flags. With LAST it
// instead stores seed_last and cancels any preset key.
void form_seed_cmd()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (opt_given(KW_LAST)) {
        if (lv != nullptr && opt_value_count(KW_LAST) >= 1)
            lv->seed_last = static_cast<int16_t>(rounded(optval(opt_first_value(KW_LAST))));
        m->preset_key = 0;
        m->redraw = 0;
        return;
    }
    if (parent_overview(m->level))
        return;
    m->preset_key = static_cast<int16_t>(opt_value_count(POS) >= 1 ? rounded(optval(opt_first_value(POS))) : 0);
    m->terminate = opt_given(KW_TERMINATE) ? 1 : 0;
    // Only the cancel outcome is dropped; any other saved code stays to be reported.
    if (code_equal(m->saved_code, "ZZEXIT"))
        code_clear(m->saved_code);
    // ON wins over OFF, and without either the default of the menu state applies.
    m->redraw = opt_given(KW_ON) ? 1 : (opt_given(KW_OFF) ? 0 : m->redraw_default);
}

void form_preact_cmd()
{
    M()->mpreact = 1;
}

void form_exit_cmd()
{
    zmenustate* m = M();
    char text[4096];
    int len = 0;
    positional_text(text, &len);
    if (len == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    // The text is kept with the flag, padded or cut to FORM_TEXT_LEN. An empty text is refused
    // before the flag is set.
    m->mexit = 1;
    field_set_span(m->mexit_text.data(), FORM_TEXT_LEN, text, static_cast<size_t>(std::min(len, FORM_TEXT_LEN)));
}

void form_reprint_cmd()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    for (int r = 1; r <= SCREEN_ROWS_MAX; r++)
        if (m->rows[static_cast<size_t>(r)] != nullptr)
            screen_fill(1, r, ATTR_NORMAL, ' ', m->rows[static_cast<size_t>(r)]->length);
    // 2 is the same display value that menuform_begin gives a first form, fitting a screen that
    // has just been blanked.
    lv->display = 2;
    m->screen_flushed = 1;
    m->console_row = m->screen_height;
    console_write_cursor(m->screen_height, 1);
}

void form_setpreact_cmd()
{
    zmenulevel* lv = menulevel_current();
    if (lv != nullptr)
        lv->setpreact = opt_given(KW_OFF) ? 0 : 1;
}

void form_help_cmd()
{
    zmenulevel* lv = form_needed();
    if (lv == nullptr || !lv->drawn)
        return;
    zmenuentry* e = current_field(lv);
    if (e == nullptr) {
        msgcode_set("ASFORM");
        return;
    }
    char text[4096];
    int len = 0;
    positional_text(text, &len);
    // A help text of exactly the length of a message code, made up of capitals, digits and
    // hyphens, is stored as a code. One small letter or blank makes it plain text.
    bool code = len == MSGCODE_LEN;
    for (int i = 0; i < len && code; i++) {
        char c = text[i];
        code = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    }
    int n = std::min(len, FORM_TEXT_LEN);
    e->help.fill(' ');
    std::memcpy(e->help.data(), text, static_cast<size_t>(n));
    e->help_is_code = code ? 1 : 0;
    e->help_len = static_cast<int16_t>(n);
}

void form_dragprompt_cmd()
{
    zmenulevel* lv = form_needed();
    if (lv == nullptr)
        return;
    // Looks at the last field defined, which must be a prompt; a missing field gives the same
    // UIDMIS as a wrong kind.
    const zmenuentry* last = lv->field_count >= 1 ? lv->fields[static_cast<size_t>(lv->field_count)] : nullptr;
    if (last == nullptr || last->kind != FIELD_PROMPT) {
        msgcode_set("UIDMIS");
        return;
    }
    static const int kinds[][2] = {{84, 2}, {66, 3}, {78, 4}, {80, 5}, {81, 6}, {58, 7},
                                   {59, 8}, {88, 10}, {85, 11}, {60, 9}, {71, 1}};
    for (const auto& k : kinds)
        if (opt_given(k[0]))
            return;  // the drag kind goes to the user interface, which the library has not
    msgcode_set("UIDMIS");
}
