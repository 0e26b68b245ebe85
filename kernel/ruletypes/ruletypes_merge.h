// Tables of another document carried along with its items: before items of a
// source document go into a destination, the source's colours, fonts and
// user rule types are merged into the destination's tables and the items'
// codes renumbered to the destination's, so that they keep their look.

#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zitemref;

constexpr int16_t MERGE_CODE_KEEP = 32767;   // map entry that keeps the code

// Summary of one rule-type definition "TYPES.TP%d.": generation code, code,
// width (generation codes 1, 12, 13 and above 89) or cut, gap and land, and
// the name bytes.
struct zruletypesummary {
    int16_t gen;
    int16_t code;
    float width;
    float cut;
    float gap;
    float land;
    char name[64];
    int name_len;
};

// Merges the colours, fonts and user rule types of source into the document
// of the reference (ref->doc) and renumbers what lies below ref->section:
// section classes 1000 + n, font codes of texts and dimensions, and user
// rule-type codes (41..79) of lines. Mode 2 negates the widths of one-sided
// special rules (generation codes 1 and 13) of the source before they are
// compared. The destination's tables are rebuilt afterwards. When the user
// codes after the destination's highest (up to 79) cannot hold the
// definitions to copy, "UILSPA" is set before anything is written.
void ruletypes_merge(zdoc_tag* source, int mode, const zitemref* ref);

// Carries an item list from source into dest: the source's tables are merged
// into dest and the items renumbered in place (mode as for ruletypes_merge:
// 2 for a mirrored placement). Section and null markers of the list keep
// their codes; the list keeps its order. Nothing happens when the documents
// are the same or the list is empty.
void items_copy_with_ruletypes(zdoc_tag* source, zdoc_tag* dest, int mode, zitem** list);

// Reads definition index of the document; false when it has none. A member
// that cannot be read leaves width, cut and gap 0.
bool ruletype_summary_read(zdoc_tag* doc, int index, zruletypesummary* out);

// Every named section below tree whose class is old gets class new_class.
void sections_replace_class(zitemtree* tree, int old_class, int new_class);
