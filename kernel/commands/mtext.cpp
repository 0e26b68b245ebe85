// MTEXT: the screen is read cell by cell through the text screen's read
// accessor; a run collects the cells of one attribute and is flushed into
// items when the attribute changes or the row ends.

#include "kernel/commands/mtext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/core/geom_types.h"
#include "kernel/menus/text_screen.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

constexpr int16_t LINE_TYPE = 14;
constexpr int16_t STROKE_OUTLINE = 10;
constexpr int16_t STROKE_THIN = 1;
constexpr float THIN_WIDTH = 0.3f;
// The pitch is negative because rows count downwards while y grows upwards: row 2 lies at y =
// -8.6.
constexpr float ROW_PITCH = -4.3f;
constexpr float TEXT_SIZE = 3.4f;
constexpr float TEXT_EXPANSION = 12.0f / 17.0f;
constexpr int16_t JUST_BOTTOM_LEFT = 6;
constexpr float TWO_PI = 6.2831853f;

// These are the attribute bytes that mtext_run_flush and text_code tell apart. A cell with another
// value becomes plain text of class code 7 without decoration.
constexpr uint8_t A_BAR = 0x01;
constexpr uint8_t A_RADIO = 0x04;
constexpr uint8_t A_CHECK = 0x05;
constexpr uint8_t A_PLAIN = 0x80;
constexpr uint8_t A_FRAMED1 = 0x81;
constexpr uint8_t A_UNDER2 = 0x86;
constexpr uint8_t A_CODE4 = 0x89;
constexpr uint8_t A_CODE3 = 0x8B;
constexpr uint8_t A_CODE5 = 0x8D;
constexpr uint8_t A_UNDER1 = 0x90;
constexpr uint8_t A_FRAMED2 = 0x9D;
constexpr uint8_t A_CODE2 = 0x9E;

// The class code of the text of a run of that attribute.
int text_code(uint8_t attr)
{
    switch (attr) {
    case A_PLAIN:
    case A_UNDER1:
        return 1;
    case A_CODE2:
    case A_UNDER2:
        return 2;
    case A_CODE3:
        return 3;
    case A_CODE4:
        return 4;
    case A_CODE5:
        return 5;
    case A_FRAMED1:
    case A_FRAMED2:
        return 6;
    default:
        return 7;
    }
}

}  // namespace

void mtext_section_new(int code, mtext_run& run, int16_t stroke, float width)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* v = current_view_get();
    zitemtree* parent = v->cur.section != nullptr ? v->cur.section : doc->root;
    // A current line outside 1..LINE_LAST cannot take a section, so numbering resumes one line
    // step behind the line found below LINE_LAST.
    if (v->cur_line < 1 || v->cur_line > LINE_LAST)
        v->cur_line = static_cast<int16_t>(line_find_before(parent, LINE_LAST) + v->line_step);
    char name[16];
    std::snprintf(name, sizeof name, "F%d", run.sections + 1);
    ++run.sections;
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name, v->cur_line, parent);
    // The view's line moves on at once, so that the next section follows this one.
    v->cur_line = static_cast<int16_t>(v->cur_line + v->line_step);
    node->header->sclass = static_cast<int16_t>(1000 + code);
    node->header->stroke = stroke;
    node->header->stroke_width = width;
    // Each section made is a new line of the undo step, so UNDO takes the
    // drawn screen back.
    change_note_new_node(doc, node);
    // The row loop of mtext_cmd stops at a set message code, so none may remain from making the
    // section.
    msgcode_clear();
    // From here on items go into the new section, numbered afresh from 100. There is one target at
    // a time: everything meant for a section must be added before the next one is made.
    itemref_init(doc, node, &run.target);
    run.line = 0;
}

namespace {

void item_add(zitem* it, mtext_run& run)
{
    run.line = static_cast<int16_t>(run.line + 100);
    it->line = run.line;
    itemref_add_item(it, &run.target);
}

}  // namespace

void mtext_line_add(float x1, float y1, float x2, float y2, mtext_run& run)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = LINE_TYPE;
    it->pointage = 0;
    it->subtype = 0;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {x1, y1};
    s.end = {x2, y2};
    // Straight lines carry a radius of -1, where circle() stores a real one.
    s.radius = -1.0f;
    // The length is stored with the geometry and has to be computed here from the same end points.
    s.length = std::hypot(x2 - x1, y2 - y1);
    item_add(it, run);
}

namespace {

// Bottom, right, top, left.
void rectangle(float x1, float y1, float x2, float y2, mtext_run& run)
{
    // Each side starts where the one before ended, so the four lines form a closed outline.
    mtext_line_add(x1, y1, x2, y1, run);
    mtext_line_add(x2, y1, x2, y2, run);
    mtext_line_add(x2, y2, x1, y2, run);
    mtext_line_add(x1, y2, x1, y1, run);
}

}  // namespace

void mtext_square(float cx, float cy, float h, mtext_run& run)
{
    rectangle(cx - h, cy - h, cx + h, cy + h, run);
}

namespace {

// A full circle has the same start and end, its lowest point; the sweep of one whole turn and the
// matching length are what set it apart from an empty arc.
void circle(float cx, float cy, float r, mtext_run& run)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = LINE_TYPE;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {cx, cy - r};
    s.end = s.start;
    s.centre = {cx, cy};
    s.radius = r;
    s.sweep = TWO_PI;
    s.length = TWO_PI * r;
    item_add(it, run);
}

}  // namespace

void mtext_frame_screen(int rows, int columns, mtext_run& run)
{
    // For 24 rows and 80 columns b is 24.1 * -4.3 = -103.63 and d is 82.2 * 2 = 164.4. The outer
    // rectangle lies 2 units beyond both, at -105.63 and 166.4.
    const float b = (static_cast<float>(rows) + 0.1f) * ROW_PITCH;
    const float d = (static_cast<float>(columns) + 2.2f) * 2.0f;
    mtext_section_new(5, run, STROKE_OUTLINE);
    rectangle(-0.6f, b - 2.0f, d + 2.0f, 6.08f, run);
    mtext_section_new(6, run, STROKE_OUTLINE);
    rectangle(1.4f, b, d, 0.68f, run);
}

void mtext_bar(const zsize_tag& e, mtext_run& run)
{
    // Six stripes of class code 5 lie s apart and five of code 7 halfway between them, each s / 2
    // wide, so neighbours meet without a gap. For a box from y = 0 to 7.9, y0 is 0.8 and s is 1:
    // the first set runs from 0.8 to 5.8, the second from 1.3 to 5.3.
    const float y0 = e.ymin + 0.8f;
    const float s = (e.ymax - 1.1f - y0) / 6.0f;
    mtext_section_new(5, run, STROKE_THIN, s / 2.0f);
    for (int i = 0; i < 6; ++i)
        mtext_line_add(e.xmin + 1.2f, y0 + s * i, e.xmax - 1.2f, y0 + s * i, run);
    mtext_section_new(7, run, STROKE_THIN, s / 2.0f);
    for (int i = 0; i < 5; ++i)
        mtext_line_add(e.xmin + 1.2f, y0 + s * (i + 0.5f), e.xmax - 1.2f, y0 + s * (i + 0.5f), run);
}

namespace {

// The centre lies a fifth of the width from the left edge and 46 percent of the height above the
// bottom.
void mark_centre(const zsize_tag& e, float* cx, float* cy)
{
    *cx = 0.8f * e.xmin + 0.2f * e.xmax;
    *cy = 0.46f * e.ymax + 0.54f * e.ymin;
}

}  // namespace

void mtext_checkbox(const zsize_tag& e, mtext_run& run)
{
    float cx = 0, cy = 0;
    mark_centre(e, &cx, &cy);
    // The half side follows the width of the text box: a box 6 wide gives 2.4, and 1.8 for the
    // inner square.
    const float h = 0.4f * (e.xmax - e.xmin);
    mtext_section_new(3, run, STROKE_THIN, THIN_WIDTH);
    mtext_square(cx, cy, h, run);
    // The inner square is drawn in both states; the class and stroke of its section show which one
    // it is.
    if (run.first == '*')
        mtext_section_new(3, run, STROKE_OUTLINE);
    else
        mtext_section_new(4, run, STROKE_THIN, THIN_WIDTH);
    mtext_square(cx, cy, 0.75f * h, run);
}

void mtext_radio(const zsize_tag& e, mtext_run& run)
{
    float cx = 0, cy = 0;
    mark_centre(e, &cx, &cy);
    mtext_section_new(3, run, STROKE_THIN, THIN_WIDTH);
    // Both radii are fixed, unlike the check box, whose size follows the text box.
    circle(cx, cy, 1.632f, run);
    if (run.first == '*')
        mtext_section_new(5, run, STROKE_OUTLINE);
    else
        mtext_section_new(7, run, STROKE_THIN, THIN_WIDTH);
    circle(cx, cy, 1.122f, run);
}

void mtext_run_flush(int rows, mtext_run& run)
{
    const int length = run.length;
    // The run is emptied before any return below, so the caller can start the next one whatever
    // happens here. The characters, attribute and start column stay valid for the rest of the
    // function.
    run.length = 0;
    if (length <= 0)
        return;
    int first = 0;
    int last = length - 1;
    // An unset box or button may consist of blanks alone and must still be drawn, so these two are
    // not trimmed.
    if (run.attr != A_RADIO && run.attr != A_CHECK) {
        while (first <= last && run.chars[first] == ' ')
            ++first;
        while (last >= first && run.chars[last] == ' ')
            --last;
        if (first > last)
            return;
    }
    // The start column is the untrimmed one, so leading blanks do not keep a plain run at column 1
    // of the last row from being dropped.
    if (run.start_column == 1 && run.row == rows && run.attr == A_PLAIN)
        return;
    zdoc_tag* doc = current_doc_get();
    // A text item is built for bars, buttons and boxes as well, because its extent gives the place
    // and size of the mark. Those cases free it again; in the others it goes into the drawing.
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    t->font = doc->text_font;
    t->just = JUST_BOTTOM_LEFT;
    textblk_set(&t->text, run.chars + first, last - first + 1);
    t->size = TEXT_SIZE;
    t->angle = 0.0f;
    t->slant = 0.0f;
    t->expansion = TEXT_EXPANSION;
    // A column is 2 units wide, and trimmed blanks shift the text right: "  Open  " from column 5
    // has first = 2 and starts at x = 2 * 7 = 14.
    t->pos = {2.0f * static_cast<float>(run.start_column + first), static_cast<float>(run.row) * ROW_PITCH};
    // The text must be measured before its extent is taken.
    plottext_measure(doc, t);
    msgcode_clear();
    zsize_tag e{};
    item_extent(it, &e);
    switch (run.attr) {
    case A_BAR:
        mtext_bar(e, run);
        item_free(&it);
        return;
    case A_RADIO:
        mtext_radio(e, run);
        item_free(&it);
        return;
    case A_CHECK:
        mtext_checkbox(e, run);
        item_free(&it);
        return;
    case A_FRAMED1:
    case A_FRAMED2:
        mtext_section_new(run.attr == A_FRAMED1 ? 1 : 2, run, STROKE_OUTLINE);
        // The frame runs top, right, bottom, left, 0.4 inside the text box at the sides, 0.6 above
        // it and 1.1 below.
        mtext_line_add(e.xmin + 0.4f, e.ymax + 0.6f, e.xmax - 0.4f, e.ymax + 0.6f, run);
        mtext_line_add(e.xmax - 0.4f, e.ymax + 0.6f, e.xmax - 0.4f, e.ymin - 1.1f, run);
        mtext_line_add(e.xmax - 0.4f, e.ymin - 1.1f, e.xmin + 0.4f, e.ymin - 1.1f, run);
        mtext_line_add(e.xmin + 0.4f, e.ymin - 1.1f, e.xmin + 0.4f, e.ymax + 0.6f, run);
        break;
    case A_UNDER1:
    case A_UNDER2:
        // The underline gets a section of its own but shares the class code of its text.
        mtext_section_new(text_code(run.attr), run);
        mtext_line_add(e.xmin + 1.0f, e.ymin + 0.7f, e.xmax - 1.0f, e.ymin + 0.7f, run);
        break;
    default:
        break;
    }
    // The text comes last and in a new section, so it does not share the stroke of its decoration.
    mtext_section_new(text_code(run.attr), run);
    item_add(it, run);
}

void mtext_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* v = current_view_get();
    if (doc == nullptr || !doc->open || doc->root == nullptr || v == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    // Zeroing the run sets the section count to 0, so the names of this drawing start at "F1".
    mtext_run run{};
    const int rows = screen_row_count();
    run.columns = screen_column_count();
    mtext_frame_screen(rows, run.columns, run);
    for (int row = 1; row <= rows && msgcode_ok(); ++row) {
        run.row = static_cast<int16_t>(row);
        run.length = 0;
        for (int column = 1; column <= run.columns; ++column) {
            char ch = ' ';
            uint8_t attr = 0;
            screen_cell_get(column, row, &ch, &attr);
            // A length of 0 starts a run at the row's first cell, whatever attribute the previous
            // row left behind. Flushing an empty run does nothing.
            if (run.length == 0 || attr != run.attr) {
                mtext_run_flush(rows, run);
                run.start_column = static_cast<int16_t>(column);
                // The first character is kept before any trimming, because a "*" here decides
                // whether a box or button is set.
                run.first = ch;
                run.attr = attr;
            }
            // Cells beyond MTEXT_RUN_MAX are left out of the run, which keeps its start and its
            // first 132 characters.
            if (run.length < MTEXT_RUN_MAX)
                run.chars[run.length++] = ch;
        }
        // The last run of the row has no attribute change to end it. Flushing here also keeps runs
        // from crossing into the next row.
        mtext_run_flush(rows, run);
    }
}
