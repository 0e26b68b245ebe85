// The automatic-bridge table of a document: its defaults.

#include "kernel/model/bridge_table.h"

void autobridge_defaults(zautobridge* table)
{
    zautobridge& t = *table;
    t.widths = {1.19f, 1.5875f, 3.175f, 4.7625f, 0.0f};
    t.lengths = {0.0f, 3.175f, 12.7f, 19.05f, 0.0f};
    t.mode = 1;
    t.on = 1;
    t.line_limits = {19.05f, 82.55f, 304.8f, 0.0f, 0.0f};
    t.arc_limits = {63.5f, 0.0f, 0.0f, 0.0f, 0.0f};
}
