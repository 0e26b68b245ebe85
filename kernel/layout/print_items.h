// Print items of a design: the count "TYPES.NITEMS" and, per item n, its
// name "TYPES.I%d.NAME$", the overlays it prints "TYPES.I%d.OV$" (section
// positions: position p is the top-level section at line p x 100) and its
// rule type "TYPES.I%d.ID". Missing variables are no errors: counts become
// 0, texts empty. Also the order values (line numbers of top-level sections)
// that a rule type prints on, and the print name of a rule type.

#pragma once

#include <cstdint>

#include "kernel/model/upper_calls.h"

struct zdoc_tag;
struct zitemref;
struct zseldata;

constexpr int PRINTITEM_NAME_LEN = 50;      // name field, terminator included
constexpr int PRINTITEM_OVERLAYS_LEN = 302; // overlay list field, terminator included
constexpr int PRINTITEM_PRINTNAME_MAX = 61; // reported length of a print name
constexpr int PRINTITEM_TEXT_LEN = 4097;    // room for a print name read whole
constexpr int PRINTITEM_MAP_LEN = 102;      // position map: old positions 0..101
constexpr int16_t PRINTITEM_MAP_DROP = 32767;

// One print item; a list is chained in item order and freed at once.
struct zprintitem {
    char name[PRINTITEM_NAME_LEN];
    char overlays[PRINTITEM_OVERLAYS_LEN];
    int32_t type;
    zprintitem* next;
};

// ---- The list of print items

// Reads items 1.."TYPES.NITEMS" into a new list (*list; null when none);
// returns the count, 0 without a document or the variable.
int print_items_read(zdoc_tag* doc, zprintitem** list);
void print_items_free(zprintitem* list);
// The type of the n-th record (from 1); -1 when the list is shorter.
int printitem_list_type_at(const zprintitem* list, int n);
// The type of print item n; 0 without a document or items, -1 when n is out
// of range.
int printitem_type_at(zdoc_tag* doc, int n);
// 1 with the count of print items, or 0 with 0 when the document has none.
int printitem_count_get(zdoc_tag* doc, int16_t* count);
// The name of print item n (at most 49 characters) into name
// (PRINTITEM_NAME_LEN bytes); empty when n is out of range.
void printitem_name_at(zdoc_tag* doc, int n, char* name);
// The overlay list of print item n (at most 301 characters) into text
// (PRINTITEM_OVERLAYS_LEN bytes), empty when n is out of range; 0 when the
// document has no print items, else 1.
int printitem_overlay_text(zdoc_tag* doc, int n, char* text);
// The number of the first print item whose name equals the text exactly;
// 0 for an empty name, no document, no items or no match.
int printitem_index_by_name(zdoc_tag* doc, const char* name);
// The number of the first print item of the type; -1 when none, 0 without
// a document or items.
int printitem_index_by_type(zdoc_tag* doc, int type);
// The number of the first print item whose "TYPES.I%d.ID" equals the
// identifier, trying 1, 2, ... until the variable is missing; 0 when none.
int printitem_index(zdoc_tag* doc, int identifier);

// ---- Order values of a rule type
// orders hold PRINTITEM_ORDERS_MAX entries; *count is their number.

// The line numbers of the top-level sections the rule type (1..799) prints
// on: the main design "S" first (unless SKIPMAIN is on or the owning
// document is of kind 6), then position p x 100 for each number of its
// print item's list; where the list ends early, or without a print item,
// every top-level section follows. Past 100 values the list is empty.
void printitem_overlay_orders(zdoc_tag* doc, int rule_type, int16_t* orders, int16_t* count);
// Appends the line of every top-level section at lines 50..10100 (with
// skip_main, those of class 0 or below left out); past 100 values the
// list becomes empty.
void sections_all_orders(zdoc_tag* doc, bool skip_main, int16_t* orders, int16_t* count);
// 1 when the item at the reference prints with the rule type: always for
// type 0, in the main design (class 0) and outside any top-level section;
// otherwise when its top-level section's line is among the type's orders.
int item_prints_for_type(zdoc_tag* doc, const zitemref* ref, int rule_type);
// The lines of the root's top-level sections, in line order, whose class the
// filter's section-class criterion accepts (class 0 always, every class
// without the criterion).
void filter_class_section_orders(zdoc_tag* doc, const zseldata* filter, int16_t* orders, int16_t* count);
// The sections to plot for a rule type under a layer filter: the class
// orders of the filter, kept to those of the type when it has any.
void printitem_plot_orders(zdoc_tag* doc, const zseldata* filter, int rule_type, int16_t* orders,
                           int16_t* count);

// The next run of characters above blank from *cursor: its start in *start
// and its length (0 at the end of the text); *cursor moves past it.
int text_token_next(const char** cursor, const char** start);

// ---- Print names and renumbering

// The print name of a rule type into text (PRINTITEM_TEXT_LEN bytes): its
// print item's name, read whole (*has_name true, *length at most 61), else
// the document's file name without ".KVD"/".MFG" and, for a type of 1 or
// more, ":" and the type, cut to 61 characters.
void printitem_name_of_type(zdoc_tag* doc, int rule_type, bool* has_name, char* text, int* length);
// Rewrites every "TYPES.I%d.OV$" through map (PRINTITEM_MAP_LEN entries, new
// position per old one; PRINTITEM_MAP_DROP drops it). Tokens that are no
// number in 0..101 are dropped, and so are tokens of 50 characters or more;
// the new text stops below 300 characters.
void printitems_remap_overlays(zdoc_tag* doc, const int16_t* map);
