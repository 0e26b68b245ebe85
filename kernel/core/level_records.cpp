// The initial state of the records zstate lays out for execution levels: level
// 0 after an interpreter reset and the sentinel at the bottom of the
// structure stack.

#include "kernel/core/level_records.h"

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
