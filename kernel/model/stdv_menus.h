// Standard-variable menus: the parameters of a standard (parametric) design
// are described by the records of the group "STDV." (menus of variable
// entries or radio groups). These readers give the menus and entries of the
// document's own group or, after loading it from a standard file, of the
// file's group held in the document as "STDVF.".

#pragma once

#include <cstdint>

struct zdoc_tag;

constexpr int STDV_NAMES_MAX = 100;   // entries taken by stdv_file_real_variables

// One variable entry.
struct zstdvvar {
    char name[8];             // up to 7 characters, upper-cased
    char desc[101];
    char formula[2001];
    char check[2001];
    char check_desc[101];
    char check2[2001];
    char check2_desc[101];
    int32_t round_mode;       // 1 none, 2 up, other down
    char round_step[2001];
    uint8_t kind;             // value kind; 4 text
    float value;
    char text[2001];
};

// One menu of a menu list.
struct zstdvmenu {
    char title[81];
    int32_t nvar;             // entries
    int32_t nvvar;            // visible entries
};

// One radio group.
struct zstdvradio {
    char current_name[8];     // the variable holding the chosen button
    int32_t buttons;          // button count (at most 20 texts are read)
    char def[2001];           // "DEF$"; else "DEF" as an integer; "0"
    int32_t current;          // chosen button
    char title[81];
    char button[20][81];      // button 1 first
};

// One entry of a value list.
struct zstdvvalue {
    char name[20];            // at most 7 characters used
    float value;
};

// Kind of menu n of "STDV." / of "STDVF.": 1 plain, 2 radio, 3 (UTBFTMEN),
// 4 (GETLWD), 5 parameter menu, 6 (STY).
int stdv_menu_kind(zdoc_tag* doc, int n);
int stdvf_menu_kind(zdoc_tag* doc, int n);

// Fills rec from entry k of menu n of "STDV." (or "STDVF." with from_file).
// 0 when the group, menu, entry or its "VAR$" is missing; 1 when read from
// "STDVF." or when the name is longer than 7 characters; 2 when read from
// "STDV." with the current value of the named variable. Codes are cleared.
int stdv_var_read(zdoc_tag* doc, bool from_file, int n, int k, zstdvvar* rec);

// Fills up to max menus, menu 1 first. With a file name the file's "STDV."
// group is first loaded into "STDVF." and read from there (it stays there
// for the caller to delete); 0 when that load fails. Returns the count.
int stdv_menus_read(zdoc_tag* doc, const char* file, int max, zstdvmenu* list);

// Fills up to max entries with the names and current real values of the
// entries of menu n (a name longer than 7 characters is cut to 7 and its
// value is 0). Returns the count.
int stdv_menu_values_read(zdoc_tag* doc, bool from_file, int n, int max, zstdvvalue* list);

// The names of the real-valued entries of the plain and kind-4 menus of the
// standard file (at most 100 entries are looked at), each in a 7-byte slot
// (zero-terminated) of names. "STDVF." is deleted afterwards. Returns the
// number of names; 0 when the file cannot be read.
int stdv_file_real_variables(zdoc_tag* doc, const char* file, char (*names)[7]);

// "STDV.NMEN" rounded; 0 when undefined.
int stdv_menu_count(zdoc_tag* doc);
// "STDV.M%d.NRST" / "STDV.M%d.NVAR" rounded; 0 when undefined.
int stdv_menu_nrst(zdoc_tag* doc, int n);
int stdv_menu_nvar(zdoc_tag* doc, int n);
// NRST of a radio menu; else NVVAR rounded, or NVAR when NVVAR is undefined.
int stdv_menu_nvisible(zdoc_tag* doc, int n);
// "STDV.M%d.RAD%d.DEF$" into text (2,001 bytes); 0 when undefined.
int stdv_radio_default(zdoc_tag* doc, int n, int k, char* text);
// The name of the variable behind entry k of menu n (2,001 bytes): "CURR$"
// of radio group k in a radio menu, else "VAR$" of entry k; 0 when undefined.
int stdv_item_value(zdoc_tag* doc, int n, int k, char* text);

// "STDV.M%d.V%d.FORM$" into text (2,001 bytes) / set to text; 0 when it is
// undefined (reading) or cannot be set.
int stdv_var_form(zdoc_tag* doc, int n, int k, char* text);
int stdv_var_form_set(zdoc_tag* doc, int n, int k, const char* text);
// Sets "STDV.M%d.RAD%d.DEF$"; 0 when it cannot be set.
int stdv_radio_default_set(zdoc_tag* doc, int n, int k, const char* text);
// "STDV.M%d.RAD%d.CURR$" into text (2,001 bytes); 0 when undefined.
int stdv_radio_current(zdoc_tag* doc, int n, int k, char* text);
// "STDV.M%d.V%d.TYPE" rounded into type; 0 (type 0) when undefined.
int stdv_var_type(zdoc_tag* doc, int n, int k, int* type);
// Whether some menu holds the variable name: the name is upper-cased into
// buffer (2,001 bytes), then the entries of menus 1, 2, ... (radio groups of
// a radio menu) are compared by the name they hold; the first match gives
// entry and menu and 1. 0 when none holds it.
int stdv_find_var(zdoc_tag* doc, const char* name, int* entry, int* menu, char* buffer);

// Fills rec from radio group k of menu n of "STDV.". 0 when the group, menu,
// radio group or its "CURR$" is missing; 2 when the current variable exists
// (current button = its value rounded); 1 otherwise. Codes are cleared.
int stdv_radio_read(zdoc_tag* doc, int n, int k, zstdvradio* rec);
// Sets the variable that entry k names to its default rounded to an integer:
// the value of the expression "DEF$" when it is defined and evaluates without
// an error, else "DEF". 1 when set; 0 when the name or both defaults are
// missing or the expression failed.
int stdv_radio_apply_default(zdoc_tag* doc, int n, int k);
// Computes the variable of entry k of menu n from its formula: a text
// expression for a text variable, a command run for a formula that begins
// with "EXE" (in the replay mode, so that it touches no file; "&VALUE" then
// gives the value), else a real expression, rounded up or down to the
// rounding step when the entry asks. The text of a failure's message (at
// most 99 characters) goes into message when it is given. Returns 1, or 0
// for a missing entry or a failed evaluation; no code is left set.
int stdv_var_compute(zdoc_tag* doc, int n, int k, char* message = nullptr);

// Deletes entry k of menu n: the later entries (radio groups in a radio
// menu) move one number down, the counts drop, and the design variable the
// entry named is deleted. 0, with nothing changed, when k is beyond the
// count, the entry names no variable or a later entry is missing (its copy
// would fail). Codes are cleared.
int stdv_entry_delete(zdoc_tag* doc, int n, int k);
// Deletes menu n with the design variables its entries and radio groups
// name; the later menus move one number down and "STDV.NMEN" drops. 0, with
// nothing changed, when "STDV.NMEN" is undefined or below n, or a later menu
// is missing (its copy would fail). Codes are cleared.
int stdv_menu_delete(zdoc_tag* doc, int n);
