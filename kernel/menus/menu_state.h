// Menu state: the one process-wide record `zmenustate` that keeps everything
// of the menu system that outlives a single command (soft-key labels, the
// rows of the text screen, the form levels, the layout cursor of the form
// being defined, the saved code of a form run, the pull-down definitions and
// the command journal), the records of forms and their fields, and the free
// lists through which fields, radio choices, seeds and LPVAR items are reused.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/runtime/run_command.h"
#include "kernel/core/zstate.h"
#include "kernel/model/var_store.h"

struct ztextstrblk_tag;

// Sizes of the menu state's fixed tables.
constexpr int SCREEN_ROWS_MAX = 46;      // rows 1..46 of the text screen
constexpr int SCREEN_COLS_MAX = 90;      // columns 1..90 are drawn
constexpr int SOFTKEY_COUNT = 13;        // soft keys 201..213
constexpr int SOFTKEY_FIRST = 201;
constexpr int SOFTKEY_LAST = 213;
constexpr int SOFTKEY_LABEL_LEN = 10;
constexpr int FORM_LEVELS_MAX = 15;      // form levels 1..15
constexpr int FORM_FIELDS_MAX = 133;     // fields 1..133 of a form
constexpr int FORM_TITLE_LEN = 82;
constexpr int FORM_TEXT_LEN = 80;        // form input text, MEXIT text, help text
constexpr int PULLDOWN_DEFS_MAX = 20;    // pull-down definitions 1..20
constexpr int PULLDOWN_NAME_LEN = 50;
constexpr int PULLDOWN_CODE_LEN = 80;
constexpr int FORM_CMD_NONE = 376;       // no last form or field command

// Soft keys with a fixed meaning in a form run.
constexpr int16_t KEY_ACCEPT = 201;
constexpr int16_t KEY_CANCEL = 202;
constexpr int16_t KEY_OVERVIEW = 203;

// Field kinds: the command code that made the field (102 a closed radio group).
constexpr int32_t FIELD_RADIO_CLOSED = 102;
constexpr int32_t FIELD_BUTTON = 188;
constexpr int32_t FIELD_CHECKBOX = 189;
constexpr int32_t FIELD_PROMPT = 210;
constexpr int32_t FIELD_RADIO = 212;
constexpr int32_t FIELD_SUBMENU = 219;

// One row of the text screen: what the console shows now and the image to
// show, positions 1 to 90 (element 0 unused).
struct zscreenrow {
    std::array<char, SCREEN_COLS_MAX + 1> shown;
    std::array<uint8_t, SCREEN_COLS_MAX + 1> shown_attr;
    int16_t length;          // positions in use
    std::array<char, SCREEN_COLS_MAX + 1> image;
    std::array<uint8_t, SCREEN_COLS_MAX + 1> image_attr;
    uint8_t changed;         // the row must be sent again
};

// One choice of a radio group.
struct zmenuchoice {
    int16_t row;
    int16_t col;
    int32_t text_len;
    ztextstrblk_tag* text;
    uint8_t selectable;
    zmenuchoice* link;
};

// A field value saved before input, so that the form can put it back.
struct zmenuseed {
    zvarslot slot;
    int32_t type;            // 1 text, else number
    float number;
    ztextstrblk_tag* text;
    zmenuseed* link;
};

// One field of a form (fields 1..133 of a form level).
struct zmenuentry {
    int32_t kind;            // FIELD_... (the command code that made it)
    uint8_t mandatory;
    zvarslot var_slot;
    int32_t var_type;        // 1 text, 2 no variable, else number
    int32_t action;          // ACTion block address
    uint8_t shown;           // shown flag (the form's INItial flag at creation)
    uint8_t valid;           // the last value check passed
    int32_t check;           // CHEck block address
    uint8_t selectable;
    zmenuentry* link;        // pool link
    int32_t preaction;       // PREACTION block address
    int16_t up_target;       // MUPARRow field
    int16_t down_target;     // MDOWNARRow field
    int16_t row;
    int16_t col;
    int16_t text_len;
    int16_t last_nonblank;   // last non-blank text position
    ztextstrblk_tag* text;
    int32_t action_update;   // 0, 1 UPDate, 2 REPrint
    uint8_t help_is_code;    // help holds a six-character message code
    std::array<char, FORM_TEXT_LEN> help;
    int16_t help_len;
    int32_t assist;          // ASSist block address
    uint8_t optional;
    int16_t width;
    zmenuchoice* choices;    // radio groups (kinds 212 and 102)
    int32_t kind_word;       // soft-key number (188), input end position (210)
    int16_t input_col;
    int16_t decimals;        // decimals, or the minimum length of a text
    char format;             // number-format letter, or the VERtical flag
    uint8_t letter_case;     // 1 UPPercase, 2 LOWercase, 0 as typed
    uint8_t pack;            // not NOPACK
    uint8_t bwz;             // blank when zero
    uint8_t append;          // APPend
    uint8_t entered;         // a value was typed into the field since the form began
};

// One form level (levels 1..15), allocated zeroed on first use and kept.
struct zmenulevel {
    std::array<std::array<char, SOFTKEY_LABEL_LEN>, SOFTKEY_COUNT> softkeys;
    uint8_t drawn;
    std::array<zmenuentry*, FORM_FIELDS_MAX + 1> fields;  // 1..133
    int16_t field_count;
    int32_t action;          // the form's ACTion block
    int32_t action_update;   // 0, 1 UPDate, 2 REPrint
    int32_t assist;
    int32_t minit;
    int16_t height;          // rows, 2..46
    int16_t width;           // columns, at most the screen width and 90
    int16_t left;            // left column offset
    int16_t right;           // right column limit
    int16_t cursor;          // field under the cursor
    int16_t key;             // key last chosen
    int16_t chosen;          // field chosen
    int32_t display;         // 2 draw in full, 1 draw again, 0 drawn
    int32_t run;             // 0 defined or waiting, 1 field action or MINIt, 3 form ACTion
    uint8_t overview;
    uint8_t initial;
    zmenuseed* seeds;
    uint8_t seeds_saved;
    uint8_t host_refresh;
    uint8_t setpreact;
    int16_t seed_last;       // MSEEd LASt
    uint8_t pulldown;        // opened as a pull-down (MTITle PULldown)
    uint8_t apply_pending;   // RESET put the saved values back; they wait for the return
    uint8_t selection_done;  // the choice of the form has been taken
};

// One pull-down definition (1..20).
struct zpulldowndef {
    std::array<char, PULLDOWN_NAME_LEN> name;  // blank-padded
    int32_t registered;
    std::array<char, 260> execute;             // zero-filled when not given
    std::array<char, 260> gosub;
    std::array<uint8_t, PULLDOWN_CODE_LEN> selection;
    int16_t selection_len;
    int16_t name_len;
    std::array<int32_t, FORM_LEVELS_MAX + 1> state;  // per form level 1..15
};

// One line of a screen map read by MAP: 60 characters, blank-padded.
constexpr int SCREEN_MAP_SLOTS = 8;
constexpr int SCREEN_MAP_LINE_LEN = 60;
struct zmapline {
    zmapline* link;
    std::array<char, SCREEN_MAP_LINE_LEN> text;
};

// One known LPVAR value.
struct zlpvaritem {
    std::array<char, 10> name;  // blank-padded; a name ending in "$" is a text
    float number;
    ztextstrblk_tag* text;
    int16_t kind;               // workspace kind under which it was found
    zlpvaritem* link;
};

// The menu state.
struct zmenustate {
    int32_t screen_width;
    int16_t screen_height;
    int32_t screen_height32;     // copy used by SCRoll
    int16_t console_row;         // console row last written
    std::array<zscreenrow*, SCREEN_ROWS_MAX + 1> rows;  // 1..46, made on first use
    uint8_t redraw_default;
    int16_t preset_key;          // 0, a field 1..133 or a soft key 201..213
    uint8_t terminate;
    uint8_t redraw;
    std::array<std::array<char, SOFTKEY_LABEL_LEN>, SOFTKEY_COUNT> softkeys;
    int16_t console_rows;        // console rows in use
    int16_t layout_row;          // layout cursor of the form being defined
    int16_t layout_col;
    int16_t layout_step;
    int16_t layout_first_row;
    zmsgcode saved_code;         // saved code of a form run; blank = none
    std::array<char, FORM_TITLE_LEN> title;
    int16_t title_len;
    uint8_t screen_flushed;
    uint8_t flag2;
    uint8_t refresh;
    int32_t update_action;       // pending MUPDATE action address
    uint8_t mpreact;
    uint8_t mexit;
    std::array<char, FORM_TEXT_LEN> mexit_text;
    std::array<zmenulevel*, FORM_LEVELS_MAX + 1> levels;  // 1..15
    int16_t level;               // current form level; 0 = no form
    int32_t last_form_cmd;
    uint8_t form_flag;           // drawn flag a new form starts with
    int32_t last_field_cmd;
    uint8_t radio_cont;
    uint8_t mandatory;
    uint8_t selectable;
    int16_t field;               // current field; 0 = none
    zvarslot field_slot;
    int32_t field_type;
    int16_t key_chosen;          // key chosen last
    int16_t chosen_row;
    int16_t chosen_col;
    int16_t chosen_len;
    std::array<char, FORM_TEXT_LEN> input;  // form input text
    std::array<zpulldowndef*, PULLDOWN_DEFS_MAX + 1> pulldowns;  // 1..20
    zjournal_state journal;
    uint8_t menu_plot;           // OPTion MPLOT
    uint8_t echo;                // OPTion ECHo; set again when BYE closes the files
    uint8_t seed_cursor;         // OPTion SEEd
    uint8_t graphics_cursor;     // OPTion CURsor
    int32_t other_word;
    int32_t selection_code;      // 99 a field was chosen, 201 the walk stopped at an unset field
    uint8_t found;               // the chosen field was found among the fields
    float lower_margin;          // margins of the menu area that the window builtins report
    float right_margin;
    float zoom_scale;            // zoom scale a host shows the design at (#ZOOMSCALE)
    std::array<zmapline*, SCREEN_MAP_SLOTS> maps;  // screen maps of MAP, slots 0..7
};

// The menu state, made at start-up and never freed; null before it.
extern zmenustate* menustate;

// Allocates the zeroed record (once; a second call keeps the first record),
// with a screen of 80 columns and 24 rows.
void menustate_create();
// Puts the soft keys, the screen rows, the form and field state and the
// pull-down definitions to their start: see the header comment of the file.
// Records on the free lists are returned to the heap.
void softkeys_init();
// The menu subsystem's part of the kernel start-up: the record and its soft keys.
void menu_startup();
// Fills the hooks through which the interpreter runtime and the execution
// levels call the menu subsystem: report_hooks (error recovery, dimension
// errors, traceback, pending exit, LPVAR switch), console_screen_hooks and
// level_menu_hooks. Called by kernel_hooks_install.
void menu_hooks_install();

// Take a record from its pool (else from the heap) and store it in *out.
// A field takes the INItial flag of its form level as its shown flag; fields,
// choices and seeds start zeroed, without text.
void menuentry_new(zmenuentry** out);
void menuchoice_new(zmenuchoice** out);
void menuseed_new(zmenuseed** out);
void lpvaritem_new(zlpvaritem** out);

// Returns every field of the current form level (its radio choices and texts
// first) to the pools; the level's field count becomes 0.
void menulevel_free_entries();
// Returns the seed list of the current form level to its pool.
void menulevel_free_seeds();
// Returns the whole LPVAR item list to its pool (*head becomes null).
void lpvaritems_free_all(zlpvaritem** head);
// Returns the items of kinds 2 and 3 and keeps the others in order.
void lpvaritems_free_kinds23(zlpvaritem** head);

void menustate_reset_form_cmd();
void menustate_reset_field_cmd();
void menustate_set_refresh();

// The current form level's record; null at form level 0.
zmenulevel* menulevel_current();

// Fills the executor's hook to the menu subsystem (exec_menu_hooks of
// kernel/runtime/executor.h); called by menu_hooks_install.
void exec_menu_hooks_install();
