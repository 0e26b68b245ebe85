// The console report of the view's cursor position.

#include "kernel/draw/cursor_print.h"

#include "kernel/model/document.h"
#include "kernel/runtime/console.h"
#include "kernel/core/zstate.h"

namespace {
constexpr float INCH_UNIT_FROM = 10.0f;   // unit factors from here show three decimals
constexpr int COORD_WIDTH = 7;
}  // namespace

void cursor_position_print()
{
    zview_tag* view = current_view_get();
    zdoc_tag* doc = current_doc_get();
    if (!view || !doc || zstate->depth > 0)
        return;
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    const int decimals = unit < INCH_UNIT_FROM ? 2 : 3;
    console_write_text("  Current position: ");
    console_write_number(view->cur_point.x / unit, COORD_WIDTH, decimals);
    console_write_text(",");
    console_write_number(view->cur_point.y / unit, COORD_WIDTH, decimals);
    console_end_line();
}
