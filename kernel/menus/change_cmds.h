// Attribute change: CHAnge changes the attributes of the items of one section
// that pass the current item filter (rule type, pointage, subtype, bridges and
// nicks of lines, corner or blend of arcs, colour, text, arrow and dimension
// options, and the name, class, stroke and width of sub-sections); CHANGETEXt
// replaces one text by another in the texts and dimensions of the current
// section.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/model/itemref.h"
#include "kernel/ruletypes/auto_bridge.h"

struct zdoc_tag;
struct zview_tag;
struct zitem;

constexpr int CHANGE_BRIDGE_VALUES = 300;

// Which item kinds and section attributes the command changes.
enum zchangekind : int {
    CHG_ARROWS,
    CHG_TEXTS,
    CHG_DIMENSIONS,
    CHG_CONLINES,
    CHG_MASKS,
    CHG_BEZIERS,
    CHG_PICTURES,
    CHG_FILEWINS,
    CHG_SECTION_NAME,
    CHG_SECTION_STROKE,
    CHG_SECTION_WIDTH,
    CHG_SECTION_ENTRIES,
    CHG_PLACED_FILE,
    CHG_LABEL_POSITION,
    CHG_KIND_COUNT
};

// The working record of one CHAnge command.
struct zchangespec {
    zitemref ref;              // the section worked on
    int16_t examined;
    int16_t updated;
    int16_t cls;               // CLAss
    int16_t pointage;          // POIntage
    int16_t type;              // TYPe
    int16_t corner;            // 1 CORner, 0 BLEnd
    int16_t subtype;           // SUBTYPE (items keep its low byte)
    int16_t value_count;       // bridge values read
    int16_t tack_type;         // TACKTYPE
    int16_t side;              // 1 LEFt, 2 RIGht, 0 TWOSIDED
    int16_t nick_side;         // 0 NICKLEFT, 1 NICKRIGHT
    float width;               // WIDth in millimetres; below 0.005 reads as 0
    float nick_width;          // NICKWIDTH
    float offset;              // OFFset
    int16_t bridge_mode;       // 1 count, 2 inset, 3 positions, 4 corner, 0 blend; 252..254
    int16_t bridge_count;
    std::array<float, CHANGE_BRIDGE_VALUES> values;  // inset or positions, millimetres
    zautobridge table;         // bridge table from BWIDDEF and BNUMDEF
    std::array<float, AUTOBRIDGE_LIMITS> inset_lengths;  // BRIINSET's first five values
    float inset_sixth;         // BRIINSET's sixth value as given
    bool protect_placed;       // items inside placed designs stay as they are
    // Options given.
    bool g_bridge, g_briinset, g_bripos, g_tacktype, g_side, g_nick_side, g_any_bridge, g_width, g_type,
        g_subtype, g_pointage, g_corner, g_nick_width, g_class, g_offset;
    std::array<bool, CHG_KIND_COUNT> kinds;
    char new_name[10];         // SNAme, blank-padded
    char new_file[260];        // INClude
    int16_t stroke;            // STROKE
    float section_width;       // SWIDth
    std::array<char, 6> saved_code;  // code of the last failed text or dimension change
    int16_t width_source;      // 0 given width, 1 or 2 the document's size by length
    int16_t bridge_source;     // 0 explicit, -1 automatic, 1 document table, 2 command table
    bool keep;                 // KEEp: bridge positions are not laid out again
};

// CHAnge: the handler. Result through the message code and the console:
// "UIKCON" for corner or blend with bridges or a width, "UIDMIS" for a
// BRIINSET of two to five values or a BNUMDEF of neither 0 nor 10 values,
// "UIDVAL" for a sixth BWIDDEF pair, "UISWRT" when items inside placed designs
// were left alone; at level 0 the warnings "WILNON" and "WILUPD".
void change_cmd(zdoc_tag* doc, zview_tag* view);
// The scan of CHAnge over the record's section with the item filter in force:
// every item that passes is changed (texts, arrows and dimensions also take
// the CMYK colour through their sections), counted into examined and
// updated, and written back when the scan leaves its section. "UISWRT" when
// items inside placed designs were left alone.
void change_items_apply(zdoc_tag* doc, zchangespec* spec);
// The warning for an item that could not be changed: at level 0 the console
// gets a bell and "Warning: section PATH item N could not be changed".
void change_item_warn(const zitemref* ref, int line);
// Gives a changed text, arrow or dimension its colour through its section:
// the only entry of a section whose name does not begin with "U" colours the
// section; otherwise the entry becomes a sub-section "COLOR<n>" of that
// class holding the item as line 100. Takes over the item.
void change_colour_by_section(zdoc_tag* doc, zitem* item, int colour, const zitemref* ref);
// Clears the record and fills it from the options of the current command.
void change_spec_read(zdoc_tag* doc, zchangespec* spec);
// Changes one line or arc in place; *changed is set when anything changed.
void change_line_attrs(zdoc_tag* doc, zitem* item, bool* changed, const zchangespec* spec);
// True when the document has its outline section (":S:U:U1" in a design,
// ":SHEET" in a layout); never leaves a code.
bool change_outline_section_test(zdoc_tag* doc);
// CHANGETEXt: the plain argument's text is replaced by TEXt's in the texts
// and dimensions of the view's current section (exact, case-sensitive).
void changetext_cmd(zdoc_tag* doc, zview_tag* view);
// Lays a dimension out again with the command's options. A distance
// dimension whose text stands between its measured points has its text
// fitted: the size shrinks by 0.96 per try (each from the dimension as it
// was, down to 0.35 of its size) until the text keeps its place and both
// ends keep their arrows; the last layout is kept. *item may be replaced.
void changetext_dim_layout(zdoc_tag* doc, zitem** item, zitemtree* section);
