// The display feedback of kernel/draw reached from lower folders: each call
// goes through its hook and does nothing while the hook is unset.

#include "kernel/runtime/display_hooks.h"

zdisplay_hooks display_hooks{};

void display_mark_point(int16_t type, const zcoord_tag* point)
{
    if (display_hooks.mark_point != nullptr)
        display_hooks.mark_point(type, point);
}

void display_cursor_update()
{
    if (display_hooks.cursor_update != nullptr)
        display_hooks.cursor_update();
}

void display_highlight_reset(int flag)
{
    if (display_hooks.highlight_reset != nullptr)
        display_hooks.highlight_reset(flag);
}

void display_list_clear()
{
    if (display_hooks.list_clear != nullptr)
        display_hooks.list_clear();
}

void display_list_begin()
{
    if (display_hooks.list_begin != nullptr)
        display_hooks.list_begin();
}
