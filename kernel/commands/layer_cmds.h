// GOLAYER, HIDELAYER and SHOWLAYER: entering a drawing layer (an overlay of a
// design or layout, or a manufacturing layer of a layout), and hiding or
// showing an overlay by emptying it and setting its class.

#pragma once

struct zdoc_tag;
struct zitemref;

// Results of overlay_goto.
enum zoverlaygoto : int {
    OVL_FAILED = 0,
    OVL_ENTERED = 1,     // mode 0: the layer is empty
    OVL_HAS_ITEMS = 2,   // mode 0 only
    OVL_LOCKED = 3
};

// The layer of that name (":DIE" and the other manufacturing layers, else an
// overlay found by its name variable, made on first use unless mode is 0
// with class cls). Mode 0 only tests, 1 enters, 2 enters and empties; a
// locked layer is entered all the same (result 3).
int overlay_goto(const char* name, int mode, int cls);
// The class minus 2 of the manufacturing layer whose section name follows
// the leading ":" of name (classes 2 to 21); -1 otherwise.
int mfg_layer_class_index(const char* name);
// The section of the layer that receives new items: its last "U" section
// while that ends below line 20000, else the next one, made at 15000 (or
// past the base's last line). For a manufacturing layer the base is its
// "GEOM" section ("GEOM2" in "FSTRIP"), made when missing.
void overlay_work_section(const zitemref* layer, bool mfg, zitemref* out);
// The line of a new overlay in the root: 100 past the last line below 29000,
// 200 when no line lies past 100.
int overlay_line_next(zdoc_tag* doc);

void golayer_cmd();    // "UIDMIS" without a name, "UIDVAL", "LALOCK"
void hidelayer_cmd();  // "UIDMIS" without ITEm
void showlayer_cmd();  // "UIDMIS" without ITEm
