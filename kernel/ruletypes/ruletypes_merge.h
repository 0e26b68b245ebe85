// Tables of another document carried along with its items: before items of a
// source document go into a destination, the source's colours, fonts and
// user rule types are merged into the destination's tables and the items'
// codes renumbered to the destination's, so that they keep their look.

#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

struct zdoc_tag;
struct zfontentry;
struct zitem;
struct zitemtree;
struct zitemref;

constexpr int16_t MERGE_CODE_KEEP = 32767;   // map entry that keeps the code
constexpr int MERGE_FONT_MAP_LEN = 272;      // font codes 0..271 are mapped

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

// The codes the carried items use, of those the source defines: user rule
// types of line items (beziers do not count) and fonts of texts and
// dimensions. The walk that fills it stops once every code the source
// defines was met.
struct zmergeuses {
    std::bitset<80> lines;
    std::bitset<MERGE_FONT_MAP_LEN> fonts;
    std::bitset<80> lines_defined;
    std::bitset<MERGE_FONT_MAP_LEN> fonts_defined;
    size_t left;   // defined codes not met yet
};

// Whether a line of the carried items has the rule-type code.
bool ruletype_code_used(const zmergeuses& uses, int code);
// Whether a text or dimension of the carried items has the font code.
bool font_code_used(const zmergeuses& uses, int code);

// Colours: the destination's colours followed by the source's are merged;
// source colour i + 1 goes to its destination position or is dropped, and
// section classes 1001..1000+k of the tree (k the source's colours) go to the
// classes of their destination positions, each moved once.
void colours_merge_docs(zdoc_tag* source, zdoc_tag* dest, zitemtree* tree);
// Fonts: map[c] of source font c is the code of the destination font with the
// same file and face names, a new code after the destination's highest for a
// font the items use (the entry is written to dest), or 41 for one they do
// not; MERGE_CODE_KEEP where the source has no font c. The destination's
// codes are compacted first when they run above 78.
void fonts_merge(zdoc_tag* source, zdoc_tag* dest, const zmergeuses& uses,
                 std::array<int16_t, MERGE_FONT_MAP_LEN>* out);
// Rule types: map[c] of source definition code c is the code of an equal
// destination definition, or of the copy made for a definition the items use
// (after the destination's highest code); MERGE_CODE_KEEP otherwise. Mode 2
// negates the widths of one-sided special rules first. Sets TYPES.NTYPE of
// dest when the source has any definition.
void ruletypes_merge_types(zdoc_tag* source, int mode, zdoc_tag* dest, const zmergeuses& uses,
                           std::array<int16_t, 80>* out);
// The first definition of the list equal to s: the same generation code and
// name, and widths (generation codes 1 and 13) or cut and gap (and land for
// generation code 5) within 0.005; null when none.
const zruletypesummary* ruletype_find_equal(const zruletypesummary& s, const std::vector<zruletypesummary>& list);
// Deep-copies source definition index into TYPES.TP<n>. of dest with the
// summary's code and width; false when it could not be written.
bool ruletype_copy_def(zdoc_tag* source, int index, zdoc_tag* dest, int n, const zruletypesummary& s);

// font_find_or_add in the current document: true when the font was added,
// *out the table's entry (null without a current document or for "NONE").
bool font_find_or_add_cur(const char* file_name, const char* face_name, zfontentry** out);
