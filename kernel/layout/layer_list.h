// Layer list of a layout and the command OVERLAYRD: which layers a layout
// offers for plotting (the main design and overlays of every design file it
// places, read from the files themselves; eight die layers; the user layers;
// the one-ups' single knives), written into a record variable of the
// program, and in a second call the program's choice turned into item
// references and their box.

#pragma once

#include <array>
#include <cstdint>

struct zdoc_tag;
struct zrefset;
struct zsize_tag;
struct zvarname;
struct zwsfile;
struct zlayerchoice;

constexpr int LAYER_TEXT = 132;             // names and paths of the list
constexpr int LAYER_DIE_COUNT = 8;
constexpr int LAYER_USER_MAX = 100;
constexpr int LAYER_FILES_MAX = 20;
constexpr int LAYER_FILE_OVERLAYS_MAX = 100;
constexpr int LAYER_CHOICES_MAX = 300;

struct zlayerentry {
    std::array<char, LAYER_TEXT> name;
    std::array<char, LAYER_TEXT> section;
};

struct zlayerfile {
    std::array<char, LAYER_TEXT> name;
    int16_t count;                                               // the file's "ZNOL", at most 100
    std::array<zlayerentry, LAYER_FILE_OVERLAYS_MAX + 1> entries;  // 0 the main design
};

struct zshownlayer {
    std::array<char, LAYER_TEXT> name;
    std::array<char, LAYER_TEXT> path;
    uint8_t shown;  // the section is there and its extent is not empty
};

struct zlayerlist {
    int16_t die_count;
    std::array<zshownlayer, LAYER_DIE_COUNT> die;
    int16_t user_count;
    std::array<zshownlayer, LAYER_USER_MAX> user;
    int16_t knife_count;  // one-ups with a single-knife section
    int16_t file_count;
    std::array<zlayerfile, LAYER_FILES_MAX> files;
};

// Fills the list for the current document. Missing layout variables leave
// parts empty; a design file that cannot be read keeps only its main design,
// and the code of the first such file stands when the list is built.
void layer_list_build(zlayerlist* list);
// The layers of a design file read from its workspace file (found by bare
// name in the design search directories) without loading it: entry 0 the
// main design, then one entry "file: name" with section "O%d" per overlay
// name "O<n>N$", "ZNOL" giving the count (at most 100; entries it counts
// but no name fills stay empty). Codes: "UFANAM" for a name with a
// directory part, those of opening the file, "UIFWSP" for a damaged one.
void design_file_overlay_names(zlayerfile* file, const char* name);
// The reading part of design_file_overlay_names on an open workspace file
// (entries filled from 1 on; the caller has set entry 0 and cleared the rest).
void file_overlay_names_read(zwsfile* ws, const char* name, zlayerfile* file);
// The program's choice from record R: entries of "NOVER" with "ON" = 1
// (files up to 259, sections up to 131 characters) into choices; their
// number, -1 with "UILSPA" past 300.
int overlayrd_selection_read(zdoc_tag* doc, const zvarname* record, zlayerchoice* choices);
// The union of the extents of the items the references reach, through their
// placements; empty (xmin 1e11) when none.
void refs_extent(const zrefset* refs, zsize_tag* box);
// OVERLAYRD R: "NOCREC" when R is not a record variable. A design file of
// the layout that cannot be read ends the first call with its code, after
// every entry has been written.
void overlayrd_cmd();
