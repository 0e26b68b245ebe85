// INClude: reads the grid (TIMes, STEp), the placement and the name base,
// loads the design once, then adds one include section per grid cell, named
// base + column + row and made unique in the view's section, each at the
// view's next line.

#include "kernel/commands/include_cmd.h"

#include <cstring>

#include "kernel/draw/displist.h"
#include "kernel/files/load_refs.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// The helpers report failure through the shared message code, and their callers test it before
// going on, so the first error ends the command. Options are read in a dependent order: the grid
// counts give the digit widths, and those limit how long the name base may be. No section is made
// until the options are read and the design has loaded. The loop then works on the view's current
// section and line, which move on with each cell placed.
constexpr int KW_CLASS = 37;
constexpr int KW_SECTION = 224;
constexpr int KW_STEP = 240;
constexpr int KW_TIMES = 263;
constexpr int LEVEL_MAX = 49;
constexpr float GRID_SIZE_MAX = 1e6f;
constexpr int NAME_LEN = 10;

// Dots count as base characters so that the backward scan passes through an extension into the
// stem.
bool base_char(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.'; }

// More than one cell requires a step. One value serves both directions only for a single row or
// column; with several of both, two values are needed.
void include_step(zincludeopts* o, float unit)
{
    bool grid = o->nx > 1 && o->ny > 1;
    if (!opt_given(KW_STEP) || opt_value_count(KW_STEP) < 1) {
        if (o->nx * o->ny > 1)
            msgcode_set("UIISTP");
        return;
    }
    int first = opt_first_value(KW_STEP);
    o->xstep = optval_get_length(first, unit);
    if (!msgcode_ok())
        return;
    if (opt_value_count(KW_STEP) >= 2) {
        o->ystep = optval_get_length(first + 1, unit);
    } else if (grid) {
        msgcode_set("UIISTP");
        return;
    } else {
        o->ystep = o->xstep;
    }
    if (!msgcode_ok())
        return;
    // 500 columns at step 2000 reach exactly 1e6 and pass; 501 are refused.
    if (static_cast<float>(o->nx) * o->xstep > GRID_SIZE_MAX || static_cast<float>(o->ny) * o->ystep > GRID_SIZE_MAX)
        msgcode_set("UILSIZ");
}

void include_name(zincludeopts* o)
{
    opt_get_name(OPTARG_POSITIONAL, o->file);
    if (!msgcode_ok())
        return;
    if (opt_given(KW_SECTION)) {
        char name[NAME_LEN];
        int len = 0;
        opt_get_name10(KW_SECTION, name, &len);
        if (!msgcode_ok())
            return;
        // The digits share the ten characters: 12 columns by 3 rows take 2 + 1, leaving a typed
        // base at most 7.
        if (len + o->dc + o->dr > NAME_LEN) {
            msgcode_set("USNLNG");
            return;
        }
        std::memcpy(o->base, name, static_cast<size_t>(len));
        o->base[len] = '\0';
        return;
    }
    // A base taken from the file gets one character less than a typed one: 6 for 12 by 3.
    include_base_from_file(o->file, 9 - o->dc - o->dr, o->base);
    if (o->base[0] == '\0')
        msgcode_set("UFANAM");
}

void include_options(zincludeopts* o, float unit, ztransform_tag* xform)
{
    if (opt_given(KW_TIMES) && opt_value_count(KW_TIMES) >= 1) {
        int first = opt_first_value(KW_TIMES);
        o->nx = optval_get_int(first);
        if (msgcode_ok() && opt_value_count(KW_TIMES) >= 2)
            o->ny = optval_get_int(first + 1);
        if (!msgcode_ok())
            return;
    }
    // include_name reads both widths, so they must be set first.
    o->dc = include_digits(o->nx);
    o->dr = include_digits(o->ny);
    include_step(o, unit);
    if (msgcode_ok())
        opt_get_transform_pos(xform);
    if (msgcode_ok())
        include_name(o);
}

// Fills from the right with leading zeros: 7 in two digits gives "07". A width of 0 writes
// nothing.
void digits_put(char* at, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

// A count of 1 gives width 0, so a single column or row adds no digits to the name.
int include_digits(int n)
{
    return n <= 1 ? 0 : n <= 9 ? 1 : n <= 99 ? 2 : 3;
}

// Takes the trailing run of base characters, so "lib/PART.DWG" gives "PARTDWG", cut to "PART" with
// room 4. A name ending in a lowercase letter gives an empty base, which include_name reports. The
// buffer must hold room + 1 characters.
void include_base_from_file(const char* file, int room, char* base)
{
    int end = static_cast<int>(std::strlen(file));
    int start = end;
    while (start > 0 && base_char(file[start - 1]))
        --start;
    char tail[261];
    int n = 0;
    for (int i = start; i < end && n < 260; ++i)
        tail[n++] = file[i];
    // Only the last dot goes: "A.B.C" becomes "A.BC".
    for (int i = n - 1; i >= 0; --i) {
        if (tail[i] == '.') {
            std::memmove(tail + i, tail + i + 1, static_cast<size_t>(n - i - 1));
            --n;
            break;
        }
    }
    int k = 0;
    // The leading S uses one place of the room: "2A.B" becomes "S2AB".
    if (n > 0 && tail[0] >= '0' && tail[0] <= '9' && room > 0)
        base[k++] = 'S';
    for (int i = 0; i < n && k < room; ++i)
        base[k++] = tail[i];
    base[k] = '\0';
}

void include_cmd()
{
    zdoc_tag* doc = current_doc_get();
    int16_t cls = 0;
    if (opt_given(KW_CLASS))
        cls = opt_get_int(KW_CLASS);
    if (!msgcode_ok())
        return;
    current_line_check();
    if (!msgcode_ok())
        return;
    zview_tag* v = current_view_get();
    if (itemref_tree_depth(&v->cur) > LEVEL_MAX) {
        msgcode_set("UWSLEV");
        return;
    }
    zincludeopts o;
    ztransform_tag xform = xform_identity;
    include_options(&o, doc->unit, &xform);
    // A count of zero ends the command without a message.
    if (!msgcode_ok() || o.nx * o.ny <= 0)
        return;
    if (workspace_load_referenced(doc, o.file, true) == nullptr || !msgcode_ok())
        return;
    // The step is chosen for the whole grid before the first cell is placed, and it stays set in
    // the view afterwards.
    if (opt_given(KW_TIMES)) {
        int16_t next = 0;
        view_line_find_from(static_cast<int16_t>(v->cur_line + 1), &next);
        int16_t step = 0;
        line_step_choose(v->cur_line, next, o.nx * o.ny, v->line_step, &step);
        if (!msgcode_ok())
            return;
        v->line_step = step;
    }
    int blen = static_cast<int>(std::strlen(o.base));
    // Columns run fastest: base "A" in a 2 by 2 grid gives A11, A21, A12, A22.
    for (int row = 1; row <= o.ny && msgcode_ok(); ++row) {
        for (int col = 1; col <= o.nx && msgcode_ok(); ++col) {
            // Blank padded to ten characters without a terminator, hence the fixed-length copy
            // into the section.
            char name[NAME_LEN];
            std::memset(name, ' ', NAME_LEN);
            std::memcpy(name, o.base, static_cast<size_t>(blen));
            digits_put(name + blen, col, o.dc);
            digits_put(name + blen + o.dc, row, o.dr);
            section_unique_name(1, &v->cur, name);
            if (!msgcode_ok())
                return;
            zitem* it = item_new_section();
            zsectitem* s = item_as_section(it);
            std::memcpy(s->name, name, NAME_LEN);
            s->include = 1;
            std::strncpy(s->path, o.file, section_path_len - 1);
            s->sclass = cls;
            s->placement = xform;
            // The offset is added to the translation alone, so a rotation or scale in the
            // placement does not turn or stretch the grid. Column 3 at step 50 moves by 100.
            s->placement.tx += static_cast<float>(col - 1) * o.xstep;
            s->placement.ty += static_cast<float>(row - 1) * o.ystep;
            const int16_t line = v->cur_line;
            s->line = line;
            item_display(&v->cur, it);
            itemref_add_item(it, &v->cur);
            if (!msgcode_ok())
                return;
            // Each include is a new line of the undo step, so UNDO takes
            // the placements back.
            change_note_new_range(doc, &v->cur, line, line);
            // Cleared so that the loop conditions see only what advancing the line reports; a
            // failure there stops the grid and keeps the cells already placed.
            msgcode_clear();
            view_line_advance();
        }
    }
}
