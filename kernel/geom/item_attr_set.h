// Attributes of items and item lists: rule-type code, pointage, subtype byte
// and bridge patterns set over whole lists; pointage codes in millimetres;
// and the codes and names of tool-path sections kept in the subtype byte.
#pragma once

#include <cstdint>

struct zitem;

// Type code and pointage of every item; the subtype byte cleared with the
// flag; every line/arc item loses its bridge pattern.
void itemlist_set_type(zitem* list, int16_t pointage, int16_t type, bool clear_subtype);
void itemlist_set_type_clear(zitem* list, int16_t pointage, int16_t type);
// As itemlist_set_type, but items of type code 99 keep type code, pointage
// and subtype (their bridges are still dropped).
void itemlist_set_type_keep99(zitem* list, int16_t pointage, int16_t type, bool clear_subtype);
void itemlist_clear_bridges(zitem* list);
// Every item of rule type `from` gets rule type `to`.
void itemlist_replace_type(zitem* list, int16_t from, int16_t to);
void itemlist_set_flags(zitem* list, uint8_t value);
// The three fields set; bridge patterns untouched.
void itemlist_set_attrs(zitem* list, int16_t pointage, int16_t type, uint8_t subtype);

// Line thickness in millimetres: code * 0.3556, code 255 gives 0.5334.
float pointage_to_mm(int16_t code);

// Tool-path codes 220 to 247 stand for a pair (S 4..10, A 1..4).
constexpr int sac_code_first = 220;
constexpr int sac_code_last = 247;
// The S value of the code (0 outside 220..247) and its A value through *a.
int sac_code_split(int code, int* a);
int sac_code_make(int s, int a);
// Writes "S<s-1>A<a>C<n>" ("S<s-1>A<a>C" when n < 1) into out of out_size
// bytes (cut short, always terminated).
void sac_name_format(int s, int a, int n, char* out, int out_size);
// The S value of a name "S<2..9>A<1..9>C..." (first digit + 1) and its A
// value through *a; 0 for any other text.
int sac_name_parse(const char* text, int* a);
