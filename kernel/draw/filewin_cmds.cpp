// File-window command and its option reader.

#include "kernel/draw/filewin_cmds.h"

#include <cmath>

#include "kernel/draw/new_items.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_CALCEXPR = 27;
constexpr int KW_FILENUM = 108;
constexpr int KW_FILETYPE = 109;
constexpr int KW_LAYERS = 146;
constexpr int KW_ORIENT = 186;
constexpr int KW_SCALE = 223;
constexpr int KW_TYPES = 274;
constexpr int KW_WINDOW = 286;
constexpr int KW_WSIDE = 289;

constexpr int FILEWIN_TYPE = 20;
constexpr int FILEWIN_FILE_TYPE = 2;   // a design
constexpr int FILEWIN_JUST = 4;        // middle centre

// Whole value n within lo..hi; "UIDVAL" otherwise. The window's file record
// keeps these fields in one byte (the layer word in 32 bits).
bool whole_value(int n, double lo, double hi, double* out)
{
    const double v = optval(n);
    // The range test is negated so that a NaN, which fails both comparisons, is refused as well. A
    // fraction fails the floor test: 2.5 within 0..255 is refused, 2.0 passes.
    if (!(v >= lo && v <= hi) || v != std::floor(v)) {
        msgcode_set("UIDVAL");
        return false;
    }
    *out = v;
    return true;
}

// False means either that the option was not given or that its value was refused. Only the message
// code tells the two apart, so callers test it before reading the next option.
bool int_option(int k, int lo, int hi, int32_t* out)
{
    double v = 0.0;
    if (!opt_given(k) || !whole_value(opt_first_value(k), lo, hi, &v))
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

// Each group after the type runs only while the message code is clear, so the first refusal ends
// the reading. Options not given leave their fields alone, but fields stored before a refusal keep
// their new values.
void filewin_read_options(zfilewinitem* w)
{
    const float f = doc_unit_factor();
    // FILEWIN's option groups take the typed word TYPe as TYPes: its first value.
    if (opt_given(KW_TYPE))
        w->type = opt_get_signed_int(KW_TYPE, f);
    else if (opt_given(KW_TYPES))
        w->type = opt_get_signed_int(KW_TYPES, f);
    int32_t v = 0;
    if (msgcode_ok() && int_option(KW_FILETYPE, 0, 255, &v))
        w->pointage = static_cast<int16_t>(v);
    if (msgcode_ok() && int_option(KW_FILENUM, 0, 255, &v))
        w->file_number = v;
    if (msgcode_ok() && int_option(KW_WSIDE, -128, 127, &v))
        w->side = v;
    if (msgcode_ok() && int_option(KW_ORIENT, 0, 255, &v))
        w->orientation = v;
    if (msgcode_ok() && opt_given(KW_SCALE))
        w->scale = optval(opt_first_value(KW_SCALE));
    if (msgcode_ok() && opt_given(KW_OFFSET))
        w->value1 = opt_get_length(KW_OFFSET, f);
    if (msgcode_ok() && opt_given(KW_LAYERS)) {
        const int first = opt_first_value(KW_LAYERS);
        double word = 0.0, second = 0.0;
        // Both values are checked before either is stored, so a bad second value leaves the layer
        // word unchanged too. With a single value, second stays 0 and value2 is overwritten with
        // 0. The limit of 16777216 is 2 to the 24th, up to which a float holds every whole number
        // exactly.
        if (whole_value(first, 0.0, 4294967295.0, &word) &&
            (opt_value_count(KW_LAYERS) < 2 || whole_value(first + 1, -16777216.0, 16777216.0, &second))) {
            w->layers = static_cast<uint32_t>(word);
            w->value2 = static_cast<float>(second);
        }
    }
    if (msgcode_ok() && opt_given(KW_CALCEXPR))
        opt_get_string_obj(KW_CALCEXPR, &w->name);
    if (msgcode_ok() && opt_given(KW_WINDOW)) {
        zcoord_tag p1{}, p2{};
        opt_get_box(KW_WINDOW, f, true, &p1, &p2);
        if (msgcode_ok())
            w->window = {p1.x, p1.y, p2.x, p2.y};
    }
    if (msgcode_ok()) {
        // Works on a copy that starts from the present position, so a failing anchor option leaves
        // the record's own value as it was.
        int16_t just = static_cast<int16_t>(w->position);
        opt_get_anchor(&just);
        if (msgcode_ok())
            w->position = just;
    }
}

void filewin_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    // Tested before the line state is touched, so this return has nothing to put back.
    if (!opt_given(KW_WINDOW)) {
        msgcode_set("UIDMIS");
        return;
    }
    const bool with_item = opt_given(KW_ITEM);
    int16_t line = 0, step = 0;
    zcoord_tag point{};
    float dir = 0.0f;
    if (with_item)
        view_line_item_begin(&line, &step, &point, &dir);
    else
        current_line_check();
    zitem* it = nullptr;
    if (msgcode_ok()) {
        item_new(&it, TFILEWIN);
        zfilewinitem* w = item_as_filewin(it);
        // The defaults go in before the options are read, so that given options override them.
        w->type = FILEWIN_TYPE;
        w->pointage = FILEWIN_FILE_TYPE;
        w->file_number = 1;
        w->position = FILEWIN_JUST;
        filewin_read_options(w);
    }
    if (msgcode_ok()) {
        zitem* keep = it;
        // Cleared before the insertion so that item_free below gets null and does not free the
        // item handed over here. When options were refused, it still holds the item and is freed
        // there.
        it = nullptr;
        if (line_insert_item_copy(nullptr, false, keep) != nullptr && msgcode_ok_or_warning())
            change_note_new_view_line(doc, keep->line);
    }
    item_free(&it);
    if (!msgcode_ok() && with_item)
        view_line_state_set(line, step, point.x, point.y, dir);
}
