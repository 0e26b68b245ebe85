// Execution levels and structure records: the initial state of level 0 and of
// the structure-stack sentinel, and the primitives of the value and text stacks.

#include "kernel/runtime/level.h"

#include <cstring>

#include "kernel/core/zstate.h"

void level_zero_init(zlevel* lv)
{
    *lv = zlevel{};
    lv->kind = LEVEL_READ;
    lv->amp_counter_entry = 64;
    lv->local_base = 64;
    lv->input_mode[0] = 0;
    lv->input_mode[1] = 1;
    lv->menu_count_entry = 1;
}

void act_sentinel_init(act_record* rec)
{
    *rec = act_record{};
    rec->command = 376;
    rec->code_start = 0;
    rec->code_end = CODE_END_ALL;
}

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
    if (len < 0 || start + len > TEXT_STACK_USABLE) {
        msgcode_set("UITBUF");
        return;
    }
    if (len > 0)
        std::memcpy(z->text_area.data() + start, text, static_cast<size_t>(len));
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
    int end = z->text_bounds[n + 1];
    if (len < 0 || end + len > TEXT_STACK_USABLE) {
        msgcode_set("UITBUF");
        return;
    }
    if (len > 0)
        std::memcpy(z->text_area.data() + end, text, static_cast<size_t>(len));
    z->text_bounds[n + 1] = static_cast<int16_t>(end + len);
}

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
