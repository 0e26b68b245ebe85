// Menu definition tables: READTABLE reads a plain text table of menus, their
// entries, data lines and typed definitions from input channel 1 and builds a
// tree of record variables under the variable the command names. Nothing is
// shown; design-language programs walk the variables.

#pragma once

struct zdoc_tag;

// Longest line kept (longer lines are cut) and most words kept of a line.
constexpr int MENU_TABLE_LINE_MAX = 132;
constexpr int MENU_TABLE_WORDS_MAX = 40;
// Variable slots in use at which reading stops with "UIVNUM".
constexpr int MENU_TABLE_SLOT_LIMIT = 64780;

// READTABLE VARiable v: "UFROPN" when channel 1 is not open for reading,
// "ZMEXIT" (with the exit text) for a table that ends early or names a menu
// nobody leads to, the variable store's codes. Variables made before a
// failure stay defined.
void readtable_cmd();
