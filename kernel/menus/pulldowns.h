// Pull-down menus and fast keys that design-language programs describe for the
// host: the pull-down definitions of the menu state and the process-wide
// registry of named menus with their entries, cascades and fast keys. The
// kernel only records these; the host draws them.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/menus/menu_state.h"

constexpr int PULLDOWN_NAME_TRIM = 50;
constexpr int PULLDOWN_MENUS_MAX = 50;
constexpr int PULLDOWN_ENTRIES_MAX = 20;
constexpr int PULLDOWN_FASTKEYS_MAX = 20;
constexpr int PULLDOWN_FILE_LEN = 260;   // 259 characters and a terminating zero
constexpr int PULLDOWN_SEL_LEN = 80;     // 79 bytes of code and a terminating zero

// Menu states.
constexpr int32_t PULLDOWN_COMPLETE = 1;
constexpr int32_t PULLDOWN_BUILDING = 2;
constexpr int32_t PULLDOWN_RESELECT = 3;

// Entry kinds.
constexpr int32_t PULLDOWN_BUTTON = 1;
constexpr int32_t PULLDOWN_SUBMENU = 2;
constexpr int32_t PULLDOWN_CASCADE = 4;

struct zpulldownmenu;

struct zpulldownentry {
    char name[PULLDOWN_NAME_TRIM + 1];
    int32_t divider;
    int32_t kind;
    char execute[PULLDOWN_FILE_LEN];
    char gosub[PULLDOWN_FILE_LEN];
    uint8_t selection[PULLDOWN_SEL_LEN];
    int32_t selection_len;
    int32_t selectable;
    zpulldownmenu* target;  // cascade target (kinds 3 and 4)
};

struct zfastkey {
    int32_t key;
    char execute[PULLDOWN_FILE_LEN];
    char gosub[PULLDOWN_FILE_LEN];
    uint8_t selection[PULLDOWN_SEL_LEN];
    int32_t selection_len;
};

struct zpulldownmenu {
    char name[PULLDOWN_NAME_TRIM + 1];
    int32_t state;
    int32_t fastkey_count;
    int32_t fastkey_alloc;
    std::array<zfastkey*, PULLDOWN_FASTKEYS_MAX> fastkeys;
    std::array<zpulldownentry*, PULLDOWN_ENTRIES_MAX> entries;
    int32_t entry_count;
    int32_t entry_alloc;
};

// The registry: registered menus first, removed ones beyond the count for reuse.
struct zpulldownregistry {
    std::array<zpulldownmenu*, PULLDOWN_MENUS_MAX> menus;
    int32_t count;
    int32_t allocated;
    zpulldownmenu* current;
    zpulldownentry* current_entry;
};
const zpulldownregistry& pulldown_registry();
// Frees every menu of the registry (start-up and tests).
void pulldown_registry_reset();

// Registry operations by trimmed name (leading blanks dropped, trailing blanks
// cut, at most 50 characters). A full registry or menu gives "UILSPA" and
// changes nothing.
zpulldownmenu* pulldown_register(const char* name, int len);
zpulldownmenu* pulldown_find(const char* name, int len);
zpulldownentry* pulldown_add_entry(const char* name, int len, int32_t kind, const char* exe, const char* gosub,
                                   const uint8_t* selcode, int selcode_len, int32_t selectable,
                                   zpulldownmenu* target, int32_t divider);
// Empties the menu; the menus its cascades lead to leave the registry and are
// emptied in turn (each once, also when cascades form a cycle).
void pulldown_clear(zpulldownmenu* menu);
void pulldown_delete(const char* name, int len);
// A complete menu and every complete menu reached through its cascades of
// kind 4 are marked for a new evaluation of their selections.
void pulldown_mark_selection(zpulldownmenu* menu);
// "NOSFRM" when no menu has that name or it already holds 20 fast keys.
void pulldown_add_fastkey(const char* name, int len, int32_t key, const char* exe, const char* gosub,
                          const uint8_t* selcode, int selcode_len);

// Whether definition n (1..20) is shown at the current form level.
bool pulldown_def_shown(int n);
// Drops the definitions above start (made in an ending execution level) and
// deletes the registry menus that MPULLDOWN made for them.
void pulldown_defs_drop(int start);

// The commands.
void pulldown_cmd();   // PULldown
void mpulldown_cmd();  // MPULLDOWN
void pdbutton_cmd();
void pdcascade_cmd();
void pdsubmenu_cmd();
void pddivider_cmd();
void pdbegin_cmd();
void endpull_cmd();
void pdupdate_cmd();
void fastkey_cmd();
