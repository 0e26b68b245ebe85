// Cutting lines turned to run into their sharp corners (REVLINEIN) and out
// of their T-junctions (REVLNOUT), the walk that finds the pairs of cutting
// lines lying near each other, and the names of the sections that hold the
// pieces of a split line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct zdoc_tag;
struct zitemref;
struct zitemtree;

// Longest section path of a pair, split or meeting record, with its end.
constexpr int cut_path_len = 132;
// Box-nearness margin of the pair search of the reverse-line commands.
constexpr float cut_pair_margin = 1.016f;

// One unordered pair of cutting lines whose boxes come near each other: their
// line numbers, the paths of their sections (the named sections below the
// base of the search, joined by ":") and their leaves, which stay valid while
// the tree is not changed.
struct zcutpair {
    int16_t line1;
    int16_t line2;
    std::array<char, cut_path_len> path1;
    std::array<char, cut_path_len> path2;
    zitemtree* leaf1;
    zitemtree* leaf2;
};

// The path of a section node below base (null: below the root): the names
// of the named sections from below base down to the node, joined by ":".
// False when it does not fit in size bytes (out then empty).
bool node_section_path(const zitemtree* node, const zitemtree* base, char* out, size_t size);

// Appends every unordered pair of line, arc or bezier leaves of trees a and b
// (a with itself when they are the same) whose boxes come within the margin;
// a line is never paired with itself and a pair is listed once. Sections of
// classes 3 to 999, stroked sections of classes 1000 to 1999 and placed
// designs are not searched. Paths are taken below base. False, with "UITBUF"
// and the list cleared, when a path does not fit its record.
bool cut_pairs_find(zitemtree* a, zitemtree* b, const zitemtree* base, float margin, std::vector<zcutpair>* pairs);

// The name of the section that replaces line `line` when it is split:
// prefix ("SEG", "REV") then line/100 for a multiple of 100, else "0" and
// the line number below 300, else the line number. Returns false when the
// name does not fit in size bytes.
bool split_section_name(const char* prefix, int line, char* out, size_t size);

// The line number a cut's section path stands for: the number of the
// section after "CUTS:SEG" inverted from split_section_name (a leading "0"
// reads as the digits themselves, up to 300 as that times 100, above 300 as
// it stands); otherwise the line number given.
int seg_line_number(const char* path, int line);

// Default angles of the two commands (radians) and the default length below
// which a line is never split (millimetres).
constexpr float reverse_in_angle_default = 0.52359873f;
constexpr float reverse_out_angle_default = 0.95993096f;
constexpr float reverse_length_default = 0.79375f;

// REVLINEIN on the section of ref: its cutting lines (rule type 1) go into
// "CUTS" (line 200) and the rest into "OTHERS" (line 100); crossing lines are
// cut at their crossings into "SEG" sections; where two lines meet at an
// angle below `angle` the line with the greater number turns to run into the
// corner, split into a "REV" section of two halves when it has such a corner
// at both ends (not when shorter than length). Returns the lines changed.
int reverse_in_run(zdoc_tag* doc, const zitemref* ref, float angle, float length);

// REVLNOUT: as REVLINEIN without the crossing splits; a line ending on
// another (a T-junction) turns to start there, and one with junctions at both
// ends becomes a "REV" section of two halves running out of them.
int reverse_out_run(zdoc_tag* doc, const zitemref* ref, float angle, float length);

// REVLINEIN (command 298) and REVLNOUT (command 299): options AT (degrees,
// 0 to 90, else "UIDINV"), LENgth and the section options.
void reverse_in_cmd();
void reverse_out_cmd();
