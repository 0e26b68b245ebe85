// The kernel's window: a process-wide box set and cleared by the window
// commands, read by the stages that honour it.

#include "kernel/draw/kernel_window.h"

#include <algorithm>

namespace {

bool g_in_force = false;
zsize_tag g_box{};

}  // namespace

void kernel_window_set(const zsize_tag* box)
{
    g_box = zsize_tag{std::min(box->xmin, box->xmax), std::max(box->xmin, box->xmax),
                      std::min(box->ymin, box->ymax), std::max(box->ymin, box->ymax)};
    g_in_force = true;
}

void kernel_window_clear()
{
    g_in_force = false;
}

bool kernel_window_get(zsize_tag* box)
{
    if (g_in_force && box != nullptr) *box = g_box;
    return g_in_force;
}
