// Plotting styles by command: STYle defines, selects and lists named styles
// (DELete STYle and LISt STYle reach the same handler); a style is a list of
// entries pairing a pen or a style kind and a tool with an item filter. Also
// the text form of an item filter used in the listings.

#pragma once

#include <string>

struct zdoc_tag;
struct zview_tag;
struct zplotstyle;
struct zseldata;

// STYle (also DELete and LISt with STYle). Codes: "UIDSTY" for an unknown
// style, "UIDINV" for a second PEN value above 300.
void style_cmd(zdoc_tag* doc, zview_tag* view);
// The style of that name (case ignored) and the one before it in the list.
zplotstyle* style_find(const char* name, zplotstyle** previous);
// Prints the named style's entries, or "No default style." without one; with
// with_name every line starts with "STYLE " and the name.
void style_print_named(const char* name, bool with_name);
// One console line per entry of the style.
void style_entries_print(const zplotstyle* style, const char* name, bool with_name);
// Appends to *link a new entry from the current command: the default item
// filter (taken over; the default filter keeps no lists), the pen, kind,
// width and tool.
void style_entry_from_command(zplotstyle* style, int pen, int kind, float width, int tool);
// The text form of a filter: kind words, then each criterion, then " WIN"
// when it has a window.
std::string filter_describe(float unit_factor, const zseldata* filter);
