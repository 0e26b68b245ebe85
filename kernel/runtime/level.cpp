// The primitives of the value and text stacks of the interpreter state.

#include "kernel/runtime/level.h"

#include <cstring>

#include "kernel/core/zstate.h"

// The top is raised before the write, so values occupy slots 1 to VALUE_STACK_MAX and slot 0 is
// not written.
void valstack_push(float v)
{
    zstate_rec* z = zstate;
    if (z->value_top >= VALUE_STACK_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    z->value_top++;
    z->value_stack[z->value_top] = v;
}

void textstack_push(const char* text, int len)
{
    zstate_rec* z = zstate;
    if (z->text_top >= VALUE_STACK_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    int n = z->text_top + 1;
    int start = z->text_bounds[n];
    // With 4,090 bytes in use, 5 more fit exactly and 6 are refused.
    if (len < 0 || start + len > TEXT_STACK_USABLE) {
        msgcode_set("UITBUF");
        return;
    }
    if (len > 0)
        std::memcpy(z->text_area.data() + start, text, static_cast<size_t>(len));
    // The end of this text is also the start of the next one, which is where a later push reads
    // it.
    z->text_bounds[n + 1] = static_cast<int16_t>(start + len);
    z->text_top = static_cast<int16_t>(n);
}

void textstack_append(const char* text, int len)
{
    zstate_rec* z = zstate;
    if (z->text_top < 1) {
        textstack_push(text, len);
        return;
    }
    int n = z->text_top;
    // Only the top text can grow, because the bytes after its end are free.
    int end = z->text_bounds[n + 1];
    if (len < 0 || end + len > TEXT_STACK_USABLE) {
        msgcode_set("UITBUF");
        return;
    }
    if (len > 0)
        std::memcpy(z->text_area.data() + end, text, static_cast<size_t>(len));
    z->text_bounds[n + 1] = static_cast<int16_t>(end + len);
}

// The pointer leads into text_area itself, without a terminator; a later push may overwrite the
// bytes once the text is popped.
const char* textstack_get(int n, int* len)
{
    zstate_rec* z = zstate;
    if (n < 1 || n > z->text_top) {
        *len = 0;
        return z->text_area.data();
    }
    int start = z->text_bounds[n];
    int end = z->text_bounds[n + 1];
    *len = end > start ? end - start : 0;
    return z->text_area.data() + start;
}

void textstack_pop()
{
    if (zstate->text_top > 0)
        zstate->text_top--;
}
