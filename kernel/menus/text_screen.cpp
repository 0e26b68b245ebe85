// Text screen: rows of the menu state hold the image shown now and the image
// to show; `screen_send` writes only the rows that differ, and along a row
// only the attribute bytes that change. The shown image is the cache that
// makes this possible. Also the field display of forms, the frame and soft-key
// row of a form, the traceback and the caret for the message report.

#include "kernel/menus/text_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/menus/block_commands.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/messages.h"
#include "kernel/core/numfmt.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_store.h"

namespace {

zmenustate* M() { return menustate; }

// floor(v + 0.5) held to the range of int (NaN gives 0), so a value far out
// of range stays out of every range it is tested against.
int rounded_held(float v)
{
    const double y = std::floor(static_cast<double>(v) + 0.5);
    // The test is negated so that NaN, which fails each comparison, enters this branch too and
    // ends as 0.
    if (!(std::fabs(y) < 2e9))
        return y > 0 ? 2000000000 : (y < 0 ? -2000000000 : 0);
    return static_cast<int>(y);
}

int screen_cols()
{
    // Holding the width to at least 1 and at most SCREEN_COLS_MAX keeps a column tested against it
    // inside the row arrays. The menu state must exist.
    return std::clamp<int>(M()->screen_width, 1, SCREEN_COLS_MAX);
}

int screen_rows()
{
    return std::clamp<int>(M()->screen_height, 1, SCREEN_ROWS_MAX);
}

// The row record, made on first use; null for a row outside 1..46.
zscreenrow* row_get(int row)
{
    if (row < 1 || row > SCREEN_ROWS_MAX)
        return nullptr;
    // The reference reaches into the menu state, so the record made below is stored there and is
    // found again on the next call.
    zscreenrow*& r = M()->rows[static_cast<size_t>(row)];
    if (r == nullptr) {
        r = new zscreenrow();
        r->length = 0;
        r->changed = 1;
    }
    return r;
}

// Grows the row to n positions: the shown image gets blanks with the normal
// attribute, the image to show all but the last new position.
void row_extend(zscreenrow* r, int n)
{
    n = std::min(n, SCREEN_COLS_MAX);
    for (int p = r->length + 1; p <= n; p++) {
        r->shown[static_cast<size_t>(p)] = ' ';
        r->shown_attr[static_cast<size_t>(p)] = ATTR_NORMAL;
        if (p < n) {
            r->image[static_cast<size_t>(p)] = ' ';
            r->image_attr[static_cast<size_t>(p)] = ATTR_NORMAL;
        }
    }
    if (n > r->length) {
        r->length = static_cast<int16_t>(n);
        r->changed = 1;
    }
}

// Sets one cell of the image to show and flags the row if it now differs from the console. The
// shown image is not touched here; screen_send brings it up to date.
void put_cell(zscreenrow* r, int column, uint8_t attr, char ch)
{
    if (column < 1 || column > SCREEN_COLS_MAX)
        return;
    if (column > r->length) {
        // A longer row counts as changed even if the new character is a blank, because the new
        // shown cells are blanks too and a comparison would find no difference.
        row_extend(r, column);
        r->changed = 1;
    } else if (r->shown[static_cast<size_t>(column)] != ch || r->shown_attr[static_cast<size_t>(column)] != attr) {
        r->changed = 1;
    }
    r->image[static_cast<size_t>(column)] = ch;
    r->image_attr[static_cast<size_t>(column)] = attr;
}

}  // namespace

int screen_row_count()
{
    return M() != nullptr ? screen_rows() : 0;
}

int screen_column_count()
{
    return M() != nullptr ? screen_cols() : 0;
}

bool screen_cell_get(int column, int row, char* ch, uint8_t* attr)
{
    *ch = ' ';
    *attr = ATTR_NORMAL;
    // Both outputs are set to a normal blank before this test, so a caller that ignores a false
    // result still has defined values.
    if (M() == nullptr || row < 1 || row > screen_rows() || column < 1 || column > screen_cols())
        return false;
    // The row is read directly and not through row_get, so that looking at a cell does not create
    // a row record.
    const zscreenrow* r = M()->rows[static_cast<size_t>(row)];
    if (r != nullptr && column <= r->length) {
        *ch = r->image[static_cast<size_t>(column)];
        *attr = r->image_attr[static_cast<size_t>(column)];
    }
    return true;
}

namespace {

// Fields are numbered from 1. The result is null without a current level or for a number past the
// field count; the test against FORM_FIELDS_MAX also keeps the index inside the array.
zmenuentry* field_get(int field)
{
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr || field < 1 || field > lv->field_count || field > FORM_FIELDS_MAX)
        return nullptr;
    return lv->fields[static_cast<size_t>(field)];
}

int choice_count(const zmenuentry* e)
{
    int n = 0;
    for (const zmenuchoice* c = e->choices; c != nullptr; c = c->link)
        n++;
    return n;
}

bool is_radio(const zmenuentry* e)
{
    return e->kind == FIELD_RADIO || e->kind == FIELD_RADIO_CLOSED;
}

}  // namespace

// ---- Row image

void screen_put(int column, int row, uint8_t attr, char ch)
{
    // The column is tested before row_get, so a position off the row creates no record: a put at
    // column 91 of an unused row leaves that row null.
    if (column < 1 || column > SCREEN_COLS_MAX)
        return;
    zscreenrow* r = row_get(row);
    if (r != nullptr)
        put_cell(r, column, attr, ch);
}

void screen_fill(int column, int row, uint8_t attr, char ch, int count)
{
    zscreenrow* r = row_get(row);
    if (r == nullptr)
        return;
    // The fill is cut at the last column: from column 89 with count 5 it writes 89 and 90. Columns
    // below 1 are skipped by put_cell but still use up count.
    for (int i = 0; i < count && column + i <= SCREEN_COLS_MAX; i++)
        put_cell(r, column + i, attr, ch);
}

void screen_set_attr(int column, int row, uint8_t attr, int count)
{
    zscreenrow* r = row_get(row);
    if (r == nullptr)
        return;
    // The end is computed from the column as given, before the start is raised to 1. With column
    // -1 and count 4 it is 2, so only columns 1 and 2 are touched.
    int last = std::min(column + count - 1, screen_cols());
    for (int p = std::max(column, 1); p <= last; p++) {
        if (p > r->length)
            row_extend(r, p);
        // Cells stored by screen_write from a SCREEN_KEEP3 sequence hold that byte as their
        // attribute and must not lose it when the text around them is recoloured.
        if (r->image_attr[static_cast<size_t>(p)] == SCREEN_KEEP3)
            continue;
        r->image_attr[static_cast<size_t>(p)] = attr;
        if (r->shown_attr[static_cast<size_t>(p)] != attr)
            r->changed = 1;
    }
}

void screen_extend(int row, int n)
{
    zscreenrow* r = row_get(row);
    if (r == nullptr)
        return;
    row_extend(r, n);
    // The row is flagged even when it already had n positions, so a call also forces the row to be
    // sent.
    r->changed = 1;
}

// Handles an optional cursor sequence, then an optional SCREEN_KEEP3 sequence, then plain text.
// For a row outside the image nothing is written, but the outputs are still set.
void screen_write(int column, int row, uint8_t attr, const char* text, int length, int* out_row, int* out_column)
{
    zmenustate* m = M();
    const zmenulevel* lv = menulevel_current();
    int left = lv != nullptr ? lv->left : 0;
    int right = lv != nullptr && lv->right > 0 ? lv->right : screen_cols();
    int p = 0;
    // Column and row are each stored with 8 added, and the column counts from the form's left
    // edge. With left 0, the bytes 0x94 0x0D 0x0A give column 5 and row 2. The place is also kept
    // in the menu state as the layout position.
    if (length >= 3 && static_cast<uint8_t>(text[0]) == SCREEN_CURSOR) {
        column = static_cast<uint8_t>(text[1]) - 8 + left;
        row = static_cast<uint8_t>(text[2]) - 8;
        m->layout_col = static_cast<int16_t>(column);
        m->layout_row = static_cast<int16_t>(row);
        p = 3;
    }
    zscreenrow* r = row_get(row);
    // The three characters after the byte take it as their attribute and are not held to the right
    // limit tested below. At least four bytes must remain, or the byte is written as ordinary
    // text.
    if (r != nullptr && length - p >= 4 && static_cast<uint8_t>(text[p]) == SCREEN_KEEP3) {
        for (int i = 1; i <= 3; i++)
            put_cell(r, column++, SCREEN_KEEP3, text[p + i]);
        p += 4;
    }
    // Text stops at the form's right edge. For a form whose right edge is below 80, rows from its
    // height downwards may run on to column 80.
    int limit = right;
    if (lv != nullptr && right < 80 && row >= lv->height)
        limit = 80;
    limit = std::min(limit, SCREEN_COLS_MAX);
    for (; p < length && r != nullptr; p++) {
        // Text past the limit is dropped, so the column handed back is then one past the limit and
        // not the place where the whole text would have ended.
        if (column > limit)
            break;
        put_cell(r, column++, attr, text[p]);
    }
    *out_row = row;
    *out_column = column;
}

// Treats the console as blank: the shown image becomes normal blanks while the image to show
// stays, and each existing row is flagged so that the next screen_send writes it again.
void screen_forget()
{
    zmenustate* m = M();
    for (int row = 1; row <= SCREEN_ROWS_MAX; row++) {
        zscreenrow* r = m->rows[static_cast<size_t>(row)];
        if (r == nullptr)
            continue;
        for (int p = 1; p <= r->length; p++) {
            r->shown[static_cast<size_t>(p)] = ' ';
            r->shown_attr[static_cast<size_t>(p)] = ATTR_NORMAL;
        }
        r->changed = 1;
    }
}

// Flags the existing rows without altering either image, so they are sent again even if nothing in
// them differs.
void screen_touch_all()
{
    zmenustate* m = M();
    for (int row = 1; row <= screen_rows(); row++)
        if (m->rows[static_cast<size_t>(row)] != nullptr)
            m->rows[static_cast<size_t>(row)]->changed = 1;
}

void screen_send()
{
    zmenustate* m = M();
    for (int row = 1; row <= screen_rows(); row++) {
        zscreenrow* r = m->rows[static_cast<size_t>(row)];
        // A row of length 0 passes this test even when its flag is clear; for it just the cursor
        // position and the end-of-row byte go out.
        if (r == nullptr || (!r->changed && r->length > 0))
            continue;
        if (row == 1 && r->length == 0)
            console_write_char(SCREEN_ROW1_EMPTY);
        console_write_cursor(row, 1);
        // No attribute byte equals -1, so the first cell sends its attribute in any case. The row
        // is written whole from column 1: "AB" normal and "CD" selected give 0x80, A, B, 0x9E, C,
        // D.
        int previous = -1;
        for (int p = 1; p <= r->length; p++) {
            uint8_t a = r->image_attr[static_cast<size_t>(p)];
            if (a != previous)
                console_write_char(a);
            previous = a;
            console_write_char(static_cast<uint8_t>(r->image[static_cast<size_t>(p)]));
            // Copying each cell as it is sent keeps the shown image true to the console; put_cell
            // relies on this when it decides whether a row has changed.
            r->shown[static_cast<size_t>(p)] = r->image[static_cast<size_t>(p)];
            r->shown_attr[static_cast<size_t>(p)] = a;
        }
        console_write_char(SCREEN_ROW_END);
        r->changed = 0;
    }
}

void screen_flush()
{
    zmenustate* m = M();
    // The flag makes the flush happen once: further calls do nothing until form_frame_draw clears
    // it.
    if (m->screen_flushed)
        return;
    m->screen_flushed = 1;
    screen_send();
    // The cursor is left on the lowest row reached by an open form, found as the greatest height
    // of the levels, so that output after it does not start inside a form.
    int last = 0;
    for (int l = 1; l <= m->level && l <= FORM_LEVELS_MAX; l++)
        if (m->levels[static_cast<size_t>(l)] != nullptr)
            last = std::max<int>(last, m->levels[static_cast<size_t>(l)]->height);
    console_write_cursor(std::max(last, 1), 1);
    console_write_char(ATTR_NORMAL);
}

void screen_flush_from(uint8_t byte)
{
    zmenustate* m = M();
    if (m->screen_flushed)
        return;
    m->screen_flushed = 1;
    screen_send();
    // The shown image is dropped after the send, not before it, because the send would fill it
    // again. The next send then rewrites the rows.
    if (byte < 127)
        screen_forget();
    // SCREEN_CURSOR begins a positioning sequence of its own, so no cursor position is written
    // ahead of it.
    if (byte != SCREEN_CURSOR)
        console_write_cursor(std::max<int>(m->console_row, 1), 1);
    console_write_char(ATTR_NORMAL);
}

// Gives up the screen without sending anything. Since the flag is set, a later screen_flush also
// sends nothing until a form frame is drawn again.
void screen_release()
{
    zmenustate* m = M();
    if (m == nullptr || m->screen_flushed)
        return;
    screen_forget();
    // The user-interface hook does nothing in the library.
    m->screen_flushed = 1;
}

void console_row_set(int row)
{
    if (M() != nullptr)
        M()->console_row = static_cast<int16_t>(row);
}

int console_row_get()
{
    return M() != nullptr ? M()->console_row : 0;
}

int screen_height_get()
{
    return M() != nullptr ? M()->screen_height : 0;
}

// ---- Fields

int field_key(int field)
{
    const zmenuentry* e = field_get(field);
    if (e != nullptr && e->kind == FIELD_BUTTON && e->kind_word >= SOFTKEY_FIRST && e->kind_word <= SOFTKEY_LAST)
        return e->kind_word;
    return field;
}

int key_field(int key)
{
    const zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return 0;
    if (key > 200) {
        // The same key may stand on several buttons, and the first one wins: with keys 201, 202,
        // 201, 202 in fields 1 to 4, key 202 gives field 2.
        for (int f = 1; f <= lv->field_count; f++) {
            const zmenuentry* e = lv->fields[static_cast<size_t>(f)];
            if (e != nullptr && e->kind == FIELD_BUTTON && e->kind_word == key)
                return f;
        }
        return 0;
    }
    return key >= 1 && key <= lv->field_count ? key : 0;
}

bool key_can_focus(int key)
{
    // Numbers above 200 are soft keys and are accepted without checking that the form has such a
    // button.
    if (key > 200)
        return true;
    const zmenuentry* e = field_get(key);
    if (e == nullptr)
        return false;
    return e->selectable && (e->kind == FIELD_BUTTON || e->kind == FIELD_PROMPT || e->kind == FIELD_SUBMENU);
}

// Returns the first field after the given one that is a soft key, a selectable mandatory button or
// submenu, or a selectable prompt. The search does not wrap round to the start.
int next_focus(int after)
{
    const zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return 0;
    int fallback = 0;
    for (int f = after + 1; f <= lv->field_count; f++) {
        const zmenuentry* e = lv->fields[static_cast<size_t>(f)];
        if (e == nullptr)
            continue;
        bool softkey = e->kind == FIELD_BUTTON && e->kind_word >= SOFTKEY_FIRST;
        if (softkey)
            return f;
        if (e->selectable && e->mandatory && (e->kind == FIELD_BUTTON || e->kind == FIELD_SUBMENU))
            return f;
        if (e->selectable && e->kind == FIELD_PROMPT)
            return f;
        // The fallback is overwritten on each pass, so it ends as the last such field, selectable
        // or not. If fields 1 to 3 are plain optional buttons, next_focus(0) gives 3; with no
        // candidate the result is 0.
        if (e->kind == FIELD_BUTTON || e->kind == FIELD_SUBMENU || e->kind == FIELD_PROMPT)
            fallback = f;
    }
    return fallback;
}

// Finds where the mark of a field stands for a given value. Row 0 means there is no place, and
// field_set_value then draws nothing.
void field_mark_place(int field, int value, int* position_row, int* position_col, int* length, bool* marked)
{
    *position_row = 0;
    *position_col = 0;
    *length = 0;
    *marked = false;
    const zmenuentry* e = field_get(field);
    if (e == nullptr)
        return;
    if (is_radio(e)) {
        const zmenuchoice* chosen = nullptr;
        int i = 1;
        // The value counts choices from 1. The last choice visited is kept, so a value past the
        // end gives the last choice and a value below 1 the first: of three choices, 9 gives the
        // third.
        for (const zmenuchoice* c = e->choices; c != nullptr; c = c->link, i++) {
            chosen = c;
            if (i >= value)
                break;
        }
        if (chosen == nullptr)
            return;
        *position_row = chosen->row;
        *position_col = chosen->col;
        *length = chosen->text_len;
        *marked = chosen->selectable && e->selectable;
        return;
    }
    *position_row = e->row;
    *position_col = e->col;
    *length = e->kind == FIELD_PROMPT ? e->last_nonblank : e->text_len;
    *marked = e->selectable != 0;
}

void field_set_value(int field, int value)
{
    const zmenulevel* lv = menulevel_current();
    zmenuentry* e = field_get(field);
    // In a form that is not drawn, neither the mark nor the variable is changed.
    if (lv == nullptr || e == nullptr || !lv->drawn)
        return;
    zdoc_tag* doc = current_doc_get();
    int row = 0;
    int col = 0;
    int len = 0;
    bool marked = false;
    // The old mark must be wiped before the variable is overwritten below, since the variable is
    // the only record of which choice carries it.
    if (is_radio(e) && doc != nullptr && e->var_slot != 0) {
        int old = rounded_held(var_slot_get(doc, e->var_slot).real);
        field_mark_place(field, old, &row, &col, &len, &marked);
        if (row > 0)
            screen_put(col, row, ATTR_RADIO_MARK, ' ');
    }
    if (doc != nullptr && e->var_slot != 0) {
        zvarcell c{};
        c.real = static_cast<float>(value);
        var_slot_set(doc, e->var_slot, c);
    }
    field_mark_place(field, value, &row, &col, &len, &marked);
    if (row <= 0)
        return;
    // For radio fields the place found is already that of the chosen choice, so its mark is always
    // on; a checkbox depends on its value.
    bool on = is_radio(e) || (e->kind == FIELD_CHECKBOX && value >= 1);
    screen_put(col, row, e->kind == FIELD_CHECKBOX ? ATTR_CHECK_MARK : ATTR_RADIO_MARK, on ? '*' : ' ');
    // The mark takes the first position of the text, so the attribute covers the remaining len -
    // 1. With col 5 and len 8 the mark is at 5 and the attribute runs from 6 to 12.
    screen_set_attr(col + 1, row, marked ? ATTR_SELECT : ATTR_NORMAL, len - 1);
}

// Checkbox values become 0 or 1, and radio values a whole number held to the choice count: with
// three choices 2.6 gives 3 and 7 gives 3. Prompts pass unchanged.
void field_clamp(int field, float* value)
{
    zmenuentry* e = field_get(field);
    if (e == nullptr)
        return;
    float v = *value;
    float out = v;
    if (e->kind == FIELD_CHECKBOX) {
        out = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : std::floor(v + 0.5f));
    } else if (is_radio(e)) {
        float n = static_cast<float>(choice_count(e));
        out = v < 1.0f ? 1.0f : (v > n ? n : std::floor(v + 0.5f));
    }
    // The variable is written back only when the value was corrected, so that it agrees with what
    // the caller receives.
    if (out != v) {
        zdoc_tag* doc = current_doc_get();
        if (doc != nullptr && e->var_slot != 0) {
            zvarcell c{};
            c.real = out;
            var_slot_set(doc, e->var_slot, c);
        }
    }
    *value = out;
}

void field_show(int field, bool save, bool draw, char* buffer)
{
    zmenulevel* lv = menulevel_current();
    zmenuentry* e = field_get(field);
    zdoc_tag* doc = current_doc_get();
    buffer[0] = '\0';
    if (lv == nullptr || e == nullptr || doc == nullptr || e->var_slot == 0)
        return;
    if (!(e->kind == FIELD_CHECKBOX || is_radio(e) || e->kind == FIELD_PROMPT))
        return;
    bool text_var = e->var_type == 1;
    // The seed must be taken before field_clamp runs below, because the clamp may overwrite the
    // variable and the seed has to hold the value from before the form. New seeds go to the head
    // of the list.
    if (save && !lv->seeds_saved) {
        zmenuseed* s = nullptr;
        menuseed_new(&s);
        s->slot = e->var_slot;
        s->type = e->var_type;
        if (text_var)
            s->text = textblk_copy(var_slot_get(doc, e->var_slot).text);
        else
            s->number = var_slot_get(doc, e->var_slot).real;
        s->link = lv->seeds;
        lv->seeds = s;
    }
    char text[TEXT_AREA_LEN + 1];
    int len = 0;
    float number = 0.0f;
    if (text_var) {
        var_slot_get_string(doc, e->var_slot, text, &len);
        len = std::clamp(len, 0, TEXT_AREA_LEN);
        std::memcpy(buffer, text, static_cast<size_t>(len));
        buffer[len] = '\0';
    } else {
        number = var_slot_get(doc, e->var_slot).real;
        // Checkbox and radio fields are finished here by clamping and marking; the draw argument
        // is not consulted for them.
        if (e->kind == FIELD_CHECKBOX || is_radio(e)) {
            field_clamp(field, &number);
            field_set_value(field, static_cast<int>(number));
            return;
        }
    }
    if (e->kind != FIELD_PROMPT || !lv->drawn)
        return;
    if (!text_var) {
        len = 0;
        // A zero with bwz set leaves the length at 0, which for an optional prompt leads to the
        // dotted area below.
        if (!(number == 0.0f && e->bwz)) {
            int16_t end = 0;
            real_format(number, e->format, e->width, e->decimals, text, 0, &end);
            len = end;
            int lead = 0;
            // Leading blanks from the formatting are removed so that the number starts at the left
            // of its input area.
            while (lead < len && text[lead] == ' ')
                lead++;
            std::memmove(text, text + lead, static_cast<size_t>(len - lead));
            len -= lead;
        }
    }
    int width = e->width;
    // An area at column 70 with width 20 would end at 89, past an 80-column screen. Passing this
    // test also bounds the width by the column limit, so the area buffer below cannot overflow.
    if (width < 0 || e->input_col < 1 || e->input_col + width - 1 > screen_cols()) {
        msgcode_set("UIDROW");
        return;
    }
    char area[SCREEN_COLS_MAX + 1];
    uint8_t attr = e->selectable ? ATTR_INPUT : ATTR_NORMAL;
    // A value that does not fit is never cut, as a shortened number would read as a different one:
    // 123456 in width 5 shows five asterisks.
    if (len > width) {
        std::memset(area, '*', static_cast<size_t>(width));
    } else if (len == 0 && e->optional) {
        std::memset(area, '.', static_cast<size_t>(width));
        attr = e->selectable ? ATTR_SELECT : ATTR_NORMAL;
    } else {
        std::memset(area, ' ', static_cast<size_t>(width));
        std::memcpy(area, text, static_cast<size_t>(len));
    }
    // Without draw, the caller still gets the buffer and the range check above, but the image
    // stays as it is.
    if (!draw)
        return;
    zscreenrow* r = row_get(e->row);
    if (r == nullptr)
        return;
    // The shown image is spoiled so that the area is sent again.
    for (int i = 0; i < width; i++) {
        int p = e->input_col + i;
        // Cells past the row's length need no spoiling, since put_cell flags the row when it
        // grows.
        if (p >= 1 && p <= r->length && p <= SCREEN_COLS_MAX)
            r->shown[static_cast<size_t>(p)] = '~';
    }
    for (int i = 0; i < width; i++)
        screen_put(e->input_col + i, e->row, attr, area[i]);
}

void fields_show_all()
{
    const zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    char buffer[TEXT_AREA_LEN + 1];
    // The loop ends as soon as a message code is set, so the code of the first failing field is
    // not overwritten by later ones.
    for (int f = 1; f <= lv->field_count && msgcode_ok(); f++) {
        const zmenuentry* e = lv->fields[static_cast<size_t>(f)];
        if (e != nullptr && (is_radio(e) || e->kind == FIELD_CHECKBOX || e->kind == FIELD_PROMPT))
            field_show(f, true, true, buffer);
    }
}

// ---- Frame and soft keys

void form_frame_draw()
{
    zmenustate* m = M();
    const zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    // This must come before the flag is cleared below, because screen_release sets it and returns
    // early when it is already set.
    if (lv->display == 2 && lv->drawn)
        screen_release();
    if (lv->left < 3)
        screen_put(1, 1, 0x01, '{');
    screen_touch_all();
    if (!lv->drawn)
        return;
    m->screen_flushed = 0;
    for (int i = 1; i <= SCREEN_ROWS_MAX; i++) {
        uint8_t attr = i == 1 ? 0x01 : ATTR_NORMAL;
        // A form with a left edge above 2 gets a margin of three columns, ending at its left
        // column, on the rows above its height.
        if (lv->left > 2 && i < lv->height) {
            screen_put(lv->left - 2, i, attr, ' ');
            screen_put(lv->left - 1, i, attr, i == 1 ? '^' : ' ');
            screen_put(lv->left, i, attr, ' ');
        }
        // Rows are blanked only as far as they already reach, so they do not grow. With left 10
        // and length 30, columns 11 to 30 are filled; with left 0 this covers rows below the form
        // too.
        if (lv->left == 0 || i <= lv->height) {
            zscreenrow* r = m->rows[static_cast<size_t>(i)];
            int end = r != nullptr ? r->length : 0;
            if (end > lv->left)
                screen_fill(lv->left + 1, i, attr, ' ', end - lv->left);
        }
    }
}

void softkey_row_build()
{
    zmenustate* m = M();
    zmenulevel* lv = menulevel_current();
    if (lv == nullptr)
        return;
    int count = opt_value_count(OPTARG_POSITIONAL);
    int first = opt_first_value(OPTARG_POSITIONAL);
    if (count > 6)
        count = 6;  // the row holds six soft keys
    int keys[6];
    int n = 0;
    // The limit of six applies to the values given, before this filter, so a number outside the
    // key range uses up a place and adds no button.
    for (int i = 0; i < count; i++) {
        int key = rounded_held(optval(first + i));
        if (key >= SOFTKEY_FIRST && key <= SOFTKEY_LAST)
            keys[n++] = key;
    }
    // The room is checked for all keys together before a field is made, so a refused call leaves
    // the form as it was.
    if (lv->field_count + n > FORM_FIELDS_MAX) {
        msgcode_set("VFMNUM");
        return;
    }
    // The row: label texts without blanks, separated by two blanks.
    char row_text[6 * (SOFTKEY_LABEL_LEN + 2)];
    int starts[6];
    int lens[6];
    int len = 0;
    for (int i = 0; i < n; i++) {
        if (i > 0) {
            row_text[len++] = ' ';
            row_text[len++] = ' ';
        }
        starts[i] = len;
        const auto& label = lv->softkeys[static_cast<size_t>(keys[i] - SOFTKEY_FIRST)];
        int l = 0;
        // Blanks inside a label are dropped as well, so the length counts only the characters
        // kept.
        for (char c : label)
            if (c != ' ' && c != '\0')
                row_text[len + l++] = c;
        lens[i] = l;
        len += l;
    }
    int column = 0;
    int row = lv->height - 1;
    if (lv->drawn) {
        // The row starts at column 41 unless it is too long, and is then moved left to end at the
        // form's width. With width 80 and left 0, length 30 starts at 41, and length 50 starts at
        // 31 and ends at 80.
        column = std::min(lv->width - len + 1, 41) + lv->left;
        if (column <= 0) {
            msgcode_set("UIDROW");
            return;
        }
    }
    for (int i = 0; i < n; i++) {
        zmenuentry* e = nullptr;
        menuentry_new(&e);
        // The count is raised first because fields are numbered from 1, which makes it the index
        // of the new button.
        lv->field_count++;
        lv->fields[static_cast<size_t>(lv->field_count)] = e;
        e->kind = FIELD_BUTTON;
        e->kind_word = keys[i];
        e->selectable = 1;
        e->var_type = 2;
        e->row = static_cast<int16_t>(row);
        e->col = static_cast<int16_t>(column + starts[i]);
        e->text_len = static_cast<int16_t>(lens[i]);
        e->last_nonblank = static_cast<int16_t>(lens[i]);
        textblk_set(&e->text, row_text + starts[i], lens[i]);
    }
    if (lv->drawn) {
        for (int p = 0; p < len; p++) {
            bool label = false;
            // Only the label positions are highlighted; the two blanks between labels keep the
            // normal attribute.
            for (int i = 0; i < n; i++)
                label = label || (p >= starts[i] && p < starts[i] + lens[i]);
            screen_put(column + p, row, label ? ATTR_SELECT : ATTR_NORMAL, row_text[p]);
        }
    }
    (void)m;
}

// ---- Traceback, caret and bell

void traceback_show(const char* code6)
{
    zstate_rec* z = zstate;
    int depth = z->depth;
    if (depth < 1)
        return;
    int rows = menustate != nullptr ? menustate->screen_height : 24;
    int lowest = 1;
    // A deep stack is cut so that it fits the screen, dropping the outermost levels: with 24 rows
    // and depth 30, levels 30 down to 10 are shown.
    if (depth >= rows - 1)
        lowest = depth - std::max(rows - 4, 2);
    if (lowest < 1)
        lowest = 1;
    for (int level = depth; level >= lowest; level--) {
        const zlevel& lv = z->levels[static_cast<size_t>(level)];
        const char* label = " Called from";
        if (level == depth) {
            if (code6[0] == ' ')
                label = "          In";
            else if (code6[0] == 'Z')
                label = "  Stopped in";
            else
                label = "    Error in";
        }
        console_write_text(label);
        console_write_text(" line ");
        // The running level's line is in the state record; the calling levels keep theirs in their
        // own level records.
        int line = level == depth ? z->line_number : level_line_get(&z->levels[static_cast<size_t>(level)]);
        console_write_number(static_cast<float>(line), 2, 0);
        if (level_runs_code(level)) {
            // The nearest enclosing routine level names the routine.
            int r = level;
            // Levels of kind LEVEL_RESUME or above are passed over towards the outer levels,
            // stopping at level 1 at the latest.
            while (r > 1 && z->levels[static_cast<size_t>(r)].kind >= LEVEL_RESUME)
                r--;
            console_write_char(' ');
            console_write_text260(z->levels[static_cast<size_t>(r)].source_name);
            console_write_text(" file ");
        } else {
            console_write_text(" in file ");
        }
        console_write_text260(lv.source_name);
        console_end_line();
    }
}

// The column counts from 1 and includes leading blanks of the command text: in "  LIS ALL  "
// column 5 is the S.
void error_caret_show(int column)
{
    command_display(static_cast<int16_t>(column));
}

void message_bell(const char* code6)
{
    message_display(code6);
}
