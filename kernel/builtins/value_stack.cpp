// Value stacks of the builtins: reals and texts checked, popped and pushed on
// the stacks of zstate; a length or a point crosses the stack in the current
// document's unit, an item operand as a section path and a line number.

#include "kernel/builtins/value_stack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/core/zstate.h"
#include "kernel/core/code_chars.h"
#include "kernel/model/document.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_objects.h"

namespace {

// Moves arguments and results between the builtin handlers and the two stacks of zstate, scaling
// lengths and points by the document's unit on the way out. value_top is both the number of reals
// held and the index of the top one; text t runs from text_bounds[t] up to, not including,
// text_bounds[t + 1]. A failed check sets a code and leaves the stacks as they were.
// vstack_real_at and vstack_drop_reals test nothing themselves and rely on a check made before
// them.
constexpr float NO_DOC_UNIT = 25.4f;

int top_text_length()
{
    int t = zstate->text_top;
    return zstate->text_bounds[t + 1] - zstate->text_bounds[t];
}

}  // namespace

float& vstack_real_at(int k)
{
    return zstate->value_stack[static_cast<size_t>(zstate->value_top - k)];
}

void vstack_drop_reals(int n)
{
    zstate->value_top -= n;
}

bool vstack_check_reals(int n)
{
    if (zstate->value_top >= n)
        return true;
    msgcode_set("CICODE");
    return false;
}

bool vstack_check_texts(int n)
{
    if (zstate->text_top >= n)
        return true;
    msgcode_set("CICODE");
    return false;
}

bool vstack_pop_count(int* count)
{
    *count = 0;
    if (!vstack_check_reals(1))
        return false;
    float c = zstate->value_stack[zstate->value_top];
    // The negated less-than also refuses a NaN, before the cast to int below.
    if (!(std::fabs(c) < static_cast<float>(VALUE_STACK_MAX))) {
        msgcode_set("CICODE");
        return false;
    }
    int n = static_cast<int>(std::floor(c + 0.5f));
    // The extra one is the count itself: a count of 3 needs 4 reals. A count of 0 or below still
    // needs one value under it.
    if (!vstack_check_reals(std::max(1, n) + 1))
        return false;
    *count = n;
    --zstate->value_top;
    return true;
}

void vstack_push_real(float x)
{
    valstack_push(x);
}

void vstack_push_length(float x)
{
    if (current_doc_get())
        x /= doc_unit_factor();
    valstack_push(x);
}

void vstack_push_point(const zcoord_tag& p)
{
    float unit = current_doc_get() ? doc_unit_factor() : NO_DOC_UNIT;
    valstack_push(p.x / unit);
    if (msgcode_ok())
        valstack_push(p.y / unit);
}

void vstack_push_text(const char* text, int length)
{
    textstack_push(text, length);
}

void vstack_copy_text(char* buffer, int* length)
{
    *length = 0;
    if (!vstack_check_texts(1))
        return;
    int n = top_text_length();
    if (n < 0 || n >= TEXT_AREA_LEN) {
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(buffer, zstate->text_area.data() + zstate->text_bounds[zstate->text_top],
                static_cast<size_t>(n));
    *length = n;
}

void vstack_copy_text_upper(char* buffer, int* length)
{
    vstack_copy_text(buffer, length);
    for (int i = 0; i < *length; ++i)
        buffer[i] = cp_upper(buffer[i]);
}

void vstack_pop_itemref(zitem** item, bool walk_back)
{
    *item = nullptr;
    if (!vstack_check_texts(1) || !vstack_check_reals(1))
        return;
    char path[TEXT_AREA_LEN];
    int length = 0;
    vstack_copy_text(path, &length);
    if (!msgcode_ok())
        return;
    // From here on both operands leave the stacks, even when the line number is then refused.
    textstack_pop();
    float n = vstack_real_at(0) * 100.0f;
    vstack_drop_reals(1);
    if (!(n >= 0.9f && n <= 30000.1f)) {
        msgcode_set("UILINV");
        return;
    }
    float line = std::floor(n + 0.5f);
    if (std::fabs(line - n) > 0.02f) {
        msgcode_set("UILINV");
        return;
    }
    path_line_lookup(path, length, static_cast<int>(line), walk_back, item);
}
