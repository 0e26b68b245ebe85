// The automatic-bridge table of a document: gap widths by rule length and
// the length limits at which straight lines and arcs get one more bridge.
// New cutting rules take their bridges from it while automatic bridging is on.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/model/bridge_table.h"

struct zdoc_tag;

// Sets the defaults of the document's table.
void doc_bridge_table_init(zdoc_tag* doc);
// Bridge count of a rule of the length over the fixed standard table that
// workspace records of older releases use (line limits 20, 80, 300, arc limit
// 60): one more bridge at each limit reached; lines extrapolate from the last
// two limits without an upper bound, arcs never.
int16_t bridge_count_standard(float length, bool arc);

// The automatic bridge count of a line or arc of that length: one more
// bridge at each count limit the length reaches, extrapolated from the last
// two limits past the end of the list (at most 100).
int bridge_count_from_table(const zautobridge* table, float length, bool arc);

// The gap width for a rule of that length from the table.
float bridge_size_from_table(const zautobridge* table, float length);
// bridge_count_from_table over the document's table (0 without a document).
int bridge_count_by_length(const zdoc_tag* doc, float length, bool arc);
// The gap width for a rule of that length: the width of the last length limit
// (from the second on) that the length reaches; 0 without a document.
float bridge_size_by_length(const zdoc_tag* doc, float length);

struct zitem;
struct zbridgework;

// Sets the work record's bridges from the table for a rule of that length:
// evenly spaced (kind 1) at the table's count and gap width, shape 0; none
// gives kind and width 0. With the clear flag the nicks go too.
void bridge_work_auto_fill(const zautobridge* table, float length, bool arc, bool clear_nicks,
                           zbridgework* work);
// The line's pattern refilled from the table for its length, nicks kept.
void item_bridges_auto_apply(const zautobridge* table, zitem* item);
// Automatic bridges for a line/arc item: cutting rules (class 1, code up to
// 272, not a tear-tape user type) of a document that bridges automatically
// get them; any other line loses its pattern.
void item_bridges_auto(zdoc_tag* doc, zitem* item);
// Type code and pointage set, subtype cleared; line/arc items get automatic
// bridges when the document bridges automatically, else lose their pattern.
void itemlist_set_type_auto(zdoc_tag* doc, zitem* list, int16_t pointage, int16_t type);
// Automatic bridges on every line/arc item.
void itemlist_bridges_auto(zdoc_tag* doc, zitem* list);
