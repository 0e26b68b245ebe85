// Sheet, waste and window builtins. The layout builtins read the quantity on
// top of the real stack against the context layout (a quantity it does not
// have gives 0 and "UIDVAL") and put their value in its place; the window
// builtins take a mode and the keyword SCRoll and push one coordinate.

#include "kernel/builtins/sheet_window_builtins.h"

#include <cmath>

#include "kernel/builtins/builtin_services.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/builtins/costing_builtins.h"
#include "kernel/builtins/design_measure.h"
#include "kernel/builtins/layout_operands.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/sheet_sections.h"
#include "kernel/model/document.h"
#include "kernel/core/zstate.h"

namespace {

enum : int {
    B_SHTSIZEX = 235, B_WASTEMKRY = 280, B_WASTESHT = 281, B_WASTESO = 282,
    B_WBOTTOM = 284, B_WLEFT = 286, B_WRIGHT = 288, B_WTOP = 291
};

// Tool selectors of the blanking tool's rule lengths start after these.
constexpr int UPPBLEN_TOOL_BASE = 6;
constexpr int TOOL_SELECTOR_MAX = 10;

// Indexes of the waste percentages in the layout totals.
constexpr int TOTAL_SHEET_WASTE = 19;
constexpr int TOTAL_MAKEREADY_WASTE = 20;
constexpr int TOTAL_SO_WASTE = 21;
constexpr int TOTAL_WASTE = 22;

float& top()
{
    return zstate->value_stack[static_cast<size_t>(zstate->value_top)];
}

}  // namespace

// The sheet of the quantity layout when the layout has one, else the extent
// of its :SHEET section, in the context document's units.
void builtin_sheet_size(int number)
{
    if (!quantity_taken())
        return;
    zdoc_tag* doc = layout_context_doc_get();
    const zlayout* layout = layout_context_record();
    float width = 0.0f;
    float height = 0.0f;
    if (layout && layout->current_quantity) {
        width = layout->current_quantity->sheet_width;
        height = layout->current_quantity->sheet_length;
    } else {
        sheet_size_get(doc, &width, &height);
    }
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    top() = (number == B_SHTSIZEX ? width : height) / unit;
}

void builtin_waste(int number)
{
    if (!quantity_taken())
        return;
    float t[LAYOUT_TOTALS];
    layout_totals(layout_context_doc_get(), false, t);
    switch (number) {
    case B_WASTEMKRY: top() = t[TOTAL_MAKEREADY_WASTE]; break;
    case B_WASTESHT: top() = t[TOTAL_SHEET_WASTE]; break;
    case B_WASTESO: top() = t[TOTAL_SO_WASTE]; break;
    default: top() = t[TOTAL_WASTE]; break;
    }
}

void builtin_window_edge(int number)
{
    int mode = 0;
    window_mode_operand(&mode);
    if (!msgcode_ok())
        return;
    const bool top_right = number == B_WRIGHT || number == B_WTOP;
    const bool across = number == B_WLEFT || number == B_WRIGHT;
    window_edge_get(mode, top_right, across);
}

// UPPBLEN(n): the rule length of tool selector n + 6; the measure pushes it.
void builtin_uppblen(int)
{
    if (!vstack_check_reals(1))
        return;
    const float n = top();
    --zstate->value_top;
    const int tool = std::fabs(n) <= TOOL_SELECTOR_MAX ? static_cast<int>(n) + UPPBLEN_TOOL_BASE : 0;
    rule_length_by_tool(tool, nullptr);
}
