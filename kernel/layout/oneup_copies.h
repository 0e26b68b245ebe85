// Copies of item references across the one-ups and knives of a layout: a
// reference into one one-up (":L1:N<n>") is repeated in every other one-up
// placing the same design, and a picked knife (":L1:KNIFE<k>") brings every
// other knife; an overlay's item table becomes a reference set and its text.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/draw/refset.h"

struct zdoc_tag;
struct zsection_header;
struct zoverlaytable;

// Appends one line (0 or below: the whole section) of the reference to a set
// being built: after the last range of the tail node when that node names the
// same section, else as a new node after the tail. *last is the last range
// appended.
void itemref_set_append_line(const zitemref* ref, int line, zrefset** head, zrefset** tail, zlinerange** last);
// The copies of a node that reaches into a one-up, one per other one-up of
// ":L1" placing the same design, chained from *head to *tail (both null when none).
void itemref_oneup_copies(const zrefset* node, zrefset** head, zrefset** tail);
// One node for ":L1" naming the lines of every knife section but the one at
// knife_line; null when there is none. Every section of ":L1" whose name
// begins with KNIFE is a knife, taken in line order.
void itemref_knife_copies(int knife_line, zrefset** head);
// Extends the set in front with the knife copies of its first picked knife
// and the one-up copies of its nodes. Leaves no message code.
void itemref_set_add_copies(zrefset** set);
// The first length characters of the name equal the document's name (case aside).
bool doc_name_match(const char* name, int length, const zdoc_tag* doc);
// The 10-character section name begins with the text (case aside): the
// blank padding of a name shorter than the text is a difference, so that a
// section named K or KNIF is no knife although the two agree as far as the
// name goes.
bool name_prefix_match(const zsection_header* header, const char* text);
// Appends "(path,line)" for one line ("(path,0..)" for the whole section) of
// the reference, its path relative to the current document's position (":"
// when empty); *path receives the path. One reference text keeps within 131
// characters: a longer path is cut.
void itemref_text_one(const zitemref* ref, int line, std::string* text, std::string* path);
// The reference set and text of the table's selected entries. Leaves no message code.
void overlay_refs_build(const zoverlaytable* table, zrefset** set, std::string* text);
