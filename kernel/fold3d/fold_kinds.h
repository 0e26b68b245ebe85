// Fold kinds and fold-angle variables: which lines of a flat design fold,
// break or tear, read from the design's "FOLDA." variables. A fold line is
// named there by its reference text "(path,l.ll)"; this file builds that
// text, finds a line's fold entry, its fold kind and its preset angle, and
// counts the lines listed for a kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zrefholder;
struct zrefset;

// Fold kinds; the keyword of each is also the middle part of its variables.
enum zfoldkind : int32_t {
    FOLDKIND_KNOCK = 1,
    FOLDKIND_BREAK = 2,
    FOLDKIND_TEAR = 3,
    FOLDKIND_TEARF = 4,
    FOLDKIND_NORMC = 5,
    FOLDKIND_TEARV = 6,
};
// The position fold_kind_lookup gives a line found in a kind's reference set.
constexpr int FOLDKIND_SET_MEMBER = 8000;
// Longest path and number part of a reference text the readers take; a
// longer one names no line.
constexpr int FOLDREF_PATH_MAX = 255;
constexpr int FOLDREF_NUMBER_MAX = 11;
// Room for a reference text: "(" path "," number ")" and the terminator.
constexpr int FOLDREF_TEXT_SIZE = FOLDREF_PATH_MAX + 40;

// The entry texts and kind lists of one document read once, for callers
// that look many lines up in one pass (fold_variables_read fills it).
struct zfoldvarcache {
    std::vector<std::vector<std::string>> entries;   // per design 1, 2, ...: "I<k>$" cut at its last "#"
    std::array<std::vector<std::string>, 7> kinds;   // per kind 1..6: "FOLDA.<kind>.I<k>$"
    std::array<zrefset*, 7> sets{};                  // per kind: the parsed "FOLDA.<kind>.S1$", null when none
    std::array<bool, 7> has_set{};
};
void fold_variables_read(zdoc_tag* doc, zfoldvarcache* cache);
void fold_variables_free(zfoldvarcache* cache);

// The keyword of a kind number ("TEARV" for any number outside 1..5); out
// holds 8 bytes.
void fold_kind_name(int kind, char* out);

// Writes the reference text of the item (its section's path below the
// document's root, its line / 100) into out_ref (FOLDREF_TEXT_SIZE bytes;
// empty for a path over 255 characters) and searches the fold entries of
// designs 1, 2, ... for it (an entry cut at its last "#" unless that is its
// first character). Returns the entry k (0 when none) with *out_design the
// design n; *out_cleared becomes 0.
int fold_line_ref_find(zdoc_tag* doc, const zitemtree* section, const zitem* item, char* out_ref, int* out_design,
                       int* out_cleared, const zfoldvarcache* cache = nullptr);

// Reads the kind's count "FOLDA.N<kind>" into *out_count and returns the
// first k whose "FOLDA.<kind>.I<k>$" equals ref, else FOLDKIND_SET_MEMBER
// when the kind's reference set holds the line; *out_kind becomes the kind
// when found, else 0. Returns 0 when not found.
int fold_kind_lookup(zdoc_tag* doc, int kind, int ignored, const char* ref, int* out_count, int* out_kind,
                     const zfoldvarcache* cache = nullptr);

// 1 when the line named by ref is in the kind's reference set
// "FOLDA.<kind>.S1$", else 0 (also for a ref that names no line).
int fold_kind_set_has(zdoc_tag* doc, int kind, int ignored, const char* ref, int mode,
                      const zfoldvarcache* cache = nullptr);

// The fold kind the fold model gives the line (0 an ordinary fold, 1 knock,
// 2 break, 3 tear, 4 tear fold, 5 tear perforation) and, for kinds 0 and 4
// with a fold entry holding "A<k>", its preset angle in degrees (*out_has_angle
// 1), negated for lines whose plain rule type is 8 or 9.
void fold_line_kind_angle(zdoc_tag* doc, const zitemtree* section, const zitem* item, int* out_kind,
                          int* out_has_angle, float* out_angle, const zfoldvarcache* cache = nullptr);

// The number of lines of a kind: the lines and beziers its reference set
// names plus its listed lines. out_set (when given) receives the parsed set
// as a kind-2 holder; the caller frees it.
int fold_kind_count(zdoc_tag* doc, int kind, zrefholder* out_set);
